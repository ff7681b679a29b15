// libFuzzer target for the PLY reader: the bytes become a file loaded through the C API; a loaded
// mesh is read back completely, then saved and loaded again, so the writer sees odd meshes too.
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (zorvane_fuzz::MeshPtr mesh = zorvane_fuzz::loadMeshInput(data, size, "PLY", "input.ply")) {
    // Both encodings of the writer, whichever the input had.
    MDAL_M_setMetadata(mesh.get(), "format", size % 2 ? "ascii" : "binary_big_endian");
    zorvane_fuzz::saveAndReload(mesh.get(), "PLY", "output.ply");
  }
  return 0;
}
