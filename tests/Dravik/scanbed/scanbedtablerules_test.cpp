#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "tests/Dravik/fixtures/AllocationFailures.h"

namespace {

using dravik_test::FailEachAllocationInTurn;

constexpr int P = kTablePlainLine, R = kTableRuleLine, D = kTableDenseLine, M = kTableModerateLine;

struct Analysis {
  ScanBedAnalysis a;
  explicit Analysis(int dpi) { a.xResolution = a.yResolution = dpi; }
};

// Records of lines `length` pixels long holding the given ink fractions,
// each as one run from the line's start.
std::vector<TABLE_DATA_ARRAY> Lines(const std::vector<double>& fractions, int length) {
  std::vector<TABLE_DATA_ARRAY> lines;
  for (double f : fractions) {
    TABLE_DATA_ARRAY t;
    t.pixelCount = length;
    t.dataPixelCount = static_cast<int>(f * length + 0.5);
    t.dataFraction = static_cast<double>(t.dataPixelCount) / length;
    t.longestRun = t.dataPixelCount;
    t.runCount = t.dataPixelCount > 0 ? 1 : 0;
    lines.push_back(t);
  }
  return lines;
}

std::vector<double> Repeat(double f, int n) { return std::vector<double>(n, f); }

TEST(ScanBedTableRules, RuleThresholdFromTheFractionsAboveTheFloor) {
  Analysis at300(300);
  struct Case {
    const char* what;
    std::vector<double> fractions;
    double threshold;
  };
  const Case cases[] = {
      {"all white", Repeat(0.0, 20), 0.833333},
      // Bins 83 ... 98 empty below the one full line: (83 + 99) / 200.
      {"one full line over text", {0.1, 0.3, 0.5, 0.82, 0.2, 1.0, 0.4}, 0.91},
      // Full lines and lines at 0.95: the gap 83 ... 94 lies from 83 on,
      // (83 + 95) / 200 = 0.89.
      {"rules of two strengths", {0.2, 0.95, 1.0, 0.3, 1.0, 0.95}, 0.89},
      // Everything above the floor at most 0.9: μ + σ stays below the
      // square root of the floor.
      {"weak rules only", {0.2, 0.85, 0.86, 0.3}, 0.9128707466010728},
  };
  for (const Case& c : cases) {
    std::vector<TABLE_DATA_ARRAY> lines = Lines(c.fractions, 1000);
    double threshold = -1.0;
    EXPECT_EQ(at300.a.AdjustTableRuleThresholdIfNecessary(lines.data(), static_cast<int>(lines.size()), threshold),
              0);
    EXPECT_NEAR(threshold, c.threshold, 1e-9) << c.what;
  }
}

TEST(ScanBedTableRules, FirstLabellingOfAWhiteAndOfAOneRuleCandidate) {
  Analysis at75(75);
  // All white: every label plain.
  std::vector<TABLE_DATA_ARRAY> rows = Lines(Repeat(0.0, 30), 40), columns = Lines(Repeat(0.0, 40), 30);
  std::vector<int> rowLabels(30, 7), columnLabels(40, 7);
  ASSERT_EQ(at75.a.IterativelyCharacterizeTableProjections(rows.data(), 30, columns.data(), 40, 0, rowLabels.data(),
                                                           columnLabels.data()),
            0);
  EXPECT_EQ(rowLabels, std::vector<int>(30, P));
  EXPECT_EQ(columnLabels, std::vector<int>(40, P));

  // Text rows below 0.83 and one row at 1.0: that row is a rule, text rows
  // at least 0.15 are dense, the faint ones moderate.
  std::vector<double> f = Repeat(0.02, 30);
  f[5] = f[6] = 0.4;
  f[12] = 0.1;
  f[20] = 1.0;
  rows = Lines(f, 40);
  ASSERT_EQ(at75.a.IterativelyCharacterizeTableProjections(rows.data(), 30, columns.data(), 40, 0, rowLabels.data(),
                                                           columnLabels.data()),
            0);
  EXPECT_EQ(rowLabels[20], R);
  EXPECT_EQ(rowLabels[5], D);
  EXPECT_EQ(rowLabels[6], D);
  EXPECT_EQ(rowLabels[12], M);
  EXPECT_EQ(rowLabels[0], P);

  // Nothing for an empty grid: the labels are left as they are.
  std::vector<int> untouched(3, 9);
  EXPECT_EQ(at75.a.IterativelyCharacterizeTableProjections(rows.data(), 0, columns.data(), 3, 0, untouched.data(),
                                                           untouched.data()),
            0);
  EXPECT_EQ(untouched, std::vector<int>(3, 9));
}

// Three rows, each holding a third of a rule of length `covered` that moves
// right from row to row, within 20 rows of light text.
std::vector<TABLE_DATA_ARRAY> SlantedRule(int lineLength, int piece) {
  std::vector<TABLE_DATA_ARRAY> rows = Lines(Repeat(0.0, 20), lineLength);
  for (int k = 0; k < 3; ++k) {
    TABLE_DATA_ARRAY& t = rows[8 + k];
    t.dataPixelCount = t.longestRun = piece;
    t.longestRunStart = k * piece;
    t.dataFraction = static_cast<double>(piece) / lineLength;
    t.runCount = 1;
  }
  return rows;
}

TEST(ScanBedTableRules, SlantedRuleOverThreeRows) {
  Analysis at75(75);  // inch 75, thin extent 3
  struct Case {
    int lineLength, piece;
    bool rule;
  };
  // Joined 300 of 300; 270 of 400 (0.675); 240 of 500 (0.48, shorter than
  // the 4 inches that share needs); 240 of 390 (0.615 with 2 inches = 150).
  const Case cases[] = {{300, 100, true}, {400, 90, true}, {500, 80, false}, {390, 80, true}};
  for (const Case& c : cases) {
    std::vector<TABLE_DATA_ARRAY> rows = SlantedRule(c.lineLength, c.piece);
    // The row length is the column count; the columns take no part here.
    std::vector<int> rowLabels(20, P);
    ASSERT_EQ(at75.a.GenerateTableRulesBasedOnLongestRunElement(rows.data(), 20, nullptr, c.lineLength,
                                                                rowLabels.data(), nullptr),
              0);
    for (int k = 8; k < 11; ++k)
      EXPECT_EQ(rowLabels[k], c.rule ? R : P) << c.lineLength << "/" << c.piece << " row " << k;
    EXPECT_EQ(rowLabels[7], P);
    EXPECT_EQ(rowLabels[11], P);
  }

  // A single line whose run spans two thirds of it is a rule by itself.
  std::vector<TABLE_DATA_ARRAY> rows = Lines(Repeat(0.0, 10), 300);
  rows[4].longestRun = rows[4].dataPixelCount = 200;
  rows[4].dataFraction = 2.0 / 3;
  bool valid = false;
  int start = -1, end = -1;
  EXPECT_EQ(at75.a.FindAndValidatePeakProgressionRange(rows.data(), 4, 5, 1, 8, 10, valid, start, end, 300), 0);
  EXPECT_TRUE(valid);
  EXPECT_EQ(start, 4);
  EXPECT_EQ(end, 5);
  // An empty window reports nothing.
  EXPECT_EQ(at75.a.FindAndValidatePeakProgressionRange(rows.data(), 4, 5, 12, 20, 10, valid, start, end, 300), 0);
  EXPECT_FALSE(valid);
}

// A thin rule on a skewed page falls across two deskewed lines, each
// holding part of it in runs that end at every step of its staircase
// (0.67 and 0.71 full, longest runs of 44 and 67 at 75 dpi): their joined
// ink runs the whole line, and both become rule lines. Two lines of type,
// as full, join into runs no longer than a word.
TEST(ScanBedTableRules, AThinRuleAcrossTwoLinesIsARule) {
  Analysis at75(75);
  struct Case {
    const char* what;
    int pairRun;
    bool rule;
  };
  const Case cases[] = {{"a rule across two lines", 300, true}, {"two lines of type", 40, false}};
  for (const Case& c : cases) {
    std::vector<TABLE_DATA_ARRAY> rows = Lines({0.0, 0.0, 0.67, 0.71, 0.0, 0.0}, 300);
    rows[2].longestRun = 44;
    rows[3].longestRun = 67;
    rows[2].pairRun = c.pairRun;
    std::vector<int> labels(6, P);
    ASSERT_EQ(at75.a.GenerateTableRulesBasedOnLongestRunElement(rows.data(), 6, nullptr, 300, labels.data(), nullptr),
              0);
    EXPECT_EQ(labels, (std::vector<int>{P, P, c.rule ? R : P, c.rule ? R : P, P, P})) << c.what;
  }

  // The joined run of a grid line and the next, counted as the lines are
  // walked.
  const int width = 20, height = 4;
  std::vector<unsigned char> pad(static_cast<std::size_t>(width) * height, at75.a.secondLabel);
  for (int x = 0; x < width; ++x) pad[static_cast<std::size_t>(x < 12 ? 1 : 2) * width + x] = at75.a.dataLabel;
  std::vector<TABLE_DATA_ARRAY> records(height);
  ASSERT_EQ(at75.a.GenerateTableDataArrayInformation(false, pad.data(), 0.0, width, 0.0, height, 0.0, width, 0.0,
                                                     height, records.data(), 0.0),
            0);
  EXPECT_EQ(records[1].longestRun, 12);
  EXPECT_EQ(records[2].longestRun, 8);
  EXPECT_EQ(records[1].pairRun, 20);
  EXPECT_EQ(records[2].pairRun, 8);
  EXPECT_EQ(records[0].pairRun, 12);
}

// On a candidate skewed by 0.9 degrees a run along a rule's edge ends
// every 64 pixels (1 / tan 0.9 degrees) at any resolution: the run tests
// that ask for a share of the line or an inch ask for no more than half
// that step.
TEST(ScanBedTableRules, RunTestsFollowTheSkewsStaircase) {
  Analysis at150(150);
  at150.a.tableTanSkew = std::tan(0.9 * 3.141592653589793 / 180.0);
  EXPECT_EQ(at150.a.TableStaircaseRun(), 31);
  // Fattening: a neighbour a quarter as full whose longest run (35) is
  // half a step but far from a tenth of the 600-long line.
  std::vector<TABLE_DATA_ARRAY> lines = Lines({0.0, 0.0, 0.05, 0.4, 1.0, 0.3, 0.05, 0.0}, 600);
  lines[3].longestRun = lines[5].longestRun = 35;
  std::vector<int> labels = {P, P, P, P, R, P, P, P};
  ASSERT_EQ(at150.a.MergeAndFattenApplicableConsecutiveRules(lines.data(), labels.data(), 8, nullptr, nullptr, 0, 5, R),
            0);
  EXPECT_EQ(labels, (std::vector<int>{P, P, P, R, R, R, P, P}));
  at150.a.tableTanSkew = 0.0;
  labels = {P, P, P, P, R, P, P, P};
  ASSERT_EQ(at150.a.MergeAndFattenApplicableConsecutiveRules(lines.data(), labels.data(), 8, nullptr, nullptr, 0, 5, R),
            0);
  EXPECT_EQ(labels, (std::vector<int>{P, P, P, P, R, P, P, P})) << "unskewed, the tenth of the line holds";
}

TEST(ScanBedTableRules, BrokenRuleScoring) {
  Analysis at75(75);
  // A dashed rule: dense lines between plain ones, innerDensity 0.5 and
  // innerPeak 0.6, nothing in the valleys: 2 + 2 + 2 + 2 + 2 = 10. Its 40
  // blank pixels lie between 10 dashes.
  std::vector<double> f = Repeat(0.0, 100);
  f[50] = 0.4;
  f[51] = 0.6;
  std::vector<TABLE_DATA_ARRAY> lines = Lines(f, 100);
  lines[50].runCount = lines[51].runCount = 10;
  std::vector<int> labels(100, P);
  labels[50] = labels[51] = D;
  int vs, vse, ves, ve;
  at75.a.DetermineValleysAroundPutativeBrokenRule(vs, vse, ves, ve, 50, 52, 0, 100, lines.data(), labels.data(), 100);
  EXPECT_EQ(vs, 0);
  EXPECT_EQ(vse, 50);
  EXPECT_EQ(ves, 52);
  EXPECT_EQ(ve, 100);
  bool viable = false;
  at75.a.DetermineViabilityOfPutativeBrokenRule(vs, vse, ves, ve, 50, 52, 0, 100, lines.data(), 100, viable);
  EXPECT_TRUE(viable);

  // A fainter block with text beside it in the valleys scores 1 + 1 + 1 +
  // 0 + 1 = 4.
  std::vector<double> faint = Repeat(0.2, 100);
  faint[50] = 0.3;
  faint[51] = 0.4;
  lines = Lines(faint, 100);
  at75.a.DetermineViabilityOfPutativeBrokenRule(vs, vse, ves, ve, 50, 52, 0, 100, lines.data(), 100, viable);
  EXPECT_FALSE(viable);

  // The same ink in 2 pieces 40 apart, as the aligned edges of two boxes
  // are: no rule.
  lines = Lines(f, 100);
  lines[50].runCount = lines[51].runCount = 2;
  at75.a.DetermineViabilityOfPutativeBrokenRule(vs, vse, ves, ve, 50, 52, 0, 100, lines.data(), 100, viable);
  EXPECT_FALSE(viable);

  // Through the broken-rule step: the dense pair becomes a rule on a table
  // of at least an inch each way, and stays dense on a narrower one.
  lines = Lines(f, 100);
  lines[50].runCount = lines[51].runCount = 10;
  std::vector<TABLE_DATA_ARRAY> columns = Lines(Repeat(0.0, 100), 100);
  std::vector<int> columnLabels(100, P);
  EXPECT_EQ(at75.a.GenerateBrokenTableRules(lines.data(), 0, 100, columns.data(), 0, 100, labels.data(),
                                            columnLabels.data(), 100, 100),
            0);
  EXPECT_EQ(labels[50], R);
  EXPECT_EQ(labels[51], R);
  labels[50] = labels[51] = D;
  columns = Lines(Repeat(0.0, 74), 100);
  columnLabels.assign(74, P);
  EXPECT_EQ(at75.a.GenerateBrokenTableRules(lines.data(), 0, 100, columns.data(), 0, 74, labels.data(),
                                            columnLabels.data(), 100, 74),
            0);
  EXPECT_EQ(labels[50], D);
  EXPECT_EQ(labels[51], D);
}

TEST(ScanBedTableRules, ExtentsWidenAThinRuleToItsSteepestEdges) {
  Analysis at75(75);  // thin extent 3
  // A one-line rule with a dense line either side; the fall to plain text
  // lies beyond them.
  std::vector<double> f = {0.0, 0.0, 0.05, 0.7, 1.0, 0.7, 0.05, 0.0, 0.0, 0.0};
  std::vector<TABLE_DATA_ARRAY> lines = Lines(f, 100);
  std::vector<int> labels = {P, P, P, D, R, D, P, P, P, P};
  EXPECT_EQ(at75.a.GenerateTableRulesBasedOnExtents(lines.data(), 0, 10, nullptr, 0, 0, labels.data(), nullptr), 0);
  EXPECT_EQ(labels, (std::vector<int>{P, P, P, R, R, R, P, P, P, P}));
}

TEST(ScanBedTableRules, ThresholdHistogramFailureIsReported) {
  Analysis at300(300);
  std::vector<TABLE_DATA_ARRAY> lines = Lines({0.1, 1.0, 0.3}, 100);
  FailEachAllocationInTurn([&](int) {
    double threshold = 0;
    return at300.a.AdjustTableRuleThresholdIfNecessary(lines.data(), 3, threshold);
  });
}

// ---- Refinement ----

// Labels with rule runs of the given lengths, each after `gap` plain lines.
std::vector<int> RuleRuns(const std::vector<int>& lengths, int gap, int total) {
  std::vector<int> labels(total, P);
  int k = 0;
  for (int n : lengths) {
    k += gap;
    for (int j = 0; j < n && k < total; ++j) labels[k++] = R;
  }
  return labels;
}

TEST(ScanBedTableRefinement, ThinRuleSize) {
  Analysis at300(300);
  struct Case {
    const char* what;
    std::vector<int> rowRuns, columnRuns;
    int count;
    int thin;
  };
  const Case cases[] = {
      {"five runs keep twice the thin extent", {4, 4, 30}, {4, 4}, 400, 24},
      // limit min(38, 30) = 30, mode 4, peak 3 ... 5, S = 6, n = 7.
      {"six 4-line runs and a 30-line one", {4, 4, 4, 30}, {4, 4, 4}, 304, 5},
      {"a small grid keeps it", {4, 4, 4, 30}, {4, 4, 4}, 190, 24},
  };
  for (const Case& c : cases) {
    std::vector<int> rows = RuleRuns(c.rowRuns, 10, c.count), columns = RuleRuns(c.columnRuns, 10, c.count);
    int thin = 0;
    EXPECT_EQ(at300.a.CalculateThinRuleSize(rows.data(), c.count, columns.data(), c.count, 300, thin, R), 0);
    EXPECT_EQ(thin, c.thin) << c.what;
  }
  std::vector<int> rows = RuleRuns({4, 4, 4, 30}, 10, 304), columns = RuleRuns({4, 4, 4}, 10, 304);
  FailEachAllocationInTurn([&](int) {
    int thin = 0;
    return at300.a.CalculateThinRuleSize(rows.data(), 304, columns.data(), 304, 300, thin, R);
  });
}

TEST(ScanBedTableRefinement, RegularDenseGroupsLoseTheirRules) {
  Analysis at300(300);
  // Text lines of 20 dense lines every 50, each with one rule line inside.
  std::vector<int> labels(400, P);
  for (int g = 0; g < 6; ++g)
    for (int k = 0; k < 20; ++k) labels[30 + 50 * g + k] = k == 10 ? R : D;
  std::vector<TABLE_DATA_ARRAY> lines = Lines(Repeat(0.3, 400), 100);
  EXPECT_EQ(at300.a.ConvertDenseTextRulesToText(lines.data(), labels.data(), 400, 5, R, D, M), 0);
  for (int k = 0; k < 400; ++k) EXPECT_NE(labels[k], R) << k;

  // Irregular pitches keep them.
  labels.assign(400, P);
  const int starts[] = {10, 40, 150, 170, 300};
  for (int s : starts)
    for (int k = 0; k < 12; ++k) labels[s + k] = k == 5 ? R : D;
  EXPECT_EQ(at300.a.ConvertDenseTextRulesToText(lines.data(), labels.data(), 400, 5, R, D, M), 0);
  EXPECT_EQ(labels[15], R);
  EXPECT_EQ(labels[305], R);

  FailEachAllocationInTurn(
      [&](int) { return at300.a.ConvertDenseTextRulesToText(lines.data(), labels.data(), 400, 5, R, D, M); });
}

TEST(ScanBedTableRefinement, MergeJoinsRunsSplitByOneLine) {
  Analysis at300(300);
  // Two 2-line runs one plain line apart with thin 5: one run of 5. The
  // fractions are low beside it, so the fattening adds nothing.
  std::vector<double> f = Repeat(0.0, 12);
  for (int k : {3, 4, 6, 7}) f[k] = 1.0;
  f[5] = 0.4;
  std::vector<TABLE_DATA_ARRAY> lines = Lines(f, 100);
  std::vector<int> labels = {P, P, P, R, R, P, R, R, P, P, P, P};
  EXPECT_EQ(at300.a.MergeAndFattenApplicableConsecutiveRules(lines.data(), labels.data(), 12, nullptr, nullptr, 0, 5,
                                                             R),
            0);
  EXPECT_EQ(labels, (std::vector<int>{P, P, P, R, R, R, R, R, P, P, P, P}));

  // A run ending one line before the last: the line after the plain one
  // lies past the labels, and the step must not look there (the sanitiser
  // build sees any read beyond them).
  std::vector<int> tail = {P, P, P, P, R, R, P};
  std::vector<TABLE_DATA_ARRAY> tailLines = Lines({0, 0, 0, 0, 1.0, 1.0, 0}, 100);
  EXPECT_EQ(at300.a.MergeAndFattenApplicableConsecutiveRules(tailLines.data(), tail.data(), 7, nullptr, nullptr, 0, 5,
                                                             R),
            0);
  EXPECT_EQ(tail, (std::vector<int>{P, P, P, P, R, R, P}));

  // Fattening: a thin rule grows over the neighbours at least half as full.
  f = {0.0, 0.0, 0.0, 0.6, 1.0, 0.6, 0.0, 0.0, 0.0, 0.0};
  lines = Lines(f, 100);
  labels = {P, P, P, P, R, P, P, P, P, P};
  EXPECT_EQ(at300.a.MergeAndFattenApplicableConsecutiveRules(lines.data(), labels.data(), 10, nullptr, nullptr, 0, 5,
                                                             R),
            0);
  EXPECT_EQ(labels, (std::vector<int>{P, P, P, R, R, R, P, P, P, P}));
}

// A thin rule resampled across three lines, 0.4 / 1.0 / 0.3 full: a
// neighbour a quarter as full joins the rule when its ink is one long run
// (a tenth of the line or more), and stays text when it breaks into the
// short runs of type.
TEST(ScanBedTableRefinement, FattenTakesAQuarterFullNeighbourThatRunsOnAsAStroke) {
  Analysis at300(300);
  struct Case {
    int longestRun;  // of the two neighbours, in 100
    std::vector<int> labels;
  };
  const Case cases[] = {{40, {P, P, P, R, R, R, P, P}},
                        {10, {P, P, P, R, R, R, P, P}},
                        {9, {P, P, P, P, R, P, P, P}},
                        {3, {P, P, P, P, R, P, P, P}}};
  for (const Case& c : cases) {
    std::vector<TABLE_DATA_ARRAY> lines = Lines({0.0, 0.0, 0.05, 0.4, 1.0, 0.3, 0.05, 0.0}, 100);
    lines[3].longestRun = lines[5].longestRun = c.longestRun;
    std::vector<int> labels = {P, P, P, P, R, P, P, P};
    EXPECT_EQ(at300.a.MergeAndFattenApplicableConsecutiveRules(lines.data(), labels.data(), 8, nullptr, nullptr, 0,
                                                               5, R),
              0);
    EXPECT_EQ(labels, c.labels) << "longest run " << c.longestRun;
  }
}

TEST(ScanBedTableRefinement, RuleRunWithAnInnerValleyIsText) {
  Analysis at300(300);
  std::vector<double> f = Repeat(0.0, 14);
  const double run[] = {0.9, 0.95, 0.97, 0.6, 0.96, 0.9};
  for (int k = 0; k < 6; ++k) f[4 + k] = run[k];
  std::vector<TABLE_DATA_ARRAY> lines = Lines(f, 100);
  std::vector<int> labels(14, P);
  for (int k = 4; k < 10; ++k) labels[k] = R;
  for (int thin : {6, 7}) {
    std::vector<int> l = labels;
    EXPECT_EQ(at300.a.ConvertFalseRulesToText(lines.data(), l.data(), 14, nullptr, nullptr, 0, thin, R, D, M), 0);
    for (int k = 4; k < 10; ++k) EXPECT_EQ(l[k], thin <= 6 ? D : R) << "thin " << thin;
  }
  // Without a valley the run stays a rule.
  lines = Lines(Repeat(0.9, 14), 100);
  std::vector<int> l = labels;
  at300.a.ConvertFalseRulesToText(lines.data(), l.data(), 14, nullptr, nullptr, 0, 6, R, D, M);
  EXPECT_EQ(l, labels);
}

TEST(ScanBedTableRefinement, RuleStatistics) {
  Analysis at300(300);
  std::vector<int> labels = RuleRuns({2, 9, 3}, 5, 40);
  std::vector<TABLE_DATA_ARRAY> lines = Lines(Repeat(0.5, 40), 10);
  TableRuleStatistics s;
  EXPECT_EQ(at300.a.GenerateRuleStatistics(labels.data(), 40, 5, lines.data(), s), 0);
  EXPECT_EQ(s.ruleCount, 3);
  EXPECT_EQ(s.thickestRule, 9);
  EXPECT_EQ(s.ruleLines, 14);
  EXPECT_EQ(s.thinRuleCount, 2);
  EXPECT_EQ(s.thinRuleLines, 5);
  EXPECT_EQ(s.thinRulePixels, 25);
}

}  // namespace
