// The next lines of a file, a known number of them, parsed across the engine's threads: each
// window of whole lines is cut into pieces, the lines of every piece counted at once (which gives
// each piece the index of its first line), then every piece parsed at once. For readers whose
// lines each land at a place their index names, so the pieces need no joining.
#pragma once

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "util/chunked_line_reader.hpp"
#include "util/line_pieces.hpp"
#include "util/reader_threads.hpp"
#include "util/task_team.hpp"

namespace mdal {

namespace threaded_lines {

// Lines of a piece: its '\n's, and the last line of the file when no '\n' ends it.
inline size_t countLines(std::string_view text) {
  size_t lines = 0;
  for (const char *p = text.data(), *end = p + text.size();
       (p = static_cast<const char *>(std::memchr(p, '\n', static_cast<size_t>(end - p)))) != nullptr; ++p)
    ++lines;
  return lines + (!text.empty() && text.back() != '\n');
}

// The next line of [p, end) as ChunkedLineReader::next gives it; `p` moves past its '\n'.
inline std::string_view takeLine(const char *&p, const char *end) {
  const char *newline = static_cast<const char *>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
  if (newline == nullptr) newline = end;
  std::string_view line(p, static_cast<size_t>(newline - p));
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  p = newline == end ? end : newline + 1;
  return line;
}

}  // namespace threaded_lines

// Calls parse(piece, index, line) for lines index = 0 .. count-1 from the reader's position, in
// no particular order across threads (`piece` tells the calling thread's piece apart, for state
// of its own), after `prepare(lines)` was told, on the calling thread, how many lines the next
// round will hand out in all. Returns the index of the first line, in file order, for which
// parse returned false; else the number of lines read (count, or fewer when the file ends).
template <typename Prepare, typename Parse>
size_t parseLinesThreaded(ChunkedLineReader &reader, size_t count, TaskTeam &team, Prepare &&prepare, Parse &&parse) {
  struct Piece {
    std::string_view text;
    size_t lines = 0, first = 0, quota = 0;
    size_t failed = static_cast<size_t>(-1);
    const char *end = nullptr;
  };
  std::vector<std::string_view> spans;
  std::vector<Piece> pieces;
  FirstStop stop;
  size_t index = 0;
  while (index < count) {
    const std::string_view block = reader.wholeLines();
    if (block.empty()) break;
    splitAtLineEnds(block, piecesPerWindow(team.size()), minimumChunkBytes(), spans);
    pieces.assign(spans.size(), Piece{});
    for (size_t i = 0; i < spans.size(); ++i) pieces[i].text = spans[i];
    team.run(pieces.size(), [&](size_t i) { pieces[i].lines = threaded_lines::countLines(pieces[i].text); });
    size_t used = 0, taken = 0;
    while (used < pieces.size() && index + taken < count) {
      Piece &piece = pieces[used++];
      piece.first = index + taken;
      piece.quota = std::min(piece.lines, count - index - taken);
      taken += piece.quota;
    }
    prepare(index + taken);
    stop.reset();
    team.run(used, [&](size_t i) {
      Piece &piece = pieces[i];
      const char *p = piece.text.data(), *end = p + piece.text.size();
      for (size_t k = 0; k < piece.quota; ++k) {
        if (k % 4096 == 0 && stop.stoppedBefore(i)) break;
        if (!parse(i, piece.first + k, threaded_lines::takeLine(p, end))) {
          piece.failed = piece.first + k;
          stop.stopAt(i);
          break;
        }
      }
      piece.end = p;
    });
    for (size_t i = 0; i < used; ++i)
      if (pieces[i].failed != static_cast<size_t>(-1)) return pieces[i].failed;
    reader.consume(static_cast<size_t>(pieces[used - 1].end - block.data()));
    index += taken;
  }
  return index;
}

}  // namespace mdal
