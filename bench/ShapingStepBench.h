// Timing one shaping step of the scan-bed regionalization: every iteration
// builds a fresh bed outside the timed region and runs the step on it; the
// region counts before and after the step are reported.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "tests/Dravik/fixtures/ShapingBeds.h"

namespace vxbench {

inline void TimeShapingStep(benchmark::State& state,
                            const std::function<std::unique_ptr<dravik_test::ShapingBed>()>& build,
                            int (ScanBedAnalysis::*step)()) {
  int regionsBefore = 0, regionsAfter = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<dravik_test::ShapingBed> bed = build();
    regionsBefore = bed->a.regionCount;
    state.ResumeTiming();
    if ((bed->a.*step)() != 0) state.SkipWithError("the step failed");
    state.PauseTiming();
    regionsAfter = bed->a.regionCount;
    bed.reset();
    state.ResumeTiming();
  }
  state.counters["regions_before"] = regionsBefore;
  state.counters["regions_after"] = regionsAfter;
}

}  // namespace vxbench
