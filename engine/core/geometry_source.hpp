// Geometry a mesh leaves in its file and reads on demand, in place of the in-memory arrays.
//
// A mesh of millions of vertices would otherwise cost a fresh array of three doubles per vertex
// and one of face indices at load, written once and read once by the C API iterators. A driver
// whose file holds the geometry in plain records (SELAFIN) hands the mesh a source instead: the
// iterators decode blocks straight into the caller's buffers, and only code that needs the whole
// mesh in memory (writers, dataset readers) asks Mesh::loadGeometry for the arrays.
//
// Faces of a sourced mesh all have the same number of vertices. A sourced mesh is never editable.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace mdal {

// Reads blocks of one mesh's geometry. Each iterator has its own, so a reader's buffers need no
// lock; readers of one source may run at the same time on different threads.
class GeometryReader {
 public:
  virtual ~GeometryReader() = default;
  // x, y, z of vertices [first, first + count) into `xyz`. False, with `message` set, when the
  // file no longer holds them.
  virtual bool readVertices(size_t first, size_t count, double *xyz, std::string &message) = 0;
  // The 0-based vertex indices of faces [first, first + count), back to back, into `indices`.
  // False, with `message` set, when the file no longer holds them or one is outside the vertices.
  virtual bool readFaces(size_t first, size_t count, int *indices, std::string &message) = 0;
};

class GeometrySource {
 public:
  GeometrySource(size_t vertexCount, size_t faceCount, int faceSize)
      : vertexCount_(vertexCount), faceCount_(faceCount), faceSize_(faceSize) {}
  virtual ~GeometrySource() = default;
  GeometrySource(const GeometrySource &) = delete;
  GeometrySource &operator=(const GeometrySource &) = delete;

  size_t vertexCount() const { return vertexCount_; }
  size_t faceCount() const { return faceCount_; }
  int faceSize() const { return faceSize_; }  // vertices of every face
  virtual std::unique_ptr<GeometryReader> reader() const = 0;

 private:
  size_t vertexCount_;
  size_t faceCount_;
  int faceSize_;
};

}  // namespace mdal
