// Feeds arbitrary bytes to the 2DM reader through the C API, reads everything it loaded and
// writes it back, so a reader or writer fault shows as a sanitizer report.
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (zorvane_fuzz::MeshPtr mesh = zorvane_fuzz::loadMeshInput(data, size, "2DM", "input.2dm"))
    zorvane_fuzz::saveAndReload(mesh.get(), "2DM", "output.2dm");
  return 0;
}
