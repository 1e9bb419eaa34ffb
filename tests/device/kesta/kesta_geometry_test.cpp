// Extents, resolution lists and the snapping of a requested geometry.
#include <string>
#include <utility>
#include <vector>

#include "tests/device/kesta/KestaFixture.h"

using namespace kestatest;

namespace {

// Checks how a requested scan area and resolution become ones the device can deliver. A test
// describes a simulated scanner, sets the scan properties with Props, fetches the defaults and
// limits with Geom, changes the request and passes it to initGeom, initGeom2 or GetResInfo. The
// properties must come first, since they choose the source and getGeomControl fails without them.
// Resolutions come either from a ResCCD list of plain entries or from a Resolution list whose
// entries can multiply.
class GeometryTest : public KestaFixture {
 protected:
  // The defaults select the flatbed. A failed assertion here leaves only this helper, and the
  // calling test runs on.
  void Props(BYTE xpa = 0, BYTE adf = 0, WORD tmpl = 0) {
    _SCAN_PROPS_4 p{};
    p.useXPA = xpa;
    p.useADF = adf;
    p.XPATemplate = tmpl;
    ASSERT_EQ(kesta_->firstScanInit4(&p), S_OK);
  }
  // Uses EXPECT because the ASSERT macros need a function that returns void.
  _GEOM_CONTROL Geom() {
    _GEOM_CONTROL g{};
    EXPECT_EQ(kesta_->getGeomControl(&g), S_OK);
    return g;
  }
  // xResListSize is the length of both lists, which run in parallel: entry i of each makes one
  // pair.
  static std::vector<std::pair<LONG, LONG>> Pairs(const _GEOM_CONTROL& g) {
    std::vector<std::pair<LONG, LONG>> v;
    for (LONG i = 0; i < g.xResListSize; ++i) v.emplace_back(g.xResList[i], g.yResList[i]);
    return v;
  }
};

// The 100 to 120 range lies between the discrete 75 and 150, so a request such as 110 shows
// whether ranges are honoured or skipped over.
const std::string kResCCDDevice =
    "{'Scanner': " + kScanner +
    ", 'ResCCD': {'Flatbed': {'Discrete': [[75, 75, 1], [150, 150, 1], [300, 300, 1], [600, 600, 2]],"
    " 'Continuous': [[100, 120, 100, 120, 4, 1]]}}}";

TEST_F(GeometryTest, GeomControlFromTheFlatbedRecord) {
  DescribeAndInit(kResCCDDevice);
  _GEOM_CONTROL g{};
  // getGeomControl is called directly because Geom expects success.
  EXPECT_EQ(kesta_->getGeomControl(&g), KESTA_E_PROGRAMMER) << "no scan properties yet";
  Props();
  g = Geom();
  EXPECT_EQ(g.maxExtentX, 2550);
  EXPECT_EQ(g.maxExtentY, 3508);
  EXPECT_EQ(g.extentX, 2550);
  EXPECT_EQ(g.resX, 72);
  EXPECT_EQ(g.minResX, 50);
  EXPECT_EQ(g.minResY, 50);
  EXPECT_EQ(g.maxResX, 1200);
  EXPECT_EQ(g.maxResY, 2400);
  // Only discrete entries are listed. The continuous range is missing here, although initGeom
  // accepts resolutions inside it.
  EXPECT_EQ(Pairs(g), (std::vector<std::pair<LONG, LONG>>{{75, 75}, {150, 150}, {300, 300}, {600, 600}}));
}

TEST_F(GeometryTest, SnappingWithTheCCDList) {
  DescribeAndInit(kResCCDDevice);
  Props();
  struct Case {
    LONG res;
    LONG expected;
    BYTE scaled;
  } cases[] = {
      {0, 75, 0},      // clamped up to the minimum (50), then the first entry at or above it
      {151, 300, 0},   // the next listed resolution
      {110, 110, 0},   // inside the continuous range (square)
      {600, 600, 1},   // a two-CCD entry is reached by scaling
      {1200, 600, 1},  // above every entry: the last entry
  };
  for (const auto& c : cases) {
    // A fresh geometry for each case, since initGeom writes the snapped resolution back into the
    // one it is given.
    _GEOM_CONTROL g = Geom();
    g.resX = g.resY = c.res;
    // Seeded with 9, a value no case expects, so an output left unwritten fails the test.
    BYTE boosted = 9, scaled = 9;
    EXPECT_EQ(kesta_->initGeom(&g, 0, &boosted, &scaled), S_OK) << c.res;
    EXPECT_EQ(g.resX, c.expected) << c.res;
    EXPECT_EQ(g.resY, c.expected) << c.res;
    EXPECT_EQ(scaled, c.scaled) << c.res;
    EXPECT_EQ(boosted, 0) << c.res;
  }
}

TEST_F(GeometryTest, ExtentsClipAndWidthsFollowTheResolution) {
  DescribeAndInit(kResCCDDevice);
  Props();
  _GEOM_CONTROL g = Geom();
  // Positions and extents count 300ths of an inch. The bed is 2550 wide, so 2550 - 600 = 1950 is
  // left to the right of this origin.
  g.originX = 600;
  g.extentX = 3000;  // beyond the bed: clipped to 1950
  g.originY = 0;
  g.extentY = 300;
  g.resX = g.resY = 150;
  g.width = 974;   // within one pixel of 1950 * 150 / 300 = 975: kept
  g.height = 10;   // far from 150: recomputed
  BYTE boosted = 0, scaled = 0;
  ASSERT_EQ(kesta_->initGeom(&g, 0, &boosted, &scaled), S_OK);
  EXPECT_EQ(g.extentX, 1950);
  EXPECT_EQ(g.width, 974);
  // 300 * 150 / 300 = 150 lines, and the caller's 10 is more than one line away from that.
  EXPECT_EQ(g.height, 150);
  kesta_->SetAdfPageLength(200);
  // Restated because the geometry is reused. With originY 0 the whole measured length of 200 is
  // available, and the extent is cut to it.
  g.extentY = 300;
  ASSERT_EQ(kesta_->initGeom(&g, 0, &boosted, &scaled), S_OK);
  EXPECT_EQ(g.extentY, 200) << "a measured page length clips the height too";
}

TEST_F(GeometryTest, BoostRaisesTheResolution) {
  DescribeAndInit(kResCCDDevice);
  Props();
  _GEOM_CONTROL g = Geom();
  g.resX = g.resY = 150;  // 150 * 1.4 = 210, snapped to 300
  BYTE boosted = 0, scaled = 0;
  ASSERT_EQ(kesta_->initGeom(&g, 1, &boosted, &scaled), S_OK);
  EXPECT_EQ(g.resX, 300);
  // The flag compares the request with the final resolution: 0.75 * 300 = 225, and 150 lies below
  // it.
  EXPECT_EQ(boosted, 1) << "150 <= 0.75 * 300";
}

TEST_F(GeometryTest, NoListsMeansNoMatch) {
  DescribeAndInit("{'Scanner': " + kScanner + "}");
  Props();
  _GEOM_CONTROL g = Geom();
  // An empty list is no error for getGeomControl. The failure comes only from initGeom, which has
  // nothing to snap to.
  EXPECT_EQ(g.xResListSize, 0);
  g.resX = g.resY = 300;
  BYTE boosted = 0, scaled = 0;
  EXPECT_EQ(kesta_->initGeom(&g, 0, &boosted, &scaled), KESTA_E_PROGRAMMER);
}

// The first entry yields 75, 150, 300 and 600. The third has unequal axes and yields 400x800 and
// 1200x2400. Modes and Depths differ between the entries so that a request can be refused by one
// and taken by a later one; the range's Modes 2 excludes colour, while 1 and 3 include it.
const std::string kResolutionDevice =
    "{'Scanner': " + kScanner +
    ", 'Resolution': {'Flatbed': {'Discrete': ["
    "  {'X': 75, 'Y': 75, 'MaxX': 600, 'MaxY': 600, 'Multiplier': 2, 'CCD': 1, 'Modes': 3, 'Depths': [8, 16]},"
    "  {'X': 150, 'Y': 150, 'CCD': 1, 'Modes': 1, 'Depths': [8]},"
    "  {'X': 400, 'Y': 800, 'MaxX': 1200, 'MaxY': 2400, 'Multiplier': 3, 'CCD': 2, 'Modes': 1, 'Depths': [8]}],"
    " 'Continuous': [{'MinX': 50, 'MaxX': 70, 'MinY': 50, 'MaxY': 70, 'CCD': 4, 'Square': 1, 'Modes': 2,"
    "  'Depths': [8]}]}}}";

TEST_F(GeometryTest, MultiplierListsAreExpandedSortedAndUnique) {
  DescribeAndInit(kResolutionDevice);
  Props();
  _GEOM_CONTROL g = Geom();
  // 75 doubled up to 600; the plain 150 duplicates a doubled pair; 400x800 tripled and clamped.
  EXPECT_EQ(Pairs(g), (std::vector<std::pair<LONG, LONG>>{
                          {75, 75}, {150, 150}, {300, 300}, {400, 800}, {600, 600}, {1200, 2400}}));
}

// 75 times 1 stays 75 and 0 times 4 stays 0, so a loop that multiplies until the maximum is
// reached would never end. Each entry therefore contributes its own pair once.
TEST_F(GeometryTest, MultiplierEntriesThatCannotGrowEndTheWalk) {
  DescribeAndInit("{'Scanner': " + kScanner +
                  ", 'Resolution': {'Flatbed': {'Discrete': ["
                  "  {'X': 75, 'Y': 75, 'MaxX': 600, 'MaxY': 600, 'Multiplier': 1},"
                  "  {'X': 0, 'Y': 0, 'MaxX': 600, 'MaxY': 600, 'Multiplier': 4}]}}}");
  Props();
  _GEOM_CONTROL g = Geom();  // must return: neither entry ever reaches its maximum
  EXPECT_EQ(Pairs(g), (std::vector<std::pair<LONG, LONG>>{{0, 0}, {75, 75}}));
  g.resX = g.resY = 300;
  DISCRETE_RESOLUTION r{};
  // Running off the end of the list still counts as found: the return is 1 and the last entry
  // supplies the answer.
  EXPECT_EQ(kesta_->GetResInfo(&g, &r), 1) << "end of the list";
  EXPECT_EQ(r.x, 600) << "the last multiplier entry's maximum pair";
}

// A request above every discrete entry gets the last entry's maximum pair,
// whether that entry multiplies or not; a plain entry without maxima keeps
// its own pair.
TEST_F(GeometryTest, PastTheListTheLastEntrysMaximumPair) {
  // Each row is the last entry of a two-entry list, followed by the pair and CCD count expected
  // for a request beyond it.
  struct Case {
    const char* last;
    WORD x, y;
    BYTE ccd;
  } cases[] = {
      {"{'X': 300, 'Y': 300, 'MaxX': 600, 'MaxY': 1200, 'CCD': 2}", 600, 1200, 2},
      {"{'X': 300, 'Y': 600, 'CCD': 1}", 300, 600, 1},
      {"{'X': 150, 'Y': 150, 'MaxX': 600, 'MaxY': 600, 'Multiplier': 2, 'CCD': 4}", 600, 600, 4},
  };
  for (const auto& c : cases) {
    DescribeAndInit("{'Scanner': " + kScanner + ", 'Resolution': {'Flatbed': {'Discrete': [{'X': 75, 'Y': 75, 'CCD': 1}, " +
                    c.last + "]}}}");
    Props();
    _GEOM_CONTROL g = Geom();
    // 2000 is above each pair and each maximum in the cases, so no entry can match in the ordinary
    // way.
    g.resX = g.resY = 2000;
    DISCRETE_RESOLUTION r{};
    EXPECT_EQ(kesta_->GetResInfo(&g, &r), 1) << c.last;
    EXPECT_EQ(r.x, c.x) << c.last;
    EXPECT_EQ(r.y, c.y) << c.last;
    EXPECT_EQ(r.ccdCount, c.ccd) << c.last;
  }
}

TEST_F(GeometryTest, ResolutionWalkChecksModeAndDepthOnceScanParametersExist) {
  DescribeAndInit(kResolutionDevice);
  Props();
  _GEOM_CONTROL g = Geom();
  // A paramsRes of 0 means that no scan parameters exist yet, and mode and depth are then ignored.
  // With 200 in colour at 16 bits the first entry passes and grows 75, 150, 300. With 700 the
  // first entry stops at 600 and the plain 150 is too small, which leaves the third.
  struct Case {
    LONG rx, ry;
    WORD paramsRes;
    DWORD mode;
    BYTE bits;
    WORD x, y;
    BYTE ccd;
  } cases[] = {
      {60, 60, 0, 0, 0, 60, 60, 4},          // continuous, any mode before scan parameters exist
      {60, 65, 0, 0, 0, 75, 75, 1},          // square entry refuses X != Y
      {60, 60, 60, TAVRO_MODE_COLOR, 8, 75, 75, 1},  // continuous entry lacks colour
      {200, 200, 0, 0, 0, 300, 300, 1},      // first entry multiplied up to 300
      {200, 200, 200, TAVRO_MODE_COLOR, 16, 300, 300, 1},
      {150, 150, 150, TAVRO_MODE_GREYSCALE, 8, 150, 150, 1},  // first entry doubles to 150
      {700, 700, 700, TAVRO_MODE_COLOR, 8, 1200, 2400, 2},   // third entry: 400x800 -> 1200x2400
      {700, 700, 700, TAVRO_MODE_COLOR, 16, 1200, 2400, 2},  // no depth passes: the last entry's maximum
  };
  for (const auto& c : cases) {
    // Must come before GetResInfo, which reads the mode and depth from the scan parameters and not
    // from the geometry.
    kesta_->SetScanParamsRes(c.paramsRes, c.mode, c.bits);
    g.resX = c.rx;
    g.resY = c.ry;
    DISCRETE_RESOLUTION r{};
    EXPECT_EQ(kesta_->GetResInfo(&g, &r), 1) << c.rx << "," << c.ry << " mode " << c.mode;
    EXPECT_EQ(r.x, c.x) << c.rx << "," << c.ry << " mode " << c.mode;
    EXPECT_EQ(r.y, c.y) << c.rx << "," << c.ry << " mode " << c.mode;
    EXPECT_EQ(r.ccdCount, c.ccd) << c.rx << "," << c.ry << " mode " << c.mode;
  }
}

TEST_F(GeometryTest, InitGeom2ReportsTheHighResolutionFilter) {
  DescribeAndInit(kResolutionDevice);
  Props();
  // The filter follows the CCD count of the entry that matches: 60 falls in the range with 4, 1200
  // is reached by the third entry with 2, and 300 by the first entry with 1, which needs no
  // filter.
  struct Case {
    LONG res;
    HIGH_RES_FILTER filter;
  } cases[] = {{60, HIGH_RES_FILTER_4CCD}, {1200, HIGH_RES_FILTER_2CCD}, {300, HIGH_RES_FILTER_NONE}};
  for (const auto& c : cases) {
    _GEOM_CONTROL g = Geom();
    g.resX = g.resY = c.res;
    BYTE boosted = 0;
    HIGH_RES_FILTER f = HIGH_RES_FILTER_NONE;
    EXPECT_EQ(kesta_->initGeom2(&g, 0, &boosted, &f), S_OK) << c.res;
    EXPECT_EQ(f, c.filter) << c.res;
  }
}

TEST_F(GeometryTest, SourcesAndTheirArguments) {
  DescribeAndInit("{'Scanner': " + kScanner +
                  ", 'XPA': {'Present': 1, 'MaxWidth': 900, 'MaxHeight': 1200, 'MinResolution': 100,"
                  " 'MaxResolutionX': 4800, 'ColorDepths': [8, 16, 12]},"
                  " 'XPATemplateHeader': {'TemplateCount': 2}, 'Templates': [{'MaxWidth': 10, 'MaxHeight': 20},"
                  " {'MaxWidth': 30, 'MaxHeight': 40}],"
                  " 'ADF': {'Present': 1, 'MaxWidth': 2500, 'MaxHeight': 4200, 'MaxWidthDuplex': 2400,"
                  " 'MaxHeightDuplex': 4000, 'MinResolution': 75, 'Options': 0}}");
  LONG v = 0;
  // The arguments are XPA, template number and ADF. Asking for both XPA and ADF is refused, here
  // as in minResolution and maxPixelDepth below.
  EXPECT_EQ(kesta_->maxExtentX2(1, 0, 1, &v), KESTA_E_INVALIDARG);
  EXPECT_EQ(kesta_->maxExtentX2(0, 0, 0, nullptr), KESTA_E_POINTER);
  EXPECT_EQ(kesta_->maxExtentX2(1, 1, 0, &v), S_OK);
  // Template numbers start at 0, so 1 is the second template, 30 wide, and the XPA's own 900 is
  // not used.
  EXPECT_EQ(v, 30) << "the template's own extent";
  EXPECT_EQ(kesta_->maxExtentY2(1, 2, 0, &v), KESTA_E_INVALIDARG) << "template number equal to the count";
  EXPECT_EQ(kesta_->maxExtentY(0, 1, &v), S_OK);
  EXPECT_EQ(v, 4200);
  kesta_->SetAdfPageLength(3300);
  EXPECT_EQ(kesta_->maxExtentY(0, 1, &v), S_OK);
  EXPECT_EQ(v, 3300) << "a measured page length wins";
  EXPECT_EQ(kesta_->minResolution(1, 0, &v), S_OK);
  EXPECT_EQ(v, 100);
  EXPECT_EQ(kesta_->minResolution(1, 1, &v), KESTA_E_INVALIDARG);
  EXPECT_EQ(kesta_->maxResolutionX(1, 0, &v), S_OK);
  EXPECT_EQ(v, 4800);
  DWORD depth = 0;
  EXPECT_EQ(kesta_->maxPixelDepth(1, 0, &depth), S_OK);
  // The depths are given as 8, 16, 12, so taking the last entry instead of the largest would give
  // 12.
  EXPECT_EQ(depth, 16u);
  EXPECT_EQ(kesta_->maxPixelDepth(1, 1, &depth), KESTA_E_INVALIDARG);
  DWORD optical = 0;
  EXPECT_EQ(kesta_->maxOpticalResolution(&optical), S_OK);
  EXPECT_EQ(optical, 600u);
}

}  // namespace
