// One gray threshold for the whole bed: the minimum-error split of the
// smoothed bed histogram, started from its largest light peak and moved
// down that peak's rising flank.
#include <cstring>

#include "Dravik/mapkit/HistogramPeaks.h"
#include "Dravik/mapkit/MinimumErrorThreshold.h"
#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

namespace {

constexpr int kBins = 256;
// Below this the class variances are as good as equal and the root is noise.
constexpr double kLeastQuadratic = 1e-12;

bool ThresholdableDepth(int bitsPerPixel) { return bitsPerPixel == 8 || bitsPerPixel == 24; }

}  // namespace

int ScanBedAnalysis::PerformFullScanBedThresholding(unsigned char& threshold) {
  threshold = mapkit::kDefaultBedThreshold;
  if (!ThresholdableDepth(bitsPerPixel)) return status = 0;
  if (grayHistogram == nullptr) {
    // Without a plane of the bed's size there is nothing to count.
    if (grayPlane == nullptr || pixelCount < 1 || pixelCount != columns * rows) return status = 0;
    int32_t* histogram = ::AnalysisNew<int32_t>(kBins);
    if (histogram == nullptr) return status = -1;
    std::memset(histogram, 0, kBins * sizeof(int32_t));
    for (int i = 0; i < pixelCount; ++i) ++histogram[grayPlane[i]];
    grayHistogram = histogram;
  }
  return status = FullScanBedThresholding(threshold);
}

int ScanBedAnalysis::FullScanBedThresholding(unsigned char& threshold) {
  threshold = mapkit::kDefaultBedThreshold;
  return status = mapkit::MinimumErrorBedThreshold(grayHistogram, columns, rows, kLeastQuadratic, threshold);
}

int ScanBedAnalysis::FullScanBedThresholdingHistogramSmoothing(double* out, double* in, int n, int window) {
  return mapkit::SmoothHistogram(out, in, n, window);
}

int ScanBedAnalysis::FullScanBedThresholdingHistogramSmoothing(int* out, int* in, int n, int window) {
  return mapkit::SmoothHistogram(out, in, n, window);
}

int ScanBedAnalysis::FullScanBedThresholdingSingleLargestPeakInHistogram(double* h, int n, int firstBin, int& low,
                                                                         int& high, double& share) {
  return mapkit::FindSingleLargestPeakInHistogram(h, n, firstBin, low, high, share);
}

int ScanBedAnalysis::FullScanBedThresholdingInitialThresholdValue(double* h, int n, int& threshold) {
  if (!ThresholdableDepth(bitsPerPixel)) return 0;
  return mapkit::InitialBedThreshold(h, n, threshold);
}
