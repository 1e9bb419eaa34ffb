/*
 * Adjusts, filters, scales and measures byte images, writing into the image itself or into buffers
 * the caller provides. The functions share no state, only the small helpers that clip rectangles,
 * compute addresses and limit results to a byte. GaussianBlur and the in-place Apply3x3Kernel need
 * a temporary copy of the image and return without a change when it cannot be allocated. The
 * measuring functions build on each other: LocateHole takes row and column profiles, each lowered
 * by its background level, and narrows them with FindCenterOfEnergy until both coordinates are
 * settled.
 */
#include "Dravik/toolkit/ImageUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "Dravik/toolkit/AnalysisAlloc.h"

namespace {

int ToByte(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// A depth other than 8 or 24 counts as no samples, so the callers' loops do not run. The product
// is formed in 64 bits because width × height × 3 can pass the range of int.
std::int64_t SampleCount(std::uint32_t width, std::uint32_t height, std::uint16_t depth) {
  if (depth != 8 && depth != 24) return 0;
  return static_cast<std::int64_t>(width) * height * (depth / 8);
}

// The rectangle cut to the columns a row of `stride` bytes holds and to rows
// from the first on; empty (all zero extent) when nothing is left.
tagRECT InsideRows(tagRECT r, int stride, int bytesPerPixel) {
  // A zero or negative stride gives no columns and so an empty rectangle. Row padding counts as a
  // column when it holds a whole pixel: a stride of 304 at 3 bytes per pixel gives 101 columns,
  // even for an image 100 wide.
  const int columns = stride > 0 && bytesPerPixel > 0 ? stride / bytesPerPixel : 0;
  r.left = std::max(r.left, 0);
  r.top = std::max(r.top, 0);
  r.right = std::min(r.right, columns);
  // Moving the right edge onto the left keeps the width at zero instead of negative: left 120 with
  // 100 columns gives right 100, then 120. ExtractImage relies on this when it turns the width
  // into an unsigned byte count.
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

const unsigned char* At(const unsigned char* image, int x, int y, int stride, int bytesPerPixel) {
  return image + static_cast<std::int64_t>(y) * stride + static_cast<std::int64_t>(x) * bytesPerPixel;
}

int Gray(const unsigned char* p, int bitsPerPixel) { return bitsPerPixel == 24 ? (p[0] + p[1] + p[2]) / 3 : p[0]; }

// One crossing of the running sum: i − (s − part) / v + 0.5; a crossing at a
// zero value cannot be placed inside its bin and stands at its middle.
double Crossing(int i, double s, double part, int v) { return v == 0 ? i + 0.5 : i - (s - part) / v + 0.5; }

}  // namespace

void Convert16To8(unsigned char* dst, const unsigned short* src, int width, int height) {
  if (!dst || !src || width <= 0 || height <= 0) return;
  const std::int64_t n = static_cast<std::int64_t>(width) * height * 3;
  for (std::int64_t i = 0; i < n; ++i) dst[i] = static_cast<unsigned char>(src[i] >> 8);
}

void ConvertGray16ToColor48(unsigned short* dst, const unsigned short* src, int width, int height) {
  if (!dst || !src || width <= 0 || height <= 0) return;
  const std::int64_t n = static_cast<std::int64_t>(width) * height;
  for (std::int64_t i = 0; i < n; ++i) dst[3 * i] = dst[3 * i + 1] = dst[3 * i + 2] = src[i];
}

void AdjustLevels(unsigned char* image, std::uint32_t width, std::uint32_t height, std::uint16_t depth, int inLow,
                  int inHigh, int outLow, int outHigh) {
  const std::int64_t n = SampleCount(width, height, depth);
  if (!image || n == 0) return;
  const int low = std::min(outLow, outHigh);
  const int high = std::max(outLow, outHigh);
  unsigned char table[256];
  for (int v = 0; v < 256; ++v) {
    int out;
    // Equal input levels would divide by zero below, so they act as a hard step.
    if (inHigh == inLow) {
      out = v < inHigh ? outLow : outHigh;
    } else {
      const double slope = static_cast<double>(outHigh - outLow) / (inHigh - inLow);
      // The line is anchored at (inHigh, outHigh), and values beyond either end are held at the
      // limits. With 0..240 to 0..255, v = 120 gives 255 + 1.0625 × (−120) = 127.5, stored as 127.
      const double value = outHigh + slope * (v - inHigh);
      out = value <= low ? low : (value >= high ? high : static_cast<int>(value));
    }
    table[v] = static_cast<unsigned char>(ToByte(out));
  }
  for (std::int64_t i = 0; i < n; ++i) image[i] = table[image[i]];
}

void ZQBrightness(int delta, unsigned char* image, std::uint32_t width, std::uint32_t height, std::uint16_t depth) {
  const std::int64_t n = SampleCount(width, height, depth);
  if (!image) return;
  // Holding delta to ±256 keeps the sum from overflowing and loses nothing, as ±256 already drives
  // any sample to 0 or 255.
  const int d = std::clamp(delta, -256, 256);
  for (std::int64_t i = 0; i < n; ++i) image[i] = static_cast<unsigned char>(ToByte(image[i] + d));
}

void ZQhistoStretch(unsigned char* image, std::uint16_t depth, std::uint16_t height, std::uint16_t width,
                    std::uint32_t stride) {
  if (!image || (depth != 8 && depth != 24) || width == 0 || height == 0) return;
  const int bpp = depth / 8;
  const int channel = depth == 24 ? 1 : 0;  // green of a colour pixel
  int lo = 255, hi = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const int v = image[static_cast<std::int64_t>(y) * stride + x * bpp + channel];
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
  // A flat image has no range to stretch and would divide by zero, so it is left as it is.
  if (hi <= lo) return;
  auto stretch = [lo, hi](int v) {
    const float s = static_cast<float>(v - lo) / static_cast<float>(hi - lo) * 255.0f;
    return ToByte(static_cast<int>(s));
  };
  for (int y = 0; y < height; ++y) {
    unsigned char* row = image + static_cast<std::int64_t>(y) * stride;
    for (int x = 0; x < width; ++x) {
      unsigned char* p = row + x * bpp;
      if (depth == 8) {
        p[0] = static_cast<unsigned char>(stretch(p[0]));
      } else {
        const int g = stretch(p[1]);
        // The shift is taken before p[1] is overwritten. Red and blue move by the same amount,
        // which keeps the differences between channels until one hits a limit. With lo 50 and hi
        // 150, (60, 100, 200) has green 127 and shift 27 and becomes (87, 127, 227).
        const int shift = g - p[1];
        p[0] = static_cast<unsigned char>(ToByte(p[0] + shift));
        p[1] = static_cast<unsigned char>(g);
        p[2] = static_cast<unsigned char>(ToByte(p[2] + shift));
      }
    }
  }
}

namespace {

// The in-place neighbourhood pass of smoothing and edge enhancement: every
// sample of every interior pixel, rows from the top, left to right.
template <typename Rule>
void InteriorInPlace(unsigned char* image, std::uint16_t depth, std::uint16_t height, std::uint16_t width, Rule rule) {
  if (!image || (depth != 8 && depth != 24) || width < 3 || height < 3) return;
  const int bpp = depth / 8;
  // Rows are taken as packed; with padded rows the neighbours above and below would come from
  // shifted columns.
  const std::int64_t stride = static_cast<std::int64_t>(width) * bpp;
  for (int y = 1; y < height - 1; ++y)
    for (int x = 1; x < width - 1; ++x)
      for (int c = 0; c < bpp; ++c) {
        // Results go straight back into the image, so the rule sees new values above and to the
        // left but old ones to the right and below. Changing the loop order changes the output.
        unsigned char* p = image + y * stride + x * bpp + c;
        *p = static_cast<unsigned char>(rule(p, stride, bpp));
      }
}

}  // namespace

void ZQsmoothImage(unsigned char* image, std::uint16_t depth, std::uint16_t height, std::uint16_t width) {
  InteriorInPlace(image, depth, height, width, [](const unsigned char* p, std::int64_t stride, int bpp) {
    // The weights add up to 8, so flat areas keep their value. A centre of 100 among neighbours of
    // 60 gives (400 + 240) / 8 = 80.
    const int v = (4 * p[0] + p[-stride] + p[-bpp] + p[bpp] + p[stride]) >> 3;
    return std::min(v, 255);
  });
}

void ZQenhanceEdges(unsigned char* image, std::uint16_t depth, std::uint16_t height, std::uint16_t width) {
  InteriorInPlace(image, depth, height, width, [](const unsigned char* p, std::int64_t stride, int bpp) {
    const int sides = p[-stride] + p[stride] + p[-bpp] + p[bpp];
    const int corners = p[-stride - bpp] + p[-stride + bpp] + p[stride - bpp] + p[stride + bpp];
    // The weights 19 − 8 − 4 add up to the divisor 7, so flat areas are unchanged. A centre of 110
    // among neighbours of 100 gives (2090 − 800 − 400) / 7 = 127; strong edges can run past either
    // end and are limited.
    return ToByte((19 * p[0] - 2 * sides - corners) / 7);
  });
}

void ZQScale(const unsigned char* src, unsigned char* dst, std::uint32_t srcWidth, std::uint32_t srcHeight,
             std::uint32_t dstWidth, std::uint32_t dstHeight, std::uint16_t depth) {
  if (!src || !dst || (depth != 8 && depth != 24) || srcWidth == 0 || srcHeight == 0) return;
  const int bpp = depth / 8;
  for (std::uint64_t y = 0; y < dstHeight; ++y) {
    // Rounding down keeps sy below srcHeight: 3 rows scaled to 6 are read as 0, 0, 1, 1, 2, 2.
    const std::uint64_t sy = y * srcHeight / dstHeight;
    for (std::uint64_t x = 0; x < dstWidth; ++x) {
      const std::uint64_t sx = x * srcWidth / dstWidth;
      std::memcpy(dst + (y * dstWidth + x) * bpp, src + (sy * srcWidth + sx) * bpp, bpp);
    }
  }
}

void GaussianBlur(unsigned char* image, int width, int height, int stride) {
  static constexpr double kWeights[7] = {0.004433, 0.054006, 0.242036, 0.39905, 0.242036, 0.054006, 0.004433};
  if (!image || width < 7 || height < 7 || stride < 3 * width) return;
  const std::size_t size = static_cast<std::size_t>(stride) * height;
  AnalysisBuffer<unsigned char> copy = MakeAnalysisBuffer<unsigned char>(size);
  if (!copy) return;
  // The copy needs the image's content, not just its size: the second pass reads up to three rows
  // beyond the range the first pass writes, and those rows enter with their original values.
  std::memcpy(copy.get(), image, size);
  auto toByte = [](double sum) {
    return static_cast<unsigned char>(sum < 0 ? 0 : (sum > 255 ? 255 : static_cast<int>(sum)));
  };
  for (int y = 3; y < height - 3; ++y)
    for (int x = 3; x < width - 3; ++x)
      for (int c = 0; c < 3; ++c) {
        const std::int64_t at = static_cast<std::int64_t>(y) * stride + 3 * x + c;
        double sum = 0;
        for (int k = -3; k <= 3; ++k) sum += kWeights[k + 3] * image[at + 3 * k];
        copy[at] = toByte(sum);
      }
  // Down the columns, from the copy back into the image. The pass across the rows has to be
  // complete before this, because it reads the image that is overwritten here.
  for (int y = 3; y < height - 3; ++y)
    for (int x = 3; x < width - 3; ++x)
      for (int c = 0; c < 3; ++c) {
        const std::int64_t at = static_cast<std::int64_t>(y) * stride + 3 * x + c;
        double sum = 0;
        for (int k = -3; k <= 3; ++k) sum += kWeights[k + 3] * copy[at + static_cast<std::int64_t>(k) * stride];
        image[at] = toByte(sum);
      }
}

namespace {

// A kernel of small whole numbers whose magnitudes add up to at most 128:
// then every product and sum of the convolution is a whole number of at
// most 128 × 255 in magnitude, which the double arithmetic holds exactly, and
// 16-bit integer arithmetic gives the very same values, many at a time.
bool SmallWholeKernel(const double* kernel, std::int16_t* whole) {
  double magnitude = 0.0;
  for (int k = 0; k < 9; ++k) {
    // The negated comparison refuses NaN as well, and it keeps the cast to 16 bits in range.
    if (!(std::fabs(kernel[k]) <= 128.0) || kernel[k] != std::trunc(kernel[k])) return false;
    magnitude += std::fabs(kernel[k]);
    whole[k] = static_cast<std::int16_t>(kernel[k]);
  }
  return magnitude <= 128.0;
}

// Every inner sample of the 3-channel image through `value(up, mid, down, i)`,
// the rows above, at and below it: the one walk of both kernel forms.
template <typename Value>
void ForEachInnerSample(unsigned char* dst, const unsigned char* src, int width, int height, int stride,
                        Value value) {
  for (int y = 1; y < height - 1; ++y) {
    const unsigned char* up = src + static_cast<std::int64_t>(y - 1) * stride;
    const unsigned char* mid = up + stride;
    const unsigned char* down = mid + stride;
    unsigned char* out = dst + static_cast<std::int64_t>(y) * stride;
    // i counts samples, not pixels: it starts at 3 and stops before 3 × (width − 1), which leaves
    // out the first and last pixel. The same channel of the side neighbours is at i − 3 and i + 3.
    for (int i = 3; i < 3 * (width - 1); ++i) out[i] = value(up, mid, down, i);
  }
}

}  // namespace

void Apply3x3Kernel(unsigned char* dst, const unsigned char* src, int width, int height, int stride,
                    const double* kernel) {
  if (!dst || !src || !kernel || width < 3 || height < 3 || stride < 3 * width) return;
  std::int16_t whole[9];
  // The path taken does not change the result, since whole-number products have no fraction for
  // the other path to cut off.
  if (SmallWholeKernel(kernel, whole)) {
    const std::int16_t k0 = whole[0], k1 = whole[1], k2 = whole[2], k3 = whole[3], k4 = whole[4], k5 = whole[5],
                       k6 = whole[6], k7 = whole[7], k8 = whole[8];
    ForEachInnerSample(dst, src, width, height, stride,
                       [=](const unsigned char* up, const unsigned char* mid, const unsigned char* down, int i) {
                         // Entries are in row order, so k0, k3 and k6 form the left column. The
                         // narrowing casts lose nothing, because no partial sum passes 128 × 255 =
                         // 32640.
                         const std::int16_t sum = static_cast<std::int16_t>(
                             static_cast<std::int16_t>(k0 * up[i - 3]) + static_cast<std::int16_t>(k3 * mid[i - 3]) +
                             static_cast<std::int16_t>(k6 * down[i - 3]) + static_cast<std::int16_t>(k1 * up[i]) +
                             static_cast<std::int16_t>(k4 * mid[i]) + static_cast<std::int16_t>(k7 * down[i]) +
                             static_cast<std::int16_t>(k2 * up[i + 3]) + static_cast<std::int16_t>(k5 * mid[i + 3]) +
                             static_cast<std::int16_t>(k8 * down[i + 3]));
                         return static_cast<unsigned char>(sum < 0 ? 0 : (sum > 255 ? 255 : sum));
                       });
    return;
  }
  const double k0 = kernel[0], k1 = kernel[1], k2 = kernel[2], k3 = kernel[3], k4 = kernel[4], k5 = kernel[5],
               k6 = kernel[6], k7 = kernel[7], k8 = kernel[8];
  ForEachInnerSample(dst, src, width, height, stride,
                     [=](const unsigned char* up, const unsigned char* mid, const unsigned char* down, int i) {
                       // Each column sum is cut to a whole number on its own. With nine entries of
                       // 1/9 on a flat 100, each column gives 33 and the sample becomes 99, where
                       // cutting the total once could give another value. Joining the three sums
                       // would change the output.
                       const int left = static_cast<int>(k0 * up[i - 3] + k3 * mid[i - 3] + k6 * down[i - 3]);
                       const int centre = static_cast<int>(k1 * up[i] + k4 * mid[i] + k7 * down[i]);
                       const int right = static_cast<int>(k2 * up[i + 3] + k5 * mid[i + 3] + k8 * down[i + 3]);
                       return static_cast<unsigned char>(ToByte(left + centre + right));
                     });
}

void Apply3x3Kernel(unsigned char* image, int width, int height, int stride, const double* kernel) {
  if (!image || !kernel || width < 3 || height < 3 || stride < 3 * width) return;
  const std::size_t size = static_cast<std::size_t>(stride) * height;
  AnalysisBuffer<unsigned char> copy = MakeAnalysisBuffer<unsigned char>(size);
  if (!copy) return;
  // The filter reads neighbours that it has already passed, so the untouched copy is the source
  // and the image only the target.
  std::memcpy(copy.get(), image, size);
  Apply3x3Kernel(image, copy.get(), width, height, stride, kernel);
}

void ExtractImage(unsigned char* dst, const unsigned char* src, tagRECT rect, int stride) {
  if (!dst || !src) return;
  const tagRECT r = InsideRows(rect, stride, 3);
  // The packed line length follows the clipped rectangle, not the one passed in: columns 90..120
  // in rows of 300 bytes give 10 pixels per line. A caller that computes offsets into dst has to
  // use the clipped width.
  const std::size_t lineBytes = static_cast<std::size_t>(r.right - r.left) * 3;
  if (lineBytes == 0) return;
  for (int y = r.top; y < r.bottom; ++y, dst += lineBytes) std::memcpy(dst, At(src, r.left, y, stride, 3), lineBytes);
}

void ValidateBmpRect(tagRECT* rect, int width, int height) {
  if (!rect) return;
  // A rectangle that starts past the right edge is moved to the last column instead of becoming
  // empty: at width 100, left 150 gives 99..100. Left equal to the width is not moved and ends up
  // empty. Rows work the same way.
  if (rect->left > width) {
    rect->left = width - 1;
    rect->right = width;
  }
  if (rect->top > height) {
    rect->top = height - 1;
    rect->bottom = height;
  }
  rect->right = std::min(rect->right, width);
  rect->bottom = std::min(rect->bottom, height);
  if (rect->top < 0) rect->top = 0;
  if (rect->left < 0) rect->left = 0;
}

void MakeRECT(tagRECT* out, int x, int y, int w, int h, tagRECT bounds) {
  if (!out) return;
  out->left = std::max(x, bounds.left);
  out->top = std::max(y, bounds.top);
  // The sum is formed in 64 bits so that x + w cannot overflow before it meets the bound. Without
  // overlap the result is inverted, not reset to zero.
  out->right = static_cast<LONG>(std::min<std::int64_t>(static_cast<std::int64_t>(x) + w, bounds.right));
  out->bottom = static_cast<LONG>(std::min<std::int64_t>(static_cast<std::int64_t>(y) + h, bounds.bottom));
}

namespace {

void SubtractLowerThreshold(int* profile, int n) {
  int threshold = 0;
  FindLowerThreshold(profile, n, &threshold);
  // The threshold lies one above the background level, so background entries turn negative: with
  // threshold 11, an entry of 10 becomes −1. In FindCenterOfEnergy they then count against the
  // mass instead of adding to it.
  for (int i = 0; i < n; ++i) profile[i] -= threshold;
}

}  // namespace

void BuildProfileAlongRows(const unsigned char* image, int* profile, tagRECT rect, int stride, int bitsPerPixel) {
  if (!image || !profile) return;
  const int bpp = bitsPerPixel == 24 ? 3 : 1;
  // Clipping sets how many entries are written: the profile needs room for one per remaining row,
  // and index 0 stands for r.top. An empty rectangle leaves the profile untouched.
  const tagRECT r = InsideRows(rect, stride, bpp);
  const int columns = r.right - r.left;
  const int rows = r.bottom - r.top;
  if (columns <= 0 || rows <= 0) return;
  for (int y = r.top; y < r.bottom; ++y) {
    std::int64_t sum = 0;
    const unsigned char* p = At(image, r.left, y, stride, bpp);
    for (int x = 0; x < columns; ++x, p += bpp) sum += Gray(p, bitsPerPixel);
    profile[y - r.top] = static_cast<int>(sum / columns);
  }
  SubtractLowerThreshold(profile, rows);
}

void BuildProfileAlongColums(const unsigned char* image, int* profile, tagRECT rect, int stride, int bitsPerPixel) {
  if (!image || !profile) return;
  const int bpp = bitsPerPixel == 24 ? 3 : 1;
  const tagRECT r = InsideRows(rect, stride, bpp);
  const int columns = r.right - r.left;
  const int rows = r.bottom - r.top;
  if (columns <= 0 || rows <= 0) return;
  for (int x = r.left; x < r.right; ++x) {
    std::int64_t sum = 0;
    for (int y = r.top; y < r.bottom; ++y) sum += Gray(At(image, x, y, stride, bpp), bitsPerPixel);
    // Index 0 stands for r.left here, so positions found in this profile have to be shifted by it.
    profile[x - r.left] = static_cast<int>(sum / rows);
  }
  SubtractLowerThreshold(profile, columns);
}

void FindLowerThreshold(const int* profile, int n, int* threshold) {
  if (!profile || !threshold || n <= 0) return;
  // Stops at the first level that enough entries lie at or below. For 40 entries n / 20 is 2, so
  // three are needed: three entries of 10 among others of 200 give g = 10 and threshold 11. With
  // fewer than 20 entries a single one is enough.
  for (int g = 0; g < 256; ++g) {
    int count = 0;
    for (int i = 0; i < n; ++i)
      if (profile[i] <= g) ++count;
    if (count > n / 20) {
      *threshold = g + 1;
      return;
    }
  }
}

int FindCenterOfEnergy(const int* profile, int n, int from, int to, double* centre, double* start, double* end) {
  if (!profile || !centre || !start || !end) return 0;
  // Both ends are inclusive, so a caller may pass n as the far end and have it cut to n − 1.
  // Extents from an earlier pass can also reach outside the profile.
  from = std::max(from, 0);
  to = std::min(to, n - 1);
  double total = 0;
  for (int i = from; i <= to; ++i) total += profile[i];
  if (total < 10.0) return 0;

  // These values stand for any share the running sum does not cross before the loop ends.
  double low = from, mid = 0.5 * (from + to), high = to;
  int crossed = 0;
  double s = 0;
  for (int i = from; i <= to && crossed < 3; ++i) {
    const int v = profile[i];
    s += v;
    if (crossed == 0 && s > 0.05 * total) {
      // Entry i spans i − 0.5 to i + 0.5. With i = 4, s = 30, a share of 25 and v = 10, the
      // crossing lies at 4 − 0.5 + 0.5 = 4.0.
      low = Crossing(i, s, 0.05 * total, v);
      crossed = 1;
    } else if (crossed == 1 && s > 0.5 * total) {
      mid = Crossing(i, s, 0.5 * total, v);
      crossed = 2;
    } else if (crossed == 2 && s > 0.95 * total) {
      high = Crossing(i, s, 0.95 * total, v);
      crossed = 3;
    }
  }
  const double a = high - mid;
  const double b = mid - low;
  // A side more than twice as long as the other is cut to twice its length. With low 2, mid 10 and
  // high 12 the sides are 8 and 2, so low moves to 6. The extent then reaches 1.5 times each side
  // from mid: start 4, end 13. It can lie outside from..to.
  if (2 * a < b) low = mid - 2 * a;
  if (2 * b < a) high = mid + 2 * b;
  *centre = mid;
  *start = 1.5 * low - 0.5 * mid;
  *end = 1.5 * high - 0.5 * mid;
  return 1;
}

int LocateHole(const unsigned char* image, tagRECT rect, int stride, int bitsPerPixel, double* x, double* y) {
  if (!x || !y) return 0;
  *x = *y = 0;
  if (!image) return 0;
  const tagRECT r = InsideRows(rect, stride, bitsPerPixel == 24 ? 3 : 1);
  const int w = r.right - r.left;
  const int h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return 0;
  // One buffer serves both directions, so it is sized for the longer one, and each build
  // overwrites the previous profile.
  AnalysisBuffer<int> profile = MakeAnalysisBuffer<int>(static_cast<std::size_t>(std::max(w, h)));
  if (!profile) return 0;

  // Three passes of the centre of energy: over 0..n, then twice over the
  // extent the previous pass found; the last pass decides.
  double centre = 0, start = 0, end = 0;
  // The first two results are ignored: a failed pass leaves the outputs alone, and the next one
  // tries the extent already held.
  auto refine = [&](int n) {
    FindCenterOfEnergy(profile.get(), n, 0, n, &centre, &start, &end);
    FindCenterOfEnergy(profile.get(), n, static_cast<int>(start), static_cast<int>(end), &centre, &start, &end);
    return FindCenterOfEnergy(profile.get(), n, static_cast<int>(start), static_cast<int>(end), &centre, &start, &end);
  };

  BuildProfileAlongRows(image, profile.get(), r, stride, bitsPerPixel);
  if (!FindCenterOfEnergy(profile.get(), h, 0, h, &centre, &start, &end)) return 0;
  tagRECT rows = r;
  // start counts from r.top and can fall outside the rectangle, so it is shifted and limited
  // before the cast.
  rows.top = static_cast<LONG>(std::max(r.top + start, static_cast<double>(r.top)));
  rows.bottom = static_cast<LONG>(std::min(r.top + start + (end - start), static_cast<double>(r.bottom)));
  const int rowCount = rows.bottom - rows.top;
  if (rowCount <= 0) return 0;
  BuildProfileAlongColums(image, profile.get(), rows, stride, bitsPerPixel);
  if (!refine(w)) return 0;
  const double columnCentre = centre;

  // Starts again from r, not from the narrowed rows, so the second row profile covers the full
  // height, now only over the columns of the spot.
  tagRECT columns = r;
  columns.left = static_cast<LONG>(std::max(r.left + start, static_cast<double>(r.left)));
  columns.right = static_cast<LONG>(std::min(r.left + start + (end - start), static_cast<double>(r.right)));
  if (columns.right - columns.left <= 0) return 0;
  BuildProfileAlongRows(image, profile.get(), columns, stride, bitsPerPixel);
  if (!refine(h)) return 0;
  *x = r.left + columnCentre;
  *y = r.top + centre;
  return 1;
}

double CalculateEntropy(const unsigned char* image, tagRECT rect, int stride) {
  if (!image) return 0.0;
  const tagRECT r = InsideRows(rect, stride, 3);
  std::int64_t counts[256] = {};
  std::int64_t pixels = 0;
  for (int y = r.top; y < r.bottom; ++y) {
    const unsigned char* p = At(image, r.left, y, stride, 3);
    for (int x = r.left; x < r.right; ++x, p += 3) {
      ++counts[(p[0] + p[1] + p[2]) / 3];
      ++pixels;
    }
  }
  if (pixels == 0) return 0.0;
  double e = 0;
  for (std::int64_t c : counts) {
    // An empty level adds nothing, and log10(0) would turn the sum into NaN.
    if (c == 0) continue;
    const double p = static_cast<double>(c) / pixels;
    // The factor 3.3219 is about 1 / log10(2) and brings the result to base 2: two equally
    // frequent levels give 1, a single level gives 0.
    e -= p * std::log10(p) * 3.3219;
  }
  return e;
}

void RGBToLab(unsigned char* pixel) {
  if (!pixel) return;
  const double r = pixel[0] / 255.0, g = pixel[1] / 255.0, b = pixel[2] / 255.0;
  const double Y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  const double X = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.9504;
  const double Z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.0889;
  auto f = [](double t) { return t > 0.008856 ? std::pow(t, 1.0 / 3.0) : 7.787 * t + 16.0 / 116.0; };
  // The small-value branches here and in f replace the cube root near black, where it is very
  // steep. White (255, 255, 255) gives L = 100 with A and B at 0.
  const int L = static_cast<int>(Y <= 0.008856 ? 903.3 * Y + 0.5 : 116.0 * f(Y) - 16.0 + 0.5);
  const int A = static_cast<int>(500.0 * (f(X) - f(Y)) + 0.5);
  const int B = static_cast<int>(200.0 * (f(Y) - f(Z)) + 0.5);
  pixel[0] = static_cast<unsigned char>(L);
  // Negative values are kept as two's complement: −20 is stored as 236, so a reader has to cast
  // the byte back to signed char.
  pixel[1] = static_cast<unsigned char>(static_cast<signed char>(A));
  pixel[2] = static_cast<unsigned char>(static_cast<signed char>(B));
}

void BuildVisibleEntrySnapshot(int*, int) {}
