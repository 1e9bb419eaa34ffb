#include "VarnixExpress/dib/CDib.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "VarnixExpress/dib/DibFileForm.h"
#include "VarnixExpress/dib/ThtPalette.h"
#include "tests/support/TestEnv.h"

namespace {

TransformMap mapOf(int type, int w, int h, int res = 300) {
  TransformMap m;
  m.type(static_cast<IMAGE_TYPE>(type));
  m.width(w);
  m.height(h);
  m.m_xRes = res;
  m.m_yRes = res;
  return m;
}

// A DIB over caller memory, to check the line addressing.
class TestDib : public CDibBase {
 public:
  BITMAPINFOHEADER header{};
  std::vector<unsigned char> bits;
  unsigned char* GetBits() override { return bits.empty() ? nullptr : bits.data(); }
  BITMAPINFOHEADER* GetBitmapInfoHeader() override { return &header; }
  RGBQUAD* GetColorTable() override { return nullptr; }
};

TEST(CDib, ColourEntriesAndUsedColoursPerType) {
  struct Case {
    int type, entries, bits;
  };
  // 12 (8-bit gray) and 22 (unpadded 1-bit) carry no table and so claim no
  // colours.
  const Case cases[] = {{1, 0, 24}, {9, 0, 48}, {12, 0, 8}, {13, 256, 8}, {14, 16, 4}, {15, 16, 4}, {20, 256, 8},
                        {21, 256, 8}, {22, 0, 1}, {23, 2, 1},  {24, 2, 1},  {25, 2, 1}, {18, 0, 16}};
  for (const Case& c : cases) {
    CDibHeader dib;
    TransformMap m = mapOf(c.type, 10, 3);
    EXPECT_EQ(dib.NumColorEntriesNeeded(m), c.entries) << c.type;
    EXPECT_EQ(dib.Create(m), 1);
    EXPECT_EQ(dib.colorCount(), c.entries) << c.type;
    EXPECT_EQ(dib.GetColorTable() != nullptr, c.entries > 0) << c.type;
    EXPECT_EQ(dib.GetBitmapInfoHeader()->biBitCount, c.bits) << c.type;
    EXPECT_EQ(dib.GetBitmapInfoHeader()->biClrUsed, static_cast<DWORD>(c.entries)) << c.type;
    EXPECT_EQ(dib.GetBitmapInfoHeader()->biClrImportant, static_cast<DWORD>(c.entries)) << c.type;
    EXPECT_EQ(dib.GetBits(), nullptr);
  }
}

TEST(CDib, IndexedHeaderWithShortPalette) {
  ThtPalette pal;
  pal.setSystemPalette();
  pal.m_count = 240;
  TransformMap m = mapOf(21, 10, 3);
  m.m_palette = &pal;
  CDibHeader dib;
  dib.Create(m);
  const BITMAPINFOHEADER& h = *dib.GetBitmapInfoHeader();
  EXPECT_EQ(h.biSize, 40u);
  EXPECT_EQ(h.biWidth, 10);
  EXPECT_EQ(h.biHeight, 3);
  EXPECT_EQ(h.biPlanes, 1);
  EXPECT_EQ(h.biBitCount, 8);
  EXPECT_EQ(h.biCompression, 0u);
  EXPECT_EQ(h.biSizeImage, 36u);
  EXPECT_EQ(h.biXPelsPerMeter, 11811);
  EXPECT_EQ(h.biYPelsPerMeter, 11811);
  EXPECT_EQ(h.biClrUsed, 256u);
  const RGBQUAD* t = dib.GetColorTable();
  EXPECT_EQ(t[0].rgbRed, 255);
  EXPECT_EQ(t[216].rgbRed, 128);
  EXPECT_EQ(t[223].rgbBlue, 192);
  for (int i = 240; i < 256; ++i) {
    EXPECT_EQ(t[i].rgbRed | t[i].rgbGreen | t[i].rgbBlue | t[i].rgbReserved, 0) << i;
  }

  CDibHeader copy(dib);
  EXPECT_EQ(copy.colorCount(), 256);
  EXPECT_EQ(copy.GetColorTable()[223].rgbGreen, 192);
  EXPECT_NE(copy.GetColorTable(), dib.GetColorTable());
}

TEST(CDib, TablesWithoutPaletteAndOversizedPalette) {
  CDibHeader dib;
  dib.Create(mapOf(15, 5, 2));
  for (int i = 0; i < 16; ++i) EXPECT_EQ(dib.GetColorTable()[i].rgbGreen, i * 17);
  dib.Create(mapOf(13, 5, 2));
  for (int i = 0; i < 256; ++i) EXPECT_EQ(dib.GetColorTable()[i].rgbBlue, i);
  dib.Create(mapOf(23, 5, 2));
  EXPECT_EQ(dib.GetColorTable()[0].rgbRed, 0);
  EXPECT_EQ(dib.GetColorTable()[1].rgbRed, 255);

  // A palette longer than a 16-entry table fills only the table.
  ThtPalette pal;
  pal.setSystemPalette();
  TransformMap m = mapOf(15, 5, 2);
  m.m_palette = &pal;
  dib.Create(m);
  EXPECT_EQ(dib.colorCount(), 16);
  EXPECT_EQ(dib.GetColorTable()[15].rgbRed, 255);
}

TEST(CDib, FileHeaderFollowsTheHeaderJustFilled) {
  CDibHeader dib;
  BITMAPFILEHEADER file{};
  BITMAPINFOHEADER info{};
  TransformMap rgb = mapOf(1, 5, 4);
  dib.InitInfo(rgb, &file, &info, nullptr, nullptr);
  EXPECT_EQ(file.bfType, 0x4D42);
  EXPECT_EQ(file.bfOffBits, 54u);
  EXPECT_EQ(file.bfSize, 54u + 4 * 16);
  EXPECT_EQ(file.bfReserved1 | file.bfReserved2, 0);

  // The object's own header describes a 24-bit image; the header filled now
  // describes an 8-bit one with 256 colours, and the offset follows it.
  dib.Create(rgb);
  std::vector<RGBQUAD> table(256);
  TransformMap gray = mapOf(13, 5, 4);
  dib.InitInfo(gray, &file, &info, table.data(), nullptr);
  EXPECT_EQ(file.bfOffBits, 1078u);
  EXPECT_EQ(file.bfSize, 1078u + 4 * 8);

  // 8-bit gray without a table: the pixels follow the headers directly.
  dib.InitInfo(mapOf(12, 5, 4), &file, &info, nullptr, nullptr);
  EXPECT_EQ(info.biClrUsed, 0u);
  EXPECT_EQ(file.bfOffBits, 54u);
}

TEST(CDib, BytesPerLineAndLineAddressing) {
  TestDib dib;
  dib.header.biWidth = 3;
  dib.header.biHeight = 2;
  const std::pair<int, int> cases[] = {{48, 18}, {24, 12}, {16, 6}, {8, 4}, {4, 4}, {1, 4}, {32, 12}};
  for (auto [bits, bytes] : cases) {
    dib.header.biBitCount = static_cast<WORD>(bits);
    EXPECT_EQ(dib.BytesPerLine(), bytes) << bits;
  }
  dib.header.biBitCount = 24;
  EXPECT_EQ(dib.GetLine(0), nullptr);
  dib.bits.resize(24);
  EXPECT_EQ(dib.GetLine(0), dib.bits.data() + 12);
  EXPECT_EQ(dib.GetLine(1), dib.bits.data());
}

TEST(DibFileForm, HeadersRoundTripInLittleEndian) {
  CDibHeader dib;
  BITMAPFILEHEADER file{};
  BITMAPINFOHEADER info{};
  dib.InitInfo(mapOf(21, 10, 3), &file, &info, nullptr, nullptr);
  std::vector<std::uint8_t> bytes;
  vxdib::appendFileHeader(bytes, file);
  vxdib::appendInfoHeader(bytes, info);
  ASSERT_EQ(bytes.size(), 54u);
  EXPECT_EQ(bytes[0], 'B');
  EXPECT_EQ(bytes[1], 'M');
  EXPECT_EQ(bytes[10] | (bytes[11] << 8), 1078);
  EXPECT_EQ(bytes[14], 40);
  BITMAPFILEHEADER f2{};
  BITMAPINFOHEADER i2{};
  ASSERT_TRUE(vxdib::parseFileHeader(bytes.data(), bytes.size(), &f2));
  ASSERT_TRUE(vxdib::parseInfoHeader(bytes.data() + 14, bytes.size() - 14, &i2));
  EXPECT_EQ(f2.bfSize, file.bfSize);
  EXPECT_EQ(i2.biXPelsPerMeter, 11811);
  EXPECT_EQ(i2.biClrUsed, 256u);
  EXPECT_FALSE(vxdib::parseFileHeader(bytes.data(), 13, &f2));
  bytes[0] = 'X';
  EXPECT_FALSE(vxdib::parseFileHeader(bytes.data(), bytes.size(), &f2));
  // Rows longer than the file's row are refused.
  std::vector<std::uint8_t> rows(3 * 20);
  EXPECT_TRUE(vxdib::buildBmp(file, info, nullptr, 0, rows.data(), 20, rows.size()).empty());
}

// Writes a BMP of an indexed, 4-bit and 1-bit image and lets ImageMagick
// and PIL read it back.
TEST(DibFileForm, WrittenBitmapsAreReadByOutsideTools) {
  const std::string dir = vxtest::makeTempDir("bmp");
  struct Case {
    int type;
    const char* name;
    int depth;
  };
  const Case cases[] = {{21, "pal8.bmp", 8}, {15, "gray4.bmp", 4}, {23, "bw1.bmp", 1}};
  ThtPalette pal;
  pal.setSystemPalette();
  const int w = 13, h = 5;
  std::string script = "import sys\nfrom PIL import Image\n";
  for (const Case& c : cases) {
    TransformMap m = mapOf(c.type, w, h, 200);
    if (c.type == 21) m.m_palette = &pal;
    CDibHeader dib;
    dib.Create(m);
    BITMAPFILEHEADER file{};
    BITMAPINFOHEADER info{};
    std::vector<RGBQUAD> table(static_cast<std::size_t>(dib.NumColorEntriesNeeded(m)));
    dib.InitInfo(m, &file, &info, table.data(), m.m_palette);
    // Pixel (x, y): index (x * 7 + y * 31) masked to the depth.
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(m.m_bytesPerRow) * h, 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const int v = (x * 7 + y * 31) & ((1 << c.depth) - 1);
        std::uint8_t* row = rows.data() + y * m.m_bytesPerRow;
        if (c.depth == 8) row[x] = static_cast<std::uint8_t>(v);
        if (c.depth == 4) row[x / 2] |= static_cast<std::uint8_t>(v << ((x & 1) ? 0 : 4));
        if (c.depth == 1) row[x / 8] |= static_cast<std::uint8_t>(v << (7 - (x & 7)));
      }
    auto bmp = vxdib::buildBmp(file, info, table.data(), static_cast<int>(table.size()), rows.data(),
                               static_cast<std::size_t>(m.m_bytesPerRow), rows.size());
    ASSERT_EQ(bmp.size(), file.bfSize) << c.name;
    vxtest::writeFile(dir + c.name, std::string(bmp.begin(), bmp.end()));

    std::string out;
    ASSERT_EQ(vxtest::runCommand("identify -format '%w %h %z %[colors]' '" + dir + c.name + "' 2>&1", &out), 0)
        << out;
    char expect[64];
    std::snprintf(expect, sizeof expect, "%d %d", w, h);
    EXPECT_EQ(out.rfind(expect, 0), 0u) << c.name << ": " << out;

    // PIL: the palette entry of every pixel and the colour table itself.
    script += "im = Image.open(sys.argv[1] + '" + std::string(c.name) + "')\n";
    script += "assert im.size == (" + std::to_string(w) + ", " + std::to_string(h) + "), im.size\n";
    script += "assert im.mode in ('P', 'L', '1'), im.mode\n";
    script += "pal = im.getpalette() or []\n";
    script += "for y in range(" + std::to_string(h) + "):\n";
    script += "  for x in range(" + std::to_string(w) + "):\n";
    script += "    v = (x * 7 + y * 31) & " + std::to_string((1 << c.depth) - 1) + "\n";
    script += "    p = im.getpixel((x, y))\n";
    if (c.depth == 1) {
      script += "    assert (p != 0) == (v != 0), (x, y, p, v)\n";
    } else {
      script += "    assert p == v, ('" + std::string(c.name) + "', x, y, p, v)\n";
    }
    if (c.type == 21) script += "assert pal[3*223:3*224] == [192, 192, 192] and pal[0:3] == [255, 255, 255], pal[:6]\n";
    if (c.type == 15) script += "assert pal[3*15:3*16] == [255, 255, 255] and pal[3:6] == [17, 17, 17], pal[:6]\n";
  }
  script += "print('ok')\n";
  vxtest::writeFile(dir + "check.py", script);
  std::string out;
  EXPECT_EQ(vxtest::runCommand("/usr/bin/python3 '" + dir + "check.py' '" + dir + "' 2>&1", &out), 0) << out;
  EXPECT_EQ(out, "ok\n");
}

}  // namespace
