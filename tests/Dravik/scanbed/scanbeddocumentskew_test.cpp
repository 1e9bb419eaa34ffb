#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"
#include "tests/Dravik/fixtures/AllocationFailures.h"
#include "tests/Dravik/fixtures/BedPainter.h"
#include "tests/Dravik/fixtures/PhotoTextPage.h"

namespace {

using dravik_test::BedPainter;
using dravik_test::FailEachAllocationInTurn;
using dravik_test::PhotoTextPage;

constexpr double kDegree = 0.017453292519943295;

// An analysis over a gray plane of its own (copied in), as internalisation
// leaves it, without the maps.
struct GrayBed {
  ScanBedAnalysis a;
  GrayBed(int width, int height, const std::vector<unsigned char>& gray, int dpi = 75, int depth = 8) {
    a.columns = width;
    a.rows = height;
    a.xResolution = a.yResolution = dpi;
    a.bitsPerPixel = depth;
    a.pixelCount = width * height;
    a.grayPlane = AnalysisNew<unsigned char>(gray.size());
    std::memcpy(a.grayPlane, gray.data(), gray.size());
  }
};

// A white bed with `count` dark square blobs of `side` pixels in rows of
// `perRow`, the whole grid turned by `degrees` clockwise about its start.
std::vector<unsigned char> BlobGrid(int width, int height, int count, int perRow, int side, int pitchX, int pitchY,
                                    double degrees) {
  std::vector<unsigned char> gray(static_cast<std::size_t>(width) * height, 240);
  const double c = std::cos(degrees * kDegree), s = std::sin(degrees * kDegree);
  for (int k = 0; k < count; ++k) {
    const double u = (k % perRow) * pitchX, v = (k / perRow) * pitchY;
    const int x0 = 20 + static_cast<int>(std::lround(u * c - v * s));
    const int y0 = 40 + static_cast<int>(std::lround(u * s + v * c));
    for (int y = y0; y < y0 + side; ++y)
      for (int x = x0; x < x0 + side; ++x)
        if (x >= 0 && y >= 0 && x < width && y < height) gray[static_cast<std::size_t>(y) * width + x] = 30;
  }
  return gray;
}

TEST(ScanBedFullBedThreshold, BedThresholds) {
  const int w = 200, h = 150;
  auto twoPopulations = [&](int dark, int light, int spread) {
    std::vector<unsigned char> g(static_cast<std::size_t>(w) * h);
    for (std::size_t i = 0; i < g.size(); ++i) {
      const int centre = (i % w) < 60 ? dark : light;
      g[i] = static_cast<unsigned char>(centre + static_cast<int>((i * 7919) % (2 * spread + 1)) - spread);
    }
    return g;
  };
  std::vector<unsigned char> twoValued(static_cast<std::size_t>(w) * h, 230);
  for (std::size_t i = 0; i < twoValued.size(); i += 3) twoValued[i] = 40;
  struct Case {
    const char* name;
    std::vector<unsigned char> gray;
    int depth;
    int low, high;  // the threshold lies in low ... high
  } cases[] = {
      {"16-bit input", twoPopulations(60, 200, 12), 16, 208, 208},
      {"1-bit input", twoPopulations(60, 200, 12), 1, 208, 208},
      {"two values: a class variance is 0", twoValued, 8, 208, 208},
      {"all white", std::vector<unsigned char>(static_cast<std::size_t>(w) * h, 255), 8, 208, 208},
      {"two populations, 8-bit", twoPopulations(60, 200, 12), 8, 73, 187},
      {"two populations, 24-bit", twoPopulations(70, 190, 10), 24, 81, 179},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    GrayBed bed(w, h, c.gray, 75, c.depth);
    unsigned char t = 0;
    EXPECT_EQ(bed.a.PerformFullScanBedThresholding(t), 0);
    EXPECT_GE(t, c.low);
    EXPECT_LE(t, c.high);
    // The bed histogram is built only where a threshold is computed.
    EXPECT_EQ(bed.a.grayHistogram != nullptr, c.depth == 8 || c.depth == 24);
  }
}

TEST(ScanBedFullBedThreshold, UsesTheHistogramItFindsAndSurvivesBadPlanes) {
  // An existing histogram is the one thresholded: a dark bed with the
  // histogram of a two-population bed still gets the valley threshold.
  GrayBed bed(100, 100, std::vector<unsigned char>(10000, 10));
  bed.a.grayHistogram = AnalysisNew<int32_t>(256);
  std::memset(bed.a.grayHistogram, 0, 256 * sizeof(int32_t));
  for (int v = 50; v < 70; ++v) bed.a.grayHistogram[v] = 150;
  for (int v = 190; v < 220; ++v) bed.a.grayHistogram[v] = 230;
  unsigned char t = 0;
  EXPECT_EQ(bed.a.PerformFullScanBedThresholding(t), 0);
  EXPECT_GT(t, 69);
  EXPECT_LT(t, 190);

  // Without a plane, or with one of the wrong size: 208 and no histogram.
  ScanBedAnalysis none;
  none.bitsPerPixel = 24;
  EXPECT_EQ(none.PerformFullScanBedThresholding(t), 0);
  EXPECT_EQ(t, 208);
  EXPECT_EQ(none.grayHistogram, nullptr);
  GrayBed wrong(50, 40, std::vector<unsigned char>(2000, 100));
  wrong.a.pixelCount = 1999;
  EXPECT_EQ(wrong.a.PerformFullScanBedThresholding(t), 0);
  EXPECT_EQ(t, 208);
}

TEST(ScanBedFullBedThreshold, SmoothingPeakAndStart) {
  ScanBedAnalysis a;
  a.bitsPerPixel = 8;
  // Smoothing: a centred mean that narrows at the ends; the int form rounds.
  double in[6] = {6, 0, 0, 0, 0, 3}, out[6] = {};
  EXPECT_EQ(a.FullScanBedThresholdingHistogramSmoothing(out, in, 6, 1), 0);
  EXPECT_DOUBLE_EQ(out[0], 3.0);
  EXPECT_DOUBLE_EQ(out[1], 2.0);
  EXPECT_DOUBLE_EQ(out[5], 1.5);
  int iin[6] = {6, 0, 0, 0, 0, 3}, iout[6] = {};
  a.FullScanBedThresholdingHistogramSmoothing(iout, iin, 6, 9);  // window cut to 2
  EXPECT_EQ(iout[0], 2);
  EXPECT_EQ(iout[5], 1);

  // The largest peak from a first bin, widened downhill inside its window.
  std::vector<double> h(256, 0.0);
  for (int v = 20; v < 30; ++v) h[v] = 100;  // dark, before the first bin
  for (int v = 180; v <= 200; ++v) h[v] = 50 - std::abs(v - 190);
  int low = 0, high = 0;
  double share = 0.0;
  a.FullScanBedThresholdingSingleLargestPeakInHistogram(h.data(), 256, 64, low, high, share);
  // The densest window starts at 153; level bins count as downhill, so
  // the peak widens over the empty bins to the window's ends.
  EXPECT_EQ(low, 153);
  EXPECT_EQ(high, 201);
  EXPECT_NEAR(share, 940.0 / 1940.0, 1e-9);
  // The peak starts above 64 and less mass lies above it: its low end.
  int t = 0;
  a.FullScanBedThresholdingInitialThresholdValue(h.data(), 256, t);
  EXPECT_EQ(t, 153);
  // Other depths leave the threshold as it was.
  a.bitsPerPixel = 16;
  t = 7;
  a.FullScanBedThresholdingInitialThresholdValue(h.data(), 256, t);
  EXPECT_EQ(t, 7);
}

TEST(ScanBedDocumentSkew, PaintedTextPagesAtSeveralAngles) {
  struct Case {
    int dpi;
    double degrees, expected, tolerance;
  } cases[] = {
      {75, 0.0, 0.0, 0.0},  {75, 2.0, 2.0, 0.5},  {75, -3.0, -3.0, 0.5}, {75, 5.0, 5.0, 0.5},
      {75, 0.5, 0.0, 0.0},  {150, 3.0, 3.0, 0.5}, {150, -1.5, -1.5, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dpi << " dpi, " << c.degrees << " degrees");
    PhotoTextPage page(c.dpi, c.degrees, false);
    GrayBed bed(page.bed.Width(), page.bed.Height(), page.bed.Gray(), c.dpi, 24);
    bool completed = false, available = false;
    double skew = 99.0;
    ASSERT_EQ(bed.a.AnalysisDetermineScanbedSkewTextDocument(completed, available, skew), 0);
    EXPECT_TRUE(completed);
    EXPECT_TRUE(available);
    EXPECT_NEAR(skew, c.expected * kDegree, c.tolerance * kDegree + 1e-12);
  }
}

TEST(ScanBedDocumentSkew, BlobCountLimitsTheSkew) {
  struct Case {
    const char* name;
    int count, perRow;
    double degrees, expected;
  } cases[] = {
      {"199 blobs give no skew", 199, 40, 4.0, 0.0},
      // Below 250 blobs the two count limits leave no skew at all: at least
      // (500 - n) x 7.5 / 500 degrees and at most n x 7.5 / 500.
      {"230 blobs at 4 degrees", 230, 46, 4.0, 0.0},
      {"250 blobs cannot carry 5 degrees", 250, 50, 5.0, 0.0},
      {"300 blobs at 2 degrees: below 3, zeroed", 300, 50, 2.0, 0.0},
      {"300 blobs at 4 degrees stand", 300, 50, 4.0, 4.0},
      {"300 blobs cannot carry 7.5 degrees", 300, 50, 7.5, 0.0},
      {"520 blobs carry 7.5 degrees", 520, 52, 7.5, 7.5},
      {"520 blobs at 2 degrees: both sets agree", 520, 52, 2.0, 2.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int w = 640, h = 520;
    GrayBed bed(w, h, BlobGrid(w, h, c.count, c.perRow, 4, 11, 40, c.degrees));
    bool completed = false, available = false;
    double skew = 99.0;
    ASSERT_EQ(bed.a.AnalysisDetermineScanbedSkewTextDocument(completed, available, skew), 0);
    EXPECT_TRUE(completed);
    EXPECT_NEAR(skew, c.expected * kDegree, 0.5 * kDegree);
  }
}

TEST(ScanBedDocumentSkew, PhotoIsClearedAndCharactersStay) {
  ScanBedAnalysis a;
  a.xResolution = a.yResolution = 75;
  const int w = 400, h = 300;
  std::vector<unsigned char> pad(static_cast<std::size_t>(w) * h, 0);
  auto box = [&](int x0, int y0, int x1, int y1) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) pad[static_cast<std::size_t>(y) * w + x] = 1;
  };
  box(10, 10, 190, 160);  // a photo of 2.4 x 2 inches
  int characters = 0;
  for (int y = 200; y < 280; y += 20)
    for (int x = 10; x < 380; x += 8, ++characters) box(x, y, x + 4, y + 6);
  box(300, 20, 301, 21);  // a lone pixel: one pixel each way
  ASSERT_EQ(a.ClearScratchpadOfNonLegitimateRegions(pad.data(), w, h), 0);
  int photo = 0, text = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (pad[static_cast<std::size_t>(y) * w + x] == 0) continue;
      (y < 170 ? photo : text) += 1;
    }
  EXPECT_EQ(photo, 0);
  EXPECT_EQ(text, characters * 24);
}

TEST(ScanBedDocumentSkew, SmallBlobsStayWhenTheirSizesStandApart) {
  ScanBedAnalysis a;
  a.xResolution = a.yResolution = 75;
  const int w = 600, h = 400;
  std::vector<unsigned char> pad(static_cast<std::size_t>(w) * h, 0);
  int x = 4, y = 4;
  auto blob = [&](int bw, int bh) {
    if (x + bw + 3 > w) x = 4, y += 24;
    for (int yy = y; yy < y + bh; ++yy)
      for (int xx = x; xx < x + bw; ++xx) pad[static_cast<std::size_t>(yy) * w + xx] = 1;
    x += bw + 3;
  };
  // Sizes 2, 3 and 4 form the small bump; one blob of 6, twenty of 16 and
  // ten of 400 lie well apart from it.
  for (int k = 0; k < 40; ++k) blob(1, 2);
  for (int k = 0; k < 60; ++k) blob(1, 3);
  for (int k = 0; k < 40; ++k) blob(2, 2);
  blob(2, 3);
  for (int k = 0; k < 20; ++k) blob(4, 4);
  for (int k = 0; k < 10; ++k) blob(20, 20);
  std::vector<unsigned char> before = pad;
  ASSERT_EQ(a.ClearScratchpadOfSmallRegionsIfAppropriate(pad.data(), w, h), 0);
  int left = 0;
  for (unsigned char v : pad) left += v != 0;
  EXPECT_EQ(left, 40 * 2 + 60 * 3 + 40 * 4);

  // Fewer than 20 blobs: nothing changes.
  std::vector<unsigned char> few(static_cast<std::size_t>(w) * h, 0);
  for (int k = 0; k < 19; ++k) few[static_cast<std::size_t>(10) * w + 5 + 4 * k] = 1;
  std::vector<unsigned char> fewBefore = few;
  ASSERT_EQ(a.ClearScratchpadOfSmallRegionsIfAppropriate(few.data(), w, h), 0);
  EXPECT_EQ(few, fewBefore);
}

TEST(ScanBedDocumentSkew, BlobSetEstimates) {
  ScanBedAnalysis a;
  a.xResolution = a.yResolution = 75;
  const int w = 640, h = 520;
  std::vector<unsigned char> gray = BlobGrid(w, h, 520, 52, 4, 11, 40, 3.0);
  std::vector<unsigned char> pad(gray.size());
  for (std::size_t i = 0; i < gray.size(); ++i) pad[i] = gray[i] < 128 ? 1 : 0;
  double s1 = 0.0, s2 = 0.0;
  bool f1 = false, f2 = false;
  int n = 0;
  ASSERT_EQ(a.FindSkewEstimateForFirstMIN_NREGSBlobs(pad.data(), w, h, s1, f1, n), 0);
  EXPECT_EQ(n, 520);
  EXPECT_TRUE(f1);
  EXPECT_NEAR(s1, 3.0 * kDegree, 0.5 * kDegree);
  ASSERT_EQ(a.FindSkewEstimateForSecondMIN_NREGSBlobs(pad.data(), w, h, s2, f2), 0);
  EXPECT_TRUE(f2);
  EXPECT_NEAR(s2, 3.0 * kDegree, 0.5 * kDegree);

  // Fewer than 20 blobs leave the outputs alone; the second set needs 500.
  std::vector<unsigned char> few(pad.size(), 0);
  std::memcpy(few.data(), pad.data(), static_cast<std::size_t>(w) * 50);
  s1 = 1.25;
  f1 = true;
  ASSERT_EQ(a.FindSkewEstimateForFirstMIN_NREGSBlobs(few.data(), w, h, s1, f1, n), 0);
  EXPECT_LT(n, 20);
  EXPECT_EQ(s1, 1.25);
  EXPECT_TRUE(f1);
  EXPECT_EQ(a.FindSkewEstimateForSecondMIN_NREGSBlobs(few.data(), w, h, s2, f2), -1);
}

TEST(ScanBedDocumentSkew, BadInput) {
  bool completed = true, available = true;
  double skew = 5.0;
  ScanBedAnalysis none;
  EXPECT_EQ(none.AnalysisDetermineScanbedSkewTextDocument(completed, available, skew), 0);
  EXPECT_FALSE(completed);
  EXPECT_FALSE(available);
  EXPECT_EQ(skew, 0.0);

  struct Case {
    const char* name;
    int width, height, pixelCount, depth;
    bool completed;
  } cases[] = {
      {"plane size not the bed's", 60, 50, 2999, 8, false},
      {"no rows", 60, 0, 0, 8, false},
      {"16-bit", 60, 50, 3000, 16, false},
      {"all white", 60, 50, 3000, 8, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GrayBed bed(60, 50, std::vector<unsigned char>(3000, 255), 75, c.depth);
    bed.a.columns = c.width;
    bed.a.rows = c.height;
    bed.a.pixelCount = c.pixelCount;
    skew = 5.0;
    EXPECT_EQ(bed.a.AnalysisDetermineScanbedSkewTextDocument(completed, available, skew), 0);
    EXPECT_EQ(completed, c.completed);
    EXPECT_TRUE(available);
    EXPECT_EQ(skew, 0.0);
  }
}

TEST(ScanBedDocumentSkew, AllocationFailures) {
  const int w = 320, h = 260;
  const std::vector<unsigned char> gray = BlobGrid(w, h, 260, 26, 4, 11, 30, 4.0);
  FailEachAllocationInTurn([&](int k) {
    // The bed is set up first; the k-th allocation of the operation fails.
    ResetAllocationFailureForTests();
    GrayBed bed(w, h, gray);
    FailAllocationForTests(k);
    bool completed = false, available = false;
    double skew = 0.0;
    const int result = bed.a.AnalysisDetermineScanbedSkewTextDocument(completed, available, skew);
    if (result == -1) {
      EXPECT_FALSE(completed);
    }
    return result;
  });
}

}  // namespace
