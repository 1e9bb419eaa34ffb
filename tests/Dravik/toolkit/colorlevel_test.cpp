/*
 * Checks the level, 0, 2 or 3, that CColorLevel gives to a rectangle of an RGB image, and the
 * pixel counters behind it. The tests paint an image with BedPainter, call FindColorLevel and read
 * the counters that the object keeps. The same counters can be filled one pixel at a time through
 * HLSMeasurements and RGBMeasurements, which gives a second way to reach a region's numbers. Two
 * stored scan settings also change the level.
 */
#include "Dravik/toolkit/ColorLevel.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "Dravik/config/AnalysisSlot.h"
#include "Dravik/toolkit/AnalysisAlloc.h"
#include "tests/Dravik/config/AnalysisFixture.h"
#include "tests/Dravik/fixtures/BedPainter.h"

namespace {

using dravik_test::AnalysisTest;
using dravik_test::BedPainter;
namespace S = AnalysisSlot;

class ColorLevelTest : public AnalysisTest {};

// A 4 × 6-inch region at 75 dpi: 300 × 450 = 135,000 pixels.
constexpr tagRECT kPhoto{20, 10, 320, 460};

// Paints 24 discs in 4 columns and 6 rows, 75 pixels apart, from (50, 40) to (275, 415), with one
// tone per column. The texture comes last so that it lies over the discs as well as the ground.
void ColourPhoto(BedPainter& bed) {
  bed.Rect(kPhoto.left, kPhoto.top, kPhoto.right, kPhoto.bottom, {40, 90, 160});
  const dravik_test::Rgb tones[] = {{200, 60, 40}, {60, 170, 70}, {230, 200, 50}, {150, 60, 150}};
  for (int i = 0; i < 24; ++i)
    bed.Disc(kPhoto.left + 30 + (i % 4) * 75, kPhoto.top + 30 + (i / 4) * 75, 28, tones[i % 4]);
  bed.Texture(kPhoto.left, kPhoto.top, kPhoto.right, kPhoto.bottom, 10);
}

// Rows of a tone `tone` with every `every`-th pixel of tone `other`.
void Toned(BedPainter& bed, dravik_test::Rgb tone, dravik_test::Rgb other, int every) {
  for (int y = kPhoto.top; y < kPhoto.bottom; ++y)
    for (int x = kPhoto.left; x < kPhoto.right; ++x) {
      // The factor 7 shifts the pattern from row to row so that the other tone does not form
      // vertical stripes. With `every` 16, row 10 has its first such pixel at x = 26 and row 11 at
      // x = 35.
      const dravik_test::Rgb c = (x + y * 7) % every == 0 ? other : tone;
      bed.Rect(x, y, x + 1, y + 1, c);
    }
}

TEST_F(ColorLevelTest, Regions) {
  struct Case {
    const char* name;
    std::function<void(BedPainter&)> paint;
    tagRECT rect;
    int want;
  };
  // The small cases show that size matters: 9 gray pixels give 3, but 50 of the same gray give 2.
  // A rectangle with no pixel in the image also gives 3, and one that reaches past the edges is
  // judged by the part inside.
  const std::vector<Case> cases = {
      {"white", [](BedPainter&) {}, kPhoto, 0},
      {"half dark, half light gray",
       [](BedPainter& b) {
         // Row 235 is the middle of the region, so each gray fills 67,500 pixels.
         b.Rect(kPhoto.left, kPhoto.top, kPhoto.right, 235, {80, 80, 80})
             .Rect(kPhoto.left, 235, kPhoto.right, kPhoto.bottom, {180, 180, 180});
       },
       kPhoto, 0},
      {"colour photo of 135,000 pixels", ColourPhoto, kPhoto, 3},
      // A faint brown cast, a twentieth a little stronger: the gray decision
      // with the colour counters zeroed; the same cast in blue is colour.
      {"sepia",
       [](BedPainter& b) {
         Toned(b, {115, 100, 85}, {130, 100, 70}, 16);
       },
       kPhoto, 2},
      {"blue cast",
       [](BedPainter& b) {
         // These are the sepia tones with red and blue exchanged. The spread between the channels
         // is the same, 30 and 60, so the hue alone makes the result differ.
         Toned(b, {85, 100, 115}, {70, 100, 130}, 16);
       },
       kPhoto, 3},
      {"9 pixels",
       [](BedPainter& b) {
         b.Rect(0, 0, 3, 3, {128, 128, 128});
       },
       tagRECT{0, 0, 3, 3}, 3},
      {"50 gray pixels",
       [](BedPainter& b) {
         b.Rect(0, 0, 10, 5, {128, 128, 128});
       },
       tagRECT{0, 0, 10, 5}, 2},
      {"rectangle past the image", ColourPhoto, tagRECT{-50, -50, 2000, 2000}, 3},
      {"rectangle off the image", ColourPhoto, tagRECT{900, 900, 1000, 1000}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BedPainter bed(340, 480, 255, 9);
    c.paint(bed);
    CColorLevel level(bed.Data(), bed.Width(), bed.Height(), bed.Stride());
    EXPECT_EQ(level.FindColorLevel(c.rect), c.want);
  }
}

TEST_F(ColorLevelTest, LargeRegionsAreCountedInFull) {
  BedPainter bed(340, 480, 255, 9);
  ColourPhoto(bed);
  CColorLevel level(bed.Data(), bed.Width(), bed.Height(), bed.Stride());
  level.FindColorLevel(kPhoto);
  const CColorLevel::Counters& c = level.Counts();
  EXPECT_EQ(level.Area(), 135000);
  // The six classes add up to the area, so each pixel is counted in exactly one of them. The first
  // term is widened to 64 bits so that the sum is formed in that type.
  EXPECT_EQ(static_cast<std::int64_t>(c.white) + c.black + c.lightNeutral + c.darkNeutral + c.colour + c.tinted,
            135000);
  // More than 65536 colour pixels are required, a count that would wrap in a 16-bit counter.
  EXPECT_GT(c.colour, 65536u);
  // Without the region's copy the image is measured in place, alike.
  FailAllocationForTests(1);
  EXPECT_EQ(level.FindColorLevel(kPhoto), 3);
  EXPECT_EQ(level.Counts().colour, c.colour);
  ResetAllocationFailureForTests();
}

TEST_F(ColorLevelTest, GrayConvertedOrTransparencyScans) {
  // A scan converted to gray gives 2 even for the colour photo, with or without the transparency
  // setting. The transparency setting alone leaves the photo at 3.
  for (auto [gray, xpa, want] : {std::tuple{1, 0, 2}, std::tuple{1, 1, 2}, std::tuple{0, 1, 3}}) {
    cDataCollab::CoPutValue(S::grayConverted, gray);
    cDataCollab::CoPutValue(S::scannerUseXPA, xpa);
    BedPainter bed(340, 480, 255, 9);
    ColourPhoto(bed);
    CColorLevel level(bed.Data(), bed.Width(), bed.Height(), bed.Stride());
    EXPECT_EQ(level.FindColorLevel(kPhoto), want) << gray << xpa;
    BedPainter white(340, 480, 255, 9);
    CColorLevel whiteLevel(white.Data(), white.Width(), white.Height(), white.Stride());
    // With either setting on, a blank white region no longer gives 0: it gets the same level as
    // the photo under the same settings.
    EXPECT_EQ(whiteLevel.FindColorLevel(kPhoto), xpa ? (gray ? 2 : 3) : 2);
  }
}

// A region's measurement remembers what it made of the colours it met:
// every counter must be what measuring each pixel on its own gives, over a
// region of many colours, many of them repeated.
TEST_F(ColorLevelTest, RegionCountsAreThePixelsCounts) {
  BedPainter bed(340, 480, 128, 5);
  bed.Noise(127);
  ColourPhoto(bed);
  bed.Noise(6);
  CColorLevel region(bed.Data(), bed.Width(), bed.Height(), bed.Stride());
  region.FindColorLevel({0, 0, 340, 480});
  // This object does not run FindColorLevel; its counters come from the single-pixel calls alone.
  CColorLevel pixels(bed.Data(), bed.Width(), bed.Height(), bed.Stride());
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 340; ++x) {
      const unsigned char* p = bed.Data() + static_cast<std::size_t>(y) * bed.Stride() + 3 * x;
      // Both calls are needed for each pixel. The first fills the hue, saturation and lightness
      // bins with the achromatic and lightWarm counts, the second the classes by RGB value, such
      // as colour, tinted and black.
      pixels.HLSMeasurements(p);
      pixels.RGBMeasurements(p);
    }
  const CColorLevel::Counters &a = region.Counts(), &b = pixels.Counts();
  EXPECT_EQ(a.white, b.white);
  EXPECT_EQ(a.black, b.black);
  EXPECT_EQ(a.lightNeutral, b.lightNeutral);
  EXPECT_EQ(a.darkNeutral, b.darkNeutral);
  EXPECT_EQ(a.colour, b.colour);
  EXPECT_EQ(a.tinted, b.tinted);
  EXPECT_EQ(a.lightWarm, b.lightWarm);
  EXPECT_EQ(a.achromatic, b.achromatic);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(a.saturation[i], b.saturation[i]) << i;
  for (int i = 0; i < 10; ++i) EXPECT_EQ(a.lightness[i], b.lightness[i]) << i;
  for (int i = 0; i < 12; ++i) EXPECT_EQ(a.hue[i], b.hue[i]) << i;
}

TEST_F(ColorLevelTest, PixelMeasurements) {
  BedPainter bed(4, 4, 0);
  CColorLevel level(bed.Data(), 4, 4, 12);
  EXPECT_EQ(level.Mode(), 2);
  const unsigned char red[3] = {255, 0, 0}, gray[3] = {200, 200, 200}, tan[3] = {210, 190, 160};
  level.HLSMeasurements(red);
  // Pure red is fully saturated and falls in the last of the ten saturation bins.
  EXPECT_EQ(level.Counts().saturation[9], 1);
  EXPECT_EQ(level.Counts().lightness[5], 1);  // L 127
  EXPECT_EQ(level.Counts().hue[0], 1);
  level.HLSMeasurements(gray);
  EXPECT_EQ(level.Counts().achromatic, 1);
  // A light gray has no hue and counts as achromatic, yet it is counted in lightWarm too.
  EXPECT_EQ(level.Counts().lightWarm, 1);
  level.HLSMeasurements(tan);  // L 185, hue 36
  // The hue circle is split into 12 bins of 30 degrees, so hue 36 falls in bin 1.
  EXPECT_EQ(level.Counts().hue[1], 1);
  EXPECT_EQ(level.Counts().lightWarm, 2);
  level.RGBMeasurements(red);
  level.RGBMeasurements(gray);
  const unsigned char tint[3] = {128, 122, 118}, dark[3] = {100, 100, 100}, black[3] = {10, 20, 63};
  level.RGBMeasurements(tint);
  level.RGBMeasurements(dark);
  level.RGBMeasurements(black);
  level.RGBMeasurements(tan);
  const CColorLevel::Counters& c = level.Counts();
  // Red and tan are the two colours. The channels of `tint` differ by only 10, which makes it
  // tinted instead, and the two even grays are split by brightness: 200 is light and 100 is dark.
  EXPECT_EQ(c.colour, 2u);
  EXPECT_EQ(c.lightNeutral, 1u);
  EXPECT_EQ(c.tinted, 1u);
  EXPECT_EQ(c.darkNeutral, 1u);
  EXPECT_EQ(c.black, 1u);
  level.Init();
  EXPECT_EQ(level.Counts().colour, 0u);
}

}  // namespace
