// Feeds arbitrary bytes to the XMS_TIN reader through the C API and walks everything it loaded,
// so a reader fault shows as a sanitizer report.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "mdal.h"

namespace {

std::string temporaryPath(const char *suffix) {
  return "/tmp/zorvane-fuzz-" + std::to_string(getpid()) + suffix;
}

void walk(MDAL_MeshH mesh) {
  std::vector<double> xyz(3 * 256);
  MDAL_MeshVertexIteratorH vertices = MDAL_M_vertexIterator(mesh);
  while (MDAL_VI_next(vertices, 256, xyz.data()) > 0) {
  }
  MDAL_VI_close(vertices);

  int maximum = MDAL_M_faceVerticesMaximumCount(mesh);
  std::vector<int> offsets(64), indices(64 * (maximum > 0 ? maximum : 1));
  MDAL_MeshFaceIteratorH faces = MDAL_M_faceIterator(mesh);
  while (MDAL_FI_next(faces, 64, offsets.data(), static_cast<int>(indices.size()), indices.data()) > 0) {
  }
  MDAL_FI_close(faces);

  std::vector<int> start(64), end(64);
  MDAL_MeshEdgeIteratorH edges = MDAL_M_edgeIterator(mesh);
  while (edges != nullptr && MDAL_EI_next(edges, 64, start.data(), end.data()) > 0) {
  }
  MDAL_EI_close(edges);

  std::vector<double> values(1024);
  for (int g = 0; g < MDAL_M_datasetGroupCount(mesh); ++g) {
    MDAL_DatasetGroupH group = MDAL_M_datasetGroup(mesh, g);
    for (int d = 0; d < MDAL_G_datasetCount(group); ++d) {
      MDAL_DatasetH dataset = MDAL_G_dataset(group, d);
      int count = MDAL_D_valueCount(dataset);
      for (int i = 0; i < count; i += 1024)
        MDAL_D_data(dataset, i, count - i < 1024 ? count - i : 1024, SCALAR_DOUBLE, values.data());
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  // Statuses are what matters here; printing every rejected input's message only slows the run.
  MDAL_SetLoggerCallback([](MDAL_LogLevel, MDAL_Status, const char *) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const std::string input = temporaryPath(".tin");
  if (std::FILE *file = std::fopen(input.c_str(), "wb")) {
    std::fwrite(data, 1, size, file);
    std::fclose(file);
  } else {
    return 0;
  }
  if (MDAL_MeshH mesh = MDAL_LoadMesh(("XMS_TIN:\"" + input + "\"").c_str())) {
    walk(mesh);
    MDAL_CloseMesh(mesh);
  }
  return 0;
}
