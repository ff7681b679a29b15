// Where the line ends of a text are, 64 bytes at a time: readers of lines a few dozen bytes long
// find their ends several times faster from one mask than by a search for each.
#pragma once

#include <cstdint>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace mdal {

#ifdef __SSE2__
// Bit i set where p[i] is '\n', for the 64 bytes at p. (Four masks of 16 bytes, each found on
// its own, then joined.)
inline uint64_t newlinesIn64Bytes(const char *p) {
  const __m128i newline = _mm_set1_epi8('\n');
  auto maskOf = [newline](const char *at) {
    return static_cast<uint64_t>(static_cast<uint16_t>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(at)), newline))));
  };
  return maskOf(p) | maskOf(p + 16) << 16 | maskOf(p + 32) << 32 | maskOf(p + 48) << 48;
}
#endif

}  // namespace mdal
