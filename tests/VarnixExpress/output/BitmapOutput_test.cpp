// Whole output chains written as BMP files and read back by ImageMagick and
// PIL: 24-bit colour and 8-bit gray from Tconv8, and an indexed image from
// palette diffusion.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VarnixExpress/dib/CDib.h"
#include "VarnixExpress/dib/DibFileForm.h"
#include "VarnixExpress/dib/ThtPalette.h"
#include "VarnixExpress/output/Tconv8.h"
#include "VarnixExpress/output/TpalDiffusion.h"
#include "tests/VarnixExpress/output/OutputStages.h"
#include "tests/support/SyntheticStages.h"
#include "tests/support/TestEnv.h"

using vxout::Bytes;
using vxtest::BusValues;
using vxtest::Pattern;
using vxtest::SyntheticSource;

namespace {

// With thirteen pixels no row is a multiple of four bytes, so padding is exercised: 39 colour
// bytes become 40 and 13 index bytes become 16. The checks below spell out 13, 7 and 16 as
// literals and must change with these constants.
constexpr int kW = 13;
constexpr int kH = 7;

// Pulls the whole image from `tail` (already connected) and writes it as a
// BMP; returns the rows as the tail delivered them.
Bytes writeBmp(Transform* tail, const std::string& path) {
  EXPECT_EQ(tail->init(), 0);
  // The map is copied after init, because the conversion settles its output type there, and before
  // term ends the run.
  TransformMap map = *tail->getOutputMap();
  Bytes rows;
  EXPECT_EQ(vxout::pullBlock(tail, kH, &rows), 0);
  EXPECT_EQ(tail->term(), 0);
  CDibHeader dib;
  BITMAPFILEHEADER file{};
  BITMAPINFOHEADER info{};
  // InitInfo gets the table as a bare pointer without a length, so it must have its full size
  // before the call.
  std::vector<RGBQUAD> table(static_cast<std::size_t>(dib.NumColorEntriesNeeded(map)));
  dib.InitInfo(map, &file, &info, table.data(), map.m_palette);
  // The rows go in with the stage's own stride; padding bytes it did not write still hold the 0xEE
  // fill of pullBlock.
  auto bmp = vxdib::buildBmp(file, info, table.data(), static_cast<int>(table.size()), rows.data(),
                             static_cast<std::size_t>(map.m_bytesPerRow), rows.size());
  EXPECT_EQ(bmp.size(), file.bfSize);
  // Building the string from a range keeps the zero bytes at which a C string would end.
  vxtest::writeFile(path, std::string(bmp.begin(), bmp.end()));
  return rows;
}

std::string identify(const std::string& path) {
  std::string out;
  EXPECT_EQ(vxtest::runCommand("identify -format '%w %h %z %r' '" + path + "' 2>&1", &out), 0) << out;
  return out;
}

// Runs a PIL script with the folder as its argument; "ok" on success.
std::string runPil(const std::string& dir, const std::string& body) {
  vxtest::writeFile(dir + "check.py", "import sys\nfrom PIL import Image\nd = sys.argv[1]\n" + body + "print('ok')\n");
  std::string out;
  // The exit status is not looked at: a failed Python assert leaves a traceback and never reaches
  // the final print, so the caller's comparison with "ok" catches it. The folder must end in a
  // slash, since file names are appended directly.
  vxtest::runCommand("/usr/bin/python3 '" + dir + "check.py' '" + dir + "' 2>&1", &out);
  return out;
}

SyntheticSource::Config source(int type) {
  SyntheticSource::Config c;
  c.type = static_cast<IMAGE_TYPE>(type);
  c.format = static_cast<IMAGE_FORMAT>(2);
  c.width = kW;
  c.height = kH;
  // The 11 is also the number pyNoise starts its hash from; changing one without the other breaks
  // the pixel comparison.
  c.pattern = Pattern{Pattern::Noise, 11, 8};
  return c;
}

// The expected 8-bit sample of the noise pattern.
std::string pyNoise() {
  // Python integers do not wrap, so each product is masked to 32 bits. For x, y and c all 0, h
  // starts at 11, becomes 0xE52B98AF after the multiplication and ends in 0xCA16 after the last
  // shift, which gives the sample 0xCA.
  return "M = 0xFFFFFFFF\n"
         "def s(x, y, c):\n"
         "  h = 11 ^ ((x * 0x9E3779B1) & M) ^ ((y * 0x85EBCA77) & M) ^ ((c * 0xC2B2AE3D) & M)\n"
         "  h ^= h >> 15; h = (h * 0x2C1B3C6D) & M; h ^= h >> 12\n"
         "  return (h & 0xFFFF) >> 8\n";
}

TEST(BitmapOutput, ColourAndGrayFromTheEightBitConversion) {
  const std::string dir = vxtest::makeTempDir("bmpout");
  cCollaborationDictionary dict;
  {
    SyntheticSource src(&dict, source(9));
    Tconv8 conv(&dict);
    conv.connectInput(&src);
    // Format 4 puts blue first and pads rows to four bytes, the layout a BMP stores, so the rows
    // need no rearranging.
    conv.forceFormat(1, static_cast<IMAGE_FORMAT>(4));
    writeBmp(&conv, dir + "rgb.bmp");
  }
  {
    SyntheticSource src(&dict, source(18));
    Tconv8 conv(&dict);
    conv.connectInput(&src);
    conv.forceFormat(1, static_cast<IMAGE_FORMAT>(4));
    writeBmp(&conv, dir + "gray.bmp");
  }
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test; the colour space that follows the class stays open.
  EXPECT_EQ(identify(dir + "rgb.bmp").rfind("13 7 8 DirectClass", 0), 0u) << identify(dir + "rgb.bmp");
  EXPECT_EQ(identify(dir + "gray.bmp").rfind("13 7 8 PseudoClass", 0), 0u) << identify(dir + "gray.bmp");
  const std::string script = pyNoise() +
                             "im = Image.open(d + 'rgb.bmp').convert('RGB')\n"
                             "assert im.size == (13, 7), im.size\n"
                             "for y in range(7):\n"
                             "  for x in range(13):\n"
                             "    assert im.getpixel((x, y)) == (s(x, y, 0), s(x, y, 1), s(x, y, 2)), (x, y)\n"
                             "g = Image.open(d + 'gray.bmp')\n"
                             "assert g.mode in ('P', 'L'), g.mode\n"
                             "g = g.convert('L')\n"
                             "for y in range(7):\n"
                             "  for x in range(13):\n"
                             "    assert g.getpixel((x, y)) == s(x, y, 0), (x, y, g.getpixel((x, y)))\n";
  EXPECT_EQ(runPil(dir, script), "ok\n");
}

TEST(BitmapOutput, IndexedImageFromPaletteDiffusion) {
  const std::string dir = vxtest::makeTempDir("bmpidx");
  cCollaborationDictionary dict;
  BusValues bus(&dict);
  bus.set(CM_IMAGE_TYPE, 4);
  bus.set(CM_PALETTE_TYPE, 1);
  bus.set(CM_DIFFUSION_SERPENTINE, 1);
  bus.set(CM_DIFFUSION_NOISE_MASK, 0x0F);
  SyntheticSource src(&dict, source(9));
  TpalDiffusion diff(&dict, 1);
  Tconv8 conv(&dict);
  diff.connectInput(&src);
  conv.connectInput(&diff);
  conv.forceFormat(1, static_cast<IMAGE_FORMAT>(4));
  // The bus values above must be set before this call, and the call must come before writeBmp
  // initialises the chain.
  diff.setDefaults(IM_TASK_RENDER);
  const Bytes rows = writeBmp(&conv, dir + "idx.bmp");
  EXPECT_EQ(identify(dir + "idx.bmp").rfind("13 7 8 PseudoClass", 0), 0u) << identify(dir + "idx.bmp");
  // Every pixel's index, and the system palette as the file's colour table.
  std::string expect = "idx = [";
  // Each row is 16 bytes long, 13 indexes and 3 of padding, so pixel (2, 1) is byte 18 and the
  // padding never enters the list.
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) expect += std::to_string(rows[static_cast<std::size_t>(y) * 16 + x]) + ",";
  expect += "]\n";
  ThtPalette sys;
  sys.setSystemPalette();
  std::string pal = "sys = [";
  // PIL returns a palette as one flat red, green, blue list of 768 numbers, so the entries are
  // written in that order.
  for (int i = 0; i < 256; ++i)
    pal += std::to_string(sys.m_entries[i].red) + "," + std::to_string(sys.m_entries[i].green) + "," +
           std::to_string(sys.m_entries[i].blue) + ",";
  pal += "]\n";
  const std::string script = expect + pal +
                             "im = Image.open(d + 'idx.bmp')\n"
                             "assert im.mode == 'P', im.mode\n"
                             "assert im.getpalette()[:768] == sys\n"
                             "assert list(im.getdata()) == idx\n"
                             "rgb = im.convert('RGB')\n"
                             "assert rgb.getpixel((0, 0)) == tuple(sys[3*idx[0]:3*idx[0]+3])\n";
  EXPECT_EQ(runPil(dir, script), "ok\n");
}

}  // namespace
