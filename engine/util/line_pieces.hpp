// Cutting a text of whole lines into pieces for several threads.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace mdal {

// Splits `text` into at most `maxPieces` pieces of at least about `minBytes` each, every cut just
// after a '\n', so each piece is whole lines. The pieces cover the text in order, without gaps.
inline void splitAtLineEnds(std::string_view text, size_t maxPieces, size_t minBytes,
                            std::vector<std::string_view> &pieces) {
  pieces.clear();
  if (text.empty()) return;
  if (minBytes == 0) minBytes = 1;
  size_t count = text.size() / minBytes;
  if (count > maxPieces) count = maxPieces;
  if (count < 1) count = 1;
  const size_t target = text.size() / count;
  size_t begin = 0;
  for (size_t piece = 1; piece < count && begin < text.size(); ++piece) {
    size_t cut = begin + target > piece * target ? begin + target : piece * target;
    if (cut >= text.size()) break;
    const size_t newline = text.find('\n', cut - 1);
    if (newline == std::string_view::npos || newline + 1 >= text.size()) break;
    pieces.push_back(text.substr(begin, newline + 1 - begin));
    begin = newline + 1;
  }
  pieces.push_back(text.substr(begin));
}

}  // namespace mdal
