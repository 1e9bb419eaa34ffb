// Tone stage speed on 16-bit RGB strips: a lookup stage in mode 3 (three
// channel maps) and the standard gamma with flare compensation (two lookups
// per sample). Counters give megapixels per second; bench_strip_memcpy is
// one copy pass over the same strip, the yardstick of the per-pixel stages.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "VarnixExpress/foundation/Collaboration.h"
#include "VarnixExpress/tonestages/Tgamma.h"
#include "VarnixExpress/tonestages/Tlut.h"
#include "VarnixExpress/transform/Tbuffer.h"
#include "VarnixExpress/transform/TransformMap.h"

#include "bench/StripBench.h"

namespace {

using vxbench::fill;
using vxbench::kLines;
using vxbench::kWidth;
using vxbench::report;
using vxbench::restore;
using vxbench::rgb16;

// A mode-3 stage with three different curves.
struct ChannelLut : Tlut {
  explicit ChannelLut(cCollaborationDictionary* d) : Tlut(d) {
    m_mode = 3;
    m_redMap = newFullMap();
    m_greenMap = newFullMap();
    m_blueMap = newFullMap();
    m_redMap->gamma(2.2);
    m_greenMap->gamma(1.8);
    m_blueMap->gamma(2.6);
  }
};

// Publishes the flare level and the default gamma.
struct Globals : cCollaborator {
  explicit Globals(cCollaborationDictionary* d) : cCollaborator(d) {
    CoPublish(CM_FLARE_LEVEL);
    CoPublish(CM_DEFAULT_GAMMA);
  }
  ~Globals() {
    CoUnPublish(CM_FLARE_LEVEL);
    CoUnPublish(CM_DEFAULT_GAMMA);
  }
  CoValue CoPublisherGetValue(COLLAB_MSG m) override {
    if (m == CM_FLARE_LEVEL) return 256;
    if (m == CM_DEFAULT_GAMMA) return DoubleToFix(2.2);
    return 0;
  }
};

void bench_strip_memcpy(benchmark::State& state) {
  TransformMap m = rgb16();
  Tbuffer a(&m), b(&m);
  a.resize(kLines);
  b.resize(kLines);
  fill(a);
  const std::size_t bytes = static_cast<std::size_t>(kLines) * a.bytesPerRow();
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), bytes);
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  report(state);
}
BENCHMARK(bench_strip_memcpy);

void bench_tlut_mode3_rgb16(benchmark::State& state) {
  cCollaborationDictionary dict;
  ChannelLut lut(&dict);
  TransformMap m = rgb16();
  lut.m_inMap = lut.m_outMap = m;
  Tbuffer b(&m);
  b.resize(kLines);
  fill(b);
  Tbuffer original(&m);
  original.resize(kLines);
  fill(original);
  for (auto _ : state) {
    state.PauseTiming();
    restore(b, original);
    state.ResumeTiming();
    int lines = kLines;
    lut.postGetImage(&lines, &b);
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  report(state);
}
BENCHMARK(bench_tlut_mode3_rgb16);

void bench_apply_standard_gamma_flare_rgb16(benchmark::State& state) {
  cCollaborationDictionary dict;
  Globals globals(&dict);
  TapplyStandardGamma gamma(&dict, 1);
  TransformMap m = rgb16();
  gamma.m_inMap = gamma.m_outMap = m;
  gamma.preInit();
  gamma.postInit();
  Tbuffer b(&m);
  b.resize(kLines);
  fill(b);
  Tbuffer original(&m);
  original.resize(kLines);
  fill(original);
  for (auto _ : state) {
    state.PauseTiming();
    restore(b, original);
    state.ResumeTiming();
    int lines = kLines;
    gamma.postGetImage(&lines, &b);
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  report(state);
}
BENCHMARK(bench_apply_standard_gamma_flare_rgb16);

}  // namespace
