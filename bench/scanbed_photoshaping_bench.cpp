// The photo-rectangle and rule steps of the scan-bed regionalization on the
// region list of a 75-dpi letter bed (638 × 825): a photo pasted turned by
// 1.5 degrees whose texture frays its edges, a row of words and a rule
// broken in three. Mapping, segmentation, classification and the type
// choice run outside the timed region, afresh for every iteration.
#include <benchmark/benchmark.h>

#include <memory>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/scanbed/ScanBedRegionalizationSeam.h"
#include "tests/Dravik/fixtures/BedPainter.h"
#include "tests/Dravik/fixtures/ScanBedMaps.h"

namespace {

const dravik_test::BedPainter& LetterBed() {
  static const dravik_test::BedPainter bed = [] {
    dravik_test::BedPainter p(638, 825, 235, 7);
    p.TurnedRect(300, 260, 300, 220, 1.5, {150, 90, 60}).Texture(140, 140, 460, 380, 25);
    p.TextRow(80, 480, 20, 12, 10, 12, {20, 20, 20});
    p.Rect(80, 560, 200, 563, {20, 20, 20}).Rect(220, 560, 380, 563, {20, 20, 20}).Rect(400, 560, 560, 563,
                                                                                        {20, 20, 20});
    return p;
  }();
  return bed;
}

// The region list as the type choice leaves it, before the shaping steps.
std::unique_ptr<ScanBedAnalysis> TypedRegionList() {
  auto a = std::make_unique<ScanBedAnalysis>();
  dravik_test::BedPainter bed = LetterBed();
  if (dravik_test::MapPaintedBed(*a, bed, 75) != 0 || a->PerformSegmentation() != 0) return nullptr;
  a->regionTypeMask = kAllRegionTypesMask;
  if (a->PerformClassification() != 0) return nullptr;
  ScanBedRegionalizationStepReplacements none;
  none.shapingSequence = [](ScanBedAnalysis&) { return 0; };
  none.assignRegionSpecificVariables = [](ScanBedAnalysis&) { return 0; };
  SetScanBedRegionalizationStepReplacementsForTests(none);
  const int result = a->Regionalization();
  ResetScanBedRegionalizationStepReplacementsForTests();
  return result == 0 ? std::move(a) : nullptr;
}

void TimeSteps(benchmark::State& state, bool photo, bool rules) {
  int before = 0, after = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<ScanBedAnalysis> a = TypedRegionList();
    if (a == nullptr) {
      state.SkipWithError("the earlier phases failed");
      break;
    }
    before = a->regionCount;
    // Alone, the rules see the list the photo step leaves.
    if (!photo && a->RectangularizeAppropriatePhotoRegions() != 0) state.SkipWithError("the photo step failed");
    state.ResumeTiming();
    if (photo && a->RectangularizeAppropriatePhotoRegions() != 0) state.SkipWithError("the photo step failed");
    if (rules && a->HandleHorizontalAndVerticalRules() != 0) state.SkipWithError("the rule step failed");
    state.PauseTiming();
    after = a->regionCount;
    a.reset();
    state.ResumeTiming();
  }
  state.counters["regions_before"] = before;
  state.counters["regions_after"] = after;
}

void BM_LetterBed_PhotoRectangles(benchmark::State& state) { TimeSteps(state, true, false); }
void BM_LetterBed_Rules(benchmark::State& state) { TimeSteps(state, false, true); }
void BM_LetterBed_BothSteps(benchmark::State& state) { TimeSteps(state, true, true); }

}  // namespace

BENCHMARK(BM_LetterBed_PhotoRectangles)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_LetterBed_Rules)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_LetterBed_BothSteps)->Unit(benchmark::kMillisecond)->Iterations(20);
