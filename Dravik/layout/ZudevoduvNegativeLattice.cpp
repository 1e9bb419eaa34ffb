// The lattice of negative frames: strips are rows or columns of frames of
// one size and pitch, so the frames are banded by position, the bands
// formed from their members and spaced evenly, and every lattice column
// made of equally long, equally spaced frames.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "Dravik/layout/FilmFinding.h"
#include "Dravik/layout/TracedRegions.h"
#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

namespace {
// At least one element is requested, so a null result means a failed allocation and not an empty
// list. The callers fill the buffers whose starting values matter.
AnalysisBuffer<int> Ints(int n) { return MakeAnalysisBuffer<int>(static_cast<std::size_t>(std::max(n, 1))); }
}  // namespace

namespace layout {
// Picks a low median of the usable values, so a few badly placed frames cannot drag the start
// along. Negative entries do not count, and without any usable one the fallback is returned.
int CommonFirstFrameStart(const int* implied, int n, int fallback) {
  int counted = 0;
  for (int i = 0; i < n; ++i) counted += implied[i] >= 0 ? 1 : 0;
  if (counted == 0) return fallback;
  // The smallest v ≥ 0 that half the values (at least one) do not exceed.
  const int half = std::max(counted / 2, 1);
  int v = -1;
  // Steps upwards through the distinct values and counts how many entries have been reached. For
  // {12, -3, 10, 12, 15} four count and two are needed: 10 reaches one, 12 reaches three, so 12 is
  // returned.
  for (int reached = 0; reached < half;) {
    int next = -1;
    for (int i = 0; i < n; ++i)
      if (implied[i] > v && (next < 0 || implied[i] < next)) next = implied[i];
    v = next;
    for (int i = 0; i < n; ++i) reached += implied[i] == v ? 1 : 0;
  }
  return v;
}
}  // namespace layout

// The count depends on the order of the frames. With 0 to 10, 8 to 20 and 18 to 30 in that order
// there are two bands; with 8 to 20 listed first it takes both others and there is one. Frames
// that merely touch do not overlap.
int ZudevoduvAnalysis::ZudevoduvComputeNumberOfNonoverlappingSegments(int* lower, int* upper, int n) {
  if (lower == nullptr || upper == nullptr || n < 1) return 0;
  AnalysisBuffer<int> taken = Ints(n);
  if (taken == nullptr) return -1;
  std::fill(taken.get(), taken.get() + n, 0);
  int bands = 0;
  for (int i = 0; i < n; ++i) {
    if (taken[i]) continue;
    taken[i] = 1;
    ++bands;
    // Only the frame that opened the band is tested against.
    for (int j = 0; j < n; ++j)
      if (!taken[j] && lower[j] < upper[i] && upper[j] > lower[i]) taken[j] = 1;
  }
  return bands;
}

// Numbers the bands by ascending position, which the spacing code relies on when it treats bands b
// and b + 1 as neighbours. Returns nBands if that many bands came out, 0 if another number did,
// and -1 without memory.
int ZudevoduvAnalysis::ZudevoduvAssignRegionsToConsecutiveNonoverlappingSegments(int* lower, int* upper, int* bandOf,
                                                                                 int* bandLower, int* bandUpper, int n,
                                                                                 int nBands) {
  if (lower == nullptr || upper == nullptr || bandOf == nullptr || n < 1) return 0;
  AnalysisBuffer<int> taken = Ints(n);
  if (taken == nullptr) return -1;
  std::fill(taken.get(), taken.get() + n, 0);
  int b = 0, left = n;
  while (left > 0) {
    int first = -1;
    for (int i = 0; i < n; ++i)
      if (!taken[i] && (first < 0 || lower[i] < lower[first])) first = i;
    int lo = lower[first], hi = upper[first];
    // Overlap is tested against the opening frame as it stood, while lo and hi grow to the union.
    // Testing the grown bounds would let a chain of overlapping frames merge into one band.
    const int openLo = lo, openHi = hi;
    for (int j = 0; j < n; ++j) {
      // The opening frame is taken by identity, since one of zero length does not overlap itself
      // and the loop would otherwise never finish.
      if (taken[j] || !(j == first || (lower[j] < openHi && upper[j] > openLo))) continue;
      taken[j] = 1;
      --left;
      bandOf[j] = b;
      lo = std::min(lo, lower[j]);
      hi = std::max(hi, upper[j]);
    }
    // More bands may turn up than the caller has room for; their bounds are dropped, though bandOf
    // still receives their numbers.
    if (b < nBands && bandLower != nullptr && bandUpper != nullptr) {
      bandLower[b] = lo;
      bandUpper[b] = hi;
    }
    ++b;
  }
  return b == nBands ? nBands : 0;
}

int ZudevoduvAnalysis::ZudevoduvDetermineMedianSpan(int* lower, int* upper, int* /*bandOf*/, int n) {
  if (lower == nullptr || upper == nullptr || n < 1) return 0;
  AnalysisBuffer<int> spans = Ints(n);
  if (spans == nullptr) return -1;
  for (int i = 0; i < n; ++i) spans[i] = upper[i] - lower[i];
  return ZudevoduvMedianLength(spans.get(), n);
}

int ZudevoduvAnalysis::ZudevoduvDetermineMedianSpacing(int* lower, int* /*upper*/, int* bandOf, int n) {
  if (lower == nullptr || bandOf == nullptr || n < 1) return 0;
  AnalysisBuffer<int> spacings = Ints(n * n);
  if (spacings == nullptr) return -1;
  int k = 0;
  // Every pair of frames in neighbouring bands gives one value, so n * n entries are always
  // enough. Starts 0, 0 and 100 in bands 0, 0 and 1 give 100 twice.
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      if (bandOf[j] - bandOf[i] == 1) spacings[k++] = lower[j] - lower[i];
  return ZudevoduvMedianLength(spacings.get(), k);
}

// Replaces the union bounds of a band by the medians of its members' bounds, so a single oversized
// frame no longer stretches it. A band without members keeps its old bounds.
int ZudevoduvAnalysis::ZudevoduvForm1DLatticeElements(int* lower, int* upper, int* bandOf, int n, int* bandLower,
                                                      int* bandUpper, int nBands) {
  if (n < 1 || nBands < 1) return 0;
  AnalysisBuffer<int> lows = Ints(n), highs = Ints(n);
  if (lows == nullptr || highs == nullptr) return -1;
  for (int b = 0; b < nBands; ++b) {
    int k = 0;
    for (int i = 0; i < n; ++i)
      if (bandOf[i] == b) lows[k] = lower[i], highs[k++] = upper[i];
    if (k == 1) {
      bandLower[b] = lows[0], bandUpper[b] = highs[0];
    } else if (k >= 2) {
      const int lo = ZudevoduvMedianLength(lows.get(), k), hi = ZudevoduvMedianLength(highs.get(), k);
      // A negative median is read as failure, so the bounds passed in must not be negative
      // themselves.
      if (lo < 0 || hi < 0) return -1;
      bandLower[b] = lo, bandUpper[b] = hi;
    }
  }
  return 0;
}

// Lays all bands out at one pitch and one length: the pitch is the median step between
// neighbouring bands, the offset the one that fits all the frames best. Frames at 0 to 100, 110 to
// 210 and 220 to 320 with length 100 give pitch 110 and offset 0.
int ZudevoduvAnalysis::ZudevoduvRationalizeSpacing(int* lower, int* upper, int* bandOf, int n, int* bandLower,
                                                   int* bandUpper, int nBands, int length) {
  if (n < 1 || nBands < 1) return 0;
  AnalysisBuffer<int> steps = Ints(2 * n * n);
  if (steps == nullptr) return -1;
  int k = 0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      if (bandOf[j] - bandOf[i] == 1) {
        // Starts and ends both vote for the pitch, hence the two entries for each pair in the
        // buffer.
        steps[k++] = lower[j] - lower[i];
        steps[k++] = upper[j] - upper[i];
      }
  const int p = ZudevoduvMedianLength(steps.get(), k);
  if (p < 0) return -1;
  int top = 0, bottom = lower[0];
  for (int i = 0; i < n; ++i) top = std::max(top, upper[i]), bottom = std::min(bottom, lower[i]);
  // A pitch of zero, or one as large as the whole extent, describes no row of frames, and the
  // bands stay as they were.
  if (p < 1 || p >= top - bottom) return 0;
  long long best = -1;
  int offset = -p;
  // Offsets up to a pitch either way are tried, measured from the lowest start. The cost sums the
  // absolute errors at both ends of every frame, and on a tie the smallest offset stays.
  for (int o = -p; o < p; ++o) {
    long long cost = 0;
    for (int i = 0; i < n; ++i) {
      const long long start = static_cast<long long>(bottom) + o + static_cast<long long>(p) * bandOf[i];
      cost += std::llabs(lower[i] - start) + std::llabs(upper[i] - (start + length));
    }
    if (best < 0 || cost < best) best = cost, offset = o;
  }
  for (int b = 0; b < nBands; ++b) {
    bandLower[b] = bottom + offset + p * b;
    bandUpper[b] = bandLower[b] + length;
  }
  return 0;
}

int ZudevoduvAnalysis::ZudevoduvFormLatticeElements(int* xLower, int* xUpper, int* yLower, int* yUpper, int n,
                                                    int longLength, bool portrait, int nRows, int nColumns,
                                                    int* rowLower, int* rowUpper, int* rowOf, int* columnLower,
                                                    int* columnUpper, int* columnOf) {
  // Landscape strips keep the bands their positions gave.
  if (!portrait) return 0;
  // The medians come first on both axes; the even spacing then overwrites the row bounds only, so
  // the columns keep their medians.
  if (ZudevoduvForm1DLatticeElements(yLower, yUpper, rowOf, n, rowLower, rowUpper, nRows) != 0) return -1;
  if (ZudevoduvForm1DLatticeElements(xLower, xUpper, columnOf, n, columnLower, columnUpper, nColumns) != 0) return -1;
  // Rows are fitted to a common pitch from three upwards; with fewer, the medians stand.
  if (nRows >= 3) return ZudevoduvRationalizeSpacing(yLower, yUpper, rowOf, n, rowLower, rowUpper, nRows, longLength);
  return 0;
}

int ZudevoduvAnalysis::ZudevoduvDetermineLatticeStructure(int* xLower, int* xUpper, int* yLower, int* yUpper, int n,
                                                          int shortLength, int longLength, int nRows, int nColumns,
                                                          int* rowLower, int* rowUpper, int* rowOf, int* columnLower,
                                                          int* columnUpper, int* columnOf) {
  if (shortLength < 1 || longLength < 1 || n < 2 || nRows < 1 || nColumns < 1) return 0;
  // Only a negative result stops the work. A band count that differs from the expected one returns
  // 0 and is accepted.
  if (ZudevoduvAssignRegionsToConsecutiveNonoverlappingSegments(xLower, xUpper, columnOf, columnLower, columnUpper, n,
                                                                nColumns) < 0 ||
      ZudevoduvAssignRegionsToConsecutiveNonoverlappingSegments(yLower, yUpper, rowOf, rowLower, rowUpper, n, nRows) <
          0)
    return -1;
  const int spanX = ZudevoduvDetermineMedianSpan(xLower, xUpper, columnOf, n);
  const int spanY = ZudevoduvDetermineMedianSpan(yLower, yUpper, rowOf, n);
  if (spanX < 0 || spanY < 0) return -1;
  const int shortSide = spanX > spanY ? spanY : spanX;
  // The measured short side must lie within 10 percent of the expected one: with 200 expected, 215
  // passes and 220 does not. On a mismatch the bands found by position remain in the caller's
  // arrays.
  if (std::fabs(static_cast<double>(shortSide - shortLength)) / shortLength >= 0.1) return 0;
  // The frames count as portrait when their median width does not exceed their median height.
  return ZudevoduvFormLatticeElements(xLower, xUpper, yLower, yUpper, n, longLength, spanX <= spanY, nRows, nColumns,
                                      rowLower, rowUpper, rowOf, columnLower, columnUpper, columnOf);
}

// Without a matching marker the distance is n, more than any distance between two positions in the
// array, so a missing marker is costly but still finite. Each call scans the whole array.
int ZudevoduvAnalysis::ZudevoduvDistanceToNearestMarker(int position, int* markers, int n, int marker) {
  int best = n;
  for (int i = 0; markers != nullptr && i < n; ++i)
    if (markers[i] == marker) best = std::min(best, std::abs(i - position));
  return best;
}

int ZudevoduvAnalysis::ZudevoduvAlterPolygonRegionBounds(int index, int ymin, int ymax) {
  if (m_polygon_regions == nullptr || index < 0 || index >= m_number_of_polygon_regions) return 0;
  const RegionPolygon& r = *m_polygon_regions[index];
  // The outline becomes a closed rectangle whose fifth vertex repeats the first. The x bounds
  // stay, and only the vertical extent is set anew.
  int xs[5] = {r.m_Xmin, r.m_Xmin, r.m_Xmax, r.m_Xmax, r.m_Xmin};
  int ys[5] = {ymin, ymax, ymax, ymin, ymin};
  return layout::ReplaceRegionOutline(*this, index, xs, ys, 5) != 0 ? -1 : 0;
}

// For each column, searches the first frame position and gap that best match the marked frame
// edges, derives a shared excess length and start from the members, and moves only those frames
// that lie too far from the resulting lattice.
int ZudevoduvAnalysis::ZudevoduvRationalizeNegativeColumns(int* columnOf, int* rowOf, double* /*cellShare*/,
                                                           int* /*columnLower*/, int* /*columnUpper*/, int nColumns,
                                                           int* rowLower, int* rowUpper, int nRows, int shortLength,
                                                           int longLength) {
  const int n = m_number_of_polygon_regions;
  if (n < 2 || m_height < 1 || columnOf == nullptr || rowOf == nullptr) return 0;
  const int L = longLength;
  // Everything scales with the expected frame. For lengths 700 and 1000 a nominal frame is 950 to
  // 1050 high, the tolerance is 20, the widest gap 100 and the search radius r 420.
  const int F1 = ZudevoduvRoundedValue(L * 0.95), F2 = ZudevoduvRoundedValue(L * 1.05);
  const int tolerance = ZudevoduvRoundedValue(L * 0.02), maxGap = ZudevoduvRoundedValue(L * 0.1);
  const int r = ZudevoduvRoundedValue(shortLength * 0.6);
  // One more than the height, because an exclusive lower edge can equal m_height.
  const int nMarkers = m_height + 1;
  AnalysisBuffer<int> markers = Ints(nMarkers), members = Ints(n), implied = Ints(n), excess = Ints(n);
  if (markers == nullptr || members == nullptr || implied == nullptr || excess == nullptr) return -1;
  std::fill(markers.get(), markers.get() + nMarkers, 0);
  auto mark = [&](int at, int value) {
    if (at >= 0 && at <= m_height) markers[at] = value;
  };
  RegionPolygon** regions = m_polygon_regions;
  for (int c = 0; c < std::max(nColumns, 1); ++c) {
    int k = 0;
    for (int i = 0; i < n; ++i)
      if (columnOf[i] == c) members[k++] = i;
    // Starts are written before ends, so a row that is both keeps the 2. The array is zeroed once
    // ahead of the loop and marked before the k < 2 test, so the marks of earlier columns, even
    // those with a single frame, remain for later ones.
    for (int m = 0; m < k; ++m) mark(regions[members[m]]->m_Ymin, 1);
    for (int b = 0; b < nRows && rowLower != nullptr; ++b) mark(rowLower[b], 1);
    for (int m = 0; m < k; ++m) mark(regions[members[m]]->m_Ymax, 2);
    for (int b = 0; b < nRows && rowUpper != nullptr; ++b) mark(rowUpper[b], 2);
    if (k < 2) continue;
    bool shared = false;
    int nominal = 0, ys = 0, ye = 0;
    for (int m = 0; m < k; ++m) {
      const RegionPolygon& p = *regions[members[m]];
      // Two members in the same row mean that the column is not a plain sequence of frames, and it
      // is left alone.
      for (int q = m + 1; q < k; ++q) shared = shared || rowOf[members[q]] == rowOf[members[m]];
      const int h = p.m_Ymax - p.m_Ymin;
      nominal += h >= F1 && h <= F2 ? 1 : 0;
      ys = m == 0 ? p.m_Ymin : std::min(ys, p.m_Ymin);
      ye = m == 0 ? p.m_Ymax : std::max(ye, p.m_Ymax);
    }
    // Half nominal members are enough: the factor just under 0.5 lets 2 of 4 pass despite
    // rounding, while 1 of 4 is refused.
    if (shared || nominal < 0.499999 * k) continue;
    const int extent = ye - ys;
    // The gap range follows from the space left over when all frames have the longest or the
    // shortest nominal length. For L = 1000, four members and an extent of 4150, the longest
    // leaves less than nothing, so gapLow is 1; the shortest leaves 350 over three gaps, about
    // 117, which gapHigh cuts to 100.
    const int gapLow = std::min(tolerance, std::max(1, ZudevoduvRoundedValue(double(extent - k * F2) / (k - 1))));
    const int widest = std::max(gapLow, ZudevoduvRoundedValue(double(extent - k * F1) / (k - 1)));
    const int gapHigh = std::min(maxGap, widest);
    // First frames are tried within r of the topmost member, clipped to the image.
    const int from = std::max(ys - r, 0), to = std::min({ys + r, ye + r, m_height});
    if (from >= to) continue;
    // Frames are laid within the column's extent widened by r at both ends:
    // one that would end past it matches no member and would only pull the
    // search towards pitches that push it out.
    const int stop = std::min(ye + r, m_height);
    // Where the widest gap allowed is narrower than the extent admits, one
    // gap past it is tried as well: when that one wins, the members lie
    // further apart than the lattice allows.
    const int tried = widest > maxGap ? gapHigh + 1 : gapHigh;
    long long best = -1;
    int start = from, gap = gapLow;
    for (int p = from; p < to; ++p) {
      long long startBest = -1;
      int startGap = gapLow;
      // The gaps are compared for each start, and only the best of them competes with other
      // starts. Ties keep the narrower gap here and the earlier start below.
      for (int g = gapLow; g <= tried; ++g) {
        long long cost = 0;
        int laid = 0;
        for (int f = p; f + L <= stop; f += g + L, ++laid)
          cost += ZudevoduvDistanceToNearestMarker(f, markers.get(), nMarkers, 1) +
                  ZudevoduvDistanceToNearestMarker(f + L, markers.get(), nMarkers, 2);
        // A start from which no frame fits has cost 0 and would beat every real match, so at least
        // one frame must have been laid.
        if (laid > 0 && (startBest < 0 || cost < startBest)) startBest = cost, startGap = g;
      }
      if (startBest >= 0 && (best < 0 || startBest < best)) best = startBest, start = p, gap = startGap;
    }
    // The narrowest gap means no spacing of its own was found; a gap past
    // the widest allowed means a spacing the lattice cannot give. Either
    // way the column keeps its frames where they were found rather than
    // being pulled onto a pitch it does not have.
    if (best < 0 || gap == gapLow || gap > gapHigh) continue;
    // The excess length most members share, the smallest on ties.
    int e = 0, votes = 0, counted = 0;
    for (int m = 0; m < k; ++m) {
      const int h = regions[members[m]]->m_Ymax - regions[members[m]]->m_Ymin;
      // Only lengths that still fit into the chosen pitch take part. With L = 1000, gap = 30 and
      // gapLow = 1 these are 1000 to 1029, and a member of 1008 votes for an excess of 8.
      if (h >= L && h <= L + gap - gapLow) excess[counted++] = h - L;
    }
    for (int a = 0; a < counted; ++a) {
      int same = 0;
      for (int b = 0; b < counted; ++b) same += excess[b] == excess[a] ? 1 : 0;
      // With excesses 8, 8, 5 and 5 the tie goes to 5. Without any voter, e stays 0.
      if (same > votes || (same == votes && excess[a] < e)) votes = same, e = excess[a];
    }
    const int pitch = gap + L;
    int nImplied = 0;
    for (int m = 0; m < k; ++m) {
      const RegionPolygon& q = *regions[members[m]];
      const int h = q.m_Ymax - q.m_Ymin;
      if (h < L || h > L + gap - gapLow) continue;
      // Member m is taken as the frame m pitches below the first, which presumes that the members
      // are listed from the top without a gap in the sequence. Top and bottom edge each imply a
      // start, and their mean is used: with pitch 1030, e = 8 and L = 1000, member 2 at 2170 to
      // 3180 implies 110 and 112, hence 111.
      implied[nImplied++] = ((q.m_Ymin - m * pitch) + (q.m_Ymax - m * pitch - e - L) + 1) / 2;
    }
    // If no member had a fitting length, the start found by the search is used.
    const int s = layout::CommonFirstFrameStart(implied.get(), nImplied, start);
    for (int m = 0; m < k; ++m) {
      const int f0 = std::clamp(s + m * pitch, 0, m_height), f1 = std::clamp(s + m * pitch + L + e, 0, m_height);
      const RegionPolygon& q = *regions[members[m]];
      // Frames within the tolerance at both edges keep their traced outline; the others are
      // replaced by a rectangle at the lattice position, clipped to the image.
      if (std::abs(q.m_Ymin - f0) > tolerance || std::abs(q.m_Ymax - f1) > tolerance)
        if (ZudevoduvAlterPolygonRegionBounds(members[m], f0, f1) != 0) return -1;
    }
  }
  return 0;
}

// Bands the frames by position, refines the bands when the orientation is clear, gives each frame
// the cell it overlaps most, and hands the result to the column fit. Returns -1 when memory runs
// out.
int ZudevoduvAnalysis::ZudevoduvRationalizeNegativeRegions(int shortLength, int longLength) {
  const int n = m_number_of_polygon_regions;
  if (n < 2 || m_polygon_regions == nullptr) return 0;
  AnalysisBuffer<int> xl = Ints(n), xh = Ints(n), yl = Ints(n), yh = Ints(n), rowOf = Ints(n), columnOf = Ints(n);
  if (!xl || !xh || !yl || !yh || !rowOf || !columnOf) return -1;
  const int L90 = ZudevoduvRoundedValue(longLength * 0.9), L110 = ZudevoduvRoundedValue(longLength * 1.1);
  const int S90 = ZudevoduvRoundedValue(shortLength * 0.9), S110 = ZudevoduvRoundedValue(shortLength * 1.1);
  int wideL = 0, wideS = 0, highL = 0, highS = 0;
  for (int i = 0; i < n; ++i) {
    const RegionPolygon& r = *m_polygon_regions[i];
    xl[i] = r.m_Xmin, xh[i] = r.m_Xmax, yl[i] = r.m_Ymin, yh[i] = r.m_Ymax;
    const int w = xh[i] - xl[i], h = yh[i] - yl[i];
    // Each comparison adds 0 or 1, so these are counts of frames whose width or height lies within
    // 10 percent of the long or the short length.
    wideL += w >= L90 && w <= L110, wideS += w >= S90 && w <= S110;
    highL += h >= L90 && h <= L110, highS += h >= S90 && h <= S110;
  }
  const int nRows = ZudevoduvComputeNumberOfNonoverlappingSegments(yl.get(), yh.get(), n);
  const int nColumns = ZudevoduvComputeNumberOfNonoverlappingSegments(xl.get(), xh.get(), n);
  if (nRows < 0 || nColumns < 0) return -1;
  if (nRows < 1 || nColumns < 1) return 0;
  AnalysisBuffer<int> rowLo = Ints(nRows), rowHi = Ints(nRows), colLo = Ints(nColumns), colHi = Ints(nColumns);
  if (!rowLo || !rowHi || !colLo || !colHi) return -1;
  // The zeros matter when the orientation is unclear: empty bands overlap no frame, all frames
  // stay in row 0 and column 0, and the column fit then skips them because they share a row.
  std::fill(rowLo.get(), rowLo.get() + nRows, 0), std::fill(rowHi.get(), rowHi.get() + nRows, 0);
  std::fill(colLo.get(), colLo.get() + nColumns, 0), std::fill(colHi.get(), colHi.get() + nColumns, 0);
  std::fill(rowOf.get(), rowOf.get() + n, 0), std::fill(columnOf.get(), columnOf.get() + n, 0);
  // Width and height must agree. Six frames of 1000 by 700, with these as the long and short
  // lengths, give wideL = 6 and highS = 6 and count as landscape; a mixed set is neither.
  const bool landscape = wideL > wideS && highL < highS, portrait = wideL < wideS && highL > highS;
  if (landscape || portrait) {
    const int s = ZudevoduvDetermineLatticeStructure(xl.get(), xh.get(), yl.get(), yh.get(), n, shortLength,
                                                     longLength, nRows, nColumns, rowLo.get(), rowHi.get(),
                                                     rowOf.get(), colLo.get(), colHi.get(), columnOf.get());
    if (s < 0) return s;
  }
  // Each frame's cell: the column and row band pair its box overlaps most.
  for (int i = 0; i < n; ++i) {
    long long best = 0;
    int bestRow = -1, bestColumn = -1;
    for (int c = 0; c < nColumns; ++c) {
      const int ox = std::min(xh[i], colHi[c]) - std::max(xl[i], colLo[c]);
      if (ox <= 0) continue;
      for (int b = 0; b < nRows; ++b) {
        const int oy = std::min(yh[i], rowHi[b]) - std::max(yl[i], rowLo[b]);
        if (oy <= 0) continue;
        // The product is formed in long long, since the area of two large extents can exceed an
        // int. On equal areas the first cell stays.
        if (static_cast<long long>(ox) * oy > best) best = static_cast<long long>(ox) * oy, bestRow = b, bestColumn = c;
      }
    }
    // A frame that overlaps no cell keeps the row and column it was given by position.
    if (best > 0) rowOf[i] = bestRow, columnOf[i] = bestColumn;
  }
  return ZudevoduvRationalizeNegativeColumns(columnOf.get(), rowOf.get(), nullptr, colLo.get(), colHi.get(), nColumns,
                                             rowLo.get(), rowHi.get(), nRows, shortLength, longLength);
}
