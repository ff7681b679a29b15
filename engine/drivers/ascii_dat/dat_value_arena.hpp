// Memory for the values of one result file, taken from a single mapping backed by large pages
// where the system offers them. A file of many time steps fills tens of megabytes; faulting
// them in 4 KiB at a time costs about as much as parsing the text, in 2 MiB pages almost
// nothing. The datasets of the file share the arena, which lives as long as any of them.
#pragma once

#include <cstddef>
#include <memory>

namespace mdal {

class ValueArena {
 public:
  // Reserves address space for `capacity` bytes (pages are committed when first written);
  // null when the system refuses the mapping.
  static std::shared_ptr<ValueArena> reserve(size_t capacity);
  ~ValueArena();
  ValueArena(const ValueArena &) = delete;
  ValueArena &operator=(const ValueArena &) = delete;

  // `bytes` bytes aligned for any value type, or null when the arena is full.
  void *take(size_t bytes);
  // Where the next take() starts, and the bytes left for it: room a reader may fault in ahead.
  char *nextFree() const { return next_; }
  size_t freeBytes() const { return static_cast<size_t>(end_ - next_); }

 private:
  ValueArena(void *mapping, size_t mappingSize, char *begin, size_t capacity)
      : mapping_(mapping), mappingSize_(mappingSize), next_(begin), end_(begin + capacity) {}

  void *mapping_;
  size_t mappingSize_;
  char *next_;
  char *end_;
};

// Files smaller than this read into ordinary allocations: an arena would not pay for its mapping.
constexpr size_t kValueArenaMinimumFileSize = size_t{1} << 20;

}  // namespace mdal
