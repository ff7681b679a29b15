/*
 * Hands out value memory from one anonymous private mapping: reserve() maps the address space,
 * take() moves next_ through it, and nothing is given back until the destructor unmaps it all.
 */
#include "drivers/ascii_dat/dat_value_arena.hpp"

#include <sys/mman.h>

#include <cstdint>

namespace mdal {
namespace {

constexpr size_t kLargePage = size_t{2} << 20;
constexpr size_t kAlignment = 64;

}  // namespace

std::shared_ptr<ValueArena> ValueArena::reserve(size_t capacity) {
  if (capacity == 0 || capacity > (size_t{1} << 40)) return nullptr;
  // The extra 2 MiB covers rounding the start up: begin moves by at most kLargePage - 1 bytes, so
  // capacity bytes still fit.
  const size_t mappingSize = capacity + kLargePage;
  void *mapping =
      ::mmap(nullptr, mappingSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (mapping == MAP_FAILED) return nullptr;
  // Large pages need 2 MiB-aligned addresses.
  const uintptr_t address = reinterpret_cast<uintptr_t>(mapping);
  char *begin = reinterpret_cast<char *>((address + kLargePage - 1) & ~uintptr_t{kLargePage - 1});
#ifdef MADV_HUGEPAGE
  (void)::madvise(begin, capacity, MADV_HUGEPAGE);  // a hint: without it the pages are small
#endif
  return std::shared_ptr<ValueArena>(new ValueArena(mapping, mappingSize, begin, capacity));
}

ValueArena::~ValueArena() { ::munmap(mapping_, mappingSize_); }

void *ValueArena::take(size_t bytes) {
  // 100 bytes take up 128; a size whose rounding overflows comes out smaller and is refused below.
  const size_t rounded = (bytes + kAlignment - 1) & ~(kAlignment - 1);
  if (rounded < bytes || rounded > static_cast<size_t>(end_ - next_)) return nullptr;
  void *result = next_;
  next_ += rounded;
  return result;
}

}  // namespace mdal
