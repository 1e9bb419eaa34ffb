// What the conversions and the image analyses leave behind when they
// finish, are cancelled after a strip, or fail part-way: the image stored
// in a real image record, and the analysis' completion flag.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "VarnixExpress/attributes/CDefaultImageAttributes.h"
#include "VarnixExpress/foundation/CollabMessages.h"
#include "VarnixExpress/foundation/EngineLog.h"
#include "VarnixExpress/imagedb/CImageBase.h"
#include "VarnixExpress/imagedb/CImageRecord.h"
#include "VarnixExpress/pipes/cScannerDocPipe.h"
#include "VarnixExpress/pipes/cScannerPrintPipe.h"
#include "VarnixExpress/sequencer/TdocSequencers.h"
#include "VarnixExpress/sequencer/TscanSequencers.h"
#include "VarnixExpress/store/TImageRecDest.h"
#include "tests/support/SyntheticStages.h"

namespace {

using vxtest::CollectingSink;
using vxtest::Pattern;
using vxtest::pullChain;
using vxtest::SyntheticSource;

constexpr int kWidth = 64;    // 384 bytes a line in the 16-bit working format
constexpr int kHeight = 800;  // a conversion pulls it in three strips

// Writes of a backing file that stop at the given call: the disk is full.
int g_writesLeft = 0;
std::size_t fillingDisk(const void* data, std::size_t size, std::size_t count, std::FILE* file) {
  if (g_writesLeft-- <= 0) {
    errno = ENOSPC;
    return 0;
  }
  return std::fwrite(data, size, count, file);
}

enum class Outcome { Finished, Cancelled, Failed };

const char* name(Outcome o) {
  return o == Outcome::Finished ? "finished" : o == Outcome::Cancelled ? "cancelled" : "failed";
}

class SequencerOutcomes : public ::testing::Test {
 protected:
  void SetUp() override {
    for (COLLAB_MSG m : {CM_ERROR_CODE, CM_CANCEL_STATE, CM_ACTIVITY_STATE, CM_BLANK_PAGE_STATUS, CM_SOURCE_ORIENTATION})
      values.set(m, 0);
    values.set(CM_MEDIA_TYPE, 18);
    values.set(CM_BLACK_IS_ZERO, 1);
    values.set(CM_SCANNER_HAS_COLOR, 1);
    // The conversion mirrors the image, so it is no plain copy of the level.
    values.set(CM_SOURCE_MIRROR, 1);
    id = db->CreateImage();
    ASSERT_GT(id, 0);
    pattern.kind = Pattern::Noise;
    pattern.value = 0x5EED;
    for (IM_RESLEVEL level : {ScrnRes, FullRes}) store(level);
  }
  void TearDown() override { g_writesLeft = 0; }

  TImageRecDest* level(IM_RESLEVEL l) {
    return TImageRecDest::fromBus(client.CoGetBufferValue(CM_IMAGE_BUFFER, IM_BUFFER_IMAGE, l, id));
  }
  TImageRecDest* spare() { return db->GetImageRecord(id)->spare(); }

  // The patterned image of kWidth x kHeight stored at the level.
  void store(IM_RESLEVEL l) {
    SyntheticSource::Config cfg;
    cfg.format = static_cast<IMAGE_FORMAT>(2);
    cfg.width = kWidth;
    cfg.height = kHeight;
    cfg.pattern = pattern;
    SyntheticSource src(&dict, cfg);
    TImageRecDest* dest = level(l);
    dest->connectInput(&src);
    const vxtest::PullResult r = pullChain(dest, 100);
    dest->connectInput(nullptr);
    ASSERT_EQ(r.code, 0);
    ASSERT_EQ(r.termCode, 0);
    ASSERT_TRUE(dest->cacheValid());
    map = *dest->getInputMap();
  }

  // The lines the level holds, read back as a later chain reads them.
  std::vector<std::vector<unsigned char>> stored(IM_RESLEVEL l) {
    auto* source = reinterpret_cast<TfullImageSource*>(
        client.CoGetBufferValue(CM_BUFFER_AS_SOURCE, IM_BUFFER_IMAGE, l, id));
    if (!source) return {};
    std::unique_ptr<TfullImageSource> owned(source);
    CollectingSink sink(&dict);
    sink.connectInput(source);
    if (pullChain(&sink, 100).code != 0) return {};
    return sink.rows;
  }

  std::vector<unsigned char> row(int y, bool mirrored) {
    std::vector<unsigned char> r = vxtest::syntheticRow(map, pattern, y);
    if (mirrored) {
      std::vector<unsigned char> m(r.size());
      for (int x = 0; x < kWidth; ++x)
        std::copy_n(r.begin() + (kWidth - 1 - x) * 6, 6, m.begin() + x * 6);
      r = m;
    }
    return r;
  }

  // Runs the sequencer to its end, or cancels it (as the model does) after
  // `strips` strips; a failure is prepared by the caller.
  static int run(Tsequencer& s, Outcome outcome, int strips = 0) {
    int r = s.sequence();  // the chain is built and initialised
    if (r != 0) return r;
    if (outcome == Outcome::Cancelled) {
      for (int i = 0; i < strips && r == 0; ++i) r = s.sequence();
      EXPECT_NE(s.state(), Tsequencer::FinishedWorking);
      s.abort(1);
      return r;
    }
    for (int calls = 0; s.state() != Tsequencer::FinishedWorking && calls < 50; ++calls)
      if ((r = s.sequence()) != 0) break;
    return r;
  }

  cCollaborationDictionary dict;
  vxtest::BusValues values{&dict};
  CDefaultImageAttributes defaults{&dict};
  std::unique_ptr<CImageBase> db = std::make_unique<CImageBase>(&dict);
  cCollaborator client{&dict};
  int id = 0;
  Pattern pattern;
  TransformMap map;
};

// Only a conversion that ran to its end replaces the stored image; a
// cancelled or failed one leaves it, byte for byte, and keeps no part of
// its own.
TEST_F(SequencerOutcomes, OnlyAFinishedConversionReplacesTheStoredImage) {
  for (Outcome outcome : {Outcome::Cancelled, Outcome::Failed, Outcome::Finished}) {
    SCOPED_TRACE(name(outcome));
    cScannerPrintPipe pipe(&dict, id, 0);
    TImageRecDest* before = level(FullRes);
    TImageRecDest* spareBefore = spare();
    if (outcome == Outcome::Failed) {
      // The spare's disk fills up on the second strip.
      g_writesLeft = 1;
      spareBefore->Cache()->setFileWriter(&fillingDisk);
    }
    TConvertToStdFmtSequencer convert(&dict, id, &pipe, IM_BUFFER_IMAGE, FullRes, true);
    const int r = run(convert, outcome, 1);
    spareBefore->Cache()->setFileWriter(nullptr);
    EXPECT_EQ(r != 0, outcome == Outcome::Failed) << r;

    const std::vector<std::vector<unsigned char>> rows = stored(FullRes);
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(kHeight));
    if (outcome == Outcome::Finished) {
      // The converted image is the level's now, the old one the spare.
      EXPECT_EQ(level(FullRes), spareBefore);
      EXPECT_EQ(spare(), before);
      for (int y : {0, 400, kHeight - 1}) EXPECT_EQ(rows[y], row(y, true)) << y;
    } else {
      EXPECT_EQ(level(FullRes), before);
      EXPECT_EQ(spare(), spareBefore);
      EXPECT_FALSE(spare()->cacheValid());
      for (int y = 0; y < kHeight; ++y) ASSERT_EQ(rows[y], row(y, false)) << y;
    }
  }
}

// Only an analysis that saw the whole image is done: one cancelled before
// its strip, or one whose stored image cannot be read to its end, is not.
TEST_F(SequencerOutcomes, OnlyAFinishedAnalysisIsDone) {
  struct Case {
    const char* kind;
    IM_RESLEVEL level;
    std::function<std::unique_ptr<Tsequencer>(Tpipe*)> make;
    bool document;
  };
  const Case cases[] = {
      {"photo", FullRes,
       [&](Tpipe* p) { return std::make_unique<TimageAnalysisSequencer>(&dict, id, p, FullRes); }, false},
      {"document", ScrnRes,
       [&](Tpipe* p) { return std::make_unique<TDocImgAnalysisSequencer>(&dict, id, p, ScrnRes); }, true},
      {"document", FullRes,
       [&](Tpipe* p) { return std::make_unique<TDocImgAnalysisSequencer>(&dict, id, p, FullRes); }, true},
  };
  for (const Case& c : cases)
    for (Outcome outcome : {Outcome::Cancelled, Outcome::Failed, Outcome::Finished}) {
      SCOPED_TRACE(std::string(c.kind) + " " + strResLevel(c.level) + " " + name(outcome));
      store(c.level);
      if (outcome == Outcome::Failed) {
        // The stored image's file ends after 300 of its lines.
        const TbufferBacked& cache = *level(c.level)->Cache();
        ASSERT_EQ(truncate(cache.path().c_str(), static_cast<off_t>(cache.map().m_bytesPerRow) * 300), 0);
      }
      client.CoPutValue(CM_FULLRES_ANALYSIS_DONE, 0, id);
      std::unique_ptr<Tpipe> pipe;
      if (c.document) pipe = std::make_unique<cScannerDocPipe>(&dict, id, 0);
      else pipe = std::make_unique<cScannerPrintPipe>(&dict, id, 0);
      std::unique_ptr<Tsequencer> analysis = c.make(pipe.get());
      const int r = run(*analysis, outcome);
      EXPECT_EQ(r != 0, outcome == Outcome::Failed) << r;
      EXPECT_EQ(client.CoGetValue(CM_FULLRES_ANALYSIS_DONE, id), outcome == Outcome::Finished ? 1 : 0);
    }
}

}  // namespace
