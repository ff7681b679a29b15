// libFuzzer target for the PLY reader: the bytes become a file loaded through the C API; a loaded
// mesh is read back completely, then saved and loaded again, so the writer sees odd meshes too.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "mdal.h"

namespace {

std::string scratchPath(const char *suffix) {
  return "/tmp/ply_fuzz_" + std::to_string(::getpid()) + suffix;
}

bool writeBytes(const std::string &path, const uint8_t *data, size_t size) {
  std::FILE *file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool ok = std::fwrite(data, 1, size, file) == size;
  return std::fclose(file) == 0 && ok;
}

void readEverything(MDAL_MeshH mesh) {
  std::vector<double> coordinates(3 * 256);
  MDAL_MeshVertexIteratorH vertices = MDAL_M_vertexIterator(mesh);
  while (MDAL_VI_next(vertices, 256, coordinates.data()) > 0) {
  }
  MDAL_VI_close(vertices);

  const int maxFace = MDAL_M_faceVerticesMaximumCount(mesh);
  std::vector<int> offsets(256), indices(256 * static_cast<size_t>(maxFace > 0 ? maxFace : 1));
  MDAL_MeshFaceIteratorH faces = MDAL_M_faceIterator(mesh);
  while (MDAL_FI_next(faces, 256, offsets.data(), static_cast<int>(indices.size()), indices.data()) > 0) {
  }
  MDAL_FI_close(faces);

  std::vector<int> start(256), end(256);
  MDAL_MeshEdgeIteratorH edges = MDAL_M_edgeIterator(mesh);
  while (MDAL_EI_next(edges, 256, start.data(), end.data()) > 0) {
  }
  MDAL_EI_close(edges);

  std::vector<double> values(2 * 256);
  std::vector<int> ints(256);
  for (int g = 0; g < MDAL_M_datasetGroupCount(mesh); ++g) {
    MDAL_DatasetGroupH group = MDAL_M_datasetGroup(mesh, g);
    for (int d = 0; d < MDAL_G_datasetCount(group); ++d) {
      MDAL_DatasetH dataset = MDAL_G_dataset(group, d);
      const bool volumes = MDAL_G_dataLocation(group) == DataOnVolumes;
      const bool scalar = MDAL_G_hasScalarData(group);
      const MDAL_DataType type = volumes ? (scalar ? SCALAR_VOLUMES_DOUBLE : VECTOR_2D_VOLUMES_DOUBLE)
                                         : (scalar ? SCALAR_DOUBLE : VECTOR_2D_DOUBLE);
      const int count = MDAL_D_valueCount(dataset);
      for (int i = 0; i < count; i += 128) MDAL_D_data(dataset, i, count - i < 128 ? count - i : 128, type, values.data());
      if (!volumes) continue;
      const int faceCount = MDAL_M_faceCount(mesh);
      for (int i = 0; i < faceCount; i += 256) {
        const int n = faceCount - i < 256 ? faceCount - i : 256;
        MDAL_D_data(dataset, i, n, VERTICAL_LEVEL_COUNT_INTEGER, ints.data());
        MDAL_D_data(dataset, i, n, FACE_INDEX_TO_VOLUME_INDEX_INTEGER, ints.data());
      }
      for (int i = 0; i < faceCount + count; i += 256)
        MDAL_D_data(dataset, i, faceCount + count - i < 256 ? faceCount + count - i : 256, VERTICAL_LEVEL_DOUBLE,
                    values.data());
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const bool silenced = (MDAL_SetLoggerCallback(nullptr), true);
  (void)silenced;
  const std::string input = scratchPath(".ply");
  if (!writeBytes(input, data, size)) return 0;
  MDAL_MeshH mesh = MDAL_LoadMesh(("PLY:\"" + input + "\"").c_str());
  if (mesh) {
    readEverything(mesh);
    const std::string output = scratchPath("_out.ply");
    MDAL_M_setMetadata(mesh, "format", size % 2 ? "ascii" : "binary_big_endian");
    MDAL_SaveMesh(mesh, output.c_str(), "PLY");
    if (MDAL_MeshH again = MDAL_LoadMesh(("PLY:\"" + output + "\"").c_str())) {
      readEverything(again);
      MDAL_CloseMesh(again);
    }
    MDAL_CloseMesh(mesh);
    std::remove(output.c_str());
  }
  std::remove(input.c_str());
  return 0;
}
