#include "Dravik/finder/PageAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "Dravik/config/AnalysisSlot.h"
#include "Dravik/finder/AutoFind.h"
#include "Dravik/finder/DravikFacade.h"
#include "Dravik/finder/FinderAnalyses.h"
#include "Dravik/toolkit/Tonemap.h"
#include "VarnixExpress/foundation/CollabMessages.h"
#include "tests/Dravik/config/AnalysisFixture.h"
#include "tests/Dravik/finder/FinderDoubles.h"
#include "tests/Dravik/finder/FinderStages.h"
#include "tests/Dravik/fixtures/DocumentPage.h"
#include "tests/Dravik/fixtures/FlatbedBeds.h"
#include "tests/Dravik/fixtures/LetterDocuments.h"
#include "tests/Dravik/scanbed/RegionPixels.h"
#include "tests/support/SyntheticStages.h"

namespace {

using dravik_test::AnalysisTest;
using dravik_test::BlowUp;
using dravik_test::FlatbedBed;
using dravik_test::PaintedPhoto;
using dravik_test::StoredImageSource;
namespace S = AnalysisSlot;

class PageAnalysisTest : public AnalysisTest {
 protected:
  void SetUp() override {
    AnalysisTest::SetUp();
    Prefs({{"analysis", 1}});
    for (COLLAB_MSG m : {CM_CANCEL_STATE, CM_LID_COLOR, CM_AUTO_FIND_GROUPING, CM_AUTO_FIND_ALGORITHM,
                         CM_AUTO_STRAIGHTEN_ENABLE, CM_AUTO_ORIENTATION_ENABLE, CM_AUTO_TYPE_ENABLE,
                         CM_DEFAULT_IMAGE_TYPE, CM_AUTO_REMOVE_BLANK_PAGES_ENABLE, CM_PAGE_ANALYSIS_RESULT})
      values.set(m, 0);
    values.set(CM_LID_COLOR, 235);
    values.set(CM_AUTO_FIND_GROUPING, 1);
    values.set(CM_AUTO_STRAIGHTEN_ENABLE, 1);
    values.set(CM_AUTO_TYPE_ENABLE, 1);
  }
  void TearDown() override {
    ResetFinderAnalysisCallsForTests();
    AnalysisTest::TearDown();
  }
  // Pulls the image through a stage into a sink, in strips of `block` lines.
  vxtest::PullResult Pull(TpageAnalysis& stage, StoredImageSource& source, vxtest::CollectingSink* sink = nullptr,
                          int block = 64) {
    stage.connectInput(&source);
    Transform* tail = &stage;
    if (sink) {
      sink->connectInput(&stage);
      tail = sink;
    }
    return vxtest::pullChain(tail, block);
  }
  cCollaborationDictionary dict;
  vxtest::BusValues values{&dict};
};

// The painted photo's outline and the found rectangle turned by the found
// skew, as masks of the 75-dpi bed. The finder's skew turns the other way
// from the painter's angle (y grows downward on screen).
double TurnedIoU(const PaintedPhoto& p, const TimRect& found, double skew, int w, int h) {
  dravik_test::BedPainter a(w, h, 0), b(w, h, 0);
  a.TurnedRect(p.cx, p.cy, p.w, p.h, p.degrees, {255, 255, 255});
  const double s = 75.0 / found.resolution;
  b.TurnedRect((found.left + found.right + 1) / 2.0 * s, (found.top + found.bottom + 1) / 2.0 * s,
               (found.right - found.left + 1) * s, (found.bottom - found.top + 1) * s, -skew, {255, 255, 255});
  double both = 0, either = 0;
  for (std::size_t i = 0; i < a.Pixels().size(); i += 3) {
    both += a.Pixels()[i] && b.Pixels()[i];
    either += a.Pixels()[i] || b.Pixels()[i];
  }
  return either > 0 ? both / either : 0.0;
}

TEST_F(PageAnalysisTest, ThreePhotosOnA300DpiBedAreFoundWithTheirSkews) {
  FlatbedBed bed(7);
  bed.Photo({300, 200, 450, 300, 0.0, {40, 90, 160}})
      .Photo({160, 600, 262.5, 375, 4.0, {150, 60, 50}})
      .Photo({460, 600, 262.5, 375, -7.0, {60, 130, 70}})
      .ShadowLeft()
      .Noise(3);
  const int w = bed.Painter().Width(), h = bed.Painter().Height();
  StoredImageSource source(&dict, BlowUp(bed.Painter().Pixels(), w, h, 4), 9, w * 4, h * 4, 300);
  TpageAnalysis stage(&dict);
  const vxtest::PullResult pull = Pull(stage, source);
  ASSERT_EQ(pull.code, 0);
  ASSERT_EQ(pull.lines, h * 4);
  stage.DoAnalysis();
  ASSERT_EQ(stage.getImageCount(), 3);
  for (const PaintedPhoto& p : bed.Photos()) {
    double best = 0.0, skew = 0.0;
    for (short i = 0; i < stage.getImageCount(); ++i) {
      const TimRect r = stage.getImageRect(i);
      const double iou = TurnedIoU(p, r, stage.getSkewAngle(i), w, h);
      if (iou > best) best = iou, skew = stage.getSkewAngle(i);
    }
    EXPECT_GE(best, 0.9) << "photo at " << p.cx << "," << p.cy;
    EXPECT_NEAR(-skew, p.degrees, 0.5) << "photo at " << p.cx << "," << p.cy;
  }
  for (short i = 0; i < 3; ++i) EXPECT_EQ(stage.getImageType(i), 3);
}

// The finder sees two photos (one turned by `skew` degrees the finder's
// way) and the page orientation given.
void ScriptTwoPhotos(double skewDegrees) {
  FinderAnalysisCalls calls;
  calls.internalize = [](ZudevoduvAnalysis&, int, int, int, int, int, const unsigned char*) { return 0; };
  calls.cropToRectangle = [skewDegrees](ZudevoduvAnalysis& a, double&, int, int) {
    return dravik_test::GiveLayoutRegions(a, {{4, 4, 30, 30, -skewDegrees * 3.14159265359 / 180}, {34, 4, 60, 30}});
  };
  SetFinderAnalysisCallsForTests(calls);
}

// A textured w × h scan at 300 dpi, painted at 75 dpi so that the texture
// survives the scaling.
std::vector<std::uint16_t> Textured(int w, int h, int samples) {
  dravik_test::BedPainter bed(w / 4, h / 4, 90, 3);
  bed.Texture(0, 0, w / 4, h / 4, 80);
  return BlowUp(bed.Pixels(), w / 4, h / 4, 4, samples);
}

TEST_F(PageAnalysisTest, DataPassUnchangedAndTheTableIsFilledFromTheBus) {
  values.set(CM_ADF_AVAILABLE, 1);
  values.set(CM_PAGE_FED_FROM_ADF, 1);
  values.set(CM_AUTO_FIND_ALGORITHM, 2);
  values.set(CM_SCANNER_USE_XPA, 0);
  values.set(CM_PHOT_NEG, 0);
  values.set(CM_ADF_TYPE, 3);
  values.set(CM_MAX_Y_EXTENT_PIX_ADF, 4200);
  values.set(CM_XPA_AVAILABLE, 1);
  values.set(CM_EXCLUSION_AREA_COUNT, -3);
  values.set(CM_EXCLUSION_AREAS, 0);
  static const wchar_t model[] =
      L"Lumora 9000 with a name far longer than the one hundred and twenty-seven "
      L"characters that its buffer can hold, so the copy must stop at its bound ...";
  values.set(CM_HW_MODEL_STRING, reinterpret_cast<CoValue>(model));
  // Configuration text without its terminating zero.
  static const char dcf[] = {'D', 'r', 'a', 'v', 'i', 'k', 'C', 'o', 'n', 'f', 'i', 'g', 'X', 'Y'};
  values.set(CM_DCF_DATA, reinterpret_cast<CoValue>(dcf));
  values.set(CM_DCF_DATA_SIZE, static_cast<CoValue>(sizeof dcf));
  const std::vector<std::uint16_t> image = Textured(120, 88, 3);
  StoredImageSource source(&dict, image, 9, 120, 88, 300);
  TpageAnalysis stage(&dict);
  vxtest::CollectingSink sink(&dict);
  ASSERT_EQ(Pull(stage, source, &sink, 32).code, 0);
  // The lines pass unchanged.
  ASSERT_EQ(sink.rows.size(), 88u);
  for (int y = 0; y < 88; ++y)
    ASSERT_EQ(std::memcmp(sink.rows[static_cast<std::size_t>(y)].data(), image.data() + y * 360, 720), 0) << y;
  Dravik& d = *stage.Facade();
  const std::pair<int, int> expected[] = {{S::width, 120},      {S::height, 88},           {S::depth, 24},
                                          {S::resolution, 300}, {S::ADFScan, 1},           {S::photoMode, 2},
                                          {S::analysisMode, 1}, {S::scannerLidColor, 240}, {S::transformConstant, 1},
                                          {S::adfType, 3},      {S::adfMaxHeight, 4200},   {S::pageFedFromADF, 1},
                                          {S::adfAvailable, 1}, {S::xpaAvailable, 1},      {S::exclusionAreaCount, 0},
                                          {S::logStyle, 1}};
  for (const auto& [slot, value] : expected) EXPECT_EQ(d.GetParameter(slot), value) << "slot " << slot;
  EXPECT_EQ(std::strlen(stage.ModelString()), 127u);
  EXPECT_STREQ(stage.ModelString2(), "Unknown");
  EXPECT_STREQ(cDataCollab::CoGetText(S::dcfText), "DravikConfigX");
  // The analysis runs and publishes the template type.
  EXPECT_EQ(stage.DoAnalysis(), 1);
  EXPECT_GE(stage.getImageCount(), 1);
  EXPECT_EQ(values.get(CM_PAGE_ANALYSIS_RESULT), 0);
}

TEST_F(PageAnalysisTest, ConfigurationTextsTheStageRefuses) {
  static const char dcf[] = "DravikConfig";
  values.set(CM_DCF_DATA, reinterpret_cast<CoValue>(dcf));
  for (const CoValue size : {CoValue{0}, CoValue{-1}, CoValue{(1 << 20) + 1}}) {
    values.set(CM_DCF_DATA_SIZE, size);
    StoredImageSource source(&dict, Textured(40, 30, 3), 9, 40, 30, 300);
    TpageAnalysis stage(&dict);
    ASSERT_EQ(Pull(stage, source).code, 0);
    EXPECT_EQ(cDataCollab::CoGetText(S::dcfText), nullptr) << size;
  }
}

TEST_F(PageAnalysisTest, InputsThatAreNotAnalysed) {
  // 1-bit and 8-bit gray pass through with no region.
  for (const int type : {22, 24, 12}) {
    SCOPED_TRACE(type);
    StoredImageSource source(&dict, std::vector<std::uint16_t>(40 * 30, 0x5555), type, 40, 30, 300);
    TpageAnalysis stage(&dict);
    vxtest::CollectingSink sink(&dict);
    ASSERT_EQ(Pull(stage, source, &sink).code, 0);
    EXPECT_EQ(sink.rows.size(), 30u);
    EXPECT_EQ(stage.m_bypass, type == 12 ? 0 : 1);
    EXPECT_FALSE(stage.Analysed());
    EXPECT_EQ(stage.getImageCount(), 0);
    stage.DoAnalysis();
    EXPECT_EQ(stage.getImageCount(), 0);
  }
  // 16-bit gray is analysed.
  StoredImageSource gray(&dict, Textured(40, 30, 1), 18, 40, 30, 300);
  TpageAnalysis stage(&dict);
  ASSERT_EQ(Pull(stage, gray).code, 0);
  EXPECT_EQ(stage.Facade()->GetParameter(S::depth), 24);
  stage.DoAnalysis();
  EXPECT_EQ(stage.getImageCount(), 1);
  EXPECT_EQ(stage.getImageType(0), 2);
}

TEST_F(PageAnalysisTest, SkewOrientationAndTypeRules) {
  struct Case {
    double skew;
    int straighten;
    double expected;
  };
  for (const Case& c : {Case{5.0, 1, 5.0}, Case{25.0, 1, 0.0}, Case{-21.0, 1, 0.0}, Case{5.0, 0, 0.0}}) {
    SCOPED_TRACE(c.skew * 10 + c.straighten);
    ScriptTwoPhotos(c.skew);
    values.set(CM_AUTO_STRAIGHTEN_ENABLE, c.straighten);
    StoredImageSource source(&dict, Textured(256, 144, 3), 9, 256, 144, 300);
    TpageAnalysis stage(&dict);
    ASSERT_EQ(Pull(stage, source).code, 0);
    stage.DoAnalysis();
    ASSERT_EQ(stage.getImageCount(), 2);
    EXPECT_NEAR(stage.getSkewAngle(0), c.expected, 1e-9);
    RegionTypedef r{};
    stage.Facade()->GetRegion(0, r);
    const TimRect rect = stage.getImageRect(0);
    if (c.expected == 0.0) {
      EXPECT_EQ(rect.left, r.left);
      EXPECT_EQ(rect.right, r.right);
      EXPECT_EQ(rect.top, r.top);
    } else {
      EXPECT_GT(rect.left, r.left);  // shrunk for the skew
      EXPECT_LT(rect.right, r.right);
    }
  }
  // Orientation and blank page follow their switches; auto-type off gives
  // the default type.
  StoredImageSource source(&dict, Textured(256, 144, 3), 9, 256, 144, 300);
  TpageAnalysis stage(&dict);
  ASSERT_EQ(Pull(stage, source).code, 0);
  stage.DoAnalysis();
  struct Turn {
    int degrees, enabled, expected;
  };
  for (const Turn& t : {Turn{90, 1, 1}, Turn{180, 1, 2}, Turn{270, 1, 3}, Turn{45, 1, 0}, Turn{90, 0, 0}}) {
    stage.Facade()->SetParameter(S::orientation, t.degrees);
    values.set(CM_AUTO_ORIENTATION_ENABLE, t.enabled);
    EXPECT_EQ(stage.getOrientation(), t.expected) << t.degrees << " " << t.enabled;
  }
  stage.Facade()->SetParameter(S::blankPage, 1);
  EXPECT_EQ(stage.getBlankPageStatus(), 0);
  values.set(CM_AUTO_REMOVE_BLANK_PAGES_ENABLE, 1);
  EXPECT_EQ(stage.getBlankPageStatus(), 1);
  values.set(CM_AUTO_TYPE_ENABLE, 0);
  values.set(CM_DEFAULT_IMAGE_TYPE, 7);
  EXPECT_EQ(stage.getImageType(0), 7);
}

// The orientation the document finder decides is the page's, whether or
// not the engine turns the page to it; a later page the document finder
// does not reach (photos on the flatbed) has none, and does not take the
// earlier page's quarter turn either.
TEST_F(PageAnalysisTest, ThePageOrientationIsTheDocumentFindersOwn) {
  FinderAnalysisCalls calls;
  calls.scanBedInternalize = [](ScanBedAnalysis& a, int res, int, int, unsigned char*) {
    a.xResolution = a.yResolution = res;
    return 0;
  };
  // Text across the page outweighs the upright text by more than a square
  // inch (75 x 75 analysis pixels).
  calls.scanBedAnalysis = [](ScanBedAnalysis& a, unsigned int, bool& done) {
    done = true;
    return dravik_test::GiveScanBedRegions(a, {{10, 10, 90, 90, TEXT, 1000, 0}, {100, 10, 190, 90, TEXT, 7000, 90}},
                                           0.0);
  };
  SetFinderAnalysisCallsForTests(calls);
  values.set(CM_AUTO_FIND_ALGORITHM, 1);
  {
    StoredImageSource source(&dict, Textured(800, 400, 3), 9, 800, 400, 300);
    TpageAnalysis stage(&dict);
    ASSERT_EQ(Pull(stage, source).code, 0);
    stage.DoAnalysis();
    EXPECT_EQ(stage.getPageOrientation(), 90);
    EXPECT_EQ(stage.getOrientation(), 0);  // automatic orientation is off
  }
  ScriptTwoPhotos(0.0);
  values.set(CM_AUTO_FIND_ALGORITHM, 0);
  values.set(CM_AUTO_ORIENTATION_ENABLE, 1);
  StoredImageSource source(&dict, Textured(256, 144, 3), 9, 256, 144, 300);
  TpageAnalysis stage(&dict);
  ASSERT_EQ(Pull(stage, source).code, 0);
  stage.DoAnalysis();
  ASSERT_EQ(stage.getImageCount(), 2);
  EXPECT_EQ(stage.getPageOrientation(), -1);
  EXPECT_EQ(stage.getOrientation(), 0);
}

TEST_F(PageAnalysisTest, APaintedTextPageGivesOneDocumentRegion) {
  values.set(CM_AUTO_FIND_ALGORITHM, 1);
  const dravik_test::DocumentPage page = dravik_test::PaintDocumentPage(75);
  StoredImageSource source(&dict, BlowUp(page.pixels, page.width, page.height, 4), 9, page.width * 4, page.height * 4,
                           300);
  TpageAnalysis stage(&dict);
  ASSERT_EQ(Pull(stage, source).code, 0);
  stage.DoAnalysis();
  ASSERT_EQ(stage.getImageCount(), 1);
  const TimRect r = stage.getImageRect(0);
  EXPECT_GE(r.left, 0);
  EXPECT_LE(r.right, page.width * 4);
  EXPECT_LE(r.bottom, page.height * 4);
}

TEST_F(PageAnalysisTest, AConfiguredSlideTemplateGivesItsSlides) {
  // Four 2-inch mounts on a dark holder, the third position empty; the
  // configuration names the slide template and its 2 x 2 grid.
  dravik_test::BedPainter bed(450, 450, 20);
  bed.SlideHolder({{0, 0}, {225, 0}, {225, 225}}, 150, 72, 102);
  // Pictures with detail that the brightening for the finders keeps.
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{39, 24}, {264, 24}, {264, 249}})
    bed.Texture(x, y, x + 72, y + 102, 25);
  static const char dcf[] = "DravikConfig\n>M Unknown Unknown\n>TIF 1 1 0.1 0.1 0.2 0.2 -1\n>TLG 1 1 1 3 3 2 2\n";
  values.set(CM_SCANNER_USE_XPA, 1);
  values.set(CM_DCF_DATA, reinterpret_cast<CoValue>(dcf));
  values.set(CM_DCF_DATA_SIZE, static_cast<CoValue>(sizeof dcf));
  StoredImageSource source(&dict, BlowUp(bed.Pixels(), 450, 450, 4), 9, 1800, 1800, 300);
  TpageAnalysis stage(&dict);
  ASSERT_EQ(Pull(stage, source).code, 0);
  stage.DoAnalysis();
  EXPECT_EQ(values.get(CM_PAGE_ANALYSIS_RESULT), 1);
  ASSERT_EQ(stage.getImageCount(), 3);
  const int left[3] = {39, 264, 264}, top[3] = {24, 24, 249};
  for (short i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const TimRect r = stage.getImageRect(i);
    EXPECT_NEAR(r.left, left[i] * 4, 12);
    EXPECT_NEAR(r.top, top[i] * 4, 12);
    EXPECT_NEAR(r.right, (left[i] + 72) * 4, 12);
    EXPECT_NEAR(r.bottom, (top[i] + 102) * 4, 12);
    EXPECT_EQ(stage.getSkewAngle(i), 0.0);
  }
}

// What the scan-bed analysis left after its presentation step, before the
// finder scrubs the list and reduces it to the document box.
struct SeenRegion {
  int type, hidden, left, top, right, bottom;
  dravik_test::PixelSet pixels;
};

// Binds the production presentation step and keeps a copy of the region
// list it leaves.
void WatchScanBedPresentation(std::vector<SeenRegion>& seen) {
  FinderAnalysisCalls calls;
  calls.scanBedPresentation = [&seen, present = CurrentFinderAnalysisCalls().scanBedPresentation](
                                  ScanBedAnalysis& a, unsigned int mask, bool& done, bool& altered) {
    const int result = present(a, mask, done, altered);
    seen.clear();
    for (int i = 0; i < a.regionCount; ++i) {
      const ScanBedRegion& r = *a.regions[i];
      seen.push_back({r.regionType, r.hidden, r.xMin, r.yMin, r.xMax, r.yMax, dravik_test::PixelsOf(r, a.rows)});
    }
    return result;
  };
  SetFinderAnalysisCallsForTests(calls);
}

// Intersection over union of a region's pixels and a painted box.
double PixelIoU(const dravik_test::PixelSet& pixels, const dravik_test::PaintedElement& e) {
  std::size_t inside = 0;
  for (const auto& [x, y] : pixels) inside += x >= e.left && x < e.right && y >= e.top && y < e.bottom;
  const double box = static_cast<double>(e.right - e.left) * (e.bottom - e.top);
  return static_cast<double>(inside) / (box + static_cast<double>(pixels.size() - inside));
}

std::string Describe(const std::vector<SeenRegion>& seen, const dravik_test::LetterDocument& page) {
  std::ostringstream out;
  out << seen.size() << " regions after the presentation\n";
  for (std::size_t i = 0; i < seen.size(); ++i) {
    const SeenRegion& r = seen[i];
    out << "  " << i << ": type " << r.type << " box " << r.left << "," << r.top << " - " << r.right << ","
        << r.bottom << " pixels " << r.pixels.size() << (r.hidden == 1 ? " hidden" : "") << "\n";
  }
  for (const dravik_test::PaintedElement& e : page.elements)
    out << "  painted type " << e.type << " box " << e.left << "," << e.top << " - " << e.right << "," << e.bottom
        << "\n";
  return out.str();
}

// A letter page scanned as a document: the scan-bed analysis finds its two
// text columns, its photo and its line drawing, and the finder hands back
// one document box around the content, 0.08 inch wider on every side,
// neither the whole bed nor a blank page. (The finder leaves regions flat in
// luminance out of the box, the black-and-white drawing among them; here the
// drawing lies within the extent of the text and the photo.)
TEST_F(PageAnalysisTest, APaintedLetterPageGivesItsZonesAndTheirDocumentBox) {
  values.set(CM_AUTO_FIND_ALGORITHM, 1);
  // Painted as the brightened preview looks, then taken back to the raw
  // scan the finder brightens.
  dravik_test::LetterDocument page = dravik_test::LetterDocument::DocumentPage(75);
  const int w = page.bed.Width(), h = page.bed.Height();
  CTonemap brightening;
  brightening.MakeManualTonemap(2.2, w);
  page.bed.Unbrighten(brightening.Table());
  std::vector<SeenRegion> seen;
  WatchScanBedPresentation(seen);
  StoredImageSource source(&dict, BlowUp(page.bed.Pixels(), w, h, 4), 9, w * 4, h * 4, 300);
  TpageAnalysis stage(&dict);
  ASSERT_EQ(Pull(stage, source).code, 0);
  stage.DoAnalysis();
  SCOPED_TRACE(Describe(seen, page));

  // Every painted element is a visible region of its type.
  ASSERT_FALSE(seen.empty());
  for (const dravik_test::PaintedElement& e : page.elements) {
    double best = 0.0;
    for (const SeenRegion& r : seen)
      if (r.hidden == 0 && r.type == e.type) best = std::max(best, PixelIoU(r.pixels, e));
    EXPECT_GE(best, 0.85) << "painted type " << e.type << " at " << e.left << "," << e.top;
  }

  // One document region, its box the painted content widened by 0.08 inch.
  ASSERT_EQ(stage.getImageCount(), 1);
  EXPECT_EQ(stage.getZoneType(0), 6);
  EXPECT_EQ(stage.Facade()->GetParameter(S::fullRegionUsed), 0);
  EXPECT_EQ(stage.Facade()->GetParameter(S::blankPage), 0);
  const int m = static_cast<int>(75 * 0.08);
  dravik_test::PageBox content{w, h, 0, 0};
  for (const dravik_test::PaintedElement& e : page.elements)
    content = {std::min(content.left, e.left), std::min(content.top, e.top), std::max(content.right, e.right),
               std::max(content.bottom, e.bottom)};
  const dravik_test::PageBox expected{std::max(content.left - m, 0), std::max(content.top - m, 0),
                                      std::min(content.right + m, w), std::min(content.bottom + m, h)};
  const TimRect r = stage.getImageRect(0);
  const double s = 75.0 / r.resolution;
  const dravik_test::PageBox found{static_cast<int>(r.left * s), static_cast<int>(r.top * s),
                                   static_cast<int>(r.right * s) + 1, static_cast<int>(r.bottom * s) + 1};
  EXPECT_GE(dravik_test::BoxIoU(found, expected), 0.85)
      << "found " << found.left << "," << found.top << " - " << found.right << "," << found.bottom << ", expected "
      << expected.left << "," << expected.top << " - " << expected.right << "," << expected.bottom;
}

}  // namespace

namespace {

// The film base the finder measured reaches each found frame of the strip
// it lies in: the first gap record sharing at least half the frame's width;
// a frame of another strip, or records never filled, get none.
TEST(PageAnalysisFilmBase, EachFrameTakesTheGapOfItsStrip) {
  SInterframeGap gaps[CAutoFind::kGapRecords] = {{100, 300, 208, 144, 90}, {500, 700, 190, 120, 300}};
  auto frame = [](int left, int right) {
    RegionTypedef r{};
    r.left = left;
    r.right = right;
    r.top = 40;
    r.bottom = 200;
    return r;
  };
  struct Case {
    const char* name;
    int left, right;
    std::int32_t base;
  } cases[] = {
      {"a frame of the first strip", 102, 298, kFilmBaseMeasured | 208 << 16 | 144 << 8 | 90},
      {"half its width over the strip", 200, 400, kFilmBaseMeasured | 208 << 16 | 144 << 8 | 90},
      {"a frame of the second strip, its level held to a byte", 510, 690, kFilmBaseMeasured | 190 << 16 | 120 << 8 | 255},
      {"less than half over either", 260, 540, 0},
      {"between the strips", 320, 480, 0},
      {"no width", 150, 150, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(TpageAnalysis::FilmBaseBeside(frame(c.left, c.right), gaps), c.base) << c.name;
  EXPECT_EQ(TpageAnalysis::FilmBaseBeside(frame(102, 298), nullptr), 0);
}

// The film base measured next to a frame itself is the frame's, by the
// frame's place in the region list; a frame without one, or past the list,
// gets none.
TEST(PageAnalysisFilmBase, AFrameTakesTheBaseMeasuredBesideIt) {
  const SFrameFilmBase frames[3] = {{1, 200, 133, 108}, {0, 0, 0, 0}, {1, 206, 300, -4}};
  struct Case {
    const char* name;
    int index, count;
    std::int32_t base;
  } cases[] = {
      {"measured", 0, 3, kFilmBaseMeasured | 200 << 16 | 133 << 8 | 108},
      {"not measured", 1, 3, 0},
      {"its levels held to a byte", 2, 3, kFilmBaseMeasured | 206 << 16 | 255 << 8 | 0},
      {"past the regions", 3, 3, 0},
      {"before them", -1, 3, 0},
      {"beyond the count given", 2, 2, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(TpageAnalysis::FilmBaseOfFrame(c.index, frames, c.count), c.base) << c.name;
  EXPECT_EQ(TpageAnalysis::FilmBaseOfFrame(0, nullptr, 3), 0);
}

}  // namespace
