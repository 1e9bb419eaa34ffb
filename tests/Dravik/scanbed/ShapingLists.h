// Region lists for the tests of the regionalization's shaping steps: a bed
// with its region list, text and table regions with their lines, ink
// painted into the gray threshold map, a consistency check of the list and
// the allocation-failure drive of one step on a freshly built list.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"
#include "tests/Dravik/fixtures/RegionLists.h"

namespace dravik_test {

// An analysis and its region list on a bed without pixels.
struct ShapingBed {
  ScanBedAnalysis a;
  RegionList list;
  ShapingBed(int width, int height, int dpi = 75) : list(a, width, height, dpi) {}

  // A region of `type` with its lines, measure and background.
  RegionSpec Typed(SCANBED_REGION_TYPE type, int left, int top, int right, int bottom, int lines = 1,
                   int measure = 20, int background = 0) {
    RegionSpec r = list.Rect(left, top, right, bottom).Type(type).OnBackground(background);
    r->textLineCount = lines;
    r->fontSize = measure;
    return r;
  }
  // Ink (threshold code 255) over the rectangles of a map that is 0 (the
  // lightest band) elsewhere.
  void Ink(const std::vector<std::vector<int>>& rects) {
    if (a.grayThresholdMap == nullptr) {
      a.grayThresholdMap = AnalysisNew<unsigned char>(static_cast<std::size_t>(a.columns) * a.rows);
      ASSERT_NE(a.grayThresholdMap, nullptr);
      std::fill(a.grayThresholdMap, a.grayThresholdMap + static_cast<std::size_t>(a.columns) * a.rows, 0);
      a.thresholdCount = 8;
    }
    for (const std::vector<int>& r : rects)
      for (int y = std::max(r[1], 0); y < std::min(r[3], a.rows); ++y)
        for (int x = std::max(r[0], 0); x < std::min(r[2], a.columns); ++x)
          a.grayThresholdMap[static_cast<std::size_t>(y) * a.columns + x] = 255;
  }
};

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
