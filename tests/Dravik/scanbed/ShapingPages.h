// For the end-to-end tests of the regionalization's shaping steps: a
// painted bed taken through mapping, segmentation and classification, then
// the regionalization's type choice, with the shaping sequence replaced by
// the steps under test (the region-specific variables are left alone).
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/scanbed/ScanBedRegionalizationSeam.h"
#include "tests/Dravik/fixtures/BedPainter.h"
#include "tests/Dravik/fixtures/ScanBedMaps.h"

namespace dravik_test {

// `steps` runs where the shaping sequence would; its result is the
// regionalization's.
inline int ShapePaintedBed(ScanBedAnalysis& a, BedPainter& bed, int dpi,
                           const std::function<int(ScanBedAnalysis&)>& steps) {
  if (MapPaintedBed(a, bed, dpi) != 0 || a.PerformSegmentation() != 0) return -1;
  a.regionTypeMask = kAllRegionTypesMask;
  if (a.PerformClassification() != 0) return -1;
  ScanBedRegionalizationStepReplacements replacements;
  replacements.shapingSequence = steps;
  replacements.assignRegionSpecificVariables = [](ScanBedAnalysis&) { return 0; };
  SetScanBedRegionalizationStepReplacementsForTests(replacements);
  const int result = a.Regionalization();
  ResetScanBedRegionalizationStepReplacementsForTests();
  return result;
}

}  // namespace dravik_test
