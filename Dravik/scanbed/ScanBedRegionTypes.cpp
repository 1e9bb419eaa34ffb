// Region types and their probabilities: the eleven-value normalisation every
// finder's score set goes through, and the provisional type each region
// takes from its probabilities before composites are considered.
#include "Dravik/scanbed/ScanBedAnalysis.h"

int ScanBedAnalysis::EnsureUnityPValueAssigned(double& junk, double& text, double& photo, double& drawing,
                                               double& handwriting, double& cartoon, double& table, double& graph,
                                               double& businessGraphic, double& background, double& equation) {
  double* const eleven[kRegionTypeCount] = {&junk,  &text,  &photo,           &drawing,    &handwriting, &cartoon,
                                            &table, &graph, &businessGraphic, &background, &equation};
  return NormaliseProbabilities(eleven, kRegionTypeCount);
}

SCANBED_REGION_TYPE ScanBedAnalysis::MostProbableRegionType(const ScanBedRegion& region,
                                                            const SCANBED_REGION_TYPE* candidates, int count) {
  SCANBED_REGION_TYPE best = count > 0 ? candidates[0] : BACKGROUND;
  for (int k = 1; k < count; ++k)
    if (TypedProbability(region, candidates[k]) > TypedProbability(region, best)) best = candidates[k];
  return best;
}

int ScanBedAnalysis::PresetRegionTypesPriorToCompositeRegionConsideration() {
  // Only the types the finders before the composites score take part.
  constexpr SCANBED_REGION_TYPE kCandidates[] = {JUNK, TEXT, PHOTO, DRAWING, HANDWRITING, BACKGROUND};
  SCANBED_REGION_TYPE enabled[6];
  int count = 0;
  for (SCANBED_REGION_TYPE t : kCandidates)
    if ((regionTypeMask & RegionTypeMaskBit(t)) != 0) enabled[count++] = t;
  for (int i = 0; regions != nullptr && i < regionCount; ++i)
    if (regions[i] != nullptr)
      regions[i]->regionType = count == 0 ? BACKGROUND : MostProbableRegionType(*regions[i], enabled, count);
  return status = 0;
}
