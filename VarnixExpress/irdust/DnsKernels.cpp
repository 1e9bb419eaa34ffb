/*
 * Supplies the numeric building blocks of the dust removal as functions that keep no state between
 * calls. Tables and kernels are filled into memory the caller allocates, and image windows are
 * read through raw pointers without bounds checks, so the caller must provide enough room and
 * margin. directionalLocalRecons is the largest: it collects a mean and gradient statistics with
 * diffWeight, then samples along the edge it found, and falls back to the mean when that gives too
 * little.
 */
#include "VarnixExpress/irdust/DnsKernels.h"

#include <cmath>
#include <cstdlib>

namespace vxirdust {

void CLUT::init(int lo, int hi, double* entries) {
  lower = lo;
  upper = hi;
  table = entries;
  if (!table) return;
  // The division by span makes the last entry exactly 1.0. With bounds 2550 and 12750 the span is
  // 10200, and the entry for 7650 is 5100 / 10200 = 0.5.
  const int span = hi - lo;
  if (span <= 0) {
    table[0] = 0.0;
    return;
  }
  for (int i = 0; i <= span; ++i) table[i] = static_cast<double>(i) / span;
}

void Make2DGaussian(double* kernel, int size, double sigma) {
  if (!kernel || size < 1) return;
  // The peak sits on the middle entry only for an odd size. Sigma must not be 0, or the centre
  // term becomes 0 / 0.
  const int c = size / 2;
  const double s2 = sigma * sigma;
  double sum = 0.0;
  for (int i = 0; i < size; ++i)
    for (int j = 0; j < size; ++j) {
      const double v = std::exp(-0.5 * ((i - c) * (i - c) + (j - c) * (j - c)) / s2);
      sum += v;
      kernel[i * size + j] = static_cast<float>(v);
    }
  if (sum > 0.0)
    for (int k = 0; k < size * size; ++k) kernel[k] /= sum;
}

unsigned localActivity(const unsigned short* image, const int* slots, const double* ring, int radius, int y, int x,
                       int width, int spp, int sample) {
  double sw = 0.0, swv = 0.0, swv2 = 0.0;
  const std::size_t row = static_cast<std::size_t>(width) * spp;
  for (int yy = y - radius; yy <= y + radius; ++yy) {
    const unsigned short* line = image + static_cast<std::size_t>(yy) * row;
    // The ring holds fewer rows than the image has lines, so the slot of each line in the window
    // must still contain that line's confidences.
    const double* conf = ring + static_cast<std::size_t>(slots[yy]) * width;
    for (int xx = x - radius; xx <= x + radius; ++xx) {
      const double w = conf[xx];
      const double v = line[static_cast<std::size_t>(xx) * spp + sample];
      sw += w;
      swv += w * v;
      swv2 += w * v * v;
    }
  }
  // The negated comparison also catches NaN. The same form is used for the variance, which
  // rounding can push slightly below 0 in a flat window.
  if (!(sw > 0.0)) return 0;
  const double mean = swv / sw;
  // Mean of squares less square of mean: equal weights on 100 and 300 give 50000 - 40000 = 10000,
  // so the result is 100.
  const double var = swv2 / sw - mean * mean;
  if (!(var > 0.0)) return 0;
  const double sd = std::sqrt(var);
  return sd >= 4294967295.0 ? 4294967295u : static_cast<unsigned>(sd);
}

// Expects s above 0. With s = 10, m = 30 gives 0, m = 165 gives 0.5 and m = 300 gives 1.
double diffWeight(double m, double s) {
  if (m < 3 * s) return 0.0;
  if (m > 30 * s) return 1.0;
  return (m - 3 * s) / (30 * s - 3 * s);
}

namespace {

std::uint16_t to16(double v) {
  if (!(v > 0.0)) return 0;
  if (v >= 65535.0) return 65535;
  return static_cast<std::uint16_t>(v);
}

double sign(int v) { return v < 0 ? -1.0 : (v > 0 ? 1.0 : 0.0); }

}  // namespace

Pixel16 directionalLocalRecons(const unsigned short* image, const unsigned char* marks, int spp, int grayStep,
                               int radius, int y, int x, int stride) {
  const int n = spp >= 3 ? 3 : 1;
  const int g = spp >= 3 ? 1 : 0;
  auto px = [&](int yy, int xx) { return image + (static_cast<std::size_t>(yy) * stride + xx) * spp; };
  auto mark = [&](int yy, int xx) { return marks[static_cast<std::size_t>(yy) * stride + xx]; };
  Pixel16 out{{0, 0, 0}};
  const unsigned short* centre = px(y, x);
  for (int c = 0; c < n; ++c) out.s[c] = centre[c];
  if (radius < 1) return out;

  double sums[3] = {0, 0, 0};
  int count = 0;
  double total = 0.0, orient = 0.0, vshare = 0.0, hshare = 0.0;
  for (int yy = y - radius; yy <= y + radius; ++yy)
    for (int xx = x - radius; xx <= x + radius; ++xx) {
      if (mark(yy, xx) == kMarkNoConfidence) continue;
      const unsigned short* q = px(yy, xx);
      for (int c = 0; c < n; ++c) sums[c] += q[c];
      ++count;
      // Gradients compare with the pixel above and the one to the left, so the window must have
      // one more row and column there than the radius. A pixel beside an unusable one still counts
      // in the mean but not in the gradients.
      if (mark(yy - 1, xx) == kMarkNoConfidence || mark(yy, xx - 1) == kMarkNoConfidence) continue;
      const int gy = int(q[g]) - int(px(yy - 1, xx)[g]);
      const int gx = int(q[g]) - int(px(yy, xx - 1)[g]);
      const double m = std::sqrt(double(gx) * gx + double(gy) * gy);
      const double w = diffWeight(m, grayStep);
      total += w;
      if (m > 0) {
        orient += sign(gx) * sign(gy) * w;
        vshare += std::abs(gy) * w / m;
        hshare += std::abs(gx) * w / m;
      }
    }
  if (count == 0) return out;
  double mean[3] = {0, 0, 0};
  for (int c = 0; c < n; ++c) mean[c] = sums[c] / count;
  auto result = [&](const double* v) {
    for (int c = 0; c < n; ++c) out.s[c] = to16(v[c]);
    return out;
  };
  // A gradient weight below 2 in total is too little to fix a direction, so the plain mean is
  // used.
  if (total < 2.0) return result(mean);
  const double ax = hshare / total, ay = vshare / total;
  const double sigma = orient < 0 ? -1.0 : 1.0;
  if (ax <= ay && !(ay > 0)) return result(mean);

  double acc[3] = {0, 0, 0};
  double weight = 0.0;
  const double spread = std::sqrt(2.0) * radius;
  auto take = [&](int dy, int dx) {
    if (dy < -radius || dy > radius || dx < -radius || dx > radius) return;
    const double u = mark(y + dy, x + dx) == kMarkNoConfidence ? 0.0 : 1.0;
    // The weight falls from 1 at the centre to exp(-1), about 0.37, in a corner of the window, and
    // is 0 for unusable pixels.
    const double w = u * std::exp(-std::sqrt(double(dx) * dx + double(dy) * dy) / spread);
    const unsigned short* p = px(y + dy, x + dx);
    for (int c = 0; c < n; ++c) acc[c] += w * p[c];
    weight += w;
  };
  // The edge runs at right angles to the gradient, and stepping along its longer axis visits each
  // column or row once. With ax 0.4, ay 0.8 and sigma 1, dx = 2 gives dy = -1; fractions are cut
  // towards zero.
  if (ax <= ay) {
    for (int dx = -radius; dx <= radius; ++dx) take(static_cast<int>(-(sigma * ax / ay) * dx), dx);
  } else {
    for (int dy = -radius; dy <= radius; ++dy) take(dy, static_cast<int>(-(sigma * ay / ax) * dy));
  }
  if (!(weight > 1e-5)) return result(mean);
  for (int c = 0; c < n; ++c) acc[c] /= weight;
  return result(acc);
}

}  // namespace vxirdust
