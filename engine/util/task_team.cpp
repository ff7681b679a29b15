/*
 * Runs a batch by letting the caller and its helper threads draw task indices from one shared
 * counter until none are left. run publishes the batch under the mutex and raises the generation,
 * which wakes the helpers waiting in serve; the caller drains alongside them, then waits for the
 * last helper to report back.
 */
#include "util/task_team.hpp"

#include <system_error>

namespace mdal {

TaskTeam::~TaskTeam() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quitting_ = true;
  }
  wake_.notify_all();
  for (std::thread &helper : helpers_) helper.join();
}

void TaskTeam::startHelpers() {
  helpers_.reserve(threads_ - 1);
  try {
    while (helpers_.size() + 1 < threads_) helpers_.emplace_back([this, seen = generation_] { serve(seen); });
  } catch (const std::system_error &) {
    // The system has no more threads to give: the team works with those it has.
  }
  threads_ = static_cast<unsigned>(helpers_.size() + 1);
}

void TaskTeam::run(size_t tasks, const std::function<void(size_t)> &work) {
  if (tasks == 0) return;
  if (helpers_.empty() && threads_ > 1 && tasks > 1) {
    std::lock_guard<std::mutex> lock(mutex_);
    startHelpers();
  }
  if (helpers_.empty() || tasks == 1) {
    // An exception here leaves at once and skips the remaining tasks, while a shared batch
    // finishes them before rethrowing.
    for (size_t i = 0; i < tasks; ++i) work(i);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    work_ = &work;
    tasks_ = tasks;
    next_.store(0, std::memory_order_relaxed);
    failure_ = nullptr;
    // Counts even helpers that wake to find no index left, so none is still in drain when the next
    // batch resets next_.
    helpersBusy_ = helpers_.size();
    ++generation_;
  }
  wake_.notify_all();
  drain();
  std::unique_lock<std::mutex> lock(mutex_);
  finished_.wait(lock, [this] { return helpersBusy_ == 0; });
  work_ = nullptr;
  if (failure_) std::rethrow_exception(failure_);
}

void TaskTeam::serve(size_t generationSeen) {
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    wake_.wait(lock, [&] { return quitting_ || generation_ != generationSeen; });
    if (quitting_) return;
    generationSeen = generation_;
    lock.unlock();
    drain();
    lock.lock();
    if (--helpersBusy_ == 0) finished_.notify_one();
  }
}

void TaskTeam::drain() {
  for (size_t i; (i = next_.fetch_add(1, std::memory_order_relaxed)) < tasks_;) {
    try {
      (*work_)(i);
    } catch (...) {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!failure_) failure_ = std::current_exception();
    }
  }
}

}  // namespace mdal
