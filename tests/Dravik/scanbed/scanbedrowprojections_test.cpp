#include <gtest/gtest.h>

#include <cmath>
#include <tuple>
#include <vector>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "tests/Dravik/fixtures/AllocationFailures.h"
#include "tests/Dravik/fixtures/TextRowPage.h"
#include "tests/Dravik/scanbed/LabelPads.h"

namespace {

using dravik_test::LabelPad;
constexpr auto Row = dravik_test::StripRecord;

// The same row on the transposed bed.
DIRECTIONAL_STATUS Turned(const DIRECTIONAL_STATUS& r) {
  return Row(r.IsVertical() ? 0 : 90, r.ystart, r.yend, r.xstart, r.xend);
}

std::vector<PROJECTION_LINE> Lines(int n) { return std::vector<PROJECTION_LINE>(n, PROJECTION_LINE{0, 0, 0.0}); }

TEST(ScanBedRowProjections, PossibleTextLines) {
  ScanBedAnalysis a;
  struct Case {
    int angle, thickness, width, height;
    double xc, yc;
    int above, below;
  } cases[] = {
      {0, 30, 800, 1000, 400, 450, 12, 10},   // pitch 45: R(550 / 45), R(450 / 45)
      {90, 30, 1000, 800, 450, 400, 12, 10},  // the same along x
      {0, 0, 800, 100, 400, 30, 47, 20},      // no thickness: pitch 1.5
      {0, 10, 800, 100, 400, 0, 7, 0},        // centre on the edge: none below
      {180, 10, 800, 100, 400, 120, 0, 8},    // centre beyond the bed: none above
  };
  for (const Case& c : cases) {
    DIRECTIONAL_STATUS row = c.angle == 90 ? Row(90, 0, c.thickness, 0, 10) : Row(c.angle, 0, 10, 0, c.thickness);
    int above = -1, below = -1;
    EXPECT_EQ(a.CountPossibleTextLinesAboveAndBelowStartingRow(&row, c.width, c.height, c.xc, c.yc, above, below), 0);
    EXPECT_EQ(std::make_tuple(above, below), std::make_tuple(c.above, c.below)) << c.angle << " " << c.thickness;
  }
}

TEST(ScanBedRowProjections, ProjectionLineCounts) {
  ScanBedAnalysis a;
  struct Case {
    DIRECTIONAL_STATUS row;
    double t;
    int above, below;
  };
  const double t = 0.1, s = std::sqrt(1 + t * t);
  // A row 20 thick at y 100 ... 120 over x 40 ... 440 of a 600 × 500 bed:
  // the start edge at the quarter points x = 140 and 340 lies at 114 and 134.
  Case cases[] = {
      {Row(0, 40, 440, 100, 120), 0.0, 500 - 100 - 20, 100},
      {Row(0, 40, 440, 100, 120), t, ScanBedAnalysis::RoundedValue((500 - 134) * s) - 20,
       ScanBedAnalysis::RoundedValue(114 * s)},
      {Row(0, 40, 40, 100, 120), t, 500 - 20 - 100, 100},  // empty extent
      {Row(0, 40, 440, 490, 510), 0.0, 0, 490},           // reaching past the bed
      {Row(0, 40, 440, -30, -10), 0.0, 530 - 20, 0},       // starting before the bed
  };
  for (Case& c : cases) {
    int above = -1, below = -1;
    EXPECT_EQ(a.CountProjectionArrayElementsAboveAndBelowTextRow(&c.row, above, below, 600, 500, c.t), 0);
    EXPECT_EQ(std::make_tuple(above, below), std::make_tuple(c.above, c.below)) << c.row.ystart << " " << c.t;
    // The transposed bed, its vertical row leaning the other way.
    DIRECTIONAL_STATUS turned = Turned(c.row);
    EXPECT_EQ(a.CountProjectionArrayElementsAboveAndBelowTextRow(&turned, above, below, 500, 600, -c.t), 0);
    EXPECT_EQ(std::make_tuple(above, below), std::make_tuple(c.above, c.below)) << "turned " << c.row.ystart;
  }
}

TEST(ScanBedRowProjections, LinesSampleTheMiddleHalfBeyondEachEdge) {
  ScanBedAnalysis a;
  // Row 20 thick at y 100 ... 120, x 0 ... 400: the middle half is x 100 ...
  // 299. Ink: rows 125 (all across) and 122 (only before the middle half)
  // above, row 96 over the middle half's first 50 columns below.
  LabelPad pad(400, 300);
  pad.Rect(0, 125, 400, 126).Rect(0, 122, 100, 123).Rect(100, 96, 150, 97);
  DIRECTIONAL_STATUS row = Row(0, 0, 400, 100, 120);
  std::vector<PROJECTION_LINE> above = Lines(10), below = Lines(10);
  ASSERT_EQ(a.GenerateProjectionArrayAbove(&row, 10, above.data(), pad.data(), 400, 300, 0.0), 0);
  ASSERT_EQ(a.GenerateProjectionArrayBelow(&row, 10, below.data(), pad.data(), 400, 300, 0.0), 0);
  for (int k = 0; k < 10; ++k) {
    EXPECT_EQ(above[k].npixels, 200) << k;
    EXPECT_EQ(above[k].nblackpixels, k == 5 ? 200 : 0) << k;  // line k is row 120 + k
    EXPECT_EQ(below[k].npixels, 200) << k;
    EXPECT_EQ(below[k].nblackpixels, k == 3 ? 50 : 0) << k;   // line k is row 99 - k
  }
  EXPECT_DOUBLE_EQ(above[5].pctblackpixels, 1.0);
  EXPECT_DOUBLE_EQ(below[3].pctblackpixels, 0.25);

  // Near the bed's edge: lines off the bed count no samples and keep the
  // fraction they had.
  DIRECTIONAL_STATUS low = Row(0, 0, 400, 280, 295);
  std::vector<PROJECTION_LINE> off = Lines(12);
  for (PROJECTION_LINE& l : off) l.pctblackpixels = 0.5;
  ASSERT_EQ(a.GenerateProjectionArrayAbove(&low, 12, off.data(), pad.data(), 400, 300, 0.0), 0);
  for (int k = 0; k < 12; ++k) {
    EXPECT_EQ(off[k].npixels, k < 5 ? 200 : 0) << k;
    if (k >= 5) {
      EXPECT_EQ(off[k].pctblackpixels, 0.5) << k;
    }
  }

  // An empty extent leaves the arrays untouched.
  DIRECTIONAL_STATUS empty = Row(0, 200, 200, 100, 120);
  std::vector<PROJECTION_LINE> untouched = Lines(5);
  untouched[2] = PROJECTION_LINE{7, 3, 0.25};
  ASSERT_EQ(a.GenerateProjectionArrayAbove(&empty, 5, untouched.data(), pad.data(), 400, 300, 0.0), 0);
  ASSERT_EQ(a.GenerateProjectionArrayBelow(&empty, 5, untouched.data(), pad.data(), 400, 300, 0.0), 0);
  EXPECT_EQ(std::make_tuple(untouched[2].npixels, untouched[2].nblackpixels, untouched[0].npixels),
            std::make_tuple(7, 3, 0));
  EXPECT_EQ(a.GenerateProjectionArrayAbove(&row, 5, nullptr, pad.data(), 400, 300, 0.0), 0);
  EXPECT_EQ(a.GenerateProjectionArrayBelow(&row, 5, untouched.data(), nullptr, 400, 300, 0.0), 0);

  FailAllocationForTests(1);
  EXPECT_EQ(a.GenerateProjectionArrayAbove(&row, 10, above.data(), pad.data(), 400, 300, 0.0), -1);
  FailAllocationForTests(1);
  EXPECT_EQ(a.GenerateProjectionArrayBelow(&row, 10, below.data(), pad.data(), 400, 300, 0.0), -1);
  ResetAllocationFailureForTests();
}

TEST(ScanBedRowProjections, LinesFollowTheSkewAndTurnWithTheBed) {
  ScanBedAnalysis a;
  const double t = 0.08;
  // Bands of ink parallel to the skewed row, 7 ... 9 pixels beyond its far
  // edge and 4 ... 6 pixels inside its near one.
  LabelPad pad(500, 400);
  for (int x = 0; x < 500; ++x) {
    const double edge = t * x;
    for (int y = 0; y < 400; ++y) {
      const double d = y - edge;
      if ((d >= 150 + 20 + 7 && d < 150 + 20 + 10) || (d >= 150 - 7 && d < 150 - 4)) pad.Dot(x, y);
    }
  }
  DIRECTIONAL_STATUS row = Row(0, 40, 460, 150, 170);
  std::vector<PROJECTION_LINE> above = Lines(15), below = Lines(15);
  ASSERT_EQ(a.GenerateProjectionArrayAbove(&row, 15, above.data(), pad.data(), 500, 400, t), 0);
  ASSERT_EQ(a.GenerateProjectionArrayBelow(&row, 15, below.data(), pad.data(), 500, 400, t), 0);
  EXPECT_DOUBLE_EQ(above[8].pctblackpixels, 1.0);
  EXPECT_DOUBLE_EQ(above[3].pctblackpixels, 0.0);
  EXPECT_DOUBLE_EQ(below[5].pctblackpixels, 1.0);
  EXPECT_DOUBLE_EQ(below[1].pctblackpixels, 0.0);
  // Read without the skew the bands smear over many lines.
  std::vector<PROJECTION_LINE> straight = Lines(15);
  ASSERT_EQ(a.GenerateProjectionArrayAbove(&row, 15, straight.data(), pad.data(), 500, 400, 0.0), 0);
  EXPECT_LT(straight[8].pctblackpixels, 0.5);

  // The transposed bed with a vertical row leaning the other way gives the
  // same lines, on both sides.
  LabelPad turnedPad = pad.Transposed();
  DIRECTIONAL_STATUS turned = Turned(row);
  for (bool up : {true, false}) {
    std::vector<PROJECTION_LINE> turnedLines = Lines(15);
    unsigned char* data = turnedPad.data();
    ASSERT_EQ(up ? a.GenerateProjectionArrayAbove(&turned, 15, turnedLines.data(), data, 400, 500, -t)
                 : a.GenerateProjectionArrayBelow(&turned, 15, turnedLines.data(), data, 400, 500, -t),
              0);
    const std::vector<PROJECTION_LINE>& plain = up ? above : below;
    for (int k = 0; k < 15; ++k)
      EXPECT_EQ(std::make_tuple(turnedLines[k].npixels, turnedLines[k].nblackpixels),
                std::make_tuple(plain[k].npixels, plain[k].nblackpixels))
          << (up ? "above " : "below ") << k;
  }
}

TEST(ScanBedRowProjections, PaintedPageShowsItsLinesOnBothSides) {
  // 40 lines 10 high at a pitch of 28 from y = 120 in two columns; the row
  // is line 20 of the left column.
  const dravik_test::TextRowPage page = dravik_test::PaintTextRowPage(150);
  LabelPad pad = dravik_test::InkOf(page.pixels, page.width, page.height);
  ScanBedAnalysis a;
  a.xResolution = a.yResolution = 150;
  DIRECTIONAL_STATUS row = Row(0, 100, 580, 120 + 20 * 28, 120 + 20 * 28 + 10);
  int possibleAbove = 0, possibleBelow = 0, nAbove = 0, nBelow = 0;
  a.CountPossibleTextLinesAboveAndBelowStartingRow(&row, page.width, page.height, 340, row.ystart + 5, possibleAbove,
                                                   possibleBelow);
  // A pitch of 15 from the centre at y = 685.
  EXPECT_EQ(std::make_tuple(possibleAbove, possibleBelow), std::make_tuple(64, 46));
  a.CountProjectionArrayElementsAboveAndBelowTextRow(&row, nAbove, nBelow, page.width, page.height, 0.0);
  EXPECT_EQ(std::make_tuple(nAbove, nBelow), std::make_tuple(page.height - row.yend, row.ystart));
  std::vector<PROJECTION_LINE> above = Lines(nAbove), below = Lines(nBelow);
  ASSERT_EQ(a.GenerateProjectionArrayAbove(&row, nAbove, above.data(), pad.data(), page.width, page.height, 0.0), 0);
  ASSERT_EQ(a.GenerateProjectionArrayBelow(&row, nBelow, below.data(), pad.data(), page.width, page.height, 0.0), 0);
  int peaksAbove = 0, peaksBelow = 0;
  ASSERT_EQ(a.CountPeaksInProjectionArray(above.data(), nAbove, peaksAbove, true), 0);
  ASSERT_EQ(a.CountPeaksInProjectionArray(below.data(), nBelow, peaksBelow, true), 0);
  EXPECT_EQ(peaksAbove, 19);
  EXPECT_EQ(peaksBelow, 20);
}

}  // namespace
