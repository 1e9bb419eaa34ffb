/*
 * Paints synthetic scans of photos with letters printed over them and checks which text entries
 * the search reports on them. The usual path paints a bed, loads it into the analysis, builds its
 * maps, lays out the regions by hand and fills their histograms before the search runs, since the
 * search reads all of these. Results stay in the analysis object as a list of up to 500 entries
 * that a further search replaces. The last tests skip the painting and feed the scoring and the
 * stroke statistics with small hand-made data.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Dravik/mapkit/ScanLines.h"
#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"
#include "tests/Dravik/fixtures/AllocationFailures.h"
#include "tests/Dravik/fixtures/BedPainter.h"
#include "tests/Dravik/fixtures/RegionLists.h"

namespace {

using dravik_test::BedPainter;
using dravik_test::RegionList;

// A bed at 150 dpi with a mid-gray noisy photo, with or without lines of
// dark letters printed over it (single spaced: 19-pixel letters at a pitch
// of 25), its regions laid out by hand: 0 the bed's background, 1 the photo.
struct PhotoBed {
  static constexpr int kWidth = 800, kHeight = 700, kDpi = 150;
  static constexpr int kLeft = 100, kTop = 100, kRight = 700, kBottom = 550;
  static constexpr int kTextLeft = kLeft + 60, kTextTop = kTop + 60, kLetters = 24, kLines = 8;
  // Letters are 12 wide with a gap of 8, so the last one ends 8 short of its 20-pixel step: 160 +
  // 24 x 20 - 8 = 632. The eighth line starts at 160 + 7 x 25 = 335 and ends at 354.
  static constexpr int kTextRight = kTextLeft + kLetters * 20 - 8, kTextBottom = kTextTop + (kLines - 1) * 25 + 19;
  BedPainter paint{kWidth, kHeight, 235, 89};
  ScanBedAnalysis a;
  // `second` > 0 prints every other letter in that gray instead.
  explicit PhotoBed(bool text, int second = 0) {
    // The texture gives the photo uneven grays of its own, so the search has to tell letters from
    // picture detail rather than from a flat area.
    paint.Rect(kLeft, kTop, kRight, kBottom, {140, 140, 140}).Texture(kLeft, kTop, kRight, kBottom, 30);
    if (text)
      for (int row = 0; row < kLines; ++row) paint.TextRow(kTextLeft, kTextTop + row * 25, kLetters, 12, 19, 8, {20, 20, 20});
    if (second > 0) {
      // Starting one letter further on, with a gap of 28, gives a step of 40. These letters
      // therefore land exactly on every second dark one and replace it.
      const std::uint8_t g = static_cast<std::uint8_t>(second);
      for (int row = 0; row < kLines; ++row)
        paint.TextRow(kTextLeft + 20, kTextTop + row * 25, kLetters / 2, 12, 19, 28, {g, g, g});
    }
    // Noise comes last so that letters, photo and background all receive it.
    paint.Noise(2);
  }
  // Maps, the two regions and their histograms.
  void Analyse() {
    // A failed ASSERT leaves only this method and not the calling test, which would then go on
    // with a half-prepared bed.
    ASSERT_EQ(a.InternalizeScannerData(kDpi, kWidth, kHeight, paint.Data()), 0);
    ASSERT_EQ(a.Generate_Analysis_Mappings(), 0);
    // The regions are appended to the analysis's own list, so the photo gets index 1, the number
    // the tests expect as parent.
    RegionList list(a);
    list.Rect(0, 0, kWidth, kHeight).Background();
    list.Rect(kLeft, kTop, kRight, kBottom).OnBackground(0).Type(PHOTO);
    // The gray bands for the search are derived from a region's histogram, so this must run before
    // Define.
    for (int i = 0; i < a.regionCount; ++i)
      ASSERT_EQ(a.regions[i]->GenerateHistograms(a.grayPlane, a.redPlane, a.greenPlane, a.bluePlane, a.columns,
                                                 a.rows, a.bitsPerPixel),
                0);
  }
  int Define(bool& done, bool& attempted) { return a.AnalysisDefineTextRegionsOverImages(done, attempted); }
};

// Writes one line per entry; the tests attach it to their checks so that a failure shows the whole
// list.
std::string Entries(const ScanBedAnalysis& a) {
  std::string out;
  for (int i = 0; i < a.foregroundTextRegionCount; ++i) {
    const ForegroundTextRegion& f = *a.foregroundTextRegions[i];
    out += std::to_string(i) + ": " + std::to_string(f.xMin) + "," + std::to_string(f.yMin) + " - " +
           std::to_string(f.xMax) + "," + std::to_string(f.yMax) + " on " + std::to_string(f.parentIndex) +
           " band " + std::to_string(f.bandLow) + "..." + std::to_string(f.foregroundValue) + " lines " +
           std::to_string(f.textLineCount) + " pitch " + std::to_string(f.fontSize) + "\n";
  }
  return out;
}

TEST(ScanBedTextOverImages, TextPrintedOverAPhotoIsFoundOnIt) {
  PhotoBed bed(true);
  bed.Analyse();
  bool done = false, attempted = false;
  ASSERT_EQ(bed.Define(done, attempted), 0);
  EXPECT_TRUE(done);
  EXPECT_TRUE(attempted);
  ScanBedAnalysis& a = bed.a;
  ASSERT_NE(a.foregroundTextRegions, nullptr);
  ASSERT_GE(a.foregroundTextRegionCount, 1) << Entries(a);
  const int textLeft = PhotoBed::kTextLeft, textTop = PhotoBed::kTextTop;
  const int textRight = PhotoBed::kTextRight, textBottom = PhotoBed::kTextBottom;
  bool coversText = false;
  for (int i = 0; i < a.foregroundTextRegionCount; ++i) {
    const ForegroundTextRegion& f = *a.foregroundTextRegions[i];
    EXPECT_EQ(f.parentIndex, 1) << Entries(a);
    // An entry found by the search carries the level it came from, while one copied from a typed
    // text region has -1 here.
    EXPECT_GE(f.backgroundLevel, 0);
    EXPECT_EQ(f.portrait, 1);
    // Every entry lies on the text, not on the photo's noise.
    EXPECT_GE(f.xMin, textLeft - 8) << Entries(a);
    EXPECT_LE(f.xMax, textRight + 8) << Entries(a);
    EXPECT_GE(f.yMin, textTop - 8) << Entries(a);
    EXPECT_LE(f.yMax, textBottom + 8) << Entries(a);
    // One entry must span more than nine tenths of the text both ways: over 424 of 472 columns and
    // over 174 of 194 rows. Staying inside the text is not enough, as a single letter would do
    // that too.
    coversText |= f.xMax - f.xMin > (textRight - textLeft) * 9 / 10 && f.yMax - f.yMin > (textBottom - textTop) * 9 / 10;
  }
  EXPECT_TRUE(coversText) << Entries(a);
  // The list has 500 slots, and those past the count must hold null.
  for (int i = a.foregroundTextRegionCount; i < 500; ++i) EXPECT_EQ(a.foregroundTextRegions[i], nullptr);
}

TEST(ScanBedTextOverImages, ThePhotoAloneGivesNone) {
  PhotoBed bed(false);
  bed.Analyse();
  bool done = false, attempted = false;
  ASSERT_EQ(bed.Define(done, attempted), 0);
  // The search counts as done although it found nothing; the flag tells that it ran to its end,
  // not that there is text.
  EXPECT_TRUE(done);
  EXPECT_EQ(bed.a.foregroundTextRegionCount, 0) << Entries(bed.a);
}

TEST(ScanBedTextOverImages, NothingIsAttemptedWithoutDepthLevelsOrRegions) {
  struct Case {
    const char* name;
    int bits, levels;
    bool regions;
  } cases[] = {{"16 bits", 16, 8, true}, {"one level", 24, 1, true}, {"no level", 8, 0, true},
               {"no regions", 24, 8, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScanBedAnalysis a;
    RegionList list(a, 200, 200, 150);
    // The plane is allocated with the analysis's own allocator and handed over to it; the test
    // does not release it.
    a.grayPlane = AnalysisNew<unsigned char>(200 * 200);
    std::memset(a.grayPlane, 128, 200 * 200);
    a.bitsPerPixel = c.bits;
    a.thresholdCount = c.levels;
    if (c.regions) list.Rect(10, 10, 190, 190).Type(PHOTO).Histograms(std::vector<int>(256, 10));
    // Both flags start as true, so the checks below show that the step clears them even when it
    // declines to run.
    bool done = true, attempted = true;
    EXPECT_EQ(a.AnalysisDefineTextRegionsOverImages(done, attempted), 0);
    EXPECT_FALSE(done);
    EXPECT_FALSE(attempted);
    // Declining is not an error, yet it leaves no list at all, unlike a search that finds nothing.
    EXPECT_EQ(a.foregroundTextRegions, nullptr);
    EXPECT_EQ(a.foregroundTextRegionCount, 0);
  }
}

// Letters of two grays interleaved on the same lines: each gray band gives
// a candidate over the lines, and the two end as one entry covering both
// with the gray range of both bands.
TEST(ScanBedTextOverImages, OverlappingCandidatesOfTwoBandsMerge) {
  PhotoBed bed(true, 60);
  bed.Analyse();
  ScanBedAnalysis& a = bed.a;
  // The photo's bands: the 20s and the 60s fall in different ones.
  int smoothed[256];
  unsigned char t[8];
  // The bands are worked out here from the photo's histogram, so the expected gray range follows
  // the painted picture instead of fixed numbers.
  ASSERT_EQ(a.GenerateSmoothedHistogram(a.regions[1]->grayHistogram, smoothed, 256, 4), 0);
  ASSERT_EQ(a.FindThresholdSet(smoothed, 256, t, a.thresholdCount), 0);
  // A threshold is the first gray above its band, so the band of a gray is the number of
  // thresholds not above it. With thresholds 40 and 80, gray 20 falls in band 0 (0 to 39) and gray
  // 60 in band 1 (40 to 79).
  int band20 = 0, band60 = 0;
  while (band20 < a.thresholdCount && t[band20] <= 20) ++band20;
  while (band60 < a.thresholdCount && t[band60] <= 60) ++band60;
  // If both grays shared a band there would be one candidate from the start and nothing to merge.
  ASSERT_LT(band20, band60);
  bool done = false, attempted = false;
  ASSERT_EQ(bed.Define(done, attempted), 0);
  ASSERT_EQ(a.foregroundTextRegionCount, 1) << Entries(a);
  const ForegroundTextRegion& f = *a.foregroundTextRegions[0];
  EXPECT_EQ(f.parentIndex, 1);
  // The merged range runs from the lower end of the darker band to the upper end of the lighter
  // one.
  EXPECT_EQ(f.bandLow, band20 == 0 ? 0 : t[band20 - 1]) << Entries(a);
  EXPECT_EQ(f.foregroundValue, t[band60] - 1) << Entries(a);
  EXPECT_LE(std::abs(f.xMin - PhotoBed::kTextLeft), 6) << Entries(a);
  EXPECT_LE(std::abs(f.xMax - PhotoBed::kTextRight), 6) << Entries(a);
  // Both candidates lie on the same eight lines, so merging must not add their line counts up to
  // 16.
  EXPECT_EQ(f.textLineCount, PhotoBed::kLines);
}

// Text regions already typed are added when they lie on an image or
// background clear of the bed's edges; black-and-white drawings are passed
// over; the list stops at 500 entries.
TEST(ScanBedTextOverImages, TextRegionsOnImagesAreAddedUpTo500) {
  PhotoBed bed(true);
  bed.Analyse();
  ScanBedAnalysis& a = bed.a;
  RegionList list(a);
  list.Rect(0, 600, 300, 700).OnBackground(0).Type(PHOTO);  // 2: against the bed's edge
  // This region, number 3, lies below the printed lines, which end at row 354, so it stays an
  // entry of its own beside the one found by the search.
  dravik_test::RegionSpec onPhoto = list.Rect(150, 470, 400, 500).OnBackground(1).Type(TEXT);
  onPhoto->fontSize = 17;
  onPhoto->textLineCount = 2;
  // A turned text must arrive in the entry as not portrait.
  onPhoto->orientation = 90;
  list.Rect(20, 620, 200, 650).OnBackground(2).Type(TEXT);              // 4: its image touches the edge
  list.Rect(160, 460, 200, 480).OnBackground(1).Type(TEXT).Hidden();    // 5: absorbed
  list.Rect(220, 460, 260, 480).OnBackground(1).Type(TEXT)->blackAndWhite = 1;  // 6
  bool done = false, attempted = false;
  ASSERT_EQ(bed.Define(done, attempted), 0);
  // Entry 0 is the text found in the photo and entry 1 the copy of region 3. Regions 4, 5 and 6
  // are left out.
  ASSERT_EQ(a.foregroundTextRegionCount, 2) << Entries(a);
  const ForegroundTextRegion& copy = *a.foregroundTextRegions[1];
  EXPECT_EQ(copy.xMin, 150);
  EXPECT_EQ(copy.yMax, 500);
  EXPECT_EQ(copy.parentIndex, 1);
  EXPECT_EQ(copy.backgroundLevel, -1);
  // No gray band was searched for a copied region, so its range is the full 0 to 255.
  EXPECT_EQ(copy.bandLow, 0);
  EXPECT_EQ(copy.foregroundValue, 255);
  EXPECT_EQ(copy.fontSize, 17);
  EXPECT_EQ(copy.textLineCount, 2);
  EXPECT_EQ(copy.portrait, 0);
  EXPECT_EQ(copy.sizeInPixels, 250 * 30);
  // Row 699 is the bed's last, so the comparison reaches the end of the copied scan lines.
  EXPECT_EQ(copy.scanLineRowEnds[699], a.regions[3]->scanLineRowEnds[699]);

  // A black-and-white drawing in place of the photo is passed over; a
  // colour one is searched.
  a.regions[1]->regionType = DRAWING;
  a.regions[1]->blackAndWhite = 1;
  // The search runs again on the same object. The count falls to 1 and later returns to 2, which
  // shows that a new run replaces the old entries instead of adding to them.
  ASSERT_EQ(bed.Define(done, attempted), 0);
  EXPECT_EQ(a.foregroundTextRegionCount, 1) << Entries(a);
  a.regions[1]->blackAndWhite = 0;
  ASSERT_EQ(bed.Define(done, attempted), 0);
  EXPECT_EQ(a.foregroundTextRegionCount, 2) << Entries(a);

  // 600 more text regions on the photo: the list is full at 500.
  for (int k = 0; k < 600; ++k) list.Rect(120 + (k % 40) * 12, 110 + (k / 40) * 4, 128 + (k % 40) * 12, 113 + (k / 40) * 4)
      .OnBackground(1).Type(TEXT);
  // Running into the limit is no failure: the surplus regions are dropped, and the step still
  // returns 0 and reports itself done.
  ASSERT_EQ(bed.Define(done, attempted), 0);
  EXPECT_TRUE(done);
  EXPECT_EQ(a.foregroundTextRegionCount, 500);
  for (int i = 0; i < 500; ++i) ASSERT_NE(a.foregroundTextRegions[i], nullptr) << i;
}

// Image boxes are clipped to the bed: one wholly off it is passed over, one
// reaching past its corner is searched on the bed only.
TEST(ScanBedTextOverImages, ImageBoxesAreClippedToTheBed) {
  PhotoBed bed(true);
  bed.Analyse();
  RegionList list(bed.a);
  // Part of these boxes lies off the bed, so their histograms are supplied as flat tables instead
  // of being counted from pixels.
  const std::vector<int> flat(256, 10);
  list.Rect(-100, -100, -10, -10).OnBackground(0).Type(PHOTO).Histograms(flat);
  // Only the part from 600 to 800 across and 500 to 700 down lies on the bed; reading beyond it
  // would leave the planes.
  list.Rect(600, 500, 900, 800).OnBackground(0).Type(PHOTO).Histograms(flat);
  list.Rect(10, 10, 90, 90).OnBackground(0).Type(DRAWING).Histograms(flat)->blackAndWhite = 2;
  bool done = false, attempted = false;
  ASSERT_EQ(bed.Define(done, attempted), 0);
  EXPECT_TRUE(done);
  ASSERT_EQ(bed.a.foregroundTextRegionCount, 1) << Entries(bed.a);
  EXPECT_EQ(bed.a.foregroundTextRegions[0]->parentIndex, 1);
}

TEST(ScanBedTextOverImages, AllocationFailuresLeaveAnObjectThatDestroysClean) {
  PhotoBed bed(true);
  bed.Analyse();
  // All the runs share one bed, so each starts from whatever the failed run before it left behind.
  const int passed = dravik_test::FailEachAllocationInTurn([&](int) {
    bool done = true, attempted = false;
    const int result = bed.Define(done, attempted);
    EXPECT_TRUE(attempted);
    // The two flags part ways on failure: the attempt is still reported, but done holds only if
    // the result is 0.
    EXPECT_EQ(done, result == 0);
    // The list may be null when its own allocation was the one that failed. If it exists, the
    // slots past the count must be null, as a partly built entry must not stay behind.
    if (bed.a.foregroundTextRegions != nullptr) {
      for (int i = bed.a.foregroundTextRegionCount; i < 500; ++i) EXPECT_EQ(bed.a.foregroundTextRegions[i], nullptr);
    }
    return result;
  });
  EXPECT_GT(passed, 10);
  // After all those failures the same bed still yields its single entry.
  EXPECT_EQ(bed.a.foregroundTextRegionCount, 1);
}

// Two photos, each with letters of two grays: every photo's two candidates
// merge, and after both merges each entry still names its own photo.
TEST(ScanBedTextOverImages, MergesKeepEachEntryOnItsPhoto) {
  // The photos span rows 100 to 550 and 750 to 1200, far enough apart that text on one cannot
  // merge with text on the other.
  const int width = 800, height = 1300, tops[2] = {100, 750};
  BedPainter paint(width, height, 235, 90);
  for (int top : tops) {
    paint.Rect(100, top, 700, top + 450, {140, 140, 140}).Texture(100, top, 700, top + 450, 30);
    for (int row = 0; row < 8; ++row) {
      paint.TextRow(160, top + 60 + row * 25, 24, 12, 19, 8, {20, 20, 20});
      paint.TextRow(180, top + 60 + row * 25, 12, 12, 19, 28, {60, 60, 60});
    }
  }
  paint.Noise(2);
  ScanBedAnalysis a;
  ASSERT_EQ(a.InternalizeScannerData(150, width, height, paint.Data()), 0);
  ASSERT_EQ(a.Generate_Analysis_Mappings(), 0);
  RegionList list(a);
  list.Rect(0, 0, width, height).Background();
  for (int top : tops) list.Rect(100, top, 700, top + 450).OnBackground(0).Type(PHOTO);
  for (int i = 0; i < a.regionCount; ++i)
    ASSERT_EQ(a.regions[i]->GenerateHistograms(a.grayPlane, a.redPlane, a.greenPlane, a.bluePlane, a.columns, a.rows,
                                               a.bitsPerPixel),
              0);
  bool done = false, attempted = false;
  ASSERT_EQ(a.AnalysisDefineTextRegionsOverImages(done, attempted), 0);
  // Two bands on two photos give four candidates, and each pair becomes one entry. A merge
  // shortens the list, so an entry's parent must move along with it.
  ASSERT_EQ(a.foregroundTextRegionCount, 2) << Entries(a);
  for (int i = 0; i < 2; ++i) {
    const ForegroundTextRegion& f = *a.foregroundTextRegions[i];
    // Text on the first photo ends at row 354 and on the second starts at 810, so row 700
    // separates them clearly.
    const int photo = f.yMin < 700 ? 1 : 2;
    EXPECT_EQ(f.parentIndex, photo) << Entries(a);
    EXPECT_EQ(f.bandLow, 0) << Entries(a);
    EXPECT_GE(f.foregroundValue, 60) << Entries(a);
  }
  EXPECT_NE(a.foregroundTextRegions[0]->parentIndex, a.foregroundTextRegions[1]->parentIndex);
}

// In the names x is the interior deviation divided by 4.0, and L the number of lines. The fourth
// row has x = 0.5 and L = 4, so (2 - 0.5)(2 - 1/2)^2 = 3.375. The last three rows use x = 1, so
// that what lowers their merit is the one condition each is named after.
TEST(ScanBedTextOverImages, FigureOfMeritTable) {
  ScanBedAnalysis a;
  RegionList list(a, 200, 200, 100);
  list.Rect(0, 0, 100, 10);  // 1000 pixels
  std::vector<int> inBand(256, 0);
  // The only filled bin is 30, inside the band 0 to 40, so the band accounts for the entire
  // histogram.
  inBand[30] = 100;
  struct Case {
    const char* name;
    int pitch, lines, interior;
    double interiorDeviation;
    bool histogram;
    int W, H, region;
    double merit;
  } cases[] = {
      {"few interior, small pitch: x", 5, 0, 0, 2.0, false, 0, 0, -1, 0.5},
      {"few interior, mid pitch: sqrt x / sqrt L", 10, 4, 0, 2.0, false, 0, 0, -1, std::sqrt(0.5) / 2},
      {"some interior, large pitch: x / sqrt L", 40, 4, 20, 2.0, false, 0, 0, -1, 0.25},
      {"moderate, mid pitch: (2 - x)(2 - 1/sqrt L)^2", 10, 4, 100, 2.0, false, 0, 0, -1, 1.5 * 1.5 * 1.5},
      {"moderate, small pitch, one line", 5, 1, 100, 2.0, false, 0, 0, -1, std::sqrt(1.5)},
      {"the band holds the histogram", 5, 0, 0, 4.0, true, 0, 0, -1, std::sqrt(0.5)},
      {"taller than its lines explain", 5, 2, 0, 4.0, false, 10, 100, -1, 0.2},
      {"most of its image", 5, 0, 0, 4.0, false, 0, 0, 0, std::sqrt(0.7)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double merit = -1.0;
    // The last row alone passes region 0, which has 1000 pixels, and a size of 800, or four fifths
    // of it.
    EXPECT_EQ(a.GenerateForegroundTextRegionFigureOfMerit(1.0, c.pitch, c.lines, c.interiorDeviation, 4.0, c.interior,
                                                          0, 40, c.histogram ? inBand.data() : nullptr, 256, true,
                                                          c.W, c.H, c.region == 0 ? 800 : 1000, merit, c.region),
              0);
    EXPECT_NEAR(merit, c.merit, 1e-9);
  }
}

// A 5 x 5 blob of strokes in a 7 x 7 map: its interior is the 3 x 3 core.
TEST(ScanBedTextOverImages, InteriorAndStrokeStatistics) {
  ScanBedAnalysis a;
  RegionList list(a, 7, 7, 100);
  ForegroundTextRegion blob;
  // The far edges at 6 are exclusive, so the outline covers pixels 1 to 5 in both directions.
  const int xs[5] = {1, 6, 6, 1, 1}, ys[5] = {1, 1, 6, 6, 1};
  blob.xVertices = AnalysisNew<int32_t>(5);
  blob.yVertices = AnalysisNew<int32_t>(5);
  std::memcpy(blob.xVertices, xs, sizeof xs);
  std::memcpy(blob.yVertices, ys, sizeof ys);
  blob.vertexCount = 5;
  // The statistics walk the blob by its scan lines, so the outline must be converted before they
  // are called.
  ASSERT_EQ(mapkit::ScanConvertOutline(blob.xVertices, blob.yVertices, 5, 7, blob.scanLineRowEnds,
                                       blob.scanLineXValues, blob.scanLineXCount),
            0);
  std::vector<unsigned char> smeared(49, 0), band(49, 0), gray(49, 200), map(49, 0);
  for (int y = 1; y < 6; ++y)
    for (int x = 1; x < 6; ++x) {
      smeared[y * 7 + x] = 1;
      band[y * 7 + x] = (x + y) % 5 == 0 ? 0 : 1;  // a few gaps
      gray[y * 7 + x] = band[y * 7 + x] ? static_cast<unsigned char>(20 + x) : 120;
    }
  // The rule above leaves five gaps, two of them in the core at (3,2) and (2,3). Filling those
  // leaves gaps at (1,4), (4,1) and (5,5), hence 22 strokes among 25 pixels.
  for (int p : {2 * 7 + 3, 3 * 7 + 2}) band[p] = 1, gray[p] = 23;  // keep the core whole
  EXPECT_EQ(a.CreateNeighborMap(&blob, map.data(), 7, 7, smeared.data(), band.data(), gray.data(), 0, 40), 0);
  int interior = 0;
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 7; ++x) {
      interior += map[y * 7 + x];
      if (map[y * 7 + x]) {
        // Pixels on the blob's rim have a neighbor outside it and cannot be interior, which leaves
        // columns and rows 2 to 4.
        EXPECT_TRUE(x >= 2 && x <= 4 && y >= 2 && y <= 4) << x << "," << y;
      }
    }
  EXPECT_GT(interior, 0);
  // The values start at -1, which none of the results can be, so an output left unwritten shows
  // up.
  double s = -1, i = -1, g = -1;
  int c = -1, m = -1;
  EXPECT_EQ(a.DetermineForegroundAndBackgroundStatisticsOfForegroundTextRegion(&blob, 0, 40, smeared.data(), band.data(),
                                                                               gray.data(), 7, 7, s, i, g, c, m),
            0);
  int strokes = 0;
  for (unsigned char b : band) strokes += b;
  EXPECT_EQ(c, strokes);
  EXPECT_EQ(m, interior);
  // A deviation of 0 also shows that the pixels around the blob, which have gray 200, are not
  // mixed in with the gaps.
  EXPECT_EQ(g, 0.0);  // every gap pixel is 120
  // The stroke grays run from 21 to 25 with the column, so their deviation cannot be zero.
  EXPECT_GT(s, 0.0);
  // At 16 bits the call still succeeds but has to reset its outputs, which hold the results of the
  // previous call.
  a.bitsPerPixel = 16;
  EXPECT_EQ(a.DetermineForegroundAndBackgroundStatisticsOfForegroundTextRegion(&blob, 0, 40, smeared.data(), band.data(),
                                                                               gray.data(), 7, 7, s, i, g, c, m),
            0);
  EXPECT_EQ(c, 0);
  EXPECT_EQ(s, 0.0);
}

}  // namespace
