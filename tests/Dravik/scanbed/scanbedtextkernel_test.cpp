#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <tuple>
#include <vector>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "tests/Dravik/fixtures/AllocationFailures.h"
#include "tests/Dravik/fixtures/BedPainter.h"
#include "tests/Dravik/fixtures/TextRowPage.h"
#include "tests/Dravik/scanbed/LabelPads.h"

namespace {

using dravik_test::BedPainter;
using dravik_test::FailEachAllocationInTurn;
using dravik_test::LabelPad;

struct Analysis {
  ScanBedAnalysis a;
  explicit Analysis(int dpi) { a.xResolution = a.yResolution = dpi; }
};

// One line of text: 8 letters 6 × 12 with gaps of 3.
LabelPad TextLine() {
  BedPainter bed(69, 12);
  bed.TextRow(0, 0, 8, 6, 12, 3, {20, 20, 20});
  return dravik_test::InkOf(bed);
}

// Bars across the whole width, of the given heights, `gap` apart.
LabelPad Bars(int width, const std::vector<int>& heights, int gap) {
  int height = -gap;
  for (int h : heights) height += h + gap;
  LabelPad pad(width, height);
  int y = 0;
  for (int h : heights) {
    pad.Rect(0, y, width, y + h);
    y += h + gap;
  }
  return pad;
}

// Dark letter columns (3 of every 4) whose lower eight rows hold ink only in
// the first column of each: a row ratio of 1/3, a column ratio of 0.
LabelPad ThinLowerHalf() {
  LabelPad pad(40, 12);
  for (int x = 0; x < 40; ++x) {
    if (x % 4 == 3) continue;
    pad.Rect(x, 0, x + 1, 4);
    if (x % 4 == 0) pad.Rect(x, 4, x + 1, 12);
  }
  return pad;
}

struct Orientation {
  int orientation = -1;
  bool decided = true;
  bool multiLine = true;
  int extent = -1;
  int result = -9;
};

Orientation OrientationOf(ScanBedAnalysis& a, LabelPad* pad, int w = -1, int h = -1) {
  Orientation o;
  o.result = a.DetermineOrientationOfPutativeTextKernelScratchpad(
      pad != nullptr ? pad->data() : nullptr, pad != nullptr ? pad->width : w, pad != nullptr ? pad->height : h,
      o.orientation, o.decided, o.multiLine, o.extent);
  return o;
}

TEST(ScanBedTextKernel, MiddleThirdRatios) {
  Analysis at50(50);
  auto lines = [](const std::vector<double>& f) {
    std::vector<PROJECTION_LINE> out;
    for (double v : f) out.push_back(PROJECTION_LINE{100, static_cast<int>(v * 100), v});
    return out;
  };
  struct Case {
    std::vector<double> fractions;
    double ratio;
  } cases[] = {
      {{1, 1, 1, .2, .5, .4, 1, .1, .1}, 0.2},      // 9 lines: the middle third is lines 3 ... 5
      {{.8, .8, .8, .8, .4, .6, .8, .8, .8, .1}, 0.5},  // 10 lines: 4 ... 5
      {{.5, 0, .5, .4, .5, .1, .5, .3, .05, .5, 1}, 0.1},  // 11 lines: 4 ... 6
      {{1, 1}, 0.0},                                  // no middle third
      {{0, 0, 0, 0}, 0.0},                            // nothing dark
  };
  for (const Case& c : cases) {
    std::vector<PROJECTION_LINE> rows = lines(c.fractions), columns = lines({1, 1, 1, 1, 1, 1});
    double rowRatio = -1, columnRatio = -1;
    EXPECT_EQ(at50.a.MinRatioOfPctBlackPixelsMiddleThirdScratchpad(columns.data(), rows.data(), 6,
                                                                   static_cast<int>(rows.size()), rowRatio,
                                                                   columnRatio),
              0);
    EXPECT_DOUBLE_EQ(rowRatio, c.ratio) << c.fractions.size();
    EXPECT_DOUBLE_EQ(columnRatio, 1.0);
  }
  double rowRatio = -1, columnRatio = -1;
  at50.a.MinRatioOfPctBlackPixelsMiddleThirdScratchpad(nullptr, nullptr, 6, 9, rowRatio, columnRatio);
  EXPECT_EQ(std::make_tuple(rowRatio, columnRatio), std::make_tuple(0.0, 0.0));
}

TEST(ScanBedTextKernel, OrientationOfKernels) {
  LabelPad line = TextLine(), column = TextLine().Transposed();
  LabelPad thin = ThinLowerHalf(), thinTurned = ThinLowerHalf().Transposed();
  LabelPad square(20, 20), tall(10, 30), blank(30, 20);
  square.Rect(0, 0, 20, 20);
  tall.Rect(0, 0, 10, 30);
  LabelPad stacked = Bars(40, {10, 10, 10}, 2);
  struct Case {
    const char* name;
    int dpi;
    LabelPad* pad;
    int orientation;
    bool decided, multiLine;
    int extent;
  } cases[] = {
      {"one text line", 50, &line, 0, true, false, 12},
      {"the line turned", 50, &column, 90, true, false, 12},
      {"thin lower rows, tall enough", 50, &thin, 0, true, false, 12},
      {"the same turned", 50, &thinTurned, 90, true, false, 12},
      {"square without a pattern", 50, &square, 0, false, false, 20},
      {"tall without a pattern", 50, &tall, 90, false, false, 10},
      {"three stacked rows", 50, &stacked, 0, true, true, 10},
      {"blank", 50, &blank, 0, false, false, 20},
  };
  for (const Case& c : cases) {
    Analysis an(c.dpi);
    const Orientation o = OrientationOf(an.a, c.pad);
    EXPECT_EQ(o.result, 0) << c.name;
    EXPECT_EQ(std::make_tuple(o.orientation, o.decided, o.multiLine, o.extent),
              std::make_tuple(c.orientation, c.decided, c.multiLine, c.extent))
        << c.name;
  }
  // The thin rows are no line for a kernel shorter than a fifth of an inch:
  // at 100 dpi the ratio rules do not decide it.
  Analysis at100(100);
  const Orientation short100 = OrientationOf(at100.a, &thin);
  EXPECT_TRUE(!short100.decided || short100.multiLine);

  // No pad or no size: the shape decides, nothing else is set.
  Analysis at50(50);
  for (auto [w, h, orientation, extent] : {std::make_tuple(30, 20, 0, 20), std::make_tuple(20, 30, 90, 20),
                                           std::make_tuple(0, 5, 90, 0), std::make_tuple(-4, -4, 0, -4)}) {
    const Orientation o = OrientationOf(at50.a, nullptr, w, h);
    EXPECT_EQ(std::make_tuple(o.result, o.orientation, o.decided, o.multiLine, o.extent),
              std::make_tuple(0, orientation, false, false, extent))
        << w << " x " << h;
  }
}

TEST(ScanBedTextKernel, PossiblyMultipleLines) {
  LabelPad rows = Bars(40, {8, 14, 10}, 3), columns = Bars(40, {8, 14, 10}, 3).Transposed();
  LabelPad grid(44, 30), blob(20, 20), blank(20, 20);
  grid.Rect(0, 0, 20, 12).Rect(24, 0, 44, 12).Rect(0, 18, 20, 30).Rect(24, 18, 44, 30);
  blob.Rect(2, 2, 18, 18);
  struct Case {
    const char* name;
    LabelPad* pad;
    bool before;
    bool multiLine;
    int orientation, extent;
  } cases[] = {
      {"three rows", &rows, false, true, 0, 14},  // pr 3, pc 1: the tallest row
      {"three columns", &columns, false, true, 90, 14},
      {"two by two", &grid, false, true, 0, 12},  // wider than tall
      {"one blob", &blob, true, false, 0, 16},
      {"blank keeps false", &blank, false, false, 0, 0},
      {"blank keeps true", &blank, true, true, 0, 0},
  };
  Analysis at50(50);
  for (const Case& c : cases) {
    bool multiLine = c.before;
    int orientation = -1, extent = -1;
    EXPECT_EQ(at50.a.DetermineIfPossiblyMultipleLinedText(c.pad->data(), c.pad->width, c.pad->height, orientation,
                                                          multiLine, extent),
              0);
    EXPECT_EQ(std::make_tuple(multiLine, orientation, extent), std::make_tuple(c.multiLine, c.orientation, c.extent))
        << c.name;
  }
}

// A bar of the given thickness along y = top + slope·x, `count` times at a
// pitch of 20.
LabelPad SkewedBars(int width, int height, double slope, int top, int thickness, int count = 1) {
  LabelPad pad(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const double d = y - slope * x - top;
      for (int i = 0; i < count; ++i)
        if (d >= 20 * i && d < 20 * i + thickness) pad.Dot(x, y);
    }
  return pad;
}

TEST(ScanBedTextKernel, NeighbourhoodFollowsTheSkew) {
  Analysis at50(50);
  const double t = 0.1;
  LabelPad one = SkewedBars(200, 80, t, 30, 8), three = SkewedBars(200, 100, t, 10, 8, 3), blank(50, 50);
  auto judge = [&](LabelPad* pad, double skew, int orientation) {
    NEIGHBORHOODREGION r;
    r.skewAngle = skew;
    r.orientation = orientation;
    r.lineExtent = r.isMultiLine = -5;
    EXPECT_EQ(at50.a.DetermineIfPossiblyMultipleLinedText(pad != nullptr ? pad->data() : nullptr,
                                                          pad != nullptr ? pad->width : 50,
                                                          pad != nullptr ? pad->height : 50, &r),
              0);
    return std::make_pair(r.isMultiLine, r.lineExtent);
  };
  // Along the skew the bar is one narrow peak; read straight across it
  // smears over the 20 pixels it rises.
  auto [multi, extent] = judge(&one, std::atan(t), 0);
  EXPECT_EQ(multi, 0);
  EXPECT_GE(extent, 8);
  EXPECT_LE(extent, 10);
  std::tie(multi, extent) = judge(&one, 0.0, 180);
  EXPECT_EQ(multi, 0);
  EXPECT_GE(extent, 20);
  EXPECT_EQ(judge(&three, std::atan(t), 0).first, 1);
  // Turned text: the column profile, leaning the other way.
  LabelPad turned = one.Transposed();
  std::tie(multi, extent) = judge(&turned, std::atan(-t), 90);
  EXPECT_EQ(multi, 0);
  EXPECT_LE(extent, 10);
  // No peak at all counts as several lines; other orientations are left.
  EXPECT_EQ(judge(&blank, 0.0, 270), std::make_pair(1, 0));
  EXPECT_EQ(judge(nullptr, 0.0, 0), std::make_pair(1, 0));
  EXPECT_EQ(judge(&one, std::atan(t), 45), std::make_pair(-5, -5));
  EXPECT_EQ(judge(&one, std::numeric_limits<double>::quiet_NaN(), 0), std::make_pair(1, 0));
  EXPECT_EQ(at50.a.DetermineIfPossiblyMultipleLinedText(one.data(), 200, 80, nullptr), 0);
}

std::vector<PROJECTION_LINE> Profile(const std::vector<double>& fractions) {
  std::vector<PROJECTION_LINE> out;
  for (double f : fractions) out.push_back(PROJECTION_LINE{100, static_cast<int>(std::lround(f * 100)), f});
  return out;
}

std::vector<double> Repeat(std::vector<std::pair<double, int>> runs) {
  std::vector<double> out;
  for (auto [v, n] : runs) out.insert(out.end(), n, v);
  return out;
}

TEST(ScanBedTextKernel, PeakRegionsAndTheSmoothingWidth) {
  const std::vector<double> bump = Repeat({{0, 5}, {1, 2}, {0, 13}});
  struct Case {
    int dpi;
    std::vector<double> fractions;
    int count, largest;
  } cases[] = {
      {74, bump, 1, 4},  // half-width 1
      {75, bump, 1, 6},  // half-width 2
      {74, {1, 1, 0}, 1, 2},  // minimum extent 2
      {75, {1, 1, 0}, 0, 0},  // shorter than the minimum extent 4
      {74, Repeat({{0, 4}, {1, 6}, {0, 4}, {.8, 5}, {0, 4}, {1, 3}, {0, 4}}), 3, 6},
      {74, Repeat({{0, 20}}), 0, 0},
  };
  for (const Case& c : cases) {
    Analysis an(c.dpi);
    std::vector<PROJECTION_LINE> p = Profile(c.fractions);
    int count = -1, largest = -1;
    EXPECT_EQ(an.a.CountPeakRegionsInProjectionArray(p.data(), static_cast<int>(p.size()), count, largest), 0);
    EXPECT_EQ(std::make_tuple(count, largest), std::make_tuple(c.count, c.largest)) << c.dpi << " " << c.fractions.size();
  }
  Analysis at50(50);
  int count = -1, largest = -1;
  EXPECT_EQ(at50.a.CountPeakRegionsInProjectionArray(nullptr, 20, count, largest), 0);
  EXPECT_EQ(std::make_tuple(count, largest), std::make_tuple(0, 0));
  std::vector<PROJECTION_LINE> p = Profile(bump);
  FailEachAllocationInTurn([&](int) { return at50.a.CountPeakRegionsInProjectionArray(p.data(), 20, count, largest); });
}

TEST(ScanBedTextKernel, MainPeakRegion) {
  // A peak grown from a lower plateau A over a dip into a taller plateau B
  // dips below 35 % of B: A and B compete as runs, the one with more data
  // pixels wins. Half-width 1 at 50 dpi.
  const std::vector<double> heavyA = Repeat({{0, 2}, {.6, 8}, {.25, 4}, {1, 3}, {0, 4}});
  const std::vector<double> heavyB = Repeat({{0, 2}, {.6, 8}, {.25, 4}, {1, 10}, {0, 4}});
  struct Case {
    std::vector<double> fractions;
    int first, last;
  } cases[] = {
      {heavyA, 2, 11},   // run A with the first line below the level
      {heavyB, 13, 23},  // run B up to the peak's last line
      {Repeat({{0, 2}, {1, 4}, {0, 4}}), 2, 5},  // no dip: the whole peak
      {Repeat({{0, 2}, {.5, 4}, {0, 4}, {1, 5}, {0, 4}}), 10, 14},  // two peaks: the heavier
      {Repeat({{0, 10}}), 0, 0},
  };
  Analysis at50(50);
  for (const Case& c : cases) {
    std::vector<PROJECTION_LINE> p = Profile(c.fractions);
    int first = -1, last = -1;
    EXPECT_EQ(at50.a.DelimitMainPeakRegionInProjectionArray(p.data(), static_cast<int>(p.size()), first, last), 0);
    EXPECT_EQ(std::make_tuple(first, last), std::make_tuple(c.first, c.last)) << c.fractions.size();
  }
  int first = -1, last = -1;
  EXPECT_EQ(at50.a.DelimitMainPeakRegionInProjectionArray(nullptr, 5, first, last), 0);
  EXPECT_EQ(std::make_tuple(first, last), std::make_tuple(0, 0));
}

struct Range {
  double yLow = -1, yHigh = -1, xLow = -1, xHigh = -1;
  int result = -9;
};

Range Delimit(ScanBedAnalysis& a, bool portrait, LabelPad* pad, int x0, int x1, int y0, int y1, double skew) {
  Range r;
  unsigned char other = 0;
  unsigned char* data = pad != nullptr ? pad->data() : nullptr;
  const int w = pad != nullptr ? pad->width : 100, h = pad != nullptr ? pad->height : 60;
  r.result = portrait ? a.DelimitRangeOfStartingRowPortrait(r.yLow, r.yHigh, r.xLow, r.xHigh, data, &other, w, h, x0,
                                                            x1, y0, y1, skew)
                      : a.DelimitRangeOfStartingRowLandscape(r.yLow, r.yHigh, r.xLow, r.xHigh, data, &other, w, h,
                                                             x0, x1, y0, y1, skew);
  return r;
}

TEST(ScanBedTextKernel, StartingRowRange) {
  Analysis at50(50);
  // The main row at y 20 ... 29, a lighter one at 35 ... 38.
  LabelPad pad(100, 60);
  pad.Rect(0, 20, 100, 30).Rect(0, 35, 30, 39);
  Range r = Delimit(at50.a, true, &pad, 0, 100, 10, 50, 0.0);
  EXPECT_EQ(std::make_tuple(r.result, r.yLow, r.yHigh, r.xLow, r.xHigh), std::make_tuple(0, 20.5, 30.5, 0.0, 100.0));
  LabelPad turned = pad.Transposed();
  r = Delimit(at50.a, false, &turned, 10, 50, 0, 100, 0.0);
  EXPECT_EQ(std::make_tuple(r.result, r.yLow, r.yHigh, r.xLow, r.xHigh), std::make_tuple(0, 0.0, 100.0, 20.5, 30.5));

  // A skewed row: along its skew it is 10 lines from its start edge; read
  // straight across it covers 20 more.
  const double t = 0.2;
  LabelPad skewed = SkewedBars(100, 60, t, 20, 10);
  r = Delimit(at50.a, true, &skewed, 0, 100, 0, 60, std::atan(t));
  EXPECT_NEAR(r.yLow, 20.0, 1.0);
  EXPECT_GE(r.yHigh - r.yLow, 10.0);
  EXPECT_LE(r.yHigh - r.yLow, 12.0);
  r = Delimit(at50.a, true, &skewed, 0, 100, 0, 60, 0.0);
  EXPECT_GE(r.yHigh - r.yLow, 18.0);
  LabelPad skewedTurned = skewed.Transposed();
  r = Delimit(at50.a, false, &skewedTurned, 0, 60, 0, 100, std::atan(-t));
  EXPECT_NEAR(r.xLow, 20.0, 1.0);
  EXPECT_LE(r.xHigh - r.xLow, 12.0);

  // A box leaving the pad, an empty box or no pad: no peak, the range
  // starts where the lines do and is one line long.
  for (auto [x0, x1, y0, y1] : {std::make_tuple(0, 200, 10, 50), std::make_tuple(-1, 100, 10, 50),
                                std::make_tuple(50, 50, 10, 50), std::make_tuple(0, 100, 10, 61)}) {
    r = Delimit(at50.a, true, &pad, x0, x1, y0, y1, 0.0);
    EXPECT_EQ(std::make_tuple(r.result, r.yLow, r.yHigh), std::make_tuple(0, 10.5, 11.5)) << x0 << " " << x1;
  }
  r = Delimit(at50.a, true, nullptr, 0, 100, 10, 50, 0.0);
  EXPECT_EQ(std::make_tuple(r.result, r.yLow, r.yHigh), std::make_tuple(0, 10.5, 11.5));
  // No usable skew: the box as given.
  r = Delimit(at50.a, false, &pad, 0, 100, 10, 50, std::numeric_limits<double>::infinity());
  EXPECT_EQ(std::make_tuple(r.result, r.yLow, r.yHigh, r.xLow, r.xHigh), std::make_tuple(0, 10.0, 50.0, 0.0, 100.0));
}

TEST(ScanBedTextKernel, FailedAllocationsFailTheKernelSteps) {
  Analysis at50(50);
  LabelPad stacked = Bars(40, {10, 10, 10}, 2), skewed = SkewedBars(100, 60, 0.1, 20, 10);
  Orientation o;
  EXPECT_GT(FailEachAllocationInTurn([&](int) { return (o = OrientationOf(at50.a, &stacked)).result; }), 4);
  EXPECT_TRUE(o.multiLine && o.decided);
  NEIGHBORHOODREGION region;
  region.skewAngle = std::atan(0.1);
  EXPECT_GT(FailEachAllocationInTurn([&](int) {
              return at50.a.DetermineIfPossiblyMultipleLinedText(skewed.data(), 100, 60, &region);
            }),
            2);
  for (bool portrait : {true, false})
    EXPECT_GT(FailEachAllocationInTurn([&](int) {
                return Delimit(at50.a, portrait, &skewed, 0, 100, 0, 60, std::atan(0.1)).result;
              }),
              2);
}

TEST(ScanBedTextKernel, PaintedTextPage) {
  // Lines 10 high with 4-pixel stubs below, 28 apart from y = 120, over x
  // 100 ... 580 at 150 dpi.
  const dravik_test::TextRowPage page = dravik_test::PaintTextRowPage(150);
  LabelPad bed = dravik_test::InkOf(page.pixels, page.width, page.height);
  Analysis at150(150);
  LabelPad line = bed.Crop(100, 260, 580, 274);
  const Orientation o = OrientationOf(at150.a, &line);
  EXPECT_EQ(std::make_tuple(o.orientation, o.decided, o.extent), std::make_tuple(0, true, 14));
  LabelPad turned = line.Transposed();
  const Orientation ot = OrientationOf(at150.a, &turned);
  EXPECT_EQ(std::make_tuple(ot.orientation, ot.decided, ot.extent), std::make_tuple(90, true, 14));

  LabelPad paragraph = bed.Crop(100, 260, 580, 260 + 2 * 28 + 14);
  bool multiLine = false;
  int orientation = -1, extent = -1;
  ASSERT_EQ(at150.a.DetermineIfPossiblyMultipleLinedText(paragraph.data(), paragraph.width, paragraph.height,
                                                         orientation, multiLine, extent),
            0);
  EXPECT_TRUE(multiLine);
  EXPECT_EQ(orientation, 0);
  // The main row of the three is one of them, 10 to 16 lines.
  Range r = Delimit(at150.a, true, &bed, 100, 580, 255, 335, 0.0);
  EXPECT_GE(r.yHigh - r.yLow, 10.0);
  EXPECT_LE(r.yHigh - r.yLow, 16.0);
  const double top = r.yLow - 260;
  EXPECT_TRUE(std::fabs(top) <= 2 || std::fabs(top - 28) <= 2 || std::fabs(top - 56) <= 2) << r.yLow;
}

}  // namespace
