// libFuzzer target of the ASCII DAT reader. The first input byte picks the mesh (faces, edges or
// both) and whether the file name marks element data ("_els"); the rest is the file, loaded with
// MDAL_M_LoadDatasets and read back through every accessor.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "mdal.h"

namespace {

std::string scratchDirectory() {
  char pattern[] = "/tmp/ascii_dat_fuzz_XXXXXX";
  const char *made = mkdtemp(pattern);
  return made ? made : "/tmp";
}

bool writeFile(const std::string &path, const uint8_t *data, size_t size) {
  std::FILE *file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool ok = std::fwrite(data, 1, size, file) == size;
  return std::fclose(file) == 0 && ok;
}

MDAL_MeshH makeMesh(int shape) {
  MDAL_MeshH mesh = MDAL_CreateMesh(MDAL_driverFromName("ASCII_DAT"));
  double xyz[] = {0, 0, 1, 1, 0, 2, 2, 0, 3, 1, 1, 4, 0, 1, 5};
  MDAL_M_addVertices(mesh, 5, xyz);
  int sizes[] = {4, 3}, indices[] = {0, 1, 3, 4, 1, 2, 3};
  int start[] = {0, 1, 2}, end[] = {1, 2, 3};
  if (shape != 1) MDAL_M_addFaces(mesh, 2, sizes, indices);
  if (shape != 0) MDAL_M_addEdges(mesh, 3, start, end);
  return mesh;
}

void readEverything(MDAL_MeshH mesh) {
  std::vector<double> values;
  std::vector<int> active;
  for (int g = 0; g < MDAL_M_datasetGroupCount(mesh); ++g) {
    MDAL_DatasetGroupH group = MDAL_M_datasetGroup(mesh, g);
    double min, max;
    MDAL_G_minimumMaximum(group, &min, &max);
    (void)MDAL_G_name(group);
    (void)MDAL_G_referenceTime(group);
    for (int m = 0; m < MDAL_G_metadataCount(group); ++m) (void)MDAL_G_metadataValue(group, m);
    const bool scalar = MDAL_G_hasScalarData(group);
    for (int d = 0; d < MDAL_G_datasetCount(group); ++d) {
      MDAL_DatasetH dataset = MDAL_G_dataset(group, d);
      const int count = MDAL_D_valueCount(dataset);
      values.assign(static_cast<size_t>(count) * 2 + 1, 0.0);
      MDAL_D_data(dataset, 0, count, scalar ? SCALAR_DOUBLE : VECTOR_2D_DOUBLE, values.data());
      if (MDAL_D_hasActiveFlagCapability(dataset)) {
        active.assign(static_cast<size_t>(MDAL_M_faceCount(mesh)) + 1, 0);
        MDAL_D_data(dataset, 0, MDAL_M_faceCount(mesh), ACTIVE_INTEGER, active.data());
      }
      (void)MDAL_D_time(dataset);
      MDAL_D_minimumMaximum(dataset, &min, &max);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const std::string directory = scratchDirectory();
  static const bool quiet = (MDAL_SetLoggerCallback(nullptr), true);
  (void)quiet;
  if (size == 0) return 0;
  const int shape = data[0] % 3;
  const std::string file = directory + ((data[0] / 3) % 2 ? "/input_els.dat" : "/input.dat");
  if (!writeFile(file, data + 1, size - 1)) return 0;
  MDAL_MeshH mesh = makeMesh(shape);
  MDAL_M_LoadDatasets(mesh, file.c_str());
  readEverything(mesh);
  MDAL_CloseMesh(mesh);
  std::remove(file.c_str());
  return 0;
}
