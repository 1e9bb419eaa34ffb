// Two image models analysing at once: the stages take turns at the
// process-wide parameter table and analysis log.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Dravik/config/AnalysisSlot.h"
#include "Dravik/finder/DravikFacade.h"
#include "Dravik/finder/PageAnalysis.h"
#include "VarnixExpress/foundation/CollabMessages.h"
#include "tests/Dravik/finder/FinderStages.h"
#include "tests/Dravik/fixtures/BedPainter.h"
#include "tests/support/SyntheticStages.h"

namespace {

// One pull of a w × h scan through its own stage; the region count and
// the analysis width the stage saw.
void Analyse(int w, int h, int* regions, int* width) {
  cCollaborationDictionary dict;
  {
    vxtest::BusValues values(&dict);
    for (COLLAB_MSG m : {CM_CANCEL_STATE, CM_LID_COLOR, CM_AUTO_FIND_GROUPING, CM_AUTO_TYPE_ENABLE}) values.set(m, 0);
    values.set(CM_LID_COLOR, 230);
    values.set(CM_AUTO_FIND_GROUPING, 1);
    dravik_test::BedPainter bed(w / 4, h / 4, 230, static_cast<unsigned>(w));
    bed.Rect(4, 4, w / 8, h / 8, {40, 90, 160}).Texture(4, 4, w / 8, h / 8, 40);
    dravik_test::StoredImageSource source(&dict, dravik_test::BlowUp(bed.Pixels(), w / 4, h / 4, 4), 9, w, h, 300);
    TpageAnalysis stage(&dict);
    stage.connectInput(&source);
    const vxtest::PullResult pull = vxtest::pullChain(&stage, 32);
    EXPECT_EQ(pull.code, 0);
    stage.DoAnalysis();
    *regions = stage.getImageCount();
    *width = stage.Facade()->GetParameter(AnalysisSlot::analysisWidth);
  }
  dict.deleteTree(dict.root());
}

TEST(PageAnalysisThreads, TwoStagesOnTwoThreadsTakeTurns) {
  int regions[2] = {0, 0}, widths[2] = {0, 0};
  std::thread a([&] { Analyse(400, 320, &regions[0], &widths[0]); });
  std::thread b([&] { Analyse(640, 480, &regions[1], &widths[1]); });
  a.join();
  b.join();
  EXPECT_GE(regions[0], 1);
  EXPECT_GE(regions[1], 1);
  EXPECT_EQ(widths[0], 100);
  EXPECT_EQ(widths[1], 160);
}

}  // namespace
