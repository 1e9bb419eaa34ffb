// The maps phase of the scan-bed analysis (thresholds, threshold map and
// connectivity maps) on the 75-dpi letter bed and on a 300-dpi letter page;
// the convex-vertex reduction of a long traced outline; smearing and region
// counting on a scratchpad of the letter bed. The whole analysis
// (internalising, the four phases, the post-zoning presentation) on the
// painted letter document at 75, 150 and 300 dpi; the regionalization and
// the presentation on fixed lists of 50, 200 and 800 typed regions over
// that page (building the list is not timed).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "Dravik/mapkit/OutlineTracer.h"
#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "bench/DravikLetterBed.h"
#include "tests/Dravik/fixtures/BedPainter.h"
#include "tests/Dravik/fixtures/LetterDocuments.h"
#include "tests/Dravik/fixtures/MapPainter.h"
#include "tests/Dravik/fixtures/RegionLists.h"

namespace {

// A 300-dpi letter page: text bars, a gray photo and paper.
const std::vector<unsigned char>& LetterPage300() {
  static const std::vector<unsigned char> page = [] {
    dravik_test::BedPainter p(2550, 3300, 235, 7);
    p.Rect(300, 300, 1500, 1200, {120, 120, 120}).Texture(300, 300, 1500, 1200, 20);
    for (int y = 1400; y < 3000; y += 40) p.Rect(300, y, 2250, y + 14, {25, 25, 25});
    return p.Noise(4).Pixels();
  }();
  return page;
}

void RunMaps(benchmark::State& state, const std::vector<unsigned char>& pixels, int dpi, int width, int height) {
  std::vector<unsigned char> copy = pixels;
  for (auto _ : state) {
    state.PauseTiming();
    ScanBedAnalysis a;
    a.InternalizeScannerData(dpi, width, height, copy.data());
    state.ResumeTiming();
    benchmark::DoNotOptimize(a.Generate_Analysis_Mappings());
  }
}

void BM_MapsLetterBed75(benchmark::State& state) {
  RunMaps(state, dravik_bench::LetterBed(), 75, dravik_bench::kWidth, dravik_bench::kHeight);
}
BENCHMARK(BM_MapsLetterBed75)->Unit(benchmark::kMillisecond);

void BM_MapsLetterPage300(benchmark::State& state) { RunMaps(state, LetterPage300(), 300, 2550, 3300); }
BENCHMARK(BM_MapsLetterPage300)->Unit(benchmark::kMillisecond);

// The outline of a disc traced from a map: about 2000 vertices, most of
// them on the staircase of its rim.
struct TracedDisc {
  std::vector<int> xs, ys;
  TracedDisc() {
    dravik_test::MapPainter p(900, 900);
    p.Ring(450, 450, 0, 430);
    int start = 0, n = 0;
    const mapkit::MapLabels labels;
    mapkit::CountVerticesInMap(start, p.Data(), 900, 900, labels, n);
    xs.resize(static_cast<std::size_t>(n));
    ys.resize(static_cast<std::size_t>(n));
    mapkit::MakeVerticesFromMap(start, p.Data(), 900, 900, labels, n, xs.data(), ys.data());
  }
};

void BM_ConvexVerticesOfTracedOutline(benchmark::State& state) {
  static const TracedDisc disc;
  ScanBedAnalysis a;
  std::vector<int> xs = disc.xs, ys = disc.ys;
  int count = 0;
  for (auto _ : state) {
    a.CountMinNumberVerticesConvexedPolygon(xs.data(), ys.data(), static_cast<int>(xs.size()), count);
    benchmark::DoNotOptimize(count);
  }
  state.counters["vertices"] = static_cast<double>(xs.size());
  state.counters["kept"] = count;
}
BENCHMARK(BM_ConvexVerticesOfTracedOutline)->Unit(benchmark::kMillisecond);

// A scratchpad of the 75-dpi letter bed: text lines, boxes and noise.
const std::vector<unsigned char>& LetterBedPad() {
  static const std::vector<unsigned char> pad = [] {
    dravik_test::MapPainter p(dravik_bench::kWidth, dravik_bench::kHeight, 11);
    p.TextLines(40, 420, 600, 25, 3, 14).Rect(380, 80, 600, 240).TurnedRect(200, 260, 300, 210, 4.0).Noise(0.01);
    return p.Map();
  }();
  return pad;
}

void BM_SmearAndCountRegionsOnLetterBedPad(benchmark::State& state) {
  ScanBedAnalysis a;
  std::vector<unsigned char> pad;
  int count = 0;
  for (auto _ : state) {
    state.PauseTiming();
    pad = LetterBedPad();
    state.ResumeTiming();
    a.SmearScratchpadXDirection(pad.data(), dravik_bench::kWidth, dravik_bench::kHeight, 4);
    a.CountNumberOfScratchpadRegions(pad.data(), dravik_bench::kWidth, dravik_bench::kHeight, 0, dravik_bench::kWidth,
                                     0, dravik_bench::kHeight, count);
    benchmark::DoNotOptimize(count);
  }
  state.counters["regions"] = count;
}
BENCHMARK(BM_SmearAndCountRegionsOnLetterBedPad)->Unit(benchmark::kMillisecond);

// The letter document (two text columns, a photo, a line drawing) at `dpi`.
const dravik_test::LetterDocument& Document(int dpi) {
  static const dravik_test::LetterDocument pages[] = {dravik_test::LetterDocument::DocumentPage(75),
                                                      dravik_test::LetterDocument::DocumentPage(150),
                                                      dravik_test::LetterDocument::DocumentPage(300)};
  return pages[dpi == 75 ? 0 : dpi == 150 ? 1 : 2];
}

void BM_WholeAnalysisLetterDocument(benchmark::State& state) {
  const int dpi = static_cast<int>(state.range(0));
  const dravik_test::LetterDocument& page = Document(dpi);
  std::vector<unsigned char> pixels;
  int regions = 0;
  for (auto _ : state) {
    state.PauseTiming();
    pixels = page.bed.Pixels();
    auto a = std::make_unique<ScanBedAnalysis>();
    state.ResumeTiming();
    bool done = false;
    a->InternalizeScannerData(dpi, page.bed.Width(), page.bed.Height(), pixels.data());
    benchmark::DoNotOptimize(a->AnalysisNew(2047, done));
    bool presented = false, altered = false;
    benchmark::DoNotOptimize(a->AnalysisAlterRegionPresentationAfterZoning(2047, presented, altered, true, true, true));
    state.PauseTiming();
    regions = a->regionCount;
    a.reset();
    state.ResumeTiming();
  }
  state.counters["regions"] = regions;
}
BENCHMARK(BM_WholeAnalysisLetterDocument)->Arg(75)->Arg(150)->Arg(300)->Unit(benchmark::kMillisecond);

// `count` regions over the 75-dpi document, internalised: the page
// background and a grid of small regions whose probabilities make them
// text lines, photos, black-and-white drawings, tables and junk in turn.
std::unique_ptr<ScanBedAnalysis> TypedRegionList(int count, std::vector<unsigned char>& pixels) {
  const dravik_test::LetterDocument& page = Document(75);
  pixels = page.bed.Pixels();
  auto a = std::make_unique<ScanBedAnalysis>();
  a->InternalizeScannerData(75, page.bed.Width(), page.bed.Height(), pixels.data());
  a->regionTypeMask = 2047;
  dravik_test::RegionList list(*a);
  list.Rect(0, 0, page.bed.Width(), page.bed.Height()).Background().P(BACKGROUND, 1.0);
  const int columns = count <= 50 ? 7 : count <= 200 ? 14 : 28;
  const int cellWidth = page.bed.Width() / columns, cellHeight = page.bed.Height() / ((count + columns - 1) / columns);
  const SCANBED_REGION_TYPE types[] = {TEXT, PHOTO, DRAWING, TABLE, JUNK};
  for (int k = 0; k < count; ++k) {
    const int x = (k % columns) * cellWidth, y = (k / columns) * cellHeight;
    const SCANBED_REGION_TYPE type = types[k % 5];
    dravik_test::RegionSpec r = list.Rect(x + 2, y + 2, x + cellWidth - 3, y + (type == TEXT ? 8 : cellHeight - 3));
    r.OnBackground(0).P(type, 0.7).P(JUNK, type == JUNK ? 0.7 : 0.1).P(TEXT, type == TEXT ? 0.7 : 0.2);
    r->textLineCount = type == TEXT ? 1 : 0;
    r->fontSize = 6;
    r->blackAndWhite = type == DRAWING ? 1 : 0;
  }
  return a;
}

void BM_RegionalizationOfRegionList(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  std::vector<unsigned char> pixels;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<ScanBedAnalysis> a = TypedRegionList(count, pixels);
    state.ResumeTiming();
    benchmark::DoNotOptimize(a->Regionalization());
    a->analysisLevel = 4;
    bool presented = false, altered = false;
    benchmark::DoNotOptimize(a->AnalysisAlterRegionPresentationAfterZoning(2047, presented, altered, true, true, true));
    state.PauseTiming();
    a.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RegionalizationOfRegionList)->Arg(50)->Arg(200)->Arg(800)->Unit(benchmark::kMillisecond);

}  // namespace
