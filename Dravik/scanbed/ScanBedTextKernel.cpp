// Text kernels: the orientation of a compact group of data pixels, whether
// it may hold several text lines, and where its main row or column lies;
// with the initialiser of the strip record the text-row steps start from.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "Dravik/mapkit/HistogramPeaks.h"
#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

namespace {

// Decides how text runs in a small pad of labelled pixels by turning the pad into dark-pixel
// profiles and looking at where those are dark. Plain profiles follow the pad's rows and columns,
// while skewed ones follow lines tilted by a given angle; both are smoothed and walked by one
// shared peak routine that feeds peak counting and main-peak selection. Orientation is settled
// from the middle thirds of the plain profiles first, and from peak counts and box shape only when
// those leave it open. Failure to get memory travels up as -1, which callers test before using any
// result.
constexpr double kTiny = 0.000001;
// A kernel's skew is a text skew; a tangent beyond this (a line within a
// few hundredths of a degree of the perpendicular) describes none.
constexpr double kSteepestSlope = 1000.0;

// Guards the profile builders, which index the pad without checks of their own.
bool EmptyPad(const unsigned char* pad, int width, int height) { return pad == nullptr || width < 1 || height < 1; }

// A skewed line near a window corner may hold no cells at all, so a zero count must give fraction
// 0 rather than a division by zero.
void SetFraction(PROJECTION_LINE& line) {
  line.pctblackpixels = line.npixels > 0 ? static_cast<double>(line.nblackpixels) / line.npixels : 0.0;
}

// Row profile (H lines of W pixels) and column profile (W lines of H).
void PlainProfiles(const unsigned char* pad, int width, int height, unsigned char label, PROJECTION_LINE* rows,
                   PROJECTION_LINE* columns) {
  // The pad is read as height rows of exactly width bytes with no padding between them; rows needs
  // room for height entries and columns for width.
  for (int x = 0; x < width; ++x) columns[x] = PROJECTION_LINE{height, 0, 0.0};
  for (int y = 0; y < height; ++y) {
    rows[y] = PROJECTION_LINE{width, 0, 0.0};
    const unsigned char* line = pad + static_cast<std::size_t>(y) * width;
    for (int x = 0; x < width; ++x)
      if (line[x] == label) {
        ++rows[y].nblackpixels;
        ++columns[x].nblackpixels;
      }
  }
  // Fractions wait until the whole pad has been counted, because a column's dark count is complete
  // only after the last row.
  for (int y = 0; y < height; ++y) SetFraction(rows[y]);
  for (int x = 0; x < width; ++x) SetFraction(columns[x]);
}

// The skewed projection of the window [x0, x1) × [y0, y1) of a pad W wide.
// Rows (alongX): v = y - t·x over the window's corners, line k holds the
// window cells of row trunc(R(min v) + 0.5 + t·(x + 0.5)) + k of every
// column x; columns: v = x + t·y and column trunc(R(min v) + 0.5 -
// t·(y + 0.5)) + k of every row y. `minimum` = R(min v); `count` = R(max v)
// - R(min v) lines, none when that is below 1. -1 when memory runs out.
int SkewedProjection(const unsigned char* pad, int width, int height, int x0, int x1, int y0, int y1, double t,
                     bool alongX, unsigned char label, AnalysisBuffer<PROJECTION_LINE>& lines, int& count,
                     int& minimum) {
  // The count becomes nonzero only once both buffers exist, so a caller that sees lines counted
  // can rely on the buffer. With no lines the buffer is left as it came, possibly null, which the
  // peak walk accepts when given a count of 0.
  count = 0;
  double lo = 0.0, hi = 0.0;
  const double xs[2] = {static_cast<double>(x0), static_cast<double>(x1)};
  const double ys[2] = {static_cast<double>(y0), static_cast<double>(y1)};
  // The value v is linear in x and y, so its extremes over the window lie at corners; the low bit
  // of i picks the x edge and the high bit the y edge.
  for (int i = 0; i < 4; ++i) {
    const double x = xs[i & 1], y = ys[i >> 1];
    const double v = alongX ? y - t * x : x + t * y;
    lo = i == 0 ? v : std::min(lo, v);
    hi = i == 0 ? v : std::max(hi, v);
  }
  minimum = ScanBedAnalysis::RoundedValue(lo);
  const int64_t n = static_cast<int64_t>(ScanBedAnalysis::RoundedValue(hi)) - minimum;
  if (n < 1 || n > std::numeric_limits<int32_t>::max()) return 0;
  lines = MakeAnalysisBuffer<PROJECTION_LINE>(static_cast<std::size_t>(n));
  const int along = alongX ? width : height;
  // Offsets cover the full pad width or height, not just the window, because the loop below
  // indexes them by absolute pad position.
  AnalysisBuffer<int32_t> offsets = MakeAnalysisBuffer<int32_t>(static_cast<std::size_t>(along));
  if (!lines || !offsets) return -1;
  count = static_cast<int>(n);
  std::fill(lines.get(), lines.get() + count, PROJECTION_LINE{0, 0, 0.0});
  FillStripOffsets(offsets.get(), along, minimum + 0.5, alongX ? t : -t);
  // Every window cell lies on at most one line: its offset difference.
  for (int y = y0; y < y1; ++y) {
    const unsigned char* row = pad + static_cast<std::size_t>(y) * width;
    for (int x = x0; x < x1; ++x) {
      const int64_t k = alongX ? static_cast<int64_t>(y) - offsets[x] : static_cast<int64_t>(x) - offsets[y];
      // Rounding of the extremes and offsets can push a corner cell just off either end; such
      // cells are dropped, so the line totals may fall short of the window's area.
      if (k < 0 || k >= count) continue;
      ++lines[k].npixels;
      if (row[x] == label) ++lines[k].nblackpixels;
    }
  }
  for (int k = 0; k < count; ++k) SetFraction(lines[k]);
  return 0;
}

// The tangent of a kernel's skew, false when it is no usable skew.
bool KernelSlope(double skew, double& t) {
  // The finite test also rejects a skew that is not a number. The bound keeps the line count in
  // proportion to the pad, since each pixel along the run shifts the projection by up to t lines.
  t = std::tan(skew);
  return std::isfinite(t) && std::fabs(t) <= kSteepestSlope;
}

// The smoothing half-width of kernel profiles: 0.02 inch, at least 1.
int KernelPeakHalfWidth(int meanResolution) { return std::max(static_cast<int>(0.02 * meanResolution + 0.5), 1); }

// Smooths the profile's fractions and walks its peaks, every local maximum
// that is not blank seeding one; onPeak(start, end, smoothed) gets each peak
// start ... end - 1 with the smoothed values. Nothing for a profile without
// a dark line or shorter than twice the half-width. -1 when memory runs out.
template <typename OnPeak>
int WalkKernelPeaks(ScanBedAnalysis& analysis, PROJECTION_LINE* profile, int n, OnPeak&& onPeak) {
  // The profile must span the smoothing window: with a half-width of 6, fewer than 12 lines yield
  // no peaks. These early exits return 0 without touching the status, so callers take the result
  // from the return value.
  const int halfWidth = KernelPeakHalfWidth((analysis.xResolution + analysis.yResolution + 1) / 2);
  if (profile == nullptr || n < 1 || n < 2 * halfWidth) return 0;
  bool dark = false;
  for (int i = 0; i < n && !dark; ++i) dark = profile[i].pctblackpixels > kTiny;
  if (!dark) return 0;
  const std::size_t size = static_cast<std::size_t>(n);
  AnalysisBuffer<double> values = MakeAnalysisBuffer<double>(size);
  AnalysisBuffer<double> smoothed = MakeAnalysisBuffer<double>(size);
  AnalysisBuffer<int> flags = MakeAnalysisBuffer<int>(size);
  if (!values || !smoothed || !flags) return analysis.status = -1;
  for (int i = 0; i < n; ++i) values[i] = profile[i].pctblackpixels;
  std::fill(flags.get(), flags.get() + n, 0);
  analysis.status = ScanBedAnalysis::GenerateSmoothedHistogram(values.get(), smoothed.get(), n, halfWidth);
  const double* s = smoothed.get();
  // The smoothed values belong to this call, so a callback must not keep the pointer after it
  // returns.
  mapkit::WalkPeaks(s, 0, n, kTiny, flags.get(), [&](int start, int end) { onPeak(start, end, s); });
  return analysis.status = 0;
}

// The main row (alongX) or column of the window along the skew.
int DelimitStartingRow(ScanBedAnalysis& analysis, double& yLow, double& yHigh, double& xLow, double& xHigh,
                       unsigned char* pad, int width, int height, int x0, int x1, int y0, int y1, double skew,
                       bool alongX) {
  double t = 0.0;
  // The box is returned whole with success, so a caller cannot tell from the return value that no
  // row was looked for.
  if (!KernelSlope(skew, t)) {
    // No usable skew: the box as it was given.
    yLow = y0;
    yHigh = y1;
    xLow = x0;
    xHigh = x1;
    return 0;
  }
  int first = 0, last = 0, n = 0, minimum = 0;
  AnalysisBuffer<PROJECTION_LINE> lines;
  // The projection reads the pad with no bounds test, so the window must be non-empty and wholly
  // within the pad before it is called.
  const bool inside = !EmptyPad(pad, width, height) && x0 >= 0 && y0 >= 0 && x0 < x1 && y0 < y1 && x1 <= width &&
                      y1 <= height;
  if (inside) {
    analysis.status = SkewedProjection(pad, width, height, x0, x1, y0, y1, t, alongX, analysis.dataLabel, lines, n,
                                       minimum);
    if (analysis.status == -1) return -1;
    // When no peak qualifies, first and last both stay 0 and the result is a band one line thick
    // at the projection's origin.
    analysis.status = analysis.DelimitMainPeakRegionInProjectionArray(lines.get(), n, first, last);
    if (analysis.status == -1) return -1;
  } else {
    // The corners still give the lines' origin.
    const double v[4] = {alongX ? y0 - t * x0 : x0 + t * y0, alongX ? y0 - t * x1 : x1 + t * y0,
                         alongX ? y1 - t * x0 : x0 + t * y1, alongX ? y1 - t * x1 : x1 + t * y1};
    // This repeats the corner minimum that the projection would have found, so the position
    // formulas below serve both paths.
    minimum = ScanBedAnalysis::RoundedValue(*std::min_element(v, v + 4));
  }
  if (alongX) {
    // This inverts the projection at the window's first column, leaving out the truncation to
    // whole pixels. With no skew, minimum 20, first 10 and last 21, yLow is 30.5 and yHigh is
    // 42.5, twelve lines apart. Under a skew the band holds at x0 only and shifts by t for each
    // further column.
    yLow = 0.5 * t + t * x0 + minimum + 0.5 + first;
    yHigh = yLow + (last - first + 1);
    xLow = x0;
    xHigh = x1;
  } else {
    yLow = y0;
    yHigh = y1;
    // The sign of t is reversed against the row case because columns are projected by x + t·y; the
    // position applies at the window's first row, y0.
    xLow = minimum + 0.5 - t * y0 - 0.5 * t + first;
    xHigh = xLow + (last - first + 1);
  }
  return analysis.status = 0;
}

}  // namespace

// Each ratio compares the faintest line in the middle of a profile with the darkest line anywhere
// in it. A value near 1 means solid ink through the middle, as across a single row of type; a low
// one means gaps, as between letters. Note that the column profile comes first among the inputs
// but its ratio last among the outputs.
int ScanBedAnalysis::MinRatioOfPctBlackPixelsMiddleThirdScratchpad(PROJECTION_LINE* columnProfile,
                                                                   PROJECTION_LINE* rowProfile, int width, int height,
                                                                   double& rowRatio, double& columnRatio) {
  rowRatio = columnRatio = 0.0;
  auto ratio = [](const PROJECTION_LINE* lines, int n) {
    if (lines == nullptr || n < 1) return 0.0;
    const int third = n % 3 == 0 ? (n + 1) / 3 : (n % 3 == 1 ? (n + 3) / 3 : (n + 2) / 3);
    if (n - 2 * third <= 0) return 0.0;
    double largest = 0.0;
    for (int i = 0; i < n; ++i) largest = std::max(largest, lines[i].pctblackpixels);
    // A blank profile gives 0 instead of dividing by nothing.
    if (!(largest > kTiny)) return 0.0;
    double smallest = lines[third].pctblackpixels;
    for (int i = third; i < n - third; ++i) smallest = std::min(smallest, lines[i].pctblackpixels);
    return smallest / largest;
  };
  rowRatio = ratio(rowProfile, height);
  columnRatio = ratio(columnProfile, width);
  return 0;
}

// Counts peaks at least twice the smoothing half-width long, 12 lines at a mean resolution of 300,
// so that specks do not pass for text lines. Both outputs are 0 when nothing qualifies or memory
// runs out.
int ScanBedAnalysis::CountPeakRegionsInProjectionArray(PROJECTION_LINE* profile, int n, int& peakCount,
                                                       int& largestExtent) {
  peakCount = largestExtent = 0;
  int counted = 0, largest = 0;
  const int minimumExtent = 2 * KernelPeakHalfWidth((xResolution + yResolution + 1) / 2);
  const int result = WalkKernelPeaks(*this, profile, n, [&](int start, int end, const double*) {
    if (end - start < minimumExtent) return;
    ++counted;
    largest = std::max(largest, end - start);
  });
  peakCount = counted;
  largestExtent = largest;
  return result;
}

int ScanBedAnalysis::DelimitMainPeakRegionInProjectionArray(PROJECTION_LINE* profile, int n, int& first, int& last) {
  first = last = 0;
  const int meanResolution = (xResolution + yResolution + 1) / 2;
  const int minimumExtent = 2 * KernelPeakHalfWidth(meanResolution);
  // Starting below zero lets the first candidate win whatever its sum; the strict comparison in
  // weigh then keeps the earlier of two equal ones.
  int64_t heaviest = -1;
  auto weigh = [&](int from, int to) {  // lines from ... to, both included
    int64_t sum = 0;
    for (int i = from; i <= to; ++i) sum += profile[i].nblackpixels;
    if (sum > heaviest) {
      heaviest = sum;
      first = from;
      last = to;
    }
  };
  return WalkKernelPeaks(
      *this, profile, n,
      [&](int start, int end, const double* smoothed) {
        // The walk hands over a half-open range, while the bounds kept here include the last line.
        const int lo = start, hi = end - 1;
        const double top = *std::max_element(smoothed + start, smoothed + end);
        const double smallest = *std::min_element(smoothed + start, smoothed + end);
        const double level = 0.35 * top;
        // With a top of 0.8 the level is 0.28: a peak whose lowest smoothed value is 0.1 is split
        // into runs, while one that never falls below 0.3 competes whole.
        if (level > smallest) {
          // The grown peak dips below 35 % of its top: its runs at or above
          // that level compete one by one.
          int j = lo;
          while (j < hi) {
            if (!(smoothed[j] >= level)) {
              ++j;
              continue;
            }
            int e = j + 1;
            while (e < hi && smoothed[e] >= level) ++e;
            if (e - j >= minimumExtent) weigh(j, e);
            j = e;
          }
        } else if (hi - lo + 1 >= minimumExtent) {
          weigh(lo, hi);
        }
      });
}

// Compares peak counts of the plain row and column profiles: the direction with several peaks is
// taken to be the one the lines are stacked in. If either profile has no peak, multiLine is not
// written, so the caller must set it beforehand, and orientation stays 0.
int ScanBedAnalysis::DetermineIfPossiblyMultipleLinedText(unsigned char* scratchpad, int width, int height,
                                                          int& orientation, bool& multiLine, int& extent) {
  orientation = 0;
  int rowPeaks = 0, rowExtent = 0, columnPeaks = 0, columnExtent = 0;
  if (!EmptyPad(scratchpad, width, height)) {
    AnalysisBuffer<PROJECTION_LINE> rows = MakeAnalysisBuffer<PROJECTION_LINE>(static_cast<std::size_t>(height));
    AnalysisBuffer<PROJECTION_LINE> columns = MakeAnalysisBuffer<PROJECTION_LINE>(static_cast<std::size_t>(width));
    if (!rows || !columns) return status = -1;
    PlainProfiles(scratchpad, width, height, dataLabel, rows.get(), columns.get());
    status = CountPeakRegionsInProjectionArray(rows.get(), height, rowPeaks, rowExtent);
    if (status == -1) return -1;
    status = CountPeakRegionsInProjectionArray(columns.get(), width, columnPeaks, columnExtent);
    if (status == -1) return -1;
  }
  // Shape settles the cases where the peak counts are alike; a square box counts as 0.
  const int byShape = height > width ? 90 : 0;
  if (rowPeaks == 1 && columnPeaks == 1) {
    multiLine = false;
    orientation = byShape;
  } else if (rowPeaks == 1 && columnPeaks > 1) {
    multiLine = true;
    orientation = 90;
  } else if (rowPeaks > 1 && columnPeaks == 1) {
    multiLine = true;
    orientation = 0;
  } else if (rowPeaks > 1 && columnPeaks > 1) {
    multiLine = true;
    orientation = byShape;
  }
  // The extent is the longest peak measured across the chosen line direction, so it tracks line
  // height rather than the size of the box.
  extent = orientation % 180 == 0 ? rowExtent : columnExtent;
  return status = 0;
}

// Works along the region's known orientation and skew instead of choosing one. A null region, or
// an orientation other than the four right angles, returns with nothing changed; on -1 the region
// is also left as it was.
int ScanBedAnalysis::DetermineIfPossiblyMultipleLinedText(unsigned char* scratchpad, int width, int height,
                                                          NEIGHBORHOODREGION* region) {
  if (region == nullptr) return 0;
  const bool rows = region->orientation == 0 || region->orientation == 180;
  const bool columns = region->orientation == 90 || region->orientation == 270;
  if (!rows && !columns) return 0;
  int peaks = 0, largest = 0;
  double t = 0.0;
  if (!EmptyPad(scratchpad, width, height) && KernelSlope(region->skewAngle, t)) {
    AnalysisBuffer<PROJECTION_LINE> lines;
    int n = 0, minimum = 0;
    status = SkewedProjection(scratchpad, width, height, 0, width, 0, height, t, rows, dataLabel, lines, n, minimum);
    if (status == -1) return -1;
    status = CountPeakRegionsInProjectionArray(lines.get(), n, peaks, largest);
    if (status == -1) return -1;
  }
  region->lineExtent = largest;
  // Exactly one peak clears the flag. No peaks at all, as from an empty pad or an unusable skew,
  // set it to 1 with a lineExtent of 0, unlike the other overload, which leaves its flag alone in
  // that case.
  region->isMultiLine = peaks == 1 ? 0 : 1;
  return status = 0;
}

// Tries the strictest evidence first and stops at the first match. The decided flag tells real
// evidence from the fallback on box shape, where orientation and extent are still filled in.
int ScanBedAnalysis::DetermineOrientationOfPutativeTextKernelScratchpad(unsigned char* scratchpad, int width,
                                                                        int height, int& orientation, bool& decided,
                                                                        bool& multiLine, int& extent) {
  orientation = 0;
  decided = false;
  multiLine = false;
  extent = 0;
  // Here a is the row ratio and b the column ratio; both stay 0 for an empty pad, which therefore
  // ends in the shape fallback.
  double a = 0.0, b = 0.0;
  if (!EmptyPad(scratchpad, width, height)) {
    AnalysisBuffer<PROJECTION_LINE> rows = MakeAnalysisBuffer<PROJECTION_LINE>(static_cast<std::size_t>(height));
    AnalysisBuffer<PROJECTION_LINE> columns = MakeAnalysisBuffer<PROJECTION_LINE>(static_cast<std::size_t>(width));
    if (!rows || !columns) return status = -1;
    PlainProfiles(scratchpad, width, height, dataLabel, rows.get(), columns.get());
    status = MinRatioOfPctBlackPixelsMiddleThirdScratchpad(columns.get(), rows.get(), width, height, a, b);
  }
  const double resolution = (xResolution + yResolution + 1) / 2;
  // Only one direction may be solid through its middle; when both reach 0.35, as in a filled
  // block, neither ratio test can succeed and the peak counts decide.
  if (a >= 0.35 && b < 0.35) {
    orientation = 0;
    decided = true;
    extent = height;
  } else if (a < 0.35 && b >= 0.35) {
    orientation = 90;
    decided = true;
    // The extent is the box side across the lines, hence the width for orientation 90.
    extent = width;
  } else if (height >= 0.2 * resolution && a >= 0.25 && b < 0.125) {
    orientation = 0;
    decided = true;
    extent = height;
  } else if (width >= 0.2 * resolution && a < 0.125 && b >= 0.25) {
    orientation = 90;
    decided = true;
    extent = width;
  } else {
    status = DetermineIfPossiblyMultipleLinedText(scratchpad, width, height, orientation, multiLine, extent);
    if (status == -1) return -1;
    // Several lines count as a decision and keep the peak extent; otherwise the shape replaces
    // both orientation and extent, taking the shorter side as the line height.
    if (multiLine) {
      decided = true;
    } else {
      orientation = height > width ? 90 : 0;
      extent = height > width ? width : height;
    }
  }
  return status = 0;
}

// Bounds the main row in y and passes the window's x range through unchanged. The outputs are not
// written when -1 is returned.
int ScanBedAnalysis::DelimitRangeOfStartingRowPortrait(double& yLow, double& yHigh, double& xLow, double& xHigh,
                                                       unsigned char* scratchpad, unsigned char* unused, int width,
                                                       int height, int x0, int x1, int y0, int y1, double skew) {
  static_cast<void>(unused);
  return DelimitStartingRow(*this, yLow, yHigh, xLow, xHigh, scratchpad, width, height, x0, x1, y0, y1, skew, true);
}

// The counterpart for lines running down the pad: x is bounded and the window's y range is passed
// through.
int ScanBedAnalysis::DelimitRangeOfStartingRowLandscape(double& yLow, double& yHigh, double& xLow, double& xHigh,
                                                        unsigned char* scratchpad, unsigned char* unused, int width,
                                                        int height, int x0, int x1, int y0, int y1, double skew) {
  static_cast<void>(unused);
  return DelimitStartingRow(*this, yLow, yHigh, xLow, xHigh, scratchpad, width, height, x0, x1, y0, y1, skew, false);
}

// Assigns a freshly constructed record, so any strip state held before is replaced; a null record
// is ignored, and the status is not touched.
int ScanBedAnalysis::InitializeDirectionalStatusVariable(DIRECTIONAL_STATUS* record, int orientation) {
  if (record == nullptr) return 0;
  *record = DIRECTIONAL_STATUS(orientation);
  return 0;
}
