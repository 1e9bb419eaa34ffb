// The eleven-value normalisation of score sets and the provisional region
// types taken from the probabilities.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "tests/Dravik/fixtures/RegionLists.h"
#include "tests/Dravik/scanbed/SegmentedPages.h"

namespace {

using dravik_test::RegionList;

// The vector is a copy whose elements the method rescales in place through its reference
// parameters, so returning it hands back the result. The padding to eleven lets a case list only
// its leading types; the rest enter as 0.
std::vector<double> Normalised(std::vector<double> p) {
  p.resize(11, 0.0);
  ScanBedAnalysis a;
  EXPECT_EQ(0, a.EnsureUnityPValueAssigned(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10]));
  return p;
}

TEST(ScanBedRegionTypes, ElevenValueNormalisation) {
  // `nextafter` gives the largest double below 0.000001, so the two values are neighbours and the
  // cases pin the limit itself: 0.000001 is kept and its neighbour is dropped.
  const double tiny = 0.000001, belowTiny = std::nextafter(0.000001, 0.0);
  struct Case {
    const char* what;
    std::vector<double> in, out;
  };
  const double eleventh = 1.0 / 11.0;
  // What survives is divided by its sum. For {-0.3, 0.6, 0.2} the first becomes 0, the sum is 0.8,
  // and the results are 0.6 / 0.8 = 0.75 and 0.2 / 0.8 = 0.25. When nothing survives there is no
  // sum to divide by, and each type gets 1/11.
  const Case cases[] = {
      {"nothing left: 1/11 each", {}, std::vector<double>(11, eleventh)},
      {"below 1e-6 only: 1/11 each", {belowTiny, belowTiny}, std::vector<double>(11, eleventh)},
      {"exactly 1e-6 stays", {tiny, 0.5}, {tiny / (0.5 + tiny), 0.5 / (0.5 + tiny)}},
      {"just below 1e-6 goes before the sum", {belowTiny, 0.5}, {0.0, 1.0}},
      {"negative values count as 0", {-0.3, 0.6, 0.2}, {0.0, 0.75, 0.25}},
      {"type order, equation last", {0, 0, 0, 0, 0, 0, 0, 0, 0, 1.0, 3.0}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0.25, 0.75}},
  };
  for (const Case& c : cases) {
    std::vector<double> want = c.out;
    // Types a case does not list must come out as 0, so they are compared too.
    want.resize(11, 0.0);
    const std::vector<double> got = Normalised(c.in);
    for (int t = 0; t < 11; ++t) EXPECT_NEAR(got[t], want[t], 1e-12) << c.what << ", type " << t;
  }
}

TEST(ScanBedRegionTypes, ElevenValuesLeaveTheUntypedOneAlone) {
  ScanBedRegion r;
  r.textPValue = 2.0;
  r.extraPValue = 0.5;
  ScanBedAnalysis a;
  // The extra score is not among the eleven arguments, so the text's 2.0 is the whole sum and
  // becomes exactly 2.0 / 2.0 = 1, while the 0.5 neither counts nor changes.
  a.EnsureUnityPValueAssigned(r.junkPValue, r.textPValue, r.photoPValue, r.drawingPValue, r.handwritingPValue,
                              r.cartoonPValue, r.tablePValue, r.graphPValue, r.businessGraphicPValue,
                              r.backgroundPValue, r.equationPValue);
  EXPECT_EQ(r.textPValue, 1.0);
  EXPECT_EQ(r.extraPValue, 0.5);
  // The region's own form counts twelve and falls back to 1/12.
  r.ResetStatistics();
  r.EnsureUnityPValueAssigned();
  EXPECT_NEAR(r.junkPValue, 1.0 / 12.0, 1e-15);
  EXPECT_NEAR(r.extraPValue, 1.0 / 12.0, 1e-15);
}

TEST(ScanBedRegionTypes, PresetTakesTheMostProbableEnabledType) {
  const unsigned all = kAllRegionTypesMask;
  const unsigned textAndPhoto = RegionTypeMaskBit(TEXT) | RegionTypeMaskBit(PHOTO);
  struct Case {
    const char* what;
    unsigned mask;
    std::vector<double> p;  // type order
    SCANBED_REGION_TYPE want;
  };
  // The probabilities stand at the index of their type, so a third value is the photo's. Equal
  // values go to the type tried first. Table, cartoon, graph and equation are no candidates: a 0.9
  // for table loses to 0.1 for text, and a mask of such types alone leaves no candidate, which
  // gives BACKGROUND.
  const Case cases[] = {
      {"largest wins", all, {0.1, 0.3, 0.5}, PHOTO},
      {"junk and text equal: junk", all, {0.4, 0.4}, JUNK},
      {"drawing and background equal: drawing", all, {0, 0, 0, 0.5, 0, 0, 0, 0, 0, 0.5}, DRAWING},
      {"all zero: the first enabled", all, {}, JUNK},
      {"all zero, text and photo only: text", textAndPhoto, {}, TEXT},
      {"junk larger but not enabled", textAndPhoto, {0.9, 0.04, 0.06}, PHOTO},
      {"table takes no part", all, {0, 0.1, 0, 0, 0, 0, 0.9}, TEXT},
      {"background beats handwriting", all, {0, 0, 0, 0, 0.3, 0, 0, 0, 0, 0.6}, BACKGROUND},
      {"mask 64: background whatever the values", RegionTypeMaskBit(TABLE), {0, 0.9, 0.1}, BACKGROUND},
      {"mask 0: background", 0u, {0.9}, BACKGROUND},
      {"cartoon, graph and equation only: background", RegionTypeMaskBit(CARTOON) | RegionTypeMaskBit(GRAPH) |
                                                           RegionTypeMaskBit(EQUATION),
       {0.9}, BACKGROUND},
  };
  for (const Case& c : cases) {
    ScanBedAnalysis a;
    RegionList list(a, 60, 40);
    list.Rect(0, 0, 60, 40).Background().P(BACKGROUND, 1.0);
    // No case wants EQUATION, so a region the step failed to type would show up as a mismatch.
    list.Rect(5, 5, 20, 20).PValues({}).Type(EQUATION);
    for (int t = 0; t < static_cast<int>(c.p.size()); ++t) *TypedProbability(*list[1], t) = c.p[t];
    a.regionTypeMask = c.mask;
    EXPECT_EQ(0, a.PresetRegionTypesPriorToCompositeRegionConsideration());
    EXPECT_EQ(list[1]->regionType, c.want) << c.what;
    // Every region is typed, the background too.
    if (c.mask == all) {
      // Checked under the full mask alone, because a narrower one such as text and photo does not
      // enable BACKGROUND for the page either.
      EXPECT_EQ(list[0]->regionType, BACKGROUND) << c.what;
    }
  }
}

TEST(ScanBedRegionTypes, PresetPassesOverMissingRegions) {
  ScanBedAnalysis a;
  EXPECT_EQ(0, a.PresetRegionTypesPriorToCompositeRegionConsideration());  // no list
  RegionList list(a, 60, 40);
  list.Rect(5, 5, 20, 20).P(TEXT, 1.0);
  list.Rect(25, 5, 40, 20).P(PHOTO, 1.0);
  // The slot is emptied but `regionCount` still covers it, so the step has to skip the null entry
  // and go on to type region 1.
  AnalysisDestroy(a.regions[0]);
  a.regions[0] = nullptr;
  a.regionTypeMask = kAllRegionTypesMask;
  EXPECT_EQ(0, a.PresetRegionTypesPriorToCompositeRegionConsideration());
  EXPECT_EQ(list[1]->regionType, PHOTO);
}

// The preset over segmented pages scored as the finders would: the type
// segmentation gave wins when it scores highest; a tie with junk goes to
// junk unless junk is not enabled; unscored regions all become junk; a
// mask without the preset's types makes everything background.
TEST(ScanBedRegionTypes, PresetOnSegmentedPages) {
  const unsigned all = kAllRegionTypesMask, noJunk = all & ~RegionTypeMaskBit(JUNK);
  struct Case {
    const char* what;
    // With 0.7 junk holds 0.3 and loses; with 0.5 both hold the same and the tie rule decides.
    double share;  // of the segmented type; junk has the rest; 0: unscored
    unsigned mask;
    int want;  // -1: the segmented type
  };
  const Case cases[] = {
      {"scored", 0.7, all, -1},
      {"tied with junk", 0.5, all, JUNK},
      {"tied with junk, junk not enabled", 0.5, noJunk, -1},
      {"unscored", 0.0, all, JUNK},
      {"mask 64", 0.7, RegionTypeMaskBit(TABLE), BACKGROUND},
  };
  for (int dpi : {75, 150})
    for (bool quarter : {false, true}) {
      dravik_test::Page page(dpi, 0.0, quarter);
      dravik_test::Segmented s(page);
      ScanBedAnalysis& a = s.a;
      ASSERT_GE(a.regionCount, 3);
      // Saved before the first case, since every preset overwrites `regionType` and the later
      // cases still need the segmentation's answer.
      std::vector<SCANBED_REGION_TYPE> segmented;
      for (int i = 0; i < a.regionCount; ++i) segmented.push_back(a.regions[i]->regionType);
      for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << dpi << " dpi, " << (quarter ? "quarter, " : "") << c.what);
        if (c.share > 0.0) {
          // The scores are dealt out by the type each region has at that moment, so the segmented
          // types must be back in place first; otherwise a case would score the outcome of the one
          // before it.
          for (int i = 0; i < a.regionCount; ++i) a.regions[i]->regionType = segmented[static_cast<std::size_t>(i)];
          dravik_test::ScoreBySegmentedType(a, c.share);
        } else {
          // All probabilities are cleared here, so the types left by the case before do not matter
          // and are not restored.
          for (int i = 0; i < a.regionCount; ++i) dravik_test::RegionSpec(*a.regions[i], i).PValues({});
        }
        a.regionTypeMask = c.mask;
        ASSERT_EQ(0, a.PresetRegionTypesPriorToCompositeRegionConsideration());
        for (int i = 0; i < a.regionCount; ++i)
          EXPECT_EQ(static_cast<int>(a.regions[i]->regionType),
                    c.want == -1 ? static_cast<int>(segmented[static_cast<std::size_t>(i)]) : c.want)
              << i;
      }
    }
}

}  // namespace
