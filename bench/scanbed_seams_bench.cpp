// What looking for a test stand-in costs a step of the scan-bed analysis
// when none is set (as in production): one step of the regionalization
// phase that finds nothing to do (no regions), on one thread and on eight
// threads at once, each with an analysis of its own.
#include <benchmark/benchmark.h>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/scanbed/ScanBedRegionalizationSeam.h"

namespace {

void BM_RegionalizationStepWithoutStandIn(benchmark::State& state) {
  ScanBedAnalysis a;
  for (auto _ : state) {
    const int r = RunScanBedRegionalizationStep(a, &ScanBedRegionalizationStepReplacements::assignRegionSpecificVariables,
                                                &ScanBedAnalysis::AssignRegionSpecificVariables);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_RegionalizationStepWithoutStandIn)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace
