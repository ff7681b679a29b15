// A dataset that keeps its values as the 32-bit floats a binary DAT file stores: half the memory
// of doubles, and the file's bytes land in it without conversion.
#pragma once

#include <cstddef>
#include <memory>

#include "core/dataset.hpp"
#include "drivers/ascii_dat/dat_value_arena.hpp"

namespace mdal {

class Float32Dataset final : public Dataset {
 public:
  explicit Float32Dataset(DatasetGroup *group) : Dataset(group) {}

  // Room for `count` floats, uninitialised (the caller fills all of them): from the arena when
  // one is given and has room, else from the heap.
  float *allocate(size_t count, const std::shared_ptr<ValueArena> &arena);

  size_t valueStoreSize() const override { return count_; }
  double valueAt(size_t index) const override { return floats_[index]; }
  void copyValues(size_t first, size_t count, double *out) const override {
    const float *in = floats_ + first;
    for (size_t i = 0; i < count; ++i) out[i] = in[i];
  }

  // Dataset::computeStatistics for data on vertices (active flags ignored, NaN skipped, vector
  // magnitudes), as one pass over the floats instead of a virtual call per value.
  void computeVertexStatistics(bool isScalar);

 private:
  std::shared_ptr<ValueArena> arena_;
  std::unique_ptr<float[]> heap_;
  float *floats_ = nullptr;
  size_t count_ = 0;
};

}  // namespace mdal
