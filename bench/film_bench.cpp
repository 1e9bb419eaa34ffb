// The film finders on the simulated adapter's 4.5 × 9 inch preview at the
// analysis resolution (337 × 675 at 75 dpi), each run whole (the analysis
// object takes the image in, the finder gives its frames): a negative strip
// lying askew on the glass with its sprocket holes showing, two positive
// strips in the film holder's slots (the slot finder, and the strip finder
// over the whole image), a negative strip whose rebates the holder hides,
// three slides in white plastic mounts, and the template identification of
// the simulated scanner's holder. The finders stay under 50 ms each.
#include <benchmark/benchmark.h>

#include <vector>

#include "Dravik/config/AnalysisSlot.h"
#include "Dravik/config/ConfigFile.h"
#include "Dravik/config/DataCollab.h"
#include "Dravik/finder/StripTemplate.h"
#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "Dravik/toolkit/TMAFormat.h"
#include "tests/Dravik/fixtures/BedPainter.h"
#include "tests/Dravik/fixtures/RebateStrips.h"

namespace {

namespace S = AnalysisSlot;
using dravik_test::BedPainter;
using dravik_test::RebateStrip;

constexpr int kRes = 75, kW = 337, kH = 675;
const dravik_test::Rgb kLamp{250, 250, 250};

void Table() {
  cDataCollab::ResetForTests();
  cDataCollab::Init();
  cDataCollab::CoPutValue(S::analysisResolution, kRes);
  cDataCollab::CoPutValue(S::depth, 24);
}

BedPainter StripOnGlass(bool negative) {
  BedPainter bed(kW, kH, 254, 3);
  RebateStrip s;
  s.cx = 150, s.cy = 330, s.frames = 5, s.degrees = 1.2, s.negative = negative;
  if (!negative) s.base = {24, 22, 20};
  dravik_test::PaintRebateStrip(bed, s, kRes);
  return bed.Noise(2);
}

// The simulated scanner's film holder: two strip slots open to the lamp,
// a strip in each, the holes in its rims' corners.
BedPainter Holder(bool negative) {
  BedPainter bed(kW, kH, 8, 4);
  bed.Rect(36, 7, 150, 667, kLamp).Rect(187, 7, 301, 667, kLamp);
  for (const auto& [x, y] : {std::pair{18, 23}, {319, 23}, {18, 652}, {319, 652}})
    bed.Rect(x - 4, y - 4, x + 5, y + 5, kLamp);
  RebateStrip s;
  s.frames = 5, s.negative = negative;
  if (!negative) s.base = {24, 22, 20};
  s.cx = 93, s.cy = 337, s.degrees = 0.4;
  dravik_test::PaintRebateStrip(bed, s, kRes);
  s.cx = 244, s.degrees = -0.3;
  dravik_test::PaintRebateStrip(bed, s, kRes);
  return bed.Noise(2);
}

void Find(benchmark::State& state, BedPainter& bed, int (ZudevoduvAnalysis::*finder)(), int frames) {
  Table();
  for (auto _ : state) {
    ZudevoduvAnalysis a;
    a.ZudevoduvInternalizeScannerData(24, bed.Width(), bed.Height(), kRes, kRes, bed.Data());
    (a.*finder)();
    if (a.m_number_of_full_regions != frames) state.SkipWithError("the frames were not found");
    benchmark::DoNotOptimize(a.m_full_regions);
  }
}

void BM_NegativeStripOnTheGlass(benchmark::State& state) {
  BedPainter bed = StripOnGlass(true);
  Find(state, bed, &ZudevoduvAnalysis::ZudevoduvFindNegatives, 5);
}
BENCHMARK(BM_NegativeStripOnTheGlass)->Unit(benchmark::kMillisecond);

void BM_PositiveStripsInTheHolderWholeImage(benchmark::State& state) {
  BedPainter bed = Holder(false);
  Find(state, bed, &ZudevoduvAnalysis::ZudevoduvAnalyzePositiveStrips, 10);
}
BENCHMARK(BM_PositiveStripsInTheHolderWholeImage)->Unit(benchmark::kMillisecond);

void BM_NegativeStripsInTheHolderSlots(benchmark::State& state) {
  BedPainter bed = Holder(true);
  Table();
  cDataCollab::CoPutValue(S::photoNegative, 1);
  cDataCollab::CoPutValue(S::pageAnalysisResult, 2);
  std::vector<STMALayoutDescr> slots(2);
  for (int k = 0; k < 2; ++k) {
    slots[k].kind = 'W';
    slots[k].SetInt(1, 2);
    slots[k].SetFloat(2, k == 0 ? 0.48f : 2.50f);
    slots[k].SetFloat(3, 0.10f);
    slots[k].SetFloat(4, 1.52f);
    slots[k].SetFloat(5, 8.80f);
  }
  cDataCollab::CoPutPtr(S::layoutRecords, reinterpret_cast<long long>(&slots));
  for (auto _ : state) {
    CFindRectsInStripTemplate finder;
    std::vector<tagRECT> rects;
    int count = 0;
    finder.FindStrips(bed.Data(), bed.Width(), bed.Height(), count, rects);
    if (count != 10) state.SkipWithError("the frames were not found");
    benchmark::DoNotOptimize(rects.data());
  }
  cDataCollab::CoPutPtr(S::layoutRecords, 0);
}
BENCHMARK(BM_NegativeStripsInTheHolderSlots)->Unit(benchmark::kMillisecond);

void BM_NegativeStripWithItsRebatesCovered(benchmark::State& state) {
  BedPainter bed(kW, kH, 8, 5);
  bed.FilmStripDown(130, 40, 5, 71, 106, 7, 10, 225).Noise(2);
  Find(state, bed, &ZudevoduvAnalysis::ZudevoduvFindNegatives, 5);
}
BENCHMARK(BM_NegativeStripWithItsRebatesCovered)->Unit(benchmark::kMillisecond);

void BM_SlidesInWhiteMounts(benchmark::State& state) {
  BedPainter bed(kW, kH, 8, 6);
  const int mounts[3][2] = {{12, 30}, {172, 250}, {12, 470}};
  for (int k = 0; k < 3; ++k) {
    const int x = mounts[k][0], y = mounts[k][1];
    bed.Rect(x, y, x + 150, y + 150, {150, 148, 146}).Texture(x, y, x + 150, y + 150, 3);
    const bool upright = k == 1;
    const int w = upright ? 69 : 103, h = upright ? 103 : 69;
    bed.FilmFrame(x + (150 - w) / 2, y + (150 - h) / 2, w, h);
  }
  bed.Rect(190, 60, 307, 143, kLamp);  // an empty slot open to the lamp
  bed.Noise(2);
  Find(state, bed, &ZudevoduvAnalysis::ZudevoduvFindSlides, 3);
}
BENCHMARK(BM_SlidesInWhiteMounts)->Unit(benchmark::kMillisecond);

void BM_IdentifyTheHolder(benchmark::State& state) {
  BedPainter bed = Holder(false);
  Table();
  std::vector<STMAIDDescr> ids;
  const float marks[4][2] = {{0.11f, 0.18f}, {4.13f, 0.18f}, {0.11f, 8.56f}, {4.13f, 8.56f}};
  for (int cls : {2, 0})
    for (const auto& m : marks) {
      STMAIDDescr r{};
      r.kind = 'H';
      r.SetInt(1, cls);
      r.SetFloat(3, m[0]);
      r.SetFloat(4, cls == 2 ? m[1] : (m[1] < 1 ? 0.46f : 8.28f));
      r.SetFloat(5, 0.26f);
      r.SetFloat(6, 0.26f);
      ids.push_back(r);
    }
  STMAIDDescr lid{};
  lid.kind = 'L';
  lid.SetFloat(1, 0.1f);
  lid.SetFloat(2, 0.1f);
  ids.push_back(lid);
  cDataCollab::CoPutPtr(S::identificationRecords, reinterpret_cast<long long>(&ids));
  for (auto _ : state) {
    CTMAFormat format(bed.Data(), bed.Width(), bed.Height(), bed.Stride());
    if (format.templateType() != 2) state.SkipWithError("the holder was not identified");
    benchmark::DoNotOptimize(format.templateType());
  }
  cDataCollab::CoPutPtr(S::identificationRecords, 0);
}
BENCHMARK(BM_IdentifyTheHolder)->Unit(benchmark::kMillisecond);

}  // namespace
