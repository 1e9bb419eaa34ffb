// The shaping sequence of the regionalization phase: after the final type
// choice the region list is reshaped by a fixed order of steps (composite
// text, photo rectangles, rules, table headers, drawing modalities, junk,
// titles and text blocks, text fitted to its ink, whitespace borders). The
// composite and the title steps need more than one region. The first step
// to fail ends the sequence; the list keeps what that step left.
#include <cstddef>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/scanbed/ScanBedRegionalizationSeam.h"

namespace {

using R = ScanBedRegionalizationStepReplacements;

struct ShapingStep {
  ScanBedRegionalizationStep which;
  int (ScanBedAnalysis::*step)();
};

// Runs the steps in order; -1 as soon as one fails.
template <std::size_t N>
int RunShapingSteps(ScanBedAnalysis& a, const ShapingStep (&steps)[N]) {
  for (const ShapingStep& s : steps)
    if (RunScanBedRegionalizationStep(a, s.which, s.step) == -1) return -1;
  return 0;
}

}  // namespace

int ScanBedAnalysis::RegionalizationShapingSequence() {
  const auto manyRegions = [this] { return regions != nullptr && regionCount > 1; };
  static constexpr ShapingStep kCompositeText[] = {
      {&R::createAppropriateCompositeTextRegions, &ScanBedAnalysis::CreateAppropriateCompositeTextRegions},
      {&R::findAndCreateRationalizableTextComposites, &ScanBedAnalysis::FindAndCreateRationalizableTextComposites},
  };
  static constexpr ShapingStep kTypedShapes[] = {
      {&R::rectangularizeAppropriatePhotoRegions, &ScanBedAnalysis::RectangularizeAppropriatePhotoRegions},
      {&R::handleHorizontalAndVerticalRules, &ScanBedAnalysis::HandleHorizontalAndVerticalRules},
      {&R::mergeAssociatedTableHeadersWithTables, &ScanBedAnalysis::MergeAssociatedTableHeadersWithTables},
      {&R::assignDrawingRegionModalities, &ScanBedAnalysis::AssignDrawingRegionModalities},
      {&R::determineJunkRegionsViaAssociationWithLargerRegions,
       &ScanBedAnalysis::DetermineJunkRegionsViaAssociationWithLargerRegions},
      {&R::handleJunkRegions, &ScanBedAnalysis::HandleJunkRegions},
  };
  static constexpr ShapingStep kTitlesAndBlocks[] = {
      {&R::clusterProbableTextTitles, &ScanBedAnalysis::ClusterProbableTextTitles},
      {&R::rectangularizeAppropriateTextRegions, &ScanBedAnalysis::RectangularizeAppropriateTextRegions},
      {&R::reconsiderRectangularTextBlocksBasedOnTheirGaps,
       &ScanBedAnalysis::ReconsiderRectangularTextBlocksBasedOnTheirGaps},
      {&R::fitTextRegionsToTheirInk, &ScanBedAnalysis::FitTextRegionsToTheirInk},
  };
  static constexpr ShapingStep kBorders[] = {
      {&R::expandAppropriateRegionsToCreateWhitespaceBorders,
       &ScanBedAnalysis::ExpandAppropriateRegionsToCreateWhitespaceBorders},
  };
  if (manyRegions() && RunShapingSteps(*this, kCompositeText) == -1) return -1;
  if (RunShapingSteps(*this, kTypedShapes) == -1) return -1;
  // Counted again: the steps above may have merged or dropped regions.
  if (manyRegions() && RunShapingSteps(*this, kTitlesAndBlocks) == -1) return -1;
  if (RunShapingSteps(*this, kBorders) == -1) return -1;
  return status = 0;
}
