// The region geometry toolkit: box and polygon predicates, overlap and
// touching of segment regions, shared-pixel counts, the skew-rotated
// bounding rectangle, the vertices of a convex outline, and the uncalled
// statistics and smearing helpers.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Dravik/mapkit/PolygonGeometry.h"
#include "Dravik/mapkit/ScanLines.h"
#include "Dravik/mapkit/TouchingRegions.h"
#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/scanbed/ScanBedSegmentWalk.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

using scanbed_detail::ForEachClippedSegment;
using scanbed_detail::ForEachSegment;
using scanbed_detail::OwnedSegments;
using scanbed_detail::PixelAt;
using scanbed_detail::RowSpan;

namespace {

// A box's closed outline in the order (xMin, yMin), (xMin, yMax),
// (xMax, yMax), (xMax, yMin), (xMin, yMin).
struct BoxOutline {
  // The first corner is repeated as the fifth entry because the winding tests are given closed
  // outlines. A loop over the distinct corners therefore stops at four, as BBoxOverlapsPolygon
  // does.
  int xs[5];
  int ys[5];
  BoxOutline(int xMin, int xMax, int yMin, int yMax)
      : xs{xMin, xMin, xMax, xMax, xMin}, ys{yMin, yMax, yMax, yMin, yMin} {}
};

// The winding test has three outcomes: 0 for outside, kOnOutline for a point on an edge, and
// another value for the interior. This helper rejects the first two, whereas the predicates that
// compare the winding with 0 count a point on the edge as inside.
bool StrictlyInside(int winding) { return winding != 0 && winding != mapkit::kOnOutline; }

}  // namespace

// ---- Boxes ------------------------------------------------------------------

int ScanBedAnalysis::CanRegionsOverlap(int xMin1, int xMax1, int yMin1, int yMax1, int xMin2, int xMax2, int yMin2,
                                       int yMax2) {
  return mapkit::CanRegionsOverlap(xMin1, xMax1, yMin1, yMax1, xMin2, xMax2, yMin2, yMax2);
}

int ScanBedAnalysis::BBoxMayAbutBBox(int xMin1, int xMax1, int yMin1, int yMax1, int xMin2, int xMax2, int yMin2,
                                     int yMax2) {
  // The comparisons are closed, so boxes that share just an edge or a corner pass. With x ranges
  // 0..10 and 10..20 the test 10 >= 10 holds; with 0..10 and 11..20 it fails and the result is 0.
  return xMax1 >= xMin2 && xMin1 <= xMax2 && yMax1 >= yMin2 && yMin1 <= yMax2 ? 1 : 0;
}

int ScanBedAnalysis::BBoxIsInsideBBox(int xMin1, int xMax1, int yMin1, int yMax1, int xMin2, int xMax2, int yMin2,
                                      int yMax2) {
  // Box 1 is the inner one, and swapping the boxes changes the question. Equality is allowed on
  // all four sides, so two identical boxes each lie inside the other; callers that look for the
  // innermost box must expect such ties.
  return xMin1 >= xMin2 && xMax1 <= xMax2 && yMin1 >= yMin2 && yMax1 <= yMax2 ? 1 : 0;
}

int ScanBedAnalysis::PointMayBeInsideBBox(int x, int y, int xMin, int xMax, int yMin, int yMax) {
  // The box is half-open: a point at xMin or yMin is in, a point at xMax or yMax is out. A box of
  // zero width or height therefore holds no point.
  return xMin <= x && x < xMax && yMin <= y && y < yMax ? 1 : 0;
}

int ScanBedAnalysis::DistanceFromPointToBBox(int x, int y, int xMin, int xMax, int yMin, int yMax) {
  // The distance is the larger of the horizontal and vertical gaps, not the straight-line length.
  // For the point (5, 30) and a box with x 10..20 and y 0..20, dx is 5 and dy is 10, so the answer
  // is 10. A point on xMax or yMax gives 0 here, although PointMayBeInsideBBox puts it outside.
  const std::int64_t dx = x < xMin ? std::int64_t{xMin} - x : x > xMax ? std::int64_t{x} - xMax : 0;
  const std::int64_t dy = y < yMin ? std::int64_t{yMin} - y : y > yMax ? std::int64_t{y} - yMax : 0;
  // The gaps are taken in 64 bits because coordinates of opposite sign could overflow an int when
  // subtracted; the result is capped at INT32_MAX before it is narrowed.
  return static_cast<int>(std::min<std::int64_t>(std::max(dx, dy), INT32_MAX));
}

int ScanBedAnalysis::CrossProduct(int ax, int ay, int bx, int by) { return mapkit::CrossProduct(ax, ay, bx, by); }

// ---- Polygons ---------------------------------------------------------------

int ScanBedAnalysis::WindingNumber(int x, int y, int* xs, int* ys, int n) {
  return mapkit::WindingNumberOrOnOutline(x, y, xs, ys, n);
}

int ScanBedAnalysis::PointIsInsidePolygon(int x, int y, int* xs, int* ys, int n) {
  // A point on the outline counts as inside, since its winding value is not 0. Use StrictlyInside
  // where edge contact must not count.
  return WindingNumber(x, y, xs, ys, n) != 0 ? 1 : 0;
}

int ScanBedAnalysis::PolygonMayFullyOverlapPolygon(int* xs1, int* ys1, int count1, int* xs2, int* ys2, int count2) {
  // Without a first outline there is no vertex to refute the claim, so the answer is 1, as it is
  // for a count of zero. A caller that also compares boxes, such as Encloses, then rests on the
  // boxes alone.
  if (xs1 == nullptr || ys1 == nullptr) return 1;
  // One vertex of the first polygon outside the second settles the answer as 0; a vertex on the
  // outline is accepted. Edges are not tested, so against a concave second polygon a result of 1
  // says where the vertices lie, not where the edges between them run.
  for (int i = 0; i < count1; ++i)
    if (WindingNumber(xs1[i], ys1[i], xs2, ys2, count2) == 0) return 0;
  return 1;
}

int ScanBedAnalysis::PolygonIsInsidePolygon(int* xs1, int* ys1, int count1, int* xs2, int* ys2, int count2) {
  // This is stricter than the test it starts with: the second polygon may also have no vertex
  // inside or on the first. A square 2..4 in a square 0..10 passes, but two identical polygons
  // fail because their vertices lie on each other's outlines.
  if (PolygonMayFullyOverlapPolygon(xs1, ys1, count1, xs2, ys2, count2) == 0) return 0;
  if (xs2 != nullptr && ys2 != nullptr)
    for (int i = 0; i < count2; ++i)
      if (WindingNumber(xs2[i], ys2[i], xs1, ys1, count1) != 0) return 0;
  return 1;
}

int ScanBedAnalysis::BBoxOverlapsPolygon(int xMin, int xMax, int yMin, int yMax, int* xs, int* ys, int n) {
  BoxOutline box(xMin, xMax, yMin, yMax);
  if (xs == nullptr || ys == nullptr) return 0;
  // A hit needs a vertex of one shape strictly inside the other, so it is looked for in both
  // directions: a small polygon within the box is found here, a small box within the polygon by
  // the corner loop below. Shapes that merely share an edge or corner yield 0.
  for (int i = 0; i < n; ++i)
    if (StrictlyInside(WindingNumber(xs[i], ys[i], box.xs, box.ys, 5))) return 1;
  for (int i = 0; i < 4; ++i)
    if (StrictlyInside(WindingNumber(box.xs[i], box.ys[i], xs, ys, n))) return 1;
  return 0;
}

int ScanBedAnalysis::BBoxIsInsidePolygon(int xMin, int xMax, int yMin, int yMax, int* xs, int* ys, int n,
                                         bool& inside) {
  // The box outline in the order (xMin, yMin), (xMax, yMin), (xMax, yMax),
  // (xMin, yMax); the winding numbers do not depend on the direction.
  int bx[5] = {xMin, xMax, xMax, xMin, xMin};
  int by[5] = {yMin, yMin, yMax, yMax, yMin};
  // The answer is delivered through `inside`; the return value is 0 either way. Box corners may
  // lie on the polygon's outline, but a polygon vertex inside or on the box clears the flag, so a
  // box that coincides with the polygon is not inside it. Both loops stop once the flag is false.
  inside = true;
  for (int i = 0; i < 5 && inside; ++i) inside = WindingNumber(bx[i], by[i], xs, ys, n) != 0;
  if (xs != nullptr && ys != nullptr)
    for (int i = 0; i < n && inside; ++i) inside = WindingNumber(xs[i], ys[i], bx, by, 5) == 0;
  return 0;
}

int ScanBedAnalysis::CalculatePercentBBoxOverlap(int xMin, int xMax, int yMin, int yMax, int* rowEnds, int* xValues,
                                                 int y0, int y1, double& fraction) {
  // The fraction is relative to the region, not to the box: pixels of the region within the box
  // over all its pixels. A single row segment 0..10 against a box with x 5..20 adds 10 to `all`
  // and 5 to `inBox`, giving 0.5. The sums are 64-bit so that large regions do not overflow them.
  std::int64_t all = 0, inBox = 0;
  ForEachSegment(rowEnds, xValues, y0, y1, [&](int y, int s, int e) {
    if (e <= s) return;
    all += e - s;
    // This row test comes after `all` has been increased, so rows above or below the box still
    // count in the denominator. Moving it up would turn the result into a share of the rows the
    // box crosses.
    if (y < yMin || y >= yMax) return;
    const int a = std::max(s, xMin), b = std::min(e, xMax);
    if (b > a) inBox += b - a;
  });
  // A region without pixels reports 0.0 instead of dividing by zero.
  fraction = all > 0 ? static_cast<double>(inBox) / static_cast<double>(all) : 0.0;
  return 0;
}

// ---- Segment regions --------------------------------------------------------

int ScanBedAnalysis::DoScanLineSegmentedRegionsOverlap(int* rowEnds1, int* xValues1, int /*xMin1*/, int xMax1,
                                                       int yMin1, int yMax1, int* rowEnds2, int* xValues2,
                                                       int /*xMin2*/, int xMax2, int yMin2, int yMax2, bool& overlap,
                                                       int& shared) {
  return mapkit::DoScanLineSegmentedRegionsOverlap(overlapCounters, rows, rowEnds1, xValues1, xMax1, yMin1, yMax1,
                                                   rowEnds2, xValues2, xMax2, yMin2, yMax2, overlap, shared);
}

int ScanBedAnalysis::CountBlackPixelsInScanLineSegmentedRegionsOverlap(
    int* rowEnds1, int* xValues1, int /*xMin1*/, int xMax1, int yMin1, int yMax1, int* rowEnds2, int* xValues2,
    int /*xMin2*/, int xMax2, int yMin2, int yMax2, bool& overlap, int& shared, int& sharedOther,
    unsigned char /*firstLabel*/, unsigned char label, unsigned char* pad) {
  // The outputs are cleared before the walk, so that a failure returns with `overlap` false and
  // `sharedOther` 0. The count of differing pixels is gathered in a local and published after the
  // status check.
  overlap = false;
  shared = 0;
  sharedOther = 0;
  int other = 0;
  const int bedWidth = columns;
  // The lambda receives each run of columns that both regions cover in a row. The walk itself
  // fills `shared`, while the lambda adds up the pixels of the pad that do not hold `label`;
  // without a pad that second count stays 0.
  status = mapkit::ForEachSharedRun(
      overlapCounters, rows, rowEnds1, xValues1, xMax1, yMin1, yMax1, rowEnds2, xValues2, xMax2, yMin2, yMax2,
      [&](int y, int from, int to) {
        if (pad == nullptr) return;
        // The pad is addressed with the bed's width as its row length, so a run reaching past the
        // bed must be cut here. Otherwise x would run on into the neighbouring row's pixels.
        const int a = std::max(from, 0), b = std::min(to, bedWidth);
        const unsigned char* row = pad + PixelAt(0, y, bedWidth);
        for (int x = a; x < b; ++x) other += row[x] != label;
      },
      shared);
  if (status != 0) return status = -1;
  overlap = shared > 0;
  sharedOther = other;
  return 0;
}

int ScanBedAnalysis::ScrubOverlappingPixelsFromScanBedSizedScratchpad(unsigned char* pad, int* rowEnds1,
                                                                      int* xValues1, int /*xMin1*/, int xMax1,
                                                                      int yMin1, int yMax1, int* rowEnds2,
                                                                      int* xValues2, int /*xMin2*/, int xMax2,
                                                                      int yMin2, int yMax2) {
  if (pad == nullptr) return 0;
  int shared = 0;
  const int bedWidth = columns;
  status = mapkit::ForEachSharedRun(
      overlapCounters, rows, rowEnds1, xValues1, xMax1, yMin1, yMax1, rowEnds2, xValues2, xMax2, yMin2, yMax2,
      [&](int y, int from, int to) {
        const int a = std::max(from, 0), b = std::min(to, bedWidth);
        // The check b > a matters beyond saving work: a run wholly outside the bed gives a
        // negative length, which would become a huge value when converted to std::size_t for
        // memset.
        if (b > a) std::memset(pad + PixelAt(a, y, bedWidth), clearLabel, static_cast<std::size_t>(b - a));
      },
      shared);
  return status == 0 ? 0 : (status = -1);
}

int ScanBedAnalysis::CountBlackPixelsInScanLineSegmentedRegionScratchpad(int* rowEnds, int* xValues, int xMin,
                                                                         int xMax, int yMin, int yMax, int& count,
                                                                         unsigned char label, unsigned char* pad,
                                                                         int width, int height) {
  count = 0;
  // A region whose box is not wholly within the pad is refused with a count of 0, not clipped. The
  // walk below relies on this for its rows, because it passes yMin and yMax on as they are.
  if (pad == nullptr || xMin < 0 || yMin < 0 || xMax > width || yMax > height) return 0;
  ForEachClippedSegment(rowEnds, xValues, yMin, yMax, 0, width, [&](int y, int s, int e) {
    const unsigned char* row = pad + PixelAt(0, y, width);
    count += static_cast<int>(std::count(row + s, row + e, label));
  });
  return 0;
}

int ScanBedAnalysis::DoesScanLineSegmentedRegionOverlapScratchpad(int* rowEnds, int* xValues, int y0, int y1,
                                                                  bool& overlap, int& count, unsigned char* pad,
                                                                  int width, int height) {
  count = 0;
  overlap = false;
  if (pad == nullptr) return 0;
  // In contrast to the count above, a region reaching past the bottom or the sides of the pad is
  // cut and its remaining part is counted. Pixels holding dataLabel are the ones that matter here,
  // and a single one sets `overlap`.
  ForEachClippedSegment(rowEnds, xValues, y0, std::min(y1, height), 0, width, [&](int y, int s, int e) {
    const unsigned char* row = pad + PixelAt(0, y, width);
    count += static_cast<int>(std::count(row + s, row + e, dataLabel));
  });
  overlap = count > 0;
  return 0;
}

int ScanBedAnalysis::DoesRegionOverlapOffsetScratchpad(int* rowEnds, int* xValues, int xMin, int xMax, int yMin,
                                                       int yMax, unsigned char* pad, int xOffset, int yOffset,
                                                       int padWidth, int padHeight, int width, int height,
                                                       bool& overlap) {
  overlap = false;
  if (pad == nullptr || rowEnds == nullptr || xValues == nullptr) return 0;
  // The window is the intersection, in bed coordinates, of the region's box, the pad laid at its
  // offset, and the area of width by height. With the region at x 80..130, xOffset 100, padWidth
  // 50 and width 1000, x0 is 100 and x1 is 130.
  const int x0 = std::max({xMin, xOffset, 0});
  // The offset plus the pad's size is formed in 64 bits so that it cannot overflow before the
  // minimum is taken.
  const int x1 = static_cast<int>(std::min<std::int64_t>({xMax, std::int64_t{xOffset} + padWidth, width}));
  const int y0 = std::max({yMin, yOffset, 0});
  const int y1 = static_cast<int>(std::min<std::int64_t>({yMax, std::int64_t{yOffset} + padHeight, height}));
  if (x0 >= x1 || y0 >= y1) return 0;
  for (int y = y0; y < y1 && !overlap; ++y) {
    int begin, end;
    RowSpan(rowEnds, y, begin, end);
    // Segments are in bed coordinates and the pad in its own, so the row is shifted by yOffset
    // here and the column by xOffset below. Since x stays between x0 and x1, the shifted column
    // stays within 0..padWidth - 1.
    const unsigned char* row = pad + PixelAt(0, y - yOffset, padWidth);
    for (int k = begin; k + 1 < end && !overlap; k += 2) {
      const int a = std::max(xValues[k], x0), b = std::min(xValues[k + 1], x1);
      for (int x = a; x < b; ++x)
        if (row[x - xOffset] == dataLabel) {
          overlap = true;
          break;
        }
    }
  }
  return 0;
}

int ScanBedAnalysis::DetermineConvexOverlapPercentage(unsigned char* pad, int width, int height, int* rowEnds,
                                                      int* xValues, int y0, int y1, double& fraction) {
  // The fraction counts each label other than clearLabel as marked, not just dataLabel. Both sums
  // are taken over the clipped segments, so parts of the region beyond the pad affect neither; a
  // null pad or an empty region gives 0.0.
  std::int64_t all = 0, marked = 0;
  if (pad != nullptr)
    ForEachClippedSegment(rowEnds, xValues, y0, std::min(y1, height), 0, width, [&](int y, int s, int e) {
      const unsigned char* row = pad + PixelAt(0, y, width);
      all += e - s;
      marked += (e - s) - std::count(row + s, row + e, clearLabel);
    });
  fraction = all > 0 ? static_cast<double>(marked) / static_cast<double>(all) : 0.0;
  return 0;
}

int ScanBedAnalysis::DetermineOverlappingPixels(int width, int rowCount, int& count, int* xs1, int* ys1, int count1,
                                                int* xs2, int* ys2, int count2) {
  count = 0;
  OwnedSegments a, b;
  // Both outlines are turned into row segments first, and the shared pixels are then counted by
  // comparing intervals, with no pad needed. A failed build returns -1 with the count already 0,
  // which the background search passes on as a failure.
  if (a.Build(xs1, ys1, count1, rowCount) != 0 || b.Build(xs2, ys2, count2, rowCount) != 0) return status = -1;
  std::int64_t shared = 0;
  for (int y = 0; y < rowCount; ++y) {
    int i, iEnd, j, jEnd;
    RowSpan(a.rowEnds, y, i, iEnd);
    RowSpan(b.rowEnds, y, j, jEnd);
    // Both rows' pairs are sorted: walk them together.
    while (i + 1 < iEnd && j + 1 < jEnd) {
      // The two current pairs share the columns from the later start to the earlier end, cut to
      // 0..width. For the pair 0..10 against 4..6 and 8..20, the steps add 2 (4..6) and 2 (8..10),
      // so the row shares 4 pixels.
      const int s = std::max({a.values[i], b.values[j], 0});
      const int e = std::min({a.values[i + 1], b.values[j + 1], width});
      if (e > s) shared += e - s;
      // The pair that ends first can meet nothing further in the other row, so it is the one to
      // leave behind. On equal ends either could go, because the pairs that follow start no
      // earlier than that end.
      if (a.values[i + 1] < b.values[j + 1])
        i += 2;
      else
        j += 2;
    }
  }
  count = static_cast<int>(std::min<std::int64_t>(shared, INT32_MAX));
  return 0;
}

int ScanBedAnalysis::DoRegionsAbut(int* rowEnds1, int* xValues1, int xMin1, int xMax1, int yMin1, int yMax1,
                                   int* rowEnds2, int* xValues2, int xMin2, int xMax2, int yMin2, int yMax2,
                                   bool& abut) {
  // Contact is sought in two stages: first sideways, between segments in the rows both regions
  // have in common, then vertically, by looking just above and just below region 2 in each shared
  // column. The second stage needs work arrays and runs only if the first finds nothing.
  abut = false;
  if (rowEnds1 == nullptr || xValues1 == nullptr || rowEnds2 == nullptr || xValues2 == nullptr) return 0;
  const int top = std::max({yMin1, yMin2, 0}), bottom = std::min({yMax1, yMax2, rows});
  for (int y = top; y < bottom; ++y) {
    int i0, i1, j0, j1;
    RowSpan(rowEnds1, y, i0, i1);
    RowSpan(rowEnds2, y, j0, j1);
    for (int i = i0; i + 1 < i1; i += 2)
      for (int j = j0; j + 1 < j1; j += 2) {
        const int s0 = xValues1[i], s1 = xValues1[i + 1], l0 = xValues2[j], l1 = xValues2[j + 1];
        // Pairs that do not meet are skipped, and so are those where region 1's segment lies
        // within region 2's. Ends are compared inclusively, so 0..10 and 10..20 do meet.
        if (!(s1 >= l0 && s0 <= l1) || (s0 >= l0 && s1 <= l1)) continue;
        // Together with the test above, this leaves segments that meet while each sticks out on
        // its own side. The pair 0..10 and 10..20 qualifies, because 10 < 20; the pair 0..30 and
        // 10..20 does not, because region 1's segment covers the other completely.
        if (s0 > l0 || s1 < l1) {
          abut = true;
          return 0;
        }
      }
  }
  // A vertical contact needs a column that both boxes contain, so the arrays span c0..c1 and are
  // indexed by c - c0. Without a common column the answer from the first stage, false, stands.
  const int c0 = std::max(xMin1, xMin2), c1 = std::min(xMax1, xMax2);
  if (c0 >= c1) return 0;
  const std::size_t n = static_cast<std::size_t>(c1 - c0);
  AnalysisBuffer<int> topOf = MakeAnalysisBuffer<int>(n);
  AnalysisBuffer<int> bottomOf = MakeAnalysisBuffer<int>(n);
  if (!topOf || !bottomOf) return status = -1;
  // The value -1 marks a column in which region 2 has no pixel; the final loop skips those.
  std::fill(topOf.get(), topOf.get() + n, -1);
  std::fill(bottomOf.get(), bottomOf.get() + n, -1);
  ForEachClippedSegment(rowEnds2, xValues2, yMin2, std::min(yMax2, rows), c0, c1, [&](int y, int s, int e) {
    for (int x = s; x < e; ++x) {
      // The first row seen in a column is kept as its top and each later one overwrites its
      // bottom, so this depends on the rows being visited from top to bottom. Clipping the walk to
      // c0..c1 keeps the index within the arrays.
      if (topOf[x - c0] < 0) topOf[x - c0] = y;
      bottomOf[x - c0] = y;
    }
  });
  // Whether region 1 has a segment (s0, s1) in row y with s0 <= c <= s1.
  auto covers = [&](int y, int c) {
    // The callers ask for the row above the top and the row below the bottom, which may be -1 or
    // `rows`. Those must be refused before RowSpan reads the row table.
    if (y < yMin1 || y >= yMax1 || y < 0 || y >= rows) return false;
    int begin, end;
    RowSpan(rowEnds1, y, begin, end);
    for (int k = begin; k + 1 < end; k += 2)
      if (xValues1[k] <= c && c <= xValues1[k + 1]) return true;
    return false;
  };
  for (int c = c0; c < c1; ++c) {
    if (topOf[c - c0] < 0) continue;
    // Only the outermost rows of region 2 in a column are examined. Region 1 lying in a gap
    // between two parts of region 2 in the same column is not found by this step.
    if (covers(topOf[c - c0] - 1, c) || covers(bottomOf[c - c0] + 1, c)) {
      abut = true;
      return 0;
    }
  }
  return 0;
}

// ---- Touching and combining -------------------------------------------------

int ScanBedAnalysis::DoRegionsAppose(int* rowEnds1, int* xValues1, int /*xMin1*/, int /*xMax1*/, int yMin1, int yMax1,
                                     int* rowEnds2, int* xValues2, int /*xMin2*/, int /*xMax2*/, int yMin2, int yMax2,
                                     bool& appose, int distance) {
  return mapkit::DoRegionsAppose(rowEnds1, xValues1, yMin1, yMax1, rowEnds2, xValues2, yMin2, yMax2, rows, appose,
                                 distance);
}

int ScanBedAnalysis::CalculatePercentApposition(int* rowEnds1, int* xValues1, int /*xMin1*/, int /*xMax1*/, int yMin1,
                                                int yMax1, int* rowEnds2, int* xValues2, int /*xMin2*/,
                                                int /*xMax2*/, int yMin2, int yMax2, double& fraction) {
  fraction = 0.0;
  // The rows of the shorter region drive the comparison, so swapping the arguments matters only
  // when both heights are equal, in which case the first region is used. The heights are compared
  // in 64 bits.
  const bool firstIsShorter = std::int64_t{yMax1} - yMin1 <= std::int64_t{yMax2} - yMin2;
  const int* rowEndsS = firstIsShorter ? rowEnds1 : rowEnds2;
  const int* valuesS = firstIsShorter ? xValues1 : xValues2;
  const int* rowEndsL = firstIsShorter ? rowEnds2 : rowEnds1;
  const int* valuesL = firstIsShorter ? xValues2 : xValues1;
  const int topS = firstIsShorter ? yMin1 : yMin2, bottomS = firstIsShorter ? yMax1 : yMax2;
  const int bottomL = firstIsShorter ? yMax2 : yMax1;
  const int height = rows;
  int examined = 0, touching = 0;
  auto pair = [&](int yS, int yL) {
    // The fraction is the share of examined row pairs that touch. For a short region in rows
    // 10..20 and a long one in 0..30, the pairs are (10, 9), ten equal rows and (19, 20), which
    // makes 12; if 9 of them touch, the result is 0.75.
    ++examined;
    touching += mapkit::RowsTouch(rowEndsS, valuesS, yS, rowEndsL, valuesL, yL, height) ? 1 : 0;
  };
  // Besides equal rows, the first row of the shorter region is compared with the row above it, and
  // its last row with the row below when the longer region extends further down. This catches
  // contact across a horizontal edge. A region starting at row 0 has no row above.
  if (topS != 0) pair(topS, topS - 1);
  for (int y = std::max(topS, 0); y < std::min(bottomS, height); ++y) pair(y, y);
  if (bottomL > bottomS) pair(bottomS - 1, bottomS);
  fraction = examined > 0 ? static_cast<double>(touching) / examined : 0.0;
  return 0;
}

int ScanBedAnalysis::CountVerticesInRow(int row, int* rowEnds1, int* xValues1, int* rowEnds2, int* xValues2,
                                        int& count, int width) {
  status = mapkit::CountVerticesInRow(overlapCounters, row, rowEnds1, xValues1, rowEnds2, xValues2, width, rows, count);
  return status;
}

int ScanBedAnalysis::WriteVerticesInRowToXCoordinateArray(int row, int* rowEnds1, int* xValues1, int* rowEnds2,
                                                          int* xValues2, int* output, int start, int capacity,
                                                          int& count, int width) {
  status = mapkit::WriteVerticesInRowToXCoordinateArray(overlapCounters, row, rowEnds1, xValues1, rowEnds2, xValues2,
                                                        output, start, capacity, width, rows, count);
  return status;
}

namespace {

// Replaces the first record's segments by the union of both records'
// segments; the record is left as it was when the union is empty or memory
// runs out (-1).
template <typename Record>
int CombineIntoFirst(mapkit::CounterRow& cover, Record* first, int yMin1, int yMax1, Record* second, int yMin2,
                     int yMax2, int width, int height) {
  // The merge goes into local pointers, so a failure has nothing to undo in the first record. The
  // second record keeps its own arrays in either case.
  if (first == nullptr || second == nullptr) return -1;
  int* rowEnds = nullptr;
  int* xValues = nullptr;
  int nx = 0;
  if (mapkit::CombineScanLineSegments(cover, first->scanLineRowEnds, first->scanLineXValues, yMin1, yMax1,
                                      second->scanLineRowEnds, second->scanLineXValues, yMin2, yMax2, width, height,
                                      rowEnds, xValues, nx) != 0)
    return -1;
  // The old arrays are inputs of the merge and can be released only now that it has succeeded.
  // From here the first record owns the new ones.
  AnalysisFree(first->scanLineRowEnds);
  AnalysisFree(first->scanLineXValues);
  first->scanLineRowEnds = rowEnds;
  first->scanLineXValues = xValues;
  // The count has to change together with the two arrays. The record's box, pixel size and outline
  // are not touched, so a caller that needs them to match the union must update them itself.
  first->scanLineXCount = nx;
  return 0;
}

}  // namespace

int ScanBedAnalysis::CombineScanLineSegmentsOfTwoOverlappingRegionsIntoFirst(ScanBedRegion* first, int /*xMin1*/,
                                                                             int /*xMax1*/, int yMin1, int yMax1,
                                                                             ScanBedRegion* second, int /*xMin2*/,
                                                                             int /*xMax2*/, int yMin2, int yMax2,
                                                                             int width, int height) {
  // An empty union and a lack of memory both come back as -1, so the caller cannot tell them apart
  // from the status alone.
  status = CombineIntoFirst(overlapCounters, first, yMin1, yMax1, second, yMin2, yMax2, width, height);
  return status;
}

int ScanBedAnalysis::CombineScanLineSegmentsOfTwoOverlappingRegionsIntoFirst(RegionPrimitive* first, int /*xMin1*/,
                                                                             int /*xMax1*/, int yMin1, int yMax1,
                                                                             RegionPrimitive* second, int /*xMin2*/,
                                                                             int /*xMax2*/, int yMin2, int yMax2,
                                                                             int width, int height) {
  status = CombineIntoFirst(overlapCounters, first, yMin1, yMax1, second, yMin2, yMax2, width, height);
  return status;
}

int ScanBedAnalysis::CountNumberOfCombinedScanLineSegmentsInTwoRegions(int* rowEnds1, int* xValues1, int /*xMin1*/,
                                                                       int /*xMax1*/, int yMin1, int yMax1,
                                                                       int* rowEnds2, int* xValues2, int /*xMin2*/,
                                                                       int /*xMax2*/, int yMin2, int yMax2, int width,
                                                                       int height, int& count) {
  status = mapkit::CountCombinedScanLineSegments(overlapCounters, rowEnds1, xValues1, yMin1, yMax1, rowEnds2, xValues2,
                                                 yMin2, yMax2, width, height, count);
  return status;
}

int ScanBedAnalysis::CombineTwoScanLineSegmentsIntoThird(int* rowEnds1, int* xValues1, int /*xCount1*/,
                                                         int /*xMin1*/, int /*xMax1*/, int yMin1, int yMax1,
                                                         int* rowEnds2, int* xValues2, int /*xMin2*/, int /*xMax2*/,
                                                         int yMin2, int yMax2, int width, int height, int* rowEndsOut,
                                                         int* xValuesOut, int capacity) {
  status = mapkit::CombineScanLineSegmentsInto(overlapCounters, rowEnds1, xValues1, yMin1, yMax1, rowEnds2, xValues2,
                                               yMin2, yMax2, width, height, rowEndsOut, xValuesOut, capacity);
  return status;
}

// ---- Outlines ---------------------------------------------------------------

int ScanBedAnalysis::AllocateBBoxVertices(int regionIndex, int& count, int* xs, int* ys) {
  // `count` is an input as well: it must be 5, the number of entries the caller's arrays offer.
  // Anything unusable, including an outline of fewer than four vertices, is answered by setting it
  // to 0 while still returning 0, so callers must check the count and not the return value.
  const bool valid = regions != nullptr && regionIndex >= 0 && regionIndex < regionCount &&
                     regions[regionIndex] != nullptr && count == 5 && xs != nullptr && ys != nullptr;
  const ScanBedRegion* r = valid ? regions[regionIndex] : nullptr;
  if (r == nullptr || r->vertexCount < 4 || r->xVertices == nullptr || r->yVertices == nullptr) {
    count = 0;
    return 0;
  }
  const double theta = r->skew;
  // The skew is in radians, as std::tan below requires. For a skew this small the upright box is
  // used as it stands, and no rectangle is fitted to the outline.
  if (std::fabs(theta) < 0.008726646259972222) {
    // The corners run from (xMin, yMax) to (xMax, yMax), (xMax, yMin) and (xMin, yMin), and then
    // back to the start. This differs from the order in BoxOutline, so the two must not be mixed
    // index by index.
    const int bx[5] = {r->xMin, r->xMax, r->xMax, r->xMin, r->xMin};
    const int by[5] = {r->yMax, r->yMax, r->yMin, r->yMin, r->yMax};
    std::copy(bx, bx + 5, xs);
    std::copy(by, by + 5, ys);
    return 0;
  }
  // A rectangle turned to the skew can reach beyond the region's own box and so past the bed,
  // which is why this path alone goes through ClampBoxToBed.
  mapkit::SkewAlignedRectangle(r->xVertices, r->yVertices, r->vertexCount, std::tan(theta), xs, ys);
  ClampBoxToBed(xs, ys);
  return 0;
}

namespace {

// The convex-vertex reduction: `kept` gets one flag per vertex and the
// number kept is returned; -1 when memory runs out.
int ReduceToConvexVertices(const int* xs, const int* ys, int n, AnalysisBuffer<unsigned char>& kept) {
  // Three or fewer entries give 0 without allocating the flags, so `kept` may still be null when 0
  // is returned. Callers have to test the result before reading it.
  if (xs == nullptr || ys == nullptr || n <= 3) return 0;
  const std::size_t size = static_cast<std::size_t>(n);
  kept = MakeAnalysisBuffer<unsigned char>(size);
  AnalysisBuffer<int> px = MakeAnalysisBuffer<int>(size);
  AnalysisBuffer<int> py = MakeAnalysisBuffer<int>(size);
  if (!kept || !px || !py) return -1;
  std::fill(kept.get(), kept.get() + n, 1);
  int count = n;
  bool removedAny = true;
  // Passes repeat until one removes nothing, because each removal changes the outline against
  // which the other vertices are judged.
  while (removedAny) {
    removedAny = false;
    // The first and last entries are never candidates, so the reduced outline keeps its start and
    // its closing point.
    for (int k = 1; k <= n - 2; ++k) {
      if (kept[k] == 0) continue;
      // The first vertex, the other kept vertices in order, the last.
      int m = 0;
      px[m] = xs[0];
      py[m++] = ys[0];
      for (int i = 1; i <= n - 2; ++i)
        if (i != k && kept[i] != 0) {
          px[m] = xs[i];
          py[m++] = ys[i];
        }
      px[m] = xs[n - 1];
      py[m++] = ys[n - 1];
      // A vertex outside the outline formed by the others is a true corner and stays; one inside
      // or on it adds nothing and goes. In (0,0), (5,0), (10,0), (10,10), (0,10), (0,0) the point
      // (5,0) lies on an edge of the rest and is dropped, leaving 5 entries.
      if (mapkit::WindingNumberOrOnOutline(xs[k], ys[k], px.get(), py.get(), m) == 0) continue;
      // The flag takes effect at once, not at the end of the pass. Of two coinciding vertices the
      // first is removed, and the second is then judged without it, so they do not eliminate each
      // other.
      kept[k] = 0;
      --count;
      removedAny = true;
      if (count < 4) {
        // Too few left for an outline: nothing is kept.
        std::fill(kept.get(), kept.get() + n, 0);
        return 0;
      }
    }
  }
  return count;
}

}  // namespace

int ScanBedAnalysis::CountMinNumberVerticesConvexedPolygon(int* xs, int* ys, int n, int& count) {
  AnalysisBuffer<unsigned char> kept;
  // This runs the same reduction as AllocateMinNumberVerticesConvexedPolygon, so for an unchanged
  // outline the count found here is the room that method needs in its output arrays.
  const int result = ReduceToConvexVertices(xs, ys, n, kept);
  if (result < 0) {
    count = 0;
    return status = -1;
  }
  count = result;
  return 0;
}

int ScanBedAnalysis::AllocateMinNumberVerticesConvexedPolygon(int* xs, int* ys, int n, int& count, int* outXs,
                                                              int* outYs) {
  AnalysisBuffer<unsigned char> kept;
  const int result = ReduceToConvexVertices(xs, ys, n, kept);
  if (result < 0) {
    count = 0;
    return status = -1;
  }
  count = result;
  // Nothing is allocated for the caller: the output arrays must already hold `count` entries. The
  // test for 0 must come before the copy, because the flags may not exist then.
  if (result == 0 || outXs == nullptr || outYs == nullptr) return 0;
  int m = 0;
  for (int i = 0; i < n; ++i)
    if (kept[i] != 0) {
      outXs[m] = xs[i];
      outYs[m++] = ys[i];
    }
  return 0;
}

// ---- Uncalled statistics and smearing ---------------------------------------

int ScanBedAnalysis::CalculateComparedRegionStatistics(ScanBedRegion* a, ScanBedRegion* b, double& sizeRatio,
                                                       double& runSimilarity) {
  sizeRatio = 0.0;
  runSimilarity = 0.0;
  if (a == nullptr || b == nullptr) return 0;
  // The ratio is a's size over b's, so it depends on the order of the arguments, and it is 0.0
  // when b has no pixels.
  sizeRatio = b->sizeInPixels > 0 ? static_cast<double>(a->sizeInPixels) / b->sizeInPixels : 0.0;
  // The similarity adds up what the two run-length distributions have in common. With fractions
  // 0.5, 0.3, 0.2 against 0.2, 0.3, 0.5 it is 0.2 + 0.3 + 0.2 = 0.7. Unlike the size ratio it is
  // symmetric.
  runSimilarity = std::min(a->shortRunFraction, b->shortRunFraction) +
                  std::min(a->mediumRunFraction, b->mediumRunFraction) +
                  std::min(a->longRunFraction, b->longRunFraction);
  return 0;
}

int ScanBedAnalysis::CalculateBoundingArrays(int* rowEnds, int* xValues, int* colEnds, int* yValues, int xMin,
                                             int xMax, int yMin, int yMax, int* left, int* right, int* top,
                                             int* bottom) {
  // Per line of a range: the first value and the last value - 1 of its
  // pairs, -1 for a line without any.
  auto extremes = [](const int* ends, const int* values, int from, int to, int limit, int* first, int* last) {
    if (first == nullptr || last == nullptr) return;
    for (int i = from; i < to; ++i) {
      // The outputs are indexed from the start of the range, not by absolute row or column, so
      // each needs to - from entries. Lines beyond the bed keep the -1 written here, as do lines
      // without a pair.
      first[i - from] = last[i - from] = -1;
      if (ends == nullptr || values == nullptr || i < 0 || i >= limit) continue;
      int begin, end;
      RowSpan(ends, i, begin, end);
      if (end - begin < 2) continue;
      first[i - from] = values[begin];
      // Masking with ~1 ignores an unpaired last value, and the final -1 turns the exclusive end
      // into the last covered pixel. The values 3, 7, 12, 20 give 3 as first and 19 as last.
      last[i - from] = values[begin + ((end - begin) & ~1) - 1] - 1;
    }
  };
  extremes(rowEnds, xValues, yMin, yMax, rows, left, right);
  extremes(colEnds, yValues, xMin, xMax, columns, top, bottom);
  return 0;
}

int ScanBedAnalysis::FindAndFillLinesOfSite(unsigned char* pad, unsigned char label, int width, int height, int* left,
                                            int* right, int* top, int* bottom, int xMin, int xMax, int yMin, int yMax,
                                            int reach, int& lines) {
  lines = 0;
  if (pad == nullptr) return 0;
  // Looks from `from` (exclusive) `step` by `step` over at most reach + 1
  // pixels for one holding `label`, and fills the pixels between.
  auto look = [&](std::ptrdiff_t origin, std::ptrdiff_t step, int from, int limitLow, int limitHigh, int dir) {
    // At most `reach` unlabelled pixels can be bridged, since the last step examines the pixel
    // behind them. From 10 going right with a reach of 3, pixels 11 to 14 are examined; a label at
    // 13 fills 11 and 12.
    for (int k = 1; k <= reach + 1; ++k) {
      const int at = from + dir * k;
      if (at < limitLow || at >= limitHigh) return;
      if (pad[origin + step * at] != label) continue;
      for (int i = from + dir; i != at; i += dir) pad[origin + step * i] = label;
      // The line is counted even when the very next pixel holds the label and there was nothing to
      // fill.
      ++lines;
      return;
    }
  };
  if (left != nullptr && right != nullptr)
    for (int y = std::max(yMin, 0); y < std::min(yMax, height); ++y) {
      // The same search serves both directions: along a row the origin is the row's first pixel
      // and the step 1, along a column the origin is x and the step is the width. Rows go first,
      // so pixels they fill can stop the column searches that follow.
      const std::ptrdiff_t origin = static_cast<std::ptrdiff_t>(y) * width;
      if (left[y - yMin] >= 0) look(origin, 1, left[y - yMin], 0, width, -1);
      if (right[y - yMin] >= 0) look(origin, 1, right[y - yMin], 0, width, 1);
    }
  if (top != nullptr && bottom != nullptr)
    for (int x = std::max(xMin, 0); x < std::min(xMax, width); ++x) {
      if (top[x - xMin] >= 0) look(x, width, top[x - xMin], 0, height, -1);
      if (bottom[x - xMin] >= 0) look(x, width, bottom[x - xMin], 0, height, 1);
    }
  return 0;
}

int ScanBedAnalysis::SmearRegionIntoScratchpad(ScanBedRegion* region, unsigned char* pad, unsigned char label,
                                               int width, int height) {
  if (region == nullptr || pad == nullptr) return 0;
  OwnedSegments rowSegments, columnSegments;
  // The column segments come from the same builder with x and y exchanged, so that each "row" of
  // the result is a column of the bed. The limits are exchanged to match.
  if (rowSegments.Build(region->xVertices, region->yVertices, region->vertexCount, rows) != 0 ||
      columnSegments.Build(region->yVertices, region->xVertices, region->vertexCount, columns) != 0)
    return status = -1;
  const int h = std::max(region->yMax - region->yMin, 0), w = std::max(region->xMax - region->xMin, 0);
  // The extra entry keeps the requested size above zero for a region whose box is empty.
  AnalysisBuffer<int> left = MakeAnalysisBuffer<int>(static_cast<std::size_t>(h) + 1);
  AnalysisBuffer<int> right = MakeAnalysisBuffer<int>(static_cast<std::size_t>(h) + 1);
  AnalysisBuffer<int> top = MakeAnalysisBuffer<int>(static_cast<std::size_t>(w) + 1);
  AnalysisBuffer<int> bottom = MakeAnalysisBuffer<int>(static_cast<std::size_t>(w) + 1);
  if (!left || !right || !top || !bottom) return status = -1;
  CalculateBoundingArrays(rowSegments.rowEnds, rowSegments.values, columnSegments.rowEnds, columnSegments.values,
                          region->xMin, region->xMax, region->yMin, region->yMax, left.get(), right.get(), top.get(),
                          bottom.get());
  const int resolution = (xResolution + yResolution + 1) / 2;
  // The reach grows with the mean of both resolutions and is rounded. At 300 by 300 it is 12
  // pixels; at 200 by 300 the mean is 250 and the reach 10.
  const int reach = static_cast<int>(0.04 * resolution + 0.5);
  int lines = 0;
  return FindAndFillLinesOfSite(pad, label, width, height, left.get(), right.get(), top.get(), bottom.get(),
                                region->xMin, region->xMax, region->yMin, region->yMax, reach, lines);
}

int ScanBedAnalysis::CalculateSmearedScratchpadStatistics(unsigned char* pad, ScanBedRegion* region,
                                                          unsigned char countLabel, unsigned char targetLabel,
                                                          int width, int height, double& labelFraction,
                                                          int& labelCount, int& otherCount, int& nearestDistance) {
  // With a null argument the four outputs are left as they were while 0 is returned, so the caller
  // should initialise them. The same holds when building the segments fails.
  if (pad == nullptr || region == nullptr) return 0;
  OwnedSegments segments;
  if (segments.Build(region->xVertices, region->yVertices, region->vertexCount, height) != 0) return status = -1;
  labelCount = otherCount = 0;
  ForEachClippedSegment(segments.rowEnds, segments.values, 0, height, 0, width, [&](int y, int s, int e) {
    const unsigned char* row = pad + PixelAt(0, y, width);
    const int n = static_cast<int>(std::count(row + s, row + e, countLabel));
    labelCount += n;
    otherCount += (e - s) - n;
  });
  const int total = labelCount + otherCount;
  labelFraction = total > 0 ? static_cast<double>(labelCount) / total : 0.0;
  // The starting value is the larger side of the pad and doubles as the answer when no target
  // pixel is found. As each walk stops short of the current d, later walks become shorter and can
  // only improve it.
  int d = std::max(width, height);
  // From (x0, y0) in steps of (dx, dy): the first pixel of `targetLabel`
  // nearer than d, if any, becomes the new d. Steps outside the pad are
  // skipped until the walk leaves it for good.
  auto walk = [&](int x0, int y0, int dx, int dy) {
    for (int k = 1; k < d; ++k) {
      const int px = x0 + dx * k, py = y0 + dy * k;
      if (px < 0 || px >= width || py < 0 || py >= height) {
        // Being outside ends the walk when it has passed the edge in its direction of travel. A
        // start outside on the opposite side is still heading for the pad, so the walk goes on
        // until it enters.
        if ((dx < 0 && px < 0) || (dx > 0 && px >= width) || (dy < 0 && py < 0) || (dy > 0 && py >= height)) break;
        continue;
      }
      if (pad[PixelAt(px, py, width)] == targetLabel) {
        d = k;
        break;
      }
    }
  };
  for (int v = 0; v < region->vertexCount; ++v) {
    const int x = region->xVertices[v], y = region->yVertices[v];
    // Along a row leftwards and rightwards, then along a column up and down,
    // each in the line of the vertex and the one before it.
    for (int step : {-1, 1})
      for (int row : {y, y - 1})
        if (row >= 0 && row < height) walk(x, row, step, 0);
    for (int step : {-1, 1})
      for (int column : {x, x - 1})
        if (column >= 0 && column < width) walk(column, y, 0, step);
  }
  nearestDistance = d > 0 ? d : 1;
  return 0;
}

// The walk stays inside the per-row (per-column) counts: a range reaching
// past the bed is cut at its edge.
int ScanBedAnalysis::FindMinimumDistanceFromRegionToBBox(ScanBedRegion* region, int xMin, int xMax, int yMin, int yMax,
                                                         DIRECTION side, int& distance) {
  // An unknown side or a null region returns 0 without writing `distance`, so success alone does
  // not mean that a distance was found.
  if (side < DIRECTION_LEFT || side > DIRECTION_ABOVE || region == nullptr) return 0;
  // `side` tells where the box lies as seen from the region. Left and right are measured along
  // rows, above and below along columns, for which the outline is built with x and y exchanged.
  const bool byRows = side == DIRECTION_LEFT || side == DIRECTION_RIGHT;
  const int lines = byRows ? rows : columns;
  OwnedSegments segments;
  const int built = byRows ? segments.Build(region->xVertices, region->yVertices, region->vertexCount, lines)
                           : segments.Build(region->yVertices, region->xVertices, region->vertexCount, lines);
  if (built != 0) return status = -1;
  // The bed's full extent in the measured direction is the starting value, and it is what the
  // caller gets when no examined line holds a part of the region.
  distance = byRows ? columns : rows;
  const int from = std::max(byRows ? yMin : xMin, 0);
  // The loop includes its end, so the line at yMax or xMax itself is examined too; the limit of
  // lines - 1 keeps it within the segment table.
  const int to = std::min(byRows ? yMax : xMax, lines - 1);
  for (int i = from; i <= to; ++i) {
    int begin, end;
    RowSpan(segments.rowEnds, i, begin, end);
    if (end - begin < 2) continue;
    const int firstStart = segments.values[begin];
    const int lastEnd = segments.values[begin + ((end - begin) & ~1) - 1];
    int gap = 0;
    switch (side) {
      case DIRECTION_LEFT:
        // For a box on the left whose xMax is 100, rows in which the region starts at 130 and 112
        // give gaps of 30 and 12, and the smaller one is kept.
        gap = firstStart - xMax;
        break;
      case DIRECTION_BELOW:
        gap = yMin - lastEnd;
        break;
      case DIRECTION_RIGHT:
        gap = xMin - lastEnd;
        break;
      case DIRECTION_ABOVE:
        gap = firstStart - yMax;
        break;
    }
    // A negative gap means that the region reaches past the facing edge of the box in this line.
    // No later line can give less than 0, so the search ends.
    if (gap < 0) {
      distance = 0;
      break;
    }
    distance = std::min(distance, gap);
  }
  return 0;
}
