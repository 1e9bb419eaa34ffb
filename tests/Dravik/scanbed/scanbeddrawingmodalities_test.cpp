#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"
#include "tests/Dravik/fixtures/AllocationFailures.h"
#include "tests/Dravik/fixtures/RegionLists.h"

namespace {

using dravik_test::FailEachAllocationInTurn;
using dravik_test::RegionList;

// A letter bed at 300 dpi: 2550 × 3300.
constexpr int kWidth = 2550, kHeight = 3300, kDpi = 300;

// A rule: a thin DRAWING region with the rule mark.
dravik_test::RegionSpec Rule(RegionList& list, int left, int top, int right, int bottom, int background = 0) {
  dravik_test::RegionSpec r = list.Rect(left, top, right, bottom).Type(DRAWING).OnBackground(background);
  r->blackAndWhite = 2;
  return r;
}

TEST(ScanBedDrawingModalities, EdgeParametersOfARegionAcrossItsBackgroundsEdge) {
  // The background ends at row 50; the region covers rows 45 ... 54, so its
  // upper half lies on the background and its lower half off it.
  ScanBedAnalysis a;
  RegionList list(a, 200, 100);
  list.Rect(0, 0, 200, 50).Background();
  list.Rect(50, 45, 150, 55).OnBackground(0);
  double mean = -1, within = -1, reached = -1;
  int largest = -1;
  ASSERT_EQ(a.ComputeEdgeParametersForRegionWithRespectToItsBackground(1, 0, mean, largest, 3, within, reached), 0);
  // Every third column (a window 106 wide), every row: each sampled column
  // reaches the other half at 1 ... 5 rows, both ways.
  EXPECT_DOUBLE_EQ(reached, 1.0);
  EXPECT_DOUBLE_EQ(mean, 3.0);
  EXPECT_EQ(largest, 5);
  EXPECT_DOUBLE_EQ(within, 0.6);
}

TEST(ScanBedDrawingModalities, EdgeParametersWithoutTheBackgroundInTheWindowReachNothing) {
  // Off-background pixels whose window holds no background pixel have no
  // distance and are left out of the reached samples.
  ScanBedAnalysis a;
  RegionList list(a, 200, 100);
  list.Rect(0, 0, 200, 20).Background();
  list.Rect(50, 60, 150, 70).OnBackground(0);
  double mean = -1, within = -1, reached = -1;
  int largest = -1;
  ASSERT_EQ(a.ComputeEdgeParametersForRegionWithRespectToItsBackground(1, 0, mean, largest, 3, within, reached), 0);
  EXPECT_DOUBLE_EQ(reached, 0.0);
  EXPECT_DOUBLE_EQ(mean, 298.0);
  EXPECT_EQ(largest, 298);
  EXPECT_DOUBLE_EQ(within, 0.0);
}

TEST(ScanBedDrawingModalities, EdgeParametersAtTheBedsBorderEndAtTheBorder) {
  // On a background covering the bed the region's own pixels reach only
  // the bed's left border: the distance of column x is x.
  ScanBedAnalysis a;
  RegionList list(a, 200, 100);
  list.Rect(0, 0, 200, 100).Background();
  list.Rect(0, 40, 10, 50).OnBackground(0);
  double mean = -1, within = -1, reached = -1;
  int largest = -1;
  ASSERT_EQ(a.ComputeEdgeParametersForRegionWithRespectToItsBackground(1, 0, mean, largest, 3, within, reached), 0);
  EXPECT_DOUBLE_EQ(reached, 1.0);
  EXPECT_DOUBLE_EQ(mean, 4.5);
  EXPECT_EQ(largest, 9);
  EXPECT_DOUBLE_EQ(within, 0.4);
}

TEST(ScanBedDrawingModalities, ShortRulesAtTheContentEdgeBecomeJunk) {
  // A rule above the content: no content region reaches above it, so only
  // its length decides.
  struct Case {
    const char* what;
    int left, top, right, bottom, fontSize;
    SCANBED_REGION_TYPE type;
  } cases[] = {
      {"400 pixels, 1.33 inches", 200, 100, 600, 106, 0, JUNK},
      {"700 pixels, line measure 5", 200, 100, 900, 106, 5, DRAWING},
      {"700 pixels, line measure 4", 200, 100, 900, 106, 4, JUNK},
      {"half the bed wide, no line measure", 200, 100, 1475, 106, 0, DRAWING},
      {"one pixel short of half the bed", 200, 100, 1474, 106, 0, JUNK},
      {"vertical, 400 pixels left of the content", 100, 200, 106, 600, 0, JUNK},
      {"vertical, half the bed high", 100, 200, 106, 1850, 0, DRAWING},
  };
  for (const Case& c : cases) {
    ScanBedAnalysis a;
    RegionList list(a, kWidth, kHeight, kDpi);
    list.Rect(0, 0, kWidth, kHeight).Background();
    list.Rect(200, 200, 1200, 400).Type(TEXT).OnBackground(0);
    Rule(list, c.left, c.top, c.right, c.bottom)->fontSize = c.fontSize;
    ASSERT_EQ(a.AssignDrawingRegionModalities(), 0) << c.what;
    EXPECT_EQ(a.regions[2]->regionType, c.type) << c.what;
    EXPECT_EQ(a.regions[2]->blackAndWhite, 2) << c.what;
    if (c.type == JUNK) {
      EXPECT_GT(a.regions[2]->junkPValue, 0.5) << c.what;
    }
    EXPECT_EQ(a.regions[1]->regionType, TEXT) << c.what;
  }
}

TEST(ScanBedDrawingModalities, ARuleBetweenContentNeedsSlightOverhangsAndACleanEdge) {
  // A 400-pixel rule straddling the lower edge of its background (row 1000),
  // content below it reaching far down, and above it content regions
  // starting the given distances above the rule's top. At 300 dpi the
  // overhangs of a side count as slight up to 60 pixels and a mean of 30.
  struct Case {
    const char* what;
    std::vector<int> above;
    SCANBED_REGION_TYPE type;
  } cases[] = {
      {"one of 25", {25}, JUNK},
      {"60 and 1 (mean 30)", {60, 1}, JUNK},
      {"61 and 1", {61, 1}, DRAWING},
      {"30 and 30", {30, 30}, JUNK},
      {"31 and 31", {31, 31}, DRAWING},
  };
  for (const Case& c : cases) {
    ScanBedAnalysis a;
    RegionList list(a, kWidth, kHeight, kDpi);
    list.Rect(0, 0, kWidth, 1000).Background();
    Rule(list, 500, 995, 900, 1005);
    list.Rect(480, 1100, 920, 1400).Type(TEXT).OnBackground(0);
    int x = 520;
    for (int d : c.above) {
      list.Rect(x, 995 - d, x + 100, 1000 - d).Type(TEXT).OnBackground(0);
      x += 120;
    }
    ASSERT_EQ(a.AssignDrawingRegionModalities(), 0) << c.what;
    EXPECT_EQ(a.regions[1]->regionType, c.type) << c.what;
  }

  // Far overhangs on both sides keep any rule.
  ScanBedAnalysis a;
  RegionList list(a, kWidth, kHeight, kDpi);
  list.Rect(0, 0, kWidth, 1000).Background();
  Rule(list, 500, 995, 900, 1005);
  list.Rect(480, 1100, 920, 1400).Type(TEXT).OnBackground(0);
  list.Rect(480, 500, 920, 900).Type(TEXT).OnBackground(0);
  ASSERT_EQ(a.AssignDrawingRegionModalities(), 0);
  EXPECT_EQ(a.regions[1]->regionType, DRAWING);

  // So does a background index outside the list.
  ScanBedAnalysis b;
  RegionList other(b, kWidth, kHeight, kDpi);
  other.Rect(0, 0, kWidth, 1000).Background();
  Rule(other, 500, 995, 900, 1005, 7);
  other.Rect(480, 1100, 920, 1400).Type(TEXT).OnBackground(0);
  other.Rect(520, 970, 620, 990).Type(TEXT).OnBackground(0);
  ASSERT_EQ(b.AssignDrawingRegionModalities(), 0);
  EXPECT_EQ(b.regions[1]->regionType, DRAWING);
}

// A 1000-pixel region (40 × 25) with the given histograms.
struct ModalityBed {
  ScanBedAnalysis a;
  RegionList list{a, 200, 100};
  explicit ModalityBed(int bits) { a.bitsPerPixel = bits; }
  dravik_test::RegionSpec Region(const std::vector<int>& gray, const std::vector<int>& red = {},
                                 const std::vector<int>& green = {}, const std::vector<int>& blue = {}) {
    return list.Rect(10, 10, 50, 35).Type(DRAWING).Histograms(gray, red, green, blue);
  }
};

// Spikes of the given counts in bins 30, 90, 150, 210, the rest of the
// 1000 pixels spread one a bin over bins away from them.
std::vector<int> FourSpikes(int a, int b, int c, int d) {
  std::vector<int> h(256, 0);
  h[30] = a, h[90] = b, h[150] = c, h[210] = d;
  int rest = 1000 - a - b - c - d;
  for (int k = 0; k < 256 && rest > 0; ++k)
    if ((k + 38) % 60 > 16) h[static_cast<std::size_t>(k)] += 1, --rest;
  return h;
}

// One narrow spike of 750 at bin 100 and 1 in each of the 235 bins away
// from it: m7 below 0.8 but far denser inside than out.
std::vector<int> NarrowSpikeOnAFloor(int& total) {
  std::vector<int> h(256, 0);
  h[100] = 750;
  total = 750;
  for (int k = 0; k < 256; ++k)
    if (k < 90 || k > 110) h[static_cast<std::size_t>(k)] += 1, ++total;
  return h;
}

TEST(ScanBedDrawingModalities, PeakLocationVotesForANarrowDominantPeak) {
  ScanBedAnalysis a;
  int total = 0;
  std::vector<int> h = NarrowSpikeOnAFloor(total);
  double m[7] = {};
  int count = -1, votes = -1;
  ASSERT_EQ(a.DeterminePeakLocationDependentModalityVotes(h.data(), 256, total, m[0], m[1], m[2], m[3], m[4], m[5],
                                                          m[6], count, votes),
            0);
  EXPECT_EQ(count, 1);
  EXPECT_DOUBLE_EQ(m[6], 750.0 / total);
  // inner 0.76 / 5 bins against outer 0.24 / 251 bins: a ratio near 160,
  // a bonus near 0.16, x near 0.92: thresholds 0.8, 0.825 and 0.875.
  EXPECT_EQ(votes, 3);

  // A peak holding 0.8 or more gets no such votes; nor does a small total.
  std::vector<int> spike(256, 0);
  spike[100] = 1000;
  ASSERT_EQ(a.DeterminePeakLocationDependentModalityVotes(spike.data(), 256, 1000, m[0], m[1], m[2], m[3], m[4], m[5],
                                                          m[6], count, votes),
            0);
  EXPECT_EQ(votes, 0);
  votes = -1;
  ASSERT_EQ(a.DeterminePeakLocationDependentModalityVotes(spike.data(), 256, 99, m[0], m[1], m[2], m[3], m[4], m[5],
                                                          m[6], count, votes),
            0);
  EXPECT_EQ(votes, -1);
}

TEST(ScanBedDrawingModalities, GrayModalityFromThePeakVotes) {
  int narrowTotal = 0;
  const std::vector<int> narrow = NarrowSpikeOnAFloor(narrowTotal);
  struct Case {
    const char* what;
    std::vector<int> gray;
    int textLines;
    int blackAndWhite;
  } cases[] = {
      // Four peaks: m1 0.92 and m7 0.86 reach 0.8 and 0.85: two votes.
      {"four peaks, m7 0.86", FourSpikes(430, 430, 30, 30), 0, 1},
      // m7 0.84 misses the four-peak threshold: one vote, and a text line
      // makes two, not more than two.
      {"four peaks, m7 0.84, one line", FourSpikes(410, 430, 50, 30), 1, 0},
      {"four peaks, m7 0.84, two lines", FourSpikes(410, 430, 50, 30), 2, 1},
      {"one spike", FourSpikes(1000, 0, 0, 0), 0, 1},
      {"a narrow peak below 0.8", narrow, 0, 1},
      {"flat", std::vector<int>(256, 4), 0, 0},
  };
  for (const Case& c : cases) {
    ModalityBed bed(8);
    dravik_test::RegionSpec r = bed.Region(c.gray);
    r->textLineCount = c.textLines;
    r->blackAndWhite = 1 - c.blackAndWhite;
    ASSERT_EQ(bed.a.AssignDrawingRegionModalities(), 0) << c.what;
    EXPECT_EQ(r->blackAndWhite, c.blackAndWhite) << c.what;
  }
}

TEST(ScanBedDrawingModalities, ColourModalityNeedsMoreThanSevenVotesAndOneStrongChannel) {
  std::vector<int> spike(256, 0);
  spike[100] = 1000;
  int narrowTotal = 0;
  const std::vector<int> narrow = NarrowSpikeOnAFloor(narrowTotal);
  const std::vector<int> flat(256, 4);
  struct Case {
    const char* what;
    std::vector<int> gray, red;
    int before, after;
  } cases[] = {
      // Two votes a channel: a sum of 8 with no channel above 2 keeps the
      // value there was.
      {"eight, none strong, was 1", spike, spike, 1, 1},
      {"eight, none strong, was 0", spike, spike, 0, 0},
      // The narrow red peak gets three peak-location votes.
      {"nine, red strong", spike, narrow, 0, 1},
      {"at most seven", flat, spike, 1, 0},
  };
  for (const Case& c : cases) {
    ModalityBed bed(24);
    dravik_test::RegionSpec r = bed.Region(c.gray, c.red, spike, spike);
    r->blackAndWhite = c.before;
    ASSERT_EQ(bed.a.AssignDrawingRegionModalities(), 0) << c.what;
    EXPECT_EQ(r->blackAndWhite, c.after) << c.what;
  }
}

// The gray histogram of line art drawn a pixel or two wide: 45 % paper at
// 245, 12 % ink at `ink`, and the rest blends of the two spread over the
// grays between, so that no two peaks hold most of the pixels.
std::vector<int> ThinStrokeBlends(int total, int ink = 60) {
  std::vector<int> h(256, 0);
  h[245] = total * 45 / 100;
  h[static_cast<std::size_t>(ink)] = total * 12 / 100;
  int rest = total - h[245] - h[static_cast<std::size_t>(ink)];
  const int span = 240 - (ink + 20);
  for (int k = 0; rest > 0; k = (k + 1) % span) h[static_cast<std::size_t>(ink + 20 + k)] += 1, --rest;
  return h;
}

// Type of the text's ink at 60 on paper at 245.
std::vector<int> TextInk(int total) {
  std::vector<int> h(256, 0);
  h[60] = total / 4;
  h[245] = total - total / 4;
  return h;
}

TEST(ScanBedDrawingModalities, ADrawingInThinStrokesOfTheTextsInkIsBlackAndWhiteByItsShareOfItsBox) {
  enum Shape { kBlock, kAxes, kFlatLines };
  struct Case {
    const char* what;
    Shape shape;
    SCANBED_REGION_TYPE type;
    int textLines, bits, blackAndWhite;
    int ink = 60, blueInk = 60;  // the strokes' darkest gray and blue
    bool text = true;            // a text region of ink 60 lies on the bed
  } cases[] = {
      // Chart axes two pixels wide at 75 dpi: 3.6 % of the box, runs of a
      // tenth of an inch; the two peaks' share weighed by the fill is 1,
      // and the strokes are as dark as the text.
      {"thin axes", kAxes, DRAWING, 0, 8, 1},
      {"thin axes in colour", kAxes, DRAWING, 0, 24, 1},
      // Three lines 180 long joined at alternate ends: along the rows they
      // run 0.57 inch on average, down the columns two pixels.
      {"long flat lines", kFlatLines, DRAWING, 0, 8, 1},
      // The same histogram on a solid block, on a text region, and on a
      // drawing where a line of text was found stays gray.
      {"solid block", kBlock, DRAWING, 0, 8, 0},
      {"thin text", kAxes, TEXT, 0, 8, 0},
      {"thin, a text line", kAxes, DRAWING, 1, 8, 0},
      // A pencil sketch: the same blends of a gray of 140, paler than the
      // text's ink; its weighed share is as high, its foreground as small.
      {"a pencil sketch", kAxes, DRAWING, 0, 8, 0, 140, 140},
      {"a pencil sketch in colour", kAxes, DRAWING, 0, 24, 0, 140, 140},
      // Strokes whose blue never gets as dark as the text's are coloured.
      {"thin strokes in blue", kAxes, DRAWING, 0, 24, 0, 60, 190},
      // With no text on the bed the strokes are held to mid-gray.
      {"thin axes, no text", kAxes, DRAWING, 0, 8, 1, 60, 60, false},
      {"a pencil sketch, no text", kAxes, DRAWING, 0, 8, 0, 140, 140, false},
  };
  for (const Case& c : cases) {
    ModalityBed bed(c.bits);
    dravik_test::RegionSpec r =
        c.shape == kAxes ? bed.list.Polygon({10, 12, 12, 190, 190, 10, 10}, {10, 10, 88, 88, 90, 90, 10})
        : c.shape == kFlatLines
            ? bed.list.Polygon({10, 190, 190, 12, 12, 190, 190, 10, 10, 188, 188, 10, 10},
                               {10, 10, 24, 24, 34, 34, 36, 36, 22, 22, 12, 12, 10})
            : bed.list.Rect(10, 10, 33, 33);
    const std::vector<int> h = ThinStrokeBlends(r->sizeInPixels, c.ink);
    const std::vector<int> blue = ThinStrokeBlends(r->sizeInPixels, c.blueInk);
    const bool rgb = c.bits == 24;
    r.Type(c.type).Histograms(h, rgb ? h : std::vector<int>{}, rgb ? h : std::vector<int>{},
                              rgb ? blue : std::vector<int>{});
    r->textLineCount = c.textLines;
    if (c.text) {
      dravik_test::RegionSpec t = bed.list.Rect(150, 20, 190, 60).Type(TEXT);
      const std::vector<int> ink = TextInk(t->sizeInPixels);
      t.Histograms(ink, rgb ? ink : std::vector<int>{}, rgb ? ink : std::vector<int>{}, rgb ? ink : std::vector<int>{});
    }
    ASSERT_EQ(bed.a.AssignDrawingRegionModalities(), 0) << c.what;
    EXPECT_EQ(r->blackAndWhite, c.blackAndWhite) << c.what << ", " << r->sizeInPixels << " pixels";
  }
}

TEST(ScanBedDrawingModalities, ARuleKeepsItsMarkAndOtherDepthsChangeNoModality) {
  std::vector<int> flat(256, 4);
  ModalityBed bed(8);
  dravik_test::RegionSpec rule = bed.Region(flat);
  rule->blackAndWhite = 2;
  ASSERT_EQ(bed.a.AssignDrawingRegionModalities(), 0);
  EXPECT_EQ(rule->blackAndWhite, 2);
  EXPECT_EQ(rule->regionType, DRAWING);

  ModalityBed other(16);
  dravik_test::RegionSpec r = other.Region(flat);
  r->blackAndWhite = 1;
  ASSERT_EQ(other.a.AssignDrawingRegionModalities(), 0);
  EXPECT_EQ(r->blackAndWhite, 1);

  ScanBedAnalysis empty;
  EXPECT_EQ(empty.AssignDrawingRegionModalities(), 0);
  EXPECT_EQ(empty.FindCartoon(), 0);
}

TEST(ScanBedDrawingModalities, EveryAllocationFailureReturnsMinusOne) {
  // The rule clean-up with its edge test, then modalities whose histograms
  // are built from the bed's pixels.
  std::vector<unsigned char> rgb(static_cast<std::size_t>(300) * 200 * 3, 200);
  for (int y = 95; y < 105; ++y)
    for (int x = 50; x < 150; ++x)
      for (int c = 0; c < 3; ++c) rgb[(static_cast<std::size_t>(y) * 300 + x) * 3 + c] = 20;
  const int through = FailEachAllocationInTurn([&](int k) {
    ResetAllocationFailureForTests();
    ScanBedAnalysis a;
    if (a.InternalizeScannerData(150, 300, 200, rgb.data()) != 0) return 0;
    RegionList list(a);
    list.Rect(0, 0, 300, 100).Background();
    Rule(list, 50, 95, 150, 105);
    list.Rect(40, 120, 160, 180).Type(TEXT).OnBackground(0);
    list.Rect(60, 90, 100, 94).Type(TEXT).OnBackground(0);
    FailAllocationForTests(k);
    return a.AssignDrawingRegionModalities();
  });
  EXPECT_GT(through, 3);
}

}  // namespace
