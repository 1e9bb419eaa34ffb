#include "Dravik/layout/TableDecision.h"

#include <algorithm>
#include <cmath>

namespace layout {

namespace {

constexpr double kRuleBlack = 0.833333;
constexpr double kThinRuleBlack = 0.7;
constexpr double kClearAround = 0.2;

// Rules × text lines × share, weighted by the evenness of the text lines.
double Dominance(const TableProfileCounts& p) {
  double d = p.rules * static_cast<double>(p.textLines) * p.share;
  if (p.shortest > 0 && p.shortest < p.longest) d *= static_cast<double>(p.shortest) / p.longest;
  return d;
}

// Longest over shortest text line, weighted by the lines per rule.
double Irregularity(const TableProfileCounts& p) {
  double q = static_cast<double>(p.longest) / p.shortest;
  if (p.rules > 0) q *= std::sqrt(static_cast<double>(p.textLines) / p.rules) / std::sqrt(static_cast<double>(p.rules));
  return q;
}

}  // namespace

int LabelRulingLines(const ZUDEVODUV_PROJ* profile, int n, int maximumRule, int* labels) {
  if (profile == nullptr || labels == nullptr || n < 1) return 0;
  std::fill(labels, labels + n, kTablePlainLine);
  int rules = 0;
  auto fraction = [profile](int k) { return profile[k].pctblackpixels; };
  for (int i = 0; i < n;) {
    if (fraction(i) >= kRuleBlack) {
      int j = i;
      while (j < n && fraction(j) >= kRuleBlack) ++j;
      if (j - i <= maximumRule) {
        std::fill(labels + i, labels + j, kTableRuleLine);
        if (i > 0) labels[i - 1] = kTableRuleLine;
        if (j < n) labels[j] = kTableRuleLine;
        ++rules;
      }
      i = j;
      continue;
    }
    if (fraction(i) >= kThinRuleBlack) {
      const bool clearBefore = i == 0 || fraction(i - 1) <= kClearAround;
      if (i + 1 < n - 1) {
        // A thin rule over two lines: line i + 1 goes with line i, whatever
        // it holds, when the lines around the pair are clear.
        if (fraction(i + 2) <= kClearAround && clearBefore) {
          labels[i] = labels[i + 1] = kTableRuleLine;
          ++rules;
        }
      } else if (clearBefore) {
        labels[i] = kTableRuleLine;
        if (i + 1 < n) labels[i + 1] = kTableRuleLine;
        ++rules;
      }
    }
    ++i;
  }
  return rules;
}

TableVerdict DecideTableFromCounts(const TableProfileCounts& rows, const TableProfileCounts& columns) {
  const int rr = rows.rules, rc = columns.rules, tr = rows.textLines, tc = columns.textLines;
  if (rr + rc == 0) return TableVerdict::kNotTable;
  const bool both = (tr >= 2 || rr >= 2) && (tc >= 2 || rc >= 2);
  if (!both && !(rr + rc >= 6 && rr >= 1 && tr >= 1 && rc >= 1 && tc >= 1)) return TableVerdict::kNotTable;
  const double hr = rows.share, hc = columns.share;
  if (!((hr >= 0.9 || hr + hc >= 1.8) && (hc >= 0.9 || hr + hc >= 1.8))) {
    // Many rules make up for text shares a little short of the mark.
    const double x = (rr + rc) * 0.01;
    double y = (hr + hc + x) / 2.0;
    if (rr >= 3 && rc >= 3) y += x;
    if (rc >= 2 && (rr == 2 || (rr >= 3 && rc < 3))) y += x / 2.0;
    if (y < 0.9) return TableVerdict::kNotTable;
  }
  if (rows.shortest > 0 && columns.shortest > 0 && Irregularity(rows) > 3.0 && Irregularity(columns) > 3.0)
    return TableVerdict::kNotTable;
  return Dominance(rows) >= Dominance(columns) ? TableVerdict::kColumnsAcross : TableVerdict::kRowsAcross;
}

double TableProbability(const TableProfileCounts& rows, const TableProfileCounts& columns) {
  return 0.25 + 0.1 + 0.01 * (rows.rules + columns.rules + rows.textLines + columns.textLines);
}

}  // namespace layout
