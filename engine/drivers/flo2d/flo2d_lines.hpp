// What the FLO-2D text files share: lines of words, numbered from 1 for the messages, and cells
// named by their CADPTS.DAT numbers, which run 1, 2, 3, ...
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "util/numbers.hpp"
#include "util/text.hpp"

namespace mdal {

// The position among `count` cells of the cell a file numbers `id`; -1 when it names none.
inline long long cellIndex(int64_t id, size_t count) {
  return id >= 1 && static_cast<uint64_t>(id) <= count ? id - 1 : -1;
}
inline long long cellIndex(std::string_view token, size_t count) { return cellIndex(toInt64(token), count); }

// Calls use(tokens, lineNumber) for each line of `text` that is not blank, split at `separators`;
// false as soon as `use` returns false.
template <typename Use>
bool forEachLineOfTokens(std::string_view text, Use use, std::string_view separators = " ") {
  LineReader lines(text);
  std::string_view line;
  std::vector<std::string_view> tokens;
  size_t number = 0;
  while (lines.next(line)) {
    ++number;
    splitTokens(line, tokens, separators);
    if (!tokens.empty() && !use(tokens, number)) return false;
  }
  return true;
}

}  // namespace mdal
