// A stand-in engine for meshbench that holds a synthetic mesh in memory and hands it out with
// one memcpy per block: no file, no parsing, no checks. meshbench built against it measures
// what its own checksum loops cost over the same counts as a real workload, which is the least
// time any engine can show in meshbench's read phase.
//
//   MDAL_LoadMesh("floor:VERTICES:TRIANGLES")      a mesh of that many vertices and triangles
//   MDAL_M_LoadDatasets(mesh, "floor:STEPS")        a vertex group of STEPS datasets with one
//                                                   active flag per face, as a binary DAT has
//
// The mesh always carries a one-dataset vertex group first, like the Bed Elevation of a real
// load. Only what meshbench calls does something; nothing else is defined.
#include <mdal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

struct FloorGroup;

struct FloorDataset {
  FloorGroup *group;
  double time;
  bool hasFlags;
};

struct FloorGroup {
  std::vector<FloorDataset> datasets;
};

struct FloorMesh {
  std::vector<double> xyz;
  std::vector<int> faceIndices;  // three per triangle
  std::vector<double> values;    // one per vertex, shared by every dataset
  std::vector<int> flags;        // one per face, shared by every dataset
  std::vector<std::unique_ptr<FloorGroup>> groups;
  int vertexCount() const { return static_cast<int>(xyz.size() / 3); }
  int faceCount() const { return static_cast<int>(faceIndices.size() / 3); }
};

FloorMesh *theMesh = nullptr;  // meshbench opens one mesh per run
MDAL_Status lastStatus = None;

struct Cursor {
  FloorMesh *mesh;
  int next = 0;
};

FloorGroup *addGroup(FloorMesh &mesh, int steps, bool flags) {
  mesh.groups.push_back(std::make_unique<FloorGroup>());
  FloorGroup *group = mesh.groups.back().get();
  for (int step = 0; step < steps; ++step) group->datasets.push_back(FloorDataset{group, 0.5 * step, flags});
  return group;
}

}  // namespace

extern "C" {

MDAL_Status MDAL_LastStatus() { return lastStatus; }
void MDAL_ResetStatus() { lastStatus = None; }

MDAL_MeshH MDAL_LoadMesh(const char *uri) {
  long vertices = 0, triangles = 0;
  if (!uri || std::sscanf(uri, "floor:%ld:%ld", &vertices, &triangles) != 2 || vertices < 3 || triangles < 0) {
    lastStatus = Err_UnknownFormat;
    return nullptr;
  }
  auto *mesh = new FloorMesh;
  // Grid-like finite coordinates, so the checksum adds numbers of the same kind as a real mesh's.
  mesh->xyz.resize(static_cast<size_t>(vertices) * 3);
  for (long i = 0; i < vertices; ++i) {
    mesh->xyz[3 * i] = 500000.0 + 2.0 * (i % 1000);
    mesh->xyz[3 * i + 1] = 4200000.0 + 2.0 * (i / 1000);
    mesh->xyz[3 * i + 2] = 10.0 + 0.03 * (i % 1000);
  }
  mesh->faceIndices.resize(static_cast<size_t>(triangles) * 3);
  for (long f = 0; f < triangles; ++f)
    for (int k = 0; k < 3; ++k) mesh->faceIndices[3 * f + k] = static_cast<int>((f + k) % vertices);
  mesh->values.resize(static_cast<size_t>(vertices));
  for (long i = 0; i < vertices; ++i) mesh->values[i] = mesh->xyz[3 * i + 2];
  mesh->flags.assign(static_cast<size_t>(triangles), 1);
  addGroup(*mesh, 1, false);
  theMesh = mesh;
  return mesh;
}

void MDAL_CloseMesh(MDAL_MeshH mesh) {
  delete static_cast<FloorMesh *>(mesh);
  theMesh = nullptr;
}

void MDAL_M_LoadDatasets(MDAL_MeshH mesh, const char *file) {
  int steps = 0;
  if (!mesh || !file || std::sscanf(file, "floor:%d", &steps) != 1 || steps < 0) {
    lastStatus = Err_UnknownFormat;
    return;
  }
  addGroup(*static_cast<FloorMesh *>(mesh), steps, true);
}

int MDAL_M_vertexCount(MDAL_MeshH mesh) { return static_cast<FloorMesh *>(mesh)->vertexCount(); }
int MDAL_M_faceCount(MDAL_MeshH mesh) { return static_cast<FloorMesh *>(mesh)->faceCount(); }
int MDAL_M_edgeCount(MDAL_MeshH) { return 0; }
int MDAL_M_faceVerticesMaximumCount(MDAL_MeshH) { return 3; }
const char *MDAL_M_driverName(MDAL_MeshH) { return "FLOOR"; }

MDAL_MeshVertexIteratorH MDAL_M_vertexIterator(MDAL_MeshH mesh) { return new Cursor{static_cast<FloorMesh *>(mesh)}; }
void MDAL_VI_close(MDAL_MeshVertexIteratorH it) { delete static_cast<Cursor *>(it); }
int MDAL_VI_next(MDAL_MeshVertexIteratorH it, int count, double *coordinates) {
  Cursor &cursor = *static_cast<Cursor *>(it);
  const int got = std::min(count, cursor.mesh->vertexCount() - cursor.next);
  std::memcpy(coordinates, cursor.mesh->xyz.data() + 3 * static_cast<size_t>(cursor.next), 3 * sizeof(double) * got);
  cursor.next += got;
  return got;
}

MDAL_MeshFaceIteratorH MDAL_M_faceIterator(MDAL_MeshH mesh) { return new Cursor{static_cast<FloorMesh *>(mesh)}; }
void MDAL_FI_close(MDAL_MeshFaceIteratorH it) { delete static_cast<Cursor *>(it); }
int MDAL_FI_next(MDAL_MeshFaceIteratorH it, int offsetsLength, int *offsets, int indicesLength, int *indices) {
  Cursor &cursor = *static_cast<Cursor *>(it);
  const int got = std::min({offsetsLength, indicesLength / 3, cursor.mesh->faceCount() - cursor.next});
  std::memcpy(indices, cursor.mesh->faceIndices.data() + 3 * static_cast<size_t>(cursor.next), 3 * sizeof(int) * got);
  for (int k = 0; k < got; ++k) offsets[k] = 3 * (k + 1);
  cursor.next += got;
  return got;
}

MDAL_MeshEdgeIteratorH MDAL_M_edgeIterator(MDAL_MeshH) { return nullptr; }
int MDAL_EI_next(MDAL_MeshEdgeIteratorH, int, int *, int *) { return 0; }
void MDAL_EI_close(MDAL_MeshEdgeIteratorH) {}

int MDAL_M_datasetGroupCount(MDAL_MeshH mesh) {
  return static_cast<int>(static_cast<FloorMesh *>(mesh)->groups.size());
}
MDAL_DatasetGroupH MDAL_M_datasetGroup(MDAL_MeshH mesh, int index) {
  return static_cast<FloorMesh *>(mesh)->groups[static_cast<size_t>(index)].get();
}
bool MDAL_G_hasScalarData(MDAL_DatasetGroupH) { return true; }
MDAL_DataLocation MDAL_G_dataLocation(MDAL_DatasetGroupH) { return DataOnVertices; }
int MDAL_G_datasetCount(MDAL_DatasetGroupH group) {
  return static_cast<int>(static_cast<FloorGroup *>(group)->datasets.size());
}
MDAL_DatasetH MDAL_G_dataset(MDAL_DatasetGroupH group, int index) {
  return &static_cast<FloorGroup *>(group)->datasets[static_cast<size_t>(index)];
}

double MDAL_D_time(MDAL_DatasetH dataset) { return static_cast<FloorDataset *>(dataset)->time; }
int MDAL_D_volumesCount(MDAL_DatasetH) { return 0; }
int MDAL_D_valueCount(MDAL_DatasetH) { return theMesh->vertexCount(); }
bool MDAL_D_hasActiveFlagCapability(MDAL_DatasetH dataset) { return static_cast<FloorDataset *>(dataset)->hasFlags; }
int MDAL_D_data(MDAL_DatasetH, int start, int count, MDAL_DataType type, void *buffer) {
  if (type == ACTIVE_INTEGER) {
    const int got = std::min(count, theMesh->faceCount() - start);
    std::memcpy(buffer, theMesh->flags.data() + start, sizeof(int) * got);
    return got;
  }
  const int got = std::min(count, theMesh->vertexCount() - start);
  std::memcpy(buffer, theMesh->values.data() + start, sizeof(double) * got);
  return got;
}

// Write modes are not part of the floor.
MDAL_DriverH MDAL_driverFromName(const char *) { return nullptr; }
MDAL_DatasetGroupH MDAL_M_addDatasetGroup(MDAL_MeshH, const char *, MDAL_DataLocation, bool, MDAL_DriverH,
                                          const char *) {
  lastStatus = Err_MissingDriver;
  return nullptr;
}
MDAL_DatasetH MDAL_G_addDataset(MDAL_DatasetGroupH, double, const double *, const int *) { return nullptr; }
void MDAL_G_closeEditMode(MDAL_DatasetGroupH) {}
void MDAL_SaveMesh(MDAL_MeshH, const char *, const char *) { lastStatus = Err_MissingDriver; }

}  // extern "C"
