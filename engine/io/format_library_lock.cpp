#include "io/format_library_lock.hpp"

#include <pthread.h>

#include <new>

namespace mdal {

namespace {

std::recursive_mutex &theMutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

// A child made by fork() has only the thread that forked, so the lock must not be held by any
// other thread then: it is taken across the fork. The child cannot release it (a recursive
// mutex records its owner by thread id, and the child's thread has a new one), so it starts
// with a fresh one.
void takeBeforeFork() { theMutex().lock(); }
void releaseInParent() { theMutex().unlock(); }
void renewInChild() { new (&theMutex()) std::recursive_mutex(); }

}  // namespace

std::recursive_mutex &formatLibraryMutex() {
  static const bool forkHandlers = [] { return pthread_atfork(takeBeforeFork, releaseInParent, renewInChild) == 0; }();
  (void)forkHandlers;
  return theMutex();
}

}  // namespace mdal
