// Scaler and five-line window throughput on a 600-dpi letter-width strip of
// 16-bit colour, against one memcpy pass over the same input bytes: 2:1 and
// 3:1 reduction through the combined stage (box averaging, then bicubic),
// the bicubic stages alone, and the window under a five-tap filter.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "VarnixExpress/spatial/Tbuf5.h"
#include "VarnixExpress/spatial/TscaleBC.h"
#include "VarnixExpress/spatial/Tscale.h"

namespace {

constexpr int kWidth = 5100;
constexpr int kLines = 600;
constexpr std::int64_t kInputBytes = std::int64_t{kWidth} * kLines * 6;

// A head that copies one prepared noisy row, so the stages' cost shows.
class RowSource : public Tsource {
 public:
  RowSource() : Tsource(nullptr), m_row(static_cast<std::size_t>(kWidth) * 3) {
    WhoAmI("RowSource");
    std::uint32_t s = 1;
    for (auto& v : m_row) {
      s = s * 1664525u + 1013904223u;
      v = static_cast<std::uint16_t>(s >> 16);
    }
  }
  int postInit() override {
    m_outMap.m_format = static_cast<IMAGE_FORMAT>(2);
    m_outMap.type(static_cast<IMAGE_TYPE>(9));
    m_outMap.width(kWidth);
    m_outMap.height(kLines);
    m_outMap.m_xRes = m_outMap.m_yRes = 600;
    m_next = 0;
    return 0;
  }
  int getImage(int* lines, Tbuffer* buffer) override {
    int n = std::min(*lines, std::min(kLines - m_next, buffer->lines()));
    for (int i = 0; i < n; ++i)
      std::memcpy(buffer->data() + static_cast<std::size_t>(i) * buffer->bytesPerRow(), m_row.data(), m_row.size() * 2);
    m_next += n;
    *lines = n;
    return 0;
  }

 private:
  std::vector<std::uint16_t> m_row;
  int m_next = 0;
};

// A five-tap vertical average: the window's own cost plus a light filter.
class FiveTap : public Tbuf5 {
 public:
  FiveTap() : Tbuf5(nullptr) {}
  int postInit() override {
    m_bypass = 0;
    return Tbuf5::postInit();
  }
  int processLine(unsigned short* out, unsigned short* a, unsigned short* b, unsigned short* c, unsigned short* d,
                  unsigned short* e) override {
    const int n = m_inMap.m_width * 3;
    for (int i = 0; i < n; ++i) out[i] = static_cast<unsigned short>((a[i] + b[i] + 2 * c[i] + d[i] + e[i]) >> 3);
    return 1;
  }
};

int pullAll(Transform* tail, int block) {
  if (tail->init() != 0) return -1;
  Tbuffer out(tail->getOutputMap());
  out.resize(block);
  int total = 0;
  for (;;) {
    int lines = block;
    if (tail->getImage(&lines, &out) != 0 || lines == 0) break;
    total += lines;
    benchmark::DoNotOptimize(out.data());
  }
  tail->term();
  return total;
}

void BM_MemcpyBaseline(benchmark::State& state) {
  std::vector<unsigned char> a(static_cast<std::size_t>(kInputBytes), 1), b(a.size());
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size());
    benchmark::DoNotOptimize(b.data());
  }
  state.SetBytesProcessed(state.iterations() * kInputBytes);
}
BENCHMARK(BM_MemcpyBaseline);

// Reduction by the combined stage: 2 is box only, 3 is box 2 then bicubic.
void BM_ScaleReduce(benchmark::State& state) {
  const int factor = static_cast<int>(state.range(0));
  for (auto _ : state) {
    RowSource src;
    TscaleBCX bx(nullptr);
    TscaleBCY by(nullptr);
    Tscale scale(nullptr, &bx, &by);
    scale.connectInput(&src);
    bx.connectInput(&scale);
    by.connectInput(&bx);
    scale.setDefaults(IM_TASK_RENDER);
    scale.targetSize(kWidth / factor, kLines / factor);
    benchmark::DoNotOptimize(pullAll(&by, 16));
  }
  state.SetBytesProcessed(state.iterations() * kInputBytes);
}
BENCHMARK(BM_ScaleReduce)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

// The bicubic stages alone, without box reduction.
void BM_BicubicReduce(benchmark::State& state) {
  const int factor = static_cast<int>(state.range(0));
  for (auto _ : state) {
    RowSource src;
    TscaleBCX bx(nullptr);
    TscaleBCY by(nullptr);
    bx.connectInput(&src);
    by.connectInput(&bx);
    bx.targetWidth(kWidth / factor);
    by.targetHeight(kLines / factor);
    benchmark::DoNotOptimize(pullAll(&by, 16));
  }
  state.SetBytesProcessed(state.iterations() * kInputBytes);
}
BENCHMARK(BM_BicubicReduce)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_FiveLineWindow(benchmark::State& state) {
  for (auto _ : state) {
    RowSource src;
    FiveTap f;
    f.connectInput(&src);
    benchmark::DoNotOptimize(pullAll(&f, 16));
  }
  state.SetBytesProcessed(state.iterations() * kInputBytes);
}
BENCHMARK(BM_FiveLineWindow)->Unit(benchmark::kMillisecond);

}  // namespace
