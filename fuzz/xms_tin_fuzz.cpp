// Feeds arbitrary bytes to the XMS_TIN reader through the C API and reads everything it loaded,
// so a reader fault shows as a sanitizer report.
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  zorvane_fuzz::loadMeshInput(data, size, "XMS_TIN", "input.tin");
  return 0;
}
