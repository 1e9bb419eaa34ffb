/*
 * Exercises the steps with which ScanBedAnalysis joins text primitives into rows and keeps the
 * measures of a cluster, in the portrait and landscape forms. Primitives are added to a TextBed,
 * Build is called, and just then are cluster numbers, eligibility flags or a failing allocation
 * set up, because the tests index arrays that must already match the primitives. RunUpdate,
 * RunRowStep and RunCheck pass the bed's arrays to one method and hand back its in/out arguments
 * as a plain struct. The tables of cases compare those structs with numbers worked out by hand.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Dravik/toolkit/AnalysisAlloc.h"
#include "tests/Dravik/fixtures/AllocationFailures.h"
#include "tests/Dravik/scanbed/TextBeds.h"

namespace {

using dravik_test::Block;
using dravik_test::FailEachAllocationInTurn;
using dravik_test::TextBed;
using dravik_test::TextPrimitive;

TEST(ScanBedRowClusters, ParallelCompatibility) {
  struct Case {
    // a is the cluster's span and b the region's. fA is the share of a lying outside b, and fB the
    // share of b outside a: with a = [0, 100] and b = [80, 200], fA is 80/100 and fB is 100/120.
    double a1, a2, b1, b2;
    int nA, nB;
    bool compatible;
  };
  // The stacked cases bracket the limit: 30/130, about 0.23, still passes and 40/140, about 0.29,
  // does not. The same 40/140 passes once both sides are single rows, so the row counts matter as
  // well as the spans.
  const Case cases[] = {
      {0, 100, 10, 90, 1, 1, true},    // the region lies inside the cluster
      {0, 100, 80, 200, 1, 1, false},  // fA 0.8, fB 100/120
      {0, 100, 0, 130, 3, 1, true},    // fB 30/130 against a stack of rows
      {0, 100, 0, 140, 3, 1, false},   // fB 40/140
      {0, 100, 0, 140, 1, 1, true},    // two single rows: only one sticks out
      {0, 140, 0, 100, 1, 3, false},   // the region's rows: fA 40/140
      {0, 0, 0, 0, 2, 2, true},        // empty spans stick out nowhere
  };
  ScanBedAnalysis a;
  for (const Case& c : cases) {
    // The flags start as the opposite of the expected verdict, so a method that returned 0 without
    // writing its answer would fail the case.
    bool portrait = !c.compatible, landscape = !c.compatible;
    EXPECT_EQ(a.VerifyAppropriatePortraitParallelCompatibility(c.a1, c.a2, c.b1, c.b2, portrait, c.nA, c.nB), 0);
    EXPECT_EQ(a.VerifyAppropriateLandscapeParallelCompatibility(c.a1, c.a2, c.b1, c.b2, landscape, c.nA, c.nB), 0);
    EXPECT_EQ(portrait, c.compatible) << c.a1 << ' ' << c.a2 << ' ' << c.b1 << ' ' << c.b2;
    EXPECT_EQ(landscape, c.compatible);
  }
}

// Cluster variables over hand-built members: row spans along the stack,
// widths as weights.
struct Member {
  // The row spans count from this origin: a member at 100 with a first row {0, 10} has that row at
  // 100 ... 110.
  double origin;
  int extent;
  int width;
  std::vector<std::pair<int, int>> rows;
  int cluster;
};

struct Update {
  // The -1 values are markers that no case expects as a result; they show whether the update wrote
  // to these outputs. The mean is an input too, so RunUpdate overwrites it before the call.
  double mean = 0, pitch = -1, start = -1;
  int count = -1;
  int result = 0;
};

// Cluster 4 is the one updated, whatever numbers the members carry, so a case leaves a member out
// by giving it another number.
Update RunUpdate(const std::vector<Member>& members, double mean, bool landscape = false) {
  TextBed bed;
  for (const Member& m : members) {
    TextPrimitive p;
    p.rowOrigin = m.origin;
    p.height = m.extent;
    p.width = m.width;
    p.rows = m.rows;
    bed.Add(p);
  }
  bed.Build();
  // This has to follow Build: the loop writes by index and needs an entry for each member.
  for (std::size_t j = 0; j < members.size(); ++j) bed.clusterOf[j] = members[j].cluster;
  Update u;
  u.mean = mean;
  auto& r = bed.rows;
  // Both branches pass the same arrays in the same order, so a difference between the two results
  // comes from the method alone.
  if (landscape)
    u.result = bed.a.UpdateLandscapeClusterVariables(4, bed.clusterOf.data(), r.meanSize.data(), r.starts.data(),
                                                     r.ends.data(), r.count.data(), r.origin.data(),
                                                     bed.cols.extent.data(), r.extent.data(), u.mean, u.pitch,
                                                     u.count, u.start);
  else
    u.result = bed.a.UpdatePortraitClusterVariables(4, bed.clusterOf.data(), r.meanSize.data(), r.starts.data(),
                                                    r.ends.data(), r.count.data(), r.origin.data(),
                                                    bed.cols.extent.data(), r.extent.data(), u.mean, u.pitch,
                                                    u.count, u.start);
  return u;
}

TEST(ScanBedRowClusters, ClusterVariableUpdate) {
  const std::vector<std::pair<int, int>> three = {{0, 10}, {20, 30}, {40, 50}};
  const std::vector<std::pair<int, int>> two = {{0, 10}, {20, 30}};
  struct Case {
    const char* what;
    std::vector<Member> members;
    double mean, pitch, start;
    int count;
  };
  // The expected pitch is the mean row height plus the mean gap, (span - count × mean) / (count -
  // 1). For "wholly before" the span runs from -100 to 50, which is 150, with 5 rows of 10: 10 +
  // (150 - 50) / 4 = 35. In "within one height after" the second member ends at 60, yet the span
  // stays 0 ... 50 and the count 3.
  const std::vector<Case> cases = {
      {"identical spans", {{0, 50, 100, three, 4}, {0, 50, 100, three, 4}}, 10, 20, 0, 3},
      {"wholly after, beyond one height", {{0, 50, 100, three, 4}, {100, 30, 100, two, 4}}, 10, 30, 0, 5},
      {"wholly before", {{0, 50, 100, three, 4}, {-100, 30, 100, two, 4}}, 10, 35, -100, 5},
      {"within one height after", {{0, 50, 100, three, 4}, {30, 30, 100, two, 4}}, 10, 20, 0, 3},
      {"other clusters do not count", {{0, 50, 100, three, 3}, {5, 30, 100, two, 4}}, 10, 20, 5, 2},
      {"weights 0 keep the mean", {{0, 50, 0, three, 4}}, 7.5, 7.5 + (50 - 22.5) / 2, 0, 3},
  };
  for (const Case& c : cases) {
    const Update u = RunUpdate(c.members, 7.5);
    EXPECT_EQ(u.result, 0) << c.what;
    EXPECT_DOUBLE_EQ(u.mean, c.mean) << c.what;
    EXPECT_DOUBLE_EQ(u.pitch, c.pitch) << c.what;
    EXPECT_DOUBLE_EQ(u.start, c.start) << c.what;
    EXPECT_EQ(u.count, c.count) << c.what;
  }
  // No member: nothing changes.
  const Update none = RunUpdate({{0, 50, 100, three, 1}}, 7.5);
  // The member is in cluster 1 while the update asks for cluster 4, so the call succeeds and the
  // mean passed in and the -1 markers survive.
  EXPECT_EQ(none.result, 0);
  EXPECT_EQ(none.mean, 7.5);
  EXPECT_EQ(none.count, -1);
  EXPECT_EQ(none.start, -1);
}

TEST(ScanBedRowClusters, LandscapeUpdateWeighsByRowExtent) {
  // Two members of mean size 10 and 30: the portrait form weighs them by
  // their widths (100 and 300), the landscape form by their heights (30
  // and 10).
  std::vector<Member> members = {{0, 30, 100, {{0, 10}}, 4}, {0, 10, 300, {{0, 30}}, 4}};
  EXPECT_DOUBLE_EQ(RunUpdate(members, 0).mean, (100 * 10 + 300 * 30) / 400.0);
  // The mean falls from 25 to 600 / 40 = 15, so the two weightings cannot be mistaken for each
  // other.
  EXPECT_DOUBLE_EQ(RunUpdate(members, 0, true).mean, (30 * 10 + 10 * 30) / 40.0);
}

// A line of words on one band: the seed first, the others after it.
struct RowRun {
  int added = -1;
  int result = 0;
  // Column and row bounds of the growing cluster. They go in as the seed's box and come back
  // widened by the words that joined.
  double cs = 0, ce = 0, rs = 0, re = 0;
  std::vector<int> clusterOf;
  std::vector<bool> eligible;
};

// Primitive 0 is the seed in each run, so the tests add it first. A memberCount of 0 stands for a
// lone seed that has no cluster mark yet. The bed is changed in place, and the marks are also
// copied into the result.
RowRun RunRowStep(TextBed& bed, int memberCount, int cluster = 0, bool landscape = false) {
  RowRun r;
  const int seed = 0;
  r.cs = bed.prims[seed].colOrigin;
  r.ce = r.cs + bed.prims[seed].width;
  r.rs = bed.prims[seed].rowOrigin;
  r.re = r.rs + bed.prims[seed].height;
  auto& m = landscape ? bed.cols : bed.rows;
  auto step = landscape ? &ScanBedAnalysis::FormLandscapeRowCluster : &ScanBedAnalysis::FormPortraitRowCluster;
  r.result = (bed.a.*step)(seed, cluster, bed.clusterOf.data(), bed.eligible.get(), m.meanSize.data(),
                           m.count.data(), m.maxSize.data(), m.minSize.data(), bed.rows.origin.data(),
                           bed.cols.origin.data(), bed.cols.extent.data(), bed.rows.extent.data(), memberCount,
                           r.added, r.cs, r.ce, r.rs, r.re);
  r.clusterOf = bed.clusterOf;
  // The flags are copied one by one into a vector so that a test can compare them as a whole.
  for (std::size_t j = 0; j < bed.prims.size(); ++j) r.eligible.push_back(bed.eligible[j]);
  return r;
}

TEST(ScanBedRowClusters, RowStepAddsTheWordsOfTheLine) {
  // Seed [0, 100] with rows 20 high: heights 12 ... 28 may join; the gap
  // allowance is 2 × (12 − 4) = 16.
  struct Case {
    const char* what;
    std::vector<TextPrimitive> others;
    int added;
    std::vector<int> clusterOf;
  };
  auto word = [](double at, int width, int height) { return Block(at, 0, width, 1, height, 0); };
  // In the second case the first word ends at 200 and the next starts at 230, a gap of 30 against
  // 16. The word at 305 is only 5 beyond its neighbour, but stays out because the row has already
  // stopped. In the last case the bands [0, 20] and [7, 27] share 13 of 20, or 0.65.
  const std::vector<Case> cases = {
      {"neighbours too tall or too small", {word(110, 80, 30), word(200, 80, 11)}, 0, {-1, -1, -1}},
      {"a gap wider than maxGap stops the row",
       {word(110, 90, 20), word(230, 70, 20), word(305, 90, 20)},
       1,
       {-1, 0, -1, -1}},
      {"the row runs across gaps within maxGap", {word(110, 90, 20), word(214, 70, 20)}, 2, {-1, 0, 0}},
      {"a band overlap below 0.7 of the height", {Block(110, 7, 90, 1, 20, 0)}, 0, {-1, -1}},
  };
  for (const Case& c : cases) {
    TextBed bed;
    bed.Add(word(0, 100, 20));
    for (const TextPrimitive& p : c.others) bed.Add(p);
    bed.Build();
    const RowRun r = RunRowStep(bed, 0);
    EXPECT_EQ(r.result, 0) << c.what;
    EXPECT_EQ(r.added, c.added) << c.what;
    EXPECT_EQ(r.clusterOf, c.clusterOf) << c.what;
    // The words are listed in order along the line and those that join come first, so the last one
    // added is others[added - 1] and its far edge is the cluster's new end.
    if (c.added > 0) {
      EXPECT_EQ(r.ce, c.others[c.added - 1].colOrigin + c.others[c.added - 1].width) << c.what;
      EXPECT_FALSE(r.eligible[1]) << c.what;
    }
  }
}

TEST(ScanBedRowClusters, ObstacleCutsTheRowOnItsSide) {
  // A member of another cluster in the band cuts the would-be members on
  // the side of the cluster's middle where its centre lies.
  auto word = [](double at, int width) { return Block(at, 0, width, 1, 20, 0); };
  // The third word is only 10 from the one that joins (150 to 160, or 240 to 250), within the
  // allowance of 16 for rows 20 high. It is therefore the obstacle and not the gap that keeps it
  // out.
  for (const bool right : {true, false}) {
    TextBed bed;
    if (right) {
      bed.Add(word(0, 100));    // seed, middle 50
      bed.Add(word(110, 40));   // joins
      bed.Add(word(160, 40));   // ends after the obstacle's centre 157
      bed.Add(word(152, 10));   // obstacle
    } else {
      bed.Add(word(300, 100));  // seed, middle 350
      bed.Add(word(250, 40));   // joins
      bed.Add(word(200, 40));   // starts before the obstacle's centre 243
      bed.Add(word(238, 10));   // obstacle
    }
    bed.Build();
    // Primitive 3 is the obstacle in both arrangements. It is ineligible and belongs to cluster 5,
    // not to cluster 0 being formed, and must still carry 5 afterwards.
    bed.eligible[3] = false;
    bed.clusterOf[3] = 5;
    const RowRun r = RunRowStep(bed, 0);
    EXPECT_EQ(r.added, 1) << right;
    EXPECT_EQ(r.clusterOf, (std::vector<int>{-1, 0, -1, 5})) << right;
  }
}

TEST(ScanBedRowClusters, ThinSeparatorBetweenTwoBlocksUndoesTheStep) {
  // Seed block [0, 1000], a narrow member p of width pw, a group beyond it
  // of width rw. tol = 15 pixels at 300 dpi; a lone seed counts as text
  // size 0, a seed of two members measures its rows (60 px: 0.20 inch).
  struct Case {
    int rowHeight, memberCount, pw, rw, spacingMargin;
    bool undone;
  };
  // The last three cases turn on the ratio of the two groups: 1000 is 2 × 500, 1050 is 5 % away
  // from 1000, and 1000 / 700 is about 1.43, which fits neither rule.
  const Case cases[] = {
      {20, 0, 10, 980, 0, true},    // text size 0
      {20, 0, 16, 980, 0, false},   // p too wide for a separator
      {20, 0, 16, 980, 1, true},    // ... unless fattened by one pixel
      {20, 0, 10, 240, 0, false},   // the narrower group is not wide
      {60, 2, 10, 500, 0, true},    // twice the narrower group's width
      {60, 2, 10, 1050, 0, true},   // within 10 % of it
      {60, 2, 10, 700, 0, false},   // neither, and text of 0.20 inch
  };
  for (const Case& c : cases) {
    TextBed bed;
    bed.a.spacingMargin = c.spacingMargin;
    // The gaps on both sides of p are 5 pixels, small enough for the row to run through. Without
    // the separator rule, all three blocks would end up in one row.
    bed.Add(Block(0, 0, 1000, 1, c.rowHeight, 0));
    bed.Add(Block(1005, 0, c.pw, 1, c.rowHeight, 0));
    bed.Add(Block(1010 + c.pw, 0, c.rw, 1, c.rowHeight, 0));
    bed.Build();
    // memberCount is handed over as a bare number, so the seed's marks are set by hand to match a
    // seed that already belongs to the cluster.
    if (c.memberCount > 0) {
      bed.clusterOf[0] = 0;
      bed.eligible[0] = false;
    }
    const std::vector<int> before = bed.clusterOf;
    const RowRun r = RunRowStep(bed, c.memberCount);
    EXPECT_EQ(r.result, 0);
    if (c.undone) {
      EXPECT_EQ(r.added, 0) << c.pw << ' ' << c.rw;
      EXPECT_EQ(r.clusterOf, before);
      // The seed comes back eligible even where the case had set its flag to false, while its
      // cluster number stays as it was before the step.
      EXPECT_EQ(r.eligible, (std::vector<bool>{true, true, true}));
      EXPECT_EQ(r.ce, 1000);
    } else {
      EXPECT_EQ(r.added, 2) << c.pw << ' ' << c.rw;
      // The step never writes the seed's own number here: before[0] is -1 for a lone seed and 0
      // for one marked beforehand.
      EXPECT_EQ(r.clusterOf, (std::vector<int>{before[0], 0, 0}));
      EXPECT_EQ(r.ce, 1010 + c.pw + c.rw);
    }
  }
}

TEST(ScanBedRowClusters, LandscapeRowStepRunsAlongTheRowAxis) {
  // Three words turned a quarter, one under the other along the row axis.
  TextBed bed;
  bed.Add(dravik_test::Column(0, 0, 100, 1, 20, 0));
  bed.Add(dravik_test::Column(0, 110, 90, 1, 20, 0));
  bed.Add(dravik_test::Column(0, 230, 90, 1, 20, 0));  // 30 after: too far
  bed.Build();
  const RowRun r = RunRowStep(bed, 0, 3, true);
  EXPECT_EQ(r.added, 1);
  EXPECT_EQ(r.clusterOf, (std::vector<int>{-1, 3, -1}));
  // The row bound grows to the end of the second word, 110 + 90, while the column bound stays at
  // the words' thickness of 20.
  EXPECT_EQ(r.re, 200);
  EXPECT_EQ(r.ce, 20);
}

TEST(ScanBedRowClusters, RowStepOutOfRangeDoesNothing) {
  TextBed bed;
  bed.Add(Block(0, 0, 100, 1, 20, 0));
  bed.Build();
  int added = -1;
  double cs = 1, ce = 2, rs = 3, re = 4;
  auto& m = bed.rows;
  // The bed holds one primitive, so -1 and 1 are the indices just outside the range on either
  // side.
  for (const int seed : {-1, 1}) {
    EXPECT_EQ(bed.a.FormPortraitRowCluster(seed, 0, bed.clusterOf.data(), bed.eligible.get(), m.meanSize.data(),
                                           m.count.data(), m.maxSize.data(), m.minSize.data(), m.origin.data(),
                                           bed.cols.origin.data(), bed.cols.extent.data(), m.extent.data(), 0,
                                           added, cs, ce, rs, re),
              0);
    EXPECT_EQ(added, 0);
    // The bounds keep their starting values 1, 2, 3 and 4, which add up to 10; the count of added
    // words is still set to 0.
    EXPECT_EQ(cs + ce + rs + re, 10);
  }
}

TEST(ScanBedRowClusters, WorkingArraysThatCannotBeHadFail) {
  const int firstSuccess = FailEachAllocationInTurn([](int k) {
    // Clears a failure left armed by the round before, so that it cannot strike while the bed is
    // being built.
    ResetAllocationFailureForTests();
    TextBed bed;
    bed.Add(Block(0, 0, 100, 1, 20, 0));
    bed.Add(Block(110, 0, 90, 1, 20, 0));
    bed.Build();
    // Armed only after Build, so that k counts from the start of the step under test and not from
    // the setup.
    FailAllocationForTests(k);
    const RowRun r = RunRowStep(bed, 0);
    // A failed step must leave no half-formed row behind: the word that would have joined is still
    // unmarked.
    if (r.result == -1) {
      EXPECT_EQ(bed.clusterOf, (std::vector<int>{-1, -1}));
    }
    return r.result;
  });
  EXPECT_GT(firstSuccess, 1);
  EXPECT_GT(FailEachAllocationInTurn([](int k) {
              ResetAllocationFailureForTests();
              TextBed bed;
              bed.Add(Block(0, 0, 100, 1, 10, 0));
              bed.Add(Block(0, 100, 100, 1, 10, 0));
              bed.Build();
              // Both primitives are put into the cluster being updated, since a cluster without
              // members gives the update nothing to measure.
              bed.clusterOf = {4, 4};
              FailAllocationForTests(k);
              double mean = 0, pitch = 0, start = 0;
              int count = 0;
              auto& r = bed.rows;
              return bed.a.UpdatePortraitClusterVariables(4, bed.clusterOf.data(), r.meanSize.data(),
                                                          r.starts.data(), r.ends.data(), r.count.data(),
                                                          r.origin.data(), bed.cols.extent.data(), r.extent.data(),
                                                          mean, pitch, count, start);
            }),
            1);
}

// ---- The neighbour-row check of a single-row seed ----

struct Check {
  // accepted starts as true, so a rejection has to be written by the check; a rejected case also
  // expects the pitch to remain -1.
  bool accepted = true;
  double pitch = -1;
};

// Seed 0: one row of 10 at [100, 110]; the others are candidates.
Check RunCheck(const std::vector<TextPrimitive>& candidates, bool landscape = false) {
  TextBed bed;
  TextPrimitive seed = Block(0, 100, 200, 1, 10, 0);
  // Swapping the two axes turns the portrait layout into its landscape twin, so one table of cases
  // serves both methods. The candidates are swapped in the same way below.
  if (landscape) {
    std::swap(seed.colOrigin, seed.rowOrigin);
    std::swap(seed.width, seed.height);
    std::swap(seed.rows, seed.cols);
  }
  bed.Add(seed);
  for (TextPrimitive p : candidates) {
    if (landscape) {
      std::swap(p.colOrigin, p.rowOrigin);
      std::swap(p.width, p.height);
      std::swap(p.rows, p.cols);
    }
    bed.Add(p);
  }
  bed.Build();
  // The seed carries mark 1 and the candidates mark 2, which is how the check can tell them apart.
  std::vector<int> marks(bed.prims.size(), 2);
  marks[0] = 1;
  Check c;
  auto& m = landscape ? bed.cols : bed.rows;
  auto check = landscape ? &ScanBedAnalysis::VerifyLandscapeNeighborColumnsOfSingleColumnSeed
                         : &ScanBedAnalysis::VerifyPortraitNeighborRowsOfSingleRowSeed;
  EXPECT_EQ((bed.a.*check)(0, marks.data(), m.origin.data(), m.extent.data(), m.starts.data(), m.ends.data(),
                           m.count.data(), m.maxSize.data(), m.minSize.data(), 10.0, c.accepted, c.pitch),
            0);
  return c;
}

TEST(ScanBedRowClusters, NeighbourRowCheck) {
  auto line = [](double at, int height = 10) { return Block(0, at, 200, 1, height, 0); };
  TextPrimitive twoRows = Block(0, 103, 200, 2, 10, 17);  // rows [103, 113], [120, 130]
  TextPrimitive twoRowsLater = twoRows;
  // Moving the origin by one pixel shifts both rows. The first now covers 6 of the seed's last 10
  // pixels, [104, 110], instead of 7, which drops it below the 70 % at which a row is passed over.
  twoRowsLater.rowOrigin = 104;
  struct Case {
    const char* what;
    std::vector<TextPrimitive> candidates;
    bool accepted;
    double pitch;
  };
  // m is the seed's row height, 10. Distances in the names are gaps between edges, while the pitch
  // runs from start to start: a line at 125 is 15 beyond the seed's end at 110, so 1.5 m away,
  // with a pitch of 25. Lines at 118 and 80 give pitches of 18 and 20, hence 19; with 18 and 30
  // the smaller one is kept.
  const std::vector<Case> cases = {
      {"no neighbour rows", {}, false, -1},
      {"one row 1.5 m after, none beyond", {line(125)}, false, -1},
      {"with a second row beyond", {line(125), line(150)}, true, 25},
      {"equal gaps on both sides", {line(118), line(82)}, true, 18},
      {"a row overlapping the end by 70 % is passed over", {twoRows}, true, 20},
      {"at 60 % it is the nearest row", {twoRowsLater}, false, -1},
      {"rows 40 % taller still count", {line(118, 14)}, true, 18},
      {"rows more than 40 % and 4 px taller do not", {line(118, 15)}, false, -1},
      {"a lone row before, within 1.23 m", {line(88)}, true, 12},
      {"close pitches on both sides: their mean", {line(118), line(80)}, true, 19},
      {"distant pitches: the smaller", {line(118), line(70)}, true, 18},
      {"two sides of 2 m hold together", {line(130), line(70)}, true, 30},
      {"a side beyond 2.46 m does not hold", {line(130), line(65)}, false, -1},
  };
  for (const Case& c : cases) {
    // Each case must give the same verdict and pitch in both directions.
    for (const bool landscape : {false, true}) {
      const Check r = RunCheck(c.candidates, landscape);
      EXPECT_EQ(r.accepted, c.accepted) << c.what << (landscape ? " (landscape)" : "");
      EXPECT_DOUBLE_EQ(r.pitch, c.pitch) << c.what << (landscape ? " (landscape)" : "");
    }
  }
}

}  // namespace
