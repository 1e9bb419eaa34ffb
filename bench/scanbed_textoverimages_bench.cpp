// Text over images and the region solidity test on the 75-dpi letter bed
// (638 × 825): a noisy mid-gray photo with lines of dark letters printed
// over it and a caption of text rows beneath, the regions laid out by hand
// (no segmentation in the timed part).
#include <benchmark/benchmark.h>

#include <vector>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "bench/DravikLetterBed.h"
#include "tests/Dravik/fixtures/BedPainter.h"
#include "tests/Dravik/fixtures/RegionLists.h"

namespace {

using dravik_bench::kHeight;
using dravik_bench::kWidth;

constexpr int kLeft = 60, kTop = 80, kRight = 580, kBottom = 480;

const std::vector<unsigned char>& CaptionedPhoto() {
  // Painted on first use and kept, so both benchmarks start from the same pixels.
  static const std::vector<unsigned char> bed = [] {
    dravik_test::BedPainter p(kWidth, kHeight, dravik_bench::kLidGray, 89);
    p.Rect(kLeft, kTop, kRight, kBottom, {140, 140, 140}).Texture(kLeft, kTop, kRight, kBottom, 30);
    // Six rows with tops from 120 to 180, all inside the photo, which spans rows 80 to 480.
    for (int row = 0; row < 6; ++row) p.TextRow(kLeft + 40, kTop + 40 + row * 12, 40, 6, 9, 4, {20, 20, 20});
    for (int row = 0; row < 3; ++row) p.TextRow(kLeft, kBottom + 20 + row * 12, 50, 6, 9, 4, {25, 25, 25});
    return p.Noise(2).Pixels();
  }();
  return bed;
}

struct Page {
  // Each Page has its own copy, as the analysis is given a mutable pointer. Declared before a, the
  // buffer is destroyed after it.
  std::vector<unsigned char> pixels = CaptionedPhoto();
  ScanBedAnalysis a;
  bool ok = false;
  Page() {
    // The || chain stops at the first failure, and the early return leaves ok false for the
    // benchmarks to test.
    if (a.InternalizeScannerData(75, kWidth, kHeight, pixels.data()) != 0 || a.Generate_Analysis_Mappings() != 0)
      return;
    // List order sets the indices used later: 0 background, 1 photo, 2 caption.
    dravik_test::RegionList list(a);
    list.Rect(0, 0, kWidth, kHeight).Background();
    list.Rect(kLeft, kTop, kRight, kBottom).OnBackground(0).Type(PHOTO);
    // Starts 2 pixels left of and above the first caption row, whose top is at 500.
    dravik_test::RegionSpec caption = list.Rect(kLeft - 2, kBottom + 18, kLeft + 500, kBottom + 55).OnBackground(0);
    caption.Nonsolid().Type(TEXT)->textLineCount = 3;
    // Runs last, once the regions have their bounds and types.
    for (int i = 0; i < a.regionCount; ++i)
      if (a.regions[i]->GenerateHistograms(a.grayPlane, a.redPlane, a.greenPlane, a.bluePlane, a.columns, a.rows,
                                           a.bitsPerPixel) != 0)
        return;
    ok = true;
  }
};

void BM_AnalysisDefineTextRegionsOverImages(benchmark::State& state) {
  Page page;
  // No return is needed: after SkipWithError the loop below runs no passes.
  if (!page.ok) state.SkipWithError("the page could not be built");
  // The page is not rebuilt between passes, so later ones work on the lists the earlier ones left.
  for (auto _ : state) {
    bool done = false, attempted = false;
    // A zero result is not enough; done must also be set for the pass to count.
    if (page.a.AnalysisDefineTextRegionsOverImages(done, attempted) != 0 || !done)
      state.SkipWithError("AnalysisDefineTextRegionsOverImages failed");
  }
  state.counters["entries"] = page.a.foregroundTextRegionCount;
}
BENCHMARK(BM_AnalysisDefineTextRegionsOverImages)->Unit(benchmark::kMillisecond);

void BM_AnalysisDetermineIfRegionIsSolid(benchmark::State& state) {
  Page page;
  if (!page.ok) state.SkipWithError("the page could not be built");
  bool solid = false;
  // Index 1 is the photo with the dark letters over it. The answer is reported as a counter, not
  // checked.
  for (auto _ : state)
    if (page.a.AnalysisDetermineIfRegionIsSolid(1, solid) != 0) state.SkipWithError("the solidity test failed");
  state.counters["solid"] = solid ? 1 : 0;
}
BENCHMARK(BM_AnalysisDetermineIfRegionIsSolid)->Unit(benchmark::kMillisecond);

}  // namespace
