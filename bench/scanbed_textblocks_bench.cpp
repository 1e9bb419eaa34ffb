// Two shaping steps of the scan-bed regionalization that read painted line
// profiles, on a 75-dpi letter bed (638 × 825) of two columns of text:
// splitting text blocks at their gaps and rules (four blocks of two
// paragraphs, two of them with a rule between), and gathering pieces of
// paragraphs into one region (eight paragraphs, each cut into its first
// line, the rest and a drawing over it). The ink is painted once; every
// iteration gets a fresh region list and a copy of the threshold map,
// outside the timed region.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "bench/ShapingStepBench.h"
#include "tests/Dravik/fixtures/ShapingBeds.h"
#include "tests/Dravik/fixtures/TextBlockBeds.h"

namespace {

using dravik_test::ShapingBed;

constexpr int kWidth = 638, kHeight = 825, kGlyph = 7, kPitch = 12;
constexpr int kColumns[2][2] = {{40, 300}, {340, 600}};

// Paragraphs of five lines from `top`, the next one `gap` rows further on;
// rules drawn in the gap when `rule`.
struct PageLayout {
  std::vector<int> tops;
  std::vector<std::vector<int>> rules;
};

PageLayout Layout() {
  PageLayout p;
  for (const auto& column : kColumns)
    for (int block = 0; block < 2; ++block) {
      const int top = 60 + 370 * block;
      for (int t : dravik_test::LineTops(top, 5, kPitch)) p.tops.push_back(t);
      const int second = top + 5 * kPitch + 20;
      for (int t : dravik_test::LineTops(second, 5, kPitch)) p.tops.push_back(t);
      if (block == 1) p.rules.push_back({column[0] - 2, second - 12, column[1] + 2, second - 10});
      (void)column;
    }
  return p;
}

// The ink of both pages, painted once.
const std::vector<unsigned char>& PaintedMap() {
  static const std::vector<unsigned char> map = [] {
    ShapingBed bed(kWidth, kHeight);
    const PageLayout p = Layout();
    dravik_test::LabelPad pad(kWidth, kHeight);
    unsigned seed = 3;
    for (const auto& column : kColumns)
      for (int top : p.tops) dravik_test::PaintTextLine(pad, column[0], column[1], top, kGlyph, seed++);
    dravik_test::InkFromPad(bed, pad);
    bed.Ink(p.rules);
    return std::vector<unsigned char>(bed.a.grayThresholdMap, bed.a.grayThresholdMap + kWidth * kHeight);
  }();
  return map;
}

std::unique_ptr<ShapingBed> PaintedPage() {
  auto bed = std::make_unique<ShapingBed>(kWidth, kHeight);
  bed->Ink({});
  const std::vector<unsigned char>& map = PaintedMap();
  std::copy(map.begin(), map.end(), bed->a.grayThresholdMap);
  bed->list.Rect(0, 0, kWidth, kHeight).Background();
  return bed;
}

// Four blocks of two paragraphs each.
std::unique_ptr<ShapingBed> Blocks() {
  std::unique_ptr<ShapingBed> bed = PaintedPage();
  for (const auto& column : kColumns)
    for (int block = 0; block < 2; ++block) {
      const int top = 60 + 370 * block;
      bed->Typed(TEXT, column[0] - 2, top - 4, column[1] + 2, top + 10 * kPitch + 24, 10, 9).PValues({0.1, 0.9});
    }
  return bed;
}

// Eight paragraphs, each as its first line, the rest overlapping it by two
// rows, and a small drawing over the rest.
std::unique_ptr<ShapingBed> Pieces() {
  std::unique_ptr<ShapingBed> bed = PaintedPage();
  for (const auto& column : kColumns)
    for (int block = 0; block < 2; ++block)
      for (int paragraph = 0; paragraph < 2; ++paragraph) {
        const int top = 60 + 370 * block + paragraph * (5 * kPitch + 20);
        bed->Typed(TEXT, column[0] - 2, top + kPitch - 4, column[1] + 2, top + 5 * kPitch, 4, 9);
        bed->Typed(TEXT, column[0] - 2, top - 4, column[1] + 2, top + kPitch - 2, 1, 9);
        bed->Typed(DRAWING, column[1] - 40, top + 20, column[1] - 10, top + 40, 0, 9);
      }
  return bed;
}

void BM_LetterPage_TextBlocksSplitAtGaps(benchmark::State& state) {
  vxbench::TimeShapingStep(state, Blocks, &ScanBedAnalysis::ReconsiderRectangularTextBlocksBasedOnTheirGaps);
}
void BM_LetterPage_RationalizableTextComposites(benchmark::State& state) {
  vxbench::TimeShapingStep(state, Pieces, &ScanBedAnalysis::FindAndCreateRationalizableTextComposites);
}

}  // namespace

BENCHMARK(BM_LetterPage_TextBlocksSplitAtGaps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LetterPage_RationalizableTextComposites)->Unit(benchmark::kMillisecond);
