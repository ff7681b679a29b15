// Feeds arbitrary bytes to the SELAFIN reader through the C API (as a mesh, and as datasets of a
// mesh), reads every value it left in the file, and writes the mesh back, so a reader or writer
// fault shows as a sanitizer report.
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (zorvane_fuzz::MeshPtr mesh = zorvane_fuzz::loadMeshInput(data, size, "SELAFIN", "input.slf")) {
    zorvane_fuzz::saveAndReload(mesh.get(), "SELAFIN", "output.slf");
    // The file's groups again, as datasets of the mesh it made.
    MDAL_M_LoadDatasets(mesh.get(), zorvane_fuzz::scratchPath("input.slf").c_str());
    zorvane_fuzz::readDatasets(mesh.get());
  }
  return 0;
}
