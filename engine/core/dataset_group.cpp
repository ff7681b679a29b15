/*
 * Merges the ranges of a group's datasets on demand and keeps the result. computeStatistics()
 * marks the kept range stale, the next statistics() call rebuilds it, and retire() settles it
 * before moving the datasets aside.
 */
#include "core/dataset_group.hpp"

namespace mdal {

DatasetGroup::DatasetGroup(Mesh *mesh, std::string driverName, std::string uri, const std::string &name,
                           MDAL_DataLocation location, bool isScalar)
    : driverName(std::move(driverName)), uri(std::move(uri)), location(location), isScalar(isScalar), mesh_(mesh) {
  setName(name);
}

std::string DatasetGroup::name() const {
  const std::string *value = metadata.find("name");
  return value ? *value : std::string();
}

Dataset *DatasetGroup::addDataset() { return addDataset(std::make_unique<Dataset>(this)); }

Dataset *DatasetGroup::addDataset(std::unique_ptr<Dataset> dataset) {
  datasets.push_back(std::move(dataset));
  return datasets.back().get();
}

void DatasetGroup::computeStatistics() {
  // The count is fixed here: with 3 datasets now and a fourth appended later, the merge still
  // covers 3.
  datasetsInStatistics_ = datasets.size();
  statisticsKnown_ = false;
}

const Statistics &DatasetGroup::statistics() const {
  if (!statisticsKnown_) {
    statistics_ = Statistics();
    for (size_t i = 0; i < datasetsInStatistics_ && i < datasets.size(); ++i)
      statistics_.merge(datasets[i]->statistics());
    statisticsKnown_ = true;
  }
  return statistics_;
}

int DatasetGroup::maximumVerticalLevelCount() const {
  for (const auto &dataset : datasets)
    if (dataset->maximumLevelCount > 0) return dataset->maximumLevelCount;
  return 0;
}

void DatasetGroup::retire() {
  // Has to run before the move: the merge loop would find `datasets` empty afterwards and a stale
  // range would be rebuilt from nothing.
  statistics();  // the range stays what it was, though the datasets leave
  retired_ = true;
  inEditMode = false;
  for (auto &dataset : datasets) retiredDatasets_.push_back(std::move(dataset));
  datasets.clear();
}

}  // namespace mdal
