// The analyses read their test stand-ins without a lock: stand-ins set
// before the threads start serve every thread, and analyses with none set
// run their own phases side by side.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/scanbed/ScanBedPhaseSeam.h"
#include "Dravik/scanbed/ScanBedRegionalizationSeam.h"
#include "tests/Dravik/fixtures/BedPainter.h"

namespace {

using dravik_test::BedPainter;

constexpr int kThreads = 4;

BedPainter Page() {
  BedPainter bed(120, 150, 235, 5);
  bed.Rect(15, 15, 60, 70, {120, 120, 120}).Texture(15, 15, 60, 70, 10);
  for (int y = 85; y < 130; y += 8) bed.Rect(15, y, 105, y + 3, {25, 25, 25});
  return bed.Noise(3);
}

// Runs one whole analysis of the page on each of kThreads threads; the
// results, one per thread.
template <typename Check>
void OnThreads(BedPainter& bed, Check check) {
  std::vector<int> results(kThreads, -2);
  std::vector<int> counts(kThreads, -1);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      ScanBedAnalysis a;
      if (a.InternalizeScannerData(75, bed.Width(), bed.Height(), bed.Data()) != 0)
        return;
      bool done = false;
      results[t] = a.AnalysisNew(kAllRegionTypesMask, done);
      counts[t] = a.regionCount;
    });
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < kThreads; ++t) check(results[t], counts[t]);
}

TEST(ScanBedSeams, StandInsSetBeforeTheThreadsServeThemAll) {
  BedPainter bed = Page();
  std::atomic<int> segmented{0}, classified{0}, regionalized{0};
  ScanBedPhaseReplacements phases;
  phases.segmentation = [&](ScanBedAnalysis&) { return ++segmented, 0; };
  phases.classification = [&](ScanBedAnalysis&) { return ++classified, 0; };
  phases.regionalization = [&](ScanBedAnalysis&) { return ++regionalized, 0; };
  SetScanBedPhaseReplacementsForTests(phases);
  OnThreads(bed, [](int result, int regions) {
    EXPECT_EQ(result, 0);
    EXPECT_EQ(regions, 0);  // the stand-ins made none
  });
  ResetScanBedPhaseReplacementsForTests();
  EXPECT_EQ(segmented, kThreads);
  EXPECT_EQ(classified, kThreads);
  EXPECT_EQ(regionalized, kThreads);
}

TEST(ScanBedSeams, AnalysesWithoutStandInsRunSideBySide) {
  BedPainter bed = Page();
  int expected = -1;
  {
    ScanBedAnalysis a;
    ASSERT_EQ(a.InternalizeScannerData(75, bed.Width(), bed.Height(), bed.Data()), 0);
    bool done = false;
    ASSERT_EQ(a.AnalysisNew(kAllRegionTypesMask, done), 0);
    expected = a.regionCount;
  }
  ASSERT_GT(expected, 0);
  OnThreads(bed, [&](int result, int regions) {
    EXPECT_EQ(result, 0);
    EXPECT_EQ(regions, expected);
  });
}

}  // namespace
