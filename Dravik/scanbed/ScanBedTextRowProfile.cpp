// The limits along a row, straddling objects and the text look of a row's
// profile, shared by the parallel-line, clean-up and decision steps.
#include "Dravik/scanbed/ScanBedTextRowProfile.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "Dravik/mapkit/PolygonGeometry.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

namespace scanbed_rows {

void LimitsAlongRow(DIRECTIONAL_STATUS& row, const int* lower, const int* upper, int width, int height, double s,
                    bool setEntriesOnly, int& lo, int& hi) {
  const bool vertical = row.IsVertical();
  const int along = vertical ? height : width, across = vertical ? width : height;
  // The end across the row is exclusive, so its last line is one before it.
  const double edges[2] = {static_cast<double>(AcrossStart(row)), static_cast<double>(AcrossEnd(row) - 1)};
  const double step = vertical ? -s : s;
  int64_t bestLo = -1, bestHi = -1;
  for (const double edge : edges)
    for (int k = 0; k < along; ++k) {
      const int q = k == 0 ? mapkit::RoundedValue(edge) : TruncatedStripPosition(edge + k * step);
      if (q <= 0 || q >= across) continue;
      // A lower entry of 0 is met already at k = 0, so without the setEntriesOnly test one unset
      // entry would pull lo down to 0.
      if (lower != nullptr && k >= lower[q] && (!setEntriesOnly || lower[q] > 0) && (bestLo < 0 || k < bestLo))
        bestLo = k;
      if (upper != nullptr && k <= upper[q] && (!setEntriesOnly || upper[q] < along) && k > bestHi) bestHi = k;
    }
  // With lower 40 and upper 300 at every edge position and along 500, lo is 40 and hi is 300.
  lo = bestLo < 0 ? 0 : static_cast<int>(bestLo);
  hi = bestHi < 0 ? along : static_cast<int>(bestHi);
}

namespace {

// [a, b) around a limit with at least denseMin dense values in a row, and
// at least denseMin long.
bool HoldsDenseObject(const int32_t* profile, int a, int b, int denseMin, int denseValue) {
  if (b - a < denseMin) return false;
  int run = 0;
  for (int p = a; p < b; ++p) {
    run = profile[p] >= denseValue ? run + 1 : 0;
    if (run >= denseMin) return true;
  }
  return false;
}

}  // namespace

// The object is the run of values above emptyMax around the limit, taken on both sides of it, so
// its dense part may lie wholly beyond the limit. With lo 40 and such values at 35 to 52, start
// moves to 53 if denseMin dense values follow one another there.
void StepOverStraddlingObjects(const int32_t* profile, int along, int lo, int hi, int denseMin, int emptyMax,
                               int denseValue, int& start, int& end) {
  if (profile == nullptr || along < 1) return;
  auto full = [&](int p) { return p >= 0 && p < along && profile[p] > emptyMax; };
  if (start == lo && lo >= 0 && lo < along) {
    int a = lo;
    if (lo > 0 && full(lo - 1)) {
      a = lo - 1;
      while (a > 0 && full(a - 1)) --a;
    }
    // The position at lo itself belongs to the object even when its value is not above emptyMax.
    int b = lo + 1;
    while (b < along && full(b)) ++b;
    b = std::min(b, along);
    if (HoldsDenseObject(profile, a, b, denseMin, denseValue)) start = b;
  }
  if (end == hi && hi >= 1 && hi <= along) {
    int a = hi - 1;
    if (full(hi - 1))
      while (a > 0 && full(a - 1)) --a;
    int b = hi;
    if (hi < along && full(hi)) {
      b = hi + 1;
      while (b < along && full(b)) ++b;
    }
    if (HoldsDenseObject(profile, a, b, denseMin, denseValue)) end = a;
  }
}

namespace {

// Densities d[0 ... T] of the values ≤ T in profile[from, to); false when
// none counts. Also the count and sum.
void Densities(const int32_t* profile, int from, int to, int T, double* d, int64_t& count, int64_t& sum) {
  // d must have room for T + 1 entries. Values outside 0 to T are left out of the count as well as
  // the sum.
  std::fill(d, d + T + 1, 0.0);
  count = sum = 0;
  for (int p = from; p < to; ++p) {
    const int v = profile[p];
    if (v < 0 || v > T) continue;
    d[v] += 1.0;
    ++count;
    sum += v;
  }
  if (count > 0)
    for (int v = 0; v <= T; ++v) d[v] /= static_cast<double>(count);
}

// The densities may not fall on the way up to the mode nor rise after it; equal neighbours are
// allowed. 0.2, 0.4, 0.4, 0 passes, while 0.4, 0.1, 0.5 fails.
bool Unimodal(const double* d, int T) {
  int mode = 0;
  for (int v = 1; v <= T; ++v)
    if (d[v] > d[mode]) mode = v;
  for (int v = mode + 1; v <= T; ++v)
    if (d[v] > d[v - 1]) return false;
  for (int v = mode - 1; v >= 0; --v)
    if (d[v] > d[v + 1]) return false;
  return true;
}

}  // namespace

int ProfileLooksLikeText(const int32_t* profile, int from, int to, int thickness, int runFloor, bool& empty,
                         bool& text) {
  empty = true;
  text = false;
  if (profile == nullptr || thickness < 1) return 0;
  while (from < to && profile[from] <= 0) ++from;
  while (to > from && profile[to - 1] <= 0) --to;
  if (from >= to) return 0;
  empty = false;
  const int T = thickness;
  AnalysisBuffer<double> d = MakeAnalysisBuffer<double>(static_cast<std::size_t>(T) + 1);
  if (!d) return -1;
  int64_t count = 0, sum = 0;
  Densities(profile, from, to, T, d.get(), count, sum);
  // Zeros between the trimmed ends count too, so gaps between letters lower the fill: a mean of 6
  // at T = 20 gives 0.3.
  const double fill = count > 0 ? static_cast<double>(sum) / (static_cast<double>(count) * T) : 0.0;
  bool uniform = false;
  if (count > 0 && Unimodal(d.get(), T)) {
    double mean = 0.0, var = 0.0;
    for (int v = 0; v <= T; ++v) mean += v * d[v];
    for (int v = 0; v <= T; ++v) var += (v - mean) * (v - mean) * d[v];
    const double sd = std::sqrt(var);
    // Uniform means one hump with a deviation of at most 1 and a mean at least three times that,
    // as a rule or solid bar gives.
    uniform = mean >= 3.0 * sd && sd <= 1.0;
  }
  if (!uniform) {
    // A profile that is not uniform as a whole gets a second check on its longest run above
    // runFloor, because a long bar may sit among other marks. The first of equally long runs is
    // taken.
    int bestFrom = from, bestLen = 0;
    for (int p = from; p < to;) {
      if (profile[p] <= runFloor) {
        ++p;
        continue;
      }
      int q = p;
      while (q < to && profile[q] > runFloor) ++q;
      if (q - p > bestLen) bestFrom = p, bestLen = q - p;
      p = q;
    }
    // The product is taken in 64 bits so that a large thickness cannot overflow it.
    if (bestLen >= 5 * static_cast<int64_t>(T)) {
      int64_t c = 0, s = 0;
      Densities(profile, bestFrom, bestFrom + bestLen, T, d.get(), c, s);
      uniform = c > 0 && Unimodal(d.get(), T);
    }
  }
  text = !uniform && fill >= 0.1 && fill <= 0.7;
  return 0;
}

}  // namespace scanbed_rows
