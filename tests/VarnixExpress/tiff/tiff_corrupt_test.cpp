// Bad input gives a clear status, never a crash or a hang.
#include <gtest/gtest.h>

#include <map>

#include "tests/VarnixExpress/tiff/TiffTestUtil.h"

using namespace tifftest;

namespace {

// A 4 x 2 8-bit gray image by hand, with entries replaced or removed.
std::string Gray(int compression, const std::string& strip, std::map<int, RawEntry> change = {},
                 std::vector<int> remove = {}, DWORD next = 0) {
  // The map is keyed by tag, so the entries come out in ascending tag order, as TIFF requires,
  // wherever a change adds one. The strip offset 0 in entry 273 only marks a value that is filled
  // in once the directory's size is known.
  std::map<int, RawEntry> e = {{256, {256, 3, 1, 4}}, {257, {257, 3, 1, 2}}, {258, {258, 3, 1, 8}},
                               {259, {259, 3, 1, DWORD(compression)}}, {262, {262, 3, 1, 1}},
                               {273, {273, 4, 1, 0}},  {277, {277, 3, 1, 1}}, {278, {278, 4, 1, 2}},
                               {279, {279, 4, 1, DWORD(strip.size())}}};
  // Replacing comes before removing, so a tag named in both is gone. A tag the base image lacks is
  // simply added.
  for (auto& [tag, entry] : change) e[tag] = entry;
  for (int tag : remove) e.erase(tag);
  std::vector<RawEntry> list;
  for (auto& [tag, entry] : e) list.push_back(entry);
  // The strip follows the 8-byte header, the 2-byte entry count, 12 bytes per entry and the 4-byte
  // link to the next directory. With the nine default entries that is 8 + 2 + 108 + 4 = 122. It
  // must be worked out after the changes, because each entry added or removed moves the strip by
  // 12 bytes.
  DWORD dataAt = 8 + 2 + 12 * DWORD(list.size()) + 4;
  // An offset set through `change` is not 0 and stays as given, which is how a case can point past
  // the end of the file.
  for (auto& entry : list)
    if (entry.tag == 273 && entry.value == 0) entry.value = dataAt;
  return HandFile(list, strip, next);
}

// Opens, reads subfile `index` and all its rows; the first failing status.
int Try(const std::string& bytes, short index = 0) {
  std::string path = vxtest::makeTempDir() + "bad.tif";
  vxtest::writeFile(path, bytes);
  cTiffLibrary t(path.c_str(), kTiffBigEndian);
  int r = t.OpenTiff();
  if (r == 0) r = t.GetSubfile(index);
  if (r == 0) {
    // The extra byte keeps the vector from being empty when the product is 0.
    std::vector<unsigned char> rows(static_cast<std::size_t>(t.bytesPerLine()) * t.ImageLength + 1);
    // Rows are asked for one at a time and the loop ends at the first failure, so damage that only
    // affects a later row still reaches the returned status.
    for (DWORD y = 0; y < t.ImageLength && r == 0; ++y)
      r = t.GetImage(0, static_cast<int>(y), 1, rows.data() + y * t.bytesPerLine(), t.bytesPerLine());
  }
  return r;
}

// Bytes are passed as ints and cast one by one, so values over 0x7F need no cast in the table and
// zero bytes stay in the string.
std::string H(std::initializer_list<int> v) {
  std::string s;
  for (int b : v) s.push_back(static_cast<char>(b));
  return s;
}

}  // namespace

TEST(TiffCorrupt, Table) {
  // The undamaged files must read first; otherwise a failing status in the table could come from
  // the base image instead of the damage.
  std::string good = Gray(1, "ABCDEFGH");
  ASSERT_EQ(Try(good), 0);
  std::string lzwGood;
  {
    std::string path = vxtest::makeTempDir() + "lzw.tif";
    Spec s;
    s.width = 200;
    s.height = 30;
    s.compression = 5;
    ASSERT_EQ(WriteImage(path, s, MakePixels(s)), 0);
    lzwGood = vxtest::readFile(path);
    ASSERT_EQ(Try(lzwGood), 0);
  }
  // The directory sits at offset 8, so a link of 8 leads back to it. Asking for subfile 3 makes
  // the reader follow that link.
  std::string loopTwo = Gray(1, "ABCDEFGH", {}, {}, 8);  // the first IFD names itself as next
  struct Case {
    const char* what;
    std::string bytes;
    short index;
    int status;
  };
  // The LZW strips are 9-bit codes, high bit first. 80 7F FF gives 256 (clear) and then 511, which
  // no table holds yet; 80 40 80 gives 256 and 258, a string code with no string before it; 80 10
  // 40 gives 256 and 65, then too few bits for another code. The PackBits byte 05 promises six
  // literal bytes and two follow. The oversized width at 16 bits needs 0x1FFFFFFE0 bytes a line,
  // more than 32 bits hold.
  std::vector<Case> cases = {
      {"empty file", "", 0, 7},
      {"not a TIFF", "hello, world", 0, 7},
      {"wrong magic", "MM\0+\0\0\0\x08", 0, 7},
      {"header only", std::string("MM\0*", 4), 0, 4},
      {"first IFD past the end", std::string("MM\0*\0\0\x10\0", 8), 0, 4},
      {"truncated directory", good.substr(0, 30), 0, 4},
      {"truncated uncompressed strip", good.substr(0, good.size() - 3), 0, 4},
      {"truncated LZW strip", lzwGood.substr(0, lzwGood.size() / 2), 0, 4},
      {"strip offset past the end", Gray(1, "ABCDEFGH", {{273, {273, 4, 1, 5000}}}), 0, 4},
      {"strip byte count past the end", Gray(1, "ABCDEFGH", {{279, {279, 4, 1, 5000}}}), 0, 4},
      {"strip array past the end", Gray(1, "ABCDEFGH", {{273, {273, 4, 2, 9000}}, {278, {278, 4, 1, 1}}}), 0, 4},
      {"no strip offsets", Gray(1, "ABCDEFGH", {}, {273}), 0, 7},
      {"no width", Gray(1, "ABCDEFGH", {}, {256}), 0, 7},
      {"zero width", Gray(1, "ABCDEFGH", {{256, {256, 3, 1, 0}}}), 0, 7},
      {"width too large for a line", Gray(1, "ABCDEFGH", {{256, {256, 4, 1, 0xFFFFFFF0u}}, {258, {258, 3, 1, 16}}}), 0, 7},
      {"BitsPerSample without values", Gray(1, "ABCDEFGH", {{258, {258, 3, 0, 0}}}), 0, 7},
      {"eleven samples", Gray(1, "ABCDEFGH", {{277, {277, 3, 1, 11}}}), 0, 7},
      {"LZW code past the table", Gray(5, H({0x80, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF})), 0, 4},
      {"LZW string code right after clear", Gray(5, H({0x80, 0x40, 0x80, 0x80, 0x80})), 0, 4},
      {"LZW without end code", Gray(5, H({0x80, 0x10, 0x40})), 0, 4},
      {"PackBits runs out", Gray(32773, H({0x05, 1, 2})), 0, 4},
      {"modified Huffman bad code", Gray(2, H({0, 0, 0, 0}), {{256, {256, 3, 1, 16}}, {258, {258, 3, 1, 1}}}), 0, 4},
      {"unknown compression", Gray(9, "ABCDEFGH"), 0, 15},
      {"predictor on 4-bit samples", Gray(5, H({0x80, 0x10, 0x40}), {{258, {258, 3, 1, 4}}, {317, {317, 3, 1, 2}}}), 0, 15},
      {"unknown predictor", Gray(1, "ABCDEFGH", {{317, {317, 3, 1, 3}}}), 0, 15},
      {"directory chain loops", loopTwo, 3, 4},
  };
  // Directories of other software's size are read, unknown tags ignored;
  // one over the bound is no TIFF (status 7); entries that run past the
  // file are a read error (status 4).
  {
    std::map<int, RawEntry> many;
    for (int tag = 1000; tag < 1034; ++tag) many[tag] = {tag, 3, 1, 1};  // 9 + 34
    cases.push_back({"43 entries", Gray(1, "ABCDEFGH", many), 0, 0});
    // The nine entries of the base image count too, so kMaxReadEntries - 9 extra tags land exactly
    // on the bound, and the one added next goes a single entry over it.
    for (int tag = 1034; tag < 1000 + cTiffLibrary::kMaxReadEntries - 9; ++tag) many[tag] = {tag, 3, 1, 1};
    cases.push_back({"4096 entries", Gray(1, "ABCDEFGH", many), 0, 0});
    many[1000 + cTiffLibrary::kMaxReadEntries - 9] = {1000 + cTiffLibrary::kMaxReadEntries - 9, 3, 1, 1};
    cases.push_back({"4097 entries", Gray(1, "ABCDEFGH", many), 0, 7});
    // Bytes 8 and 9 are the big-endian entry count. 200 entries would run to byte 8 + 2 + 2400 =
    // 2410, far past this file, yet the count is within the bound, so the failure is one of
    // reading.
    std::string pastTheEnd = good;
    pastTheEnd[8] = 0;
    pastTheEnd[9] = static_cast<char>(200);  // 200 entries claimed, 9 there
    cases.push_back({"entries past the end of the file", pastTheEnd, 0, 4});
    pastTheEnd[8] = static_cast<char>(0xFF);
    pastTheEnd[9] = static_cast<char>(0xFF);
    cases.push_back({"65535 entries", pastTheEnd, 0, 7});
  }
  // A zero RowsPerStrip reads as one strip.
  cases.push_back({"zero rows per strip", Gray(1, "ABCDEFGH", {{278, {278, 4, 1, 0}}}), 0, 0});
  for (const Case& c : cases) EXPECT_EQ(Try(c.bytes, c.index), c.status) << c.what;
}

TEST(TiffCorrupt, WritingOntoALoopingChainFails) {
  std::string path = vxtest::makeTempDir() + "loop.tif";
  vxtest::writeFile(path, Gray(1, "ABCDEFGH", {}, {}, 8));
  cTiffLibrary t(path.c_str(), kTiffBigEndian);
  ASSERT_EQ(t.OpenTiff(), 0);
  // The new subfile has to be linked in behind the last directory, but this chain has none: the
  // one at 8 names itself. OpenTiff still succeeds, so the loop must be noticed in PutSubfile.
  t.CreateSubfile();
  t.ImageWidth = 1;
  t.ImageLength = 1;
  t.BitsPerSample[0] = 8;
  EXPECT_EQ(t.PutSubfile(), 6);
}

TEST(TiffCorrupt, FailedWriteLeavesTheOldFile) {
  std::string dir = vxtest::makeTempDir();
  std::string path = dir + "keep.tif";
  vxtest::writeFile(path, "precious");
  {
    cTiffLibrary t(path.c_str(), kTiffBigEndian);
    ASSERT_EQ(t.CreateTiff(), 0);
    t.CreateSubfile();
    t.ImageWidth = 4;
    t.ImageLength = 2;
    t.BitsPerSample[0] = 8;
    ASSERT_EQ(t.PutSubfile(), 0);
    // The buffer holds two rows of 4 bytes, while the call below asks for five rows from row 1, or
    // 20 bytes. The range has to be refused before the rows are read.
    unsigned char rows[8] = {};
    EXPECT_EQ(t.PutImage(0, 1, 5, rows, 4), 6);  // past the image
    // Nothing replaces the file while it is written, nor when the object is
    // dropped without a close (a cancelled save).
    EXPECT_EQ(vxtest::readFile(path), "precious");
  }
  EXPECT_EQ(vxtest::readFile(path), "precious");
  // The listing must show one name only, so the dropped object may not leave a work file beside
  // the old one.
  std::string out;
  vxtest::runCommand("ls " + Q(dir) + " | wc -l", &out);
  EXPECT_EQ(out, "1\n");
}
