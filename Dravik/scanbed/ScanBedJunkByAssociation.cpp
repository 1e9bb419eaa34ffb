// Small regions that only exist because of a larger one become junk: the
// specks touching a table's frame, and the fragments lying mostly on a
// larger region (more readily on a table, where slivers along its rules and
// pieces half on it go too).
#include <algorithm>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/scanbed/ScanBedShapedOutlines.h"

using scanbed_detail::IsShapeableRegion;

namespace {

bool Judged(const ScanBedRegion& r) { return r.hidden != 1 && r.regionType != BACKGROUND && r.regionType != JUNK; }

// The weight with which region `smallerIndex` becomes junk because of
// region `largerIndex`; 0 when it does not.
int JunkWeightOfRegionOnLargerRegion(ScanBedAnalysis& a, int largerIndex, int smallerIndex, double& weight) {
  weight = 0.0;
  ScanBedRegion** regions = a.regions;
  const ScanBedRegion& i = *regions[largerIndex];
  const ScanBedRegion& j = *regions[smallerIndex];
  if (i.isOutlining == 1) {
    // A frame: only a table's frame takes the specks touching it.
    const double limit = i.regionType == TABLE ? 0.02 : 0.01;
    const double ratio = i.sizeInPixels > 0 ? static_cast<double>(j.sizeInPixels) / i.sizeInPixels : 0.0;
    if (a.CanRegionsOverlap(j.xMin, j.xMax, j.yMin, j.yMax, i.xMin - 1, i.xMax + 1, i.yMin - 1, i.yMax + 1) != 1 ||
        ratio > limit)
      return 0;
    bool touching = false;
    if ((a.status = a.DoRegionsAppose(j.scanLineRowEnds, j.scanLineXValues, j.xMin, j.xMax, j.yMin, j.yMax,
                                      i.scanLineRowEnds, i.scanLineXValues, i.xMin, i.xMax, i.yMin, i.yMax,
                                      touching, 0)) == -1)
      return -1;
    if (touching && i.regionType == TABLE) weight = 0.05;
    return 0;
  }
  if (a.CanRegionsOverlap(j.xMin, j.xMax, j.yMin, j.yMax, i.xMin, i.xMax, i.yMin, i.yMax) != 1) return 0;
  bool overlap = false;
  int shared = 0;
  if ((a.status = a.DoScanLineSegmentedRegionsOverlap(j, i, overlap, shared)) == -1)
    return -1;
  if (!overlap) return 0;
  // F: the share of j on i; S: j's size against i's; E: j's elongation.
  const double onShare = j.sizeInPixels > 0 ? static_cast<double>(shared) / j.sizeInPixels : 0.0;
  const double sizeShare = i.sizeInPixels > 0 ? static_cast<double>(j.sizeInPixels) / i.sizeInPixels : 0.0;
  const int w = j.xMax - j.xMin, v = j.yMax - j.yMin;
  const double elongation = w > 0 && v > 0 ? static_cast<double>(std::max(w, v)) / std::min(w, v) : 0.0;
  if (i.regionType == TABLE) {
    if (onShare >= 0.5)
      weight = 0.05 * (2.0 * onShare - 1.0) + 0.05;
    else if (sizeShare <= 0.01 && onShare >= 0.25)
      weight = 0.05 * (4.0 * onShare - 1.0) + 0.05;
    else if (sizeShare <= 0.01 && elongation >= 10.0)
      weight = 0.05 * (elongation / 10.0 - 1.0) + 0.05;
  } else if (onShare >= 0.5 && sizeShare <= 0.01) {
    weight = 0.05 * (2.0 * onShare - 1.0) + 0.05;
  }
  return 0;
}

}  // namespace

int ScanBedAnalysis::DetermineJunkRegionsViaAssociationWithLargerRegions() {
  for (int i = 0; regions != nullptr && i < regionCount; ++i) {
    if (!IsShapeableRegion(*this, i) || !Judged(*regions[i])) continue;
    for (int j = 0; j < regionCount; ++j) {
      if (j == i || !IsShapeableRegion(*this, j)) continue;
      const ScanBedRegion& small = *regions[j];
      if (!Judged(small) || small.sizeInPixels >= regions[i]->sizeInPixels) continue;
      double weight = 0.0;
      if (JunkWeightOfRegionOnLargerRegion(*this, i, j, weight) == -1) return -1;
      if (weight <= 0.0) continue;
      if (FormCompositeRegionFromASingleRegion(j, weight, JUNK) == -1) return -1;
      regions[j]->regionType = JUNK;
    }
  }
  return status = 0;
}
