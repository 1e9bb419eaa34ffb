// Stand-ins that tests put in place of steps of an analysis.
//
// The analyses look for a stand-in on every step they run, so the look
// takes no lock: it is one atomic load, of a null pointer outside the tests.
// A test sets the stand-ins once, before the analysis runs, and resets them
// after it has ended; starting and joining the threads that run analyses
// order those reads after the set. Setting or resetting while an analysis
// runs is not allowed (the stand-ins it reads would go).
#pragma once

#include <atomic>
#include <memory>
#include <utility>

template <typename Set>
class ReplacementHook {
 public:
  constexpr ReplacementHook() = default;
  ReplacementHook(const ReplacementHook&) = delete;
  ReplacementHook& operator=(const ReplacementHook&) = delete;

  // The stand-ins in place, or null.
  const Set* get() const { return m_active.load(std::memory_order_acquire); }

  // Puts `replacements` in place of whatever was set before.
  void set(Set replacements) {
    auto held = std::make_unique<Set>(std::move(replacements));
    m_active.store(held.get(), std::memory_order_release);
    m_held = std::move(held);
  }
  void reset() {
    m_active.store(nullptr, std::memory_order_release);
    m_held.reset();
  }

 private:
  std::atomic<const Set*> m_active{nullptr};
  std::unique_ptr<Set> m_held;
};
