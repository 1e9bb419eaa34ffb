// The extended text neighbourhood of one row: from the middle row of a
// paragraph of ten lines skewed by 1 degree on the letter bed, at 75 dpi
// (638 × 825) and on the same page at 300 dpi (2552 × 3300).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

#include "Dravik/mapkit/AnalysisObjects.h"
#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "bench/DravikLetterBed.h"
#include "tests/Dravik/scanbed/TextParagraphPads.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

void BM_ExtendedTextNeighborhood(benchmark::State& state) {
  const int scale = static_cast<int>(state.range(0));  // 1: 75 dpi, 4: 300 dpi
  const int width = dravik_bench::kWidth * scale, height = dravik_bench::kHeight * scale;
  dravik_test::ParagraphLayout p;
  // Every length is multiplied by scale while the row count and angle stay fixed, so both runs see
  // the same page: glyphs 8 high at pitch 15 at scale 1, 32 at 60 at scale 4.
  p.left = 75 * scale, p.top = 150 * scale, p.length = 480 * scale, p.rows = 10;
  p.glyph = 8 * scale, p.pitch = 15 * scale, p.skewDegrees = 1.0;
  dravik_test::LabelPad source = dravik_test::PaintParagraph(width, height, p);
  dravik_test::LabelPad output(width, height);
  const double a = p.skewDegrees * kPi / 180.0;
  // Height at column p.left of the slanted line whose perpendicular distance from the origin is
  // top + 5 * pitch. At scale 1 that is 225 / cos 1° + 75 * tan 1°, about 226.3.
  const double y0 = (p.top + 5 * p.pitch) / std::cos(a) + std::tan(a) * p.left;

  ScanBedAnalysis analysis;
  analysis.xResolution = analysis.yResolution = 75 * scale;
  // The check in the loop reads the result from regions[0], so one region must exist before the
  // first call.
  analysis.regions = AnalysisNew<ScanBedRegion*>(1);
  analysis.regions[0] = AnalysisCreate<ScanBedRegion>();
  analysis.regionCount = 1;
  for (auto _ : state) {
    state.PauseTiming();
    // Clears the previous pass's marks, untimed, so each pass starts from an empty pad.
    std::fill(output.px.begin(), output.px.end(), 0);
    state.ResumeTiming();
    const int result = analysis.WriteExtendedTextNeighborhoodToScratchpad(
        y0, y0 + p.glyph, p.left, p.left + p.length, source.data(), output.data(), width, height, a, 0);
    if (result != 0 || analysis.regions[0]->regionType != TEXT || analysis.regions[0]->textLineCount != 10) {
      state.SkipWithError("the paragraph was not found");
      // SkipWithError does not leave a range-for loop by itself.
      break;
    }
    benchmark::DoNotOptimize(output.px.data());
  }
}
BENCHMARK(BM_ExtendedTextNeighborhood)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace
