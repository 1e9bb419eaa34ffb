/*
 * Draws the two sample images in memory and writes either one out as a bitmap. Both start as
 * top-down rows of packed RGB bytes: WriteSampleBmp asks chartPixel for each pixel, while
 * WriteSampleBedBmp fills the bed with grey, paints the photos with paintTurned and lays noise
 * over the result. The finished rows go to writeBmp, which flips and pads them, writes a staged
 * file and renames that over the target. Inches become pixels once, by multiplying by the dpi, so
 * all the drawing below that is in pixels.
 */
#include "tools/scan/SampleImage.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "VarnixExpress/dib/DibFileForm.h"
#include "platform/FileReplace.h"
#include "tools/scan/OutputFiles.h"

namespace vxscan {

namespace {

// The chart: a hue sweep across the top third, a grey ramp in the middle,
// and a band of saturated patches with a fine checker at the bottom.
void chartPixel(int x, int y, int w, int h, std::uint8_t rgb[3]) {
  // The first and last columns give exactly 0 and 1. A chart one pixel wide or high takes 0, which
  // avoids a division by zero.
  const double u = w > 1 ? static_cast<double>(x) / (w - 1) : 0.0;
  const double v = h > 1 ? static_cast<double>(y) / (h - 1) : 0.0;
  if (v < 1.0 / 3) {
    // In the last column hue is exactly 6.0, and the remainder by 6 brings it back to case 0 with
    // f = 0, the same red as the first column.
    const double hue = u * 6.0;
    const double f = hue - std::floor(hue);
    const double light = 1.0 - v * 1.5;
    double c[3];
    switch (static_cast<int>(hue) % 6) {
      case 0: c[0] = 1; c[1] = f; c[2] = 0; break;
      case 1: c[0] = 1 - f; c[1] = 1; c[2] = 0; break;
      case 2: c[0] = 0; c[1] = 1; c[2] = f; break;
      case 3: c[0] = 0; c[1] = 1 - f; c[2] = 1; break;
      case 4: c[0] = f; c[1] = 0; c[2] = 1; break;
      default: c[0] = 1; c[1] = 0; c[2] = 1 - f; break;
    }
    // Blends the hue towards mid grey as v grows. At v = 0.2 light is 0.7, so pure red becomes
    // 0.85, 0.15, 0.15, stored as 217, 38, 38.
    for (int i = 0; i < 3; ++i) rgb[i] = static_cast<std::uint8_t>(std::lround(255 * (c[i] * light + (1 - light) * 0.5)));
  } else if (v < 2.0 / 3) {
    const auto g = static_cast<std::uint8_t>(std::lround(255 * u));
    rgb[0] = rgb[1] = rgb[2] = g;
  } else {
    static const std::uint8_t patches[8][3] = {{230, 30, 30}, {30, 200, 40},  {30, 60, 220}, {240, 220, 20},
                                               {20, 200, 210}, {210, 40, 200}, {250, 250, 250}, {10, 10, 10}};
    // At u = 1 the product is 8, one past the table, so the index is held to 7.
    const int p = std::min(7, static_cast<int>(u * 8));
    // In the bottom tenth, squares of 4 × 4 pixels alternate between black and the patch colour.
    if (v > 0.9 && ((x / 4 + y / 4) & 1)) {
      rgb[0] = rgb[1] = rgb[2] = 0;
    } else {
      std::memcpy(rgb, patches[p], 3);
    }
  }
}

// The lid's grey, and the colours of the sample photos' prints.
constexpr std::uint8_t kLidGrey = 235;
constexpr std::uint8_t kPrintColours[3][3] = {{40, 90, 160}, {150, 60, 50}, {60, 130, 70}};

// A small seeded generator, so that the sample is the same on every machine.
struct Seeded {
  std::uint32_t state;
  int offset(int amplitude) {
    // Unsigned arithmetic wraps at 32 bits, so the sequence depends on the seed alone. The result
    // lies from -amplitude to +amplitude: seed 7 with amplitude 3 first gives 15648 % 7 - 3 = 0.
    state = state * 1664525u + 1013904223u;
    return static_cast<int>((state >> 16) % static_cast<std::uint32_t>(2 * amplitude + 1)) - amplitude;
  }
};

// Clamping comes before the cast, which would otherwise wrap 256 to 0.
std::uint8_t clampSample(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

// Paints `colour` over the pixels within the w × h rectangle about (cx, cy)
// turned by `degrees` (all in pixels), into rows of w × 3 bytes.
void paintTurned(std::vector<std::uint8_t>& rgb, int w, int h, double cx, double cy, double rw, double rh,
                 double degrees, const std::uint8_t colour[3]) {
  const double a = degrees * 3.14159265358979323846 / 180.0, cs = std::cos(a), sn = std::sin(a);
  // Half the diagonal bounds the rectangle at any angle; the extra pixel covers rounding, and the
  // loops clip the box to the image.
  const double reach = std::hypot(rw, rh) / 2 + 1;
  for (int y = std::max(0, static_cast<int>(cy - reach)); y < std::min(h, static_cast<int>(cy + reach) + 1); ++y)
    for (int x = std::max(0, static_cast<int>(cx - reach)); x < std::min(w, static_cast<int>(cx + reach) + 1); ++x) {
      const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
      // Turns the offset of the pixel's centre back into the rectangle's own axes, so the test
      // below needs only half sizes. At 90 degrees u is dy, so the width runs down the screen.
      const double u = dx * cs + dy * sn, v = -dx * sn + dy * cs;
      if (std::fabs(u) <= rw / 2 && std::fabs(v) <= rh / 2)
        std::memcpy(&rgb[(static_cast<std::size_t>(y) * w + x) * 3], colour, 3);
    }
}

// Writes top-down rows of w × h RGB pixels as a bottom-up 24-bit bitmap.
bool writeBmp(const std::string& path, int dpi, int w, int h, const std::vector<std::uint8_t>& rgb,
              std::string* error);

}  // namespace

const std::vector<SamplePhoto>& SamplePhotos() {
  static const std::vector<SamplePhoto> photos = {{4.0, 2.6667, 6.0, 4.0, 0.0},
                                                  {2.1333, 8.0, 3.5, 5.0, 0.0},
                                                  {6.1333, 8.0, 3.5, 5.0, -7.0}};
  return photos;
}

bool WriteSampleBedBmp(const std::string& path, int dpi, std::string* error) {
  // The product is truncated, and a tiny dpi still leaves one pixel: 8.5 inches give 2550 columns
  // at 300 dpi and 637 at 75.
  const int w = std::max(1, static_cast<int>(kSampleBedWidth * dpi));
  const int h = std::max(1, static_cast<int>(kSampleBedHeight * dpi));
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * h * 3, kLidGrey);
  const std::vector<SamplePhoto>& photos = SamplePhotos();
  for (std::size_t i = 0; i < photos.size(); ++i) {
    const SamplePhoto& p = photos[i];
    const double cx = p.cx * dpi, cy = p.cy * dpi, pw = p.width * dpi, ph = p.height * dpi;
    const std::uint8_t* base = kPrintColours[i % 3];
    const std::uint8_t darker[3] = {static_cast<std::uint8_t>(base[0] / 2), static_cast<std::uint8_t>(base[1] / 2),
                                    static_cast<std::uint8_t>(base[2] / 2)};
    static const std::uint8_t disc[3] = {230, 200, 60};
    paintTurned(rgb, w, h, cx, cy, pw, ph, p.degrees, base);
    // Inner detail keeps clear of the print's edge.
    paintTurned(rgb, w, h, cx - pw / 6, cy, pw / 4, ph / 3, p.degrees, darker);
    const double r = std::min(pw, ph) / 6, dx = cx + pw / 5, dy = cy - ph / 6;
    for (int y = std::max(0, static_cast<int>(dy - r)); y < std::min(h, static_cast<int>(dy + r) + 1); ++y)
      for (int x = std::max(0, static_cast<int>(dx - r)); x < std::min(w, static_cast<int>(dx + r) + 1); ++x)
        if (std::hypot(x + 0.5 - dx, y + 0.5 - dy) <= r)
          std::memcpy(&rgb[(static_cast<std::size_t>(y) * w + x) * 3], disc, 3);
  }
  // Noise comes last so that it covers photos and lid alike. It moves on for each byte, so
  // changing the drawing order leaves the noise pattern as it was, but changing the image size
  // shifts it.
  Seeded noise{7};
  for (std::uint8_t& v : rgb) v = clampSample(v + noise.offset(3));
  return writeBmp(path, dpi, w, h, rgb, error);
}

bool WriteSampleBmp(const std::string& path, int dpi, double widthInches, double heightInches, std::string* error) {
  const int w = std::max(1, static_cast<int>(widthInches * dpi));
  const int h = std::max(1, static_cast<int>(heightInches * dpi));
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) chartPixel(x, y, w, h, &rgb[(static_cast<std::size_t>(y) * w + x) * 3]);
  return writeBmp(path, dpi, w, h, rgb, error);
}

namespace {

bool writeBmp(const std::string& path, int dpi, int w, int h, const std::vector<std::uint8_t>& rgb,
              std::string* error) {
  // Bitmap rows are padded to a multiple of four bytes: five pixels take 15 bytes and a stride of
  // 16.
  const int stride = (3 * w + 3) & ~3;
  const DWORD offset = kBitmapFileHeaderBytes + kBitmapInfoHeaderBytes;
  BITMAPFILEHEADER fh{0x4D42, static_cast<DWORD>(offset + static_cast<long long>(stride) * h), 0, 0, offset};
  BITMAPINFOHEADER ih{};
  ih.biSize = kBitmapInfoHeaderBytes;
  ih.biWidth = w;
  // A positive height declares the rows bottom-up, which the row order below has to match.
  ih.biHeight = h;
  ih.biPlanes = 1;
  ih.biBitCount = 24;
  ih.biSizeImage = static_cast<DWORD>(static_cast<long long>(stride) * h);
  // Dots per inch to dots per metre, rounded: 72 dpi gives 2834.6, stored as 2835.
  ih.biXPelsPerMeter = ih.biYPelsPerMeter = static_cast<LONG>(dpi * 10000.0 / 254 + 0.5);
  std::vector<std::uint8_t> out;
  vxdib::appendFileHeader(out, fh);
  vxdib::appendInfoHeader(out, ih);
  const std::size_t head = out.size();
  // The zero fill also sets the padding bytes, which the loop below doesn't touch.
  out.resize(head + static_cast<std::size_t>(stride) * h, 0);
  for (int y = 0; y < h; ++y) {
    std::uint8_t* row = out.data() + head + static_cast<std::size_t>(h - 1 - y) * stride;  // bottom-up
    for (int x = 0; x < w; ++x) {
      const std::uint8_t* px = &rgb[(static_cast<std::size_t>(y) * w + x) * 3];
      // Bitmaps store blue first, so red and blue change places here.
      row[3 * x] = px[2];
      row[3 * x + 1] = px[1];
      row[3 * x + 2] = px[0];
    }
  }
  // Has to outlive the rename below, since the staging folder and anything left in it go when the
  // last use ends.
  StagingUse staging;
  std::string why;
  const std::string partial = StagingName(path, ".partial", &why);
  if (partial.empty()) {
    if (error) *error = why;
    return false;
  }
  // O_EXCL makes the open fail if the name already exists, so no other file is written through it.
  const int fd = open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  bool ok = fd >= 0 && write(fd, out.data(), out.size()) == static_cast<ssize_t>(out.size());
  // The close stands first in the condition so that it runs even after a failed write.
  if (fd >= 0) ok = close(fd) == 0 && ok;
  why = ok ? "" : std::strerror(errno);
  // Only ever over a regular file, which keeps its mode.
  ok = ok && vxplat::ReplaceWithFile(partial, path, &why);
  if (!ok) {
    if (error) *error = "cannot write " + path + ": " + why;
    unlink(partial.c_str());
  }
  return ok;
}

}  // namespace

}  // namespace vxscan
