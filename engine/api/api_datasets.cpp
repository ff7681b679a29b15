// Dataset queries and MDAL_D_data, the block reader of dataset values.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#include "api/api_support.hpp"
#include "core/status.hpp"
#include "core/time.hpp"

using namespace mdal;
using namespace mdal::api;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool is2D(MDAL_DataLocation location) {
  return location == DataOnVertices || location == DataOnFaces || location == DataOnEdges;
}

// What one MDAL_D_data type reads: the number of items that exist (the range limit), the number
// actually stored (a mesh can outgrow a stale dataset), and the copy of stored items.
struct Access {
  uint64_t limit = 0;
  size_t stored = 0;
  bool (*copy)(const Dataset &, size_t first, size_t count, void *buffer) = nullptr;
};

// Records why the type does not apply to the dataset; false for the caller to return.
bool refuse(const char *message) {
  recordError(Err_IncompatibleDataset, message);
  return false;
}

// Each copy returns false when the dataset could not give its values (it recorded why).
bool copyScalars(const Dataset &d, size_t first, size_t count, void *buffer) {
  return d.copyValues(first, count, static_cast<double *>(buffer));
}
bool copyVectors(const Dataset &d, size_t first, size_t count, void *buffer) {
  return d.copyValues(2 * first, 2 * count, static_cast<double *>(buffer));
}
bool copyInts(const std::vector<int> &from, size_t first, size_t count, void *buffer) {
  if (count > 0) std::memcpy(buffer, from.data() + first, count * sizeof(int));
  return true;
}
bool copyActive(const Dataset &d, size_t first, size_t count, void *buffer) {
  return d.copyActiveFlags(first, count, static_cast<int *>(buffer));
}
bool copyLevelCounts(const Dataset &d, size_t first, size_t count, void *buffer) {
  return copyInts(d.levelCountsOfFaces(), first, count, buffer);
}
bool copyFaceToVolume(const Dataset &d, size_t first, size_t count, void *buffer) {
  return copyInts(d.firstVolumesOfFaces(), first, count, buffer);
}
bool copyLevelValues(const Dataset &d, size_t first, size_t count, void *buffer) {
  return count == 0 || d.copyLevelValues(first, count, static_cast<double *>(buffer));
}

// Fills the access for `type`, or records why the type does not apply and returns false.
// Unknown types get limit 0, so the range check reports them.
bool resolveAccess(const Dataset &d, int type, Access &access) {
  const DatasetGroup &g = *d.group();
  const Mesh &mesh = *g.mesh();
  const uint64_t faces = mesh.faceCount();
  const bool onVolumes = g.location == DataOnVolumes;
  switch (type) {
    case SCALAR_DOUBLE:
      if (!g.isScalar) return refuse("Dataset Group is not scalar");
      if (!is2D(g.location)) return refuse("Scalar access only supported on datasets with data on vertices or faces");
      access = {static_cast<uint64_t>(d.valueCount()), d.valueStoreSize(), copyScalars};
      return true;
    case VECTOR_2D_DOUBLE:
      if (g.isScalar) return refuse("Dataset Group is scalar");
      if (!is2D(g.location)) return refuse("Vector access only supported on datasets with data on vertices or faces");
      access = {static_cast<uint64_t>(d.valueCount()), d.valueStoreSize() / 2, copyVectors};
      return true;
    case ACTIVE_INTEGER:
      if (!d.supportsActiveFlag) return refuse("Dataset Group does not support Active Flag");
      access = {faces, d.activeFlagCount(), copyActive};
      return true;
    default: break;
  }
  const bool volumeType = type == VERTICAL_LEVEL_COUNT_INTEGER || type == VERTICAL_LEVEL_DOUBLE ||
                          type == FACE_INDEX_TO_VOLUME_INDEX_INTEGER || type == SCALAR_VOLUMES_DOUBLE ||
                          type == VECTOR_2D_VOLUMES_DOUBLE;
  if (!volumeType) {
    access = {0, 0, copyScalars};
    return true;
  }
  if (!onVolumes) return refuse("Dataset Group does not have data on volumes in 3D");
  const uint64_t volumes = static_cast<uint64_t>(std::max(d.volumeCount, 0));
  switch (type) {
    case VERTICAL_LEVEL_COUNT_INTEGER: access = {faces, d.levelCountsOfFaces().size(), copyLevelCounts}; return true;
    case VERTICAL_LEVEL_DOUBLE: access = {faces + volumes, d.levelValueCount(), copyLevelValues}; return true;
    case FACE_INDEX_TO_VOLUME_INDEX_INTEGER:
      access = {faces, d.firstVolumesOfFaces().size(), copyFaceToVolume};
      return true;
    case SCALAR_VOLUMES_DOUBLE:
      if (!g.isScalar) return refuse("Dataset Group is not scalar");
      access = {volumes, d.valueStoreSize(), copyScalars};
      return true;
    default:  // VECTOR_2D_VOLUMES_DOUBLE: MDAL's limit is twice the number of pairs
      if (g.isScalar) return refuse("Dataset Group is scalar");
      access = {2 * volumes, d.valueStoreSize() / 2, copyVectors};
      return true;
  }
}

}  // namespace

MDAL_DatasetGroupH MDAL_D_group(MDAL_DatasetH dataset) {
  return withDataset<MDAL_DatasetGroupH>(dataset, nullptr, [](const Dataset &d) { return d.group(); });
}

double MDAL_D_time(MDAL_DatasetH dataset) {
  return withDataset(dataset, kNaN, [](const Dataset &d) { return toHours(d.timeMs); });
}

int MDAL_D_volumesCount(MDAL_DatasetH dataset) {
  return withDataset(dataset, 0, [](const Dataset &d) { return d.volumeCount; });
}

int MDAL_D_maximumVerticalLevelCount(MDAL_DatasetH dataset) {
  return withDataset(dataset, 0, [](const Dataset &d) { return d.maximumLevelCount; });
}

int MDAL_D_valueCount(MDAL_DatasetH dataset) {
  return withDataset(dataset, 0, [](const Dataset &d) { return d.valueCount(); });
}

bool MDAL_D_isValid(MDAL_DatasetH dataset) {
  return withDataset(dataset, false, [](const Dataset &d) { return d.valid; });
}

bool MDAL_D_hasActiveFlagCapability(MDAL_DatasetH dataset) {
  return withDataset(dataset, false, [](const Dataset &d) { return d.supportsActiveFlag; });
}

int MDAL_D_data(MDAL_DatasetH dataset, int indexStart, int count, MDAL_DataType dataType, void *buffer) {
  return withDataset(dataset, 0, [&](const Dataset &d) -> int {
    Access access;
    if (!resolveAccess(d, enumBits(dataType), access)) return 0;
    // Negative arguments read as huge unsigned values, as in MDAL, but without wrapping around.
    const uint64_t start = static_cast<uint32_t>(indexStart);
    const uint64_t wanted = static_cast<uint32_t>(count);
    if (start >= access.limit || start + wanted > access.limit) {
      recordError(Err_IncompatibleDataset, "Reached out of values limit");
      return 0;
    }
    if (wanted == 0) return 0;
    if (buffer == nullptr) {
      recordError(Err_InvalidData, "Buffer is not valid (null)");
      return 0;
    }
    const size_t available = access.stored > start ? access.stored - static_cast<size_t>(start) : 0;
    const size_t copied = std::min(static_cast<size_t>(wanted), available);
    // A dataset whose file went bad under it has recorded the status; nothing counts as read.
    if (!access.copy(d, static_cast<size_t>(start), copied, buffer)) return 0;
    return static_cast<int>(copied);
  });
}

void MDAL_D_minimumMaximum(MDAL_DatasetH dataset, double *min, double *max) {
  copyMinimumMaximum<toDataset, recordInvalidDataset>(dataset, min, max);
}
