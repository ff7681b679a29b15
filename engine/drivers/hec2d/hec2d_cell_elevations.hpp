// The cells' minimum elevations of a HEC-RAS mesh: the "Bed Elevation" group's values and what
// the water surface results compare with to find dry cells. Only values need them, so they stay
// in the file until first asked for, then are read once for every flow area.
//
// They are kept as the file stores them: as float32 when every area stores float32 (as HEC-RAS
// writes them), doubles otherwise. A float32 copy is all the comparisons of float32 results need
// and half the memory of doubles, which only the "Bed Elevation" values ask for, a block at a
// time, widened as they are copied out.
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
  CellElevations(std::vector<std::shared_ptr<const hdf5::DataSet>> areas, size_t cellCount);

  size_t size() const { return cellCount_; }
  // Whether every area stores float32: floats() gives them then, doubles() otherwise.
  bool storedAsFloat32() const { return float32_; }

  // The elevation of every cell, read on the first call of any of these; null with `message` when
  // the file could not give them (then and on every later call), and null from the one that does
  // not match storedAsFloat32(). The first call takes the HDF5 library lock (a caller may hold it
  // already), so a caller must not hold a lock that a holder of it may wait for.
  const float *floats(std::string &message) const;
  const double *doubles(std::string &message) const;
  // Elevations [first, first + count) as doubles, whichever way they are kept.
  bool copy(size_t first, size_t count, double *out, std::string &message) const;

 private:
  // Reads them on the first call; false with `message` when they could not be read.
  bool ready(std::string &message) const;
  bool read(std::string &message) const;

  std::vector<std::shared_ptr<const hdf5::DataSet>> areas_;
  size_t cellCount_;
  bool float32_;
  mutable std::atomic<bool> ready_{false};
  mutable bool failed_ = false;
  mutable std::string failure_;
  mutable MeshArray<float> floats_;
  mutable MeshArray<double> doubles_;
};

}  // namespace mdal
