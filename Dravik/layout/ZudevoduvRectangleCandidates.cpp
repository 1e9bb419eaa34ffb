// Rectangle candidates of the photo crop: every choice of two portrait and
// two landscape strong edges is a rectangle; those whose corners lie on the
// image are scored by how much of their outline the edge map supports and
// by how close they come to a standard photo size, and the good ones join
// the full-region list. For the skew nearest zero, upright boxes that use the
// image border as sides are tried too.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Dravik/layout/PhotoSizes.h"
#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "Dravik/mapkit/AnalysisLists.h"
#include "Dravik/mapkit/AnalysisObjects.h"
#include "Dravik/mapkit/ScanLines.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

namespace {

// Standard photo sizes (long side, short side in inches) and the bonus of
// a match.
using PhotoSize = StandardPhotoSize;
// Relative tolerance per side: a 6 inch side may be off by 0.15 inch.
constexpr double kSizeTolerance = 0.025;

// Returns an empty buffer when memory runs out, which callers must test before use.
AnalysisBuffer<PhotoSize> MakeSizeTable() {
  AnalysisBuffer<PhotoSize> table = MakeAnalysisBuffer<PhotoSize>(kStandardPhotoSizeCount);
  // Copies the whole source array, so kStandardPhotoSizeCount must match its real length.
  if (table) std::memcpy(table.get(), kStandardPhotoSizes, sizeof(kStandardPhotoSizes));
  return table;
}

// The best match score of w × h inches against the sizes, either way round;
// false when nothing matches.
bool BestSizeScore(const PhotoSize* table, double w, double h, double& best) {
  bool matched = false;
  best = 0.0;
  for (int s = 0; s < kStandardPhotoSizeCount; ++s)
    for (int turn = 0; turn < 2; ++turn) {
      const double first = turn == 0 ? table[s].longSide : table[s].shortSide;
      const double second = turn == 0 ? table[s].shortSide : table[s].longSide;
      // Deviations are relative to the standard side, so long and short sides are judged alike.
      const double dw = std::fabs(w - first) / first, dh = std::fabs(h - second) / second;
      if (dw > kSizeTolerance || dh > kSizeTolerance) continue;
      // Each factor falls linearly from 1 at an exact fit to 0 at the tolerance. With one side
      // exact and the other off by 0.0125, the score is half the bonus.
      const double score = (1.0 - dh / kSizeTolerance) * (1.0 - dw / kSizeTolerance) * table[s].bonus;
      // The first match is taken even with a score of 0, so `best` belongs to a real match
      // whenever the function returns true.
      if (!matched || score > best) best = score;
      matched = true;
    }
  return matched;
}

// Also rejects the -1 that marks an edge position never filled in.
bool ValidLine(int position, const ZUDEVODUV_PROJ* profile, int lines) {
  return profile != nullptr && position >= 0 && position < lines;
}

// The corner of landscape line constant l and portrait line constant p.
void Corner(ZudevoduvAnalysis& a, double t, double l, double p, int& x, int& y) {
  // Solves x = l - t * y and y = p + t * x together. With t = 0.1, l = 50 and p = 20, x is 48 /
  // 1.01, about 47.5, and y is 25 / 1.01, about 24.8, before rounding.
  const double d = 1.0 + t * t;
  x = a.ZudevoduvRoundedValue((l - t * p) / d);
  y = a.ZudevoduvRoundedValue((p + t * l) / d);
}

// The closed corner list of a candidate; false when a corner lies off the
// image or the edges are not in order.
bool CandidateCorners(ZudevoduvAnalysis& a, int lk, int ll, int pi, int pj, double skew, double p1, double l1,
                      int xs[5], int ys[5]) {
  // Equal positions are refused too, since they would give a rectangle without width or height.
  if (ll <= lk || pj <= pi) return false;
  const double t = std::tan(skew);
  // Neighbouring lines of a family are one unit apart, so the second constant follows from the
  // first plus the difference in positions.
  const double p2 = p1 + (pj - pi), l2 = l1 + (ll - lk);
  // Goes round the rectangle and repeats the first corner, the closed form that the outline code
  // gets from the upright boxes as well.
  const double ls[5] = {l1, l1, l2, l2, l1}, ps[5] = {p1, p2, p2, p1, p1};
  for (int v = 0; v < 5; ++v) {
    Corner(a, t, ls[v], ps[v], xs[v], ys[v]);
    // The far border is included: a corner at x = m_width or y = m_height is accepted.
    if (xs[v] < 0 || xs[v] > a.m_width || ys[v] < 0 || ys[v] > a.m_height) return false;
  }
  return true;
}

// Weight of one supporting edge pixel in the cost. It falls back to the image outline when there
// are no edge counts, and to 0 for an empty image.
double PerPixel(const ZudevoduvAnalysis& a, int maxEdge) {
  if (maxEdge > 0) return 1.0 / maxEdge;
  const double outline = 2.0 * a.m_width + 2.0 * a.m_height;
  return outline > 0.0 ? 1.0 / outline : 0.0;
}

// Appends a new full region at the end of the list, growing the list by 100
// when it is full (a list made elsewhere may hold regions at capacity 0).
int AppendFullRegion(ZudevoduvAnalysis& a, RegionFull*& region) {
  // Cleared first, so the caller holds no stale pointer when an allocation fails.
  region = nullptr;
  if (a.m_full_regions == nullptr || a.m_number_of_full_regions >= a.m_full_region_capacity) {
    // Takes the larger of capacity and count, so a list with 7 regions and capacity 0 grows to 107
    // and all 7 fit.
    const int capacity = std::max(a.m_full_region_capacity, a.m_number_of_full_regions) + 100;
    RegionFull** list = AnalysisNew<RegionFull*>(capacity);
    if (list == nullptr) return -1;
    for (int i = 0; i < capacity; ++i) list[i] = nullptr;
    for (int i = 0; i < a.m_number_of_full_regions && a.m_full_regions != nullptr; ++i) list[i] = a.m_full_regions[i];
    // The old array goes only after its pointers are copied. The regions themselves move to the
    // new list and are not freed.
    AnalysisFree(a.m_full_regions);
    a.m_full_regions = list;
    a.m_full_region_capacity = capacity;
  }
  // If this fails, the grown list stays in place and the count is unchanged, so the list remains
  // consistent.
  region = AnalysisCreate<RegionFull>();
  if (region == nullptr) return -1;
  // The region is counted before it has an outline. If filling it fails later, it stays in the
  // list with its defaults.
  a.m_full_regions[a.m_number_of_full_regions++] = region;
  return 0;
}

// Gives `r` the outline xs, ys with its scan lines, size and bounds; the
// region is left as it was when the outline cannot be scan-converted or
// memory runs out.
int SetOutline(ZudevoduvAnalysis& a, RegionFull* r, int n, const int* xs, const int* ys, double cost, double skew) {
  // The region keeps its own copies of the vertices, so callers can pass arrays from the stack.
  AnalysisBuffer<int> vx = MakeAnalysisBuffer<int>(n), vy = MakeAnalysisBuffer<int>(n);
  if (!vx || !vy) return -1;
  std::memcpy(vx.get(), xs, sizeof(int) * n);
  std::memcpy(vy.get(), ys, sizeof(int) * n);
  int* rows = nullptr;
  int* values = nullptr;
  int nx = 0;
  // Everything that can fail comes before the first change to the region. This order keeps the old
  // outline whole on an error.
  if (mapkit::ScanConvertOutline(xs, ys, n, a.m_height, rows, values, nx) < 0) return -1;
  // The old arrays are released before their pointers are overwritten, or they would leak when a
  // region is given a second outline.
  ReleaseAnalysisArray(r->m_Xvertices);
  ReleaseAnalysisArray(r->m_Yvertices);
  ReleaseAnalysisArray(r->m_Pyrange);
  ReleaseAnalysisArray(r->m_Xcoordinates);
  // release() hands the buffers to the region; without it they would be freed at the end of this
  // function.
  r->m_Xvertices = vx.release();
  r->m_Yvertices = vy.release();
  r->m_Nvertices = n;
  r->m_Pyrange = rows;
  r->m_Xcoordinates = values;
  r->m_Nxcoordinates = nx;
  r->SetPhotoFields(cost, skew);
  // The size is computed from the new scan lines and the bounds from the vertices, so both must
  // follow the conversion above.
  mapkit::CalculateSizeInPixels(rows, a.m_width, a.m_height, values, r->m_Sizeinpixels);
  mapkit::CalculateBBoxFromVertices(xs, ys, n, r->m_Xmin, r->m_Xmax, r->m_Ymin, r->m_Ymax);
  return 0;
}

}  // namespace

int ZudevoduvAnalysis::ZudevoduvAddRectangularFullRegionToList(int nVertices, int* xs, int* ys, double cost,
                                                               double skew) {
  RegionFull* region = nullptr;
  // On failure nothing was added, so there is no region to fill.
  if (AppendFullRegion(*this, region) < 0) return -1;
  return ZudevoduvFillRectangularFullRegionFields(region, m_number_of_full_regions - 1, nVertices, xs, ys, cost, skew);
}

int ZudevoduvAnalysis::ZudevoduvFillRectangularFullRegionFields(RegionFull* region, int /*index*/, int nVertices,
                                                                int* xs, int* ys, double cost, double skew) {
  // Fewer than four vertices can't enclose a rectangle here. The return is 0, not an error, and
  // the region keeps what it had.
  if (region == nullptr || xs == nullptr || ys == nullptr || m_width < 1 || m_height < 1 || nVertices <= 3) return 0;
  return SetOutline(*this, region, nVertices, xs, ys, cost, skew);
}

// Upright counterpart of ZudevoduvAddRectangularFullRegionToList: takes two columns and two rows
// in any order, and the region is likewise appended before it is filled.
int ZudevoduvAnalysis::ZudevoduvAddNonskewedRectangularFullRegionToList(int x0, int x1, int y0, int y1, double cost) {
  RegionFull* region = nullptr;
  if (AppendFullRegion(*this, region) < 0) return -1;
  return ZudevoduvFillNonskewedRectangularFullRegionFields(region, m_number_of_full_regions - 1, x0, x1, y0, y1,
                                                           cost);
}

int ZudevoduvAnalysis::ZudevoduvFillNonskewedRectangularFullRegionFields(RegionFull* region, int /*index*/, int x0,
                                                                         int x1, int y0, int y1, double cost) {
  if (region == nullptr) return 0;
  // Sorting comes before clamping, so the test for an empty box below can rely on x0 <= x1 and y0
  // <= y1.
  if (x0 > x1) std::swap(x0, x1);
  if (y0 > y1) std::swap(y0, y1);
  // The range is closed at both ends: with m_width = 1000 a value of 1010 becomes 1000, not 999.
  x0 = std::clamp(x0, 0, std::max(m_width, 0));
  x1 = std::clamp(x1, 0, std::max(m_width, 0));
  y0 = std::clamp(y0, 0, std::max(m_height, 0));
  y1 = std::clamp(y1, 0, std::max(m_height, 0));
  if (x1 <= x0 || y1 <= y0) return 0;  // wholly outside: the region keeps its defaults
  // Five points with the first repeated, in the same closed form as the skewed candidates.
  const int xs[5] = {x0, x1, x1, x0, x0}, ys[5] = {y0, y0, y1, y1, y0};
  return SetOutline(*this, region, 5, xs, ys, cost, 0.0);
}

int ZudevoduvAnalysis::ZudevoduvDetermineMaxEdgePixelsForARectangle(int portraitEdges, int landscapeEdges,
                                                                    int* portraitPositions, int* landscapePositions,
                                                                    ZUDEVODUV_PROJ* portraitProfile,
                                                                    int portraitLines,
                                                                    ZUDEVODUV_PROJ* landscapeProfile,
                                                                    int landscapeLines, int& maxEdge) {
  // The two largest edge counts of one direction.
  auto twoLargest = [](int edges, const int* positions, const ZUDEVODUV_PROJ* profile, int lines) {
    int a = 0, b = 0, seen = 0;
    for (int e = 0; e < edges && positions != nullptr; ++e) {
      // Unset or out-of-range positions are skipped and don't count as seen.
      if (!ValidLine(positions[e], profile, lines)) continue;
      const int v = profile[positions[e]].nblackpixels;
      if (seen == 0) a = v;
      else if (seen == 1) b = v;
      else if (v > a) a = v;
      else if (v > b) b = v;
      ++seen;
    }
    return a + b;
  };
  // With no valid edge in either direction the result is 0. Callers then weigh pixels by the image
  // outline and leave the required cost at 1.8.
  maxEdge = twoLargest(landscapeEdges, landscapePositions, landscapeProfile, landscapeLines) +
            twoLargest(portraitEdges, portraitPositions, portraitProfile, portraitLines);
  return 0;
}

int ZudevoduvAnalysis::ZudevoduvVerifyValidRectangleCandidate(int lk, int ll, int pi, int pj, int /*width*/,
                                                              int /*height*/, double skew, double portraitConstant,
                                                              double landscapeConstant) {
  int xs[5], ys[5];
  // The corners are computed only for the test and then dropped;
  // ZudevoduvCreateVerticesForValidRectangleCandidate repeats the same test and keeps them.
  return CandidateCorners(*this, lk, ll, pi, pj, skew, portraitConstant, landscapeConstant, xs, ys) ? 1 : 0;
}

int ZudevoduvAnalysis::ZudevoduvCreateVerticesForValidRectangleCandidate(int lk, int ll, int pi, int pj, int /*width*/,
                                                                         int /*height*/, double skew,
                                                                         double portraitConstant,
                                                                         double landscapeConstant, int nVertices,
                                                                         int* xs, int* ys) {
  // The outline is four corners plus the repeated first one, so only arrays of exactly five are
  // accepted.
  if (nVertices != 5 || xs == nullptr || ys == nullptr) return 0;
  // Worked out in local arrays, so the caller's arrays stay unchanged when a corner falls off the
  // image.
  int cx[5], cy[5];
  if (!CandidateCorners(*this, lk, ll, pi, pj, skew, portraitConstant, landscapeConstant, cx, cy)) return 0;
  std::memcpy(xs, cx, sizeof(cx));
  std::memcpy(ys, cy, sizeof(cy));
  return 1;
}

int ZudevoduvAnalysis::ZudevoduvComputeCostForCroppedRectangularCandidate(double widthInches, double heightInches,
                                                                          double edgeShare, double perPixel,
                                                                          int support, double& cost, bool& standard) {
  AnalysisBuffer<PhotoSize> table = MakeSizeTable();
  if (!table) return -1;
  double bonus = 0.0;
  // `standard` depends on the size alone and is set even when the cost ends up low.
  standard = BestSizeScore(table.get(), widthInches, heightInches, bonus);
  // Adds how complete the outline is, how many edge pixels back it and the size bonus. A share of
  // 0.9 with 1600 pixels at 1/2000 each gives 1.7, which misses a required cost of 1.8 unless a
  // bonus lifts it.
  cost = edgeShare + support * perPixel + (standard ? bonus : 0.0);
  const double area = widthInches * heightInches;
  // Boxes under one square inch are scaled down by their area, bonus included: at half a square
  // inch 1.7 becomes 0.85.
  if (area < 1.0) cost *= area;
  return 0;
}

// Tells whether the distances between two edge pairs match a standard photo size. It returns 0 as
// well when a resolution is missing or memory runs out, so 0 isn't proof of a mismatch.
int ZudevoduvAnalysis::ZudevoduvIsHighQuality(int lk, int ll, int pi, int pj) {
  if (m_x_resolution < 1 || m_y_resolution < 1) return 0;
  AnalysisBuffer<PhotoSize> table = MakeSizeTable();
  if (!table) return 0;
  double score = 0.0;
  // Landscape lines run down the page, so their distance is a width in columns; portrait lines
  // give the height in rows. At 300 by 300, gaps of 1800 and 1200 are 6 by 4 inches.
  return BestSizeScore(table.get(), std::abs(ll - lk) / static_cast<double>(m_x_resolution),
                       std::abs(pj - pi) / static_cast<double>(m_y_resolution), score)
             ? 1
             : 0;
}

int ZudevoduvAnalysis::ZudevoduvDetermineMinimumRequiredCostForRectangularCandidates(
    int portraitEdges, int landscapeEdges, int* portraitPositions, int* landscapePositions,
    ZUDEVODUV_PROJ* portraitProfile, int portraitLines, ZUDEVODUV_PROJ* landscapeProfile, int landscapeLines,
    double& minCost, bool& standardSeen, bool extra) {
  // Set before any return, so the early exits leave a usable limit.
  minCost = 1.8;
  // Once an earlier skew has shown a standard size, the limit stays at 1.8 and the edge pairs
  // aren't examined again.
  if (standardSeen) return 0;
  int maxEdge = 0;
  ZudevoduvDetermineMaxEdgePixelsForARectangle(portraitEdges, landscapeEdges, portraitPositions, landscapePositions,
                                               portraitProfile, portraitLines, landscapeProfile, landscapeLines,
                                               maxEdge);
  if (maxEdge < 1) return 0;
  // Indexed by the edge pixel sum of a rectangle, from 0 to maxEdge inclusive, hence one extra
  // entry.
  AnalysisBuffer<long long> histogram = MakeAnalysisBuffer<long long>(static_cast<size_t>(maxEdge) + 1);
  if (!histogram) return -1;
  std::memset(histogram.get(), 0, sizeof(long long) * (static_cast<size_t>(maxEdge) + 1));
  bool high = false;
  auto black = [](const int* positions, int e, const ZUDEVODUV_PROJ* profile, int lines) {
    return ValidLine(positions[e], profile, lines) ? profile[positions[e]].nblackpixels : 0;
  };
  // Visits the same pairs as ZudevoduvAssignIndicesToRectangularCandidates. With fewer than two
  // edges in a direction there are none, and the histogram stays empty.
  for (int k = 0; k < landscapeEdges; ++k)
    for (int l = k + 1; l < landscapeEdges; ++l)
      for (int i = 0; i < portraitEdges; ++i)
        for (int j = i + 1; j < portraitEdges; ++j) {
          const long long s = static_cast<long long>(black(landscapePositions, k, landscapeProfile, landscapeLines)) +
                              black(landscapePositions, l, landscapeProfile, landscapeLines) +
                              black(portraitPositions, i, portraitProfile, portraitLines) +
                              black(portraitPositions, j, portraitProfile, portraitLines);
          // Keeps the index inside the histogram.
          if (s < 0 || s > maxEdge) continue;
          ++histogram[s];
          // The size check allocates a table on each call, so it stops after the first match.
          if (!high)
            high = ZudevoduvIsHighQuality(landscapePositions[k], landscapePositions[l], portraitPositions[i],
                                          portraitPositions[j]) == 1;
        }
  double n = 0.0, sum = 0.0;
  for (int s = 0; s <= maxEdge; ++s) n += histogram[s], sum += static_cast<double>(s) * histogram[s];
  double mean = 0.0, sigma = 0.0;
  // With no rectangles, mean and deviation stay 0 and the limit below comes out at its lower bound
  // of 1.5.
  if (n > 0.0) {
    mean = sum / n;
    double sq = 0.0;
    for (int s = 0; s <= maxEdge; ++s) sq += (s - mean) * (s - mean) * histogram[s];
    sigma = std::sqrt(sq / n);
  }
  // One deviation below the mean, so the limit follows what an ordinary rectangle of this image
  // reaches.
  const int r = std::max(ZudevoduvRoundedValue(mean - sigma), 0);
  // With maxEdge = 2000, mean 1600 and deviation 200, r is 1400 and the limit 0.7 + 0.9 = 1.6.
  // Clamping keeps it between 1.5 and 1.8.
  minCost = std::clamp(static_cast<double>(r) / maxEdge + 0.9, 1.5, 1.8);
  if (high) {
    if (extra) {
      // For border candidates a standard size raises the limit by 0.15 and drops the upper bound:
      // r = 1900 of 2000 gives 2.0. standardSeen is left alone here.
      minCost = std::max(static_cast<double>(r) / maxEdge + 0.9 + 0.15000000000000002, 1.5);
    } else {
      // For ordinary candidates a standard size puts the limit at its highest value, and the flag
      // carries that over to later skews.
      minCost = 1.8;
      standardSeen = true;
    }
  }
  return 0;
}

int ZudevoduvAnalysis::ZudevoduvGenerateStatisticsForRectangularCandidates(
    int portraitEdges, int landscapeEdges, int count, int* landscapeFirst, int* landscapeSecond, int* portraitFirst,
    int* portraitSecond, int* portraitPositions, int* landscapePositions, ZUDEVODUV_PROJ* portraitProfile,
    int portraitLines, ZUDEVODUV_PROJ* landscapeProfile, int landscapeLines, double* widths, double* heights,
    double* areas, double* shares, double skew, double* portraitConstants, double* landscapeConstants,
    double minCost) {
  // Inches can't be computed without both resolutions, so no candidate is scored.
  if (m_x_resolution < 1 || m_y_resolution < 1) return 0;
  if (count < 1 || !landscapeFirst || !landscapeSecond || !portraitFirst || !portraitSecond || !portraitPositions ||
      !landscapePositions || !widths || !heights || !areas || !shares || !portraitConstants || !landscapeConstants)
    return 0;
  int maxEdge = 0;
  ZudevoduvDetermineMaxEdgePixelsForARectangle(portraitEdges, landscapeEdges, portraitPositions, landscapePositions,
                                               portraitProfile, portraitLines, landscapeProfile, landscapeLines,
                                               maxEdge);
  const double perPixel = PerPixel(*this, maxEdge);
  for (int m = 0; m < count; ++m) {
    // Cleared first, so every rejected candidate reads as zero in all four arrays.
    widths[m] = heights[m] = areas[m] = shares[m] = 0.0;
    const int i = portraitFirst[m], j = portraitSecond[m], k = landscapeFirst[m], l = landscapeSecond[m];
    if (i < 0 || j < 0 || k < 0 || l < 0 || i >= portraitEdges || j >= portraitEdges || k >= landscapeEdges ||
        l >= landscapeEdges)
      continue;
    const int pi = portraitPositions[i], pj = portraitPositions[j];
    const int lk = landscapePositions[k], ll = landscapePositions[l];
    if (!ValidLine(pi, portraitProfile, portraitLines) || !ValidLine(pj, portraitProfile, portraitLines) ||
        !ValidLine(lk, landscapeProfile, landscapeLines) || !ValidLine(ll, landscapeProfile, landscapeLines))
      continue;
    int xs[5], ys[5];
    // Takes the constants of the first edge of each pair; the second side is derived from the
    // difference in positions.
    if (!CandidateCorners(*this, lk, ll, pi, pj, skew, portraitConstants[i], landscapeConstants[k], xs, ys)) continue;
    // Landscape positions differ by columns and portrait ones by rows, so dL is the width and dP
    // the height.
    const int dL = std::abs(ll - lk), dP = std::abs(pj - pi);
    widths[m] = static_cast<double>(dL) / m_x_resolution;
    heights[m] = static_cast<double>(dP) / m_y_resolution;
    areas[m] = widths[m] * heights[m];
    // A profile line crosses the whole image, but a side can't be backed by more pixels than it is
    // long, so each count is capped. With dL = 600 and dP = 400, counts of 700 and 450 across and
    // 380 and 100 down give 600 + 450 + 380 + 100 = 1530.
    const int support = std::min(portraitProfile[pi].nblackpixels, dL) + std::min(portraitProfile[pj].nblackpixels, dL) +
                        std::min(landscapeProfile[lk].nblackpixels, dP) +
                        std::min(landscapeProfile[ll].nblackpixels, dP);
    // Support over the full outline; 1530 pixels on an outline of 2000 make 0.765.
    shares[m] = dL + dP > 0 ? support / (2.0 * (dL + dP)) : 0.0;
    double cost = 0.0;
    bool standard = false;
    int status = ZudevoduvComputeCostForCroppedRectangularCandidate(widths[m], heights[m], shares[m], perPixel, support,
                                                                    cost, standard);
    if (status < 0) return status;
    // The limit itself isn't enough: a candidate must exceed it.
    if (cost > minCost) {
      status = ZudevoduvAddRectangularFullRegionToList(5, xs, ys, cost, skew);
      if (status < 0) return status;
      // Marks a standard size on the region just added, so this must follow the successful add
      // directly.
      if (standard) m_full_regions[m_number_of_full_regions - 1]->m_Nportraitlines = 1;
    }
  }
  return 0;
}

int ZudevoduvAnalysis::ZudevoduvGenerateStatisticsForExtraRectangularCandidates(
    int portraitEdges, int landscapeEdges, int* portraitPositions, int* landscapePositions,
    ZUDEVODUV_PROJ* portraitProfile, int portraitLines, ZUDEVODUV_PROJ* landscapeProfile, int landscapeLines,
    int& added, int& first, int& end, double minCost) {
  added = 0;
  // An empty range from the start, so the early returns report that nothing was added.
  first = end = m_number_of_full_regions;
  if (m_x_resolution < 1 || m_y_resolution < 1 || m_width < 1 || m_height < 1) return 0;
  int maxEdge = 0;
  ZudevoduvDetermineMaxEdgePixelsForARectangle(portraitEdges, landscapeEdges, portraitPositions, landscapePositions,
                                               portraitProfile, portraitLines, landscapeProfile, landscapeLines,
                                               maxEdge);
  const double perPixel = PerPixel(*this, maxEdge);
  // The valid edges: rows of the portrait edges, columns of the landscape ones.
  AnalysisBuffer<int> rows = MakeAnalysisBuffer<int>(std::max(portraitEdges, 1));
  // At least one element is requested, so a direction without edges still gets a valid buffer.
  AnalysisBuffer<int> cols = MakeAnalysisBuffer<int>(std::max(landscapeEdges, 1));
  if (!rows || !cols) return -1;
  int nr = 0, nc = 0;
  for (int e = 0; e < portraitEdges && portraitPositions; ++e)
    if (ValidLine(portraitPositions[e], portraitProfile, portraitLines)) rows[nr++] = portraitPositions[e];
  for (int e = 0; e < landscapeEdges && landscapePositions; ++e)
    if (ValidLine(landscapePositions[e], landscapeProfile, landscapeLines)) cols[nc++] = landscapePositions[e];

  // One upright box; the sides listed are the strong edges (their line and
  // whether it is a row), the rest is image border.
  struct Side {
    // Serves both as an index into the profile and as the image row or column.
    int line;
    bool row;
  };
  // Scores one box and adds it when it exceeds the limit. Returns a negative status only on
  // failure; a rejected box gives 0.
  auto tryBox = [&](int x0, int x1, int y0, int y1, const Side* sides, int nSides, int borderSides) -> int {
    const int bw = std::abs(x1 - x0), bh = std::abs(y1 - y0);
    long long support = 0, length = 0;
    for (int s = 0; s < nSides; ++s) {
      // A row side is as long as the box is wide, a column side as long as the box is high.
      const int len = sides[s].row ? bw : bh;
      const int black = sides[s].row ? portraitProfile[sides[s].line].nblackpixels
                                     : landscapeProfile[sides[s].line].nblackpixels;
      support += std::min(black, len);
      length += len;
    }
    // Only the strong sides enter the share, so border sides neither help nor hurt. A row of 600
    // with 450 edge pixels and a column of 400 with 500 give 850 / 1000 = 0.85.
    const double share = length > 0 ? static_cast<double>(support) / length : 0.0;
    double cost = 0.0;
    bool standard = false;
    int status = ZudevoduvComputeCostForCroppedRectangularCandidate(
        static_cast<double>(bw) / m_x_resolution, static_cast<double>(bh) / m_y_resolution, share, perPixel,
        static_cast<int>(support), cost, standard);
    if (status < 0) return status;
    if (!(cost > minCost)) return 0;
    status = ZudevoduvAddNonskewedRectangularFullRegionToList(x0, x1, y0, y1, cost);
    if (status < 0) return status;
    RegionFull* r = m_full_regions[m_number_of_full_regions - 1];
    // Records how many sides are image border, from 1 to 4.
    r->m_Nlandscapelines = borderSides;
    r->m_Nportraitlines = standard ? 1 : 0;
    return 0;
  };
  int status = 0;
  auto run = [&](int x0, int x1, int y0, int y1, std::initializer_list<Side> sides, int borderSides) {
    // After a failure the remaining calls do nothing, so the loops below need no checks of their
    // own and the first error is the one returned.
    if (status >= 0) status = tryBox(x0, x1, y0, y1, sides.begin(), static_cast<int>(sides.size()), borderSides);
  };
  const int W = m_width, H = m_height;
  // Two columns and one row, closed by the bottom or the top border.
  for (int k = 0; k < nc; ++k)
    for (int l = k + 1; l < nc; ++l)
      for (int p = 0; p < nr; ++p) {
        run(cols[k], cols[l], rows[p], H, {{cols[k], false}, {cols[l], false}, {rows[p], true}}, 1);
        run(cols[k], cols[l], 0, rows[p], {{cols[k], false}, {cols[l], false}, {rows[p], true}}, 1);
      }
  // Two rows and one column, closed by the right or the left border.
  for (int i = 0; i < nr; ++i)
    for (int j = i + 1; j < nr; ++j)
      for (int l = 0; l < nc; ++l) {
        run(cols[l], W, rows[i], rows[j], {{rows[i], true}, {rows[j], true}, {cols[l], false}}, 1);
        run(0, cols[l], rows[i], rows[j], {{rows[i], true}, {rows[j], true}, {cols[l], false}}, 1);
      }
  // One row and one column split the image into four corner boxes, each with two border sides.
  for (int p = 0; p < nr; ++p)
    for (int l = 0; l < nc; ++l) {
      const Side both[2] = {{rows[p], true}, {cols[l], false}};
      run(0, cols[l], rows[p], H, {both[0], both[1]}, 2);
      run(0, cols[l], 0, rows[p], {both[0], both[1]}, 2);
      run(cols[l], W, rows[p], H, {both[0], both[1]}, 2);
      run(cols[l], W, 0, rows[p], {both[0], both[1]}, 2);
    }
  // One row alone gives the part of the image below it and the part above it.
  for (int p = 0; p < nr; ++p) {
    run(0, W, rows[p], H, {{rows[p], true}}, 3);
    run(0, W, 0, rows[p], {{rows[p], true}}, 3);
  }
  // One column alone gives the part to its right and the part to its left.
  for (int l = 0; l < nc; ++l) {
    run(cols[l], W, 0, H, {{cols[l], false}}, 3);
    run(0, cols[l], 0, H, {{cols[l], false}}, 3);
  }
  // The whole image has no strong side, so its share and support are 0 and only a size bonus can
  // carry it over the limit.
  run(0, W, 0, H, {}, 4);
  // Read from the list after all boxes, so first to end covers what was added even when a failure
  // cut the run short.
  end = m_number_of_full_regions;
  added = end - first;
  return status;
}
