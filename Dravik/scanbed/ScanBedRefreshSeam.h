// Stand-ins for the closing steps the meta-zoning refresh runs, for the
// refresh's tests: a step with a replacement set runs the replacement in its
// place. Empty by default; the reset hook clears them again. The refresh
// reads them without a lock: set and reset them only while no analysis runs
// (see ReplacementHook).
#pragma once

#include <functional>

class ScanBedAnalysis;

struct ScanBedRefreshStepReplacements {
  std::function<int(ScanBedAnalysis&)> mergeAssociatedTableHeadersWithTables;
  std::function<int(ScanBedAnalysis&)> assignDrawingRegionModalities;
  std::function<int(ScanBedAnalysis&)> determineJunkRegionsViaAssociationWithLargerRegions;
  std::function<int(ScanBedAnalysis&)> handleJunkRegions;
  std::function<int(ScanBedAnalysis&)> rectangularizeAppropriateTextRegions;
  std::function<int(ScanBedAnalysis&)> colorDetectionAndAssignment;
  std::function<int(ScanBedAnalysis&)> recreateHistogramsForPhotos;
};

void SetScanBedRefreshStepReplacementsForTests(ScanBedRefreshStepReplacements replacements);
void ResetScanBedRefreshStepReplacementsForTests();
