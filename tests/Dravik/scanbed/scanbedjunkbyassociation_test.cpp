// Small regions made junk because of the larger region they touch or lie on.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "tests/Dravik/scanbed/ShapingLists.h"

namespace {

using dravik_test::ShapingBed;

// The probabilities a region ends with when it is made junk with `weight`.
std::vector<double> JunkWith(double weight) {
  ShapingBed bed(100, 100);
  bed.Typed(TEXT, 10, 10, 20, 20).P(TEXT, 0.7).P(DRAWING, 0.3);
  EXPECT_EQ(bed.a.FormCompositeRegionFromASingleRegion(0, weight, JUNK), 0);
  std::vector<double> p;
  for (int t = 0; t < kRegionTypeCount; ++t) p.push_back(*TypedProbability(*bed.a.regions[0], t));
  return p;
}

// Region 0 the page; region 1 the large region, 100 ... 300 × 100 ... 300
// (40000 pixels), of `type`; region 2 the small one.
std::unique_ptr<ShapingBed> LargeAndSmall(SCANBED_REGION_TYPE type, int outlining, std::vector<int> small) {
  auto bed = std::make_unique<ShapingBed>(400, 400);
  bed->list.Rect(0, 0, 400, 400).Background();
  bed->Typed(type, 100, 100, 300, 300, 3).Outlining(outlining);
  bed->Typed(TEXT, small[0], small[1], small[2], small[3]).P(TEXT, 0.7).P(DRAWING, 0.3);
  return bed;
}

TEST(ScanBedJunkByAssociation, SmallRegionsOnOrBesideLargerOnes) {
  struct Case {
    const char* what;
    SCANBED_REGION_TYPE type;
    int outlining;
    std::vector<int> small;
    double weight;  // 0: stays
  };
  const Case cases[] = {
      // 20 × 10: 60 % on the table, 0.5 % of it.
      {"60 % on a table", TABLE, 0, {288, 150, 308, 160}, 0.06},
      // 20 × 10: 30 % on it and at most 1 % of it.
      {"30 % on a table, small", TABLE, 0, {294, 150, 314, 160}, 0.06},
      // 36 × 3, 12 times longer than wide, a fifth on it.
      {"a sliver less than a quarter on a table", TABLE, 0, {293, 150, 329, 153}, 0.06},
      {"a sliver 9 times longer, under a quarter on it", TABLE, 0, {294, 150, 320, 153}, 0.0},
      // 60 × 20 (3 % of the table), 30 % on it: too large for the second rule.
      {"30 % on a table, large", TABLE, 0, {282, 150, 342, 170}, 0.0},
      {"60 % on text, small", TEXT, 0, {288, 150, 308, 160}, 0.06},
      // 60 × 20: 3 % of the text region.
      {"60 % on text, over 1 % of it", TEXT, 0, {264, 150, 324, 170}, 0.0},
      {"30 % on text, small", TEXT, 0, {294, 150, 314, 160}, 0.0},
      {"beside a table, not on it", TABLE, 0, {301, 150, 321, 160}, 0.0},
      // Frames: specks touching them, at most 2 % of a table frame.
      {"a speck touching a table frame", TABLE, 1, {300, 150, 320, 160}, 0.05},
      {"a speck touching another frame", PHOTO, 1, {300, 150, 320, 160}, 0.0},
      {"a speck near a table frame", TABLE, 1, {302, 150, 322, 160}, 0.0},
      // 40 × 25 = 1000 pixels, 2.5 % of the frame.
      {"too large for a table frame", TABLE, 1, {300, 150, 340, 175}, 0.0},
  };
  for (const Case& c : cases) {
    std::unique_ptr<ShapingBed> bed = LargeAndSmall(c.type, c.outlining, c.small);
    ASSERT_EQ(bed->a.DetermineJunkRegionsViaAssociationWithLargerRegions(), 0) << c.what;
    const ScanBedRegion& r = *bed->a.regions[2];
    if (c.weight == 0.0) {
      EXPECT_EQ(r.regionType, TEXT) << c.what;
      EXPECT_EQ(r.textPValue, 0.7) << c.what;
      continue;
    }
    EXPECT_EQ(r.regionType, JUNK) << c.what;
    const std::vector<double> want = JunkWith(c.weight);
    for (int t = 0; t < kRegionTypeCount; ++t) EXPECT_NEAR(TypedProbability(r, t), want[t], 1e-9) << c.what;
    EXPECT_EQ(bed->a.regions[1]->regionType, c.type) << c.what;
  }
}

TEST(ScanBedJunkByAssociation, JunkIsNeitherJudgedNorJudgedAgain) {
  // A region made junk no longer makes the regions on it junk, and hidden,
  // background and junk regions are never judged.
  struct Case {
    const char* what;
    SCANBED_REGION_TYPE smallType;
    int hidden;
    bool judged;
  };
  const Case cases[] = {{"text", TEXT, 0, true},
                        {"hidden text", TEXT, 1, false},
                        {"a background", BACKGROUND, 0, false},
                        {"junk already", JUNK, 0, false}};
  for (const Case& c : cases) {
    std::unique_ptr<ShapingBed> bed = LargeAndSmall(TABLE, 0, {288, 150, 308, 160});
    bed->list[2].Type(c.smallType).Hidden(c.hidden);
    // A speck 60 % on the small region, which is 200 pixels: 1 % of it is 2.
    bed->Typed(TEXT, 305, 152, 306, 154).P(TEXT, 1.0);
    ASSERT_EQ(bed->a.DetermineJunkRegionsViaAssociationWithLargerRegions(), 0) << c.what;
    EXPECT_EQ(bed->a.regions[2]->regionType == JUNK, c.judged || c.smallType == JUNK) << c.what;
    EXPECT_EQ(bed->a.regions[2]->textPValue != 0.7, c.judged) << c.what;
    // The speck lies wholly beside the table.
    EXPECT_EQ(bed->a.regions[3]->regionType, TEXT) << c.what;
  }
}

TEST(ScanBedJunkByAssociation, RegionsThatCannotBeMeasuredArePassedOver) {
  for (int fault = 0; fault < 3; ++fault) {
    std::unique_ptr<ShapingBed> bed = LargeAndSmall(TABLE, 0, {288, 150, 308, 160});
    ScanBedRegion& r = *bed->a.regions[fault == 2 ? 1 : 2];
    if (fault == 0) r.parentRegionIndex = -5;
    if (fault == 1) r.xMax = r.xMin;
    if (fault == 2) r.vertexCount = 3;
    ASSERT_EQ(bed->a.DetermineJunkRegionsViaAssociationWithLargerRegions(), 0) << fault;
    EXPECT_EQ(bed->a.regions[2]->regionType, TEXT) << fault;
  }
}

TEST(ScanBedJunkByAssociation, AllocationFailures) {
  const int failed = dravik_test::FailEachAllocationOfStep(
      [] { return LargeAndSmall(TABLE, 0, {288, 150, 308, 160}); },
      [](ScanBedAnalysis& a) { return a.DetermineJunkRegionsViaAssociationWithLargerRegions(); });
  EXPECT_GE(failed, 0);
}

}  // namespace
