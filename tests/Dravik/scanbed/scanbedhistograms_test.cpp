/*
 * Checks the numeric groundwork of the bed analysis on small inputs whose results can be worked
 * out by hand. The first tests call static helpers on plain arrays: rounding, histogram smoothing
 * and statistics. The ForegroundPixels fixture then builds a two-region bed, and its tests vary
 * one background level or index at a time and read back the counts. The last tests draw marks into
 * byte pads and check the spacing derived from gap lengths and the validity of a smear map.
 * Results come back through reference arguments, so many variables start at values that a correct
 * call must overwrite.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/mapkit/AnalysisObjects.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

namespace {

TEST(ScanBedHistograms, Rounding) {
  struct Case {
    double v;
    int rounded, magnitude;
  };
  // Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3; rounding halves to even would
  // give 2 and -2. The magnitude is that of the rounded value: -2.4 gives 2.
  const Case cases[] = {{2.5, 3, 3}, {-2.5, -3, 3}, {0.0, 0, 0}, {-2.4, -2, 2}, {1.49, 1, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(ScanBedAnalysis::RoundedValue(c.v), c.rounded) << c.v;
    EXPECT_EQ(ScanBedAnalysis::AbsoluteValue(c.v), c.magnitude) << c.v;
  }
}

TEST(ScanBedHistograms, SmoothingSpreadsASpikeAndShrinksAtTheEnds) {
  // The output starts at -1 so that a bin the smoothing skipped cannot pass for a 0.
  std::vector<int> in(256, 0), out(256, -1);
  // Half-width 4 means a window of 2 x 4 + 1 = 9 bins, so a spike of 9 leaves exactly 1 in each of
  // bins 96 to 104.
  in[100] = 9;
  ASSERT_EQ(ScanBedAnalysis::GenerateSmoothedHistogram(in.data(), out.data(), 256, 4), 0);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(out[i], i >= 96 && i <= 104 ? 1 : 0) << i;

  // At the ends the window holds only what lies inside: bin 0 averages 0 ... 4.
  std::vector<double> d(256, 0.0), ds(256, 0.0);
  d[0] = 10.0;
  ScanBedAnalysis::GenerateSmoothedHistogram(d.data(), ds.data(), 256, 4);
  EXPECT_DOUBLE_EQ(ds[0], 2.0);
  // Bin 4 is the first with a full window, 0 to 8, hence a ninth of 10; the window of bin 5 starts
  // at bin 1 and misses the spike.
  EXPECT_DOUBLE_EQ(ds[4], 10.0 / 9.0);
  EXPECT_DOUBLE_EQ(ds[5], 0.0);

  // A half-width too wide for the bins is narrowed; below 1 is a copy.
  int small[4] = {4, 0, 0, 0}, smallOut[4];
  // With half-width 1, bin 0 averages 4 and 0 to 2, and bin 1 gets 4 / 3, stored as 1 in an int
  // histogram.
  ScanBedAnalysis::GenerateSmoothedHistogram(small, smallOut, 4, 9);  // becomes 1
  EXPECT_EQ(smallOut[0], 2);
  EXPECT_EQ(smallOut[1], 1);
  EXPECT_EQ(smallOut[2], 0);
  int two[2] = {5, 1}, twoOut[2];
  ScanBedAnalysis::GenerateSmoothedHistogram(two, twoOut, 2, 3);
  EXPECT_EQ(twoOut[0], 5);
  EXPECT_EQ(twoOut[1], 1);
}

TEST(ScanBedHistograms, Statistics) {
  std::vector<int> empty(256, 0);
  int mean = 9, spread = 9, median = 9, mode = 9, valley = 0;
  ScanBedAnalysis::CalculateHistogramStatistics(empty.data(), mean, spread, median, mode, 256, 0);
  // The OR is 0 only if each of the values is 0, so one check covers them all.
  EXPECT_EQ(mean | spread | median | mode, 0);
  ScanBedAnalysis::DetermineHistogramStatistics(empty.data(), 256, mean, median, mode, valley);
  EXPECT_EQ(mean | median | mode, 0);
  // Without any counts the valley is the bin count, one past the last bin.
  EXPECT_EQ(valley, 256);

  int h[6] = {0, 2, 5, 3, 1, 4};
  ScanBedAnalysis::DetermineHistogramStatistics(h, 6, mean, median, mode, valley);
  EXPECT_EQ(valley, 5);
  EXPECT_EQ(mode, 2);
  // The sums run 0, 2, 7, 10: bin 2 reaches 7 without exceeding the half, so the median is bin 3.
  EXPECT_EQ(median, 3);  // the running sum first exceeds 15 / 2 at bin 3
  EXPECT_EQ(mean, ScanBedAnalysis::RoundedValue(42.0 / 15.0));  // 3

  // Σ i·h[i] of a full 300-dpi page passes the int range.
  std::vector<int> page(256, 0);
  page[255] = 8415000;
  page[0] = 1;
  ScanBedAnalysis::CalculateHistogramStatistics(page.data(), mean, spread, median, mode, 256, 8415001);
  // The single pixel in bin 0 pulls the mean just below 255, to about 254.99997, so truncating
  // instead of rounding would give 254.
  EXPECT_EQ(mean, 255);
  EXPECT_EQ(mode, 255);
  ScanBedAnalysis::DetermineHistogramMean(page.data(), 256, mean);
  EXPECT_EQ(mean, 255);
}

// One region of three rows × four columns with gray values 10, 60, 200 in
// its rows, lying on a background whose box and segments cover it.
class ForegroundPixels : public ::testing::Test {
 protected:
  void SetUp() override {
    a.rows = 3;
    a.columns = 4;
    a.bitsPerPixel = 8;
    a.pixelCount = 12;
    a.grayPlane = AnalysisNew<unsigned char>(12);
    const unsigned char values[3] = {10, 60, 200};
    for (int i = 0; i < 12; ++i) a.grayPlane[i] = values[i / 4];
    a.thresholdCount = 8;
    a.grayThresholds = AnalysisNew<unsigned char>(8);
    // Band k ends just below t[k - 1]: band 3 runs from t[1] = 50 up to 79 and so takes the gray
    // value 60.
    const unsigned char t[8] = {20, 50, 80, 110, 140, 170, 190, 210};
    for (int i = 0; i < 8; ++i) a.grayThresholds[i] = t[i];
    a.regions = AnalysisNew<ScanBedRegion*>(2);
    a.regionCount = 2;
    for (int r = 0; r < 2; ++r) {
      ScanBedRegion* region = AnalysisCreate<ScanBedRegion>();
      ASSERT_NE(region, nullptr);
      a.regions[r] = region;
      // The outline is closed by repeating its first corner, and its far corner (4, 3) lies one
      // past the last column and row, so the box covers all 12 pixels.
      const int xs[5] = {0, 4, 4, 0, 0}, ys[5] = {0, 0, 3, 3, 0};
      region->vertexCount = 5;
      region->xVertices = AnalysisNew<int32_t>(5);
      region->yVertices = AnalysisNew<int32_t>(5);
      for (int i = 0; i < 5; ++i) {
        region->xVertices[i] = xs[i];
        region->yVertices[i] = ys[i];
      }
      // The box is taken from the vertices, so they must be filled in before this call.
      region->CalculateBBoxFromVertices();
      // Both regions name region 1 as parent; for region 0 that is the background whose level the
      // tests vary.
      region->parentRegionIndex = 1;
      ASSERT_EQ(region->GenerateHistograms(a.grayPlane, nullptr, nullptr, nullptr, 4, 3, 8), 0);
    }
    a.regions[1]->isBackground = 1;
    AnalysisFree(a.regions[0]->grayHistogram);  // the count builds it again
    // The pointer must be cleared along with the free, or the count would find a dangling
    // histogram instead of none.
    a.regions[0]->grayHistogram = nullptr;
  }
  ScanBedAnalysis a;
};

TEST_F(ForegroundPixels, BackgroundBandIsSubtracted) {
  struct Case {
    int level, foreground;
  };
  // Bands: 1 [0, 20) holds row 0; 2 [20, 50) nothing; 3 [50, 80) row 1;
  // 8 [190, 210) row 2; 0 and 9 [210, 256) nothing.
  const Case cases[] = {{1, 8}, {2, 12}, {3, 8}, {4, 12}, {5, 12}, {6, 12}, {7, 12}, {8, 8}, {0, 12}, {9, 12}};
  for (const Case& c : cases) {
    a.regions[1]->backgroundLevel = c.level;
    int foreground = -1, backgrounds = -1;
    ASSERT_EQ(a.CalculateNumberOfForegroundPixels(0, foreground, backgrounds), 0);
    EXPECT_EQ(backgrounds, 1) << c.level;
    // A band holding one row takes its 4 pixels from the 12 and leaves 8; an empty band leaves all
    // 12.
    EXPECT_EQ(foreground, c.foreground) << c.level;
    ASSERT_NE(a.regions[0]->grayHistogram, nullptr);
  }
}

TEST_F(ForegroundPixels, BadIndicesGiveZeroOrTheRegionSize) {
  int foreground = -1, backgrounds = -1;
  // With two regions, 2 is the first index past the end.
  for (int index : {-1, 2, 1000}) {
    EXPECT_EQ(a.CalculateNumberOfForegroundPixels(index, foreground, backgrounds), 0);
    EXPECT_EQ(foreground, 0);
    EXPECT_EQ(backgrounds, 0);
  }
  // The size is set to 7, which differs from the 12 pixels covered, so the result shows that the
  // stored size is returned when the parent index is out of range.
  a.regions[0]->sizeInPixels = 7;
  for (int parent : {-1, 2}) {
    a.regions[0]->parentRegionIndex = parent;
    EXPECT_EQ(a.CalculateNumberOfForegroundPixels(0, foreground, backgrounds), 0);
    EXPECT_EQ(foreground, 7);
    EXPECT_EQ(backgrounds, 0);
  }
}

// A pad of four rows whose row 1 holds single data pixels separated by the
// given gaps: gaps[g] runs of g clear pixels. No column holds two data
// pixels, so the column gaps stay empty.
std::vector<unsigned char> GapRow(const std::vector<int>& gaps, int& width) {
  width = 1;
  // A gap of g clear pixels plus the data pixel closing it takes g + 1 columns. For {0, 10, 5} the
  // width is 1 + 10 x 2 + 5 x 3 = 36; the leading 1 is the first data pixel, and gaps[0] is
  // ignored.
  for (std::size_t g = 1; g < gaps.size(); ++g) width += gaps[g] * (static_cast<int>(g) + 1);
  std::vector<unsigned char> pad(static_cast<std::size_t>(width) * 4, 0);
  int x = 0;
  pad[width + x] = 1;
  for (std::size_t g = 1; g < gaps.size(); ++g)
    for (int n = 0; n < gaps[g]; ++n) {
      x += static_cast<int>(g) + 1;
      pad[width + x] = 1;
    }
  return pad;
}

TEST(ScanBedSpacing, GapHistogramsAcceptedAndRejected) {
  struct Case {
    const char* name;
    std::vector<int> gaps;  // count per gap length, from 0
    int minimumX, margin;
    bool found;
    int spacing;
  };
  const std::vector<int> peakAt6 = {0, 10, 4, 3, 5, 8, 20, 5};
  // In the accepted cases the spacing is min(p - 2, 2 x minimum) + 1 for a peak at gap p. With
  // minimum 3, p = 6 gives 5 and p = 12 is capped at 7, while p = 4 gives 3, which does not exceed
  // the minimum and is rejected. In the low-share case the later peak holds 8 of 118 gaps, about
  // 0.07.
  const Case cases[] = {
      {"fields at 0: spacing 1", peakAt6, 0, 0, true, 1},
      {"fields set: min(p - 2, 6) + 1", peakAt6, 3, 1, true, 5},
      {"fields set, wide gap: 2 x minimum + 1", {0, 10, 4, 1, 2, 3, 4, 5, 6, 7, 8, 9, 20, 5}, 3, 1, true, 7},
      {"fields set, spacing not above the minimum", {0, 10, 4, 1, 20, 5}, 3, 1, false, 0},
      {"peak in the last bin, neighbour past the end is 0", {0, 10, 4, 1, 2, 3, 4, 5, 6, 20}, 0, 0, true, 1},
      {"peak share below 0.15", {0, 100, 5, 2, 8, 3}, 0, 0, false, 0},
      {"first maximum only", {0, 10, 5}, 0, 0, false, 0},
      {"no gap at all", {0}, 0, 0, false, 0},
  };
  for (const Case& c : cases) {
    ScanBedAnalysis a;
    a.xResolution = a.yResolution = 300;
    a.minimumXSpacing = c.minimumX;
    a.spacingMargin = c.margin;
    int width = 0;
    std::vector<unsigned char> pad = GapRow(c.gaps, width);
    int xs = -1, ys = -1;
    // Each flag starts at the opposite of what is expected, so a call that leaves it unset fails
    // the test.
    bool xf = !c.found, yf = true;
    ASSERT_EQ(a.DeterminePredominantXYSpacingsInSparseScratchpad(pad.data(), width, 4, xs, xf, ys, yf), 0);
    EXPECT_EQ(xf, c.found) << c.name;
    EXPECT_FALSE(yf) << c.name;
    if (c.found) {
      EXPECT_EQ(xs, c.spacing) << c.name;
    }
  }
}

TEST(ScanBedSpacing, EmptyPadsAndLongStructures) {
  ScanBedAnalysis a;
  a.xResolution = a.yResolution = 40;  // limit 30
  int xs = 0, ys = 0;
  bool xf = true, yf = true;
  std::vector<unsigned char> empty(100, 0);
  EXPECT_EQ(a.DeterminePredominantXYSpacingsInSparseScratchpad(empty.data(), 10, 10, xs, xf, ys, yf), 0);
  EXPECT_FALSE(xf || yf);
  // The flags are raised again so that the zero-width call has to clear them itself.
  xf = yf = true;
  EXPECT_EQ(a.DeterminePredominantXYSpacingsInSparseScratchpad(empty.data(), 0, 10, xs, xf, ys, yf), 0);
  EXPECT_FALSE(xf || yf);

  // A vertical bar over the whole height is a long structure: the smear map
  // with columns is not valid.
  std::vector<unsigned char> pad(60 * 60, 0);
  for (int y = 0; y < 60; ++y) pad[y * 60 + 30] = 1;
  bool valid = true;
  a.DetermineValidSmearEnhancementMap(pad.data(), 60, 60, true, valid);
  EXPECT_FALSE(valid);
  // The bar is only one pixel long in each row, so with columns left out the same pad is valid,
  // and the flag must go back from false to true.
  a.DetermineValidSmearEnhancementMap(pad.data(), 60, 60, false, valid);
  EXPECT_TRUE(valid);
  // A diagonal staircase of short runs spans the limit.
  std::fill(pad.begin(), pad.end(), 0);
  // Each row's run of 3 starts one pixel further right and overlaps the run above by 2. No single
  // run comes near the limit of 30, but the joined runs span all 60 rows, so the map is rejected
  // even without columns.
  for (int y = 0; y < 60; ++y)
    for (int x = y; x < y + 3 && x < 60; ++x) pad[y * 60 + x] = 1;
  a.DetermineValidSmearEnhancementMap(pad.data(), 60, 60, false, valid);
  EXPECT_FALSE(valid);
}

}  // namespace
