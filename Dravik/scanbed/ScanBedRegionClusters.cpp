// Clusters of regions: regions lying on the same background whose outlines
// meet are gathered, pass by pass, under a rotated box that grows to enclose
// each member; a pass that reaches an earlier cluster takes it in.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "Dravik/mapkit/AnalysisLists.h"
#include "Dravik/mapkit/PolygonGeometry.h"
#include "Dravik/mapkit/ScanLines.h"
#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

namespace {

constexpr double kHalfDegree = 0.008726646259972222;
// How many background links the root walk follows at most (rings end it).
constexpr int kRootWalkLinks = 11;

bool HasOutline(const ScanBedRegion* r) {
  return r != nullptr && r->vertexCount > 3 && r->xVertices != nullptr && r->yVertices != nullptr;
}

// A cluster's growing outline and its segments over the bed rows.
struct ClusterOutline {
  int count = 5;
  int x[5] = {};
  int y[5] = {};
  int* rowEnds = nullptr;
  int* xValues = nullptr;
  int xMin = 0, xMax = 0, yMin = 0, yMax = 0;

  ClusterOutline() = default;
  ClusterOutline(const ClusterOutline&) = delete;
  ClusterOutline& operator=(const ClusterOutline&) = delete;
  ~ClusterOutline() { Release(); }
  void Release() {
    ReleaseAnalysisArray(rowEnds);
    ReleaseAnalysisArray(xValues);
  }
  // -1 when memory runs out or the outline gives fewer than two crossings.
  int Convert(int rows) {
    Release();
    int nx = 0;
    if (mapkit::ScanConvertOutline(x, y, count, rows, rowEnds, xValues, nx) != 0) return -1;
    mapkit::CalculateBBoxFromVertices(x, y, count, xMin, xMax, yMin, yMax);
    return 0;
  }
};

}  // namespace

void ScanBedAnalysis::ClampBoxToBed(int* x, int* y) const {
  for (int k = 0; k < 5; ++k) {
    x[k] = std::clamp(x[k], 0, std::max(columns, 0));
    y[k] = std::clamp(y[k], 0, std::max(rows, 0));
  }
}

int ScanBedAnalysis::AdjustBBoxVertices(int regionIndex, double& skew, int& vertexCount, int* x, int* y) {
  const ScanBedRegion* r =
      regions != nullptr && regionIndex >= 0 && regionIndex < regionCount ? regions[regionIndex] : nullptr;
  if (vertexCount != 5 || x == nullptr || y == nullptr || !HasOutline(r)) {
    vertexCount = 0;
    return 0;
  }
  // Each vertex against the matching corner of the region's own box.
  int cx[5] = {r->xMin, r->xMax, r->xMax, r->xMin, r->xMin};
  int cy[5] = {r->yMax, r->yMax, r->yMin, r->yMin, r->yMax};
  if (std::fabs(skew) >= kHalfDegree) {
    mapkit::SkewAlignedRectangle(r->xVertices, r->yVertices, r->vertexCount, std::tan(skew), cx, cy);
    ClampBoxToBed(cx, cy);
  }
  x[0] = std::min(x[0], cx[0]), y[0] = std::max(y[0], cy[0]);
  x[1] = std::max(x[1], cx[1]), y[1] = std::max(y[1], cy[1]);
  x[2] = std::max(x[2], cx[2]), y[2] = std::min(y[2], cy[2]);
  x[3] = std::min(x[3], cx[3]), y[3] = std::min(y[3], cy[3]);
  x[4] = x[0];
  y[4] = y[0];
  return 0;
}

int ScanBedAnalysis::AssignScanBedRegionsToClusters() {
  const int n = regionCount;
  if (regions == nullptr || n <= 0 || columns <= 0 || rows <= 0 || xResolution <= 0 || yResolution <= 0)
    return status = 0;

  // Everything is built aside and taken over only on success, so a failed
  // call leaves the clusters of the previous one in place.
  const std::size_t size = static_cast<std::size_t>(n);
  AnalysisBuffer<int32_t> clusterOf = MakeAnalysisBuffer<int32_t>(size);
  AnalysisBuffer<unsigned char> eligible = MakeAnalysisBuffer<unsigned char>(size);
  AnalysisBuffer<int> root = MakeAnalysisBuffer<int>(size);
  if (!clusterOf || !eligible || !root) return status = -1;
  auto inList = [&](int k) { return k >= 0 && k < n && regions[k] != nullptr; };

  for (int i = 0; i < n; ++i) {
    clusterOf[i] = -1;
    const ScanBedRegion* r = regions[i];
    bool ok = HasOutline(r) && r->isBackground != 1 && r->hidden != 1;
    if (ok && r->regionType == JUNK) {
      // Junk joins only on an outlining region or with no background.
      const int b = r->parentRegionIndex;
      if (b != i && inList(b) && regions[b]->isOutlining == 0) ok = false;
    }
    eligible[i] = ok ? 1 : 0;
    // The root is the background at the end of the chain of links.
    root[i] = r != nullptr ? r->parentRegionIndex : -1;
    for (int at = i, links = 0; r != nullptr && links < kRootWalkLinks; ++links) {
      const int next = regions[at]->parentRegionIndex;
      if (!inList(next)) break;
      root[i] = at = next;
      if (regions[next]->isBackground == 1) break;
    }
  }

  int clusters = 0;
  ClusterOutline outline;
  int boxXMin = 0, boxXMax = 0, boxYMin = 0, boxYMax = 0;

  // Whether region m touches the cluster: its box meets the cluster box
  // and its segments share a pixel with the outline.
  auto touches = [&](int m, bool& touching) {
    const ScanBedRegion& r = *regions[m];
    touching = false;
    if (CanRegionsOverlap(r.xMin, r.xMax, r.yMin, r.yMax, boxXMin, boxXMax, boxYMin, boxYMax) == 0) return 0;
    int shared = 0;
    status = DoScanLineSegmentedRegionsOverlap(r.scanLineRowEnds, r.scanLineXValues, r.xMin, r.xMax, r.yMin, r.yMax,
                                               outline.rowEnds, outline.xValues, outline.xMin, outline.xMax,
                                               outline.yMin, outline.yMax, touching, shared);
    return status;
  };
  // Region m joins the cluster of seed i: the box and the outline grow.
  auto join = [&](int m, double& skew) {
    const ScanBedRegion& r = *regions[m];
    clusterOf[m] = clusters;
    boxXMin = std::min(boxXMin, r.xMin);
    boxXMax = std::max(boxXMax, r.xMax);
    boxYMin = std::min(boxYMin, r.yMin);
    boxYMax = std::max(boxYMax, r.yMax);
    status = AdjustBBoxVertices(m, skew, outline.count, outline.x, outline.y);
    return status = outline.Convert(rows);
  };

  for (int i = 0; i < n; ++i) {
    if (eligible[i] == 0) continue;
    const ScanBedRegion& seed = *regions[i];
    bool neighbour = false;
    for (int k = 0; k < n && !neighbour; ++k)
      neighbour = k != i && eligible[k] != 0 && root[k] == root[i] &&
                  CanRegionsOverlap(regions[k]->xMin, regions[k]->xMax, regions[k]->yMin, regions[k]->yMax,
                                    seed.xMin, seed.xMax, seed.yMin, seed.yMax) != 0;
    if (!neighbour) continue;

    // The growth pass of seed i.
    boxXMin = seed.xMin, boxXMax = seed.xMax, boxYMin = seed.yMin, boxYMax = seed.yMax;
    outline.count = 5;
    status = AllocateBBoxVertices(i, outline.count, outline.x, outline.y);
    if (outline.count != 5) continue;
    if ((status = outline.Convert(rows)) != 0) return status = -1;
    double skew = seed.skew;
    bool joined = false;
    for (int m = 0; m < n; ++m) {
      if (m == i || eligible[m] == 0 || root[m] != root[i]) continue;
      bool touching = false;
      if (touches(m, touching) != 0) return status = -1;
      if (!touching) continue;
      clusterOf[i] = clusters;
      joined = true;
      if (join(m, skew) != 0) return status = -1;
    }
    if (!joined) continue;
    for (int m = 0; m < n; ++m)
      if (clusterOf[m] == clusters) eligible[m] = 0;
    // Earlier clusters on the same background that the outline reaches
    // are taken in whole.
    for (int c = 0; c < clusters; ++c) {
      bool reached = false;
      for (int m = 0; m < n && !reached; ++m) {
        if (clusterOf[m] != c || root[m] != root[i]) continue;
        if (touches(m, reached) != 0) return status = -1;
      }
      if (!reached) continue;
      for (int m = 0; m < n; ++m)
        if (clusterOf[m] == c && join(m, skew) != 0) return status = -1;
    }
    ++clusters;
  }

  // Clusters taken into later ones leave gaps: the numbers in use close up.
  if (clusters >= 2) {
    AnalysisBuffer<int> renumbered = MakeAnalysisBuffer<int>(static_cast<std::size_t>(clusters));
    if (!renumbered) return status = -1;
    std::fill(renumbered.get(), renumbered.get() + clusters, -1);
    for (int m = 0; m < n; ++m)
      if (clusterOf[m] >= 0) renumbered[clusterOf[m]] = 0;
    int used = 0;
    for (int c = 0; c < clusters; ++c)
      if (renumbered[c] == 0) renumbered[c] = used++;
    for (int m = 0; m < n; ++m)
      if (clusterOf[m] >= 0) clusterOf[m] = renumbered[clusterOf[m]];
    clusters = used;
  }

  ReleaseAnalysisArray(regionClusterIds);
  regionClusterIds = clusterOf.release();
  clusterCount = clusters;
  clustersAssigned = 1;
  clusteredRegionCount = n;
  return status = 0;
}
