// Plain decimals ("2.0799", "-17.25", "500002.000", "10", ".5") read a word at a time: the bulk
// of the numbers of a mesh or results text file, read in a few word operations each. Any other
// shape (an exponent, a '+', more digits than a double holds exactly) is left to parseDouble,
// which gives these the same double, to the bit.
#pragma once

#include <cstddef>
#include <cstdint>

#include "util/digit_words.hpp"

namespace mdal {

namespace plain_decimal {

constexpr int kMostDigits = 19;  // a mantissa of 19 digits stays within 64 bits

constexpr uint64_t kScales[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,
                                   1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19};

// Adds the run of digits at `q` to `mantissa`, a word at a time (a byte at a time in the last
// bytes before `readable`); false when the number would pass kMostDigits.
inline bool addDigitRun(const char *&q, const char *readable, uint64_t &mantissa, int &digits) {
  while (readable - q >= 8) {
    const uint64_t word = digit_words::load(q);
    const int run = digit_words::leadingDigits(word);
    if (digits + run > kMostDigits) return false;
    if (run > 0) {
      mantissa = mantissa * kScales[run] + digit_words::value(word, run);
      digits += run;
      q += run;
    }
    if (run < 8) return true;
  }
  for (; q != readable && static_cast<unsigned char>(*q - '0') < 10; ++q) {
    if (++digits > kMostDigits) return false;
    mantissa = mantissa * 10 + static_cast<uint64_t>(*q - '0');
  }
  return true;
}

// A number of digits, a '.' and digits within the eight bytes at `q` ("2.0799", "12.5", ".25")
// with the byte after them in the word too: the digits as one mantissa, read in one go. False
// for anything else (no '.', a longer number), which the runs of addDigitRun read.
inline bool shortFraction(const char *&q, const char *readable, uint64_t &mantissa, int &digits, int &fraction) {
  if (readable - q < 8) return false;
  const uint64_t word = digit_words::load(q);
  const int dot = digit_words::leadingDigits(word);
  // (a '.' in the last byte leaves no room for what follows it)
  if (dot >= 7 || static_cast<unsigned char>(word >> (8 * dot)) != '.') return false;
  // Past the '.', the digits are found in a word of their own: the borrow of the '.' would mark
  // a '0' after it. The bytes shifted in are zeros, no digits.
  const int after = digit_words::leadingDigits(word >> (8 * (dot + 1)));
  if (dot + 1 + after >= 8) return false;  // the number may go on past the word
  const uint64_t integral = dot == 0 ? 0 : word & (~uint64_t{0} >> (64 - 8 * dot));
  const uint64_t joined = integral | ((word >> 8) & ~(dot == 0 ? 0 : ~uint64_t{0} >> (64 - 8 * dot)));
  digits = dot + after;
  fraction = after;
  mantissa = digits == 0 ? 0 : digit_words::value(joined, digits);
  q += dot + 1 + after;
  return true;
}

// The value of a plain decimal's digits: one exact division, as parseDouble's fast path takes
// (by 1 for a number without a fraction, which changes nothing and spares a branch).
inline double valueOf(uint64_t mantissa, int fraction, bool negative) {
  const double magnitude = static_cast<double>(mantissa) / kExactPowers[fraction];
  return negative ? -magnitude : magnitude;
}

// readPlainDecimal for numbers of any length, a run of digits at a time.
[[gnu::noinline]] inline const char *readRuns(const char *p, const char *readable, double &value) {
  const bool negative = *p == '-';
  const char *q = p + (negative ? 1 : 0);
  uint64_t mantissa = 0;
  int digits = 0, fraction = 0;
  if (!addDigitRun(q, readable, mantissa, digits)) return nullptr;
  if (q != readable && *q == '.') {
    ++q;
    const int before = digits;
    if (!addDigitRun(q, readable, mantissa, digits)) return nullptr;
    fraction = digits - before;
  }
  if (digits == 0 || mantissa >= (uint64_t{1} << 53)) return nullptr;
  if (q != readable && (*q == 'e' || *q == 'E')) return nullptr;
  value = valueOf(mantissa, fraction, negative);
  return q;
}

}  // namespace plain_decimal

// The decimal at `p` with an optional '-', digits and an optional fraction, no exponent, at most
// 19 digits and a mantissa below 2^53: the value parseDouble gives it, and the end of its
// digits, the caller checking what follows (a separator or the end of its line). Null for any
// other shape. The words read may reach past the number, up to `readable`, whose bytes must all
// be in memory (a line's end and the lines after it, say). Inlined into the readers' loops,
// where a call would cost about what the common path does; longer numbers take a call.
[[gnu::always_inline]] inline const char *readPlainDecimal(const char *p, const char *readable, double &value) {
  if (!digit_words::kAvailable || p == readable) return nullptr;
  const bool negative = *p == '-';
  const char *q = p + (negative ? 1 : 0);
  // Most coordinates: fewer than eight digits on each side of the '.', a word for each side.
  if (readable - q >= 16) {
    const uint64_t word = digit_words::load(q);
    const int whole = digit_words::leadingDigits(word);
    if (whole < 8) {
      uint64_t mantissa = whole == 0 ? 0 : digit_words::value(word, whole);
      q += whole;
      int fraction = 0;
      if (*q == '.') {
        const uint64_t after = digit_words::load(q + 1);
        fraction = digit_words::leadingDigits(after);
        if (fraction == 8) return plain_decimal::readRuns(p, readable, value);
        if (fraction > 0) mantissa = mantissa * plain_decimal::kScales[fraction] + digit_words::value(after, fraction);
        q += 1 + fraction;
      }
      if (whole + fraction == 0 || *q == 'e' || *q == 'E') return nullptr;
      value = plain_decimal::valueOf(mantissa, fraction, negative);
      return q;
    }
  }
  return plain_decimal::readRuns(p, readable, value);
}

// readPlainDecimal for text whose numbers are mostly short (results values: "2.0799", "-0.5"):
// a number whose digits, '.' and the byte after them lie within one word is read from that word
// alone, any other by a call.
[[gnu::always_inline]] inline const char *readShortPlainDecimal(const char *p, const char *readable, double &value) {
  if (digit_words::kAvailable && p != readable) {
    const bool negative = *p == '-';
    const char *q = p + (negative ? 1 : 0);
    uint64_t mantissa = 0;
    int digits = 0, fraction = 0;
    if (plain_decimal::shortFraction(q, readable, mantissa, digits, fraction) && digits > 0 && *q != 'e' && *q != 'E') {
      value = plain_decimal::valueOf(mantissa, fraction, negative);
      return q;
    }
  }
  return plain_decimal::readRuns(p, readable, value);
}

}  // namespace mdal
