// Sizing the large arrays of a mesh being read.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

namespace mdal::ply {

// Asks the kernel to back a large fresh array with huge pages, where it does so only on request:
// a mesh of a million vertices then costs a few hundred page faults instead of tens of thousands.
// Only a hint: nothing changes when the kernel declines.
template <typename T>
void reserveLarge(std::vector<T> &array, size_t count) {
  array.reserve(count);
#ifdef MADV_HUGEPAGE
  constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
  const size_t bytes = array.capacity() * sizeof(T);
  // Two huge pages always span one whole aligned huge page: the face offsets of a million
  // vertices (8 MB) qualify, and their 4 KiB faults were the most numerous of a load.
  if (bytes < 2 * kHugePage) return;
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(array.data()) + kHugePage - 1) & ~(kHugePage - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(array.data()) + bytes) & ~(kHugePage - 1);
  if (end <= begin) return;
  (void)::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
  // The array's two ends outside whole huge pages would fault one small page at a time (about a
  // thousand faults for a million vertices); one call each maps them in a batch. A hint as well:
  // kernels without it refuse the call and the pages fault as before.
  static const uintptr_t kPage = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  const uintptr_t first = reinterpret_cast<uintptr_t>(array.data()) & ~(kPage - 1);
  const uintptr_t last = (reinterpret_cast<uintptr_t>(array.data()) + bytes + kPage - 1) & ~(kPage - 1);
  if (begin > first) (void)::madvise(reinterpret_cast<void *>(first), begin - first, MADV_POPULATE_WRITE);
  if (last > end) (void)::madvise(reinterpret_cast<void *>(end), last - end, MADV_POPULATE_WRITE);
#endif
#endif
}

}  // namespace mdal::ply
