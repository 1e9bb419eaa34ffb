// Centred moving-average smoothing of a histogram whose window shrinks at
// both ends, over ints and over doubles.
#pragma once

namespace mapkit {

// out[i] = the mean of in[max(0, i - halfWidth) ... min(bins - 1, i + halfWidth)].
// A halfWidth of bins / 2 or more becomes bins / 2 - 1; below 1, out is a
// copy of in. The int form rounds the mean half up (counts are never
// negative). Nothing happens for null arrays or bins below 1. Returns 0.
int SmoothHistogram(const int* in, int* out, int bins, int halfWidth);
int SmoothHistogram(const double* in, double* out, int bins, int halfWidth);

}  // namespace mapkit
