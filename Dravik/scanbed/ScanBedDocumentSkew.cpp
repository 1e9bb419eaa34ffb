// The skew of a page of text lying on the bed: the bed thresholded, lone
// pixels, pictures and specks dropped, and the skew read from the
// directions between the centroids of up to three sets of blobs (the
// characters), then limited by how large a skew the number of blobs can
// support.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/scanbed/ScanBedBlobTrace.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

using scanbed_detail::AddPair;
using scanbed_detail::kPairBins;
using scanbed_detail::OwnedSegments;
using scanbed_detail::SegmentPixels;

namespace {

// A set is also the unit of the final decision: 250 blobs fill one set, 500 fill two, and a count
// in between leaves the second set incomplete.
constexpr int kBlobSet = 250;         // blobs of one set
constexpr int kMinimumBlobs = 20;     // fewer give no estimate
// The width of one bin of the pair histogram, in which bin 180 stands for no skew: a peak at bin
// 184 lies 4 bins off and reads as 1 degree.
constexpr double kQuarterDegree = 0.004363323129986111;  // radians
constexpr double kOneDegree = 4.0 * kQuarterDegree;
constexpr double kNoSkew = 0.013089969389958333;         // 0.75 degree
constexpr double kMostSkew = 0.13089969389958334;        // 7.5 degrees
constexpr int kDensityRun = 20;                          // bins (5 degrees)

std::size_t PadSize(int width, int height) {
  return static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}

AnalysisBuffer<unsigned char> CopyOf(const unsigned char* pad, std::size_t size) {
  AnalysisBuffer<unsigned char> copy = MakeAnalysisBuffer<unsigned char>(size > 0 ? size : 1);
  if (copy && size > 0) std::memcpy(copy.get(), pad, size);
  return copy;
}

// The start of the densest run of `run` bins whose bins all lie in
// lo ... hi (the first on ties), and its sum.
int DensestRun(const int* h, int lo, int hi, int run, long long& best) {
  // Callers may ask for bins beyond either end, as the search around a peak does, so the range is
  // clipped before h is read.
  lo = std::max(lo, 0);
  hi = std::min(hi, kPairBins - 1);
  best = -1;
  int start = lo;
  long long sum = 0;
  for (int b = lo; b <= hi; ++b) {
    sum += h[b];
    // The sum slides along: once the window is full, the bin that falls out at its left is taken
    // off. With lo = 0 and run = 20, bin 20 comes in as bin 0 goes out.
    if (b - lo >= run) sum -= h[b - run];
    // A window counts only once it holds `run` bins, and the strict comparison keeps the first of
    // equal sums.
    if (b - lo + 1 >= run && sum > best) best = sum, start = b - run + 1;
  }
  // A range shorter than `run` never fills a window; it gives the sum 0 and the clipped lo as the
  // start.
  if (best < 0) best = 0;
  return start;
}

// The first highest bin of lo ... hi - 1.
int FirstHighest(const int* h, int lo, int hi) {
  // The bin at lo is returned even for an empty range, so lo must be a valid bin.
  int at = lo;
  for (int b = lo; b < hi; ++b)
    if (h[b] > h[at]) at = b;
  return at;
}

// The skew read from the unsmoothed pair histogram of one blob set.
void SkewFromPairHistogram(const int* h, double& skew, bool& found) {
  skew = 0.0;
  int m = 0, p = 0;
  for (int b = 0; b < kPairBins; ++b)
    if (h[b] > m) m = h[b], p = b;
  // No pair was counted, as when fewer than two centroids were collected, so there is no direction
  // to read.
  if (m <= 0) {
    found = false;
    return;
  }
  int first = -1, last = -1;
  for (int b = 0; b < kPairBins; ++b)
    if (h[b] == m) {
      if (first < 0) first = b;
      last = b;
    }
  // Several bins share the highest count. If the outermost two lie at most 4 bins (1 degree)
  // apart, their midpoint is the skew: bins 182 and 185 give 183.5 - 180 = 3.5 bins, or 0.875
  // degree. Wider apart they contradict each other and nothing is found.
  if (first != last) {
    found = last - first <= 4;
    if (found) skew = ((first + last) / 2.0 - 180.0) * kQuarterDegree;
    return;
  }
  // A peak this near the middle is taken as it is, without asking how dense its surroundings are.
  if (std::abs(p - 180) * kQuarterDegree <= kNoSkew) {
    skew = (p - 180) * kQuarterDegree;
    found = true;
    return;
  }
  // A single highest bin off the middle: kept when it lies in the densest
  // 5 degrees, otherwise possibly replaced by the densest area's peak.
  long long best1 = 0, best2 = 0;
  const int b1 = DensestRun(h, 0, kPairBins - 1, kDensityRun, best1);
  // The peak lies outside the densest 20 bins, so it may be a chance spike. A second, narrower
  // search for the densest 10 bins tells where the bulk of the pairs really is.
  if (p < b1 || p >= b1 + kDensityRun) {
    const int b2 = DensestRun(h, 0, kPairBins - 1, kDensityRun / 2, best2);
    const int lo = std::max(b1, b2), hi = std::min(b1 + kDensityRun, b2 + kDensityRun / 2);
    // Where the two dense areas overlap, the overlap's highest bin replaces the peak only if it
    // reaches about 80 percent of its height: with m = 10 it needs 8. Otherwise the peak stays.
    if (lo < hi) {
      const int q = FirstHighest(h, lo, hi);
      if (h[q] >= ScanBedAnalysis::RoundedValue(0.8 * m)) p = q;
    } else {
      // The dense areas are apart, so two shares are compared: the height of the wide area's peak
      // against the highest bin, and the pairs around p against the pairs of the wide area.
      const int q = FirstHighest(h, b1, b1 + kDensityRun);
      const double r1 = static_cast<double>(h[q]) / m;
      long long near = 0;
      // Every 20-bin window within 19 bins either side of p contains p, so this is the densest
      // area p belongs to. With h[q] = 8, m = 10, near = 60 and best1 = 100, r1 = 0.8 beats r2 =
      // 0.6 and q takes over.
      DensestRun(h, p - kDensityRun + 1, p + kDensityRun - 1, kDensityRun, near);
      const double r2 = best1 > 0 ? static_cast<double>(near) / static_cast<double>(best1) : 0.0;
      if (r1 > r2) p = q;
    }
  }
  skew = (p - 180) * kQuarterDegree;
  found = true;
}

// The centroids of blobs from ... to - 1 of a copy of the pad (which has at
// least `to` blobs), and the skew of their pairs.
int SkewOfBlobSet(ScanBedAnalysis& a, const unsigned char* pad, int width, int height, int from, int to,
                  double& skew, bool& found) {
  // The tracing gets a copy of its own, because the caller goes on using the pad for the later
  // estimates.
  AnalysisBuffer<unsigned char> copy = CopyOf(pad, PadSize(width, height));
  if (!copy) return -1;
  std::vector<double> xs, ys;
  xs.reserve(static_cast<std::size_t>(to - from));
  ys.reserve(static_cast<std::size_t>(to - from));
  int index = 0;
  const int traced =
      scanbed_detail::TraceScratchpadBlobs(a, copy.get(), width, height, to, [&](const OwnedSegments& segments) {
        // Blobs can only be reached in tracing order, so the earlier ones are traced again and
        // passed over: from = 250 and to = 500 keep the second 250.
        if (index++ < from) return 0;
        double cx = 0.0, cy = 0.0;
        a.FindCentroidOfRegion(segments.rowEnds, height, segments.values, 0, height, cx, cy);
        xs.push_back(cx);
        ys.push_back(cy);
        return 0;
      });
  if (traced == -1) return -1;
  int histogram[kPairBins] = {};
  // Each pair is entered once, in tracing order; a full set of 250 blobs gives 250 * 249 / 2 =
  // 31125 pairs.
  for (std::size_t i = 0; i < xs.size(); ++i)
    for (std::size_t j = i + 1; j < xs.size(); ++j) AddPair(histogram, xs[j] - xs[i], ys[j] - ys[i]);
  SkewFromPairHistogram(histogram, skew, found);
  return 0;
}

// The blobs of the pad, or 0 for none; -1 when memory runs out.
int BlobCount(ScanBedAnalysis& a, unsigned char* pad, int width, int height, int& count) {
  count = 0;
  const int counted = a.CountNumberOfScratchpadRegions(pad, width, height, 0, width, 0, height, count);
  if (counted == -1) return -1;
  // A result that is neither success nor -1 is treated as a pad without blobs, so callers have
  // only the memory failure to handle.
  if (counted != 0) count = 0;
  return 0;
}

}  // namespace

// Blobs are judged on a smeared copy, but the result is applied to the pad as a mask: the pad only
// loses pixels and never takes over the ones the smearing added.
int ScanBedAnalysis::ClearScratchpadOfNonLegitimateRegions(unsigned char* pad, int width, int height) {
  if (pad == nullptr || width < 1 || height < 1) return status = 0;
  const std::size_t size = PadSize(width, height);
  // The largest blob kept covers one square inch, smeared pixels included: 90000 pixels at 300 by
  // 300. Larger ones count as pictures.
  const long long maxSize = std::max(1, RoundedValue(static_cast<double>(xResolution) * yResolution));
  AnalysisBuffer<unsigned char> copy = CopyOf(pad, size);
  AnalysisBuffer<unsigned char> kept = MakeAnalysisBuffer<unsigned char>(size);
  if (!copy || !kept) return status = -1;
  std::memset(kept.get(), clearLabel, size);
  // Characters smeared into words, so that a word is judged as one blob.
  const int res = (xResolution + yResolution + 1) / 2;
  // The gap follows the resolution, about 7 pixels at 300 to the inch. At very low resolutions it
  // can come to 0, and the smearing is then left out.
  const int gap = RoundedValue(res / 45.0);
  if (gap > 0) {
    SmearScratchpadXDirection(copy.get(), width, height, gap);
    SmearScratchpadYDirection(copy.get(), width, height, gap);
  }
  int count = 0;
  if (BlobCount(*this, copy.get(), width, height, count) == -1) return status = -1;
  const int traced =
      scanbed_detail::TraceScratchpadBlobs(*this, copy.get(), width, height, count, [&](const OwnedSegments& s) {
        int xMin = width, xMax = -1, yMin = height, yMax = -1;
        long long pixels = 0;
        scanbed_detail::ForEachSegment(s.rowEnds, s.values, 0, height, [&](int y, int x0, int x1) {
          // x1 is one past the segment's last pixel while xMax is the last pixel itself, hence the
          // - 1 here and the + 1 in the size test.
          xMin = std::min(xMin, x0), xMax = std::max(xMax, x1 - 1);
          yMin = std::min(yMin, y), yMax = std::max(yMax, y);
          pixels += x1 - x0;
        });
        // Blobs a single pixel wide or high are dropped even after smearing, and so are those
        // above the area limit; only the rest enter the mask.
        if (xMax - xMin + 1 > 1 && yMax - yMin + 1 > 1 && pixels <= maxSize)
          WriteRegionToScratchpad(s.rowEnds, s.values, kept.get(), width, height, 0, height);
        return 0;
      });
  if (traced == -1) return status = -1;
  for (std::size_t i = 0; i < size; ++i)
    if (kept[i] == clearLabel) pad[i] = clearLabel;
  return status = 0;
}

// The pad changes only when the blob sizes show a narrow group of small blobs clearly set apart
// from the rest. Every other way out leaves it as it was.
int ScanBedAnalysis::ClearScratchpadOfSmallRegionsIfAppropriate(unsigned char* pad, int width, int height) {
  if (pad == nullptr || width < 1 || height < 1) return status = 0;
  const std::size_t size = PadSize(width, height);
  int count = 0;
  if (BlobCount(*this, pad, width, height, count) == -1) return status = -1;
  if (count < kMinimumBlobs) return status = 0;
  AnalysisBuffer<unsigned char> copy = CopyOf(pad, size);
  if (!copy) return status = -1;
  std::vector<long long> sizes;
  sizes.reserve(static_cast<std::size_t>(count));
  long long total = 0;
  if (scanbed_detail::TraceScratchpadBlobs(*this, copy.get(), width, height, count, [&](const OwnedSegments& s) {
        sizes.push_back(SegmentPixels(s, height));
        total += sizes.back();
        return 0;
      }) == -1)
    return status = -1;
  // The histogram stops at the mean size, so a few huge blobs stretch it only through the mean;
  // larger blobs are not entered. The division is sound because count is at least 20 here.
  const int meanSize = RoundedValue(static_cast<double>(total) / count);
  if (meanSize < 1) return status = 0;
  std::vector<int> histogram(static_cast<std::size_t>(meanSize) + 1, 0);
  for (long long s : sizes)
    if (s >= 1 && s <= meanSize) ++histogram[static_cast<std::size_t>(s)];
  // The first local minimum of the size histogram.
  int s = -1;
  // The minimum must be strictly lower than both neighbours, so a flat valley such as 5, 2, 2, 6
  // has none. Stopping at meanSize - 1 keeps b + 1 inside the histogram.
  for (int b = 2; b <= meanSize - 1 && s < 0; ++b)
    if (histogram[b] < histogram[b - 1] && histogram[b] < histogram[b + 1]) s = b;
  if (s < 0) return status = 0;
  int highest = 0;
  for (int b = 2; b < s; ++b) highest = std::max(highest, histogram[b]);
  // A bin counts as occupied from a tenth of the highest bin before the minimum. If that rounds to
  // 0 the group is too weak to tell from noise.
  const int cut = RoundedValue(0.1 * highest);
  if (cut < 1) return status = 0;
  int lowEnd = 2;
  for (int b = 2; b <= meanSize; ++b)
    if (histogram[b] < cut) {
      lowEnd = b;
      break;
    }
  int highStart = lowEnd + 1;
  for (int b = lowEnd + 1; b <= meanSize; ++b)
    if (histogram[b] >= cut) {
      highStart = b;
      break;
    }
  // With bins 2 to 4 occupied, 5 to 11 below the cut and 12 occupied again, the bump is 3 wide and
  // the gap 7; 7 / 3 is above 2, so the gap is wide enough. If no bin rises again the gap is 1 and
  // the pad stays.
  const int bump = lowEnd - 2, gapWidth = highStart - lowEnd;
  if (!(bump > 0 && gapWidth > 0 && static_cast<double>(gapWidth) / bump > 2.0)) return status = 0;
  // A wide gap between the small-blob bump and the rest: only the blobs
  // smaller than the first minimum stay.
  AnalysisBuffer<unsigned char> again = CopyOf(pad, size);
  if (!again) return status = -1;
  // The buffer of the first trace is reused to collect the result. The pad is overwritten only
  // after the second trace has succeeded, so running out of memory there does not leave it half
  // rebuilt.
  std::memset(copy.get(), clearLabel, size);
  if (scanbed_detail::TraceScratchpadBlobs(*this, again.get(), width, height, count, [&](const OwnedSegments& o) {
        if (SegmentPixels(o, height) < s) WriteRegionToScratchpad(o.rowEnds, o.values, copy.get(), width, height, 0, height);
        return 0;
      }) == -1)
    return status = -1;
  std::memcpy(pad, copy.get(), size);
  return status = 0;
}

// skew and found are set only when there are at least 20 blobs, so the caller must initialise
// them. blobCount is the number of all blobs, not capped at 250, and the caller chooses its method
// by it.
int ScanBedAnalysis::FindSkewEstimateForFirstMIN_NREGSBlobs(unsigned char* pad, int width, int height, double& skew,
                                                            bool& found, int& blobCount) {
  blobCount = 0;
  if (pad == nullptr || width < 1 || height < 1) return status = 0;
  if (BlobCount(*this, pad, width, height, blobCount) == -1) return status = -1;
  if (blobCount < kMinimumBlobs) return status = 0;
  return status = SkewOfBlobSet(*this, pad, width, height, 0, std::min(blobCount, kBlobSet), skew, found);
}

int ScanBedAnalysis::FindSkewEstimateForSecondMIN_NREGSBlobs(unsigned char* pad, int width, int height,
                                                             double& skew, bool& found) {
  // Fewer than 500 blobs give -1, the same result as a memory failure, so the caller must check
  // the count before calling.
  if (pad == nullptr || width < 1 || height < 1) return status = -1;
  int count = 0;
  if (BlobCount(*this, pad, width, height, count) == -1 || count < 2 * kBlobSet) return status = -1;
  return status = SkewOfBlobSet(*this, pad, width, height, kBlobSet, 2 * kBlobSet, skew, found);
}

int ScanBedAnalysis::AnalysisDetermineScanbedSkewTextDocument(bool& completed, bool& grayPlaneAvailable,
                                                              double& skew) {
  // An early return with status 0 leaves completed false, which tells an input that can't be
  // judged from a failure (-1).
  completed = false;
  grayPlaneAvailable = false;
  skew = 0.0;
  if (grayPlane == nullptr) return status = 0;
  grayPlaneAvailable = true;
  const int width = columns, height = rows;
  // The gray plane is read with one index over width * height pixels, so the dimensions must agree
  // with pixelCount.
  if (width < 1 || height < 1 || static_cast<long long>(width) * height != pixelCount) return status = 0;
  if (bitsPerPixel != 8 && bitsPerPixel != 24) return status = 0;

  unsigned char threshold = 0;
  if ((status = PerformFullScanBedThresholding(threshold)) == -1) return -1;
  const std::size_t size = PadSize(width, height);
  AnalysisBuffer<unsigned char> pad = MakeAnalysisBuffer<unsigned char>(size);
  AnalysisBuffer<unsigned char> runs = MakeAnalysisBuffer<unsigned char>(size);
  if (!pad || !runs) return status = -1;
  long long darkCount = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const bool dark = grayPlane[i] < threshold;
    pad[i] = dark ? dataLabel : clearLabel;
    darkCount += dark;
  }
  // Lone pixels: those in no horizontal and no vertical run of two or more.
  std::memcpy(runs.get(), pad.get(), size);
  // Runs are tested against clearLabel, not dataLabel, so that a pixel already marked by the row
  // pass still counts as a neighbour in the column pass.
  auto markRuns = [&](std::size_t start, std::size_t step, int n) {
    for (int i = 0; i < n;) {
      if (runs[start + i * step] == clearLabel) {
        ++i;
        continue;
      }
      int j = i;
      while (j < n && runs[start + j * step] != clearLabel) ++j;
      if (j - i >= 2)
        for (int k = i; k < j; ++k) runs[start + k * step] = secondLabel;
      i = j;
    }
  };
  for (int y = 0; y < height; ++y) markRuns(static_cast<std::size_t>(y) * width, 1, width);
  for (int x = 0; x < width; ++x) markRuns(static_cast<std::size_t>(x), static_cast<std::size_t>(width), height);
  // What still carries dataLabel was in no run either way. A pixel touching others only diagonally
  // is therefore dropped too.
  for (std::size_t i = 0; i < size; ++i)
    if (runs[i] == dataLabel) pad[i] = clearLabel, --darkCount;
  // The buffer is as large as the page and is released before the next steps make their own copies
  // of the pad.
  runs.reset();

  if ((status = ClearScratchpadOfNonLegitimateRegions(pad.get(), width, height)) == -1) return -1;
  if ((status = ClearScratchpadOfSmallRegionsIfAppropriate(pad.get(), width, height)) == -1) return -1;

  double s1 = 0.0;
  bool found = false;
  int n = 0;
  if ((status = FindSkewEstimateForFirstMIN_NREGSBlobs(pad.get(), width, height, s1, found, n)) == -1) return -1;
  // The amorphous estimate over the whole pad, 0 when it finds none.
  auto amorphous = [&](double& s3) {
    s3 = 0.0;
    bool any = false;
    double estimate = 0.0;
    if ((status = FindSkewForAmorphousNonsolidRegion(pad.get(), width, height, estimate, any)) == -1) return -1;
    if (any) s3 = estimate;
    return 0;
  };

  double result = 0.0;
  // Less than one set: the estimate is used only from 200 blobs on, and only if the dark pixels
  // per blob stay within a 250th of the page. For 2550 by 3300 pixels that limit is 33660.
  if (n < kBlobSet) {
    // With no blobs the page's pixel count stands in for the ratio, which avoids a division by
    // zero.
    const int ratio = n == 0 ? pixelCount : RoundedValue(static_cast<double>(darkCount) / n);
    const int limit = RoundedValue(static_cast<double>(width) * height / kBlobSet);
    result = ratio > limit || n < 200 ? 0.0 : s1;
  } else if (!found || std::fabs(s1) <= kNoSkew) {
    result = 0.0;
  } else if (n == kBlobSet) {
    result = s1;
  } else if (n < 2 * kBlobSet) {
    // Between 251 and 499 blobs there is no full second set to confirm the first, so the estimate
    // over the whole pad decides.
    if (amorphous(result) == -1) return -1;
  } else {
    double s2 = 0.0;
    bool found2 = false;
    if ((status = FindSkewEstimateForSecondMIN_NREGSBlobs(pad.get(), width, height, s2, found2)) == -1) return -1;
    if (!found2) {
      if (amorphous(result) == -1) return -1;
    } else if (std::fabs(s1 - s2) <= kOneDegree) {
      // Two sets that agree within 1 degree are averaged: 2 and 2.6 degrees give 2.3.
      result = (s1 + s2) / 2.0;
    } else {
      double s3 = 0.0;
      if (amorphous(s3) == -1) return -1;
      const double spread = std::max({std::fabs(s1 - s2), std::fabs(s1 - s3), std::fabs(s2 - s3)});
      // The whole-pad estimate settles a disagreement unless it stands alone. With sets at 1 and 3
      // degrees, 2.5 is kept because it is near the second, while 5 is more than 1 degree from
      // both and gives 0.
      result = s3;
      if (spread > 1.5 * kOneDegree && std::fabs(s3 - s1) > kOneDegree && std::fabs(s3 - s2) > kOneDegree)
        result = 0.0;
    }
  }
  // This and the limits that follow either keep the result or turn it into 0; none of them scales
  // it.
  if (std::fabs(result) <= kNoSkew) result = 0.0;

  // A larger skew needs more blobs to be believed: 7.5 degrees takes 500.
  if (n < 2 * kBlobSet && std::fabs(result) < (2 * kBlobSet - n) * kMostSkew / (2 * kBlobSet)) result = 0.0;
  if (n < kBlobSet && std::fabs(result) >= kMostSkew) result = 0.0;
  // The blobs required grow with the skew: 6 degrees needs 2 * 6 * 250 / 7.5 = 400, so it is kept
  // with 450 blobs and dropped with 350.
  if (n < RoundedValue(2.0 * std::fabs(result) * kBlobSet / kMostSkew)) result = 0.0;
  skew = result;
  // Set even when the skew is 0: the page was judged, whether or not a skew was believed.
  completed = true;
  return status = 0;
}
