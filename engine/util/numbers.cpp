#include "util/numbers.hpp"

#include <cstdlib>
#include <limits>
#include <string>

namespace mdal {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

const char *skipBlanks(const char *first, const char *last) {
  while (first != last && isBlank(*first)) ++first;
  return first;
}

bool isDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

// Powers of ten that a double holds exactly.
constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The plain decimals that fill mesh and result files ("2.0304", "-17", "4.5e3") in one pass.
// A mantissa below 2^53 and a power of ten up to 1e22 are both exact doubles, so one multiply
// or divide rounds correctly (Clinger's fast path) and the result equals from_chars's to the
// bit. Anything else (more digits, a larger exponent, nan, inf, a malformed exponent) returns
// nullptr for the general parser to take.
const char *parsePlainDecimal(const char *p, const char *last, double &value) {
  constexpr uint64_t kExactMantissa = uint64_t{1} << 53;
  const bool negative = p != last && *p == '-';
  if (negative) ++p;
  uint64_t mantissa = 0;
  int digits = 0;
  int exponent = 0;
  const char *integral = p;
  for (; p != last && isDigit(*p); ++p, ++digits) mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
  bool anyDigit = p != integral;
  if (p != last && *p == '.') {
    const char *fraction = ++p;
    for (; p != last && isDigit(*p); ++p, ++digits) mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
    exponent = -static_cast<int>(p - fraction);
    anyDigit = anyDigit || p != fraction;
  }
  if (!anyDigit || digits > 19 || mantissa >= kExactMantissa) return nullptr;
  if (p != last && (*p == 'e' || *p == 'E')) {
    const char *q = p + 1;
    const bool negativeExponent = q != last && *q == '-';
    if (q != last && (*q == '-' || *q == '+')) ++q;
    if (q == last || !isDigit(*q)) return nullptr;
    int written = 0;
    for (; q != last && isDigit(*q); ++q) {
      if (written > 1000) return nullptr;
      written = written * 10 + (*q - '0');
    }
    exponent += negativeExponent ? -written : written;
    p = q;
  }
  if (exponent < -22 || exponent > 22) return nullptr;
  double result = static_cast<double>(mantissa);
  result = exponent < 0 ? result / kExactPowers[-exponent] : result * kExactPowers[exponent];
  value = negative ? -result : result;
  return p;
}

// "0x..." after an optional sign: atof reads hexadecimal numbers ("0x10" is 16, "0x1p3" is 8),
// where from_chars would stop at the x.
bool isHexadecimal(const char *p, const char *last) {
  if (p != last && (*p == '-' || *p == '+')) ++p;
  return last - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
}

bool isHexadecimalFloatCharacter(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == 'x' || c == 'X' || c == 'p' ||
         c == 'P' || c == '.' || c == '+' || c == '-';
}

// strtod on the hexadecimal number at `first`; `first` when nothing was read. Only the number's
// own characters are copied to give strtod its NUL.
const char *parseHexadecimal(const char *first, const char *last, double &value) {
  const char *tokenEnd = first;
  while (tokenEnd != last && isHexadecimalFloatCharacter(*tokenEnd)) ++tokenEnd;
  const std::string copy(first, tokenEnd);
  char *end = nullptr;
  const double parsed = std::strtod(copy.c_str(), &end);
  if (end == copy.c_str()) return first;
  value = parsed;
  return first + (end - copy.c_str());
}

}  // namespace

const char *parseDouble(const char *first, const char *last, double &value) {
  // std::from_chars rejects a leading '+', which atof and the files written by other tools use.
  const char *start = first;
  if (start != last && *start == '+') {
    ++start;
    if (start != last && (*start == '-' || *start == '+')) return first;
  }
  if (isHexadecimal(start, last)) {
    const char *end = parseHexadecimal(start, last, value);
    return end == start ? first : end;
  }
  if (const char *end = parsePlainDecimal(start, last, value)) return end;
  double parsed = 0.0;
  auto [end, error] = std::from_chars(start, last, parsed, std::chars_format::general);
  if (end == start) return first;
  if (error == std::errc::result_out_of_range) {
    // Overflow and underflow: atof gives +-HUGE_VAL or a denormal/zero; strtod does exactly that.
    const std::string copy(first, end);
    parsed = std::strtod(copy.c_str(), nullptr);
  }
  value = parsed;
  return end;
}

const char *parseInt64(const char *first, const char *last, int64_t &value) {
  const char *start = first;
  bool negative = false;
  if (start != last && (*start == '+' || *start == '-')) {
    negative = *start == '-';
    ++start;
  }
  uint64_t magnitude = 0;
  auto [end, error] = std::from_chars(start, last, magnitude);
  if (end == start) return first;
  constexpr uint64_t kMaxPositive = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  if (error == std::errc::result_out_of_range || magnitude > kMaxPositive + (negative ? 1 : 0)) {
    value = negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
  } else if (negative) {
    value = static_cast<int64_t>(0 - magnitude);
  } else {
    value = static_cast<int64_t>(magnitude);
  }
  return end;
}

double toDouble(std::string_view token) {
  const char *first = skipBlanks(token.data(), token.data() + token.size());
  double value = 0.0;
  parseDouble(first, token.data() + token.size(), value);
  return value;
}

int64_t toInt64(std::string_view token) {
  const char *first = skipBlanks(token.data(), token.data() + token.size());
  int64_t value = 0;
  parseInt64(first, token.data() + token.size(), value);
  return value;
}

int toInt(std::string_view token) {
  const int64_t value = toInt64(token);
  if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (value < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(value);
}

}  // namespace mdal
