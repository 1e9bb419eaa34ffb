/*
 * Compares measured rectangles, in inches, with tables of print sizes. The matching functions try
 * both orientations of each size and stop at the first hit; two of them share one tolerance rule,
 * while a third takes its tolerances from the caller. The outline test first turns pixel vertices
 * into side lengths and then goes through the same print match. The two plausibility tests derive
 * their limits from the tables, so a new table entry can move them.
 */
#include "Dravik/layout/PhotoSizes.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kCloseTolerance = 0.025;
constexpr double kLooseTolerance = 0.04;
constexpr double kRatioTolerance = 0.01;

// One orientation: a and b are the relative differences of width and
// height from the two sides they are held against.
bool OrientationMatches(double a, double b, double width, double height, double ratio) {
  // A close first side commits the second to the close tolerance too: against 5 × 3.5, 5.1 × 3.4
  // fails with 2 and 2.9 percent, while 5.15 × 3.6 passes with 3 and 2.9 percent because its
  // ratio, 0.699, fits.
  if (a <= kCloseTolerance) return b <= kCloseTolerance;
  if (a > kLooseTolerance || b > kLooseTolerance) return false;
  const double measured = std::min(width, height) / std::max(width, height);
  return std::fabs(measured - ratio) / ratio < kRatioTolerance;
}

}  // namespace

bool MatchesStandardPhotoSize(double width, double height) {
  if (width < 1e-6 || height < 1e-6) return false;
  for (const StandardPhotoSize& s : kStandardPhotoSizes) {
    if (OrientationMatches(std::fabs(width - s.longSide) * s.inverseLong,
                           std::fabs(height - s.shortSide) * s.inverseShort, width, height, s.ratio))
      return true;
    if (OrientationMatches(std::fabs(width - s.shortSide) * s.inverseShort,
                           std::fabs(height - s.longSide) * s.inverseLong, width, height, s.ratio))
      return true;
  }
  return false;
}

bool MatchesPrintSize(double width, double height) {
  if (width < 1e-6 || height < 1e-6) return false;
  for (const PrintSize& s : kPrintSizes) {
    const double ratio = s.shortSide / s.longSide;
    if (OrientationMatches(std::fabs(width - s.longSide) / s.longSide, std::fabs(height - s.shortSide) / s.shortSide,
                           width, height, ratio))
      return true;
    if (OrientationMatches(std::fabs(width - s.shortSide) / s.shortSide, std::fabs(height - s.longSide) / s.longSide,
                           width, height, ratio))
      return true;
  }
  return false;
}

// The tolerances belong to the measured width and height, not to the long and short side, so they
// do not swap with the orientation.
bool MatchesStandardPhotoSizeWithin(double width, double height, double widthTolerance, double heightTolerance) {
  for (const StandardPhotoSize& s : kStandardPhotoSizes) {
    if (std::fabs(width - s.longSide) * s.inverseLong <= widthTolerance &&
        std::fabs(height - s.shortSide) * s.inverseShort <= heightTolerance)
      return true;
    if (std::fabs(width - s.shortSide) * s.inverseShort <= widthTolerance &&
        std::fabs(height - s.longSide) * s.inverseLong <= heightTolerance)
      return true;
  }
  return false;
}

bool CouldLieWithinOnePrint(double width, double height) {
  double longest = 0.0, shortest = 0.0;
  for (const StandardPhotoSize& s : kStandardPhotoSizes)
    if (s.longSide * s.shortSide > longest * shortest) longest = s.longSide, shortest = s.shortSide;
  // The largest size by area is 6 × 4, which grows to 6.24 × 4.16.
  const double l = longest * (1.0 + kLooseTolerance), s = shortest * (1.0 + kLooseTolerance);
  const double wide = std::max(width, height), narrow = std::min(width, height);
  // The box of the print turned by a, in quarter degrees up to 45.
  for (int step = 0; step <= 180; ++step) {
    const double a = step * 0.25 * 3.14159265358979323846 / 180.0;
    // Up to 45 degrees the turned box is at least as wide as high, so wide need only be held
    // against its first extent. A 7 × 7 square fails upright but fits at 45 degrees, where both
    // extents are about 7.35.
    if (wide <= l * std::cos(a) + s * std::sin(a) && narrow <= l * std::sin(a) + s * std::cos(a)) return true;
  }
  return false;
}

bool CoversAWholePrint(double area) {
  double smallest = -1.0;
  for (const PrintSize& s : kPrintSizes)
    if (smallest < 0.0 || s.longSide * s.shortSide < smallest) smallest = s.longSide * s.shortSide;
  const double shrink = (1.0 - kLooseTolerance) * (1.0 - kLooseTolerance);
  // The wallet's 8.75 square inches shrink to about 8.06.
  return area >= smallest * shrink;
}

bool OutlineIsOfAPrintsSize(const int* xs, const int* ys, int n, double skew, double xResolution,
                            double yResolution) {
  if (xs == nullptr || ys == nullptr || n < 1 || xResolution <= 0 || yResolution <= 0) return false;
  // u and v below are rotated coordinates without their common cosine; unit puts it back once, on
  // the extents. Unskewed extents of 602 × 402 pixels at 100 per inch give 6 × 4 after the two
  // pixels come off.
  const double t = std::tan(skew), unit = 1.0 / std::sqrt(1.0 + t * t);
  double u0 = 0, u1 = 0, v0 = 0, v1 = 0;
  for (int k = 0; k < n; ++k) {
    const double u = xs[k] + t * ys[k], v = ys[k] - t * xs[k];
    if (k == 0 || u < u0) u0 = u;
    if (k == 0 || u > u1) u1 = u;
    if (k == 0 || v < v0) v0 = v;
    if (k == 0 || v > v1) v1 = v;
  }
  return MatchesPrintSize(((u1 - u0) * unit - 2.0) / xResolution, ((v1 - v0) * unit - 2.0) / yResolution);
}
