// 16-bit RGB lines to 8-bit colour (Tconv8) and to system-palette indexes
// (error diffusion), against one memcpy pass over the same 16-bit bytes:
// a 600-dpi letter-width image of 5100 x 1320 lines, pulled in strips.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "VarnixExpress/foundation/Collaboration.h"
#include "VarnixExpress/output/Tconv8.h"
#include "VarnixExpress/output/TpalDiffusion.h"
#include "VarnixExpress/transform/Transform.h"

namespace {

// At 64 lines a strip, the 1320 lines take 21 pulls: 20 full strips, then one of 40. A row of 5100
// pixels with three 16-bit samples is 30,600 bytes.
constexpr int kWidth = 5100;
constexpr int kLines = 1320;
constexpr int kStrip = 64;

// A head that copies one prepared strip of varied 16-bit colour.
class StripSource : public Tsource {
 public:
  explicit StripSource(cCollaborationDictionary* dict) : Tsource(dict) {
    WhoAmI("StripSource");
    m_strip.resize(static_cast<std::size_t>(kWidth) * 3 * kStrip);
    std::uint32_t h = 12345;
    for (auto& v : m_strip) {
      h = h * 1664525u + 1013904223u;
      v = static_cast<std::uint16_t>(h >> 16);
    }
  }
  int postInit() override {
    m_outMap.m_format = static_cast<IMAGE_FORMAT>(2);
    m_outMap.type(static_cast<IMAGE_TYPE>(9));
    m_outMap.width(kWidth);
    m_outMap.height(kLines);
    // Rewinds to the first line; without this a second pass over the same chain would find every
    // line already served.
    m_next = 0;
    return 0;
  }
  // On entry *lines is the number wanted, on return the number delivered: asking for 64 after 1280
  // lines gives 40, and the next call gives 0, still with code 0. Every call copies from the start
  // of m_strip, so all strips hold the same rows. The copy length follows the buffer's row size,
  // which must not exceed 30,600 bytes, or a full strip would read past m_strip.
  int getImage(int* lines, Tbuffer* buffer) override {
    int n = *lines;
    if (n > kLines - m_next) n = kLines - m_next;
    if (n > kStrip) n = kStrip;
    std::memcpy(buffer->data(), m_strip.data(), static_cast<std::size_t>(n) * buffer->bytesPerRow());
    m_next += n;
    *lines = n;
    return 0;
  }

 private:
  std::vector<std::uint16_t> m_strip;
  int m_next = 0;
};

// A collaborator answering the image type and diffusion settings.
class Settings : public cCollaborator {
 public:
  explicit Settings(cCollaborationDictionary* d) : cCollaborator(d) {
    // The destructor withdraws this same list, so a message added here belongs there too, and
    // needs a case in value() or it is answered with 0.
    for (COLLAB_MSG m : {CM_IMAGE_TYPE, CM_PALETTE_TYPE, CM_DIFFUSION_SERPENTINE, CM_DIFFUSION_NOISE_MASK}) CoPublish(m);
  }
  ~Settings() {
    for (COLLAB_MSG m : {CM_IMAGE_TYPE, CM_PALETTE_TYPE, CM_DIFFUSION_SERPENTINE, CM_DIFFUSION_NOISE_MASK}) CoUnPublish(m);
  }
  CoValue CoPublisherGetValue(COLLAB_MSG m) override { return value(m); }
  CoValue CoPublisherGetValue(COLLAB_MSG m, int) override { return value(m); }

 private:
  static CoValue value(COLLAB_MSG m) {
    switch (m) {
      case CM_IMAGE_TYPE: return 4;
      case CM_PALETTE_TYPE: return 1;
      case CM_DIFFUSION_SERPENTINE: return 1;
      case CM_DIFFUSION_NOISE_MASK: return 0x0F;
      default: return 0;
    }
  }
};

// The buffer is made after init(), because the source fills in its output map only during
// initialisation. n is set again before each pull since getImage overwrites it. An error or an
// empty strip ends the loop early; term() still runs and the returned sum is then below 1320.
int pullAll(Transform* tail) {
  tail->init();
  Tbuffer out(tail->getOutputMap());
  out.resize(kStrip);
  int total = 0;
  while (total < kLines) {
    int n = kStrip;
    if (tail->getImage(&n, &out) != 0 || n <= 0) break;
    total += n;
  }
  tail->term();
  return total;
}

// Counts the 16-bit input, 40,392,000 bytes an iteration, for every benchmark here, so the rates
// compare directly even though the stages' output is narrower.
void setBytes(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kWidth * 6 * kLines);
}

void BM_MemcpyPass(benchmark::State& state) {
  std::vector<std::uint8_t> src(static_cast<std::size_t>(kWidth) * 6 * kStrip, 0x5A), dst(src.size());
  for (auto _ : state) {
    for (int done = 0; done < kLines; done += kStrip) std::memcpy(dst.data(), src.data(), src.size());
    benchmark::DoNotOptimize(dst.data());
  }
  setBytes(state);
}

void BM_Tconv8RgbTo8Bit(benchmark::State& state) {
  cCollaborationDictionary dict;
  StripSource src(&dict);
  Tconv8 conv(&dict);
  conv.connectInput(&src);
  conv.forceFormat(1, static_cast<IMAGE_FORMAT>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(pullAll(&conv));
  setBytes(state);
}

void BM_SystemPaletteDiffusion(benchmark::State& state) {
  // Declared first and so destroyed last: the destructor of Settings still withdraws its messages.
  cCollaborationDictionary dict;
  Settings settings(&dict);
  StripSource src(&dict);
  TpalDiffusion diff(&dict, 0);
  diff.connectInput(&src);
  for (auto _ : state) {
    diff.setDefaults(IM_TASK_RENDER);
    benchmark::DoNotOptimize(pullAll(&diff));
  }
  setBytes(state);
}

}  // namespace

BENCHMARK(BM_MemcpyPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tconv8RgbTo8Bit)->Arg(5)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SystemPaletteDiffusion)->Unit(benchmark::kMillisecond);
