// Tone map speed on full 16-bit maps: building a gamma curve, composing two
// maps and inverting one. Compare against bench_memcpy64k, one copy pass over
// the same 128 KiB table.
#include "VarnixExpress/tone/Ttonemap.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr int kEntries = 65536;

void bench_gamma(benchmark::State& state) {
  Ttonemap t(kEntries, GAMMA_POWER);
  // Alternate two gammas so that every call rebuilds the curve.
  double g = 2.2;
  for (auto _ : state) {
    t.gamma(g);
    g = (g == 2.2) ? 1.8 : 2.2;
    benchmark::DoNotOptimize(t.map());
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(bench_gamma);

void bench_gamma_slope_limited(benchmark::State& state) {
  Ttonemap t(kEntries, GAMMA_POWER);
  for (auto _ : state) {
    t.gamma(2.2, 16.0);
    benchmark::DoNotOptimize(t.map());
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(bench_gamma_slope_limited);

void bench_compose(benchmark::State& state) {
  Ttonemap g(kEntries, GAMMA_POWER);
  g.gamma(2.2);
  Ttonemap base(kEntries, GAMMA_POWER);
  base.line(1000, 60000);
  Ttonemap t(base);
  for (auto _ : state) {
    t *= g;  // the same work on every pass; the entries stay in range
    benchmark::DoNotOptimize(t.map());
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(bench_compose);

void bench_inverse(benchmark::State& state) {
  Ttonemap g(kEntries, GAMMA_POWER);
  g.gamma(2.2, 16.0);
  Ttonemap inv(kEntries, GAMMA_POWER);
  for (auto _ : state) {
    inv.inverse(g);
    benchmark::DoNotOptimize(inv.map());
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(bench_inverse);

void bench_inverse_in_place(benchmark::State& state) {
  Ttonemap t(kEntries, GAMMA_POWER);
  for (auto _ : state) {
    state.PauseTiming();
    t.gamma(2.2, 16.0);
    state.ResumeTiming();
    t.inverse(t);
    benchmark::DoNotOptimize(t.map());
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(bench_inverse_in_place);

void bench_memcpy64k(benchmark::State& state) {
  std::vector<unsigned short> a(kEntries, 1), b(kEntries);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), kEntries * sizeof(unsigned short));
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(bench_memcpy64k);

}  // namespace
