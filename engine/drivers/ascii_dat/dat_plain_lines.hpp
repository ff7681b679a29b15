// The value lines that fill a DAT time step ("2.0799", "-0.5 1.25"), read the short way: the
// line ends from a mask of the newlines of 64 bytes at a time, the digits eight bytes at a time,
// no blanks trimmed, and the line taken as it is when its newline follows its numbers. Any other
// line (an exponent, a '+', more digits than a double holds, trailing text, a blank line) is
// left to the general reading, which gives every value these give, to the bit.
#pragma once

#include <cstddef>
#include <cstdint>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <type_traits>
#include <utility>

#include "drivers/ascii_dat/dat_value_lines.hpp"
#include "util/digit_words.hpp"

namespace mdal {

namespace dat_plain {

// The bytes a plain number may span, and a little more: a number is read only where the text
// holds that many bytes from its start, so that whole words may be loaded.
constexpr ptrdiff_t kReach = 32;
constexpr int kMostDigits = 19;  // a mantissa of 19 digits stays within 64 bits

constexpr uint64_t kScales[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,
                                   1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19};

// Adds the run of digits at `q` to `mantissa`; false when the number would pass kMostDigits.
inline bool addDigitRun(const char *&q, uint64_t &mantissa, int &digits) {
  while (true) {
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
}

// A number of digits, a '.' and digits within the eight bytes at `q` ("2.0799", "12.5", ".25")
// with the byte after them in the word too: the digits as one mantissa, read in one go. False
// for anything else (no '.', a longer number), which the runs of addDigitRun read.
inline bool shortFraction(const char *&q, uint64_t &mantissa, int &digits, int &fraction) {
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

}  // namespace dat_plain

// The decimal at `p` with an optional '-', digits and an optional fraction, no exponent, at most
// 19 digits and a mantissa below 2^53: the value parseDouble gives it (one exact division, as its
// fast path takes), and the position after it. Null for anything else, and where [p, end) is
// shorter than dat_plain::kReach.
inline const char *parsePlainDatDecimal(const char *p, const char *end, double &value) {
  if (!digit_words::kAvailable || end - p < dat_plain::kReach) return nullptr;
  const bool negative = *p == '-';
  const char *q = p + (negative ? 1 : 0);
  uint64_t mantissa = 0;
  int digits = 0, fraction = 0;
  if (!dat_plain::shortFraction(q, mantissa, digits, fraction)) {
    if (!dat_plain::addDigitRun(q, mantissa, digits)) return nullptr;
    if (*q == '.') {
      ++q;
      const int before = digits;
      if (!dat_plain::addDigitRun(q, mantissa, digits)) return nullptr;
      fraction = digits - before;
    }
  }
  if (digits == 0 || mantissa >= (uint64_t{1} << 53) || *q == 'e' || *q == 'E') return nullptr;
  const double magnitude = static_cast<double>(mantissa);
  const double result = fraction > 0 ? magnitude / dat_plain::kExactPowers[fraction] : magnitude;
  value = negative ? -result : result;
  return q;
}

// A value line at `line` that holds one plain decimal (`components` 1) or two with blanks
// between them (2), and nothing else before its '\n' (or "\r\n"): the numbers, and where the
// '\n' is. Null for any other line.
inline const char *parsePlainDatLine(const char *line, const char *end, size_t components, double numbers[2]) {
  const char *q = parsePlainDatDecimal(line, end, numbers[0]);
  if (q == nullptr) return nullptr;
  if (components == 2) {
    const char *second = q;
    while (second != end && isDatBlank(*second)) ++second;
    if (second == q) return nullptr;
    q = parsePlainDatDecimal(second, end, numbers[1]);
    if (q == nullptr) return nullptr;
  }
  if (*q == '\r') ++q;  // within the reach
  return *q == '\n' ? q : nullptr;
}

// Takers that also take lines parsed the plain way: take.components() numbers a line gives (1 or
// 2) and take.takeParsed(numbers) for such a line, beside take(first, last) for the others.
template <typename Take, typename = void>
struct TakesParsedLines : std::false_type {};
template <typename Take>
struct TakesParsedLines<Take, std::void_t<decltype(std::declval<Take &>().takeParsed(std::declval<const double *>()))>>
    : std::true_type {};

namespace dat_plain {

#ifdef __SSE2__
// Bit i set where p[i] is '\n', for the 64 bytes at p.
inline uint64_t newlinesIn64(const char *p) {
  const __m128i newline = _mm_set1_epi8('\n');
  uint64_t mask = 0;
  for (int block = 0; block < 4; ++block) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16 * block));
    mask |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, newline))))
            << (16 * block);
  }
  return mask;
}
#endif

// Takes the plain lines from the one at `p` (or after the '\n' at `p`) on, up to `quota` of
// them, while the text holds 64 bytes and a plain number's reach past a line's start; `p` moves
// to the '\n' of the last line taken. The lines' ends come from a mask of the newlines of 64
// bytes at a time, not from the numbers: a line's start then waits for no parse of the line
// before it, and the processor reads several lines at once. Stops at the first line that is not
// plain, for the general reading.
template <typename Take>
size_t takePlainLinesByNewlines(const char *&p, const char *end, size_t quota, Take &take) {
  size_t taken = 0;
#ifdef __SSE2__
  const size_t components = take.components();
  const char *start = p != end && *p == '\n' ? p + 1 : p;
  while (taken < quota && end - start >= 64 + kReach) {
    uint64_t newlines = newlinesIn64(start);
    if (newlines == 0) break;  // a line longer than that
    const char *line = start;
    do {
      const char *newline = start + __builtin_ctzll(newlines);
      newlines &= newlines - 1;
      double numbers[2] = {0.0, 0.0};
      if (parsePlainDatLine(line, end, components, numbers) != newline) return taken;
      take.takeParsed(numbers);
      ++taken;
      p = newline;
      line = newline + 1;
    } while (newlines != 0 && taken < quota);
    start = line;
  }
#else
  (void)p, (void)end, (void)quota, (void)take;
#endif
  return taken;
}

}  // namespace dat_plain

// Takes up to `quota` filled lines of [p, end), stopping before a card line (`atCard` set then);
// `p` moves to the end of the last line taken. Returns how many were taken.
template <typename Take>
size_t takeDatValueLines(const char *&p, const char *end, size_t quota, Take &take, bool &atCard) {
  size_t taken = 0;
  const char *first, *last;
  while (taken < quota) {
    if constexpr (TakesParsedLines<Take>::value) {
      taken += dat_plain::takePlainLinesByNewlines(p, end, quota - taken, take);
      if (taken == quota) break;
      // After a line, p is at its '\n'.
      const char *line = p != end && *p == '\n' ? p + 1 : p;
      double numbers[2] = {0.0, 0.0};
      if (const char *newline = parsePlainDatLine(line, end, take.components(), numbers)) {
        take.takeParsed(numbers);
        p = newline;
        ++taken;
        continue;
      }
    }
    if (!nextDatValueLine(p, end, first, last)) break;
    if (startsWithDatCard(std::string_view(first, static_cast<size_t>(last - first)))) {
      atCard = true;
      break;
    }
    take(first, last);
    ++taken;
  }
  return taken;
}

}  // namespace mdal
