// Region-primitive generation of the scan-bed analysis on letter beds at 75,
// 150 and 300 dpi (638 × 825, 1275 × 1650, 2550 × 3300) in four families: a
// blank page, four noise photos, a text page and a mixed page with a ruled
// table. The maps are built once per bed outside the timed region; each
// iteration restores the analysis to the state generation starts from.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

#include "Dravik/mapkit/AnalysisObjects.h"
#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"
#include "tests/Dravik/fixtures/BedPainter.h"

namespace {

enum Family { kBlank = 0, kPhotos = 1, kText = 2, kMixed = 3 };

dravik_test::BedPainter PaintLetterBed(Family family, int dpi) {
  auto in = [dpi](double v) { return static_cast<int>(v * dpi + 0.5); };
  const int width = dpi == 75 ? 638 : in(8.5), height = in(11);
  dravik_test::BedPainter bed(width, height, 248, 7);
  const dravik_test::Rgb ink{25, 25, 25};
  auto textBlock = [&](double left, double top, int lines, int words) {
    const int w = std::max(2, in(0.07)), h = std::max(3, in(0.11)), gap = std::max(1, in(0.03));
    for (int r = 0; r < lines; ++r) bed.TextRow(in(left), in(top) + r * in(0.22), words, w, h, gap, ink);
  };
  switch (family) {
    case kBlank:
      break;
    case kPhotos:
      for (int i = 0; i < 4; ++i) {
        const double l = 0.7 + (i % 2) * 3.8, t = 0.8 + (i / 2) * 5.0;
        bed.Rect(in(l), in(t), in(l + 3.2), in(t + 4.0), {static_cast<unsigned char>(90 + 30 * i), 110, 140})
            .Texture(in(l), in(t), in(l + 3.2), in(t + 4.0), 40);
      }
      break;
    case kText:
      textBlock(0.8, 0.8, 42, 70);
      break;
    case kMixed:
      bed.Rect(in(0.8), in(0.8), in(4.0), in(3.6), {120, 120, 120}).Texture(in(0.8), in(0.8), in(4.0), in(3.6), 30);
      textBlock(4.4, 0.8, 12, 30);
      textBlock(0.8, 4.0, 14, 70);
      bed.Grid(in(0.8), in(7.5), in(7.6), in(10.2), in(0.45), std::max(1, in(0.015)), ink);
      break;
  }
  bed.Noise(3);
  return bed;
}

// A bed with its maps, kept across iterations.
struct MappedBed {
  ScanBedAnalysis a;
  std::vector<unsigned char> thresholds;
  MappedBed(Family family, int dpi) {
    dravik_test::BedPainter bed = PaintLetterBed(family, dpi);
    a.InternalizeScannerData(dpi, bed.Width(), bed.Height(), bed.Data());
    a.Generate_Analysis_Mappings();
    thresholds.assign(a.grayThresholdMap, a.grayThresholdMap + a.pixelCount);
  }
  void FreshStore() {
    for (int i = 0; i < a.regionPrimitiveCount; ++i) AnalysisDestroy(a.regionPrimitives[i]);
    AnalysisFree(a.regionPrimitives);
    a.regionPrimitiveCount = 0;
    a.regionPrimitiveCapacity = 500;
    a.regionPrimitives = AnalysisNew<RegionPrimitive*>(500);
    for (int i = 0; i < 500; ++i) a.regionPrimitives[i] = nullptr;
    a.minimumXSpacing = a.minimumYSpacing = a.spacingMargin = 0;
  }
  ~MappedBed() {
    for (int i = 0; i < a.regionPrimitiveCount; ++i) AnalysisDestroy(a.regionPrimitives[i]);
    a.regionPrimitiveCount = 0;
  }
};

void BM_GenerateRegionPrimitives(benchmark::State& state) {
  const Family family = static_cast<Family>(state.range(0));
  const int dpi = static_cast<int>(state.range(1));
  auto bed = std::make_unique<MappedBed>(family, dpi);
  int primitives = 0;
  for (auto _ : state) {
    state.PauseTiming();
    bed->FreshStore();
    state.ResumeTiming();
    if (bed->a.GenerateRegionPrimitives() != 0) {
      state.SkipWithError("generation failed");
      break;
    }
    primitives = bed->a.regionPrimitiveCount;
  }
  state.counters["primitives"] = primitives;
  static const char* const names[] = {"blank", "photos", "text", "mixed"};
  state.SetLabel(names[family]);
}

BENCHMARK(BM_GenerateRegionPrimitives)
    ->ArgsProduct({{kBlank, kPhotos, kText, kMixed}, {75, 150, 300}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
