// The photo and drawing finders and the drawing-region modalities over the
// regions of a mixed page on the 75-dpi letter bed (638 × 825): two colour
// photos, line art, text rows, a tall bilevel block and rules, the regions
// laid out by hand on the painted bed (no segmentation in the timed part).
// And the histogram peak analysis per call, on photo-like and drawing-like
// histograms of 256 bins and channel-difference histograms of 511.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "bench/DravikLetterBed.h"
#include "tests/Dravik/fixtures/BedPainter.h"
#include "tests/Dravik/fixtures/RegionLists.h"

namespace {

using dravik_bench::kHeight;
using dravik_bench::kWidth;

const std::vector<unsigned char>& MixedPage() {
  static const std::vector<unsigned char> bed = [] {
    dravik_test::BedPainter p(kWidth, kHeight, dravik_bench::kLidGray, 78);
    p.Gradient(40, 40, 300, 240, {230, 120, 60}, {50, 70, 200}, {30, 160, 40}).Texture(40, 40, 300, 240, 25);
    p.Gradient(340, 500, 600, 780, {200, 190, 60}, {90, 40, 120}, {40, 140, 160}).Texture(340, 500, 600, 780, 20);
    for (int x = 350; x < 590; x += 24) p.Rect(x, 60, x + 4, 220, {20, 20, 20});
    p.Rect(350, 130, 590, 134, {20, 20, 20});
    for (int row = 0; row < 12; ++row) p.TextRow(40, 280 + row * 16, 30, 6, 8, 2, {25, 25, 25});
    p.Rect(40, 480, 300, 483, {15, 15, 15}).Rect(320, 250, 323, 470, {15, 15, 15});
    p.TextRow(60, 520, 8, 20, 200, 10, {40, 40, 40});
    return p.Noise(4).Pixels();
  }();
  return bed;
}

// The analysis of the mixed page with its maps and its regions.
struct Page {
  std::vector<unsigned char> pixels = MixedPage();
  ScanBedAnalysis a;
  bool ok = false;
  Page() {
    if (a.InternalizeScannerData(75, kWidth, kHeight, pixels.data()) != 0 || a.Generate_Analysis_Mappings() != 0)
      return;
    dravik_test::RegionList list(a);
    list.Rect(0, 0, kWidth, kHeight).Background();
    list.Rect(40, 40, 300, 240).OnBackground(0).Type(PHOTO);
    list.Rect(340, 500, 600, 780).OnBackground(0).Type(PHOTO);
    list.Rect(345, 55, 595, 225).OnBackground(0).Type(DRAWING);
    for (int row = 0; row < 12; ++row) {
      dravik_test::RegionSpec r = list.Rect(38, 278 + row * 16, 282, 290 + row * 16).OnBackground(0).Nonsolid();
      r.Type(TEXT)->textLineCount = 1;
      r->fontSize = 12;
    }
    list.Rect(55, 515, 300, 725).OnBackground(0).Nonsolid().Type(DRAWING);
    list.Rect(40, 480, 300, 483).OnBackground(0).Type(DRAWING)->blackAndWhite = 2;
    list.Rect(320, 250, 323, 470).OnBackground(0).Type(DRAWING)->blackAndWhite = 2;
    for (int i = 0; i < a.regionCount; ++i)
      if (a.regions[i]->GenerateHistograms(a.grayPlane, a.redPlane, a.greenPlane, a.bluePlane, a.columns, a.rows,
                                           a.bitsPerPixel) != 0)
        return;
    ok = true;
  }
};

void BM_FindPhoto(benchmark::State& state) {
  Page page;
  if (!page.ok) state.SkipWithError("the page could not be built");
  for (auto _ : state)
    if (page.a.FindPhoto() != 0) state.SkipWithError("FindPhoto failed");
  state.counters["regions"] = page.a.regionCount;
}
BENCHMARK(BM_FindPhoto)->Unit(benchmark::kMillisecond);

void BM_FindDrawing(benchmark::State& state) {
  Page page;
  if (!page.ok) state.SkipWithError("the page could not be built");
  for (auto _ : state)
    if (page.a.FindDrawing() != 0) state.SkipWithError("FindDrawing failed");
  state.counters["regions"] = page.a.regionCount;
}
BENCHMARK(BM_FindDrawing)->Unit(benchmark::kMillisecond);

void BM_AssignDrawingRegionModalities(benchmark::State& state) {
  // The rule clean-up changes the list, so every run gets a fresh page.
  for (auto _ : state) {
    state.PauseTiming();
    auto page = std::make_unique<Page>();
    if (!page->ok) state.SkipWithError("the page could not be built");
    state.ResumeTiming();
    if (page->a.AssignDrawingRegionModalities() != 0) state.SkipWithError("AssignDrawingRegionModalities failed");
    state.PauseTiming();
    page.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_AssignDrawingRegionModalities)->Unit(benchmark::kMillisecond);

// A photo-like histogram (a broad hump with texture) or a drawing-like one
// (ink and paper peaks), of `bins` bins holding 100000 pixels.
std::vector<int> Histogram(int bins, bool photo) {
  std::vector<int> h(static_cast<std::size_t>(bins), 0);
  const double centre = bins / 2.0, width = photo ? bins / 6.0 : bins / 80.0;
  long total = 0;
  for (int k = 0; k < bins; ++k) {
    const double d = (k - centre) / width;
    double v = photo ? std::exp(-d * d / 2) * (1.0 + 0.3 * std::sin(k * 0.7)) : std::exp(-d * d / 2);
    if (!photo) v += 0.3 * std::exp(-std::pow((k - bins / 8.0) / width, 2) / 2);
    h[static_cast<std::size_t>(k)] = static_cast<int>(v * 1000.0);
    total += h[static_cast<std::size_t>(k)];
  }
  if (total > 0)
    for (int& v : h) v = static_cast<int>(v * 100000.0 / static_cast<double>(total));
  return h;
}

void BM_PerformHistogramAnalysis(benchmark::State& state) {
  std::vector<int> h = Histogram(256, state.range(0) != 0);
  ScanBedAnalysis a;
  double m[7];
  int count = 0;
  for (auto _ : state) {
    a.PerformHistogramAnalysis(h.data(), 256, 100000, m[0], m[1], m[2], m[3], m[4], m[5], m[6], count);
    benchmark::DoNotOptimize(m);
  }
  state.counters["peaks"] = count;
}
BENCHMARK(BM_PerformHistogramAnalysis)->ArgNames({"photo"})->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_PerformSubtractionHistogramAnalysis(benchmark::State& state) {
  std::vector<int> h = Histogram(511, state.range(0) != 0);
  ScanBedAnalysis a;
  double m[6];
  int count = 0;
  for (auto _ : state) {
    a.PerformSubtractionHistogramAnalysis(h.data(), 511, 100000, m[0], m[1], m[2], m[3], m[4], m[5], count);
    benchmark::DoNotOptimize(m);
  }
  state.counters["runs"] = count;
}
BENCHMARK(BM_PerformSubtractionHistogramAnalysis)->ArgNames({"photo"})->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
