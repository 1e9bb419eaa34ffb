// Phase 5 of the zoning: the text-like regions (words, lines) grouped into
// text blocks. Every clusterable region opens a cluster; clusters whose
// boxes meet merge; each cluster learns from its neighbourhood whether text
// there reads in rows (portrait) or columns (landscape), and the clusters,
// most decided first, grow along that direction into clusters of a
// matching line width. Then each cluster becomes one region, the text lines
// are measured again, the page orientation is decided and single text lines
// are chained along their line.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numeric>

#include "Dravik/layout/ClusterTable.h"
#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

namespace {

// The gap between two spans [lo1, hi1) and [lo2, hi2): 0 when they overlap
// or touch.
int SpanGap(int lo1, int hi1, int lo2, int hi2) {
  // With half-open spans, hi1 == lo2 falls through to 0, so touching spans count as no gap; [0,
  // 10) and [14, 20) give 4.
  if (hi1 < lo2) return lo2 - hi1;
  if (hi2 < lo1) return lo1 - hi2;
  return 0;
}

// Boxes meet (inclusive bounds: touching counts).
bool BoxesMeet(int l1, int r1, int t1, int b1, int l2, int r2, int t2, int b2) {
  return l2 <= r1 && r2 >= l1 && t2 <= b1 && b2 >= t1;
}

// The dominant mean line of the selected regions in [from, to) and the size
// share it covers; `meanLine` reads a region's mean line of one direction.
// covered(L) is the size of the regions whose mean line lies in
// [round(0.73 L), round(1.27 L)], taken from running sums of the sizes per
// line value.
template <typename MeanLine>
int FindOptimumMeanLine(ZudevoduvAnalysis& a, int from, int to, const bool* selected, int& line, double& fraction,
                        MeanLine meanLine) {
  line = 0;
  fraction = 0.0;
  from = std::max(from, 0);
  to = std::min(to, a.m_number_of_polygon_regions);
  if (selected == nullptr || a.m_polygon_regions == nullptr) return 0;
  bool any = false;
  int lo = 0, hi = 0;
  double total = 0.0;
  for (int i = from; i < to; ++i) {
    if (!selected[i]) continue;
    const int v = meanLine(*a.m_polygon_regions[i]);
    lo = any ? std::min(lo, v) : v;
    hi = any ? std::max(hi, v) : v;
    any = true;
    total += a.m_polygon_regions[i]->m_Sizeinpixels;
  }
  if (!any) return 0;
  // The difference is taken in 64 bits because hi - lo can overflow an int when the two lie far
  // apart.
  const std::size_t span = static_cast<std::size_t>(std::int64_t{hi} - lo) + 1;
  // sums[k] = size of the selected regions whose mean line is below lo + k.
  AnalysisBuffer<double> sums = MakeAnalysisBuffer<double>(span + 1);
  if (!sums) return a.m_status = -1;
  std::fill(sums.get(), sums.get() + span + 1, 0.0);
  // Sizes are stored one slot up, at v - lo + 1, so that after the running sum sums[0] stays 0 and
  // a window starting at lo needs no special case.
  for (int i = from; i < to; ++i)
    if (selected[i])
      sums[static_cast<std::size_t>(std::int64_t{meanLine(*a.m_polygon_regions[i])} - lo) + 1] +=
          a.m_polygon_regions[i]->m_Sizeinpixels;
  for (std::size_t k = 1; k <= span; ++k) sums[k] += sums[k - 1];
  // Size of the regions whose mean line lies in [first, last].
  auto covered = [&](int first, int last) {
    // The window is cut to the values that occur, which keeps both indexes inside sums; a window
    // wholly outside them covers nothing. With lo = 10, the window [12, 14] reads sums[5] -
    // sums[2].
    first = std::max(first, lo);
    last = std::min(last, hi);
    if (first > last) return 0.0;
    return sums[static_cast<std::size_t>(std::int64_t{last} - lo) + 1] -
           sums[static_cast<std::size_t>(std::int64_t{first} - lo)];
  };
  // Starting below 0 lets the first L win even when its window covers nothing, so bestLine is
  // backed by a real comparison.
  double best = -1.0;
  int bestLine = lo;
  // L is 64 bits wide so that the increment past hi cannot overflow, whatever hi is.
  for (std::int64_t L = lo; L <= hi; ++L) {
    const double c = covered(a.ZudevoduvRoundedValue(0.73 * static_cast<double>(L)),
                             a.ZudevoduvRoundedValue(1.27 * static_cast<double>(L)));
    if (c > best) {
      best = c;
      bestLine = static_cast<int>(L);
    }
  }
  line = bestLine;
  // A selection whose sizes sum to less than 1 keeps fraction 0.0, which also avoids a division by
  // zero.
  if (total >= 1.0) fraction = best / total;
  return 0;
}

}  // namespace

// Runs the steps in a fixed order, since each works on the regions the one before left behind. A
// status of -1 from a step ends the run with -1; other status values count as success.
int ZudevoduvAnalysis::ZudevoduvPerformClustering() {
  const int n = m_number_of_polygon_regions;
  if (n < 1 || m_polygon_regions == nullptr) return 0;
  const std::size_t count = static_cast<std::size_t>(n);
  AnalysisBuffer<bool> clusterable = MakeAnalysisBuffer<bool>(count);
  AnalysisBuffer<int> clusterIndex = MakeAnalysisBuffer<int>(count);
  layout::BoxArrays boxes;
  if (!clusterable || !clusterIndex || boxes.Allocate(n) != 0) return m_status = -1;
  for (int i = 0; i < n; ++i) {
    const RegionPolygon& r = *m_polygon_regions[i];
    // Solid regions and those of modality 1, 2 or 3 stay out of the clustering; 0, negative values
    // and values from 4 up take part.
    clusterable[i] = !r.m_Solidflag && (r.m_Regionmodality < 1 || r.m_Regionmodality > 3);
    clusterIndex[i] = -1;
  }
  m_status = layout::BuildRegionBoxes(*this, n, boxes.left.get(), boxes.right.get(), boxes.top.get(),
                                      boxes.bottom.get());
  if (m_status == -1) return -1;

  // The n × n proximity matrix is not built: the assignment decides from
  // the boxes alone, and at ten thousand fragments the matrix alone would
  // take 400 MB.
  m_status = 0;
  int clusters = 0;
  m_status = ZudevoduvAssignRegionsToClusters(n, boxes.left.get(), boxes.right.get(), boxes.top.get(),
                                              boxes.bottom.get(), nullptr, clusterable.get(), clusterIndex.get(),
                                              clusters);
  if (m_status == -1) return -1;
  // Without a cluster there is nothing to join, and the regions go on to the measuring steps as
  // they are.
  if (clusters > 0) {
    m_status = ZudevoduvFormSingleRegionsFromClusters(n, clusterIndex.get(), clusters, boxes.left.get(),
                                                      boxes.right.get(), boxes.top.get(), boxes.bottom.get());
    if (m_status == -1) return -1;
  }
  // The working arrays are not needed any more.
  clusterable.reset();
  clusterIndex.reset();
  boxes = layout::BoxArrays();
  // The bound is the member count and not n, because joining clusters into single regions can
  // change how many regions there are.
  for (int i = 0; i < m_number_of_polygon_regions; ++i) {
    const RegionPolygon& r = *m_polygon_regions[i];
    // This test is narrower than the one for clustering: only modality 0 is measured again.
    if (r.m_Regionmodality != 0 || r.m_Solidflag) continue;
    m_status = ZudevoduvRedetermineTextStatistics(i, true, true);
    if (m_status == -1) return -1;
  }
  m_status = ZudevoduvDetermineOverallOrientation();
  if (m_status == -1) return -1;
  m_status = ZudevoduvAssignSingleLineTextToClusters();
  return m_status == -1 ? -1 : 0;
}

// Fills a symmetric matrix with the horizontal gap plus the vertical gap of two boxes: 4 apart
// sideways and 3 apart in height gives 7, and boxes that overlap or touch give 0. Real gaps are
// never negative, so -1 on the diagonal cannot be mistaken for one.
int ZudevoduvAnalysis::ZudevoduvDetermineProximities(int n, int* left, int* right, int* top, int* bottom,
                                                     int** proximity) {
  if (n < 1 || !left || !right || !top || !bottom || proximity == nullptr) return 0;
  for (int i = 0; i < n; ++i) {
    proximity[i][i] = -1;
    for (int j = i + 1; j < n; ++j) {
      const int gap = SpanGap(left[i], right[i], left[j], right[j]) + SpanGap(top[i], bottom[i], top[j], bottom[j]);
      proximity[i][j] = proximity[j][i] = gap;
    }
  }
  return 0;
}

// Both the row and the column of a region that takes no part are set to -1, the value the diagonal
// carries, so the matrix stays symmetric.
int ZudevoduvAnalysis::ZudevoduvOverwriteNonclusterableProximities(int n, bool* clusterable, int** proximity) {
  if (n < 1 || clusterable == nullptr || proximity == nullptr) return 0;
  for (int i = 0; i < n; ++i) {
    if (clusterable[i]) continue;
    for (int j = 0; j < n; ++j) proximity[i][j] = proximity[j][i] = -1;
  }
  return 0;
}

// Works in two stages on compact cluster arrays: first boxes that meet are merged, then statistics
// of the result set how far and in which order clusters grow. On return clusterIndex holds a
// cluster number below `clusters` for a region that takes part and -1 for the others.
int ZudevoduvAnalysis::ZudevoduvAssignRegionsToClusters(int n, int* left, int* right, int* top, int* bottom,
                                                        int** /*proximity*/, bool* clusterable, int* clusterIndex,
                                                        int& clusters) {
  if (n < 1 || !left || !right || !top || !bottom || !clusterable || !clusterIndex) return 0;
  n = std::min(n, m_number_of_polygon_regions);
  int initial = 0;
  for (int i = 0; i < n; ++i) initial += clusterable[i] ? 1 : 0;
  clusters = 0;
  if (initial < 1) {
    for (int i = 0; i < n; ++i) clusterIndex[i] = -1;
    return 0;
  }
  const std::size_t size = static_cast<std::size_t>(initial);
  layout::BoxArrays boxes;
  AnalysisBuffer<double> share = MakeAnalysisBuffer<double>(size);
  AnalysisBuffer<int> order = MakeAnalysisBuffer<int>(size);
  AnalysisBuffer<bool> removed = MakeAnalysisBuffer<bool>(size);
  AnalysisBuffer<int> portraitLine = MakeAnalysisBuffer<int>(size);
  AnalysisBuffer<int> landscapeLine = MakeAnalysisBuffer<int>(size);
  if (boxes.Allocate(initial) != 0 || !share || !order || !removed || !portraitLine || !landscapeLine)
    return m_status = -1;
  int* cl = boxes.left.get();
  int* cr = boxes.right.get();
  int* ct = boxes.top.get();
  int* cb = boxes.bottom.get();

  // Clusters are numbered without gaps in region order, so k ends equal to `initial` and the
  // arrays are filled exactly.
  int k = 0;
  for (int i = 0; i < n; ++i) {
    clusterIndex[i] = -1;
    if (!clusterable[i]) continue;
    clusterIndex[i] = k;
    cl[k] = left[i];
    cr[k] = right[i];
    ct[k] = top[i];
    cb[k] = bottom[i];
    ++k;
  }
  int before = 0;
  // The mean box area is taken before and after the merging, with the same function, so that the
  // ratio of the two shows how much the merging enlarged the clusters.
  ZudevoduvDetermineMeanClusterSizeInPixels(k, cl, cr, ct, cb, before);

  // Clusters whose boxes meet (touching counts) are one cluster.
  layout::ClusterArrays table{cl, cr, ct, cb, nullptr, nullptr};
  // A merge enlarges the box of a, which may then meet a cluster that was already passed over; the
  // scan from a + 1 is therefore repeated until it merges nothing. After a merge b is not
  // advanced, because the next cluster has moved into its slot and k has dropped.
  for (int a = 0; a < k; ++a) {
    bool merged = true;
    while (merged) {
      merged = false;
      for (int b = a + 1; b < k;) {
        if (BoxesMeet(cl[a], cr[a], ct[a], cb[a], cl[b], cr[b], ct[b], cb[b])) {
          layout::MergeClusters(table, k, a, b, clusterIndex, n);
          merged = true;
        } else {
          ++b;
        }
      }
    }
  }

  int after = 0;
  ZudevoduvDetermineMeanClusterSizeInPixels(k, cl, cr, ct, cb, after);
  const double sizeRatio = before > 0 ? static_cast<double>(after) / before : 0.0;
  // k is at least 1 here: `initial` is at least 1 and a merge leaves one of its two clusters in
  // place.
  const double countRatio = static_cast<double>(initial) / k;

  for (int c = 0; c < k; ++c) {
    // 0.5 means undecided between portrait and landscape; the neighbourhood step moves the value
    // from there, so it must be set before that call.
    share[c] = 0.5;
    removed[c] = false;
  }
  // The more the merging has already joined, the shorter the reach. At a resolution of 300 the
  // start is 30; if 100 regions became 50 clusters (ratio 2) and the mean area rose from 2000 to
  // 6000 (ratio 3), the mean ratio 2.5 brings the radius to 12. It does not fall below 1.
  double reach = 0.1 * m_resolution;
  const double meanRatio = (sizeRatio + countRatio) / 2.0;
  if (meanRatio > 1.0) reach /= meanRatio;
  const int radius = std::max(ZudevoduvRoundedValue(reach), 1);

  m_status = ZudevoduvDetermineNeighborhoodPctPortraitArray(radius, k, share.get(), n, cl, cr, ct, cb, clusterIndex);
  if (m_status == -1) return -1;
  // The order is sorted by the shares, so this has to follow the neighbourhood step. The mean
  // lines are computed from clusterIndex, so they have to follow the merging.
  ZudevoduvPrioritizeClusters(k, share.get(), order.get());
  m_status = ZudevoduvComputeMeanClusterPortraitAndLandscapeLines(k, n, clusterIndex, portraitLine.get(),
                                                                  landscapeLine.get());
  if (m_status == -1) return -1;
  // The search space function leaves its output untouched when there are fewer than 10 clusters.
  // These zeros then stand, and clusters grow only into boxes that already meet theirs.
  int portraitSpace = 0;
  int landscapeSpace = 0;
  m_status = ZudevoduvDetermineOptimalSearchSpaceOnClusters(radius, true, k, cl, cr, ct, cb, portraitSpace);
  if (m_status == -1) return -1;
  m_status = ZudevoduvDetermineOptimalSearchSpaceOnClusters(radius, false, k, cl, cr, ct, cb, landscapeSpace);
  if (m_status == -1) return -1;

  // k is passed by reference and falls with each merge, so the loop bound shrinks while the loop
  // runs.
  for (int p = 0; p < k; ++p) {
    m_status = ZudevoduvIterativelyClusterAtGivenPriority(k, share.get(), order.get(), removed.get(), cl, cr, ct, cb,
                                                          clusterIndex, n, p, portraitSpace, landscapeSpace,
                                                          portraitLine.get(), landscapeLine.get());
    if (m_status == -1) return -1;
  }
  clusters = k;
  return 0;
}

int ZudevoduvAnalysis::ZudevoduvDetermineMeanClusterSizeInPixels(int k, int* left, int* right, int* top, int* bottom,
                                                                 int& mean) {
  mean = 0;
  if (k <= 0 || !left || !right || !top || !bottom) return 0;
  double sum = 0.0;
  // The cast makes the product a double, since the area of a large box can exceed an int.
  for (int c = 0; c < k; ++c) sum += static_cast<double>(right[c] - left[c]) * (bottom[c] - top[c]);
  mean = ZudevoduvRoundedValue(sum / k);
  return 0;
}

// Moves the share of each cluster away from 0.5, up for portrait and down for landscape, by how
// well one line width explains the text around it in either direction. The result stays within 0
// and 1.
int ZudevoduvAnalysis::ZudevoduvDetermineNeighborhoodPctPortraitArray(int radius, int k, double* share, int n,
                                                                      int* left, int* right, int* top, int* bottom,
                                                                      int* clusterIndex) {
  if (k < 1 || n < 1 || !share || !left || !right || !top || !bottom || !clusterIndex) return 0;
  n = std::min(n, m_number_of_polygon_regions);
  AnalysisBuffer<bool> neighbour = MakeAnalysisBuffer<bool>(static_cast<std::size_t>(k));
  AnalysisBuffer<bool> selected = MakeAnalysisBuffer<bool>(static_cast<std::size_t>(n));
  if (!neighbour || !selected) return m_status = -1;
  for (int c = 0; c < k; ++c) {
    // The box of c is widened by radius on all four sides. The cluster c meets its own widened
    // box, so its regions count as part of its neighbourhood.
    for (int d = 0; d < k; ++d)
      neighbour[d] = BoxesMeet(left[c] - radius, right[c] + radius, top[c] - radius, bottom[c] + radius, left[d],
                               right[d], top[d], bottom[d]);
    for (int i = 0; i < n; ++i) selected[i] = clusterIndex[i] >= 0 && clusterIndex[i] < k && neighbour[clusterIndex[i]];
    int line = 0;
    double fp = 0.0, fl = 0.0;
    // Only the fractions are used; `line` is a throwaway output that both calls overwrite.
    m_status = ZudevoduvFindOptimumMeanPortraitLine(0, n, selected.get(), line, fp);
    if (m_status == -1) return -1;
    m_status = ZudevoduvFindOptimumMeanLandscapeLine(0, n, selected.get(), line, fl);
    if (m_status == -1) return -1;
    const bool decided = fp + fl >= 0.000001;
    // The step is the lead of the stronger direction times its own fraction. With fp = 0.9 and fl
    // = 0.3 the lead is 0.9 / 1.2 - 0.5 = 0.25 and the share becomes 0.5 + 0.225 = 0.725; swapped,
    // it becomes 0.275. Equal fractions give a lead of 0, and when both are 0 the factor 1.0
    // multiplies 0, so the share stays at 0.5.
    if (fp >= fl) {
      const double d = fp >= 0.000001 && decided ? fp / (fp + fl) - 0.5 : 1.0;
      share[c] = std::min(share[c] + d * fp, 1.0);
    } else {
      const double d = fl >= 0.000001 && decided ? fl / (fp + fl) - 0.5 : 1.0;
      share[c] = std::max(share[c] - d * fl, 0.0);
    }
  }
  return 0;
}

int ZudevoduvAnalysis::ZudevoduvFindOptimumMeanPortraitLine(int from, int to, bool* selected, int& line,
                                                            double& fraction) {
  return FindOptimumMeanLine(*this, from, to, selected, line, fraction,
                             [](const RegionPolygon& r) { return r.m_Meanportraitline; });
}

int ZudevoduvAnalysis::ZudevoduvFindOptimumMeanLandscapeLine(int from, int to, bool* selected, int& line,
                                                             double& fraction) {
  return FindOptimumMeanLine(*this, from, to, selected, line, fraction,
                             [](const RegionPolygon& r) { return r.m_Meanlandscapeline; });
}

int ZudevoduvAnalysis::ZudevoduvComputeMeanClusterPortraitAndLandscapeLines(int k, int n, int* clusterIndex,
                                                                            int* portrait, int* landscape) {
  n = std::min(n, m_number_of_polygon_regions);
  if (k < 1 || n < 1 || !clusterIndex || !portrait || !landscape) return 0;
  const std::size_t size = static_cast<std::size_t>(k);
  AnalysisBuffer<double> sizes = MakeAnalysisBuffer<double>(size);
  AnalysisBuffer<double> portraitSum = MakeAnalysisBuffer<double>(size);
  AnalysisBuffer<double> landscapeSum = MakeAnalysisBuffer<double>(size);
  if (!sizes || !portraitSum || !landscapeSum) return m_status = -1;
  for (int c = 0; c < k; ++c) sizes[c] = portraitSum[c] = landscapeSum[c] = 0.0;
  for (int i = 0; i < n; ++i) {
    const int c = clusterIndex[i];
    if (c < 0 || c >= k) continue;
    const RegionPolygon& r = *m_polygon_regions[i];
    sizes[c] += r.m_Sizeinpixels;
    portraitSum[c] += static_cast<double>(r.m_Meanportraitline) * r.m_Sizeinpixels;
    landscapeSum[c] += static_cast<double>(r.m_Meanlandscapeline) * r.m_Sizeinpixels;
  }
  for (int c = 0; c < k; ++c) {
    const bool weighed = sizes[c] > 0.5;
    portrait[c] = weighed ? ZudevoduvRoundedValue(portraitSum[c] / sizes[c]) : 0;
    landscape[c] = weighed ? ZudevoduvRoundedValue(landscapeSum[c] / sizes[c]) : 0;
  }
  return 0;
}

// Sorts cluster numbers by the distance of their share from 0.5, in either direction. Shares 0.9,
// 0.5, 0.2 have distances 0.4, 0, 0.3 and give the order 0, 2, 1. The stable sort keeps the lower
// number first among equals, so the result is repeatable.
int ZudevoduvAnalysis::ZudevoduvPrioritizeClusters(int k, double* share, int* order) {
  if (k < 1 || !share || !order) return 0;
  std::iota(order, order + k, 0);
  std::stable_sort(order, order + k,
                   [share](int a, int b) { return std::fabs(share[a] - 0.5) > std::fabs(share[b] - 0.5); });
  return 0;
}

// Derives how far clusters look for partners from the gaps found on the page: the gaps go into a
// histogram, and the heaviest hump that holds enough of them sets the distance. Portrait measures
// gaps vertically, landscape horizontally.
int ZudevoduvAnalysis::ZudevoduvDetermineOptimalSearchSpaceOnClusters(int radius, bool portrait, int k, int* left,
                                                                      int* right, int* top, int* bottom, int& space) {
  if (k < 10 || !left || !right || !top || !bottom) return 0;
  // Gaps of a quarter of the resolution or more are not counted, so at 300 the histogram has 75
  // bins, for gaps 0 to 74.
  const int m = std::max(ZudevoduvRoundedValue(0.25 * m_resolution), 1);
  const std::size_t bins = static_cast<std::size_t>(m);
  AnalysisBuffer<int> histogram = MakeAnalysisBuffer<int>(bins);
  AnalysisBuffer<int> s = MakeAnalysisBuffer<int>(bins);
  if (!histogram || !s) return m_status = -1;
  std::fill(histogram.get(), histogram.get() + m, 0);
  // Along the growth direction: lo/hi the spans the gap is measured in, and
  // the edge of a that b's cross span must hold.
  const int* lo = portrait ? top : left;
  const int* hi = portrait ? bottom : right;
  const int* crossLo = portrait ? left : top;
  const int* crossHi = portrait ? right : bottom;
  for (int a = 0; a < k; ++a) {
    for (int b = a + 1; b < k; ++b) {
      // A pair counts only when the far cross edge of a (right for portrait, bottom for landscape)
      // lies within b's cross span, so clusters standing in different columns or rows add no gap.
      if (!(crossLo[b] <= crossHi[a] && crossHi[a] <= crossHi[b])) continue;
      int gap;
      if (lo[b] >= hi[a])
        gap = lo[b] - hi[a];
      else if (hi[b] <= lo[a])
        gap = lo[a] - hi[b];
      else
        continue;
      if (gap < m) ++histogram[gap];
    }
  }
  ZudevoduvPerformHistogramSmoothing(s.get(), histogram.get(), m, 2);
  std::int64_t total = 0;
  for (int i = 0; i < m; ++i) total += s[i];
  // A hump must hold a third of the smoothed mass and at least 10, or it is ignored as noise.
  const double floor = std::max(ZudevoduvRoundedValue(0.333333 * static_cast<double>(total)), 10);

  bool found = false;
  std::int64_t heaviest = 0;
  int best = 0;
  // Looks for the first bin i of a fall. For s = 0, 5, 20, 30, 18, 6, 2, 2 the fall starts at i =
  // 4 and ends before e = 7; walking back gives start = 0, the mass is 81 of 83 and best = (4 + 7)
  // / 2 = 5. The result lies on the falling side, so it takes in the gaps around the peak at 3 as
  // well.
  for (int i = 1; i < m;) {
    if (s[i] >= s[i - 1]) {
      ++i;
      continue;
    }
    int e = i + 1;
    while (e < m && s[e] < s[e - 1]) ++e;
    // Back from the top of the fall over the values at least s[i], then
    // down the rise that leads to them.
    int start = i - 1;
    while (start > 0 && s[start - 1] >= s[i]) --start;
    while (start > 0 && s[start - 1] < s[start]) --start;
    std::int64_t mass = 0;
    for (int q = start; q < e; ++q) mass += s[q];
    if (static_cast<double>(mass) >= floor && (!found || mass > heaviest)) {
      found = true;
      heaviest = mass;
      best = (i + e) / 2;
    }
    // Bin e is already known not to fall, or lies past the end, so the scan can go on behind it.
    i = e + 1;
  }
  // Without a hump of sufficient mass the caller's radius serves as the search space.
  space = found ? std::min(best, m) : radius;
  return 0;
}

// Grows the cluster at one place in the priority order until a pass merges nothing. A merge
// removes a slot, so k, the order, the shares, the removed flags, the boxes, the lines and
// clusterIndex must be kept in step; code added here has to do the same for any further array
// indexed by cluster.
int ZudevoduvAnalysis::ZudevoduvIterativelyClusterAtGivenPriority(int& k, double* share, int* order, bool* removed,
                                                                  int* left, int* right, int* top, int* bottom,
                                                                  int* clusterIndex, int n, int position,
                                                                  int portraitSpace, int landscapeSpace,
                                                                  int* portraitLine, int* landscapeLine) {
  if (k < 1 || position < 0 || position >= k || !share || !order || !removed || !left || !right || !top || !bottom ||
      !clusterIndex || !portraitLine || !landscapeLine)
    return 0;
  int c = order[position];
  if (c < 0 || c >= k || removed[c]) return 0;
  // The margin below 0.5 lets an undecided share count as portrait despite rounding.
  const bool portrait = share[c] >= 0.499999;
  const int s = portrait ? portraitSpace : landscapeSpace;
  int* line = portrait ? portraitLine : landscapeLine;
  int* otherLine = portrait ? landscapeLine : portraitLine;
  layout::ClusterArrays table{left, right, top, bottom, portraitLine, landscapeLine};

  // At most k − 1 candidates a pass.
  struct Candidate {
    int index;
    int gap;
    bool match;
    bool taken;
    bool blocked;
  };
  // Allocated once for the k on entry; k only falls afterwards, so the buffer is large enough for
  // later passes.
  AnalysisBuffer<Candidate> candidates = MakeAnalysisBuffer<Candidate>(static_cast<std::size_t>(k));
  if (!candidates) return m_status = -1;
  for (;;) {
    // The box is extended only along the growth direction. A portrait cluster with top 100 and
    // bottom 120 and s = 8 searches from 92 to 128, at its own width.
    const int sl = portrait ? left[c] : left[c] - s;
    const int sr = portrait ? right[c] : right[c] + s;
    const int st = portrait ? top[c] - s : top[c];
    const int sb = portrait ? bottom[c] + s : bottom[c];
    int found = 0;
    for (int j = 0; j < k; ++j) {
      if (j == c || removed[j] || !BoxesMeet(sl, sr, st, sb, left[j], right[j], top[j], bottom[j])) continue;
      // The signed gap along the growth direction: positive below (right
      // of) c, negative above (left of) it, 0 when the spans overlap.
      const int jl = portrait ? top[j] : left[j], jh = portrait ? bottom[j] : right[j];
      // The span of c is read from the current box, so a later pass measures gaps from the grown
      // cluster. With c at 100 to 120, a box starting at 126 has gap 6 and one ending at 95 has
      // gap -5.
      const int cl = portrait ? top[c] : left[c], ch = portrait ? bottom[c] : right[c];
      const int gap = jl >= ch ? jl - ch : (jh <= cl ? jh - cl : 0);
      candidates[found++] = Candidate{j, gap, layout::MeanLinesMatch(line[c], line[j]), false, false};
    }
    if (found == 0) break;
    Candidate* const first = candidates.get();
    Candidate* const last = first + found;

    // Taken in: the matching candidates, and the non-matching ones of a
    // thinner line whose gap lies within the span of the matching gaps.
    int spanLo = 0, spanHi = 0;
    // The span starts as [0, 0] and so always holds gap 0: a thinner cluster that overlaps c along
    // the growth direction is taken even when no candidate matches.
    for (Candidate* q = first; q != last; ++q) {
      if (!q->match) continue;
      q->taken = true;
      spanLo = std::min(spanLo, q->gap);
      spanHi = std::max(spanHi, q->gap);
    }
    for (Candidate* q = first; q != last; ++q)
      if (!q->match && q->gap >= spanLo && q->gap <= spanHi && line[q->index] < line[c]) q->taken = true;
    // Every candidate left out blocks the taken ones at or beyond its own
    // gap on its side; one overlapping c blocks all of them.
    for (const Candidate* q = first; q != last; ++q) {
      // A candidate left out at gap 5 blocks taken ones at 5 or 9, but not one at 3 or at -4. This
      // keeps c from growing across text that does not belong to it.
      if (q->taken) continue;
      for (Candidate* p = first; p != last; ++p)
        if (p->taken && (q->gap == 0 || (q->gap < 0 && p->gap <= q->gap) || (q->gap > 0 && p->gap >= q->gap)))
          p->blocked = true;
    }

    bool merged = false;
    for (Candidate* q = first; q != last; ++q) {
      if (!q->taken || q->blocked) continue;
      const int j = q->index;
      // c is taken from the return value because its own slot moves down when j lies below it. k
      // has dropped by one after the call, which is why the old count is written k + 1 below.
      c = layout::MergeClusters(table, k, c, j, clusterIndex, n);
      // From here on the merged cluster has a line only for the direction it grew in; the other
      // reads 0 when a later cluster compares lines.
      otherLine[c] = 0;
      // j leaves the priority order; the entries above j drop by one.
      int at = 0;
      while (at <= k && order[at] != j) ++at;
      // The place of j is closed first and the numbers lowered second. The order 3, 1, 0, 2 with j
      // = 1 becomes 3, 0, 2 and then 2, 0, 1, which matches the renumbered clusters.
      for (int u = at; u < k; ++u) order[u] = order[u + 1];
      for (int u = 0; u < k; ++u)
        if (order[u] > j) --order[u];
      layout::CloseGap(share, j, k + 1);
      layout::CloseGap(removed, j, k + 1);
      // The freed last slot.
      removed[k] = true;
      // The slot behind the new end gets neutral values, so no stale box, line or share of a
      // former cluster remains there.
      left[k] = right[k] = top[k] = bottom[k] = 0;
      portraitLine[k] = landscapeLine[k] = 0;
      share[k] = 0.5;
      order[k] = j;
      // The remaining candidates hold cluster numbers from before this merge and must follow the
      // renumbering, or the next merge would take the wrong cluster. Their gaps and blocked flags
      // stay as judged at the start of the pass.
      for (Candidate* later = q + 1; later != last; ++later)
        if (later->index > j) --later->index;
      merged = true;
    }
    // A pass without a merge would find the same candidates again, so the loop ends. Any other
    // pass lowers k, which bounds the number of passes.
    if (!merged) break;
  }
  return 0;
}
