/*
 * Pins the record layouts, constants and slot numbers that the analysis code shares, and the
 * matching rules of the model table. The first two tests compare fixed values and keep no state.
 * The last one fills the table, which outlives the test, and empties it again at the end.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "Dravik/config/AnalysisSlot.h"
#include "Dravik/toolkit/AnalysisRecords.h"
#include "Dravik/toolkit/ModelTable.h"

namespace {

// Checks the order of the fields and not their exact offsets, so padding may differ between
// platforms while a swapped pair still fails.
TEST(AnalysisRecords, FieldOrderAndEmptyPolygon) {
  EXPECT_LT(offsetof(RegionTypedef, left), offsetof(RegionTypedef, top));
  EXPECT_LT(offsetof(RegionTypedef, top), offsetof(RegionTypedef, right));
  EXPECT_LT(offsetof(RegionTypedef, right), offsetof(RegionTypedef, bottom));
  EXPECT_LT(offsetof(RegionTypedef, bottom), offsetof(RegionTypedef, skew));
  EXPECT_LT(offsetof(RegionTypedef, skew), offsetof(RegionTypedef, regionType));
  EXPECT_LT(offsetof(RegionTypedef, regionType), offsetof(RegionTypedef, colorType));
  EXPECT_LT(offsetof(PolygonTypedef, vertexCount), offsetof(PolygonTypedef, x));
  EXPECT_LT(offsetof(PolygonTypedef, x), offsetof(PolygonTypedef, y));
  EXPECT_LT(offsetof(PolygonTypedef, y), offsetof(PolygonTypedef, regionType));
  EXPECT_LT(offsetof(PolygonTypedef, regionType), offsetof(PolygonTypedef, indexTimesFour));

  // The zeroed record supplies a zero for comparison with the vertex count; the pointers and the
  // remaining numbers are compared with literals.
  PolygonTypedef zero;
  std::memset(&zero, 0, sizeof zero);
  EXPECT_EQ(kEmptyPolygon.vertexCount, zero.vertexCount);
  EXPECT_EQ(kEmptyPolygon.x, nullptr);
  EXPECT_EQ(kEmptyPolygon.y, nullptr);
  EXPECT_EQ(kEmptyPolygon.regionType, 0);
  EXPECT_EQ(kEmptyPolygon.indexTimesFour, 0);

  EXPECT_EQ(kColourBlackWhite, 0);
  EXPECT_EQ(kColourGray, 2);
  EXPECT_EQ(kColourColour, 3);
  EXPECT_EQ(kRegionWholeBed, 0);
  EXPECT_EQ(kRegionPhoto, 2);
  EXPECT_EQ(kRegionDocumentBox, 6);
}

// Slots are addressed by number, so inserting a name in the middle must not shift the ones after
// it. The numbers have gaps, for example between 5 and 7 or 22 and 30, which a plainly counted
// list would close.
TEST(AnalysisSlot, NumbersOfTheNamedSlots) {
  struct Slot {
    int name, number;
  };
  using namespace AnalysisSlot;
  const Slot slots[] = {
      {photoMode, 1},
      {width, 2},
      {height, 3},
      {depth, 4},
      {resolution, 5},
      {ADFScan, 7},
      {analysisMode, 8},
      {regionCount, 9},
      {pixelLayout, 10},
      {orientation, 12},
      {usePolygons, 20},
      {finderConstant, 21},
      {logStyle, 22},
      {analysisResolution, 30},
      {analysisWidth, 31},
      {analysisHeight, 32},
      {analysisScale, 33},
      {logEnabled, 34},
      {fullRegionUsed, 35},
      {grayConverted, 36},
      {identificationRecords, 37},
      {layoutRecords, 38},
      {configObject, 39},
      {fillAreaRecords, 40},
      {emptySlideBrightness, 41},
      {templateBrightness, 42},
      {templateOrigin, 43},
      {lidRemovalSetting, 44},
      {scannerUseADF, 61},
      {scannerUseADFDuplex, 62},
      {scannerUseXPA, 63},
      {pageAnalysisResult, 64},
      {photoNegative, 65},
      {scannerLidColor, 66},
      {transformConstant, 67},
      {modelString, 68},
      {modelString2, 69},
      {adfType, 70},
      {adfMaxHeight, 71},
      {pageFedFromADF, 72},
      {exclusionAreaCount, 73},
      {exclusionAreas, 74},
      {adfAvailable, 75},
      {xpaAvailable, 76},
      {dcfText, 77},
      {interframeGaps, 78},
      {blankPage, 79},
  };
  // A failure prints the two numbers without the slot's name; the expected number leads back to
  // the row in the table.
  for (const Slot& s : slots) EXPECT_EQ(s.name, s.number);
}

// The first checks rely on a table that no earlier test in the process has left filled.
TEST(AnalysisModelTable, EmptyUnlessFilled) {
  for (AnalysisModelList list : {AnalysisModelList::kNegativeGamma16, AnalysisModelList::kLidNever})
    EXPECT_FALSE(IsListedModel(list, "Any", "Thing"));
  // Each call replaces the whole table. An entry with both names needs both to match, so a null
  // second name fails, while an empty second name accepts any, null included. A null first name
  // matches nothing, and entries do not count for other lists.
  SetAnalysisModelTable({{AnalysisModelList::kNegativeGamma16, "A", "B"}, {AnalysisModelList::kLidNever, "C", ""}});
  EXPECT_TRUE(IsListedModel(AnalysisModelList::kNegativeGamma16, "A", "B"));
  EXPECT_FALSE(IsListedModel(AnalysisModelList::kNegativeGamma16, "A", "X"));
  EXPECT_FALSE(IsListedModel(AnalysisModelList::kNegativeGamma16, "A", nullptr));
  EXPECT_FALSE(IsListedModel(AnalysisModelList::kLidNever, "A", "B"));  // another list
  EXPECT_TRUE(IsListedModel(AnalysisModelList::kLidNever, "C", "whatever"));
  EXPECT_TRUE(IsListedModel(AnalysisModelList::kLidNever, "C", nullptr));
  EXPECT_FALSE(IsListedModel(AnalysisModelList::kLidNever, nullptr, nullptr));
  // Empties the table for the tests that follow and shows that the old entries are really gone.
  SetAnalysisModelTable({});
  EXPECT_FALSE(IsListedModel(AnalysisModelList::kNegativeGamma16, "A", "B"));
}

}  // namespace
