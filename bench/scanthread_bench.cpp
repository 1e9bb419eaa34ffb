// A whole scan through the device-model base and its reader task, over the
// bitmap pseudo device serving a generated letter-size card at 300 dpi
// (2550 x 3300 pixels, 24-bit). Reports lines per second and the CPU seconds
// the process spent per scan on all its threads (the reader task blocks
// while it waits, so the CPU seconds stay near the device's own work).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <vector>

#include "device/access/TavroConnect.h"
#include "device/calibration/ScanAttrib.h"
#include "device/calibration/ScannerProfile.h"
#include "device/kesta/Kesta.h"

namespace {

class BenchKesta : public CKesta {
 public:
  HRESULT loadScanAttrib() override {
    CScannerProfile::SetSupportFolder("");
    static const char kProfile[] = "VERSION 1\n";
    m_pScanAttrib = new CScanAttrib(reinterpret_cast<const unsigned char*>("lmbench"), "", nullptr, nullptr,
                                    reinterpret_cast<const unsigned char*>(kProfile), sizeof kProfile - 1);
    return S_OK;
  }
};

double ProcessCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void BM_ScanThroughPseudoDevice(benchmark::State& state) {
  setenv("VARNIX_BUNDLE_PATH", VX_BENCH_BUNDLE_ROOT, 1);
  setenv("VARNIX_BMP_TESTCARD_DPI", "300", 1);
  unsetenv("VARNIX_BMP_FILE");
  ICATavroConnect::ResetForTests();
  BenchKesta k;
  _GUID clsid{};
  clsid.Data1 = 0xFFFF;
  if (k.initDriver(clsid, const_cast<wchar_t*>(L"bmp"), 1, const_cast<wchar_t*>(L"")) != S_OK) {
    state.SkipWithError("the pseudo device did not open");
    return;
  }
  const DWORD chunkLines = static_cast<DWORD>(state.range(0));
  double lines = 0, cpu = 0;
  std::vector<BYTE> buffer;
  for (auto _ : state) {
    _SCAN_PROPS_4 props{};
    _IMAGE_TYPE type{0, 8, 0};
    _GEOM_CONTROL g{};
    BYTE boosted = 0, scaled = 0;
    DWORD width = 0, height = 0;
    if (k.firstScanInit4(&props) != S_OK || k.initImtyp(&type) != S_OK || k.getGeomControl(&g) != S_OK) {
      state.SkipWithError("scan set-up failed");
      break;
    }
    g.resX = g.resY = 300;
    k.initGeom(&g, 0, &boosted, &scaled);  // the pseudo device lists no resolutions: 300 dpi stays
    if (k.secondScanInit(&width, &height) != S_OK || k.finalScanInit() != S_OK) {
      state.SkipWithError("scan start failed");
      break;
    }
    const DWORD bpl = width * 3;
    buffer.resize(size_t(bpl) * chunkLines);
    const double cpu0 = ProcessCpuSeconds();
    DWORD done = 0;
    SHORT phase = 2;
    for (DWORD guard = 0; guard < 10 * height && done < bpl * height; ++guard) {
      DWORD got = 0;
      HRESULT r = k.scan2(phase, buffer.data(), DWORD(buffer.size()), &got, bpl, 2000);
      if (r == KESTA_S_WAITING) continue;
      if (r != S_OK || got == 0) break;
      phase = 0;
      done += got;
      benchmark::DoNotOptimize(buffer.data());
    }
    cpu += ProcessCpuSeconds() - cpu0;
    lines += double(done / bpl);
    k.scanTerm();
  }
  state.counters["lines/s"] = benchmark::Counter(lines, benchmark::Counter::kIsRate);
  state.counters["cpu_s/scan"] = benchmark::Counter(cpu / double(state.iterations() ? state.iterations() : 1));
  state.counters["lines/scan"] = benchmark::Counter(lines / double(state.iterations() ? state.iterations() : 1));
  k.closeDriver();
}
BENCHMARK(BM_ScanThroughPseudoDevice)->Arg(16)->Arg(256)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
