// The composite text step of the scan-bed regionalization on the region
// list of a 75-dpi letter page (638 × 825) of two text columns: text lines
// in paragraphs, words over the paragraphs' first lines, a title and junk
// specks, with planes for the histograms. Building the list stays outside
// the timed region.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"
#include "tests/Dravik/fixtures/TextColumnLists.h"

namespace {

std::unique_ptr<dravik_test::ShapingBed> PageWithPlanes() {
  std::unique_ptr<dravik_test::ShapingBed> bed = dravik_test::TwoTextColumnLetterPage();
  ScanBedAnalysis& a = bed->a;
  for (unsigned char** plane : {&a.grayPlane, &a.redPlane, &a.greenPlane, &a.bluePlane}) {
    *plane = AnalysisNew<unsigned char>(static_cast<std::size_t>(a.pixelCount));
    if (*plane != nullptr) std::memset(*plane, 240, static_cast<std::size_t>(a.pixelCount));
  }
  a.hasColorPlanes = 1;
  return bed;
}

void BM_TwoColumnLetterPage_CompositeTextRegions(benchmark::State& state) {
  int before = 0, after = 0, visible = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<dravik_test::ShapingBed> bed = PageWithPlanes();
    before = bed->a.regionCount;
    state.ResumeTiming();
    if (bed->a.CreateAppropriateCompositeTextRegions() != 0) state.SkipWithError("the step failed");
    state.PauseTiming();
    after = bed->a.regionCount;
    visible = 0;
    for (int i = 0; i < after; ++i) visible += bed->a.regions[i]->hidden == 1 ? 0 : 1;
    bed.reset();
    state.ResumeTiming();
  }
  state.counters["regions_before"] = before;
  state.counters["regions_after"] = after;
  state.counters["visible_after"] = visible;
}
BENCHMARK(BM_TwoColumnLetterPage_CompositeTextRegions)->Unit(benchmark::kMillisecond);

}  // namespace
