// The image spool: the whole image collected first, in memory or in a
// temporary TIFF file, then served line by line.
#include <sys/stat.h>

#include <memory>

#include "VarnixExpress/store/TimageSpool.h"
#include "VarnixExpress/tiff/TIFFFile.h"
#include "tests/VarnixExpress/store/StoreTestUtil.h"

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
  cfg.pattern.value = 0xC0FFEE;
  return cfg;
}

// Lowers the memory limit for the life of the object.
struct ScopedLimit {
  explicit ScopedLimit(std::int64_t pixels) { TimageSpool::setMemoryLimit(pixels); }
  ~ScopedLimit() { TimageSpool::setMemoryLimit(0); }
};

// Collects what the source gives through a spool, checking that the whole
// image was pulled before the first line came out.
class SpoolTest : public StoreTest {
 protected:
  void expectRows(const SyntheticSource& src, const SyntheticSource::Config& cfg, const CollectingSink& sink, int n) {
    ASSERT_EQ(static_cast<int>(sink.rows.size()), n);
    for (int y = 0; y < n; ++y)
      ASSERT_EQ(sink.rows[y], vxtest::syntheticRow(*const_cast<SyntheticSource&>(src).getOutputMap(), cfg.pattern, y))
          << "line " << y;
  }
  int spoolFiles() const {
    int n = 0;
    for (const std::string& f : files())
      if (f.rfind("zqp", 0) == 0) ++n;
    return n;
  }
};

}  // namespace

TEST(TimageSpoolLimit, MemoryOrFileByPixelsOverSamples) {
  struct Case {
    int type, width, height;
    bool file;
  };
  const Case cases[] = {
      {9, 5000, 3000, true},       // 15 million RGB pixels
      {9, 4000, 3000, false},      // 12 million
      {9, 13981013, 1, false},     // 41943040 / 3 = 13981013.33
      {9, 13981014, 1, true},
      {18, 41943040, 1, false},    // gray: only above 41943040 pixels
      {18, 6473, 6480, true},      // 41945040
      {11, 10485761, 1, true},     // four samples
      {11, 10485760, 1, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TimageSpool::spoolsToFile(makeMap(c.type, c.width, c.height)), c.file)
        << c.type << " " << c.width << "x" << c.height;
}

TEST_F(SpoolTest, SmallImageIsHeldInMemory) {
  SyntheticSource::Config cfg = config(9, 13, 50);
  SyntheticSource src(&dict, cfg);
  TimageSpool spool(&dict, 3);
  EXPECT_STREQ(spool.name(), "TImageSpool");
  ASSERT_FALSE(spool.spoolFileName().empty());
  EXPECT_EQ(spoolFiles(), 1);  // named and created with the stage
  spool.connectInput(&src);
  CollectingSink sink(&dict);
  sink.connectInput(&spool);
  ASSERT_EQ(sink.init(), 0);
  Tbuffer buf(sink.getOutputMap());
  ASSERT_TRUE(buf.resize(8));
  int lines = 8;
  ASSERT_EQ(sink.getImage(&lines, &buf), 0);
  EXPECT_EQ(lines, 8);
  EXPECT_EQ(src.produced(), 50);  // all of it, before the first line
  EXPECT_FALSE(spool.spooling());
  while (lines > 0) {
    lines = 8;
    ASSERT_EQ(sink.getImage(&lines, &buf), 0);
  }
  EXPECT_EQ(spool.linesServed(), 50);
  lines = 8;
  ASSERT_EQ(sink.getImage(&lines, &buf), 0);
  EXPECT_EQ(lines, 0);  // after the last line
  EXPECT_EQ(sink.term(), 0);
  expectRows(src, cfg, sink, 50);
  EXPECT_EQ(spoolFiles(), 0);
}

// Over the limit the image goes to a big-endian TIFF of the input's samples;
// an outside reader judges the file.
TEST_F(SpoolTest, LargeImageGoesToATiffFile) {
  struct Case {
    int type;
    int bits;
    int samples;
    int photometric;
  };
  // 16-bit RGB and gray, and 8-bit lines, which must not be read as if
  // they were 16-bit (the sanitizer build catches an over-read).
  const Case cases[] = {{9, 16, 3, 2}, {18, 16, 1, 1}, {0, 8, 3, 2}, {12, 8, 1, 1}};
  for (const Case& c : cases) {
    ScopedLimit limit(100);
    SyntheticSource::Config cfg = config(c.type, 13, 40);
    cfg.maxBlock = 7;
    SyntheticSource src(&dict, cfg);
    TimageSpool spool(&dict, 1);
    spool.connectInput(&src);
    CollectingSink sink(&dict);
    sink.connectInput(&spool);
    ASSERT_EQ(sink.init(), 0);
    Tbuffer buf(sink.getOutputMap());
    ASSERT_TRUE(buf.resize(16));
    int total = 0;
    for (;;) {
      int lines = 16;
      ASSERT_EQ(sink.getImage(&lines, &buf), 0);
      if (lines == 0) break;
      total += lines;
      EXPECT_TRUE(spool.spooling());
    }
    EXPECT_EQ(total, 40);
    expectRows(src, cfg, sink, 40);

    // Publish the spool file under its name to look at it from outside.
    const std::string path = spool.spoolFileName().narrow();
    ASSERT_EQ(spool.m_tiff->closeFile(), 0);
    delete spool.m_tiff;
    spool.m_tiff = nullptr;
    std::string info;
    ASSERT_EQ(vxtest::runCommand("tiffinfo '" + path + "' 2>&1", &info), 0) << info;
    EXPECT_NE(info.find("Image Width: 13 Image Length: 40"), std::string::npos) << info;
    EXPECT_NE(info.find("Bits/Sample: " + std::to_string(c.bits)), std::string::npos) << info;
    EXPECT_NE(info.find("Samples/Pixel: " + std::to_string(c.samples)), std::string::npos) << info;
    EXPECT_NE(info.find("Rows/Strip: 40"), std::string::npos) << info;
    EXPECT_NE(info.find(c.photometric == 2 ? "RGB color" : "min-is-black"), std::string::npos) << info;
    EXPECT_EQ(vxtest::readFile(path).substr(0, 4), std::string("MM\0*", 4));
    struct stat st {};
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);  // private
    EXPECT_NE(info.find("Resolution: 300, 300"), std::string::npos) << info;
    EXPECT_EQ(sink.term(), 0);
    EXPECT_EQ(spoolFiles(), 0) << storetest::joined(files());
  }
}

TEST_F(SpoolTest, ShortInputServesOnlyWhatCame) {
  for (bool toFile : {false, true}) {
    ScopedLimit limit(toFile ? 10 : 0);
    SyntheticSource::Config cfg = config(18, 9, 30);
    cfg.deliver = 17;
    SyntheticSource src(&dict, cfg);
    TimageSpool spool(&dict, 1);
    spool.connectInput(&src);
    CollectingSink sink(&dict);
    sink.connectInput(&spool);
    vxtest::PullResult r = pullChain(&sink, 5);
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.lines, 17);
    EXPECT_EQ(spool.linesCollected(), 17);
    expectRows(src, cfg, sink, 17);
  }
}

TEST_F(SpoolTest, InputErrorAndCancelPassUp) {
  for (bool toFile : {false, true}) {
    ScopedLimit limit(toFile ? 10 : 0);
    SyntheticSource::Config cfg = config(18, 9, 30);
    cfg.failAtCall = 2;
    cfg.failCode = 21;
    cfg.maxBlock = 4;
    SyntheticSource src(&dict, cfg);
    TimageSpool spool(&dict, 1);
    spool.connectInput(&src);
    CollectingSink sink(&dict);
    sink.connectInput(&spool);
    vxtest::PullResult r = pullChain(&sink, 10);
    EXPECT_EQ(r.code, 21);
    EXPECT_EQ(r.lines, 0);
  }
  bus.set(CM_CANCEL_STATE, 1);
  SyntheticSource src(&dict, config(18, 9, 30));
  TimageSpool spool(&dict, 1);
  spool.connectInput(&src);
  ASSERT_EQ(spool.init(), 0);
  Tbuffer buf(spool.getOutputMap());
  ASSERT_TRUE(buf.resize(4));
  int lines = 4;
  EXPECT_EQ(spool.getImage(&lines, &buf), 1);
  EXPECT_EQ(lines, 0);
  spool.term();
  bus.set(CM_CANCEL_STATE, 0);
}

// A tail that takes its lines one block at a time, as the file writers do.
class LineByLineSink : public CollectingSink {
 public:
  using CollectingSink::CollectingSink;
  bool needsWholeImage() const override { return false; }
};

// Behind the spool only stages that pass their lines on or take them as they
// come: the lines go straight through as the input gives them, nothing is
// stored, not even above the memory limit, and the lines are the same.
TEST_F(SpoolTest, NoLaterStageNeedingTheWholeImageSendsTheLinesStraightOn) {
  for (bool large : {false, true}) {
    ScopedLimit limit(large ? 10 : 0);
    SyntheticSource::Config cfg = config(9, 13, 50);
    SyntheticSource src(&dict, cfg);
    TimageSpool spool(&dict, 2);
    spool.connectInput(&src);
    CollectingSink passing(&dict, "Passing");
    passing.connectInput(&spool);
    LineByLineSink sink(&dict);
    sink.connectInput(&passing);
    ASSERT_EQ(sink.init(), 0);
    passing.m_bypass = 1;
    Tbuffer buf(sink.getOutputMap());
    ASSERT_TRUE(buf.resize(8));
    int lines = 8;
    ASSERT_EQ(sink.getImage(&lines, &buf), 0);
    EXPECT_EQ(lines, 8);
    EXPECT_EQ(src.produced(), 8) << "only what was asked for";
    EXPECT_TRUE(spool.passingThrough());
    EXPECT_FALSE(spool.spooling());
    while (lines > 0) {
      lines = 8;
      ASSERT_EQ(sink.getImage(&lines, &buf), 0);
    }
    EXPECT_EQ(spool.linesServed(), 50);
    EXPECT_EQ(sink.term(), 0);
    expectRows(src, cfg, sink, 50);
    EXPECT_EQ(spoolFiles(), 0);

    // An active stage behind it (one that may need the whole image) has it
    // collect as before.
    SyntheticSource again(&dict, cfg);
    TimageSpool collecting(&dict, 2);
    collecting.connectInput(&again);
    CollectingSink active(&dict, "Active");
    active.connectInput(&collecting);
    LineByLineSink tail(&dict);
    tail.connectInput(&active);
    vxtest::PullResult r = pullChain(&tail, 8);
    ASSERT_EQ(r.code, 0);
    EXPECT_FALSE(collecting.passingThrough());
    EXPECT_EQ(collecting.linesCollected(), 50);
  }
}

TEST_F(SpoolTest, AutoSharpenIsReadForTheImage) {
  bus.set(CM_AUTOSHARP_ENABLE, 1);
  TimageSpool spool(&dict, 6);
  EXPECT_EQ(spool.setDefaults(IM_TASK_RENDER), 0);
  EXPECT_EQ(spool.autoSharpen(), 1);
}

// Without a temporary folder there is no spool file name: the memory route
// still works, the file route fails.
TEST(SpoolNoFolder, FileRouteFailsWithoutAName) {
  cCollaborationDictionary dict;
  for (bool toFile : {false, true}) {
    ScopedLimit limit(toFile ? 10 : 0);
    SyntheticSource::Config cfg = config(18, 9, 30);
    SyntheticSource src(&dict, cfg);
    TimageSpool spool(&dict, 1);
    EXPECT_TRUE(spool.spoolFileName().empty());
    spool.connectInput(&src);
    CollectingSink sink(&dict);
    sink.connectInput(&spool);
    vxtest::PullResult r = pullChain(&sink, 10);
    if (toFile) {
      EXPECT_EQ(r.code, 2);
    } else {
      EXPECT_EQ(r.code, 0);
      EXPECT_EQ(r.lines, 30);
    }
  }
}
