/*
 * Splits a gray histogram in two by fitting a normal curve to each side of a threshold and moving
 * the threshold to where the weighted curves cross, until it settles. The histogram is smoothed
 * first, and its largest peak from bin 64 up supplies the starting value. The settled threshold is
 * then lowered while the smoothed slope is steep. If a fit breaks down, the default stands.
 */
#include "Dravik/mapkit/MinimumErrorThreshold.h"

#include <cmath>
#include <cstdlib>

#include "Dravik/mapkit/HistogramPeaks.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

namespace mapkit {

namespace {

constexpr int kBins = 256;

}  // namespace

int InitialBedThreshold(const double* h, int n, int& threshold) {
  threshold = kDefaultBedThreshold;
  int lo = 0, hi = 0;
  double share = 0.0;
  FindSingleLargestPeakInHistogram(h, n, 64, lo, hi, share);
  // A peak starting at bin 64 may be cut off by the search start, so the threshold goes to its
  // end. Otherwise it goes to the peak's start only if less mass lies above the peak than below
  // it.
  if (lo < 65) {
    threshold = hi;
    return 0;
  }
  double below = 0.0, above = 0.0;
  for (int i = 0; i < lo && i < n; ++i) below += h[i];
  for (int i = hi; i < n; ++i) above += h[i];
  if (above < below) threshold = lo;
  return 0;
}

int MinimumErrorBedThreshold(const int* histogram, int width, int height, double leastQuadratic,
                             unsigned char& threshold) {
  threshold = kDefaultBedThreshold;
  if (histogram == nullptr) return 0;
  AnalysisBuffer<double> h0 = MakeAnalysisBuffer<double>(kBins);
  AnalysisBuffer<double> h = MakeAnalysisBuffer<double>(kBins);
  AnalysisBuffer<double> d0 = MakeAnalysisBuffer<double>(kBins);
  AnalysisBuffer<double> d = MakeAnalysisBuffer<double>(kBins);
  if (!h0 || !h || !d0 || !d) return -1;
  for (int i = 0; i < kBins; ++i) h0[i] = histogram[i];
  SmoothHistogram(h.get(), h0.get(), kBins, 8);
  // The smoothed first difference: 255 values.
  for (int i = 0; i < kBins - 1; ++i) d0[i] = h[i + 1] - h[i];
  d0[kBins - 1] = 0.0;
  SmoothHistogram(d.get(), d0.get(), kBins - 1, 4);
  d[kBins - 1] = 0.0;

  int t = kDefaultBedThreshold;
  InitialBedThreshold(h.get(), kBins, t);
  int previous = 0;
  bool valid = true;
  // Stops once a pass moves the threshold by less than 2 levels; the pass limit ends a cycle that
  // never settles, and the last value is then used.
  for (int pass = 0; pass < 256 && valid && std::abs(t - previous) >= 2; ++pass) {
    previous = t;
    double p[2] = {0.0, 0.0}, m1[2] = {0.0, 0.0}, m2[2] = {0.0, 0.0};
    for (int i = 0; i < kBins; ++i) {
      const int j = i < t ? 0 : 1;
      p[j] += h[i];
      m1[j] += i * h[i];
      m2[j] += static_cast<double>(i) * i * h[i];
    }
    if (p[0] <= 0.0 || p[1] <= 0.0) {
      valid = false;
      break;
    }
    const double mu1 = m1[0] / p[0], mu2 = m1[1] / p[1];
    const double v1 = m2[0] / p[0] - mu1 * mu1, v2 = m2[1] / p[1] - mu2 * mu2;
    if (!(v1 > 0.0) || !(v2 > 0.0)) {
      valid = false;
      break;
    }
    // Coefficients of the crossing equation a x² + b x + c = 0. Means 50 and 150, variances 100
    // and 400 and equal masses give a = 0.0075, b = -0.25, c ≈ -32.64, and a root near 84.7, so t
    // becomes 84.
    const double a = 1.0 / v1 - 1.0 / v2;
    const double b = -2.0 * (mu1 / v1 - mu2 / v2);
    const double c =
        mu1 * mu1 / v1 - mu2 * mu2 / v2 + std::log(v1) - std::log(v2) - 2.0 * (std::log(p[0]) - std::log(p[1]));
    const double discriminant = b * b - 4.0 * a * c;
    // Equal variances leave no quadratic to solve: no usable split.
    if (a == 0.0 || std::fabs(a) < leastQuadratic || discriminant < 0.0) {
      valid = false;
      break;
    }
    // Range-checked as a double: converting an out-of-range root is undefined.
    const double root = (std::sqrt(discriminant) - b) / (2.0 * a);
    // A root between -1 and 0 passes and truncates to level 0.
    if (!std::isfinite(root) || !(root > -1.0 && root < 256.0)) {
      valid = false;
      break;
    }
    t = static_cast<int>(root);
    if (t < 0 || t > 255) valid = false;
  }
  // The default stored at the start is still in `threshold`, so a failed fit returns it with 0.
  if (!valid) return 0;
  // Down the rising flank while the smoothed histogram still climbs steeply;
  // the limit scales with the bed's area (in double: a full bed at 1200 dpi
  // overflows 32 bits).
  const double limit = 40.0 * static_cast<double>(width) * static_cast<double>(height) / 931104.0;
  while (t >= 1 && t <= 254 && d[t] > limit) --t;
  threshold = static_cast<unsigned char>(t);
  return 0;
}

}  // namespace mapkit
