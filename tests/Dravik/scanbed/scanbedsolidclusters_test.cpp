#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Dravik/mapkit/AnalysisObjects.h"
#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"
#include "tests/Dravik/fixtures/AllocationFailures.h"
#include "tests/Dravik/fixtures/BedPainter.h"
#include "tests/Dravik/fixtures/ScanBedMaps.h"
#include "tests/Dravik/scanbed/SegmentRegions.h"

namespace {

using dravik_test::BedPainter;
using dravik_test::FailEachAllocationInTurn;
using dravik_test::SetOutline;
using dravik_test::SetRectangle;

// A primitive: its outline and flags.
struct Spec {
  std::vector<int> xs, ys;  // closed outline
  int background = 0;
  int solid = 1;
  int parent = 0;
  int level = -1;
  int outlining = 0;
};

Spec Rect(int l, int t, int r, int b, int solid = 1) {
  Spec s;
  s.xs = {l, r, r, l, l};
  s.ys = {t, t, b, b, t};
  s.solid = solid;
  return s;
}

Spec Background(int l, int t, int r, int b, int parent, int level) {
  Spec s = Rect(l, t, r, b);
  s.background = 1;
  s.parent = parent;
  s.level = level;
  return s;
}

// An L of two bars: a vertical one at the left, a horizontal one along the
// bottom (7 vertices with the closing one).
Spec Ell(int l, int t, int r, int b, int thick) {
  Spec s;
  s.xs = {l, l + thick, l + thick, r, r, l, l};
  s.ys = {t, t, b - thick, b - thick, b, b, t};
  return s;
}

// An analysis of a width x height bed at `dpi` holding the primitives, the
// first `traced` of them backgrounds.
struct Bed {
  ScanBedAnalysis a;
  Bed(int width, int height, int dpi, const std::vector<Spec>& specs, int traced) {
    a.columns = width;
    a.rows = height;
    a.xResolution = a.yResolution = dpi;
    a.regionPrimitiveCapacity = 500;
    a.regionPrimitives = AnalysisNew<RegionPrimitive*>(500);
    for (int i = 0; i < 500; ++i) a.regionPrimitives[i] = nullptr;
    for (const Spec& s : specs) {
      RegionPrimitive* p = AnalysisCreate<RegionPrimitive>();
      SetOutline(*p, s.xs, s.ys, height, width);
      p->isBackground = s.background;
      p->solid = s.solid;
      p->parentIndex = s.parent;
      p->backgroundLevel = s.level;
      p->isOutlining = s.outlining;
      a.regionPrimitives[a.regionPrimitiveCount++] = p;
    }
    a.backgroundPrimitiveIndex = traced;
  }
  ~Bed() {
    for (int i = 0; i < a.regionPrimitiveCount; ++i) AnalysisDestroy(a.regionPrimitives[i]);
    a.regionPrimitiveCount = 0;
  }
  RegionPrimitive& P(int i) { return *a.regionPrimitives[i]; }
  int Count() const { return a.regionPrimitiveCount; }
  // Every survivor's segments sum to its size and lie in its box.
  void ExpectConsistent() {
    ASSERT_LE(a.backgroundPrimitiveIndex, Count());
    for (int i = 0; i < Count(); ++i) {
      RegionPrimitive& p = P(i);
      long sum = 0;
      for (int y = 0; y < a.rows; ++y) {
        const int b = y == 0 ? 0 : p.scanLineRowEnds[y - 1];
        for (int k = b; k + 1 < p.scanLineRowEnds[y]; k += 2) {
          sum += p.scanLineXValues[k + 1] - p.scanLineXValues[k];
          EXPECT_GE(y, p.yMin);
          EXPECT_LT(y, p.yMax);
        }
      }
      EXPECT_EQ(sum, p.sizeInPixels) << "primitive " << i;
    }
  }
};

// Page background 0 and a band background 1 on it (the uniform part of a
// photo), then the solid pieces.
std::vector<Spec> Photo(std::vector<Spec> pieces) {
  std::vector<Spec> s = {Background(0, 0, 1000, 1000, 0, 0), Background(100, 100, 700, 700, 0, 3)};
  s.insert(s.end(), pieces.begin(), pieces.end());
  return s;
}

TEST(ScanBedSolidClusters, NothingToMerge) {
  struct Case {
    const char* what;
    std::vector<Spec> specs;
    int traced;
  };
  const std::vector<Case> cases = {
      {"no primitive", {}, 0},
      {"one primitive", {Ell(10, 10, 90, 90, 10)}, 0},
      // Two traced backgrounds and nothing behind them: phase A has no
      // candidate, and backgrounds seed nothing.
      {"only backgrounds", {Background(0, 0, 200, 200, 0, 0), Background(20, 20, 120, 120, 0, 2)}, 2},
      // A piece lying wholly in its overlap with the band is left alone.
      {"piece wholly inside the band", Photo({Rect(200, 200, 300, 300)}), 2},
      // Plain rectangles seed no cluster even when they touch.
      {"touching rectangles", {Rect(10, 10, 50, 50), Rect(52, 10, 90, 50)}, 0},
  };
  for (const Case& c : cases) {
    Bed bed(1000, 1000, 300, c.specs, c.traced);
    std::vector<int> sizes;
    for (int i = 0; i < bed.Count(); ++i) sizes.push_back(bed.P(i).sizeInPixels);
    ASSERT_EQ(bed.a.GenerateSolidClusteredRegions(), 0) << c.what;
    ASSERT_EQ(bed.Count(), static_cast<int>(c.specs.size())) << c.what;
    for (int i = 0; i < bed.Count(); ++i) {
      EXPECT_EQ(bed.P(i).sizeInPixels, sizes[i]) << c.what;
      EXPECT_EQ(bed.P(i).isOutlining, 0) << c.what;
    }
    EXPECT_EQ(bed.a.backgroundPrimitiveIndex, c.traced) << c.what;
  }
}

TEST(ScanBedSolidClusters, SubstantialOverlapWithTheBand) {
  // At 300 dpi one square inch is 90,000 pixels: an overlap of 9,000 pixels
  // is substantial whatever the sizes, else 5 % of either primitive is.
  // Band: 600 x 600 (5 % = 18,000). Tall piece: 400 x 600 (5 % = 12,000).
  // Small piece: 100 x 100 (5 % = 500).
  struct Case {
    const char* what;
    Spec piece;
    bool absorbed;
  };
  const Case cases[] = {
      {"9,000 pixels", Rect(685, 100, 1000, 700), true},  // 15 columns of 600
      {"8,400 pixels", Rect(686, 100, 1000, 700), false},
      {"5 % of the piece", Rect(695, 300, 795, 400), true},  // 5 columns of 100
      {"4 % of the piece", Rect(696, 300, 796, 400), false},
  };
  for (const Case& c : cases) {
    Bed bed(1000, 1000, 300, Photo({c.piece}), 2);
    ASSERT_EQ(bed.a.GenerateSolidClusteredRegions(), 0) << c.what;
    bed.ExpectConsistent();
    EXPECT_EQ(bed.Count(), c.absorbed ? 2 : 3) << c.what;
    RegionPrimitive& band = bed.P(1);
    EXPECT_EQ(band.isOutlining, c.absorbed ? 1 : 0) << c.what;
    if (!c.absorbed) continue;
    EXPECT_EQ(band.isBackground, 0) << c.what;
    EXPECT_EQ(band.solid, 1) << c.what;
    EXPECT_EQ(band.xMax, c.piece.xs[1]) << c.what;
    EXPECT_EQ(band.backgroundLevel, 0) << c.what;  // the level of the page it lies on
    EXPECT_EQ(bed.a.backgroundPrimitiveIndex, 2) << c.what;
  }
}

TEST(ScanBedSolidClusters, AbsorbedPhotoIsTheBackgroundOfWhatLiesInside) {
  // The band (1) absorbs the piece reaching out to the right (4) and with it
  // the text (5) lying on the piece; a traced background (2) inside the
  // band then lies on the merged photo. A piece off the photo (3) stays, and
  // the primitives after the removals (6, 7) still name what they lay on.
  std::vector<Spec> specs = Photo({});
  specs.push_back(Background(200, 200, 300, 300, 1, 5));  // 2
  specs.push_back(Rect(800, 800, 900, 900));             // 3
  specs.push_back(Rect(650, 300, 900, 500));             // 4
  specs.push_back(Rect(720, 350, 780, 380, 0));          // 5
  Spec later = Rect(850, 50, 950, 90, 0);
  later.parent = 3;
  specs.push_back(later);  // 6
  Spec onLater = Rect(860, 60, 900, 80, 0);
  onLater.parent = 6;
  specs.push_back(onLater);  // 7
  Bed bed(1000, 1000, 300, specs, 3);
  ASSERT_EQ(bed.a.GenerateSolidClusteredRegions(), 0);
  bed.ExpectConsistent();
  ASSERT_EQ(bed.Count(), 6);
  RegionPrimitive& photo = bed.P(1);
  EXPECT_EQ(photo.isOutlining, 1);
  EXPECT_EQ(photo.xMin, 100);
  EXPECT_EQ(photo.xMax, 900);
  EXPECT_EQ(photo.sizeInPixels, 600 * 600 + 200 * 200);
  EXPECT_EQ(bed.P(2).parentIndex, 1);
  EXPECT_EQ(bed.P(3).xMin, 800);
  EXPECT_EQ(bed.P(4).xMin, 850);
  EXPECT_EQ(bed.P(4).parentIndex, 3);  // the piece it names kept its index
  EXPECT_EQ(bed.P(5).parentIndex, 4);  // renumbered with the primitive it lies on
}

TEST(ScanBedSolidClusters, DetailedSeedGathersWhatTouchesIt) {
  // At 300 dpi the reach is 8, so partners within 7 pixels appose, and a
  // speck is under 24 pixels both ways. The seed is an L of 1000 x 1000 with
  // bars of 80 (153,600 pixels; 1 % is 1,536), its row-convex shape its own
  // bars; the vertical bar covers x 100 ... 179.
  struct Case {
    const char* what;
    Spec partner;
    bool taken;
  };
  const Case cases[] = {
      // Specks are taken without any overlap test.
      {"speck 23 x 23, 7 pixels off", Rect(187, 300, 210, 323, 0), true},
      {"speck 23 x 23, 8 pixels off", Rect(188, 300, 211, 323, 0), false},
      {"23 x 24, 7 pixels off", Rect(187, 300, 210, 324, 0), false},
      // Solid fragments are taken when their rows touch the seed's.
      {"solid fragment touching the bar", Rect(180, 300, 260, 400), true},
      {"solid fragment 3 pixels off", Rect(183, 300, 260, 400), false},
      // Text: 0.2 of it on the row-convex shape, or apposed with more than
      // half inside the seed's box.
      {"text 20 % on the bar", Rect(20, 300, 120, 400, 0), true},
      {"text 19 % on the bar", Rect(19, 300, 119, 400, 0), false},
      {"text touching the bar inside the box", Rect(180, 300, 400, 400, 0), true},
      {"text touching the bar outside the box", Rect(40, 300, 100, 400, 0), false},
  };
  for (const Case& c : cases) {
    Bed bed(1200, 1200, 300, {Background(0, 0, 1200, 1200, 0, 0), Ell(100, 100, 1100, 1100, 80), c.partner}, 1);
    ASSERT_EQ(bed.a.GenerateSolidClusteredRegions(), 0) << c.what;
    bed.ExpectConsistent();
    ASSERT_EQ(bed.Count(), c.taken ? 2 : 3) << c.what;
    RegionPrimitive& seed = bed.P(1);
    EXPECT_EQ(seed.solid, 1) << c.what;
    EXPECT_EQ(seed.isBackground, 0) << c.what;
    if (c.taken) EXPECT_GT(seed.sizeInPixels, 153600) << c.what;
    else EXPECT_EQ(seed.sizeInPixels, 153600) << c.what;
  }
}

TEST(ScanBedSolidClusters, TwoFragmentsBecomeOneSolidPrimitive) {
  // A fragment touching the vertical bar in half its rows (3 pixels off in
  // the others, smeared shut) and one touching the foot on the right; the
  // text far off stays. The bars cover 30,400 pixels.
  Spec stepped;
  stepped.xs = {140, 200, 200, 143, 143, 140, 140};
  stepped.ys = {150, 150, 250, 250, 200, 200, 150};
  Bed bed(600, 600, 300,
          {Background(0, 0, 600, 600, 0, 0), Ell(100, 100, 500, 500, 40), stepped, Rect(500, 465, 560, 495),
           Rect(10, 10, 30, 30, 0)},
          1);
  ASSERT_EQ(bed.a.GenerateSolidClusteredRegions(), 0);
  bed.ExpectConsistent();
  ASSERT_EQ(bed.Count(), 3);
  RegionPrimitive& seed = bed.P(1);
  EXPECT_EQ(seed.xMin, 100);
  EXPECT_EQ(seed.xMax, 560);
  EXPECT_EQ(seed.sizeInPixels, 30400 + 60 * 100 + 60 * 30);
  EXPECT_EQ(bed.P(2).xMin, 10);
  EXPECT_EQ(bed.a.backgroundPrimitiveIndex, 1);
}

// A painted bed taken through the maps and region-primitive generation, as
// segmentation hands it to the clustering.
struct Generated {
  ScanBedAnalysis a;
  Generated(BedPainter& bed, int dpi) {
    EXPECT_EQ(dravik_test::MapPaintedBed(a, bed, dpi), 0);
    a.regionPrimitiveCapacity = 500;
    a.regionPrimitives = AnalysisNew<RegionPrimitive*>(500);
    for (int i = 0; i < 500; ++i) a.regionPrimitives[i] = nullptr;
    EXPECT_EQ(a.GenerateRegionPrimitives(), 0);
  }
  ~Generated() {
    for (int i = 0; i < a.regionPrimitiveCount; ++i) AnalysisDestroy(a.regionPrimitives[i]);
    a.regionPrimitiveCount = 0;
  }
  RegionPrimitive& P(int i) { return *a.regionPrimitives[i]; }
  int Count() const { return a.regionPrimitiveCount; }
  // The first primitive whose box is exactly the one given, or -1.
  int WithBox(int l, int t, int r, int b) {
    for (int i = 0; i < Count(); ++i)
      if (P(i).xMin == l && P(i).yMin == t && P(i).xMax == r && P(i).yMax == b) return i;
    return -1;
  }
};

// Where photographs are painted: at whole inches, on the foxel grid, and at
// an odd offset off it.
struct Placement {
  int dpi;
  double left, top;
};
const Placement kPlacements[] = {{150, 1.0, 1.0}, {300, 1.0, 1.0}, {150, 0.87, 1.13}, {300, 0.87, 1.13}};

// A photograph paints continuous tone: a colour with a seeded texture.
void Photo(BedPainter& bed, int l, int t, int r, int b, dravik_test::Rgb c, int amplitude = 40) {
  bed.Rect(l, t, r, b, c).Texture(l, t, r, b, amplitude);
}

TEST(ScanBedSolidClusters, PaintedLandscapeBecomesOneOutliningPhoto) {
  // A 4 x 4 inch landscape on a white page: a uniform sky over textured
  // ground, two trees rising from the ground into the sky, and a uniform
  // cloud in the sky with a bird in it. Generation traces the sky and the
  // cloud as band backgrounds on the page (the trees and the bird keep them
  // from being plain patches of the page) and straightens the sky to its
  // rectangle, which the trees reach into; the ground with its trees is a
  // solid piece. The sky absorbs the ground, trees and bird and becomes the
  // one solid outlining photo; the cloud then lies on it.
  for (const Placement& at : kPlacements) {
    SCOPED_TRACE(testing::Message() << at.dpi << " dpi at " << at.left);
    auto in = [&](double v) { return static_cast<int>(v * at.dpi); };
    auto X = [&](double v) { return in(at.left + v); };
    auto Y = [&](double v) { return in(at.top + v); };
    BedPainter bed(in(6), in(6), 250, 7);
    bed.Rect(X(0), Y(0), X(4), Y(4), {170, 170, 170});
    Photo(bed, X(0), Y(2.5), X(4), Y(4), {90, 90, 90});
    Photo(bed, X(0.6), Y(1.3), X(1.0), Y(2.5), {70, 90, 60}, 30);
    Photo(bed, X(2.7), Y(1.7), X(3.0), Y(2.5), {70, 90, 60}, 30);
    bed.Rect(X(1.5), Y(0.3), X(2.7), Y(1.2), {215, 215, 215});
    Photo(bed, X(2.0), Y(0.55), X(2.35), Y(0.9), {40, 40, 40}, 30);
    Generated g(bed, at.dpi);
    const int traced = g.a.backgroundPrimitiveIndex;
    ASSERT_EQ(traced, 3);
    const int sky = g.WithBox(X(0), Y(0), X(4), Y(2.5));
    const int cloud = g.WithBox(X(1.5), Y(0.3), X(2.7), Y(1.2));
    ASSERT_GT(sky, 0);
    ASSERT_GT(cloud, 0);
    ASSERT_LT(sky, traced);
    ASSERT_LT(cloud, traced);
    EXPECT_GT(g.P(sky).backgroundLevel, 0);
    EXPECT_EQ(g.P(sky).vertexCount, 5);
    // The ground reaches up into the sky's rectangle and below it.
    bool reaching = false;
    for (int j = traced; j < g.Count(); ++j) {
      const RegionPrimitive& p = g.P(j);
      if (p.solid == 1 && p.yMin < Y(2.5) && p.yMax > Y(2.5) && p.xMax - p.xMin >= in(3.9)) reaching = true;
    }
    ASSERT_TRUE(reaching);

    ASSERT_EQ(g.a.GenerateSolidClusteredRegions(), 0);
    ASSERT_EQ(g.Count(), traced);
    EXPECT_EQ(g.a.backgroundPrimitiveIndex, traced);
    const RegionPrimitive& photo = g.P(sky);
    EXPECT_EQ(photo.isBackground, 0);
    EXPECT_EQ(photo.solid, 1);
    EXPECT_EQ(photo.isOutlining, 1);
    EXPECT_EQ(photo.backgroundLevel, 0);  // the page's
    EXPECT_EQ(photo.vertexCount, 5);
    EXPECT_EQ(g.WithBox(X(0), Y(0), X(4), Y(4)), sky);
    EXPECT_EQ(photo.sizeInPixels, (X(4) - X(0)) * (Y(4) - Y(0)));
    EXPECT_EQ(g.P(cloud).isBackground, 1);
    EXPECT_EQ(g.P(cloud).parentIndex, sky);
  }
}

TEST(ScanBedSolidClusters, PaintedUShapedPhotoGathersItsFragments) {
  // A U-shaped photograph (two arms on a base, 4 x 3.5 inches) with two
  // pieces of it in its opening, cut off by white gutters that open onto
  // the page. Generation traces the U and the two pieces as three solid
  // primitives. Gutters within the reach (d1 - 1: 3 pixels at 150 dpi, 7 at
  // 300) are smeared shut and the U takes both pieces; a tenth of an inch
  // keeps them apart. (Solid outlines are fitted to their pixels on the
  // right and at the bottom only, so on the left and top they may keep up
  // to a foxel cell of gutter: a gutter just over the reach is not enough.)
  for (const Placement& at : kPlacements) {
    const int reach = at.dpi == 150 ? 3 : 7;
    for (const int gutter : {reach - 1, at.dpi / 10}) {
      SCOPED_TRACE(testing::Message() << at.dpi << " dpi at " << at.left << ", gutter " << gutter);
      auto in = [&](double v) { return static_cast<int>(v * at.dpi); };
      auto X = [&](double v) { return in(at.left + v); };
      auto Y = [&](double v) { return in(at.top + v); };
      BedPainter bed(in(6), in(6), 250, 5);
      Photo(bed, X(0), Y(0), X(1.0), Y(3.5), {90, 90, 90});
      Photo(bed, X(3.0), Y(0), X(4.0), Y(3.5), {90, 90, 90});
      Photo(bed, X(1.0), Y(2.5), X(3.0), Y(3.5), {90, 90, 90});
      Photo(bed, X(1.0) + gutter, Y(0.4), X(3.0) - gutter, Y(1.3), {110, 80, 70});
      Photo(bed, X(1.0) + gutter, Y(1.5), X(3.0) - gutter, Y(2.5) - gutter, {70, 80, 110});
      Generated g(bed, at.dpi);
      ASSERT_EQ(g.a.backgroundPrimitiveIndex, 1);
      ASSERT_EQ(g.Count(), 4);
      int seed = -1;
      long pieces = 0;
      for (int i = 1; i < 4; ++i) {
        ASSERT_EQ(g.P(i).solid, 1);
        ASSERT_EQ(g.P(i).isBackground, 0);
        if (g.P(i).vertexCount > 5) {
          ASSERT_EQ(seed, -1);
          seed = i;
        } else {
          pieces += g.P(i).sizeInPixels;
        }
      }
      ASSERT_NE(seed, -1);
      const int seedSize = g.P(seed).sizeInPixels;
      EXPECT_EQ(g.WithBox(X(0), Y(0), X(4), Y(3.5)), seed);

      ASSERT_EQ(g.a.GenerateSolidClusteredRegions(), 0);
      EXPECT_EQ(g.a.backgroundPrimitiveIndex, 1);
      if (gutter > reach) {
        EXPECT_EQ(g.Count(), 4);
        EXPECT_EQ(g.P(seed).sizeInPixels, seedSize);
        continue;
      }
      ASSERT_EQ(g.Count(), 2);
      const RegionPrimitive& photo = g.P(1);
      EXPECT_EQ(photo.solid, 1);
      EXPECT_EQ(photo.isBackground, 0);
      EXPECT_EQ(photo.isOutlining, 0);
      EXPECT_EQ(g.WithBox(X(0), Y(0), X(4), Y(3.5)), 1);
      // The pieces and the gutters between them and the U are its own now.
      EXPECT_GT(photo.sizeInPixels, seedSize + pieces);
      EXPECT_LT(photo.sizeInPixels, (X(4) - X(0)) * (Y(3.5) - Y(0)));
    }
  }
}

TEST(ScanBedSolidClusters, SeventyFiveDpiReachesOnePixel) {
  // d1 = 2, d2 = 6: a speck of 5 x 5 one pixel off the bar apposes, one two
  // pixels off does not.
  for (const int gap : {1, 2}) {
    Bed bed(200, 200, 75,
            {Background(0, 0, 200, 200, 0, 0), Ell(20, 20, 180, 180, 20), Rect(40 + gap, 60, 45 + gap, 65, 0)}, 1);
    ASSERT_EQ(bed.a.GenerateSolidClusteredRegions(), 0);
    EXPECT_EQ(bed.Count(), gap == 1 ? 2 : 3) << gap;
  }
}

TEST(ScanBedSolidClusters, OutlineOfFourVerticesOrFewerCoversNothing) {
  Bed bed(50, 40, 100, {Rect(5, 5, 20, 20)}, 0);
  RegionPrimitive& p = bed.P(0);
  std::vector<unsigned char> pad(50 * 40, 0);
  ASSERT_EQ(bed.a.RebuildRegionPrimitiveFromScratchpad(&p, pad.data(), 0), 0);
  EXPECT_EQ(p.vertexCount, 0);
  EXPECT_EQ(p.xVertices, nullptr);
  EXPECT_EQ(p.sizeInPixels, 0);
  ASSERT_NE(p.scanLineRowEnds, nullptr);
  EXPECT_EQ(p.scanLineRowEnds[39], 0);
  // The polygon and segment routines see nothing.
  int xs[5] = {0, 50, 50, 0, 0}, ys[5] = {0, 0, 40, 40, 0};
  EXPECT_EQ(bed.a.PolygonIsInsidePolygon(xs, ys, 5, p.xVertices, p.yVertices, p.vertexCount), 0);
  int size = -1;
  EXPECT_EQ(bed.a.CalculateSizeInPixels(p.scanLineRowEnds, 50, 40, p.scanLineXValues, size), 0);
  EXPECT_EQ(size, 0);
  // Both steps pass over it.
  Bed two(50, 40, 100, {Rect(5, 5, 20, 20), Rect(25, 5, 40, 20, 0)}, 0);
  ASSERT_EQ(two.a.RebuildRegionPrimitiveFromScratchpad(&two.P(0), pad.data(), 0), 0);
  EXPECT_EQ(two.a.GenerateSolidClusteredRegions(), 0);
  EXPECT_EQ(two.a.GenerateNonsolidClusteredRegions(), 0);
}

TEST(ScanBedSolidClusters, BackgroundRingsAndEmptyPrimitivesEndCleanly) {
  // Backgrounds naming each other, a zero-area box, a piece of no pixels,
  // and primitives without segments or outline (solid and not), whose
  // parents lie outside the list.
  std::vector<Spec> specs = {Background(0, 0, 300, 300, 1, 0), Background(10, 10, 290, 290, 0, 2),
                             Ell(20, 20, 200, 200, 20),          Rect(30, 30, 30, 60),
                             Rect(40, 40, 60, 60),               Rect(50, 50, 70, 70),
                             Rect(60, 60, 80, 80, 0)};
  Bed bed(300, 300, 300, specs, 2);
  AnalysisFree(bed.P(4).scanLineXValues);
  bed.P(4).scanLineXValues = nullptr;
  for (int y = 0; y < 300; ++y) bed.P(4).scanLineRowEnds[y] = 0;
  bed.P(4).sizeInPixels = 0;
  for (int i : {5, 6}) {
    RegionPrimitive& p = bed.P(i);
    for (int32_t** array : {&p.xVertices, &p.yVertices, &p.scanLineRowEnds, &p.scanLineXValues}) {
      AnalysisFree(*array);
      *array = nullptr;
    }
    p.vertexCount = 0;
    p.scanLineXCount = 0;
    p.parentIndex = i == 5 ? 77 : -3;
  }
  EXPECT_EQ(bed.a.GenerateSolidClusteredRegions(), 0);
  EXPECT_LE(bed.a.backgroundPrimitiveIndex, bed.Count());
  EXPECT_EQ(bed.a.GenerateNonsolidClusteredRegions(), 0);
  EXPECT_LE(bed.a.backgroundPrimitiveIndex, bed.Count());
}

TEST(ScanBedSolidClusters, MemoryThatCannotBeHadFails) {
  const int k = FailEachAllocationInTurn([](int k) {
    ResetAllocationFailureForTests();
    std::vector<Spec> specs = Photo({Rect(650, 300, 900, 500), Rect(720, 350, 780, 380, 0)});
    specs.push_back(Ell(100, 750, 400, 950, 30));
    specs.push_back(Rect(130, 800, 160, 830));
    Bed bed(1000, 1000, 300, specs, 2);
    FailAllocationForTests(k);
    const int result = bed.a.GenerateSolidClusteredRegions();
    ResetAllocationFailureForTests();
    if (result == 0) {
      EXPECT_EQ(bed.Count(), 3);
    } else {
      EXPECT_EQ(result, -1);
      EXPECT_EQ(bed.a.status, -1);
    }
    return result;
  });
  EXPECT_GT(k, 3);
}

}  // namespace
