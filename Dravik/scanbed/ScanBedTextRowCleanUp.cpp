// Clean-up of a text row: its extent cut back to the block's margins and
// grown toward them over stretches that look like text across the row; and
// the two tests of a stretch, as text or as a solid stroke crossing the row,
// from a window of 3T lines across it.
#include <algorithm>
#include <cmath>
#include <cstddef>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/scanbed/ScanBedTextRowProfile.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

using scanbed_rows::AlongEnd;
using scanbed_rows::AlongStart;

namespace {

// The window of a stretch and its measures.
struct SegmentWindow {
  int n = 0;  // 3T
  AnalysisBuffer<PROJECTION_LINE> lines;
  AnalysisBuffer<int> starts, ends;
  int peaks = 0;
  int zoneStart = 0, zoneEnd = 0;
  // Index of the peak with the most lines inside the zone, and that number of lines; best stays -1
  // when no peak meets the zone.
  int best = -1, bestCount = 0;
  // r1 is the part of the zone the best peak covers, r2 the part of that peak lying in the zone,
  // r3 the part of the window's marked pixels lying in the zone. With T = 10, zone [10, 20) and
  // best peak [8, 18), r1 and r2 are both 0.8.
  double r1 = 0.0, r2 = 0.0, r3 = 0.0;
  // How many ends of the window, 0 to 2, the first and last peaks reach.
  int touches = 0;

  bool InPeak(int k) const {
    for (int i = 0; i < peaks; ++i)
      if (starts[i] <= k && k < ends[i]) return true;
    return false;
  }
};

}  // namespace

namespace scanbed_rows {

// Lines k = 0 ... 3T - 1 across the row from T before its start edge, over
// the stretch [a, b) along it; the zone of the row's own lines, re-centred
// when `recentre`; the peaks (floor 0.1 in text mode, 1e-06 for strokes)
// and the measures. Returns 0, or -1 when memory fails.
int MeasureSegmentWindow(ScanBedAnalysis& analysis, DIRECTIONAL_STATUS& row, int a, int b, const unsigned char* image,
                         int width, int height, double s, bool recentre, bool textMode, SegmentWindow& w) {
  const unsigned char dataLabel = analysis.dataLabel;
  const int T = row.thickness;
  w.n = 3 * T;
  w.lines = MakeAnalysisBuffer<PROJECTION_LINE>(static_cast<std::size_t>(w.n));
  if (!w.lines) return -1;
  std::fill(w.lines.get(), w.lines.get() + w.n, PROJECTION_LINE{0, 0, 0.0});
  const bool vertical = row.IsVertical();
  const int along = vertical ? height : width;
  const double lean = vertical ? -s : s;
  const double edge = (vertical ? row.xstart : row.ystart) - T + 0.5 + lean / 2;
  if (image != nullptr && width > 0 && height > 0)
    for (int k = 0; k < w.n; ++k) {
      const double shift = lean * T - lean * k;
      const int from = std::max(mapkit::RoundedValue(a + shift), 0);
      const int to = std::min(mapkit::RoundedValue(b + shift), along);
      PROJECTION_LINE& line = w.lines[k];
      for (int p = from; p < to; ++p)
        CountStripPixel(line, image, width, height, vertical, p,
                        static_cast<int64_t>(TruncatedStripPosition(edge + p * lean)) + k, dataLabel);
      FinishStripLine(line);
    }

  w.zoneStart = T;
  w.zoneEnd = 2 * T;
  if (recentre) {
    // The zone moves by at most two lines, and not at all when T is below 3. It goes forward a
    // line at a time while the line it would gain has a share more than 0.1 above the one it would
    // lose.
    const int k = std::min(T / 3, 2);
    auto bf = [&](int i) { return w.lines[i].pctblackpixels; };
    int shift = 0;
    for (int i = 0; i < k; ++i) {
      if (2 * T + i >= w.n || T + i < 0) continue;
      if (!(bf(2 * T + i) > bf(T + i) + 0.1)) break;
      shift = i + 1;
    }
    // Moving back is tried only when the zone did not move forward, with the same test mirrored.
    if (shift == 0)
      for (int i = 1; i <= k; ++i) {
        if (2 * T - i < 0 || T - i < 0) continue;
        if (!(bf(2 * T - i) + 0.1 < bf(T - i))) break;
        shift = -i;
      }
    w.zoneStart = std::clamp(T + shift, 0, 2 * T);
    w.zoneEnd = w.zoneStart + T;
  }

  // Counting comes first because it sizes the two arrays; both calls need the same lines and mode
  // for the peaks to fit them.
  if (analysis.CountPeaksInProjectionArray(w.lines.get(), w.n, w.peaks, textMode) == -1) return -1;
  if (w.peaks > 0) {
    w.starts = MakeAnalysisBuffer<int>(static_cast<std::size_t>(w.peaks));
    w.ends = MakeAnalysisBuffer<int>(static_cast<std::size_t>(w.peaks));
    if (!w.starts || !w.ends) return -1;
    if (analysis.DefinePeaksInProjectionArray(w.lines.get(), w.n, w.peaks, w.starts.get(), w.ends.get(), textMode) ==
        -1)
      return -1;
  }
  for (int i = 0; i < w.peaks; ++i) {
    if (!(w.starts[i] < w.zoneEnd && w.ends[i] > w.zoneStart)) continue;
    const int c = std::min(w.ends[i], w.zoneEnd) - std::max(w.starts[i], w.zoneStart);
    if (c > w.bestCount) w.bestCount = c, w.best = i;
  }
  const int zone = w.zoneEnd - w.zoneStart;
  w.r1 = zone > 0 ? static_cast<double>(w.bestCount) / zone : 0.0;
  const int bestWidth = w.best >= 0 ? w.ends[w.best] - w.starts[w.best] : 0;
  w.r2 = bestWidth > 0 ? static_cast<double>(w.bestCount) / bestWidth : 0.0;
  int64_t inZone = 0, all = 0;
  for (int k = 0; k < w.n; ++k) {
    all += w.lines[k].nblackpixels;
    if (k >= w.zoneStart && k < w.zoneEnd) inZone += w.lines[k].nblackpixels;
  }
  w.r3 = all > 0 ? static_cast<double>(inZone) / static_cast<double>(all) : 0.0;
  w.touches = w.peaks > 0 ? (w.starts[0] == 0 ? 1 : 0) + (w.ends[w.peaks - 1] == w.n ? 1 : 0) : 0;
  return 0;
}

}  // namespace scanbed_rows

namespace {

// The first peak over the zone: its runs of lines below 35 % of its
// highest share; the longest that does not lie inside the zone must reach
// across a zone edge.
bool LowRunStraddlesZone(const SegmentWindow& w) {
  int peak = -1;
  for (int i = 0; i < w.peaks && peak < 0; ++i)
    if (w.starts[i] < w.zoneEnd && w.ends[i] > w.zoneStart) peak = i;
  if (peak < 0) return false;
  double m = 0.0;
  for (int k = w.starts[peak]; k < w.ends[peak]; ++k) m = std::max(m, w.lines[k].pctblackpixels);
  int bestU = 0, bestV = 0, bestLen = -1;
  for (int k = w.starts[peak]; k < w.ends[peak];) {
    if (!(w.lines[k].pctblackpixels < 0.35 * m)) {
      ++k;
      continue;
    }
    int v = k;
    while (v < w.ends[peak] && w.lines[v].pctblackpixels < 0.35 * m) ++v;
    const bool inside = k >= w.zoneStart && v <= w.zoneEnd;
    if (!inside && v - k > bestLen) bestU = k, bestV = v, bestLen = v - k;
    k = v;
  }
  if (bestLen < 0) return false;
  // A run that ends exactly on the zone's start, or begins exactly on its end, still counts. With
  // zone [10, 20), the run [6, 10) passes and [5, 9) does not.
  return (bestU < w.zoneStart && w.zoneStart <= bestV) || (bestU <= w.zoneEnd && w.zoneEnd < bestV);
}

// The order of the rules matters, since each later one relies on the earlier ones having failed.
// The first three accept a peak that fits the zone well; the rest treat a narrow peak, a peak
// spilling out of the zone, and a good peak beside heavy neighbours.
bool TextRules(const SegmentWindow& w, int a, int b) {
  const double r1 = w.r1, r2 = w.r2, r3 = w.r3;
  const int np = w.peaks;
  if (r1 >= 0.7 && r2 >= 0.7 && r3 >= 0.5) return true;
  if (r1 + r2 > 1.6 && r3 >= 0.5) return true;
  if (r1 + r2 + r3 > 2.1) return true;
  // Here r1 is below 0.7, so the peak is thinner than the row. It passes when its lines in the
  // zone and the stretch's length are within a factor of two: with bestCount 6, lengths 4 to 11
  // pass.
  if (r2 >= 0.7 && r3 >= 0.5) return b - a < 2 * w.bestCount && w.bestCount < 2 * (b - a);
  if (r1 < 0.7) return false;
  if (r2 < 0.7) return (np == 1 || np == 2) && w.touches == np && LowRunStraddlesZone(w);
  // Now r1 and r2 are good but less than half of the marked pixels lie in the zone. One peak is
  // allowed besides one for each window end reached, as neighbouring rows would give.
  if (!(np >= 1 && np <= 3 && 1 + w.touches == np)) return false;
  int in = 0, out = 0;
  double sumIn = 0.0, sumOut = 0.0;
  for (int k = 0; k < w.n; ++k) {
    if (w.InPeak(k))
      ++in, sumIn += w.lines[k].pctblackpixels;
    else
      ++out, sumOut += w.lines[k].pctblackpixels;
  }
  // Enough lines must lie between the peaks, 6 of 30 for T = 10, and their mean share may be at
  // most 35 % of the mean inside the peaks.
  const int minOut = std::max(2, mapkit::RoundedValue(0.2 * w.n));
  return in >= 1 && out >= minOut && 0.35 * (sumIn / in) >= sumOut / out;
}

}  // namespace

int ScanBedAnalysis::DetermineTextValidityOfRowSegment(DIRECTIONAL_STATUS* row, int a, int b, unsigned char* image,
                                                       int width, int height, double s, bool& valid, int minLen) {
  valid = false;
  if (row == nullptr || row->thickness <= 0) return 0;
  SegmentWindow w;
  const int result =
      scanbed_rows::MeasureSegmentWindow(*this, *row, a, b, image, width, height, s, b - a >= minLen, true, w);
  if (result == -1) return status = -1;
  valid = TextRules(w, a, b);
  return 0;
}

// A stroke crossing the row covers the zone, spills well out of it and reaches an end of the
// window. Its lines must also hold about `expected` marked pixels each, with little spread.
int ScanBedAnalysis::DetermineLineValidityOfRowSegment(DIRECTIONAL_STATUS* row, int a, int b, int expected,
                                                       unsigned char* image, int width, int height, double s,
                                                       bool& valid) {
  valid = false;
  if (row == nullptr || row->thickness <= 0) return 0;
  SegmentWindow w;
  const int result =
      scanbed_rows::MeasureSegmentWindow(*this, *row, a, b, image, width, height, s, b - a > 0, false, w);
  if (result == -1) return status = -1;
  if (!(w.r1 >= 0.7 && w.r2 < 0.7) || (w.r3 >= 0.5 && w.peaks > 1)) return 0;
  if (w.peaks == 0 || w.touches == 0) return 0;
  int inside = 0;
  double sum = 0.0, sumSq = 0.0;
  for (int k = 0; k < w.n; ++k)
    if (w.InPeak(k)) {
      ++inside;
      sum += w.lines[k].nblackpixels;
      sumSq += static_cast<double>(w.lines[k].nblackpixels) * w.lines[k].nblackpixels;
    }
  if (inside == 0) return 0;
  const double mean = sum / inside;
  const double sd = std::sqrt(std::max(sumSq / inside - mean * mean, 0.0));
  if (std::fabs(mean - expected) > 2.0) return 0;
  if (sd > 0.5 * mean && sd > 2.0) return 0;
  // The peaks must cover two thirds of the window, 20 of 30 lines for T = 10.
  if (3 * inside < 2 * w.n) return 0;
  valid = true;
  return 0;
}

namespace {

enum class Tested { kStretch, kGap };

}  // namespace

int ScanBedAnalysis::CleanUpTextRow(DIRECTIONAL_STATUS* row, int* lower, int* upper, int width, int height, double s,
                                    int gapMin, int denseMin, int emptyMax, int denseValue, unsigned char* image) {
  if (row == nullptr || width <= 0 || height <= 0 || row->profile == nullptr) return 0;
  const int T = row->thickness;
  // h1 is about half the row's thickness and h2 about half of h1, neither below 2: T = 12 gives 6
  // and 3.
  const int h1 = std::max(2, (T + 1) / 2), h2 = std::max(2, (h1 + 1) / 2);
  const bool vertical = row->IsVertical();
  const int N = vertical ? height : width;
  const int32_t* profile = row->profile;
  auto empty = [&](int p) { return profile[p] <= emptyMax; };
  // A gap of L positions [g, g + L) is long enough to end a stretch at its
  // threshold: h2 when it is short of h1 but holds h2 zero values in a row.
  auto threshold = [&](int g, int L) {
    if (L >= h1) return h1;
    int run = 0;
    for (int p = g; p < g + L; ++p) {
      run = profile[p] == 0 ? run + 1 : 0;
      if (run >= h2) return h2;
    }
    return h1;
  };

  int lo = 0, hi = N;
  scanbed_rows::LimitsAlongRow(*row, lower, upper, width, height, s, true, lo, hi);
  lo = std::clamp(lo, 0, N);
  hi = std::clamp(hi, 0, N);
  int start = std::clamp(AlongStart(*row), 0, N), end = std::clamp(AlongEnd(*row), 0, N);
  start = std::max(start, lo);
  end = std::min(end, hi);

  bool valid = false;
  auto test = [&](int a, int b) { return DetermineTextValidityOfRowSegment(row, a, b, image, width, height, s, valid, h1); };

  // Toward lo.
  if (lo < start) {
    // c is the inner edge of the stretch being gathered and p the position looked at; c > p + 1
    // means that untested positions lie between them.
    int c = start, p = start - 1;
    while (p >= lo) {
      int A = -1, g = p;
      Tested what = Tested::kStretch;
      if (!empty(p)) {
        if (p != lo) {
          --p;
          continue;
        }
        A = lo;
      } else {
        while (g > lo && empty(g - 1)) --g;
        const int L = p + 1 - g;
        // A long gap is met twice. The stretch waiting before it is tested first, which leaves c
        // at the gap's edge, and the next turn steps over the gap itself. With start 50, lo 20,
        // gapMin 10, values in [30, 50) and nothing in [20, 30), a valid stretch moves start to
        // 30, then the gap moves it to 20.
        if (L >= gapMin) {
          if (c > p + 1)
            A = p + 1;
          else
            A = g, what = Tested::kGap;
        } else if (L >= threshold(g, L) && c > p + 1) {
          A = p + 1;
        } else if (g == lo) {
          A = lo;
        } else {
          p = g - 1;
          continue;
        }
      }
      if (test(A, c) == -1) return -1;
      // The test's verdict is not used for a gap. Only c moves, so start crosses the gap only if a
      // later stretch is valid or the gap reaches lo.
      if (what == Tested::kGap) {
        c = g;
        if (g == lo) start = g;
        p = g - 1;
        continue;
      }
      if (valid) {
        start = c = A;
      } else if (c - A >= h1) {
        // A stretch of at least h1 that does not look like text ends the growth, and start keeps
        // its last accepted place.
        break;
      } else {
        // Too short to judge: it is passed over, and start takes it in only when a later stretch
        // is valid or lo is reached.
        c = A;
        if (A == lo) start = A;
      }
      p = A - 1;
    }
  }

  // Toward hi.
  if (end < hi) {
    // The mirror of the walk toward lo: stretches are [c, B), gaps [p, q), and end moves under the
    // same conditions.
    int c = end, p = end;
    while (p < hi) {
      int B = -1, q = p;
      Tested what = Tested::kStretch;
      if (!empty(p)) {
        if (p + 1 != hi) {
          ++p;
          continue;
        }
        B = hi;
      } else {
        while (q < hi && empty(q)) ++q;
        const int L = q - p;
        if (L >= gapMin) {
          if (c < p)
            B = p;
          else
            B = q, what = Tested::kGap;
        } else if (L >= threshold(p, L) && c < p) {
          B = p;
        } else if (q == hi) {
          B = hi;
        } else {
          p = q;
          continue;
        }
      }
      if (test(c, B) == -1) return -1;
      if (what == Tested::kGap) {
        c = q;
        if (q == hi) end = q;
        p = q;
        continue;
      }
      if (valid) {
        end = c = B;
      } else if (B - c >= h1) {
        break;
      } else {
        c = B;
        if (B == hi) end = B;
      }
      p = B;
    }
  }

  // This has to follow both walks, because it acts only on an end that now lies exactly on its
  // limit.
  scanbed_rows::StepOverStraddlingObjects(profile, N, lo, hi, denseMin, emptyMax, denseValue, start, end);
  AlongStart(*row) = start;
  AlongEnd(*row) = end;
  row->length = end - start;
  return 0;
}
