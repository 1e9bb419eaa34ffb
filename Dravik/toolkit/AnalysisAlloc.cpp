#include "Dravik/toolkit/AnalysisAlloc.h"

#include <atomic>
#include <cstdlib>
#include <limits>

namespace {

// Allocations left before the one that fails; 0 when nothing is armed.
std::atomic<int> g_failCountdown{0};

bool FailThisOne() {
  if (g_failCountdown.load(std::memory_order_relaxed) == 0) return false;
  int left = g_failCountdown.load(std::memory_order_relaxed);
  while (left > 0 && !g_failCountdown.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) {
  }
  return left == 1;
}

// No block for an empty or overflowing size, nor for the armed failure.
bool Refused(std::size_t count, std::size_t size) {
  if (count == 0 || size == 0 || count > std::numeric_limits<std::size_t>::max() / size) return true;
  return FailThisOne();
}

}  // namespace

void* AnalysisAlloc(std::size_t count, std::size_t size) {
  return Refused(count, size) ? nullptr : std::malloc(count * size);
}

void* AnalysisAllocZeroed(std::size_t count, std::size_t size) {
  return Refused(count, size) ? nullptr : std::calloc(count, size);
}

void AnalysisFree(void* block) { std::free(block); }

void FailAllocationForTests(int k) { g_failCountdown.store(k > 0 ? k : 0, std::memory_order_relaxed); }

void ResetAllocationFailureForTests() { g_failCountdown.store(0, std::memory_order_relaxed); }

bool AllocationFailurePendingForTests() { return g_failCountdown.load(std::memory_order_relaxed) > 0; }
