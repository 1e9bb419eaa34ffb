/*
 * Snaps rough rectangles onto painted items whose true sides are known to the pixel, and measures
 * slide edges the same way. A test paints a BedPainter, hands its buffer, size and stride to a
 * CEdgeSnap, lets a snap method rewrite a tagRECT in place and compares the result with the
 * painted sides. Other tests feed plain arrays to the profile helpers, or let EvaluateSlideEdges
 * fill the edge records of a CSlide. Margins are given in inches and slides have a physical size,
 * so both depend on the resolution that the fixture puts into the shared configuration before a
 * test body runs.
 */
#include "Dravik/toolkit/EdgeSnap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include "Dravik/config/AnalysisSlot.h"
#include "tests/Dravik/config/AnalysisFixture.h"
#include "tests/Dravik/fixtures/BedPainter.h"

namespace {

using dravik_test::AnalysisTest;
using dravik_test::BedPainter;

class EdgeSnapTest : public AnalysisTest {
 protected:
  void SetUp() override {
    AnalysisTest::SetUp();
    // At 75 dpi a margin of 0.1 inch is 7.5 px, enough to reach past the 5 px errors of the rough
    // boxes, and an upright slide is 72 by 102 px. The pixel numbers in the tests below rest on
    // this value.
    cDataCollab::CoPutValue(AnalysisSlot::analysisResolution, 75);
  }
};

// 200 px wide and 150 px high, well inside the 440 by 310 beds, so a widened window around it
// never meets the image border.
constexpr tagRECT kItem{120, 80, 320, 230};  // the true sides, right and bottom exclusive

// The slack is inclusive: with 1, a left side of 119, 120 or 121 passes for 120. The sides are
// checked separately, so a failure shows which one missed and what it was.
void ExpectNear(const tagRECT &got, const tagRECT &want, int slack) {
  EXPECT_LE(std::abs(got.left - want.left), slack) << got.left;
  EXPECT_LE(std::abs(got.top - want.top), slack) << got.top;
  EXPECT_LE(std::abs(got.right - want.right), slack) << got.right;
  EXPECT_LE(std::abs(got.bottom - want.bottom), slack) << got.bottom;
}

// Rough boxes off by up to ±5 px on every side.
const std::vector<tagRECT> kRoughBoxes = {
    {115, 75, 325, 235}, {125, 85, 315, 225}, {117, 84, 323, 226}, {124, 76, 316, 234}, {120, 80, 320, 230}};

TEST_F(EdgeSnapTest, BrightItemOnDarkSurroundSnapsWithSnapRect) {
  BedPainter bed(440, 310, 25, 7);
  bed.Rect(kItem.left, kItem.top, kItem.right, kItem.bottom, {205, 200, 190}).Noise(2);
  CEdgeSnap snap(bed.Data(), bed.Width(), bed.Height(), bed.Stride(), true);
  // SnapRect writes its result into the rectangle it is given, so the loop works on a copy and the
  // shared list stays rough for the other test that uses it.
  for (tagRECT r : kRoughBoxes) {
    EXPECT_EQ(snap.SnapRect(&r, 0.1f), 1);
    ExpectNear(r, kItem, 1);
  }
}

// Bounds keep the widened window off what lies past them, never off the
// rectangle itself: an item 4 px below a bright neighbour, with a darker
// gap between, snaps its top to its own edge within bounds that end at the
// neighbour, and to the neighbour's edge into the gap without them.
TEST_F(EdgeSnapTest, BoundsKeepTheWindowOffANeighbour) {
  BedPainter bed(440, 310, 25, 7);
  bed.Rect(kItem.left, kItem.top, kItem.right, kItem.bottom, {205, 200, 190});
  bed.Rect(kItem.left, 0, kItem.right, kItem.top - 4, {120, 110, 100});  // the neighbour
  bed.Rect(kItem.left, kItem.top - 4, kItem.right, kItem.top, {180, 175, 170});  // brighter than it
  bed.Noise(2);
  CEdgeSnap snap(bed.Data(), bed.Width(), bed.Height(), bed.Stride(), true);
  // The bounds begin at row 76, where the neighbour ends. The gap's rows 76 to 79 stay inside
  // them, so the weaker step from gap to item at row 80 must still be found.
  const tagRECT bounds{0, kItem.top - 4, 440, 310};
  tagRECT r = kItem;
  // Widening row 80 by about 7 px reaches row 73, inside the neighbour. The step at row 76 is then
  // in the window and wins over the one at row 80.
  snap.SnapRect(&r, 0.1f);
  EXPECT_NEAR(r.top, kItem.top - 4, 1) << "the gap taken in from the neighbour's side";
  // The tops 80, 84 and 77 all lie at or below the start of the bounds, on both sides of the true
  // edge. The rectangle itself is therefore never cut, just its widening.
  for (tagRECT rough : {kItem, tagRECT{117, 84, 323, 226}, tagRECT{125, 77, 315, 234}}) {
    snap.SnapRectWithin(&rough, 0.1f, bounds);
    ExpectNear(rough, kItem, 1);
  }
}

TEST_F(EdgeSnapTest, DarkPhotoOnLightLidSnapsFromProfile) {
  BedPainter bed(440, 310, 230, 11);
  bed.Rect(kItem.left, kItem.top, kItem.right, kItem.bottom, {90, 70, 60})
      .Texture(kItem.left, kItem.top, kItem.right, kItem.bottom, 15)
      .Noise(2);
  CEdgeSnap snap(bed.Data(), bed.Width(), bed.Height(), bed.Stride(), false);
  // The window must hold more than a twentieth of lid for the profile's
  // floor to be the lid: 0.2 inch beyond a box 5 px inside the item.
  for (tagRECT r : kRoughBoxes) {
    // Worked for the box 125..315: 15 px more on both sides gives a window of 220 columns with 10
    // of lid at either end, 20 in all and more than 220 / 20 = 11. With 0.1 inch about 4 of 205
    // columns would be lid, too few for the floor.
    EXPECT_EQ(snap.SnapRectFromProfile(&r, 0.2f), 1);
    ExpectNear(r, kItem, 1);
  }
}

TEST_F(EdgeSnapTest, MarginOfZeroOrLessDoesNotWiden) {
  BedPainter bed(440, 310, 25, 3);
  bed.Rect(kItem.left, kItem.top, kItem.right, kItem.bottom, {220, 220, 220});
  CEdgeSnap snap(bed.Data(), bed.Width(), bed.Height(), bed.Stride(), true);
  // The box lies inside the item: only a widened window reaches its edges.
  const tagRECT inside{125, 85, 315, 225};
  // A negative margin must count as zero. If it were applied, -0.2 inch would pull the sides 15 px
  // inward and the box would not come back as given.
  for (float margin : {0.0f, -0.2f}) {
    tagRECT r = inside;
    snap.SnapRect(&r, margin);
    EXPECT_EQ(r.left, inside.left);
    EXPECT_EQ(r.top, inside.top);
    EXPECT_EQ(r.right, inside.right);
    EXPECT_EQ(r.bottom, inside.bottom);
  }
  // The counter-check: the same box with a real margin does snap, which shows that the unchanged
  // sides above come from the margin and not from an image without a usable edge.
  tagRECT r = inside;
  snap.SnapRect(&r, 0.1f);
  ExpectNear(r, kItem, 1);
}

TEST_F(EdgeSnapTest, BoxAtOrPastTheBorderIsClippedAndSnaps) {
  BedPainter bed(300, 200, 25, 5);
  const tagRECT item{4, 3, 200, 150};
  bed.Rect(item.left, item.top, item.right, item.bottom, {210, 210, 210});
  CEdgeSnap snap(bed.Data(), bed.Width(), bed.Height(), bed.Stride(), true);
  // The second box starts at negative coordinates. The window has to be clipped before pixels are
  // read, and the result must still be in image coordinates: left 4, not 4 counted from -30.
  for (tagRECT r : {tagRECT{0, 0, 203, 153}, tagRECT{-30, -20, 197, 147}}) {
    snap.SnapRect(&r, 0.1f);
    ExpectNear(r, item, 1);
  }
  tagRECT r{-30, -20, 197, 147};
  snap.SnapRectFromProfile(&r, 0.1f);
  ExpectNear(r, item, 1);
}

TEST_F(EdgeSnapTest, FlatImageOrEmptyWindowKeepsTheCallersSides) {
  BedPainter bed(200, 150, 128, 1);
  CEdgeSnap snap(bed.Data(), bed.Width(), bed.Height(), bed.Stride(), true);
  // In turn: a box on an image without any edge, a box of zero width, and a box wholly outside the
  // 200 by 150 image. The last must come back as given, not clipped to the image.
  for (tagRECT given : {tagRECT{40, 30, 160, 120}, tagRECT{50, 50, 50, 90}, tagRECT{300, 200, 400, 300}}) {
    for (int way = 0; way < 2; ++way) {
      tagRECT r = given;
      way == 0 ? snap.SnapRect(&r, 0.1f) : snap.SnapRectFromProfile(&r, 0.1f);
      EXPECT_EQ(r.left, given.left);
      EXPECT_EQ(r.top, given.top);
      EXPECT_EQ(r.right, given.right);
      EXPECT_EQ(r.bottom, given.bottom);
    }
  }
}

TEST_F(EdgeSnapTest, EdgeBeyondAQuarterOfTheWindowIsNotFound) {
  BedPainter bed(400, 300, 25, 2);
  bed.Rect(100, 120, 300, 200, {220, 220, 220});
  CEdgeSnap snap(bed.Data(), bed.Width(), bed.Height(), bed.Stride(), true);
  // Rows 20..220: the item's top lies at half the window's height.
  tagRECT r{95, 20, 305, 220};
  // With no margin the window is the box, 200 rows high, and a side is searched for within 50 rows
  // of its end. The top edge at row 120 is 100 rows in and is missed; the bottom edge at row 200
  // is 20 rows from the end and is found.
  snap.SnapRect(&r, 0.0f);
  EXPECT_EQ(r.top, 20);
  EXPECT_NEAR(r.bottom, 200, 1);
  EXPECT_NEAR(r.left, 100, 1);
}

TEST_F(EdgeSnapTest, FallingBrightnessIsNoEdge) {
  BedPainter bed(16, 16, 0, 1);
  CEdgeSnap snap(bed.Data(), bed.Width(), bed.Height(), bed.Stride(), true);
  const int n = 40;
  std::vector<int> strong(n, 0), laplace(n, 0), rising(n, 200), falling(n, 10);
  laplace[4] = 120;
  // The brightness steps between index 3 and index 4, where the Laplace peak stands. The two
  // profiles differ just in the direction of that step, so the peak alone cannot decide the
  // result.
  for (int i = 0; i < 4; ++i) rising[i] = 10, falling[i] = 200;
  // The result is the peak's index plus one, 4 + 1 = 5, which leaves 0 free to mean that no edge
  // was found.
  EXPECT_EQ(snap.FindLaplaceEdge(strong.data(), laplace.data(), rising.data(), n), 5);
  EXPECT_EQ(snap.FindLaplaceEdge(strong.data(), laplace.data(), falling.data(), n), 0);
  SEdgeStatistics up, down;
  CEdgeSnap::FindLaplaceEdgeStatistics(strong.data(), laplace.data(), rising.data(), n, 2, &up);
  CEdgeSnap::FindLaplaceEdgeStatistics(strong.data(), laplace.data(), falling.data(), n, 2, &down);
  EXPECT_GT(up.strength, 0);
  // The offset is counted from the nominal position passed in, here 2, so the edge at 5 gives 3.
  EXPECT_EQ(up.measuredOffset, 5 - 2);
  EXPECT_EQ(down.strength, 0);
}

TEST_F(EdgeSnapTest, ProfileOperations) {
  int p[6] = {1, 4, 9, 16, 25, 36};
  int d[6];
  // An entry is the next value less this one, as in 4 - 1 = 3. The last entry has no next value
  // and repeats the one before it, 11.
  CEdgeSnap::BuildProfileDerivative(p, d, 6);
  EXPECT_EQ(std::vector<int>(d, d + 6), (std::vector<int>{3, 5, 7, 9, 11, 11}));
  CEdgeSnap::ReverseProfile(p, 6);
  EXPECT_EQ(std::vector<int>(p, p + 6), (std::vector<int>{36, 25, 16, 9, 4, 1}));
  // 40 values: more than 2 at most g; the floor lies one above the third value.
  std::vector<int> q(40, 200);
  q[0] = 10, q[1] = 12, q[2] = 15;
  EXPECT_EQ(CEdgeSnap::FindLowerThreshold(q.data(), 40), 16);
  std::vector<int> flat(40, 200);
  CEdgeSnap::InvertProfile(flat.data(), 40);
  // Inverting gives 255 - 200 = 55 for all entries. The lower threshold of that flat profile is
  // one above it, 56, and is taken off, which leaves -1.
  EXPECT_EQ(flat[0], 55 - 56);
}

TEST_F(EdgeSnapTest, SlideShiftedRightMovesLeftAndRightOffsetsByThree) {
  // Paints a slide-sized patch moved sideways by the shift while the CSlide stays nominal, so the
  // shift shows up in the measured offsets. The records are returned by value because the slide
  // ends with the call.
  auto measure = [](int shift) {
    BedPainter bed(220, 220, 20, 4);
    CSlide slide;
    slide.SetLoc(110, 110);
    const tagRECT n = slide.m_nominal;
    bed.Rect(n.left + shift, n.top, n.right + shift, n.bottom, {230, 225, 220});
    CEdgeSnap snap(bed.Data(), bed.Width(), bed.Height(), bed.Stride(), true);
    snap.EvaluateSlideEdges(&slide);
    EXPECT_EQ(slide.m_edgesMeasured, 1);
    return slide.m_edges;
  };
  const std::vector<SEdgeStatistics> centred = measure(0);
  const std::vector<SEdgeStatistics> shifted = measure(3);
  EXPECT_EQ(shifted[CSlide::kLeft].measuredOffset - centred[CSlide::kLeft].measuredOffset, 3);
  // Offsets grow with the image coordinate on both sides. A move to the right therefore adds 3 to
  // the right side as well as to the left, rather than counting one of them outward and the other
  // inward.
  EXPECT_EQ(shifted[CSlide::kRight].measuredOffset - centred[CSlide::kRight].measuredOffset, 3);
  EXPECT_EQ(shifted[CSlide::kTop].measuredOffset, centred[CSlide::kTop].measuredOffset);
  EXPECT_EQ(shifted[CSlide::kBottom].measuredOffset, centred[CSlide::kBottom].measuredOffset);
  for (const SEdgeStatistics &e : shifted) {
    EXPECT_GT(e.strength, 60);
    EXPECT_EQ(e.source, 0);
  }
}

TEST_F(EdgeSnapTest, SlidePastTheImageIsMeasuredInsideIt) {
  BedPainter bed(120, 120, 20, 4);
  bed.Rect(0, 0, 30, 40, {230, 230, 230});
  CEdgeSnap snap(bed.Data(), bed.Width(), bed.Height(), bed.Stride(), true);
  // The first slide hangs over the top left corner, with its nominal left at 5 - 36 = -31. The
  // second passes the right border at 118 + 36 = 154, and the third lies wholly off the image. All
  // must still end as measured, with four records.
  for (auto [x, y] : {std::pair{5, 5}, std::pair{118, 60}, std::pair{-200, -200}}) {
    CSlide slide;
    slide.SetLoc(x, y);
    snap.EvaluateSlideEdges(&slide);
    EXPECT_EQ(slide.m_edgesMeasured, 1);
    EXPECT_EQ(slide.m_edges.size(), 4u);
  }
}

TEST_F(EdgeSnapTest, SlideRectangles) {
  CSlide slide;
  slide.SetLoc(100, 100);
  // 75 dpi: 72 × 102 pixels upright.
  EXPECT_EQ(slide.m_nominal.left, 64);
  EXPECT_EQ(slide.m_nominal.top, 49);
  EXPECT_EQ(slide.m_nominal.right, 136);
  EXPECT_EQ(slide.m_nominal.bottom, 151);
  slide.SetOrientation(1);
  EXPECT_EQ(slide.m_nominal.right - slide.m_nominal.left, 102);
  slide.m_edgesMeasured = 1;
  // The left side moves by its record's second value, 4, and the top by its third, -2. The right
  // side's record starts and ends with 0, and that side stays at its nominal place although its
  // offsets are not 0.
  slide.m_edges[CSlide::kLeft] = {80, 4, 9, 1};
  slide.m_edges[CSlide::kTop] = {10, 4, -2, 3};
  slide.m_edges[CSlide::kRight] = {0, 4, 9, 0};
  const tagRECT e = slide.EdgeRect();
  EXPECT_EQ(e.left, slide.m_nominal.left + 4);
  EXPECT_EQ(e.top, slide.m_nominal.top - 2);
  EXPECT_EQ(e.right, slide.m_nominal.right);
  // Setting the rectangle by hand clears the measured flag, so the edge records no longer pass for
  // a measurement.
  slide.SetEdgeRect(e);
  EXPECT_EQ(slide.m_edgesMeasured, 0);
  // The sides run left, top, right, bottom as 0 to 3, so the opposite one is two steps on,
  // wrapping round: 3 leads to 1.
  EXPECT_EQ(CSlide::Opposite(0), 2);
  EXPECT_EQ(CSlide::Opposite(1), 3);
  EXPECT_EQ(CSlide::Opposite(2), 0);
  EXPECT_EQ(CSlide::Opposite(3), 1);
}

TEST_F(EdgeSnapTest, WritesTheLaplaceImageWhenBitmapsAreOn) {
  ::unlink(Tmp("_Laplace.bmp").c_str());
  BedPainter bed(64, 48, 30, 1);
  bed.Rect(10, 10, 40, 30, {200, 200, 200});
  { CEdgeSnap off(bed.Data(), bed.Width(), bed.Height(), bed.Stride(), true); }
  EXPECT_FALSE(Exists("_Laplace.bmp"));
  // The preference must be set before the object is built, since the image is written during
  // construction. The first object, built without it, leaves no file.
  Prefs({{"bitmaps", 1}});
  CEdgeSnap on(bed.Data(), bed.Width(), bed.Height(), bed.Stride(), true);
  EXPECT_TRUE(Exists("_Laplace.bmp"));
  // The kernel does not reach the border: first row and column stay 0.
  EXPECT_EQ(on.Laplace()[0], 0);
  // The item's top left corner pixel has three bright and five dark neighbours. With a centre
  // weight of 8 and -1 around it, that is 1600 - 600 - 150 = 850, clipped to 255.
  EXPECT_EQ(on.Laplace()[10 * bed.Stride() + 10 * 3], 255);
  ::unlink(Tmp("_Laplace.bmp").c_str());
}

}  // namespace
