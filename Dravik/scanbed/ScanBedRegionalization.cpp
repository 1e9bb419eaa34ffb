// Phase 4 of the scan-bed analysis: the final region types, the shaping of
// the region list, the region-specific variables and the page-content box.
#include <algorithm>
#include <mutex>
#include <utility>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/scanbed/ScanBedRegionalizationSeam.h"

namespace {

std::mutex g_stepsLock;
ScanBedRegionalizationStepReplacements g_steps;

using Step = std::function<int(ScanBedAnalysis&)> ScanBedRegionalizationStepReplacements::*;

int RunStep(ScanBedAnalysis& a, Step which, int (ScanBedAnalysis::*step)()) {
  std::function<int(ScanBedAnalysis&)> replacement;
  {
    std::lock_guard<std::mutex> lock(g_stepsLock);
    replacement = g_steps.*which;
  }
  return a.status = replacement ? replacement(a) : (a.*step)();
}

constexpr int kTypeCount = 11;

// The probability of `type` among the region's eleven, in type order.
double ProbabilityOfType(const ScanBedRegion& r, int type) {
  const double p[kTypeCount] = {r.junkPValue,    r.textPValue,        r.photoPValue,           r.drawingPValue,
                                r.handwritingPValue, r.cartoonPValue, r.tablePValue,           r.graphPValue,
                                r.businessGraphicPValue, r.backgroundPValue, r.equationPValue};
  return p[type];
}

}  // namespace

void SetScanBedRegionalizationStepReplacementsForTests(ScanBedRegionalizationStepReplacements replacements) {
  std::lock_guard<std::mutex> lock(g_stepsLock);
  g_steps = std::move(replacements);
}

void ResetScanBedRegionalizationStepReplacementsForTests() { SetScanBedRegionalizationStepReplacementsForTests({}); }

int ScanBedAnalysis::Regionalization() {
  int enabled[kTypeCount];
  int enabledCount = 0;
  for (int t = 0; t < kTypeCount; ++t)
    if ((regionTypeMask >> t) & 1u) enabled[enabledCount++] = t;
  for (int i = 0; regions != nullptr && i < regionCount; ++i) {
    ScanBedRegion* r = regions[i];
    if (r == nullptr) continue;
    int best = enabledCount == 0 ? BACKGROUND : enabled[0];
    for (int k = 1; k < enabledCount; ++k)
      if (ProbabilityOfType(*r, enabled[k]) > ProbabilityOfType(*r, best)) best = enabled[k];
    r->regionType = static_cast<SCANBED_REGION_TYPE>(best);
  }

  // A nested re-analysis of one region only types it.
  using R = ScanBedRegionalizationStepReplacements;
  if (retuningRegionClustering == 0 &&
      RunStep(*this, &R::shapingSequence, &ScanBedAnalysis::RegionalizationShapingSequence) == -1)
    return -1;
  if (RunStep(*this, &R::assignRegionSpecificVariables, &ScanBedAnalysis::AssignRegionSpecificVariables) == -1)
    return -1;

  contentXMin = contentXMax = contentYMin = contentYMax = 0;
  bool first = true;
  for (int i = 0; regions != nullptr && i < regionCount; ++i) {
    const ScanBedRegion* r = regions[i];
    if (r == nullptr || r->hidden != 0 || r->regionType == JUNK || r->regionType == BACKGROUND) continue;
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
