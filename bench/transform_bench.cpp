// The pull of a chain through the input line buffer, against one memcpy
// pass over the same bytes: a 600-dpi letter-width line of 16-bit colour.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "VarnixExpress/transform/TinpBuf.h"
#include "VarnixExpress/transform/Transform.h"

namespace {

constexpr int kWidth = 5100;
constexpr int kLines = 660;

// A head that fills its lines with one byte, so the chain's own cost shows.
class FlatSource : public Tsource {
 public:
  FlatSource() : Tsource(nullptr) { WhoAmI("FlatSource"); }
  int postInit() override {
    m_outMap.type(static_cast<IMAGE_TYPE>(9));
    m_outMap.width(kWidth);
    m_outMap.height(kLines);
    m_next = 0;
    return 0;
  }
  int getImage(int* lines, Tbuffer* buffer) override {
    int n = *lines;
    if (n > kLines - m_next) n = kLines - m_next;
    std::memset(buffer->data(), 0x5A, static_cast<std::size_t>(n) * buffer->bytesPerRow());
    m_next += n;
    *lines = n;
    return 0;
  }

 private:
  int m_next = 0;
};

void BM_PullThroughTinpBuf(benchmark::State& state) {
  const int block = static_cast<int>(state.range(0));
  for (auto _ : state) {
    FlatSource src;
    TinpBuf buf(nullptr);
    buf.connectInput(&src);
    buf.init();
    Tbuffer out(buf.getOutputMap());
    out.resize(block);
    int total = 0;
    while (total < kLines) {
      int lines = block;
      if (buf.getImage(&lines, &out) != 0 || lines == 0) break;
      total += lines;
    }
    buf.term();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t{kLines} * kWidth * 6);
}
// The block holds 8 such lines: requests of 4 are copied out of it, requests
// of 64 go straight to the input.
BENCHMARK(BM_PullThroughTinpBuf)->Arg(4)->Arg(64);

void BM_MemcpyPass(benchmark::State& state) {
  const std::size_t bytes = std::size_t{kLines} * kWidth * 6;
  std::vector<unsigned char> a(bytes, 0x5A), b(bytes);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), bytes);
    benchmark::DoNotOptimize(b.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_MemcpyPass);

}  // namespace
