// The value lines that fill a DAT time step ("2.0799", "-0.5 1.25"), read the short way: the
// line ends from a mask of the newlines of 64 bytes at a time, the digits eight bytes at a time,
// no blanks trimmed, and the line taken as it is when its newline follows its numbers. Any other
// line (an exponent, a '+', more digits than a double holds, trailing text, a blank line) is
// left to the general reading, which gives every value these give, to the bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "drivers/ascii_dat/dat_value_lines.hpp"
#include "util/newline_mask.hpp"
#include "util/plain_decimal.hpp"

namespace mdal {

// A value line at `line` that holds one plain decimal (`components` 1) or two with blanks
// between them (2), and nothing else before its '\n' (or "\r\n"): the numbers, and where the
// '\n' is. Null for any other line.
[[gnu::always_inline]] inline const char *parsePlainDatLine(const char *line, const char *end, size_t components,
                                                            double numbers[2]) {
  const char *q = readShortPlainDecimal(line, end, numbers[0]);
  if (q == nullptr) return nullptr;
  if (components == 2) {
    const char *second = q;
    while (second != end && isDatBlank(*second)) ++second;
    if (second == q) return nullptr;
    q = readShortPlainDecimal(second, end, numbers[1]);
    if (q == nullptr) return nullptr;
  }
  if (q != end && *q == '\r') ++q;
  return q != end && *q == '\n' ? q : nullptr;
}

// Takers that also take lines parsed the plain way: take.components() numbers a line gives (1 or
// 2) and take.takeParsed(numbers) for such a line, beside take(first, last) for the others.
template <typename Take, typename = void>
struct TakesParsedLines : std::false_type {};
template <typename Take>
struct TakesParsedLines<Take, std::void_t<decltype(std::declval<Take &>().takeParsed(std::declval<const double *>()))>>
    : std::true_type {};

namespace dat_plain {

// The bytes a plain number may span, and a little more: the lines of a 64-byte window are read
// the short way while the text holds that many bytes past the window.
constexpr ptrdiff_t kReach = 32;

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
    uint64_t newlines = newlinesIn64Bytes(start);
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
