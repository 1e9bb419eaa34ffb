// Ruling lines of a table candidate: every grid line's record becomes a
// label telling whether the line is part of a rule, merely dense, moderately
// filled or plain. Rules are found from data fractions, from long runs (also
// a rule slanted across several lines), widened over their dense edges, and
// promoted from dashed or broken runs of dense lines.
#include <algorithm>
#include <cmath>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

namespace {

// The lowest data fraction at which a line can become a rule by its fullness alone. Rules found
// from long or broken runs need not reach it.
constexpr double kRuleFloor = 0.833333;
constexpr double kRuleCeiling = 0.9128707466010728;  // the square root of the floor
constexpr double kLongRunShare = 0.666666;

// The run of lines labelled `label` ending right before `s` (its first line;
// s when line s - 1 has another label), not below `first`.
int WalkBack(const int* labels, int s, int first, int label) {
  int k = s;
  while (k - 1 >= first && labels[k - 1] == label) --k;
  return k;
}

// From line e + 1 (line e itself is passed over): e when line e + 1 has
// another label, else one past the run of `label` lines starting there;
// never at or beyond `end`.
int WalkForward(const int* labels, int e, int end, int label) {
  if (e + 1 >= end || labels[e + 1] != label) return e;
  int k = e + 1;
  while (k < end && labels[k] == label) ++k;
  return k;
}

// Holds the limits of a block [s, e) within `thin` lines of it.
void CapLimits(int s, int e, int thin, int& low, int& high) {
  // Each side is capped separately, counting the block itself, and never cuts into the block. For
  // [10, 12) and thin = 4, high is at most 14 and low at least 8. A block of thin lines or more
  // gets no margin at all.
  if (high - s > thin) high = std::max(s + thin, e);
  if (e - low > thin) low = std::min(e - thin, s);
}

// The steepest rise before the block and the steepest fall after it, with
// the search starting at a and ending at b, inside [first, end).
void SteepestEdges(const TABLE_DATA_ARRAY* lines, int s, int e, int a, int b, int first, int end, int& newStart,
                   int& newEnd) {
  int k0, candidate;
  double best;
  // When the search reaches the first usable line there is no line before it to compare with, so
  // that line's own fraction stands for the rise into it.
  if (a - 1 <= first) {
    k0 = first;
    best = lines[first].dataFraction;
    candidate = first;
  } else {
    k0 = a - 1;
    best = 0.0;
    candidate = s;
  }
  for (int k = k0; k <= s - 1; ++k) {
    const double d = lines[k + 1].dataFraction - lines[k].dataFraction;
    if (d > best) {
      best = d;
      candidate = k + 1;
    }
  }
  newStart = std::min(candidate, s);

  int bEnd = b + 1;
  if (bEnd >= end) bEnd = end - 1;
  if (bEnd == end - 1) {
    best = lines[end - 1].dataFraction;
    candidate = end - 1;
  } else {
    best = 0.0;
    candidate = e;
  }
  // Each step reads line k - 1, so k must start at 1 or above even for a block ending at 0.
  for (int k = std::max(e, 1); k <= bEnd; ++k) {
    const double d = lines[k - 1].dataFraction - lines[k].dataFraction;
    if (d > best) {
      best = d;
      candidate = k;
    }
  }
  newEnd = std::max(candidate, e);
}

// A block [s, e) just labelled rule gives way to rules touching it: the
// weaker of the two lines where they meet becomes dense.
void SeparateTouchingRules(const TABLE_DATA_ARRAY* lines, int* labels, int s, int e, int first, int end) {
  // Rules are later counted as runs of rule lines, so two that touch would count as one thick rule
  // without a dense line between them. Ink counts decide, and on a tie the earlier line gives way
  // at both ends of the block.
  if (s - 1 >= first && s < end && labels[s - 1] == kTableRuleLine) {
    if (lines[s].dataPixelCount < lines[s - 1].dataPixelCount)
      labels[s] = kTableDenseLine;
    else
      labels[s - 1] = kTableDenseLine;
  }
  if (e < end && e - 1 >= first && labels[e] == kTableRuleLine) {
    if (lines[e].dataPixelCount >= lines[e - 1].dataPixelCount)
      labels[e - 1] = kTableDenseLine;
    else
      labels[e] = kTableDenseLine;
  }
}

// Whether a rule covering `covered` steps of a line `lineLength` long is
// long enough: two thirds of the line, or less of it the more inches it
// runs.
bool RuleLengthSuffices(int covered, int lineLength, int inch) {
  // With an inch of 200 pixels, 800 covered steps of a 1700-step line are only 0.47 of it but four
  // inches, which suffices. 400 of 800 steps are a larger share, 0.5, but only two inches, and
  // fail.
  if (lineLength <= 0) return false;
  const double ratio = static_cast<double>(covered) / lineLength;
  return ratio >= kLongRunShare || (ratio >= 0.6 && covered >= 2 * inch) ||
         (ratio >= 0.533333 && covered >= 3 * inch) || (ratio >= 0.466666 && covered >= 4 * inch);
}

// The first and one past the last line crossing at least `minimum` pixels;
// both 0 when none does.
void LineRange(const TABLE_DATA_ARRAY* lines, int count, int minimum, int& first, int& end) {
  // Only the two ends are sure to reach the minimum. Shorter lines can lie between them, so a
  // caller must test each line again.
  first = end = 0;
  bool found = false;
  for (int k = 0; k < count; ++k)
    if (lines[k].pixelCount >= minimum) {
      if (!found) first = k;
      end = k + 1;
      found = true;
    }
}

}  // namespace

int ScanBedAnalysis::TableThinExtent() const {
  // The thickness limit in grid lines that the rule steps share, at least 1. A mean resolution of
  // 200 gives 8.
  const int mean = (xResolution + yResolution + 1) / 2;
  return std::max(1, RoundedValue(0.04 * std::max(1.0, static_cast<double>(mean))));
}

int ScanBedAnalysis::TableStaircaseRun() const {
  // A deskewed line shifts by one pixel across the pad every 1/t steps, which breaks a straight
  // run of ink there. Half that distance is returned: a tangent of 0.01 gives 50. For hardly any
  // skew, or a tangent that is not a number, the result is so large that it sets no practical
  // limit.
  const double t = std::fabs(tableTanSkew);
  if (!(t > 0.000001)) return 1 << 30;
  return std::max(1, static_cast<int>(std::min(0.5 / t, 1e9)));
}

int ScanBedAnalysis::TableInch() const {
  const int mean = (xResolution + yResolution + 1) / 2;
  return std::max(1, RoundedValue(std::max(1.0, static_cast<double>(mean))));
}

// Gives every line a first label from its data fraction, then lets three steps correct the labels
// in place. Their order matters: the extents step widens the rules already found, and the
// broken-rule step looks only at dense blocks that are still left.
int ScanBedAnalysis::IterativelyCharacterizeTableProjections(TABLE_DATA_ARRAY* rows, int rowCount,
                                                             TABLE_DATA_ARRAY* columns, int columnCount,
                                                             int /*orientation*/, int* rowLabels,
                                                             int* columnLabels) {
  if (rowCount < 1 || columnCount < 1 || rows == nullptr || columns == nullptr || rowLabels == nullptr ||
      columnLabels == nullptr)
    return 0;
  std::fill(rowLabels, rowLabels + rowCount, kTablePlainLine);
  std::fill(columnLabels, columnLabels + columnCount, kTablePlainLine);

  struct Direction {
    TABLE_DATA_ARRAY* lines;
    int count;
    int* labels;
    int minPixels, first, end;
    double low, mid, threshold;
  };
  // A row crosses the columns and a column the rows, so the least number of pixels for a line to
  // be judged comes from the other direction's count.
  Direction d[2] = {{rows, rowCount, rowLabels, RoundedValue(kLongRunShare * columnCount), 0, 0, 0, 0, 0},
                    {columns, columnCount, columnLabels, RoundedValue(kLongRunShare * rowCount), 0, 0, 0, 0, 0}};
  for (Direction& x : d) {
    LineRange(x.lines, x.count, x.minPixels, x.first, x.end);
    double smallest = 1.0;
    for (int k = x.first; k < x.end; ++k) smallest = std::min(smallest, x.lines[k].dataFraction);
    // The limits follow the emptiest line of the range. If that is 0.02, low is 0.07 and mid 0.15:
    // a line at 0.1 is moderate and one at 0.2 dense. If it is 0.3, low and mid are both 0.35 and
    // no line becomes moderate.
    x.low = smallest + 0.05;
    x.mid = x.low > 0.15 ? x.low : 0.15;
  }
  for (Direction& x : d) {
    status = AdjustTableRuleThresholdIfNecessary(x.lines, x.count, x.threshold);
    if (status == -1) return -1;
  }
  for (Direction& x : d)
    for (int k = x.first; k < x.end; ++k) {
      const TABLE_DATA_ARRAY& line = x.lines[k];
      // Lines that cross too few candidate pixels stay plain here even inside the range, since a
      // few ink pixels would already give them a high fraction.
      if (line.pixelCount < x.minPixels) continue;
      if (line.dataFraction >= x.threshold)
        x.labels[k] = kTableRuleLine;
      else if (line.dataFraction >= x.mid)
        x.labels[k] = kTableDenseLine;
      else if (line.dataFraction >= x.low)
        x.labels[k] = kTableModerateLine;
    }

  // This step gets the full line counts, while the two after it are held to the ranges of
  // sufficiently long lines.
  status = GenerateTableRulesBasedOnLongestRunElement(rows, rowCount, columns, columnCount, rowLabels, columnLabels);
  if (status == -1) return -1;
  status = GenerateTableRulesBasedOnExtents(rows, d[0].first, d[0].end, columns, d[1].first, d[1].end, rowLabels,
                                            columnLabels);
  if (status == -1) return -1;
  status = GenerateBrokenTableRules(rows, d[0].first, d[0].end, columns, d[1].first, d[1].end, rowLabels,
                                    columnLabels, rowCount, columnCount);
  if (status == -1) return -1;
  return 0;
}

// Chooses the fullness that separates rules from nearly full text lines, from how the fractions of
// this direction are distributed. Without a line at or above the floor, the floor itself is
// returned.
int ScanBedAnalysis::AdjustTableRuleThresholdIfNecessary(TABLE_DATA_ARRAY* lines, int count, double& threshold) {
  threshold = kRuleFloor;
  if (lines == nullptr || count < 1) return 0;
  int m = 0;
  double sum = 0.0, largest = 0.0;
  for (int k = 0; k < count; ++k)
    if (lines[k].dataFraction >= kRuleFloor) {
      ++m;
      sum += lines[k].dataFraction;
      largest = std::max(largest, lines[k].dataFraction);
    }
  if (m == 0) return 0;
  const double mean = sum / m;
  double squares = 0.0;
  for (int k = 0; k < count; ++k)
    if (lines[k].dataFraction >= kRuleFloor) squares += (lines[k].dataFraction - mean) * (lines[k].dataFraction - mean);
  const double deviation = std::sqrt(squares / m);

  // With at least one line above the ceiling, real rules are likely present, and the threshold is
  // looked for in an empty stretch of the histogram. The mean and deviation serve only the other
  // case.
  if (largest > kRuleCeiling) {
    AnalysisBuffer<int> histogram = MakeAnalysisBuffer<int>(100);
    if (!histogram) return -1;
    std::fill(histogram.get(), histogram.get() + 100, 0);
    for (int k = 0; k < count; ++k) {
      // Bins are whole percents, with everything that rounds to 99 or more in the last one, so a
      // completely full line does not index past the array.
      int bin = RoundedValue(100.0 * lines[k].dataFraction);
      if (bin < 1) bin = 0;
      if (bin > 98) bin = 99;
      ++histogram[bin];
    }
    // The longest gap of empty bins from bin 83 on; the first of the longest.
    int gapStart = -1, gapEnd = -1, longest = 0;
    for (int i = 83; i < 100;) {
      if (histogram[i] != 0) {
        i += 2;
        continue;
      }
      int j = i;
      while (j < 100 && histogram[j] == 0) ++j;
      if (j - i > longest) {
        longest = j - i;
        gapStart = i;
        gapEnd = j;
      }
      i = j + 1;
    }
    // The threshold is the middle of the gap: bins 86 to 91 empty with 92 occupied give (86 + 92)
    // / 200 = 0.89. A gap that starts above bin 90 is ignored and the floor stays in force.
    if (gapStart >= 0 && gapStart <= 90)
      threshold = std::clamp((gapStart + gapEnd) / 200.0, kRuleFloor, kRuleCeiling);
    return 0;
  }
  // No line exceeds the ceiling here. Two lines at 0.85 and 0.87 have mean 0.86 and deviation
  // 0.01, so the threshold rises to the ceiling and neither becomes a rule by its fullness.
  if (mean + deviation <= kRuleCeiling) threshold = kRuleCeiling;
  if (mean + deviation >= 1.0) {
    if (2.0 * mean <= 1.746203746601073) threshold = 0.8731018733005365;
  } else if (mean - deviation <= kRuleFloor) {
    threshold = kRuleCeiling;
  }
  return 0;
}

// Finds rules whose ink is continuous although no single line is full enough, as when a slanted
// rule crosses several lines. A qualifying line only opens a candidate;
// FindAndValidatePeakProgressionRange decides whether it is a rule and which lines it takes.
int ScanBedAnalysis::GenerateTableRulesBasedOnLongestRunElement(TABLE_DATA_ARRAY* rows, int rowCount,
                                                                TABLE_DATA_ARRAY* columns, int columnCount,
                                                                int* rowLabels, int* columnLabels) {
  const int thin = TableThinExtent();
  const int inch = TableInch();
  struct Direction {
    TABLE_DATA_ARRAY* lines;
    int count;
    int* labels;
    int lineLength;
  };
  const Direction d[2] = {{rows, rowCount, rowLabels, columnCount}, {columns, columnCount, columnLabels, rowCount}};
  for (const Direction& x : d) {
    if (x.lines == nullptr || x.labels == nullptr || x.count < 1) continue;
    // A rule's run along a deskewed line ends at its staircase step: the
    // inch is held to half that step.
    const int minRun = std::max(1, RoundedValue(0.1 * x.lineLength));
    const int longRun = std::min(inch, TableStaircaseRun());
    // Both lengths must be reached. With an inch of 200, a tangent of 0.01 and lines of 1000
    // steps, the staircase lowers the inch to 50, but the tenth of the line still asks for a run
    // of 100.
    auto qualifies = [&](int k) { return x.lines[k].longestRun >= minRun && x.lines[k].longestRun >= longRun; };
    int r = 0;
    while (r < x.count) {
      while (r < x.count && !qualifies(r)) ++r;
      if (r >= x.count) break;
      int last = r + 1;
      // Lines that do not qualify may lie between those that do, so that one slanted rule is not
      // split into several candidates.
      for (int k = r + 2; k < std::min(r + 2 + thin, x.count); ++k)
        if (qualifies(k)) last = k;
      bool valid = false;
      int start = 0, end = 0;
      status = FindAndValidatePeakProgressionRange(x.lines, r, last, std::max(0, r - thin),
                                                   std::min(x.count, last + thin), x.count, valid, start, end,
                                                   x.lineLength);
      if (status == -1) return -1;
      // `last` is greater than r, so a rejected candidate still moves the search forward.
      if (!valid || start < 0) {
        r = last;
        continue;
      }
      end = std::min(end, x.count);
      for (int k = start; k < end; ++k) x.labels[k] = kTableRuleLine;
      // Touching rules: the lighter line where they meet becomes dense,
      // unless it is itself nearly full.
      if (start - 1 >= 0 && start < x.count && x.labels[start - 1] == kTableRuleLine) {
        if (x.lines[start].dataPixelCount < x.lines[start - 1].dataPixelCount) {
          if (x.lines[start].dataFraction < kLongRunShare) x.labels[start] = kTableDenseLine;
        } else if (x.lines[start - 1].dataFraction < kLongRunShare) {
          x.labels[start - 1] = kTableDenseLine;
        }
      }
      if (end < x.count && end - 1 >= 0 && x.labels[end] == kTableRuleLine) {
        if (x.lines[end].dataPixelCount < x.lines[end - 1].dataPixelCount) {
          if (x.lines[end].dataFraction < kLongRunShare) x.labels[end] = kTableDenseLine;
        } else if (x.lines[end - 1].dataFraction < kLongRunShare) {
          x.labels[end - 1] = kTableDenseLine;
        }
      }
      // The accepted range may lie wholly before r, because the search window starts up to thin
      // lines earlier. Without the r + 1 the same candidate could be taken again forever.
      r = std::max(end, r + 1);
    }
    // A thin rule that falls across two lines, neither of them a rule on
    // its own: each holds a good part of it, and their joined ink runs as
    // long as a slanted rule's progression must.
    for (int k = 0; k + 1 < x.count; ++k) {
      if (x.labels[k] == kTableRuleLine || x.labels[k + 1] == kTableRuleLine) continue;
      if (x.lines[k].dataFraction < 0.25 || x.lines[k + 1].dataFraction < 0.25) continue;
      if (!RuleLengthSuffices(x.lines[k].pairRun, x.lineLength, inch)) continue;
      x.labels[k] = x.labels[k + 1] = kTableRuleLine;
      ++k;
    }
  }
  return 0;
}

// A slanted rule shows as longest runs that shift steadily in one direction from line to line. The
// method looks for such a progression near the candidate, measures the length its runs cover
// together, and otherwise accepts a single line with a long enough run. Past the opening checks,
// line numbers are relative to low until start and end are set.
int ScanBedAnalysis::FindAndValidatePeakProgressionRange(TABLE_DATA_ARRAY* lines, int first, int last, int low,
                                                         int high, int count, bool& valid, int& start, int& end,
                                                         int lineLength) {
  valid = false;
  start = end = low;
  if (lines == nullptr) return 0;
  low = std::max(low, 0);
  high = std::min(high, count);
  const int w = high - low;
  if (w < 1) return 0;
  const int candFirst = first - low, candLast = last - low;
  auto runStart = [&](int k) { return lines[low + k].longestRunStart; };
  auto runEnd = [&](int k) { return lines[low + k].longestRunStart + lines[low + k].longestRun; };
  auto runLength = [&](int k) { return lines[low + k].longestRun; };
  // Zero or negative means that the stretch shares no line with the candidate.
  auto overlap = [&](int a, int e) { return std::min(e, candLast) - std::max(a, candFirst); };

  AnalysisBuffer<unsigned char> right = MakeAnalysisBuffer<unsigned char>(w);
  AnalysisBuffer<unsigned char> left = MakeAnalysisBuffer<unsigned char>(w);
  if (!right || !left) return -1;
  std::fill(right.get(), right.get() + w, 0);
  std::fill(left.get(), left.get() + w, 0);
  // Both ends of the run must move the same way, so a run that merely grows or shrinks around the
  // other does not count as a shift. Each moving pair flags both its lines.
  for (int k = 0; k + 1 < w; ++k) {
    if (runStart(k + 1) > runStart(k) && runEnd(k + 1) > runEnd(k)) right[k] = right[k + 1] = 1;
    if (runStart(k + 1) < runStart(k) && runEnd(k + 1) < runEnd(k)) left[k] = left[k + 1] = 1;
  }

  // Keeps the flagged runs that overlap the candidate, cut at pairs that do
  // not move their way, and gives the one whose runs sum longest.
  auto chooseRun = [&](unsigned char* flags, bool rightward, int& bestA, int& bestE) {
    auto moves = [&](int k) {
      return rightward ? runStart(k + 1) > runStart(k) && runEnd(k + 1) > runEnd(k)
                       : runStart(k + 1) < runStart(k) && runEnd(k + 1) < runEnd(k);
    };
    for (int a = 0; a < w;) {
      if (!flags[a]) {
        ++a;
        continue;
      }
      int e = a;
      while (e < w && flags[e]) ++e;
      if (overlap(a, e) <= 0) {
        std::fill(flags + a, flags + e, 0);
      } else {
        int pieceA = a, bestPieceA = -1, bestPieceE = -1, bestOverlap = 0;
        bool broken = false;
        for (int k = a; k < e; ++k) {
          if (k + 1 < e && moves(k)) continue;
          if (k + 1 < e) broken = true;
          const int o = overlap(pieceA, k + 1);
          if (o > bestOverlap) {
            bestOverlap = o;
            bestPieceA = pieceA;
            bestPieceE = k + 1;
          }
          pieceA = k + 1;
        }
        if (broken && bestOverlap > 0) {
          std::fill(flags + a, flags + e, 0);
          std::fill(flags + bestPieceA, flags + bestPieceE, 1);
        }
      }
      a = e;
    }
    // Of the stretches still flagged, the one with the largest sum of run lengths wins. If none is
    // left the sum is 0 and the bounds stay -1, which the caller must test before using them.
    long bestSum = 0;
    bestA = bestE = -1;
    for (int a = 0; a < w;) {
      if (!flags[a]) {
        ++a;
        continue;
      }
      int e = a;
      long sum = 0;
      while (e < w && flags[e]) sum += runLength(e++);
      if (sum > bestSum) {
        bestSum = sum;
        bestA = a;
        bestE = e;
      }
      a = e;
    }
    return bestSum;
  };
  int rightA, rightE, leftA, leftE;
  const long rightSum = chooseRun(right.get(), true, rightA, rightE);
  const long leftSum = chooseRun(left.get(), false, leftA, leftE);

  const int inch = TableInch();
  if (rightSum >= 1 || leftSum >= 1) {
    const bool useLeft = leftSum > rightSum;
    const int a = useLeft ? leftA : rightA, e = useLeft ? leftE : rightE;
    // Steps shared by neighbouring runs are counted once. Going right, runs [0, 100), [90, 200)
    // and [210, 300) give 100 + 100 + 90 = 290; on a line of 400 steps that is 0.725, enough for a
    // rule. Going left mirrors this at the start of each run.
    long covered = runLength(a);
    for (int k = a + 1; k < e; ++k) {
      if (!useLeft)
        covered += runStart(k) < runEnd(k - 1) ? runEnd(k) - runEnd(k - 1) : runLength(k);
      else
        covered += runStart(k - 1) < runEnd(k) ? runStart(k - 1) - runStart(k) : runLength(k);
    }
    if (lineLength > 0) {
      if (RuleLengthSuffices(static_cast<int>(covered), lineLength, inch)) {
        valid = true;
        start = low + a;
        end = low + e;
      }
    }
  }
  // Without a valid progression only the candidate's own lines are tried. The best of them must
  // cover two thirds of its length, with no allowance for length in inches, and becomes a rule one
  // line thick.
  if (!valid) {
    int best = -1, bestRun = 0;
    for (int k = std::max(candFirst, 0); k < std::min(candLast, w); ++k)
      if (runLength(k) > bestRun) {
        bestRun = runLength(k);
        best = k;
      }
    if (best >= 0 && lineLength > 0 && static_cast<double>(bestRun) / lineLength >= kLongRunShare) {
      valid = true;
      start = low + best;
      end = low + best + 1;
    }
  }
  return 0;
}

// A rule's stroke often fades into dense or moderate lines at its sides. Each rule no thicker than
// thin is moved out to where the fullness changes most sharply; thicker ones keep their extent.
int ScanBedAnalysis::GenerateTableRulesBasedOnExtents(TABLE_DATA_ARRAY* rows, int rowFirst, int rowEnd,
                                                      TABLE_DATA_ARRAY* columns, int columnFirst, int columnEnd,
                                                      int* rowLabels, int* columnLabels) {
  const int thin = TableThinExtent();
  struct Direction {
    TABLE_DATA_ARRAY* lines;
    int first, end;
    int* labels;
  };
  const Direction d[2] = {{rows, rowFirst, rowEnd, rowLabels}, {columns, columnFirst, columnEnd, columnLabels}};
  for (const Direction& x : d) {
    if (x.lines == nullptr || x.labels == nullptr || x.first < 0) continue;
    int s = x.first;
    while (s < x.end) {
      if (x.labels[s] != kTableRuleLine) {
        ++s;
        continue;
      }
      int e = s;
      while (e < x.end && x.labels[e] == kTableRuleLine) ++e;
      int lowDense = WalkBack(x.labels, s, x.first, kTableDenseLine);
      int highDense = WalkForward(x.labels, e, x.end, kTableDenseLine);
      // The moderate walk starts where the dense walk ended, so its limits lie at or beyond the
      // dense ones. All four are then capped, to keep a rule from spreading into the text beside
      // it.
      int lowModerate = WalkBack(x.labels, lowDense, x.first, kTableModerateLine);
      int highModerate = WalkForward(x.labels, highDense, x.end, kTableModerateLine);
      CapLimits(s, e, thin, lowDense, highDense);
      CapLimits(s, e, thin, lowModerate, highModerate);
      int resume = std::max(highModerate, e);
      if (e - s <= thin) {
        int newStart = s, newEnd = e;
        // Moderate lines alone do not widen a rule: a dense margin must have been found first. The
        // moderate limits are then used only if they reach further than the dense ones.
        if (highDense - lowDense > e - s) {
          if (highModerate - lowModerate > highDense - lowDense)
            SteepestEdges(x.lines, s, e, lowModerate, highModerate, x.first, x.end, newStart, newEnd);
          else
            SteepestEdges(x.lines, s, e, lowDense, highDense, x.first, x.end, newStart, newEnd);
        }
        for (int k = newStart; k < newEnd; ++k) x.labels[k] = kTableRuleLine;
        SeparateTouchingRules(x.lines, x.labels, newStart, newEnd, x.first, x.end);
        // The steepest fall may lie one line past the moderate walk; the
        // widened rule is not examined again as a rule touching itself.
        resume = std::max(resume, newEnd);
      }
      s = resume;
    }
  }
  return 0;
}

// Looks for dashed rules and rules broken up by scanning, which are too empty to pass as full and
// have no long run. A thin dense block becomes a rule if it stands out from the emptier lines
// around it and its ink lies close together.
int ScanBedAnalysis::GenerateBrokenTableRules(TABLE_DATA_ARRAY* rows, int rowFirst, int rowEnd,
                                              TABLE_DATA_ARRAY* columns, int columnFirst, int columnEnd,
                                              int* rowLabels, int* columnLabels, int rowCount, int columnCount) {
  const int thin = TableThinExtent();
  const int inch = TableInch();
  rowFirst = std::clamp(rowFirst, 0, std::max(rowCount, 0));
  rowEnd = std::clamp(rowEnd, 0, std::max(rowCount, 0));
  columnFirst = std::clamp(columnFirst, 0, std::max(columnCount, 0));
  columnEnd = std::clamp(columnEnd, 0, std::max(columnCount, 0));
  // Both directions need at least an inch of usable lines, otherwise neither is examined.
  if (rowEnd - rowFirst < inch || columnEnd - columnFirst < inch) return 0;
  struct Direction {
    TABLE_DATA_ARRAY* lines;
    int first, end, count;
    int* labels;
  };
  const Direction d[2] = {{rows, rowFirst, rowEnd, rowCount, rowLabels},
                          {columns, columnFirst, columnEnd, columnCount, columnLabels}};
  for (const Direction& x : d) {
    if (x.lines == nullptr || x.labels == nullptr) continue;
    int s = x.first;
    while (s < x.end) {
      if (x.labels[s] != kTableDenseLine) {
        ++s;
        continue;
      }
      int e = s;
      while (e < x.end && x.labels[e] == kTableDenseLine) ++e;
      int lowModerate = WalkBack(x.labels, s, x.first, kTableModerateLine);
      int highModerate = WalkForward(x.labels, e, x.end, kTableModerateLine);
      CapLimits(s, e, thin, lowModerate, highModerate);
      const int resume = std::max(highModerate, e);
      // A dense block thicker than thin is passed over whole as text, together with the moderate
      // lines found beside it.
      if (e - s > thin) {
        s = resume;
        continue;
      }
      int blockStart = s, blockEnd = e;
      if (highModerate - lowModerate > e - s)
        SteepestEdges(x.lines, s, e, lowModerate, highModerate, x.first, x.end, blockStart, blockEnd);
      int valleyStart, valleyStartEnd, valleyEndStart, valleyEnd;
      // The valleys are read from the labels around the block, so this must come before the block
      // is relabelled.
      DetermineValleysAroundPutativeBrokenRule(valleyStart, valleyStartEnd, valleyEndStart, valleyEnd, blockStart,
                                               blockEnd, x.first, x.end, x.lines, x.labels, x.count);
      bool viable = false;
      DetermineViabilityOfPutativeBrokenRule(valleyStart, valleyStartEnd, valleyEndStart, valleyEnd, blockStart,
                                             blockEnd, x.first, x.end, x.lines, x.count, viable);
      if (viable) {
        for (int k = blockStart; k < blockEnd; ++k) x.labels[k] = kTableRuleLine;
        SeparateTouchingRules(x.lines, x.labels, blockStart, blockEnd, x.first, x.end);
      }
      s = resume;
    }
  }
  return 0;
}

// A valley is the stretch of emptier lines next to the block: moderate lines followed by plain
// ones, or plain lines alone. Moderate lines beyond plain ones are not included, and a dense or
// rule neighbour leaves the valley on that side empty.
int ScanBedAnalysis::DetermineValleysAroundPutativeBrokenRule(int& valleyStart, int& valleyStartEnd,
                                                              int& valleyEndStart, int& valleyEnd, int ruleStart,
                                                              int ruleEnd, int low, int high,
                                                              TABLE_DATA_ARRAY* /*lines*/, int* labels, int count) {
  valleyStart = valleyStartEnd = ruleStart;
  valleyEnd = valleyEndStart = ruleEnd;
  if (labels == nullptr) return 0;
  const int lo = std::max(low, 0), hi = std::min(high, count);
  // Outside the range the label is -1, which equals none of the labels, so the walks below stop at
  // the edges without bounds tests of their own.
  auto labelAt = [&](int k) { return k >= lo && k < hi ? labels[k] : -1; };
  int k = ruleStart - 1;
  if (labelAt(k) == kTableModerateLine) {
    while (labelAt(k) == kTableModerateLine) --k;
    while (labelAt(k) == kTablePlainLine) --k;
    valleyStart = k + 1;
  } else if (labelAt(k) == kTablePlainLine) {
    while (labelAt(k) == kTablePlainLine) --k;
    valleyStart = k + 1;
  }
  k = ruleEnd;
  if (labelAt(k) == kTableModerateLine) {
    while (labelAt(k) == kTableModerateLine) ++k;
    while (labelAt(k) == kTablePlainLine) ++k;
    valleyEnd = k;
  } else if (labelAt(k) == kTablePlainLine) {
    while (labelAt(k) == kTablePlainLine) ++k;
    valleyEnd = k;
  }
  return 0;
}

// Compares the block with its two valleys taken together, on density and on fullest line, and adds
// up points. More than half of the ten points and closely spaced ink are both required.
int ScanBedAnalysis::DetermineViabilityOfPutativeBrokenRule(int valleyStart, int /*valleyStartEnd*/,
                                                            int /*valleyEndStart*/, int valleyEnd, int ruleStart,
                                                            int ruleEnd, int low, int high, TABLE_DATA_ARRAY* lines,
                                                            int count, bool& viable) {
  viable = false;
  if (lines == nullptr) return 0;
  const int lo = std::max(low, 0), hi = std::min(high, count);
  // The upper limit is kept from falling below the lower one, since clamp needs ordered limits.
  // Clipping may leave the block or a valley empty.
  auto clip = [&](int v) { return std::clamp(v, lo, std::max(lo, hi)); };
  valleyStart = clip(valleyStart);
  valleyEnd = clip(valleyEnd);
  ruleStart = clip(ruleStart);
  ruleEnd = clip(ruleEnd);

  auto measure = [&](int a, int e, long& data, long& pixels, double& peak) {
    for (int k = a; k < e; ++k) {
      data += lines[k].dataPixelCount;
      pixels += lines[k].pixelCount;
      peak = std::max(peak, lines[k].dataFraction);
    }
  };
  long innerData = 0, innerPixels = 0, outerData = 0, outerPixels = 0;
  double innerPeak = 0.0, outerPeak = 0.0;
  measure(ruleStart, ruleEnd, innerData, innerPixels, innerPeak);
  measure(valleyStart, ruleStart, outerData, outerPixels, outerPeak);
  measure(ruleEnd, valleyEnd, outerData, outerPixels, outerPeak);
  const double innerDensity = innerPixels > 0 ? static_cast<double>(innerData) / innerPixels : 0.0;
  const double outerDensity = outerPixels > 0 ? static_cast<double>(outerData) / outerPixels : 0.0;
  // An empty block gets ratios of 0, which earn four points, but none for density or peak, so it
  // cannot pass. Empty valleys also give 0 and so count fully in the block's favour.
  const double densityRatio = innerDensity >= 0.000001 ? outerDensity / innerDensity : 0.0;
  const double peakRatio = innerPeak >= 0.000001 ? outerPeak / innerPeak : 0.0;

  // Block density 0.4 and peak 0.45 earn 1 point each, and their sum 0.85 earns 2. Valley density
  // 0.14 gives a ratio of 0.35 for 2 points, and valley peak 0.2 a ratio of 0.44 for 1. The total
  // of 7 passes.
  int score = innerDensity >= 0.45 ? 2 : innerDensity >= 0.3 ? 1 : 0;
  score += innerPeak >= 0.5 ? 2 : innerPeak >= 0.4 ? 1 : 0;
  score += innerDensity + innerPeak >= 0.8 ? 2 : innerDensity + innerPeak >= 0.6 ? 1 : 0;
  score += densityRatio <= 0.375 ? 2 : densityRatio <= 0.5 ? 1 : 0;
  score += peakRatio <= 0.4 ? 2 : peakRatio <= 0.5 ? 1 : 0;
  // The pieces of a dashed rule, or of one broken by scanning, lie close:
  // along the block's fullest line the blank between them averages at most
  // a twelfth of an inch. The aligned edges of a row of boxes are far
  // apart.
  int fullest = ruleStart;
  for (int k = ruleStart; k < ruleEnd; ++k)
    if (lines[k].dataFraction > lines[fullest].dataFraction) fullest = k;
  const TABLE_DATA_ARRAY& line = lines[std::min(fullest, std::max(count - 1, 0))];
  const int twelfth = std::max(1, RoundedValue(0.0833333 * TableInch()));
  // The blank steps of the line are set against its number of ink runs. With an inch of 200,
  // twelfth is 17: 150 blank steps pass with 10 runs, which allow 170, but not with 8, which allow
  // 136. A line with no counted run is treated as having one.
  const bool close = line.pixelCount - line.dataPixelCount <= static_cast<long>(twelfth) * std::max(line.runCount, 1);
  viable = score > 5 && close;
  return 0;
}
