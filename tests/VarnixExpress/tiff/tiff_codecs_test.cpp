// The strip codecs: the exact codes of small cases, and round trips judged by
// libtiff's tools and ImageMagick, both ways.
#include <gtest/gtest.h>

#include <cstring>

#include "VarnixExpress/tiff/TiffCodecs.h"
#include "tests/VarnixExpress/tiff/TiffTestUtil.h"

using namespace tifftest;

namespace {

// The bytes of the first strip of our file.
std::string StripBytes(const std::string& path) {
  // Entry 0 of tags 273 (strip offsets) and 279 (strip byte counts) says where the first strip
  // lies; it is then cut from the raw file, so the codes are seen undecoded. A file that cannot be
  // opened gives a marker text, which fails the caller's comparison.
  cTiffLibrary t(path.c_str(), kTiffBigEndian);
  if (t.OpenTiff() || t.GetSubfile(0)) return "<unreadable>";
  DWORD off = 0, count = 0;
  t.GetEntry(273, 0, nullptr, nullptr, &off);
  t.GetEntry(279, 0, nullptr, nullptr, &count);
  return vxtest::readFile(path).substr(off, count);
}

std::string OneRow(const std::vector<unsigned char>& row, int width, int bits, int compression, int photometric = 1) {
  std::string path = vxtest::makeTempDir() + "row.tif";
  Spec s;
  s.width = width;
  s.height = 1;
  s.bits = bits;
  s.compression = compression;
  s.photometric = photometric;
  if (WriteImage(path, s, row) != 0) return "<write failed>";
  return StripBytes(path);
}

std::string H(std::initializer_list<int> v) {
  std::string s;
  for (int b : v) s.push_back(static_cast<char>(b));
  return s;
}

// Zeroes the unused low bits in the last byte of each row, since MakePixels fills them too and a
// codec that codes only the pixels of the width cannot bring them back. For width 37 at 1 bit, 37
// % 8 = 5, so the mask is 0xF8 and the top 5 bits stay. With no bits left over it must return
// early: the mask would come out as 0 and wipe real pixels.
void ClearPadBits(const Spec& s, std::vector<unsigned char>& px) {
  int used = s.width * s.bits * s.samples;
  if (used % 8 == 0) return;
  int bpl = BytesPerLine(s);
  unsigned char mask = static_cast<unsigned char>(0xFF << (8 - used % 8));
  for (int y = 0; y < s.height; ++y) px[static_cast<std::size_t>(y) * bpl + bpl - 1] &= mask;
}

}  // namespace

TEST(TiffCodecs, PackBitsPackets) {
  // The header byte is read as signed: -n means the next byte repeats n + 1 times, n means n + 1
  // literal bytes follow. 0xFE is -2, so three zeros; 0x01 announces two literals.
  EXPECT_EQ(OneRow({0, 0, 0, 0x41, 0x42}, 5, 8, 32773), H({0xFE, 0, 0x01, 0x41, 0x42}));
  std::vector<unsigned char> same(200, 7);
  // A packet holds at most 128 bytes, so 200 splits into 128 (0x81 is -127) and 72 (0xB9 is -71).
  EXPECT_EQ(OneRow(same, 200, 8, 32773), H({0x81, 7, 0xB9, 7}));
  EXPECT_EQ(OneRow({1, 2, 3}, 3, 8, 32773), H({0x02, 1, 2, 3}));
  EXPECT_EQ(OneRow({1, 2, 2}, 3, 8, 32773), H({0x00, 1, 0xFF, 2}));
}

// A row starts with a white run even when that run is empty. White 0 is 00110101 (0x35); black 4
// is 011 and white 4 is 1011, which with one pad bit make 01110110 (0x76).
TEST(TiffCodecs, ModifiedHuffmanCodes) {
  // Four black then four white with white-is-zero: white 0, black 4, white 4.
  EXPECT_EQ(OneRow({0xF0}, 8, 1, 2, 0), H({0x35, 0x76}));
  // 3000 white: make-up 2560, make-up 384, terminating 56, padded.
  std::vector<unsigned char> white(375, 0);
  EXPECT_EQ(OneRow(white, 3000, 1, 2, 0), H({0x01, 0xF3, 0x75, 0x90}));
  // With black-is-zero a 1 bit is white.
  EXPECT_EQ(OneRow({0x0F}, 8, 1, 2, 1), H({0x35, 0x76}));
}

// A decoder finds the end of a code with no separator, so no code may begin another one. Codes are
// kept left-aligned in 16 bits, so masking both with the top n bits, n being the shorter length,
// compares their common part. The colours are checked apart because they do share prefixes (white
// 2 is 0111, black 4 is 011); runs alternate, so the decoder knows which table applies.
TEST(TiffCodecs, HuffmanTablesArePrefixFree) {
  for (int colour = 0; colour < 2; ++colour) {
    std::vector<vxtiff::HuffCode> codes;
    for (int r = 0; r < 64; ++r) codes.push_back(colour ? vxtiff::BlackCode(r) : vxtiff::WhiteCode(r));
    for (int r = 64; r <= 2560; r += 64) codes.push_back(colour ? vxtiff::BlackCode(r) : vxtiff::WhiteCode(r));
    for (std::size_t i = 0; i < codes.size(); ++i)
      for (std::size_t j = 0; j < codes.size(); ++j) {
        if (i == j) continue;
        int n = std::min(codes[i].length, codes[j].length);
        unsigned mask = (0xFFFFu << (16 - n)) & 0xFFFF;
        EXPECT_FALSE((codes[i].code & mask) == (codes[j].code & mask)) << colour << " " << i << " " << j;
      }
  }
}

TEST(TiffCodecs, LzwStripStartsWithClearAndStopsAtEnd) {
  std::string s = OneRow({9, 9, 9, 9, 1, 2}, 6, 8, 5);
  ASSERT_GE(s.size(), 3u);
  EXPECT_EQ(static_cast<unsigned char>(s[0]), 0x80);  // 256 in 9 bits: 1 0000 0000
  // A hand-made strip of ClearCode, 'A', EndOfInformation serves a 1 x 2 image
  // with one row: decoding stops at the end code.
  std::string path = vxtest::makeTempDir() + "eoi.tif";
  Spec sp;
  sp.width = 1;
  sp.height = 2;
  sp.compression = 5;
  ASSERT_EQ(WriteImage(path, sp, {1, 2}), 0);
  std::string f = vxtest::readFile(path);
  cTiffLibrary t(path.c_str(), kTiffBigEndian);
  ASSERT_EQ(t.OpenTiff(), 0);
  ASSERT_EQ(t.GetSubfile(0), 0);
  DWORD off = 0;
  t.GetEntry(273, 0, nullptr, nullptr, &off);
  t.CloseTiff();
  // 256, 65, 257 in 9 bits each: 100000000 001000001 100000001 -> 80 10 60 20.
  std::string strip = H({0x80, 0x10, 0x60, 0x20});
  // The same number of bytes goes in as comes out, so the file keeps its size and its offsets stay
  // right.
  f.replace(off, strip.size(), strip);
  vxtest::writeFile(path, f);
  cTiffLibrary r(path.c_str(), kTiffBigEndian);
  ASSERT_EQ(r.OpenTiff(), 0);
  ASSERT_EQ(r.GetSubfile(0), 0);
  // The fill value shows what the decoder wrote: row 0 becomes 65, and row 1, after the end code,
  // keeps 0xEE while GetImage still returns 0.
  unsigned char rows[2] = {0xEE, 0xEE};
  EXPECT_EQ(r.GetImage(0, 0, 2, rows, 1), 0);
  EXPECT_EQ(rows[0], 65);
  EXPECT_EQ(rows[1], 0xEE);
}

// Every compression x bit depth x photometric we write, judged outside.
TEST(TiffCodecs, RoundTripsJudgedByLibtiffAndImageMagick) {
  struct Case {
    int bits, samples, photometric, compression, rowsPerStrip;
    unsigned short order;
  };
  // 3 compressions by 7 pixel formats by 2 strip settings give 42 cases; among these the files
  // with 4-row strips are little-endian and the others big-endian. Compression 2 codes bilevel
  // runs only, so it gets its own 4 cases, and the wide LZW image makes 47.
  std::vector<Case> cases;
  for (int c : {1, 5, 32773}) {
    for (auto [bits, samples, ph] : {std::tuple{8, 1, 1}, {8, 1, 0}, {8, 3, 2}, {16, 1, 1}, {16, 3, 2}, {1, 1, 0}, {1, 1, 1}})
      for (int rps : {-1, 4})
        cases.push_back({bits, samples, ph, c, rps, rps == 4 ? kTiffLittleEndian : kTiffBigEndian});
  }
  for (int ph : {0, 1})
    for (int rps : {-1, 3}) cases.push_back({1, 1, ph, 2, rps, kTiffBigEndian});
  // A wide image crosses the LZW table resets many times over.
  cases.push_back({8, 3, 2, 5, 64, kTiffBigEndian});
  for (const Case& c : cases) {
    Spec s;
    s.bits = c.bits;
    s.samples = c.samples;
    s.photometric = c.photometric;
    s.compression = c.compression;
    s.rowsPerStrip = c.rowsPerStrip;
    s.order = c.order;
    // The value 64 also marks the wide case: rows of 701 * 3 = 2103 bytes, in strips of 64, 64 and
    // 22 rows.
    if (c.rowsPerStrip == 64) {
      s.width = 701;
      s.height = 150;
    }
    std::string what = "bits " + std::to_string(c.bits) + " samples " + std::to_string(c.samples) + " ph " +
                       std::to_string(c.photometric) + " comp " + std::to_string(c.compression) + " rps " +
                       std::to_string(c.rowsPerStrip);
    auto px = MakePixels(s, static_cast<unsigned>(c.bits * 31 + c.compression));
    if (c.bits == 1) ClearPadBits(s, px);
    std::string path = vxtest::makeTempDir() + "rt.tif";
    ASSERT_EQ(WriteImage(path, s, px, 3), 0) << what;
    EXPECT_EQ(ToolComplaints(path), "") << what;
    // libtiff reads modified Huffman codes as bit values (a white code is a
    // 0 bit) whatever the photometric; we map them by photometric, so only
    // white-is-zero files show the same pixels there.
    if (!(c.compression == 2 && c.photometric == 1)) {
      EXPECT_TRUE(MagickRaw(path, c.samples, c.bits == 16 ? 16 : 8) == ExpectedRaw(s, px)) << what;
    }
    std::vector<unsigned char> back;
    ASSERT_EQ(ReadImage(path, &back, nullptr, 5), 0) << what;
    EXPECT_TRUE(back == px) << what;
  }
}

// Files written by libtiff (tiffcp) in both byte orders, with and without
// the horizontal predictor, read back with identical pixels.
TEST(TiffCodecs, ReadsWhatTiffcpWrites) {
  for (auto [bits, samples, ph] : {std::tuple{8, 1, 1}, {8, 3, 2}, {16, 1, 1}, {16, 3, 2}, {1, 1, 0}}) {
    Spec s;
    s.bits = bits;
    s.samples = samples;
    s.photometric = ph;
    s.width = 301;
    s.height = 37;
    auto px = MakePixels(s, 5);
    if (bits == 1) ClearPadBits(s, px);
    std::string dir = vxtest::makeTempDir();
    ASSERT_EQ(WriteImage(dir + "src.tif", s, px), 0);
    for (std::string comp : {"none", "lzw", "lzw:2", "packbits"}) {
      for (std::string order : {"-B", "-L"}) {
        // The horizontal predictor works on whole samples of 8 bits or more in libtiff, so tiffcp
        // cannot make a 1-bit file with it.
        if (comp == "lzw:2" && bits == 1) continue;
        std::string what = std::to_string(bits) + "/" + std::to_string(samples) + " " + comp + " " + order;
        std::string out = dir + "out.tif";
        std::remove(out.c_str());
        ASSERT_EQ(vxtest::runCommand("tiffcp -r 8 -c " + comp + " " + order + " " + Q(dir + "src.tif") + " " + Q(out)), 0);
        std::vector<unsigned char> back;
        SHORT r = ReadImage(out, &back, nullptr, 7);
        ASSERT_EQ(r, 0) << what;
        EXPECT_TRUE(back == px) << what;
      }
    }
  }
}

TEST(TiffCodecs, ReadsWhatImageMagickAndPilWrite) {
  std::string dir = vxtest::makeTempDir();
  // ImageMagick: LZW with predictor on 8-bit RGB.
  ASSERT_EQ(vxtest::runCommand("convert -size 97x41 plasma:fractal -depth 8 -compress lzw -define tiff:predictor=2 " +
                               Q(dir + "p.tif")), 0);
  std::vector<unsigned char> px;
  cTiffLibrary* t = nullptr;
  ASSERT_EQ(ReadImage(dir + "p.tif", &px, &t), 0);
  std::unique_ptr<cTiffLibrary> keep(t);
  DWORD pred = 0;
  // Without this check the test could pass on a file that has no predictor at all.
  EXPECT_EQ(t->GetEntry(317, 0, nullptr, nullptr, &pred), 0);
  EXPECT_EQ(pred, 2u);
  // The plasma picture is random, so there is no fixed expectation: our rows are compared with
  // ImageMagick's own reading of the same file.
  Spec s;
  s.width = 97;
  s.height = 41;
  s.samples = 3;
  EXPECT_TRUE(MagickRaw(dir + "p.tif", 3, 8) == ExpectedRaw(s, px));

  // PIL, each of its own TIFF compressions that we read.
  for (std::string comp : {"raw", "tiff_lzw", "packbits"}) {
    std::string file = dir + "pil_" + comp + ".tif";
    std::string script = "from PIL import Image\n"
                         "im = Image.new('L', (53, 17))\n"
                         "im.putdata([(x * 7 + y * 13) % 256 if y % 2 else 200 for y in range(17) for x in range(53)])\n"
                         "im.save('" + file + "', compression='" + comp + "')\n"
                         "open('" + file + ".raw', 'wb').write(im.tobytes())\n";
    vxtest::writeFile(dir + "mk.py", script);
    ASSERT_EQ(vxtest::runCommand("/usr/bin/python3 " + Q(dir + "mk.py")), 0) << comp;
    std::vector<unsigned char> back;
    ASSERT_EQ(ReadImage(file, &back), 0) << comp;
    EXPECT_TRUE(std::string(back.begin(), back.end()) == vxtest::readFile(file + ".raw")) << comp;
  }
  // PIL colour and 16-bit gray (its raw bytes are little-endian, as here).
  for (std::string mode : {"RGB", "I;16", "I;16B"}) {
    std::string file = dir + "pil_mode.tif";
    int bytes = mode == "RGB" ? 3 : 2;
    // frombytes wants exactly w * h * bytes of data. For I;16B the bytes from tobytes are high
    // byte first, so the script swaps each pair before saving; our reader gives host order, low
    // byte first.
    std::string script = "from PIL import Image\n"
                         "w, h = 41, 9\n"
                         "data = bytes((i * 29 + i // 7) % 256 for i in range(w * h * " + std::to_string(bytes) + "))\n"
                         "im = Image.frombytes('" + mode + "', (w, h), data)\n"
                         "im.save('" + file + "', compression='raw')\n"
                         "raw = im.tobytes()\n"
                         "if im.mode == 'I;16B':\n"
                         "    raw = b''.join(raw[i + 1:i + 2] + raw[i:i + 1] for i in range(0, len(raw), 2))\n"
                         "open('" + file + ".raw', 'wb').write(raw)\n";
    vxtest::writeFile(dir + "mk.py", script);
    ASSERT_EQ(vxtest::runCommand("/usr/bin/python3 " + Q(dir + "mk.py")), 0) << mode;
    std::vector<unsigned char> back;
    ASSERT_EQ(ReadImage(file, &back), 0) << mode;
    EXPECT_TRUE(std::string(back.begin(), back.end()) == vxtest::readFile(file + ".raw")) << mode;
  }
}
