/*
 * Runs the segmentation phase on painted beds and checks the region list it leaves in the
 * analysis. A bed is painted, loaded and mapped, and only then does PerformSegmentation fill
 * regions, regionCount, pageOrientation and documentSkew. Upright, turned and quarter-turned pages
 * check the values themselves, while odd and random beds check only that the list is consistent.
 * The last test fails the phase's allocations one after another and checks what is left behind.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"
#include "tests/Dravik/fixtures/AllocationFailures.h"
#include "tests/Dravik/fixtures/BedPainter.h"
#include "tests/Dravik/fixtures/ScanBedMaps.h"
#include "tests/Dravik/scanbed/SegmentedPages.h"

namespace {

using dravik_test::BedPainter;
using dravik_test::Describe;
using dravik_test::Page;
using dravik_test::Rgb;
using dravik_test::Segmented;

constexpr double kPi = 3.14159265358979323846;

// Boxes within a foxel cell and two pixels of the painted ones (text
// blocks are squared off to their rows' reach); skews within half a
// degree.
TEST(ScanBedSegmentation, PaintedPageBecomesTypedRegions) {
  for (int dpi : {75, 150}) {
    SCOPED_TRACE(dpi);
    Page page(dpi, 0.0, false);
    Segmented s(page);
    const ScanBedAnalysis& a = s.a;
    SCOPED_TRACE(Describe(a));
    // The division is done in integers: 75 dpi gives 2 + 5 = 7 pixels and 150 dpi gives 2 + 10 =
    // 12.
    const double tolerance = 2 + (dpi + 7) / 15;
    // The background, the photo and at least one text region. The test stops here if there are
    // fewer, since the checks below index into the list.
    ASSERT_GE(a.regionCount, 3);
    EXPECT_EQ(a.regions[0]->regionType, BACKGROUND);
    EXPECT_EQ(s.Count(BACKGROUND), 1);
    EXPECT_EQ(s.Count(PHOTO), 1);
    EXPECT_EQ(a.documentSkew, 0.0);
    EXPECT_EQ(a.pageOrientation, 0);
    int textPixels = 0;
    for (int i = 1; i < a.regionCount; ++i) {
      const ScanBedRegion& r = *a.regions[i];
      EXPECT_EQ(r.parentRegionIndex, 0) << i;
      EXPECT_EQ(r.orientation, 0) << i;
      if (r.regionType == PHOTO) {
        EXPECT_TRUE(page.Near(r, Page::kPhoto, tolerance)) << i;
        EXPECT_EQ(r.nonsolid, 0);
      } else {
        ASSERT_EQ(r.regionType, TEXT) << i;
        EXPECT_EQ(r.nonsolid, 1);
        // A block may be split into several text regions, so each has only to lie within one of
        // the blocks, and their pixels are added up for the coverage check.
        EXPECT_TRUE(page.Within(r, Page::kBlocks[0], tolerance) || page.Within(r, Page::kBlocks[1], tolerance)) << i;
        textPixels += r.sizeInPixels;
      }
    }
    // The text regions cover the rows of the blocks (half the pitch and
    // more) and nothing much beyond them.
    const double blocks = (6.0 * 1.8 + 6.0 * 2.6) * dpi * dpi;
    EXPECT_GT(textPixels, 0.4 * blocks);
    EXPECT_LT(textPixels, 1.05 * blocks);
  }
}

TEST(ScanBedSegmentation, TurnedPageGivesItsSkew) {
  for (int dpi : {75, 150}) {
    SCOPED_TRACE(dpi);
    Page page(dpi, 2.0, false);
    Segmented s(page);
    const ScanBedAnalysis& a = s.a;
    SCOPED_TRACE(Describe(a));
    // Skews are in radians: 2 degrees is about 0.0349 and the tolerance about 0.0087.
    const double expected = 2.0 * kPi / 180, tolerance = 0.5 * kPi / 180;
    EXPECT_NEAR(a.documentSkew, expected, tolerance);
    EXPECT_EQ(s.Count(PHOTO), 1);
    int turned = 0, text = 0;
    for (int i = 1; i < a.regionCount; ++i) {
      const ScanBedRegion& r = *a.regions[i];
      text += r.regionType == TEXT;
      turned += std::abs(r.skew - expected) <= tolerance;
    }
    EXPECT_GT(text, 0);
    // Every region but the background at index 0 must carry the page's skew, the photo included.
    EXPECT_EQ(turned, a.regionCount - 1);
  }
}

TEST(ScanBedSegmentation, QuarterTurnedTextIsLandscape) {
  for (int dpi : {75, 150}) {
    SCOPED_TRACE(dpi);
    Page page(dpi, 0.0, true);
    Segmented s(page);
    const ScanBedAnalysis& a = s.a;
    SCOPED_TRACE(Describe(a));
    EXPECT_EQ(a.pageOrientation, 90);
    int text = 0;
    for (int i = 1; i < a.regionCount; ++i) {
      const ScanBedRegion& r = *a.regions[i];
      // Only text is held to the quarter turn; the photo's orientation is left open.
      if (r.regionType != TEXT) continue;
      ++text;
      EXPECT_EQ(r.orientation, 90) << i;
    }
    EXPECT_GT(text, 0);
  }
}

// A blank bed is one background; a bed too coarse for the foxel grid, or
// without a resolution, gives no region and no failure.
TEST(ScanBedSegmentation, BlankAndUnusableBeds) {
  {
    // The light noise must not produce regions of its own. The one background that remains is its
    // own parent, index 0.
    BedPainter bed(120, 150, 240, 2);
    bed.Noise(1);
    ScanBedAnalysis a;
    ASSERT_EQ(dravik_test::MapPaintedBed(a, bed, 75), 0);
    ASSERT_EQ(a.PerformSegmentation(), 0);
    ASSERT_EQ(a.regionCount, 1);
    EXPECT_EQ(a.regions[0]->regionType, BACKGROUND);
    EXPECT_EQ(a.regions[0]->parentRegionIndex, 0);
  }
  for (int dpi : {29, 0}) {
    SCOPED_TRACE(dpi);
    BedPainter bed(60, 60);
    bed.Rect(10, 10, 30, 30, {20, 20, 20});
    ScanBedAnalysis a;
    // Below 30 dpi the maps make no foxel grid; a resolution of 0 is set
    // after the maps were made.
    ASSERT_EQ(a.InternalizeScannerData(dpi == 0 ? 75 : dpi, bed.Width(), bed.Height(), bed.Data()), 0);
    ASSERT_EQ(a.Generate_Analysis_Mappings(), 0);
    // Set to 0 only now, because the maps above were made at 75 dpi. This reaches the segmentation
    // with maps present but no resolution to work from.
    if (dpi == 0) a.xResolution = a.yResolution = 0;
    // Sets the low eleven bits of the mask, so the empty list below does not come from a mask that
    // asks for nothing.
    a.regionTypeMask = 2047;
    ASSERT_EQ(a.PerformSegmentation(), 0);
    EXPECT_EQ(a.regions, nullptr);
    EXPECT_EQ(a.regionCount, 0);
    EXPECT_EQ(a.pageOrientation, 0);
    // The following phase must accept a null list with a count of 0, and it leaves the content box
    // at 0.
    ASSERT_EQ(a.Regionalization(), 0);
    EXPECT_EQ(a.contentXMin, 0);
    EXPECT_EQ(a.contentXMax, 0);
    EXPECT_EQ(a.contentYMax, 0);
  }
}

// Odd and random beds end with a consistent list: every entry made, every
// link inside the list or -1, the regions' pixels inside the bed.
TEST(ScanBedSegmentation, OddAndRandomBedsEndConsistent) {
  struct Case {
    std::string name;
    int width, height;
    std::uint32_t seed;  // 0: the plain bed
  };
  const std::vector<Case> cases = {{"one column", 1, 300, 0}, {"one row", 300, 1, 0}, {"all dark", 200, 200, 0},
                                   {"noise", 300, 300, 0},     {"many dots", 638, 825, 0},
                                   {"random 1", 320, 400, 1},  {"random 2", 320, 400, 2},
                                   {"random 3", 638, 825, 3},  {"random 4", 400, 320, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BedPainter bed(c.width, c.height, 250, c.seed);
    // A fixed seed gives the same number sequence on every run, so a failing bed can be painted
    // again.
    std::mt19937 random(c.seed);
    // Gives 0 to n - 1. An n of 0 is raised to 1, since a remainder by zero is undefined.
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<std::uint32_t>(std::max(n, 1))); };
    if (c.name == "all dark") bed.Rect(0, 0, c.width, c.height, {20, 20, 20});
    if (c.name == "noise") bed.Noise(120);
    // Paints 46 rows of 47 dots, 2162 separate marks of 4 × 5 pixels, to load the phase with many
    // small regions.
    if (c.name == "many dots")
      for (int y = 20; y < 800; y += 17)
        for (int x = 20; x < 620; x += 13) bed.Rect(x, y, x + 4, y + 5, {20, 20, 20});
    for (int k = 0; c.seed != 0 && k < 12; ++k) {
      // Shapes may run past the bed: at a width of 320, x can be 319 and w 109, so the right side
      // would be at column 428.
      const int x = pick(c.width), y = pick(c.height), w = 4 + pick(c.width / 3), h = 4 + pick(c.height / 3);
      const auto g = static_cast<std::uint8_t>(pick(256));
      switch (pick(4)) {
        case 0:
          bed.Rect(x, y, x + w, y + h, {g, g, g}).Texture(x, y, x + w, y + h, pick(40));
          break;
        case 1:
          bed.Disc(x, y, w / 2.0, {g, static_cast<std::uint8_t>(255 - g), g});
          break;
        case 2:
          for (int r = 0; r < 6; ++r) bed.TextRow(x, y + r * 14, 10 + pick(20), 5, 8, 3, {20, 20, 20});
          break;
        default:
          bed.Grid(x, y, x + w, y + h, 12 + pick(20), 1 + pick(2), {g, g, g});
          break;
      }
    }
    ScanBedAnalysis a;
    ASSERT_EQ(dravik_test::MapPaintedBed(a, bed, 75), 0);
    ASSERT_EQ(a.PerformSegmentation(), 0);
    // After a success the primitives are gone; after a failure they may remain, as the last test
    // checks.
    EXPECT_EQ(a.regionPrimitives, nullptr);
    for (int i = 0; i < a.regionCount; ++i) {
      const ScanBedRegion* r = a.regions[i];
      ASSERT_NE(r, nullptr) << i;
      for (int link : {r->parentRegionIndex, r->enclosingRegionIndex, r->outerRegionIndex}) {
        EXPECT_GE(link, -1) << i;
        EXPECT_LT(link, a.regionCount) << i;
      }
      EXPECT_GE(r->backgroundLevel, 0) << i;
      EXPECT_TRUE(r->orientation == 0 || r->orientation == 90) << i;
      EXPECT_TRUE(r->regionType == BACKGROUND || r->regionType == PHOTO || r->regionType == TEXT) << i;
      EXPECT_GE(r->xMin, 0) << i;
      EXPECT_LE(r->xMax, a.columns) << i;
      EXPECT_GE(r->yMin, 0) << i;
      EXPECT_LE(r->yMax, a.rows) << i;
    }
    EXPECT_TRUE(a.pageOrientation == 0 || a.pageOrientation == 90);
  }
}

// Every allocation of the phase failing in turn: -1, a list counting
// exactly its regions, primitives left for the destructor, and a clean
// destruction (the sanitiser's leak check).
TEST(ScanBedSegmentation, EveryAllocationFailureLeavesAConsistentList) {
  Page page(75, 0.0, false);
  BedPainter small(160, 200, 250, 5);
  small.Rect(20, 20, 80, 90, {128, 128, 128});
  for (int y = 110; y < 180; y += 12) small.TextRow(20, y, 12, 6, 9, 3, {20, 20, 20});
  small.Noise(2);
  int sawPrimitivesKept = 0;
  const int passed = dravik_test::FailEachAllocationInTurn([&](int k) {
    // Clears any failure already armed, so that painting and mapping the bed run undisturbed.
    ResetAllocationFailureForTests();
    ScanBedAnalysis a;
    if (dravik_test::MapPaintedBed(a, small, 75) != 0) return 0;
    // Armed only after the mapping, so that k counts allocations of the segmentation alone.
    FailAllocationForTests(k);
    const int result = a.PerformSegmentation();
    // Disarmed before the checks, so that they and the destructor run with normal allocation.
    ResetAllocationFailureForTests();
    if (result == -1) {
      EXPECT_EQ(a.status, -1) << k;
      EXPECT_GE(a.regionCount, 0) << k;
      // A region must be counted only once it exists: a null entry below regionCount would mislead
      // code that walks the list.
      for (int i = 0; i < a.regionCount; ++i) EXPECT_NE(a.regions[i], nullptr) << k;
      sawPrimitivesKept += a.regionPrimitives != nullptr;
    } else {
      EXPECT_EQ(a.regionPrimitives, nullptr);
    }
    return result;
  });
  EXPECT_GT(passed, 10);
  // At least one failure must strike while primitives exist; otherwise the destructor's release of
  // them would go untested.
  EXPECT_GT(sawPrimitivesKept, 0);
}

}  // namespace
