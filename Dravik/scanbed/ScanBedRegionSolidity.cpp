// Whether one region of the result list is solid: its pixels split at a
// bright threshold taken from the bright end of its own gray histogram, and
// the dark ones judged by their share, their long runs, the area left when
// thin runs go, and how evenly they spread over rows and columns.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Dravik/mapkit/PolygonGeometry.h"
#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/scanbed/ScanBedSegmentWalk.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

namespace {

// x + 0.5 truncated toward zero.
int Rounded(double x) { return static_cast<int>(x + 0.5); }

// The lowest bright threshold: anything lighter is paper.
constexpr int kBrightFloor = 216;

// s[k] = the mean, truncated, of h over bins k - 4 ... k + 4 within 0 ... 255.
void SmoothTruncated(const std::int64_t* h, std::int64_t* s) {
  for (int k = 0; k < 256; ++k) {
    const int from = std::max(k - 4, 0), to = std::min(k + 4, 255);
    std::int64_t sum = 0;
    for (int b = from; b <= to; ++b) sum += h[b];
    s[k] = sum / (to - from + 1);
  }
}

// The threshold above which a pixel is bright: the left foot of the
// brightest peak, found in the densest 16-bin window starting at 216 ...
// 240, when that peak is clear (it holds half the pixels); else 216.
int BrightThreshold(const std::int64_t* h) {
  std::int64_t s[256];
  SmoothTruncated(h, s);
  int lo = kBrightFloor;
  std::int64_t best = -1;
  for (int start = kBrightFloor; start <= 240; ++start) {
    std::int64_t sum = 0;
    for (int b = start; b < std::min(start + 16, 256); ++b) sum += s[b];
    if (sum > best) {
      best = sum;
      lo = start;
    }
  }
  const int hi = std::min(lo + 16, 256);
  int p = lo;
  for (int k = lo; k < hi; ++k)
    if (s[k] > s[p]) p = k;
  int left = p;
  while (left - 1 >= lo && s[left - 1] <= s[left]) --left;
  int right = p + 1;
  while (right < hi && s[right] <= s[right - 1]) ++right;
  left = std::max(left, lo);
  right = std::min(right, hi);
  std::int64_t total = 0, inPeak = 0;
  for (int b = 0; b < 256; ++b) total += h[b];
  for (int b = left; b < right; ++b) inPeak += h[b];
  if (static_cast<double>(total) < 0.5 || static_cast<double>(inPeak) < 0.5 * static_cast<double>(total) ||
      left < kBrightFloor)
    return kBrightFloor;
  return left;
}

// Maximal runs of `label` along the line of `count` cells `step` apart.
template <typename OnRun>
void RunsOf(const unsigned char* line, int count, std::size_t step, unsigned char label, OnRun&& onRun) {
  int run = 0;
  for (int i = 0; i < count; ++i) {
    if (line[static_cast<std::size_t>(i) * step] == label) {
      ++run;
      continue;
    }
    if (run > 0) onRun(run);
    run = 0;
  }
  if (run > 0) onRun(run);
}

// The standard deviation of `count` values around their mean `mean`.
double Deviation(const std::int64_t* values, int count, double mean) {
  double sum = 0.0;
  for (int i = 0; i < count; ++i) {
    const double d = static_cast<double>(values[i]) - mean;
    sum += d * d;
  }
  return std::sqrt(sum / count);
}

}  // namespace

int ScanBedAnalysis::AnalysisDetermineIfRegionIsSolid(int region, bool& solid) {
  solid = false;
  if (bitsPerPixel != 8 && bitsPerPixel != 24) return 0;
  if (regions == nullptr || region < 0 || region >= regionCount || regions[region] == nullptr) return 0;
  const ScanBedRegion& r = *regions[region];
  if (r.vertexCount < 4 || r.xVertices == nullptr || r.yVertices == nullptr || grayPlane == nullptr) return 0;

  // The outline's own box, and the outline shifted to its origin.
  const int n = r.vertexCount;
  int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  mapkit::CalculateBBoxFromVertices(r.xVertices, r.yVertices, n, x0, x1, y0, y1);
  const std::int64_t wide = std::int64_t{x1} - x0, high = std::int64_t{y1} - y0;
  if (wide < 1 || high < 1) return 0;
  // A box whose pad could not be addressed is nothing to examine.
  if (wide > INT32_MAX || high > INT32_MAX || wide * high > static_cast<std::int64_t>(INT32_MAX)) return 0;
  const int W = static_cast<int>(wide), H = static_cast<int>(high);
  AnalysisBuffer<int> xs = MakeAnalysisBuffer<int>(static_cast<std::size_t>(n));
  AnalysisBuffer<int> ys = MakeAnalysisBuffer<int>(static_cast<std::size_t>(n));
  if (xs == nullptr || ys == nullptr) return status = -1;
  for (int i = 0; i < n; ++i) {
    xs[i] = r.xVertices[i] - x0;
    ys[i] = r.yVertices[i] - y0;
  }
  scanbed_detail::OwnedSegments segments;
  status = segments.Build(xs.get(), ys.get(), n, H);
  if (status != 0) return status = -1;

  // The pad: 1 on the region's pixels that lie on the bed, 0 elsewhere.
  const std::size_t cells = static_cast<std::size_t>(W) * static_cast<std::size_t>(H);
  AnalysisBuffer<unsigned char> pad = MakeAnalysisBuffer<unsigned char>(cells);
  if (pad == nullptr) return status = -1;
  std::memset(pad.get(), clearLabel, cells);
  const int bedFrom = std::max(0, -x0), bedTo = static_cast<int>(std::min<std::int64_t>(W, std::int64_t{columns} - x0));
  std::int64_t histogram[256] = {};
  std::int64_t pixels = 0;
  scanbed_detail::ForEachClippedSegment(segments.rowEnds, segments.values, 0, H, std::max(bedFrom, 0),
                                        std::min(bedTo, W), [&](int y, int s, int e) {
    const std::int64_t bedY = std::int64_t{y0} + y;
    if (bedY < 0 || bedY >= rows) return;
    const unsigned char* gray = grayPlane + static_cast<std::size_t>(bedY) * static_cast<std::size_t>(columns);
    for (int x = s; x < e; ++x) {
      pad[scanbed_detail::PixelAt(x, y, W)] = dataLabel;
      ++histogram[gray[x0 + x]];
      ++pixels;
    }
  });

  // Bright pixels become 2; what stays 1 is dark.
  const int threshold = BrightThreshold(histogram);
  std::int64_t dark = 0;
  for (int y = 0; y < H; ++y) {
    const std::int64_t bedY = std::int64_t{y0} + y;
    if (bedY < 0 || bedY >= rows) continue;
    const unsigned char* gray = grayPlane + static_cast<std::size_t>(bedY) * static_cast<std::size_t>(columns);
    unsigned char* row = pad.get() + scanbed_detail::PixelAt(0, y, W);
    for (int x = std::max(bedFrom, 0); x < std::min(bedTo, W); ++x) {
      if (row[x] != dataLabel) continue;
      if (gray[x0 + x] > threshold)
        row[x] = secondLabel;
      else
        ++dark;
    }
  }
  const double darkShare = pixels > 0 ? static_cast<double>(dark) / static_cast<double>(pixels) : 0.0;

  // A dark majority.
  solid = darkShare > 0.5;

  // Long dark runs along rows and columns.
  const bool resolved = xResolution > 0 && yResolution > 0;
  if (!solid && resolved && darkShare > 0.25) {
    const int longX = Rounded(xResolution * 0.2), longY = Rounded(yResolution * 0.2);
    std::int64_t runs = 0, length = 0, longRuns = 0;
    for (int y = 0; y < H; ++y)
      RunsOf(pad.get() + scanbed_detail::PixelAt(0, y, W), W, 1, dataLabel, [&](int run) {
        ++runs;
        length += run;
        longRuns += run >= longX;
      });
    for (int x = 0; x < W; ++x)
      RunsOf(pad.get() + x, H, static_cast<std::size_t>(W), dataLabel, [&](int run) {
        ++runs;
        length += run;
        longRuns += run >= longY;
      });
    const int meanRun = runs > 0 ? Rounded(static_cast<double>(length) / static_cast<double>(runs)) : 0;
    const double longShare = runs > 0 ? static_cast<double>(longRuns) / static_cast<double>(runs) : 0.0;
    solid = meanRun >= longY && longShare >= 0.5;
  }

  // The dark area that survives when thin runs go, and then how evenly the
  // dark pixels spread.
  const bool broad = xResolution >= 1 && yResolution >= 1 && W >= Rounded(xResolution * 0.5) &&
                     H >= Rounded(yResolution * 0.5);
  if (!solid && broad) {
    AnalysisBuffer<unsigned char> thick = MakeAnalysisBuffer<unsigned char>(cells);
    if (thick == nullptr) return status = -1;
    std::memcpy(thick.get(), pad.get(), cells);
    RemoveSmallRunsXDirectionScratchpad(thick.get(), W, H, secondLabel, Rounded(xResolution * 0.1));
    RemoveSmallRunsYDirectionScratchpad(thick.get(), W, H, secondLabel, Rounded(yResolution * 0.1));
    const std::int64_t remaining = std::count(thick.get(), thick.get() + cells, dataLabel);
    const double area = static_cast<double>(remaining) / (static_cast<double>(xResolution) * yResolution);
    const double a = pixels > 0 ? static_cast<double>(remaining) / static_cast<double>(pixels) : 0.0;
    const double b = dark > 0 ? static_cast<double>(remaining) / static_cast<double>(dark) : 0.0;
    solid = area >= 1.0 || (area >= 0.5 && (a >= 0.2 || b >= 0.5 || a + darkShare >= 0.5)) ||
            (area >= 0.25 && b >= 0.7);

    if (!solid) {
      AnalysisBuffer<std::int64_t> perRow = MakeAnalysisBuffer<std::int64_t>(static_cast<std::size_t>(H));
      AnalysisBuffer<std::int64_t> perColumn = MakeAnalysisBuffer<std::int64_t>(static_cast<std::size_t>(W));
      if (perRow == nullptr || perColumn == nullptr) return status = -1;
      std::fill(perRow.get(), perRow.get() + H, 0);
      std::fill(perColumn.get(), perColumn.get() + W, 0);
      for (int y = 0; y < H; ++y) {
        const unsigned char* row = pad.get() + scanbed_detail::PixelAt(0, y, W);
        for (int x = 0; x < W; ++x)
          if (row[x] == dataLabel) {
            ++perRow[y];
            ++perColumn[x];
          }
      }
      const double rowMean = static_cast<double>(dark) / H, columnMean = static_cast<double>(dark) / W;
      solid = 1.96 * Deviation(perRow.get(), H, rowMean) < rowMean &&
              1.96 * Deviation(perColumn.get(), W, columnMean) < columnMean;
    }
  }

  // A narrow region is solid only when it is mostly dark.
  if (solid && resolved) {
    if (W < Rounded(xResolution * 0.5) && darkShare < 0.666667) solid = false;
    if (H < Rounded(yResolution * 0.5) && darkShare < 0.666667) solid = false;
  }
  return status = 0;
}
