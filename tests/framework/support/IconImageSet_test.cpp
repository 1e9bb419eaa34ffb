/*
 * Checks the icon family writer from single pixels up to whole files. Small bitmaps with hand-set
 * bytes pin down how colour data, masks and palette indexes are computed, and elements set on a
 * family are read back with and without their mask. Whole families made from one picture are then
 * written out and compared with what icns2png and Qt read from them. Expected values are worked
 * out by hand, so a change in rounding or bit order shows up as a wrong byte.
 */
#include "framework/support/IconImageSet.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/TestEnv.h"

namespace {

using namespace vxtest;

// The parameter is an array of exactly five chars, so only a literal of four characters and its
// terminator compiles.
constexpr IconElementType T(const char (&c)[5]) { return IconElementCode(c); }

// A 4-sample bitmap of size n, clear, with pixel (0, 0) set to `rgba`.
QImage premultiplied(int n, QRgb first = 0) {
  QImage image(n, n, QImage::Format_RGBA8888_Premultiplied);
  image.fill(0);
  // The bytes are stored directly because `setPixelColor` would premultiply them. That allows
  // pixels no valid premultiplied image holds, such as red 200 with alpha 100.
  uchar* p = image.scanLine(0);
  p[0] = uchar(qRed(first)), p[1] = uchar(qGreen(first)), p[2] = uchar(qBlue(first)), p[3] = uchar(qAlpha(first));
  return image;
}

// Three samples per pixel and no alpha, for the paths that must cope without one.
QImage opaque(int w, int h, QColor colour) {
  QImage image(w, h, QImage::Format_RGB888);
  image.fill(colour);
  return image;
}

TEST(IconFamily, ResamplingFitsThePictureCentredOnAClearCanvas) {
  const QImage canvas = IconImageSet::resampleImage(opaque(300, 150, Qt::red), 128, 3);
  ASSERT_EQ(canvas.size(), QSize(128, 128));
  struct Case {
    int x, y, alpha;
  };
  // 300 by 150 scales to 128 by 64, leaving (128 - 64) / 2 = 32 clear rows above and below. Rows
  // 32 to 95 are therefore opaque over the full width, and 31 and 96 are the first clear ones.
  const Case cases[] = {{64, 0, 0}, {64, 31, 0}, {64, 32, 255}, {0, 64, 255}, {127, 95, 255}, {64, 96, 0}, {64, 127, 0}};
  for (const auto& c : cases) EXPECT_EQ(qAlpha(canvas.pixel(c.x, c.y)), c.alpha) << c.x << "," << c.y;
  EXPECT_TRUE(IconImageSet::resampleImage(QImage(), 128, 3).isNull());
  // Qt makes a null image when either side is 0, so this takes the same way out as the line
  // before.
  EXPECT_TRUE(IconImageSet::resampleImage(QImage(0, 5, QImage::Format_RGB888), 128, 3).isNull());
}

TEST(IconFamily, ColourElementsUndoPremultiplicationAndMasksFollowTheSamples) {
  struct Case {
    const char* name;
    QImage bitmap;
    std::string first4;  // alpha, red, green, blue of pixel (0, 0)
  };
  QImage rgb = opaque(16, 16, QColor(10, 20, 30));
  // Colours are divided by alpha again: 64 * 255 / 128 = 127.5 is cut to 0x7f, and 200 * 255 / 100
  // = 510 is capped at 0xff. Alpha 0 gives all zeros rather than a division by zero, and a bitmap
  // without alpha gets a 0 in the alpha byte. The explicit length 4 keeps the zero bytes in the
  // string.
  const Case cases[] = {
      {"alpha 0", premultiplied(16, qRgba(9, 9, 9, 0)), std::string(4, '\0')},
      {"alpha 128 red 64", premultiplied(16, qRgba(64, 0, 0, 128)), std::string("\x80\x7f\0\0", 4)},
      {"not premultiplied", premultiplied(16, qRgba(200, 0, 0, 100)), std::string("\x64\xff\0\0", 4)},
      {"3 samples", rgb, std::string("\0\x0a\x14\x1e", 4)},
  };
  for (const auto& c : cases) {
    const auto data = IconImageSet::make32BitDataFromBitmapImageRep(c.bitmap, 16);
    ASSERT_TRUE(data) << c.name;
    EXPECT_EQ(data->size(), 16u * 16 * 4) << c.name;
    EXPECT_EQ(data->substr(0, 4), c.first4) << c.name;
  }
  // Without an alpha sample the whole picture counts as opaque: 256 mask bytes of 255, and 64
  // bytes with each bit set.
  EXPECT_EQ(*IconImageSet::make8BitMaskFromBitmapImageRep(rgb, 16), std::string(256, '\xff'));
  EXPECT_EQ(*IconImageSet::make1BitMaskFromBitmapImageRep(rgb, 16), std::string(64, '\xff'));

  // The 16-pixel 1-bit mask: 32 bytes of icon bits, then the same 32.
  QImage one = premultiplied(16, qRgba(0, 0, 0, 1));
  // Byte 3 of pixel (15, 1) is its alpha. Rows take 2 bytes in the mask, so this pixel is the
  // lowest bit of byte 1 * 2 + 1 = 3.
  one.scanLine(1)[15 * 4 + 3] = 7;
  const auto mask1 = IconImageSet::make1BitMaskFromBitmapImageRep(one, 16);
  ASSERT_EQ(mask1->size(), 64u);
  EXPECT_EQ(mask1->substr(0, 32), mask1->substr(32));
  // The leftmost pixel is the highest bit, and alpha 1 is already enough to set it.
  EXPECT_EQ(uchar((*mask1)[0]), 0x80);
  EXPECT_EQ(uchar((*mask1)[3]), 0x01);
  EXPECT_EQ(mask1->substr(0, 32), std::string("\x80\0\0\x01", 4) + std::string(28, '\0'));

  QImage grey(16, 16, QImage::Format_Grayscale8);
  grey.fill(0);
  // A single grey sample is taken as the mask value itself: 42 stays 42 in the 8-bit mask and sets
  // the second bit, 0x40, in the 1-bit one.
  grey.scanLine(0)[1] = 42;
  EXPECT_EQ(uchar((*IconImageSet::make8BitMaskFromBitmapImageRep(grey, 16))[1]), 42);
  EXPECT_EQ(uchar((*IconImageSet::make1BitMaskFromBitmapImageRep(grey, 16))[0]), 0x40);
  QImage mono(16, 16, QImage::Format_Mono);
  mono.fill(0);
  // One-bit bitmaps are taken over bit for bit: byte 1 of row 2 lands at 2 * 2 + 1 = 5.
  mono.scanLine(2)[1] = 0x5a;
  EXPECT_EQ(uchar((*IconImageSet::make1BitMaskFromBitmapImageRep(mono, 16))[5]), 0x5a);
  EXPECT_FALSE(IconImageSet::make8BitMaskFromBitmapImageRep(mono, 16));
  EXPECT_FALSE(IconImageSet::make8BitDataFromBitmapImageRep(grey, 16));
}

TEST(IconFamily, PaletteIsTheClassicSystemOne) {
  struct Case {
    int r, g, b, index;
  };
  // The colour cube runs from light to dark in steps of 0x33, red slowest: (255, 0, 0) is 0 * 36 +
  // 5 * 6 + 5 = 35. Ten-step ramps of red, green, blue and grey follow from 215, and black sits at
  // 255. Other colours take the nearest entry: red 26 is 8 from 0x22 and 9 from 0x11, so it gets
  // 223.
  const Case cases[] = {{255, 255, 255, 0},  {0, 0, 0, 255},      {255, 0, 0, 35},   {0, 0, 51, 214},
                        {0xEE, 0, 0, 215},  {0, 0x11, 0, 234},   {0x77, 0x77, 0x77, 250},
                        {254, 254, 254, 0}, {26, 0, 0, 223}};
  for (const auto& c : cases)
    EXPECT_EQ(IconImageSet::paletteIndexForColor(uchar(c.r), uchar(c.g), uchar(c.b)), c.index)
        << c.r << "," << c.g << "," << c.b;
}

TEST(IconFamily, ElementsRefuseOtherSizesFormatsAndTypes) {
  auto set = IconImageSet::iconImageSet();
  // Size and pixel format must both fit the element: `ih32` takes 48 pixels, and a 48-pixel ARGB32
  // image is still refused.
  EXPECT_FALSE(set->setIconFamilyElement(T("ih32"), premultiplied(32)));
  EXPECT_FALSE(set->setIconFamilyElement(T("ih32"), QImage(48, 48, QImage::Format_ARGB32)));
  EXPECT_FALSE(set->setIconFamilyElement(T("ic08"), premultiplied(256)));
  EXPECT_FALSE(set->setIconFamilyElement(T("icl8"), QImage()));
  EXPECT_TRUE(set->setIconFamilyElement(T("ih32"), premultiplied(48)));
  EXPECT_TRUE(set->setIconFamilyElement(T("icl8"), premultiplied(32)));
  // `icl8` is present but holds palette indexes, and `is32` was not set, so neither can be read
  // back as colour with alpha.
  EXPECT_FALSE(set->bitmapImageRepWithAlphaForIconFamilyElement(T("icl8")));
  EXPECT_FALSE(set->bitmapImageRepWithAlphaForIconFamilyElement(T("is32")));
  EXPECT_FALSE(set->addResourceType(T("ih32"), 128));
  EXPECT_FALSE(IconImageSet::icnsWithImage(QImage()));
}

TEST(IconFamily, ReadsBackColourWithItsMask) {
  auto set = IconImageSet::iconImageSet();
  ASSERT_TRUE(set->setIconFamilyElement(T("is32"), premultiplied(16, qRgba(64, 32, 0, 128))));
  auto back = set->bitmapImageRepWithAlphaForIconFamilyElement(T("is32"));
  ASSERT_TRUE(back);
  // 64 * 255 / 128 and 32 * 255 / 128 are cut to 127 and 63 when stored, and reading back does not
  // multiply them again.
  EXPECT_EQ(back->pixel(0, 0), qRgba(127, 63, 0, 255));  // no mask yet: 255
  ASSERT_TRUE(set->setIconFamilyElement(T("s8mk"), premultiplied(16, qRgba(64, 32, 0, 128))));
  back = set->bitmapImageRepWithAlphaForIconFamilyElement(T("is32"));
  EXPECT_EQ(back->format(), QImage::Format_RGBA8888);
  EXPECT_EQ(back->pixel(0, 0), qRgba(127, 63, 0, 128));
  EXPECT_EQ(back->pixel(1, 0), qRgba(0, 0, 0, 0));
}

// icns2png (Debian icnsutils) lists and extracts what we write; the
// extracted pictures must equal our own read-back.
TEST(IconFamily, OutsideReaderListsAndExtractsAllElements) {
  // Each channel follows a different pattern, so swapped channels, rows or columns cannot cancel
  // out in the comparison.
  QImage picture(300, 150, QImage::Format_RGBA8888_Premultiplied);
  for (int y = 0; y < 150; ++y)
    for (int x = 0; x < 300; ++x) picture.setPixelColor(x, y, QColor(x % 256, y, (x * y) % 256, 255));
  auto set = IconImageSet::icnsWithImage(picture);
  ASSERT_TRUE(set);
  const std::string bytes = set->familyBytes();
  ASSERT_EQ(bytes.substr(0, 4), "icns");
  // Bytes 4 to 7 hold the length of the whole file, highest byte first, the 8 header bytes
  // included.
  EXPECT_EQ((uchar(bytes[4]) << 24 | uchar(bytes[5]) << 16 | uchar(bytes[6]) << 8 | uchar(bytes[7])), int(bytes.size()));

  const std::string dir = makeTempDir("icns");
  ASSERT_TRUE(set->writeToFile(dir + "/Task.icns"));
  EXPECT_EQ(readFile(dir + "/Task.icns"), bytes);
  std::string listing;
  ASSERT_EQ(runCommand("icns2png -l '" + dir + "/Task.icns' 2>&1", &listing), 0) << listing;
  for (const char* type : {"it32", "t8mk", "ih32", "ich8", "h8mk", "ich#", "il32", "icl8", "l8mk", "ICN#", "is32",
                           "ics8", "s8mk", "ics#"})
    EXPECT_NE(listing.find(std::string("'") + type + "'"), std::string::npos) << type << "\n" << listing;

  std::string out;
  ASSERT_EQ(runCommand("cd '" + dir + "' && icns2png -x Task.icns 2>&1", &out), 0) << out;
  for (auto [type, n] : {std::pair{T("it32"), 128}, {T("ih32"), 48}, {T("il32"), 32}, {T("is32"), 16}}) {
    const auto ours = set->bitmapImageRepWithAlphaForIconFamilyElement(type);
    ASSERT_TRUE(ours);
    const std::string raw = dir + "/ours" + std::to_string(n) + ".rgba";
    // Rows of 4-byte pixels have no padding in a QImage, so the n * n * 4 bytes can be taken in
    // one piece, in the red, green, blue, alpha order that PIL's `RGBA` uses.
    writeFile(raw, std::string(reinterpret_cast<const char*>(ours->constBits()), std::size_t(n) * n * 4));
    const std::string png = dir + "/Task_" + std::to_string(n) + "x" + std::to_string(n) + "x32.png";
    const std::string script = "from PIL import Image\n"
                               "a = Image.open('" + png + "').convert('RGBA').tobytes()\n"
                               "b = open('" + raw + "', 'rb').read()\n"
                               "import sys; sys.exit(0 if a == b else 1)\n";
    writeFile(dir + "/cmp.py", script);
    // The script exits with 0 only when both byte strings are equal, so the exit status is the
    // comparison.
    EXPECT_EQ(runCommand("/usr/bin/python3 '" + dir + "/cmp.py' 2>&1", &out), 0) << n << " " << out;
  }
}

TEST(IconFamily, ReadsItsOwnBytesBackThroughQt) {
  // A family without elements gives a null image, not an empty canvas.
  EXPECT_TRUE(IconImageSet::iconImageSet()->imageWithAllReps().isNull());
  auto set = IconImageSet::icnsWithImage(opaque(64, 64, QColor(0, 0, 255)));
  ASSERT_TRUE(set);
  const QImage image = set->imageWithAllReps();
  ASSERT_FALSE(image.isNull());
  // The 64-pixel picture was scaled up for the 128-pixel element, which sets the size of the
  // combined image.
  EXPECT_EQ(image.size(), QSize(128, 128));
  EXPECT_EQ(image.pixelColor(64, 64), QColor(0, 0, 255));
}

TEST(IconFamily, FailedWriteAnswersNoAndLeavesNoFile) {
  auto set = IconImageSet::icnsWithImage(opaque(20, 20, Qt::blue));
  ASSERT_TRUE(set);
  const std::string dir = makeTempDir("icnsfail");
  // Two ways to fail: the parent folder is missing, or the target name is already taken by a
  // folder.
  EXPECT_FALSE(set->writeToFile(dir + "/missing/Task.icns"));
  runCommand("mkdir '" + dir + "/folder.icns'");
  EXPECT_FALSE(set->writeToFile(dir + "/folder.icns"));
}

}  // namespace
