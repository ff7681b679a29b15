// The cells' minimum elevations of a HEC-RAS mesh: the "Bed Elevation" group's values and what
// the water surface results compare with to find dry cells. Only values need them, so they stay
// in the file until first asked for, then are read once for every flow area.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "core/mesh.hpp"
#include "io/hdf5_file.hpp"

namespace mdal {

class CellElevations {
 public:
  // One dataset per flow area, in mesh order, each checked to hold one number per cell of its area.
  CellElevations(std::vector<std::shared_ptr<const hdf5::DataSet>> areas, size_t cellCount)
      : areas_(std::move(areas)), cellCount_(cellCount) {}

  size_t size() const { return cellCount_; }

  // The elevation of every cell, read on the first call; null with `message` when the file could
  // not give them (then and on every later call). The first call takes the HDF5 library lock (a
  // caller may hold it already), so a caller must not hold a lock that a holder of it may wait for.
  const double *values(std::string &message) const;

 private:
  bool read(std::string &message) const;

  std::vector<std::shared_ptr<const hdf5::DataSet>> areas_;
  size_t cellCount_;
  mutable std::atomic<bool> ready_{false};
  mutable bool failed_ = false;
  mutable std::string failure_;
  mutable MeshArray<double> values_;
};

}  // namespace mdal
