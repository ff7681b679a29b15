// libFuzzer target of the binary DAT reader: the input is a dataset file loaded with
// MDAL_M_LoadDatasets into a mesh of 5 vertices and 2 faces, then read back through every accessor.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "mdal.h"

namespace {

std::string scratchFile() {
  char pattern[] = "/tmp/binary_dat_fuzz_XXXXXX";
  const char *made = mkdtemp(pattern);
  return std::string(made ? made : "/tmp") + "/input.dat";
}

bool writeFile(const std::string &path, const uint8_t *data, size_t size) {
  std::FILE *file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool ok = std::fwrite(data, 1, size, file) == size;
  return std::fclose(file) == 0 && ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const std::string file = scratchFile();
  static const bool quiet = (MDAL_SetLoggerCallback(nullptr), true);
  (void)quiet;
  if (!writeFile(file, data, size)) return 0;

  MDAL_MeshH mesh = MDAL_CreateMesh(MDAL_driverFromName("BINARY_DAT"));
  double xyz[] = {0, 0, 1, 1, 0, 2, 2, 0, 3, 1, 1, 4, 0, 1, 5};
  MDAL_M_addVertices(mesh, 5, xyz);
  int sizes[] = {4, 3}, indices[] = {0, 1, 3, 4, 1, 2, 3};
  MDAL_M_addFaces(mesh, 2, sizes, indices);
  MDAL_M_LoadDatasets(mesh, file.c_str());

  std::vector<double> values(10);
  std::vector<int> active(2);
  for (int g = 0; g < MDAL_M_datasetGroupCount(mesh); ++g) {
    MDAL_DatasetGroupH group = MDAL_M_datasetGroup(mesh, g);
    double min, max;
    MDAL_G_minimumMaximum(group, &min, &max);
    (void)MDAL_G_name(group);
    (void)MDAL_G_referenceTime(group);
    const bool scalar = MDAL_G_hasScalarData(group);
    for (int d = 0; d < MDAL_G_datasetCount(group); ++d) {
      MDAL_DatasetH dataset = MDAL_G_dataset(group, d);
      MDAL_D_data(dataset, 0, 5, scalar ? SCALAR_DOUBLE : VECTOR_2D_DOUBLE, values.data());
      if (MDAL_D_hasActiveFlagCapability(dataset)) MDAL_D_data(dataset, 0, 2, ACTIVE_INTEGER, active.data());
      MDAL_D_minimumMaximum(dataset, &min, &max);
      (void)MDAL_D_time(dataset);
    }
  }
  MDAL_CloseMesh(mesh);
  return 0;
}
