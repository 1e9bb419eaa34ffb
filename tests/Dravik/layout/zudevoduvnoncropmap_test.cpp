/*
 * Checks the step after a crop that decides whether what lies outside the cropped regions calls
 * for document analysis. The first tests feed hand-made region records to the text and non-text
 * p-values and to the function that combines them. CroppedState and LoadCroppedDocumentPage then
 * put an analysis into the state a crop leaves, with a threshold map, a background map and one
 * full region, and the whole step runs on it. That step reads the background map for regions,
 * replaces the polygon region list, leaves the full region list alone, and raises flags that it
 * never clears. The last tests hold it to its error codes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "Dravik/layout/NonCropVerdict.h"
#include "Dravik/layout/TracedRegions.h"
#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "Dravik/mapkit/AnalysisObjects.h"
#include "Dravik/toolkit/AnalysisAlloc.h"
#include "tests/Dravik/fixtures/DocumentPage.h"
#include "tests/Dravik/fixtures/MapDump.h"
#include "tests/Dravik/fixtures/MapPainter.h"
#include "tests/Dravik/layout/RegionBuilder.h"

namespace {

using dravik_test::MapPainter;

// A region record with only what the p-values read.
struct Scored {
  // The case tables fill this by position: corners as left, top, right, bottom, then the two line
  // counts, the four probabilities and the size in pixels.
  int left, top, right, bottom;
  int portrait, landscape;
  double text, junk, photo, drawing;
  int size;
};

// Turns the records into RegionPolygon objects and returns the text or the non-text p-value of the
// list. The objects are owned here and the analysis sees plain pointers to them, so they live
// until the call is over. The size is copied as given and need not agree with the box.
double PValue(ZudevoduvAnalysis& a, const std::vector<Scored>& list, bool text) {
  std::vector<std::unique_ptr<RegionPolygon>> owned;
  std::vector<RegionPolygon*> regions;
  for (const Scored& s : list) {
    owned.push_back(std::make_unique<RegionPolygon>());
    RegionPolygon& r = *owned.back();
    r.m_Xmin = s.left;
    r.m_Ymin = s.top;
    r.m_Xmax = s.right;
    r.m_Ymax = s.bottom;
    r.m_Nportraitlines = s.portrait;
    r.m_Nlandscapelines = s.landscape;
    r.m_Textprobability = s.text;
    r.m_Junkprobability = s.junk;
    r.m_Photoprobability = s.photo;
    r.m_Drawingprobability = s.drawing;
    r.m_Tableprobability = 0.0;
    r.m_Sizeinpixels = s.size;
    regions.push_back(&r);
  }
  // No p-value is negative, so a call that returned 0 without writing p would show up as -1.
  double p = -1.0;
  const int n = static_cast<int>(regions.size());
  EXPECT_EQ(text ? a.ZudevoduvFindPValueTextRegions(regions.data(), n, p)
                 : a.ZudevoduvFindPValueNonTextRegions(regions.data(), n, p),
            0);
  return p;
}

TEST(ZudevoduvNonCropMap, TextPValueCountsTextRegionsOfThreeLinesAndMore) {
  ZudevoduvAnalysis a;
  a.m_width = a.m_height = 3000;
  a.m_x_resolution = a.m_y_resolution = 300;
  struct Case {
    const char* name;
    std::vector<Scored> regions;
    double p;
  };
  // The expected value is 1 - 2^-n, with n the sum of lines over the regions that count. In the
  // first case n = 3 + 4 + 5 = 12: a region gives the larger of its two line counts, so 5 and 1
  // add 5, not 6. On the border e is the length over the width over the lines, 1230 / 100 / 3 =
  // 4.1, and has to exceed 4 for the 3 lines to count, which gives 1 - 1/8 = 0.875.
  const Case cases[] = {
      {"3, 4 and 5 lines inside",
       {{100, 100, 600, 400, 3, 0, 0.4, 0, 0, 0, 0},
        {100, 500, 600, 800, 0, 4, 0.5, 0, 0, 0, 0},
        {100, 900, 600, 1200, 5, 1, 0.9, 0, 0, 0, 0}},
       1.0 - std::ldexp(1.0, -12)},
      {"two lines and a text probability a hair under 0.4 count nothing",
       {{100, 100, 600, 400, 2, 0, 0.9, 0, 0, 0, 0}, {100, 500, 600, 800, 6, 0, 0.39999, 0, 0, 0, 0}},
       0.0},
      {"a border region 1200 × 100 with 3 landscape lines: e = 4.0",
       {{0, 100, 1200, 200, 0, 3, 0.5, 0, 0, 0, 0}}, 0.0},
      {"1230 × 100: e = 4.1", {{0, 100, 1230, 200, 0, 3, 0.5, 0, 0, 0, 0}}, 0.875},
      {"a tall border region measured along its portrait lines",
       {{100, 0, 200, 1230, 3, 0, 0.5, 0, 0, 0, 0}}, 0.875},
      {"on the right border, not elongated", {{2000, 100, 3000, 400, 0, 3, 0.5, 0, 0, 0, 0}}, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(PValue(a, c.regions, true), c.p);
  }
}

TEST(ZudevoduvNonCropMap, NonTextPValueWeighsRegionsBySquareInches) {
  ZudevoduvAnalysis a;
  a.m_width = a.m_height = 1000;
  a.m_x_resolution = a.m_y_resolution = 100;
  // At 100 dpi a square inch is 10000 pixels, so a size of 30000 weighs 3.
  const Scored photo{100, 100, 300, 250, 0, 0, 0.1, 0.1, 0.7, 0.1, 30000};
  const Scored junk{400, 400, 600, 550, 0, 0, 0.1, 0.5, 0.2, 0.2, 30000};
  const Scored page{0, 0, 1000, 1000, 0, 0, 0.1, 0.5, 0.2, 0.2, 1000000};
  const Scored border{0, 600, 200, 750, 0, 0, 0.1, 0.1, 0.7, 0.1, 30000};
  const Scored text{600, 100, 900, 200, 0, 5, 0.6, 0.1, 0.2, 0.1, 30000};
  // Only the size changes, to 15 square inches, while the box still covers 3. The expected 2^-10
  // therefore shows both that the size field is what is weighed and that the weight stops at 10.
  Scored huge = photo;
  huge.size = 150000;
  struct Case {
    const char* name;
    std::vector<Scored> regions;
    double p;
  };
  // The value is 1 - 2^-w, where w is the weight of inside photos less that of junk and border
  // regions. One photo gives 1 - 2^-3 = 0.875; with the junk region w = 3 - 3 = 0 and the value is
  // 0. Had the page-sized junk region counted, its 100 square inches would have wiped out the
  // photo as well.
  const Case cases[] = {
      {"one inside photo of 3 square inches", {photo}, 0.875},
      {"and a junk region of 3 square inches", {photo, junk}, 0.0},
      {"junk over the whole image is left out", {photo, page}, 0.875},
      {"a photo on the border pushes back", {photo, border}, 0.0},
      {"text regions are left out", {photo, text}, 0.875},
      {"at most 10 square inches count", {huge}, 1.0 - std::ldexp(1.0, -10)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(PValue(a, c.regions, false), c.p);
  }
}

TEST(ZudevoduvNonCropMap, FlagsAreSetAboveTheThresholdAndPCombines) {
  bool text = false, nonText = false;
  // p goes in as 0.95 and comes back as the combined value 1 - (1 - a)(1 - b), so it has to be set
  // again before the second call. Here that is 1 - 0.04 × 1 = 0.96, and below 1 - 0.5 × 0.5 =
  // 0.75.
  double p = 0.95;
  layout::CombineNonCropPValues(0.96, 0.0, text, nonText, p);
  EXPECT_TRUE(text);
  EXPECT_FALSE(nonText);
  EXPECT_DOUBLE_EQ(p, 0.96);
  // A flag already set stays set.
  p = 0.95;
  layout::CombineNonCropPValues(0.5, 0.5, text, nonText, p);
  EXPECT_TRUE(text);
  EXPECT_DOUBLE_EQ(p, 0.75);
}

TEST(ZudevoduvNonCropMap, SolidTestWeighsFillAgainstArea) {
  // Half a square inch at 100 dpi is solid from a fill of 0.85 on.
  EXPECT_TRUE(layout::SolidByBlackness(4250, 5000, 100));
  // 4240 of 5000 is a fill of 0.848, just short of the limit.
  EXPECT_FALSE(layout::SolidByBlackness(4240, 5000, 100));
  // An empty area has no fill to compute and counts as not solid.
  EXPECT_FALSE(layout::SolidByBlackness(0, 0, 100));
}

// An 8-bit white page at `dpi` with its threshold map (all white unless
// painted) and a background map, plus one full region, as a crop leaves
// them: the background map is taken as it stands.
class CroppedState {
 public:
  // Both maps start as 0, which is white here; tests paint black with ink 1.
  CroppedState(int width, int height, int dpi)
      : m_width(width), m_height(height), m_dpi(dpi), m_background(width, height, 1, 0),
        m_threshold(width, height, 1, 0) {}
  MapPainter& Background() { return m_background; }
  MapPainter& Threshold() { return m_threshold; }

  // Fills a new analysis from the painted maps. It is void because ASSERT macros need that, and a
  // failed one leaves only this function, not the test that called it. The map pointers are
  // overwritten without a free, so the analysis must not hold maps already.
  void Load(ZudevoduvAnalysis& a) {
    std::vector<unsigned char> gray(static_cast<std::size_t>(m_width) * m_height, 235);
    // The gray page is made to agree with the threshold map, dark where that is black, so
    // thresholding it anew would find the same pixels.
    for (std::size_t i = 0; i < gray.size(); ++i)
      if (m_threshold.Map()[i] == 1) gray[i] = 20;
    ASSERT_EQ(a.ZudevoduvInternalizeScannerData(8, m_width, m_height, m_dpi, m_dpi, gray.data()), 0);
    a.m_threshold_map = Copy(m_threshold.Map());
    a.m_background_map = Copy(m_background.Map());
    // The arguments run left, right, top, bottom, unlike the left, top, right, bottom order of the
    // boxes in these tests.
    ASSERT_EQ(a.ZudevoduvAddNonskewedRectangularFullRegionToList(0, 10, 0, 10, 1.0), 0);
  }

 private:
  static unsigned char* Copy(const std::vector<unsigned char>& map) {
    // The analysis frees its maps through AnalysisFree, so the copies have to come from the
    // matching allocator and not from a vector.
    unsigned char* out = AnalysisNew<unsigned char>(map.size());
    std::memcpy(out, map.data(), map.size());
    return out;
  }
  int m_width, m_height, m_dpi;
  MapPainter m_background;
  MapPainter m_threshold;
};

TEST(ZudevoduvNonCropMap, BackgroundRegionsBelowTheSpeckSizeGo) {
  // At 300 dpi the speck size is round(90000 × 0.0009) = 81 pixels.
  CroppedState state(600, 600, 300);
  // The first rectangle has 8 × 10 = 80 pixels and goes, the second 9 × 9 = 81 and stays, so the
  // limit itself is still kept.
  state.Background().Ink(1).Rect(100, 100, 108, 110).Rect(300, 300, 309, 309);
  ZudevoduvAnalysis a;
  state.Load(a);
  bool text = false, nonText = false;
  double p = 0.95;
  ASSERT_EQ(a.ZudevoduvAnalyzeNonCropMap(text, nonText, p), 0);
  ASSERT_EQ(a.m_number_of_polygon_regions, 1);
  EXPECT_EQ(a.m_polygon_regions[0]->m_Xmin, 300);
  EXPECT_EQ(a.m_polygon_regions[0]->m_Ymin, 300);
  // The full region list is the crop's.
  ASSERT_EQ(a.m_number_of_full_regions, 1);
  EXPECT_EQ(a.m_full_regions[0]->m_Xmax, 10);
}

TEST(ZudevoduvNonCropMap, HalfASquareInchIsSolidFromAFillOf085) {
  for (int blackRows : {85, 84}) {
    SCOPED_TRACE(blackRows);
    // 50 × 100 pixels at 100 dpi, black on `blackRows` of its 100 rows.
    CroppedState state(400, 400, 100);
    state.Background().Ink(1).Rect(100, 100, 150, 200);
    // The background map gives the region and the threshold map gives its fill. 85 rows make 85 ×
    // 50 = 4250 black pixels of 5000, exactly 0.85; 84 rows make 0.84 and the region is not solid.
    state.Threshold().Ink(1).Rect(100, 100, 150, 100 + blackRows);
    ZudevoduvAnalysis a;
    state.Load(a);
    bool text = false, nonText = false;
    double p = 0.95;
    ASSERT_EQ(a.ZudevoduvAnalyzeNonCropMap(text, nonText, p), 0);
    ASSERT_GE(a.m_number_of_polygon_regions, 1);
    EXPECT_EQ(a.m_polygon_regions[0]->m_Solidflag, blackRows == 85);
  }
}

TEST(ZudevoduvNonCropMap, AnEmptyBackgroundMapKeepsThePolygonRegions) {
  CroppedState state(400, 400, 100);
  ZudevoduvAnalysis a;
  state.Load(a);
  // The list and the region come from the analysis allocator, since the analysis takes them over
  // and releases them.
  a.m_polygon_regions = AnalysisNew<RegionPolygon*>(1);
  a.m_polygon_regions[0] = AnalysisCreate<RegionPolygon>();
  a.m_number_of_polygon_regions = 1;
  dravik_test::SetRectangle(*a.m_polygon_regions[0], 50, 60, 250, 160, 400, 400);
  bool text = false, nonText = false;
  double p = 0.95;
  ASSERT_EQ(a.ZudevoduvAnalyzeNonCropMap(text, nonText, p), 0);
  ASSERT_EQ(a.m_number_of_polygon_regions, 1);
  EXPECT_EQ(a.m_polygon_regions[0]->m_Xmin, 50);
  EXPECT_EQ(a.m_polygon_regions[0]->m_Ymax, 160);
  EXPECT_FALSE(text);
  EXPECT_FALSE(nonText);
  EXPECT_GE(p, 0.0);
  EXPECT_LE(p, 1.0);
}

// The sizes are set directly and no image is loaded. The check must come before any work: p keeps
// its value and no threshold map is made.
TEST(ZudevoduvNonCropMap, UnusableResolutionOrSizeGivesMinusThree) {
  struct Case {
    const char* name;
    int xResolution, yResolution, width, height;
  };
  const Case cases[] = {
      {"resolutions 0 and 0", 0, 0, 100, 100},
      {"negative resolutions", -5, -5, 100, 100},
      {"no width", 100, 100, 0, 100},
      {"no height", 100, 100, 100, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZudevoduvAnalysis a;
    a.m_x_resolution = c.xResolution;
    a.m_y_resolution = c.yResolution;
    a.m_width = c.width;
    a.m_height = c.height;
    bool text = false, nonText = false;
    double p = 0.95;
    EXPECT_EQ(a.ZudevoduvAnalyzeNonCropMap(text, nonText, p), -3);
    EXPECT_EQ(p, 0.95);
    EXPECT_EQ(a.m_threshold_map, nullptr);
  }
}

// The state a crop to rectangle leaves when it found only the photo of the
// painted document page: one full photo region over it, and the page's
// smeared region map, photo scrubbed white, as the background map.
void LoadCroppedDocumentPage(ZudevoduvAnalysis& a, const dravik_test::DocumentPage& page) {
  ASSERT_EQ(a.ZudevoduvInternalizeScannerData(24, page.width, page.height, 150, 150, page.pixels.data()), 0);
  a.m_resolution = 150;
  ASSERT_EQ(a.ZudevoduvThreshold(), 0);
  ASSERT_EQ(a.ZudevoduvGenerateThresholdAndRegionMap(), 0);
  a.ZudevoduvDetermineSmearingFactors();
  ASSERT_EQ(a.ZudevoduvRemoveNarrowRegionsAlongEdgeOfScratchpad(a.m_region_map, a.m_width, a.m_height), 0);
  a.ZudevoduvSmearMap(a.m_region_map, a.m_width, a.m_height, a.m_horizontal_smear, a.m_vertical_smear,
                      a.m_black_label);
  const std::size_t size = static_cast<std::size_t>(a.m_width) * a.m_height;
  // A copy, so that scrubbing the photo below leaves the region map itself unchanged.
  a.m_background_map = AnalysisNew<unsigned char>(size);
  std::memcpy(a.m_background_map, a.m_region_map, size);
  // The photo's right and bottom edges are exclusive, so each row clears right - left bytes.
  // Without this the photo would be found again as a region outside the crop.
  for (int y = page.photo.top; y < page.photo.bottom; ++y)
    std::memset(a.m_background_map + static_cast<std::size_t>(y) * a.m_width + page.photo.left, a.m_white_label,
                static_cast<std::size_t>(page.photo.right - page.photo.left));
  ASSERT_EQ(a.ZudevoduvAddNonskewedRectangularFullRegionToList(page.photo.left, page.photo.right, page.photo.top,
                                                               page.photo.bottom, 1.0),
            0);
}

TEST(ZudevoduvNonCropMap, TextBesideTheOnlyPhotoSwitchesToDocumentAnalysis) {
  static const dravik_test::DocumentPage page = dravik_test::PaintDocumentPage();
  ZudevoduvAnalysis a;
  LoadCroppedDocumentPage(a, page);
  dravik_test::DumpOnFailure dump;
  dump.Image("page", page.pixels.data(), page.width, page.height);
  std::vector<unsigned char> background(a.m_background_map,
                                        a.m_background_map + static_cast<std::size_t>(page.width) * page.height);
  dump.Map("background", background.data(), page.width, page.height);

  bool text = false, nonText = false;
  double p = 0.95;
  ASSERT_EQ(a.ZudevoduvAnalyzeNonCropMap(text, nonText, p), 0);
  EXPECT_TRUE(text);
  // 0.875 is 1 - 2^-3, what a single text region of three lines gives, so this is a loose lower
  // bound.
  EXPECT_GE(p, 0.875);
  // Both columns and the table at least.
  EXPECT_GE(a.m_number_of_polygon_regions, 3);
  // The photo region of the crop stands as it was.
  ASSERT_EQ(a.m_number_of_full_regions, 1);
  EXPECT_EQ(a.m_full_regions[0]->m_Xmin, page.photo.left);
  EXPECT_EQ(a.m_full_regions[0]->m_Ymax, page.photo.bottom);
  // The regions found lie outside the photo.
  for (int i = 0; i < a.m_number_of_polygon_regions; ++i) {
    const RegionPolygon& r = *a.m_polygon_regions[i];
    // An overlap of exactly 0 means that the region shares no pixel with the photo.
    EXPECT_EQ(dravik_test::BoxIoU({r.m_Xmin, r.m_Ymin, r.m_Xmax, r.m_Ymax}, page.photo), 0.0) << i;
  }
}

// The same page filling the 75-dpi bed, through the real crop to rectangle:
// when the crop leaves a single region, the text left around it in the
// background map sends the page to document analysis.
TEST(ZudevoduvNonCropMap, TextBesideTheSingleRegionOfTheCropSwitchesToDocumentAnalysis) {
  static const dravik_test::DocumentPage page = dravik_test::PaintDocumentPage(75);
  ZudevoduvAnalysis a;
  ASSERT_EQ(a.ZudevoduvInternalizeScannerData(24, page.width, page.height, 75, 75, page.pixels.data()), 0);
  dravik_test::DumpOnFailure dump;
  dump.Image("page", page.pixels.data(), page.width, page.height);
  double skewPValue = 0.0;
  ASSERT_GE(a.ZudevoduvCropToRectangle(skewPValue, 0, 0), 0);
  std::vector<dravik_test::PageBox> found;
  for (int i = 0; i < a.m_number_of_full_regions; ++i) {
    const RegionPolygon& r = *a.m_full_regions[i];
    // The corners are copied as numbers, so the checks at the end compare with the crop's result
    // and not with the region after the analysis.
    found.push_back({r.m_Xmin, r.m_Ymin, r.m_Xmax, r.m_Ymax});
  }
  const std::vector<unsigned char> boxes = dravik_test::DrawBoxes(page, found);
  dump.Image("crop", boxes.data(), page.width, page.height);
  // The switch is tested for a crop that leaves one region and a background map; without either
  // the rest of the test would say nothing.
  ASSERT_EQ(a.m_number_of_full_regions, 1);
  ASSERT_NE(a.m_background_map, nullptr);
  std::vector<unsigned char> background(a.m_background_map,
                                        a.m_background_map + static_cast<std::size_t>(page.width) * page.height);
  dump.Map("background", background.data(), page.width, page.height);

  bool text = false, nonText = false;
  double p = 0.95;
  ASSERT_EQ(a.ZudevoduvAnalyzeNonCropMap(text, nonText, p), 0);
  EXPECT_TRUE(text);
  EXPECT_GE(p, 0.875);
  // The region the crop left stands as it was.
  ASSERT_EQ(a.m_number_of_full_regions, 1);
  EXPECT_EQ(a.m_full_regions[0]->m_Xmin, found[0].left);
  EXPECT_EQ(a.m_full_regions[0]->m_Ymax, found[0].bottom);
}

// Fails the first allocation, then the second, and so on, with a new analysis each time, until a
// run gets through without meeting the failure. The page is painted at 25 dpi because the whole
// analysis runs once for each k.
TEST(ZudevoduvNonCropMap, EveryMemoryFailureReturnsMinusOneWithFlagsAndPUntouched) {
  static const dravik_test::DocumentPage page = dravik_test::PaintDocumentPage(25);
  int k = 1;
  for (;; ++k) {
    ZudevoduvAnalysis a;
    // A region map without a threshold map: the analysis makes the
    // background map from it and thresholds the page again.
    ASSERT_EQ(a.ZudevoduvInternalizeScannerData(24, page.width, page.height, 25, 25, page.pixels.data()), 0);
    a.m_resolution = 25;
    ASSERT_EQ(a.ZudevoduvThreshold(), 0);
    ASSERT_EQ(a.ZudevoduvGenerateThresholdAndRegionMap(), 0);
    AnalysisFree(a.m_threshold_map);
    // The pointer is cleared as well as freed, since a null threshold map is what makes the
    // analysis threshold again.
    a.m_threshold_map = nullptr;
    bool text = false, nonText = false;
    double p = 0.95;
    // Armed only now, so that k counts allocations of the call under test and none of the setup.
    FailAllocationForTests(k);
    const int result = a.ZudevoduvAnalyzeNonCropMap(text, nonText, p);
    ResetAllocationFailureForTests();
    if (result != -1) {
      EXPECT_EQ(result, 0);
      break;
    }
    EXPECT_FALSE(text) << k;
    EXPECT_FALSE(nonText) << k;
    EXPECT_EQ(p, 0.95) << k;
    if (::testing::Test::HasFailure()) break;
  }
  // k ends on the run that succeeded, so this asks for at least ten failing runs before it.
  EXPECT_GT(k, 10);
}

}  // namespace
