// Region-primitive generation and the whole segmentation phase (primitives,
// clustering, backgrounds, skews, orientations and the region list) of the
// scan-bed analysis on letter beds at 75, 150 and 300 dpi (638 × 825,
// 1275 × 1650, 2550 × 3300) in four families: a blank page, four noise
// photos, a text page and a mixed page with a ruled table; the skews and
// orientations of the text page's primitives; and the
// projection profile of one full-page text region. The maps, primitives and
// regions are built once per bed outside the timed region; each iteration
// restores the analysis to the state its step starts from.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

#include "Dravik/mapkit/AnalysisLists.h"
#include "Dravik/mapkit/AnalysisObjects.h"
#include "Dravik/mapkit/ScanLines.h"
#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"
#include "bench/LetterBedFamilies.h"
#include "tests/Dravik/fixtures/BedPainter.h"

namespace {

using dravik_bench::Family;
using dravik_bench::ForEachWord;
using dravik_bench::LetterHeight;
using dravik_bench::LetterWidth;
using dravik_bench::PaintLetterBed;
using enum dravik_bench::Family;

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
    // The segmentation phase frees the store and keeps the count.
    for (int i = 0; a.regionPrimitives != nullptr && i < a.regionPrimitiveCount; ++i)
      AnalysisDestroy(a.regionPrimitives[i]);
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

// The segmentation phase as the driver runs it, from the maps to the region
// list. The region list of the previous iteration goes outside the timed
// region.
void BM_PerformSegmentation(benchmark::State& state) {
  const Family family = static_cast<Family>(state.range(0));
  const int dpi = static_cast<int>(state.range(1));
  auto bed = std::make_unique<MappedBed>(family, dpi);
  ScanBedAnalysis& a = bed->a;
  int regions = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ReleaseAnalysisList(a.regions, a.regionCount);
    state.ResumeTiming();
    if (a.PerformSegmentation() != 0) {
      state.SkipWithError("segmentation failed");
      break;
    }
    regions = a.regionCount;
  }
  state.counters["regions"] = regions;
  static const char* const names[] = {"blank", "photos", "text", "mixed"};
  state.SetLabel(names[family]);
}

BENCHMARK(BM_PerformSegmentation)
    ->ArgsProduct({{kBlank, kPhotos, kText, kMixed}, {75, 150, 300}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The skew weights, orientations and cluster skews of the primitives of the
// column page. The primitives are generated once; every iteration gives them
// back the skew state generation left.
void BM_AssignSkewsAndOrientations(benchmark::State& state) {
  const int dpi = static_cast<int>(state.range(0));
  auto bed = std::make_unique<MappedBed>(kColumns, dpi);
  bed->FreshStore();
  if (bed->a.GenerateRegionPrimitives() != 0) {
    state.SkipWithError("generation failed");
    return;
  }
  ScanBedAnalysis& a = bed->a;
  struct Saved {
    double skew;
    int skewAssigned, portrait, orientationDecided;
  };
  std::vector<Saved> saved;
  for (int i = 0; i < a.regionPrimitiveCount; ++i) {
    const RegionPrimitive* p = a.regionPrimitives[i];
    saved.push_back({p->skew, p->skewAssigned, p->portrait, p->orientationDecided});
  }
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < a.regionPrimitiveCount; ++i) {
      RegionPrimitive* p = a.regionPrimitives[i];
      const Saved& s = saved[static_cast<std::size_t>(i)];
      p->skew = s.skew;
      p->skewAssigned = s.skewAssigned;
      p->portrait = s.portrait;
      p->orientationDecided = s.orientationDecided;
    }
    state.ResumeTiming();
    if (a.AssignSkewsAndOrientationsToRelatedScanBedRegionPrimitives() != 0) {
      state.SkipWithError("skew assignment failed");
      break;
    }
  }
  state.counters["primitives"] = a.regionPrimitiveCount;
}

BENCHMARK(BM_AssignSkewsAndOrientations)->Arg(75)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();

// A text region over the text page's block, on a background covering the
// bed: the threshold map reads the background's band (255) except on ink.
struct TextRegionBed {
  ScanBedAnalysis a;
  bool ok = true;
  explicit TextRegionBed(int dpi) {
    a.columns = LetterWidth(dpi);
    a.rows = LetterHeight(dpi);
    a.pixelCount = a.columns * a.rows;
    a.xResolution = a.yResolution = dpi;
    a.thresholdCount = 8;
    a.grayThresholdMap = AnalysisNew<unsigned char>(static_cast<std::size_t>(a.pixelCount));
    std::fill(a.grayThresholdMap, a.grayThresholdMap + a.pixelCount, 255);
    int right = 0, bottom = 0;
    ForEachWord(dpi, 0.8, 0.8, 42, 70, [&](int x0, int y0, int x1, int y1) {
      for (int y = y0; y < std::min(y1, a.rows); ++y)
        for (int x = x0; x < std::min(x1, a.columns); ++x) a.grayThresholdMap[y * a.columns + x] = 0;
      right = std::max(right, x1);
      bottom = std::max(bottom, y1);
    });
    const int margin = static_cast<int>(0.1 * dpi), left = static_cast<int>(0.8 * dpi) - margin;
    a.regions = AnalysisNew<ScanBedRegion*>(2);
    a.regionCount = 2;
    for (int i = 0; i < 2; ++i) a.regions[i] = AnalysisCreate<ScanBedRegion>();
    ok = Outline(*a.regions[0], 0, 0, a.columns, a.rows) &&
         Outline(*a.regions[1], left, left, std::min(right + margin, a.columns), std::min(bottom + margin, a.rows));
    a.regions[0]->isBackground = 1;
    a.regions[0]->parentRegionIndex = -1;
    a.regions[1]->parentRegionIndex = 0;
    a.regions[1]->backgroundLevel = 1;
  }
  bool Outline(ScanBedRegion& r, int left, int top, int right, int bottom) {
    const int xs[5] = {left, right, right, left, left}, ys[5] = {top, top, bottom, bottom, top};
    r.xVertices = AnalysisNew<int32_t>(5);
    r.yVertices = AnalysisNew<int32_t>(5);
    std::copy(xs, xs + 5, r.xVertices);
    std::copy(ys, ys + 5, r.yVertices);
    r.vertexCount = 5;
    int* rowEnds = nullptr;
    int* values = nullptr;
    int nx = 0;
    if (mapkit::ScanConvertOutline(xs, ys, 5, a.rows, rowEnds, values, nx) != 0) return false;
    r.scanLineRowEnds = rowEnds;
    r.scanLineXValues = values;
    r.scanLineXCount = nx;
    r.CalculateBBoxFromVertices();
    return mapkit::CalculateSizeInPixels(rowEnds, a.columns, a.rows, values, r.sizeInPixels) == 0;
  }
};

void BM_ProjectionProfileOfTextRegion(benchmark::State& state) {
  auto bed = std::make_unique<TextRegionBed>(static_cast<int>(state.range(0)));
  if (!bed->ok) {
    state.SkipWithError("the region could not be built");
    return;
  }
  int peaks = 0;
  for (auto _ : state) {
    int maxExtent = 0, minExtent = 0, longest = 0, transitions = 0;
    double meanExtent = 0, fraction = 0, meanRun = 0;
    if (bed->a.CalculateProjectionProfileInformation(maxExtent, minExtent, meanExtent, peaks, fraction, longest,
                                                     meanRun, transitions, 1) != 0) {
      state.SkipWithError("projection failed");
      break;
    }
  }
  state.counters["peaks"] = peaks;
}

BENCHMARK(BM_ProjectionProfileOfTextRegion)->Arg(75)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
