// Declaring what regions are: one region's type made dominant, and a
// composite appended for a cluster of regions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "tests/Dravik/fixtures/AllocationFailures.h"
#include "tests/Dravik/fixtures/RegionLists.h"
#include "tests/Dravik/scanbed/SegmentedPages.h"

namespace {

using dravik_test::RegionList;

// The position in the result is the region type's number, so callers can index it with TEXT or
// TABLE. For a const region TypedProbability yields the value itself; for a mutable one, as in the
// test below, it yields a pointer to write through.
std::vector<double> Eleven(const ScanBedRegion& r) {
  std::vector<double> p;
  for (int t = 0; t < kRegionTypeCount; ++t) p.push_back(TypedProbability(r, t));
  return p;
}

// The chosen type is raised to weight x sum + maximum, and then all values are divided by the new
// sum. For text 0.6 and photo 0.4 the table becomes 0.05 x 1.0 + 0.6 = 0.65 and the sum 1.65. When
// the chosen type already has a value it is replaced, not added to: text 0.8 becomes 0.85 and the
// sum 1.05. A number outside the types raises nothing, so only the division is left: 0.3 / 0.4 =
// 0.75.
TEST(ScanBedCompositeRegions, SingleRegionTypeMadeDominant) {
  struct Case {
    const char* what;
    std::vector<double> in;  // type order
    double weight;
    int type;
    std::vector<double> out;
  };
  const double table = 0.65 / 1.65;
  const Case cases[] = {
      {"all zero: the type alone", {}, 0.05, TEXT, {0, 1.0}},
      {"text 0.6, photo 0.4 made a table", {0, 0.6, 0.4}, 0.05, TABLE, {0, 0.6 / 1.65, 0.4 / 1.65, 0, 0, 0, table}},
      {"type 11 only normalises", {0, 0.3, 0.1}, 0.05, 11, {0, 0.75, 0.25}},
      {"type -1 only normalises", {0, 0.3, 0.1}, 0.05, -1, {0, 0.75, 0.25}},
      {"the type already strongest", {0, 0.8, 0.2}, 0.05, TEXT, {0, 0.85 / 1.05, 0.2 / 1.05}},
      {"a negative maximum counts as 0", {-0.5, -0.2}, 0.05, PHOTO, {0, 0, 1.0}},
  };
  for (const Case& c : cases) {
    ScanBedAnalysis a;
    RegionList list(a, 60, 40);
    // DRAWING and 0.25 are markers: the call may change the eleven probabilities but neither the
    // region's type nor its extraPValue, and both are checked at the end of the loop.
    list.Rect(5, 5, 30, 30).PValues({}).Type(DRAWING)->extraPValue = 0.25;
    for (int t = 0; t < static_cast<int>(c.in.size()); ++t) *TypedProbability(*list[0], t) = c.in[t];
    ASSERT_EQ(0, a.FormCompositeRegionFromASingleRegion(0, c.weight, static_cast<SCANBED_REGION_TYPE>(c.type)));
    std::vector<double> want = c.out;
    // The cases list only the leading types; the rest must come out as 0.
    want.resize(11, 0.0);
    const std::vector<double> got = Eleven(*list[0]);
    for (int t = 0; t < 11; ++t) EXPECT_NEAR(got[t], want[t], 1e-12) << c.what << ", type " << t;
    EXPECT_EQ(list[0]->regionType, DRAWING) << c.what;
    EXPECT_EQ(list[0]->extraPValue, 0.25) << c.what;
  }
  // The rounded figures.
  ScanBedAnalysis a;
  RegionList list(a, 60, 40);
  list.Rect(5, 5, 30, 30).P(TEXT, 0.6).P(PHOTO, 0.4);
  ASSERT_EQ(0, a.FormCompositeRegionFromASingleRegion(0, 0.05, TABLE));
  EXPECT_NEAR(list[0]->textPValue, 0.364, 0.0005);
  EXPECT_NEAR(list[0]->photoPValue, 0.242, 0.0005);
  EXPECT_NEAR(list[0]->tablePValue, 0.394, 0.0005);
}

TEST(ScanBedCompositeRegions, SingleFormRefusesAnIndexOutsideTheList) {
  ScanBedAnalysis a;
  EXPECT_EQ(-1, a.FormCompositeRegionFromASingleRegion(0, 0.05, TEXT));  // no list
  RegionList list(a, 60, 40);
  list.Rect(5, 5, 30, 30).P(PHOTO, 0.5);
  // Index 1 is the nearest miss, one past the only region. The probability is checked after each
  // refusal to show that nothing was written.
  for (int index : {-1, 1, 1000}) {
    EXPECT_EQ(-1, a.FormCompositeRegionFromASingleRegion(index, 0.05, TEXT)) << index;
    EXPECT_EQ(list[0]->photoPValue, 0.5);
  }
}

// A 75-dpi letter bed: a background (outlining when asked), two text
// members of cluster 0, a photo in no cluster and a third member of cluster
// 0 that the caller may leave out by `consideredCount`.
struct ClusterBed {
  // The list is built on the analysis, so the analysis must be declared first: members are
  // constructed in this order and destroyed in reverse.
  ScanBedAnalysis a;
  // Letter paper at 75 dpi: 8.5 x 75 = 637.5, rounded to 638, by 11 x 75 = 825.
  RegionList list{a, 638, 825};
  ClusterBed() {
    list.Rect(0, 0, 638, 825).Background(3);
    list.Rect(100, 100, 300, 130).OnBackground(0).Type(TEXT).Nonsolid().P(TEXT, 1.0);
    list.Rect(100, 140, 250, 170).OnBackground(0).Type(TEXT).Nonsolid().P(TEXT, 0.5).P(JUNK, 0.5);
    list.Rect(400, 400, 500, 500).OnBackground(0).Type(PHOTO).P(PHOTO, 1.0);
    list.Rect(100, 180, 200, 200).OnBackground(0).Type(TEXT).Nonsolid().P(TEXT, 1.0);
    // One id for each region in list order, with -1 for a region in no cluster. Regions 1, 2 and 4
    // are therefore the members.
    list.SetClusters({-1, 0, 0, -1, 0});
  }
  // The defaults describe the successful call, and each test overrides only what it is about. The
  // order here differs from that of the call itself, which takes the considered count before the
  // seed and the skew after the type.
  int Form(int seed = 1, int considered = 5, double skew = 0.0, int lineInfo = 3, int orientation = 0,
           int background = 0, double left = 100, double right = 300, double top = 100, double bottom = 200) {
    return a.FormCompositeRegionFromAClusterOfRegions(lineInfo, 15, considered, seed, 0.05, TABLE, skew, orientation,
                                                      background, left, right, top, bottom);
  }
};

TEST(ScanBedCompositeRegions, ClusterCompositeIsAppendedAndOwnsItsMembers) {
  ClusterBed bed;
  // The pointer is taken before the call to show that appending moves no region object, even if
  // the array that lists them has to grow.
  ScanBedRegion* second = bed.a.regions[2];
  ASSERT_EQ(0, bed.Form());
  ASSERT_EQ(bed.a.regionCount, 6);
  EXPECT_EQ(bed.a.regions[2], second);  // regions stay where they were
  const ScanBedRegion& c = *bed.a.regions[5];
  // Skew 0: the rectangle from (left, top) to (right, bottom), first at
  // (left, bottom).
  EXPECT_EQ(std::vector<int>(c.xVertices, c.xVertices + 5), (std::vector<int>{100, 300, 300, 100, 100}));
  EXPECT_EQ(std::vector<int>(c.yVertices, c.yVertices + 5), (std::vector<int>{200, 200, 100, 100, 200}));
  EXPECT_EQ(c.vertexCount, 5);
  // The size is that of the new rectangle, 20000, not the members' total of 6000 + 4500 + 2000 =
  // 12500 pixels, which serves only as the weight of the mixture.
  EXPECT_EQ(c.sizeInPixels, 200 * 100);
  EXPECT_EQ(c.xMin, 100);
  EXPECT_EQ(c.xMax, 300);
  EXPECT_EQ(c.yMin, 100);
  EXPECT_EQ(c.yMax, 200);
  EXPECT_NE(c.scanLineRowEnds, nullptr);
  EXPECT_EQ(c.regionType, TABLE);
  EXPECT_EQ(c.isClusterComposite(), 1);
  EXPECT_EQ(c.composite, 1);
  EXPECT_EQ(c.zoned, 1);
  EXPECT_EQ(c.sourceIndex, 5);
  EXPECT_EQ(c.parentRegionIndex, 0);
  EXPECT_EQ(c.backgroundLevel, 3);
  EXPECT_EQ(c.isEnclosed, 0);  // the background is not outlining
  EXPECT_EQ(c.hasOwnerRegion(), 0);
  EXPECT_EQ(c.hidden, 0);
  EXPECT_EQ(c.isBackground, 0);
  EXPECT_EQ(c.isOutlining, 0);
  EXPECT_EQ(c.nonsolid, 1);
  EXPECT_EQ(c.textLineCount, 3);
  // 15 / 75 is 0.2 inch, which is 20 in hundredths of an inch.
  EXPECT_EQ(c.fontSize, 20);  // 15 pixels at 75 dpi
  EXPECT_EQ(c.orientationIsVertical(), 0);
  // Members 1, 2 and 4 (pixels 6000, 4500, 2000) mixed, table made dominant.
  const double text = 6000 + 2250 + 2000, junk = 2250, sum = text + junk, tableValue = 0.05 * sum + text;
  // Member 2 is half text and half junk, so its 4500 pixels give 2250 to each. Text is then 10250
  // and junk 2250, the table is raised to 0.05 x 12500 + 10250 = 10875, and the total is 23375.
  // That makes the table about 0.465, text 0.439 and junk 0.096.
  const double total = sum + tableValue;
  EXPECT_NEAR(c.textPValue, text / total, 1e-12);
  EXPECT_NEAR(c.junkPValue, junk / total, 1e-12);
  EXPECT_NEAR(c.tablePValue, tableValue / total, 1e-12);
  for (int m : {1, 2, 4}) {
    const ScanBedRegion& r = *bed.a.regions[m];
    EXPECT_EQ(r.hidden, 1) << m;
    EXPECT_EQ(r.outerRegionIndex, 5) << m;
    EXPECT_EQ(r.enclosingRegionIndex, 5) << m;
    EXPECT_EQ(r.parentRegionIndex, 5) << m;
    EXPECT_EQ(r.hasOwnerRegion(), 1) << m;
  }
  // The photo carries id -1, so it stays visible and keeps the background as its parent.
  EXPECT_EQ(bed.a.regions[3]->hidden, 0);
  EXPECT_EQ(bed.a.regions[3]->parentRegionIndex, 0);
  // The cluster arrays do not grow.
  EXPECT_EQ(bed.a.clusteredRegionCount, 5);
}

// Each case alters a fresh bed, forms the composite and looks only at the appended region. The
// default call is used unless the case is about one of its arguments.
TEST(ScanBedCompositeRegions, ClusterCompositeSettings) {
  using Change = std::function<void(ClusterBed&)>;
  using Check = std::function<void(const ScanBedRegion&)>;
  struct Case {
    const char* what;
    Change change;
    std::function<int(ClusterBed&)> form;
    Check check;
  };
  auto plain = [](ClusterBed& b) { return b.Form(); };
  const Case cases[] = {
      {"a solid member makes it solid", [](ClusterBed& b) { b.list[2].Nonsolid(0); }, plain,
       [](const ScanBedRegion& c) { EXPECT_EQ(c.nonsolid, 0); }},
      {"a later text-block piece makes it non-solid again",
       [](ClusterBed& b) {
         // Members are taken in list order and the last one with a say decides. Here member 1
         // makes the composite solid, member 2 is solid too but is a text-block piece and turns it
         // back, and member 4 is non-solid and changes nothing.
         b.list[1].Nonsolid(0);
         b.list[2].Nonsolid(0).TextBlockPart();
       },
       plain, [](const ScanBedRegion& c) { EXPECT_EQ(c.nonsolid, 1); }},
      {"a later solid member clears it again",
       [](ClusterBed& b) {
         // The reverse order of the case before: the text-block piece comes first, so the solid
         // member 4 has the last word.
         b.list[2].TextBlockPart();
         b.list[4].Nonsolid(0);
       },
       plain, [](const ScanBedRegion& c) { EXPECT_EQ(c.nonsolid, 0); }},
      {"a coloured member colours it", [](ClusterBed& b) { b.list[4].Color(); }, plain,
       [](const ScanBedRegion& c) {
         EXPECT_EQ(c.color, 1);
         EXPECT_EQ(c.colorMeasure, 2);
       }},
      {"no coloured member", [](ClusterBed&) {}, plain,
       [](const ScanBedRegion& c) {
         EXPECT_EQ(c.color, 0);
         EXPECT_EQ(c.colorMeasure, 0);
       }},
      {"an outlining background owns it", [](ClusterBed& b) { b.list[0].Outlining(); }, plain,
       [](const ScanBedRegion& c) {
         // Only an outlining background becomes the enclosing and outer region. With a plain one,
         // as in the previous test, the composite has a parent but no owner.
         EXPECT_EQ(c.enclosingRegionIndex, 0);
         EXPECT_EQ(c.outerRegionIndex, 0);
         EXPECT_EQ(c.isEnclosed, 1);
         EXPECT_EQ(c.hasOwnerRegion(), 1);
       }},
      {"a background beyond the considered regions", [](ClusterBed&) {},
       [](ClusterBed& b) { return b.Form(1, 5, 0.0, 3, 0, 7); },
       [](const ScanBedRegion& c) {
         // The index is stored as given, but with only 5 regions considered there is no region 7
         // to take a level from, so the level is 0.
         EXPECT_EQ(c.parentRegionIndex, 7);
         EXPECT_EQ(c.backgroundLevel, 0);
       }},
      {"an outlining member weighs with its box",
       [](ClusterBed& b) {
         // 200 x 30 box, but only a thin frame of pixels.
         b.list.SetOutline(*b.list[1], {100, 300, 300, 100, 100, 102, 102, 298, 298, 102, 100},
                           {100, 100, 130, 130, 100, 102, 128, 128, 102, 102, 100});
         // The frame covers only about 900 pixels, yet the member must count with its full box of
         // 200 x 30 = 6000. Raising the table scales photo and drawing alike, so their ratio still
         // shows the weights used.
         b.list[1].Outlining().PValues({0, 0, 1.0});
         b.list[2].PValues({0, 0, 0, 1.0});
         b.list[4].PValues({});
       },
       plain,
       [](const ScanBedRegion& c) {
         // photo 6000 against drawing 4500 (the member without values adds nothing).
         EXPECT_NEAR(c.photoPValue / c.drawingPValue, 6000.0 / 4500.0, 1e-9);
       }},
      {"no text lines: font size 0", [](ClusterBed&) {}, [](ClusterBed& b) { return b.Form(1, 5, 0.0, 0); },
       [](const ScanBedRegion& c) { EXPECT_EQ(c.fontSize, 0); }},
      {"unknown lines: the fresh font size", [](ClusterBed&) {}, [](ClusterBed& b) { return b.Form(1, 5, 0.0, -1); },
       [](const ScanBedRegion& c) {
         // Compared with a newly constructed region instead of a fixed number: a line count of -1
         // must leave the font size alone, whereas a count of 0 sets it to 0.
         EXPECT_EQ(c.fontSize, ScanBedRegion().fontSize);
         EXPECT_EQ(c.textLineCount, -1);
       }},
      {"orientation 90 is vertical", [](ClusterBed&) {}, [](ClusterBed& b) { return b.Form(1, 5, 0.0, 3, 90); },
       [](const ScanBedRegion& c) {
         EXPECT_EQ(c.orientation, 90);
         EXPECT_EQ(c.orientationIsVertical(), 1);
       }},
      {"orientation 180 is not", [](ClusterBed&) {}, [](ClusterBed& b) { return b.Form(1, 5, 0.0, 3, 180); },
       [](const ScanBedRegion& c) { EXPECT_EQ(c.orientationIsVertical(), 0); }},
      {"rounded half away from zero and clamped to the bed", [](ClusterBed&) {},
       [](ClusterBed& b) { return b.Form(1, 5, 0.0, 3, 0, 0, 99.5, 700.0, -20.0, 200.4); },
       [](const ScanBedRegion& c) {
         // 99.5 rounds up to 100 and 200.4 down to 200, while 700 is held to the bed's width of
         // 638 and -20 to 0.
         EXPECT_EQ(std::vector<int>(c.xVertices, c.xVertices + 5), (std::vector<int>{100, 638, 638, 100, 100}));
         EXPECT_EQ(std::vector<int>(c.yVertices, c.yVertices + 5), (std::vector<int>{200, 200, 0, 0, 200}));
       }},
      {"skewed: a turned rectangle", [](ClusterBed&) {}, [](ClusterBed& b) { return b.Form(1, 5, 0.1); },
       [](const ScanBedRegion& c) {
         EXPECT_EQ(c.skew, 0.1);
         // Bottom-left (100, 200) of the turned frame.
         const double t = std::tan(0.1), d = 1 + t * t;
         // This undoes u = x + t·y and v = y - t·x, so x = (u - t·v) / d and y = (v + t·u) / d.
         // With t about 0.1003 and d about 1.0101, the corner (100, 200) lands at 79.1 and 207.9,
         // that is (79, 208).
         EXPECT_EQ(c.xVertices[0], ScanBedAnalysis::RoundedValue((100 - 200 * t) / d));
         EXPECT_EQ(c.yVertices[0], ScanBedAnalysis::RoundedValue((200 + 100 * t) / d));
         EXPECT_EQ(c.xVertices[4], c.xVertices[0]);
         EXPECT_GT(c.yVertices[1], c.yVertices[0]);  // turned clockwise: the right end lower
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClusterBed bed;
    c.change(bed);
    ASSERT_EQ(0, c.form(bed));
    ASSERT_EQ(bed.a.regionCount, 6);
    c.check(*bed.a.regions[5]);
  }
}

// None of these is an error: the call returns 0 and leaves the list alone. That is different from
// the single form, which answers -1 to an index outside the list.
TEST(ScanBedCompositeRegions, ClusterFormWithNothingToDo) {
  struct Case {
    const char* what;
    std::function<void(ClusterBed&)> change;
    int seed, considered;
  };
  const Case cases[] = {
      {"seed equal to the considered count", [](ClusterBed&) {}, 4, 4},
      {"seed beyond the list", [](ClusterBed&) {}, 9, 20},
      {"negative seed", [](ClusterBed&) {}, -1, 5},
      {"seed in no cluster", [](ClusterBed&) {}, 3, 5},
      {"no resolution", [](ClusterBed& b) { b.a.xResolution = b.a.yResolution = 0; }, 1, 5},
      {"seed beyond the cluster arrays", [](ClusterBed& b) { b.list.SetClusters({-1, 0}); }, 4, 5},
      {"no cluster arrays",
       [](ClusterBed& b) {
         AnalysisFree(b.a.regionClusterIds);
         // Cleared after the release so that nothing reads or frees the old array again.
         b.a.regionClusterIds = nullptr;
       },
       1, 5},
  };
  for (const Case& c : cases) {
    ClusterBed bed;
    c.change(bed);
    // Comparing the array's address shows that it was not even reallocated, which a count of 5
    // alone would not reveal.
    ScanBedRegion** before = bed.a.regions;
    EXPECT_EQ(0, bed.Form(c.seed, c.considered)) << c.what;
    EXPECT_EQ(bed.a.regionCount, 5) << c.what;
    EXPECT_EQ(bed.a.regions, before) << c.what;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(bed.a.regions[i]->hidden, 0) << c.what;
  }
}

TEST(ScanBedCompositeRegions, ClusterFormLimitsTheMembersToTheConsideredRegions) {
  ClusterBed bed;
  ASSERT_EQ(0, bed.Form(1, 3));  // member 4 lies beyond
  EXPECT_EQ(bed.a.regions[4]->hidden, 0);
  EXPECT_EQ(bed.a.regions[2]->hidden, 1);
  // Members 1 and 2 alone give text 6000 + 2250 = 8250 against junk 2250. Had member 4 been
  // counted, text would be 10250. The ratio is used because raising the table does not disturb it.
  EXPECT_NEAR(bed.a.regions[5]->junkPValue / bed.a.regions[5]->textPValue, 2250.0 / 8250.0, 1e-9);
}

// What a failed call must leave: the same list, every region as it was.
struct ListSnapshot {
  // The entries are compared as addresses, so a region replaced by an equal copy counts as a
  // change. Probabilities are compared exactly, without a tolerance, since a failed call must not
  // have written them at all. Outlines and sizes are not recorded.
  std::vector<ScanBedRegion*> entries;
  std::vector<std::vector<double>> p;
  std::vector<std::vector<int>> links;
  explicit ListSnapshot(const ScanBedAnalysis& a) {
    for (int i = 0; i < a.regionCount; ++i) {
      const ScanBedRegion& r = *a.regions[i];
      entries.push_back(a.regions[i]);
      p.push_back(Eleven(r));
      links.push_back({r.hidden, r.outerRegionIndex, r.enclosingRegionIndex, r.parentRegionIndex, r.hasOwnerRegion(),
                       r.regionType});
    }
  }
  bool operator==(const ListSnapshot& o) const { return entries == o.entries && p == o.p && links == o.links; }
};

TEST(ScanBedCompositeRegions, FailedClusterFormLeavesTheListAsItWas) {
  {  // a rectangle collapsed to a line by clamping to the bed
    ClusterBed bed;
    const ListSnapshot before(bed.a);
    // Top 900 and bottom 1000 both clamp to the bed's height of 825, leaving a rectangle without
    // height, which the call must refuse.
    EXPECT_EQ(-1, bed.Form(1, 5, 0.0, 3, 0, 0, 100, 300, 900, 1000));
    EXPECT_EQ(bed.a.regionCount, 5);
    EXPECT_TRUE(ListSnapshot(bed.a) == before);
  }
  {  // every allocation failing in turn
    ClusterBed bed;
    const ListSnapshot before(bed.a);
    // All attempts share one bed. That works only because a failed call restores the list, so the
    // next attempt starts from the same state; the snapshot taken once before the loop stays valid
    // until the call succeeds and appends region 5.
    const int through = dravik_test::FailEachAllocationInTurn([&](int k) {
      const int result = bed.Form();
      if (result == -1) {
        EXPECT_EQ(bed.a.regionCount, 5) << "allocation " << k;
        EXPECT_TRUE(ListSnapshot(bed.a) == before) << "allocation " << k;
      }
      return result;
    });
    EXPECT_GT(through, 1);
    EXPECT_EQ(bed.a.regionCount, 6);
  }
}

// Both forms on segmented pages, upright and turned 2 degrees. The photo
// with text in its notch is one cluster; its composite, as the photo
// rectangularisation makes it, is the rectangle of the members' extents in
// the frame of the seed's skew, carries their pixel-weighted mixture with
// the photo made dominant and is solid; the members are hidden under it and
// a new assignment passes over them. The single form raises one text row
// to a table and touches nothing else.
TEST(ScanBedCompositeRegions, BothFormsOnSegmentedPages) {
  using dravik_test::Page;
  for (int dpi : {75, 150})
    for (double degrees : {0.0, 2.0}) {
      SCOPED_TRACE(testing::Message() << dpi << " dpi, turned " << degrees);
      Page page(dpi, degrees, false);
      page.WithTextInThePhotosNotch();
      dravik_test::Segmented s(page);
      ScanBedAnalysis& a = s.a;
      // The scores are set before clustering and are what the mixture below is made of; the 0.7
      // also returns in the figures at the end of the test.
      dravik_test::ScoreBySegmentedType(a, 0.7);
      ASSERT_EQ(0, a.AssignScanBedRegionsToClusters());
      SCOPED_TRACE(dravik_test::Describe(a));
      ASSERT_EQ(a.clusterCount, 1);
      const int n = a.regionCount;
      int seed = -1, row = -1;
      for (int i = 0; i < n; ++i) {
        if (a.regions[i]->regionType == PHOTO) seed = i;
        // The row must lie outside the cluster: members end up hidden under the composite, while
        // this one has to stay untouched until the single form is tried on it.
        if (a.regionClusterIds[i] == -1 && a.regions[i]->regionType == TEXT) row = i;
      }
      ASSERT_GE(seed, 0);
      ASSERT_GE(row, 0);
      ASSERT_EQ(a.regionClusterIds[seed], 0);

      // The members' extents in the frame of the seed's skew, and their
      // pixel-weighted probabilities.
      const double skew = a.regions[seed]->skew, t = std::tan(skew);
      // The extents start at values far beyond any bed, so that the first vertex replaces all
      // four.
      double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9, weight = 0, photo = 0, text = 0, junk = 0;
      std::vector<int> members;
      for (int i = 0; i < n; ++i) {
        if (a.regionClusterIds[i] != 0) continue;
        const ScanBedRegion& m = *a.regions[i];
        members.push_back(i);
        for (int k = 0; k < m.vertexCount; ++k) {
          // These are the coordinates that the composite's corners are turned back from. They are
          // not divided by 1 + t², so lengths in this frame are longer than on the bed by the
          // square root of that, and areas by the whole factor.
          const double u = m.xVertices[k] + t * m.yVertices[k], v = m.yVertices[k] - t * m.xVertices[k];
          left = std::min(left, u), right = std::max(right, u), top = std::min(top, v), bottom = std::max(bottom, v);
        }
        weight += m.sizeInPixels;
        photo += m.sizeInPixels * m.photoPValue;
        text += m.sizeInPixels * m.textPValue;
        junk += m.sizeInPixels * m.junkPValue;
      }
      ASSERT_EQ(members.size(), 7u);
      // The line count of -1 stands for unknown lines, so the text height of 0 is not turned into
      // a font size.
      ASSERT_EQ(0, a.FormCompositeRegionFromAClusterOfRegions(-1, 0, n, seed, 0.05, PHOTO, skew, 0, 0, left, right,
                                                              top, bottom));
      ASSERT_EQ(a.regionCount, n + 1);
      const ScanBedRegion& c = *a.regions[n];
      EXPECT_EQ(c.regionType, PHOTO);
      EXPECT_EQ(c.nonsolid, 0);
      EXPECT_EQ(c.hidden, 0);
      EXPECT_EQ(c.parentRegionIndex, 0);
      // The rectangle holds every member (rounding aside) and covers the
      // extents' area, which the skew's frame scales by 1 / (1 + t²).
      for (int i : members) {
        const ScanBedRegion& m = *a.regions[i];
        EXPECT_TRUE(m.xMin >= c.xMin - 1 && m.xMax <= c.xMax + 1 && m.yMin >= c.yMin - 1 && m.yMax <= c.yMax + 1)
            << i;
        EXPECT_EQ(m.hidden, 1) << i;
        EXPECT_EQ(m.parentRegionIndex, n) << i;
        EXPECT_EQ(m.hasOwnerRegion(), 1) << i;
      }
      EXPECT_NEAR(c.sizeInPixels, (right - left) * (bottom - top) / (1 + t * t), 0.01 * c.sizeInPixels);
      EXPECT_EQ(c.xVertices[0], c.xVertices[4]);
      EXPECT_EQ(c.yVertices[0], c.yVertices[4]);
      // The photo's own share is replaced by the raised value, which is why it is taken off the
      // total again. The weight can stand for the sum of all shares because each member's
      // probabilities add up to 1.
      const double raised = 0.05 * weight + std::max({photo, text, junk}), total = weight + raised - photo;
      EXPECT_NEAR(c.photoPValue, raised / total, 1e-9);
      EXPECT_NEAR(c.textPValue, text / total, 1e-9);
      EXPECT_NEAR(c.junkPValue, junk / total, 1e-9);
      for (int i = 0; i < n; ++i)
        if (a.regionClusterIds[i] != 0) {
          EXPECT_EQ(a.regions[i]->hidden, 0) << i;
          EXPECT_EQ(a.regions[i]->parentRegionIndex, 0) << i;
        }

      // The members are hidden now and the composite alone makes no cluster, so the count falls to
      // 0. The arrays are rebuilt at the new length and cover the composite too, which appending
      // it had not done.
      ASSERT_EQ(0, a.AssignScanBedRegionsToClusters());
      EXPECT_EQ(a.clusterCount, 0);
      EXPECT_EQ(a.clusteredRegionCount, n + 1);

      // The row's index is still good, because the composite was added at the end of the list.
      const std::vector<double> before = Eleven(*a.regions[row]);
      ASSERT_EQ(0, a.FormCompositeRegionFromASingleRegion(row, 0.05, TABLE));
      const std::vector<double> after = Eleven(*a.regions[row]);
      // Text is the strongest value at 0.7 and the values sum to 1, so the table becomes 0.05 +
      // 0.7 = 0.75 and the new sum is 1.75. The table ends near 0.429 and text at 0.4.
      EXPECT_NEAR(after[TABLE], (0.05 + before[TEXT]) / 1.75, 1e-12);
      EXPECT_NEAR(after[TEXT], before[TEXT] / 1.75, 1e-12);
      EXPECT_NEAR(after[JUNK], before[JUNK] / 1.75, 1e-12);
      EXPECT_EQ(a.regions[row]->regionType, TEXT);
      EXPECT_EQ(a.regionCount, n + 1);
    }
}

}  // namespace
