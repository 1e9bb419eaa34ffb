// Shared pieces of the stage benchmarks that time one strip of 16-bit RGB:
// a 300-dpi letter line, 64 lines, filled with scattered samples (so table
// lookups never settle on a few cached entries), and the pixel-rate report.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "VarnixExpress/transform/Tbuffer.h"
#include "VarnixExpress/transform/TransformMap.h"

namespace vxbench {

constexpr int kWidth = 2550;
constexpr int kLines = 64;

inline TransformMap rgb16(int height = kLines) {
  TransformMap m;
  m.m_format = static_cast<IMAGE_FORMAT>(2);
  m.type(static_cast<IMAGE_TYPE>(9));
  m.width(kWidth);
  m.height(height);
  return m;
}

inline void fill(Tbuffer& b) {
  auto* p = reinterpret_cast<std::uint16_t*>(b.data());
  const std::size_t n = static_cast<std::size_t>(kLines) * b.bytesPerRow() / 2;
  for (std::size_t i = 0; i < n; ++i) p[i] = static_cast<std::uint16_t>(i * 2654435761u >> 16);
}

// The stages convert in place; every pass starts again from the same samples
// (outside the timing).
inline void restore(Tbuffer& b, const Tbuffer& original) {
  std::memcpy(b.data(), original.data(), static_cast<std::size_t>(kLines) * b.bytesPerRow());
}

inline void report(benchmark::State& state) {
  const double pixels = static_cast<double>(state.iterations()) * kWidth * kLines;
  state.counters["Mpix/s"] = benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsRate);
  state.SetBytesProcessed(static_cast<std::int64_t>(pixels) * 6);
}

}  // namespace vxbench
