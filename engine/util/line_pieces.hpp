// Cutting a text of whole lines into pieces for several threads.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "util/reader_threads.hpp"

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

// The pieces of a window for readers whose pieces count and parse in one batch, each learning
// where it stands from the counts of the pieces before it: a text that the least text a thread
// takes would cut into several pieces is cut into pieces of a quarter of that, a dozen or more
// per thread. The threads that finish first then wait less for the last piece of the batch (at
// 8 threads that wait came to a sixth of their time); more pieces cost only their counting.
// A smaller text stays one piece, on the calling thread.
inline void splitIntoFinePieces(std::string_view text, unsigned threads, std::vector<std::string_view> &pieces) {
  const size_t least = minimumChunkBytes();
  if (threads <= 1 || text.size() < 2 * least) {
    splitAtLineEnds(text, 1, least, pieces);
    return;
  }
  splitAtLineEnds(text, size_t{16} * threads, least > 4 ? least / 4 : 1, pieces);
}

}  // namespace mdal
