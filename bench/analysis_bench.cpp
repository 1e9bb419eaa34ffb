// Automatic print analysis: measuring a 1-megapixel pass, then one full
// analysis (exposure and colour) of the measured histograms, in the low- and
// high-correction variants. Every cost of the searches rebuilds three
// 65536-entry maps; the image is never read again.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "VarnixExpress/analysis/TautoColorPrint.h"
#include "VarnixExpress/foundation/Collaboration.h"

namespace {

std::vector<std::uint16_t> makeImage(int pixels) {
  std::vector<std::uint16_t> rgb(static_cast<std::size_t>(pixels) * 3);
  std::uint32_t seed = 12345;
  for (int i = 0; i < pixels; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const auto base = static_cast<std::uint16_t>(2000 + (seed >> 16) % 50000);
    rgb[3 * i] = static_cast<std::uint16_t>(base + base / 8);  // a warm cast
    rgb[3 * i + 1] = base;
    rgb[3 * i + 2] = static_cast<std::uint16_t>(base - base / 10);
  }
  return rgb;
}

// The dictionary outlives the analysis, whose destructor withdraws its
// publications from it.
struct Bus {
  cCollaborationDictionary dict;
  ~Bus() { dict.deleteTree(dict.root()); }
};

void bench_measure(benchmark::State& state) {
  Bus bus;
  TautoColorPrint a(&bus.dict);
  const auto image = makeImage(1 << 20);
  for (auto _ : state) {
    a.init();
    for (std::size_t i = 0; i < image.size(); i += 3) a.measure(image[i], image[i + 1], image[i + 2]);
  }
  state.SetItemsProcessed(state.iterations() * (1 << 20));
}
BENCHMARK(bench_measure)->Unit(benchmark::kMillisecond);

void bench_print_analysis(benchmark::State& state) {
  Bus bus;
  TautoColorPrint a(&bus.dict);
  a.highCorrection(static_cast<unsigned char>(state.range(0)));
  const auto image = makeImage(1 << 18);
  a.init();
  for (std::size_t i = 0; i < image.size(); i += 3) a.measure(image[i], image[i + 1], image[i + 2]);
  for (auto _ : state) {
    a.analyze(ANALYSIS_EXPOSURE_AND_COLOR);
    benchmark::DoNotOptimize(a.rTonemap());
  }
}
BENCHMARK(bench_print_analysis)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
