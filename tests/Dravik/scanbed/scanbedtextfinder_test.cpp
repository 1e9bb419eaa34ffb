#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"
#include "tests/Dravik/fixtures/BedPainter.h"
#include "tests/Dravik/fixtures/ScanBedMaps.h"
#include "tests/Dravik/scanbed/PaintedRegionLists.h"

namespace {

using dravik_test::PaintedList;
using Set = std::array<double, kRegionTypeCount>;

constexpr int kInk = 20;

// A 300-dpi bed, 4 inches square, with one background over all of it.
struct Bed300 : PaintedList {
  Bed300() : PaintedList(1200, 1200, 300) { list.Rect(0, 0, 1200, 1200).Background(0); }
};

Set Normalised(Set raw) {
  double sum = 0.0;
  for (double v : raw) sum += v;
  for (double& v : raw) v /= sum;
  return raw;
}

void ExpectSet(const Set& got, const Set& want, const std::string& what, double tolerance = 1e-9) {
  for (int t = 0; t < kRegionTypeCount; ++t)
    EXPECT_NEAR(got[static_cast<std::size_t>(t)], want[static_cast<std::size_t>(t)], tolerance)
        << what << ", type " << t;
}

Set Probabilities(const ScanBedRegionFields& r) {
  Set p{};
  for (int t = 0; t < kRegionTypeCount; ++t) p[static_cast<std::size_t>(t)] = TypedProbability(r, t);
  return p;
}

int MostProbable(const Set& p) { return static_cast<int>(std::max_element(p.begin(), p.end()) - p.begin()); }

TEST(ScanBedTextFinder, BackgroundsAndTheSizeGate) {
  // oneInch = RoundedValue(300.5) = 301 and oneAndHalf = 451 at 300 dpi:
  // solid regions taller than that across their lines are left alone,
  // non-solid ones and those with three or more known lines are rated.
  struct Case {
    int solid, height, lines;
    bool rated;
  } cases[] = {{1, 302, 0, false}, {1, 301, 0, true}, {0, 302, 0, true}, {1, 302, 1, false},
               {1, 452, 2, false}, {1, 451, 2, true}, {0, 452, 2, true}, {1, 800, 3, true}};
  Bed300 bed;
  for (const Case& c : cases) {
    const int i = bed.list.Count();
    bed.list.Rect(50 + 140 * (i - 1), 100, 170 + 140 * (i - 1), 100 + c.height).OnBackground(0).Nonsolid(1 - c.solid);
    bed.a.regions[i]->textLineCount = c.lines;
  }
  ASSERT_EQ(bed.a.FindText(), 0);
  EXPECT_EQ(bed.Sum(0), 0.0);  // the background gains nothing
  for (int i = 1; i < bed.list.Count(); ++i) {
    const Case& c = cases[i - 1];
    EXPECT_NEAR(bed.Sum(i), c.rated ? 1.0 : 0.0, 1e-9)
        << "solid " << c.solid << " height " << c.height << " lines " << c.lines;
  }
}

// A column of ink 24 pixels wide in a box 40 × 600: as rows it holds one
// tall block of little ink per line, turned a quarter it is one text line
// of 8 hundredths of an inch. The trial takes the quarter turn. Along the
// bed's left edge the box is an edge sliver: turned, but not rated.
TEST(ScanBedTextFinder, OrientationTrialRunsEvenForAnEdgeSliver) {
  for (int x0 : {0, 100}) {
    Bed300 bed;
    bed.list.Rect(x0, 300, x0 + 40, 900).OnBackground(0).Nonsolid();
    bed.Paint(x0 + 8, 300, x0 + 32, 900, kInk);
    ASSERT_EQ(bed.a.FindJunk(), 0);  // sets the edge flags
    bed.a.regions[1]->ResetStatistics();
    ASSERT_EQ(bed.a.FindText(), 0);
    EXPECT_EQ(bed.a.regions[1]->orientation, 90) << x0;
    EXPECT_NEAR(bed.Sum(1), x0 == 0 ? 0.0 : 1.0, 1e-9) << x0;
  }
}

// Known lines (textLineCount > 2) are rated from the count and the font
// size alone, as regular lines: five lines of 12 hundredths give text
// 1 - 1/5, drawing 2Y and Y for the seven others but photo and background
// (Y = 0.2 / 9), whatever the region's ink.
TEST(ScanBedTextFinder, KnownLinesRatedFromCountAndFontSize) {
  Bed300 bed;
  for (int k = 0; k < 2; ++k) {
    const int x = 100 + 500 * k;
    bed.list.Rect(x, 200, x + 400, 500).OnBackground(0).Nonsolid();
    bed.a.regions[k + 1]->textLineCount = 5;
    bed.a.regions[k + 1]->fontSize = 12;
  }
  bed.Dots(100, 200, 500, 500, 3, 5, kInk);  // only the first holds ink
  ASSERT_EQ(bed.a.FindText(), 0);
  const double Y = 0.2 / 9;
  Set want{Y, 0.8, 0, 2 * Y, Y, Y, Y, Y, Y, 0, Y};
  for (int i : {1, 2}) {
    ExpectSet(bed.P(i), want, "region " + std::to_string(i), 1e-5);
    EXPECT_EQ(bed.a.regions[i]->textLineCount, 5);
    EXPECT_EQ(bed.a.regions[i]->fontSize, 12);
  }
}

// Two lines of equal extent.
TEST(ScanBedTextFinder, TwoEqualLines) {
  struct Case {
    int w, h, fontSize;
    Set want;
    const char* what;
  } cases[] = {
      {200, 400, 30, Set{0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.0, 0.1},
       "font 30, taller than wide: 0.1 on all but background (a tie, so the lines count)"},
      {400, 200, 30, Set{0.045, 0.5, 0.055, 0.1, 0.05, 0.05, 0.05, 0.05, 0.05, 0.0, 0.05}, "font 30, wider than tall"},
      {200, 400, 24, Set{0.045, 0.5, 0.055, 0.1, 0.05, 0.05, 0.05, 0.05, 0.05, 0.0, 0.05}, "font 24"},
  };
  for (const auto& c : cases) {
    Bed300 bed;
    bed.list.Rect(100, 100, 100 + c.w, 100 + c.h).OnBackground(0).Nonsolid();
    bed.a.regions[1]->fontSize = c.fontSize;
    ASSERT_EQ(bed.a.CalculateTextFindPValues(90, 90, 90.0, 2, 0.3, 10, 5.0, 100, 1), 0);
    ExpectSet(bed.P(1), c.want, c.what, 1e-5);
    EXPECT_EQ(bed.a.regions[1]->textLineCount, 2) << c.what;
  }
}

// No lines: the weights follow the gray spread V off the background band
// (distance 1 per pixel painted at 229, against small = 128 at 300 dpi).
TEST(ScanBedTextFinder, NoLinesRatedByGraySpread) {
  const double a = 0.07142857142857142, b = 0.08571428571428572, c = 0.04999999999999999;
  struct Case {
    int faint;
    Set want;
  } cases[] = {
      {0, Set{0.2, a, a, 0.1, 0.1, a, a, a, a, a, 0.1}},      // V 0: junk 0.2 leads
      {16384, Set{0.2, a, a, 0.1, 0.1, a, a, a, a, a, 0.1}},  // V 128 = small
      {25600, Set{0.1, b, b, 0.1, 0.1, b, b, b, b, b, 0.1}},  // V 200
      {32768, Set{0.1, b, b, 0.1, 0.1, b, b, b, b, b, 0.1}},  // V 256 = 2 small
      {38400, Set{c, c, c, 0.2, 0.2, c, c, c, c, c, 0.2}},    // V 300
  };
  for (const auto& k : cases) {
    Bed300 bed;
    bed.list.Rect(100, 100, 300, 300).OnBackground(0);
    for (int p = 0; p < k.faint; ++p) bed.Put(100 + p % 200, 100 + p / 200, 229);
    bed.a.regions[1]->textLineCount = 9;
    bed.a.regions[1]->fontSize = -1;
    ASSERT_EQ(bed.a.CalculateTextFindPValues(0, 0, 0.0, 0, 0.0, 0, 0.0, 0, 1), 0);
    Set want = k.want;
    want[JUNK] -= 1e-6;
    ExpectSet(bed.P(1), Normalised(want), "faint " + std::to_string(k.faint));
    EXPECT_EQ(bed.a.regions[1]->fontSize, 0);
    EXPECT_EQ(bed.a.regions[1]->textLineCount, 9);  // text never leads here
  }
}

// Three regular lines of extent 10 in a box 400 tall cover it with
// c = 0.075 (0.81 + 3.46) < 1: equation and table exceed text and the lines
// do not count. A non-solid region over it three times its size lifts c
// above 1, and text leads.
TEST(ScanBedTextFinder, CoverageStepAndNeighbours) {
  for (bool neighbour : {false, true}) {
    Bed300 bed;
    bed.list.Rect(100, 100, 700, 500).OnBackground(0).Nonsolid();
    bed.a.regions[1]->fontSize = 10;
    if (neighbour) {
      bed.list.Rect(600, 400, 800, 600).OnBackground(0).Nonsolid();
      bed.a.regions[2]->sizeInPixels = 3 * bed.a.regions[1]->sizeInPixels;
    }
    ASSERT_EQ(bed.a.CalculateTextFindPValues(10, 10, 10.0, 3, 0.3, 10, 5.0, 100, 1), 0);
    const Set p = bed.P(1);
    if (!neighbour) {
      EXPECT_GT(p[EQUATION], p[TEXT]);
      EXPECT_GT(p[TABLE], p[TEXT]);
      EXPECT_NEAR(p[EQUATION], p[TABLE], 1e-12);
      EXPECT_NEAR(p[JUNK] + 1e-6 / 1.0, p[TEXT], 1e-4);  // junk = photo = businessGraphic = text
      EXPECT_EQ(bed.a.regions[1]->textLineCount, 0);
    } else {
      EXPECT_EQ(MostProbable(p), TEXT);
      EXPECT_NEAR(p[TEXT], 1.0 - 1.0 / 3, 1e-5);
      EXPECT_EQ(bed.a.regions[1]->textLineCount, 3);
    }
  }
}

// Lines of disparate extent: a text line (30 rows of dashes) between two
// rules (4 solid rows each) is text apposed to rules: one text line, and
// the fixed increments text 0.2 + 0.1 - 0.1 x 2, drawing 0.05 x 2 + 0.1,
// handwriting and equation 0.1, cartoon, table and graph 0.05.
TEST(ScanBedTextFinder, TextBetweenRules) {
  Bed300 bed;
  bed.list.Rect(300, 300, 900, 600).OnBackground(0).Nonsolid();
  bed.Paint(300, 320, 900, 324, kInk);
  for (int y = 400; y < 430; ++y)
    for (int x = 300; x < 900; ++x)
      if ((x - 300) % 10 < 8) bed.Put(x, y, kInk);
  bed.Paint(300, 500, 900, 504, kInk);
  bool apposed = false;
  int text = 0, rules = 0;
  ASSERT_EQ(bed.a.DetermineIfTextApposedToRulesFromProjectionProfileInformation(apposed, text, rules, 1, 3), 0);
  EXPECT_TRUE(apposed);
  EXPECT_EQ(text, 1);
  EXPECT_EQ(rules, 2);
  ASSERT_EQ(bed.a.FindText(), 0);
  ExpectSet(bed.P(1), Set{0, 0.1, 0, 0.2, 0.1, 0.05, 0.05, 0.05, 0, 0, 0.1}, "apposed increments");
  EXPECT_EQ(bed.a.regions[1]->textLineCount, 1);

  // A region giving no profile leaves the three results as they were.
  bed.list.Rect(950, 300, 950, 600).OnBackground(0);
  apposed = true, text = 7, rules = 8;
  ASSERT_EQ(bed.a.DetermineIfTextApposedToRulesFromProjectionProfileInformation(apposed, text, rules, 2, 3), 0);
  EXPECT_TRUE(apposed);
  EXPECT_EQ(text + rules, 15);
}

// Odd regions fall into the branch tables: every rated region's additions
// sum to 1, the others stay untouched.
TEST(ScanBedTextFinder, BadRegionsAreRatedOrPassedOver) {
  Bed300 bed;
  bed.list.Rect(100, 100, 100, 200).OnBackground(0);             // zero width
  bed.list.Rect(100, 100, 200, 100).OnBackground(0).Nonsolid();  // zero height
  bed.list.Rect(300, 300, 340, 340).OnBackground(99);            // background outside the list
  bed.list.Rect(-50, -50, 20, 20).OnBackground(0);               // partly off the bed
  bed.list.Rect(1300, 100, 1340, 140).OnBackground(0);           // off the bed
  {
    ScanBedRegion& r = *bed.list.Rect(600, 600, 700, 700).OnBackground(0);
    AnalysisFree(r.scanLineXValues);
    AnalysisFree(r.scanLineRowEnds);
    r.scanLineXValues = r.scanLineRowEnds = nullptr;  // no segments
  }
  bed.list.Rect(800, 800, 900, 900).OnBackground(0).Nonsolid();
  bed.a.regions[7]->textLineCount = 4;  // known lines, no font size
  bed.Paint(0, 0, 1200, 1200, kInk);
  ASSERT_EQ(bed.a.FindJunk(), 0);
  for (int i = 0; i < bed.list.Count(); ++i) bed.a.regions[i]->ResetStatistics();
  ASSERT_EQ(bed.a.FindText(), 0);
  for (int i = 1; i < bed.list.Count(); ++i) {
    const double sum = bed.Sum(i);
    EXPECT_TRUE(sum == 0.0 || std::fabs(sum - 1.0) < 1e-9) << i << ": " << sum;
  }
  // An index outside the list changes nothing.
  EXPECT_EQ(bed.a.CalculateTextFindPValues(5, 5, 5.0, 1, 0.5, 3, 2.0, 10, 99), 0);
  EXPECT_EQ(bed.a.CalculateTextFindPValues(5, 5, 5.0, 1, 0.5, 3, 2.0, 10, -1), 0);
}

// One line: the six steps give text the lead for a dark, dense, long line
// and drawing for a faint one with long runs.
TEST(ScanBedTextFinder, OneLineByDarknessRunsAndDensity) {
  struct Case {
    int width;
    double fraction;
    int longest, transitions;
    int lead;
  } cases[] = {
      {900, 0.45, 40, 2000, TEXT},   // medium ink, short runs, many strokes along a long line
      {90, 0.05, 700, 20, DRAWING},  // faint, one long run, a short box
  };
  for (const auto& c : cases) {
    Bed300 bed;
    bed.list.Rect(100, 100, 100 + c.width, 160).OnBackground(0).Nonsolid();
    bed.a.regions[1]->fontSize = -1;
    ASSERT_EQ(bed.a.CalculateTextFindPValues(30, 30, 30.0, 1, c.fraction, c.longest, 3.0, c.transitions, 1), 0);
    EXPECT_EQ(MostProbable(bed.P(1)), c.lead) << c.fraction;
    EXPECT_NEAR(bed.Sum(1), 1.0, 1e-9);
    EXPECT_EQ(bed.a.regions[1]->fontSize, 10);  // RoundedValue(30 x 100 / 300)
    EXPECT_EQ(bed.a.regions[1]->textLineCount, c.lead == TEXT ? 1 : 0);
  }
}

// A failure inside the finder leaves the regions not yet visited as they
// were and those visited with their additions.
TEST(ScanBedTextFinder, FailureLeavesLaterRegionsUntouched) {
  struct State {
    Set p;
    int orientation, lines, fontSize;
    bool operator==(const State& o) const {
      return p == o.p && orientation == o.orientation && lines == o.lines && fontSize == o.fontSize;
    }
  };
  auto build = [](PaintedList& bed) {
    bed.list.Rect(0, 0, 1200, 1200).Background(0);
    for (int k = 0; k < 4; ++k) {
      const int x = 100 + 250 * k;
      bed.list.Rect(x, 100, x + 200, 400).OnBackground(0).Nonsolid();
      for (int line = 0; line < 3 + k; ++line) bed.Dots(x, 120 + 60 * line, x + 200, 150 + 60 * line, 3, 5, kInk);
    }
    bed.list.Rect(100, 600, 140, 1000).OnBackground(0).Nonsolid();  // tall: an orientation trial
    bed.Paint(108, 600, 132, 1000, kInk);
    bed.list.Rect(400, 600, 500, 700).OnBackground(0);  // blank: histograms
  };
  auto states = [](PaintedList& bed) {
    std::vector<State> s;
    for (int i = 0; i < bed.list.Count(); ++i) {
      const ScanBedRegion& r = *bed.a.regions[i];
      s.push_back({bed.P(i), r.orientation, r.textLineCount, r.fontSize});
    }
    return s;
  };
  PaintedList clean(1200, 1200, 300);
  build(clean);
  const std::vector<State> before = states(clean);
  ASSERT_EQ(clean.a.FindText(), 0);
  const std::vector<State> after = states(clean);
  int failures = 0;
  for (int k = 1;; ++k) {
    PaintedList bed(1200, 1200, 300);
    build(bed);
    FailAllocationForTests(k);
    const int result = bed.a.FindText();
    ResetAllocationFailureForTests();
    if (result == 0) break;
    ASSERT_EQ(result, -1);
    ASSERT_LT(k, 100000);
    ++failures;
    const std::vector<State> now = states(bed);
    bool untouchedSeen = false;
    for (std::size_t i = 0; i < now.size(); ++i) {
      if (before[i] == after[i]) {
        EXPECT_TRUE(now[i] == before[i]) << "run " << k << " region " << i;
        continue;
      }
      if (untouchedSeen) {
        EXPECT_TRUE(now[i] == before[i]) << "run " << k << " region " << i << " after an untouched one";
      } else if (!(now[i] == after[i])) {
        EXPECT_TRUE(now[i] == before[i]) << "run " << k << " region " << i << " half rated";
        untouchedSeen = true;
      }
    }
  }
  EXPECT_GT(failures, 10);
}

// A painted 75-dpi page through segmentation: each of the twelve text rows
// (a region of its own at this pitch) is rated text with its one line
// counted, the photo (solid, over an inch across) is not rated by the text
// finder, and every region's junk and text additions are whole score sets.
TEST(ScanBedTextFinder, SegmentedPage) {
  const int dpi = 75;
  dravik_test::BedPainter bed(638, 825, 250, 5);
  bed.Rect(75, 75, 300, 262, {128, 128, 128});
  for (int block = 0; block < 2; ++block)
    for (int row = 0; row < 6; ++row) bed.TextRow(75, 340 + block * 220 + row * 19, 40, 6, 9, 3, {20, 20, 20});
  bed.Noise(2);
  ScanBedAnalysis a;
  ASSERT_EQ(dravik_test::MapPaintedBed(a, bed, dpi), 0);
  ASSERT_EQ(a.PerformSegmentation(), 0);
  for (int i = 0; i < a.regionCount; ++i) a.regions[i]->ResetStatistics();
  ASSERT_EQ(a.FindJunk(), 0);
  std::vector<Set> junk;
  for (int i = 0; i < a.regionCount; ++i) junk.push_back(Probabilities(*a.regions[i]));
  ASSERT_EQ(a.FindText(), 0);
  int textRows = 0, photos = 0;
  for (int i = 0; i < a.regionCount; ++i) {
    const ScanBedRegion& r = *a.regions[i];
    const Set p = Probabilities(r);
    double added = 0.0, junkSum = 0.0;
    for (int t = 0; t < kRegionTypeCount; ++t) {
      added += p[static_cast<std::size_t>(t)] - junk[static_cast<std::size_t>(i)][static_cast<std::size_t>(t)];
      junkSum += junk[static_cast<std::size_t>(i)][static_cast<std::size_t>(t)];
    }
    EXPECT_TRUE(junkSum == 0.0 || std::fabs(junkSum - 1.0) < 1e-9) << i;
    if (r.regionType == PHOTO) {
      ++photos;
      EXPECT_EQ(added, 0.0) << i;
    }
    if (r.regionType == TEXT) {
      ++textRows;
      EXPECT_EQ(MostProbable(p), TEXT) << i;
      EXPECT_EQ(r.textLineCount, 1) << i;
      EXPECT_NEAR(added, 1.0, 1e-9) << i;
    }
  }
  EXPECT_EQ(photos, 1);
  EXPECT_EQ(textRows, 12);
}

}  // namespace
