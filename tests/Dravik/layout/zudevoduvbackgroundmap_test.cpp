#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "Dravik/layout/LidBackground.h"
#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "tests/Dravik/fixtures/FlatbedBeds.h"

namespace {

using dravik_test::BedPainter;
using dravik_test::FlatbedBed;

// A map from rows of '#' (black) and '.' (white).
std::vector<unsigned char> MapOf(const std::vector<std::string>& rows) {
  std::vector<unsigned char> map;
  for (const std::string& r : rows)
    for (char c : r) map.push_back(c == '#' ? 1 : 0);
  return map;
}

int Search(ZudevoduvAnalysis& a, std::vector<unsigned char>& mask, int& result) {
  mask.assign(static_cast<std::size_t>(a.m_width) * a.m_height, a.m_white_label);
  a.m_resolution = (a.m_x_resolution + a.m_y_resolution + 1) / 2;
  return a.ZudevoduvFindBackgroundMap(mask.data(), a.m_gray_histogram, 256, a.m_width, a.m_height, a.m_resolution,
                                      result);
}

// The search under the preset range 225 ... 255 (the lid gray the finder is
// told, less 10, up to white) finds one object, trusted, whose box lies
// within `tolerance` pixels of left, top, right, bottom.
void ExpectOneObjectAt(ZudevoduvAnalysis& a, int left, int top, int right, int bottom, int tolerance = 3) {
  a.m_preset_background_low = 225;
  a.m_preset_background_high = 255;
  std::vector<unsigned char> mask;
  int result = -1;
  ASSERT_EQ(Search(a, mask, result), 0);
  EXPECT_GE(result, 1);
  ASSERT_EQ(a.m_number_of_polygon_regions, 1);
  const RegionPolygon& r = *a.m_polygon_regions[0];
  EXPECT_NEAR(r.m_Xmin, left, tolerance);
  EXPECT_NEAR(r.m_Ymin, top, tolerance);
  EXPECT_NEAR(r.m_Xmax, right, tolerance);
  EXPECT_NEAR(r.m_Ymax, bottom, tolerance);
}

TEST(ZudevoduvBackgroundMap, ResultOfEachKindOfBed) {
  struct Case {
    const char* name;
    FlatbedBed bed;
    int result;
  } cases[] = {
      {"two photos on the lid", FlatbedBed(21), 2},
      {"one page-sized object on a legal bed", FlatbedBed(22, 638, 1050), 1},
      {"no uniform lid", FlatbedBed(23), 0},
  };
  cases[0].bed.Photo({200, 250, 300, 210, 4.0, {40, 90, 160}}).Photo({420, 600, 260, 340, -7.5, {150, 60, 50}});
  cases[1].bed.PlainPhoto(15, 15, 623, 1000, {200, 190, 170});  // 106 square inches
  cases[0].bed.Noise(3);
  cases[1].bed.Noise(3);
  cases[2].bed.Painter().Gradient(0, 0, 638, 825, {250, 250, 250}, {120, 120, 120}, {180, 180, 180});
  cases[2].bed.PlainPhoto(0, 0, 560, 700, {60, 80, 120});
  for (Case& c : cases) {
    ZudevoduvAnalysis a;
    ASSERT_EQ(c.bed.Load(a), 0);
    std::vector<unsigned char> mask;
    int result = -1;
    ASSERT_EQ(Search(a, mask, result), 0) << c.name;
    EXPECT_EQ(result, c.result) << c.name;
    if (c.result == 2) {
      EXPECT_EQ(a.m_number_of_polygon_regions, 2);
      ASSERT_NE(a.m_background_map, nullptr);
    }
  }
}

TEST(ZudevoduvBackgroundMap, OnAFullBedThePiecesOfAPrintAreJoinedButNeighboursAreNot) {
  // Four 3.5 x 5 inch prints 0.2 inch apart fill the bed. The upper two are
  // turned by 3 degrees, so that their boxes overlap; the last one is as light as the lid
  // in a notch open at its bottom edge, with two specks of colour in the
  // notch, so the lid match sees it in three pieces.
  FlatbedBed bed(41);
  const int w = 262, h = 375, gap = 15, left = 42, top = 30;
  const dravik_test::Rgb colours[4] = {{40, 90, 160}, {150, 60, 50}, {60, 130, 70}, {120, 50, 130}};
  std::vector<std::vector<int>> boxes;
  for (int k = 0; k < 4; ++k) {
    const int x0 = left + (k % 2) * (w + gap), y0 = top + (k / 2) * (h + gap);
    const double turn = k < 2 ? 3.0 : 0.0;
    bed.Photo({x0 + w / 2.0, y0 + h / 2.0, static_cast<double>(w), static_cast<double>(h), turn, colours[k]});
    boxes.push_back({x0, y0, x0 + w, y0 + h});
  }
  const std::vector<int>& p = boxes[3];
  bed.Painter()
      .Rect(p[0] + 20, p[1] + 20, p[2] - 20, p[3], {235, 235, 235})
      .Rect(p[0] + 30, p[3] - 60, p[0] + 90, p[3] - 10, {200, 40, 40})
      .Rect(p[2] - 90, p[3] - 60, p[2] - 30, p[3] - 10, {40, 40, 200});
  bed.Noise(3);
  ZudevoduvAnalysis a;
  ASSERT_EQ(bed.Load(a), 0);
  std::vector<unsigned char> mask;
  int result = -1;
  ASSERT_EQ(Search(a, mask, result), 0);
  EXPECT_EQ(result, 2);
  ASSERT_EQ(a.m_number_of_polygon_regions, 4);
  std::vector<std::vector<int>> found;
  for (int i = 0; i < 4; ++i) {
    const RegionPolygon& r = *a.m_polygon_regions[i];
    found.push_back({r.m_Xmin, r.m_Ymin, r.m_Xmax, r.m_Ymax});
  }
  std::sort(found.begin(), found.end(), [](const auto& u, const auto& v) {
    return u[1] / 100 != v[1] / 100 ? u[1] < v[1] : u[0] < v[0];
  });
  // The turned prints' boxes reach about 10 pixels beyond the upright ones.
  for (int k = 0; k < 4; ++k)
    for (int s = 0; s < 4; ++s) EXPECT_NEAR(found[k][s], boxes[k][s], k < 2 ? 14 : 4) << k << " " << s;
}

TEST(ZudevoduvBackgroundMap, BadInputAndTheEmptyMask) {
  FlatbedBed bed(3, 120, 100);
  bed.Noise(2);
  ZudevoduvAnalysis a;
  ASSERT_EQ(bed.Load(a), 0);
  std::vector<unsigned char> mask(120 * 100, 0);
  int result = 7;
  a.m_resolution = 0;
  EXPECT_EQ(a.ZudevoduvFindBackgroundMap(mask.data(), nullptr, 256, 120, 100, 75, result), 0);
  a.m_resolution = 75;
  EXPECT_EQ(a.ZudevoduvFindBackgroundMap(mask.data(), nullptr, 256, 0, 100, 75, result), 0);
  EXPECT_EQ(a.ZudevoduvFindBackgroundMap(mask.data(), nullptr, 256, 120, -1, 75, result), 0);
  EXPECT_EQ(result, 7);
  EXPECT_EQ(a.m_edge_histogram, nullptr);

  // Nothing but lid: the polygon list stays as it was, the result is 0.
  ASSERT_EQ(Search(a, mask, result), 0);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(a.m_number_of_polygon_regions, 0);
  for (unsigned char v : mask) ASSERT_EQ(v, a.m_white_label);

  // A second search reuses the first edge histogram.
  int* first = a.m_edge_histogram;
  ASSERT_NE(first, nullptr);
  const std::vector<int> counts(first, first + 256);
  ASSERT_EQ(Search(a, mask, result), 0);
  EXPECT_EQ(a.m_edge_histogram, first);
  EXPECT_EQ(std::vector<int>(first, first + 256), counts);
}

TEST(ZudevoduvBackgroundMap, Presets) {
  struct Case {
    const char* name;
    int low, high;
  } cases[] = {
      {"measured", 0, 0},
      {"a preset with a bound 0 is ignored", 0, 255},
      {"a preset far from the lid gives way to the lid's own grays", 20, 40},
  };
  for (const Case& c : cases) {
    FlatbedBed bed(31);
    bed.PlainPhoto(200, 250, 440, 560, {60, 90, 150}).Noise(3);
    ZudevoduvAnalysis a;
    ASSERT_EQ(bed.Load(a), 0);
    // As the crop stores its arguments: a range with a bound 0 is none.
    a.m_preset_background_low = c.low != 0 && c.high != 0 ? c.low : 0;
    a.m_preset_background_high = c.low != 0 && c.high != 0 ? c.high : 0;
    std::vector<unsigned char> mask;
    int result = -1;
    ASSERT_EQ(Search(a, mask, result), 0) << c.name;
    ASSERT_EQ(a.m_number_of_polygon_regions, 1) << c.name;
    const RegionPolygon& r = *a.m_polygon_regions[0];
    EXPECT_NEAR(r.m_Xmin, 200, 3) << c.name;
    EXPECT_NEAR(r.m_Ymax, 560, 3) << c.name;
  }
}

TEST(ZudevoduvBackgroundMap, APresetReachingBelowTheLidStillFindsALightPrint) {
  // A white lid (gray 248) and a pale gray print 24 levels below it: the
  // preset range from 225 (the lid gray the finder is told, less 10) holds
  // both, the grays of the lid's peak only the lid.
  FlatbedBed bed(32);
  bed.Painter().Rect(0, 0, 638, 825, {248, 248, 248}).Rect(150, 200, 450, 650, {224, 224, 224});
  bed.Painter().Texture(150, 200, 450, 650, 3);
  bed.Noise(2);
  ZudevoduvAnalysis a;
  ASSERT_EQ(bed.Load(a), 0);
  a.m_preset_background_low = 225;
  a.m_preset_background_high = 255;
  std::vector<unsigned char> mask;
  int result = -1;
  ASSERT_EQ(Search(a, mask, result), 0);
  EXPECT_EQ(result, 2);
  ASSERT_EQ(a.m_number_of_polygon_regions, 1);
  const RegionPolygon& r = *a.m_polygon_regions[0];
  EXPECT_NEAR(r.m_Xmin, 150, 3);
  EXPECT_NEAR(r.m_Ymax, 650, 3);
}

TEST(ZudevoduvBackgroundMap, APresetReachingAboveAGreyLidKeepsAPrintsLightPartsOffTheLid) {
  // A grey lid under the preset range 225 ... 255 (the lid gray the finder
  // is told, less 10, up to white) and a print whose top half is a light
  // sky above a dark scene: the preset holds the sky, the lid's own grays
  // do not, so the print is found whole and not only its dark half, also
  // where the sky lies only 17 levels above the lid.
  struct Case {
    std::uint8_t lid, sky;
  } cases[] = {{228, 252}, {232, 249}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.sky));
    FlatbedBed bed(33);
    bed.Painter().Rect(0, 0, 638, 825, {c.lid, c.lid, c.lid});
    bed.Painter().Rect(150, 200, 450, 425, {c.sky, c.sky, c.sky}).Rect(150, 425, 450, 650, {90, 110, 80});
    bed.Painter().Texture(150, 425, 450, 650, 12);
    bed.Noise(2);
    ZudevoduvAnalysis a;
    ASSERT_EQ(bed.Load(a), 0);
    a.m_preset_background_low = 225;
    a.m_preset_background_high = 255;
    std::vector<unsigned char> mask;
    int result = -1;
    ASSERT_EQ(Search(a, mask, result), 0);
    ASSERT_EQ(a.m_number_of_polygon_regions, 1);
    const RegionPolygon& r = *a.m_polygon_regions[0];
    EXPECT_NEAR(r.m_Xmin, 150, 3);
    EXPECT_NEAR(r.m_Ymin, 200, 3);
    EXPECT_NEAR(r.m_Ymax, 650, 3);
  }
}

// A preset range that does not hold the lid's gray (the lid gray the finder
// is told, less 10, up to white, over a grey lid or the lid left open) gives
// way to the lid's own grays: each print is one object where it lies, not
// the whole bed and not nothing.
TEST(ZudevoduvBackgroundMap, APresetThatMissesTheLidGivesWayToTheLidsOwnGrays) {
  struct Case {
    const char* name;
    std::uint8_t lid;
    dravik_test::Rgb print;
  } cases[] = {
      {"a light print on a grey lid", 212, {232, 231, 229}},
      {"a soft print on a grey lid", 212, {190, 196, 204}},
      {"the lid open", 40, {150, 120, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FlatbedBed bed(34);
    bed.Painter().Rect(0, 0, 638, 825, {c.lid, c.lid, c.lid});
    bed.Painter().Rect(150, 200, 450, 650, c.print).Texture(150, 200, 450, 650, 4);
    bed.Noise(2);
    ZudevoduvAnalysis a;
    ASSERT_EQ(bed.Load(a), 0);
    ExpectOneObjectAt(a, 150, 200, 450, 650);
  }
}

// Matched by its own grays, a grey lid reaches only as far past them as its
// grain goes: a smooth print with a soft edge a few levels lighter or
// darker than the lid (beyond the lid's noise, within the preset's 8 levels)
// is one object, not lid.
TEST(ZudevoduvBackgroundMap, AGreyLidsOwnGraysReachNoFartherThanItsGrain) {
  struct Case {
    const char* name;
    std::uint8_t print;
  } cases[] = {
      {"a light print 7 levels above the lid", 219},
      {"a soft print 7 levels below the lid", 205},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FlatbedBed bed(41);
    bed.Painter().Rect(0, 0, 638, 825, {212, 212, 212});
    // Its edge rises a level a pixel (a soft edge no busier than the lid).
    for (int k = 0; k < 7; ++k) {
      const auto v = static_cast<std::uint8_t>(212 + (c.print - 212) * (k + 1) / 7);
      bed.Painter().Rect(150 + k, 200 + k, 450 - k, 650 - k, {v, v, v});
    }
    bed.Noise(1);
    ZudevoduvAnalysis a;
    ASSERT_EQ(bed.Load(a, 8), 0);  // in gray, where no hue tells the print from the lid
    ExpectOneObjectAt(a, 150, 200, 450, 650, 7);  // within its soft edge
  }
}

// A page of text lighter than a grey lid within the preset range, filling
// most of the edge bands: the bands' largest peak is the page's paper and
// holds none of the lid's grays, so the lid's own grays stand for it and
// the page is one object where it lies, not the whole bed.
TEST(ZudevoduvBackgroundMap, APageFillingTheBandsOverAGreyLidIsNoLid) {
  FlatbedBed bed(42);
  BedPainter& p = bed.Painter();
  p.Rect(0, 0, 638, 825, {228, 228, 228});
  // The paper lightens across the page, as the lamp's light does.
  for (int x = 45; x < 595; ++x) {
    const auto v = static_cast<std::uint8_t>(244 + 9 * (x - 45) / 550);
    p.Rect(x, 95, x + 1, 800, {v, v, v});
  }
  for (int y = 140; y < 760; y += 16) p.Rect(100, y, 540, y + 3, {40, 40, 40});
  bed.Noise(1);
  ZudevoduvAnalysis a;
  ASSERT_EQ(bed.Load(a), 0);
  ExpectOneObjectAt(a, 45, 95, 595, 800);
}

// A print on a grey lid below the preset range whose left half lies at the
// lid's gray, textured: the match of the lid's own grays takes in many of
// its pixels, but they are busier than the lid ever is, so the print is one
// object, not the light half and specks.
TEST(ZudevoduvBackgroundMap, ATexturedPartOfAPrintAtTheLidsGrayIsNoLid) {
  FlatbedBed bed(40);
  BedPainter& p = bed.Painter();
  p.Rect(0, 0, 638, 825, {212, 212, 212});
  p.Rect(150, 200, 300, 650, {212, 212, 212}).Rect(300, 200, 450, 650, {236, 232, 228});
  p.Texture(150, 200, 450, 650, 16);
  bed.Noise(2);
  ZudevoduvAnalysis a;
  ASSERT_EQ(bed.Load(a), 0);
  ExpectOneObjectAt(a, 150, 200, 450, 650);
}

// A lid whose one side falls off by up to 25 levels (a lamp's fall-off, the
// lid's shadow), under the preset range and without one: the shaded side is
// lid too, and the two prints come back apart, each where it lies. With the
// lid open the tone map stretches the dark end: the room's light falling in
// from one side, twelve scanner levels, spreads the sides 47 grays apart.
TEST(ZudevoduvBackgroundMap, AShadedSideOfTheLidIsLid) {
  struct Case {
    const char* name;
    std::uint8_t lid;
    int shading;
    bool preset;
  } cases[] = {
      {"white lid, 25 darker at the left", 245, 25, true},
      {"white lid, 15 darker at the left, no preset", 245, 15, false},
      {"grey lid, 20 darker at the left", 212, 20, true},
      {"the lid open, 47 darker at the left", 81, 47, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FlatbedBed bed(35);
    BedPainter& p = bed.Painter();
    p.Rect(0, 0, 638, 825, {c.lid, c.lid, c.lid});
    // The shade fades out over the left third of the bed.
    for (int x = 0; x < 213; ++x) {
      const auto v = static_cast<std::uint8_t>(c.lid - c.shading * (213 - x) / 213);
      p.Rect(x, 0, x + 1, 825, {v, v, v});
    }
    p.Rect(60, 80, 330, 455, {150, 80, 60}).Texture(60, 80, 330, 455, 20);
    p.Rect(300, 500, 600, 710, {60, 100, 150}).Texture(300, 500, 600, 710, 20);
    bed.Noise(2);
    ZudevoduvAnalysis a;
    ASSERT_EQ(bed.Load(a), 0);
    if (c.preset) {
      a.m_preset_background_low = 225;
      a.m_preset_background_high = 255;
    }
    std::vector<unsigned char> mask;
    int result = -1;
    ASSERT_EQ(Search(a, mask, result), 0);
    EXPECT_GE(result, 1);
    ASSERT_EQ(a.m_number_of_polygon_regions, 2);
    std::vector<std::vector<int>> boxes;
    for (int i = 0; i < 2; ++i) {
      const RegionPolygon& r = *a.m_polygon_regions[i];
      boxes.push_back({r.m_Xmin, r.m_Ymin, r.m_Xmax, r.m_Ymax});
    }
    std::sort(boxes.begin(), boxes.end(), [](const auto& l, const auto& r) { return l[1] < r[1]; });
    const std::vector<std::vector<int>> expected = {{60, 80, 330, 455}, {300, 500, 600, 710}};
    for (int i = 0; i < 2; ++i)
      for (int k = 0; k < 4; ++k) EXPECT_NEAR(boxes[i][k], expected[i][k], 3) << i << " " << k;
  }
}

// A glare band across a glossy print, saturated, matches as a white lid and
// splits the print in two (here 0.72 x 3.48 in beside 3.20 x 3.48 in of a
// 5 x 3.5 in print): the pieces' outer edges line up, their union is a
// print's size and the strip between them is lighter than the lid, so they
// are one print again. Two whole prints 0.15 in apart stay two, and so do
// two pieces with lid between them. On a lid near white the glare lies
// among the lid's grays, yet a line across it is lighter than any line
// across the lid, whose grain averages away along it; and a band of the
// print's own tones that the match takes for lid, darker than the lid, is
// no lid between the pieces either.
TEST(ZudevoduvBackgroundMap, APrintSplitByAGlareBandIsOnePrint) {
  struct Print {
    int left, top, right, bottom;
  };
  struct Case {
    const char* name;
    std::uint8_t lid, glare;
    std::vector<Print> prints;
    int band;  // the band's first column, 0 for none
    std::vector<Print> found;
  } cases[] = {
      {"a band across a 5 x 3.5 in print", 246, 255, {{100, 150, 475, 412}}, 154, {{100, 150, 475, 412}}},
      {"two 3.5 x 5 in prints 0.15 in apart", 246, 255, {{40, 100, 302, 475}, {313, 100, 575, 475}}, 0,
       {{40, 100, 302, 475}, {313, 100, 575, 475}}},
      {"a piece of lid between two pieces", 246, 255, {{100, 150, 154, 412}, {172, 150, 475, 412}}, 0,
       {{100, 150, 154, 412}, {172, 150, 475, 412}}},
      {"a band 2 levels above a lid near white", 250, 252, {{100, 150, 475, 412}}, 154, {{100, 150, 475, 412}}},
      {"a piece of a lid near white between two pieces", 250, 252, {{100, 150, 154, 412}, {172, 150, 475, 412}}, 0,
       {{100, 150, 154, 412}, {172, 150, 475, 412}}},
      {"a band of the print's own tones, darker than the lid", 246, 239, {{100, 150, 475, 412}}, 154,
       {{100, 150, 475, 412}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FlatbedBed bed(36);
    BedPainter& p = bed.Painter();
    p.Rect(0, 0, 638, 825, {c.lid, c.lid, c.lid});
    for (const Print& r : c.prints)
      p.Rect(r.left, r.top, r.right, r.bottom, {120, 90, 70}).Texture(r.left, r.top, r.right, r.bottom, 20);
    if (c.band != 0) p.Rect(c.band, c.prints[0].top, c.band + 18, c.prints[0].bottom, {c.glare, c.glare, c.glare});
    bed.Noise(2);
    ZudevoduvAnalysis a;
    ASSERT_EQ(bed.Load(a), 0);
    a.m_preset_background_low = 225;
    a.m_preset_background_high = 255;
    std::vector<unsigned char> mask;
    int result = -1;
    ASSERT_EQ(Search(a, mask, result), 0);
    ASSERT_EQ(a.m_number_of_polygon_regions, static_cast<int>(c.found.size()));
    std::vector<std::vector<int>> boxes;
    for (int i = 0; i < a.m_number_of_polygon_regions; ++i) {
      const RegionPolygon& r = *a.m_polygon_regions[i];
      boxes.push_back({r.m_Xmin, r.m_Ymin, r.m_Xmax, r.m_Ymax});
    }
    std::sort(boxes.begin(), boxes.end());
    for (std::size_t i = 0; i < c.found.size(); ++i) {
      const Print& e = c.found[i];
      EXPECT_NEAR(boxes[i][0], e.left, 3) << i;
      EXPECT_NEAR(boxes[i][1], e.top, 3) << i;
      EXPECT_NEAR(boxes[i][2], e.right, 3) << i;
      EXPECT_NEAR(boxes[i][3], e.bottom, 3) << i;
    }
  }
}

// A 5 x 7 in print turned 2 degrees, a glare band with soft edges across it
// 40 percent of the way along: the two pieces are each as large as a print
// and their boxes overlap, and their ragged inner edges reach past each
// other where the band's edges blur; they are one print all the same.
TEST(ZudevoduvBackgroundMap, ATurned5x7SplitByASoftGlareBandIsOnePrint) {
  FlatbedBed bed(39);
  BedPainter& p = bed.Painter();
  p.Rect(0, 0, 638, 825, {246, 246, 246});
  const double cx = 300, cy = 400, w = 375, h = 525, degrees = 2.0;
  p.TurnedRect(cx, cy, w, h, degrees, {120, 90, 70});
  p.Texture(100, 120, 500, 680, 20);
  p.Rect(0, 0, 638, 110, {246, 246, 246}).Rect(0, 690, 638, 825, {246, 246, 246});
  p.Rect(0, 0, 95, 825, {246, 246, 246}).Rect(505, 0, 638, 825, {246, 246, 246});
  p.TurnedRect(cx, cy, w, h, degrees, {120, 90, 70});
  p.Texture(static_cast<int>(cx - w / 2) + 10, static_cast<int>(cy - h / 2) + 10, static_cast<int>(cx + w / 2) - 10,
            static_cast<int>(cy + h / 2) - 10, 20);
  // The band across the print's width, 12 pixels of saturated glare and a
  // blurred edge of 3 either side.
  const double a = degrees * 3.14159265358979323846 / 180.0;
  const double bandY = -h / 2 + 0.4 * h;
  for (int y = 0; y < 825; ++y)
    for (int x = 0; x < 638; ++x) {
      const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
      const double u = dx * std::cos(a) + dy * std::sin(a), v = -dx * std::sin(a) + dy * std::cos(a);
      if (std::fabs(u) > w / 2 || std::fabs(v - bandY) > 9) continue;
      unsigned char* px = p.At(x, y);
      const double t = std::fabs(v - bandY) <= 6 ? 1.0 : (9 - std::fabs(v - bandY)) / 3.0;
      for (int k = 0; k < 3; ++k) px[k] = static_cast<unsigned char>(px[k] + (255 - px[k]) * t);
    }
  bed.Noise(2);
  ZudevoduvAnalysis an;
  ASSERT_EQ(bed.Load(an), 0);
  an.m_preset_background_low = 225;
  an.m_preset_background_high = 255;
  std::vector<unsigned char> mask;
  int result = -1;
  ASSERT_EQ(Search(an, mask, result), 0);
  ASSERT_EQ(an.m_number_of_polygon_regions, 1);
  EXPECT_NEAR(an.m_polygon_regions[0]->m_Sizeinpixels, w * h, 0.03 * w * h);
}

// Regions whose boxes overlap are joined unless each is a whole print of
// some size: two wallet prints turned 3 degrees 0.1 in apart stay two. On a
// full bed a 5 x 7 in print traced in two pieces (the narrow one reaching
// into the other's box through a tongue) is joined, for the union could
// lie within a print of a size people have.
TEST(ZudevoduvBackgroundMap, WholePrintsStayApartAndPiecesOfA5x7AreJoined) {
  {
    SCOPED_TRACE("two wallets");
    FlatbedBed bed(37);
    BedPainter& p = bed.Painter();
    p.Rect(0, 0, 638, 825, {246, 246, 246});
    p.TurnedRect(200, 300, 188, 263, 3.0, {120, 90, 70}).TurnedRect(200 + 188 + 8, 300, 188, 263, 3.0, {70, 100, 130});
    p.Texture(100, 160, 500, 440, 15);
    p.Rect(0, 0, 638, 150, {246, 246, 246}).Rect(0, 450, 638, 825, {246, 246, 246});
    p.Rect(0, 0, 95, 825, {246, 246, 246}).Rect(500, 0, 638, 825, {246, 246, 246});
    bed.Noise(2);
    ZudevoduvAnalysis a;
    ASSERT_EQ(bed.Load(a), 0);
    a.m_preset_background_low = 225;
    a.m_preset_background_high = 255;
    std::vector<unsigned char> mask;
    int result = -1;
    ASSERT_EQ(Search(a, mask, result), 0);
    EXPECT_EQ(a.m_number_of_polygon_regions, 2);
  }
  {
    SCOPED_TRACE("a 5 x 7 in two pieces");
    FlatbedBed bed(38);
    BedPainter& p = bed.Painter();
    const dravik_test::Rgb lid{246, 246, 246}, print{120, 90, 70};
    p.Rect(0, 0, 638, 825, lid);
    p.Rect(30, 30, 405, 555, print).Texture(30, 30, 405, 555, 15);
    // The lid-gray line between the pieces: down at x 320, round a tongue
    // of the narrow piece reaching left to x 280, and down again.
    p.Rect(320, 30, 338, 250, lid).Rect(262, 250, 338, 268, lid).Rect(262, 268, 280, 400, lid);
    p.Rect(262, 400, 338, 418, lid).Rect(320, 418, 338, 555, lid);
    // Two more prints, so that the boxes cover more than half the bed.
    p.Rect(430, 30, 620, 480, {70, 100, 130}).Texture(430, 30, 620, 480, 15);
    p.Rect(30, 600, 620, 800, {90, 130, 70}).Texture(30, 600, 620, 800, 15);
    bed.Noise(2);
    ZudevoduvAnalysis a;
    ASSERT_EQ(bed.Load(a), 0);
    a.m_preset_background_low = 225;
    a.m_preset_background_high = 255;
    std::vector<unsigned char> mask;
    int result = -1;
    ASSERT_EQ(Search(a, mask, result), 0);
    ASSERT_EQ(a.m_number_of_polygon_regions, 3);
    bool whole = false;
    for (int i = 0; i < 3; ++i) {
      const RegionPolygon& r = *a.m_polygon_regions[i];
      whole = whole || (std::abs(r.m_Xmin - 30) <= 3 && std::abs(r.m_Xmax - 405) <= 3 && std::abs(r.m_Ymin - 30) <= 3 &&
                        std::abs(r.m_Ymax - 555) <= 3);
    }
    EXPECT_TRUE(whole);
  }
}

TEST(ZudevoduvBackgroundMap, Hues) {
  struct Case {
    unsigned char r, g, b;
    int hue;
  } cases[] = {
      {0, 0, 0, 0},        {128, 128, 128, 0}, {200, 180, 180, 0},  // grey and weak colour
      {255, 0, 0, 0},      {0, 255, 0, 120},   {0, 0, 255, 240},  {20, 200, 200, 180},  // Gc = Bc, Rc < Gc
      {200, 20, 20, 0},    {255, 255, 0, 60},  {255, 0, 40, 352},
  };
  for (const Case& c : cases) EXPECT_EQ(layout::HueOfPixel(c.r, c.g, c.b), c.hue) << +c.r << "," << +c.g << "," << +c.b;

  // A peak round 0 degrees: bins -8 ... 12 select 352 ... 359 and 0 ... 12.
  bool selected[360];
  layout::SelectHues(-8, 13, selected);
  for (int v = 0; v < 360; ++v) EXPECT_EQ(selected[v], v <= 12 || v >= 352) << v;
  layout::SelectHues(350, 370, selected);
  for (int v = 0; v < 360; ++v) EXPECT_EQ(selected[v], v < 10 || v >= 350) << v;
}

// The hues of many pixels, through the memo of colours met, are the hues
// of the pixels one at a time: over a sweep of the colour cube, then again
// with the memo the first pass filled, the colours in another order.
TEST(ZudevoduvBackgroundMap, HuesOfPixelsMatchHueOfPixel) {
  std::vector<unsigned char> r, g, b;
  for (int x = 0; x < 256; x += 3)
    for (int y = 0; y < 256; y += 5)
      for (int z = 0; z < 256; z += 7) {
        r.push_back(static_cast<unsigned char>(x));
        g.push_back(static_cast<unsigned char>(y));
        b.push_back(static_cast<unsigned char>(z));
      }
  std::vector<std::uint64_t> memo(layout::kHueMemoSlots, 0);
  std::vector<int> hues(r.size(), -1);
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    layout::HuesOfPixels(r.data(), g.data(), b.data(), r.size(), hues.data(), memo.data());
    for (std::size_t i = 0; i < r.size(); ++i)
      ASSERT_EQ(hues[i], layout::HueOfPixel(r[i], g[i], b[i])) << +r[i] << "," << +g[i] << "," << +b[i];
    std::swap(r, b);
  }
}

TEST(ZudevoduvBackgroundMap, Decision) {
  struct Case {
    const char* name;
    double removed, kept, largest;
    int n;
    int result;
  } cases[] = {
      {"little kept", 0.0, 13.0, 13.0, 1, 0},
      {"small objects, clean", 0.4, 14.0, 12.0, 2, 1},
      {"small objects, noisy", 0.9, 14.0, 12.0, 2, 0},
      {"one object above 95 square inches", 0.0, 96.0, 96.0, 1, 1},
      {"one object above 95 square inches with noise", 3.0, 96.0, 96.0, 1, 1},
      {"exactly 13.2", 0.5, 13.2, 13.2, 1, 0},
      {"a photo above 17.5", 0.5, 24.0, 24.0, 1, 2},
      {"between 13.2 and 17.5, clean", 0.2, 15.0, 15.0, 1, 2},
      {"between 13.2 and 17.5, noisy", 0.5, 15.0, 15.0, 1, 1},
      {"much removed but little of the background", 1.2, 30.0, 20.0, 2, 2},
      {"much removed", 2.0, 60.0, 30.0, 2, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(layout::DecideBackgroundResult(c.removed, c.kept, c.largest, c.n, 93.5), c.result) << c.name;
}

TEST(ZudevoduvBackgroundMap, ShortRuns) {
  ZudevoduvAnalysis a;
  const std::vector<std::string> rows = {
      ".........", ".###.....", ".###.....", ".###.....", ".....####",
      ".....####", ".....####", ".....####", "##.......",
  };
  const std::vector<std::string> bigOnly = {
      ".........", ".........", ".........", ".........", ".....####",
      ".....####", ".....####", ".....####", ".........",
  };
  struct Case {
    int maxRun;
    std::vector<std::string> expect;
  } cases[] = {
      {0, rows},
      // The pair in the last row survives the rows but is one pixel high.
      {1, {".........", ".###.....", ".###.....", ".###.....", ".....####", ".....####", ".....####", ".....####",
           "........."}},
      {3, bigOnly},  // a run of exactly 3 goes, one of 4 stays
      {4, std::vector<std::string>(9, ".........")},
  };
  for (const Case& c : cases) {
    std::vector<unsigned char> map = MapOf(rows);
    EXPECT_EQ(a.ZudevoduvRemoveShortRunsInMap(map.data(), 9, 9, c.maxRun), 0);
    EXPECT_EQ(map, MapOf(c.expect)) << c.maxRun;
  }
}

TEST(ZudevoduvBackgroundMap, NarrowBorderRuns) {
  // At 75 dpi on a 100 × 100 map C = min(15, 5, 5) = 5.
  ZudevoduvAnalysis a;
  a.m_resolution = 75;
  std::vector<unsigned char> map(100 * 100, 0);
  for (int x = 0; x < 5; ++x) map[10 * 100 + x] = 1;        // row 10: 5 from the left, kept
  for (int x = 0; x < 4; ++x) map[20 * 100 + x] = 1;        // row 20: 4, cleared
  for (int x = 97; x < 100; ++x) map[30 * 100 + x] = 1;     // row 30: 3 from the right, cleared
  for (int y = 0; y < 4; ++y) map[y * 100 + 50] = 1;        // column 50: 4 from the top, cleared
  for (int y = 40; y < 60; ++y) map[y * 100 + 70] = 1;      // inside: untouched
  std::vector<unsigned char> expect(100 * 100, 0);
  for (int x = 0; x < 5; ++x) expect[10 * 100 + x] = 1;
  for (int y = 40; y < 60; ++y) expect[y * 100 + 70] = 1;
  EXPECT_EQ(a.ZudevoduvRemoveNarrowRegionsPeakMap(map.data(), 100, 100), 0);
  EXPECT_EQ(map, expect);
  a.m_resolution = 2;  // a fifth of an inch rounds to 0: nothing done
  std::vector<unsigned char> small(100 * 100, 0);
  small[0] = 1;
  EXPECT_EQ(a.ZudevoduvRemoveNarrowRegionsPeakMap(small.data(), 100, 100), 0);
  EXPECT_EQ(small[0], 1);
}

TEST(ZudevoduvBackgroundMap, ExtraRegionHistogramAddsUnderWhite) {
  ZudevoduvAnalysis a;
  std::vector<unsigned char> map = MapOf({"#.", ".."});
  std::vector<unsigned char> plane = {9, 4, 4, 200};
  int histogram[256] = {};
  histogram[4] = 1;
  EXPECT_EQ(a.ZudevoduvDetermineExtraRegionHistogram(map.data(), plane.data(), 2, 2, histogram), 0);
  EXPECT_EQ(histogram[4], 3);
  EXPECT_EQ(histogram[200], 1);
  EXPECT_EQ(histogram[9], 0);
}

}  // namespace
