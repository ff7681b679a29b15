/*
 * Tests datasets that fetch their values from a source on demand instead of holding them. A fake
 * source computes values from their index, counts value reads and fails on request; the fixture
 * shares the counter and the failure switch with it, so a test can see how often data was fetched
 * and break the source after the dataset has taken it over.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "core/mesh.hpp"
#include "core/status.hpp"
#include "core/value_source.hpp"

namespace {

// A "file" of values i * 0.5 that counts its reads and can be made to fail.
class CountingSource final : public mdal::ValueSource {
 public:
  explicit CountingSource(int *reads, bool *broken) : reads_(reads), broken_(broken) {}
  // The count goes up before the failure check, so failed reads count too.
  bool readValues(size_t first, size_t count, double *out, std::string &message) const override {
    ++*reads_;
    if (*broken_) {
      message = "file truncated";
      return false;
    }
    for (size_t i = 0; i < count; ++i) out[i] = 0.5 * static_cast<double>(first + i);
    return true;
  }
  // Fills the output even when it then reports failure, and leaves the read counter alone.
  bool readActiveFlags(size_t first, size_t count, int *out, std::string &) const override {
    for (size_t i = 0; i < count; ++i) out[i] = static_cast<int>((first + i) % 2);
    return !*broken_;
  }

 private:
  int *reads_;
  bool *broken_;
};

struct SourcedFixture : ::testing::Test {
  mdal::Mesh mesh{"TEST"};
  mdal::DatasetGroup *group = nullptr;
  int reads = 0;
  bool broken = false;

  // The first call makes the group and later ones reuse it. The group owns the dataset; the
  // reference returned just points into it.
  mdal::SourcedDataset &addDataset(size_t values, size_t flags = 0) {
    if (group == nullptr)
      group = mesh.addGroup(
          std::make_unique<mdal::DatasetGroup>(&mesh, "TEST", "results.nc", "depth", DataOnVertices, true));
    auto dataset =
        std::make_unique<mdal::SourcedDataset>(group, std::make_unique<CountingSource>(&reads, &broken), values, flags);
    return static_cast<mdal::SourcedDataset &>(*group->addDataset(std::move(dataset)));
  }
};

TEST_F(SourcedFixture, NothingIsReadUntilAsked) {
  for (int step = 0; step < 20; ++step) addDataset(1000);
  EXPECT_EQ(reads, 0);
  double block[3];
  ASSERT_TRUE(group->datasets[7]->copyValues(10, 3, block));
  EXPECT_EQ(block[0], 5.0);
  EXPECT_EQ(block[2], 6.0);
  EXPECT_EQ(reads, 1);
}

TEST_F(SourcedFixture, SingleValuesComeFromOneCachedBlock) {
  mdal::SourcedDataset &dataset = addDataset(10000);
  double sum = 0;
  for (size_t i = 0; i < 4096; ++i) sum += dataset.valueAt(i);
  // Half of 0 + 1 + ... + 4095, exact in a double because the terms are multiples of 0.5.
  EXPECT_EQ(sum, 0.5 * 4095 * 4096 / 2);
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(dataset.valueAt(9999), 4999.5);  // the last, shorter block
  EXPECT_EQ(reads, 2);
}

TEST_F(SourcedFixture, AFailedReadGivesNaNAndAStatus) {
  mdal::SourcedDataset &dataset = addDataset(100, 100);
  broken = true;
  mdal::resetStatus();
  double block[2] = {1, 1};
  EXPECT_FALSE(dataset.copyValues(0, 2, block));
  EXPECT_TRUE(std::isnan(block[0]) && std::isnan(block[1]));
  EXPECT_EQ(mdal::lastStatus(), Err_InvalidData);
  EXPECT_TRUE(std::isnan(dataset.valueAt(3)));
  int flags[2] = {0, 0};
  EXPECT_FALSE(dataset.copyActiveFlags(0, 2, flags));
  // The failing source wrote 0 for index 0, so a 1 here shows that the dataset replaced what it
  // was handed.
  EXPECT_EQ(flags[0], 1);  // unreadable flags read as active
}

TEST_F(SourcedFixture, RangesAreWorkedOutOnFirstUseOrTakenAsGiven) {
  mdal::SourcedDataset &walked = addDataset(5);
  mdal::SourcedDataset &given = addDataset(5);
  // Reads nothing yet. Asking for the range below costs the single read, and its maximum is 4 *
  // 0.5; the given range costs none.
  walked.computeStatistics();
  given.setKnownStatistics({-1.0, 9.0});
  EXPECT_EQ(reads, 0);
  EXPECT_EQ(walked.statistics().maximum, 2.0);
  EXPECT_EQ(given.statistics().minimum, -1.0);
  EXPECT_EQ(reads, 1);
}

TEST_F(SourcedFixture, FlagsComeFromTheSource) {
  mdal::SourcedDataset &dataset = addDataset(4, 4);
  EXPECT_TRUE(dataset.supportsActiveFlag);
  EXPECT_FALSE(addDataset(4).supportsActiveFlag);
  int flags[4];
  ASSERT_TRUE(dataset.copyActiveFlags(0, 4, flags));
  EXPECT_EQ(flags[1], 1);
  EXPECT_EQ(dataset.activeFlagAt(2), 0);
}

}  // namespace
