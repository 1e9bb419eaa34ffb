#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Dravik/config/AnalysisSlot.h"
#include "Dravik/config/ConfigFile.h"
#include "Dravik/finder/AutoFind.h"
#include "Dravik/finder/FinderAnalyses.h"
#include "Dravik/layout/FilmFinding.h"
#include "tests/Dravik/config/AnalysisFixture.h"
#include "tests/Dravik/finder/FinderDoubles.h"
#include "tests/Dravik/fixtures/BedPainter.h"
#include "tests/Dravik/fixtures/RebateStrips.h"

namespace {

using dravik_test::AnalysisTest;
using dravik_test::BedPainter;
using dravik_test::GiveLayoutRegions;
using dravik_test::LayoutBox;
using dravik_test::Rgb;
namespace S = AnalysisSlot;

constexpr int kW = 300, kH = 240;

// A feature record that names the template type whatever the image holds.
STMAIDDescr TypeRecord(int type) {
  STMAIDDescr r{};
  r.kind = 'F';
  r.SetInt(1, type);
  r.SetInt(2, type);
  r.SetFloat(3, 0.1f);
  r.SetFloat(4, 0.1f);
  r.SetFloat(5, 0.2f);
  r.SetFloat(6, 0.2f);
  r.SetInt(7, -1);
  return r;
}

class TransparencyTest : public AnalysisTest {
 protected:
  void SetUp() override {
    AnalysisTest::SetUp();
    dravik_test::FinderInputs(kW, kH);
    CoPutValue(S::scannerUseXPA, 1);
    calls.internalize = [](ZudevoduvAnalysis&, int, int, int, int, int, const unsigned char*) { return 0; };
    calls.findSlides = [this](ZudevoduvAnalysis& a) {
      ++slidesCalls;
      return GiveLayoutRegions(a, frames) == -1 ? -1 : layoutResult;
    };
    calls.findNegatives = [this](ZudevoduvAnalysis& a) {
      ++negativesCalls;
      return GiveLayoutRegions(a, frames) == -1 ? -1 : layoutResult;
    };
    calls.findPositiveStrips = [this](ZudevoduvAnalysis& a) {
      ++stripsCalls;
      return GiveLayoutRegions(a, frames) == -1 ? -1 : layoutResult;
    };
  }
  void TearDown() override {
    ResetFinderAnalysisCallsForTests();
    AnalysisTest::TearDown();
  }
  CAutoFind& Run(int type) {
    ids = {TypeRecord(type)};
    cDataCollab::CoPutPtr(S::identificationRecords, reinterpret_cast<long long>(&ids));
    cDataCollab::CoPutPtr(S::layoutRecords, reinterpret_cast<long long>(&layouts));
    cDataCollab::CoPutPtr(S::configObject, reinterpret_cast<long long>(&general));
    SetFinderAnalysisCallsForTests(calls);
    slidesCalls = negativesCalls = stripsCalls = 0;
    ::unlink(Tmp("_AnalysisLog.txt").c_str());
    finder = std::make_unique<CAutoFind>();
    finder->Init();
    finder->ImageStrip(bed.Data(), kH);
    finder->FindImages();
    return *finder;
  }
  // The slide finder gives `frames`, the first marked with `cost`.
  void MarkFirstFrame(int cost) {
    calls.findSlides = [this, cost](ZudevoduvAnalysis& a) {
      ++slidesCalls;
      if (GiveLayoutRegions(a, frames) == -1) return -1;
      a.m_full_regions[0]->m_Cost = cost;
      return 0;
    };
  }
  // The finder's one region lies exactly at (left, top, right, bottom).
  void ExpectOneRegionAt(int left, int top, int right, int bottom) {
    ASSERT_EQ(finder->RegionCount(), 1);
    const RegionTypedef& r = finder->GetRegion(0);
    EXPECT_EQ(r.left, left);
    EXPECT_EQ(r.top, top);
    EXPECT_EQ(r.right, right);
    EXPECT_EQ(r.bottom, bottom);
  }
  BedPainter bed{kW, kH, 100};
  FinderAnalysisCalls calls;
  std::vector<STMAIDDescr> ids;
  std::vector<STMALayoutDescr> layouts;
  sGeneralDescr general{0, 0.0f, 0.0f};
  std::vector<LayoutBox> frames = {{20, 20, 120, 100}, {150, 20, 280, 110}};
  int layoutResult = 0;
  int slidesCalls = 0, negativesCalls = 0, stripsCalls = 0;
  std::unique_ptr<CAutoFind> finder;
};

TEST_F(TransparencyTest, EachTemplateTypeWithItsFallbacks) {
  struct Case {
    int type;
    int negative;
    int slides, negatives;  // layout finders called
    const char* line;
  };
  const Case cases[] = {
      {1, 0, 1, 0, "\tMounted Positives >> ZudevoduvFindSlides "},  // no slide positions configured
      {1, 1, 1, 0, "\tMounted Negatives  >> ZudevoduvFindSlides "},
      {4, 0, 1, 0, "\tMounted Positives >> ZudevoduvFindSlides "},
      {2, 0, 1, 0, "\tPositive UnknownFormat  >>  ZudevoduvFindSlides"},  // no strip slots configured
      {5, 1, 0, 1, "\tNegative UnknownFormat  >>  ZudevoduvFindNegatives"},
      {3, 0, 0, 0, "\tLarge Format Template  >>  cFindRectsInTmaTemplate"},
      {0, 1, 0, 1, "\tNegative UnknownFormat  >>  ZudevoduvFindNegatives"},
      {7, 0, 1, 0, "\tPositive UnknownFormat  >>  ZudevoduvFindSlides"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type * 10 + c.negative);
    CoPutValue(S::photoNegative, c.negative);
    Run(c.type);
    EXPECT_EQ(CoGetValue(S::pageAnalysisResult), c.type);
    EXPECT_EQ(finder->TemplateType(), c.type);
    EXPECT_EQ(slidesCalls, c.slides);
    EXPECT_EQ(negativesCalls, c.negatives);
    EXPECT_NE(Log().find(c.line), std::string::npos);
    EXPECT_GE(finder->RegionCount(), 1);
    if (c.slides + c.negatives > 0) {
      // The layout finder's frames, edge-snapped, as regions.
      EXPECT_EQ(finder->RegionCount(), 2);
      EXPECT_EQ(finder->ResultLogFlag(), 1);
    }
  }
  // A memory failure of the layout finder: logged, and the whole bed.
  layoutResult = -1;
  frames = {};
  CoPutValue(S::photoNegative, 0);
  Run(4);
  EXPECT_NE(Log().find("\tZudevoduv Memory alloc error"), std::string::npos);
  ASSERT_EQ(finder->RegionCount(), 1);
  EXPECT_EQ(finder->GetRegion(0).right, kW - 1);
  layoutResult = 5;
  Run(0);
  EXPECT_NE(Log().find("  ZudevoduvError = 5"), std::string::npos);
}

// Positive film on the glass, or in a holder whose slots gave nothing, is
// a strip when its sprocket holes show: the positive-strip finder takes the
// whole image, not the slide finder. Without holes the slide finder stays.
TEST_F(TransparencyTest, PositiveStripsWithoutASlotGoToTheStripFinder) {
  CoPutValue(S::photoNegative, 0);
  for (int type : {2, 5}) {
    SCOPED_TRACE(type);
    bed.Rect(0, 0, kW, kH, {254, 254, 254});
    Run(type);
    EXPECT_EQ(stripsCalls, 0);
    EXPECT_EQ(slidesCalls, 1);
    dravik_test::RebateStrip strip;
    strip.cx = kW / 2.0, strip.cy = kH / 2.0, strip.frames = 2, strip.alongX = true, strip.degrees = 0.8;
    strip.negative = false, strip.base = {24, 22, 20};
    dravik_test::PaintRebateStrip(bed, strip, 75);
    Run(type);
    EXPECT_EQ(stripsCalls, 1);
    EXPECT_EQ(slidesCalls, 0);
    EXPECT_NE(Log().find("\tPositive Strips UnknownFormat  >>  ZudevoduvAnalyzePositiveStrips"), std::string::npos);
    EXPECT_EQ(finder->RegionCount(), 2);
    // Negative film keeps the negative finder.
    CoPutValue(S::photoNegative, 1);
    Run(type);
    EXPECT_EQ(negativesCalls, 1);
    EXPECT_EQ(stripsCalls, 0);
    CoPutValue(S::photoNegative, 0);
  }
}

// Negative and turned frames keep the edges the finders gave them: the edge
// snapper would move a negative frame's out to the holder past a narrow
// band of base, and a turned frame's upright bounds are none of its edges.
TEST_F(TransparencyTest, NegativeAndTurnedFramesKeepTheEdgesTheFindersGave) {
  struct Case {
    int negative;
    double skew;
  } cases[] = {{0, 0.012}, {1, 0.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.negative << " " << c.skew);
    CoPutValue(S::photoNegative, c.negative);
    bed.Rect(0, 0, kW, kH, {3, 3, 3});
    // A negative frame with a narrow band of base about it, within the
    // snapper's reach; a turned slide's window in its dark mount.
    if (c.negative) bed.Rect(34, 24, 146, 136, {200, 180, 150});
    bed.Rect(46, 36, 134, 124, c.negative ? Rgb{90, 70, 60} : Rgb{220, 200, 170});
    frames = {{40, 30, 140, 130, c.skew}};
    Run(0);
    ASSERT_EQ(finder->RegionCount(), 1);
    const RegionTypedef& r = finder->GetRegion(0);
    EXPECT_TRUE(r.left == 40 && r.top == 30 && r.right == 140 && r.bottom == 130)
        << r.left << " " << r.top << " " << r.right << " " << r.bottom;
  }
}

// A slide window's sides move onto the lines half way from the mount just
// outside to the picture just inside: a window larger than the frame the
// finder fitted, or smaller, is found as it is.
TEST_F(TransparencyTest, ASlideWindowsSidesLieHalfWayFromMountToPicture) {
  CoPutValue(S::photoNegative, 0);
  for (int grow : {4, -4}) {
    SCOPED_TRACE(grow);
    bed.Rect(0, 0, kW, kH, {20, 20, 20});
    bed.Rect(40 - grow, 30 - grow, 140 + grow, 130 + grow, {220, 200, 170});
    frames = {{40, 30, 140, 130}};
    Run(0);
    ASSERT_EQ(finder->RegionCount(), 1);
    const RegionTypedef& r = finder->GetRegion(0);
    EXPECT_EQ(r.left, 40 - grow);
    EXPECT_EQ(r.top, 30 - grow);
    EXPECT_EQ(r.right, 140 + grow);
    EXPECT_EQ(r.bottom, 130 + grow);
  }
}

// A positive frame cut from its strip between the film's base keeps the
// edges the finder measured: the base beyond it, brighter than the holder,
// is no window to grow onto.
TEST_F(TransparencyTest, AFrameCutFromItsStripIsNotSnapped) {
  CoPutValue(S::photoNegative, 0);
  bed.Rect(0, 0, kW, kH, {3, 3, 3});
  bed.Rect(34, 24, 146, 136, {90, 90, 90});
  bed.Rect(40, 30, 140, 130, {220, 200, 170});
  MarkFirstFrame(layout::kCutFromFilmBase);
  frames = {{40, 30, 140, 130}};
  Run(0);
  ExpectOneRegionAt(40, 30, 140, 130);
}

// A window the slide finder found by a translucent mount's own colour keeps
// the edges it found: a picture whose edge is of the mount's gray (a pale
// sky at its top) gives no half-contrast line at the window's side there,
// only one inside the picture.
TEST_F(TransparencyTest, AWindowFoundByItsMountsColourIsNotSnapped) {
  CoPutValue(S::photoNegative, 0);
  bed.Rect(0, 0, kW, kH, {20, 20, 20});
  bed.Rect(10, 10, 170, 150, {150, 150, 150});
  bed.Rect(40, 30, 140, 130, {230, 230, 230});
  bed.Rect(40, 30, 140, 34, {150, 150, 150});
  MarkFirstFrame(layout::kWindowInMount);
  frames = {{40, 30, 140, 130}};
  Run(0);
  ExpectOneRegionAt(40, 30, 140, 130);
}

// A mount the slide finder kept whole (no window to be seen in it) is
// handed on marked as such, for the scanning host to say so.
TEST_F(TransparencyTest, AMountWithoutAWindowIsMarked) {
  CoPutValue(S::photoNegative, 0);
  calls.findSlides = [this](ZudevoduvAnalysis& a) {
    ++slidesCalls;
    if (GiveLayoutRegions(a, frames) == -1) return -1;
    a.m_full_regions[1]->m_Cost = layout::kMountWithoutWindow;
    return 0;
  };
  Run(4);
  ASSERT_EQ(finder->RegionCount(), 2);
  EXPECT_EQ(finder->GetRegion(0).regionType, FULL_PHOTO);
  EXPECT_EQ(finder->GetRegion(1).regionType, kRegionMountWithoutWindow);
}

TEST_F(TransparencyTest, GammaBoostForPositives) {
  struct Case {
    int type, negative, given;
    float gamma;
    const char* line;  // null: no boost
  };
  const Case cases[] = {{4, 0, 0, 0.0f, "\tGammaBoost  1.400000"},
                        {1, 0, 1, 1.8f, "\tGammaBoost  1.800000"},
                        {2, 0, 0, 0.0f, nullptr},
                        {5, 0, 1, 1.6f, "\tGammaBoost  1.600000"},
                        {4, 1, 0, 0.0f, nullptr},
                        {0, 0, 1, 2.0f, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    CoPutValue(S::photoNegative, c.negative);
    general = {c.given, c.gamma, 0.0f};
    Run(c.type);
    if (c.line)
      EXPECT_NE(Log().find(c.line), std::string::npos);
    else
      EXPECT_EQ(Log().find("GammaBoost"), std::string::npos);
  }
}

TEST_F(TransparencyTest, InterframeGapsOnTheUnchangedImage) {
  CoPutValue(S::photoNegative, 1);
  // Film base of 100 between stacked frames; the tone map would brighten
  // it, the gap is measured on the image before it.
  bed.Rect(0, 0, kW, kH, {100, 110, 120});
  // Strip 1: frames stacked 3 pixels apart (measured), then 8 apart (not);
  // strip 2 to the right: 2 apart (measured into the next record).
  frames = {{10, 10, 60, 50}, {10, 54, 60, 100}, {10, 109, 60, 150}, {100, 10, 150, 50}, {100, 53, 150, 90}};
  Run(2);
  ASSERT_EQ(finder->RegionCount(), 5);
  const SInterframeGap* g = finder->Gaps();
  ASSERT_EQ(cDataCollab::CoGetPtr(S::interframeGaps), reinterpret_cast<long long>(g));
  EXPECT_EQ(g[0].left, finder->GetRegion(0).left);
  EXPECT_EQ(g[0].red, 100);
  EXPECT_EQ(g[0].green, 110);
  EXPECT_EQ(g[0].blue, 120);
  EXPECT_EQ(g[1].left, finder->GetRegion(3).left);
  EXPECT_EQ(g[1].red, 100);
  EXPECT_EQ(g[2].left, g[2].right);  // nothing more
  EXPECT_NE(Log().find("Interframe Gap - Left: "), std::string::npos);
  // Seven strips of two frames each: five records at most.
  frames.clear();
  for (int s = 0; s < 7; ++s)
    frames.push_back({10 + 40 * s, 10, 40 + 40 * s, 50}), frames.push_back({10 + 40 * s, 53, 40 + 40 * s, 90});
  Run(5);
  for (int k = 0; k < CAutoFind::kGapRecords; ++k) EXPECT_NE(finder->Gaps()[k].left, finder->Gaps()[k].right) << k;
  // Frames reaching out of the image are clipped before measuring.
  frames = {{-50, -20, 60, 50}, {-50, 52, 400, 400}};
  Run(2);
  EXPECT_GE(finder->RegionCount(), 1);
  for (const RegionTypedef& r : finder->Regions()) {
    EXPECT_GE(r.left, 0);
    EXPECT_LE(r.right, kW - 1);
    EXPECT_LE(r.bottom, kH - 1);
  }
}

// A strip whose mask changes along it: each frame takes the film base of
// the bare film next to it, the mean of the gaps before and after it where
// it has both, each gap's brightest line across its middle (the lines
// blending with the frames at the gap's edges and a speck of dust are
// darker). The frames of the strip beside it take their own strip's gaps,
// a strip lying across the bed too; the strips' gap records stay as they
// were.
TEST_F(TransparencyTest, EachFrameTakesTheFilmBaseOfTheGapsBesideIt) {
  CoPutValue(S::photoNegative, 1);
  const Rgb frame{60, 45, 35}, blend{120, 85, 65};
  const Rgb gaps[3] = {{180, 120, 100}, {190, 118, 96}, {200, 116, 92}};
  bed.Rect(0, 0, kW, kH, {20, 20, 20});
  // Down the bed: the changing strip, and beside it one of an even mask.
  bed.Rect(40, 0, 101, kH, gaps[0]);
  bed.Rect(160, 0, 221, kH, {210, 150, 90});
  frames.clear();
  for (int k = 0; k < 4; ++k) {
    const int top = 10 + 55 * k, bottom = top + 49;
    if (k < 3) {
      bed.Rect(40, bottom + 1, 101, bottom + 6, gaps[k]);
      bed.Rect(40, bottom + 1, 101, bottom + 2, blend).Rect(40, bottom + 5, 101, bottom + 6, blend);
    }
    bed.Rect(50, top, 91, bottom + 1, frame).Rect(170, top, 211, bottom + 1, frame);
    frames.push_back({50, top, 90, bottom});
  }
  bed.Rect(68, 117, 72, 119, {5, 5, 5});  // dust in the second gap
  for (int k = 0; k < 4; ++k) frames.push_back({170, 10 + 55 * k, 210, 59 + 55 * k});
  Run(2);
  ASSERT_EQ(finder->RegionCount(), 8);
  ASSERT_EQ(cDataCollab::CoGetPtr(S::frameFilmBases),
            reinterpret_cast<long long>(finder->FrameFilmBases().data()));
  auto mean = [](Rgb a, Rgb b) {
    return Rgb{static_cast<unsigned char>((a.r + b.r) / 2), static_cast<unsigned char>((a.g + b.g) / 2),
               static_cast<unsigned char>((a.b + b.b) / 2)};
  };
  const Rgb expected[8] = {gaps[0], mean(gaps[0], gaps[1]), mean(gaps[1], gaps[2]), gaps[2],
                           {210, 150, 90}, {210, 150, 90}, {210, 150, 90}, {210, 150, 90}};
  for (int i = 0; i < 8; ++i) {
    const SFrameFilmBase& b = finder->FrameFilmBases()[static_cast<std::size_t>(i)];
    EXPECT_EQ(b.found, 1) << i;
    EXPECT_EQ(b.red, expected[i].r) << i;
    EXPECT_EQ(b.green, expected[i].g) << i;
    EXPECT_EQ(b.blue, expected[i].b) << i;
  }
  EXPECT_NE(finder->Gaps()[0].left, finder->Gaps()[0].right);
  EXPECT_EQ(finder->Gaps()[0].left, finder->GetRegion(0).left);

  // Across the bed: frames side by side.
  bed.Rect(0, 0, kW, kH, {20, 20, 20}).Rect(0, 60, kW, 121, gaps[1]);
  frames.clear();
  for (int k = 0; k < 3; ++k) {
    bed.Rect(10 + 80 * k, 70, 85 + 80 * k, 111, frame);
    frames.push_back({10 + 80 * k, 70, 84 + 80 * k, 110});
  }
  Run(5);
  ASSERT_EQ(finder->RegionCount(), 3);
  for (const SFrameFilmBase& b : finder->FrameFilmBases()) {
    EXPECT_EQ(b.found, 1);
    EXPECT_EQ(b.red, gaps[1].r);
    EXPECT_EQ(b.blue, gaps[1].b);
  }
  // One frame has no frame beside it: nothing measured.
  frames.resize(1);
  Run(2);
  ASSERT_EQ(finder->RegionCount(), 1);
  EXPECT_EQ(finder->FrameFilmBases()[0].found, 0);
}

// Negative frames stacked down a strip of orange film base, which lets more
// light through than any exposed frame: each found frame keeps the ends the
// layout finder gave, whatever the gap (0.04 to 0.12 inch at 75 dpi): the
// snapper does not take in the gap from the next frame's side. The gap
// between close frames is measured as the film base.
TEST_F(TransparencyTest, NegativeFramesEndWhereTheGapsBegin) {
  CoPutValue(S::photoNegative, 1);
  for (const int gap : {3, 6, 9}) {
    SCOPED_TRACE(gap);
    bed.Rect(0, 0, kW, kH, {3, 3, 3});
    bed.Rect(90, 0, 210, kH, {220, 135, 75});  // the strip runs through the holder
    frames.clear();
    const int h = 66;
    for (int i = 0; i < 3; ++i) {
      const int top = 10 + i * (h + gap);
      frames.push_back({110, top, 190, top + h});
      // An inverted picture through the mask: darker than the base, with
      // ends of different density.
      bed.Gradient(110, top, 190, top + h, {150, 70, 30}, {90, 50, 25}, {190, 110, 55});
      bed.Disc(135, top + 25, 10, {40, 30, 20});
    }
    Run(5);
    ASSERT_EQ(finder->RegionCount(), 3);
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      const RegionTypedef r = finder->GetRegion(i);
      EXPECT_NEAR(r.top, frames[i].y0, 1);
      EXPECT_NEAR(r.bottom, frames[i].y1, 1);
      EXPECT_NEAR(r.left, frames[i].x0, 1);
      EXPECT_NEAR(r.right, frames[i].x1, 1);
    }
    EXPECT_LT(finder->GetRegion(0).bottom, finder->GetRegion(1).top);
    if (gap <= 6) {  // frames this close are measured for the base between them
      EXPECT_EQ(finder->Gaps()[0].red, 220);
      EXPECT_EQ(finder->Gaps()[0].green, 135);
      EXPECT_EQ(finder->Gaps()[0].blue, 75);
    }
  }
}

}  // namespace
