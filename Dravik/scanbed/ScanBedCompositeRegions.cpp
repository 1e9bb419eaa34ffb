// How a finder declares what regions are: one region's type raised just
// above its strongest probability, or a composite rectangle appended for a
// cluster of regions, carrying the area-weighted mixture of its members'
// probabilities; the members stay in the list, hidden and linked to it.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "Dravik/mapkit/AnalysisLists.h"
#include "Dravik/mapkit/PolygonGeometry.h"
#include "Dravik/mapkit/ScanLines.h"
#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

namespace {

// The composite under construction, destroyed unless it is handed over.
struct PendingRegion {
  ScanBedRegion* region = AnalysisCreate<ScanBedRegion>();
  PendingRegion() = default;
  PendingRegion(const PendingRegion&) = delete;
  PendingRegion& operator=(const PendingRegion&) = delete;
  ~PendingRegion() { AnalysisDestroy(region); }
  ScanBedRegion* Release() { return std::exchange(region, nullptr); }
};

}  // namespace

// The type gets the largest of the probabilities (at least 0) plus `weight`
// times their sum, or `weight` alone when they sum to nothing, and the
// eleven are normalised: the type ends just ahead and the others keep their
// proportions.
int ScanBedAnalysis::FormCompositeRegionFromASingleRegion(int regionIndex, double weight, SCANBED_REGION_TYPE type) {
  if (regions == nullptr || regionIndex < 0 || regionIndex >= regionCount || regions[regionIndex] == nullptr)
    return status = -1;
  return EnsureRegionTyping(regions[regionIndex], weight, type);
}

int ScanBedAnalysis::EnsureRegionTyping(ScanBedRegion* region, double weight, SCANBED_REGION_TYPE type) {
  if (region == nullptr) return status = -1;
  ScanBedRegion& r = *region;
  double largest = 0.0, sum = 0.0;
  for (int t = 0; t < kRegionTypeCount; ++t) {
    const double p = *TypedProbability(r, t);
    largest = std::max(largest, p);
    sum += p;
  }
  if (double* chosen = TypedProbability(r, type)) *chosen = sum <= 0.000001 ? weight : weight * sum + largest;
  status = EnsureUnityPValueAssigned(r.junkPValue, r.textPValue, r.photoPValue, r.drawingPValue, r.handwritingPValue,
                                     r.cartoonPValue, r.tablePValue, r.graphPValue, r.businessGraphicPValue,
                                     r.backgroundPValue, r.equationPValue);
  return status == -1 ? -1 : 0;
}

int ScanBedAnalysis::FormCompositeRegionFromAClusterOfRegions(int lineInfo, int textHeightPixels, int consideredCount,
                                                              int seedRegion, double weight, SCANBED_REGION_TYPE type,
                                                              double skew, int orientation, int backgroundRegion,
                                                              double left, double right, double top, double bottom) {
  const int meanResolution = (xResolution + yResolution + 1) / 2;
  // Only entries the cluster arrays cover can be members.
  const int limit = regions == nullptr || regionClusterIds == nullptr
                        ? 0
                        : std::min({consideredCount, regionCount, clusteredRegionCount});
  if (seedRegion < 0 || seedRegion >= limit || meanResolution <= 0 || regions[seedRegion] == nullptr ||
      regionClusterIds[seedRegion] < 0)
    return status = 0;
  const int cluster = regionClusterIds[seedRegion];
  auto isMember = [&](int i) { return regionClusterIds[i] == cluster && regions[i] != nullptr; };
  const int n = regionCount;

  // The composite is made whole before it joins the list, so a failure
  // leaves the list and the members as they were.
  PendingRegion pending;
  if (pending.region == nullptr) return status = -1;
  ScanBedRegion& c = *pending.region;
  c.xVertices = ::AnalysisNew<int32_t>(5);
  c.yVertices = ::AnalysisNew<int32_t>(5);
  if (c.xVertices == nullptr || c.yVertices == nullptr) return status = -1;
  c.vertexCount = 5;
  mapkit::SkewedRectangleCorners(std::tan(skew), left, right, top, bottom, c.xVertices, c.yVertices);
  ClampBoxToBed(c.xVertices, c.yVertices);
  int nx = 0;
  if ((status = mapkit::ScanConvertOutline(c.xVertices, c.yVertices, 5, rows, c.scanLineRowEnds, c.scanLineXValues,
                                           nx)) != 0)
    return status = -1;
  c.scanLineXCount = nx;
  if ((status = c.CalculateSizeInPixels(c.scanLineRowEnds, columns, rows, c.scanLineXValues, c.sizeInPixels)) == -1)
    return -1;
  if ((status = c.CalculateBBoxFromVertices()) == -1) return -1;

  c.isClusterComposite() = 1;
  c.compositeLinkState() = 0;
  c.skew = skew;
  c.orientation = orientation;
  c.orientationIsVertical() = orientation % 180 == 0 ? 0 : 1;
  c.orientationState() = 0;
  c.hidden = 0;
  c.isBackground = 0;
  c.regionType = type;
  c.zoned = 1;
  c.composite = 1;
  c.isOutlining = 0;
  c.isEnclosed = 0;
  c.sourceIndex = n;
  c.parentRegionIndex = backgroundRegion;
  if (backgroundRegion >= 0 && backgroundRegion < limit && regions[backgroundRegion] != nullptr) {
    const ScanBedRegion& b = *regions[backgroundRegion];
    c.backgroundLevel = b.backgroundLevel;
    if (b.isOutlining == 1) {
      c.enclosingRegionIndex = c.outerRegionIndex = backgroundRegion;
      c.hasOwnerRegion() = c.isEnclosed = 1;
    }
  }
  c.textLineCount = lineInfo;
  if (lineInfo == 0)
    c.fontSize = 0;
  else if (lineInfo > 0)
    c.fontSize = RoundedValue(textHeightPixels * 100.0 / meanResolution);

  // Solidity and colour from the members; the probabilities weighed by
  // pixels, or by the box of an outlining member.
  c.nonsolid = 1;
  for (int i = 0; i < limit; ++i) {
    if (!isMember(i)) continue;
    const ScanBedRegion& m = *regions[i];
    if (m.nonsolid == 0) c.nonsolid = 0;
    if (m.textBlockPart() == 1) c.nonsolid = 1;
    if (m.color == 1) {
      c.color = 1;
      c.colorMeasure = 2;
    }
    const double w = m.isOutlining == 1 ? static_cast<double>(m.xMax - m.xMin) * (m.yMax - m.yMin) : m.sizeInPixels;
    for (int t = 0; t < kRegionTypeCount; ++t) *TypedProbability(c, t) += w * TypedProbability(m, t);
  }

  // The list grows by one pointer; the regions stay where they are.
  ScanBedRegion** grown = ::AnalysisNew<ScanBedRegion*>(static_cast<std::size_t>(n) + 1);
  if (grown == nullptr) return status = -1;
  std::copy(regions, regions + n, grown);
  grown[n] = pending.Release();
  AnalysisFree(regions);
  regions = grown;
  regionCount = n + 1;
  if (FormCompositeRegionFromASingleRegion(n, weight, type) == -1) return -1;

  for (int i = 0; i < limit; ++i) {
    if (!isMember(i)) continue;
    ScanBedRegion& m = *regions[i];
    m.outerRegionIndex = m.enclosingRegionIndex = m.parentRegionIndex = n;
    m.hasOwnerRegion() = 1;
    m.hidden = 1;
  }
  return status = 0;
}
