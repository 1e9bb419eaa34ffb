#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"
#include "tests/Dravik/fixtures/AllocationFailures.h"
#include "tests/Dravik/fixtures/BedPainter.h"

namespace {

// The activity a pixel gets, worked out neighbour by neighbour.
std::vector<unsigned char> ActivityOracle(const std::vector<unsigned char>& pixels, int width, int height, int bits) {
  const int planes = bits / 8;
  std::vector<unsigned char> out(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      int sum = 0, count = 0;
      for (int dy : {-1, 1})
        for (int dx : {-1, 1}) {
          const int nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
          for (int p = 0; p < planes; ++p)
            sum += std::abs(pixels[(y * width + x) * planes + p] - pixels[(ny * width + nx) * planes + p]);
          count += planes;
        }
      out[y * width + x] = static_cast<unsigned char>((sum + count / 2) / count * 7 / 10);
    }
  return out;
}

std::vector<unsigned char> Activity(const std::vector<unsigned char>& pixels, int width, int height, int bits) {
  ZudevoduvAnalysis a;
  EXPECT_EQ(a.ZudevoduvInternalizeScannerData(bits, width, height, 75, 75, pixels.data()), 0);
  std::vector<unsigned char> map(static_cast<std::size_t>(width) * height, 0xAB);
  EXPECT_EQ(a.ZudevoduvFillEntropyMap(map.data()), 0);
  return map;
}

// An analysis sized for a label map of the given pixel count, no image.
void SizeFor(ZudevoduvAnalysis& a, int width, int height) {
  a.m_width = width;
  a.m_height = height;
  a.m_number_of_pixels = width * height;
}

// A map whose activity histogram is `counts` (value i appears counts[i]
// times), 100 pixels a row.
std::vector<unsigned char> MapWithHistogram(const std::vector<int>& counts) {
  std::vector<unsigned char> map;
  for (std::size_t v = 0; v < counts.size(); ++v) map.insert(map.end(), counts[v], static_cast<unsigned char>(v));
  while (map.size() % 100 != 0) map.push_back(0);
  return map;
}

TEST(EntropyMap, ActivityValues) {
  struct Case {
    std::string name;
    int width, height, bits;
    std::vector<unsigned char> pixels, expected;
  };
  std::vector<unsigned char> colour(27, 100);
  colour[4 * 3] = 130;  // the centre's red differs by 30 from all four diagonal neighbours
  const Case cases[] = {
      {"uniform", 4, 3, 8, std::vector<unsigned char>(12, 100), std::vector<unsigned char>(12, 0)},
      // Every pixel of a 2 × 2 image has exactly one diagonal neighbour.
      {"two by two", 2, 2, 8, {0, 10, 20, 70}, {49, 7, 7, 49}},
      // Centre: (120 + 6) / 12 = 10, × 7 / 10 = 7; corners see the centre
      // alone: (30 + 1) / 3 = 10 → 7; edge pixels see two equal corners.
      {"colour centre", 3, 3, 24, colour, {7, 0, 7, 0, 7, 0, 7, 0, 7}},
      // The largest difference stores 255 × 7 / 10 = 178.
      {"extreme", 2, 2, 8, {0, 0, 0, 255}, {178, 0, 0, 178}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Activity(c.pixels, c.width, c.height, c.bits), c.expected);
  }
}

TEST(EntropyMap, ActivityMatchesNeighbourByNeighbourSums) {
  for (int bits : {8, 24}) {
    SCOPED_TRACE(bits);
    dravik_test::BedPainter p(61, 47, 220, 7);
    p.TurnedRect(30, 20, 30, 20, 9.0, {150, 90, 60}).Texture(5, 30, 25, 45, 40).Noise(12);
    std::vector<unsigned char> pixels = p.Pixels();
    if (bits == 8) {
      std::vector<unsigned char> gray;
      for (std::size_t i = 0; i < pixels.size(); i += 3) gray.push_back(pixels[i + 1]);
      pixels = gray;
    }
    EXPECT_EQ(Activity(pixels, 61, 47, bits), ActivityOracle(pixels, 61, 47, bits));
  }
}

TEST(EntropyMap, BadSizesAndDepths) {
  // One pixel wide or high: the caller's map stays as it was.
  for (auto [w, h] : {std::pair{1, 5}, std::pair{5, 1}, std::pair{1, 1}}) {
    std::vector<unsigned char> pixels(static_cast<std::size_t>(w) * h, 9);
    pixels[0] = 200;
    EXPECT_EQ(Activity(pixels, w, h, 8), std::vector<unsigned char>(pixels.size(), 0xAB));
  }
  // Another depth: activity 0 everywhere, nothing read.
  ZudevoduvAnalysis a;
  SizeFor(a, 4, 4);
  a.m_bits_per_pixel = 16;
  std::vector<unsigned char> map(16, 0xAB);
  EXPECT_EQ(a.ZudevoduvFillEntropyMap(map.data()), 0);
  EXPECT_EQ(map, std::vector<unsigned char>(16, 0));

  // A pixel count that is not width × height: threshold 0, map alone.
  a.m_number_of_pixels = 15;
  map.assign(16, 5);
  unsigned char threshold = 77;
  EXPECT_EQ(a.ZudevoduvThresholdEntropyMap(map.data(), threshold), 0);
  EXPECT_EQ(threshold, 0);
  EXPECT_EQ(map, std::vector<unsigned char>(16, 5));
}

TEST(EntropyMap, Thresholds) {
  struct Case {
    std::string name;
    std::vector<int> counts;  // the activity histogram
    int threshold;
  };
  std::vector<int> drops(25, 0);
  // First estimate 8 (peak at 0, valley at 1); steepest drops at steps 0
  // (1000 → 500) and 1 (500 → 300); the only steps below both successors are
  // 3 (300 → 400) and 9 (400 → 500): 8 + 3 + 9.
  drops[0] = 5000, drops[1] = 100;
  for (int i = 2; i <= 7; ++i) drops[i] = 200;
  drops[8] = 1000, drops[9] = 500, drops[10] = 300, drops[11] = 300;
  for (int i = 12; i <= 17; ++i) drops[i] = 400;
  for (int i = 18; i <= 24; ++i) drops[i] = 500;
  // A valley at 20 with plenty above it stays.
  std::vector<int> valley(40, 0);
  for (int i = 0; i < 40; ++i) valley[i] = i < 20 ? 400 - 10 * i : 200 + 10 * (i - 20);
  // First estimate 8, but the steepest drop is at step 8 (300 → 50), and
  // three peaks (9, 11, 13) lie in 8 ... 23: the smoothed histogram falls
  // most steeply from 130 to 43, at bin 17.
  std::vector<int> peaks(31, 40);
  peaks[0] = 5000, peaks[1] = 100;
  for (int i = 2; i <= 7; ++i) peaks[i] = 200;
  for (int i = 8; i <= 16; ++i) peaks[i] = i == 9 || i == 11 || i == 13 ? 400 : 300;
  peaks[17] = 50;
  const Case cases[] = {
      {"uniform", {1200}, 8},
      {"three peaks: refined on the smoothed histogram", peaks, 17},
      {"steps 0 and 1 then two dips", drops, 20},
      {"valley at 20", valley, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<unsigned char> map = MapWithHistogram(c.counts);
    ZudevoduvAnalysis a;
    SizeFor(a, 100, static_cast<int>(map.size() / 100));
    const std::vector<unsigned char> activity = map;
    unsigned char threshold = 0;
    ASSERT_EQ(a.ZudevoduvThresholdEntropyMap(map.data(), threshold), 0);
    EXPECT_EQ(threshold, c.threshold);
    // Below the threshold white, at it and above black.
    for (std::size_t i = 0; i < map.size(); ++i)
      ASSERT_EQ(map[i], activity[i] < c.threshold ? a.m_white_label : a.m_black_label) << i;
  }
}

TEST(EntropyMap, ValueAtTheThresholdIsBlack) {
  std::vector<int> counts(10, 0);
  counts[0] = 900, counts[7] = 50, counts[8] = 50;
  std::vector<unsigned char> map = MapWithHistogram(counts);
  ZudevoduvAnalysis a;
  SizeFor(a, 100, 10);
  unsigned char threshold = 0;
  ASSERT_EQ(a.ZudevoduvThresholdEntropyMap(map.data(), threshold), 0);
  ASSERT_EQ(threshold, 8);
  EXPECT_EQ(map[900], a.m_white_label);  // 7
  EXPECT_EQ(map[950], a.m_black_label);  // 8
}

TEST(EntropyMap, FirstEstimateLowersAThresholdWithAlmostNothingAbove) {
  // Peak at 0, then falling to the valley at 30, with only 0.23 % of the
  // pixels at 30 and above. The top 0.5 % begin at bin 28 (hiBin), the top
  // 2 % at bin 25 (loBin); the steepest relative fall between them is
  // 47 → 30, from bin 27 to bin 28.
  std::vector<int> h(256, 0);
  h[0] = 9000;
  for (int i = 1; i < 30; ++i) h[i] = 100 - 2 * i;
  h[27] = 47, h[28] = 30, h[29] = 29, h[30] = 10, h[31] = 15;
  int total = 0;
  for (int v : h) total += v;
  ASSERT_LT(25.0 / total, 0.005);
  ZudevoduvAnalysis a;
  int t = -1;
  EXPECT_EQ(a.ZudevoduvFind256EntropyMapThreshold(h.data(), 256, t), 0);
  EXPECT_EQ(t, 28);
  // Only 256 bins are read.
  EXPECT_EQ(a.ZudevoduvFind256EntropyMapThreshold(h.data(), 255, t), 0);
  EXPECT_EQ(t, 0);
  // No peak among the first 32 bins: 32.
  std::vector<int> rising(256, 0);
  for (int i = 0; i < 256; ++i) rising[i] = i < 40 ? i : 40;
  EXPECT_EQ(a.ZudevoduvFind256EntropyMapThreshold(rising.data(), 256, t), 0);
  EXPECT_EQ(t, 32);
}

TEST(EntropyMap, RefinedThreshold) {
  struct Case {
    std::string name;
    std::vector<int> h;
    int from, to, index;
  };
  auto hist = [](std::initializer_list<std::pair<int, int>> runs) {
    std::vector<int> h(256, 0);
    int i = 0;
    for (auto [count, value] : runs)
      for (int k = 0; k < count; ++k) h[i++] = value;
    return h;
  };
  const Case cases[] = {
      // Steepest drop at 14 (0.8); the last one at least 2/3 as steep is at 18.
      {"last steep drop", hist({{15, 100}, {4, 20}, {6, 6}}), 8, 24, 18},
      {"steepest at 11", hist({{12, 100}, {20, 10}}), 8, 24, 8},
      {"steepest below 11", hist({{10, 100}, {20, 10}}), 8, 24, 8},
      {"gentle drops only", hist({{14, 100}, {20, 60}}), 8, 24, 8},
      // Nothing above 14: lowered until 0.5 % of the pixels lie above.
      {"nothing above", hist({{15, 1000}}), 8, 24, 13},
      {"from below 1", hist({{15, 100}, {4, 20}}), 0, 24, 0},
      {"to at the end", hist({{15, 100}, {4, 20}}), 8, 256, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int> h = c.h;
    ZudevoduvAnalysis a;
    int index = -1;
    EXPECT_EQ(a.ZudevoduvFindIndexLastPeakPctDiffInRange(h.data(), 256, c.from, c.to, index), 0);
    EXPECT_EQ(index, c.index);
  }
}

TEST(EntropyMap, CountPeaksInRange) {
  std::vector<int> h = {0, 5, 1, 7, 2, 2, 3, 0};
  struct Case {
    int from, to, count;
  };
  for (const Case& c : {Case{1, 7, 3}, Case{2, 5, 1}, Case{4, 6, 0}, Case{0, 7, 0}, Case{1, 8, 0}}) {
    SCOPED_TRACE(::testing::Message() << c.from << ".." << c.to);
    ZudevoduvAnalysis a;
    int count = -1;
    EXPECT_EQ(a.ZudevoduvCountPeaksInRange(h.data(), 8, c.from, c.to, count), 0);
    EXPECT_EQ(count, c.count);
  }
}

TEST(EntropyMap, FindIndexPeakPctDiffInRange) {
  struct Case {
    std::vector<int> h;
    int from, to, index;
  };
  const Case cases[] = {
      {{10, 10, 8, 2, 1, 1}, 1, 5, 3},   // 8 → 2 is the steepest: the bin after it
      {{10, 8, 4, 2, 1, 1}, 1, 5, 2},    // 8 → 4 and 4 → 2 tie: the first
      {{5, 5, 5, 5, 5, 5}, 1, 5, 1},     // flat: `from`
      {{10, 10, 8, 2, 1, 1}, 0, 5, 0},   // `from` below 1
      {{10, 10, 8, 2, 1, 1}, 1, 6, 1},   // `to` at the end
  };
  for (const Case& c : cases) {
    std::vector<int> h = c.h;
    ZudevoduvAnalysis a;
    int index = -1;
    EXPECT_EQ(a.ZudevoduvFindIndexPeakPctDiffInRange(h.data(), static_cast<int>(h.size()), c.from, c.to, index), 0);
    EXPECT_EQ(index, c.index);
  }
}

TEST(EntropyMap, SmoothedHistogram) {
  std::vector<int> h = {3, 0, 0, 6, 1, 2};
  std::vector<int> s(6, -1);
  ZudevoduvAnalysis a;
  EXPECT_EQ(a.ZudevoduvGenerateSmoothedHistogram(h.data(), s.data(), 6, 1), 0);
  // Means of 2 at the ends and 3 inside, rounded half up.
  EXPECT_EQ(s, (std::vector<int>{2, 1, 2, 2, 3, 2}));
  EXPECT_EQ(a.ZudevoduvGenerateSmoothedHistogram(h.data(), s.data(), 6, 0), 0);
  EXPECT_EQ(s, h);
  // A half-width of bins / 2 or more is cut to bins / 2 − 1.
  EXPECT_EQ(a.ZudevoduvGenerateSmoothedHistogram(h.data(), s.data(), 6, 9), 0);
  EXPECT_EQ(s, (std::vector<int>{1, 2, 2, 2, 2, 3}));
}

TEST(EntropyMap, AllocationFailuresLeaveTheMapUnwritten) {
  dravik_test::BedPainter p(40, 30, 220, 3);
  p.Rect(10, 10, 30, 20, {20, 40, 60}).Noise(8);
  const std::vector<unsigned char> original(40 * 30, 0xAB);
  ZudevoduvAnalysis a;
  ASSERT_EQ(a.ZudevoduvInternalizeScannerData(24, 40, 30, 75, 75, p.Pixels().data()), 0);
  const int fill = dravik_test::FailEachAllocationInTurn([&](int) {
    std::vector<unsigned char> map = original;
    const int result = a.ZudevoduvFillEntropyMap(map.data());
    if (result == -1) {
      EXPECT_EQ(map, original);
    }
    return result;
  });
  EXPECT_EQ(fill, 2);
  std::vector<unsigned char> activity = original;
  ASSERT_EQ(a.ZudevoduvFillEntropyMap(activity.data()), 0);
  const int threshold = dravik_test::FailEachAllocationInTurn([&](int) {
    std::vector<unsigned char> map = activity;
    unsigned char t = 0;
    const int result = a.ZudevoduvThresholdEntropyMap(map.data(), t);
    if (result == -1) {
      EXPECT_EQ(map, activity);
    }
    return result;
  });
  EXPECT_EQ(threshold, 3);
}

}  // namespace
