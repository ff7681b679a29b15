/*
 * Holds the geometry and dataset groups of a mesh, whose vertices and faces sit either in flat
 * arrays or behind a GeometrySource. With a source, loadGeometry() fills the arrays once on
 * demand, while extent() streams the vertices in blocks and keeps the answer; both take
 * geometryMutex_. Groups that leave the mesh are retired and kept, not destroyed, so pointers to
 * them still point at live objects.
 */
#include "core/mesh.hpp"

#include <algorithm>
#include <cfloat>
#include <limits>
#include <vector>

namespace mdal {
namespace {

// The z coordinates of the mesh's vertices, read in place: the elevations of a loaded mesh are
// not stored twice.
class BedElevationDataset final : public Dataset {
 public:
  BedElevationDataset(DatasetGroup *group, const Mesh &mesh) : Dataset(group), mesh_(mesh) {}

  size_t valueStoreSize() const override { return mesh_.vertexCount(); }
  // Coordinates are x, y, z triples, so vertex 4 has its z at element 14.
  double valueAt(size_t index) const override { return mesh_.coordinates[3 * index + 2]; }
  bool copyValues(size_t first, size_t count, double *out) const override {
    const double *z = mesh_.coordinates.data() + 3 * first + 2;
    for (size_t i = 0; i < count; ++i) out[i] = z[3 * i];
    return true;
  }

 private:
  const Mesh &mesh_;
};

// Widens `extent` by vertices `xyz[0, count)`; comparisons with NaN are false, so NaNs drop out.
void widen(Extent &extent, const double *xyz, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const double x = xyz[3 * i], y = xyz[3 * i + 1];
    if (x < extent.minX) extent.minX = x;
    if (x > extent.maxX) extent.maxX = x;
    if (y < extent.minY) extent.minY = y;
    if (y > extent.maxY) extent.maxY = y;
  }
}

// Needs a count of at least 1: it reads xyz[0] and xyz[1], and count - 1 would wrap around at 0.
// Both callers reach it with at least one vertex.
Extent extentOf(const double *xyz, size_t count) {
  // The first vertex seeds all four values.
  Extent result{xyz[0], xyz[0], xyz[1], xyz[1]};
  widen(result, xyz + 3, count - 1);
  return result;
}

// One pass over the source's vertices, a block at a time.
bool sourceExtent(const GeometrySource &source, Extent &result, std::string &message) {
  constexpr size_t kBlock = 4096;
  std::unique_ptr<GeometryReader> reader = source.reader();
  std::vector<double> xyz(3 * std::min(kBlock, source.vertexCount()));
  for (size_t first = 0; first < source.vertexCount(); first += kBlock) {
    // The last block is cut to what remains: 10000 vertices are read as 4096, 4096 and 1808.
    const size_t count = std::min(kBlock, source.vertexCount() - first);
    if (!reader->readVertices(first, count, xyz.data(), message)) return false;
    if (first == 0)
      result = extentOf(xyz.data(), count);
    else
      widen(result, xyz.data(), count);
  }
  return true;
}

}  // namespace

void Mesh::addFace(const int *vertices, int size) {
  faceIndices.insert(faceIndices.end(), vertices, vertices + size);
  // The offset pushed is this face's end and the next face's start: a triangle and then a quad,
  // added while faceIndices is empty, push 3 and 7.
  faceOffsets.push_back(static_cast<int>(faceIndices.size()));
  faceVerticesMaximumCount = std::max(faceVerticesMaximumCount, size);
}

void Mesh::setGeometrySource(std::unique_ptr<const GeometrySource> source) {
  geometrySource_ = std::move(source);
  editable = false;
  faceVerticesMaximumCount = std::max(faceVerticesMaximumCount, geometrySource_->faceSize());
}

bool Mesh::loadGeometry(std::string &message) {
  // The acquire pairs with the release store below, so a thread that sees true here also sees the
  // filled arrays without taking the lock.
  if (!geometrySource_ || geometryLoaded_.load(std::memory_order_acquire)) return true;
  std::lock_guard<std::mutex> lock(geometryMutex_);
  // Another thread may have finished the load while this one waited; the mutex already orders the
  // two, so a relaxed read is enough.
  if (geometryLoaded_.load(std::memory_order_relaxed)) return true;
  const GeometrySource &source = *geometrySource_;
  const size_t faceSize = static_cast<size_t>(source.faceSize());
  std::unique_ptr<GeometryReader> reader = source.reader();
  // Sized without being zeroed first: the reader writes every element.
  MeshArray<double> xyz(3 * source.vertexCount());
  MeshArray<int> indices(source.faceCount() * faceSize);
  // Reading goes into locals, so a failure leaves the mesh's arrays as they were and a later call
  // tries again.
  if (!reader->readVertices(0, source.vertexCount(), xyz.data(), message) ||
      !reader->readFaces(0, source.faceCount(), indices.data(), message))
    return false;
  MeshArray<int> offsets(source.faceCount() + 1);
  // One entry more than there are faces, the last being the end of the last face: 2 triangles give
  // 0, 3, 6.
  for (size_t face = 0; face < offsets.size(); ++face) offsets[face] = static_cast<int>(face * faceSize);
  coordinates = std::move(xyz);
  faceIndices = std::move(indices);
  faceOffsets = std::move(offsets);
  geometryLoaded_.store(true, std::memory_order_release);
  return true;
}

bool Mesh::extent(Extent &result, std::string &message) const {
  // A mesh without vertices reports these inverted bounds and still succeeds.
  result = {DBL_MAX, -DBL_MAX, DBL_MAX, -DBL_MAX};
  if (vertexCount() == 0) return true;
  if (!geometrySource_) {
    result = extentOf(coordinates.data(), vertexCount());
    return true;
  }
  std::lock_guard<std::mutex> lock(geometryMutex_);
  // A failed pass stores nothing, so the next call reads the source again.
  if (!sourceExtent_) {
    Extent computed{};
    if (!sourceExtent(*geometrySource_, computed, message)) return false;
    sourceExtent_ = computed;
  }
  result = *sourceExtent_;
  return true;
}

Extent Mesh::extent() const {
  Extent result{};
  std::string message;
  if (extent(result, message)) return result;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  return {nan, nan, nan, nan};
}

// Volumes fall to 0 here: their number belongs to each dataset, and Dataset::valueCount() takes it
// from volumeCount.
size_t Mesh::elementCount(MDAL_DataLocation location) const {
  switch (location) {
    case DataOnVertices: return vertexCount();
    case DataOnFaces: return faceCount();
    case DataOnEdges: return edgeCount();
    default: return 0;
  }
}

DatasetGroup *Mesh::addGroup(std::unique_ptr<DatasetGroup> group) {
  groups_.push_back(std::move(group));
  return groups_.back().get();
}

void Mesh::removeGroup(size_t index) {
  if (index >= groups_.size()) return;
  groups_[index]->retire();
  retiredGroups_.push_back(std::move(groups_[index]));
  groups_.erase(groups_.begin() + static_cast<std::ptrdiff_t>(index));
}

void Mesh::clearGroups() {
  for (auto &group : groups_) {
    group->retire();
    retiredGroups_.push_back(std::move(group));
  }
  groups_.clear();
}

DatasetGroup *Mesh::addBedElevationGroup(const std::string &uri) {
  // The dataset reads the z coordinates in the arrays, which a sourced mesh does not fill.
  if (vertexCount() == 0 || geometrySource_) return nullptr;
  auto group = std::make_unique<DatasetGroup>(this, driverName, uri, "Bed Elevation", DataOnVertices, true);
  Dataset *dataset = group->addDataset(std::make_unique<BedElevationDataset>(group.get(), *this));
  dataset->timeMs = 0;
  dataset->computeStatistics();
  // Follows addDataset() because it records how many datasets to merge; called earlier, it would
  // record 0 and leave the bed elevations out of the group's range.
  group->computeStatistics();
  return addGroup(std::move(group));
}

DatasetGroup *Mesh::addValuesGroup(const std::string &uri, const std::string &name, MDAL_DataLocation location,
                                   std::vector<double> values) {
  auto group = std::make_unique<DatasetGroup>(this, driverName, uri, name, location, true);
  Dataset *dataset = group->addDataset();
  dataset->values = std::move(values);
  dataset->computeStatistics();
  group->computeStatistics();
  return addGroup(std::move(group));
}

}  // namespace mdal
