#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Dravik/mapkit/AnalysisLists.h"
#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "tests/Dravik/fixtures/AllocationFailures.h"
#include "tests/Dravik/scanbed/SegmentRegions.h"

namespace {

using dravik_test::FailEachAllocationInTurn;
using dravik_test::SetOutline;

// A profile of `n` lines of `pixels` each; `blocks` are [start, end) runs of
// fully marked lines.
std::vector<PROJECTION_LINE> Blocks(int n, std::vector<std::pair<int, int>> blocks, int pixels = 100) {
  std::vector<PROJECTION_LINE> p(static_cast<std::size_t>(n), PROJECTION_LINE{pixels, 0, 0.0});
  for (auto [s, e] : blocks)
    for (int i = s; i < e; ++i) p[i] = PROJECTION_LINE{pixels, pixels, 1.0};
  return p;
}

TEST(ScanBedImposingPrimitives, SimilarPeaks) {
  ScanBedAnalysis a;
  std::vector<int> h(30, 0);
  h[10] = 2;
  h[12] = 1;  // within 27 % of 10 (bins 7 ... 13)
  h[20] = 1;  // alone in bins 15 ... 25
  int count = -1;
  ASSERT_EQ(a.DetermineMaxNumberOfSimilarPeaks(h.data(), 30, count), 0);
  EXPECT_EQ(count, 3);
  std::vector<int> none(5, 0);
  a.DetermineMaxNumberOfSimilarPeaks(none.data(), 5, count);
  EXPECT_EQ(count, 0);
}

TEST(ScanBedImposingPrimitives, PeakCountMeanAndCoherence) {
  ScanBedAnalysis a;
  a.xResolution = a.yResolution = 300;  // w0 = 6, minWidth = 12
  int count = -1, mean = -7;
  bool coherent = true;
  // Shorter than the minimum width: nothing counted, the mean untouched.
  std::vector<PROJECTION_LINE> shortProfile = Blocks(11, {{0, 11}});
  ASSERT_EQ(a.DetermineCountMeanAndCoherencyofPeaksInProjectionArray(shortProfile.data(), 11, count, mean, true,
                                                                     coherent, 1, 1),
            0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(mean, -7);
  EXPECT_FALSE(coherent);
  std::vector<PROJECTION_LINE> twelve = Blocks(12, {{0, 12}});
  a.DetermineCountMeanAndCoherencyofPeaksInProjectionArray(twelve.data(), 12, count, mean, true, coherent, 1, 1);
  EXPECT_EQ(count, 1);
  EXPECT_TRUE(coherent);

  // Three alike and one twice as wide: coherent only for a profile at
  // least five times longer than the other extent.
  std::vector<PROJECTION_LINE> four = Blocks(300, {{20, 40}, {80, 100}, {140, 160}, {200, 240}});
  struct Case {
    int e1, e2;
    bool coherent;
  };
  for (const Case& c : {Case{100, 500, true}, Case{100, 499, false}, Case{0, 500, false}}) {
    ASSERT_EQ(a.DetermineCountMeanAndCoherencyofPeaksInProjectionArray(four.data(), 300, count, mean, true, coherent,
                                                                       c.e1, c.e2),
              0);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(coherent, c.coherent) << c.e1 << " " << c.e2;
  }
  // Four alike: coherent whatever the extents.
  std::vector<PROJECTION_LINE> alike = Blocks(300, {{20, 40}, {80, 100}, {140, 160}, {200, 220}});
  a.DetermineCountMeanAndCoherencyofPeaksInProjectionArray(alike.data(), 300, count, mean, true, coherent, 0, 0);
  EXPECT_EQ(count, 4);
  EXPECT_TRUE(coherent);
  EXPECT_GE(mean, 20);
}

// A bed of columns × rows at 75 dpi with one primitive in a store of
// `capacity` slots.
struct Store {
  ScanBedAnalysis a;
  explicit Store(int columns, int rows, int capacity = 1) {
    a.columns = columns;
    a.rows = rows;
    a.xResolution = a.yResolution = 75;
    a.regionPrimitiveCapacity = capacity;
    a.regionPrimitives = AnalysisNew<RegionPrimitive*>(static_cast<std::size_t>(capacity));
    for (int i = 0; i < capacity; ++i) a.regionPrimitives[i] = nullptr;
  }
  ~Store() {
    ReleaseAnalysisList(a.regionPrimitives, a.regionPrimitiveCount);
    a.regionPrimitiveCapacity = 0;
  }
  RegionPrimitive* AddBox(int x0, int y0, int x1, int y1) {
    RegionPrimitive* p = AnalysisCreate<RegionPrimitive>();
    SetOutline(*p, {x0, x0, x1, x1, x0}, {y0, y1, y1, y0, y0}, a.rows, a.columns);
    a.regionPrimitives[a.regionPrimitiveCount++] = p;
    return p;
  }
};

TEST(ScanBedImposingPrimitives, GrowthKeepsEveryPrimitive) {
  Store s(100, 100, 500);
  for (int i = 0; i < 500; ++i) {
    RegionPrimitive* p = s.AddBox(i % 50, 1, i % 50 + 5, 9);
    p->parentIndex = i;
    p->fontSize = 12;
    p->textLineCount = 3;
    p->portrait = 0;
    p->orientationDecided = 1;
  }
  std::vector<RegionPrimitive*> before(s.a.regionPrimitives, s.a.regionPrimitives + 500);
  ASSERT_EQ(s.a.ReallocateLargerArrayOfRegionPrimitives(), 0);
  EXPECT_EQ(s.a.regionPrimitiveCapacity, 1000);
  EXPECT_EQ(s.a.regionPrimitiveCount, 500);
  for (int i = 0; i < 500; ++i) {
    const RegionPrimitive* p = s.a.regionPrimitives[i];
    ASSERT_EQ(p, before[i]);
    EXPECT_EQ(p->parentIndex, i);
    EXPECT_EQ(p->vertexCount, 5);
    EXPECT_EQ(p->xVertices[2], i % 50 + 5);
    EXPECT_NE(p->scanLineRowEnds, nullptr);
    EXPECT_EQ(p->fontSize, 12);
    EXPECT_EQ(p->textLineCount, 3);
    EXPECT_EQ(p->portrait, 0);
    EXPECT_EQ(p->orientationDecided, 1);
  }
  for (int i = 500; i < 1000; ++i) EXPECT_EQ(s.a.regionPrimitives[i], nullptr);

  // A failed growth keeps the old array.
  RegionPrimitive** old = s.a.regionPrimitives;
  FailAllocationForTests(1);
  EXPECT_EQ(s.a.ReallocateLargerArrayOfRegionPrimitives(), -1);
  ResetAllocationFailureForTests();
  EXPECT_EQ(s.a.regionPrimitives, old);
  EXPECT_EQ(s.a.regionPrimitiveCapacity, 1000);
}

// A text column: lines of 3 marked rows and 2 clear ones, each broken by
// 3-pixel word gaps at places that differ from line to line (so that no
// text line is as dense as a rule).
void TextColumn(std::vector<unsigned char>& map, int columns, int x0, int x1, int y0, int y1, std::uint32_t seed) {
  for (int top = y0; top + 3 <= y1; top += 5) {
    std::vector<char> gap(static_cast<std::size_t>(x1 - x0), 0);
    for (int x = x0 + 5; x + 3 < x1; x += 6 + static_cast<int>((seed = seed * 1103515245u + 12345u) >> 29))
      gap[x - x0] = gap[x - x0 + 1] = gap[x - x0 + 2] = 1;
    for (int y = top; y < top + 3; ++y)
      for (int x = x0; x < x1; ++x)
        if (!gap[x - x0]) map[static_cast<std::size_t>(y) * columns + x] = 1;
  }
}

TEST(ScanBedImposingPrimitives, ThreeColumnBlockIsCutIntoColumns) {
  Store s(300, 300);
  std::vector<unsigned char> unsmeared(300 * 300, 0);
  TextColumn(unsmeared, 300, 20, 90, 20, 276, 1);
  TextColumn(unsmeared, 300, 110, 180, 20, 276, 2);
  TextColumn(unsmeared, 300, 200, 270, 20, 276, 3);
  s.AddBox(20, 20, 270, 276)->parentIndex = 4;
  ASSERT_EQ(s.a.AnalyzeAndOptimizeImposingRegionPrimitive(0, nullptr, unsmeared.data(), 1, 5), 0);
  ASSERT_EQ(s.a.regionPrimitiveCount, 3);
  EXPECT_GE(s.a.regionPrimitiveCapacity, 3) << "the store grew for the appended pieces";
  const int lefts[3] = {20, 110, 200};
  for (int i = 0; i < 3; ++i) {
    const RegionPrimitive& p = *s.a.regionPrimitives[i];
    EXPECT_EQ(p.xMin, lefts[i]) << i;
    EXPECT_EQ(p.xMax, lefts[i] + 70) << i;
    EXPECT_EQ(p.yMin, 20) << i;
    EXPECT_EQ(p.yMax, 276) << i;
    EXPECT_EQ(p.skew, 0.0);
    EXPECT_EQ(p.skewAssigned, 1);
    EXPECT_EQ(p.backgroundLevel, -1);
    EXPECT_EQ(p.solid, 0);
    EXPECT_EQ(p.sizeInPixels, 70 * 256);
  }
  EXPECT_EQ(s.a.regionPrimitives[0]->parentIndex, 0) << "the analysed slot holds a fresh first piece";
}

TEST(ScanBedImposingPrimitives, GapNextToLittleDataStaysClosed) {
  // A narrow strip (240 data pixels, below a tenth of a square inch at
  // 75 dpi and 2 % of the data) left of a gutter and a block of lines: the
  // gutter is no cut. A dense vertical rule beside the gutter makes it one
  // after all. The gutter holds marks of another label, which a cut clears.
  for (bool rule : {false, true}) {
    ScanBedAnalysis a;
    a.xResolution = a.yResolution = 75;
    const int w = 250, h = 256;
    std::vector<unsigned char> pad(static_cast<std::size_t>(w) * h, 0);
    auto at = [&](int x, int y) -> unsigned char& { return pad[static_cast<std::size_t>(y) * w + x]; };
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 3; ++x) at(x, y) = 1;
    for (int y = 0; y < h; ++y) {
      if (y % 5 < 3)
        for (int x = 30; x < w; ++x) at(x, y) = 1;
      for (int x = 10; x < 20; ++x) at(x, y) = 2;
      if (rule) at(4, y) = 1;
    }
    ASSERT_EQ(a.BreakUpNonsolidExhaustionMapWithCuts(pad.data(), w, h, 0.0, 1, 5), 0);
    EXPECT_EQ(at(15, 100), rule ? 0 : 2) << (rule ? "with" : "without") << " the rule";
    EXPECT_EQ(at(40, 100), 1);
  }
}

TEST(ScanBedImposingPrimitives, EmptyLinesShorterThanMinLineAreNoGaps) {
  // At 300 dpi an empty line must cross 108 pixels of the pad to be a gap:
  // the gutter between two solid blocks is cut in a pad 108 rows high and
  // left alone in one of 107.
  for (int h : {107, 108}) {
    ScanBedAnalysis a;
    a.xResolution = a.yResolution = 300;
    const int w = 300;
    std::vector<unsigned char> pad(static_cast<std::size_t>(w) * h, 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) pad[static_cast<std::size_t>(y) * w + x] = x < 120 || x >= 180 ? 1 : 2;
    ASSERT_EQ(a.BreakUpNonsolidExhaustionMapWithCuts(pad.data(), w, h, 0.0, 1, 5), 0);
    EXPECT_EQ(pad[50 * w + 150], h == 108 ? 0 : 2) << h << " rows";
    EXPECT_EQ(pad[50 * w + 100], 1);
  }
}

TEST(ScanBedImposingPrimitives, PrioritizedEstimateDropsTheRightBedEdge) {
  // A block with one straight edge, its right one, and ragged other edges,
  // with no marks inside: the plain edge estimate is not reliable and no
  // blobs are found, so the prioritised estimate decides, on the right
  // edge alone. When the box reaches the right edge of the bed, that edge
  // is a bed border, its samples go and no skew is found.
  for (int columns : {150, 130}) {
    Store s(columns, 200);
    const int x0 = 30, xR = 130, y0 = 40, y1 = 140;
    std::vector<int> xs = {xR, xR}, ys = {y0, y1};
    for (int y = y1 - 1; y >= y0; --y) {
      // Ten narrower rows at the top and the bottom keep the horizontal
      // edges' straight runs short.
      const int ragged = static_cast<int>((static_cast<unsigned>(y) * 2654435761u) >> 24) % 81;
      const int xL = x0 + (y < y0 + 10 || y >= y1 - 10 ? 60 : ragged);
      xs.insert(xs.end(), {xL, xL});
      ys.insert(ys.end(), {y + 1, y});
    }
    xs.push_back(xR);
    ys.push_back(y0);
    RegionPrimitive* p = AnalysisCreate<RegionPrimitive>();
    SetOutline(*p, xs, ys, s.a.rows, s.a.columns);
    s.a.regionPrimitives[s.a.regionPrimitiveCount++] = p;
    std::vector<unsigned char> clear(static_cast<std::size_t>(columns) * 200, 0);
    ASSERT_EQ(s.a.AnalyzeAndOptimizeImposingRegionPrimitive(0, nullptr, clear.data(), 1, 5), 0);
    const bool onBedEdge = columns == xR;
    EXPECT_EQ(s.a.regionPrimitives[0]->skewAssigned, onBedEdge ? 0 : 1) << columns;
    EXPECT_EQ(s.a.regionPrimitiveCount, 1);
    if (!onBedEdge) {
      EXPECT_EQ(s.a.regionPrimitives[0]->skew, 0.0);
    }
  }
}

TEST(ScanBedImposingPrimitives, UnusableBoxesChangeNothing) {
  Store s(100, 100, 3);
  std::vector<unsigned char> map(100 * 100, 1);
  RegionPrimitive* outside = s.AddBox(50, 50, 101, 60);
  outside->xMax = 101;
  ASSERT_EQ(s.a.AnalyzeAndOptimizeImposingRegionPrimitive(0, nullptr, map.data(), 1, 5), 0);
  EXPECT_EQ(outside->skewAssigned, 0);
  EXPECT_EQ(s.a.AnalyzeAndOptimizeImposingRegionPrimitive(7, nullptr, map.data(), 1, 5), 0);
  EXPECT_EQ(s.a.regionPrimitiveCount, 1);
}

TEST(ScanBedImposingPrimitives, AllocationFailuresAreReported) {
  std::vector<unsigned char> unsmeared(300 * 300, 0);
  TextColumn(unsmeared, 300, 20, 90, 20, 276, 1);
  TextColumn(unsmeared, 300, 110, 180, 20, 276, 2);
  TextColumn(unsmeared, 300, 200, 270, 20, 276, 3);
  FailEachAllocationInTurn([&](int k) {
    ResetAllocationFailureForTests();
    Store s(300, 300);
    s.AddBox(20, 20, 270, 276);
    FailAllocationForTests(k);
    return s.a.AnalyzeAndOptimizeImposingRegionPrimitive(0, nullptr, unsmeared.data(), 1, 5);
  });
}

}  // namespace
