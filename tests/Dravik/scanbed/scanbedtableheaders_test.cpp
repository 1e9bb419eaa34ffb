// Tables taking in the header that touches them.
#include <gtest/gtest.h>

#include <memory>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "tests/Dravik/scanbed/ShapingLists.h"

namespace {

using dravik_test::ShapingBed;

// Region 0 the page, region 1 another background, region 2 a table of five
// lines of measure 20 at 50 ... 350 × 100 ... 250 on the page (75 dpi: thin
// lines are at most 4 pixels thick).
std::unique_ptr<ShapingBed> TableBed() {
  auto bed = std::make_unique<ShapingBed>(400, 300);
  bed->list.Rect(0, 0, 400, 300).Background();
  bed->list.Rect(380, 0, 400, 20).Background(2);
  bed->Typed(TABLE, 50, 100, 350, 250, 5, 20);
  return bed;
}

TEST(ScanBedTableHeaders, OneHeaderTouchingTheTableOnItsBackgroundAndInItsOrientation) {
  struct Case {
    const char* what;
    SCANBED_REGION_TYPE type;
    int top, bottom;  // rows of the candidate over 60 ... 340
    int lines, orientation, background, hidden;
    bool absorbed;
  };
  const Case cases[] = {
      {"one text line touching", TEXT, 80, 100, 1, 0, 0, 0, true},
      {"two text lines", TEXT, 80, 100, 2, 0, 0, 0, false},
      {"one line by its count, but 40 pixels thick", TEXT, 60, 100, 1, 0, 0, 0, false},
      {"another orientation", TEXT, 80, 100, 1, 90, 0, 0, false},
      {"another background", TEXT, 80, 100, 1, 0, 1, 0, false},
      {"near, not touching", TEXT, 78, 98, 1, 0, 0, 0, false},
      {"hidden", TEXT, 80, 100, 1, 0, 0, 1, false},
      {"a thin drawn line (3 pixels)", DRAWING, 97, 100, 0, 0, 0, 0, true},
      {"a drawn line at the limit (4 pixels)", DRAWING, 96, 100, 0, 0, 0, 0, true},
      {"a drawn line too thick (5 pixels)", DRAWING, 95, 100, 0, 0, 0, 0, false},
      {"a drawing with a text line", DRAWING, 97, 100, 1, 0, 0, 0, false},
      {"a photo", PHOTO, 80, 100, 1, 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    std::unique_ptr<ShapingBed> bed = TableBed();
    bed->Typed(c.type, 60, c.top, 340, c.bottom, c.lines, 30, c.background).Hidden(c.hidden)->orientation =
        c.orientation;
    ASSERT_EQ(bed->a.MergeAssociatedTableHeadersWithTables(), 0) << c.what;
    const ScanBedRegion& t = *bed->a.regions[2];
    if (!c.absorbed) {
      EXPECT_EQ(bed->a.regionCount, 4) << c.what;
      EXPECT_EQ(t.textLineCount, 5) << c.what;
      EXPECT_EQ(t.sizeInPixels, 300 * 150) << c.what;
      continue;
    }
    ASSERT_EQ(bed->a.regionCount, 3) << c.what;
    // Nothing else lies under it: the table is its skew-aligned rectangle.
    EXPECT_EQ(t.vertexCount, 5) << c.what;
    EXPECT_EQ(t.xMin, 50) << c.what;
    EXPECT_EQ(t.xMax, 350) << c.what;
    EXPECT_EQ(t.yMin, c.top) << c.what;
    EXPECT_EQ(t.yMax, 250) << c.what;
    EXPECT_EQ(t.sizeInPixels, 300 * (250 - c.top)) << c.what;
    if (c.type == TEXT) {
      EXPECT_EQ(t.textLineCount, 6) << c.what;
      EXPECT_EQ(t.fontSize, 22) << c.what;  // (5 × 20 + 1 × 30) / 6
    } else {
      EXPECT_EQ(t.textLineCount, 5) << c.what;
      EXPECT_EQ(t.fontSize, 20) << c.what;  // a line with no text lines keeps the measure
    }
  }
}

TEST(ScanBedTableHeaders, RectangleOnlyWhereItCoversNoOtherVisibleRegion) {
  struct Case {
    const char* what;
    SCANBED_REGION_TYPE type;
    int background;  // 2: the table
    int hidden;
    bool rectangle;
  };
  const Case cases[] = {
      {"visible text beside the header", TEXT, 0, 0, false},
      {"a visible photo", PHOTO, 0, 0, false},
      {"junk", JUNK, 0, 0, true},
      {"hidden text", TEXT, 0, 1, true},
      {"text lying on the table", TEXT, 2, 0, true},
  };
  for (const Case& c : cases) {
    std::unique_ptr<ShapingBed> bed = TableBed();
    bed->Typed(TEXT, 60, 80, 200, 100, 1, 30);
    bed->Typed(c.type, 250, 82, 300, 95, 2, 30, c.background).Hidden(c.hidden);
    ASSERT_EQ(bed->a.MergeAssociatedTableHeadersWithTables(), 0) << c.what;
    ASSERT_EQ(bed->a.regionCount, 4) << c.what;
    const ScanBedRegion& t = *bed->a.regions[2];
    EXPECT_EQ(t.vertexCount == 5, c.rectangle) << c.what;
    EXPECT_EQ(t.sizeInPixels, c.rectangle ? 300 * 170 : 300 * 150 + 140 * 20) << c.what;
    EXPECT_EQ(t.yMin, 80) << c.what;
    EXPECT_EQ(t.textLineCount, 6) << c.what;
  }
}

TEST(ScanBedTableHeaders, OneHeaderPerTableAndRun) {
  // Headers above and below: the first found goes in, the other waits for
  // the next run.
  std::unique_ptr<ShapingBed> bed = TableBed();
  bed->Typed(TEXT, 60, 80, 340, 100, 1, 30);
  bed->Typed(TEXT, 60, 250, 340, 270, 1, 30);
  ASSERT_EQ(bed->a.MergeAssociatedTableHeadersWithTables(), 0);
  ASSERT_EQ(bed->a.regionCount, 4);
  EXPECT_EQ(bed->a.regions[2]->yMin, 80);
  EXPECT_EQ(bed->a.regions[2]->yMax, 250);
  ASSERT_EQ(bed->a.MergeAssociatedTableHeadersWithTables(), 0);
  ASSERT_EQ(bed->a.regionCount, 3);
  EXPECT_EQ(bed->a.regions[2]->yMax, 270);
  EXPECT_EQ(bed->a.regions[2]->textLineCount, 7);

  // A header before its table in the list: the table after it is still
  // examined once the list has closed up.
  ShapingBed two(400, 300);
  two.list.Rect(0, 0, 400, 300).Background();
  two.Typed(TEXT, 20, 20, 180, 40, 1, 30);
  two.Typed(TABLE, 10, 40, 190, 200, 4, 20);
  two.Typed(TABLE, 210, 40, 390, 200, 4, 20);
  two.Typed(TEXT, 220, 200, 380, 220, 1, 30);
  ASSERT_EQ(two.a.MergeAssociatedTableHeadersWithTables(), 0);
  ASSERT_EQ(two.a.regionCount, 3);
  EXPECT_EQ(two.a.regions[1]->yMin, 20);
  EXPECT_EQ(two.a.regions[2]->yMax, 220);
}

TEST(ScanBedTableHeaders, HeaderTouchingOnlyAtACornerStaysApart) {
  // Traced together, the two would come apart and the table would take
  // the outline of one of them.
  std::unique_ptr<ShapingBed> bed = TableBed();
  bed->Typed(TEXT, 10, 80, 50, 100, 1, 30);
  ASSERT_EQ(bed->a.MergeAssociatedTableHeadersWithTables(), 0);
  EXPECT_EQ(bed->a.regionCount, 4);
  EXPECT_EQ(bed->a.regions[2]->sizeInPixels, 300 * 150);
}

TEST(ScanBedTableHeaders, RegionsThatCannotBeMeasuredArePassedOver) {
  struct Case {
    const char* what;
    bool onTable;  // the fault is on the table, else on the header
    int fault;     // 0 background outside the list, 1 no segments, 2 four vertices
  };
  const Case cases[] = {{"table on no background", true, 0},   {"table without segments", true, 1},
                        {"table of four vertices", true, 2},   {"header on no background", false, 0},
                        {"header without segments", false, 1}, {"header of four vertices", false, 2}};
  for (const Case& c : cases) {
    std::unique_ptr<ShapingBed> bed = TableBed();
    bed->Typed(TEXT, 60, 80, 340, 100, 1, 30);
    ScanBedRegion& r = *bed->a.regions[c.onTable ? 2 : 3];
    if (c.fault == 0) r.parentRegionIndex = 17;
    if (c.fault == 1) {
      AnalysisFree(r.scanLineXValues);
      r.scanLineXValues = nullptr;
    }
    if (c.fault == 2) r.vertexCount = 4;
    ASSERT_EQ(bed->a.MergeAssociatedTableHeadersWithTables(), 0) << c.what;
    EXPECT_EQ(bed->a.regionCount, 4) << c.what;
  }
}

TEST(ScanBedTableHeaders, AllocationFailures) {
  const int failed = dravik_test::FailEachAllocationOfStep(
      [] {
        std::unique_ptr<ShapingBed> bed = TableBed();
        bed->Typed(TEXT, 60, 80, 340, 100, 1, 30);
        return bed;
      },
      [](ScanBedAnalysis& a) {
        const int result = a.MergeAssociatedTableHeadersWithTables();
        if (result == -1) {
          EXPECT_EQ(a.regionCount, 4);  // the merge is made whole or not at all
        }
        return result;
      });
  EXPECT_GT(failed, 3);
}

}  // namespace

namespace {

// A table the table finder found framed by rules along its text has its
// heading row within them: the text line touching it is a caption.
TEST(ScanBedTableHeaders, ARuledTableTakesNoHeader) {
  std::unique_ptr<ShapingBed> bed = TableBed();
  bed->a.regions[2]->ruledTable = 1;
  bed->Typed(TEXT, 60, 80, 340, 100, 1, 30, 0);
  ASSERT_EQ(bed->a.MergeAssociatedTableHeadersWithTables(), 0);
  EXPECT_EQ(bed->a.regionCount, 4);
  EXPECT_EQ(bed->a.regions[2]->yMin, 100);
}

}  // namespace
