// A dataset group: datasets of one quantity on one location of a mesh, with metadata
// (the group's name is the metadata entry "name"), a reference time and statistics.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/dataset.hpp"
#include "core/metadata.hpp"
#include "core/statistics.hpp"
#include "mdal.h"
#include "util/datetime.hpp"

namespace mdal {

class Mesh;

class DatasetGroup {
 public:
  DatasetGroup(Mesh *mesh, std::string driverName, std::string uri, const std::string &name, MDAL_DataLocation location,
               bool isScalar);

  DatasetGroup(const DatasetGroup &) = delete;
  DatasetGroup &operator=(const DatasetGroup &) = delete;

  Mesh *mesh() const { return mesh_; }

  std::string driverName;
  std::string uri;
  MDAL_DataLocation location;
  bool isScalar;
  bool inEditMode = false;
  Metadata metadata;
  DateTime referenceTime;  // invalid when the group has none
  std::vector<std::unique_ptr<Dataset>> datasets;

  std::string name() const;
  void setName(const std::string &name) { metadata.set("name", name); }
  bool isTemporal() const { return datasets.size() > 1; }

  // A new empty dataset of this group, appended and returned.
  Dataset *addDataset();
  // Appends a dataset built by the caller (for datasets that keep their values elsewhere).
  Dataset *addDataset(std::unique_ptr<Dataset> dataset);
  // The group's range: the union of its datasets' ranges, taken over the datasets it has when
  // computeStatistics() is called (a load, the close of edit mode), NaN/NaN before. Worked out
  // on the first statistics() call, like the datasets' own.
  void computeStatistics();
  const Statistics &statistics() const;
  // MDAL's rule: the level count of the first dataset whose maximum level count is above 0.
  int maximumVerticalLevelCount() const;

  // Called when the mesh drops the group (geometry added, group removed): the group then reads as
  // empty and leaves edit mode, while its memory and its datasets' memory stay alive until the mesh
  // is closed, so stale handles never point at freed memory.
  void retire();
  bool retired() const { return retired_; }

 private:
  Mesh *mesh_;
  bool retired_ = false;
  mutable Statistics statistics_;
  mutable bool statisticsKnown_ = true;
  size_t datasetsInStatistics_ = 0;
  std::vector<std::unique_ptr<Dataset>> retiredDatasets_;
};

}  // namespace mdal
