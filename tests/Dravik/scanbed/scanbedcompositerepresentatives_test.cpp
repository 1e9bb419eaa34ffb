#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"
#include "tests/Dravik/fixtures/RegionLists.h"
#include "tests/Dravik/scanbed/RegionPixels.h"

namespace {

using dravik_test::BoxPixels;
using dravik_test::Minus;
using dravik_test::PixelSet;
using dravik_test::PixelsOf;
using dravik_test::Plus;
using dravik_test::RegionList;

// A pad from rows of digits, one label a character.
std::vector<unsigned char> Pad(const std::vector<std::string>& rows) {
  std::vector<unsigned char> pad;
  for (const std::string& row : rows)
    for (char c : row) pad.push_back(static_cast<unsigned char>(c - '0'));
  return pad;
}

std::vector<std::string> Rows(const std::vector<unsigned char>& pad, int width) {
  std::vector<std::string> rows;
  for (std::size_t i = 0; i < pad.size(); i += static_cast<std::size_t>(width)) {
    std::string row;
    for (int x = 0; x < width; ++x) row.push_back(static_cast<char>('0' + pad[i + static_cast<std::size_t>(x)]));
    rows.push_back(row);
  }
  return rows;
}

// A limit below the run count stores only the first runs in row order; the
// later rows' counts then repeat the running total.
TEST(ScanBedCompositeRepresentatives, RunsAreCountedAndStoredUpToTheLimit) {
  ScanBedAnalysis a;
  std::vector<unsigned char> pad = Pad({"11011", "00000", "01110"});
  int count = -1;
  ASSERT_EQ(a.CountScanLineSegmentsScratchpad(pad.data(), 5, 3, 1, count), 0);
  EXPECT_EQ(count, 3);
  for (auto [w, h, p] : {std::tuple{0, 3, pad.data()}, {5, 0, pad.data()}, {5, 3, nullptr}}) {
    count = -1;
    a.CountScanLineSegmentsScratchpad(p, w, h, 1, count);
    EXPECT_EQ(count, 0);
  }

  struct Case {
    int limit;
    std::vector<int> xValues;  // the stored pairs; the rest stays -1
    std::vector<int> rowCounts;
    int size;
  } cases[] = {
      {3, {0, 2, 3, 5, 1, 4}, {4, 4, 6}, 7},
      {5, {0, 2, 3, 5, 1, 4}, {4, 4, 6}, 7},
      {2, {0, 2, 3, 5}, {4, 4, 4}, 4},
      {1, {0, 2}, {2, 2, 2}, 2},
      {0, {}, {-1, -1, -1}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    std::vector<int> xValues(10, -1), rowCounts(3, -1);
    int size = -1;
    ASSERT_EQ(a.CreateScanLineSegmentsScratchpad(pad.data(), 5, 3, 1, c.limit, xValues.data(), rowCounts.data(), size),
              0);
    std::vector<int> expected = c.xValues;
    expected.resize(10, -1);
    EXPECT_EQ(xValues, expected);
    EXPECT_EQ(rowCounts, c.rowCounts);
    EXPECT_EQ(size, c.size);
  }
}

// Growth of the mark (2) into data (1) along rows, then columns, within
// the gray range; a run grown to the right is met again and grows no
// further. The gray plane under the 5 × 3 bed:
//   100 200 200 200 200
//   100 100  —  100 200
//   200 200 200 200 200
TEST(ScanBedCompositeRepresentatives, GrowthWithinTheGrayRange) {
  ScanBedAnalysis a;
  a.columns = 5, a.rows = 3;
  std::vector<unsigned char> gray = {100, 200, 200, 200, 200, 100, 100, 100, 100, 200, 200, 200, 200, 200, 200};
  const std::vector<std::string> start = {"11111", "11211", "11111"};
  struct Case {
    const char* what;
    int grayLow, grayHigh, xOffset, yOffset, width;
    bool withGray;
    std::vector<std::string> expected;
  } cases[] = {
      {"grows along the row, then up column 0", 90, 110, 0, 0, 5, true, {"21111", "22221", "11111"}},
      {"equal bounds grow nothing", 100, 100, 0, 0, 5, true, start},
      {"bounds upside down", 110, 90, 0, 0, 5, true, start},
      {"a window past the bed", 90, 110, 1, 0, 5, true, start},
      {"a negative offset", 90, 110, -1, 0, 5, true, start},
      {"no gray plane", 90, 110, 0, 0, 5, false, start},
      {"an empty pad", 90, 110, 0, 0, 0, true, start},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<unsigned char> pad = Pad(start);
    ASSERT_EQ(a.ExpandOverlappingRegionsWithinTheComposite(
                  pad.data(), c.width, 3, 1, 2, static_cast<unsigned char>(c.grayLow),
                  static_cast<unsigned char>(c.grayHigh), c.xOffset, c.yOffset, c.withGray ? gray.data() : nullptr),
              0);
    EXPECT_EQ(Rows(pad, 5), c.expected);
  }
}

// The first and last pixel of every row run and every column run of
// non-clear pixels take the label; inner pixels keep theirs.
TEST(ScanBedCompositeRepresentatives, OutlinesKeptCohesive) {
  ScanBedAnalysis a;
  std::vector<unsigned char> pad = Pad({"22222", "22022", "22222", "02220"});
  ASSERT_EQ(a.EnsureCompositeOutlinesAreCohesive(pad.data(), 5, 4, 1), 0);
  EXPECT_EQ(Rows(pad, 5), (std::vector<std::string>{"11111", "11011", "12121", "01110"}));
  ASSERT_EQ(a.EnsureCompositeOutlinesAreCohesive(nullptr, 5, 4, 1), 0);
}

// A 40 × 30 bed at 75 dpi: the composite (10, 10) - (30, 20) at index 0,
// the page around it, and the members given by each case.
struct Bed {
  ScanBedAnalysis a;
  RegionList list{a, 40, 30};
  Bed() {
    list.Rect(10, 10, 30, 20).OnBackground(1).Outlining();
    list.Rect(0, 0, 40, 30).Background();
  }
  const ScanBedRegion& Composite() const { return *a.regions[0]; }
  // A gray plane of `value` with the given pixels set apart.
  void Gray(unsigned char value, const PixelSet& pixels = {}, unsigned char other = 0) {
    AnalysisFree(a.grayPlane);
    a.grayPlane = AnalysisNew<unsigned char>(40 * 30);
    ASSERT_NE(a.grayPlane, nullptr);
    std::fill(a.grayPlane, a.grayPlane + 40 * 30, value);
    for (const auto& [x, y] : pixels) a.grayPlane[y * 40 + x] = other;
  }
};

// Text form: the composite's pixels less every member pixel; a member's
// pixels outside the composite never join it, and a composite wholly
// covered keeps its segments.
TEST(ScanBedCompositeRepresentatives, TextFormRemovesTheMembers) {
  const PixelSet composite = BoxPixels(10, 10, 30, 20);
  struct Case {
    const char* what;
    std::vector<std::vector<int>> members;  // box and the region it lies on
    PixelSet expected;
    bool keepsSegments;
  } cases[] = {
      {"a member reaching outside", {{25, 12, 40, 18, 0}}, Minus(composite, BoxPixels(25, 12, 30, 18)), false},
      {"a member on a background inside the composite",
       {{12, 12, 20, 18, 0}, {14, 14, 16, 16, 2}},
       Minus(composite, BoxPixels(12, 12, 20, 18)),
       false},
      {"a region on the page is no member", {{0, 0, 12, 12, 1}}, composite, false},
      {"every pixel a member's: the segments stay", {{5, 5, 35, 25, 0}}, composite, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bed bed;
    for (const auto& m : c.members) bed.list.Rect(m[0], m[1], m[2], m[3]).OnBackground(m[4]);
    const int32_t* before = bed.Composite().scanLineXValues;
    ASSERT_EQ(bed.a.FormTextScanLineSegmentRepresentativeOfComposite(0), 0);
    EXPECT_EQ(PixelsOf(bed.Composite(), 30), c.expected);
    EXPECT_EQ(bed.Composite().sizeInPixels, static_cast<int>(c.expected.size()));
    if (c.keepsSegments) {
      EXPECT_EQ(bed.Composite().scanLineXValues, before);
    }
  }
}

// Nothing happens for an index outside the list, a list of one region or
// an empty box.
TEST(ScanBedCompositeRepresentatives, NothingToRepresent) {
  for (int index : {-1, 2}) {
    Bed bed;
    const int32_t* before = bed.Composite().scanLineXValues;
    EXPECT_EQ(bed.a.FormTextScanLineSegmentRepresentativeOfComposite(index), 0);
    EXPECT_EQ(bed.a.FormScanLineSegmentRepresentativeOfComposite(index, 0, 256, 0, 256), 0);
    EXPECT_EQ(bed.Composite().scanLineXValues, before);
  }
  ScanBedAnalysis alone;
  RegionList list(alone, 40, 30);
  list.Rect(10, 10, 30, 20).Outlining();
  const int32_t* before = alone.regions[0]->scanLineXValues;
  EXPECT_EQ(alone.FormTextScanLineSegmentRepresentativeOfComposite(0), 0);
  EXPECT_EQ(alone.regions[0]->scanLineXValues, before);
  Bed empty;
  empty.list.Rect(12, 12, 14, 14).OnBackground(0);
  ScanBedRegion& c = *empty.a.regions[0];
  c.xMax = c.xMin;
  EXPECT_EQ(empty.a.FormScanLineSegmentRepresentativeOfComposite(0, 0, 256, 0, 256), 0);
  EXPECT_EQ(c.sizeInPixels, 200);
}

// General form. Member A (15, 13) - (18, 16) lies inside the composite with
// a trail of composite pixels of gray `trail` running right from it along
// row 14 (x 18 ... 24), the rest of the bed gray 200; member B (10, 16) -
// (13, 18) sits on the composite's left edge. The trail goes with A when
// its gray lies in the members' range, and the first pixel of B's rows,
// the first of their row runs, stays in the representative.
TEST(ScanBedCompositeRepresentatives, GeneralFormRemovesTheMembersAndWhatTheyGrowInto) {
  const PixelSet composite = BoxPixels(10, 10, 30, 20), a = BoxPixels(15, 13, 18, 16), b = BoxPixels(10, 16, 13, 18);
  const PixelSet trail = BoxPixels(18, 14, 25, 15), leftEdge = BoxPixels(10, 16, 11, 18);
  const PixelSet base = Plus(Minus(Minus(composite, a), b), leftEdge);
  struct Case {
    const char* what;
    int lo, hi, plo, phi;
    unsigned char trailGray;
    bool trailGoes;
  } cases[] = {
      {"a trail in the band", 90, 111, 95, 100, 100, true},
      {"a trail in the peak", 20, 40, 95, 101, 100, true},
      {"a trail outside the range", 120, 140, 130, 131, 100, false},
      {"equal bounds grow nothing", 100, 101, 100, 101, 100, false},
      {"a band ending at 256 ends at 255", 250, 256, 250, 251, 255, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bed bed;
    bed.list.Rect(15, 13, 18, 16).OnBackground(0);
    bed.list.Rect(10, 16, 13, 18).OnBackground(0);
    bed.Gray(200, trail, c.trailGray);
    ASSERT_EQ(bed.a.FormScanLineSegmentRepresentativeOfComposite(0, c.lo, c.hi, c.plo, c.phi), 0);
    const PixelSet expected = c.trailGoes ? Minus(base, trail) : base;
    EXPECT_EQ(PixelsOf(bed.Composite(), 30), expected);
    EXPECT_EQ(bed.Composite().sizeInPixels, static_cast<int>(expected.size()));
    EXPECT_EQ(bed.Composite().scanLineRowEnds[9], 0);
    EXPECT_EQ(bed.Composite().scanLineRowEnds[29], bed.Composite().scanLineXCount);
  }
}

// A failed allocation in either form leaves the composite's segments and
// size as they were.
TEST(ScanBedCompositeRepresentatives, FailureLeavesTheSegments) {
  for (bool general : {false, true}) {
    SCOPED_TRACE(general);
    int failed = 0;
    for (int k = 1; k < 50; ++k) {
      Bed bed;
      bed.list.Rect(15, 13, 18, 16).OnBackground(0);
      bed.Gray(200);
      const PixelSet before = PixelsOf(bed.Composite(), 30);
      FailAllocationForTests(k);
      const int result = general ? bed.a.FormScanLineSegmentRepresentativeOfComposite(0, 190, 256, 195, 210)
                                 : bed.a.FormTextScanLineSegmentRepresentativeOfComposite(0);
      ResetAllocationFailureForTests();
      if (result == 0) break;
      ++failed;
      EXPECT_EQ(result, -1);
      EXPECT_EQ(bed.a.status, -1);
      EXPECT_EQ(PixelsOf(bed.Composite(), 30), before);
      EXPECT_EQ(bed.Composite().sizeInPixels, 200);
    }
    EXPECT_GE(failed, 6);  // marks, pad and the four arrays of the new segments
  }
}

}  // namespace
