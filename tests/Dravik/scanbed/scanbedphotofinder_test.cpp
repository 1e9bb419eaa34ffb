#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"
#include "tests/Dravik/fixtures/AllocationFailures.h"
#include "tests/Dravik/fixtures/BedPainter.h"
#include "tests/Dravik/fixtures/RegionLists.h"

namespace {

using dravik_test::FailEachAllocationInTurn;
using dravik_test::RegionList;
using dravik_test::RegionSpec;

// The eleven probabilities of a region, in type order.
std::vector<double> PValues(const ScanBedRegion& r) {
  std::vector<double> p;
  for (int t = 0; t < kRegionTypeCount; ++t) p.push_back(TypedProbability(r, t));
  return p;
}

double Probability(const ScanBedRegion& r, int type) { return TypedProbability(r, type); }

// A 75-dpi bed without pixels whose gray levels are 2 and 254: band 1 is
// [0, 2), band 2 [2, 254), the top band [254, 256).
struct GrayBed {
  ScanBedAnalysis a;
  RegionList list{a, 200, 100};
  explicit GrayBed(int bits = 8) {
    a.bitsPerPixel = bits;
    a.thresholdCount = 2;
    a.grayThresholds = AnalysisNew<unsigned char>(8);
    a.grayThresholds[0] = 2;
    a.grayThresholds[1] = 254;
    list.Rect(0, 0, 200, 100).Background(2);
  }
  // A 1000-pixel non-bilevel region on band 2 with the given gray histogram.
  RegionSpec Region(const std::vector<int>& gray, int level = 2) {
    return list.Rect(10, 10, 50, 35).OnBackground(0).Level(level).Histograms(gray);
  }
};

// Spikes at bins 100, 170 and 60 and the rest of the 1000 pixels three a
// bin over the bins of band 2 away from them: too thin a floor for a peak.
std::vector<int> SpikeOnAFloor(int count, int secondSpike = 0, int thirdSpike = 0) {
  std::vector<int> h(256, 0);
  h[100] = count;
  h[170] = secondSpike;
  h[60] = thirdSpike;
  int rest = 1000 - count - secondSpike - thirdSpike;
  for (int k = 2; k < 254 && rest > 0; ++k)
    if (std::abs(k - 100) > 10 && std::abs(k - 170) > 10 && std::abs(k - 60) > 10) {
      h[static_cast<std::size_t>(k)] = std::min(rest, 3);
      rest -= h[static_cast<std::size_t>(k)];
    }
  return h;
}

TEST(ScanBedPhotoFinder, GrayWeightsFromThePeakFraction) {
  // The weights J, X, Ph, Dr and K (four times) over their sum; the floor
  // keeps the spread m6 low and every pixel lies in the background band.
  struct Case {
    const char* what;
    std::vector<int> gray;
    int level;
    double J, X, Ph, Dr, K;
    int blackAndWhite;
  } cases[] = {
      {"m1 0.9: a strong drawing vote", SpikeOnAFloor(900), 2, 1, 1, 1, 6, 1, 1},
      {"m1 0.5", SpikeOnAFloor(500), 2, 1, 1, 4, 1, 1, 1},
      {"m1 0.4", SpikeOnAFloor(400), 2, 1, 1, 6, 1, 1, 1},
      // Off the background band: three more on Dr, J and Ph.
      {"m1 0.9 off its band", SpikeOnAFloor(900), 1, 4, 1, 4, 9, 1, 1},
      {"two peaks", SpikeOnAFloor(600, 300), 2, 1, 1, 1, 6, 1, 1},
      {"three peaks", SpikeOnAFloor(500, 300, 150), 2, 1, 1, 1, 6, 1, 0},
  };
  for (const Case& c : cases) {
    GrayBed bed;
    RegionSpec r = bed.Region(c.gray, c.level);
    r->blackAndWhite = 1 - c.blackAndWhite;
    ASSERT_EQ(bed.a.FindPhoto(), 0) << c.what;
    const double sum = c.J + c.X + c.Ph + c.Dr + 4 * c.K;
    EXPECT_NEAR(r->junkPValue, c.J / sum, 1e-12) << c.what;
    EXPECT_NEAR(r->textPValue, c.X / sum, 1e-12) << c.what;
    EXPECT_NEAR(r->photoPValue, c.Ph / sum, 1e-12) << c.what;
    EXPECT_NEAR(r->drawingPValue, c.Dr / sum, 1e-12) << c.what;
    for (SCANBED_REGION_TYPE t : {CARTOON, TABLE, GRAPH, BUSINESSGRAPHIC})
      EXPECT_NEAR(Probability(*r, t), c.K / sum, 1e-12) << c.what;
    for (SCANBED_REGION_TYPE t : {HANDWRITING, BACKGROUND, EQUATION}) EXPECT_EQ(Probability(*r, t), 0.0) << c.what;
    EXPECT_EQ(r->blackAndWhite, c.blackAndWhite) << c.what;
    EXPECT_EQ(r->colorMeasure, 0) << c.what;
  }
}

TEST(ScanBedPhotoFinder, RegionsPassedOver) {
  struct Case {
    const char* what;
    int nonsolid, background, lines, fontSize, orientation, width, height;
    double T, P, D;
    bool scored;
  } cases[] = {
      {"a background", 0, 1, 0, 0, 0, 40, 25, 0, 0, 0, false},
      {"bilevel", 1, 0, 0, 0, 0, 40, 25, 0, 0, 0, false},
      // One text line, measure 10, five times as wide as high: E = 5 × 3.
      {"one long text line", 0, 0, 1, 10, 0, 50, 10, 0.6, 0.2, 0.2, false},
      // Turned by 90 degrees it is 0.2 × 3 long: scored.
      {"the same line turned", 0, 0, 1, 10, 90, 50, 10, 0.6, 0.2, 0.2, true},
      // Text does not lead: E = 5 without the factor, still passed over.
      {"a long line text does not lead", 0, 0, 1, 10, 0, 50, 10, 0.2, 0.6, 0.2, false},
      {"two lines", 0, 0, 2, 10, 0, 50, 10, 0.6, 0.2, 0.2, true},
      // A large line measure on a small concentrated region: with T at most
      // 1e-6 and P = D = 0 the factor is 2, times 0.1 / 0.036 inches.
      {"large measure, text all but zero", 0, 0, 1, 20, 0, 20, 10, 5e-7, 0, 0, false},
      {"large measure, photo leads", 0, 0, 1, 20, 0, 20, 10, 0.1, 0.6, 0.3, true},
  };
  for (const Case& c : cases) {
    GrayBed bed;
    RegionSpec r = bed.list.Rect(10, 10, 10 + c.width, 10 + c.height).OnBackground(0).Level(2);
    std::vector<int> gray(256, 0);
    gray[100] = r->sizeInPixels;
    r.Histograms(gray).P(TEXT, c.T).P(PHOTO, c.P).P(DRAWING, c.D);
    r->nonsolid = c.nonsolid;
    r->isBackground = c.background;
    r->textLineCount = c.lines;
    r->fontSize = c.fontSize;
    r->orientation = c.orientation;
    const std::vector<double> before = PValues(*r);
    ASSERT_EQ(bed.a.FindPhoto(), 0) << c.what;
    EXPECT_EQ(PValues(*r) != before, c.scored) << c.what;
  }
}

TEST(ScanBedPhotoFinder, ARegionWithoutHistogramsGainsAnEleventhEach) {
  GrayBed bed;
  RegionSpec r = bed.list.Rect(10, 10, 50, 35).OnBackground(0).P(TEXT, 0.5);
  ASSERT_EQ(bed.a.FindPhoto(), 0);
  EXPECT_EQ(r->histogramBins, 0);
  EXPECT_NEAR(r->textPValue, 0.5 + 1.0 / 11, 1e-12);
  for (int t = 0; t < kRegionTypeCount; ++t) {
    const double expected = t == TEXT ? 0.5 + 1.0 / 11 : 1.0 / 11;
    EXPECT_NEAR(Probability(*r, t), expected, 1e-12);
  }

  // Other depths change nothing.
  GrayBed other(16);
  RegionSpec o = other.Region(SpikeOnAFloor(900));
  ASSERT_EQ(other.a.FindPhoto(), 0);
  EXPECT_EQ(PValues(*o), std::vector<double>(11, 0.0));
}

TEST(ScanBedPhotoFinder, ColourDecisionAndColourVotes) {
  struct Case {
    int sigma, muC, muD;
    bool colour;
  } cases[] = {{19, 100, 100, false}, {20, 31, 0, true},  {46, 0, 0, true},   {45, 14, 100, false},
               {30, 20, 42, true},    {30, 20, 41, false}, {30, 30, 0, false}, {30, 15, 42, true}};
  for (const Case& c : cases)
    EXPECT_EQ(ScanBedAnalysis::IsColourFromChannelDifferences(c.sigma, c.muC, c.muD), c.colour)
        << c.sigma << " " << c.muC << " " << c.muD;

  int drawing = 0, photo = 0;
  ScanBedAnalysis::ColourRegionVotes(0.9, 0.05, false, drawing, photo);
  EXPECT_EQ(drawing, 5);
  EXPECT_EQ(photo, 1);
  // More than 8 peaks in a difference histogram: one drawing vote.
  ScanBedAnalysis::ColourRegionVotes(0.9, 0.05, true, drawing, photo);
  EXPECT_EQ(drawing, 1);
  EXPECT_EQ(photo, 1);
  ScanBedAnalysis::ColourRegionVotes(0.5, 0.3, false, drawing, photo);
  EXPECT_EQ(drawing, 1);
  EXPECT_EQ(photo, 5);
}

TEST(ScanBedPhotoFinder, SubtractionHistogramsCountEveryPixelOfTheRegion) {
  dravik_test::BedPainter bed(60, 40, 230);
  bed.Rect(10, 10, 30, 20, {200, 100, 50});
  ScanBedAnalysis a;
  ASSERT_EQ(a.InternalizeScannerData(75, bed.Width(), bed.Height(), bed.Data()), 0);
  RegionList list(a);
  list.Rect(10, 10, 30, 20);
  std::vector<int> rg(511, 1), gb(511, 0), br(511, 0);
  ASSERT_EQ(a.GenerateSubtractionHistograms(a.redPlane, a.greenPlane, a.bluePlane, rg.data(), gb.data(), br.data(), 0),
            0);
  // Added to what the arrays held.
  EXPECT_EQ(rg[355], 201);
  EXPECT_EQ(gb[305], 200);
  EXPECT_EQ(br[105], 200);
  a.bitsPerPixel = 8;
  a.GenerateSubtractionHistograms(a.redPlane, a.greenPlane, a.bluePlane, rg.data(), gb.data(), br.data(), 0);
  EXPECT_EQ(gb[305], 200);
}

TEST(ScanBedPhotoFinder, TwoPopulationsOfNeighbouringDifferences) {
  // Line art (black stripes on white) against a flat gray patch.
  dravik_test::BedPainter bed(200, 100, 230);
  bed.Rect(100, 10, 180, 90, {128, 128, 128});
  for (int x = 12; x < 90; x += 8) bed.Rect(x, 10, x + 2, 90, {10, 10, 10});
  ScanBedAnalysis a;
  ASSERT_EQ(a.InternalizeScannerData(75, bed.Width(), bed.Height(), bed.Data()), 0);
  RegionList list(a);
  list.Rect(10, 10, 90, 90);
  list.Rect(100, 10, 180, 90);
  int lines = -1, flat = -1;
  ASSERT_EQ(a.CalculateBiomodalityOfIntensityDifferences(0, lines), 0);
  ASSERT_EQ(a.CalculateBiomodalityOfIntensityDifferences(1, flat), 0);
  EXPECT_GE(lines, 3);
  EXPECT_EQ(flat, 0);
  // An empty box or another depth leaves the votes as they were.
  int votes = -7;
  a.bitsPerPixel = 16;
  EXPECT_EQ(a.CalculateBiomodalityOfIntensityDifferences(0, votes), 0);
  EXPECT_EQ(votes, -7);
}

// A painted colour bed: a colourful photo (a gradient from red to blue with
// texture) and a gray line drawing on the white lid.
struct PaintedBed {
  dravik_test::BedPainter paint{240, 160, 235, 7};
  ScanBedAnalysis a;
  PaintedBed() {
    paint.Gradient(20, 20, 120, 100, {250, 120, 60}, {40, 60, 200}, {20, 160, 20}).Texture(20, 20, 120, 100, 20);
    paint.Grid(140, 20, 220, 100, 16, 2, {30, 30, 30});
  }
  int Analyse() {
    if (a.InternalizeScannerData(75, paint.Width(), paint.Height(), paint.Data()) != 0) return -1;
    if (a.Generate_Analysis_Mappings() != 0) return -1;
    RegionList list(a);
    list.Rect(0, 0, 240, 160).Background();
    list.Rect(20, 20, 120, 100).OnBackground(0);
    list.Rect(140, 20, 220, 100).OnBackground(0);
    return a.FindPhoto();
  }
};

TEST(ScanBedPhotoFinder, PaintedPhotoAndDrawing) {
  PaintedBed bed;
  ASSERT_EQ(bed.Analyse(), 0);
  const ScanBedRegion& photo = *bed.a.regions[1];
  const ScanBedRegion& drawing = *bed.a.regions[2];
  EXPECT_EQ(photo.color, 1);
  EXPECT_EQ(photo.colorMeasure, 1);
  EXPECT_GT(photo.photoPValue, photo.drawingPValue);
  EXPECT_EQ(drawing.color, 0);
  EXPECT_EQ(drawing.colorMeasure, 1);
  EXPECT_GT(drawing.drawingPValue, drawing.photoPValue);
  for (const ScanBedRegion* r : {&photo, &drawing}) {
    double sum = 0.0;
    for (double p : PValues(*r)) sum += p;
    EXPECT_NEAR(sum, 1.0, 1e-9);
  }
  // The background is passed over.
  EXPECT_EQ(PValues(*bed.a.regions[0]), std::vector<double>(11, 0.0));
}

TEST(ScanBedPhotoFinder, EveryAllocationFailureReturnsMinusOne) {
  const int through = FailEachAllocationInTurn([&](int k) {
    ResetAllocationFailureForTests();
    PaintedBed bed;
    if (bed.a.InternalizeScannerData(75, bed.paint.Width(), bed.paint.Height(), bed.paint.Data()) != 0 ||
        bed.a.Generate_Analysis_Mappings() != 0)
      return 0;
    RegionList list(bed.a);
    list.Rect(0, 0, 240, 160).Background();
    list.Rect(20, 20, 120, 100).OnBackground(0);
    list.Rect(140, 20, 220, 100).OnBackground(0);
    FailAllocationForTests(k);
    return bed.a.FindPhoto();
  });
  EXPECT_GT(through, 5);
}

}  // namespace
