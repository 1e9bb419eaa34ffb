/*
 * Paints words, solid blocks and strokes on a small pad, lays a row over them and checks where
 * CleanUpTextRow leaves the row's ends and what the two segment tests say about parts of it.
 * RowOver connects the steps: it fills the profile across the full pad and only then narrows the
 * row, which the tests hand on together with the same pad. The limit arrays hold one entry per pad
 * row, and both resolutions are set before a row is measured.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "tests/Dravik/fixtures/AllocationFailures.h"
#include "tests/Dravik/scanbed/LabelPads.h"
#include "tests/Dravik/scanbed/TextParagraphPads.h"

namespace {

using dravik_test::FailEachAllocationInTurn;
using dravik_test::LabelPad;
using dravik_test::ParagraphLayout;
constexpr auto Row = dravik_test::StripRecord;

constexpr int kW = 120, kH = 50;

// Words along rows 20 ... 29 over [left, left + length).
void PaintWords(LabelPad& pad, int left, int length, unsigned seed = 7) {
  ParagraphLayout p;
  p.left = left, p.top = 20, p.length = length, p.glyph = 10, p.seed = seed;
  const LabelPad words = dravik_test::PaintUpright(pad.width, pad.height, p);
  // Or-ing keeps the ink already there, so two calls with different left ends build one line with
  // a gap in it.
  for (std::size_t i = 0; i < pad.px.size(); ++i) pad.px[i] |= words.px[i];
}

LabelPad MirroredLeftToRight(const LabelPad& pad) {
  LabelPad out(pad.width, pad.height);
  // Column x lands on width - 1 - x, so on a pad 120 wide words over [5, 25) move to [95, 115).
  for (int y = 0; y < pad.height; ++y)
    for (int x = 0; x < pad.width; ++x) out.at(pad.width - 1 - x, y) = pad.px[static_cast<std::size_t>(y) * pad.width + x];
  return out;
}

// The row over rows 20 ... 29 with its profile over the whole pad, its
// extent then [start, end).
DIRECTIONAL_STATUS RowOver(ScanBedAnalysis& a, LabelPad& pad, int start, int end) {
  DIRECTIONAL_STATUS row = Row(0, 0, kW, 20, 30);
  // An ASSERT_ macro returns without a value, which a function returning a row cannot do, hence
  // EXPECT_ here.
  EXPECT_EQ(row.AllocateProfile(), 0);
  EXPECT_EQ(a.AssignStatusArrayValues(&row, pad.data(), kW, kH, 0.0), 0);
  // Narrowing comes after the measurement, which needs the full extent to cover the columns
  // outside [start, end).
  row.xstart = start;
  row.xend = end;
  row.length = end - start;
  return row;
}

TEST(ScanBedTextRowCleanUp, RowGrowsOverTextBeyondALongGapAndStopsAtWhatIsNot) {
  struct Case {
    const char* what;
    bool solidBeyond;  // a block three rows high instead of words
    int start;
  };
  const Case cases[] = {
      {"words beyond a gap of 15 are joined", false, 5},
      {"a solid block beyond the gap stops the growth", true, 40},
  };
  ScanBedAnalysis a;
  a.xResolution = a.yResolution = 10;
  // Limits as wide as the pad cut nothing off, so only the ink and the pad's edges decide how far
  // the row grows.
  std::vector<int> lower(kH, 0), upper(kH, kW);
  for (const Case& c : cases)
    for (const bool mirrored : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.what << (mirrored ? ", mirrored" : ""));
      LabelPad pad(kW, kH);
      PaintWords(pad, 40, 40);
      if (c.solidBeyond)
        pad.Rect(5, 10, 25, 40);
      else
        PaintWords(pad, 5, 20, 11);
      if (mirrored) pad = MirroredLeftToRight(pad);
      // [40, 80) is its own mirror image on 120 columns, so the same extent fits both passes.
      DIRECTIONAL_STATUS row = RowOver(a, pad, 40, 80);
      ASSERT_EQ(a.CleanUpTextRow(&row, lower.data(), upper.data(), kW, kH, 0.0, 10, 10, 1, 7, pad.data()), 0);
      // The clear bed on the other side is one long gap reaching the limit,
      // which the row takes in.
      EXPECT_EQ(row.xstart, mirrored ? 0 : c.start);
      // Mirrored, joined words end the row at 120 - 5 = 115, while the solid block leaves it at
      // 80.
      EXPECT_EQ(row.xend, mirrored ? kW - c.start : kW);
      EXPECT_EQ(row.length, row.xend - row.xstart);
    }
}

TEST(ScanBedTextRowCleanUp, RowIsCutBackToTheArraysFirst) {
  ScanBedAnalysis a;
  a.xResolution = a.yResolution = 10;
  LabelPad pad(kW, kH);
  PaintWords(pad, 5, 110);
  DIRECTIONAL_STATUS row = RowOver(a, pad, 0, kW);
  // The words reach past both limits, so ends of 30 and 90 show that text outside the arrays does
  // not pull the row out again.
  std::vector<int> lower(kH, 30), upper(kH, 90);
  ASSERT_EQ(a.CleanUpTextRow(&row, lower.data(), upper.data(), kW, kH, 0.0, 10, 10, 1, 7, pad.data()), 0);
  EXPECT_EQ(row.xstart, 30);
  EXPECT_EQ(row.xend, 90);
  // A pad of no size leaves the row alone.
  DIRECTIONAL_STATUS other = RowOver(a, pad, 3, 9);
  ASSERT_EQ(a.CleanUpTextRow(&other, lower.data(), upper.data(), 0, kH, 0.0, 10, 10, 1, 7, pad.data()), 0);
  EXPECT_EQ(other.xstart, 3);
  EXPECT_EQ(other.length, 6);
  // Every allocation failure of the growth's text tests comes back.
  std::vector<int> open(kH, 0), wide(kH, kW);
  LabelPad gapped(kW, kH);
  PaintWords(gapped, 40, 40);
  PaintWords(gapped, 5, 20, 11);
  DIRECTIONAL_STATUS r = RowOver(a, gapped, 40, 80);
  EXPECT_GT(FailEachAllocationInTurn([&](int) {
              // An earlier attempt may have moved the ends, so each one starts again from 40 and
              // 80.
              r.xstart = 40, r.xend = 80;
              return a.CleanUpTextRow(&r, open.data(), wide.data(), kW, kH, 0.0, 10, 10, 1, 7, gapped.data());
            }),
            2);
}

TEST(ScanBedTextRowCleanUp, SegmentTestsTellTextFromACrossingStroke) {
  ScanBedAnalysis a;
  a.xResolution = a.yResolution = 10;
  LabelPad pad(kW, kH);
  PaintWords(pad, 5, 60);
  pad.Rect(90, 0, 94, kH);  // a stroke across the row and beyond
  DIRECTIONAL_STATUS row = RowOver(a, pad, 0, kW);
  struct Case {
    const char* what;
    int a, b, expected;
    bool text, stroke;
  };
  // The two answers are not opposites: clear bed fails both, and so does the stroke when 8 pixels
  // a line are expected.
  const Case cases[] = {
      {"words", 5, 65, 4, true, false},
      {"the stroke, 4 pixels a line", 90, 94, 4, false, true},
      {"the stroke, expecting 8 pixels a line", 90, 94, 8, false, false},
      {"clear bed", 70, 88, 4, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starting from the opposite of the expected answer makes a call that never writes its result
    // fail.
    bool text = !c.text, stroke = !c.stroke;
    ASSERT_EQ(a.DetermineTextValidityOfRowSegment(&row, c.a, c.b, pad.data(), kW, kH, 0.0, text, 5), 0);
    ASSERT_EQ(a.DetermineLineValidityOfRowSegment(&row, c.a, c.b, c.expected, pad.data(), kW, kH, 0.0, stroke), 0);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(stroke, c.stroke);
  }
  // A row of thickness 0 is neither.
  DIRECTIONAL_STATUS flat = Row(0, 0, kW, 25, 25);
  bool text = true, stroke = true;
  ASSERT_EQ(a.DetermineTextValidityOfRowSegment(&flat, 5, 65, pad.data(), kW, kH, 0.0, text, 5), 0);
  ASSERT_EQ(a.DetermineLineValidityOfRowSegment(&flat, 90, 94, 4, pad.data(), kW, kH, 0.0, stroke), 0);
  EXPECT_FALSE(text);
  EXPECT_FALSE(stroke);
}

}  // namespace
