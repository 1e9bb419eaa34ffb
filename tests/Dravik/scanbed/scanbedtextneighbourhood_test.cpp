/*
 * Checks how a text neighbourhood grows from the box of a single row: synthetic paragraphs are
 * painted into a pad, the tool runs from one row's box, and the tests read back what it left.
 * Results arrive in two places, the ink in the output pad and the verdict in region 0 of the
 * analysis, so a region has to exist before the call. The tables cover skewed and vertical
 * paragraphs, two columns, lone rows, rejected arguments, a resolution of zero and failing
 * allocations.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Dravik/mapkit/AnalysisObjects.h"
#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "tests/Dravik/fixtures/AllocationFailures.h"
#include "tests/Dravik/scanbed/LabelPads.h"
#include "tests/Dravik/scanbed/TextParagraphPads.h"
#include "tests/Dravik/scanbed/TextRegionPads.h"

namespace {

using dravik_test::CountLabel;
using dravik_test::FailEachAllocationInTurn;
using dravik_test::LabelPad;
using dravik_test::ParagraphLayout;
using dravik_test::PaintParagraph;

constexpr double kPi = 3.14159265358979323846;

// An analysis of the given resolution with a region 0 to type.
struct Bed {
  ScanBedAnalysis a;
  // Region 0 must be in place before the tool runs, since the type, line count, orientation and
  // font size are read from it afterwards. The slot may be emptied by a test, after which region()
  // must not be called.
  explicit Bed(int dpi) {
    a.xResolution = a.yResolution = dpi;
    a.regions = AnalysisNew<ScanBedRegion*>(1);
    a.regions[0] = AnalysisCreate<ScanBedRegion>();
    a.regionCount = 1;
  }
  ScanBedRegion& region() { return *a.regions[0]; }
};

// The box of row r of a layout: its top at its left end (turned with the
// paragraph), its thickness the glyph height.
struct RowBox {
  double y0, y1, x0, x1;
};
// Takes the row's top as a line at distance `top` from the origin, turned by the skew about the
// origin, and evaluates it at x = left. For top 120 + 2 · 24 = 168, left 60 and 1 degree, y0 =
// 168.03 + 1.05 = 169.07, and with a glyph height of 12 y1 = 181.07. The x values stay those of
// the upright layout.
RowBox BoxOfRow(const ParagraphLayout& p, int r) {
  const double a = p.skewDegrees * kPi / 180.0;
  const double top = p.top + r * p.pitch;
  const double y0 = top / std::cos(a) + std::tan(a) * p.left;
  return {y0, y0 + p.glyph, static_cast<double>(p.left), static_cast<double>(p.left + p.length)};
}

// Runs the tool on the pad from the box, horizontally, or on the transposed
// pad with the box transposed and the skew turned for vertical rows.
int RunTool(Bed& bed, LabelPad& src, LabelPad& out, RowBox b, double skewDegrees, int angle) {
  // The box always comes in horizontal coordinates; only here are its x and y pairs swapped for
  // vertical rows. Transposing mirrors the slope, hence the negated skew. The caller must have
  // transposed `src` already.
  const double skew = skewDegrees * kPi / 180.0;
  if (angle % 180 == 90)
    return bed.a.WriteExtendedTextNeighborhoodToScratchpad(b.x0, b.x1, b.y0, b.y1, src.data(), out.data(), src.width,
                                                           src.height, -skew, angle);
  return bed.a.WriteExtendedTextNeighborhoodToScratchpad(b.y0, b.y1, b.x0, b.x1, src.data(), out.data(), src.width,
                                                         src.height, skew, angle);
}

// Ink of `src` inside [x0, x1) × [y0, y1) the output left out.
int MissedInk(LabelPad& src, LabelPad& out, int x0, int y0, int x1, int y1) {
  // Both pads are read at the same coordinates, so the rectangle must lie inside each of them.
  int missed = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) missed += src.at(x, y) == 1 && out.at(x, y) != 1;
  return missed;
}

TEST(ScanBedTextNeighbourhood, RunMinimumFollowsTheWidestGap) {
  // The expected values follow from 1.96 times the gap, held between 0.7T and 2T and then between
  // 0.1 and 0.5 inch. In the last case 5.88 is raised to 7, and at 15 dpi the inch limits of 1.5
  // and 7.5 leave it there. In the case before it 392 lies within 210 ... 600 but is cut to 150.
  struct Case {
    int T, gap, dpi, expected;
  };
  const Case cases[] = {
      {30, 40, 300, 60},   // 78.4 held to 2T = 60, 0.2 inch
      {30, 5, 300, 30},    // 9.8 raised to 0.7T = 21, 0.07 inch raised to 0.1
      {30, 0, 300, 30},    // no inner gap: 0.7T, then 0.1 inch
      {100, 0, 300, 70},   // 0.7T = 70 is 0.23 inch
      {300, 200, 300, 150},  // 0.5 inch at most
      {10, 3, 0, 7},       // no resolution: 15 dpi
  };
  for (const Case& c : cases)
    EXPECT_EQ(ScanBedAnalysis::TextNeighborhoodRunMinimum(c.T, c.gap, c.dpi), c.expected)
        << c.T << " " << c.gap << " " << c.dpi;
}

TEST(ScanBedTextNeighbourhood, ParagraphFromItsMiddleRowIsOneTextRegion) {
  struct Case {
    double skew;
    int angle;
  };
  for (const Case c : {Case{1.0, 0}, Case{-1.0, 180}, Case{1.0, 90}, Case{0.0, 270}}) {
    SCOPED_TRACE(testing::Message() << "skew " << c.skew << " angle " << c.angle);
    ParagraphLayout p;
    // The rows span y 120 ... 228 and x 60 ... 510 before turning; one degree moves the far end by
    // about 8 pixels.
    p.left = 60, p.top = 120, p.length = 450, p.rows = 5, p.glyph = 12, p.pitch = 24, p.skewDegrees = c.skew;
    LabelPad src = PaintParagraph(640, 400, p);
    const bool vertical = c.angle % 180 == 90;
    if (vertical) src = src.Transposed();
    LabelPad out(src.width, src.height);
    Bed bed(150);
    bed.a.textNeighborhoodValue = 0;
    // Starting at row 2 of 0 ... 4 leaves two rows on either side, so a count of 5 needs growth
    // both up and down.
    ASSERT_EQ(RunTool(bed, src, out, BoxOfRow(p, 2), c.skew, c.angle), 0);
    EXPECT_EQ(bed.region().regionType, TEXT);
    EXPECT_EQ(bed.region().textLineCount, 5);
    EXPECT_EQ(bed.region().orientation, c.angle);
    // Lines 12 pixels high at 150 dpi, measured with their fringes: about 8
    // hundredths of an inch, always even.
    EXPECT_EQ(bed.region().fontSize % 2, 0);
    EXPECT_GE(bed.region().fontSize, 8);
    EXPECT_LE(bed.region().fontSize, 12);
    EXPECT_EQ(bed.a.textNeighborhoodValue, 0);
    EXPECT_EQ(bed.a.cutParameterA + bed.a.cutParameterB > 0, true);
    const int ink = CountLabel(src, 1, 0, 0, src.width, src.height);
    EXPECT_LT(MissedInk(src, out, 0, 0, src.width, src.height), ink / 20);
    // The region stays near the paragraph: a 20-pixel border holds nothing.
    const int written = CountLabel(out, 1, 0, 0, out.width, out.height);
    // The limits are the paragraph's extent with room for its skew, x 40 ... 530 and y 80 ... 260,
    // swapped for the transposed pad. Equal counts mean that no ink was written outside them.
    const int near = vertical ? CountLabel(out, 1, 80, 40, 260, 530) : CountLabel(out, 1, 40, 80, 530, 260);
    EXPECT_EQ(written, near);
    EXPECT_TRUE(dravik_test::OnlyLabels(out, {0, 1}));
  }
}

TEST(ScanBedTextNeighbourhood, NeighbourhoodStopsAtTheGutterOfTwoColumns) {
  ParagraphLayout left, right;
  left.left = 40, left.top = 100, left.length = 260, left.rows = 6, left.glyph = 12, left.pitch = 24;
  right = left;
  // The left column ends at x = 300 and the right one starts at 340, a gutter of 40 pixels or 0.27
  // inch at 150 dpi.
  right.left = 340, right.seed = 9;
  LabelPad src = dravik_test::PaintUpright(640, 360, left);
  const LabelPad other = dravik_test::PaintUpright(640, 360, right);
  for (std::size_t i = 0; i < src.px.size(); ++i) src.px[i] |= other.px[i];
  LabelPad out(src.width, src.height);
  Bed bed(150);
  ASSERT_EQ(RunTool(bed, src, out, BoxOfRow(left, 3), 0.0, 0), 0);
  EXPECT_EQ(bed.region().regionType, TEXT);
  EXPECT_EQ(bed.region().textLineCount, 6);
  // The left half is judged up to the middle of the gutter and may lose under 5 % of its ink; the
  // right column must stay entirely out.
  EXPECT_LT(MissedInk(src, out, 0, 0, 320, src.height), CountLabel(src, 1, 0, 0, 320, src.height) / 20);
  EXPECT_EQ(CountLabel(out, 1, 330, 0, src.width, src.height), 0);
}

TEST(ScanBedTextNeighbourhood, LoneRowsAreJudgedByTheirSize) {
  struct Case {
    const char* what;
    int dpi, glyph, length;
    bool rule;
    SCANBED_REGION_TYPE type;
    // Expected textNeighborhoodValue: 1 when a single row is accepted as text, 0 when it is typed
    // as a drawing.
    int lone;
  };
  const Case cases[] = {
      {"0.1 x 2 inches of text at 300 dpi", 300, 30, 600, false, TEXT, 1},
      {"0.1 x 0.9 inch of text", 300, 30, 270, false, DRAWING, 0},
      {"a row 1.5 inches high", 300, 450, 600, false, DRAWING, 0},
      {"a rule 0.02 inch thick", 150, 3, 450, true, DRAWING, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ParagraphLayout p;
    p.left = c.dpi / 5, p.top = c.dpi, p.length = c.length, p.rows = 1, p.glyph = c.glyph, p.skewDegrees = 1.0;
    LabelPad src = dravik_test::PaintUpright(c.length + 2 * p.left, 2 * c.dpi + c.glyph, p);
    // The comma keeps both steps under the `if`: the painted glyphs are discarded and a solid bar
    // takes the same box. This has to precede the turning, so that BoxOfRow still describes the
    // bar.
    if (c.rule) src = LabelPad(src.width, src.height), src.Rect(p.left, p.top, p.left + c.length, p.top + c.glyph);
    src = dravik_test::Turned(src, p.skewDegrees);
    LabelPad out(src.width, src.height);
    Bed bed(c.dpi);
    // Neither expected value is -1, so a call that left the field alone would fail the check.
    bed.a.textNeighborhoodValue = -1;
    ASSERT_EQ(RunTool(bed, src, out, BoxOfRow(p, 0), p.skewDegrees, 0), 0);
    EXPECT_EQ(bed.region().regionType, c.type);
    EXPECT_EQ(bed.a.textNeighborhoodValue, c.lone);
  }
}

TEST(ScanBedTextNeighbourhood, BadArgumentsWriteNothing) {
  LabelPad src(64, 48), out(64, 48);
  src.Rect(8, 20, 56, 26);
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    double y0, y1, x0, x1;
    bool noSource, noOutput;
    // Passed in place of the pad's real size of 64 × 48. For 1 << 20 each way the product is 2^40,
    // beyond a 32-bit int, so the call has to reject it before touching pixels.
    int width, height;
    double skew;
    int angle;
    bool noRegion;
  };
  const Case cases[] = {
      {"no source", 20, 26, 8, 56, true, false, 64, 48, 0, 0, false},
      {"no output", 20, 26, 8, 56, false, true, 64, 48, 0, 0, false},
      {"no width", 20, 26, 8, 56, false, false, 0, 48, 0, 0, false},
      {"negative height", 20, 26, 8, 56, false, false, 64, -1, 0, 0, false},
      {"size overflows", 20, 26, 8, 56, false, false, 1 << 20, 1 << 20, 0, 0, false},
      {"NaN box", nan, 26, 8, 56, false, false, 64, 48, 0, 0, false},
      {"infinite box", 20, 26, 8, inf, false, false, 64, 48, 0, 0, false},
      {"inverted box", 26, 20, 8, 56, false, false, 64, 48, 0, 0, false},
      {"box leaves the pad", 20, 26, -1, 56, false, false, 64, 48, 0, 0, false},
      {"box past the pad", 20, 49, 8, 56, false, false, 64, 48, 0, 0, false},
      {"NaN skew", 20, 26, 8, 56, false, false, 64, 48, nan, 0, false},
      {"45 degrees", 20, 26, 8, 56, false, false, 64, 48, kPi / 4, 0, false},
      {"angle 45", 20, 26, 8, 56, false, false, 64, 48, 0, 45, false},
      {"angle 360", 20, 26, 8, 56, false, false, 64, 48, 0, 360, false},
      {"no region 0", 20, 26, 8, 56, false, false, 64, 48, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bed bed(150);
    // The region is destroyed first and the slot then set to null, leaving no dangling pointer.
    // regionCount stays 1, so the count alone does not reveal the missing region.
    if (c.noRegion) bed.a.regions[0] = (AnalysisDestroy(bed.a.regions[0]), nullptr);
    // An arbitrary marker: a rejected call must leave the status as it found it.
    bed.a.status = 5;
    EXPECT_EQ(bed.a.WriteExtendedTextNeighborhoodToScratchpad(c.y0, c.y1, c.x0, c.x1, c.noSource ? nullptr : src.data(),
                                                              c.noOutput ? nullptr : out.data(), c.width, c.height,
                                                              c.skew, c.angle),
              -1);
    // `out` is shared by all the cases, so a stray write would also show in the ones that follow.
    EXPECT_EQ(CountLabel(out, 1, 0, 0, 64, 48), 0);
    EXPECT_EQ(bed.a.status, 5);
    // region() dereferences slot 0, which is null in the last case.
    if (!c.noRegion) {
      EXPECT_EQ(bed.region().regionType, JUNK);
    }
  }
  // A bed without regions at all.
  ScanBedAnalysis bare;
  // Here the analysis was never given a region array by Bed, unlike the case above with an empty
  // slot.
  EXPECT_EQ(bare.WriteExtendedTextNeighborhoodToScratchpad(20, 26, 8, 56, src.data(), out.data(), 64, 48, 0, 0), -1);
}

// Zero dpi is not a bad argument: the call returns 0 and still types the row, as a drawing.
TEST(ScanBedTextNeighbourhood, ResolutionZeroTakesTheGuards) {
  ParagraphLayout p;
  p.left = 20, p.top = 40, p.length = 200, p.rows = 1, p.glyph = 10;
  LabelPad src = dravik_test::PaintUpright(240, 100, p), out(240, 100);
  Bed bed(0);
  ASSERT_EQ(RunTool(bed, src, out, BoxOfRow(p, 0), 0.0, 0), 0);
  EXPECT_EQ(bed.region().regionType, DRAWING);
  EXPECT_EQ(bed.a.textNeighborhoodValue, 0);
}

TEST(ScanBedTextNeighbourhood, EveryAllocationFailureEndsWithMinusOne) {
  ParagraphLayout p;
  p.left = 20, p.top = 40, p.length = 200, p.rows = 3, p.glyph = 8, p.pitch = 16, p.skewDegrees = 1.0;
  LabelPad src = PaintParagraph(240, 130, p);
  Bed bed(100);
  LabelPad out(src.width, src.height);
  // The pads and the bed are built outside the lambda, so each round repeats only the tool's run.
  // The same bed serves every round and must remain usable after a failed one.
  const int k = FailEachAllocationInTurn([&](int) {
    return RunTool(bed, src, out, BoxOfRow(p, 1), p.skewDegrees, 0);
  });
  // The lower bound shows that the run got well into its work instead of leaving early with few
  // allocations.
  EXPECT_GT(k, 10);
}

}  // namespace
