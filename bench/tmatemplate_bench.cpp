// The transparency-adapter template finders on a 75-dpi letter bed (638 ×
// 825): identification plus twelve mounted slides, two large-format bands,
// and three strips of six frames in the strip template.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "Dravik/config/AnalysisSlot.h"
#include "Dravik/config/ConfigFile.h"
#include "Dravik/config/DataCollab.h"
#include "Dravik/finder/StripTemplate.h"
#include "Dravik/toolkit/RectsInTmaTemplate.h"
#include "Dravik/toolkit/SlidesInTemplate.h"
#include "Dravik/toolkit/TMAFormat.h"
#include "Dravik/toolkit/Tonemap.h"
#include "bench/DravikLetterBed.h"

namespace {

namespace S = AnalysisSlot;
using dravik_bench::kHeight;
using dravik_bench::kWidth;

void Table() {
  cDataCollab::ResetForTests();
  cDataCollab::Init();
  cDataCollab::CoPutValue(S::analysisResolution, 75);
  cDataCollab::CoPutValue(S::depth, 24);
  cDataCollab::CoPutValue(S::templateBrightness, 80);
}

void BM_IdentifyAndFindTwelveSlides(benchmark::State& state) {
  Table();
  // Three columns of four slide mounts (2 inches) on a dark holder, and a
  // code-box hole that names the slide template.
  std::vector<std::pair<int, int>> mounts;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c) mounts.emplace_back(30 + c * 190, 60 + r * 180);
  dravik_test::BedPainter bed(kWidth, kHeight, 20, 5);
  bed.SlideHolder(mounts, 150, 72, 102).Rect(75 + 55, 5, 75 + 62, 12, {250, 250, 250});
  std::vector<STMAIDDescr> ids(1);
  ids[0].kind = 'B';
  ids[0].SetFloat(1, 1);
  ids[0].SetFloat(2, 0);
  ids[0].SetFloat(3, 1);
  ids[0].SetFloat(4, 0.3f);
  std::vector<STMALayoutDescr> layout(1);
  layout[0].kind = 'G';
  layout[0].SetInt(1, 1);
  layout[0].SetFloat(2, 105 / 75.0f);
  layout[0].SetFloat(3, 135 / 75.0f);
  layout[0].SetFloat(4, 190 / 75.0f);
  layout[0].SetFloat(5, 180 / 75.0f);
  layout[0].SetInt(6, 3);
  layout[0].SetInt(7, 4);
  cDataCollab::CoPutPtr(S::identificationRecords, reinterpret_cast<long long>(&ids));
  cDataCollab::CoPutPtr(S::layoutRecords, reinterpret_cast<long long>(&layout));
  int found = 0;
  for (auto _ : state) {
    CTMAFormat format(bed.Data(), kWidth, kHeight, kWidth * 3);
    CFindSlidesInTemplate finder;
    std::vector<tagRECT> rects;
    int count = 0;
    finder.FindSlides(bed.Data(), kWidth, kHeight, count, rects);
    found = count;
    benchmark::DoNotOptimize(format.templateType());
  }
  state.counters["slides"] = found;
}
BENCHMARK(BM_IdentifyAndFindTwelveSlides)->Unit(benchmark::kMillisecond);

void BM_LargeFormatTwoBands(benchmark::State& state) {
  Table();
  cDataCollab::CoPutPtr(S::layoutRecords, 0);
  dravik_test::BedPainter bed(kWidth, kHeight, 20, 9);
  for (int band = 0; band < 2; ++band)
    for (int i = 0; i < 2; ++i) {
      const int left = 40 + i * 300, top = 60 + band * 380;
      bed.Rect(left, top, left + 260, top + 300, {140, 140, 140}).Texture(left, top, left + 260, top + 300, 60);
    }
  int found = 0;
  for (auto _ : state) {
    std::vector<unsigned char> image = bed.Pixels();
    cFindRectsInTmaTemplate finder;
    std::vector<tagRECT> rects;
    int count = 0;
    finder.FindRects(image.data(), kWidth, kHeight, count, rects);
    found = count;
  }
  state.counters["frames"] = found;
}
BENCHMARK(BM_LargeFormatTwoBands)->Unit(benchmark::kMillisecond);

// Three upright slots of 1.4 × 10.2 inches in the dark holder, each with a
// strip of six portrait frames (69 × 103, 15 apart); light shows beside the
// film and past the strips' ends. Argument 1: negative film on bright base,
// 0: slide film on black base. The finder is given the raw scan, before the
// analysis brightens it.
void BM_StripTemplateThreeStrips(benchmark::State& state) {
  Table();
  const bool negative = state.range(0) != 0;
  cDataCollab::CoPutValue(S::pageAnalysisResult, 2);
  cDataCollab::CoPutValue(S::photoNegative, negative ? 1 : 0);
  const std::uint8_t base = negative ? 238 : 15;
  dravik_test::BedPainter bed(kWidth, kHeight, 20, 11);
  std::vector<STMALayoutDescr> layout;
  for (int s = 0; s < 3; ++s) {
    const float x = 0.8f + 2.5f * s;
    STMALayoutDescr w{};
    w.kind = 'W';
    w.SetInt(1, 2);
    w.SetFloat(2, x);
    w.SetFloat(3, 0.4f);
    w.SetFloat(4, 1.4f);
    w.SetFloat(5, 10.2f);
    layout.push_back(w);
    const int left = static_cast<int>(75 * x), right = static_cast<int>(75 * (x + 1.4f));
    bed.Rect(left, 30, right, 795, {250, 250, 250});
    const int x0 = left + (right - left - 69) / 2;
    bed.Rect(x0 - 12, 40, x0 + 69 + 12, 773, {base, base, base});
    for (int k = 0; k < 6; ++k) bed.FilmFrame(x0, 60 + k * 118, 69, 103);
  }
  bed.Noise(2);
  CTonemap brightening;
  brightening.MakeManualTonemap(2.2, kWidth);
  bed.Unbrighten(brightening.Table());
  cDataCollab::CoPutPtr(S::layoutRecords, reinterpret_cast<long long>(&layout));
  int found = 0;
  for (auto _ : state) {
    CFindRectsInStripTemplate finder;
    std::vector<tagRECT> rects;
    int count = 0;
    finder.FindStrips(bed.Data(), kWidth, kHeight, count, rects);
    found = count;
  }
  state.counters["frames"] = found;
}
BENCHMARK(BM_StripTemplateThreeStrips)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
