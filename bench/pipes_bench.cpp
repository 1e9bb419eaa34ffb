// The print pipe's full render chain on a large 16-bit colour image
// (2400 x 1800 pixels, a scan of a 6 x 8 inch print at 300 dpi).
//
// BM_PrintRenderTotal pulls the whole chain into an 8-bit sink.
// BM_PrintRenderUpTo/k pulls the chain cut after its k-th stage (the rest
// left out, the stage's output read directly), so the cost of stage k is
// the difference between the rows k and k - 1; each row is labelled with
// the name of its last stage.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "VarnixExpress/foundation/CollabMessages.h"
#include "VarnixExpress/pipes/cScannerPrintPipe.h"
#include "tests/support/SyntheticStages.h"

namespace {

constexpr int kW = 2400, kH = 1800;

// A software head serving a prepared noisy ramp.
class ImageHead : public TransformSW {
 public:
  explicit ImageHead(cCollaborationDictionary* dict) : TransformSW(dict), m_row(static_cast<std::size_t>(kW) * 3) {
    WhoAmI("ImageHead");
    std::uint32_t s = 7;
    for (int x = 0; x < kW; ++x)
      for (int c = 0; c < 3; ++c) {
        s = s * 1664525u + 1013904223u;
        m_row[static_cast<std::size_t>(x) * 3 + c] = static_cast<std::uint16_t>(x * 20 + (s >> 24) * 8);
      }
  }
  int init() override {
    m_outMap = TransformMap();
    m_outMap.format(static_cast<IMAGE_FORMAT>(2));
    m_outMap.type(static_cast<IMAGE_TYPE>(9));
    m_outMap.width(kW);
    m_outMap.height(kH);
    m_outMap.m_xRes = m_outMap.m_yRes = 300;
    m_next = 0;
    return 0;
  }
  int getImage(int* lines, Tbuffer* buffer) override {
    if (!lines || *lines < 0 || !buffer) return kTransformBadArgument;
    const int n = std::min({*lines, kH - m_next, buffer->lines()});
    for (int i = 0; i < n; ++i)
      std::memcpy(buffer->data() + static_cast<std::size_t>(i) * buffer->bytesPerRow(), m_row.data(),
                  m_row.size() * 2);
    m_next += n;
    *lines = n;
    return 0;
  }
  int term() override { return 0; }
  TransformMap* getOutputMap() override { return &m_outMap; }

 private:
  std::vector<std::uint16_t> m_row;
  int m_next = 0;
};

// A tail that takes lines into one reused strip.
class NullSink : public TransformSW {
 public:
  explicit NullSink(cCollaborationDictionary* dict) : TransformSW(dict) { WhoAmI("NullSink"); }
};

struct Fixture {
  cCollaborationDictionary dict;
  vxtest::BusValues bus{&dict};
  vxtest::BusValues* values = &bus;
  Fixture() {
    values->set(CM_MEDIA_TYPE, 18);
    values->set(CM_ERROR_CODE, 0);
    values->set(CM_CANCEL_STATE, 0);
    values->set(CM_BLACK_IS_ZERO, 1);
    values->set(CM_SCANNER_HAS_COLOR, 1);
  }
  ~Fixture() { dict.deleteTree(dict.root()); }
};

// Pulls the render chain, cut after stage `upTo` (0 = the head; -1 = whole).
void runChain(benchmark::State& state, int upTo) {
  Fixture f;
  cScannerPrintPipe pipe(&f.dict, 1, 0);
  f.values->CoPutValue(CM_IMAGE_TYPE, 3, 1);
  ImageHead head(&f.dict);
  pipe.head(&head);
  for (auto _ : state) {
    Transform* tail = pipe.buildRenderPipe(Trect(0, 0, kH, kW));
    std::vector<Transform*> stages;
    for (Transform* t = tail; t; t = t->input()) stages.insert(stages.begin(), t);
    Transform* last = upTo < 0 || upTo >= static_cast<int>(stages.size()) ? tail : stages[static_cast<std::size_t>(upTo)];
    last->connectOutput(nullptr);
    state.SetLabel(last->name());
    NullSink sink(&f.dict);
    sink.connectInput(last);
    const vxtest::PullResult res = vxtest::pullChain(&sink, 64);
    if (res.code != 0 || res.initCode != 0) state.SkipWithError("the chain failed");
    benchmark::DoNotOptimize(res.lines);
    sink.connectInput(nullptr);
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t{kW} * kH * 6);
}

void BM_PrintRenderTotal(benchmark::State& state) { runChain(state, -1); }
BENCHMARK(BM_PrintRenderTotal)->Unit(benchmark::kMillisecond);

void BM_PrintRenderUpTo(benchmark::State& state) { runChain(state, static_cast<int>(state.range(0))); }
BENCHMARK(BM_PrintRenderUpTo)->DenseRange(0, 21)->Unit(benchmark::kMillisecond);

}  // namespace
