/*
 * Formats doubles and integers with std::to_chars into a caller's buffer, without a terminating
 * zero. A finite double is first split into sign, digits and decimal exponent, and
 * formatCoordinate then places the point itself or falls back to exponent notation.
 */
#include "drivers/2dm/number_format.hpp"

#include <charconv>
#include <cmath>
#include <cstring>

namespace mdal::twodm {

namespace {

// The shortest digits that read back as `value` and the decimal exponent of the first one,
// taken from to_chars' scientific form "d.ddde+XX".
struct ShortestDigits {
  char digits[20];
  int count = 0;
  int exponent = 0;
  bool negative = false;
};

// Needs a finite value, as the parse relies on an 'e'. 123456.123456789 gives the digits
// 123456123456789 and exponent 5.
ShortestDigits shortestDigits(double value) {
  char text[kFormattedNumberMaximum];
  char *end = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific).ptr;
  ShortestDigits result;
  const char *p = text;
  if (*p == '-') {
    result.negative = true;
    ++p;
  }
  for (; p < end && *p != 'e'; ++p)
    if (*p != '.') result.digits[result.count++] = *p;
  int exponent = 0;
  // from_chars rejects a leading '+', so it is stepped over; a '-' is left for it to read.
  std::from_chars(p + 1 + (p[1] == '+'), end, exponent);
  result.exponent = exponent;
  return result;
}

}  // namespace

char *formatCoordinate(char *out, double value) {
  if (std::isnan(value)) {
    std::memcpy(out, "nan", 3);
    return out + 3;
  }
  if (std::isinf(value)) {
    if (value < 0) *out++ = '-';
    std::memcpy(out, "inf", 3);
    return out + 3;
  }
  ShortestDigits d = shortestDigits(value);
  // %g switches to exponent notation below 1e-4 and from 10^precision on.
  int precision = d.count > 16 ? d.count : 16;
  // 1e15 is written out in full, while 1e16 and 0.00001 become 1e+16 and 1e-05.
  if (d.exponent < -4 || d.exponent >= precision)
    return std::to_chars(out, out + kFormattedNumberMaximum, value, std::chars_format::scientific).ptr;

  if (d.negative) *out++ = '-';
  if (d.exponent < 0) {
    *out++ = '0';
    *out++ = '.';
    // For 0.001 the exponent is -3, so two zeros precede the digit.
    for (int i = -1; i > d.exponent; --i) *out++ = '0';
    std::memcpy(out, d.digits, d.count);
    return out + d.count;
  }
  int integerDigits = d.exponent + 1;
  // No fraction: 1200 has digits 12 and exponent 3, so two zeros are appended.
  if (d.count <= integerDigits) {
    std::memcpy(out, d.digits, d.count);
    out += d.count;
    for (int i = d.count; i < integerDigits; ++i) *out++ = '0';
    return out;
  }
  std::memcpy(out, d.digits, integerDigits);
  out += integerDigits;
  *out++ = '.';
  std::memcpy(out, d.digits + integerDigits, d.count - integerDigits);
  return out + (d.count - integerDigits);
}

char *formatInteger(char *out, int64_t value) { return std::to_chars(out, out + 20, value).ptr; }

}  // namespace mdal::twodm
