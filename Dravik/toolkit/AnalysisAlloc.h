// The one non-throwing allocation of the analysis. Every buffer the analysis
// may fail to get goes through AnalysisAlloc, so that a test can make any one
// of them fail and see the analysis give up cleanly.
#pragma once

#include <cstddef>
#include <memory>

// count × size bytes, uninitialised; null when count × size overflows, is
// zero, or the memory is not there. Release with AnalysisFree.
void* AnalysisAlloc(std::size_t count, std::size_t size);
void AnalysisFree(void* block);
// The same, zeroed; a large block comes as fresh pages, not written over.
void* AnalysisAllocZeroed(std::size_t count, std::size_t size);

// Typed forms.
template <typename T>
T* AnalysisNew(std::size_t count) {
  return static_cast<T*>(AnalysisAlloc(count, sizeof(T)));
}

struct AnalysisDeleter {
  void operator()(void* block) const { AnalysisFree(block); }
};
template <typename T>
using AnalysisBuffer = std::unique_ptr<T[], AnalysisDeleter>;

template <typename T>
AnalysisBuffer<T> MakeAnalysisBuffer(std::size_t count) {
  return AnalysisBuffer<T>(AnalysisNew<T>(count));
}

// Tests: the k-th allocation from now (k ≥ 1) fails, once; k ≤ 0 disarms.
void FailAllocationForTests(int k);
void ResetAllocationFailureForTests();
// Tests: whether the allocation armed to fail is still to come (the code
// run since made fewer than k allocations).
bool AllocationFailurePendingForTests();
