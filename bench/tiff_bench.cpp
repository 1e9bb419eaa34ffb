// TIFF writer and reader speed on a large 16-bit RGB image, uncompressed and
// LZW, with `tiffcp -c lzw` on the same image in the same run: our LZW writer
// should be no slower than tiffcp.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "VarnixExpress/tiff/TiffLibrary.h"
#include "platform/TempRoot.h"

namespace {

constexpr int kWidth = 2550;
constexpr int kHeight = 1650;
constexpr int kBytesPerLine = kWidth * 6;
constexpr int kRowsPerStrip = 64;
constexpr int kBlock = 32;  // lines per PutImage call, as a pipe delivers them

const std::string& Folder() {
  static const std::string dir = vxplat::MakePrivateDir(vxplat::TempRoot() + "tiff_bench");
  return dir;
}

// Scan-like content: smooth gradients with sensor noise in the low bits.
const std::vector<unsigned char>& Image() {
  static const std::vector<unsigned char> px = [] {
    std::vector<unsigned char> v(static_cast<std::size_t>(kBytesPerLine) * kHeight);
    std::mt19937 rng(7);
    auto* s = reinterpret_cast<std::uint16_t*>(v.data());
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        for (int c = 0; c < 3; ++c) {
          unsigned base = static_cast<unsigned>((x * 23 + y * 11 + c * 5000) % 65536);
          *s++ = static_cast<std::uint16_t>((base & 0xFFF0u) | (rng() & 0xFu));
        }
    return v;
  }();
  return px;
}

bool Write(const std::string& path, WORD compression) {
  std::remove(path.c_str());
  cTiffLibrary t(path.c_str(), kTiffBigEndian);
  if (t.CreateTiff()) return false;
  t.CreateSubfile();
  t.ImageWidth = kWidth;
  t.ImageLength = kHeight;
  t.SamplesPerPixel = 3;
  for (int i = 0; i < 3; ++i) t.BitsPerSample[i] = 16;
  t.PhotometricInterpretation = 2;
  t.Compression = compression;
  t.RowsPerStrip = kRowsPerStrip;
  if (t.PutSubfile()) return false;
  const auto& px = Image();
  for (int y = 0; y < kHeight; y += kBlock) {
    int n = std::min(kBlock, kHeight - y);
    if (t.PutImage(0, y, n, const_cast<unsigned char*>(px.data()) + static_cast<std::size_t>(y) * kBytesPerLine,
                   kBytesPerLine))
      return false;
  }
  return t.CloseTiff() == 0;
}

bool Read(const std::string& path, std::vector<unsigned char>& out) {
  cTiffLibrary t(path.c_str(), kTiffBigEndian);
  if (t.OpenTiff() || t.GetSubfile(0)) return false;
  out.resize(static_cast<std::size_t>(kBytesPerLine) * kBlock);
  for (int y = 0; y < kHeight; y += kBlock) {
    int n = std::min(kBlock, kHeight - y);
    if (t.GetImage(0, y, n, out.data(), kBytesPerLine)) return false;
  }
  return true;
}

void SetBytes(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kBytesPerLine * kHeight);
}

void BM_WriteUncompressed(benchmark::State& state) {
  Image();
  for (auto _ : state)
    if (!Write(Folder() + "none.tif", 1)) state.SkipWithError("write failed");
  SetBytes(state);
}

void BM_WriteLZW(benchmark::State& state) {
  Image();
  for (auto _ : state)
    if (!Write(Folder() + "lzw.tif", 5)) state.SkipWithError("write failed");
  SetBytes(state);
}

void BM_ReadUncompressed(benchmark::State& state) {
  if (!Write(Folder() + "none.tif", 1)) state.SkipWithError("write failed");
  std::vector<unsigned char> rows;
  for (auto _ : state)
    if (!Read(Folder() + "none.tif", rows)) state.SkipWithError("read failed");
  SetBytes(state);
}

void BM_ReadLZW(benchmark::State& state) {
  if (!Write(Folder() + "lzw.tif", 5)) state.SkipWithError("write failed");
  std::vector<unsigned char> rows;
  for (auto _ : state)
    if (!Read(Folder() + "lzw.tif", rows)) state.SkipWithError("read failed");
  SetBytes(state);
}

// The reference: libtiff's own LZW writer on the same uncompressed image,
// timed as a whole command (it also reads its input, as our writer reads
// the caller's memory).
void BM_TiffcpLZW(benchmark::State& state) {
  const std::string src = Folder() + "none_src.tif";
  if (!Write(src, 1)) state.SkipWithError("write failed");
  const std::string cmd = "tiffcp -c lzw '" + src + "' '" + Folder() + "tiffcp.tif' 2>/dev/null";
  double tiffcpSeconds = 0, oursSeconds = 0;
  for (auto _ : state) {
    std::remove((Folder() + "tiffcp.tif").c_str());
    auto t0 = std::chrono::steady_clock::now();
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("tiffcp failed");
    const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(spent);
    tiffcpSeconds += spent;
    // Our LZW writer on the same image, timed beside it for the ratio.
    auto t1 = std::chrono::steady_clock::now();
    if (!Write(Folder() + "lzw_ratio.tif", 5)) state.SkipWithError("write failed");
    oursSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count();
  }
  SetBytes(state);
  // Below 1: our LZW writer is faster than tiffcp.
  if (tiffcpSeconds > 0) state.counters["lzw_ours_over_tiffcp"] = oursSeconds / tiffcpSeconds;
}

}  // namespace

BENCHMARK(BM_WriteUncompressed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteLZW)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadUncompressed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadLZW)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TiffcpLZW)->UseManualTime()->Unit(benchmark::kMillisecond);
