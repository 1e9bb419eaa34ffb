// The image finder on the 75-dpi letter bed (638 × 825): FindImages with 2
// and with 4 turned photos (every image, snapped and colour-typed), with
// light and glossy prints on a shaded grey lid, with a
// text page (the document path), and with a slide template of four mounts;
// and the facade collecting 300-dpi 16-bit strips of 32 KiB and scaling them
// to 75 dpi, in megapixels of scan per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "Dravik/config/AnalysisSlot.h"
#include "Dravik/config/ConfigFile.h"
#include "Dravik/config/DataCollab.h"
#include "Dravik/finder/AutoFind.h"
#include "Dravik/finder/DravikFacade.h"
#include "tests/Dravik/fixtures/BedPainter.h"
#include "tests/Dravik/fixtures/DocumentPage.h"
#include "tests/Dravik/fixtures/FlatbedBeds.h"

namespace {

namespace S = AnalysisSlot;
constexpr int kW = dravik_test::kBedWidth, kH = dravik_test::kBedHeight;

void Inputs(int photoMode, int xpa) {
  cDataCollab::Init();
  cDataCollab::CoPutValue(S::analysisResolution, 75);
  cDataCollab::CoPutValue(S::analysisWidth, kW);
  cDataCollab::CoPutValue(S::analysisHeight, kH);
  cDataCollab::CoPutValue(S::analysisScale, 250);
  cDataCollab::CoPutValue(S::depth, 24);
  cDataCollab::CoPutValue(S::scannerLidColor, 235);
  cDataCollab::CoPutValue(S::analysisMode, 1);
  cDataCollab::CoPutValue(S::photoMode, photoMode);
  cDataCollab::CoPutValue(S::scannerUseXPA, xpa);
}

void Find(benchmark::State& state, const std::vector<unsigned char>& bed) {
  int regions = 0;
  for (auto _ : state) {
    CAutoFind finder;
    finder.Init();
    finder.ImageStrip(bed.data(), kH);
    finder.FindImages();
    regions = finder.RegionCount();
  }
  state.counters["regions"] = regions;
}

void BM_FindImagesPhotos(benchmark::State& state) {
  Inputs(0, 0);
  Find(state, dravik_test::TurnedPhotoBed(static_cast<int>(state.range(0))).Painter().Pixels());
}
BENCHMARK(BM_FindImagesPhotos)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

// The same bed under a grey lid (gray 170 before the tone map, far below
// the lid gray the finder is told) whose right side falls off by 20, with
// light prints and a glossy one split by a glare band: the lid's own grays
// measured band by band, and the pieces of the split print joined.
void BM_FindImagesGreyLidGlare(benchmark::State& state) {
  Inputs(0, 0);
  dravik_test::BedPainter bed(kW, kH, 170, 11);
  for (int x = kW - 200; x < kW; ++x) {
    const auto v = static_cast<std::uint8_t>(170 - 20 * (x - (kW - 200)) / 200);
    bed.Rect(x, 0, x + 1, kH, {v, v, v});
  }
  bed.TurnedRect(170, 210, 262.5, 180, 2.0, {225, 215, 200}).Texture(30, 110, 310, 310, 25);
  bed.TurnedRect(460, 210, 262.5, 180, -3.0, {215, 225, 230}).Texture(320, 110, 600, 310, 25);
  bed.TurnedRect(320, 600, 375, 262.5, 0.0, {90, 60, 120}).Texture(133, 469, 508, 731, 30);
  bed.Rect(200, 469, 212, 731, {255, 255, 255});  // the glare band
  bed.Noise(3);
  Find(state, bed.Pixels());
}
BENCHMARK(BM_FindImagesGreyLidGlare)->Unit(benchmark::kMillisecond);

void BM_FindImagesTextPage(benchmark::State& state) {
  Inputs(1, 0);
  Find(state, dravik_test::PaintDocumentPage(75).pixels);
}
BENCHMARK(BM_FindImagesTextPage)->Unit(benchmark::kMillisecond);

void BM_FindImagesSlideTemplate(benchmark::State& state) {
  Inputs(0, 1);
  // The configuration names the slide template and a 3 x 4 grid of 2-inch
  // mounts; four of them hold slides.
  STMAIDDescr type{};
  type.kind = 'F';
  type.SetInt(1, 1);
  type.SetInt(2, 1);
  type.SetFloat(5, 0.1f);
  type.SetFloat(6, 0.1f);
  type.SetInt(7, -1);
  STMALayoutDescr grid{};
  grid.kind = 'G';
  grid.SetInt(1, 1);
  grid.SetFloat(2, 1.25f);
  grid.SetFloat(3, 1.0f);
  grid.SetFloat(4, 3.0f);
  grid.SetFloat(5, 3.0f);
  grid.SetInt(6, 3);
  grid.SetInt(7, 4);
  std::vector<STMAIDDescr> ids{type};
  std::vector<STMALayoutDescr> layouts{grid};
  cDataCollab::CoPutPtr(S::identificationRecords, reinterpret_cast<long long>(&ids));
  cDataCollab::CoPutPtr(S::layoutRecords, reinterpret_cast<long long>(&layouts));
  dravik_test::BedPainter bed(kW, kH, 20, 5);
  const std::vector<std::pair<int, int>> mounts = {{19, 0}, {244, 0}, {19, 225}, {469, 450}};
  bed.SlideHolder(mounts, 150, 72, 102);
  // Pictures with detail that the brightening for the finders keeps.
  for (const auto& [x, y] : mounts) bed.Texture(x + 39, y + 24, x + 111, y + 126, 25);
  Find(state, bed.Pixels());
}
BENCHMARK(BM_FindImagesSlideTemplate)->Unit(benchmark::kMillisecond);

void BM_FacadeCollectAndScale(benchmark::State& state) {
  // A letter bed at 300 dpi: 2550 × 3300 pixels of 16-bit RGB.
  const int w = 2550, h = 3300, perStrip = 32768 / (w * 6) + 1;
  std::vector<std::uint16_t> scan(static_cast<std::size_t>(w) * h * 3);
  for (std::size_t i = 0; i < scan.size(); ++i) scan[i] = static_cast<std::uint16_t>((i * 2654435761u) >> 16);
  // No finder work: the bed is measured as collected and scaled.
  for (auto _ : state) {
    cDataCollab::Init();
    DravikImpl d;
    d.SetParameter(S::width, w);
    d.SetParameter(S::height, h);
    d.SetParameter(S::depth, 24);
    d.SetParameter(S::resolution, 300);
    d.SetParameter(S::analysisMode, 3);
    d.Init();
    for (int y = 0; y < h; y += perStrip)
      d.ImageStrip16(scan.data() + static_cast<std::size_t>(y) * w * 3, std::min(perStrip, h - y));
    d.DoAnalysis();
    benchmark::DoNotOptimize(d.GetParameter(S::regionCount));
  }
  state.counters["Mpixel/s"] =
      benchmark::Counter(static_cast<double>(w) * h / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_FacadeCollectAndScale)->Unit(benchmark::kMillisecond);

}  // namespace
