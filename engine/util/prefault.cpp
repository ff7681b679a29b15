#include "util/prefault.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace mdal {
namespace {

// The memory one task of a batch faults in, in small pages.
constexpr size_t kSharedBytes = size_t{512} << 10;

}  // namespace

void PrefaultBatch::add(void *data, size_t bytes) {
  static const uintptr_t kPage = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  // Whole pages only: the pages at either end may hold other live data, which the advice would
  // not change, but there is nothing to gain from them either.
  const uintptr_t first = (reinterpret_cast<uintptr_t>(data) + kPage - 1) & ~(kPage - 1);
  const uintptr_t last = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kPage - 1);
  if (data == nullptr || last <= first) return;
  if (largePages_) {
    // One task per large page, cut where large pages start: the kernel clears a large page on
    // the thread that faults it while every other thread touching it waits.
    constexpr uintptr_t kLargePage = uintptr_t{2} << 20;
    for (uintptr_t begin = first; begin < last;) {
      const uintptr_t end = std::min((begin & ~(kLargePage - 1)) + kLargePage, last);
      spans_.push_back({reinterpret_cast<char *>(begin), reinterpret_cast<char *>(end)});
      begin = end;
    }
    return;
  }
  // Parts of about the same size, so the threads share the work evenly.
  const size_t parts = std::max<size_t>(1, (last - first) / kSharedBytes);
  const uintptr_t step = (((last - first) / parts) + kPage - 1) & ~(kPage - 1);
  for (uintptr_t begin = first; begin < last; begin += step)
    spans_.push_back({reinterpret_cast<char *>(begin), reinterpret_cast<char *>(std::min(begin + step, last))});
}

void PrefaultBatch::runPart(size_t part) const {
#ifdef MADV_POPULATE_WRITE
  // Advice only: a kernel without it refuses, and the pages fault when written.
  const Span &span = spans_[part];
  (void)::madvise(span.begin, static_cast<size_t>(span.end - span.begin), MADV_POPULATE_WRITE);
#else
  (void)part;
#endif
}

void PrefaultBatch::run(TaskTeam &team) {
  // On one thread the pages fault as the caller writes them, at no greater cost.
  if (team.size() > 1 && !spans_.empty()) team.run(spans_.size(), [&](size_t i) { runPart(i); });
  spans_.clear();
}

}  // namespace mdal
