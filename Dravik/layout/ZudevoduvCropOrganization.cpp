// Organising the crop candidates: the long list of rectangles the candidate
// search leaves, most of them variants or parts of a few photos, becomes the
// photos themselves. A list that is too long is cut by cost, near-duplicates
// and contained candidates go, nested pieces are combined, and clusters of
// overlapping (then touching) candidates become one rectangle when that
// rectangle has the size of a standard print.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Dravik/layout/PhotoSizes.h"
#include "Dravik/mapkit/SkewFrame.h"
#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "Dravik/mapkit/AnalysisLists.h"
#include "Dravik/mapkit/PolygonGeometry.h"
#include "Dravik/mapkit/ScanLines.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

namespace {

// The share of the highest-cost candidate's pixels the largest candidate
// must hold to be taken as the photo it belongs to.
constexpr double kHoldsBest = 0.9746794344808963;
// Skews closer than 0.125 degree form one group.
constexpr double kSameSkewGroup = 0.0021816615649930555;
// Below 0.6 degree a candidate counts as upright.
constexpr double kUpright = 0.010471975511966667;
// A quarter degree: the skew step of the dominant-label take-over.
constexpr double kQuarterDegree = 0.004363323129986111;

// Candidate k leaves the list with its label; `to`, the end of the range,
// follows the list.
void RemoveCandidate(ZudevoduvAnalysis& a, int k, int* labels, int& to) {
  if (labels != nullptr)
    for (int m = k; m + 1 < a.m_number_of_full_regions; ++m) labels[m] = labels[m + 1];
  RegionFull::Remove(a.m_full_regions, k, a.m_number_of_full_regions);
  if (k < to) --to;
}

RegionFull& At(ZudevoduvAnalysis& a, int k) { return *a.m_full_regions[k]; }

// A candidate's box in inches; a side is 0 without a positive resolution.
void BoxInches(const ZudevoduvAnalysis& a, const RegionFull& r, double& width, double& height) {
  width = a.m_x_resolution > 0 ? static_cast<double>(r.m_Xmax - r.m_Xmin) / a.m_x_resolution : 0.0;
  height = a.m_y_resolution > 0 ? static_cast<double>(r.m_Ymax - r.m_Ymin) / a.m_y_resolution : 0.0;
}

bool BoxIsStandard(ZudevoduvAnalysis& a, const RegionFull& r) {
  double w = 0.0, h = 0.0;
  BoxInches(a, r, w, h);
  bool match = false;
  a.ZudevoduvDetermineIfMatchesStandard(match, w, h);
  return match;
}

void CostExtremes(ZudevoduvAnalysis& a, int from, int to, double& low, double& high) {
  low = high = At(a, from).m_Cost;
  for (int k = from + 1; k < to; ++k) {
    low = std::min(low, At(a, k).m_Cost);
    high = std::max(high, At(a, k).m_Cost);
  }
}

// Whether a candidate after the first one with cost ≥ threshold (that one
// excluded) with cost ≥ threshold has a standard size.
bool StandardAmongStrong(ZudevoduvAnalysis& a, int from, int to, double threshold) {
  int k = from;
  while (k < to && !(At(a, k).m_Cost >= threshold)) ++k;
  for (++k; k < to; ++k)
    if (At(a, k).m_Cost >= threshold && BoxIsStandard(a, At(a, k))) return true;
  return false;
}

// Pruning, first step: without a strong standard-size candidate, the
// largest candidate takes the lead when it holds the best one.
int LiftLargestHoldingBest(ZudevoduvAnalysis& a, int from, int to) {
  double low = 0.0, high = 0.0;
  CostExtremes(a, from, to, low, high);
  if (!(low < high)) return 0;
  const double t3 = high / 3.0;
  if (StandardAmongStrong(a, from, to, t3)) return 0;
  int largest = from, best = from;
  for (int k = from + 1; k < to; ++k) {
    if (At(a, k).m_Sizeinpixels > At(a, largest).m_Sizeinpixels) largest = k;
    if (At(a, k).m_Cost > At(a, best).m_Cost) best = k;
  }
  RegionFull& b = At(a, largest);
  RegionFull& m = At(a, best);
  if (b.m_Sizeinpixels <= 0 || !(b.m_Cost >= t3)) return 0;
  if (a.ZudevoduvCanRegionsOverlap(b.m_Xmin, b.m_Xmax, b.m_Ymin, b.m_Ymax, m.m_Xmin, m.m_Xmax, m.m_Ymin, m.m_Ymax) !=
      1)
    return 0;
  bool overlap = false;
  int shared = 0;
  a.m_status = a.ZudevoduvDoScanLineSegmentedRegionsOverlap(b.m_Pyrange, b.m_Xcoordinates, b.m_Xmin, b.m_Xmax,
                                                             b.m_Ymin, b.m_Ymax, m.m_Pyrange, m.m_Xcoordinates,
                                                             m.m_Xmin, m.m_Xmax, m.m_Ymin, m.m_Ymax, overlap, shared);
  if (a.m_status < 0) return a.m_status;
  if (shared >= a.ZudevoduvRoundedValue(m.m_Sizeinpixels * kHoldsBest)) b.m_Cost = 2.0 * high;
  return 0;
}

struct Box {
  int xmin = 0, xmax = 0, ymin = 0, ymax = 0;
  bool empty = true;
  void Add(const RegionFull& r) {
    if (empty) {
      xmin = r.m_Xmin, xmax = r.m_Xmax, ymin = r.m_Ymin, ymax = r.m_Ymax;
    } else {
      xmin = std::min(xmin, r.m_Xmin), xmax = std::max(xmax, r.m_Xmax);
      ymin = std::min(ymin, r.m_Ymin), ymax = std::max(ymax, r.m_Ymax);
    }
    empty = false;
  }
  double Area() const { return static_cast<double>(xmax - xmin) * static_cast<double>(ymax - ymin); }
};

// Pruning, second step: strong candidates gathered against one side of a
// mostly empty bed, none of standard size, at a skew near 0: one of them
// becomes the upright box around them all and takes the lead.
int LiftUprightBoxOfStrong(ZudevoduvAnalysis& a, int from, int to) {
  double low = 0.0, high = 0.0;
  CostExtremes(a, from, to, low, high);
  if (!(low < high)) return 0;
  const double t5 = high / 5.0;
  Box all, strong;
  for (int k = from; k < to; ++k) {
    all.Add(At(a, k));
    if (At(a, k).m_Cost >= t5) strong.Add(At(a, k));
  }
  const double bed = static_cast<double>(a.m_width) * static_cast<double>(a.m_height);
  const bool extent = all.xmax > all.xmin && all.ymax > all.ymin;
  const double coverAll = bed > 0.0 ? all.Area() / bed : 0.0;
  const double coverHigh = extent ? strong.Area() / all.Area() : 0.0;
  const bool atLeft = all.xmin <= 2 && strong.xmin <= 2;
  const bool atRight = all.xmax >= a.m_width - 2 && strong.xmax >= a.m_width - 2;
  if (!(coverAll < 0.5 && coverHigh > 0.5 && (atLeft || atRight))) return 0;
  if (StandardAmongStrong(a, from, to, t5)) return 0;
  double weighted = 0.0, summed = 0.0;
  int upright = -1;
  for (int k = from; k < to; ++k) {
    const RegionFull& r = At(a, k);
    if (!(r.m_Cost >= t5)) continue;
    weighted += r.m_Cost * r.m_Skew;
    summed += r.m_Cost;
    if (std::fabs(r.m_Skew) < kUpright) upright = k;
  }
  const double mean = summed >= 1e-6 ? weighted / summed : weighted;
  if (!(std::fabs(mean) <= kUpright) || upright < 0) return 0;
  RegionFull* u = a.m_full_regions[upright];
  ReleaseAnalysisArray(u->m_Xvertices);
  ReleaseAnalysisArray(u->m_Yvertices);
  ReleaseAnalysisArray(u->m_Pyrange);
  ReleaseAnalysisArray(u->m_Xcoordinates);
  u->m_Nvertices = u->m_Nxcoordinates = 0;
  a.m_status = a.ZudevoduvFillNonskewedRectangularFullRegionFields(u, upright, strong.xmin, strong.xmax, strong.ymin,
                                                                   strong.ymax, 2.0 * high);
  return a.m_status < 0 ? a.m_status : 0;
}

// Pruning, third step: the candidates below the cost that keeps about
// `limit` of them go; all go when even the best is weak.
int CutByCost(ZudevoduvAnalysis& a, int from, int& to, int limit) {
  const int n = to - from;
  double low = 0.0, high = 0.0;
  CostExtremes(a, from, to, low, high);
  const double step = (high - low) / n;
  if (!(low < high) || !(step > 1e-6)) return 0;
  AnalysisBuffer<int> bins = MakeAnalysisBuffer<int>(static_cast<std::size_t>(n) + 1);
  if (!bins) return -1;
  std::fill(bins.get(), bins.get() + n + 1, 0);
  for (int k = from; k < to; ++k)
    ++bins[std::clamp(a.ZudevoduvRoundedValue((At(a, k).m_Cost - low) / step), 0, n)];
  int b = n, running = 0;
  for (; b >= 0; --b) {
    running += bins[b];
    if (running >= limit) break;
  }
  double cut = low + step * std::max(b, 0);
  if (high / n < 0.05) cut = high + 1e-6;
  for (int k = from; k < to;) {
    if (At(a, k).m_Cost < cut)
      RemoveCandidate(a, k, nullptr, to);
    else
      ++k;
  }
  return 0;
}

// Border candidates of three border sides marked as standard-sized go when
// they share a pixel with another marked candidate.
int RemoveMarkedExtras(ZudevoduvAnalysis& a, int from, int& to, int* labels) {
  for (int i = from; i < to;) {
    bool gone = false;
    if (At(a, i).m_Nlandscapelines == 3 && At(a, i).m_Nportraitlines == 1)
      for (int j = from; j < to && !gone; ++j) {
        if (j == i || At(a, j).m_Nportraitlines != 1) continue;
        int c = 0;
        if (a.CountSharedCandidatePixels(i, j, c) < 0) return -1;
        gone = c >= 1;
      }
    if (gone)
      RemoveCandidate(a, i, labels, to);
    else
      ++i;
  }
  return 0;
}

enum class Drop { None, First, Second };

// Walks the pairs i < j of the range whose labels are equal (or, without
// `sameLabel`, differ) with their shared pixels c; decide(i, j, c) says which
// of the two goes. After i goes, the candidate that moved into its place
// starts its own scan.
template <typename Decide>
int DropFromPairs(ZudevoduvAnalysis& a, int from, int& to, int* labels, bool sameLabel, Decide decide) {
  for (int i = from; i < to; ++i)
    for (int j = i + 1; j < to;) {
      if ((labels[i] == labels[j]) != sameLabel) {
        ++j;
        continue;
      }
      int c = 0;
      if (a.CountSharedCandidatePixels(i, j, c) < 0) return -1;
      const Drop drop = decide(i, j, c);
      if (drop == Drop::First) {
        RemoveCandidate(a, i, labels, to);
        j = i + 1;
      } else if (drop == Drop::Second) {
        RemoveCandidate(a, j, labels, to);
      } else {
        ++j;
      }
    }
  return 0;
}

// Pairs that share at least `share` of the larger one's pixels without
// being identical: the one of lower cost goes (j on equal cost).
int RemoveNearDuplicates(ZudevoduvAnalysis& a, int from, int& to, int* labels, bool sameLabel, double share) {
  return DropFromPairs(a, from, to, labels, sameLabel, [&](int i, int j, int c) {
    const int larger = std::max(At(a, i).m_Sizeinpixels, At(a, j).m_Sizeinpixels);
    if (!(c < larger && static_cast<double>(c) / larger >= share)) return Drop::None;
    return At(a, i).m_Cost < At(a, j).m_Cost ? Drop::First : Drop::Second;
  });
}

// Pairs of which one lies wholly in the other: the contained one goes when
// its cost is lower or, across labels, when it is not of the dominant label.
int RemoveContained(ZudevoduvAnalysis& a, int from, int& to, int* labels, bool sameLabel, int dominant) {
  return DropFromPairs(a, from, to, labels, sameLabel, [&](int i, int j, int c) {
    const RegionFull& ri = At(a, i);
    const RegionFull& rj = At(a, j);
    if (c < 1) return Drop::None;
    if (c == ri.m_Sizeinpixels)
      return ri.m_Cost < rj.m_Cost || (!sameLabel && labels[i] != dominant) ? Drop::First : Drop::None;
    if (c == rj.m_Sizeinpixels)
      return rj.m_Cost < ri.m_Cost || (!sameLabel && labels[j] != dominant) ? Drop::Second : Drop::None;
    return Drop::None;
  });
}

// Whether candidates i and j are linked in a cluster pass; -1 when the
// pixel count fails.
int Linked(ZudevoduvAnalysis& a, int i, int j, bool appose) {
  const RegionFull& p = At(a, i);
  const RegionFull& q = At(a, j);
  if (!appose) {
    if (a.ZudevoduvCanRegionsOverlap(p.m_Xmin, p.m_Xmax, p.m_Ymin, p.m_Ymax, q.m_Xmin, q.m_Xmax, q.m_Ymin,
                                     q.m_Ymax) != 1)
      return 0;
    int c = 0;
    if (a.CountSharedCandidatePixels(i, j, c) < 0) return -1;
    return c >= 1 ? 1 : 0;
  }
  bool boxes = false, touch = false;
  a.ZudevoduvCanRegionsAppose(p.m_Xmin, p.m_Xmax, p.m_Ymin, p.m_Ymax, q.m_Xmin, q.m_Xmax, q.m_Ymin, q.m_Ymax, boxes);
  if (!boxes) return 0;
  a.ZudevoduvDoRegionsAppose(p.m_Pyrange, p.m_Xcoordinates, p.m_Xmin, p.m_Xmax, p.m_Ymin, p.m_Ymax, q.m_Pyrange,
                             q.m_Xcoordinates, q.m_Xmin, q.m_Xmax, q.m_Ymin, q.m_Ymax, touch);
  return touch ? 1 : 0;
}

// Cluster passes over the range: linked candidates form clusters; a cluster
// whose enclosing rectangle is a print's size and whose second-best member
// scores at least half the best becomes one candidate, a lone candidate of
// a print's size stays, every other cluster loses its weakest member.
// Repeated while a pass links anything.
int RunClusterPasses(ZudevoduvAnalysis& a, int from, int& to, int* labels, bool appose) {
  const int passes = to - from;
  AnalysisBuffer<int> ids = MakeAnalysisBuffer<int>(static_cast<std::size_t>(std::max(passes, 1)));
  AnalysisBuffer<bool> marked = MakeAnalysisBuffer<bool>(static_cast<std::size_t>(std::max(passes, 1)));
  if (!ids || !marked) return -1;
  for (int pass = 0; pass < passes; ++pass) {
    const int count = to - from;
    for (int k = 0; k < count; ++k) ids[k] = k, marked[k] = false;
    bool linked = false;
    for (int i = 0; i < count; ++i)
      for (int j = i + 1; j < count; ++j) {
        const int link = Linked(a, from + i, from + j, appose);
        if (link < 0) return -1;
        if (link == 0) continue;
        linked = true;
        const int keep = std::min(ids[i], ids[j]), drop = std::max(ids[i], ids[j]);
        if (keep != drop)
          for (int k = 0; k < count; ++k)
            if (ids[k] == drop) ids[k] = keep;
      }
    if (!linked) break;
    for (int cluster = 0; cluster < count; ++cluster) {
      int first = -1, best = -1, weakest = -1;
      double sum = 0.0;
      for (int k = 0; k < count; ++k) {
        if (ids[k] != cluster) continue;
        const double cost = At(a, from + k).m_Cost;
        if (first < 0) first = k;
        if (best < 0 || cost > At(a, from + best).m_Cost) best = k;
        if (weakest < 0 || cost < At(a, from + weakest).m_Cost) weakest = k;
        sum += cost;
      }
      if (first < 0) continue;
      double second = 0.0;
      bool hasSecond = false;
      for (int k = 0; k < count; ++k)
        if (ids[k] == cluster && k != best && (!hasSecond || At(a, from + k).m_Cost > second)) {
          second = At(a, from + k).m_Cost;
          hasSecond = true;
        }
      int xs[5] = {}, ys[5] = {};
      double w = 0.0, h = 0.0;
      a.ZudevoduvDetermineVerticesAndDimensionsOfRectangularCluster(5, xs, ys, cluster, ids.get(), count, from, w, h);
      // Any size people print counts: a wallet, 5 x 7, 8 x 10, a square.
      const bool print = MatchesPrintSize(w, h);
      const double top = At(a, from + best).m_Cost;
      if (print && !hasSecond) {
        // A lone candidate of a print's size is a print lying apart from
        // the others: it stays as it is.
      } else if (print && (top < 1e-6 || second / top >= 0.5)) {
        a.m_status = a.ZudevoduvRenewRegionBoundaries(from + first, 5, xs, ys, sum);
        if (a.m_status < 0) return a.m_status;
        for (int k = 0; k < count; ++k)
          if (ids[k] == cluster && k != first) marked[k] = true;
      } else {
        marked[weakest] = true;
      }
    }
    for (int k = count - 1; k >= 0; --k)
      if (marked[k]) RemoveCandidate(a, from + k, labels, to);
  }
  return 0;
}

// Histograms and colour content of every full region.
int DescribeRegions(ZudevoduvAnalysis& a) {
  for (int k = 0; k < a.m_number_of_full_regions; ++k) {
    a.m_status = At(a, k).GenerateHistograms(a.m_gray, a.m_red, a.m_green, a.m_blue, a.m_width, a.m_height,
                                              a.m_bits_per_pixel);
    if (a.m_status < 0) return a.m_status;
    if (a.m_gray != nullptr) {
      a.m_status = a.ZudevoduvDetermineColorContentOfFullRegion(k);
      if (a.m_status < 0) return a.m_status;
    }
  }
  return 0;
}

}  // namespace

int ZudevoduvAnalysis::ZudevoduvOrganizeCropToRectangleRegions(int from, int to) {
  if (m_full_regions == nullptr || m_number_of_full_regions < 1) return 0;
  if (from < 0 || to > m_number_of_full_regions || to <= from) return 0;
  const int n = to - from;
  const int skews = std::clamp(m_number_of_skews_used, 0, 5);
  const int limit = m_number_of_skews_used > 4 ? 50 : 50 - std::min(m_number_of_full_regions / 50, 5) * (5 - skews);
  if (n > limit) {
    int status = LiftLargestHoldingBest(*this, from, to);
    if (status >= 0) status = LiftUprightBoxOfStrong(*this, from, to);
    if (status >= 0) status = CutByCost(*this, from, to, limit);
    if (status < 0) return status;
    if (m_number_of_full_regions == 0) return 0;
  }
  AnalysisBuffer<int> labels = MakeAnalysisBuffer<int>(static_cast<std::size_t>(m_number_of_full_regions));
  if (!labels) return -1;
  LabelCandidateSkewGroups(labels.get());
  int* l = labels.get();
  if (RemoveMarkedExtras(*this, from, to, l) < 0) return -1;
  if (RemoveNearDuplicates(*this, from, to, l, true, 0.95) < 0) return -1;
  if (RemoveNearDuplicates(*this, from, to, l, false, 0.9) < 0) return -1;
  if (to > from) {
    const int dominant = ZudevoduvComputeDominantSkewIndex(from, to, l);
    if (RemoveContained(*this, from, to, l, false, dominant) < 0) return -1;
    if (RemoveContained(*this, from, to, l, true, dominant) < 0) return -1;
  }
  if (to > from) {
    m_status = ZudevoduvCombineStaggeredClusters(from, to);
    if (m_status < 0) return m_status;
    m_status = ZudevoduvAdjustCostsOfAssociatedRegions(from, to, l);
    if (m_status < 0) return m_status;
  }
  if (to - from >= 2) {
    m_status = RunClusterPasses(*this, from, to, l, false);
    if (m_status < 0) return m_status;
  }
  if (to - from >= 2) {
    m_status = RunClusterPasses(*this, from, to, l, true);
    if (m_status < 0) return m_status;
  }
  ZudevoduvOrderRegionsByCost();
  return DescribeRegions(*this);
}

int ZudevoduvAnalysis::ZudevoduvDeleteRegionsThatSignificantlyOverlapBackground(unsigned char* objectMask) {
  if (m_full_regions == nullptr) return 0;
  const int limit = ZudevoduvRoundedValue(static_cast<double>(m_resolution) * m_resolution);
  int to = m_number_of_full_regions;
  if (objectMask != nullptr && m_width > 0 && m_height > 0) {
    // The background pixels of a region are those the mask leaves white.
    const mapkit::MapLabels background{m_black_label, m_white_label, m_mark_label};
    for (int i = 0; i < to;) {
      int onBackground = 0;
      mapkit::CalculateNBlackPixelsWithinScanLineSegments(objectMask, m_width, m_height, background,
                                                          m_full_regions[i]->m_Pyrange,
                                                          m_full_regions[i]->m_Xcoordinates, onBackground);
      if (onBackground > limit)
        RemoveCandidate(*this, i, nullptr, to);
      else
        ++i;
    }
  }
  for (int i = 0; i < to;) {
    bool iGone = false;
    for (int j = 0; j < to;) {
      if (j == i) {
        ++j;
        continue;
      }
      int c = 0;
      if (CountSharedCandidatePixels(i, j, c) < 0) return -1;
      if (c < 1) {
        ++j;
        continue;
      }
      if (m_full_regions[i]->m_Sizeinpixels < m_full_regions[j]->m_Sizeinpixels) {
        RemoveCandidate(*this, i, nullptr, to);
        iGone = true;
        break;
      }
      RemoveCandidate(*this, j, nullptr, to);
      if (j < i) --i;  // i moved down with the list
    }
    if (!iGone) ++i;
  }
  return DescribeRegions(*this);
}

int ZudevoduvAnalysis::LabelCandidateSkewGroups(int* labels) {
  const int n = m_number_of_full_regions;
  if (labels == nullptr || m_full_regions == nullptr || n < 1) return 0;
  const double first = m_full_regions[0]->m_Skew;
  labels[0] = 0;
  for (int k = 1; k < n; ++k) labels[k] = std::fabs(m_full_regions[k]->m_Skew - first) <= kSameSkewGroup ? 0 : -1;
  int next = 1;
  for (int i = 1; i < n; ++i) {
    if (labels[i] != -1) continue;
    const int label = next++;
    labels[i] = label;
    const double skew = m_full_regions[i]->m_Skew;
    for (int k = i + 1; k < n; ++k)
      if (std::fabs(m_full_regions[k]->m_Skew - skew) <= kSameSkewGroup) labels[k] = label;
  }
  return 0;
}

int ZudevoduvAnalysis::ZudevoduvDetermineIfMatchesStandard(bool& match, double width, double height) {
  match = MatchesStandardPhotoSize(width, height);
  return 0;
}

int ZudevoduvAnalysis::ZudevoduvCalculateOverlappingPixelsOfTwoRectangularRegions(
    int* rowRange1, int* xValues1, int /*xmin1*/, int /*xmax1*/, int ymin1, int ymax1, int* rowRange2, int* xValues2,
    int /*xmin2*/, int /*xmax2*/, int ymin2, int ymax2, bool& overlap, int& count) {
  overlap = false;
  count = 0;
  if (rowRange1 == nullptr || xValues1 == nullptr || rowRange2 == nullptr || xValues2 == nullptr) return 0;
  const int first = std::max({ymin1, ymin2, 0});
  const int end = std::min({ymax1, ymax2, m_height});
  int shared = 0;
  for (int y = first; y < end; ++y) {
    const int b1 = y == 0 ? 0 : rowRange1[y - 1], b2 = y == 0 ? 0 : rowRange2[y - 1];
    if (rowRange1[y] - b1 != 2 || rowRange2[y] - b2 != 2) continue;
    const int lo = std::max(xValues1[b1], xValues2[b2]);
    const int hi = std::min(xValues1[b1 + 1], xValues2[b2 + 1]);
    if (hi > lo) shared += hi - lo;
  }
  count = shared;
  overlap = shared >= 1;
  return 0;
}

int ZudevoduvAnalysis::ZudevoduvComputeDominantSkewIndex(int from, int to, int* labels) {
  if (labels == nullptr || m_full_regions == nullptr || from < 0 || to > m_number_of_full_regions || from >= to)
    return 0;
  // The label of the largest summed cost, the first found on ties.
  int winner = labels[from];
  double winning = -std::numeric_limits<double>::infinity();
  for (int k = from; k < to; ++k) {
    bool seen = false;
    for (int m = from; m < k && !seen; ++m) seen = labels[m] == labels[k];
    if (seen) continue;
    double sum = 0.0;
    for (int m = k; m < to; ++m)
      if (labels[m] == labels[k]) sum += m_full_regions[m]->m_Cost;
    if (sum > winning) winning = sum, winner = labels[k];
  }
  // A candidate of another label that beats the leader's best by enough for
  // its skew difference takes over; the leader's best rises every time, so
  // this ends.
  for (;;) {
    double ref = 0.0, top = 0.0;
    bool any = false;
    for (int k = from; k < to; ++k) {
      if (labels[k] != winner) continue;
      ref = m_full_regions[k]->m_Skew;
      if (!any || m_full_regions[k]->m_Cost > top) top = m_full_regions[k]->m_Cost;
      any = true;
    }
    if (!any) top = 0.0;
    int taker = -1;
    for (int k = from; k < to && taker < 0; ++k) {
      const RegionFull& r = *m_full_regions[k];
      if (labels[k] == winner || !(r.m_Cost > top)) continue;
      const double ratio = top > 1e-6 ? r.m_Cost / top : 0.0;
      if (ratio - 1.0 >= std::fabs(r.m_Skew - ref) / kQuarterDegree * 0.05) taker = k;
    }
    if (taker < 0) return winner;
    winner = labels[taker];
  }
}

int ZudevoduvAnalysis::ZudevoduvDetermineVerticesAndDimensionsOfRectangularCluster(int nVertices, int* x, int* y,
                                                                                   int cluster, int* clusterIds,
                                                                                   int count, int from, double& width,
                                                                                   double& height) {
  width = height = 0.0;
  if (nVertices != 5 || from < 0 || count < 1 || count > m_number_of_full_regions - from) return 0;
  if (x == nullptr || y == nullptr || clusterIds == nullptr || m_full_regions == nullptr) return 0;
  int first = 0;
  while (first < count && clusterIds[first] != cluster) ++first;
  if (first == count) return 0;
  SkewFrame frame(std::tan(m_full_regions[from + first]->m_Skew));
  for (int k = first; k < count; ++k)
    if (clusterIds[k] == cluster) {
      const RegionFull& r = *m_full_regions[from + k];
      frame.AddOutline(r.m_Xvertices, r.m_Yvertices, r.m_Nvertices);
    }
  if (frame.empty) return 0;
  const double w = m_x_resolution > 0 ? (frame.umax - frame.umin) / m_x_resolution : 0.0;
  const double h = m_y_resolution > 0 ? (frame.vmax - frame.vmin) / m_y_resolution : 0.0;
  const double us[4] = {frame.umin, frame.umin, frame.umax, frame.umax};
  const double vs[4] = {frame.vmin, frame.vmax, frame.vmax, frame.vmin};
  int cx[5], cy[5];
  for (int k = 0; k < 4; ++k) {
    frame.ToImage(us[k], vs[k], cx[k], cy[k]);
    if (cx[k] < 0 || cx[k] > m_width || cy[k] < 0 || cy[k] > m_height) return 0;
  }
  cx[4] = cx[0];
  cy[4] = cy[0];
  std::memcpy(x, cx, sizeof cx);
  std::memcpy(y, cy, sizeof cy);
  width = w;
  height = h;
  return 0;
}

int ZudevoduvAnalysis::ZudevoduvRenewRegionBoundaries(int index, int nVertices, int* x, int* y, double cost) {
  if (m_full_regions == nullptr || index < 0 || index >= m_number_of_full_regions || nVertices <= 4) return 0;
  if (x == nullptr || y == nullptr) return 0;
  AnalysisBuffer<int> vx = MakeAnalysisBuffer<int>(static_cast<std::size_t>(nVertices));
  AnalysisBuffer<int> vy = MakeAnalysisBuffer<int>(static_cast<std::size_t>(nVertices));
  if (!vx || !vy) return -1;
  std::memcpy(vx.get(), x, sizeof(int) * nVertices);
  std::memcpy(vy.get(), y, sizeof(int) * nVertices);
  int* rows = nullptr;
  int* values = nullptr;
  int nx = 0;
  if (mapkit::ScanConvertOutline(x, y, nVertices, m_height, rows, values, nx) != 0) return -1;
  RegionFull& r = *m_full_regions[index];
  r.AdoptOutlineAndSegments(rows, values, nx, vx.release(), vy.release(), nVertices);
  r.SetPhotoFields(cost, r.m_Skew);
  r.RecomputeSizeAndBounds(m_width, m_height);
  return 0;
}

int ZudevoduvAnalysis::ZudevoduvOrderRegionsByCost() {
  if (m_full_regions == nullptr || m_number_of_full_regions < 2) return 0;
  // A cost that is not a number sorts last.
  auto key = [](const RegionFull* r) {
    return std::isnan(r->m_Cost) ? -std::numeric_limits<double>::infinity() : r->m_Cost;
  };
  std::stable_sort(m_full_regions, m_full_regions + m_number_of_full_regions,
                   [&](const RegionFull* p, const RegionFull* q) { return key(p) > key(q); });
  return 0;
}

int ZudevoduvAnalysis::CountSharedCandidatePixels(int i, int j, int& count) {
  count = 0;
  if (m_full_regions == nullptr || i < 0 || j < 0 || i >= m_number_of_full_regions || j >= m_number_of_full_regions)
    return 0;
  RegionFull& p = *m_full_regions[i];
  RegionFull& q = *m_full_regions[j];
  if (ZudevoduvCanRegionsOverlap(p.m_Xmin, p.m_Xmax, p.m_Ymin, p.m_Ymax, q.m_Xmin, q.m_Xmax, q.m_Ymin, q.m_Ymax) != 1)
    return 0;
  bool overlap = false;
  if (p.m_Nvertices == 5 && q.m_Nvertices == 5)
    return ZudevoduvCalculateOverlappingPixelsOfTwoRectangularRegions(
        p.m_Pyrange, p.m_Xcoordinates, p.m_Xmin, p.m_Xmax, p.m_Ymin, p.m_Ymax, q.m_Pyrange, q.m_Xcoordinates, q.m_Xmin,
        q.m_Xmax, q.m_Ymin, q.m_Ymax, overlap, count);
  m_status = ZudevoduvDoScanLineSegmentedRegionsOverlap(p.m_Pyrange, p.m_Xcoordinates, p.m_Xmin, p.m_Xmax, p.m_Ymin,
                                                        p.m_Ymax, q.m_Pyrange, q.m_Xcoordinates, q.m_Xmin, q.m_Xmax,
                                                        q.m_Ymin, q.m_Ymax, overlap, count);
  return m_status < 0 ? -1 : 0;
}
