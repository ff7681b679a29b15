#include "core/dataset.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/dataset_group.hpp"
#include "core/mesh.hpp"

namespace mdal {

bool Dataset::copyValues(size_t first, size_t count, double *out) const {
  std::copy_n(values.data() + first, count, out);
  return true;
}

bool Dataset::copyLevelValues(size_t first, size_t count, double *out) const {
  std::copy_n(levelValues.data() + first, count, out);
  return true;
}

bool Dataset::copyActiveFlags(size_t first, size_t count, int *out) const {
  std::copy_n(active.data() + first, count, out);
  return true;
}

int Dataset::valueCount() const {
  if (group_->location == DataOnVolumes) return volumeCount;
  return static_cast<int>(group_->mesh()->elementCount(group_->location));
}

namespace {

// Minimum and maximum of a block of scalars. NaN compares false both ways, so it never replaces a
// bound, and the loop stays branch-free (the compiler turns it into packed min/max).
void includeScalars(const double *values, size_t count, double &low, double &high) {
  for (size_t i = 0; i < count; ++i) {
    const double v = values[i];
    low = v < low ? v : low;
    high = v > high ? v : high;
  }
}

}  // namespace

const Statistics &Dataset::statistics() const {
  if (!statisticsKnown_) {
    statistics_ = rangeOfValues();
    statisticsKnown_ = true;
  }
  return statistics_;
}

Statistics Dataset::rangeOfValues() const {
  Statistics statistics;
  // Inactive faces hold no data; on vertices MDAL keeps the flags but ignores them here.
  const bool skipInactive = supportsActiveFlag && group_->location == DataOnFaces;
  const size_t components = group_->isScalar ? 1 : 2;
  const size_t items = valueStoreSize() / components;
  // Values are fetched in blocks: one virtual call per block, whatever keeps them.
  constexpr size_t kBlockItems = 2048;
  double block[2 * kBlockItems];
  int flags[kBlockItems];
  double low = std::numeric_limits<double>::infinity();
  double high = -low;
  for (size_t first = 0; first < items; first += kBlockItems) {
    const size_t count = std::min(kBlockItems, items - first);
    copyValues(first * components, count * components, block);
    // Flags of the block's faces; faces past the flags count as active.
    size_t flagged = 0;
    if (skipInactive) {
      const size_t flagCount = activeFlagCount();
      flagged = first < flagCount ? std::min(count, flagCount - first) : 0;
      copyActiveFlags(first, flagged, flags);
    }
    if (components == 1 && !skipInactive) {
      includeScalars(block, count, low, high);
      continue;
    }
    for (size_t i = 0; i < count; ++i) {
      if (i < flagged && flags[i] == 0) continue;
      if (components == 1) {
        statistics.include(block[i]);
        continue;
      }
      const double x = block[2 * i], y = block[2 * i + 1];
      if (std::isnan(x) || std::isnan(y)) continue;
      statistics.include(std::sqrt(x * x + y * y));
    }
  }
  // low > high: no value was seen by the scalar path (all NaN, or none at all).
  if (low <= high) {
    statistics.include(low);
    statistics.include(high);
  }
  return statistics;
}

}  // namespace mdal
