// The windows HDF5 results are read in: blocks across window boundaries, sources taking turns in
// one window, float32 and double storage, flags, and a failed read.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "drivers/common/row_window.hpp"

namespace {

using mdal::RowWindow;

constexpr size_t kCount = RowWindow::kItems + 10;  // two windows, the second short

// A "dataset" whose item i is i * 0.5 + offset, counting the windows it fills.
class FakeRows final : public mdal::WindowedRowSource {
 public:
  FakeRows(std::shared_ptr<RowWindow> window, bool float32, double offset)
      : WindowedRowSource(std::move(window), float32, kCount, kCount), offset_(offset) {}

  mutable int fills = 0;
  bool broken = false;

 protected:
  bool fillFloats(size_t first, size_t count, float *out, std::string &message) const override {
    return fill(first, count, out, message);
  }
  bool fillDoubles(size_t first, size_t count, double *out, std::string &message) const override {
    return fill(first, count, out, message);
  }
  bool fillFlags(size_t first, size_t count, uint8_t *out, std::string &) const override {
    for (size_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>((first + i) % 3 == 0 ? 0 : 7);
    return true;
  }

 private:
  template <typename T>
  bool fill(size_t first, size_t count, T *out, std::string &message) const {
    ++fills;
    if (broken) {
      message = "file truncated";
      return false;
    }
    for (size_t i = 0; i < count; ++i) out[i] = static_cast<T>(0.5 * static_cast<double>(first + i) + offset_);
    return true;
  }
  double offset_;
};

std::vector<double> read(const FakeRows &rows, size_t first, size_t count) {
  std::vector<double> values(count);
  std::string message;
  EXPECT_TRUE(rows.readValues(first, count, values.data(), message)) << message;
  return values;
}

std::vector<double> expected(size_t first, size_t count, double offset) {
  std::vector<double> values(count);
  for (size_t i = 0; i < count; ++i) values[i] = 0.5 * static_cast<double>(first + i) + offset;
  return values;
}

TEST(RowWindow, BlocksAcrossWindowsAndSourcesTakingTurns) {
  for (bool float32 : {true, false}) {
    SCOPED_TRACE(float32 ? "float32" : "doubles");
    auto window = std::make_shared<RowWindow>();
    FakeRows a(window, float32, 0), b(window, float32, 1000);
    // A block across the boundary reads both windows; blocks inside a held window read none.
    EXPECT_EQ(read(a, RowWindow::kItems - 3, 8), expected(RowWindow::kItems - 3, 8, 0));
    EXPECT_EQ(a.fills, 2);
    EXPECT_EQ(read(a, RowWindow::kItems + 2, 8), expected(RowWindow::kItems + 2, 8, 0));
    EXPECT_EQ(a.fills, 2);
    // Another source of the group takes the window; the first reads its own values again.
    EXPECT_EQ(read(b, RowWindow::kItems + 2, 8), expected(RowWindow::kItems + 2, 8, 1000));
    EXPECT_EQ(read(a, RowWindow::kItems + 2, 8), expected(RowWindow::kItems + 2, 8, 0));
    EXPECT_EQ(a.fills, 3);
    // One request of everything passes through the window piece by piece.
    EXPECT_EQ(read(b, 0, kCount), expected(0, kCount, 1000));
  }
}

TEST(RowWindow, FlagsAreOneWhereTheFileIsNotZero) {
  auto window = std::make_shared<RowWindow>();
  FakeRows rows(window, true, 0);
  const size_t first = RowWindow::kItems - 2;
  std::vector<int> flags(6), expectedFlags(6);
  for (size_t i = 0; i < flags.size(); ++i) expectedFlags[i] = (first + i) % 3 == 0 ? 0 : 1;
  std::string message;
  ASSERT_TRUE(rows.readActiveFlags(first, flags.size(), flags.data(), message));
  EXPECT_EQ(flags, expectedFlags);
}

TEST(RowWindow, AFailedFillIsReportedAndNotKept) {
  auto window = std::make_shared<RowWindow>();
  FakeRows rows(window, true, 0);
  rows.broken = true;
  std::vector<double> values(4);
  std::string message;
  EXPECT_FALSE(rows.readValues(0, 4, values.data(), message));
  EXPECT_EQ(message, "file truncated");
  rows.broken = false;
  EXPECT_EQ(read(rows, 0, 4), expected(0, 4, 0));
  EXPECT_EQ(rows.fills, 2);
}

}  // namespace
