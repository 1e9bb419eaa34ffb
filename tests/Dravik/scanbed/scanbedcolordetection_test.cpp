#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "Dravik/mapkit/ZoningDocument.h"
#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/scanbed/ScanBedRefreshSeam.h"
#include "Dravik/toolkit/AnalysisAlloc.h"
#include "tests/Dravik/fixtures/AllocationFailures.h"
#include "tests/Dravik/fixtures/BedPainter.h"
#include "tests/Dravik/fixtures/RegionDocuments.h"
#include "tests/Dravik/fixtures/RegionLists.h"
#include "tests/Dravik/scanbed/PaintedRegionLists.h"

namespace {

using dravik_test::BedPainter;
using dravik_test::RegionList;
using dravik_test::RegionSpec;
using dravik_test::Rgb;

constexpr Rgb kPaper{200, 200, 200};
constexpr Rgb kRed{220, 60, 60};

// A painted 24-bit bed at `dpi` with its maps, and the regions the test
// lays on it. At 75 dpi a square inch is 5625 pixels; the tail and
// subtractive tests want 1.25 of them (7031).
struct ColourBed {
  BedPainter paint;
  ScanBedAnalysis a;
  int dpi;
  explicit ColourBed(int width = 240, int height = 240, int dpi_ = 75) : paint(width, height, 230, 5), dpi(dpi_) {}

  // Internalises the painting and builds the maps; the regions follow.
  RegionList Ready(bool maps = true) {
    EXPECT_EQ(0, a.InternalizeScannerData(dpi, paint.Width(), paint.Height(), paint.Data()));
    if (maps) {
      EXPECT_EQ(0, a.Generate_Analysis_Mappings());
    }
    return RegionList(a);
  }
  // The background level whose band holds the bed pixel (x, y).
  int LevelAt(int x, int y) const {
    const unsigned char v = a.grayThresholdMap[static_cast<std::size_t>(y) * a.columns + x];
    for (int level = 1; level <= a.thresholdCount; ++level)
      if (a.BandValueOfBackgroundLevel(level) == v) return level;
    return 0;
  }
  // A region over the rectangle lying on region `background` in the band
  // of its own first pixel, so that none of its pixels is off its band
  // unless the test paints one.
  RegionSpec Region(RegionList& list, int left, int top, int right, int bottom, int background = 0) {
    return list.Rect(left, top, right, bottom).OnBackground(background).Level(LevelAt(left, top));
  }
  // Single pixels of `c` every `pitch` pixels over the rectangle, from
  // (left + phase, top + phase).
  void Dots(int left, int top, int right, int bottom, int pitch, int phase, Rgb c) {
    for (int y = top + phase; y < bottom; y += pitch)
      for (int x = left + phase; x < right; x += pitch) paint.Rect(x, y, x + 1, y + 1, c);
  }
};

// Calls f(left, top, right, bottom) for square i (60 × 60, three a row, 75
// apart, from (10, 10)) and returns what f returns.
template <typename F>
auto Square(int i, F f) {
  return f(10 + 75 * (i % 3), 10 + 75 * (i / 3), 70 + 75 * (i % 3), 70 + 75 * (i / 3));
}

// ---- The break finders ------------------------------------------------------

TEST(ScanBedColorDetection, ColumnBreaksFallWhereTheRunningCountReachesEachQuota) {
  ScanBedAnalysis a;
  RegionList list(a, 40, 40);
  list.Rect(10, 10, 20, 14);  // 10 columns of 4 pixels
  // An L: a column of 20 pixels at x = 2, then one pixel each at x = 3 ... 11.
  list.Polygon({2, 3, 3, 12, 12, 2}, {0, 0, 19, 19, 20, 20});
  const struct {
    const char* what;
    int region, count;
    std::vector<int> breaks;
  } cases[] = {
      {"one break in the middle", 0, 1, {4}},
      {"four breaks: quota 8, every other column", 0, 4, {1, 3, 5, 7}},
      {"nine breaks, one a column", 0, 9, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
      {"as many breaks as columns: nothing", 0, 10, {-7, -7, -7, -7, -7, -7, -7, -7, -7, -7}},
      {"no breaks asked: nothing", 0, 0, {}},
      {"a tall column holds three quotas but takes one break", 1, 3, {0, 1, 2}},
      {"an index outside the list", 5, 2, {-7, -7}},
  };
  for (const auto& c : cases) {
    std::vector<int> breaks(c.breaks.size(), -7);
    ASSERT_EQ(0, a.FindXBreaksFromScanLineSegments(c.region, c.count, breaks.data())) << c.what;
    EXPECT_EQ(c.breaks, breaks) << c.what;
  }
}

TEST(ScanBedColorDetection, RowBreaksArePerColumnStrip) {
  ScanBedAnalysis a;
  RegionList list(a, 40, 40);
  // A staircase: the left half rows 0 ... 9, the right half rows 10 ... 19.
  list.Polygon({0, 5, 5, 10, 10, 5, 5, 0}, {0, 0, 10, 10, 20, 20, 10, 10});
  int x[1] = {5};
  std::vector<int> left(1, -7), right(1, -7);
  int* strips[2] = {left.data(), right.data()};
  // Quota 100 / (2 × 2) = 25: five rows of five pixels in each strip.
  ASSERT_EQ(0, a.FindYBreaksFromScanLineSegments(0, 1, strips, 1, x));
  EXPECT_EQ(4, left[0]);
  EXPECT_EQ(14, right[0]);
  // As many breaks as rows: nothing.
  std::vector<int> untouched(20, -7);
  int* one[1] = {untouched.data()};
  ASSERT_EQ(0, a.FindYBreaksFromScanLineSegments(0, 20, one, 0, nullptr));
  EXPECT_EQ(std::vector<int>(20, -7), untouched);
}

// ---- The subregion test -----------------------------------------------------

TEST(ScanBedColorDetection, SubregionGridFollowsTheBoxAndNeedsTwoCells) {
  // At 1 dpi a square inch is one pixel, so tiny boxes ask for many cells
  // and the box decides how many it can hold.
  const struct {
    const char* what;
    int width, height;
    int colour;
  } cases[] = {
      {"2 pixels high, 3 wide: one row of two cells", 3, 2, 1},
      {"2 × 2: one cell, no test", 2, 2, 0},
      {"1 pixel high: no row", 6, 1, 0},
  };
  for (const auto& c : cases) {
    ColourBed bed(20, 20, 1);
    bed.paint.Rect(5, 5, 5 + c.width, 5 + c.height, kRed);
    RegionList list = bed.Ready(false);
    RegionSpec r = list.Rect(5, 5, 5 + c.width, 5 + c.height);
    ASSERT_EQ(0, bed.a.DetermineColorFromSubregions(0)) << c.what;
    EXPECT_EQ(c.colour, r->color) << c.what;
  }
}

TEST(ScanBedColorDetection, SubregionCellsThatStandApartColourTheRegion) {
  // Regions of 1.5 square inch (92 × 92, four cells) at 75 dpi.
  const struct {
    const char* what;
    std::function<void(BedPainter&)> paint;
    int colour;
  } cases[] = {
      {"gray paper", [](BedPainter&) {}, 0},
      {"red all over", [](BedPainter& p) { p.Rect(20, 20, 112, 112, kRed); }, 1},
      // One quarter tinted: the cell means spread by more than 55.
      {"one quarter orange", [](BedPainter& p) { p.Rect(20, 20, 66, 66, {230, 200, 140}); }, 1},
      {"gray texture", [](BedPainter& p) { p.Texture(20, 20, 112, 112, 30); }, 0},
  };
  for (const auto& c : cases) {
    ColourBed bed;
    bed.paint.Rect(20, 20, 112, 112, kPaper);
    c.paint(bed.paint);
    RegionList list = bed.Ready(false);
    RegionSpec r = list.Rect(20, 20, 112, 112);
    ASSERT_EQ(0, bed.a.DetermineColorFromSubregions(0)) << c.what;
    EXPECT_EQ(c.colour, r->color) << c.what;
  }
}

// ---- Each test's own size limits --------------------------------------------

TEST(ScanBedColorDetection, EachTestKeepsItsOwnSizeLimits) {
  // A red square: every test finds colour in it once it is large enough.
  using Test = std::function<int(ScanBedAnalysis&, bool&)>;
  const Test subregions = [](ScanBedAnalysis& a, bool& colored) {
    const int result = a.DetermineColorFromSubregions(1);
    colored = a.regions[1]->color == 1;
    return result;
  };
  const Test highly = [](ScanBedAnalysis& a, bool& colored) {
    return a.DetermineHighlyColoredRegionStatistics(1, colored, 0.5, 225, 286, a.regions[1]->sizeInPixels);
  };
  const struct {
    const char* what;
    Test test;
    int side, dpi;
    bool colour;
  } cases[] = {
      {"subregions, 0.6 square inch", subregions, 58, 75, true},
      {"subregions, 0.44 square inch", subregions, 50, 75, false},
      {"highly coloured, 0.3 square inch", highly, 41, 75, true},
      {"highly coloured, 0.19 square inch", highly, 33, 75, false},
      {"subregions, no resolution", subregions, 58, 0, false},
      {"highly coloured, no resolution", highly, 41, 0, false},
  };
  for (const auto& c : cases) {
    ColourBed bed(240, 240, c.dpi);
    bed.paint.Rect(20, 20, 20 + c.side, 20 + c.side, kRed);
    RegionList list = bed.Ready(false);
    list.Rect(0, 0, 240, 240).Background();
    list.Rect(20, 20, 20 + c.side, 20 + c.side).OnBackground(0);
    bool colored = !c.colour;
    ASSERT_EQ(0, c.test(bed.a, colored)) << c.what;
    EXPECT_EQ(c.colour, colored) << c.what;
  }
}

// ---- The driver over painted beds -------------------------------------------

// One painted region on the lid, lying on itself, and what the driver makes
// of it.
struct DriverCase {
  const char* what;
  int side;                              // a square from (20, 20)
  std::function<void(ColourBed&)> paint;  // over the paper square
  int colorMeasure;                       // as given
  int color;                              // as found
};

void RunDriverCases(const std::vector<DriverCase>& cases) {
  for (const DriverCase& c : cases) {
    ColourBed bed;
    bed.paint.Rect(20, 20, 20 + c.side, 20 + c.side, kPaper);
    c.paint(bed);
    RegionList list = bed.Ready();
    RegionSpec r = bed.Region(list, 20, 20, 20 + c.side, 20 + c.side);
    r->colorMeasure = c.colorMeasure;
    ASSERT_EQ(0, bed.a.ColorDetectionAndAssignment()) << c.what;
    EXPECT_EQ(c.color, r->color) << c.what;
    EXPECT_EQ(c.colorMeasure < 1 ? 1 : c.colorMeasure, r->colorMeasure) << c.what;
  }
}

TEST(ScanBedColorDetection, DriverDecidesPaintedRegions) {
  const auto red = [](ColourBed& b) { b.paint.Rect(20, 20, 61, 61, kRed); };
  // Isolated dots of a tint of the paper's gray: only the tail test sees
  // them (runs of one pixel leave no blob). 11 % of (240, 180, 180).
  const auto tailDots = [](ColourBed& b) { b.Dots(20, 20, 126, 126, 3, 0, {240, 180, 180}); };
  RunDriverCases({
      {"gray paper", 106, [](ColourBed&) {}, 0, 0},
      {"red, 0.3 square inch", 41, red, 0, 1},
      {"red, but its colour is given", 41, red, 2, 0},
      // Scored by the photo finder: no whole-region statistics, but the
      // further tests (here the out-of-band share) find the red.
      {"red, scored already", 41, red, 1, 1},
      {"tail dots, 2 square inch", 106, tailDots, 0, 1},
      {"tail dots, 1 square inch: no tail test", 75, tailDots, 0, 0},
      // A weak tail (a wide peak against the band) counts only when the six
      // tail shares reach 0.1: 6.25 % of (220, 180, 200) does not,
      // 12.5 % does.
      {"weak tail of 6 %", 106, [](ColourBed& b) { b.Dots(20, 20, 126, 126, 4, 0, {220, 180, 200}); }, 0, 0},
      {"weak tail of 12 %", 106,
       [](ColourBed& b) {
         b.Dots(20, 20, 126, 126, 4, 0, {220, 180, 200});
         b.Dots(20, 20, 126, 126, 4, 2, {220, 180, 200});
       },
       0, 1},
      // A small red blob in a gray square inch: too few pixels for the
      // whole-region statistics, but off the paper's band.
      {"red blob in 1 square inch", 75, [](ColourBed& b) { b.paint.Rect(40, 40, 52, 52, kRed); }, 0, 1},
  });
}

TEST(ScanBedColorDetection, WithoutAResolutionEveryRegionIsTooSmall) {
  // Tail dots over 2 square inches at 75 dpi, and a red square: with the
  // resolution gone, the size tests fail and only the whole-region
  // statistics, which take no size, still find the red.
  for (int dpi : {75, 0}) {
    ColourBed bed;
    bed.paint.Rect(20, 20, 126, 126, kPaper);
    bed.Dots(20, 20, 126, 126, 3, 0, {240, 180, 180});
    bed.paint.Rect(150, 150, 200, 200, kRed);
    RegionList list = bed.Ready();
    RegionSpec dots = bed.Region(list, 20, 20, 126, 126);
    RegionSpec red = bed.Region(list, 150, 150, 200, 200, 1);
    bed.a.xResolution = bed.a.yResolution = dpi;
    ASSERT_EQ(0, bed.a.ColorDetectionAndAssignment()) << dpi;
    EXPECT_EQ(dpi == 0 ? 0 : 1, dots->color) << dpi;
    EXPECT_EQ(1, red->color) << dpi;
  }
}

TEST(ScanBedColorDetection, EightBitBedsAndEmptyListsAreLeftAlone) {
  ColourBed bed;
  bed.paint.Rect(20, 20, 100, 100, kRed);
  RegionList list = bed.Ready();
  RegionSpec r = list.Rect(20, 20, 100, 100);
  bed.a.bitsPerPixel = 8;
  bed.a.status = 7;
  ASSERT_EQ(0, bed.a.ColorDetectionAndAssignment());
  EXPECT_EQ(0, r->color);
  EXPECT_EQ(0, r->colorMeasure);
  EXPECT_EQ(0, r->histogramBins);
  EXPECT_EQ(7, bed.a.status);
  // 24 bits without colour planes: nothing to look at either.
  bed.a.bitsPerPixel = 24;
  AnalysisFree(bed.a.bluePlane);
  bed.a.bluePlane = nullptr;
  ASSERT_EQ(0, bed.a.ColorDetectionAndAssignment());
  EXPECT_EQ(0, r->colorMeasure);

  // No regions; a region without segments is empty and stays gray.
  ColourBed other;
  RegionList none = other.Ready();
  ASSERT_EQ(0, other.a.ColorDetectionAndAssignment());
  other.paint.Rect(20, 20, 100, 100, kRed);
  RegionSpec empty = none.Rect(20, 20, 100, 100);
  AnalysisFree(empty->scanLineXValues);
  empty->scanLineXValues = nullptr;
  ASSERT_EQ(0, other.a.ColorDetectionAndAssignment());
  EXPECT_EQ(0, empty->color);
  EXPECT_EQ(1, empty->colorMeasure);
}

TEST(ScanBedColorDetection, OutliersAmongTheGrayRegions) {
  // Uniform tints of the paper's gray that no test of their own finds
  // (channel gaps under 31, difference gaps under 42, all inside the
  // widened band) but whose mean differences lie off those of the others:
  // A (190, 200, 211) is 21 from 0 in B - R, B (187, 200, 213) 26.
  // With five gray squares, A is 17 from the average of the others while B
  // counts; B is 22 from theirs and turns coloured; A, examined again
  // against the grays alone, follows.
  auto lay = [](ColourBed& bed, bool scored) {
    const Rgb tints[7] = {{190, 200, 211}, {187, 200, 213}, kPaper, kPaper, kPaper, kPaper, kPaper};
    for (int i = 0; i < 7; ++i) Square(i, [&](int l, int t, int r, int b) { bed.paint.Rect(l, t, r, b, tints[i]); });
    RegionList list = bed.Ready();
    for (int i = 0; i < 7; ++i) {
      RegionSpec r = Square(i, [&](int l, int t, int rt, int b) { return bed.Region(list, l, t, rt, b, i); });
      // The photo finder scores regions with `colorMeasure` 1.
      r->colorMeasure = scored ? 1 : 0;
    }
  };
  ColourBed bed;
  lay(bed, false);
  ASSERT_EQ(0, bed.a.ColorDetectionAndAssignment());
  std::vector<int> colour;
  for (int i = 0; i < 7; ++i) colour.push_back(bed.a.regions[i]->color);
  EXPECT_EQ((std::vector<int>{1, 1, 0, 0, 0, 0, 0}), colour);

  // Regions scored before keep no means of their own, so nothing stands out.
  ColourBed scored;
  lay(scored, true);
  ASSERT_EQ(0, scored.a.ColorDetectionAndAssignment());
  for (int i = 0; i < 7; ++i) EXPECT_EQ(0, scored.a.regions[i]->color) << i;
}

TEST(ScanBedColorDetection, GivenColourIsLeftToTheOutlierAndContainmentPasses) {
  // Region 0 (given, colorMeasure 2) holds a red region 1; region 2 (given)
  // lies apart; region 3 is gray paper beside them.
  ColourBed bed;
  bed.paint.Rect(10, 10, 110, 110, kPaper).Rect(30, 30, 70, 70, kRed).Rect(130, 10, 230, 110, kRed);
  bed.paint.Rect(10, 130, 110, 230, kPaper);
  RegionList list = bed.Ready();
  RegionSpec outer = bed.Region(list, 10, 10, 110, 110);
  RegionSpec inner = bed.Region(list, 30, 30, 70, 70);
  RegionSpec apart = bed.Region(list, 130, 10, 230, 110);
  RegionSpec paper = bed.Region(list, 10, 130, 110, 230);
  outer->colorMeasure = apart->colorMeasure = 2;
  ASSERT_EQ(0, bed.a.ColorDetectionAndAssignment());
  EXPECT_EQ(1, inner->color);
  EXPECT_EQ(1, outer->color);  // by containment
  EXPECT_EQ(0, apart->color);  // red, but its colour was given
  EXPECT_EQ(0, paper->color);
  EXPECT_EQ(2, outer->colorMeasure);
  EXPECT_EQ(2, apart->colorMeasure);

  // A given gray square among four squares of one faint tint (21 from 0 in
  // B - R, too faint for any test): its means count as neutral, and they
  // stand out from the tinted average.
  ColourBed tinted;
  tinted.paint.Rect(10, 10, 70, 70, kPaper);
  for (int k = 1; k <= 4; ++k)
    Square(k, [&](int l, int t, int r, int b) { tinted.paint.Rect(l, t, r, b, {190, 200, 211}); });
  RegionList squares = tinted.Ready();
  for (int k = 0; k <= 4; ++k)
    Square(k, [&](int l, int t, int r, int b) { return tinted.Region(squares, l, t, r, b, k); });
  squares[0]->colorMeasure = 2;
  ASSERT_EQ(0, tinted.a.ColorDetectionAndAssignment());
  std::vector<int> colour;
  for (int k = 0; k <= 4; ++k) colour.push_back(tinted.a.regions[k]->color);
  EXPECT_EQ((std::vector<int>{1, 0, 0, 0, 0}), colour);
}

TEST(ScanBedColorDetection, RedPatchOnAGrayPage) {
  // The page beside the patch stays gray, and so does the lid; a page
  // holding the patch holds its red pixels (and contains it) and is
  // coloured too.
  for (bool holds : {false, true}) {
    ColourBed bed(300, 240);
    bed.paint.Rect(0, 0, 200, 240, kPaper).Texture(0, 0, 200, 240, 8).Rect(220, 60, 280, 120, kRed);
    if (holds) bed.paint.Rect(60, 60, 120, 120, kRed);
    RegionList list = bed.Ready();
    RegionSpec page = list.Rect(0, 0, 200, 240).Background(bed.LevelAt(5, 5));
    const int x = holds ? 60 : 220;
    RegionSpec patch = bed.Region(list, x, 60, x + 60, 120, 0);
    RegionSpec lid = bed.Region(list, 200, 0, 300, 40, 2);
    ASSERT_EQ(0, bed.a.ColorDetectionAndAssignment()) << holds;
    EXPECT_EQ(1, patch->color) << holds;
    EXPECT_EQ(holds ? 1 : 0, page->color) << holds;
    EXPECT_EQ(0, lid->color) << holds;
  }
}

// ---- Background-less and subtractive tests ----------------------------------

TEST(ScanBedColorDetection, BackgroundLessColourLooksOffTheBackgroundBand) {
  const struct {
    const char* what;
    int marks;          // red marks of 3 × 3 pixels along a row
    int background;     // the region it lies on
    bool colour;
  } cases[] = {
      {"eight red marks", 8, 0, true},
      {"five marks: 45 pixels, too few", 5, 0, false},
      {"a background outside the list", 8, 9, false},
      {"no marks", 0, 0, false},
  };
  for (const auto& c : cases) {
    ColourBed bed;
    bed.paint.Rect(20, 20, 120, 120, kPaper);
    for (int k = 0; k < c.marks; ++k) bed.paint.Rect(30 + 10 * k, 60, 33 + 10 * k, 63, kRed);
    RegionList list = bed.Ready();
    list.Rect(0, 0, 240, 240).Background(bed.LevelAt(2, 2));
    bed.Region(list, 20, 20, 120, 120, c.background);
    bool colored = !c.colour;
    ASSERT_EQ(0, bed.a.DetermineBackgroundLessColor(1, colored)) << c.what;
    EXPECT_EQ(c.colour, colored) << c.what;
  }
}

TEST(ScanBedColorDetection, SubtractiveDifferentialsFindBlobsOffTheModalColour) {
  const struct {
    const char* what;
    std::function<void(BedPainter&)> paint;
    bool colour;
  } cases[] = {
      {"gray paper", [](BedPainter&) {}, false},
      {"gray texture", [](BedPainter& p) { p.Texture(20, 20, 126, 126, 20); }, false},
      // A blob over a fifth of the region: off the mode, and large.
      {"a red blob of 0.4 square inch", [](BedPainter& p) { p.Rect(30, 30, 77, 77, kRed); }, true},
      // Under a tenth of the pixels off the mode: the peak holds the rest.
      {"a red blob of 0.1 square inch", [](BedPainter& p) { p.Rect(30, 30, 54, 54, kRed); }, false},
  };
  for (const auto& c : cases) {
    ColourBed bed;
    bed.paint.Rect(20, 20, 126, 126, kPaper);
    c.paint(bed.paint);
    RegionList list = bed.Ready();
    bed.Region(list, 20, 20, 126, 126);
    bool colored = !c.colour;
    ASSERT_EQ(0, bed.a.DetermineColorBasedOnSubtractiveScratchpadDifferentials(0, colored)) << c.what;
    EXPECT_EQ(c.colour, colored) << c.what;
  }
}

// ---- The photo finder's regions ---------------------------------------------

TEST(ScanBedColorDetection, RegionsScoredByThePhotoFinderGetTheFurtherTests) {
  // A gray square inch with a small red blob: the photo finder's channel
  // test calls it gray (and sets colorMeasure 1); colour detection skips
  // the whole-region statistics but its further tests find the blob.
  ColourBed bed;
  bed.paint.Rect(20, 20, 95, 95, kPaper).Rect(40, 40, 52, 52, kRed);
  RegionList list = bed.Ready();
  list.Rect(0, 0, 240, 240).Background(bed.LevelAt(2, 2));
  RegionSpec r = bed.Region(list, 20, 20, 95, 95, 0);
  ASSERT_EQ(0, bed.a.FindPhoto());
  ASSERT_EQ(1, r->colorMeasure);
  ASSERT_EQ(0, r->color);
  ASSERT_EQ(0, bed.a.ColorDetectionAndAssignment());
  EXPECT_EQ(1, r->color);
  EXPECT_EQ(1, r->colorMeasure);
}

// ---- Failures and bad regions -----------------------------------------------

// A bed that takes every test: a red square, tail dots, a gray square with
// a red blob, a large square with a large red blob, gray paper.
void LayEveryTest(ColourBed& bed) {
  bed.paint.Rect(10, 10, 40, 40, kRed);
  bed.paint.Rect(50, 10, 156, 116, kPaper);
  bed.Dots(50, 10, 156, 116, 3, 0, {240, 180, 180});
  bed.paint.Rect(10, 130, 85, 205, kPaper).Rect(30, 150, 42, 162, kRed);
  bed.paint.Rect(100, 130, 206, 236, kPaper).Rect(110, 140, 157, 187, {40, 90, 200});
}

TEST(ScanBedColorDetection, RunningOutOfMemoryGivesMinusOneAndLeavesTheListWhole) {
  const int through = dravik_test::FailEachAllocationInTurn([&](int k) {
    ResetAllocationFailureForTests();
    ColourBed bed;
    LayEveryTest(bed);
    RegionList list = bed.Ready();
    list.Rect(0, 0, 240, 240).Background(bed.LevelAt(2, 2));
    bed.Region(list, 10, 10, 40, 40, 0);
    bed.Region(list, 50, 10, 156, 116, 0);
    bed.Region(list, 10, 130, 85, 205, 0);
    bed.Region(list, 100, 130, 206, 236, 0);
    for (int i = 0; i < list.Count(); ++i) {
      AnalysisFree(list[i]->grayHistogram);
      list[i]->grayHistogram = nullptr;
      list[i]->histogramBins = 0;
    }
    FailAllocationForTests(k);
    const int result = bed.a.ColorDetectionAndAssignment();
    ResetAllocationFailureForTests();
    EXPECT_EQ(5, bed.a.regionCount);
    for (int i = 0; i < bed.a.regionCount; ++i) {
      const ScanBedRegion& r = *bed.a.regions[i];
      EXPECT_TRUE(r.color == 0 || r.color == 1);
      EXPECT_TRUE(r.colorMeasure == 0 || r.colorMeasure == 1);
      EXPECT_NE(nullptr, r.scanLineRowEnds);
      EXPECT_EQ(5, r.vertexCount);
    }
    if (result == -1) {
      EXPECT_EQ(-1, bed.a.status);
    }
    return result;
  });
  EXPECT_GT(through, 10);
}

TEST(ScanBedColorDetection, ListsFromARegionFileReachTheTestsOnlyInsideTheBed) {
  // The meta-zoning reader refuses regions off the held scan before the
  // refresh runs colour detection; a box that does not match its outline
  // is read and examined within the bed.
  ResetScanBedRefreshStepReplacementsForTests();
  mapkit::ZoningDocumentHead head;
  head.name = "Outside Zoning";
  head.width = 64, head.height = 48, head.xResolution = head.yResolution = 75;
  auto document = [&](std::vector<int> xs, std::vector<int> ys, int x0, int x1, int y0, int y1) {
    mapkit::ZoningRegionView v;
    v.xMin = x0, v.xMax = x1, v.yMin = y0, v.yMax = y1;
    v.xVertices = xs.data(), v.yVertices = ys.data(), v.vertexCount = static_cast<int>(xs.size());
    v.sizeInPixels = 400;
    v.statistics[2] = 1.0;
    return mapkit::BuildZoningDocument(head, {v});
  };
  const struct {
    const char* what;
    std::string doc;
    int result;
  } cases[] = {
      {"outline over the red patch", document({30, 60, 60, 30, 30}, {20, 20, 46, 46, 20}, 30, 60, 20, 46), 0},
      {"box smaller than the outline", document({30, 60, 60, 30, 30}, {20, 20, 46, 46, 20}, 40, 44, 30, 33), 0},
      {"box beside the outline", document({2, 20, 20, 2, 2}, {2, 2, 20, 20, 2}, 40, 64, 30, 48), 0},
      {"vertex past the bed", document({30, 65, 60, 30, 30}, {20, 20, 46, 46, 20}, 30, 60, 20, 46), -9},
      {"vertex below the bed", document({30, 60, 60, 30, 30}, {20, 20, 49, 46, 20}, 30, 60, 20, 46), -9},
  };
  for (const auto& c : cases) {
    ScanBedAnalysis a;
    dravik_test::HoldScan(a);
    EXPECT_EQ(c.result, dravik_test::ReadThrough(a, &ScanBedAnalysis::GenerateRegionsFromMetaZoningXMLBuffer, c.doc))
        << c.what;
    if (c.result == 0) {
      EXPECT_EQ(1, a.regions[0]->colorMeasure) << c.what;
    }
  }
}

}  // namespace
