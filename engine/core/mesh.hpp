// The in-memory mesh every driver reads into and writes from.
//
// Vertices are one contiguous x, y, z array and faces are CSR (offsets + indices), so the C API
// iterators copy blocks with memcpy and readers append without per-element allocation.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/dataset_group.hpp"
#include "core/default_init_allocator.hpp"
#include "core/geometry_source.hpp"
#include "core/metadata.hpp"
#include "mdal.h"

namespace mdal {

// The mesh's large arrays: resize() leaves the new elements uninitialised (see
// DefaultInitAllocator), so a reader that sizes an array must write every element it adds.
template <typename T>
using MeshArray = std::vector<T, DefaultInitAllocator<T>>;

// Equal to a std::vector holding the same values (and, reversed, the other way round).
template <typename T>
bool operator==(const MeshArray<T> &array, const std::vector<T> &values) {
  return std::equal(array.begin(), array.end(), values.begin(), values.end());
}

struct Extent {
  double minX, maxX, minY, maxY;
};

class Mesh {
 public:
  explicit Mesh(std::string driverName) : driverName(std::move(driverName)) {}
  Mesh(const Mesh &) = delete;
  Mesh &operator=(const Mesh &) = delete;

  std::string driverName;  // the driver that created or loaded the mesh
  std::string uri;         // the file the mesh came from (empty for created meshes)
  std::string projection;
  Metadata metadata;
  bool editable = true;

  // Geometry. A mesh with a geometry source (see geometry_source.hpp) leaves these empty until
  // loadGeometry() fills them; counts, extent and the C API iterators read the source.
  MeshArray<double> coordinates;  // x, y, z per vertex
  MeshArray<int> faceOffsets{0};  // faceCount() + 1 entries; face i is [faceOffsets[i], faceOffsets[i+1])
  MeshArray<int> faceIndices;     // vertex indices of all faces back to back
  std::vector<int> edgeStart;     // one per edge
  std::vector<int> edgeEnd;
  // Largest face size as the driver or MDAL_M_addFaces recorded it (not always the true maximum).
  int faceVerticesMaximumCount = 0;

  size_t vertexCount() const { return geometrySource_ ? geometrySource_->vertexCount() : coordinates.size() / 3; }
  size_t faceCount() const { return geometrySource_ ? geometrySource_->faceCount() : faceOffsets.size() - 1; }
  size_t edgeCount() const { return edgeStart.size(); }
  int faceSize(size_t face) const { return faceOffsets[face + 1] - faceOffsets[face]; }
  const int *faceVertices(size_t face) const { return faceIndices.data() + faceOffsets[face]; }

  void addVertex(double x, double y, double z) {
    coordinates.push_back(x);
    coordinates.push_back(y);
    coordinates.push_back(z);
  }
  // Appends a face without checks; raises faceVerticesMaximumCount when needed.
  void addFace(const int *vertices, int size);
  void addEdge(int start, int end) {
    edgeStart.push_back(start);
    edgeEnd.push_back(end);
  }

  // The geometry stays in the file until asked for; the mesh is no longer editable. Set by the
  // driver while loading, before the mesh is shared.
  void setGeometrySource(std::unique_ptr<const GeometrySource> source);
  const GeometrySource *geometrySource() const { return geometrySource_.get(); }
  // Fills the arrays from the geometry source, once, for code that reads them directly (writers,
  // dataset readers); at once true for a mesh held in memory. False, with `message` set and the
  // arrays left empty, when the file no longer holds the geometry. Safe to call from two threads.
  bool loadGeometry(std::string &message);

  // MDAL's extent rule: the first vertex seeds all four values (a NaN first vertex makes all NaN),
  // an empty mesh gives DBL_MAX / -DBL_MAX. False, with `message` set, when a geometry source
  // cannot read the vertices.
  bool extent(Extent &result, std::string &message) const;
  Extent extent() const;  // all NaN when a geometry source cannot read the vertices

  // Number of elements at a 2D location (vertices, faces, edges); 0 for other locations.
  size_t elementCount(MDAL_DataLocation location) const;

  // Dataset groups. Groups dropped by removeGroup/clearGroups are retired, not freed (see
  // DatasetGroup::retire); they are freed with the mesh.
  const std::vector<std::unique_ptr<DatasetGroup>> &groups() const { return groups_; }
  DatasetGroup *addGroup(std::unique_ptr<DatasetGroup> group);
  void removeGroup(size_t index);
  void clearGroups();

  // A scalar vertex group "Bed Elevation" with one dataset at time 0 whose values are the vertex
  // z coordinates, read in place (not copied), driver = this mesh's driver, URI = `uri`. Its
  // statistics are computed here, so call it once the vertices are in place. A mesh without
  // vertices gets none (null is returned), as in MDAL; nor does a mesh with a geometry source.
  // Used by most mesh readers.
  DatasetGroup *addBedElevationGroup(const std::string &uri);
  // A scalar group `name` of one dataset holding `values` (in memory), with its statistics; driver
  // = this mesh's driver, URI = `uri`. What text readers make of the columns they read.
  DatasetGroup *addValuesGroup(const std::string &uri, const std::string &name, MDAL_DataLocation location,
                               std::vector<double> values);

 private:
  std::vector<std::unique_ptr<DatasetGroup>> groups_;
  std::vector<std::unique_ptr<DatasetGroup>> retiredGroups_;

  std::unique_ptr<const GeometrySource> geometrySource_;
  std::atomic<bool> geometryLoaded_{false};
  mutable std::mutex geometryMutex_;            // loadGeometry() and the extent below
  mutable std::optional<Extent> sourceExtent_;  // computed once from the source
};

}  // namespace mdal
