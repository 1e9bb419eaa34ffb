// The whole scan-bed analysis of letter pages set in real type, as the image
// finder runs it on its preview: internalising, the analysis, the
// orientation test and the presentation.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "tests/Dravik/fixtures/TypesetPages.h"

namespace {

// Page `seed` of the classic layout (or of the varied one with `varied`) at
// `dpi`, upright.
const dravik_test::TypesetPage& Page(int seed, int dpi, bool varied) {
  static std::vector<std::unique_ptr<dravik_test::TypesetPage>> pages;
  const dravik_test::PageLayout layout = varied ? dravik_test::PageLayout::Varied : dravik_test::PageLayout::Classic;
  for (const auto& p : pages)
    if (p->spec.seed == static_cast<std::uint32_t>(seed) && p->spec.dpi == dpi && p->spec.layout == layout) return *p;
  dravik_test::PageSpec spec;
  spec.seed = static_cast<std::uint32_t>(seed);
  spec.dpi = dpi;
  spec.layout = layout;
  pages.push_back(std::make_unique<dravik_test::TypesetPage>(spec));
  return *pages.back();
}

void BM_WholeAnalysisTypesetLetterPage(benchmark::State& state) {
  const int seed = static_cast<int>(state.range(0)), dpi = static_cast<int>(state.range(1));
  const dravik_test::TypesetPage& page = Page(seed, dpi, state.range(2) != 0);
  std::vector<unsigned char> pixels;
  int regions = 0;
  for (auto _ : state) {
    state.PauseTiming();
    pixels = page.rgb;
    auto a = std::make_unique<ScanBedAnalysis>();
    state.ResumeTiming();
    bool done = false, presented = false, altered = false;
    a->InternalizeScannerData(dpi, page.width, page.height, pixels.data());
    benchmark::DoNotOptimize(a->AnalysisNew(2047, done));
    benchmark::DoNotOptimize(a->DetermineIfUpsideDownAndFindLargeText());
    benchmark::DoNotOptimize(a->AnalysisAlterRegionPresentationAfterZoning(2047, presented, altered, true, true, true));
    state.PauseTiming();
    regions = a->regionCount;
    a.reset();
    state.ResumeTiming();
  }
  state.counters["regions"] = regions;
}
// Args: seed, dpi, 1 for the varied layout (three columns on seed 3).
BENCHMARK(BM_WholeAnalysisTypesetLetterPage)
    ->Args({1, 75, 0})
    ->Args({2, 75, 0})
    ->Args({3, 75, 0})
    ->Args({1, 75, 1})
    ->Args({3, 75, 1})
    ->Args({1, 150, 0})
    ->Unit(benchmark::kMillisecond);

}  // namespace
