// Vertex, edge and face iterators: block copies out of the mesh's contiguous arrays, or blocks
// decoded by the mesh's geometry source straight into the caller's buffers.
//
// Iterators read the live mesh, so elements appended after an iterator was created are returned
// when it reaches them.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "api/api_support.hpp"
#include "core/status.hpp"

using namespace mdal;
using namespace mdal::api;

namespace {

struct MeshCursor {
  explicit MeshCursor(const Mesh *mesh) : mesh(mesh) {
    if (mesh->geometrySource() != nullptr) reader = mesh->geometrySource()->reader();
  }
  const Mesh *mesh;
  std::unique_ptr<GeometryReader> reader;  // the iterator's own, for a mesh with a geometry source
  size_t next = 0;                         // index of the next element to return
};

// A geometry read from the file that failed: the file changed after the mesh was loaded.
int recordReadFailure(const Mesh &mesh, const std::string &message) {
  recordError(Err_InvalidData, mesh.driverName, "Cannot read the geometry of " + mesh.uri + ": " + message);
  return 0;
}

struct VertexIterator : MeshCursor {
  using MeshCursor::MeshCursor;
};
struct EdgeIterator : MeshCursor {
  using MeshCursor::MeshCursor;
};
struct FaceIterator : MeshCursor {
  using MeshCursor::MeshCursor;
};

template <typename Iterator>
void *openIterator(MDAL_MeshH handle) {
  return guarded<void *>(nullptr, [&]() -> void * {
    const Mesh *mesh = toMesh(handle);
    if (mesh == nullptr) {
      recordInvalidMesh();
      return nullptr;
    }
    return std::make_unique<Iterator>(mesh).release();
  });
}

template <typename Iterator>
void closeIterator(void *handle) {
  std::unique_ptr<Iterator> owned(static_cast<Iterator *>(handle));
}

size_t remaining(const MeshCursor &cursor, size_t total) { return total > cursor.next ? total - cursor.next : 0; }

// Faces [first, last) that fit into the two buffers. The index buffer counts as full when the
// mesh maximum would no longer fit, as MDAL judges it; the face's real size is checked as well,
// because a driver's recorded maximum is not always the true one and a write past the buffer
// must never happen.
size_t copyFaces(const Mesh &mesh, size_t first, size_t maxFaces, int *offsets, size_t indexCapacity, int *indices) {
  const size_t meshMaximum = static_cast<size_t>(std::max(mesh.faceVerticesMaximumCount, 0));
  const size_t faceTotal = mesh.faceCount();
  if (first >= faceTotal) return 0;
  const int *csr = mesh.faceOffsets.data() + first;
  const size_t base = static_cast<size_t>(csr[0]);
  // End of face k of this block in the index buffer.
  auto endOf = [&](size_t k) { return static_cast<size_t>(csr[k + 1]) - base; };
  auto fits = [&](size_t k) {
    return endOf(k) <= indexCapacity && (k == 0 ? 0 : endOf(k - 1)) + meshMaximum <= indexCapacity;
  };
  // CSR offsets never decrease, so the faces that fit are a prefix of the block: bisect for its
  // length instead of testing every face, then copy offsets and indices in plain passes.
  size_t fitting = 0, failing = std::min(maxFaces, faceTotal - first);
  while (fitting < failing) {
    const size_t middle = fitting + (failing - fitting) / 2;
    if (fits(middle))
      fitting = middle + 1;
    else
      failing = middle;
  }
  for (size_t k = 0; k < fitting; ++k) offsets[k] = static_cast<int>(endOf(k));
  // fits(fitting - 1) holds, so the indices end inside the buffer.
  const size_t indexCount = fitting > 0 ? endOf(fitting - 1) : 0;
  if (indexCount > 0) std::memcpy(indices, mesh.faceIndices.data() + base, indexCount * sizeof(int));
  return fitting;
}

// Faces of a sourced mesh all have the source's size, so the faces that fit are counted, not
// searched for; the same rule as above: the index buffer must still hold the mesh maximum.
size_t sourcedFaces(const Mesh &mesh, size_t first, size_t maxFaces, size_t indexCapacity) {
  const size_t faceSize = static_cast<size_t>(mesh.geometrySource()->faceSize());
  const size_t maximum = std::max(static_cast<size_t>(std::max(mesh.faceVerticesMaximumCount, 0)), faceSize);
  if (first >= mesh.faceCount() || indexCapacity < maximum || faceSize == 0) return 0;
  return std::min({maxFaces, mesh.faceCount() - first, (indexCapacity - maximum) / faceSize + 1});
}

int readSourcedFaces(FaceIterator &cursor, size_t maxFaces, int *offsets, size_t indexCapacity, int *indices) {
  const size_t count = sourcedFaces(*cursor.mesh, cursor.next, maxFaces, indexCapacity);
  if (count == 0) return 0;
  std::string message;
  if (!cursor.reader->readFaces(cursor.next, count, indices, message)) return recordReadFailure(*cursor.mesh, message);
  const int faceSize = cursor.mesh->geometrySource()->faceSize();
  for (size_t k = 0; k < count; ++k) offsets[k] = static_cast<int>(k + 1) * faceSize;
  cursor.next += count;
  return static_cast<int>(count);
}

}  // namespace

MDAL_MeshVertexIteratorH MDAL_M_vertexIterator(MDAL_MeshH mesh) { return openIterator<VertexIterator>(mesh); }

int MDAL_VI_next(MDAL_MeshVertexIteratorH iterator, int verticesCount, double *coordinates) {
  return guarded(0, [&]() -> int {
    if (verticesCount < 1) return 0;
    auto *cursor = static_cast<VertexIterator *>(iterator);
    if (cursor == nullptr) {
      recordError(Err_IncompatibleMesh, "Mesh Vertex Iterator is not valid (null)");
      return 0;
    }
    if (coordinates == nullptr) {
      recordError(Err_InvalidData, "Coordinates pointer is not valid (null)");
      return 0;
    }
    const size_t count = std::min(static_cast<size_t>(verticesCount), remaining(*cursor, cursor->mesh->vertexCount()));
    if (count > 0 && cursor->reader) {
      std::string message;
      if (!cursor->reader->readVertices(cursor->next, count, coordinates, message))
        return recordReadFailure(*cursor->mesh, message);
    } else if (count > 0) {
      std::memcpy(coordinates, cursor->mesh->coordinates.data() + 3 * cursor->next, 3 * count * sizeof(double));
    }
    cursor->next += count;
    return static_cast<int>(count);
  });
}

void MDAL_VI_close(MDAL_MeshVertexIteratorH iterator) { closeIterator<VertexIterator>(iterator); }

MDAL_MeshEdgeIteratorH MDAL_M_edgeIterator(MDAL_MeshH mesh) { return openIterator<EdgeIterator>(mesh); }

int MDAL_EI_next(MDAL_MeshEdgeIteratorH iterator, int edgesCount, int *startVertexIndices, int *endVertexIndices) {
  return guarded(0, [&]() -> int {
    if (edgesCount < 1) return 0;
    auto *cursor = static_cast<EdgeIterator *>(iterator);
    if (cursor == nullptr) {
      recordError(Err_IncompatibleMesh, "Mesh Edge Iterator is not valid (null)");
      return 0;
    }
    if (startVertexIndices == nullptr || endVertexIndices == nullptr) {
      recordError(Err_InvalidData, "Start or End Vertex Index is not valid (null)");
      return 0;
    }
    const Mesh &mesh = *cursor->mesh;
    const size_t count = std::min(static_cast<size_t>(edgesCount), remaining(*cursor, mesh.edgeCount()));
    if (count > 0) {
      std::memcpy(startVertexIndices, mesh.edgeStart.data() + cursor->next, count * sizeof(int));
      std::memcpy(endVertexIndices, mesh.edgeEnd.data() + cursor->next, count * sizeof(int));
    }
    cursor->next += count;
    return static_cast<int>(count);
  });
}

void MDAL_EI_close(MDAL_MeshEdgeIteratorH iterator) { closeIterator<EdgeIterator>(iterator); }

MDAL_MeshFaceIteratorH MDAL_M_faceIterator(MDAL_MeshH mesh) { return openIterator<FaceIterator>(mesh); }

int MDAL_FI_next(MDAL_MeshFaceIteratorH iterator, int faceOffsetsBufferLen, int *faceOffsetsBuffer,
                 int vertexIndicesBufferLen, int *vertexIndicesBuffer) {
  return guarded(0, [&]() -> int {
    if (faceOffsetsBufferLen < 1 || vertexIndicesBufferLen < 1) return 0;
    auto *cursor = static_cast<FaceIterator *>(iterator);
    if (cursor == nullptr) {
      recordError(Err_IncompatibleMesh, "Mesh Face Iterator is not valid (null)");
      return 0;
    }
    if (faceOffsetsBuffer == nullptr || vertexIndicesBuffer == nullptr) {
      recordError(Err_InvalidData, "Face offsets or vertex indices buffer is not valid (null)");
      return 0;
    }
    if (cursor->reader)
      return readSourcedFaces(*cursor, static_cast<size_t>(faceOffsetsBufferLen), faceOffsetsBuffer,
                              static_cast<size_t>(vertexIndicesBufferLen), vertexIndicesBuffer);
    const size_t count = copyFaces(*cursor->mesh, cursor->next, static_cast<size_t>(faceOffsetsBufferLen),
                                   faceOffsetsBuffer, static_cast<size_t>(vertexIndicesBufferLen), vertexIndicesBuffer);
    cursor->next += count;
    return static_cast<int>(count);
  });
}

void MDAL_FI_close(MDAL_MeshFaceIteratorH iterator) { closeIterator<FaceIterator>(iterator); }
