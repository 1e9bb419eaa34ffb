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

namespace vxscan {

namespace {

// The chart: a hue sweep across the top third, a grey ramp in the middle,
// and a band of saturated patches with a fine checker at the bottom.
void chartPixel(int x, int y, int w, int h, std::uint8_t rgb[3]) {
  const double u = w > 1 ? static_cast<double>(x) / (w - 1) : 0.0;
  const double v = h > 1 ? static_cast<double>(y) / (h - 1) : 0.0;
  if (v < 1.0 / 3) {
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
    for (int i = 0; i < 3; ++i) rgb[i] = static_cast<std::uint8_t>(std::lround(255 * (c[i] * light + (1 - light) * 0.5)));
  } else if (v < 2.0 / 3) {
    const auto g = static_cast<std::uint8_t>(std::lround(255 * u));
    rgb[0] = rgb[1] = rgb[2] = g;
  } else {
    static const std::uint8_t patches[8][3] = {{230, 30, 30}, {30, 200, 40},  {30, 60, 220}, {240, 220, 20},
                                               {20, 200, 210}, {210, 40, 200}, {250, 250, 250}, {10, 10, 10}};
    const int p = std::min(7, static_cast<int>(u * 8));
    if (v > 0.9 && ((x / 4 + y / 4) & 1)) {
      rgb[0] = rgb[1] = rgb[2] = 0;
    } else {
      std::memcpy(rgb, patches[p], 3);
    }
  }
}

}  // namespace

bool WriteSampleBmp(const std::string& path, int dpi, double widthInches, double heightInches, std::string* error) {
  const int w = std::max(1, static_cast<int>(widthInches * dpi));
  const int h = std::max(1, static_cast<int>(heightInches * dpi));
  const int stride = (3 * w + 3) & ~3;
  const DWORD offset = kBitmapFileHeaderBytes + kBitmapInfoHeaderBytes;
  BITMAPFILEHEADER fh{0x4D42, static_cast<DWORD>(offset + static_cast<long long>(stride) * h), 0, 0, offset};
  BITMAPINFOHEADER ih{};
  ih.biSize = kBitmapInfoHeaderBytes;
  ih.biWidth = w;
  ih.biHeight = h;
  ih.biPlanes = 1;
  ih.biBitCount = 24;
  ih.biSizeImage = static_cast<DWORD>(static_cast<long long>(stride) * h);
  ih.biXPelsPerMeter = ih.biYPelsPerMeter = static_cast<LONG>(dpi * 10000.0 / 254 + 0.5);
  std::vector<std::uint8_t> out;
  vxdib::appendFileHeader(out, fh);
  vxdib::appendInfoHeader(out, ih);
  const std::size_t head = out.size();
  out.resize(head + static_cast<std::size_t>(stride) * h, 0);
  for (int y = 0; y < h; ++y) {
    std::uint8_t* row = out.data() + head + static_cast<std::size_t>(h - 1 - y) * stride;  // bottom-up
    for (int x = 0; x < w; ++x) {
      std::uint8_t rgb[3];
      chartPixel(x, y, w, h, rgb);
      row[3 * x] = rgb[2];
      row[3 * x + 1] = rgb[1];
      row[3 * x + 2] = rgb[0];
    }
  }
  const std::string partial = path + "." + std::to_string(getpid()) + ".partial";
  unlink(partial.c_str());
  const int fd = open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  bool ok = fd >= 0 && write(fd, out.data(), out.size()) == static_cast<ssize_t>(out.size());
  if (fd >= 0) ok = close(fd) == 0 && ok;
  std::string why = ok ? "" : std::strerror(errno);
  // Only ever over a regular file, which keeps its mode.
  ok = ok && vxplat::ReplaceWithFile(partial, path, &why);
  if (!ok) {
    if (error) *error = "cannot write " + path + ": " + why;
    unlink(partial.c_str());
  }
  return ok;
}

}  // namespace vxscan
