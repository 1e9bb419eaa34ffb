#include "Dravik/finder/PageAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Dravik/config/AnalysisSlot.h"
#include "Dravik/finder/DravikFacade.h"
#include "Dravik/finder/FinderAnalyses.h"
#include "VarnixExpress/foundation/CollabMessages.h"
#include "tests/Dravik/config/AnalysisFixture.h"
#include "tests/Dravik/finder/FinderStages.h"
#include "tests/Dravik/fixtures/DocumentPage.h"
#include "tests/Dravik/fixtures/FlatbedBeds.h"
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

}  // namespace
