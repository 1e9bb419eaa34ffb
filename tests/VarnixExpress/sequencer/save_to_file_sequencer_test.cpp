// Saving an image to a BMP file in one sequence() call: the file's layout
// (judged by ImageMagick), the rows a short chain still yields, and what an
// earlier file of the same name keeps when a save is cancelled or fails.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "VarnixExpress/dib/ThtPalette.h"
#include "VarnixExpress/foundation/CollabMessages.h"
#include "VarnixExpress/pipes/cScannerPrintPipe.h"
#include "VarnixExpress/sequencer/TsaveToFileSequencer.h"
#include "tests/support/SyntheticStages.h"
#include "tests/support/TestEnv.h"

namespace {

// 16-bit red, green, blue samples.
struct Rgb16 {
  std::uint16_t r, g, b;
};

// A 16-bit colour stored level delivering `deliver` of its `height` lines:
// its left half one colour, its right half another.
class StoredSource : public TransformSW {
 public:
  StoredSource(cCollaborationDictionary* dict, int width, int height, int deliver, Rgb16 left = {0x6060, 0x6060, 0x6060},
               Rgb16 right = {0x6060, 0x6060, 0x6060})
      : TransformSW(dict), m_w(width), m_h(height), m_deliver(deliver), m_left(left), m_right(right) {
    WhoAmI("StoredSource");
  }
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
    const int n = std::max(0, std::min({*lines, m_deliver - m_next, buffer->lines()}));
    for (int i = 0; i < n; ++i) {
      if (m_rising) {
        std::memset(buffer->data() + static_cast<std::size_t>(i) * buffer->bytesPerRow(), 0x10 + 0x20 * (m_next + i),
                    static_cast<std::size_t>(m_w) * 6);
        continue;
      }
      auto* row = reinterpret_cast<std::uint16_t*>(buffer->data() + static_cast<std::size_t>(i) * buffer->bytesPerRow());
      for (int x = 0; x < m_w; ++x) {
        const Rgb16& c = x < m_w / 2 ? m_left : m_right;
        row[3 * x] = c.r;
        row[3 * x + 1] = c.g;
        row[3 * x + 2] = c.b;
      }
    }
    m_next += n;
    *lines = n;
    return 0;
  }
  int term() override { return 0; }
  TransformMap* getOutputMap() override { return &m_outMap; }
  // Each line a shade lighter than the one above it.
  bool m_rising = false;

 private:
  int m_w, m_h, m_deliver, m_next = 0;
  Rgb16 m_left, m_right;
};

// Stands for the image record: hands out the stored image when it has one.
class Record : public cCollaborator {
 public:
  Record(cCollaborationDictionary* dict, int id) : cCollaborator(dict), m_id(id) {
    CoPublish(CM_BUFFER_AS_SOURCE, id);
  }
  ~Record() { CoUnPublish(CM_BUFFER_AS_SOURCE, m_id); }
  CoValue CoPublisherGetBufferValue(COLLAB_MSG, IM_BUFFER_TYPE, IM_RESLEVEL, int) override {
    if (!has) return 0;
    auto* source = new StoredSource(CoMyDictionary(), w, h, deliver, left, right);
    source->m_rising = rising;
    return reinterpret_cast<CoValue>(static_cast<Transform*>(source));
  }
  bool has = true;
  bool rising = false;
  int w = 7, h = 20, deliver = 20;
  Rgb16 left{0x6060, 0x6060, 0x6060}, right{0x6060, 0x6060, 0x6060};

 private:
  int m_id;
};

class SaveToFile : public ::testing::Test {
 protected:
  void SetUp() override {
    for (COLLAB_MSG m : {CM_ERROR_CODE, CM_CANCEL_STATE, CM_ACTIVITY_STATE, CM_DEEP_PIXEL_ENABLE, CM_PIPELINE_MODE,
                         CM_SCANNER_PROGRESS_ACTIVE})
      values.set(m, 0);
    values.set(CM_MEDIA_TYPE, 18);
    values.set(CM_BLACK_IS_ZERO, 1);
    values.set(CM_SCANNER_HAS_COLOR, 1);
    values.set(CM_FINAL_RESOLUTION, 300);
    dir = vxtest::makeTempDir("save");
  }
  void TearDown() override { dict.deleteTree(dict.root()); }
  void sizeRect(int w, int h) {
    rect[0] = 0;
    rect[1] = 0;
    rect[2] = h;
    rect[3] = w;
    values.set(CM_FINAL_SIZE_RECT, reinterpret_cast<CoValue>(rect));
  }
  int save(cScannerPipe& pipe, const std::string& path) {
    TfileName name(vxstore::widenText(path).c_str());
    TsaveToFileSequencer seq(&dict, 1, &pipe, FullRes, name, 0);
    const int r = seq.sequence();
    EXPECT_EQ(seq.state(), r == 1 ? Tsequencer::Ready : Tsequencer::FinishedWorking);
    return r;
  }
  std::string identify(const std::string& path) {
    std::string out;
    EXPECT_EQ(vxtest::runCommand("identify -format '%w %h %z %[type] %[colors]' '" + path + "'", &out), 0) << out;
    return out;
  }
  cCollaborationDictionary dict;
  vxtest::BusValues values{&dict};
  std::int32_t rect[4] = {0, 0, 0, 0};
  std::string dir;
};

// 7 pixels of 24 bits take 21 bytes, padded to 24 (the scaler needs at
// least 5 pixels each way).
TEST_F(SaveToFile, ColourImageRowsArePaddedToFourBytes) {
  cScannerPrintPipe pipe(&dict, 1, 0);
  values.CoPutValue(CM_IMAGE_TYPE, 3, 1);
  Record record(&dict, 1);
  sizeRect(7, 20);
  const std::string path = dir + "/scan.bmp";
  ASSERT_EQ(save(pipe, path), 0);
  const std::string bytes = vxtest::readFile(path);
  ASSERT_EQ(bytes.size(), 54u + 24u * 20u);
  EXPECT_EQ(bytes.substr(0, 2), "BM");
  EXPECT_EQ(static_cast<unsigned char>(bytes[10]), 54);
  EXPECT_EQ(static_cast<unsigned char>(bytes[28]), 24);
  // 300 dpi in pixels per metre.
  EXPECT_EQ(static_cast<unsigned char>(bytes[38]) | (static_cast<unsigned char>(bytes[39]) << 8), 11811);
  EXPECT_EQ(identify(path).substr(0, 7), "7 20 8 ");
  struct stat st{};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0002, 0u);  // never world-writable under the usual umask
  EXPECT_EQ(pipe.head(), nullptr);
}

TEST_F(SaveToFile, GreyImageGetsItsColourTable) {
  cScannerPrintPipe pipe(&dict, 1, 0);
  values.CoPutValue(CM_IMAGE_TYPE, 2, 1);
  Record record(&dict, 1);
  record.w = 5;
  record.h = record.deliver = 7;
  sizeRect(5, 7);
  const std::string path = dir + "/grey.bmp";
  ASSERT_EQ(save(pipe, path), 0);
  const std::string bytes = vxtest::readFile(path);
  ASSERT_GE(bytes.size(), 54u);
  const int bpp = static_cast<unsigned char>(bytes[28]);
  ASSERT_LE(bpp, 8);
  const unsigned offset = 54u + 4u * (1u << bpp);
  EXPECT_EQ(static_cast<unsigned char>(bytes[10]) | (static_cast<unsigned char>(bytes[11]) << 8), offset);
  const unsigned stride = ((5u * bpp + 31u) / 32u) * 4u;
  EXPECT_EQ(bytes.size(), offset + stride * 7u);
  const std::string info = identify(path);
  EXPECT_EQ(info.substr(0, 4), "5 7 ") << info;
  EXPECT_NE(info.find("Gray"), std::string::npos) << info;
}

// Every image type the save chain offers, from a coloured image (red left,
// blue right): ImageMagick's type and the colours of known pixels. The
// palette type keeps its colours through the palette diffusion put on the
// output map; only grey types get a grey ramp.
TEST_F(SaveToFile, EveryImageTypeKeepsItsColours) {
  // ImageMagick calls any image of few colours a palette image; its class
  // tells whether the file has a colour table.
  struct Case {
    int imageType;
    int palette;  // kind of palette for type 4: 1 system, 2 web
    int bpp;
    const char* type;  // as identify -verbose names it
    const char* klass;
    const char* left;  // pixel colours as ImageMagick prints them
    const char* right;
  } cases[] = {
      {0, 1, 1, "Bilevel", "PseudoClass", "srgb(0,0,0)", "srgb(0,0,0)"},
      {1, 1, 1, "Bilevel", "PseudoClass", "srgb(0,0,0)", "srgb(0,0,0)"},
      {2, 1, 8, "Grayscale", "PseudoClass", "srgb(76,76,76)", "srgb(28,28,28)"},
      {3, 1, 24, "Palette", "DirectClass", "srgb(255,0,0)", "srgb(0,0,255)"},
      {4, 1, 8, "Palette", "PseudoClass", "srgb(255,0,0)", "srgb(0,0,255)"},
      {4, 2, 8, "Palette", "PseudoClass", "srgb(255,0,0)", "srgb(0,0,255)"},
  };
  cScannerPrintPipe pipe(&dict, 1, 0);
  Record record(&dict, 1);
  record.w = 8;
  record.h = record.deliver = 6;
  record.left = {65535, 0, 0};
  record.right = {0, 0, 65535};
  sizeRect(8, 6);
  values.set(CM_SATURATION, DoubleToFix(1.0));
  values.set(CM_BLACK_WHITE_THRESHOLD, 110 * 256);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.imageType * 10 + c.palette);
    values.set(CM_PALETTE_TYPE, c.palette);
    values.CoPutValue(CM_IMAGE_TYPE, c.imageType, 1);
    const std::string path = dir + "/type" + std::to_string(c.imageType) + "-" + std::to_string(c.palette) + ".bmp";
    ASSERT_EQ(save(pipe, path), 0);
    const std::string bytes = vxtest::readFile(path);
    ASSERT_GE(bytes.size(), 54u);
    EXPECT_EQ(static_cast<unsigned char>(bytes[28]), c.bpp);
    std::string verbose;
    ASSERT_EQ(vxtest::runCommand("identify -verbose '" + path + "'", &verbose), 0) << verbose;
    EXPECT_NE(verbose.find(std::string("  Type: ") + c.type + "\n"), std::string::npos) << verbose;
    EXPECT_NE(verbose.find(std::string("  Class: ") + c.klass + "\n"), std::string::npos) << verbose;
    std::string pixels;
    ASSERT_EQ(vxtest::runCommand("identify -format '%[pixel:p{0,2}] %[pixel:p{7,2}]' '" + path + "'", &pixels), 0);
    EXPECT_EQ(pixels, std::string(c.left) + " " + c.right);
  }
}

// A 16-bit final image keeps its 16-bit samples: 48 bits per pixel, three
// little-endian samples blue first, colour and grey alike.
TEST_F(SaveToFile, DeepImagesKeepTheirSixteenBitSamples) {
  cScannerPrintPipe pipe(&dict, 1, 0);
  Record record(&dict, 1);
  record.w = 6;
  record.h = record.deliver = 5;
  record.left = {50000, 1000, 300};
  record.right = {12345, 23456, 34567};
  sizeRect(6, 5);
  values.set(CM_SATURATION, DoubleToFix(1.0));
  values.set(CM_DEEP_PIXEL_ENABLE, 1);
  values.set(CM_MAX_PIXEL_DEPTH, 16);
  for (int type : {3, 2}) {
    SCOPED_TRACE(type);
    values.CoPutValue(CM_IMAGE_TYPE, type, 1);
    const std::string path = dir + "/deep" + std::to_string(type) + ".bmp";
    ASSERT_EQ(save(pipe, path), 0);
    const std::string bytes = vxtest::readFile(path);
    ASSERT_GE(bytes.size(), 54u);
    auto u16 = [&](std::size_t at) {
      return static_cast<unsigned>(static_cast<unsigned char>(bytes[at]) | (static_cast<unsigned char>(bytes[at + 1]) << 8));
    };
    EXPECT_EQ(u16(28), 48u);
    EXPECT_EQ(u16(10), 54u);
    ASSERT_EQ(bytes.size(), 54u + 6u * 6u * 5u);
    // The bottom row is stored first; blue, green, red.
    std::vector<unsigned> samples;
    for (int x : {0, 5})
      for (int c = 0; c < 3; ++c) samples.push_back(u16(54 + 6u * x + 2u * c));
    if (type == 3) {
      EXPECT_EQ(samples, (std::vector<unsigned>{300, 1000, 50000, 34567, 23456, 12345}));
    } else {
      // Grey: 0.3 R + 0.59 G + 0.11 B, the same in all three places.
      const unsigned left = static_cast<unsigned>(0.3 * 50000 + 0.59 * 1000 + 0.11 * 300 + 0.5);
      const unsigned right = static_cast<unsigned>(0.3 * 12345 + 0.59 * 23456 + 0.11 * 34567 + 0.5);
      EXPECT_EQ(samples, (std::vector<unsigned>{left, left, left, right, right, right}));
    }
  }
}

// A palette that does not fit the output fails the save before any file is
// made: the earlier file stays, no temporary is left.
TEST_F(SaveToFile, PaletteThatDoesNotFitFailsTheSave) {
  cScannerPrintPipe pipe(&dict, 1, 0);
  Record record(&dict, 1);
  record.w = 8;
  record.h = record.deliver = 6;
  record.left = {65535, 0, 0};
  sizeRect(8, 6);
  values.set(CM_SATURATION, DoubleToFix(1.0));
  values.set(CM_PALETTE_TYPE, 4);
  values.CoPutValue(CM_IMAGE_TYPE, 4, 1);
  ThtPalette custom;
  custom.setWebPalette();
  custom.m_entries[3].index = 300;  // no such place in an 8-bit table
  values.CoPutValue(CM_CUSTOM_PALETTE, reinterpret_cast<CoValue>(&custom), 1);
  const std::string path = dir + "/palette.bmp";
  vxtest::writeFile(path, "earlier");
  EXPECT_EQ(save(pipe, path), kSaveBadColourTable);
  EXPECT_EQ(vxtest::readFile(path), "earlier");
  std::string listing;
  vxtest::runCommand("ls -A '" + dir + "'", &listing);
  EXPECT_EQ(listing, "palette.bmp\n");
}

TEST_F(SaveToFile, ShortChainStillYieldsEveryRow) {
  cScannerPrintPipe pipe(&dict, 1, 0);
  values.CoPutValue(CM_IMAGE_TYPE, 3, 1);
  Record record(&dict, 1);
  record.deliver = 10;
  sizeRect(7, 20);
  const std::string path = dir + "/short.bmp";
  ASSERT_EQ(save(pipe, path), 0);
  EXPECT_EQ(vxtest::readFile(path).size(), 54u + 24u * 20u);
}

// Rows wide enough that only two fit a write block: the file still holds
// them bottom-up, each in its own place, whatever block it went out in.
TEST_F(SaveToFile, WideRowsLandInTheirPlacesAcrossWriteBlocks) {
  cScannerPrintPipe pipe(&dict, 1, 0);
  values.CoPutValue(CM_IMAGE_TYPE, 3, 1);
  Record record(&dict, 1);
  record.w = 140000;
  record.h = record.deliver = 7;
  record.rising = true;
  sizeRect(record.w, record.h);
  const std::string path = dir + "/wide.bmp";
  // A follower is told of each block once it is in the file: the rows it
  // names are there already, at their places, and the last report says the
  // file was put in place.
  const std::size_t stride = 3u * 140000u;
  std::vector<int> reported;
  bool ended = false, complete = false;
  TsaveToFileSequencer::followRows([&](const TsaveToFileSequencer::RowsReport& r) {
    EXPECT_EQ(r.target, path);
    EXPECT_EQ(r.height, 7);
    EXPECT_FALSE(ended) << "a report after the end";
    if (r.ended) {
      ended = true;
      complete = r.complete;
      return;
    }
    reported.push_back(r.rows);
    const std::string now = vxtest::readFile(r.written);
    ASSERT_EQ(now.size(), 54u + stride * 7u);
    for (int line = 0; line < r.rows; ++line)
      EXPECT_NE(now[54u + stride * static_cast<std::size_t>(6 - line)], '\0') << "line " << line << " not yet in";
  });
  const int saved = save(pipe, path);
  TsaveToFileSequencer::followRows(nullptr);
  ASSERT_EQ(saved, 0);
  ASSERT_GE(reported.size(), 2u);
  EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
  EXPECT_EQ(reported.back(), 7);
  EXPECT_TRUE(ended && complete);
  const std::string bytes = vxtest::readFile(path);
  ASSERT_EQ(bytes.size(), 54u + stride * 7u);
  int previous = -1;
  for (int line = 0; line < 7; ++line) {  // top line first: the file's last row
    const std::string row = bytes.substr(54u + stride * static_cast<std::size_t>(6 - line), stride);
    EXPECT_EQ(std::count(row.begin(), row.end(), row[0]), static_cast<long>(stride)) << "line " << line;
    const int shade = static_cast<unsigned char>(row[0]);
    EXPECT_GT(shade, previous) << "line " << line;
    previous = shade;
  }
}

TEST_F(SaveToFile, EarlierFileIsReplacedOnlyBySuccess) {
  cScannerPrintPipe pipe(&dict, 1, 0);
  values.CoPutValue(CM_IMAGE_TYPE, 3, 1);
  Record record(&dict, 1);
  sizeRect(7, 20);
  const std::string path = dir + "/keep.bmp";
  vxtest::writeFile(path, "earlier");
  // Cancelled before the start: 1, nothing built, nothing written.
  values.set(CM_CANCEL_STATE, 1);
  EXPECT_EQ(save(pipe, path), 1);
  EXPECT_EQ(vxtest::readFile(path), "earlier");
  values.set(CM_CANCEL_STATE, 0);
  // No stored image: error 46, and the earlier file stays.
  record.has = false;
  EXPECT_EQ(save(pipe, path), 46);
  EXPECT_EQ(vxtest::readFile(path), "earlier");
  // A successful save replaces it, leaving no temporary file behind.
  record.has = true;
  ASSERT_EQ(save(pipe, path), 0);
  EXPECT_EQ(vxtest::readFile(path).size(), 54u + 24u * 20u);
  std::string listing;
  vxtest::runCommand("ls -A '" + dir + "'", &listing);
  EXPECT_EQ(listing, "keep.bmp\n");
}

TEST_F(SaveToFile, OnlyARegularFileIsReplacedAndKeepsItsMode) {
  cScannerPrintPipe pipe(&dict, 1, 0);
  values.CoPutValue(CM_IMAGE_TYPE, 3, 1);
  Record record(&dict, 1);
  sizeRect(7, 20);
  // A FIFO or a folder in the file's place is never replaced nor opened.
  const std::string fifo = dir + "/fifo.bmp", folder = dir + "/folder.bmp";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  for (const std::string& path : {fifo, folder}) {
    EXPECT_EQ(save(pipe, path), 11) << path;
    struct stat st{};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(path == fifo ? S_ISFIFO(st.st_mode) : S_ISDIR(st.st_mode)) << path;
  }
  // A replaced file keeps its mode; a new one gets 0666 less the umask.
  const std::string kept = dir + "/kept.bmp", fresh = dir + "/fresh.bmp";
  vxtest::writeFile(kept, "earlier");
  ASSERT_EQ(::chmod(kept.c_str(), 0604), 0);
  const mode_t mask = ::umask(027);
  EXPECT_EQ(save(pipe, kept), 0);
  EXPECT_EQ(save(pipe, fresh), 0);
  ::umask(mask);
  struct stat st{};
  ASSERT_EQ(::stat(kept.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  std::string listing;
  vxtest::runCommand("ls -A '" + dir + "'", &listing);
  EXPECT_EQ(listing, "fifo.bmp\nfolder.bmp\nfresh.bmp\nkept.bmp\n");
}

TEST_F(SaveToFile, EmptyOutputWritesNoFile) {
  cScannerPrintPipe pipe(&dict, 1, 0);
  Record record(&dict, 1);
  record.h = record.deliver = 0;
  sizeRect(7, 0);
  const std::string path = dir + "/none.bmp";
  save(pipe, path);
  struct stat st{};
  EXPECT_NE(::stat(path.c_str(), &st), 0);
}

TEST(SaveToFileHeader, HeaderFieldsAndTooLarge) {
  TransformMap map;
  map.m_width = 3;
  map.m_height = 2;
  map.m_bitsPerPixel = 1;
  map.m_bytesPerRow = 4;
  map.m_xRes = map.m_yRes = 600;
  std::string h, why;
  ASSERT_TRUE(TsaveToFileSequencer::bmpHeader(map, &h, &why)) << why;
  ASSERT_EQ(h.size(), 54u + 8u);
  EXPECT_EQ(static_cast<unsigned char>(h[2]), 62 + 8);
  EXPECT_EQ(static_cast<unsigned char>(h[10]), 62);
  EXPECT_EQ(static_cast<unsigned char>(h[46]), 2);  // colours used
  EXPECT_EQ(static_cast<unsigned char>(h[54]), 0);
  EXPECT_EQ(static_cast<unsigned char>(h[58]), 255);

  // Colour tables: the palette's colours in its entries' places, a ramp
  // for grey; a palette too large for the depth, an entry past it, or an
  // indexed output without one is refused with its reason.
  ThtPalette palette;
  palette.m_count = 2;
  palette.m_entries[0] = {1, 255, 0, 0};
  palette.m_entries[1] = {0, 0, 0, 255};
  TransformMap indexed;
  indexed.type(static_cast<IMAGE_TYPE>(21));
  indexed.width(3);
  indexed.height(2);
  indexed.m_palette = &palette;
  ASSERT_TRUE(TsaveToFileSequencer::bmpHeader(indexed, &h, &why)) << why;
  ASSERT_EQ(h.size(), 54u + 4u * 256u);
  EXPECT_EQ(h.substr(54, 8), std::string("\xFF\0\0\0\0\0\xFF\0", 8));  // blue, then red
  EXPECT_EQ(h.substr(62, 4), std::string(4, '\0'));                          // unclaimed: black
  TransformMap grey;
  grey.type(static_cast<IMAGE_TYPE>(13));
  grey.width(3);
  grey.height(2);
  ASSERT_TRUE(TsaveToFileSequencer::bmpHeader(grey, &h, &why)) << why;
  EXPECT_EQ(static_cast<unsigned char>(h[54 + 4 * 128]), 128);
  struct Bad {
    int type;
    int count;
    int index;
    bool withPalette;
    const char* reason;
  } bad[] = {{21, 257, 0, true, "257 colours"},
             {15, 17, 0, true, "17 colours"},
             {21, 2, 256, true, "index 256"},
             {21, 0, 0, false, "without a palette"},
             {20, 0, 0, false, "without a palette"}};
  for (const Bad& b : bad) {
    TransformMap m;
    m.type(static_cast<IMAGE_TYPE>(b.type));
    m.width(3);
    m.height(2);
    palette.m_count = static_cast<std::int16_t>(b.count);
    palette.m_entries[1].index = static_cast<std::uint16_t>(b.index);
    m.m_palette = b.withPalette ? &palette : nullptr;
    why.clear();
    EXPECT_FALSE(TsaveToFileSequencer::bmpHeader(m, &h, &why)) << b.type;
    EXPECT_NE(why.find(b.reason), std::string::npos) << why;
  }
  const std::string stamp = TsaveToFileSequencer::formatMDYString();
  ASSERT_EQ(stamp.size(), 19u);
  EXPECT_EQ(stamp[4], ':');
  EXPECT_EQ(stamp[10], ' ');
  EXPECT_EQ(stamp[16], ':');
}

}  // namespace
