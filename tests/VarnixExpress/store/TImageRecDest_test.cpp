// The image record's cache as the tail of a pipe, its replay source, and the
// stages that reach it over the bus (the 8-bit conversion's format probe,
// the 16-bit conversion's infrared plane).
#include <memory>

#include "VarnixExpress/conv16/Tconv16.h"
#include "VarnixExpress/output/Tconv8.h"
#include "VarnixExpress/store/TImageRecDest.h"
#include "tests/VarnixExpress/store/StoreTestUtil.h"

using storetest::imageRows;
using storetest::makeMap;
using storetest::StoreTest;
using vxtest::CollectingSink;
using vxtest::Pattern;
using vxtest::pullChain;
using vxtest::SyntheticSource;

namespace {

IMAGE_TYPE T(int t) { return static_cast<IMAGE_TYPE>(t); }

SyntheticSource::Config config(int type, int width, int height) {
  SyntheticSource::Config cfg;
  cfg.type = T(type);
  cfg.width = width;
  cfg.height = height;
  cfg.pattern.kind = Pattern::Noise;
  cfg.pattern.value = 0x5EED;
  return cfg;
}

// Answers CM_IMAGE_BUFFER for one image with a destination, as the image
// record does.
class RecordStandIn : public cCollaborator {
 public:
  RecordStandIn(cCollaborationDictionary* dict, int id, TImageRecDest* dest) : cCollaborator(dict), m_id(id), m_dest(dest) {
    CoPublish(CM_IMAGE_BUFFER, m_id);
  }
  ~RecordStandIn() { CoUnPublish(CM_IMAGE_BUFFER, m_id); }
  CoValue CoPublisherGetBufferValue(COLLAB_MSG m, IM_BUFFER_TYPE, IM_RESLEVEL, int) override {
    return m == CM_IMAGE_BUFFER && m_dest ? m_dest->busValue() : 0;
  }

 private:
  int m_id;
  TImageRecDest* m_dest;
};

}  // namespace

class RecDestTest : public StoreTest {};

// Photo and document pipes cache their lines; the source replays them.
TEST_F(RecDestTest, PipeCachesAndSourceReplays) {
  for (int mode : {0, 1}) {
    bus.set(CM_PIPELINE_MODE, mode);
    SyntheticSource::Config cfg = config(9, 21, 37);
    SyntheticSource src(&dict, cfg);
    TImageRecDest dest(&dict, 7, FullRes);
    EXPECT_STREQ(dest.name(), "TImageRecDest");
    EXPECT_FALSE(dest.cacheValid());
    EXPECT_EQ(dest.MakeSource(), nullptr);
    EXPECT_EQ(static_cast<int>(dest.wantsFormat()), 2);
    dest.connectInput(&src);
    vxtest::PullResult r = pullChain(&dest, 8);
    ASSERT_EQ(r.code, 0);
    ASSERT_EQ(r.termCode, 0);
    EXPECT_EQ(dest.linesReceived(), 37);
    EXPECT_TRUE(dest.cacheValid());
    EXPECT_EQ(dest.Cache()->layout(), mode);
    EXPECT_EQ(dest.Cache()->state(), 2);
    EXPECT_EQ(dest.inputXRes(), 300);
    EXPECT_EQ(static_cast<int>(dest.getInputMap()->m_resLevel), FullRes);

    dest.mirrored(1);
    dest.orientation(3);
    dest.rotation(1.5);
    std::unique_ptr<TfullImageSource> replay(dest.MakeSource());
    ASSERT_NE(replay, nullptr);
    EXPECT_STREQ(replay->name(), "TfullImageSource");
    EXPECT_EQ(replay->Mirrored(), 1);
    EXPECT_EQ(replay->Orientation(), 3);
    EXPECT_EQ(replay->Rotation(), 1.5);
    EXPECT_EQ(replay->ResLevel(), FullRes);
    for (int pass = 0; pass < 2; ++pass) {
      CollectingSink sink(&dict);
      sink.connectInput(replay.get());
      vxtest::PullResult back = pullChain(&sink, 10);
      ASSERT_EQ(back.code, 0);
      ASSERT_EQ(sink.rows.size(), 37u);
      const TransformMap& m = *src.getOutputMap();
      for (int y = 0; y < 37; ++y) {
        std::vector<unsigned char> want = vxtest::syntheticRow(m, cfg.pattern, y);
        if (mode == 1)  // documents keep the high byte of every sample
          for (std::size_t i = 0; i < want.size(); i += 2) {
            const std::uint16_t v = static_cast<std::uint16_t>(storetest::sample16(&want[i]) & 0xFF00);
            std::memcpy(&want[i], &v, 2);
          }
        ASSERT_EQ(sink.rows[y], want) << "mode " << mode << " pass " << pass << " line " << y;
      }
    }
    ClearLog("Attributes");
    dest.LogAttributes();
    EXPECT_TRUE(logHas("Attributes", "  FullRes   W   21    H    37    Filename " + dest.Cache()->shortFileName()));
    replay.reset();
    dest.ClearCache();
    EXPECT_FALSE(dest.cacheValid());
    EXPECT_TRUE(files().empty());
  }
}

TEST_F(RecDestTest, CancelledPipeRecordsTheLinesReceived) {
  SyntheticSource::Config cfg = config(18, 10, 100);
  cfg.deliver = 40;
  SyntheticSource src(&dict, cfg);
  TImageRecDest dest(&dict, 1, ScrnRes);
  dest.connectInput(&src);
  vxtest::PullResult r = pullChain(&dest, 16);
  ASSERT_EQ(r.code, 0);
  EXPECT_EQ(dest.linesReceived(), 40);
  EXPECT_EQ(dest.getInputMap()->m_height, 40);
  EXPECT_EQ(dest.getOutputMap()->m_height, 40);
  EXPECT_EQ(dest.Cache()->map().m_height, 40);
  EXPECT_TRUE(logHas("Sequence", "Total lines actually written = 40"));
  EXPECT_TRUE(dest.cacheValid());

  // A pipe that delivered nothing leaves no valid cache.
  SyntheticSource::Config none = config(18, 10, 100);
  none.deliver = 0;
  SyntheticSource empty(&dict, none);
  TImageRecDest nothing(&dict, 2, ScrnRes);
  nothing.connectInput(&empty);
  pullChain(&nothing, 16);
  EXPECT_FALSE(nothing.cacheValid());
  EXPECT_EQ(nothing.MakeSource(), nullptr);
}

TEST_F(RecDestTest, SourceCutsRequestsAndStopsAtTheEnd) {
  SyntheticSource src(&dict, config(18, 6, 70));
  TImageRecDest dest(&dict, 1, FullRes);
  dest.connectInput(&src);
  ASSERT_EQ(pullChain(&dest, 25).code, 0);
  std::unique_ptr<TfullImageSource> replay(dest.MakeSource());
  ASSERT_NE(replay, nullptr);
  ASSERT_EQ(replay->init(), 0);
  Tbuffer buf(replay->getOutputMap());
  ASSERT_TRUE(buf.resize(50));
  int lines = 50;
  ASSERT_EQ(replay->getImage(&lines, &buf), 0);
  EXPECT_EQ(lines, 50);
  lines = 50;
  ASSERT_EQ(replay->getImage(&lines, &buf), 0);
  EXPECT_EQ(lines, 20);  // 20 remain
  lines = 50;
  ASSERT_EQ(replay->getImage(&lines, &buf), 0);
  EXPECT_EQ(lines, 0);
  EXPECT_EQ(replay->term(), 0);
  EXPECT_EQ(replay->ProfileCookie(), -1);
}

// A cache file damaged behind the store's back fails the replay, and the
// lines that could be read are the only ones delivered.
TEST_F(RecDestTest, DamagedCacheFailsTheReplay) {
  SyntheticSource src(&dict, config(18, 8, 30));
  TImageRecDest dest(&dict, 1, FullRes);
  dest.connectInput(&src);
  ASSERT_EQ(pullChain(&dest, 30).code, 0);
  const int bpr = dest.Cache()->map().m_bytesPerRow;
  ASSERT_EQ(truncate(dest.Cache()->path().c_str(), static_cast<off_t>(bpr) * 12), 0);
  std::unique_ptr<TfullImageSource> replay(dest.MakeSource());
  ASSERT_NE(replay, nullptr);
  CollectingSink sink(&dict);
  sink.connectInput(replay.get());
  vxtest::PullResult r = pullChain(&sink, 10);
  EXPECT_EQ(r.code, 16);
  EXPECT_EQ(replay->linesServed(), 12);
  EXPECT_EQ(sink.rows.size(), 10u);  // the failed block reaches no stage
}

TEST_F(RecDestTest, WriteErrorIsReturnedAndLeavesTheCacheInvalid) {
  SyntheticSource src(&dict, config(18, 8, 30));
  TImageRecDest dest(&dict, 1, FullRes);
  dest.Cache()->setFileWriter([](const void*, std::size_t, std::size_t, std::FILE*) -> std::size_t {
    errno = ENOSPC;
    return 0;
  });
  dest.connectInput(&src);
  vxtest::PullResult r = pullChain(&dest, 10);
  EXPECT_EQ(r.code, 11);
  EXPECT_FALSE(dest.cacheValid());
  EXPECT_EQ(dest.MakeSource(), nullptr);
}

// Without a temporary folder on the bus no cache file can be made.
TEST(RecDestNoFolder, WriteFailsWithTheOpenError) {
  cCollaborationDictionary dict;
  SyntheticSource::Config cfg = config(18, 4, 4);
  SyntheticSource src(&dict, cfg);
  TImageRecDest dest(&dict, 1, FullRes);
  dest.connectInput(&src);
  EXPECT_EQ(pullChain(&dest, 4).code, 14);
  EXPECT_FALSE(dest.cacheValid());
}

TEST_F(RecDestTest, LargeWritesAreTimed) {
  SyntheticSource src(&dict, config(9, 1000, 300));
  TImageRecDest dest(&dict, 1, FullRes);
  dest.connectInput(&src);
  ASSERT_EQ(pullChain(&dest, 200).code, 0);
  EXPECT_EQ(logCount("FileAccess", "     WriteCache Size = 1"), 1);  // 200 lines of 6000 bytes
  EXPECT_EQ(logCount("FileAccess", "     WriteCache Size = "), 1);   // 100 lines are not timed
}

// The 8-bit conversion in front of a destination delivers the layout the
// destination asks for.
TEST_F(RecDestTest, ConversionTakesTheDestinationsFormat) {
  SyntheticSource src(&dict, config(9, 5, 3));
  Tconv8 conv(&dict);
  TImageRecDest dest(&dict, 1, FullRes);
  conv.connectInput(&src);
  dest.connectInput(&conv);
  dest.wantsFormat(static_cast<IMAGE_FORMAT>(4));  // a record cache ignores it
  ASSERT_EQ(pullChain(&dest, 3).code, 0);
  EXPECT_EQ(static_cast<int>(conv.format()), 2);
  IMAGE_FORMAT f{};
  EXPECT_TRUE(Tdest::formatProbe(&dest, &f));
  EXPECT_EQ(static_cast<int>(f), 2);
  EXPECT_FALSE(Tdest::formatProbe(&src, &f));
}

// The 16-bit conversion finds the record's destination on the bus and puts
// the infrared plane into its cache, which then replays it.
TEST_F(RecDestTest, InfraredPlaneGoesToTheRealCache) {
  TImageRecDest ir(&dict, 4, FullRes);
  // The address on the bus serves as the infrared face as it is.
  EXPECT_EQ(reinterpret_cast<void*>(static_cast<TinfraredDest*>(&ir)), reinterpret_cast<void*>(&ir));
  RecordStandIn record(&dict, 4, &ir);
  ir.setCaching(0);
  SyntheticSource::Config cfg = config(11, 9, 6);  // four 16-bit samples
  SyntheticSource src(&dict, cfg);
  Tconv16 conv(&dict, 4);
  CollectingSink sink(&dict);
  conv.connectInput(&src);
  sink.connectInput(&conv);
  ASSERT_EQ(pullChain(&sink, 4).code, 0);
  EXPECT_EQ(ir.caching(), 1);
  ASSERT_TRUE(ir.cacheValid());
  EXPECT_EQ(ir.getInputMap()->m_height, 6);
  EXPECT_EQ(static_cast<int>(ir.getInputMap()->m_type), 18);

  std::unique_ptr<TfullImageSource> replay(ir.MakeSource());
  ASSERT_NE(replay, nullptr);
  CollectingSink back(&dict);
  back.connectInput(replay.get());
  ASSERT_EQ(pullChain(&back, 6).code, 0);
  ASSERT_EQ(back.rows.size(), 6u);
  const TransformMap& in = *src.getOutputMap();
  for (int y = 0; y < 6; ++y) {
    const std::vector<unsigned char> row = vxtest::syntheticRow(in, cfg.pattern, y);
    for (int x = 0; x < 9; ++x)
      EXPECT_EQ(storetest::sample16(&back.rows[y][2 * x]), storetest::sample16(&row[8 * x + 6])) << y << "," << x;
  }
}

// An infrared scan that ends early: the cache takes the true height.
TEST_F(RecDestTest, ShortInfraredScanCompletesAtItsTrueHeight) {
  TImageRecDest ir(&dict, 4, FullRes);
  RecordStandIn record(&dict, 4, &ir);
  SyntheticSource::Config cfg = config(11, 9, 10);
  cfg.deliver = 7;
  SyntheticSource src(&dict, cfg);
  Tconv16 conv(&dict, 4);
  CollectingSink sink(&dict);
  conv.connectInput(&src);
  sink.connectInput(&conv);
  ASSERT_EQ(pullChain(&sink, 4).code, 0);
  ASSERT_TRUE(ir.cacheValid());
  EXPECT_EQ(ir.getInputMap()->m_height, 7);
  EXPECT_EQ(ir.Cache()->linesWritten(), 7);
}

// Blocks whose rows lie further apart than the cache's are written and read
// row by row; blocks with shorter rows are refused.
TEST_F(RecDestTest, RowsOfOtherBlocksAreMovedOneByOne) {
  SyntheticSource::Config cfg = config(18, 6, 9);
  SyntheticSource src(&dict, cfg);
  TImageRecDest dest(&dict, 1, FullRes);
  dest.connectInput(&src);
  ASSERT_EQ(dest.init(), 0);
  TransformMap wide = makeMap(18, 10, 9);  // rows of 20 bytes, the cache's are 12
  Tbuffer in(&wide);
  ASSERT_TRUE(in.resize(9));
  const TransformMap& m = *src.getOutputMap();
  for (int y = 0; y < 9; ++y) vxtest::fillSyntheticRow(m, cfg.pattern, y, in.data() + 20 * y);
  int lines = 9;
  ASSERT_EQ(dest.postGetImage(&lines, &in), 0);
  dest.term();
  ASSERT_TRUE(dest.cacheValid());
  std::unique_ptr<TfullImageSource> replay(dest.MakeSource());
  ASSERT_NE(replay, nullptr);
  ASSERT_EQ(replay->init(), 0);
  Tbuffer out(&wide);
  ASSERT_TRUE(out.resize(9));
  lines = 9;
  ASSERT_EQ(replay->getImage(&lines, &out), 0);
  EXPECT_EQ(lines, 9);
  for (int y = 0; y < 9; ++y) EXPECT_EQ(std::memcmp(out.data() + 20 * y, in.data() + 20 * y, 12), 0) << y;
  replay->term();

  TransformMap narrow = makeMap(18, 3, 9);
  Tbuffer shortRows(&narrow);
  ASSERT_TRUE(shortRows.resize(9));
  ASSERT_EQ(replay->init(), 0);
  lines = 9;
  EXPECT_EQ(replay->getImage(&lines, &shortRows), 22);
  EXPECT_EQ(lines, 0);
  replay->term();
}
