#include "Dravik/mapkit/EdgeStrips.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/Dravik/fixtures/AllocationFailures.h"
#include "tests/Dravik/fixtures/MapPainter.h"

namespace {

using dravik_test::MapPainter;

TEST(EdgeStrips, Decisions) {
  struct Case {
    std::vector<int> in;
    int strip;
    std::vector<int> out;
  };
  const Case cases[] = {
      // A stretch touching neither end is kept; zeros go.
      {{0, 1, 1, 2, 0}, 2, {3, 4, 4, 4, 3}},
      // At a corner: class 2 kept, a class-1 run shorter than strip goes.
      {{1, 2, 2, 0, 0}, 2, {3, 4, 4, 3, 3}},
      // A class-1 run between class-2 entries inside the corner stretch goes.
      {{2, 1, 1, 1, 2, 0}, 2, {4, 3, 3, 3, 4, 3}},
      // A corner class-1 run strip ... 5 strip long stays, longer goes.
      {{1, 1, 1, 0, 0}, 2, {4, 4, 4, 3, 3}},
      {{1, 1, 1, 1, 1, 0}, 1, {4, 4, 4, 4, 4, 3}},
      {{1, 1, 1, 1, 1, 1, 0}, 1, {3, 3, 3, 3, 3, 3, 3}},
  };
  for (const Case& c : cases) {
    std::vector<int> v = c.in;
    mapkit::DecideEdgeStripClasses(v.data(), static_cast<int>(v.size()), c.strip);
    EXPECT_EQ(v, c.out);
  }
}

TEST(EdgeStrips, ToggleBlackensThePixelEndingTheRun) {
  MapPainter clear(100, 100), toggle(100, 100);
  for (MapPainter* p : {&clear, &toggle}) p->Rect(0, 0, 30, 41);
  ASSERT_EQ(mapkit::RemoveNarrowRegionsAlongEdge(clear.Data(), 100, 100, 60, 20, {}, mapkit::EdgeStripAction::Clear,
                                                 {true, false, false, false}),
            0);
  ASSERT_EQ(mapkit::RemoveNarrowRegionsAlongEdge(toggle.Data(), 100, 100, 60, 20, {},
                                                 mapkit::EdgeStripAction::Toggle, {true, false, false, false}),
            0);
  for (int y = 0; y < 41; ++y) {
    EXPECT_EQ(clear.At(0, y), 0);
    EXPECT_EQ(clear.At(29, y), 0);
    EXPECT_EQ(clear.At(30, y), 0);
    EXPECT_EQ(toggle.At(29, y), 0);
    EXPECT_EQ(toggle.At(30, y), 1);
  }
}

TEST(EdgeStrips, AllocationFailureChangesNothing) {
  MapPainter p(50, 50);
  p.Rect(0, 0, 3, 50);
  const std::vector<unsigned char> before = p.Map();
  dravik_test::FailEachAllocationInTurn([&](int) {
    const int r = mapkit::RemoveNarrowRegionsAlongEdge(p.Data(), 50, 50, 10, 5, {}, mapkit::EdgeStripAction::Clear);
    if (r == -1) {
      EXPECT_EQ(p.Map(), before);
    }
    return r;
  });
  EXPECT_EQ(p.At(0, 10), 0);
}

}  // namespace
