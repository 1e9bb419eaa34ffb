#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "tests/Dravik/fixtures/AllocationFailures.h"
#include "tests/Dravik/fixtures/FlatbedBeds.h"
#include "tests/Dravik/layout/RegionBuilder.h"

namespace {

using dravik_test::FlatbedBed;
using dravik_test::SetRectangle;

// An analysis holding a uniform 8-bit scan.
void LoadUniform(ZudevoduvAnalysis& a, int w, int h, int dpi, unsigned char value = 200) {
  std::vector<unsigned char> pixels(static_cast<std::size_t>(w) * h, value);
  ASSERT_EQ(a.ZudevoduvInternalizeScannerData(8, w, h, dpi, dpi, pixels.data()), 0);
  a.m_resolution = dpi;
}

// ---- Map operations ----

TEST(ScanbedCropMaps, LeftBandStaysInsideAndIsToggledAtTheTopEnd) {
  ZudevoduvAnalysis a;
  a.m_resolution = 300;
  const int w = 2000, h = 2000;
  struct Case {
    int firstRow, lastRow;
    bool toggled;
  } cases[] = {{100, 199, false}, {0, 40, true}};
  for (const Case& c : cases) {
    std::vector<unsigned char> map(static_cast<std::size_t>(w) * h, a.m_white_label);
    for (int y = c.firstRow; y <= c.lastRow; ++y)
      for (int x = 0; x < 30; ++x) map[static_cast<std::size_t>(y) * w + x] = a.m_black_label;
    ASSERT_EQ(a.ZudevoduvToggleNarrowRegionsAlongEdgeOfScratchpad(map.data(), w, h), 0);
    const std::size_t row = static_cast<std::size_t>(c.firstRow + 1) * w;
    for (int x = 0; x < 30; ++x)
      EXPECT_EQ(map[row + x], c.toggled ? a.m_white_label : a.m_black_label) << c.firstRow << " column " << x;
    if (!c.toggled) {
      EXPECT_EQ(map[row + 30], a.m_white_label);
    } else {
      // The left pass leaves the band's inner edge as a black line in
      // column 30; the top pass then meets that line as a narrow band at
      // the top end and moves it below the band, to row 41.
      EXPECT_EQ(map[row + 30], a.m_white_label);
      EXPECT_EQ(map[static_cast<std::size_t>(41) * w + 30], a.m_black_label);
    }
  }
}

TEST(ScanbedCropMaps, RowStartingWhiteIsLeftUnchanged) {
  ZudevoduvAnalysis a;
  a.m_resolution = 300;
  const int w = 2000, h = 2000;
  std::vector<unsigned char> map(static_cast<std::size_t>(w) * h, a.m_white_label);
  // A toggled band at the top end, and far below it a row whose black
  // starts one pixel in.
  for (int y = 0; y <= 40; ++y)
    for (int x = 0; x < 30; ++x) map[static_cast<std::size_t>(y) * w + x] = a.m_black_label;
  for (int x = 1; x < 30; ++x) map[static_cast<std::size_t>(500) * w + x] = a.m_black_label;
  const std::vector<unsigned char> before = map;
  ASSERT_EQ(a.ZudevoduvToggleNarrowRegionsAlongEdgeOfScratchpad(map.data(), w, h), 0);
  EXPECT_EQ(map[5 * w + 3], a.m_white_label);
  EXPECT_TRUE(std::equal(before.begin() + 500 * w, before.begin() + 501 * w, map.begin() + 500 * w));
}

// No run at all counts as a mean run below half of L, which adds L / 4
// before the halving: the length is rounded(0.25 × L).
TEST(ScanbedCropMaps, MapWithoutBlackGivesAQuarterOfTheLongestRun) {
  ZudevoduvAnalysis a;
  a.m_x_resolution = a.m_y_resolution = 300;  // L = 30
  const int w = 100, h = 80;
  std::vector<unsigned char> map(static_cast<std::size_t>(w) * h, a.m_white_label);
  int hs = 1, vs = 1;
  ASSERT_EQ(a.ZudevoduvDetermineSmearValuesBasedOnGapsAndRuns(map.data(), w, h, hs, vs), 0);
  EXPECT_EQ(hs, a.ZudevoduvRoundedValue(0.25 * 30));
  EXPECT_EQ(vs, hs);
}

TEST(ScanbedCropMaps, UniformScanLeavesTheBackgroundMapWhite) {
  ZudevoduvAnalysis a;
  LoadUniform(a, 120, 90, 75);
  const std::size_t n = 120 * 90;
  std::vector<unsigned char> entropy(n, 0), background(n, a.m_white_label);
  ASSERT_EQ(a.ZudevoduvPaintBackgroundMap(entropy.data(), background.data()), 0);
  EXPECT_EQ(std::count(background.begin(), background.end(), a.m_black_label), 0);
}

TEST(ScanbedCropMaps, MeansTwelveApartAreOneBackgroundThirteenApartAddTheSmaller) {
  ZudevoduvAnalysis a;
  LoadUniform(a, 200, 100, 75);
  RegionPolygon regions[2];
  SetRectangle(regions[0], 0, 0, 120, 100, 100, 200);
  SetRectangle(regions[1], 120, 0, 200, 100, 100, 200);
  for (int gap : {12, 13}) {
    int means[2] = {100, 100 + gap}, edges[2] = {3, 3};
    int main = -1;
    ASSERT_EQ(a.ZudevoduvFindMainBackground8Bit(regions, 2, means, edges, main), 0);
    EXPECT_EQ(main, 0);
    bool add[2] = {false, false};
    ASSERT_EQ(a.ZudevoduvFindBackgroundsToAdd8Bit(regions, 2, means, add, main), 0);
    EXPECT_FALSE(add[0]);
    EXPECT_EQ(add[1], gap == 13) << gap;
  }
}

TEST(ScanbedCropMaps, MeanOfRegionCoveringNoPixelIs255AndOfBadRegionUntouched) {
  ZudevoduvAnalysis a;
  LoadUniform(a, 50, 50, 75, 40);
  RegionPolygon regions[2];
  SetRectangle(regions[0], 60, 10, 80, 20, 50, 50);  // right of the plane
  int mean = 7;
  ASSERT_EQ(a.ZudevoduvDetermineMeanIntensityValueInPolygonRegion(regions, 0, a.m_gray, 50, 50, mean), 0);
  EXPECT_EQ(mean, 255);
  mean = 7;
  ASSERT_EQ(a.ZudevoduvDetermineMeanIntensityValueInPolygonRegion(regions, 1, a.m_gray, 50, 50, mean), 0);
  EXPECT_EQ(mean, 7);
  SetRectangle(regions[1], 10, 10, 20, 20, 50, 50);
  ASSERT_EQ(a.ZudevoduvDetermineMeanIntensityValueInPolygonRegion(regions, 1, a.m_gray, 50, 50, mean), 0);
  EXPECT_EQ(mean, 40);
}

// ---- Decisions ----

TEST(ScanbedCropDecisions, EntryChecksAndCallerBoxClamping) {
  {
    ZudevoduvAnalysis a;
    a.m_width = 1;
    a.m_height = 0;
    int l = 5, r = 5, t = 5, b = 5;
    double c = 0, p = 0.95;
    bool cluster = false;
    EXPECT_EQ(a.ZudevoduvCropScanbed(l, r, t, b, c, p, cluster), 0);
    EXPECT_EQ((std::vector<int>{l, r, t, b}), (std::vector<int>{0, 1, 0, 0}));
  }
  {
    ZudevoduvAnalysis a;
    LoadUniform(a, 60, 40, 75);
    a.m_x_resolution = a.m_y_resolution = 0;
    int l = 0, r = 0, t = 0, b = 0;
    double c = 0, p = 0.95;
    bool cluster = false;
    EXPECT_EQ(a.ZudevoduvCropScanbed(l, r, t, b, c, p, cluster), -3);
  }
  {
    // No content at all: no full region; a box of (0, 0, 0, 0) stays inside
    // the image with one column and row.
    ZudevoduvAnalysis a;
    LoadUniform(a, 60, 40, 75);
    int l = 0, r = 0, t = 0, b = 0;
    double c = 0, p = 0.95;
    bool cluster = false;
    ASSERT_EQ(a.ZudevoduvCropScanbed(l, r, t, b, c, p, cluster), 0);
    EXPECT_EQ(a.m_number_of_full_regions, 0);
    EXPECT_EQ(p, 0.0);
    EXPECT_EQ((std::vector<int>{l, r, t, b}), (std::vector<int>{0, 1, 0, 1}));
  }
}

// A scan without content keeps the caller's box, clamped into the image
// with at least one column and row; an inconsistent object sets nothing.
TEST(ScanbedCropDecisions, CallerBoxesAreClampedAndInconsistentObjectsSetNothing) {
  struct Case {
    int l, r, t, b;
    std::vector<int> box;
  } cases[] = {{-5, 900, -2, 700, {0, 60, 0, 40}},
               {50, 10, 30, 5, {9, 10, 4, 5}},
               {70, 80, 45, 50, {59, 60, 39, 40}},
               {-3, -1, -9, -4, {0, 1, 0, 1}}};
  for (const Case& c : cases) {
    ZudevoduvAnalysis a;
    LoadUniform(a, 60, 40, 75);
    int l = c.l, r = c.r, t = c.t, b = c.b;
    double confidence = 0, p = 0.95;
    bool cluster = false;
    ASSERT_EQ(a.ZudevoduvCropScanbed(l, r, t, b, confidence, p, cluster), 0);
    EXPECT_EQ((std::vector<int>{l, r, t, b}), c.box) << c.l << " " << c.r;
    EXPECT_EQ(a.m_number_of_full_regions, 0);
  }
  for (int variant = 0; variant < 2; ++variant) {
    ZudevoduvAnalysis a;
    LoadUniform(a, 60, 40, 75);
    a.m_resolution = 0;
    if (variant == 0)
      a.m_bits_per_pixel = 16;
    else
      a.m_number_of_pixels -= 1;
    int l = -5, r = 900, t = 50, b = 10;
    double confidence = 0.5, p = 0.95;
    bool cluster = true;
    ASSERT_EQ(a.ZudevoduvCropScanbed(l, r, t, b, confidence, p, cluster), 0);
    EXPECT_EQ((std::vector<int>{l, r, t, b}), (std::vector<int>{-5, 900, 50, 10})) << variant;
    EXPECT_EQ(confidence, 0.5);
    EXPECT_EQ(p, 0.95);
    EXPECT_TRUE(cluster);
    EXPECT_EQ(a.m_resolution, 0);
    EXPECT_EQ(a.m_region_map, nullptr);
  }
}

TEST(ScanbedCropDecisions, SkewFusion) {
  struct Case {
    double sN, cN, sS, cS, skew, confidence;
  } cases[] = {{0.30, 0.9, 0.305, 0.8, 0.30, 0.98}, {0.02, 0.5, 0.05, 0.6, 0.0, 0.6}};
  for (const Case& c : cases) {
    ZudevoduvAnalysis a;
    double confidence = 0;
    a.FuseScanbedSkew(c.sN, c.cN, c.sS, c.cS, confidence);
    EXPECT_DOUBLE_EQ(a.m_Skew, c.skew);
    EXPECT_NEAR(confidence, c.confidence, 1e-12);
  }
}

TEST(ScanbedCropDecisions, BestBackgroundTakesTheSmallestOverlapOnATie) {
  ZudevoduvAnalysis a;
  int outside[3] = {5, 2, 2}, overlap[3] = {1, 9, 7};
  int best = -1;
  ASSERT_EQ(a.ZudevoduvDetermineBestCandidateBackground(overlap, outside, 3, best), 0);
  EXPECT_EQ(best, 0);
  int single[3] = {5, 1, 2};
  ASSERT_EQ(a.ZudevoduvDetermineBestCandidateBackground(overlap, single, 3, best), 0);
  EXPECT_EQ(best, 1);
}

TEST(ScanbedCropDecisions, LetterPageAndSixByFourPhoto) {
  ZudevoduvAnalysis a;
  LoadUniform(a, 1200, 1400, 100);  // 12 × 14 in
  struct Case {
    int bw, bh, fw, fh;
    bool page, photo;
  } cases[] = {{850, 1100, 600, 800, true, false}, {400, 600, 400, 600, false, true}};
  // The photo case: the foreground is the background's own rectangle.
  for (const Case& c : cases) {
    RegionPolygon b[1], f[1];
    SetRectangle(b[0], 100, 100, 100 + c.bw, 100 + c.bh, 1400, 1200);
    const int o = c.page ? 110 : 100;
    SetRectangle(f[0], o, o, o + c.fw, o + c.fh, 1400, 1200);
    bool page = false, photo = false;
    ASSERT_EQ(a.ZudevoduvIsBackgroundAPageIsForegroundAPhoto(b, 0, f, 0, page, photo), 0);
    EXPECT_EQ(page, c.page) << c.bw;
    EXPECT_EQ(photo, c.photo) << c.bw;
  }
}

TEST(ScanbedCropDecisions, SquareClusterPassesTheOneSidedRatioTest) {
  ZudevoduvAnalysis a;
  LoadUniform(a, 800, 800, 100);
  RegionPolygon r[1];
  SetRectangle(r[0], 100, 100, 700, 700, 800, 800);
  bool small[1] = {false}, found = false;
  ASSERT_EQ(a.ZudevoduvTestForPhotoRegionCluster(small, r, 1, found), 0);
  EXPECT_TRUE(found);
  small[0] = true;
  ASSERT_EQ(a.ZudevoduvTestForPhotoRegionCluster(small, r, 1, found), 0);
  EXPECT_FALSE(found);
}

TEST(ScanbedCropDecisions, Rectangularizable) {
  ZudevoduvAnalysis a;
  LoadUniform(a, 200, 200, 100);
  RegionPolygon r[2];
  SetRectangle(r[0], 10, 10, 110, 110, 200, 200);  // 5 vertices
  bool ok = true;
  ASSERT_EQ(a.ZudevoduvIsRegionRectangularizable(r, 0, ok), 0);
  EXPECT_FALSE(ok);
  // A 100 × 100 square with a 22 × 22 corner notch: 95 % of its rectangle.
  dravik_test::SetOutline(r[1], {10, 110, 110, 88, 88, 10, 10}, {10, 10, 88, 88, 110, 110, 10}, 200, 200);
  ASSERT_EQ(a.ZudevoduvIsRegionRectangularizable(r, 1, ok), 0);
  EXPECT_TRUE(ok);
}

TEST(ScanbedCropDecisions, CandidateSumsMeasureTheHundredLargestOnly) {
  ZudevoduvAnalysis a;
  LoadUniform(a, 400, 400, 75);
  // 105 candidates two rows high, candidate i (i + 1) pixels wide at rows
  // 3i and 3i + 1: sizes 2, 4, …, 210. The 100th largest is candidate 5.
  const int nc = 105;
  std::vector<RegionPolygon> candidates(nc);
  for (int i = 0; i < nc; ++i) SetRectangle(candidates[i], 0, 3 * i, i + 1, 3 * i + 2, 400, 400);
  // Foreground: a 50 × 21 block over rows 0 … 20 (it covers candidates 0 to
  // 6 and lies right above candidate 7), a block far off, and a small one
  // that counts for nothing.
  RegionPolygon foreground[3];
  SetRectangle(foreground[0], 0, 0, 50, 21, 400, 400);
  SetRectangle(foreground[1], 300, 350, 350, 390, 400, 400);
  SetRectangle(foreground[2], 0, 0, 400, 400, 400, 400);
  const bool small[3] = {false, false, true};
  std::vector<int> overlap(nc, -7), outside(nc, -7);
  ASSERT_EQ(a.ScanbedCandidateSums(candidates.data(), nc, foreground, small, 3, overlap.data(), outside.data()), 0);
  // Candidates 5 and 6 lie inside the block: it sticks out of them by all
  // but their own pixels. Candidate 7 leans on it. The far block lies
  // outside every candidate.
  EXPECT_EQ(overlap[5], 1050 - 12);
  EXPECT_EQ(outside[5], 2000);
  EXPECT_EQ(overlap[6], 1050 - 14);
  EXPECT_EQ(outside[6], 2000);
  EXPECT_EQ(overlap[7], 1050);
  EXPECT_EQ(outside[7], 1050 + 2000);
  for (int i = 8; i < nc; ++i) {
    EXPECT_EQ(overlap[i], 0) << i;
    EXPECT_EQ(outside[i], 1050 + 2000) << i;
  }
  // Below the cut: one more than the largest measured sums.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(overlap[i], 1050 + 1) << i;
    EXPECT_EQ(outside[i], 1050 + 2000 + 1) << i;
  }
  // Candidates 5 and 6 share the least outside sum, so the least overlap
  // sum over all candidates decides, and the first of those wins.
  int best = -1;
  ASSERT_EQ(a.ZudevoduvDetermineBestCandidateBackground(overlap.data(), outside.data(), nc, best), 0);
  EXPECT_EQ(best, 8);

  // With 100 candidates, or 101 of one size, every candidate is measured.
  for (int n : {100, 101}) {
    std::vector<RegionPolygon> same(n);
    for (int i = 0; i < n; ++i)
      SetRectangle(same[i], 0, 3 * i, n == 100 ? i + 1 : 4, 3 * i + 2, 400, 400);
    std::vector<int> a1(n), b1(n);
    ASSERT_EQ(a.ScanbedCandidateSums(same.data(), n, foreground, small, 3, a1.data(), b1.data()), 0);
    EXPECT_EQ(a1[0], 1050 - 2 * (n == 100 ? 1 : 4)) << n;
    EXPECT_EQ(b1[0], 2000) << n;
  }
}

// ---- End to end ----

// Letter and A4 pages with text on lids darker than the paper, flat and
// grainy, in 24 and 8 bits: one full region at the page, taken from the
// page's smooth area with a non-crop p of 0.0. A page in a corner of the
// bed leaves its edge along the lid as foreground touching the border (the
// R1 and R2 rectangles differ); lid bands narrower than 0.2 inch along every
// border are detached, so the text lies wholly inside the page and is merged
// into it. Grainy lids give more than 100 candidate backgrounds.
TEST(ScanbedCropEndToEnd, PagesOnDarkerLidsComeOutAtThePage) {
  using dravik_test::PageOnLid;
  using dravik_test::PaintedPage;
  struct Case {
    const char* name;
    int bedWidth, bedHeight;
    std::uint8_t lid;
    int grain;
    PaintedPage page;
    int bits;
  } cases[] = {
      {"Letter in the corner of an 8.5 x 11.7 in bed, flat lid", 638, 878, 150, 0, {0, 0, 638, 825}, 24},
      {"Letter in the corner, grainy lid", 638, 878, 90, 20, {0, 0, 638, 825}, 24},
      {"Letter in the lower corner, black lid, 8 bits", 638, 878, 40, 0, {0, 53, 638, 878}, 8},
      {"A4 in the corner of an 8.5 x 12 in bed, flat lid", 638, 900, 120, 0, {0, 0, 620, 877}, 24},
      {"Letter with lid bands of 10 px, grainy lid", 658, 845, 150, 12, {10, 10, 648, 835}, 24},
      {"Letter with lid bands of 6 px, grainy lid, 8 bits", 650, 837, 90, 20, {6, 6, 644, 831}, 8},
      {"A4 with lid bands of 6 px, grainy lid", 632, 889, 150, 12, {6, 6, 626, 883}, 24},
  };
  for (const Case& c : cases) {
    FlatbedBed bed = PageOnLid(c.bedWidth, c.bedHeight, c.lid, c.grain, c.page);
    ZudevoduvAnalysis a;
    ASSERT_EQ(bed.Load(a, c.bits), 0) << c.name;
    int l = 0, r = 0, t = 0, b = 0;
    double confidence = 0, p = 0.95;
    bool cluster = false;
    ASSERT_EQ(a.ZudevoduvCropScanbed(l, r, t, b, confidence, p, cluster), 0) << c.name;
    ASSERT_EQ(a.m_number_of_full_regions, 1) << c.name;
    EXPECT_NEAR(l, c.page.left, 2) << c.name;
    EXPECT_NEAR(r, c.page.right, 2) << c.name;
    EXPECT_NEAR(t, c.page.top, 2) << c.name;
    EXPECT_NEAR(b, c.page.bottom, 2) << c.name;
    EXPECT_EQ(p, 0.0) << c.name;
  }
}

// A letter page with a grainy lid all round it (a 9 x 12 in bed, the page a
// quarter inch from the left and half an inch from the top): the lid is too
// busy to be a background, so the page's own smooth area is the largest
// candidate, and the outline round the content, which takes in the busy
// edge of the page, stands out of that area by the pixels the edge makes
// busy. Lids of four shades with grains of ±12 to ±16 and noise of ±2 to ±6,
// at 75 and 150 dpi: the page test takes the page (a non-crop p of 0.0),
// within two pixels of its edges.
TEST(ScanbedCropEndToEnd, APageWithAGrainyLidAllRoundIsTakenByThePageTest) {
  using dravik_test::PageOnLid;
  using dravik_test::PaintedPage;
  struct Case {
    int dpi;
    std::uint8_t lid;
    int grain, noise;
  } cases[] = {{75, 60, 14, 2},  {75, 90, 16, 4},  {75, 120, 12, 6},  {75, 150, 16, 2},
               {150, 60, 14, 2}, {150, 90, 16, 2}, {150, 120, 16, 4}, {150, 150, 12, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.dpi << " dpi, lid " << int{c.lid} << " grain " << c.grain << " noise "
                                      << c.noise);
    const int q = c.dpi / 4;
    const PaintedPage page{q, 2 * q, q + c.dpi * 17 / 2, 2 * q + 11 * c.dpi};
    FlatbedBed bed = PageOnLid(9 * c.dpi, 12 * c.dpi, c.lid, c.grain, page, 7, c.dpi, c.noise);
    ZudevoduvAnalysis a;
    ASSERT_EQ(bed.Load(a), 0);
    int l = 0, r = 0, t = 0, b = 0;
    double confidence = 0, p = 0.95;
    bool cluster = false;
    ASSERT_EQ(a.ZudevoduvCropScanbed(l, r, t, b, confidence, p, cluster), 0);
    ASSERT_EQ(a.m_number_of_full_regions, 1);
    EXPECT_EQ(p, 0.0);
    EXPECT_NEAR(l, page.left, 2);
    EXPECT_NEAR(r, page.right, 2);
    EXPECT_NEAR(t, page.top, 2);
    EXPECT_NEAR(b, page.bottom, 2);
  }
}

TEST(ScanbedCropEndToEnd, PhotoAloneOnTheLid) {
  FlatbedBed bed;
  bed.Photo({300, 400, 300, 450, 0.0, {60, 120, 180}});  // 4 × 6 in at 75 dpi
  ZudevoduvAnalysis a;
  ASSERT_EQ(bed.Load(a), 0);
  int l = 0, r = 0, t = 0, b = 0;
  double c = 0, p = 0.95;
  bool cluster = false;
  ASSERT_EQ(a.ZudevoduvCropScanbed(l, r, t, b, c, p, cluster), 0);
  ASSERT_EQ(a.m_number_of_full_regions, 1);
  EXPECT_NEAR(l, 150, 6);
  EXPECT_NEAR(r, 450, 6);
  EXPECT_NEAR(t, 175, 6);
  EXPECT_NEAR(b, 625, 6);
  EXPECT_TRUE(cluster);
}

// Grain over the whole bed: content everywhere and no smooth area, so the
// whole bed becomes the one photo region; no non-crop check ran, so the
// non-crop p is 0.0.
TEST(ScanbedCropEndToEnd, BusyBedWithoutQuietAreaIsOnePhoto) {
  FlatbedBed bed(7, 160, 200);
  bed.Painter().Texture(0, 0, 160, 200, 60);
  ZudevoduvAnalysis a;
  ASSERT_EQ(bed.Load(a), 0);
  int l = 9, r = 9, t = 9, b = 9;
  double c = 0, p = 0.95;
  bool cluster = false;
  ASSERT_EQ(a.ZudevoduvCropScanbed(l, r, t, b, c, p, cluster), 0);
  ASSERT_EQ(a.m_number_of_full_regions, 1);
  EXPECT_EQ(a.m_full_regions[0]->m_Regiontype, FULL_PHOTO);
  EXPECT_EQ((std::vector<int>{l, r, t, b}), (std::vector<int>{0, 160, 0, 200}));
  EXPECT_EQ(p, 0.0);
  // Columns alternating black and white: every pixel differs from its
  // diagonal neighbours, so not one quiet pixel and no candidate background.
  FlatbedBed stripes(7, 160, 200);
  for (int x = 0; x < 160; x += 2) stripes.Painter().Rect(x, 0, x + 1, 200, {0, 0, 0});
  ZudevoduvAnalysis s;
  ASSERT_EQ(stripes.Load(s), 0);
  p = 0.95;
  ASSERT_EQ(s.ZudevoduvCropScanbed(l, r, t, b, c, p, cluster), 0);
  ASSERT_EQ(s.m_number_of_full_regions, 1);
  EXPECT_EQ((std::vector<int>{l, r, t, b}), (std::vector<int>{0, 160, 0, 200}));
  EXPECT_EQ(p, 0.0);
}

// Every allocation failing in turn: -1 (or the run getting through), and
// nothing left behind for the leak check.
TEST(ScanbedCropEndToEnd, AllocationFailuresAreClean) {
  FlatbedBed bed(7, 200, 240);
  bed.Photo({100, 120, 110, 150, 0.0, {60, 120, 180}});
  const int runs = dravik_test::FailEachAllocationThroughFallbacks([&](int) {
    ZudevoduvAnalysis a;
    if (bed.Load(a) != 0) return -1;
    int l = 0, r = 0, t = 0, b = 0;
    double c = 0, p = 0.95;
    bool cluster = false;
    const int result = a.ZudevoduvCropScanbed(l, r, t, b, c, p, cluster);
    if (result == 0) {
      EXPECT_LE(a.m_number_of_full_regions, 1);
    }
    return result;
  });
  EXPECT_GT(runs, 0);
}

}  // namespace
