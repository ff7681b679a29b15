// One background thread that reads the next window of a RowWindow while its caller works on the
// current one.
//
// A job is queued in a slot (one for values, one for active flags) under a key naming the window
// it reads (reader, step, items); the caller later takes the slot's result when the key is
// the one it needs, and discards it otherwise. A job owns what it reads from (shared_ptr
// captures), never the window or the source that queued it, so it never depends on an object
// being destroyed; the slot keeps the key's reader alive until its window is taken or discarded,
// so no other reader can come to have the same address meanwhile.
//
// Jobs run under the format library lock, taken with try-lock only: a caller may hold that lock
// while it waits on this thread (a driver that holds it across a load, for instance), so the
// thread never blocks on it, and the caller never waits for a job that has not started: it
// cancels it and reads the window itself. A running job holds the lock, needs nothing else and
// always ends, so waiting for it (to take its window, or to join the thread) never hangs.
//
// fork(): the child has no copy of the thread. The format library lock is held across fork() (so
// no job is inside a library then), and a ReadAhead found in another process than the one that
// started it is abandoned untouched (see abandonInChild), its owner reading in the foreground.
#pragma once

#include <sys/types.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace mdal {

class ReadAhead {
 public:
  enum Slot : size_t { Values = 0, Flags = 1 };
  struct Key {
    const void *reader = nullptr;
    size_t step = 0;
    size_t first = 0;  // the window's items
    size_t count = 0;
    bool operator==(const Key &other) const {
      return reader == other.reader && step == other.step && first == other.first && count == other.count;
    }
  };

  ReadAhead();   // starts the thread
  ~ReadAhead();  // drops queued jobs, waits for a running one, joins the thread
  ReadAhead(const ReadAhead &) = delete;
  ReadAhead &operator=(const ReadAhead &) = delete;

  // Queues `job` (true when it filled its window) in `slot`, after whatever the slot held; `reader`
  // is the key's reader.
  void queue(Slot slot, Key key, std::shared_ptr<const void> reader, std::function<bool()> job);
  // Whether `slot` holds the finished, successful job of `key`. The slot is empty afterwards
  // either way: a job that has not started is cancelled, a running one is waited for.
  bool take(Slot slot, Key key);
  // Whether this object was made in the calling process (not in the parent of a fork() child).
  bool ownedByThisProcess() const;
  // Leaves `abandoned` (made before the fork() that made this process) alive and untouched for
  // good: its thread does not exist here, and its mutex may be held by that thread.
  static void abandonInChild(std::unique_ptr<ReadAhead> abandoned);

 private:
  enum class State { Empty, Queued, Running, Done };
  struct Job {
    State state = State::Empty;
    Key key;
    std::shared_ptr<const void> reader;  // the key's
    std::function<bool()> run;
    bool filled = false;
  };

  void work();
  // What a job held, released outside the mutex (it may hold the last handle on a file).
  struct Held {
    std::shared_ptr<const void> reader;
    std::function<bool()> run;
  };
  // Empties `job`, handing back what it held.
  static Held clear(Job &job);

  pid_t process_;
  std::mutex mutex_;
  std::condition_variable wake_;      // a job was queued, or the thread is to stop
  std::condition_variable finished_;  // a running job finished
  std::array<Job, 2> jobs_;
  bool stopping_ = false;
  std::atomic<bool> queued_{false};  // a job was queued since the thread last took one
  std::thread thread_;               // last: started once everything it uses exists
};

}  // namespace mdal
