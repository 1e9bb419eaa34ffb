// The document render and analysis, the in-place conversions and the
// retinex sequencer: their settings, the buffers they take, the missing
// optional buffer that is nothing to do, and what they put on the bus.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "VarnixExpress/foundation/CollabMessages.h"
#include "VarnixExpress/foundation/EngineLog.h"
#include "VarnixExpress/pipes/cScannerDocPipe.h"
#include "VarnixExpress/pipes/cScannerPrintPipe.h"
#include "VarnixExpress/sequencer/TDravikSequencer.h"
#include "VarnixExpress/sequencer/TdocSequencers.h"
#include "VarnixExpress/store/TVarnixWindow.h"
#include "tests/support/SyntheticStages.h"

namespace {

// A chain head standing in for one stored buffer level: m_h rows of 16-bit RGB in which each
// sample is 0x4040. The uniform content is what later lets page analysis find nothing on the
// capture.
class StoredSource : public TransformSW {
 public:
  StoredSource(cCollaborationDictionary* dict, int width, int height)
      : TransformSW(dict), m_w(width), m_h(height) {
    WhoAmI("StoredSource");
  }
  // Rebuilds the map from scratch and rewinds m_next, so a second init() delivers the rows again
  // from the top.
  int init() override {
    m_outMap = TransformMap();
    m_outMap.format(static_cast<IMAGE_FORMAT>(2));
    m_outMap.type(static_cast<IMAGE_TYPE>(9));
    m_outMap.width(m_w);
    m_outMap.height(m_h);
    m_outMap.m_xRes = m_outMap.m_yRes = 300;
    m_next = 0;
    return 0;
  }
  int getImage(int* lines, Tbuffer* buffer) override {
    if (!lines || !buffer) return kTransformBadArgument;
    // The smallest of the rows asked for, the rows left and the buffer's room. With 40 rows and a
    // roomy buffer, a request for 64 gives 40 and the next one gives 0; the 0 in *lines with a
    // return of 0 means the end of the data, not an error.
    const int n = std::min({*lines, m_h - m_next, buffer->lines()});
    // Steps by bytesPerRow() but fills just the pixels: 64 pixels of three 2-byte samples are 384
    // bytes, and padding after them is left as it was.
    for (int i = 0; i < n; ++i)
      std::memset(buffer->data() + static_cast<std::size_t>(i) * buffer->bytesPerRow(), 0x40,
                  static_cast<std::size_t>(m_w) * 6);
    m_next += n;
    *lines = n;
    return 0;
  }
  int term() override { return 0; }
  TransformMap* getOutputMap() override { return &m_outMap; }

 private:
  int m_w, m_h, m_next = 0;
};

// Stands for the image record: the buffer types it holds, and the requests
// it was asked.
class Record : public cCollaborator {
 public:
  // Publishes under the image id, so only requests for that image arrive here. The destructor
  // withdraws the same list, which is why both loop over kMessages.
  Record(cCollaborationDictionary* dict, int id) : cCollaborator(dict), m_id(id) {
    for (COLLAB_MSG m : kMessages) CoPublish(m, id);
  }
  ~Record() {
    for (COLLAB_MSG m : kMessages) CoUnPublish(m, m_id);
  }
  CoValue CoPublisherGetBufferValue(COLLAB_MSG m, IM_BUFFER_TYPE type, IM_RESLEVEL level, int) override {
    // Counted before the type is looked up, so refused requests count too. The key packs type and
    // level as type * 10 + level: type 2 at level 1 would be 21.
    ++asked[{m, type * 10 + level}];
    const bool has = types.count(type) != 0;
    // Cast to Transform* before becoming an integer, so the value on the bus is the address of the
    // base class. The source is new for each request and no pointer to it is kept here.
    if (m == CM_BUFFER_AS_SOURCE)
      return has ? reinterpret_cast<CoValue>(static_cast<Transform*>(new StoredSource(CoMyDictionary(), 64, 40))) : 0;
    if (m == CM_BUFFER_COMPLETE) return has ? 1 : 0;
    return 0;
  }
  // Presence of the key is what counts, not its bool: an entry set to false would still be held.
  // The level plays no part.
  std::map<int, bool> types;
  std::map<std::pair<int, int>, int> asked;

 private:
  static constexpr COLLAB_MSG kMessages[] = {CM_BUFFER_AS_SOURCE, CM_IMAGE_BUFFER, CM_BUFFER_COMPLETE,
                                             CM_SWAP_SPARE_BUFFER};
  int m_id;
};

class DocSequencers : public ::testing::Test {
 protected:
  void SetUp() override {
    for (COLLAB_MSG m : {CM_MEDIA_TYPE, CM_ERROR_CODE, CM_CANCEL_STATE, CM_ACTIVITY_STATE, CM_RENDER_USAGE,
                         CM_RENDER_EXTENT, CM_FULLRES_ANALYSIS_DONE, CM_ANALYSIS_AREA, CM_BLANK_PAGE_STATUS})
      values.set(m, 0);
    values.set(CM_MEDIA_TYPE, 18);
    values.set(CM_BLACK_IS_ZERO, 1);
    values.set(CM_SCANNER_HAS_COLOR, 1);
  }
  void TearDown() override { dict.deleteTree(dict.root()); }
  // Drives a sequencer to its end, stopping at the first non-zero result. The limit of 50 calls
  // keeps a stuck sequencer from hanging the test; it then returns 0, so callers check state() as
  // well where that matters.
  int run(Tsequencer& s) {
    int r = 0, calls = 0;
    while (s.state() != Tsequencer::FinishedWorking && calls++ < 50 && (r = s.sequence()) == 0) {
    }
    return r;
  }
  cCollaborationDictionary dict;
  // Declared after dict because it is built on it: members are constructed in order and destroyed
  // in reverse.
  vxtest::BusValues values{&dict};
};

TEST_F(DocSequencers, Settings) {
  cScannerDocPipe pipe(&dict, 1, 0);
  TDocRenderSequencer render(&dict, 1, &pipe, ScrnRes, Trect(0, 0, 40, 64), IM_RENDER_SCREEN);
  EXPECT_STREQ(render.name(), "TDocRenderSequencer  ScrnRes  <1>");
  EXPECT_EQ(render.m_stripBytes, 131072);
  EXPECT_TRUE(render.m_wholeImage);
  EXPECT_FALSE(render.mustComplete());
  TDocImgAnalysisSequencer analysis(&dict, 1, &pipe, ScrnRes);
  EXPECT_STREQ(analysis.name(), "TDocImgAnalysisSequencer  ScrnRes  <1>");
  EXPECT_TRUE(analysis.mustComplete());
  TConvertInPlaceSequencer inPlace(&dict, 1, &pipe, static_cast<IM_BUFFER_TYPE>(2), FullRes, false);
  EXPECT_STREQ(inPlace.name(), (std::string("TConvertInPlaceSequencer  FullRes   ") + strBufferType(2) + "  <1>").c_str());
  TConvertToStdFmtSequencer std(&dict, 1, &pipe, static_cast<IM_BUFFER_TYPE>(0), FullRes, true);
  EXPECT_STREQ(std.name(), "TConvertToStdFmtSequencer <1>");
  TretinexSequencer retinex(&dict, 1, &pipe, FullRes);
  EXPECT_STREQ(retinex.name(), "TretinexSequencer  FullRes  <1>");
  EXPECT_EQ(retinex.m_stripBytes, 32768);
  // A later document render of the same image, level and usage supersedes.
  TDocRenderSequencer later(&dict, 1, &pipe, ScrnRes, Trect(0, 0, 10, 10), IM_RENDER_SCREEN);
  // Differs from `later` in usage alone, so the refusal below comes from the usage; the match with
  // `later` shows that a different rectangle does not matter.
  TDocRenderSequencer thumb(&dict, 1, &pipe, ScrnRes, Trect(0, 0, 10, 10), IM_RENDER_THUMBNAIL);
  EXPECT_TRUE(render.isJustLikeMe(&later));
  EXPECT_FALSE(render.isJustLikeMe(&thumb));
}

TEST_F(DocSequencers, DocumentRenderRunsIntoTheWindow) {
  cScannerDocPipe pipe(&dict, 1, 0);
  values.CoPutValue(CM_IMAGE_TYPE, 3, 1);
  Record record(&dict, 1);
  record.types[0] = true;
  // The rectangle gives 40 before 64, height before width, and covers the whole 64 x 40 source,
  // hence the 40 lines expected below.
  TDocRenderSequencer render(&dict, 1, &pipe, ScrnRes, Trect(0, 0, 40, 64), IM_RENDER_SCREEN);
  ASSERT_EQ(run(render), 0);
  EXPECT_EQ(render.state(), Tsequencer::FinishedWorking);
  EXPECT_EQ(render.window()->linesDelivered(), 40);
  EXPECT_EQ(values.get(CM_ACTIVITY_STATE), 6);
  ASSERT_NE(values.get(CM_RENDER_EXTENT), 0);
  EXPECT_EQ(render.m_source, nullptr);
}

TEST_F(DocSequencers, AnalysisCompletesAtScreenAndFullLevelsOnly) {
  for (IM_RESLEVEL level : {ThmbRes, ScrnRes}) {
    // Cleared on each pass so that the flag checked below reflects this level's run alone.
    values.set(CM_FULLRES_ANALYSIS_DONE, 0);
    cScannerDocPipe pipe(&dict, 1, 0);
    Record record(&dict, 1);
    record.types[0] = true;
    TDocImgAnalysisSequencer analysis(&dict, 1, &pipe, level);
    ASSERT_EQ(run(analysis), 0);
    EXPECT_EQ(values.get(CM_FULLRES_ANALYSIS_DONE), level == ScrnRes ? 1 : 0) << strResLevel(level);
    EXPECT_NE(values.get(CM_ANALYSIS_AREA), 0);
  }
  // Without the stored image: error 46.
  cScannerDocPipe pipe(&dict, 1, 0);
  values.set(CM_BLANK_PAGE_STATUS, 1);
  // The records made in the loop are gone by now and have withdrawn their messages, so nobody
  // answers for image 1.
  TDocImgAnalysisSequencer blank(&dict, 1, &pipe, ScrnRes);
  EXPECT_EQ(blank.sequence(), 46);
}

TEST_F(DocSequencers, MissingOptionalBufferIsNothingToDo) {
  cScannerPrintPipe pipe(&dict, 1, 0);
  Record record(&dict, 1);
  record.types[0] = true;  // the image, but no retinex buffer
  TConvertInPlaceSequencer retinex(&dict, 1, &pipe, static_cast<IM_BUFFER_TYPE>(2), FullRes, false);
  EXPECT_EQ(retinex.sequence(), 0);
  EXPECT_EQ(retinex.state(), Tsequencer::FinishedWorking);
  // The spare buffer was not even asked for: the sequencer stopped before any swap. Indexing an
  // absent key yields 0, and the extra parentheses keep the macro from splitting at the comma in
  // the braces.
  EXPECT_EQ((record.asked[{CM_SWAP_SPARE_BUFFER, 2 * 10 + FullRes}]), 0);
  // The image buffer is required: its absence is error 46.
  TConvertToStdFmtSequencer image(&dict, 1, &pipe, static_cast<IM_BUFFER_TYPE>(1), FullRes, true);
  // The record is still publishing but holds only type 0, so it answers 0 for type 1.
  EXPECT_EQ(image.sequence(), 46);
}

TEST_F(DocSequencers, RetinexNeedsTheImageAndADocumentHasNoChain) {
  cScannerPrintPipe print(&dict, 1, 0);
  // Run before any Record exists, so the source request has no publisher.
  TretinexSequencer none(&dict, 1, &print, FullRes);
  EXPECT_EQ(none.sequence(), 46);
  Record record(&dict, 1);
  record.types[0] = true;
  TretinexSequencer retinex(&dict, 1, &print, ScrnRes);
  ASSERT_EQ(run(retinex), 0);
  EXPECT_EQ(retinex.state(), Tsequencer::FinishedWorking);
  EXPECT_NE(values.get(CM_ANALYSIS_AREA), 0);
  EXPECT_EQ(print.head(), nullptr);
}

TEST_F(DocSequencers, PageAnalysisOfABlankCaptureGivesTheWholeBed) {
  cScannerPrintPipe pipe(&dict, 1, 0);
  values.set(CM_FOUND_IMAGES, 0);
  values.set(CM_IMAGES_FOUND, 0);
  values.listen(CM_IMAGES_FOUND);
  Record record(&dict, 1);
  record.types[0] = true;
  TDravikSequencer dravik(&dict, 1, &pipe, ScrnRes);
  // With a strip size of 0, stripLines() returns the full height, so the capture is pulled as one
  // strip.
  EXPECT_EQ(dravik.m_stripBytes, 0);
  ASSERT_EQ(run(dravik), 0);
  EXPECT_EQ(dravik.state(), Tsequencer::FinishedWorking);
  EXPECT_EQ(values.get(CM_ACTIVITY_STATE), 4);
  auto* found = reinterpret_cast<CImageFindInfoArray*>(values.get(CM_FOUND_IMAGES));
  ASSERT_NE(found, nullptr);
  // Nothing on the 64 x 40 capture: one region, the whole bed (the last
  // pixel of the 16 x 10 analysis image, at 300 dpi).
  ASSERT_EQ(found->count(), 1);
  EXPECT_EQ(found->records[0].rect[0], 0);
  EXPECT_EQ(found->records[0].rect[1], 0);
  // The 64 x 40 capture shrinks by 4 to 16 x 10, whose last pixel is at row 9, column 15; scaled
  // back that is 9 * 4 = 36 and 15 * 4 = 60.
  EXPECT_EQ(found->records[0].rect[2], 36);
  EXPECT_EQ(found->records[0].rect[3], 60);
  EXPECT_EQ(found->records[0].skewAngle, 0.0);
  delete found;  // the scanner model's to own
  EXPECT_GE(values.received(CM_IMAGES_FOUND), 1);
  EXPECT_EQ(pipe.head(), nullptr);
  // Without a stored capture: error 46 and no result.
  Record none(&dict, 2);
  TDravikSequencer missing(&dict, 2, &pipe, ScrnRes);
  EXPECT_EQ(missing.sequence(), 46);
}

}  // namespace
