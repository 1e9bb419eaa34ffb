// Measures shared by the text-cluster steps of the scan-bed analysis: the
// resolution figures, the height-similarity and pitch-agreement tests and
// the views that let one routine serve both orientations.
#pragma once

#include <cmath>

#include "Dravik/scanbed/ScanBedAnalysis.h"

namespace scanbed_text {

constexpr double kTiny = 1e-6;
// 2.5 degrees in radians: the largest skew difference inside one cluster.
constexpr double kSkewTolerance = 0.04363323129986111;

// Resolution figures of one analysis, fixed for one call of a step.
struct Resolution {
  int mean = 0;            // (x + y + 1) / 2 dpi
  double inchPerPixel = 1;  // 1 / mean, or 1 when mean < 1
  int sizeTolerance = 2;    // pixels by which two heights may always differ
  int ruleThickness = 2;    // below it a long strip is a rule

  explicit Resolution(const ScanBedAnalysis& a) {
    mean = (a.xResolution + a.yResolution + 1) / 2;
    inchPerPixel = mean < 1 ? 1.0 : 1.0 / mean;
    sizeTolerance = mean >= 60 ? 4 : (mean >= 45 ? 3 : 2);
    const int rounded = ScanBedAnalysis::RoundedValue(0.02 * mean);
    ruleThickness = rounded <= 0 ? 2 : 2 * rounded;
  }
  // Hundredths of an inch.
  int TextSize(double height) const { return ScanBedAnalysis::RoundedValue(100.0 * height * inchPerPixel); }
  // x is within 40 % of the mean m, or within the size tolerance of it.
  bool Similar(double m, double x) const {
    if (m >= kTiny && std::fabs(m - x) / m <= 0.4) return true;
    return ScanBedAnalysis::RoundedValue(std::fabs(m - x)) <= sizeTolerance;
  }
};

// The larger of a and b measured against the smaller; false when the
// smaller is not positive, so that no length agrees with a missing one.
inline bool RelativeDifference(double a, double b, double& d) {
  const double lo = a < b ? a : b;
  const double hi = a < b ? b : a;
  if (lo < kTiny) return false;
  d = (hi - lo) / lo;
  return true;
}

// The per-primitive measures of one axis: a primitive's text rows (or
// columns) along it, their statistics, and its span on it.
struct AxisMeasures {
  int** starts = nullptr;
  int** ends = nullptr;
  int* maxSize = nullptr;
  int* minSize = nullptr;
  int* maxPitch = nullptr;
  int* minPitch = nullptr;
  double* meanSize = nullptr;
  double* meanPitch = nullptr;
  int* count = nullptr;
  double* origin = nullptr;
  int* extent = nullptr;

  double End(int j) const { return origin[j] + extent[j]; }
};

}  // namespace scanbed_text
