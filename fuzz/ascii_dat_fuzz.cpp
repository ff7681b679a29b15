// libFuzzer target of the ASCII DAT reader. The first input byte picks the mesh (faces, edges or
// both) and whether the file name marks element data ("_els"); the rest is the file, loaded with
// MDAL_M_LoadDatasets and read back through every accessor.
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  const int shape = data[0] % 3;  // 0: faces, 1: edges, 2: both
  const char *fileName = (data[0] / 3) % 2 ? "input_els.dat" : "input.dat";
  zorvane_fuzz::MeshPtr mesh = zorvane_fuzz::quadAndTriangleMesh("ASCII_DAT", shape != 1, shape != 0);
  zorvane_fuzz::loadDatasetsInput(mesh.get(), data + 1, size - 1, fileName);
  return 0;
}
