// Colour detection of the scan-bed analysis over the regions the earlier
// phases make of a 24-bit 75-dpi letter bed (638 × 825): the benchmarks'
// letter bed (two turned colour photos, a textured patch and a dark box on
// a noisy lid) and the four letter-bed families. The bed is mapped,
// segmented, classified and regionalized once, outside the timed region
// (regionalization runs the detection once itself). Before each run every
// region whose colour was not given (`colorMeasure` 2) is set back to
// undecided and gray, so each run examines the whole final list from the
// start: whole-region statistics and every further test.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "bench/DravikLetterBed.h"
#include "bench/LetterBedFamilies.h"

namespace {

struct ColourState {
  int color, colorMeasure;
};

void RunColourDetection(benchmark::State& state, std::vector<unsigned char> pixels, int width, int height) {
  auto a = std::make_unique<ScanBedAnalysis>();
  if (a->InternalizeScannerData(75, width, height, pixels.data()) != 0 || a->Generate_Analysis_Mappings() != 0 ||
      a->PerformSegmentation() != 0) {
    state.SkipWithError("the bed did not segment");
    return;
  }
  a->regionTypeMask = kAllRegionTypesMask;
  if (a->PerformClassification() != 0 || a->Regionalization() != 0) {
    state.SkipWithError("the bed did not classify");
    return;
  }
  std::vector<ColourState> before;
  for (int i = 0; i < a->regionCount; ++i) {
    const ScanBedRegion& r = *a->regions[i];
    before.push_back(r.colorMeasure > 1 ? ColourState{r.color, r.colorMeasure} : ColourState{0, 0});
  }
  int coloured = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < a->regionCount; ++i) {
      a->regions[i]->color = before[static_cast<std::size_t>(i)].color;
      a->regions[i]->colorMeasure = before[static_cast<std::size_t>(i)].colorMeasure;
    }
    state.ResumeTiming();
    if (a->ColorDetectionAndAssignment() != 0) {
      state.SkipWithError("colour detection failed");
      break;
    }
  }
  for (int i = 0; i < a->regionCount; ++i) coloured += a->regions[i]->color;
  state.counters["regions"] = a->regionCount;
  state.counters["coloured"] = coloured;
}

void BM_ColorDetectionLetterBed(benchmark::State& state) {
  RunColourDetection(state, dravik_bench::LetterBed(), dravik_bench::kWidth, dravik_bench::kHeight);
}
BENCHMARK(BM_ColorDetectionLetterBed)->Unit(benchmark::kMillisecond);

void BM_ColorDetectionLetterFamilies(benchmark::State& state) {
  dravik_test::BedPainter bed = dravik_bench::PaintLetterBed(static_cast<dravik_bench::Family>(state.range(0)), 75);
  RunColourDetection(state, bed.Pixels(), bed.Width(), bed.Height());
}
// {family}: blank, photos, text, mixed.
BENCHMARK(BM_ColorDetectionLetterFamilies)
    ->ArgNames({"family"})
    ->Args({dravik_bench::kBlank})
    ->Args({dravik_bench::kPhotos})
    ->Args({dravik_bench::kText})
    ->Args({dravik_bench::kMixed})
    ->Unit(benchmark::kMillisecond);

}  // namespace
