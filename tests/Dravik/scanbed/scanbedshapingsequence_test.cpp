// The order and the conditions of the regionalization's shaping steps.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/scanbed/ScanBedRegionalizationSeam.h"
#include "tests/Dravik/scanbed/ShapingLists.h"

namespace {

using dravik_test::ShapingBed;
using R = ScanBedRegionalizationStepReplacements;

// Every shaping step and the region-specific variables replaced by a
// recorder writing the step's letter; `fail` names the step that returns
// -1, `shrink` the one after which only region 0 is left.
class ScanBedShapingSequence : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::vector<std::pair<char, ScanBedRegionalizationStep>> steps = {
        {'C', &R::createAppropriateCompositeTextRegions},
        {'R', &R::findAndCreateRationalizableTextComposites},
        {'P', &R::rectangularizeAppropriatePhotoRegions},
        {'H', &R::handleHorizontalAndVerticalRules},
        {'T', &R::mergeAssociatedTableHeadersWithTables},
        {'M', &R::assignDrawingRegionModalities},
        {'A', &R::determineJunkRegionsViaAssociationWithLargerRegions},
        {'J', &R::handleJunkRegions},
        {'L', &R::clusterProbableTextTitles},
        {'X', &R::rectangularizeAppropriateTextRegions},
        {'G', &R::reconsiderRectangularTextBlocksBasedOnTheirGaps},
        {'F', &R::fitTextRegionsToTheirInk},
        {'W', &R::expandAppropriateRegionsToCreateWhitespaceBorders},
        {'V', &R::assignRegionSpecificVariables},
    };
    R replacements;
    for (const auto& [letter, which] : steps)
      replacements.*which = [this, letter = letter](ScanBedAnalysis& a) {
        calls += letter;
        if (letter == shrink)
          while (a.regionCount > 1) ScanBedRegion::Remove(a.regions, a.regionCount - 1, a.regionCount);
        return letter == fail ? -1 : 7;  // any other value goes on
      };
    SetScanBedRegionalizationStepReplacementsForTests(std::move(replacements));
  }
  void TearDown() override { ResetScanBedRegionalizationStepReplacementsForTests(); }

  // A page and `others` text regions on it.
  void Regions(int others) {
    bed.list.Rect(0, 0, 400, 400).Background();
    for (int k = 0; k < others; ++k) bed.Typed(TEXT, 20, 20 + 30 * k, 200, 40 + 30 * k);
  }

  ShapingBed bed{400, 400};
  std::string calls;
  char fail = 0, shrink = 0;
};

TEST_F(ScanBedShapingSequence, StepsRunInOrderAndTheCompositeAndTitleStepsNeedTwoRegions) {
  struct Case {
    const char* what;
    int others;
    char shrink;
    const char* expected;
  };
  const Case cases[] = {
      {"several regions: every step", 2, 0, "CRPHTMAJLXGFW"},
      {"a single region skips steps 1 and 8", 0, 0, "PHTMAJW"},
      {"no region list at all", -1, 0, "PHTMAJW"},
      {"steps 1 to 7 leaving one region skip step 8", 2, 'J', "CRPHTMAJW"},
      {"the photo step leaving one region skips only step 8", 3, 'P', "CRPHTMAJW"},
      {"the composite step leaving one region still runs its partner", 2, 'C', "CRPHTMAJW"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ShapingBed fresh{400, 400};
    std::swap(bed.a.regions, fresh.a.regions);  // `fresh` frees the last list
    std::swap(bed.a.regionCount, fresh.a.regionCount);
    if (c.others >= 0) Regions(c.others);
    calls.clear();
    shrink = c.shrink;
    EXPECT_EQ(bed.a.RegionalizationShapingSequence(), 0);
    EXPECT_EQ(bed.a.status, 0);
    EXPECT_EQ(calls, c.expected);
  }
}

TEST_F(ScanBedShapingSequence, AFailingStepEndsTheSequenceAndThePhase) {
  const std::string all = "CRPHTMAJLXGFW";
  for (std::size_t k = 0; k < all.size(); ++k) {
    SCOPED_TRACE(std::string("failing step ") + all[k]);
    ShapingBed fresh{400, 400};
    std::swap(bed.a.regions, fresh.a.regions);  // `fresh` frees the last list
    std::swap(bed.a.regionCount, fresh.a.regionCount);
    Regions(2);
    bed.a.regionTypeMask = 2047;
    calls.clear();
    fail = all[k];
    EXPECT_EQ(bed.a.Regionalization(), -1);
    EXPECT_EQ(bed.a.status, -1);
    // Nothing after the failed step, nor the region-specific variables.
    EXPECT_EQ(calls, all.substr(0, k + 1));
  }
}

TEST_F(ScanBedShapingSequence, NestedAnalysisRunsNoShapingStep) {
  Regions(2);
  bed.a.regionTypeMask = 2047;
  bed.a.retuningRegionClustering = 1;
  EXPECT_EQ(bed.a.Regionalization(), 0);
  EXPECT_EQ(calls, "V");
  bed.a.retuningRegionClustering = 0;
  calls.clear();
  EXPECT_EQ(bed.a.Regionalization(), 0);
  EXPECT_EQ(calls, "CRPHTMAJLXGFWV");
}

TEST(ScanBedShapingSequenceSteps, TheRealStepsShapeAList) {
  // A page, a one-line text region, a table and a speck of junk: the junk
  // (on the page itself) is hidden and the table and the text line get
  // their borders.
  ShapingBed bed{400, 400, 300};
  bed.list.Rect(0, 0, 400, 400).Background();
  bed.Typed(TABLE, 100, 100, 200, 150, 4);
  bed.Typed(TEXT, 100, 250, 300, 270, 1);
  bed.Typed(JUNK, 350, 350, 353, 353);
  ASSERT_EQ(bed.a.RegionalizationShapingSequence(), 0);
  ASSERT_EQ(bed.a.regionCount, 4);
  EXPECT_EQ(bed.a.regions[3]->hidden, 1);
  EXPECT_EQ(bed.a.regions[1]->xMin, 91);
  EXPECT_EQ(bed.a.regions[2]->yMax, 279);
  dravik_test::ExpectConsistentList(bed.a, "after the sequence");
}

}  // namespace
