// The scanner side of the engine's image model: the media pipe of each new
// image, what a preview capture and the regions found on it queue, lifted
// images the user draws, the final save, the automatic requests and the
// clean-ups. The model is never started here, so the pipe thread leaves the
// queues as they are.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "VarnixExpress/foundation/CollabMessages.h"
#include "VarnixExpress/foundation/Portability.h"
#include "VarnixExpress/imagedb/CImageBase.h"
#include "VarnixExpress/imagedb/CImageRecord.h"
#include "VarnixExpress/pipes/cScannerDocPipe.h"
#include "VarnixExpress/pipes/cScannerNegativePipe.h"
#include "VarnixExpress/pipes/cScannerPrintPipe.h"
#include "VarnixExpress/pipes/cScannerTranspPipe.h"
#include "VarnixExpress/scanner/cImageModel.h"
#include "VarnixExpress/sequencer/TDravikSequencer.h"
#include "VarnixExpress/store/TImageRecDest.h"
#include "tests/support/SyntheticStages.h"

namespace {

using Names = std::vector<std::string>;

// Each test gets a fresh bus, a host that publishes and reads values on it, and a model attached
// to the same bus. Requests go in as bus messages; results are read back from the queue names, the
// image base and the per-image values.
class ScannerModel : public ::testing::Test {
 protected:
  void SetUp() override {
    // What the device and a sequencer would publish; the rest is the
    // model's own (its common attributes).
    host.set(CM_MAX_DEVICE_RECT, reinterpret_cast<CoValue>(bed));
    // These values have to be on the bus before the model is built. The four CoPutValue calls
    // further down go to attributes of the model itself, so they can only follow its construction.
    host.set(CM_MEDIA_TYPE, 18);
    host.set(CM_SCANNER_HAS_COLOR, 1);
    host.set(CM_AUTO_REQUEST_MODE, 0);
    host.set(CM_SEQUENCE_PROGRESS, 0);
    model = std::make_unique<cImageModel>(&dict);
    host.CoPutValue(CM_CAPTURE_RES_MODE, 1);
    host.CoPutValue(CM_CAPTURE_RESOLUTION, 75);
    host.CoPutValue(CM_PIPELINE_MODE, 0);
    host.CoPutValue(CM_USER_INTERFACE_ENABLE, 0);
    // Only the subscriptions of a start; the pipe thread stays held.
    model->startUp();
  }
  void TearDown() override {
    // The model holds a pointer to the bus, so it has to be gone before the tree is deleted.
    model.reset();
    dict.deleteTree(dict.root());
  }
  // A preview capture into a new scan-bed image whose capture has come in.
  int capturedBed() {
    host.CoPostMessage(CM_NEW_SCANBED_IMAGE);
    const int id = model->scanBedImageId();
    // Nothing runs the queued capture here, so clearing the flag by hand is what makes the FullRes
    // buffer count as complete. The capture's sequencer stays on the queue, and tests that compare
    // names have to allow for it or flush it first.
    model->imageBase()->GetImageRecord(id)->buffer(IM_BUFFER_IMAGE, FullRes)->m_cacheInvalid = 0;
    return id;
  }
  // Names come back in queue order; false asks for the foreground queue.
  Names fg() { return model->queuedNames(false); }
  CoValue value(COLLAB_MSG m, int id) { return host.CoGetValue(m, id); }

  // The bus carries this array as an address, so it is a member that outlives the model. At 300
  // dpi it spans 8.5 by 11 inches.
  std::int32_t bed[4] = {0, 0, 2550, 3300};  // left, top, right, bottom at 300 dpi
  // The bus is declared ahead of the host and the model because both take its address, and members
  // are destroyed in reverse order.
  cCollaborationDictionary dict;
  vxtest::BusValues host{&dict};
  std::unique_ptr<cImageModel> model;
};

TEST_F(ScannerModel, MediaPipeByModeAndMediaType) {
  struct Case {
    int mode, media;
    const char* pipe;  // null: none
  };
  // The mode is weighed along with the media: 21 gets no pipe in mode 0 but the document pipe in
  // mode 1.
  const Case cases[] = {
      {0, 0, "negative"},      {0, 3, "negative"},      {0, 27, "negative"}, {0, 4, "transparency"},
      {0, 12, "transparency"}, {0, 26, "transparency"}, {0, 17, "print"},    {0, 28, "print"},
      {0, 21, nullptr},        {0, 25, nullptr},        {0, 29, nullptr},    {1, 21, "document"},
  };
  for (const Case& c : cases) {
    host.CoPutValue(CM_PIPELINE_MODE, c.mode);
    host.set(CM_MEDIA_TYPE, c.media);
    Tpipe* pipe = nullptr;
    const int r = model->CreateMediaBasedPipe(&pipe, 99);
    // This pipe is never handed to AddPipe, so the test has to free it. A refused request leaves
    // the pointer null, which the unique_ptr accepts.
    std::unique_ptr<Tpipe> owned(pipe);
    // A dynamic_cast of a null pointer gives null, so the chain also runs for a case without a
    // pipe and ends with a null kind.
    const char* kind = dynamic_cast<cScannerDocPipe*>(pipe)              ? "document"
                       : dynamic_cast<cScannerNegativePipe*>(pipe)       ? "negative"
                       : dynamic_cast<cScannerTranspPipe*>(pipe)         ? "transparency"
                       : dynamic_cast<cScannerPrintPipe*>(pipe) != nullptr ? "print"
                                                                           : nullptr;
    if (c.pipe) {
      EXPECT_EQ(r, 0) << c.media;
      ASSERT_NE(kind, nullptr) << c.media;
      EXPECT_STREQ(kind, c.pipe) << c.media;
    } else {
      EXPECT_EQ(r, 22) << c.media;
      EXPECT_EQ(pipe, nullptr) << c.media;
    }
  }
}

TEST_F(ScannerModel, DocumentModeGamma) {
  host.CoPutValue(CM_PIPELINE_MODE, 1);
  const int id = model->imageBase()->CreateImage();
  // 1.805 lies 0.005 from 1.8 and is kept, while 2.2 lies 0.4 away and is reset. The tolerance of
  // 1e-4 is fine enough to tell 1.805 from 1.8.
  for (double given : {1.805, 2.2}) {
    host.CoPutDouble(CM_DEFAULT_GAMMA, given);
    Tpipe* pipe = nullptr;
    model->CreateMediaBasedPipe(&pipe, id);
    // The image's gamma belongs to its pipe.
    model->imageBase()->AddPipe(pipe, id);
    // Only a default more than 0.01 away from 1.8 is reset; the image's
    // gamma always is.
    EXPECT_NEAR(host.CoGetDouble(CM_DEFAULT_GAMMA), given == 2.2 ? 1.8 : given, 1e-4) << given;
    EXPECT_NEAR(host.CoGetDouble(CM_GAMMA, id), 1.8, 1e-4) << given;
  }
}

TEST_F(ScannerModel, NewScanBedImageQueuesTheCapture) {
  // Switched on first, so that finding it off below proves that the message did it.
  model->setIdleTasksEnabled(true);
  host.CoPostMessage(CM_NEW_SCANBED_IMAGE);
  const int id = model->scanBedImageId();
  ASSERT_EQ(id, 1);
  EXPECT_EQ(model->currentImageId(), id);
  EXPECT_FALSE(model->idleTasksEnabled());
  EXPECT_EQ(fg(), Names{"TprogressiveScanSequencer"});
  EXPECT_EQ(value(CM_IS_SCANBED_IMAGE, id), 1);
  // A scan-bed image names itself as its scan bed; a lifted image carries the id of the bed it
  // came from.
  EXPECT_EQ(value(CM_SCANBED_ID, id), id);
  // Taken from the capture resolution of 75 that SetUp put.
  EXPECT_EQ(value(CM_FINAL_RESOLUTION, id), 75);
  EXPECT_EQ(value(CM_SCALE, id), DoubleToFix(1.0));
  EXPECT_EQ(value(CM_IMAGE_TYPE, id), 3);  // the default type: colour
  // The value on the bus is the address of a TimRect. Its size is that of the device rectangle:
  // 2550 - 0 by 3300 - 0.
  const auto* source = reinterpret_cast<const TimRect*>(value(CM_SOURCE_RECT, id));
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->width, 2550);
  EXPECT_EQ(source->height, 3300);
  for (COLLAB_MSG m : {CM_GEOMETRY_CHANGED, CM_CONVERT_PENDING, CM_ANALYSIS_PENDING, CM_RENDER_PENDING})
    EXPECT_EQ(value(m, id), 0) << m;

  // A second capture takes a new scan-bed image; the first stays.
  host.CoPostMessage(CM_NEW_SCANBED_IMAGE);
  EXPECT_EQ(model->scanBedImageId(), 2);
  EXPECT_EQ(model->currentImageId(), 2);
  EXPECT_TRUE(model->imageBase()->ValidImage(1));
}

TEST_F(ScannerModel, MediaWithoutPipeQueuesNoCapture) {
  // In mode 0 this media type has no pipe, and without one the message queues no scan.
  host.set(CM_MEDIA_TYPE, 21);
  host.CoPostMessage(CM_NEW_SCANBED_IMAGE);
  EXPECT_TRUE(fg().empty());
}

TEST_F(ScannerModel, CaptureCompleteQueuesAnalysisAndConversion) {
  const int id = capturedBed();
  // The resolution a real capture would have recorded in the buffer; the message publishes it as
  // CM_FULL_RES_RESOLUTION.
  model->imageBase()->GetImageRecord(id)->buffer(IM_BUFFER_IMAGE, FullRes)->m_inputXRes = 75;
  host.CoPostMessage(CM_CAPTURE_COMPLETE, id);
  // The first name is left over from capturedBed. The message itself adds the other four, with the
  // analysis ahead of the conversions.
  const Names expected{"TprogressiveScanSequencer", "TDravikSequencer", "TConvertToStdFmtSequencer <1>",
                       "TConvertToStdFmtSequencer <1>", "TConvertToStdFmtSequencer <1>"};
  EXPECT_EQ(fg(), expected);
  EXPECT_EQ(host.CoGetValue(CM_FULL_RES_RESOLUTION), 75);
}

TEST_F(ScannerModel, RegionsFoundBecomeLiftedImages) {
  const int id = capturedBed();
  auto* found = new CImageFindInfoArray;
  CImageFindInfo a;
  // The order is top, left, bottom, right, so the height is 330 - 30 = 300 and the width 660 - 60
  // = 600, the size checked on image 2 at the end.
  a.rect[0] = 30, a.rect[1] = 60, a.rect[2] = 330, a.rect[3] = 660;  // top, left, bottom, right
  a.imageType = 1;
  CImageFindInfo b = a;
  // Moves the copy down the bed at the same size: 700 - 400 is again 300.
  b.rect[0] = 400, b.rect[2] = 700;
  b.skewAngle = 2.5;
  b.orientation = 1;
  // Shifts bind tighter than |, so the three numbers land in separate bytes below the flag: 208 *
  // 65536 + 144 * 256 + 90 = 13668442, plus the flag.
  b.filmBase = kFilmBaseMeasured | 208 << 16 | 144 << 8 | 90;
  found->records = {a, b};
  // The message carries no regions, so the array has to be on the bus before it is posted.
  host.CoPutValue(CM_FOUND_IMAGES, reinterpret_cast<CoValue>(found));
  host.CoPostMessage(CM_IMAGES_FOUND, 0);

  EXPECT_EQ(model->imageBase()->imageIds(), (std::vector<std::int32_t>{1, 2, 3}));
  // The first region found becomes the current image, not the last one.
  EXPECT_EQ(model->currentImageId(), 2);
  EXPECT_TRUE(model->idleTasksEnabled());
  const Names names = fg();
  // Just the end of the queue is compared, because the capture's sequencer still stands ahead of
  // the lifts.
  const Names tail(names.end() - 2, names.end());
  EXPECT_EQ(tail, (Names{"TGeometrySequencer <2>", "TGeometrySequencer <3>"}));
  EXPECT_EQ(value(CM_SCANBED_ID, 3), id);
  EXPECT_EQ(value(CM_IMAGE_TYPE, 3), 1);
  EXPECT_EQ(value(CM_ORIENTATION, 3), 1);
  EXPECT_EQ(value(CM_SKEW_ANGLE, 3), DoubleToFix(2.5));
  EXPECT_EQ(value(CM_SOURCE_RES_LEVEL, 3), FullRes);
  // The film base the finder measured beside a frame goes with it.
  EXPECT_EQ(value(CM_FILM_BASE, 2), 0);
  EXPECT_EQ(value(CM_FILM_BASE, 3), kFilmBaseMeasured | 208 << 16 | 144 << 8 | 90);
  const auto* source = reinterpret_cast<const TimRect*>(value(CM_SOURCE_RECT, 2));
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->width, 600);
  EXPECT_EQ(source->height, 300);
}

TEST_F(ScannerModel, NoRegionsKeepsTheScanBedCurrent) {
  const int id = capturedBed();
  // An empty array is a valid result: no image is made, the bed stays current, and idle work is
  // switched on again all the same.
  host.CoPutValue(CM_FOUND_IMAGES, reinterpret_cast<CoValue>(new CImageFindInfoArray));
  host.CoPostMessage(CM_IMAGES_FOUND, 0);
  EXPECT_EQ(model->imageBase()->imageCount(), 1);
  EXPECT_EQ(model->currentImageId(), id);
  EXPECT_TRUE(model->idleTasksEnabled());
}

TEST_F(ScannerModel, AddImageLiftsADrawnRectangle) {
  capturedBed();
  // 700 - 100 = 600 and 600 - 200 = 400 dots at 300 dpi, that is 2 by 1.33 inches.
  const TimRect drawn(100, 200, 700, 600, 300.0);
  // With 0 as the scan bed the image is lifted from the bed just captured. An id that names no
  // image, such as 42, is refused with 0.
  const int id = model->AddImage(&drawn, 0);
  ASSERT_EQ(id, 2);
  EXPECT_EQ(model->currentImageId(), id);
  const auto* rect = reinterpret_cast<const TimRect*>(value(CM_IMAGE_RECT, id));
  ASSERT_NE(rect, nullptr);
  // 2 by 1.33 inches, in hundredths.
  EXPECT_DOUBLE_EQ(rect->w, 200.0);
  EXPECT_NEAR(rect->h, 133.33, 0.01);
  const Names names = fg();
  EXPECT_NE(std::find(names.begin(), names.end(), "TGeometrySequencer <2>"), names.end());

  // Nothing to lift from: no image.
  EXPECT_EQ(model->AddImage(&drawn, 42), 0);
  EXPECT_EQ(model->AddImage(nullptr, 0), 0);
}

TEST_F(ScannerModel, FinalSaveFromTheLiftedImageOrARescan) {
  capturedBed();
  const TimRect drawn(100, 200, 700, 600, 300.0);
  const int id = model->AddImage(&drawn, 0);
  // Marks the lifted image itself as complete, as its queued lift would have done; the save can
  // then take it from FullRes.
  model->imageBase()->GetImageRecord(id)->buffer(IM_BUFFER_IMAGE, FullRes)->m_cacheInvalid = 0;
  host.CoPutValue(CM_FULL_RES_RESOLUTION, 300);
  host.CoPutValue(CM_FINAL_RESOLUTION, 300, id);
  // Drops both the bed's capture and the queued lift, so that the names read next come from the
  // save alone.
  model->flushSequencers(0);
  host.CoPostMessage(CM_SETUP_IMAGE_SAVE);
  EXPECT_EQ(fg().back(), "TSaveToFileSequencer  FullRes  <2>");

  // A final resolution above the capture's needs a scan at HighRes (when
  // the preview is not itself the final scan).
  host.CoPutValue(CM_USER_INTERFACE_ENABLE, 1);
  // 600 is above the capture's 300, so the FullRes image no longer suffices and the scan has to
  // stand first in the queue, with the save last.
  host.CoPutValue(CM_FINAL_RESOLUTION, 600, id);
  model->flushSequencers(0);
  host.CoPostMessage(CM_SETUP_IMAGE_SAVE);
  const Names names = fg();
  // Stops the test here if the queue is too short, since front and back need a vector that is not
  // empty.
  ASSERT_GE(names.size(), 6u);
  EXPECT_EQ(names.front(), "TFinalScanSequencer <2>");
  EXPECT_EQ(names.back(), "TSaveToFileSequencer  HighRes  <2>");
}

TEST_F(ScannerModel, AutomaticRequestsKeepTheUsersValues) {
  capturedBed();
  const TimRect drawn(100, 200, 700, 600, 300.0);
  const int id = model->AddImage(&drawn, 0);
  double hue[2] = {0.3, 0.35};
  host.CoPutValue(CM_HUE_XY_Y, reinterpret_cast<CoValue>(hue), id);
  host.CoPutValue(CM_HIGHLIGHT, 230, id);
  // The value read back serves as the reference instead of 230, so the check does not depend on
  // the form in which it is stored.
  const CoValue highlight = value(CM_HIGHLIGHT, id);
  model->flushSequencers(0);

  // In mode 4 both requests are ignored; in mode 0 each queues an analysis of its own, and the two
  // equal names are not merged into one.
  host.set(CM_AUTO_REQUEST_MODE, 4);
  host.CoPostMessage(CM_AUTO_EXPOSE_REQUEST, id);
  host.CoPostMessage(CM_AUTO_HUE_REQUEST, id);
  EXPECT_TRUE(fg().empty());

  host.set(CM_AUTO_REQUEST_MODE, 0);
  host.CoPostMessage(CM_AUTO_EXPOSE_REQUEST, id);
  host.CoPostMessage(CM_AUTO_HUE_REQUEST, id);
  EXPECT_EQ(fg(), (Names{"TimageAnalysisSequencer  FullRes  <2>", "TimageAnalysisSequencer  FullRes  <2>"}));
  const auto* kept = reinterpret_cast<const double*>(value(CM_HUE_XY_Y, id));
  ASSERT_NE(kept, nullptr);
  EXPECT_NEAR(kept[0], 0.3, 1e-3);
  EXPECT_NEAR(kept[1], 0.35, 1e-3);
  EXPECT_EQ(value(CM_HIGHLIGHT, id), highlight);
}

TEST_F(ScannerModel, CaptureErrorFallsBackToThePreviousImage) {
  capturedBed();
  const TimRect drawn(100, 200, 700, 600, 300.0);
  model->AddImage(&drawn, 0);
  host.CoPostMessage(CM_NEW_SCANBED_IMAGE);
  // Image 1 is the first bed, 2 the lifted image and 3 the new bed. When 3 fails it is deleted and
  // 2 becomes current again.
  ASSERT_EQ(model->currentImageId(), 3);
  model->setIdleTasksEnabled(false);
  host.CoPostMessage(CM_CAPTURE_ERROR, 3);
  EXPECT_FALSE(model->imageBase()->ValidImage(3));
  EXPECT_EQ(model->currentImageId(), 2);
  EXPECT_TRUE(model->idleTasksEnabled());
}

TEST_F(ScannerModel, ClearImageBaseDeletesEveryImage) {
  capturedBed();
  const TimRect drawn(100, 200, 700, 600, 300.0);
  model->AddImage(&drawn, 0);
  model->AddImage(&drawn, 0);
  // Bed 1 and lifted images 2 and 3 go together, and so do the capture and the lifts still queued
  // for them.
  host.CoPostMessage(CM_CLEAR_IMAGE_BASE);
  EXPECT_EQ(model->imageBase()->imageCount(), 0);
  EXPECT_EQ(model->currentImageId(), 0);
  EXPECT_EQ(model->scanBedImageId(), 0);
  EXPECT_TRUE(fg().empty());
}

TEST_F(ScannerModel, ProgressIsPassedOnWhenItChanges) {
  // The listener has to be in place before the first post, or the count would miss it.
  host.listen(CM_FINAL_PROGRESS);
  // Six posts but three different values: 10, 20 and 90 are passed on, and the repeats are
  // swallowed.
  for (CoValue p : {10, 10, 20, 20, 20, 90}) {
    host.set(CM_SEQUENCE_PROGRESS, p);
    host.CoPostMessage(CM_SEQUENCE_PROGRESS);
  }
  EXPECT_EQ(host.received(CM_FINAL_PROGRESS), 3);
  EXPECT_EQ(host.CoGetValue(CM_FINAL_PROGRESS), 90);
}

}  // namespace
