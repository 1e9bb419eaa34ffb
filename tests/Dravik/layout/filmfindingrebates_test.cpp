// Strips whose rebates show: both film finders give the frames between the
// hole rows, cut at the base between them, turned with the strip.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "tests/Dravik/fixtures/BedPainter.h"
#include "tests/Dravik/fixtures/RebateStrips.h"

namespace {

using dravik_test::BedPainter;
using dravik_test::PaintedFrame;
using dravik_test::RebateStrip;

constexpr int kRes = 75;
constexpr double kRadiansToDegrees = 180.0 / 3.14159265358979323846;

struct Case {
  const char* what;
  bool negative;
  bool alongX;
  double degrees;
  std::uint8_t around;  // lamp on the glass, or a dark holder
  double gapMm;
};

const Case kCases[] = {
    {"negatives down y on the glass", true, false, 0.0, 254, 2.0},
    {"negatives down y on the glass, 1.5 degrees", true, false, 1.5, 254, 1.2},
    {"negatives down y in a holder, -1.2 degrees", true, false, -1.2, 8, 3.0},
    {"negatives along x, -0.5 degrees", true, true, -0.5, 254, 2.0},
    {"positives down y on the glass, -1.5 degrees", false, false, -1.5, 254, 2.0},
    {"positives down y in a holder", false, false, 0.0, 8, 1.5},
    {"positives along x, 1 degree", false, true, 1.0, 254, 2.5},
};

TEST(RebateStripFrames, BothFindersCutTheFramesBetweenTheHoleRows) {
  for (const Case& c : kCases)
    for (int finder = 0; finder < 2; ++finder) {
      SCOPED_TRACE(testing::Message() << c.what << (finder == 0 ? ", negative finder" : ", positive-strip finder"));
      BedPainter bed(c.alongX ? 420 : 260, c.alongX ? 260 : 640, c.around, 11);
      RebateStrip s;
      s.cx = bed.Width() / 2.0;
      s.cy = bed.Height() / 2.0;
      s.frames = c.alongX ? 3 : 5;
      s.alongX = c.alongX;
      s.degrees = c.degrees;
      s.gapMm = c.gapMm;
      s.negative = c.negative;
      if (!c.negative) s.base = {24, 22, 20};
      const std::vector<PaintedFrame> truth = dravik_test::PaintRebateStrip(bed, s, kRes);
      bed.Noise(2);
      ZudevoduvAnalysis a;
      ASSERT_EQ(a.ZudevoduvInternalizeScannerData(24, bed.Width(), bed.Height(), kRes, kRes, bed.Data()), 0);
      ASSERT_EQ(finder == 0 ? a.ZudevoduvFindNegatives() : a.ZudevoduvAnalyzePositiveStrips(), 0);
      ASSERT_EQ(a.m_number_of_full_regions, s.frames);
      for (int k = 0; k < s.frames; ++k) {
        const RegionFull& r = *a.m_full_regions[k];
        EXPECT_FALSE(r.m_Hiddenflag);
        EXPECT_NEAR(r.m_Skew * kRadiansToDegrees, c.degrees, 0.3) << k;
        double best = 0.0;
        for (const PaintedFrame& f : truth)
          best = std::max(best, dravik_test::FrameOverlap(f, r.m_Xmin, r.m_Ymin, r.m_Xmax, r.m_Ymax,
                                                          r.m_Skew * kRadiansToDegrees));
        EXPECT_GE(best, 0.9) << k;
      }
    }
}

// Pictures that show little of themselves: a band across the middle of one
// that matches the base (a dark slide's shadow, a thin negative's sky), and
// one that shows only two small lights (a night scene): each is one frame
// of the strip's length where its pitch puts it.
TEST(RebateStripFrames, FaintAndSplitPicturesAreWholeFrames) {
  for (bool lightsOnly : {false, true}) {
    SCOPED_TRACE(lightsOnly ? "a frame of two lights" : "a frame split by a band of base");
    BedPainter bed(260, 640, 254, 13);
    RebateStrip s;
    s.cx = 130, s.cy = 320, s.frames = 5;
    const std::vector<PaintedFrame> truth = dravik_test::PaintRebateStrip(bed, s, kRes);
    const PaintedFrame& f = truth[lightsOnly ? 0 : 2];
    const int x0 = static_cast<int>(f.cx - f.w / 2), x1 = static_cast<int>(f.cx + f.w / 2 + 1);
    const int y0 = static_cast<int>(f.cy - f.h / 2), y1 = static_cast<int>(f.cy + f.h / 2 + 1);
    if (lightsOnly) {
      bed.Rect(x0, y0, x1, y1, s.base);
      bed.Disc(f.cx - 10, f.cy - 20, 4, {40, 40, 60}).Disc(f.cx + 12, f.cy + 25, 3, {50, 45, 60});
    } else {
      bed.Rect(x0, y0 + 30, x1, y0 + 40, s.base);
    }
    bed.Noise(2);
    ZudevoduvAnalysis a;
    ASSERT_EQ(a.ZudevoduvInternalizeScannerData(24, bed.Width(), bed.Height(), kRes, kRes, bed.Data()), 0);
    ASSERT_EQ(a.ZudevoduvFindNegatives(), 0);
    ASSERT_EQ(a.m_number_of_full_regions, 5);
    for (int k = 0; k < 5; ++k) {
      const RegionFull& r = *a.m_full_regions[k];
      EXPECT_GE(dravik_test::FrameOverlap(truth[static_cast<std::size_t>(k)], r.m_Xmin, r.m_Ymin, r.m_Xmax, r.m_Ymax,
                                          0.0),
                0.9)
          << k;
      // Every frame as long as the camera's gate, 36 mm, within 3 %.
      EXPECT_NEAR((r.m_Ymax - r.m_Ymin) / (36.0 * kRes / 25.4), 1.0, 0.03) << k;
    }
  }
}

// A holder window that hides the rebates but shows a margin of the film's
// base beside the frames: the frames are cut where the base shows across
// the window, by all three finders (positive film reaches the slide
// finder), a thin frame whose lower half matches the base among them.
TEST(WindowStripFrames, CoveredStripsAreCutAtTheirBase) {
  struct Case {
    const char* what;
    std::uint8_t base;
    int finder;  // 0 negatives, 1 positive strips, 2 slides
  } cases[] = {{"negative", 225, 0}, {"positive, strip finder", 90, 1}, {"positive, slide finder", 90, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BedPainter bed(240, 560, 8, 21);
    bed.FilmStripDown(84, 40, 4, 71, 106, 6, 8, c.base);
    // The second frame's lower half as pale as the base (a thin sky).
    bed.Rect(84, 40 + 112 + 53, 155, 40 + 112 + 106, {c.base, c.base, c.base});
    bed.Noise(2);
    ZudevoduvAnalysis a;
    ASSERT_EQ(a.ZudevoduvInternalizeScannerData(24, bed.Width(), bed.Height(), kRes, kRes, bed.Data()), 0);
    const int r = c.finder == 0 ? a.ZudevoduvFindNegatives()
                                : c.finder == 1 ? a.ZudevoduvAnalyzePositiveStrips() : a.ZudevoduvFindSlides();
    ASSERT_EQ(r, 0);
    ASSERT_EQ(a.m_number_of_full_regions, 4);
    for (int k = 0; k < 4; ++k) {
      const RegionFull& f = *a.m_full_regions[k];
      EXPECT_NEAR(f.m_Xmin, 84, 2) << k;
      EXPECT_NEAR(f.m_Xmax, 155, 2) << k;
      EXPECT_NEAR(f.m_Ymin, 40 + 112 * k, 2) << k;
      EXPECT_NEAR(f.m_Ymax, 40 + 112 * k + 106, 2) << k;
    }
  }
}

// A holder window a little wider than the frames shows the inner part of
// the sprocket holes, or more of them, but not the rebates outside them,
// painted at 300 dpi and averaged down to the analysis' 75 as a preview
// is: the base is read where the film is bare, never on a hole's blurred
// edge nor on the holder.
TEST(WindowStripFrames, AWindowShowingPartOfTheHoles) {
  for (bool negative : {true, false})
    for (double halfMm : {14.0, 14.2, 15.2}) {
      SCOPED_TRACE(testing::Message() << (negative ? "negative " : "positive ") << halfMm);
      BedPainter fine(960, 2400, 30, 22);
      RebateStrip s;
      s.cx = 480, s.cy = 1200, s.frames = 4, s.negative = negative;
      if (!negative) s.base = {90, 90, 90};
      std::vector<PaintedFrame> truth = dravik_test::PaintRebateStrip(fine, s, 4 * kRes);
      const int x0 = static_cast<int>(480 - halfMm * 4 * kRes / 25.4), x1 = static_cast<int>(480 + halfMm * 4 * kRes / 25.4);
      fine.Rect(0, 0, x0, 2400, {30, 30, 30}).Rect(x1, 0, 960, 2400, {30, 30, 30});
      BedPainter bed(240, 600, 30, 22);
      for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 240; ++x)
          for (int c = 0; c < 3; ++c) {
            int sum = 0;
            for (int dy = 0; dy < 4; ++dy)
              for (int dx = 0; dx < 4; ++dx) sum += fine.At(4 * x + dx, 4 * y + dy)[c];
            bed.At(x, y)[c] = static_cast<unsigned char>((sum + 8) / 16);
          }
      bed.Noise(2);
      for (PaintedFrame& f : truth) f.cx /= 4, f.cy /= 4, f.w /= 4, f.h /= 4;
      ZudevoduvAnalysis a;
      ASSERT_EQ(a.ZudevoduvInternalizeScannerData(24, bed.Width(), bed.Height(), kRes, kRes, bed.Data()), 0);
      ASSERT_EQ(negative ? a.ZudevoduvFindNegatives() : a.ZudevoduvFindSlides(), 0);
      ASSERT_EQ(a.m_number_of_full_regions, 4);
      for (int k = 0; k < 4; ++k) {
        const RegionFull& r = *a.m_full_regions[k];
        EXPECT_GE(dravik_test::FrameOverlap(truth[static_cast<std::size_t>(k)], r.m_Xmin, r.m_Ymin, r.m_Xmax,
                                            r.m_Ymax, 0.0),
                  0.9)
            << k;
      }
    }
}

// Two dark frames in a row, each showing only a light or two smaller than
// a speck of dust would make a frame, and a frame that fades into the base
// at its end before a frame seen whole: every frame lies on the strip's
// pitch, none pushes a frame seen whole aside.
TEST(RebateStripFrames, DarkFramesInARowKeepTheStripsPitch) {
  BedPainter bed(260, 640, 254, 14);
  RebateStrip s;
  s.cx = 130, s.cy = 320, s.frames = 5, s.negative = false, s.base = {30, 28, 26}, s.gapMm = 1.5;
  const std::vector<PaintedFrame> truth = dravik_test::PaintRebateStrip(bed, s, kRes);
  auto blank = [&](const PaintedFrame& f) {
    bed.Rect(static_cast<int>(f.cx - f.w / 2), static_cast<int>(f.cy - f.h / 2), static_cast<int>(f.cx + f.w / 2 + 1),
             static_cast<int>(f.cy + f.h / 2 + 1), s.base);
  };
  blank(truth[2]);
  blank(truth[3]);
  bed.Disc(truth[2].cx - 8, truth[2].cy - 30, 3, {220, 220, 200}).Disc(truth[2].cx + 10, truth[2].cy + 35, 3, {200, 210, 230});
  bed.Disc(truth[3].cx, truth[3].cy + 10, 7, {230, 230, 230});
  // The second frame's last third as dark as the base.
  const PaintedFrame& f = truth[1];
  bed.Rect(static_cast<int>(f.cx - f.w / 2), static_cast<int>(f.cy + f.h / 6), static_cast<int>(f.cx + f.w / 2 + 1),
           static_cast<int>(f.cy + f.h / 2 + 1), s.base);
  bed.Noise(2);
  ZudevoduvAnalysis a;
  ASSERT_EQ(a.ZudevoduvInternalizeScannerData(24, bed.Width(), bed.Height(), kRes, kRes, bed.Data()), 0);
  ASSERT_EQ(a.ZudevoduvAnalyzePositiveStrips(), 0);
  ASSERT_EQ(a.m_number_of_full_regions, 5);
  for (int k = 0; k < 5; ++k) {
    const RegionFull& r = *a.m_full_regions[k];
    EXPECT_GE(dravik_test::FrameOverlap(truth[static_cast<std::size_t>(k)], r.m_Xmin, r.m_Ymin, r.m_Xmax, r.m_Ymax, 0.0),
              0.9)
        << k;
  }
}

// The end of a frame whose start matches the base and the start of the next
// frame, split in two by a band as pale as the base, lie within one frame
// length but in two places of the strip's pitch: they are two frames.
TEST(RebateStripFrames, PiecesOfTwoFramesAreNotOne) {
  BedPainter bed(260, 640, 254, 15);
  RebateStrip s;
  s.cx = 130, s.cy = 320, s.frames = 5, s.gapMm = 1.0;
  const std::vector<PaintedFrame> truth = dravik_test::PaintRebateStrip(bed, s, kRes);
  auto base = [&](const PaintedFrame& f, double from, double to) {
    bed.Rect(static_cast<int>(f.cx - f.w / 2), static_cast<int>(f.cy - f.h / 2 + from * f.h),
             static_cast<int>(f.cx + f.w / 2 + 1), static_cast<int>(f.cy - f.h / 2 + to * f.h), s.base);
  };
  base(truth[1], 0.0, 0.6);
  base(truth[2], 0.3, 0.42);
  bed.Noise(2);
  ZudevoduvAnalysis a;
  ASSERT_EQ(a.ZudevoduvInternalizeScannerData(24, bed.Width(), bed.Height(), kRes, kRes, bed.Data()), 0);
  ASSERT_EQ(a.ZudevoduvFindNegatives(), 0);
  ASSERT_EQ(a.m_number_of_full_regions, 5);
  for (int k = 0; k < 5; ++k) {
    const RegionFull& r = *a.m_full_regions[k];
    EXPECT_GE(dravik_test::FrameOverlap(truth[static_cast<std::size_t>(k)], r.m_Xmin, r.m_Ymin, r.m_Xmax, r.m_Ymax, 0.0),
              0.9)
        << k;
  }
}

// A frame between two seen whole that shows only a detail some way in from
// its start: the strip's gap is measured between the frames seen whole,
// however many frames lie between them, never from where the detail begins,
// and the frame lies on that pitch.
TEST(RebateStripFrames, TheGapIsMeasuredBetweenFramesSeenWhole) {
  BedPainter bed(260, 480, 254, 16);
  RebateStrip s;
  s.cx = 130, s.cy = 240, s.frames = 3, s.gapMm = 1.5;
  const std::vector<PaintedFrame> truth = dravik_test::PaintRebateStrip(bed, s, kRes);
  const double mm = kRes / 25.4;
  const PaintedFrame& f = truth[1];
  const int left = static_cast<int>(f.cx - f.w / 2), right = static_cast<int>(f.cx + f.w / 2 + 1);
  const int top = static_cast<int>(f.cy - f.h / 2);
  bed.Rect(left, top, right, static_cast<int>(f.cy + f.h / 2 + 1), s.base);
  bed.Rect(left + static_cast<int>(4 * mm), top + static_cast<int>(3.5 * mm), right - static_cast<int>(6 * mm),
           top + static_cast<int>(9.5 * mm), {90, 60, 40});
  bed.Noise(2);
  ZudevoduvAnalysis a;
  ASSERT_EQ(a.ZudevoduvInternalizeScannerData(24, bed.Width(), bed.Height(), kRes, kRes, bed.Data()), 0);
  ASSERT_EQ(a.ZudevoduvFindNegatives(), 0);
  ASSERT_EQ(a.m_number_of_full_regions, 3);
  for (int k = 0; k < 3; ++k) {
    const RegionFull& r = *a.m_full_regions[k];
    EXPECT_GE(dravik_test::FrameOverlap(truth[static_cast<std::size_t>(k)], r.m_Xmin, r.m_Ymin, r.m_Xmax, r.m_Ymax, 0.0),
              0.9)
        << k << ": " << r.m_Ymin << " " << r.m_Ymax;
  }
}

TEST(RebateStripFrames, AFrameFadingIntoTheBaseKeepsItsLength) {
  // The last frame of the strip is painted base-coloured over its last
  // third (a thin negative's shadows): it ends where the strip's frames end.
  BedPainter bed(260, 640, 254, 12);
  RebateStrip s;
  s.cx = 130, s.cy = 320, s.frames = 5;
  const std::vector<PaintedFrame> truth = dravik_test::PaintRebateStrip(bed, s, kRes);
  const PaintedFrame& last = truth.back();
  bed.Rect(static_cast<int>(last.cx - last.w / 2), static_cast<int>(last.cy + last.h / 6),
           static_cast<int>(last.cx + last.w / 2 + 1), static_cast<int>(last.cy + last.h / 2 + 1), s.base);
  bed.Noise(2);
  ZudevoduvAnalysis a;
  ASSERT_EQ(a.ZudevoduvInternalizeScannerData(24, bed.Width(), bed.Height(), kRes, kRes, bed.Data()), 0);
  ASSERT_EQ(a.ZudevoduvFindNegatives(), 0);
  ASSERT_EQ(a.m_number_of_full_regions, 5);
  const RegionFull& r = *a.m_full_regions[4];
  EXPECT_GE(dravik_test::FrameOverlap(last, r.m_Xmin, r.m_Ymin, r.m_Xmax, r.m_Ymax, 0.0), 0.9);
}

}  // namespace
