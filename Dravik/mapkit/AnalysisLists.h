// Releasing what an analysis owns: arrays from the analysis allocator and
// lists of records from AnalysisCreate.
#pragma once

#include "Dravik/mapkit/AnalysisObjects.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

// Frees an array from AnalysisNew and nulls the pointer.
template <typename T>
void ReleaseAnalysisArray(T*& array) {
  AnalysisFree(array);
  array = nullptr;
}

// Destroys every record of the first `count` entries (null entries are
// passed over), frees the list and zeroes the count.
template <typename R>
void ReleaseAnalysisList(R**& list, int& count) {
  if (list != nullptr) {
    for (int i = 0; i < count; ++i) {
      AnalysisDestroy(list[i]);
      list[i] = nullptr;
    }
    AnalysisFree(list);
    list = nullptr;
  }
  count = 0;
}
