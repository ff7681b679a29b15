#include "util/reader_threads.hpp"

#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cstdlib>
#include <cstring>

namespace mdal {
namespace {

// Where threads start to pay on a 2DM, PLY or DAT text (bench: a 64 KiB piece parses in about
// 0.2 ms, some ten times what waking a thread and joining its results cost).
constexpr size_t kDefaultMinimumChunkBytes = size_t{64} << 10;

std::atomic<unsigned> gForcedThreads{0};
std::atomic<size_t> gMinimumChunkBytes{0};

unsigned allowedCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 1;
}

}  // namespace

unsigned readerThreadCount() {
  if (const unsigned forced = gForcedThreads.load(std::memory_order_relaxed)) return forced;
  unsigned threads = allowedCpus();
  if (const char *cap = std::getenv("ZORVANE_THREADS")) {
    unsigned value = 0;
    const char *end = cap + std::strlen(cap);
    auto [stop, error] = std::from_chars(cap, end, value);
    if (error == std::errc() && stop == end && value > 0 && value < threads) threads = value;
  }
  return threads;
}

size_t minimumChunkBytes() {
  const size_t forced = gMinimumChunkBytes.load(std::memory_order_relaxed);
  return forced > 0 ? forced : kDefaultMinimumChunkBytes;
}

void setReaderTuningForTesting(ReaderTuning tuning) {
  gForcedThreads.store(tuning.threads, std::memory_order_relaxed);
  gMinimumChunkBytes.store(tuning.minimumChunkBytes, std::memory_order_relaxed);
}

}  // namespace mdal
