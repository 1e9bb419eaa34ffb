/*
 * Checks mapkit's polygon, box and rounding functions against small shapes whose answers can be
 * worked out by hand. Each outline is a pair of parallel x and y arrays that repeats its first
 * vertex at the end, so the four-cornered square is passed with a count of 5. One square serves
 * both the point tests and the polygon-in-polygon tests; the other tests bring their own values,
 * and no test depends on another having run.
 */
#include "Dravik/mapkit/PolygonGeometry.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

namespace {

// The 4 × 4 square (2, 2) ... (6, 6), clockwise on the screen.
const std::vector<int> kXs{2, 6, 6, 2, 2}, kYs{2, 2, 6, 6, 2};

TEST(PolygonGeometry, WindingAndInside) {
  struct Case {
    int x, y;
    bool onOutline;
    // A point on the outline counts as inside, so the outline cases expect true here as well.
    bool inside;
  };
  const Case cases[] = {
      {4, 4, false, true},  {3, 5, false, true}, {0, 0, false, false}, {7, 4, false, false},
      {4, 7, false, false}, {2, 4, true, true},  {6, 4, true, true},   {4, 2, true, true},
      {4, 6, true, true},   {6, 6, true, true},  {2, 2, true, true},
  };
  for (const Case& c : cases) {
    bool notOnBoundary = false;
    const int w = mapkit::WindingNumber(c.x, c.y, kXs.data(), kYs.data(), 5, notOnBoundary);
    EXPECT_EQ(notOnBoundary, !c.onOutline) << c.x << "," << c.y;
    if (!c.onOutline) {
      // Only zero or nonzero is compared, because the sign of the count depends on the direction
      // of the outline.
      EXPECT_EQ(w != 0, c.inside) << c.x << "," << c.y;
    }
    EXPECT_EQ(mapkit::WindingNumberOrOnOutline(c.x, c.y, kXs.data(), kYs.data(), 5),
              c.onOutline ? mapkit::kOnOutline : w)
        << c.x << "," << c.y;
    // Starting from the wrong answer makes the check fail if the call leaves its output unwritten.
    bool inside = !c.inside;
    mapkit::PointIsInsidePolygon(c.x, c.y, kXs.data(), kYs.data(), 5, inside);
    EXPECT_EQ(inside, c.inside) << c.x << "," << c.y;
  }
  // Counter-clockwise the count changes sign, the answer does not.
  const std::vector<int> rx(kXs.rbegin(), kXs.rend()), ry(kYs.rbegin(), kYs.rend());
  bool n1 = true, n2 = true;
  EXPECT_EQ(mapkit::WindingNumber(4, 4, kXs.data(), kYs.data(), 5, n1),
            -mapkit::WindingNumber(4, 4, rx.data(), ry.data(), 5, n2));
  // Without this line two counts of 0 would pass the comparison above, since 0 equals -0.
  EXPECT_NE(mapkit::WindingNumber(4, 4, kXs.data(), kYs.data(), 5, n1), 0);
}

TEST(PolygonGeometry, PolygonInsidePolygon) {
  const std::vector<int> innerX{3, 5, 5, 3, 3}, innerY{3, 3, 5, 5, 3};
  EXPECT_EQ(mapkit::PolygonIsInsidePolygon(innerX.data(), innerY.data(), 5, kXs.data(), kYs.data(), 5), 1);
  EXPECT_EQ(mapkit::PolygonIsInsidePolygon(kXs.data(), kYs.data(), 5, innerX.data(), innerY.data(), 5), 0);
  // Moved by (2, 0) the inner square pokes out; by (-1, -1) it still fits.
  EXPECT_EQ(mapkit::OffsetPolygonIsInsidePolygon(innerX.data(), innerY.data(), 5, kXs.data(), kYs.data(), 5, 2, 0), 0);
  // x 3 ... 5 becomes 2 ... 4, so the left side lies on the outer outline, which still counts as
  // inside.
  EXPECT_EQ(mapkit::OffsetPolygonIsInsidePolygon(innerX.data(), innerY.data(), 5, kXs.data(), kYs.data(), 5, -1, 0), 1);
  EXPECT_EQ(mapkit::OffsetPolygonIsInsidePolygon(innerX.data(), innerY.data(), 5, kXs.data(), kYs.data(), 5, 9, 9), 0);
  // Shifts and vertices at the ends of the int range stay exact.
  const std::vector<int> farX{INT_MIN, INT_MAX, INT_MAX, INT_MIN, INT_MIN},
      farY{INT_MIN, INT_MIN, INT_MAX, INT_MAX, INT_MIN};
  EXPECT_EQ(mapkit::PolygonIsInsidePolygon(kXs.data(), kYs.data(), 5, farX.data(), farY.data(), 5), 1);
  // 2 + INT_MAX does not fit an int; wrapped round it would be negative and land back inside the
  // far square, giving 1.
  EXPECT_EQ(
      mapkit::OffsetPolygonIsInsidePolygon(kXs.data(), kYs.data(), 5, farX.data(), farY.data(), 5, INT_MAX, INT_MAX),
      0);
}

TEST(PolygonGeometry, BoxesCrossProductAndRounding) {
  EXPECT_EQ(mapkit::CanRegionsOverlap(0, 4, 0, 4, 4, 8, 0, 4), 0);  // xend = xstart: no shared pixel
  EXPECT_EQ(mapkit::CanRegionsOverlap(0, 4, 0, 4, 3, 8, 3, 4), 1);
  EXPECT_EQ(mapkit::CanRegionsOverlap(0, 4, 0, 4, 0, 4, 4, 9), 0);

  struct Cross {
    int ax, ay, bx, by, result;
  };
  // The result is ax × by - ay × bx; for the last case 2 × 7 - (-3) × 5 = 29.
  for (const Cross& c : {Cross{1, 0, 0, 1, 1}, Cross{0, 1, 1, 0, -1}, Cross{3, 4, 6, 8, 0}, Cross{2, -3, 5, 7, 29}})
    EXPECT_EQ(mapkit::CrossProduct(c.ax, c.ay, c.bx, c.by), c.result);

  struct Round {
    double v;
    int r;
  };
  // Halves go away from zero, values beyond the int range stop at its ends and NaN gives 0; a
  // plain cast of the last three would be undefined.
  for (const Round& c :
       {Round{2.5, 3}, Round{-2.5, -3}, Round{0.0, 0}, Round{-0.0, 0}, Round{2.4999, 2}, Round{-0.5, -1},
        Round{0.49, 0}, Round{-0.49, 0}, Round{1e12, INT_MAX}, Round{-1e12, INT_MIN}, Round{std::nan(""), 0}})
    EXPECT_EQ(mapkit::RoundedValue(c.v), c.r) << c.v;
}

TEST(PolygonGeometry, SkewAlignedRectangle) {
  struct Case {
    std::vector<int> xs, ys;
    double t;
    std::vector<int> rx, ry;
  } cases[] = {
      // An L at slope 0: its bounding box, from the lower left corner on.
      {{0, 10, 10, 4, 4, 0, 0}, {0, 0, 3, 3, 8, 8, 0}, 0.0, {0, 10, 10, 0, 0}, {8, 8, 0, 0, 8}},
      // A diamond at slope 1 is its own enclosing rectangle.
      {{5, 10, 5, 0, 5}, {0, 5, 10, 5, 0}, 1.0, {0, 5, 10, 5, 0}, {5, 10, 5, 0, 5}},
  };
  for (const Case& c : cases) {
    int rx[5] = {}, ry[5] = {};
    ASSERT_EQ(mapkit::SkewAlignedRectangle(c.xs.data(), c.ys.data(), static_cast<int>(c.xs.size()), c.t, rx, ry), 0);
    EXPECT_EQ(std::vector<int>(rx, rx + 5), c.rx);
    EXPECT_EQ(std::vector<int>(ry, ry + 5), c.ry);
  }
  // The fill of 7 shows that a call without vertices returns -1 and does not write a first corner.
  int rx[5] = {7, 7, 7, 7, 7}, ry[5] = {7, 7, 7, 7, 7};
  EXPECT_EQ(mapkit::SkewAlignedRectangle(nullptr, nullptr, 0, 0.0, rx, ry), -1);
  EXPECT_EQ(rx[0], 7);
}

}  // namespace
