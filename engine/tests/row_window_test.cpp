// The windows HDF5 results are read in: blocks across window boundaries, sources taking turns in
// one window, float32 and double storage, flags, failed reads; and the window after the one in
// use read ahead on the window's thread: taken when it is the one asked for, thrown away when it
// failed or its source died, never hanging when the caller holds the format library lock, and the
// same values from several threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "drivers/common/row_window.hpp"
#include "io/format_library_lock.hpp"
#include "util/reader_threads.hpp"

namespace {

using mdal::RowWindow;
using mdal::WindowedRowSource;

constexpr size_t kWindows = 4;
constexpr size_t kCount = kWindows * RowWindow::kItems + 10;  // the last window short

// A "dataset" whose item i of step s is i * 0.5 + offset + s * kStepOffset and flag i is 0 every
// third item, counting the windows it fills on the thread that made it (the caller) and on
// others (the read-ahead).
constexpr double kStepOffset = 1e6;

class FakeReader final : public mdal::RowReader {
 public:
  explicit FakeReader(double offset, size_t steps = 0) : offset_(offset), steps_(steps) {}

  mutable std::atomic<int> callerFills{0}, otherFills{0};
  std::atomic<bool> broken{false};            // every fill fails
  std::atomic<bool> failOffTheCaller{false};  // fills on other threads fail
  std::atomic<int> otherThreadDelayMs{0};     // fills on other threads take this long first

  bool fillFloats(size_t step, size_t first, size_t count, float *out, std::string &message) const override {
    return fill(step, first, count, out, message);
  }
  bool fillDoubles(size_t step, size_t first, size_t count, double *out, std::string &message) const override {
    return fill(step, first, count, out, message);
  }
  bool fillFlags(size_t step, size_t first, size_t count, uint8_t *out, std::string &message) const override {
    return fill(step, first, count, out, message);
  }
  size_t stepCount() const override { return steps_; }

 private:
  template <typename T>
  bool fill(size_t step, size_t first, size_t count, T *out, std::string &message) const {
    const bool onCaller = std::this_thread::get_id() == caller_;
    ++(onCaller ? callerFills : otherFills);
    if (!onCaller) std::this_thread::sleep_for(std::chrono::milliseconds(otherThreadDelayMs.load()));
    if (broken || (!onCaller && failOffTheCaller)) {
      message = "file truncated";
      return false;
    }
    for (size_t i = 0; i < count; ++i) {
      const size_t item = first + i;
      if constexpr (std::is_same_v<T, uint8_t>)
        out[i] = static_cast<uint8_t>(item % 3 == 0 ? 0 : 7);
      else
        out[i] = static_cast<T>(0.5 * static_cast<double>(item) + offset_ + kStepOffset * static_cast<double>(step));
    }
    return true;
  }
  double offset_;
  size_t steps_;
  std::thread::id caller_ = std::this_thread::get_id();
};

struct Rows {
  Rows(std::shared_ptr<RowWindow> window, bool float32, double offset)
      : reader(std::make_shared<FakeReader>(offset)),
        source(std::make_unique<WindowedRowSource>(std::move(window), reader, 0, float32, kCount, kCount)) {}
  Rows(std::shared_ptr<RowWindow> window, std::shared_ptr<FakeReader> stepsReader, size_t step)
      : reader(std::move(stepsReader)),
        source(std::make_unique<WindowedRowSource>(std::move(window), reader, step, true, kCount, kCount)) {}
  std::shared_ptr<FakeReader> reader;
  std::unique_ptr<WindowedRowSource> source;
};

// Sets how many threads the readers may use for one test.
struct Threads {
  explicit Threads(unsigned count) { mdal::setReaderTuningForTesting({count, 0}); }
  ~Threads() { mdal::setReaderTuningForTesting({}); }
};

std::vector<double> read(const WindowedRowSource &source, size_t first, size_t count) {
  std::vector<double> values(count);
  std::string message;
  EXPECT_TRUE(source.readValues(first, count, values.data(), message)) << message;
  return values;
}

std::vector<double> expected(size_t first, size_t count, double offset) {
  std::vector<double> values(count);
  for (size_t i = 0; i < count; ++i) values[i] = 0.5 * static_cast<double>(first + i) + offset;
  return values;
}

std::vector<int> expectedFlags(size_t first, size_t count) {
  std::vector<int> flags(count);
  for (size_t i = 0; i < count; ++i) flags[i] = (first + i) % 3 == 0 ? 0 : 1;
  return flags;
}

// Reads everything in the blocks callers use, pausing before each new window (a caller at work) when
// `pause` is set; true when every value and flag is the expected one.
bool readsEverything(const WindowedRowSource &source, double offset, bool pause, size_t block = 1000) {
  std::vector<double> values(kCount);
  std::vector<int> flags(kCount);
  std::string message;
  size_t nextWindow = RowWindow::kItems;
  for (size_t first = 0; first < kCount; first += block) {
    const size_t count = std::min(block, kCount - first);
    if (pause && first + count > nextWindow) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      nextWindow += RowWindow::kItems;
    }
    if (!source.readValues(first, count, values.data() + first, message) ||
        !source.readActiveFlags(first, count, flags.data() + first, message))
      return false;
  }
  return values == expected(0, kCount, offset) && flags == expectedFlags(0, kCount);
}

TEST(RowWindow, BlocksAcrossWindowsAndSourcesTakingTurns) {
  Threads one(1);
  for (bool float32 : {true, false}) {
    SCOPED_TRACE(float32 ? "float32" : "doubles");
    auto window = std::make_shared<RowWindow>();
    Rows a(window, float32, 0), b(window, float32, 1000);
    // A block across the boundary reads both windows; blocks inside a held window read none.
    EXPECT_EQ(read(*a.source, RowWindow::kItems - 3, 8), expected(RowWindow::kItems - 3, 8, 0));
    EXPECT_EQ(a.reader->callerFills, 2);
    EXPECT_EQ(read(*a.source, RowWindow::kItems + 2, 8), expected(RowWindow::kItems + 2, 8, 0));
    EXPECT_EQ(a.reader->callerFills, 2);
    // Another source of the group takes the window; the first reads its own values again.
    EXPECT_EQ(read(*b.source, RowWindow::kItems + 2, 8), expected(RowWindow::kItems + 2, 8, 1000));
    EXPECT_EQ(read(*a.source, RowWindow::kItems + 2, 8), expected(RowWindow::kItems + 2, 8, 0));
    EXPECT_EQ(a.reader->callerFills, 3);
    // One request of everything passes through the window piece by piece, on this thread only.
    EXPECT_EQ(read(*b.source, 0, kCount), expected(0, kCount, 1000));
    EXPECT_EQ(a.reader->otherFills + b.reader->otherFills, 0);
  }
}

TEST(RowWindow, AFailedFillIsReportedAndNotKept) {
  for (unsigned threads : {1u, 4u}) {
    Threads allowed(threads);
    Rows rows(std::make_shared<RowWindow>(), true, 0);
    rows.reader->broken = true;
    std::vector<double> values(4);
    std::string message;
    EXPECT_FALSE(rows.source->readValues(0, 4, values.data(), message));
    EXPECT_EQ(message, "file truncated");
    rows.reader->broken = false;
    EXPECT_EQ(read(*rows.source, 0, 4), expected(0, 4, 0));
    EXPECT_EQ(rows.reader->callerFills, 2);
  }
}

// The caller fills the first window of values and of flags; every later one was read ahead.
TEST(RowWindow, TheNextWindowIsReadAheadWhileTheCallerWorks) {
  Threads four(4);
  for (bool float32 : {true, false}) {
    SCOPED_TRACE(float32 ? "float32" : "doubles");
    Rows rows(std::make_shared<RowWindow>(), float32, 3);
    EXPECT_TRUE(readsEverything(*rows.source, 3, true));
    EXPECT_EQ(rows.reader->callerFills, 2);
    EXPECT_EQ(rows.reader->otherFills, 2 * kWindows);
    // Read again from the start: the window read ahead past the end is not the one asked for.
    EXPECT_TRUE(readsEverything(*rows.source, 3, false, 4093));
  }
}

// After a step's last window comes the next step's first, read ahead for the source of that step.
TEST(RowWindow, TheNextStepsFirstWindowIsReadAhead) {
  Threads four(4);
  auto window = std::make_shared<RowWindow>();
  auto reader = std::make_shared<FakeReader>(0, 2);
  Rows first(window, reader, 0), second(window, reader, 1);
  EXPECT_TRUE(readsEverything(*first.source, 0, true));
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(readsEverything(*second.source, kStepOffset, true));
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The caller read the first step's first windows only; nothing was read past the last step.
  EXPECT_EQ(reader->callerFills, 2);
  EXPECT_EQ(reader->otherFills, 2 * (2 * kWindows + 1));
}

TEST(RowWindow, AFailedReadAheadIsReadAgainByTheCaller) {
  Threads four(4);
  Rows rows(std::make_shared<RowWindow>(), true, 0);
  rows.reader->failOffTheCaller = true;
  EXPECT_TRUE(readsEverything(*rows.source, 0, true));
  EXPECT_EQ(rows.reader->callerFills, 2 * (kWindows + 1));
}

// A source dies while its next window is read: a new source (perhaps at the same address) reads its
// own values, and the last one closing the window waits for the read, whose reader outlives it.
TEST(RowWindow, SourcesAndWindowsDieWhileAWindowIsReadAhead) {
  Threads four(4);
  auto window = std::make_shared<RowWindow>();
  auto first = std::make_unique<Rows>(window, true, 0);
  first->reader->otherThreadDelayMs = 30;
  read(*first->source, 0, 10);  // the window after it is read ahead now
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  first.reset();
  auto second = std::make_unique<Rows>(window, true, 500);
  EXPECT_EQ(read(*second->source, RowWindow::kItems, 10), expected(RowWindow::kItems, 10, 500));

  second->reader->otherThreadDelayMs = 30;
  std::weak_ptr<FakeReader> reader = second->reader;
  second->reader.reset();
  window.reset();
  read(*second->source, 2 * RowWindow::kItems, 10);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  second.reset();  // the last holder of the window: waits for the read in progress
  EXPECT_TRUE(reader.expired());
}

// A caller that holds the format library lock (as a driver may across a load) never waits for the
// read-ahead thread, which cannot take the lock: it reads every window itself, and closing the
// window with a read queued does not hang either.
TEST(RowWindow, ACallerHoldingTheLibraryLockReadsItself) {
  Threads four(4);
  std::lock_guard<std::recursive_mutex> library(mdal::formatLibraryMutex());
  Rows rows(std::make_shared<RowWindow>(), false, 1);
  EXPECT_TRUE(readsEverything(*rows.source, 1, true));
  EXPECT_EQ(rows.reader->otherFills, 0);
  read(*rows.source, 0, 10);
  rows.source.reset();
}

TEST(RowWindow, ThreadsReadingAtOnceGetTheirOwnValues) {
  Threads four(4);
  auto shared = std::make_shared<RowWindow>();
  std::vector<std::unique_ptr<Rows>> rows;
  for (int i = 0; i < 4; ++i)
    rows.push_back(std::make_unique<Rows>(i < 2 ? shared : std::make_shared<RowWindow>(), i % 2 == 0, 10.0 * i));
  std::vector<int> failures(rows.size(), 0);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < rows.size(); ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 3; ++round)
        if (!readsEverything(*rows[t]->source, 10.0 * t, false, 997 + 512 * t)) ++failures[t];
    });
  for (std::thread &thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(rows.size(), 0));
}

}  // namespace
