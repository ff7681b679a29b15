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
  const size_t components = group_->isScalar ? 1 : 2;
  const size_t items = valueStoreSize() / components;
  // Values are fetched in blocks: one virtual call per block, whatever keeps them.
  constexpr size_t kBlockItems = 2048;
  double block[2 * kBlockItems];
  for (size_t first = 0; first < items; first += kBlockItems) {
    const size_t count = std::min(kBlockItems, items - first);
    copyValues(first * components, count * components, block);
    for (size_t i = 0; i < count; ++i) {
      const size_t item = first + i;
      if (skipInactive && item < active.size() && active[item] == 0) continue;
      if (components == 1) {
        statistics.include(block[i]);
        continue;
      }
      const double x = block[2 * i], y = block[2 * i + 1];
      if (std::isnan(x) || std::isnan(y)) continue;
      statistics.include(std::sqrt(x * x + y * y));
    }
  }
}

}  // namespace mdal
