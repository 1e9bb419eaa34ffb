// Shaping steps of the scan-bed regionalization: table headers and junk by
// association, junk regions and text rectangles, and text titles, each on a
// fresh copy of the region list of a 75-dpi letter bed (638 × 825) with a
// title line, a ruled table with its header and the specks on its rules, a
// photo with junk on it and paragraphs of text; and the title step on 2000
// word regions of a 300-dpi letter bed, with the step's peak memory (the
// growth of the resident set over the call, the free heap given back
// first). Building the lists stays
// outside the timed region.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "bench/ShapingStepBench.h"
#include "tests/Dravik/fixtures/ShapingBeds.h"

namespace {

using dravik_test::ShapingBed;

std::unique_ptr<ShapingBed> LetterPage() {
  auto bed = std::make_unique<ShapingBed>(638, 825);
  bed->list.Rect(0, 0, 638, 825).Background();
  // The title: five words a quarter of an inch tall.
  for (int k = 0; k < 5; ++k) bed->Word(90 + 90 * k, 50, 160 + 90 * k, 69, 4, 3);
  // A photo with junk on it.
  const int photo = bed->a.regionCount;
  bed->Typed(PHOTO, 80, 100, 300, 260, 0, 0);
  for (int k = 0; k < 6; ++k) bed->Typed(JUNK, 100 + 30 * k, 120, 110 + 30 * k, 128, 0, 0, photo);
  // The ruled table, its header line and the specks along its rules.
  bed->Typed(TEXT, 100, 285, 540, 300, 1, 15);
  bed->Typed(TABLE, 100, 300, 540, 500, 8, 15);
  for (int k = 0; k < 20; ++k) bed->Typed(TEXT, 110 + 21 * k, 330 + 8 * (k % 5), 122 + 21 * k, 336 + 8 * (k % 5));
  for (int k = 0; k < 8; ++k) bed->Typed(DRAWING, 535, 310 + 22 * k, 560, 312 + 22 * k, 0, 0);
  // Paragraphs: notched text blocks with lines of text in their notches.
  for (int p = 0; p < 4; ++p) {
    const int top = 520 + 70 * p, nx = 500, ny = top + 12;
    bed->list.Polygon({80, nx, nx, 560, 560, 80}, {top, top, ny, ny, top + 60, top + 60}).Type(TEXT).OnBackground(0)
        ->fontSize = 15;
    for (int k = 0; k < 3; ++k) bed->Typed(TEXT, 505 + 18 * k, top + 2, 520 + 18 * k, top + 10, 1, 15);
  }
  return bed;
}

// 2000 words of three letters, 50 × 64 pixels, in 50 lines of 40.
std::unique_ptr<ShapingBed> TwoThousandWords() {
  auto bed = std::make_unique<ShapingBed>(2550, 3300, 300);
  bed->list.Rect(0, 0, 2550, 3300).Background();
  for (int line = 0; line < 50; ++line)
    for (int k = 0; k < 40; ++k) bed->Word(70 + 60 * k, 2 + 66 * line, 120 + 60 * k, 66 + 66 * line, 3, 4);
  return bed;
}

void BM_LetterPage_TableHeaders(benchmark::State& state) {
  vxbench::TimeShapingStep(state, LetterPage, &ScanBedAnalysis::MergeAssociatedTableHeadersWithTables);
}
void BM_LetterPage_JunkByAssociation(benchmark::State& state) {
  vxbench::TimeShapingStep(state, LetterPage, &ScanBedAnalysis::DetermineJunkRegionsViaAssociationWithLargerRegions);
}
void BM_LetterPage_JunkRegions(benchmark::State& state) {
  vxbench::TimeShapingStep(state, LetterPage, &ScanBedAnalysis::HandleJunkRegions);
}
void BM_LetterPage_TextRectangles(benchmark::State& state) {
  vxbench::TimeShapingStep(state, LetterPage, &ScanBedAnalysis::RectangularizeAppropriateTextRegions);
}
void BM_LetterPage_TextTitles(benchmark::State& state) {
  vxbench::TimeShapingStep(state, LetterPage, &ScanBedAnalysis::ClusterProbableTextTitles);
}

// Resident-set figures of this process in kB ("VmRSS", "VmHWM").
long StatusKilobytes(const char* key) {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr) return -1;
  char line[256];
  long value = -1;
  const std::size_t length = std::strlen(key);
  while (std::fgets(line, sizeof line, f) != nullptr)
    if (std::strncmp(line, key, length) == 0 && line[length] == ':') value = std::atol(line + length + 1);
  std::fclose(f);
  return value;
}

// Brings the peak resident set down to the current one; false when the
// system does not allow it.
bool ResetPeakResidentSet() {
  std::FILE* f = std::fopen("/proc/self/clear_refs", "w");
  if (f == nullptr) return false;
  const bool ok = std::fputs("5", f) >= 0;
  return std::fclose(f) == 0 && ok;
}

void BM_TextTitles_2000Regions(benchmark::State& state) {
  long peakKilobytes = -1;
  int regionsAfter = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<ShapingBed> bed = TwoThousandWords();
    // Free heap pages go back to the system, so that what the step takes
    // shows in the resident set.
    malloc_trim(0);
    const bool measured = ResetPeakResidentSet();
    const long before = StatusKilobytes("VmRSS");
    state.ResumeTiming();
    if (bed->a.ClusterProbableTextTitles() != 0) state.SkipWithError("the step failed");
    state.PauseTiming();
    if (measured && before >= 0) peakKilobytes = StatusKilobytes("VmHWM") - before;
    regionsAfter = bed->a.regionCount;
    bed.reset();
    state.ResumeTiming();
  }
  state.counters["peak_MiB"] = peakKilobytes < 0 ? -1.0 : peakKilobytes / 1024.0;
  state.counters["regions_after"] = regionsAfter;
}

}  // namespace

BENCHMARK(BM_LetterPage_TableHeaders)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LetterPage_JunkByAssociation)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LetterPage_JunkRegions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LetterPage_TextRectangles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LetterPage_TextTitles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextTitles_2000Regions)->Unit(benchmark::kMillisecond)->Iterations(3);
