#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "Dravik/toolkit/AnalysisAlloc.h"
#include "tests/Dravik/fixtures/AllocationFailures.h"
#include "tests/Dravik/scanbed/TextBeds.h"

namespace {

using dravik_test::Block;
using dravik_test::Column;
using dravik_test::FailEachAllocationInTurn;
using dravik_test::TextBed;
using dravik_test::TextPrimitive;

// At 300 dpi: size tolerance 4 px, rules thinner than 12 px, and a row of
// 30 px is text of 0.10 inch.
std::vector<bool> Eligible(const TextBed& bed) {
  std::vector<bool> e;
  for (std::size_t j = 0; j < bed.prims.size(); ++j) e.push_back(bed.eligible[j]);
  return e;
}

TEST(ScanBedNonsolidAssignment, NothingToCluster) {
  TextBed empty;
  empty.Build();
  EXPECT_EQ(empty.Assign(), 0);
  EXPECT_EQ(empty.clusterCount, 0);

  TextBed bed;
  for (int k = 0; k < 3; ++k) {
    TextPrimitive p = Block(0, 200.0 * k, 600, 3, 30, 50);
    p.eligible = false;
    bed.Add(p);
  }
  bed.Build();
  EXPECT_EQ(bed.Assign(), 0);
  EXPECT_EQ(bed.clusterCount, 0);
  EXPECT_EQ(bed.clusterOf, (std::vector<int>{-1, -1, -1}));
  for (int j = 0; j < 3; ++j) {
    EXPECT_EQ(bed.P(j).fontSize, -1);
    EXPECT_EQ(bed.P(j).textLineCount, 0);
  }
}

TEST(ScanBedNonsolidAssignment, RulesAndSparsePrimitivesAreScreenedOut) {
  // One-row strips: a rule thinner than 12 px goes at 25 times its height,
  // one of exactly 12 px at 50 times. A primitive whose one row and one
  // column of 10 px fill less than 1 / 4.92 of its extent on both axes is
  // not text.
  struct Case {
    int height, width;
    bool eligible;
    int sparse = 0;  // row height and column width, when sparse
  };
  const Case cases[] = {{11, 274, true},     {11, 275, false},    {12, 599, true}, {12, 600, false},
                        {13, 2000, true},    {49, 49, true, 10},  {50, 50, false, 10},
                        {50, 49, true, 10}};
  for (const Case& c : cases) {
    TextBed bed;
    TextPrimitive p = Block(0, 0, c.width, 1, c.height, 0);
    if (c.sparse > 0) {
      p.rows = {{0, c.sparse}};
      p.cols = {{0, c.sparse}};
    }
    bed.Add(p);
    bed.Build();
    EXPECT_EQ(bed.Assign(), 0);
    EXPECT_EQ(bed.eligible[0], c.eligible) << c.height << " x " << c.width;
    EXPECT_EQ(bed.clusterCount, 0);
    EXPECT_EQ(bed.clusterOf[0], -1);
  }
}

TEST(ScanBedNonsolidAssignment, StrongRowStacksAreNotLandscape) {
  // Seven even rows of 2 px at a pitch of 60 cover too little of the height
  // for portrait; the row stack rules out landscape too, unless the
  // primitive is narrower against its rows than tall against its columns.
  for (const int width : {100, 50}) {
    TextBed bed;
    bed.Add(Block(0, 0, width, 7, 2, 60));
    bed.Build();
    ASSERT_EQ(bed.Assign(), 0);
    EXPECT_EQ(bed.eligible[0], width == 50) << width;
  }
}

// Two blocks of three 30-px rows at a pitch of 50, one under the other.
void StackedBlocks(TextBed& bed, const std::function<void(TextPrimitive&)>& change) {
  bed.Add(Block(0, 0, 600, 3, 30, 50));
  TextPrimitive lower = Block(20, 150, 560, 3, 30, 50);
  if (change) change(lower);
  bed.Add(lower);
  bed.Build();
}

TEST(ScanBedNonsolidAssignment, StackedBlocksFormOneCluster) {
  TextBed bed;
    StackedBlocks(bed, nullptr);
  ASSERT_EQ(bed.Assign(), 0);
  EXPECT_EQ(bed.clusterCount, 1);
  EXPECT_EQ(bed.clusterOf, (std::vector<int>{0, 0}));
  EXPECT_EQ(Eligible(bed), (std::vector<bool>{false, false}));
  EXPECT_EQ(bed.P(0).fontSize, 10);
  EXPECT_EQ(bed.P(0).textLineCount, 6);
  EXPECT_EQ(bed.P(0).portrait, 1);
  EXPECT_EQ(bed.P(0).orientationDecided, 1);
  EXPECT_EQ(bed.P(1).fontSize, -1);  // only the first primitive records
}

TEST(ScanBedNonsolidAssignment, WhatKeepsStackedBlocksApart) {
  struct Case {
    const char* what;
    std::function<void(TextPrimitive&)> change;
  };
  const std::vector<Case> cases = {
      {"skew differs by more than 2.5 degrees", [](TextPrimitive& p) { p.skew = 0.0437; }},
      {"another group", [](TextPrimitive& p) { p.group = 1; }},
      {"rows 50 % taller", [](TextPrimitive& p) { p = Block(20, 150, 560, 3, 45, 65); }},
      {"pitch 40 % larger", [](TextPrimitive& p) { p = Block(20, 150, 560, 3, 30, 70); }},
      {"a gap beyond the pitch less half a row", [](TextPrimitive& p) { p.rowOrigin = 166; }},
      {"sticking out by more than a quarter", [](TextPrimitive& p) { p = Block(300, 150, 600, 3, 30, 50); }},
      {"recorded as landscape",
       [](TextPrimitive& p) {
         p.orientationDecided = 1;
         p.portrait = 0;
       }},
  };
  for (const Case& c : cases) {
    TextBed bed;
    StackedBlocks(bed, c.change);
    ASSERT_EQ(bed.Assign(), 0) << c.what;
    EXPECT_EQ(bed.clusterCount, 0) << c.what;
    EXPECT_EQ(bed.clusterOf, (std::vector<int>{-1, -1})) << c.what;
    EXPECT_EQ(Eligible(bed), (std::vector<bool>{true, true})) << c.what;  // both released
  }
  // Within the limits they still join.
  const std::vector<Case> joins = {
      {"skew differs by 2.4 degrees", [](TextPrimitive& p) { p.skew = 0.0419; }},
      {"gap at the pitch less half a row", [](TextPrimitive& p) { p.rowOrigin = 165; }},
  };
  for (const Case& c : joins) {
    TextBed bed;
    StackedBlocks(bed, c.change);
    ASSERT_EQ(bed.Assign(), 0) << c.what;
    EXPECT_EQ(bed.clusterOf, (std::vector<int>{0, 0})) << c.what;
  }
}

TEST(ScanBedNonsolidAssignment, RowsTallerThanTheClusterIsWideLeaveTheOrientationOpen) {
  TextBed bed;
  bed.Add(Block(0, 0, 25, 3, 30, 50));
  bed.Add(Block(0, 150, 25, 3, 30, 50));
  bed.Build();
  ASSERT_EQ(bed.Assign(), 0);
  EXPECT_EQ(bed.clusterOf, (std::vector<int>{0, 0}));
  EXPECT_EQ(bed.P(0).textLineCount, 6);
  EXPECT_EQ(bed.P(0).portrait, 0);
  EXPECT_EQ(bed.P(0).orientationDecided, 0);
}

TEST(ScanBedNonsolidAssignment, ReleasedSeedJoinsALaterCluster) {
  // A line of 30-px text over a block of 45-px rows: the line finds no
  // neighbour row of its height and is released; the block, whose height
  // the line's rows are similar to, takes it in.
  TextBed bed;
  bed.Add(Block(0, 0, 600, 1, 30, 0));
  bed.Add(Block(0, 60, 600, 3, 45, 70));
  bed.Build();
  ASSERT_EQ(bed.Assign(), 0);
  EXPECT_EQ(bed.clusterCount, 1);
  EXPECT_EQ(bed.clusterOf, (std::vector<int>{0, 0}));
  // Weighted by width × rows: (600 × 30 + 1800 × 45) / 2400 = 41.25 px.
  EXPECT_EQ(bed.P(0).fontSize, 14);
  EXPECT_EQ(bed.P(0).textLineCount, 4);
  EXPECT_EQ(bed.P(0).portrait, 1);
}

TEST(ScanBedNonsolidAssignment, LandscapeClusterRecordsLandscape) {
  TextBed bed;
  bed.Add(Column(0, 0, 600, 3, 30, 50));
  bed.Add(Column(150, 20, 560, 3, 30, 50));
  bed.Build();
  ASSERT_EQ(bed.Assign(), 0);
  EXPECT_EQ(bed.clusterCount, 1);
  EXPECT_EQ(bed.clusterOf, (std::vector<int>{0, 0}));
  EXPECT_EQ(bed.P(0).portrait, 0);
  EXPECT_EQ(bed.P(0).orientationDecided, 1);
  EXPECT_EQ(bed.P(0).textLineCount, 6);
  EXPECT_EQ(bed.P(0).fontSize, 10);
}

TEST(ScanBedNonsolidAssignment, SolidBarrierHoldsBackWhatLiesBeyond) {
  // Seed block [0, 130]; a solid block [140, 200] at the right end of its
  // columns; a block between (joins) and one beyond the barrier.
  for (const bool solid : {true, false}) {
    TextBed bed;
    bed.Add(Block(0, 0, 600, 3, 30, 50));
    TextPrimitive barrier = Block(520, 140, 80, 0, 60, 0);
    barrier.cols.clear();
    barrier.solid = solid ? 1 : 0;
    barrier.eligible = false;
    bed.Add(barrier);
    bed.Add(Block(0, 300, 600, 3, 30, 50));  // beyond the barrier
    bed.Add(Block(0, 150, 500, 3, 30, 50));  // beside it
    bed.Build();
    ASSERT_EQ(bed.Assign(), 0);
    if (solid) {
      EXPECT_EQ(bed.clusterOf, (std::vector<int>{0, -1, -1, 0}));
      EXPECT_TRUE(bed.eligible[2]);  // eligible again after its own turn
    } else {
      EXPECT_EQ(bed.clusterOf, (std::vector<int>{0, -1, 0, 0}));
    }
    EXPECT_EQ(bed.clusterCount, 1);
  }
}

TEST(ScanBedNonsolidAssignment, FallbackRecordOfASeedTriedInNeitherOrientation) {
  // Two uneven rows (10 and 20 px) on a strip 600 wide and 40 high: not a
  // portrait stack, too wide for landscape.
  TextBed bed;
  TextPrimitive p = Block(0, 0, 600, 1, 10, 0);
  p.rows = {{0, 10}, {20, 40}};
  p.height = 40;
  bed.Add(p);
  bed.Build();
  bed.P(0).orientationDecided = 0;
  ASSERT_EQ(bed.Assign(), 0);
  EXPECT_EQ(bed.clusterCount, 0);
  EXPECT_EQ(bed.P(0).fontSize, 5);
  EXPECT_EQ(bed.P(0).textLineCount, 2);
  EXPECT_EQ(bed.P(0).portrait, 1);
  EXPECT_EQ(bed.P(0).orientationDecided, 1);
}

TEST(ScanBedNonsolidAssignment, RegularSeedGrowsWhateverAnEarlierSingleRowSeedFound) {
  // Lines of one row far away (another group) go through the neighbour-row
  // check first: a lone one is rejected (no row on either side), a stack of
  // three is accepted with a pitch of 80. The regular block after them grows
  // at once with its own pitch of 50: had it gone through the check with
  // what the earlier seed left, it would have found no side, or grown with a
  // pitch its partner does not match.
  struct Case {
    const char* what;
    std::vector<double> lines;
    std::vector<int> clusterOf;
  };
  const std::vector<Case> cases = {
      {"after a rejected single-row seed", {5000}, {-1, 0, 0}},
      {"after an accepted single-row seed", {5000, 5080, 5160}, {0, 0, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    TextBed bed;
    for (const double at : c.lines) {
      TextPrimitive line = Block(0, at, 600, 1, 30, 0);
      line.group = 7;
      bed.Add(line);
    }
    bed.Add(Block(0, 0, 600, 3, 30, 50));
    bed.Add(Block(0, 150, 600, 3, 30, 50));
    bed.Build();
    ASSERT_EQ(bed.Assign(), 0) << c.what;
    EXPECT_EQ(bed.clusterOf, c.clusterOf) << c.what;
  }
}

TEST(ScanBedNonsolidAssignment, WordsOfOneLineJoinThroughTheRowStep) {
  // Three words of 60-px text (0.20 inch) on one row: the first seeds, finds
  // no neighbour rows, and the row step adds the other two.
  TextBed bed;
  bed.Add(Block(0, 0, 200, 1, 60, 0));
  bed.Add(Block(220, 0, 150, 1, 60, 0));
  bed.Add(Block(390, 0, 200, 1, 60, 0));
  bed.Build();
  ASSERT_EQ(bed.Assign(), 0);
  EXPECT_EQ(bed.clusterCount, 1);
  EXPECT_EQ(bed.clusterOf, (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(bed.P(0).fontSize, 20);
  EXPECT_EQ(bed.P(0).textLineCount, 1);
  EXPECT_EQ(bed.P(0).portrait, 1);
  EXPECT_EQ(bed.P(0).orientationDecided, 0);  // one row: orientation open
}

TEST(ScanBedNonsolidAssignment, DegenerateMeasuresEndCleanly) {
  // No rows, no columns, zero extents, rows of zero height, equal pitches of
  // zero: every seed ends and nothing divides by zero.
  TextBed bed;
  TextPrimitive empty;
  bed.Add(empty);
  TextPrimitive flat = Block(0, 0, 100, 2, 0, 0);
  bed.Add(flat);
  TextPrimitive point = Block(5, 5, 0, 1, 0, 0);
  bed.Add(point);
  TextPrimitive noRows = Block(0, 40, 300, 0, 20, 0);
  bed.Add(noRows);
  TextPrimitive tall = Column(0, 0, 0, 3, 0, 0);
  bed.Add(tall);
  bed.Add(Block(0, 0, 600, 3, 30, 50));
  bed.Build();
  ASSERT_EQ(bed.Assign(), 0);
  EXPECT_GE(bed.clusterCount, 0);
  EXPECT_LE(bed.clusterCount, 6);
  for (const int c : bed.clusterOf) EXPECT_LT(c, bed.clusterCount);
}

TEST(ScanBedNonsolidAssignment, MissingArraysAreRefused) {
  TextBed bed;
    StackedBlocks(bed, nullptr);
  std::vector<int>().swap(bed.rows.count);  // no row counts at all
  ASSERT_EQ(bed.rows.count.data(), nullptr);
  EXPECT_EQ(bed.Assign(), -1);
  EXPECT_EQ(bed.clusterCount, 0);
  EXPECT_EQ(bed.clusterOf, (std::vector<int>{-1, -1}));
}

TEST(ScanBedNonsolidAssignment, WorkingMemoryThatCannotBeHadFails) {
  const int k = FailEachAllocationInTurn([](int k) {
    ResetAllocationFailureForTests();
    TextBed bed;
    bed.Add(Block(0, 0, 600, 3, 30, 50));
    bed.Add(Block(20, 150, 560, 3, 30, 50));
    bed.Add(Block(0, 1000, 200, 1, 60, 0));
    bed.Add(Block(220, 1000, 150, 1, 60, 0));
    TextPrimitive barrier = Block(520, 400, 80, 0, 60, 0);
    barrier.solid = 1;
    barrier.eligible = false;
    bed.Add(barrier);
    bed.Build();
    FailAllocationForTests(k);
    return bed.Assign();
  });
  EXPECT_GT(k, 4);
}

}  // namespace
