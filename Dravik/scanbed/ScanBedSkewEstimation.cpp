// Skew estimation of scratchpads: the line fit through an edge profile with
// its discontinuity filter, the edge-profile estimators for solid shapes,
// the blob-centroid estimators for amorphous ones such as text, and the
// projection check of a text kernel.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Dravik/mapkit/ScanLines.h"
#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/scanbed/ScanBedBlobTrace.h"
#include "Dravik/scanbed/ScanBedSegmentWalk.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

using scanbed_detail::OwnedSegments;
using scanbed_detail::AddPair;
using scanbed_detail::PairBin;
using scanbed_detail::PixelAt;

namespace {

// Also the step of the direction histogram and of the candidate angles tried on a text kernel, so
// a bin or candidate index times this value gives an angle.
constexpr double kQuarterDegree = 0.004363323129986111;    // radians
constexpr double kHalfDegree = 0.008726646259972222;
// Half a degree plus 0.000001. The kernel check compares with a strict less-than, and the margin
// lets candidates two grid steps from zero pass it whatever their rounding.
constexpr double kHalfDegreeAndMargin = 0.008727646259972221;
constexpr double kEleven25Degrees = 0.196349540849375;
constexpr double kNineTenthsDegree = 0.01570796326795;
constexpr int kBins = scanbed_detail::kPairBins;
// Below this count BlobCentroids hands back empty lists, and both centroid estimators then return
// without touching the skew.
constexpr int kMinimumBlobs = 20;

int MeanResolution(int x, int y) { return (x + y + 1) / 2; }

// A vertical edge is fitted as x over y, so its slope has the opposite sign to that of a
// horizontal edge under the same rotation. If the top moves 1 row down in 100 columns, the left
// side moves 1 column left in 100 rows; the minus turns both into about +0.01 radians, so they can
// be averaged.
double AngleOfSlope(double slope, bool vertical) {
  if (std::fabs(slope) < 1e-6) return 0.0;
  return vertical ? -std::atan(slope) : std::atan(slope);
}

// ---- Edge-profile estimators ------------------------------------------------

enum Edge { BOTTOM = 0, TOP = 1, LEFT = 2, RIGHT = 3 };
// Indexed by Edge. The values must run from the highest bit down, because the mask is taken apart
// in this order by subtraction.
constexpr int kEdgeBit[4] = {8, 4, 2, 1};

// Both arrays are indexed by Edge. A weight of 0 takes the edge out of the average while its angle
// stays in place.
struct EdgeFits {
  double angle[4] = {0, 0, 0, 0};
  double weight[4] = {0, 0, 0, 0};
};

// The four edge profiles of the data pixels, fitted; `border` names the
// edges whose samples on the pad border are dropped first.
int FitEdges(ScanBedAnalysis& a, const unsigned char* pad, int width, int height, int border, EdgeFits& fits) {
  const std::size_t w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
  AnalysisBuffer<int> left = MakeAnalysisBuffer<int>(h), right = MakeAnalysisBuffer<int>(h);
  AnalysisBuffer<int> top = MakeAnalysisBuffer<int>(w), bottom = MakeAnalysisBuffer<int>(w);
  if (!left || !right || !top || !bottom) return -1;
  // -1 marks a row or column without a data pixel. Coordinates start at 0, so the mark cannot be
  // mistaken for a sample, and the line fit skips it.
  std::fill(left.get(), left.get() + h, -1);
  std::fill(right.get(), right.get() + h, -1);
  std::fill(top.get(), top.get() + w, -1);
  std::fill(bottom.get(), bottom.get() + w, -1);
  for (int y = 0; y < height; ++y) {
    const unsigned char* row = pad + PixelAt(0, y, width);
    for (int x = 0; x < width; ++x) {
      if (row[x] != a.dataLabel) continue;
      // Rows are walked downwards and columns rightwards, so the first hit is the left or top edge
      // and is kept, while right and bottom are overwritten until the last hit remains.
      if (left[y] < 0) left[y] = x;
      right[y] = x;
      if (top[x] < 0) top[x] = y;
      bottom[x] = y;
    }
  }
  auto drop = [](int* p, int n, int value) {
    for (int i = 0; i < n; ++i)
      if (p[i] == value) p[i] = -1;
  };
  // Bits 8, 4, 2 and 1 stand for bottom, top, left and right. A sample on the pad border may show
  // where the pad ends and not where the shape does; it becomes a gap before the fit, so it cannot
  // pull the line towards the border.
  if (border & 8) drop(bottom.get(), width, height - 1);
  if (border & 4) drop(top.get(), width, 0);
  if (border & 2) drop(left.get(), height, 0);
  if (border & 1) drop(right.get(), height, width - 1);

  // The order must match Edge, since the loop index also selects the angle, the weight and the
  // direction.
  int* profiles[4] = {bottom.get(), top.get(), left.get(), right.get()};
  for (int e = 0; e < 4; ++e) {
    const bool vertical = e == LEFT || e == RIGHT;
    const int n = vertical ? height : width;
    double slope = 0.0, variance = 0.0;
    int k = 0;
    // The fit strikes outliers out of the profile itself and returns in k how many samples it
    // kept.
    if (a.LinearRegress_StdOutliers_Iteratively(profiles[e], n, slope, k, variance) == -1) return -1;
    fits.angle[e] = AngleOfSlope(slope, vertical);
    // Factor for the scatter around the line: near 1 when the variance is small against the
    // dimension, 0 once it reaches it. The callers let only dimensions of at least 1 through, so
    // the division holds.
    auto f = [variance](double d) {
      const double v = (d - variance) / d;
      return v < 1e-6 ? 0.0 : v;
    };
    // k * k / n is the number of kept samples times the share of the edge they cover. For a top
    // edge of a 400 by 100 pad with k = 380 and variance 4 this is 0.99 * 0.96 * 361, about 343; a
    // broken edge loses weight twice, by count and by coverage.
    fits.weight[e] = f(width) * f(height) * static_cast<double>(k) * static_cast<double>(k) / static_cast<double>(n);
  }
  return 0;
}

// Opposite edges more than half a degree apart: the weaker one goes when it
// is below half the other (bottom before top, right before left).
void DropDisagreeingEdges(EdgeFits& fits) {
  // Weights 100 and 250 drop the first edge, because 100 is below 125. Weights 150 and 250 leave
  // both in despite their disagreement, and the average then lies between them.
  auto rule = [&](int first, int second) {
    if (std::fabs(fits.angle[first] - fits.angle[second]) <= kHalfDegree) return;
    if (fits.weight[first] < 0.5 * fits.weight[second])
      fits.weight[first] = 0.0;
    else if (fits.weight[second] < 0.5 * fits.weight[first])
      fits.weight[second] = 0.0;
  };
  rule(BOTTOM, TOP);
  rule(RIGHT, LEFT);
}

// The weighted mean angle of the heavier pair (all four on a tie); `used`
// gets the edges averaged.
void AverageEdges(const EdgeFits& fits, double& sum, double& mean, bool used[4]) {
  const double horizontal = fits.weight[TOP] + fits.weight[BOTTOM];
  const double vertical = fits.weight[LEFT] + fits.weight[RIGHT];
  double weighted = 0.0;
  sum = 0.0;
  for (int e = 0; e < 4; ++e) {
    // Opposite edges are taken as a pair, so a long horizontal pair is not diluted by short sides.
    // On a tie both conditions hold and the four edges are candidates.
    const bool pair = e == LEFT || e == RIGHT ? vertical >= horizontal : horizontal >= vertical;
    used[e] = pair && fits.weight[e] >= 1e-6;
    if (!used[e]) continue;
    sum += fits.weight[e];
    weighted += fits.weight[e] * fits.angle[e];
  }
  // With no usable edge the sum is 0; the guard gives angle 0 in place of a division by zero.
  mean = sum >= 1e-6 ? weighted / sum : 0.0;
}

// ---- Blob centroids ---------------------------------------------------------

// The centroids of the blobs of the pad, or none when there are fewer than
// 20. -1 when memory runs out or a blob cannot be traced.
int BlobCentroids(ScanBedAnalysis& a, const unsigned char* pad, int width, int height, std::vector<double>& xs,
                  std::vector<double>& ys) {
  xs.clear();
  ys.clear();
  if (pad == nullptr || width <= 0 || height <= 0) return 0;
  const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  // Counting and tracing both run on this copy, so the caller's pad keeps its pixels.
  AnalysisBuffer<unsigned char> copy = MakeAnalysisBuffer<unsigned char>(size);
  if (!copy) return -1;
  std::memcpy(copy.get(), pad, size);
  int count = 0;
  const int counted = a.CountNumberOfScratchpadRegions(copy.get(), width, height, 0, width, 0, height, count);
  if (counted == -1) return -1;
  // A result other than 0 and -1 is treated like too few blobs: the lists stay empty and this is
  // not a failure.
  if (counted != 0 || count < kMinimumBlobs) return 0;
  xs.reserve(static_cast<std::size_t>(count));
  ys.reserve(static_cast<std::size_t>(count));
  return scanbed_detail::TraceScratchpadBlobs(a, copy.get(), width, height, count, [&](const OwnedSegments& segments) {
    double cx = 0.0, cy = 0.0;
    a.FindCentroidOfRegion(segments.rowEnds, height, segments.values, 0, height, cx, cy);
    // xs and ys grow together, so one index names the same blob in both.
    xs.push_back(cx);
    ys.push_back(cy);
    return 0;
  });
}

// Visits the pairs of the subset: even first index, odd distance.
template <typename Visit>
void ForEachSparsePair(std::size_t n, Visit visit) {
  // For 4 blobs the pairs are (0,1), (0,3) and (2,3), 3 out of 6; for 20 blobs they are 55 out of
  // 190. The work falls to roughly a quarter for large n, and no pair is visited twice.
  for (std::size_t i = 0; i < n; i += 2)
    for (std::size_t j = i + 1; j < n; j += 2) visit(i, j);
}

// The plateau of the largest smoothed value: false when no value is
// positive. first and last are its lowest and highest bins.
bool FindPlateau(const int* smoothed, int& first, int& last) {
  int peak = 0;
  first = last = -1;
  for (int b = 0; b < kBins; ++b)
    if (smoothed[b] > peak) peak = smoothed[b];
  if (peak <= 0) return false;
  // The bins between first and last need not reach the peak themselves. Two equal peaks at bins
  // 100 and 200 give a span of 100, which the callers' limit of 4 turns down as ambiguous.
  for (int b = 0; b < kBins; ++b)
    if (smoothed[b] == peak) {
      if (first < 0) first = b;
      last = b;
    }
  return true;
}

// Bin 180 is the direction of zero skew. A plateau from bin 182 to 185 has its middle at 183.5,
// which is 3.5 quarter degrees or about 0.0153 radians.
double PlateauSkew(int first, int last) {
  return ((static_cast<double>(first) + static_cast<double>(last)) / 2.0 - 180.0) * kQuarterDegree;
}

}  // namespace

// ---- The line fit -----------------------------------------------------------

int ScanBedAnalysis::CheckForDiscontinuities(int* profile, int n, int& count) {
  // count tells the line fit what is left: 0 means there is nothing to fit. The function filters
  // the profile in place by turning rejected samples into -1; it does not change the value of a
  // sample it keeps.
  count = 0;
  if (profile == nullptr || n < 1) return status = 0;
  for (int i = 0; i < n; ++i) count += profile[i] != -1;
  // Too few samples to judge jumps. The profile and its count go back as they are, and the fit
  // still runs on them.
  if (count < 10) return status = 0;
  // The pixel unit for the jump limits and the smoothing window, scaled with resolution: a mean of
  // 300 gives 9, and low resolutions are held at 1 so that the limits do not become 0.
  const int u = std::max(1, static_cast<int>(MeanResolution(xResolution, yResolution) * 0.03 + 0.5));
  const std::size_t size = static_cast<std::size_t>(n);
  AnalysisBuffer<int> bBuffer = MakeAnalysisBuffer<int>(size), cBuffer = MakeAnalysisBuffer<int>(size);
  if (!bBuffer || !cBuffer) return status = -1;
  int* b = bBuffer.get();
  int* c = cBuffer.get();
  // Filling and smoothing happen on this copy. The profile is touched at the very end, so made-up
  // values cannot reach the regression.
  std::memcpy(b, profile, size * sizeof(int));
  auto sample = [&](int i) { return b[i] != -1; };

  // Pair jumps on the raw profile.
  for (int i = n - 2; i >= 0; --i)
    if (sample(i) && sample(i + 1) && std::abs(b[i + 1] - b[i]) > 2 * u) {
      b[i] = b[i + 1] = -1;
      // Sample i has just been struck out, so the next pair down, which shares it, could not be
      // tested anyway and is skipped.
      --i;
    }
  int first = 0, last = n - 1;
  while (first < n && !sample(first)) ++first;
  while (last >= 0 && !sample(last)) --last;
  // A stretch too short for the later tests returns before anything is written back, so the
  // profile also keeps the jump pairs marked in b.
  if (first >= n || last < first + 10 || first >= last - 2 * u) return status = 0;

  // The gaps between first and last filled by linear interpolation.
  for (int i = first + 1; i < last; ++i) {
    if (sample(i)) continue;
    // The search needs no bound: the loop stays below last, and last is a sample. In the same way
    // i - 1 is a sample or an already filled gap, because the loop starts after first.
    int j = i;
    while (!sample(j)) ++j;
    const double step = static_cast<double>(b[j] - b[i - 1]) / static_cast<double>(j - i + 1);
    const int base = b[i - 1];
    // With 10 before the gap, 16 after it and two missing positions, the step is 6 / 3 = 2 and the
    // gap becomes 12 and 14.
    for (int k = 0; i + k < j; ++k) b[i + k] = static_cast<int>(base + (k + 1) * step + 0.5);
    i = j;
  }

  // Moving average over 2u + 1 samples, the window shrinking at the ends.
  std::memcpy(c, b, size * sizeof(int));
  // The sums read c, the unsmoothed values; reading b would feed averages already written back
  // into later ones. With u = 9 the first position averages 10 samples and an inner one 19.
  for (int i = first; i <= last; ++i) {
    const int lo = i <= first + u ? first : i - u;
    const int hi = i >= last - u + 1 ? last : i + u;
    double sum = 0.0;
    for (int j = lo; j <= hi; ++j) sum += c[j];
    b[i] = static_cast<int>(sum / (hi - lo + 1) + 0.5);
  }

  // Jumps over 2 to 5 samples on the smoothed profile; marks (-1) of one
  // test take part in the comparisons of the next.
  auto monotone = [&](int i, int span) {
    // True for strictly rising or strictly falling values over the span; one equal pair is enough
    // to make it false.
    bool up = true, down = true;
    for (int j = i; j < i + span - 1; ++j) {
      up = up && b[j] < b[j + 1];
      down = down && b[j] > b[j + 1];
    }
    return up || down;
  };
  // The limit grows with the span: for u = 9 it is 18 over two samples and 45 over five. A wide
  // span must also be monotone, so a mere wobble whose ends lie far apart is spared.
  for (int span = 2; span <= 5; ++span) {
    const int limit = span * u;
    for (int i = last - (span - 1); i >= first; --i) {
      if (std::abs(b[i + span - 1] - b[i]) <= limit) continue;
      if (span > 2 && !monotone(i, span)) continue;
      for (int j = i; j < i + span; ++j) b[j] = -1;
      --i;
    }
  }

  // Only the longest clean run stays.
  int runStart = -1, runEnd = -1;
  for (int i = first; i <= last;) {
    if (!sample(i)) {
      ++i;
      continue;
    }
    int j = i;
    while (j <= last && sample(j)) ++j;
    // Runs are half open, from runStart up to but not including runEnd. The strict comparison
    // keeps the first of several runs of equal length.
    if (j - i > runEnd - runStart) {
      runStart = i;
      runEnd = j;
    }
    i = j;
  }
  // A count of 0 makes the fit return slope 0 without reading the profile, which is left as it
  // came in.
  if (runEnd - runStart < 10) {
    count = 0;
    return status = 0;
  }
  for (int i = first; i <= last; ++i)
    if (i < runStart || i >= runEnd) b[i] = -1;

  // A step inside a long run: the shorter side goes with it.
  const int w = 4 * u + 2;
  // For u = 9, w is 38 and the run must be longer than 114 samples. That leaves room for a window
  // of w samples with at least w more on either side, so both sides have something to compare
  // with.
  if (runEnd - runStart > 3 * w) {
    int k = -1, largest = -1;
    for (int j = runStart + w; j <= runEnd - 2 * w; ++j) {
      const int d = std::abs(b[j + w] - b[j]);
      if (d > largest) {
        largest = d;
        k = j;
      }
    }
    if (k >= 0 && largest > 2 * u) {
      // Mean absolute change between neighbours. It reads one element past its upper index, which
      // is why the call for the far side stops at runEnd - 2.
      auto meanDifference = [&](int from, int to) {  // j = from ... to
        if (to < from) return 0.0;
        double sum = 0.0;
        for (int j = from; j <= to; ++j) sum += std::abs(b[j + 1] - b[j]);
        return sum / (to - from + 1);
      };
      const double before = meanDifference(runStart, k - 1);
      const double after = meanDifference(k + w, runEnd - 2);
      const double step = meanDifference(k, k + w - 1);
      // Steepness alone is no reason to cut. On a steady slope the window changes as fast as both
      // sides and stays; a step changes much faster than either of them.
      if (step > 2.58 * before && step > 2.58 * after) {
        // With runStart 0, runEnd 300, w 38 and k 100 there are 100 samples before the step and
        // 161 after it, so positions 0 to 137 go: the shorter side together with the window. On
        // equal sides the later one goes.
        const int beforeCount = k - runStart, afterCount = std::max(runEnd - 1 - (k + w), 0);
        const int from = beforeCount < afterCount ? runStart : k;
        const int to = beforeCount < afterCount ? k + w : runEnd;
        for (int j = from; j < to; ++j) b[j] = -1;
      }
    }
  }

  // Removals are carried over to the real samples and the survivors counted. Positions that were
  // empty in the profile stay empty even though b holds an interpolated value there.
  count = 0;
  for (int i = 0; i < n; ++i) {
    if (profile[i] == -1) continue;
    if (b[i] == -1)
      profile[i] = -1;
    else
      ++count;
  }
  return status = 0;
}

// For callers that have no use for the intercept; the fit and its changes to the profile are the
// same.
int ScanBedAnalysis::LinearRegress_StdOutliers_Iteratively(int* profile, int n, double& slope, int& count,
                                                           double& variance) {
  double intercept = 0.0;
  return LinearRegress_StdOutliers_Iteratively(profile, n, slope, intercept, count, variance);
}

// Least squares line through the samples that are not -1, refitted after each rejection of
// outliers. The profile is changed in place, so a caller that needs the original must copy it
// first. On success with no samples left, slope, intercept, count and variance are 0.
int ScanBedAnalysis::LinearRegress_StdOutliers_Iteratively(int* profile, int n, double& slope, double& intercept,
                                                           int& count, double& variance) {
  slope = intercept = variance = 0.0;
  if (CheckForDiscontinuities(profile, n, count) == -1) return -1;
  if (count == 0) return status = 0;
  double limit = 0.5;
  int k = 0;
  // Another pass follows only when the last one rejected a sample, so the number of samples
  // shrinks each time and the loop must end.
  for (;;) {
    double sx = 0.0, sy = 0.0;
    k = 0;
    for (int i = 0; i < n; ++i)
      if (profile[i] != -1) {
        sx += i;
        sy += profile[i];
        ++k;
      }
    if (k == 0) break;
    const double mx = sx / k, my = sy / k;
    double sxx = 0.0, sxy = 0.0;
    for (int i = 0; i < n; ++i)
      if (profile[i] != -1) {
        sxx += (i - mx) * (i - mx);
        sxy += (i - mx) * (profile[i] - my);
      }
    // A single sample has no spread along i; the slope then keeps its earlier value instead of
    // being divided by zero.
    if (sxx != 0.0) slope = sxy / sxx;
    intercept = my - slope * mx;
    double squares = 0.0;
    for (int i = 0; i < n; ++i)
      if (profile[i] != -1) {
        const double r = slope * i + intercept - profile[i];
        squares += r * r;
      }
    const double v = k > 1 ? squares / (k - 1) : squares;
    // A squared residual may be up to 3.8416 (1.96 squared) times the variance. The floor of 0.5
    // keeps samples within about 0.7 pixel of the line, so that plain pixel rounding on a nearly
    // perfect edge is not rejected step by step.
    limit = std::max(3.8416 * v, 0.5);
    bool rejected = false;
    for (int i = 0; i < n; ++i)
      if (profile[i] != -1) {
        // Residuals are measured against the line of this pass throughout; the gaps made here take
        // effect in the next pass.
        const double r = slope * i + intercept - profile[i];
        if (r * r > limit) {
          profile[i] = -1;
          rejected = true;
        }
      }
    if (!rejected || k <= 2) break;
  }
  count = k;
  // Undoes the factor, so the result is the variance of the last pass but not less than 0.5 /
  // 3.8416, about 0.13.
  variance = limit / 3.8416;
  return status = 0;
}

// ---- Edge-profile estimators ------------------------------------------------

int ScanBedAnalysis::DetermineSkewAngleOfScratchpad(unsigned char* pad, int width, int height, double& skew,
                                                    bool& reliable) {
  skew = 0.0;
  if (width < 1 || height < 1) return status = 0;
  reliable = false;
  if (pad == nullptr) return status = 0;
  EdgeFits fits;
  if (FitEdges(*this, pad, width, height, 0, fits) == -1) return status = -1;
  DropDisagreeingEdges(fits);
  double sum = 0.0, mean = 0.0;
  bool used[4];
  AverageEdges(fits, sum, mean, used);
  // The averaged edges must weigh at least as much as the mean resolution, or 10 if that is
  // larger; below this the skew stays 0 and unreliable.
  const double minWeight = std::max(MeanResolution(xResolution, yResolution), 10);
  if (sum < minWeight || sum < 1e-6) return status = 0;
  skew = mean;
  // The weight needed grows with the pad, but by a smaller share for large pads. At 600 by 400
  // with minWeight 100, t starts at 700, falls in the 5 to 10 times band and becomes 630; a sum of
  // 630 or more is then reliable.
  double t = 0.7 * (static_cast<double>(width) + static_cast<double>(height));
  if (t >= 20 * minWeight)
    t *= 0.75;
  else if (t >= 10 * minWeight)
    t *= 0.8;
  else if (t >= 5 * minWeight)
    t *= 0.9;
  reliable = sum >= t;
  return status = 0;
}

// edgeMask works both ways: on entry it names the edges whose samples on the pad border are to be
// ignored, on return the edges that carry weight. A caller that reuses the variable for another
// pad must set it again. skew is 0 and weight 0 when no edge qualifies.
int ScanBedAnalysis::DeterminePrioritizedSkewAngleOfScratchpad(unsigned char* pad, int width, int height,
                                                               double& skew, int& weight, int& edgeMask,
                                                               int& bottomWeight, int& topWeight, int& leftWeight,
                                                               int& rightWeight, bool usedEdgesOnly) {
  skew = 0.0;
  weight = bottomWeight = topWeight = leftWeight = rightWeight = 0;
  if (width < 1 || height < 1 || pad == nullptr) {
    edgeMask = 0;
    return status = 0;
  }
  // The mask taken apart from the top bit down.
  int rest = edgeMask, border = 0;
  // For values 0 to 15 this equals a bit test: 10 yields 8 (bottom), leaves 2, skips 4 and yields
  // 2 (left).
  for (int bit : kEdgeBit)
    if (rest > bit - 1) {
      border |= bit;
      rest -= bit;
    }
  edgeMask = 0;
  EdgeFits fits;
  if (FitEdges(*this, pad, width, height, border, fits) == -1) return status = -1;
  for (int e = 0; e < 4; ++e) {
    const double dimension = e == LEFT || e == RIGHT ? height : width;
    // Since the weight is at most k * k / n, an edge needs roughly 71 percent of its positions to
    // stay in. This comes before the disagreement test, where an edge already at 0 cannot push out
    // its opposite.
    if (fits.weight[e] < 0.5 * dimension) fits.weight[e] = 0.0;
  }
  DropDisagreeingEdges(fits);
  double sum = 0.0, mean = 0.0;
  bool used[4];
  AverageEdges(fits, sum, mean, used);
  skew = sum >= 1e-6 ? mean : 0.0;
  weight = RoundedValue(sum);
  int* weights[4] = {&bottomWeight, &topWeight, &leftWeight, &rightWeight};
  for (int e = 0; e < 4; ++e) {
    *weights[e] = RoundedValue(fits.weight[e]);
    // With usedEdgesOnly the mask holds just the edges that went into the mean; otherwise it also
    // includes edges of the lighter pair that still have weight.
    if (usedEdgesOnly ? used[e] : fits.weight[e] >= 1e-6) edgeMask |= kEdgeBit[e];
  }
  return status = 0;
}

// ---- Blob-centroid estimators -----------------------------------------------

int ScanBedAnalysis::FindSkewForAmorphousNonsolidRegion(unsigned char* pad, int width, int height, double& skew,
                                                        bool& found) {
  std::vector<double> xs, ys;
  if (BlobCentroids(*this, pad, width, height, xs, ys) == -1) return status = -1;
  // With too few blobs, skew and found keep the values the caller gave them.
  if (xs.empty()) return status = 0;
  int histogram[kBins] = {}, smoothed[kBins] = {};
  const std::size_t n = xs.size();
  // Blobs in a row of text line up, so the directions of their pairs pile up at the skew, while
  // unrelated pairs spread over the histogram. The number of pairs grows with the square of n.
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i + 1; j < n; ++j) AddPair(histogram, xs[j] - xs[i], ys[j] - ys[i]);
  GenerateSmoothedHistogram(histogram, smoothed, kBins, 2);
  int first = 0, last = 0;
  if (!FindPlateau(smoothed, first, last)) {
    found = false;
    return status = 0;
  }
  // At most five bins, one degree from the first to the last; a broader or split peak does not fix
  // an angle.
  found = last - first <= 4;
  if (found) skew = PlateauSkew(first, last);
  return status = 0;
}

// Finds the skew from pair directions as above, but on a subset of the pairs, then weighs it by
// how well close neighbours agree with it. Callers should look at weight: it is 0 when there was
// no usable peak, and skew is then left unchanged.
int ScanBedAnalysis::FindPrioritizedSkewForAmorphousNonsolidRegion(unsigned char* pad, int width, int height,
                                                                   double& skew, int& weight, int& horizontalWeight,
                                                                   int& verticalWeight) {
  weight = horizontalWeight = verticalWeight = 0;
  std::vector<double> xs, ys;
  if (BlobCentroids(*this, pad, width, height, xs, ys) == -1) return status = -1;
  if (xs.empty()) return status = 0;
  const std::size_t n = xs.size();
  int histogram[kBins] = {}, h[kBins] = {};
  ForEachSparsePair(n, [&](std::size_t i, std::size_t j) { AddPair(histogram, xs[j] - xs[i], ys[j] - ys[i]); });
  GenerateSmoothedHistogram(histogram, h, kBins, 2);
  int first = 0, last = 0;
  if (!FindPlateau(h, first, last) || last - first > 4) return status = 0;
  skew = PlateauSkew(first, last);

  // Near pairs whose direction falls in a window around the plateau, wider
  // for closer pairs, whose angles are less precise.
  const int res = MeanResolution(xResolution, yResolution);
  const int rHalf = RoundedValue(0.5 * res), r1 = RoundedValue(res), r1Half = RoundedValue(1.5 * res),
            r2 = RoundedValue(2.0 * res);
  int nearPairs = 0, horizontalPairs = 0, verticalPairs = 0, horizontalIn = 0, verticalIn = 0;
  ForEachSparsePair(n, [&](std::size_t i, std::size_t j) {
    const double dx = xs[j] - xs[i], dy = ys[j] - ys[i];
    const int ax = AbsoluteValue(dx), ay = AbsoluteValue(dy);
    if (ax > r2 || ay > r2) return;
    ++nearPairs;
    // The reach halves as distance grows. At resolution 200, a pair 150 apart across and 10 down
    // gets 8 bins; with a plateau at 180 to 181 it counts as inside from bin 172 to 189.
    const int reach = ax > r1Half || ay > r1Half ? 2 : ax > r1 || ay > r1 ? 4 : ax > rHalf || ay > rHalf ? 8 : 16;
    const int bin = PairBin(dx, dy);
    const bool in = bin >= first - reach && bin <= last + reach;
    // Pairs with equal distances both ways belong to neither direction but still count in
    // nearPairs.
    if (ax > ay) {
      ++horizontalPairs;
      horizontalIn += in;
    } else if (ax < ay) {
      ++verticalPairs;
      verticalIn += in;
    }
  });

  // The pairs expected in the window by chance come off both counts.
  int hmin = h[0];
  std::int64_t hsum = 0;
  for (int b = 0; b < kBins; ++b) {
    hmin = std::min(hmin, h[b]);
    hsum += h[b];
  }
  // Scales counts of the smoothed histogram down to the number of near pairs, because the
  // background level is read from the former and subtracted from the latter.
  const double ratio = hsum > 0 ? static_cast<double>(nearPairs) / static_cast<double>(hsum) : 0.0;
  if (hmin > 0) {
    // The lowest bin serves as background level, and its share is split evenly between the two
    // directions. With hmin 6, a plateau of 5 bins and a ratio of 0.2, 30 / 2 = 15 gives t = 3.
    const int halfArea = (hmin * (last - first + 1)) / 2;
    const int t = RoundedValue(ratio * halfArea);
    horizontalIn -= t;
    verticalIn -= t;
    // A count below zero is raised to 0 and the other raised by the same amount, which keeps their
    // difference: 10 and -2 become 12 and 0.
    if (verticalIn < 0) {
      horizontalIn -= verticalIn;
      verticalIn = 0;
    }
    if (horizontalIn < 0) {
      verticalIn -= horizontalIn;
      horizontalIn = 0;
    }
  }
  const double hFrac = horizontalPairs > 0 ? static_cast<double>(horizontalIn) / horizontalPairs : 0.0;
  const double vFrac = verticalPairs > 0 ? static_cast<double>(verticalIn) / verticalPairs : 0.0;

  bool dominant = false;
  // One direction with ten times the pairs of the other settles the matter at full weight, twice
  // the pad's dimension, without the histogram test below: 40 against 3 passes, since 40 is at
  // least 30.
  if (horizontalIn >= RoundedValue(10.0 * verticalIn)) {
    horizontalWeight = weight = 2 * width;
    verticalWeight = 0;
    dominant = true;
  }
  if (verticalIn >= RoundedValue(10.0 * horizontalIn)) {
    horizontalWeight = 0;
    verticalWeight = weight = 2 * height;
    dominant = true;
  }
  if (dominant) return status = 0;

  // How clearly the histogram falls away from the peak outside W2.
  const int lo = std::clamp(first - 2, 0, kBins), hi = std::clamp(last + 2, 0, kBins);
  int steps = 0, falls = 0, rises = 0;
  double fallSum = 0.0, riseSum = 0.0;
  // d is the inner bin minus the outer one, so a positive value means the histogram drops on the
  // way out from the peak.
  auto step = [&](int d) {
    ++steps;
    if (d > 0) {
      ++falls;
      fallSum += d;
    } else if (d < 0) {
      ++rises;
      riseSum -= d;
    }
  };
  // Both walks move outwards and compare bins two apart; the lower bounds and the end at bin 360
  // keep the outer index inside the histogram.
  for (int i = lo - 1; i >= 2; --i) step(h[i] - h[i - 2]);
  for (int i = hi + 2; i <= 360; ++i) step(h[i - 2] - h[i]);
  const double meanFall = falls > 0 ? fallSum / falls : 0.0, meanRise = rises > 0 ? riseSum / rises : 0.0;
  // Three shares between 0 and 1: the size of falls against rises, the falls among the steps
  // taken, and the falls among steps that change. Flat stretches lower the second but not the
  // third.
  const double s1 = meanFall + meanRise > 1e-6 ? meanFall / (meanFall + meanRise) : 0.0;
  const double s2 = steps > 0 ? static_cast<double>(falls) / steps : 0.0;
  const double s3 = falls + rises > 0 ? static_cast<double>(falls) / (falls + rises) : 0.0;

  // Fractions 0.6 and 0.2 give 0.4 / 0.8 = 0.5. Shares adding up to 2.4 contribute another 0.8,
  // and the cap turns 1.3 into 1, the full weight. Shares adding up to less than 2 contribute
  // nothing.
  double c = hFrac + vFrac > 1e-6 ? std::fabs(hFrac - vFrac) / (hFrac + vFrac) : 0.0;
  if (s1 + s2 + s3 >= 2.0) c += (s1 + s2 + s3) / 3.0;
  c = std::min(c, 1.0);
  if (hFrac >= vFrac)
    horizontalWeight = RoundedValue(c * 2.0 * width);
  else
    verticalWeight = RoundedValue(c * 2.0 * height);
  weight = horizontalWeight + verticalWeight;
  return status = 0;
}

// ---- Text-kernel projection check -------------------------------------------

int ScanBedAnalysis::DetermineTextProjectionCharacteristicsForAGivenSkew(double skew, int& extent, int& peakWidth,
                                                                         double& peakSpread, double& topTwoFraction,
                                                                         int& peakCount, unsigned char* pad,
                                                                         int width, int height, int orientation) {
  extent = peakWidth = peakCount = 0;
  peakSpread = topTwoFraction = 0.0;
  const double t = std::tan(skew);
  if (pad == nullptr || width < 1 || height < 1 || !std::isfinite(t)) return status = 0;
  // Across: line k meets column x at row Y0(x) + k; down: it meets row y at
  // column X0(y) + k. `along` is the dimension the lines run along.
  const bool down = ((orientation % 180) + 180) % 180 == 90;
  const double W = width, H = height;
  // Offsets of the lines through the four pad corners; their range covers the whole pad. For 100
  // by 20 pixels across with t = 0.1 they are 0, -10, 20 and 10, so 30 lines run from offset -10
  // to 20.
  const double corners[4] = {0.0, down ? W : -t * W, down ? t * H : H, down ? W + t * H : H - t * W};
  const double cMin = *std::min_element(corners, corners + 4), cMax = *std::max_element(corners, corners + 4);
  const int lo = RoundedValue(cMin);
  const int n = RoundedValue(cMax) - lo;
  if (n < 1) return status = 0;
  AnalysisBuffer<PROJECTION_LINE> lines = MakeAnalysisBuffer<PROJECTION_LINE>(static_cast<std::size_t>(n));
  if (!lines) return status = -1;
  for (int k = 0; k < n; ++k) lines[k] = PROJECTION_LINE{0, 0, 0.0};
  const int along = down ? height : width, across = down ? width : height;
  for (int i = 0; i < along; ++i) {
    // Where the first line crosses the middle of this column or row. The sign of t flips for text
    // running down, matching the angle convention of the edge fits.
    const int base = static_cast<int>(lo + 0.5 + (down ? -t : t) * (i + 0.5));
    // Clipped to the pad and to the lines there are, so j - base stays between 0 and n - 1.
    const int from = std::max(0, base), to = std::min(across, base + n);
    for (int j = from; j < to; ++j) {
      PROJECTION_LINE& line = lines[j - base];
      ++line.npixels;
      const unsigned char value = down ? pad[PixelAt(j, i, width)] : pad[PixelAt(i, j, width)];
      line.nblackpixels += value == dataLabel;
    }
  }
  // Lines that miss the pad have no pixels; they keep the fraction 0 instead of dividing by zero.
  for (int k = 0; k < n; ++k)
    if (lines[k].npixels > 0) lines[k].pctblackpixels = static_cast<double>(lines[k].nblackpixels) / lines[k].npixels;

  if (CountPeaksInProjectionArray(lines.get(), n, peakCount, true) == -1) return -1;
  int firstData = -1, lastData = -1, m = 0;
  for (int k = 0; k < n; ++k) {
    if (lines[k].nblackpixels > 0) {
      if (firstData < 0) firstData = k;
      lastData = k;
    }
    if (lines[k].nblackpixels > lines[m].nblackpixels) m = k;
  }
  extent = firstData < 0 ? 0 : lastData - firstData + 1;
  const int top = lines[m].nblackpixels;
  if (top <= 0) return status = 0;

  // The peak takes in the neighbouring lines that hold at least 12.25 percent of its count, so for
  // a top of 400 it ends where a line has fewer than 49. The minimum of 1 stops it at empty lines.
  const int cut = std::max(1, RoundedValue(0.1225 * top));
  int left = m, right = m + 1;
  while (left > 0 && lines[left - 1].nblackpixels >= cut) --left;
  while (right < n && lines[right].nblackpixels >= cut) ++right;
  peakWidth = right - left;
  double sum = 0.0, moment = 0.0;
  for (int j = left; j < right; ++j) {
    sum += lines[j].nblackpixels;
    moment += static_cast<double>(j) * lines[j].nblackpixels;
  }
  if (sum > 0.0) {
    // Mean distance of the peak's pixels from their weighted centre, in lines. Counts 10, 20 and
    // 10 give 20 / 40 = 0.5; a sharper peak gives less.
    const double centre = moment / sum;
    double spread = 0.0;
    for (int j = left; j < right; ++j) spread += lines[j].nblackpixels * std::fabs(j - centre);
    peakSpread = spread / sum;
  }
  int second = -1;
  for (int k = 0; k < n; ++k)
    if (k != m && (second < 0 || lines[k].nblackpixels > lines[second].nblackpixels)) second = k;
  // The two lines are picked by pixel count but add up their fractions, so the result can reach 2.
  // The second line may lie anywhere, not just beside the first.
  topTwoFraction = lines[m].pctblackpixels;
  if (second >= 0 && lines[second].nblackpixels > 0) topTwoFraction += lines[second].pctblackpixels;
  return status = 0;
}

// Gives each candidate angle one rank per measure and adds them up, so the four measures have
// equal say whatever their units. The lowest sum is best: small extent, narrow peak, little
// spread, dense top lines. With fewer than two candidates or a null array, nothing is written.
int ScanBedAnalysis::RankAllSkewEvaluationCandidatesBasedOnTextProjectionCharacteristics(
    int* rankSum, int* extent, int* peakWidth, double* peakSpread, double* topTwoFraction, int n) {
  if (n < 2 || rankSum == nullptr || extent == nullptr || peakWidth == nullptr || peakSpread == nullptr ||
      topTwoFraction == nullptr)
    return status = 0;
  std::fill(rankSum, rankSum + n, 0);
  std::vector<char> ranked(static_cast<std::size_t>(n));
  // Dense ranks from 0: `better(a, b)` orders the values, `same(v, best)`
  // says whether v shares the best remaining value's rank.
  auto rank = [&](auto value, auto better, auto same) {
    std::fill(ranked.begin(), ranked.end(), 0);
    // Each round ranks at least the best remaining value, so left reaches 0. Values 5, 7, 5 get
    // ranks 0, 1, 0.
    for (int r = 0, left = n; left > 0; ++r) {
      int best = -1;
      for (int i = 0; i < n; ++i)
        if (!ranked[i] && (best < 0 || better(value(i), value(best)))) best = i;
      const auto bestValue = value(best);
      for (int i = 0; i < n; ++i)
        if (!ranked[i] && same(value(i), bestValue)) {
          ranked[i] = 1;
          rankSum[i] += r;
          --left;
        }
    }
  };
  auto less = [](auto a, auto b) { return a < b; };
  auto equal = [](auto a, auto b) { return a == b; };
  rank([&](int i) { return extent[i]; }, less, equal);
  rank([&](int i) { return peakWidth[i]; }, less, equal);
  // Nearness is measured from the round's best value and does not chain: 1.0 and 1.0000008 share a
  // rank, while 1.0000016 opens the next.
  rank([&](int i) { return peakSpread[i]; }, less, [](double v, double best) { return v < best + 1e-6; });
  rank([&](int i) { return topTwoFraction[i]; }, [](double a, double b) { return a > b; },
       [](double v, double best) { return v > best - 1e-6; });
  return status = 0;
}

// Checks the skew stored in the first region against a line fitted through its ink. If they agree
// within a quarter degree, nothing changes; otherwise a projection search replaces kernel.skew.
// verified becomes true only when that search has run and its result is stored, so false also
// covers agreement and unsuitable input.
int ScanBedAnalysis::VerifyAccurateSkewEstimateForTextKernel(unsigned char* sourcePad, unsigned char* regionMask,
                                                             int width, int height, bool& verified) {
  verified = false;
  if (regions == nullptr || regionCount < 1 || regions[0] == nullptr || sourcePad == nullptr ||
      regionMask == nullptr)
    return status = 0;
  ScanBedRegion& kernel = *regions[0];
  const int kw = kernel.xMax - kernel.xMin, kh = kernel.yMax - kernel.yMin;
  if (kw < 1 || kh < 1 || kernel.xMin < 0 || kernel.yMin < 0 || kernel.yMax > height || kernel.xMax > width)
    return status = 0;
  // The longer side must be at least four times the shorter; a squarer box gives no dependable
  // centre line.
  if (std::max(kw, kh) < 4.0 * std::min(kw, kh)) return status = 0;

  const std::size_t size = static_cast<std::size_t>(kw) * static_cast<std::size_t>(kh);
  AnalysisBuffer<unsigned char> pad = MakeAnalysisBuffer<unsigned char>(size);
  if (!pad) return status = -1;
  // Pixels outside the region mask stay clear, so ink of neighbours inside the same box does not
  // bend the centre line or fill the projection.
  std::memset(pad.get(), clearLabel, size);
  for (int y = kernel.yMin; y < kernel.yMax; ++y)
    for (int x = kernel.xMin; x < kernel.xMax; ++x)
      if (regionMask[PixelAt(x, y, width)] != clearLabel)
        pad[PixelAt(x - kernel.xMin, y - kernel.yMin, kw)] = sourcePad[PixelAt(x, y, width)];

  // The centre line of the text: the mean position of each column (row).
  const int orientation = ((kernel.orientation % 180) + 180) % 180;
  const bool down = orientation == 90;
  const int along = down ? kh : kw, across = down ? kw : kh;
  AnalysisBuffer<int> centre = MakeAnalysisBuffer<int>(static_cast<std::size_t>(along));
  if (!centre) return status = -1;
  for (int i = 0; i < along; ++i) {
    double sum = 0.0;
    int count = 0;
    for (int j = 0; j < across; ++j) {
      const unsigned char v = down ? pad[PixelAt(j, i, kw)] : pad[PixelAt(i, j, kw)];
      if (v == clearLabel) continue;
      sum += j;
      ++count;
    }
    // Empty columns get -1, the gap mark of the line fit.
    centre[i] = count > 0 ? RoundedValue(sum / count) : -1;
  }
  double slope = 0.0, variance = 0.0;
  int kept = 0;
  if (LinearRegress_StdOutliers_Iteratively(centre.get(), along, slope, kept, variance) == -1) return -1;
  const double e = down ? -std::atan(slope) : std::atan(slope);
  const double s = kernel.skew;
  if (std::fabs(e - s) < kQuarterDegree) return status = 0;

  // The search reaches four times the larger angle in quarter-degree steps. For 3 degrees and 1
  // degree, K is 4 * 12 = 48, which is 97 candidates over 12 degrees either way. The clamp keeps
  // the reach between 10 and 45 degrees.
  int K = 4 * std::max(RoundedValue(std::fabs(e) / kQuarterDegree), RoundedValue(std::fabs(s) / kQuarterDegree));
  if (std::fabs(e) > kEleven25Degrees || std::fabs(s) > kEleven25Degrees) K = 180;
  K = std::clamp(K, 40, 180);
  const int count = 2 * K + 1;
  std::vector<int> rankSum(count), extent(count), peakWidth(count), peaks(count);
  std::vector<double> spread(count), topTwo(count), theta(count);
  for (int i = 0; i < count; ++i) {
    // Index K is exactly 0, so the unrotated position is among the candidates.
    theta[i] = (i - K) * kQuarterDegree;
    if (DetermineTextProjectionCharacteristicsForAGivenSkew(theta[i], extent[i], peakWidth[i], spread[i], topTwo[i],
                                                            peaks[i], pad.get(), kw, kh, orientation) == -1)
      return -1;
  }
  RankAllSkewEvaluationCandidatesBasedOnTextProjectionCharacteristics(rankSum.data(), extent.data(),
                                                                      peakWidth.data(), spread.data(), topTwo.data(),
                                                                      count);
  // The candidate of rankSum `best` among those `eligible` nearest to e, the
  // lower angle on ties; -1 when none is eligible.
  auto nearest = [&](int best, auto eligible) {
    int chosen = -1;
    for (int i = 0; i < count; ++i)
      if (eligible(i) && rankSum[i] == best &&
          (chosen < 0 || std::fabs(theta[i] - e) < std::fabs(theta[chosen] - e)))
        chosen = i;
    return chosen;
  };
  const int best = *std::min_element(rankSum.begin(), rankSum.end());
  // Peak count of the first candidate with the best sum. It stands when the result stays 0 and is
  // replaced below when a candidate is chosen.
  int bestPeaks = peaks[std::find(rankSum.begin(), rankSum.end(), best) - rankSum.begin()];
  bool nearZero = false;
  // If a best-ranked candidate lies within half a degree of zero, the result is 0, even when
  // another with the same sum lies closer to the fitted line.
  for (int i = 0; i < count; ++i) nearZero = nearZero || (rankSum[i] == best && std::fabs(theta[i]) < kHalfDegreeAndMargin);
  double result = 0.0;
  if (!nearZero) {
    // best is the minimum of rankSum, so a candidate with it exists and the index is valid.
    const int chosen = nearest(best, [](int) { return true; });
    result = theta[chosen];
    bestPeaks = peaks[chosen];
  }
  verified = true;

  // One line of text: only the candidates close to the regression count.
  if (std::fabs(result - e) > kNineTenthsDegree && bestPeaks == 1) {
    // If the search says 5 degrees and the line fit 1 degree, only candidates from 0.25 to 1.75
    // degrees are compared, and the lowest sum among them wins.
    auto close = [&](int i) { return std::fabs(theta[i] - e) <= kNineTenthsDegree; };
    int m = -1;
    for (int i = 0; i < count; ++i)
      if (close(i) && (m < 0 || rankSum[i] < m)) m = rankSum[i];
    // m stays -1 when the fitted angle lies too far outside the searched range; the result of the
    // full search then stands.
    if (m >= 0) result = theta[nearest(m, close)];
  }
  kernel.skew = result;
  return status = 0;
}
