// Throughput of the infrared dust stage (megapixels per second) over a
// dusty 16-bit RGB slide with its infrared plane, for the kernel sizes of a
// mid and a high scan resolution, beside one memcpy pass over the same
// input bytes. The whole stage runs: reading, decorrelation, confidence,
// edges, and the erosion, smoothing and repair passes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "VarnixExpress/foundation/CString.h"
#include "VarnixExpress/foundation/Collaboration.h"
#include "VarnixExpress/irdust/ThwDustnScratchnSmooth.h"
#include "VarnixExpress/store/TImageRecDest.h"
#include "device/calibration/CalibrationRecords.h"
#include "platform/TempRoot.h"

namespace {

constexpr int kWidth = 1500;
constexpr int kLines = 1000;
// The image index under which the record publishes its indexed messages and the stage is built;
// the two must agree.
constexpr int kIndex = 1;

// Mixes position and channel by unsigned arithmetic that wraps, with no state, so the same
// coordinates give the same value on every run. The c + 1 keeps channel 0 from dropping out of the
// mix.
std::uint32_t hash(int x, int y, int c) {
  std::uint32_t h = static_cast<std::uint32_t>(x) * 0x9E3779B1u ^ static_cast<std::uint32_t>(y) * 0x85EBCA77u ^
                    static_cast<std::uint32_t>(c + 1) * 0xC2B2AE3Du;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  return h ^ (h >> 12);
}

// A slide with grain and bars, and about one pixel in 400 dusty.
struct Slide {
  std::vector<std::uint16_t> rgb, ir;
  Slide() : rgb(static_cast<std::size_t>(kWidth) * kLines * 3), ir(static_cast<std::size_t>(kWidth) * kLines) {
    for (int y = 0; y < kLines; ++y)
      for (int x = 0; x < kWidth; ++x) {
        // Dividing by 3 gives each 3 x 3 block one verdict, so dust comes as specks rather than
        // single pixels. Key 9 keeps the choice apart from the grain, which uses keys 0 to 2.
        const bool dust = hash(x / 3, y / 3, 9) % 400 == 0;
        // A ramp to the right with every second 60-pixel bar raised by 12000. The peak is 8000 +
        // 20 * 1439 + 12000 = 48780; with 6000 for the last channel and 150 of grain it reaches
        // 54930, which still fits 16 bits.
        const int base = 8000 + 20 * x + ((x / 60) % 2 ? 12000 : 0);
        for (int c = 0; c < 3; ++c) {
          const int v = base + c * 3000 + static_cast<int>(hash(x, y, c) % 301) - 150;
          rgb[(static_cast<std::size_t>(y) * kWidth + x) * 3 + c] = static_cast<std::uint16_t>(dust ? v / 5 : v);
        }
        // The infrared follows a small share of the visible density, so the image shows faintly in
        // it. At base 8000 the density is about 0.91 and the clear value about 42000; under dust
        // 15% of that is left, about 6300.
        const double dv = -std::log10(std::max(1, base) / 65535.0);
        const double clear = 58000 * std::pow(10.0, -(0.12 * dv + 0.03));
        ir[static_cast<std::size_t>(y) * kWidth + x] = static_cast<std::uint16_t>(dust ? clear * 0.15 : clear);
      }
  }
};

class SlideSource : public Tsource {
 public:
  // Keeps a reference to the slide, which must outlive the source.
  SlideSource(cCollaborationDictionary* d, const Slide& s, int xRes) : Tsource(d), m_slide(s), m_xRes(xRes) {
    WhoAmI("SlideSource");
  }
  int postInit() override {
    m_outMap.m_format = static_cast<IMAGE_FORMAT>(2);
    m_outMap.type(static_cast<IMAGE_TYPE>(9));
    m_outMap.width(kWidth);
    m_outMap.height(kLines);
    m_outMap.m_xRes = m_outMap.m_yRes = m_xRes;
    m_outMap.m_value1 = m_outMap.m_value2 = 100;
    m_outMap.m_resLevel = FullRes;
    m_next = 0;
    return 0;
  }
  int getImage(int* lines, Tbuffer* buffer) override {
    // Clipped to the request, the lines left and the room in the buffer. Past the last line n is
    // 0, so the end shows as zero lines with a successful return.
    const int n = std::min(*lines, std::min(kLines - m_next, buffer->lines()));
    const std::size_t row = static_cast<std::size_t>(kWidth) * 3;
    for (int i = 0; i < n; ++i)
      std::memcpy(buffer->data() + static_cast<std::size_t>(i) * buffer->bytesPerRow(),
                  m_slide.rgb.data() + row * static_cast<std::size_t>(m_next + i), row * 2);
    m_next += n;
    *lines = n;
    return 0;
  }

 private:
  const Slide& m_slide;
  int m_xRes;
  int m_next = 0;
};

// The image record: settings, the coefficient table, the infrared buffer.
class Record : public cCollaborator {
 public:
  Record(cCollaborationDictionary* d, const Slide& s) : cCollaborator(d) {
    for (COLLAB_MSG m : {CM_HW_DUST_AND_SCRATCH_ENABLE, CM_DUST_AND_SCRATCH, CM_BUFFER_COMPLETE, CM_IMAGE_BUFFER})
      CoPublish(m, kIndex);
    for (COLLAB_MSG m : {CM_HW_DUST_AND_SCRATCH_COEFF_1, CM_HW_DUST_AND_SCRATCH_COEFF_2, CM_TEMP_DIRECTORY}) CoPublish(m);
    // The loop below strips trailing slashes but leaves a lone "/" as it is.
    std::string folder = vxplat::MakePrivateDir(vxplat::TempRoot() + "irdust_bench");
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    m_folder = CStringW(folder.c_str());
    m_dest = std::make_unique<TImageRecDest>(d, kIndex, FullRes);
    TransformMap map;
    map.m_format = static_cast<IMAGE_FORMAT>(2);
    map.type(static_cast<IMAGE_TYPE>(18));
    map.width(kWidth);
    map.height(kLines);
    m_dest->Cache()->setMap(map, 0);
    // The slide is const and shared between runs, while the write takes a mutable pointer, so it
    // gets a copy.
    std::vector<std::uint16_t> plane(s.ir);
    m_dest->Cache()->WriteLines(reinterpret_cast<unsigned char*>(plane.data()), kLines);
    m_dest->CacheComplete();
  }
  ~Record() {
    // Released first, while the messages are still published and the folder name still exists.
    m_dest.reset();
    for (COLLAB_MSG m : {CM_HW_DUST_AND_SCRATCH_ENABLE, CM_DUST_AND_SCRATCH, CM_BUFFER_COMPLETE, CM_IMAGE_BUFFER})
      CoUnPublish(m, kIndex);
    for (COLLAB_MSG m : {CM_HW_DUST_AND_SCRATCH_COEFF_1, CM_HW_DUST_AND_SCRATCH_COEFF_2, CM_TEMP_DIRECTORY})
      CoUnPublish(m);
  }
  CoValue CoPublisherGetValue(COLLAB_MSG m) override {
    switch (m) {
      case CM_HW_DUST_AND_SCRATCH_ENABLE: return 1;
      case CM_DUST_AND_SCRATCH: return 2;
      // The number of rows in m_coeffs, whose address the next message hands out; change both
      // together.
      case CM_HW_DUST_AND_SCRATCH_COEFF_1: return 2;
      case CM_HW_DUST_AND_SCRATCH_COEFF_2: return reinterpret_cast<CoValue>(m_coeffs);
      case CM_TEMP_DIRECTORY: return reinterpret_cast<CoValue>(&m_folder);
      default: return 0;
    }
  }
  CoValue CoPublisherGetValue(COLLAB_MSG m, int) override { return CoPublisherGetValue(m); }
  CoValue CoPublisherGetBufferValue(COLLAB_MSG m, IM_BUFFER_TYPE, IM_RESLEVEL, int) override {
    // True from the start, because the constructor writes the whole infrared plane before a stage
    // can ask.
    if (m == CM_BUFFER_COMPLETE) return 1;
    if (m == CM_IMAGE_BUFFER) return m_dest->busValue();
    return 0;
  }

 private:
  CStringW m_folder;
  std::unique_ptr<TImageRecDest> m_dest;
  // The first two fields are a starting resolution and a kernel size: 600 dpi falls in the row
  // from 0 with kernel 5, 2400 dpi in the row from 1200 with kernel 9.
  _HW_DUSTNSCRATCH_COEFFS m_coeffs[2] = {{0, 5, -3.0, -1.0}, {1200, 9, -3.0, -1.0}};
};

const Slide& slide() {
  // Built on the first call and then shared. Both benchmarks call this before their timed loops,
  // so painting the slide is not measured.
  static const Slide s;
  return s;
}

// state.range(0): the scan resolution (600 dpi: kernel 5, 2400: kernel 9).
void BM_IrDustStage(benchmark::State& state) {
  // Declared before the record, the source and the stage, so it is destroyed after them all.
  cCollaborationDictionary dict;
  Record record(&dict, slide());
  const int xRes = static_cast<int>(state.range(0));
  for (auto _ : state) {
    // Source and stage are new in each iteration, so their construction, init and term count in
    // the time; the record and its infrared plane do not.
    SlideSource src(&dict, slide(), xRes);
    ThwDustnScratchnSmooth stage(&dict, kIndex);
    stage.connectInput(&src);
    stage.setDefaults(IM_TASK_RENDER);
    if (stage.init() != 0) {
      state.SkipWithError("init failed");
      break;
    }
    Tbuffer out(stage.getOutputMap());
    out.resize(1);
    int delivered = 0;
    for (;;) {
      // Goes in as the request and comes back as the number delivered, so it is set anew for each
      // call.
      int lines = 64;
      if (stage.getImage(&lines, &out) != 0) {
        state.SkipWithError("getImage failed");
        break;
      }
      if (lines == 0) break;
      delivered += lines;
    }
    benchmark::DoNotOptimize(out.data());
    stage.term();
    // Keeps a run that ends early from passing as a fast one.
    if (delivered != kLines) state.SkipWithError("short image");
  }
  const double pixels = static_cast<double>(kWidth) * kLines;
  // The library multiplies by the iterations and divides by the time: 1.5 megapixels at 100 ms an
  // iteration reads as 15 MP/s.
  state.counters["MP/s"] = benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
  // Six bytes a pixel cover the three 16-bit colour samples, 9000000 bytes an iteration; the
  // infrared plane is not counted.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(pixels) * 6);
}
BENCHMARK(BM_IrDustStage)->Arg(600)->Arg(2400)->Unit(benchmark::kMillisecond);

// One memcpy pass over the same colour bytes, for scale.
void BM_MemcpyImage(benchmark::State& state) {
  const std::vector<std::uint16_t>& src = slide().rgb;
  // Allocated and zeroed before the loop, so that only the copy is timed.
  std::vector<std::uint16_t> dst(src.size());
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), src.size() * 2);
    benchmark::DoNotOptimize(dst.data());
  }
  const double pixels = static_cast<double>(kWidth) * kLines;
  state.counters["MP/s"] = benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(src.size()) * 2);
}
BENCHMARK(BM_MemcpyImage)->Unit(benchmark::kMillisecond);

}  // namespace
