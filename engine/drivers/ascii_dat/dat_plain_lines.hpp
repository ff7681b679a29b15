// The value lines that fill a DAT time step ("2.0799", "-0.5 1.25"), read without looking for
// the line's end first: the digits eight bytes at a time, and the line taken as it is when a
// newline follows its numbers. Any other line (an exponent, a '+', more digits than a double
// holds, trailing text) is left to the general reading, which gives every value these give,
// to the bit.
#pragma once

#include <cstddef>
#include <cstdint>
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

// Takes up to `quota` filled lines of [p, end), stopping before a card line (`atCard` set then);
// `p` moves to the end of the last line taken. Returns how many were taken.
template <typename Take>
size_t takeDatValueLines(const char *&p, const char *end, size_t quota, Take &take, bool &atCard) {
  size_t taken = 0;
  const char *first, *last;
  while (taken < quota) {
    if constexpr (TakesParsedLines<Take>::value) {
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
