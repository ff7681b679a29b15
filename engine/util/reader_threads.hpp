// How many threads a text reader may use, and how much text makes a thread worth starting.
#pragma once

#include <cstddef>

namespace mdal {

// The CPUs this process may run on (its affinity mask, not the machine's count), capped by the
// environment variable ZORVANE_THREADS when it holds a positive number (1 gives the one-thread
// path). Read on every call, so a program may change it between loads.
unsigned readerThreadCount();

// The least text a reader hands to one thread: below it the cost of waking a thread is more than
// the parsing it takes over, so a smaller file stays on the calling thread.
size_t minimumChunkBytes();

// How many pieces a window is cut into for `threads` threads: a few per thread, so that a thread
// that starts late or runs slow on a busy machine leaves its share to the others.
inline size_t piecesPerWindow(unsigned threads) { return threads <= 1 ? 1 : size_t{4} * threads; }

// Lets tests run any number of threads on any machine and split tiny files into one-line
// pieces, so every line boundary is a piece boundary somewhere; 0 restores the default.
struct ReaderTuning {
  unsigned threads = 0;
  size_t minimumChunkBytes = 0;
};
void setReaderTuningForTesting(ReaderTuning tuning);

}  // namespace mdal
