// Adding datasets to a group in edit mode, and closing the edit mode (which writes the group
// through its driver).
#include <algorithm>
#include <climits>

#include "api/api_support.hpp"
#include "core/driver_registry.hpp"
#include "core/status.hpp"
#include "core/time.hpp"

using namespace mdal;
using namespace mdal::api;

namespace {

void recordDriverNotFound(const DatasetGroup &group) {
  recordError(Err_MissingDriver, "Driver name " + group.driverName + " saved in dataset group could not be found");
}

void recordCannotWrite(const DatasetGroup &group) {
  recordError(Err_MissingDriverCapability, "Driver " + group.driverName + " does not have Write Dataset capability");
}

// The driver that writes the group's datasets; null, with the status recorded, when the group's
// driver is unknown or cannot write datasets where the group has them.
const Driver *writingDriver(const DatasetGroup &group) {
  const Driver *driver = findDriver(group.driverName);
  if (driver == nullptr) {
    recordDriverNotFound(group);
    return nullptr;
  }
  if (!driver->canWriteDatasets(group.location)) {
    recordCannotWrite(group);
    return nullptr;
  }
  return driver;
}

void recordNotInEditMode() { recordError(Err_IncompatibleDataset, "Dataset Group is not in edit mode"); }

size_t componentCount(const DatasetGroup &group) { return group.isScalar ? 1 : 2; }

// A time that no int64 of milliseconds holds (NaN, an infinity) would read back as 0: refused.
bool refuseUnstorableTime(double hours) {
  if (isStorableTime(hours, TimeUnit::Hours)) return false;
  recordError(Err_InvalidData, "Dataset time cannot be stored: " + std::to_string(hours) + " hours");
  return true;
}

// Writes the group through its driver; false, with the status recorded, when it was not written.
bool persistGroup(DatasetGroup &g) {
  const Driver *driver = writingDriver(g);
  if (driver == nullptr) return false;
  bool written = false;
  try {
    written = (g.mesh() == nullptr || loadGeometry(*g.mesh())) && driver->persist(g);
  } catch (...) {
    recordCurrentException();
  }
  if (!written) recordError(Err_InvalidData, "Persist error occurred in driver");
  return written;
}

}  // namespace

MDAL_DatasetH MDAL_G_addDataset(MDAL_DatasetGroupH group, double time, const double *values, const int *active) {
  return withGroup<MDAL_DatasetH>(group, nullptr, [&](DatasetGroup &g) -> MDAL_DatasetH {
    if (values == nullptr) {
      recordError(Err_InvalidData, "Passed pointer Values is not valid");
      return nullptr;
    }
    if (!g.inEditMode) {
      recordNotInEditMode();
      return nullptr;
    }
    if (writingDriver(g) == nullptr) return nullptr;
    if (g.location == DataOnVolumes) {
      recordError(Err_MissingDriverCapability, "Cannot save 3D dataset as a 2D dataset");
      return nullptr;
    }
    if (active != nullptr && g.location != DataOnVertices) {
      recordError(Err_IncompatibleDataset, "Active flag is only supported on datasets with data on vertices");
      return nullptr;
    }

    const Mesh &mesh = *g.mesh();
    if (refuseUnstorableTime(time)) return nullptr;
    auto dataset = std::make_unique<Dataset>(&g);
    dataset->timeMs = toMilliseconds(time, TimeUnit::Hours);
    dataset->values.assign(values, values + mesh.elementCount(g.location) * componentCount(g));
    if (active != nullptr) {
      dataset->supportsActiveFlag = true;
      dataset->active.assign(active, active + mesh.faceCount());
    }
    dataset->computeStatistics();
    return g.addDataset(std::move(dataset));
  });
}

MDAL_DatasetH MDAL_G_addDataset3D(MDAL_DatasetGroupH group, double time, const double *values,
                                  const int *verticalLevelCount, const double *verticalExtrusions) {
  return withGroup<MDAL_DatasetH>(group, nullptr, [&](DatasetGroup &g) -> MDAL_DatasetH {
    if (values == nullptr || verticalLevelCount == nullptr || verticalExtrusions == nullptr) {
      recordError(Err_InvalidData, "Passed pointer Values are not valid");
      return nullptr;
    }
    if (!g.inEditMode) {
      recordNotInEditMode();
      return nullptr;
    }
    if (findDriver(g.driverName) == nullptr) {
      recordDriverNotFound(g);
      return nullptr;
    }
    if (g.location != DataOnVolumes) {
      recordError(Err_MissingDriverCapability,
                  "Cannot write 3D data to a Dataset Group that does not have Data On Volumes");
      return nullptr;
    }

    const size_t faceCount = g.mesh()->faceCount();
    int64_t volumes = 0;
    for (size_t face = 0; face < faceCount; ++face) {
      // A negative level count or a total beyond an int has no sound meaning: refuse it before
      // any array is sized from it.
      if (verticalLevelCount[face] < 0 || volumes + verticalLevelCount[face] > INT_MAX) {
        recordError(Err_InvalidData, "Incompatible volume count");
        return nullptr;
      }
      volumes += verticalLevelCount[face];
    }

    if (refuseUnstorableTime(time)) return nullptr;
    auto dataset = std::make_unique<Dataset>(&g);
    dataset->timeMs = toMilliseconds(time, TimeUnit::Hours);
    dataset->volumeCount = static_cast<int>(volumes);
    dataset->levelCounts.assign(verticalLevelCount, verticalLevelCount + faceCount);
    dataset->maximumLevelCount =
        faceCount == 0 ? 0 : *std::max_element(dataset->levelCounts.begin(), dataset->levelCounts.end());
    dataset->faceToVolume.resize(faceCount);
    int firstVolume = 0;
    for (size_t face = 0; face < faceCount; ++face) {
      dataset->faceToVolume[face] = firstVolume;
      firstVolume += verticalLevelCount[face];
    }
    dataset->values.assign(values, values + static_cast<size_t>(volumes) * componentCount(g));
    dataset->levelValues.assign(verticalExtrusions, verticalExtrusions + faceCount + static_cast<size_t>(volumes));
    dataset->computeStatistics();
    return g.addDataset(std::move(dataset));
  });
}

void MDAL_G_closeEditMode(MDAL_DatasetGroupH group) {
  withGroup(group, 0, [&](DatasetGroup &g) {
    resetStatus();
    if (!g.inEditMode) return 0;
    g.computeStatistics();
    g.inEditMode = false;
    // A save that fails (disk full, a size limit, no writer) leaves the group open for editing,
    // so a retry writes the file or fails again with its status. (MDAL leaves it read-only, and a
    // second save then writes nothing and reports success.)
    if (!persistGroup(g)) g.inEditMode = true;
    return 0;
  });
}
