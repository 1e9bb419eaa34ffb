// The image-object model: images taken from the sink, the output list and
// its order, the selection and the views it asks the host to show.
#include "framework/ImageObjectModel.h"

#include "framework/ScanNotifications.h"
#include "tests/framework/FrameworkTestSupport.h"

namespace {

using namespace fwtest;

std::unique_ptr<ScanCGImage> grayImage(std::uint32_t w = 4, std::uint32_t h = 2) {
  auto img = std::make_unique<ScanCGImage>();
  img->createImageFromWidth(w, h, 8, w * h);
  return img;
}

struct ModelTest : FrameworkTest {
  ImageObjectModel& model = ImageObjectModel::instance();
  FakeScanControl control;
  Recorder recorder;
  ModelTest() { model.setScanControl(&control); }
  // Outputs with ids 11, 12, ... each with an image.
  void addOutputs(int n) {
    for (int i = 0; i < n; ++i) model.updateImageType(kImageKindImage, grayImage(), 11 + i);
  }
  std::vector<LONG> ids() const {
    std::vector<LONG> out;
    for (int i = 0; i < model.outputCount(); ++i) out.push_back(model.getImageIDFromIndex(i));
    return out;
  }
};

TEST_F(ModelTest, ImagesGoToTheScanBedOrToTheirOutput) {
  model.setScanbedID(5);
  struct Step {
    int kind;
    LONG id;
    int outputs;           // after the step
    bool scanbed;          // a scan-bed image held after the step
    const char* posted;    // notification posted by the step, or ""
  } steps[] = {
      {kImageKindImage, 5, 0, false, ""},                                   // dropped
      {kImageKindExtended, 5, 0, false, ""},                                // dropped
      {kImageKindThumbnail, 5, 0, true, kSelectScanbedViewNotification},    // the scan bed
      {kImageKindExtended, 7, 1, true, ""},                                 // new output, no thumbnail
      {kImageKindThumbnail, 7, 1, true, kImageThumbnailUpdateNotification}, // same output
      {kImageKindImage, 7, 1, true, ""},
      {9, 8, 2, true, ""},                                                  // unknown kind: an empty output
      {kImageKindThumbnail, 9, 3, true, kImageThumbnailUpdateNotification},
  };
  for (const Step& s : steps) {
    recorder.posted.clear();
    model.updateImageType(s.kind, grayImage(), s.id);
    EXPECT_EQ(model.outputCount(), s.outputs) << s.kind << "/" << s.id;
    EXPECT_EQ(model.scanbedAvail(), s.scanbed) << s.kind << "/" << s.id;
    EXPECT_EQ(recorder.names(), std::string(s.posted).empty() ? std::vector<std::string>{}
                                                             : std::vector<std::string>{s.posted});
  }
  ASSERT_NE(model.scanbedNSImage(), nullptr);
  EXPECT_EQ(model.scanbedNSImage()->width, 4u);
  ImageObjectData* out = model.outputAtIndex(0);
  EXPECT_EQ(out->imageID(), 7);
  EXPECT_NE(out->thumbnailImage(), nullptr);
  EXPECT_NE(out->thumbnailNSImage(), nullptr);
  EXPECT_NE(out->image(), nullptr);
  EXPECT_NE(out->extendedImage(), nullptr);
  EXPECT_EQ(out->extendedDirty(), 0);
  EXPECT_EQ(model.outputAtIndex(1)->thumbnailImage(), nullptr);
  EXPECT_EQ(model.outputAtIndex(1)->extendedDirty(), 1);
  EXPECT_EQ(model.outputNSImageAtIndex(1), nullptr);
}

TEST_F(ModelTest, ReorderCountsTargetPositionsBeforeTheRemoval) {
  struct Case {
    int from, to;
    std::vector<LONG> order;
  } cases[] = {
      {0, 3, {12, 13, 11, 14}}, {3, 0, {14, 11, 12, 13}}, {1, 4, {11, 13, 14, 12}},
      {2, 2, {11, 12, 13, 14}}, {4, 0, {11, 12, 13, 14}}, {0, 5, {11, 12, 13, 14}},  // out of range: nothing
  };
  for (const Case& c : cases) {
    ImageObjectModel::resetInstanceForTests();
    ImageObjectModel& m = ImageObjectModel::instance();
    for (int i = 0; i < 4; ++i) m.updateImageType(kImageKindImage, grayImage(), 11 + i);
    m.reorderOutputFrom(c.from, c.to);
    std::vector<LONG> got;
    for (int i = 0; i < m.outputCount(); ++i) got.push_back(m.getImageIDFromIndex(i));
    EXPECT_EQ(got, c.order) << c.from << "->" << c.to;
  }
}

TEST_F(ModelTest, LookupsAnswerZeroWhereNothingMatches) {
  addOutputs(3);
  EXPECT_EQ(model.getIndexFromImageID(13), 2);
  EXPECT_EQ(model.getIndexFromImageID(99), 0);
  EXPECT_EQ(model.getImageIDFromIndex(3), 0);
  EXPECT_EQ(model.getImageIDFromIndex(-1), 0);
  EXPECT_EQ(model.outputAtIndex(3), nullptr);
  EXPECT_EQ(model.currentImageID(), 0);
  control.documentMode = true;
  EXPECT_TRUE(model.documentModeEnabled());
}

TEST_F(ModelTest, SelectingShowsTheOutputOrItsCropView) {
  addOutputs(2);
  model.setOutputIndex(-1);
  EXPECT_TRUE(recorder.posted.empty());
  EXPECT_EQ(model.currentImageID(), 0);

  model.setOutputIndex(1);
  EXPECT_EQ(control.currentSet, std::vector<LONG>{12});  // the engine follows the selection
  ASSERT_EQ(recorder.posted.size(), 1u);
  EXPECT_EQ(recorder.posted[0].name, kOutputViewUpdateNotification);
  EXPECT_EQ(recorder.posted[0].image, model.outputAtIndex(1)->image());
  EXPECT_EQ(recorder.posted[0].userInfo, 12);
  EXPECT_EQ(model.currentImageID(), 12);

  // The host's crop tool: on, reselect now; the crop view is still dirty.
  recorder.posted.clear();
  vxplat::NotificationCenter::defaultCenter().Post(kCropToolStateNotification, std::int64_t{1},
                                                   vxplat::PlistValue::Integer(0));
  EXPECT_EQ(model.cropping(), 1);
  ASSERT_EQ(recorder.count(kRenderExtendedImageNotification), 1);
  EXPECT_EQ(recorder.posted.front().name, kRenderExtendedImageNotification);
  EXPECT_EQ(recorder.posted.front().number, 12);
  EXPECT_EQ(control.currentSet.size(), 1u);  // already current: not set again

  // The render arrives: now the crop view itself is shown.
  model.updateImageType(kImageKindExtended, grayImage(), 12);
  recorder.posted.clear();
  model.selectView();
  ASSERT_EQ(recorder.names(), std::vector<std::string>{kCropViewUpdateNotification});
  EXPECT_EQ(recorder.posted[0].image, model.outputAtIndex(1)->extendedImage());

  // A property change of the current image makes its crop view dirty again.
  vxplat::NotificationCenter::defaultCenter().Post(kPropertyChangedNotification, std::int64_t{3});
  EXPECT_EQ(model.outputAtIndex(1)->extendedDirty(), 1);
  EXPECT_EQ(model.outputAtIndex(0)->extendedDirty(), 1);  // never set

  // Off, with user info 1: only recorded.
  recorder.posted.clear();
  vxplat::NotificationCenter::defaultCenter().Post(kCropToolStateNotification, std::int64_t{0x100},
                                                   vxplat::PlistValue::Integer(1));
  EXPECT_EQ(model.cropping(), 0);  // the low byte
  EXPECT_EQ(recorder.names(), std::vector<std::string>{kCropToolStateNotification});
}

TEST_F(ModelTest, DeleteAndResetForgetTheEngineImages) {
  addOutputs(3);
  model.updateImageType(kImageKindThumbnail, grayImage(), 0);  // scan-bed id 0
  ASSERT_TRUE(model.scanbedAvail());
  model.setOutputIndex(2);
  model.deleteImage(7);  // names no output
  EXPECT_EQ(model.outputCount(), 3);
  model.deleteImage(0);
  EXPECT_EQ(control.deleted, std::vector<LONG>{11});
  EXPECT_EQ(ids(), (std::vector<LONG>{12, 13}));
  EXPECT_EQ(model.outputIndex(), -1);  // index 2 names no output any more
  EXPECT_EQ(model.currentImageID(), 0);

  recorder.posted.clear();
  model.setScanbedID(4);
  model.reset();
  EXPECT_EQ(control.deleted, (std::vector<LONG>{11, 13, 12}));  // last first
  EXPECT_EQ(model.outputCount(), 0);
  EXPECT_FALSE(model.scanbedAvail());
  EXPECT_EQ(model.scanbedNSImage(), nullptr);
  EXPECT_EQ(model.scanbedID(), 4);
  EXPECT_EQ(recorder.names(), std::vector<std::string>{kImageThumbnailUpdateNotification});
}

TEST_F(ModelTest, TheModelStopsObservingWhenDestroyed) {
  const std::size_t before = vxplat::NotificationCenter::defaultCenter().ObserverCount();
  ImageObjectModel::resetInstanceForTests();
  EXPECT_EQ(vxplat::NotificationCenter::defaultCenter().ObserverCount(), before - 2);
}

}  // namespace
