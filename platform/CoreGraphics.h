// Plain images in the manner of the desktop platform's graphics classes.
//
// A CGImage describes pixels it does not own: rows of `bytesPerRow` bytes,
// the first row at the top, read straight from the owner's buffer each time
// the image is drawn, so rows the owner fills later show up without making
// the image again. An NSImage owns a 32-bit RGBA bitmap (8 bits a sample,
// alpha last) that an image was drawn into.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vxplat {

enum class CGColorSpace { DeviceRGB, DeviceGray };

// Bitmap information: no alpha, last byte skipped.
constexpr std::uint32_t kCGImageAlphaNoneSkipLast = 5;

struct CGImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t bitsPerComponent = 0;
  std::uint32_t bitsPerPixel = 0;
  std::uint32_t bytesPerRow = 0;
  CGColorSpace colorSpace = CGColorSpace::DeviceGray;
  std::uint32_t bitmapInfo = kCGImageAlphaNoneSkipLast;
  const std::uint8_t* data = nullptr;  // not owned; height × bytesPerRow bytes
};
using CGImageRef = const CGImage*;

// A description is drawable when its layout is one of those below and every
// row fits in bytesPerRow: device RGB with 8 bits a component (24 or 32 bits
// a pixel, the fourth byte skipped), device gray with 1, 2, 4 or 8 bits.
bool CGImageIsValid(const CGImage& image);

struct NSImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;  // width × 4 bytes a row, top row first

  const std::uint8_t* pixel(std::uint32_t x, std::uint32_t y) const {
    return rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4;
  }
};

// Draws the image into an RGBA bitmap of its own size, pixel for pixel (no
// interpolation): gray levels become equal red, green and blue, alpha is
// opaque. False when the image is not drawable or the bitmap cannot be made.
bool DrawImageRGBA(const CGImage& image, NSImage& out);

}  // namespace vxplat
