// Several program threads loading different text files at once, each load splitting its own work
// across threads of its own: every load gives what it gives alone, statuses included. Run under ThreadSanitizer by
// `make test`, so a race between loads or inside one is reported, not only a wrong result.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "mesh_dump.hpp"
#include "test_support.hpp"
#include "text_fixtures.hpp"
#include "util/reader_threads.hpp"

namespace {

using zorvane_test::MeshDump;
using zorvane_test::TempDir;

struct Load {
  std::string mesh;
  std::vector<std::string> datasets;
};

TEST(ConcurrentLoading, DifferentFilesFromSeveralThreadsReadAsAlone) {
  const TempDir dir;
  const std::string twoDm = "2DM:\"" + dir.write("grid.2dm", zorvane_test::largerTwoDm()) + "\"";
  const std::vector<Load> loads = {
      {twoDm, {}},
      {twoDm, {dir.write("depth.dat", zorvane_test::largerAsciiDat())}},
      // One that fails, so that statuses other than None are in play.
      {"2DM:\"" + dir.write("cut.2dm", "MESH2D\nND 1 0 0 0\nND 3 1 0 0\nND 2 0 1 0\n") + "\"", {}},
      {"PLY:\"" + dir.write("grid.ply", zorvane_test::largerAsciiPly()) + "\"", {}},
      {"XMS_TIN:\"" + dir.write("grid.tin", zorvane_test::largerTin()) + "\"", {}},
      {"Mike21:\"" + dir.write("grid.mesh", zorvane_test::largerMike21()) + "\"", {}},
  };
  // Three threads per load, each taking a few hundred bytes.
  mdal::setReaderTuningForTesting({3, 512});
  std::vector<std::string> alone;
  for (const Load &load : loads) alone.push_back(MeshDump::withoutMessagesOf(load.mesh, load.datasets));

  constexpr size_t kThreads = 6, kRounds = 3;
  std::vector<std::vector<std::string>> seen(kThreads);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (size_t round = 0; round < kRounds; ++round) {
        const Load &load = loads[(t + round) % loads.size()];
        seen[t].push_back(MeshDump::withoutMessagesOf(load.mesh, load.datasets));
      }
    });
  for (std::thread &thread : threads) thread.join();
  mdal::setReaderTuningForTesting({});

  for (size_t t = 0; t < kThreads; ++t)
    for (size_t round = 0; round < kRounds; ++round)
      EXPECT_EQ(seen[t][round], alone[(t + round) % loads.size()]) << "thread " << t << " round " << round;
  EXPECT_NE(alone[1].find("group depth"), std::string::npos) << alone[1].substr(0, 400);
}

}  // namespace
