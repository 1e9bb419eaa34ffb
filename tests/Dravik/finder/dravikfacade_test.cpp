/*
 * Drives the Dravik facade the way a host does: set parameters, call Init, feed 16-bit strips, run
 * DoAnalysis, then read slots and regions. The finder's analyses are replaced by stubs, so the
 * checks concern what the facade itself does: scaling to 75 dpi, gray expansion, dropped lines,
 * exclusion areas, log files and debug bitmaps. Parameters land in the shared slots of
 * cDataCollab, which is why tests can read a result either through the facade or from the slot.
 * The last test leaves the facade out and compares SegScaleImage with a slow area average computed
 * in the test.
 */
#include "Dravik/finder/DravikFacade.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Dravik/config/AnalysisSlot.h"
#include "Dravik/finder/AutoFind.h"
#include "Dravik/finder/FinderAnalyses.h"
#include "Dravik/toolkit/AnalysisAlloc.h"
#include "Dravik/toolkit/DebugImage.h"
#include "Dravik/toolkit/ExclusionAreas.h"
#include "tests/Dravik/config/AnalysisFixture.h"
#include "tests/Dravik/finder/FinderStages.h"
#include "tests/Dravik/fixtures/BedPainter.h"

namespace {

using dravik_test::AnalysisTest;
using dravik_test::BedPainter;
using dravik_test::BlowUp;
namespace S = AnalysisSlot;

class FacadeTest : public AnalysisTest {
 protected:
  void SetUp() override {
    AnalysisTest::SetUp();
    // The log has to be switched on here, since several tests read it back through Log().
    Prefs({{"analysis", 1}});
    // The finder's analyses find nothing: every run ends in the whole bed.
    FinderAnalysisCalls calls;
    calls.internalize = [](ZudevoduvAnalysis&, int, int, int, int, int, const unsigned char*) { return 0; };
    calls.cropToRectangle = [](ZudevoduvAnalysis&, double&, int, int) { return 0; };
    calls.scanBedInternalize = [](ScanBedAnalysis&, int, int, int, unsigned char*) { return 0; };
    calls.scanBedAnalysis = [](ScanBedAnalysis&, unsigned int, bool&) { return 0; };
    SetFinderAnalysisCallsForTests(calls);
  }
  // The stubs are installed through a free function and would outlive the test object, so they are
  // taken out before the base class tears down.
  void TearDown() override {
    ResetFinderAnalysisCallsForTests();
    AnalysisTest::TearDown();
  }
  // The facade's inputs for a w × h scan of `samples` samples a pixel.
  static void Inputs(Dravik& d, int w, int h, int samples, int res) {
    d.SetParameter(S::width, w);
    d.SetParameter(S::height, h);
    // The depth slot is given in 8-bit samples although the strips carry 16-bit ones: 3 samples
    // give 24, 1 gives 8.
    d.SetParameter(S::depth, samples * 8);
    d.SetParameter(S::resolution, res);
  }
  // Hands the image over in strips of 32 KiB.
  static void Strips(Dravik& d, std::vector<std::uint16_t>& image, int w, int samples, int lines) {
    // A line of 400 pixels with 3 samples takes 2400 bytes, so a strip holds 13 lines and 332
    // lines end in a strip of 7. The lower bound of 1 keeps the loop advancing when a single line
    // exceeds 32 KiB. Neither w nor samples may be 0, as their product is the divisor.
    const int perStrip = std::max(1, 32768 / (w * samples * 2));
    for (int y = 0; y < lines; y += perStrip)
      d.ImageStrip16(image.data() + static_cast<std::size_t>(y) * w * samples, std::min(perStrip, lines - y));
  }
};

TEST_F(FacadeTest, ScalesCollectedStripsTo75Dpi) {
  // A 300-dpi scan of 400 x 330 (a last band of 30 lines).
  BedPainter bed(100, 83, 230);
  bed.Rect(10, 10, 50, 40, {200, 40, 90}).Texture(10, 10, 50, 40, 30);
  std::vector<std::uint16_t> image = BlowUp(bed.Pixels(), 100, 83, 4);
  Dravik d;
  EXPECT_EQ(d.Version(), 100);
  Inputs(d, 400, 332, 3, 300);
  EXPECT_EQ(d.Init(), 1);
  EXPECT_EQ(d.GetParameter(S::analysisResolution), 75);
  EXPECT_EQ(d.GetParameter(S::analysisWidth), 100);
  EXPECT_EQ(d.GetParameter(S::analysisHeight), 83);
  // The scale is held in thousandths: 75 / 300 = 0.25 is stored as 250.
  EXPECT_EQ(d.GetParameter(S::analysisScale), 250);
  EXPECT_EQ(d.GetParameter(S::depth), 24);
  EXPECT_EQ(d.GetParameter(S::grayConverted), 0);
  Strips(d, image, 400, 3, 332);
  d.DoAnalysis();
  // Every line came through, the last partial band too, at 8 bits.
  EXPECT_EQ(d.Impl().ImageFill(), static_cast<std::size_t>(400) * 332 * 3);
  EXPECT_EQ(d.Impl().Image()[(static_cast<std::size_t>(331) * 400 + 399) * 3], 230);
  // BlowUp repeats each bed pixel 4 times each way, so scan pixel (50, 50) comes from bed pixel 50
  // / 4 = 12, inside the textured box.
  EXPECT_EQ(d.Impl().Image()[(static_cast<std::size_t>(50) * 400 + 50) * 3], bed.At(12, 12)[0]);
  EXPECT_EQ(d.GetParameter(S::regionCount), 1);
  RegionTypedef r{};
  d.GetRegion(0, r);
  EXPECT_EQ(r.right, 396);  // 99 / 0.25
  // The region is found at the analysis size and divided by the scale, so the last scaled line,
  // 82, gives 82 / 0.25 = 328 and not the scan's last line, 331.
  EXPECT_EQ(r.bottom, 328);
  const std::string log = Log();
  EXPECT_NE(log.find("DravikLog\n>V  100\n"), std::string::npos);
  EXPECT_NE(log.find(">I  400  332  24  300\n"), std::string::npos);
  EXPECT_NE(log.find(">T  "), std::string::npos);
  EXPECT_NE(log.find(Stamped("resolution    300")), std::string::npos);
  EXPECT_NE(log.find(Stamped("***************  New Scan  *****************")), std::string::npos);
}

TEST_F(FacadeTest, GrayInputIsExpandedToColour) {
  Dravik d;
  Inputs(d, 64, 40, 1, 300);
  d.Init();
  EXPECT_EQ(d.GetParameter(S::depth), 24);
  EXPECT_EQ(d.GetParameter(S::grayConverted), 1);
  std::vector<std::uint16_t> image(64 * 40, 0x8000);
  Strips(d, image, 64, 1, 40);
  d.DoAnalysis();
  // Pixel 70 lies in the second line of 64, and offset 2 is its third channel: the one gray sample
  // 0x8000 has become 0x80 there too.
  EXPECT_EQ(d.Impl().Image()[3 * 70 + 2], 0x80);
  RegionTypedef r{};
  d.GetRegion(0, r);
  EXPECT_EQ(r.colorType, 2);
  EXPECT_NE(Log().find("Converting Gray to Color"), std::string::npos);
}

TEST_F(FacadeTest, ScansBelow75DpiShortScansAndLongScans) {
  {
    Dravik d;
    Inputs(d, 60, 50, 3, 50);
    d.Init();
    EXPECT_EQ(d.GetParameter(S::analysisResolution), 50);
    // Scans below 75 dpi are not enlarged: the analysis keeps the scan's own resolution and width
    // at a scale of 1000, that is 1.0.
    EXPECT_EQ(d.GetParameter(S::analysisScale), 1000);
    EXPECT_EQ(d.GetParameter(S::analysisWidth), 60);
  }
  {
    // Shorter than announced: the lines received count.
    Dravik d;
    Inputs(d, 40, 400, 3, 300);
    d.Init();
    std::vector<std::uint16_t> image(40 * 3 * 250, 0x4000);
    Strips(d, image, 40, 3, 250);
    d.DoAnalysis();
    EXPECT_EQ(d.GetParameter(S::height), 250);
    // DoAnalysis works the height out again from the lines received: 250 * 0.25 = 62.5, cut to 62.
    EXPECT_EQ(d.GetParameter(S::analysisHeight), 62);
    RegionTypedef r{};
    d.GetRegion(0, r);
    EXPECT_EQ(r.bottom, 244);  // 61 / 0.25
  }
  {
    // Longer than announced: the extra lines are dropped with a log line.
    Dravik d;
    Inputs(d, 40, 100, 3, 300);
    d.Init();
    std::vector<std::uint16_t> image(40 * 3 * 180, 0x4000);
    // One strip crosses the announced end: its first 100 lines are kept and the other 80 dropped,
    // so the limit applies within a strip as well as between strips.
    d.ImageStrip16(image.data(), 180);
    d.DoAnalysis();
    EXPECT_EQ(d.GetParameter(S::height), 100);
    EXPECT_NE(Log().find("80 lines beyond the announced height dropped"), std::string::npos);
  }
}

TEST_F(FacadeTest, BadInputNeverWritesPastABuffer) {
  struct Case {
    int w, h, samples, res;
    int regions;
  };
  // A size of 0 or less, or 2 samples a pixel, leaves no region at all, while a resolution of 0 or
  // less still ends in one region.
  for (const Case& c : {Case{0, 50, 3, 300, 0}, Case{50, 0, 3, 300, 0}, Case{50, 50, 3, 0, 1}, Case{50, 50, 3, -300, 1},
                        Case{50, 50, 2, 300, 0}, Case{-5, -5, 3, 300, 0}}) {
    SCOPED_TRACE(c.w * 1000 + c.samples * 100 + c.res);
    Dravik d;
    Inputs(d, c.w, c.h, c.samples, c.res);
    d.Init();
    std::vector<std::uint16_t> image(50 * 3 * 60, 0x4000);
    d.ImageStrip16(image.data(), 0);
    d.ImageStrip16(nullptr, 10);
    d.ImageStrip16(image.data(), -4);
    // Sixty lines exceed the 50 announced, so this also tries the upper end of the image buffer.
    // The source holds 60 lines of 50 pixels with 3 samples, enough for every case that gets here.
    if (c.w > 0) d.ImageStrip16(image.data(), 60);
    d.DoAnalysis();
    EXPECT_EQ(d.GetParameter(S::regionCount), c.regions);
  }
  // Nothing happens before Init.
  Dravik d;
  std::vector<std::uint16_t> image(300, 1);
  d.ImageStrip16(image.data(), 1);
  d.DoAnalysis();
  // The sevens are marks: GetRegion must leave the caller's record untouched when there is no
  // analysis to report.
  RegionTypedef r{7, 7, 7, 7, 0, 0, 0};
  d.GetRegion(0, r);
  EXPECT_EQ(r.left, 7);
}

TEST_F(FacadeTest, LogStyleSwitchesTheLogAtOnce) {
  Dravik d;
  // No Init is called in this test, so the style has to take effect in SetParameter itself.
  d.SetParameter(S::logStyle, 2);
  cDataCollab::WriteLog("quobel line");
  EXPECT_NE(vxtest::readFile(Tmp("_QuobelLog.txt")).find("quobel line"), std::string::npos);
  d.SetParameter(S::logStyle, 1);
  cDataCollab::WriteLog("analysis line");
  EXPECT_NE(Log().find("analysis line"), std::string::npos);
  ::unlink(Tmp("_QuobelLog.txt").c_str());
}

TEST_F(FacadeTest, PointersTakeTheWholeSlot) {
  Dravik d;
  static const char text[] = "model";
  d.SetParameter(S::modelString, reinterpret_cast<std::intptr_t>(text));
  EXPECT_EQ(cDataCollab::CoGetText(S::modelString), text);
  // GetParameter returns 32 bits, so a 64-bit pointer comes back cut to its low half. Reading the
  // text through the slot is what shows that the whole pointer was stored.
  EXPECT_EQ(d.GetParameter(S::modelString), static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(text)));
}

TEST_F(FacadeTest, ExclusionAreasAreBlankedBeforeTheFinderSeesTheImage) {
  // The finder's view of the scaled image, taken where it hands it to the
  // layout analysis.
  std::vector<unsigned char> seen;
  FinderAnalysisCalls calls;
  calls.internalize = [&](ZudevoduvAnalysis&, int bits, int w, int h, int, int, const unsigned char* p) {
    // The bytes are copied because the check runs after DoAnalysis, when the pointer need no
    // longer be valid. At 24 bits this is w * h * 3 bytes.
    seen.assign(p, p + static_cast<std::size_t>(w) * h * bits / 8);
    return 0;
  };
  calls.cropToRectangle = [](ZudevoduvAnalysis&, double&, int, int) { return 0; };
  // This replaces the fixture's whole set of calls, not just one entry, so the crop stub had to be
  // given again above.
  SetFinderAnalysisCallsForTests(calls);
  // A band along the left edge, 40 of 400 scan pixels (1/300 inch) wide.
  const SExclusionArea band{CExclusionAreas::kEdgeBand, 0, 0, 39, 399};
  struct Case {
    int count;
    const SExclusionArea* areas;
    bool painted;
  };
  // The band is painted only with a positive count and a non-null pointer. The other two cases
  // each break one of these conditions and must leave the image black.
  for (const Case& c : {Case{1, &band, true}, Case{-1, &band, false}, Case{1, nullptr, false}}) {
    SCOPED_TRACE(c.count);
    Dravik d;
    Inputs(d, 400, 400, 3, 300);
    d.SetParameter(S::scannerLidColor, 235);
    d.SetParameter(S::exclusionAreaCount, c.count);
    d.SetParameter(S::exclusionAreas, reinterpret_cast<std::intptr_t>(c.areas));
    d.Init();
    std::vector<std::uint16_t> image(400 * 400 * 3, 0);
    Strips(d, image, 400, 3, 400);
    seen.clear();
    d.DoAnalysis();
    ASSERT_EQ(seen.size(), 100u * 100 * 3);
    // The band painted in the fill gray (then brightened by the tone map,
    // as the whole image is), the black scan outside it left alone.
    EXPECT_EQ(seen[(50 * 100 + 2) * 3] != 0, c.painted);
    // Scan columns 0 to 39 become scaled columns 0 to 9 at a quarter of the size, so column 9 is
    // the last one the band must cover.
    EXPECT_EQ(seen[(50 * 100 + 9) * 3] != 0, c.painted);
    EXPECT_EQ(seen[(50 * 100 + 50) * 3], 0);
  }
}

TEST_F(FacadeTest, EveryAllocationFailingInTurnEndsWithTheWholeBedOrBetter) {
  BedPainter bed(60, 40, 230);
  bed.Rect(10, 10, 40, 30, {200, 40, 90}).Texture(10, 10, 40, 30, 30);
  std::vector<std::uint16_t> image = BlowUp(bed.Pixels(), 60, 40, 4);
  int clean = 0;
  // Run k makes the k-th allocation fail. A failure may be absorbed without losing the photo, so
  // one good run does not prove that k is past the last allocation; ten in a row end the loop, and
  // 2000 bounds it.
  for (int k = 1; k < 2000 && clean < 10; ++k) {
    Dravik d;
    FailAllocationForTests(k);
    Inputs(d, 240, 160, 3, 300);
    d.Init();
    Strips(d, image, 240, 3, 160);
    d.DoAnalysis();
    // The failure is disarmed before the results are read, so that a pending one cannot strike in
    // the checks or in the next run.
    ResetAllocationFailureForTests();
    // The finder always answers: at least the whole bed.
    EXPECT_GE(d.GetParameter(S::regionCount), 1) << k;
    RegionTypedef r{};
    d.GetRegion(0, r);
    EXPECT_LE(r.right, 239) << k;
    EXPECT_LE(r.bottom, 159) << k;
    d.Term();
    // Once k is past the allocations of a run, the photo is found each time.
    clean = d.GetParameter(S::fullRegionUsed) == 0 ? clean + 1 : 0;
  }
}

TEST_F(FacadeTest, DebugImagesOfTheInputAndTheMidAnalysisCopy) {
  BedPainter bed(100, 80, 230);
  bed.Rect(10, 10, 60, 50, {200, 40, 90});
  std::vector<std::uint16_t> image = BlowUp(bed.Pixels(), 100, 80, 4);
  struct Case {
    int logStyle;
    const char* input;  // the full-resolution image
    const char* mid;    // the copy at the analysis size, or null
  };
  for (const Case& c :
       {Case{1, "_AnalysisInput.bmp", nullptr}, Case{2, "_QuobelInput.bmp", "_QuobelAnalysisMid.bmp"}}) {
    SCOPED_TRACE(c.input);
    Prefs({{"analysis", 1}, {"bitmaps", 1}, {"WriteBmp2Enable", 1}});
    // Leftover files are removed first, otherwise a bitmap from an earlier run could pass for this
    // one's.
    for (const char* name : {c.input, c.mid})
      if (name) ::unlink(Tmp(name).c_str());
    {
      // The inner scope destroys the facade before the files are examined.
      Dravik d;
      d.SetParameter(S::logStyle, c.logStyle);
      Inputs(d, 400, 320, 3, 300);
      d.Init();
      Strips(d, image, 400, 3, 320);
      d.DoAnalysis();
    }
    std::string out;
    // Needs ImageMagick's identify on the path; its output is kept as the failure message.
    ASSERT_EQ(vxtest::runCommand("identify -format '%m %w %h' '" + Tmp(c.input) + "' 2>&1", &out), 0) << out;
    EXPECT_EQ(out.substr(0, 12), "BMP3 400 320") << out;
    if (c.mid) {
      ASSERT_EQ(vxtest::runCommand("identify -format '%m %w %h' '" + Tmp(c.mid) + "' 2>&1", &out), 0) << out;
      EXPECT_EQ(out.substr(0, 11), "BMP3 100 80") << out;
      // The copy holds the scaled bands: the painted box at its place.
      const std::string bytes = vxtest::readFile(Tmp(c.mid));
      ASSERT_GE(bytes.size(), 54u + 300 * 80);
      // The pixels follow the 14-byte file header and the 40-byte info header. A line of 100
      // pixels takes 300 bytes, a multiple of 4, so there is no padding and line y starts at y *
      // 300.
      const unsigned char* px = reinterpret_cast<const unsigned char*>(bytes.data()) + 54;
      // Lines are written first line first; B G R.
      EXPECT_EQ(px[30 * 300 + 30 * 3 + 2], 200);
      EXPECT_EQ(px[30 * 300 + 80 * 3 + 2], 230);
      ::unlink(Tmp(c.mid).c_str());
    }
    ::unlink(Tmp(c.input).c_str());
    ::unlink(Tmp("_QuobelLog.txt").c_str());
    EnableWriteMaps(0);
  }
}

// Uses no fixture, so it resets the slots itself before each case and once at the end.
TEST(SegScaleImage, AreaAverageMatchesAPlainReference) {
  struct Case {
    int w, h, res;
  };
  // The ratios to 75 dpi are whole (4, 1, 8, 2) and fractional (100 / 75, 110 / 75), and sizes
  // such as 41 x 37 are no multiple of theirs.
  for (const Case& c : {Case{41, 37, 300}, Case{50, 30, 100}, Case{33, 21, 110}, Case{20, 20, 75}, Case{83, 45, 600},
                        Case{46, 50, 150}}) {
    SCOPED_TRACE(c.res);
    cDataCollab::ResetForTests();
    SegScaleImage s;
    cDataCollab::CoPutValue(S::width, c.w);
    cDataCollab::CoPutValue(S::height, c.h);
    cDataCollab::CoPutValue(S::resolution, c.res);
    // Set by hand, as no facade Init runs here, and before s.Init().
    cDataCollab::CoPutValue(S::analysisResolution, 75);
    s.Init();
    BedPainter bed(c.w, c.h, 100, 5);
    bed.Noise(100);
    const AnalysisBuffer<unsigned char> out = s.ScaleImage(bed.Data());
    ASSERT_TRUE(out);
    const double f = static_cast<double>(c.res) / 75;
    for (int y = 0; y < s.ScaledHeight(); ++y)
      for (int x = 0; x < s.ScaledWidth(); ++x)
        for (int k = 0; k < 3; ++k) {
          double sum = 0;
          for (int j = 0; j < c.h; ++j)
            for (int i = 0; i < c.w; ++i) {
              // The width of source pixel i that falls within output pixel x, negative when they
              // do not meet. At 100 dpi f is 4/3, so output pixel 1 spans 1.33 to 2.67 and takes
              // 0.67 each of source pixels 1 and 2.
              const double cx = std::min(f * x + f, i + 1.0) - std::max(f * x, static_cast<double>(i));
              const double cy = std::min(f * y + f, j + 1.0) - std::max(f * y, static_cast<double>(j));
              if (cx > 0 && cy > 0) sum += cx * cy * bed.At(i, j)[k];
            }
          // The average is cut, not rounded. The small addend keeps a sum that floating point left
          // just under a whole number, such as 99.9999999, from dropping to 99.
          const int expected = static_cast<int>(sum / (f * f) + 1e-6);
          ASSERT_EQ(out[(static_cast<std::size_t>(y) * s.ScaledWidth() + x) * 3 + k], expected) << x << "," << y;
        }
  }
  cDataCollab::ResetForTests();
}

}  // namespace
