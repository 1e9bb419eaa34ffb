// The scan-bed analysis on letter pages set in real type.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "tests/Dravik/scanbed/TypesetZoning.h"

namespace {

using dravik_test::PageSpec;
using dravik_test::ZonedPage;
using dravik_test::ZoneKind;

int EnvInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v != nullptr ? std::atoi(v) : fallback;
}

// Letter pages set in real type (a title, one or two columns, photos and
// line drawings with captions, a ruled table with a header row), upright,
// turned by a quarter and a half turn, and skewed by 1.5 and 2.5 degrees, at 75
// and 150 dpi. Each page must read the way its type stands, and each zone
// listed must be found: the regions of its type lying mostly on it cover
// it with an IoU of 0.85 or more.
struct PageCase {
  std::uint32_t seed;
  int dpi, turn;
  double skew;
  std::vector<std::pair<std::size_t, ZoneKind>> zones;
};

const std::vector<PageCase>& PageCases() {
  static const std::vector<PageCase> cases = {
      {1, 75, 0, 0.0, {{1, ZoneKind::Text}, {3, ZoneKind::Table}, {4, ZoneKind::Text}, {7, ZoneKind::Text}, {9, ZoneKind::Drawing}, {11, ZoneKind::Text}}},
      {2, 75, 0, 0.0, {{2, ZoneKind::Photo}, {10, ZoneKind::Text}}},
      {3, 75, 0, 0.0, {{7, ZoneKind::Text}, {10, ZoneKind::Table}, {11, ZoneKind::Text}}},
      {1, 75, 90, 0.0, {{1, ZoneKind::Text}, {3, ZoneKind::Table}, {4, ZoneKind::Text}, {7, ZoneKind::Text}, {9, ZoneKind::Drawing}, {11, ZoneKind::Text}}},
      {2, 75, 90, 0.0, {{2, ZoneKind::Photo}, {6, ZoneKind::Table}, {10, ZoneKind::Text}}},
      {3, 75, 90, 0.0, {{7, ZoneKind::Text}, {10, ZoneKind::Table}, {11, ZoneKind::Text}}},
      {1, 75, 180, 0.0, {{1, ZoneKind::Text}, {3, ZoneKind::Table}, {4, ZoneKind::Text}, {7, ZoneKind::Text}, {9, ZoneKind::Drawing}, {11, ZoneKind::Text}}},
      {2, 75, 180, 0.0, {{2, ZoneKind::Photo}, {4, ZoneKind::Text}, {6, ZoneKind::Table}, {7, ZoneKind::Text}, {10, ZoneKind::Text}}},
      {3, 75, 180, 0.0, {{7, ZoneKind::Text}, {10, ZoneKind::Table}, {11, ZoneKind::Text}}},
      {1, 75, 0, 1.5, {{1, ZoneKind::Text}, {9, ZoneKind::Drawing}, {11, ZoneKind::Text}}},
      {2, 75, 0, 1.5, {{2, ZoneKind::Photo}, {6, ZoneKind::Table}, {10, ZoneKind::Text}}},
      {3, 75, 0, 1.5, {{5, ZoneKind::Photo}, {7, ZoneKind::Text}}},
      {1, 150, 0, 0.0, {{1, ZoneKind::Text}, {3, ZoneKind::Table}, {5, ZoneKind::Photo}, {7, ZoneKind::Text}, {9, ZoneKind::Drawing}, {11, ZoneKind::Text}}},
      {2, 150, 0, 0.0, {{2, ZoneKind::Photo}, {4, ZoneKind::Text}}},
      {3, 150, 0, 0.0, {{1, ZoneKind::Text}, {4, ZoneKind::Text}, {5, ZoneKind::Photo}, {7, ZoneKind::Text}, {11, ZoneKind::Text}}},
      {1, 150, 90, 0.0, {{1, ZoneKind::Text}, {3, ZoneKind::Table}, {5, ZoneKind::Photo}, {9, ZoneKind::Drawing}, {11, ZoneKind::Text}}},
      {2, 150, 90, 0.0, {{2, ZoneKind::Photo}, {4, ZoneKind::Text}, {6, ZoneKind::Table}, {10, ZoneKind::Text}}},
      {3, 150, 90, 0.0, {{1, ZoneKind::Text}, {4, ZoneKind::Text}, {5, ZoneKind::Photo}, {7, ZoneKind::Text}, {8, ZoneKind::Text}, {9, ZoneKind::Caption}, {10, ZoneKind::Table}}},
      {1, 150, 180, 0.0, {{1, ZoneKind::Text}, {3, ZoneKind::Table}, {4, ZoneKind::Text}, {5, ZoneKind::Photo}, {7, ZoneKind::Text}, {9, ZoneKind::Drawing}, {11, ZoneKind::Text}}},
      {2, 150, 180, 0.0, {{2, ZoneKind::Photo}, {6, ZoneKind::Table}}},
      {3, 150, 180, 0.0, {{1, ZoneKind::Text}, {4, ZoneKind::Text}, {5, ZoneKind::Photo}, {7, ZoneKind::Text}, {8, ZoneKind::Text}, {10, ZoneKind::Table}, {11, ZoneKind::Text}}},
      {1, 150, 0, 1.5, {{1, ZoneKind::Text}, {3, ZoneKind::Table}, {4, ZoneKind::Text}, {5, ZoneKind::Photo}, {7, ZoneKind::Text}, {9, ZoneKind::Drawing}, {11, ZoneKind::Text}}},
      {2, 150, 0, 1.5, {{1, ZoneKind::Text}, {2, ZoneKind::Photo}, {6, ZoneKind::Table}, {7, ZoneKind::Text}}},
      {3, 150, 0, 1.5, {{4, ZoneKind::Text}, {5, ZoneKind::Photo}}},
      // A photo one column wide above a stack of captions and text: no title.
      {14, 75, 0, 0.0, {{2, ZoneKind::Photo}, {7, ZoneKind::Text}, {8, ZoneKind::Text}, {10, ZoneKind::Table}, {11, ZoneKind::Text}}},
      // Pages of one column turned by a half turn: few lines, each long.
      {6, 150, 180, 0.0, {}},
      {12, 75, 180, 0.0, {}},
      // Skewed by 2.5 degrees: the ruled tables.
      {2, 75, 0, 2.5, {{6, ZoneKind::Table}}},
      {3, 75, 0, 2.5, {{10, ZoneKind::Table}}},
      {4, 75, 0, 2.5, {{9, ZoneKind::Table}}},
      {7, 75, 0, 2.5, {{3, ZoneKind::Table}}},
      {8, 75, 0, 2.5, {{6, ZoneKind::Table}}},
      {1, 150, 0, 2.5, {{3, ZoneKind::Table}}},
      {3, 150, 0, 2.5, {{10, ZoneKind::Table}}},
      {4, 150, 0, 2.5, {{9, ZoneKind::Table}}},
      {7, 150, 0, 2.5, {{3, ZoneKind::Table}}},
      {9, 150, 0, 2.5, {{10, ZoneKind::Table}}},
  };
  return cases;
}

void CheckPages(int dpi) {
  int pages = 0;
  for (const PageCase& c : PageCases()) {
    if (c.dpi != dpi) continue;
    ++pages;
    PageSpec spec;
    spec.seed = c.seed;
    spec.dpi = c.dpi;
    spec.turn = c.turn;
    spec.skewDegrees = c.skew;
    const ZonedPage p(spec);
    ASSERT_EQ(p.result, 0) << p.Describe();
    EXPECT_TRUE(p.done) << p.Describe();
    EXPECT_EQ(p.a.pageOrientation, p.page.ExpectedOrientation()) << p.Describe();
    for (const auto& [z, kind] : c.zones) {
      ASSERT_LT(z, p.page.zones.size()) << p.Describe();
      ASSERT_EQ(p.page.zones[z].kind, kind) << "zone " << z << "\n" << p.Describe();
      EXPECT_GE(p.ZoneIoU(z), 0.85) << "zone " << z << " (" << dravik_test::ZoneName(kind) << ")\n" << p.Describe();
      EXPECT_EQ(p.DominantType(z), dravik_test::ZoneType(kind)) << "zone " << z << "\n" << p.Describe();
    }
  }
  EXPECT_GT(pages, 0);
}

TEST(TypesetPages, ZonesAndOrientationAt75Dpi) { CheckPages(75); }
TEST(TypesetPages, ZonesAndOrientationAt150Dpi) { CheckPages(150); }

// Type holds less of its line in ink the finer it is scanned, since
// thresholding widens each stroke by about a pixel whatever the resolution,
// and a thin peak of its profile (a row of descenders) is no line of tiny
// letters: a long column of body type of one page is text, covered with an
// IoU of 0.85 or more, at 75, 150 and 300 dpi alike.
TEST(TypesetPages, ColumnsOfTypeAreTextAtEveryResolution) {
  for (int dpi : {75, 150, 300}) {
    PageSpec spec;
    spec.seed = 3;
    spec.dpi = dpi;
    const ZonedPage p(spec);
    ASSERT_EQ(p.result, 0) << p.Describe();
    const std::size_t z = 7;
    ASSERT_LT(z, p.page.zones.size()) << p.Describe();
    ASSERT_EQ(p.page.zones[z].kind, ZoneKind::Text) << p.Describe();
    EXPECT_EQ(p.DominantType(z), TEXT) << dpi << " dpi\n" << p.Describe();
    EXPECT_GE(p.ZoneIoU(z), 0.85) << dpi << " dpi\n" << p.Describe();
  }
}

// Text regions are the rectangles of their ink at their skew: the listed
// paragraphs, captions and footers of two pages of the varied layout (one
// upright at 75 dpi, one turned a quarter and skewed by 2.1 degrees at 150
// dpi) are covered with an IoU of 0.95 or more, no white margin round them.
TEST(TypesetPages, TextRegionsAreTheRectanglesOfTheirInk) {
  struct Case {
    std::uint32_t seed;
    int dpi, turn;
    bool skewed;
    std::vector<std::size_t> zones;
  } cases[] = {
      {7, 75, 0, false, {2, 5, 7, 8}},
      {3, 150, 90, true, {4, 7, 10, 11, 12, 14, 15}},
  };
  for (const Case& c : cases) {
    PageSpec spec;
    spec.seed = c.seed;
    spec.layout = dravik_test::PageLayout::Varied;
    spec.dpi = c.dpi;
    spec.turn = c.turn;
    spec.skewDegrees = c.skewed ? dravik_test::SeededSkew(c.seed, 3.0) : 0.0;
    const ZonedPage p(spec);
    ASSERT_EQ(p.result, 0) << p.Describe();
    for (std::size_t z : c.zones) {
      ASSERT_LT(z, p.page.zones.size()) << p.Describe();
      ASSERT_EQ(dravik_test::ZoneType(p.page.zones[z].kind), TEXT) << "zone " << z << "\n" << p.Describe();
      EXPECT_GE(p.ZoneIoU(z), 0.95) << "zone " << z << "\n" << p.Describe();
    }
  }
}

// A page of figures at 150 dpi: a pencil sketch in soft grays over a piece
// of black line art. The drawing regions on the sketch stay gray, those on
// the line art are black-and-white; rules keep their mark.
TEST(TypesetPages, APencilSketchStaysGrayWhileLineArtIsBlackAndWhite) {
  int lineArtParts = 0;
  for (const auto& [seed, dpi] : {std::pair<std::uint32_t, int>{11, 150}, {3, 150}}) {
    PageSpec spec;
    spec.seed = seed;
    spec.layout = dravik_test::PageLayout::Sketches;
    spec.dpi = dpi;
    const ZonedPage p(spec);
    ASSERT_EQ(p.result, 0) << p.Describe();
    int sketchStrokes = 0;
    for (std::size_t z = 0; z < p.page.zones.size(); ++z) {
      if (p.page.zones[z].kind != ZoneKind::Drawing) continue;
      const bool sketch = std::find(p.page.sketchZones.begin(), p.page.sketchZones.end(), z) != p.page.sketchZones.end();
      const std::vector<unsigned char> truth = p.page.Mask(z);
      std::vector<long> inside(static_cast<std::size_t>(p.a.regionCount), 0), total(inside.size(), 0);
      for (std::size_t q = 0; q < p.owner.size(); ++q)
        if (p.owner[q] >= 0) ++total[static_cast<std::size_t>(p.owner[q])], inside[static_cast<std::size_t>(p.owner[q])] += truth[q];
      for (int i = 0; i < p.a.regionCount; ++i) {
        const ScanBedRegion& r = *p.a.regions[i];
        if (r.regionType != DRAWING || r.blackAndWhite == 2 ||
            2 * inside[static_cast<std::size_t>(i)] <= total[static_cast<std::size_t>(i)])
          continue;
        ++(sketch ? sketchStrokes : lineArtParts);
        EXPECT_EQ(r.blackAndWhite, sketch ? 0 : 1)
            << "seed " << seed << " at " << dpi << " dpi, region " << i << (sketch ? " on the sketch" : " on the line art")
            << "\n" << p.Describe();
      }
    }
    EXPECT_GT(sketchStrokes, 0) << p.Describe();
  }
  EXPECT_GT(lineArtParts, 0);
}

// The comma-separated items of environment variable `name`, or of
// `fallback` when it is not set.
std::vector<std::string> EnvItems(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  const std::string text = v != nullptr ? v : fallback;
  std::vector<std::string> out;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find(',', at);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

// "1,5-8" gives 1, 5, 6, 7, 8.
std::vector<int> EnvList(const char* name, const char* fallback) {
  std::vector<int> out;
  for (const std::string& item : EnvItems(name, fallback)) {
    const std::size_t dash = item.find('-', 1);
    const int lo = std::atoi(item.c_str()), hi = dash == std::string::npos ? lo : std::atoi(item.c_str() + dash + 1);
    for (int k = lo; k <= hi; ++k) out.push_back(k);
  }
  return out;
}

// Not a check: class scores per configuration and over all of them, for
// measuring by hand. VX_SURVEY_LAYOUT (varied, the default, classic or
// sketches), VX_SURVEY_SEEDS ("1-12,40"; else VX_SURVEY_FIRST and
// VX_SURVEY_COUNT), VX_SURVEY_DPI ("75,150,300"), VX_SURVEY_TURN
// ("0,90,180,270") and VX_SURVEY_SKEW (tenths of a degree; "r30" draws a
// skew of up to 3 degrees either way per seed) choose the pages; each list
// makes one configuration per entry. VX_SURVEY_QUIET leaves out the
// regions; with VX_SURVEY_DIR set a picture of each page goes there.
TEST(TypesetPages, DISABLED_Survey) {
  const std::vector<std::string> layoutItems = EnvItems("VX_SURVEY_LAYOUT", "varied");
  const std::string layoutName = layoutItems.empty() ? "varied" : layoutItems.front();
  const dravik_test::PageLayout layout = layoutName == "classic"    ? dravik_test::PageLayout::Classic
                                         : layoutName == "sketches" ? dravik_test::PageLayout::Sketches
                                                                    : dravik_test::PageLayout::Varied;
  std::vector<int> seeds;
  if (std::getenv("VX_SURVEY_SEEDS") != nullptr) seeds = EnvList("VX_SURVEY_SEEDS", "");
  else
    for (int k = 0, first = EnvInt("VX_SURVEY_FIRST", 1); k < EnvInt("VX_SURVEY_COUNT", 8); ++k) seeds.push_back(first + k);
  std::vector<dravik_test::CorpusConfiguration> configurations;
  std::vector<std::pair<double, bool>> skews;
  for (const std::string& item : EnvItems("VX_SURVEY_SKEW", "0")) {
    const bool seeded = !item.empty() && item[0] == 'r';
    skews.emplace_back(std::atoi(item.c_str() + (seeded ? 1 : 0)) / 10.0, seeded);
  }
  for (int dpi : EnvList("VX_SURVEY_DPI", "75"))
    for (int turn : EnvList("VX_SURVEY_TURN", "0"))
      for (const auto& [skew, seeded] : skews) configurations.push_back({layout, dpi, turn, skew, seeded});
  const char* dir = std::getenv("VX_SURVEY_DIR");
  dravik_test::CorpusScore all;
  for (const dravik_test::CorpusConfiguration& config : configurations) {
    dravik_test::CorpusScore sum;
    for (int seed : seeds) {
      const ZonedPage p(config.Spec(static_cast<std::uint32_t>(seed)));
      if (std::getenv("VX_SURVEY_QUIET") == nullptr) std::printf("%s", p.Describe().c_str());
      dravik_test::CorpusScore one;
      one.Add(p);
      sum.Add(p);
      std::printf(" %s (seed %d, skew %.2f) tables", one.Line().c_str(), seed, p.page.spec.skewDegrees);
      for (std::size_t z = 0; z < p.page.zones.size(); ++z)
        if (p.page.zones[z].kind == dravik_test::ZoneKind::Table) std::printf(" %.3f/%d", p.ZoneIoU(z), p.DominantType(z));
      std::printf(" drawings");
      for (std::size_t z = 0; z < p.page.zones.size(); ++z)
        if (p.page.zones[z].kind == dravik_test::ZoneKind::Drawing) std::printf(" %.3f/%d", p.ZoneIoU(z), p.DominantType(z));
      {
        std::vector<unsigned char> inTable(p.owner.size(), 0);
        for (std::size_t z = 0; z < p.page.zones.size(); ++z)
          if (p.page.zones[z].kind == dravik_test::ZoneKind::Table) {
            const std::vector<unsigned char> m = p.page.Mask(z);
            for (std::size_t q = 0; q < m.size(); ++q) inTable[q] |= m[q];
          }
        long falseTable = 0;
        for (std::size_t q = 0; q < inTable.size(); ++q) falseTable += !inTable[q] && p.TypeAt(q) == TABLE;
        std::printf(" falsetable %ld", falseTable);
      }
      std::printf(" orientation %d\n", p.a.pageOrientation);
      if (dir != nullptr)
        p.SavePicture(std::string(dir) + "/page" + std::to_string(seed) + "-" + std::to_string(config.dpi) + "-" +
                      std::to_string(config.turn) + (p.page.spec.skewDegrees != 0.0 ? "s" : "") + ".png");
    }
    std::printf("TOTAL %s: %s\n", config.Name().c_str(), sum.Line().c_str());
    all.Add(sum);
  }
  std::printf("ALL: %s\n", all.Line().c_str());
}

}  // namespace
namespace {
TEST(TypesetPages, DISABLED_ProbeSteps) {
  dravik_test::PageSpec spec;
  spec.seed = static_cast<std::uint32_t>(EnvInt("VX_SURVEY_FIRST", 7));
  spec.layout = std::getenv("VX_CLASSIC") ? dravik_test::PageLayout::Classic : dravik_test::PageLayout::Varied;
  spec.dpi = EnvInt("VX_SURVEY_DPI1", 300);
  spec.turn = EnvInt("VX_SURVEY_TURN1", 0);
  spec.skewDegrees = dravik_test::SeededSkew(spec.seed, EnvInt("VX_SKEW10", 30) / 10.0);
  if (std::getenv("VX_CLASSICPAGE")) spec = dravik_test::PageSpec{}, spec.seed = static_cast<std::uint32_t>(EnvInt("VX_SURVEY_FIRST", 7)), spec.dpi = EnvInt("VX_SURVEY_DPI1", 300), spec.turn = EnvInt("VX_SURVEY_TURN1", 0);
  const dravik_test::TypesetPage page(spec);
  ScanBedAnalysis a;
  std::vector<unsigned char> pixels = page.rgb;
  ASSERT_EQ(a.InternalizeScannerData(spec.dpi, page.width, page.height, pixels.data()), 0);
  bool done = false;
  ASSERT_EQ(a.AnalysisNew(2047, done, 3), 0);
  auto show = [&](const char* what) {
    std::printf("== %s\n", what);
    for (int i = 0; i < a.regionCount; ++i) {
      const ScanBedRegion& r = *a.regions[i];
      if (r.hidden || r.regionType == BACKGROUND) continue;
      if ((r.xMax - r.xMin) * (r.yMax - r.yMin) < 20000) continue;
      std::printf("  %d: type %d box %d,%d - %d,%d\n", i, r.regionType, r.xMin, r.yMin, r.xMax, r.yMax);
    }
  };
  SCANBED_REGION_TYPE enabled[kRegionTypeCount];
  int enabledCount = 0;
  for (int t = 0; t < kRegionTypeCount; ++t) enabled[enabledCount++] = static_cast<SCANBED_REGION_TYPE>(t);
  for (int i = 0; i < a.regionCount; ++i)
    if (a.regions[i] != nullptr) a.regions[i]->regionType = ScanBedAnalysis::MostProbableRegionType(*a.regions[i], enabled, enabledCount);
  show("typed");
  a.CreateAppropriateCompositeTextRegions(); show("composite");
  a.FindAndCreateRationalizableTextComposites(); show("rationalizable");
  a.RectangularizeAppropriatePhotoRegions(); show("rect photo");
  a.HandleHorizontalAndVerticalRules(); show("rules");
  a.MergeAssociatedTableHeadersWithTables(); show("headers");
  a.AssignDrawingRegionModalities(); show("modalities");
  a.DetermineJunkRegionsViaAssociationWithLargerRegions(); show("junk assoc");
  a.HandleJunkRegions(); show("junk");
  a.ClusterProbableTextTitles(); show("titles");
  a.RectangularizeAppropriateTextRegions(); show("rect text");
  a.ReconsiderRectangularTextBlocksBasedOnTheirGaps(); show("gaps");
  a.FitTextRegionsToTheirInk(); show("fit");
  a.ExpandAppropriateRegionsToCreateWhitespaceBorders(); show("borders");
}
}  // namespace
namespace {
TEST(TypesetPages, DISABLED_ProbeClassify) {
  dravik_test::PageSpec spec;
  spec.seed = static_cast<std::uint32_t>(EnvInt("VX_SURVEY_FIRST", 7));
  spec.layout = std::getenv("VX_CLASSIC") ? dravik_test::PageLayout::Classic : dravik_test::PageLayout::Varied;
  spec.dpi = EnvInt("VX_SURVEY_DPI1", 300);
  spec.turn = EnvInt("VX_SURVEY_TURN1", 0);
  spec.skewDegrees = dravik_test::SeededSkew(spec.seed, EnvInt("VX_SKEW10", 30) / 10.0);
  const dravik_test::TypesetPage page(spec);
  ScanBedAnalysis a;
  std::vector<unsigned char> pixels = page.rgb;
  ASSERT_EQ(a.InternalizeScannerData(spec.dpi, page.width, page.height, pixels.data()), 0);
  bool done = false;
  ASSERT_EQ(a.AnalysisNew(2047, done, 2), 0);
  const int px = EnvInt("VX_PX", 0), py = EnvInt("VX_PY", 0);
  auto show = [&](const char* what) {
    std::printf("== %s\n", what);
    for (int i = 0; i < a.regionCount; ++i) {
      const ScanBedRegion& r = *a.regions[i];
      if (r.hidden || r.xMin > px || r.xMax < px || r.yMin > py || r.yMax < py || r.regionType == BACKGROUND) continue;
      std::printf("  %d: box %d,%d - %d,%d text %.3f photo %.3f drawing %.3f table %.3f junk %.3f lines %d font %d or %d\n", i, r.xMin, r.yMin, r.xMax, r.yMax,
                  r.textPValue, r.photoPValue, r.drawingPValue, r.tablePValue, r.junkPValue, r.textLineCount, r.fontSize, r.orientation);
    }
  };
  a.Composites(); show("composites");
  for (int i = 0; i < a.regionCount; ++i) a.regions[i]->ResetStatistics();
  a.FindJunk(); show("junk");
  a.FindText(); show("text");
  a.FindPhoto(); show("photo");
  a.FindDrawing(); show("drawing");
  a.PresetRegionTypesPriorToCompositeRegionConsideration(); show("preset");
  a.AssignScanBedRegionsToClusters(); show("clusters");
  a.FindTable(); show("table");
}
}  // namespace
