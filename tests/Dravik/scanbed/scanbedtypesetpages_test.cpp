// The scan-bed analysis on letter pages set in real type.
#include <gtest/gtest.h>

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

// Not a check: class scores over a range of seeds, for measuring by hand.
// VX_SURVEY_FIRST, VX_SURVEY_COUNT, VX_SURVEY_DPI, VX_SURVEY_TURN,
// VX_SURVEY_SKEW (tenths of a degree) choose the pages; with VX_SURVEY_DIR
// set a picture of each page goes there.
TEST(TypesetPages, DISABLED_Survey) {
  const int first = EnvInt("VX_SURVEY_FIRST", 1), count = EnvInt("VX_SURVEY_COUNT", 8);
  const int dpi = EnvInt("VX_SURVEY_DPI", 75), turn = EnvInt("VX_SURVEY_TURN", 0);
  const double skew = EnvInt("VX_SURVEY_SKEW", 0) / 10.0;
  const char* dir = std::getenv("VX_SURVEY_DIR");
  ZonedPage::ClassCounts sum;
  int right = 0;
  for (int seed = first; seed < first + count; ++seed) {
    PageSpec spec;
    spec.seed = static_cast<std::uint32_t>(seed);
    spec.dpi = dpi;
    spec.turn = turn;
    spec.skewDegrees = skew;
    ZonedPage p(spec);
    if (std::getenv("VX_SURVEY_QUIET") == nullptr) std::printf("%s", p.Describe().c_str());
    const ZonedPage::ClassCounts c = p.Classes();
    for (int k = 0; k < dravik_test::kTitleClass; ++k) {
      sum.both[k] += c.both[k], sum.either[k] += c.either[k];
      std::printf(" %s %.3f", dravik_test::ClassName(k), c.either[k] ? double(c.both[k]) / c.either[k] : 1.0);
    }
    std::printf(" (seed %d) tables", seed);
    for (std::size_t z = 0; z < p.page.zones.size(); ++z)
      if (p.page.zones[z].kind == dravik_test::ZoneKind::Table) std::printf(" %.3f/%d", p.ZoneIoU(z), p.DominantType(z));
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
    right += p.a.pageOrientation == p.page.ExpectedOrientation();
    if (dir != nullptr) p.SavePicture(std::string(dir) + "/page" + std::to_string(seed) + ".png");
  }
  std::printf("TOTAL dpi %d turn %d skew %.1f:", dpi, turn, skew);
  for (int k = 0; k < dravik_test::kTitleClass; ++k)
    std::printf(" %s %.3f", dravik_test::ClassName(k), sum.either[k] ? double(sum.both[k]) / sum.either[k] : 1.0);
  std::printf(" orientation %d/%d\n", right, count);
}

}  // namespace
