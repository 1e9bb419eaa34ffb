/*
 * Checks the record types of the scan-bed analysis: defaults and resets, boxes and bed edges,
 * outlines turned into row segments, measures and histograms taken from those segments, and the
 * upkeep of record lists. An outline is a closed chain of vertices in analysis memory; it becomes
 * one flat array of x values plus an array of row ends, and sizes, filledness and histograms are
 * read from that pair. Records own their arrays, so the tests build them with the analysis
 * allocator and let the records release them. List removal must also keep the index links between
 * records valid. The last tests fail single allocations and expect -1 with records that can still
 * be destroyed.
 */
#include "Dravik/scanbed/ScanBedRecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Dravik/mapkit/AnalysisObjects.h"
#include "Dravik/toolkit/AnalysisAlloc.h"
#include "tests/Dravik/fixtures/AllocationFailures.h"

namespace {

using dravik_test::FailEachAllocationInTurn;

// The array comes from the analysis allocator because the record that receives it releases it with
// the same one. The pointer is written to without a check, so call this only while allocations
// succeed.
int32_t* Copy(const std::vector<int32_t>& v) {
  int32_t* p = AnalysisNew<int32_t>(v.size());
  std::memcpy(p, v.data(), v.size() * sizeof(int32_t));
  return p;
}

// Both lists must be equally long, as the count is taken from xs alone. The closing vertex is
// counted too, so a box has five. The old arrays are released first, which allows repeated calls
// on one record. The box is left as it was until CalculateBBoxFromVertices runs.
template <typename R>
void SetOutline(R& r, const std::vector<int32_t>& xs, const std::vector<int32_t>& ys) {
  AnalysisFree(r.xVertices);
  AnalysisFree(r.yVertices);
  r.xVertices = Copy(xs);
  r.yVertices = Copy(ys);
  r.vertexCount = static_cast<int32_t>(xs.size());
}

// The trio as a caller runs it: counts, running sums, x values, sort.
struct Segments {
  // After Convert, rowEnds[r] is the position just past the last x value of row r in xValues. Row
  // r therefore starts at rowEnds[r - 1], and equal neighbours mean an empty row.
  std::vector<int32_t> rowEnds, xValues;
  int placed = 0;
};
// The order is fixed: the counts size the x array, the running sums tell where each row's values
// go, and sorting needs the values in place.
Segments Convert(const std::vector<int32_t>& xs, const std::vector<int32_t>& ys, int rows) {
  Segments s;
  s.rowEnds.assign(static_cast<std::size_t>(rows), 0);
  std::vector<int32_t> x = xs, y = ys;
  const int n = static_cast<int>(xs.size());
  const int count = ScanLineTrio::NumberOfScanLineSegments(s.rowEnds.data(), rows, y.data(), n);
  // Turns counts into end positions: two crossings in each of three rows, 2, 2, 2, become 2, 4, 6.
  for (int r = 1; r < rows; ++r) s.rowEnds[r] += s.rowEnds[r - 1];
  // No outline in these tests has a negative x, so a slot left unfilled stays visible as -1 when
  // the rows are compared.
  s.xValues.assign(static_cast<std::size_t>(count), -1);
  s.placed =
      ScanLineTrio::XValuesOfScanLineSegments(s.rowEnds.data(), rows, x.data(), y.data(), n, s.xValues.data(), count);
  // The test squares list their right edge before their left one, while rows are expected from
  // left to right, as in {0, 10}.
  ScanLineTrio::SortXValuesOfScanLineSegments(s.rowEnds.data(), rows, s.xValues.data());
  return s;
}

// Row 0 has no entry before it, so its start is set to 0 instead of being read from rowEnds.
std::vector<int32_t> Row(const Segments& s, int r) {
  const int begin = r == 0 ? 0 : s.rowEnds[r - 1];
  return std::vector<int32_t>(s.xValues.begin() + begin, s.xValues.begin() + s.rowEnds[r]);
}

// The types do not share their defaults: a fresh ScanBedRegion has fontSize 0, while a
// RegionPrimitive has -1 and portrait 1. A full reset must return to those defaults, not to plain
// zeros, and must release the arrays as well.
TEST(ScanBedRecords, FreshAndResetRecords) {
  ScanBedRegion r;
  EXPECT_EQ(r.sourceIndex, -1);
  EXPECT_EQ(r.fontSize, 0);
  EXPECT_EQ(r.regionType, JUNK);
  EXPECT_EQ(r.xVertices, nullptr);
  EXPECT_EQ(r.blueHistogram, nullptr);
  EXPECT_EQ(r.extraPValue, 0.0);
  r.sourceIndex = 4;
  r.zoned = 1;
  r.textPValue = 0.5;
  r.grayHistogram = AnalysisNew<int32_t>(256);
  SetOutline(r, {0, 2, 0}, {0, 2, 0});
  EXPECT_EQ(r.ResetAllValues(), 0);
  EXPECT_EQ(r.sourceIndex, -1);
  EXPECT_EQ(r.zoned, 0);
  EXPECT_EQ(r.textPValue, 0.0);
  EXPECT_EQ(r.grayHistogram, nullptr);
  EXPECT_EQ(r.vertexCount, 0);

  RegionPrimitive p;
  EXPECT_EQ(p.fontSize, -1);
  EXPECT_EQ(p.portrait, 1);
  EXPECT_EQ(p.parentIndex, 0);
  EXPECT_EQ(p.textLineCount, 0);
  EXPECT_EQ(p.scanLineRowEnds, nullptr);

  // The common reset keeps what is not the outline, box, size or type.
  SetOutline(p, {1, 5, 5, 1, 1}, {2, 2, 6, 6, 2});
  p.scanLineRowEnds = AnalysisNew<int32_t>(8);
  p.scanLineXValues = AnalysisNew<int32_t>(8);
  p.scanLineXCount = 8;
  p.sizeInPixels = 16;
  // All three flags start at 1 so that the reset shows which it clears: isBackground and solid go
  // to 0, isOutlining stays until ResetAllValues.
  p.isBackground = p.solid = p.isOutlining = 1;
  p.skew = 0.25;
  p.fontSize = 12;
  p.CalculateBBoxFromVertices();
  EXPECT_EQ(p.ResetScanBedRegionCommonValues(), 0);
  EXPECT_EQ(p.xVertices, nullptr);
  EXPECT_EQ(p.scanLineXValues, nullptr);
  // The OR is 0 only when each field is 0. Before the reset the box was x 1 to 5, y 2 to 6, with
  // size 16 and 8 x values, so a field left out of the reset shows here.
  EXPECT_EQ(p.sizeInPixels | p.vertexCount | p.xMin | p.xMax | p.yMin | p.yMax | p.scanLineXCount, 0);
  EXPECT_EQ(p.isBackground | p.solid, 0);
  EXPECT_EQ(p.isOutlining, 1);
  EXPECT_EQ(p.skew, 0.25);
  EXPECT_EQ(p.fontSize, 12);
  EXPECT_EQ(p.ResetAllValues(), 0);
  EXPECT_EQ(p.fontSize, -1);
  EXPECT_EQ(p.portrait, 1);
  EXPECT_EQ(p.isOutlining, 0);

  ForegroundTextRegion f;
  EXPECT_EQ(f.foregroundValue, 255);
  EXPECT_EQ(f.bandLow, 0);
  EXPECT_EQ(f.portrait, 1);
  EXPECT_EQ(f.fontSize, -1);
  SetOutline(f, {0, 1, 0}, {0, 1, 0});  // freed by the destructor

  FoxelRegion fx;
  SetOutline(fx, {0, 3, 3, 0, 0}, {0, 0, 3, 3, 0});
  fx.valid = 1;
  EXPECT_EQ(fx.ResetAllValues(), 0);
  EXPECT_EQ(fx.valid | fx.vertexCount, 0);
  EXPECT_EQ(fx.xVertices, nullptr);
}

TEST(ScanBedRecords, BoxesAndBedEdges) {
  RegionPrimitive p;
  // No vertices: the shifted form moves the current box.
  p.xMin = 1, p.xMax = 4, p.yMin = 2, p.yMax = 5;
  // The first argument shifts x and the second shifts y: 1 and 4 become 11 and 14, 2 and 5 become
  // 0 and 3.
  p.CalculateBBoxFromVertices(10, -2);
  EXPECT_EQ(std::vector<int>({p.xMin, p.xMax, p.yMin, p.yMax}), std::vector<int>({11, 14, 0, 3}));
  SetOutline(p, {3, 9, 6, 3}, {1, 4, 8, 1});
  // With an outline present the shift is applied to the vertices' extent, not to the current box:
  // x 3 to 9 becomes 0 to 6 and y 1 to 8 becomes 2 to 9. The vertices themselves do not move, so
  // the plain call that follows gives 3 to 9 and 1 to 8 again.
  p.CalculateBBoxFromVertices(-3, 1);
  EXPECT_EQ(std::vector<int>({p.xMin, p.xMax, p.yMin, p.yMax}), std::vector<int>({0, 6, 2, 9}));
  p.CalculateBBoxFromVertices();
  EXPECT_EQ(std::vector<int>({p.xMin, p.xMax, p.yMin, p.yMax}), std::vector<int>({3, 9, 1, 8}));

  struct Case {
    int xMin, xMax, yMin, yMax;
    int left, right, top, bottom, count;
  };
  // xMax and yMax lie one past the last pixel, so a box touches the right edge at xMax = 40, not
  // at 39. The test is for equality: 41 does not count as touching.
  const int width = 40, height = 30;
  const Case cases[] = {
      {0, 40, 0, 30, 1, 1, 1, 1, 4},                                 // the whole bed
      {5, 40, 3, 9, 0, 1, 0, 0, 1},                                  // xMax = width
      {5, 39, 3, 9, 0, 0, 0, 0, 0},                                  // xMax = width - 1
      {0, 10, 2, 30, 1, 0, 0, 1, 2}, {1, 41, 1, 31, 0, 0, 0, 0, 0},  // beyond the bed is not against it
  };
  for (const Case& c : cases) {
    ScanBedRegion r;
    FoxelRegion f;
    // Both record types get the same box, since their separate edge tests must give the same flags
    // and the same count.
    r.xMin = f.xMin = c.xMin, r.xMax = f.xMax = c.xMax, r.yMin = f.yMin = c.yMin, r.yMax = f.yMax = c.yMax;
    EXPECT_EQ(r.TestIfRegionIsAgainstScanbedEdges(width, height), 0);
    f.TestIfRegionIsAgainstScanbedEdges(width, height);
    const std::vector<int> want = {c.left, c.right, c.top, c.bottom, c.count};
    EXPECT_EQ(std::vector<int>(
                  {r.againstLeftEdge, r.againstRightEdge, r.againstTopEdge, r.againstBottomEdge, r.scanBedEdgeCount}),
              want)
        << c.xMin << " " << c.xMax;
    EXPECT_EQ(std::vector<int>(
                  {f.againstLeftEdge, f.againstRightEdge, f.againstTopEdge, f.againstBottomEdge, f.scanBedEdgeCount}),
              want);
  }
}

// An edge covers its upper row but not its lower end: the square from y 0 to 10 fills rows 0 to 9
// and leaves row 10 empty. Horizontal edges add no crossings. The size is the sum of right minus
// left over all rows: 10 rows of 10 give 100, and the rounded triangle gives 1 + 3 = 4.
TEST(ScanBedRecords, ScanLineTrioTable) {
  struct Case {
    const char* name;
    std::vector<int32_t> xs, ys;
    int rows;
    std::vector<std::vector<int32_t>> rowValues;  // rows 0 ... listed
    int size;
  };
  const Case cases[] = {
      {"square over 20 rows",
       {0, 10, 10, 0, 0},
       {0, 0, 10, 10, 0},
       20,
       {{0, 10}, {0, 10}, {0, 10}, {0, 10}, {0, 10}, {0, 10}, {0, 10}, {0, 10}, {0, 10}, {0, 10}, {}, {}},
       100},
      {"only horizontal edges", {0, 8, 2, 0}, {3, 3, 3, 3}, 6, {{}, {}, {}, {}, {}, {}}, 0},
      // Row 0 alone gets the +0.5: (0.5 / 2) × 5 + 0.5 → 1, row 1 (1.5 / 2) × 5
      // → 3.
      {"row-0 rounding", {0, 5, 0, 0}, {0, 2, 2, 0}, 4, {{0, 1}, {0, 3}, {}, {}}, 4},
      // Vertices below the last row: the rows outside are skipped.
      {"outline past the rows", {2, 6, 6, 2, 2}, {1, 1, 9, 9, 1}, 4, {{}, {2, 6}, {2, 6}, {2, 6}}, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Segments s = Convert(c.xs, c.ys, c.rows);
    EXPECT_EQ(s.placed, static_cast<int>(s.xValues.size()));  // the count, not 0, on success
    for (std::size_t r = 0; r < c.rowValues.size(); ++r) EXPECT_EQ(Row(s, static_cast<int>(r)), c.rowValues[r]) << r;
    ScanBedRegion region;
    // Starts at -1 because one case expects 0, which must be seen to be written.
    int size = -1;
    std::vector<int32_t> ends = s.rowEnds, values = s.xValues;
    region.CalculateSizeInPixels(ends.data(), 100, c.rows, values.data(), size);
    EXPECT_EQ(size, c.size);
  }

  // Crossings that do not match the count.
  std::vector<int32_t> x = {0, 4, 4, 0, 0}, y = {0, 0, 3, 3, 0}, ends = {2, 4, 6}, values(7, -1);
  // Three rows crossed twice give six values, which agrees with the row ends, but the call
  // announces seven. The mismatch must come back as -1 instead of the number placed.
  EXPECT_EQ(ScanLineTrio::XValuesOfScanLineSegments(ends.data(), 3, x.data(), y.data(), 5, values.data(), 7), -1);
}

// Filledness is the area covered by the segments divided by the area of the box. The triangle's
// rows add up to 29 pixels in a box of 8 by 8, so 29 / 64. The region and the foxel record compute
// it separately and must agree.
TEST(ScanBedRecords, FillednessFromOutlineAndSegments) {
  struct Case {
    const char* name;
    std::vector<int32_t> xs, ys;
    int rows;
    double filledness;
  };
  const Case cases[] = {
      {"square", {0, 10, 10, 0, 0}, {0, 0, 10, 10, 0}, 20, 1.0},
      // Right triangle of legs 8: rows cover trunc((r + 0.5)) + row 0's
      // rounding.
      {"triangle", {0, 8, 0, 0}, {0, 8, 8, 0}, 8, (1.0 + 1 + 2 + 3 + 4 + 5 + 6 + 7) / 64.0},
      {"horizontal only", {0, 8, 0}, {4, 4, 4}, 8, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScanBedRegion r;
    FoxelRegion f;
    SetOutline(r, c.xs, c.ys);
    SetOutline(f, c.xs, c.ys);
    r.CalculateBBoxFromVertices();
    f.CalculateBBoxFromVertices();
    // Without the extra row the flat outline would have a box of no area and take the early exit
    // checked below, and its edges would not be looked at.
    if (r.yMin == r.yMax) r.yMax = f.yMax = r.yMin + 1;  // a box with area, but no crossings
    // The first argument is 0 here, yet the square still gives 1.0: the result rests on the
    // outline, the box and the number of rows.
    EXPECT_EQ(r.CalculatePctFilledness(0, c.rows), 0);
    EXPECT_EQ(f.CalculatePctFilledness(0, c.rows), 0);
    EXPECT_DOUBLE_EQ(r.filledness, c.filledness);
    EXPECT_DOUBLE_EQ(f.filledness, c.filledness);
  }

  // An empty box gives 0 without looking at the outline.
  ScanBedRegion empty;
  // A value other than 0 beforehand shows that the early exit writes the result and does not
  // merely return.
  empty.filledness = 0.5;
  EXPECT_EQ(empty.CalculatePctFilledness(10, 10), 0);
  EXPECT_EQ(empty.filledness, 0.0);

  // The primitive's form reads its stored segments of the box rows.
  RegionPrimitive p;
  const Segments s = Convert({0, 10, 10, 0, 0}, {0, 0, 10, 10, 0}, 20);
  double fill = -1;
  p.xMin = 0, p.xMax = 10, p.yMin = 0, p.yMax = 10;
  // This form hands the result back through its last argument and builds no segments itself.
  // Without stored ones it gives 0, even for a box with area.
  EXPECT_EQ(p.CalculatePctFilledness(0, 0, fill), 0);
  EXPECT_EQ(fill, 0.0);  // no segments
  p.scanLineRowEnds = Copy(s.rowEnds);
  p.scanLineXValues = Copy(s.xValues);
  p.scanLineXCount = static_cast<int32_t>(s.xValues.size());
  p.CalculatePctFilledness(0, 0, fill);
  EXPECT_DOUBLE_EQ(fill, 1.0);
  // The box grows while the segments stay: 100 covered pixels in 20 by 20 give 0.25. The stored
  // row ends span 20 rows, so they reach the new yMax.
  p.xMax = 20;
  p.yMax = 20;
  p.CalculatePctFilledness(0, 0, fill);
  EXPECT_DOUBLE_EQ(fill, 0.25);
  // A box without height has no area to divide by, and the answer is 0.
  p.yMax = 0;
  p.CalculatePctFilledness(0, 0, fill);
  EXPECT_EQ(fill, 0.0);
}

// Runs are measured along rows and along columns, and each is weighed by its length, so a data
// pixel counts twice. The stripes hold 20 + 18 = 38 data pixels, hence the divisor 76. Rows give
// 31 long, 5 medium and 2 short; the columns add 38 short, which makes 40. The three fractions add
// up to 1 unless the pad holds no data, when all are 0.
TEST(ScanBedRecords, ConnectednessOfStripedPads) {
  // '#' is data, '.' the label that ends a run.
  struct Case {
    const char* name;
    std::vector<std::string> pad;
    int scale;
    bool boxFromSegments;
    double longRuns, shortRuns, mediumRuns;
  };
  // Scale 5: short ≤ 3, long ≥ 10. Rows: 20 and 11 long, 5 medium, 2 short;
  // columns: twenty runs of 1 from row 0 and eighteen from row 2.
  const std::vector<std::string> stripes = {"####################", "....................", "#####.##.###########"};
  const Case cases[] = {
      {"stripes", stripes, 5, false, 31 / 76.0, 40 / 76.0, 5 / 76.0},
      {"stripes, box from the segments", stripes, 5, true, 31 / 76.0, 40 / 76.0, 5 / 76.0},
      // Scale 1: short ≤ 1, long raised to 3.
      {"scale 1", {"#.##.###"}, 1, false, 3 / 12.0, 7 / 12.0, 2 / 12.0},
      {"all label", {"....", "...."}, 5, false, 0.0, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int rows = static_cast<int>(c.pad.size());
    const int width = static_cast<int>(c.pad[0].size());
    std::vector<unsigned char> pad;
    for (const std::string& line : c.pad)
      for (char ch : line) pad.push_back(ch == '#' ? 1 : 0);
    // Every row one segment across the pad.
    std::vector<int32_t> ends, values;
    for (int r = 0; r < rows; ++r) {
      values.push_back(0);
      values.push_back(width);
      ends.push_back(2 * (r + 1));
    }
    ScanBedRegion region;
    // When the box is left at zeros, the method has to find it from the segments and store it in
    // the region, which is checked at the end of the loop.
    if (!c.boxFromSegments) region.xMax = width, region.yMax = rows;
    // A stale value no fraction can reach; the pad without data must replace it with 0.
    region.longRunFraction = 9;
    EXPECT_EQ(
        region.ClassifyRegionForConnectedness(pad.data(), 0, ends.data(), width, rows, values.data(), c.scale, c.scale),
        0);
    EXPECT_DOUBLE_EQ(region.longRunFraction, c.longRuns);
    EXPECT_DOUBLE_EQ(region.shortRunFraction, c.shortRuns);
    EXPECT_DOUBLE_EQ(region.mediumRunFraction, c.mediumRuns);
    if (c.boxFromSegments) {
      EXPECT_EQ(std::vector<int>({region.xMin, region.xMax, region.yMin, region.yMax}),
                std::vector<int>({0, width, 0, rows}));
    }
  }
  // No pad size: nothing at all.
  ScanBedRegion region;
  region.longRunFraction = 0.5;
  // A pad width of 0 ends the call before the null pointers are read. Unlike the pad without data,
  // which sets the fractions to 0, this leaves the old value standing.
  region.ClassifyRegionForConnectedness(nullptr, 0, nullptr, 0, 5, nullptr, 5, 5);
  EXPECT_EQ(region.longRunFraction, 0.5);
}

// Values below 1e-6 are dropped one by one, and the rest are divided by their sum: 2, 1, 1 become
// 0.5, 0.25, 0.25. The limit applies to each value and not to the total: twelve times 9e-7 adds up
// to more than 1e-6 and still counts as nothing. When no value is left, each gets 1 / 12.
TEST(ScanBedRecords, TwelveProbabilities) {
  struct Case {
    std::vector<double> in, out;
  };
  const double twelfth = 1.0 / 12.0;
  const Case cases[] = {
      {std::vector<double>(12, 0.0), std::vector<double>(12, twelfth)},
      {std::vector<double>(12, 9e-7), std::vector<double>(12, twelfth)},
      {{2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0.5, 0.25, 0.25, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      // The twelfth value takes part; a value below 1e-6 is dropped.
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 3}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.25, 0.75}},
      {{5e-7, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}},
  };
  for (const Case& c : cases) {
    ScanBedRegion r;
    // This order ties the columns of the table to the fields; column 11 is extraPValue. Input and
    // expected output are read through the same pointers.
    double* p[12] = {&r.textPValue,     &r.junkPValue,  &r.photoPValue, &r.drawingPValue,         &r.handwritingPValue,
                     &r.cartoonPValue,  &r.tablePValue, &r.graphPValue, &r.businessGraphicPValue, &r.backgroundPValue,
                     &r.equationPValue, &r.extraPValue};
    for (int k = 0; k < 12; ++k) *p[k] = c.in[k];
    EXPECT_EQ(r.EnsureUnityPValueAssigned(), 0);
    for (int k = 0; k < 12; ++k) EXPECT_DOUBLE_EQ(*p[k], c.out[k]) << k;
    EXPECT_EQ(r.ResetStatistics(), 0);
    for (int k = 0; k < 12; ++k) EXPECT_EQ(*p[k], 0.0);
  }
}

// A list of regions in analysis memory, each tagged by its sourceIndex.
struct RegionSpec {
  // The links are positions in the same list, and -1 means no link.
  int isBackground, isOutlining;
  SCANBED_REGION_TYPE type;
  int parent, enclosing, outer;
};
struct RegionList {
  std::vector<ScanBedRegion*> list;
  // Remove lowers this count through a reference while the vector keeps its length. From then on
  // only the first count entries are live, and the destructor relies on that.
  int count = 0;
  explicit RegionList(const std::vector<RegionSpec>& specs) {
    for (std::size_t i = 0; i < specs.size(); ++i) {
      ScanBedRegion* r = AnalysisCreate<ScanBedRegion>();
      r->isBackground = specs[i].isBackground;
      r->isOutlining = specs[i].isOutlining;
      r->regionType = specs[i].type;
      r->parentRegionIndex = specs[i].parent;
      r->enclosingRegionIndex = specs[i].enclosing;
      r->outerRegionIndex = specs[i].outer;
      r->sourceIndex = static_cast<int32_t>(i);
      // Each region gets an outline and a histogram so that its removal has arrays to release.
      SetOutline(*r, {0, 4, 4, 0, 0}, {0, 0, 4, 4, 0});
      r->grayHistogram = AnalysisNew<int32_t>(256);
      list.push_back(r);
    }
    count = static_cast<int>(list.size());
  }
  ~RegionList() {
    for (int i = 0; i < count; ++i) AnalysisDestroy(list[i]);
  }
};

// A link to the removed region takes over that region's own link of the same kind, and then each
// index above the gap drops by one. In the text case region 1 is enclosed by 3, so whatever it
// enclosed is now enclosed by 3, renumbered 2. If the removed region pointed to itself, there is
// nothing to take over and the link becomes -1.
TEST(ScanBedRecords, RemoveRedirectsEveryLinkToTheRemovedRegion) {
  struct Case {
    const char* name;
    std::vector<RegionSpec> regions;
    int index;
    std::vector<int> tags;                // sourceIndex of what is left, in order
    std::vector<std::vector<int>> links;  // parent, enclosing, outer of each
  };
  const Case cases[] = {
      // The background is its own parent: nowhere valid to go.
      {"background, own parent",
       {{1, 0, BACKGROUND, 0, -1, -1}, {0, 0, TEXT, 0, -1, -1}, {0, 0, PHOTO, 2, -1, -1}},
       0,
       {1, 2},
       {{-1, -1, -1}, {1, -1, -1}}},
      // A TEXT region that others lie on and are enclosed by.
      {"text",
       {{1, 0, BACKGROUND, 0, -1, -1},
        {0, 0, TEXT, 0, 3, 0},
        {0, 0, TEXT, 1, 1, 1},
        {0, 1, DRAWING, 0, -1, -1},
        {0, 0, JUNK, 1, 1, 3}},
       1,
       {0, 2, 3, 4},
       {{0, -1, -1}, {0, 2, 0}, {0, -1, -1}, {0, 2, 2}}},
      // A DRAWING that is its own parent, at the end.
      {"drawing at the end",
       {{1, 0, BACKGROUND, 0, 0, 0}, {0, 0, TEXT, 2, 2, 2}, {0, 0, DRAWING, 2, 0, 1}},
       2,
       {0, 1},
       {{0, 0, 0}, {-1, 0, 1}}},
      // A JUNK region lying on region 3, removed from the middle.
      {"junk",
       {{1, 0, BACKGROUND, 0, -1, -1}, {0, 0, TEXT, 2, -1, 2}, {0, 0, JUNK, 3, 2, -1}, {1, 0, BACKGROUND, 3, -1, -1}},
       2,
       {0, 1, 3},
       {{0, -1, -1}, {2, -1, -1}, {2, -1, -1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RegionList l(c.regions);
    ScanBedRegion* last = l.list.back();
    EXPECT_EQ(ScanBedRegion::Remove(l.list.data(), c.index, l.count), 0);
    ASSERT_EQ(l.count, static_cast<int>(c.tags.size()));
    // The slot freed at the end must be null, so that no second pointer to the last record
    // remains.
    EXPECT_EQ(l.list[l.count], nullptr);
    // If the last region was the one removed, the saved pointer names a destroyed record, so the
    // comparison is left out.
    if (c.index != static_cast<int>(c.regions.size()) - 1) {
      EXPECT_EQ(l.list[l.count - 1], last);  // pointers shift
    }
    for (int i = 0; i < l.count; ++i) {
      EXPECT_EQ(l.list[i]->sourceIndex, c.tags[i]);
      EXPECT_EQ(std::vector<int>(
                    {l.list[i]->parentRegionIndex, l.list[i]->enclosingRegionIndex, l.list[i]->outerRegionIndex}),
                c.links[i])
          << i;
    }
  }

  // Nothing for a null list or an index outside the list.
  RegionList l({{1, 0, BACKGROUND, 0, 0, 0}, {0, 0, TEXT, 0, 0, 0}});
  int count = 2;
  EXPECT_EQ(ScanBedRegion::Remove(nullptr, 0, count), 0);
  // An index equal to the count is already outside. These calls return 0, the same as a successful
  // removal, so only the unchanged count tells the two apart.
  for (int index : {-1, 2, 7}) EXPECT_EQ(ScanBedRegion::Remove(l.list.data(), index, l.count), 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(l.count, 2);
  EXPECT_EQ(l.list[1]->sourceIndex, 1);
}

// Primitives follow a different rule from regions: links are redirected only when a background
// goes. Its dependents take its parent, or their own index if it was its own parent. When another
// primitive goes, a link to it keeps its number: in the last case, removing 1 leaves the 1 in
// place while the 3 becomes 2.
template <typename P>
void PrimitiveRemoveTable() {
  struct Case {
    std::vector<std::vector<int>> primitives;  // isBackground, parentIndex
    int index;
    std::vector<int> parents;
  };
  const Case cases[] = {
      // A background that is its own parent: its dependents each to their
      // own index, then renumbered.
      {{{1, 0}, {0, 0}, {0, 2}}, 0, {0, 1}},
      // A background with a valid parent of its own.
      {{{1, 0}, {1, 0}, {0, 1}, {0, 1}}, 1, {0, 0, 0}},
      // Not a background: links are only renumbered.
      {{{1, 0}, {0, 0}, {0, 1}, {0, 3}}, 1, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    std::vector<P*> list;
    for (const auto& spec : c.primitives) {
      P* p = AnalysisCreate<P>();
      p->isBackground = spec[0];
      p->parentIndex = spec[1];
      SetOutline(*p, {0, 2, 0}, {0, 2, 0});
      list.push_back(p);
    }
    int count = static_cast<int>(list.size());
    EXPECT_EQ(P::Remove(list.data(), c.index, count), 0);
    ASSERT_EQ(count, static_cast<int>(c.parents.size()));
    EXPECT_EQ(list[count], nullptr);
    for (int i = 0; i < count; ++i) EXPECT_EQ(list[i]->parentIndex, c.parents[i]) << i;
    // An index equal to the count must change nothing; the clean-up after it still destroys count
    // records.
    EXPECT_EQ(P::Remove(list.data(), count, count), 0);
    for (int i = 0; i < count; ++i) AnalysisDestroy(list[i]);
  }
}

TEST(ScanBedRecords, PrimitiveAndForegroundRemove) {
  PrimitiveRemoveTable<RegionPrimitive>();
  // Foreground entries name result regions: a removal only closes the gap.
  std::vector<ForegroundTextRegion*> list;
  for (int parent : {4, 0, 2, 7}) {
    ForegroundTextRegion* f = AnalysisCreate<ForegroundTextRegion>();
    f->parentIndex = parent;
    // Marked as backgrounds because that is what triggers redirecting among primitives. Here the
    // parents 4, 2 and 7 must stay as they are, not even lowered for the gap.
    f->isBackground = 1;
    SetOutline(*f, {0, 2, 0}, {0, 2, 0});
    list.push_back(f);
  }
  int count = 4;
  EXPECT_EQ(ForegroundTextRegion::Remove(list.data(), 1, count), 0);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(list[3], nullptr);
  const int parents[3] = {4, 2, 7};
  for (int i = 0; i < count; ++i) EXPECT_EQ(list[i]->parentIndex, parents[i]) << i;
  EXPECT_EQ(ForegroundTextRegion::Remove(list.data(), 3, count), 0);
  EXPECT_EQ(ForegroundTextRegion::Remove(nullptr, 0, count), 0);
  EXPECT_EQ(count, 3);
  for (int i = 0; i < count; ++i) AnalysisDestroy(list[i]);
}

TEST(ScanBedRecords, MoveAssignmentTakesTheArrays) {
  ScanBedRegion from, to;
  SetOutline(from, {0, 4, 4, 0, 0}, {0, 0, 4, 4, 0});
  from.scanLineRowEnds = AnalysisNew<int32_t>(4);
  from.scanLineXValues = AnalysisNew<int32_t>(8);
  for (int32_t** h : {&from.grayHistogram, &from.redHistogram, &from.greenHistogram, &from.blueHistogram})
    *h = AnalysisNew<int32_t>(256);
  from.sourceIndex = 7;
  from.extraPValue = 0.5;
  from.zoned = 1;
  from.regionType = BACKGROUND;
  // Kept to prove that the very same arrays change owner, rather than equal copies being made.
  int32_t* xv = from.xVertices;
  int32_t* blue = from.blueHistogram;
  // The destination's own arrays are released, not lost.
  SetOutline(to, {1, 2, 1}, {1, 2, 1});
  to.redHistogram = AnalysisNew<int32_t>(256);

  // Plain assignment from a named record moves its arrays. Afterwards the source has null pointers
  // but keeps its scalars, so its outline must not be used again.
  to = from;
  EXPECT_EQ(to.xVertices, xv);
  EXPECT_EQ(to.blueHistogram, blue);
  EXPECT_EQ(to.vertexCount, 5);
  EXPECT_EQ(to.sourceIndex, 7);
  EXPECT_EQ(to.extraPValue, 0.5);
  EXPECT_EQ(to.regionType, BACKGROUND);
  for (int32_t* p : {from.xVertices, from.yVertices, from.scanLineRowEnds, from.scanLineXValues, from.grayHistogram,
                     from.redHistogram, from.greenHistogram, from.blueHistogram})
    EXPECT_EQ(p, nullptr);
  EXPECT_EQ(from.sourceIndex, 7);  // scalars stay

  // Assigning a record to itself must not release or clear its arrays; the outline pointer has to
  // survive.
  ScanBedRegion& self = to;
  to = self;
  EXPECT_EQ(to.xVertices, xv);
}

TEST(ScanBedRecords, HistogramsFromTheOutline) {
  const int width = 6, height = 5;
  std::vector<unsigned char> gray(width * height), red(width * height), green(width * height), blue(width * height);
  for (int i = 0; i < width * height; ++i) {
    // With a width of 6 the gray value depends on the column alone, x % 3. Columns 1 to 4 hold 1,
    // 2, 0, 1, so three rows give 3, 6 and 3 pixels for the values 0, 1 and 2.
    gray[i] = static_cast<unsigned char>(i % 3);
    red[i] = 10;
    green[i] = static_cast<unsigned char>(20 + i % 2);
    blue[i] = 30;
  }
  // The box x 1 ... 4, y 1 ... 3: 12 pixels, no segments stored.
  ScanBedRegion r;
  SetOutline(r, {1, 5, 5, 1, 1}, {1, 1, 4, 4, 1});
  EXPECT_EQ(r.GenerateHistograms(gray.data(), red.data(), green.data(), blue.data(), width, height, 24), 0);
  ASSERT_NE(r.scanLineRowEnds, nullptr);
  // Three rows with one segment each, two x values per segment.
  EXPECT_EQ(r.scanLineXCount, 6);
  EXPECT_EQ(r.histogramBins, 256);
  EXPECT_EQ(r.sizeInPixels, 12);
  int counted[3] = {0, 0, 0};
  for (int y = 1; y < 4; ++y)
    for (int x = 1; x < 5; ++x) ++counted[gray[y * width + x]];
  for (int v = 0; v < 3; ++v) EXPECT_EQ(r.grayHistogram[v], counted[v]);
  EXPECT_EQ(r.redHistogram[10], 12);
  EXPECT_EQ(r.greenHistogram[20] + r.greenHistogram[21], 12);
  EXPECT_EQ(r.blueHistogram[30], 12);

  // 8 bits: gray only, the stored segments reused.
  EXPECT_EQ(r.GenerateHistograms(gray.data(), nullptr, nullptr, nullptr, width, height, 8), 0);
  EXPECT_EQ(r.redHistogram, nullptr);
  EXPECT_EQ(r.sizeInPixels, 12);

  // Unusable input builds nothing and leaves the bins at 0.
  struct Case {
    const char* name;
    int vertices, bits, width;
    bool grayPlane, colourPlanes;
  };
  const Case refusals[] = {
      {"4 vertices", 4, 24, width, true, true}, {"16 bits", 5, 16, width, true, true},
      {"no gray", 5, 8, width, false, true},    {"24 bits, no colour", 5, 24, width, true, false},
      {"no width", 5, 8, 0, true, true},
  };
  for (const Case& c : refusals) {
    SCOPED_TRACE(c.name);
    ScanBedRegion q;
    SetOutline(q, {1, 5, 5, 1, 1}, {1, 1, 4, 4, 1});
    q.vertexCount = c.vertices;
    // Set beforehand so that the 0 expected afterwards is seen to be written. A refusal returns 0
    // like a success, so callers have to look at histogramBins or at the histogram pointers.
    q.histogramBins = 256;
    EXPECT_EQ(q.GenerateHistograms(c.grayPlane ? gray.data() : nullptr, c.colourPlanes ? red.data() : nullptr,
                                   c.colourPlanes ? green.data() : nullptr, c.colourPlanes ? blue.data() : nullptr,
                                   c.width, height, c.bits),
              0);
    EXPECT_EQ(q.histogramBins, 0);
    EXPECT_EQ(q.grayHistogram, nullptr);
    EXPECT_EQ(q.scanLineRowEnds, nullptr);
  }

  // One segment array alone is dropped and both are built again.
  ScanBedRegion half;
  SetOutline(half, {0, 2, 2, 0, 0}, {0, 0, 2, 2, 0});
  half.scanLineXValues = AnalysisNew<int32_t>(40);
  half.scanLineXCount = 40;
  // The stale array claimed 40 values. Rebuilt from the outline there are two rows of two values,
  // which cover 2 by 2 pixels.
  EXPECT_EQ(half.GenerateHistograms(gray.data(), nullptr, nullptr, nullptr, width, height, 8), 0);
  EXPECT_EQ(half.scanLineXCount, 4);
  EXPECT_EQ(half.sizeInPixels, 4);

  // Horizontal edges only: no segments to count.
  ScanBedRegion flat;
  SetOutline(flat, {0, 3, 5, 2, 0}, {2, 2, 2, 2, 2});
  // Five vertices pass the check on the outline, but no row is crossed. That counts as a failure
  // here, while the filledness of such an outline is simply 0 with a return of 0.
  EXPECT_EQ(flat.GenerateHistograms(gray.data(), nullptr, nullptr, nullptr, width, height, 8), -1);
  EXPECT_EQ(flat.grayHistogram, nullptr);
}

TEST(ScanBedRecords, RegionFromPrimitive) {
  const int rows = 12;
  const Segments s = Convert({2, 6, 6, 2, 2}, {3, 3, 7, 7, 3}, rows);
  RegionPrimitive p;
  SetOutline(p, {2, 6, 6, 2, 2}, {3, 3, 7, 7, 3});
  p.CalculateBBoxFromVertices();
  p.scanLineRowEnds = Copy(s.rowEnds);
  p.scanLineXValues = Copy(s.xValues);
  p.scanLineXCount = static_cast<int32_t>(s.xValues.size());
  p.sizeInPixels = 16;
  p.skew = 0.125;
  p.isBackground = 1;
  p.isOutlining = 1;
  p.backgroundLevel = 3;
  p.parentIndex = 2;
  p.fontSize = 40;
  p.textLineCount = 2;
  p.solid = 1;
  p.orientationDecided = 1;
  p.portrait = 0;

  ScanBedRegion r;
  SetOutline(r, {9, 9, 9}, {1, 2, 1});  // released, not lost
  ASSERT_EQ(r.CopyFromPrimitive(p, rows), 0);
  // The arrays are copied, not shared, since both records release their own when they are
  // destroyed.
  EXPECT_NE(r.xVertices, p.xVertices);
  EXPECT_EQ(std::vector<int32_t>(r.yVertices, r.yVertices + 5), std::vector<int32_t>({3, 3, 7, 7, 3}));
  EXPECT_EQ(std::vector<int32_t>(r.scanLineRowEnds, r.scanLineRowEnds + rows), s.rowEnds);
  EXPECT_EQ(std::vector<int32_t>(r.scanLineXValues, r.scanLineXValues + r.scanLineXCount), s.xValues);
  EXPECT_EQ(std::vector<int>({r.sizeInPixels, r.vertexCount, r.xMin, r.xMax, r.yMin, r.yMax}),
            std::vector<int>({16, 5, 2, 6, 3, 7}));
  // The orientation becomes 90 only when it was decided and is not portrait, as set up above.
  EXPECT_EQ(r.skew, 0.125);
  EXPECT_EQ(std::vector<int>({r.isBackground, r.isOutlining, r.backgroundLevel, r.parentRegionIndex, r.fontSize,
                              r.textLineCount, r.orientation}),
            std::vector<int>({1, 1, 3, 2, 40, 2, 90}));

  // Portrait, or not decided: the orientation stays; no segments: none copied.
  for (int decided : {0, 1}) {
    RegionPrimitive q;
    SetOutline(q, {0, 2, 0}, {0, 2, 0});
    q.orientationDecided = decided;
    q.portrait = decided;
    // Row ends without x values are no usable segments, so neither array is taken over.
    q.scanLineRowEnds = AnalysisNew<int32_t>(rows);
    ScanBedRegion t;
    EXPECT_EQ(t.CopyFromPrimitive(q, rows), 0);
    EXPECT_EQ(t.orientation, 0);
    EXPECT_EQ(t.scanLineRowEnds, nullptr);
    EXPECT_EQ(t.scanLineXCount, 0);
  }

  // Every allocation failing in turn: -1, and the region is destroyed clean.
  const int through = FailEachAllocationInTurn([&](int) {
    ScanBedRegion t;
    return t.CopyFromPrimitive(p, rows);
  });
  // Four arrays are copied: two of vertices and two of segments. The runs with allocation 1 to 4
  // failing return -1, and the fifth gets through.
  EXPECT_EQ(through, 5);
}

// Runs `setup` with the allocator whole, then `call` with allocation k
// failing, for k = 1, 2, ... until a call gets through; returns that k.
template <typename Setup, typename Call>
int FailEachCallAllocation(Setup setup, Call call) {
  return FailEachAllocationInTurn([&](int k) {
    // The failure is already armed when this runs, so without the reset it would strike inside the
    // setup, where Copy writes to its new array unchecked. It is armed again just before the call,
    // so allocation k is counted from the call alone.
    ResetAllocationFailureForTests();
    auto object = setup();
    FailAllocationForTests(k);
    return call(*object);
  });
}

TEST(ScanBedRecords, AllocationFailures) {
  const int width = 12, height = 12;
  std::vector<unsigned char> plane(width * height, 7);
  const std::vector<int32_t> xs = {1, 9, 9, 1, 1}, ys = {2, 2, 8, 8, 2};
  auto outlined = [&]() {
    auto r = std::make_unique<ScanBedRegion>();
    SetOutline(*r, xs, ys);
    r->CalculateBBoxFromVertices();
    return r;
  };

  // Filledness: the row array, then the x values.
  EXPECT_EQ(FailEachCallAllocation(outlined,
                                   [&](ScanBedRegion& r) {
                                     const int result = r.CalculatePctFilledness(width, height);
                                     if (result == -1) {
                                       // A failed run must not leave a partial or old ratio
                                       // behind.
                                       EXPECT_EQ(r.filledness, 0.0);
                                     }
                                     return result;
                                   }),
            3);
  EXPECT_EQ(FailEachCallAllocation(
                [&]() {
                  auto r = std::make_unique<FoxelRegion>();
                  SetOutline(*r, xs, ys);
                  r->CalculateBBoxFromVertices();
                  return r;
                },
                [&](FoxelRegion& r) { return r.CalculatePctFilledness(width, height); }),
            3);

  // Histograms: segments from the outline, then the four histograms; a
  // failed run keeps what it built for the destructor.
  const int through = FailEachCallAllocation(outlined, [&](ScanBedRegion& r) {
    const int result = r.GenerateHistograms(plane.data(), plane.data(), plane.data(), plane.data(), width, height, 24);
    if (result == -1) {
      // With the bin count at 0, histograms that were only partly built are not taken for finished
      // ones.
      EXPECT_EQ(r.histogramBins, 0);
    }
    return result;
  });
  // A result of 6 means that five runs failed first. The bound leaves open how many arrays the
  // segments take.
  EXPECT_GE(through, 6);

  // Removal allocates nothing: it never fails, and the list stays whole.
  EXPECT_EQ(FailEachCallAllocation(
                [&]() {
                  return std::make_unique<RegionList>(std::vector<RegionSpec>{
                      {1, 0, BACKGROUND, 0, 0, 0}, {0, 0, TEXT, 0, 0, 0}, {0, 0, TEXT, 1, 0, 0}});
                },
                [&](RegionList& l) {
                  // The first run, with allocation 1 set to fail, already gets through, hence the
                  // expected 1. A removal can therefore be relied on even when memory has run out.
                  const int result = ScanBedRegion::Remove(l.list.data(), 1, l.count);
                  EXPECT_EQ(l.count, 2);
                  return result;
                }),
            1);
}

}  // namespace
