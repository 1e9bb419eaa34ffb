// Upside-down pages and large text: every TEXT and TABLE region profiled
// along the bed skew, one projection line after another, and the lines
// grouped into text lines; a text region whose text lines are all tall
// (titles) becomes a drawing, and the ink on the two sides of the text
// lines' cores, weighed over the whole bed, may turn the page round.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Dravik/mapkit/TextLineVotes.h"
#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

namespace {

constexpr long long kMinTextBoxArea = 2250;  // square pixels
constexpr float kMinResolution = 15.0f;
constexpr int kMinLineRun = 25;   // positions
constexpr int kMinGroupLines = 6;
constexpr float kDeepDip = 0.35f;
constexpr int kLevels = 6;
constexpr int kLargeText = 20;    // hundredths of an inch
constexpr float kRuleAcross = 0.25f;  // inch: taller than a line of type of up to 18 pt

bool IsText(const ScanBedRegion* r) { return r != nullptr && r->regionType == TEXT; }
// A table's cells are lines of type like any other, so its lines vote on
// the way the page stands as a text region's do; only text is retyped.
bool Votes(const ScanBedRegion* r) { return r != nullptr && (r->regionType == TEXT || r->regionType == TABLE); }

long long BoxArea(const ScanBedRegion& r) {
  return static_cast<long long>(r.xMax - r.xMin) * static_cast<long long>(r.yMax - r.yMin);
}

// The projection lines of a box: line k is y = lo + k + t·x (rows) or
// x = lo + k - t·y (columns); false when the box yields none.
bool LineRange(const ScanBedRegion& r, double t, bool rowsAlong, int& lo, int& hi) {
  float least = 0.0f, greatest = 0.0f;
  for (int c = 0; c < 4; ++c) {
    const double x = (c & 1) ? r.xMax : r.xMin, y = (c & 2) ? r.yMax : r.yMin;
    const float k = static_cast<float>(rowsAlong ? y - t * x : x + t * y);
    if (c == 0 || k < least) least = k;
    if (c == 0 || k > greatest) greatest = k;
  }
  lo = ScanBedAnalysis::RoundedValue(least);
  hi = ScanBedAnalysis::RoundedValue(greatest);
  return hi > lo;
}

bool Bit(const unsigned char* bits, int bytesPerRow, int x, int y) {
  return (bits[static_cast<std::size_t>(y) * bytesPerRow + (x >> 3)] & (0x80 >> (x & 7))) != 0;
}
void SetBit(unsigned char* bits, int bytesPerRow, int x, int y) {
  bits[static_cast<std::size_t>(y) * bytesPerRow + (x >> 3)] |= static_cast<unsigned char>(0x80 >> (x & 7));
}

// Sets in `rules` the dark pixels of the w x h bitmap that lie on a path
// of dark pixels at least `reach` long, stepping from each row to one of
// the three neighbours on the next (`downRows`), else from each column to
// the next; a skewed rule's staircase keeps its path whole, while a gap
// between letters or between lines of type ends one. False when out of
// memory.
bool FindLongPaths(const unsigned char* dark, unsigned char* rules, int bytesPerRow, int w, int h, bool downRows,
                   int reach) {
  if (w < 1 || h < 1 || reach < 2) return true;
  const int steps = downRows ? h : w, width = downRows ? w : h;
  auto isDark = [&](int a, int k) { return downRows ? Bit(dark, bytesPerRow, a, k) : Bit(dark, bytesPerRow, k, a); };
  // before (after): the longest path ending (starting) at a pixel, held
  // no longer than `reach`.
  const std::uint16_t cap = static_cast<std::uint16_t>(reach < 65535 ? reach : 65535);
  const std::size_t n = static_cast<std::size_t>(steps) * static_cast<std::size_t>(width);
  AnalysisBuffer<std::uint16_t> before = MakeAnalysisBuffer<std::uint16_t>(n);
  AnalysisBuffer<std::uint16_t> after = MakeAnalysisBuffer<std::uint16_t>(n);
  if (!before || !after) return false;
  auto cell = [&](int k, int a) { return static_cast<std::size_t>(k) * width + a; };
  auto walk = [&](std::uint16_t* len, int from, int to, int step) {
    for (int k = from; k != to; k += step)
      for (int a = 0; a < width; ++a) {
        std::uint16_t best = 0;
        if (k != from)
          for (int d = -1; d <= 1; ++d)
            if (a + d >= 0 && a + d < width && len[cell(k - step, a + d)] > best) best = len[cell(k - step, a + d)];
        len[cell(k, a)] = !isDark(a, k) ? 0 : best < cap ? static_cast<std::uint16_t>(best + 1) : cap;
      }
  };
  walk(before.get(), 0, steps, 1);
  walk(after.get(), steps - 1, -1, -1);
  for (int k = 0; k < steps; ++k)
    for (int a = 0; a < width; ++a)
      if (before[cell(k, a)] > 0 && before[cell(k, a)] + after[cell(k, a)] - 1 >= reach) {
        if (downRows)
          SetBit(rules, bytesPerRow, a, k);
        else
          SetBit(rules, bytesPerRow, k, a);
      }
  return true;
}

// Clears a table's rules down its rows from its dark bitmap: a path across
// the lines taller than any line of type is such a rule, whose ink every
// line of a row would carry, burying the type's own profile. False when
// out of memory.
bool ClearRules(unsigned char* dark, std::size_t bytes, int bytesPerRow, int w, int h, bool rowsAlong, float res) {
  AnalysisBuffer<unsigned char> rules = MakeAnalysisBuffer<unsigned char>(bytes > 0 ? bytes : 1);
  if (!rules) return false;
  std::memset(rules.get(), 0, bytes > 0 ? bytes : 1);
  if (!FindLongPaths(dark, rules.get(), bytesPerRow, w, h, rowsAlong, static_cast<int>(kRuleAcross * res + 0.5f)))
    return false;
  for (std::size_t i = 0; i < bytes; ++i) dark[i] &= static_cast<unsigned char>(~rules[i]);
  return true;
}

// Sums and largest changes per inch of lines from ... to - 1.
void Side(const SBPROJECTION_LINE_PROGENY* lines, int from, int to, float& sum, float& changes, float& most) {
  sum = changes = most = 0.0f;
  for (int i = from; i < to; ++i) {
    sum += lines[i].pctBlackPixels;
    changes += lines[i].changesPerInch;
    if (lines[i].changesPerInch > most) most = lines[i].changesPerInch;
  }
}

void DescribeGroup(SBPROJECTION_LINE_PROGENY* lines, int first, int end, SBTEXT_LINE_GROUP& g) {
  g = SBTEXT_LINE_GROUP{};
  g.first = first;
  g.end = end;
  g.lineCount = end - first;
  mapkit::TextLineCores c;
  mapkit::FindTextLineCores([lines](int i) { return lines[i].pctBlackPixels; }, first, end, c);
  g.peak = c.peak;
  g.peakLineLength = lines[c.peakLine].runLength;
  g.core40Start = c.core40Start, g.core40End = c.core40End;
  g.core60Start = c.core60Start, g.core60End = c.core60End;
  g.riseLine = c.riseLine, g.fallLine = c.fallLine;
  g.ratioRiseLine = c.ratioRiseLine, g.ratioFallLine = c.ratioFallLine;
  Side(lines, first, g.core40Start, g.above40, g.changesAbove40, g.maxChangesAbove40);
  Side(lines, g.core40End, end, g.below40, g.changesBelow40, g.maxChangesBelow40);
  Side(lines, first, g.core60Start, g.above60, g.changesAbove60, g.maxChangesAbove60);
  Side(lines, g.core60End, end, g.below60, g.changesBelow60, g.maxChangesBelow60);
  Side(lines, first, g.riseLine, g.aboveRise, g.changesAboveRise, g.maxChangesAboveRise);
  Side(lines, g.fallLine, end, g.belowFall, g.changesBelowFall, g.maxChangesBelowFall);
  Side(lines, first, g.ratioRiseLine, g.aboveRatio, g.changesAboveRatio, g.maxChangesAboveRatio);
  Side(lines, g.ratioFallLine, end, g.belowRatio, g.changesBelowRatio, g.maxChangesBelowRatio);
  if (g.lineCount < kMinGroupLines)
    g.groupClass = 0;
  else
    g.groupClass =
        ScanBedAnalysis::ProgenyMinRatioOfPctBlackPixelsMiddleThird(lines, first, end - 1) < kDeepDip ? 2 : 1;
}

// visit(first, end) for every maximal run of lines at or above `level`.
template <typename Visit>
void ForEachGroup(const SBPROJECTION_LINE_PROGENY* lines, int n, float level, Visit visit) {
  for (int i = 0; i < n;) {
    if (!(lines[i].pctBlackPixels >= level)) {
      ++i;
      continue;
    }
    const int from = i;
    while (i < n && lines[i].pctBlackPixels >= level) ++i;
    visit(from, i);
  }
}

}  // namespace

float ScanBedAnalysis::ProgenyMinRatioOfPctBlackPixelsMiddleThird(SBPROJECTION_LINE_PROGENY* lines, int first,
                                                                  int last) {
  const int len = last - first;
  if (lines == nullptr || len < 1) return 0.0f;
  const int third = (len + 2) / 3;
  if (len - 2 * third < 1) return 0.0f;
  float most = 0.0f;
  for (int i = first; i <= last; ++i)
    if (lines[i].pctBlackPixels > most) most = lines[i].pctBlackPixels;
  if (most <= 0.0f) return 0.0f;
  float least = most;
  for (int i = first + third; i <= last - third; ++i)
    if (lines[i].pctBlackPixels < least) least = lines[i].pctBlackPixels;
  return least / most;
}

float ScanBedAnalysis::MinRatioOfPctBlackPixelsMiddleThirdTitle(SBPROJECTION_LINE_PROGENY* lines, int first,
                                                                int last) {
  return ProgenyMinRatioOfPctBlackPixelsMiddleThird(lines, first, last);
}

int ScanBedAnalysis::DetermineIfUpsideDownAndFindLargeText() {
  if (regions == nullptr || regionCount < 1) return status = 0;
  long long largest = 0;
  for (int i = 0; i < regionCount; ++i)
    if (Votes(regions[i]) && BoxArea(*regions[i]) > largest) largest = BoxArea(*regions[i]);
  if (largest < kMinTextBoxArea) return status = 0;
  const float res = static_cast<float>(xResolution + yResolution) * 0.5f;
  if (res < kMinResolution) return status = -16;
  // Without a gray plane of the bed's size there is nothing to read.
  if (grayPlane == nullptr || columns < 1 || rows < 1 || static_cast<long long>(columns) * rows != pixelCount ||
      (bitsPerPixel != 8 && bitsPerPixel != 24))
    return status = 0;

  const double t = std::tan(documentSkew);
  const bool rowsAlong = pageOrientation == 0;
  // Every TEXT box must yield projection lines before anything is judged.
  for (int i = 0; i < regionCount; ++i) {
    int lo = 0, hi = 0;
    if (IsText(regions[i]) && !LineRange(*regions[i], t, rowsAlong, lo, hi)) return status = -14;
  }
  if (bitsPerPixel != 24) return status = 0;

  mapkit::TextLineVote vote;
  std::vector<int> retyped;
  for (int index = 0; index < regionCount; ++index) {
    ScanBedRegion& r = *regions[index];
    if (!Votes(&r)) continue;
    int lo = 0, hi = 0;
    if (!LineRange(r, t, rowsAlong, lo, hi)) continue;
    unsigned char threshold = 208;
    PerformFullScanBedThresholding(threshold);
    const int nLines = hi - lo;

    // The region and dark bitmaps over the box, one bit a pixel; only
    // pixels of the box that lie on the bed are ever set.
    const int w = r.xMax - r.xMin, h = r.yMax - r.yMin;
    const int bytesPerRow = w > 0 ? (w + 7) / 8 : 0;
    const std::size_t bitmapBytes = static_cast<std::size_t>(bytesPerRow) * static_cast<std::size_t>(h > 0 ? h : 0);
    AnalysisBuffer<unsigned char> inRegion = MakeAnalysisBuffer<unsigned char>(bitmapBytes > 0 ? bitmapBytes : 1);
    AnalysisBuffer<unsigned char> dark = MakeAnalysisBuffer<unsigned char>(bitmapBytes > 0 ? bitmapBytes : 1);
    if (!inRegion || !dark) return status = -1;
    std::memset(inRegion.get(), 0, bitmapBytes > 0 ? bitmapBytes : 1);
    std::memset(dark.get(), 0, bitmapBytes > 0 ? bitmapBytes : 1);
    const int rowFrom = r.yMin > 0 ? r.yMin : 0, rowTo = r.yMax < rows ? r.yMax : rows;
    const int colFrom = r.xMin > 0 ? r.xMin : 0, colTo = r.xMax < columns ? r.xMax : columns;
    if (r.scanLineRowEnds != nullptr && r.scanLineXValues != nullptr)
      for (int y = rowFrom; y < rowTo; ++y) {
        const int begin = y == 0 ? 0 : r.scanLineRowEnds[y - 1];
        for (int k = begin < 0 ? 0 : begin; k + 1 < r.scanLineRowEnds[y] && k + 1 < r.scanLineXCount; k += 2) {
          const int x0 = r.scanLineXValues[k] > colFrom ? r.scanLineXValues[k] : colFrom;
          const int x1 = r.scanLineXValues[k + 1] < colTo ? r.scanLineXValues[k + 1] : colTo;
          for (int x = x0; x < x1; ++x) SetBit(inRegion.get(), bytesPerRow, x - r.xMin, y - r.yMin);
        }
      }
    for (int y = rowFrom; y < rowTo; ++y)
      for (int x = colFrom; x < colTo; ++x)
        if (grayPlane[static_cast<std::size_t>(y) * columns + x] < threshold)
          SetBit(dark.get(), bytesPerRow, x - r.xMin, y - r.yMin);
    if (r.regionType == TABLE && !ClearRules(dark.get(), bitmapBytes, bytesPerRow, w, h, rowsAlong, res))
      return status = -1;

    // Line 0's position across the lines at each step along them; line k
    // lies k further on.
    const int along = rowsAlong ? w : h;
    const int steps = along > 0 ? along : 0;
    AnalysisBuffer<int> start = MakeAnalysisBuffer<int>(steps > 0 ? steps : 1);
    AnalysisBuffer<unsigned char> states = MakeAnalysisBuffer<unsigned char>(steps > 0 ? steps : 1);
    AnalysisBuffer<SBPROJECTION_LINE_PROGENY> lines = MakeAnalysisBuffer<SBPROJECTION_LINE_PROGENY>(nLines);
    if (!start || !states || !lines) return status = -1;
    for (int j = 0; j < steps; ++j)
      start[j] = rowsAlong ? static_cast<int>(lo + 0.5 + t * (r.xMin + j + 0.5))
                           : static_cast<int>(lo + 0.5 - t * (r.yMin + j + 0.5));
    for (int k = 0; k < nLines; ++k) {
      for (int j = 0; j < steps; ++j) {
        const int bx = rowsAlong ? j : start[j] + k - r.xMin;
        const int by = rowsAlong ? start[j] + k - r.yMin : j;
        unsigned char s = 0;
        if (bx >= 0 && bx < w && by >= 0 && by < h && Bit(inRegion.get(), bytesPerRow, bx, by))
          s = Bit(dark.get(), bytesPerRow, bx, by) ? 2 : 1;
        states[j] = s;
      }
      mapkit::LineRuns m;
      mapkit::MeasureLineRuns(states.get(), steps, kMinLineRun, m);
      SBPROJECTION_LINE_PROGENY& line = lines[k];
      line = SBPROJECTION_LINE_PROGENY{};
      if (!m.valid) continue;
      line.valid = 1;
      line.runLength = m.length;
      line.darkCount = m.dark;
      line.longestDarkRun = m.longestDark;
      line.longestLightRun = m.longestLight;
      line.runChanges = m.changes;
      line.pctBlackPixels = static_cast<float>(m.dark) / static_cast<float>(m.length);
      line.changesPerInch = res * static_cast<float>(m.changes) / static_cast<float>(m.length);
    }

    // The lowest grouping level, from 0.01 up, at which no group of more
    // than 5 lines dips deeply in its middle third; the sixth when none.
    float level = 0.01f;
    int groupCount = 0;
    for (int step = 0; step < kLevels; ++step) {
      if (step > 0) level += 0.01f;
      bool passes = true;
      groupCount = 0;
      ForEachGroup(lines.get(), nLines, level, [&](int first, int end) {
        ++groupCount;
        if (end - first > 5 && MinRatioOfPctBlackPixelsMiddleThirdTitle(lines.get(), first, end - 1) < kDeepDip)
          passes = false;
      });
      if (passes) break;
    }
    AnalysisBuffer<SBTEXT_LINE_GROUP> groups;
    if (groupCount > 0) {
      groups = MakeAnalysisBuffer<SBTEXT_LINE_GROUP>(static_cast<std::size_t>(groupCount));
      if (!groups) return status = -1;
    }
    int filled = 0;
    ForEachGroup(lines.get(), nLines, level, [&](int first, int end) {
      if (filled < groupCount) DescribeGroup(lines.get(), first, end, groups[filled++]);
    });

    // Large text: no deep-dipped group, and every clean group at least 0.2
    // inch tall.
    bool dipped = false, allLarge = true;
    int clean = 0;
    for (int g = 0; g < filled; ++g) {
      if (groups[g].groupClass == 2) dipped = true;
      if (groups[g].groupClass != 1) continue;
      ++clean;
      int height = static_cast<int>(100.0f * static_cast<float>(groups[g].lineCount) / res);
      if (height % 2 != 0) ++height;
      if (height < kLargeText) allLarge = false;
    }
    // Lines read along the page's rows cross the lines of a region that
    // runs the other way: all its type then looks like one tall line.
    const bool acrossItsLines = (r.orientation % 180 == 0) != rowsAlong;
    const bool largeText = IsText(&r) && !dipped && clean > 0 && allLarge && !acrossItsLines;
    if (largeText) retyped.push_back(index);
    // A region of less than 0.4 square inch (2250 square pixels at 75 dpi)
    // holds a few short lines, which lean either way by their words more
    // than by which way the type stands; a count of pixels instead would
    // let regions a quarter (150 dpi) or a sixteenth (300 dpi) that size
    // outvote the page's columns.
    if (!largeText && 5 * BoxArea(r) < 2 * static_cast<long long>(xResolution) * yResolution) continue;

    for (int g = 0; g < filled; ++g) {
      const SBTEXT_LINE_GROUP& x = groups[g];
      if (x.groupClass == 0) continue;
      long long weight = x.groupClass == 1 ? x.peakLineLength : x.peakLineLength / 2;
      // A row of a table runs across its blank cells as well: it weighs
      // only as much as the type along it, its peak line's dark share.
      if (r.regionType == TABLE) weight = static_cast<long long>(static_cast<float>(weight) * x.peak + 0.5f);
      const float above[mapkit::kTextLineComparisons] = {
          x.above40,   x.changesAbove40,   x.maxChangesAbove40,   x.above60,    x.changesAbove60,    x.maxChangesAbove60,
          x.aboveRise, x.changesAboveRise, x.maxChangesAboveRise, x.aboveRatio, x.changesAboveRatio, x.maxChangesAboveRatio};
      const float below[mapkit::kTextLineComparisons] = {
          x.below40,   x.changesBelow40,   x.maxChangesBelow40,   x.below60,    x.changesBelow60,    x.maxChangesBelow60,
          x.belowFall, x.changesBelowFall, x.maxChangesBelowFall, x.belowRatio, x.changesBelowRatio, x.maxChangesBelowRatio};
      vote.Add(weight, above, below);
    }
  }

  // Only a finished pass changes the bed.
  for (int index : retyped) regions[index]->regionType = DRAWING;
  // The shares decide upright pages as they do turned ones: a page of one
  // column holds too few lines for the counts alone to turn it.
  pageOrientation = mapkit::DecideTextLineOrientation(vote, pageOrientation, true);
  return status = 0;
}
