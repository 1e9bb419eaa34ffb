#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <initializer_list>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"
#include "tests/Dravik/scanbed/PaintedRegionLists.h"

namespace {

using dravik_test::PaintedList;
using Set = std::array<double, kRegionTypeCount>;

constexpr int kInk = 20;

// Raw score sets, normalised as the finder normalises them.
Set Normalised(Set raw) {
  double sum = 0.0;
  for (double v : raw) sum += v;
  if (sum > 0.0)
    for (double& v : raw) v /= sum;
  return raw;
}
Set Raw(double junk, std::initializer_list<int> types, double each) {
  Set s{};
  s[JUNK] = junk;
  for (int t : types) s[static_cast<std::size_t>(t)] += each;
  return s;
}
const std::initializer_list<int> kFour{TEXT, DRAWING, HANDWRITING, EQUATION};
const std::initializer_list<int> kFive{TEXT, DRAWING, HANDWRITING, EQUATION, GRAPH};
const std::initializer_list<int> kNine{TEXT,  PHOTO, DRAWING,         HANDWRITING, CARTOON,
                                       TABLE, GRAPH, BUSINESSGRAPHIC, EQUATION};
Set Speck() { return Raw(0.5, kFive, 0.1); }
Set Nothing() { return Set{}; }

void ExpectSet(const Set& got, const Set& want, const std::string& what) {
  for (int t = 0; t < kRegionTypeCount; ++t)
    EXPECT_NEAR(got[static_cast<std::size_t>(t)], want[static_cast<std::size_t>(t)], 1e-9) << what << ", type " << t;
}

// A 300-dpi bed, 4 inches square, with one background over all of it.
struct Bed300 : PaintedList {
  Bed300() : PaintedList(1200, 1200, 300) { list.Rect(0, 0, 1200, 1200).Background(0); }
};

TEST(ScanBedJunkFinder, EdgeFlagsAndEmptyInput) {
  {
    ScanBedAnalysis a;
    EXPECT_EQ(a.FindJunk(), 0);  // no regions at all
  }
  Bed300 bed;
  bed.list.Rect(0, 100, 50, 1200).OnBackground(0);
  bed.list.Rect(1100, 0, 1200, 60).OnBackground(0);
  ASSERT_EQ(bed.a.FindJunk(), 0);
  const ScanBedRegion& whole = *bed.a.regions[0];
  EXPECT_EQ(whole.scanBedEdgeCount, 4);
  const ScanBedRegion& left = *bed.a.regions[1];
  EXPECT_EQ(left.againstLeftEdge + left.againstBottomEdge, 2);
  EXPECT_EQ(left.againstRightEdge + left.againstTopEdge, 0);
  EXPECT_EQ(left.scanBedEdgeCount, 2);
  const ScanBedRegion& corner = *bed.a.regions[2];
  EXPECT_EQ(corner.againstRightEdge + corner.againstTopEdge, 2);
  EXPECT_EQ(corner.scanBedEdgeCount, 2);

  // A bed without size changes nothing.
  bed.a.columns = 0;
  bed.a.regions[1]->scanBedEdgeCount = 7;
  EXPECT_EQ(bed.a.FindJunk(), 0);
  EXPECT_EQ(bed.a.regions[1]->scanBedEdgeCount, 7);
}

// Specks at 300 dpi: a 10 × 10 speck, and a 12 × 12 one whose ink is just
// at (128) or over (129) the minimum area; the one over it is no speck and,
// its ink far off the lid's band, scores nothing else either.
TEST(ScanBedJunkFinder, SpecksByInkArea) {
  struct Case {
    int side, ink;
    Set want;
  } cases[] = {{10, 100, Speck()}, {12, 128, Speck()}, {12, 129, Nothing()}};
  for (const Case& c : cases) {
    Bed300 bed;
    bed.list.Rect(500, 500, 500 + c.side, 500 + c.side).OnBackground(0);
    for (int k = 0; k < c.ink; ++k) bed.Put(500 + k % c.side, 500 + k / c.side, kInk);
    ASSERT_EQ(bed.a.FindJunk(), 0);
    ExpectSet(bed.P(1), Normalised(c.want), "side " + std::to_string(c.side) + " ink " + std::to_string(c.ink));
  }
}

// A faint 2-inch patch: its gray spread off the lid's band is D / 128 for
// D the summed distances (here 1 per pixel at gray 229). Isolated, spread
// 16 gives JUNK 0.5 + 0.5 + 1.0 + 2.0 and 0.1 for each of its 4 square
// inches; spread 17 misses the last step. Another region within half the
// inset perimeter (582 pixels) makes it near: no score.
TEST(ScanBedJunkFinder, IsolatedInkBySpreadAndNearness) {
  struct Case {
    int faintPixels, decoyGap;  // decoyGap 0: no other region
    Set want;
  } cases[] = {
      {2048, 0, Normalised(Raw(4.4, kFive, 0.1))},
      {2200, 0, Normalised(Raw(2.4, kFive, 0.1))},
      {2048, 583, Normalised(Raw(4.4, kFive, 0.1))},
      {2048, 582, Nothing()},
  };
  for (const Case& c : cases) {
    PaintedList bed(2400, 1200, 300);
    bed.list.Rect(0, 0, 2400, 1200).Background(0);
    bed.list.Rect(100, 300, 700, 900).OnBackground(0);
    for (int k = 0; k < c.faintPixels; ++k) bed.Put(100 + k % 600, 300 + k / 600, 229);
    if (c.decoyGap > 0) {
      bed.list.Rect(700 + c.decoyGap, 300, 740 + c.decoyGap, 340).OnBackground(0);
      bed.Paint(700 + c.decoyGap, 300, 740 + c.decoyGap, 340, kInk);
    }
    ASSERT_EQ(bed.a.FindJunk(), 0);
    ExpectSet(bed.P(1), c.want, "faint " + std::to_string(c.faintPixels) + " gap " + std::to_string(c.decoyGap));
  }
}

// Sparse strokes: a 400-pixel-square non-solid region whose ink is a band
// of thin dashes `rows` tall along its top. Its tallest peak may reach 20 %
// of the height when the region touches a bed edge, 5 % when it touches
// none. (The junk profile accepts every local maximum, blank ones too, so
// blank lines before the band would join its peak.)
TEST(ScanBedJunkFinder, SparseStrokePeakLimitDependsOnEdges) {
  struct Case {
    bool edge;
    int rows;
    bool speck;
  } cases[] = {{false, 16, true}, {false, 24, false}, {true, 24, true}, {true, 76, true}, {true, 84, false}};
  for (const Case& c : cases) {
    Bed300 bed;
    const int x0 = c.edge ? 0 : 400;
    bed.list.Rect(x0, 400, x0 + 400, 800).OnBackground(0).Nonsolid();
    for (int y = 400; y < 400 + c.rows; ++y)
      for (int x = x0; x < x0 + 400; ++x)
        if ((x - x0) % 10 < 2) bed.Put(x, y, kInk);
    ASSERT_EQ(bed.a.FindJunk(), 0);
    const Set got = bed.P(1);
    const bool speck = std::fabs(got[JUNK] - 0.5) < 1e-9 && std::fabs(got[GRAPH] - 0.1) < 1e-9 && got[PHOTO] == 0.0;
    EXPECT_EQ(speck, c.speck) << "edge " << c.edge << " rows " << c.rows << " junk " << got[JUNK];
  }
}

// The edge-distance table. A light bar (gray 235, off the page's band and
// on the lid's) w × h stands at x = 104 on a gray page [100, 1100)²: within
// the margin (8) of the page's edge, so it is exposed, and its distances to
// the page's box run 4, 5, ..., w + 3 (mean d = (w + 7) / 2, nearness
// n = 14 / w within near = 17). inches = w × h / 90000 against
// 0.035555... (3200 pixels), compactness w h / (w + h)² against 0.1.
TEST(ScanBedJunkFinder, EdgeDistanceRowsAtTheirLimits) {
  struct Case {
    int w, h;
    Set want;
    const char* row;
  } cases[] = {
      {26, 400, Raw(2.5, kFive, 0.1), "d 16.5 <= near, large, compact <= 0.1: set outright"},
      {27, 400, Raw(2.5, kFive, 0.1), "d = near"},
      {28, 400, Raw(1.2, kNine, 0.2), "d 17.5, n = 0.5, large: border rule misses, exposed-region rule scores"},
      {30, 400, Raw(1.3, kFour, 0.1), "n 0.467 in [0.4, 0.5), large, compact <= 0.1"},
      {35, 400, Raw(1.3, kFour, 0.1), "n = 0.4"},
      {36, 400, Raw(1.0, kFour, 0.1), "n 0.389 < 0.4, d <= 3 near"},
      {8, 400, Raw(2.6, kFour, 0.1), "3200 pixels: small"},
      {8, 401, Raw(2.5, kFive, 0.1), "3208 pixels: large"},
      {20, 155, Raw(1.6, kFour, 0.1), "small, compactness 0.1012 > 0.1"},
      {20, 158, Raw(2.6, kFour, 0.1), "small, compactness 0.0997 <= 0.1"},
      {30, 100, Raw(0.6, kFour, 0.1), "d > near, n >= 0.4, small, compact > 0.1"},
  };
  for (const Case& c : cases) {
    Bed300 bed;
    bed.list.Rect(100, 100, 1100, 1100).Background(4);
    bed.Paint(100, 100, 1100, 1100, 100);
    bed.list.Rect(104, 300, 104 + c.w, 300 + c.h).OnBackground(1).Level(4);
    bed.Paint(104, 300, 104 + c.w, 300 + c.h, 235);
    ASSERT_EQ(bed.a.FindJunk(), 0);
    ExpectSet(bed.P(2), Normalised(c.want), c.row);
  }
}

TEST(ScanBedJunkFinder, MeanEdgeDistanceToEnclosingRectangle) {
  Bed300 bed;
  bed.list.Rect(100, 100, 1100, 1100).Background(4);
  bed.list.Rect(104, 300, 134, 700).OnBackground(1);  // distances 4 ... 33
  bed.list.Rect(500, 500, 500, 600).OnBackground(1);  // no pixels
  double d = -1, n = -1;
  ASSERT_EQ(bed.a.ComputeMeanEdgeDistanceEnclosingRectangle(2, 1, d, 17, n), 0);
  EXPECT_DOUBLE_EQ(d, 18.5);
  EXPECT_DOUBLE_EQ(n, 14.0 / 30.0);
  for (auto [r, p] : {std::pair{2, 2}, std::pair{2, 9}, std::pair{-1, 1}, std::pair{3, 1}}) {
    d = n = -1;
    ASSERT_EQ(bed.a.ComputeMeanEdgeDistanceEnclosingRectangle(r, p, d, 17, n), 0);
    EXPECT_EQ(d, 0.0);
    EXPECT_EQ(n, 0.0);
  }
}

TEST(ScanBedJunkFinder, MeanEdgeDistanceToScratchpadEdges) {
  Bed300 bed;
  bed.list.Rect(10, 10, 14, 12).OnBackground(0);  // pixels x 10 ... 13 on rows 10, 11
  const int w = 20, h = 20;
  std::vector<unsigned char> region(w * h, 0), edges(w * h, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) region[y * w + x] = 1;
  for (int y = 0; y < h; ++y) edges[y * w + 2] = 1;  // an edge down column x = 2
  double d = -1, n = -1;
  ASSERT_EQ(bed.a.ComputeMeanEdgeDistanceScratchpads(region.data(), edges.data(), w, h, d, 1, 0, 0, 1, 9, n, 1, 1), 0);
  EXPECT_DOUBLE_EQ(d, (8 + 9 + 10 + 11) / 4.0);
  EXPECT_DOUBLE_EQ(n, 0.5);
  // Every other column and row: x 10 and 12 on row 10.
  ASSERT_EQ(bed.a.ComputeMeanEdgeDistanceScratchpads(region.data(), edges.data(), w, h, d, 1, 0, 0, 1, 9, n, 2, 2), 0);
  EXPECT_DOUBLE_EQ(d, 9.0);
  // An edge cell up column 11, nearer than the row's edge: the smaller
  // distance counts.
  edges[4 * w + 11] = 1;
  ASSERT_EQ(bed.a.ComputeMeanEdgeDistanceScratchpads(region.data(), edges.data(), w, h, d, 1, 0, 0, 1, 9, n, 1, 1), 0);
  EXPECT_DOUBLE_EQ(d, (8 + 6 + 10 + 11 + 8 + 7 + 10 + 11) / 8.0);
  // Windows off the bed, a negative origin and unknown regions give 0.
  for (auto [x, y, r] : {std::tuple{1190, 0, 1}, std::tuple{-1, 0, 1}, std::tuple{0, 0, 7}}) {
    ASSERT_EQ(bed.a.ComputeMeanEdgeDistanceScratchpads(region.data(), edges.data(), w, h, d, r, x, y, 1, 9, n, 1, 1),
              0);
    EXPECT_EQ(d, 0.0);
    EXPECT_EQ(n, 0.0);
  }
}

// Pixels of a region off every background band it shares pixels with.
TEST(ScanBedJunkFinder, PercentOffEveryBackgroundBand) {
  Bed300 bed;
  bed.list.Rect(100, 100, 600, 1100).Background(4);  // the page, band [80, 110)
  bed.Paint(100, 100, 600, 1100, 100);
  bed.list.Rect(500, 200, 700, 300).OnBackground(1);  // half on the page, half on the lid
  bed.Paint(500, 200, 650, 300, 100);                 // page gray on both ...
  bed.Paint(650, 200, 700, 300, kInk);                // ... and ink on the lid
  int count = 0;
  double fraction = 0, overlap = 0;
  ASSERT_EQ(bed.a.ComputePercentNonBackgroundMultipleBackgrounds(2, count, fraction, overlap), 0);
  EXPECT_EQ(count, 50 * 100);
  EXPECT_DOUBLE_EQ(fraction, 0.25);
  EXPECT_DOUBLE_EQ(overlap, 1.0);  // all of it lies on the lid's background
  bed.a.bitsPerPixel = 16;
  ASSERT_EQ(bed.a.ComputePercentNonBackgroundMultipleBackgrounds(2, count, fraction, overlap), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(fraction, 0.0);
}

// A small bar lying on the bed's background, which an outlining region
// overlaps in part: measured against that region for the test, and its own
// background back afterwards.
TEST(ScanBedJunkFinder, BorrowedBackgroundIsRestored) {
  Bed300 bed;
  bed.list.Rect(500, 500, 520, 560).OnBackground(0);
  bed.Paint(500, 500, 520, 560, kInk);
  bed.list.Rect(510, 400, 800, 800).OnBackground(0).Outlining();
  ASSERT_EQ(bed.a.FindJunk(), 0);
  EXPECT_EQ(bed.a.regions[1]->parentRegionIndex, 0);
  ExpectSet(bed.P(1), Normalised(Raw(1.6, kFour, 0.1)), "near the outlining region's edge");
}

// Pad A grows the region by one pixel in x and y (the fattening ignores its
// length): an outlining region right beside the bar lends its edge to the
// distances, one a column further does not, though both lie within the
// margin.
TEST(ScanBedJunkFinder, EdgePadGrowsTheRegionByOnePixel) {
  struct Case {
    int gap;  // empty columns between the bar and the outlining region
    Set want;
  } cases[] = {{0, Raw(2.5, kFive, 0.1)}, {1, Raw(1.3, kFour, 0.1)}};
  for (const Case& c : cases) {
    Bed300 bed;
    // A page with cut corners (9 vertices), so its edges are measured on
    // the pads rather than from its box.
    bed.list.Polygon({150, 1050, 1100, 1100, 1050, 150, 100, 100}, {100, 100, 150, 1050, 1100, 1100, 1050, 150})
        .Background(4);
    bed.Paint(100, 100, 1100, 1100, 100);
    bed.list.Rect(104, 300, 134, 700).OnBackground(1).Level(4);
    bed.Paint(104, 300, 134, 700, 235);
    bed.list.Rect(134 + c.gap, 300, 300, 700).OnBackground(1).Outlining();
    ASSERT_EQ(bed.a.FindJunk(), 0);
    ExpectSet(bed.P(2), Normalised(c.want), "gap " + std::to_string(c.gap));
  }
}

// Rows of similar blobs: dotted 70 × 70 (4900 pixels) or 40 × 40 blobs.
struct BlobCase {
  int side, count, x, y0, pitch;
  Set want;
  const char* what;
};

TEST(ScanBedJunkFinder, RowsOfSimilarBlobs) {
  const double hole = 0.15 * 4900 / 3600;
  const BlobCase cases[] = {
      {70, 4, 500, 100, 150,
       Raw(hole, {TEXT, DRAWING, HANDWRITING, CARTOON, TABLE, GRAPH, BUSINESSGRAPHIC, EQUATION}, 0.1),
       "a column of four holes larger than 0.04 sq in"},
      {70, 6, 5, 100, 150,
       Raw(2.5, {TEXT, DRAWING, HANDWRITING, CARTOON, TABLE, GRAPH, BUSINESSGRAPHIC, EQUATION}, 0.1),
       "six along the bed's edge: (m - 1) x 0.5"},
      {40, 4, 500, 300, 100, Set{0.1, 1.5, 0, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0, 0.1},
       "four small ones inside the background, tops 100 apart: text"},
  };
  for (const BlobCase& c : cases) {
    Bed300 bed;
    for (int k = 0; k < c.count; ++k) {
      const int y = c.y0 + k * c.pitch;
      bed.list.Rect(c.x, y, c.x + c.side, y + c.side).OnBackground(0).Nonsolid();
      bed.Dots(c.x, y, c.x + c.side, y + c.side, 2, 4, kInk);
    }
    ASSERT_EQ(bed.a.FindJunk(), 0);
    for (int k = 1; k <= c.count; ++k) ExpectSet(bed.P(k), Normalised(c.want), c.what);
  }
}

TEST(ScanBedJunkFinder, BlobRowSpacingAndSizeSpread) {
  {
    // A fifth blob 400 below the fourth leaves the text row; alone, it
    // scores nothing. The fourth keeps its gap of 100 to the third: each
    // member's gap is taken to every other member of the row, earlier ones
    // included.
    Bed300 bed;
    for (int y : {300, 400, 500, 600, 1000}) {
      bed.list.Rect(500, y, 540, y + 40).OnBackground(0).Nonsolid();
      bed.Dots(500, y, 540, y + 40, 2, 4, kInk);
    }
    ASSERT_EQ(bed.a.FindJunk(), 0);
    for (int k = 1; k <= 4; ++k)
      ExpectSet(bed.P(k), Normalised(Set{0.1, 1.5, 0, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0, 0.1}), "text row");
    ExpectSet(bed.P(5), Nothing(), "the blob that left the row");
  }
  {
    // Sizes 1600, 1600 and 6400: the mean is below 2.33 standard deviations
    // at every seed, and nothing is scored.
    Bed300 bed;
    const int sides[] = {40, 40, 80};
    int y = 300;
    for (int s : sides) {
      bed.list.Rect(500, y, 500 + s, y + s).OnBackground(0).Nonsolid();
      bed.Dots(500, y, 500 + s, y + s, 2, 4, kInk);
      y += s + 60;
    }
    ASSERT_EQ(bed.a.FindJunk(), 0);
    for (int k = 1; k <= 3; ++k) ExpectSet(bed.P(k), Nothing(), "unequal blobs");
  }
}

// A region outside the bed (its grown box empty) is passed over; the
// regions after it are still scored and the rows of blobs found.
TEST(ScanBedJunkFinder, RegionOffTheBedDoesNotStopTheFinder) {
  Bed300 bed;
  bed.list.Rect(2000, 500, 2010, 510).OnBackground(0).Nonsolid();
  bed.list.Rect(300, 300, 310, 310).OnBackground(0);
  bed.Paint(300, 300, 310, 310, kInk);
  for (int k = 0; k < 4; ++k) {
    const int y = 100 + k * 150;
    bed.list.Rect(500, y, 570, y + 70).OnBackground(0).Nonsolid();
    bed.Dots(500, y, 570, y + 70, 2, 4, kInk);
  }
  ASSERT_EQ(bed.a.FindJunk(), 0);
  ExpectSet(bed.P(2), Normalised(Speck()), "speck after the stray region");
  EXPECT_GT(bed.P(3)[JUNK], 0.0);
  EXPECT_NEAR(bed.Sum(3), 1.0, 1e-9);
}

// Degenerate and odd regions fall into the tests' branches: no crash, no
// read outside the pads (the sanitiser judges), every score set summing to
// 1 or untouched.
TEST(ScanBedJunkFinder, BadRegionsAreJudgedOrPassedOver) {
  Bed300 bed;
  bed.list.Rect(100, 100, 100, 200).OnBackground(0).Nonsolid();  // zero width
  bed.list.Rect(100, 100, 200, 100).OnBackground(0);             // zero height
  bed.list.Rect(300, 300, 340, 340).OnBackground(99);            // background outside the list
  bed.list.Rect(400, 400, 440, 440).OnBackground(-3).Nonsolid();
  bed.list.Rect(-50, -50, 20, 20).OnBackground(0);  // partly off the bed
  bed.list.Rect(1190, 1190, 1300, 1300).OnBackground(0).Nonsolid();
  {
    ScanBedRegion& r = *bed.list.Rect(600, 600, 700, 700).OnBackground(0);
    AnalysisFree(r.scanLineXValues);
    AnalysisFree(r.scanLineRowEnds);
    r.scanLineXValues = r.scanLineRowEnds = nullptr;  // no segments
  }
  bed.Paint(0, 0, 1200, 1200, kInk);
  ASSERT_EQ(bed.a.FindJunk(), 0);
  for (int i = 1; i < bed.list.Count(); ++i) {
    const double sum = bed.Sum(i);
    EXPECT_TRUE(sum == 0.0 || std::fabs(sum - 1.0) < 1e-9) << i << ": " << sum;
    EXPECT_GE(bed.a.regions[i]->parentRegionIndex, -3);
  }
  EXPECT_EQ(bed.a.regions[3]->parentRegionIndex, 99);
}

TEST(ScanBedJunkFinder, EveryAllocationFailureFails) {
  auto build = [](PaintedList& bed) {
    bed.list.Rect(0, 0, 1200, 1200).Background(0);
    bed.list.Rect(100, 100, 1100, 1100).Background(4);
    bed.Paint(100, 100, 1100, 1100, 100);
    bed.list.Rect(104, 300, 134, 700).OnBackground(1).Level(4);
    bed.Paint(104, 300, 134, 700, 235);
    bed.list.Rect(500, 500, 510, 510).OnBackground(1);
    bed.list.Rect(600, 600, 620, 660).OnBackground(1).Nonsolid();
    bed.Dots(600, 600, 620, 660, 2, 4, kInk);
    for (int k = 0; k < 3; ++k) bed.list.Rect(800, 200 + 150 * k, 870, 270 + 150 * k).OnBackground(1).Nonsolid();
  };
  int k = 1;
  for (;; ++k) {
    PaintedList bed(1200, 1200, 300);
    build(bed);
    FailAllocationForTests(k);
    const int result = bed.a.FindJunk();
    ResetAllocationFailureForTests();
    if (result != -1) break;
    ASSERT_LT(k, 100000);
  }
  EXPECT_GT(k, 10);
}

}  // namespace
