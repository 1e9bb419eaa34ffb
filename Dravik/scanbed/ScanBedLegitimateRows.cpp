// Whether a starting row and its valid parallel lines form a block of text
// lines (like thickness, regular pitch and gaps), or whether a lone row
// looks like text.
#include <algorithm>
#include <cmath>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/scanbed/ScanBedTextRowProfile.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

namespace {

// (largest - smallest) / largest; 1.0 when the largest is not positive.
struct Spread {
  bool any = false;
  double lo = 0.0, hi = 0.0;
  void Add(double v) {
    lo = any ? std::min(lo, v) : v;
    hi = any ? std::max(hi, v) : v;
    any = true;
  }
  double Value() const { return any && hi > 0 ? (hi - lo) / hi : 1.0; }
};

}  // namespace

int ScanBedAnalysis::DetermineLegitimateRowStatisticsAndDecision(DIRECTIONAL_STATUS* row, DIRECTIONAL_STATUS* above,
                                                                 DIRECTIONAL_STATUS* below, int& nA, int& nB, int&,
                                                                 bool& decision, int width, int height) {
  decision = false;
  if (row == nullptr) return 0;
  const int a = above != nullptr ? std::max(nA, 0) : 0, b = below != nullptr ? std::max(nB, 0) : 0;
  const int n = a + b + 1;
  if (n == 1) {
    const int T = row->thickness;
    if (T < 1 || row->profile == nullptr) return 0;
    const bool vertical = row->IsVertical();
    const int limit = vertical ? height : width;
    const int from = std::clamp(scanbed_rows::AlongStart(*row), 0, std::max(limit, 0));
    const int to = std::clamp(scanbed_rows::AlongEnd(*row), 0, std::max(limit, 0));
    bool empty = true, text = false;
    if (scanbed_rows::ProfileLooksLikeText(row->profile, from, to, T, 0, empty, text) == -1) return status = -1;
    decision = !empty && text;
    return 0;
  }
  // The rows in increasing order across them.
  auto entry = [&](int i) -> DIRECTIONAL_STATUS& {
    if (i < b) return below[b - 1 - i];
    if (i == b) return *row;
    return above[i - b - 1];
  };
  Spread thickness, gap, pitch;
  for (int i = 0; i < n; ++i) {
    DIRECTIONAL_STATUS& r = entry(i);
    const double s0 = scanbed_rows::AcrossStart(r), e0 = scanbed_rows::AcrossEnd(r);
    thickness.Add(e0 - s0);
    if (i + 1 == n) break;
    DIRECTIONAL_STATUS& next = entry(i + 1);
    const double s1 = scanbed_rows::AcrossStart(next), e1 = scanbed_rows::AcrossEnd(next);
    gap.Add(s1 - e0);
    pitch.Add(e1 - e0);
    pitch.Add(s1 - s0);
  }
  if (n == 2) {
    decision = gap.lo != 0.0 && thickness.Value() <= 0.27;
    return 0;
  }
  const double lim = n == 3 ? 0.27 : 0.27 * (1.0 + std::sqrt(static_cast<double>(n - 3)));
  decision = thickness.Value() <= lim && pitch.Value() <= lim && gap.Value() <= 2.0 * lim;
  return 0;
}
