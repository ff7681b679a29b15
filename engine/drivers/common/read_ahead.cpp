#include "drivers/common/read_ahead.hpp"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <utility>
#include <vector>

#include "io/format_library_lock.hpp"

namespace mdal {

namespace {

// How long the thread waits before trying the format library lock again while another thread
// holds it: short at first (a window read holds it for about a tenth of a millisecond), longer
// while a long call (a mesh load) keeps it.
constexpr std::chrono::microseconds kFirstPause{20};
constexpr std::chrono::microseconds kLongestPause{1000};
constexpr std::chrono::microseconds kLookOut{300};

void relaxWhileSpinning() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#else
  std::this_thread::yield();
#endif
}

// A process may end with meshes still open (a C program that returns from main without closing
// them, objects the interpreter never frees): exit() then runs the format libraries' own exit
// handlers, which tear the libraries down, while a job may be inside one of them. The handler
// registered here runs first (the libraries registered theirs when they started, before any
// window could be read ahead) and takes the format library lock for good: it waits for a running
// job, and no job starts after it.
void holdTheFormatLibrariesAtExit() { formatLibraryMutex().lock(); }

}  // namespace

ReadAhead::ReadAhead() : process_(::getpid()), thread_([this] { work(); }) {
  static const bool registered = std::atexit(holdTheFormatLibrariesAtExit) == 0;
  (void)registered;
}

ReadAhead::~ReadAhead() {
  Held dropped[2];
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    for (size_t i = 0; i < jobs_.size(); ++i)
      if (jobs_[i].state == State::Queued) dropped[i] = clear(jobs_[i]);
  }
  wake_.notify_all();
  thread_.join();
}

ReadAhead::Held ReadAhead::clear(Job &job) {
  job.state = State::Empty;
  job.key = Key{};
  job.filled = false;
  return {std::exchange(job.reader, nullptr), std::exchange(job.run, nullptr)};
}

void ReadAhead::queue(Slot slot, Key key, std::shared_ptr<const void> reader, std::function<bool()> job) {
  Held dropped;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    Job &entry = jobs_[slot];
    finished_.wait(lock, [&] { return entry.state != State::Running; });
    dropped = clear(entry);
    entry.state = State::Queued;
    entry.key = key;
    entry.reader = std::move(reader);
    entry.run = std::move(job);
    queued_.store(true, std::memory_order_release);
  }
  wake_.notify_one();
}

bool ReadAhead::take(Slot slot, Key key) {
  Held dropped;
  std::unique_lock<std::mutex> lock(mutex_);
  Job &entry = jobs_[slot];
  if (entry.state == State::Queued) {
    dropped = clear(entry);
    lock.unlock();
    return false;
  }
  finished_.wait(lock, [&] { return entry.state != State::Running; });
  const bool taken = entry.state == State::Done && entry.filled && entry.key == key;
  dropped = clear(entry);
  lock.unlock();
  return taken;
}

bool ReadAhead::ownedByThisProcess() const { return process_ == ::getpid(); }

void ReadAhead::abandonInChild(std::unique_ptr<ReadAhead> abandoned) {
  // Reachable from here, so a leak check does not report it; never destroyed.
  static auto *kept = new std::vector<std::unique_ptr<ReadAhead>>();
  kept->push_back(std::move(abandoned));
}

void ReadAhead::work() {
  std::unique_lock<std::mutex> lock(mutex_);
  std::chrono::microseconds pause = kFirstPause;
  bool spun = true;
  for (;;) {
    if (stopping_) return;
    auto next = std::find_if(jobs_.begin(), jobs_.end(), [](const Job &job) { return job.state == State::Queued; });
    if (next == jobs_.end()) {
      if (!spun) {
        // The caller queues the next window soon after it takes the last one: look out for it a
        // little while before sleeping, since waking a sleeping thread costs more than reading
        // half a window on a virtual machine's idle CPU.
        spun = true;
        lock.unlock();
        const auto until = std::chrono::steady_clock::now() + kLookOut;
        while (!queued_.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < until)
          relaxWhileSpinning();
        lock.lock();
        continue;
      }
      wake_.wait(lock);
      continue;
    }
    spun = false;
    std::unique_lock<std::recursive_mutex> library(formatLibraryMutex(), std::try_to_lock);
    if (!library.owns_lock()) {
      // Our mutex is free meanwhile: the caller may cancel the job and read the window itself.
      wake_.wait_for(lock, pause);
      pause = std::min(pause * 2, kLongestPause);
      continue;
    }
    pause = kFirstPause;
    next->state = State::Running;
    queued_.store(false, std::memory_order_relaxed);
    std::function<bool()> job = std::move(next->run);
    lock.unlock();
    const bool filled = job();
    library.unlock();
    job = nullptr;  // what it captured (a file, perhaps its last holder) goes outside both locks
    lock.lock();
    next->state = State::Done;
    next->filled = filled;
    finished_.notify_all();
  }
}

}  // namespace mdal
