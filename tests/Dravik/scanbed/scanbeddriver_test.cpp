/*
 * Runs the analysis of small painted 75-dpi pages phase by phase and checks what each phase leaves
 * behind. In the fixture tests the maps of phase one are built for real, while segmentation,
 * classification and regionalization are replaced by doubles that append a letter to a shared
 * string, so order, early stops and failures can be read from it. Progress reports land in globals
 * that also hold the percentage at which to cancel. The ScanBedMaps tests install no doubles and
 * look at the maps and regions themselves, down to a failure of each allocation.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Dravik/mapkit/AnalysisObjects.h"
#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/scanbed/ScanBedPhaseSeam.h"
#include "Dravik/toolkit/AnalysisAlloc.h"
#include "tests/Dravik/fixtures/AllocationFailures.h"
#include "tests/Dravik/fixtures/BedPainter.h"

namespace {

using dravik_test::BedPainter;
using dravik_test::FailEachAllocationInTurn;

// The callback receives only a percentage and a cancel flag, with no pointer to a test, so its
// state has to live here. SetUp clears it for each fixture test.
std::vector<float> g_reports;
// -1 equals none of the reported percentages, so nothing is cancelled until a test sets it. The
// reports are whole numbers, which a float holds exactly, so comparing with == works.
float g_cancelAt = -1.0f;

void Record(float percent, int32_t* cancel) {
  g_reports.push_back(percent);
  if (percent == g_cancelAt) *cancel = 1;
}

// A 75-dpi page: text bars, a gray photo patch and paper.
BedPainter Page(int width = 160, int height = 200) {
  BedPainter bed(width, height, 235, 5);
  bed.Rect(20, 20, 80, 90, {120, 120, 120}).Texture(20, 20, 80, 90, 10);
  // At the default height of 200 the bars start at rows 110, 118, ..., 174, nine in all. A page 60
  // high gets none, since 110 is already past 40.
  for (int y = 110; y < height - 20; y += 8) bed.Rect(20, y, width - 20, y + 3, {25, 25, 25});
  return bed.Noise(3);
}

class ScanBedDriver : public ::testing::Test {
 protected:
  void SetUp() override {
    g_reports.clear();
    g_cancelAt = -1.0f;
    ASSERT_EQ(a.InternalizeScannerData(75, bed.Width(), bed.Height(), bed.Data()), 0);
    a.SetupProgressCallback(Record);
    ScanBedPhaseReplacements doubles;
    // Segmentation builds two regions, so that `zoned` can be seen.
    doubles.segmentation = [this](ScanBedAnalysis& s) {
      calls += "S";
      if (fail == 'S') return -1;
      // The leading :: picks the allocation template, not the analysis method of the same name
      // that the tests call.
      s.regions = ::AnalysisNew<ScanBedRegion*>(2);
      if (s.regions == nullptr) return -1;
      s.regions[0] = AnalysisCreate<ScanBedRegion>();
      s.regions[1] = AnalysisCreate<ScanBedRegion>();
      s.regionCount = 2;
      return 0;
    };
    doubles.classification = [this](ScanBedAnalysis&) {
      calls += "C";
      return fail == 'C' ? -1 : 0;
    };
    doubles.regionalization = [this](ScanBedAnalysis&) {
      calls += "R";
      return fail == 'R' ? -1 : 0;
    };
    SetScanBedPhaseReplacementsForTests(doubles);
  }
  // The doubles hold a pointer to this fixture and would outlive it. The ScanBedMaps tests also
  // need the real phases back.
  void TearDown() override { ResetScanBedPhaseReplacementsForTests(); }

  // Counts the fixture's own analysis only; tests that create another bed check its regions
  // directly.
  int Zoned() const {
    int n = 0;
    for (int i = 0; i < a.regionCount; ++i) n += a.regions[i]->zoned;
    return n;
  }

  BedPainter bed = Page();
  ScanBedAnalysis a;
  std::string calls;
  // The letter of the phase that is to fail, S, C or R; 0 lets them all succeed.
  char fail = 0;
};

TEST_F(ScanBedDriver, FullRunReportsInOrder) {
  bool done = false;
  ASSERT_EQ(a.AnalysisNew(2047, done), 0);
  EXPECT_TRUE(done);
  EXPECT_EQ(g_reports, (std::vector<float>{20, 30, 65, 90, 95}));
  EXPECT_EQ(calls, "SCR");
  EXPECT_EQ(a.analysisLevel, 4);
  EXPECT_EQ(a.regionTypeMask, 2047u);
  EXPECT_EQ(Zoned(), 2);
}

// The report of 20 comes before any map is built, so cancelling there leaves the thresholds null.
// A cancelled run still returns 0 and sets `done`: it is not a failure.
TEST_F(ScanBedDriver, CancelAtTheFirstReportBuildsNothing) {
  g_cancelAt = 20;
  bool done = false;
  EXPECT_EQ(a.AnalysisNew(2047, done), 0);
  EXPECT_TRUE(done);
  EXPECT_EQ(calls, "");
  EXPECT_EQ(a.grayThresholds, nullptr);
  EXPECT_EQ(a.analysisLevel, 0);

  ScanBedAnalysis b;
  ASSERT_EQ(b.InternalizeScannerData(75, bed.Width(), bed.Height(), bed.Data()), 0);
  b.SetupProgressCallback(Record);
  done = false;
  EXPECT_EQ(b.AnalysisNew(2047, done, 4), 0);
  EXPECT_TRUE(done);
  EXPECT_EQ(b.grayThresholdMap, nullptr);
}

// By the report of 95 regionalization has run and the regions are zoned, so cancelling no longer
// takes anything away.
TEST_F(ScanBedDriver, CancelAtTheLastReport) {
  g_cancelAt = 95;
  bool done = false;
  ASSERT_EQ(a.AnalysisNew(2047, done, 4), 0);
  EXPECT_TRUE(done);
  EXPECT_EQ(Zoned(), 2);
  EXPECT_EQ(a.analysisLevel, 4);  // the stop level, kept throughout

  ScanBedAnalysis b;
  ASSERT_EQ(b.InternalizeScannerData(75, bed.Width(), bed.Height(), bed.Data()), 0);
  b.SetupProgressCallback(Record);
  done = false;
  ASSERT_EQ(b.AnalysisNew(2047, done), 0);
  EXPECT_TRUE(done);
  EXPECT_EQ(b.analysisLevel, 4);
  EXPECT_EQ(b.regions[0]->zoned, 1);
}

TEST_F(ScanBedDriver, StopLevels) {
  struct Case {
    int stopLevel;
    const char* calls;
    std::vector<float> reports;
  };
  // A stop level of 7 lies past the last phase: everything runs, and the level still reads 7
  // afterwards, not 4. `done` is true for a run stopped early too.
  const Case cases[] = {{1, "", {20}}, {2, "S", {20, 30}}, {3, "SC", {20, 30, 65}}, {7, "SCR", {20, 30, 65, 90, 95}}};
  for (const Case& c : cases) {
    ScanBedAnalysis b;
    ASSERT_EQ(b.InternalizeScannerData(75, bed.Width(), bed.Height(), bed.Data()), 0);
    b.SetupProgressCallback(Record);
    g_reports.clear();
    calls.clear();
    bool done = false;
    ASSERT_EQ(b.AnalysisNew(5, done, c.stopLevel), 0);
    EXPECT_TRUE(done) << c.stopLevel;
    EXPECT_EQ(calls, c.calls) << c.stopLevel;
    EXPECT_EQ(g_reports, c.reports) << c.stopLevel;
    EXPECT_EQ(b.analysisLevel, c.stopLevel);
    EXPECT_NE(b.grayConnectivityMaps, nullptr);
  }
}

TEST_F(ScanBedDriver, UnusableInput) {
  a.xResolution = 0;
  bool done = false;
  EXPECT_EQ(a.AnalysisNew(2047, done), 0);
  EXPECT_TRUE(done);
  EXPECT_EQ(a.analysisLevel, 4);
  EXPECT_TRUE(g_reports.empty());
  EXPECT_EQ(a.Generate_Analysis_Mappings(), 0);
  EXPECT_EQ(a.grayThresholds, nullptr);
  done = false;
  EXPECT_EQ(a.AnalysisNew(2047, done, 4), 0);
  // With the same zero resolution the form without a stop level sets `done`, while this one does
  // not.
  EXPECT_FALSE(done);

  ScanBedAnalysis empty;  // no gray plane
  // Starts out true, so that reading false afterwards proves the call wrote it.
  done = true;
  EXPECT_EQ(empty.AnalysisNew(2047, done), 0);
  EXPECT_FALSE(done);
  done = true;
  EXPECT_EQ(empty.AnalysisNew(2047, done, 2), 0);
  EXPECT_FALSE(done);
  EXPECT_EQ(calls, "");
}

TEST_F(ScanBedDriver, FailingPhaseStopsAtOnce) {
  struct Case {
    char fail;
    const char* calls;
    int level;
  };
  // The level is that of the last phase completed: when segmentation fails the maps are already
  // built, hence 1.
  const Case cases[] = {{'S', "S", 1}, {'C', "SC", 2}, {'R', "SCR", 3}};
  for (const Case& c : cases)
    for (int form = 2; form <= 3; ++form) {
      ScanBedAnalysis b;
      ASSERT_EQ(b.InternalizeScannerData(75, bed.Width(), bed.Height(), bed.Data()), 0);
      b.SetupProgressCallback(Record);
      calls.clear();
      fail = c.fail;
      bool done = false;
      EXPECT_EQ(form == 2 ? b.AnalysisNew(2047, done) : b.AnalysisNew(2047, done, 4), -1) << c.fail;
      EXPECT_FALSE(done);
      EXPECT_EQ(calls, c.calls) << c.fail;
      // Covers the C and R cases, where two regions exist; the failing S double returns before it
      // builds any. Regions are thus marked only once regionalization has succeeded.
      for (int i = 0; i < b.regionCount; ++i) EXPECT_EQ(b.regions[i]->zoned, 0) << c.fail;
      // With a stop level the field holds that level from the start, so it says nothing about how
      // far the run came.
      if (form == 2) {
        EXPECT_EQ(b.analysisLevel, c.level) << c.fail;
      }
    }
}

TEST_F(ScanBedDriver, RunsWithoutACallback) {
  a.SetupProgressCallback(nullptr);
  bool done = false;
  ASSERT_EQ(a.AnalysisNew(2047, done), 0);
  EXPECT_TRUE(done);
  EXPECT_TRUE(g_reports.empty());
  EXPECT_EQ(calls, "SCR");
  // The percentage is kept in the analysis even when nobody listens.
  EXPECT_EQ(a.progressPercent, 95.0f);
}

TEST(ScanBedMaps, PageOfPhaseOne) {
  BedPainter bed = Page();
  ScanBedAnalysis a;
  ASSERT_EQ(a.InternalizeScannerData(75, bed.Width(), bed.Height(), bed.Data()), 0);
  ASSERT_EQ(a.Generate_Analysis_Mappings(), 0);
  EXPECT_EQ(a.thresholdCount, 8);
  ASSERT_NE(a.grayThresholds, nullptr);
  ASSERT_NE(a.grayThresholdMap, nullptr);
  // Without colour maps the three channels still get their threshold sets, but neither threshold
  // nor connectivity maps.
  EXPECT_EQ(a.buildColorMaps, 0);
  EXPECT_NE(a.redThresholds, nullptr);
  EXPECT_NE(a.greenThresholds, nullptr);
  EXPECT_NE(a.blueThresholds, nullptr);
  EXPECT_EQ(a.redThresholdMap, nullptr);
  EXPECT_EQ(a.redConnectivityMaps, nullptr);
  EXPECT_EQ(a.connectivityMapsValid, 1);
  EXPECT_EQ(a.connectivityLevelCount, 8);
  EXPECT_EQ(a.foxelWidth, 5);
  ASSERT_NE(a.grayConnectivityMaps, nullptr);
  // The text bars are dark: some level sees solid arms along them.
  bool anySolid = false;
  for (int i = 0; i < 8 * a.foxelCount; ++i) anySolid = anySolid || (a.grayConnectivityMaps[i] & a.rightSolid);
  EXPECT_TRUE(anySolid);
  // The map is the thermometer code of the set.
  for (int i = 0; i < a.pixelCount; i += 37) {
    unsigned char expect = 0;
    for (int j = 0; j < 8; ++j)
      if (a.grayPlane[i] < a.grayThresholds[j]) {
        // The first level above the gray decides: below level 0 the code is 255, below level 3 but
        // not level 2 it is 255 >> 3 = 31, and at or above all eight it stays 0.
        expect = static_cast<unsigned char>(255u >> j);
        break;
      }
    ASSERT_EQ(a.grayThresholdMap[i], expect) << i;
  }
}

TEST(ScanBedMaps, PhasesRunEndToEnd) {
  BedPainter bed = Page();
  ScanBedAnalysis a;
  ASSERT_EQ(a.InternalizeScannerData(75, bed.Width(), bed.Height(), bed.Data()), 0);
  bool done = false;
  // After segmentation the page is a background region, the patch a photo
  // and the bars text lying on it.
  ASSERT_EQ(a.AnalysisNew(2047, done, 2), 0);
  EXPECT_TRUE(done);
  ASSERT_GE(a.regionCount, 3);
  EXPECT_EQ(a.regions[0]->regionType, BACKGROUND);
  int photos = 0, texts = 0;
  for (int i = 1; i < a.regionCount; ++i) {
    ASSERT_NE(a.regions[i], nullptr);
    photos += a.regions[i]->regionType == PHOTO;
    texts += a.regions[i]->regionType == TEXT;
    EXPECT_EQ(a.regions[i]->parentRegionIndex, 0);
  }
  EXPECT_EQ(photos, 1);
  EXPECT_GE(texts, 1);
  EXPECT_EQ(a.regionPrimitives, nullptr);
  EXPECT_EQ(a.regionPrimitiveCapacity, 500);

  ScanBedAnalysis full;
  ASSERT_EQ(full.InternalizeScannerData(75, bed.Width(), bed.Height(), bed.Data()), 0);
  ASSERT_EQ(full.AnalysisNew(2047, done), 0);
  EXPECT_TRUE(done);
  // A full run on the same page ends with as many regions as segmentation found, so the later
  // phases neither add nor drop one here.
  EXPECT_EQ(full.regionCount, a.regionCount);
  for (int i = 0; i < full.regionCount; ++i) EXPECT_EQ(full.regions[i]->zoned, 1);
  EXPECT_EQ(full.analysisLevel, 4);
}

// At 29 dpi the connectivity maps are left out and marked invalid, yet the run succeeds and the
// threshold map exists.
TEST(ScanBedMaps, LowResolutionHasNoConnectivityMaps) {
  BedPainter bed(40, 40);
  ScanBedAnalysis a;
  ASSERT_EQ(a.InternalizeScannerData(29, 40, 40, bed.Data()), 0);
  bool done = false;
  ASSERT_EQ(a.AnalysisNew(2047, done), 0);
  EXPECT_TRUE(done);
  EXPECT_EQ(a.connectivityMapsValid, 0);
  EXPECT_EQ(a.grayConnectivityMaps, nullptr);
  EXPECT_NE(a.grayThresholdMap, nullptr);
}

TEST(ScanBedMaps, EveryAllocationFailsCleanly) {
  BedPainter bed = Page(60, 60);
  const int passed = FailEachAllocationInTurn([&](int k) {
    ResetAllocationFailureForTests();
    ScanBedAnalysis a;
    if (a.InternalizeScannerData(75, bed.Width(), bed.Height(), bed.Data()) != 0) return 0;
    // Set only after the bed has been loaded, so the failures fall within the analysis run itself.
    FailAllocationForTests(k);
    bool done = false;
    const int result = a.AnalysisNew(2047, done);
    if (result == -1) {
      EXPECT_FALSE(done) << k;
      // Nothing after the phase that failed: the maps, segmentation,
      // classification or regionalization (its shaping steps and
      // region-specific variables need memory).
      EXPECT_LE(a.analysisLevel, 3) << k;
    }
    return result;
  });
  EXPECT_GT(passed, 10);
}

}  // namespace
