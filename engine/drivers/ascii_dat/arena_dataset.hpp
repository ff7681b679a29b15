// A dataset whose values (doubles, x/y interleaved for vectors) live in a file's ValueArena.
#pragma once

#include <cstring>
#include <memory>

#include "core/dataset.hpp"
#include "drivers/ascii_dat/dat_value_arena.hpp"

namespace mdal {

class ArenaDataset final : public Dataset {
 public:
  ArenaDataset(DatasetGroup *group, std::shared_ptr<ValueArena> arena, double *values, size_t count)
      : Dataset(group), arena_(std::move(arena)), values_(values), count_(count) {}

  size_t valueStoreSize() const override { return count_; }
  double valueAt(size_t index) const override { return values_[index]; }
  bool copyValues(size_t first, size_t count, double *out) const override {
    std::memcpy(out, values_ + first, count * sizeof(double));
    return true;
  }

 private:
  std::shared_ptr<ValueArena> arena_;
  double *values_;
  size_t count_;
};

}  // namespace mdal
