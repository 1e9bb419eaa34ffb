// The maps phase of the scan-bed analysis (thresholds, threshold map and
// connectivity maps) on the 75-dpi letter bed and on a 300-dpi letter page.
#include <benchmark/benchmark.h>

#include <vector>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "bench/DravikLetterBed.h"
#include "tests/Dravik/fixtures/BedPainter.h"

namespace {

// A 300-dpi letter page: text bars, a gray photo and paper.
const std::vector<unsigned char>& LetterPage300() {
  static const std::vector<unsigned char> page = [] {
    dravik_test::BedPainter p(2550, 3300, 235, 7);
    p.Rect(300, 300, 1500, 1200, {120, 120, 120}).Texture(300, 300, 1500, 1200, 20);
    for (int y = 1400; y < 3000; y += 40) p.Rect(300, y, 2250, y + 14, {25, 25, 25});
    return p.Noise(4).Pixels();
  }();
  return page;
}

void RunMaps(benchmark::State& state, const std::vector<unsigned char>& pixels, int dpi, int width, int height) {
  std::vector<unsigned char> copy = pixels;
  for (auto _ : state) {
    state.PauseTiming();
    ScanBedAnalysis a;
    a.InternalizeScannerData(dpi, width, height, copy.data());
    state.ResumeTiming();
    benchmark::DoNotOptimize(a.Generate_Analysis_Mappings());
  }
}

void BM_MapsLetterBed75(benchmark::State& state) {
  RunMaps(state, dravik_bench::LetterBed(), 75, dravik_bench::kWidth, dravik_bench::kHeight);
}
BENCHMARK(BM_MapsLetterBed75)->Unit(benchmark::kMillisecond);

void BM_MapsLetterPage300(benchmark::State& state) { RunMaps(state, LetterPage300(), 300, 2550, 3300); }
BENCHMARK(BM_MapsLetterPage300)->Unit(benchmark::kMillisecond);

}  // namespace
