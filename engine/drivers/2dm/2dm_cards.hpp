// The line cards of a 2DM file and the space-only tokenizing its lines use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "util/digit_words.hpp"
#include "util/numbers.hpp"
#include "util/plain_decimal.hpp"

namespace mdal::twodm {

enum class TwoDmCard {
  Node,              // ND id x y z
  Triangle,          // E3T id n1 n2 n3 [materials]
  Quad,              // E4Q id n1 .. n4 [materials]
  Triangle6,         // E6T id n1 .. n6 [materials]
  Line,              // E2L id n1 n2 [material]
  Unsupported,       // E3L, E8Q, E9Q
  MaterialsPerElem,  // NUM_MATERIALS_PER_ELEM n
  Other,             // MESH2D, MESHNAME, NS, BEGPARAMDEF, comments ...: ignored
};

// Cards are recognised by their line prefix.
inline TwoDmCard classifyTwoDmLine(std::string_view line) {
  if (line.size() < 2) return TwoDmCard::Other;
  if (line[0] == 'N') {
    if (line[1] == 'D') return TwoDmCard::Node;
    if (line.starts_with("NUM_MATERIALS_PER_ELEM")) return TwoDmCard::MaterialsPerElem;
    return TwoDmCard::Other;
  }
  if (line[0] != 'E' || line.size() < 3) return TwoDmCard::Other;
  std::string_view card = line.substr(0, 3);
  if (card == "E3T") return TwoDmCard::Triangle;
  if (card == "E4Q") return TwoDmCard::Quad;
  if (card == "E6T") return TwoDmCard::Triangle6;
  if (card == "E2L") return TwoDmCard::Line;
  if (card == "E3L" || card == "E8Q" || card == "E9Q") return TwoDmCard::Unsupported;
  return TwoDmCard::Other;
}

inline int faceSizeOf(TwoDmCard card) {
  switch (card) {
    case TwoDmCard::Triangle: return 3;
    case TwoDmCard::Quad: return 4;
    case TwoDmCard::Triangle6: return 6;
    default: return 0;
  }
}

// Splits a line on single spaces, runs of spaces collapsing. Tabs are not separators: MDAL-based
// tools read "1\t2" as one field, so this does too. Numbers read with C atoi/atof semantics on
// each field (numeric prefix, 0 when there is none); the common plain forms are parsed in the
// same pass that finds the field.
class SpaceTokenizer {
 public:
  explicit SpaceTokenizer(std::string_view line) : SpaceTokenizer(line, line.data() + line.size()) {}
  // `readable`, at or after the line's end, bounds the word loads of the numbers: the bytes after
  // a line are its '\r' or '\n' and the lines after it, which end its digits without being taken.
  SpaceTokenizer(std::string_view line, const char *readable)
      : p_(line.data()), end_(line.data() + line.size()), readable_(readable) {}

  bool next(std::string_view &token) {
    if (!skipSpaces()) return false;
    const char *start = p_;
    skipField();
    token = std::string_view(start, static_cast<size_t>(p_ - start));
    return true;
  }

  bool nextInteger(int64_t &value) {
    if (!skipSpaces()) return false;
    const char *start = p_;
    const char *p = p_;
    bool negative = false;
    if (*p == '-' || *p == '+') {
      negative = *p == '-';
      ++p;
    }
    uint64_t magnitude = 0;
    const char *digits = p;
    // Fewer than eight digits with eight bytes of the line from them (most ids and node
    // numbers): read as one word.
    const int inWord =
        digit_words::kAvailable && readable_ - p >= 8 ? digit_words::leadingDigits(digit_words::load(p)) : 8;
    if (inWord > 0 && inWord < 8 && p + inWord <= end_) {
      magnitude = digit_words::value(digit_words::load(p), inWord);
      p += inWord;
    }
    while (p < end_ && static_cast<unsigned char>(*p - '0') < 10 && p - digits < 18)
      magnitude = magnitude * 10 + static_cast<unsigned>(*p++ - '0');
    p_ = p;
    skipField();
    if (p == digits || (p < end_ && static_cast<unsigned char>(*p - '0') < 10)) {
      // No digit where expected (atoi skips blanks first) or too many for the fast loop.
      value = toInt64(std::string_view(start, static_cast<size_t>(p_ - start)));
      return true;
    }
    value = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    return true;
  }

  bool nextDouble(double &value) {
    if (!skipSpaces()) return false;
    // Most coordinates: a short plain decimal, read as the general parser reads it.
    if (const char *stop = readPlainDecimal(p_, readable_, value);
        stop != nullptr && (stop == end_ || (stop < end_ && *stop == ' '))) {
      p_ = stop;
      return true;
    }
    const char *start = p_;
    skipField();
    value = 0;
    if (parseDouble(start, p_, value) == start)
      value = toDouble(std::string_view(start, static_cast<size_t>(p_ - start)));
    return true;
  }

 private:
  bool skipSpaces() {
    while (p_ < end_ && *p_ == ' ') ++p_;
    return p_ < end_;
  }
  void skipField() {
    while (p_ < end_ && *p_ != ' ') ++p_;
  }

  const char *p_;
  const char *end_;
  const char *readable_;
};

}  // namespace mdal::twodm
