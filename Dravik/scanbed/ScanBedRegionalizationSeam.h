// Stand-ins for the steps the regionalization phase runs after the type
// choice, for the phase's tests: a step with a replacement set runs the
// replacement in its place. Empty by default; the reset hook clears them.
// The phase reads them without a lock: set and reset them only while no
// analysis runs (see ReplacementHook).
#pragma once

#include <functional>

class ScanBedAnalysis;

struct ScanBedRegionalizationStepReplacements {
  std::function<int(ScanBedAnalysis&)> shapingSequence;
  std::function<int(ScanBedAnalysis&)> assignRegionSpecificVariables;
  // The steps of the shaping sequence, in its order.
  std::function<int(ScanBedAnalysis&)> createAppropriateCompositeTextRegions;
  std::function<int(ScanBedAnalysis&)> findAndCreateRationalizableTextComposites;
  std::function<int(ScanBedAnalysis&)> rectangularizeAppropriatePhotoRegions;
  std::function<int(ScanBedAnalysis&)> handleHorizontalAndVerticalRules;
  std::function<int(ScanBedAnalysis&)> mergeAssociatedTableHeadersWithTables;
  std::function<int(ScanBedAnalysis&)> assignDrawingRegionModalities;
  std::function<int(ScanBedAnalysis&)> determineJunkRegionsViaAssociationWithLargerRegions;
  std::function<int(ScanBedAnalysis&)> handleJunkRegions;
  std::function<int(ScanBedAnalysis&)> clusterProbableTextTitles;
  std::function<int(ScanBedAnalysis&)> rectangularizeAppropriateTextRegions;
  std::function<int(ScanBedAnalysis&)> reconsiderRectangularTextBlocksBasedOnTheirGaps;
  std::function<int(ScanBedAnalysis&)> fitTextRegionsToTheirInk;
  std::function<int(ScanBedAnalysis&)> expandAppropriateRegionsToCreateWhitespaceBorders;
};

using ScanBedRegionalizationStep = std::function<int(ScanBedAnalysis&)> ScanBedRegionalizationStepReplacements::*;

// Runs the replacement set for `which`, else `step`; the result is stored
// in the analysis's `status` and returned.
int RunScanBedRegionalizationStep(ScanBedAnalysis& a, ScanBedRegionalizationStep which,
                                  int (ScanBedAnalysis::*step)());

void SetScanBedRegionalizationStepReplacementsForTests(ScanBedRegionalizationStepReplacements replacements);
void ResetScanBedRegionalizationStepReplacementsForTests();
