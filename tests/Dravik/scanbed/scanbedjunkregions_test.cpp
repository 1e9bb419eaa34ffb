// Junk regions hidden, and dropped unless they lie on a root background.
#include <gtest/gtest.h>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "tests/Dravik/scanbed/ShapingLists.h"

namespace {

using dravik_test::ShapingBed;

TEST(ScanBedJunkRegions, HiddenAndDroppedByWhatTheyLieOn) {
  // 0 the page; 1 a photo on it; 2 a background lying on the page; junk on
  // each of them, and junk naming no region of the list.
  ShapingBed bed(300, 300);
  bed.list.Rect(0, 0, 300, 300).Background();
  bed.Typed(PHOTO, 10, 10, 100, 100);
  bed.list.Rect(150, 150, 290, 290).Background(3).OnBackground(0);
  bed.Typed(JUNK, 20, 20, 30, 30, 0, 0, 1)->sourceIndex = 3;     // on the photo: removed
  bed.Typed(JUNK, 200, 10, 210, 20, 0, 0, 0)->sourceIndex = 4;   // on the page: stays hidden
  bed.Typed(JUNK, 160, 160, 170, 170, 0, 0, 2)->sourceIndex = 5; // on a nested background: removed
  bed.Typed(JUNK, 110, 110, 120, 120, 0, 0, 44)->sourceIndex = 6;  // on nothing known: stays hidden
  // Text lying on the junk on the photo then lies on the photo.
  bed.Typed(TEXT, 22, 22, 28, 28, 1, 20, 3)->sourceIndex = 7;
  ASSERT_EQ(bed.a.HandleJunkRegions(), 0);
  ASSERT_EQ(bed.a.regionCount, 6);
  const int kept[] = {-1, -1, -1, 4, 6, 7};
  for (int i = 3; i < 6; ++i) EXPECT_EQ(bed.a.regions[i]->sourceIndex, kept[i]);
  EXPECT_EQ(bed.a.regions[3]->hidden, 1);
  EXPECT_EQ(bed.a.regions[4]->hidden, 1);
  EXPECT_EQ(bed.a.regions[5]->hidden, 0);
  EXPECT_EQ(bed.a.regions[5]->parentRegionIndex, 1);
  EXPECT_EQ(bed.a.regions[1]->hidden, 0);
  EXPECT_EQ(bed.a.regions[2]->hidden, 0);
}

TEST(ScanBedJunkRegions, JunkOnJunkAndAnEmptyList) {
  // Junk lying on removed junk follows it to that junk's own background.
  ShapingBed bed(100, 100);
  bed.list.Rect(0, 0, 100, 100).Background();
  bed.Typed(PHOTO, 10, 10, 90, 90);
  bed.Typed(JUNK, 20, 20, 40, 40, 0, 0, 1);
  bed.Typed(JUNK, 25, 25, 30, 30, 0, 0, 2);
  ASSERT_EQ(bed.a.HandleJunkRegions(), 0);
  EXPECT_EQ(bed.a.regionCount, 2);

  ScanBedAnalysis empty;
  EXPECT_EQ(empty.HandleJunkRegions(), 0);
}

}  // namespace
