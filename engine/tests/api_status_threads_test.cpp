// The last status belongs to the thread that made the call: a thread that resets, calls and reads
// sees its own outcome, whatever the other threads do in between.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "mdal.h"
#include "test_support.hpp"

namespace {

TEST(StatusThreads, EachThreadReadsItsOwnStatus) {
  zorvane_test::TempDir dir;
  const std::string good = dir.write("good.2dm", "MESH2D\nND 1 0 0 0\nND 2 1 0 0\nND 3 0 1 0\nE3T 1 1 2 3 1\n");
  const std::string missing = dir.file("missing.2dm");
  MDAL_SetLoggerCallback(nullptr);
  constexpr int kThreads = 8;
  constexpr int kRounds = 300;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const bool failing = t == 0;  // one thread fails on purpose, every time
      for (int round = 0; round < kRounds; ++round) {
        MDAL_ResetStatus();
        MDAL_MeshH mesh = MDAL_LoadMesh((failing ? missing : good).c_str());
        std::this_thread::yield();  // let the others call in between
        const MDAL_Status status = MDAL_LastStatus();
        if (status != (failing ? Err_FileNotFound : MDAL_Status::None)) ++wrong;
        MDAL_CloseMesh(mesh);
      }
    });
  }
  for (std::thread &thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
