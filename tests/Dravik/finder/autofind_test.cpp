#include "Dravik/finder/AutoFind.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "Dravik/config/AnalysisSlot.h"
#include "Dravik/finder/FinderAnalyses.h"
#include "tests/Dravik/config/AnalysisFixture.h"
#include "tests/Dravik/finder/FinderDoubles.h"
#include "tests/Dravik/fixtures/AllocationFailures.h"
#include "tests/Dravik/fixtures/BedPainter.h"

namespace {

using dravik_test::AnalysisTest;
using dravik_test::BedPainter;
using dravik_test::GiveLayoutRegions;
using dravik_test::GiveScanBedRegions;
using dravik_test::LayoutBox;
using dravik_test::ScanBedBox;
namespace S = AnalysisSlot;

constexpr int kW = 300, kH = 240;

class AutoFindTest : public AnalysisTest {
 protected:
  void SetUp() override {
    AnalysisTest::SetUp();
    dravik_test::FinderInputs(kW, kH);
    // Three textured photos on the lid, and the crop finds them.
    for (const auto& b : m_photos)
      m_bed.Rect(b.x0, b.y0, b.x1, b.y1, {90, 60, 140}).Texture(b.x0, b.y0, b.x1, b.y1, 60);
    calls.internalize = [](ZudevoduvAnalysis&, int, int, int, int, int, const unsigned char*) { return 0; };
    calls.cropToRectangle = [this](ZudevoduvAnalysis& a, double&, int start, int end) {
      cropRange = {start, end};
      return GiveLayoutRegions(a, crop);
    };
    calls.analyzeNonCropMap = [this](ZudevoduvAnalysis&, bool& text, bool&, double& p) {
      text = nonCropText;
      p = nonCropP;
      return 0;
    };
    calls.scanBedInternalize = [](ScanBedAnalysis& a, int res, int, int, unsigned char*) {
      a.xResolution = a.yResolution = res;
      return 0;
    };
    calls.scanBedAnalysis = [this](ScanBedAnalysis& a, unsigned int mask, bool& done) {
      EXPECT_EQ(mask, 2047u);
      done = true;
      return GiveScanBedRegions(a, scanBed, scanBedSkew);
    };
  }
  void TearDown() override {
    ResetFinderAnalysisCallsForTests();
    AnalysisTest::TearDown();
  }
  // One finder run on the bed; the finder is kept for its results.
  CAutoFind& Run() {
    SetFinderAnalysisCallsForTests(calls);
    ::unlink(Tmp("_AnalysisLog.txt").c_str());
    finder = std::make_unique<CAutoFind>();
    CoPutValue(S::usePolygons, usePolygons);
    EXPECT_NE(finder->Init(), nullptr);
    finder->ImageStrip(m_bed.Data(), kH);
    finder->FindImages();
    return *finder;
  }
  static RegionTypedef Full() { return {0, 0, kW - 1, kH - 1, 0.0, 0, 3}; }
  static void ExpectRegion(const RegionTypedef& r, const RegionTypedef& e) {
    EXPECT_EQ(r.left, e.left);
    EXPECT_EQ(r.top, e.top);
    EXPECT_EQ(r.right, e.right);
    EXPECT_EQ(r.bottom, e.bottom);
    EXPECT_NEAR(r.skew, e.skew, 1e-9);
    EXPECT_EQ(r.regionType, e.regionType);
    EXPECT_EQ(r.colorType, e.colorType);
  }

  const std::vector<LayoutBox> m_photos = {{20, 20, 120, 100}, {150, 20, 280, 110}, {20, 130, 140, 220}};
  BedPainter m_bed{kW, kH, 235};
  FinderAnalysisCalls calls;
  std::vector<LayoutBox> crop = m_photos;
  bool nonCropText = false;
  double nonCropP = 0.0;
  std::vector<ScanBedBox> scanBed;
  double scanBedSkew = 0.0;
  std::pair<int, int> cropRange{-1, -1};
  int usePolygons = 0;
  std::unique_ptr<CAutoFind> finder;
};

TEST(InvalidBounds, SidesAreasAndAspect) {
  struct Case {
    tagRECT r;
    bool invalid;
  };
  const Case cases[] = {
      {{0, 0, 7, 40}, true},     // 0.1 inch wide at 75 dpi: below the 10-pixel side
      {{0, 0, 10, 41}, false},   // 10 pixels is enough (area 410 of at least 400.2)
      {{0, 0, 10, 40}, true},    // area 400
      {{0, 0, 225, 11}, true},   // 3 x 0.14 inch: more than 20 to 1
      {{0, 0, 200, 10}, false},  // 20 to 1 exactly
      {{0, 0, 19, 19}, false},   // area 361 against 400.2
      {{10, 10, 5, 40}, true},   // inverted
  };
  for (const Case& c : cases) {
    tagRECT r = c.r;
    EXPECT_EQ(InvalidBounds(r, 75, c.r.right == 19 ? 0.05 : 0.07115), c.invalid)
        << c.r.left << " " << c.r.top << " " << c.r.right << " " << c.r.bottom;
  }
  tagRECT small{0, 0, 19, 19};
  EXPECT_TRUE(InvalidBounds(small, 75, 0.07115));
}

TEST_F(AutoFindTest, AnalysisModes) {
  // Region 0 too small, region 1 hidden, region 2 a drawing: only the
  // photos count.
  crop = {{0, 0, 5, 5}, {30, 30, 60, 60, 0.0, FULL_PHOTO, true}, {40, 150, 90, 200, 0.0, FULL_DRAWING}};
  crop.insert(crop.end(), m_photos.begin(), m_photos.end());
  crop[3].skew = 0.05;
  // Mode 0: the first valid photo, with its skew in degrees turned.
  CoPutValue(S::analysisMode, 0);
  ASSERT_EQ(Run().RegionCount(), 1);
  ExpectRegion(finder->GetRegion(0), {20, 20, 120, 100, 0.05 * -180 / 3.14159265359, FULL_PHOTO, 3});
  EXPECT_EQ(cropRange, std::make_pair(225, 255));  // from the lid gray
  EXPECT_NE(Log().find("bg histo peak based on user provided lid color: 225 - 255"), std::string::npos);
  // Mode 1: every valid photo, snapped; the tiny one is discarded.
  CoPutValue(S::analysisMode, 1);
  ASSERT_EQ(Run().RegionCount(), 3);
  EXPECT_NE(Log().find("Invalid region discarded"), std::string::npos);
  EXPECT_EQ(CoGetValue(S::regionCount), 3);
  // Mode 2: one box around the valid photos, type 0, no outline.
  CoPutValue(S::analysisMode, 2);
  ASSERT_EQ(Run().RegionCount(), 1);
  ExpectRegion(finder->GetRegion(0), {20, 20, 280, 220, 0.0, 0, finder->GetRegion(0).colorType});
  EXPECT_EQ(finder->GetPolygon(0).vertexCount, 0);
  EXPECT_TRUE(finder->Polygons().empty());
  // Mode 3: the whole bed, skew 0, slot 35 set, no colour classification.
  CoPutValue(S::analysisMode, 3);
  ASSERT_EQ(Run().RegionCount(), 1);
  ExpectRegion(finder->GetRegion(0), Full());
  EXPECT_EQ(CoGetValue(S::fullRegionUsed), 1);
  EXPECT_EQ(Log().find("type = "), std::string::npos);
}

TEST_F(AutoFindTest, RegionsInScanPixelsWithOutlinesAndColourTypes) {
  CoPutValue(S::analysisMode, 1);
  CoPutValue(S::analysisScale, 250);  // 300 dpi
  usePolygons = 1;
  Run();
  ASSERT_EQ(finder->RegionCount(), 3);
  const RegionTypedef r = finder->GetRegion(1);
  EXPECT_NEAR(r.left, 600, 8);
  EXPECT_NEAR(r.right, 1120, 8);
  EXPECT_EQ(r.colorType, 3);  // purple photo
  const PolygonTypedef p = finder->GetPolygon(1);
  ASSERT_EQ(p.vertexCount, 5);
  EXPECT_EQ(p.x[1], 280);  // the outline stays in analysis pixels
  EXPECT_EQ(p.indexTimesFour, 4);
  // Beyond the count: the default region and polygon.
  ExpectRegion(finder->GetRegion(5), {0, 0, 0, 0, 0.0, 0, 3});
  EXPECT_EQ(finder->GetPolygon(5).vertexCount, 0);
  EXPECT_NE(Log().find("\t\tRegion 0 type = color"), std::string::npos);
}

TEST_F(AutoFindTest, ALightPrintIsKeptAndOnlyAFeaturelessCardIsDropped) {
  CoPutValue(S::analysisMode, 1);
  // A light print 85 levels below the lid with a modest spread: after the
  // analysis tone map its deviation is about 9, its entropy over 3. A card
  // of one gray beside it has next to no spread.
  const LayoutBox print = m_photos[0], card = m_photos[2];
  m_bed.Rect(print.x0, print.y0, print.x1, print.y1, {150, 150, 150})
      .Texture(print.x0, print.y0, print.x1, print.y1, 25);
  m_bed.Rect(card.x0, card.y0, card.x1, card.y1, {150, 150, 150}).Texture(card.x0, card.y0, card.x1, card.y1, 1);
  Run();
  ASSERT_EQ(finder->RegionCount(), 2);
  EXPECT_NEAR(finder->GetRegion(0).left, print.x0, 3);
  EXPECT_NEAR(finder->GetRegion(0).top, print.y0, 3);
  EXPECT_NEAR(finder->GetRegion(1).left, m_photos[1].x0, 3);
  EXPECT_NE(Log().find("Invalid region discarded"), std::string::npos);
}

TEST_F(AutoFindTest, ANearWhitePrintThatTheToneMapSqueezesIsKept) {
  CoPutValue(S::analysisMode, 1);
  // A near-white print whose planes deviate by about 6 levels of the
  // scanner's, and by under 3 after the tone map, which squeezes light
  // tones: it has features. A near-white card deviates by under 1 either
  // way and is dropped.
  const LayoutBox print = m_photos[0], card = m_photos[2];
  m_bed.Rect(print.x0, print.y0, print.x1, print.y1, {240, 240, 240})
      .Texture(print.x0, print.y0, print.x1, print.y1, 10);
  m_bed.Rect(card.x0, card.y0, card.x1, card.y1, {240, 240, 240}).Texture(card.x0, card.y0, card.x1, card.y1, 1);
  Run();
  ASSERT_EQ(finder->RegionCount(), 2);
  EXPECT_NEAR(finder->GetRegion(0).left, print.x0, 3);
  EXPECT_NEAR(finder->GetRegion(1).left, m_photos[1].x0, 3);
  EXPECT_NE(Log().find("Invalid region discarded"), std::string::npos);
}

TEST_F(AutoFindTest, AColourGradientFlatInGrayIsKeptAndAFlatColourCardDropped) {
  CoPutValue(S::analysisMode, 1);
  // A smooth print running from pink to pale blue at one gray (the two ends
  // 4 levels apart in luminance), and a card of one colour beside it.
  const LayoutBox print = m_photos[0], card = m_photos[2];
  const int span = print.x1 - print.x0;
  for (int x = print.x0; x < print.x1; ++x) {
    const int t = x - print.x0;
    const auto mix = [&](int a, int b) { return static_cast<std::uint8_t>(a + (b - a) * t / span); };
    m_bed.Rect(x, print.y0, x + 1, print.y1, {mix(230, 150), mix(170, 190), mix(170, 240)});
  }
  m_bed.Rect(card.x0, card.y0, card.x1, card.y1, {200, 120, 120});
  Run();
  ASSERT_EQ(finder->RegionCount(), 2);
  EXPECT_NEAR(finder->GetRegion(0).left, print.x0, 3);
  EXPECT_NEAR(finder->GetRegion(0).top, print.y0, 3);
  EXPECT_NEAR(finder->GetRegion(1).left, m_photos[1].x0, 3);
}

TEST_F(AutoFindTest, ASingleRegionJudgedADocumentAndABlankBedGoToTheDocumentFinder) {
  CoPutValue(S::analysisMode, 1);
  crop = {m_photos[0]};
  nonCropText = true;
  nonCropP = 0.9;
  scanBed = {{30, 40, 200, 180, TEXT}};
  Run();
  ASSERT_EQ(finder->RegionCount(), 1);
  EXPECT_NE(Log().find("Single region"), std::string::npos);
  EXPECT_NE(Log().find("Switching to document analysis"), std::string::npos);
  // photoMode became 1: the box is widened by 0.08 inch (6 pixels).
  ExpectRegion(finder->GetRegion(0), {24, 34, 206, 186, 0.0, 6, 3});
  // Text found but p below 0.875: a photo.
  nonCropP = 0.87;
  Run();
  EXPECT_EQ(finder->GetRegion(0).regionType, FULL_PHOTO);
  // Nothing on the bed, nothing on the page: the whole bed, a blank page.
  crop = {};
  scanBed = {};
  Run();
  ASSERT_EQ(finder->RegionCount(), 1);
  ExpectRegion(finder->GetRegion(0), Full());
  EXPECT_EQ(CoGetValue(S::blankPage), 1);
  EXPECT_NE(Log().find("Blank page detected"), std::string::npos);
}

TEST_F(AutoFindTest, ALoneLightPrintIsNoPageButAPageAtPaperLevelIs) {
  CoPutValue(S::analysisMode, 1);
  // One region, flat with a dark tail (a few marks), and no text found:
  // judged by its statistics alone. A light print lies below paper white
  // and below the lid (15th percentile near 200 after the tone map); a
  // page's paper is white, or as light as the lid it lies on or a little
  // darker, never lighter: a print lighter than a grey lid, and any print
  // with the lid open, is no page.
  struct Case {
    const char* name;
    std::uint8_t lid, ground;
    bool page;
  } cases[] = {{"a light print", 235, 150, false},
               {"a white page", 235, 240, true},
               {"a grey page as light as a grey lid", 205, 201, true},
               {"a light print lighter than a grey lid", 150, 200, false},
               {"a print with the lid open", 10, 180, false}};
  // The lid is measured from the bed's edge bands, as the crop does.
  calls.internalize = [](ZudevoduvAnalysis& a, int bits, int w, int h, int xr, int yr, const unsigned char* p) {
    return a.ZudevoduvInternalizeScannerData(bits, w, h, xr, yr, p);
  };
  calls.cropToRectangle = [this](ZudevoduvAnalysis& a, double&, int, int) {
    a.ZudevoduvGenerateHistogramNearEdges();
    return GiveLayoutRegions(a, crop);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LayoutBox b{100, 80, 200, 160};
    crop = {b};
    m_bed = BedPainter(kW, kH, c.lid);
    m_bed.Rect(b.x0, b.y0, b.x1, b.y1, {c.ground, c.ground, c.ground}).Texture(b.x0, b.y0, b.x1, b.y1, 6);
    for (int y = b.y0 + 15; y < b.y1 - 10; y += 20) m_bed.Rect(b.x0 + 10, y, b.x0 + 50, y + 2, {60, 60, 60});
    Run();
    ASSERT_EQ(finder->RegionCount(), 1);
    EXPECT_NE(Log().find("Single region"), std::string::npos);
    EXPECT_EQ(Log().find("Switching to document analysis") != std::string::npos, c.page);
    if (!c.page) {
      EXPECT_NEAR(finder->GetRegion(0).left, b.x0, 3);
    }
  }
}

TEST_F(AutoFindTest, AnExceptionGivesTheWholeBed) {
  calls.cropToRectangle = [](ZudevoduvAnalysis&, double&, int, int) -> int { throw std::runtime_error("crop"); };
  Run();
  ASSERT_EQ(finder->RegionCount(), 1);
  ExpectRegion(finder->GetRegion(0), Full());
  EXPECT_EQ(CoGetValue(S::regionCount), 1);
  EXPECT_NE(Log().find("Exception caught in FindImages - setting result to full scan bed"), std::string::npos);
  EXPECT_NE(Log().find("\tNo Regions Found - Select Entire Bed"), std::string::npos);
}

TEST_F(AutoFindTest, BadImagesAndSizes) {
  // More lines than the image holds are dropped with a log line.
  CAutoFind f;
  ASSERT_NE(f.Init(), nullptr);
  std::vector<unsigned char> big(static_cast<std::size_t>(kW) * 3 * (kH + 10), 200);
  EXPECT_EQ(f.ImageStrip(big.data(), kH + 10), 1);
  EXPECT_NE(Log().find("10 lines beyond the image dropped"), std::string::npos);
  // An image not filled to its height: the whole bed.
  CAutoFind g;
  ASSERT_NE(g.Init(), nullptr);
  g.ImageStrip(big.data(), kH / 2);
  g.FindImages();
  ASSERT_EQ(g.RegionCount(), 1);
  ExpectRegion(g.GetRegion(0), Full());
  // No size: no region at all.
  dravik_test::FinderInputs(0, kH);
  CAutoFind h;
  h.Init();
  h.FindImages();
  EXPECT_EQ(h.RegionCount(), 0);
  EXPECT_EQ(CoGetValue(S::regionCount), 0);
}

TEST_F(AutoFindTest, EveryAllocationFailingStillEndsWithARegion) {
  CoPutValue(S::analysisMode, 1);
  SetFinderAnalysisCallsForTests(calls);
  int failures = 0;
  for (int k = 1; k < 400; ++k) {
    CAutoFind f;
    FailAllocationForTests(k);
    const bool image = f.Init() != nullptr;
    if (image) f.ImageStrip(m_bed.Data(), kH);
    f.FindImages();
    ResetAllocationFailureForTests();
    EXPECT_GE(f.RegionCount(), 1) << k;
    if (f.RegionCount() == 3) {
      if (++failures > 20) break;  // the run no longer reaches a failure
    }
  }
}

// ---- Documents ----

TEST_F(AutoFindTest, ScanBedDocumentPath) {
  CoPutValue(S::photoMode, 1);
  CoPutValue(S::grayConverted, 1);
  // Background, removed and flat regions are scrubbed; the rest make the
  // box, with the analysis' skew; the box is widened and clipped.
  m_bed.Rect(2, 100, 60, 150, {20, 20, 20}).Texture(2, 100, 60, 150, 80);
  scanBed = {{2, 100, 60, 150, TEXT},
             {100, 20, 200, 60, static_cast<SCANBED_REGION_TYPE>(9)},
             {100, 170, 280, 230, TEXT, 0, 0, 1},
             {150, 180, 250, 200, PHOTO}};
  scanBedSkew = 0.01;
  Run();
  ASSERT_EQ(finder->RegionCount(), 1);
  ExpectRegion(finder->GetRegion(0), {0, 94, 66, 156, 0.01 * -180 / 3.14159265359, 6, 2});
  EXPECT_EQ(CoGetValue(S::blankPage), 0);
  EXPECT_EQ(CoGetValue(S::orientation), 0);
  // Whole bed asked for: the full bed with the content's skew, not blank.
  CoPutValue(S::analysisMode, 3);
  Run();
  ExpectRegion(finder->GetRegion(0), {0, 0, kW - 1, kH - 1, 0.01 * -180 / 3.14159265359, 0, 2});
  EXPECT_EQ(CoGetValue(S::blankPage), 0);
  // A box too small for a page: the whole bed and a blank page.
  CoPutValue(S::analysisMode, 0);
  m_bed.Rect(10, 10, 18, 18, {0, 0, 0}).Texture(10, 10, 18, 18, 80);
  scanBed = {{10, 10, 18, 18, TEXT}};
  Run();
  ExpectRegion(finder->GetRegion(0), {0, 0, kW - 1, kH - 1, 0.0, 0, 2});
  EXPECT_EQ(CoGetValue(S::blankPage), 1);
  EXPECT_NE(Log().find("Invalid Document Region discarded - Blank page detected"), std::string::npos);
}

TEST_F(AutoFindTest, MostlyRotatedTextTurnsThePage) {
  CoPutValue(S::photoMode, 2);
  m_bed.Texture(0, 0, kW, kH, 60);
  // One square inch is 75 x 75 = 5625 pixels.
  struct Case {
    int upright, across, orientation;
  };
  for (const Case& c : {Case{1000, 7000, 90}, Case{1000, 6625, 0}, Case{4000, 3000, 0}}) {
    scanBed = {{10, 10, 100, 100, TEXT, c.upright, 0}, {120, 10, 200, 100, TEXT, c.across, 90}};
    Run();
    EXPECT_EQ(CoGetValue(S::orientation), c.orientation) << c.upright << " " << c.across;
  }
}

TEST(ScrubRegion, FlatnessByClass) {
  // 1000 pixels of two grays 50 apart: 453 against 547 gives a standard
  // deviation just below 24.9, 500 against 500 one just above 25.0.
  auto deviation = [](int dark) {
    BedPainter bed(40, 25, 150);
    for (int i = 0; i < dark; ++i) bed.Rect(i % 40, i / 40, i % 40 + 1, i / 40 + 1, {100, 100, 100});
    std::vector<unsigned char> pixels = bed.Pixels();
    const CHistogram h = RectangleHistogram(pixels.data(), 40, 25, {0, 0, 40, 25});
    return std::make_pair(h.StandardDeviation(0, 255), ScrubRegion({0, 0, 40, 25}, PHOTO, pixels.data(), 40, 25));
  };
  const auto below = deviation(453), above = deviation(500);
  EXPECT_NEAR(below.first, 24.9, 0.02);
  EXPECT_GE(above.first, 25.0);
  EXPECT_EQ(below.second, 1);
  EXPECT_EQ(above.second, 0);
  // The text, drawing and other thresholds.
  BedPainter flat(40, 25, 150);
  flat.Rect(0, 0, 40, 5, {120, 120, 120});  // deviation about 12
  EXPECT_EQ(ScrubRegion({0, 0, 40, 25}, TEXT, flat.Data(), 40, 25), 1);
  EXPECT_EQ(ScrubRegion({0, 0, 40, 25}, JUNK, flat.Data(), 40, 25), 1);  // entropy below 1.5
  flat.Texture(0, 0, 40, 25, 40);
  EXPECT_EQ(ScrubRegion({0, 0, 40, 25}, TEXT, flat.Data(), 40, 25), 0);
  EXPECT_EQ(ScrubRegion({0, 0, 40, 25}, JUNK, flat.Data(), 40, 25), 0);
  EXPECT_EQ(ScrubRegion({0, 0, 40, 25}, DRAWING, flat.Data(), 40, 25), 0);
}

TEST_F(AutoFindTest, LayoutDocumentPath) {
  Prefs({{"ZudevoduvAnalysis", 1}});
  CoPutValue(S::photoMode, 1);
  CoPutValue(S::orientation, 77);
  calls.performAnalysis = [](ZudevoduvAnalysis& a) {
    GiveLayoutRegions(a, {{40, 50, 100, 90, 0.0, FULL_TEXT, true},
                          {60, 40, 150, 120, 0.0, FULL_TEXT},
                          {20, 130, 200, 220, 0.0, FULL_TABLE},
                          {250, 10, 260, 20, 0.0, FULL_JUNK, true}});
    a.m_Skew = 0.02;
    a.m_orientation = 90;
    return 0;
  };
  int rectangularized = 0;
  calls.rectangularize = [&](ZudevoduvAnalysis&, int index, int, int, int, int) {
    EXPECT_EQ(index, 0);
    ++rectangularized;
    return 0;
  };
  Run();
  ASSERT_EQ(finder->RegionCount(), 1);
  // The visible regions merged into the first, widened by 6 pixels; its type
  // is the layout class; the orientation slot is left alone.
  ExpectRegion(finder->GetRegion(0), {14, 34, 206, 226, 0.02 * -180 / 3.14159265359, FULL_TEXT, 3});
  EXPECT_EQ(finder->Layout()->m_number_of_full_regions, 1);
  EXPECT_EQ(rectangularized, 1);
  EXPECT_EQ(CoGetValue(S::orientation), 77);
  EXPECT_NE(Log().find("Orientation 90"), std::string::npos);
  // A memory failure of the analysis leaves the whole bed.
  calls.performAnalysis = [](ZudevoduvAnalysis&) { return -1; };
  Run();
  ExpectRegion(finder->GetRegion(0), Full());
  EXPECT_NE(Log().find("memory alloc error - returning false"), std::string::npos);
}

TEST(AnalysisCallback, NeverCancels) {
  std::int32_t cancel = 1;
  AnalysisCallback(50.0f, &cancel);
  EXPECT_EQ(cancel, 0);
  AnalysisCallback(50.0f, nullptr);
}

}  // namespace

// ---- The flatbed finder with its own analyses, on painted letter beds ----

class FlatbedFinder : public AnalysisTest {
 protected:
  static constexpr int kBedW = 638, kBedH = 825;
  void SetUp() override {
    AnalysisTest::SetUp();
    dravik_test::FinderInputs(kBedW, kBedH);
    CoPutValue(S::analysisMode, 1);
    ResetFinderAnalysisCallsForTests();
  }
  // The bed as the scanner delivers it (the finder brightens it itself).
  CAutoFind& Find(BedPainter& bed) {
    finder = std::make_unique<CAutoFind>();
    EXPECT_NE(finder->Init(), nullptr);
    finder->ImageStrip(bed.Data(), kBedH);
    finder->FindImages();
    return *finder;
  }
  std::unique_ptr<CAutoFind> finder;
};

TEST_F(FlatbedFinder, AnEmptyLidIsABlankPage) {
  // A white lid and a grey one, each with a little grain (whose darkest
  // specks the crop traces, none of them solid): the whole bed, a blank
  // page.
  struct Case {
    const char* name;
    std::uint8_t lid;
    int grain;
  } cases[] = {{"white lid", 235, 3}, {"grey lid", 205, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BedPainter bed(kBedW, kBedH, c.lid, 9);
    bed.Noise(c.grain);
    ASSERT_EQ(Find(bed).RegionCount(), 1);
    const RegionTypedef r = finder->GetRegion(0);
    EXPECT_EQ(std::vector<int>({r.left, r.top, r.right, r.bottom}), std::vector<int>({0, 0, kBedW - 1, kBedH - 1}));
    EXPECT_EQ(CoGetValue(S::blankPage), 1);
  }
}

TEST_F(FlatbedFinder, PrintsWithAWhiteBorderComeBackWhole) {
  // Two prints with a paper-white border, on a white lid (the border as
  // light as the lid, within the lid match) and on a grey one (the border
  // lighter than the lid, out of the match): each region is the print,
  // border and all, not the picture inside it.
  struct Print {
    int left, top, right, bottom;
    dravik_test::Rgb colour;
  } prints[] = {{38, 48, 302, 412, {120, 50, 140}}, {218, 488, 582, 752, {40, 120, 150}}};
  constexpr int kBorder = 12;
  for (const std::uint8_t lid : {235, 200}) {
    SCOPED_TRACE(static_cast<int>(lid));
    BedPainter bed(kBedW, kBedH, lid, 9);
    for (const Print& p : prints) {
      bed.Rect(p.left, p.top, p.right, p.bottom, {250, 250, 250});
      const int l = p.left + kBorder, t = p.top + kBorder, r = p.right - kBorder, b = p.bottom - kBorder;
      bed.Rect(l, t, r, b, p.colour).Texture(l, t, r, b, 15);
      bed.Disc((l + r) / 2.0, (t + b) / 2.0, (r - l) / 4.0, {230, 200, 60});
    }
    bed.Noise(3);
    ASSERT_EQ(Find(bed).RegionCount(), 2);
    for (const Print& p : prints) {
      SCOPED_TRACE(p.left);
      bool found = false;
      for (int k = 0; k < 2 && !found; ++k) {
        const RegionTypedef r = finder->GetRegion(k);
        found = std::abs(r.left - p.left) <= 3 && std::abs(r.top - p.top) <= 3 &&
                std::abs(r.right - (p.right - 1)) <= 3 && std::abs(r.bottom - (p.bottom - 1)) <= 3;
      }
      EXPECT_TRUE(found);
    }
  }
}

namespace {

// A textured print of `w` x `h` pixels about (cx, cy) turned by `degrees`:
// a coloured base, a darker patch and a light disc inside.
void PaintPrint(BedPainter& bed, double cx, double cy, double w, double h, double degrees, dravik_test::Rgb c) {
  bed.TurnedRect(cx, cy, w, h, degrees, c);
  const dravik_test::Rgb darker{static_cast<std::uint8_t>(c.r / 2), static_cast<std::uint8_t>(c.g / 2),
                                static_cast<std::uint8_t>(c.b / 2)};
  bed.TurnedRect(cx - w / 6, cy, w / 4, h / 3, degrees, darker);
  bed.Disc(cx + w / 5, cy - h / 6, std::min(w, h) / 6, {230, 200, 60});
}

// Whether one of the finder's regions covers the box within `slack` pixels.
bool FoundBox(const CAutoFind& f, double left, double top, double right, double bottom, int slack) {
  for (int k = 0; k < f.RegionCount(); ++k) {
    const RegionTypedef r = f.GetRegion(k);
    if (std::abs(r.left - left) <= slack && std::abs(r.top - top) <= slack && std::abs(r.right - right) <= slack &&
        std::abs(r.bottom - bottom) <= slack)
      return true;
  }
  return false;
}

}  // namespace

TEST_F(FlatbedFinder, ALonePrintOfEverySizeIsFound) {
  // One print alone on the bed, of a size the standard table does not hold
  // (a wallet, 5 x 7, 8 x 10, squares) or does (6 x 4), on a white lid and a
  // grey one: the region is the print.
  struct Case {
    const char* name;
    double w, h;  // inches
  } cases[] = {{"a wallet", 2.5, 3.5},  {"5 x 7", 5.0, 7.0},          {"8 x 10", 8.0, 10.0},
               {"a 3.5 in square", 3.5, 3.5}, {"a 5 in square", 5.0, 5.0}, {"6 x 4", 6.0, 4.0}};
  for (const std::uint8_t lid : {235, 170}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (lid == 235 ? " on a white lid" : " on a grey lid"));
      BedPainter bed(kBedW, kBedH, lid, 9);
      const double w = c.w * 75, h = c.h * 75, cx = 320, cy = 410;
      PaintPrint(bed, cx, cy, w, h, 0.0, {60, 100, 150});
      bed.Noise(3);
      Find(bed);
      EXPECT_EQ(finder->RegionCount(), 1);
      EXPECT_TRUE(FoundBox(*finder, cx - w / 2, cy - h / 2, cx + w / 2 - 1, cy + h / 2 - 1, 3));
    }
  }
}

TEST_F(FlatbedFinder, TwoWalletsTurnedCloseTogetherAreTwoPrints) {
  // Two wallet prints turned 3 degrees, 0.08 to 0.2 in apart, so that their
  // boxes overlap: two regions, each one print.
  for (const double gap : {0.08, 0.12, 0.15, 0.2}) {
    SCOPED_TRACE(gap);
    BedPainter bed(kBedW, kBedH, 235, 9);
    const double w = 2.5 * 75, h = 3.5 * 75;
    const double cx1 = 200, cx2 = 200 + w + gap * 75, cy = 300;
    PaintPrint(bed, cx1, cy, w, h, 3.0, {60, 100, 150});
    PaintPrint(bed, cx2, cy, w, h, 3.0, {150, 80, 60});
    bed.Noise(3);
    Find(bed);
    EXPECT_EQ(finder->RegionCount(), 2);
  }
}

TEST_F(FlatbedFinder, ALoneLightSmallPrintOnAGreyLidIsFound) {
  // A light print alone on a grey lid, smaller than a 3.5 x 5 in print (a
  // wallet, a 3.5 in square): traced cleanly on the lid, it is the region;
  // the candidate search, which looks for prints darker than the lid, would
  // not see it. A print as light as white paper is a print all the same, for
  // it has a print's size and no text.
  struct Case {
    const char* name;
    double w, h;
    std::uint8_t ground;
  } cases[] = {{"a wallet", 2.5, 3.5, 225}, {"a 3.5 in square", 3.5, 3.5, 225}, {"a paper-white 4 x 6", 6.0, 4.0, 238}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BedPainter bed(kBedW, kBedH, 170, 9);
    const double w = c.w * 75, h = c.h * 75, cx = 300, cy = 380;
    const auto darker = [&](int d) { return static_cast<std::uint8_t>(c.ground - d); };
    bed.TurnedRect(cx, cy, w, h, 0.0, {c.ground, darker(10), darker(20)});
    bed.Texture(static_cast<int>(cx - w / 2), static_cast<int>(cy - h / 2), static_cast<int>(cx + w / 2),
                static_cast<int>(cy + h / 2), 25);
    bed.Disc(cx, cy, w / 4, {250, 240, 190});
    bed.Noise(3);
    Find(bed);
    EXPECT_EQ(finder->RegionCount(), 1);
    EXPECT_TRUE(FoundBox(*finder, cx - w / 2, cy - h / 2, cx + w / 2 - 1, cy + h / 2 - 1, 3));
  }
}
