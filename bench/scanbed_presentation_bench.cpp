// The post-zoning presentation the image finder asks for (mask 2047, page,
// frames and backgrounds all on) on fixed region lists of 50, 200 and 800
// regions over a 150-dpi letter bed (1275 × 1650) of flat planes: a page
// background and a grid of text, photo, drawing and table regions, bilevel
// frames holding text, backgrounds of another band with text on them, and
// neighbours that overlap or touch so that the merge passes merge (and
// restart from the first region after each merge). Building the list stays
// outside the timed region.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"
#include "tests/Dravik/fixtures/RegionLists.h"

namespace {

constexpr int kWidth = 1275, kHeight = 1650, kDpi = 150;

struct PresentationList {
  ScanBedAnalysis a;
  dravik_test::RegionList list{a, kWidth, kHeight, kDpi};

  explicit PresentationList(int regions) {
    const std::size_t n = static_cast<std::size_t>(kWidth) * kHeight;
    for (unsigned char** plane : {&a.grayPlane, &a.redPlane, &a.greenPlane, &a.bluePlane}) {
      *plane = AnalysisNew<unsigned char>(n);
      dravik_test::RequireForRegionList(*plane != nullptr, "no memory for a plane");
      std::fill(*plane, *plane + n, static_cast<unsigned char>(235));
    }
    a.analysisLevel = 4;
    list.Rect(0, 0, kWidth, kHeight).Background();
    list[0]->blackAndWhite = 1;

    const int content = regions - 1;
    const int across = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(content))));
    const int cellW = kWidth / across, cellH = kHeight / across;
    for (int k = 0; list.Count() < regions; ++k) {
      const int x0 = (k % across) * cellW, y0 = (k / across) * cellH;
      const int l = x0 + cellW / 10, t = y0 + cellH / 10, r = x0 + cellW * 9 / 10, b = y0 + cellH * 9 / 10;
      const int room = regions - list.Count();
      switch (k % 8) {
        case 0:
        case 1: list.Rect(l, t, r, b).Type(TEXT).OnBackground(0); break;
        case 2: list.Rect(l, t, r, b).Type(PHOTO).OnBackground(0).Color(); break;
        case 3:  // reaches into the photo cell beside it: merged
          list.Rect(std::max(x0 - cellW / 5, 0), t, r, b).Type(DRAWING).OnBackground(0);
          break;
        case 4: list.Rect(l, t, r, b).Type(TABLE).OnBackground(0); break;
        case 5: {  // a bilevel frame with a text block in it
          dravik_test::RegionSpec frame = list.Polygon({l, (l + r) / 2, r, r, l}, {t, t, t, b, b});
          frame.Type(DRAWING).Outlining().Nonsolid().OnBackground(0);
          frame->blackAndWhite = 1;
          if (room > 1) list.Rect(l + 2, t + 2, r - 2, (t + b) / 2).Type(TEXT).OnBackground(frame.Index());
          break;
        }
        case 6: {  // a background of another band with text on it
          const int box = list.Rect(l, t, r, b).Background(3).OnBackground(0).Index();
          if (room > 1) list.Rect(l + 2, t + 2, r + 4, t + 8).Type(TEXT).OnBackground(box);
          break;
        }
        default: list.Rect(l, t, r, b).Type(DRAWING).OnBackground(0); break;
      }
    }
  }
};

void BM_Presentation(benchmark::State& state) {
  const int regions = static_cast<int>(state.range(0));
  int visible = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto bed = std::make_unique<PresentationList>(regions);
    bool done = false, altered = false;
    state.ResumeTiming();
    if (bed->a.AnalysisAlterRegionPresentationAfterZoning(2047, done, altered, true, true, true) != 0 || !done)
      state.SkipWithError("the presentation failed");
    state.PauseTiming();
    visible = 0;
    for (int i = 0; i < bed->a.regionCount; ++i) visible += bed->a.regions[i]->hidden != 1;
    bed.reset();
    state.ResumeTiming();
  }
  state.counters["regions"] = regions;
  state.counters["visible_after"] = visible;
}

}  // namespace

BENCHMARK(BM_Presentation)->Arg(50)->Arg(200)->Arg(800)->Unit(benchmark::kMillisecond);
