// The stand-in devices' line rendering: one 5100-pixel 8-bit colour line
// (a 600-dpi letter page's width) from a 24-bit or an 8-bit paletted bitmap
// walked top to bottom, through gamma tables that change every sample, that
// change none, or without tables. Reports bytes of scan data per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bundles/common/PixelSource.h"
#include "bundles/common/StandInDevice.h"
#include "platform/TempRoot.h"

namespace {

constexpr std::uint32_t kWidth = 5100;
constexpr std::uint32_t kHeight = 256;  // rows in the file; the walk wraps around

void put32(std::string& s, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
}

// A bottom-up 600-dpi bitmap of `bits` 24 or 8 (with a 256-colour palette).
std::string Bitmap(int bits) {
  const std::size_t stride = (static_cast<std::size_t>(kWidth) * (bits / 8) + 3) & ~std::size_t{3};
  const std::size_t palette = bits == 8 ? 1024 : 0;
  const std::size_t offset = 54 + palette;
  std::string s(offset + stride * kHeight, '\0');
  s[0] = 'B';
  s[1] = 'M';
  put32(s, 2, static_cast<std::uint32_t>(s.size()));
  put32(s, 10, static_cast<std::uint32_t>(offset));
  put32(s, 14, 40);
  put32(s, 18, kWidth);
  put32(s, 22, kHeight);
  s[26] = 1;
  s[28] = static_cast<char>(bits);
  put32(s, 38, 23622);  // 600 dpi
  put32(s, 42, 23622);
  for (std::size_t i = 0; i < palette / 4; ++i) {
    s[54 + 4 * i] = static_cast<char>(255 - i);
    s[54 + 4 * i + 1] = static_cast<char>(i * 7);
    s[54 + 4 * i + 2] = static_cast<char>(i);
  }
  for (std::uint32_t y = 0; y < kHeight; ++y)
    for (std::size_t k = 0; k < static_cast<std::size_t>(kWidth) * (bits / 8); ++k)
      s[offset + stride * y + k] = static_cast<char>((k * 13 + y * 5) & 0xFF);
  return s;
}

std::unique_ptr<vxbundle::PixelSource> Open(int bits) {
  static const std::string dir = vxplat::MakePrivateDir(vxplat::TempRoot() + "standin_lines_bench");
  const std::string path = dir + (bits == 8 ? "/palette.bmp" : "/page.bmp");
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    const std::string data = Bitmap(bits);
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
  }
  std::string error;
  return vxbundle::OpenBmp(path, &error);
}

// state.range(0): the source's bits (24 or 8); state.range(1): 0 no tables,
// 1 tables that change nothing, 2 a gamma curve on each channel.
void BM_RenderColourLine(benchmark::State& state) {
  auto source = Open(static_cast<int>(state.range(0)));
  if (!source) {
    state.SkipWithError("the bitmap did not open");
    return;
  }
  static std::uint8_t curve[3][256], identity[256];
  for (int v = 0; v < 256; ++v) {
    identity[v] = static_cast<std::uint8_t>(v);
    for (int c = 0; c < 3; ++c)
      curve[c][v] = static_cast<std::uint8_t>(std::lround(255.0 * std::pow(v / 255.0, 1.0 / (1.6 + 0.2 * c))));
  }
  const std::uint8_t* gamma[3] = {nullptr, nullptr, nullptr};
  for (int c = 0; c < 3; ++c) {
    if (state.range(1) == 1) gamma[c] = identity;
    if (state.range(1) == 2) gamma[c] = curve[c];
  }
  vxbundle::ScanGeometry g;
  g.mode = TAVRO_MODE_COLOR;
  g.bits = 8;
  g.samples = 3;
  g.resX = g.resY = 600;
  g.width = kWidth;
  g.height = kHeight;
  g.bytesPerLine = kWidth * 3;
  std::vector<std::uint8_t> out(g.bytesPerLine), cache;
  std::uint32_t cached = UINT32_MAX, line = 0;
  for (auto _ : state) {
    if (!vxbundle::RenderLine(*source, g, line, gamma, cache, &cached, out.data())) {
      state.SkipWithError("a line did not render");
      break;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
    line = (line + 1) % kHeight;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * g.bytesPerLine);
}
BENCHMARK(BM_RenderColourLine)->ArgNames({"bits", "tables"})->ArgsProduct({{24, 8}, {0, 1, 2}});

}  // namespace
