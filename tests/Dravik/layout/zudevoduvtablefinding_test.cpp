/*
 * Checks how a region is recognised as a table from its black profiles along rows and columns.
 * Ruling lines are labelled first, then peaks are found and turned into text lines, the counts of
 * both directions give a verdict, and the profile across can still overturn it. The early tests
 * feed each of these steps with made-up profiles or counts. The last two run ZudevoduvFindTable on
 * a painted table and read the region's probabilities, which change when a table is found and stay
 * as set otherwise.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Dravik/layout/TableDecision.h"
#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "Dravik/mapkit/AnalysisObjects.h"
#include "Dravik/toolkit/AnalysisAlloc.h"
#include "tests/Dravik/fixtures/MapPainter.h"
#include "tests/Dravik/layout/RegionBuilder.h"

namespace {

using dravik_test::MapPainter;
using layout::TableProfileCounts;
using layout::TableVerdict;

// Each profile line is 100 pixels long, so a fraction f gives f × 100 black ones. Rounding is
// needed because a product such as 0.29 × 100 can fall just below the whole number and would lose
// one if cut off.
std::vector<ZUDEVODUV_PROJ> Profile(const std::vector<double>& fractions) {
  std::vector<ZUDEVODUV_PROJ> p;
  for (double f : fractions) p.push_back({100, static_cast<int>(std::lround(f * 100)), f});
  return p;
}

TEST(ZudevoduvTableFinding, RulingLinesAreThinAndNearlyBlack) {
  struct Case {
    const char* name;
    std::vector<double> fractions;
    int rules;
    std::vector<int> labelled;
  };
  std::vector<double> sixBlack(20, 0.0), fiveBlack(20, 0.0);
  for (int k = 5; k < 11; ++k) sixBlack[k] = 1.0;
  for (int k = 5; k < 10; ++k) fiveBlack[k] = 1.0;
  // The labels reach past the black itself. Five black lines at 5 ... 9 take one neighbour on each
  // side, giving 4 ... 10. A single line of 0.72 or 0.75 takes the one after it but not the one
  // before, so in the last case 0.9 at 1 and 2 gives 0 ... 3, while 0.72 at 6 gives 6 and 7. A
  // neighbour of 0.3 on the near side, or two lines on, prevents such a weaker line from counting.
  const Case cases[] = {
      {"6 black lines are wider than a rule", sixBlack, 0, {}},
      {"5 black lines are a rule with its border lines", fiveBlack, 1, {4, 5, 6, 7, 8, 9, 10}},
      {"0.75 between clear lines takes the next line along",
       {0.0, 0.1, 0.2, 0.75, 0.5, 0.2, 0.0, 0.0}, 1, {3, 4}},
      {"0.75 after a line of 0.3", {0.0, 0.3, 0.75, 0.5, 0.0, 0.0}, 0, {}},
      {"0.75 before a line of 0.3", {0.0, 0.0, 0.75, 0.5, 0.3, 0.0}, 0, {}},
      {"0.75 on the first line", {0.75, 0.0, 0.1, 0.0}, 1, {0, 1}},
      {"0.75 on the line before the last", {0.0, 0.0, 0.1, 0.75, 0.4}, 1, {3, 4}},
      {"0.75 on the last line", {0.0, 0.0, 0.1, 0.0, 0.75}, 1, {4}},
      {"two rules", {0.0, 0.9, 0.9, 0.0, 0.0, 0.0, 0.72, 0.0, 0.0, 0.0}, 2, {0, 1, 2, 3, 6, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<ZUDEVODUV_PROJ> p = Profile(c.fractions);
    // Filled with 7, so that lines outside a rule are seen to be set to 0 and not just left.
    std::vector<int> labels(p.size(), 7);
    EXPECT_EQ(layout::LabelRulingLines(p.data(), static_cast<int>(p.size()), 5, labels.data()), c.rules);
    std::vector<int> expected(p.size(), 0);
    for (int k : c.labelled) expected[static_cast<std::size_t>(k)] = 2;
    EXPECT_EQ(labels, expected);
  }
}

// The defaults describe regular text: all black lies on text lines, and the shortest line is as
// long as the longest. A case names a value only where it departs from that.
TableProfileCounts Counts(int rules, int textLines, double share = 1.0, int shortest = 10, int longest = 10) {
  TableProfileCounts c;
  c.rules = rules;
  c.textLines = textLines;
  c.share = share;
  c.shortest = shortest;
  c.longest = longest;
  return c;
}

TEST(ZudevoduvTableFinding, CountsDecideBeforeThePerpendicularProfile) {
  struct Case {
    const char* name;
    TableProfileCounts rows, columns;
    TableVerdict verdict;
  };
  // Most cases come in pairs around one limit. Shares of 0.85 + 0.85 fail with one rule each way,
  // but pass with five, or when one share is 0.95. Lines of 2 against 10 count as irregular, and
  // this rules out a table when it holds both ways. Among accepted tables the direction with more
  // rules and lines leads: 4 + 10 against 3 + 2 gives kColumnsAcross, 2 + 2 against 3 + 6 gives
  // kRowsAcross, and a tie gives kColumnsAcross.
  const Case cases[] = {
      {"no rule at all", Counts(0, 5), Counts(0, 5), TableVerdict::kNotTable},
      {"rules in rows only, one column text line", Counts(3, 5), Counts(0, 1), TableVerdict::kNotTable},
      {"rules in rows only, two column text lines", Counts(3, 5), Counts(0, 2), TableVerdict::kColumnsAcross},
      {"one rule and one text line each way", Counts(1, 1), Counts(1, 1), TableVerdict::kNotTable},
      {"five rules in rows make six", Counts(5, 1), Counts(1, 1), TableVerdict::kColumnsAcross},
      {"four rules in rows make five", Counts(4, 1), Counts(1, 1), TableVerdict::kNotTable},
      {"six rules need a text line each way", Counts(5, 1), Counts(1, 0), TableVerdict::kNotTable},
      {"shares 0.85 with one rule each: y = 0.86", Counts(1, 2, 0.85), Counts(1, 2, 0.85), TableVerdict::kNotTable},
      {"shares 0.85 with five rules each: y = 1.0", Counts(5, 2, 0.85), Counts(5, 2, 0.85),
       TableVerdict::kColumnsAcross},
      {"shares 0.95 and 0.85 pass by their sum", Counts(1, 2, 0.95), Counts(1, 2, 0.85),
       TableVerdict::kColumnsAcross},
      {"irregular text lines both ways", Counts(1, 1, 1.0, 2, 10), Counts(2, 2, 1.0, 2, 10),
       TableVerdict::kNotTable},
      {"irregular text lines one way", Counts(1, 2, 1.0, 2, 10), Counts(2, 2, 1.0, 5, 10),
       TableVerdict::kRowsAcross},
      {"rows dominate", Counts(4, 10), Counts(3, 2), TableVerdict::kColumnsAcross},
      {"columns dominate", Counts(2, 2), Counts(3, 6), TableVerdict::kRowsAcross},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(layout::DecideTableFromCounts(c.rows, c.columns), c.verdict);
  }
  // 0.35 plus 0.01 for each rule and text line: 0.35 + 0.01 × (4 + 10 + 3 + 2) = 0.54.
  EXPECT_NEAR(layout::TableProbability(Counts(4, 10), Counts(3, 2)), 0.54, 1e-12);
}

TEST(ZudevoduvTableFinding, PeakSearchFlagsTheLinesOfCountedPeaks) {
  ZudevoduvAnalysis a;
  a.m_resolution = a.m_x_resolution = a.m_y_resolution = 100;
  // Three text lines 8 lines high, 10 apart, and a one-line speck.
  std::vector<double> fractions(60, 0.0);
  // The text lines cover 5 ... 12, 23 ... 30 and 41 ... 48.
  for (int line = 0; line < 3; ++line)
    for (int k = 0; k < 8; ++k) fractions[static_cast<std::size_t>(5 + 18 * line + k)] = 0.5;
  fractions[58] = 0.3;
  std::vector<ZUDEVODUV_PROJ> p = Profile(fractions);
  bool peaks[60];
  int count = 0, widest = 0, narrowest = 0;
  double mean = 0.0, end = 0.0;
  ASSERT_EQ(a.ZudevoduvGenerateTablePeaksAndPeakStatisticsForProjectionArray(p.data(), peaks, 60, count, widest,
                                                                           narrowest, mean, end, true),
            0);
  EXPECT_EQ(count, 3);
  // The three lines are alike, so every width statistic must give the same number; the speck would
  // lower the narrowest and the mean if it were counted.
  EXPECT_EQ(widest, narrowest);
  EXPECT_DOUBLE_EQ(mean, widest);
  EXPECT_DOUBLE_EQ(end, widest);
  for (int line = 0; line < 3; ++line)
    for (int k = 0; k < 8; ++k) EXPECT_TRUE(peaks[5 + 18 * line + k]) << line << " " << k;
  EXPECT_FALSE(peaks[58]);
  EXPECT_FALSE(peaks[0]);
  // Runs longer than 0.05 inch become text lines and every flag clears.
  std::vector<int> labels(60, 0);
  // The steps build on each other: the peak flags are used up here to set the labels, and the
  // labels are what the text statistics read. At 100 dpi 0.05 inch is 5 lines, so runs of 8
  // qualify.
  ASSERT_EQ(a.ZudevoduvLabelTextInProjectionArray(p.data(), peaks, labels.data(), 60), 0);
  for (bool f : peaks) EXPECT_FALSE(f);
  int lines = 0, shortest = 0, longest = 0;
  double share = 0.0;
  ASSERT_EQ(a.ZudevoduvGenerateTextStatisticsForTable(p.data(), labels.data(), 60, lines, shortest, longest, share),
            0);
  EXPECT_EQ(lines, 3);
  EXPECT_EQ(shortest, widest);
  EXPECT_EQ(longest, widest);
  // The speck's black is not on a text line.
  EXPECT_NEAR(share, 3 * 8 * 50.0 / (3 * 8 * 50.0 + 30.0), 1e-12);
}

TEST(ZudevoduvTableFinding, CorrelationAndPerpendicularTestEndOnProfilesOfAnyLength) {
  ZudevoduvAnalysis a;
  a.m_resolution = a.m_x_resolution = a.m_y_resolution = 100;
  // Includes lengths too short to hold a peak with its surroundings or any distant pair of lines;
  // each call must still end, with results in range.
  for (int n : {1, 2, 3, 8, 19, 20, 57}) {
    SCOPED_TRACE(n);
    std::vector<double> fractions;
    // Stays between 0.05 and 0.65, so there is black on every line and the later test for black
    // coverage cannot be what refuses the profile.
    for (int k = 0; k < n; ++k) fractions.push_back(0.3 + 0.25 * std::sin(k * 0.9) + (k % 3 == 0 ? 0.1 : 0.0));
    std::vector<ZUDEVODUV_PROJ> p = Profile(fractions);
    std::vector<int> labels(p.size(), 0);
    double correlation = -1.0;
    EXPECT_EQ(a.ZudevoduvDetermineProjectionArrayCorrelation(p.data(), n, correlation), 0);
    EXPECT_GE(correlation, 0.0);
    EXPECT_LE(correlation, 1.0);
    // std::vector<bool> packs its values and has no bool array to hand out, hence the plain array.
    std::unique_ptr<bool[]> peaks(new bool[p.size()]);
    int count = -1, widest = -1, narrowest = -1;
    double mean = -1.0, end = -1.0;
    EXPECT_EQ(a.ZudevoduvGenerateTablePeaksAndPeakStatisticsForProjectionArray(
                  p.data(), peaks.get(), n, count, widest, narrowest, mean, end, true),
              0);
    EXPECT_GE(count, 0);
    EXPECT_LE(count * 2, n);
    EXPECT_LE(widest, n);
    // Starts as true for even lengths and false for odd ones: the result must follow from the
    // correlation, whatever the flag held before.
    bool table = n % 2 == 0;
    EXPECT_EQ(a.ZudevoduvDecideIfLegitPerpendicularTableProjection(table, p.data(), labels.data(), n), 0);
    EXPECT_EQ(table, correlation >= 0.1 && correlation <= 0.9);
  }
  // An even profile has no distant differences; one that alternates has
  // larger adjacent ones than distant ones.
  std::vector<ZUDEVODUV_PROJ> flat = Profile(std::vector<double>(30, 0.4));
  std::vector<double> zigzag;
  for (int k = 0; k < 30; ++k) zigzag.push_back(k % 2 == 0 ? 0.1 : 0.3);
  std::vector<ZUDEVODUV_PROJ> alternating = Profile(zigzag);
  double correlation = -1.0;
  a.ZudevoduvDetermineProjectionArrayCorrelation(flat.data(), 30, correlation);
  EXPECT_EQ(correlation, 0.0);
  a.ZudevoduvDetermineProjectionArrayCorrelation(alternating.data(), 30, correlation);
  EXPECT_EQ(correlation, 0.0);
  // The flag is true on entry, so the false below is the work of the call: a correlation of 0 lies
  // under the limit of 0.1.
  bool table = true;
  std::vector<int> labels(30, 0);
  a.ZudevoduvDecideIfLegitPerpendicularTableProjection(table, flat.data(), labels.data(), 30);
  EXPECT_FALSE(table);
  // Black over less than 0.8 of the lines.
  std::vector<double> short_(30, 0.0);
  // 23 of 30 lines hold black, a share of 0.77.
  for (int k = 0; k < 23; ++k) short_[static_cast<std::size_t>(k)] = 0.3 + 0.1 * (k % 4);
  std::vector<ZUDEVODUV_PROJ> partial = Profile(short_);
  table = true;
  a.ZudevoduvDecideIfLegitPerpendicularTableProjection(table, partial.data(), labels.data(), 30);
  EXPECT_FALSE(table);
}

// A threshold map holding a ruled table of 3 × 3 cells with two text lines
// in each, 200 × 200 from (20, 20), and a region over it that leaves out a
// notch 100 high and `notch` wide at its lower right: the region fills
// (40000 - 100 × notch) / 40000 of its box.
class TablePage {
 public:
  // Two pictures of the same page: m_map holds the black pixels, m_mask the area of the region.
  // The region also covers the white of the cells, so it cannot be taken from the black.
  explicit TablePage(int notch) : m_map(260, 260, 1, 0), m_mask(260, 260, 1, 0) {
    m_map.Ink(1);
    for (int k = 0; k < 4; ++k) {
      const int at = 20 + std::min(66 * k, 198);
      m_map.Rect(20, at, 220, at + 2).Rect(at, 20, at + 2, 220);
    }
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c)
        for (int line = 0; line < 2; ++line)
          for (int glyph = 0; glyph < 4; ++glyph) {
            // Four glyphs 10 wide and 13 apart reach from 28 to 77 in the first cell, clear of the
            // rules at 20 and 86. The two lines lie at 30 ... 42 and 54 ... 66, so white separates
            // them from each other and from the rules in both profiles.
            const int x = 28 + 66 * c + 13 * glyph, y = 30 + 66 * r + 24 * line;
            m_map.Rect(x, y, x + 10, y + 12);
          }
    // The notch is cut from one corner, so the region still reaches all four sides and its box
    // stays 200 × 200 while its size shrinks.
    m_mask.Ink(1).Rect(20, 20, 220, 220).Ink(0).Rect(220 - notch, 120, 220, 220);
  }

  void Load(ZudevoduvAnalysis& a, int resolution) {
    a.m_width = a.m_height = 260;
    a.m_resolution = a.m_x_resolution = a.m_y_resolution = resolution;
    // Each analysis gets its own copy from the Analysis allocator, so one page can be loaded again
    // and again.
    a.m_threshold_map = AnalysisNew<unsigned char>(m_map.Map().size());
    std::copy(m_map.Map().begin(), m_map.Map().end(), a.m_threshold_map);
    a.m_polygon_regions = AnalysisNew<RegionPolygon*>(1);
    a.m_polygon_regions[0] = AnalysisCreate<RegionPolygon>();
    a.m_number_of_polygon_regions = 1;
    RegionPolygon& r = *a.m_polygon_regions[0];
    dravik_test::SetFromMap(r, m_mask.Map(), 260, 260, 1);
    // Equal values, so that a decision for a table shows up against them.
    r.m_Photoprobability = r.m_Drawingprobability = r.m_Junkprobability = r.m_Textprobability =
        r.m_Tableprobability = 0.2;
  }

 private:
  MapPainter m_map;
  MapPainter m_mask;
};

TEST(ZudevoduvTableFinding, LargeCompactNonSolidRegionsAreExamined) {
  struct Case {
    const char* name;
    int notch;
    int resolution;
    bool solid;
    bool table;
  };
  // A notch of 60 leaves 34000 pixels, 0.85 of the box, and one of 64 leaves 33600, or 0.84. The
  // same 34000 pixels are a square inch at 184 dpi, as 184 × 184 = 33856, but not at 185, where
  // 34225 are needed.
  const Case cases[] = {
      {"85 % of its box", 60, 100, false, true},
      {"84 % of its box", 64, 100, false, false},
      {"solid", 60, 100, true, false},
      {"34000 pixels hold the square inch of 33856", 60, 184, false, true},
      {"but not that of 34225", 60, 185, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TablePage page(c.notch);
    ZudevoduvAnalysis a;
    page.Load(a, c.resolution);
    RegionPolygon& r = *a.m_polygon_regions[0];
    ASSERT_EQ(r.m_Sizeinpixels, 40000 - 100 * c.notch);
    ASSERT_EQ(r.m_Xmax - r.m_Xmin, 200);
    ASSERT_EQ(r.m_Ymax - r.m_Ymin, 200);
    // Set after loading, because the region is created there.
    r.m_Solidflag = c.solid;
    // A region that is passed over is no error: the result is 0 in every case, and the
    // probabilities alone tell the outcome.
    EXPECT_EQ(a.ZudevoduvFindTable(), 0);
    if (c.table) {
      // 4 rules and 6 text lines in the rows; 4 rules and 12 text lines in
      // the columns, one for each column of glyphs.
      EXPECT_NEAR(r.m_Tableprobability, 0.35 + 0.01 * (4 + 6 + 4 + 12), 1e-9);
      // The other four receive fixed values. The five are not scaled to a sum of 1: here they add
      // up to 0.61 + 0.1 + 0.2 + 0.05 + 0.25 = 1.21.
      EXPECT_EQ(r.m_Photoprobability, 0.1);
      EXPECT_EQ(r.m_Drawingprobability, 0.2);
      EXPECT_EQ(r.m_Junkprobability, 0.05);
      EXPECT_EQ(r.m_Textprobability, 0.25);
    } else {
      EXPECT_EQ(r.m_Tableprobability, 0.2);
      EXPECT_EQ(r.m_Textprobability, 0.2);
    }
  }
}

TEST(ZudevoduvTableFinding, EveryMemoryFailureReturnsMinusOneWithTheRegionKept) {
  TablePage page(60);
  int k = 1;
  // Lets the first allocation fail, then the second, and so on, with a new analysis each time. The
  // loop ends at the first k for which the call succeeds.
  for (;; ++k) {
    ZudevoduvAnalysis a;
    page.Load(a, 100);
    // Armed after loading, so k counts the allocations of ZudevoduvFindTable and not those of the
    // page.
    FailAllocationForTests(k);
    const int result = a.ZudevoduvFindTable();
    ResetAllocationFailureForTests();
    if (result != -1) {
      EXPECT_EQ(result, 0);
      break;
    }
    EXPECT_EQ(a.m_status, -1) << k;
    // The starting value shows that no failure leaves a table half decided.
    EXPECT_EQ(a.m_polygon_regions[0]->m_Tableprobability, 0.2) << k;
  }
  // At least five separate failures were met before the call got through.
  EXPECT_GT(k, 5);
}

}  // namespace
