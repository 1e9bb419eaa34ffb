// The finders' helpers on the 75-dpi letter bed (638 × 825): the edge
// snapper's construction with SnapRect and SnapRectFromProfile on four
// boxes, the legacy lid removal against a reference of the bare lid (every
// photo pixel tries all 247 window positions), and the colour level of the
// whole bed.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Dravik/config/AnalysisSlot.h"
#include "Dravik/config/ConfigFile.h"
#include "Dravik/config/DataCollab.h"
#include "Dravik/toolkit/ColorLevel.h"
#include "Dravik/toolkit/EdgeSnap.h"
#include "Dravik/toolkit/LidRemoval.h"
#include "VarnixExpress/dib/DibFileForm.h"
#include "bench/DravikLetterBed.h"

namespace {

using dravik_bench::kHeight;
using dravik_bench::kWidth;
using dravik_bench::LetterBed;
namespace S = AnalysisSlot;

void Parameters() {
  cDataCollab::Init();
  cDataCollab::CoPutValue(S::analysisResolution, 75);
  cDataCollab::CoPutValue(S::analysisWidth, kWidth);
  cDataCollab::CoPutValue(S::analysisHeight, kHeight);
  cDataCollab::CoPutValue(S::depth, 24);
  cDataCollab::CoPutValue(S::scannerLidColor, dravik_bench::kLidGray);
}

const tagRECT kBoxes[4] = {{40, 140, 370, 390}, {280, 420, 560, 780}, {370, 70, 610, 250}, {50, 110, 350, 370}};

void BM_EdgeSnapFourBoxes(benchmark::State& state) {
  Parameters();
  std::vector<unsigned char> bed = LetterBed();
  for (auto _ : state) {
    CEdgeSnap snap(bed.data(), kWidth, kHeight, kWidth * 3, false);
    for (tagRECT r : kBoxes) {
      tagRECT a = r, b = r;
      snap.SnapRect(&a, 0.1f);
      snap.SnapRectFromProfile(&b, 0.1f);
      benchmark::DoNotOptimize(a);
      benchmark::DoNotOptimize(b);
    }
  }
}
BENCHMARK(BM_EdgeSnapFourBoxes)->Unit(benchmark::kMillisecond);

// The time includes copying the bed before each removal.
void BM_LegacyLidRemoval(benchmark::State& state) {
  Parameters();
  char folder[] = "/tmp/vx-lidbench-XXXXXX";
  if (!::mkdtemp(folder)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  static const char* const kModel = "BENCH";
  cDataCollab::CoPutPtr(S::modelString, reinterpret_cast<long long>(kModel));
  CConfigFileBase::SetLaunchPath(folder);
  // The reference: the bare lid, rows stored so that file row y is bed row y.
  dravik_test::BedPainter lid(kWidth, kHeight, dravik_bench::kLidGray, 2024);
  lid.Noise(6);
  std::vector<unsigned char> flipped(lid.Pixels().size());
  const std::size_t row = static_cast<std::size_t>(kWidth) * 3;
  for (int y = 0; y < kHeight; ++y)
    std::copy_n(lid.Pixels().data() + (kHeight - 1 - y) * row, row, flipped.data() + y * row);
  const DWORD fileRow = (kWidth * 3 + 3) & ~3u;
  BITMAPFILEHEADER fh{0x4D42, 54 + fileRow * kHeight, 0, 0, 54};
  BITMAPINFOHEADER ih{40, kWidth, kHeight, 1, 24, 0, fileRow * kHeight, 2953, 2953, 0, 0};
  const std::vector<std::uint8_t> bmp = vxdib::buildBmp(fh, ih, nullptr, 0, flipped.data(), row, flipped.size());
  const std::string path = std::string(folder) + "/lid" + kModel + "75.bmp";
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(bmp.data(), 1, bmp.size(), f);
    std::fclose(f);
  }
  std::vector<unsigned char> image;
  for (auto _ : state) {
    image = LetterBed();
    CLidRemoval removal;
    removal.doLidRemoval(image.data(), kHeight);
    benchmark::DoNotOptimize(image.data());
  }
  ::unlink(path.c_str());
  ::rmdir(folder);
  CConfigFileBase::SetLaunchPath(nullptr);
}
BENCHMARK(BM_LegacyLidRemoval)->Unit(benchmark::kMillisecond);

void BM_ColorLevelWholeBed(benchmark::State& state) {
  Parameters();
  std::vector<unsigned char> bed = LetterBed();
  for (auto _ : state) {
    CColorLevel level(bed.data(), kWidth, kHeight, kWidth * 3);
    benchmark::DoNotOptimize(level.FindColorLevel(tagRECT{0, 0, kWidth, kHeight}));
  }
}
BENCHMARK(BM_ColorLevelWholeBed)->Unit(benchmark::kMillisecond);

}  // namespace
