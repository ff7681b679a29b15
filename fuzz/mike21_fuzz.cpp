// Feeds arbitrary bytes to the MIKE 21 mesh reader through the C API, reads everything it loaded
// and writes it back, so a reader or writer fault shows as a sanitizer report.
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (zorvane_fuzz::MeshPtr mesh = zorvane_fuzz::loadMeshInput(data, size, "Mike21", "input.mesh"))
    zorvane_fuzz::saveAndReload(mesh.get(), "Mike21", "output.mesh");
  return 0;
}
