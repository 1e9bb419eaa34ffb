// Stand-ins for the two steps the regionalization phase runs after the type
// choice, for the phase's tests: a step with a replacement set runs the
// replacement in its place. Empty by default; the reset hook clears them.
#pragma once

#include <functional>

class ScanBedAnalysis;

struct ScanBedRegionalizationStepReplacements {
  std::function<int(ScanBedAnalysis&)> shapingSequence;
  std::function<int(ScanBedAnalysis&)> assignRegionSpecificVariables;
};

void SetScanBedRegionalizationStepReplacementsForTests(ScanBedRegionalizationStepReplacements replacements);
void ResetScanBedRegionalizationStepReplacementsForTests();
