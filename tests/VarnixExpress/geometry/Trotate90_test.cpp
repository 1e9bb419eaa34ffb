/*
 * Checks a pipeline stage that turns an image by quarter turns, either in memory or through a
 * spool file. Most tests send a made-up image through source, stage and collecting sink, then
 * compare the rows with a plain per-pixel turn worked out here. Setting the memory limit to 1
 * forces the spool, so one expectation can be held against both paths. The spool's statistics and
 * file name have to be read while the pipe is still open. Other tests cover sizes, resolutions,
 * refused layouts, input errors and pixel queries.
 */
#include "VarnixExpress/geometry/Trotate90.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "tests/VarnixExpress/geometry/GeometryTestSupport.h"
#include "tests/support/TestEnv.h"

using geomtest::Image;
using geomtest::ImageSource;

namespace {

// The image turned by `angle` as the stage's mapping says.
Image turned(const Image& in, int angle) {
  const int w = in.width, h = in.height;
  Image out = (angle == 180) ? Image(w, h, in.samples) : Image(h, w, in.samples);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x)
      for (int c = 0; c < in.samples; ++c) {
        // Finds the input pixel for each output pixel. With a 3 x 2 image at 90, output (0, 0)
        // takes column 0, row 2 - 1 - 0 = 1, the bottom left. Any other angle leaves both at 0, so
        // angle 0 must not be passed in.
        int col = 0, row = 0;
        if (angle == 90) col = y, row = h - 1 - x;
        if (angle == 180) col = w - 1 - x, row = h - 1 - y;
        if (angle == 270) col = w - 1 - y, row = x;
        out.at(x, y, c) = in.at(col, row, c);
      }
  return out;
}

struct Options {
  bool spool = false;
  std::size_t staging = 0, tile = 0, block = 0;  // 0: the stage's own sizes
  int pull = 16;
  int maxBlock = 0;  // most lines the source gives per call
  // Below zero the source serves the whole image; a smaller count than its height ends the input
  // early.
  int deliver = -1;
};

struct Result {
  geomtest::Run run;
  // These two stay at false and 0 if no block reaches the sink.
  bool spooled = false;
  std::uint64_t spoolBytesRead = 0;
};

// Builds a new bus and pipe for each call, so runs share no stage state. The stage gets its angle,
// limit and spool sizes before the pull, which initialises the chain.
Result rotateImage(const Image& in, int angle, const Options& o = {}) {
  cCollaborationDictionary bus;
  ImageSource src(&bus, in, o.deliver);
  src.maxBlock = o.maxBlock;
  Trotate90 stage(&bus, 0);
  stage.rotate(static_cast<short>(angle));
  if (o.spool) stage.memoryLimit(1);
  stage.spoolSizes(o.staging, o.tile, o.block);
  Result r;
  // Spool statistics are read before term removes the spool.
  struct Peek : vxtest::CollectingSink {
    Peek(cCollaborationDictionary* d, Trotate90* s, Result* r) : vxtest::CollectingSink(d), stage(s), res(r) {}
    int postGetImage(int* lines, Tbuffer* buffer) override {
      // Each block overwrites the figures of the one before, so the last block leaves the total
      // for the whole run.
      res->spooled = stage->spooled();
      res->spoolBytesRead = stage->spool().bytesRead();
      return vxtest::CollectingSink::postGetImage(lines, buffer);
    }
    Trotate90* stage;
    Result* res;
  } sink(&bus, &stage, &r);
  stage.connectInput(&src);
  sink.connectInput(&stage);
  r.run.pull = vxtest::pullChain(&sink, o.pull);
  // The map is read after the pull has closed the chain, so this needs an output size that
  // outlives term.
  r.run.width = stage.getOutputMap()->m_width;
  r.run.heightAfterTerm = stage.getOutputMap()->m_height;
  r.run.rows = sink.rows;
  r.run.height = static_cast<int>(sink.rows.size());
  return r;
}

// Counts the entries whose name begins with the spool files' prefix; rfind with position 0 matches
// at the start only. A folder that cannot be opened counts as 0.
int spoolFilesIn(const std::string& folder) {
  int n = 0;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name).rfind("zqg", 0) == 0) ++n;
    closedir(d);
  }
  return n;
}

}  // namespace

TEST(Trotate90, AngleIsFoldedIntoQuarterTurns) {
  // The angle is cut toward zero to a quarter turn and wrapped into 0 to 270. So -45 gives 0,
  // where wrapping to 315 first and then cutting would give 270, and -450 gives 270.
  struct {
    short in;
    int out;
  } cases[] = {{0, 0},  {90, 90}, {180, 180}, {270, 270}, {360, 0},    {-360, 0}, {-90, 270},
               {45, 0}, {-45, 0}, {135, 90},  {450, 90},  {-450, 270}, {720, 0},  {-180, 180}};
  // Setting and reading the angle needs neither a bus nor an input.
  Trotate90 stage(nullptr, 0);
  EXPECT_STREQ(stage.name(), "Trotate90");
  for (auto c : cases) {
    stage.rotate(c.in);
    EXPECT_EQ(stage.angle(), c.out) << c.in;
  }
}

TEST(Trotate90, ThreeByThreeMappings) {
  // Input samples 1..9 row by row: a b c / d e f / g h i.
  Image in(3, 3, 1);
  for (int i = 0; i < 9; ++i) in.data[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(i + 1);
  struct {
    int angle;
    std::vector<std::uint16_t> want;
  } cases[] = {
      {90, {7, 4, 1, 8, 5, 2, 9, 6, 3}},  // bottom-left input pixel at the top left
      {180, {9, 8, 7, 6, 5, 4, 3, 2, 1}},
      {270, {3, 6, 9, 2, 5, 8, 1, 4, 7}},
  };
  for (auto& c : cases) {
    for (bool spool : {false, true}) {
      Options o;
      o.spool = spool;
      auto r = rotateImage(in, c.angle, o);
      ASSERT_EQ(r.run.pull.code, 0);
      // Makes sure that the intended path ran; otherwise the spool case could pass by way of
      // memory.
      EXPECT_EQ(r.spooled, spool);
      EXPECT_EQ(r.run.image(1).data, c.want) << c.angle << (spool ? " spool" : " memory");
    }
  }
}

TEST(Trotate90, MemoryAndSpoolGiveTheSameTurnedImage) {
  // Non-square images, grey and colour (and four samples), with the spool's
  // staging blocks, tiles and output blocks far smaller than the image so
  // every tiled path runs several times.
  struct {
    int w, h, samples;
  } sizes[] = {{37, 23, 1}, {23, 37, 3}, {19, 11, 4}, {3, 64, 3}};
  for (auto s : sizes) {
    const Image in = geomtest::noiseImage(s.w, s.h, s.samples, static_cast<std::uint32_t>(s.w * 31 + s.h));
    const int bpr = s.w * s.samples * 2;
    const int outBpr = s.h * s.samples * 2;
    for (int angle : {90, 180, 270}) {
      const Image want = turned(in, angle);
      Options mem;
      // The sink asks for 5 lines and the source gives at most 3, so the stage has to go on
      // reading until its input is complete.
      mem.pull = 5;
      mem.maxBlock = 3;
      auto m = rotateImage(in, angle, mem);
      ASSERT_EQ(m.run.pull.code, 0);
      EXPECT_FALSE(m.spooled);
      EXPECT_EQ(m.run.image(s.samples), want) << s.w << "x" << s.h << " " << angle << " memory";
      // 100 is more than the tallest output of 64 rows, so one pull must run across several output
      // blocks; 1 and 7 stop inside them.
      for (int pull : {1, 7, 100}) {
        Options sp;
        sp.spool = true;
        sp.pull = pull;
        sp.maxBlock = 4;
        // For the 37 x 23 grey image a row has 74 bytes, so staging takes 222 and a tile 370 of
        // the 1702 image bytes. The output block is 276 bytes, six rows of 46 after a quarter
        // turn.
        sp.staging = static_cast<std::size_t>(bpr) * 3;
        sp.tile = static_cast<std::size_t>(bpr) * 5;
        sp.block = static_cast<std::size_t>(outBpr) * 6;
        auto r = rotateImage(in, angle, sp);
        ASSERT_EQ(r.run.pull.code, 0);
        EXPECT_TRUE(r.spooled);
        EXPECT_EQ(r.run.image(s.samples), want) << s.w << "x" << s.h << " " << angle << " spool, pulls of " << pull;
      }
    }
  }
}

TEST(Trotate90, SpoolIsReadInProportionToTheImage) {
  // Pulls of two lines at a time: the spool is read in a bounded number of
  // whole passes, not once per pull. A 180 turn reads each line once.
  const Image in = geomtest::noiseImage(200, 150, 1);
  // One grey image at two bytes a sample, 60000 bytes; three samples a pixel triple it.
  const std::uint64_t spoolBytes = 200ull * 150 * 2;
  for (int angle : {90, 270}) {
    for (int samples : {1, 3}) {
      const Image img = geomtest::noiseImage(200, 150, samples);
      Options o;
      o.spool = true;
      o.pull = 2;
      auto r = rotateImage(img, angle, o);
      ASSERT_EQ(r.run.pull.code, 0);
      EXPECT_EQ(r.run.image(samples), turned(img, angle));
      // Exact equality means that the spool is read once in all. The 200 output rows take 100
      // pulls, so a pass for each pull would read 100 times as much.
      EXPECT_EQ(r.spoolBytesRead, spoolBytes * samples) << angle << " samples " << samples;
    }
  }
  Options o;
  o.spool = true;
  o.pull = 3;
  auto r = rotateImage(in, 180, o);
  EXPECT_EQ(r.spoolBytesRead, spoolBytes);
  EXPECT_EQ(r.run.image(1), turned(in, 180));
}

TEST(Trotate90, ServesBuffersOverOutsideMemory) {
  const Image in = geomtest::noiseImage(13, 9, 3);
  for (int angle : {90, 180}) {
    for (bool spool : {false, true}) {
      cCollaborationDictionary bus;
      ImageSource src(&bus, in);
      Trotate90 stage(&bus, 0);
      stage.rotate(static_cast<short>(angle));
      if (spool) stage.memoryLimit(1);
      int code = -1;
      auto rows = geomtest::pullIntoOutsideMemory(src, stage, 4, &code);
      EXPECT_EQ(code, 0);
      geomtest::Run run;
      run.rows = rows;
      // The helper returns bare rows, so the width that image() needs is set by hand: 13 is kept
      // by a half turn, and 9 is the input's height.
      run.width = angle == 180 ? 13 : 9;
      EXPECT_EQ(run.image(3), turned(in, angle)) << angle << " " << spool;
    }
  }
}

TEST(Trotate90, SpoolOutputBlockShrinksWhenMemoryIsShort) {
  // Memory is short (the image was spooled for that reason): an output
  // block that cannot be had is halved until it can, and the turn still
  // comes out whole.
  struct LimitGuard {
    // The limit belongs to the class and not to one buffer, so it would reach later tests. The
    // destructor clears it even if the run throws.
    ~LimitGuard() { Tbuffer::setByteLimit(0); }
  } guard;
  const Image in = geomtest::noiseImage(40, 30, 1);
  Options o;
  o.spool = true;
  o.pull = 4;
  // Four rows of 80 bytes make 320, so staging and tile stay below the limit and the output block
  // is what has to shrink.
  o.staging = 40 * 2 * 4;
  o.tile = 40 * 2 * 4;
  // 2400 is halved to 1200 and then to 600, the first size below the limit: ten output rows of 60
  // bytes.
  Tbuffer::setByteLimit(1000);  // the whole output block would take 2400 bytes
  auto r = rotateImage(in, 90, o);
  Tbuffer::setByteLimit(0);
  ASSERT_EQ(r.run.pull.code, 0);
  EXPECT_EQ(r.run.image(1), turned(in, 90));
}

TEST(Trotate90, OutputSizeSurvivesTerm) {
  const Image in = geomtest::noiseImage(40, 25, 3);
  auto r = rotateImage(in, 90);
  EXPECT_EQ(r.run.width, 25);
  EXPECT_EQ(r.run.height, 40);
  // The row count above comes from the sink; this figure comes from the stage's map after the
  // chain was closed.
  EXPECT_EQ(r.run.heightAfterTerm, 40);
}

// A quarter turn gives the rows the columns' resolution and the columns the
// rows'; a half turn keeps both.
TEST(Trotate90, QuarterTurnsSwapTheResolutions) {
  for (int angle : {90, 180, 270}) {
    cCollaborationDictionary bus;
    ImageSource src(&bus, geomtest::noiseImage(12, 8, 3));
    src.xRes = 300;
    src.yRes = 2400;
    Trotate90 stage(&bus, 0);
    stage.rotate(static_cast<short>(angle));
    stage.connectInput(&src);
    // The output map is settled by init, so no line is pulled, and the stage is closed by hand
    // below.
    ASSERT_EQ(stage.init(), 0) << angle;
    const bool quarter = angle != 180;
    EXPECT_EQ(stage.getOutputMap()->m_xRes, quarter ? 2400 : 300) << angle;
    EXPECT_EQ(stage.getOutputMap()->m_yRes, quarter ? 300 : 2400) << angle;
    stage.term();
  }
}

TEST(Trotate90, TooNarrowImagesAreRefused) {
  // Both the input and the output width count: 2 x 10 is refused even at 180, where it stays 2
  // wide, and 10 x 2 is refused because a quarter turn makes it 2 wide.
  struct {
    int w, h, angle;
  } cases[] = {{2, 10, 90}, {2, 10, 180}, {10, 2, 90}, {10, 2, 270}};
  for (auto c : cases) {
    auto r = rotateImage(geomtest::noiseImage(c.w, c.h, 1), c.angle);
    EXPECT_EQ(r.run.pull.initCode, 22) << c.w << "x" << c.h << " " << c.angle;
  }
  // A 10 x 2 image turned by 180 keeps its width of 10.
  auto ok = rotateImage(geomtest::noiseImage(10, 2, 1), 180);
  EXPECT_EQ(ok.run.pull.initCode, 0);
}

TEST(Trotate90, PassesThroughAtAngleZero) {
  const Image in = geomtest::noiseImage(9, 5, 3);
  // 360 folds to 0, so the lines must come out as they went in.
  auto r = rotateImage(in, 360);
  EXPECT_EQ(r.run.pull.code, 0);
  EXPECT_EQ(r.run.image(3), in);
}

// Format-2 strips of 8 and 16 bits a sample, grey, colour and four samples,
// turned in memory and through the spool (in both spool layouts), against a
// plain byte-wise turn of the same rows.
TEST(Trotate90, TurnsFormatTwoStripsByTheirSamples) {
  struct Kind {
    int type;
    const char* what;
  } kinds[] = {{13, "8-bit grey, padded rows"}, {20, "8-bit grey"}, {3, "8-bit, four samples"},
               {18, "16-bit grey"},             {9, "16-bit colour"}, {11, "16-bit, four samples"}};
  const int w = 13, h = 7;
  for (const Kind& k : kinds) {
    // The map works out the bytes per pixel and per row for the type, so the rows built below have
    // the length that the source will copy.
    TransformMap map;
    map.m_format = static_cast<IMAGE_FORMAT>(2);
    map.type(static_cast<IMAGE_TYPE>(k.type));
    map.width(w);
    ASSERT_EQ(static_cast<int>(map.m_type), k.type) << k.what;
    const int pb = map.m_bytesPerPixel;
    std::vector<std::vector<unsigned char>> rows(h, std::vector<unsigned char>(map.m_bytesPerRow, 0));
    for (int y = 0; y < h; ++y)
      for (int i = 0; i < w * pb; ++i) rows[y][i] = static_cast<unsigned char>(y * 37 + i * 11 + 5);
    for (int angle : {90, 180, 270}) {
      const bool quarter = angle != 180;
      const int ow = quarter ? h : w, oh = quarter ? w : h;
      // The plain turn: output pixel (x, y) from the input pixel the
      // mapping names.
      std::vector<std::vector<unsigned char>> want(oh, std::vector<unsigned char>(ow * pb));
      for (int y = 0; y < oh; ++y)
        for (int x = 0; x < ow; ++x) {
          // The same mapping as in turned(), but whole pixels of pb bytes are moved, so it serves
          // 8-bit samples as well. At 270, output (0, 0) takes column 13 - 1 - 0 = 12 of row 0.
          const int col = angle == 90 ? y : (angle == 180 ? w - 1 - x : w - 1 - y);
          const int row = angle == 90 ? h - 1 - x : (angle == 180 ? h - 1 - y : x);
          std::memcpy(&want[y][x * pb], &rows[row][col * pb], pb);
        }
      for (int mode : {0, 1, 2}) {  // memory, spool, spool of a document pipe
        cCollaborationDictionary bus;
        vxtest::BusValues values(&bus);
        // Must be on the bus before the chain runs, since it decides how the spool stores its
        // samples.
        if (mode == 2) values.set(CM_PIPELINE_MODE, 1);
        ImageSource src(&bus, static_cast<IMAGE_TYPE>(k.type), w, rows);
        src.maxBlock = 3;
        Trotate90 stage(&bus, 0);
        stage.rotate(static_cast<short>(angle));
        if (mode != 0) stage.memoryLimit(1);
        auto run = geomtest::runStage(src, stage, 4);
        const std::string where = std::string(k.what) + " " + std::to_string(angle) + " mode " + std::to_string(mode);
        ASSERT_EQ(run.pull.code, 0) << where;
        EXPECT_EQ(stage.m_bypass, 0) << where;
        EXPECT_EQ(run.width, ow) << where;
        ASSERT_EQ(run.height, oh) << where;
        // A document spool keeps the high byte of a 16-bit sample only;
        // 8-bit samples come back whole.
        const bool highBytes = mode == 2 && map.m_bytesPerSample == 2;
        for (int y = 0; y < oh; ++y) {
          std::vector<unsigned char> line = want[y];
          // Even offsets hold the low bytes on a little-endian machine, so 0x1234 is expected back
          // as 0x1200.
          if (highBytes)
            for (std::size_t i = 0; i < line.size(); i += 2) line[i] = 0;
          // A row may be longer than its pixels because of padding, so only the pixel bytes are
          // compared.
          ASSERT_GE(run.rows[y].size(), line.size()) << where;
          EXPECT_TRUE(std::equal(line.begin(), line.end(), run.rows[y].begin())) << where << " line " << y;
        }
      }
    }
  }
}

TEST(Trotate90, RefusesFormatTwoLinesItCannotTurn) {
  // 1- and 4-bit pixels share their bytes: such strips are an error, not an
  // unturned image handed on as if turned.
  for (int type : {22, 24, 14}) {
    TransformMap map;
    map.m_format = static_cast<IMAGE_FORMAT>(2);
    map.type(static_cast<IMAGE_TYPE>(type));
    map.width(16);
    std::vector<std::vector<unsigned char>> rows(4, std::vector<unsigned char>(map.m_bytesPerRow, 0xA5));
    for (int angle : {90, 180}) {
      cCollaborationDictionary bus;
      ImageSource src(&bus, static_cast<IMAGE_TYPE>(type), 16, rows);
      Trotate90 stage(&bus, 0);
      stage.rotate(static_cast<short>(angle));
      auto run = geomtest::runStage(src, stage, 2);
      // The refusal comes from init, before any line is pulled, so the sink stays empty.
      EXPECT_EQ(run.pull.initCode, 22) << type << " " << angle;
      EXPECT_EQ(run.height, 0) << type << " " << angle;
    }
  }
  // At angle 0 nothing is turned and any layout passes.
  cCollaborationDictionary bus;
  // Sixteen 1-bit pixels fill exactly these two bytes.
  std::vector<std::vector<unsigned char>> rows(4, std::vector<unsigned char>{0xA5, 0x3C});
  ImageSource src(&bus, static_cast<IMAGE_TYPE>(22), 16, rows);
  // No angle is set here: a new stage stands at 0.
  Trotate90 stage(&bus, 0);
  auto run = geomtest::runStage(src, stage, 2);
  EXPECT_EQ(run.pull.code, 0);
  EXPECT_EQ(run.rows, rows);
}

TEST(Trotate90, ShortInputIsWhiteAlikeInMemoryAndSpool) {
  // The input ends after 7 of 12 lines: the missing rows are white both
  // ways and the output keeps its size.
  const Image in = geomtest::noiseImage(10, 12, 3);
  // The reference is the full image with rows 7 to 11 made white and then turned. At 90 those rows
  // become the five leftmost output columns.
  Image padded = in;
  for (int y = 7; y < 12; ++y)
    for (int x = 0; x < 10; ++x)
      for (int c = 0; c < 3; ++c) padded.at(x, y, c) = 65535;
  for (int angle : {90, 180}) {
    Options mem;
    mem.deliver = 7;
    Options sp = mem;
    sp.spool = true;
    auto m = rotateImage(in, angle, mem);
    auto s = rotateImage(in, angle, sp);
    EXPECT_EQ(m.run.image(3), turned(padded, angle)) << angle;
    EXPECT_EQ(s.run.image(3), turned(padded, angle)) << angle;
  }
}

TEST(Trotate90, InputErrorsAreReturned) {
  cCollaborationDictionary bus;
  for (bool spool : {false, true}) {
    ImageSource src(&bus, geomtest::noiseImage(10, 12, 1));
    src.maxBlock = 2;
    // Calls are counted from 0, so the third one fails, after two blocks of 2 lines have been
    // delivered.
    src.failAtCall = 2;
    Trotate90 stage(&bus, 0);
    stage.rotate(90);
    if (spool) stage.memoryLimit(1);
    auto run = geomtest::runStage(src, stage, 4);
    EXPECT_EQ(run.pull.code, 21) << spool;
    // The first output row at 90 needs the last input line, so nothing can come out before the
    // input is complete.
    EXPECT_EQ(run.height, 0);
  }
}

TEST(Trotate90, SpoolFileIsPrivateAndRemovedAfterTerm) {
  const std::string root = vxtest::tempRoot();
  // Files already in the folder are counted first, so the test compares against them and not
  // against zero.
  const int before = spoolFilesIn(root);
  cCollaborationDictionary bus;
  ImageSource src(&bus, geomtest::noiseImage(20, 10, 1));
  Trotate90 stage(&bus, 0);
  stage.rotate(270);
  stage.memoryLimit(1);
  vxtest::CollectingSink sink(&bus);
  stage.connectInput(&src);
  sink.connectInput(&stage);
  // The chain is driven step by step because the spool file has to be examined between the first
  // pull and term.
  ASSERT_EQ(sink.init(), 0);
  Tbuffer buf(sink.getOutputMap());
  ASSERT_TRUE(buf.resize(4));
  int lines = 4;
  ASSERT_EQ(sink.getImage(&lines, &buf), 0);
  ASSERT_TRUE(stage.spooled());
  const std::string name = stage.spool().fileName();
  EXPECT_EQ(name.rfind(root, 0), 0u) << name;
  EXPECT_NE(name.find("/zqg"), std::string::npos) << name;
  struct stat st {};
  // lstat does not follow links, so a symbolic link under this name would fail the regular file
  // check.
  ASSERT_EQ(lstat(name.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  // Only the owner may read or write the file.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // All 400 bytes of the image are in the file after the first pull, although only four rows were
  // asked for.
  EXPECT_EQ(st.st_size, 20 * 10 * 2);
  EXPECT_EQ(sink.term(), 0);
  // The name must be gone now, so lstat has to fail.
  EXPECT_NE(lstat(name.c_str(), &st), 0);
  EXPECT_EQ(spoolFilesIn(root), before);
}

TEST(Trotate90, DocumentSpoolKeepsTheHighBytes) {
  // In document pipes the spool keeps one byte a sample, as the image cache
  // does for documents.
  cCollaborationDictionary bus;
  vxtest::BusValues values(&bus);
  values.set(CM_PIPELINE_MODE, 1);
  const Image in = geomtest::noiseImage(6, 5, 1);
  ImageSource src(&bus, in);
  Trotate90 stage(&bus, 0);
  stage.rotate(180);
  stage.memoryLimit(1);
  auto run = geomtest::runStage(src, stage, 2);
  ASSERT_EQ(run.pull.code, 0);
  Image want = turned(in, 180);
  // The spool drops the low byte of each sample, and it comes back as 0.
  for (auto& v : want.data) v = static_cast<std::uint16_t>(v & 0xFF00);
  EXPECT_EQ(run.image(1), want);
}

TEST(Trotate90, RotationRequestsOfAdapterAndFeeder) {
  cCollaborationDictionary bus;
  vxtest::BusValues values(&bus);
  Trotate90 stage(&bus, 0);
  values.set(CM_XPA_ROTATION, 180);
  values.set(CM_ADF_ROTATION, 90);
  // The angles alone change nothing; each request counts only once its switches are set.
  EXPECT_EQ(stage.GetXPARotation(), 0);
  EXPECT_EQ(stage.GetADFRotation(), 0);
  values.set(CM_SCANNER_USE_XPA, 1);
  values.set(CM_ADF_SCANNER, 1);
  EXPECT_EQ(stage.GetXPARotation(), 180);
  // The feeder needs a second switch, so its answer stays 0 until CM_APPLY_ADF_ROTATION is set as
  // well.
  EXPECT_EQ(stage.GetADFRotation(), 0);
  values.set(CM_APPLY_ADF_ROTATION, 1);
  EXPECT_EQ(stage.GetADFRotation(), 90);
}

TEST(Trotate90, PixelQueriesFollowTheTurn) {
  const Image in = geomtest::noiseImage(5, 4, 3);
  for (int angle : {0, 90, 180, 270}) {
    cCollaborationDictionary bus;
    ImageSource src(&bus, in);
    Trotate90 stage(&bus, 0);
    stage.rotate(static_cast<short>(angle));
    auto run = geomtest::runStage(src, stage, 4);
    // turned() has no case for angle 0, so the input itself is the reference there.
    const Image out = angle == 0 ? in : turned(in, angle);
    for (int y = 0; y < out.height; ++y)
      for (int x = 0; x < out.width; ++x) {
        Tpixel p{};
        p.x = x;
        p.y = y;
        // The query is made in output coordinates after the run has ended. The stage must
        // translate them for the source and then put the caller's x and y back.
        ASSERT_EQ(stage.getPixel(p), 1) << angle << " " << x << "," << y;
        EXPECT_EQ(p.x, x);
        EXPECT_EQ(p.y, y);
        for (int c = 0; c < 3; ++c) EXPECT_EQ(p.result[c], out.at(x, y, c)) << angle << " " << x << "," << y;
      }
  }
  // Without an input there is nobody to ask, so the query answers 0.
  Trotate90 alone(nullptr, 0);
  Tpixel p{};
  EXPECT_EQ(alone.getPixel(p), 0);
}
