// The value lines of a DAT time step spread over the engine's threads. A window of the file is
// cut into pieces of whole lines; the filled lines of every piece are counted at once, which
// gives each piece the index of its first value; then every piece parses its lines at once into
// the places those indices name. The values, and where a card line cuts the time step short,
// are those of reading line by line, at any thread count.
#pragma once

#include <cstddef>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <string_view>
#include <vector>

#include "drivers/ascii_dat/dat_plain_lines.hpp"
#include "drivers/ascii_dat/dat_value_lines.hpp"
#include "util/chunked_line_reader.hpp"
#include "util/line_pieces.hpp"
#include "util/piece_counts.hpp"
#include "util/prefault.hpp"
#include "util/reader_threads.hpp"
#include "util/task_team.hpp"

namespace mdal {

// Filled lines of [p, end) before the first card line, and whether one ends them.
struct DatLineCount {
  size_t filled = 0;
  bool endsAtCard = false;
};

namespace dat_lines {

inline bool startsValue(unsigned char c) {
  return static_cast<unsigned>(c - '0') < 10u || c == '+' || c == '-' || c == '.';
}

// Newlines of [p, p + size), and whether a byte after one (within the range) starts no number.
inline size_t countNewlines(const unsigned char *p, size_t size, bool &odd) {
  size_t newlines = 0;
  size_t i = 0;
#ifdef __SSE2__
  // Sixteen bytes at a time: the newlines, counted per byte lane (summed before a lane could
  // overflow), and the mask of bytes that start a number, to check the byte after each newline.
  const __m128i newline = _mm_set1_epi8('\n'), zero = _mm_set1_epi8('0'), nine = _mm_set1_epi8(9);
  const __m128i plus = _mm_set1_epi8('+'), minus = _mm_set1_epi8('-'), dot = _mm_set1_epi8('.');
  unsigned carry = 0, oddBits = 0;  // carry: a newline in the last byte of the block before
  while (i + 16 <= size) {
    __m128i lanes = _mm_setzero_si128();
    for (int block = 0; block < 255 && i + 16 <= size; ++block, i += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
      const __m128i isNewline = _mm_cmpeq_epi8(bytes, newline);
      lanes = _mm_sub_epi8(lanes, isNewline);
      const __m128i offset = _mm_sub_epi8(bytes, zero);
      const __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(offset, nine), offset);
      const __m128i sign = _mm_or_si128(_mm_cmpeq_epi8(bytes, plus), _mm_cmpeq_epi8(bytes, minus));
      const unsigned startMask =
          static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(digit, _mm_or_si128(sign, _mm_cmpeq_epi8(bytes, dot)))));
      const unsigned newlineMask = static_cast<unsigned>(_mm_movemask_epi8(isNewline));
      oddBits |= ((newlineMask << 1) | carry) & ~startMask & 0xFFFFu;
      carry = newlineMask >> 15;
    }
    const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
    newlines +=
        static_cast<size_t>(_mm_cvtsi128_si32(sums)) + static_cast<size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
  }
  if (oddBits != 0 || (carry != 0 && i < size && !startsValue(p[i]))) odd = true;
#endif
  for (; i < size; ++i) {
    if (p[i] != '\n') continue;
    ++newlines;
    if (i + 1 < size && !startsValue(p[i + 1])) odd = true;
  }
  return newlines;
}

}  // namespace dat_lines

// The filled lines of a piece whose every line begins with a number and ends with '\n' (the
// usual run of values): its newlines, counted many bytes at a time; taking such short lines one
// by one costs about as much as parsing them. False for any other piece.
inline bool countPlainValueLines(std::string_view piece, size_t &lines) {
  if (piece.empty() || piece.back() != '\n') return false;
  const auto *p = reinterpret_cast<const unsigned char *>(piece.data());
  bool odd = !dat_lines::startsValue(p[0]);
  // The final '\n' is left out, so no byte after it is looked at.
  const size_t newlines = dat_lines::countNewlines(p, piece.size() - 1, odd) + 1;
  if (odd) return false;
  lines = newlines;
  return true;
}

inline DatLineCount countDatValueLines(std::string_view piece) {
  DatLineCount count;
  if (countPlainValueLines(piece, count.filled)) return count;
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

// The start of `block` (whole lines) that likely holds the next `lines` lines, judged from the
// length of its first lines, with a little to spare: the window holds several time steps, and
// cutting only the step's own text into pieces keeps every thread busy with it. A guess too
// short costs one more round; the lines are still read in order.
inline std::string_view linesLikelyNeeded(std::string_view block, size_t lines) {
  constexpr size_t kSample = size_t{64} << 10;
  if (block.size() <= 2 * kSample) return block;
  bool odd = false;  // (not asked)
  const size_t sampled = dat_lines::countNewlines(reinterpret_cast<const unsigned char *>(block.data()), kSample, odd);
  if (sampled == 0) return block;
  const double bytesPerLine = static_cast<double>(kSample) / static_cast<double>(sampled);
  const double wanted = static_cast<double>(lines) * bytesPerLine * 1.05 + kSample;
  if (wanted >= static_cast<double>(block.size())) return block;
  const size_t newline = block.find('\n', static_cast<size_t>(wanted));
  return newline == std::string_view::npos ? block : block.substr(0, newline + 1);
}

// Calls take(first, last) for each of the next `count` filled lines, as forEachDatValueLine
// does, but stops at a card line; `takerAt(i)` gives the callable that takes the lines from the
// i-th on (one per piece, so each thread has its own). Returns how many lines were taken. The
// pages of `ahead` (the room the next time step will fill) are faulted in first thing in the
// first batch, each large page on the thread that starts it while the others parse, and `ahead`
// emptied: faulted in as the pieces write into it, a large page keeps every thread waiting.
template <typename TakerAt>
size_t forEachDatValueLineThreaded(ChunkedLineReader &reader, size_t count, TaskTeam &team, TakerAt &&takerAt,
                                   PrefaultBatch &ahead) {
  size_t done = 0;
  std::vector<std::string_view> pieces;
  PieceCounts<DatLineCount> counts;
  std::vector<const char *> lastEnd;
  while (done < count) {
    const std::string_view block = linesLikelyNeeded(reader.wholeLines(), count - done);
    if (block.empty()) break;
    splitIntoFinePieces(block, team.size(), pieces);
    if (pieces.size() == 1) {
      // One piece: the plain line-by-line loop, with no counting pass first.
      auto take = takerAt(done);
      bool atCard = false;
      const char *p = block.data();
      done += takeDatValueLines(p, p + block.size(), count - done, take, atCard);
      if (atCard) return done;
      reader.consume(done == count ? static_cast<size_t>(p - block.data()) : block.size());
      continue;
    }
    // One batch counts and parses: each piece counts its lines, learns from the counts of the
    // pieces before it (counting any not counted yet) where its lines stand in the time step,
    // and parses those the step still needs.
    const size_t needed = count - done;
    counts.reset(pieces.size());
    lastEnd.assign(pieces.size(), nullptr);
    auto countPiece = [&](size_t j) { return countDatValueLines(pieces[j]); };
    const size_t prefaults = ahead.parts();
    team.run(prefaults + pieces.size(), [&](size_t task) {
      if (task < prefaults) {
        ahead.runPart(task);
        return;
      }
      const size_t i = task - prefaults;
      const DatLineCount own = counts.of(i, countPiece);
      size_t before = 0;
      for (size_t j = 0; j < i; ++j) {
        const DatLineCount earlier = counts.of(j, countPiece);
        before += earlier.filled;
        // The step ends before this piece: at a card, or with its last line.
        if (earlier.endsAtCard || before >= needed) return;
      }
      auto take = takerAt(done + before);
      const size_t quota = std::min(own.filled, needed - before);
      // (no card among the lines counted)
      bool atCard = false;
      const char *p = pieces[i].data();
      takeDatValueLines(p, p + pieces[i].size(), quota, take, atCard);
      lastEnd[i] = p;
    });
    ahead.clear();
    // Which pieces the time step took, and whether a card cut it short.
    bool atCard = false;
    size_t taken = 0, used = 0;
    while (used < pieces.size() && taken < needed) {
      const DatLineCount &counted = counts.counted(used++);
      taken += std::min(counted.filled, needed - taken);
      if (counted.endsAtCard && taken < needed) {
        atCard = true;
        break;
      }
    }
    done += taken;
    if (atCard) return done;
    reader.consume(done == count ? static_cast<size_t>(lastEnd[used - 1] - block.data()) : block.size());
  }
  return done;
}

}  // namespace mdal
