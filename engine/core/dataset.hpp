// One time step of a dataset group: its values, active flags and, for data on volumes, the
// vertical structure (level counts, level values, face-to-volume index).
//
// Values are read through valueStoreSize() / valueAt() / copyValues(), never through `values`
// directly: a dataset may keep its values elsewhere. The default keeps them in `values`; the
// "Bed Elevation" dataset of a mesh reads the vertex z coordinates in place, so a loaded mesh does
// not hold its elevations twice (Mesh::addBedElevationGroup); datasets of results files leave them
// in the file until asked (core/value_source.hpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/statistics.hpp"

namespace mdal {

class DatasetGroup;

class Dataset {
 public:
  explicit Dataset(DatasetGroup *group) : group_(group) {}
  virtual ~Dataset() = default;
  Dataset(const Dataset &) = delete;
  Dataset &operator=(const Dataset &) = delete;

  DatasetGroup *group() const { return group_; }

  int64_t timeMs = 0;  // see time.hpp
  bool valid = true;

  // Storage of the default value accessors.
  // 2D data: one value per vertex, face or edge (x, y interleaved for vector groups).
  // 3D data: one value per volume (x, y interleaved for vector groups).
  std::vector<double> values;

  // One flag per mesh face (0 inactive); used only when supportsActiveFlag. Read through
  // activeFlagCount() / activeFlagAt() / copyActiveFlags(), like the values: a dataset may keep
  // its flags elsewhere (binary DAT datasets keep the file's bytes).
  bool supportsActiveFlag = false;
  std::vector<int> active;

  // Data on volumes only.
  std::vector<int> levelCounts;     // one per face
  std::vector<double> levelValues;  // faces + volumes: levelCounts[i] + 1 values per face
  std::vector<int> faceToVolume;    // one per face: index of the face's first volume
  int volumeCount = 0;
  int maximumLevelCount = 0;
  // Level counts and first volumes of the faces are read through these: the datasets of a results
  // file share one copy of a structure that does not change between time steps.
  virtual const std::vector<int> &levelCountsOfFaces() const { return levelCounts; }
  virtual const std::vector<int> &firstVolumesOfFaces() const { return faceToVolume; }
  // Level values are read through these, never through `levelValues` directly: results files
  // leave them in the file until asked, like the values.
  virtual size_t levelValueCount() const { return levelValues.size(); }
  // Copies level values [first, first + count) into `out`; false, with the status recorded, when
  // they could not be read.
  virtual bool copyLevelValues(size_t first, size_t count, double *out) const;

  // Number of doubles the dataset holds (values, or x/y pairs times two).
  virtual size_t valueStoreSize() const { return values.size(); }
  // The double at `index` < valueStoreSize().
  virtual double valueAt(size_t index) const { return values[index]; }
  // Copies doubles [first, first + count) into `out`; the range must lie within valueStoreSize().
  // False when the values could not be read (a dataset whose values stay in a file that went bad);
  // the dataset has then recorded the status and `out` holds NaN.
  virtual bool copyValues(size_t first, size_t count, double *out) const;

  virtual size_t activeFlagCount() const { return active.size(); }
  virtual int activeFlagAt(size_t face) const { return active[face]; }
  // Copies flags [first, first + count) into `out`; the range must lie within activeFlagCount().
  // False, with the status recorded, when they could not be read.
  virtual bool copyActiveFlags(size_t first, size_t count, int *out) const;

  // Number of items MDAL_D_valueCount reports: follows the mesh for 2D locations, volumes for 3D.
  int valueCount() const;
  // The range of the values (magnitude for vectors; inactive faces skipped) as they are when
  // computeStatistics() was last called, NaN/NaN before. The walk over the values waits for the
  // first statistics() call: a results file of millions of values loads without it, and a range
  // nobody asks for is never worked out.
  void computeStatistics() { statisticsKnown_ = false; }
  const Statistics &statistics() const;

 protected:
  // The walk itself; a dataset that keeps its values in another form may do it faster.
  virtual Statistics rangeOfValues() const;

 private:
  DatasetGroup *group_;
  mutable Statistics statistics_;
  mutable bool statisticsKnown_ = true;
};

}  // namespace mdal
