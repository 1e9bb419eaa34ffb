// The TIFF library's file: blocks written behind on a thread of their own,
// read back, patched and published exactly as written; a write the file
// refuses fails the file and publishes nothing.
#include "VarnixExpress/tiff/FileIO.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/support/FileSizeLimit.h"
#include "tests/support/TestEnv.h"

namespace {

std::vector<unsigned char> Bytes(const std::string& path) {
  const std::string bytes = vxtest::readFile(path);
  return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

TEST(FileIOWrite, ManyBlocksWithReadsAndPatchesBetweenArePublishedAsWritten) {
  const std::string path = vxtest::makeTempDir("fileio") + "/out.tif";
  std::mt19937 rng(7);
  std::vector<unsigned char> expected;
  FileIO f(path.c_str());
  ASSERT_GT(f.FileCreate(), 0);
  // Chunks of odd sizes across several megabyte blocks.
  while (expected.size() < (5u << 20)) {
    std::vector<unsigned char> chunk(1 + rng() % 70000);
    for (auto& b : chunk) b = static_cast<unsigned char>(rng());
    ASSERT_EQ(f.FileWrite(chunk.data(), static_cast<unsigned>(chunk.size())), static_cast<int>(chunk.size()));
    expected.insert(expected.end(), chunk.begin(), chunk.end());
    if (expected.size() > (3u << 20) && expected.size() < (3u << 20) + 70000) {
      // Read back what went out in the background, then carry on at the end.
      unsigned char back[100];
      ASSERT_EQ(f.FileSeek(0, 1000000), 1000000);
      ASSERT_EQ(f.FileRead(back, sizeof back), static_cast<int>(sizeof back));
      EXPECT_EQ(std::memcmp(back, expected.data() + 1000000, sizeof back), 0);
      ASSERT_EQ(f.FileSeek(2, 0), static_cast<LONGLONG>(expected.size()));
    }
  }
  // A header patched at the start, as a TIFF writer does last.
  unsigned char header[8] = {'I', 'I', 42, 0, 1, 2, 3, 4};
  ASSERT_EQ(f.FileSeek(0, 0), 0);
  ASSERT_EQ(f.FileWrite(header, sizeof header), static_cast<int>(sizeof header));
  std::copy(header, header + sizeof header, expected.begin());
  ASSERT_EQ(f.FileClose(), 0);
  EXPECT_EQ(Bytes(path), expected);
  ::unlink(path.c_str());
}

// Appends of any size mixed with small writes anywhere (into the buffer,
// into what already went out or is going out, past the end) and reads: the
// file ends as the same writes made in order on a plain array.
TEST(FileIOWrite, SmallWritesAnywhereBetweenAppendsLandInOrder) {
  for (const unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    const std::string path = vxtest::makeTempDir("fileiomix") + "/out.tif";
    std::mt19937 rng(seed);
    std::vector<unsigned char> model;
    auto put = [&](LONGLONG at, const std::vector<unsigned char>& bytes) {
      if (model.size() < static_cast<std::size_t>(at) + bytes.size()) model.resize(static_cast<std::size_t>(at) + bytes.size());
      std::copy(bytes.begin(), bytes.end(), model.begin() + at);
    };
    FileIO f(path.c_str());
    ASSERT_GT(f.FileCreate(), 0);
    LONGLONG end = 0;
    // The last seed makes few appends and many small writes, more than are
    // ever kept at once.
    const int ops = seed == 3 ? 12000 : 400;
    for (int op = 0; op < ops; ++op) {
      const unsigned kind = seed == 3 && op > 50 ? 6 + rng() % 3 : rng() % 10;
      if (kind < 6) {  // append at the data's end
        std::vector<unsigned char> chunk(1 + rng() % 90000);
        for (auto& b : chunk) b = static_cast<unsigned char>(rng());
        ASSERT_EQ(f.FileSeek(0, end), end);
        ASSERT_EQ(f.FileWrite(chunk.data(), static_cast<unsigned>(chunk.size())), static_cast<int>(chunk.size()));
        put(end, chunk);
        end += static_cast<LONGLONG>(chunk.size());
      } else if (kind < 9) {  // a few bytes anywhere up to a little past the end
        std::vector<unsigned char> bytes(1 + rng() % 16);
        for (auto& b : bytes) b = static_cast<unsigned char>(rng());
        const LONGLONG at = static_cast<LONGLONG>(rng() % static_cast<unsigned>(end + 200));
        ASSERT_EQ(f.FileSeek(0, at), at);
        ASSERT_EQ(f.FileWrite(bytes.data(), static_cast<unsigned>(bytes.size())), static_cast<int>(bytes.size()));
        put(at, bytes);
        end = std::max<LONGLONG>(end, at + static_cast<LONGLONG>(bytes.size()));
      } else if (!model.empty()) {  // a read of what is there
        const LONGLONG at = static_cast<LONGLONG>(rng() % model.size());
        std::vector<unsigned char> back(std::min<std::size_t>(64, model.size() - static_cast<std::size_t>(at)));
        ASSERT_EQ(f.FileSeek(0, at), at);
        ASSERT_EQ(f.FileRead(back.data(), static_cast<unsigned>(back.size())), static_cast<int>(back.size()));
        ASSERT_TRUE(std::equal(back.begin(), back.end(), model.begin() + at)) << at;
      }
    }
    ASSERT_EQ(f.FileClose(), 0);
    ASSERT_EQ(Bytes(path), model);
    ::unlink(path.c_str());
  }
}

TEST(FileIOWrite, AFileThatTakesNoMoreIsNotPublished) {
  const std::string dir = vxtest::makeTempDir("fileiofull");
  const std::string path = dir + "/out.tif";
  {
    const vxtest::FileSizeLimit limit((2u << 20) + 100);
    FileIO f(path.c_str());
    ASSERT_GT(f.FileCreate(), 0);
    std::vector<unsigned char> chunk(1 << 16, 0x5A);
    bool refused = false;
    for (int i = 0; i < 100 && !refused; ++i) refused = f.FileWrite(chunk.data(), static_cast<unsigned>(chunk.size())) < 0;
    const int closed = f.FileClose();
    EXPECT_TRUE(refused || closed != 0);
    EXPECT_NE(closed, 0);
  }
  struct stat st {};
  EXPECT_NE(::lstat(path.c_str(), &st), 0);  // nothing published
  EXPECT_EQ(::rmdir(dir.c_str()), 0);       // and no temporary file left
}

}  // namespace
