// The layout analysis' map kernel on a dense 300-dpi text page (2550 × 3300
// label map): counting the regions, tracing and scan-converting every
// region, and the overlap test of scan-line regions in a pairwise loop. All
// three report pixels per second. Then the entropy map of the crop (activity
// values and their thresholding) on the 75-dpi letter bed, in milliseconds,
// and on a 300-dpi letter page, in pixels per second; the thresholding plus
// smearing of the text page as gray pixels, and the text statistics of its
// large text block. Phase 5 (clustering) on a 75-dpi page and the cluster
// assignment of 2000 words. The whole document zoning of a painted letter
// page at 75 and 150 dpi. The organisation of 200 seeded crop candidates on
// the 75-dpi letter bed, in milliseconds. The three film finders of the
// transparency adapter on a 75-dpi letter bed of film, in milliseconds. The
// solid skew estimate of one photo's outline on the 75-dpi bed, with a fresh
// and with a kept analysis.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "Dravik/mapkit/OutlineTracer.h"
#include "Dravik/mapkit/ScanLines.h"
#include "Dravik/mapkit/AnalysisObjects.h"
#include "Dravik/toolkit/AnalysisAlloc.h"
#include "bench/DravikLetterBed.h"
#include "tests/Dravik/fixtures/BedPainter.h"
#include "tests/Dravik/fixtures/CropCandidates.h"
#include "tests/Dravik/fixtures/MapPainter.h"
#include "tests/Dravik/fixtures/DocumentPage.h"
#include "tests/Dravik/fixtures/FlatbedBeds.h"
#include "tests/Dravik/fixtures/PhotoPage.h"
#include "tests/Dravik/fixtures/TextRowPage.h"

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

// The text page as gray pixels: ink 30 on paper 220.
const std::vector<unsigned char>& GrayPage() {
  static const std::vector<unsigned char> gray = [] {
    std::vector<unsigned char> g(TextPage().size());
    for (std::size_t i = 0; i < g.size(); ++i) g[i] = TextPage()[i] != 0 ? 30 : 220;
    return g;
  }();
  return gray;
}

// Phase 1 and the run-length smearing of the threshold map (0.05 inch).
void BM_ThresholdAndSmear(benchmark::State& state) {
  for (auto _ : state) {
    ZudevoduvAnalysis a;
    a.ZudevoduvInternalizeScannerData(8, kWidth, kHeight, 300, 300, GrayPage().data());
    a.ZudevoduvThreshold();
    a.ZudevoduvGenerateThresholdAndRegionMap();
    a.ZudevoduvDetermineSmearingFactors();
    a.ZudevoduvSmearMap(a.m_region_map, kWidth, kHeight, a.m_horizontal_smear, a.m_vertical_smear, a.m_black_label);
    benchmark::DoNotOptimize(a.m_region_map);
  }
  state.SetItemsProcessed(state.iterations() * kPixels);
  state.counters["MPixels/s"] =
      benchmark::Counter(static_cast<double>(kPixels) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ThresholdAndSmear)->Unit(benchmark::kMillisecond);

// The text statistics of the sixty-line block as one region.
void BM_TextStatistics(benchmark::State& state) {
  ZudevoduvAnalysis a;
  a.ZudevoduvInternalizeScannerData(8, kWidth, kHeight, 300, 300, GrayPage().data());
  a.m_gray_threshold = 128;
  a.ZudevoduvGenerateThresholdAndRegionMap();
  a.m_polygon_regions = AnalysisNew<RegionPolygon*>(1);
  a.m_polygon_regions[0] = AnalysisCreate<RegionPolygon>();
  a.m_number_of_polygon_regions = 1;
  RegionPolygon& r = *a.m_polygon_regions[0];
  const std::vector<int> xs = {140, 2410, 2410, 140, 140}, ys = {410, 410, 3150, 3150, 410};
  r.m_Xvertices = AnalysisNew<int>(5);
  r.m_Yvertices = AnalysisNew<int>(5);
  for (int i = 0; i < 5; ++i) {
    r.m_Xvertices[i] = xs[i];
    r.m_Yvertices[i] = ys[i];
  }
  r.m_Nvertices = 5;
  mapkit::ScanConvertOutline(xs.data(), ys.data(), 5, kHeight, r.m_Pyrange, r.m_Xcoordinates, r.m_Nxcoordinates);
  mapkit::CalculateBBoxFromVertices(xs.data(), ys.data(), 5, r.m_Xmin, r.m_Xmax, r.m_Ymin, r.m_Ymax);
  const std::int64_t area = static_cast<std::int64_t>(r.m_Xmax - r.m_Xmin) * (r.m_Ymax - r.m_Ymin);
  for (auto _ : state) {
    a.ZudevoduvDetermineTextStatistics(0);
    benchmark::DoNotOptimize(r.m_Nportraitlines);
  }
  state.counters["lines"] = r.m_Nportraitlines;
  state.SetItemsProcessed(state.iterations() * area);
}
BENCHMARK(BM_TextStatistics)->Unit(benchmark::kMillisecond);

// A fresh analysis of an 8-bit page through phase 1 (thresholding).
std::unique_ptr<ZudevoduvAnalysis> ThresholdedAnalysis(const std::vector<unsigned char>& page, int width, int height,
                                                       int dpi) {
  auto a = std::make_unique<ZudevoduvAnalysis>();
  a->ZudevoduvInternalizeScannerData(8, width, height, dpi, dpi, page.data());
  a->m_resolution = dpi;
  a->ZudevoduvThreshold();
  return a;
}

// Zoning phases 2 to 4 on a 75-dpi letter page (638 × 825): lines of text
// bars, a framed box holding text, a dashed rule. Every iteration gets a
// freshly internalised and thresholded object, prepared outside the timing.
void BM_ZoningPhases2To4(benchmark::State& state) {
  constexpr int kPageWidth = 638, kPageHeight = 825;
  static const std::vector<unsigned char> page = [] {
    dravik_test::MapPainter p(kPageWidth, kPageHeight, 7, 255);
    p.Ink(0).TextLines(40, 40, 600, 30, 4, 9);
    p.Rect(80, 360, 420, 600);
    p.Ink(255).Rect(120, 400, 380, 560);
    p.Ink(0).TextLines(130, 410, 370, 14, 4, 10);
    for (int x = 60; x + 15 <= 580; x += 23) p.Rect(x, 700, x + 15, 702);
    return p.Map();
  }();
  for (auto _ : state) {
    state.PauseTiming();
    auto a = ThresholdedAnalysis(page, kPageWidth, kPageHeight, 75);
    state.ResumeTiming();
    a->ZudevoduvFindSolids();
    a->ZudevoduvSkewDetect();
    a->ZudevoduvFindNonsolids();
    benchmark::DoNotOptimize(a->m_number_of_polygon_regions);
    state.PauseTiming();
    a.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ZoningPhases2To4)->Unit(benchmark::kMillisecond);

// A 75-dpi letter bed (638 x 825) edge map with two photo outlines, seeded
// noise, and twelve skew candidates through the projection profiles.
void BM_IterativeProjectionProfiles(benchmark::State& state) {
  constexpr int w = 638, h = 825;
  dravik_test::MapPainter p(w, h, 53);
  p.Ink(1).TurnedRect(220, 200, 450 / 1.5, 300 / 1.5, 3.0).Ink(0).TurnedRect(220, 200, 450 / 1.5 - 4, 300 / 1.5 - 4, 3.0);
  p.Ink(1).TurnedRect(330, 560, 450, 300, -2.0).Ink(0).TurnedRect(330, 560, 446, 296, -2.0);
  p.Ink(1).Noise(0.002);
  std::vector<unsigned char> map = p.Map();
  double skews[12], weights[12];
  for (int c = 0; c < 12; ++c) skews[c] = (c - 6) * 0.009, weights[c] = 12 - c;
  for (auto _ : state) {
    ZudevoduvAnalysis a;
    a.m_x_resolution = a.m_y_resolution = 75;
    a.m_width = w, a.m_height = h;
    a.ZudevoduvPerformIterativeProjectionProfiles(skews, weights, 12, map.data(), w, h);
    benchmark::DoNotOptimize(a.m_number_of_full_regions);
  }
}
BENCHMARK(BM_IterativeProjectionProfiles)->Unit(benchmark::kMillisecond);

// The non-solid skew estimate over 2000 small regions (every pair counted).
void BM_NonsolidSkewEstimate(benchmark::State& state) {
  constexpr int n = 2000;
  ZudevoduvAnalysis a;
  a.m_x_resolution = a.m_y_resolution = 300;
  a.m_width = kWidth, a.m_height = kHeight;
  std::mt19937 random(53);
  std::uniform_int_distribution<int> x(0, kWidth - 20), y(0, kHeight - 20);
  std::vector<RegionPolygon> regions(n);
  for (RegionPolygon& r : regions) {
    const int left = x(random), top = y(random);
    const int xs[5] = {left, left + 12, left + 12, left, left}, ys[5] = {top, top, top + 12, top + 12, top};
    mapkit::ScanConvertOutline(xs, ys, 5, kHeight, r.m_Pyrange, r.m_Xcoordinates, r.m_Nxcoordinates);
    mapkit::CalculateBBoxFromVertices(xs, ys, 5, r.m_Xmin, r.m_Xmax, r.m_Ymin, r.m_Ymax);
  }
  a.ZudevoduvTagRegionsForNonSolidSkewDetection(regions.data(), n);
  for (auto _ : state) {
    double skew = 0, pValue = 0;
    a.ZudevoduvNonsolidSkewEstimate(regions.data(), n, skew, pValue);
    benchmark::DoNotOptimize(skew);
  }
}
BENCHMARK(BM_NonsolidSkewEstimate)->Unit(benchmark::kMillisecond);

// The 2000-sample pair histogram of the edge-map skew candidates (an
// outline of more than 100000 pixels).
void BM_SkewCandidatePairs(benchmark::State& state) {
  constexpr int w = 2550, h = 3300;
  dravik_test::MapPainter p(w, h, 53);
  p.Ink(1).TurnedRect(1200, 1500, 1800, 1200, 3.0).Ink(0).TurnedRect(1200, 1500, 1760, 1160, 3.0);
  std::vector<unsigned char> map = p.Map();
  ZudevoduvAnalysis a;
  a.m_x_resolution = a.m_y_resolution = 300;
  double skews[12], weights[12];
  for (auto _ : state) {
    double pValue = 0;
    a.ZudevoduvFindSkewCandidatesFromSkewMap(skews, weights, 12, map.data(), w, h, pValue);
    benchmark::DoNotOptimize(skews[0]);
  }
}
BENCHMARK(BM_SkewCandidatePairs)->Unit(benchmark::kMillisecond);

// The solid skew estimate of one turned photo's outline on a 75-dpi letter
// bed (638 × 825), as the crop squares each object: the pairs of 2000
// sampled outline pixels. Arg 1 keeps one analysis for every iteration, so
// that the offsets' counters are known; arg 0 gives each iteration a fresh
// analysis, as each preview has.
void BM_SolidSkewEstimate75(benchmark::State& state) {
  constexpr int w = 638, h = 825;
  dravik_test::MapPainter p(w, h, 0);
  p.Ink(1).TurnedRect(320, 560, 262, 375, -7.0).Ink(0).TurnedRect(320, 560, 258, 371, -7.0);
  const std::vector<unsigned char> map = p.Map();
  const bool kept = state.range(0) != 0;
  auto a = std::make_unique<ZudevoduvAnalysis>();
  double skew = 0.0;
  for (auto _ : state) {
    if (!kept) {
      state.PauseTiming();
      a = std::make_unique<ZudevoduvAnalysis>();
      state.ResumeTiming();
    }
    a->m_x_resolution = a->m_y_resolution = 75;
    double pValue = 0.0;
    a->ZudevoduvFindSolidSkewEstimate(skew, const_cast<unsigned char*>(map.data()), w, h, pValue);
    benchmark::DoNotOptimize(skew);
  }
  state.counters["skew"] = skew;
}
BENCHMARK(BM_SolidSkewEstimate75)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Zoning phases 7 to 9 (photo, drawing, junk) on a 75-dpi letter page (638 ×
// 825) holding a photo, two flat-colour drawings, a text block and border
// specks. Every iteration gets a fresh object taken through the phases
// before outside the timing.
void BM_ZoningPhases7To9(benchmark::State& state) {
  static const std::vector<unsigned char> page = dravik_test::PhotoAndDrawingsPage();
  for (auto _ : state) {
    state.PauseTiming();
    auto a = std::make_unique<ZudevoduvAnalysis>();
    a->ZudevoduvInternalizeScannerData(24, 638, 825, 75, 75, page.data());
    a->m_resolution = 75;
    a->ZudevoduvThreshold();
    a->ZudevoduvFindSolids();
    a->ZudevoduvSkewDetect();
    a->ZudevoduvFindNonsolids();
    a->ZudevoduvPerformClustering();
    a->ZudevoduvFindText();
    state.ResumeTiming();
    a->ZudevoduvFindPhoto();
    a->ZudevoduvFindDrawing();
    a->ZudevoduvFindJunk();
    benchmark::DoNotOptimize(a->m_polygon_regions);
    state.PauseTiming();
    a.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ZoningPhases7To9)->Unit(benchmark::kMillisecond);

// The discrimination of a 600 × 400 photo-like region (smooth gradients
// with texture), the costliest step on photo-heavy pages.
void BM_Zudevoduv_SH_Discriminate(benchmark::State& state) {
  constexpr int w = 600, h = 400;
  constexpr std::size_t n = static_cast<std::size_t>(w) * h;
  dravik_test::BedPainter p(w, h, 235, 62);
  p.Gradient(0, 0, w, h, {30, 60, 200}, {200, 160, 40}, {120, 20, 60}).Texture(0, 0, w, h, 14);
  ZudevoduvAnalysis a;
  a.ZudevoduvInternalizeScannerData(24, w, h, 150, 150, p.Data());
  std::vector<unsigned char> pad(n, a.m_black_label), maps(3 * n);
  a.Zudevoduv_SH_GenerateCrigSpaceMaps(0, w, 0, h, maps.data(), maps.data() + n, maps.data() + 2 * n);
  double likelihood = 0.0;
  for (auto _ : state) {
    a.Zudevoduv_SH_Discriminate(pad.data(), maps.data(), maps.data() + n, maps.data() + 2 * n, w, h, likelihood);
    benchmark::DoNotOptimize(likelihood);
  }
  state.counters["p"] = likelihood;
}
BENCHMARK(BM_Zudevoduv_SH_Discriminate)->Unit(benchmark::kMillisecond);

// Phase 5 on a 75-dpi letter page (638 × 825) of two text columns. Every
// iteration gets a fresh object taken through phases 1 to 4 outside the
// timing.
void BM_ClusteringPhase(benchmark::State& state) {
  constexpr int kPageWidth = 638, kPageHeight = 825;
  static const std::vector<unsigned char> page = [] {
    dravik_test::MapPainter p(kPageWidth, kPageHeight, 61, 255);
    p.Ink(0).TextLines(40, 50, 300, 60, 5, 12).TextLines(338, 50, 598, 60, 5, 12);
    return p.Map();
  }();
  int regions = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto a = ThresholdedAnalysis(page, kPageWidth, kPageHeight, 75);
    a->ZudevoduvFindSolids();
    a->ZudevoduvSkewDetect();
    a->ZudevoduvFindNonsolids();
    state.counters["fragments"] = a->m_number_of_polygon_regions;
    state.ResumeTiming();
    a->ZudevoduvPerformClustering();
    benchmark::DoNotOptimize(a->m_number_of_polygon_regions);
    state.PauseTiming();
    regions = a->m_number_of_polygon_regions;
    a.reset();
    state.ResumeTiming();
  }
  state.counters["regions"] = regions;
}
BENCHMARK(BM_ClusteringPhase)->Unit(benchmark::kMillisecond);

// The cluster assignment of 2000 word fragments of a 300-dpi page: two
// columns of 50 lines of 20 words, each word a rectangle with its mean lines.
void BM_AssignClusters2000Words(benchmark::State& state) {
  ZudevoduvAnalysis a;
  a.m_width = kWidth, a.m_height = kHeight;
  a.m_resolution = 300;
  std::mt19937 random(61);
  std::vector<int> left, right, top, bottom;
  for (int line = 0; line < 50; ++line)
    for (int column = 0; column < 2; ++column)
      for (int word = 0, x = 150 + 1200 * column; word < 20; ++word) {
        const int length = 15 + static_cast<int>(random() % 20);
        left.push_back(x);
        right.push_back(x + length);
        top.push_back(150 + 60 * line);
        bottom.push_back(180 + 60 * line);
        x += length + 12;
      }
  const int n = static_cast<int>(left.size());
  a.m_polygon_regions = AnalysisNew<RegionPolygon*>(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    RegionPolygon* r = AnalysisCreate<RegionPolygon>();
    r->m_Xmin = left[i], r->m_Xmax = right[i], r->m_Ymin = top[i], r->m_Ymax = bottom[i];
    r->m_Sizeinpixels = (right[i] - left[i]) * (bottom[i] - top[i]);
    r->m_Meanportraitline = 30;
    r->m_Meanlandscapeline = 4 + static_cast<int>(random() % 3);
    a.m_polygon_regions[i] = r;
  }
  a.m_number_of_polygon_regions = n;
  std::vector<int> index(static_cast<std::size_t>(n));
  std::unique_ptr<bool[]> clusterable(new bool[static_cast<std::size_t>(n)]);
  for (int i = 0; i < n; ++i) clusterable[i] = true;
  int clusters = 0;
  for (auto _ : state) {
    a.ZudevoduvAssignRegionsToClusters(n, left.data(), right.data(), top.data(), bottom.data(), nullptr,
                                       clusterable.get(), index.data(), clusters);
    benchmark::DoNotOptimize(clusters);
  }
  state.counters["fragments"] = n;
  state.counters["clusters"] = clusters;
}
BENCHMARK(BM_AssignClusters2000Words)->Unit(benchmark::kMillisecond);

// 200 seeded candidates for the letter bed's two turned photos (jittered
// copies, strips, junk) organised into the photos, histograms and colour
// included; the list is rebuilt outside the timing.
void BM_OrganizeCropCandidates(benchmark::State& state) {
  int left = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto a = std::make_unique<ZudevoduvAnalysis>();
    a->ZudevoduvInternalizeScannerData(24, dravik_bench::kWidth, dravik_bench::kHeight, 75, 75,
                                       dravik_bench::LetterBed().data());
    a->m_resolution = 75;
    a->m_number_of_skews_used = 2;
    dravik_test::AddSeededCandidates(*a, 200, 54);
    state.ResumeTiming();
    a->ZudevoduvOrganizeCropToRectangleRegions(0, a->m_number_of_full_regions);
    left = a->m_number_of_full_regions;
    state.PauseTiming();
    a.reset();
    state.ResumeTiming();
  }
  state.counters["photos"] = left;
}
BENCHMARK(BM_OrganizeCropCandidates)->Unit(benchmark::kMillisecond);

// The document zoning, all eleven phases, on the painted letter page of two
// text columns, a photo, a ruled table and border specks: at 75 dpi (638 ×
// 825), and at 150 dpi to show how the phases scale. Every iteration gets a
// fresh object holding the page, made outside the timing.
void BM_DocumentZoning(benchmark::State& state) {
  const int dpi = static_cast<int>(state.range(0));
  const dravik_test::DocumentPage page = dravik_test::PaintDocumentPage(dpi);
  int regions = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto a = std::make_unique<ZudevoduvAnalysis>();
    a->ZudevoduvInternalizeScannerData(24, page.width, page.height, dpi, dpi, page.pixels.data());
    state.ResumeTiming();
    a->ZudevoduvPerformAnalysis();
    benchmark::DoNotOptimize(a->m_full_regions);
    state.PauseTiming();
    regions = a->m_number_of_full_regions;
    a.reset();
    state.ResumeTiming();
  }
  state.counters["regions"] = regions;
}
BENCHMARK(BM_DocumentZoning)->Arg(75)->Arg(150)->Unit(benchmark::kMillisecond);

// The upside-down and large-text test on the result regions of a 75-dpi
// letter page (638 × 825, 24-bit) of two text columns, zoned once outside
// the timing. The page reads upright, so the test changes nothing and every
// iteration does the same work.
void BM_UpsideDownAndLargeText(benchmark::State& state) {
  const dravik_test::TextRowPage page = dravik_test::PaintTextRowPage(75);
  ZudevoduvAnalysis a;
  a.ZudevoduvInternalizeScannerData(24, page.width, page.height, 75, 75, page.pixels.data());
  if (a.ZudevoduvPerformAnalysis() != 0) {
    state.SkipWithError("zoning failed");
    return;
  }
  int result = 0;
  for (auto _ : state) {
    result = a.ZudevoduvDetermineIfUpsideDownAndFindLargeText();
    benchmark::DoNotOptimize(result);
  }
  state.counters["regions"] = a.m_number_of_full_regions;
  state.counters["orientation"] = a.m_orientation;
  state.counters["result"] = result;
}
BENCHMARK(BM_UpsideDownAndLargeText)->Unit(benchmark::kMillisecond);
// The flatbed-photo crop on the seeded 75-dpi letter bed (638 × 825) with 2
// and with 4 turned photos and a lid shadow; a fresh object per iteration,
// made outside the timing.
void BM_CropToRectangle(benchmark::State& state) {
  dravik_test::FlatbedBed bed = dravik_test::TurnedPhotoBed(static_cast<int>(state.range(0)));
  int photos = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto a = std::make_unique<ZudevoduvAnalysis>();
    bed.Load(*a);
    state.ResumeTiming();
    double p = 0.0;
    a->ZudevoduvCropToRectangle(p, 0, 0);
    benchmark::DoNotOptimize(a->m_full_regions);
    state.PauseTiming();
    photos = a->m_number_of_full_regions;
    a.reset();
    state.ResumeTiming();
  }
  state.counters["photos"] = photos;
}
BENCHMARK(BM_CropToRectangle)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);
// The transparency adapter's three film finders on one seeded 75-dpi letter
// bed (638 × 825): a 2 × 2 slide holder, two negative strips of four frames
// and a positive strip on open light, each finder on a fresh object holding
// the bed, in milliseconds.
dravik_test::BedPainter FilmBed() {
  dravik_test::BedPainter bed(638, 825, 20, 7);
  bed.SlideHolder({{20, 20}, {190, 20}, {20, 190}, {190, 190}}, 150, 103, 69);
  bed.FilmStrip(30, 400, 4, 103, 69, 15, 9, 238).FilmStrip(30, 520, 4, 103, 69, 15, 9, 238);
  bed.Rect(0, 640, 638, 825, {250, 250, 250}).Rect(0, 680, 638, 785, {15, 15, 15});
  for (int i = 0; i < 5; ++i) bed.FilmFrame(20 + i * 118, 698, 103, 69);
  bed.Noise(2);
  return bed;
}

template <int (ZudevoduvAnalysis::*Finder)()>
void RunFilmFinder(benchmark::State& state) {
  dravik_test::BedPainter bed = FilmBed();
  int regions = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto a = std::make_unique<ZudevoduvAnalysis>();
    a->ZudevoduvInternalizeScannerData(24, bed.Width(), bed.Height(), 75, 75, bed.Data());
    state.ResumeTiming();
    benchmark::DoNotOptimize((a.get()->*Finder)());
    state.PauseTiming();
    regions = a->m_number_of_full_regions;
    a.reset();
    state.ResumeTiming();
  }
  state.counters["regions"] = regions;
}
void BM_FindSlides(benchmark::State& state) { RunFilmFinder<&ZudevoduvAnalysis::ZudevoduvFindSlides>(state); }
void BM_FindNegatives(benchmark::State& state) { RunFilmFinder<&ZudevoduvAnalysis::ZudevoduvFindNegatives>(state); }
void BM_AnalyzePositiveStrips(benchmark::State& state) {
  RunFilmFinder<&ZudevoduvAnalysis::ZudevoduvAnalyzePositiveStrips>(state);
}
BENCHMARK(BM_FindSlides)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindNegatives)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnalyzePositiveStrips)->Unit(benchmark::kMillisecond);

// The scan-bed crop on a 75-dpi letter bed (638 x 825, 24-bit): the Letter
// page with text bars filling it, and a 4 x 6 in photo alone on the lid.
void RunCropScanbed(benchmark::State& state, dravik_test::FlatbedBed& bed) {
  for (auto _ : state) {
    ZudevoduvAnalysis a;
    bed.Load(a);
    int l = 0, r = 0, t = 0, b = 0;
    double c = 0, p = 0.95;
    bool cluster = false;
    benchmark::DoNotOptimize(a.ZudevoduvCropScanbed(l, r, t, b, c, p, cluster));
  }
}

void BM_CropScanbedLetterPage(benchmark::State& state) {
  static dravik_test::FlatbedBed bed = [] {
    dravik_test::FlatbedBed b;
    b.Painter().Rect(0, 0, dravik_test::kBedWidth, dravik_test::kBedHeight, {250, 250, 250});
    for (int y = 60; y + 8 < dravik_test::kBedHeight - 60; y += 18)
      b.Painter().Rect(60, y, dravik_test::kBedWidth - 60, y + 7, {30, 30, 30});
    return b;
  }();
  RunCropScanbed(state, bed);
}
BENCHMARK(BM_CropScanbedLetterPage)->Unit(benchmark::kMillisecond);

void BM_CropScanbedPhoto(benchmark::State& state) {
  static dravik_test::FlatbedBed bed = [] {
    dravik_test::FlatbedBed b;
    b.Photo({300, 400, 300, 450, 0.0, {60, 120, 180}});
    return b;
  }();
  RunCropScanbed(state, bed);
}
BENCHMARK(BM_CropScanbedPhoto)->Unit(benchmark::kMillisecond);

}  // namespace
