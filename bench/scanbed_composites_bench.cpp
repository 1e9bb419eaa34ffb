// The composite step on the 75-dpi letter bed (638 × 825) holding ten drawn
// frames: with four text rows in each, every frame's members are few and
// small enough for a re-analysis of its box by a nested analysis; with one
// row, each frame is only reduced to its representative. The bed's maps
// and its region list (segmentation merges a thin frame with what it holds,
// so the list is the one the frames' geometry gives) are made outside the
// timed region for every iteration.
#include <benchmark/benchmark.h>

#include <memory>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "tests/Dravik/fixtures/FramedBeds.h"

namespace {

void BM_Composites(benchmark::State& state) {
  const int textRows = static_cast<int>(state.range(0));
  dravik_test::FramedBed framed = dravik_test::FramedBed::TenOnALetterBed(textRows);
  int before = 0, after = 0, kept = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto a = std::make_unique<ScanBedAnalysis>();
    framed.Load(*a);
    before = a->regionCount;
    state.ResumeTiming();
    if (a->Composites() != 0) {
      state.SkipWithError("Composites failed");
      break;
    }
    state.PauseTiming();
    after = a->regionCount;
    kept = 0;
    for (int i = 0; i < a->regionCount; ++i) kept += a->regions[i]->isOutlining == 1;
    a.reset();
    state.ResumeTiming();
  }
  state.counters["regions"] = before;
  state.counters["after"] = after;
  state.counters["frames_kept"] = kept;
  state.SetLabel(textRows >= 4 ? "ten frames re-analysed" : "ten frames, no re-analysis");
}
BENCHMARK(BM_Composites)->ArgName("text_rows")->Arg(4)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
