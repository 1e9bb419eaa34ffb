#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Dravik/mapkit/AnalysisObjects.h"
#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"
#include "tests/Dravik/scanbed/SegmentRegions.h"

namespace {

using dravik_test::SetRectangle;

std::vector<PROJECTION_LINE> Profile(const std::vector<double>& fractions, int pixels = 10) {
  std::vector<PROJECTION_LINE> lines;
  for (double f : fractions) {
    const int black = static_cast<int>(std::lround(f * pixels));
    lines.push_back(PROJECTION_LINE{pixels, black, f});
  }
  return lines;
}

// A bed whose threshold map reads 255 (the background's band) except on the
// ink pixels, with region 0 the background and region 1 the block profiled.
struct Bed {
  ScanBedAnalysis a;
  Bed(int columns, int rows, int dpi) {
    a.columns = columns;
    a.rows = rows;
    a.pixelCount = columns * rows;
    a.xResolution = a.yResolution = dpi;
    a.thresholdCount = 8;
    a.grayThresholdMap = AnalysisNew<unsigned char>(static_cast<std::size_t>(a.pixelCount));
    std::fill(a.grayThresholdMap, a.grayThresholdMap + a.pixelCount, 255);
    a.regions = AnalysisNew<ScanBedRegion*>(2);
    a.regionCount = 2;
    for (int i = 0; i < 2; ++i) a.regions[i] = AnalysisCreate<ScanBedRegion>();
    SetRectangle(*a.regions[0], 0, 0, columns, rows, rows, columns);
    a.regions[0]->isBackground = 1;
    a.regions[0]->parentRegionIndex = -1;
  }
  void Ink(int x0, int y0, int x1, int y1) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) a.grayThresholdMap[y * a.columns + x] = 0;
  }
  ScanBedRegion& Block(int left, int top, int right, int bottom) {
    ScanBedRegion& r = *a.regions[1];
    SetRectangle(r, left, top, right, bottom, a.rows, a.columns);
    r.parentRegionIndex = 0;
    r.backgroundLevel = 1;
    return r;
  }
};

struct Results {
  int maxExtent = -1, minExtent = -1, count = -1, longest = -1, transitions = -1;
  double meanExtent = -1, fraction = -1, meanRun = -1;
};

Results Profiled(Bed& bed, int index = 1) {
  Results r;
  EXPECT_EQ(bed.a.CalculateProjectionProfileInformation(r.maxExtent, r.minExtent, r.meanExtent, r.count, r.fraction,
                                                        r.longest, r.meanRun, r.transitions, index),
            0);
  return r;
}

TEST(ScanBedProjectionProfiles, FlatBlockProjectsOneLinePerRowOrColumn) {
  Bed bed(120, 80, 100);
  ScanBedRegion& r = bed.Block(10, 10, 110, 70);
  for (int y = 12; y < 70; y += 12) bed.Ink(12, y, 100, y + 6);  // five text lines
  std::vector<unsigned char> pad(100 * 60, bed.a.secondLabel);
  std::vector<PROJECTION_LINE> lines;
  for (int orientation : {0, 90}) {
    const bool rows = orientation % 180 == 0;
    ASSERT_EQ(bed.a.ProjectScratchpad(r.xVertices, r.yVertices, r.vertexCount, r.xMin, r.yMin, pad.data(), 100, 60,
                                      0.0, rows, lines, nullptr),
              0);
    EXPECT_EQ(static_cast<int>(lines.size()), rows ? 60 : 100);
    EXPECT_EQ(lines[0].npixels, rows ? 100 : 60);
  }
  Results flat = Profiled(bed);
  EXPECT_EQ(flat.count, 5);
  EXPECT_GE(flat.minExtent, 6);
  EXPECT_EQ(flat.longest, 88);
  EXPECT_EQ(flat.transitions, 2 * 5 * 6);
  EXPECT_NEAR(flat.fraction, 30.0 * 88 / 6000.0, 1e-9);

  // Set sideways: the same block read down its columns of text.
  Bed side(80, 120, 100);
  side.Block(10, 10, 70, 110).orientation = 90;
  for (int x = 12; x < 70; x += 12) side.Ink(x, 12, x + 6, 100);
  Results turned = Profiled(side);
  EXPECT_EQ(turned.count, 5);
  EXPECT_EQ(turned.longest, 88);
}

TEST(ScanBedProjectionProfiles, BadRegionsGiveZeroResults) {
  Bed bed(60, 40, 100);
  ScanBedRegion& r = bed.Block(10, 10, 50, 30);
  bed.Ink(10, 12, 50, 16);
  struct Case {
    const char* what;
    int parent;
    int index;
    bool emptyBox;
  };
  const Case cases[] = {{"background past the list", 2, 1, false},
                        {"negative background", -1, 1, false},
                        {"index past the list", 0, 5, false},
                        {"empty box", 0, 1, true}};
  for (const Case& c : cases) {
    r.parentRegionIndex = c.parent;
    const int xMax = r.xMax;
    if (c.emptyBox) r.xMax = r.xMin;
    Results got = Profiled(bed, c.index);
    EXPECT_EQ(got.count, 0) << c.what;
    EXPECT_EQ(got.maxExtent, 0) << c.what;
    EXPECT_EQ(got.fraction, 0.0) << c.what;
    EXPECT_EQ(got.transitions, 0) << c.what;
    r.xMax = xMax;
  }
  // Skews without a usable projection: no lines, no peaks.
  r.parentRegionIndex = 0;
  for (double skew : {std::nan(""), std::atan(1e12)}) {
    r.skew = skew;
    Results steep = Profiled(bed);
    EXPECT_EQ(steep.count, 0) << skew;
    EXPECT_EQ(steep.fraction, 0.0) << skew;
  }
}

TEST(ScanBedProjectionProfiles, PeakCountRules) {
  // At 20 dpi the half-width rounds to 0: minimum extent 0, no smoothing.
  struct Case {
    const char* what;
    std::vector<double> profile;
    int pixelsPerLine;
    int count, maxExtent, minExtent;
    double meanExtent;
  };
  const Case cases[] = {
      // The second peak starts where the first ends: one peak, merged extent
      // 5 as the largest, both own extents (2 and 3) in the mean.
      {"contiguous", {1.0, 0.9, 0.3, 0.5, 0.5, 0.0, 0.0, 0.0}, 10, 1, 5, 2, 5.0},
      {"no line reaches the floor", {0.05, 0.09, 0.05, 0.0, 0.09, 0.0}, 10, 0, 0, 0, 0.0},
      // Three regular solid bars in the first peak of a region of at least
      // a square inch masquerade as text: every result 0 ...
      {"solid bars", {0, 1, 0.4, 1, 0.4, 1, 0.4, 1, 0, 0, 0, 1, 1, 0}, 100, 0, 0, 0, 0.0},
      // ... while under a square inch that test is skipped.
      {"bars under a square inch", {0, 1, 0.4, 1, 0.4, 1, 0.4, 1, 0, 0, 0, 1, 1, 0}, 10, 2, 7, 2, 4.5},
      {"one line", {1.0}, 10, 0, 0, 0, 0.0},
  };
  ScanBedAnalysis a;
  a.xResolution = a.yResolution = 20;
  for (const Case& c : cases) {
    std::vector<PROJECTION_LINE> lines = Profile(c.profile, c.pixelsPerLine);
    int count = -1, largest = -1, smallest = -1;
    double mean = -1;
    EXPECT_EQ(a.CountPeaksAndFindOptimaInProjectionArray(lines.data(), static_cast<int>(lines.size()), count,
                                                         largest, smallest, mean, true, nullptr, 0, 0, true),
              0)
        << c.what;
    EXPECT_EQ(count, c.count) << c.what;
    EXPECT_EQ(largest, c.maxExtent) << c.what;
    EXPECT_EQ(smallest, c.minExtent) << c.what;
    EXPECT_DOUBLE_EQ(mean, c.meanExtent) << c.what;
  }
}

TEST(ScanBedProjectionProfiles, OptimalFloor) {
  ScanBedAnalysis a;
  a.xResolution = a.yResolution = 100;
  // Four evenly spaced peaks, the last lower (0.2): thresholds up to 0.20
  // see four, above it three. The optimum is the highest four-peak step.
  std::vector<double> s(40, 0.0);
  for (int p = 0; p < 4; ++p)
    for (int i = 0; i < 4; ++i) s[static_cast<std::size_t>(2 + p * 10 + i)] = p == 3 ? 0.2 : 0.5;
  std::vector<double> even(s);
  for (double& v : even) v = v > 0 ? 0.5 : 0.0;
  struct Case {
    const char* what;
    std::vector<double>* profile;
    int minimumExtent;
    double ceiling;
    bool found;
    double optimum;
  };
  const Case cases[] = {
      // The thresholds are summed steps of 0.01: the 20th lies just above
      // 0.2, so the last four-peak step is the 19th.
      {"lower last peak", &s, 2, 0.25, true, 0.19},
      {"ceiling below 0.015: one step", &s, 2, 0.014, false, 0.0},
      {"minimum extent 0: no room", &s, 0, 0.25, false, 0.0},
      // All steps alike: the best is the last step, which never wins.
      {"best only at the last step", &even, 2, 0.25, false, 0.0},
  };
  for (const Case& c : cases) {
    double optimum = 0.0;
    bool found = !c.found;
    EXPECT_EQ(a.FindOptimalMinPctBlackForPossibleTextSmoothedArray(c.profile->data(), 40, c.minimumExtent, c.ceiling,
                                                                   optimum, found),
              0)
        << c.what;
    EXPECT_EQ(found, c.found) << c.what;
    if (c.found) {
      EXPECT_NEAR(optimum, c.optimum, 1e-9) << c.what;
    }
  }
}

TEST(ScanBedProjectionProfiles, TextApposedToRules) {
  ScanBedAnalysis a;
  a.xResolution = a.yResolution = 100;
  auto build = [](std::initializer_list<std::pair<int, double>> runs) {
    std::vector<double> f;
    for (auto [length, value] : runs) f.insert(f.end(), static_cast<std::size_t>(length), value);
    return f;
  };
  struct Case {
    const char* what;
    std::vector<double> profile;
    bool apposed;
    int textLines, rules;
  };
  const Case cases[] = {
      {"two text lines between rules",
       build({{4, 0}, {2, 0.9}, {6, 0}, {10, 0.5}, {6, 0}, {10, 0.5}, {6, 0}, {2, 0.9}, {4, 0}}), true, 2, 2},
      {"a wide solid bar", build({{4, 0}, {30, 1.0}, {4, 0}}), false, 1, 0},
      {"nothing reaches the floor", build({{10, 0.05}}), false, 0, 0},
  };
  for (const Case& c : cases) {
    std::vector<PROJECTION_LINE> lines = Profile(c.profile, 100);
    bool apposed = !c.apposed;
    int text = -1, rules = -1;
    EXPECT_EQ(a.AnalyzeProjectionArrayForTextApposedToRules(lines.data(), static_cast<int>(lines.size()), apposed,
                                                            text, rules, true, 0),
              0)
        << c.what;
    EXPECT_EQ(apposed, c.apposed) << c.what;
    EXPECT_EQ(text, c.textLines) << c.what;
    EXPECT_EQ(rules, c.rules) << c.what;
  }
}

TEST(ScanBedProjectionProfiles, NotANumberStopsTheWalk) {
  ScanBedAnalysis a;
  a.xResolution = a.yResolution = 20;
  std::vector<PROJECTION_LINE> lines = Profile({0.0, 1.0, 0.8, NAN, 0.8, 0.8, 0.0, 0.0});
  int count = -1, largest = -1, smallest = -1;
  double mean = -1;
  EXPECT_EQ(a.CountPeaksAndFindOptimaInProjectionArray(lines.data(), 8, count, largest, smallest, mean, false,
                                                       nullptr, 0, 0, true),
            0);
  // The first peak ends at the NaN line; the next starts after it.
  EXPECT_EQ(count, 2);
  EXPECT_EQ(largest, 2);
}

}  // namespace

namespace {

// A scratchpad of `width` x `height` region cells (markLabel) with data
// boxes [x0, x1) x [y0, y1).
struct Pad {
  int width, height;
  std::vector<unsigned char> cells;
  Pad(int w, int h, unsigned char label) : width(w), height(h), cells(static_cast<std::size_t>(w) * h, label) {}
  Pad& Box(int x0, int y0, int x1, int y1, unsigned char label) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) cells[static_cast<std::size_t>(y) * width + x] = label;
    return *this;
  }
};

TEST(ScanBedProjectionProfiles, MasqueradingBlobs) {
  ScanBedAnalysis a;
  a.xResolution = a.yResolution = 100;
  const unsigned char data = a.dataLabel, mark = a.secondLabel;
  // Under a square inch (200 x 40 cells at 100 dpi) the bar test is skipped,
  // so only the blobs decide; the raw profile is irrelevant to them.
  auto words = [&](int rowTop, int rowHeight) {
    Pad pad(200, 40, mark);
    for (int x = 4; x + 16 <= 200; x += 20) pad.Box(x, rowTop, x + 16, rowTop + rowHeight, data);
    return pad;
  };
  struct Case {
    const char* what;
    Pad pad;
    int start, end, peaksSoFar;
    bool disparate, masquerading;
  };
  Pad speckled(200, 40, mark);
  speckled.Box(70, 4, 130, 36, data);  // one solid block ...
  for (int x = 4; x + 2 <= 60; x += 6) speckled.Box(x, 10, x + 2, 12, data);  // ... and ten specks
  auto lone = [&] { return Pad(200, 40, mark).Box(90, 10, 110, 30, data); };
  const Case cases[] = {
      // A line of 9 word blobs, 20 lines tall: text.
      {"a line of words", words(10, 20), 10, 30, 0, false, false},
      // Short dense words end the test before any blob is traced.
      {"short dense words", words(14, 10), 14, 24, 0, false, false},
      // One blob where 2 x 5 were expected, the pad mostly empty.
      {"one lone blob", lone(), 10, 30, 0, false, true},
      // One block filling its box, the rest of the region nearly clear.
      {"a block among specks", std::move(speckled), 4, 36, 0, false, true},
      // Later peaks with regular extents skip the blob test.
      {"not the first peak", lone(), 10, 30, 1, false, false},
      {"not the first, extents disparate", lone(), 10, 30, 1, true, true},
  };
  std::vector<double> raw(40, 0.0);
  for (const Case& c : cases) {
    Pad pad = c.pad;
    const std::vector<unsigned char> before = pad.cells;
    bool m = !c.masquerading;
    EXPECT_EQ(a.DetermineIfMasqueradingAsText(c.start, c.end, raw.data(), 40, m, 200 * 40, pad.cells.data(), 200, 40,
                                              c.peaksSoFar, true, c.disparate),
              0)
        << c.what;
    EXPECT_EQ(m, c.masquerading) << c.what;
    EXPECT_EQ(pad.cells, before) << c.what << ": the scratchpad itself is left as it was";
  }
}

TEST(ScanBedProjectionProfiles, RulePeaksAreThinDarkLines) {
  ScanBedAnalysis a;
  a.xResolution = a.yResolution = 100;  // thin 5, minimum extent 2, narrow 7
  auto build = [](std::initializer_list<std::pair<int, double>> runs) {
    std::vector<double> f;
    for (auto [length, value] : runs) f.insert(f.end(), static_cast<std::size_t>(length), value);
    return f;
  };
  struct Case {
    const char* what;
    std::vector<double> profile;
    int textLines, rules;
  };
  const Case cases[] = {
      // Narrow peaks of at most 5 dark lines are rules ...
      {"two-line rules", build({{4, 0}, {2, 0.9}, {6, 0}, {10, 0.5}, {6, 0}, {2, 0.9}, {4, 0}}), 1, 2},
      // ... a narrow peak of 6 dark lines is not.
      {"six dark lines", build({{4, 0}, {6, 0.9}, {6, 0}, {10, 0.5}, {6, 0}, {2, 0.9}, {4, 0}}), 2, 1},
  };
  for (const Case& c : cases) {
    std::vector<PROJECTION_LINE> lines = Profile(c.profile, 100);
    bool apposed = false;
    int text = -1, rules = -1;
    EXPECT_EQ(a.AnalyzeProjectionArrayForTextApposedToRules(lines.data(), static_cast<int>(lines.size()), apposed,
                                                            text, rules, true, 0),
              0)
        << c.what;
    EXPECT_EQ(text, c.textLines) << c.what;
    EXPECT_EQ(rules, c.rules) << c.what;
  }
}

// Primitive 0 the background over the bed, primitive 1 the block profiled.
struct PrimitiveBed {
  ScanBedAnalysis a;
  PrimitiveBed(int columns, int rows, int dpi, int count = 2) {
    a.columns = columns;
    a.rows = rows;
    a.pixelCount = columns * rows;
    a.xResolution = a.yResolution = dpi;
    a.thresholdCount = 8;
    a.grayThresholdMap = AnalysisNew<unsigned char>(static_cast<std::size_t>(a.pixelCount));
    std::fill(a.grayThresholdMap, a.grayThresholdMap + a.pixelCount, 255);
    a.regionPrimitives = AnalysisNew<RegionPrimitive*>(static_cast<std::size_t>(count));
    a.regionPrimitiveCount = count;
    for (int i = 0; i < count; ++i) a.regionPrimitives[i] = AnalysisCreate<RegionPrimitive>();
    SetRectangle(*a.regionPrimitives[0], 0, 0, columns, rows, rows, columns);
    a.regionPrimitives[0]->isBackground = 1;
    a.regionPrimitives[0]->parentIndex = 0;
  }
  void Ink(int x0, int y0, int x1, int y1) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) a.grayThresholdMap[y * a.columns + x] = 0;
  }
  RegionPrimitive& Block(int i, int left, int top, int right, int bottom) {
    RegionPrimitive& p = *a.regionPrimitives[i];
    SetRectangle(p, left, top, right, bottom, a.rows, a.columns);
    p.parentIndex = 0;
    p.backgroundLevel = 1;
    return p;
  }
  struct Got {
    int maxExtent = -1, minExtent = -1, count = -1;
    double meanExtent = -1, fraction = -1;
  };
  Got Profiled(int index, int orientation) {
    Got g;
    EXPECT_EQ(a.CalculateRegionPrimitiveProjectionProfileInformation(g.maxExtent, g.minExtent, g.meanExtent, g.count,
                                                                     g.fraction, index, orientation),
              0);
    return g;
  }
};

TEST(ScanBedProjectionProfiles, PrimitiveProfileAlongBothAxes) {
  PrimitiveBed bed(120, 80, 100, 3);
  bed.Block(1, 10, 10, 110, 70);
  for (int y = 12; y < 70; y += 12) bed.Ink(12, y, 100, y + 6);  // five text lines
  PrimitiveBed::Got rows = bed.Profiled(1, 0);
  EXPECT_EQ(rows.count, 5);
  EXPECT_GE(rows.minExtent, 6);
  EXPECT_NEAR(rows.fraction, 30.0 * 88 / 6000.0, 1e-9);
  // Read down the columns the lines merge into one wide block.
  PrimitiveBed::Got columns = bed.Profiled(1, 90);
  EXPECT_LE(columns.count, 1);
  EXPECT_NEAR(columns.fraction, rows.fraction, 1e-12);

  // Another primitive over the lower half is cleared from the pad: only
  // the upper lines remain (the third cut to 4 rows), on half the pixels.
  bed.Block(2, 10, 40, 110, 70);
  PrimitiveBed::Got upper = bed.Profiled(1, 0);
  EXPECT_EQ(upper.count, 3);
  EXPECT_NEAR(upper.fraction, 16.0 * 88 / 3000.0, 1e-9);
  // ... unless it is a background.
  bed.a.regionPrimitives[2]->isBackground = 1;
  EXPECT_EQ(bed.Profiled(1, 0).count, 5);

  // Indices outside the primitive list give zero results.
  RegionPrimitive& p = *bed.a.regionPrimitives[1];
  for (int parent : {-1, 3}) {
    p.parentIndex = parent;
    PrimitiveBed::Got bad = bed.Profiled(1, 0);
    EXPECT_EQ(bad.count, 0) << parent;
    EXPECT_EQ(bad.fraction, 0.0) << parent;
  }
  p.parentIndex = 0;
  EXPECT_EQ(bed.Profiled(3, 0).count, 0);
  EXPECT_EQ(bed.Profiled(-1, 0).count, 0);
}

}  // namespace
