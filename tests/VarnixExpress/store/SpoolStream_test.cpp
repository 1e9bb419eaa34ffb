// The block streams of the line caches: what is written and read back in
// blocks on another thread is the same bytes as a plain file gives, at any
// chunk size, position and length, and a write the file refuses is reported.
#include "VarnixExpress/store/SpoolStream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "VarnixExpress/store/FileBacker.h"
#include "tests/VarnixExpress/store/StoreTestUtil.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/NoiseBytes.h"

using storetest::makeMap;
using storetest::StoreTest;
using vxstore::kSpoolBlockBytes;

namespace {

std::vector<unsigned char> FileBytes(const std::string& path) {
  const std::string bytes = vxtest::readFile(path);
  return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

class SpoolStreamTest : public StoreTest {
 protected:
  std::string file(const char* name) { return folder() + "/" + name; }
  void TearDown() override {
    for (const std::string& p : made_) ::unlink(p.c_str());
    StoreTest::TearDown();
  }
  std::string made(const char* name) {
    made_.push_back(file(name));
    return made_.back();
  }
  // A line cache in the test's folder.
  void setup(TbufferBacked& c) {
    std::string dir = folder();
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    const std::wstring wdir = vxstore::widenText(dir);
    c.SetupFile(wdir.c_str());
  }
  std::vector<std::string> made_;
};

TEST_F(SpoolStreamTest, WrittenInChunksOfAnySizeTheFileHoldsTheBytesAndEndsWhereTheWriteEnded) {
  const std::vector<unsigned char> data = vxtest::NoiseBytes(3 * kSpoolBlockBytes + 12345, 1);
  const std::string path = made("w");
  // An older, longer content is cut off at the new end.
  {
    const std::vector<unsigned char> old = vxtest::NoiseBytes(5 * kSpoolBlockBytes, 2);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(old.data(), 1, old.size(), f), old.size());
    std::fclose(f);
  }
  for (const std::size_t chunk : {std::size_t{1}, std::size_t{30600}, kSpoolBlockBytes, kSpoolBlockBytes + 7,
                                  data.size()}) {
    vxstore::SpoolWriter* writer = nullptr;
    std::FILE* f = vxstore::SpoolWriter::Open(::open(path.c_str(), O_WRONLY), &writer);
    ASSERT_NE(f, nullptr);
    std::size_t at = 0;
    // Chunks of one byte for the first block only: they take long enough.
    while (at < data.size()) {
      const std::size_t n = std::min(chunk == 1 && at > kSpoolBlockBytes ? 4096 : chunk, data.size() - at);
      ASSERT_EQ(std::fwrite(data.data() + at, 1, n, f), n) << chunk;
      at += n;
    }
    EXPECT_EQ(ftello(f), static_cast<off_t>(data.size()));
    EXPECT_TRUE(writer->cut());
    EXPECT_EQ(std::fclose(f), 0);
    EXPECT_EQ(FileBytes(path), data) << "chunks of " << chunk;
  }
}

TEST_F(SpoolStreamTest, ReadFromAnyPlaceInAnyChunksGivesTheFileBytesAndStopsAtItsEnd) {
  const std::vector<unsigned char> data = vxtest::NoiseBytes(4 * kSpoolBlockBytes + 999, 3);
  const std::string path = made("r");
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(data.data(), 1, data.size(), f), data.size());
    std::fclose(f);
  }
  // Sequential reads of several sizes, then jumps back and forth (each
  // jump lands where a block read ahead is of no use).
  for (const std::size_t chunk : {std::size_t{61200}, kSpoolBlockBytes - 1, 3 * kSpoolBlockBytes}) {
    vxstore::SpoolReader r(::open(path.c_str(), O_RDONLY));
    std::vector<unsigned char> back;
    std::vector<unsigned char> buf(chunk);
    for (;;) {
      const std::size_t n = r.read(buf.data(), chunk);
      back.insert(back.end(), buf.begin(), buf.begin() + static_cast<long>(n));
      if (n < chunk) break;
    }
    EXPECT_FALSE(r.failed());
    EXPECT_EQ(back, data) << "chunks of " << chunk;
    EXPECT_EQ(r.read(buf.data(), 10), 0u);  // at the end
  }
  {
    // Small reads (a block read ahead for them) and reads of a block or
    // more (straight into the caller's memory) in turn, to the end.
    vxstore::SpoolReader r(::open(path.c_str(), O_RDONLY));
    const std::size_t sizes[] = {61200, 3 * kSpoolBlockBytes, 100, kSpoolBlockBytes, 61200, 61200, 2 * kSpoolBlockBytes + 5};
    std::vector<unsigned char> back, buf(3 * kSpoolBlockBytes);
    for (std::size_t i = 0;; ++i) {
      const std::size_t want = sizes[i % std::size(sizes)];
      const std::size_t n = r.read(buf.data(), want);
      back.insert(back.end(), buf.begin(), buf.begin() + static_cast<long>(n));
      if (n < want) break;
    }
    EXPECT_FALSE(r.failed());
    EXPECT_EQ(back, data);
  }
  vxstore::SpoolReader r(::open(path.c_str(), O_RDONLY));
  std::mt19937 rng(4);
  std::vector<unsigned char> buf(2 * kSpoolBlockBytes);
  for (int i = 0; i < 40; ++i) {
    const std::size_t at = rng() % (data.size() + 100);
    const std::size_t n = rng() % buf.size();
    r.seek(static_cast<off_t>(at));
    // Twice in a row from there: the second read may come from the block
    // read ahead.
    for (int k = 0; k < 2; ++k) {
      const std::size_t from = std::min(at + k * (n / 2), data.size());
      if (k == 1) r.seek(static_cast<off_t>(from));
      const std::size_t want = n / 2 + 1;
      const std::size_t got = r.read(buf.data(), want);
      const std::size_t expect = std::min(want, data.size() - from);
      ASSERT_EQ(got, expect) << at << " " << n;
      ASSERT_EQ(std::memcmp(buf.data(), data.data() + from, got), 0) << at << " " << n;
    }
  }
  EXPECT_FALSE(r.failed());
  EXPECT_EQ(r.close(), 0);
}

// A file that takes no more than a few blocks (a size limit with its signal
// ignored, as a full disk would): the block the file refused fails a later
// write or the end of the write, and the line cache reports it.
TEST_F(SpoolStreamTest, AWriteTheFileRefusesInTheBackgroundIsReported) {
  const vxtest::FileSizeLimit limit(2 * kSpoolBlockBytes + 100);

  {
    const std::string path = made("full");
    vxstore::SpoolWriter* writer = nullptr;
    std::FILE* f = vxstore::SpoolWriter::Open(::open(path.c_str(), O_WRONLY | O_CREAT, 0600), &writer);
    ASSERT_NE(f, nullptr);
    const std::vector<unsigned char> data = vxtest::NoiseBytes(kSpoolBlockBytes, 5);
    bool refused = false;
    for (int i = 0; i < 6 && !refused; ++i) refused = std::fwrite(data.data(), 1, data.size(), f) != data.size();
    const bool cut = writer->cut();
    const int err = errno;
    EXPECT_FALSE(cut);
    EXPECT_EQ(err, EFBIG);
    EXPECT_NE(std::fclose(f), 0);
  }
  {
    TbufferBacked c;
    setup(c);
    TransformMap map = makeMap(9, 5100, 200);  // RGB 16-bit, 30,600 bytes a line
    c.setMap(map, ML_PHOTO_MODE);
    const std::size_t bpr = static_cast<std::size_t>(map.m_bytesPerRow);
    std::vector<unsigned char> rows(bpr * 2, 0x5A);
    int code = 0;
    for (int line = 0; line < 200 && code == 0; line += 2) code = c.WriteLines(rows.data(), 2);
    EXPECT_EQ(code, kStoreWriteError);
    EXPECT_LT(c.linesWritten(), 200);
    EXPECT_TRUE(logHas("Pipelines", "doesn't match number requested 2 in file " + c.path() + ", errno " +
                                        std::to_string(EFBIG)));
    c.Clear();
  }
}

// Lines written and read back in the strips the pipes use, across many
// blocks, in both layouts: the same lines, and reading a line by number in
// between does not disturb the sequential read.
TEST_F(SpoolStreamTest, ALineCacheOfManyBlocksReplaysItsLines) {
  for (const ML_PIPELINE_MODE layout : {ML_PHOTO_MODE, ML_DOCUMENT_MODE}) {
    TbufferBacked c;
    setup(c);
    TransformMap map = makeMap(9, 2000, 300);  // RGB 16-bit, 12,000 bytes a line
    c.setMap(map, layout);
    const std::size_t bpr = static_cast<std::size_t>(map.m_bytesPerRow);
    std::vector<unsigned char> img = vxtest::NoiseBytes(bpr * 300, 6);
    if (layout == ML_DOCUMENT_MODE)  // only the high byte of each sample is kept
      for (std::size_t i = 0; i < img.size(); i += 2) img[i] = 0;
    for (int line = 0; line < 300; line += 3) ASSERT_EQ(c.WriteLines(img.data() + line * bpr, 3), 0);
    ASSERT_TRUE(c.isComplete());
    std::vector<unsigned char> back(img.size(), 0xEE);
    for (int line = 0; line < 300; line += 2) ASSERT_EQ(c.ReadLines(back.data() + line * bpr, 2), 0) << line;
    EXPECT_EQ(back, img) << layout;
    std::vector<unsigned short> one(bpr / 2);
    for (const int n : {299, 0, 150}) {
      ASSERT_EQ(c.ReadSingleLine(one.data(), n), 0);
      EXPECT_EQ(std::memcmp(one.data(), img.data() + n * bpr, bpr), 0) << n;
    }
    c.Clear();
  }
}

}  // namespace
