// The whole-bed text steps of the scan-bed analysis on the painted letter
// page of photo and text, turned by 2 degrees: the text-document skew at 75
// dpi (638 x 825) and at 300 dpi (its blob sets hold 500 blobs, the pair
// counts are quadratic in them), and the upside-down and large-text test
// over the TEXT regions the segmentation gives at 75 dpi.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"
#include "tests/Dravik/fixtures/PhotoTextPage.h"

namespace {

const dravik_test::PhotoTextPage& Page(int dpi) {
  static dravik_test::PhotoTextPage at75(75, 2.0, false);
  static std::unique_ptr<dravik_test::PhotoTextPage> at300;
  if (dpi == 75) return at75;
  if (!at300) at300 = std::make_unique<dravik_test::PhotoTextPage>(300, 2.0, false);
  return *at300;
}

void BM_TextDocumentSkew(benchmark::State& state) {
  const int dpi = static_cast<int>(state.range(0));
  const dravik_test::PhotoTextPage& page = Page(dpi);
  const std::vector<unsigned char> gray = page.bed.Gray();
  double skew = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    ScanBedAnalysis a;
    a.columns = page.bed.Width();
    a.rows = page.bed.Height();
    a.pixelCount = a.columns * a.rows;
    a.xResolution = a.yResolution = dpi;
    a.bitsPerPixel = 24;
    a.grayPlane = AnalysisNew<unsigned char>(gray.size());
    std::memcpy(a.grayPlane, gray.data(), gray.size());
    state.ResumeTiming();
    bool completed = false, available = false;
    if (a.AnalysisDetermineScanbedSkewTextDocument(completed, available, skew) != 0 || !completed) {
      state.SkipWithError("the skew did not complete");
      break;
    }
    benchmark::DoNotOptimize(skew);
  }
  state.counters["skew_degrees"] = skew * 57.29577951308232;
}
BENCHMARK(BM_TextDocumentSkew)->Arg(75)->Arg(300)->Unit(benchmark::kMillisecond);

void BM_UpsideDownAndLargeText75(benchmark::State& state) {
  dravik_test::PhotoTextPage page(75, 2.0, false);
  ScanBedAnalysis a;
  if (a.InternalizeScannerData(75, page.bed.Width(), page.bed.Height(), page.bed.Data()) != 0 ||
      a.Generate_Analysis_Mappings() != 0 || a.PerformSegmentation() != 0) {
    state.SkipWithError("the page did not segment");
    return;
  }
  std::vector<SCANBED_REGION_TYPE> types;
  int text = 0;
  for (int i = 0; i < a.regionCount; ++i) {
    types.push_back(a.regions[i]->regionType);
    text += a.regions[i]->regionType == TEXT;
  }
  for (auto _ : state) {
    state.PauseTiming();
    a.pageOrientation = 0;
    for (int i = 0; i < a.regionCount; ++i) a.regions[i]->regionType = types[static_cast<std::size_t>(i)];
    state.ResumeTiming();
    if (a.DetermineIfUpsideDownAndFindLargeText() != 0) {
      state.SkipWithError("the test failed");
      break;
    }
  }
  state.counters["text_regions"] = text;
}
BENCHMARK(BM_UpsideDownAndLargeText75)->Unit(benchmark::kMillisecond);

}  // namespace
