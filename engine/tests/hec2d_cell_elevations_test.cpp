// HEC-RAS cell elevations stay in the file until first asked for, then are read once: the same
// values for every caller, even callers on several threads at once (one of them holding the
// library lock), kept as float32 when every area stores float32, and a failure that stays.
#include "drivers/hec2d/hec2d_cell_elevations.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "hdf5_test_files.hpp"
#include "test_support.hpp"

namespace {

using zorvane_test::TempDir;

std::shared_ptr<const mdal::hdf5::DataSet> dataSet(const mdal::hdf5::File &file, const std::string &name) {
  return std::make_shared<const mdal::hdf5::DataSet>(*file.root().dataSet(name));
}

// The pointer each of three threads gets at once (the first holding the library lock).
template <typename Get>
std::vector<const void *> seenByThreads(Get get) {
  std::vector<const void *> seen(3);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < seen.size(); ++t)
    threads.emplace_back([&, t] {
      std::string message;
      if (t == 0) {
        std::lock_guard<std::recursive_mutex> library(mdal::hdf5::libraryMutex());
        seen[t] = get(message);
      } else {
        seen[t] = get(message);
      }
    });
  for (std::thread &thread : threads) thread.join();
  return seen;
}

TEST(Hec2dCellElevations, ReadOnceOnFirstUseForEveryAreaAndEveryThread) {
  TempDir dir;
  const std::string path = dir.file("bed.h5");
  std::vector<float> first, third;
  std::vector<double> second;
  for (int i = 0; i < 40000; ++i) first.push_back(static_cast<float>(i) / 8.0f);
  for (int i = 0; i < 3; ++i) second.push_back(-1.0 - i / 3.0);
  for (int i = 0; i < 3; ++i) third.push_back(0.1f * static_cast<float>(i));
  zorvane_test::Hdf5Writer(path)
      .dataset<float>("a", {first.size()}, first)
      .dataset<double>("b", {1, second.size()}, second)
      .dataset<float>("c", {1, third.size()}, third)
      .strings("words", {"x", "y"});
  auto file = mdal::hdf5::File::open(path);

  // An area of doubles: all are kept as doubles.
  const mdal::CellElevations mixed({dataSet(*file, "a"), dataSet(*file, "b")}, first.size() + second.size());
  EXPECT_FALSE(mixed.storedAsFloat32());
  auto seen = seenByThreads([&](std::string &message) { return mixed.doubles(message); });
  ASSERT_NE(seen[0], nullptr);
  EXPECT_EQ(seen[1], seen[0]);
  EXPECT_EQ(seen[2], seen[0]);
  const auto *doubles = static_cast<const double *>(seen[0]);
  EXPECT_EQ(doubles[39999], 39999.0 / 8.0);
  EXPECT_EQ(doubles[40002], -1.0 - 2 / 3.0);
  std::string message;
  EXPECT_EQ(mixed.floats(message), nullptr);

  // Float32 areas of any shape: kept as the file's floats, copied out as their exact widenings.
  const mdal::CellElevations floats({dataSet(*file, "a"), dataSet(*file, "c")}, first.size() + third.size());
  EXPECT_TRUE(floats.storedAsFloat32());
  seen = seenByThreads([&](std::string &message) { return floats.floats(message); });
  ASSERT_NE(seen[0], nullptr);
  EXPECT_EQ(seen[1], seen[0]);
  EXPECT_EQ(seen[2], seen[0]);
  EXPECT_EQ(static_cast<const float *>(seen[0])[40002], third[2]);
  EXPECT_EQ(floats.doubles(message), nullptr);
  double copied[3];
  ASSERT_TRUE(floats.copy(39999, 3, copied, message));
  EXPECT_EQ(copied[0], 39999.0 / 8.0);
  EXPECT_EQ(copied[2], static_cast<double>(third[1]));

  // Strings are no elevations, and too few or too many numbers are not one per cell: refused, then
  // and later.
  for (const char *name : {"words", "b", "c", "a"}) {
    const mdal::CellElevations unreadable({dataSet(*file, name)}, 5);
    for (int attempt = 0; attempt < 2; ++attempt) {
      message.clear();
      EXPECT_FALSE(unreadable.copy(0, 1, copied, message)) << name;
      EXPECT_FALSE(message.empty()) << name;
    }
    message.clear();
    EXPECT_EQ(unreadable.floats(message), nullptr);
    EXPECT_EQ(unreadable.doubles(message), nullptr);
  }
}

}  // namespace
