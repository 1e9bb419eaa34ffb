// Building blocks of the infrared dust and scratch removal: the lookup
// ramp, the Gaussian kernel, the contrast weight, the confidence-weighted
// local activity and the directional interpolation of one marked pixel.
#pragma once

#include <cstdint>

namespace vxirdust {

// A linear ramp from 0.0 at `lower` to 1.0 at `upper` (a single 0.0 entry
// when the two are equal). The table belongs to whoever allocated it and
// holds upper - lower + 1 entries.
struct CLUT {
  std::int32_t lower = 0;
  std::int32_t upper = 0;
  double* table = nullptr;

  void init(int lo, int hi, double* entries);
  // Below the lower bound `low`, above the upper bound `high`, else the
  // ramp's entry for `value`.
  double at(int value, double low, double high) const {
    if (value < lower) return low;
    if (value > upper) return high;
    return table[value - lower];
  }
};

// Fills a size x size kernel with a normalised Gaussian of `sigma`; each
// entry is rounded to single precision before it is normalised.
void Make2DGaussian(double* kernel, int size, double sigma);

// The weight of a difference against the noise threshold t: 1 below t,
// falling linearly from 0.5 at t to 0 at 2t, 0 beyond. A threshold of 0
// keeps only equal values (weight 1 for a zero difference).
inline double dnsContrastLUT(int t, int k) {
  const int a = k < 0 ? -k : k;
  if (t <= 0) return a == 0 ? 1.0 : 0.0;
  // Written as selections, so that the noise-sized differences that land
  // on either side of t at random cost no mispredicted branches.
  const double ramp = static_cast<double>(2 * t - a) / (2.0 * t);
  const double tail = a <= 2 * t ? ramp : 0.0;
  return a < t ? 1.0 : tail;
}

// The confidence-weighted standard deviation of sample `sample` over the
// (2 radius + 1)^2 window around (y, x) of an image of `width` pixels of
// `samplesPerPixel` samples per row; `slots` gives the confidence ring slot
// of each line and `ring` holds rows of `width` confidences. A window
// without weight gives 0. The window must lie inside the image.
unsigned localActivity(const unsigned short* image, const int* slots, const double* ring, int radius, int y, int x,
                       int width, int samplesPerPixel, int sample);

// Three 16-bit samples (a grey image uses the first).
struct Pixel16 {
  std::uint16_t s[3];
};

// The gradient weight of the interpolation: 0 below 3 gray steps, 1 above
// 30, linear between.
double diffWeight(double magnitude, double grayStep);

// The repaired value of pixel (y, x) of a small window (`stride` pixels per
// row): the mean of its usable neighbours (mark other than 17) within
// `radius`, or, where their gradients show an edge, their distance-weighted
// mean along that edge.
Pixel16 directionalLocalRecons(const unsigned short* image, const unsigned char* marks, int samplesPerPixel,
                               int grayStep, int radius, int y, int x, int stride);

// Mark values of the repair map.
constexpr unsigned char kMarkNoConfidence = 17;
constexpr unsigned char kMarkDone = 20;

}  // namespace vxirdust
