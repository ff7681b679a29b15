// Large arrays a reader fills at once get transparent huge pages where the kernel offers them
// (as NumPy asks for its large arrays): one page fault per 2 MiB instead of per 4 KiB, which for
// a mesh of millions of vertices is much of the cost of filling its arrays.
#pragma once

#include <cstddef>
#include <vector>

namespace mdal {

// Advises huge pages for the 2 MiB-aligned part of [data, data + bytes); a no-op elsewhere.
void adviseHugePages(void *data, size_t bytes);

// For the storage a vector has reserved (call after reserve(), before filling it).
template <typename T, typename Allocator>
void adviseHugePages(std::vector<T, Allocator> &items) {
  adviseHugePages(items.data(), items.capacity() * sizeof(T));
}

}  // namespace mdal
