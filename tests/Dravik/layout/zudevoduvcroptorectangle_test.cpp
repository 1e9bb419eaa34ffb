#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Dravik/layout/LidBackground.h"
#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "Dravik/mapkit/ScanLines.h"
#include "Dravik/toolkit/AnalysisAlloc.h"
#include "Dravik/toolkit/DebugImage.h"
#include "tests/Dravik/config/AnalysisFixture.h"
#include "tests/Dravik/fixtures/AllocationFailures.h"
#include "tests/Dravik/fixtures/FlatbedBeds.h"

namespace {

using dravik_test::BedPainter;
using dravik_test::FlatbedBed;
using dravik_test::kBedHeight;
using dravik_test::kBedWidth;
using dravik_test::PaintedPhoto;

constexpr double kDegree = 3.14159265358979323846 / 180.0;

std::vector<unsigned char> RegionMask(const int* xs, const int* ys, int n, int w, int h) {
  std::vector<unsigned char> mask(static_cast<std::size_t>(w) * h, 0);
  int* rows = nullptr;
  int* values = nullptr;
  int nx = 0;
  if (mapkit::ScanConvertOutline(xs, ys, n, h, rows, values, nx) != 0) return mask;
  for (int y = 0; y < h; ++y)
    for (int k = y == 0 ? 0 : rows[y - 1]; k + 1 < rows[y]; k += 2)
      for (int x = std::max(values[k], 0); x < std::min(values[k + 1], w); ++x) mask[static_cast<std::size_t>(y) * w + x] = 1;
  AnalysisFree(rows);
  AnalysisFree(values);
  return mask;
}

// The painted photo as a 0/1 mask: its turned rectangle's corners traced
// into an outline and scan-converted like any region.
std::vector<unsigned char> PhotoMask(const PaintedPhoto& p, int w, int h) {
  const double a = p.degrees * kDegree, cs = std::cos(a), sn = std::sin(a);
  int xs[5], ys[5];
  const double us[4] = {-p.w / 2, p.w / 2, p.w / 2, -p.w / 2}, vs[4] = {-p.h / 2, -p.h / 2, p.h / 2, p.h / 2};
  for (int k = 0; k < 4; ++k) {
    xs[k] = static_cast<int>(std::lround(p.cx + us[k] * cs - vs[k] * sn));
    ys[k] = static_cast<int>(std::lround(p.cy + us[k] * sn + vs[k] * cs));
  }
  xs[4] = xs[0];
  ys[4] = ys[0];
  return RegionMask(xs, ys, 5, w, h);
}

double IoU(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
  double both = 0, either = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    both += a[i] && b[i];
    either += a[i] || b[i];
  }
  return either == 0 ? 0.0 : both / either;
}

std::vector<const RegionFull*> VisiblePhotos(const ZudevoduvAnalysis& a) {
  std::vector<const RegionFull*> out;
  for (int k = 0; k < a.m_number_of_full_regions; ++k)
    if (!a.m_full_regions[k]->m_Hiddenflag && a.m_full_regions[k]->m_Regiontype == FULL_PHOTO)
      out.push_back(a.m_full_regions[k]);
  return out;
}

// Each painted photo matched by exactly one visible photo region, with its
// area and its angle (the region's m_Skew in degrees is the painter's turn).
// With `traced`, the background map holds each photo whole as well.
void ExpectPaintedPhotosFound(const ZudevoduvAnalysis& a, const FlatbedBed& bed, bool traced = true) {
  const std::vector<const RegionFull*> found = VisiblePhotos(a);
  ASSERT_EQ(found.size(), bed.Photos().size());
  const int w = a.m_width, h = a.m_height;
  for (const PaintedPhoto& p : bed.Photos()) {
    const std::vector<unsigned char> painted = PhotoMask(p, w, h);
    double best = 0.0;
    const RegionFull* match = nullptr;
    for (const RegionFull* r : found) {
      const double iou = IoU(painted, RegionMask(r->m_Xvertices, r->m_Yvertices, r->m_Nvertices, w, h));
      if (iou > best) best = iou, match = r;
    }
    ASSERT_NE(match, nullptr);
    EXPECT_GE(best, 0.9) << "photo at " << p.cx << "," << p.cy;
    EXPECT_NEAR(match->m_Skew / kDegree, p.degrees, 0.5) << "photo at " << p.cx << "," << p.cy;
    if (!traced) continue;
    // The background map keeps nothing of the photo but a pixel here and
    // there along its outline, where painting and tracing round apart.
    ASSERT_NE(a.m_background_map, nullptr);
    int left = 0, area = 0;
    for (std::size_t i = 0; i < painted.size(); ++i) {
      area += painted[i];
      left += painted[i] && a.m_background_map[i] == a.m_black_label;
    }
    EXPECT_LE(left, area / 100) << "photo at " << p.cx << "," << p.cy;
  }
}

int Crop(ZudevoduvAnalysis& a, double& p, int low = 0, int high = 0) {
  p = 0.0;
  return a.ZudevoduvCropToRectangle(p, low, high);
}

// ---- End to end on painted beds ----

TEST(ZudevoduvCropToRectangle, PhotosOnTheLidComeOutAtTheirRectanglesAndAngles) {
  for (const int bits : {24, 8}) {
    SCOPED_TRACE(bits);
    FlatbedBed bed = dravik_test::ThreePhotoBed();
    ZudevoduvAnalysis a;
    ASSERT_EQ(bed.Load(a, bits), 0);
    double p = 0.0;
    ASSERT_EQ(Crop(a, p), 0);
    ExpectPaintedPhotosFound(a, bed);
    // The lid shadow along the left edge is no photo.
    for (const RegionFull* r : VisiblePhotos(a)) EXPECT_GT(r->m_Xmax, 40);
  }
}

TEST(ZudevoduvCropToRectangle, BedsOfOtherLayouts) {
  struct Case {
    const char* name;
    std::vector<PaintedPhoto> photos;
    bool shadow;
  } cases[] = {
      {"two photos a tenth of an inch apart",
       {{170, 300, 262.5, 375, 0.0, {120, 50, 140}}, {440, 300, 262.5, 375, 0.0, {40, 120, 150}}},
       false},
      {"one skewed photo", {{320, 420, 450, 300, 5.0, {90, 60, 30}}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FlatbedBed bed(11);
    for (const PaintedPhoto& p : c.photos) bed.Photo(p);
    if (c.shadow) bed.ShadowLeft();
    bed.Noise(3);
    ZudevoduvAnalysis a;
    ASSERT_EQ(bed.Load(a), 0);
    double p = 0.0;
    ASSERT_EQ(Crop(a, p), 0);
    ExpectPaintedPhotosFound(a, bed);
  }
}

// A bed whose edges show no uniform lid (a gradient), with a large upright
// photo in its top-left corner.
FlatbedBed LargePhotoWithoutLid() {
  FlatbedBed bed(5);
  bed.Painter().Gradient(0, 0, 638, 825, {250, 250, 250}, {120, 120, 120}, {180, 180, 180});
  bed.PlainPhoto(0, 0, 560, 700, {60, 80, 120});
  return bed;
}

TEST(ZudevoduvCropToRectangle, APrintWithAWhiteBorderIsTakenWithItsBorder) {
  // Paper white within the lid match (lid 235): the band round the picture
  // is traced as lid, and still the print is the picture with its border,
  // ending at a step to the lid, at its outline where the paper is as light
  // as the lid, or at the bed's edge; an outline whose outer line mixes it
  // with the lid, or whose inner line mixes it with the paper, ends the
  // border too.
  struct Case {
    const char* name;
    std::vector<PaintedPhoto> pictures;
    double border;
    std::uint8_t paper, outline;
    bool shadow;
    std::uint8_t seam;
    std::uint8_t mix = 0;       // the gray of a line round the outline, none when 0
    std::uint8_t innerMix = 0;  // the gray of a line between the paper and the outline
  } cases[] = {
      {"one upright print, a 0.15 in border", {{320, 400, 430, 280, 0.0, {90, 60, 30}}}, 11, 250, 0, false, 0},
      {"one print at 3 degrees, a 0.2 in border", {{320, 420, 240, 355, 3.0, {40, 90, 160}}}, 15, 250, 0, false, 0},
      {"two prints",
       {{170, 300, 230, 340, -2.0, {120, 50, 140}}, {470, 560, 230, 340, 1.0, {150, 90, 40}}},
       12,
       250,
       0,
       false,
       0},
      {"paper as light as the lid, the print's outline round it",
       {{320, 400, 430, 280, 0.0, {90, 60, 30}}},
       12,
       236,
       215,
       false,
       0},
      {"in the corner, under the bed's dark edge strip", {{132, 182, 240, 340, 0.0, {40, 90, 160}}}, 12, 250, 0,
       true, 0},
      {"the picture's edge blurred into the border",
       {{320, 400, 430, 280, 0.0, {90, 60, 30}}},
       12,
       250,
       0,
       false,
       240},
      {"paper a little darker than the lid, the outline's outer line between them",
       {{320, 400, 430, 280, 0.0, {90, 60, 30}}},
       12,
       231,
       215,
       false,
       0,
       230},
      {"paper as light as the lid, the outline's inner line between them",
       {{320, 400, 430, 280, 0.0, {90, 60, 30}}},
       12,
       236,
       215,
       false,
       0,
       0,
       233},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FlatbedBed bed(11);
    for (const PaintedPhoto& p : c.pictures) {
      if (c.mix != 0)
        bed.Painter().TurnedRect(p.cx, p.cy, p.w + 2 * c.border + 6, p.h + 2 * c.border + 6, p.degrees,
                                 {c.mix, c.mix, c.mix});
      if (c.innerMix != 0) {
        // The outline two lines wide, a line of the mix inside it.
        bed.Painter().TurnedRect(p.cx, p.cy, p.w + 2 * c.border + 6, p.h + 2 * c.border + 6, p.degrees,
                                 {c.outline, c.outline, c.outline});
        bed.Painter().TurnedRect(p.cx, p.cy, p.w + 2 * c.border + 2, p.h + 2 * c.border + 2, p.degrees,
                                 {c.innerMix, c.innerMix, c.innerMix});
        bed.BorderedPhoto(p, c.border, c.paper);
        continue;
      }
      bed.BorderedPhoto(p, c.border, c.paper, c.outline, c.seam);
    }
    if (c.shadow) bed.ShadowLeft();
    bed.Noise(3);
    ZudevoduvAnalysis a;
    ASSERT_EQ(bed.Load(a), 0);
    double p = 0.0;
    ASSERT_EQ(Crop(a, p), 0);
    ExpectPaintedPhotosFound(a, bed, false);
  }
}

TEST(ZudevoduvCropToRectangle, AWhiteBorderOnAShadedLidIsJudgedByTheLidBesideIt) {
  // A white lid (246) with a print whose paper is as light as the lid, its
  // faint shadow round it, and the lamp's light falling off over the lower
  // part of the bed by up to 16 levels, print and lid alike: the border
  // ends at the shadow with the lid's own gray beyond, though that gray
  // lies far below the lid's gray of the edge bands, and the print is taken
  // with its border.
  FlatbedBed bed(13);
  BedPainter& p = bed.Painter();
  p.Rect(0, 0, kBedWidth, kBedHeight, {246, 246, 246});
  bed.BorderedPhoto({320, 640, 300, 150, 0.0, {90, 60, 30}}, 12, 247, 232);
  for (int y = 430; y < kBedHeight; ++y)
    for (int x = 0; x < kBedWidth; ++x) {
      unsigned char* px = p.At(x, y);
      for (int k = 0; k < 3; ++k) px[k] = static_cast<unsigned char>(px[k] - 16 * (y - 430) / (kBedHeight - 430));
    }
  bed.Noise(3);
  ZudevoduvAnalysis a;
  ASSERT_EQ(bed.Load(a), 0);
  double pValue = 0.0;
  ASSERT_EQ(Crop(a, pValue, 225, 255), 0);
  ExpectPaintedPhotosFound(a, bed, false);
}

TEST(ZudevoduvCropToRectangle, AWhiteBorderLighterThanAGreyLidIsKeptInTheOutline) {
  // A grey lid (205) and prints with a paper-white border (250): the lid
  // match leaves the border out of the lid along some sides or all, and the
  // print's region holds it there. The region is the print, border and
  // all, and is marked as holding its border, so that the finder keeps the
  // outline and does not snap it to the picture's edge inside. The outline
  // of a turned print takes in a line or two of the lid and of its darker
  // edge before the border; they are no border.
  struct Case {
    const char* name;
    PaintedPhoto picture;
    bool shadow;
    int low, high;  // the preset lid range, none when 0
    std::uint8_t lid = 205, outline = 0, paper = 250;
  } cases[] = {
      {"upright, the lid measured", {320, 400, 430, 280, 0.0, {90, 60, 30}}, false, 0, 0},
      {"at 3 degrees, the lid measured", {320, 420, 240, 355, 3.0, {40, 90, 160}}, false, 0, 0},
      {"in the corner under the dark edge strip", {132, 182, 240, 340, 0.0, {40, 90, 160}}, true, 0, 0},
      {"upright, a preset range up to white", {320, 400, 430, 280, 0.0, {90, 60, 30}}, false, 195, 255},
      {"at 1 degree on a lid of 239, its edge a line of 200", {320, 400, 430, 280, 1.0, {90, 60, 30}}, false, 225,
       255, 239, 200, 254},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FlatbedBed bed(12);
    bed.Painter().Rect(0, 0, kBedWidth, kBedHeight, {c.lid, c.lid, c.lid});
    bed.BorderedPhoto(c.picture, 12, c.paper, c.outline);
    if (c.shadow) bed.ShadowLeft();
    bed.Noise(3);
    ZudevoduvAnalysis a;
    ASSERT_EQ(bed.Load(a), 0);
    double p = 0.0;
    ASSERT_EQ(Crop(a, p, c.low, c.high), 0);
    ExpectPaintedPhotosFound(a, bed, false);
    const std::vector<const RegionFull*> found = VisiblePhotos(a);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(found[0]->m_Bordered);
  }
}

TEST(ZudevoduvCropToRectangle, ALargePhotoOnABedWithoutUniformLid) {
  FlatbedBed bed = LargePhotoWithoutLid();
  ZudevoduvAnalysis a;
  ASSERT_EQ(bed.Load(a), 0);
  std::vector<unsigned char> mask(static_cast<std::size_t>(kBedWidth) * kBedHeight, 0);
  int result = -1;
  a.m_resolution = 75;
  ASSERT_EQ(a.ZudevoduvFindBackgroundMap(mask.data(), nullptr, 256, kBedWidth, kBedHeight, 75, result), 0);
  EXPECT_EQ(result, 0);

  ZudevoduvAnalysis b;
  ASSERT_EQ(bed.Load(b), 0);
  double p = 0.0;
  ASSERT_EQ(Crop(b, p), 0);
  ExpectPaintedPhotosFound(b, bed);
}

TEST(ZudevoduvCropToRectangle, APageSizedPhotoOnATrustedLidIsTakenWhole) {
  // 106 square inches on a legal bed: the background search trusts the lid
  // (result 1) and the one object is of uniform size.
  FlatbedBed bed(22, 638, 1050);
  bed.PlainPhoto(15, 15, 623, 1000, {200, 190, 170}).Noise(3);
  ZudevoduvAnalysis a;
  ASSERT_EQ(bed.Load(a), 0);
  double p = 0.5;
  ASSERT_EQ(Crop(a, p), 0);
  ExpectPaintedPhotosFound(a, bed);
  EXPECT_EQ(p, 0.0);  // Crop starts it at 0; this path leaves it alone
}

TEST(ZudevoduvCropToRectangle, AnEmptyLidGivesNoRegion) {
  for (const int bits : {24, 8}) {
    FlatbedBed bed(3);
    bed.Noise(3);
    ZudevoduvAnalysis a;
    ASSERT_EQ(bed.Load(a, bits), 0);
    double p = 0.0;
    EXPECT_EQ(Crop(a, p), 0);
    EXPECT_TRUE(VisiblePhotos(a).empty()) << bits;
  }
}

// ---- The driver's arguments and bad input ----

TEST(ZudevoduvCropToRectangle, ResolutionsDepthsAndPresets) {
  FlatbedBed bed(2, 40, 30);
  bed.Painter().Rect(10, 10, 30, 20, {20, 20, 20});
  struct Case {
    int xres, yres, expect, resolution;
  } cases[] = {{0, 1, 0, 1}, {0, 0, -3, 0}, {75, 76, 0, 76}};
  for (const Case& c : cases) {
    ZudevoduvAnalysis a;
    ASSERT_EQ(a.ZudevoduvInternalizeScannerData(24, 40, 30, c.xres, c.yres, bed.Painter().Data()), 0);
    double p = 0.25;
    EXPECT_EQ(a.ZudevoduvCropToRectangle(p, 0, 255), c.expect) << c.xres << "," << c.yres;
    if (c.expect == 0) {
      EXPECT_EQ(a.m_resolution, c.resolution);
    }
    EXPECT_EQ(a.m_preset_background_low, 0);  // a bound 0: the preset is ignored
    EXPECT_EQ(a.m_preset_background_high, 0);
  }
  ZudevoduvAnalysis kept;
  ASSERT_EQ(kept.ZudevoduvInternalizeScannerData(24, 40, 30, 75, 75, bed.Painter().Data()), 0);
  double p = 0.0;
  EXPECT_EQ(kept.ZudevoduvCropToRectangle(p, 225, 255), 0);
  EXPECT_EQ(kept.m_preset_background_low, 225);
  EXPECT_EQ(kept.m_preset_background_high, 255);

  // A depth the crop does not read: nothing done.
  ZudevoduvAnalysis deep;
  ASSERT_EQ(deep.ZudevoduvInternalizeScannerData(24, 40, 30, 75, 75, bed.Painter().Data()), 0);
  deep.m_bits_per_pixel = 16;
  p = 0.5;
  EXPECT_EQ(deep.ZudevoduvCropToRectangle(p, 0, 0), 0);
  EXPECT_EQ(deep.m_number_of_full_regions, 0);
  EXPECT_EQ(deep.m_region_map, nullptr);
  EXPECT_EQ(p, 0.5);
  ZudevoduvAnalysis none;
  EXPECT_EQ(none.ZudevoduvCropToRectangle(p, 0, 0), 0);
}

TEST(ZudevoduvCropToRectangle, BedsTooSmallOrWithoutLidNeverFail) {
  for (const auto& [w, h] : std::vector<std::pair<int, int>>{{1, 1}, {3, 2}, {20, 600}, {638, 4}}) {
    dravik_test::BedPainter bed(w, h, 235, 4);
    bed.Texture(0, 0, w, h, 90);
    ZudevoduvAnalysis a;
    ASSERT_EQ(a.ZudevoduvInternalizeScannerData(24, w, h, 75, 75, bed.Data()), 0);
    double p = 0.0;
    EXPECT_EQ(a.ZudevoduvCropToRectangle(p, 0, 0), 0) << w << "x" << h;
  }
}

TEST(ZudevoduvCropToRectangle, AllocationFailureReleasesEverything) {
  FlatbedBed bed(9, 220, 180);
  bed.Photo({70, 80, 90, 100, 4.0, {40, 90, 160}}).Photo({160, 90, 80, 110, 0.0, {150, 60, 50}}).Noise(3);
  for (const int bits : {24, 8}) {
    const int k = dravik_test::FailEachAllocationInTurn([&](int) {
      ZudevoduvAnalysis a;
      if (bed.Load(a, bits) != 0) return -1;
      double p = 0.0;
      const int result = a.ZudevoduvCropToRectangle(p, 0, 0);
      for (int i = 0; i < a.m_number_of_full_regions; ++i) EXPECT_NE(a.m_full_regions[i], nullptr);
      return result;
    });
    EXPECT_GT(k, 1) << bits;
  }
}

// ---- The driver's decisions ----

TEST(ZudevoduvCropToRectangle, UniformObjectSizes) {
  // At 50 dpi the uniform objects must be at least 8 pixels.
  struct Case {
    int smallest, largest;
    bool uniform;
  } cases[] = {{17, 17, true}, {8, 16, false}, {40, 81, true}, {39, 81, false}, {16, 16, false}};
  for (const Case& c : cases) EXPECT_EQ(layout::UniformObjectSizes(c.smallest, c.largest), c.uniform) << c.smallest;
  ZudevoduvAnalysis a;
  EXPECT_EQ(a.ZudevoduvRoundedValue(300.0 * 300.0 * 0.0009), 81);
  EXPECT_EQ(a.ZudevoduvRoundedValue(300.0 * 300.0 * 0.0032), 288);
}

TEST(ZudevoduvCropToRectangle, SkewChoice) {
  const double d = kDegree;
  struct Case {
    const char* name;
    bool nonSolid;
    double sN, pN, s0, p0, skew, p;
  } cases[] = {
      {"no non-solid estimate", false, 9 * d, 0.99, 1 * d, 0.4, 1 * d, 0.4},
      {"0.5 degree apart: combined, the better", true, 1.5 * d, 0.7, 1.0 * d, 0.6, 1.5 * d, 1 - 0.3 * 0.4},
      {"close, the solid better", true, 1.5 * d, 0.5, 1.0 * d, 0.6, 1.0 * d, 1 - 0.5 * 0.4},
      {"0.6 degree apart: not combined", true, 0.010471975511966667, 0.5, 0.0, 0.6, 0.0, 0.6},
      {"far apart, a tie keeps the non-solid", true, 3 * d, 0.6, 1 * d, 0.6, 3 * d, 0.6},
      {"far apart, the non-solid better", true, 3 * d, 0.8, 1 * d, 0.6, 3 * d, 0.8},
  };
  for (const Case& c : cases) {
    double skew = -1, p = -1;
    layout::ChooseCropSkew(c.nonSolid, c.sN, c.pN, c.s0, c.p0, skew, p);
    EXPECT_DOUBLE_EQ(skew, c.skew) << c.name;
    EXPECT_NEAR(p, c.p, 1e-12) << c.name;
  }
}

TEST(ZudevoduvCropToRectangle, BorderEdgeCostFactors) {
  double shares[3] = {0.5, 0.25, 0.0};
  const double n = layout::NormaliseBorderEdgeShares(shares, 3);
  EXPECT_DOUBLE_EQ(n, 0.666667);
  EXPECT_NEAR(shares[0] / 0.5, 1.333334, 1e-12);
  EXPECT_NEAR(shares[1] / 0.25, 1.333334, 1e-12);
  double high[2] = {0.95, 0.2};
  EXPECT_DOUBLE_EQ(layout::NormaliseBorderEdgeShares(high, 2), 0.95);
  EXPECT_DOUBLE_EQ(high[0], 0.95);
  // 0.95 counts as 0.9 in 1 / (1 - share)^2; the root uses the share itself.
  EXPECT_NEAR(layout::BorderEdgeCostFactor(0.95, 0.95), 100.0, 1e-9);
  EXPECT_NEAR(layout::BorderEdgeCostFactor(0.5, 0.0), 4.0, 1e-12);
  double over[1] = {1.5};
  EXPECT_DOUBLE_EQ(layout::NormaliseBorderEdgeShares(over, 1), 1.0);
  double none[2] = {0.0, 0.0};
  EXPECT_DOUBLE_EQ(layout::NormaliseBorderEdgeShares(none, 2), 0.0);
}

TEST(ZudevoduvCropToRectangle, SingleRectangleTest) {
  // Profiles of a solid block of 60 × 80 pixels in a 100 × 120 image with
  // no foreground outside it, placed at offset (dx, dy).
  struct Case {
    const char* name;
    int dx, dy;
    bool accepts;
  } cases[] = {
      {"at the top-left corner", 0, 0, true},
      {"one pixel from the left and top", 1, 1, true},
      {"reaching the right border", 40, 20, true},
      {"two pixels from every border", 2, 2, false},
      {"in the middle", 20, 20, false},
  };
  const int w = 100, h = 120, bw = 60, bh = 80;
  for (const Case& c : cases) {
    std::vector<int> rows(h, 0), columns(w, 0);
    for (int y = c.dy; y < c.dy + bh; ++y) rows[y] = bw;
    for (int x = c.dx; x < c.dx + bw; ++x) columns[x] = bh;
    EXPECT_EQ(layout::SingleRectangleAccepts(rows.data(), h, columns.data(), w, c.dy, c.dy + bh, c.dx, c.dx + bw),
              c.accepts)
        << c.name;
  }
  // Much foreground outside the extent: no single rectangle.
  std::vector<int> rows(h, 30), columns(w, 36);
  EXPECT_FALSE(layout::SingleRectangleAccepts(rows.data(), h, columns.data(), w, 0, 80, 0, 60));
}

// ---- Debug maps ----

class CropDebugMaps : public dravik_test::AnalysisTest {
 protected:
  void TearDown() override {
    EnableWriteMaps(0);
    AnalysisTest::TearDown();
  }
  // The bed without uniform lid goes to the candidate search, where the
  // edge map is written too.
  static void Run() {
    FlatbedBed bed = LargePhotoWithoutLid();
    ZudevoduvAnalysis a;
    ASSERT_EQ(bed.Load(a), 0);
    double p = 0.0;
    ASSERT_EQ(a.ZudevoduvCropToRectangle(p, 0, 0), 0);
  }
};

TEST_F(CropDebugMaps, WrittenOnlyWithBitmapsSet) {
  for (const char* name : {"_BkgndMap.bmp", "_EdgeMap.bmp"}) ::unlink(Tmp(name).c_str());
  EnableWriteMaps(1);
  Run();
  EXPECT_FALSE(Exists("_BkgndMap.bmp"));
  EXPECT_FALSE(Exists("_EdgeMap.bmp"));

  Prefs({{"bitmaps", 1}});
  EnableWriteMaps(1);
  Run();
  EXPECT_EQ(vxplat::TempRoot(), vxtest::tempRoot());
  for (const char* name : {"_BkgndMap.bmp", "_EdgeMap.bmp"}) {
    ASSERT_TRUE(Exists(name)) << name;
    std::string out;
    ASSERT_EQ(vxtest::runCommand("identify -format '%m %w %h %x %U' '" + Tmp(name) + "' 2>&1", &out), 0) << out;
    EXPECT_EQ(out.substr(0, 3), "BMP") << out;
    EXPECT_NE(out.find(" 638 825 29.53"), std::string::npos) << name << ": " << out;
    const std::string bytes = vxtest::readFile(Tmp(name));
    ASSERT_GT(bytes.size(), 54u);
    EXPECT_EQ(static_cast<unsigned char>(bytes[28]), 24) << name;  // bits per pixel
    std::uint32_t ppm = 0;
    std::memcpy(&ppm, bytes.data() + 38, 4);
    EXPECT_EQ(ppm, 2953u) << name;
  }
}

}  // namespace
