// Photos and drawings on typeset pages: the regions that show them.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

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

// A text column and a page's rule that the analysis took for drawings, on
// pages turned a quarter and skewed: neither holds a piece of ink as large
// as a figure's, so neither is given a rectangle that would claim the white
// round it. Every drawing lying mostly off the pictures keeps its outline.
TEST(TypesetDrawings, TextOrARuleTakenForADrawingKeepsItsOutline) {
  for (const auto& [seed, turn] : {std::pair<std::uint32_t, int>{27, 90}, {42, 270}}) {
    const dravik_test::CorpusConfiguration config{dravik_test::PageLayout::Varied, 75, turn, 3.0, true};
    const ZonedPage p(config.Spec(seed));
    ASSERT_EQ(p.result, 0) << p.Describe();
    std::vector<unsigned char> picture(p.owner.size(), 0);
    for (std::size_t z = 0; z < p.page.zones.size(); ++z) {
      const ZoneKind k = p.page.zones[z].kind;
      if (k != ZoneKind::Photo && k != ZoneKind::Drawing && k != ZoneKind::Title) continue;
      const std::vector<unsigned char> m = p.page.Mask(z);
      for (std::size_t q = 0; q < m.size(); ++q) picture[q] |= m[q];
    }
    std::vector<long> on(static_cast<std::size_t>(p.a.regionCount), 0), total(on.size(), 0);
    for (std::size_t q = 0; q < p.owner.size(); ++q) {
      if (p.owner[q] < 0) continue;
      ++total[static_cast<std::size_t>(p.owner[q])];
      on[static_cast<std::size_t>(p.owner[q])] += picture[q];
    }
    int checked = 0;
    for (int i = 0; i < p.a.regionCount; ++i) {
      const ScanBedRegion& r = *p.a.regions[i];
      const std::size_t k = static_cast<std::size_t>(i);
      if (r.hidden != 0 || r.regionType != DRAWING || total[k] == 0 || 2 * on[k] >= total[k]) continue;
      ++checked;
      EXPECT_NE(r.vertexCount, 5) << "seed " << seed << " region " << i << "\n" << p.Describe();
    }
    EXPECT_GT(checked, 0) << p.Describe();
  }
}

}  // namespace
