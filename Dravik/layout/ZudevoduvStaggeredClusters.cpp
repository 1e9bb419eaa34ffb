// Candidates that lie inside one another. A photo is often found whole and
// as pieces stacked in one direction, each piece as wide (or as tall) as the
// photo: such a staggered cluster gives its largest member the rectangle
// around it when that rectangle is convincing. And a candidate holding
// smaller, well-scored candidates is raised above them, so that the whole
// photo outranks its parts.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Dravik/layout/PhotoSizes.h"
#include "Dravik/mapkit/SkewFrame.h"
#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

namespace {

// The share of its box a member must hold of the other, and the span
// difference that counts as one width.
constexpr double kNested = 0.95;
// The difference is taken relative to the larger span: 1000 against 985 gives 0.015 and counts as
// the same, 1000 against 970 gives 0.03 and does not.
constexpr double kSameSpan = 0.02;
// Mean member size against the enclosing rectangle for a merge.
constexpr double kFilled = 0.9746794344808963;

// The direction names the span the members share: Horizontal for equal widths, Vertical for equal
// heights. It is None until a first pair has joined.
enum class Direction { None, Horizontal, Vertical };

// There is no check here, so callers must have validated the range and the list first.
RegionFull& At(ZudevoduvAnalysis& a, int k) { return *a.m_full_regions[k]; }

bool BoxesOverlap(ZudevoduvAnalysis& a, const RegionFull& p, const RegionFull& q) {
  return a.ZudevoduvCanRegionsOverlap(p.m_Xmin, p.m_Xmax, p.m_Ymin, p.m_Ymax, q.m_Xmin, q.m_Xmax, q.m_Ymin,
                                      q.m_Ymax) == 1;
}

bool SameSpan(ZudevoduvAnalysis& a, int s, int t) {
  // A span below 1 leaves the difference at 1.0, so a candidate without a usable outline matches
  // nothing.
  double d = 1.0;
  a.ZudevoduvFindSpanPctDifference(s, t, d);
  return d <= kSameSpan;
}

// The share of the box of r that lies inside the box x0 ... x1, y0 ... y1.
double ShareInside(const RegionFull& r, int x0, int x1, int y0, int y1) {
  // The parts sticking out on either side are taken off each dimension, with a floor of 0 for a
  // box wholly outside. A box 100 wide that starts 10 left of x0 and fits otherwise has a share of
  // 0.9. The box must not be empty, as its area is the divisor.
  const double w = r.m_Xmax - r.m_Xmin, h = r.m_Ymax - r.m_Ymin;
  const double inW = std::max(0.0, w - std::max(0, x0 - r.m_Xmin) - std::max(0, r.m_Xmax - x1));
  const double inH = std::max(0.0, h - std::max(0, y0 - r.m_Ymin) - std::max(0, r.m_Ymax - y1));
  return inW * inH / (w * h);
}

// Whether the cluster's enclosing rectangle (corners px, py, W × H pixels)
// is convincing enough to replace its largest member.
bool ShouldMerge(ZudevoduvAnalysis& a, int from, int to, const bool* members, const int* px, const int* py, int W,
                 int H) {
  // The tests run from the strongest evidence to the weakest and the first success decides. Only
  // the size of the rectangle matters to the photo tests, so it is passed as a box from 0 to W and
  // 0 to H.
  if (a.ZudevoduvIsHighQuality(0, W, 0, H) == 1) return true;
  bool looseWidth = false, looseHeight = false;
  for (int k = 0; k < 5; ++k) {
    // A corner exactly on an image border suggests that the photo is cut off there, so that
    // dimension gets the wider tolerance in the next test.
    looseWidth = looseWidth || px[k] == 0 || px[k] == a.m_width;
    looseHeight = looseHeight || py[k] == 0 || py[k] == a.m_height;
  }
  if (a.ZudevoduvIsCroppedHighQuality(0, W, 0, H, looseWidth, looseHeight) == 1) return true;
  double sizes = 0.0, costs = 0.0, high = 0.0, low = 0.0;
  int k = 0;
  for (int m = from; m < to; ++m) {
    if (!members[m]) continue;
    const double c = At(a, m).m_Cost;
    sizes += At(a, m).m_Sizeinpixels;
    costs += c;
    // The first member seeds both extremes, since a start value of 0 would stay the minimum for
    // positive costs.
    high = k == 0 ? c : std::max(high, c);
    low = k == 0 ? c : std::min(low, c);
    ++k;
  }
  const double area = static_cast<double>(W) * H;
  // Members that nearly fill the rectangle on average justify it: sizes of 980,000 and 975,000 in
  // an area of 1,000,000 give 0.9775 and pass. The division by k relies on the caller passing at
  // least one member.
  if (area >= 1e-6 && sizes / k / area >= kFilled) return true;
  // Members scored almost alike also pass. Costs of 500 and 505 differ by 5, below 2 percent of
  // their mean, 10.05.
  if (high - low < 0.02 * costs / k) return true;
  // Only among strong candidates: every other candidate lies within the
  // rectangle and the costs do not spread too far.
  double rangeLow = 0.0, rangeHigh = 0.0;
  for (int m = from; m < to; ++m) {
    const double c = At(a, m).m_Cost;
    // From here on the whole range counts, not just the members: a single candidate below 100
    // rules the merge out.
    if (c < 100.0) return false;
    rangeLow = m == from ? c : std::min(rangeLow, c);
    rangeHigh = m == from ? c : std::max(rangeHigh, c);
  }
  const int x0 = *std::min_element(px, px + 5), x1 = *std::max_element(px, px + 5);
  const int y0 = *std::min_element(py, py + 5), y1 = *std::max_element(py, py + 5);
  double least = 1.0;
  for (int m = from; m < to; ++m) {
    const RegionFull& r = At(a, m);
    // Members are inside by construction, and empty boxes would make the share divide by zero. If
    // nothing is left to test, least stays 1.0 and the check below passes.
    if (members[m] || r.m_Xmax <= r.m_Xmin || r.m_Ymax <= r.m_Ymin) continue;
    least = std::min(least, ShareInside(r, x0, x1, y0, y1));
  }
  if (!(least >= kNested)) return false;
  // The ratio of highest to lowest cost is at least 1 and is divided by the number of candidates
  // less one. With three at 200, 220 and 230 it is 1.15 / 2 = 0.575 and passes. With two it stays
  // undivided, so this last route needs at least three.
  double r = rangeHigh / std::max(100.0, rangeLow);
  if (to - from - 1 > 1) r /= to - from - 1;
  return r <= 0.6;
}

}  // namespace

int ZudevoduvAnalysis::ZudevoduvCombineStaggeredClusters(int& from, int& to) {
  if (m_full_regions == nullptr || from < 0 || from >= to || to > m_number_of_full_regions) return 0;
  const std::size_t n = static_cast<std::size_t>(m_number_of_full_regions);
  // The arrays cover all full regions, not only the range, because they are indexed by region
  // number and the rectangle search scans the member flags from 0 to the end. Flags outside the
  // range are cleared once and must stay false.
  AnalysisBuffer<int> spanX = MakeAnalysisBuffer<int>(n), spanY = MakeAnalysisBuffer<int>(n);
  AnalysisBuffer<bool> members = MakeAnalysisBuffer<bool>(n);
  if (!spanX || !spanY || !members) return -1;
  // The spans stay as they are now, through every merge.
  for (int k = 0; k < m_number_of_full_regions; ++k) {
    ZudevoduvFindSpansForFullRegion(k, spanX[k], spanY[k]);
    members[k] = false;
  }
  // Each candidate is a seed in turn, so one cluster can be reached from several seeds. Later
  // seeds see the boundaries and costs already renewed by earlier merges, but the spans measured
  // at the start.
  for (int s = from; s < to; ++s) {
    std::fill(members.get() + from, members.get() + to, false);
    members[s] = true;
    int count = 1;
    Direction direction = Direction::None;
    // The passes repeat until nothing joins, because a new member may let in a candidate of lower
    // index that was turned down before.
    for (bool grown = true; grown;) {
      grown = false;
      for (int i = from; i < to; ++i) {
        if (members[i]) continue;
        for (int j = from; j < to; ++j) {
          if (!members[j] || !BoxesOverlap(*this, At(*this, i), At(*this, j))) continue;
          int c = 0;
          if (CountSharedCandidatePixels(i, j, c) < 0) return -1;
          // It is enough that one of the two lies in the other. With sizes 1000 and 4000 and 960
          // shared pixels, the smaller needs 950 and passes, although the larger would need 3800.
          if (c < ZudevoduvRoundedValue(kNested * At(*this, i).m_Sizeinpixels) &&
              c < ZudevoduvRoundedValue(kNested * At(*this, j).m_Sizeinpixels))
            continue;
          bool joins = false;
          if (direction == Direction::None) {
            // The first join fixes the direction for the whole cluster, and equal widths win when
            // both spans agree.
            if (SameSpan(*this, spanX[j], spanX[i])) {
              joins = true;
              direction = Direction::Horizontal;
            } else if (SameSpan(*this, spanY[j], spanY[i])) {
              joins = true;
              direction = Direction::Vertical;
            }
          } else {
            const int* spans = direction == Direction::Horizontal ? spanX.get() : spanY.get();
            // Once the direction is fixed, any member may supply the matching span, not just the
            // one that overlaps this candidate.
            for (int m = from; m < to && !joins; ++m) joins = members[m] && m != i && SameSpan(*this, spans[m], spans[i]);
          }
          if (joins) {
            members[i] = true;
            ++count;
            grown = true;
            break;
          }
        }
      }
    }
    if (count < 2) continue;
    int px[5] = {}, py[5] = {}, W = 0, H = 0;
    ZudevoduvFindRectangleVerticesEnclosingAssociatedFullRegions(members.get(), px, py, W, H);
    if (!ShouldMerge(*this, from, to, members.get(), px, py, W, H)) continue;
    int largest = -1;
    double best = 0.0;
    for (int m = from; m < to; ++m) {
      if (!members[m]) continue;
      // A tie in size keeps the lower index. The best cost may belong to a different member than
      // the largest one.
      if (largest < 0 || At(*this, m).m_Sizeinpixels > At(*this, largest).m_Sizeinpixels) largest = m;
      best = std::max(best, At(*this, m).m_Cost);
    }
    // The largest member takes the rectangle and a cost just above the best in the cluster, for
    // example 505 for 500, so it outranks its pieces. The other members remain in the list.
    m_status = ZudevoduvRenewRegionBoundaries(largest, 5, px, py, 1.01 * best);
    if (m_status < 0) return m_status;
  }
  return 0;
}

int ZudevoduvAnalysis::ZudevoduvAdjustCostsOfAssociatedRegions(int from, int to, int* /*labels*/) {
  if (m_full_regions == nullptr || from < 0 || from >= to || to > m_number_of_full_regions) return 0;
  for (int i = from; i < to; ++i) {
    // Costs are raised in place during the loop, so a candidate examined later compares itself
    // with the raised costs of earlier ones.
    RegionFull& ri = At(*this, i);
    int sxi = 0, syi = 0;
    ZudevoduvFindSpansForFullRegion(i, sxi, syi);
    int associated = 0, only = -1;
    double highest = 0.0;
    for (int j = from; j < to; ++j) {
      if (j == i) continue;
      const RegionFull& rj = At(*this, j);
      if (!BoxesOverlap(*this, ri, rj)) continue;
      int c = 0;
      if (CountSharedCandidatePixels(i, j, c) < 0) return -1;
      // A part must be smaller than the candidate and have 98 percent of its pixels inside it: 980
      // shared for a part of 1000.
      if (ZudevoduvRoundedValue(0.98 * rj.m_Sizeinpixels) > c || ri.m_Sizeinpixels <= rj.m_Sizeinpixels) continue;
      int sxj = 0, syj = 0;
      ZudevoduvFindSpansForFullRegion(j, sxj, syj);
      // A part that matches the candidate in neither span has to fit more tightly. Of 1000 pixels,
      // 982 shared are enough with one equal span, but without one 985 are needed, unless the
      // overlap covers 98 percent of the candidate itself.
      if (sxj != sxi && syj != syi && ZudevoduvRoundedValue(0.985 * rj.m_Sizeinpixels) > c &&
          ZudevoduvRoundedValue(0.98 * ri.m_Sizeinpixels) > c)
        continue;
      highest = associated == 0 ? rj.m_Cost : std::max(highest, rj.m_Cost);
      ++associated;
      only = j;
    }
    // Only a candidate that scores near its parts is raised. With a best part of 500, a cost of
    // 390 is left alone and 420 becomes 505.
    if (associated == 0 || ri.m_Cost < 0.8 * highest) continue;
    if (associated == 1 && ri.m_Sizeinpixels > 0) {
      // One part covering most, not all, of a candidate that reaches more
      // image borders: the candidate may be the photo with a strip of bed.
      int sidesI = 0, sidesJ = 0;
      ZudevoduvDetermineNSidesAgainstFullRegion(i, sidesI);
      ZudevoduvDetermineNSidesAgainstFullRegion(only, sidesJ);
      const double part = static_cast<double>(At(*this, only).m_Sizeinpixels) / ri.m_Sizeinpixels;
      // A part share of 0.8 leaves the cost as it is, while 0.95 or 0.5 lets the raise go ahead.
      // The index in only is meaningful here because exactly one part was found.
      if (sidesI > sidesJ && part > 0.6400000000000001 && part < 0.8944271909999159) continue;
    }
    if (ri.m_Cost < 1.01 * highest) ri.m_Cost = 1.01 * highest;
  }
  return 0;
}

int ZudevoduvAnalysis::ZudevoduvFindSpansForFullRegion(int index, int& spanX, int& spanY) {
  spanX = spanY = 0;
  if (m_full_regions == nullptr || index < 0 || index >= m_number_of_full_regions) return 0;
  const RegionFull& r = *m_full_regions[index];
  if (r.m_Xvertices == nullptr || r.m_Yvertices == nullptr) return 0;
  // A span is the longest reach of a single edge, not the width of the box. The outline (0,10),
  // (100,0), (105,50), (5,60) has spans 100 and 50, while its box is 105 by 60. A closing edge
  // counts only when the last vertex repeats the first.
  for (int k = 0; k + 1 < r.m_Nvertices; ++k) {
    spanX = std::max(spanX, std::abs(r.m_Xvertices[k + 1] - r.m_Xvertices[k]));
    spanY = std::max(spanY, std::abs(r.m_Yvertices[k + 1] - r.m_Yvertices[k]));
  }
  return 0;
}

int ZudevoduvAnalysis::ZudevoduvFindSpanPctDifference(int a, int b, double& difference) {
  difference = a < 1 || b < 1 ? 1.0 : std::fabs(static_cast<double>(a) - b) / std::max(a, b);
  return 0;
}

int ZudevoduvAnalysis::ZudevoduvDetermineNSidesAgainstFullRegion(int index, int& sides) {
  sides = 0;
  if (m_full_regions == nullptr || index < 0 || index >= m_number_of_full_regions) return 0;
  const RegionFull& r = *m_full_regions[index];
  // Borders are matched exactly, so a candidate one pixel away from the edge does not count. The
  // result runs from 0 to 4.
  sides = (r.m_Xmin == 0) + (r.m_Xmax == m_width) + (r.m_Ymin == 0) + (r.m_Ymax == m_height);
  return 0;
}

int ZudevoduvAnalysis::ZudevoduvFindRectangleVerticesEnclosingAssociatedFullRegions(bool* members, int* x, int* y,
                                                                                   int& width, int& height) {
  if (members == nullptr || x == nullptr || y == nullptr || m_full_regions == nullptr) return 0;
  int largest = -1;
  int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  for (int k = 0; k < m_number_of_full_regions; ++k) {
    // The first member seeds the union box, which is needed only if the tilted rectangle does not
    // fit the image. Without any member the outputs stay untouched, so the caller has to
    // initialise them.
    if (!members[k]) continue;
    const RegionFull& r = *m_full_regions[k];
    if (largest < 0) {
      x0 = r.m_Xmin, x1 = r.m_Xmax, y0 = r.m_Ymin, y1 = r.m_Ymax;
    } else {
      x0 = std::min(x0, r.m_Xmin), x1 = std::max(x1, r.m_Xmax);
      y0 = std::min(y0, r.m_Ymin), y1 = std::max(y1, r.m_Ymax);
    }
    if (largest < 0 || r.m_Sizeinpixels > m_full_regions[largest]->m_Sizeinpixels) largest = k;
  }
  if (largest < 0) return 0;
  // The rectangle is tilted by the skew of the largest member alone, and the outlines of all
  // members are then measured in that frame.
  SkewFrame frame(std::tan(m_full_regions[largest]->m_Skew));
  for (int k = 0; k < m_number_of_full_regions; ++k)
    if (members[k])
      frame.AddOutline(m_full_regions[k]->m_Xvertices, m_full_regions[k]->m_Yvertices, m_full_regions[k]->m_Nvertices);
  bool inside = !frame.empty;
  int cx[5] = {}, cy[5] = {};
  if (inside) {
    const double us[4] = {frame.umin, frame.umax, frame.umax, frame.umin};
    const double vs[4] = {frame.vmax, frame.vmax, frame.vmin, frame.vmin};
    for (int k = 0; k < 4 && inside; ++k) {
      frame.ToImage(us[k], vs[k], cx[k], cy[k]);
      // One corner outside the image is enough to give up the tilted rectangle and use the upright
      // one.
      inside = cx[k] >= 0 && cx[k] <= m_width && cy[k] >= 0 && cy[k] <= m_height;
    }
  }
  if (inside) {
    // The sides are measured in the frame, since the image corners of a tilted rectangle would
    // give its bounding box.
    width = ZudevoduvRoundedValue(frame.umax) - ZudevoduvRoundedValue(frame.umin);
    height = ZudevoduvRoundedValue(frame.vmax) - ZudevoduvRoundedValue(frame.vmin);
  } else {
    // The upright union box of the members instead.
    const int ux[4] = {x0, x1, x1, x0}, uy[4] = {y1, y1, y0, y0};
    std::copy(ux, ux + 4, cx);
    std::copy(uy, uy + 4, cy);
    width = x1 - x0;
    height = y1 - y0;
  }
  // The fifth corner closes the outline, which callers read as five points.
  cx[4] = cx[0];
  cy[4] = cy[0];
  std::copy(cx, cx + 5, x);
  std::copy(cy, cy + 5, y);
  return 0;
}

int ZudevoduvAnalysis::ZudevoduvIsCroppedHighQuality(int x0, int x1, int y0, int y1, bool looseWidth,
                                                     bool looseHeight) {
  if (m_x_resolution < 1 || m_y_resolution < 1) return 0;
  // Sizes are compared in inches with a separate resolution for each axis: 1200 pixels at 300 are
  // 4 inches. The sign is dropped, so the order of the two edges is free.
  const double w = std::abs(static_cast<double>(x1) - x0) / m_x_resolution;
  const double h = std::abs(static_cast<double>(y1) - y0) / m_y_resolution;
  return MatchesStandardPhotoSizeWithin(w, h, looseWidth ? 0.05 : 0.025, looseHeight ? 0.05 : 0.025) ? 1 : 0;
}
