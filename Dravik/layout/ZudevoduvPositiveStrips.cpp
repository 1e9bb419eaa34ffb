// Positive film strips in one strip slot: the medium-gray pixels between the
// dark holder and the open light, traced into candidates, kept when they are
// shaped like a 35 mm frame, grouped into strips and snapped onto evenly
// spaced frame positions along each strip.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Dravik/layout/FilmFinding.h"
#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

namespace {

// Status of a candidate: kept as the frame of its position, kept for a
// position without a frame-shaped candidate, dropped.
constexpr std::int32_t kFrame = 0, kStandIn = 1, kDropped = 2;

// 0.9 × x ≤ n ≤ 1.111111 × x.
bool Near(double x, double n) { return 0.9 * x <= n && n <= 1.111111 * x; }

// The frame positions of one strip: the pitch P and start T0 of least cost
// over its frame-shaped members, and the first position. false when the
// strip has no positions.
struct PositionSearch {
  // Both are meaningful only after Run has returned true. The pitch is then at least 1, so callers
  // can step by it, and first is the middle of a frame position, not its start, lying in 0 ...
  // pitch - 1.
  int pitch = 0, first = 0;
  // Tries each pitch with each start and sums, over the frame-shaped members of the set, how far
  // their two ends lie from the nearest frame start and frame end. Members that do not fit have no
  // say in the result, and a set without a fitting member has no positions.
  bool Run(ZudevoduvAnalysis& a, const int* lower, const int* upper, const std::int32_t* fits, const int* setOf,
           int n, int set) {
    int members = 0, lowest = 0, highest = 0;
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
      if (setOf[i] != set || fits[i] != 1) continue;
      if (members == 0 || lower[i] < lowest) lowest = lower[i];
      if (members == 0 || upper[i] > highest) highest = upper[i];
      sum += upper[i] - lower[i];
      ++members;
    }
    if (members == 0) return false;
    const double mean = sum / members;
    const int span = highest - lowest;
    // The shortest pitch is about the mean frame length, frames lying end to end, and the longest
    // about 1.4 times that. A mean of 100 gives roughly 100 to 140 and a reach of 40.
    const int pLow = std::max(1, a.ZudevoduvRoundedValue(mean + 0.5));
    const int pHigh = std::max(pLow, a.ZudevoduvRoundedValue(1.4 * mean + 0.5));
    // With equal bounds reach would be 0, the loop over t would run no times, and the starting
    // values would pass for a found position.
    if (pHigh == pLow) return false;
    const int reach = pHigh - pLow;
    long long best = -1;
    int bestP = pLow, bestT = lowest - reach;
    for (int p = pLow; p <= pHigh; ++p) {
      // The number of positions that the members' span can hold at this pitch: a span of 330 at
      // pitch 110 gives 4. It is at least 1, since the clamp below needs a range that is not
      // empty.
      const int k = std::max(span / p + 1, 1);
      // The distance from v to the nearest of base + i × p, i = 0 ... k - 1.
      auto nearest = [&](int v, int base) {
        // The floor keeps the step right for a v below base, where an integer division would round
        // towards zero. The nearest position is then this one or the next: with base 0 and p =
        // 110, v = 250 lies between 220 and 330 and gives 30.
        int i = static_cast<int>(std::floor(static_cast<double>(v - base) / p));
        int d = -1;
        for (int c = i; c <= i + 1; ++c) {
          // A value beyond either end is measured to the first or last position, so a frame
          // outside the row costs its full distance.
          const int j = std::clamp(c, 0, k - 1);
          const int dist = std::abs(v - (base + j * p));
          if (d < 0 || dist < d) d = dist;
        }
        return d;
      };
      // The start is tried up to reach pixels to either side of the lowest end, the upper limit
      // left out. A reach of 40 makes 41 pitches by 80 starts, each costing a pass over the
      // candidates.
      for (int t = lowest - reach; t < lowest + reach; ++t) {
        long long cost = 0;
        for (int i = 0; i < n; ++i)
          if (setOf[i] == set && fits[i] == 1) cost += nearest(lower[i], t) + nearest(upper[i], t + pLow);
        // Only a strictly lower cost replaces the best, so among equals the smallest pitch wins,
        // and then the smallest start. The -1 marks that nothing has been tried yet.
        if (best < 0 || cost < best) {
          best = cost;
          bestP = p;
          bestT = t;
        }
      }
    }
    pitch = bestP;
    // Half a pitch turns the start into a middle, and the steps after it bring that into the first
    // pitch of the image. A start of 130 at pitch 110 gives 185, then 75; a start of -30 gives 25.
    first = bestT + bestP / 2;
    while (first < 0) first += bestP;
    while (first >= bestP) first -= bestP;
    return true;
  }
};

}  // namespace

// Numbers the groups of intervals that overlap directly or through others, from 0 without holes,
// in the order of their first members. Intervals that only touch stay apart. The caller passes the
// extents across the strips, so that each group is one strip.
int ZudevoduvAnalysis::ZudevoduvAssignToSets(int* lower, int* upper, int* setOf) {
  const int n = m_number_of_polygon_regions;
  if (lower == nullptr || upper == nullptr || setOf == nullptr) return 0;
  std::fill(setOf, setOf + n, -1);
  int sets = 0;
  for (int i = 0; i < n; ++i) {
    if (setOf[i] >= 0) continue;
    setOf[i] = sets;
    int lo = lower[i], hi = upper[i];
    // A joined interval widens the range and may reach one already passed over, so the scan
    // repeats until nothing joins. With 0-10, 12-20 and 8-14, the third widens the range to 0-14
    // and the second joins on the next pass.
    for (bool grown = true; grown;) {
      grown = false;
      for (int j = 0; j < n; ++j)
        if (setOf[j] < 0 && lower[j] < hi && upper[j] > lo) {
          setOf[j] = sets;
          lo = std::min(lo, lower[j]);
          hi = std::max(hi, upper[j]);
          grown = true;
        }
    }
    ++sets;
  }
  return 0;
}

// Counts the middles that lie below extent, so that the caller can size the array for
// ZudevoduvWriteCentroidsInSet. It returns 0 when the set has no positions.
int ZudevoduvAnalysis::ZudevoduvCountCentroidsInSet(int* lower, int* upper, std::int32_t* fits, int* setOf, int set,
                                                    int extent) {
  if (lower == nullptr || upper == nullptr || fits == nullptr || setOf == nullptr) return 0;
  PositionSearch search;
  if (!search.Run(*this, lower, upper, fits, setOf, m_number_of_polygon_regions, set)) return 0;
  int count = 0;
  for (int c = search.first; c < extent; c += search.pitch) ++count;
  return count;
}

// Runs the same search again and gets the same positions as the count, provided the arrays have
// not changed in between. It writes at most count middles in rising order and returns the pitch,
// which the snapping needs to get from a middle back to a start.
int ZudevoduvAnalysis::ZudevoduvWriteCentroidsInSet(int* lower, int* upper, std::int32_t* fits, int* setOf, int set,
                                                    int extent, int count, int* centroids) {
  if (lower == nullptr || upper == nullptr || fits == nullptr || setOf == nullptr || centroids == nullptr) return 0;
  PositionSearch search;
  if (!search.Run(*this, lower, upper, fits, setOf, m_number_of_polygon_regions, set)) return 0;
  int k = 0;
  for (int c = search.first; c < extent && k < count; c += search.pitch) centroids[k++] = c;
  return search.pitch;
}

// Gives each member of the set, fitting or not, the index of the position nearest to its middle.
// At equal distance the lower index stays: a middle of 130 between 75 and 185 goes to 75. Several
// members may share a position; ZudevoduvAssignRegionStatus settles that.
int ZudevoduvAnalysis::ZudevoduvAssignRegionsToTheirCentroids(int* lower, int* upper, int* setOf, int set, int count,
                                                              int* centroids, int* centroidOf) {
  if (count < 1 || centroids == nullptr || centroidOf == nullptr) return 0;
  for (int i = 0; i < m_number_of_polygon_regions; ++i) {
    if (setOf[i] != set) continue;
    const int middle = (lower[i] + upper[i]) / 2;
    int best = 0;
    for (int c = 1; c < count; ++c)
      if (std::abs(centroids[c] - middle) < std::abs(centroids[best] - middle)) best = c;
    centroidOf[i] = best;
  }
  return 0;
}

// Keeps one candidate at most for each position. A fitting one goes before the others, and among
// equals the last in the list wins: of candidates 2, 5 and 7 with only 5 fitting, 5 becomes the
// frame; with none fitting, 7 stands in and the others are dropped.
int ZudevoduvAnalysis::ZudevoduvAssignRegionStatus(std::int32_t* fits, int* setOf, int set, int count,
                                                   std::int32_t* status, int* centroidOf) {
  if (fits == nullptr || setOf == nullptr || status == nullptr || centroidOf == nullptr) return 0;
  const int n = m_number_of_polygon_regions;
  for (int c = 0; c < count; ++c) {
    int lastFit = -1, last = -1;
    for (int i = 0; i < n; ++i) {
      if (setOf[i] != set || centroidOf[i] != c) continue;
      last = i;
      if (fits[i] == 1) lastFit = i;
    }
    const int keep = lastFit >= 0 ? lastFit : last;
    for (int i = 0; i < n; ++i)
      if (setOf[i] == set && centroidOf[i] == c) status[i] = i == keep ? (lastFit >= 0 ? kFrame : kStandIn) : kDropped;
  }
  return 0;
}

// Negative values are left out of the count. The result is 0 when nothing is left to measure and
// -1 when memory runs out, so callers can tell a failure by its sign. The values 40, 10, 30 and 20
// give 20.
int ZudevoduvAnalysis::ZudevoduvMedianLength(int* values, int n) {
  if (values == nullptr || n < 1) return 0;
  AnalysisBuffer<int> sorted = MakeAnalysisBuffer<int>(static_cast<std::size_t>(n));
  if (sorted == nullptr) return -1;
  int counted = 0;
  for (int i = 0; i < n; ++i)
    if (values[i] >= 0) sorted[counted++] = values[i];
  if (counted == 0) return 0;
  std::sort(sorted.get(), sorted.get() + counted);
  // The smallest value reached by half the values; a single value is its
  // own median.
  return sorted[std::max(counted / 2, 1) - 1];
}

int ZudevoduvAnalysis::ZudevoduvRationalizeRegionsToCentroids(int* xLower, int* xUpper, int* yLower, int* yUpper,
                                                              int* setOf, int set, int* centroids, int* centroidOf,
                                                              std::int32_t* status, bool vertical, int pitch) {
  const int n = m_number_of_polygon_regions;
  if (n < 1 || centroids == nullptr || setOf == nullptr || status == nullptr) return 0;
  // Across the strip: the common extent of the frames; along it: their
  // common length.
  int* acrossLo = vertical ? xLower : yLower;
  int* acrossHi = vertical ? xUpper : yUpper;
  int* alongLo = vertical ? yLower : xLower;
  int* alongHi = vertical ? yUpper : xUpper;
  AnalysisBuffer<int> lengths = MakeAnalysisBuffer<int>(static_cast<std::size_t>(n));
  if (lengths == nullptr) return -1;
  int frames = 0, lo = 0, hi = 0;
  double sum = 0.0;
  for (int i = 0; i < n; ++i) {
    if (setOf[i] != set || status[i] != kFrame) continue;
    if (frames == 0 || acrossLo[i] < lo) lo = acrossLo[i];
    if (frames == 0 || acrossHi[i] > hi) hi = acrossHi[i];
    lengths[frames++] = alongHi[i] - alongLo[i];
    sum += alongHi[i] - alongLo[i];
  }
  if (frames == 0) return 0;
  const int median = ZudevoduvMedianLength(lengths.get(), frames);
  if (median < 0) return -1;
  // The longer of median and mean is taken. Lengths of 90, 100, 110 and 120 have the median 100
  // and the mean 105, so the frames become about 105 long.
  const int len = std::max(median, ZudevoduvRoundedValue(sum / frames));
  const int acrossLimit = vertical ? m_width : m_height, alongLimit = vertical ? m_height : m_width;
  for (int i = 0; i < n; ++i) {
    if (setOf[i] != set || (status[i] != kFrame && status[i] != kStandIn)) continue;
    const int a0 = std::max(lo, 0), a1 = std::min(hi, acrossLimit);
    // Undoes the half pitch added in PositionSearch. The far end is set before the near one is
    // clamped, so a frame cut by the image's edge gets shorter instead of sliding inwards: middle
    // 25, pitch 110 and length 100 give -30 ... 70, then 0 ... 70.
    int b0 = centroids[centroidOf[i]] - pitch / 2;
    int b1 = b0 + len;
    b0 = std::max(b0, 0);
    b1 = std::min(b1, alongLimit);
    RegionPolygon& r = *m_polygon_regions[i];
    const int xmin = vertical ? a0 : b0, xmax = vertical ? a1 : b1;
    const int ymin = vertical ? b0 : a0, ymax = vertical ? b1 : a1;
    if (ZudevoduvRectangularizePolygonRegionFromBBox(m_polygon_regions, i, xmin, xmax, ymin, ymax) != 0) return -1;
    // The bounds are written here too because StripArrays::Refresh reads them back from the
    // region.
    r.m_Xmin = xmin, r.m_Xmax = xmax, r.m_Ymin = ymin, r.m_Ymax = ymax;
  }
  return 0;
}

// The sum of width and height is the starting value, and also the result for a null or empty list.
int ZudevoduvAnalysis::ZudevoduvMinDifference(int value, int* values, int n) {
  int best = m_width + m_height;
  for (int i = 0; values != nullptr && i < n; ++i) best = std::min(best, std::abs(values[i] - value));
  return best;
}

// The first of several equally near values wins. The result is -1 when the list is null or empty,
// or when no value lies nearer than width plus height.
int ZudevoduvAnalysis::ZudevoduvIndexMinDifference(int value, int* values, int n) {
  int best = m_width + m_height, index = -1;
  for (int i = 0; values != nullptr && i < n; ++i)
    if (std::abs(values[i] - value) < best) {
      best = std::abs(values[i] - value);
      index = i;
    }
  return index;
}

int ZudevoduvAnalysis::ZudevoduvRationalizeGaps(int* lower, int* upper, int* setOf, int set, bool vertical,
                                                int /*notUsed*/) {
  const int n = m_number_of_polygon_regions;
  if (lower == nullptr || upper == nullptr || setOf == nullptr || n < 1) return 0;
  AnalysisBuffer<int> members = MakeAnalysisBuffer<int>(static_cast<std::size_t>(n));
  AnalysisBuffer<int> gaps = MakeAnalysisBuffer<int>(static_cast<std::size_t>(n));
  if (members == nullptr || gaps == nullptr) return -1;
  int k = 0;
  for (int i = 0; i < n; ++i)
    if (setOf[i] == set) members[k++] = i;
  if (k < 2) return 0;
  std::stable_sort(members.get(), members.get() + k, [&](int x, int y) { return lower[x] < lower[y]; });
  for (int m = 0; m + 1 < k; ++m) gaps[m] = lower[members[m + 1]] - upper[members[m]];
  gaps[k - 1] = (vertical ? m_height : m_width) - upper[members[k - 1]];
  // The median is measured and nothing is changed by it.
  return ZudevoduvMedianLength(gaps.get(), k) < 0 ? -1 : 0;
}

namespace {

// The working arrays of one strip analysis, one entry per candidate.
struct StripArrays {
  AnalysisBuffer<int> xLo, xHi, yLo, yHi, setOf, centroidOf;
  AnalysisBuffer<std::int32_t> fits, status;
  // Every status starts as dropped, so the candidates of a strip for which no positions are found
  // are removed at the end without further work. Returns -1 if one of the buffers could not be
  // made.
  int Make(int n) {
    const std::size_t k = static_cast<std::size_t>(n);
    xLo = MakeAnalysisBuffer<int>(k), xHi = MakeAnalysisBuffer<int>(k);
    yLo = MakeAnalysisBuffer<int>(k), yHi = MakeAnalysisBuffer<int>(k);
    setOf = MakeAnalysisBuffer<int>(k), centroidOf = MakeAnalysisBuffer<int>(k);
    fits = MakeAnalysisBuffer<std::int32_t>(k), status = MakeAnalysisBuffer<std::int32_t>(k);
    if (!xLo || !xHi || !yLo || !yHi || !setOf || !centroidOf || !fits || !status) return -1;
    std::fill(fits.get(), fits.get() + n, 0);
    std::fill(status.get(), status.get() + n, kDropped);
    std::fill(setOf.get(), setOf.get() + n, -1);
    std::fill(centroidOf.get(), centroidOf.get() + n, -1);
    return 0;
  }
  // Copies the bounds by list index, so the arrays match only while no candidate is removed or
  // moved. That is why the dropped ones stay in the list until all strips are done.
  void Refresh(ZudevoduvAnalysis& a) {
    for (int i = 0; i < a.m_number_of_polygon_regions; ++i) {
      const RegionPolygon& r = *a.m_polygon_regions[i];
      xLo[i] = r.m_Xmin, xHi[i] = r.m_Xmax, yLo[i] = r.m_Ymin, yHi[i] = r.m_Ymax;
    }
  }
};

}  // namespace

// Returns 0 both when the work is done and when there is nothing to find, and -1 on failure. Work
// runs from thresholds through candidates and strips to snapped frames, which are then handed on
// for regionalization.
int ZudevoduvAnalysis::ZudevoduvAnalyzePositiveStrips() {
  if (!layout::PrepareFilmInput(*this)) return 0;
  const layout::FilmConstants c = layout::FilmConstantsFor(*this);
  if (c.L < 1 || c.S < 1 || c.M < 1) return 0;
  const int minimumSize = ZudevoduvRoundedValue(c.A * 0.1);
  int smoothed[256];
  int hi = 0;
  // Has to come before the two thresholds, which read smoothed and hi. A result other than 0 ends
  // the analysis and is passed on.
  const int peak = layout::DarkPeak(*this, smoothed, hi);
  if (peak != 0) return peak;
  const int T = layout::NegativeDarkThreshold(smoothed, hi);
  const int B = layout::BrightThreshold(*this, smoothed, T, c.A);

  // Releases the candidate list on every way out from here on. On the last return the destructor
  // runs after the regionalization has finished, so that step still sees the list.
  struct ListGuard {
    ZudevoduvAnalysis& a;
    ~ListGuard() { layout::ReleasePolygons(a); }
  } guard{*this};
  // Film whose rebates show is cut at its own base, between its holes.
  if (const int rebates = layout::FindRebateStripFrames(*this); rebates != 0) return rebates < 0 ? -1 : 0;
  {
    // The sides are widened before they are multiplied, so the product is not limited to the range
    // of int. The block ends the life of the mask once the candidates are traced.
    const std::size_t n = static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height);
    AnalysisBuffer<unsigned char> medium = MakeAnalysisBuffer<unsigned char>(n);
    if (medium == nullptr) return -1;
    // Medium gray includes T and leaves out B; everything else gets the white label.
    for (std::size_t i = 0; i < n; ++i)
      medium[i] = m_gray[i] < T || m_gray[i] >= B ? m_white_label : m_black_label;
    if (layout::CleanUpThinStructures(*this, medium.get()) != 0) return -1;
    if (layout::TraceCandidateBoxes(*this, medium.get()) != 0) return -1;
  }
  layout::RemoveSmallCandidates(*this, minimumSize);
  const double L = c.L, S = c.S;
  // The index moves on only past a kept candidate; after a removal the same index is looked at
  // again.
  for (int i = 0; i < m_number_of_polygon_regions;) {
    const RegionPolygon& r = *m_polygon_regions[i];
    const double w = r.m_Xmax - r.m_Xmin, h = r.m_Ymax - r.m_Ymin;
    const bool keep = (Near(h, L) && 0.9 * w <= S) || (Near(w, L) && 0.9 * h <= S) ||
                      (0.9 * h <= L && 0.9 * w <= S && r.m_Sizeinpixels >= minimumSize) ||
                      (0.9 * w <= L && 0.9 * h <= S && r.m_Sizeinpixels >= minimumSize);
    if (keep)
      ++i;
    else
      RegionPolygon::Remove(m_polygon_regions, i, m_number_of_polygon_regions);
  }
  const int n = m_number_of_polygon_regions;
  if (n < 1) return 0;

  StripArrays s;
  if (s.Make(n) != 0) return -1;
  s.Refresh(*this);
  int portrait = 0, landscape = 0;
  for (int i = 0; i < n; ++i) {
    const double w = s.xHi[i] - s.xLo[i], h = s.yHi[i] - s.yLo[i];
    // Near takes the measured side first, so with L = 360 a height of 325 to 400 passes. Either
    // orientation sets fits, and a frame lying the other way than the majority still takes part in
    // the position search.
    if (Near(h, L) && Near(w, S)) {
      s.fits[i] = 1;
      ++portrait;
    } else if (Near(w, L) && Near(h, S)) {
      s.fits[i] = 1;
      ++landscape;
    }
  }
  // One direction holds for all strips of the image. A tie, also one of no frames at all, counts
  // as vertical.
  const bool vertical = portrait >= landscape;
  int* acrossLo = vertical ? s.xLo.get() : s.yLo.get();
  int* acrossHi = vertical ? s.xHi.get() : s.yHi.get();
  ZudevoduvAssignToSets(acrossLo, acrossHi, s.setOf.get());
  int sets = 0;
  for (int i = 0; i < n; ++i) sets = std::max(sets, s.setOf[i] + 1);
  const int extent = vertical ? m_height : m_width;
  for (int set = 0; set < sets; ++set) {
    int* alongLo = vertical ? s.yLo.get() : s.xLo.get();
    int* alongHi = vertical ? s.yHi.get() : s.xHi.get();
    const int count = ZudevoduvCountCentroidsInSet(alongLo, alongHi, s.fits.get(), s.setOf.get(), set, extent);
    if (count < 0) return -1;
    // No positions means no fitting frame to measure from; the strip's candidates keep the dropped
    // status they started with.
    if (count == 0) continue;
    AnalysisBuffer<int> centroids = MakeAnalysisBuffer<int>(static_cast<std::size_t>(count));
    if (centroids == nullptr) return -1;
    const int pitch = ZudevoduvWriteCentroidsInSet(alongLo, alongHi, s.fits.get(), s.setOf.get(), set, extent, count,
                                                   centroids.get());
    if (pitch < 0) return -1;
    ZudevoduvAssignRegionsToTheirCentroids(alongLo, alongHi, s.setOf.get(), set, count, centroids.get(),
                                           s.centroidOf.get());
    ZudevoduvAssignRegionStatus(s.fits.get(), s.setOf.get(), set, count, s.status.get(), s.centroidOf.get());
    const int snapped =
        ZudevoduvRationalizeRegionsToCentroids(s.xLo.get(), s.xHi.get(), s.yLo.get(), s.yHi.get(), s.setOf.get(),
                                               set, centroids.get(), s.centroidOf.get(), s.status.get(), vertical,
                                               pitch);
    if (snapped != 0) return snapped;
    s.Refresh(*this);
  }
  // The dropped candidates go, in step with their status entries.
  for (int i = 0, k = 0; i < m_number_of_polygon_regions; ++k) {
    // k counts the candidates as they were and i the list as it shrinks. If the first is dropped
    // and the second kept, the second is judged by status 1 while it already stands at index 0.
    if (s.status[k] == kDropped)
      RegionPolygon::Remove(m_polygon_regions, i, m_number_of_polygon_regions);
    else
      ++i;
  }
  if (m_number_of_polygon_regions < 1) return 0;
  if (layout::MergeOverlappingBoxes(*this) != 0) return -1;
  if (ZudevoduvOrganizeNegatives() != 0) return -1;
  return ZudevoduvSlidesNegativesPerformRegionalization();
}
