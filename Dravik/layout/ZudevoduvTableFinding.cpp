// Phase 10 of the zoning: tables. A large, compact, non-solid region is
// projected along the document skew into a row and a column profile; thin,
// nearly black lines of those profiles are ruling lines. They are counted
// and erased, the text lines between them are found as peaks of the
// profiles taken again, and the counts, the share of black on text lines,
// the regularity of the lines and the profile across the dominant direction
// decide whether the region is a table.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>

#include "Dravik/layout/ProjectionPeaks.h"
#include "Dravik/layout/TableDecision.h"
#include "Dravik/layout/TextProjections.h"
#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

namespace {

using layout::kTableRuleLine;
using layout::kTableTextLine;

// Turns the black pad pixels on the profile lines labelled as rules into
// marked ones. The lines are walked as the profiles take them.
void EraseRules(ZudevoduvAnalysis& a, const RegionPolygon& r, unsigned char* pad, bool rows, const int* labels,
                int n) {
  const int w = r.m_Xmax - r.m_Xmin;
  const int h = r.m_Ymax - r.m_Ymin;
  const double t = std::tan(a.m_Skew);
  double cmin = 0.0;
  for (int v = 0; v < r.m_Nvertices; ++v) {
    const double c = rows ? r.m_Yvertices[v] - t * r.m_Xvertices[v] : r.m_Xvertices[v] + t * r.m_Yvertices[v];
    if (v == 0 || c < cmin) cmin = c;
  }
  auto erase = [&](unsigned char& pixel) {
    if (pixel == a.m_black_label) pixel = a.m_mark_label;
  };
  if (rows) {
    double running = t * (r.m_Xmin + 0.5) + (cmin - r.m_Ymin) + 0.5;
    for (int x = 0; x < w; ++x, running += t) {
      const int first = static_cast<int>(running);
      for (int k = 0; k < n; ++k) {
        const int row = first + k;
        // A tilted line runs out of the pad near its corners, so each position is tested before it
        // is used.
        if (labels[k] == kTableRuleLine && row >= 0 && row < h) erase(pad[static_cast<std::size_t>(row) * w + x]);
      }
    }
  } else {
    // Down the page the columns drift against the sign of t, because x + t * y is what stays
    // constant along them. That is why the step is subtracted.
    double running = (cmin - r.m_Xmin) + 0.5 - t * (r.m_Ymin + 0.5);
    for (int y = 0; y < h; ++y, running -= t) {
      const int first = static_cast<int>(running);
      for (int k = 0; k < n; ++k) {
        const int column = first + k;
        if (labels[k] == kTableRuleLine && column >= 0 && column < w)
          erase(pad[static_cast<std::size_t>(y) * w + column]);
      }
    }
  }
}

// One profile of a candidate with its labels, peak flags and counts.
struct TableProfile {
  AnalysisBuffer<ZUDEVODUV_PROJ> lines;
  AnalysisBuffer<int> labels;
  AnalysisBuffer<bool> peaks;
  // BuildProjectionLines sets n, and Allocate must come after it. Labels and peaks keep that
  // length even if the lines are built again.
  int n = 0;
  layout::TableProfileCounts counts;

  int Allocate() {
    labels = MakeAnalysisBuffer<int>(static_cast<std::size_t>(n));
    peaks = MakeAnalysisBuffer<bool>(static_cast<std::size_t>(n));
    return labels && peaks ? 0 : -1;
  }
};

}  // namespace

int ZudevoduvAnalysis::ZudevoduvFindTable() {
  const double side = static_cast<double>(m_resolution);
  // The least size is one square inch, 90,000 pixels at 300 dots per inch. The limit handed to the
  // ruling-line search is 0.05 inch, 15 pixels there. Both are at least 1.
  const int minimumSize = std::max(ZudevoduvRoundedValue(side * side), 1);
  const int maximumRule = std::max(ZudevoduvRoundedValue(side * 0.05), 1);
  for (int i = 0; i < m_number_of_polygon_regions; ++i) {
    RegionPolygon* r = m_polygon_regions == nullptr ? nullptr : m_polygon_regions[i];
    if (r == nullptr || r->m_Solidflag || r->m_Sizeinpixels < minimumSize) continue;
    const int w = r->m_Xmax - r->m_Xmin;
    const int h = r->m_Ymax - r->m_Ymin;
    if (w <= 0 || h <= 0 || r->m_Nvertices < 1) continue;
    // The region must fill 85 percent of its upright box: 680,000 pixels for a box of 1000 by 800.
    if (static_cast<double>(r->m_Sizeinpixels) / (static_cast<double>(w) * h) < 0.85) continue;

    AnalysisBuffer<unsigned char> pad;
    if ((m_status = layout::BuildTextScratchpad(*this, *r, pad)) == -1) return -1;
    // A missing pad without an error means that there is nothing to examine, so only this region
    // is passed over.
    if (!pad) continue;
    TableProfile rows, columns;
    if ((m_status = layout::BuildProjectionLines(*this, *r, pad.get(), true, rows.lines, rows.n)) == -1) return -1;
    if ((m_status = layout::BuildProjectionLines(*this, *r, pad.get(), false, columns.lines, columns.n)) == -1)
      return -1;
    if (rows.n <= 0 || columns.n <= 0) continue;
    if (rows.Allocate() != 0 || columns.Allocate() != 0) return m_status = -1;

    rows.counts.rules = layout::LabelRulingLines(rows.lines.get(), rows.n, maximumRule, rows.labels.get());
    columns.counts.rules =
        layout::LabelRulingLines(columns.lines.get(), columns.n, maximumRule, columns.labels.get());
    // At least one ruling line in either direction is required. A region of plain text lines ends
    // here.
    if (rows.counts.rules + columns.counts.rules == 0) continue;
    // Both directions are erased before the loop takes any profile again, so a retaken row profile
    // is free of the vertical rules as well. The labels still describe the first profiles, which
    // is what the erasing needs.
    EraseRules(*this, *r, pad.get(), true, rows.labels.get(), rows.n);
    EraseRules(*this, *r, pad.get(), false, columns.labels.get(), columns.n);
    bool examined = true;
    for (TableProfile* profile : {&rows, &columns}) {
      if (profile->counts.rules > 0) {
        // Labels and peaks were sized for this count, so a longer second profile would run past
        // their end.
        const int before = profile->n;
        if ((m_status = layout::BuildProjectionLines(*this, *r, pad.get(), profile == &rows, profile->lines,
                                                     profile->n)) == -1)
          return -1;
        // The same outline gives the same lines; anything else ends the
        // examination of this region.
        if (profile->n != before) {
          examined = false;
          break;
        }
      }
      // These figures are required by the call but not used afterwards. Only the peak flags matter
      // here.
      int count = 0, widest = 0, narrowest = 0;
      double mean = 0.0, end = 0.0;
      if ((m_status = ZudevoduvGenerateTablePeaksAndPeakStatisticsForProjectionArray(
               profile->lines.get(), profile->peaks.get(), profile->n, count, widest, narrowest, mean, end, true)) ==
          -1)
        return -1;
      // A former rule must not be taken for text. Clearing its flag keeps its label from being
      // overwritten and also splits a peak that runs across it.
      for (int k = 0; k < profile->n; ++k)
        if (profile->labels[k] == kTableRuleLine) profile->peaks[k] = false;
      m_status = ZudevoduvLabelTextInProjectionArray(profile->lines.get(), profile->peaks.get(),
                                                     profile->labels.get(), profile->n);
      // The statistics count the text labels set by the call before, so the two cannot change
      // places.
      m_status = ZudevoduvGenerateTextStatisticsForTable(profile->lines.get(), profile->labels.get(), profile->n,
                                                         profile->counts.textLines, profile->counts.shortest,
                                                         profile->counts.longest, profile->counts.share);
    }

    if (!examined) continue;
    const layout::TableVerdict verdict = layout::DecideTableFromCounts(rows.counts, columns.counts);
    if (verdict == layout::TableVerdict::kNotTable) continue;
    // The verdict tells which profile runs across the dominant direction, and only that one has to
    // pass the last test.
    TableProfile& across = verdict == layout::TableVerdict::kColumnsAcross ? columns : rows;
    bool table = false;
    m_status = ZudevoduvDecideIfLegitPerpendicularTableProjection(table, across.lines.get(), across.labels.get(),
                                                                  across.n);
    if (!table) continue;
    // The probabilities are written only for an accepted table. Every other region keeps the
    // values it had.
    r->m_Photoprobability = 0.1;
    r->m_Drawingprobability = 0.2;
    r->m_Junkprobability = 0.05;
    r->m_Textprobability = 0.25;
    r->m_Tableprobability = layout::TableProbability(rows.counts, columns.counts);
  }
  return 0;
}

int ZudevoduvAnalysis::ZudevoduvGenerateTablePeaksAndPeakStatisticsForProjectionArray(
    ZUDEVODUV_PROJ* profile, bool* peaks, int n, int& count, int& widest, int& narrowest, double& meanWidth,
    double& endWidth, bool textMode) {
  // The starting half-width is capped at 1 (a cap, not a floor): 1 from 17
  // dots per inch up. The chosen half-width stays within the minimum peak
  // width.
  const int factor = std::min(ZudevoduvRoundedValue(m_resolution * 0.03), 1);
  layout::PeakStatistics stats;
  const int result =
      layout::SearchProjectionPeaks(*this, profile, n, factor, 2 * factor, textMode, 0.0875, peaks, stats);
  // The figures are handed out whatever the result is, so the caller has to look at the return
  // value before using them.
  count = stats.count;
  widest = stats.widest;
  narrowest = stats.narrowest;
  meanWidth = stats.meanWidth;
  endWidth = stats.endWidth;
  return result;
}

int ZudevoduvAnalysis::ZudevoduvLabelTextInProjectionArray(ZUDEVODUV_PROJ* /*profile*/, bool* peaks, int* labels,
                                                           int n) {
  if (peaks == nullptr || labels == nullptr) return 0;
  // A run has to be longer than this height, not equal to it. At 300 dots per inch the limit is
  // 15, so 16 lines are the shortest accepted text line.
  const int minimumHeight = std::max(ZudevoduvRoundedValue(m_resolution * 0.05), 1);
  for (int i = 0; i < n;) {
    if (!peaks[i]) {
      ++i;
      continue;
    }
    int j = i;
    while (j < n && peaks[j]) peaks[j++] = false;
    // The flags of the run were cleared while it was measured, so the peak array is used up
    // afterwards. A run that is too short leaves its labels as they were.
    if (j - i > minimumHeight) std::fill(labels + i, labels + j, kTableTextLine);
    i = j;
  }
  return 0;
}

int ZudevoduvAnalysis::ZudevoduvGenerateTextStatisticsForTable(ZUDEVODUV_PROJ* profile, int* labels, int n,
                                                               int& textLines, int& shortest, int& longest,
                                                               double& textShare) {
  textLines = 0;
  // The start at n lets the first run set the minimum. Without text lines shortest stays n and
  // longest stays 0, so textLines has to be read first.
  shortest = n;
  longest = 0;
  textShare = 0.0;
  if (profile == nullptr || labels == nullptr) return 0;
  long long onLines = 0;
  long long black = 0;
  for (int k = 0; k < n; ++k) {
    black += profile[k].nblackpixels;
    // The share relates black on text lines to all black in the profile: 900 of 1200 pixels give
    // 0.75. A profile without black keeps a share of 0.
    if (labels[k] == kTableTextLine) onLines += profile[k].nblackpixels;
  }
  for (int i = 0; i < n;) {
    if (labels[i] != kTableTextLine) {
      ++i;
      continue;
    }
    int j = i;
    while (j < n && labels[j] == kTableTextLine) ++j;
    ++textLines;
    shortest = std::min(shortest, j - i);
    longest = std::max(longest, j - i);
    i = j;
  }
  if (black > 0) textShare = static_cast<double>(onLines) / static_cast<double>(black);
  return 0;
}

int ZudevoduvAnalysis::ZudevoduvDecideIfLegitPerpendicularTableProjection(bool& isTable, ZUDEVODUV_PROJ* profile,
                                                                          int* /*labels*/, int n) {
  isTable = true;
  if (n <= 0 || profile == nullptr) {
    isTable = false;
    return 0;
  }
  int first = -1;
  int last = -1;
  for (int k = 0; k < n; ++k)
    if (profile[k].nblackpixels > 0) {
      if (first < 0) first = k;
      last = k + 1;
    }
  if (first < 0 || static_cast<double>(last - first) / n < 0.8) {
    isTable = false;
    return 0;
  }
  double rough = 0.0;
  int counted = 0;
  for (int k = 1; k < n; ++k)
    if (profile[k].pctblackpixels >= 0.1) {
      // Only steps into lines with at least 10 percent black count, so empty gaps do not dilute
      // the mean. The shares 0.2, 0.5, 0.1 give steps of 0.3 and 0.4, a mean of 0.35, and the
      // profile is rejected as too rough. With no such line the test is passed over.
      rough += std::fabs(profile[k].pctblackpixels - profile[k - 1].pctblackpixels);
      ++counted;
    }
  if (counted > 0 && rough / counted > 0.175) {
    isTable = false;
    return 0;
  }
  double correlation = 0.0;
  ZudevoduvDetermineProjectionArrayCorrelation(profile, n, correlation);
  // Both ends are refused: near 0 neighbouring lines differ as much as distant ones or the profile
  // is flat, and near 1 it changes too smoothly.
  isTable = correlation >= 0.1 && correlation <= 0.9;
  return 0;
}

int ZudevoduvAnalysis::ZudevoduvDetermineProjectionArrayCorrelation(ZUDEVODUV_PROJ* profile, int n,
                                                                    double& correlation) {
  correlation = 1.0;
  if (profile == nullptr || n < 1) return 0;
  auto f = [profile](int k) { return profile[k].pctblackpixels; };
  // The stride grows with the profile. For 100 lines s is 11, so i takes 2, 13, 24 and so on, and
  // j starts at 5 in steps of 3, which gives a sample of pairs instead of all of them.
  const int s = n / 10 + 1;
  // Below 20 lines s / 3 is 0; a stride of 1 still samples the distant
  // differences and ends.
  const int inner = std::max(1, s / 3);
  double distant = 0.0;
  long long pairs = 0;
  for (int i = s / 4; i < n; i += s)
    for (int j = s / 2; j < n; j += inner) {
      distant += std::fabs(f(j) - f(i));
      ++pairs;
    }
  double adjacent = 0.0;
  int k = 1;
  // Each step handles line k with both neighbours, so k - 1 ends up as the number of differences
  // added. Seven lines give k = 1, 3, 5 and six differences. Six lines give four, and the last
  // pair is left out.
  for (; k < n - 1; k += 2) adjacent += std::fabs(f(k) - f(k - 1)) + std::fabs(f(k) - f(k + 1));
  // Fewer than three lines give no adjacent differences, and the result stays 1.0.
  if (pairs == 0 || k - 1 <= 0) return 0;
  const double d = distant / static_cast<double>(pairs);
  // A profile whose sampled lines are practically equal would divide by almost nothing, so it gets
  // 0 instead.
  if (d < 1e-6) {
    correlation = 0.0;
    return 0;
  }
  // A mean neighbour difference of 0.05 against a distant one of 0.2 gives 0.75. When neighbours
  // differ more than distant lines, the value is held at 0.
  correlation = std::max(0.0, 1.0 - (adjacent / (k - 1)) / d);
  return 0;
}
