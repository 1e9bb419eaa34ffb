// The second negative path: one whole second-generation analysis of
// measured raw histograms (film curves moved to the film base, scene
// histograms, exposure and grey-world gains, the three channel maps), the
// rebuild of the render curve when a control changes, and the render stage
// pushing 16-bit lines through its table beside one memcpy of the same data.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "VarnixExpress/analysis/TautoColorNegative3.h"
#include "VarnixExpress/analysis/TphotoTonemap2.h"
#include "VarnixExpress/foundation/Collaboration.h"
#include "VarnixExpress/render/TnegRender.h"
#include "VarnixExpress/transform/Tbuffer.h"

namespace {

struct Bus {
  cCollaborationDictionary dict;
  ~Bus() { dict.deleteTree(dict.root()); }
};

void bench_analyze(benchmark::State& state) {
  Bus bus;
  TautoColorNegative3 a(&bus.dict);
  a.init();
  std::uint32_t seed = 99;
  for (int i = 0; i < (1 << 20); ++i) {
    seed = seed * 1664525u + 1013904223u;
    const double t = ((seed >> 8) & 0xFFFF) / 65535.0;
    const double raw = 16.0 * std::pow(10.0, 2.3 + 1.3 * t);
    a.measure(static_cast<std::uint16_t>(raw), static_cast<std::uint16_t>(raw * 0.7),
              static_cast<std::uint16_t>(raw * 0.45));
  }
  for (auto _ : state) {
    a.analyze(ANALYSIS_EXPOSURE_AND_COLOR);
    benchmark::DoNotOptimize(a.midtone());
  }
}
BENCHMARK(bench_analyze)->Unit(benchmark::kMillisecond);

void bench_render_curve(benchmark::State& state) {
  TphotoTonemap2 curve(65536);
  const double e = std::log10(TphotoTonemap2::getRenderHeadroom());
  for (auto _ : state) {
    curve.makeMap(e, 0.2, -0.1, 1);
    benchmark::DoNotOptimize(curve.map());
  }
}
BENCHMARK(bench_render_curve)->Unit(benchmark::kMicrosecond);

constexpr int kWidth = 2048;
constexpr int kLines = 64;

void bench_render_lines(benchmark::State& state) {
  Bus bus;
  TnegRender stage(&bus.dict, 1);
  stage.preInit();
  TransformMap& map = *stage.getOutputMap();
  map.m_format = static_cast<IMAGE_FORMAT>(2);
  map.type(static_cast<IMAGE_TYPE>(9));
  map.width(kWidth);
  map.height(kLines);
  Tbuffer buffer(&map);
  buffer.resize(kLines);
  for (auto _ : state) {
    stage.doLut1(&buffer, kLines);
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kLines) * map.m_bytesPerRow);
}
BENCHMARK(bench_render_lines);

void bench_memcpy_lines(benchmark::State& state) {
  std::vector<unsigned char> from(static_cast<std::size_t>(kWidth) * 6 * kLines, 7), to(from.size());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::DoNotOptimize(to.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(from.size()));
}
BENCHMARK(bench_memcpy_lines);

}  // namespace
