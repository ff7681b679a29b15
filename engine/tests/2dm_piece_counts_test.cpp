// Counting a piece of a 2DM file finds its line ends many bytes at a time: the counts must be
// those of finding each line end in turn, wherever the lines fall against the blocks scanned.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "drivers/2dm/2dm_cards.hpp"
#include "drivers/2dm/2dm_piece.hpp"

namespace {

using mdal::twodm::PieceCounts;
using mdal::twodm::TwoDmCard;

// Line after line, each line end found by a search of its own.
PieceCounts countLineByLine(std::string_view text) {
  PieceCounts counts;
  for (const char *p = text.data(), *end = p + text.size(); p < end;) {
    const char *newline = static_cast<const char *>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    if (newline == nullptr) newline = end;
    std::string_view line(p, static_cast<size_t>(newline - p));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const size_t bytes = static_cast<size_t>(newline + 1 - p);
    p = newline + 1;
    const TwoDmCard card = mdal::twodm::classifyTwoDmLine(line);
    if (card == TwoDmCard::Node) {
      ++counts.nodes;
      counts.nodeBytes += bytes;
    } else if (card == TwoDmCard::Line) {
      ++counts.edges;
      counts.edgeBytes += bytes;
    } else if (const int size = mdal::twodm::faceSizeOf(card); size > 0) {
      ++counts.faces;
      counts.faceIndices += static_cast<size_t>(size);
      counts.faceBytes += bytes;
    } else if (card == TwoDmCard::MaterialsPerElem) {
      counts.endsAtMaterialCard = true;
      return counts;
    } else if (card == TwoDmCard::Unsupported) {
      return counts;
    }
  }
  return counts;
}

void expectSameCounts(std::string_view text, const std::string &what) {
  const PieceCounts expected = countLineByLine(text), got = mdal::twodm::countTwoDmPiece(text);
  EXPECT_EQ(got.nodes, expected.nodes) << what;
  EXPECT_EQ(got.faces, expected.faces) << what;
  EXPECT_EQ(got.faceIndices, expected.faceIndices) << what;
  EXPECT_EQ(got.edges, expected.edges) << what;
  EXPECT_EQ(got.nodeBytes, expected.nodeBytes) << what;
  EXPECT_EQ(got.faceBytes, expected.faceBytes) << what;
  EXPECT_EQ(got.edgeBytes, expected.edgeBytes) << what;
  EXPECT_EQ(got.endsAtMaterialCard, expected.endsAtMaterialCard) << what;
}

TEST(TwoDmPieceCounts, EveryCutOfMixedLinesCountsAsLineByLine) {
  const char *lines[] = {"ND 1 500000.000 4200000.000 10.0000",
                         "E3T 1 1 2 3 1",
                         "E4Q 2 1 2 3 4 1",
                         "E6T 3 1 2 3 4 5 6",
                         "E2L 4 1 2 1",
                         "NS 1 2 -3",
                         "",
                         "N",
                         "E",
                         "E3",
                         "ND",
                         "MESHNAME \"a mesh whose name runs on for well beyond sixty-four bytes, past a block\""};
  const char *rare[] = {"E9Q 1 1 2 3 4 5 6 7 8 9", "NUM_MATERIALS_PER_ELEM 2"};
  std::mt19937 random(14);
  for (int round = 0; round < 40; ++round) {
    std::string text;
    const bool crlf = round % 2 == 1;
    while (text.size() < 600) {
      // Now and then a card that ends the counting, in a later round only once most lines are in.
      const bool ending = round % 4 == 3 && text.size() > 400 && random() % 8 == 0;
      text += ending ? rare[random() % 2] : lines[random() % (sizeof lines / sizeof *lines)];
      text += crlf ? "\r\n" : "\n";
    }
    // Every length: the last line cut anywhere, with or without its line end.
    for (size_t length = 0; length <= text.size(); ++length)
      expectSameCounts(std::string_view(text.data(), length),
                       "round " + std::to_string(round) + ", " + std::to_string(length) + " bytes");
  }
}

// Ids at the ends of the 64-bit range: the id after the largest one is none, and no sum of them
// may overflow (a fuzzed file numbered a node 9223372036854775807 and another after it).
TEST(TwoDmIdRun, IdsAtTheEndsOfTheRangeFollowOnlyWhenTheyDo) {
  constexpr int64_t kLargest = std::numeric_limits<int64_t>::max(), kSmallest = std::numeric_limits<int64_t>::min();
  mdal::twodm::IdRun run;
  run.add(kLargest - 1);
  run.add(kLargest);
  EXPECT_TRUE(run.consecutive);
  run.add(kSmallest);
  EXPECT_FALSE(run.consecutive);
  ASSERT_EQ(run.count, 3u);
  EXPECT_EQ(run.at(0), kLargest - 1);
  EXPECT_EQ(run.at(1), kLargest);
  EXPECT_EQ(run.at(2), kSmallest);

  mdal::twodm::IdRun fromTheSmallest;
  fromTheSmallest.add(kSmallest);
  fromTheSmallest.add(kLargest);
  EXPECT_FALSE(fromTheSmallest.consecutive);
}

}  // namespace
