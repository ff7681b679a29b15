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

// The number the digits of a word make, from none (0) up to all eight.
inline uint64_t valueOrZero(uint64_t word, int count) { return count == 0 ? 0 : value(word, count); }

// Powers of ten up to 1e7, all exact doubles.
constexpr double kTenToThe[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7};
constexpr uint64_t kTenToTheInteger[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};

// A short plain decimal, the bulk of mesh coordinates ("500002.000", "-17.25", "10", ".5"): an
// optional '-', fewer than eight digits, then optionally a '.' and fewer than eight digits, one
// word per side. Returns the end of its digits, the caller checking what follows (a separator
// or the end of its line; anything else, an exponent say, is the general parser's), or nullptr
// for every other shape. The words may reach past the token up to `readable`; digits past the
// token only end it there, so the caller checks the end it returns lies within its line.
// The same double as the general parser's, to the bit: a mantissa of at most 14 digits and a
// power of ten of at most 1e7 are exact doubles, so the one division rounds alike.
inline const char *readShortDecimal(const char *p, const char *readable, double &result) {
  if (!kAvailable) return nullptr;
  const bool negative = p != readable && *p == '-';
  if (negative) ++p;
  if (readable - p < 8) return nullptr;
  const uint64_t whole = load(p);
  const int wholeDigits = leadingDigits(whole);
  if (wholeDigits == 8) return nullptr;
  uint64_t mantissa = valueOrZero(whole, wholeDigits);
  const char *end = p + wholeDigits;
  int fractionDigits = 0;
  if (*end == '.') {
    const char *fraction = end + 1;
    if (readable - fraction < 8) return nullptr;
    const uint64_t word = load(fraction);
    fractionDigits = leadingDigits(word);
    if (fractionDigits == 8) return nullptr;
    mantissa = mantissa * kTenToTheInteger[fractionDigits] + valueOrZero(word, fractionDigits);
    end = fraction + fractionDigits;
  }
  if (wholeDigits + fractionDigits == 0) return nullptr;
  const double magnitude = static_cast<double>(mantissa) / kTenToThe[fractionDigits];
  result = negative ? -magnitude : magnitude;
  return end;
}

}  // namespace mdal::digit_words
