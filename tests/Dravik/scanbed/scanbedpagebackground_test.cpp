/*
 * Checks how CreateEPAGERepresentation puts a page region at index 0 of a region list and
 * renumbers the links between the other regions to match. Each test fills a ScanBedAnalysis
 * through RegionList, runs the step and reads the list back. Depending on the visible backgrounds,
 * the page region is inserted as a new record, grown from the largest background, or is an
 * existing background moved to the front. Links are list indices, so the parents given while
 * building count in the old order and the expected ones in the new. ListState snapshots show that
 * a step with nothing to do, or one that fails, changes nothing.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "tests/Dravik/fixtures/RegionLists.h"

namespace {

using dravik_test::RegionList;

constexpr int kW = 638, kH = 825;

// What a failed step must leave as it was: the records in their order,
// their outlines, boxes and links.
struct ListState {
  std::vector<const ScanBedRegion*> records;
  // Outlines are compared by address, so one replaced by an equal copy counts as a change too.
  std::vector<const int32_t*> outlines;
  std::vector<std::array<int, 8>> fields;

  // The snapshot borrows its pointers from the analysis and owns none of them, so it is of use
  // only while that analysis lives.
  explicit ListState(const ScanBedAnalysis& a) {
    for (int i = 0; i < a.regionCount; ++i) {
      const ScanBedRegion& r = *a.regions[i];
      records.push_back(&r);
      outlines.push_back(r.xVertices);
      fields.push_back({r.xMin, r.xMax, r.yMin, r.yMax, r.parentRegionIndex, r.enclosingRegionIndex,
                        r.outerRegionIndex, r.blackAndWhite});
    }
  }
  bool operator==(const ListState& o) const {
    return records == o.records && outlines == o.outlines && fields == o.fields;
  }
};

// Holds for a page region that was inserted or grown. A background that is merely moved keeps its
// own fields, so its test does not call this. The links are 0 because the page region stands at
// index 0 and names itself. Colour, outline and exact size differ from case to case and are left
// to the callers.
void ExpectPageRegion(const ScanBedRegion& page) {
  EXPECT_EQ(page.regionType, BACKGROUND);
  EXPECT_EQ(page.blackAndWhite, 1);
  EXPECT_EQ(page.isBackground, 1);
  EXPECT_EQ(page.nonsolid, 0);
  EXPECT_EQ(page.parentRegionIndex, 0);
  EXPECT_EQ(page.enclosingRegionIndex, 0);
  EXPECT_EQ(page.outerRegionIndex, 0);
  EXPECT_EQ(page.zOrder, 0);
  EXPECT_EQ(page.colorMeasure, 2);
  EXPECT_EQ(page.fontSize, -1);
  EXPECT_EQ(page.zoned, 1);
  EXPECT_EQ(page.backgroundPValue, 0.0);
  EXPECT_NE(page.scanLineRowEnds, nullptr);
  EXPECT_GT(page.sizeInPixels, 0);
}

TEST(ScanBedPageBackground, NoVisibleBackgroundGainsAPageRegionFirst) {
  ScanBedAnalysis a;
  RegionList list(a, kW, kH);
  list.Rect(40, 40, 200, 80).Type(TEXT).OnBackground(-1);
  list.Rect(40, 100, 200, 140).Type(TEXT).OnBackground(3);
  list.Rect(300, 300, 400, 400).Type(PHOTO).OnBackground(77).Color();
  // This one covers the whole page, yet being hidden it does not serve as the page region, so a
  // new record is still inserted.
  list.Rect(0, 0, kW, kH).Background().Hidden();
  list.Rect(310, 310, 330, 330).Type(TEXT).OnBackground(2);
  list[4]->enclosingRegionIndex = 2;
  list[4]->outerRegionIndex = 3;
  const ListState before(a);

  ASSERT_EQ(a.CreateEPAGERepresentation(), 0);
  ASSERT_EQ(a.regionCount, 6);
  const ScanBedRegion& page = *a.regions[0];
  ExpectPageRegion(page);
  EXPECT_EQ(page.color, 1);  // a visible region is coloured
  EXPECT_EQ(page.vertexCount, 5);
  EXPECT_EQ((std::array<int, 4>{page.xMin, page.yMin, page.xMax, page.yMax}), (std::array<int, 4>{0, 0, kW, kH}));
  EXPECT_EQ(page.sizeInPixels, kW * kH);
  for (int i = 1; i < 6; ++i) {
    EXPECT_EQ(a.regions[i], before.records[static_cast<std::size_t>(i - 1)]) << i;  // the same records
    EXPECT_EQ(a.regions[i]->sourceIndex, i);
  }
  // Each link still names the same region; links that named none stay.
  EXPECT_EQ(a.regions[1]->parentRegionIndex, -1);
  // One record inserted in front moves every old index up by one: the link 3 becomes 4, while -1
  // and 77 lie outside the old list of five and are kept.
  EXPECT_EQ(a.regions[2]->parentRegionIndex, 4);
  EXPECT_EQ(a.regions[3]->parentRegionIndex, 77);
  EXPECT_EQ(a.regions[5]->parentRegionIndex, 3);
  EXPECT_EQ(a.regions[5]->enclosingRegionIndex, 3);
  EXPECT_EQ(a.regions[5]->outerRegionIndex, 4);
}

TEST(ScanBedPageBackground, ABackgroundEnclosingEverythingMovesUnchanged) {
  ScanBedAnalysis a;
  RegionList list(a, kW, kH);
  list.Rect(40, 40, 200, 80).Type(TEXT).OnBackground(2);
  list.Rect(40, 100, 200, 140).Type(TEXT).OnBackground(0);
  list.Rect(0, 0, kW, kH).Background(3);
  list[2]->fontSize = 7;
  list.Rect(300, 300, 400, 400).Type(PHOTO).OnBackground(2).Hidden();
  list.Rect(500, 500, 600, 600).Background().OnBackground(1);  // lies on a TEXT region
  const ScanBedRegion* big = a.regions[2];
  const int32_t* outline = big->xVertices;

  ASSERT_EQ(a.CreateEPAGERepresentation(), 0);
  ASSERT_EQ(a.regionCount, 5);
  EXPECT_EQ(a.regions[0], big);
  EXPECT_EQ(big->xVertices, outline);
  EXPECT_EQ(big->backgroundLevel, 3);  // its fields as they were
  EXPECT_EQ(big->fontSize, 7);
  // A page region that is built or grown has 1 here, so the 0 shows that this record was not
  // rebuilt.
  EXPECT_EQ(big->blackAndWhite, 0);
  EXPECT_EQ(big->parentRegionIndex, 0);
  std::vector<int> parents;
  for (int i = 0; i < a.regionCount; ++i) parents.push_back(a.regions[i]->parentRegionIndex);
  // Text 0 and 1 move to 1 and 2; the background on a TEXT region is
  // re-rooted on the page.
  EXPECT_EQ(parents, (std::vector<int>{0, 0, 1, 0, 0}));
}

TEST(ScanBedPageBackground, TheLargestBackgroundGrowsOverTheContent) {
  {
    SCOPED_TRACE("one piece: the smeared outline");
    ScanBedAnalysis a;
    RegionList list(a, kW, kH);
    list.Rect(100, 100, 300, 300).Background(2);
    list.Rect(250, 250, 360, 340).Type(PHOTO).OnBackground(0);
    // Were it counted, the box below would start at 0, 0 instead of 100, 100.
    list.Rect(0, 0, 20, 20).Background().Hidden();  // hidden: no part of the content
    ASSERT_EQ(a.CreateEPAGERepresentation(), 0);
    const ScanBedRegion& page = *a.regions[0];
    ExpectPageRegion(page);
    // The background came in with level 2; growing it resets the level.
    EXPECT_EQ(page.backgroundLevel, 0);
    // The union of both boxes: 100 ... 300 and 250 ... 360 across, 100 ... 300 and 250 ... 340
    // down.
    EXPECT_EQ((std::array<int, 4>{page.xMin, page.yMin, page.xMax, page.yMax}),
              (std::array<int, 4>{100, 100, 360, 340}));
    EXPECT_LT(page.sizeInPixels, kW * kH);
  }
  {
    SCOPED_TRACE("two pieces: the page rectangle");
    ScanBedAnalysis a;
    RegionList list(a, kW, kH);
    list.Rect(100, 100, 200, 200).Background();
    list.Rect(120, 120, 160, 160).Type(TEXT).OnBackground(0);
    list.Rect(400, 500, 500, 600).Type(TEXT).OnBackground(0);  // shares no row or column with the rest
    ASSERT_EQ(a.CreateEPAGERepresentation(), 0);
    const ScanBedRegion& page = *a.regions[0];
    ExpectPageRegion(page);
    EXPECT_EQ(page.vertexCount, 5);
    EXPECT_EQ((std::array<int, 4>{page.xMin, page.yMin, page.xMax, page.yMax}), (std::array<int, 4>{0, 0, kW, kH}));
  }
}

TEST(ScanBedPageBackground, BackgroundsAreReRootedOnThePage) {
  ScanBedAnalysis a;
  RegionList list(a, kW, kH);
  list.Rect(50, 50, 100, 100).Type(TEXT).OnBackground(4);
  list.Rect(200, 200, 300, 300).Background();                       // self-rooted
  list.Rect(210, 210, 250, 250).Background().OnBackground(1);       // on a background
  list.Rect(400, 400, 500, 500).Type(DRAWING).Outlining().OnBackground(4);
  list.Rect(0, 0, kW, kH).Background();                             // the page
  list.Rect(410, 410, 450, 450).Background().OnBackground(3);       // on a frame
  list.Rect(60, 60, 70, 70).Background().OnBackground(0);           // on a TEXT region
  list.Rect(80, 80, 90, 90).Background().OnBackground(-5);          // on nothing
  ASSERT_EQ(a.CreateEPAGERepresentation(), 0);
  std::vector<int> parents;
  for (int i = 0; i < a.regionCount; ++i) parents.push_back(a.regions[i]->parentRegionIndex);
  // The new order is old 4, 0, 1, 2, 3, 5, 6, 7: only the records in front of the moved one shift.
  // Old 2 keeps its parent, old 1, now at 2, and old 5 keeps the frame, old 3, now at 4. The
  // backgrounds on a TEXT region or on nothing get 0.
  EXPECT_EQ(parents, (std::vector<int>{0, 0, 0, 2, 0, 4, 0, 0}));
}

TEST(ScanBedPageBackground, NothingForASingleRegionOrNone) {
  ScanBedAnalysis a;
  // Run before any region is added, so this covers the empty list; the later call covers a single
  // region.
  EXPECT_EQ(a.CreateEPAGERepresentation(), 0);
  RegionList list(a, kW, kH);
  list.Rect(40, 40, 200, 80).Type(TEXT).OnBackground(-1);
  const ListState before(a);
  EXPECT_EQ(a.CreateEPAGERepresentation(), 0);
  EXPECT_EQ(a.regionCount, 1);
  EXPECT_TRUE(ListState(a) == before);
}

// Every allocation of the rebuild fails in turn: the step fails with the
// list, its records and their links as they were, until it succeeds.
TEST(ScanBedPageBackground, AFailedRebuildLeavesTheListAsItWas) {
  // One kind for each way to get the page region: no background at all, one 300 wide that leaves
  // the photo at x 400 outside, and one that covers the page.
  enum Kind { kInserted, kGrown, kMoved };
  for (Kind kind : {kInserted, kGrown, kMoved}) {
    SCOPED_TRACE(kind);
    int failures = 0;
    // The analysis is built afresh for each k, so every failure meets the same untouched list. The
    // first k beyond the step's last allocation lets it succeed and ends the loop.
    for (int k = 1; k < 200; ++k) {
      ScanBedAnalysis a;
      RegionList list(a, kW, kH);
      if (kind == kInserted) {
        list.Rect(40, 40, 200, 80).Type(TEXT).OnBackground(-1);
      } else {
        list.Rect(40, 40, 200, 80).Type(TEXT).OnBackground(1);
        list.Rect(0, 0, kind == kGrown ? 300 : kW, kH).Background();
      }
      list.Rect(400, 500, 500, 600).Type(PHOTO).OnBackground(0);
      const ListState before(a);
      ScanBedRegion** array = a.regions;
      // Set only once the list and the snapshot exist, and reset before the checks, so that the
      // failure falls within the step under test.
      FailAllocationForTests(k);
      const int result = a.CreateEPAGERepresentation();
      ResetAllocationFailureForTests();
      if (result == 0) break;
      ASSERT_EQ(result, -1);
      ++failures;
      // The array itself must still be the old one, so a new list may replace it only after the
      // last allocation that can fail.
      EXPECT_EQ(a.regions, array) << k;
      EXPECT_EQ(static_cast<std::size_t>(a.regionCount), before.records.size()) << k;
      EXPECT_TRUE(ListState(a) == before) << k;
    }
    // Guards against a loop that ends at k = 1 without having tested a single failure.
    EXPECT_GT(failures, 0);
  }
}

}  // namespace
