/*
 * Fills caller buffers with one time step of an HDF5 dataset. The float and double entry points
 * share one template, so range arithmetic and the no-data rule are the same for both. Ranges count
 * single values, two per element for vectors, while the dataset is addressed by element.
 */
#include "drivers/common/hdf5_step_source.hpp"

#include <algorithm>
#include <limits>
#include <vector>

namespace mdal {

// steps_ is computed from the members because the parameters have been moved from by then. The
// smaller row count keeps each step below it present in both datasets.
Hdf5StepReader::Hdf5StepReader(std::shared_ptr<const hdf5::DataSet> values, bool isVector, NoData noData,
                               std::shared_ptr<const hdf5::DataSet> activeFlags)
    : values_(std::move(values)),
      activeFlags_(std::move(activeFlags)),
      isVector_(isVector),
      noData_(noData),
      steps_(activeFlags_ ? std::min(values_->rowCount(), activeFlags_->rowCount()) : values_->rowCount()) {}

template <typename T>
bool Hdf5StepReader::fill(size_t step, size_t first, size_t count, T *out, std::string &message) const {
  if (count == 0) return true;
  const size_t width = isVector_ ? 2 : 1;
  // A vector range may start or end inside a pair: read the whole pairs and copy the part asked.
  const size_t firstElement = first / width;
  // Rounds up to take in a pair the range ends inside: for a vector, first 3 and count 4 give
  // elements 1 to 3, so six values are read and four copied from offset 1.
  const size_t lastElement = (first + count + width - 1) / width;
  const size_t elements = lastElement - firstElement;
  std::vector<hsize_t> start{step, firstElement};
  std::vector<hsize_t> extent{1, elements};
  if (isVector_) {
    start.push_back(0);
    extent.push_back(2);
  }
  bool read;
  if (elements * width == count) {
    read = values_->read(start, extent, out);
  } else {
    std::vector<T> block(elements * width);
    read = values_->read(start, extent, block.data());
    if (read) std::copy_n(block.begin() + static_cast<std::ptrdiff_t>(first - firstElement * width), count, out);
  }
  if (!read) {
    message = "HDF5 could not read the values of time step " + std::to_string(step);
    return false;
  }
  // (A select, which the compiler vectorises, rather than a conditional store.)
  if (noData_ == NoData::Zero)
    for (size_t i = 0; i < count; ++i) out[i] = out[i] == 0 ? std::numeric_limits<T>::quiet_NaN() : out[i];
  return true;
}

bool Hdf5StepReader::fillFloats(size_t step, size_t first, size_t count, float *out, std::string &message) const {
  return fill(step, first, count, out, message);
}

bool Hdf5StepReader::fillDoubles(size_t step, size_t first, size_t count, double *out, std::string &message) const {
  return fill(step, first, count, out, message);
}

bool Hdf5StepReader::fillFlags(size_t step, size_t first, size_t count, uint8_t *out, std::string &message) const {
  if (!activeFlags_) return RowReader::fillFlags(step, first, count, out, message);
  if (!activeFlags_->readFlags({step, first}, {1, count}, out)) {
    message = "HDF5 could not read the active flags of time step " + std::to_string(step);
    return false;
  }
  return true;
}

// The dataset may have more steps than asked, but its element count must match. isVector is
// written only after those checks, and is already true when a last dimension other than 2 makes
// the result false.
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
