// Measures shared by the colour tests of the scan-bed analysis: the
// statistics of a set of pixels' channels and channel differences, the
// three-way colour test over them, and the size thresholds that scale with
// the resolution.
//
// Difference histograms have 511 bins: bin a - b + 255 counts a pixel whose
// channels differ by a - b, for the pairs (R, G), (G, B) and (B, R); a mean
// of 255 is a mean difference of 0.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>

#include "Dravik/scanbed/ScanBedAnalysis.h"

namespace scanbed_detail {

constexpr int kDifferenceBins = 511;
constexpr int kDifferenceOffset = 255;

// Means and spreads of the R, G and B values and of the R-G, G-B and B-R
// differences of one set of pixels.
struct ColourStatistics {
  int channelMean[3] = {};
  int differenceMean[3] = {};
  int differenceSpread[3] = {};

  // The largest spread of the three differences.
  int MaxSpread() const { return std::max({differenceSpread[0], differenceSpread[1], differenceSpread[2]}); }
  // The largest gap between two channel means.
  int MaxChannelMeanGap() const { return LargestGap(channelMean); }
  // The largest gap between two difference means.
  int MaxDifferenceMeanGap() const { return LargestGap(differenceMean); }
  // The three-way test: a wide spread, far-apart channel means or far-apart
  // difference means.
  bool ThreeWayColour() const {
    return MaxSpread() >= 46 || MaxChannelMeanGap() >= 31 || MaxDifferenceMeanGap() >= 42;
  }

  static int LargestGap(const int* v) {
    return std::max({std::abs(v[0] - v[1]), std::abs(v[1] - v[2]), std::abs(v[2] - v[0])});
  }
};

// The channel means from 256-bin R, G and B histograms (null ones give 0).
inline void ChannelMeans(int* red, int* green, int* blue, int total, ColourStatistics& s) {
  int* channels[3] = {red, green, blue};
  for (int k = 0; k < 3; ++k) {
    int spread = 0, median = 0, mode = 0;
    ScanBedAnalysis::CalculateHistogramStatistics(channels[k], s.channelMean[k], spread, median, mode, 256, total);
  }
}

// The difference means and spreads from three 511-bin histograms.
inline void DifferenceStatistics(int* rg, int* gb, int* br, int total, ColourStatistics& s) {
  int* differences[3] = {rg, gb, br};
  for (int k = 0; k < 3; ++k) {
    int median = 0, mode = 0;
    ScanBedAnalysis::CalculateHistogramStatistics(differences[k], s.differenceMean[k], s.differenceSpread[k], median,
                                                  mode, kDifferenceBins, total);
  }
}

// The size thresholds of the colour tests. With a resolution below 1 every
// threshold is out of reach, so every size test counts a region as too
// small.
struct ColourSizes {
  int meanResolution = 0;  // m = (x + y + 1) / 2
  bool usable = false;     // m ≥ 1 and both resolutions positive
  int minPixels = INT_MAX;       // 1.25 square inch
  int minColorPixels = INT_MAX;  // 1/16 square inch
  double squareInch = 0.0;       // m², 0 when not usable

  explicit ColourSizes(const ScanBedAnalysis& a) {
    meanResolution = static_cast<int>((static_cast<std::int64_t>(a.xResolution) + a.yResolution + 1) / 2);
    usable = meanResolution >= 1 && a.xResolution >= 1 && a.yResolution >= 1;
    if (!usable) return;
    const double m = meanResolution;
    squareInch = m * m;
    minPixels = std::max(1, ScanBedAnalysis::RoundedValue(m * (m * 0.0625) / 0.05));
    minColorPixels = std::max(1, ScanBedAnalysis::RoundedValue(a.xResolution * 0.0625 * a.yResolution));
  }
  // Square inches of `pixels`, 0 when not usable.
  double Area(std::int64_t pixels) const { return usable ? static_cast<double>(pixels) / squareInch : 0.0; }
};

// The region's box clipped to the bed; false when nothing is left.
inline bool ClippedBox(const ScanBedAnalysis& a, const ScanBedRegion& r, int& x0, int& x1, int& y0, int& y1) {
  x0 = std::max(r.xMin, 0);
  x1 = std::min(r.xMax, a.columns);
  y0 = std::max(r.yMin, 0);
  y1 = std::min(r.yMax, a.rows);
  return x0 < x1 && y0 < y1;
}

// The region's box lies inside the bed and is not empty.
inline bool BoxInsideBed(const ScanBedAnalysis& a, const ScanBedRegion& r) {
  return r.xMin >= 0 && r.yMin >= 0 && r.xMax <= a.columns && r.yMax <= a.rows && r.xMin < r.xMax &&
         r.yMin < r.yMax;
}

// The analysis holds a 24-bit bed with its three colour planes.
inline bool ColourBedHeld(const ScanBedAnalysis& a) {
  return a.bitsPerPixel == 24 && a.columns >= 1 && a.rows >= 1 && a.redPlane != nullptr && a.greenPlane != nullptr &&
         a.bluePlane != nullptr;
}

// Region `index` of the list, null outside it.
inline ScanBedRegion* RegionAt(const ScanBedAnalysis& a, int index) {
  return a.regions != nullptr && index >= 0 && index < a.regionCount ? a.regions[index] : nullptr;
}

// Both segment arrays are there: a region without them is empty.
inline bool HasSegments(const ScanBedRegion& r) {
  return r.scanLineRowEnds != nullptr && r.scanLineXValues != nullptr;
}

}  // namespace scanbed_detail
