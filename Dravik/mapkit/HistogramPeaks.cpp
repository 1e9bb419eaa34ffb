#include "Dravik/mapkit/HistogramPeaks.h"

#include "Dravik/toolkit/AnalysisAlloc.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace mapkit {

namespace {

// The clamped half-width, or -1 when the output is a plain copy.
int SmoothingHalfWidth(int n, int k) {
  if (k >= n / 2) k = n / 2 - 1;
  return k < 1 ? -1 : k;
}

template <typename Value, typename Sum, typename Store>
void Smooth(Value* out, const Value* in, int n, int k, Store store) {
  Sum sum = 0;
  // Window of entry 0: entries 0 ... k.
  for (int j = 0; j <= k && j < n; ++j) sum += in[j];
  for (int i = 0; i < n; ++i) {
    const int first = std::max(0, i - k);
    const int last = std::min(n - 1, i + k);
    out[i] = store(sum, last - first + 1);
    // Next window: the entry at i + k + 1 enters, the one at i - k leaves.
    if (i + k + 1 < n) sum += in[i + k + 1];
    if (i - k >= 0) sum -= in[i - k];
  }
}

template <typename Value>
double Total(const Value* h, int from, int to) {
  double s = 0.0;
  for (int i = from; i < to; ++i) s += static_cast<double>(h[i]);
  return s;
}

// Steps shared by both searches once the window [wlo, whi) is chosen: the
// peak bin, its widening, the clipping and the mass.
template <typename Value>
void PeakInWindow(const Value* h, int n, int wlo, int whi, int& lo, int& hi, double& mass) {
  wlo = std::clamp(wlo, 0, n);
  whi = std::clamp(whi, wlo, n);
  int peak = wlo;
  double best = 0.0;
  for (int i = wlo; i < whi; ++i) {
    if (static_cast<double>(h[i]) > best) {
      best = static_cast<double>(h[i]);
      peak = i;
    }
  }
  lo = peak;
  hi = peak + 1;
  while (lo - 1 >= wlo && h[lo - 1] <= h[lo]) --lo;
  while (hi < whi && h[hi] <= h[hi - 1]) ++hi;
  lo = std::clamp(lo, wlo, whi);
  hi = std::clamp(hi, lo, whi);
  const double total = Total(h, 0, n);
  mass = total >= 0.5 ? Total(h, lo, hi) / total : 0.0;
}

int PeakWindowWidth(int n) {
  const int w = static_cast<int>(n * 1.5 * 0.125);
  return std::clamp(w, 1, n);
}

// Start of the window of `w` bins with the largest sum among the windows
// starting at from ... last; the earliest wins a tie.
template <typename Value>
int BestWindow(const Value* h, int from, int last, int w) {
  int best = from;
  double bestSum = Total(h, from, from + w);
  for (int s = from + 1; s <= last; ++s) {
    const double sum = Total(h, s, s + w);
    if (sum > bestSum) {
      bestSum = sum;
      best = s;
    }
  }
  return best;
}

}  // namespace

int SmoothHistogram(double* out, const double* in, int n, int k) {
  if (out == nullptr || in == nullptr || n < 1) return 0;
  k = SmoothingHalfWidth(n, k);
  if (k < 0) {
    if (out != in) std::memmove(out, in, static_cast<std::size_t>(n) * sizeof(double));
    return 0;
  }
  Smooth<double, double>(out, in, n, k, [](double sum, int count) { return sum / count; });
  return 0;
}

int SmoothHistogram(int* out, const int* in, int n, int k) {
  if (out == nullptr || in == nullptr || n < 1) return 0;
  k = SmoothingHalfWidth(n, k);
  if (k < 0) {
    if (out != in) std::memmove(out, in, static_cast<std::size_t>(n) * sizeof(int));
    return 0;
  }
  Smooth<int, std::int64_t>(out, in, n, k, [](std::int64_t sum, int count) {
    return static_cast<int>(static_cast<double>(sum) / count + 0.5);
  });
  return 0;
}

int FindSingleLargestPeakInHistogram(const double* histogram, int n, int start, int& lo, int& hi, double& mass) {
  lo = hi = 0;
  mass = 0.0;
  if (n < 1 || histogram == nullptr) return 0;
  const int w = PeakWindowWidth(n);
  start = std::max(start, 0);
  if (start + w > n) return 0;
  const int best = BestWindow(histogram, start, n - w, w);
  PeakInWindow(histogram, n, best, best + w, lo, hi, mass);
  return 0;
}

int FindLargestPeakInHistogram(const int* histogram, int n, int& lo, int& hi, double& mass) {
  const int from = lo;
  const int to = hi;
  lo = hi = 0;
  mass = 0.0;
  if (from < 0 || to > n || n < 1 || histogram == nullptr) return 0;
  lo = hi = from;
  const int w = PeakWindowWidth(n);
  const int best = to > from + w ? BestWindow(histogram, from, to - w, w) : from;
  PeakInWindow(histogram, n, best, std::min(best + w, to), lo, hi, mass);
  return 0;
}

namespace {

// Widest and narrowest counted peak widths of one walk, and their count.
struct PeakWidths {
  int count = 0;
  int widest = 0;
  int narrowest = 0;
};

// Smooths `values` with half-width `s` into `smoothed` and walks the whole
// profile (seed 0.1), counting peaks at least `minimumWidth` wide; the
// narrowest starts at n.
PeakWidths WalkSmoothed(const double* values, double* smoothed, int* flags, int n, int s, int minimumWidth) {
  SmoothHistogram(smoothed, values, n, s);
  std::memset(flags, 0, static_cast<std::size_t>(n) * sizeof(int));
  PeakWidths widths;
  widths.narrowest = n;
  WalkPeaks(smoothed, 0, n, 0.1, flags, [&](int start, int end) {
    const int width = end - start;
    if (width < minimumWidth) return;
    ++widths.count;
    widths.widest = std::max(widths.widest, width);
    widths.narrowest = std::min(widths.narrowest, width);
  });
  return widths;
}

}  // namespace

int DetermineOptimalSmoothingFactor(const double* values, int n, int& factor) {
  const int k = factor;
  if (k < 1 || n < 1 || values == nullptr) return 0;
  const std::size_t size = static_cast<std::size_t>(n);
  AnalysisBuffer<double> smoothed = MakeAnalysisBuffer<double>(size);
  AnalysisBuffer<int> flags = MakeAnalysisBuffer<int>(size);
  if (!smoothed || !flags) return -1;
  int bestCount = 0;
  int bestWidth = 6 * k;
  int chosen = k;
  bool acceptedK = false;
  for (int s = 0; s <= k; ++s) {
    const PeakWidths widths = WalkSmoothed(values, smoothed.get(), flags.get(), n, s, std::max(2 * s, 2));
    const bool accepted = widths.count >= bestCount && RoundedValue(0.6 * widths.widest) <= widths.narrowest;
    if (accepted || s == k) {
      bestWidth = widths.widest;
      bestCount = widths.count;
    }
    if (accepted) chosen = s;
    if (s == k) acceptedK = accepted;
  }
  factor = chosen;
  const int a = bestWidth / 6;
  if (!acceptedK && bestCount > 1 && a > factor) {
    factor = a;
    const PeakWidths widths = WalkSmoothed(values, smoothed.get(), flags.get(), n, a, std::max(2 * a, 2));
    if (RoundedValue(0.6 * widths.widest) > widths.narrowest) factor = chosen;
  }
  return 0;
}

}  // namespace mapkit
