#include "VarnixExpress/foundation/ReadEpoch.h"

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;
constexpr auto kAcquire = std::memory_order_acquire;
constexpr auto kRelease = std::memory_order_release;
constexpr auto kAcqRel = std::memory_order_acq_rel;

}  // namespace

cReadEpoch::~cReadEpoch() {
  freeList(m_incoming.exchange(nullptr, kAcquire));
  freeList(m_current);
  freeList(m_previous);
}

std::size_t cReadEpoch::freeList(cRetired* list) {
  std::size_t n = 0;
  while (list) {
    cRetired* next = list->retiredNext;
    list->dispose(list);
    list = next;
    ++n;
  }
  return n;
}

void cReadEpoch::retire(cRetired* r, void (*dispose)(cRetired*)) {
  r->dispose = dispose;
  // Counted before it can be freed, so the count never goes below zero.
  m_retired.fetch_add(1, kRelaxed);
  cRetired* head = m_incoming.load(kRelaxed);
  do {
    r->retiredNext = head;
  } while (!m_incoming.compare_exchange_weak(head, r, kRelease, kRelaxed));
}

void cReadEpoch::reclaim() {
  // One runs at a time. A call that finds another running leaves it a
  // request, and the running one goes round again before it stops, so no
  // call is lost and none waits.
  if (m_requests.fetch_add(1, kAcqRel) != 0) return;
  std::uint32_t served = 1;
  for (;;) {
    advance();
    const std::uint32_t left = m_requests.fetch_sub(served, kAcqRel) - served;
    if (left == 0) return;
    served = left;
  }
}

void cReadEpoch::advance() {
  // What was handed over so far was unlinked before this point, so before
  // the next move of the period.
  for (cRetired* r = m_incoming.exchange(nullptr, kAcquire); r;) {
    cRetired* next = r->retiredNext;
    r->retiredNext = m_current;
    m_current = r;
    r = next;
  }
  for (;;) {
    // A change of the word (adding nothing) rather than a load: a reader
    // whose leaving comes later reads what this pass did, and sees that
    // objects still wait.
    std::uint64_t w = m_state.fetch_add(0, kAcqRel);
    if (w & kPreviousMask) return;  // readers of the previous period are still inside
    if (m_previous) m_retired.fetch_sub(freeList(m_previous), kRelease);
    m_previous = nullptr;
    if (!m_current) return;
    // Move on: the current readers become the previous ones.
    const std::uint64_t moved = ((~w) & (std::uint64_t{1} << kPeriodShift)) | ((w & kCurrentMask) << 32);
    if (m_state.compare_exchange_strong(w, moved, kAcqRel, kRelaxed)) {
      m_previous = m_current;
      m_current = nullptr;
    }
    // Round again: with no reader inside, the objects go at once.
  }
}
