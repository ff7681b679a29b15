// The line cards of a 2DM file and the space-only tokenizing its lines use.
#pragma once

#include <cstddef>
#include <string_view>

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
// tools read "1\t2" as one field, so this does too.
class SpaceTokenizer {
 public:
  explicit SpaceTokenizer(std::string_view line) : p_(line.data()), end_(line.data() + line.size()) {}

  bool next(std::string_view &token) {
    while (p_ < end_ && *p_ == ' ') ++p_;
    if (p_ == end_) return false;
    const char *start = p_;
    while (p_ < end_ && *p_ != ' ') ++p_;
    token = std::string_view(start, static_cast<size_t>(p_ - start));
    return true;
  }

  // Number of tokens left, without consuming them.
  size_t remaining() const {
    SpaceTokenizer copy = *this;
    size_t count = 0;
    std::string_view token;
    while (copy.next(token)) ++count;
    return count;
  }

 private:
  const char *p_;
  const char *end_;
};

}  // namespace mdal::twodm
