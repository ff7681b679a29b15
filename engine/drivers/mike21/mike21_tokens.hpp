// The fields of a MIKE 21 mesh line: separated by spaces or tabs, runs of them collapsing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "util/digit_words.hpp"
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
    if (!takeShortDecimal(value)) {
      const char *after = parseDouble(p_, end_, value);
      if (after == p_) value = 0;
      p_ = after;
      skipField();
    }
    return true;
  }
  bool nextInteger(int64_t &value) {
    if (!skipBlanks()) return false;
    // Plain digits, the whole of nearly every field, without the general parser.
    const char *p = p_;
    uint64_t magnitude = 0;
    const size_t digits = takeDigits(p, magnitude);
    if (digits > 0 && digits <= 18 && (p == end_ || isBlank(*p))) {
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
  static bool isDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

  // The run of digits at `p`, `p` moved past it: how many, their value appended to `number`'s
  // digits (wrapping past 2^64, for runs the callers refuse anyway). A run of up to seven digits
  // with eight bytes of line left, nearly every id and coordinate part, is read as one word.
  size_t takeDigits(const char *&p, uint64_t &number) const {
    if (digit_words::kAvailable && end_ - p >= 8) {
      const uint64_t word = digit_words::load(p);
      const int digits = digit_words::leadingDigits(word);
      if (digits < 8) {
        static constexpr uint64_t kScales[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
        if (digits > 0) number = number * kScales[digits] + digit_words::value(word, digits);
        p += digits;
        return static_cast<size_t>(digits);
      }
    }
    const char *start = p;
    while (p < end_ && isDigit(*p)) number = number * 10 + static_cast<unsigned>(*p++ - '0');
    return static_cast<size_t>(p - start);
  }

  // The whole field when it is a decimal of at most 15 digits ("-12.375", "4200000"), the form of
  // nearly every coordinate, read here without a call. Its digits make an exact double below
  // 2^53 and a power of ten up to 1e15 is exact too, so the one division rounds correctly: the
  // value is parseDouble's to the bit. False, the cursor unmoved, for any other field.
  bool takeShortDecimal(double &value) {
    static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const char *p = p_;
    const bool negative = *p == '-';
    if (negative) ++p;
    uint64_t mantissa = 0;
    size_t digits = takeDigits(p, mantissa), fractionDigits = 0;
    if (digits == 0) return false;
    if (p < end_ && *p == '.') {
      ++p;
      fractionDigits = takeDigits(p, mantissa);
      if (fractionDigits == 0) return false;
      digits += fractionDigits;
    }
    if (digits > 15 || (p < end_ && !isBlank(*p))) return false;
    const double magnitude = static_cast<double>(mantissa) / kPowers[fractionDigits];
    value = negative ? -magnitude : magnitude;
    p_ = p;
    return true;
  }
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
