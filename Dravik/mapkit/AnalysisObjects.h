// Single objects of the analyses (region records and the like) live in
// memory from the analysis allocator too, so that the allocation-failure
// hook reaches them as it reaches every array.
#pragma once

#include <new>
#include <utility>

#include "Dravik/toolkit/AnalysisAlloc.h"

// A new T built in place from `args`; null when the memory is not there.
template <typename T, typename... Args>
T* AnalysisCreate(Args&&... args) {
  void* block = AnalysisAlloc(1, sizeof(T));
  if (block == nullptr) return nullptr;
  return new (block) T(std::forward<Args>(args)...);
}

// Destroys and releases an object from AnalysisCreate; null does nothing.
template <typename T>
void AnalysisDestroy(T* object) {
  if (object == nullptr) return;
  object->~T();
  AnalysisFree(object);
}
