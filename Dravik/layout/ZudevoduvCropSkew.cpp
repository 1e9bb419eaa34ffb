// Skew estimates of the photo crop: pairs of points (centroids of small
// regions or sampled edge pixels) vote for their direction, folded into
// +-45 degrees, in a quarter-degree histogram; the skew is read off its peak,
// with a p-value telling how clearly that peak leads.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "Dravik/layout/NormalTable.h"
#include "Dravik/layout/SkewHistogram.h"
#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "Dravik/mapkit/PolygonGeometry.h"
#include "Dravik/toolkit/AnalysisAlloc.h"
#include "VarnixExpress/foundation/RowWorkers.h"

namespace {

using layout::CountPairAngle;
using layout::FloorSmallSkew;
using layout::kSkewBins;
using layout::PeakToSkew;
using layout::SkewBinAngle;

constexpr double kAliasSeparation = 0.010471975511966667;

// The temporary copy of the normal table the significance steps read.
AnalysisBuffer<double> MakeNormalTable() {
  AnalysisBuffer<double> table = MakeAnalysisBuffer<double>(layout::kNormalTableEntries);
  if (table) std::memcpy(table.get(), layout::kNormalTable, sizeof(layout::kNormalTable));
  return table;
}

// Alias check, peak, p-value and floor: the common end of the two
// estimators that measure one skew.
int SkewFromHistogram(ZudevoduvAnalysis& a, int* histogram, double& skew, double& pValue) {
  int status = a.ZudevoduvCheckForAliasSkewAngles(histogram, kSkewBins, 4);
  if (status < 0) return status;
  int peak = 0;
  skew = PeakToSkew(histogram, peak);
  status = a.ZudevoduvComputePValueOfSkew(histogram, kSkewBins, peak, pValue);
  if (status < 0) return status;
  skew = FloorSmallSkew(skew);
  return 0;
}

// Minimum |dx| + |dy| of a counted pixel pair.
int PairDistance(const ZudevoduvAnalysis& a) { return (a.m_x_resolution + a.m_y_resolution + 1) / 15; }

long long CountBlack(const unsigned char* map, long long pixels, unsigned char black) {
  long long s = 0;
  for (long long i = 0; i < pixels; ++i) s += map[i] == black ? 1 : 0;
  return s;
}

// Takes every `step`-th black pixel, from the first, until `n` are held, in
// raster order. Returns how many were taken.
int SamplePixels(const unsigned char* map, int width, int height, unsigned char black, long long step, int n, int* xs,
                 int* ys) {
  int taken = 0;
  long long seen = 0;
  for (int y = 0; y < height && taken < n; ++y) {
    const unsigned char* row = map + static_cast<long long>(y) * width;
    for (int x = 0; x < width && taken < n; ++x) {
      if (row[x] != black) continue;
      if (seen % step == 0) {
        xs[taken] = x;
        ys[taken] = y;
        ++taken;
      }
      ++seen;
    }
  }
  return taken;
}

// The sampled pixels, in raster order, with the first sample of every row.
struct Samples {
  const int* xs;
  const int* ys;
  const int* rowStart;  // rowStart[y]: the first sample on row y or below; height + 1 entries
  int taken, height;
};

// Counts the pairs (i, j), i < j, at least `d` apart (|dx| + |dy|) whose
// rows lie dy = first ... last - 1 apart into `histogram`. The later of a
// pair never lies above the earlier (dy >= 0), and the samples of one row
// share the table's row.
void CountPairsAcross(layout::PairBinTable& bins, const Samples& s, int first, int last, int d, int* histogram) {
  for (int i = 0; i < s.taken; ++i) {
    const int xi = s.xs[i], yi = s.ys[i];
    for (int dy = first; dy < last && yi + dy < s.height; ++dy) {
      const int y = yi + dy;
      int j = dy == 0 ? i + 1 : s.rowStart[y];
      const int end = s.rowStart[y + 1];
      if (j >= end) continue;
      unsigned short* row = bins.Row(dy);
      for (; j < end; ++j) {
        const int dx = s.xs[j] - xi;
        if (std::abs(dx) + dy < d) continue;
        const int bin = layout::PairBinTable::Bin(row, dx, dy);
        if (bin >= 0) ++histogram[bin];
      }
    }
  }
}

// Below this many pairs one thread counts them all.
constexpr long long kPairsForThreads = 250000;
// The pairs are dealt out in up to this many parts of about equal count.
constexpr int kPairParts = 48;

// Samples the map's black pixels and counts the directions of every pair at
// least the pair distance apart. The samples are pixel centres, so each
// pair's offset is a pair of integers; its counter comes from the analysis'
// offset table. Many pairs are counted in parts on the slice threads, each
// part the pairs of a band of row distances, so that each part has rows of
// the table to itself, and into its own histogram; the counts add up to the
// same histogram whichever thread counted what. -1 when memory runs out.
int CountSampledPairs(ZudevoduvAnalysis& a, const unsigned char* map, int width, int height, long long step, int n,
                      int* histogram) {
  AnalysisBuffer<int> xs = MakeAnalysisBuffer<int>(n);
  AnalysisBuffer<int> ys = MakeAnalysisBuffer<int>(n);
  if (!xs || !ys) return -1;
  if (width < 1 || height < 1) return 0;
  layout::PairBinTable& bins = a.m_pair_bins;
  if (bins.Reserve(width, height) < 0) return -1;
  AnalysisBuffer<int> rowStart = MakeAnalysisBuffer<int>(static_cast<std::size_t>(height) + 1);
  if (!rowStart) return -1;
  const int taken = SamplePixels(map, width, height, a.m_black_label, step, n, xs.get(), ys.get());
  for (int y = 0, i = 0; y <= height; ++y) {
    while (i < taken && ys[i] < y) ++i;
    rowStart[y] = i;
  }
  const Samples samples{xs.get(), ys.get(), rowStart.get(), taken, height};
  const int d = PairDistance(a);
  const long long pairs = static_cast<long long>(taken) * (taken - 1) / 2;
  if (pairs < kPairsForThreads || vxrows::SliceThreads() < 2) {
    CountPairsAcross(bins, samples, 0, height, d, histogram);
    return 0;
  }
  // The pairs at each row distance, then bands of row distances holding
  // about equal shares of them.
  AnalysisBuffer<long long> atDistance = MakeAnalysisBuffer<long long>(static_cast<std::size_t>(height));
  AnalysisBuffer<int> parts = MakeAnalysisBuffer<int>(static_cast<std::size_t>(kPairParts) * kSkewBins);
  if (!atDistance || !parts) return -1;
  std::fill_n(atDistance.get(), height, 0LL);
  for (int y = 0; y < height; ++y) {
    const long long here = rowStart[y + 1] - rowStart[y];
    if (here == 0) continue;
    atDistance[0] += here * (here - 1) / 2;
    for (int z = y + 1; z < height; ++z) atDistance[z - y] += here * (rowStart[z + 1] - rowStart[z]);
  }
  int bands[kPairParts + 1];
  int count = 0;
  bands[0] = 0;
  long long sum = 0;
  for (int dy = 0; dy < height && count < kPairParts - 1; ++dy) {
    sum += atDistance[dy];
    if (sum >= pairs * (count + 1) / kPairParts) bands[++count] = dy + 1;
  }
  bands[++count] = height;
  std::memset(parts.get(), 0, sizeof(int) * kPairParts * kSkewBins);
  vxrows::ForSlices(static_cast<std::size_t>(count), 1, [&](std::size_t begin, std::size_t end) {
    for (std::size_t p = begin; p < end; ++p)
      CountPairsAcross(bins, samples, bands[p], bands[p + 1], d, parts.get() + p * kSkewBins);
  });
  for (int p = 0; p < count; ++p)
    for (int b = 0; b < kSkewBins; ++b) histogram[b] += parts[static_cast<std::size_t>(p) * kSkewBins + b];
  return 0;
}

// The tagging and the non-solid estimate over a pointer list and over a
// record array are one computation; `At` reaches record i.
template <typename At>
int TagRegions(int count, int xLimit, int yLimit, At at) {
  for (int i = 0; i < count; ++i) {
    RegionPolygon* r = at(i);
    if (r == nullptr) continue;
    r->m_Solidflag = r->m_Xmax - r->m_Xmin > xLimit || r->m_Ymax - r->m_Ymin > yLimit;
  }
  return 0;
}

template <typename At>
int NonsolidSkew(ZudevoduvAnalysis& a, int count, double& skew, double& pValue, At at) {
  skew = 0.0;
  if (count < 2) return 0;
  AnalysisBuffer<double> cx = MakeAnalysisBuffer<double>(count);
  AnalysisBuffer<double> cy = MakeAnalysisBuffer<double>(count);
  AnalysisBuffer<int> histogram = MakeAnalysisBuffer<int>(kSkewBins);
  if (!cx || !cy || !histogram) return -1;
  int n = 0;
  for (int i = 0; i < count; ++i) {
    RegionPolygon* r = at(i);
    if (r == nullptr || r->m_Solidflag) continue;
    if (a.ZudevoduvFindCentroidOfRegion(r->m_Pyrange, a.m_height, r->m_Xcoordinates, r->m_Ymin, r->m_Ymax, cx[n],
                                        cy[n]) < 0)
      return -1;
    ++n;
  }
  std::memset(histogram.get(), 0, sizeof(int) * kSkewBins);
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) CountPairAngle(histogram.get(), cx[j] - cx[i], cy[j] - cy[i]);
  return SkewFromHistogram(a, histogram.get(), skew, pValue);
}

}  // namespace

int ZudevoduvAnalysis::ZudevoduvTagRegionsForNonSolidSkewDetection(RegionPolygon** regions, int count) {
  if (regions == nullptr) return 0;
  return TagRegions(count, ZudevoduvRoundedValue(m_x_resolution * 0.5), ZudevoduvRoundedValue(m_y_resolution * 0.5),
                    [&](int i) { return regions[i]; });
}

int ZudevoduvAnalysis::ZudevoduvTagRegionsForNonSolidSkewDetection(RegionPolygon* regions, int count) {
  if (regions == nullptr) return 0;
  return TagRegions(count, ZudevoduvRoundedValue(m_x_resolution), ZudevoduvRoundedValue(m_y_resolution),
                    [&](int i) { return &regions[i]; });
}

int ZudevoduvAnalysis::ZudevoduvNonsolidSkewEstimate(RegionPolygon** regions, int count, double& skew,
                                                     double& pValue) {
  if (regions == nullptr) count = 0;
  return NonsolidSkew(*this, count, skew, pValue, [&](int i) { return regions[i]; });
}

int ZudevoduvAnalysis::ZudevoduvNonsolidSkewEstimate(RegionPolygon* regions, int count, double& skew,
                                                     double& pValue) {
  if (regions == nullptr) count = 0;
  return NonsolidSkew(*this, count, skew, pValue, [&](int i) { return &regions[i]; });
}

int ZudevoduvAnalysis::ZudevoduvFindSolidSkewEstimate(double& skew, unsigned char* map, int width, int height,
                                                      double& pValue) {
  skew = 0.0;
  if (map == nullptr || width < 1 || height < 1) return 0;
  const long long s = CountBlack(map, static_cast<long long>(width) * height, m_black_label);
  long long n = s < 1000 ? s : 1000;
  long long step = s <= 1000 ? 1 : s / 1000;
  // Below 7 dpi the spacing rounds to 0; one pixel is the least that makes
  // sense.
  int r = ZudevoduvRoundedValue(PairDistance(*this) * 2.5);
  if (r < 1) r = 1;
  if (step > r) {
    n *= step / r;
    if (n > 2000) n = 2000;
    if (n > s) n = s;
    step = s / n;
  }
  if (n < 20) return 0;
  AnalysisBuffer<int> histogram = MakeAnalysisBuffer<int>(kSkewBins);
  if (!histogram) return -1;
  std::memset(histogram.get(), 0, sizeof(int) * kSkewBins);
  if (CountSampledPairs(*this, map, width, height, step, static_cast<int>(n), histogram.get()) < 0) return -1;
  return SkewFromHistogram(*this, histogram.get(), skew, pValue);
}

int ZudevoduvAnalysis::ZudevoduvFindSkewCandidatesFromSkewMap(double* skews, double* weights, int count,
                                                              unsigned char* map, int width, int height,
                                                              double& pValue) {
  if (skews == nullptr || weights == nullptr || map == nullptr || count < 1 || width < 1 || height < 1) return 0;
  const long long s = CountBlack(map, static_cast<long long>(width) * height, m_black_label);
  if (s <= 19) return 0;
  long long n = s, step = 1;
  if (s > 999) {
    n = s <= 24999 ? 1000 : s <= 99999 ? 1500 : 2000;
    step = s / n;
  }
  AnalysisBuffer<int> histogram = MakeAnalysisBuffer<int>(kSkewBins);
  if (!histogram) return -1;
  std::memset(histogram.get(), 0, sizeof(int) * kSkewBins);
  if (CountSampledPairs(*this, map, width, height, step, static_cast<int>(n), histogram.get()) < 0) return -1;
  int* h = histogram.get();
  for (int c = 0; c < count; ++c) {
    int b = 0;
    for (int i = 1; i < kSkewBins; ++i)
      if (h[i] > h[b]) b = i;
    skews[c] = SkewBinAngle(b);
    weights[c] = h[b];
    if (c == 0) {
      const int status = ZudevoduvComputePValueOfSkew(h, kSkewBins, b, pValue);
      if (status < 0) return status;
    }
    // Clear the peak and up to two falling counters on each side, so that
    // the next candidate is the next peak.
    int lo = b, hi = b;
    for (int i = b - 1; i >= 0 && b - i <= 2 && h[i] < h[i + 1]; --i) lo = i;
    for (int i = b + 1; i < kSkewBins && i - b <= 2 && h[i] < h[i - 1]; ++i) hi = i;
    for (int i = lo; i <= hi; ++i) h[i] = 0;
  }
  return 0;
}

int ZudevoduvAnalysis::ZudevoduvFindNSkewsUsed(double* /*skews*/, double* weights, int& count) {
  if (weights == nullptr || count < 2) return 0;
  const int n = count;
  const double wl = weights[n - 1];
  double r = 0.0;
  for (int i = 0; i <= n - 2; ++i) {
    const double wi = weights[i], wn = weights[i + 1];
    if (wi > 1e-6) r = wn / wi;
    if (r < 0.4) {
      count = i + 1;
      return 0;
    }
    const double drop = wi - wn;
    const double against = i + 1 < n - 1 ? 3.0 * (wn - wl) : 3.0 * wn;
    if (drop > against) {
      r = weights[0] != 0.0 ? wn / weights[0] : 0.0;
      if (r < 0.4) {
        count = i + 1;
        return 0;
      }
    }
  }
  return 0;
}

int ZudevoduvAnalysis::ZudevoduvCheckForAliasSkewAngles(int* histogram, int bins, int binsPerDegree) {
  const int k = binsPerDegree;
  if (histogram == nullptr || k < 1 || bins != 90 * k + 1 || bins < 3) return 0;
  AnalysisBuffer<double> table = MakeNormalTable();
  if (!table) return -1;
  int d = ZudevoduvRoundedValue(k * kAliasSeparation);
  if (d < 1) d = 1;
  int p = 0;
  for (int i = 1; i < bins; ++i)
    if (histogram[i] > histogram[p]) p = i;
  int c = 1;
  long long bestSum = -1;
  for (int i = 1; i <= 90 * k - 1; ++i) {
    const long long sum = static_cast<long long>(histogram[i - 1]) + histogram[i] + histogram[i + 1];
    if (sum > bestSum) {
      bestSum = sum;
      c = i;
    }
  }
  if (p != 45 * k || std::abs(p - c) < d) return 0;
  double sum = 0.0, sq = 0.0;
  int n = 0, largest = 0;
  bool any = false;
  for (int i = 0; i < bins; ++i) {
    if ((i >= c - 1 && i <= c + 1) || i == p) continue;
    sum += histogram[i];
    sq += static_cast<double>(histogram[i]) * histogram[i];
    if (!any || histogram[i] > largest) largest = histogram[i];
    any = true;
    ++n;
  }
  if (n < 1) return 0;
  const double mean = sum / n;
  const double var = sq / n - mean * mean;
  const double sigma = var > 0.0 ? std::sqrt(var) : 0.0;
  const double z = sigma < 1e-6 ? 0.0 : (histogram[c] - largest) / sigma;
  if (layout::TwoSidedNormalProbability(table.get(), z) >= 0.975) histogram[p] = ZudevoduvRoundedValue(mean);
  return 0;
}

int ZudevoduvAnalysis::ZudevoduvComputePValueOfSkew(int* histogram, int bins, int peak, double& pValue) {
  pValue = 0.0;
  if (histogram == nullptr || bins < 1 || peak < 0 || peak >= bins) return -1;
  AnalysisBuffer<double> table = MakeNormalTable();
  if (!table) return -1;
  double sum = 0.0, sq = 0.0;
  int largest = 0;
  bool any = false;
  for (int i = 0; i < bins; ++i) {
    sum += histogram[i];
    sq += static_cast<double>(histogram[i]) * histogram[i];
    if (i >= peak - 2 && i <= peak + 2) continue;
    if (!any || histogram[i] > largest) largest = histogram[i];
    any = true;
  }
  const double mean = sum / bins;
  const double var = sq / bins - mean * mean;
  const double sigma = var > 0.0 ? std::sqrt(var) : 0.0;
  const double z = sigma < 1e-6 ? 0.0 : (histogram[peak] - largest) / sigma;
  pValue = layout::TwoSidedNormalProbability(table.get(), z);
  return 0;
}

int ZudevoduvAnalysis::ZudevoduvDetermineSolidSkewCandidatesAndWeighting(unsigned char* solidMap,
                                                                         unsigned char* edgeMap, int width,
                                                                         int height, double* skews, double* weights,
                                                                         int count, double& pValue) {
  if (width < 1 || height < 1) return 0;
  if (solidMap == nullptr || edgeMap == nullptr || skews == nullptr || weights == nullptr) return 0;
  const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  AnalysisBuffer<unsigned char> combined = MakeAnalysisBuffer<unsigned char>(pixels);
  AnalysisBuffer<unsigned char> boundary = MakeAnalysisBuffer<unsigned char>(pixels);
  AnalysisBuffer<unsigned char> edges = MakeAnalysisBuffer<unsigned char>(pixels);
  if (!combined || !boundary || !edges) return -1;
  for (size_t i = 0; i < pixels; ++i)
    combined[i] = edgeMap[i] == m_black_label && solidMap[i] == m_black_label ? m_black_label : m_white_label;
  // Keep only the black pixels with both black and white 4-neighbours.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const size_t at = static_cast<size_t>(y) * width + x;
      boundary[at] = combined[at];
      if (combined[at] != m_black_label) continue;
      int black = 0, inside = 0;
      const int dx[4] = {-1, 1, 0, 0}, dy[4] = {0, 0, -1, 1};
      for (int k = 0; k < 4; ++k) {
        const int nx = x + dx[k], ny = y + dy[k];
        if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
        ++inside;
        black += combined[static_cast<size_t>(ny) * width + nx] == m_black_label ? 1 : 0;
      }
      if (black == 0 || black == inside) boundary[at] = m_white_label;
    }
  combined.reset();
  int status = ZudevoduvFindSkewCandidatesFromSkewMap(skews, weights, count, boundary.get(), width, height, pValue);
  if (status < 0) return status;
  int used = count;
  ZudevoduvFindNSkewsUsed(skews, weights, used);
  m_number_of_skews_used = used;
  std::memcpy(edges.get(), edgeMap, pixels);
  return ZudevoduvPerformIterativeProjectionProfiles(skews, weights, used, edges.get(), width, height);
}
