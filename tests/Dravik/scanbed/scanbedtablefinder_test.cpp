#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"
#include "tests/Dravik/fixtures/AllocationFailures.h"
#include "tests/Dravik/fixtures/BedPainter.h"
#include "tests/Dravik/fixtures/RegionLists.h"
#include "tests/Dravik/fixtures/ScanBedMaps.h"
#include "tests/Dravik/fixtures/TablePages.h"

namespace {

using dravik_test::FailEachAllocationInTurn;
using dravik_test::PaintedTable;

// A 75-dpi bed of 480 × 360 with a background over it and the painted
// table in its threshold map; thresholds 20, 40, ..., 160, so the lid's
// band 0 is the gray range 160 ... 255.
struct TableBed {
  ScanBedAnalysis a;
  dravik_test::RegionList list{a, 480, 360, 75};
  PaintedTable table;
  explicit TableBed(const PaintedTable& t = PaintedTable()) : table(t) {
    list.Rect(0, 0, 480, 360).Background();
    dravik_test::PaintTableIntoThresholdMap(a, table);
    a.thresholdCount = 8;
    a.grayThresholds = AnalysisNew<unsigned char>(8);
    for (int k = 0; k < 8; ++k) a.grayThresholds[k] = static_cast<unsigned char>(20 * (k + 1));
  }
  // The whole table as one text region lying on the background.
  dravik_test::RegionSpec TableRegion() {
    return list.Rect(table.left, table.top, table.Right(), table.Bottom()).OnBackground(0).Type(TEXT).P(TEXT, 0.7);
  }
};

// A histogram of `size` pixels of which a share `share` is darker than the
// lid's band.
std::vector<int> ShareHistogram(int size, double share) {
  std::vector<int> h(256, 0);
  h[30] = static_cast<int>(std::lround(share * size));
  h[230] = size - h[30];
  return h;
}

// The painted table with its rules in dashes: the table is found by its
// candidacy, as no rule on it runs an inch unbroken.
PaintedTable DashedTable() {
  PaintedTable t;
  t.dash = 12;
  return t;
}

bool TableDominant(const ScanBedRegion& r) {
  for (int t = 0; t < kRegionTypeCount; ++t)
    if (t != TABLE && TypedProbability(r, t) >= r.tablePValue) return false;
  return true;
}

TEST(ScanBedTableFinder, PaintedRuledGridIsATableAndTheSameTextUnruledIsNot) {
  TableBed ruled;
  ruled.TableRegion().Nonsolid();
  ruled.list.SetClusters({-1, -1});
  ASSERT_EQ(ruled.a.FindTable(), 0);
  ASSERT_EQ(ruled.a.regionCount, 2);
  EXPECT_TRUE(TableDominant(*ruled.a.regions[1]));
  EXPECT_EQ(ruled.a.regions[1]->textLineCount, 10);  // 5 + 5 rules

  PaintedTable bare;
  bare.rule = 0;
  TableBed unruled(bare);
  unruled.TableRegion().Nonsolid();
  unruled.list.SetClusters({-1, -1});
  ASSERT_EQ(unruled.a.FindTable(), 0);
  EXPECT_FALSE(TableDominant(*unruled.a.regions[1]));
  EXPECT_DOUBLE_EQ(unruled.a.regions[1]->textPValue, 0.7);
}

TEST(ScanBedTableFinder, SingleRegionCandidacyByFill) {
  struct Case {
    double fill;
    int textLines;
    bool table;
  };
  const Case cases[] = {{0.85, 3, false}, {0.9, 3, true}, {0.9, 1, false}};
  for (const Case& c : cases) {
    TableBed bed(DashedTable());
    dravik_test::RegionSpec r = bed.TableRegion();
    const double area = static_cast<double>(r->xMax - r->xMin) * (r->yMax - r->yMin);
    r->sizeInPixels = static_cast<int>(std::ceil(c.fill * area));
    r->textLineCount = c.textLines;
    // With one text line the share decides: mostly dark is no candidate.
    r.Histograms(ShareHistogram(r->sizeInPixels, 0.8));
    bed.list.SetClusters({-1, -1});
    ASSERT_EQ(bed.a.FindTable(), 0);
    EXPECT_EQ(TableDominant(*bed.a.regions[1]), c.table) << c.fill << " " << c.textLines;
  }
}

// The table split into a left and a right half, clustered, with a small
// region lying on the left half; the sizes give the cluster's fill and the
// histograms each member's share off the lid's band.
struct ClusterBed : TableBed {
  ClusterBed(double fill, double share) : TableBed(DashedTable()) {
    const int middle = table.left + 2 * table.cellWidth + 1;
    const double area = static_cast<double>(table.Right() - table.left) * (table.Bottom() - table.top);
    const int size = static_cast<int>(std::ceil(fill * area / 2));
    for (auto [l, r] : {std::pair{table.left, middle}, std::pair{middle, table.Right()}}) {
      dravik_test::RegionSpec m = list.Rect(l, table.top, r, table.Bottom()).OnBackground(0).Type(TEXT).P(TEXT, 0.7);
      m->sizeInPixels = size;
      m.Histograms(ShareHistogram(size, share));
    }
    list.Polygon({10, 40, 10}, {300, 300, 340}).OnBackground(1).Type(TEXT).P(TEXT, 1.0);  // a triangle: no candidate
    list.SetClusters({-1, 0, 0, -1});
  }
};

TEST(ScanBedTableFinder, ClusterCandidacyAndTheCompositeThatReplacesIt) {
  struct Case {
    double fill, share;
    bool table;
  };
  const Case cases[] = {{0.92, 0.44, true}, {0.92, 0.46, false}, {0.96, 0.46, true}, {0.96, 0.52, false}};
  for (const Case& c : cases) {
    ClusterBed bed(c.fill, c.share);
    ASSERT_EQ(bed.a.FindTable(), 0);
    if (!c.table) {
      EXPECT_EQ(bed.a.regionCount, 4) << c.fill << " " << c.share;
      EXPECT_EQ(bed.a.clusteredRegionCount, 4);
      continue;
    }
    // Background, triangle, composite; the cluster entries in step.
    ASSERT_EQ(bed.a.regionCount, 3) << c.fill << " " << c.share;
    ASSERT_EQ(bed.a.clusteredRegionCount, 2);
    EXPECT_EQ(bed.a.regionClusterIds[0], -1);
    EXPECT_EQ(bed.a.regionClusterIds[1], -1);
    const ScanBedRegion& composite = *bed.a.regions[2];
    EXPECT_TRUE(TableDominant(composite));
    EXPECT_EQ(composite.textLineCount, 10);
    EXPECT_EQ(composite.xMin, bed.table.left);
    EXPECT_EQ(composite.yMin, bed.table.top);
    // The triangle lay on the left half; it now lies on the composite.
    EXPECT_EQ(bed.a.regions[1]->parentRegionIndex, 2);
  }
}

TEST(ScanBedTableFinder, ClusterFillReassessedOverItsConvexSmear) {
  struct Case {
    const char* what;
    int firstEnd, secondStart;  // members 100 high: 0 ... firstEnd and secondStart ... 300
    bool bothText;              // else the second member is solid
    double refill;              // the fill of 2/3 afterwards
  };
  const Case cases[] = {
      {"text members smeared over their gap", 100, 200, true, 1.0},
      {"a solid member outweighing the text", 20, 100, false, 2.0 / 3},
  };
  for (const Case& c : cases) {
    ScanBedAnalysis a;
    dravik_test::RegionList list(a, 400, 200, 75);
    list.Rect(0, 0, 400, 200).Background();
    list.Rect(0, 50, c.firstEnd, 150).OnBackground(0).Nonsolid();
    list.Rect(c.secondStart, 50, 300, 150).OnBackground(0).Nonsolid(c.bothText ? 1 : 0);
    list.SetClusters({-1, 0, 0});
    double fill = 2.0 / 3;
    EXPECT_EQ(a.ReassessPctFillednessForPossibleTableClusters(0, a.regionClusterIds, 3, fill), 0);
    EXPECT_NEAR(fill, c.refill, 1e-9) << c.what;
  }
}

TEST(ScanBedTableFinder, GridLinesFollowTheSkew) {
  ScanBedAnalysis a;
  dravik_test::RegionList list(a, 400, 300, 75);
  const int width = 300, height = 200;
  std::vector<unsigned char> pad(static_cast<std::size_t>(width) * height, a.secondLabel);
  // Column 100 of a grid at skew atan 0.01 over a pad at the bed's origin:
  // it starts at pad column 100 and moves one pixel left every 100 rows
  // (the first step where 0.495 - 0.01 j truncates to -1).
  for (int j = 0; j < height; ++j) pad[static_cast<std::size_t>(j) * width + (j < 150 ? 100 : 99)] = a.dataLabel;
  std::vector<TABLE_DATA_ARRAY> records(width);
  ASSERT_EQ(a.GenerateTableDataArrayInformation(true, pad.data(), 0.0, width, 0.0, height, 0.0, width, 0.0, height,
                                                records.data(), 0.01),
            0);
  EXPECT_EQ(records[100].dataPixelCount, height);
  EXPECT_EQ(records[100].longestRun, height);
  EXPECT_EQ(records[100].runCount, 1);
  EXPECT_DOUBLE_EQ(records[100].dataFraction, 1.0);
  EXPECT_EQ(records[99].dataPixelCount, 0);
  EXPECT_EQ(records[101].dataPixelCount, 0);
  // Column 0 leaves the pad at row 150: those rows are not crossed.
  EXPECT_EQ(records[0].pixelCount, 150);

  // Skew 0: rows are the pad's rows. Runs: clear pixels end a run without
  // counting it; a mark ends and counts it.
  std::vector<unsigned char> row = {1, 1, 0, 0, 2, 1, 2, 1, 1, 1, 0};
  std::vector<TABLE_DATA_ARRAY> one(1);
  ASSERT_EQ(a.GenerateTableDataArrayInformation(false, row.data(), 0.0, 11, 0.0, 1, 0.0, 11, 0.0, 1, one.data(), 0.0),
            0);
  EXPECT_EQ(one[0].pixelCount, 8);
  EXPECT_EQ(one[0].dataPixelCount, 6);
  EXPECT_EQ(one[0].runCount, 2);  // the run of 1 before a mark, the last run of 3
  EXPECT_EQ(one[0].longestRun, 3);
  EXPECT_EQ(one[0].longestRunStart, 7);
  EXPECT_EQ(one[0].shortestRun, 1);
}

TEST(ScanBedTableFinder, BackgroundBandPixelsAreBlank) {
  TableBed bed;
  ASSERT_EQ(bed.a.BandValueOfBackgroundLevel(3), 63);
  dravik_test::RegionSpec r = bed.list.Rect(10, 10, 20, 12);
  bed.a.grayThresholdMap[10 * 480 + 10] = 63;
  bed.a.grayThresholdMap[10 * 480 + 11] = 127;
  std::vector<unsigned char> pad(20, 0);
  ASSERT_EQ(bed.a.CreateAndWriteBlackPixelsToOffsetScratchpadFromScanLineSegments(
                pad.data(), r->scanLineRowEnds, r->scanLineXValues, 10, 2, 10, 10, bed.a.secondLabel, bed.a.dataLabel,
                63, bed.a.grayThresholdMap),
            0);
  EXPECT_EQ(pad[0], bed.a.secondLabel);
  EXPECT_EQ(pad[1], bed.a.dataLabel);
  EXPECT_EQ(pad[2], bed.a.dataLabel);  // map byte 0
  // A window leaving the bed writes nothing.
  std::vector<unsigned char> untouched(20, 9);
  bed.a.CreateAndWriteBlackPixelsToOffsetScratchpadFromScanLineSegments(untouched.data(), r->scanLineRowEnds,
                                                                       r->scanLineXValues, 10, 2, 475, 10, 2, 1, 63,
                                                                       bed.a.grayThresholdMap);
  EXPECT_EQ(untouched, std::vector<unsigned char>(20, 9));
}

TEST(ScanBedTableFinder, PeakStatisticsAndOrientation) {
  ScanBedAnalysis a;
  dravik_test::RegionList list(a, 400, 300, 75);
  int starts[3] = {-2, 20, 40}, ends[3] = {10, 30, 60};
  std::vector<PROJECTION_LINE> lines(55, PROJECTION_LINE{10, 5, 0.5});
  int data = 0, widest = 0, narrowest = 0, mean = 0, deviation = 0, similar = 0, gap = 0, meanGap = 0, sum = 0;
  EXPECT_EQ(a.DeterminePertinentTablePeakStatistics(starts, ends, 3, lines.data(), 55, data, widest, narrowest, mean,
                                                    deviation, similar, gap, meanGap, sum),
            0);
  EXPECT_EQ(starts[0], 0);  // clamped into the lines
  EXPECT_EQ(ends[2], 55);
  EXPECT_EQ(sum, 10 + 10 + 15);
  EXPECT_EQ(data, 35 * 5);
  EXPECT_EQ(widest, 15);
  EXPECT_EQ(narrowest, 10);
  EXPECT_EQ(mean, 12);
  EXPECT_EQ(similar, 2);  // the band of 10 (7 ... 13) holds both 10s, not the 15
  EXPECT_EQ(gap, 10);
  EXPECT_EQ(meanGap, 10);

  // Thin rows, wide columns: the text runs along the rows (0).
  list.Rect(10, 10, 200, 200).Type(TEXT);
  list.Rect(10, 10, 200, 200).Type(TEXT);
  list.SetClusters({0, 0});
  for (int k = 0; k < 2; ++k) a.regions[k]->orientation = 90;
  TablePeakStatistics rows, columns;
  rows.peakCount = columns.peakCount = 4;
  rows.meanWidth = 10;
  columns.meanWidth = 40;
  rows.similarCount = columns.similarCount = 4;
  int orientation = 90;
  bool switched = false;
  EXPECT_EQ(a.ReconsiderOrientationOfTableCandidateInLightOfItsStatistics(rows, columns, orientation, 0, true, switched),
            0);
  EXPECT_TRUE(switched);
  EXPECT_EQ(orientation, 0);
  EXPECT_EQ(a.regions[1]->orientation, 0);
  EXPECT_EQ(a.SwitchOrientationOfARegionOrCluster(0, true), 0);
  EXPECT_EQ(a.regions[0]->orientation, 90);
  EXPECT_EQ(a.regions[1]->orientation, 90);
}

TEST(ScanBedTableFinder, BadInput) {
  {
    ScanBedAnalysis empty;
    EXPECT_EQ(empty.FindTable(), 0);
    bool isTable = true;
    EXPECT_EQ(empty.AssessTableCandidate(0, 0, isTable), 0);
    EXPECT_FALSE(isTable);
  }
  TableBed bed;
  bed.TableRegion().Nonsolid();
  bed.list.Rect(5, 5, 15, 40).Nonsolid()->xMax = 5;  // an empty box
  bed.list.SetClusters({-1, -1, -1});
  bool isTable = true;
  EXPECT_EQ(bed.a.AssessTableCandidate(3, 7, isTable), 0);
  EXPECT_FALSE(isTable);
  EXPECT_EQ(bed.a.AssessTableCandidate(3, 2, isTable), 0);
  EXPECT_FALSE(isTable);
  double share = -1;
  bed.a.regions[2]->parentRegionIndex = 9;  // a background outside the list
  EXPECT_EQ(bed.a.ComputePercentNonBackground(2, share), 0);
  EXPECT_EQ(share, 0.0);
  EXPECT_EQ(bed.a.ComputePercentNonBackground(-1, share), 0);
  // No resolution: no table.
  bed.a.xResolution = bed.a.yResolution = 0;
  EXPECT_EQ(bed.a.FindTable(), 0);
  EXPECT_FALSE(TableDominant(*bed.a.regions[1]));
  bed.a.xResolution = bed.a.yResolution = 75;

  // A skew past 45 degrees lays no grid: the ruled table is no table then,
  // and a skew moving the grid lines partly off the pad reads nothing there.
  for (double skew : {1.2, -0.7}) {
    TableBed turned(DashedTable());
    turned.TableRegion().Nonsolid().Skew(skew);
    turned.list.SetClusters({-1, -1});
    EXPECT_EQ(turned.a.FindTable(), 0);
    EXPECT_FALSE(TableDominant(*turned.a.regions[1])) << skew;
  }

  // A cluster whose members have no segments: nothing is read, no table.
  ClusterBed bare(0.96, 0.3);
  for (int j : {1, 2}) {
    AnalysisFree(bare.a.regions[j]->scanLineRowEnds);
    AnalysisFree(bare.a.regions[j]->scanLineXValues);
    bare.a.regions[j]->scanLineRowEnds = bare.a.regions[j]->scanLineXValues = nullptr;
  }
  EXPECT_EQ(bare.a.FindTable(), 0);
  EXPECT_EQ(bare.a.regionCount, 4);

  // An outlining region whose outline gives at most one crossing fails.
  TableBed flat;
  flat.list.Rect(100, 100, 200, 200).Outlining().Nonsolid();
  flat.list.SetClusters({-1, -1});
  for (int k = 0; k < flat.a.regions[1]->vertexCount; ++k) flat.a.regions[1]->yVertices[k] = 150;
  EXPECT_EQ(flat.a.FindTable(), -1);
}

TEST(ScanBedTableFinder, AllocationFailuresLeaveTheListAsItWas) {
  FailEachAllocationInTurn([](int k) {
    ResetAllocationFailureForTests();
    TableBed bed;
    bed.TableRegion().Nonsolid();
    bed.list.SetClusters({-1, -1});
    FailAllocationForTests(k);
    const int result = bed.a.FindTable();
    ResetAllocationFailureForTests();
    if (result == -1) {
      EXPECT_EQ(bed.a.regionCount, 2);
      EXPECT_DOUBLE_EQ(bed.a.regions[1]->textPValue, 0.7);
    }
    return result;
  });
  FailEachAllocationInTurn([](int k) {
    ResetAllocationFailureForTests();
    ClusterBed bed(0.96, 0.3);
    FailAllocationForTests(k);
    const int result = bed.a.FindTable();
    ResetAllocationFailureForTests();
    if (result == -1) {
      EXPECT_EQ(bed.a.regionCount, 4);
      EXPECT_EQ(bed.a.clusteredRegionCount, 4);
    }
    return result;
  });
}

}  // namespace

namespace {

// A painted bed through the maps, segmentation and the classification steps
// built so far, then the table finder. The ruled grid segments into one
// region (the rules join every cell), which becomes TABLE-dominant in
// place; the same word blobs without rules give one region per cell line,
// none of them a table.
TEST(ScanBedTableFinderEndToEnd, PaintedRuledGridAfterSegmentation) {
  for (int rule : {2, 0}) {
    SCOPED_TRACE(rule);
    PaintedTable t;
    t.rule = rule;
    dravik_test::BedPainter bed(480, 360, 230, 7);
    t.Paint([&](int l, int top, int r, int b) { bed.Rect(l, top, r, b, {20, 20, 20}); });
    bed.Noise(1);
    ScanBedAnalysis a;
    ASSERT_EQ(dravik_test::MapPaintedBed(a, bed, 75), 0);
    a.regionTypeMask = kAllRegionTypesMask;
    ASSERT_EQ(a.PerformSegmentation(), 0);
    ASSERT_EQ(a.PresetRegionTypesPriorToCompositeRegionConsideration(), 0);
    ASSERT_EQ(a.AssignScanBedRegionsToClusters(), 0);
    const int before = a.regionCount;
    ASSERT_EQ(a.FindTable(), 0);
    EXPECT_EQ(a.regionCount, before);
    int tables = 0, tableIndex = -1;
    for (int i = 0; i < a.regionCount; ++i)
      if (!a.regions[i]->isBackground && TableDominant(*a.regions[i])) ++tables, tableIndex = i;
    if (rule == 0) {
      EXPECT_EQ(tables, 0);
      EXPECT_GE(a.regionCount, 1 + t.rows * t.columns);
      continue;
    }
    ASSERT_EQ(tables, 1);
    const ScanBedRegion& r = *a.regions[tableIndex];
    EXPECT_EQ(r.xMin, t.left);
    EXPECT_EQ(r.yMin, t.top);
    EXPECT_EQ(r.textLineCount, (t.rows + 1) + (t.columns + 1));
  }
}

}  // namespace

namespace {

// Tables framed by rules along their rows. A 75-dpi bed: rules 2 rows
// thick from x 60 to 380 at the rows given, word blobs between them in four
// columns 80 apart (gutters of 24), one text region over it all.
struct BandBed : TableBed {
  BandBed(const std::vector<int>& ruleRows, int gutter, std::vector<int> ruleEnds = {}) : TableBed(Empty()) {
    auto ink = [&](int l, int t, int r, int b) {
      for (int y = t; y < b; ++y)
        for (int x = l; x < r; ++x) a.grayThresholdMap[static_cast<std::size_t>(y) * 480 + x] = 255;
    };
    for (std::size_t k = 0; k < ruleRows.size(); ++k)
      ink(60, ruleRows[k], k < ruleEnds.size() ? ruleEnds[k] : 380, ruleRows[k] + 2);
    for (std::size_t k = 0; k + 1 < ruleRows.size(); ++k)
      for (int y = ruleRows[k] + 8; y + 8 <= ruleRows[k + 1] - 4; y += 16)
        for (int x = 62; x + 12 <= 378; x += 14)
          if ((x - 62) % 80 < 80 - gutter) ink(x, y, x + 12, y + 8);
    list.Rect(58, ruleRows.front() - 2, 382, ruleRows.back() + 4).OnBackground(0).Type(TEXT).P(TEXT, 0.7).Nonsolid();
    list.SetClusters({-1, -1});
  }
  static PaintedTable Empty() {
    PaintedTable t;
    t.rule = 0;
    t.rows = t.columns = 0;
    return t;
  }
  std::vector<TableBand> Bands() {
    std::vector<TableBand> out(8);
    int count = 0;
    EXPECT_EQ(a.FindRuledTableBands(out.data(), 8, count), 0);
    out.resize(static_cast<std::size_t>(count));
    return out;
  }
};

TEST(ScanBedTableBands, RulesOfOneSpanOverRowsOfCellsFrameABand) {
  BandBed table({60, 84, 180}, 24);
  const std::vector<TableBand> bands = table.Bands();
  ASSERT_EQ(bands.size(), 1u);
  EXPECT_FALSE(bands[0].alongColumns);
  EXPECT_EQ(bands[0].ruleCount, 3);
  EXPECT_NEAR(bands[0].vMin, 60, 0.5);
  EXPECT_NEAR(bands[0].vMax, 182, 0.5);
  EXPECT_NEAR(bands[0].uMin, 60, 0.5);
  EXPECT_NEAR(bands[0].uMax, 380, 0.5);

  struct Case {
    const char* what;
    std::vector<int> rows;
    int gutter;
    std::vector<int> ends;
  };
  const Case none[] = {
      {"a paragraph between the rules: no gutter", {60, 180}, 0, {}},
      {"rules of two spans", {60, 84, 180}, 24, {380, 360, 380}},
      {"one rule", {60}, 24, {}},
      {"rules under an inch", {60, 84, 180}, 24, {130, 130, 130}},
  };
  for (const Case& c : none) {
    BandBed bed(c.rows, c.gutter, c.ends);
    EXPECT_TRUE(bed.Bands().empty()) << c.what;
  }
}

TEST(ScanBedTableBands, ARuledTableIsATableWhateverItsFillAndItsPieces) {
  // The heading row and the body as pieces of their own, a fill far under
  // the candidacy bars: the band is the table, one composite over its
  // rules.
  BandBed bed({60, 84, 180}, 24);
  bed.a.regions[1]->sizeInPixels = 100;
  bed.list.Rect(58, 62, 382, 84).OnBackground(0).Type(TEXT).P(TEXT, 0.7).Nonsolid();
  bed.list.SetClusters({-1, -1, -1});
  ASSERT_EQ(bed.a.FindTable(), 0);
  ASSERT_EQ(bed.a.regionCount, 2) << "the members leave the list";
  const ScanBedRegion& composite = *bed.a.regions[1];
  EXPECT_TRUE(TableDominant(composite));
  EXPECT_EQ(composite.xMin, 60);
  EXPECT_EQ(composite.yMin, 60);
  EXPECT_EQ(composite.xMax, 380);
  EXPECT_EQ(composite.yMax, 182);
}

}  // namespace
