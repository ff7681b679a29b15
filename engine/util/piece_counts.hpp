// The counts of a window's pieces (their lines, say), taken in the same batch of the team that
// parses them: each piece counts itself, then adds up the pieces before it to learn where its
// own lines stand, counting itself any piece no thread has counted yet. So no piece waits for
// another, and the window costs one batch instead of a counting batch and a parsing batch: on a
// machine whose idle CPUs take a millisecond or more to wake, the batches are what a window
// costs beyond its parsing.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>

namespace mdal {

// `Count` is a pure function of the piece, so that a piece whose counting thread is slow to
// finish may be counted again by a piece that needs it, with the same result.
template <typename Count>
class PieceCounts {
 public:
  // Ready for `pieces` pieces, none counted.
  void reset(size_t pieces) {
    if (pieces > capacity_) {
      slots_ = std::make_unique<Slot[]>(pieces);
      capacity_ = pieces;
    }
    for (size_t i = 0; i < pieces; ++i) {
      slots_[i].claimed.store(false, std::memory_order_relaxed);
      slots_[i].known.store(false, std::memory_order_relaxed);
    }
  }

  // The count of piece i: the one its counting thread kept, else counted here. The first thread
  // to ask counts a piece and keeps its count; one asking meanwhile waits a little for it (the
  // pieces of a batch start at about the same time and count at the same pace), then counts the
  // piece itself rather than wait for a thread the system may have stopped.
  template <typename CountPiece>
  Count of(size_t i, CountPiece &&countPiece) {
    Slot &slot = slots_[i];
    if (slot.known.load(std::memory_order_acquire)) return slot.count;
    bool expected = false;
    if (slot.claimed.compare_exchange_strong(expected, true, std::memory_order_acq_rel)) {
      slot.count = countPiece(i);
      slot.known.store(true, std::memory_order_release);
      return slot.count;
    }
    for (int spin = 0; spin < kPatience; ++spin) {
      if (slot.known.load(std::memory_order_acquire)) return slot.count;
      pause();
    }
    return countPiece(i);
  }

  // After the batch, on the calling thread: the count of a piece the batch asked for.
  const Count &counted(size_t i) const { return slots_[i].count; }

 private:
  // About as long as counting a piece of 64 KiB takes.
  static constexpr int kPatience = 1000;

  static void pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }

  struct Slot {
    std::atomic<bool> claimed{false};
    std::atomic<bool> known{false};
    Count count{};
  };
  std::unique_ptr<Slot[]> slots_;
  size_t capacity_ = 0;
};

}  // namespace mdal
