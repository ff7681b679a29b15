#include "drivers/binary_dat/float32_dataset.hpp"

#include <cmath>
#include <limits>

namespace mdal {

void Float32Dataset::computeVertexStatistics(bool isScalar) {
  // Comparisons with NaN are false, so no-data values never move the bounds.
  double low = std::numeric_limits<double>::infinity();
  double high = -std::numeric_limits<double>::infinity();
  const float *v = floats_.get();
  if (isScalar) {
    for (size_t i = 0; i < count_; ++i) {
      const double value = v[i];
      if (value < low) low = value;
      if (value > high) high = value;
    }
  } else {
    for (size_t i = 0; i + 1 < count_; i += 2) {
      const double x = v[i], y = v[i + 1];
      const double magnitude = std::sqrt(x * x + y * y);  // NaN when either part is
      if (magnitude < low) low = magnitude;
      if (magnitude > high) high = magnitude;
    }
  }
  statistics = Statistics();
  if (low <= high) {
    statistics.minimum = low;
    statistics.maximum = high;
  }
}

}  // namespace mdal
