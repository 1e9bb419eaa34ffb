// The layout analysis' map kernel on a dense 300-dpi text page (2550 × 3300
// label map): counting the regions, tracing and scan-converting every
// region, and the overlap test of scan-line regions in a pairwise loop. All
// three report pixels per second. Then the entropy map of the crop (activity
// values and their thresholding) on the 75-dpi letter bed, in milliseconds,
// and on a 300-dpi letter page, in pixels per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "Dravik/mapkit/OutlineTracer.h"
#include "Dravik/mapkit/ScanLines.h"
#include "Dravik/toolkit/AnalysisAlloc.h"
#include "bench/DravikLetterBed.h"
#include "tests/Dravik/fixtures/MapPainter.h"

namespace {

constexpr int kWidth = 2550;
constexpr int kHeight = 3300;
constexpr std::int64_t kPixels = static_cast<std::int64_t>(kWidth) * kHeight;

// Sixty lines of 10-point text with a headline, a ruled box and a ring.
const std::vector<unsigned char>& TextPage() {
  static const std::vector<unsigned char> page = [] {
    dravik_test::MapPainter p(kWidth, kHeight, 300);
    p.TextLines(150, 150, 2400, 2, 60, 110)
        .TextLines(150, 420, 2400, 60, 22, 46)
        .Rect(140, 3160, 2410, 3166)
        .Ring(2200, 250, 60, 66)
        .Noise(0.0005);
    return p.Map();
  }();
  return page;
}

void BM_CountMapRegions(benchmark::State& state) {
  std::vector<unsigned char> page = TextPage();
  ZudevoduvAnalysis a;
  int count = 0;
  for (auto _ : state) {
    a.ZudevoduvCountMapRegions(page.data(), kWidth, kHeight, count);
    benchmark::DoNotOptimize(count);
  }
  state.counters["regions"] = count;
  state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_CountMapRegions)->Unit(benchmark::kMillisecond);

// Every region traced, scan-converted and scrubbed from a working copy, the
// outline and segments kept as the phases keep them.
void BM_TraceAndScanConvert(benchmark::State& state) {
  const mapkit::MapLabels labels;
  std::vector<unsigned char> work;
  std::vector<int> xs, ys;
  std::int64_t segments = 0;
  for (auto _ : state) {
    work = TextPage();
    segments = 0;
    int start = 0;
    for (;;) {
      int n = 0;
      mapkit::CountVerticesInMap(start, work.data(), kWidth, kHeight, labels, n);
      if (n < 5) break;
      xs.resize(n);
      ys.resize(n);
      mapkit::MakeVerticesFromMap(start, work.data(), kWidth, kHeight, labels, n, xs.data(), ys.data());
      int* rows = nullptr;
      int* values = nullptr;
      int nx = 0;
      if (mapkit::ScanConvertOutline(xs.data(), ys.data(), n, kHeight, rows, values, nx) != 0) break;
      mapkit::ScrubRegionFromMap(work.data(), kWidth, kHeight, labels, rows, values);
      segments += nx / 2;
      AnalysisFree(rows);
      AnalysisFree(values);
    }
    benchmark::DoNotOptimize(segments);
  }
  state.counters["segments"] = static_cast<double>(segments);
  state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_TraceAndScanConvert)->Unit(benchmark::kMillisecond);

// 200 turned text-block rectangles over the page; every pair whose boxes
// meet is tested. Pixels: the covered pixels of both regions of each pair.
void BM_OverlapPairwise(benchmark::State& state) {
  struct Region {
    int* rows = nullptr;
    int* values = nullptr;
    int xmax = 0, ymin = 0, ymax = 0, xmin = 0, size = 0;
  };
  std::vector<Region> regions;
  std::mt19937 random(49);
  for (int i = 0; i < 200; ++i) {
    const double cx = 200 + random() % 2150, cy = 200 + random() % 2900;
    const double w = 200 + random() % 900, h = 40 + random() % 400,
                 a = (static_cast<int>(random() % 200) - 100) / 1000.0;
    const double c = std::cos(a), s = std::sin(a);
    std::vector<int> xs, ys;
    for (auto [u, v] : {std::pair{-1, -1}, std::pair{1, -1}, std::pair{1, 1}, std::pair{-1, 1}, std::pair{-1, -1}}) {
      xs.push_back(static_cast<int>(std::lround(cx + u * w / 2 * c - v * h / 2 * s)));
      ys.push_back(static_cast<int>(std::lround(cy + u * w / 2 * s + v * h / 2 * c)));
    }
    Region r;
    int nx = 0;
    if (mapkit::ScanConvertOutline(xs.data(), ys.data(), 5, kHeight, r.rows, r.values, nx) != 0) continue;
    mapkit::CalculateBBoxFromVertices(xs.data(), ys.data(), 5, r.xmin, r.xmax, r.ymin, r.ymax);
    mapkit::CalculateSizeInPixels(r.rows, kWidth, kHeight, r.values, r.size);
    regions.push_back(r);
  }
  ZudevoduvAnalysis a;
  a.m_width = kWidth;
  a.m_height = kHeight;
  std::int64_t pixels = 0, shared = 0;
  for (auto _ : state) {
    for (std::size_t i = 0; i < regions.size(); ++i)
      for (std::size_t j = i + 1; j < regions.size(); ++j) {
        const Region &p = regions[i], &q = regions[j];
        if (!a.ZudevoduvCanRegionsOverlap(p.xmin, p.xmax, p.ymin, p.ymax, q.xmin, q.xmax, q.ymin, q.ymax)) continue;
        bool overlap = false;
        int n = 0;
        a.ZudevoduvDoScanLineSegmentedRegionsOverlap(p.rows, p.values, p.xmin, p.xmax, p.ymin, p.ymax, q.rows, q.values,
                                                     q.xmin, q.xmax, q.ymin, q.ymax, overlap, n);
        shared += n;
        pixels += p.size + q.size;
      }
    benchmark::DoNotOptimize(shared);
  }
  state.SetItemsProcessed(pixels);
  for (Region& r : regions) {
    AnalysisFree(r.rows);
    AnalysisFree(r.values);
  }
}
BENCHMARK(BM_OverlapPairwise)->Unit(benchmark::kMillisecond);

// The entropy map as the crop makes it: the activity values, then the
// threshold and the busy/flat labels.
void RunEntropyMap(benchmark::State& state, const std::vector<unsigned char>& pixels, int width, int height) {
  ZudevoduvAnalysis a;
  a.ZudevoduvInternalizeScannerData(24, width, height, 300, 300, pixels.data());
  std::vector<unsigned char> map(static_cast<std::size_t>(width) * height);
  unsigned char threshold = 0;
  for (auto _ : state) {
    a.ZudevoduvFillEntropyMap(map.data());
    a.ZudevoduvThresholdEntropyMap(map.data(), threshold);
    benchmark::DoNotOptimize(map.data());
  }
  state.counters["threshold"] = threshold;
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(width) * height);
}

void BM_EntropyMapLetterBed75(benchmark::State& state) {
  RunEntropyMap(state, dravik_bench::LetterBed(), dravik_bench::kWidth, dravik_bench::kHeight);
}
BENCHMARK(BM_EntropyMapLetterBed75)->Unit(benchmark::kMillisecond);

// The letter bed's photos, texture and box at four times the scale.
void BM_EntropyMapLetterPage300(benchmark::State& state) {
  static const std::vector<unsigned char> page = [] {
    dravik_test::BedPainter p(kWidth, kHeight, dravik_bench::kLidGray, 2024);
    p.TurnedRect(800, 1040, 1200, 840, 4.0, {150, 90, 60})
        .TurnedRect(1680, 2400, 1040, 1360, -7.5, {60, 110, 170})
        .Texture(240, 480, 1360, 1440, 25)
        .Rect(1520, 320, 2400, 960, {20, 20, 20})
        .Noise(6);
    return p.Pixels();
  }();
  RunEntropyMap(state, page, kWidth, kHeight);
}
BENCHMARK(BM_EntropyMapLetterPage300)->Unit(benchmark::kMillisecond);

}  // namespace
