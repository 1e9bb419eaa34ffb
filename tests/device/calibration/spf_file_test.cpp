// Compressed profile files: round trips through the test encoder, and
// damaged files rejected with their result codes, never a crash or hang.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>

#include "device/calibration/Huff.h"
#include "device/calibration/SPFSrc.h"
#include "tests/device/calibration/SpfTestEncoder.h"
#include "tests/support/TestEnv.h"

namespace {

// Hands back the decoder's result code and fills text only when that code is 0, so after a failure
// the caller's string is as it was. The length comes from GetSize, not from a search for a
// terminator, so zero bytes inside a text survive the comparison.
int decode(const std::string& bytes, std::string* text = nullptr) {
  CHuff h;
  int rc = h.HuffDecodeBytes(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size());
  if (text && rc == 0) text->assign(h.Text(), h.GetSize());
  return rc;
}

TEST(SpfFile, RoundTripsTexts) {
  std::string all;
  for (int c = 0; c < 256; ++c) all.push_back(char(c));
  std::mt19937 rng(7);
  std::string random(5000, ' ');
  // About one character in seven is drawn from all byte values and the rest from a to e. The
  // skewed counts give Huffman codes of unequal length, and the fixed seed repeats the same text
  // on each run.
  for (char& c : random) c = char(rng() % 7 == 0 ? rng() % 256 : 'a' + rng() % 5);
  // The edges of the code tree: "aaaa" and "x" have a single distinct symbol, the empty text has
  // none, and all uses each of the 256 byte values once, zero included.
  for (const std::string& text :
       {std::string("VERSION\r\n2.5\r\nSLIDE\r\n1 0 0\r\n0 1 0\r\n0 0 1\r\n"), std::string("aaaa"),
        std::string("x"), std::string(""), all, random}) {
    const std::string spf = spftest::encodeSpf(text);
    std::string back;
    // The code has to be checked before the text: for the empty string, back would equal text even
    // if decoding had failed.
    ASSERT_EQ(decode(spf, &back), CHuff::kDecodeOk) << text.size();
    EXPECT_EQ(back, text);
  }
}

TEST(SpfFile, FileDecodesThroughFileStream) {
  const std::string dir = vxtest::makeTempDir("spf");
  const std::string text = "VERSION\n3.25\nGRAY\n0.3 0.59 0.11 0 1 1\n";
  // The name is appended without a slash, so the directory string must already end in one.
  vxtest::writeFile(dir + "p.spf", spftest::encodeSpf(text));
  CSPFSrc src;
  ASSERT_EQ(src.LoadFromFile(dir + "p.spf"), 1);
  // Stops the test here because building a std::string from a null pointer is undefined.
  ASSERT_NE(src.Text(), nullptr);
  EXPECT_EQ(std::string(src.Text()), text);
  // Size counts the closing zero: the 38 characters of this text give 39.
  EXPECT_EQ(src.Size(), LONG(text.size() + 1));
  EXPECT_DOUBLE_EQ(src.Version(), 3.25);

  CSPFSrc missing;
  EXPECT_EQ(missing.LoadFromFile(dir + "none.spf"), 0);
  EXPECT_EQ(missing.Size(), 0);

  // A symlink in place of the file is never followed.
  ASSERT_EQ(::symlink((dir + "p.spf").c_str(), (dir + "link.spf").c_str()), 0);
  CSPFSrc linked;
  EXPECT_EQ(linked.LoadFromFile(dir + "link.spf"), 0);
  EXPECT_EQ(linked.Size(), 0);

  // Nor a FIFO (no writer: a blocking open would never return), a folder or
  // a device; the test program's TIMEOUT fails a hang.
  ASSERT_EQ(::mkfifo((dir + "fifo.spf").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir((dir + "folder.spf").c_str(), 0700), 0);
  // /dev/zero opens at once but has no end, so reading until end of file would not finish.
  for (const std::string& path : {dir + "fifo.spf", dir + "folder.spf", std::string("/dev/zero")}) {
    CSPFSrc odd;
    EXPECT_EQ(odd.LoadFromFile(path), 0) << path;
    EXPECT_EQ(odd.Size(), 0) << path;
  }
}

// make is a plain function pointer, so the lambdas in the case table can't capture; each gets the
// intact file as its argument.
struct BadCase {
  const char* what;
  std::string (*make)(const std::string& good);
  int result;
};

std::string with32(const std::string& s, std::size_t at, std::uint32_t v) {
  std::string b = s;
  spftest::setLe32(b, at, v);
  return b;
}

TEST(SpfFile, DamagedFilesAreRejected) {
  // The cases patch the root index at offset 6, the leaf count at 10 and the text size at 14.
  // Keeping 17 bytes therefore cuts off the last byte of the size. A tree over 256 leaves has at
  // most 511 nodes, so 511 is the first index past the table.
  const std::string good = spftest::encodeSpf("SLIDE 1 2 3 4 5 6 7 8 9\nFB 1\n");
  const BadCase cases[] = {
      {"empty", [](const std::string&) { return std::string(); }, CHuff::kDecodeBadHeader},
      {"bad magic", [](const std::string& g) { std::string b = g; b[0] = '?'; return b; },
       CHuff::kDecodeBadHeader},
      {"header cut", [](const std::string& g) { return g.substr(0, 17); }, CHuff::kDecodeBadHeader},
      {"records cut", [](const std::string& g) { return g.substr(0, spftest::kRecordsAt + 30); },
       CHuff::kDecodeBadRecords},
      {"bits cut", [](const std::string& g) { return g.substr(0, spftest::bitsOffset(g) + 2); },
       CHuff::kDecodeShortInput},
      {"no bits", [](const std::string& g) { return g.substr(0, spftest::bitsOffset(g)); },
       CHuff::kDecodeShortInput},
      {"size beyond the bits", [](const std::string& g) { return with32(g, 14, 100000); },
       CHuff::kDecodeShortInput},
      {"size above the cap", [](const std::string& g) { return with32(g, 14, 0xFFFFFFF0u); },
       CHuff::kDecodeBadTree},
      {"root past the table", [](const std::string& g) { return with32(g, 6, 511); },
       CHuff::kDecodeBadTree},
      {"root huge", [](const std::string& g) { return with32(g, 6, 0x7FFFFFFFu); },
       CHuff::kDecodeBadTree},
      {"root is a leaf", [](const std::string& g) { return with32(g, 6, 40); },
       CHuff::kDecodeBadTree},
      {"leaf count above 256", [](const std::string& g) { return with32(g, 10, 300); },
       CHuff::kDecodeBadTree},
      {"node index past the table",
       [](const std::string& g) { return with32(g, spftest::kRecordsAt, 5000); },
       CHuff::kDecodeBadTree},
      {"child past the node count",
       [](const std::string& g) {
         // The last record is the root's.
         return with32(g, spftest::bitsOffset(g) - 8, 0xFFFFu);
       },
       CHuff::kDecodeBadTree},
      {"leaf mark on an internal node",
       [](const std::string& g) { return with32(g, spftest::bitsOffset(g) - 8, 0xFFFFFFFFu); },
       CHuff::kDecodeBadTree},
  };
  for (const BadCase& c : cases) {
    const std::string bytes = c.make(good);
    EXPECT_EQ(decode(bytes), c.result) << c.what;
    // Through a file the same; the source keeps no text.
    const std::string path = vxtest::makeTempDir("bad") + "bad.spf";
    vxtest::writeFile(path, bytes);
    CSPFSrc src;
    // A file that was read but didn't decode still returns 1, while one that can't be opened
    // returns 0. Callers must look at Size or Text to learn whether there is a profile.
    EXPECT_EQ(src.LoadFromFile(path), 1) << c.what;
    EXPECT_EQ(src.Size(), 0) << c.what;
    EXPECT_EQ(src.Text(), nullptr) << c.what;
  }
}

TEST(SpfFile, RandomBytesNeverCrash) {
  std::mt19937 rng(11);
  const std::string good = spftest::encodeSpf("DEFAULTS 1 2 3 4 5 6 7 8 9 10 11\n");
  for (int i = 0; i < 2000; ++i) {
    std::string b = good;
    const int flips = 1 + int(rng() % 4);
    // Flips may hit the same byte twice or write back its old value, so a successful decode is a
    // valid outcome and only the range of the code is checked below.
    for (int k = 0; k < flips; ++k) b[rng() % b.size()] = char(rng());
    // The new length runs from 0 to one less than the old, so a cut drops at least one byte.
    if (rng() % 3 == 0) b.resize(rng() % b.size());
    CHuff h;
    int rc = h.HuffDecodeBytes(reinterpret_cast<const BYTE*>(b.data()), b.size());
    EXPECT_GE(rc, 0);
    EXPECT_LE(rc, 4);
    if (rc == 0) {
      // Here GetSize leaves the closing zero out, unlike CSPFSrc::Size, so the buffer must hold
      // one byte more than it reports.
      EXPECT_EQ(h.Text()[h.GetSize()], '\0');
    }
  }
}

TEST(SpfSource, BufferAndCopies) {
  CSPFSrc src;
  EXPECT_EQ(src.LoadFromBuffer(nullptr, 3, 0), 0);
  EXPECT_EQ(src.LoadFromBuffer("abc", 3, 1), 0);  // encoded data is not accepted
  EXPECT_EQ(src.Version(), 0.0);
  ASSERT_EQ(src.LoadFromBuffer("VERSION 1\n2.0\n", 14, 0), 1);
  EXPECT_EQ(src.Size(), 15);
  // The version is read from the line after the keyword: 2.0, not the 1 beside it.
  EXPECT_DOUBLE_EQ(src.Version(), 2.0);
  char small[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(src.CopyDataTo(small, 3), 1);
  // A short copy gets no terminator; the fourth byte keeps its x.
  EXPECT_EQ(std::string(small, 4), "VERx");
  char big[64];
  std::memset(big, 'z', sizeof big);
  EXPECT_EQ(src.CopyDataTo(big, 64), 1);  // never past the text and its zero
  EXPECT_STREQ(big, "VERSION 1\n2.0\n");
  // The 14 characters and their zero fill indexes 0 to 14, so 15 is the first byte left alone.
  EXPECT_EQ(big[15], 'z');
  EXPECT_EQ(src.CopyDataTo(nullptr, 3), 0);
  EXPECT_EQ(src.HuffParse("x", 1), 0);
  EXPECT_EQ(src.LoadFromDLL("a", "b"), 0);
}

}  // namespace
