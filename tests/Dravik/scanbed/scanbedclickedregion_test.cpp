/*
 * Exercises the clicked-region mode of AnalysisTuneRegionClustering, which merges one clicked
 * region with those that belong to it. Tests lay regions on a bed marked as analysed, click one
 * and compare the list before and after; the last runs a real analysis first. A merge appends a
 * new region and hides the ones it was made from, so earlier regions keep their place. A click
 * that merges nothing, is cancelled or fails must still leave every earlier region in the list.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"
#include "tests/Dravik/fixtures/AllocationFailures.h"
#include "tests/Dravik/fixtures/PhotoTextPage.h"
#include "tests/Dravik/scanbed/PaintedRegionLists.h"

namespace {

using dravik_test::FailEachAllocationInTurn;
using dravik_test::PaintedList;

constexpr int kW = 400, kH = 300, kDpi = 75;

// An analysed bed: region 0 the page background, every type enabled,
// classification done.
struct ClickedBed {
  // The reference `a` binds into `bed`, so `bed` has to stay declared first.
  PaintedList bed{kW, kH, kDpi};
  ScanBedAnalysis& a = bed.a;
  ClickedBed() {
    bed.list.Rect(0, 0, kW, kH).Background();
    a.analysisLevel = 4;
    a.regionTypeMask = kAllRegionTypesMask;
  }
  // The constructor already placed region 0, so the first Add makes region 1, the one the tests
  // usually click. Each added region brings a probability of 1 for its own type unless PValues
  // replaces it.
  dravik_test::RegionSpec Add(SCANBED_REGION_TYPE type, int left, int top, int right, int bottom, int measure = 20,
                              int background = 0) {
    dravik_test::RegionSpec r = bed.list.Rect(left, top, right, bottom).Type(type).OnBackground(background);
    r->fontSize = measure;
    r->textLineCount = 1;
    *TypedProbability(*r, type) = 1.0;
    return r;
  }
  // Sorted by address: equal results mean the same region objects whatever their order, and
  // std::includes can work on them.
  std::vector<ScanBedRegion*> Pointers() const {
    std::vector<ScanBedRegion*> p(a.regions, a.regions + a.regionCount);
    std::sort(p.begin(), p.end());
    return p;
  }
  std::vector<int> Hidden() const {
    std::vector<int> h;
    for (int i = 0; i < a.regionCount; ++i) h.push_back(a.regions[i]->hidden);
    return h;
  }
};

// The tuning's public entry in its clicked-region mode.
int Click(ScanBedAnalysis& a, int index, bool& done) {
  bool proceed = true;
  return a.AnalysisTuneRegionClustering(kAllRegionTypesMask, done, proceed, index, true, false);
}

std::vector<int> BoxOf(const ScanBedRegion& r) { return {r.xMin, r.yMin, r.xMax, r.yMax}; }

TEST(ScanBedClickedRegion, ARegionOthersLieOnIsNotMerged) {
  ClickedBed b;
  // The clicked drawing overlaps region 3 by ten columns (190 to 200), but region 2 lies on it
  // through background index 1, and that alone rules out the merge.
  b.Add(DRAWING, 50, 50, 200, 200);
  b.Add(TEXT, 80, 80, 150, 100, 20, 1);
  b.Add(TEXT, 190, 60, 260, 90);
  const std::vector<ScanBedRegion*> before = b.Pointers();
  bool done = false;
  EXPECT_EQ(Click(b.a, 1, done), 0);
  EXPECT_TRUE(done);
  EXPECT_EQ(b.Pointers(), before);
  EXPECT_EQ(b.Hidden(), (std::vector<int>{0, 0, 0, 0}));
}

TEST(ScanBedClickedRegion, CandidatesOfTheClickedTypeKeepTheirSummedProbabilities) {
  for (int32_t entry : {0, 1}) {
    ClickedBed b;
    // PValues fills junk, text, photo in that order. Text sums to 0.6 + 0.7 = 1.3 and all the
    // slots to 2: candidates of one type are added up without being normalised, unlike the mixed
    // pair further down.
    b.Add(TEXT, 50, 50, 150, 70, 20).PValues({0.4, 0.6});
    b.Add(TEXT, 130, 60, 250, 80, 30).PValues({0.0, 0.7, 0.3});
    b.Add(DRAWING, 300, 200, 350, 250);
    b.a.retuningRegionClustering = entry;
    bool done = false;
    ASSERT_EQ(Click(b.a, 1, done), 0);
    EXPECT_TRUE(done);
    EXPECT_EQ(b.a.retuningRegionClustering, entry);
    ASSERT_EQ(b.a.regionCount, 5);
    EXPECT_EQ(b.Hidden(), (std::vector<int>{0, 1, 1, 0, 0}));
    const ScanBedRegion& m = *b.a.regions[4];
    EXPECT_EQ(m.regionType, TEXT);
    EXPECT_DOUBLE_EQ(m.textPValue, 1.3);
    EXPECT_DOUBLE_EQ(m.junkPValue, 0.4);
    EXPECT_DOUBLE_EQ(m.photoPValue, 0.3);
    // The line counts add up, 1 + 1. The size below is weighted by each region's full area, so the
    // 20 × 10 pixels the two share count twice: 4400, not 4200.
    EXPECT_EQ(m.textLineCount, 2);
    // (2000 × 20 + 2400 × 30) / 4400 pixels.
    EXPECT_EQ(m.fontSize, 25);
    EXPECT_EQ(BoxOf(m), (std::vector<int>{50, 50, 250, 80}));
    EXPECT_EQ(m.parentRegionIndex, 0);
    EXPECT_EQ(m.hidden, 0);
    EXPECT_NE(m.grayHistogram, nullptr);
  }
}

TEST(ScanBedClickedRegion, RegionsInTheWayAreCutOutUnlessTheShapeWouldSplit) {
  // Two text lines of one column chain together; a third region crosses
  // what joins them.
  struct Case {
    std::string name;
    std::vector<int> crossing;  // left, top, right, bottom
    std::vector<int> mergedBox;
    int mergedSize;
  };
  // The rule runs from 90 to 310, wider than the lines, so cutting rows 125 to 135 would part the
  // rows above from those below. The corner region covers only 20 × 10 pixels of the 200 × 60
  // shape: 12000 - 200 = 11800 remain and the box keeps its extent.
  const std::vector<Case> cases = {
      // Cut out, the rule would split the shape: it stays in it, and only
      // the part meeting the clicked line survives.
      {"a rule across the gap", {90, 125, 310, 135}, {100, 100, 300, 135}, 200 * 35},
      // A corner cut leaves one piece: the corner goes.
      {"a region over one corner", {280, 90, 320, 110}, {100, 100, 300, 160}, 200 * 60 - 20 * 10},
  };
  for (const Case& c : cases) {
    ClickedBed b;
    b.Add(TEXT, 100, 100, 300, 120);
    b.Add(TEXT, 100, 140, 300, 160);
    b.Add(DRAWING, c.crossing[0], c.crossing[1], c.crossing[2], c.crossing[3]);
    bool done = false;
    ASSERT_EQ(Click(b.a, 1, done), 0) << c.name;
    EXPECT_TRUE(done) << c.name;
    ASSERT_EQ(b.a.regionCount, 5) << c.name;
    const ScanBedRegion& m = *b.a.regions[4];
    EXPECT_EQ(BoxOf(m), c.mergedBox) << c.name;
    EXPECT_EQ(m.sizeInPixels, c.mergedSize) << c.name;
    EXPECT_EQ(m.regionType, TEXT) << c.name;
    EXPECT_EQ(b.Hidden(), (std::vector<int>{0, 1, 1, 0, 0})) << c.name;
  }
}

TEST(ScanBedClickedRegion, NoOtherVisibleRegionMergesNothing) {
  ClickedBed b;
  // With the background hidden as well, the clicked line is the only visible region; the second
  // line, which chains to it in the test above, is no candidate while hidden.
  b.a.regions[0]->hidden = 1;
  b.Add(TEXT, 100, 100, 300, 120);
  b.Add(TEXT, 100, 140, 300, 160).Hidden();
  const std::vector<ScanBedRegion*> before = b.Pointers();
  bool done = false;
  EXPECT_EQ(Click(b.a, 1, done), 0);
  EXPECT_TRUE(done);
  EXPECT_EQ(b.Pointers(), before);
  EXPECT_EQ(b.Hidden(), (std::vector<int>{1, 0, 1}));
}

TEST(ScanBedClickedRegion, MixedCandidatesAreClassifiedAsOne) {
  ClickedBed b;
  b.Add(PHOTO, 100, 100, 200, 200);
  b.Add(TEXT, 150, 150, 260, 170);
  bool done = false;
  ASSERT_EQ(Click(b.a, 1, done), 0);
  EXPECT_TRUE(done);
  ASSERT_EQ(b.a.regionCount, 4);
  const ScanBedRegion& m = *b.a.regions[3];
  double sum = m.extraPValue;
  for (int t = 0; t < kRegionTypeCount; ++t) sum += TypedProbability(m, t);
  // The classification normalised what the two brought (2 in all).
  EXPECT_NEAR(sum, 1.0, 1e-9);
  EXPECT_EQ(BoxOf(m), (std::vector<int>{100, 100, 260, 200}));
  EXPECT_EQ(b.Hidden(), (std::vector<int>{0, 1, 1, 0}));
  EXPECT_EQ(b.a.retuningRegionClustering, 0);
}

int g_cancelAt = 0;
std::vector<float> g_reports;
// The percentage is truncated before the comparison, so 97.5 would match 97. No report truncates
// to 0, which makes a g_cancelAt of 0 a run without a cancel.
void Progress(float percent, int32_t* cancel) {
  g_reports.push_back(percent);
  if (static_cast<int>(percent) == g_cancelAt) *cancel = 1;
}

TEST(ScanBedClickedRegion, ACancelEndsWithDoneAndTheListWhole) {
  for (int at : {0, 10, 40, 65, 70, 90}) {
    ClickedBed b;
    b.Add(TEXT, 100, 100, 300, 120);
    b.Add(TEXT, 100, 140, 300, 160);
    b.Add(DRAWING, 90, 125, 310, 135);
    const std::vector<ScanBedRegion*> before = b.Pointers();
    g_cancelAt = at;
    g_reports.clear();
    b.a.SetupProgressCallback(&Progress);
    bool done = false;
    ASSERT_EQ(Click(b.a, 1, done), 0) << at;
    EXPECT_TRUE(done) << at;
    if (at == 0) {
      EXPECT_EQ(g_reports, (std::vector<float>{10, 20, 30, 40, 65, 70, 90, 97.5f}));
      EXPECT_EQ(b.a.regionCount, 5);
      continue;
    }
    // No report may follow the cancelled one. Even a cancel as late as 90 must leave no added
    // region and nothing hidden.
    EXPECT_EQ(g_reports.back(), static_cast<float>(at)) << at;
    EXPECT_EQ(b.Pointers(), before) << at;
    EXPECT_EQ(b.Hidden(), (std::vector<int>{0, 0, 0, 0})) << at;
  }
}

TEST(ScanBedClickedRegion, AFailureLeavesEveryRegionInTheList) {
  for (int32_t entry : {0, 1}) {
    const int runs = FailEachAllocationInTurn([entry](int fail) {
      // The hook stays at 0 while the bed is built and is set just before the click, so the
      // failure falls inside the call under test.
      FailAllocationForTests(0);
      ClickedBed b;
      b.Add(TEXT, 100, 100, 300, 120);
      b.Add(TEXT, 100, 140, 300, 160);
      b.Add(DRAWING, 90, 125, 310, 135);
      b.a.retuningRegionClustering = entry;
      const std::vector<ScanBedRegion*> before = b.Pointers();
      bool done = false;
      FailAllocationForTests(fail);
      const int result = Click(b.a, 1, done);
      FailAllocationForTests(0);
      EXPECT_EQ(b.a.retuningRegionClustering, entry) << "allocation " << fail;
      if (result == -1) {
        const std::vector<ScanBedRegion*> after = b.Pointers();
        // A failed click may leave one extra region, 5 instead of 4, so the check asks for
        // inclusion and not equality.
        EXPECT_TRUE(std::includes(after.begin(), after.end(), before.begin(), before.end())) << "allocation " << fail;
        EXPECT_LE(b.a.regionCount, 5) << "allocation " << fail;
      }
      return result;
    });
    EXPECT_GT(runs, 5);
  }
}

TEST(ScanBedClickedRegion, WhatTheCommonStartRefuses) {
  struct Case {
    std::string name;
    int index;
    int level;
    bool gray;
    bool done;
  };
  // Three regions make 3 the first index past the list. Each refusal returns 0 and changes
  // nothing; only `done` sets the missing gray plane apart from the rest.
  const std::vector<Case> cases = {{"an index past the list", 3, 4, true, true},
                                   {"a negative index", -1, 4, true, true},
                                   {"before classification", 1, 2, true, true},
                                   {"no gray plane", 1, 4, false, false}};
  for (const Case& c : cases) {
    ClickedBed b;
    b.Add(TEXT, 100, 100, 300, 120);
    b.Add(TEXT, 100, 140, 300, 160);
    b.a.analysisLevel = c.level;
    if (!c.gray) {
      AnalysisFree(b.a.grayPlane);
      b.a.grayPlane = nullptr;
    }
    // Starts as the opposite of the expected value, so a call that never writes `done` fails.
    bool done = !c.done;
    EXPECT_EQ(Click(b.a, c.index, done), 0) << c.name;
    EXPECT_EQ(done, c.done) << c.name;
    EXPECT_EQ(b.a.regionCount, 3) << c.name;
    EXPECT_EQ(b.Hidden(), (std::vector<int>{0, 0, 0})) << c.name;
  }
}

}  // namespace

namespace {

// On the analysed letter page, a text line merges with what belongs to it:
// the call ends done, the flag as it was, every region still in the list
// and, when a region was made, the clicked line hidden under it.
TEST(ScanBedClickedRegion, ATextLineOfAnAnalysedPage) {
  dravik_test::PhotoTextPage page(75, 0.0, false);
  ScanBedAnalysis a;
  ASSERT_EQ(a.InternalizeScannerData(75, page.bed.Width(), page.bed.Height(), page.bed.Data()), 0);
  bool done = false;
  ASSERT_EQ(a.AnalysisNew(kAllRegionTypesMask, done), 0);
  int text = -1;
  for (int i = 0; i < a.regionCount && text < 0; ++i)
    if (a.regions[i]->regionType == TEXT && a.regions[i]->hidden != 1) text = i;
  ASSERT_GE(text, 0);
  // Kept in list order, unsorted, because the old regions must also keep their indices; a new one
  // may only follow them, at n.
  std::vector<ScanBedRegion*> before(a.regions, a.regions + a.regionCount);
  const int n = a.regionCount;
  done = false;
  ASSERT_EQ(Click(a, text, done), 0);
  EXPECT_TRUE(done);
  EXPECT_EQ(a.retuningRegionClustering, 0);
  ASSERT_GE(a.regionCount, n);
  for (int i = 0; i < n; ++i) EXPECT_EQ(a.regions[i], before[static_cast<std::size_t>(i)]) << i;
  // The test accepts a click that finds no partner, so the merged region is checked only if one
  // was added.
  if (a.regionCount == n + 1) {
    EXPECT_EQ(a.regions[text]->hidden, 1);
    EXPECT_EQ(a.regions[n]->hidden, 0);
    EXPECT_GT(a.regions[n]->sizeInPixels, 0);
  }
}

}  // namespace
