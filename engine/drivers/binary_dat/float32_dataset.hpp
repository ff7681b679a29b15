// A dataset that keeps its values as the 32-bit floats a binary DAT file stores: half the memory
// of doubles, and the file's bytes land in it without conversion.
#pragma once

#include <vector>

#include "core/dataset.hpp"

namespace mdal {

class Float32Dataset final : public Dataset {
 public:
  explicit Float32Dataset(DatasetGroup *group) : Dataset(group) {}

  std::vector<float> floats;

  size_t valueStoreSize() const override { return floats.size(); }
  double valueAt(size_t index) const override { return floats[index]; }
  void copyValues(size_t first, size_t count, double *out) const override {
    const float *in = floats.data() + first;
    for (size_t i = 0; i < count; ++i) out[i] = in[i];
  }
};

}  // namespace mdal
