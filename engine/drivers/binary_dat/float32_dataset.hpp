// A dataset that keeps its values as the 32-bit floats a binary DAT file stores: half the memory
// of doubles, and the file's bytes land in it without conversion.
#pragma once

#include <cstddef>
#include <memory>

#include "core/dataset.hpp"

namespace mdal {

class Float32Dataset final : public Dataset {
 public:
  explicit Float32Dataset(DatasetGroup *group) : Dataset(group) {}

  // Room for `count` floats, uninitialised: the caller fills all of them.
  float *allocate(size_t count) {
    floats_.reset(new float[count]);
    count_ = count;
    return floats_.get();
  }

  size_t valueStoreSize() const override { return count_; }
  double valueAt(size_t index) const override { return floats_[index]; }
  void copyValues(size_t first, size_t count, double *out) const override {
    const float *in = floats_.get() + first;
    for (size_t i = 0; i < count; ++i) out[i] = in[i];
  }

  // Dataset::computeStatistics for data on vertices (active flags ignored, NaN skipped, vector
  // magnitudes), as one pass over the floats instead of a virtual call per value.
  void computeVertexStatistics(bool isScalar);

 private:
  std::unique_ptr<float[]> floats_;
  size_t count_ = 0;
};

}  // namespace mdal
