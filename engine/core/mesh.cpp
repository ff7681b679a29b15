#include "core/mesh.hpp"

#include <algorithm>
#include <cfloat>

namespace mdal {
namespace {

// The z coordinates of the mesh's vertices, read in place: the elevations of a loaded mesh are
// not stored twice.
class BedElevationDataset final : public Dataset {
 public:
  BedElevationDataset(DatasetGroup *group, const Mesh &mesh) : Dataset(group), mesh_(mesh) {}

  size_t valueStoreSize() const override { return mesh_.vertexCount(); }
  double valueAt(size_t index) const override { return mesh_.coordinates[3 * index + 2]; }
  bool copyValues(size_t first, size_t count, double *out) const override {
    const double *z = mesh_.coordinates.data() + 3 * first + 2;
    for (size_t i = 0; i < count; ++i) out[i] = z[3 * i];
    return true;
  }

 private:
  const Mesh &mesh_;
};

}  // namespace

void Mesh::addFace(const int *vertices, int size) {
  faceIndices.insert(faceIndices.end(), vertices, vertices + size);
  faceOffsets.push_back(static_cast<int>(faceIndices.size()));
  faceVerticesMaximumCount = std::max(faceVerticesMaximumCount, size);
}

Extent Mesh::extent() const {
  Extent result{DBL_MAX, -DBL_MAX, DBL_MAX, -DBL_MAX};
  const size_t count = vertexCount();
  if (count == 0) return result;
  // The first vertex seeds all four values; comparisons with NaN are false, so later NaNs drop out.
  result = {coordinates[0], coordinates[0], coordinates[1], coordinates[1]};
  for (size_t i = 1; i < count; ++i) {
    const double x = coordinates[3 * i], y = coordinates[3 * i + 1];
    if (x < result.minX) result.minX = x;
    if (x > result.maxX) result.maxX = x;
    if (y < result.minY) result.minY = y;
    if (y > result.maxY) result.maxY = y;
  }
  return result;
}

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
  if (vertexCount() == 0) return nullptr;
  auto group = std::make_unique<DatasetGroup>(this, driverName, uri, "Bed Elevation", DataOnVertices, true);
  Dataset *dataset = group->addDataset(std::make_unique<BedElevationDataset>(group.get(), *this));
  dataset->timeMs = 0;
  dataset->computeStatistics();
  group->computeStatistics();
  return addGroup(std::move(group));
}

}  // namespace mdal
