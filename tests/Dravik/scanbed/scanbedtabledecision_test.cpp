#include <gtest/gtest.h>

#include <functional>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "tests/Dravik/fixtures/RegionLists.h"

namespace {

// At 100 dpi: an eighth 13, a tenth 10, a twelfth 8, a twenty-fourth 4.
struct Decision {
  ScanBedAnalysis a;
  dravik_test::RegionList list{a, 638, 825, 100};
  Decision() { list.Rect(100, 100, 400, 400).Type(TEXT).P(TEXT, 0.6).P(DRAWING, 0.1); }
};

struct Inputs {
  TableRuleStatistics rowRules, columnRules;
  TablePeakStatistics rowPeaks, columnPeaks;
  int rowCount = 300, columnCount = 300, candidateData = 1000, projectedData = 1000, orientation = 0;
  int regionIndex = 0;
  bool isCluster = false;
};

TablePeakStatistics Peaks(int count, int width, int gap, int data) {
  TablePeakStatistics p;
  p.peakCount = count;
  p.widthSum = count * width;
  p.peakData = data;
  p.widest = p.narrowest = p.meanWidth = width;
  p.similarCount = count;
  p.narrowestGap = p.meanGap = gap;
  return p;
}

// Text without rules that meets all nine points: five text rows of 42
// lines (text 42 hundredths high), three columns of 70 lines, 40 apart.
Inputs UnruledTable() {
  Inputs in;
  in.rowPeaks = Peaks(5, 42, 10, 960);
  in.columnPeaks = Peaks(3, 70, 40, 900);
  return in;
}

// A grid of 6 × 6 thin rules around 5 × 5 cells that scores 6 before the
// grid bonus.
Inputs RuledGrid() {
  Inputs in;
  for (TableRuleStatistics* r : {&in.rowRules, &in.columnRules}) {
    r->ruleCount = r->thinRuleCount = 6;
    r->thickestRule = 2;
    r->ruleLines = r->thinRuleLines = 12;
    r->thinRulePixels = 3600;
  }
  in.rowPeaks = Peaks(5, 40, 15, 10000);
  in.columnPeaks = Peaks(5, 40, 20, 10000);
  in.candidateData = 20000;
  in.projectedData = 12800;
  return in;
}

bool Decide(Decision& d, const Inputs& in, double* weight = nullptr) {
  bool isTable = true;
  double w = -1.0;
  EXPECT_EQ(d.a.DecideIfRegionIsATable(in.rowRules, in.columnRules, in.rowPeaks, in.columnPeaks, in.rowCount,
                                       in.columnCount, in.candidateData, in.projectedData, in.orientation,
                                       in.regionIndex, in.isCluster, isTable, w),
            0);
  if (!isTable) {
    EXPECT_EQ(w, 0.0);
  }
  if (weight != nullptr) *weight = w;
  return isTable;
}

TEST(ScanBedTableDecision, UnruledCandidateNeedsAllNinePoints) {
  Decision d;
  double weight = 0.0;
  EXPECT_TRUE(Decide(d, UnruledTable(), &weight));
  EXPECT_DOUBLE_EQ(weight, 0.05);

  struct Case {
    const char* what;
    std::function<void(Inputs&)> change;
  };
  const Case misses[] = {
      {"a single text peak", [](Inputs& in) { in.columnPeaks = Peaks(1, 210, 0, 900); }},
      {"columns covering too little", [](Inputs& in) { in.columnPeaks.widthSum = 150; }},
      {"too little ink in the text rows", [](Inputs& in) { in.rowPeaks.peakData = 930; }},
      {"columns too close", [](Inputs& in) { in.columnPeaks.narrowestGap = 9; }},
      {"irregular text rows", [](Inputs& in) { in.rowPeaks.similarCount = 3; }},
      {"a cluster", [](Inputs& in) { in.isCluster = true; }},
  };
  for (const Case& c : misses) {
    Inputs in = UnruledTable();
    c.change(in);
    EXPECT_FALSE(Decide(d, in)) << c.what;
  }
}

TEST(ScanBedTableDecision, FullGridGainsTheGridBonus) {
  Decision d;
  double weight = 0.0;
  EXPECT_TRUE(Decide(d, RuledGrid(), &weight));
  EXPECT_DOUBLE_EQ(weight, 0.05);  // 6 + 5 held to 8: no excess
  // Without the rule around the last row no bonus: 6 stays below 8.
  Inputs in = RuledGrid();
  in.rowRules.ruleCount = in.rowRules.thinRuleCount = 5;
  EXPECT_FALSE(Decide(d, in));
}

// Complete grids of few rows and columns, thin rules all round, whose airy
// cells reach none of the structure levels: the grid itself makes them
// tables from two rows and two columns on; a grid missing a rule, or a
// single row of cells, is judged on its points alone.
TEST(ScanBedTableDecision, SmallCompleteGridIsATable) {
  struct Case {
    int rows, columns;
    bool complete;
    bool table;
  };
  const Case cases[] = {{2, 2, true, true},  {2, 3, true, true},  {3, 2, true, true},
                        {2, 2, false, false}, {1, 3, true, false}, {3, 3, false, false}};
  for (const Case& c : cases) {
    Decision d;
    Inputs in = RuledGrid();
    in.rowPeaks = Peaks(c.rows, 40, 60, 2000);
    in.columnPeaks = Peaks(c.columns, 60, 60, 2000);
    in.rowRules.ruleCount = in.rowRules.thinRuleCount = c.rows + (c.complete ? 1 : 0);
    in.columnRules.ruleCount = in.columnRules.thinRuleCount = c.columns + 1;
    EXPECT_EQ(Decide(d, in), c.table) << c.rows << " x " << c.columns << (c.complete ? " complete" : " open");
  }
}

TEST(ScanBedTableDecision, Vetoes) {
  Decision d;
  struct Case {
    const char* what;
    std::function<Inputs()> make;
  };
  const Case vetoed[] = {
      {"text rows over half an inch high",
       [] {
         Inputs in = UnruledTable();
         in.rowPeaks.meanWidth = 60;
         return in;
       }},
      {"uneven text rows",
       [] {
         Inputs in = UnruledTable();
         in.rowPeaks.widthDeviation = 22;
         return in;
       }},
      {"column rules but no row rules",
       [] {
         Inputs in = UnruledTable();
         in.columnRules.ruleCount = 1;
         in.columnRules.thickestRule = in.columnRules.ruleLines = 30;
         return in;
       }},
      {"text columns without gaps",
       [] {
         Inputs in = RuledGrid();  // scores 5 + 5, held to 8, before the veto
         in.columnPeaks.meanGap = in.columnPeaks.narrowestGap = 0;
         return in;
       }},
  };
  for (const Case& c : vetoed) EXPECT_FALSE(Decide(d, c.make())) << c.what;

  // A weak table with one row rule and no column rules is vetoed when its
  // text rows outnumber its excess.
  Inputs in = UnruledTable();
  in.rowRules.ruleCount = 1;
  in.rowRules.thickestRule = in.rowRules.ruleLines = 30;
  EXPECT_FALSE(Decide(d, in));
}

TEST(ScanBedTableDecision, NothingIsDecidedForBadInput) {
  Decision d;
  Inputs in = UnruledTable();
  in.regionIndex = 1;  // outside the list
  EXPECT_FALSE(Decide(d, in));
  in = UnruledTable();
  in.rowCount = 0;
  EXPECT_FALSE(Decide(d, in));
  in = UnruledTable();
  in.candidateData = in.projectedData = 0;
  EXPECT_FALSE(Decide(d, in));
}

}  // namespace

namespace {

// The same candidate turned a quarter: rows and columns exchanged, the
// text running along the columns.
Inputs Turned(const Inputs& in) {
  Inputs out = in;
  std::swap(out.rowRules, out.columnRules);
  std::swap(out.rowPeaks, out.columnPeaks);
  std::swap(out.rowCount, out.columnCount);
  out.orientation = 90;
  return out;
}

// Rules only along the text rows: a rule above and below the heading row
// and one at the foot, five rows of text and five columns, the rules a
// sixth of the ink: a table with points to spare.
Inputs RuledAlongOnly() {
  Inputs in;
  in.rowRules.ruleCount = in.rowRules.thinRuleCount = 3;
  in.rowRules.thickestRule = 2;
  in.rowRules.ruleLines = in.rowRules.thinRuleLines = 6;
  in.rowRules.thinRulePixels = 1800;
  in.rowPeaks = Peaks(5, 50, 10, 10000);
  in.columnPeaks = Peaks(5, 50, 20, 10000);
  in.candidateData = 12000;
  in.projectedData = 10200;
  return in;
}

TEST(ScanBedTableDecision, TheVetoesAreTheSameTurnedAQuarter) {
  Decision d;
  struct Case {
    const char* what;
    std::function<Inputs()> make;
    bool table;
  };
  const Case cases[] = {
      {"a table ruled along its text only", RuledAlongOnly, true},
      {"a text column ruled across its lines only",
       [] {
         Inputs in = UnruledTable();
         in.columnRules.ruleCount = 1;
         in.columnRules.thickestRule = in.columnRules.ruleLines = 30;
         return in;
       },
       false},
      {"a ruled grid", RuledGrid, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Decide(d, c.make()), c.table) << c.what << ", upright";
    EXPECT_EQ(Decide(d, Turned(c.make())), c.table) << c.what << ", turned";
  }
}

TEST(ScanBedTableDecision, AWeakTableThatReadsAsADrawingIsADrawing) {
  // Two rules along the text and no excess over the bar: a table when the
  // region reads as text, a drawing with lines along it when it reads as a
  // drawing.
  Inputs in = RuledAlongOnly();
  in.rowRules.ruleCount = in.rowRules.thinRuleCount = 2;
  in.rowRules.ruleLines = in.rowRules.thinRuleLines = 4;
  in.rowPeaks.widthSum = in.columnPeaks.widthSum = 150;  // rows and columns cover too little: 11 - 2
  in.projectedData = 11000;                              // and too little of the ink is text: - 1
  Decision text;
  double weight = 0.0;
  ASSERT_TRUE(Decide(text, in, &weight));
  ASSERT_DOUBLE_EQ(weight, 0.05);
  Decision drawing;
  drawing.a.regions[0]->drawingPValue = 0.7;
  EXPECT_FALSE(Decide(drawing, in));
}

}  // namespace

namespace {

// One rule along the text frames nothing: twelve rows of text and one line,
// however many points they score, are text under a line.
TEST(ScanBedTableDecision, OneRuleAlongManyRowsIsNoTable) {
  Decision d;
  Inputs in = RuledAlongOnly();
  in.rowRules.ruleCount = in.rowRules.thinRuleCount = 1;
  in.rowRules.ruleLines = in.rowRules.thinRuleLines = 2;
  in.rowRules.thinRulePixels = 600;
  in.rowPeaks = Peaks(12, 20, 4, 10000);
  in.candidateData = 10700;
  in.projectedData = 10100;
  EXPECT_FALSE(Decide(d, in));
  Decision turned;
  EXPECT_FALSE(Decide(turned, Turned(in)));
}

}  // namespace

namespace {

// Rules only across the text make no table, whatever the candidate's
// members are: here a cluster led by a drawing.
TEST(ScanBedTableDecision, RulesOnlyAcrossTheTextMakeNoTable) {
  Inputs in = RuledAlongOnly();
  std::swap(in.rowRules, in.columnRules);
  in.isCluster = true;
  Decision d;
  d.a.regions[0]->regionType = DRAWING;
  EXPECT_FALSE(Decide(d, in));
  Decision turned;
  turned.a.regions[0]->regionType = DRAWING;
  EXPECT_FALSE(Decide(turned, Turned(in)));
}

}  // namespace
