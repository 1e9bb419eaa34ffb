// For the tests of the regionalization's shaping steps: a consistency check
// of the region list and the allocation-failure drive of one step on a
// freshly built list.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"
#include "tests/Dravik/fixtures/ShapingBeds.h"

namespace dravik_test {

// Every entry is a region with segments over the bed and links inside the
// list (or -1).
inline void ExpectConsistentList(const ScanBedAnalysis& a, const char* what) {
  for (int i = 0; i < a.regionCount; ++i) {
    const ScanBedRegion* r = a.regions[i];
    ASSERT_NE(r, nullptr) << what << ", region " << i;
    EXPECT_TRUE(r->parentRegionIndex >= -1 && r->parentRegionIndex < a.regionCount) << what << ", region " << i;
    EXPECT_TRUE(r->vertexCount == 0 || (r->xVertices != nullptr && r->yVertices != nullptr)) << what;
  }
}

// Builds a fresh bed, makes its k-th allocation of `step` fail, for k = 1,
// 2, ... until a run gets through: every failed run returns -1 and leaves a
// consistent list. Returns the number of failed runs.
inline int FailEachAllocationOfStep(const std::function<std::unique_ptr<ShapingBed>()>& build,
                                    const std::function<int(ScanBedAnalysis&)>& step, int limit = 2000) {
  for (int k = 1; k <= limit; ++k) {
    std::unique_ptr<ShapingBed> bed = build();
    FailAllocationForTests(k);
    const int result = step(bed->a);
    ResetAllocationFailureForTests();
    if (result != -1) return k - 1;
    EXPECT_EQ(bed->a.status, -1) << "allocation " << k;
    ExpectConsistentList(bed->a, "after a failed allocation");
  }
  ADD_FAILURE() << "every one of " << limit << " runs failed";
  return limit;
}

}  // namespace dravik_test
