// The scan-bed analysis driver: runs the maps phase and the three later
// phases, reports progress between them and stops on a cancel request.
#include <utility>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/scanbed/ScanBedPhaseSeam.h"
#include "Dravik/toolkit/ReplacementHook.h"

namespace {

// Empty outside tests: `get()` then yields null and `RunPhase` goes to the real methods.
ReplacementHook<ScanBedPhaseReplacements> g_replacements;

// The maps phase has no entry because both drivers call `Generate_Analysis_Mappings` directly, so
// it cannot be replaced.
enum class Phase { Segmentation, Classification, Regionalization };

// The stand-in set for the phase, or null.
const std::function<int(ScanBedAnalysis&)>* ReplacementFor(Phase phase) {
  const ScanBedPhaseReplacements* r = g_replacements.get();
  if (r == nullptr) return nullptr;
  const std::function<int(ScanBedAnalysis&)>* f = &r->regionalization;
  switch (phase) {
    case Phase::Segmentation:
      f = &r->segmentation;
      break;
    case Phase::Classification:
      f = &r->classification;
      break;
    case Phase::Regionalization:
      break;
  }
  // An empty `std::function` tests false, so a set that fills only some phases leaves the others
  // on their real methods; calling an empty one would throw.
  return *f ? f : nullptr;
}

int RunPhase(ScanBedAnalysis& a, Phase phase) {
  if (const auto* replacement = ReplacementFor(phase)) return (*replacement)(a);
  switch (phase) {
    case Phase::Segmentation:
      return a.PerformSegmentation();
    case Phase::Classification:
      return a.PerformClassification();
    case Phase::Regionalization:
      break;
  }
  return a.Regionalization();
}

bool DimensionsUsable(const ScanBedAnalysis& a) {
  return a.rows > 0 && a.columns > 0 && a.inputRowBytes > 0 && a.bitsPerPixel > 0 && a.xResolution > 0 &&
         a.yResolution > 0;
}

// Reports `percent`; true when the callback asked for a cancel. Without a
// callback nothing is reported and the flag is only read.
bool ReportAndTestCancel(ScanBedAnalysis& a, float percent) {
  a.progressPercent = percent;
  // The callback gets the address of the flag itself. Nothing in this driver clears it, so a 1
  // left from before a run stops that run at its first test. Only the exact value 1 counts as a
  // cancel.
  if (a.progressCallback != nullptr) a.progressCallback(percent, &a.cancelRequested);
  return a.cancelRequested == 1;
}

void MarkRegionsZoned(ScanBedAnalysis& a) {
  if (a.regions == nullptr) return;
  for (int i = 0; i < a.regionCount; ++i)
    if (a.regions[i] != nullptr) a.regions[i]->zoned = 1;
}

}  // namespace

void SetScanBedPhaseReplacementsForTests(ScanBedPhaseReplacements replacements) {
  g_replacements.set(std::move(replacements));
}

void ResetScanBedPhaseReplacementsForTests() { g_replacements.reset(); }

int ScanBedAnalysis::Generate_Analysis_Mappings() {
  if (!DimensionsUsable(*this)) return 0;
  status = DetermineNumberAndLevelsOfThresholds();
  if (status == -1) return -1;
  buildColorMaps = 0;
  status = CreateThresholdMaps();
  if (status == -1) return -1;
  status = GenerateConnectivityMaps();
  // Callers see just -1 or 0; any other step result is folded into 0.
  return status == -1 ? -1 : 0;
}

// A cancel and a full run both return 0, so only `cancelled` tells them apart. It is never set to
// false here; the caller must clear it first. `analysisLevel` rises only after a phase succeeds: a
// cancel at 65 percent leaves it at 2, with classification not run.
int ScanBedAnalysis::Perform_ScanBedAnalysis(bool& cancelled) {
  if (!DimensionsUsable(*this)) return 0;
  if (ReportAndTestCancel(*this, 20.0f)) {
    cancelled = true;
    return 0;
  }
  status = Generate_Analysis_Mappings();
  if (status == -1) return -1;
  analysisLevel = 1;
  if (ReportAndTestCancel(*this, 30.0f)) {
    cancelled = true;
    return 0;
  }
  status = RunPhase(*this, Phase::Segmentation);
  if (status == -1) return -1;
  analysisLevel = 2;
  if (ReportAndTestCancel(*this, 65.0f)) {
    cancelled = true;
    return 0;
  }
  status = RunPhase(*this, Phase::Classification);
  if (status == -1) return -1;
  analysisLevel = 3;
  if (ReportAndTestCancel(*this, 90.0f)) {
    cancelled = true;
    return 0;
  }
  status = RunPhase(*this, Phase::Regionalization);
  if (status == -1) return -1;
  analysisLevel = 4;
  // All phases have run by now, so a cancel here sets the flag but skips no work.
  if (ReportAndTestCancel(*this, 95.0f)) cancelled = true;
  return 0;
}

int ScanBedAnalysis::AnalysisNew(unsigned int mask, bool& done) {
  regionTypeMask = mask;
  done = false;
  if (grayPlane == nullptr) return 0;
  // `done` doubles as the cancel flag here: it comes back true on a cancel and stays false on -1.
  if (Perform_ScanBedAnalysis(done) == -1) return -1;
  MarkRegionsZoned(*this);
  if (cancelRequested == 1 && done) return 0;  // cancelled at the phase reached
  analysisLevel = 4;
  done = true;
  return 0;
}

// `analysisLevel` takes `stopLevel` before any phase runs, and no later line of this method sets
// it. A `stopLevel` other than 1, 2 or 3 runs every phase.
int ScanBedAnalysis::AnalysisNew(unsigned int mask, bool& done, int stopLevel) {
  regionTypeMask = mask;
  analysisLevel = stopLevel;
  done = false;
  if (grayPlane == nullptr || !DimensionsUsable(*this)) return 0;
  auto cancelledAt = [&](float percent) {
    if (!ReportAndTestCancel(*this, percent)) return false;
    done = true;
    return true;
  };
  if (cancelledAt(20.0f)) return 0;
  status = Generate_Analysis_Mappings();
  if (status == -1) return -1;
  // The stop test precedes the progress report, so a run that ends at level 1 reports 20 percent
  // but never 30.
  if (stopLevel == 1) return done = true, 0;
  if (cancelledAt(30.0f)) return 0;
  status = RunPhase(*this, Phase::Segmentation);
  if (status == -1) return -1;
  if (stopLevel == 2) return done = true, 0;
  if (cancelledAt(65.0f)) return 0;
  status = RunPhase(*this, Phase::Classification);
  if (status == -1) return -1;
  if (stopLevel == 3) return done = true, 0;
  if (cancelledAt(90.0f)) return 0;
  status = RunPhase(*this, Phase::Regionalization);
  if (status == -1) return -1;
  MarkRegionsZoned(*this);
  // The answer is ignored because the work is finished and `done` becomes true either way.
  ReportAndTestCancel(*this, 95.0f);
  done = true;
  return 0;
}
