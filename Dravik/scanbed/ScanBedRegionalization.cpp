// Phase 4 of the scan-bed analysis: the final region types, the shaping of
// the region list, the region-specific variables and the page-content box.
#include <algorithm>
#include <utility>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/scanbed/ScanBedRegionalizationSeam.h"
#include "Dravik/toolkit/ReplacementHook.h"

namespace {

// Gives the regions a type chosen among those the mask enables, then has the region list shaped
// and the region-specific variables assigned, and last measures the box around the content
// regions. The two middle steps go through one dispatcher, which runs a replacement if one is set
// and the member function otherwise, and leaves the result in the analysis's status. A step result
// of -1 ends the phase before the box is touched.
ReplacementHook<ScanBedRegionalizationStepReplacements> g_steps;

}  // namespace

int RunScanBedRegionalizationStep(ScanBedAnalysis& a, ScanBedRegionalizationStep which,
                                  int (ScanBedAnalysis::*step)()) {
  const ScanBedRegionalizationStepReplacements* r = g_steps.get();
  if (r != nullptr && r->*which) return a.status = (r->*which)(a);
  return a.status = (a.*step)();
}

void SetScanBedRegionalizationStepReplacementsForTests(ScanBedRegionalizationStepReplacements replacements) {
  g_steps.set(std::move(replacements));
}

void ResetScanBedRegionalizationStepReplacementsForTests() { g_steps.reset(); }

int ScanBedAnalysis::Regionalization() {
  SCANBED_REGION_TYPE enabled[kRegionTypeCount];
  int enabledCount = 0;
  for (int t = 0; t < kRegionTypeCount; ++t)
    if ((regionTypeMask & RegionTypeMaskBit(t)) != 0) enabled[enabledCount++] = static_cast<SCANBED_REGION_TYPE>(t);
  // Enabled types in rising order: a tie goes to the lower type.
  for (int i = 0; regions != nullptr && i < regionCount; ++i)
    if (regions[i] != nullptr) regions[i]->regionType = MostProbableRegionType(*regions[i], enabled, enabledCount);

  // A nested re-analysis of one region only types it.
  using R = ScanBedRegionalizationStepReplacements;
  if (retuningRegionClustering == 0 &&
      RunScanBedRegionalizationStep(*this, &R::shapingSequence, &ScanBedAnalysis::RegionalizationShapingSequence) ==
          -1)
    return -1;
  if (RunScanBedRegionalizationStep(*this, &R::assignRegionSpecificVariables,
                                    &ScanBedAnalysis::AssignRegionSpecificVariables) == -1)
    return -1;

  contentXMin = contentXMax = contentYMin = contentYMax = 0;
  bool first = true;
  // The list and its count are read afresh here, so the box covers the regions as the two steps
  // left them. If no visible region is left besides junk and background, the box stays all zero.
  for (int i = 0; regions != nullptr && i < regionCount; ++i) {
    const ScanBedRegion* r = regions[i];
    if (r == nullptr || r->hidden != 0 || r->regionType == JUNK || r->regionType == BACKGROUND) continue;
    // The first content region seeds the box. Starting from the zeros instead would stretch a lone
    // region at 40 to 90 into 0 to 90.
    if (first) {
      contentXMin = r->xMin, contentXMax = r->xMax, contentYMin = r->yMin, contentYMax = r->yMax;
      first = false;
      continue;
    }
    contentXMin = std::min(contentXMin, r->xMin);
    contentXMax = std::max(contentXMax, r->xMax);
    contentYMin = std::min(contentYMin, r->yMin);
    contentYMax = std::max(contentYMax, r->yMax);
  }
  return status = 0;
}

int ScanBedAnalysis::FindHandwriting() { return status = 0; }
int ScanBedAnalysis::FindEquation() { return status = 0; }
int ScanBedAnalysis::RationalizeUnsmoothPhotoBorders() { return status = 0; }
