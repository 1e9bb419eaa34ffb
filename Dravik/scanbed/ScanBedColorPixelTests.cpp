// The colour tests that look at a region's pixels one by one in a
// box-sized scratchpad: blobs of highly coloured pixels outside the gray
// band, the channel differences of the pixels off the background's band,
// and blobs of pixels far from the region's modal colour.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/scanbed/ScanBedColorMeasures.h"
#include "Dravik/scanbed/ScanBedSegmentWalk.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

using scanbed_detail::ColourSizes;
using scanbed_detail::ColourStatistics;
using scanbed_detail::kDifferenceBins;
using scanbed_detail::kDifferenceOffset;
using scanbed_detail::PixelAt;
using scanbed_detail::RegionAt;

namespace {

// A box-sized pad over region r's box, cleared and then holding `label` on
// the region's pixels. Null when memory runs out.
AnalysisBuffer<unsigned char> RegionPad(ScanBedAnalysis& a, const ScanBedRegion& r, unsigned char label) {
  const std::size_t n = static_cast<std::size_t>(r.xMax - r.xMin) * static_cast<std::size_t>(r.yMax - r.yMin);
  AnalysisBuffer<unsigned char> pad = MakeAnalysisBuffer<unsigned char>(n);
  if (pad == nullptr) return pad;
  std::memset(pad.get(), a.clearLabel, n);
  a.CreateOffsetScratchpadFromScanLineSegments(pad.get(), r.scanLineRowEnds, r.scanLineXValues, r.xMax - r.xMin,
                                               r.yMax - r.yMin, r.xMin, r.yMin, label);
  return pad;
}

// visit(padIndex, bedIndex) for every pad pixel holding `label`.
template <typename Visit>
void ForEachLabelled(const ScanBedAnalysis& a, const ScanBedRegion& r, const unsigned char* pad, unsigned char label,
                     Visit visit) {
  const int width = r.xMax - r.xMin, height = r.yMax - r.yMin;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const std::size_t p = PixelAt(x, y, width);
      if (pad[p] == label) visit(p, PixelAt(r.xMin + x, r.yMin + y, a.columns));
    }
}

// Data runs shorter than the run length along rows, then columns, are
// cleared; what is left is counted, and so are its connected blobs.
int KeepLongRuns(ScanBedAnalysis& a, unsigned char* pad, int width, int height, int run, std::int64_t& left,
                 int& blobs) {
  a.RemoveSmallRunsXDirectionScratchpad(pad, width, height, a.clearLabel, run);
  a.RemoveSmallRunsYDirectionScratchpad(pad, width, height, a.clearLabel, run);
  left = 0;
  blobs = 0;
  const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  for (std::size_t i = 0; i < n; ++i) left += pad[i] == a.dataLabel ? 1 : 0;
  if (left == 0) return 0;
  const int result = a.CountNumberOfScratchpadRegions(pad, width, height, 0, width, 0, height, blobs);
  if (result == -1) return -1;
  if (result < 0) blobs = 0;
  return 0;
}

}  // namespace

int ScanBedAnalysis::DetermineHighlyColoredRegionStatistics(int region, bool& colored, double outsideShare, int lo,
                                                            int hi, int size) {
  colored = false;
  ScanBedRegion* r = RegionAt(*this, region);
  const ColourSizes sizes(*this);
  if (r == nullptr || !scanbed_detail::ColourBedHeld(*this) || !sizes.usable) return 0;
  const double m = sizes.meanResolution;
  const std::int64_t minCount = std::max(1, RoundedValue(m * m * 0.01));
  if (size < 1 || sizes.Area(size) < 0.25) return 0;
  if (r->xMin < 0 || r->yMin < 0 || r->xMax > columns || r->yMax > rows) return 0;

  std::int64_t enclosed = 0, anyFar = 0, meanFar = 0;
  int blobs = 0, meanDistance = 0;
  const int width = r->xMax - r->xMin, height = r->yMax - r->yMin;
  if (width > 0 && height > 0 && scanbed_detail::HasSegments(*r)) {
    AnalysisBuffer<unsigned char> pad = RegionPad(*this, *r, dataLabel);
    if (pad == nullptr) return status = -1;
    auto bins = [&](std::size_t k, int* d) {
      d[0] = redPlane[k] - greenPlane[k] + kDifferenceOffset;
      d[1] = greenPlane[k] - bluePlane[k] + kDifferenceOffset;
      d[2] = bluePlane[k] - redPlane[k] + kDifferenceOffset;
    };
    // Gray pixels, all three differences inside the band, go.
    ForEachLabelled(*this, *r, pad.get(), dataLabel, [&](std::size_t p, std::size_t k) {
      int d[3];
      bins(k, d);
      bool gray = true;
      for (int c = 0; c < 3; ++c) gray = gray && d[c] >= lo && d[c] < hi;
      if (gray) pad[p] = clearLabel;
    });
    if (KeepLongRuns(*this, pad.get(), width, height, std::max(1, RoundedValue(m * 0.05)), enclosed, blobs) == -1)
      return status = -1;
    // How far the pixels left lie from the band.
    std::int64_t sum = 0;
    ForEachLabelled(*this, *r, pad.get(), dataLabel, [&](std::size_t, std::size_t k) {
      int d[3], far = 0;
      bins(k, d);
      for (int c = 0; c < 3; ++c) {
        d[c] = d[c] < lo ? lo - d[c] : d[c] > hi ? d[c] - hi : 0;
        far = std::max(far, d[c]);
      }
      const int mean = (d[0] + d[1] + d[2] + 1) / 3;
      sum += mean;
      anyFar += far > 39 ? 1 : 0;
      meanFar += mean > 39 ? 1 : 0;
    });
    meanDistance = enclosed > 0 ? RoundedValue(static_cast<double>(sum) / static_cast<double>(enclosed)) : 0;
  }

  const double fraction = static_cast<double>(enclosed) / size;
  const double perBlob = blobs > 0 ? static_cast<double>(enclosed) / (static_cast<double>(size) * blobs) : 0.0;
  const double bar = outsideShare >= 0.4 ? 0.3 : outsideShare >= 0.3 ? 0.2 : outsideShare >= 0.1 ? 0.1 : 2.0;
  if (perBlob >= 0.05 && fraction >= bar) colored = true;
  if ((enclosed >= minCount && meanDistance > 19) || anyFar >= minCount || meanFar >= minCount) colored = true;
  return status = 0;
}

int ScanBedAnalysis::DetermineBackgroundLessColor(int region, bool& colored) {
  colored = false;
  ScanBedRegion* r = RegionAt(*this, region);
  if (r == nullptr || !scanbed_detail::ColourBedHeld(*this) || !scanbed_detail::BoxInsideBed(*this, *r) ||
      r->vertexCount < 1 || RegionAt(*this, r->parentRegionIndex) == nullptr || grayThresholdMap == nullptr ||
      !scanbed_detail::HasSegments(*r))
    return 0;
  const int width = r->xMax - r->xMin, height = r->yMax - r->yMin;
  // The region's pixels whose threshold band is not its background's.
  AnalysisBuffer<unsigned char> pad = RegionPad(*this, *r, secondLabel);
  AnalysisBuffer<int> differences = MakeAnalysisBuffer<int>(3 * kDifferenceBins);
  if (pad == nullptr || differences == nullptr) return status = -1;
  status = WriteBlackPixelsToOffsetScratchpad(pad.get(), width, height, r->xMin, r->yMin, dataLabel,
                                              BandValueOfBackgroundLevel(r->backgroundLevel), grayThresholdMap);
  if (status == -1) return -1;
  int* rg = differences.get();
  int* gb = rg + kDifferenceBins;
  int* br = gb + kDifferenceBins;
  std::fill(rg, rg + 3 * kDifferenceBins, 0);
  int counted = 0;
  ForEachLabelled(*this, *r, pad.get(), dataLabel, [&](std::size_t, std::size_t k) {
    ++rg[redPlane[k] - greenPlane[k] + kDifferenceOffset];
    ++gb[greenPlane[k] - bluePlane[k] + kDifferenceOffset];
    ++br[bluePlane[k] - redPlane[k] + kDifferenceOffset];
    ++counted;
  });
  if (counted < 50) return status = 0;
  // The channel means of the whole region, the differences of the pixels
  // off the background.
  if (EnsureRegionHistograms(*r) == -1) return status = -1;
  ColourStatistics s;
  scanbed_detail::ChannelMeans(r->redHistogram, r->greenHistogram, r->blueHistogram, r->sizeInPixels, s);
  scanbed_detail::DifferenceStatistics(rg, gb, br, counted, s);
  colored = s.ThreeWayColour();
  return status = 0;
}

int ScanBedAnalysis::DetermineColorBasedOnSubtractiveScratchpadDifferentials(int region, bool& colored) {
  colored = false;
  ScanBedRegion* r = RegionAt(*this, region);
  const ColourSizes sizes(*this);
  if (r == nullptr || !scanbed_detail::ColourBedHeld(*this) || !scanbed_detail::BoxInsideBed(*this, *r) ||
      !sizes.usable || !scanbed_detail::HasSegments(*r))
    return 0;
  const int width = r->xMax - r->xMin, height = r->yMax - r->yMin;
  const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);

  // The modal difference of each pair over the region (offset 256).
  constexpr int kBins = 512, kOffset = 256;
  AnalysisBuffer<unsigned char> pad = RegionPad(*this, *r, dataLabel);
  AnalysisBuffer<unsigned char> distance = MakeAnalysisBuffer<unsigned char>(n);
  AnalysisBuffer<int> histograms = MakeAnalysisBuffer<int>(3 * kBins + 96);
  if (pad == nullptr || distance == nullptr || histograms == nullptr) return status = -1;
  int* h = histograms.get();
  std::fill(h, h + 3 * kBins + 96, 0);
  auto differences = [&](std::size_t k, int* d) {
    d[0] = redPlane[k] - greenPlane[k] + kOffset;
    d[1] = greenPlane[k] - bluePlane[k] + kOffset;
    d[2] = bluePlane[k] - redPlane[k] + kOffset;
  };
  ForEachLabelled(*this, *r, pad.get(), dataLabel, [&](std::size_t, std::size_t k) {
    int d[3];
    differences(k, d);
    for (int c = 0; c < 3; ++c) ++h[c * kBins + d[c]];
  });
  int mode[3];
  for (int c = 0; c < 3; ++c) {
    const int* hc = h + c * kBins;
    const int* top = std::max_element(hc, hc + kBins);
    mode[c] = *top > 0 ? static_cast<int>(top - hc) : kOffset;
  }

  // Each region pixel's distance from the modal colour, capped at 190; the
  // rest of the box keeps 0. Its halves histogrammed over the whole box.
  std::memset(distance.get(), 0, n);
  ForEachLabelled(*this, *r, pad.get(), dataLabel, [&](std::size_t p, std::size_t k) {
    int d[3];
    differences(k, d);
    const int sum = std::abs(d[0] - mode[0]) + std::abs(d[1] - mode[1]) + std::abs(d[2] - mode[2]);
    distance[p] = static_cast<unsigned char>(std::min(sum, 190));
  });
  int* halves = h + 3 * kBins;
  for (std::size_t p = 0; p < n; ++p) ++halves[distance[p] / 2];
  int pLo = 0, pHi = 0;
  double strength = 0.0;
  status = FindSingleLargestPeakInHistogram(halves, 96, pLo, pHi, strength);
  if (status < 0) return status;
  // Without a peak there is nothing to stand apart from it.
  if (pHi <= pLo || 1.0 - strength < 0.1) return status = 0;

  // Blobs of the pixels beyond the peak.
  for (std::size_t p = 0; p < n; ++p) pad[p] = distance[p] >= pHi ? dataLabel : clearLabel;
  std::int64_t enclosed = 0;
  int blobs = 0;
  if (KeepLongRuns(*this, pad.get(), width, height, std::max(1, RoundedValue(sizes.meanResolution * 0.05)), enclosed,
                   blobs) == -1)
    return status = -1;
  double meanBlob = 0.0, share = 0.0;
  if (enclosed >= 1) {
    meanBlob = blobs > 0 ? static_cast<double>(enclosed) / blobs : 0.0;
    share = r->sizeInPixels > 0 ? static_cast<double>(enclosed) / r->sizeInPixels * 0.8 : 0.0;
  }
  colored = RoundedValue(meanBlob) >= sizes.minColorPixels ||
            (share >= 0.1 && (1.0 - share) * sizes.minColorPixels <= meanBlob);
  return status = 0;
}
