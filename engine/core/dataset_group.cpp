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
  statistics = Statistics();
  for (const auto &dataset : datasets) statistics.merge(dataset->statistics);
}

int DatasetGroup::maximumVerticalLevelCount() const {
  for (const auto &dataset : datasets)
    if (dataset->maximumLevelCount > 0) return dataset->maximumLevelCount;
  return 0;
}

void DatasetGroup::retire() {
  retired_ = true;
  inEditMode = false;
  for (auto &dataset : datasets) retiredDatasets_.push_back(std::move(dataset));
  datasets.clear();
}

}  // namespace mdal
