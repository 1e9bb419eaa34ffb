// The TIFF container: header, directories, entries and the subfile
// description, judged byte by byte and by libtiff's own tools.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/VarnixExpress/tiff/TiffTestUtil.h"

using namespace tifftest;

namespace {

std::vector<unsigned char> Hex(std::initializer_list<int> v) {
  std::vector<unsigned char> out;
  for (int b : v) out.push_back(static_cast<unsigned char>(b));
  return out;
}

void Append(std::vector<unsigned char>& a, const std::vector<unsigned char>& b) { a.insert(a.end(), b.begin(), b.end()); }

// Builds the 12 bytes of one big-endian directory entry: two for the tag, two for the type, four
// for the count and four for the value. Tag 258 becomes 1, 2. Type and count fill only their
// lowest byte, so they must stay below 256, and value4 must hold exactly four numbers.
std::vector<unsigned char> Entry(int tag, int type, int count, std::initializer_list<int> value4) {
  auto e = Hex({tag >> 8, tag & 255, 0, type, 0, 0, 0, count});
  Append(e, Hex(value4));
  return e;
}

}  // namespace

TEST(TiffLibrary, SmallGrayFileIsByteExact) {
  std::string path = vxtest::makeTempDir() + "gray.tif";
  Spec s;
  s.width = 10;
  s.height = 4;
  s.photometric = 1;
  std::vector<unsigned char> px(40);
  // The largest value is 39 * 6 = 234, so each pixel of the image is different and none wraps
  // around.
  for (int i = 0; i < 40; ++i) px[i] = static_cast<unsigned char>(i * 6);
  ASSERT_EQ(WriteImage(path, s, px, 4), 0);

  // The header gives the byte order mark, the number 42 and the offset of the first directory.
  // That is 24, because the two resolutions are written first and take bytes 8 to 23.
  auto want = Hex({0x4D, 0x4D, 0, 42, 0, 0, 0, 24});
  // Both resolutions are the default 300/1, each stored as two 4-byte numbers; 0x012C is 300.
  Append(want, Hex({0, 0, 1, 0x2C, 0, 0, 0, 1, 0, 0, 1, 0x2C, 0, 0, 0, 1}));
  Append(want, Hex({0, 13}));
  Append(want, Entry(254, 4, 1, {0, 0, 0, 0}));
  Append(want, Entry(256, 4, 1, {0, 0, 0, 10}));
  Append(want, Entry(257, 4, 1, {0, 0, 0, 4}));
  // A single SHORT sits in the first two of the four value bytes and the rest are zero. As a
  // 4-byte number this would read 0x00080000 and not 8.
  Append(want, Entry(258, 3, 1, {0, 8, 0, 0}));
  Append(want, Entry(259, 3, 1, {0, 1, 0, 0}));
  Append(want, Entry(262, 3, 1, {0, 1, 0, 0}));
  // The pixels start right after the directory: 24 + 2 + 13 * 12 + 4 = 186.
  Append(want, Entry(273, 4, 1, {0, 0, 0, 186}));
  Append(want, Entry(277, 3, 1, {0, 1, 0, 0}));
  // With no RowsPerStrip set, the largest 32-bit number is written, which in TIFF means that the
  // whole image is one strip. That is why the offset and the byte count are single values.
  Append(want, Entry(278, 4, 1, {0xFF, 0xFF, 0xFF, 0xFF}));
  Append(want, Entry(279, 4, 1, {0, 0, 0, 40}));
  Append(want, Entry(282, 5, 1, {0, 0, 0, 8}));
  Append(want, Entry(283, 5, 1, {0, 0, 0, 16}));
  Append(want, Entry(296, 3, 1, {0, 2, 0, 0}));
  Append(want, Hex({0, 0, 0, 0}));
  // This checks the expected bytes themselves. If an entry above is added or given the wrong
  // length, the test stops here and not at a puzzling difference in the file.
  ASSERT_EQ(want.size(), 186u);
  Append(want, px);
  EXPECT_EQ(Bytes(vxtest::readFile(path)), want);
  EXPECT_EQ(ToolComplaints(path), "");
}

TEST(TiffLibrary, RgbSubfileWritesBitsArrayBeforeResolutionsAndPlanarEntry) {
  std::string path = vxtest::makeTempDir() + "rgb.tif";
  Spec s;
  s.width = 3;
  s.height = 2;
  s.samples = 3;
  s.photometric = 2;
  ASSERT_EQ(WriteImage(path, s, MakePixels(s)), 0);
  // Three SHORTs need 6 bytes and do not fit into the 4-byte value field, so they are stored
  // outside the directory, from offset 8. This moves the resolutions on by 6, to 14.
  std::string f = vxtest::readFile(path);
  // BitsPerSample 8,8,8 at offset 8, XResolution at 14.
  EXPECT_EQ(Bytes(f.substr(8, 6)), Hex({0, 8, 0, 8, 0, 8}));
  EXPECT_EQ(Bytes(f.substr(14, 8)), Hex({0, 0, 1, 0x2C, 0, 0, 0, 1}));
  cTiffLibrary* t = nullptr;
  std::vector<unsigned char> back;
  ASSERT_EQ(ReadImage(path, &back, &t), 0);
  // ReadImage hands back the library object through a plain pointer, and the test has to free it.
  std::unique_ptr<cTiffLibrary> keep(t);
  TIFFENTRY e;
  EXPECT_EQ(t->GetTagData(284, &e), 0);
  EXPECT_EQ(t->GetTagData(258, &e), 0);
  // For an array outside the directory the entry's value is its offset, so this 8 is a place in
  // the file and not the number of bits.
  EXPECT_EQ(e.value, 8u);
  // The 13 entries of a gray image plus tag 284, which is written here for three samples.
  EXPECT_EQ(t->entryCount(), 14);
  EXPECT_EQ(back, MakePixels(s));
  EXPECT_EQ(ToolComplaints(path), "");
}

TEST(TiffLibrary, IfdOnOddEndMovesOneByteOn) {
  std::string path = vxtest::makeTempDir() + "odd.tif";
  cTiffLibrary t(path.c_str(), kTiffBigEndian);
  ASSERT_EQ(t.CreateTiff(), 0);
  t.CreateSubfile();
  const char* text = "odd";  // 4 bytes with the zero: packed, so write a longer one
  (void)text;
  // The extra data must be put between CreateSubfile and PutSubfile, because they are stored ahead
  // of the directory that points to them. The seven letters and the ending zero fill 8 bytes, so
  // the next data start at 16.
  ASSERT_EQ(t.PutEntryData(270, kTiffASCII, reinterpret_cast<const unsigned char*>("abcdefg"), 0), 0);  // 8 bytes at 8
  ASSERT_EQ(t.PutEntryData(305, kTiffASCII, reinterpret_cast<const unsigned char*>("xyzw"), 5), 0);   // 5 + pad at 16
  t.ImageWidth = 2;
  t.ImageLength = 1;
  t.BitsPerSample[0] = 8;
  t.PhotometricInterpretation = 1;
  ASSERT_EQ(t.PutSubfile(), 0);
  // TIFF wants a directory to begin on an even offset. Only that is checked here; the exact place
  // is checked on the second file.
  EXPECT_EQ(t.currentIFD() % 2, 0u);
  unsigned char row[2] = {1, 2};
  ASSERT_EQ(t.PutImage(0, 0, 1, row, 2), 0);
  ASSERT_EQ(t.CloseTiff(), 0);
  EXPECT_EQ(ToolComplaints(path), "");
  std::string out;
  vxtest::runCommand("tiffinfo " + Q(path), &out);
  EXPECT_NE(out.find("abcdefg"), std::string::npos) << out;
  EXPECT_NE(out.find("xyzw"), std::string::npos) << out;

  // A file whose end is odd before the directory is written.
  std::string path2 = vxtest::makeTempDir() + "odd2.tif";
  cTiffLibrary u(path2.c_str(), kTiffBigEndian);
  ASSERT_EQ(u.CreateTiff(), 0);
  u.CreateSubfile();
  ASSERT_EQ(u.PutEntryData(700, kTiffBYTE, reinterpret_cast<const unsigned char*>("12345"), 5), 0);  // ends at 13
  u.ImageWidth = 2;
  u.ImageLength = 1;
  u.BitsPerSample[0] = 8;
  ASSERT_EQ(u.PutSubfile(), 0);
  // 13 + XResolution 8 + YResolution 8 = 29, odd: the IFD starts at 30.
  EXPECT_EQ(u.currentIFD(), 30u);
  ASSERT_EQ(u.PutImage(0, 0, 1, row, 2), 0);
  ASSERT_EQ(u.CloseTiff(), 0);
  EXPECT_EQ(ToolComplaints(path2), "");
}

TEST(TiffLibrary, LittleEndianTwinReadsTheSameDescription) {
  std::string dir = vxtest::makeTempDir();
  Spec s;
  s.bits = 16;
  s.samples = 3;
  s.photometric = 2;
  s.rowsPerStrip = 5;
  auto px = MakePixels(s);
  // Only the byte order differs between the two specifications, so a difference in the description
  // read back can come from nothing else.
  Spec le = s;
  le.order = kTiffLittleEndian;
  ASSERT_EQ(WriteImage(dir + "mm.tif", s, px), 0);
  ASSERT_EQ(WriteImage(dir + "ii.tif", le, px), 0);
  EXPECT_EQ(vxtest::readFile(dir + "ii.tif").substr(0, 2), "II");
  cTiffLibrary *a = nullptr, *b = nullptr;
  std::vector<unsigned char> pa, pb;
  ASSERT_EQ(ReadImage(dir + "mm.tif", &pa, &a), 0);
  ASSERT_EQ(ReadImage(dir + "ii.tif", &pb, &b), 0);
  std::unique_ptr<cTiffLibrary> ka(a), kb(b);
  EXPECT_EQ(a->ImageWidth, b->ImageWidth);
  EXPECT_EQ(a->ImageLength, b->ImageLength);
  EXPECT_EQ(a->RowsPerStrip, 5);
  EXPECT_EQ(b->RowsPerStrip, 5);
  EXPECT_EQ(a->SamplesPerPixel, b->SamplesPerPixel);
  // The whole array is compared, including the places beyond the three samples in use, so those
  // must hold the same values for both files.
  EXPECT_EQ(std::memcmp(a->BitsPerSample, b->BitsPerSample, sizeof a->BitsPerSample), 0);
  EXPECT_EQ(a->XResolution[0], b->XResolution[0]);
  EXPECT_EQ(a->entryCount(), b->entryCount());
  // Both files give the same bytes in memory although their samples are stored in opposite orders.
  // The caller gets 16-bit samples in one order and need not know which kind of file they came
  // from.
  EXPECT_EQ(pa, px);
  EXPECT_EQ(pb, px);
  // The 16-bit samples are in each file's own order.
  EXPECT_EQ(MagickRaw(dir + "mm.tif", 3, 16), ExpectedRaw(s, px));
  EXPECT_EQ(MagickRaw(dir + "ii.tif", 3, 16), ExpectedRaw(s, px));
}

TEST(TiffLibrary, ReadsDefaultsForMissingFields) {
  std::string path = vxtest::makeTempDir() + "hand.tif";
  // 4 x 2 gray, no RowsPerStrip, XResolution 0/0, SHORT StripOffsets.
  DWORD ifdEnd = 8 + 2 + 12 * 7 + 4;
  // Eight zero bytes are the fraction 0/0. Both resolution entries point to them at offset 8 + 2 +
  // 84 + 4 = 98, and the pixels follow at 106. The 7 in the formula must match the number of
  // entries listed below.
  std::string rat(8, '\0');
  std::vector<RawEntry> e = {{256, 3, 1, 4},          {257, 3, 1, 2},  {258, 3, 1, 8},
                             {273, 3, 1, ifdEnd + 8}, {279, 4, 1, 8},  {282, 5, 1, ifdEnd},
                             {283, 5, 1, ifdEnd}};
  vxtest::writeFile(path, HandFile(e, rat + "ABCDEFGH"));
  cTiffLibrary* t = nullptr;
  std::vector<unsigned char> px;
  ASSERT_EQ(ReadImage(path, &px, &t), 0);
  std::unique_ptr<cTiffLibrary> keep(t);
  // A missing RowsPerStrip comes back as the image height, so the rest of the reader can work with
  // one strip of two rows.
  EXPECT_EQ(t->RowsPerStrip, 2);
  EXPECT_EQ(t->XResolution[0], 300u);
  EXPECT_EQ(t->XResolution[1], 1u);
  EXPECT_EQ(t->SamplesPerPixel, 1);
  // The type found in the file is remembered. Offsets may be SHORT or LONG, and reading one as the
  // other would give a wrong place.
  EXPECT_EQ(t->StripOffsetsType, kTiffSHORT);
  EXPECT_EQ(std::string(px.begin(), px.end()), "ABCDEFGH");
}

TEST(TiffLibrary, UnsupportedCompressionAndFullTable) {
  std::string path = vxtest::makeTempDir() + "c.tif";
  cTiffLibrary t(path.c_str(), kTiffBigEndian);
  ASSERT_EQ(t.CreateTiff(), 0);
  t.CreateSubfile();
  t.ImageWidth = 4;
  t.ImageLength = 1;
  t.BitsPerSample[0] = 8;
  // The compression is not checked when the directory is written: PutSubfile succeeds, and status
  // 15 comes only when rows are written or read.
  t.Compression = 7;
  ASSERT_EQ(t.PutSubfile(), 0);
  unsigned char row[4] = {};
  EXPECT_EQ(t.PutImage(0, 0, 1, row, 4), 15);
  EXPECT_EQ(t.GetImage(0, 0, 1, row, 4), 15);
  // Each entry added needs a new tag. Putting a tag that is already there replaces it and leaves
  // the count as it is, so the loop below would never end.
  int tag = 1000;
  while (t.entryCount() < cTiffLibrary::kMaxEntries) ASSERT_EQ(t.PutEntry(static_cast<unsigned short>(tag++), kTiffSHORT, 1), 0);
  // The table is full, so a further new tag is refused with 8. The next line shows that an
  // existing tag can still be changed, as that needs no room.
  EXPECT_EQ(t.PutEntry(static_cast<unsigned short>(tag), kTiffSHORT, 1), 8);
  EXPECT_EQ(t.PutEntry(1000, kTiffLONG, 5), 0);  // replacing still works
  // Deleting a tag that is not in the table is reported with 13 and not passed over.
  EXPECT_EQ(t.DeleteEntry(9999), 13);
}

TEST(TiffLibrary, SeveralSubfilesChainAndUpdateKeepsTheChain) {
  std::string path = vxtest::makeTempDir() + "multi.tif";
  cTiffLibrary t(path.c_str(), kTiffBigEndian);
  ASSERT_EQ(t.CreateTiff(), 0);
  unsigned char rows[3 * 4];
  for (int i = 0; i < 12; ++i) rows[i] = static_cast<unsigned char>(i * 20);
  for (int k = 0; k < 3; ++k) {
    t.CreateSubfile();
    t.ImageWidth = 3;
    t.ImageLength = 4;
    t.BitsPerSample[0] = 8;
    t.PhotometricInterpretation = 1;
    // Four rows with three to a strip give strips of 3 and 1, so a single PutImage of all rows has
    // to cross from one strip into the next.
    t.RowsPerStrip = 3;
    t.Compression = k == 1 ? 5 : 1;
    ASSERT_EQ(t.PutSubfile(), 0);
    // The third image gets only two of the four rows its directory claims, which is what the
    // update below puts right.
    ASSERT_EQ(t.PutImage(0, 0, k == 2 ? 2 : 4, rows, 3), 0);
  }
  // The last image was cut short: correct its height. The first keeps its link.
  t.ImageLength = 2;
  // The directory is written again in place, and the height must be changed before this call.
  // Index 2 is the third subfile, as counting starts at 0. The link from the second directory must
  // still lead here, which the count of three directories confirms further down.
  ASSERT_EQ(t.UpdateSubfile(2), 0);
  ASSERT_EQ(t.CloseTiff(), 0);
  std::string out;
  vxtest::runCommand("tiffdump " + Q(path), &out);
  EXPECT_EQ(ToolComplaints(path), "") << out;
  // The string still holds the dump from the command before; clearing it leaves only the count to
  // compare.
  out.clear();
  vxtest::runCommand("tiffinfo " + Q(path) + " 2>&1 | grep -c 'TIFF Directory'", &out);
  EXPECT_EQ(out, "3\n");
  cTiffLibrary r(path.c_str(), kTiffBigEndian);
  ASSERT_EQ(r.OpenTiff(), 0);
  ASSERT_EQ(r.GetSubfile(2), 0);
  EXPECT_EQ(r.ImageLength, 2u);
  unsigned char back[6];
  ASSERT_EQ(r.GetImage(0, 0, 2, back, 3), 0);
  EXPECT_EQ(std::memcmp(back, rows, 6), 0);
  // Subfiles 0 to 2 exist, so index 3 runs off the end of the chain and gives a read error.
  EXPECT_EQ(r.GetSubfile(3), 4);
  unsigned int off = 0;
  // IndexSubfile answers 0 for an index past the end, where GetSubfile gives an error. Its result
  // alone must not be taken to mean that the subfile was found.
  EXPECT_EQ(r.IndexSubfile(5, &off), 0);
}

TEST(TiffLibrary, ReadsFilesWithManyOutsideTags) {
  // ImageMagick adds its own tags (page number, white point, chromaticities,
  // software, date, a description...).
  std::string dir = vxtest::makeTempDir();
  ASSERT_EQ(vxtest::runCommand("convert -size 9x5 gradient:red-blue -set comment hello -compress none " + Q(dir + "m.tif")), 0);
  cTiffLibrary* t = nullptr;
  std::vector<unsigned char> px;
  ASSERT_EQ(ReadImage(dir + "m.tif", &px, &t), 0);
  std::unique_ptr<cTiffLibrary> keep(t);
  EXPECT_GT(t->entryCount(), 13);
  Spec s;
  s.width = 9;
  s.height = 5;
  s.samples = 3;
  // The depth is taken from the file, because the command above does not set one and the tool
  // chooses it. With a fixed number here the comparison could fail on a file that was read
  // correctly.
  s.bits = t->BitsPerSample[0];
  EXPECT_EQ(MagickRaw(dir + "m.tif", 3, s.bits), ExpectedRaw(s, px));
}

// Directories as other software writes them, far past the 42 entries this
// library writes: Pillow's with ICC profile, XMP packet, EXIF text tags and
// forty private tags, then ImageMagick's and tiffcp's copies of it. Every one
// reads with the pixels ImageMagick sees; unknown tags are simply kept.
TEST(TiffLibrary, ReadsLargeDirectoriesOfOtherSoftware) {
  const std::string dir = vxtest::makeTempDir();
  // Red changes only along a row, green only from row to row and blue with both, so swapped
  // channels or misplaced rows cannot go unseen. The script adds ten text tags, tag 700, forty
  // private tags and the ICC profile, 52 entries on top of those that describe the image.
  ASSERT_EQ(vxtest::runCommand("/usr/bin/python3 -c \"from PIL import Image, TiffImagePlugin\n"
                               "im = Image.new('RGB', (9, 5))\n"
                               "im.putdata([(x * 28 % 256, y * 50 % 256, x * y * 9 % 256) for y in range(5) for x in range(9)])\n"
                               "ifd = TiffImagePlugin.ImageFileDirectory_v2()\n"
                               "for t, v in {269: 'doc', 270: 'a description', 271: 'Lumora', 272: 'Model 9', 285: 'page',\n"
                               "             305: 'varnix test', 306: '2026:01:01 12:00:00', 315: 'someone', 316: 'host',\n"
                               "             33432: 'nobody'}.items(): ifd[t] = v\n"
                               "ifd.tagtype[700] = 1\n"
                               "ifd[700] = b'<x:xmpmeta xmlns:x=\\\"adobe:ns:meta/\\\"/>'\n"
                               "for i in range(40):\n"
                               "    ifd.tagtype[65000 + i] = 3\n"
                               "    ifd[65000 + i] = i\n"
                               "im.save('" + dir + "pillow.tif', tiffinfo=ifd, icc_profile=bytes(128) + b'acsp' + bytes(300))\""),
            0);
  // The two commands are joined with &&, so the status is 0 only if both copies were made. Their
  // warnings are discarded.
  ASSERT_EQ(vxtest::runCommand("convert " + Q(dir + "pillow.tif") + " -set comment hello -compress none " +
                               Q(dir + "magick.tif") + " 2>/dev/null && tiffcp " + Q(dir + "pillow.tif") + " " +
                               Q(dir + "tiffcp.tif") + " 2>/dev/null"),
            0);
  struct Case {
    const char* file;
    // The floors for the two copies are lower, because those tools need not carry over each
    // private tag. The exact number is checked against tiffdump instead.
    int minEntries;
  } cases[] = {{"pillow.tif", 60}, {"magick.tif", 15}, {"tiffcp.tif", 15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = dir + c.file;
    std::string dump;
    // tiffdump prints one line per entry, and grep counts those lines. This gives a count that
    // does not come from the library under test.
    vxtest::runCommand("tiffdump " + Q(path) + " 2>/dev/null | grep -c '^[^ ].* ([0-9]*) .*<'", &dump);
    cTiffLibrary* t = nullptr;
    std::vector<unsigned char> px;
    ASSERT_EQ(ReadImage(path, &px, &t), 0);
    std::unique_ptr<cTiffLibrary> keep(t);
    EXPECT_GE(t->entryCount(), c.minEntries);
    // The count from grep ends in a newline, so one is added here before comparing.
    EXPECT_EQ(std::to_string(t->entryCount()) + "\n", dump);
    TIFFENTRY icc{};
    EXPECT_EQ(t->GetTagData(34675, &icc), 0) << "the ICC profile's entry";
    Spec s;
    s.width = 9;
    s.height = 5;
    s.samples = 3;
    s.bits = 8;
    EXPECT_EQ(MagickRaw(path, 3, 8), ExpectedRaw(s, px));
  }
}

// Entries in file order hold the bytes of the directory as the file has them
// (so in memory they read like the file), whatever the host; and convert back.
TEST(TiffLibrary, EntriesConvertToTheFileOrderAndBack) {
  struct Case {
    TIFFENTRY host;
    std::vector<unsigned char> bigEndianBytes;  // tag, type, count, value
  };
  // Copies the two values into the DWORD one behind the other, as they lie in a directory entry.
  // Building the number by shifting would put them in a different order in memory depending on the
  // host.
  auto shorts = [](WORD a, WORD b) {
    DWORD v;
    std::memcpy(&v, &a, 2);
    std::memcpy(reinterpret_cast<unsigned char*>(&v) + 2, &b, 2);
    return v;
  };
  DWORD bytes;
  std::memcpy(&bytes, "ab\0\0", 4);
  // Type and count together decide how the value is turned. Two SHORTs fit into the four bytes and
  // are swapped one by one; three need 6 bytes, so the value is an offset and is swapped as one
  // 4-byte number, 0x120 becoming 0, 0, 1, 0x20. Text that fits is left as it is, since single
  // bytes have no order.
  const std::vector<Case> cases = {
      {{256, kTiffSHORT, 1, shorts(10, 0)}, Hex({1, 0, 0, 3, 0, 0, 0, 1, 0, 10, 0, 0})},
      {{258, kTiffSHORT, 2, shorts(8, 16)}, Hex({1, 2, 0, 3, 0, 0, 0, 2, 0, 8, 0, 16})},
      {{257, kTiffLONG, 1, 0x01020304}, Hex({1, 1, 0, 4, 0, 0, 0, 1, 1, 2, 3, 4})},
      {{258, kTiffSHORT, 3, 0x00000120}, Hex({1, 2, 0, 3, 0, 0, 0, 3, 0, 0, 1, 0x20})},  // offset
      {{305, kTiffASCII, 3, bytes}, Hex({1, 0x31, 0, 2, 0, 0, 0, 3, 'a', 'b', 0, 0})},
  };
  std::string path = vxtest::makeTempDir() + "c.tif";
  for (unsigned short order : {kTiffBigEndian, kTiffLittleEndian}) {
    // No file is opened or created here; the conversion needs only the byte order given to the
    // constructor.
    cTiffLibrary t(path.c_str(), order);
    for (const Case& c : cases) {
      // ConvertEntry works in place, so a copy is converted and the original stays for the
      // comparison after the way back.
      TIFFENTRY e = c.host;
      t.ConvertEntry(&e, 1);
      std::vector<unsigned char> mem(12);
      // An entry in memory must be exactly these 12 bytes, with no gaps between its fields, for it
      // to match the file byte by byte.
      std::memcpy(mem.data(), &e, 12);
      if (order == kTiffBigEndian) EXPECT_EQ(mem, c.bigEndianBytes) << c.host.tag;
      else EXPECT_EQ(std::memcmp(&e, &c.host, 12), 0) << c.host.tag;  // little-endian host: nothing to do
      // The second argument gives the direction: 1 goes from host to file order, 0 from file to
      // host. Calling it with the wrong one matters for values of several SHORTs, where the count
      // must be read in the right order to choose how to swap.
      t.ConvertEntry(&e, 0);
      EXPECT_EQ(std::memcmp(&e, &c.host, 12), 0) << c.host.tag;
    }
    WORD w[2] = {0x0102, 0x0A0B};
    t.ConvertINT16(w, 2);
    EXPECT_EQ(w[0], order == kTiffBigEndian ? 0x0201 : 0x0102);
  }
}
