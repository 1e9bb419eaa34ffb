/*
 * Paints over the parts of a scan that must not be analysed and compares the pixels with values
 * worked out from the records. Inputs travel through the shared configuration: a fixture stores
 * counts, flags and the address of its own records there, and CExclusionAreas::Init or
 * CFillArea::FromConfig picks them up. Because just an address is stored, the records live in
 * fixture members that outlast the call. Exclusion areas come in device units, 4 to a pixel here,
 * and may be applied to one image in several bands; fill areas come in inches.
 */
#include "Dravik/toolkit/ExclusionAreas.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Dravik/config/AnalysisSlot.h"
#include "Dravik/config/ConfigFile.h"
#include "Dravik/toolkit/ModelTable.h"
#include "tests/Dravik/config/AnalysisFixture.h"
#include "tests/Dravik/fixtures/BedPainter.h"

namespace {

using dravik_test::AnalysisTest;
using dravik_test::BedPainter;
namespace S = AnalysisSlot;

// A 75-dpi bed of 8 × 10 inches: 600 × 750 pixels, 2400 × 3000 device units.
constexpr int kW = 600, kH = 750;

class ExclusionTest : public AnalysisTest {
 protected:
  void SetUp() override {
    AnalysisTest::SetUp();
    cDataCollab::CoPutValue(S::analysisResolution, 75);
    cDataCollab::CoPutValue(S::analysisWidth, kW);
    cDataCollab::CoPutValue(S::analysisHeight, kH);
    cDataCollab::CoPutValue(S::height, 3000);
    cDataCollab::CoPutValue(S::scannerLidColor, 255);
  }
  void TearDown() override {
    // The model table is not part of the configuration values, so it is emptied here; otherwise a
    // model listed by one test would still be listed in the next.
    SetAnalysisModelTable({});
    AnalysisTest::TearDown();
  }
  // Replaces the records and stores their new count and address together. The vector is moved into
  // the member first, because the address must point at storage that lives on after this call.
  void Records(std::vector<SExclusionArea> r) {
    m_records = std::move(r);
    cDataCollab::CoPutValue(S::exclusionAreaCount, static_cast<std::int32_t>(m_records.size()));
    cDataCollab::CoPutPtr(S::exclusionAreas, reinterpret_cast<long long>(m_records.data()));
  }
  // A bed with a saturated red and a mid gray patch, painted through the areas.
  static BedPainter Bed() {
    BedPainter bed(kW, kH, 200, 3);
    bed.Rect(300, 300, 340, 340, {220, 20, 20}).Rect(360, 300, 400, 340, {150, 150, 150});
    return bed;
  }
  // Applies the areas to a fresh bed in the given number of bands, with one object for all of
  // them, so the object has to remember how many rows it has seen. The last band takes the
  // remainder: 7 bands are six of 107 rows and one of 108.
  static std::vector<unsigned char> Painted(int bands = 1) {
    BedPainter bed = Bed();
    CExclusionAreas ex;
    ex.Init();
    const int per = kH / bands;
    for (int b = 0; b < bands; ++b)
      ex.ApplyExclusionAreas(bed.Data() + b * per * bed.Stride(), b == bands - 1 ? kH - b * per : per);
    return bed.Pixels();
  }
  // Reads the middle byte of a pixel, the green one. The saturated red patch therefore reads 20,
  // far from the bed's 200 and the gray patch's 150.
  static int At(const std::vector<unsigned char> &p, int x, int y) { return p[(y * kW + x) * 3 + 1]; }
  std::vector<SExclusionArea> m_records;
};

TEST_F(ExclusionTest, NoRecordsNullOrTransparencyScanLeavesLinesUnchanged) {
  const std::vector<unsigned char> plain = Bed().Pixels();
  EXPECT_EQ(Painted(), plain);
  Records({{1, 0, 0, 2400, 60}});
  // Stored after Records, so it replaces the count of 1 that Records put there. A negative count
  // must act like no records at all, although the address is good.
  cDataCollab::CoPutValue(S::exclusionAreaCount, -3);
  EXPECT_EQ(Painted(), plain);
  cDataCollab::CoPutValue(S::exclusionAreaCount, 1);
  cDataCollab::CoPutPtr(S::exclusionAreas, 0);
  EXPECT_EQ(Painted(), plain);
  // The same record with its count and address restored; now the transparency flag alone keeps the
  // lines unchanged.
  Records({{1, 0, 0, 2400, 60}});
  cDataCollab::CoPutValue(S::scannerUseXPA, 1);
  EXPECT_EQ(Painted(), plain);
}

// One record with the band limits it should give. A side without a band has 0, except the bottom,
// which has 3001, one past the bed's height of 3000 and so beyond any row.
struct BandCase {
  const char *name;
  SExclusionArea record;
  bool fed;
  int top, left, right, bottom;  // expected bands; bottom 3001 when none
};

TEST_F(ExclusionTest, EdgeBandsFromRecords) {
  const std::vector<BandCase> cases = {
      {"top strip", {1, 0, 0, 2400, 60}, false, 15, 0, 0, 3001},
      {"left strip", {1, 0, 0, 80, 3000}, false, 0, 21, 0, 3001},
      {"right strip", {1, 2320, 0, 2400, 3000}, false, 0, 0, 21, 3001},
      {"bottom strip", {1, 0, 2900, 2400, 3000}, false, 0, 0, 0, 725},
      {"bottom strip, fed page", {1, 0, 2900, 2400, 3000}, true, 0, 0, 0, 3001},
      {"middle of the bed", {1, 1000, 1200, 1400, 1800}, false, 0, 0, 0, 3001},
      {"inverted", {1, 0, 60, 2400, 0}, false, 0, 0, 0, 3001},
      {"off the bed", {1, 5000, 0, 6000, 60}, false, 0, 0, 0, 3001},
      {"other usage bits", {2 | 4 | 32, 0, 0, 2400, 60}, false, 0, 0, 0, 3001},
  };
  for (const BandCase &c : cases) {
    SCOPED_TRACE(c.name);
    Records({c.record});
    cDataCollab::CoPutValue(S::adfAvailable, c.fed);
    cDataCollab::CoPutValue(S::pageFedFromADF, c.fed);
    CExclusionAreas ex;
    // Init reads the configuration, so the record and the feeder flags have to be stored before
    // it. A new object for each case starts without the bands of the case before.
    ex.Init();
    // Limits are device units divided by 4. The top strip ends at 60 / 4 = 15 and the bottom one
    // starts at 2900 / 4 = 725. The side strips are 80 / 4 = 20 wide and come out one larger, 21.
    EXPECT_EQ(ex.TopBandEnd(), c.top);
    EXPECT_EQ(ex.LeftBand(), c.left);
    EXPECT_EQ(ex.RightBand(), c.right);
    EXPECT_EQ(ex.BottomBandStart(), c.bottom);
  }
  EXPECT_NE(Log().find("Num Exclusion Areas    1"), std::string::npos);
  EXPECT_NE(Log().find("  <1>  L 0, T 0, R 2400, B 60"), std::string::npos);
}

TEST_F(ExclusionTest, BandsPaintWithTheLidGrayAndCarryOverBands) {
  Records({{1, 0, 0, 2400, 60}, {1, 0, 0, 80, 3000}, {1, 0, 2900, 2400, 3000}});
  for (auto [lid, gray] : {std::pair{255, 255}, std::pair{128, 56}}) {
    cDataCollab::CoPutValue(S::scannerLidColor, lid);
    const std::vector<unsigned char> p = Painted();
    // Rows are counted from 1, so a top band ending at 15 covers image rows 0 to 14, and a bottom
    // band starting at 725 begins at image row 724. Columns are counted from 0, so a left band of
    // 21 covers 0 to 20.
    EXPECT_EQ(At(p, 300, 0), gray);
    EXPECT_EQ(At(p, 300, 14), gray);  // rows 1 to 15 of the counter
    EXPECT_EQ(At(p, 300, 15), 200);
    EXPECT_EQ(At(p, 20, 400), gray);
    EXPECT_EQ(At(p, 21, 400), 200);
    EXPECT_EQ(At(p, 300, 723), 200);
    EXPECT_EQ(At(p, 300, 724), gray);  // row 725 on
    // Seven bands must give the same bytes as one. If the row count began again with each band,
    // the top strip would be repeated at row 107 and the bottom strip would never be reached.
    EXPECT_EQ(Painted(7), p);
  }
  EXPECT_EQ(CExclusionAreas::FillGray(128), 56);
  EXPECT_EQ(CExclusionAreas::FillGray(255), 255);
}

TEST_F(ExclusionTest, SpecialAreas) {
  // Both patches lie in each area: 1200..1620 × 1200..1380 device units.
  const SExclusionArea keyed{8, 1200, 1200, 1620, 1380}, solid{16, 1200, 1200, 1620, 1380};
  const std::vector<unsigned char> plain = Bed().Pixels();
  Records({keyed});
  EXPECT_EQ(Painted(), plain) << "special areas need a feeder or an adapter";
  // With an adapter available the special areas take effect. This is a different setting from
  // scannerUseXPA, which turns the painting off altogether.
  cDataCollab::CoPutValue(S::xpaAvailable, 1);
  std::vector<unsigned char> p = Painted();
  EXPECT_EQ(At(p, 310, 310), 20) << "saturated red stays";
  EXPECT_EQ(At(p, 370, 310), 255) << "neutral gray in a window is painted";
  EXPECT_EQ(At(p, 100, 100), 200);
  EXPECT_EQ(Painted(5), p);
  Records({solid});
  // Usage 16 paints the whole area whatever its colours, so the red patch that usage 8 leaves
  // alone is covered too.
  p = Painted();
  EXPECT_EQ(At(p, 310, 310), 255);
  EXPECT_EQ(At(p, 370, 310), 255);
  // A listed model's first window is 148..184 and 40..104: the gray of luma
  // 150 is painted, a gray of 120 no longer is.
  Records({keyed});
  // The table entry and the model string must match, and both must be in place before Init. A
  // string literal will do for the address, as it lives as long as the program.
  SetAnalysisModelTable({{AnalysisModelList::kSpecialAreaWindows, "LX9", ""}});
  cDataCollab::CoPutPtr(S::modelString, reinterpret_cast<long long>("LX9"));
  BedPainter bed = Bed();
  bed.Rect(360, 300, 400, 340, {120, 120, 120}).Rect(300, 300, 340, 340, {150, 150, 150});
  CExclusionAreas ex;
  ex.Init();
  ex.ApplyExclusionAreas(bed.Data(), kH);
  EXPECT_EQ(bed.At(310, 310)[1], 255);
  EXPECT_EQ(bed.At(370, 310)[1], 120);
}

TEST_F(ExclusionTest, OnlyTheFirstEightSpecialAreasCount) {
  // The first eight records cover 40 / 4 = 10 pixels in the corner, and the ninth covers the gray
  // patch. The patch keeping its 150 shows that the ninth was dropped.
  std::vector<SExclusionArea> r(8, SExclusionArea{16, 0, 0, 40, 40});
  r.push_back({16, 1200, 1200, 1620, 1380});
  Records(r);
  cDataCollab::CoPutValue(S::adfAvailable, 1);
  const std::vector<unsigned char> p = Painted();
  EXPECT_EQ(At(p, 5, 5), 255);
  EXPECT_EQ(At(p, 370, 310), 150);
  EXPECT_NE(Log().find("1 special areas beyond the first 8 ignored"), std::string::npos);
}

class FillAreaTest : public AnalysisTest {
 protected:
  void SetUp() override {
    AnalysisTest::SetUp();
    cDataCollab::CoPutValue(S::analysisResolution, 75);
  }
  void Areas(std::vector<sFillAreaDescr> a) {
    m_areas = std::move(a);
    // Stores the address of the vector itself, not of its first element as the exclusion records
    // do, so the reader gets the size from the vector and needs no separate count.
    cDataCollab::CoPutPtr(S::fillAreaRecords, reinterpret_cast<long long>(&m_areas));
  }
  std::vector<sFillAreaDescr> m_areas;
};

TEST_F(FillAreaTest, KindsApplyByScan) {
  struct Case {
    std::int32_t kind, xpa, type;
    bool paints;
  };
  // Kind 0 paints in scans without the adapter and kind 1 in those with it. Kinds 2, 3 and 4 also
  // look at the page type: 1 or 4, 2 or 5, and 3 in turn. The unknown kind 7 paints nothing.
  const std::vector<Case> cases = {{0, 0, 0, true}, {0, 1, 0, false}, {1, 1, 0, true},  {1, 0, 0, false},
                                   {2, 1, 1, true}, {2, 1, 4, true},  {2, 1, 2, false}, {3, 1, 2, true},
                                   {3, 1, 5, true}, {4, 1, 3, true},  {4, 1, 1, false}, {7, 0, 0, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " xpa " << c.xpa << " type " << c.type);
    cDataCollab::CoPutValue(S::scannerUseXPA, c.xpa);
    cDataCollab::CoPutValue(S::pageAnalysisResult, c.type);
    Areas({{c.kind, 1.0f, 1.0f, 0.5f, 0.5f, 17}});
    BedPainter bed(200, 200, 230);
    CFillArea fill(bed.Data(), bed.Width(), bed.Height(), bed.Stride());
    fill.FromConfig();
    // One inch is pixel 75, and half an inch is 37.5, which comes out as 37. The area covers 75 to
    // 111 in both directions, so 74 and 112 must keep the bed's gray.
    EXPECT_EQ(bed.At(75, 75)[2], c.paints ? 17 : 230);
    EXPECT_EQ(bed.At(111, 111)[0], c.paints ? 17 : 230);
    EXPECT_EQ(bed.At(112, 75)[0], 230);
    EXPECT_EQ(bed.At(74, 75)[0], 230);
  }
}

TEST_F(FillAreaTest, AreasPastTheImageOrWithoutSizePaintOnlyInside) {
  BedPainter bed(100, 80, 230);
  // The first area reaches past the right and lower borders and is cut to the image. Those after
  // it have no width, a negative width, or a place wholly off the image; the last holds values far
  // beyond the range of an int. None of them may paint a pixel.
  Areas({{0, 1.0f, 0.5f, 5.0f, 5.0f, 0},
         {0, 0.1f, 0.1f, 0.0f, 0.3f, 0},
         {0, 0.1f, 0.1f, -0.2f, 0.3f, 0},
         {0, 3.0f, 0.1f, 1.0f, 0.3f, 0},
         {0, -9.0f, 0.1f, 1.0f, 0.3f, 0},
         {0, 1e30f, 1e30f, 1e30f, 1e30f, 0}});
  BedPainter want(100, 80, 230);
  want.Rect(75, 37, 100, 80, {0, 0, 0});
  CFillArea fill(bed.Data(), bed.Width(), bed.Height(), bed.Stride());
  fill.FromConfig();
  EXPECT_EQ(bed.Pixels(), want.Pixels());
  // DoFill takes pixels rather than inches and clips as well. Right and bottom are exclusive, so
  // columns 0 to 2 and rows 0 to 1 are painted. It comes after the whole-image comparison because
  // it changes the bed.
  fill.DoFill(tagRECT{-5, -5, 3, 2}, 9);
  EXPECT_EQ(bed.At(0, 0)[0], 9);
  EXPECT_EQ(bed.At(2, 1)[2], 9);
  EXPECT_EQ(bed.At(3, 1)[2], 230);
}

}  // namespace
