/*
 * Bins the directions of point pairs and reads one skew angle from the histogram's peak.
 * CountPairAngle adds to a histogram that the caller owns and must have zeroed, and PeakToSkew
 * later scales the peak's offset in bins to radians. No state is kept between calls.
 */
#include "Dravik/layout/SkewHistogram.h"

#include <cmath>

#include "Dravik/mapkit/PolygonGeometry.h"

namespace layout {

namespace {
constexpr double kRadiansPerBin = 0.004363323129986111;
constexpr double kBinsPerRadian = 229.1831180523142;
// Deliberately not the 0.6-degree constant of the alias check.
constexpr double kSmallSkewFloor = 0.010472975511966666;
}  // namespace

double SkewFromSmoothedHistogram(const int* smoothed, int bins, int zeroBin, int* peak) {
  if (peak) *peak = 0;
  if (smoothed == nullptr || bins < 1) return 0.0;
  int first = 0;
  for (int b = 1; b < bins; ++b)
    if (smoothed[b] > smoothed[first]) first = b;
  if (peak) *peak = first;
  if (smoothed[first] < 1) return 0.0;
  int last = first;
  for (int b = first + 1; b < bins; ++b)
    if (smoothed[b] == smoothed[first]) last = b;
  if (last == first) return first - zeroBin;
  if (last - first > 4) return 0.0;
  // Equal maxima in bins 182 and 184 with the zero bin at 180 give 3.0 bins, which PeakToSkew
  // turns into 0.75 degrees; the bins between them may be lower.
  return (first + last) * 0.5 - zeroBin;
}

double SkewBinAngle(int bin) { return static_cast<double>(bin - kZeroSkewBin) * kRadiansPerBin; }

int PairAngleBin(double dx, double dy) {
  if (std::fabs(dx) < 1e-6 || std::fabs(dy) < 1e-6) return kZeroSkewBin;
  // Steep directions are turned by a right angle, so perpendicular edges vote for the same skew:
  // (100, 1) and (-1, 100) both give atan(0.01), about 2.3 bins above zero. The quotient also
  // makes the order of the two points irrelevant.
  const double angle = std::fabs(dx) >= std::fabs(dy) ? std::atan(dy / dx) : -std::atan(dx / dy);
  const int bin = mapkit::RoundedValue(angle * kBinsPerRadian) + kZeroSkewBin;
  return bin >= 0 && bin < kSkewBins ? bin : -1;
}

void CountPairAngle(int* histogram, double dx, double dy) {
  const int bin = PairAngleBin(dx, dy);
  if (bin >= 0) ++histogram[bin];
}

double PeakToSkew(const int* histogram, int& peak) {
  return SkewFromSmoothedHistogram(histogram, kSkewBins, kZeroSkewBin, &peak) * kRadiansPerBin;
}

double FloorSmallSkew(double skew) { return std::fabs(skew) < kSmallSkewFloor ? 0.0 : skew; }

double TwoSidedNormalProbability(const double* table, double z) {
  const double t = 10.0 * z;
  double a = 0.0;
  // The table steps by 0.1 in z and ends at index 31, so a larger z takes a decaying tail instead:
  // z = 3.3 gives n = 2, a = 0.4994375 and a result of 0.998875.
  if (t > 31.0) {
    const int n = mapkit::RoundedValue(t - 31.0);
    a = n <= 0 ? 0.499 : 0.5 - 0.001 * std::pow(0.75, n);
  } else if (t > 0.0) {
    const int hi = static_cast<int>(std::ceil(t));
    const int lo = hi - 1;
    a = table[lo] + (t - lo) * (table[hi] - table[lo]);
  }
  return 2.0 * a;
}

}  // namespace layout
