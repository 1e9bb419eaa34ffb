// The geometry stages on a 600-dpi letter page of 16-bit colour (5100 x
// 6600): a quarter turn held in memory and through the spool file, and
// small-angle turns by 1 and 5 degrees, against one memcpy pass over the
// same bytes. The grey spooled quarter turn is also timed at two sizes, so
// that the growth of its spool reads with the image size shows.
//
// Lines are pulled as the pipe sequencer pulls them: strips of 32768 bytes,
// at least two lines.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "VarnixExpress/geometry/Trotate90.h"
#include "VarnixExpress/geometry/TsmallAngleRotate.h"
#include "VarnixExpress/transform/Transform.h"

namespace {

constexpr int kPageWidth = 5100;
constexpr int kPageHeight = 6600;

// A head serving 16-bit lines of a fixed pattern.
class PatternSource : public Tsource {
 public:
  PatternSource(int width, int height, int samples) : Tsource(nullptr), m_w(width), m_h(height), m_s(samples) {
    WhoAmI("PatternSource");
  }
  int postInit() override {
    m_outMap.m_format = static_cast<IMAGE_FORMAT>(2);
    m_outMap.type(static_cast<IMAGE_TYPE>(m_s == 3 ? 9 : 18));
    m_outMap.width(m_w);
    m_outMap.height(m_h);
    m_next = 0;
    if (m_row.empty()) {
      m_row.resize(static_cast<std::size_t>(m_w) * m_s);
      for (std::size_t i = 0; i < m_row.size(); ++i) m_row[i] = static_cast<std::uint16_t>(i * 2654435761u >> 16);
    }
    return 0;
  }
  int getImage(int* lines, Tbuffer* buffer) override {
    const int n = std::min(*lines, m_h - m_next);
    for (int i = 0; i < n; ++i)
      std::memcpy(buffer->data() + static_cast<std::size_t>(buffer->bytesPerRow()) * i, m_row.data(), m_row.size() * 2);
    m_next += n;
    *lines = n;
    return 0;
  }

 private:
  int m_w, m_h, m_s, m_next = 0;
  std::vector<std::uint16_t> m_row;
};

// Pulls the stage's whole output in sequencer-sized strips.
void pullAll(Transform& stage) {
  stage.init();
  const TransformMap* map = stage.getOutputMap();
  const int strip = std::max(2, 32768 / std::max(1, map->m_bytesPerRow));
  Tbuffer out(stage.getOutputMap());
  out.resize(strip);
  int total = 0;
  while (total < map->m_height) {
    int lines = strip;
    if (stage.getImage(&lines, &out) != 0 || lines == 0) break;
    total += lines;
  }
  stage.term();
  benchmark::DoNotOptimize(out.data());
}

void BM_MemcpyPass(benchmark::State& state) {
  const std::size_t bytes = std::size_t{kPageWidth} * kPageHeight * 6;
  std::vector<unsigned char> a(bytes, 1), b(bytes);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), bytes);
    benchmark::DoNotOptimize(b.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_MemcpyPass)->Unit(benchmark::kMillisecond);

// range(0): 0 in memory, 1 through the spool; range(1): samples per pixel;
// range(2): image width (the height is 33/25.5 of it, as a letter page).
void BM_Rotate90(benchmark::State& state) {
  const bool spool = state.range(0) != 0;
  const int samples = static_cast<int>(state.range(1));
  const int width = static_cast<int>(state.range(2));
  const int height = width * 66 / 51;
  for (auto _ : state) {
    PatternSource src(width, height, samples);
    Trotate90 stage(nullptr, 0);
    stage.rotate(90);
    if (spool) stage.memoryLimit(1);
    stage.connectInput(&src);
    pullAll(stage);
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t{width} * height * samples * 2);
}
BENCHMARK(BM_Rotate90)
    ->ArgNames({"spool", "samples", "width"})
    ->Args({0, 3, kPageWidth})
    ->Args({1, 3, kPageWidth})
    ->Args({0, 1, kPageWidth})
    ->Args({1, 1, kPageWidth})
    ->Args({1, 1, 1000})
    ->Args({1, 1, 2000})
    ->Unit(benchmark::kMillisecond);

// range(0): the angle in tenths of a degree.
void BM_SmallAngleRotate(benchmark::State& state) {
  const double angle = static_cast<double>(state.range(0)) / 10.0;
  for (auto _ : state) {
    PatternSource src(kPageWidth, kPageHeight, 3);
    TsmallAngleRotate stage(nullptr, 0);
    stage.setRotationAngle(angle);
    stage.connectInput(&src);
    pullAll(stage);
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t{kPageWidth} * kPageHeight * 6);
}
BENCHMARK(BM_SmallAngleRotate)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);

}  // namespace
