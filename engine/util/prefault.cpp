#include "util/prefault.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace mdal {
namespace {

// Less than this is faulted in on the calling thread: waking the team would cost more.
constexpr size_t kSharedBytes = size_t{1} << 20;

}  // namespace

void prefault(TaskTeam &team, void *data, size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  static const uintptr_t kPage = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  // Whole pages only: the pages at either end may hold other live data, which the advice would
  // not change, but there is nothing to gain from them either.
  const uintptr_t first = (reinterpret_cast<uintptr_t>(data) + kPage - 1) & ~(kPage - 1);
  const uintptr_t last = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kPage - 1);
  // On one thread the pages fault as the caller writes them, at no greater cost.
  if (data == nullptr || last <= first || team.size() <= 1) return;
  const size_t span = last - first;
  const size_t parts = span < kSharedBytes ? 1 : std::min<size_t>(team.size(), span / (kSharedBytes / 2));
  const size_t step = ((span / parts) + kPage - 1) & ~(kPage - 1);
  team.run(parts, [&](size_t i) {
    const uintptr_t begin = first + i * step;
    if (begin >= last) return;
    // Advice only: a kernel without it refuses, and the pages fault when written.
    (void)::madvise(reinterpret_cast<void *>(begin), std::min<uintptr_t>(step, last - begin), MADV_POPULATE_WRITE);
  });
#else
  (void)team;
  (void)data;
  (void)bytes;
#endif
}

}  // namespace mdal
