// The read-ahead of HDF5 results windows over a real file: the same bits whether windows are read
// ahead or not (values with the no-data rule, active flags), and a process forked while a window
// is read ahead, whose child reads on without the parent's thread. (Not among the
// ThreadSanitizer tests: the sanitizer does not follow a threaded process across fork().)
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "drivers/common/hdf5_step_source.hpp"
#include "hdf5_test_files.hpp"
#include "io/format_library_lock.hpp"
#include "test_support.hpp"
#include "util/reader_threads.hpp"

namespace {

using mdal::RowWindow;

constexpr size_t kSteps = 2;
constexpr size_t kElements = 2 * RowWindow::kItems + 123;

float valueAt(size_t step, size_t i) { return static_cast<float>((i * 7 + step * 13) % 1000) * 0.37f - 1.0f; }

std::string writeResults(const zorvane_test::TempDir &dir) {
  const std::string path = dir.file("results.h5");
  std::vector<float> values;
  std::vector<uint8_t> flags;
  for (size_t step = 0; step < kSteps; ++step)
    for (size_t i = 0; i < kElements; ++i) {
      values.push_back(i % 1000 == 5 ? 0.0f : valueAt(step, i));  // 0: no data
      flags.push_back(static_cast<uint8_t>((i + step) % 5 == 0 ? 0 : 1 + i % 200));
    }
  zorvane_test::Hdf5Writer(path)
      .dataset<float>("Values", {kSteps, kElements}, values)
      .dataset<uint8_t>("Active", {kSteps, kElements}, flags);
  return path;
}

struct Threads {
  explicit Threads(unsigned count) { mdal::setReaderTuningForTesting({count, 0}); }
  ~Threads() { mdal::setReaderTuningForTesting({}); }
};

// Every step's values (as bits) and flags, read in blocks of 1000 from a fresh group's sources.
struct StepsRead {
  std::vector<uint64_t> bits;
  std::vector<int> flags;
  bool failed = false;
};

StepsRead readEverything(const std::shared_ptr<const mdal::StepRows> &rows) {
  StepsRead read;
  std::vector<double> values(kElements);
  std::vector<int> flags(kElements);
  std::string message;
  for (size_t step = 0; step < kSteps; ++step) {
    mdal::Hdf5StepSource source(rows, step, kElements, kElements);
    for (size_t first = 0; first < kElements; first += 1000) {
      const size_t count = std::min<size_t>(1000, kElements - first);
      read.failed |= !source.readValues(first, count, values.data() + first, message);
      read.failed |= !source.readActiveFlags(first, count, flags.data() + first, message);
    }
    for (double value : values) read.bits.push_back(zorvane_test::bitsOf(value));
    read.flags.insert(read.flags.end(), flags.begin(), flags.end());
  }
  return read;
}

std::shared_ptr<const mdal::StepRows> openRows(const std::string &path) {
  auto file = mdal::hdf5::File::open(path);
  if (!file) return nullptr;
  auto values = file->root().dataSet("Values");
  auto active = file->root().dataSet("Active");
  if (!values || !active) return nullptr;
  return std::make_shared<const mdal::StepRows>(std::make_shared<const mdal::hdf5::DataSet>(std::move(*values)), false,
                                                mdal::StepRows::NoData::Zero,
                                                std::make_shared<const mdal::hdf5::DataSet>(std::move(*active)));
}

TEST(Hdf5ReadAhead, TheSameBitsWithOrWithoutReadingAhead) {
  zorvane_test::TempDir dir;
  const std::string path = writeResults(dir);
  StepsRead alone, ahead;
  {
    Threads one(1);
    auto rows = openRows(path);
    ASSERT_NE(rows, nullptr);
    alone = readEverything(rows);
  }
  {
    Threads four(4);
    auto rows = openRows(path);
    ASSERT_NE(rows, nullptr);
    ahead = readEverything(rows);
  }
  ASSERT_FALSE(alone.failed || ahead.failed);
  EXPECT_EQ(alone.bits, ahead.bits);
  EXPECT_EQ(alone.flags, ahead.flags);
  // And the file's values: NaN where it stores 0, flags 0 exactly where it does.
  EXPECT_TRUE(std::isnan(std::bit_cast<double>(alone.bits[5])));
  EXPECT_EQ(alone.bits[kElements + 6], zorvane_test::bitsOf(double{valueAt(1, 6)}));
  EXPECT_EQ(alone.flags[0], 0);
  EXPECT_EQ(alone.flags[1], 1);
}

// A reader that reads windows ahead slowly, so that a fork() or an exit() happens while one is
// inside HDF5; it writes a byte to `doneFd` (when given) once such a window is read.
class SlowAhead final : public mdal::RowReader {
 public:
  explicit SlowAhead(std::shared_ptr<const mdal::Hdf5StepReader> inner, int doneFd = -1)
      : inner_(std::move(inner)), doneFd_(doneFd) {}
  bool fillFloats(size_t step, size_t first, size_t count, float *out, std::string &message) const override {
    const bool ahead = pause();
    const bool filled = inner_->fillFloats(step, first, count, out, message);
    if (ahead && doneFd_ >= 0 && ::write(doneFd_, "F", 1) != 1) return false;
    return filled;
  }
  bool fillDoubles(size_t step, size_t first, size_t count, double *out, std::string &message) const override {
    pause();
    return inner_->fillDoubles(step, first, count, out, message);
  }

 private:
  // Whether this fill is a read ahead (off the thread that made the reader), after a pause if so.
  bool pause() const {
    if (std::this_thread::get_id() == caller_) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return true;
  }
  std::shared_ptr<const mdal::Hdf5StepReader> inner_;
  int doneFd_;
  std::thread::id caller_ = std::this_thread::get_id();
};

TEST(Hdf5ReadAhead, AChildForkedDuringAReadAheadReadsOn) {
  zorvane_test::TempDir dir;
  const std::string path = writeResults(dir);
  Threads four(4);
  auto rows = openRows(path);
  ASSERT_NE(rows, nullptr);
  auto slow = std::make_shared<const SlowAhead>(rows->reader);
  mdal::WindowedRowSource source(rows->window, slow, 1, true, kElements, 0);
  std::vector<double> values(kElements);
  std::string message;
  ASSERT_TRUE(source.readValues(0, 10, values.data(), message)) << message;
  std::this_thread::sleep_for(std::chrono::milliseconds(10));  // the next window is being read
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    alarm(20);  // a hang fails the test instead of stopping it
    bool good = mdal::formatLibraryMutex().try_lock();
    if (good) mdal::formatLibraryMutex().unlock();
    for (size_t first = 0; first < kElements && good; first += 1000) {
      const size_t count = std::min<size_t>(1000, kElements - first);
      good = source.readValues(first, count, values.data() + first, message);
    }
    for (size_t i = 0; i < kElements && good; ++i) good = i % 1000 == 5 || values[i] == valueAt(1, i);
    _exit(good ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  // The parent reads on with its read-ahead.
  ASSERT_TRUE(source.readValues(0, kElements, values.data(), message)) << message;
  EXPECT_EQ(values[RowWindow::kItems + 1], valueAt(1, RowWindow::kItems + 1));
}

// A process that ends with a window being read ahead (its meshes never closed) waits for that
// read before the libraries' exit handlers tear HDF5 down under it.
TEST(Hdf5ReadAhead, ExitWaitsForTheWindowBeingReadAhead) {
  zorvane_test::TempDir dir;
  const std::string path = writeResults(dir);
  int done[2];
  ASSERT_EQ(pipe(done), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    alarm(20);
    close(done[0]);
    Threads four(4);
    auto rows = openRows(path);
    if (!rows) _exit(2);
    auto slow = std::make_shared<const SlowAhead>(rows->reader, done[1]);
    auto *source = new mdal::WindowedRowSource(rows->window, slow, 1, true, kElements, 0);  // never closed
    std::vector<double> values(10);
    std::string message;
    if (!source->readValues(0, 10, values.data(), message)) _exit(3);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));  // the next window is being read
    std::exit(0);
  }
  close(done[1]);
  char said = 0;
  const ssize_t got = read(done[0], &said, 1);
  close(done[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status)) << "child status " << status;
  EXPECT_EQ(got, 1) << "the process ended before the window read ahead was read";
  EXPECT_EQ(said, 'F');
}

}  // namespace
