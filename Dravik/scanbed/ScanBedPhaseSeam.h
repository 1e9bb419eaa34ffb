// Stand-ins for the three later phases of the scan-bed analysis, for the
// driver's tests: a phase with a replacement set runs the replacement in its
// place. Empty by default; the reset hook clears them again. The driver
// reads them without a lock: set and reset them only while no analysis runs
// (see ReplacementHook).
#pragma once

#include <functional>

class ScanBedAnalysis;

struct ScanBedPhaseReplacements {
  std::function<int(ScanBedAnalysis&)> segmentation;
  std::function<int(ScanBedAnalysis&)> classification;
  std::function<int(ScanBedAnalysis&)> regionalization;
};

void SetScanBedPhaseReplacementsForTests(ScanBedPhaseReplacements replacements);
void ResetScanBedPhaseReplacementsForTests();
