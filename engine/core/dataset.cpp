#include "core/dataset.hpp"

#include <algorithm>
#include <cmath>

#include "core/dataset_group.hpp"
#include "core/mesh.hpp"

namespace mdal {

void Dataset::copyValues(size_t first, size_t count, double *out) const {
  std::copy_n(values.data() + first, count, out);
}

int Dataset::valueCount() const {
  if (group_->location == DataOnVolumes) return volumeCount;
  return static_cast<int>(group_->mesh()->elementCount(group_->location));
}

void Dataset::computeStatistics() {
  statistics = Statistics();
  // Inactive faces hold no data; on vertices MDAL keeps the flags but ignores them here.
  const bool skipInactive = supportsActiveFlag && group_->location == DataOnFaces;
  const size_t stored = valueStoreSize();
  if (group_->isScalar) {
    for (size_t i = 0; i < stored; ++i) {
      if (skipInactive && i < active.size() && active[i] == 0) continue;
      statistics.include(valueAt(i));
    }
    return;
  }
  for (size_t i = 0; i + 1 < stored; i += 2) {
    const size_t item = i / 2;
    if (skipInactive && item < active.size() && active[item] == 0) continue;
    const double x = valueAt(i), y = valueAt(i + 1);
    if (std::isnan(x) || std::isnan(y)) continue;
    statistics.include(std::sqrt(x * x + y * y));
  }
}

}  // namespace mdal
