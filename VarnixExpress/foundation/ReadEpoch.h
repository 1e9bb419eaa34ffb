// Deferred freeing for structures that are read without a lock: a reader
// brackets what it does in a read section, and a withdrawn object, once
// unlinked so that no new reader can reach it, is handed to the epoch, which
// frees it when every reader that entered before the unlink has left.
//
// The readers are counted in one word: the count of the current period, the
// count of the period before it and a period bit. Entering adds one to the
// current count and notes the period bit, in one atomic step; leaving takes
// one off the count that now holds the reader (the current one, or the
// previous one when the period has moved on since), also in one step. No
// reader waits or takes a lock.
//
// The period moves on only when the previous count is zero: the current
// count becomes the previous one, the current count starts at zero. Objects
// handed over before a move are freed once the previous count has drained
// after it, since every reader that could still hold them entered before the
// move and is counted there; a reader entering after the move sees the
// unlinks that preceded it. Withdrawals and leaving readers drive this, with
// no thread of its own: whoever finds work to do does it, one at a time, and
// nothing waits. So at most two periods' worth of objects wait while readers
// keep coming and going, and none once they stop.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// The link an object carries while it waits to be freed, and how to free it.
struct cRetired {
  cRetired* retiredNext = nullptr;
  void (*dispose)(cRetired*) = nullptr;
};

class cReadEpoch {
 public:
  cReadEpoch() = default;
  // Frees whatever still waits; no reader may be inside.
  ~cReadEpoch();
  cReadEpoch(const cReadEpoch&) = delete;
  cReadEpoch& operator=(const cReadEpoch&) = delete;

  // Enters a read section; the answer is handed back to leave().
  std::uint32_t enter() {
    return static_cast<std::uint32_t>(m_state.fetch_add(1, std::memory_order_acquire) >> kPeriodShift);
  }
  void leave(std::uint32_t period) {
    std::uint64_t w = m_state.load(std::memory_order_relaxed);
    for (;;) {
      const bool current = (w >> kPeriodShift) == period;
      const std::uint64_t left = w - (current ? 1 : kPreviousOne);
      if (m_state.compare_exchange_weak(w, left, std::memory_order_acq_rel, std::memory_order_relaxed)) {
        // The last reader of the previous period lets the waiting objects go.
        if (!current && (left & kPreviousMask) == 0 && m_retired.load(std::memory_order_relaxed) != 0) reclaim();
        return;
      }
    }
  }

  // Hands over an object that no new reader can reach any more; it is freed
  // (through its dispose) once no reader can hold it. Call reclaim() after a
  // batch of these.
  void retire(cRetired* r, void (*dispose)(cRetired*));
  // Frees whatever no reader can hold any more and moves the period on when
  // that lets more go. Cheap when there is nothing to do.
  void reclaim();

  // Objects handed over and not yet freed.
  std::size_t retiredCount() const { return m_retired.load(std::memory_order_acquire); }

 private:
  static constexpr int kPeriodShift = 63;
  static constexpr std::uint64_t kPreviousOne = std::uint64_t{1} << 32;
  static constexpr std::uint64_t kPreviousMask = ((std::uint64_t{1} << 31) - 1) << 32;
  static constexpr std::uint64_t kCurrentMask = (std::uint64_t{1} << 32) - 1;

  void advance();
  static std::size_t freeList(cRetired* list);

  // Bit 63 the period, bits 32..62 the previous count, bits 0..31 the
  // current count. Readers of both threads change it: a line of its own.
  alignas(64) std::atomic<std::uint64_t> m_state{0};
  alignas(64) std::atomic<cRetired*> m_incoming{nullptr};  // handed over, not yet sorted
  std::atomic<std::size_t> m_retired{0};
  std::atomic<std::uint32_t> m_requests{0};  // reclaim() calls waiting for the one running
  // Only the one running reclaim() touches these.
  cRetired* m_current = nullptr;   // handed over in the current period
  cRetired* m_previous = nullptr;  // handed over before the last move
};

// A read section for the length of a scope.
class cReadSection {
 public:
  explicit cReadSection(cReadEpoch& epoch) : m_epoch(epoch), m_period(epoch.enter()) {}
  ~cReadSection() { m_epoch.leave(m_period); }
  cReadSection(const cReadSection&) = delete;
  cReadSection& operator=(const cReadSection&) = delete;

 private:
  cReadEpoch& m_epoch;
  std::uint32_t m_period;
};
