/*
 * Checks how solid page regions are told apart as photo or drawing, from the colour maps up to
 * whole zoning runs. The intensity map and the two chroma maps feed the discrimination, which
 * gives a likelihood p, and the region phase turns p into a photo and a drawing probability. Load
 * puts image and regions into an analysis, with a marker value in every probability, so that the
 * two Expect helpers can tell a scored region from a skipped one. The noise and colour helpers
 * build images at the edges of the decision, such as too few pixels or too many colour clusters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "Dravik/mapkit/AnalysisObjects.h"
#include "Dravik/toolkit/AnalysisAlloc.h"
#include "tests/Dravik/fixtures/AllocationFailures.h"
#include "tests/Dravik/fixtures/BedPainter.h"
#include "tests/Dravik/fixtures/MapPainter.h"
#include "tests/Dravik/fixtures/PhotoPage.h"
#include "tests/Dravik/layout/RegionBuilder.h"

namespace {

using dravik_test::BedPainter;
using dravik_test::Rgb;

// Half-open pixel box: right and bottom lie one past the last pixel, so {0, 0, width, height}
// covers a whole image.
struct Box {
  int left, top, right, bottom;
};

// The image internalised with one rectangular region per box, solid or not,
// each with the probabilities 0.77 until a phase sets them.
void Load(ZudevoduvAnalysis& a, int bits, int width, int height, const unsigned char* pixels,
          const std::vector<Box>& boxes, const std::vector<bool>& solid = {}) {
  // ASSERT_EQ needs a void function, so Load returns nothing. A failure here leaves Load only, and
  // the calling test runs on.
  ASSERT_EQ(a.ZudevoduvInternalizeScannerData(bits, width, height, 100, 100, pixels), 0);
  a.m_resolution = 100;
  const int n = static_cast<int>(boxes.size());
  // At least one slot is allocated, so an empty box list still gives a valid array with a region
  // count of 0.
  a.m_polygon_regions = AnalysisNew<RegionPolygon*>(static_cast<std::size_t>(std::max(n, 1)));
  for (int i = 0; i < n; ++i) {
    RegionPolygon* r = a.m_polygon_regions[i] = AnalysisCreate<RegionPolygon>();
    // The count grows only after the slot is filled, so it never covers an unset pointer.
    ++a.m_number_of_polygon_regions;
    // SetRectangle takes the height before the width, the other way round from Load itself.
    dravik_test::SetRectangle(*r, boxes[i].left, boxes[i].top, boxes[i].right, boxes[i].bottom, height, width);
    // An empty `solid` makes every region solid; otherwise it needs one entry per box.
    r->m_Solidflag = solid.empty() || solid[i];
    // 0.77 is a value that none of the expected splits contains (0.1, 1.1, 0.36, 0.34), so finding
    // it later proves that a region was not written.
    r->m_Photoprobability = r->m_Drawingprobability = r->m_Junkprobability = r->m_Textprobability =
        r->m_Tableprobability = 0.77;
  }
}

// A likelihood p shows up as p + 0.1 for photo and 1 - p + 0.1 for drawing: p = 1 gives 1.1 and
// 0.1. The pair 0.36 and 0.34 stands for a region whose discrimination failed.
void ExpectSplit(const RegionPolygon& r, double photo, double drawing) {
  EXPECT_NEAR(r.m_Photoprobability, photo, 1e-9);
  EXPECT_NEAR(r.m_Drawingprobability, drawing, 1e-9);
  EXPECT_NEAR(r.m_Junkprobability, 0.1, 1e-9);
  EXPECT_NEAR(r.m_Textprobability, 0.1, 1e-9);
  EXPECT_NEAR(r.m_Tableprobability, 0.1, 1e-9);
}

// Exact comparison is right here, since the stored 0.77 must come back without any arithmetic on
// it.
void ExpectUntouched(const RegionPolygon& r) {
  EXPECT_EQ(r.m_Photoprobability, 0.77);
  EXPECT_EQ(r.m_Drawingprobability, 0.77);
  EXPECT_EQ(r.m_Junkprobability, 0.77);
}

// Colours whose chroma bins lie 3 apart in both directions, so that each
// bin stands alone in the smoothed chroma histogram.
std::vector<Rgb> IsolatedChromaColours(int count) {
  std::vector<Rgb> colours;
  // Several colours truncate to the same pair of bins; the set keeps the first of them, so every
  // returned colour has a bin of its own.
  std::set<std::pair<int, int>> bins;
  // Both loops end once `count` colours are found. If the grid runs out first the result is
  // shorter, so callers that need the full number must check it.
  for (int r = 40; r < 256 && static_cast<int>(colours.size()) < count; ++r)
    for (int g = 40; g < 256 && static_cast<int>(colours.size()) < count; ++g) {
      const int b = 128;
      // The same truncating formulas as the chroma maps. Red 40, green 44 gives c1 = -92 / 4 + 128
      // = 105 and c2 = -80 / 4 + 128 = 108, both multiples of 3, and is the first colour taken.
      const int c1 = (2 * r - g - b) / 4 + 128, c2 = (2 * g - r - b) / 4 + 128;
      if (c1 % 3 != 0 || c2 % 3 != 0 || !bins.insert({c1, c2}).second) continue;
      colours.push_back({static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b)});
    }
  return colours;
}

// A 60 × 60 patch of 120 such colours, 30 pixels each.
void PaintManyIsolatedColours(BedPainter& bed, int left, int top) {
  // 3600 pixels over 120 colours make 30 each. A cycle fills two rows of 60, so a colour returns
  // in the same column every second row.
  const std::vector<Rgb> colours = IsolatedChromaColours(120);
  ASSERT_EQ(colours.size(), 120u);
  for (int k = 0; k < 3600; ++k) bed.Rect(left + k % 60, top + k / 60, left + k % 60 + 1, top + k / 60 + 1, colours[k % 120]);
}

// The discrimination of one region covering the whole image: its result,
// and the likelihood in `p`.
int Discriminate(int bits, int width, int height, const std::vector<unsigned char>& pixels, double& p) {
  // The box is the full image and every pad byte is the black label, so no pixel is left out of
  // the region.
  ZudevoduvAnalysis a;
  Load(a, bits, width, height, pixels.data(), {{0, 0, width, height}});
  std::vector<unsigned char> pad(static_cast<std::size_t>(width) * height, a.m_black_label);
  // One buffer holds all three maps, n bytes each, starting at 0, n and 2n.
  std::vector<unsigned char> maps(3 * pad.size());
  const std::size_t n = pad.size();
  EXPECT_EQ(a.Zudevoduv_SH_GenerateCrigSpaceMaps(0, width, 0, height, maps.data(), maps.data() + n, maps.data() + 2 * n),
            0);
  // -1 is no possible likelihood, so a result that was never written stands out.
  p = -1.0;
  return a.Zudevoduv_SH_Discriminate(pad.data(), maps.data(), maps.data() + n, maps.data() + 2 * n, width, height, p);
}

// For images whose discrimination must succeed; the failing ones call Discriminate directly and
// look at its result.
double Likelihood(int bits, int width, int height, const std::vector<unsigned char>& pixels) {
  double p = -1.0;
  EXPECT_EQ(Discriminate(bits, width, height, pixels, p), 0);
  return p;
}

// Gray values run from 9 to 9 + 246 = 255.
std::vector<unsigned char> GrayNoise(int width, int height) {
  dravik_test::MapPainter page(width, height, 3, 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) page.At(x, y) = static_cast<unsigned char>(9 + page.Random()() % 247);
  return page.Map();
}

TEST(ZudevoduvPhotoDiscrimination, CrigSpaceMaps) {
  BedPainter bed(4, 2, 0);
  bed.Rect(0, 0, 1, 1, {255, 0, 0}).Rect(1, 0, 2, 1, {0, 255, 255}).Rect(2, 0, 3, 1, {10, 20, 31});
  ZudevoduvAnalysis a;
  ASSERT_EQ(a.ZudevoduvInternalizeScannerData(24, 4, 2, 100, 100, bed.Data()), 0);
  // 4 × 2 pixels need exactly 8 bytes per map.
  unsigned char in[8], c1[8], c2[8];
  ASSERT_EQ(a.Zudevoduv_SH_GenerateCrigSpaceMaps(0, 4, 0, 2, in, c1, c2), 0);
  // (510) / 4 = 127; (-510) / 4 = -127; (20 - 20 - 31) / 4 truncates to -7.
  EXPECT_EQ(in[0], 85);
  EXPECT_EQ(c1[0], 255);
  // -255 / 4 truncates to -63, which gives 65.
  EXPECT_EQ(c2[0], 128 + (-255) / 4);
  EXPECT_EQ(c1[1], 1);
  EXPECT_EQ(c1[2], 128 + (20 - 20 - 31) / 4);
  // The plain number pins the rounding: flooring -31 / 4 would give -8 and 120.
  EXPECT_EQ(c1[2], 121);
  EXPECT_EQ(c2[2], 128 + (40 - 10 - 31) / 4);
  // -1 / 4 truncates to 0, so the value stays at the neutral 128; flooring would give 127.
  EXPECT_EQ(c2[2], 128);
  // A window: the map is the box's width wide.
  ASSERT_EQ(a.Zudevoduv_SH_GenerateCrigSpaceMaps(1, 3, 0, 1, in, c1, c2), 0);
  // The window starts at column 1, so index 0 now holds what was index 1 of the full map.
  EXPECT_EQ(c1[0], 1);
  EXPECT_EQ(c1[1], 121);
  // Missing maps, empty boxes and boxes outside the image: -4.
  EXPECT_EQ(a.Zudevoduv_SH_GenerateCrigSpaceMaps(0, 4, 0, 2, nullptr, c1, c2), -4);
  EXPECT_EQ(a.Zudevoduv_SH_GenerateCrigSpaceMaps(2, 2, 0, 2, in, c1, c2), -4);
  EXPECT_EQ(a.Zudevoduv_SH_GenerateCrigSpaceMaps(0, 4, 1, 0, in, c1, c2), -4);
  EXPECT_EQ(a.Zudevoduv_SH_GenerateCrigSpaceMaps(0, 5, 0, 2, in, c1, c2), -4);
  // 8-bit: the gray value, both chroma values 128.
  const unsigned char gray[4] = {7, 70, 170, 255};
  ZudevoduvAnalysis g;
  ASSERT_EQ(g.ZudevoduvInternalizeScannerData(8, 2, 2, 100, 100, gray), 0);
  ASSERT_EQ(g.Zudevoduv_SH_GenerateCrigSpaceMaps(0, 2, 0, 2, in, c1, c2), 0);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(in[k], gray[k]);
    EXPECT_EQ(c1[k], 128);
    EXPECT_EQ(c2[k], 128);
  }
}

TEST(ZudevoduvPhotoDiscrimination, LikelihoodTable) {
  struct Case {
    const char* name;
    int bits, width, height;
    std::function<std::vector<unsigned char>()> paint;
    double p;
  };
  // Returns a painter that runs later, when its case is reached. It captures by value because the
  // parameters are gone by then.
  auto bed = [](int w, int h, std::function<void(BedPainter&)> paint) {
    return [w, h, paint] {
      BedPainter b(w, h, 200, 5);
      paint(b);
      return b.Pixels();
    };
  };
  // Each case lies at one end of the scale, 0 or 1. The two noise cases share their range of grays
  // and differ in size: 7 × 13 = 91 pixels against 10000.
  const std::vector<Case> cases = {
      // One chroma bin, V = 0: a box under 92 pixels cannot lift that bin's
      // smoothed value above 2, whatever its gray values.
      {"8-bit noise, 91 pixels", 8, 7, 13, [] { return GrayNoise(7, 13); }, 0.0},
      {"8-bit noise, 100 × 100", 8, 100, 100, [] { return GrayNoise(100, 100); }, 1.0},
      {"flat colour", 24, 50, 50, bed(50, 50, [](BedPainter& b) { b.Rect(0, 0, 50, 50, {200, 60, 40}); }), 0.0},
      {"flat gray, 8-bit", 8, 50, 50, [] { return std::vector<unsigned char>(2500, 140); }, 0.0},
      {"nearly black", 24, 40, 40, bed(40, 40, [](BedPainter& b) { b.Rect(0, 0, 40, 40, {5, 8, 3}); }), 0.0},
      {"3 pixels", 24, 3, 1, bed(3, 1, [](BedPainter& b) { b.Noise(100); }), 0.0},
      {"two flat colours", 24, 60, 40,
       bed(60, 40,
           [](BedPainter& b) {
             b.Rect(0, 0, 30, 40, {200, 60, 40});
             b.Rect(30, 0, 60, 40, {40, 90, 200});
           }),
       0.0},
      {"smooth gradients plus noise", 24, 200, 150,
       bed(200, 150,
           [](BedPainter& b) {
             b.Gradient(0, 0, 200, 150, {30, 60, 200}, {230, 190, 40}, {120, 20, 60});
             b.Noise(12);
           }),
       1.0},
  };
  for (const Case& c : cases) {
    // Names the case in failures raised inside Likelihood as well.
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(Likelihood(c.bits, c.width, c.height, c.paint()), c.p, 1e-9);
  }
}

// The score maps linearly to 0.5 + s / 400 and is cut off at 0 and 1: 100 gives 0.75, and
// everything from 200 upwards gives 1.
TEST(ZudevoduvPhotoDiscrimination, ScoreClamp) {
  const std::pair<double, double> cases[] = {{200.0, 1.0}, {200.01, 1.0}, {-200.0, 0.0}, {-200.01, 0.0},
                                             {0.0, 0.5},   {100.0, 0.75}, {1e9, 1.0}};
  for (auto [s, p] : cases) EXPECT_DOUBLE_EQ(ZudevoduvAnalysis::ZudevoduvPhotoLikelihoodOfScore(s), p) << s;
}

TEST(ZudevoduvPhotoDiscrimination, EmptyBoxIsUndecided) {
  ZudevoduvAnalysis a;
  double p = -1.0;
  unsigned char byte = 1;
  // Width 0 leaves no pixel to judge. That counts as success, with p in the middle, and single
  // bytes can stand in for the maps.
  EXPECT_EQ(a.Zudevoduv_SH_Discriminate(&byte, &byte, &byte, &byte, 0, 5, p), 0);
  EXPECT_EQ(p, 0.5);
}

TEST(ZudevoduvFindPhoto, RegionsOfAPage) {
  // Flat colour, a gradient photo, a non-solid region, a box partly outside
  // the image, and one of zero width.
  BedPainter bed(400, 200, 230, 9);
  bed.Rect(10, 10, 90, 90, {200, 60, 40});
  bed.Gradient(100, 10, 300, 160, {30, 60, 200}, {230, 190, 40}, {120, 20, 60});
  bed.Texture(100, 10, 300, 160, 12);
  bed.Rect(310, 10, 390, 90, {40, 90, 200});
  ZudevoduvAnalysis a;
  Load(a, 24, 400, 200, bed.Data(),
       {{10, 10, 90, 90}, {100, 10, 300, 160}, {310, 10, 390, 90}, {350, 100, 400, 200}, {20, 100, 20, 150}},
       {true, true, false, true, true});
  // The fourth box reaches past the image.
  a.m_polygon_regions[3]->m_Xmax = 450;
  // Load built this rectangle inside the 400 × 200 image; only the bounds are moved out, by 50
  // columns and 60 rows, so the phase has to clip them.
  a.m_polygon_regions[3]->m_Ymax = 260;
  ASSERT_EQ(a.ZudevoduvFindPhoto(), 0);
  ExpectSplit(*a.m_polygon_regions[0], 0.1, 1.1);
  ExpectSplit(*a.m_polygon_regions[1], 1.1, 0.1);
  ExpectUntouched(*a.m_polygon_regions[2]);
  ExpectSplit(*a.m_polygon_regions[3], 0.1, 1.1);  // the lid's flat gray, clipped
  ExpectUntouched(*a.m_polygon_regions[4]);
}

TEST(ZudevoduvFindPhoto, ThirdOfFiveFailingLeavesTheRestUnscored) {
  BedPainter bed(400, 100, 230, 9);
  // Boxes 60 wide at a pitch of 75 start at 10, 85, 160, 235 and 310; the third is then painted
  // over with the many colours.
  for (int k = 0; k < 5; ++k) bed.Rect(10 + 75 * k, 10, 70 + 75 * k, 70, {200, 60, 40});
  PaintManyIsolatedColours(bed, 160, 10);
  ZudevoduvAnalysis a;
  std::vector<Box> boxes;
  for (int k = 0; k < 5; ++k) boxes.push_back({10 + 75 * k, 10, 70 + 75 * k, 70});
  Load(a, 24, 400, 100, bed.Data(), boxes);
  ASSERT_EQ(a.ZudevoduvFindPhoto(), 0);
  ExpectSplit(*a.m_polygon_regions[0], 0.1, 1.1);
  ExpectSplit(*a.m_polygon_regions[1], 0.1, 1.1);
  // A failed discrimination does not fail the phase: the region gets the fixed split, and the loop
  // ends there. Regions 3 and 4 carry the same flat colour as 0 and 1, so they would have been
  // scored had it gone on.
  ExpectSplit(*a.m_polygon_regions[2], 0.36, 0.34);
  ExpectUntouched(*a.m_polygon_regions[3]);
  ExpectUntouched(*a.m_polygon_regions[4]);
  // The third region alone: 120 plateau bins of one height, and the 99th
  // provisional label fails the peak search.
  BedPainter patch(60, 60, 230, 9);
  PaintManyIsolatedColours(patch, 0, 0);
  double p = 0.0;
  EXPECT_EQ(Discriminate(24, 60, 60, patch.Pixels(), p), -4);
  // 13 such colours are 13 clusters; 14 are too many, a photo by count.
  for (auto [colours, expected] : {std::pair{13, 0.0}, std::pair{14, 1.0}}) {
    BedPainter few(40, 40, 230, 9);
    const std::vector<Rgb> palette = IsolatedChromaColours(colours);
    // 1600 pixels give each colour at least 123 with 13 colours and 114 with 14, so the cluster
    // count is what separates the two cases.
    for (int k = 0; k < 1600; ++k) few.Rect(k % 40, k / 40, k % 40 + 1, k / 40 + 1, palette[k % colours]);
    EXPECT_EQ(Discriminate(24, 40, 40, few.Pixels(), p), 0);
    EXPECT_EQ(p, expected) << colours;
  }
}

TEST(ZudevoduvFindPhoto, UnusableInput) {
  // Another depth: nothing happens.
  const std::vector<unsigned char> gray(100 * 100, 100);
  ZudevoduvAnalysis a;
  Load(a, 8, 100, 100, gray.data(), {{0, 0, 50, 50}});
  // The depth is changed only after loading, since the image itself has to be internalised as
  // 8-bit.
  a.m_bits_per_pixel = 16;
  EXPECT_EQ(a.ZudevoduvFindPhoto(), 0);
  ExpectUntouched(*a.m_polygon_regions[0]);
  // Colour planes missing: the maps cannot be made, the fixed split.
  a.m_bits_per_pixel = 24;
  // The same region is used again; it still holds 0.77 from the call before, so the split must
  // come from this one.
  EXPECT_EQ(a.ZudevoduvFindPhoto(), 0);
  ExpectSplit(*a.m_polygon_regions[0], 0.36, 0.34);
  // No region list.
  ZudevoduvAnalysis empty;
  ASSERT_EQ(empty.ZudevoduvInternalizeScannerData(8, 100, 100, 100, 100, gray.data()), 0);
  EXPECT_EQ(empty.ZudevoduvFindPhoto(), 0);
}

TEST(ZudevoduvFindPhoto, EveryAllocationFailureReturnsMinusOne) {
  BedPainter bed(200, 100, 230, 9);
  bed.Rect(10, 10, 90, 90, {200, 60, 40});
  bed.Gradient(100, 10, 190, 90, {30, 60, 200}, {230, 190, 40}, {120, 20, 60}).Texture(100, 10, 190, 90, 12);
  const int runs = dravik_test::FailEachAllocationInTurn([&](int k) {
    // The reset comes before Load and the new failure is armed after it, so the k-th allocation is
    // counted inside ZudevoduvFindPhoto and the set-up cannot fail. Each turn builds a new
    // analysis, so nothing of an aborted run carries over.
    ResetAllocationFailureForTests();
    ZudevoduvAnalysis a;
    Load(a, 24, 200, 100, bed.Data(), {{10, 10, 90, 90}, {100, 10, 190, 90}});
    FailAllocationForTests(k);
    return a.ZudevoduvFindPhoto();
  });
  // Guards against passing without having tried more than one failure point.
  EXPECT_GT(runs, 1);
}

// The zoning phases on a 75-dpi page: the photo, the two drawings and the
// specks each get their verdict, the clustered words keep their text
// probabilities.
TEST(ZudevoduvZoningPhases, PhotoDrawingsAndSpecks) {
  const std::vector<unsigned char> page = dravik_test::PhotoAndDrawingsPage();
  ZudevoduvAnalysis a;
  // 638 × 825 pixels at 75 dpi is a page of about 8.5 × 11 inches.
  ASSERT_EQ(a.ZudevoduvInternalizeScannerData(24, 638, 825, 75, 75, page.data()), 0);
  a.m_resolution = 75;
  // All phases work on one analysis and its shared region list, so their order matters, and the
  // probabilities checked below are those left after the last one.
  ASSERT_EQ(a.ZudevoduvThreshold(), 0);
  ASSERT_EQ(a.ZudevoduvFindSolids(), 0);
  ASSERT_EQ(a.ZudevoduvSkewDetect(), 0);
  ASSERT_EQ(a.ZudevoduvFindNonsolids(), 0);
  ASSERT_EQ(a.ZudevoduvPerformClustering(), 0);
  ASSERT_EQ(a.ZudevoduvFindText(), 0);
  ASSERT_EQ(a.ZudevoduvFindPhoto(), 0);
  ASSERT_EQ(a.ZudevoduvFindDrawing(), 0);
  ASSERT_EQ(a.ZudevoduvFindJunk(), 0);
  int photos = 0, drawings = 0, junk = 0, text = 0;
  for (int i = 0; i < a.m_number_of_polygon_regions; ++i) {
    const RegionPolygon& r = *a.m_polygon_regions[i];
    // `best` is a copy of one of the five values, so the exact comparisons below hold; a tie for
    // the highest value passes too.
    const double best = std::max({r.m_Photoprobability, r.m_Drawingprobability, r.m_Junkprobability,
                                  r.m_Textprobability, r.m_Tableprobability});
    // The photo and the drawings are recognised by their exact top left corners; a corner off by
    // one pixel would land in the text branch and fail.
    if (r.m_Xmin == 60 && r.m_Ymin == 80) {
      ExpectSplit(r, 1.1, 0.1);
      ++photos;
    } else if ((r.m_Xmin == 400 && r.m_Ymin == 100) || (r.m_Xmin == 100 && r.m_Ymin == 420)) {
      ExpectSplit(r, 0.1, 1.1);
      ++drawings;
    } else if (r.m_Sizeinpixels < 20) {
      EXPECT_EQ(r.m_Junkprobability, best) << i;
      ++junk;
    } else {
      EXPECT_EQ(r.m_Textprobability, best) << i;
      ++text;
    }
  }
  // The loop checks only regions that exist, so the counts are needed to notice a missing or a
  // split one.
  EXPECT_EQ(photos, 1);
  EXPECT_EQ(drawings, 2);
  EXPECT_EQ(junk, 4);
  // The 48 words stand in exact columns, so the clustering joins each
  // column of six into one region.
  EXPECT_EQ(text, 8);
}

}  // namespace
