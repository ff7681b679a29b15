// The value lines of a DAT time step spread over the engine's threads. A window of the file is
// cut into pieces of whole lines; the filled lines of every piece are counted at once, which
// gives each piece the index of its first value; then every piece parses its lines at once into
// the places those indices name. The values, and where a card line cuts the time step short,
// are those of reading line by line, at any thread count.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "drivers/ascii_dat/dat_value_lines.hpp"
#include "util/chunked_line_reader.hpp"
#include "util/line_pieces.hpp"
#include "util/reader_threads.hpp"
#include "util/task_team.hpp"

namespace mdal {

// Filled lines of [p, end) before the first card line, and whether one ends them.
struct DatLineCount {
  size_t filled = 0;
  bool endsAtCard = false;
};

// The next filled line of [p, end) as [first, last) without its blanks; false when none is left.
// `p` moves to the end of that line.
inline bool nextDatValueLine(const char *&p, const char *end, const char *&first, const char *&last) {
  while (p != end && isDatTrimmed(*p)) ++p;
  if (p == end) return false;
  const char *lineEnd = static_cast<const char *>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
  if (lineEnd == nullptr) lineEnd = end;
  first = p;
  last = lineEnd;
  while (isDatTrimmed(last[-1])) --last;  // stops at *first, which is not blank
  p = lineEnd;
  return true;
}

inline DatLineCount countDatValueLines(std::string_view piece) {
  DatLineCount count;
  const char *p = piece.data(), *end = p + piece.size(), *first, *last;
  while (nextDatValueLine(p, end, first, last)) {
    if (startsWithDatCard(std::string_view(first, static_cast<size_t>(last - first)))) {
      count.endsAtCard = true;
      break;
    }
    ++count.filled;
  }
  return count;
}

// Calls take(first, last) for each of the next `count` filled lines, as forEachDatValueLine
// does, but stops at a card line; `takerAt(i)` gives the callable that takes the lines from the
// i-th on (one per piece, so each thread has its own). Returns how many lines were taken.
template <typename TakerAt>
size_t forEachDatValueLineThreaded(ChunkedLineReader &reader, size_t count, TaskTeam &team, TakerAt &&takerAt) {
  size_t done = 0;
  std::vector<std::string_view> pieces;
  std::vector<DatLineCount> counts;
  std::vector<size_t> firstIndex, quota;
  std::vector<const char *> lastEnd;
  while (done < count) {
    const std::string_view block = reader.wholeLines();
    if (block.empty()) break;
    splitAtLineEnds(block, piecesPerWindow(team.size()), minimumChunkBytes(), pieces);
    if (pieces.size() == 1) {
      // One piece: the plain line-by-line loop, with no counting pass first.
      auto take = takerAt(done);
      bool atCard = false;
      const char *p = block.data(), *end = p + block.size(), *first, *last;
      while (done < count && nextDatValueLine(p, end, first, last)) {
        if (startsWithDatCard(std::string_view(first, static_cast<size_t>(last - first)))) {
          atCard = true;
          break;
        }
        take(first, last);
        ++done;
      }
      if (atCard) return done;
      reader.consume(done == count ? static_cast<size_t>(p - block.data()) : block.size());
      continue;
    }
    counts.assign(pieces.size(), DatLineCount{});
    team.run(pieces.size(), [&](size_t i) { counts[i] = countDatValueLines(pieces[i]); });
    // Which pieces the time step still needs, and how many lines of each.
    firstIndex.clear();
    quota.clear();
    bool atCard = false;
    size_t taken = 0;
    for (size_t i = 0; i < pieces.size() && done + taken < count; ++i) {
      firstIndex.push_back(done + taken);
      quota.push_back(std::min(counts[i].filled, count - done - taken));
      taken += quota.back();
      if (counts[i].endsAtCard && done + taken < count) {
        atCard = true;
        break;
      }
    }
    lastEnd.assign(quota.size(), nullptr);
    team.run(quota.size(), [&](size_t i) {
      auto take = takerAt(firstIndex[i]);
      const char *p = pieces[i].data(), *end = p + pieces[i].size(), *first, *last;
      for (size_t k = 0; k < quota[i] && nextDatValueLine(p, end, first, last); ++k) take(first, last);
      lastEnd[i] = p;
    });
    done += taken;
    if (atCard) return done;
    reader.consume(done == count ? static_cast<size_t>(lastEnd.back() - block.data()) : block.size());
  }
  return done;
}

}  // namespace mdal
