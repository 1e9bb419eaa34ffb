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

double SkewBinAngle(int bin) { return static_cast<double>(bin - kZeroSkewBin) * kRadiansPerBin; }

void CountPairAngle(int* histogram, double dx, double dy) {
  if (std::fabs(dx) < 1e-6 || std::fabs(dy) < 1e-6) {
    ++histogram[kZeroSkewBin];
    return;
  }
  const double angle = std::fabs(dx) >= std::fabs(dy) ? std::atan(dy / dx) : -std::atan(dx / dy);
  const int bin = mapkit::RoundedValue(angle * kBinsPerRadian) + kZeroSkewBin;
  if (bin >= 0 && bin < kSkewBins) ++histogram[bin];
}

double PeakToSkew(const int* histogram, int& peak) {
  int best = histogram[0], first = 0, last = 0, holders = 1;
  for (int b = 1; b < kSkewBins; ++b) {
    if (histogram[b] > best) {
      best = histogram[b];
      first = last = b;
      holders = 1;
    } else if (histogram[b] == best) {
      last = b;
      ++holders;
    }
  }
  peak = first;
  if (best < 1) return 0.0;
  if (holders == 1) return SkewBinAngle(first);
  if (last - first < 5) return ((first + last) * 0.5 - kZeroSkewBin) * kRadiansPerBin;
  return 0.0;
}

double FloorSmallSkew(double skew) { return std::fabs(skew) < kSmallSkewFloor ? 0.0 : skew; }

double TwoSidedNormalProbability(const double* table, double z) {
  const double t = 10.0 * z;
  double a = 0.0;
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
