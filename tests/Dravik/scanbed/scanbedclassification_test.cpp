#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "tests/Dravik/fixtures/AllocationFailures.h"
#include "tests/Dravik/fixtures/PhotoPage.h"
#include "tests/Dravik/fixtures/RegionLists.h"
#include "tests/Dravik/fixtures/TablePages.h"
#include "tests/Dravik/scanbed/SegmentedPages.h"

namespace {

using dravik_test::BedPainter;
using dravik_test::RegionList;

double TwelveSum(const ScanBedRegion& r) {
  double sum = r.extraPValue;
  for (int t = 0; t < kRegionTypeCount; ++t) sum += TypedProbability(r, t);
  return sum;
}

// No finder scores a non-solid background of a 16-bit bed without
// columns: it ends with a twelfth in each of its twelve probabilities,
// whatever it held before.
TEST(ScanBedClassification, UnscoredRegionEndsWithATwelfthEach) {
  ScanBedAnalysis a;
  a.regionTypeMask = kAllRegionTypesMask;
  RegionList list(a, 638, 825);
  list.Rect(40, 40, 200, 90).Background().Nonsolid().P(TEXT, 0.7).P(JUNK, 0.3);
  a.columns = 0;
  a.bitsPerPixel = 16;
  a.regions[0]->extraPValue = 0.2;
  ASSERT_EQ(a.PerformClassification(), 0);
  const ScanBedRegion& r = *a.regions[0];
  for (int t = 0; t < kRegionTypeCount; ++t) EXPECT_DOUBLE_EQ(TypedProbability(r, t), 1.0 / 12) << t;
  EXPECT_DOUBLE_EQ(r.extraPValue, 1.0 / 12);
  EXPECT_EQ(a.status, 0);
}

// While a region is re-analysed the cluster steps do not run: the cluster
// array stays as it was; otherwise the assignment replaces it.
TEST(ScanBedClassification, TuningLeavesTheClustersAlone) {
  for (int tuning : {1, 0}) {
    SCOPED_TRACE(tuning);
    ScanBedAnalysis a;
    a.regionTypeMask = kAllRegionTypesMask;
    RegionList list(a, 638, 825);
    // Unscored regions are junk; on an outlining background they cluster.
    // The frame's gray peak lies in its band and its members are too small
    // to want a re-analysis, so Composites keeps it a frame.
    list.GrayThresholds({40, 70, 100, 130, 160, 190, 210, 220});
    std::vector<int> paper(256, 0);
    paper[240] = 1000;
    list.Rect(0, 0, 638, 825).Background().Outlining().Histograms(paper);
    list.Rect(40, 40, 200, 90).OnBackground(0).Nonsolid();
    list.Rect(190, 40, 400, 90).OnBackground(0).Nonsolid();
    list.SetClusters({7, 7, 7});
    const int32_t* before = a.regionClusterIds;
    a.retuningRegionClustering = tuning;
    ASSERT_EQ(a.PerformClassification(), 0);
    ASSERT_EQ(a.regionCount, 3);
    if (tuning == 1) {
      EXPECT_EQ(a.regionClusterIds, before);
      EXPECT_EQ(a.clusterCount, 8);
      for (int i = 0; i < 3; ++i) EXPECT_EQ(a.regionClusterIds[i], 7);
    } else {
      EXPECT_EQ(a.regionClusterIds[0], -1);  // backgrounds take no cluster
      EXPECT_EQ(a.regionClusterIds[1], 0);
      EXPECT_EQ(a.regionClusterIds[2], 0);
      EXPECT_EQ(a.clusterCount, 1);
    }
  }
}

TEST(ScanBedClassification, EmptyListAndEmptySteps) {
  ScanBedAnalysis a;
  EXPECT_EQ(a.PerformClassification(), 0);
  EXPECT_EQ(a.regionCount, 0);
  EXPECT_EQ(a.FindBusinessGraphic(), 0);
  EXPECT_EQ(a.SelectAnalysisMode(), 0);
  EXPECT_EQ(a.Composites(), 0);
}

// Segmentation and classification of a painted page: twelve
// probabilities summing to 1 on every region and the lid a background; the
// whole analysis of the same page reports done.
void ClassifyAndAnalyse(BedPainter& bed, int dpi, ScanBedAnalysis& a, int minimumRegions = 3) {
  ASSERT_EQ(dravik_test::MapPaintedBed(a, bed, dpi), 0);
  ASSERT_EQ(a.PerformSegmentation(), 0);
  a.regionTypeMask = kAllRegionTypesMask;
  ASSERT_EQ(a.PerformClassification(), 0);
  ASSERT_GE(a.regionCount, minimumRegions);
  for (int i = 0; i < a.regionCount; ++i) EXPECT_NEAR(TwelveSum(*a.regions[i]), 1.0, 1e-12) << i;
  EXPECT_EQ(a.regions[0]->regionType, BACKGROUND);
  EXPECT_EQ(a.regions[0]->isBackground, 1);

  ScanBedAnalysis whole;
  ASSERT_EQ(whole.InternalizeScannerData(dpi, bed.Width(), bed.Height(), bed.Data()), 0);
  bool done = false;
  ASSERT_EQ(whole.AnalysisNew(kAllRegionTypesMask, done), 0);
  EXPECT_TRUE(done);
  EXPECT_EQ(whole.analysisLevel, 4);
  // The shaping gathers regions into composites and drops others, so the
  // count need not be the classification's.
  ASSERT_GT(whole.regionCount, 0);
  EXPECT_EQ(whole.regions[0]->regionType, BACKGROUND);
}

// The region whose box lies within `slack` pixels of the painted one; -1
// for none.
int RegionAt(const ScanBedAnalysis& a, int x0, int y0, int x1, int y1, int slack) {
  for (int i = 0; i < a.regionCount; ++i) {
    const ScanBedRegion& r = *a.regions[i];
    if (std::abs(r.xMin - x0) <= slack && std::abs(r.yMin - y0) <= slack && std::abs(r.xMax - x1) <= slack &&
        std::abs(r.yMax - y1) <= slack)
      return i;
  }
  return -1;
}

// The textured photo scores as a photo and the two flat-colour drawings
// as drawings.
TEST(ScanBedClassification, PhotoAndDrawingsPageEndToEnd) {
  for (int dpi : {75, 150}) {
    SCOPED_TRACE(testing::Message() << dpi << " dpi");
    const std::vector<unsigned char> pixels = dravik_test::PhotoAndDrawingsPage(dpi);
    auto s = [dpi](int v) { return v * dpi / 75; };
    BedPainter bed(s(638), s(825), 235);
    std::copy(pixels.begin(), pixels.end(), bed.Data());
    ScanBedAnalysis a;
    ClassifyAndAnalyse(bed, dpi, a);
    SCOPED_TRACE(dravik_test::Describe(a));
    const int slack = 2 + (dpi + 7) / 15;
    const int photo = RegionAt(a, s(60), s(80), s(360), s(300), slack);
    const int red = RegionAt(a, s(400), s(100), s(560), s(220), slack);
    const int blue = RegionAt(a, s(100), s(420), s(300), s(560), slack);
    ASSERT_GE(photo, 0);
    ASSERT_GE(red, 0);
    ASSERT_GE(blue, 0);
    EXPECT_EQ(a.regions[photo]->regionType, PHOTO);
    EXPECT_EQ(a.regions[red]->regionType, DRAWING);
    EXPECT_EQ(a.regions[blue]->regionType, DRAWING);
  }
}

// The letter page of a flat gray patch and text rows, upright and turned:
// the rows score as text, the lid alone as a background (the patch, one
// flat tone, is judged a drawing by the photo and drawing finders).
TEST(ScanBedClassification, PhotoTextPageEndToEnd) {
  for (int dpi : {75, 150})
    for (double degrees : {0.0, 3.0}) {
      SCOPED_TRACE(testing::Message() << dpi << " dpi, " << degrees << " degrees");
      dravik_test::Page page(dpi, degrees, false);
      ScanBedAnalysis a;
      ClassifyAndAnalyse(page.bed, dpi, a);
      SCOPED_TRACE(dravik_test::Describe(a));
      int text = 0, backgrounds = 0;
      for (int i = 0; i < a.regionCount; ++i) {
        text += a.regions[i]->regionType == TEXT;
        backgrounds += a.regions[i]->regionType == BACKGROUND;
      }
      EXPECT_EQ(backgrounds, 1);
      EXPECT_EQ(text, a.regionCount - 2);
    }
}

// A ruled grid of word blobs segments into one region: classification
// leaves it TABLE-dominant and the whole analysis types it TABLE.
TEST(ScanBedClassification, TableBedEndToEnd) {
  dravik_test::PaintedTable table;
  BedPainter bed(480, 360, 230, 7);
  table.Paint([&](int l, int t, int r, int b) { bed.Rect(l, t, r, b, {20, 20, 20}); });
  bed.Noise(1);
  ScanBedAnalysis a;
  ClassifyAndAnalyse(bed, 75, a, 2);
  SCOPED_TRACE(dravik_test::Describe(a));
  const int grid = RegionAt(a, table.left, table.top, table.Right(), table.Bottom(), 0);
  ASSERT_GE(grid, 0);
  const ScanBedRegion& r = *a.regions[grid];
  for (int t = 0; t < kRegionTypeCount; ++t) {
    if (t == TABLE) continue;
    EXPECT_LT(TypedProbability(r, t), r.tablePValue) << t;
  }

  ScanBedAnalysis whole;
  ASSERT_EQ(whole.InternalizeScannerData(75, bed.Width(), bed.Height(), bed.Data()), 0);
  bool done = false;
  ASSERT_EQ(whole.AnalysisNew(kAllRegionTypesMask, done), 0);
  // The whitespace border widens the table by two pixels at 75 dpi.
  const int typed = RegionAt(whole, table.left - 2, table.top - 2, table.Right() + 2, table.Bottom() + 2, 0);
  ASSERT_GE(typed, 0);
  EXPECT_EQ(whole.regions[typed]->regionType, TABLE);
}

// The hook is armed once the table bed is segmented. Every run returns 0
// or -1 (a step may do without a buffer); a failed run leaves the analysis
// to free what it holds (the sanitiser judges that).
TEST(ScanBedClassification, AllocationFailuresEndThePhase) {
  dravik_test::PaintedTable table;
  BedPainter bed(480, 360, 230, 7);
  table.Paint([&](int l, int t, int r, int b) { bed.Rect(l, t, r, b, {20, 20, 20}); });
  bed.Rect(300, 260, 400, 330, {120, 120, 120}).Noise(1);
  int failed = 0, cleanInARow = 0;
  for (int k = 1; cleanInARow < 20 && k < 5000; ++k) {
    ScanBedAnalysis a;
    ASSERT_EQ(dravik_test::MapPaintedBed(a, bed, 75), 0);
    ASSERT_EQ(a.PerformSegmentation(), 0);
    a.regionTypeMask = kAllRegionTypesMask;
    FailAllocationForTests(k);
    const int result = a.PerformClassification();
    ResetAllocationFailureForTests();
    ASSERT_TRUE(result == 0 || result == -1) << k;
    if (result == -1) {
      ++failed, cleanInARow = 0;
      EXPECT_EQ(a.status, -1);
    } else {
      ++cleanInARow;
    }
  }
  EXPECT_GT(failed, 0);
}

// A failing text finder ends the phase: the junk finder's scores stay as
// it left them and no later step runs (no photo scores, no background
// scores, no final normalisation). The run searched for is the first whose
// failure leaves every junk score complete.
TEST(ScanBedClassification, FailingTextFinderStopsThePhase) {
  dravik_test::Page page(75, 0.0, false);
  std::vector<double> junk;
  {
    dravik_test::Segmented reference(page);
    ScanBedAnalysis& a = reference.a;
    a.regionTypeMask = kAllRegionTypesMask;
    for (int i = 0; i < a.regionCount; ++i) a.regions[i]->ResetStatistics();
    ASSERT_EQ(a.FindJunk(), 0);
    for (int i = 0; i < a.regionCount; ++i) junk.push_back(a.regions[i]->junkPValue);
  }
  bool found = false;
  for (int k = 1; k < 3000 && !found; ++k) {
    dravik_test::Segmented s(page);
    ScanBedAnalysis& a = s.a;
    a.regionTypeMask = kAllRegionTypesMask;
    const int count = a.regionCount;
    FailAllocationForTests(k);
    const int result = a.PerformClassification();
    ResetAllocationFailureForTests();
    if (result != -1) break;
    bool junkComplete = a.regionCount == count;
    for (int i = 0; junkComplete && i < count; ++i) junkComplete = a.regions[i]->junkPValue == junk[i];
    if (!junkComplete) continue;
    found = true;
    EXPECT_EQ(a.status, -1);
    for (int i = 0; i < count; ++i) {
      const ScanBedRegion& r = *a.regions[i];
      EXPECT_EQ(r.photoPValue, 0.0) << i;
      EXPECT_EQ(r.backgroundPValue, 0.0) << i;
      EXPECT_EQ(r.extraPValue, 0.0) << i;
    }
  }
  EXPECT_TRUE(found);
}

}  // namespace
