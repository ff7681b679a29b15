// Minimum and maximum of dataset values, NaN skipped; NaN/NaN when nothing is left.
#pragma once

#include <cmath>
#include <cstddef>
#include <limits>

namespace mdal {

struct Statistics {
  double minimum = std::numeric_limits<double>::quiet_NaN();
  double maximum = std::numeric_limits<double>::quiet_NaN();

  bool empty() const { return std::isnan(minimum); }

  void include(double value) {
    if (std::isnan(value)) return;
    if (empty()) {
      minimum = maximum = value;
      return;
    }
    if (value < minimum) minimum = value;
    if (value > maximum) maximum = value;
  }

  void merge(const Statistics &other) {
    include(other.minimum);
    include(other.maximum);
  }
};

}  // namespace mdal
