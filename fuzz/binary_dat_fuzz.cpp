// libFuzzer target of the binary DAT reader: the input is a dataset file loaded with
// MDAL_M_LoadDatasets into a mesh of 5 vertices and 2 faces, then read back through every accessor.
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  zorvane_fuzz::MeshPtr mesh = zorvane_fuzz::quadAndTriangleMesh("BINARY_DAT", true, false);
  zorvane_fuzz::loadDatasetsInput(mesh.get(), data, size, "input.dat");
  return 0;
}
