#include <gtest/gtest.h>

#include <cmath>

#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "tests/Dravik/fixtures/MapPainter.h"

namespace {

using dravik_test::MapPainter;

constexpr double kDegree = 3.14159265358979323846 / 180.0;

// Marks along a line at `degrees` from (x0, y0): `count` marks `pitch`
// apart, each `length` × `height`. Every mark gets a white pixel at its
// centre, as a scanned mark has its specks: a block without any white is
// solid however small it is.
void Marks(MapPainter& page, double x0, double y0, double degrees, int count, double pitch, double length,
           double height, int glyphs) {
  const double c = std::cos(degrees * kDegree), s = std::sin(degrees * kDegree);
  for (int k = 0; k < count; ++k) {
    const double cx = x0 + c * (pitch * k + length / 2), cy = y0 + s * (pitch * k + length / 2);
    page.Ink(0);
    if (glyphs <= 1) {
      page.TurnedRect(cx, cy, length, height, degrees);
    } else {
      // Glyphs of a word, 2 pixels apart.
      const double glyph = (length - 2.0 * (glyphs - 1)) / glyphs;
      for (int g = 0; g < glyphs; ++g) {
        const double along = -length / 2 + glyph / 2 + g * (glyph + 2.0);
        page.TurnedRect(cx + c * along, cy + s * along, glyph, height, degrees);
      }
    }
    page.At(static_cast<int>(cx), static_cast<int>(cy)) = 255;
  }
}

TEST(ZudevoduvZoningPhases, FramedBoxTurnedParagraphAndDashedRule) {
  MapPainter page(900, 1000, 1, 255);
  // A dark frame whose white field holds seven bars of text.
  page.Ink(0).Rect(100, 80, 700, 480);
  page.Ink(255).Rect(200, 180, 600, 380);
  page.Ink(0);
  for (int k = 0; k < 7; ++k) page.Rect(220, 190 + 26 * k, 580, 202 + 26 * k);
  // A paragraph of ten lines of six words, turned by 1.5 degrees as a
  // whole: each line starts a little further left.
  const double c = std::cos(1.5 * kDegree), s = std::sin(1.5 * kDegree);
  for (int line = 0; line < 10; ++line) Marks(page, 120 - s * 20 * line, 560 + c * 20 * line, 1.5, 6, 55, 38, 8, 5);
  // A dashed rule on the same slant: eight dashes 40 × 4, 15 apart.
  Marks(page, 100, 880, 1.5, 8, 55, 40, 4, 1);

  ZudevoduvAnalysis a;
  ASSERT_EQ(a.ZudevoduvInternalizeScannerData(8, page.Width(), page.Height(), 150, 150, page.Data()), 0);
  a.m_resolution = 150;
  ASSERT_EQ(a.ZudevoduvThreshold(), 0);
  ASSERT_EQ(a.ZudevoduvFindSolids(), 0);
  ASSERT_EQ(a.ZudevoduvSkewDetect(), 0);
  ASSERT_EQ(a.ZudevoduvFindNonsolids(), 0);

  ASSERT_GT(a.m_number_of_polygon_regions, 0);
  const RegionPolygon& frame = *a.m_polygon_regions[0];
  EXPECT_TRUE(frame.m_Solidflag);
  EXPECT_EQ(frame.m_Regionmodality, 3);
  EXPECT_EQ(frame.m_Xmin, 100);
  EXPECT_EQ(frame.m_Ymin, 80);

  int content = 0, rules = 0, solids = 0;
  for (int i = 1; i < a.m_number_of_polygon_regions; ++i) {
    const RegionPolygon& r = *a.m_polygon_regions[i];
    solids += r.m_Solidflag ? 1 : 0;
    if (r.m_Xmin >= 200 && r.m_Xmax <= 600 && r.m_Ymin >= 180 && r.m_Ymax <= 380) ++content;
    if (r.m_Ymin >= 870 && r.m_Regionmodality == 1) {
      ++rules;
      EXPECT_LE(r.m_Xmin, 101);
      EXPECT_GE(r.m_Xmax, 100 + 7 * 55 + 39);
    }
  }
  EXPECT_EQ(content, 7);
  EXPECT_EQ(solids, 0);
  EXPECT_EQ(rules, 1);
  EXPECT_NEAR(a.m_Skew, 1.5 * kDegree, 0.25 * kDegree);
}

}  // namespace
