// Moving-average smoothing of histograms and profiles, the two largest-peak
// searches, and the peak walk that finds the peaks of a profile. The
// analyses use them on gray histograms, projection profiles and the
// histograms of their region statistics alike.
#pragma once

#include <algorithm>

#include "Dravik/mapkit/PolygonGeometry.h"

namespace mapkit {

// Moving average over the entries within `k` places of each entry (the
// window narrows at both ends). A `k` of n / 2 or more is lowered to
// n / 2 - 1; when that leaves `k` below 1 the output is a copy of the input.
// The int form stores the mean plus 0.5, truncated. Returns 0.
int SmoothHistogram(double* out, const double* in, int n, int k);
int SmoothHistogram(int* out, const int* in, int n, int k);

// Largest peak at or after bin `start`: the window of 3/16 of the bins with
// the largest sum (the earliest on ties), its first highest bin widened
// downhill both ways inside the window. The peak is lo ... hi - 1 and `mass`
// its share of the total count (0 when the total is below 0.5). Returns 0.
int FindSingleLargestPeakInHistogram(const double* histogram, int n, int start, int& lo, int& hi, double& mass);

// The same over the bins lo ... hi - 1 given on entry, on int counts.
int FindLargestPeakInHistogram(const int* histogram, int n, int& lo, int& hi, double& mass);

// Peak walk over v[lo ... hi - 1]. `flags` has one int per entry, all 0 on
// entry; the walk flags the positions its peaks take. A local maximum whose
// value is at least `seed` seeds a peak: the walk widens it both ways over
// unflagged positions down to 0.35 of its (rising) peak value. `onPeak(start,
// end)` gets every peak as the half-open range start ... end - 1.
template <typename Value, typename OnPeak>
void WalkPeaks(const Value* v, int lo, int hi, double seed, int* flags, OnPeak&& onPeak) {
  int i = lo;
  while (i < hi) {
    const bool rising = i == lo || v[i] >= v[i - 1];
    const bool falling = i == hi - 1 || v[i] >= v[i + 1];
    if (!rising || !falling || static_cast<double>(v[i]) < seed) {
      ++i;
      continue;
    }
    double p = static_cast<double>(v[i]);
    double c = 0.35 * p;
    int start = i;
    for (int j = i - 1; j >= lo && flags[j] == 0 && static_cast<double>(v[j]) >= c; --j) {
      flags[j] = 1;
      if (static_cast<double>(v[j]) > p) {
        p = static_cast<double>(v[j]);
        c = 0.35 * p;
      }
      start = j;
    }
    int end = i + 1;
    while (end < hi && static_cast<double>(v[end]) >= c && flags[end] == 0) {
      flags[end] = 1;
      if (static_cast<double>(v[end]) > p) {
        p = static_cast<double>(v[end]);
        c = 0.35 * p;
      }
      ++end;
    }
    onPeak(start, end);
    // The position ending the peak is never examined; the walk resumes where
    // the profile rises again.
    i = end + 1;
    while (i < hi && i > lo && static_cast<double>(v[i]) <= static_cast<double>(v[i - 1]) + 0.000001) ++i;
  }
}

// The half-width that smooths a profile without merging or splitting its
// peaks. Every half-width s = 0 ... factor is tried: the profile smoothed
// with s is walked (seed 0.1) and its peaks at least max(2 s, 2) wide are
// counted; s is accepted when it keeps at least as many peaks as the best so
// far and the narrowest is at least 0.6 of the widest (rounded). The last
// accepted s wins; when `factor` itself was not accepted and more than one
// peak was seen, a sixth of the best width is tried as well. `factor` below
// 1, n below 1 or null values: nothing changes. Returns 0, or -1 when the
// working arrays cannot be had (`factor` unchanged).
int DetermineOptimalSmoothingFactor(const double* values, int n, int& factor);

// The floor of the legitimate range of a projection profile: lines whose
// `npixels` is at most this are too short to count, min(round(0.1 × the
// greatest npixels), max(round(0.1 × meanResolution), 1)).
template <typename Line>
int LegitProjectionFloor(const Line* lines, int n, int meanResolution) {
  int greatest = 0;
  for (int i = 0; i < n; ++i) greatest = std::max(greatest, lines[i].npixels);
  return std::min(RoundedValue(0.1 * greatest), std::max(RoundedValue(0.1 * meanResolution), 1));
}

// The first longest run [first, end) of lines whose `npixels` lies above
// the floor; 0, 0 when there is none or n < 1. `Line` has an int
// `npixels`. Returns 0.
template <typename Line>
int FindMaxLegitRangeOfProjections(const Line* lines, int n, int meanResolution, int& first, int& end) {
  first = end = 0;
  if (lines == nullptr || n < 1) return 0;
  const int floor = LegitProjectionFloor(lines, n, meanResolution);
  int i = 0;
  while (i < n) {
    if (lines[i].npixels <= floor) {
      ++i;
      continue;
    }
    int j = i;
    while (j < n && lines[j].npixels > floor) ++j;
    if (j - i > end - first) {
      first = i;
      end = j;
    }
    i = j;
  }
  return 0;
}

}  // namespace mapkit
