// Adding vertices, faces and edges to a mesh.
//
// Every call drops all dataset groups first (their values no longer match the geometry), even
// when nothing is added or the mesh is not editable. Dropped groups are retired, not freed, so
// handles a program still holds read as empty groups.
#include <climits>
#include <cstdint>

#include "api/api_support.hpp"
#include "core/driver_registry.hpp"
#include "core/status.hpp"

using namespace mdal;
using namespace mdal::api;

namespace {

// Resets the status, drops the groups and tells whether the mesh may be edited.
Mesh *startEdit(MDAL_MeshH handle) {
  resetStatus();
  Mesh *mesh = toMesh(handle);
  if (mesh == nullptr) {
    recordInvalidMesh();
    return nullptr;
  }
  if (!mesh->editable) recordError(Err_IncompatibleMesh, "Mesh is not editable");
  mesh->clearGroups();
  return mesh->editable ? mesh : nullptr;
}

// The face size limit of the registry driver the mesh belongs to; -1 when none is declared.
int faceSizeLimit(const Mesh &mesh) {
  const Driver *driver = findDriver(mesh.driverName);
  return driver ? driver->info().faceVerticesMaximumCount : -1;
}

// Counts are C ints: a mesh never grows past what they can report.
bool fitsInInt(size_t current, int64_t added) { return static_cast<int64_t>(current) + added <= INT_MAX; }

void recordTooLarge() { recordError(Err_InvalidData, "Mesh would exceed the maximum number of elements"); }

}  // namespace

void MDAL_M_addVertices(MDAL_MeshH mesh, int vertexCount, double *coordinates) {
  guardedVoid([&] {
    Mesh *m = startEdit(mesh);
    // A count <= 0 adds nothing (MDAL lets a negative count shrink the mesh).
    if (m == nullptr || vertexCount <= 0) return;
    if (coordinates == nullptr) {
      recordError(Err_InvalidData, "Coordinates pointer is not valid (null)");
      return;
    }
    if (!fitsInInt(m->vertexCount(), vertexCount)) return recordTooLarge();
    m->coordinates.insert(m->coordinates.end(), coordinates, coordinates + 3 * static_cast<size_t>(vertexCount));
  });
}

void MDAL_M_addFaces(MDAL_MeshH mesh, int faceCount, int *faceSizes, int *vertexIndices) {
  guardedVoid([&] {
    Mesh *m = startEdit(mesh);
    if (m == nullptr || faceCount <= 0) return;
    if (faceSizes == nullptr) {
      recordError(Err_InvalidData, "Face sizes pointer is not valid (null)");
      return;
    }
    const int limit = faceSizeLimit(*m);
    const int64_t vertexTotal = static_cast<int64_t>(m->vertexCount());
    // Check the whole batch first: on any error no face of it is added.
    int64_t indexTotal = 0;
    for (int face = 0; face < faceCount; ++face) {
      const int size = faceSizes[face];
      if (size < 0 || (limit != -1 && size > limit)) {
        recordError(Err_InvalidData, "Incompatible faces count");
        return;
      }
      // MDAL raises the recorded maximum for every examined face, even in a batch it then rejects.
      if (size > m->faceVerticesMaximumCount) m->faceVerticesMaximumCount = size;
      if (size > 0 && vertexIndices == nullptr) {
        recordError(Err_InvalidData, "Vertex indices pointer is not valid (null)");
        return;
      }
      for (int i = 0; i < size; ++i) {
        const int index = vertexIndices[indexTotal + i];
        if (index < 0 || index >= vertexTotal) {
          recordError(Err_InvalidData, "Invalid vertex index when adding faces");
          return;
        }
      }
      indexTotal += size;
    }
    if (!fitsInInt(m->faceCount(), faceCount) || !fitsInInt(m->faceIndices.size(), indexTotal)) return recordTooLarge();
    m->faceOffsets.reserve(m->faceOffsets.size() + static_cast<size_t>(faceCount));
    m->faceIndices.reserve(m->faceIndices.size() + static_cast<size_t>(indexTotal));
    const int *indices = vertexIndices;
    for (int face = 0; face < faceCount; ++face) {
      m->addFace(indices, faceSizes[face]);
      indices += faceSizes[face];
    }
  });
}

void MDAL_M_addEdges(MDAL_MeshH mesh, int edgesCount, int *startVertexIndices, int *endVertexIndices) {
  guardedVoid([&] {
    Mesh *m = startEdit(mesh);
    if (m == nullptr || edgesCount <= 0) return;
    if (startVertexIndices == nullptr || endVertexIndices == nullptr) {
      recordError(Err_InvalidData, "Start or End Vertex Index is not valid (null)");
      return;
    }
    if (!fitsInInt(m->edgeCount(), edgesCount)) return recordTooLarge();
    const int64_t vertexTotal = static_cast<int64_t>(m->vertexCount());
    auto valid = [&](int index) { return index >= 0 && index < vertexTotal; };
    // Edge by edge, as MDAL does: the edges before an invalid one stay added. Negative indices are
    // refused too (MDAL accepts them and its edge iterator then aborts the process).
    for (int edge = 0; edge < edgesCount; ++edge) {
      if (!valid(startVertexIndices[edge]) || !valid(endVertexIndices[edge])) {
        recordError(Err_InvalidData, "Invalid vertex index when adding edges");
        return;
      }
      m->addEdge(startVertexIndices[edge], endVertexIndices[edge]);
    }
  });
}
