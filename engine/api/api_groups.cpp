// Dataset group queries, names, metadata and reference time.
#include "api/api_metadata.hpp"
#include "api/api_support.hpp"
#include "core/status.hpp"

using namespace mdal;
using namespace mdal::api;

namespace {

// MDAL_G_mesh, MDAL_G_datasetCount and MDAL_G_dataset use status 7 and another wording.
void recordInvalidGroupForDatasets() { recordError(Err_IncompatibleDatasetGroup, "Dataset group is not valid (null)"); }

}  // namespace

MDAL_MeshH MDAL_G_mesh(MDAL_DatasetGroupH group) {
  return guarded<MDAL_MeshH>(nullptr, [&]() -> MDAL_MeshH {
    // The handle is tested by hand inside guarded, not through withGroup, so that a null group is
    // reported with this file's own status and wording.
    if (group == nullptr) {
      recordInvalidGroupForDatasets();
      return nullptr;
    }
    // This can be null for a valid group too, since a group may have no mesh; no error is recorded
    // in that case.
    return toGroup(group)->mesh();
  });
}

int MDAL_G_datasetCount(MDAL_DatasetGroupH group) {
  return guarded(0, [&]() -> int {
    if (group == nullptr) {
      recordInvalidGroupForDatasets();
      return 0;
    }
    return static_cast<int>(toGroup(group)->datasets.size());
  });
}

MDAL_DatasetH MDAL_G_dataset(MDAL_DatasetGroupH group, int index) {
  return guarded<MDAL_DatasetH>(nullptr, [&]() -> MDAL_DatasetH {
    if (group == nullptr) {
      recordInvalidGroupForDatasets();
      return nullptr;
    }
    const auto &datasets = toGroup(group)->datasets;
    // The sign is tested before the cast to size_t. With four datasets, 0 to 3 pass, while -1 and
    // 4 both record an error, where MDAL_driverFromIndex stays silent past the end.
    if (index < 0 || static_cast<size_t>(index) >= datasets.size()) {
      recordError(Err_IncompatibleDatasetGroup,
                  "Requested index: " + std::to_string(index) + " is out of scope for dataset groups");
      return nullptr;
    }
    // The group keeps ownership of the dataset; the handle is only a borrowed pointer into it.
    return datasets[static_cast<size_t>(index)].get();
  });
}

int MDAL_G_metadataCount(MDAL_DatasetGroupH group) {
  return withGroup(group, 0, [](const DatasetGroup &g) { return static_cast<int>(g.metadata.size()); });
}

const char *MDAL_G_metadataKey(MDAL_DatasetGroupH group, int index) {
  // The index is passed on unchecked, together with the status that fits a group, because the
  // metadata helper takes its error code from the caller.
  return withGroup(group, kEmptyString,
                   [&](const DatasetGroup &g) { return metadataKey(g.metadata, index, Err_IncompatibleDataset); });
}

const char *MDAL_G_metadataValue(MDAL_DatasetGroupH group, int index) {
  return withGroup(group, kEmptyString,
                   [&](const DatasetGroup &g) { return metadataValue(g.metadata, index, Err_IncompatibleDataset); });
}

void MDAL_G_setMetadata(MDAL_DatasetGroupH group, const char *key, const char *val) {
  // withGroup wants a fallback and a returned value even where the API function is void, so the
  // setters here use a 0 that nobody reads.
  withGroup(group, 0, [&](DatasetGroup &g) {
    setMetadata(g.metadata, key, val);
    return 0;
  });
}

const char *MDAL_G_name(MDAL_DatasetGroupH group) {
  return withGroup(group, kEmptyString, [](const DatasetGroup &g) { return sharedString(g.name()); });
}

void MDAL_G_setName(MDAL_DatasetGroupH group, const char *name) {
  withGroup(group, 0, [&](DatasetGroup &g) {
    // A null name records an error and leaves the group's present name as it was.
    if (name == nullptr)
      recordError(Err_InvalidData, "Name is not valid (null)");
    else
      g.setName(name);
    return 0;
  });
}

const char *MDAL_G_driverName(MDAL_DatasetGroupH group) {
  return withGroup(group, kEmptyString, [](const DatasetGroup &g) { return sharedString(g.driverName); });
}

bool MDAL_G_hasScalarData(MDAL_DatasetGroupH group) {
  // The fallback is true, so the answer alone does not prove that the handle was good.
  return withGroup(group, true, [](const DatasetGroup &g) { return g.isScalar; });
}

MDAL_DataLocation MDAL_G_dataLocation(MDAL_DatasetGroupH group) {
  return withGroup(group, DataInvalidLocation, [](const DatasetGroup &g) { return g.location; });
}

int MDAL_G_maximumVerticalLevelCount(MDAL_DatasetGroupH group) {
  return withGroup(group, 0, [](const DatasetGroup &g) { return g.maximumVerticalLevelCount(); });
}

void MDAL_G_minimumMaximum(MDAL_DatasetGroupH group, double *min, double *max) {
  // The handle conversion and the error report are template arguments, which lets
  // MDAL_D_minimumMaximum share the same code for datasets.
  copyMinimumMaximum<toGroup, recordInvalidGroup>(group, min, max);
}

bool MDAL_G_isInEditMode(MDAL_DatasetGroupH group) {
  // After MDAL_G_closeEditMode this is still true if the group could not be written, so it tells a
  // caller whether a retry is possible. The fallback is true as well.
  return withGroup(group, true, [](const DatasetGroup &g) { return g.inEditMode; });
}

const char *MDAL_G_referenceTime(MDAL_DatasetGroupH group) {
  // The text is formatted from the stored DateTime, so it need not match the string given to
  // MDAL_G_setReferenceTime letter for letter.
  return withGroup(group, kEmptyString,
                   [](const DatasetGroup &g) { return sharedString(g.referenceTime.toIso8601()); });
}

void MDAL_G_setReferenceTime(MDAL_DatasetGroupH group, const char *referenceTimeISO8601) {
  withGroup(group, 0, [&](DatasetGroup &g) {
    // Null records an error and keeps the earlier reference time; otherwise only the parsed
    // DateTime is stored, not the text.
    if (referenceTimeISO8601 == nullptr)
      recordError(Err_InvalidData, "Passed pointer referenceTimeISO8601 is not valid (null)");
    else
      g.referenceTime = DateTime::fromIso8601(referenceTimeISO8601);
    return 0;
  });
}

bool MDAL_G_isTemporal(MDAL_DatasetGroupH group) {
  return withGroup(group, false, [](const DatasetGroup &g) { return g.isTemporal(); });
}

const char *MDAL_G_uri(MDAL_DatasetGroupH group) {
  return withGroup(group, kEmptyString, [](const DatasetGroup &g) { return sharedString(g.uri); });
}
