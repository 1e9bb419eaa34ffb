// libFuzzer target: bytes as the bitmap every scan reads first. The front
// end's check of its headers and the pseudo device's reader both take them;
// whatever the bytes, neither crashes, and a file the check lets through is
// one the device opens at the same resolution and serves row by row, every
// span through tables as well.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bundles/common/PixelSource.h"
#include "platform/TempRoot.h"
#include "tools/scan/InputBitmap.h"

namespace {

// The scratch file lives in a private folder under the temporary root.
const std::string& Scratch() {
  static const std::string path = [] {
    std::string dir = vxplat::MakePrivateDir(vxplat::TempRoot() + "bmp_fuzz");
    if (dir.empty()) std::abort();
    return dir + "scratch." + std::to_string(getpid()) + ".bmp";
  }();
  return path;
}

std::uint32_t le32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(Scratch().c_str(), "wb");
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);

  std::string error;
  const bool checked =
      vxscan::CheckBitmapHeaders(Scratch(), data, size < 54 ? size : 54, static_cast<long long>(size), &error);
  if (!checked && error.empty()) std::abort();  // a refusal always says why

  error.clear();
  std::unique_ptr<vxbundle::PixelSource> source = vxbundle::OpenBmp(Scratch(), &error);
  if (!source) {
    if (error.empty()) std::abort();
    // What the front end lets through, the device serves.
    if (checked) std::abort();
    return 0;
  }
  if (checked) {
    std::uint32_t dpi = 0;
    if (!vxbundle::BitmapResolution(static_cast<std::int32_t>(le32(data + 38)), static_cast<std::int32_t>(le32(data + 42)),
                                    &dpi, nullptr) ||
        dpi != source->dpi())
      std::abort();
  }
  const std::uint32_t w = source->width(), h = source->height();
  // The pixels are in the file, so the image is no larger than the input.
  if (static_cast<std::uint64_t>(w) * h > static_cast<std::uint64_t>(size) * 8 + 8) std::abort();
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * 3);
  std::uint8_t invert[256];
  for (int v = 0; v < 256; ++v) invert[v] = static_cast<std::uint8_t>(255 - v);
  const std::uint8_t* const tables[3] = {invert, nullptr, invert};
  for (std::uint32_t y = 0; y < h; ++y) {
    if (!source->row(y, rgb.data())) std::abort();
    // A span from the middle through the tables: the same pixels as the row's.
    const std::uint32_t first = w / 3, count = w - first;
    std::vector<std::uint8_t> span(static_cast<std::size_t>(count) * 3);
    if (!source->span(y, first, count, tables, span.data())) std::abort();
    for (std::uint32_t i = 0; i < count; ++i)
      if (span[3 * i] != invert[rgb[3 * (first + i)]] || span[3 * i + 1] != rgb[3 * (first + i) + 1] ||
          span[3 * i + 2] != invert[rgb[3 * (first + i) + 2]])
        std::abort();
  }
  // Past the last row, and a span past the row's end, are refused.
  if (source->row(h, rgb.data())) std::abort();
  if (w > 0 && source->span(0, w, 1, tables, rgb.data())) std::abort();
  return 0;
}
