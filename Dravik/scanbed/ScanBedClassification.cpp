// Phase 3 of the scan-bed analysis: the classification of the regions. The
// finders run in a fixed order, each adding its scores to the regions'
// probabilities; the first one to fail ends the phase.
#include "Dravik/scanbed/ScanBedAnalysis.h"

namespace {

// Runs `step` on every region of the list. Returns 0.
template <typename Step>
int ForEachRegion(ScanBedAnalysis& a, Step&& step) {
  for (int i = 0; a.regions != nullptr && i < a.regionCount; ++i)
    if (a.regions[i] != nullptr) step(*a.regions[i]);
  return 0;
}

}  // namespace

int ScanBedAnalysis::PerformClassification() {
  // While a region is being re-analysed, the composites and everything that
  // needs clusters stay as the outer analysis has them.
  const bool tuning = retuningRegionClustering != 0;
  if (!tuning && (status = Composites()) == -1) return -1;
  status = ForEachRegion(*this, [](ScanBedRegion& r) { r.ResetStatistics(); });
  if ((status = FindJunk()) == -1) return -1;
  if ((status = FindText()) == -1) return -1;
  if ((status = FindPhoto()) == -1) return -1;
  if ((status = FindDrawing()) == -1) return -1;
  if ((status = FindHandwriting()) == -1) return -1;
  if ((status = PresetRegionTypesPriorToCompositeRegionConsideration()) == -1) return -1;
  if (!tuning) {
    if ((status = AssignScanBedRegionsToClusters()) == -1) return -1;
    if ((status = FindCartoon()) == -1) return -1;
    if ((status = FindTable()) == -1) return -1;
    if ((status = FindGraph()) == -1) return -1;
    if ((status = FindBusinessGraphic()) == -1) return -1;
    if ((status = FindEquation()) == -1) return -1;
  }
  if ((status = FindBackground()) == -1) return -1;
  // Twelve values per region summing to 1 (1/12 each when nothing scored).
  status = ForEachRegion(*this, [](ScanBedRegion& r) { r.EnsureUnityPValueAssigned(); });
  return status = 0;
}

int ScanBedAnalysis::FindBusinessGraphic() { return status = 0; }

int ScanBedAnalysis::SelectAnalysisMode() { return status = 0; }
