// Sizing the large arrays of a mesh being read.
#pragma once

#include <sys/mman.h>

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
  if (end > begin) (void)::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
#endif
}

}  // namespace mdal::ply
