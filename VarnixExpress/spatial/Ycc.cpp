/*
 * Converts 16-bit lines in place with 11-bit fixed-point integers. Each offset holds the neutral
 * chroma 32767 times its weights and half a unit for rounding, so the two directions must keep the
 * same neutral value.
 */
#include "VarnixExpress/spatial/Ycc.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

void rgb2ycc(unsigned short* line, int width, int spp) {
  if (!line || spp <= 2) return;
  for (int x = 0; x < width; ++x) {
    unsigned short* p = line + static_cast<std::size_t>(x) * spp;
    const std::int32_t r = p[0], g = p[1], b = p[2];
    p[0] = static_cast<unsigned short>((612 * r + 1201 * g + 234 * b + 1024) >> 11);
    // The offset is 32767 * 2048 + 1024. The smallest sum is 65535 and the largest 134215680, so
    // the result stays within 31..65535 without a clamp.
    p[1] = static_cast<unsigned short>((-345 * r - 678 * g + 1024 * b + 67107840) >> 11);
    p[2] = static_cast<unsigned short>((1024 * r - 856 * g - 167 * b + 67107840) >> 11);
  }
}

void ycc2rgb(unsigned short* line, int width, int spp) {
  if (!line || spp <= 2) return;
  constexpr std::int32_t kTop = 134217727;  // 65535 in 11-bit fixed point, all fraction bits set
  for (int x = 0; x < width; ++x) {
    unsigned short* p = line + static_cast<std::size_t>(x) * spp;
    std::int32_t y = p[0];
    const std::int32_t cb = p[1], cr = p[2];
    auto red = [&](std::int32_t yy) { return 2048 * yy + 2871 * cr - 94073033; };
    auto green = [&](std::int32_t yy) { return 2048 * yy - 707 * cb - 1463 * cr + 71105414; };
    auto blue = [&](std::int32_t yy) { return 2048 * yy + 3627 * cb - 118844885; };
    std::int32_t rgb[3] = {red(y), green(y), blue(y)};
    bool inside = true;
    for (std::int32_t v : rgb) inside = inside && v >= 0 && v <= kTop;
    if (!inside) {
      // Move the luma to bring the pixel back into the gamut, judged on the
      // first result of every channel.
      for (std::int32_t v : rgb) {
        if (v < 0) y += ((-v) >> 11) + 1;
        else if (v > kTop) y -= ((v - kTop) >> 11) + 1;
      }
      // A luma pushed out of range is dropped and the first results are clamped. With y 0, cb
      // 32767 and cr 65535, green is -47938560, so y becomes 23408 and green 0; red then passes
      // kTop, which is why the clamp below is still needed.
      if (static_cast<std::uint32_t>(y) <= 65535u) {
        rgb[0] = red(y);
        rgb[1] = green(y);
        rgb[2] = blue(y);
      }
    }
    for (int k = 0; k < 3; ++k) p[k] = static_cast<unsigned short>(std::clamp(rgb[k], 0, kTop) >> 11);
  }
}
