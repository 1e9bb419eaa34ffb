#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "Dravik/mapkit/AnalysisLists.h"
#include "Dravik/mapkit/AnalysisObjects.h"
#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/scanbed/ScanBedRegionalizationSeam.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

namespace {

// Eleven probabilities in type order, junk first.
using Probabilities = std::array<double, 11>;

void SetProbabilities(ScanBedRegion& r, const Probabilities& p) {
  double* const fields[11] = {&r.junkPValue,       &r.textPValue,        &r.photoPValue,
                              &r.drawingPValue,    &r.handwritingPValue, &r.cartoonPValue,
                              &r.tablePValue,      &r.graphPValue,       &r.businessGraphicPValue,
                              &r.backgroundPValue, &r.equationPValue};
  for (int t = 0; t < 11; ++t) *fields[t] = p[static_cast<std::size_t>(t)];
}

struct Box {
  int xMin, yMin, xMax, yMax;
};

// A region list of the given boxes and probabilities, with the two steps
// after the type choice replaced by recorders.
class ScanBedRegionalization : public ::testing::Test {
 protected:
  void SetUp() override {
    ScanBedRegionalizationStepReplacements steps;
    steps.shapingSequence = [this](ScanBedAnalysis&) {
      calls += "S";
      return fail == 'S' ? -1 : 0;
    };
    steps.assignRegionSpecificVariables = [this](ScanBedAnalysis&) {
      calls += "V";
      return fail == 'V' ? -1 : 0;
    };
    SetScanBedRegionalizationStepReplacementsForTests(steps);
  }
  void TearDown() override { ResetScanBedRegionalizationStepReplacementsForTests(); }

  ScanBedRegion& Add(const Box& b, const Probabilities& p, int hidden = 0) {
    if (a.regions == nullptr) {
      a.regions = AnalysisNew<ScanBedRegion*>(16);
      for (int i = 0; i < 16; ++i) a.regions[i] = nullptr;
    }
    ScanBedRegion* r = AnalysisCreate<ScanBedRegion>();
    r->xMin = b.xMin, r->yMin = b.yMin, r->xMax = b.xMax, r->yMax = b.yMax, r->hidden = hidden;
    SetProbabilities(*r, p);
    a.regions[a.regionCount++] = r;
    return *r;
  }
  void ClearRegions() { ReleaseAnalysisList(a.regions, a.regionCount); }
  std::vector<int> Types() const {
    std::vector<int> out;
    for (int i = 0; i < a.regionCount; ++i) out.push_back(a.regions[i]->regionType);
    return out;
  }
  std::array<int, 4> ContentBox() const { return {a.contentXMin, a.contentYMin, a.contentXMax, a.contentYMax}; }

  ScanBedAnalysis a;
  std::string calls;
  char fail = 0;
};

constexpr unsigned kText = 1u << TEXT, kPhoto = 1u << PHOTO, kJunk = 1u << JUNK;

TEST_F(ScanBedRegionalization, TypeIsTheMostProbableEnabledType) {
  struct Case {
    std::string name;
    unsigned mask;
    Probabilities p;
    int expected;
  };
  const std::vector<Case> cases = {
      {"no type enabled", 0, {0, 0.9, 0.1}, BACKGROUND},
      {"only bits above bit 10", 2048, {0, 0.9, 0.1}, BACKGROUND},
      {"bits above bit 10 are ignored", 2048 | kPhoto, {0, 0.9, 0.1}, PHOTO},
      {"all enabled", 2047, {0.1, 0.2, 0.6, 0.1}, PHOTO},
      {"equal probabilities: the lowest enabled type",
       kText | kPhoto | (1u << TABLE),
       {0, 0.25, 0.25, 0, 0, 0, 0.25, 0.25},
       TEXT},
      {"all zero: the lowest enabled type", (1u << DRAWING) | (1u << EQUATION), {}, DRAWING},
      {"a larger junk probability never wins disabled", kText | kPhoto, {0.8, 0.05, 0.15}, PHOTO},
      {"text over photo", kText | kPhoto, {0.8, 0.15, 0.05}, TEXT},
      {"a single enabled type wins with nothing", 1u << EQUATION, {0.5, 0.5}, EQUATION},
      {"junk when enabled and largest", kJunk | kText, {0.8, 0.2}, JUNK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearRegions();
    a.regionTypeMask = c.mask;
    Add({0, 0, 10, 10}, c.p);
    Add({0, 0, 10, 10}, c.p, 1);  // hidden regions are typed too
    calls.clear();
    ASSERT_EQ(a.Regionalization(), 0);
    EXPECT_EQ(Types(), (std::vector<int>{c.expected, c.expected}));
    EXPECT_EQ(calls, "SV");  // the shaping runs even when no type is enabled
  }
}

TEST_F(ScanBedRegionalization, ContentBoxCoversTheVisibleContent) {
  a.regionTypeMask = 2047;
  const Probabilities background{0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, junk{1}, text{0, 1}, photo{0, 0, 1};
  Add({0, 0, 200, 300}, background);
  Add({5, 5, 8, 8}, junk);
  Add({150, 10, 190, 20}, text, 1);
  ASSERT_EQ(a.Regionalization(), 0);
  EXPECT_EQ(ContentBox(), (std::array<int, 4>{0, 0, 0, 0}));

  Add({40, 60, 90, 100}, photo);
  Add({20, 120, 180, 130}, text);
  a.contentXMin = 7;
  ASSERT_EQ(a.Regionalization(), 0);
  EXPECT_EQ(ContentBox(), (std::array<int, 4>{20, 60, 180, 130}));
}

TEST_F(ScanBedRegionalization, NestedAnalysisSkipsTheShaping) {
  a.regionTypeMask = 2047;
  Add({10, 10, 20, 20}, Probabilities{0, 1});
  a.retuningRegionClustering = 1;
  ASSERT_EQ(a.Regionalization(), 0);
  EXPECT_EQ(calls, "V");
  EXPECT_EQ(Types(), (std::vector<int>{TEXT}));
  EXPECT_EQ(ContentBox(), (std::array<int, 4>{10, 10, 20, 20}));
}

TEST_F(ScanBedRegionalization, AFailingStepStopsThePhase) {
  a.regionTypeMask = 2047;
  Add({10, 10, 20, 20}, Probabilities{0, 1});
  a.contentXMin = 77;
  fail = 'S';
  EXPECT_EQ(a.Regionalization(), -1);
  EXPECT_EQ(calls, "S");
  EXPECT_EQ(a.status, -1);
  fail = 'V';
  calls.clear();
  EXPECT_EQ(a.Regionalization(), -1);
  EXPECT_EQ(calls, "SV");
  EXPECT_EQ(a.contentXMin, 77);  // the box is not reached
}

TEST_F(ScanBedRegionalization, NoRegionsGiveAnEmptyBox) {
  a.regionTypeMask = 2047;
  a.contentXMax = 5;
  ASSERT_EQ(a.Regionalization(), 0);
  EXPECT_EQ(ContentBox(), (std::array<int, 4>{0, 0, 0, 0}));
}

TEST(ScanBedIdleFinders, DoNothing) {
  ScanBedAnalysis a;
  a.status = -1;
  EXPECT_EQ(a.FindHandwriting(), 0);
  EXPECT_EQ(a.FindEquation(), 0);
  EXPECT_EQ(a.RationalizeUnsmoothPhotoBorders(), 0);
  EXPECT_EQ(a.status, 0);
  // Without replacements the two later steps are stand-ins that succeed.
  EXPECT_EQ(a.RegionalizationShapingSequence(), 0);
  EXPECT_EQ(a.AssignRegionSpecificVariables(), 0);
}

}  // namespace
