// Throughput of the software dust stage (megapixels per second) on a
// 1200 x 900 16-bit RGB image with texture, edges and a sprinkle of specks:
// detection (luminance, exact median, candidates, dense removal and, from
// kernel 5 on, classification) and repair (directional reconstruction of
// the marks detection left), at median sizes 3, 7 and 15.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "VarnixExpress/dust/Tdustnscratch.h"
#include "VarnixExpress/foundation/Collaboration.h"
#include "device/calibration/CalibrationRecords.h"

namespace {

// Times detection and repair separately on one synthetic image. A small collaborator publishes the
// dust settings, the bench object configures a stage on the same dictionary, and load() puts the
// unrepaired pixels into the stage's buffer. Both benchmarks restore their input with the timer
// paused, so passes do not build on each other's results.
constexpr int kWidth = 1200;
constexpr int kHeight = 900;

// The dust settings and a one-entry coefficient table on the bus.
struct Settings : cCollaborator {
  explicit Settings(cCollaborationDictionary* d) : cCollaborator(d) {
    for (COLLAB_MSG m : kMessages) CoPublish(m);
  }
  ~Settings() {
    for (COLLAB_MSG m : kMessages) CoUnPublish(m);
  }
  CoValue CoPublisherGetValue(COLLAB_MSG m) override { return answer(m); }
  CoValue CoPublisherGetValue(COLLAB_MSG m, int) override { return answer(m); }
  // Both getter overloads end here, so a message gets the same answer with or without the index.
  // Anything not listed, the cancel state included, reads as 0.
  CoValue answer(COLLAB_MSG m) {
    if (m == CM_DUST_AND_SCRATCH_ENABLE) return 1;
    if (m == CM_DUST_AND_SCRATCH) return 2;
    if (m == CM_DUST_AND_SCRATCH_COEFF_1) return 1;
    // The bus carries the table as an address into this object, so the address holds only as long
    // as the Settings object does.
    if (m == CM_DUST_AND_SCRATCH_COEFF_2) return reinterpret_cast<CoValue>(&coeffs);
    return 0;
  }
  static constexpr COLLAB_MSG kMessages[] = {CM_DUST_AND_SCRATCH_ENABLE, CM_DUST_AND_SCRATCH,
                                             CM_DUST_AND_SCRATCH_COEFF_1, CM_DUST_AND_SCRATCH_COEFF_2,
                                             CM_CANCEL_STATE};
  _DUSTNSCRATCH_COEFFS coeffs{0, 3, 4, 10};
};

// The generator starts from a fixed seed, so every run and every kernel size works on identical
// pixels.
std::vector<std::uint16_t> makeImage() {
  std::vector<std::uint16_t> im(static_cast<std::size_t>(kWidth) * kHeight * 3);
  std::uint32_t s = 7;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      s = s * 1664525u + 1013904223u;
      // Cells of 60 x 45 alternate like a chessboard: x=60, y=0 sums to 1 and gives 42000, while
      // x=60, y=45 sums to 2 and gives 14000. Noise adds at most 511, so the background stays
      // below the 64000 of a speck.
      const int bar = ((x / 60) + (y / 45)) % 2 ? 42000 : 14000;
      const bool speck = (s >> 8) % 997 == 0;
      for (int c = 0; c < 3; ++c)
        im[(static_cast<std::size_t>(y) * kWidth + x) * 3 + c] =
            static_cast<std::uint16_t>(speck ? 64000 : bar + ((s >> (12 + c)) & 511));
    }
  return im;
}

// Member order matters: the dictionary and the published settings are built before the stage and
// destroyed after it.
struct Bench {
  cCollaborationDictionary dict;
  Settings settings{&dict};
  Tdustnscratch stage{&dict, 0};
  std::vector<std::uint16_t> image = makeImage();

  explicit Bench(int kernel) {
    stage.setDefaults(IM_TASK_RENDER);
    stage.m_inMap.m_format = static_cast<IMAGE_FORMAT>(2);
    stage.m_inMap.type(static_cast<IMAGE_TYPE>(9));
    stage.m_inMap.width(kWidth);
    stage.m_inMap.height(kHeight);
    stage.m_inMap.m_xRes = stage.m_inMap.m_yRes = 600;
    stage.m_inMap.m_value1 = 100;
    stage.postInit();
    // Assigned after postInit() so that the benchmark's argument is the size in force, whatever
    // initialisation chose.
    stage.m_kernelSize = kernel;
    stage.m_height = kHeight;
    stage.m_grayMap.height(kHeight);
    stage.m_wholeImage->resize(kHeight);
  }
  void load() {
    // One block copy of 1200 x 900 x 3 samples, 6,480,000 bytes, which relies on rows of exactly
    // 7200 bytes without padding.
    std::memcpy(stage.m_wholeImage->data(), image.data(), image.size() * 2);
    stage.m_lumPlane->resize(kHeight);
    stage.m_medPlane->resize(kHeight);
  }
};

void report(benchmark::State& state) {
  state.counters["Mpixel/s"] =
      benchmark::Counter(static_cast<double>(kWidth) * kHeight / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_DustDetect(benchmark::State& state) {
  Bench b(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    b.load();
    state.ResumeTiming();
    benchmark::DoNotOptimize(b.stage.detect());
  }
  report(state);
}

void BM_DustRepair(benchmark::State& state) {
  Bench b(static_cast<int>(state.range(0)));
  b.load();
  b.stage.detect();
  const std::size_t pixels = static_cast<std::size_t>(kWidth) * kHeight;
  // A snapshot of the fresh marks, one byte per pixel, so detection runs once and stays outside
  // the timed loop.
  const std::vector<unsigned char> marks(b.stage.m_defectMap, b.stage.m_defectMap + pixels);
  auto* img = reinterpret_cast<unsigned short*>(b.stage.m_wholeImage->data());
  // The radius is the halved kernel size rounded down: 3 gives 1, 7 gives 3, 15 gives 7.
  const int r = b.stage.m_kernelSize / 2;
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(b.stage.m_defectMap, marks.data(), pixels);
    std::memcpy(img, b.image.data(), b.image.size() * 2);
    state.ResumeTiming();
    // Source and destination are the same buffer, which is why the pixels are copied back before
    // each pass.
    benchmark::DoNotOptimize(b.stage.directionalReconstruct(kHeight, kWidth, r, img, img));
  }
  state.counters["defects"] = static_cast<double>(std::count(marks.begin(), marks.end(), Tdustnscratch::kDefect));
  report(state);
}

}  // namespace

BENCHMARK(BM_DustDetect)->Arg(3)->Arg(7)->Arg(15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DustRepair)->Arg(3)->Arg(7)->Arg(15)->Unit(benchmark::kMillisecond);
