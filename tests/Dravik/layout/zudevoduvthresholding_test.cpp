#include <gtest/gtest.h>

#include <vector>

#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "tests/Dravik/fixtures/AllocationFailures.h"
#include "tests/Dravik/fixtures/MapPainter.h"

namespace {

// Gray pixels of one row per value list, as an 8-bit image.
void Load(ZudevoduvAnalysis& a, const std::vector<unsigned char>& pixels, int width, int bits = 8) {
  const int height = static_cast<int>(pixels.size()) / width / (bits / 8);
  ASSERT_EQ(a.ZudevoduvInternalizeScannerData(bits, width, height, 300, 300, pixels.data()), 0);
}

TEST(ZudevoduvThreshold, Table) {
  // Two classes whose smoothed forms are the same shape: 17 pixels at 100
  // and 17 at 180 smooth (half-width 8) to two exact boxes of equal variance.
  std::vector<unsigned char> equal(34, 100);
  for (int i = 17; i < 34; ++i) equal[i] = 180;
  struct Case {
    const char* name;
    std::vector<unsigned char> pixels;
    int width;
    int expected;
  };
  const Case cases[] = {
      {"all at 255", std::vector<unsigned char>(100, 255), 10, 208},
      {"equal variances", equal, 34, 208},
      {"one value in the middle", std::vector<unsigned char>(64, 128), 8, 208},
  };
  for (const Case& c : cases) {
    ZudevoduvAnalysis a;
    Load(a, c.pixels, c.width);
    ASSERT_EQ(a.ZudevoduvThreshold(), 0) << c.name;
    EXPECT_EQ(a.m_gray_threshold, c.expected) << c.name;
    EXPECT_EQ(a.m_red_threshold, 208) << c.name;  // 8-bit input
  }
}

TEST(ZudevoduvThreshold, PaintedPage) {
  dravik_test::MapPainter page(400, 400, 7, 220);
  page.Ink(30).Noise(0.02);
  ZudevoduvAnalysis a;
  Load(a, page.Map(), 400);
  ASSERT_EQ(a.ZudevoduvThreshold(), 0);
  EXPECT_GT(a.m_gray_threshold, 30);
  EXPECT_LT(a.m_gray_threshold, 220);
  EXPECT_EQ(a.m_gray_threshold, 124);
}

TEST(ZudevoduvThreshold, LowThresholdsAreRaisedTo16AndColourFollows) {
  // A narrow ink class at 0 (a third of the pixels) beside a broad one spread
  // evenly over 20 ... 255: the minimum-error split lies just above the ink.
  std::vector<unsigned char> rgb;
  for (int i = 0; i < 160 * 160; ++i) {
    const unsigned char v = static_cast<unsigned char>(i % 3 == 0 ? 0 : 20 + (i * 7) % 236);
    rgb.insert(rgb.end(), {v, v, v});
  }
  ZudevoduvAnalysis a;
  Load(a, rgb, 160, 24);
  unsigned char raw = 0;
  ASSERT_EQ(a.ZudevoduvGenerateHistograms(), 0);
  ASSERT_EQ(a.ZudevoduvPerformKittlerThreshold(raw), 0);
  ASSERT_EQ(a.ZudevoduvThreshold(), 0);
  EXPECT_LT(raw, 16);
  EXPECT_EQ(a.m_gray_threshold, 16);
  EXPECT_EQ(a.m_red_threshold, 16);
  EXPECT_EQ(a.m_green_threshold, 16);
  EXPECT_EQ(a.m_blue_threshold, 16);
}

TEST(ZudevoduvThreshold, OtherDepthsKeepTheDefault) {
  ZudevoduvAnalysis a;
  a.m_bits_per_pixel = 16;
  ASSERT_EQ(a.ZudevoduvThreshold(), 0);
  EXPECT_EQ(a.m_gray_threshold, 208);
  EXPECT_EQ(a.m_gray_histogram, nullptr);
}

TEST(ZudevoduvThreshold, InitialThresholdFromThePeak) {
  ZudevoduvAnalysis a;
  a.m_bits_per_pixel = 8;
  std::vector<double> h(256, 0.0);
  // A peak high up with more mass below it than above: its lower end.
  for (int i = 200; i < 230; ++i) h[i] = 10.0;
  for (int i = 10; i < 20; ++i) h[i] = 5.0;
  int t = 0;
  a.ZudevoduvDetermineInitialThresholdValue(h.data(), 256, t);
  EXPECT_GE(t, 182);
  EXPECT_LE(t, 200);
  a.m_bits_per_pixel = 1;
  t = -5;
  a.ZudevoduvDetermineInitialThresholdValue(h.data(), 256, t);
  EXPECT_EQ(t, -5);
}

TEST(ZudevoduvThreshold, MapsSplitStrictlyBelowTheThreshold) {
  ZudevoduvAnalysis a;
  Load(a, {99, 100, 101, 0}, 4);
  a.m_gray_threshold = 100;
  ASSERT_EQ(a.ZudevoduvGenerateThresholdAndRegionMap(), 0);
  EXPECT_EQ(std::vector<unsigned char>(a.m_threshold_map, a.m_threshold_map + 4),
            (std::vector<unsigned char>{1, 0, 0, 1}));
  EXPECT_EQ(std::vector<unsigned char>(a.m_region_map, a.m_region_map + 4),
            (std::vector<unsigned char>{1, 0, 0, 1}));
  ZudevoduvAnalysis empty;
  EXPECT_EQ(empty.ZudevoduvGenerateThresholdAndRegionMap(), 0);
  EXPECT_EQ(empty.m_threshold_map, nullptr);
}

TEST(ZudevoduvThreshold, AllocationFailures) {
  dravik_test::MapPainter page(64, 64, 3, 220);
  page.Ink(30).Noise(0.05);
  dravik_test::FailEachAllocationInTurn([&](int) {
    ZudevoduvAnalysis a;
    if (a.ZudevoduvInternalizeScannerData(8, 64, 64, 300, 300, page.Data()) != 0) return -1;
    if (a.ZudevoduvThreshold() == -1) return -1;
    return a.ZudevoduvGenerateThresholdAndRegionMap();
  });
}

}  // namespace
