// The table path of the scan-bed analysis on tables set in real type.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/Dravik/scanbed/TypesetTables.h"

namespace {

using dravik_test::TableKind;
using dravik_test::TableSpec;
using dravik_test::ZonedTablePage;

int EnvInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v != nullptr ? std::atoi(v) : fallback;
}

// A table ruled with horizontal lines only (a rule above and below its
// heading row and one at its foot, white gutters between its columns) is
// one TABLE region over its rules: at every resolution, turned on the bed
// and skewed. Its pieces reach the table finder cut apart, the rule below
// the heading falls across two deskewed grid lines, and the gaps its rules
// leave between its rows are uneven.
struct RuledCase {
  std::uint32_t seed;
  int dpi, turn;
  double skew;
};

TEST(TypesetTables, ATableRuledWithHorizontalLinesOnlyIsOneTable) {
  const RuledCase cases[] = {
      {2, 75, 0, 0.0},    {4, 75, 90, 0.0},   {5, 75, 270, 0.0},  {4, 75, 180, 0.0},  {4, 150, 0, 0.0},
      {2, 150, 180, 0.0}, {3, 150, 270, 0.0}, {5, 300, 0, 0.0},   {2, 300, 270, 0.0}, {2, 75, 0, 2.5},
      {1, 75, 180, 2.5},  {3, 150, 0, -2.0},  {6, 300, 90, -2.0},
  };
  for (const RuledCase& c : cases) {
    TableSpec spec;
    spec.seed = c.seed, spec.dpi = c.dpi, spec.turn = c.turn, spec.skewDegrees = c.skew;
    spec.pageHeight = 330;
    const ZonedTablePage p(spec);
    ASSERT_EQ(p.result, 0) << p.Describe();
    EXPECT_GE(p.ClassIoU(dravik_test::kTableClass), 0.8) << p.Describe();
  }
}

// Not a check: class scores of table pages over a range of seeds, for
// measuring by hand. VX_TABLES_KIND (0 horizontal rules, 1 grid, 2 box
// diagram, 3 text columns), VX_TABLES_FIRST, VX_TABLES_COUNT, VX_TABLES_DPI,
// VX_TABLES_TURN, VX_TABLES_SKEW (tenths of a degree); with VX_TABLES_DIR
// set a picture of each page goes there.
TEST(TypesetTables, DISABLED_Survey) {
  const int first = EnvInt("VX_TABLES_FIRST", 1), count = EnvInt("VX_TABLES_COUNT", 8);
  TableSpec spec;
  spec.kind = static_cast<TableKind>(EnvInt("VX_TABLES_KIND", 0));
  spec.dpi = EnvInt("VX_TABLES_DPI", 75);
  spec.turn = EnvInt("VX_TABLES_TURN", 0);
  spec.skewDegrees = EnvInt("VX_TABLES_SKEW", 0) / 10.0;
  spec.pageHeight = EnvInt("VX_TABLES_HEIGHT", 792);
  const char* dir = std::getenv("VX_TABLES_DIR");
  std::array<std::array<long, 2>, dravik_test::kTitleClass> sum{};
  long falseTable = 0;
  for (int seed = first; seed < first + count; ++seed) {
    spec.seed = static_cast<std::uint32_t>(seed);
    const ZonedTablePage p(spec);
    if (std::getenv("VX_TABLES_QUIET") == nullptr) std::printf("%s", p.Describe().c_str());
    const auto c = p.Classes();
    for (int k = 0; k < dravik_test::kTitleClass; ++k) {
      sum[k][0] += c[k][0], sum[k][1] += c[k][1];
      std::printf(" %s %.3f", dravik_test::ClassName(k), c[k][1] ? double(c[k][0]) / c[k][1] : 1.0);
    }
    const long f = p.FalseTablePixels();
    falseTable += f;
    std::printf(" falsetable %ld (seed %d)\n", f, seed);
    if (dir != nullptr) p.SavePicture(std::string(dir) + "/table" + std::to_string(seed) + ".png");
  }
  std::printf("TOTAL kind %d dpi %d turn %d skew %.1f:", static_cast<int>(spec.kind), spec.dpi, spec.turn,
              spec.skewDegrees);
  for (int k = 0; k < dravik_test::kTitleClass; ++k)
    std::printf(" %s %.3f", dravik_test::ClassName(k), sum[k][1] ? double(sum[k][0]) / sum[k][1] : 1.0);
  std::printf(" falsetable %ld\n", falseTable);
}

}  // namespace
