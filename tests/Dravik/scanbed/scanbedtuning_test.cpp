#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/scanbed/ScanBedRegionalizationSeam.h"
#include "Dravik/toolkit/AnalysisAlloc.h"
#include "tests/Dravik/fixtures/FramedBeds.h"
#include "tests/Dravik/scanbed/RegionPixels.h"

namespace {

using dravik_test::FramedBed;

// One frame of two text rows on a small bed: page 0, frame 1, rows 2 and 3.
FramedBed SmallFrame() { return FramedBed(200, 140, {{20, 20, 170, 110, 2}}); }

// What a call must leave alone when it changes nothing.
struct Snapshot {
  std::vector<const ScanBedRegion*> regions;
  std::vector<int> boxes, hidden;
  explicit Snapshot(const ScanBedAnalysis& a) {
    for (int i = 0; i < a.regionCount; ++i) {
      const ScanBedRegion& r = *a.regions[i];
      regions.push_back(&r);
      boxes.insert(boxes.end(), {r.xMin, r.xMax, r.yMin, r.yMax, r.parentRegionIndex});
      hidden.push_back(r.hidden);
    }
  }
  bool operator==(const Snapshot& o) const { return regions == o.regions && boxes == o.boxes && hidden == o.hidden; }
};

int Tune(ScanBedAnalysis& a, int index, bool& done, bool last = false) {
  bool proceed = true;
  return a.AnalysisTuneRegionClustering(kAllRegionTypesMask, done, proceed, index, false, last);
}

// Public entry: unusable input returns 0 with nothing changed, `done` false
// for a missing gray plane or an empty box and set otherwise.
TEST(ScanBedTuning, BadInputAndPhasesNotReached) {
  struct Case {
    const char* what;
    std::function<void(ScanBedAnalysis&)> setup;
    int index;
    bool proceed, clicked;
    bool done, proceedAfter;
  } cases[] = {
      {"no gray plane", [](ScanBedAnalysis& a) { AnalysisFree(a.grayPlane), a.grayPlane = nullptr; }, 1, true, false,
       false, true},
      {"an index below the list", {}, -1, true, false, true, true},
      {"an index past the list", {}, 4, true, false, true, true},
      {"maps only", [](ScanBedAnalysis& a) { a.analysisLevel = 1; }, 1, true, false, true, false},
      {"told not to proceed", {}, 1, false, false, true, false},
      {"an empty box", [](ScanBedAnalysis& a) { a.regions[1]->xMax = a.regions[1]->xMin; }, 1, true, false, false,
       true},
      {"a box past the bed", [](ScanBedAnalysis& a) { a.regions[1]->xMax = a.columns + 5; }, 1, true, false, true,
       true},
      {"a box off the bed",
       [](ScanBedAnalysis& a) { a.regions[1]->xMin = a.columns + 1, a.regions[1]->xMax = a.columns + 9; }, 1, true,
       false, true, true},
      {"clicked region before classification", {}, 1, true, true, true, false},
      {"clicked region", [](ScanBedAnalysis& a) { a.analysisLevel = 3; }, 1, true, true, true, true},
  };
  FramedBed framed = SmallFrame();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScanBedAnalysis a;
    framed.Load(a);
    a.retuningRegionClustering = 1;
    if (c.setup) c.setup(a);
    const Snapshot before(a);
    bool done = !c.done, proceed = c.proceed;
    EXPECT_EQ(a.AnalysisTuneRegionClustering(0x7, done, proceed, c.index, c.clicked, false), 0);
    EXPECT_EQ(done, c.done);
    EXPECT_EQ(proceed, c.proceedAfter);
    EXPECT_EQ(a.regionTypeMask, 0x7u);
    EXPECT_TRUE(Snapshot(a) == before);
  }
  ScanBedAnalysis bare;  // planes, no regions
  ASSERT_EQ(bare.InternalizeScannerData(75, framed.bed.Width(), framed.bed.Height(), framed.bed.Data()), 0);
  bare.analysisLevel = 2;
  bool done = false;
  EXPECT_EQ(Tune(bare, 0, done), 0);
  EXPECT_TRUE(done);
}

// A box too small for the nested analysis to find any region in: the list
// stays as it was, done set.
TEST(ScanBedTuning, NestedAnalysisThatFindsNothing) {
  FramedBed framed = SmallFrame();
  ScanBedAnalysis a;
  framed.Load(a);
  a.retuningRegionClustering = 1;
  dravik_test::RegionList(a).Rect(180, 120, 183, 123).OnBackground(0);
  const Snapshot before(a);
  bool done = false;
  ASSERT_EQ(Tune(a, a.regionCount - 1, done), 0);
  EXPECT_TRUE(done);
  EXPECT_TRUE(Snapshot(a) == before);
}

// Found regions not wholly inside the region's outline are dropped; once
// none is left, the region is visible again.
TEST(ScanBedTuning, ChildrenOutsideTheOutlineAreDropped) {
  FramedBed framed = SmallFrame();
  struct Case {
    const char* what;
    std::vector<int> xs, ys;  // the frame's outline; its box stays the drawn one
    bool someKept;
  } cases[] = {
      {"the upper half holds the first row", {20, 170, 170, 20}, {20, 20, 60, 60}, true},
      {"a strip along the top holds nothing", {20, 170, 170, 20}, {20, 20, 24, 24}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScanBedAnalysis a;
    framed.Load(a);
    a.retuningRegionClustering = 1;
    dravik_test::RegionList list(a);
    ScanBedRegion& frame = *a.regions[1];
    list.SetOutline(frame, c.xs, c.ys);
    frame.xMin = 20, frame.xMax = 170, frame.yMin = 20, frame.yMax = 110;
    const int count = a.regionCount;
    bool done = false;
    ASSERT_EQ(Tune(a, 1, done), 0);
    EXPECT_TRUE(done);
    EXPECT_EQ(a.regionCount > count, c.someKept);
    EXPECT_EQ(a.regions[1]->hidden, c.someKept ? 1 : 0);
    for (int i = count; i < a.regionCount; ++i) {
      const ScanBedRegion& child = *a.regions[i];
      for (int v = 0; v < child.vertexCount; ++v) EXPECT_LE(child.yVertices[v], c.ys[2]) << i;
    }
  }
}

std::vector<float> g_reported;
float g_cancelAt = -1.0f;
void Record(float percent, int32_t* cancel) {
  g_reported.push_back(percent);
  if (percent == g_cancelAt) *cancel = 1;
}

// Progress goes out only from an analysis of its own, and only to a
// callback; a cancel through it ends the call with done set and the list
// unchanged. The nested analysis of the Composites case (flag set) runs
// without the shaping steps.
TEST(ScanBedTuning, ProgressAndTheNestedFlag) {
  FramedBed framed = SmallFrame();
  int shaped = 0;
  ScanBedRegionalizationStepReplacements steps;
  steps.shapingSequence = [&](ScanBedAnalysis&) { return ++shaped, 0; };
  SetScanBedRegionalizationStepReplacementsForTests(steps);
  struct Case {
    const char* what;
    int32_t flag;
    bool callback;
    float cancelAt;
    std::vector<float> reported;
    int shaped;
    bool appended;
  } cases[] = {
      {"inside Composites", 1, true, -1.0f, {}, 0, true},
      {"of its own", 0, true, -1.0f, {5.0f, 20.0f, 30.0f, 65.0f, 90.0f, 97.5f}, 1, true},
      {"of its own, no callback", 0, false, -1.0f, {}, 1, true},
      {"cancelled", 0, true, 30.0f, {5.0f, 20.0f, 30.0f}, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScanBedAnalysis a;
    framed.Load(a);
    a.retuningRegionClustering = c.flag;
    if (c.callback) a.SetupProgressCallback(Record);
    g_reported.clear();
    g_cancelAt = c.cancelAt;
    shaped = 0;
    const int count = a.regionCount;
    bool done = false;
    ASSERT_EQ(Tune(a, 1, done), 0);
    EXPECT_TRUE(done);
    EXPECT_EQ(g_reported, c.reported);
    EXPECT_EQ(shaped, c.shaped);
    EXPECT_EQ(a.regionCount > count, c.appended);
    EXPECT_EQ(a.retuningRegionClustering, c.flag);
  }
  ResetScanBedRegionalizationStepReplacementsForTests();
}

// After classification a region whose children are hidden shows them
// again and hides itself instead of being analysed again.
TEST(ScanBedTuning, SecondCallShowsHiddenChildren) {
  FramedBed framed = SmallFrame();
  ScanBedAnalysis a;
  framed.Load(a);
  a.retuningRegionClustering = 1;
  bool done = false;
  ASSERT_EQ(Tune(a, 1, done), 0);
  const int count = a.regionCount;
  ASSERT_GT(count, 4);
  a.analysisLevel = 3;
  a.regions[1]->hidden = 0;
  for (int i = 4; i < count; ++i) a.regions[i]->hidden = 1;
  done = false;
  ASSERT_EQ(Tune(a, 1, done), 0);
  EXPECT_TRUE(done);
  EXPECT_EQ(a.regionCount, count);
  EXPECT_EQ(a.regions[1]->hidden, 1);
  for (int i = 4; i < count; ++i) EXPECT_EQ(a.regions[i]->hidden, 0) << i;
}

// The last argument changes nothing.
TEST(ScanBedTuning, LastArgumentHasNoEffect) {
  FramedBed framed = SmallFrame();
  std::vector<std::vector<int>> lists;
  for (bool last : {false, true}) {
    ScanBedAnalysis a;
    framed.Load(a);
    a.retuningRegionClustering = 1;
    bool done = false;
    ASSERT_EQ(Tune(a, 1, done, last), 0);
    EXPECT_TRUE(done);
    std::vector<int> list;
    for (int i = 0; i < a.regionCount; ++i) {
      const ScanBedRegion& r = *a.regions[i];
      list.insert(list.end(), {r.xMin, r.xMax, r.yMin, r.yMax, r.regionType, r.sizeInPixels, r.hidden});
    }
    lists.push_back(list);
  }
  EXPECT_EQ(lists[0], lists[1]);
}

// Every allocation of the call failing in turn: each failed run returns -1
// and leaves the list as it was (the regions found stay with the nested
// analysis, which frees them); the sanitiser judges the moves.
TEST(ScanBedTuning, FailureLeavesTheListAsItWas) {
  FramedBed framed = SmallFrame();
  int failed = 0, k = 1;
  for (; k < 20000; ++k) {
    ScanBedAnalysis a;
    framed.Load(a);
    a.retuningRegionClustering = 1;
    const Snapshot before(a);
    bool done = false;
    FailAllocationForTests(k);
    const int result = Tune(a, 1, done);
    ResetAllocationFailureForTests();
    if (result == 0) {
      EXPECT_GT(a.regionCount, 4);
      break;
    }
    ASSERT_EQ(result, -1) << k;
    EXPECT_TRUE(Snapshot(a) == before) << k;
    ++failed;
  }
  EXPECT_LT(k, 20000);
  EXPECT_GT(failed, 50);
}

}  // namespace
