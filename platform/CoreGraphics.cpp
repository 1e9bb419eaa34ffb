/*
 * Checks image descriptions and expands their pixels into opaque RGBA. Drawing relies on the check
 * for its pointer arithmetic: accepted layouts keep each sample within its row and the shifts and
 * divisors in range.
 */
#include "platform/CoreGraphics.h"

#include <new>

namespace vxplat {

bool CGImageIsValid(const CGImage& image) {
  if (!image.data || image.width == 0 || image.height == 0) return false;
  if (image.colorSpace == CGColorSpace::DeviceRGB) {
    if (image.bitsPerComponent != 8 || (image.bitsPerPixel != 24 && image.bitsPerPixel != 32)) return false;
  } else {
    const std::uint32_t b = image.bitsPerComponent;
    if ((b != 1 && b != 2 && b != 4 && b != 8) || image.bitsPerPixel != b) return false;
  }
  // Widened to 64 bits so the product cannot overflow; bits round up to whole bytes, so 10 one-bit
  // pixels need (10 + 7) / 8 = 2 bytes.
  const std::uint64_t rowBits = static_cast<std::uint64_t>(image.width) * image.bitsPerPixel;
  return (rowBits + 7) / 8 <= image.bytesPerRow;
}

bool DrawImageRGBA(const CGImage& image, NSImage& out) {
  if (!CGImageIsValid(image)) return false;
  const std::size_t w = image.width;
  const std::size_t h = image.height;
  try {
    out.rgba.assign(w * h * 4, 0);
  } catch (const std::bad_alloc&) {
    out.rgba.clear();
    return false;
  }
  out.width = image.width;
  out.height = image.height;
  const std::uint32_t bits = image.bitsPerComponent;
  const std::uint32_t maxLevel = (1u << bits) - 1u;
  for (std::size_t y = 0; y < h; ++y) {
    const std::uint8_t* row = image.data + y * image.bytesPerRow;
    std::uint8_t* dst = out.rgba.data() + y * w * 4;
    for (std::size_t x = 0; x < w; ++x, dst += 4) {
      if (image.colorSpace == CGColorSpace::DeviceRGB) {
        const std::uint8_t* p = row + x * (image.bitsPerPixel / 8);
        dst[0] = p[0];
        dst[1] = p[1];
        dst[2] = p[2];
      } else {
        // Samples are packed from the most significant bit of each byte.
        const std::size_t bit = x * bits;
        // With 2 bits, pixel 1 starts at bit 2, so the shift is 8 - 2 - 2 = 4. A level of 2 out of
        // 3 then becomes 2 * 255 / 3 = 170.
        const std::uint32_t shift = 8 - bits - static_cast<std::uint32_t>(bit % 8);
        const std::uint32_t level = (row[bit / 8] >> shift) & maxLevel;
        const std::uint8_t v = static_cast<std::uint8_t>(level * 255u / maxLevel);
        dst[0] = dst[1] = dst[2] = v;
      }
      dst[3] = 255;
    }
  }
  return true;
}

}  // namespace vxplat
