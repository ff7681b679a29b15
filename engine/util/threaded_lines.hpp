// The next lines of a file, a known number of them, parsed across the engine's threads: each
// window of whole lines is cut into pieces, the lines of every piece counted at once (which gives
// each piece the index of its first line), then every piece parsed at once and what the pieces
// kept joined in file order.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>
#include <vector>

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "util/chunked_line_reader.hpp"
#include "util/line_pieces.hpp"
#include "util/reader_threads.hpp"
#include "util/task_team.hpp"

namespace mdal {

namespace threaded_lines {

// Lines of a piece: its '\n's, and the last line of the file when no '\n' ends it. With SSE2,
// sixteen bytes at a time (a byte counter per lane, summed every 255 blocks): lines of a few dozen
// bytes are counted several times faster than by finding each line end in turn.
inline size_t countLines(std::string_view text) {
  const char *p = text.data(), *end = p + text.size();
  size_t lines = 0;
#if defined(__SSE2__) && defined(__x86_64__)
  const __m128i newline = _mm_set1_epi8('\n');
  while (end - p >= 16) {
    const size_t blocks = std::min<size_t>(static_cast<size_t>(end - p) / 16, 255);
    __m128i counts = _mm_setzero_si128();
    for (size_t b = 0; b < blocks; ++b, p += 16)
      counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)), newline));
    const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
    lines += static_cast<size_t>(_mm_cvtsi128_si64(sums)) +
             static_cast<size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
  }
#endif
  for (; p < end; ++p) lines += *p == '\n';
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

// How a run of lines read in order ended.
struct LinesRead {
  size_t lines = 0;          // lines parsed and joined, in file order
  bool lineRefused = false;  // parse refused the line after them
  bool joinRefused = false;  // join refused what a piece gathered
};

// Calls parse(piece, index, line) for lines index = 0 .. count-1 from the reader's position, in
// no particular order across threads (`piece` tells the calling thread's piece apart, for state
// of its own, and stays below piecesPerWindow(team.size()), which readers size that state by; a
// piece's lines come to it in order), after `prepare(lines)` was told, on the calling thread, how
// many lines the next round will hand out in all. After each round, on the calling thread and
// piece by piece in file order, join(piece, first, end) gathers what the piece kept of its lines
// [first, end) (those before the line parse refused); false ends the reading there. Stops at the
// first line, in file order, that parse refused.
template <typename Prepare, typename Parse, typename Join>
LinesRead parseLinesInOrder(ChunkedLineReader &reader, size_t count, TaskTeam &team, Prepare &&prepare, Parse &&parse,
                            Join &&join) {
  struct Piece {
    std::string_view text;
    size_t lines = 0, first = 0, quota = 0;
    size_t failed = static_cast<size_t>(-1);
    const char *end = nullptr;
  };
  std::vector<std::string_view> spans;
  std::vector<Piece> pieces;
  FirstStop stop;
  LinesRead read;
  while (read.lines < count) {
    const std::string_view block = reader.wholeLines();
    if (block.empty()) break;
    splitAtLineEnds(block, piecesPerWindow(team.size()), minimumChunkBytes(), spans);
    pieces.assign(spans.size(), Piece{});
    for (size_t i = 0; i < spans.size(); ++i) pieces[i].text = spans[i];
    team.run(pieces.size(), [&](size_t i) { pieces[i].lines = threaded_lines::countLines(pieces[i].text); });
    size_t used = 0, taken = 0;
    while (used < pieces.size() && read.lines + taken < count) {
      Piece &piece = pieces[used++];
      piece.first = read.lines + taken;
      piece.quota = std::min(piece.lines, count - read.lines - taken);
      taken += piece.quota;
    }
    prepare(read.lines + taken);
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
    for (size_t i = 0; i < used; ++i) {
      const Piece &piece = pieces[i];
      const bool failed = piece.failed != static_cast<size_t>(-1);
      const size_t end = failed ? piece.failed : piece.first + piece.quota;
      if (!join(i, piece.first, end)) {
        read.lines = piece.first;
        read.joinRefused = true;
        return read;
      }
      if (failed) {
        read.lines = piece.failed;
        read.lineRefused = true;
        return read;
      }
    }
    reader.consume(static_cast<size_t>(pieces[used - 1].end - block.data()));
    read.lines += taken;
  }
  return read;
}

// parseLinesInOrder for readers whose lines each land at a place their index names, so the
// pieces need no joining. Returns the index of the first line, in file order, for which parse
// returned false; else the number of lines read (count, or fewer when the file ends).
template <typename Prepare, typename Parse>
size_t parseLinesThreaded(ChunkedLineReader &reader, size_t count, TaskTeam &team, Prepare &&prepare, Parse &&parse) {
  return parseLinesInOrder(reader, count, team, prepare, parse, [](size_t, size_t, size_t) { return true; }).lines;
}

}  // namespace mdal
