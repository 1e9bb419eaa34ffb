// Phase 1 of the layout analysis: the gray histogram, its smoothing, the
// starting threshold from its largest peak, the minimum-error refinement and
// the threshold and region maps.
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "Dravik/mapkit/AnalysisLists.h"
#include "Dravik/mapkit/HistogramPeaks.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

namespace {

constexpr unsigned char kDefaultThreshold = 208;
constexpr int kBins = 256;

bool UsableDepth(int bitsPerPixel) { return bitsPerPixel == 8 || bitsPerPixel == 24; }

}  // namespace

int ZudevoduvAnalysis::ZudevoduvThreshold() {
  m_gray_threshold = m_red_threshold = m_green_threshold = m_blue_threshold = kDefaultThreshold;
  if (!UsableDepth(m_bits_per_pixel)) return 0;
  m_status = ZudevoduvGenerateHistograms();
  if (m_status == -1) return -1;
  unsigned char threshold = kDefaultThreshold;
  m_status = ZudevoduvPerformKittlerThreshold(threshold);
  if (m_status == -1) return -1;
  if (threshold < 16) threshold = 16;
  m_gray_threshold = threshold;
  if (m_bits_per_pixel == 24) m_red_threshold = m_green_threshold = m_blue_threshold = threshold;
  return 0;
}

int ZudevoduvAnalysis::ZudevoduvGenerateHistograms() {
  if (m_gray_histogram != nullptr || !UsableDepth(m_bits_per_pixel)) return 0;
  int* histogram = AnalysisNew<int>(kBins);
  if (histogram == nullptr) return -1;
  std::memset(histogram, 0, kBins * sizeof(int));
  if (m_gray != nullptr)
    for (int i = 0; i < m_number_of_pixels; ++i) ++histogram[m_gray[i]];
  m_gray_histogram = histogram;
  return 0;
}

int ZudevoduvAnalysis::ZudevoduvDetermineInitialThresholdValue(double* histogram, int n, int& threshold) {
  if (!UsableDepth(m_bits_per_pixel)) return 0;
  threshold = kDefaultThreshold;
  int lo = 0;
  int hi = 0;
  double mass = 0.0;
  mapkit::FindSingleLargestPeakInHistogram(histogram, n, 64, lo, hi, mass);
  if (lo < 65) {
    threshold = hi;
    return 0;
  }
  double below = 0.0;
  double above = 0.0;
  for (int i = 0; i < lo && i < n; ++i) below += histogram[i];
  for (int i = hi; i < n; ++i) above += histogram[i];
  if (above < below) threshold = lo;
  return 0;
}

int ZudevoduvAnalysis::ZudevoduvPerformKittlerThreshold(unsigned char& threshold) {
  if (m_gray_histogram == nullptr) {
    threshold = kDefaultThreshold;
    return 0;
  }
  AnalysisBuffer<double> h0 = MakeAnalysisBuffer<double>(kBins);
  AnalysisBuffer<double> h = MakeAnalysisBuffer<double>(kBins);
  AnalysisBuffer<double> d0 = MakeAnalysisBuffer<double>(kBins);
  AnalysisBuffer<double> d = MakeAnalysisBuffer<double>(kBins);
  if (!h0 || !h || !d0 || !d) return -1;
  for (int i = 0; i < kBins; ++i) h0[i] = m_gray_histogram[i];
  mapkit::SmoothHistogram(h.get(), h0.get(), kBins, 8);
  for (int i = 0; i < kBins - 1; ++i) d0[i] = h[i + 1] - h[i];
  d0[kBins - 1] = 0.0;
  mapkit::SmoothHistogram(d.get(), d0.get(), kBins - 1, 4);
  d[kBins - 1] = 0.0;

  int t = kDefaultThreshold;
  ZudevoduvDetermineInitialThresholdValue(h.get(), kBins, t);
  int previous = 0;
  bool valid = true;
  int refinements = 0;
  while (std::abs(t - previous) > 1 && valid) {
    if (++refinements >= 256) break;
    previous = t;
    double p[2] = {0.0, 0.0};
    double m1[2] = {0.0, 0.0};
    double m2[2] = {0.0, 0.0};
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
    const double mu1 = m1[0] / p[0];
    const double mu2 = m1[1] / p[1];
    const double v1 = m2[0] / p[0] - mu1 * mu1;
    const double v2 = m2[1] / p[1] - mu2 * mu2;
    if (v1 <= 0.0 || v2 <= 0.0) {
      valid = false;
      break;
    }
    const double a = 1.0 / v1 - 1.0 / v2;
    const double b = -2.0 * (mu1 / v1 - mu2 / v2);
    const double c = mu1 * mu1 / v1 - mu2 * mu2 / v2 + std::log(v1) - std::log(v2) - 2.0 * (std::log(p[0]) - std::log(p[1]));
    const double discriminant = b * b - 4.0 * a * c;
    // Equal variances leave no quadratic to solve: no usable split.
    if (a == 0.0 || discriminant < 0.0) {
      valid = false;
      break;
    }
    // Range-checked as a double: converting an out-of-range root is undefined.
    const double root = (std::sqrt(discriminant) - b) / (2.0 * a);
    if (!(root > -1.0 && root < 256.0)) {
      valid = false;
      break;
    }
    t = static_cast<int>(root);
    if (t < 0 || t > 255) valid = false;
  }
  if (valid) {
    const double limit = m_width * 40.0 * m_height / 931104.0;
    while (t >= 1 && t <= 254 && d[t] > limit) --t;
  }
  threshold = valid && t >= 0 && t <= 255 ? static_cast<unsigned char>(t) : kDefaultThreshold;
  return 0;
}

int ZudevoduvAnalysis::ZudevoduvPerformHistogramSmoothing(double* out, double* in, int n, int k) {
  return mapkit::SmoothHistogram(out, in, n, k);
}

int ZudevoduvAnalysis::ZudevoduvPerformHistogramSmoothing(int* out, int* in, int n, int k) {
  return mapkit::SmoothHistogram(out, in, n, k);
}

int ZudevoduvAnalysis::ZudevoduvFindSingleLargestPeakInHistogram(double* histogram, int n, int start, int& lo, int& hi,
                                                                 double& mass) {
  return mapkit::FindSingleLargestPeakInHistogram(histogram, n, start, lo, hi, mass);
}

int ZudevoduvAnalysis::ZudevoduvFindLargestPeakInHistogram(int* histogram, int n, int& lo, int& hi, double& mass) {
  return mapkit::FindLargestPeakInHistogram(histogram, n, lo, hi, mass);
}

int ZudevoduvAnalysis::ZudevoduvGenerateThresholdAndRegionMap() {
  if (m_number_of_pixels < 1 || m_gray == nullptr) return 0;
  ReleaseAnalysisArray(m_threshold_map);
  ReleaseAnalysisArray(m_region_map);
  const std::size_t size = static_cast<std::size_t>(m_number_of_pixels);
  m_threshold_map = AnalysisNew<unsigned char>(size);
  if (m_threshold_map == nullptr) return -1;
  for (std::size_t i = 0; i < size; ++i) m_threshold_map[i] = m_gray[i] < m_gray_threshold ? m_black_label : m_white_label;
  m_region_map = AnalysisNew<unsigned char>(size);
  if (m_region_map == nullptr) return -1;
  std::memcpy(m_region_map, m_threshold_map, size);
  return 0;
}
