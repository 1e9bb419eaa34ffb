#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Dravik/layout/ProgenyLines.h"
#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "Dravik/mapkit/AnalysisObjects.h"
#include "Dravik/toolkit/AnalysisAlloc.h"
#include "tests/Dravik/fixtures/AllocationFailures.h"
#include "tests/Dravik/fixtures/BedPainter.h"
#include "tests/Dravik/fixtures/DocumentPage.h"
#include "tests/Dravik/fixtures/TextRowPage.h"
#include "tests/Dravik/fixtures/TypesetPages.h"
#include "tests/Dravik/layout/RegionBuilder.h"

namespace {

using dravik_test::ExtraInk;
using dravik_test::PageBox;
using dravik_test::TextRowPage;

std::vector<PROJECTION_LINE_PROGENY> Lines(const std::vector<float>& shares) {
  std::vector<PROJECTION_LINE_PROGENY> lines(shares.size(), PROJECTION_LINE_PROGENY{});
  for (std::size_t i = 0; i < shares.size(); ++i) lines[i].pctblackpixels = shares[i];
  return lines;
}

TEST(ZudevoduvUpsideDown, MiddleThirdRatioUnderBothNames) {
  struct Case {
    const char* name;
    std::vector<float> shares;
    int from, to;
    float ratio;
  };
  const Case cases[] = {
      {"three lines with a thin middle", {0.5f, 0.1f, 0.5f}, 0, 3, 0.1f / 0.5f},
      {"two lines have no middle third", {0.5f, 0.1f, 0.5f}, 0, 2, 0.0f},
      {"an empty range", {0.5f, 0.1f, 0.5f}, 1, 1, 0.0f},
      {"no ink", {0.0f, 0.0f, 0.0f}, 0, 3, 0.0f},
      {"seven lines: the middle is line 3", {0.2f, 0.6f, 0.9f, 0.3f, 0.9f, 0.6f, 0.2f}, 0, 7, 0.3f / 0.9f},
      {"a range inside the array", {0.9f, 0.4f, 0.8f, 0.2f, 0.8f, 0.9f}, 2, 5, 0.2f / 0.8f},
  };
  ZudevoduvAnalysis a;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<PROJECTION_LINE_PROGENY> lines = Lines(c.shares);
    EXPECT_EQ(ProgenyMinRatioOfPctBlackPixelsMiddleThird(lines.data(), c.from, c.to), c.ratio);
    EXPECT_EQ(a.MinRatioOfPctBlackPixelsMiddleThirdTitle(lines.data(), c.from, c.to), c.ratio);
  }
}

TEST(ZudevoduvUpsideDown, LineTakesItsLongestRegionRun) {
  auto states = [](const std::vector<std::pair<unsigned char, int>>& runs) {
    std::vector<unsigned char> out;
    for (const auto& [s, n] : runs) out.insert(out.end(), static_cast<std::size_t>(n), s);
    return out;
  };
  PROJECTION_LINE_PROGENY line;
  // 30 region pixels (white 5, black 10, white 5, black 10), then a white
  // run as long: the first wins.
  std::vector<unsigned char> s = states({{0, 3}, {1, 5}, {2, 10}, {1, 5}, {2, 10}, {0, 2}, {1, 30}});
  FillProgenyLine(s.data(), static_cast<int>(s.size()), 150, line);
  EXPECT_TRUE(line.valid);
  EXPECT_EQ(line.span, 30);
  EXPECT_EQ(line.nblackpixels, 20);
  EXPECT_EQ(line.longestblackrun, 10);
  EXPECT_EQ(line.longestwhiterun, 5);
  EXPECT_EQ(line.ntransitions, 3);
  EXPECT_EQ(line.pctblackpixels, 20.0f / 30.0f);
  EXPECT_EQ(line.transitionsperinch, 150.0f * 3.0f / 30.0f);
  // A span below 25 pixels leaves the line out.
  s = states({{2, 12}, {0, 1}, {1, 24}});
  FillProgenyLine(s.data(), static_cast<int>(s.size()), 150, line);
  EXPECT_FALSE(line.valid);
  EXPECT_EQ(line.span, 0);
  EXPECT_EQ(line.nblackpixels, 0);
  EXPECT_EQ(line.pctblackpixels, 0.0f);
}

TEST(ZudevoduvUpsideDown, RowDescribesBodyCoreAndEdges) {
  std::vector<PROJECTION_LINE_PROGENY> lines = Lines({0.1f, 0.8f, 0.8f, 0.8f, 0.3f, 0.2f});
  lines[0].transitionsperinch = 5.0f;
  lines[4].transitionsperinch = 7.0f;
  lines[5].transitionsperinch = 9.0f;
  lines[1].span = 300;
  ProgenyTextRow row;
  DescribeProgenyRow(lines.data(), 0, 6, row);
  EXPECT_EQ(row.peak, 0.8f);
  EXPECT_EQ(row.width, 300);
  EXPECT_EQ(row.length, 6);
  EXPECT_EQ(row.bodyStart, 1);
  EXPECT_EQ(row.bodyEnd, 4);
  EXPECT_EQ(row.coreStart, 1);
  EXPECT_EQ(row.coreEnd, 4);
  EXPECT_EQ(row.edgeStart, 1);
  EXPECT_EQ(row.edgeEnd, 4);
  EXPECT_EQ(row.sharpEdgeStart, 1);
  EXPECT_EQ(row.sharpEdgeEnd, 4);
  const ProgenySplitSides& body = row.sides[kBodySplit];
  EXPECT_EQ(body.beforeSum, 0.1f);
  EXPECT_EQ(body.afterSum, 0.3f + 0.2f);
  EXPECT_EQ(body.beforeTransitions, 5.0f);
  EXPECT_EQ(body.afterTransitions, 16.0f);
  EXPECT_EQ(body.afterMaximum, 9.0f);
  EXPECT_EQ(row.rowClass, kCleanRow);

  // Two bodies in one row: the middle third is empty, so the row is split;
  // fewer than 6 lines are short whatever their shape.
  lines = Lines({0.8f, 0.8f, 0.05f, 0.05f, 0.8f, 0.8f});
  DescribeProgenyRow(lines.data(), 0, 6, row);
  EXPECT_EQ(row.rowClass, kSplitRow);
  DescribeProgenyRow(lines.data(), 0, 5, row);
  EXPECT_EQ(row.rowClass, kShortRow);
}

// A 150-dpi page of 8 rows of text 0.3 inch tall with stubs under their
// bodies: ink after every body, as type standing on its head has it (rows
// are held top row first), rows large enough to be headings.
dravik_test::BedPainter LargeTextBed() {
  dravik_test::BedPainter bed(320, 480, 235, 5);
  std::mt19937 random(5);
  dravik_test::PaintTextRows(bed, 10, 18, 310, 8, 37, 55, 8, 8, ExtraInk::kBelow, random);
  return bed;
}

// An analysis of `bed` at `resolution` whose full regions are the text
// boxes, as a finished zoning leaves them.
std::unique_ptr<ZudevoduvAnalysis> Analyse(dravik_test::BedPainter& bed, int bits, int resolution,
                                           const std::vector<PageBox>& texts) {
  auto a = std::make_unique<ZudevoduvAnalysis>();
  const std::vector<unsigned char> gray = bed.Gray();
  const unsigned char* pixels = bits == 24 ? bed.Data() : gray.data();
  EXPECT_EQ(a->ZudevoduvInternalizeScannerData(bits, bed.Width(), bed.Height(), resolution, resolution, pixels), 0);
  a->m_resolution = resolution;
  a->m_gray_threshold = 128;
  const int n = static_cast<int>(texts.size());
  a->m_full_regions = AnalysisNew<RegionFull*>(static_cast<std::size_t>(n));
  a->m_full_region_capacity = n;
  for (const PageBox& b : texts) {
    RegionFull* r = a->m_full_regions[a->m_number_of_full_regions++] = AnalysisCreate<RegionFull>();
    dravik_test::SetRectangle(*r, b.left, b.top, b.right, b.bottom, bed.Height(), bed.Width());
    r->m_Regiontype = FULL_TEXT;
  }
  return a;
}

TEST(ZudevoduvUpsideDown, ResultsAndCodes) {
  struct Case {
    const char* name;
    int bits, resolution;
    std::vector<PageBox> texts;
    double skew;
    bool flattenFirst;
    int result, orientation;
    bool drawing;
  };
  const PageBox page{5, 5, 315, 475};
  const Case cases[] = {
      {"no text box of 2250 square pixels", 24, 150, {{5, 5, 45, 50}, {100, 100, 140, 145}}, 0, false, 0, 0, false},
      {"resolution below 15", 24, 14, {page}, 0, false, -16, 0, false},
      {"8-bit input", 8, 150, {page}, 0, false, 0, 0, false},
      {"a region crossing no line", 24, 150, {{5, 5, 315, 20}, page}, 0, true, -14, 0, false},
      {"large text turned upside down", 24, 150, {page}, 0, false, 0, 180, true},
      {"a box reaching outside the image", 24, 150, {{5, 5, 360, 530}}, 0, false, 0, 180, true},
      {"a box reaching before the image", 24, 150, {{-20, -30, 315, 475}}, 0, false, 0, 180, true},
      {"a slight skew", 24, 150, {page}, 0.004, false, 0, 180, true},
      {"at 300 dpi the rows are small", 24, 300, {page}, 0, false, 0, 180, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dravik_test::BedPainter bed = LargeTextBed();
    auto a = Analyse(bed, c.bits, c.resolution, c.texts);
    a->m_Skew = c.skew;
    if (c.flattenFirst) a->m_full_regions[0]->m_Ymax = a->m_full_regions[0]->m_Ymin;
    EXPECT_EQ(a->ZudevoduvDetermineIfUpsideDownAndFindLargeText(), c.result);
    EXPECT_EQ(a->m_orientation, c.orientation);
    for (int i = 0; i < a->m_number_of_full_regions; ++i) {
      const RegionFull& r = *a->m_full_regions[i];
      EXPECT_EQ(r.m_Regiontype, c.drawing ? FULL_DRAWING : FULL_TEXT) << i;
      EXPECT_EQ(r.m_Regionmodality, c.drawing ? 2 : 0) << i;
    }
  }
}

TEST(ZudevoduvUpsideDown, AllocationFailuresReturnMinusOne) {
  dravik_test::BedPainter bed = LargeTextBed();
  const int k = dravik_test::FailEachAllocationInTurn([&](int n) {
    ResetAllocationFailureForTests();
    auto a = Analyse(bed, 24, 150, {{5, 5, 315, 240}, {5, 240, 315, 475}});
    FailAllocationForTests(n);
    return a->ZudevoduvDetermineIfUpsideDownAndFindLargeText();
  });
  // Two regions of masks, positions, pixel states, lines and rows.
  EXPECT_GT(k, 12);
}

std::string Describe(const ZudevoduvAnalysis& a) {
  std::string out = "orientation " + std::to_string(a.m_orientation) + "\n";
  for (int i = 0; i < a.m_number_of_full_regions; ++i) {
    const RegionFull& r = *a.m_full_regions[i];
    out += std::to_string(i) + ": " + FullRegionTypeName(r.m_Regiontype) + (r.m_Hiddenflag ? " hidden" : "") + " " +
           std::to_string(r.m_Xmin) + "," + std::to_string(r.m_Ymin) + " - " + std::to_string(r.m_Xmax) + "," +
           std::to_string(r.m_Ymax) + "\n";
  }
  return out;
}

int TextRegions(const ZudevoduvAnalysis& a) {
  int n = 0;
  for (int i = 0; i < a.m_number_of_full_regions; ++i) n += a.m_full_regions[i]->m_Regiontype == FULL_TEXT;
  return n;
}

// The whole zoning on a painted page, then the test; `zoned` gets the
// orientation the zoning gave.
int ZoneAndTest(const TextRowPage& page, int& zoned, int& after, std::string& what) {
  ZudevoduvAnalysis a;
  EXPECT_EQ(a.ZudevoduvInternalizeScannerData(24, page.width, page.height, 150, 150, page.pixels.data()), 0);
  EXPECT_EQ(a.ZudevoduvPerformAnalysis(), 0);
  zoned = a.m_orientation;
  EXPECT_GT(TextRegions(a), 0);
  const int result = a.ZudevoduvDetermineIfUpsideDownAndFindLargeText();
  after = a.m_orientation;
  what = Describe(a);
  // Body text is no heading: every text region stays text.
  for (int i = 0; i < a.m_number_of_full_regions; ++i)
    EXPECT_NE(a.m_full_regions[i]->m_Regionmodality, 2) << i << "\n" << what;
  return result;
}

TEST(ZudevoduvUpsideDown, PaintedPagesVoteOnTheSideOfTheirExtraInk) {
  // Stubs under the bodies: the ink an upright page has above them lies
  // below, so this page stands on its head.
  static const TextRowPage inkBelow = dravik_test::PaintTextRowPage(150, ExtraInk::kBelow);
  struct Case {
    const char* name;
    TextRowPage page;
    int zoned, after;
  };
  const Case cases[] = {
      // Ink after the bodies turns the page half round.
      {"ink below", inkBelow, 0, 180},
      {"mirrored top to bottom: ink above", dravik_test::MirrorTopToBottom(inkBelow), 0, 0},
      {"turned by 180 degrees: ink above", dravik_test::TurnHalfway(inkBelow), 0, 0},
      // Lines down the page: ink after the bodies (right of them) turns a
      // landscape page to 270, ink before them leaves it at 90.
      {"landscape, ink after", dravik_test::Transpose(inkBelow), 90, 270},
      {"landscape, ink before", dravik_test::Transpose(dravik_test::TurnHalfway(inkBelow)), 90, 90},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int zoned = -1, after = -1;
    std::string what;
    EXPECT_EQ(ZoneAndTest(c.page, zoned, after, what), 0);
    EXPECT_EQ(zoned, c.zoned) << what;
    EXPECT_EQ(after, c.after) << what;
  }
}

// Pages set in real type, upright and turned on the bed: the zoning finds
// portrait or landscape, the test the way the type stands. A page turned a
// quarter clockwise has its top at the right and reads at 270; turned
// counter-clockwise, its top at the left, it reads at 90.
class ZudevoduvUpsideDownTypeset : public testing::TestWithParam<int> {};

TEST_P(ZudevoduvUpsideDownTypeset, PagesReadTheWayTheirTypeStands) {
  const int dpi = GetParam();
  for (const int turn : {0, 180, 90, 270}) {
    if (dpi == 300 && turn == 270) continue;  // one quarter turn is enough at 300 dpi
    SCOPED_TRACE(testing::Message() << dpi << " dpi, turned " << turn);
    dravik_test::PageSpec spec;
    spec.seed = 5;
    spec.dpi = dpi;
    spec.turn = turn;
    const dravik_test::TypesetPage page(spec);
    ZudevoduvAnalysis a;
    ASSERT_EQ(a.ZudevoduvInternalizeScannerData(24, page.width, page.height, dpi, dpi, page.rgb.data()), 0);
    ASSERT_EQ(a.ZudevoduvPerformAnalysis(), 0);
    // The test starts from the reading direction, portrait or landscape,
    // which the zoning finds on the previews the finder zones (75 and 150
    // dpi); at 300 dpi it is given.
    const int direction = turn % 180 == 0 ? 0 : 90;
    if (dpi < 300) {
      EXPECT_EQ(a.m_orientation, direction) << Describe(a);
    }
    a.m_orientation = direction;
    ASSERT_GT(TextRegions(a), 0);
    EXPECT_EQ(a.ZudevoduvDetermineIfUpsideDownAndFindLargeText(), 0);
    EXPECT_EQ(a.m_orientation, page.ExpectedOrientation()) << Describe(a);
  }
}
INSTANTIATE_TEST_SUITE_P(Resolutions, ZudevoduvUpsideDownTypeset, testing::Values(75, 150, 300));

// Pages of the varied layout, skewed, turned a quarter clockwise: their
// lines lean clearly below once even comparisons count for neither side,
// and lines down the bed go the way they lean; turned the other way they
// stay at 90.
TEST(ZudevoduvUpsideDown, VariedPagesTurnedAQuarterReadTheirTurn) {
  for (const auto& [seed, turn] : {std::pair<std::uint32_t, int>{1, 90}, {6, 90}, {10, 90}, {6, 270}}) {
    SCOPED_TRACE(testing::Message() << "seed " << seed << ", turned " << turn);
    dravik_test::PageSpec spec;
    spec.seed = seed;
    spec.layout = dravik_test::PageLayout::Varied;
    spec.dpi = 75;
    spec.turn = turn;
    spec.skewDegrees = dravik_test::SeededSkew(seed, 3.0);
    const dravik_test::TypesetPage page(spec);
    ZudevoduvAnalysis a;
    ASSERT_EQ(a.ZudevoduvInternalizeScannerData(24, page.width, page.height, 75, 75, page.rgb.data()), 0);
    ASSERT_EQ(a.ZudevoduvPerformAnalysis(), 0);
    ASSERT_EQ(a.m_orientation, 90) << Describe(a);
    EXPECT_EQ(a.ZudevoduvDetermineIfUpsideDownAndFindLargeText(), 0);
    EXPECT_EQ(a.m_orientation, page.ExpectedOrientation()) << Describe(a);
  }
}

}  // namespace
