#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Dravik/mapkit/AnalysisObjects.h"
#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"
#include "tests/Dravik/fixtures/AllocationFailures.h"
#include "tests/Dravik/fixtures/BedPainter.h"
#include "tests/Dravik/fixtures/ScanBedMaps.h"
#include "tests/Dravik/scanbed/SegmentRegions.h"

namespace {

using dravik_test::BedPainter;
using dravik_test::FailEachAllocationInTurn;
using dravik_test::SetOutline;

constexpr double kDegree = 0.017453292519943295;

// A primitive of the hand-built beds: its outline, flags and whether its
// pixels are ink on the threshold map.
struct Spec {
  std::vector<int> xs, ys;
  int solid = 0;
  int background = 0;
  int parent = 0;
  bool ink = true;
  double skew = 0.0;
};

Spec Rect(int l, int t, int r, int b, bool ink = true, int solid = 0) {
  Spec s;
  s.xs = {l, r, r, l, l};
  s.ys = {t, t, b, b, t};
  s.ink = ink;
  s.solid = solid;
  return s;
}

Spec Ell(int l, int t, int r, int b, int thick) {
  Spec s;
  s.xs = {l, l + thick, l + thick, r, r, l, l};
  s.ys = {t, t, b - thick, b - thick, b, b, t};
  s.ink = false;
  return s;
}

// A width x height bed at `dpi` whose primitive 0 is the whole-bed
// background of level 0; the ink of the other primitives is the only thing
// on the threshold map.
struct InkBed {
  ScanBedAnalysis a;
  InkBed(int width, int height, int dpi, const std::vector<Spec>& specs, bool withBackground = true) {
    a.columns = width;
    a.rows = height;
    a.pixelCount = width * height;
    a.xResolution = a.yResolution = dpi;
    a.thresholdCount = 8;
    a.grayThresholdMap = AnalysisNew<unsigned char>(static_cast<std::size_t>(width) * height);
    std::fill(a.grayThresholdMap, a.grayThresholdMap + width * height, 0);
    a.regionPrimitiveCapacity = 500;
    a.regionPrimitives = AnalysisNew<RegionPrimitive*>(500);
    for (int i = 0; i < 500; ++i) a.regionPrimitives[i] = nullptr;
    if (withBackground) {
      Spec bg = Rect(0, 0, width, height, false, 1);
      bg.background = 1;
      Add(bg);
      a.backgroundPrimitiveIndex = 1;
    }
    for (const Spec& s : specs) Add(s);
  }
  void Add(const Spec& s) {
    RegionPrimitive* p = AnalysisCreate<RegionPrimitive>();
    SetOutline(*p, s.xs, s.ys, a.rows, a.columns);
    p->isBackground = s.background;
    p->solid = s.solid;
    p->parentIndex = s.parent;
    p->backgroundLevel = s.background ? 0 : -1;
    p->skew = s.skew;
    if (s.ink)
      for (int y = 0; y < a.rows; ++y) {
        const int b = y == 0 ? 0 : p->scanLineRowEnds[y - 1];
        for (int k = b; k + 1 < p->scanLineRowEnds[y]; k += 2)
          for (int x = p->scanLineXValues[k]; x < p->scanLineXValues[k + 1]; ++x)
            a.grayThresholdMap[y * a.columns + x] = 1;
      }
    a.regionPrimitives[a.regionPrimitiveCount++] = p;
  }
  ~InkBed() {
    for (int i = 0; i < a.regionPrimitiveCount; ++i) AnalysisDestroy(a.regionPrimitives[i]);
    a.regionPrimitiveCount = 0;
  }
  RegionPrimitive& P(int i) { return *a.regionPrimitives[i]; }
  int Count() const { return a.regionPrimitiveCount; }
  struct Box {
    int xMin, yMin, xMax, yMax;
    bool operator==(const Box&) const = default;
  };
  Box BoxOf(int i) { return {P(i).xMin, P(i).yMin, P(i).xMax, P(i).yMax}; }
  // Sizes match the segments, segments lie in the boxes.
  void ExpectConsistent() {
    ASSERT_LE(a.backgroundPrimitiveIndex, Count());
    for (int i = 0; i < Count(); ++i) {
      long sum = 0;
      for (int y = 0; y < a.rows; ++y) {
        const int b = y == 0 ? 0 : P(i).scanLineRowEnds[y - 1];
        for (int k = b; k + 1 < P(i).scanLineRowEnds[y]; k += 2) sum += P(i).scanLineXValues[k + 1] - P(i).scanLineXValues[k];
      }
      EXPECT_EQ(sum, P(i).sizeInPixels) << "primitive " << i;
    }
  }
};

std::ostream& operator<<(std::ostream& o, const InkBed::Box& b) {
  return o << "(" << b.xMin << ", " << b.yMin << ") - (" << b.xMax << ", " << b.yMax << ")";
}

TEST(ScanBedNonsolidClusters, MasqueradingAsText) {
  // A 40 x 40 cross of one-pixel lines and one more pixel: 80 pixels, ink
  // density 0.05, one blob spanning the box (of two-pixel lines and four
  // more: 160 pixels, 0.1). Divided by sqrt(s), s = 40 /
  // R x 100 / 18, it reaches 0.1 only for s <= 0.25 (R of 889 or more).
  auto cross = [](int thickness) {
    std::vector<unsigned char> pad(40 * 40, 0);
    for (int t = 0; t < thickness; ++t)
      for (int i = 0; i < 40; ++i) pad[(19 + t) * 40 + i] = pad[i * 40 + 19 + t] = 1;
    pad[18 * 40 + 18] = 1;
    if (thickness == 2)
      for (int x : {17, 16, 15}) pad[18 * 40 + x] = 1;
    return pad;
  };
  struct Case {
    const char* what;
    std::vector<unsigned char> pad;
    int width, height, resolution;
    bool masquerading;
  };
  const std::vector<Case> cases = {
      {"density 0.05 at 300 dpi", cross(1), 40, 40, 300, true},
      {"density 0.05, s just above 0.25", cross(1), 40, 40, 880, true},
      {"density 0.05, s just below 0.25", cross(1), 40, 40, 900, false},
      {"density 0.1 is never masquerading", cross(2), 40, 40, 300, false},
      {"no ink", std::vector<unsigned char>(40 * 40, 0), 40, 40, 300, false},
      {"no resolution", cross(1), 40, 40, 0, false},
      {"no width", cross(1), 0, 40, 300, false},
  };
  for (const Case& c : cases) {
    ScanBedAnalysis a;
    std::vector<unsigned char> pad = c.pad;
    bool masquerading = !c.masquerading;
    ASSERT_EQ(a.DetermineIfNonsolidIsMasqueradingAsText(pad.data(), c.width, c.height, -1, c.resolution, masquerading),
              0)
        << c.what;
    EXPECT_EQ(masquerading, c.masquerading) << c.what;
    EXPECT_EQ(pad, c.pad) << c.what;  // the pad is left as it was
  }
}

TEST(ScanBedNonsolidClusters, LoneClusterOutlines) {
  // At 300 dpi the margin m is 9. A lone primitive without ink is not
  // clustered with anything, so it is a cluster of its own.
  const InkBed::Box widened{191, 191, 509, 269};
  struct Case {
    const char* what;
    std::vector<Spec> specs;
    double skew;
    int vertices;
    InkBed::Box box;
  };
  const std::vector<Case> cases = {
      {"nothing nearby: the box widened by m", {Rect(200, 200, 500, 260, false)}, 0.0, 5, widened},
      {"0.4 degree counts as no skew", {Rect(200, 200, 500, 260, false)}, 0.4 * kDegree, 5, widened},
      // Something reaching the widened box only: it affects the cluster, and
      // a single-primitive cluster keeps its own outline.
      {"a speck beside it", {Rect(200, 200, 500, 260, false), Rect(503, 220, 506, 223, false)}, 0.0, 5,
       {200, 200, 500, 260}},
      // A lone sparse primitive of two inches or more (width + height) that
      // fills under a quarter of its box is not clustered.
      {"large sparse L", {Ell(100, 100, 700, 100 + 300, 10)}, 0.0, 7, {100, 100, 700, 400}},
      {"sparse L under two inches", {Ell(100, 100, 399, 400, 10)}, 0.0, 5, {91, 91, 408, 409}},
  };
  for (const Case& c : cases) {
    std::vector<Spec> specs = c.specs;
    specs[0].skew = c.skew;
    InkBed bed(1000, 600, 300, specs);
    ASSERT_EQ(bed.a.GenerateNonsolidClusteredRegions(), 0) << c.what;
    bed.ExpectConsistent();
    ASSERT_EQ(bed.Count(), static_cast<int>(specs.size()) + 1) << c.what;
    EXPECT_EQ(bed.P(1).vertexCount, c.vertices) << c.what;
    EXPECT_EQ(bed.BoxOf(1), c.box) << c.what;
    EXPECT_EQ(bed.P(1).solid, 0) << c.what;
  }
  // 0.6 degree: the rectangle turns with the skew.
  std::vector<Spec> specs = {Rect(200, 200, 500, 260, false)};
  specs[0].skew = 0.6 * kDegree;
  InkBed bed(1000, 600, 300, specs);
  ASSERT_EQ(bed.a.GenerateNonsolidClusteredRegions(), 0);
  bed.ExpectConsistent();
  RegionPrimitive& p = bed.P(1);
  ASSERT_EQ(p.vertexCount, 5);
  EXPECT_NE(p.yVertices[0], p.yVertices[1]);  // the top edge slopes
  EXPECT_NE(p.xVertices[1], p.xVertices[2]);  // the right edge slopes
  EXPECT_LT(p.xMin, 191);
  EXPECT_GT(p.yMax, 269);
}

// Three words of full ink on one row at 300 dpi (33,000 pixels, speck limit
// 330): the row step makes them one cluster of 20-hundredths text.
std::vector<Spec> Words() { return {Rect(100, 200, 300, 260), Rect(320, 200, 470, 260), Rect(490, 200, 690, 260)}; }

TEST(ScanBedNonsolidClusters, RulesStayOutOfTextRows) {
  // At 300 dpi the rule unit k is 15: a long strip (columns at least five
  // times its lines) whose one row peak of at most 45 lines holds a run of
  // 14 lines at least 0.9128707466010728 full is a rule and joins no text.
  // The strip's peak is 30 ink lines; its first `run` lines lack `missing`
  // of their 1000 pixels, the others 91 (0.909 full). A word of 30 lines on
  // the same row joins it unless it is a rule.
  struct Case {
    const char* what;
    int run, missing, blocks;
  };
  const Case cases[] = {
      {"13 full lines: text", 13, 0, 1},
      {"14 full lines: a rule", 14, 0, 2},
      {"14 lines 0.913 full: a rule", 14, 87, 2},
      {"14 lines 0.912 full: text", 14, 88, 1},
  };
  for (const Case& c : cases) {
    InkBed bed(1400, 400, 300, {Rect(100, 200, 160, 230), Rect(165, 195, 1165, 235, false)});
    for (int line = 0; line < 30; ++line) {
      const int missing = line < c.run ? c.missing : 91;
      // x -> (97 x + 7 line) mod 1000 is one-to-one: exactly `missing`
      // pixels of the line stay clear, spread along it.
      for (int x = 0; x < 1000; ++x)
        if ((97 * x + 7 * line) % 1000 >= missing) bed.a.grayThresholdMap[(200 + line) * 1400 + 165 + x] = 1;
    }
    ASSERT_EQ(bed.a.GenerateNonsolidClusteredRegions(), 0) << c.what;
    bed.ExpectConsistent();
    EXPECT_EQ(bed.Count() - 1, c.blocks) << c.what;
  }
}

TEST(ScanBedNonsolidClusters, WordsOfALineBecomeOneBlock) {
  InkBed bed(1000, 600, 300, Words());
  ASSERT_EQ(bed.a.GenerateNonsolidClusteredRegions(), 0);
  bed.ExpectConsistent();
  ASSERT_EQ(bed.Count(), 2);
  RegionPrimitive& block = bed.P(1);
  EXPECT_EQ(block.textLineCount, 1);
  EXPECT_EQ(block.fontSize, 20);
  EXPECT_EQ(block.vertexCount, 5);
  EXPECT_EQ(bed.BoxOf(1), (InkBed::Box{91, 191, 699, 269}));
  EXPECT_EQ(block.sizeInPixels, 608 * 78);
  EXPECT_EQ(bed.a.backgroundPrimitiveIndex, 1);
}

TEST(ScanBedNonsolidClusters, SpecksJoinOnlyWhenTheyTouch) {
  // A speck in a notch of the first word (x 290 ... 299, rows 215 ... 229)
  // joins when within 2 pixels of the word's ink; 3 pixels off it is an
  // affecting object, cut out of the block. The block is then traced from
  // the members' area, fattened by one pixel (not by m = 9).
  struct Case {
    const char* what;
    int speckLeft;
    int count;
    InkBed::Box block;
  };
  const Case cases[] = {
      {"2 pixels off: joins", 292, 2, {91, 191, 699, 269}},
      {"3 pixels off: cut out", 293, 3, {99, 199, 691, 261}},
  };
  for (const Case& c : cases) {
    std::vector<Spec> specs = Words();
    specs[0].xs = {100, 300, 300, 290, 290, 300, 300, 100, 100};
    specs[0].ys = {200, 200, 215, 215, 230, 230, 260, 260, 200};
    specs.push_back(Rect(c.speckLeft, 220, c.speckLeft + 3, 223));
    InkBed bed(1000, 600, 300, specs);
    ASSERT_EQ(bed.a.GenerateNonsolidClusteredRegions(), 0) << c.what;
    bed.ExpectConsistent();
    ASSERT_EQ(bed.Count(), c.count) << c.what;
    EXPECT_EQ(bed.BoxOf(1), c.block) << c.what;
    EXPECT_EQ(bed.P(1).textLineCount, 1) << c.what;
  }
}

TEST(ScanBedNonsolidClusters, AffectingObjectThatSplitsTheBlockDividesIt) {
  // A solid bar through the middle word splits the area: the larger part
  // (the right one) keeps the cluster, the first word becomes a block of
  // its own.
  std::vector<Spec> specs = Words();
  specs.push_back(Rect(390, 150, 394, 310, true, 1));
  InkBed bed(1000, 600, 300, specs);
  ASSERT_EQ(bed.a.GenerateNonsolidClusteredRegions(), 0);
  bed.ExpectConsistent();
  ASSERT_EQ(bed.Count(), 4);
  int blocks = 0;
  for (int i = 1; i < bed.Count(); ++i) blocks += bed.P(i).solid == 0 ? 1 : 0;
  EXPECT_EQ(blocks, 2);
  // The right part: from the bar to the last word, fattened by one pixel.
  bool right = false, left = false;
  for (int i = 1; i < bed.Count(); ++i) {
    right |= bed.P(i).solid == 0 && bed.P(i).xMax == 691 && bed.P(i).xMin >= 390;
    left |= bed.P(i).solid == 0 && bed.P(i).xMax <= 320;
  }
  EXPECT_TRUE(right);
  EXPECT_TRUE(left);
}

TEST(ScanBedNonsolidClusters, NoCutOnceTheClustersCountAsManyAsThePrimitives) {
  // Cluster 0 (two words at the top) takes in the frame-like primitive that
  // it lies in (under two inches, so a cluster of its own), which leaves
  // the cluster count (4) at the primitive count
  // (4) when cluster 1 (two words below, a bar through the second) is
  // built: the bar is not cut out and the two words stay one block. With a
  // solid primitive far off the count stays above and the bar divides them.
  // No background: every primitive lies on the first.
  for (const bool extra : {false, true}) {
    SCOPED_TRACE(extra ? "with a fifth primitive" : "four primitives");
    std::vector<Spec> specs = {Rect(100, 100, 300, 160), Rect(320, 100, 520, 160)};
    Spec frame;
    frame.xs = {80, 540, 540, 80, 80};
    frame.ys = {80, 80, 180, 180, 80};
    frame.ink = false;
    specs.push_back(frame);
    specs.push_back(Rect(100, 400, 300, 460));
    specs.push_back(Rect(320, 400, 520, 460));
    Spec bar = Rect(400, 350, 404, 510, false);
    specs.push_back(bar);
    if (extra) specs.push_back(Rect(900, 900, 950, 950, false, 1));
    for (Spec& s : specs) s.parent = 0;
    specs[2].parent = 2;
    InkBed bed(1000, 1000, 300, specs, false);
    // The frame's pixels are a ring clear of the words: its outline holds
    // them, its segments do not touch them.
    RegionPrimitive& ring = bed.P(2);
    std::vector<int> rowEnds(1000, 0), xValues;
    for (int y = 0; y < 1000; ++y) {
      if (y >= 80 && y < 180) {
        if (y < 90 || y >= 170) {
          xValues.insert(xValues.end(), {80, 540});
        } else {
          xValues.insert(xValues.end(), {80, 90, 530, 540});
        }
      }
      rowEnds[y] = static_cast<int>(xValues.size());
    }
    AnalysisFree(ring.scanLineRowEnds);
    AnalysisFree(ring.scanLineXValues);
    ring.scanLineRowEnds = dravik_test::AnalysisCopyOf(rowEnds);
    ring.scanLineXValues = dravik_test::AnalysisCopyOf(xValues);
    ring.scanLineXCount = static_cast<int>(xValues.size());
    ring.sizeInPixels = 2 * 10 * 460 + 2 * 10 * 80;
    ASSERT_EQ(bed.a.GenerateNonsolidClusteredRegions(), 0);
    bed.ExpectConsistent();
    int lower = 0;
    for (int i = 0; i < bed.Count(); ++i)
      if (bed.P(i).solid == 0 && bed.P(i).yMin > 300 && bed.P(i).xMax - bed.P(i).xMin > 10) ++lower;
    EXPECT_EQ(lower, extra ? 2 : 1);
    // The top block took in the frame it lay in and now lies on itself.
    EXPECT_EQ(bed.P(0).parentIndex, 0);
    EXPECT_EQ(bed.BoxOf(0), (InkBed::Box{80, 80, 540, 180}));
    EXPECT_EQ(bed.P(0).isOutlining + bed.P(0).isBackground, 0);
  }
}

TEST(ScanBedNonsolidClusters, FrameBelowTheFirstMemberMergesIntoTheBlock) {
  // A frame-like primitive comes first (0, lying on itself; a sparse ring
  // of two inches or more, so in no cluster), with a notch at its lower
  // right; the words inside it come after it (1, 2, lying on the first
  // word), and another row of two words below (3, 4). The top block takes
  // the frame in: it goes from below the block's first member, the block
  // moves up to 0 and is squared off there, and the lower row is still
  // found as one block in the list closed up after it.
  Spec frame;
  frame.xs = {60, 560, 560, 500, 500, 60, 60};
  frame.ys = {60, 60, 200, 200, 230, 230, 60};
  frame.ink = false;
  std::vector<Spec> specs = {frame, Rect(100, 100, 300, 160), Rect(320, 100, 520, 160), Rect(100, 400, 300, 460),
                             Rect(320, 400, 520, 460)};
  const int parents[] = {0, 1, 1, 3, 3};
  for (int i = 0; i < 5; ++i) specs[i].parent = parents[i];
  InkBed bed(1000, 1000, 300, specs, false);
  // The frame's pixels are a ring 10 pixels thick along its outline, clear
  // of the words.
  RegionPrimitive& ring = bed.P(0);
  std::vector<int> rowEnds(1000, 0), xValues;
  for (int y = 0; y < 1000; ++y) {
    if (y >= 60 && y < 70) xValues.insert(xValues.end(), {60, 560});
    if (y >= 70 && y < 190) xValues.insert(xValues.end(), {60, 70, 550, 560});
    if (y >= 190 && y < 200) xValues.insert(xValues.end(), {60, 70, 490, 560});
    if (y >= 200 && y < 220) xValues.insert(xValues.end(), {60, 70, 490, 500});
    if (y >= 220 && y < 230) xValues.insert(xValues.end(), {60, 500});
    rowEnds[y] = static_cast<int>(xValues.size());
  }
  AnalysisFree(ring.scanLineRowEnds);
  AnalysisFree(ring.scanLineXValues);
  ring.scanLineRowEnds = dravik_test::AnalysisCopyOf(rowEnds);
  ring.scanLineXValues = dravik_test::AnalysisCopyOf(xValues);
  ring.scanLineXCount = static_cast<int>(xValues.size());
  ring.sizeInPixels = 10 * 500 + 120 * 20 + 10 * 80 + 20 * 20 + 10 * 440;
  ASSERT_EQ(bed.a.GenerateNonsolidClusteredRegions(), 0);
  bed.ExpectConsistent();
  ASSERT_EQ(bed.Count(), 2);
  const RegionPrimitive& top = bed.P(0);
  EXPECT_EQ(top.vertexCount, 5);
  EXPECT_EQ(bed.BoxOf(0), (InkBed::Box{60, 60, 560, 230}));
  EXPECT_EQ(top.sizeInPixels, 500 * 170);
  EXPECT_EQ(top.parentIndex, 0);
  EXPECT_EQ(top.textLineCount, 1);
  const RegionPrimitive& lower = bed.P(1);
  EXPECT_EQ(lower.solid, 0);
  EXPECT_EQ(lower.textLineCount, 1);
  EXPECT_LE(lower.xMin, 100);
  EXPECT_GE(lower.xMax, 520);
  EXPECT_LE(lower.yMin, 400);
  EXPECT_GE(lower.yMax, 460);
  EXPECT_EQ(lower.parentIndex, 1);
  EXPECT_LE(bed.a.backgroundPrimitiveIndex, bed.Count());
}

TEST(ScanBedNonsolidClusters, FiveLinesOfWordsOnAPaintedBed) {
  // Five lines of word blobs at 150 dpi (m = 5): generation traces one
  // primitive per line on the page background; the clustering makes them
  // one block of five lines whose outline is the lines' box widened by m.
  const int dpi = 150;
  BedPainter bed(450, 300, 250, 3);
  for (int r = 0; r < 5; ++r) bed.TextRow(40, 40 + r * 24, 30, 8, 9, 4, {20, 20, 20});
  ScanBedAnalysis a;
  ASSERT_EQ(dravik_test::MapPaintedBed(a, bed, dpi), 0);
  a.regionPrimitiveCapacity = 500;
  a.regionPrimitives = AnalysisNew<RegionPrimitive*>(500);
  for (int i = 0; i < 500; ++i) a.regionPrimitives[i] = nullptr;
  ASSERT_EQ(a.GenerateRegionPrimitives(), 0);
  ASSERT_EQ(a.regionPrimitiveCount, 6);
  int xMin = a.columns, yMin = a.rows, xMax = 0, yMax = 0;
  for (int i = 1; i < 6; ++i) {
    const RegionPrimitive& p = *a.regionPrimitives[i];
    xMin = std::min(xMin, p.xMin), yMin = std::min(yMin, p.yMin);
    xMax = std::max(xMax, p.xMax), yMax = std::max(yMax, p.yMax);
  }
  ASSERT_EQ(a.GenerateSolidClusteredRegions(), 0);
  ASSERT_EQ(a.AssignSkewsAndOrientationsToRelatedScanBedRegionPrimitives(), 0);
  ASSERT_EQ(a.GenerateNonsolidClusteredRegions(), 0);
  ASSERT_EQ(a.regionPrimitiveCount, 2);
  const RegionPrimitive& block = *a.regionPrimitives[1];
  EXPECT_EQ(block.solid, 0);
  EXPECT_EQ(block.textLineCount, 5);
  EXPECT_EQ(block.vertexCount, 5);
  EXPECT_EQ(block.xMin, xMin - 5);
  EXPECT_EQ(block.yMin, yMin - 5);
  EXPECT_EQ(block.xMax, xMax + 5);
  EXPECT_EQ(block.yMax, yMax + 5);
  EXPECT_EQ(block.sizeInPixels, (xMax - xMin + 10) * (yMax - yMin + 10));
  EXPECT_EQ(block.parentIndex, 0);
  EXPECT_LE(a.backgroundPrimitiveIndex, a.regionPrimitiveCount);
  for (int i = 0; i < a.regionPrimitiveCount; ++i) AnalysisDestroy(a.regionPrimitives[i]);
  a.regionPrimitiveCount = 0;
}

TEST(ScanBedNonsolidClusters, MemoryThatCannotBeHadFails) {
  const int k = FailEachAllocationInTurn([](int k) {
    ResetAllocationFailureForTests();
    std::vector<Spec> specs = Words();
    specs.push_back(Rect(303, 220, 306, 223));
    specs.push_back(Rect(200, 400, 500, 460, false));
    InkBed bed(1000, 600, 300, specs);
    FailAllocationForTests(k);
    const int result = bed.a.GenerateNonsolidClusteredRegions();
    ResetAllocationFailureForTests();
    if (result == 0) EXPECT_EQ(bed.Count(), 4);
    else EXPECT_EQ(result, -1);
    return result;
  });
  EXPECT_GT(k, 5);
}

}  // namespace
