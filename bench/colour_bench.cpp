// Software colour-matrix speed on 16-bit RGB strips: the plain matrix (the
// difference form), the density-domain log step before it, and the pastel
// map of dark colours. Counters give megapixels per second;
// bench_colour_strip_memcpy is one copy pass over the same strip, the
// yardstick of the per-pixel stages.
#include <benchmark/benchmark.h>

#include <cstring>

#include "VarnixExpress/colour/TmatrixMult.h"
#include "VarnixExpress/foundation/Collaboration.h"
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

// The matrix stage with a saturation-like matrix set by hand.
struct BenchMatrix : TmatrixMult {
  explicit BenchMatrix(cCollaborationDictionary* d) : TmatrixMult(d) {
    const double m[9] = {1.3, -0.2, -0.1, -0.15, 1.3, -0.15, -0.1, -0.2, 1.3};
    m_matrix.mat(m);
  }
  void buildMatrixTables() override {}
};

enum Kind { kPlain, kLog, kPastel };

void runMatrix(benchmark::State& state, Kind kind) {
  cCollaborationDictionary dict;
  BenchMatrix stage(&dict);
  if (kind == kLog) {
    stage.m_logMatrix.mat(0, 1, 0.08);
    stage.m_logMatrix.mat(0, 2, -0.03);
    stage.m_logMatrix.mat(1, 0, 0.05);
    stage.m_logMatrix.mat(1, 2, 0.04);
    stage.m_logMatrix.mat(2, 0, -0.02);
    stage.m_logMatrix.mat(2, 1, 0.06);
  }
  if (kind == kPastel) {
    stage.m_darkFix = 1;
    stage.m_pastelPending = 1;
  }
  TransformMap m = rgb16();
  stage.preInit();
  stage.m_inMap = stage.m_outMap = m;
  stage.postInit();
  Tbuffer b(&m), original(&m);
  b.resize(kLines);
  original.resize(kLines);
  fill(original);
  const std::size_t bytes = static_cast<std::size_t>(kLines) * b.bytesPerRow();
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(b.data(), original.data(), bytes);
    stage.m_lineCount = 0;
    state.ResumeTiming();
    int lines = kLines;
    stage.postGetImage(&lines, &b);
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  report(state);
}

void bench_colour_strip_memcpy(benchmark::State& state) {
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
BENCHMARK(bench_colour_strip_memcpy);

void bench_tmatrixmult_plain_rgb16(benchmark::State& state) { runMatrix(state, kPlain); }
BENCHMARK(bench_tmatrixmult_plain_rgb16);

void bench_tmatrixmult_log_rgb16(benchmark::State& state) { runMatrix(state, kLog); }
BENCHMARK(bench_tmatrixmult_log_rgb16);

void bench_tmatrixmult_pastel_rgb16(benchmark::State& state) { runMatrix(state, kPastel); }
BENCHMARK(bench_tmatrixmult_pastel_rgb16);

}  // namespace
