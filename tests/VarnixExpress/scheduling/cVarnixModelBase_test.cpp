// The engine image model's scheduling: what each request and each image's
// pending work flags put on the foreground and background queues. The model
// is never started here, so the pipe thread leaves the queues as they are.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "VarnixExpress/engine/EngineImageModel.h"
#include "VarnixExpress/foundation/CollabMessages.h"
#include "VarnixExpress/imagedb/CImageBase.h"
#include "VarnixExpress/imagedb/CImageRecord.h"
#include "VarnixExpress/pipes/cScannerPrintPipe.h"
#include "VarnixExpress/scheduling/cVarnixModelBase.h"
#include "VarnixExpress/store/TImageRecDest.h"

namespace {

using Names = std::vector<std::string>;

// These helpers spell the names exactly as queuedNames returns them, spaces included:
// render("ThmbRes", 2) gives "TRenderSequencer  ThmbRes  <2>". If a sequencer's name changes, its
// helper has to change with it.
std::string render(const char* level, int id) {
  return std::string("TRenderSequencer  ") + level + "  <" + std::to_string(id) + ">";
}
std::string analysis(const char* level, int id) {
  return std::string("TimageAnalysisSequencer  ") + level + "  <" + std::to_string(id) + ">";
}
// Unlike the render names, this one has a single space before the id: "TsourceScaleSequencer  src
// FullRes  dst ScrnRes <2>".
std::string scale(const char* from, const char* to, int id) {
  return std::string("TsourceScaleSequencer  src ") + from + "  dst " + to + " <" + std::to_string(id) + ">";
}
std::string geometry(int id) { return "TGeometrySequencer <" + std::to_string(id) + ">"; }
// In document mode this and docAnalysis replace the plain render and analysis names, which is how
// the tests tell the two modes apart.
std::string docRender(const char* level, int id) {
  return std::string("TDocRenderSequencer  ") + level + "  <" + std::to_string(id) + ">";
}
std::string docAnalysis(const char* level, int id) {
  return std::string("TDocImgAnalysisSequencer  ") + level + "  <" + std::to_string(id) + ">";
}
std::string retinex(const char* level, int id) {
  return std::string("TretinexSequencer  ") + level + "  <" + std::to_string(id) + ">";
}
// Buffer names are padded to the width of "Retinex".
std::string convert(const char* level, const char* buffer, int id) {
  // The caller passes the buffer name with its padding, as in "Image  " or "IR     ".
  return std::string("TConvertInPlaceSequencer  ") + level + "   " + buffer + "  <" + std::to_string(id) + ">";
}
std::string toStd(int id) { return "TConvertToStdFmtSequencer <" + std::to_string(id) + ">"; }

// Reads and writes the bus as the engine and the host would.
class Host : public cCollaborator {
 public:
  using cCollaborator::cCollaborator;
};

// A model with a captured scan bed and one image linked to it, with none of its work pending. A
// test marks buffers complete, sets flags or calls a request, then compares both queues.
class ModelScheduling : public ::testing::Test {
 protected:
  // The table tests call TearDown and SetUp by hand for each case, so this has to give the same
  // state each time, down to the image ids.
  void SetUp() override {
    model = std::make_unique<cVarnixModelBase>(&dict);
    // The bed has to be created first: it takes id 1 and the image id 2, and the expected names in
    // the tables have those ids written in.
    bed = newImage();
    image = newImage();
    // The bed alone counts as captured. The image starts without a complete level, so that each
    // test decides which levels exist.
    complete(bed, FullRes);
    // The link the lift follows to its source; an image without it cannot be lifted, as
    // FinalScanPreparation shows with its orphan.
    host.CoPutValue(CM_SCANBED_ID, bed, image);
    TimRect lift(10, 10, 50, 40, 300.0);
    host.CoPutValue(CM_IMAGE_RECT, reinterpret_cast<CoValue>(&lift), image);
    host.CoPutValue(CM_CURRENT_IMAGE_ID, image);
    // New images start with their analysis pending; each case sets its own.
    for (COLLAB_MSG m : {CM_ANALYSIS_PENDING, CM_RENDER_PENDING, CM_RETINEX_PENDING, CM_GEOMETRY_CHANGED,
                         CM_CONVERT_PENDING, CM_LIFTED_IMAGE_CHANGED})
      host.CoPutValue(m, 0, image);
    // Without this switch an idle tick queues nothing, whatever is pending.
    model->setIdleTasksEnabled(true);
  }
  void TearDown() override {
    // The model goes before the tree, since it still works on the bus while it is destroyed.
    model.reset();
    dict.deleteTree(dict.root());
  }
  int newImage() {
    const int id = model->imageBase()->CreateImage();
    // The new pipe is handed over to the image base; the fixture keeps no pointer to it and must
    // not delete it.
    model->imageBase()->AddPipe(new cScannerPrintPipe(&dict, id, 0), id);
    return id;
  }
  void complete(int id, IM_RESLEVEL level) {
    // Takes the place of the work that would fill the buffer: the level counts as complete once
    // its cache is no longer invalid.
    model->imageBase()->GetImageRecord(id)->buffer(IM_BUFFER_IMAGE, level)->m_cacheInvalid = 0;
  }
  // Reads the flag of the lifted image, not that of the bed.
  CoValue flag(COLLAB_MSG m) { return host.CoGetValue(m, image); }
  Names fg() { return model->queuedNames(false); }
  Names bg() { return model->queuedNames(true); }

  cCollaborationDictionary dict;
  Host host{&dict};
  std::unique_ptr<cVarnixModelBase> model;
  int bed = 0, image = 0;
};

TEST_F(ModelScheduling, PendingTaskTable) {
  struct Case {
    const char* what;
    // Each of these is put to 1. CM_RETINEX_ENABLE among them is a setting rather than pending
    // work, and without it the retinex flag has no effect.
    std::vector<COLLAB_MSG> flags;
    // Analysis is queued once for each complete level, so FullRes and ScrnRes together give two
    // analysis names ahead of the renders.
    std::vector<IM_RESLEVEL> completeLevels;
    Names foreground, background;
    // Not necessarily all the flags that were set. When conversion and analysis are both pending,
    // the pass queues no analysis, and the conversion flag alone is listed here.
    std::vector<COLLAB_MSG> clearedAfter;
  };
  // The image id is 2 (the scan bed took 1).
  const Case cases[] = {
      {"nothing pending", {}, {FullRes}, {}, {}, {}},
      {"render pending",
       {CM_RENDER_PENDING},
       {FullRes},
       {render("ThmbRes", 2), render("ScrnRes", 2)},
       {render("FullRes", 2)},
       {CM_RENDER_PENDING}},
      {"analysis pending at every complete level, then the renders",
       {CM_ANALYSIS_PENDING},
       {FullRes, ScrnRes},
       {analysis("FullRes", 2), analysis("ScrnRes", 2), render("ThmbRes", 2), render("ScrnRes", 2)},
       {render("FullRes", 2)},
       {CM_ANALYSIS_PENDING}},
      {"convert pending converts and rescales, then the renders",
       {CM_CONVERT_PENDING},
       {FullRes},
       {convert("FullRes", "Image  ", 2), scale("FullRes", "ScrnRes", 2), scale("ScrnRes", "ThmbRes", 2), render("ThmbRes", 2), render("ScrnRes", 2)},
       {render("FullRes", 2)},
       {CM_CONVERT_PENDING}},
      {"convert pending comes before analysis pending",
       {CM_ANALYSIS_PENDING, CM_CONVERT_PENDING},
       {FullRes},
       {convert("FullRes", "Image  ", 2), scale("FullRes", "ScrnRes", 2), scale("ScrnRes", "ThmbRes", 2), render("ThmbRes", 2), render("ScrnRes", 2)},
       {render("FullRes", 2)},
       {CM_CONVERT_PENDING}},
      {"retinex pending computes the mask at every level, then the renders",
       {CM_RETINEX_PENDING, CM_RETINEX_ENABLE},
       {FullRes},
       {retinex("FullRes", 2), retinex("ScrnRes", 2), retinex("ThmbRes", 2), render("ThmbRes", 2), render("ScrnRes", 2)},
       {render("FullRes", 2)},
       {CM_RETINEX_PENDING}},
      {"retinex pending while retinex is off does nothing", {CM_RETINEX_PENDING}, {FullRes}, {}, {}, {}},
      {"geometry changed drops the buffers and lifts the image anew",
       {CM_GEOMETRY_CHANGED},
       {FullRes},
       {geometry(2), scale("FullRes", "ScrnRes", 2), scale("ScrnRes", "ThmbRes", 2), render("ThmbRes", 2),
        render("ScrnRes", 2)},
       {render("FullRes", 2)},
       {CM_GEOMETRY_CHANGED, CM_LIFTED_IMAGE_CHANGED}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh model empties both queues and starts the ids again at 1; otherwise the names of one
    // case would run into the next.
    TearDown();
    SetUp();
    ASSERT_EQ(image, 2);
    // This has to follow SetUp, which builds a new image without complete levels.
    for (IM_RESLEVEL l : c.completeLevels) complete(image, l);
    for (COLLAB_MSG m : c.flags) host.CoPutValue(m, 1, image);
    // A pass that finds nothing to do also answers 0, so the queues have to be compared as well.
    EXPECT_EQ(model->SchedulePendingTasks(), 0);
    EXPECT_EQ(fg(), c.foreground);
    EXPECT_EQ(bg(), c.background);
    for (COLLAB_MSG m : c.clearedAfter) EXPECT_EQ(flag(m), 0) << m;
  }
}

TEST_F(ModelScheduling, IdlePassHeldBack) {
  complete(image, FullRes);
  host.CoPutValue(CM_RENDER_PENDING, 1, image);
  // There are two separate holds on the idle pass, this switch and a render mode of 1. Either one
  // is enough to keep the queue empty.
  model->setIdleTasksEnabled(false);
  host.CoPostMessage(CM_IDLE_TICK);
  EXPECT_TRUE(fg().empty());
  model->setIdleTasksEnabled(true);
  host.CoPutValue(CM_RENDER_MODE, 1);
  host.CoPostMessage(CM_IDLE_TICK);
  EXPECT_TRUE(fg().empty());
  // Held work is put off, not lost: the flag stays at 1, and the first tick after both holds are
  // lifted queues it.
  EXPECT_EQ(flag(CM_RENDER_PENDING), 1);
  host.CoPutValue(CM_RENDER_MODE, 0);
  host.CoPostMessage(CM_IDLE_TICK);
  // The thumbnail and screen renders; the FullRes render goes to the background queue and is not
  // counted here.
  EXPECT_EQ(fg().size(), 2u);
}

TEST_F(ModelScheduling, ScreenRenderBeforeAnalysisGoesToTheBackground) {
  complete(image, FullRes);
  const Trect r(0, 0, 40, 64);
  // A precondition of the test: with the flag already set, the first render would go to the
  // foreground.
  ASSERT_EQ(flag(CM_FULLRES_ANALYSIS_DONE), 0);
  EXPECT_EQ(model->RenderImage(image, ML_RENDER_SCREEN, r), 0);
  EXPECT_TRUE(fg().empty());
  // The request for the screen turns into a FullRes render in the background as long as the
  // FullRes analysis is missing.
  EXPECT_EQ(bg(), (Names{render("FullRes", 2)}));

  // With the analysis done, the same call queues the screen level in the foreground, and the
  // background holds one FullRes render, not two.
  host.CoPutValue(CM_FULLRES_ANALYSIS_DONE, 1, image);
  EXPECT_EQ(model->RenderImage(image, ML_RENDER_SCREEN, r), 0);
  EXPECT_EQ(fg(), (Names{render("ScrnRes", 2)}));
  // The foreground render dropped the queued background one.
  EXPECT_EQ(bg(), (Names{render("FullRes", 2)}));
}

TEST_F(ModelScheduling, RedundantBackgroundRendersAreDropped) {
  complete(image, FullRes);
  const Trect r(0, 0, 40, 64);
  // Three equal requests leave one FullRes and one thumbnail render, since a newer request takes
  // the place of the same work still waiting.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(model->RenderImage(image, ML_RENDER_BACKGROUND, r), 0);
  EXPECT_EQ(bg(), (Names{render("FullRes", 2), render("ThmbRes", 2)}));
  EXPECT_EQ(model->RenderImage(image, ML_RENDER_RAPID, r), 0);
  EXPECT_EQ(model->RenderImage(image, ML_RENDER_RAPID, r), 0);
  // Rapid renders are thinned out in the same way, here in the foreground queue.
  EXPECT_EQ(fg(), (Names{"TRapidRenderSequencer <2>"}));
}

TEST_F(ModelScheduling, UserInterfaceDisabledSchedulesNoRenders) {
  complete(image, FullRes);
  // Without a user interface the render requests still answer 0: leaving out a render nobody would
  // see is not an error to the caller.
  host.CoPutValue(CM_USER_INTERFACE_ENABLE, 0);
  const Trect r(0, 0, 40, 64);
  for (ML_RENDER_LEVEL level : {ML_RENDER_SCREEN, ML_RENDER_BACKGROUND, ML_RENDER_RAPID, ML_RENDER_REFERENCE_IMAGE})
    EXPECT_EQ(model->RenderImage(image, level, r), 0) << level;
  EXPECT_EQ(model->scheduleThumbRender(image, false), 0);
  EXPECT_TRUE(fg().empty());
  EXPECT_TRUE(bg().empty());
}

TEST_F(ModelScheduling, GeometryNeedsTheCompleteScanBedCapture) {
  const int other = newImage();  // no capture
  TimRect rect(0, 0, 20, 20, 300.0);
  host.CoPutValue(CM_LIFTED_IMAGE_CHANGED, 0, image);
  // The source has a pipe but no complete capture, so the lift is refused with 46 before it
  // touches the changed flag or either queue.
  EXPECT_EQ(model->scheduleGeometry(other, image, rect, FullRes, false), 46);
  EXPECT_EQ(flag(CM_LIFTED_IMAGE_CHANGED), 0);
  EXPECT_TRUE(fg().empty());
  // The last argument picks the queue: true puts the lift in the background. The accepted request
  // also sets the changed flag.
  EXPECT_EQ(model->scheduleGeometry(bed, image, rect, FullRes, true), 0);
  EXPECT_EQ(flag(CM_LIFTED_IMAGE_CHANGED), 1);
  EXPECT_EQ(bg(), (Names{geometry(2)}));
}

TEST_F(ModelScheduling, RequestsForUnknownImages) {
  const Trect r(0, 0, 40, 64);
  // The refusals are not uniform: the rapid render and the source scale answer 46, the others 22.
  // A caller should test for a result other than 0 rather than for one code.
  EXPECT_EQ(model->scheduleRender(99, r, false), 22);
  EXPECT_EQ(model->scheduleRapidRender(99, r), 46);
  EXPECT_EQ(model->scheduleSourceScale(99, FullRes, ScrnRes, false), 46);
  EXPECT_EQ(model->scheduleImageAnalysis(99, FullRes, false), 22);
  EXPECT_EQ(model->scheduleFileSave(99, FullRes), 22);
  EXPECT_EQ(model->scheduleConvertToStdFmt(99, FullRes), 22);
  EXPECT_EQ(model->scheduleConvertInPlace(99, FullRes, false), 22);
  EXPECT_EQ(model->scheduleRetinex(99, FullRes, false), 22);
  EXPECT_TRUE(fg().empty());
}

TEST_F(ModelScheduling, CurrentImageAndDeletion) {
  ASSERT_EQ(model->currentImageId(), image);
  // A put has no result to check, so the refusal shows only in the value that stays; selectImage
  // returns the code directly.
  host.CoPutValue(CM_CURRENT_IMAGE_ID, 77);  // unknown: 22, nothing changes
  EXPECT_EQ(host.CoGetValue(CM_CURRENT_IMAGE_ID), image);
  EXPECT_EQ(model->selectImage(77), 22);

  complete(image, FullRes);
  // Needed to get the screen render into the foreground queue, so that the deletion has an entry
  // to remove there.
  host.CoPutValue(CM_FULLRES_ANALYSIS_DONE, 1, image);
  ASSERT_EQ(model->RenderImage(image, ML_RENDER_SCREEN, Trect(0, 0, 40, 64)), 0);
  // Work for the other image, which has to survive the deletion.
  ASSERT_EQ(model->RenderImage(bed, ML_RENDER_RAPID, Trect(0, 0, 40, 64)), 0);
  host.CoPostMessage(CM_DELETE_IMAGE, image);
  // Deleting the current image leaves none selected; this model does not move on to another image.
  EXPECT_EQ(model->currentImageId(), 0);
  EXPECT_FALSE(model->ValidImage(image));
  EXPECT_EQ(fg(), (Names{"TRapidRenderSequencer <1>"}));
  EXPECT_TRUE(bg().empty());
  // The deleted id is now answered like one that never existed.
  EXPECT_EQ(model->scheduleRapidRender(image, Trect(0, 0, 40, 64)), 46);
  // The flushed render still refers to the pipe when the model goes.
  host.CoPostMessage(CM_IDLE_TICK);
}

TEST_F(ModelScheduling, ReferenceRenders) {
  // The bed has to be its own scan bed and have a rectangle, because the reference area is
  // measured against the glass.
  host.CoPutValue(CM_SCANBED_ID, bed, bed);
  TimRect glass(0, 0, 600, 800, 300.0);
  host.CoPutValue(CM_IMAGE_RECT, reinterpret_cast<CoValue>(&glass), bed);
  TimRect photo(100, 100, 300, 250, 300.0);
  host.CoPutValue(CM_IMAGE_RECT, reinterpret_cast<CoValue>(&photo), image);
  // Reads the rectangle afresh at each call and returns a copy, so r below does not depend on what
  // the bus holds later.
  auto reference = [&] { return *reinterpret_cast<const TimRect*>(host.CoGetValue(CM_REFERENCE_RECT, image)); };

  EXPECT_EQ(model->RenderImage(image, ML_RENDER_REFERENCE_SCANBED, Trect(0, 0, 300, 400)), 0);
  // For the scan-bed reference the area is the whole glass, whatever the shape of the view.
  EXPECT_NEAR(reference().w, glass.w, 1e-6);
  EXPECT_NEAR(reference().h, glass.h, 1e-6);
  // The reference is lifted and rendered at the Temp level, so the image's own levels stay out of
  // it.
  EXPECT_EQ(fg(), (Names{geometry(2), render("Temp  ", 2)}));

  // The image grown by the margin, clipped to the glass, at the view's aspect.
  host.CoPutDouble(CM_REFERENCE_MARGIN, 0.1);
  // The photo is 200 by 150 dots on a glass of 600 by 800, so there is room to grow and the result
  // has to lie between the two sizes.
  EXPECT_EQ(model->RenderImage(image, ML_RENDER_REFERENCE_IMAGE, Trect(0, 0, 300, 400)), 0);
  const TimRect r = reference();
  EXPECT_GE(r.w, photo.w);
  EXPECT_GE(r.h, photo.h);
  EXPECT_LE(r.w, glass.w + 1e-6);
  EXPECT_LE(r.h, glass.h + 1e-6);
  // Trect runs top, left, bottom, right: the view is 300 high and 400 wide, which gives the ratio
  // of 1.33.
  EXPECT_NEAR(r.w / r.h, 400.0 / 300.0, 0.02);
}

TEST_F(ModelScheduling, DocumentModeRunsInTheForeground) {
  host.CoPutValue(CM_PIPELINE_MODE, 1);
  const Trect r(0, 0, 40, 64);
  // Document work runs in the foreground: the lift at the screen level, its
  // thumbnail scale and analysis, then the document renders; retinex is a
  // photo matter and leaves its flag alone.
  EXPECT_EQ(model->RenderImage(image, ML_RENDER_BACKGROUND, r), 0);
  // The order matters, as each step reads what an earlier one makes: the lift fills the screen
  // level, which the thumbnail scale and the analysis then use.
  EXPECT_EQ(fg(), (Names{geometry(2), scale("ScrnRes", "ThmbRes", 2), docAnalysis("ScrnRes", 2),
                         docRender("ScrnRes", 2), docRender("ThmbRes", 2)}));
  EXPECT_EQ(bg(), Names{});
  EXPECT_EQ(flag(CM_GEOMETRY_SCHEDULED), 1);
  host.CoPutValue(CM_RETINEX_PENDING, 1, image);
  // The request answers 0 although it queues nothing, and the flag set just before stays at 1.
  EXPECT_EQ(model->scheduleRetinex(image, ScrnRes, false), 0);
  EXPECT_EQ(flag(CM_RETINEX_PENDING), 1);
}

TEST_F(ModelScheduling, FinalScanPreparation) {
  complete(image, FullRes);
  host.CoPutValue(CM_USER_INTERFACE_ENABLE, 0);
  // The preparation queues this analysis itself and clears the flag, so a later idle pass does not
  // queue it a second time.
  host.CoPutValue(CM_ANALYSIS_PENDING, 1, image);
  EXPECT_TRUE(model->ValidateLiftedImageForFinal(image));
  // With the interface off there is no thumbnail scale and no render, just what the final image
  // needs.
  EXPECT_EQ(fg(), (Names{scale("FullRes", "ScrnRes", 2), analysis("FullRes", 2)}));
  EXPECT_EQ(flag(CM_ANALYSIS_PENDING), 0);

  // Without the FullRes image it is lifted first; without a scan bed that fails.
  const int orphan = newImage();
  // The orphan has neither a complete level nor a scan-bed id, so there is nothing to lift it
  // from.
  EXPECT_FALSE(model->ValidateLiftedImageForFinal(orphan));
}

TEST_F(ModelScheduling, PublishedValues) {
  // Nothing was put for these two, so they are the values the model starts with.
  EXPECT_EQ(host.CoGetValue(CM_FINAL_FILE_TYPE), 3);
  EXPECT_EQ(host.CoGetValue(CM_RENDER_USAGE), 1);
  host.CoPutDouble(CM_REFERENCE_MARGIN, 0.25);
  EXPECT_DOUBLE_EQ(host.CoGetDouble(CM_REFERENCE_MARGIN), 0.25);
  TfileName name(L"scan.tif");
  host.CoPutValue(CM_SAVE_FILE_NAME, reinterpret_cast<CoValue>(&name));
  const auto* stored = reinterpret_cast<const TfileName*>(host.CoGetValue(CM_SAVE_FILE_NAME));
  ASSERT_NE(stored, nullptr);
  // A different address means the model keeps a copy of its own, and the caller's name may go out
  // of scope after the put.
  EXPECT_NE(stored, &name);
  // The level follows the pipeline mode: FullRes for photos, ScrnRes for documents.
  EXPECT_EQ(model->analysisLevel(), FullRes);
  host.CoPutValue(CM_PIPELINE_MODE, 1);
  EXPECT_EQ(model->analysisLevel(), ScrnRes);
}

TEST(ModelFactory, EngineMakesTheSchedulingModel) {
  cCollaborationDictionary dict;
  // The factory has to be installed before the engine is asked for a model.
  InstallVarnixModelFactory();
  {
    // The inner scope destroys the model before the tree of its bus is deleted.
    std::unique_ptr<CImageModelBase> m(CreateEngineImageModel(&dict));
    EXPECT_NE(dynamic_cast<cVarnixModelBase*>(m.get()), nullptr);
  }
  // The factory outlives this test, so it is taken out again to keep it from reaching tests that
  // run later in the same process.
  SetEngineImageModelFactory(nullptr);
  dict.deleteTree(dict.root());
}

}  // namespace

// Each request on a known image queues its own sequencers, in order.
TEST_F(ModelScheduling, RequestTable) {
  struct Case {
    const char* what;
    // These become bus values before the request: document sets the pipeline mode, retinexOn the
    // image's retinex switch, and dustOn both dust switches at once.
    bool document, retinexOn, dustOn;
    // A plain function pointer, so the lambdas cannot capture anything; the model and the image id
    // reach them as arguments.
    int (*request)(cVarnixModelBase&, int);
    Names foreground, background;
  };
  // Converting in place starts at the level asked for and rescales downwards: from ScrnRes that
  // leaves one scale to ThmbRes, from FullRes two. The infrared and retinex buffers follow in
  // photo mode alone, even if their switches are on in document mode.
  const Case cases[] = {
      {"save to file", false, false, false,
       [](cVarnixModelBase& m, int id) { return m.scheduleFileSave(id, FullRes); },
       {"TSaveToFileSequencer  FullRes  <2>"}, {}},
      {"conversion to the standard format, every buffer", false, false, false,
       [](cVarnixModelBase& m, int id) { return m.scheduleConvertToStdFmt(id, FullRes); },
       {toStd(2), toStd(2), toStd(2)}, {}},
      {"convert in place from the screen level, photo without extras", false, false, false,
       [](cVarnixModelBase& m, int id) { return m.scheduleConvertInPlace(id, ScrnRes, true); },
       {}, {convert("ScrnRes", "Image  ", 2), scale("ScrnRes", "ThmbRes", 2)}},
      {"convert in place from FullRes with infrared and retinex", false, true, true,
       [](cVarnixModelBase& m, int id) { return m.scheduleConvertInPlace(id, FullRes, false); },
       {convert("FullRes", "Image  ", 2), scale("FullRes", "ScrnRes", 2), scale("ScrnRes", "ThmbRes", 2),
        convert("FullRes", "IR     ", 2), convert("FullRes", "Retinex", 2), convert("ScrnRes", "Retinex", 2),
        convert("ThmbRes", "Retinex", 2)},
       {}},
      {"convert in place in document mode has no extra buffers", true, true, true,
       [](cVarnixModelBase& m, int id) { return m.scheduleConvertInPlace(id, FullRes, false); },
       {convert("FullRes", "Image  ", 2), scale("FullRes", "ScrnRes", 2), scale("ScrnRes", "ThmbRes", 2)}, {}},
      {"retinex goes to the queue asked for", false, true, false,
       [](cVarnixModelBase& m, int id) { return m.scheduleRetinex(id, ScrnRes, true); }, {}, {retinex("ScrnRes", 2)}},
      {"document analysis is always foreground", true, false, false,
       [](cVarnixModelBase& m, int id) { return m.scheduleImageAnalysis(id, ScrnRes, true); },
       {docAnalysis("ScrnRes", 2)}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    ASSERT_EQ(image, 2);
    complete(image, FullRes);
    // Some requests start from the screen level, so it has to be complete as well as FullRes.
    complete(image, ScrnRes);
    if (c.document) host.CoPutValue(CM_PIPELINE_MODE, 1);
    host.CoPutValue(CM_RETINEX_ENABLE, c.retinexOn ? 1 : 0, image);
    // Hardware dust removal is on only with dust removal itself on.
    host.CoPutValue(CM_DUST_AND_SCRATCH_ENABLE, c.dustOn ? 1 : 0, image);
    host.CoPutValue(CM_HW_DUST_AND_SCRATCH_ENABLE, c.dustOn ? 1 : 0, image);
    host.CoPutValue(CM_MEDIA_TYPE, 0);
    EXPECT_EQ(c.request(*model, image), 0);
    EXPECT_EQ(fg(), c.foreground);
    EXPECT_EQ(bg(), c.background);
  }
}

namespace {

// Work that failed is not queued again by itself: neither by the idle pass
// nor by a render, until the image is lifted anew or deleted.
TEST_F(ModelScheduling, FailedWorkIsNotQueuedAgainUntilTheImageIsLiftedAnew) {
  complete(image, FullRes);
  host.CoPutValue(CM_RENDER_PENDING, 1, image);
  // No work runs here, so the failure is reported by hand, as the pipe thread would after a
  // sequencer failed. The code comes back unchanged from failedWork.
  model->workFailed(image, 42);
  EXPECT_EQ(model->failedWork(image), 42);
  EXPECT_EQ(model->SchedulePendingTasks(), 0);
  // The two paths answer differently: the idle pass skips the image and returns 0, while a direct
  // render request tells its caller that it was refused.
  EXPECT_NE(model->RenderImage(image, ML_RENDER_SCREEN, Trect(0, 0, 100, 100)), 0);
  EXPECT_EQ(fg(), Names{});
  EXPECT_EQ(bg(), Names{});

  // Another area: the work may succeed now, and is queued.
  TimRect other(12, 12, 60, 48, 300.0);
  host.CoPutValue(CM_IMAGE_RECT, reinterpret_cast<CoValue>(&other), image);
  EXPECT_EQ(model->failedWork(image), 0);
  host.CoPutValue(CM_RENDER_PENDING, 1, image);
  EXPECT_EQ(model->SchedulePendingTasks(), 0);
  const Names queued = fg();
  // Searched for rather than compared as a whole, since the new lift may bring other work into the
  // queue.
  EXPECT_NE(std::find(queued.begin(), queued.end(), render("ScrnRes", image)), queued.end());

  // A deleted image takes its failure along; the scan bed's own failures
  // (it has no lift rectangle) are not kept.
  model->workFailed(image, 2);
  host.CoPostMessage(CM_DELETE_IMAGE, image);
  EXPECT_EQ(model->failedWork(image), 0);
  // Id 0 stands for no image, so nothing is recorded under it and no later request can be blocked
  // by it.
  model->workFailed(0, 2);
  EXPECT_EQ(model->failedWork(0), 0);
}

}  // namespace
