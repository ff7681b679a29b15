// The ids of a file's nodes or elements as the 2DM and MIKE 21 readers keep them: nothing stored
// while they run 1, 2, 3, ..., every id once one breaks the run, and the same answers either way.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "drivers/common/file_order_ids.hpp"

namespace {

using mdal::FileOrderIds;

TEST(FileOrderIds, IdsOneToNStaySequentialAndAreTheirPositionsPlusOne) {
  FileOrderIds ids;
  ids.add(1);
  ids.addRun(2, 3);
  ids.add(5);
  EXPECT_TRUE(ids.isSequential());
  EXPECT_EQ(ids.count(), 5u);
  EXPECT_EQ(ids.last(), 5);
  EXPECT_EQ(ids.positionOf(1), std::optional<int>(0));
  EXPECT_EQ(ids.positionOf(5), std::optional<int>(4));
  EXPECT_EQ(ids.positionOf(0), std::nullopt);
  EXPECT_EQ(ids.positionOf(6), std::nullopt);
  EXPECT_EQ(ids.asValues(), (std::vector<double>{1, 2, 3, 4, 5}));
}

// An id that breaks the run keeps the ids before it too: positions and values are those of the
// file, whether the break comes in a single id or inside a run.
TEST(FileOrderIds, AGapKeepsEveryIdInFileOrder) {
  for (bool breakInRun : {false, true}) {
    FileOrderIds ids;
    ids.addRun(1, 2);
    if (breakInRun) {
      ids.addRun(10, 3);
    } else {
      ids.add(10);
      ids.add(11);
      ids.add(12);
    }
    ids.add(40);
    EXPECT_FALSE(ids.isSequential());
    EXPECT_EQ(ids.count(), 6u);
    EXPECT_EQ(ids.at(0), 1);
    EXPECT_EQ(ids.at(3), 11);
    EXPECT_EQ(ids.last(), 40);
    EXPECT_EQ(ids.positionOf(2), std::optional<int>(1));
    EXPECT_EQ(ids.positionOf(12), std::optional<int>(4));
    EXPECT_EQ(ids.positionOf(3), std::nullopt);
    EXPECT_EQ(ids.positionOf(41), std::nullopt);
    EXPECT_EQ(ids.asValues(), (std::vector<double>{1, 2, 10, 11, 12, 40}));
  }
}

TEST(FileOrderIds, AFirstIdOtherThanOneIsKept) {
  FileOrderIds ids;
  ids.addRun(0, 3);
  EXPECT_FALSE(ids.isSequential());
  EXPECT_EQ(ids.asValues(), (std::vector<double>{0, 1, 2}));
  EXPECT_EQ(ids.positionOf(0), std::optional<int>(0));
  EXPECT_EQ(ids.positionOf(3), std::nullopt);
}

}  // namespace
