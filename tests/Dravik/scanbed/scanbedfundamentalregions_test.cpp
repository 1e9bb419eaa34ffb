/*
 * Checks how ScanBedAnalysis turns region primitives into regions, using primitives written by
 * hand into its store. The steps are first tested one by one: choosing the background a primitive
 * lies on, nesting inside outlining frames, deciding orientations and filling in skews. The tests
 * of GenerateFundamentalRegions then check the finished regions, where these results appear
 * together. The steps share the primitives' parentIndex: the background choice writes it, and the
 * nesting step refines it and so has to run afterwards. Backgrounds come first in the store,
 * because callers pass only the number of leading primitives that count as traced.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "Dravik/mapkit/AnalysisObjects.h"
#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"
#include "tests/Dravik/scanbed/SegmentRegions.h"

namespace {

// An analysis over a bed of `width` × `height` pixels at 100 dpi (a square
// inch is 10000 pixels) with hand-made primitives in its store.
struct PrimitiveBed {
  ScanBedAnalysis a;
  explicit PrimitiveBed(int width = 200, int height = 200) {
    a.columns = width;
    a.rows = height;
    a.pixelCount = width * height;
    a.xResolution = a.yResolution = 100;
    // The store has to exist before the first Add, which writes straight into the next slot; a bed
    // can therefore take up to 500 primitives.
    a.regionPrimitiveCapacity = 500;
    a.regionPrimitives = AnalysisNew<RegionPrimitive*>(500);
    for (int i = 0; i < 500; ++i) a.regionPrimitives[i] = nullptr;
  }
  // The store holds pointers and is not reallocated here, so a returned reference stays valid
  // while further primitives are added. Tests rely on this when they keep references to two
  // primitives at once. A primitive made this way has no outline until one is set.
  RegionPrimitive& Add() {
    RegionPrimitive* p = AnalysisCreate<RegionPrimitive>();
    a.regionPrimitives[a.regionPrimitiveCount++] = p;
    return *p;
  }
  RegionPrimitive& Rect(int left, int top, int right, int bottom) {
    RegionPrimitive& p = Add();
    // The helper takes rows before columns, the reverse of this struct's width, height order.
    dravik_test::SetRectangle(p, left, top, right, bottom, a.rows, a.columns);
    return p;
  }
  RegionPrimitive& Outline(const std::vector<int>& xs, const std::vector<int>& ys) {
    RegionPrimitive& p = Add();
    dravik_test::SetOutline(p, xs, ys, a.rows, a.columns);
    return p;
  }
  // Adds a rectangle and marks it as a solid background. The mark alone does not make it a
  // candidate: it also has to lie among the leading primitives counted by the `traced` argument of
  // the call under test.
  RegionPrimitive& Background(int left, int top, int right, int bottom, int level = 0) {
    RegionPrimitive& p = Rect(left, top, right, bottom);
    p.isBackground = 1, p.solid = 1, p.backgroundLevel = level;
    return p;
  }
  RegionPrimitive& operator[](int i) { return *a.regionPrimitives[i]; }
  // With one argument this overload reads the result instead of adding anything: it gives the
  // index of the primitive that primitive i lies on, or -1 for none.
  int Background(int i) const { return a.regionPrimitives[i]->parentIndex; }
  std::vector<int> Backgrounds() const {
    std::vector<int> out;
    for (int i = 0; i < a.regionPrimitiveCount; ++i) out.push_back(Background(i));
    return out;
  }
  // Passes on the status, 0 for success; the chosen background is written to the primitive's
  // parentIndex and read back with Background(i).
  int Predominant(int traced, int i) { return a.DeterminePredominantBackgroundForTheRegion(traced, i); }
};

// ---- The background each primitive lies on ---------------------------------------------

TEST(ScanBedPredominantBackground, ChosenByEnclosureLevelFillAndOverlap) {
  struct Case {
    std::string name;
    // A plain function pointer, so the lambdas in the table must not capture anything.
    void (*build)(PrimitiveBed&);
    int traced;
    std::vector<int> expected;  // the background of every primitive
  };
  const std::vector<Case> cases = {
      {"one traced primitive lies on itself", [](PrimitiveBed& b) { b.Background(0, 0, 200, 200); }, 1, {0}},
      {"without traced primitives there is none", [](PrimitiveBed& b) { b.Background(0, 0, 200, 200); }, 0, {-1}},
      {"no traced primitive, several primitives",
       [](PrimitiveBed& b) {
         b.Background(0, 0, 200, 200);
         b.Rect(20, 20, 40, 40);
         b.Rect(60, 60, 90, 90).solid = 1;
       },
       0,
       {-1, -1, -1}},
      {"traced primitives no longer backgrounds give 0",
       [](PrimitiveBed& b) {
         // Solid but not marked as background: the two leading primitives are counted as traced,
         // yet neither qualifies, and index 0 is the fallback for all three.
         b.Rect(0, 0, 200, 200).solid = 1;
         b.Rect(100, 100, 190, 190).solid = 1;
         b.Rect(20, 20, 40, 40);
       },
       2,
       {0, 0, 0}},
      {"nested backgrounds: the inner one",
       [](PrimitiveBed& b) {
         // Both boxes hold the 50 to 60 square. Background 1 lies wholly inside background 0, so
         // it is the nearer one and wins despite its level of 3.
         b.Background(0, 0, 200, 200);
         b.Background(20, 20, 180, 180, 3);
         b.Rect(50, 50, 60, 60);
       },
       2,
       {0, 0, 1}},
      {"two crossing backgrounds: level 0 is preferred",
       [](PrimitiveBed& b) {
         // Backgrounds 1 and 2 both hold the rectangle, but neither holds the other, so nesting
         // cannot decide between them. Level 0 beats level 2; background 0 is out of the running
         // because it encloses both.
         b.Background(0, 0, 200, 200, 5);
         b.Background(10, 10, 120, 120, 2);
         b.Background(50, 50, 190, 190, 0);
         b.Rect(60, 60, 100, 100);
       },
       3,
       {0, 0, 0, 2}},
      {"two crossing backgrounds: else the highest level",
       [](PrimitiveBed& b) {
         b.Background(0, 0, 200, 200, 1);
         b.Background(10, 10, 120, 120, 4);
         b.Background(50, 50, 190, 190, 2);
         b.Rect(60, 60, 100, 100);
       },
       3,
       {0, 0, 0, 1}},
      {"two crossing backgrounds of one level: the fuller one",
       [](PrimitiveBed& b) {
         b.Background(0, 0, 200, 200, 1);
         // The size is lowered after the outline is set, so 5000 of the 110 * 110 = 12100 pixels
         // in the box count as filled, about 41 percent. Background 2 fills its box completely and
         // wins at equal level.
         b.Background(10, 10, 120, 120, 3).sizeInPixels = 5000;
         b.Background(50, 50, 190, 190, 3);
         b.Rect(60, 60, 100, 100);
       },
       3,
       {0, 0, 0, 2}},
      {"touching two backgrounds: the one sharing most pixels",
       [](PrimitiveBed& b) {
         b.Background(0, 0, 100, 200);
         b.Background(100, 0, 200, 200);
         // The rectangle shares 20 * 10 = 200 pixels with the left background and 30 * 10 = 300
         // with the right one, so index 1 is expected.
         b.Rect(80, 50, 130, 60);
       },
       2,
       {0, 1, 1}},
      {"meeting one outline only: that one",
       [](PrimitiveBed& b) {
         b.Background(0, 0, 100, 100);
         b.Background(150, 150, 200, 200);
         b.Rect(90, 90, 120, 120);
       },
       2,
       {0, 1, 0}},
      {"inside two boxes, sharing nothing: the largest",
       [](PrimitiveBed& b) {
         // Two L-shaped backgrounds over the same box; the wider one holds
         // the other.
         b.Outline({0, 100, 100, 10, 10, 0, 0}, {0, 0, 10, 10, 100, 100, 0}).isBackground = 1;
         b.Outline({0, 100, 100, 20, 20, 0, 0}, {0, 0, 20, 20, 100, 100, 0}).isBackground = 1;
         // The square at 60 to 70 lies inside both boxes but touches neither arm, 10 and 20 pixels
         // wide. With no shared pixel to go by, size decides: about 1900 pixels for the first L
         // against 3600 for the second.
         b.Rect(60, 60, 70, 70);
       },
       2,
       {1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PrimitiveBed b;
    c.build(b);
    // The traced primitives are asked as well, which is why each expected list also has entries
    // for the backgrounds themselves.
    for (int i = 0; i < b.a.regionPrimitiveCount; ++i) ASSERT_EQ(b.Predominant(c.traced, i), 0);
    EXPECT_EQ(b.Backgrounds(), c.expected);
  }
}

TEST(ScanBedPredominantBackground, OutlinelessPrimitiveAndBadIndex) {
  PrimitiveBed b;
  b.Background(0, 0, 100, 200);
  b.Background(100, 0, 200, 200);
  // Left so by a merge: a box without an outline shares no pixel; the
  // larger background (the first on a tie) is taken.
  RegionPrimitive& bare = b.Add();
  // The box spans 90 to 110, ten columns on each background, and both backgrounds measure 100 *
  // 200 pixels, so only their order is left to decide.
  bare.xMin = 90, bare.xMax = 110, bare.yMin = 10, bare.yMax = 20;
  ASSERT_EQ(b.Predominant(2, 2), 0);
  EXPECT_EQ(b.Background(2), 0);
  // Only three primitives exist, so 7 and -1 are out of range; such a call returns 0 as if it had
  // succeeded.
  EXPECT_EQ(b.Predominant(2, 7), 0);
  EXPECT_EQ(b.Predominant(2, -1), 0);
}

// ---- Nesting inside outlining primitives ----------------------------------------------

TEST(ScanBedEnclosedRegions, OutliningPrimitivesTakeWhatTheyEnclose) {
  PrimitiveBed b;
  b.Background(0, 0, 200, 200);              // 0
  b.Rect(20, 20, 180, 180).isOutlining = 1;  // 1: a frame
  b.Rect(40, 40, 120, 120).solid = 1;        // 2: a photo in the frame
  b.Rect(50, 50, 60, 60);                    // 3: text on the photo
  b.Rect(150, 150, 160, 160);                // 4: text in the frame
  b.Rect(185, 185, 195, 195);                // 5: text outside
  // The nesting step starts from backgrounds already chosen, so these calls must come first. At
  // this point even the text on the photo lies directly on background 0.
  for (int i = 0; i < 6; ++i) ASSERT_EQ(b.Predominant(1, i), 0);
  EXPECT_EQ(b.Backgrounds(), (std::vector<int>{0, 0, 0, 0, 0, 0}));
  ASSERT_EQ(b.a.DetermineEnclosedRegionsOfOutliningPrimitives(1), 0);
  // The frame takes the photo and the text beside it. The text at 50 to 60 goes one level deeper,
  // to the photo, which holds it within the frame, and the text at 185 lies outside and stays on
  // 0.
  EXPECT_EQ(b.Backgrounds(), (std::vector<int>{0, 0, 1, 2, 1, 0}));
}

TEST(ScanBedEnclosedRegions, AnInnerBackgroundTheFrameHoldsKeepsItsPrimitives) {
  PrimitiveBed b;
  b.Background(0, 0, 200, 200);              // 0
  b.Background(30, 30, 170, 170, 2);         // 1: inside the frame
  b.Rect(20, 20, 180, 180).isOutlining = 1;  // 2
  b.Rect(50, 50, 60, 60);                    // 3: on background 1
  for (int i = 0; i < 4; ++i) ASSERT_EQ(b.Predominant(2, i), 0);
  EXPECT_EQ(b.Backgrounds(), (std::vector<int>{0, 0, 0, 1}));
  ASSERT_EQ(b.a.DetermineEnclosedRegionsOfOutliningPrimitives(2), 0);
  // Nothing moves: primitive 3 already lies on a background inside the frame, which is nearer than
  // the frame, and the traced background itself is not hung under the frame either.
  EXPECT_EQ(b.Backgrounds(), (std::vector<int>{0, 0, 0, 1}));
}

// Primitives that could only settle on one another are released as they
// are: one lying on itself, two lying on each other, one waiting on them.
TEST(ScanBedEnclosedRegions, SelfAndMutualBackgroundsEnd) {
  struct Case {
    std::string name;
    std::vector<int> parents;  // of primitives 2, 3, 4 inside the frame
  };
  // In the first case 2 lies on itself and the others on the frame; in the second 2 and 3 point at
  // each other and 4 at 3; in the third 4 waits on 3, 3 on 2, and 2 on itself. A pass that waited
  // for parents to settle would not end on these.
  for (const Case& c : std::vector<Case>{{"itself", {2, 1, 1}}, {"each other", {3, 2, 3}}, {"waiting", {2, 2, 3}}}) {
    SCOPED_TRACE(c.name);
    PrimitiveBed b;
    b.Background(0, 0, 200, 200);              // 0
    b.Rect(10, 10, 190, 190).isOutlining = 1;  // 1
    b.Rect(20, 20, 100, 100).solid = 1;        // 2
    b.Rect(110, 110, 180, 180).solid = 1;      // 3
    b.Rect(30, 30, 40, 40);                    // 4: inside 2
    // The links are written by hand in place of the background choice, because these loops are the
    // input under test.
    b[0].parentIndex = 0, b[1].parentIndex = 0;
    for (int i = 0; i < 3; ++i) b[2 + i].parentIndex = c.parents[static_cast<std::size_t>(i)];
    const std::vector<int> before = b.Backgrounds();
    ASSERT_EQ(b.a.DetermineEnclosedRegionsOfOutliningPrimitives(1), 0);
    EXPECT_EQ(b.Backgrounds(), before);
  }
}

// ---- Orientations ---------------------------------------------------------------------

struct Evidence {
  int size;
  int decided;
  int portrait;
  int solid = 0;
};

// Primitives of the given evidence side by side on a 1000 × 1000 bed.
struct EvidenceBed : PrimitiveBed {
  explicit EvidenceBed(const std::vector<Evidence>& list) : PrimitiveBed(1000, 1000) { Fill(*this, list); }
  static void Fill(PrimitiveBed& b, const std::vector<Evidence>& list);
};

void EvidenceBed::Fill(PrimitiveBed& b, const std::vector<Evidence>& list) {
  int x = 10;
  for (const Evidence& e : list) {
    RegionPrimitive& p = b.Add();
    // Boxes of 10 pixels at a step of 20, starting at 10, stay apart and clear of the left and top
    // borders. The size is set separately, so a box of 100 pixels can carry a weight of 2000.
    p.xMin = x, p.xMax = x + 10, p.yMin = 10, p.yMax = 20;
    x += 20;
    p.sizeInPixels = e.size, p.orientationDecided = e.decided, p.portrait = e.portrait, p.solid = e.solid;
  }
}

std::vector<int> Orientations(PrimitiveBed& b) {  // 0 portrait, 90 landscape, -1 undecided
  std::vector<int> out;
  for (int i = 0; i < b.a.regionPrimitiveCount; ++i)
    out.push_back(b[i].orientationDecided != 1 ? -1 : (b[i].portrait != 0 ? 0 : 90));
  return out;
}

TEST(ScanBedPrimitiveOrientations, FirstPassFollowsOverwhelmingEvidence) {
  struct Case {
    std::string name;
    std::vector<Evidence> list;
    std::vector<int> expected;
  };
  // Undecided primitives follow a side once it is far ahead: 2000 against 100 is enough, 500
  // against 100 is not. Decided ones keep their orientation while both sides have weight. In the
  // second case the decided portrait primitive has size 0, so portrait has no weight at all and it
  // is turned with the rest.
  const std::vector<Case> cases = {
      {"only landscape: every primitive", {{100, 1, 0}, {50, 1, 0}, {70, 0, 1}}, {90, 90, 90}},
      {"only landscape overrides decided ones too", {{100, 1, 0}, {0, 1, 1}, {70, 0, 1}}, {90, 90, 90}},
      {"only portrait", {{100, 1, 1}, {70, 0, 1}}, {0, 0}},
      {"portrait 5 times landscape: undecided stay", {{500, 1, 1}, {100, 1, 0}, {70, 0, 1}}, {0, 90, -1}},
      {"portrait 20 times landscape", {{2000, 1, 1}, {100, 1, 0}, {70, 0, 1}}, {0, 90, 0}},
      {"landscape 20 times portrait", {{100, 1, 1}, {2000, 1, 0}, {70, 0, 1}}, {0, 90, 90}},
      {"nothing decided", {{100, 0, 1}, {70, 0, 0}}, {-1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EvidenceBed b(c.list);
    ASSERT_EQ(b.a.ReassessRegionPrimitiveOrientations(), 0);
    EXPECT_EQ(Orientations(b), c.expected);
  }
}

TEST(ScanBedPrimitiveOrientations, PageOrientationFromTextElsePhotos) {
  struct Case {
    std::string name;
    std::vector<Evidence> list;
    bool photoOnBorder;
    int expected;
  };
  // At 100 dpi, 20000 pixels are 2 square inches. Landscape text has to lead clearly: 3.5 against
  // 2 turns the page, 2.5 against 2 does not. Without text, a decided landscape photo of 1.2
  // square inches turns it, one of 0.9 does not, and portrait is the default.
  const std::vector<Case> cases = {
      {"2 portrait against 3.5 landscape square inches", {{20000, 1, 1}, {35000, 1, 0}}, false, 90},
      {"2 portrait against 2.5 landscape square inches", {{20000, 1, 1}, {25000, 1, 0}}, false, 0},
      {"undecided text does not count", {{20000, 0, 0}, {35000, 0, 0}}, false, 0},
      {"a landscape photo over one square inch", {{12000, 1, 0, 1}}, false, 90},
      {"the same photo touching the border", {{12000, 1, 0, 1}}, true, 0},
      {"a landscape photo under one square inch", {{9000, 1, 0, 1}}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EvidenceBed b(c.list);
    // Fill starts at x = 10, so moving the left edge to 0 is what makes the photo touch the
    // border.
    if (c.photoOnBorder) b[0].xMin = 0;
    // A value that is neither 0 nor 90 shows that the call really writes the page orientation,
    // even where portrait is expected.
    b.a.pageOrientation = -5;
    ASSERT_EQ(b.a.AssignOrientationToAllRegions(), 0);
    EXPECT_EQ(b.a.pageOrientation, c.expected);
  }
}

TEST(ScanBedPrimitiveOrientations, UndecidedFollowTheirGroup) {
  // One group: the text area decides for every undecided primitive.
  {
    // Landscape leads by 300 to 100, too little for the overwhelming evidence of the first pass,
    // so it is the group vote that turns the two undecided primitives.
    EvidenceBed b({{100, 1, 1}, {300, 1, 0}, {50, 0, 1}, {80, 0, 1, 1}});
    ASSERT_EQ(b.a.AssignOrientationToAllRegions(), 0);
    EXPECT_EQ(Orientations(b), (std::vector<int>{0, 90, 90, 90}));
  }
  // One group without evidence: the last background decides.
  {
    EvidenceBed b({{100, 1, 0}, {50, 0, 1}});
    b[0].isBackground = 1, b[0].solid = 1;
    ASSERT_EQ(b.a.AssignOrientationToAllRegions(), 0);
    EXPECT_EQ(Orientations(b), (std::vector<int>{90, 90}));
  }
  // Two groups: text on a landscape photo without text evidence of its own
  // follows the photo; the page group's own text stays as it was.
  {
    EvidenceBed b({{400, 0, 1}, {300, 1, 0, 1}, {20, 0, 1}, {100, 1, 1}});
    b[0].isBackground = 1, b[0].solid = 1;
    // Primitive 2 hangs on the photo and the rest on the page background, which makes two groups
    // with opposite evidence: landscape from the photo, portrait from the page's own text.
    b[0].parentIndex = 0, b[1].parentIndex = 0, b[2].parentIndex = 1, b[3].parentIndex = 0;
    ASSERT_EQ(b.a.AssignOrientationToAllRegions(), 0);
    EXPECT_EQ(Orientations(b)[2], 90);
    EXPECT_EQ(Orientations(b)[3], 0);
  }
  // Groups whose roots lie on each other end; the first decides for all.
  {
    EvidenceBed b({{400, 0, 1}, {300, 0, 1}, {20, 1, 0}, {50, 0, 1}});
    // Primitives 0 and 1 are each other's parent, so climbing from any of the four never reaches a
    // root that lies on itself; the search needs another way to stop.
    b[0].parentIndex = 1, b[1].parentIndex = 0, b[2].parentIndex = 1, b[3].parentIndex = 0;
    ASSERT_EQ(b.a.AssignOrientationToAllRegions(), 0);
    EXPECT_EQ(Orientations(b), (std::vector<int>{90, 90, 90, 90}));
  }
}

TEST(ScanBedPrimitiveSkews, UnassignedSkewsBecomeZero) {
  PrimitiveBed b;
  RegionPrimitive& kept = b.Rect(10, 10, 20, 20);
  kept.skew = 0.02, kept.skewAssigned = 1;
  RegionPrimitive& open = b.Rect(30, 30, 40, 40);
  open.skew = 0.5, open.skewAssigned = 0;
  ASSERT_EQ(b.a.AssignSkewToAllUnassignedRegionPrimitives(), 0);
  EXPECT_EQ(kept.skew, 0.02);
  // The flag decides, not the value: 0.5 is thrown away because it was never marked as assigned,
  // and the flag is then set so that later readers take 0 as settled.
  EXPECT_EQ(open.skew, 0.0);
  EXPECT_EQ(open.skewAssigned, 1);
}

// ---- The driver on hand-made primitives --------------------------------------------------

struct RegionView {
  int type, nonsolid, background, level, orientation, enclosed, enclosing, outer, outlining;
  bool operator==(const RegionView&) const = default;
};

// GoogleTest uses this operator to print a mismatch; without it a failure would show only raw
// bytes.
std::ostream& operator<<(std::ostream& out, const RegionView& v) {
  return out << "{type " << v.type << ", nonsolid " << v.nonsolid << ", background " << v.background << ", level "
             << v.level << ", orientation " << v.orientation << ", enclosed " << v.enclosed << "/" << v.enclosing << "/"
             << v.outer << ", outlining " << v.outlining << "}";
}

std::vector<RegionView> Regions(const ScanBedAnalysis& a) {
  std::vector<RegionView> out;
  for (int i = 0; i < a.regionCount; ++i) {
    const ScanBedRegion& r = *a.regions[i];
    // The order must match the field order of RegionView, since every member is an int and a swap
    // would still compile.
    out.push_back({r.regionType, r.nonsolid, r.parentRegionIndex, r.backgroundLevel, r.orientation, r.isEnclosed,
                   r.enclosingRegionIndex, r.outerRegionIndex, r.isOutlining});
  }
  return out;
}

TEST(ScanBedFundamentalRegions, OneRegionPerPrimitiveWithTypeLinksAndLevel) {
  struct Case {
    std::string name;
    void (*build)(PrimitiveBed&);
    int traced;
    std::vector<RegionView> expected;
  };
  // Solid primitives become photos and the others nonsolid text, unless they are marked as
  // background. The three numbers after the orientation are the enclosed flag, the enclosing
  // region and the outer region.
  const std::vector<Case> cases = {
      {"one traced primitive lies on itself",
       [](PrimitiveBed& b) { b.Background(0, 0, 200, 200); },
       1,
       {{BACKGROUND, 0, 0, 0, 0, 0, 0, 0, 0}}},
      {"one untraced primitive lies on nothing",
       [](PrimitiveBed& b) { b.Background(0, 0, 200, 200); },
       0,
       {{BACKGROUND, 0, -1, 0, 0, 0, 0, 0, 0}}},
      {"background, photo and text",
       [](PrimitiveBed& b) {
         b.Background(0, 0, 200, 200, 2);
         b.Rect(20, 20, 90, 90).solid = 1;
         b.Rect(120, 120, 180, 130);
         // Level -1 means not known yet, so photo and text take level 2 from the background they
         // lie on.
         b[1].backgroundLevel = b[2].backgroundLevel = -1;
       },
       1,
       {{BACKGROUND, 0, 0, 2, 0, 0, 0, 0, 0}, {PHOTO, 0, 0, 2, 0, 0, 0, 0, 0}, {TEXT, 1, 0, 2, 0, 0, 0, 0, 0}}},
      {"text in a frame is enclosed by it and inherits along the chain",
       [](PrimitiveBed& b) {
         b.Background(0, 0, 200, 200, 3);
         b.Rect(20, 20, 180, 180).isOutlining = 1;
         b.Rect(60, 60, 120, 70);
         // The text starts at -1, finds -1 on the frame too, and gets its level 3 from the
         // background one step further down the chain.
         b[1].backgroundLevel = b[2].backgroundLevel = -1;
       },
       1,
       {{BACKGROUND, 0, 0, 3, 0, 0, 0, 0, 0}, {TEXT, 1, 0, 3, 0, 0, 0, 0, 1}, {TEXT, 1, 1, 3, 0, 1, 1, 1, 0}}},
      {"a chain ending at level -1 gives level 0",
       [](PrimitiveBed& b) {
         b.Background(0, 0, 200, 200, -1);
         b.Rect(60, 60, 120, 70).backgroundLevel = -1;
       },
       1,
       {{BACKGROUND, 0, 0, 0, 0, 0, 0, 0, 0}, {TEXT, 1, 0, 0, 0, 0, 0, 0, 0}}},
      {"only a decided landscape primitive turns its region",
       [](PrimitiveBed& b) {
         // Two separate backgrounds: nothing decides the text on the
         // second, which stays portrait whatever its flag says.
         b.Background(0, 0, 100, 200);
         b.Background(100, 0, 200, 200);
         RegionPrimitive& open = b.Rect(120, 20, 180, 30);
         open.portrait = 0, open.backgroundLevel = -1;
       },
       2,
       {{BACKGROUND, 0, 0, 0, 0, 0, 0, 0, 0}, {BACKGROUND, 0, 1, 0, 0, 0, 0, 0, 0}, {TEXT, 1, 1, 0, 0, 0, 0, 0, 0}}},
      {"decided landscape text turns",
       [](PrimitiveBed& b) {
         b.Background(0, 0, 200, 200);
         RegionPrimitive& t = b.Rect(120, 20, 130, 180);
         // Compare the case above, where the same portrait flag without the decided mark changes
         // nothing. Here the text is the only evidence, so the background turns to 90 with it.
         t.portrait = 0, t.orientationDecided = 1, t.backgroundLevel = -1;
       },
       1,
       {{BACKGROUND, 0, 0, 0, 90, 0, 0, 0, 0}, {TEXT, 1, 0, 0, 90, 0, 0, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PrimitiveBed b;
    c.build(b);
    // Despite its name it is used as a count: primitives below it are the traced ones. With 0 a
    // lone background finds no parent and gets -1; with 1 it lies on itself.
    b.a.backgroundPrimitiveIndex = c.traced;
    ASSERT_EQ(b.a.GenerateFundamentalRegions(), 0);
    ASSERT_EQ(b.a.regionCount, b.a.regionPrimitiveCount);
    EXPECT_EQ(Regions(b.a), c.expected);
    // Each region copies its primitive's outline and segments.
    for (int i = 0; i < b.a.regionCount; ++i) {
      const ScanBedRegion& r = *b.a.regions[i];
      const RegionPrimitive& p = b[i];
      EXPECT_EQ(r.sizeInPixels, p.sizeInPixels);
      EXPECT_EQ(r.vertexCount, p.vertexCount);
      // The region needs vertex arrays of its own; sharing the primitive's would tie the two
      // lifetimes together.
      EXPECT_NE(r.xVertices, p.xVertices);
      EXPECT_EQ(r.xMax, p.xMax);
      // Font size and line count only hold their starting values at this stage, -1 for an unknown
      // size and 0 lines.
      EXPECT_EQ(r.fontSize, -1);
      EXPECT_EQ(r.textLineCount, 0);
      EXPECT_EQ(r.skew, p.skew);
      ASSERT_NE(r.scanLineRowEnds, nullptr);
      EXPECT_EQ(r.scanLineXCount, p.scanLineXCount);
    }
  }
}

TEST(ScanBedFundamentalRegions, NoPrimitiveMakesNoRegion) {
  PrimitiveBed b;
  b.a.regionCount = 0;
  ASSERT_EQ(b.a.GenerateFundamentalRegions(), 0);
  EXPECT_EQ(b.a.regions, nullptr);
  EXPECT_EQ(b.a.regionCount, 0);
  EXPECT_EQ(b.a.pageOrientation, 0);
}

TEST(ScanBedFundamentalRegions, AnOutlinelessPrimitiveCoversNothing) {
  PrimitiveBed b;
  b.Background(0, 0, 200, 200);
  // A traced background that a merge left without outline or segments:
  // nothing clusters into it.
  RegionPrimitive& bare = b.Add();
  bare.xMin = 50, bare.xMax = 60, bare.yMin = 50, bare.yMax = 60, bare.isBackground = 1, bare.solid = 1;
  // Both primitives count as traced, so the one without an outline takes part as a background and
  // still has to come through with empty arrays and size 0.
  b.a.backgroundPrimitiveIndex = 2;
  ASSERT_EQ(b.a.GenerateFundamentalRegions(), 0);
  ASSERT_EQ(b.a.regionCount, 2);
  const ScanBedRegion& r = *b.a.regions[1];
  EXPECT_EQ(r.vertexCount, 0);
  EXPECT_EQ(r.xVertices, nullptr);
  EXPECT_EQ(r.scanLineXCount, 0);
  EXPECT_EQ(r.sizeInPixels, 0);
  EXPECT_EQ(r.regionType, BACKGROUND);
}

// A failing allocation while the regions are made leaves a list that counts
// only the regions made, with no link leaving it.
TEST(ScanBedFundamentalRegions, AFailureLeavesACountedList) {
  int failures = 0;
  // Each round builds a fresh bed and moves the failure on by one. The loop ends at the first k
  // for which the driver succeeds; 400 is only an upper limit.
  for (int k = 1; k < 400; ++k) {
    PrimitiveBed b;
    b.Background(0, 0, 200, 200);
    b.Rect(20, 20, 180, 180).isOutlining = 1;
    b.Rect(30, 30, 60, 60).solid = 1;
    b.Rect(70, 70, 120, 80);
    b.Rect(185, 185, 195, 195);
    b.a.backgroundPrimitiveIndex = 1;
    // Armed after the primitives are built, so that the failure hits the driver and not the setup,
    // and reset straight after the call, before anything else can allocate.
    FailAllocationForTests(k);
    const int result = b.a.GenerateFundamentalRegions();
    ResetAllocationFailureForTests();
    if (result == 0) break;
    ++failures;
    ASSERT_EQ(result, -1);
    for (int i = 0; i < b.a.regionCount; ++i) {
      ASSERT_NE(b.a.regions[i], nullptr) << k;
      for (int link :
           {b.a.regions[i]->parentRegionIndex, b.a.regions[i]->enclosingRegionIndex, b.a.regions[i]->outerRegionIndex})
        EXPECT_LT(link, b.a.regionCount) << k;
    }
  }
  // Guards against an empty test: if the failures were never triggered, the first round would
  // succeed and the loop would end without checking anything.
  EXPECT_GT(failures, 5);
}

}  // namespace
