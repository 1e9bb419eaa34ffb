#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"
#include "tests/Dravik/fixtures/AllocationFailures.h"
#include "tests/Dravik/fixtures/BedPainter.h"
#include "tests/Dravik/fixtures/RegionLists.h"

namespace {

using dravik_test::FailEachAllocationInTurn;
using dravik_test::RegionList;
using dravik_test::RegionSpec;

std::vector<double> PValues(const ScanBedRegion& r) {
  std::vector<double> p;
  for (int t = 0; t < kRegionTypeCount; ++t) p.push_back(TypedProbability(r, t));
  return p;
}

// Eight gray levels 30, 60, ..., 240 on the analysis.
void SetLevels(ScanBedAnalysis& a, int count = 8) {
  a.thresholdCount = count;
  AnalysisFree(a.grayThresholds);
  a.grayThresholds = AnalysisNew<unsigned char>(8);
  for (int k = 0; k < 8; ++k) a.grayThresholds[k] = static_cast<unsigned char>(30 * (k + 1));
}

// A letter bed at 300 dpi without pixels, its background region 0.
struct LetterBed {
  ScanBedAnalysis a;
  RegionList list{a, 2550, 3300, 300};
  LetterBed() {
    a.bitsPerPixel = 8;
    SetLevels(a);
    list.Rect(0, 0, 2550, 3300).Background();
  }
  RegionSpec Bilevel(int width, int height, int lines, int orientation = 0) {
    RegionSpec r = list.Rect(100, 100, 100 + width, 100 + height).Nonsolid().OnBackground(0);
    r->textLineCount = lines;
    r->orientation = orientation;
    return r;
  }
};

double FiveTypeSum(const ScanBedRegion& r) {
  return r.junkPValue + r.drawingPValue + r.handwritingPValue + r.cartoonPValue + r.tablePValue;
}

TEST(ScanBedDrawingFinder, OtherDepthsAndASingleLevelChangeNothing) {
  struct Case {
    int bits, levels;
  } cases[] = {{16, 8}, {8, 1}, {24, 1}, {24, 0}};
  for (const Case& c : cases) {
    LetterBed bed;
    bed.a.bitsPerPixel = c.bits;
    bed.a.thresholdCount = c.levels;
    RegionSpec r = bed.Bilevel(50, 400, 0);
    EXPECT_EQ(bed.a.FindDrawing(), 0);
    EXPECT_EQ(PValues(*r), std::vector<double>(11, 0.0)) << c.bits << " bits, " << c.levels << " levels";
  }
}

TEST(ScanBedDrawingFinder, TallBilevelRegionsShareOneAmongFiveTypes) {
  // At 300 dpi a region of at most one line must be taller than 301 pixels
  // across its reading direction, one of two lines taller than 451.
  struct Case {
    int width, height, lines, orientation;
    bool examined;
  } cases[] = {
      {50, 300, 0, 0, false}, {50, 301, 1, 0, false}, {50, 302, 1, 0, true},   {50, 302, 0, 0, true},
      {50, 451, 2, 0, false}, {50, 452, 2, 0, true},  {50, 1000, 3, 0, false}, {302, 50, 1, 90, true},
      {50, 302, 1, 90, false},
  };
  for (const Case& c : cases) {
    LetterBed bed;
    RegionSpec r = bed.Bilevel(c.width, c.height, c.lines, c.orientation);
    ASSERT_EQ(bed.a.FindDrawing(), 0);
    EXPECT_NEAR(FiveTypeSum(*r), c.examined ? 1.0 : 0.0, 1e-12) << c.width << " x " << c.height;
    for (SCANBED_REGION_TYPE t : {TEXT, PHOTO, GRAPH, BUSINESSGRAPHIC, BACKGROUND, EQUATION})
      EXPECT_EQ(TypedProbability(static_cast<const ScanBedRegion&>(*r), t), 0.0) << c.width << " x " << c.height;
  }
}

TEST(ScanBedDrawingFinder, OnlyARegionOnAValidBackgroundGetsTheContainmentTerms) {
  // A 50 × 400 region at 300 dpi, off its own band (no pixels): junk and
  // drawing 1 + 3, the other three 1. Inside the bed-wide background
  // (level 3, area term 1, shape term 1) drawing, cartoon and table gain 5
  // and handwriting 4: shares 4, 9, 5, 6, 6 of 30. Without a valid
  // background: 4, 4, 1, 1, 1 of 11.
  LetterBed on, off;
  RegionSpec a = on.Bilevel(50, 400, 0);
  RegionSpec b = off.Bilevel(50, 400, 0).OnBackground(9);
  ASSERT_EQ(on.a.FindDrawing(), 0);
  ASSERT_EQ(off.a.FindDrawing(), 0);
  const double inside[5] = {4, 9, 5, 6, 6}, outside[5] = {4, 4, 1, 1, 1};
  const SCANBED_REGION_TYPE five[5] = {JUNK, DRAWING, HANDWRITING, CARTOON, TABLE};
  for (int k = 0; k < 5; ++k) {
    EXPECT_NEAR(TypedProbability(static_cast<const ScanBedRegion&>(*a), five[k]), inside[k] / 30, 1e-12) << k;
    EXPECT_NEAR(TypedProbability(static_cast<const ScanBedRegion&>(*b), five[k]), outside[k] / 11, 1e-12) << k;
  }
}

TEST(ScanBedDrawingFinder, VotesSummingToNothingGiveASixthToSixTypes) {
  // A region whose size exceeds its box (a record gone wrong) has a large
  // negative emptiness term; without a valid background nothing offsets it.
  LetterBed bed;
  RegionSpec r = bed.Bilevel(50, 400, 0).OnBackground(-1);
  r->sizeInPixels *= 100;
  ASSERT_EQ(bed.a.FindDrawing(), 0);
  for (SCANBED_REGION_TYPE t : {JUNK, TEXT, DRAWING, HANDWRITING, CARTOON, TABLE})
    EXPECT_NEAR(TypedProbability(static_cast<const ScanBedRegion&>(*r), t), 1.0 / 6, 1e-12);
  for (SCANBED_REGION_TYPE t : {PHOTO, GRAPH, BUSINESSGRAPHIC, BACKGROUND, EQUATION})
    EXPECT_EQ(TypedProbability(static_cast<const ScanBedRegion&>(*r), t), 0.0);
}

TEST(ScanBedDrawingFinder, RangeSums) {
  // One row of four pixels; a segment reaching past the row is clipped.
  unsigned char row[4] = {10, 100, 255, 200};
  int rowEnds[1] = {2};
  int xValues[2] = {-3, 9};
  struct Case {
    int bandLow, bandHigh, ownLow, ownHigh, in, out;
  } cases[] = {
      {0, 50, 150, 256, 1, 1},   // 10 in the band, 100 off both, 255 and 200 the own band
      {200, 256, 0, 50, 2, 1},   // a band ending at 256 takes in 255
      {0, 256, 0, 0, 4, 0},      // everything in the band
      {50, 60, 300, 300, 0, 4},  // nothing in either
  };
  ScanBedAnalysis a;
  for (const Case& c : cases) {
    int in = -1, out = -1;
    EXPECT_EQ(a.CalculateRangeSums(rowEnds, xValues, in, c.bandLow, c.bandHigh, row, 4, 1, out, c.ownLow, c.ownHigh),
              0);
    EXPECT_EQ(in, c.in) << c.bandLow << " ... " << c.bandHigh;
    EXPECT_EQ(out, c.out) << c.bandLow << " ... " << c.bandHigh;
  }
  int in = -1, out = -1;
  EXPECT_EQ(a.CalculateRangeSums(nullptr, xValues, in, 0, 256, row, 4, 1, out, 0, 0), 0);
  EXPECT_EQ(in, 0);
  EXPECT_EQ(out, 0);
}

TEST(ScanBedDrawingFinder, RunLengthsOfTheDarkPixels) {
  // A 10 × 4 region of band 1 (code 255) whose column 5 is of its own band:
  // rows hold runs of 5 and 4, the other nine columns runs of 4.
  ScanBedAnalysis a;
  RegionList list(a, 40, 20);
  SetLevels(a);
  a.grayThresholdMap = AnalysisNew<unsigned char>(40 * 20);
  std::fill(a.grayThresholdMap, a.grayThresholdMap + 40 * 20, 0);
  for (int y = 0; y < 20; ++y) a.grayThresholdMap[y * 40 + 15] = 255;
  list.Rect(0, 0, 40, 20).Background();
  list.Rect(10, 5, 20, 9).OnBackground(0).Level(1);
  int longest = -1, runs = -1;
  double mean = -1;
  ASSERT_EQ(a.CalculateRunLengthInformation(longest, mean, runs, 1), 0);
  EXPECT_EQ(longest, 5);
  EXPECT_EQ(runs, 8 + 9);
  EXPECT_DOUBLE_EQ(mean, 72.0 / 17);

  // Without a valid background nothing is written.
  a.regions[1]->parentRegionIndex = 5;
  longest = runs = -1;
  mean = -1;
  ASSERT_EQ(a.CalculateRunLengthInformation(longest, mean, runs, 1), 0);
  EXPECT_EQ(longest, -1);
  EXPECT_EQ(runs, -1);
}

// A painted 75-dpi bed with two solid regions on the white lid: line art
// (black strokes on white) and a textured gradient, the eight levels of
// SetLevels, the regions on the top (white) band.
struct SolidBed {
  dravik_test::BedPainter paint{240, 160, 250, 3};
  ScanBedAnalysis a;
  SolidBed() {
    for (int x = 30; x < 110; x += 20) paint.Rect(x, 25, x + 6, 95, {10, 10, 10});
    paint.Gradient(130, 20, 230, 100, {60, 60, 60}, {200, 200, 200}, {120, 120, 120}).Texture(130, 20, 230, 100, 25);
  }
  int Build() {
    if (a.InternalizeScannerData(75, paint.Width(), paint.Height(), paint.Data()) != 0) return -1;
    SetLevels(a);
    RegionList list(a);
    list.Rect(0, 0, 240, 160).Background();
    list.Rect(20, 20, 120, 100).OnBackground(0);
    list.Rect(130, 20, 230, 100).OnBackground(0);
    return 0;
  }
};

TEST(ScanBedDrawingFinder, SolidLineArtLeansToDrawing) {
  SolidBed bed;
  ASSERT_EQ(bed.Build(), 0);
  ASSERT_EQ(bed.a.FindDrawing(), 0);
  const ScanBedRegion& art = *bed.a.regions[1];
  // The strokes are all of band 1 and every one is large: R2 = 1, t = 5.
  const double share = 0.1 * 6 + 1.0 / 7, sum = 0.5 + 0.1 * 6 + 1.0;
  EXPECT_NEAR(art.drawingPValue, share / sum, 1e-12);
  EXPECT_NEAR(art.junkPValue, (0.1 + 1.0 / 7) / sum, 1e-12);
  EXPECT_NEAR(art.photoPValue, (1.0 / 7) / sum, 1e-12);
  for (SCANBED_REGION_TYPE t : {TEXT, HANDWRITING, BACKGROUND, EQUATION}) EXPECT_EQ(TypedProbability(art, t), 0.0);
  // The gradient spreads over too many bins to be examined.
  EXPECT_EQ(PValues(*bed.a.regions[2]), std::vector<double>(11, 0.0));
  // The background is never examined.
  EXPECT_EQ(PValues(*bed.a.regions[0]), std::vector<double>(11, 0.0));
}

TEST(ScanBedDrawingFinder, ASolidRegionWhoseLevelsCannotBeRebuiltGainsNothing) {
  // Every level at 240: the region's own band 2 is empty, so its levels
  // cannot be rebuilt around it and its pass-2 work ends.
  SolidBed bed;
  ASSERT_EQ(bed.Build(), 0);
  std::fill(bed.a.grayThresholds, bed.a.grayThresholds + 8, 240);
  bed.a.regions[1]->backgroundLevel = 2;
  ASSERT_EQ(bed.a.FindDrawing(), 0);
  EXPECT_EQ(PValues(*bed.a.regions[1]), std::vector<double>(11, 0.0));
}

TEST(ScanBedDrawingFinder, EveryAllocationFailureReturnsMinusOne) {
  // Both passes: the line art and a tall bilevel region with threshold maps.
  const int through = FailEachAllocationInTurn([&](int k) {
    ResetAllocationFailureForTests();
    SolidBed bed;
    bed.paint.Rect(233, 10, 236, 150, {20, 20, 20});
    if (bed.a.InternalizeScannerData(75, bed.paint.Width(), bed.paint.Height(), bed.paint.Data()) != 0 ||
        bed.a.Generate_Analysis_Mappings() != 0)
      return 0;
    RegionList list(bed.a);
    list.Rect(0, 0, 240, 160).Background();
    list.Rect(20, 20, 120, 100).OnBackground(0);
    list.Rect(231, 5, 238, 155).OnBackground(0).Nonsolid();
    FailAllocationForTests(k);
    return bed.a.FindDrawing();
  });
  EXPECT_GT(through, 5);
}

}  // namespace
