// Drawings and photos squared off to their rotated rectangles, the colour
// test of a photo's uncovered part, and photo clusters made one composite.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "tests/Dravik/scanbed/PaintedRegionLists.h"
#include "tests/Dravik/scanbed/SegmentedPages.h"
#include "tests/Dravik/scanbed/ShapingLists.h"
#include "tests/Dravik/scanbed/ShapingPages.h"

namespace {

using dravik_test::ShapingBed;

// An upright rectangle left ... right × top ... bottom with an extra vertex
// in the middle of its top edge: six vertices, so it is not already a
// rectangle of five, yet it is a clean rectangle to the edge fits.
std::vector<int> SixX(int l, int r) { return {l, (l + r) / 2, r, r, l}; }
std::vector<int> SixY(int t, int b) { return {t, t, t, b, b}; }

dravik_test::RegionSpec SixVertexRect(dravik_test::RegionList& list, int l, int t, int r, int b) {
  return list.Polygon(SixX(l, r), SixY(t, b));
}

TEST(ScanBedPhotoShaping, DrawingsSquaredOffFromSixtyPercent) {
  struct Case {
    const char* what;
    double fill;  // share of the rectangle the drawing's size claims
    int blackAndWhite;
    bool squared;
  };
  const Case cases[] = {
      {"60 % scores 0.8, raised to 0.975", 0.60, 0, true},
      {"59 % scores below 0.8", 0.59, 0, false},
      {"full", 1.0, 0, true},
      {"a rule is never squared off", 1.0, 2, false},
  };
  for (const Case& c : cases) {
    ShapingBed bed(400, 300);
    bed.list.Rect(0, 0, 400, 300).Background();
    dravik_test::RegionSpec d = SixVertexRect(bed.list, 100, 100, 300, 200).Type(DRAWING).OnBackground(0);
    d->sizeInPixels = static_cast<int>(c.fill * 20000 + 0.5);
    d->blackAndWhite = c.blackAndWhite;
    ASSERT_EQ(bed.a.RectangularizeAppropriatePhotoRegions(), 0) << c.what;
    const ScanBedRegion& r = *bed.a.regions[1];
    EXPECT_EQ(r.vertexCount, c.squared ? 5 : 6) << c.what;
    if (c.squared) {
      EXPECT_EQ(r.sizeInPixels, 20000) << c.what;
      EXPECT_EQ(r.xMin, 100) << c.what;
      EXPECT_EQ(r.xMax, 300) << c.what;
      EXPECT_EQ(r.yMin, 100) << c.what;
      EXPECT_EQ(r.yMax, 200) << c.what;
      EXPECT_EQ(r.scanLineRowEnds[299], r.scanLineXCount) << c.what;
    }
  }
}

TEST(ScanBedPhotoShaping, WhatKeepsARegionFromItsRectangle) {
  // A region of five vertices is never a candidate.
  {
    ShapingBed bed(400, 300);
    bed.list.Rect(0, 0, 400, 300).Background();
    bed.list.Polygon({100, 300, 250, 100}, {100, 100, 200, 200}).Type(DRAWING).OnBackground(0);
    bed.list.Polygon({100, 300, 250, 100}, {220, 220, 280, 280}).Type(PHOTO).OnBackground(0);
    ASSERT_EQ(bed.a.RectangularizeAppropriatePhotoRegions(), 0);
    EXPECT_EQ(bed.a.regions[1]->xVertices[2], 250);
    EXPECT_EQ(bed.a.regions[2]->xVertices[2], 250);
  }
  // A drawing or photo that is no rectangle keeps its outline and ends with
  // skew 0, the rectangularity test having rewritten it.
  for (SCANBED_REGION_TYPE type : {DRAWING, PHOTO}) {
    ShapingBed bed(400, 300);
    bed.list.Rect(0, 0, 400, 300).Background();
    bed.list.Polygon({100, 300, 300, 200, 200, 100}, {100, 100, 150, 150, 250, 250})
        .Type(type)
        .OnBackground(0)
        .Skew(0.03);
    ASSERT_EQ(bed.a.RectangularizeAppropriatePhotoRegions(), 0) << type;
    EXPECT_EQ(bed.a.regions[1]->vertexCount, 7) << type;
    EXPECT_EQ(bed.a.regions[1]->skew, 0.0) << type;
  }
  // An unrelated region under the rectangle keeps a full photo a polygon;
  // junk, a background, the photo's own background, an outlining region or
  // a hidden one does not.
  struct Case {
    const char* what;
    SCANBED_REGION_TYPE type;
    int hidden, outlining, onPhoto;
    bool squared;
  };
  const Case cases[] = {
      {"a larger drawing", DRAWING, 0, 0, 0, false}, {"junk", JUNK, 0, 0, 0, true},
      {"a background", BACKGROUND, 0, 0, 0, true},   {"hidden", DRAWING, 1, 0, 0, true},
      {"outlining", DRAWING, 0, 1, 0, true},
  };
  for (const Case& c : cases) {
    ShapingBed bed(400, 300);
    bed.list.Rect(0, 0, 400, 300).Background();
    SixVertexRect(bed.list, 100, 100, 300, 200).Type(PHOTO).OnBackground(0);
    // Larger than the photo, so never taken for a region inside it.
    bed.list.Rect(250, 20, 390, 290).Type(c.type).OnBackground(0).Hidden(c.hidden).Outlining(c.outlining);
    ASSERT_EQ(bed.a.RectangularizeAppropriatePhotoRegions(), 0) << c.what;
    EXPECT_EQ(bed.a.regions[1]->vertexCount, c.squared ? 5 : 6) << c.what;
  }
}

// The coverage table: a 600 × 600 photo rectangle (360000 pixels) whose
// size claims the share F, with regions inside it covering A pixels of it
// and claiming B pixels more (E = B / (A + B)).
TEST(ScanBedPhotoShaping, CoverageAndOutsideShareAtTheBandEdges) {
  struct Inside {
    int width, height;  // area A, inside the rectangle
    int extra;          // B
    SCANBED_REGION_TYPE type = DRAWING;
    int lines = 1;
  };
  struct Case {
    const char* what;
    int photoSize;
    std::vector<Inside> inside;
    bool squared;
  };
  const Case cases[] = {
      // C >= 0.95, F >= 0.95: E up to 0.2.
      {"F .95 E .2", 342000, {{80, 100, 2000}}, true},
      {"F .95 E .25", 342000, {{75, 100, 2500}}, false},
      // C >= 0.95, 0.9 <= F < 0.95: E up to 0.1.
      {"F .94 E .1", 338400, {{90, 100, 1000}}, true},
      {"F .94 E .11", 338400, {{89, 100, 1100}}, false},
      // 0.9 <= C < 0.95, 0.9 <= F: E up to 0.05.
      {"F .9 E .05", 324000, {{95, 100, 500}}, true},
      {"F .9 E .06", 324000, {{94, 100, 600}}, false},
      // 0.9 <= C < 0.95, 0.8 <= F < 0.9: E up to 0.025.
      {"F .85 C .904 E .025", 306000, {{195, 100, 500}}, true},
      {"F .85 C .904 E .03", 306000, {{194, 100, 600}}, false},
      // 0.8 <= C < 0.9, 0.8 <= F < 0.9: E up to 0.01.
      {"F .8 E .01", 288000, {{99, 100, 100}}, true},
      {"F .8 E .02", 288000, {{98, 100, 200}}, false},
      // 0.8 <= C < 0.9, F < 0.8: nothing outside, and no multi-line text.
      {"F .79 E 0", 284400, {{90, 100, 0}}, true},
      {"F .79 E 0, three-line text", 284400, {{90, 100, 0, TEXT, 3}}, false},
      {"F .79 E 0, two-line text", 284400, {{90, 100, 0, TEXT, 2}}, true},
      // C >= 0.95, F < 0.8: E up to 0.025 and no multi-line text.
      {"F .79 C .953 E .025", 284400, {{234, 250, 1500}}, true},
      {"F .79 C .953 E .025, text", 284400, {{234, 250, 1500}, {10, 10, 0, TEXT, 3}}, false},
      {"F .79 C .953 E .03", 284400, {{233, 250, 1800}}, false},
  };
  for (const Case& c : cases) {
    ShapingBed bed(800, 800);
    bed.list.Rect(0, 0, 800, 800).Background();
    SixVertexRect(bed.list, 100, 100, 700, 700).Type(PHOTO).OnBackground(0)->sizeInPixels = c.photoSize;
    // The regions inside lie on a background of their own, so that the
    // cluster pass leaves them apart from the photo.
    bed.list.Rect(750, 750, 790, 790).Background();
    int x = 110;
    for (const Inside& in : c.inside) {
      dravik_test::RegionSpec r = bed.Typed(in.type, x, 110, x + in.width, 110 + in.height, in.lines, 20, 2);
      r->sizeInPixels += in.extra;
      x += in.width + 5;
    }
    const int before = bed.a.regionCount;
    ASSERT_EQ(bed.a.RectangularizeAppropriatePhotoRegions(), 0) << c.what;
    const ScanBedRegion& photo = *bed.a.regions[1];
    EXPECT_EQ(photo.vertexCount, c.squared ? 5 : 6) << c.what;
    EXPECT_EQ(photo.regionType, PHOTO) << c.what;
    int kept = 0;
    for (const Inside& in : c.inside) kept += in.type == TEXT && in.lines > 2;
    EXPECT_EQ(bed.a.regionCount, c.squared ? 3 + kept : before) << c.what;
  }
}

TEST(ScanBedPhotoShaping, RegionsInsideAnAcceptedPhoto) {
  ShapingBed bed(800, 800);
  bed.list.Rect(0, 0, 800, 800).Background();
  bed.Typed(TEXT, 20, 20, 60, 30, 1);               // 1: outside
  bed.Typed(TEXT, 150, 150, 250, 170, 1, 20, 3);    // 2: inside, one line, before the photo: removed
  SixVertexRect(bed.list, 100, 100, 700, 700).Type(PHOTO).OnBackground(0);  // 3
  bed.Typed(TEXT, 300, 300, 400, 360, 4, 20, 3);    // 4: inside, four lines: kept
  bed.Typed(DRAWING, 500, 500, 520, 520, 1, 20, 3);  // 5: inside: removed
  bed.Typed(TEXT, 510, 510, 515, 515, 1, 20, 5);    // 6: on the drawing: removed too
  bed.Typed(TEXT, 720, 720, 760, 760, 1);           // 7: outside
  ASSERT_EQ(bed.a.RectangularizeAppropriatePhotoRegions(), 0);
  dravik_test::ExpectConsistentList(bed.a, "after the photo pass");
  ASSERT_EQ(bed.a.regionCount, 5);
  const ScanBedRegion& photo = *bed.a.regions[2];
  EXPECT_EQ(photo.regionType, PHOTO);
  EXPECT_EQ(photo.vertexCount, 5);
  const ScanBedRegion& text = *bed.a.regions[3];
  EXPECT_EQ(text.textLineCount, 4);
  EXPECT_EQ(text.hidden, 1);
  EXPECT_EQ(text.parentRegionIndex, 2);
  EXPECT_EQ(text.enclosingRegionIndex, 2);
  EXPECT_EQ(text.outerRegionIndex, 2);
  EXPECT_EQ(text.isEnclosed, 1);
  EXPECT_EQ(bed.a.regions[4]->xMin, 720);
  EXPECT_EQ(bed.a.regions[1]->xMin, 20);
}

// The colour test on an 8-bit bed: a photo that claims 60 % of its
// rectangle, whose notch (the uncovered part) is dark or as light as the
// lid, with a region inside it that lies half outside (E = 0.5).
TEST(ScanBedPhotoShaping, ColourTestDecidesPoorlyCoveredPhotos) {
  struct Case {
    int notchGray;
    bool junkOverNotch;  // leaves no uncovered pixel to compare
    bool squared;
  };
  for (const Case& c : {Case{60, false, true}, Case{240, false, false}, Case{60, true, false}}) {
    const int notchGray = c.notchGray;
    SCOPED_TRACE(testing::Message() << notchGray << (c.junkOverNotch ? ", junk over the notch" : ""));
    dravik_test::PaintedList bed(400, 300, 75);
    bed.Dots(0, 0, 400, 300, 1, 3, 200);  // the lid: 240 with dots of 200
    bed.list.Rect(0, 0, 400, 300).Background();
    // The photo's notch at its top right corner: 30 × 20 of its 200 × 100.
    bed.Paint(100, 100, 300, 200, 120);
    bed.Paint(270, 100, 300, 120, notchGray);
    bed.Dots(270, 100, 300, 120, 1, 2, notchGray == 240 ? 200 : 40);
    dravik_test::RegionSpec photo =
        bed.list.Polygon({100, 270, 270, 300, 300, 100}, {100, 100, 120, 120, 200, 200}).Type(PHOTO).OnBackground(0);
    photo->sizeInPixels = 12000;
    bed.list.Rect(350, 250, 390, 290).Background();
    bed.list.Rect(150, 150, 160, 160).Type(DRAWING).OnBackground(2)->sizeInPixels = 200;
    if (c.junkOverNotch) bed.list.Rect(265, 95, 305, 125).Type(JUNK).OnBackground(2);
    const int before = bed.a.regionCount;
    ASSERT_EQ(bed.a.RectangularizeAppropriatePhotoRegions(), 0);
    EXPECT_EQ(bed.a.regions[1]->vertexCount, c.squared ? 5 : 7);
    EXPECT_EQ(bed.a.regionCount, c.squared ? before - 1 : before);
  }
}

TEST(ScanBedPhotoShaping, ColourGrades) {
  struct Case {
    int mean, median, mode;
    bool differ;
  };
  // The 8-bit cases: one channel, so each sum is one grade of 0 ... 3.
  const Case cases[] = {{3, 3, 0, false}, {3, 2, 2, false}, {3, 3, 1, true}, {3, 1, 3, true},
                        {2, 3, 3, true},  {1, 3, 3, true},  {2, 2, 3, false}, {3, 3, 3, true},
                        // 24 bits: sums over four channels.
                        {3, 2, 3, true},  {2, 3, 2, false}, {6, 0, 1, false}};
  for (const Case& c : cases)
    EXPECT_EQ(ScanBedAnalysis::PhotoColourGradesDiffer(c.mean, c.median, c.mode), c.differ)
        << c.mean << " " << c.median << " " << c.mode;
}

TEST(ScanBedPhotoShaping, WindowHistograms) {
  dravik_test::PaintedList bed(40, 30, 75);
  bed.Paint(10, 10, 20, 20, 100);
  std::vector<unsigned char> pad(10 * 10, 0);
  for (int k = 0; k < 10; ++k) pad[static_cast<std::size_t>(k)] = 1;  // the window's first row
  std::vector<int> gray(256, 0);
  gray[100] = 5;  // added to, not cleared
  int total = -1;
  ASSERT_EQ(bed.a.ComputeHistogramsForOffsetScratchpadPixels(pad.data(), 10, 10, 10, 10, 256, gray.data(), nullptr,
                                                             nullptr, nullptr, total),
            0);
  EXPECT_EQ(gray[100], 15);
  EXPECT_EQ(total, 15);
  ASSERT_EQ(bed.a.ComputeHistogramsForOffsetScratchpadPixels(pad.data(), 10, 10, 10, 10, 100, gray.data(), nullptr,
                                                             nullptr, nullptr, total),
            0);
  EXPECT_EQ(total, 0);  // bins 0 ... 99 only
  // A window leaving the bed, or an empty one, does nothing.
  for (const std::vector<int>& w : std::vector<std::vector<int>>{{35, 10, 10, 10}, {10, 25, 10, 10}, {-1, 0, 5, 5},
                                                                  {0, 0, 0, 5}}) {
    total = -7;
    ASSERT_EQ(bed.a.ComputeHistogramsForOffsetScratchpadPixels(pad.data(), w[0], w[1], w[2], w[3], 256, gray.data(),
                                                               nullptr, nullptr, nullptr, total),
              0);
    EXPECT_EQ(total, -7);
  }
  EXPECT_EQ(gray[100], 25);
}

// Two touching photo pieces on one background, with a region inside the
// squared-off photo removed in the photo pass before: one PHOTO composite.
std::unique_ptr<ShapingBed> PhotoPieces(int background) {
  auto bed = std::make_unique<ShapingBed>(800, 800);
  bed->list.Rect(0, 0, 800, 800).Background();
  bed->Typed(TEXT, 20, 20, 60, 30, 1);
  bed->list.Rect(100, 100, 405, 300).Type(PHOTO).OnBackground(background)->textLineCount = 0;
  bed->list.Rect(400, 100, 700, 300).Type(PHOTO).OnBackground(background)->textLineCount = 0;
  SixVertexRect(bed->list, 100, 500, 300, 700).Type(PHOTO).OnBackground(0);
  bed->Typed(TEXT, 150, 550, 200, 560, 1, 20, 4);  // removed with the photo pass
  bed->Typed(TEXT, 720, 720, 760, 760, 1);
  return bed;
}

TEST(ScanBedPhotoShaping, PhotoClusterBecomesOneComposite) {
  for (int background : {0, -1}) {
    std::unique_ptr<ShapingBed> bed = PhotoPieces(background);
    ASSERT_EQ(bed->a.RectangularizeAppropriatePhotoRegions(), 0) << background;
    dravik_test::ExpectConsistentList(bed->a, "after the cluster pass");
    // Region 0, the text, the squared photo, the text outside, the composite.
    ASSERT_EQ(bed->a.regionCount, 5) << background;
    EXPECT_EQ(bed->a.regions[2]->vertexCount, 5);
    EXPECT_EQ(bed->a.regions[2]->yMin, 500);
    const ScanBedRegion& c = *bed->a.regions[4];
    EXPECT_EQ(c.regionType, PHOTO);
    EXPECT_EQ(c.composite, 1);
    EXPECT_EQ(c.textLineCount, 0);
    EXPECT_EQ(c.xMin, 100);
    EXPECT_EQ(c.xMax, 700);
    EXPECT_EQ(c.yMin, 100);
    EXPECT_EQ(c.yMax, 300);
    // An invalid background of the seed gives the composite none.
    EXPECT_EQ(c.parentRegionIndex, background) << background;
    EXPECT_LE(bed->a.clusteredRegionCount, bed->a.regionCount);
  }
}

TEST(ScanBedPhotoShaping, ClustersThatAreEssentiallyPhoto) {
  struct Case {
    const char* what;
    SCANBED_REGION_TYPE second;
    int lines;
    int right;  // the second region spans 395 ... right, overlapping the photo's 100 ... 400
    bool composite;
  };
  const Case cases[] = {
      {"photo beside text", TEXT, 1, 700, false},
      {"photo beside a drawing of its size", DRAWING, 0, 700, false},
      {"photo with a drawing of a fifth", DRAWING, 0, 470, true},
      {"photo with three-line text", TEXT, 3, 405, true},
      {"photo with four-line text", TEXT, 4, 405, false},
  };
  for (const Case& c : cases) {
    ShapingBed bed(800, 800);
    bed.list.Rect(0, 0, 800, 800).Background();
    bed.list.Rect(100, 100, 400, 300).Type(PHOTO).OnBackground(0);
    bed.list.Rect(395, 100, c.right, 300).Type(c.second).OnBackground(0)->textLineCount = c.lines;
    ASSERT_EQ(bed.a.RectangularizeAppropriatePhotoRegions(), 0) << c.what;
    ASSERT_EQ(bed.a.regionCount, c.composite ? 2 : 3) << c.what;
    if (c.composite) {
      EXPECT_EQ(bed.a.regions[1]->regionType, PHOTO) << c.what;
      EXPECT_EQ(bed.a.regions[1]->xMax, c.right) << c.what;
    }
  }
}

// A photo pasted turned by 1.5 degrees whose texture frays its edges: the
// earlier phases leave the photo and the text and drawing fragments along
// its edges; the step makes them one turned 5-vertex PHOTO rectangle.
TEST(ScanBedPhotoShaping, TurnedPhotoWithRaggedEdgesEndToEnd) {
  dravik_test::BedPainter bed(638, 825, 235, 7);
  bed.TurnedRect(300, 300, 300, 220, 1.5, {150, 90, 60}).Texture(140, 180, 460, 420, 25);
  ScanBedAnalysis a;
  int before = 0, photosBefore = 0;
  const int result = dravik_test::ShapePaintedBed(a, bed, 75, [&](ScanBedAnalysis& an) {
    before = an.regionCount;
    for (int i = 0; i < an.regionCount; ++i) photosBefore += an.regions[i]->regionType == PHOTO;
    return an.RectangularizeAppropriatePhotoRegions();
  });
  ASSERT_EQ(result, 0);
  SCOPED_TRACE(dravik_test::Describe(a));
  EXPECT_EQ(photosBefore, 1);
  EXPECT_LT(a.regionCount, before - 2);  // the fragments went into the composite
  int photo = -1, photos = 0;
  for (int i = 0; i < a.regionCount; ++i) {
    const ScanBedRegion& r = *a.regions[i];
    if (r.hidden == 1) continue;
    if (r.regionType == PHOTO) photo = i, ++photos;
    EXPECT_TRUE(r.regionType == PHOTO || r.regionType == JUNK || r.regionType == BACKGROUND) << i;
  }
  ASSERT_EQ(photos, 1);
  const ScanBedRegion& r = *a.regions[photo];
  EXPECT_EQ(r.vertexCount, 5);
  const double degrees = r.skew * 180.0 / 3.14159265358979323846;
  EXPECT_GT(degrees, 0.5);
  EXPECT_LT(degrees, 2.5);
  EXPECT_NE(r.yVertices[0], r.yVertices[1]);  // turned, not upright
  // The rectangle covers the painted photo (about 147 ... 453 × 186 ... 414).
  EXPECT_LE(r.xMin, 150);
  EXPECT_GE(r.xMax, 450);
  EXPECT_LE(r.yMin, 190);
  EXPECT_GE(r.yMax, 410);
  EXPECT_LT(r.xMax - r.xMin, 340);
  EXPECT_LT(r.yMax - r.yMin, 260);
}

TEST(ScanBedPhotoShaping, AllocationFailures) {
  const int failed = dravik_test::FailEachAllocationOfStep(
      [] { return PhotoPieces(0); }, [](ScanBedAnalysis& a) { return a.RectangularizeAppropriatePhotoRegions(); });
  EXPECT_GE(failed, 5);
}

}  // namespace
