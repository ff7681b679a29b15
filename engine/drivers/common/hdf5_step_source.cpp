#include "drivers/common/hdf5_step_source.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace mdal {

bool Hdf5StepSource::readValues(size_t first, size_t count, double *out, std::string &message) const {
  if (count == 0) return true;
  const size_t width = isVector_ ? 2 : 1;
  // A vector range may start or end inside a pair: read the whole pairs and copy the part asked.
  const size_t firstElement = first / width;
  const size_t lastElement = (first + count + width - 1) / width;
  const size_t elements = lastElement - firstElement;
  std::vector<hsize_t> start{step_, firstElement};
  std::vector<hsize_t> extent{1, elements};
  if (isVector_) {
    start.push_back(0);
    extent.push_back(2);
  }
  bool read;
  if (elements * width == count) {
    read = values_->read(start, extent, out);
  } else {
    std::vector<double> block(elements * width);
    read = values_->read(start, extent, block.data());
    if (read) std::copy_n(block.begin() + static_cast<std::ptrdiff_t>(first - firstElement * width), count, out);
  }
  if (!read) {
    message = "HDF5 could not read the values of time step " + std::to_string(step_);
    return false;
  }
  if (noData_ == NoData::Zero)
    for (size_t i = 0; i < count; ++i)
      if (out[i] == 0.0) out[i] = std::numeric_limits<double>::quiet_NaN();
  return true;
}

bool Hdf5StepSource::readActiveFlags(size_t first, size_t count, int *out, std::string &message) const {
  if (!activeFlags_) return ValueSource::readActiveFlags(first, count, out, message);
  if (!activeFlags_->read({step_, first}, {1, count}, out)) {
    message = "HDF5 could not read the active flags of time step " + std::to_string(step_);
    return false;
  }
  for (size_t i = 0; i < count; ++i) out[i] = out[i] != 0 ? 1 : 0;
  return true;
}

bool hasStepShape(const hdf5::DataSet &dataset, size_t steps, size_t elements, bool &isVector) {
  const hdf5::ValueClass kind = dataset.valueClass();
  if (kind != hdf5::ValueClass::Float && kind != hdf5::ValueClass::Integer) return false;
  auto shape = dataset.shape();
  if (!shape || shape->size() < 2 || shape->size() > 3) return false;
  if ((*shape)[0] < steps || (*shape)[1] != elements) return false;
  isVector = shape->size() == 3;
  return !isVector || (*shape)[2] == 2;
}

}  // namespace mdal
