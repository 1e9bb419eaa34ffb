/*
 * Feeds small hand-made histograms, maps and profiles to the steps that prepare a crop and
 * compares what comes back with exact expected values. The table tests build a fresh
 * ZudevoduvAnalysis for each case, so no state carries over between cases. Inputs such as the
 * resolution or the gray threshold are set on the object before the call, while results return
 * through reference parameters or in the buffer passed in. A return of 0 also covers inputs for
 * which a step changes nothing. Two tests repeat a call under failing allocations.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"
#include "tests/Dravik/fixtures/AllocationFailures.h"
#include "tests/Dravik/fixtures/MapDump.h"
#include "tests/Dravik/fixtures/MapPainter.h"

namespace {

// The threshold stays when at least 3 % of the pixels lie strictly below it; otherwise it moves to
// the emptiest bin between the two percentile bins. In the first case 29 of 1000 lie below, the
// darkest 30 end at bin 100 and the darkest 150 at bin 104, so bin 102 with its count of 0 wins.
TEST(CropPreparation, ThresholdTweak) {
  struct Case {
    std::string name;
    std::vector<std::pair<int, int>> bins;  // (bin, count), 1000 pixels in all
    int threshold;
  };
  // Threshold 100; the darkest 3 % end at bin 100, the darkest 15 % at 104.
  const Case cases[] = {
      {"2.9 % below moves it to the emptiest bin", {{50, 29}, {100, 1}, {101, 40}, {102, 0}, {103, 10}, {104, 70},
                                                      {200, 850}}, 102},
      {"3 % below keeps it", {{50, 30}, {100, 1}, {101, 40}, {102, 0}, {103, 10}, {104, 70}, {200, 849}}, 100},
      {"equally empty bins: the lower", {{50, 29}, {100, 1}, {101, 40}, {104, 80}, {200, 850}}, 102},
      // a and b fall on bins 200 and 201; the empty 201 wins.
      {"nothing below, a single full bin", {{200, 1000}}, 201},
      {"empty histogram", {}, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Bins a case does not list stay 0. The tie case relies on this: 102 and 103 are both empty
    // there, and the lower one must win.
    std::vector<int> h(256, 0);
    for (auto [bin, count] : c.bins) h[bin] = count;
    ZudevoduvAnalysis a;
    // The threshold is input and output at once, so it starts from 100 again for each case.
    unsigned char threshold = 100;
    EXPECT_EQ(a.ZudevoduvTweakThresholdIfNecessary(h.data(), 256, threshold), 0);
    EXPECT_EQ(threshold, c.threshold);
  }
  // A null histogram of length 0 is accepted: the call succeeds and the threshold keeps its value.
  ZudevoduvAnalysis a;
  unsigned char threshold = 100;
  EXPECT_EQ(a.ZudevoduvTweakThresholdIfNecessary(nullptr, 0, threshold), 0);
  EXPECT_EQ(threshold, 100);
}

// The q values quoted below fit runs² / (black pixels · divisor): 5000² / (2500 · 4) = 2500 for
// the dots and 410² / (400 · 4) ≈ 105 for the stripes. A larger divisor therefore lowers q and can
// tip a map into the halved case, as the two dot cases show.
TEST(CropPreparation, SmearLength) {
  struct Case {
    std::string name;
    dravik_test::MapPainter map;
    int divisor, smear;
  };
  // Isolated dots 4 apart: runs of 1, gaps of 3 → s = 7.5 + 4 + 7 = 18.5;
  // 2500 dots make 5000 runs, q = 2500 with the crop's divisor (kept, cut to
  // L / 2 = 15), 625 with the scan-bed's (halved: 9).
  dravik_test::MapPainter dots(200, 200);
  for (int y = 0; y < 200; y += 4)
    for (int x = 0; x < 200; x += 4) dots.At(x, y) = 1;
  // One-pixel stripes 4 apart: 410 runs over 400 black pixels, q ≈ 105,
  // s = 18.5 halved.
  dravik_test::MapPainter stripes(40, 40);
  // Each of the 40 rows crosses 10 stripes, which gives 400 horizontal runs; the 10 columns add
  // one vertical run each.
  for (int x = 0; x < 40; x += 4) stripes.Rect(x, 0, x + 1, 40);
  Case cases[] = {
      {"dots, crop", dots, 4, 15},
      {"dots, scan bed", dots, 16, 9},
      {"stripes", stripes, 4, 9},
      // No black: mean run 0, no gap within L; s = 7.5 + 7.5, halved.
      {"all white", dravik_test::MapPainter(100, 100), 4, 8},
      // Solid: no run within L, gaps of 10; s = 7.5 + 20 + 7.5 halved, cut to 15.
      {"solid block", dravik_test::MapPainter(100, 100).Rect(10, 10, 90, 90), 4, 15},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZudevoduvAnalysis a;
    // The limit L depends on the resolution: at 300 it is 30, hence the cap of 15. The expected
    // lengths hold only for this value.
    a.m_x_resolution = 300;
    a.m_y_resolution = 300;
    int h = -1, v = -1;
    EXPECT_EQ(a.SmearLengthFromGapsAndRuns(c.map.Data(), c.map.Width(), c.map.Height(), c.divisor, h, v), 0);
    // Results are rounded to the nearest integer: 18.5 / 2 = 9.25 gives 9, and 15 / 2 = 7.5 gives
    // 8.
    EXPECT_EQ(h, c.smear);
    EXPECT_EQ(v, c.smear);
    // The crop variant takes no divisor and must agree with the general method called with 4, so
    // the cases with that divisor run through both.
    if (c.divisor == 4) {
      int h4 = -1, v4 = -1;
      EXPECT_EQ(
          a.ZudevoduvDetermineCropToRectangleSmearValuesBasedOnGapsAndRuns(c.map.Data(), c.map.Width(),
                                                                           c.map.Height(), h4, v4),
          0);
      EXPECT_EQ(h4, c.smear);
      EXPECT_EQ(v4, c.smear);
    }
  }
}

TEST(CropPreparation, SmearLengthAllocationFailureLeavesOutputs) {
  dravik_test::MapPainter map(50, 50);
  map.Rect(5, 5, 20, 20);
  ZudevoduvAnalysis a;
  a.m_x_resolution = a.m_y_resolution = 300;
  const int k = dravik_test::FailEachAllocationInTurn([&](int) {
    // Two different start values show that each output is left alone, and would also reveal a swap
    // of the two.
    int h = 77, v = 78;
    const int result =
        a.ZudevoduvDetermineCropToRectangleSmearValuesBasedOnGapsAndRuns(map.Data(), 50, 50, h, v);
    if (result == -1) {
      EXPECT_EQ(h, 77);
      EXPECT_EQ(v, 78);
    }
    return result;
  });
  // The number is pinned exactly, so a change in how many allocations the smear computation makes
  // means revisiting it.
  EXPECT_EQ(k, 3);
}

// Turns a map into rows of digits, so a failed comparison prints as a readable grid; {0, 1, 0}
// with width 3 becomes "010" and a line break. Values must stay below 10 to give one digit each.
std::string Picture(const std::vector<unsigned char>& map, int width) {
  std::string s;
  for (std::size_t i = 0; i < map.size(); ++i) {
    s += static_cast<char>('0' + map[i]);
    if ((i + 1) % width == 0) s += '\n';
  }
  return s;
}

// A pixel in the box survives if it ends the black span of its row or of its column, after gaps
// within the spans have been bridged. In the notched case row 0 is closed to 11111, and the middle
// row keeps only columns 0 and 4.
TEST(CropPreparation, HollowOut) {
  struct Case {
    std::string name;
    std::vector<std::string> before, after;
    // The maxima are exclusive: 1, 4, 1, 4 covers columns 1 to 3 and rows 1 to 3, whose only inner
    // pixel is (2, 2).
    int xmin, xmax, ymin, ymax;
  };
  const Case cases[] = {
      {"filled square",
       {"0000000", "0111110", "0111110", "0111110", "0111110", "0111110", "0000000"},
       {"0000000", "0111110", "0100010", "0100010", "0100010", "0111110", "0000000"},
       0, 7, 0, 7},
      {"single pixel", {"000", "010", "000"}, {"000", "010", "000"}, 0, 3, 0, 3},
      // Outside the box nothing changes.
      {"box inside a black pad",
       {"11111", "11111", "11111", "11111"},
       {"11111", "11111", "11011", "11111"},
       1, 4, 1, 4},
      // Rows bridge the notch; the columns keep only the span ends.
      {"notched",
       {"11011", "11011", "11111"},
       {"11111", "10001", "11111"},
       0, 5, 0, 3},
      // A box reaching past the pad is cut to it.
      {"box past the pad", {"111", "111", "111"}, {"111", "101", "111"}, -2, 9, -1, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The width comes from the first row, so all rows of a case must be equally long.
    const int w = static_cast<int>(c.before[0].size()), h = static_cast<int>(c.before.size());
    std::vector<unsigned char> pad, expected;
    for (const std::string& row : c.before)
      for (char ch : row) pad.push_back(static_cast<unsigned char>(ch - '0'));
    for (const std::string& row : c.after)
      for (char ch : row) expected.push_back(static_cast<unsigned char>(ch - '0'));
    ZudevoduvAnalysis a;
    EXPECT_EQ(a.ZudevoduvHollowOutScratchpad(pad.data(), w, h, c.xmin, c.xmax, c.ymin, c.ymax), 0);
    EXPECT_EQ(Picture(pad, w), Picture(expected, w));
  }
}

// Checks the hollowing against a direct construction of the span ends. This works because a convex
// shape has no gaps in its rows or columns, so bridging adds no pixels.
TEST(CropPreparation, HollowedConvexShapeKeepsItsSpanEnds) {
  dravik_test::MapPainter p(80, 60);
  p.TurnedRect(40, 30, 50, 30, 17.0);
  // Copied beforehand, because the hollowing overwrites the painter's map in place.
  const std::vector<unsigned char> shape = p.Map();
  std::vector<unsigned char> expected(shape.size(), 0);
  for (int y = 0; y < 60; ++y) {
    int first = -1, last = -1;
    for (int x = 0; x < 80; ++x)
      if (shape[y * 80 + x]) {
        if (first < 0) first = x;
        last = x;
      }
    // Blank rows leave first at -1 and are skipped; for a span of one pixel both writes hit the
    // same cell.
    if (first >= 0) expected[y * 80 + first] = expected[y * 80 + last] = 1;
  }
  // The columns are measured on the untouched shape, not on the row ends already written to
  // expected.
  for (int x = 0; x < 80; ++x) {
    int first = -1, last = -1;
    for (int y = 0; y < 60; ++y)
      if (shape[y * 80 + x]) {
        if (first < 0) first = y;
        last = y;
      }
    if (first >= 0) expected[first * 80 + x] = expected[last * 80 + x] = 1;
  }
  ZudevoduvAnalysis a;
  EXPECT_EQ(a.ZudevoduvHollowOutScratchpad(p.Data(), 80, 60, 0, 80, 0, 60), 0);
  EXPECT_EQ(Picture(p.Map(), 80), Picture(expected, 80));
}

// The low threshold falls from 32 at gray 64 to 8 at gray 208, one step per 6 gray levels, and is
// constant beyond both ends. Gray 136 gives 8 + 72 / 6 = 20. The map is rewritten only if this
// value exceeds the threshold passed in.
TEST(CropPreparation, Backfill) {
  struct Case {
    int gray, entropyThreshold, lowThreshold;  // lowThreshold 0: map unchanged
  };
  const Case cases[] = {
      {136, 7, 20}, {64, 7, 32}, {63, 7, 32}, {0, 7, 32}, {208, 7, 8}, {209, 7, 8}, {255, 7, 8},
      {100, 7, 26},  // 8 + trunc(18.5)
      {136, 20, 0},  // v = 20 does not exceed the threshold already used
      {250, 8, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "g " << c.gray << ", threshold " << c.entropyThreshold);
    ZudevoduvAnalysis a;
    // A ramp holding each value from 0 to 40 once exposes a cutoff that is off by a single step.
    std::vector<unsigned char> activity(41);
    for (int i = 0; i <= 40; ++i) activity[i] = static_cast<unsigned char>(i);
    ASSERT_EQ(a.ZudevoduvInternalizeScannerData(8, 41, 1, 300, 300, activity.data()), 0);
    // Set after loading, so that the case's gray value is the one in force during the call.
    a.m_gray_threshold = static_cast<unsigned char>(c.gray);
    std::vector<unsigned char> map = activity;
    unsigned char threshold = static_cast<unsigned char>(c.entropyThreshold);
    EXPECT_EQ(a.ZudevoduvBackfillEdgeMapWithLowThreshold(map.data(), threshold), 0);
    EXPECT_EQ(threshold, c.entropyThreshold);
    std::vector<unsigned char> expected = activity;
    // The cutoff itself turns black: with 20, values 0 to 19 become white and 20 to 40 black.
    if (c.lowThreshold > 0)
      for (int i = 0; i <= 40; ++i) expected[i] = i < c.lowThreshold ? a.m_white_label : a.m_black_label;
    EXPECT_EQ(map, expected);
  }
  // Without a gray plane nothing happens.
  ZudevoduvAnalysis a;
  a.m_number_of_pixels = 1;
  unsigned char value = 30, threshold = 0;
  EXPECT_EQ(a.ZudevoduvBackfillEdgeMapWithLowThreshold(&value, threshold), 0);
  EXPECT_EQ(value, 30);
}

// An edge band is dropped if it is narrow, lies within the margin and is followed by a gap that is
// long for its width. Band 0 to 2 has a gap of 38, 19 times its width, and goes; band 0 to 5 has a
// gap of 35, 7 times its width, and stays.
TEST(CropPreparation, ProfileExtent) {
  struct Case {
    std::string name;
    std::vector<std::pair<int, int>> bands;  // (first, end) with count 30; length 300
    // The other dimension sets the number of levels: 400 gives 10 and, over a zero background, a
    // low threshold of 5. With 10 the product is 0.25, which leaves no level and the full extent.
    int otherSize, start, end, lowThreshold;
  };
  // 10 levels (400 × 0.025); the margin at 100 dpi is 10 entries.
  const Case cases[] = {
      {"one band", {{100, 150}}, 400, 100, 150, 5},
      {"narrow band at 0, long gap: cut off", {{0, 2}, {40, 250}}, 400, 40, 250, 5},
      {"band at 0, gap only 7 times as long: kept", {{0, 5}, {40, 250}}, 400, 0, 250, 5},
      {"band at 1", {{1, 3}, {40, 250}}, 400, 40, 250, 5},
      {"narrow band at the end: cut off", {{50, 260}, {298, 300}}, 400, 50, 260, 5},
      {"gap beyond a tenth of an inch: kept", {{0, 15}, {40, 250}}, 400, 0, 250, 5},
      // No foreground: the extent stays whole, nothing is cut.
      {"all zero", {}, 400, 0, 300, 5},
      {"no levels", {{100, 150}}, 10, 0, 300, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int> profile(300, 0);
    for (auto [first, end] : c.bands)
      for (int i = first; i < end; ++i) profile[i] = 30;
    ZudevoduvAnalysis a;
    a.m_resolution = 100;
    int start = -1, end = -1, low = -1;
    EXPECT_EQ(a.ZudevoduvFindLowThresholdAndExtentOfRawProjProfile(profile.data(), 300, c.otherSize, start, end, low),
              0);
    EXPECT_EQ(start, c.start);
    EXPECT_EQ(end, c.end);
    EXPECT_EQ(low, c.lowThreshold);
  }
}

TEST(CropPreparation, ProfileExtentLowThresholdFollowsTheNoiseFloor) {
  // Entries of 2 around a band: the longest stretch first reaches its full
  // length at level 2, so the low threshold is (10 + 2) / 2 = 6 and the band
  // counts while a lone spike of 5 does not.
  std::vector<int> profile(200, 2);
  for (int i = 80; i < 120; ++i) profile[i] = 30;
  // The spike lies past the band's end at 120; if it counted, the extent would reach 151.
  profile[150] = 5;
  ZudevoduvAnalysis a;
  a.m_resolution = 100;
  int start = -1, end = -1, low = -1;
  EXPECT_EQ(a.ZudevoduvFindLowThresholdAndExtentOfRawProjProfile(profile.data(), 200, 400, start, end, low), 0);
  EXPECT_EQ(low, 6);
  EXPECT_EQ(start, 80);
  EXPECT_EQ(end, 120);

  // Reuses the same profile; here only the allocation count is checked, not the outputs after a
  // failure.
  const int k = dravik_test::FailEachAllocationInTurn([&](int) {
    return a.ZudevoduvFindLowThresholdAndExtentOfRawProjProfile(profile.data(), 200, 400, start, end, low);
  });
  EXPECT_EQ(k, 2);
}

}  // namespace
