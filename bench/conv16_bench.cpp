// Speed of the 16-bit conversion on strips of a 300-dpi letter line: plain
// 8-bit RGB widened, gamma-coded RGB expanded through the map, BGR swapped,
// 16-bit gray copied. bench_conv16_memcpy is one copy pass over the output
// strip, the yardstick of the per-pixel stages.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "VarnixExpress/conv16/Tconv16.h"
#include "VarnixExpress/foundation/Collaboration.h"
#include "VarnixExpress/transform/Tbuffer.h"
#include "VarnixExpress/transform/TransformMap.h"

namespace {

constexpr int kWidth = 2550;
constexpr int kLines = 64;

void report(benchmark::State& state) {
  const double pixels = static_cast<double>(state.iterations()) * kWidth * kLines;
  state.counters["Mpix/s"] = benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsRate);
}

void bench_conv16(benchmark::State& state) {
  const int type = static_cast<int>(state.range(0));
  cCollaborationDictionary dict;
  Tconv16 conv(&dict, 0);
  TransformMap& in = *conv.getInputMap();
  in.type(static_cast<IMAGE_TYPE>(type));
  in.width(kWidth);
  in.height(kLines);
  if (conv.postInit() != 0) {
    state.SkipWithError("postInit failed");
    return;
  }
  Tbuffer src(&in);
  Tbuffer dst(conv.getOutputMap());
  if (!src.resize(kLines) || !dst.resize(kLines)) {
    state.SkipWithError("no memory");
    return;
  }
  for (int i = 0; i < kLines * src.bytesPerRow(); ++i) src.data()[i] = static_cast<unsigned char>(i * 37);
  for (auto _ : state) {
    conv.doConv16(&src, &dst, kLines);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  report(state);
}
BENCHMARK(bench_conv16)->Arg(0)->Arg(2)->Arg(6)->Arg(18)->ArgName("type");

void bench_conv16_memcpy(benchmark::State& state) {
  const std::size_t bytes = static_cast<std::size_t>(kWidth) * 6 * kLines;
  std::vector<unsigned char> a(bytes, 1), b(bytes);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), bytes);
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  report(state);
}
BENCHMARK(bench_conv16_memcpy);

}  // namespace
