#include "Dravik/mapkit/HistogramSmoothing.h"

#include <cstdint>

namespace mapkit {
namespace {

int Store(int*, double mean) { return static_cast<int>(mean + 0.5); }
double Store(double*, double mean) { return mean; }

// The running sum is kept in the widest type: a 300-dpi page puts millions
// of counts in a bin.
template <typename T, typename Sum>
int Smooth(const T* in, T* out, int bins, int halfWidth) {
  if (in == nullptr || out == nullptr || bins < 1) return 0;
  for (int i = 0; i < bins; ++i) out[i] = in[i];
  if (halfWidth >= bins / 2) halfWidth = bins / 2 - 1;
  if (halfWidth < 1) return 0;
  // Window in[lo ... hi] for each i, grown and shrunk one bin at a time.
  Sum sum = 0;
  for (int j = 0; j <= halfWidth && j < bins; ++j) sum += in[j];
  int lo = 0, hi = halfWidth;
  for (int i = 0; i < bins; ++i) {
    out[i] = Store(out, static_cast<double>(sum) / static_cast<double>(hi - lo + 1));
    if (i + 1 >= bins) break;
    if (hi + 1 < bins) sum += in[++hi];
    if (i + 1 - halfWidth > lo) sum -= in[lo++];
  }
  return 0;
}

}  // namespace

int SmoothHistogram(const int* in, int* out, int bins, int halfWidth) {
  return Smooth<int, std::int64_t>(in, out, bins, halfWidth);
}

int SmoothHistogram(const double* in, double* out, int bins, int halfWidth) {
  return Smooth<double, double>(in, out, bins, halfWidth);
}

}  // namespace mapkit
