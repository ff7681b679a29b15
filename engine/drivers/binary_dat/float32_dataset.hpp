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
  bool copyValues(size_t first, size_t count, double *out) const override {
    const float *in = floats_ + first;
    for (size_t i = 0; i < count; ++i) out[i] = in[i];
    return true;
  }

  // Room for one flag byte per face (0 inactive, 1 active), uninitialised: the file's bytes, a
  // quarter of the memory of int flags.
  unsigned char *allocateFlags(size_t faces) {
    flags_.reset(new unsigned char[faces]);
    flagCount_ = faces;
    return flags_.get();
  }
  size_t activeFlagCount() const override { return flagCount_; }
  int activeFlagAt(size_t face) const override { return flags_[face]; }
  bool copyActiveFlags(size_t first, size_t count, int *out) const override {
    const unsigned char *in = flags_.get() + first;
    for (size_t i = 0; i < count; ++i) out[i] = in[i];
    return true;
  }

 protected:
  // The range of data on vertices (active flags ignored, NaN skipped, vector magnitudes), as one
  // pass over the floats instead of a virtual call per block.
  Statistics rangeOfValues() const override;

 private:
  std::shared_ptr<ValueArena> arena_;
  std::unique_ptr<float[]> heap_;
  float *floats_ = nullptr;
  std::unique_ptr<unsigned char[]> flags_;
  size_t flagCount_ = 0;
  size_t count_ = 0;
};

}  // namespace mdal
