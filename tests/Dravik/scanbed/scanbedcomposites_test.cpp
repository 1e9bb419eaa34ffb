#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"
#include "tests/Dravik/fixtures/FramedBeds.h"
#include "tests/Dravik/fixtures/RegionLists.h"
#include "tests/Dravik/scanbed/RegionPixels.h"

namespace {

using dravik_test::BoxPixels;
using dravik_test::Minus;
using dravik_test::PixelSet;
using dravik_test::PixelsOf;
using dravik_test::RegionList;
using dravik_test::RegionSpec;

// A histogram of 1000 pixels at one gray level.
std::vector<int> PeakAt(int gray) {
  std::vector<int> h(256, 0);
  h[static_cast<std::size_t>(gray)] = 1000;
  return h;
}

// The 75-dpi letter bed (5625 pixels a square inch) with the threshold
// levels of a page; a frame found at the paper's level (0) has the band
// 220 ... 255, which a paper peak at 240 agrees with and one at 100 does
// not. Region 0 is the page.
struct Letter {
  ScanBedAnalysis a;
  RegionList list{a, 638, 825};
  Letter() {
    list.GrayThresholds({40, 70, 100, 130, 160, 190, 210, 220});
    list.Rect(0, 0, 638, 825).Background();
  }
  RegionSpec Frame(int l, int t, int r, int b, int peak = 240) {
    return list.Rect(l, t, r, b).OnBackground(0).Outlining().Level(0).Histograms(PeakAt(peak));
  }
  const ScanBedRegion& R(int i) const { return *a.regions[i]; }
};

TEST(ScanBedComposites, NothingForAnEmptyListOrNoResolution) {
  ScanBedAnalysis empty;
  EXPECT_EQ(empty.Composites(), 0);
  EXPECT_EQ(empty.regionCount, 0);
  Letter bed;
  bed.Frame(100, 100, 140, 140);
  bed.list.Rect(110, 110, 120, 120).OnBackground(1);
  bed.a.xResolution = 0;
  bed.a.yResolution = 0;  // (0 + 0 + 1) / 2 = 0
  const int32_t* before = bed.R(1).scanLineXValues;
  EXPECT_EQ(bed.a.Composites(), 0);
  EXPECT_EQ(bed.a.regionCount, 3);
  EXPECT_EQ(bed.R(1).isOutlining, 1);
  EXPECT_EQ(bed.R(1).scanLineXValues, before);
}

// Members of the frame at index 1: regions lying on it, and regions lying
// on a background that lies on it or inside it, but never through index 0.
TEST(ScanBedComposites, MembershipRule) {
  ScanBedAnalysis a;
  RegionList list(a, 638, 825);
  list.Rect(120, 120, 140, 140).OnBackground(1);              // 0: on the frame
  list.Rect(100, 100, 400, 400).OnBackground(6).Outlining();  // 1: the frame
  list.Rect(150, 150, 300, 300).OnBackground(1);              // 2: on the frame
  list.Rect(160, 160, 170, 170).OnBackground(2);              // 3: on 2, which lies on it
  list.Rect(200, 200, 210, 210).OnBackground(0);              // 4: on 0, which lies on it
  list.Rect(320, 320, 380, 380).OnBackground(6);              // 5: on the page, inside it
  list.Rect(0, 0, 638, 825).Background();                     // 6: the page
  list.Rect(330, 330, 340, 340).OnBackground(5);              // 7: on 5, inside it
  list.Rect(500, 500, 510, 510).OnBackground(6);              // 8: on the page, outside
  list.TurnedRect(350, 250, 120, 40, 30.0).OnBackground(6);   // 9: on the page, reaching out
  list.Rect(352, 252, 356, 256).OnBackground(9);              // 10: on 9
  std::vector<int32_t> marks(static_cast<std::size_t>(a.regionCount), 0);
  int members = 0;
  double direct = 0.0;
  ASSERT_EQ(a.MarkMembersOfComposite(1, marks.data(), members, direct), 0);
  EXPECT_EQ(marks, (std::vector<int32_t>{1, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0}));
  EXPECT_EQ(members, 4);
  EXPECT_DOUBLE_EQ(direct, 20.0 * 20 + 150.0 * 150);
}

// Frames that hold no text: dissolved when band and peak disagree or when
// below half a square inch, a mere region when they hold nothing, kept
// (with their representative) when a member is large.
TEST(ScanBedComposites, FrameDecisions) {
  struct Case {
    const char* what;
    int side;  // of the square frame at (100, 100)
    int peak;
    int memberSide;  // 0: no member
    int outlining;
    int regions;
  } cases[] = {
      {"below half a square inch, agreeing: dissolved", 50, 240, 10, 0, 2},
      {"half a square inch or more, no member: no frame", 100, 240, 0, 0, 2},
      {"band and peak disagree: dissolved", 100, 100, 10, 0, 2},
      {"a large member: kept", 100, 240, 80, 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Letter bed;
    bed.Frame(100, 100, 100 + c.side, 100 + c.side, c.peak);
    if (c.memberSide > 0) bed.list.Rect(110, 110, 110 + c.memberSide, 110 + c.memberSide).OnBackground(1);
    ASSERT_EQ(bed.a.Composites(), 0);
    ASSERT_EQ(bed.a.regionCount, c.regions);
    EXPECT_EQ(bed.R(1).isOutlining, c.outlining);
    EXPECT_EQ(bed.R(1).sizeInPixels, static_cast<int>(PixelsOf(bed.R(1), 825).size()));
    if (c.outlining == 1) {
      // No gray plane to grow in: the frame less its member, whose row and
      // column runs end on the frame's own pixels.
      EXPECT_EQ(PixelsOf(bed.R(1), 825), Minus(BoxPixels(100, 100, 200, 200), BoxPixels(110, 110, 190, 190)));
      EXPECT_EQ(bed.R(2).parentRegionIndex, 1);
    }
  }
}

// A frame of three or more text lines dissolves when every member is
// bi-level with a line measure within 40 per cent; otherwise it stays a
// composite reduced to its text representative.
TEST(ScanBedComposites, TextComposites) {
  struct Member {
    int nonsolid, measure;
  };
  struct Case {
    const char* what;
    std::vector<Member> members;
    bool dissolved;
  } cases[] = {
      {"bi-level members within 40 %", {{1, 25}, {1, 15}}, true},
      {"a member without a measure", {{1, 25}, {1, -1}}, true},
      {"a member not bi-level", {{1, 25}, {0, 20}}, false},
      {"a member 45 % off", {{1, 25}, {1, 29}}, false},
      {"no member", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Letter bed;
    ScanBedRegion& frame = *bed.Frame(100, 100, 300, 200, 100);
    frame.textLineCount = 3;
    frame.fontSize = 20;
    int x = 110;
    for (const Member& m : c.members) {
      ScanBedRegion& r = *bed.list.Rect(x, 110, x + 20, 130).OnBackground(1);
      r.nonsolid = m.nonsolid;
      r.fontSize = m.measure;
      x += 40;
    }
    const int count = bed.a.regionCount;
    ASSERT_EQ(bed.a.Composites(), 0);
    EXPECT_EQ(bed.R(1).isOutlining, c.dissolved ? 0 : 1);
    EXPECT_EQ(bed.a.regionCount, c.dissolved ? 2 : count);
    PixelSet expected = BoxPixels(100, 100, 300, 200);
    if (!c.dissolved)
      for (int i = 2; i < count; ++i) expected = Minus(expected, PixelsOf(bed.R(i), 825));
    EXPECT_EQ(PixelsOf(bed.R(1), 825), expected);
  }
}

// A background dominated by one member converts: below half a square inch
// always, else when (largest member's share of it, its share of the direct
// members' area) meets a pair for the bed edges it touches. The shares sit
// just on or just below a pair's limits.
TEST(ScanBedComposites, BackgroundConversionPairs) {
  struct Case {
    int edges;
    double lf, sh;
    bool converts;
  } cases[] = {
      {0, 0.5, 0.95, true},     {0, 0.499, 0.95, false}, {0, 0.5, 0.949, false},   {0, 0.4, 0.975, true},
      {0, 0.3, 0.99, true},     {0, 0.2, 0.995, true},   {0, 0.199, 0.999, false}, {1, 0.55, 0.975, true},
      {1, 0.549, 0.975, false}, {1, 0.5, 0.99, true},    {1, 0.4, 0.995, true},    {1, 0.4, 0.994, false},
      {2, 0.6, 0.99, true},     {2, 0.6, 0.989, false},  {2, 0.55, 0.995, true},   {2, 0.549, 0.999, false},
      {3, 0.9, 0.995, true},    {3, 0.899, 1.0, false},  {3, 0.9, 0.994, false},   {4, 0.9, 0.995, true},
      {4, 0.899, 1.0, false},
  };
  // Boxes touching 0 ... 4 bed edges.
  const int boxes[5][4] = {
      {100, 100, 500, 600}, {0, 100, 500, 600}, {0, 0, 500, 600}, {0, 0, 638, 600}, {0, 0, 638, 825}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.edges << " edges, " << c.lf << ", " << c.sh);
    ScanBedAnalysis a;
    RegionList list(a, 638, 825);
    const int* box = boxes[c.edges];
    ScanBedRegion& background = *list.Rect(box[0], box[1], box[2], box[3]).Background();
    ScanBedRegion& largest = *list.Rect(200, 200, 300, 300).OnBackground(0);
    ScanBedRegion& other = *list.Rect(320, 200, 330, 210).OnBackground(0);
    // Sizes on the shares' scale, nudged a little up so that rounding never
    // drops a share below the limit it sits on.
    const double L = 1.0e6;
    largest.sizeInPixels = static_cast<int>(L);
    other.sizeInPixels = static_cast<int>(L * (1.0 / (c.sh + 1e-7) - 1.0));
    background.sizeInPixels = static_cast<int>(L / (c.lf + 1e-7));
    ASSERT_EQ(a.Composites(), 0);
    EXPECT_EQ(a.regions[0]->scanBedEdgeCount, c.edges);
    EXPECT_EQ(a.regions[0]->isOutlining, c.converts ? 1 : 0);
    EXPECT_EQ(a.regions[0]->isBackground, c.converts ? 0 : 1);
    EXPECT_EQ(a.regionCount, c.converts ? 1 : 3);
  }
}

// Below half a square inch a background converts whatever the shares,
// unless its largest member is bi-level or holds more than one text line.
TEST(ScanBedComposites, SmallBackgroundsConvert) {
  struct Case {
    const char* what;
    int nonsolid, lines;
    bool converts;
  } cases[] = {
      {"a photo-like member", 0, 0, true},
      {"a bi-level member", 1, 0, false},
      {"a member of two text lines", 0, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScanBedAnalysis a;
    RegionList list(a, 60, 40);
    list.Rect(0, 0, 60, 40).Background();  // 2400 pixels, four edges
    list.Rect(10, 10, 14, 14).OnBackground(0);
    ScanBedRegion& largest = *list.Rect(20, 10, 30, 20).OnBackground(0);
    largest.nonsolid = c.nonsolid;
    largest.textLineCount = c.lines;
    ASSERT_EQ(a.Composites(), 0);
    EXPECT_EQ(a.regionCount, c.converts ? 1 : 3);
    EXPECT_EQ(a.regions[0]->isOutlining, c.converts ? 1 : 0);
    if (c.converts) {
      EXPECT_EQ(a.regions[0]->xMin, 0);
      EXPECT_EQ(a.regions[0]->xMax, 60);
      EXPECT_EQ(a.regions[0]->sizeInPixels, 2400);
      EXPECT_GT(a.regions[0]->vertexCount, 4);
    }
  }
}

// A member reaching outside its frame is taken in: the frame grows over
// the union, is traced again and stops being a frame; the member goes.
TEST(ScanBedComposites, MembersReachingOutsideAreTakenIn) {
  Letter bed;
  bed.Frame(100, 100, 200, 200);
  bed.list.Rect(150, 150, 250, 180).OnBackground(1);
  bed.list.Rect(120, 120, 130, 130).OnBackground(1);
  ASSERT_EQ(bed.a.Composites(), 0);
  ASSERT_EQ(bed.a.regionCount, 2);
  const ScanBedRegion& f = bed.R(1);
  EXPECT_EQ(f.isOutlining, 0);
  EXPECT_EQ(f.xMin, 100);
  EXPECT_EQ(f.xMax, 250);
  EXPECT_EQ(f.yMax, 200);
  EXPECT_GT(f.vertexCount, 4);
  const PixelSet pixels = PixelsOf(f, 825);
  EXPECT_EQ(pixels.count({240, 170}), 1u);
  EXPECT_EQ(pixels.count({240, 190}), 0u);
  EXPECT_EQ(f.sizeInPixels, 100 * 100 + 50 * 30);
}

// A union whose outline traces to four vertices or fewer keeps no outline
// and gives no crossings: Composites fails rather than read an absent one.
// A frame reaching past the bed's right edge leaves the pad of the union
// empty, so its outline has no vertex at all.
TEST(ScanBedComposites, AUnionWithoutAnOutlineFails) {
  ScanBedAnalysis a;
  RegionList list(a, 40, 30);
  list.Rect(30, 10, 45, 20).Outlining();
  list.Rect(35, 12, 40, 25).OnBackground(0);
  EXPECT_EQ(a.Composites(), -1);
  EXPECT_EQ(a.status, -1);
  ASSERT_EQ(a.regionCount, 2);
  EXPECT_EQ(a.regions[0]->xVertices, nullptr);
  EXPECT_EQ(a.regions[0]->yVertices, nullptr);
  EXPECT_LE(a.regions[0]->vertexCount, 4);
}

// A frame of few small text rows is analysed again: the rows come back as
// regions found in the frame's box, in bed coordinates and naming the
// frame; the found regions touching the box's border (the drawn lines) are
// gone, and the frame stays a visible frame whose segments are its drawn
// lines.
TEST(ScanBedComposites, DrawnFrameIsReanalysedEndToEnd) {
  const dravik_test::DrawnFrame drawn{150, 300, 450, 450, 4};
  dravik_test::FramedBed framed(638, 825, {drawn});
  ScanBedAnalysis a;
  framed.Load(a);
  const int frame = framed.frameIndex[0];
  ASSERT_EQ(a.Composites(), 0);
  EXPECT_EQ(a.retuningRegionClustering, 0);
  const ScanBedRegion& f = *a.regions[frame];
  EXPECT_EQ(f.isOutlining, 1);
  EXPECT_EQ(f.hidden, 0);
  const int line = dravik_test::FramedBed::kLine;
  const PixelSet lines =
      Minus(BoxPixels(150, 300, 450, 450), BoxPixels(150 + line, 300 + line, 450 - line, 450 - line));
  EXPECT_EQ(PixelsOf(f, a.rows), lines);
  EXPECT_EQ(f.sizeInPixels, static_cast<int>(lines.size()));

  int rowsFound = 0;
  ASSERT_GT(a.regionCount, frame + 1);
  for (int i = frame + 1; i < a.regionCount; ++i) {
    const ScanBedRegion& child = *a.regions[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(child.parentRegionIndex, frame);
    EXPECT_EQ(child.enclosingRegionIndex, frame);
    EXPECT_EQ(child.outerRegionIndex, frame);
    EXPECT_EQ(child.isEnclosed, 1);
    EXPECT_EQ(child.scanBedEdgeCount, 0);
    // Inside the drawn lines, in bed coordinates.
    EXPECT_GE(child.xMin, 150 + line);
    EXPECT_LE(child.xMax, 450 - line);
    EXPECT_GE(child.yMin, 300 + line);
    EXPECT_LE(child.yMax, 450 - line);
    const PixelSet pixels = PixelsOf(child, a.rows);
    EXPECT_EQ(static_cast<int>(pixels.size()), child.sizeInPixels);
    for (int r = 0; r < drawn.textRows; ++r) {
      int x0, y0, x1, y1;
      dravik_test::FramedBed::RowBox(drawn, r, x0, y0, x1, y1);
      if (child.regionType == TEXT && child.xMin <= x0 && child.xMax >= x1 && child.yMin <= y0 && child.yMax >= y1 &&
          child.yMax - child.yMin < 2 * dravik_test::FramedBed::kBlobHeight)
        ++rowsFound;
    }
  }
  EXPECT_EQ(rowsFound, drawn.textRows);
}

// The same frame with the allocation-failure hook armed at every step of
// the call in turn: every failing run returns -1 with the flag of the
// nested re-analysis back at its value on entry.
TEST(ScanBedComposites, FailedReanalysisRestoresTheFlag) {
  const dravik_test::DrawnFrame drawn{20, 20, 170, 110, 2};
  dravik_test::FramedBed framed(200, 140, {drawn});
  for (int entry : {0, 1}) {
    SCOPED_TRACE(entry);
    int failed = 0, k = 1;
    for (; k < 20000; ++k) {
      ScanBedAnalysis a;
      framed.Load(a);
      a.retuningRegionClustering = entry;
      FailAllocationForTests(k);
      const int result = a.Composites();
      ResetAllocationFailureForTests();
      EXPECT_EQ(a.retuningRegionClustering, entry) << k;
      if (result == 0) {
        EXPECT_GT(a.regionCount, framed.frameIndex[0] + 1);  // the rows came back
        break;
      }
      ASSERT_EQ(result, -1) << k;
      EXPECT_EQ(a.status, -1);
      ++failed;
    }
    EXPECT_LT(k, 20000);
    EXPECT_GT(failed, 50);
  }
}

}  // namespace
