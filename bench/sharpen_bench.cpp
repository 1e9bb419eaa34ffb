// Throughput of the neighbourhood stages on a 600-dpi letter-width strip of
// 16-bit RGB (megapixels per second), beside one memcpy pass over the same
// input bytes: the document smoother, the selective smoother in luma/chroma
// mode, descreening, the unsharp mask, the sharpness measurement, and the
// automatic sharpening with its smallest (k 0) and largest (k 3) kernels.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "VarnixExpress/foundation/Collaboration.h"
#include "VarnixExpress/sharpen/Tautosharp.h"
#include "VarnixExpress/sharpen/TbiselSmooth5.h"
#include "VarnixExpress/sharpen/Tdescreen.h"
#include "VarnixExpress/sharpen/TsharpMap.h"
#include "VarnixExpress/sharpen/TsharpMeasure.h"
#include "VarnixExpress/sharpen/Tsmooth5.h"

namespace {

constexpr int kWidth = 5100;
constexpr int kLines = 400;
// Three 16-bit channels make 6 bytes a pixel, so one pass is 5100 * 400 * 6 = 12,240,000 bytes.
// The first factor is 64-bit, which keeps the whole product 64-bit.
constexpr std::int64_t kInputBytes = std::int64_t{kWidth} * kLines * 6;

// A head that serves rows of a prepared noisy image with soft bars, so that
// the noise-driven stages meet both texture and edges.
class RowSource : public Tsource {
 public:
  // Prepares eight rows up front, so serving a line later costs only a copy. The generator starts
  // from a fixed seed, which gives every iteration and every stage identical pixels.
  explicit RowSource(cCollaborationDictionary* d) : Tsource(d), m_rows(static_cast<std::size_t>(kWidth) * 3 * 8) {
    WhoAmI("RowSource");
    std::uint32_t s = 1;
    for (int r = 0; r < 8; ++r)
      for (int x = 0; x < kWidth; ++x)
        for (int c = 0; c < 3; ++c) {
          s = s * 1664525u + 1013904223u;
          // Bars are 40 pixels wide: x 0 to 39 gets 15000, x 40 to 79 gets 40000, and so on across
          // the row.
          const int bar = (x / 40) % 2 ? 40000 : 15000;
          // The shift keeps the top 10 bits, so the noise is 0 to 1023 and the largest sample,
          // 41023, still fits 16 bits.
          m_rows[(static_cast<std::size_t>(r) * kWidth + x) * 3 + c] = static_cast<std::uint16_t>(bar + (s >> 22));
        }
  }
  int postInit() override {
    m_outMap.m_format = static_cast<IMAGE_FORMAT>(2);
    m_outMap.type(static_cast<IMAGE_TYPE>(9));
    m_outMap.width(kWidth);
    m_outMap.height(kLines);
    m_outMap.m_xRes = m_outMap.m_yRes = 600;
    m_outMap.m_resLevel = FullRes;
    m_next = 0;
    return 0;
  }
  // Serves the smallest of the lines asked for, the lines left and the buffer's capacity, and
  // writes that count back. Past the last line it returns 0 with a count of 0, so the end shows in
  // the count and not in the return code.
  int getImage(int* lines, Tbuffer* buffer) override {
    const int n = std::min(*lines, std::min(kLines - m_next, buffer->lines()));
    const std::size_t row = static_cast<std::size_t>(kWidth) * 3;
    for (int i = 0; i < n; ++i)
      std::memcpy(buffer->data() + static_cast<std::size_t>(i) * buffer->bytesPerRow(),
                  m_rows.data() + row * static_cast<std::size_t>((m_next + i) % 8), row * 2);
    m_next += n;
    *lines = n;
    return 0;
  }

 private:
  std::vector<std::uint16_t> m_rows;
  int m_next = 0;
};

// The scanner's sharpen coefficients.
struct Coefficients : cCollaborator {
  explicit Coefficients(cCollaborationDictionary* d) : cCollaborator(d) { CoPublish(CM_SHARP_SMOOTH_COEFF_3); }
  ~Coefficients() { CoUnPublish(CM_SHARP_SMOOTH_COEFF_3); }
  CoValue CoPublisherGetValue(COLLAB_MSG m) override { return m == CM_SHARP_SMOOTH_COEFF_3 ? 80 : 0; }
};

// Returns the number of lines delivered, or -1 if initialisation fails. An error in mid-stream
// also ends the loop, so the caller recognises it by a total that is too small.
int pullAll(Transform* tail, int block) {
  if (tail->init() != 0) return -1;
  // The buffer takes its layout from the tail's output map, so it is built only after init has
  // succeeded.
  Tbuffer out(tail->getOutputMap());
  out.resize(block);
  int total = 0;
  for (;;) {
    // Set afresh on each pass, because getImage overwrites it with the count delivered.
    int lines = block;
    if (tail->getImage(&lines, &out) != 0 || lines == 0) break;
    total += lines;
    benchmark::DoNotOptimize(out.data());
  }
  tail->term();
  return total;
}

void report(benchmark::State& state) {
  // Each iteration counts 2,040,000 input pixels, whatever the stage outputs. kIsRate then divides
  // the total by the elapsed time.
  const double pixels = static_cast<double>(state.iterations()) * kWidth * kLines;
  state.counters["Mpix/s"] = benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsRate);
  state.SetBytesProcessed(state.iterations() * kInputBytes);
}

// Setup returns a stage made with new, which this function owns and deletes. Source and stage are
// rebuilt inside the timed loop, so their construction and initialisation count towards the
// result.
template <class Stage, class Setup>
void runStage(benchmark::State& state, Setup setup) {
  // Declared before the coefficients, so it is destroyed after them and still exists when they
  // unpublish.
  cCollaborationDictionary dict;
  Coefficients coefficients(&dict);
  for (auto _ : state) {
    RowSource src(&dict);
    Stage* stage = setup(&dict);
    stage->connectInput(&src);
    const int lines = pullAll(stage, 16);
    // Rejects a run that lost lines or left the stage bypassed, since its speed would not be that
    // of the filter.
    if (lines != kLines || (stage->m_bypass && !state.error_occurred())) state.SkipWithError("stage did not filter");
    delete stage;
  }
  report(state);
}

void BM_MemcpyBaseline(benchmark::State& state) {
  std::vector<unsigned char> a(static_cast<std::size_t>(kInputBytes), 1), b(a.size());
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size());
    benchmark::DoNotOptimize(b.data());
  }
  report(state);
}
BENCHMARK(BM_MemcpyBaseline)->Unit(benchmark::kMillisecond);

void BM_Tsmooth5(benchmark::State& state) {
  runStage<Tsmooth5>(state, [](cCollaborationDictionary* d) { return new Tsmooth5(d, 0); });
}
BENCHMARK(BM_Tsmooth5)->Unit(benchmark::kMillisecond);

void BM_TbiselSmooth5(benchmark::State& state) {
  runStage<TbiselSmooth5>(state, [](cCollaborationDictionary* d) {
    auto* s = new TbiselSmooth5(d, 1);
    s->enable(1);
    return s;
  });
}
BENCHMARK(BM_TbiselSmooth5)->Unit(benchmark::kMillisecond);

void BM_Tdescreen(benchmark::State& state) {
  runStage<Tdescreen>(state, [](cCollaborationDictionary* d) {
    auto* s = new Tdescreen(d, 0);
    s->enable(1);
    return s;
  });
}
BENCHMARK(BM_Tdescreen)->Unit(benchmark::kMillisecond);

void BM_TsharpMap(benchmark::State& state) {
  runStage<TsharpMap>(state, [](cCollaborationDictionary* d) {
    auto* s = new TsharpMap(d, 0);
    s->m_sharpenLevel = 2;
    return s;
  });
}
BENCHMARK(BM_TsharpMap)->Unit(benchmark::kMillisecond);

void BM_TsharpMeasure(benchmark::State& state) {
  runStage<TsharpMeasure>(state, [](cCollaborationDictionary* d) { return new TsharpMeasure(d, 0); });
}
BENCHMARK(BM_TsharpMeasure)->Unit(benchmark::kMillisecond);

// Argument: the measured sharpness in millionths (100000 gives k 0, 2000 k 3).
void BM_Tautosharp(benchmark::State& state) {
  // Benchmark arguments are integers, hence the scaling: 100000 becomes 0.1 and 2000 becomes
  // 0.002.
  const float sharpness = static_cast<float>(state.range(0)) / 1e6f;
  runStage<Tautosharp>(state, [sharpness](cCollaborationDictionary* d) {
    auto* s = new Tautosharp(d, 0);
    s->m_strength = 2;
    // No measuring stage runs in this chain, so the record is filled by hand with one value
    // throughout and then marked as present.
    for (float& v : s->m_record) v = sharpness;
    s->m_hasRecord = 1;
    return s;
  });
}
BENCHMARK(BM_Tautosharp)->Arg(100000)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace
