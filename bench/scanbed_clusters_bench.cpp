// The two clustering steps of the scan-bed segmentation on letter beds at 75
// and 300 dpi (638 × 825, 2550 × 3300): a photo page whose textured photos
// break into many small solid fragments, and a dense text page. The maps,
// the primitives and the steps before the one measured run once per bed,
// outside the timed region; each iteration times the step on a fresh copy
// of the primitives it starts from.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "Dravik/mapkit/AnalysisObjects.h"
#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"
#include "tests/Dravik/fixtures/BedPainter.h"

namespace {

enum Family { kPhotoFragments = 0, kDenseText = 1 };

dravik_test::BedPainter PaintLetterBed(Family family, int dpi) {
  auto in = [dpi](double v) { return static_cast<int>(v * dpi + 0.5); };
  const int width = dpi == 75 ? 638 : in(8.5), height = in(11);
  dravik_test::BedPainter bed(width, height, 248, 11);
  const dravik_test::Rgb ink{25, 25, 25};
  if (family == kPhotoFragments) {
    // Four photos, each a mosaic of textured tiles of their own tone, a
    // notch cut from each, that nearly touch: generation traces them one by
    // one as detailed solid fragments.
    const int tile = in(0.3), gap = std::max(1, in(0.01)), notch = std::max(2, in(0.08));
    for (int i = 0; i < 4; ++i) {
      const int left = in(0.7 + (i % 2) * 3.8), top = in(0.8 + (i / 2) * 5.0);
      for (int r = 0; r < 12; ++r)
        for (int c = 0; c < 10; ++c) {
          const int x = left + c * (tile + gap), y = top + r * (tile + gap);
          const unsigned char tone = static_cast<unsigned char>(40 + (r * 7 + c * 13 + i * 29) % 120);
          bed.Rect(x, y, x + tile, y + tile, {tone, static_cast<unsigned char>(tone + 30), 90})
              .Texture(x, y, x + tile, y + tile, 25)
              .Rect(x + tile - notch, y, x + tile, y + notch, {248, 248, 248});
        }
    }
  } else {
    // Two columns of lines of word blobs, one primitive per line.
    const int w = std::max(3, in(0.08)), h = std::max(3, in(0.06)), gap = std::max(1, in(0.03));
    for (int column = 0; column < 2; ++column)
      for (int r = 0; r < 60; ++r)
        bed.TextRow(in(0.7 + column * 3.8), in(0.7) + r * in(0.16), 30 - (r % 5), w, h, gap, ink);
  }
  bed.Noise(3);
  return bed;
}

// A deep copy of a primitive's fields and arrays.
RegionPrimitive* Clone(const RegionPrimitive& p, int rows) {
  RegionPrimitive* c = AnalysisCreate<RegionPrimitive>();
  static_cast<RegionPrimitiveFields&>(*c) = p;
  auto copy = [](const int32_t* from, std::size_t n) -> int32_t* {
    if (from == nullptr || n == 0) return nullptr;
    int32_t* to = AnalysisNew<int32_t>(n);
    std::memcpy(to, from, n * sizeof(int32_t));
    return to;
  };
  c->xVertices = copy(p.xVertices, static_cast<std::size_t>(p.vertexCount));
  c->yVertices = copy(p.yVertices, static_cast<std::size_t>(p.vertexCount));
  c->scanLineRowEnds = copy(p.scanLineRowEnds, static_cast<std::size_t>(rows));
  c->scanLineXValues = copy(p.scanLineXValues, static_cast<std::size_t>(p.scanLineXCount));
  return c;
}

// A bed taken through the steps before the measured one; `Restore` puts the
// primitives back as they were then.
struct PreparedBed {
  ScanBedAnalysis a;
  std::vector<RegionPrimitive*> saved;
  int savedBackgrounds = 0;
  bool ok = true;

  PreparedBed(Family family, int dpi, bool nonsolid) {
    dravik_test::BedPainter bed = PaintLetterBed(family, dpi);
    a.InternalizeScannerData(dpi, bed.Width(), bed.Height(), bed.Data());
    a.Generate_Analysis_Mappings();
    a.regionPrimitiveCapacity = 500;
    a.regionPrimitives = AnalysisNew<RegionPrimitive*>(500);
    for (int i = 0; i < 500; ++i) a.regionPrimitives[i] = nullptr;
    ok = a.GenerateRegionPrimitives() == 0;
    if (ok && nonsolid)
      ok = a.GenerateSolidClusteredRegions() == 0 && a.AssignSkewsAndOrientationsToRelatedScanBedRegionPrimitives() == 0;
    for (int i = 0; i < a.regionPrimitiveCount; ++i) saved.push_back(Clone(*a.regionPrimitives[i], a.rows));
    savedBackgrounds = a.backgroundPrimitiveIndex;
  }
  void Clear() {
    for (int i = 0; i < a.regionPrimitiveCount; ++i) {
      AnalysisDestroy(a.regionPrimitives[i]);
      a.regionPrimitives[i] = nullptr;
    }
    a.regionPrimitiveCount = 0;
  }
  void Restore() {
    Clear();
    for (RegionPrimitive* p : saved) a.regionPrimitives[a.regionPrimitiveCount++] = Clone(*p, a.rows);
    a.backgroundPrimitiveIndex = savedBackgrounds;
  }
  ~PreparedBed() {
    Clear();
    for (RegionPrimitive* p : saved) AnalysisDestroy(p);
  }
};

void Run(benchmark::State& state, bool nonsolid) {
  const Family family = static_cast<Family>(state.range(0));
  const int dpi = static_cast<int>(state.range(1));
  auto bed = std::make_unique<PreparedBed>(family, dpi, nonsolid);
  if (!bed->ok || bed->saved.size() > 500) {
    state.SkipWithError("preparation failed");
    return;
  }
  int left = 0;
  for (auto _ : state) {
    state.PauseTiming();
    bed->Restore();
    state.ResumeTiming();
    const int result =
        nonsolid ? bed->a.GenerateNonsolidClusteredRegions() : bed->a.GenerateSolidClusteredRegions();
    if (result != 0) {
      state.SkipWithError("clustering failed");
      break;
    }
    left = bed->a.regionPrimitiveCount;
  }
  state.counters["primitives"] = static_cast<double>(bed->saved.size());
  state.counters["left"] = left;
  static const char* const names[] = {"photo fragments", "dense text"};
  state.SetLabel(names[family]);
}

void BM_GenerateSolidClusteredRegions(benchmark::State& state) { Run(state, false); }
void BM_GenerateNonsolidClusteredRegions(benchmark::State& state) { Run(state, true); }

BENCHMARK(BM_GenerateSolidClusteredRegions)
    ->ArgsProduct({{kPhotoFragments, kDenseText}, {75, 300}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_GenerateNonsolidClusteredRegions)
    ->ArgsProduct({{kPhotoFragments, kDenseText}, {75, 300}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
