// The text-row profile of the upside-down test: line records, rows and row
// descriptions.
#include "Dravik/layout/ProgenyLines.h"

namespace {

constexpr int kMinSpan = 25;

// Line `i`'s black share, with `outside` standing in before the row's first
// and after its last line.
float ShareOr(const PROJECTION_LINE_PROGENY* lines, int i, int start, int end, float outside) {
  return i < start || i >= end ? outside : lines[i].pctblackpixels;
}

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

float ProgenyMinRatioOfPctBlackPixelsMiddleThird(PROJECTION_LINE_PROGENY* lines, int from, int to) {
  const int len = to - from;
  if (len <= 0 || lines == nullptr) return 0.0f;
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
  // The longest run of region pixels; the first of equally long runs.
  int best = 0, bestStart = 0;
  for (int i = 0; i < n;) {
    if (states[i] == 0) {
      ++i;
      continue;
    }
    const int from = i;
    while (i < n && states[i] != 0) ++i;
    if (i - from > best) best = i - from, bestStart = from;
  }
  if (best < kMinSpan) return;
  line.valid = true;
  line.span = best;
  // Inside the span the runs alternate between black and non-black; each
  // run that ends before the span's end is one change.
  int runs = 0;
  for (int i = bestStart; i < bestStart + best;) {
    const unsigned char state = states[i];
    const int from = i;
    while (i < bestStart + best && states[i] == state) ++i;
    const int run = i - from;
    ++runs;
    if (state == 2) {
      line.nblackpixels += run;
      if (run > line.longestblackrun) line.longestblackrun = run;
    } else if (run > line.longestwhiterun) {
      line.longestwhiterun = run;
    }
  }
  line.ntransitions = runs - 1;
  line.pctblackpixels = static_cast<float>(line.nblackpixels) / static_cast<float>(best);
  line.transitionsperinch =
      static_cast<float>(resolution) * static_cast<float>(line.ntransitions) / static_cast<float>(best);
}

namespace {

// Calls row(start, end) for every maximal run of lines at or above `level`.
template <typename Row>
void ForEachRow(const PROJECTION_LINE_PROGENY* lines, int n, float level, Row row) {
  for (int i = 0; i < n;) {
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
  if (row.length < 1) return;

  int peakLine = start;
  for (int i = start; i < end; ++i)
    if (lines[i].pctblackpixels > row.peak) row.peak = lines[i].pctblackpixels, peakLine = i;
  row.width = lines[peakLine].span;

  // Body: the lines about the peak that keep 0.4 of it, without a gap.
  const float bodyLevel = 0.4f * row.peak;
  row.bodyStart = peakLine;
  while (row.bodyStart - 1 >= start && lines[row.bodyStart - 1].pctblackpixels >= bodyLevel) --row.bodyStart;
  row.bodyEnd = peakLine + 1;
  while (row.bodyEnd < end && lines[row.bodyEnd].pctblackpixels >= bodyLevel) ++row.bodyEnd;

  // Core: from the first to the last line that keeps 0.6 of the peak.
  const float coreLevel = 0.6f * row.peak;
  row.coreStart = start;
  row.coreEnd = start;
  bool inCore = false;
  for (int i = start; i < end; ++i)
    if (lines[i].pctblackpixels >= coreLevel) {
      if (!inCore) row.coreStart = i, inCore = true;
      row.coreEnd = i + 1;
    }

  // Edges: the steepest rise (the earliest of equal ones) and the steepest
  // fall (the latest of equal ones); outside the row the share is 0.
  float rise = 0.0f, fall = 0.0f;
  row.edgeStart = start;
  int fallLine = -1;
  for (int i = start; i < end; ++i) {
    const float up = lines[i].pctblackpixels - ShareOr(lines, i - 1, start, end, 0.0f);
    if (up > rise) rise = up, row.edgeStart = i;
    const float down = lines[i].pctblackpixels - ShareOr(lines, i + 1, start, end, 0.0f);
    if (down > 0.0f && down >= fall) fall = down, fallLine = i;
  }
  row.edgeEnd = fallLine < 0 ? end : fallLine + 1;

  // Sharp edges: near each edge, the line of ink (above 0.3 of the peak)
  // with the largest ratio to its outer neighbour; 0.01 stands in for the
  // share outside the row.
  const float sharpLevel = 0.3f * row.peak;
  float ratio = 0.0f;
  row.sharpEdgeStart = row.edgeStart;
  for (int i = row.edgeStart - 2 < start ? start : row.edgeStart - 2;
       i < (row.edgeStart + 3 < end ? row.edgeStart + 3 : end); ++i) {
    if (!(lines[i].pctblackpixels > sharpLevel)) continue;
    const float r = lines[i].pctblackpixels / ShareOr(lines, i - 1, start, end, 0.01f);
    if (r > ratio) ratio = r, row.sharpEdgeStart = i;
  }
  ratio = 0.0f;
  row.sharpEdgeEnd = row.edgeEnd;
  const int lowest = row.edgeEnd - 3 > start ? row.edgeEnd - 3 : start;
  for (int i = (row.edgeEnd + 2 < end ? row.edgeEnd + 2 : end) - 1; i >= lowest; --i) {
    if (!(lines[i].pctblackpixels > sharpLevel)) continue;
    const float r = lines[i].pctblackpixels / ShareOr(lines, i + 1, start, end, 0.01f);
    if (r > ratio) ratio = r, row.sharpEdgeEnd = i + 1;
  }

  SumSides(lines, start, end, row.bodyStart, row.bodyEnd, row.sides[kBodySplit]);
  SumSides(lines, start, end, row.coreStart, row.coreEnd, row.sides[kCoreSplit]);
  SumSides(lines, start, end, row.edgeStart, row.edgeEnd, row.sides[kEdgeSplit]);
  SumSides(lines, start, end, row.sharpEdgeStart, row.sharpEdgeEnd, row.sides[kSharpEdgeSplit]);

  if (row.length < kProgenyMinRowLines)
    row.rowClass = kShortRow;
  else if (ProgenyMinRatioOfPctBlackPixelsMiddleThird(lines, start, end) < kProgenyCleanMiddleThird)
    row.rowClass = kSplitRow;
  else
    row.rowClass = kCleanRow;
}
