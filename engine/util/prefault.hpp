// Arrays that several threads fill get their fresh pages faulted in by those threads. The first
// write to a fresh page costs a fault and a cleared page; for the arrays of a large mesh that is
// much of the cost of filling them, and on one thread (a vector's resize, say) it is time every
// other thread waits through.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "util/task_team.hpp"

namespace mdal {

// The memory several arrays are about to take, faulted in by one batch of the team, without
// changing its contents. Only a hint: where the system cannot, the pages fault when first
// written, as they would anyway.
class PrefaultBatch {
 public:
  PrefaultBatch() = default;
  // For memory advised to take large pages: a part per large page, which a batch that runs the
  // parts first has a thread clear while the others work.
  struct PerLargePage {};
  explicit PrefaultBatch(PerLargePage) : largePages_(true) {}

  // The pages the items from size() up to `size` take within the capacity already reserved.
  template <typename T, typename Allocator>
  void add(const std::vector<T, Allocator> &items, size_t size) {
    if (size > items.size() && size <= items.capacity())
      add(const_cast<T *>(items.data()) + items.size(), (size - items.size()) * sizeof(T));
  }
  void add(void *data, size_t bytes);
  void run(TaskTeam &team);

  // For a batch of other work that faults these pages in alongside (its tasks after its own).
  size_t parts() const { return spans_.size(); }
  void runPart(size_t part) const;
  void clear() { spans_.clear(); }

 private:
  struct Span {
    char *begin, *end;
  };
  std::vector<Span> spans_;
  bool largePages_ = false;
};

// How far the pages of an array that grows window by window were faulted in, so that a reader
// can fault in the next window's room ahead, while the threads have other work.
class FaultedRoom {
 public:
  // Adds to `batch` the pages items [items.size(), size) take within the reserved capacity that
  // no batch was given yet (all of them once the array moved).
  template <typename T, typename Allocator>
  void addUpTo(PrefaultBatch &batch, const std::vector<T, Allocator> &items, size_t size) {
    if (data_ != items.data()) {
      data_ = items.data();
      items_ = 0;
    }
    const size_t from = std::max(items.size(), items_), to = std::min(size, items.capacity());
    if (to <= from) return;
    batch.add(const_cast<T *>(items.data()) + from, (to - from) * sizeof(T));
    items_ = to;
  }

 private:
  const void *data_ = nullptr;
  size_t items_ = 0;
};

// std::fill_n across the team, so fresh pages are faulted in (and written) by every thread.
template <typename T>
void fillAcrossTeam(TaskTeam &team, T *data, size_t count, const T &value) {
  constexpr size_t kPart = (size_t{256} << 10) / sizeof(T);
  const size_t parts = (count + kPart - 1) / kPart;
  if (parts <= 1 || team.size() <= 1) {
    std::fill_n(data, count, value);
    return;
  }
  team.run(parts, [&](size_t i) { std::fill_n(data + i * kPart, std::min(kPart, count - i * kPart), value); });
}

}  // namespace mdal
