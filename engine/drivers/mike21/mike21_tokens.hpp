// The fields of a MIKE 21 mesh line: separated by spaces or tabs, runs of them collapsing.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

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

// True for a field of decimal digits only.
inline bool isDigits(std::string_view field) {
  if (field.empty()) return false;
  for (char c : field)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace mdal::mike21
