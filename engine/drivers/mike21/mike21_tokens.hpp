// The fields of a MIKE 21 mesh line: separated by spaces or tabs, runs of them collapsing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "util/numbers.hpp"

namespace mdal::mike21 {

// The first kMaxFields fields of a line and how many fields it has in all.
class LineFields {
 public:
  static constexpr size_t kMaxFields = 8;

  explicit LineFields(std::string_view line) {
    const char *p = line.data();
    const char *end = p + line.size();
    while (true) {
      while (p < end && (*p == ' ' || *p == '\t' || *p == '\r')) ++p;
      if (p == end) break;
      const char *start = p;
      while (p < end && *p != ' ' && *p != '\t' && *p != '\r') ++p;
      if (count_ < kMaxFields) fields_[count_] = std::string_view(start, static_cast<size_t>(p - start));
      ++count_;
    }
  }

  size_t count() const { return count_; }
  std::string_view operator[](size_t index) const { return fields_[index]; }

 private:
  std::array<std::string_view, kMaxFields> fields_{};
  size_t count_ = 0;
};

// Reads the numbers of a line field by field, in one pass, with atof / atoi semantics: a field's
// numeric prefix counts and a field without one reads as 0.
class FieldCursor {
 public:
  explicit FieldCursor(std::string_view line) : p_(line.data()), end_(line.data() + line.size()) {}

  // False when the line has no more fields.
  bool nextDouble(double &value) {
    if (!skipBlanks()) return false;
    const char *after = parseDouble(p_, end_, value);
    if (after == p_) value = 0;
    p_ = after;
    skipField();
    return true;
  }
  bool nextInteger(int64_t &value) {
    if (!skipBlanks()) return false;
    // Plain digits, the whole of nearly every field, without the general parser.
    const char *p = p_;
    uint64_t magnitude = 0;
    while (p < end_ && static_cast<unsigned char>(*p - '0') < 10 && p - p_ < 18)
      magnitude = magnitude * 10 + static_cast<unsigned>(*p++ - '0');
    if (p > p_ && (p == end_ || isBlank(*p))) {
      value = static_cast<int64_t>(magnitude);
    } else {
      const char *after = parseInt64(p_, end_, value);
      if (after == p_) value = 0;
      p = after;
    }
    p_ = p;
    skipField();
    return true;
  }
  // True when nothing but blanks is left.
  bool atEnd() { return !skipBlanks(); }

 private:
  static bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
  bool skipBlanks() {
    while (p_ < end_ && isBlank(*p_)) ++p_;
    return p_ < end_;
  }
  void skipField() {
    while (p_ < end_ && !isBlank(*p_)) ++p_;
  }

  const char *p_;
  const char *end_;
};

// True for a field of decimal digits only.
inline bool isDigits(std::string_view field) {
  if (field.empty()) return false;
  for (char c : field)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace mdal::mike21
