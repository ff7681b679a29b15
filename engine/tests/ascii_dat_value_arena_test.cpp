// The arena large result files keep their values in: aligned pieces until it is full, then
// nothing (the readers fall back to ordinary memory), and memory that stays valid while shared.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>

#include "drivers/ascii_dat/dat_value_arena.hpp"

namespace {

TEST(AsciiDatValueArena, HandsOutAlignedDisjointPiecesUntilFull) {
  auto arena = mdal::ValueArena::reserve(4096);
  ASSERT_NE(arena, nullptr);
  char *first = static_cast<char *>(arena->take(100));
  char *second = static_cast<char *>(arena->take(3000));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 64, 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(second) % 64, 0u);
  EXPECT_GE(second, first + 100);
  std::memset(first, 1, 100);
  std::memset(second, 2, 3000);
  EXPECT_EQ(first[99], 1);
  EXPECT_EQ(arena->take(4096), nullptr) << "more than is left";
  EXPECT_EQ(arena->take(std::numeric_limits<size_t>::max()), nullptr) << "a size that overflows when rounded";
  EXPECT_NE(arena->take(512), nullptr) << "what is left is still usable";
}

TEST(AsciiDatValueArena, RefusesEmptyAndAbsurdReservations) {
  EXPECT_EQ(mdal::ValueArena::reserve(0), nullptr);
  EXPECT_EQ(mdal::ValueArena::reserve(std::numeric_limits<size_t>::max()), nullptr);
}

TEST(AsciiDatValueArena, LargeReservationCommitsOnlyWhatIsWritten) {
  // 64 GiB of address space; writing a few pieces must work without touching the rest.
  auto arena = mdal::ValueArena::reserve(size_t{64} << 30);
  if (arena == nullptr) GTEST_SKIP() << "the system refuses a 64 GiB reservation";
  for (int i = 0; i < 4; ++i) {
    auto *values = static_cast<double *>(arena->take(size_t{1} << 20));
    ASSERT_NE(values, nullptr);
    values[0] = i;
    values[(size_t{1} << 17) - 1] = i;
  }
}

}  // namespace
