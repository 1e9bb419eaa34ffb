// Automatic analysis of colour negatives: measuring a 1-megapixel pass of
// raw film data, then one full analysis (colour balance, brightness and
// clipping searches, final balance) of the measured histograms, for colour
// and black-and-white film. Every trial redraws three 65536-entry density
// curves and renders three 4096-bin histograms; the image is never read
// again.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "VarnixExpress/analysis/TautoColorNegative.h"
#include "VarnixExpress/foundation/Collaboration.h"

namespace {

// Raw film data: mask × (s / 0.01)^-0.6 for scene reflectances s spread on a
// log scale from 1 % to 100 %, with a warm scene cast.
std::vector<std::uint16_t> makeFilm(int pixels, bool colour) {
  const double mask[3] = {46000, colour ? 38000.0 : 46000.0, colour ? 30000.0 : 46000.0};
  std::vector<std::uint16_t> rgb(static_cast<std::size_t>(pixels) * 3);
  std::uint32_t seed = 12345;
  for (int i = 0; i < pixels; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const double s = std::pow(10.0, -2.0 * ((seed >> 8) & 0xFFFF) / 65535.0);
    const double scene[3] = {std::min(1.0, s * (colour ? 1.1 : 1.0)), s, s};
    for (int c = 0; c < 3; ++c)
      rgb[3 * static_cast<std::size_t>(i) + c] = static_cast<std::uint16_t>(mask[c] * std::pow(scene[c] / 0.01, -0.6));
  }
  return rgb;
}

// The dictionary outlives the analysis, whose destructor withdraws its
// publications from it.
struct Bus {
  cCollaborationDictionary dict;
  ~Bus() { dict.deleteTree(dict.root()); }
};

void measureAll(TautoColorNegative& a, const std::vector<std::uint16_t>& rgb) {
  a.init();
  for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) a.measure(rgb[i], rgb[i + 1], rgb[i + 2]);
}

void bench_measure(benchmark::State& state) {
  Bus bus;
  TautoColorNegative a(&bus.dict, 0.0);
  const auto film = makeFilm(1 << 20, true);
  for (auto _ : state) {
    measureAll(a, film);
    benchmark::DoNotOptimize(a.rHistogram());
  }
  state.SetItemsProcessed(state.iterations() * (1 << 20));
}
BENCHMARK(bench_measure)->Unit(benchmark::kMillisecond);

void bench_analyze(benchmark::State& state) {
  const bool colour = state.range(0) != 0;
  Bus bus;
  TautoColorNegative a(&bus.dict, 0.0);
  a.filmKind(colour ? TautoColorNegative::kColorFilm : TautoColorNegative::kBlackAndWhiteFilm);
  measureAll(a, makeFilm(1 << 20, colour));
  for (auto _ : state) {
    a.defaultExposure();
    a.defaultColor();
    a.analyze(ANALYSIS_EXPOSURE_AND_COLOR);
    benchmark::DoNotOptimize(a.midtone());
  }
  state.SetLabel(colour ? "colour film" : "black-and-white film");
}
BENCHMARK(bench_analyze)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
