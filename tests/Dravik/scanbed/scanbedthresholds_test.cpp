#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <tuple>
#include <vector>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "tests/Dravik/fixtures/BedPainter.h"

namespace {

using dravik_test::BedPainter;

unsigned char MaskOf(unsigned char v, const unsigned char* t, int count) {
  unsigned char plane[1] = {v}, map[1] = {99};
  ScanBedAnalysis::CreateSingleThresholdMap(plane, map, 1, const_cast<unsigned char*>(t), count);
  return map[0];
}

TEST(ScanBedThresholds, MapIsAThermometerCode) {
  const unsigned char t[8] = {40, 60, 80, 100, 120, 140, 160, 180};
  struct Case {
    unsigned char v, mask;
  };
  const Case cases[] = {{0, 255}, {39, 255}, {40, 127}, {59, 127}, {60, 63}, {179, 1}, {180, 0}, {255, 0}};
  for (const Case& c : cases) EXPECT_EQ(MaskOf(c.v, t, 8), c.mask) << int(c.v);

  // For any ascending set, bit 7 - j is set exactly when v < t[j].
  std::mt19937 random(7);
  for (int trial = 0; trial < 200; ++trial) {
    unsigned char set[8];
    for (unsigned char& s : set) s = static_cast<unsigned char>(random() % 256);
    std::sort(set, set + 8);
    for (int v = 0; v < 256; ++v) {
      const unsigned char mask = MaskOf(static_cast<unsigned char>(v), set, 8);
      for (int j = 0; j < 8; ++j) ASSERT_EQ((mask >> (7 - j)) & 1, v < set[j] ? 1 : 0) << v << " " << j;
    }
  }
}

TEST(ScanBedThresholds, SparseValleyStepJoinsTheFirstTwoThresholds) {
  // An even histogram: the set is left as the valley search found it, but
  // for t[0] = t[1], so no gray value maps to 127.
  ScanBedAnalysis a;
  a.xResolution = a.yResolution = 75;
  std::vector<int> h(256, 1000);
  unsigned char t[8];
  ASSERT_EQ(a.FindThresholdSet(h.data(), 256, t, 8), 0);
  EXPECT_EQ(t[0], t[1]);
  for (int v = 0; v < 256; ++v) EXPECT_NE(MaskOf(static_cast<unsigned char>(v), t, 8), 127) << v;
  EXPECT_TRUE(std::is_sorted(t, t + 8));
}

TEST(ScanBedThresholds, DarkContentWindowOfTheWorkedHistogram) {
  // 30, 0, 25, 25, 20: the window about the mode (bin 0) grows to width 5,
  // so the dark-content step runs and lowers t[0] to the first bin below
  // the geometric level √(1 × 30) ≈ 5: bin 1.
  ScanBedAnalysis a;
  a.xResolution = a.yResolution = 75;
  std::vector<int> h(256, 0);
  h[0] = 30;
  h[2] = 25;
  h[3] = 25;
  h[4] = 20;
  unsigned char t[8] = {2, 4, 100, 120, 140, 160, 180, 200};
  ASSERT_EQ(a.AdjustThresholdSetBasedOnHistogramAndDarkContent(h.data(), 256, t, 8, 16), 0);
  EXPECT_EQ(t[0], 1);
  EXPECT_EQ(t[1], 4);

  // The same mass spread beyond 64 bins: the window is too wide and the set
  // stays as the sparse-valley step left it.
  std::vector<int> wide(256, 0);
  wide[0] = 30;
  wide[70] = 25;
  wide[71] = 25;
  wide[72] = 20;
  unsigned char u[8] = {80, 90, 100, 120, 140, 160, 180, 200};
  ASSERT_EQ(a.AdjustThresholdSetBasedOnHistogramAndDarkContent(wide.data(), 256, u, 8, 16), 0);
  EXPECT_EQ(u[0], 90);
}

TEST(ScanBedThresholds, BadInputLeavesTheSetAlone) {
  ScanBedAnalysis a;
  std::vector<int> h(256, 5);
  unsigned char t[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(a.FindThresholdSet(h.data(), 0, t, 8), 0);
  EXPECT_EQ(a.FindThresholdSet(h.data(), 256, t, 0), 0);
  EXPECT_EQ(t[0], 1);
  EXPECT_EQ(t[7], 8);
  unsigned char top = 77;
  for (auto [lo, hi, bins] : {std::tuple{-1, 10, 256}, {0, 256, 256}, {0, -1, 256}, {257, 10, 256}, {0, 0, 0}})
    EXPECT_EQ(ScanBedAnalysis::AdjustUppermostThresholdBasedOnHistogram(lo, hi, bins, h.data(), 3, top), 0);
  EXPECT_EQ(top, 77);
}

TEST(ScanBedThresholds, UppermostThresholdMovesTowardsThePaper) {
  // Paper about 240 and thin ink lines about 30. From 240 down, the first
  // bin below the level 84 is the foot of the paper peak (227); the dark
  // side's mean lies below `low`, so the threshold becomes the midpoint
  // (227 + 213 + 1) / 2 between that foot and `low`.
  BedPainter bed(400, 400, 240, 9);
  for (int y = 20; y < 380; y += 10) bed.Rect(20, y, 380, y + 2, {30, 30, 30});
  bed.Noise(10);
  ScanBedAnalysis a;
  ASSERT_EQ(a.InternalizeScannerData(75, 400, 400, bed.Data()), 0);
  ASSERT_EQ(a.DetermineNumberAndLevelsOfThresholds(), 0);
  const int* h = a.smoothedGrayHistogram;
  ASSERT_LT(h[227], 84);
  ASSERT_GE(h[228], 84);
  unsigned char t = 213;
  ASSERT_EQ(ScanBedAnalysis::AdjustUppermostThresholdBasedOnHistogram(213, 240, 256, a.smoothedGrayHistogram, 84, t),
            0);
  EXPECT_EQ(t, 220);
}

TEST(ScanBedThresholds, RegionSetLimits) {
  std::vector<int> h(256, 100);
  for (int v : {50, 170, 200, 230}) h[v] = 10;
  unsigned char t[8];
  struct Case {
    const char* name;
    int bins, count, split, darkEnd, brightStart;
  };
  const Case rejected[] = {
      {"bins = count", 8, 8, 2, 2, 5},         {"bins < count", 4, 8, 2, 1, 3},
      {"darkEnd = brightStart", 256, 4, 2, 100, 100}, {"darkEnd > brightStart", 256, 4, 2, 120, 100},
      {"too many dark valleys", 256, 8, 8, 5, 150},   {"split above count", 256, 4, 5, 100, 150},
      {"brightStart past bins", 256, 4, 2, 100, 300}, {"too few thresholds", 256, 2, 1, 100, 150},
  };
  for (const Case& c : rejected)
    EXPECT_EQ(ScanBedAnalysis::FindRegionThresholdSet(h.data(), c.bins, t, c.count, c.split, c.darkEnd,
                                                      c.brightStart),
              -2)
        << c.name;

  // Two bright valleys of three: the one whose neighbours lie closest (170)
  // goes; the fixed ends take t[0] and t[1].
  ASSERT_EQ(ScanBedAnalysis::FindRegionThresholdSet(h.data(), 256, t, 4, 2, 100, 150), 0);
  EXPECT_EQ(std::vector<int>(t, t + 4), (std::vector<int>{100, 150, 200, 230}));
  // split 0: all dark, the last entry is darkEnd, missing valleys become it.
  ASSERT_EQ(ScanBedAnalysis::FindRegionThresholdSet(h.data(), 256, t, 3, 0, 100, 150), 0);
  EXPECT_EQ(std::vector<int>(t, t + 3), (std::vector<int>{50, 100, 100}));
}

TEST(ScanBedThresholds, TrimodalPageGetsThresholdsInBothValleys) {
  // Ink (about 30), a mid-gray photo (about 128) and paper (about 225).
  BedPainter bed(300, 240, 225, 3);
  bed.Rect(20, 20, 140, 220, {128, 128, 128});
  for (int y = 30; y < 220; y += 12) bed.Rect(160, y, 280, y + 4, {30, 30, 30});
  bed.Noise(8);
  ScanBedAnalysis a;
  ASSERT_EQ(a.InternalizeScannerData(75, bed.Width(), bed.Height(), bed.Data()), 0);
  ASSERT_EQ(a.DetermineNumberAndLevelsOfThresholds(), 0);
  ASSERT_EQ(a.thresholdCount, 8);
  ASSERT_NE(a.redThresholds, nullptr);
  ASSERT_NE(a.blueThresholds, nullptr);
  const unsigned char* t = a.grayThresholds;
  EXPECT_TRUE(std::is_sorted(t, t + 8));
  EXPECT_TRUE(std::any_of(t, t + 8, [](int v) { return v > 40 && v < 118; }));
  EXPECT_TRUE(std::any_of(t, t + 8, [](int v) { return v > 138 && v < 215; }));
  // No threshold cuts through a mode.
  for (int j = 0; j < 8; ++j)
    for (int mode : {30, 128, 225}) EXPECT_GT(std::abs(t[j] - mode), 4) << j;
}

}  // namespace
