// The engine event sink driven directly through its event operations, with
// fabricated information blocks: previews in bands, whole images, crop views
// and thumbnails, progress and cancel, messages, errors and idle processing.
#include "framework/ScanView.h"

#include <algorithm>
#include <map>

#include "framework/ScanNotifications.h"
#include "tests/framework/FrameworkTestSupport.h"

namespace {

using namespace fwtest;

// Answers the sink's questions about the engine from plain fields. The sink reads them during its
// own calls, so a test sets them just before the event that should see them.
class FakeEngine : public ScanEngineLink {
 public:
  LONG GetCurrentImageID() override { return current; }
  LONG NumberOfImages() override { return images; }
  CVNXError LastError() override { return error; }
  LONG current = 0;
  LONG images = 0;
  CVNXError error;
};

// Members are destroyed in reverse order, so the sink goes before the engine and owner it was
// given pointers to. Keep those two declared above it.
struct SinkTest : FrameworkTest {
  FakeScanControl owner;
  FakeEngine engine;
  std::unique_ptr<ScanView> sink;
  Recorder recorder;
  // The sink starts with the host flag false, so the framework's own line and colour order applies
  // unless a test calls SetOwner again with true. The model singleton gets the same owner, since
  // the sink and the model both work with it.
  SinkTest() {
    sink = std::make_unique<ScanView>();
    sink->SetEngineLink(&engine);
    sink->SetOwner(&owner, false);
    ImageObjectModel::instance().setScanControl(&owner);
  }
  ImageObjectModel& model() { return ImageObjectModel::instance(); }
  // Starts a preview of w × h 24-bit pixels for image 1 (the scan bed).
  void beginPreview(LONG w, LONG h, WORD bits = 24) {
    // The header goes in with no pixel data at all; the rows follow through band().
    std::vector<unsigned char> info = infoBlock(w, h, bits);
    sink->ImageCallback(kImageUsePreviewBegin, 1, static_cast<LONG>(info.size()), info.data(), 0, nullptr);
  }
  // A band carries no information block, so the sink must place it from the header given at the
  // start of the preview. An empty vector gives length 0, which the sink takes as the end of the
  // preview.
  void band(std::vector<unsigned char>& data) {
    sink->ImageCallback(kImageUseBand, 1, 0, nullptr, static_cast<LONG>(data.size()), data.data());
  }
  // The header is built from w and h whatever the size of data, so a test can deliver fewer rows
  // than the header promises.
  void whole(LONG use, LONG id, LONG w, LONG h, std::vector<unsigned char>& data, WORD bits = 24) {
    std::vector<unsigned char> info = infoBlock(w, h, bits);
    sink->ImageCallback(use, id, static_cast<LONG>(info.size()), info.data(), static_cast<LONG>(data.size()),
                        data.data());
  }
};

TEST_F(SinkTest, PreviewBandsFillTheScanBedFromTheTopAndAreAnnouncedEvery12Lines) {
  beginPreview(2, 1000);
  ScanCGImage* preview = sink->previewImage();
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(model().scanbedID(), 1);
  EXPECT_TRUE(owner.scanning());
  EXPECT_EQ(sink->previewActive(), 1);
  // Rows are padded to a multiple of 4 bytes: 2 pixels of 3 bytes make 6, stored as 8.
  EXPECT_EQ(sink->previewBytesPerLine(), 8u);
  ASSERT_EQ(recorder.names(), std::vector<std::string>{kImagePreviewInitNotification});
  EXPECT_EQ(recorder.posted[0].image, preview);

  // Notes how many lines had been delivered each time a band caused an announcement, by comparing
  // the count of posts before and after it.
  std::vector<LONG> announcedAt;
  for (int first = 0; first < 1000; first += 5) {
    std::vector<unsigned char> data = lines(5, 8, true, first);
    const std::size_t before = recorder.posted.size();
    band(data);
    if (recorder.posted.size() > before) {
      EXPECT_EQ(recorder.posted.back().name, kImagePreviewUpdateNotification);
      announcedAt.push_back(first + 5);
    }
  }
  std::vector<LONG> expected;
  // Bands bring 5 lines each, so the threshold of 12 is first reached at 15, and the count then
  // starts afresh: 15, 30 and so on up to 990. The final band is announced with only 10 lines
  // pending because it completes the image.
  for (LONG at = 15; at < 1000; at += 15) expected.push_back(at);
  expected.push_back(1000);
  EXPECT_EQ(announcedAt, expected);
  // The engine's lines come top row first; they keep their order and turn
  // red-green-blue: the first delivered line is the top row.
  const unsigned char* top = preview->bufferPtr();
  EXPECT_EQ(std::vector<unsigned char>(top, top + 6), (std::vector<unsigned char>{2, 1, 0, 2, 1, 0}));
  // Row 999 starts at byte 999 * 8 = 7992. Its first byte is the delivered third byte, 999 + 2 =
  // 1001, which is 233 once cut to eight bits.
  const unsigned char* last = preview->bufferPtr() + 999 * 8;
  EXPECT_EQ(last[0], static_cast<unsigned char>(999 + 2));

  // A band without data ends the preview once.
  recorder.posted.clear();
  std::vector<unsigned char> none;
  // The first empty band makes the preview inactive, so the second finds nothing to end and posts
  // nothing.
  band(none);
  band(none);
  EXPECT_EQ(recorder.names(), std::vector<std::string>{kImagePreviewEndNotification});
  EXPECT_EQ(sink->previewActive(), 0);
  std::vector<unsigned char> late = lines(5, 8, true);
  band(late);  // dropped while inactive
  EXPECT_EQ(recorder.posted.size(), 1u);
}

TEST_F(SinkTest, UsedWithIcaLeavesThePreviewToTheHost) {
  // Replaces the fixture's setting: the same owner, now with the host flag on.
  sink->SetOwner(&owner, true);
  beginPreview(2, 10);
  ScanCGImage* preview = sink->previewImage();
  ASSERT_NE(preview, nullptr);
  std::vector<unsigned char> data = lines(2, 8, true, 1);
  band(data);
  // Row 9 is the last of 10. The pointer is kept so that the checks below can tell an untouched
  // buffer from one replaced by another with equal contents.
  const unsigned char* bottom = preview->bufferPtr() + 9 * 8;
  EXPECT_EQ(bottom[0], 3);  // line 1 swapped, laid in from the bottom

  recorder.posted.clear();
  std::vector<unsigned char> bed = lines(10, 8, true, 50);
  // Image 1 is the scan bed. With the host flag on, the whole image goes to the model alone, and
  // the preview keeps both its buffer and its bytes.
  whole(kImageUseWhole, 1, 2, 10, bed);
  EXPECT_EQ(sink->previewImage()->bufferPtr() + 9 * 8, bottom);
  EXPECT_EQ(bottom[0], 3);  // unchanged
  EXPECT_EQ(recorder.count(kImagePreviewUpdateNotification), 0);
  ASSERT_TRUE(model().scanbedAvail());
  const unsigned char* bed0 = model().scanbedImage()->bufferPtr();
  // The delivered bytes of a pixel rise by one, so a third byte larger than the first by 2 shows
  // that red and blue were not exchanged, unlike in the framework's own mode.
  EXPECT_EQ(bed0[2], bed0[0] + 2);  // blue first, as delivered
  EXPECT_EQ(recorder.names(), std::vector<std::string>{kSelectScanbedViewNotification});
}

// One striped image (line i holds the value i) through every kind of image
// the sink takes, once for the framework's own views and once for a
// consumer used with ICA: the framework keeps the engine's top-first order,
// the other consumer gets preview bands, output, crop and scan-bed images
// bottom row first, and thumbnails come the same way to both.
TEST_F(SinkTest, TheHostFlagTurnsTheLineOrderToTheBitmapConvention) {
  // Four 8-bit pixels fill a 4-byte row exactly, so there is no padding, and the first byte of a
  // row is enough to identify its line.
  const LONG w = 4, h = 9;  // 8-bit lines of 4 bytes
  struct Kind {
    const char* what;
    bool turned;  // bottom first for the ICA consumer
  };
  const Kind kinds[] = {{"preview", true}, {"output", true}, {"crop", true},
                        {"scan bed", true}, {"thumbnail", false}, {"side of 100", false}};
  // The first byte of every row of an image, top row first.
  auto rowsOf = [](const ScanCGImage* image) {
    // A missing image gives an empty list, so the comparison at the end fails with the kind's name
    // and no null pointer is followed.
    std::vector<int> v;
    if (!image || !image->bufferPtr()) return v;
    for (std::uint32_t y = 0; y < image->height(); ++y)
      v.push_back(image->bufferPtr()[static_cast<std::size_t>(y) * image->lineLength()]);
    return v;
  };
  sink.reset();  // each setting gets a sink and a model of its own
  auto run = [&](bool ica) {
    // The reset comes before the model reference is taken below, so that reference belongs to the
    // new instance, and images 2 and 3 of the previous run cannot answer for this one.
    ImageObjectModel::resetInstanceForTests();
    ScanView view;
    view.SetEngineLink(&engine);
    view.SetOwner(&owner, ica);
    ImageObjectModel& m = ImageObjectModel::instance();
    m.setScanControl(&owner);
    // Takes the pixels by value, so a call can pass a temporary or an empty list while the
    // callback still gets a writable pointer. Without withInfo it sends a null block of length 0,
    // as a band requires.
    auto send = [&](LONG use, LONG id, LONG width, LONG height, bool withInfo, std::vector<unsigned char> data) {
      std::vector<unsigned char> info = infoBlock(width, height, 8);
      view.ImageCallback(use, id, withInfo ? static_cast<LONG>(info.size()) : 0, withInfo ? info.data() : nullptr,
                         static_cast<LONG>(data.size()), data.data());
    };
    std::map<std::string, std::vector<int>> got;
    send(kImageUsePreviewBegin, 1, w, h, true, {});
    for (int first = 0; first < h; first += 4)
      send(kImageUseBand, 1, 0, 0, false, lines(std::min(4, h - first), 4, false, first));
    // Read before the whole scan-bed image is sent, because in the framework's mode that image
    // overwrites the preview and would hide a mistake in the bands.
    got["preview"] = rowsOf(view.previewImage());
    send(kImageUseWhole, 1, w, h, true, lines(h, 4, false));
    got["scan bed"] = rowsOf(m.scanbedImage());
    // The whole image, crop view and thumbnail of image 2 all end up on one model object. They are
    // read only after all three have arrived, so one overwriting another would show.
    send(kImageUseWhole, 2, w, h, true, lines(h, 4, false));
    send(kImageUseCropView, 2, w, h, true, lines(h, 4, false));
    send(kImageUseThumbnail, 2, w, h, true, lines(h, 4, false));
    ImageObjectData* d = m.outputAtIndex(m.getIndexFromImageID(2));
    got["output"] = rowsOf(d ? d->image() : nullptr);
    got["crop"] = rowsOf(d ? d->extendedImage() : nullptr);
    got["thumbnail"] = rowsOf(d ? d->thumbnailImage() : nullptr);
    std::vector<unsigned char> side = lines(h, 100, false);
    // A whole image with a side of exactly 100 is filed as a thumbnail, so it must keep the order
    // of arrival for both consumers although it comes with the whole-image use.
    send(kImageUseWhole, 3, 100, h, true, side);
    ImageObjectData* t = m.outputAtIndex(m.getIndexFromImageID(3));
    got["side of 100"] = rowsOf(t ? t->thumbnailImage() : nullptr);
    return got;
  };
  std::vector<int> arrival(h);
  for (int i = 0; i < h; ++i) arrival[i] = i;
  // The bottom-first expectation: 8 down to 0.
  const std::vector<int> reversed(arrival.rbegin(), arrival.rend());
  auto framework = run(false);
  auto ica = run(true);
  for (const Kind& k : kinds) {
    EXPECT_EQ(framework[k.what], arrival) << k.what;
    EXPECT_EQ(ica[k.what], k.turned ? reversed : arrival) << k.what;
  }
}

TEST_F(SinkTest, AWholeScanBedImageRefreshesThePreviewAndTheModel) {
  beginPreview(2, 4);
  recorder.posted.clear();
  // The lines hold 10, 11 and 12 in their first byte and 2 more in their third, so after the
  // exchange of red and blue the top row starts with 12 and the bottom row with 14. The preview
  // also shrinks from 4 rows to the 3 of this image.
  std::vector<unsigned char> bed = lines(3, 8, true, 10);
  whole(kImageUseWhole, 1, 2, 3, bed);
  ScanCGImage* preview = sink->previewImage();
  EXPECT_EQ(preview->height(), 3u);
  EXPECT_EQ(preview->bufferPtr()[0], 12);       // first line at the top, swapped
  EXPECT_EQ(preview->bufferPtr()[2 * 8], 14);   // last line at the bottom
  ASSERT_TRUE(model().scanbedAvail());
  EXPECT_EQ(model().scanbedImage()->bufferPtr()[0], 12);  // copied as it then was: top-down order of arrival
  EXPECT_EQ(recorder.names(),
            (std::vector<std::string>{kImagePreviewUpdateNotification, kSelectScanbedViewNotification}));
}

TEST_F(SinkTest, WholeImagesBecomeThumbnailsOutputsOrCropViews) {
  // Marks image 1 as the bed, so that the ids from 2 up are filed as outputs.
  model().setScanbedID(1);
  struct Case {
    LONG use, id, w, h;
    const char* posted;   // "" for nothing
    int outputs;          // after the call
    // The cases run in order on one model, so the output count and these three flags are
    // cumulative: they tell what the object holds after the call, not what the call added. The
    // crop view of image 2, for instance, still finds the thumbnail and image from the rows above
    // it.
    bool thumbnail, image, extended;
  } cases[] = {
      {kImageUseWhole, 2, 100, 6, "", 1, true, false, false},     // a side of 100: a thumbnail
      {kImageUseWhole, 2, 6, 100, "", 1, true, false, false},
      {kImageUseWhole, 2, 101, 6, kOutputViewUpdateNotification, 1, true, true, false},
      {kImageUseCropView, 2, 5, 5, kCropViewUpdateNotification, 1, true, true, true},
      {kImageUseWhole, 3, 5, 0, "", 1, false, false, false},      // no height: ignored
      {kImageUseThumbnail, 3, 5, 5, "", 2, true, false, false},   // not scanning: no completion
      {kImageUseBandedBegin, 4, 5, 5, "", 2, false, false, false},
      {0, 4, 5, 5, "", 2, false, false, false},
      {8, 4, 5, 5, "", 2, false, false, false},
  };
  for (const Case& c : cases) {
    recorder.posted.clear();
    // Rounds the row up to 4 bytes: 101 pixels need 303 bytes and take 304, 5 pixels need 15 and
    // take 16.
    const int line = (c.w * 3 + 3) / 4 * 4;
    std::vector<unsigned char> data = lines(c.h, line, true, 7);
    whole(c.use, c.id, c.w, c.h, data);
    std::vector<std::string> expected;
    if (*c.posted) expected.push_back(c.posted);
    // The table leaves the posted name empty for images with a side of 100 and for thumbnails; the
    // thumbnail notification they cause is filled in here.
    if (c.use != kImageUseCropView && c.use == kImageUseWhole && (c.w == 100 || c.h == 100))
      expected = {kImageThumbnailUpdateNotification};
    if (c.use == kImageUseThumbnail) expected = {kImageThumbnailUpdateNotification};
    EXPECT_EQ(recorder.names(), expected) << c.use << " " << c.w << "x" << c.h;
    EXPECT_EQ(model().outputCount(), c.outputs) << c.use << " " << c.w << "x" << c.h;
    ImageObjectData* d = model().outputAtIndex(model().getIndexFromImageID(c.id));
    // An id that was never stored may have no object, or the lookup may give one with another id.
    // Both count as not held, and then no picture may be expected.
    if (!d || d->imageID() != c.id) {
      EXPECT_FALSE(c.thumbnail || c.image || c.extended);
      continue;
    }
    EXPECT_EQ(d->thumbnailImage() != nullptr, c.thumbnail);
    EXPECT_EQ(d->image() != nullptr, c.image);
    EXPECT_EQ(d->extendedImage() != nullptr, c.extended);
  }
  // An output image is swapped and keeps its line order; its announcement
  // carries it and its id.
  ImageObjectData* d = model().outputAtIndex(0);
  // The newest whole image of id 2 is the one of 101 x 6; its lines start at 7, so the exchanged
  // first byte is 9.
  EXPECT_EQ(d->image()->bufferPtr()[0], 7 + 2);  // first of 6 lines at the top, red first
  EXPECT_EQ(d->thumbnailImage()->bufferPtr()[0], 7 + 2);
}

TEST_F(SinkTest, TheLastThumbnailOfAScanCompletesIt) {
  // Needed first: outside a scan a thumbnail completes nothing.
  owner.setScanning(true);
  engine.images = 2;
  std::vector<unsigned char> data = lines(2, 8, true);
  // With the engine reporting 2 images, the thumbnail of image 2 leaves the scan open and that of
  // image 3 ends it, with one completion notification in all.
  whole(kImageUseThumbnail, 2, 2, 2, data);
  EXPECT_FALSE(owner.complete);
  whole(kImageUseThumbnail, 3, 2, 2, data);
  EXPECT_TRUE(owner.complete);
  EXPECT_FALSE(owner.scanning());
  EXPECT_EQ(recorder.count(kScanCompleteNotification), 1);
}

TEST_F(SinkTest, BadBlocksAreRefusedWithoutHarm) {
  std::vector<unsigned char> good = infoBlock(4, 4, 24);
  std::vector<unsigned char> data = lines(4, 12, true);
  struct Case {
    const char* what;
    std::vector<unsigned char> info;
    // Lets a case state a length that disagrees with its block, such as 10 bytes of a longer
    // header or 40 bytes with a null pointer. The size cases all have 4 rows of 12 bytes, 48 in
    // total: 49 does not divide into rows, 16 leaves only 4 bytes a row, and 4 * 64 claims 64.
    LONG infoLength;  // -1: the block's size
    bool nullInfo;
  } cases[] = {
      {"truncated", good, 10, false},
      {"length without block", good, 40, true},
      {"16 bits", infoBlock(4, 4, 16), -1, false},
      {"32 bits", infoBlock(4, 4, 32), -1, false},
      {"zero width", infoBlock(0, 4, 24), -1, false},
      {"negative height", infoBlock(4, -4, 24), -1, false},
      {"odd size", infoBlock(4, 4, 24, 49), -1, false},
      {"rows too short", infoBlock(4, 4, 24, 16), -1, false},
      {"rows too long", infoBlock(4, 4, 24, 4 * 64), -1, false},
      {"huge", infoBlock(4, 4, 24, 0xF0000000u), -1, false},
  };
  for (LONG use : {kImageUseWhole, kImageUseCropView, kImageUseThumbnail}) {
    for (const Case& c : cases) {
      recorder.posted.clear();
      // The callback takes a writable pointer, so each call gets a copy and the cases stay intact
      // for the next use and for the preview loop below.
      std::vector<unsigned char> info = c.info;
      const LONG len = c.infoLength >= 0 ? c.infoLength : static_cast<LONG>(info.size());
      sink->ImageCallback(use, 9, len, c.nullInfo ? nullptr : info.data(), static_cast<LONG>(data.size()),
                          data.data());
      EXPECT_TRUE(recorder.posted.empty()) << c.what;
      // A refused block must not leave an empty output behind for image 9, so the header has to be
      // checked before anything is added to the model.
      EXPECT_EQ(model().outputCount(), 0) << c.what;
    }
  }
  // A bad preview header leaves no preview image; its bands are ignored.
  for (const Case& c : cases) {
    std::vector<unsigned char> info = c.info;
    const LONG len = c.infoLength >= 0 ? c.infoLength : static_cast<LONG>(info.size());
    sink->ImageCallback(kImageUsePreviewBegin, 1, len, c.nullInfo ? nullptr : info.data(), 0, nullptr);
    EXPECT_EQ(sink->previewImage(), nullptr) << c.what;
    // The preview counts as active even though its header was refused. Active therefore does not
    // imply that an image exists, and the band sent next must cope with a null one.
    EXPECT_EQ(sink->previewActive(), 1);
    band(data);
  }
  // Short data: only the lines given are used. A band longer than the
  // image: the lines beyond it are dropped.
  std::vector<unsigned char> two = lines(2, 12, true, 1);
  // The header promises 4 rows and the data holds 2. Row 0 starts with 1 + 2 = 3, while row 3, at
  // byte 36, keeps the 0xFF the buffer was filled with.
  whole(kImageUseWhole, 9, 4, 4, two);
  ASSERT_EQ(model().outputCount(), 1);
  EXPECT_EQ(model().outputAtIndex(0)->image()->bufferPtr()[0], 3);
  EXPECT_EQ(model().outputAtIndex(0)->image()->bufferPtr()[3 * 12], 0xFF);
  beginPreview(4, 4);
  std::vector<unsigned char> many = lines(40, 12, true);
  band(many);
  // The line count follows what was delivered, not what was stored: 40 lines are counted although
  // the image has only 4 rows, so it cannot serve as a row index without a bound.
  EXPECT_EQ(sink->previewImage()->lineCount(), 40);
  // A preview of no height keeps no line length: its bands are ignored.
  beginPreview(4, 0);
  // Unlike a header with no width, one with no height does give a preview image. Its row length of
  // 0 is what stops the band, and the line count stays at 0.
  ASSERT_NE(sink->previewImage(), nullptr);
  EXPECT_EQ(sink->previewBytesPerLine(), 0u);
  band(many);
  EXPECT_EQ(sink->previewImage()->lineCount(), 0);
}

TEST_F(SinkTest, ProgressIsAnnouncedOnlyWhenItMoves) {
  struct Step {
    // The steps run in order and depend on each other, since the sink remembers the last percent
    // and mode. A repeated 20 or a step back to 15 posts nothing. A new begin forgets both, so
    // percent 0 and mode 2 are announced again.
    LONG kind, value;
    const char* posted;  // "" for nothing
    // For percent updates the value sits above the low 16 bits, with 3 below: 10 percent gives 10
    // * 65536 + 3 = 655363.
    std::int64_t number;
  } steps[] = {
      {kThermometerBegin, 0, kCreateThermometerNotification, 0},
      {kThermometerPercent, 10, kUpdateThermometerNotification, 10 * 65536 + 3},
      {kThermometerPercent, 20, kUpdateThermometerNotification, 20 * 65536 + 3},
      {kThermometerPercent, 20, "", 0},
      {kThermometerPercent, 15, "", 0},
      {kThermometerPercent, 30, kUpdateThermometerNotification, 30 * 65536 + 3},
      {kThermometerMode, 2, kModeThermometerNotification, 2},
      {kThermometerMode, 2, "", 0},
      {kThermometerBegin, 0, kCreateThermometerNotification, 0},
      {kThermometerPercent, 0, kUpdateThermometerNotification, 3},
      {kThermometerMode, 2, kModeThermometerNotification, 2},
      {kThermometerEnd, 0, kDisposeThermometerNotification, 0},
      {9, 0, "", 0},
  };
  for (const Step& s : steps) {
    recorder.posted.clear();
    signed char cancel = 0;
    sink->ThermometerUpdate(s.kind, s.value, &cancel);
    EXPECT_EQ(cancel, 0);
    if (!*s.posted) {
      EXPECT_TRUE(recorder.posted.empty()) << s.kind << " " << s.value;
      continue;
    }
    ASSERT_EQ(recorder.posted.size(), 1u) << s.kind << " " << s.value;
    EXPECT_EQ(recorder.posted[0].name, s.posted);
    // The number is compared only where the notification carries one.
    if (recorder.posted[0].hasNumber) {
      EXPECT_EQ(recorder.posted[0].number, s.number);
    }
  }
}

TEST_F(SinkTest, ACancelIsHandedBackInTheNextProgressCall) {
  owner.cancelled = true;
  // The owner stays cancelled through both rounds. With a preview running, the call stops it and
  // posts the preview's cancellation; without one the byte is still set, but nothing about a
  // preview is posted.
  for (bool preview : {true, false}) {
    if (preview) beginPreview(2, 10);
    recorder.posted.clear();
    signed char cancel = 0;
    sink->ThermometerUpdate(kThermometerPercent, 50, &cancel);
    EXPECT_EQ(cancel, 1);
    EXPECT_EQ(sink->previewActive(), 0);
    EXPECT_EQ(recorder.count(kImagePreviewCanceledNotification), preview ? 1 : 0);
  }
  sink->ThermometerUpdate(kThermometerEnd, 0, nullptr);  // no cancel byte: no harm
}

TEST_F(SinkTest, MessagesWarmTheLampOrCancelInHardware) {
  // A running preview puts the owner into the scanning state, which the cancel message at the end
  // has to clear.
  beginPreview(2, 10);
  recorder.posted.clear();
  LONG word = 7;
  sink->MessageCallback(kMessageLampWarmup, &word);
  sink->MessageCallback(kMessageEngine, &word);
  sink->MessageCallback(kMessageLoadPaper, &word);
  EXPECT_EQ(word, 7);
  // Three messages, one post: the whole list of names is compared, so an extra notification from
  // either of the others would fail here. The message word also comes back unchanged.
  ASSERT_EQ(recorder.names(), std::vector<std::string>{kModeThermometerNotification});
  EXPECT_EQ(recorder.posted[0].number, 5);
  sink->MessageCallback(kMessageCancel, &word);
  EXPECT_FALSE(owner.scanning());
  EXPECT_EQ(sink->previewActive(), 0);
  EXPECT_EQ(recorder.posted.back().name, kHardwareCancelNotification);
}

TEST_F(SinkTest, PropertyChangesOfTheScanBedAreNotAnnounced) {
  model().setScanbedID(1);
  // The sink compares the engine's current image with the model's scan-bed id: equal ids silence
  // the change, and image 2 lets it through with the property's number.
  engine.current = 1;
  sink->PropertyChanged(3);
  EXPECT_TRUE(recorder.posted.empty());
  engine.current = 2;
  sink->PropertyChanged(3);
  ASSERT_EQ(recorder.names(), std::vector<std::string>{kPropertyChangedNotification});
  EXPECT_EQ(recorder.posted[0].number, 3);
}

TEST_F(SinkTest, ErrorsAreLoggedAndPosted) {
  std::vector<std::string> logged;
  // The log is set for the class, not for one sink, and this one writes to a local vector. It must
  // be taken out again before the test returns, or a later error would write to a vector that no
  // longer exists.
  ScanView::SetSystemLog([&](const std::string& line) { logged.push_back(line); });
  engine.error.code = 27;
  // An error without triplets logs nothing but is still posted, which is why two notifications are
  // counted at the end.
  sink->ErrorHandler();
  EXPECT_TRUE(logged.empty());
  engine.error.triplets = {CErrorTriplet{0, 5, 0x80040001u}, CErrorTriplet{3, 9, 0}};
  sink->ErrorHandler();
  ScanView::SetSystemLog(nullptr);
  // The result code is printed as a signed 32-bit number: 0x80040001 is 2147745793, and less
  // 4294967296 that is -2147221503. The second triplet adds no lines.
  EXPECT_EQ(logged, (std::vector<std::string>{"Error.ID = 0", "Error.Error = 5", "Error.HResult = -2147221503"}));
  EXPECT_EQ(sink->errorCode(), 27);
  ASSERT_EQ(recorder.count(kErrorMessageNotification), 2);
  EXPECT_EQ(recorder.posted.back().number, 27);
}

TEST_F(SinkTest, SystemProcessingLetsTheHostDispatchWhileScanning) {
  int asked = 0;
  sink->SetHostEventHandler([&](double seconds) {
    ++asked;
    EXPECT_EQ(seconds, 0.05);
    return true;
  });
  EXPECT_TRUE(sink->SystemProcessing());  // not scanning: only the run loop
  EXPECT_EQ(asked, 0);
  owner.setScanning(true);
  EXPECT_TRUE(sink->SystemProcessing());
  EXPECT_EQ(asked, 1);
  // The handler's answer decides who serves the pass, not the result: SystemProcessing returns
  // true in either case.
  sink->SetHostEventHandler([&](double) {
    ++asked;
    return false;  // no event: the run loop serves the rest of the pass
  });
  EXPECT_TRUE(sink->SystemProcessing());
  EXPECT_EQ(asked, 2);
}

TEST(ScanViewTags, LabelsOfEveryTag) {
  // Labels are compared whole, so trailing spaces count. Tags absent from this table are expected
  // to be undefined; adding one to the sink means adding it here.
  const std::map<int, std::string> labels = {
      {0, "All Tags"}, {1, "ImgType "}, {2, "ScBed_ID"}, {3, "HighLite"}, {4, "Shadow  "}, {5, "MidGama "},
      {6, "Gamma   "}, {7, "WhiteLvl"}, {8, "BlackLvl"}, {9, "Britenes"}, {10, "Contrast"}, {11, "Saturatn"},
      {12, "HueX    "}, {13, "HueY    "}, {14, "HistData"}, {15, "HistDtBW"}, {16, "ImgRect "}, {17, "RefRect "},
      {18, "Scale   "}, {19, "Mirror  "}, {20, "Orient  "}, {21, "OrntDelt"}, {22, "SmalAngl"}, {23, "SmAngDlt"},
      {25, "FinalRes"}, {26, "AutoExps"}, {27, "Retinex "}, {28, "ShdwClip"}, {29, "HlitClip"}, {30, "AutColor"},
      {31, "EnhColor"}, {32, "FadColor"}, {33, "AutTresh"}, {34, "BlkIsZer"}, {35, "B&WTresh"}, {36, "BWScnChn"},
      {37, "InvColor"}, {38, "SparpLvl"}, {39, "NoiseRed"}, {40, "Dust&Scr"}, {41, "Kodchrom"}, {43, "Demoire "},
      {44, "DeepPixl"}, {45, "HWD&S   "}, {46, "S3L     "}, {47, "CaptRes "}, {48, "CptRsMod"}, {49, "RndrRect"},
      {50, "ThmbRect"}, {52, "RndrMode"}, {53, "AFGroup "}, {54, "AFAlgrth"}, {55, "AutoType"}, {57, "AutoStrt"},
      {58, "PiplnMod"}, {59, "UI      "}, {66, "FinlDest"}, {67, "FinlType"}, {68, "FileName"}, {69, "Finl DC "},
      {82, "ScnSrc "}, {87, "NetwMode"}, {88, "FinalSiz"}};
  // The range runs past both ends of the table and over its gaps, so -1 and 24 must give Undefined
  // -1 and Undefined 24.
  for (int tag = -1; tag <= 105; ++tag) {
    auto it = labels.find(tag);
    const std::string expected = it != labels.end() ? it->second : "Undefined " + std::to_string(tag);
    EXPECT_EQ(ScanView::TagDescr(tag), expected) << tag;
  }
}

}  // namespace

namespace {

using namespace fwtest;

TEST_F(FrameworkTest, InitStartsTheEngineWithThisSinkAndTheDestructorStopsIt) {
  FakeScanControl owner;
  Recorder recorder;
  auto sink = std::make_unique<ScanView>();
  // No engine link is set in this test, so Init starts the engine itself and registers this sink
  // as its only one.
  CIVarnixExpress* facade = sink->Init(&owner, false, L"Pseudo Scanner");
  ASSERT_NE(facade, nullptr);
  EXPECT_EQ(sink->facade(), facade);
  EXPECT_EQ(sink->initialised(), 1);
  EXPECT_EQ(sink->owner(), &owner);
  EXPECT_EQ(ImageObjectModel::instance().scanControl(), &owner);
  EXPECT_EQ(facade->Engine()->SinkCount(), 1u);
  EXPECT_EQ(recorder.count(kErrorMessageNotification), 0);
  // Without a link of its own the sink asks the engine.
  sink->ErrorHandler();
  // The handler posts even when the engine's last error is 0; it does not filter out success.
  EXPECT_EQ(recorder.count(kErrorMessageNotification), 1);
  EXPECT_EQ(sink->errorCode(), 0);
  sink.reset();
}

}  // namespace

namespace {

using namespace fwtest;

TEST_F(FrameworkTest, AFailedStartLeavesNoEngineAndPostsItsCode) {
  FakeScanControl owner;
  Recorder recorder;
  ScanView sink;
  // Ten characters beyond the engine's string capacity, which makes the start fail on its argument
  // before a device matters.
  const std::wstring tooLong(CStringW::kCapacity + 10, L'x');  // refused by the engine
  EXPECT_EQ(sink.Init(&owner, false, tooLong.c_str()), nullptr);
  EXPECT_EQ(sink.facade(), nullptr);
  // The flag is set after a failed start too, so it tells that Init has run, not that an engine
  // exists. The facade pointer tells that.
  EXPECT_EQ(sink.initialised(), 1);
  EXPECT_EQ(sink.errorCode(), kVnxErrInvalidArgument);
  ASSERT_EQ(recorder.names(), std::vector<std::string>{kErrorMessageNotification});
  EXPECT_EQ(recorder.posted[0].number, kVnxErrInvalidArgument);
  EXPECT_EQ(ImageObjectModel::instance().scanControl(), &owner);
  // No engine: nothing to ask.
  sink.PropertyChanged(3);
  sink.ErrorHandler();
  // Still only the post from the failed start: with neither a link nor an engine, both calls
  // return without announcing anything.
  EXPECT_EQ(recorder.posted.size(), 1u);
}

}  // namespace
