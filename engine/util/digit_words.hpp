// Decimal digits read eight bytes at a time: a number's digits found and combined in a few word
// operations instead of one byte after the other, which is most of the time a text reader spends
// on a number.
#pragma once

#include <cstdint>
#include <cstring>

namespace mdal::digit_words {

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr bool kAvailable = true;
#else
constexpr bool kAvailable = false;  // the word's first byte must be its lowest
#endif

constexpr uint64_t kZeros = 0x3030303030303030ull;

// The eight bytes at `p` as one word, the first in the lowest byte.
inline uint64_t load(const char *p) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// How many of the word's bytes, from its first, are '0'-'9' (8 when all are). The high bit of a
// byte of `nonDigits` marks a byte outside '0'-'9'; carries and borrows start only at such bytes
// and run towards later ones, so the first marked byte is where the digits truly end.
inline int leadingDigits(uint64_t word) {
  const uint64_t nonDigits = ((word + 0x4646464646464646ull) | (word - kZeros)) & 0x8080808080808080ull;
  return nonDigits == 0 ? 8 : __builtin_ctzll(nonDigits) / 8;
}

// The number the first `count` (1-8) bytes of the word make, all of them digits. They are moved
// to the top of the word, where the bytes left free read as leading zeros.
inline uint64_t value(uint64_t word, int count) {
  uint64_t digits = (word - kZeros) << (8 * (8 - count));
  digits = (digits * 2561) >> 8;  // pairs: 10 * first + second
  digits = ((digits & 0x00FF00FF00FF00FFull) * 6553601) >> 16;
  return ((digits & 0x0000FFFF0000FFFFull) * 42949672960001ull) >> 32;
}

}  // namespace mdal::digit_words
