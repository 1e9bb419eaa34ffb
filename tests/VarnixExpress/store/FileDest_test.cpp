// The file, bitmap and image-writer destinations.
#include <vector>

#include "VarnixExpress/dib/DibFileForm.h"
#include "VarnixExpress/output/Tconv8.h"
#include "VarnixExpress/store/FileDest.h"
#include "tests/VarnixExpress/store/StoreTestUtil.h"

using vxtest::BusValues;
using vxtest::pullChain;
using vxtest::SyntheticSource;

namespace {

// Drives the pipeline's end points with a synthetic source: a sink is connected to its input,
// pullChain draws the image through it in blocks of a given number of lines, and the result is
// compared with rows generated again from the same pattern. Sources, sinks and listeners of a test
// share one collaboration dictionary, which carries the settings and the progress messages between
// them. The bitmap tests look straight into the pixel memory, where the rows are stored bottom-up.
IMAGE_TYPE T(int t) { return static_cast<IMAGE_TYPE>(t); }

// A bitmap with pixels, as the preview and print destinations supply.
class TestDib : public CDibBase {
 public:
  explicit TestDib(const TransformMap& map) {
    // Has to come first: the size of the pixel memory is worked out from the header this call
    // fills in.
    InitInfo(map, &m_header, nullptr, nullptr);
    m_bits.assign(static_cast<std::size_t>(BytesPerLine()) * static_cast<std::size_t>(m_header.biHeight), 0);
  }
  // The vector is sized once in the constructor and not resized later, so this pointer stays valid
  // as long as the object does.
  unsigned char* GetBits() override { return m_bits.data(); }
  BITMAPINFOHEADER* GetBitmapInfoHeader() override { return &m_header; }
  RGBQUAD* GetColorTable() override { return nullptr; }
  std::vector<unsigned char> m_bits;

 private:
  BITMAPINFOHEADER m_header{};
};

class DibSink : public TDibDest {
 public:
  // The bitmap is borrowed, not owned, so it has to outlive the sink; the tests declare it first.
  DibSink(cCollaborationDictionary* dict, TestDib* dib) : TDibDest(dict), m_dib(dib) {}
  CDibBase* GetDib() override { return m_dib; }

 private:
  TestDib* m_dib;
};

// Counts the progress posts and the line count at each.
class ProgressListener : public cCollaborator {
 public:
  ProgressListener(cCollaborationDictionary* dict, TImageIOFile* file) : cCollaborator(dict), m_file(file) {
    CoSubscribe(CM_THERMOMETER_UPDATE);
  }
  // Reads the line count while the message is being handled, so each entry is the number of lines
  // delivered when that post was made.
  void CoReceiveMessage(COLLAB_MSG m) override {
    if (m == CM_THERMOMETER_UPDATE) at.push_back(m_file->linesDelivered());
  }
  std::vector<int> at;

 private:
  TImageIOFile* m_file;
};

}  // namespace

TEST(FileDest, NamesFlagsAndFileName) {
  cCollaborationDictionary dict;
  TFile f(&dict);
  EXPECT_STREQ(f.name(), "TFile");
  EXPECT_EQ(f.enabled(), 0);
  EXPECT_EQ(static_cast<int>(f.wantsFormat()), 2);
  EXPECT_EQ(f.enable(1), 1);
  EXPECT_TRUE(f.fileName().empty());
  TfileName n;
  n = L"/out/scan.tif";
  f.fileName(n);
  EXPECT_EQ(f.fileName().name(), L"/out/scan.tif");
  // Setting the name carries the 16-bit copy along with the wide text.
  EXPECT_EQ(f.fileName().charNameCopy()[1], 'o');
  TImageIOFile io(&dict);
  EXPECT_STREQ(io.name(), "TImageIOFile");
  EXPECT_EQ(io.enabled(), 0);
  TestDib dib(storetest::makeMap(1, 2, 2));
  DibSink d(&dict, &dib);
  EXPECT_STREQ(d.name(), "TDibDest");
  EXPECT_EQ(static_cast<int>(d.wantsFormat()), 4);
}

TEST(FileDest, ImageWriterFormatFollowsThePixelDepth) {
  struct Case {
    int set, depth, deep, want;
  };
  // Format 2 is the one that gets resolved: it becomes 10 when the depth is above 8 and deep
  // pixels are enabled, otherwise 4. So 12 bits with deep on gives 10, and 16 bits with deep off
  // gives 4. Formats 9 and 3 were set explicitly and come back unchanged.
  const Case cases[] = {{2, 8, 1, 4}, {2, 16, 1, 10}, {2, 16, 0, 4}, {2, 12, 1, 10}, {9, 16, 1, 9}, {3, 8, 0, 3}};
  for (const Case& c : cases) {
    cCollaborationDictionary dict;
    BusValues bus(&dict);
    bus.set(CM_MAX_PIXEL_DEPTH, c.depth);
    bus.set(CM_DEEP_PIXEL_ENABLE, c.deep);
    TImageIOFile io(&dict);
    io.wantsFormat(static_cast<IMAGE_FORMAT>(c.set));
    EXPECT_EQ(static_cast<int>(io.wantsFormat()), c.want) << c.set << " " << c.depth << " " << c.deep;
  }
}

TEST(FileDest, ImageWriterPostsProgressSteps) {
  struct Case {
    // The step is 262144 divided by the bytes in a row, so 262144 / 6000 gives 43. The height
    // limits it too: rows of 10 bytes would allow 26214 lines, but the 1000-line image gets 200, a
    // fifth of its height.
    int type, width, height, block, step;
    std::vector<int> firstPosts;
    // Posts come at the first block end on or past a multiple of the step, not a step after the
    // last post. With step 200 and blocks of 30 that is 210, 420, 600, 810; counting on from 420
    // would give 630. The final line posts as well, once: 3000 lines at step 43 make 69 posts plus
    // the one at 3000.
    int posts;
  };
  // RGB 8-bit: 2000 pixels are 6000 bytes a row.
  const Case cases[] = {
      {0, 2000, 3000, 1, 43, {43, 86, 129}, 3000 / 43 + 1},
      {0, 2000, 3000, 100, 43, {100, 200, 300}, 30},  // every block crosses a step
      {12, 10, 4, 1, 2, {2, 4}, 2},                   // a step is at least 2
      {12, 100000, 50, 7, 2, {7, 14}, 8},             // 262144 / 100000 = 2
      {12, 10, 1000, 30, 200, {210, 420, 600, 810, 1000}, 5},
  };
  for (const Case& c : cases) {
    cCollaborationDictionary dict;
    SyntheticSource::Config cfg;
    cfg.type = T(c.type);
    cfg.width = c.width;
    cfg.height = c.height;
    SyntheticSource src(&dict, cfg);
    TImageIOFile io(&dict);
    io.connectInput(&src);
    // Has to exist before the pull, on the same dictionary, or the first posts would be missed.
    ProgressListener listener(&dict, &io);
    ASSERT_EQ(pullChain(&io, c.block).code, 0);
    EXPECT_EQ(io.progressStep(), c.step) << c.height;
    // Guards the indexing in the loop below when fewer posts arrive than expected.
    ASSERT_GE(listener.at.size(), c.firstPosts.size());
    for (std::size_t i = 0; i < c.firstPosts.size(); ++i) EXPECT_EQ(listener.at[i], c.firstPosts[i]) << c.height;
    EXPECT_EQ(static_cast<int>(listener.at.size()), c.posts) << c.height;
    EXPECT_EQ(listener.at.back(), c.height);
  }
}

// Line 0 of the image lands in the DIB's top row, stored last in memory.
TEST(FileDest, DibRowsFillBottomUp) {
  cCollaborationDictionary dict;
  SyntheticSource::Config cfg;
  cfg.type = T(1);  // RGB 8-bit, padded rows
  cfg.width = 5;
  cfg.height = 10;
  SyntheticSource src(&dict, cfg);
  TestDib dib(storetest::makeMap(1, 5, 10));
  // 5 pixels of 3 bytes are 15, padded to the 4-byte boundary that bitmap rows need.
  ASSERT_EQ(dib.BytesPerLine(), 16);
  DibSink sink(&dict, &dib);
  sink.connectInput(&src);
  // Blocks of 3 do not divide 10 lines evenly, so the last block has a single line.
  ASSERT_EQ(pullChain(&sink, 3).code, 0);
  EXPECT_EQ(sink.linesDelivered(), 10);
  for (int y = 0; y < 10; ++y) {
    const std::vector<unsigned char> row = vxtest::syntheticRow(*src.getOutputMap(), cfg.pattern, y);
    const unsigned char* stored = dib.m_bits.data() + static_cast<std::size_t>(9 - y) * 16;
    EXPECT_EQ(std::vector<unsigned char>(stored, stored + 16), row) << y;
  }

  // The file form of the filled bitmap is read back by an outside reader.
  BITMAPFILEHEADER fh{};
  BITMAPINFOHEADER ih{};
  dib.InitInfo(storetest::makeMap(1, 5, 10), &fh, &ih, nullptr, nullptr);
  std::vector<unsigned char> top(10 * 16);
  // Copies the rows in image order, as GetLine(0) is the top row although it is last in memory.
  for (int y = 0; y < 10; ++y) std::memcpy(&top[y * 16], dib.GetLine(y), 16);
  const std::vector<std::uint8_t> bmp = vxdib::buildBmp(fh, ih, nullptr, 0, top.data(), 16, top.size());
  ASSERT_FALSE(bmp.empty());
  const std::string dir = vxtest::makeTempDir("dib");
  const std::string path = dir + "rows.bmp";
  vxtest::writeFile(path, std::string(bmp.begin(), bmp.end()));
  std::string out;
  const int rc = vxtest::runCommand(
      "/usr/bin/python3 -c \"import sys; from PIL import Image; im=Image.open(sys.argv[1]).convert('RGB'); "
      "print(im.size, im.getpixel((0,0)), im.getpixel((4,9)))\" '" + path + "'", &out);
  EXPECT_EQ(rc, 0) << out;
  // After a failed command the output is not the pixel line, so there is nothing to compare.
  if (rc == 0) {
    const std::vector<unsigned char> r0 = vxtest::syntheticRow(*src.getOutputMap(), cfg.pattern, 0);
    const std::vector<unsigned char> r9 = vxtest::syntheticRow(*src.getOutputMap(), cfg.pattern, 9);
    // Bitmap pixels are blue, green, red in memory.
    char want[128];
    // Pixel (4, 9) is the fifth in its row and starts at byte 4 * 3 = 12. Reading bytes 14, 13, 12
    // turns the stored order into red, green, blue.
    std::snprintf(want, sizeof want, "(5, 10) (%d, %d, %d) (%d, %d, %d)", r0[2], r0[1], r0[0], r9[14], r9[13], r9[12]);
    EXPECT_EQ(out.substr(0, out.find('\n')), want);
  }
  unlink(path.c_str());
}

TEST(FileDest, DibRowsNeverOverrunTheBitmap) {
  cCollaborationDictionary dict;
  SyntheticSource::Config cfg;
  cfg.type = T(1);
  cfg.width = 9;   // rows of 28 bytes
  cfg.height = 6;  // more lines than the bitmap holds
  SyntheticSource src(&dict, cfg);
  TestDib dib(storetest::makeMap(1, 4, 3));  // rows of 12 bytes, 3 of them
  DibSink sink(&dict, &dib);
  sink.connectInput(&src);
  // The first block of 4 lines is already more than the bitmap's 3 rows, so the limit has to hold
  // inside a block and not only between blocks.
  ASSERT_EQ(pullChain(&sink, 4).code, 0);
  EXPECT_EQ(sink.linesDelivered(), 3);
  const std::vector<unsigned char> row0 = vxtest::syntheticRow(*src.getOutputMap(), cfg.pattern, 0);
  EXPECT_EQ(std::memcmp(dib.m_bits.data() + 24, row0.data(), 12), 0);
}

// The 8-bit conversion hands a bitmap destination its padded rows.
TEST(FileDest, ConversionDeliversBitmapRowsToADibDest) {
  cCollaborationDictionary dict;
  SyntheticSource::Config cfg;
  cfg.type = T(9);
  cfg.width = 5;
  cfg.height = 4;
  SyntheticSource src(&dict, cfg);
  Tconv8 conv(&dict);
  TestDib dib(storetest::makeMap(1, 5, 4));
  DibSink sink(&dict, &dib);
  conv.connectInput(&src);
  sink.connectInput(&conv);
  ASSERT_EQ(pullChain(&sink, 4).code, 0);
  // The test does not set this format on the conversion: 4 is what the bitmap destination asks for
  // through wantsFormat.
  EXPECT_EQ(static_cast<int>(conv.format()), 4);
  // Three 8-bit samples for each of 5 pixels make 15 bytes, padded to 16 so that the rows match
  // the bitmap's own.
  EXPECT_EQ(conv.getOutputMap()->m_bytesPerRow, 16);
  EXPECT_EQ(sink.linesDelivered(), 4);
}
