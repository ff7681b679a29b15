// The engine's own threads for one reader call: the calling thread and a few helpers share the
// pieces of a batch, and the call returns only once every piece is done. Helpers start on the
// first batch of more than one piece and end with the team, inside the same C API call; they run
// only the reader's parsing, never Python and never the status.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace mdal {

class TaskTeam {
 public:
  // `threads` counts the calling thread; 1 runs everything on it.
  explicit TaskTeam(unsigned threads) : threads_(threads > 0 ? threads : 1) {}
  ~TaskTeam();
  TaskTeam(const TaskTeam &) = delete;
  TaskTeam &operator=(const TaskTeam &) = delete;

  unsigned size() const { return threads_; }

  // Calls work(i) once for every i in [0, tasks) across the team, and returns when all calls have
  // returned. An exception from a call is thrown here, on the calling thread (the first one).
  void run(size_t tasks, const std::function<void(size_t)> &work);

 private:
  void startHelpers();
  void serve(size_t generationSeen);
  void drain();

  unsigned threads_;
  std::vector<std::thread> helpers_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable finished_;
  const std::function<void(size_t)> *work_ = nullptr;
  size_t tasks_ = 0;
  std::atomic<size_t> next_{0};
  size_t generation_ = 0;
  size_t helpersBusy_ = 0;
  bool quitting_ = false;
  std::exception_ptr failure_;
};

// The first piece, in file order, that stopped a batch (an error, or a card that changes how the
// rest is read): pieces after it are thrown away, so they may give up early.
class FirstStop {
 public:
  void stopAt(size_t piece) {
    size_t current = first_.load(std::memory_order_relaxed);
    while (piece < current && !first_.compare_exchange_weak(current, piece, std::memory_order_relaxed)) {
    }
  }
  bool stoppedBefore(size_t piece) const { return first_.load(std::memory_order_relaxed) < piece; }
  void reset() { first_.store(static_cast<size_t>(-1), std::memory_order_relaxed); }

 private:
  std::atomic<size_t> first_{static_cast<size_t>(-1)};
};

}  // namespace mdal
