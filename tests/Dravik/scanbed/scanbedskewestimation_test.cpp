#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "Dravik/mapkit/AnalysisLists.h"
#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/scanbed/ScanBedBlobTrace.h"
#include "tests/Dravik/fixtures/AllocationFailures.h"

namespace {

using dravik_test::FailEachAllocationInTurn;

constexpr double kDegree = 0.017453292519943295;

struct Analysis {
  ScanBedAnalysis a;
  explicit Analysis(int dpi = 75) { a.xResolution = a.yResolution = dpi; }
};

struct Pad {
  int width, height;
  std::vector<unsigned char> pixels;
  Pad(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, 0) {}
  unsigned char& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
  unsigned char* data() { return pixels.data(); }
  void Box(int x0, int y0, int x1, int y1, unsigned char v = 1) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) at(x, y) = v;
  }
};

// A w × h rectangle turned by `angle` (positive: clockwise with y down)
// about the pad's centre.
Pad TurnedRectangle(int padW, int padH, double w, double h, double angle) {
  Pad pad(padW, padH);
  const double cx = padW / 2.0, cy = padH / 2.0, c = std::cos(angle), s = std::sin(angle);
  for (int y = 0; y < padH; ++y)
    for (int x = 0; x < padW; ++x) {
      const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
      const double u = dx * c + dy * s, v = -dx * s + dy * c;
      if (std::fabs(u) <= w / 2 && std::fabs(v) <= h / 2) pad.at(x, y) = 1;
    }
  return pad;
}

// `count` 3 × 3 blobs, the k-th at (x0 + k dx, y0 + k dy).
Pad Blobs(int padW, int padH, int count, int x0, int y0, int dx, int dy) {
  Pad pad(padW, padH);
  for (int k = 0; k < count; ++k) pad.Box(x0 + k * dx, y0 + k * dy, x0 + k * dx + 3, y0 + k * dy + 3);
  return pad;
}

TEST(ScanBedSkewEstimation, LineFitEdgeCases) {
  Analysis at75;  // u = 2, w = 10
  ScanBedAnalysis& a = at75.a;
  struct Case {
    const char* name;
    std::vector<int> profile;
    int count;
    double variance;
  };
  std::vector<int> steep;  // rises 3.5 a sample: every smoothed triple jumps
  for (int i = 0; i < 40; ++i) steep.push_back(static_cast<int>(3.5 * i));
  const Case cases[] = {
      {"few samples, all kept", {-1, 3, 5, -1, 9, 11, 13, -1, 17, -1}, 6, 0.5 / 3.8416},
      {"one sample", {-1, -1, 7, -1}, 1, 0.5 / 3.8416},
      {"no clean run of 10", steep, 0, 0.0},
      {"no sample", {-1, -1, -1}, 0, 0.0},
  };
  for (const Case& c : cases) {
    std::vector<int> p = c.profile;
    double slope = -9, intercept = -9, variance = -9;
    int count = -9;
    ASSERT_EQ(a.LinearRegress_StdOutliers_Iteratively(p.data(), static_cast<int>(p.size()), slope, intercept, count,
                                                      variance),
              0)
        << c.name;
    EXPECT_EQ(count, c.count) << c.name;
    EXPECT_NEAR(variance, c.variance, 1e-12) << c.name;
    if (c.count == 1) {
      EXPECT_EQ(slope, 0.0);
    }
    if (c.count == 0) {
      EXPECT_EQ(slope, 0.0) << c.name;
      EXPECT_EQ(intercept, 0.0) << c.name;
      EXPECT_EQ(p, c.profile) << c.name << ": an unusable profile is left as it was";
    }
  }
  // Below 10 samples the check keeps every one.
  std::vector<int> few = {-1, 3, 5, -1, 9, 11, 13, -1, 17, -1};
  int count = 0;
  ASSERT_EQ(a.CheckForDiscontinuities(few.data(), 10, count), 0);
  EXPECT_EQ(count, 6);
  EXPECT_EQ(few, (std::vector<int>{-1, 3, 5, -1, 9, 11, 13, -1, 17, -1}));
  double slope = 0, intercept = 0, variance = 0;
  ASSERT_EQ(a.LinearRegress_StdOutliers_Iteratively(few.data(), 10, slope, intercept, count, variance), 0);
  EXPECT_NEAR(slope, 2.0, 1e-12);
  EXPECT_NEAR(intercept, 1.0, 1e-12);
}

TEST(ScanBedSkewEstimation, OutlierLoopAndSlope) {
  Analysis at75;
  // Nine samples of y = 2x + 1 (below the discontinuity check) and one far
  // off: the first pass rejects it, the second rejects nothing.
  std::vector<int> p;
  for (int i = 0; i < 9; ++i) p.push_back(2 * i + 1);
  p[4] = 60;
  double slope = 0, intercept = 0, variance = 0;
  int count = 0;
  ASSERT_EQ(at75.a.LinearRegress_StdOutliers_Iteratively(p.data(), 9, slope, intercept, count, variance), 0);
  EXPECT_EQ(count, 8);
  EXPECT_EQ(p[4], -1);
  EXPECT_NEAR(slope, 2.0, 1e-12);
  EXPECT_NEAR(intercept, 1.0, 1e-12);
  EXPECT_NEAR(variance, 0.5 / 3.8416, 1e-12);  // an exact line: the floor
}

TEST(ScanBedSkewEstimation, DiscontinuitiesMarkJumpsAndTheShorterSideOfAStep) {
  Analysis at75;  // u = 2: jumps over 4 between neighbours; w = 10
  // A raw jump: the samples beyond it form the shorter run and go.
  std::vector<int> p(40, 10);
  for (int i = 30; i < 40; ++i) p[i] = 40;
  int count = 0;
  ASSERT_EQ(at75.a.CheckForDiscontinuities(p.data(), 40, count), 0);
  EXPECT_EQ(p[0], 10);
  EXPECT_EQ(p[35], -1);
  EXPECT_GE(count, 20);
  EXPECT_LT(count, 30);

  // A gentle step (2 a sample over 10 samples) inside a run of 60: no
  // jump test fires, the step test cuts off the shorter flat side.
  std::vector<int> s;
  for (int i = 0; i < 15; ++i) s.push_back(10);
  for (int i = 0; i < 10; ++i) s.push_back(12 + 2 * i);
  while (s.size() < 60) s.push_back(30);
  ASSERT_EQ(at75.a.CheckForDiscontinuities(s.data(), 60, count), 0);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(s[i], -1) << i;
  for (int i = 30; i < 60; ++i) EXPECT_EQ(s[i], 30) << i;
  EXPECT_GE(count, 30);
}

TEST(ScanBedSkewEstimation, EdgeEstimatorOnTurnedRectangles) {
  // Each pad has a margin of 20 around the rectangle, so the edge weights
  // (about k² / pad side) fall short of the pad-based reliability threshold
  // for the smaller shapes.
  struct Case {
    double w, h, degrees;
    bool estimated, reliable;
  };
  const Case cases[] = {
      {240, 160, 2.0, true, true},  {240, 160, -2.0, true, true},  {160, 240, 3.0, true, true},
      {90, 60, -1.5, true, false},  // weight above the resolution, below 0.7 × (W + H)
      {60, 40, 2.0, false, false},  // total weight below the resolution: no skew
  };
  for (const Case& c : cases) {
    Analysis at75;
    Pad pad = TurnedRectangle(static_cast<int>(c.w + 40), static_cast<int>(c.h + 40), c.w, c.h, c.degrees * kDegree);
    double skew = 99;
    bool reliable = !c.reliable;
    ASSERT_EQ(at75.a.DetermineSkewAngleOfScratchpad(pad.data(), pad.width, pad.height, skew, reliable), 0);
    EXPECT_EQ(reliable, c.reliable) << c.w << "x" << c.h << " at " << c.degrees;
    if (c.estimated) {
      EXPECT_NEAR(skew / kDegree, c.degrees, 0.25) << c.w << "x" << c.h;
    } else {
      EXPECT_EQ(skew, 0.0);
    }
  }
}

TEST(ScanBedSkewEstimation, EdgeEstimatorDegenerateAndSymmetricPads) {
  Analysis at75;
  double skew = 5;
  bool reliable = true;
  Pad empty(30, 20);
  ASSERT_EQ(at75.a.DetermineSkewAngleOfScratchpad(empty.data(), 30, 20, skew, reliable), 0);
  EXPECT_EQ(skew, 0.0);
  EXPECT_FALSE(reliable);
  reliable = true;
  ASSERT_EQ(at75.a.DetermineSkewAngleOfScratchpad(empty.data(), 0, 20, skew, reliable), 0);
  EXPECT_TRUE(reliable) << "a pad without pixels leaves the flag alone";

  // One row: only the horizontal edges carry the estimate.
  Pad row(120, 1);
  row.Box(10, 0, 110, 1);
  int weight = 0, mask = 0, bottom = 0, top = 0, left = 0, right = 0;
  ASSERT_EQ(at75.a.DeterminePrioritizedSkewAngleOfScratchpad(row.data(), 120, 1, skew, weight, mask, bottom, top, left,
                                                            right, true),
            0);
  EXPECT_EQ(skew, 0.0);
  EXPECT_EQ(mask, 8 | 4);
  EXPECT_GT(top, 50);

  // Symmetric about the diagonal, with slanted top and left edges: the
  // horizontal and vertical weights tie, all four edges are averaged, and
  // the slants cancel. Either pair alone would give ±2.9 degrees.
  Pad diag(64, 64);
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 60; ++x)
      if (y >= 0.05 * x + 5 && x >= 0.05 * y + 5) diag.at(x, y) = 1;
  ASSERT_EQ(at75.a.DeterminePrioritizedSkewAngleOfScratchpad(diag.data(), 64, 64, skew, weight, mask = 0, bottom, top,
                                                            left, right, true),
            0);
  EXPECT_EQ(top, left);
  EXPECT_EQ(mask, 15);
  EXPECT_NEAR(skew, 0.0, 1e-12);
}

TEST(ScanBedSkewEstimation, DisagreeingOppositeEdges) {
  // A slanted top (3 degrees) over a flat bottom, both spanning the pad:
  // they disagree but weigh alike, so both count. With the bottom covering
  // only a third of the width, it weighs less than half the top and goes.
  auto shape = [](int bottomEnd) {
    Pad pad(220, 120);
    const double s = std::tan(3 * kDegree);
    for (int x = 0; x < 200; ++x) {
      const int top = static_cast<int>(20 + s * x);
      const int end = x < bottomEnd ? 100 : 60;
      for (int y = top; y < end; ++y) pad.at(x, y) = 1;
    }
    return pad;
  };
  Analysis at75;
  double full = 0, partial = 0;
  bool reliable = false;
  Pad both = shape(200), weak = shape(60);
  ASSERT_EQ(at75.a.DetermineSkewAngleOfScratchpad(both.data(), 220, 120, full, reliable), 0);
  ASSERT_EQ(at75.a.DetermineSkewAngleOfScratchpad(weak.data(), 220, 120, partial, reliable), 0);
  EXPECT_NEAR(full / kDegree, 1.5, 0.3);
  EXPECT_NEAR(partial / kDegree, 3.0, 0.3);
}

TEST(ScanBedSkewEstimation, PrioritizedEstimatorDropsBorderSamples) {
  Analysis at75;
  // A block whose bottom lies on the pad's lower border and is slanted
  // against its top: named as a bed edge, the bottom goes.
  Pad pad(200, 100);
  const double s = std::tan(2 * kDegree);
  for (int x = 0; x < 180; ++x)
    for (int y = static_cast<int>(30 + s * x); y < 100; ++y) pad.at(x + 10, y) = 1;
  double skew = 0;
  int weight = 0, mask = 8, bottom = 0, top = 0, left = 0, right = 0;
  ASSERT_EQ(at75.a.DeterminePrioritizedSkewAngleOfScratchpad(pad.data(), 200, 100, skew, weight, mask, bottom, top,
                                                            left, right, true),
            0);
  EXPECT_EQ(bottom, 0);
  EXPECT_EQ(mask & 8, 0);
  EXPECT_NEAR(skew / kDegree, 2.0, 0.25);
  EXPECT_EQ(weight, top + ((mask & 2) ? left : 0) + ((mask & 1) ? right : 0));
}

TEST(ScanBedSkewEstimation, CentroidEstimatorNeedsTwentyBlobs) {
  Analysis at75;
  // Blobs stepping 20 right and 1 down: every pair lies at atan(1/20),
  // 11 quarter degrees; smoothing spreads it over a plateau of 5 bins,
  // whose middle is the estimate.
  for (int count : {19, 20}) {
    Pad pad = Blobs(440, 40, count, 5, 5, 20, 1);
    double skew = 7.0;
    bool found = false;
    ASSERT_EQ(at75.a.FindSkewForAmorphousNonsolidRegion(pad.data(), 440, 40, skew, found), 0);
    EXPECT_EQ(found, count == 20);
    EXPECT_NEAR(skew, count == 20 ? 11 * 0.25 * kDegree : 7.0, 1e-12) << count;
    int weight = -1, horizontal = -1, vertical = -1;
    skew = 7.0;
    ASSERT_EQ(at75.a.FindPrioritizedSkewForAmorphousNonsolidRegion(pad.data(), 440, 40, skew, weight, horizontal,
                                                                  vertical),
              0);
    if (count == 19) {
      EXPECT_EQ(skew, 7.0);
      EXPECT_EQ(weight, 0);
    } else {
      EXPECT_NEAR(skew, 11 * 0.25 * kDegree, 1e-12);
      // Horizontal pairs only: the horizontal count dominates.
      EXPECT_EQ(horizontal, 2 * 440);
      EXPECT_EQ(vertical, 0);
      EXPECT_EQ(weight, 2 * 440);
    }
  }
  // Blobs further apart than twice the resolution are no near pairs: both
  // in-window counts stay 0 and the vertical test, made last, wins.
  Analysis at10(10);
  Pad far = Blobs(620, 30, 20, 5, 5, 30, 0);
  double skew = 7.0;
  int weight = -1, horizontal = -1, vertical = -1;
  ASSERT_EQ(at10.a.FindPrioritizedSkewForAmorphousNonsolidRegion(far.data(), 620, 30, skew, weight, horizontal,
                                                                vertical),
            0);
  EXPECT_EQ(skew, 0.0);
  EXPECT_EQ(horizontal, 0);
  EXPECT_EQ(vertical, 2 * 30);
  EXPECT_EQ(weight, 2 * 30);
}

TEST(ScanBedSkewEstimation, RankSumsAreDenseRanks) {
  Analysis at75;
  int extent[] = {5, 3, 3, 7};
  int width[] = {1, 1, 2, 0};
  double spread[] = {0.1, 0.1 + 5e-7, 0.3, 0.2};
  double topTwo[] = {0.5, 0.9, 0.9 - 5e-7, 0.1};
  int sums[4] = {-1, -1, -1, -1};
  ASSERT_EQ(at75.a.RankAllSkewEvaluationCandidatesBasedOnTextProjectionCharacteristics(sums, extent, width, spread,
                                                                                      topTwo, 4),
            0);
  EXPECT_EQ(sums[0], 1 + 1 + 0 + 1);
  EXPECT_EQ(sums[1], 0 + 1 + 0 + 0);
  EXPECT_EQ(sums[2], 0 + 2 + 2 + 0);
  EXPECT_EQ(sums[3], 2 + 0 + 1 + 2);
  int one[1] = {-1};
  at75.a.RankAllSkewEvaluationCandidatesBasedOnTextProjectionCharacteristics(one, extent, width, spread, topTwo, 1);
  EXPECT_EQ(one[0], -1);
}

TEST(ScanBedSkewEstimation, TextProjectionOfASlantedLine) {
  Analysis at75;
  // A 4-pixel-thick line of text slanted by atan(0.05): projected along its
  // own slant it is 4 lines wide; flat it smears over 9 or more.
  Pad pad(200, 30);
  for (int x = 0; x < 200; ++x)
    for (int d = 0; d < 4; ++d) pad.at(x, static_cast<int>(10 + 0.05 * x) + d) = 1;
  int extent = 0, width = 0, peaks = 0, flatWidth = 0;
  double spread = 0, topTwo = 0;
  ASSERT_EQ(at75.a.DetermineTextProjectionCharacteristicsForAGivenSkew(std::atan(0.05), extent, width, spread, topTwo,
                                                                       peaks, pad.data(), 200, 30, 0),
            0);
  EXPECT_LE(extent, 5);
  EXPECT_LE(width, 5);
  EXPECT_GT(topTwo, 1.5);
  ASSERT_EQ(at75.a.DetermineTextProjectionCharacteristicsForAGivenSkew(0.0, extent, flatWidth, spread, topTwo, peaks,
                                                                       pad.data(), 200, 30, 0),
            0);
  EXPECT_GE(extent, 13);
  EXPECT_GT(flatWidth, width);
  EXPECT_LT(topTwo, 1.0);
}

struct Kernel {
  Analysis at75;
  Pad source{300, 60}, mask{300, 60};
  ScanBedRegion* region = nullptr;
  Kernel(int w, int h, double slope, double storedSkew) {
    region = AnalysisCreate<ScanBedRegion>();
    region->xMin = 10;
    region->xMax = 10 + w;
    region->yMin = 5;
    region->yMax = 5 + h;
    region->skew = storedSkew;
    ScanBedAnalysis& a = at75.a;
    a.regions = AnalysisNew<ScanBedRegion*>(1);
    a.regions[0] = region;
    a.regionCount = 1;
    mask.Box(region->xMin, region->yMin, region->xMax, region->yMax);
    // Glyph-like blocks along a line of the given slope.
    for (int x = region->xMin; x < region->xMax; ++x) {
      if ((x / 6) % 4 == 3) continue;
      const int y = static_cast<int>(region->yMin + h / 2 - 3 + slope * (x - region->xMin - w / 2));
      for (int d = 0; d < 6; ++d)
        if (y + d >= region->yMin && y + d < region->yMax) source.at(x, y + d) = 1;
    }
  }
  ~Kernel() { ReleaseAnalysisList(at75.a.regions, at75.a.regionCount); }
  int Verify(bool& verified) {
    return at75.a.VerifyAccurateSkewEstimateForTextKernel(source.data(), mask.data(), 300, 60, verified);
  }
};

TEST(ScanBedSkewEstimation, TextKernelCheck) {
  bool verified = true;
  {  // no region at all
    Analysis at75;
    Pad p(10, 10);
    EXPECT_EQ(at75.a.VerifyAccurateSkewEstimateForTextKernel(p.data(), p.data(), 10, 10, verified), 0);
    EXPECT_FALSE(verified);
  }
  {  // 3:1 is no kernel
    Kernel k(150, 50, 0.04, 0.0);
    verified = true;
    EXPECT_EQ(k.Verify(verified), 0);
    EXPECT_FALSE(verified);
    EXPECT_EQ(k.region->skew, 0.0);
  }
  {  // the estimate agrees with the stored skew within a quarter degree
    Kernel k(240, 40, std::tan(1.0 * kDegree), 1.1 * kDegree);
    verified = true;
    EXPECT_EQ(k.Verify(verified), 0);
    EXPECT_FALSE(verified);
    EXPECT_EQ(k.region->skew, 1.1 * kDegree);
  }
  {  // a stored skew far off is replaced by a candidate near the line's
    Kernel k(240, 40, std::tan(3.0 * kDegree), -2.0 * kDegree);
    EXPECT_EQ(k.Verify(verified), 0);
    EXPECT_TRUE(verified);
    EXPECT_NEAR(k.region->skew / kDegree, 3.0, 0.6);
  }
}

TEST(ScanBedSkewEstimation, AllocationFailuresAreReported) {
  Pad blobs = Blobs(440, 40, 20, 5, 5, 20, 1);
  Pad rect = TurnedRectangle(120, 80, 80, 40, 2 * kDegree);
  FailEachAllocationInTurn([&](int) {
    Analysis at75;
    double skew = 0;
    bool found = false;
    return at75.a.FindSkewForAmorphousNonsolidRegion(blobs.data(), 440, 40, skew, found);
  });
  FailEachAllocationInTurn([&](int) {
    Analysis at75;
    double skew = 0;
    int w = 0, h = 0, v = 0;
    return at75.a.FindPrioritizedSkewForAmorphousNonsolidRegion(blobs.data(), 440, 40, skew, w, h, v);
  });
  FailEachAllocationInTurn([&](int) {
    Analysis at75;
    double skew = 0;
    bool reliable = false;
    return at75.a.DetermineSkewAngleOfScratchpad(rect.data(), 120, 80, skew, reliable);
  });
  FailEachAllocationInTurn([&](int k) {
    ResetAllocationFailureForTests();  // the fixture itself must be built
    Kernel kernel(240, 40, std::tan(3.0 * kDegree), -2.0 * kDegree);
    FailAllocationForTests(k);
    bool verified = false;
    return kernel.Verify(verified);
  });
}

}  // namespace

// The direction bin of a pair of centroids is the rounded quarter degrees of
// its arc tangent: on centroid offsets as the blobs give them (halves and
// thirds of pixels, up to a page at 300 dpi apart), on random ratios and on
// ratios a hair either side of every step, the table gives what the arc
// tangent gives.
TEST(ScanBedSkewEstimation, ThePairBinIsTheRoundedArcTangent) {
  using scanbed_detail::kQuarterDegreesPerRadian;
  auto exact = [&](double dx, double dy) {
    if (std::fabs(dx) < 1e-6 || std::fabs(dy) < 1e-6) return 180;
    const bool same = (dx > 0) == (dy > 0);
    const bool wide = std::fabs(dx) >= std::fabs(dy);
    const int q = ScanBedAnalysis::RoundedValue(
        std::atan(wide ? std::fabs(dy) / std::fabs(dx) : std::fabs(dx) / std::fabs(dy)) * kQuarterDegreesPerRadian);
    return same == wide ? 180 + q : 180 - q;
  };
  long checked = 0;
  for (int a = -600; a <= 600; a += 7)
    for (int b = -3300; b <= 3300; b += 11) {
      for (double f : {1.0, 0.5, 1.0 / 3.0}) {
        ASSERT_EQ(scanbed_detail::PairBin(a * f, b * f), exact(a * f, b * f)) << a * f << ", " << b * f;
        ASSERT_EQ(scanbed_detail::PairBin(b * f, a * f), exact(b * f, a * f)) << b * f << ", " << a * f;
        checked += 2;
      }
    }
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> ratio(0.0, 1.0);
  for (int i = 0; i < 200000; ++i) {
    const double t = ratio(random);
    ASSERT_EQ(scanbed_detail::QuarterDegreesOfRatio(t),
              ScanBedAnalysis::RoundedValue(std::atan(t) * kQuarterDegreesPerRadian))
        << t;
  }
  for (int k = 0; k < 180; ++k) {
    const double step = std::tan((k + 0.5) / kQuarterDegreesPerRadian);
    for (double t : {std::nextafter(step, 0.0), step, std::nextafter(step, 2.0), step * (1 - 1e-12),
                     step * (1 + 1e-12), step * (1 - 1e-8), step * (1 + 1e-8)})
      ASSERT_EQ(scanbed_detail::QuarterDegreesOfRatio(t),
                ScanBedAnalysis::RoundedValue(std::atan(t) * kQuarterDegreesPerRadian))
          << k << " " << t;
  }
  EXPECT_GT(checked, 100000);
}
