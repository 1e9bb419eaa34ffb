// Skew estimation and imposing primitives of the scan-bed analysis: the cut
// of a 3-column text page smoothed into one block on the 75-dpi letter bed,
// the line fit with its discontinuity check on a long edge, and the
// centroid-pair estimators, which are quadratic in the number of blobs.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "Dravik/mapkit/AnalysisLists.h"
#include "Dravik/mapkit/ScanLines.h"
#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "bench/DravikLetterBed.h"

namespace {

// Text lines of 3 marked rows and 2 clear ones in three columns, with word
// gaps that move from line to line.
const std::vector<unsigned char>& ThreeColumnMarks() {
  static const std::vector<unsigned char> marks = [] {
    const int w = dravik_bench::kWidth;
    std::vector<unsigned char> map(static_cast<std::size_t>(w) * dravik_bench::kHeight, 0);
    std::uint32_t seed = 11;
    for (int x0 : {40, 233, 426})
      for (int top = 60; top + 3 <= 765; top += 5) {
        std::vector<char> gap(173, 0);
        for (int x = 5; x + 3 < 173; x += 6 + static_cast<int>((seed = seed * 1103515245u + 12345u) >> 29))
          gap[x] = gap[x + 1] = gap[x + 2] = 1;
        for (int y = top; y < top + 3; ++y)
          for (int x = 0; x < 173; ++x)
            if (!gap[x]) map[static_cast<std::size_t>(y) * w + x0 + x] = 1;
      }
    return map;
  }();
  return marks;
}

void BM_ImposingThreeColumnPage75(benchmark::State& state) {
  std::vector<unsigned char> marks = ThreeColumnMarks();
  const int xs[5] = {40, 40, 599, 599, 40}, ys[5] = {60, 765, 765, 60, 60};
  for (auto _ : state) {
    state.PauseTiming();
    ScanBedAnalysis a;
    a.columns = dravik_bench::kWidth;
    a.rows = dravik_bench::kHeight;
    a.xResolution = a.yResolution = 75;
    a.regionPrimitiveCapacity = 500;
    a.regionPrimitives = AnalysisNew<RegionPrimitive*>(500);
    for (int i = 0; i < 500; ++i) a.regionPrimitives[i] = nullptr;
    RegionPrimitive* p = AnalysisCreate<RegionPrimitive>();
    p->xVertices = AnalysisNew<int32_t>(5);
    p->yVertices = AnalysisNew<int32_t>(5);
    for (int i = 0; i < 5; ++i) {
      p->xVertices[i] = xs[i];
      p->yVertices[i] = ys[i];
    }
    p->vertexCount = 5;
    p->CalculateBBoxFromVertices();
    a.regionPrimitives[0] = p;
    a.regionPrimitiveCount = 1;
    state.ResumeTiming();
    benchmark::DoNotOptimize(a.AnalyzeAndOptimizeImposingRegionPrimitive(0, nullptr, marks.data(), 1, 5));
    state.PauseTiming();
    if (a.regionPrimitiveCount != 3) state.SkipWithError("the page was not cut into its three columns");
    ReleaseAnalysisList(a.regionPrimitives, a.regionPrimitiveCount);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ImposingThreeColumnPage75)->Unit(benchmark::kMillisecond);

// A slanted, slightly ragged edge of 3500 samples with a few gaps and a
// jump, as a 300-dpi page edge gives.
void BM_LineFitLongEdge(benchmark::State& state) {
  std::vector<int> edge(3500);
  for (int i = 0; i < 3500; ++i) edge[i] = 200 + static_cast<int>(0.03 * i) + (i * 7 % 5 == 0 ? 1 : 0);
  for (int i = 1000; i < 1040; ++i) edge[i] = -1;
  for (int i = 2500; i < 2520; ++i) edge[i] += 60;
  ScanBedAnalysis a;
  a.xResolution = a.yResolution = 300;
  std::vector<int> work(edge.size());
  for (auto _ : state) {
    state.PauseTiming();
    work = edge;
    state.ResumeTiming();
    double slope = 0, intercept = 0, variance = 0;
    int count = 0;
    benchmark::DoNotOptimize(
        a.LinearRegress_StdOutliers_Iteratively(work.data(), 3500, slope, intercept, count, variance));
  }
}
BENCHMARK(BM_LineFitLongEdge)->Unit(benchmark::kMillisecond);

// `count` 3 × 3 blobs on a grid of 8-pixel pitch, 50 to the row.
struct BlobPad {
  int width, height;
  std::vector<unsigned char> pixels;
  explicit BlobPad(int count)
      : width(8 * std::min(count, 50) + 8), height(8 * ((count + 49) / 50) + 8),
        pixels(static_cast<std::size_t>(width) * height, 0) {
    for (int k = 0; k < count; ++k) {
      const int x0 = 4 + 8 * (k % 50), y0 = 4 + 8 * (k / 50) + (k % 50) / 25;
      for (int y = y0; y < y0 + 3; ++y)
        for (int x = x0; x < x0 + 3; ++x) pixels[static_cast<std::size_t>(y) * width + x] = 1;
    }
  }
};

// Runs `estimate(analysis, pad)` on a pad of state.range(0) blobs.
template <typename Estimate>
void RunCentroidEstimator(benchmark::State& state, Estimate estimate) {
  BlobPad pad(static_cast<int>(state.range(0)));
  ScanBedAnalysis a;
  a.xResolution = a.yResolution = 75;
  for (auto _ : state) benchmark::DoNotOptimize(estimate(a, pad));
}

void BM_CentroidSkew(benchmark::State& state) {
  RunCentroidEstimator(state, [](ScanBedAnalysis& a, BlobPad& pad) {
    double skew = 0;
    bool found = false;
    return a.FindSkewForAmorphousNonsolidRegion(pad.pixels.data(), pad.width, pad.height, skew, found);
  });
}
BENCHMARK(BM_CentroidSkew)->Arg(20)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_PrioritizedCentroidSkew(benchmark::State& state) {
  RunCentroidEstimator(state, [](ScanBedAnalysis& a, BlobPad& pad) {
    double skew = 0;
    int weight = 0, horizontal = 0, vertical = 0;
    return a.FindPrioritizedSkewForAmorphousNonsolidRegion(pad.pixels.data(), pad.width, pad.height, skew, weight,
                                                           horizontal, vertical);
  });
}
BENCHMARK(BM_PrioritizedCentroidSkew)->Arg(20)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace
