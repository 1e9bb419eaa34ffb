/*
 * Paints synthetic scans of a scanner bed and checks that FindSprocketStrips recovers a film
 * strip's direction, skew, middle line and width, and returns nothing where no rows of holes show.
 * A painted bed goes through Darkest, which turns its RGB pixels into the single plane the finder
 * reads. The resolution handed to PaintRebateStrip has to be the one handed to the finder, because
 * the expected sizes are millimetres converted with it.
 */
#include "Dravik/toolkit/TMAFormatSprockets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/Dravik/fixtures/BedPainter.h"
#include "tests/Dravik/fixtures/RebateStrips.h"

namespace {

using dravik_test::BedPainter;
using dravik_test::RebateStrip;

constexpr int kRes = 75;
constexpr double kDegree = 3.14159265358979323846 / 180.0;

// Keeps the smallest of a pixel's three channels, reading the bed as packed RGB with no padding
// between rows. The width is widened before the multiplication so that the size is not computed in
// int.
std::vector<unsigned char> Darkest(const BedPainter& bed) {
  std::vector<unsigned char> out(static_cast<std::size_t>(bed.Width()) * bed.Height());
  const std::vector<unsigned char>& p = bed.Pixels();
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = std::min({p[3 * i], p[3 * i + 1], p[3 * i + 2]});
  return out;
}

TEST(SprocketStrips, TheHoleRowsGiveTheStripAndItsSkew) {
  struct Case {
    const char* what;
    bool alongX;
    double degrees;
    std::uint8_t around;  // the lamp beside the film, or a dark holder
    bool negative;
  };
  const Case cases[] = {
      {"negative down y on the glass", false, 0.0, 254, true},
      {"negative down y, 1.5 degrees", false, 1.5, 254, true},
      {"negative down y in a holder, -1 degree", false, -1.0, 8, true},
      {"positive along x, 0.7 degrees", true, 0.7, 254, false},
      {"positive down y in a holder, -1.5 degrees", false, -1.5, 8, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BedPainter bed(c.alongX ? 480 : 240, c.alongX ? 240 : 560, c.around, 5);
    RebateStrip s;
    s.cx = bed.Width() / 2.0;
    s.cy = bed.Height() / 2.0;
    s.frames = c.alongX ? 3 : 4;
    s.alongX = c.alongX;
    s.degrees = c.degrees;
    s.negative = c.negative;
    if (!c.negative) s.base = {30, 28, 26};
    dravik_test::PaintRebateStrip(bed, s, kRes);
    bed.Noise(2);
    const std::vector<unsigned char> darkest = Darkest(bed);
    const std::vector<SprocketStrip> found = FindSprocketStrips(darkest.data(), bed.Width(), bed.Height(), kRes);
    // An assertion rather than an expectation, so that found[0] is not read from an empty result.
    ASSERT_EQ(found.size(), 1u);
    const SprocketStrip& f = found[0];
    EXPECT_EQ(f.alongX, c.alongX);
    EXPECT_NEAR(f.skew, c.degrees * kDegree, 0.3 * kDegree);
    // The middle line passes through the strip's centre.
    const double off = (s.cx - f.cx) * f.nx + (s.cy - f.cy) * f.ny;
    EXPECT_NEAR(off, 0.0, 1.5);
    // 29.0 mm at 75 pixels an inch is 85.6 pixels across the whole span.
    EXPECT_NEAR(2 * f.halfSpan, 29.0 * kRes / 25.4, 2.0);
    // Four frames of 38.0 mm are about 449 pixels, so a run longer than 359 passes and the ends
    // may fall short.
    EXPECT_GT(f.to - f.from, 0.8 * s.frames * 38.0 * kRes / 25.4);
  }
}

TEST(SprocketStrips, NoRowsNoStrip) {
  // Frames in a holder that hides the rebates, slides in mounts, open lamp,
  // and a strip too coarse to show its holes.
  BedPainter covered(240, 560, 8, 2);
  covered.FilmStripDown(80, 40, 4, 71, 106, 6, 12, 200).Noise(2);
  BedPainter slides(300, 300, 20, 3);
  slides.SlideHolder({{10, 10}, {160, 10}, {10, 160}}, 130, 103, 69).Rect(170, 170, 280, 240, {254, 254, 254});
  BedPainter lamp(200, 200, 254, 4);
  for (BedPainter* bed : {&covered, &slides, &lamp}) {
    const std::vector<unsigned char> darkest = Darkest(*bed);
    EXPECT_TRUE(FindSprocketStrips(darkest.data(), bed->Width(), bed->Height(), kRes).empty());
  }
  BedPainter coarse(80, 200, 254, 6);
  RebateStrip s;
  s.cx = 40, s.cy = 100;
  // Painted and searched at the same 25, so the strip has its true scale and just the detail is
  // lost.
  dravik_test::PaintRebateStrip(coarse, s, 25);
  const std::vector<unsigned char> darkest = Darkest(coarse);
  EXPECT_TRUE(FindSprocketStrips(darkest.data(), coarse.Width(), coarse.Height(), 25).empty());
  EXPECT_TRUE(FindSprocketStrips(nullptr, 10, 10, kRes).empty());
}

}  // namespace
