#include <gtest/gtest.h>

#include <vector>

#include "Dravik/layout/FilmFinding.h"
#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "Dravik/mapkit/AnalysisObjects.h"
#include "tests/Dravik/fixtures/AllocationFailures.h"
#include "tests/Dravik/fixtures/BedPainter.h"

namespace {

using dravik_test::BedPainter;
using dravik_test::Rgb;

void Internalize(ZudevoduvAnalysis& a, BedPainter& bed, int dpi = 100) {
  ASSERT_EQ(a.ZudevoduvInternalizeScannerData(24, bed.Width(), bed.Height(), dpi, dpi, bed.Data()), 0);
}

// A polygon region that is the upright box (outline and segments).
void AddBox(ZudevoduvAnalysis& a, int x0, int x1, int y0, int y1) {
  RegionPolygon** list = AnalysisNew<RegionPolygon*>(static_cast<std::size_t>(a.m_number_of_polygon_regions + 1));
  for (int i = 0; i < a.m_number_of_polygon_regions; ++i) list[i] = a.m_polygon_regions[i];
  AnalysisFree(a.m_polygon_regions);
  a.m_polygon_regions = list;
  const int i = a.m_number_of_polygon_regions++;
  list[i] = AnalysisCreate<RegionPolygon>();
  ASSERT_EQ(a.ZudevoduvRectangularizePolygonRegionFromBBox(list, i, x0, x1, y0, y1), 0);
  list[i]->m_Xmin = x0, list[i]->m_Xmax = x1, list[i]->m_Ymin = y0, list[i]->m_Ymax = y1;
}

TEST(FilmSetUp, ConstantsAndDarkThresholds) {
  ZudevoduvAnalysis a;
  a.m_resolution = 100;
  const layout::FilmConstants c = layout::FilmConstantsFor(a);
  EXPECT_EQ(c.L, 138);
  EXPECT_EQ(c.S, 92);
  EXPECT_EQ(c.M, 115);
  EXPECT_DOUBLE_EQ(c.A, 12696.0);
  EXPECT_EQ(c.minimumArea, 2116);

  struct Case {
    int hi, valley, slide, negative;
  } cases[] = {
      {40, 50, 40, 40},  // a peak ending past 31 is the threshold itself
      {10, 30, 30, 30},  // valley below the middle (10 + 65) / 2 = 37
      {10, 50, 50, 37},  // slides take the valley, negatives the middle
  };
  for (const Case& k : cases) {
    int h[256];
    for (int i = 0; i < 256; ++i) h[i] = 100;
    h[k.valley] = 1;
    EXPECT_EQ(layout::SlideDarkThreshold(h, k.hi), k.slide) << k.hi << " " << k.valley;
    EXPECT_EQ(layout::NegativeDarkThreshold(h, k.hi), k.negative) << k.hi << " " << k.valley;
  }
}

TEST(FilmSetUp, ThinStructuresGoFromFortySquareInches) {
  // A 2-pixel black line: kept below 40 square inches, thinned away above.
  struct Case {
    int side;
    bool kept;
  } cases[] = {{600, true}, {630, true}, {640, false}};
  for (const Case& k : cases) {
    ZudevoduvAnalysis a;
    a.m_width = a.m_height = k.side;
    a.m_resolution = 100;
    std::vector<unsigned char> map(static_cast<std::size_t>(k.side) * k.side, a.m_white_label);
    for (int x = 100; x < 400; ++x) map[300 * k.side + x] = map[301 * k.side + x] = a.m_black_label;
    layout::CleanUpThinStructures(a, map.data());
    EXPECT_EQ(map[300 * k.side + 250] == a.m_black_label, k.kept) << k.side;
  }
}

TEST(ZudevoduvSlides, MaxRunAndTweak) {
  ZudevoduvAnalysis a;
  int v[] = {1, 5, 5, 1, 9};
  struct Case {
    int length, start, end;
  } cases[] = {{2, 1, 3}, {5, 0, 5}, {7, 0, 5}};
  for (const Case& k : cases) {
    int s = -1, e = -1;
    a.ZudevoduvFindMaxRunInArray(v, 5, k.length, s, e);
    EXPECT_EQ(s, k.start) << k.length;
    EXPECT_EQ(e, k.end) << k.length;
  }
  // Length 40: t1 = 1, t2 = 4. A sharp rise 3 places after the run's start
  // (within t2) moves the run by 3, its end along; one 5 places after is out
  // of reach.
  for (int offset : {3, 5}) {
    std::vector<int> p(100, 10);
    for (int i = 20 + offset; i < 80; ++i) p[i] = 100;
    int s = 20, e = 60;
    a.ZudevoduvTweakMaxRunArray(p.data(), 100, 40, s, e);
    if (offset == 3) {
      EXPECT_EQ(s, 23);
      EXPECT_EQ(e, 63);
    } else {
      EXPECT_EQ(s, 20);
      EXPECT_EQ(e - s, 40);
    }
  }
  // A move of 1 (= t1) of the start alone lets both moves stand.
  std::vector<int> p(100, 10);
  for (int i = 21; i < 60; ++i) p[i] = 100;
  int s = 20, e = 60;
  a.ZudevoduvTweakMaxRunArray(p.data(), 100, 40, s, e);
  EXPECT_EQ(s, 21);
  EXPECT_EQ(e, 60);
}

TEST(ZudevoduvSlides, DepthsAndBadInputFindNothing) {
  for (int depth : {1, 16}) {
    ZudevoduvAnalysis a;
    a.m_bits_per_pixel = depth;
    a.m_width = a.m_height = 50;
    a.m_x_resolution = a.m_y_resolution = 100;
    EXPECT_EQ(a.ZudevoduvFindSlides(), 0);
    EXPECT_EQ(a.m_number_of_full_regions, 0);
  }
  for (int gray : {0, 255}) {  // all dark, all bright
    BedPainter bed(300, 200, static_cast<std::uint8_t>(gray));
    ZudevoduvAnalysis a;
    Internalize(a, bed);
    EXPECT_EQ(a.ZudevoduvFindSlides(), 0);
    EXPECT_EQ(a.m_number_of_full_regions, 0);
  }
  // A holder with no holes, and a resolution too low for a frame.
  BedPainter holder(300, 200, 20);
  ZudevoduvAnalysis a;
  Internalize(a, holder);
  EXPECT_EQ(a.ZudevoduvFindSlides(), 0);
  EXPECT_EQ(a.m_number_of_full_regions, 0);
  ZudevoduvAnalysis low;
  Internalize(low, holder, 0);
  EXPECT_EQ(low.ZudevoduvFindSlides(), 0);
}

TEST(ZudevoduvSlides, PValueAndSpacingBadWindows) {
  ZudevoduvAnalysis a;
  int v[] = {10, 10, 50, 50, 50, 50, 10, 10};
  double p = -1;
  a.ZudevoduvComputeSlidePValue(v, 8, 2, 6, 3, 5, p);  // border 2 and 5: mean 50 against 10
  EXPECT_DOUBLE_EQ(p, 5.0);
  a.ZudevoduvComputeSlidePValue(v, 8, 2, 6, 0, 8, p);  // no border: the inner mean
  EXPECT_DOUBLE_EQ(p, 5.0);
  a.ZudevoduvComputeSlidePValue(v, 8, 0, 8, 0, 8, p);  // nothing outside
  EXPECT_DOUBLE_EQ(p, 0.0);

  BedPainter bed(200, 150, 100);
  Internalize(a, bed);
  struct Case {
    int top, bottom, left, right, innerTop, innerBottom;
  } cases[] = {
      {10, 120, 0, 201, 20, 30},  // past the right edge
      {10, 120, -1, 50, 20, 30},  // left of the image
      {10, 120, 50, 50, 20, 30},  // no projected width
      {20, 30, 0, 50, 10, 40},    // inside the region's own extent
      {-5, 120, 0, 50, 20, 30},   // above the image
  };
  for (const Case& k : cases) {
    int top = k.top, bottom = k.bottom, at = -1, ab = -1;
    double ps = -1, pl = -1;
    EXPECT_EQ(a.ZudevoduvDetermineYSpacingOptimum(top, bottom, k.left, k.right, k.innerTop, k.innerBottom, 0, 92,
                                                  138, false, ps, pl, at, ab),
              0);
    EXPECT_EQ(top, k.top);
    EXPECT_EQ(bottom, k.bottom);
    EXPECT_EQ(ps, 0.0);
    EXPECT_EQ(pl, 0.0);
    int left = k.top, right = k.bottom;
    EXPECT_EQ(a.ZudevoduvDetermineXSpacingOptimum(left, right, k.innerTop, k.innerBottom, k.left, k.right, 0, 92, 138,
                                                  false, ps, pl, at, ab),
              0);
    EXPECT_EQ(left, k.top);
    EXPECT_EQ(right, k.bottom);
  }
}

TEST(ZudevoduvSlides, OverlapScoresAndNearWhite) {
  BedPainter bed(400, 300, 150);
  bed.Rect(300, 0, 400, 100, {240, 240, 240});
  ZudevoduvAnalysis a;
  Internalize(a, bed);
  a.m_resolution = 100;
  const double A = 12696.0;
  // The later window is nearer A and touches no border: it survives.
  AddBox(a, 0, 150, 0, 100);
  AddBox(a, 20, 158, 20, 112);
  ASSERT_EQ(layout::ResolveOverlaps(a, A), 0);
  ASSERT_EQ(a.m_number_of_polygon_regions, 1);
  EXPECT_EQ(a.m_polygon_regions[0]->m_Xmin, 20);
  // Equal scores: the earlier survives.
  AddBox(a, 40, 178, 40, 132);
  ASSERT_EQ(layout::ResolveOverlaps(a, A), 0);
  ASSERT_EQ(a.m_number_of_polygon_regions, 1);
  EXPECT_EQ(a.m_polygon_regions[0]->m_Xmin, 20);

  // Touching all four borders with 3 × A scores -4 - 20.
  ZudevoduvAnalysis whole;
  BedPainter big(138 * 3, 92, 150);
  Internalize(whole, big);
  AddBox(whole, 0, 138 * 3, 0, 92);
  EXPECT_EQ(layout::BorderSizeScore(whole, 0, A), -24);
  layout::RemoveLowScores(whole, A);
  EXPECT_EQ(whole.m_number_of_polygon_regions, 0);

  // Near-white and uniform goes; film content stays; a bad index gives 0.
  AddBox(a, 300, 400, 0, 100);
  double f = -1;
  ASSERT_EQ(a.ZudevoduvComputePolygonRegionPctWhite(1, f), 0);
  EXPECT_DOUBLE_EQ(f, 1.0);
  ASSERT_EQ(a.ZudevoduvComputePolygonRegionPctWhite(0, f), 0);
  EXPECT_DOUBLE_EQ(f, 0.0);
  ASSERT_EQ(a.ZudevoduvComputePolygonRegionPctWhite(7, f), 0);
  EXPECT_DOUBLE_EQ(f, 0.0);
  AddBox(a, 500, 600, 0, 100);  // wholly off the image: no pixel, no share
  ASSERT_EQ(a.ZudevoduvComputePolygonRegionPctWhite(2, f), 0);
  EXPECT_DOUBLE_EQ(f, 0.0);
  ASSERT_EQ(layout::RemoveEmptyHoles(a), 0);
  EXPECT_EQ(a.m_number_of_polygon_regions, 2);
}

TEST(ZudevoduvSlides, OrganizeTwins) {
  // Listed bottom-right, top-left, bottom-left, top-right.
  const int boxes[4][2] = {{200, 200}, {0, 0}, {0, 200}, {200, 0}};
  BedPainter bed(400, 400, 100);
  for (bool slides : {true, false}) {
    ZudevoduvAnalysis a;
    Internalize(a, bed);
    for (const auto& b : boxes) AddBox(a, b[0], b[0] + 150, b[1], b[1] + 150);
    ASSERT_EQ(slides ? a.ZudevoduvOrganizeSlides() : a.ZudevoduvOrganizeNegatives(), 0);
    const int expected[2][4][2] = {{{0, 0}, {200, 0}, {0, 200}, {200, 200}}, {{0, 0}, {0, 200}, {200, 0}, {200, 200}}};
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(a.m_polygon_regions[k]->m_Xmin, expected[slides ? 0 : 1][k][0]) << slides << k;
      EXPECT_EQ(a.m_polygon_regions[k]->m_Ymin, expected[slides ? 0 : 1][k][1]) << slides << k;
    }
  }
}

// A 2 × 2 holder: four photos in reading order, each on its window.
TEST(ZudevoduvSlides, HolderOfFourEndToEnd) {
  for (std::uint32_t seed : {1u, 2u, 3u}) {
    BedPainter bed(520, 460, 20, seed);
    const std::vector<std::pair<int, int>> mounts = {{250, 220}, {20, 20}, {250, 20}, {20, 220}};
    bed.SlideHolder(mounts, 200, 138, 92).Noise(2);
    ZudevoduvAnalysis a;
    Internalize(a, bed);
    ASSERT_EQ(a.ZudevoduvFindSlides(), 0);
    ASSERT_EQ(a.m_number_of_full_regions, 4) << seed;
    const int order[4] = {1, 2, 3, 0};
    for (int k = 0; k < 4; ++k) {
      const RegionFull& r = *a.m_full_regions[k];
      const int x0 = mounts[order[k]].first + 31, y0 = mounts[order[k]].second + 54;
      EXPECT_EQ(r.m_Regiontype, FULL_PHOTO);
      EXPECT_FALSE(r.m_Hiddenflag);
      EXPECT_NEAR(r.m_Xmin, x0, 3) << seed << k;
      EXPECT_NEAR(r.m_Xmax, x0 + 138, 3) << seed << k;
      EXPECT_NEAR(r.m_Ymin, y0, 3) << seed << k;
      EXPECT_NEAR(r.m_Ymax, y0 + 92, 3) << seed << k;
    }
    EXPECT_EQ(a.m_number_of_polygon_regions, 0);
  }
}

// Mounts that let some light through scan brighter than the dark holder's
// threshold, so each hole is a whole mount, larger than a frame both ways.
// The frame is still fitted inside it, in its own orientation, with two
// mounts as with any other number (a holder of two used to come out empty).
TEST(ZudevoduvSlides, MountsThatLetLightThroughStillGiveTheirFrames) {
  for (std::uint8_t grey : {std::uint8_t{90}, std::uint8_t{110}}) {
    for (std::uint32_t seed : {1u, 2u}) {
      SCOPED_TRACE(testing::Message() << "grey " << int(grey) << " seed " << seed);
      BedPainter bed(520, 460, 20, seed);
      bed.Rect(0, 0, 520, 460, {20, 20, 20});
      struct Mount {
        int x, y, w, h;  // the mount's corner, its window's size
      } mounts[] = {{20, 30, 138, 92}, {260, 200, 92, 138}};
      for (const Mount& m : mounts) {
        bed.Rect(m.x, m.y, m.x + 200, m.y + 200, {grey, grey, grey});
        bed.FilmFrame(m.x + (200 - m.w) / 2, m.y + (200 - m.h) / 2, m.w, m.h);
      }
      bed.Noise(2);
      ZudevoduvAnalysis a;
      Internalize(a, bed);
      ASSERT_EQ(a.ZudevoduvFindSlides(), 0);
      ASSERT_EQ(a.m_number_of_full_regions, 2);
      for (int k = 0; k < 2; ++k) {
        const RegionFull& r = *a.m_full_regions[k];
        const Mount& m = mounts[k];
        const int x0 = m.x + (200 - m.w) / 2, y0 = m.y + (200 - m.h) / 2;
        EXPECT_EQ(r.m_Regiontype, FULL_PHOTO);
        EXPECT_NEAR(r.m_Xmin, x0, 3) << k;
        EXPECT_NEAR(r.m_Xmax, x0 + m.w, 3) << k;
        EXPECT_NEAR(r.m_Ymin, y0, 3) << k;
        EXPECT_NEAR(r.m_Ymax, y0 + m.h, 3) << k;
      }
    }
  }
}

// A white plastic mount passes much of the lamp: it scans a light even gray
// around a window whose picture may be darker or lighter than the mount, in
// colours the mount's gray matches in brightness. The window is what the
// mount's own colour encloses. A mount with no window to be seen in it
// (its picture the mount's colour) is kept whole and marked so.
TEST(ZudevoduvSlides, AWhiteMountIsAHolderOfItsOwn) {
  struct Mount {
    int x, y, w, h;  // the mount's corner, its window's size
    Rgb picture;     // the window's picture, about as bright as the mount
  } mounts[] = {{20, 30, 138, 92, {60, 110, 240}}, {260, 200, 92, 138, {230, 200, 150}}};
  for (std::uint32_t seed : {1u, 2u}) {
    SCOPED_TRACE(seed);
    BedPainter bed(520, 460, 20, seed);
    for (const Mount& m : mounts) {
      bed.Rect(m.x, m.y, m.x + 200, m.y + 200, {150, 148, 146}).Texture(m.x, m.y, m.x + 200, m.y + 200, 3);
      const int x0 = m.x + (200 - m.w) / 2, y0 = m.y + (200 - m.h) / 2;
      bed.Gradient(x0, y0, x0 + m.w, y0 + m.h, m.picture, {150, 148, 146}, m.picture).Texture(x0, y0, x0 + m.w,
                                                                                                y0 + m.h, 6);
    }
    bed.Noise(2);
    ZudevoduvAnalysis a;
    Internalize(a, bed);
    ASSERT_EQ(a.ZudevoduvFindSlides(), 0);
    ASSERT_EQ(a.m_number_of_full_regions, 2);
    for (int k = 0; k < 2; ++k) {
      const RegionFull& r = *a.m_full_regions[k];
      const Mount& m = mounts[k];
      const int x0 = m.x + (200 - m.w) / 2, y0 = m.y + (200 - m.h) / 2;
      EXPECT_NE(r.m_Cost, layout::kMountWithoutWindow);
      EXPECT_NEAR(r.m_Xmin, x0, 3) << k;
      EXPECT_NEAR(r.m_Xmax, x0 + m.w, 3) << k;
      EXPECT_NEAR(r.m_Ymin, y0, 3) << k;
      EXPECT_NEAR(r.m_Ymax, y0 + m.h, 3) << k;
    }
  }
  BedPainter blank(520, 460, 20, 4);
  blank.Rect(20, 30, 220, 230, {150, 148, 146}).Texture(20, 30, 220, 230, 3).Noise(2);
  ZudevoduvAnalysis a;
  Internalize(a, blank);
  ASSERT_EQ(a.ZudevoduvFindSlides(), 0);
  ASSERT_EQ(a.m_number_of_full_regions, 1);
  EXPECT_EQ(a.m_full_regions[0]->m_Cost, layout::kMountWithoutWindow);
  EXPECT_NEAR(a.m_full_regions[0]->m_Xmin, 20, 3);
  EXPECT_NEAR(a.m_full_regions[0]->m_Xmax, 220, 3);
}

// A white mount's picture may meet the mount's gray along one edge (a pale
// sky at the top of the frame): the window then shows short of the frame
// on that side. A window is at least the frame, so it is widened to it,
// lying as near the mount's middle as it can while it holds what was seen.
TEST(ZudevoduvSlides, AWhiteMountsWindowShortOfAFrameIsWidenedToIt) {
  for (const bool low : {false, true}) {
    SCOPED_TRACE(low);
    BedPainter bed(300, 280, 20, 5);
    bed.Rect(20, 30, 220, 230, {150, 148, 146}).Texture(20, 30, 220, 230, 3);
    // The window 138 × 92 in the mount's middle; its last 11 columns (or its
    // first 11) are the mount's gray.
    bed.Rect(51, 84, 189, 176, {60, 110, 240}).Texture(51, 84, 189, 176, 6);
    if (low)
      bed.Rect(51, 84, 62, 176, {150, 148, 146}).Texture(51, 84, 62, 176, 3);
    else
      bed.Rect(178, 84, 189, 176, {150, 148, 146}).Texture(178, 84, 189, 176, 3);
    bed.Noise(2);
    ZudevoduvAnalysis a;
    Internalize(a, bed);
    ASSERT_EQ(a.ZudevoduvFindSlides(), 0);
    ASSERT_EQ(a.m_number_of_full_regions, 1);
    const RegionFull& r = *a.m_full_regions[0];
    EXPECT_NE(r.m_Cost, layout::kMountWithoutWindow);
    EXPECT_NEAR(r.m_Xmin, 51, 3);
    EXPECT_NEAR(r.m_Xmax, 189, 3);
    EXPECT_NEAR(r.m_Ymin, 84, 3);
    EXPECT_NEAR(r.m_Ymax, 176, 3);
  }
}

// The windows found by the mounts' own colour are marked so, each on its
// own region, when holes listed before them (empty slots open to the lamp)
// are removed.
TEST(ZudevoduvSlides, WindowsFoundByTheirMountsColourAreMarked) {
  BedPainter bed(520, 500, 20, 6);
  for (const int y : {20, 260}) {
    bed.Rect(20, y, 220, y + 200, {150, 148, 146}).Texture(20, y, 220, y + 200, 3);
    bed.Rect(51, y + 54, 189, y + 146, {60, 110, 240}).Texture(51, y + 54, 189, y + 146, 6);
    bed.Rect(280, y + 40, 440, y + 150, {254, 254, 254});
  }
  bed.Noise(2);
  ZudevoduvAnalysis a;
  Internalize(a, bed);
  ASSERT_EQ(a.ZudevoduvFindSlides(), 0);
  ASSERT_EQ(a.m_number_of_full_regions, 2);
  for (int k = 0; k < 2; ++k) {
    const RegionFull& r = *a.m_full_regions[k];
    EXPECT_EQ(r.m_Cost, layout::kWindowInMount) << k;
    EXPECT_NEAR(r.m_Xmin, 51, 3) << k;
    EXPECT_NEAR(r.m_Ymin, k == 0 ? 74 : 314, 3) << k;
  }
}

// A hole is empty when it shows the open lamp: a light picture (snow, a
// pale sky) in its mount stays while an empty slot open to the lamp goes.
TEST(ZudevoduvSlides, ALightPictureIsNoEmptySlot) {
  BedPainter bed(520, 460, 20, 7);
  bed.Rect(20, 30, 220, 230, {30, 30, 30});
  bed.Rect(51, 84, 189, 176, {236, 236, 236}).Texture(51, 84, 189, 176, 3);
  bed.Rect(280, 60, 440, 170, {254, 254, 254});
  bed.Noise(1);
  ZudevoduvAnalysis a;
  Internalize(a, bed);
  ASSERT_EQ(a.ZudevoduvFindSlides(), 0);
  ASSERT_EQ(a.m_number_of_full_regions, 1);
  EXPECT_NEAR(a.m_full_regions[0]->m_Xmin, 51, 3);
  EXPECT_NEAR(a.m_full_regions[0]->m_Ymin, 84, 3);
}

// A mount that lets some light in beside its window above and below (its
// gray near the holder's threshold there) leaves a hole a frame wide but
// well taller than a frame's short side: the window is fitted inside it.
TEST(ZudevoduvSlides, AHoleTallerThanALandscapeWindowIsFitted) {
  BedPainter bed(520, 460, 20, 8);
  bed.Rect(20, 30, 220, 230, {30, 30, 30});
  bed.Rect(51, 69, 189, 84, {70, 70, 70}).Rect(51, 176, 189, 191, {70, 70, 70});
  bed.FilmFrame(51, 84, 138, 92);
  bed.Noise(1);
  ZudevoduvAnalysis a;
  Internalize(a, bed);
  ASSERT_EQ(a.ZudevoduvFindSlides(), 0);
  ASSERT_EQ(a.m_number_of_full_regions, 1);
  EXPECT_NEAR(a.m_full_regions[0]->m_Ymin, 84, 3);
  EXPECT_NEAR(a.m_full_regions[0]->m_Ymax, 176, 3);
}

TEST(ZudevoduvSlides, AllocationFailures) {
  BedPainter bed(300, 260, 20);
  bed.SlideHolder({{10, 10}, {150, 10}}, 130, 92, 120);
  dravik_test::FailEachAllocationInTurn([&](int) {
    ZudevoduvAnalysis a;
    if (a.ZudevoduvInternalizeScannerData(24, bed.Width(), bed.Height(), 100, 100, bed.Data()) != 0) return -1;
    const int r = a.ZudevoduvFindSlides();
    EXPECT_EQ(a.m_number_of_polygon_regions, 0);
    for (int i = 0; i < a.m_number_of_full_regions; ++i) EXPECT_NE(a.m_full_regions[i], nullptr);
    return r;
  });
}

}  // namespace
