#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "Dravik/mapkit/AnalysisObjects.h"
#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "tests/Dravik/scanbed/SegmentRegions.h"

namespace {

using dravik_test::SetRectangle;

struct Box {
  int left, top, right, bottom, level;
};

// A 100 × 100 bed at 300 dpi with 4-pixel foxels, a one-bit threshold map
// (every pixel `base`) and rectangular background primitives.
struct Backgrounds {
  ScanBedAnalysis a;
  std::vector<unsigned char> map;
  Backgrounds(const std::vector<Box>& boxes, unsigned char base = 0, int levels = 8) : map(100 * 100, base) {
    a.columns = a.rows = 100;
    a.xResolution = a.yResolution = 300;
    a.foxelWidth = a.foxelHeight = 4;
    a.thresholdCount = levels;
    a.regionPrimitives = AnalysisNew<RegionPrimitive*>(boxes.size());
    for (const Box& b : boxes) {
      RegionPrimitive* p = AnalysisCreate<RegionPrimitive>();
      SetRectangle(*p, b.left, b.top, b.right, b.bottom, 100, 100);
      p->isBackground = 1;
      p->backgroundLevel = b.level;
      a.regionPrimitives[a.regionPrimitiveCount++] = p;
    }
  }
  void Paint(int left, int top, int right, int bottom, unsigned char v) {
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) map[static_cast<std::size_t>(y) * 100 + x] = v;
  }
  // A checkerboard of 0 and 128.
  void Checker(int left, int top, int right, int bottom) {
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) map[static_cast<std::size_t>(y) * 100 + x] = (x + y) % 2 ? 128 : 0;
  }
  std::vector<bool> Run(int expected = 0) {
    bool flags[8] = {};
    EXPECT_EQ(a.DetermineLegitimacyOfBackgrounds(a.regionPrimitives, map.data(), 100, 100, flags,
                                                 a.regionPrimitiveCount),
              expected);
    return std::vector<bool>(flags, flags + a.regionPrimitiveCount);
  }
};

using Flags = std::vector<bool>;

TEST(ScanBedBackgroundLegitimacy, BorderBackgroundsAndNesting) {
  // Of two equal bed-wide primitives only the first is legitimate by the
  // border rule, however busy the bed; the second fails every other test.
  {
    Backgrounds b({{0, 0, 100, 100, 0}, {0, 0, 100, 100, 0}});
    b.Checker(0, 0, 100, 100);
    EXPECT_EQ(b.Run(), Flags({true, false}));
  }
  // A uniform primitive of its own range on the border background is
  // legitimate by its bands, and then cleared in the last step because it
  // holds nothing but its own range.
  {
    Backgrounds b({{0, 0, 100, 100, 0}, {20, 20, 60, 60, 1}});
    b.Paint(20, 20, 60, 60, 128);
    EXPECT_EQ(b.Run(), Flags({true, false}));
  }
  // With a quarter of another range in its middle it stays.
  {
    Backgrounds b({{0, 0, 100, 100, 0}, {20, 20, 60, 60, 1}});
    b.Paint(20, 20, 60, 60, 128);
    b.Paint(30, 30, 50, 50, 64);
    EXPECT_EQ(b.Run(), Flags({true, true}));
  }
  // Inside a busy container that is not legitimate, a uniform primitive is
  // cleared whatever it scored.
  {
    Backgrounds b({{10, 10, 90, 90, 0}, {30, 30, 50, 50, 2}}, 32);
    b.Checker(10, 10, 90, 90);
    b.Paint(30, 30, 50, 50, 64);
    EXPECT_EQ(b.Run(), Flags({false, false}));
    // The same primitive alone is legitimate by its bands.
    Backgrounds alone({{30, 30, 50, 50, 2}}, 32);
    alone.Checker(10, 10, 90, 90);
    alone.Paint(30, 30, 50, 50, 64);
    EXPECT_EQ(alone.Run(), Flags({true}));
  }
  // Two nested uniform-looking boxes (legitimate by nesting) that fill more
  // than a quarter of their container are cleared again and fail the band
  // tests, being a mix of two ranges; the container stays.
  {
    Backgrounds b({{0, 0, 100, 100, 0}, {10, 10, 90, 90, 3}, {20, 20, 45, 80, 1}, {55, 20, 80, 80, 1}});
    b.Paint(10, 10, 90, 90, 32);
    for (int y = 20; y < 80; ++y)
      for (int x = 20; x < 80; ++x)
        if (x < 45 || x >= 55) b.map[static_cast<std::size_t>(y) * 100 + x] = (x + y) % 2 ? 128 : 64;
    EXPECT_EQ(b.Run(), Flags({true, true, false, false}));
  }
  // Another threshold count: no histogram measure, so only the border rule
  // makes anything legitimate.
  {
    Backgrounds b({{0, 0, 100, 100, 0}, {20, 20, 60, 60, 1}}, 0, 4);
    b.Paint(20, 20, 60, 60, 128);
    b.Paint(30, 30, 50, 50, 64);
    EXPECT_EQ(b.Run(), Flags({true, false}));
  }
}

TEST(ScanBedBackgroundLegitimacy, MeasuresOfOnePrimitive) {
  Backgrounds b({{20, 20, 60, 60, 1}}, 64);
  b.Paint(20, 20, 60, 60, 128);
  RegionPrimitive* p = b.a.regionPrimitives[0];
  double within = -1, surrounding = -1, runs = -1;
  ASSERT_EQ(b.a.CalculateThresholdRangePctsAndMeanRuns(p, b.map.data(), 100, 100, within, surrounding, runs), 0);
  EXPECT_DOUBLE_EQ(within, 1.0);
  EXPECT_DOUBLE_EQ(surrounding, 1.0);
  EXPECT_DOUBLE_EQ(runs, 1.0);  // one segment per row and per column
  double pct = -1;
  b.a.CalculateOverallPctWithin(p, b.map.data(), 100, 100, pct);
  EXPECT_DOUBLE_EQ(pct, 1.0);
  // Bands of depth 4: 4 pixels at each end of 40 rows and of the 32 inner
  // columns; the surrounding band the same outside.
  std::vector<int> h(9, -1);
  b.a.CalculateWithinArray(p->scanLineRowEnds, 100, p->scanLineXValues, nullptr, 100, nullptr, p, b.map.data(),
                           h.data(), 9, 4);
  EXPECT_EQ(h, std::vector<int>({0, 320, 0, 0, 0, 0, 0, 0, 0}));
  b.a.CalculateSurroundingArray(p->scanLineRowEnds, 100, p->scanLineXValues, nullptr, 100, nullptr, p, b.map.data(),
                                h.data(), 9, 4);
  EXPECT_EQ(h, std::vector<int>({0, 0, 320, 0, 0, 0, 0, 0, 0}));
  h.assign(9, 7);
  b.a.CalculateWithinArray(p->scanLineRowEnds, 100, p->scanLineXValues, nullptr, 100, nullptr, p, b.map.data(),
                           h.data(), 8, 4);
  EXPECT_EQ(h, std::vector<int>({0, 0, 0, 0, 0, 0, 0, 0, 7}));  // 8 bins cleared, nothing counted
  // The seven-argument form leaves a level out of the total.
  b.Paint(20, 20, 40, 60, 0);
  b.a.CalculateOverallPctWithin(p, b.map.data(), 100, 100, pct, 0, 1);
  EXPECT_DOUBLE_EQ(pct, 1.0);
  b.a.CalculateOverallPctWithin(p, b.map.data(), 100, 100, pct, 2, 1);
  EXPECT_DOUBLE_EQ(pct, 0.5);
  b.a.CalculateOverallPctWithin(p, b.map.data(), 100, 100, pct, 0, 9);
  EXPECT_DOUBLE_EQ(pct, 0.0);
  // A box of zero width: mean runs 1.0, and the measures still work.
  p->xMax = p->xMin;
  ASSERT_EQ(b.a.CalculateThresholdRangePctsAndMeanRuns(p, b.map.data(), 100, 100, within, surrounding, runs), 0);
  EXPECT_DOUBLE_EQ(runs, 1.0);
  // A degenerate outline cannot be scan-converted.
  p->vertexCount = 1;
  EXPECT_EQ(b.a.CalculateThresholdRangePctsAndMeanRuns(p, b.map.data(), 100, 100, within, surrounding, runs), -1);
}

TEST(ScanBedBackgroundLegitimacy, RunningOutOfMemoryGivesMinusOne) {
  int result = -1;
  int k = 1;
  for (; result == -1 && k < 200; ++k) {
    Backgrounds b({{10, 10, 90, 90, 0}, {30, 30, 50, 50, 2}}, 32);
    b.Checker(10, 10, 90, 90);
    bool flags[2] = {};
    FailAllocationForTests(k);
    result = b.a.DetermineLegitimacyOfBackgrounds(b.a.regionPrimitives, b.map.data(), 100, 100, flags, 2);
    ResetAllocationFailureForTests();
  }
  EXPECT_EQ(result, 0);
  EXPECT_GT(k, 12);  // the eight work arrays, then the measures' own
}

}  // namespace
