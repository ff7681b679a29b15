#include "drivers/gdal/vector_band_name.hpp"

#include <array>
#include <string_view>

#include "util/text.hpp"

namespace mdal {

namespace {

// One way a name marks a component: where the phrase must stand, and what takes its place.
struct ComponentPhrase {
  std::string_view phrase;  // lower case
  bool prefixOnly;
  std::string_view replacement;
};

// Longer phrases first, so "u-component of wind" loses "u-component of", not just "u-component".
constexpr std::array<ComponentPhrase, 10> kXPhrases{{
    {"u wind component", false, "wind"},
    {"u-component of", false, ""},
    {"u component of", false, ""},
    {"u-component", false, ""},
    {"u component", false, ""},
    {"x-component of", false, ""},
    {"x component of", false, ""},
    {"x-component", false, ""},
    {"x component", false, ""},
    {"u-", true, ""},
}};
constexpr std::array<ComponentPhrase, 10> kYPhrases{{
    {"v wind component", false, "wind"},
    {"v-component of", false, ""},
    {"v component of", false, ""},
    {"v-component", false, ""},
    {"v component", false, ""},
    {"y-component of", false, ""},
    {"y component of", false, ""},
    {"y-component", false, ""},
    {"y component", false, ""},
    {"v-", true, ""},
}};
constexpr std::array<std::string_view, 3> kXWords{"x-", "eastward", "zonal"};
constexpr std::array<std::string_view, 3> kYWords{"y-", "northward", "meridional"};

// The name with the first matching phrase of `phrases` or word of `words` replaced; false when none
// of them occurs.
template <size_t P, size_t W>
bool removeComponentWords(const std::string &name, const std::array<ComponentPhrase, P> &phrases,
                          const std::array<std::string_view, W> &words, std::string &rest) {
  const std::string lower = toLower(name);
  auto cut = [&](size_t at, size_t length, std::string_view replacement) {
    rest = name.substr(0, at) + std::string(replacement) + name.substr(at + length);
    return true;
  };
  for (const ComponentPhrase &candidate : phrases) {
    const size_t at = lower.find(candidate.phrase);
    if (at == std::string::npos || (candidate.prefixOnly && at != 0)) continue;
    return cut(at, candidate.phrase.size(), candidate.replacement);
  }
  for (std::string_view word : words) {
    const bool prefixOnly = word.back() == '-';
    const size_t at = lower.find(word);
    if (at == std::string::npos || (prefixOnly && at != 0)) continue;
    return cut(at, word.size(), "");
  }
  return false;
}

}  // namespace

VectorBandName parseVectorBandName(const std::string &bandName) {
  VectorBandName result;
  std::string rest;
  if (removeComponentWords(bandName, kXPhrases, kXWords, rest))
    result.component = VectorComponent::X;
  else if (removeComponentWords(bandName, kYPhrases, kYWords, rest))
    result.component = VectorComponent::Y;
  else {
    result.groupName = bandName;
    return result;
  }
  result.groupName = std::string(trim(rest));
  return result;
}

}  // namespace mdal
