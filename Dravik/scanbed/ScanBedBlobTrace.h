// Blobs of a scratchpad one after another, for the scan-bed files that
// measure blobs: each traced into an outline and scan-line segments and
// scrubbed from the pad, and the quarter-degree direction bin of a pair of
// blob centroids.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/scanbed/ScanBedSegmentWalk.h"

namespace scanbed_detail {

inline constexpr int kPairBins = 361;  // bin b: (b - 180) quarter degrees
inline constexpr double kQuarterDegreesPerRadian = 229.1831180523142;

// Traces the first `limit` `dataLabel` blobs of the width x height pad in
// the counting order of CountNumberOfScratchpadRegions, scrubbing each from
// the pad, and calls visit(segments) for each (segments over `height`
// rows). -1 when a blob traces into 4 or fewer vertices or fewer than 2
// segments, when memory runs out, or when visit returns -1.
template <typename Visit>
int TraceScratchpadBlobs(ScanBedAnalysis& a, unsigned char* pad, int width, int height, int limit, Visit visit) {
  int startRow = 0;
  std::vector<int> vx, vy;
  for (int b = 0; b < limit; ++b) {
    int n = 0;
    a.CountVerticesInScratchpad(startRow, pad, width, height, n);
    if (n <= 4) return -1;
    vx.resize(static_cast<std::size_t>(n));
    vy.resize(static_cast<std::size_t>(n));
    if (a.MakeVerticesFromScratchpad(startRow, pad, width, height, n, vx.data(), vy.data()) != 0) return -1;
    OwnedSegments segments;
    if (segments.Build(vx.data(), vy.data(), n, height) != 0 || segments.count < 2) return -1;
    if (visit(segments) == -1) return -1;
    a.ScrubRegionFromScratchpad(pad, width, height, segments.rowEnds, segments.values);
  }
  return 0;
}

// The pixels a blob's segments cover.
inline long long SegmentPixels(const OwnedSegments& s, int height) {
  long long size = 0;
  ForEachSegment(s.rowEnds, s.values, 0, height, [&](int, int x0, int x1) { size += x1 - x0; });
  return size;
}

// The quarter degrees of atan(t), rounded as RoundedValue rounds, for a
// ratio t within 0 ... 1. The skew estimators ask it for every pair of blobs,
// so it reads tables instead: the ratios at which the count steps up, and
// for each of 4096 equal cells of the ratios the count at the cell's start.
// The steps lie at least 1/229 apart, so a cell holds one step at most. Only
// a ratio so near a step that the tables and the arc tangent could part
// takes the arc tangent.
struct QuarterDegreeSteps {
  static constexpr int kCells = 4096;
  double at[180];              // at[k]: the ratio whose angle is k + 0.5 quarter degrees
  unsigned char first[kCells + 1];  // steps at or below the cell's first ratio
  QuarterDegreeSteps() {
    for (int k = 0; k < 180; ++k) at[k] = std::tan((k + 0.5) / kQuarterDegreesPerRadian);
    for (int c = 0, k = 0; c <= kCells; ++c) {
      const double start = static_cast<double>(c) / kCells;
      while (k < 180 && at[k] <= start) ++k;
      first[c] = static_cast<unsigned char>(k);
    }
  }
};
inline const QuarterDegreeSteps kQuarterDegreeSteps;

inline int QuarterDegreesOfRatio(double t) {
  const QuarterDegreeSteps& s = kQuarterDegreeSteps;
  const int cell = std::clamp(static_cast<int>(t * QuarterDegreeSteps::kCells), 0, QuarterDegreeSteps::kCells);
  int q = s.first[cell];
  if (q < 180 && t >= s.at[q]) ++q;
  const double below = q > 0 ? t - s.at[q - 1] : 1.0, above = q < 180 ? s.at[q] - t : 1.0;
  if (below < 1e-9 || above < 1e-9) return ScanBedAnalysis::RoundedValue(std::atan(t) * kQuarterDegreesPerRadian);
  return q;
}

// The quarter-degree bin of the direction between two centroids, taken
// against the nearer axis (so within 0 ... 360); 180 for an axis-parallel
// pair.
inline int PairBin(double dx, double dy) {
  if (std::fabs(dx) < 1e-6 || std::fabs(dy) < 1e-6) return 180;
  const bool same = (dx > 0) == (dy > 0);
  if (std::fabs(dx) >= std::fabs(dy)) {
    const int q = QuarterDegreesOfRatio(std::fabs(dy) / std::fabs(dx));
    return same ? 180 + q : 180 - q;
  }
  const int q = QuarterDegreesOfRatio(std::fabs(dx) / std::fabs(dy));
  return same ? 180 - q : 180 + q;
}

inline void AddPair(int* histogram, double dx, double dy) {
  const int bin = PairBin(dx, dy);
  if (bin >= 0 && bin < kPairBins) ++histogram[bin];
}

}  // namespace scanbed_detail
