#include "Dravik/finder/StripTemplate.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "Dravik/config/AnalysisSlot.h"
#include "Dravik/config/ConfigFile.h"
#include "Dravik/toolkit/Tonemap.h"
#include "tests/Dravik/config/AnalysisFixture.h"
#include "Dravik/toolkit/AnalysisAlloc.h"
#include "tests/Dravik/fixtures/BedPainter.h"
#include "tests/Dravik/fixtures/RebateStrips.h"

namespace {

using dravik_test::AnalysisTest;
using dravik_test::BedPainter;
using dravik_test::Rgb;
namespace S = AnalysisSlot;

bool Same(const tagRECT& a, const tagRECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

STMALayoutDescr Slot(int type, float x, float y, float w, float h) {
  STMALayoutDescr r{};
  r.kind = 'W';
  r.SetInt(1, type);
  r.SetFloat(2, x);
  r.SetFloat(3, y);
  r.SetFloat(4, w);
  r.SetFloat(5, h);
  return r;
}

class StripTemplateTest : public AnalysisTest {
 protected:
  void SetUp() override {
    AnalysisTest::SetUp();
    cDataCollab::CoPutValue(S::analysisResolution, 75);  // pad 7
  }
};

TEST_F(StripTemplateTest, SlotLocations) {
  std::vector<STMALayoutDescr> records{Slot(2, 1, 1, 2, 1), Slot(3, 0, 0, 1, 1), Slot(2, 0, 3, 9, 9),
                                       Slot(5, 0, 0, 2, 2)};
  cDataCollab::CoPutPtr(S::layoutRecords, reinterpret_cast<long long>(&records));
  struct Case {
    int type;
    std::vector<tagRECT> expected;
  };
  const Case cases[] = {
      {2, {{68, 68, 232, 157}, {0, 218, 399, 299}}},  // padded, then clipped to the image
      {5, {{0, 0, 157, 157}}},  // film on a lid lies in the lid's own slots, never in a holder's
      {3, {{0, 0, 82, 82}}},
      {1, {}},
      {7, {}},
      {-1, {}},
  };
  CFindRectsInStripTemplate finder;
  std::vector<unsigned char> image(400 * 300 * 3, 0);
  finder.SetImage(image.data(), 400, 300);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    cDataCollab::CoPutValue(S::pageAnalysisResult, c.type);
    finder.GetStripLocations();
    ASSERT_EQ(finder.Strips().size(), c.expected.size());
    for (std::size_t i = 0; i < c.expected.size(); ++i) EXPECT_TRUE(Same(finder.Strips()[i], c.expected[i])) << i;
  }
}

TEST_F(StripTemplateTest, SnappingTheSlotToItsFilm) {
  struct Case {
    const char* what;
    int filmTop, filmBottom;  // film rows [top, bottom) inside the slot rows 20..100
    bool speck;               // a dark speck at the slot's top in its first column
    int top, bottom;
  };
  const Case cases[] = {
      {"film inside the slot", 40, 80, false, 40, 79},
      {"film reaching the slot's top keeps the padded top", 20, 80, false, 20, 79},
      {"a top closer than 20 rows to the bottom is ignored", 85, 100, false, 20, 99},
      {"a bottom closer than 20 rows below the top is ignored", 40, 55, false, 40, 99},
      // One column's rise is no counted cluster and stands at 0, before the
      // film's edge and far from the walk's start: the walk's start wins.
      {"too few rising edges keep the padded top", 40, 100, true, 20, 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BedPainter bed(120, 120, 255);
    bed.Rect(0, c.filmTop, 120, c.filmBottom, {20, 20, 20});
    if (c.speck) bed.Rect(10, 20, 11, 25, {20, 20, 20});
    tagRECT slot{10, 20, 110, 100};
    SnapToStrip(slot, bed.Data(), bed.Width(), bed.Height());
    EXPECT_EQ(slot.top, c.top);
    EXPECT_EQ(slot.bottom, c.bottom);
    EXPECT_EQ(slot.left, 10);
    EXPECT_EQ(slot.right, 110);
  }
}

TEST_F(StripTemplateTest, DetailedLogOfTheSnapAndThePeaks) {
  // Film rows 40..79 in the slot rows 20..99, walked in 12 columns; two
  // tones on the film give the cut-out's histogram a peak.
  auto snapAndFind = [] {
    BedPainter bed(120, 120, 255);
    bed.Rect(0, 40, 120, 80, {20, 20, 20}).Rect(60, 40, 120, 80, {100, 100, 100});
    tagRECT slot{10, 20, 110, 100};
    SnapToStrip(slot, bed.Data(), bed.Width(), bed.Height());
    std::vector<STMALayoutDescr> records{Slot(2, 0, 0, 1.2f, 1.2f)};
    cDataCollab::CoPutPtr(S::layoutRecords, reinterpret_cast<long long>(&records));
    cDataCollab::CoPutValue(S::pageAnalysisResult, 2);
    CFindRectsInStripTemplate finder;
    std::vector<tagRECT> rects;
    int count = 0;
    finder.FindStrips(bed.Data(), bed.Width(), bed.Height(), count, rects);
  };
  const std::regex peak(std::string(dravik_test::kStamp) + "   \\d+ \\d+ \\d+ \\d+\\.\\d\\d\n");
  snapAndFind();
  EXPECT_EQ(Log().find("Edge"), std::string::npos);
  EXPECT_EQ(Log().find("Top"), std::string::npos);
  EXPECT_FALSE(std::regex_search(Log(), peak));

  Prefs({{"DetailedLogEnabled", 1}});
  snapAndFind();
  const std::string log = Log();
  // Upward from the bottom the walk ends at the new top: no rising edge.
  for (const char* line : {"WB Edge 12.00 40.00", "BW Edge 12.00 80.00", "WB Edge 12.00 79.00", "Top    40", "Bottom    79"})
    EXPECT_NE(log.find(Stamped(line)), std::string::npos) << line;
  EXPECT_LT(log.find(Stamped("WB Edge 12.00 40.00")), log.find(Stamped("Top    40")));
  EXPECT_EQ(log.find("BW Edge 12.00 39"), std::string::npos);
  EXPECT_TRUE(std::regex_search(log, peak));
}

TEST_F(StripTemplateTest, WhitePointOfTheStrip) {
  struct Case {
    const char* what;
    std::vector<PeakRecord> peaks;
    int white;
  };
  const Case cases[] = {
      {"no peak", {}, 240},
      {"a small brightest peak gives its level", {{0, 20, 60, 50.0}, {200, 231, 240, 4.99}}, 231},
      {"a brightest peak of 5 % gives halfway from its end", {{200, 231, 240, 5.0}, {0, 20, 60, 95.0}}, 247},
      {"halves toward zero", {{150, 180, 210, 30.0}}, 232},
  };
  for (const Case& c : cases) EXPECT_EQ(StripWhitePoint(c.peaks), c.white) << c.what;
  // A slot too small for its histogram to rise to a peak is levelled with 240.
  BedPainter bed(10, 10, 128);
  CHistogram histogram;
  const tagRECT all{0, 0, 10, 10};
  BitmapRowIterator outer(bed.Data(), 0, all, 1, 10, 10);
  BitmapColumnIterator inner(bed.Data(), &outer, all, 1, 10, 10);
  ComputeRegionStats(outer, inner, histogram);
  EXPECT_EQ(StripWhitePoint(histogram.FindPeaks()), 240);
}

TEST_F(StripTemplateTest, UniformRegionsAreDiscardedAndLogged) {
  BedPainter bed(80, 80, 120, 3);
  bed.Texture(40, 0, 80, 80, 30);
  CFindRectsInStripTemplate finder;
  EXPECT_TRUE(finder.CheckRegionForData(bed.Data(), 80, {40, 0, 80, 80}));
  EXPECT_FALSE(finder.CheckRegionForData(bed.Data(), 80, {0, 0, 32, 40}));
  EXPECT_NE(Log().find("Region discarded -> StdDev 0.00: Left 4, Top 5, Right 28, Bottom 35"), std::string::npos);
}

TEST_F(StripTemplateTest, EdgeClustersAndSmallHelpers) {
  std::vector<CStats> clusters;
  for (int p : {10, 12, 13, 30, 9, 17}) AddEdge(clusters, p);
  ASSERT_EQ(clusters.size(), 3u);  // {10, 12, 13, 9}, {30}, {17}
  EXPECT_EQ(clusters[0].Count(), 4);
  EXPECT_TRUE(lessthan_EdgePredicate(clusters[0], clusters[1]));
  EXPECT_TRUE(greaterthan_EdgePredicate(clusters[1], clusters[2]));
  EXPECT_FALSE(lessthan_EdgePredicate(clusters[0], clusters[0]));
  unsigned char table[256];
  Tonemap(100, table);
  EXPECT_EQ(table[100], 0);
  EXPECT_EQ(table[101], 255);
  EXPECT_EQ(ThresholdDifferential(5, 3, true), 5);
  EXPECT_EQ(ThresholdDifferential(3, 5, true), 0);
  EXPECT_EQ(ThresholdDifferential(3, 5, false), 3);
  EXPECT_EQ(ThresholdDifferential(5, 5, false), 0);
}

}  // namespace

namespace {

class StripEndToEndTest : public StripTemplateTest {};

// The frames of a strip: w × h, `gap` apart.
struct FrameSize {
  int w, h, gap;
};
constexpr FrameSize kNominalFrames{103, 69, 15};  // the nominal 35 mm frame at 75 dpi

// A type-2 slot of the strip template at 75 dpi: the holder (dark) with a
// window of 6.5 × 1.4 inches at half an inch from the corner, light passing
// through it. A strip of three frames (by default the nominal 35 mm frame,
// 15 apart) lies across the window; the holder covers the film's long edges
// and open light shows past the strip's ends. Painted as the brightened
// preview looks, then taken back to the raw scan the finder is given.
void PaintSlot(BedPainter& bed, std::uint8_t base, int x0, int windowTop, FrameSize f = kNominalFrames) {
  const Rgb holder{20, 20, 20};
  bed.Rect(37, windowTop, 525, windowTop + 105, {250, 250, 250}).FilmStrip(x0, windowTop + 17, 3, f.w, f.h, f.gap, 30, base);
  bed.Rect(0, windowTop - 13, bed.Width(), windowTop, holder).Rect(0, windowTop + 105, bed.Width(), windowTop + 116, holder);
}

void ToRaw(BedPainter& bed) {
  CTonemap brightening;
  brightening.MakeManualTonemap(2.2, bed.Width());
  bed.Noise(2).Unbrighten(brightening.Table());
}

BedPainter StripInSlot(std::uint8_t base, std::uint32_t seed, int x0, FrameSize f) {
  BedPainter bed(638, 300, 20, seed);
  PaintSlot(bed, base, x0, 37, f);
  ToRaw(bed);
  return bed;
}

TEST_F(StripEndToEndTest, ThreeFramesOfNegativeAndPositiveFilm) {
  std::vector<STMALayoutDescr> records{Slot(2, 0.5f, 0.5f, 6.5f, 1.4f)};
  cDataCollab::CoPutPtr(S::layoutRecords, reinterpret_cast<long long>(&records));
  cDataCollab::CoPutValue(S::pageAnalysisResult, 2);
  struct Case {
    const char* what;
    int negative;
    std::uint8_t base;  // bright base of negatives, black base of slide film
    std::uint32_t seed;
    int x0;
    FrameSize f;
  };
  // Real frames are 36 × 24 mm (106 × 71) at a pitch of about 38 mm (112),
  // a little larger than the nominal frame the finders measure with.
  const Case cases[] = {
      {"negatives", 1, 238, 3, 70, kNominalFrames},
      {"negatives further in", 1, 238, 8, 91, kNominalFrames},
      {"positives", 0, 15, 3, 70, kNominalFrames},
      {"positives further in", 0, 15, 8, 91, kNominalFrames},
      {"real negatives", 1, 238, 3, 70, {106, 71, 6}},
      {"real negatives wider apart", 1, 238, 8, 91, {106, 71, 12}},
      {"real positives", 0, 15, 3, 70, {106, 71, 6}},
      {"real positives wider apart", 0, 15, 8, 91, {106, 71, 12}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cDataCollab::CoPutValue(S::photoNegative, c.negative);
    BedPainter bed = StripInSlot(c.base, c.seed, c.x0, c.f);
    CFindRectsInStripTemplate finder;
    std::vector<tagRECT> rects;
    int count = -1;
    EXPECT_TRUE(finder.FindStrips(bed.Data(), bed.Width(), bed.Height(), count, rects));
    ASSERT_EQ(count, 3);
    ASSERT_EQ(rects.size(), 3u);
    for (int k = 0; k < 3; ++k) {
      SCOPED_TRACE(k);
      const int left = c.x0 + k * (c.f.w + c.f.gap);
      EXPECT_NEAR(rects[k].left, left, 2);
      EXPECT_NEAR(rects[k].right, left + c.f.w, 2);
      EXPECT_NEAR(rects[k].top, 54, 2);
      EXPECT_NEAR(rects[k].bottom, 54 + c.f.h, 2);
    }
  }
  EXPECT_NE(Log().find(Stamped("\tNegative Strips  >>  ZudevoduvFindNegatives")), std::string::npos);
  EXPECT_NE(Log().find(Stamped("\tPositive Strips  >>  ZudevoduvAnalyzePositiveStrips")), std::string::npos);
}


// A slot wider than the film shows both rebates: the strip, turned in the
// slot, gives its frames turned with it, a dense frame with next to no
// detail among them (it differs from the film's base all the same).
TEST_F(StripEndToEndTest, AStripWhoseRebatesShowGivesTurnedFrames) {
  std::vector<STMALayoutDescr> records{Slot(2, 0.48f, 0.1f, 1.52f, 8.0f)};
  cDataCollab::CoPutPtr(S::layoutRecords, reinterpret_cast<long long>(&records));
  cDataCollab::CoPutValue(S::pageAnalysisResult, 2);
  for (int negative : {1, 0}) {
    SCOPED_TRACE(negative);
    cDataCollab::CoPutValue(S::photoNegative, negative);
    BedPainter bed(337, 675, 20, 9);
    bed.Rect(36, 7, 150, 607, {250, 250, 250});
    dravik_test::RebateStrip strip;
    strip.cx = 93, strip.cy = 300, strip.frames = 4, strip.degrees = 0.8, strip.negative = negative != 0;
    if (!negative) strip.base = {24, 22, 20};
    const std::vector<dravik_test::PaintedFrame> truth = dravik_test::PaintRebateStrip(bed, strip, 75);
    const dravik_test::PaintedFrame& flat = truth[1];
    bed.TurnedRect(flat.cx, flat.cy, flat.w - 2, flat.h - 2, flat.degrees, {70, 60, 55});
    ToRaw(bed);
    CFindRectsInStripTemplate finder;
    std::vector<tagRECT> rects;
    int count = -1;
    ASSERT_TRUE(finder.FindStrips(bed.Data(), bed.Width(), bed.Height(), count, rects));
    ASSERT_EQ(count, 4);
    ASSERT_EQ(finder.Skews().size(), 4u);
    for (int k = 0; k < 4; ++k) {
      // The regions' degrees turn the other way from the image's y-down turn.
      EXPECT_NEAR(finder.Skews()[k], -0.8, 0.3) << k;
      EXPECT_GE(dravik_test::FrameOverlap(truth[k], rects[k].left, rects[k].top, rects[k].right, rects[k].bottom,
                                          -finder.Skews()[k]),
                0.9)
          << k;
    }
  }
}

TEST_F(StripEndToEndTest, AFailedAllocationInOneStripLeavesTheOtherStripsToGoOn) {
  // Two slots of slide film; the k-th allocation of the layout analysis
  // fails, for k = 1, 2, 4, ... until a run gets through.
  std::vector<STMALayoutDescr> records{Slot(2, 0.5f, 0.5f, 6.5f, 1.4f), Slot(2, 0.5f, 2.4f, 6.5f, 1.4f)};
  cDataCollab::CoPutPtr(S::layoutRecords, reinterpret_cast<long long>(&records));
  cDataCollab::CoPutValue(S::pageAnalysisResult, 2);
  cDataCollab::CoPutValue(S::photoNegative, 0);
  BedPainter bed(638, 300, 20, 5);
  PaintSlot(bed, 15, 70, 37);
  PaintSlot(bed, 15, 91, 180);
  ToRaw(bed);
  bool firstAlone = false, secondAlone = false;
  for (int k = 1;; k *= 2) {
    SCOPED_TRACE(k);
    FailAllocationForTests(k);
    CFindRectsInStripTemplate finder;
    std::vector<tagRECT> rects;
    int count = -1;
    finder.FindStrips(bed.Data(), bed.Width(), bed.Height(), count, rects);
    ResetAllocationFailureForTests();
    if (count == 6) break;
    // A strip whose analysis fails gives nothing; the other keeps its frames.
    ASSERT_EQ(count, 3);
    const bool second = rects[0].top > 180;
    for (const tagRECT& r : rects) EXPECT_EQ(r.top > 180, second);
    (second ? secondAlone : firstAlone) = true;
    ASSERT_LT(k, 1 << 24);
  }
  EXPECT_TRUE(secondAlone);
  EXPECT_TRUE(firstAlone);
}

TEST_F(StripEndToEndTest, NoRecordForTheTypeGivesFalse) {
  cDataCollab::CoPutValue(S::pageAnalysisResult, 2);
  std::vector<STMALayoutDescr> records{Slot(3, 0.5f, 0.9f, 7, 1.6f)};
  cDataCollab::CoPutPtr(S::layoutRecords, reinterpret_cast<long long>(&records));
  BedPainter bed(638, 300, 20);
  CFindRectsInStripTemplate finder;
  std::vector<tagRECT> rects;
  int count = -1;
  EXPECT_FALSE(finder.FindStrips(bed.Data(), bed.Width(), bed.Height(), count, rects));
  EXPECT_EQ(count, 0);
}

}  // namespace

