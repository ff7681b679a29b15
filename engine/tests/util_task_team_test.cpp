// The pieces the threaded readers cut and the team that runs them: every byte in exactly one
// piece, every cut after a line end; every task run once whatever the team's size; an exception
// in a task reaches the caller.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

#include "util/line_pieces.hpp"
#include "util/task_team.hpp"

namespace {

TEST(SplitAtLineEnds, PiecesCoverTheTextAndEndAfterANewline) {
  std::string text;
  // Line lengths run from 0 to 12, so empty lines occur among the possible cuts.
  for (int i = 0; i < 200; ++i) text += std::string(static_cast<size_t>(i % 13), 'x') + "\n";
  for (const std::string &sample : {text, text + "no newline at the end", std::string("\n\n\n"), std::string("one")}) {
    for (size_t maxPieces : {1u, 2u, 3u, 8u, 64u}) {
      for (size_t minBytes : {0u, 1u, 7u, 100u, 100000u}) {
        std::vector<std::string_view> pieces;
        mdal::splitAtLineEnds(sample, maxPieces, minBytes, pieces);
        ASSERT_FALSE(pieces.empty());
        // maxPieces is an upper bound only: a short text, or a large minBytes, may give fewer.
        EXPECT_LE(pieces.size(), maxPieces);
        std::string joined;
        for (size_t i = 0; i < pieces.size(); ++i) {
          EXPECT_FALSE(pieces[i].empty());
          if (i + 1 < pieces.size()) {
            // The last piece is exempt because the text itself may lack a final newline.
            EXPECT_EQ(pieces[i].back(), '\n');
          }
          // Pieces are views into the sample, not copies. The length joined so far is the offset
          // where the next one must begin, so a gap or an overlap shows here.
          EXPECT_EQ(pieces[i].data(), sample.data() + joined.size()) << "pieces follow each other";
          joined += pieces[i];
        }
        EXPECT_EQ(joined, sample) << maxPieces << " pieces of at least " << minBytes;
      }
    }
  }
  // Empty text gives no piece at all, instead of one empty piece.
  std::vector<std::string_view> pieces;
  mdal::splitAtLineEnds("", 4, 1, pieces);
  EXPECT_TRUE(pieces.empty());
}

TEST(TaskTeam, RunsEveryTaskOnceAndBatchesInTurn) {
  for (unsigned threads : {1u, 2u, 5u}) {
    mdal::TaskTeam team(threads);
    // One team runs batches of different sizes in turn, the empty one included, so state left from
    // one batch would upset the next.
    for (size_t tasks : {0u, 1u, 3u, 40u, 1000u}) {
      std::vector<std::atomic<int>> runs(tasks);
      team.run(tasks, [&](size_t i) { runs[i].fetch_add(1); });
      // The counts are read right after run returns, so run must wait for every task. Exactly 1
      // rules out both skipped and repeated tasks.
      for (size_t i = 0; i < tasks; ++i) EXPECT_EQ(runs[i].load(), 1) << threads << " threads, task " << i;
    }
  }
}

TEST(TaskTeam, AnExceptionInATaskReachesTheCallerAndTheTeamGoesOn) {
  mdal::TaskTeam team(4);
  EXPECT_THROW(team.run(16,
                        [](size_t i) {
                          if (i == 9) throw std::runtime_error("piece 9");
                        }),
               std::runtime_error);
  // The team that has just passed on an exception must run a full batch again, with no old error
  // thrown a second time.
  std::atomic<size_t> done{0};
  team.run(16, [&](size_t) { done.fetch_add(1); });
  EXPECT_EQ(done.load(), 16u);
}

TEST(FirstStop, KeepsTheEarliestPiece) {
  mdal::FirstStop stop;
  EXPECT_FALSE(stop.stoppedBefore(100));
  stop.stopAt(7);
  stop.stopAt(9);
  stop.stopAt(3);
  // After 7, 9 and 3 the earliest stop is 3, whatever the order of the calls. The comparison is
  // strict: piece 3 counts as before 4 but not as before 3.
  EXPECT_TRUE(stop.stoppedBefore(4));
  EXPECT_FALSE(stop.stoppedBefore(3));
  stop.reset();
  EXPECT_FALSE(stop.stoppedBefore(100));
}

}  // namespace
