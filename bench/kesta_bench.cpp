// Device-model calls with logging off: a traced capability getter (target:
// under 100 ns a call) and the snapping of a requested resolution.
#include <benchmark/benchmark.h>

#include "device/kesta/Kesta.h"

namespace {

class BenchKesta : public CKesta {
 public:
  HRESULT loadScanAttrib() override { return S_OK; }
};

void BM_TracedGetter(benchmark::State& state) {
  BenchKesta k;
  BYTE has = 0;
  for (auto _ : state) {
    k.scannerHasColor(&has);
    benchmark::DoNotOptimize(has);
  }
}
BENCHMARK(BM_TracedGetter);

void BM_MapTavroError(benchmark::State& state) {
  BenchKesta k;
  DWORD status = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(k.mapTavroError(-1, status));
    status = (status + 1) % 420;
  }
}
BENCHMARK(BM_MapTavroError);

}  // namespace
