// The simulated scanner's own analysis configuration tells its film holder
// from film and slides laid on the glass: the holder by the holes in the
// corners of its rims, the rest by the lid test.
#include <gtest/gtest.h>

#include <string>

#include "Dravik/config/AnalysisSlot.h"
#include "Dravik/config/ConfigFile.h"
#include "Dravik/toolkit/TMAFormat.h"
#include "tests/Dravik/config/AnalysisFixture.h"
#include "tests/Dravik/fixtures/BedPainter.h"
#include "tests/Dravik/fixtures/RebateStrips.h"
#include "tests/support/TestEnv.h"

namespace {

using dravik_test::AnalysisTest;
using dravik_test::BedPainter;
using dravik_test::RebateStrip;
namespace S = AnalysisSlot;

constexpr int kRes = 75;
const dravik_test::Rgb kLamp{250, 250, 250};

// Takes the identification records from the simulated scanner's profile instead of building them
// by hand, so a change to that profile can change the types expected here.
class StandInTemplates : public AnalysisTest {
 protected:
  void SetUp() override {
    AnalysisTest::SetUp();
    const std::string profile = vxtest::readFile(vxtest::sourceDir() + "/bundles/simscanner/SimulationProfile.txt");
    // The opening mark is also contained in the closing one, so this works only while the opening
    // mark comes first in the file. Its five characters, line end included, are skipped below.
    const std::size_t from = profile.find("DCF\r\n"), to = profile.find("/DCF\r\n");
    ASSERT_NE(from, std::string::npos);
    ASSERT_NE(to, std::string::npos);
    m_dcf = profile.substr(from + 5, to - from - 5);
    // The slot gets a bare address into m_dcf, so the string must stay unchanged while the
    // configuration may read it.
    cDataCollab::CoPutPtr(S::dcfText, reinterpret_cast<long long>(m_dcf.c_str()));
    cDataCollab::CoPutPtr(S::modelString, reinterpret_cast<long long>("SIM2505"));
    cDataCollab::CoPutPtr(S::modelString2, reinterpret_cast<long long>("SIMXPA"));
    cDataCollab::CoPutValue(S::analysisResolution, kRes);
    // Runs last, once the text, both model strings and the resolution are in their slots.
    m_config.Update();
  }
  // The constructor does the whole analysis; templateType only reports its result.
  int Identify(BedPainter& bed) {
    CTMAFormat f(bed.Data(), bed.Width(), bed.Height(), bed.Stride());
    return f.templateType();
  }
  // The holder: dark, its two strip windows open to the lamp, its four
  // corner holes.
  static BedPainter Holder(std::uint32_t seed) {
    BedPainter bed(337, 675, 8, seed);
    // Both windows are 114 pixels wide, with centres at x = 93 and 244, where the strips are
    // placed below.
    bed.Rect(36, 7, 150, 667, kLamp).Rect(187, 7, 301, 667, kLamp);
    for (const auto& [x, y] : {std::pair{18, 23}, {319, 23}, {18, 652}, {319, 652}})
      bed.Rect(x - 4, y - 4, x + 5, y + 5, kLamp);
    return bed;
  }
  std::string m_dcf;
  CConfigFile m_config;
};

TEST_F(StandInTemplates, TheHolderFilmOnTheGlassAndSlides) {
  RebateStrip strip;
  strip.frames = 5;
  {
    SCOPED_TRACE("the holder, one strip in it, one slot empty");
    BedPainter bed = Holder(1);
    strip.cx = 93, strip.cy = 337, strip.degrees = 0.6;
    dravik_test::PaintRebateStrip(bed, strip, kRes);
    EXPECT_EQ(Identify(bed), 2);
  }
  {
    SCOPED_TRACE("the holder, both slots holding strips of slide film");
    BedPainter bed = Holder(2);
    RebateStrip positive = strip;
    // Dark film fills both windows and hides the lamp there, leaving the corner holes as the
    // bright marks of the holder.
    positive.negative = false, positive.base = {24, 22, 20}, positive.degrees = 0;
    positive.cx = 93, positive.cy = 337;
    dravik_test::PaintRebateStrip(bed, positive, kRes);
    positive.cx = 244;
    dravik_test::PaintRebateStrip(bed, positive, kRes);
    EXPECT_EQ(Identify(bed), 2);
  }
  {
    SCOPED_TRACE("a strip on the glass near the corner");
    BedPainter bed(337, 675, 254, 3);
    strip.cx = 62, strip.cy = 330, strip.degrees = -1.2;
    dravik_test::PaintRebateStrip(bed, strip, kRes);
    EXPECT_EQ(Identify(bed), 5);
  }
  {
    SCOPED_TRACE("a strip on the glass along the top");
    BedPainter bed(337, 675, 254, 4);
    RebateStrip across = strip;
    // Copied from the upright strip and turned along the short side: 337 pixels instead of 675,
    // hence three frames rather than five.
    across.alongX = true, across.frames = 3, across.cx = 168, across.cy = 60, across.degrees = 0.4;
    dravik_test::PaintRebateStrip(bed, across, kRes);
    EXPECT_EQ(Identify(bed), 5);
  }
  {
    SCOPED_TRACE("slides in black mounts in a holder, one slot open");
    BedPainter bed(337, 675, 8, 5);
    // Two mounts of 150 × 150 pixels, 2 inches each, one picture lying and one upright. The bed is
    // as dark as the film holder but has no corner holes, so darkness alone must not give type 2.
    bed.Rect(8, 26, 158, 176, {22, 22, 22}).Rect(50, 75, 117, 127, {150, 120, 90});
    bed.Rect(172, 247, 322, 397, {22, 22, 22}).Rect(213, 271, 281, 373, {90, 140, 160});
    bed.Rect(27, 499, 144, 581, kLamp);
    EXPECT_EQ(Identify(bed), 4);
  }
}

}  // namespace
