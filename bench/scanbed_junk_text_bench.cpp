// The junk and text finders of the scan-bed classification over the regions
// segmentation makes of painted letter pages: a text page (two columns of
// text rows) and a mixed page (text columns, a noisy photo, a ruled table
// and specks), on the 75-dpi letter bed (638 × 825) and at 300 dpi
// (2550 × 3300). Each page is mapped and segmented once, outside the timed
// region; before every iteration the regions get back what the finders
// change (probabilities, orientation, line count, font size) and lose their
// histograms, so each run does the work of a first classification.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"
#include "tests/Dravik/fixtures/DocumentPage.h"
#include "tests/Dravik/fixtures/TextRowPage.h"

namespace {

enum Page { kTextPage = 0, kMixedPage = 1 };

struct RegionState {
  double p[kRegionTypeCount];
  int orientation, lines, fontSize;
};

// A segmented page and what each region held after segmentation.
struct Segmented {
  ScanBedAnalysis a;
  std::vector<RegionState> start;

  Segmented(Page page, int dpi) {
    std::vector<unsigned char> pixels;
    int width = 0, height = 0;
    if (page == kTextPage) {
      dravik_test::TextRowPage p = dravik_test::PaintTextRowPage(dpi);
      pixels = std::move(p.pixels), width = p.width, height = p.height;
    } else {
      dravik_test::DocumentPage p = dravik_test::PaintDocumentPage(dpi);
      pixels = std::move(p.pixels), width = p.width, height = p.height;
    }
    if (a.InternalizeScannerData(dpi, width, height, pixels.data()) != 0 || a.Generate_Analysis_Mappings() != 0 ||
        a.PerformSegmentation() != 0)
      throw std::runtime_error("the page did not segment");
    for (int i = 0; i < a.regionCount; ++i) {
      ScanBedRegion& r = *a.regions[i];
      r.ResetStatistics();
      RegionState s{};
      for (int t = 0; t < kRegionTypeCount; ++t)
        s.p[t] = TypedProbability(static_cast<const ScanBedRegionFields&>(r), t);
      s.orientation = r.orientation, s.lines = r.textLineCount, s.fontSize = r.fontSize;
      start.push_back(s);
    }
  }

  void Restore() {
    for (int i = 0; i < a.regionCount; ++i) {
      ScanBedRegion& r = *a.regions[i];
      const RegionState& s = start[static_cast<std::size_t>(i)];
      for (int t = 0; t < kRegionTypeCount; ++t) *TypedProbability(r, t) = s.p[t];
      r.orientation = s.orientation, r.textLineCount = s.lines, r.fontSize = s.fontSize;
      for (int32_t** h : {&r.grayHistogram, &r.redHistogram, &r.greenHistogram, &r.blueHistogram}) {
        AnalysisFree(*h);
        *h = nullptr;
      }
      r.histogramBins = 0;
    }
  }
};

Segmented& PageAt(Page page, int dpi) {
  static std::map<std::pair<int, int>, std::unique_ptr<Segmented>> pages;
  std::unique_ptr<Segmented>& s = pages[{page, dpi}];
  if (s == nullptr) s = std::make_unique<Segmented>(page, dpi);
  return *s;
}

// The text finder reads the edge flags the junk finder writes; both runs
// start from the list as the junk finder leaves it.
template <bool kText>
void BM_Finder(benchmark::State& state) {
  Segmented& s = PageAt(static_cast<Page>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    state.PauseTiming();
    s.Restore();
    if (kText && s.a.FindJunk() != 0) state.SkipWithError("the junk finder failed");
    state.ResumeTiming();
    const int result = kText ? s.a.FindText() : s.a.FindJunk();
    if (result != 0) state.SkipWithError("the finder failed");
    benchmark::DoNotOptimize(s.a.regions);
  }
  state.counters["regions"] = s.a.regionCount;
}

void BM_FindJunk(benchmark::State& state) { BM_Finder<false>(state); }
void BM_FindText(benchmark::State& state) { BM_Finder<true>(state); }

// {page (0 text, 1 mixed), dpi}
BENCHMARK(BM_FindJunk)
    ->ArgNames({"page", "dpi"})
    ->Args({kTextPage, 75})
    ->Args({kMixedPage, 75})
    ->Args({kTextPage, 300})
    ->Args({kMixedPage, 300})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindText)
    ->ArgNames({"page", "dpi"})
    ->Args({kTextPage, 75})
    ->Args({kMixedPage, 75})
    ->Args({kTextPage, 300})
    ->Args({kMixedPage, 300})
    ->Unit(benchmark::kMillisecond);

}  // namespace
