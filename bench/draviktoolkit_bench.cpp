// The analysis toolkit on a 75-dpi letter bed (638 × 825, 24-bit): the
// Laplace 3 × 3 kernel over the whole bed, and the luminance histogram of the
// bed followed by its minimum-error threshold.
#include <benchmark/benchmark.h>

#include <vector>

#include "Dravik/toolkit/ImageUtils.h"
#include "Dravik/toolkit/Statistics.h"
#include "bench/DravikLetterBed.h"

namespace {

using dravik_bench::kHeight;
using dravik_bench::kWidth;
using dravik_bench::LetterBed;

void BM_Apply3x3KernelLaplace(benchmark::State& state) {
  static const double kLaplace[9] = {0, -1, 0, -1, 4, -1, 0, -1, 0};
  const std::vector<unsigned char>& src = LetterBed();
  std::vector<unsigned char> dst(src.size());
  for (auto _ : state) {
    Apply3x3Kernel(dst.data(), src.data(), kWidth, kHeight, kWidth * 3, kLaplace);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Apply3x3KernelLaplace)->Unit(benchmark::kMillisecond);

void BM_HistogramKittlerIllingworth(benchmark::State& state) {
  const std::vector<unsigned char>& bed = LetterBed();
  for (auto _ : state) {
    CHistogram h;
    h.BuildHistogram(bed.data(), kWidth, kHeight, 24);
    benchmark::DoNotOptimize(h.KittlerIllingworthThreshold());
  }
}
BENCHMARK(BM_HistogramKittlerIllingworth)->Unit(benchmark::kMillisecond);

}  // namespace
