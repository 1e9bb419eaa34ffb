#include "Dravik/toolkit/TMAFormat.h"

#include <gtest/gtest.h>

#include <vector>

#include "Dravik/config/AnalysisSlot.h"
#include "Dravik/config/ConfigFile.h"
#include "tests/Dravik/config/AnalysisFixture.h"
#include "tests/Dravik/fixtures/BedPainter.h"
#include "tests/Dravik/fixtures/RebateStrips.h"

// Reaches the private steps of CTMAFormat.
class TMAFormatProbe {
 public:
  struct Peak {
    int centre, strength, falls;
  };
  static Peak FindPeak(const std::vector<int>& p) {
    Peak out{};
    CTMAFormat::FindPeak(p.data(), static_cast<int>(p.size()), &out.centre, &out.strength, &out.falls);
    return out;
  }
  static int LoadAreas(CTMAFormat& f, const std::vector<SIDHole>& holes, std::vector<AreaStruct>* areas) {
    AreaStruct a[CTMAFormat::kMaxAreas];
    int count = 0;
    for (const SIDHole& h : holes) f.LoadArea(a, &count, h);
    areas->assign(a, a + count);
    return count;
  }
};

namespace {

using dravik_test::AnalysisTest;
using dravik_test::BedPainter;
namespace S = AnalysisSlot;

constexpr int kRes = 20;  // analysis pixels per inch
constexpr std::uint8_t kDark = 20;

STMAIDDescr Hole(int cls, int count, float x, float y, float w, float h) {
  STMAIDDescr r{};
  r.kind = 'H';
  r.SetInt(1, cls);
  r.SetInt(2, count);
  r.SetFloat(3, x);
  r.SetFloat(4, y);
  r.SetFloat(5, w);
  r.SetFloat(6, h);
  return r;
}
STMAIDDescr Feature(int bright, int otherwise, float x, float y, float w, float h, int threshold) {
  STMAIDDescr r = Hole(bright, otherwise, x, y, w, h);
  r.kind = 'F';
  r.SetInt(7, threshold);
  return r;
}
STMAIDDescr Box(float x, float y, float w, float h) {
  STMAIDDescr r{};
  r.kind = 'B';
  r.SetFloat(1, x);
  r.SetFloat(2, y);
  r.SetFloat(3, w);
  r.SetFloat(4, h);
  return r;
}
STMAIDDescr Lid(float before, float after) {
  STMAIDDescr r{};
  r.kind = 'L';
  r.SetFloat(1, before);
  r.SetFloat(2, after);
  return r;
}

class TMAFormatTest : public AnalysisTest {
 protected:
  void SetUp() override {
    AnalysisTest::SetUp();
    cDataCollab::CoPutValue(S::analysisResolution, kRes);
  }
  int Identify(BedPainter& bed, std::vector<STMAIDDescr> records, int resolution = kRes) {
    m_records = std::move(records);
    cDataCollab::CoPutValue(S::analysisResolution, resolution);
    cDataCollab::CoPutPtr(S::identificationRecords, reinterpret_cast<long long>(&m_records));
    CTMAFormat f(bed.Data(), bed.Width(), bed.Height(), bed.Stride());
    return f.templateType();
  }
  // A 1-inch hole area at (x, y) inches holding a 10 × 10 square `rise`
  // levels above the dark holder.
  static void PaintHole(BedPainter& bed, int x, int y, int rise) {
    const auto v = static_cast<std::uint8_t>(kDark + rise);
    bed.Rect(x * kRes + 5, y * kRes + 5, x * kRes + 15, y * kRes + 15, {v, v, v});
  }
  std::vector<STMAIDDescr> m_records;
};

TEST_F(TMAFormatTest, NoRecordsGiveTypeZeroAndTheOriginIsPublishedWhileTheObjectLives) {
  BedPainter bed(200, 100, kDark);
  EXPECT_EQ(Identify(bed, {}), 0);
  cDataCollab::CoPutPtr(S::identificationRecords, 0);
  {
    CTMAFormat f(bed.Data(), bed.Width(), bed.Height(), bed.Stride());
    EXPECT_EQ(f.templateType(), 0);
    const auto* origin = reinterpret_cast<const CTMAFormat::Origin*>(cDataCollab::CoGetPtr(S::templateOrigin));
    ASSERT_NE(origin, nullptr);
    EXPECT_EQ(origin->x, 0);
    EXPECT_EQ(origin->y, 0);
  }
  EXPECT_EQ(cDataCollab::CoGetPtr(S::templateOrigin), 0);
}

TEST_F(TMAFormatTest, HoleClassesAgainstTheBaseline) {
  struct Case {
    const char* what;
    int rise1, rise2, rise3;  // of classes 1, 2, 3 (0: no hole of that class)
    int expected;
  };
  const Case cases[] = {
      {"all below 10", 8, 9, 5, 0},
      {"exactly 10 beats the baseline", 10, 0, 0, 1},
      {"equal means: the higher class", 60, 60, 0, 2},
      {"strongest class", 40, 90, 60, 2},
      {"class 3 alone", 0, 0, 70, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BedPainter bed(200, 100, kDark);
    std::vector<STMAIDDescr> records;
    const int rises[3] = {c.rise1, c.rise2, c.rise3};
    for (int k = 0; k < 3; ++k) {
      if (!rises[k]) continue;
      PaintHole(bed, 2 * k, 1, rises[k]);
      records.push_back(Hole(k + 1, 1, 2.0f * k, 1, 1, 1));
    }
    EXPECT_EQ(Identify(bed, records), c.expected);
  }
}

TEST_F(TMAFormatTest, HoleStripsGiveOneTwoOrThreeAreas) {
  BedPainter bed(200, 200, kDark);
  m_records.clear();
  cDataCollab::CoPutPtr(S::identificationRecords, reinterpret_cast<long long>(&m_records));
  CTMAFormat f(bed.Data(), bed.Width(), bed.Height(), bed.Stride());
  std::vector<AreaStruct> a;
  // Vertical strip 1 × 5 inch with three holes: top, bottom end, middle.
  ASSERT_EQ(TMAFormatProbe::LoadAreas(f, {{1, 3, 1, 1, 1, 5, 0}}, &a), 3);
  EXPECT_EQ(a[0].y, 20);
  EXPECT_EQ(a[1].y, 100);
  EXPECT_EQ(a[2].y, 60);
  for (const AreaStruct& s : a) {
    EXPECT_EQ(s.x, 20);
    EXPECT_EQ(s.width, 20);
    EXPECT_EQ(s.height, 20);
    EXPECT_EQ(s.holeClass, 1);
  }
  // Horizontal strip, two holes; a count of 0 takes the whole rectangle.
  ASSERT_EQ(TMAFormatProbe::LoadAreas(f, {{2, 2, 1, 1, 4, 1, 0}, {3, 0, 0, 0, 2, 1, 0}}, &a), 3);
  EXPECT_EQ(a[1].x, 80);
  EXPECT_EQ(a[1].y, 20);
  EXPECT_EQ(a[2].width, 40);
  EXPECT_EQ(a[2].height, 20);
  // Beyond ten areas nothing is loaded; an area past the image is clipped to
  // its last pixel, one of no size is skipped.
  std::vector<SIDHole> many(5, SIDHole{1, 3, 0, 0, 1, 5, 0});
  EXPECT_EQ(TMAFormatProbe::LoadAreas(f, many, &a), CTMAFormat::kMaxAreas);
  ASSERT_EQ(TMAFormatProbe::LoadAreas(f, {{1, 1, 50, 50, 1, 1, 0}}, &a), 1);
  EXPECT_EQ(a[0].x + a[0].width, 200);
  EXPECT_EQ(a[0].y + a[0].height, 200);
  EXPECT_EQ(TMAFormatProbe::LoadAreas(f, {{1, 0, 1, 1, 0, 1, 0}}, &a), 0);
  EXPECT_NE(Log().find("TMA hole area outside the image skipped"), std::string::npos);
}

TEST_F(TMAFormatTest, FeatureMeanAgainstItsThreshold) {
  BedPainter bed(200, 100, kDark);
  bed.Rect(20, 20, 60, 60, {120, 130, 140});  // mean 130
  EXPECT_EQ(Identify(bed, {Feature(3, 2, 1, 1, 2, 2, 129)}), 3);
  EXPECT_EQ(Identify(bed, {Feature(3, 2, 1, 1, 2, 2, 130)}), 2);
  // Only the first record counts.
  EXPECT_EQ(Identify(bed, {Feature(1, 2, 1, 1, 2, 2, 200), Feature(3, 3, 1, 1, 2, 2, 0)}), 2);
  // A feature past the image is clipped to its last column (the dark
  // holder); one of no size leaves the type alone.
  EXPECT_EQ(Identify(bed, {Feature(3, 2, 30, 1, 2, 2, kDark)}), 2);
  EXPECT_EQ(Identify(bed, {Feature(3, 2, 1, 1, 0, 2, 0)}), 0);
  EXPECT_NE(Log().find("TMA feature area outside the image skipped"), std::string::npos);
}

TEST_F(TMAFormatTest, CodeBoxHoleDistanceGivesTheType) {
  // At 100 dpi the thresholds are 31 and 63 pixels from the box's left edge.
  struct Case {
    int holeCentre;  // pixels from the box's left edge
    int expected;
  };
  const Case cases[] = {{10, 3}, {30, 3}, {31, 2}, {62, 2}, {63, 1}, {90, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.holeCentre);
    BedPainter bed(300, 100, kDark);
    const int left = 100;
    bed.Rect(left + c.holeCentre - 3, 40, left + c.holeCentre + 4, 47, {250, 250, 250});
    EXPECT_EQ(Identify(bed, {Box(1, 0, 1, 1)}, 100), c.expected);
  }
  // Only the first box counts; a box without a hole changes nothing.
  BedPainter bed(300, 100, kDark);
  bed.Rect(107, 40, 114, 47, {250, 250, 250});
  EXPECT_EQ(Identify(bed, {Box(1, 0, 1, 1), Box(0, 0, 1, 1)}, 100), 3);
  EXPECT_EQ(Identify(bed, {Box(0, 0, 0.5f, 1)}, 100), 0);
}

TEST_F(TMAFormatTest, LidMedia) {
  // 20 dpi: pitch 39 rows, dark runs count from 5 rows, long ones above 11.
  BedPainter bed(200, 40, 100);
  // No dark run: strips.
  EXPECT_EQ(Identify(bed, {Lid(0, 0)}), 5);
  // A one-inch black margin before the image is a long dark run: slides.
  EXPECT_EQ(Identify(bed, {Lid(1, 0)}), 4);
  // Only the last record counts.
  EXPECT_EQ(Identify(bed, {Lid(1, 0), Lid(0, 0)}), 5);
  EXPECT_EQ(Identify(bed, {Lid(0, 0), Lid(1, 0)}), 4);
  // A template named by the holder's holes stands: the lid test tells only
  // what lies where no template was recognised.
  PaintHole(bed, 2, 0, 200);
  EXPECT_EQ(Identify(bed, {Hole(1, 1, 2, 0, 1, 1)}), 1);
  EXPECT_EQ(Identify(bed, {Hole(1, 1, 2, 0, 1, 1), Lid(0, 0)}), 1);
  EXPECT_EQ(Identify(bed, {Hole(1, 1, 6, 0, 1, 1), Lid(0, 0)}), 5);
  // A row with more than 1.15 inch of pixels above 252: slides.
  BedPainter bright(200, 40, 100);
  bright.Rect(0, 10, 24, 11, {255, 255, 255});
  EXPECT_EQ(Identify(bright, {Lid(0, 0)}), 4);
  BedPainter edge(200, 40, 100);
  edge.Rect(0, 10, 23, 11, {255, 255, 255});
  EXPECT_EQ(Identify(edge, {Lid(0, 0)}), 5);
  // Below 4 dpi the pitch and run length are 0: the type is kept.
  EXPECT_EQ(Identify(bed, {Hole(1, 1, 0, 0, 1, 1), Lid(0, 0)}, 3), 0);
  EXPECT_NE(Log().find("TMA lid media: resolution too low"), std::string::npos);
}

TEST_F(TMAFormatTest, LidMediaShowingSprocketHolesHoldsStrips) {
  // At 75 dpi on open glass: every row has far more than 1.15 inch of lamp,
  // which alone says mounted slides.
  BedPainter slides(337, 675, 254, 7);
  slides.Rect(20, 40, 170, 190, {30, 30, 30}).Rect(50, 80, 140, 150, {120, 90, 60});
  EXPECT_EQ(Identify(slides, {Lid(0.1f, 0.1f)}, 75), 4);
  for (bool alongX : {false, true}) {
    SCOPED_TRACE(alongX);
    BedPainter strip(337, 675, 254, 8);
    dravik_test::RebateStrip s;
    s.cx = 168, s.cy = 330, s.alongX = alongX, s.frames = alongX ? 3 : 5, s.degrees = alongX ? -0.5 : 1.2;
    dravik_test::PaintRebateStrip(strip, s, 75);
    EXPECT_EQ(Identify(strip, {Lid(0.1f, 0.1f)}, 75), 5);
  }
}

TEST_F(TMAFormatTest, FindPeakHysteresisAndWidth) {
  struct Case {
    const char* what;
    std::vector<int> profile;
    int centre, strength, falls;
  };
  std::vector<int> wide(30, 20), narrow(14, 20), twin(40, 20);
  for (int i = 10; i < 22; ++i) wide[i] = 100;
  for (int i = 5; i < 9; ++i) narrow[i] = 100;
  for (int i = 5; i < 17; ++i) twin[i] = 70;
  for (int i = 25; i < 37; ++i) twin[i] = 120;
  const Case cases[] = {
      {"empty", {}, 0, 0, 0},
      {"a wide peak", wide, 15, 80, 1},
      {"a narrow peak is scaled by its width", narrow, 6, 40, 1},
      {"the larger of two peaks", twin, 30, 100, 2},
      {"a rise of 10 is within the hysteresis", std::vector<int>(12, 30), 5, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto p = TMAFormatProbe::FindPeak(c.profile);
    EXPECT_EQ(p.centre, c.centre);
    EXPECT_EQ(p.strength, c.strength);
    EXPECT_EQ(p.falls, c.falls);
  }
  std::vector<int> ten(20, 30);
  for (int i = 5; i < 15; ++i) ten[i] = 40;  // no state change, final rise 10
  EXPECT_EQ(TMAFormatProbe::FindPeak(ten).strength, 10);
}

}  // namespace
