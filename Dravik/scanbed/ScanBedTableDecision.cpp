// The table decision: points for how a candidate's rules and text peaks
// cover its grid, how regular its text lines are and how its ink divides
// between rules and text, with bars that depend on the number of text peaks
// each way; then vetoes for shapes that only look like tables.
#include <algorithm>

#include "Dravik/scanbed/ScanBedAnalysis.h"

namespace {

// Bars graded by a peak count (2, 3, 4 or more).
double CoverageBar(int c) { return c <= 2 ? 0.6 : c == 3 ? 0.65 : 0.7; }
double SimilarShareBar(int c) { return c <= 2 ? 0.9 : c == 3 ? 0.8 : 0.7; }
double InkBar(int c) { return c <= 2 ? 0.975 : c == 3 ? 0.95 : 0.9375; }
bool SimilarTest(int c, int similar) { return c <= 2 ? similar == 2 : c == 3 ? similar > 1 : similar >= c - 1; }

}  // namespace

int ScanBedAnalysis::DecideIfRegionIsATable(const TableRuleStatistics& rowRules,
                                            const TableRuleStatistics& columnRules,
                                            const TablePeakStatistics& rowPeaks,
                                            const TablePeakStatistics& columnPeaks, int rowCount, int columnCount,
                                            int candidateData, int projectedData, int orientation, int regionIndex,
                                            bool isCluster, bool& isTable, double& weight) {
  isTable = false;
  weight = 0.0;
  if (rowCount <= 0 || columnCount <= 0 || regions == nullptr || regionIndex < 0 || regionIndex >= regionCount ||
      regions[regionIndex] == nullptr)
    return 0;
  const int p = rowPeaks.peakCount, q = columnPeaks.peakCount;
  if (p < 2 || q < 2) return 0;

  const int meanResolution = (xResolution + yResolution + 1) / 2;
  const int eighth = std::max(1, RoundedValue(0.125 * meanResolution));
  const int tenth = std::max(1, RoundedValue(0.1 * meanResolution));
  const int twelfth = std::max(1, RoundedValue(0.0833333 * meanResolution));
  const int twentyFourth = std::max(1, RoundedValue(0.04166665 * meanResolution));

  const bool rowsAlong = orientation % 180 == 0;
  const TablePeakStatistics& along = rowsAlong ? rowPeaks : columnPeaks;
  const TablePeakStatistics& across = rowsAlong ? columnPeaks : rowPeaks;
  const TableRuleStatistics& alongRules = rowsAlong ? rowRules : columnRules;
  const int alongCount = along.peakCount, acrossCount = across.peakCount;

  const double rowSimilarShare = static_cast<double>(rowPeaks.similarCount) / p;
  const double columnSimilarShare = static_cast<double>(columnPeaks.similarCount) / q;
  const double alongSimilarShare = rowsAlong ? rowSimilarShare : columnSimilarShare;
  const double data = candidateData;
  const double ruleShare = candidateData > 0 ? (data - projectedData) / data : 0.0;
  const double alongShare = candidateData > 0 ? along.peakData / data : 0.0;
  const double acrossShare = candidateData > 0 ? across.peakData / data : 0.0;
  const double alongProjectedShare =
      candidateData > 0 && projectedData > 0 ? static_cast<double>(along.peakData) / projectedData : 0.0;
  const double area = static_cast<double>(rowCount) * columnCount;
  const int rowCovered = rowRules.thinRuleLines + rowPeaks.widthSum;
  const int columnCovered = columnRules.thinRuleLines + columnPeaks.widthSum;
  const double coverage =
      (static_cast<double>(columnCount) * rowCovered +
       RoundedValue(static_cast<double>(columnCovered) * (rowCount - rowCovered))) /
      area;
  const double a = rowRules.thinRulePixels + rowPeaks.peakData +
                   RoundedValue(static_cast<double>(columnRules.thinRulePixels) * (rowCount - rowRules.thinRuleLines) /
                                rowCount);
  const double b = columnRules.thinRulePixels + columnPeaks.peakData +
                   RoundedValue(static_cast<double>(rowRules.thinRulePixels) *
                                (columnCount - columnRules.thinRuleLines) / columnCount);
  const double structureShare = candidateData > 0 ? std::max(a, b) / data : 0.0;
  const double rowCoverage = static_cast<double>(rowCovered) / rowCount;
  const double columnCoverage = static_cast<double>(columnCovered) / columnCount;

  // The candidate's share of the largest member.
  const int cluster = isCluster && regionClusterIds != nullptr && regionIndex < clusteredRegionCount
                          ? regionClusterIds[regionIndex]
                          : -1;
  double largestMemberShare = 1.0;
  if (isCluster) {
    double sum = regions[regionIndex]->sizeInPixels, largest = sum;
    for (int j = 0; j < std::min(clusteredRegionCount, regionCount); ++j) {
      if (j == regionIndex || cluster < 0 || regionClusterIds[j] != cluster || regions[j] == nullptr) continue;
      sum += regions[j]->sizeInPixels;
      largest = std::max(largest, static_cast<double>(regions[j]->sizeInPixels));
    }
    if (sum > 0) largestMemberShare = largest / sum;
  }

  int score = 0, bar = 0;
  if (rowRules.thinRuleCount == 0 && columnRules.thinRuleCount == 0) {
    const double t = (p == 2 && q == 2) ? 0.9375 : ((p == 2 && q == 3) || (p == 3 && q == 2)) ? 0.9125 : 0.875;
    score += structureShare >= t;
    score += acrossShare >= t;
    score += !isCluster;
    score += coverage >= 0.5;
    score += rowCoverage >= CoverageBar(p);
    score += columnCoverage >= CoverageBar(q);
    const int narrowestLimit = acrossCount <= 2 ? eighth : acrossCount == 3 ? tenth : twelfth;
    const int meanLimit = acrossCount <= 2 ? eighth : tenth;
    score += across.narrowestGap >= narrowestLimit && across.meanGap >= meanLimit;
    score += SimilarTest(alongCount, along.similarCount);
    score += alongShare >= InkBar(alongCount);
    bar = 9;
  } else {
    static constexpr double kLevels[] = {0.975, 0.95, 0.9375, 0.925, 0.9125, 0.9, 0.875};
    const int m = std::max(p, q);
    const int levelCount = std::min(m - 1, 7);
    int reached = 0;
    for (int k = 0; k < levelCount; ++k) reached += structureShare >= kLevels[k];
    if (reached == 0) {
      const bool thickRule =
          rowRules.thinRuleCount < rowRules.ruleCount || columnRules.ruleCount > columnRules.thinRuleCount;
      reached = thickRule && (rowPeaks.similarCount == p || ruleShare + alongShare >= InkBar(std::min(p, q))) ? 1 : 0;
    }
    score += reached;
    score += coverage >= 0.6;
    score += rowCoverage >= CoverageBar(p);
    score += columnCoverage >= CoverageBar(q);
    const int gapBar = acrossCount <= 2 ? eighth : acrossCount == 3 ? tenth : twelfth;
    score += across.meanGap >= gapBar;
    score += along.widthSum > alongRules.ruleLines ||
             (alongRules.thinRuleCount >= along.peakCount && alongRules.thinRuleLines < along.widthSum);
    score += alongSimilarShare >= SimilarShareBar(alongCount);
    score += alongProjectedShare >= InkBar(std::min(p, q));
    score += largestMemberShare < 0.25 ? 2 : largestMemberShare < 0.5 ? 1 : 0;
    // A complete grid, every text row and column between two rules and at
    // least two of each, is a table once it scores above 3: the coverage
    // and structure points are out of reach for a few airy cells, so the
    // grid itself is the evidence, however few its rows and columns.
    if (p >= 2 && q >= 2 && score > 3 && rowRules.ruleCount == p + 1 && columnRules.ruleCount == q + 1) score = 8;
    bar = 8;
  }
  if (score < bar) return 0;
  const int excess = score - bar;
  bool table = true;

  const int rowRuleCount = rowRules.ruleCount, columnRuleCount = columnRules.ruleCount;
  const int acrossRuleCount = rowsAlong ? columnRuleCount : rowRuleCount;
  const int alongRuleCount = rowsAlong ? rowRuleCount : columnRuleCount;
  // Rules that run only across the text, or text lines packed too tightly
  // across (where the rules do not run along the text only). The tests are
  // the same in both orientations with rows and columns exchanged: a text
  // column turned a quarter has its margins' aligned letters as rules
  // across its lines, as an upright one has them down its side.
  // A candidate ruled only across its text is no table whatever its
  // members: a cluster of text and drawings turned a quarter has the
  // aligned margins of its columns as rules across its lines too.
  const bool packed = across.meanGap < twentyFourth && (alongRuleCount == 0 || acrossRuleCount > 0);
  if (alongRuleCount == 0 && acrossRuleCount > 0) table = false;
  if (packed) table = false;

  // Text too tall or too uneven for table cells.
  const int meanWidthH = meanResolution > 0 ? RoundedValue(along.meanWidth * 100.0 / meanResolution) : 0;
  const int deviationH = meanResolution > 0 ? RoundedValue(along.widthDeviation * 100.0 / meanResolution) : 0;
  if (meanWidthH > 50)
    table = false;
  else if (deviationH > 25)
    table = false;
  else if (meanWidthH > std::max(25, RoundedValue(50.0 * alongSimilarShare)))
    table = false;
  if (along.meanWidth > 0 && static_cast<double>(along.widthDeviation) / along.meanWidth > 0.5) table = false;

  // Gaps across the text.
  if (across.meanGap == 0) table = false;
  if (across.meanGap < twentyFourth && (acrossCount == 2 || acrossRuleCount == 0)) table = false;
  if (alongRuleCount == 0 && acrossRuleCount > 0 && alongCount - acrossRuleCount >= bar) table = false;

  // Tables whose only rules run along the text. One rule alone frames
  // nothing: whatever the excess, more rows of text beyond the first than
  // points of excess make text under or over a line, not a table.
  if (acrossRuleCount == 0 && alongRuleCount == 1 && alongCount - 1 > excess) table = false;
  if (excess <= 1 && acrossRuleCount == 0) {
    const ScanBedRegion& r = *regions[regionIndex];
    if (alongRuleCount > 1) {
      // A table that only just reaches the bar and reads more as a drawing
      // than as text is a drawing with lines along it (a chart's axis and
      // frame, a figure's edges), however many text peaks it has.
      const bool readsAsDrawing = r.drawingPValue > r.textPValue + 0.000001;
      if ((alongCount <= alongRuleCount || excess == 0) && readsAsDrawing) table = false;
    }
  }

  isTable = table;
  weight = table ? 0.05 * (1 + excess) : 0.0;
  return 0;
}
