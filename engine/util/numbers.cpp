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

}  // namespace

const char *parseDouble(const char *first, const char *last, double &value) {
  // std::from_chars rejects a leading '+', which atof and the files written by other tools use.
  const char *start = first;
  if (start != last && *start == '+') {
    ++start;
    if (start != last && (*start == '-' || *start == '+')) return first;
  }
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
