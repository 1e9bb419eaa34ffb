// Photos and drawings on typeset pages: the regions that show them.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include "tests/Dravik/scanbed/TypesetZoning.h"

namespace {

using dravik_test::ZonedPage;
using dravik_test::ZoneKind;

// Line charts, whose strokes leave most of their box white and whose tick
// labels lie apart from them, upright, turned and skewed, at 75 and 150
// dpi: each is one drawing that covers its box, labels and all, with an IoU
// of 0.9 or more.
TEST(TypesetDrawings, ALineChartIsTheRectangleOfItsBox) {
  struct Case {
    dravik_test::PageLayout layout;
    std::uint32_t seed;
    int dpi, turn;
    double skew;
    bool seededSkew;
    std::size_t zone;
  } cases[] = {
      {dravik_test::PageLayout::Classic, 6, 75, 180, 1.5, false, 5},
      {dravik_test::PageLayout::Classic, 7, 150, 90, 0.0, false, 8},
      {dravik_test::PageLayout::Varied, 16, 75, 180, 3.0, true, 10},
      {dravik_test::PageLayout::Varied, 6, 150, 90, 3.0, true, 6},
  };
  for (const Case& c : cases) {
    const dravik_test::CorpusConfiguration config{c.layout, c.dpi, c.turn, c.skew, c.seededSkew};
    const ZonedPage p(config.Spec(c.seed));
    ASSERT_EQ(p.result, 0) << p.Describe();
    ASSERT_LT(c.zone, p.page.zones.size()) << p.Describe();
    ASSERT_EQ(p.page.zones[c.zone].kind, ZoneKind::Drawing) << p.Describe();
    EXPECT_EQ(p.DominantType(c.zone), DRAWING) << p.Describe();
    EXPECT_GE(p.ZoneIoU(c.zone), 0.9) << "zone " << c.zone << "\n" << p.Describe();
  }
}

}  // namespace
