// Strips whose rebates show: both film finders give the frames between the
// hole rows, cut at the base between them, turned with the strip.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "tests/Dravik/fixtures/BedPainter.h"
#include "tests/Dravik/fixtures/RebateStrips.h"

namespace {

using dravik_test::BedPainter;
using dravik_test::PaintedFrame;
using dravik_test::RebateStrip;

// One resolution serves both the painter and the finders, so millimetres on the bed and in the
// analysis agree. At 75 pixels an inch a gap of 2.0 mm is 2.0 / 25.4 × 75, about 5.9 pixels.
constexpr int kRes = 75;
constexpr double kRadiansToDegrees = 180.0 / 3.14159265358979323846;

// The negative flag picks the film that is painted, not the finder: each case goes through both
// finders, which must agree with the painting either way.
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
      // Only positives replace the base colour, here with a near-black one; negatives keep the
      // base that RebateStrip starts with.
      if (!c.negative) s.base = {24, 22, 20};
      const std::vector<PaintedFrame> truth = dravik_test::PaintRebateStrip(bed, s, kRes);
      bed.Noise(2);
      ZudevoduvAnalysis a;
      ASSERT_EQ(a.ZudevoduvInternalizeScannerData(24, bed.Width(), bed.Height(), kRes, kRes, bed.Data()), 0);
      ASSERT_EQ(finder == 0 ? a.ZudevoduvFindNegatives() : a.ZudevoduvAnalyzePositiveStrips(), 0);
      // This has to stop the test on a mismatch, because the loop below indexes the region list up
      // to s.frames.
      ASSERT_EQ(a.m_number_of_full_regions, s.frames);
      for (int k = 0; k < s.frames; ++k) {
        const RegionFull& r = *a.m_full_regions[k];
        EXPECT_FALSE(r.m_Hiddenflag);
        EXPECT_NEAR(r.m_Skew * kRadiansToDegrees, c.degrees, 0.3) << k;
        // The regions may come in another order than the painted frames, so each region is scored
        // against every frame and its best overlap counts.
        double best = 0.0;
        for (const PaintedFrame& f : truth)
          best = std::max(best, dravik_test::FrameOverlap(f, r.m_Xmin, r.m_Ymin, r.m_Xmax, r.m_Ymax,
                                                          r.m_Skew * kRadiansToDegrees));
        EXPECT_GE(best, 0.9) << k;
      }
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
  // The patch runs from a sixth of the height below the centre to half of it: for a height of 90
  // that is 15 to 45, the last 30 rows. The added 1 makes up for the cast cutting off the
  // fraction.
  bed.Rect(static_cast<int>(last.cx - last.w / 2), static_cast<int>(last.cy + last.h / 6),
           static_cast<int>(last.cx + last.w / 2 + 1), static_cast<int>(last.cy + last.h / 2 + 1), s.base);
  bed.Noise(2);
  ZudevoduvAnalysis a;
  ASSERT_EQ(a.ZudevoduvInternalizeScannerData(24, bed.Width(), bed.Height(), kRes, kRes, bed.Data()), 0);
  ASSERT_EQ(a.ZudevoduvFindNegatives(), 0);
  ASSERT_EQ(a.m_number_of_full_regions, 5);
  // Here the position in the list does matter: region 4 is compared with the last painted frame
  // alone, upright, hence the angle 0.0.
  const RegionFull& r = *a.m_full_regions[4];
  EXPECT_GE(dravik_test::FrameOverlap(last, r.m_Xmin, r.m_Ymin, r.m_Xmax, r.m_Ymax, 0.0), 0.9);
}

}  // namespace
