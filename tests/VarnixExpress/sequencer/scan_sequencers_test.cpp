// The scan and render sequencers: their settings, redundancy, the buffers
// they take from the image record, and a render pulled through a print
// pipe into the preview window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "VarnixExpress/foundation/CollabMessages.h"
#include "VarnixExpress/pipes/cScannerPrintPipe.h"
#include "VarnixExpress/sequencer/TscanSequencers.h"
#include "VarnixExpress/store/TVarnixWindow.h"
#include "tests/support/SyntheticStages.h"

namespace {

// A 16-bit colour source of a stored level, as the image record hands out.
class StoredSource : public TransformSW {
 public:
  StoredSource(cCollaborationDictionary* dict, int level, int width, int height)
      : TransformSW(dict), m_level(level), m_w(width), m_h(height) {
    WhoAmI("StoredSource");
  }
  // Rewinds the source to its first line, so a source that is initialised again delivers the whole
  // image once more. The output map is complete only after this call.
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
  // Delivers the smallest of the lines asked for, the lines left and the lines the buffer holds,
  // and writes that count back through `lines`. With 40 lines and requests of 32, successive calls
  // give 32, 8 and 0; the end of the image is a count of 0 with return code 0, not an error.
  int getImage(int* lines, Tbuffer* buffer) override {
    if (!lines || !buffer) return kTransformBadArgument;
    const int n = std::min({*lines, m_h - m_next, buffer->lines()});
    // A pixel takes 6 bytes, three 16-bit channels. Rows start bytesPerRow apart, and bytes beyond
    // the pixels of a row are left untouched.
    for (int i = 0; i < n; ++i)
      std::memset(buffer->data() + static_cast<std::size_t>(i) * buffer->bytesPerRow(), 0x40,
                  static_cast<std::size_t>(m_w) * 6);
    m_next += n;
    *lines = n;
    return 0;
  }
  int term() override { return 0; }
  TransformMap* getOutputMap() override { return &m_outMap; }
  // Does not affect the pixels; it lets a test tell which level a source was requested for.
  int m_level;

 private:
  // m_next counts the lines already delivered since init().
  int m_w, m_h, m_next = 0;
};

// Stands for the image record: serves sources for the levels it holds and
// counts the requests per level.
class Record : public cCollaborator {
 public:
  Record(cCollaborationDictionary* dict, int id) : cCollaborator(dict), m_id(id) {
    CoPublish(CM_BUFFER_AS_SOURCE, id);
    CoPublish(CM_IMAGE_BUFFER, id);
  }
  // Withdraws both messages under the id they were published with, so the dictionary keeps no
  // publisher that is gone.
  ~Record() {
    CoUnPublish(CM_BUFFER_AS_SOURCE, m_id);
    CoUnPublish(CM_IMAGE_BUFFER, m_id);
  }
  // Counts the request before looking at what is held, so refused requests show up in the counters
  // too. The record keeps no pointer to a source it creates, so releasing it falls to the
  // receiver. The cast to Transform* comes before the cast to an integer because the receiver gets
  // a bare value and has to turn it back into that same pointer type.
  CoValue CoPublisherGetBufferValue(COLLAB_MSG m, IM_BUFFER_TYPE, IM_RESLEVEL level, int) override {
    if (m == CM_BUFFER_AS_SOURCE) {
      ++sourceAsked[level];
      // Presence of the key decides, not the bool stored with it: an entry set to false would
      // still count as held.
      if (!levels.count(level)) return 0;
      return reinterpret_cast<CoValue>(static_cast<Transform*>(new StoredSource(CoMyDictionary(), level, 64, 40)));
    }
    // Any other message, here the request for a destination buffer, is counted and answered with
    // 0, whichever levels are held.
    ++destAsked[level];
    return 0;
  }
  std::map<int, bool> levels;
  std::map<int, int> sourceAsked, destAsked;

 private:
  int m_id;
};

class ScanSequencers : public ::testing::Test {
 protected:
  void SetUp() override {
    for (COLLAB_MSG m : {CM_MEDIA_TYPE, CM_ERROR_CODE, CM_CANCEL_STATE, CM_ACTIVITY_STATE, CM_RENDER_USAGE,
                         CM_SCAN_S3L, CM_SCAN_HW_DUST_AND_SCRATCH, CM_FINAL_STRIP_LINES, CM_RENDER_EXTENT,
                         CM_FULLRES_ANALYSIS_DONE})
      values.set(m, 0);
    // Has to follow the loop, which sets the same media type to 0.
    values.set(CM_MEDIA_TYPE, 18);
    values.set(CM_BLACK_IS_ZERO, 1);
    values.set(CM_SCANNER_HAS_COLOR, 1);
  }
  // Runs after the locals of the test body are destroyed, so a Record can still unpublish itself
  // from an intact tree.
  void TearDown() override { dict.deleteTree(dict.root()); }
  // Declared before `values`, which is built on its address and is destroyed first.
  cCollaborationDictionary dict;
  vxtest::BusValues values{&dict};
};

// Checks what the constructors alone set up; no pipe is built. The names are compared exactly,
// double spaces included. Only the final scan runs to completion, and only the two renders need
// not complete.
TEST_F(ScanSequencers, SettingsOfEachSequencer) {
  cScannerPrintPipe pipe(&dict, 1, 0);
  // The two rectangle types take the same extent in opposite order: 40, 64 here and 64, 40 in the
  // TimRect below.
  const Trect r(0, 0, 40, 64);
  struct Case {
    std::unique_ptr<TpipeSequencer> seq;
    const char* name;
    int strip;
    bool whole, mustComplete, runToCompletion;
  };
  Case cases[] = {
      {std::make_unique<TfinalScanSequencer>(&dict, 1, &pipe, FullRes, nullptr), "TFinalScanSequencer <1>", 524288,
       false, true, true},
      {std::make_unique<TprogressiveScanSequencer>(&dict, 1, &pipe, ScrnRes), "TprogressiveScanSequencer", 4096,
       false, true, false},
      {std::make_unique<TRenderSequencer>(&dict, 1, &pipe, ScrnRes, r, IM_RENDER_SCREEN),
       "TRenderSequencer  ScrnRes  <1>", 131072, true, false, false},
      {std::make_unique<TRapidRenderSequencer>(&dict, 1, &pipe, r), "TRapidRenderSequencer <1>", 131072, true, false,
       false},
      {std::make_unique<TGeometrySequencer>(&dict, 0, 1, &pipe, TimRect(0, 0, 64, 40, 300.0), FullRes, false),
       "TGeometrySequencer <1>", 131072, true, true, false},
      {std::make_unique<TsourceScaleSequencer>(&dict, 1, &pipe, FullRes, ScrnRes),
       "TsourceScaleSequencer  src FullRes  dst ScrnRes <1>", 32768, true, true, false},
      {std::make_unique<TimageAnalysisSequencer>(&dict, 1, &pipe, FullRes), "TimageAnalysisSequencer  FullRes  <1>",
       32768, false, true, false},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(c.seq->name(), c.name);
    EXPECT_EQ(c.seq->m_stripBytes, c.strip) << c.name;
    EXPECT_EQ(c.seq->m_wholeImage, c.whole) << c.name;
    EXPECT_EQ(c.seq->m_mustComplete, c.mustComplete) << c.name;
    EXPECT_EQ(c.seq->m_runToCompletion, c.runToCompletion) << c.name;
  }
}

TEST_F(ScanSequencers, Redundancy) {
  cScannerPrintPipe pipe(&dict, 1, 0);
  const Trect r(0, 0, 40, 64);
  TRenderSequencer screen(&dict, 1, &pipe, ScrnRes, r, IM_RENDER_SCREEN);
  // Differs from `screen` in its rectangle alone, which the comparison ignores; usage, level and
  // image id each make a difference.
  TRenderSequencer sameLater(&dict, 1, &pipe, ScrnRes, Trect(0, 0, 10, 10), IM_RENDER_SCREEN);
  TRenderSequencer otherUsage(&dict, 1, &pipe, ScrnRes, r, IM_RENDER_THUMBNAIL);
  TRenderSequencer otherLevel(&dict, 1, &pipe, FullRes, r, IM_RENDER_SCREEN);
  TRenderSequencer otherImage(&dict, 2, &pipe, ScrnRes, r, IM_RENDER_SCREEN);
  TRapidRenderSequencer rapid(&dict, 1, &pipe, r);
  TRapidRenderSequencer rapidOther(&dict, 2, &pipe, r);
  EXPECT_TRUE(screen.isJustLikeMe(&sameLater));
  EXPECT_FALSE(screen.isJustLikeMe(&otherUsage));
  EXPECT_FALSE(screen.isJustLikeMe(&otherLevel));
  EXPECT_FALSE(screen.isJustLikeMe(&otherImage));
  EXPECT_FALSE(screen.isJustLikeMe(&rapid));
  // Two rapid renders match even for different images, unlike the plain renders above.
  EXPECT_TRUE(rapid.isJustLikeMe(&rapidOther));
  EXPECT_FALSE(rapid.isJustLikeMe(&screen));
  TfinalScanSequencer scan(&dict, 1, &pipe, FullRes, nullptr);
  TfinalScanSequencer scan2(&dict, 1, &pipe, FullRes, nullptr);
  // Equal arguments do not make two final scans alike.
  EXPECT_FALSE(scan.isJustLikeMe(&scan2));
}

TEST_F(ScanSequencers, FinalScanStripFollowsTheLineCount) {
  EXPECT_EQ(TpipeSequencer::finalScanStripBytes(16, 3000), 48000);
  cScannerPrintPipe pipe(&dict, 1, 0);
  StoredSource src(&dict, FullRes, 500, 20);  // 3000 bytes per line
  // A static member outlives a single test, so it is cleared here rather than left at whatever an
  // earlier test stored.
  cScannerPipe::m_pSource = nullptr;
  TfinalScanSequencer seq(&dict, 1, &pipe, FullRes, nullptr);
  // Sets the chain's head by hand in place of buildPipe(). The source must be initialised before
  // postInit(), since its map holds the width behind the line size: 500 pixels of 6 bytes are 3000
  // bytes, and 16 lines of them make 48000.
  seq.m_head = &src;
  src.init();
  values.set(CM_FINAL_STRIP_LINES, 16);
  EXPECT_EQ(seq.postInit(), 0);
  EXPECT_EQ(seq.m_stripBytes, 48000);
}

TEST_F(ScanSequencers, MissingBuffersAreError46) {
  cScannerPrintPipe pipe(&dict, 1, 0);
  Record record(&dict, 1);  // holds no level
  const Trect r(0, 0, 40, 64);
  TRenderSequencer render(&dict, 1, &pipe, ScrnRes, r, IM_RENDER_SCREEN);
  EXPECT_EQ(render.buildPipe(), kSequencerMissingBuffer);
  TsourceScaleSequencer scale(&dict, 1, &pipe, FullRes, ScrnRes);
  EXPECT_EQ(scale.buildPipe(), kSequencerMissingBuffer);
  TimageAnalysisSequencer analysis(&dict, 1, &pipe, ScrnRes);
  EXPECT_EQ(analysis.buildPipe(), kSequencerMissingBuffer);
  // The sequencers above have already asked the same record, so the counters restart to hold the
  // geometry's requests alone.
  record.sourceAsked.clear();
  record.destAsked.clear();
  TGeometrySequencer geometry(&dict, 1, 1, &pipe, TimRect(0, 0, 64, 40, 300.0), ScrnRes, true);
  EXPECT_EQ(geometry.buildPipe(), kSequencerMissingBuffer);
  // A reference geometry writes the Temp level; its source falls back to
  // FullRes.
  EXPECT_EQ(record.destAsked[Temp], 1);
  // Reading a level that was not asked for inserts a 0, so the lookup is valid without an earlier
  // request.
  EXPECT_EQ(record.destAsked[ScrnRes], 0);
  // Both ends were requested although neither was available: one missing buffer does not keep the
  // build from asking for the other.
  EXPECT_EQ(record.sourceAsked[FullRes], 1);
}

TEST_F(ScanSequencers, RapidRenderFallsBackToScreenLevel) {
  cScannerPrintPipe pipe(&dict, 1, 0);
  Record record(&dict, 1);
  record.levels[ScrnRes] = true;
  TRapidRenderSequencer rapid(&dict, 1, &pipe, Trect(0, 0, 40, 64));
  ASSERT_EQ(rapid.buildPipe(), 0);
  // The refused request for FullRes is counted as well, which shows that the better level was
  // tried and not skipped.
  EXPECT_EQ(record.sourceAsked[FullRes], 1);
  EXPECT_EQ(record.sourceAsked[ScrnRes], 1);
  ASSERT_NE(rapid.m_source, nullptr);
  // The downcast holds because each source this record hands out is a StoredSource.
  EXPECT_EQ(static_cast<StoredSource*>(rapid.m_source)->m_level, ScrnRes);
  EXPECT_EQ(rapid.m_resLevel, ScrnRes);
  EXPECT_NE(rapid.m_head, nullptr);
}

TEST_F(ScanSequencers, RenderRunsThroughThePrintPipeIntoTheWindow) {
  cScannerPrintPipe pipe(&dict, 1, 0);
  // The last argument is the image id, the same 1 that the record and the sequencer use.
  values.CoPutValue(CM_IMAGE_TYPE, 3, 1);
  Record record(&dict, 1);
  record.levels[ScrnRes] = true;
  TRenderSequencer render(&dict, 1, &pipe, ScrnRes, Trect(0, 0, 40, 64), IM_RENDER_SCREEN);
  // Each sequence() call advances the work by a step. The limit of 20 turns a sequencer that
  // stalls into a failed expectation below instead of an endless loop.
  int calls = 0;
  while (render.state() != Tsequencer::FinishedWorking && calls++ < 20) ASSERT_EQ(render.sequence(), 0);
  EXPECT_EQ(render.state(), Tsequencer::FinishedWorking);
  EXPECT_EQ(render.window()->linesDelivered(), 40);
  // The bus value is a pointer to 32-bit integers, not a number, so it is checked for null before
  // it is read.
  const auto* extent = reinterpret_cast<const std::int32_t*>(values.get(CM_RENDER_EXTENT));
  ASSERT_NE(extent, nullptr);
  EXPECT_EQ(extent[2], 40);
  EXPECT_EQ(extent[3], 64);
  EXPECT_EQ(values.get(CM_ACTIVITY_STATE), 6);
  EXPECT_EQ(values.get(CM_RENDER_USAGE), 1);
  // The window was the chain's last stage; the source was released.
  EXPECT_EQ(render.window()->input()->name(), std::string("Tconv8"));
  // The sequencer itself still exists here, so the source was let go on finishing and not by the
  // destructor.
  EXPECT_EQ(render.m_source, nullptr);
  EXPECT_EQ(pipe.head(), nullptr);
}

TEST_F(ScanSequencers, AnalysisAtScreenLevelIsNotTheFullResAnalysis) {
  cScannerPrintPipe pipe(&dict, 1, 0);
  values.CoPutValue(CM_IMAGE_TYPE, 3, 1);
  Record record(&dict, 1);
  // Both levels are held, so the level analysed follows from the sequencer's argument and not from
  // a fallback.
  record.levels[ScrnRes] = true;
  record.levels[FullRes] = true;
  for (IM_RESLEVEL level : {ScrnRes, FullRes}) {
    // Reset on each pass, so that the flag read afterwards comes from this level's analysis.
    values.set(CM_FULLRES_ANALYSIS_DONE, 0);
    TimageAnalysisSequencer analysis(&dict, 1, &pipe, level);
    int calls = 0;
    while (analysis.state() != Tsequencer::FinishedWorking && calls++ < 20) ASSERT_EQ(analysis.sequence(), 0);
    EXPECT_EQ(values.get(CM_FULLRES_ANALYSIS_DONE), level == FullRes ? 1 : 0) << level;
  }
}

}  // namespace
