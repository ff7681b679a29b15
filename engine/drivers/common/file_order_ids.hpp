// The ids a mesh file gives its nodes or elements, in file order.
//
// Files mostly number them 1, 2, 3, ...: then an id is its position plus one and nothing is
// stored. Only once an id breaks that run are the ids kept, the earlier ones written out then.
// Shared by the 2DM and MIKE 21 readers; inline, since their element lines look ids up one by one.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace mdal {

class FileOrderIds {
 public:
  // Records the id of the next node or element; any id is taken (the readers check the order).
  void add(int64_t id) {
    if (sequential_ && id != static_cast<int64_t>(count_) + 1) {
      sequential_ = false;
      ids_.reserve(count_ + 1);
      for (size_t i = 0; i < count_; ++i) ids_.push_back(static_cast<int64_t>(i) + 1);
    }
    if (!sequential_) ids_.push_back(id);
    ++count_;
  }
  // add() for each of the `length` ids first, first + 1, ...
  void addRun(int64_t first, size_t length) {
    if (sequential_ && first == static_cast<int64_t>(count_) + 1) {
      count_ += length;
      return;
    }
    for (size_t i = 0; i < length; ++i) add(first + static_cast<int64_t>(i));
  }

  size_t count() const { return count_; }
  // True while the ids are exactly 1..count() (no native ids group needed).
  bool isSequential() const { return sequential_; }
  // The id at `position` (below count()).
  int64_t at(size_t position) const { return sequential_ ? static_cast<int64_t>(position) + 1 : ids_[position]; }
  // The last id added (count() above 0).
  int64_t last() const { return at(count_ - 1); }

  // The position of the node or element with this id, or nullopt when none has it. Only for ids
  // that increase through the file, as a binary search.
  std::optional<int> positionOf(int64_t id) const {
    if (sequential_) {
      if (id >= 1 && id <= static_cast<int64_t>(count_)) return static_cast<int>(id - 1);
      return std::nullopt;
    }
    const auto found = std::lower_bound(ids_.begin(), ids_.end(), id);
    if (found == ids_.end() || *found != id) return std::nullopt;
    return static_cast<int>(found - ids_.begin());
  }

  // The ids as doubles, in file order (the NativeVertexIds / NativeFaceIds values).
  std::vector<double> asValues() const {
    std::vector<double> values(count_);
    for (size_t i = 0; i < count_; ++i) values[i] = static_cast<double>(at(i));
    return values;
  }

 private:
  size_t count_ = 0;
  bool sequential_ = true;
  std::vector<int64_t> ids_;  // only once the ids stopped being 1..count_
};

}  // namespace mdal
