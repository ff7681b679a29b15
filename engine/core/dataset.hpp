// One time step of a dataset group: its values, active flags and, for data on volumes, the
// vertical structure (level counts, level values, face-to-volume index).
#pragma once

#include <cstdint>
#include <vector>

#include "core/statistics.hpp"

namespace mdal {

class DatasetGroup;

class Dataset {
 public:
  explicit Dataset(DatasetGroup *group) : group_(group) {}

  DatasetGroup *group() const { return group_; }

  int64_t timeMs = 0;  // see time.hpp
  bool valid = true;

  // 2D data: one value per vertex, face or edge (x, y interleaved for vector groups).
  // 3D data: one value per volume (x, y interleaved for vector groups).
  std::vector<double> values;

  // One flag per mesh face (0 inactive); used only when supportsActiveFlag.
  bool supportsActiveFlag = false;
  std::vector<int> active;

  // Data on volumes only.
  std::vector<int> levelCounts;     // one per face
  std::vector<double> levelValues;  // faces + volumes: levelCounts[i] + 1 values per face
  std::vector<int> faceToVolume;    // one per face: index of the face's first volume
  int volumeCount = 0;
  int maximumLevelCount = 0;

  Statistics statistics;

  // Number of items MDAL_D_valueCount reports: follows the mesh for 2D locations, volumes for 3D.
  int valueCount() const;
  // Recomputes `statistics` from the values (magnitude for vectors; inactive faces skipped).
  void computeStatistics();

 private:
  DatasetGroup *group_;
};

}  // namespace mdal
