// Sizing the large arrays of a mesh being read.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

namespace mdal::ply {

// Reserves room for `count` values and asks the kernel to back it with huge pages, where it does
// so only on request: a mesh of a million vertices then costs a few dozen page faults instead of
// tens of thousands. Only a hint: nothing changes when the kernel declines.
template <typename T, typename Allocator>
void reserveLarge(std::vector<T, Allocator> &array, size_t count) {
#ifdef MADV_HUGEPAGE
  constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
  static const uintptr_t kPage = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  // The capacity is rounded up so that the allocation, with the allocator's few bytes of
  // bookkeeping, is a whole number of huge pages: the kernel places such a mapping on a huge-page
  // boundary, so every page of the array can be a huge one. (Large blocks are mapped on their own;
  // an allocator that does otherwise only loses the rounding.)
  const size_t bytes = count * sizeof(T);
  if (bytes >= kHugePage && array.capacity() < count) {
    const size_t pages = (bytes + kPage + kHugePage - 1) / kHugePage;
    array.reserve((pages * kHugePage - kPage) / sizeof(T));
  } else {
    array.reserve(count);
  }
  const uintptr_t first = reinterpret_cast<uintptr_t>(array.data());
  const uintptr_t last = first + array.capacity() * sizeof(T);
  if (last - first < kHugePage) return;
  // The huge pages that hold the array: a boundary within the array's first or last small page
  // still lies in its mapping, so that page may be taken in.
  uintptr_t begin = first & ~(kHugePage - 1);
  if (first - begin >= kPage) begin += kHugePage;
  uintptr_t end = (last + kHugePage - 1) & ~(kHugePage - 1);
  if (end - last >= kPage) end -= kHugePage;
  if (end <= begin) return;
  (void)::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
#ifdef __linux__
  // The allocator wrote its bookkeeping in front of the array before the hint was given, so the
  // first huge page already holds a small one and would fault in small pages ever after: make it
  // a huge page now, in one call. (MADV_COLLAPSE, Linux 6.1; older C libraries lack the name and
  // older kernels refuse the call.)
  constexpr int kCollapse = 25;
  if (begin <= first) (void)::madvise(reinterpret_cast<void *>(begin), kHugePage, kCollapse);
#endif
#ifdef MADV_POPULATE_WRITE
  // Parts of the array outside whole huge pages (an allocator that placed it elsewhere) would
  // fault one small page at a time; one call each maps them in a batch. A hint as well: kernels
  // without it refuse the call and the pages fault as before.
  const uintptr_t firstPage = first & ~(kPage - 1);
  const uintptr_t lastPage = (last + kPage - 1) & ~(kPage - 1);
  if (begin > firstPage) (void)::madvise(reinterpret_cast<void *>(firstPage), begin - firstPage, MADV_POPULATE_WRITE);
  if (lastPage > end) (void)::madvise(reinterpret_cast<void *>(end), lastPage - end, MADV_POPULATE_WRITE);
#endif
#else
  array.reserve(count);
#endif
}

}  // namespace mdal::ply
