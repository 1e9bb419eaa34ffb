// Text regions taking their rotated bounding rectangles, and fitted to
// their ink.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"
#include "tests/Dravik/scanbed/ShapingLists.h"

namespace {

using dravik_test::ShapingBed;

// At 300 dpi (minimum area 1800 pixels): region 0 the page, region 1 a
// photo, region 2 a text region of measure 100 over 100 ... 500 × 100 ...
// 300 (a rectangle of 80000 pixels) with a notch cut from its top right
// corner, on `background` (the photo unless said otherwise).
std::unique_ptr<ShapingBed> NotchedText(int notchWidth, int notchHeight, int background = 1) {
  auto bed = std::make_unique<ShapingBed>(800, 800, 300);
  bed->list.Rect(0, 0, 800, 800).Background();
  bed->Typed(PHOTO, 50, 50, 700, 700);
  const int nx = 500 - notchWidth, ny = 100 + notchHeight;
  bed->list.Polygon({100, nx, nx, 500, 500, 100}, {100, 100, ny, ny, 300, 300})
      .Type(TEXT)
      .OnBackground(background)
      ->fontSize = 100;
  bed->a.regions[2]->textLineCount = 4;
  return bed;
}

struct Other {
  SCANBED_REGION_TYPE type;
  std::vector<int> box;
  int measure;
  int hidden = 0, outlining = 0;
};

TEST(ScanBedTextRectangles, WhatTheRectangleMayTakeIn) {
  struct Case {
    const char* what;
    int notchWidth, notchHeight;  // 50 × 20: fill 0.9875; 200 × 100: fill 0.75
    Other other;
    bool applied, otherRemoved;
  };
  const Case cases[] = {
      {"nothing under it", 50, 20, {JUNK, {600, 600, 610, 610}, 0, 1}, true, false},
      {"small text in the notch", 50, 20, {TEXT, {455, 102, 495, 118}, 100}, true, true},
      {"small text of any measure", 50, 20, {TEXT, {455, 102, 495, 118}, 900}, true, true},
      {"a drawing in the notch", 50, 20, {DRAWING, {455, 102, 495, 118}, 100}, false, false},
      {"a photo in the notch", 50, 20, {PHOTO, {455, 102, 495, 118}, 100}, false, false},
      {"junk", 50, 20, {JUNK, {455, 102, 495, 118}, 100}, true, false},
      {"a background", 50, 20, {BACKGROUND, {455, 102, 495, 118}, 100}, true, false},
      {"a hidden drawing", 50, 20, {DRAWING, {455, 102, 495, 118}, 100, 1}, true, false},
      {"an outlining drawing", 50, 20, {DRAWING, {455, 102, 495, 118}, 100, 0, 1}, true, false},
      // 5000 pixels (6.25 % of the rectangle) inside it.
      {"well filled, measure 2.11 times", 50, 20, {TEXT, {300, 150, 400, 200}, 211}, true, true},
      {"well filled, measure 2.12 times", 50, 20, {TEXT, {300, 150, 400, 200}, 212}, false, false},
      {"poorly filled, measure 1.44 times", 200, 100, {TEXT, {300, 150, 400, 200}, 144}, true, true},
      {"poorly filled, measure 1.45 times", 200, 100, {TEXT, {300, 150, 400, 200}, 145}, false, false},
      // 200 × 180: 95 % inside with 1800 pixels outside, then 1980.
      {"1800 pixels outside", 50, 20, {TEXT, {310, 110, 510, 290}, 100}, true, true},
      {"1980 pixels outside", 50, 20, {TEXT, {311, 110, 511, 290}, 100}, false, false},
      // 80 × 60, a quarter inside.
      {"mostly outside", 50, 20, {TEXT, {480, 200, 560, 260}, 100}, false, false},
  };
  for (const Case& c : cases) {
    std::unique_ptr<ShapingBed> bed = NotchedText(c.notchWidth, c.notchHeight);
    const std::vector<int>& b = c.other.box;
    bed->Typed(c.other.type, b[0], b[1], b[2], b[3], 1, c.other.measure)
        .Hidden(c.other.hidden)
        .Outlining(c.other.outlining);
    const int size = bed->a.regions[2]->sizeInPixels;
    ASSERT_EQ(bed->a.RectangularizeAppropriateTextRegions(), 0) << c.what;
    const ScanBedRegion& r = *bed->a.regions[2];
    EXPECT_EQ(bed->a.regionCount, c.otherRemoved ? 3 : 4) << c.what;
    if (c.applied) {
      EXPECT_EQ(r.vertexCount, 5) << c.what;
      EXPECT_EQ(r.sizeInPixels, 80000) << c.what;
      EXPECT_EQ(r.xMin, 100) << c.what;
      EXPECT_EQ(r.xMax, 500) << c.what;
      EXPECT_EQ(r.yMin, 100) << c.what;
      EXPECT_EQ(r.yMax, 300) << c.what;
    } else {
      EXPECT_EQ(r.vertexCount, 7) << c.what;
      EXPECT_EQ(r.sizeInPixels, size) << c.what;
    }
  }
}

TEST(ScanBedTextRectangles, OwnBackgroundFiveVerticesAndRemovalsBeforeTheRegion) {
  // Lying on the photo, the text's rectangle may cover it.
  std::unique_ptr<ShapingBed> onPhoto = NotchedText(50, 20, 1);
  ASSERT_EQ(onPhoto->a.RectangularizeAppropriateTextRegions(), 0);
  EXPECT_EQ(onPhoto->a.regions[2]->vertexCount, 5);

  // Not on it, the photo keeps it from being applied.
  std::unique_ptr<ShapingBed> beside = NotchedText(50, 20, 0);
  ASSERT_EQ(beside->a.RectangularizeAppropriateTextRegions(), 0);
  EXPECT_EQ(beside->a.regions[2]->vertexCount, 7);

  // A region of five vertices is never rectangularised.
  ShapingBed five(800, 800, 300);
  five.list.Rect(0, 0, 800, 800).Background();
  five.list.Polygon({100, 500, 500, 100}, {100, 100, 300, 300}).Type(TEXT).OnBackground(0)->fontSize = 100;
  five.Typed(TEXT, 200, 150, 210, 160, 1, 100);
  ASSERT_EQ(five.a.RectangularizeAppropriateTextRegions(), 0);
  EXPECT_EQ(five.a.regionCount, 3);

  // A taken-in region listed before the region: the next region after it
  // is still examined.
  std::unique_ptr<ShapingBed> bed = NotchedText(50, 20, 1);
  ShapingBed& s = *bed;
  s.Typed(TEXT, 460, 102, 490, 118, 1, 100, 1);
  s.list.Polygon({600, 700, 700, 650, 650, 600}, {600, 600, 700, 700, 650, 650}).Type(TEXT).OnBackground(1);
  s.Typed(TEXT, 605, 660, 645, 695, 1, 20, 1);  // in the second one's notch
  // Move the small text to the front of the list.
  std::swap(s.a.regions[2], s.a.regions[3]);
  ASSERT_EQ(s.a.RectangularizeAppropriateTextRegions(), 0);
  ASSERT_EQ(s.a.regionCount, 4);
  EXPECT_EQ(s.a.regions[2]->vertexCount, 5);
  EXPECT_EQ(s.a.regions[3]->vertexCount, 5);
}

TEST(ScanBedTextRectangles, AllocationFailures) {
  const int failed = dravik_test::FailEachAllocationOfStep(
      [] {
        std::unique_ptr<ShapingBed> bed = NotchedText(50, 20, 1);
        bed->Typed(TEXT, 455, 102, 495, 118, 1, 100, 1);
        return bed;
      },
      [](ScanBedAnalysis& a) { return a.RectangularizeAppropriateTextRegions(); });
  EXPECT_GE(failed, 2);
}

// A 600 × 400 bed at 75 dpi of paper at 245 with its gray plane; `inked`
// tells the pixels (x, y) painted in ink at 30.
template <typename Inked>
std::unique_ptr<ShapingBed> InkedBed(Inked inked) {
  auto bed = std::make_unique<ShapingBed>(600, 400, 75);
  ScanBedAnalysis& a = bed->a;
  a.bitsPerPixel = 8;
  a.pixelCount = a.columns * a.rows;
  a.grayPlane = AnalysisNew<unsigned char>(static_cast<std::size_t>(a.pixelCount));
  for (int y = 0; y < a.rows; ++y)
    for (int x = 0; x < a.columns; ++x)
      a.grayPlane[static_cast<std::size_t>(y) * a.columns + x] = inked(x, y) ? 30 : 245;
  bed->list.Rect(0, 0, 600, 400).Background();
  return bed;
}

bool InRegion(const ScanBedRegion& r, int x, int y) {
  if (y < r.yMin || y >= r.yMax) return false;
  const int begin = y == 0 ? 0 : r.scanLineRowEnds[y - 1];
  for (int k = begin; k + 1 < r.scanLineRowEnds[y]; k += 2)
    if (x >= r.scanLineXValues[k] && x < r.scanLineXValues[k + 1]) return true;
  return false;
}

// Stripes of ink one pixel in five, in the rectangle left ... right × top
// ... bottom: lines of type.
bool Lines(int x, int y, int left, int top, int right, int bottom) {
  return x >= left && x < right && y >= top && y < bottom && (y - top) % 5 < 3 && (x - left) % 7 < 5;
}

TEST(ScanBedTextInkFit, ARectangleTakesTheRectangleOfItsInk) {
  auto bed = InkedBed([](int x, int y) { return Lines(x, y, 120, 130, 480, 270) || Lines(x, y, 20, 20, 60, 40); });
  ScanBedRegion& text = *bed->Typed(TEXT, 100, 110, 500, 300, 5);
  ScanBedRegion& drawing = *bed->Typed(DRAWING, 10, 10, 70, 50);
  ASSERT_EQ(bed->a.FitTextRegionsToTheirInk(), 0);
  EXPECT_EQ(text.vertexCount, 5);
  EXPECT_EQ(text.xMin, 120);
  EXPECT_EQ(text.yMin, 130);
  EXPECT_EQ(text.xMax, 480);
  EXPECT_EQ(text.yMax, 268);  // the last line of ink ends two rows short of the rectangle
  EXPECT_EQ(text.sizeInPixels, (480 - 120) * (268 - 130));
  ASSERT_NE(text.grayHistogram, nullptr);
  // Other types keep their shape.
  EXPECT_EQ(drawing.xMin, 10);
  EXPECT_EQ(drawing.yMax, 50);
}

TEST(ScanBedTextInkFit, ASkewedRectangleTakesItsInksRectangleAtItsSkew) {
  // Ink over a 360 × 100 rectangle turned by 3 degrees; the region is the
  // same turned rectangle widened by 20 all round.
  const double a = 3.0 * 3.14159265358979323846 / 180.0, c = std::cos(a), s = std::sin(a);
  auto inside = [&](int x, int y, double w, double h) {
    const double dx = x + 0.5 - 300, dy = y + 0.5 - 200;
    const double u = dx * c + dy * s, v = -dx * s + dy * c;
    return std::fabs(u) <= w / 2 && std::fabs(v) <= h / 2;
  };
  auto bed = InkedBed([&](int x, int y) { return inside(x, y, 360, 100) && (y % 5) < 3; });
  ScanBedRegion& text = *bed->list.TurnedRect(300, 200, 400, 140, 3.0).Type(TEXT).OnBackground(0);
  ASSERT_EQ(bed->a.FitTextRegionsToTheirInk(), 0);
  EXPECT_EQ(text.vertexCount, 5);
  EXPECT_NEAR(text.sizeInPixels, 360 * 100, 360 * 100 / 20);
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 600; ++x)
      if (inside(x, y, 360, 100) && (y % 5) < 3) {
        ASSERT_TRUE(InRegion(text, x, y)) << x << ", " << y;
      }
}

TEST(ScanBedTextInkFit, AnOutlineThatIsNoRectangleIsClippedToItsInksRectangle) {
  // An L of text whose ink lies only in its upright bar and the corner.
  auto bed = InkedBed([](int x, int y) { return Lines(x, y, 110, 110, 190, 280); });
  ScanBedRegion& text =
      *bed->list.Polygon({100, 200, 200, 400, 400, 100, 100}, {100, 100, 250, 250, 300, 300, 100}).Type(TEXT).OnBackground(0);
  ASSERT_EQ(bed->a.FitTextRegionsToTheirInk(), 0);
  EXPECT_GE(text.xMin, 110);
  EXPECT_LE(text.xMax, 190);
  EXPECT_GE(text.yMin, 110);
  EXPECT_LE(text.yMax, 280);
  EXPECT_TRUE(InRegion(text, 150, 200));
  EXPECT_FALSE(InRegion(text, 300, 270));
}

TEST(ScanBedTextInkFit, ARegionWithoutInkOrAHiddenOneIsLeft) {
  auto bed = InkedBed([](int x, int y) { return Lines(x, y, 320, 120, 380, 180); });
  ScanBedRegion& blank = *bed->Typed(TEXT, 100, 100, 200, 200);
  ScanBedRegion& hidden = *bed->Typed(TEXT, 300, 100, 400, 200);
  hidden.hidden = 1;
  ASSERT_EQ(bed->a.FitTextRegionsToTheirInk(), 0);
  EXPECT_EQ(blank.xMin, 100);
  EXPECT_EQ(blank.xMax, 200);
  EXPECT_EQ(hidden.xMin, 300);
  EXPECT_EQ(hidden.yMax, 200);
}

TEST(ScanBedTextInkFit, AllocationFailures) {
  const int failed = dravik_test::FailEachAllocationOfStep(
      [] {
        auto bed = InkedBed([](int x, int y) { return Lines(x, y, 120, 130, 480, 270) || Lines(x, y, 110, 310, 190, 380); });
        bed->Typed(TEXT, 100, 110, 500, 300, 5);
        bed->list.Polygon({100, 200, 200, 400, 400, 100, 100}, {300, 300, 350, 350, 390, 390, 300}).Type(TEXT).OnBackground(0);
        return bed;
      },
      [](ScanBedAnalysis& a) { return a.FitTextRegionsToTheirInk(); });
  EXPECT_GE(failed, 2);
}

}  // namespace
