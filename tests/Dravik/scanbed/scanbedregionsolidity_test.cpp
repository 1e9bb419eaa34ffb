#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"
#include "tests/Dravik/fixtures/AllocationFailures.h"
#include "tests/Dravik/fixtures/RegionLists.h"
#include "tests/Dravik/scanbed/SegmentedPages.h"

namespace {

using dravik_test::RegionList;

// A gray bed of width × height at `dpi` whose pixel (x, y) is gray(x, y),
// with one rectangular region (left, top) ... (right, bottom).
struct GrayBed {
  ScanBedAnalysis a;
  RegionList list;
  GrayBed(int width, int height, int dpi, const std::function<int(int, int)>& gray)
      : list(a, width, height, dpi) {
    a.grayPlane = AnalysisNew<unsigned char>(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) a.grayPlane[y * width + x] = static_cast<unsigned char>(gray(x, y));
  }
  bool Solid(int index = 0) {
    bool solid = true;
    EXPECT_EQ(a.AnalysisDetermineIfRegionIsSolid(index, solid), 0);
    return solid;
  }
};

constexpr int kDark = 40, kPaper = 245;

// Each case paints a region's box (its own coordinates) at 100 dpi, where
// half an inch is 50 pixels, a long run 20 and a thin one below 10.
struct Case {
  std::string name;
  int width, height, dpi;
  std::function<bool(int, int)> dark;
  bool solid;
};

TEST(ScanBedRegionSolidity, EachRuleAtItsLimit) {
  const Case cases[] = {
      // Paper only: nothing is darker than the foot of the bright peak.
      {"paper", 100, 100, 100, [](int, int) { return false; }, false},
      // Dark majority, alone with the resolution 0 that skips the others.
      {"majority 5000 of 10000", 100, 100, 0, [](int x, int y) { return y * 100 + x < 5000; }, false},
      {"majority 5001 of 10000", 100, 100, 0, [](int x, int y) { return y * 100 + x < 5001; }, true},
      // Long runs: 2 × 2 blocks at a pitch of 30 in a 60 box (0.44 dark, too
      // little area to survive and spread unevenly); 20-pixel blocks give a
      // mean run of 20, 19-pixel ones of 19.
      {"long runs of 20", 60, 60, 100, [](int x, int y) { return x % 30 < 20 && y % 30 < 20; }, true},
      {"long runs of 19", 60, 60, 100, [](int x, int y) { return x % 30 < 19 && y % 30 < 19; }, false},
      // Surviving area, at a dark share of a quarter (no long-run rule):
      // a 50 × 50 block is 0.25 square inch, a 50 × 49 one less.
      {"surviving 0.25 sq in", 100, 100, 100, [](int x, int y) { return x < 50 && y < 50; }, true},
      {"surviving 0.245 sq in", 100, 100, 100, [](int x, int y) { return x < 50 && y < 49; }, false},
      // Even spread of isolated dots (none survives the thin-run removal):
      // with blank top rows the rows are even while 1.96 sd < mean, that is
      // for fewer than 20.7 % blank rows.
      {"even with 20 blank rows", 100, 100, 100, [](int x, int y) { return y >= 20 && (x + y) % 4 == 0; }, true},
      {"even with 21 blank rows", 100, 100, 100, [](int x, int y) { return y >= 21 && (x + y) % 4 == 0; }, false},
      // Narrower than half an inch: a dark majority must be two thirds.
      {"narrow, 0.6 dark", 40, 100, 100, [](int, int y) { return y % 5 < 3; }, false},
      {"narrow, 0.7 dark", 40, 100, 100, [](int, int y) { return y % 10 < 7; }, true},
      {"low, 0.6 dark", 100, 40, 100, [](int x, int) { return x % 5 < 3; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int left = 10, top = 10;
    GrayBed bed(c.width + 20, c.height + 20, c.dpi, [&](int x, int y) {
      const bool inside = x >= left && x < left + c.width && y >= top && y < top + c.height;
      return inside && c.dark(x - left, y - top) ? kDark : kPaper;
    });
    bed.list.Rect(left, top, left + c.width, top + c.height);
    EXPECT_EQ(bed.Solid(), c.solid);
  }
}

// 45 % of the region at 240, 30 % at 225 and 25 % at 100: the bright peak
// holds less than half of it, so 216 splits it and only the 100s are dark
// (at the peak's foot, 230, the 225s would make a dark majority).
TEST(ScanBedRegionSolidity, ALightHistogramWithoutAClearPeakSplitsAt216) {
  auto paint = [](int x, int y, int lightGray) {
    if (x < 50 && y < 50) return 100;
    if (x >= 50 && y < 60) return lightGray;
    return 240;
  };
  GrayBed unclear(100, 100, 200, [&](int x, int y) { return paint(x, y, 225); });
  unclear.list.Rect(0, 0, 100, 100);
  EXPECT_FALSE(unclear.Solid());
  // The same layout with the 30 % at 215 is dark there: a majority.
  GrayBed darker(100, 100, 200, [&](int x, int y) { return paint(x, y, 215); });
  darker.list.Rect(0, 0, 100, 100);
  EXPECT_TRUE(darker.Solid());
}

TEST(ScanBedRegionSolidity, BadInputIsNotSolid) {
  GrayBed bed(100, 100, 100, [](int, int) { return kDark; });
  bed.list.Rect(10, 10, 90, 90);                    // 0: solid
  bed.list.Polygon({10, 90, 50}, {10, 10, 80});    // 1: 3 vertices (4 with the closing one)
  bed.list.Rect(10, 10, 90, 90);                    // 2: made a triangle below
  bed.a.regions[2]->vertexCount = 3;
  bed.list.Rect(20, 20, 60, 60);                    // 3: its outline made flat below
  for (int k = 0; k < 5; ++k) bed.a.regions[3]->yVertices[k] = 20;
  EXPECT_TRUE(bed.Solid(0));
  EXPECT_TRUE(bed.Solid(1));  // the closed triangle has four vertices
  EXPECT_FALSE(bed.Solid(2));
  EXPECT_FALSE(bed.Solid(3));
  EXPECT_FALSE(bed.Solid(-1));
  EXPECT_FALSE(bed.Solid(4));
  for (int bits : {1, 16, 32}) {
    bed.a.bitsPerPixel = bits;
    EXPECT_FALSE(bed.Solid(0)) << bits;
  }
  bed.a.bitsPerPixel = 8;
  EXPECT_TRUE(bed.Solid(0));
}

TEST(ScanBedRegionSolidity, AnOutlineWithOneCrossingFails) {
  GrayBed bed(40, 40, 100, [](int, int) { return kDark; });
  bed.list.Rect(0, 0, 20, 20);
  ScanBedRegion& r = *bed.a.regions[0];
  const int xs[4] = {0, 10, 10, 10}, ys[4] = {0, 0, 1, 1};
  r.vertexCount = 4;
  std::memcpy(r.xVertices, xs, sizeof xs);
  std::memcpy(r.yVertices, ys, sizeof ys);
  bool solid = true;
  EXPECT_EQ(bed.a.AnalysisDetermineIfRegionIsSolid(0, solid), -1);
  EXPECT_FALSE(solid);
}

// Pixels of an outline past the bed are not read and are not the region's:
// the dark part on the bed is all of it.
TEST(ScanBedRegionSolidity, PixelsPastTheBedAreOutsideTheRegion) {
  GrayBed bed(60, 100, 100, [](int, int) { return kDark; });
  bed.list.Rect(-60, -30, 60, 130);
  bed.list.Rect(0, 0, 120, 100);
  EXPECT_TRUE(bed.Solid(0));
  EXPECT_TRUE(bed.Solid(1));
}

TEST(ScanBedRegionSolidity, AllocationFailuresFailCleanly) {
  // The even-spread case reaches every buffer of the test.
  GrayBed bed(120, 120, 100, [](int x, int y) {
    return x >= 10 && x < 110 && y >= 30 && y < 110 && (x + y) % 4 == 0 ? kDark : kPaper;
  });
  bed.list.Rect(10, 10, 110, 110);
  const int passed = dravik_test::FailEachAllocationInTurn([&](int) {
    bool solid = true;
    const int result = bed.a.AnalysisDetermineIfRegionIsSolid(0, solid);
    if (result == -1) {
      EXPECT_FALSE(solid);
    } else {
      EXPECT_TRUE(solid);
    }
    return result;
  });
  EXPECT_GT(passed, 5);
}

// On the painted letter page the segmentation's photo is solid and its
// text blocks are not.
TEST(ScanBedRegionSolidity, PaintedPhotoIsSolidAndTextIsNot) {
  dravik_test::Page page(75, 0.0, false);
  dravik_test::Segmented s(page);
  int photos = 0, texts = 0;
  for (int i = 0; i < s.a.regionCount; ++i) {
    const ScanBedRegion& r = *s.a.regions[i];
    bool solid = false;
    ASSERT_EQ(s.a.AnalysisDetermineIfRegionIsSolid(i, solid), 0);
    if (r.regionType == PHOTO && page.Near(r, dravik_test::Page::kPhoto, 6)) {
      ++photos;
      EXPECT_TRUE(solid) << i << "\n" << dravik_test::Describe(s.a);
    }
    if (r.regionType == TEXT && r.sizeInPixels > 2000) {
      ++texts;
      EXPECT_FALSE(solid) << i << "\n" << dravik_test::Describe(s.a);
    }
  }
  EXPECT_EQ(photos, 1) << dravik_test::Describe(s.a);
  EXPECT_GE(texts, 1) << dravik_test::Describe(s.a);
}

}  // namespace
