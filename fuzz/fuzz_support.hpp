// What every libFuzzer target of a reader does: write the input to a scratch file, load it through
// the C API, read everything the result holds through every accessor (so that a reader fault shows
// as a sanitizer report), and close. Each target then only says which driver and which mesh.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "mdal.h"

namespace zorvane_fuzz {

struct MeshCloser {
  void operator()(void *mesh) const { MDAL_CloseMesh(mesh); }
};
using MeshPtr = std::unique_ptr<void, MeshCloser>;

// ZORVANE_FUZZ_REPORT=1 in the environment makes a target say what each input loaded to (run it
// on the seed files, not fuzzing, to see that every seed loads: one that does not fuzzes only the
// reader's error path).
inline bool reporting() {
  static const bool on = std::getenv("ZORVANE_FUZZ_REPORT") != nullptr;
  return on;
}

// What a load gave, on stderr, when reporting: the mesh's sizes and groups, or the status.
inline void reportLoad(const char *what, MDAL_MeshH mesh) {
  if (!reporting()) return;
  if (mesh == nullptr) {
    std::fprintf(stderr, "[report] %s: not loaded, status %d\n", what, static_cast<int>(MDAL_LastStatus()));
    return;
  }
  std::fprintf(stderr, "[report] %s: %d vertices, %d faces, %d edges, %d groups (", what, MDAL_M_vertexCount(mesh),
               MDAL_M_faceCount(mesh), MDAL_M_edgeCount(mesh), MDAL_M_datasetGroupCount(mesh));
  for (int g = 0; g < MDAL_M_datasetGroupCount(mesh); ++g) {
    MDAL_DatasetGroupH group = MDAL_M_datasetGroup(mesh, g);
    std::fprintf(stderr, "%s\"%s\" x%d", g ? ", " : "", MDAL_G_name(group), MDAL_G_datasetCount(group));
  }
  std::fprintf(stderr, ")\n");
}

// A path in this process's scratch folder, which is removed when the fuzzer exits. The first call
// also silences the log (unless reporting): statuses are what matters, and printing every
// rejected input's message only slows the run.
inline std::string scratchPath(const std::string &name) {
  static const std::string folder = [] {
    if (!reporting()) MDAL_SetLoggerCallback(nullptr);
    // A tmpfs where there is one: every save syncs its file, which costs nothing there.
    std::error_code error;
    const std::filesystem::path temporary =
        std::filesystem::is_directory("/dev/shm", error) && ::access("/dev/shm", W_OK) == 0
            ? std::filesystem::path("/dev/shm")
            : std::filesystem::temp_directory_path();
    std::string pattern = (temporary / "zorvane_fuzz_XXXXXX").string();
    const char *made = ::mkdtemp(pattern.data());
    if (made == nullptr) return temporary.string();
    static std::string made_folder = made;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(made_folder, ignored);
    });
    return made_folder;
  }();
  return folder + "/" + name;
}

inline bool writeFile(const std::string &path, const uint8_t *data, size_t size) {
  std::FILE *file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool ok = std::fwrite(data, 1, size, file) == size;
  return std::fclose(file) == 0 && ok;
}

// Every dataset group of the mesh: properties, metadata, and each dataset's values (by blocks, in
// the group's own data type), volume structure, active flags, time and range.
inline void readDatasets(MDAL_MeshH mesh) {
  constexpr int kBlock = 128;
  std::vector<double> values(2 * kBlock);
  std::vector<int> ints(kBlock);
  const int faceCount = MDAL_M_faceCount(mesh);
  for (int g = 0; g < MDAL_M_datasetGroupCount(mesh); ++g) {
    MDAL_DatasetGroupH group = MDAL_M_datasetGroup(mesh, g);
    double min, max;
    MDAL_G_minimumMaximum(group, &min, &max);
    (void)MDAL_G_name(group);
    (void)MDAL_G_referenceTime(group);
    for (int m = 0; m < MDAL_G_metadataCount(group); ++m) {
      (void)MDAL_G_metadataKey(group, m);
      (void)MDAL_G_metadataValue(group, m);
    }
    const bool volumes = MDAL_G_dataLocation(group) == DataOnVolumes;
    const bool scalar = MDAL_G_hasScalarData(group);
    const MDAL_DataType type = volumes ? (scalar ? SCALAR_VOLUMES_DOUBLE : VECTOR_2D_VOLUMES_DOUBLE)
                                       : (scalar ? SCALAR_DOUBLE : VECTOR_2D_DOUBLE);
    for (int d = 0; d < MDAL_G_datasetCount(group); ++d) {
      MDAL_DatasetH dataset = MDAL_G_dataset(group, d);
      const int count = MDAL_D_valueCount(dataset);
      for (int i = 0; i < count; i += kBlock)
        MDAL_D_data(dataset, i, count - i < kBlock ? count - i : kBlock, type, values.data());
      if (volumes) {
        for (int i = 0; i < faceCount; i += kBlock) {
          const int n = faceCount - i < kBlock ? faceCount - i : kBlock;
          MDAL_D_data(dataset, i, n, VERTICAL_LEVEL_COUNT_INTEGER, ints.data());
          MDAL_D_data(dataset, i, n, FACE_INDEX_TO_VOLUME_INDEX_INTEGER, ints.data());
        }
        for (int i = 0; i < faceCount + count; i += kBlock)
          MDAL_D_data(dataset, i, faceCount + count - i < kBlock ? faceCount + count - i : kBlock,
                      VERTICAL_LEVEL_DOUBLE, values.data());
      }
      if (MDAL_D_hasActiveFlagCapability(dataset))
        for (int i = 0; i < faceCount; i += kBlock)
          MDAL_D_data(dataset, i, faceCount - i < kBlock ? faceCount - i : kBlock, ACTIVE_INTEGER, ints.data());
      (void)MDAL_D_time(dataset);
      MDAL_D_minimumMaximum(dataset, &min, &max);
    }
  }
}

// The mesh's vertices, faces and edges through the iterators, then its dataset groups.
inline void readMesh(MDAL_MeshH mesh) {
  constexpr int kBlock = 256;
  std::vector<double> xyz(3 * kBlock);
  MDAL_MeshVertexIteratorH vertices = MDAL_M_vertexIterator(mesh);
  while (MDAL_VI_next(vertices, kBlock, xyz.data()) > 0) {
  }
  MDAL_VI_close(vertices);

  const int maximum = MDAL_M_faceVerticesMaximumCount(mesh);
  std::vector<int> offsets(kBlock), indices(kBlock * static_cast<size_t>(maximum > 0 ? maximum : 1));
  MDAL_MeshFaceIteratorH faces = MDAL_M_faceIterator(mesh);
  while (MDAL_FI_next(faces, kBlock, offsets.data(), static_cast<int>(indices.size()), indices.data()) > 0) {
  }
  MDAL_FI_close(faces);

  std::vector<int> start(kBlock), end(kBlock);
  MDAL_MeshEdgeIteratorH edges = MDAL_M_edgeIterator(mesh);
  while (edges != nullptr && MDAL_EI_next(edges, kBlock, start.data(), end.data()) > 0) {
  }
  MDAL_EI_close(edges);

  (void)MDAL_M_projection(mesh);
  for (int m = 0; m < MDAL_M_metadataCount(mesh); ++m) {
    (void)MDAL_M_metadataKey(mesh, m);
    (void)MDAL_M_metadataValue(mesh, m);
  }
  readDatasets(mesh);
}

// The input written as `fileName` and loaded as DRIVER:"file"; a mesh that loads is read completely.
inline MeshPtr loadMeshInput(const uint8_t *data, size_t size, const char *driver, const char *fileName) {
  const std::string input = scratchPath(fileName);
  if (!writeFile(input, data, size)) return nullptr;
  MeshPtr mesh(MDAL_LoadMesh((std::string(driver) + ":\"" + input + "\"").c_str()));
  reportLoad(fileName, mesh.get());
  if (mesh) readMesh(mesh.get());
  return mesh;
}

// Saves the mesh with `driver` as `fileName`, so that the writer sees odd meshes too, and reads
// what loads back from it.
inline void saveAndReload(MDAL_MeshH mesh, const char *driver, const char *fileName) {
  const std::string output = scratchPath(fileName);
  MDAL_SaveMesh(mesh, output.c_str(), driver);
  if (MeshPtr again{MDAL_LoadMesh((std::string(driver) + ":\"" + output + "\"").c_str())}) readMesh(again.get());
}

// A mesh of `driver` on 5 vertices with a quad and a triangle and/or three edges.
inline MeshPtr quadAndTriangleMesh(const char *driver, bool withFaces, bool withEdges) {
  MeshPtr mesh(MDAL_CreateMesh(MDAL_driverFromName(driver)));
  double xyz[] = {0, 0, 1, 1, 0, 2, 2, 0, 3, 1, 1, 4, 0, 1, 5};
  MDAL_M_addVertices(mesh.get(), 5, xyz);
  int sizes[] = {4, 3}, indices[] = {0, 1, 3, 4, 1, 2, 3};
  int start[] = {0, 1, 2}, end[] = {1, 2, 3};
  if (withFaces) MDAL_M_addFaces(mesh.get(), 2, sizes, indices);
  if (withEdges) MDAL_M_addEdges(mesh.get(), 3, start, end);
  return mesh;
}

// The input written as `fileName`, loaded with MDAL_M_LoadDatasets into `mesh`, and read back.
inline void loadDatasetsInput(MDAL_MeshH mesh, const uint8_t *data, size_t size, const char *fileName) {
  const std::string input = scratchPath(fileName);
  if (!writeFile(input, data, size)) return;
  const int groupsBefore = MDAL_M_datasetGroupCount(mesh);
  MDAL_M_LoadDatasets(mesh, input.c_str());
  if (reporting()) {
    std::fprintf(stderr, "[report] %s: status %d, %d new groups\n", fileName, static_cast<int>(MDAL_LastStatus()),
                 MDAL_M_datasetGroupCount(mesh) - groupsBefore);
    reportLoad(fileName, mesh);
  }
  readDatasets(mesh);
}

}  // namespace zorvane_fuzz
