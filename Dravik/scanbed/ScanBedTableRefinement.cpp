// Refinement of a table candidate's line labels once the rules are found:
// the thin rule size from the commonest rule width, rules inside regular
// blocks of dense lines given back to text, rules split by one line joined
// and thin ones widened to their stroke, rules with an inner valley turned to
// text, and the summary of what is left.
#include <algorithm>
#include <array>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

namespace {

// Calls fn(s, e) for every run of `label` lines [s, e).
template <typename Fn>
void ForEachRun(const int* labels, int count, int label, Fn&& fn) {
  // The end of the run is found before fn is called and the scan goes on from there, so fn may
  // relabel the lines of its own run. With a count of 0 the labels are not read, and may be null.
  for (int s = 0; s < count;) {
    if (labels[s] != label) {
      ++s;
      continue;
    }
    int e = s;
    while (e < count && labels[e] == label) ++e;
    fn(s, e);
    s = e;
  }
}

// A half-open stretch [start, end) of lines. firstRule and lastRule are offsets from start, not
// line numbers, and both are -1 when the stretch holds no rule line.
struct LineGroup {
  int start, end, ruleLines, firstRule, lastRule;
};

// One direction's lines with their labels.
struct LabelledLines {
  TABLE_DATA_ARRAY* lines;
  int* labels;
  int count;
  bool Usable() const { return lines != nullptr && labels != nullptr && count >= 1; }
};

// The rows, then the columns.
std::array<LabelledLines, 2> BothDirections(TABLE_DATA_ARRAY* rows, int* rowLabels, int rowCount,
                                            TABLE_DATA_ARRAY* columns, int* columnLabels, int columnCount) {
  return {{{rows, rowLabels, rowCount}, {columns, columnLabels, columnCount}}};
}

}  // namespace

// Starts from a default and replaces it only when the run widths of both directions together form
// one clear peak. The new size may be smaller than the default as well as larger. Only running out
// of memory returns -1; too little evidence returns 0 with the default in place.
int ScanBedAnalysis::CalculateThinRuleSize(int* rowLabels, int rowCount, int* columnLabels, int columnCount,
                                           int resolution, int& thin, int ruleLabel) {
  resolution = std::max(resolution, 1);
  thin = std::max(1, 2 * RoundedValue(0.04 * resolution));
  int n = 0, longest = 0;
  const int* labels[2] = {rowLabels, columnLabels};
  // A null label array gets a count of 0, which keeps both passes over the runs from reading it.
  const int counts[2] = {rowLabels ? std::max(rowCount, 0) : 0, columnLabels ? std::max(columnCount, 0) : 0};
  for (int d = 0; d < 2; ++d)
    ForEachRun(labels[d], counts[d], ruleLabel, [&](int s, int e) {
      ++n;
      longest = std::max(longest, e - s);
    });
  // Fewer than six runs are too few for a histogram, and when no run exceeds the default there is
  // nothing to correct.
  if (n <= 5 || longest <= thin) return 0;
  AnalysisBuffer<int> h = MakeAnalysisBuffer<int>(longest + 1);
  if (!h) return -1;
  std::fill(h.get(), h.get() + longest + 1, 0);
  for (int d = 0; d < 2; ++d) ForEachRun(labels[d], counts[d], ruleLabel, [&](int s, int e) { ++h[e - s]; });
  int limit = std::min(RoundedValue(0.125 * std::min(rowCount, columnCount)), RoundedValue(0.125 * resolution));
  if (limit <= thin) return 0;
  // The histogram ends at bin `longest`, and the walk to the right below reads up to bin `limit`,
  // so the limit must not pass it.
  limit = std::min(limit, longest);
  // No run has width 0, so bin 0 is empty. If bins 1 to limit are empty too, the mode stays 0, the
  // peak sums to 0 and thin keeps its default. Equal bins leave the narrower width as the mode.
  int mode = 0;
  for (int k = 1; k <= limit; ++k)
    if (h[k] > h[mode]) mode = k;
  int lo = mode;
  while (lo > 0 && h[lo - 1] < h[lo]) --lo;
  int hi = mode + 1;
  while (hi <= limit && h[hi] < h[hi - 1]) ++hi;
  int peak = 0;
  for (int k = lo; k < hi; ++k) peak += h[k];
  // The peak must hold more than half of the runs, by a surplus of 6 or with a share of 80%. At
  // resolution 200 the default is 16. With widths 3, 4, 4, 4, 4, 5, 5, 20 on a large grid, the
  // mode is 4, the walks give lo = 2 and hi = 7, and the peak holds 7 of 8 runs. The surplus 14 -
  // 8 = 6 suffices, and thin becomes 6.
  if (2 * peak - n > 0 && (2 * peak - n >= 6 || static_cast<double>(peak) / n >= 0.8)) thin = hi - 1;
  return 0;
}

// Splits the lines into groups separated by lines of other labels, then judges how evenly the
// groups are spaced and how alike their lengths are. Evenly repeated groups look like lines of
// text, so their rule lines become dense. Labels are changed in place.
int ScanBedAnalysis::ConvertDenseTextRulesToText(TABLE_DATA_ARRAY* /*lines*/, int* labels, int count, int thin,
                                                 int ruleLabel, int denseLabel, int moderateLabel) {
  if (labels == nullptr || count < 1) return 0;
  const int mean = (xResolution + yResolution + 1) / 2;
  const int small = std::max(1, std::min(RoundedValue(0.04 * std::max(1.0, static_cast<double>(mean))), thin));
  auto inGroup = [&](int l) { return l == ruleLabel || l == denseLabel || l == moderateLabel; };

  // Groups are counted first to size the buffer. The filling loop below applies the same
  // membership test, so it writes exactly this many entries.
  int groupCount = 0;
  for (int k = 0; k < count; ++k)
    if (inGroup(labels[k]) && (k == 0 || !inGroup(labels[k - 1]))) ++groupCount;
  if (groupCount == 0) return 0;
  AnalysisBuffer<LineGroup> groups = MakeAnalysisBuffer<LineGroup>(groupCount);
  if (!groups) return -1;
  int g = 0;
  for (int s = 0; s < count;) {
    if (!inGroup(labels[s])) {
      ++s;
      continue;
    }
    LineGroup group{s, s, 0, -1, -1};
    while (group.end < count && inGroup(labels[group.end])) {
      if (labels[group.end] == ruleLabel) {
        if (group.firstRule < 0) group.firstRule = group.end - s;
        group.lastRule = group.end - s;
        ++group.ruleLines;
      }
      ++group.end;
    }
    groups[g++] = group;
    s = group.end;
  }

  int longest = 0, shortest = count;
  for (int i = 0; i < groupCount; ++i) {
    longest = std::max(longest, groups[i].end - groups[i].start);
    shortest = std::min(shortest, groups[i].end - groups[i].start);
  }
  // The spread is relative to the longest group: lengths between 8 and 10 lines give 0.2. The
  // pitch spread further down is built the same way.
  const double lengthSpread = longest > 0 ? static_cast<double>(longest - shortest) / longest : 1.0;
  int shortGroups = 0, longGroups = 0, streak = 0, run = 0;
  for (int i = 0; i < groupCount; ++i) {
    const int length = groups[i].end - groups[i].start;
    const bool ruled = groups[i].ruleLines > 0;
    // A ruled group longer than small but no longer than thin counts as both short and long. The
    // streak counts neighbouring ruled groups that are longer than thin.
    if (ruled && length <= thin) ++shortGroups;
    if (ruled && length > small) ++longGroups;
    run = ruled && length > thin ? run + 1 : 0;
    streak = std::max(streak, run);
  }
  auto toDense = [&](const LineGroup& group) {
    for (int k = group.start; k < group.end; ++k)
      if (labels[k] == ruleLabel) labels[k] = denseLabel;
  };

  if (groupCount > 1) {
    int minPitch = count, maxPitch = 0;
    for (int i = 1; i < groupCount; ++i) {
      // Pitch is taken between both the ends and the starts of neighbouring groups, so groups of
      // uneven length widen the pitch spread even when one of their edges is evenly spaced.
      const int byEnd = groups[i].end - groups[i - 1].end, byStart = groups[i].start - groups[i - 1].start;
      minPitch = std::min({minPitch, byEnd, byStart});
      maxPitch = std::max({maxPitch, byEnd, byStart});
    }
    if (maxPitch < 1) return 0;
    const double pitchSpread = static_cast<double>(maxPitch - minPitch) / maxPitch;
    bool convertAll = false, convertLong = false;
    if (pitchSpread <= 0.27) {
      if (lengthSpread <= 0.27) {
        convertAll = convertLong = true;
      } else if (lengthSpread > 0.4) {
        convertLong = true;
      } else {
        if (shortGroups < longGroups) convertAll = convertLong = true;
        if (streak > 1) convertLong = true;
      }
    }
    // This block is also entered for spreads up to 0.27, but adds nothing there, since the block
    // above has already set convertLong under the same or weaker conditions. It matters for
    // spreads above 0.27 up to 0.4, where it never converts the small groups.
    if (pitchSpread <= 0.4) {
      if (lengthSpread <= 0.27) {
        convertLong = true;
      } else if (lengthSpread <= 0.4) {
        if (shortGroups < longGroups) convertLong = true;
        if (streak > 2) convertLong = true;
      }
    }
    for (int i = 0; i < groupCount; ++i)
      if (convertAll || (convertLong && groups[i].end - groups[i].start > small)) toDense(groups[i]);
    return 0;
  }
  // A single group has no pitch to judge. It is converted only when it is thicker than thin and a
  // dense line of the same group directly adjoins its first or last rule line: dense, rule, rule
  // converts, while rule, rule, plain does not.
  const LineGroup& only = groups[0];
  if (only.end - only.start > thin && only.ruleLines > 0) {
    const int before = only.start + only.firstRule - 1, after = only.start + only.lastRule + 1;
    if ((before >= only.start && labels[before] == denseLabel) || (after < only.end && labels[after] == denseLabel))
      toDense(only);
  }
  return 0;
}

// Works in two passes per direction, and the joining must come first: fattening takes its limits
// and its average fullness from whole runs, which a one-line split would cut short.
int ScanBedAnalysis::MergeAndFattenApplicableConsecutiveRules(TABLE_DATA_ARRAY* rows, int* rowLabels, int rowCount,
                                                              TABLE_DATA_ARRAY* columns, int* columnLabels,
                                                              int columnCount, int thin, int ruleLabel) {
  for (const LabelledLines& x : BothDirections(rows, rowLabels, rowCount, columns, columnLabels, columnCount)) {
    if (!x.Usable()) continue;
    int* labels = x.labels;
    const int count = x.count;
    auto runEnd = [&](int s) {
      int e = s;
      while (e < count && labels[e] == ruleLabel) ++e;
      return e;
    };
    // Merge runs split by one line while the joined run stays thin; a run
    // ending one line before the last has no run after it.
    for (int s = 0; s < count;) {
      if (labels[s] != ruleLabel) {
        ++s;
        continue;
      }
      const int e = runEnd(s);
      // The run, the gap line and the next run must fit in thin together. With thin = 8, runs of 3
      // and 4 lines join into 8, while two runs of 4 would make 9 and stay apart. s is not
      // advanced, so the joined run is tried against the next gap.
      if (e - s <= thin - 2 && e + 1 < count && labels[e + 1] == ruleLabel && runEnd(e + 1) - s <= thin) {
        labels[e] = ruleLabel;
        continue;
      }
      s = e;
    }
    // Fatten thin runs over the neighbouring lines at least half as full.
    for (int s = 0; s < count;) {
      if (labels[s] != ruleLabel) {
        ++s;
        continue;
      }
      const int e = runEnd(s);
      const int length = e - s;
      int lowLimit = s, highLimit = e;
      if (thin > length + 1) {
        lowLimit = (s - 2 > 0 && labels[s - 2] != ruleLabel) ? s - 1 : (s == 2 ? 0 : s);
        highLimit = (e + 1 < count - 1 && labels[e + 1] != ruleLabel) ? e + 1 : (e + 1 == count - 1 ? count : e);
      }
      lowLimit = std::clamp(lowLimit, 0, count);
      highLimit = std::clamp(highLimit, 0, count);
      const int next = std::max(highLimit, e);
      if (lowLimit >= s && highLimit <= e) {
        s = next;
        continue;
      }
      double sum = 0.0;
      for (int k = s; k < e; ++k) sum += x.lines[k].dataFraction;
      const double half = 0.5 * sum / length, quarter = 0.25 * sum / length;
      // A neighbour at least half as full belongs to the rule's stroke; so
      // does one a quarter as full whose ink runs on as a rule's does (its
      // longest run a tenth of the line or more), as where a thin rule is
      // resampled across two or three lines. Text beside a rule breaks into
      // short runs and stays text.
      // On a skewed candidate a run along the rule's edge ends at the
      // staircase step, so the tenth of the line is held to half that step.
      const int staircase = TableStaircaseRun();
      auto stroke = [&](int k) {
        const TABLE_DATA_ARRAY& line = x.lines[k];
        if (line.dataFraction >= half) return true;
        return line.dataFraction >= quarter && line.pixelCount > 0 &&
               (10 * line.longestRun >= line.pixelCount || line.longestRun >= staircase);
      };
      int newStart = s, newEnd = e;
      for (int k = s - 1; k >= lowLimit && stroke(k); --k) newStart = k;
      for (int k = e; k < highLimit && stroke(k); ++k) newEnd = k + 1;
      // Each side is first held to thin on its own, counted together with the run. Growth on both
      // sides at once can still exceed it, which the window search below settles.
      if (e - newStart > thin) newStart = e - thin;
      if (newEnd - s > thin) newEnd = s + thin;
      newStart = std::clamp(newStart, 0, count);
      newEnd = std::clamp(newEnd, 0, count);
      if (newStart >= s) {
        for (int k = e; k < newEnd; ++k) labels[k] = ruleLabel;
      } else if (newEnd > e) {
        if (newEnd - newStart > thin) {
          // The window of thin lines with the most ink, starting before s.
          long bestSum = -1;
          int best = newStart;
          // Reached only where one side took two lines at the grid's edge. With thin = 4, a run
          // [2, 4) widened to [0, 5) leaves the windows [0, 4) and [1, 5). Both contain the whole
          // original run, so no line of it is lost.
          for (int w = newStart; w <= s - 1; ++w) {
            long windowSum = 0;
            for (int k = w; k < w + thin; ++k)
              if (k >= 0 && k < count) windowSum += x.lines[k].dataPixelCount;
            if (windowSum > bestSum) {
              bestSum = windowSum;
              best = w;
            }
          }
          if (bestSum <= 0) best = newStart;
          for (int k = best; k < std::min(best + thin, count); ++k) labels[k] = ruleLabel;
        } else {
          for (int k = newStart; k < newEnd; ++k) labels[k] = ruleLabel;
        }
      } else {
        for (int k = newStart; k < s; ++k) labels[k] = ruleLabel;
      }
      // Goes on past the lines offered for widening, so the widened run is not taken up again and
      // widened further.
      s = std::max(next, s + 1);
    }
  }
  return 0;
}

// A rule's lines should not dip in fullness inside the stroke. A run with such a dip is relabelled
// dense, provided it is at least as thick as the dense or moderate margin on either side and spans
// enough lines together with both margins.
int ScanBedAnalysis::ConvertFalseRulesToText(TABLE_DATA_ARRAY* rows, int* rowLabels, int rowCount,
                                             TABLE_DATA_ARRAY* columns, int* columnLabels, int columnCount,
                                             int minimumSpan, int ruleLabel, int denseLabel, int moderateLabel) {
  for (const LabelledLines& x : BothDirections(rows, rowLabels, rowCount, columns, columnLabels, columnCount)) {
    if (!x.Usable()) continue;
    int* labels = x.labels;
    auto textLike = [&](int k) { return labels[k] == denseLabel || labels[k] == moderateLabel; };
    ForEachRun(labels, x.count, ruleLabel, [&](int s, int e) {
      const int length = e - s;
      int before = 0, after = 0;
      for (int k = s - 1; k >= 0 && textLike(k); --k) ++before;
      for (int k = e; k < x.count && textLike(k); ++k) ++after;
      if (length < before || length < after || before + length + after < minimumSpan) return;
      // Only a line with both neighbours inside the run can be a valley, so runs under three lines
      // are kept. Fractions 0.95, 0.88, 0.93 convert the run; two equally low lines side by side
      // are not seen as a valley.
      for (int k = s + 1; k <= e - 2; ++k)
        if (x.lines[k].dataFraction < x.lines[k - 1].dataFraction &&
            x.lines[k].dataFraction < x.lines[k + 1].dataFraction) {
          // The whole run changes label at once, and a later run that reaches these lines through
          // dense or moderate ones counts them in its margin.
          for (int j = s; j < e; ++j) labels[j] = denseLabel;
          return;
        }
    });
  }
  return 0;
}

// The results are cleared before the arguments are tested, so an unusable label array leaves
// zeros. With thin = 4, runs of 2, 3 and 9 lines give 3 rules, 14 rule lines, a thickest of 9, and
// 2 thin rules with 5 lines.
int ScanBedAnalysis::GenerateRuleStatistics(int* labels, int count, int& ruleCount, int& thickestRule,
                                            int& ruleLines, int& thinRuleLines, int ruleLabel, int thin,
                                            int& thinRuleCount, int& thinRulePixels, TABLE_DATA_ARRAY* lines) {
  ruleCount = thickestRule = ruleLines = thinRuleLines = thinRuleCount = thinRulePixels = 0;
  if (labels == nullptr || count < 1) return 0;
  ForEachRun(labels, count, ruleLabel, [&](int s, int e) {
    ++ruleCount;
    thickestRule = std::max(thickestRule, e - s);
    ruleLines += e - s;
    if (e - s > thin) return;
    ++thinRuleCount;
    thinRuleLines += e - s;
    // The ink count is optional: without line records it stays 0, while the other figures are
    // still complete.
    if (lines != nullptr)
      for (int k = s; k < e; ++k) thinRulePixels += lines[k].dataPixelCount;
  });
  return 0;
}

int ScanBedAnalysis::GenerateRuleStatistics(int* labels, int count, int thin, TABLE_DATA_ARRAY* lines,
                                            TableRuleStatistics& stats) {
  return GenerateRuleStatistics(labels, count, stats.ruleCount, stats.thickestRule, stats.ruleLines,
                                stats.thinRuleLines, kTableRuleLine, thin, stats.thinRuleCount, stats.thinRulePixels,
                                lines);
}
