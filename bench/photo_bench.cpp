// Photo stage speed on 16-bit RGB strips: slide linearisation (three channel
// maps and the shadow desaturation) and the slide photo stage's rendering
// pass (three maps and the density-space surround correction). Counters give
// megapixels per second; bench_photo_strip_memcpy is one copy pass over the
// same strip, the yardstick of the per-pixel stages.
#include <benchmark/benchmark.h>

#include <cstring>

#include "VarnixExpress/analysis/TautoAnalysis.h"
#include "VarnixExpress/foundation/Collaboration.h"
#include "VarnixExpress/photo/TphotTransparency.h"
#include "VarnixExpress/photo/TtransparencyLinearize.h"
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

void bench_photo_strip_memcpy(benchmark::State& state) {
  TransformMap m = rgb16(kLines);
  Tbuffer a(&m), b(&m);
  a.resize(kLines);
  b.resize(kLines);
  fill(a);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), static_cast<std::size_t>(kLines) * a.bytesPerRow());
    benchmark::DoNotOptimize(b.data());
  }
  report(state);
}
BENCHMARK(bench_photo_strip_memcpy);

void bench_transparency_linearize(benchmark::State& state) {
  cCollaborationDictionary dict;
  TransformMap m = rgb16(kLines);
  TtransparencyLinearize stage(&dict, 1);
  stage.m_inMap = stage.m_outMap = m;
  stage.preInit();
  stage.postInit();
  stage.m_desaturate = 1;
  stage.m_desaturationLevel = 4000;  // reaches a good share of the pixels
  Tbuffer original(&m), b(&m);
  original.resize(kLines);
  b.resize(kLines);
  fill(original);
  for (auto _ : state) {
    state.PauseTiming();
    restore(b, original);
    state.ResumeTiming();
    int lines = kLines;
    stage.postGetImage(&lines, &b);
    benchmark::DoNotOptimize(b.data());
  }
  report(state);
}
BENCHMARK(bench_transparency_linearize);

void bench_slide_photo_render(benchmark::State& state) {
  cCollaborationDictionary dict;
  TransformMap m = rgb16(1 << 30);
  TphotTransparency stage(&dict, 1);
  stage.m_inMap = stage.m_outMap = m;
  stage.setDefaults(IM_TASK_RENDER);
  stage.analysis()->midtone(40);
  stage.preInit();
  stage.postInit();
  Tbuffer original(&m), b(&m);
  original.resize(kLines);
  b.resize(kLines);
  fill(original);
  for (auto _ : state) {
    state.PauseTiming();
    restore(b, original);
    stage.m_linesProcessed = 0;
    state.ResumeTiming();
    int lines = kLines;
    stage.postGetImage(&lines, &b);
    benchmark::DoNotOptimize(b.data());
  }
  report(state);
}
BENCHMARK(bench_slide_photo_render);

}  // namespace
