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
#include "Dravik/mapkit/MinimumErrorThreshold.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

namespace {

// Turns the gray plane into one threshold and then into black and white label maps.
// ZudevoduvThreshold builds the histogram first because the minimum-error step reads it, and the
// map method needs the resulting m_gray_threshold, so it comes last. The smoothing and peak
// methods pass straight on to mapkit. This value stands whenever no threshold can be computed.
constexpr unsigned char kDefaultThreshold = 208;
constexpr int kBins = 256;

bool UsableDepth(int bitsPerPixel) { return bitsPerPixel == 8 || bitsPerPixel == 24; }

}  // namespace

// The defaults are stored first, so other pixel depths and failures leave 208 in all four
// thresholds. The color thresholds follow the gray one only at 24 bits.
int ZudevoduvAnalysis::ZudevoduvThreshold() {
  m_gray_threshold = m_red_threshold = m_green_threshold = m_blue_threshold = kDefaultThreshold;
  if (!UsableDepth(m_bits_per_pixel)) return 0;
  m_status = ZudevoduvGenerateHistograms();
  if (m_status == -1) return -1;
  unsigned char threshold = kDefaultThreshold;
  m_status = ZudevoduvPerformKittlerThreshold(threshold);
  if (m_status == -1) return -1;
  // A computed threshold of 9 becomes 16.
  if (threshold < 16) threshold = 16;
  m_gray_threshold = threshold;
  if (m_bits_per_pixel == 24) m_red_threshold = m_green_threshold = m_blue_threshold = threshold;
  return 0;
}

int ZudevoduvAnalysis::ZudevoduvGenerateHistograms() {
  // An existing histogram is kept and not counted again, so it must be released before a changed
  // gray plane can take effect.
  if (m_gray_histogram != nullptr || !UsableDepth(m_bits_per_pixel)) return 0;
  int* histogram = AnalysisNew<int>(kBins);
  if (histogram == nullptr) return -1;
  std::memset(histogram, 0, kBins * sizeof(int));
  // Without a gray plane the histogram is still stored, with all bins zero.
  if (m_gray != nullptr)
    for (int i = 0; i < m_number_of_pixels; ++i) ++histogram[m_gray[i]];
  m_gray_histogram = histogram;
  return 0;
}

// Other pixel depths return 0 with threshold untouched, so callers need to set it beforehand.
int ZudevoduvAnalysis::ZudevoduvDetermineInitialThresholdValue(double* histogram, int n, int& threshold) {
  if (!UsableDepth(m_bits_per_pixel)) return 0;
  return mapkit::InitialBedThreshold(histogram, n, threshold);
}

int ZudevoduvAnalysis::ZudevoduvPerformKittlerThreshold(unsigned char& threshold) {
  threshold = kDefaultThreshold;
  if (m_gray_histogram == nullptr) return 0;
  return mapkit::MinimumErrorBedThreshold(m_gray_histogram, m_width, m_height, 0.0, threshold);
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

// Replaces both maps. Without pixels or a gray plane it returns 0 and keeps the old ones.
int ZudevoduvAnalysis::ZudevoduvGenerateThresholdAndRegionMap() {
  if (m_number_of_pixels < 1 || m_gray == nullptr) return 0;
  ReleaseAnalysisArray(m_threshold_map);
  ReleaseAnalysisArray(m_region_map);
  const std::size_t size = static_cast<std::size_t>(m_number_of_pixels);
  m_threshold_map = AnalysisNew<unsigned char>(size);
  if (m_threshold_map == nullptr) return -1;
  // The comparison is strict: at a threshold of 208, gray 207 gets the black label and 208 the
  // white one.
  for (std::size_t i = 0; i < size; ++i) m_threshold_map[i] = m_gray[i] < m_gray_threshold ? m_black_label : m_white_label;
  m_region_map = AnalysisNew<unsigned char>(size);
  if (m_region_map == nullptr) return -1;
  // The region map starts as a separate copy, so relabeling it leaves the threshold map intact.
  std::memcpy(m_region_map, m_threshold_map, size);
  return 0;
}
