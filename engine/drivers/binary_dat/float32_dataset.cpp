/*
 * Provides the float storage of a dataset and computes its value range straight from that buffer.
 * allocate has to run before values are read, since the accessors index the buffer without a
 * check.
 */
#include "drivers/binary_dat/float32_dataset.hpp"

#include <cmath>
#include <limits>

#include "core/dataset_group.hpp"

namespace mdal {

float *Float32Dataset::allocate(size_t count, const std::shared_ptr<ValueArena> &arena) {
  if (void *memory = arena ? arena->take(count * sizeof(float)) : nullptr) {
    // Sharing ownership keeps the arena alive while floats_ points into it; heap_ stays unused in
    // that case.
    arena_ = arena;
    floats_ = static_cast<float *>(memory);
  } else {
    heap_.reset(new float[count]);
    floats_ = heap_.get();
  }
  count_ = count;
  return floats_;
}

Statistics Float32Dataset::rangeOfValues() const {
  const bool isScalar = group()->isScalar;
  // Comparisons with NaN are false, so no-data values never move the bounds.
  double low = std::numeric_limits<double>::infinity();
  double high = -std::numeric_limits<double>::infinity();
  const float *v = floats_;
  if (isScalar) {
    for (size_t i = 0; i < count_; ++i) {
      const double value = v[i];
      if (value < low) low = value;
      if (value > high) high = value;
    }
  } else {
    // Vectors lie as x, y pairs, so each step reads two floats.
    for (size_t i = 0; i + 1 < count_; i += 2) {
      const double x = v[i], y = v[i + 1];
      const double magnitude = std::sqrt(x * x + y * y);  // NaN when either part is
      if (magnitude < low) low = magnitude;
      if (magnitude > high) high = magnitude;
    }
  }
  Statistics statistics;
  // With no values, or only NaN, low is still above high and the statistics keep their defaults.
  if (low <= high) {
    statistics.minimum = low;
    statistics.maximum = high;
  }
  return statistics;
}

}  // namespace mdal
