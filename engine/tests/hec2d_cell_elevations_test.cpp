// HEC-RAS cell elevations stay in the file until first asked for, then are read once: the same
// values for every caller, even callers on several threads at once (one of them holding the
// library lock), and a failure that stays.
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

TEST(Hec2dCellElevations, ReadOnceOnFirstUseForEveryAreaAndEveryThread) {
  TempDir dir;
  const std::string path = dir.file("bed.h5");
  std::vector<float> first;
  std::vector<double> second;
  for (int i = 0; i < 40000; ++i) first.push_back(static_cast<float>(i) / 8.0f);
  for (int i = 0; i < 3; ++i) second.push_back(-1.0 - i / 3.0);
  zorvane_test::Hdf5Writer(path)
      .dataset<float>("a", {first.size()}, first)
      .dataset<double>("b", {1, second.size()}, second)
      .strings("words", {"x", "y"});
  auto file = mdal::hdf5::File::open(path);
  const mdal::CellElevations elevations({dataSet(*file, "a"), dataSet(*file, "b")}, first.size() + second.size());
  // One caller already holds the library lock, as a thread reading ahead does.
  std::vector<const double *> seen(3);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < seen.size(); ++t)
    threads.emplace_back([&, t] {
      std::string message;
      if (t == 0) {
        std::lock_guard<std::recursive_mutex> library(mdal::hdf5::libraryMutex());
        seen[t] = elevations.values(message);
      } else {
        seen[t] = elevations.values(message);
      }
    });
  for (std::thread &thread : threads) thread.join();
  ASSERT_NE(seen[0], nullptr);
  EXPECT_EQ(seen[1], seen[0]);
  EXPECT_EQ(seen[2], seen[0]);
  EXPECT_EQ(seen[0][39999], 39999.0 / 8.0);
  EXPECT_EQ(seen[0][40002], -1.0 - 2 / 3.0);

  // Strings are no elevations, and too few numbers are not one per cell: null, then and later.
  for (const char *name : {"words", "b"}) {
    const mdal::CellElevations unreadable({dataSet(*file, name)}, 5);
    std::string message;
    EXPECT_EQ(unreadable.values(message), nullptr) << name;
    EXPECT_FALSE(message.empty());
    message.clear();
    EXPECT_EQ(unreadable.values(message), nullptr);
    EXPECT_FALSE(message.empty());
  }
}

}  // namespace
