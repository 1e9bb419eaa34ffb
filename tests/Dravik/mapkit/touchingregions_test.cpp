/*
 * Exercises the checks for whether two regions touch and the merging of two regions into one, on
 * regions held as cumulative row counts plus x pairs. Segs and InRow build those arrays by hand or
 * from a pixel map, and the tests hand their pointers to mapkit with row bounds whose end is
 * exclusive. Touching is checked on boxes, single row pairs and whole regions; merging on one row
 * and on whole regions, where counting and writing must agree. Merge calls take a CounterRow as
 * working storage, and arrays returned by CombineScanLineSegments are released with AnalysisFree.
 */
#include "Dravik/mapkit/TouchingRegions.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "Dravik/mapkit/PolygonGeometry.h"
#include "Dravik/toolkit/AnalysisAlloc.h"
#include "tests/Dravik/fixtures/AllocationFailures.h"
#include "tests/Dravik/fixtures/MapPainter.h"

namespace {

// Segments given row by row: rows[y] lists the (xstart, xend) pairs of row
// y; the cumulative row array and x values follow.
struct Segs {
  // rowRange[y] counts the x values in rows 0 to y, so row y's values start at rowRange[y - 1] (at
  // 0 for row 0) and stop before rowRange[y]. InRow(4, 1, {0, 5}) gives rowRange {0, 2, 2, 2} and
  // x {0, 5}.
  std::vector<int> rowRange, x;
  Segs(int height, const std::vector<std::vector<int>>& rows) : rowRange(static_cast<std::size_t>(height), 0) {
    int n = 0;
    for (int y = 0; y < height; ++y) {
      if (y < static_cast<int>(rows.size()))
        for (int v : rows[static_cast<std::size_t>(y)]) {
          x.push_back(v);
          ++n;
        }
      rowRange[static_cast<std::size_t>(y)] = n;
    }
    // The placeholder is not counted in rowRange, so for an empty region x.size() is 1 while the
    // last row total is 0.
    if (x.empty()) x.push_back(-1);  // a valid pointer, no value used
  }
  // The runs of `ink` in a map, as the segments of one region.
  static Segs FromMap(const std::vector<unsigned char>& map, int width, int height, unsigned char ink) {
    std::vector<std::vector<int>> rows(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width;) {
        if (map[static_cast<std::size_t>(y) * width + x] != ink) {
          ++x;
          continue;
        }
        const int start = x;
        while (x < width && map[static_cast<std::size_t>(y) * width + x] == ink) ++x;
        rows[static_cast<std::size_t>(y)].push_back(start);
        // x now stands one past the run, which makes ends exclusive: ink in columns 3 and 4 gives
        // the pair 3, 5, and a run that reaches the edge ends at width.
        rows[static_cast<std::size_t>(y)].push_back(x);
      }
    return Segs(height, rows);
  }
};

// One row of pairs placed in row `row` of a `height`-row region.
Segs InRow(int height, int row, std::vector<int> pairs) {
  std::vector<std::vector<int>> rows(static_cast<std::size_t>(height));
  rows[static_cast<std::size_t>(row)] = std::move(pairs);
  return Segs(height, rows);
}

TEST(TouchingRegions, BoxesApposeWhenTheyTouch) {
  struct Case {
    int a[4], b[4];
    int appose;
  } cases[] = {
      {{0, 10, 0, 10}, {10, 20, 0, 10}, 1},  // shared edge
      {{0, 10, 0, 10}, {11, 20, 0, 10}, 0},  // one column apart
      {{0, 10, 0, 10}, {0, 10, 10, 20}, 1},  // below, touching
      {{0, 10, 0, 10}, {0, 10, 11, 20}, 0},
      {{0, 10, 0, 10}, {10, 20, 10, 20}, 1},  // corner
      {{5, 6, 5, 6}, {0, 10, 0, 10}, 1},      // inside
  };
  for (const Case& c : cases) {
    // Limits go in as x start, x end, y start, y end. Swapping the boxes must not change the
    // answer, so each case runs both ways.
    EXPECT_EQ(mapkit::CanRegionsAppose(c.a[0], c.a[1], c.a[2], c.a[3], c.b[0], c.b[1], c.b[2], c.b[3]), c.appose);
    EXPECT_EQ(mapkit::CanRegionsAppose(c.b[0], c.b[1], c.b[2], c.b[3], c.a[0], c.a[1], c.a[2], c.a[3]), c.appose);
  }
}

TEST(TouchingRegions, SegmentsApposePixelExact) {
  const int h = 8;
  struct Case {
    const char* what;
    Segs a;
    int ya0, ya1;
    Segs b;
    int yb0, yb1;
    // The widest gap in columns that still counts as touching: [0, 5) and [7, 9) lie 7 - 5 = 2
    // apart, so they touch at distance 2 but not at 1. At 0 the end of one must reach the start of
    // the other.
    int distance;
    bool appose;
  } cases[] = {
      {"side by side", InRow(h, 2, {0, 5}), 2, 3, InRow(h, 2, {5, 9}), 2, 3, 0, true},
      {"one column apart", InRow(h, 2, {0, 5}), 2, 3, InRow(h, 2, {6, 9}), 2, 3, 0, false},
      {"diagonal, second below", InRow(h, 3, {0, 5}), 3, 4, InRow(h, 4, {5, 9}), 4, 5, 0, true},
      {"diagonal, second above", InRow(h, 4, {0, 5}), 4, 5, InRow(h, 3, {5, 9}), 3, 4, 0, true},
      {"two rows apart", InRow(h, 2, {0, 5}), 2, 3, InRow(h, 4, {0, 5}), 4, 5, 0, false},
      {"gap of 2 at distance 2", InRow(h, 2, {0, 5}), 2, 3, InRow(h, 2, {7, 9}), 2, 3, 2, true},
      {"gap of 2 at distance 1", InRow(h, 2, {0, 5}), 2, 3, InRow(h, 2, {7, 9}), 2, 3, 1, false},
      {"overlap", InRow(h, 0, {0, 5}), 0, 1, InRow(h, 0, {2, 3}), 0, 1, 0, true},
      // The taller region is L: it is only compared in the rows next to S.
      {"tall region touches from above", InRow(h, 5, {10, 12}), 5, 6, Segs(h, {{}, {}, {}, {}, {12, 14}}), 0, 5, 0,
       true},
  };
  for (const Case& c : cases) {
    // The second pass exchanges the regions together with their row bounds, so the answer may not
    // depend on which one is passed first.
    for (int order = 0; order < 2; ++order) {
      const Segs& s = order == 0 ? c.a : c.b;
      const Segs& l = order == 0 ? c.b : c.a;
      const int s0 = order == 0 ? c.ya0 : c.yb0, s1 = order == 0 ? c.ya1 : c.yb1;
      const int l0 = order == 0 ? c.yb0 : c.ya0, l1 = order == 0 ? c.yb1 : c.ya1;
      // Starts as the opposite of the expected answer, so a call that returns 0 without setting
      // appose fails the check.
      bool appose = !c.appose;
      EXPECT_EQ(mapkit::DoRegionsAppose(s.rowRange.data(), s.x.data(), s0, s1, l.rowRange.data(), l.x.data(), l0, l1,
                                        h, appose, c.distance),
                0);
      EXPECT_EQ(appose, c.appose) << c.what << " order " << order;
    }
  }
}

TEST(TouchingRegions, RegionsWithoutSegmentsNeverAppose) {
  const Segs a = InRow(4, 1, {0, 5});
  bool appose = true;
  EXPECT_EQ(mapkit::DoRegionsAppose(a.rowRange.data(), a.x.data(), 1, 2, nullptr, nullptr, 0, 4, 4, appose), 0);
  EXPECT_FALSE(appose);
  // Bounds past the row array read nothing outside it.
  appose = true;
  EXPECT_EQ(mapkit::DoRegionsAppose(a.rowRange.data(), a.x.data(), -3, 9, a.rowRange.data(), a.x.data(), 3, 40, 4,
                                    appose),
            0);
  EXPECT_TRUE(appose);
}

TEST(TouchingRegions, RowPairTouchTable) {
  // Row 1 of S holds [4, 6) and [10, 12); row 2 of L the segment given.
  const Segs s(4, {{}, {4, 6, 10, 12}});
  struct Case {
    int l0, l1, yS, yL, distance;
    bool touch;
  } cases[] = {
      {6, 8, 1, 2, 0, true},     // starts where S's first segment ends
      {7, 9, 1, 2, 0, false},    // one column of gap
      {7, 9, 1, 2, 1, true},     // bridged by the distance
      {0, 3, 1, 2, 0, false},    // ends one column before
      {0, 4, 1, 2, 0, true},     // ends where S starts
      {12, 14, 1, 2, 0, true},   // against the second segment
      {6, 8, 0, 2, 0, false},    // S's row 0 is empty
      {6, 8, 1, 4, 0, false},    // L's row outside the rows
      {6, 8, -1, 2, 0, false},   // S's row outside the rows
  };
  for (const Case& c : cases) {
    // S's first segment ends at 6; an L segment that starts at 7 leaves a gap of 1, which fails at
    // distance 0 and passes at distance 1.
    const Segs l(4, {{}, {}, {c.l0, c.l1}});
    EXPECT_EQ(c.touch, mapkit::RowsTouch(s.rowRange.data(), s.x.data(), c.yS, l.rowRange.data(), l.x.data(), c.yL,
                                         4, c.distance))
        << c.l0 << "-" << c.l1 << " rows " << c.yS << "/" << c.yL << " distance " << c.distance;
  }
  EXPECT_FALSE(mapkit::RowsTouch(nullptr, s.x.data(), 1, s.rowRange.data(), s.x.data(), 1, 4));
}

TEST(TouchingRegions, RowUnionJoinsOverlappingAndAdjacentRuns) {
  struct Case {
    std::vector<int> a, b, expected;
  } cases[] = {
      {{0, 5}, {3, 8}, {0, 8}},
      {{0, 5}, {5, 8}, {0, 8}},
      {{0, 5}, {6, 8}, {0, 5, 6, 8}},
      {{0, 2, 4, 6}, {1, 5}, {0, 6}},
      {{-3, 2}, {18, 25}, {0, 2, 18, 20}},  // clipped to the width
      {{}, {7, 9}, {7, 9}},
      {{}, {}, {}},
  };
  mapkit::CounterRow cover;
  for (const Case& c : cases) {
    const Segs a = InRow(3, 1, c.a), b = InRow(3, 1, c.b);
    // -1 is no possible count, so the cases that expect 0 prove that the call stored a result.
    int count = -1;
    ASSERT_EQ(mapkit::CountVerticesInRow(cover, 1, a.rowRange.data(), a.x.data(), b.rowRange.data(), b.x.data(), 20,
                                         3, count),
              0);
    EXPECT_EQ(count, static_cast<int>(c.expected.size()));
    // Two guard cells come before the expected values, since writing starts at index 2. The size
    // passed below is an end index into out, not the number of cells left after the offset.
    std::vector<int> out(c.expected.size() + 2, 99);
    ASSERT_EQ(mapkit::WriteVerticesInRowToXCoordinateArray(cover, 1, a.rowRange.data(), a.x.data(), b.rowRange.data(),
                                                           b.x.data(), out.data(), 2,
                                                           static_cast<int>(out.size()), 20, 3, count),
              0);
    EXPECT_EQ(count, static_cast<int>(c.expected.size()));
    EXPECT_EQ(std::vector<int>(out.begin() + 2, out.end()), c.expected);
    EXPECT_EQ(out[0], 99);
    // Other rows hold nothing.
    ASSERT_EQ(mapkit::CountVerticesInRow(cover, 0, a.rowRange.data(), a.x.data(), b.rowRange.data(), b.x.data(), 20,
                                         3, count),
              0);
    EXPECT_EQ(count, 0);
  }
}

TEST(TouchingRegions, RowUnionPastTheCapacityCountsWithoutWriting) {
  const Segs a = InRow(1, 0, {0, 2, 4, 6, 8, 10});
  std::vector<int> out(5, 99);
  int count = 0;
  mapkit::CounterRow cover;
  ASSERT_EQ(mapkit::WriteVerticesInRowToXCoordinateArray(cover, 0, a.rowRange.data(), a.x.data(), nullptr, nullptr,
                                                         out.data(), 1, 4, 20, 1, count),
            0);
  EXPECT_EQ(count, 6);
  // The first pair fills cells 1 and 2. The second would need cells 3 and 4, and 4 is at the
  // capacity, so the pair is dropped whole and cell 3 keeps its 99, while count still reports the
  // six values of the full row.
  EXPECT_EQ(out, (std::vector<int>{99, 0, 2, 99, 99}));
}

TEST(TouchingRegions, CombinationIsThePixelUnion) {
  const int w = 37, h = 23;
  for (std::uint32_t seed = 1; seed <= 40; ++seed) {
    dravik_test::MapPainter first(w, h, seed), second(w, h, seed + 1000);
    first.Noise(0.3);
    second.Rect(static_cast<int>(seed % 7), 3, 20, 15).Noise(0.1);
    const Segs a = Segs::FromMap(first.Map(), w, h, 1), b = Segs::FromMap(second.Map(), w, h, 1);
    int* rows = nullptr;
    int* values = nullptr;
    int nx = 0;
    mapkit::CounterRow cover;
    ASSERT_EQ(mapkit::CombineScanLineSegments(cover, a.rowRange.data(), a.x.data(), 0, h, b.rowRange.data(),
                                              b.x.data(), 0, h, w, h, rows, values, nx),
              0);
    std::vector<unsigned char> both(first.Map());
    for (std::size_t i = 0; i < both.size(); ++i) both[i] = both[i] | second.Map()[i];
    const Segs expected = Segs::FromMap(both, w, h, 1);
    // FromMap gives runs of greatest length, so the merged segments must match in form too: two
    // adjacent pairs such as 0, 5, 5, 8 would fail even though they cover the right pixels.
    EXPECT_EQ(std::vector<int>(rows, rows + h), expected.rowRange) << "seed " << seed;
    EXPECT_EQ(std::vector<int>(values, values + nx), expected.x) << "seed " << seed;
    int count = 0;
    EXPECT_EQ(mapkit::CountCombinedScanLineSegments(cover, a.rowRange.data(), a.x.data(), 0, h, b.rowRange.data(),
                                                    b.x.data(), 0, h, w, h, count),
              0);
    EXPECT_EQ(count, nx);
    AnalysisFree(rows);
    AnalysisFree(values);
  }
}

TEST(TouchingRegions, CombinationRowArrayAndLimits) {
  // Rows 2 ... 4 of region 1, rows 3 ... 5 of region 2; only those rows are
  // read, so the pair in row 0 of region 2 stays out.
  const Segs a(7, {{}, {}, {0, 5}, {0, 5}, {0, 5}});
  const Segs b(7, {{9, 12}, {}, {}, {3, 8}, {6, 8}, {0, 2, 4, 6}});
  mapkit::CounterRow cover;
  std::vector<int> rows(7, 77), values(12, 77);
  ASSERT_EQ(mapkit::CombineScanLineSegmentsInto(cover, a.rowRange.data(), a.x.data(), 2, 5, b.rowRange.data(),
                                                b.x.data(), 3, 6, 20, 7, rows.data(), values.data(), 12),
            0);
  // Row 2 adds 0, 5. Row 3 joins [0, 5) and [3, 8) to 0, 8. Row 4 keeps 0, 5 and 6, 8 apart
  // because column 5 is free. Row 5 adds two pairs. The totals are 2, 4, 8 and 12, and row 6
  // repeats the 12.
  EXPECT_EQ(rows, (std::vector<int>{0, 0, 2, 4, 8, 12, 12}));
  EXPECT_EQ(values, (std::vector<int>{0, 5, 0, 8, 0, 5, 6, 8, 0, 2, 4, 6}));

  // Over the capacity: -2, nothing written.
  std::vector<int> small(11, 77);
  // The first call filled rows, so it is reset to 77 to make a stray write visible; the capacity
  // of 11 is one value short.
  std::fill(rows.begin(), rows.end(), 77);
  EXPECT_EQ(mapkit::CombineScanLineSegmentsInto(cover, a.rowRange.data(), a.x.data(), 2, 5, b.rowRange.data(),
                                                b.x.data(), 3, 6, 20, 7, rows.data(), small.data(), 11),
            -2);
  EXPECT_EQ(rows, std::vector<int>(7, 77));
  EXPECT_EQ(small, std::vector<int>(11, 77));

  // An empty union: -1, nothing allocated.
  int* r = nullptr;
  int* x = nullptr;
  int nx = 5;
  // Region 1 has segments only in rows 2 to 4 but is read over rows 5 and 6, and region 2 has null
  // arrays, so there is nothing to join.
  EXPECT_EQ(mapkit::CombineScanLineSegments(cover, a.rowRange.data(), a.x.data(), 5, 7, nullptr, nullptr, 6, 7, 20, 7,
                                            r, x, nx),
            -1);
  EXPECT_EQ(r, nullptr);
  EXPECT_EQ(x, nullptr);
  EXPECT_EQ(nx, 0);
  EXPECT_EQ(mapkit::CombineScanLineSegmentsInto(cover, a.rowRange.data(), a.x.data(), 5, 7, nullptr, nullptr, 6, 7,
                                                20, 7, rows.data(), values.data(), 12),
            -1);
}

TEST(TouchingRegions, AllocationFailuresReturnMinusOne) {
  const Segs a(4, {{0, 5}, {1, 3}}), b(4, {{4, 9}, {}, {2, 3}});
  {
    mapkit::CounterRow cover;
    // Set after the cover is constructed, so that the failure strikes inside the counting call.
    // The cover is new because one that had already been used might not need to allocate.
    FailAllocationForTests(1);
    int count = 7;
    EXPECT_EQ(mapkit::CountVerticesInRow(cover, 0, a.rowRange.data(), a.x.data(), b.rowRange.data(), b.x.data(), 10,
                                         4, count),
              -1);
    ResetAllocationFailureForTests();
  }
  dravik_test::FailEachAllocationInTurn([&](int) {
    mapkit::CounterRow cover;
    int* r = nullptr;
    int* x = nullptr;
    int nx = 0;
    const int result = mapkit::CombineScanLineSegments(cover, a.rowRange.data(), a.x.data(), 0, 2, b.rowRange.data(),
                                                       b.x.data(), 0, 3, 10, 4, r, x, nx);
    if (result == 0) {
      // Row 0 joins [0, 5) and [4, 9) to 0, 9; row 1 has only a's 1, 3 and row 2 only b's 2, 3.
      // Row 3 lies outside both bounds and repeats the total 6.
      EXPECT_EQ(std::vector<int>(r, r + 4), (std::vector<int>{2, 4, 6, 6}));
      EXPECT_EQ(std::vector<int>(x, x + nx), (std::vector<int>{0, 9, 1, 3, 2, 3}));
    } else {
      EXPECT_EQ(r, nullptr);
    }
    AnalysisFree(r);
    AnalysisFree(x);
    return result;
  });
}

}  // namespace
