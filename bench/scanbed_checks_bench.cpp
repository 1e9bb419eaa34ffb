// The checks a host runs on an analysed bed, in milliseconds: the
// under-exposure test and the MTF test-pattern search on a 75-dpi letter bed
// (638 × 825) holding a painted MTF pattern (the strip listed on the page's
// background), and the clicked-region merge of one text region of the
// analysed 75-dpi letter page. Painting, listing and analysing stay outside
// the timed region.
#include <benchmark/benchmark.h>

#include <memory>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "tests/Dravik/fixtures/MTFPatternBeds.h"
#include "tests/Dravik/fixtures/PhotoTextPage.h"
#include "tests/Dravik/scanbed/PaintedRegionLists.h"

namespace {

constexpr int kWidth = 638, kHeight = 825, kDpi = 75;

std::unique_ptr<dravik_test::PaintedList> PatternBed() {
  auto bed = std::make_unique<dravik_test::PaintedList>(kWidth, kHeight, kDpi);
  const dravik_test::MTFPattern p =
      dravik_test::PaintMTFPattern(*bed, kDpi, 2.0, 4.0, dravik_test::PatchLayout::TwoColumns);
  dravik_test::ListMTFPattern(*bed, p);
  return bed;
}

void BM_UnderexposureTest(benchmark::State& state) {
  std::unique_ptr<dravik_test::PaintedList> bed = PatternBed();
  bool underexposed = false;
  for (auto _ : state) {
    if (bed->a.AnalysisTestForUnderexposedScanbed(underexposed) != 0) state.SkipWithError("the test failed");
    benchmark::DoNotOptimize(underexposed);
  }
  state.counters["underexposed"] = underexposed ? 1 : 0;
}

void BM_TestPatternSearch(benchmark::State& state) {
  bool found = false;
  int added = 0, first = 0, count = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<dravik_test::PaintedList> bed = PatternBed();
    state.ResumeTiming();
    if (bed->a.AnalysisDetermineMTFRegionsForTestPatternScanbed(found, added, first, count) != 0)
      state.SkipWithError("the search failed");
    state.PauseTiming();
    bed.reset();
    state.ResumeTiming();
  }
  state.counters["found"] = found ? 1 : 0;
  state.counters["regions_added"] = added;
}

// The analysed letter page and the index of its first text region.
std::unique_ptr<ScanBedAnalysis> AnalysedPage(int& text) {
  static dravik_test::PhotoTextPage page(kDpi, 0.0, false);
  auto a = std::make_unique<ScanBedAnalysis>();
  bool done = false;
  text = -1;
  if (a->InternalizeScannerData(kDpi, page.bed.Width(), page.bed.Height(), page.bed.Data()) != 0 ||
      a->AnalysisNew(kAllRegionTypesMask, done) != 0)
    return nullptr;
  for (int i = 0; i < a->regionCount && text < 0; ++i)
    if (a->regions[i]->regionType == TEXT && a->regions[i]->hidden != 1) text = i;
  return a;
}

void BM_ClickedRegionMerge(benchmark::State& state) {
  int before = 0, after = 0;
  for (auto _ : state) {
    state.PauseTiming();
    int text = -1;
    std::unique_ptr<ScanBedAnalysis> a = AnalysedPage(text);
    if (a == nullptr || text < 0) {
      state.SkipWithError("no analysed text region");
      break;
    }
    before = a->regionCount;
    state.ResumeTiming();
    bool done = false, proceed = true;
    if (a->AnalysisTuneRegionClustering(kAllRegionTypesMask, done, proceed, text, true, false) != 0 || !done)
      state.SkipWithError("the merge failed");
    state.PauseTiming();
    after = a->regionCount;
    a.reset();
    state.ResumeTiming();
  }
  state.counters["regions_before"] = before;
  state.counters["regions_after"] = after;
}

}  // namespace

BENCHMARK(BM_UnderexposureTest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TestPatternSearch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClickedRegionMerge)->Unit(benchmark::kMillisecond);
