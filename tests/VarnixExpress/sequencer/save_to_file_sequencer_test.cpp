// Saving an image to a BMP file in one sequence() call: the file's layout
// (judged by ImageMagick), the rows a short chain still yields, and what an
// earlier file of the same name keeps when a save is cancelled or fails.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "VarnixExpress/foundation/CollabMessages.h"
#include "VarnixExpress/pipes/cScannerPrintPipe.h"
#include "VarnixExpress/sequencer/TsaveToFileSequencer.h"
#include "tests/support/SyntheticStages.h"
#include "tests/support/TestEnv.h"

namespace {

// A 16-bit colour stored level delivering `deliver` of its `height` lines.
class StoredSource : public TransformSW {
 public:
  StoredSource(cCollaborationDictionary* dict, int width, int height, int deliver)
      : TransformSW(dict), m_w(width), m_h(height), m_deliver(deliver) {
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
    for (int i = 0; i < n; ++i)
      std::memset(buffer->data() + static_cast<std::size_t>(i) * buffer->bytesPerRow(),
                  m_rising ? 0x10 + 0x20 * (m_next + i) : 0x60, static_cast<std::size_t>(m_w) * 6);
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
    auto* source = new StoredSource(CoMyDictionary(), w, h, deliver);
    source->m_rising = rising;
    return reinterpret_cast<CoValue>(static_cast<Transform*>(source));
  }
  bool has = true;
  bool rising = false;
  int w = 7, h = 20, deliver = 20;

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
  ASSERT_EQ(save(pipe, path), 0);
  const std::string bytes = vxtest::readFile(path);
  const std::size_t stride = 3u * 140000u;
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
  const std::string h = TsaveToFileSequencer::bmpHeader(map);
  ASSERT_EQ(h.size(), 54u + 8u);
  EXPECT_EQ(static_cast<unsigned char>(h[2]), 62 + 8);
  EXPECT_EQ(static_cast<unsigned char>(h[10]), 62);
  EXPECT_EQ(static_cast<unsigned char>(h[46]), 2);  // colours used
  EXPECT_EQ(static_cast<unsigned char>(h[54]), 0);
  EXPECT_EQ(static_cast<unsigned char>(h[58]), 255);
  const std::string stamp = TsaveToFileSequencer::formatMDYString();
  ASSERT_EQ(stamp.size(), 19u);
  EXPECT_EQ(stamp[4], ':');
  EXPECT_EQ(stamp[10], ' ');
  EXPECT_EQ(stamp[16], ':');
}

}  // namespace
