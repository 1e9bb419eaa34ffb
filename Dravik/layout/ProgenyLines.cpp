// The text-row profile of the upside-down test: line records, rows and row
// descriptions.
#include "Dravik/layout/ProgenyLines.h"

#include "Dravik/mapkit/TextLineVotes.h"

namespace {

constexpr int kMinSpan = 25;

void SumSides(const PROJECTION_LINE_PROGENY* lines, int start, int end, int splitStart, int splitEnd,
              ProgenySplitSides& s) {
  s = ProgenySplitSides{};
  for (int i = start; i < splitStart; ++i) {
    s.beforeSum += lines[i].pctblackpixels;
    s.beforeTransitions += lines[i].transitionsperinch;
    if (lines[i].transitionsperinch > s.beforeMaximum) s.beforeMaximum = lines[i].transitionsperinch;
  }
  for (int i = splitEnd; i < end; ++i) {
    s.afterSum += lines[i].pctblackpixels;
    s.afterTransitions += lines[i].transitionsperinch;
    if (lines[i].transitionsperinch > s.afterMaximum) s.afterMaximum = lines[i].transitionsperinch;
  }
}

}  // namespace

// Compares the faintest line of the middle third with the darkest line of the whole row: a peak of
// 0.4 and a middle minimum of 0.1 give 0.25. A low value means that the row has a gap near its
// centre.
float ProgenyMinRatioOfPctBlackPixelsMiddleThird(PROJECTION_LINE_PROGENY* lines, int from, int to) {
  const int len = to - from;
  if (len <= 0 || lines == nullptr) return 0.0f;
  // The outer thirds are rounded up, so rows of 1, 2 or 4 lines have no middle left and return 0;
  // a row of 7 keeps one line.
  const int third = (len + 2) / 3;
  if (len - 2 * third <= 0) return 0.0f;
  float most = 0.0f;
  for (int i = from; i < to; ++i)
    if (lines[i].pctblackpixels > most) most = lines[i].pctblackpixels;
  if (most <= 0.0f) return 0.0f;
  float least = most;
  for (int i = from + third; i < to - third; ++i)
    if (lines[i].pctblackpixels < least) least = lines[i].pctblackpixels;
  return least / most;
}

void FillProgenyLine(const unsigned char* states, int n, int resolution, PROJECTION_LINE_PROGENY& line) {
  line = PROJECTION_LINE_PROGENY{};
  mapkit::LineRuns runs;
  mapkit::MeasureLineRuns(states, n, kMinSpan, runs);
  // A rejected line stays in its reset state, so its zero coverage keeps it out of rows at any
  // positive level.
  if (!runs.valid) return;
  line.valid = true;
  line.span = runs.length;
  line.nblackpixels = runs.dark;
  line.longestblackrun = runs.longestDark;
  line.longestwhiterun = runs.longestLight;
  line.ntransitions = runs.changes;
  // Both rates refer to the measured span rather than to n: 12 changes over 600 pixels at 300 per
  // inch make 6 per inch.
  line.pctblackpixels = static_cast<float>(line.nblackpixels) / static_cast<float>(runs.length);
  line.transitionsperinch =
      static_cast<float>(resolution) * static_cast<float>(line.ntransitions) / static_cast<float>(runs.length);
}

namespace {

// Calls row(start, end) for every maximal run of lines at or above `level`.
template <typename Row>
void ForEachRow(const PROJECTION_LINE_PROGENY* lines, int n, float level, Row row) {
  for (int i = 0; i < n;) {
    // The negated test is the exact opposite of the inner loop's condition. Written as a plain
    // less-than, a NaN would pass it without the inner loop advancing, and the scan would never
    // end.
    if (!(lines[i].pctblackpixels >= level)) {
      ++i;
      continue;
    }
    const int from = i;
    while (i < n && lines[i].pctblackpixels >= level) ++i;
    row(from, i);
  }
}

}  // namespace

// Rows too short to judge are counted but cannot clear the flag, and without rows it stays true.
int CountProgenyRows(PROJECTION_LINE_PROGENY* lines, int n, float level, bool& clean) {
  int count = 0;
  clean = true;
  ForEachRow(lines, n, level, [&](int from, int to) {
    ++count;
    if (to - from >= kProgenyMinRowLines &&
        ProgenyMinRatioOfPctBlackPixelsMiddleThird(lines, from, to) < kProgenyCleanMiddleThird)
      clean = false;
  });
  return count;
}

int FillProgenyRows(PROJECTION_LINE_PROGENY* lines, int n, float level, ProgenyTextRow* rows, int capacity) {
  int count = 0;
  ForEachRow(lines, n, level, [&](int from, int to) {
    // Rows beyond the capacity are counted but not written, so a result above capacity tells the
    // caller that some are missing.
    if (count < capacity) DescribeProgenyRow(lines, from, to, rows[count]);
    ++count;
  });
  return count;
}

void DescribeProgenyRow(PROJECTION_LINE_PROGENY* lines, int start, int end, ProgenyTextRow& row) {
  row = ProgenyTextRow{};
  row.start = start;
  row.end = end;
  row.length = end - start;
  // The steps below index the peak line and need at least one line; an empty row keeps its reset
  // fields apart from start, end and length.
  if (row.length < 1) return;

  mapkit::TextLineCores cores;
  mapkit::FindTextLineCores([lines](int i) { return lines[i].pctblackpixels; }, start, end, cores);
  row.peak = cores.peak;
  row.width = lines[cores.peakLine].span;
  row.bodyStart = cores.core40Start, row.bodyEnd = cores.core40End;
  row.coreStart = cores.core60Start, row.coreEnd = cores.core60End;
  row.edgeStart = cores.riseLine, row.edgeEnd = cores.fallLine;
  row.sharpEdgeStart = cores.ratioRiseLine, row.sharpEdgeEnd = cores.ratioFallLine;

  // The same row is split at four pairs of limits, from the two core levels and the two kinds of
  // edge, so that each split has its own side sums.
  SumSides(lines, start, end, row.bodyStart, row.bodyEnd, row.sides[kBodySplit]);
  SumSides(lines, start, end, row.coreStart, row.coreEnd, row.sides[kCoreSplit]);
  SumSides(lines, start, end, row.edgeStart, row.edgeEnd, row.sides[kEdgeSplit]);
  SumSides(lines, start, end, row.sharpEdgeStart, row.sharpEdgeEnd, row.sides[kSharpEdgeSplit]);

  // Length is tested first because very short rows can have a ratio of 0 merely for lack of a
  // middle third. The limits match those of CountProgenyRows, so a row classed as split here is
  // one that clears the flag there.
  if (row.length < kProgenyMinRowLines)
    row.rowClass = kShortRow;
  else if (ProgenyMinRatioOfPctBlackPixelsMiddleThird(lines, start, end) < kProgenyCleanMiddleThird)
    row.rowClass = kSplitRow;
  else
    row.rowClass = kCleanRow;
}
