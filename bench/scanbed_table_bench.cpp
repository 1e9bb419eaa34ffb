// The table finder of the scan-bed analysis over painted region lists: the
// whole finder on the regions of a 75-dpi letter page (638 × 825) holding a
// ruled table, a heading and two paragraphs; and the assessment of one
// candidate that fills a 300-dpi letter page with a ruled table. The region
// lists and threshold maps are made outside the timed loops; a table found
// only has its probabilities raised again on the next pass, so every pass
// does the same work.
#include <benchmark/benchmark.h>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"
#include "bench/DravikLetterBed.h"
#include "tests/Dravik/fixtures/RegionLists.h"
#include "tests/Dravik/fixtures/TablePages.h"

namespace {

using dravik_test::PaintedTable;

// Lines of word blobs filling left ... right from `top` at `pitch`.
void PaintParagraph(ScanBedAnalysis& a, int left, int top, int right, int lines, int pitch) {
  const PaintedTable words{.left = left - 8,
                           .top = top,
                           .columns = 1,
                           .rows = lines,
                           .cellWidth = right - left,
                           .cellHeight = pitch,
                           .rule = 0,
                           .wordsPerCell = (right - left - 16) / 14};
  dravik_test::PaintTableIntoThresholdMap(a, words);
}

void LetterPageWithTable(ScanBedAnalysis& a, dravik_test::RegionList& list) {
  list.Rect(0, 0, dravik_bench::kWidth, dravik_bench::kHeight).Background();
  const PaintedTable table{.left = 60, .top = 300, .columns = 5, .rows = 8, .cellWidth = 100, .cellHeight = 36};
  dravik_test::PaintTableIntoThresholdMap(a, table);
  PaintParagraph(a, 60, 40, 580, 2, 30);
  PaintParagraph(a, 60, 120, 580, 8, 20);
  PaintParagraph(a, 60, 640, 580, 6, 20);
  list.Rect(52, 40, 580, 100).OnBackground(0).Type(TEXT).Nonsolid().P(TEXT, 0.8);
  list.Rect(52, 120, 580, 280).OnBackground(0).Type(TEXT).Nonsolid().P(TEXT, 0.8);
  list.Rect(table.left, table.top, table.Right(), table.Bottom()).OnBackground(0).Type(TEXT).Nonsolid().P(TEXT, 0.6);
  list.Rect(52, 640, 580, 760).OnBackground(0).Type(TEXT).Nonsolid().P(TEXT, 0.8);
  list.SetClusters({-1, -1, -1, -1, -1});
  a.thresholdCount = 8;
  a.grayThresholds = AnalysisNew<unsigned char>(8);
  for (int k = 0; k < 8; ++k) a.grayThresholds[k] = static_cast<unsigned char>(20 * (k + 1));
}

void BM_FindTable(benchmark::State& state) {
  ScanBedAnalysis a;
  dravik_test::RegionList list(a, dravik_bench::kWidth, dravik_bench::kHeight, 75);
  LetterPageWithTable(a, list);
  for (auto _ : state) {
    if (a.FindTable() != 0) state.SkipWithError("the table finder failed");
    benchmark::DoNotOptimize(a.regions[3]->tablePValue);
  }
  state.counters["regions"] = a.regionCount;
  int tables = 0;
  for (int i = 1; i < a.regionCount; ++i) {
    const ScanBedRegion& r = *a.regions[i];
    bool dominant = true;
    for (int t = 0; t < kRegionTypeCount; ++t)
      if (t != TABLE && TypedProbability(r, t) >= r.tablePValue) dominant = false;
    tables += dominant;
  }
  state.counters["tables"] = tables;
}
BENCHMARK(BM_FindTable)->Unit(benchmark::kMillisecond);

void BM_AssessTableCandidate(benchmark::State& state) {
  ScanBedAnalysis a;
  dravik_test::RegionList list(a, dravik_bench::kWidth * 4, dravik_bench::kHeight * 4, 300);
  list.Rect(0, 0, a.columns, a.rows).Background();
  // The 75-dpi table four times over: 6 × 20 cells of 370 × 148 pixels.
  const PaintedTable table{.left = 150,
                           .top = 150,
                           .columns = 6,
                           .rows = 20,
                           .cellWidth = 370,
                           .cellHeight = 148,
                           .rule = 6,
                           .textHeight = 32,
                           .wordWidth = 48,
                           .wordGap = 8,
                           .wordsPerCell = 5};
  dravik_test::PaintTableIntoThresholdMap(a, table);
  list.Rect(table.left, table.top, table.Right(), table.Bottom()).OnBackground(0).Type(TEXT).Nonsolid().P(TEXT, 0.6);
  list.SetClusters({-1, -1});
  bool isTable = false;
  for (auto _ : state) {
    if (a.AssessTableCandidate(a.regionCount, 1, isTable) != 0) state.SkipWithError("the assessment failed");
    benchmark::DoNotOptimize(isTable);
  }
  state.counters["table"] = isTable ? 1 : 0;
}
BENCHMARK(BM_AssessTableCandidate)->Unit(benchmark::kMillisecond);

}  // namespace
