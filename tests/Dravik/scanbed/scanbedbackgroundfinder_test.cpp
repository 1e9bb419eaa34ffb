#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "tests/Dravik/fixtures/AllocationFailures.h"
#include "tests/Dravik/fixtures/RegionLists.h"

namespace {

using dravik_test::RegionList;

// 256 bins: `count` pixels split evenly between mean - d and mean + d, so
// the standard deviation rounds to d.
std::vector<int> TwoSpikes(int count, int mean, int d) {
  std::vector<int> h(256, 0);
  h[mean - d] += count / 2;
  h[mean + d] += count - count / 2;
  return h;
}

std::vector<int> Flat(int count, int mean) { return TwoSpikes(count, mean, 1); }

// Which of the three score sets pass 1 added: the largest of photo,
// drawing and background among probabilities that started at 0.
const char* ScoredAs(const ScanBedRegion& r) {
  if (r.photoPValue > r.backgroundPValue) return "photo-like";
  if (r.drawingPValue > r.backgroundPValue) return "drawing-like";
  return std::fabs(r.backgroundPValue - 0.625) < 1e-12 ? "plain" : "other";
}

// Pass 1 alone (no resolution keeps the later passes from running).
TEST(ScanBedBackgroundFinder, BackgroundScoring) {
  struct Case {
    const char* what;
    const char* want;
  };
  const Case cases[] = {
      {"text on it", "plain"},
      {"only junk on it, wide spread", "photo-like"},
      {"spread of exactly the limit", "drawing-like"},
      {"spread, no threshold levels (limit 256)", "drawing-like"},
      {"a photo overlapping a tenth of it", "plain"},
      {"a photo overlapping less than a tenth", "drawing-like"},
      {"touching an edge, not nested", "plain"},
      {"touching an edge, nested with a sibling", "drawing-like"},
      {"touching an edge, nested, no sibling", "plain"},
      {"touching an edge, parent outside the list", "plain"},
      {"a 16-bit bed", "plain"},
      {"long and thin", "plain"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string what = c.what;
    ScanBedAnalysis a;
    a.thresholdCount = 8;
    RegionList list(a, 638, 825);
    // Region 0 the lid; region 1 the background under test.
    list.Rect(0, 0, 638, 825).Background();
    const bool edge = what.rfind("touching", 0) == 0;
    auto b = what == "long and thin" ? list.Rect(100, 100, 600, 104) : edge ? list.Rect(1, 100, 200, 300)
                                                                               : list.Rect(100, 100, 300, 300);
    b.Background().OnBackground(what == "touching an edge, not nested" ? 1 : 0);
    b->scanBedEdgeCount = edge ? 1 : 0;
    if (what == "touching an edge, parent outside the list") b.OnBackground(7);
    if (what == "text on it") list.Rect(120, 120, 200, 140).OnBackground(1).Type(TEXT);
    if (what.rfind("spread, no threshold", 0) == 0) a.thresholdCount = 0;
    if (what.rfind("only junk", 0) == 0 || what.rfind("spread", 0) == 0) {
      list.Rect(120, 120, 130, 130).OnBackground(1).Type(JUNK);
      b.Histograms(TwoSpikes(b->sizeInPixels, 128, what == "spread of exactly the limit" ? 16 : 17));
    }
    if (what == "a photo overlapping a tenth of it") list.Rect(50, 100, 150, 180).OnBackground(0).Type(PHOTO);
    if (what == "a photo overlapping less than a tenth") list.Rect(50, 100, 150, 170).OnBackground(0).Type(PHOTO);
    if (what == "touching an edge, nested with a sibling") list.Rect(400, 400, 500, 500).OnBackground(0).Type(PHOTO);
    if (what == "a 16-bit bed") a.bitsPerPixel = 16;
    a.xResolution = a.yResolution = 0;
    ASSERT_EQ(a.FindBackground(), 0);
    EXPECT_STREQ(ScoredAs(*a.regions[1]), c.want);
  }
}

// A background filling its box with a triangle of photo in it (fill 1/2):
// framed as one photo unless its rotated area is under half a pixel or
// its members cover half the plane.
TEST(ScanBedBackgroundFinder, FramedBackgrounds) {
  struct Case {
    const char* what;
    int right, bottom;
    bool degenerate;
    bool framed;
  };
  const Case cases[] = {
      {"framed", 400, 400, false, true},
      {"rotated area 0", 400, 400, true, false},
      {"half the plane, no outer background", 620, 800, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScanBedAnalysis a;
    a.regionTypeMask = kAllRegionTypesMask;
    RegionList list(a, 638, 825);
    auto b = list.Rect(100, 100, c.right, c.bottom).Background().P(BACKGROUND, 1.0);
    b.Histograms(Flat(b->sizeInPixels, 240));
    auto photo = list.Polygon({150, 250, 150}, {150, 250, 250}).OnBackground(0).P(PHOTO, 1.0);
    photo.Histograms(Flat(photo->sizeInPixels, 60));
    if (c.degenerate)
      for (int k = 0; k < b->vertexCount; ++k) b->xVertices[k] = 100;
    ASSERT_EQ(a.FindBackground(), 0);
    ASSERT_EQ(a.regionCount, c.framed ? 1 : 2);
    EXPECT_EQ(a.regions[0]->regionType, c.framed ? PHOTO : BACKGROUND);
    EXPECT_EQ(a.regions[0]->isBackground, c.framed ? 0 : 1);
  }
}

// Members stand before and after the framed background; the regions lying
// on them survive and are linked to it.
TEST(ScanBedBackgroundFinder, FramingShrinksTheListAroundTheBackground) {
  ScanBedAnalysis a;
  a.regionTypeMask = kAllRegionTypesMask;
  RegionList list(a, 638, 825);
  list.Polygon({150, 250, 150}, {150, 250, 250}).OnBackground(2).P(PHOTO, 1.0);        // 0: member
  list.Rect(500, 100, 560, 120).OnBackground(0).P(TEXT, 1.0);                          // 1: on member 0
  list.Rect(100, 100, 400, 400).Background().P(BACKGROUND, 1.0);                       // 2: B
  list.Polygon({300, 380, 300}, {300, 380, 380}).OnBackground(2).P(PHOTO, 1.0);        // 3: member
  list.Rect(500, 600, 560, 620).OnBackground(3).P(TEXT, 1.0);                          // 4: on member 3
  for (int i = 0; i < 5; ++i) list[i].Histograms(Flat(list[i]->sizeInPixels, i == 2 ? 240 : 60));
  ASSERT_EQ(a.FindBackground(), 0);
  ASSERT_EQ(a.regionCount, 3);
  EXPECT_EQ(a.regions[0]->xMin, 500);
  EXPECT_EQ(a.regions[1]->xMin, 100);
  EXPECT_EQ(a.regions[1]->regionType, PHOTO);
  EXPECT_EQ(a.regions[2]->yMin, 600);
  EXPECT_EQ(a.regions[0]->parentRegionIndex, 1);
  EXPECT_EQ(a.regions[2]->parentRegionIndex, 1);
}

// A background B on the lid with photos touching it at the left and right
// and a junk square touching its right side: the photos are absorbed into
// B; the junk stays.
struct ApposedBed {
  ScanBedAnalysis a;
  RegionList list{a, 638, 825};
  explicit ApposedBed(SCANBED_REGION_TYPE neighbours, int blackAndWhite = 0) {
    a.regionTypeMask = kAllRegionTypesMask;
    list.Rect(0, 0, 638, 825).Background().P(BACKGROUND, 1.0);                              // 0: the lid
    list.Rect(170, 250, 200, 330).OnBackground(0).P(neighbours, 1.0);                       // 1
    list.Rect(400, 220, 430, 280).OnBackground(0).P(neighbours, 1.0);                       // 2
    list.Rect(200, 200, 400, 400).Background().OnBackground(0).P(BACKGROUND, 1.0);          // 3: B
    list.Rect(400, 320, 420, 340).OnBackground(0).P(JUNK, 1.0);                             // 4
    for (int i = 1; i < 5; ++i) list[i].Histograms(Flat(list[i]->sizeInPixels, 200));
    list[1]->blackAndWhite = list[2]->blackAndWhite = blackAndWhite;
  }
};

TEST(ScanBedBackgroundFinder, ApposedGroupsAreAbsorbed) {
  struct Case {
    const char* what;
    SCANBED_REGION_TYPE neighbours;
    int blackAndWhite;
    SCANBED_REGION_TYPE want;
  };
  const Case cases[] = {
      {"photos", PHOTO, 0, PHOTO},
      {"backgrounds without a page mark", BACKGROUND, 0, BACKGROUND},
      {"drawings", DRAWING, 0, DRAWING},
      {"black-and-white drawings", DRAWING, 1, BACKGROUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ApposedBed bed(c.neighbours, c.blackAndWhite);
    ScanBedAnalysis& a = bed.a;
    ASSERT_EQ(a.FindBackground(), 0);
    // B moved down past the two absorbed regions; the junk after it was
    // not taken in by a later trigger reading stale candidate marks.
    ASSERT_EQ(a.regionCount, 3);
    const ScanBedRegion& b = *a.regions[1];
    EXPECT_EQ(b.regionType, c.want);
    EXPECT_EQ(b.isBackground, 0);
    EXPECT_EQ(b.parentRegionIndex, 0);
    EXPECT_EQ(b.xMin, 170);
    EXPECT_EQ(b.xMax, 430);
    EXPECT_EQ(b.yMin, 200);
    EXPECT_EQ(b.yMax, 400);
    EXPECT_EQ(b.sizeInPixels, 200 * 200 + 30 * 80 + 30 * 60);
    EXPECT_EQ(a.regions[2]->regionType, JUNK);
    EXPECT_EQ(a.regions[2]->xMin, 400);
    EXPECT_EQ(a.regions[2]->parentRegionIndex, 0);
  }
}

// Without pixels under the background its traced seed has no vertices and
// no group is built.
TEST(ScanBedBackgroundFinder, EmptySeedBuildsNoGroup) {
  ApposedBed bed(PHOTO);
  ScanBedRegion& b = *bed.a.regions[3];
  std::fill(b.scanLineRowEnds, b.scanLineRowEnds + bed.a.rows, 0);
  ASSERT_EQ(bed.a.FindBackground(), 0);
  EXPECT_EQ(bed.a.regionCount, 5);
  EXPECT_EQ(bed.a.regions[3]->isBackground, 1);
}

// One region left: junk beating photo, drawing and background makes it a
// background; a tie leaves it.
TEST(ScanBedBackgroundFinder, SingleJunkRegion) {
  struct Case {
    double junk, photo, drawing, background;
    SCANBED_REGION_TYPE want;
  };
  const Case cases[] = {{0.5, 0.2, 0.2, 0.1, BACKGROUND}, {0.4, 0.4, 0.1, 0.1, JUNK}, {0.4, 0.1, 0.1, 0.4, JUNK}};
  for (const Case& c : cases) {
    ScanBedAnalysis a;
    a.regionTypeMask = kAllRegionTypesMask;
    RegionList list(a, 638, 825);
    list.Rect(10, 10, 100, 100).Type(JUNK).P(JUNK, c.junk).P(PHOTO, c.photo).P(DRAWING, c.drawing).P(
        BACKGROUND, c.background);
    ASSERT_EQ(a.FindBackground(), 0);
    EXPECT_EQ(a.regions[0]->regionType, c.want);
    if (c.want == BACKGROUND) {
      EXPECT_GT(a.regions[0]->backgroundPValue, a.regions[0]->junkPValue);
    }
  }
}

TEST(ScanBedBackgroundFinder, BadInput) {
  ScanBedAnalysis none;
  EXPECT_EQ(none.FindBackground(), 0);
  // Degenerate boxes and sizes take the fall-backs.
  ScanBedAnalysis a;
  a.thresholdCount = 0;
  RegionList list(a, 638, 825);
  list.Rect(5, 5, 5, 5).Background();
  list.Rect(5, 5, 6, 6).Background().OnBackground(-3);
  a.regions[1]->sizeInPixels = 0;
  a.pixelCount = 0;
  EXPECT_EQ(a.FindBackground(), 0);
  for (int i = 0; i < a.regionCount; ++i) {
    double sum = 0;
    for (int t = 0; t < kRegionTypeCount; ++t) sum += *TypedProbability(*a.regions[i], t);
    EXPECT_TRUE(std::isfinite(sum));
  }
}

// The hook is armed once the bed is built: every failing run returns -1
// and the analysis frees what it holds (the sanitiser judges that).
TEST(ScanBedBackgroundFinder, EveryAllocationFailureFails) {
  int k = 1;
  for (;; ++k) {
    ApposedBed bed(PHOTO);
    FailAllocationForTests(k);
    const int result = bed.a.FindBackground();
    ResetAllocationFailureForTests();
    if (result != -1) break;
  }
  EXPECT_GT(k, 3);
}

}  // namespace
