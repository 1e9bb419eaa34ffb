// Classification steps of the scan-bed analysis over painted region lists:
// the cluster assignment on rows of overlapping word regions on the 75-dpi
// letter bed and at 300 dpi. Every growth pass scan-converts its outline
// over the bed height, so the cost grows with the rows as well as with the
// regions. The same over the regions segmentation makes of painted letter
// pages: the photo with text in its notch (one cluster of seven among 25
// regions), upright and turned; the pages are segmented outside the timed
// region. Segmentation gathers words and small patches into columns, so a
// painted page does not give hundreds of regions; the painted lists above
// stand for those. And the whole phase, PerformClassification, on the four
// letter-bed families at 75, 150 and 300 dpi: each iteration maps and
// segments a fresh analysis of the bed outside the timed region; the phase
// opens with the composite step.
#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "bench/DravikLetterBed.h"
#include "bench/LetterBedFamilies.h"
#include "tests/Dravik/fixtures/PhotoTextPage.h"
#include "tests/Dravik/fixtures/RegionLists.h"

namespace {

// A background over the whole bed and `rowCount` × `wordsPerRow` word
// regions on it, each overlapping the next one of its row by a little.
void WordRows(ScanBedAnalysis& a, int scale, int rowCount, int wordsPerRow) {
  const int width = dravik_bench::kWidth * scale, height = dravik_bench::kHeight * scale;
  dravik_test::RegionList list(a, width, height, 75 * scale);
  list.Rect(0, 0, width, height).Background();
  const int left = 40 * scale, top = 60 * scale, pitchX = 558 * scale / wordsPerRow, pitchY = 705 * scale / rowCount;
  for (int r = 0; r < rowCount; ++r)
    for (int w = 0; w < wordsPerRow; ++w) {
      const int x = left + w * pitchX, y = top + r * pitchY;
      list.Rect(x, y, x + pitchX + 2 * scale, y + pitchY / 2).OnBackground(0).Type(TEXT).Nonsolid().P(TEXT, 1.0);
    }
}

void BM_AssignScanBedRegionsToClusters(benchmark::State& state) {
  const int scale = static_cast<int>(state.range(0)), regions = static_cast<int>(state.range(1));
  ScanBedAnalysis a;
  const int wordsPerRow = regions == 50 ? 10 : 20;
  WordRows(a, scale, regions / wordsPerRow, wordsPerRow);
  for (auto _ : state) {
    if (a.AssignScanBedRegionsToClusters() != 0) state.SkipWithError("cluster assignment failed");
    benchmark::DoNotOptimize(a.regionClusterIds);
  }
  state.counters["clusters"] = a.clusterCount;
}
// {dpi / 75, regions}
BENCHMARK(BM_AssignScanBedRegionsToClusters)
    ->ArgNames({"scale", "regions"})
    ->Args({1, 50})
    ->Args({1, 500})
    ->Args({4, 500})
    ->Unit(benchmark::kMillisecond);

// The photo-and-text page with text in the photo's notch, upright or
// turned by 2 degrees, segmented.
void SegmentedPage(ScanBedAnalysis& a, int dpi, double degrees) {
  dravik_test::PhotoTextPage page(dpi, degrees, false);
  page.WithTextInThePhotosNotch();
  if (a.InternalizeScannerData(dpi, page.bed.Width(), page.bed.Height(), page.bed.Data()) != 0 ||
      a.Generate_Analysis_Mappings() != 0 || a.PerformSegmentation() != 0)
    throw std::runtime_error("the page did not segment");
}

void BM_AssignScanBedRegionsToClustersOnSegmentedPages(benchmark::State& state) {
  ScanBedAnalysis a;
  SegmentedPage(a, static_cast<int>(state.range(0)), static_cast<double>(state.range(1)));
  for (auto _ : state) {
    if (a.AssignScanBedRegionsToClusters() != 0) state.SkipWithError("cluster assignment failed");
    benchmark::DoNotOptimize(a.regionClusterIds);
  }
  state.counters["regions"] = a.regionCount;
  state.counters["clusters"] = a.clusterCount;
}
// {dpi, degrees}
BENCHMARK(BM_AssignScanBedRegionsToClustersOnSegmentedPages)
    ->ArgNames({"dpi", "turned"})
    ->Args({75, 0})
    ->Args({75, 2})
    ->Args({150, 0})
    ->Args({300, 0})
    ->Args({300, 2})
    ->Unit(benchmark::kMillisecond);

void BM_PerformClassification(benchmark::State& state) {
  const auto family = static_cast<dravik_bench::Family>(state.range(0));
  const int dpi = static_cast<int>(state.range(1));
  dravik_test::BedPainter bed = dravik_bench::PaintLetterBed(family, dpi);
  int regions = 0, left = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto a = std::make_unique<ScanBedAnalysis>();
    if (a->InternalizeScannerData(dpi, bed.Width(), bed.Height(), bed.Data()) != 0 ||
        a->Generate_Analysis_Mappings() != 0 || a->PerformSegmentation() != 0) {
      state.SkipWithError("the bed did not segment");
      break;
    }
    a->regionTypeMask = kAllRegionTypesMask;
    regions = a->regionCount;
    state.ResumeTiming();
    if (a->PerformClassification() != 0) {
      state.SkipWithError("classification failed");
      break;
    }
    state.PauseTiming();
    left = a->regionCount;
    a.reset();
    state.ResumeTiming();
  }
  state.counters["regions"] = regions;
  state.counters["left"] = left;
}
// {family, dpi}: blank, photos, text, mixed.
BENCHMARK(BM_PerformClassification)
    ->ArgNames({"family", "dpi"})
    ->ArgsProduct({{dravik_bench::kBlank, dravik_bench::kPhotos, dravik_bench::kText, dravik_bench::kMixed}, {75, 150}})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PerformClassification)
    ->ArgNames({"family", "dpi"})
    ->ArgsProduct({{dravik_bench::kBlank, dravik_bench::kPhotos, dravik_bench::kText, dravik_bench::kMixed}, {300}})
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

}  // namespace
