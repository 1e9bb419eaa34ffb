// Scan images: layouts, line placement, byte order, pictures and the PNG
// writer (judged by python3 with PIL).
#include <sys/stat.h>

#include "framework/ImageObjectData.h"
#include "framework/ScanCGImage.h"
#include "tests/framework/FrameworkTestSupport.h"
#include "tests/support/TestEnv.h"

namespace {

using fwtest::lines;

// In each row with lines, the expected line length is the size divided by the height: 4 * 32 bytes
// over 4 lines gives 32, which holds 10 colour pixels of 3 bytes (30) plus 2 bytes of padding. At
// 20 bytes a line the same width does not fit and no image is made. The 16-bit row does fit (10 *
// 2 = 20), so there it is the depth that is refused.
TEST(ScanCGImage, LayoutFollowsBitCountAndSize) {
  struct Case {
    std::uint32_t w, h, bits, size;
    // Stands for both the return value and whether imageRef() is set; space and bpc are compared
    // only where this is true.
    bool image;
    vxplat::CGColorSpace space;
    std::uint32_t bpc;
    LONG lineLength;
  } cases[] = {
      {10, 4, 24, 4 * 32, true, vxplat::CGColorSpace::DeviceRGB, 8, 32},
      {10, 4, 8, 4 * 12, true, vxplat::CGColorSpace::DeviceGray, 8, 12},
      {17, 3, 1, 3 * 4, true, vxplat::CGColorSpace::DeviceGray, 1, 4},
      {10, 0, 24, 0, false, vxplat::CGColorSpace::DeviceRGB, 8, 0},   // no lines at all
      {10, 4, 24, 4 * 20, false, vxplat::CGColorSpace::DeviceRGB, 8, 20},  // rows shorter than the width
      {10, 4, 16, 4 * 20, false, vxplat::CGColorSpace::DeviceGray, 16, 20},  // a depth the image cannot draw
  };
  for (const Case& c : cases) {
    ScanCGImage img;
    EXPECT_EQ(img.createImageFromWidth(c.w, c.h, c.bits, c.size), c.image) << c.w << "x" << c.h << "x" << c.bits;
    // A refused image still has its buffer, even for a size of 0; the loop below reads through
    // this pointer, so a null must stop the test here.
    ASSERT_NE(img.bufferPtr(), nullptr);
    EXPECT_EQ(img.lineLength(), c.lineLength);
    EXPECT_EQ(img.bitCount(), c.bits);
    ASSERT_EQ(img.imageRef() != nullptr, c.image);
    for (std::uint32_t i = 0; i < c.size; ++i) ASSERT_EQ(img.bufferPtr()[i], 0xFF);  // starts white
    if (!c.image) continue;
    EXPECT_EQ(img.width(), c.w);
    EXPECT_EQ(img.height(), c.h);
    EXPECT_EQ(img.imageRef()->colorSpace, c.space);
    EXPECT_EQ(img.imageRef()->bitsPerComponent, c.bpc);
    EXPECT_EQ(img.imageRef()->bitsPerPixel, c.bits);
    EXPECT_EQ(img.imageRef()->bytesPerRow, static_cast<std::uint32_t>(c.lineLength));
    // The image refers to the buffer itself, so lines appended after creation show in it without
    // creating it again.
    EXPECT_EQ(img.imageRef()->data, img.bufferPtr());
  }
  ScanCGImage huge;
  // One more than the largest signed 32-bit value. Here not even a buffer is left, unlike the
  // refused layouts above.
  EXPECT_FALSE(huge.createImageFromWidth(1, 1, 8, 0x80000000u));
  EXPECT_EQ(huge.bufferPtr(), nullptr);
}

TEST(ScanCGImage, LinesFillFromTheTopOrFromTheBottom) {
  for (char flip : {0, 1}) {
    ScanCGImage img;
    ASSERT_TRUE(img.createImageFromWidth(4, 100, 8, 100 * 4));
    std::vector<unsigned char> src = lines(10, 4, false, 1);  // lines 1..10
    img.appendLines(10, src.data(), 0, flip);
    EXPECT_EQ(img.lineCount(), 10);
    EXPECT_EQ(img.totalBytes(), 40);
    for (int row = 0; row < 100; ++row) {
      const int expected = flip ? (row >= 90 ? 100 - row : 0xFF) : (row < 10 ? row + 1 : 0xFF);
      ASSERT_EQ(img.bufferPtr()[row * 4], expected) << "flip " << int(flip) << " row " << row;
    }
    // The next lines continue where the last stopped; reset starts over
    // without clearing.
    std::vector<unsigned char> more = lines(1, 4, false, 50);
    img.appendLines(1, more.data(), 0, flip);
    // Ten lines are in, so the eleventh goes to row 10 from the top, or to row 100 - 1 - 10 = 89
    // from the bottom.
    EXPECT_EQ(img.bufferPtr()[(flip ? 89 : 10) * 4], 50);
    img.reset();
    EXPECT_EQ(img.lineCount(), 0);
    img.appendLines(1, more.data(), 0, flip);
    EXPECT_EQ(img.bufferPtr()[(flip ? 99 : 0) * 4], 50);
    EXPECT_EQ(img.bufferPtr()[(flip ? 98 : 1) * 4], 2);  // kept from before
  }
}

TEST(ScanCGImage, LinesBeyondTheBufferAreDropped) {
  for (char flip : {0, 1}) {
    ScanCGImage img;
    ASSERT_TRUE(img.createImageFromWidth(4, 3, 8, 12));
    std::vector<unsigned char> src = lines(5, 4, false, 1);
    img.appendLines(5, src.data(), 0, flip);
    // The count follows the lines handed in, not those stored: five lines on three rows count as
    // 5, and the next call starts at position 5, past the last row.
    EXPECT_EQ(img.lineCount(), 5);
    for (int row = 0; row < 3; ++row) EXPECT_EQ(img.bufferPtr()[row * 4], flip ? 3 - row : row + 1);
    img.appendLines(5, src.data(), 0, flip);  // entirely outside
    EXPECT_EQ(img.lineCount(), 10);
  }
  ScanCGImage none;
  ASSERT_FALSE(none.createImageFromWidth(4, 0, 8, 0));
  std::vector<unsigned char> src = lines(2, 4, false);
  none.appendLines(2, src.data(), 0, 0);
  EXPECT_EQ(none.lineCount(), 0);  // an image without line length takes no lines
}

TEST(ScanCGImage, SwapTurnsTheCallersBytesAndOnlyForColour) {
  ScanCGImage rgb;
  ASSERT_TRUE(rgb.createImageFromWidth(2, 2, 24, 16));
  // Two pixels of three bytes and two bytes of padding; the padding is no whole pixel and must
  // stay where it is.
  std::vector<unsigned char> src = {1, 2, 3, 4, 5, 6, 0, 0};
  // The swap is done in place in the caller's memory before the copy, so a caller that hands over
  // the same bytes twice gets the second line in the original order.
  rgb.appendLines(1, src.data(), 1, 0);
  EXPECT_EQ(src, (std::vector<unsigned char>{3, 2, 1, 6, 5, 4, 0, 0}));
  EXPECT_EQ(std::vector<unsigned char>(rgb.bufferPtr(), rgb.bufferPtr() + 8), src);
  rgb.appendLines(1, src.data(), 1, 0);  // the same bytes again: back to the first order
  EXPECT_EQ(std::vector<unsigned char>(rgb.bufferPtr() + 8, rgb.bufferPtr() + 16),
            (std::vector<unsigned char>{1, 2, 3, 4, 5, 6, 0, 0}));

  ScanCGImage gray;
  ASSERT_TRUE(gray.createImageFromWidth(4, 1, 8, 4));
  std::vector<unsigned char> g = {1, 2, 3, 4};
  gray.appendLines(1, g.data(), 1, 0);
  EXPECT_EQ(g, (std::vector<unsigned char>{1, 2, 3, 4}));

  unsigned char seven[] = {1, 2, 3, 4, 5, 6, 7};
  // Only whole groups of three are turned; the seventh byte is left alone and nothing past the
  // length is needed.
  ScanCGImage::swapRGB(seven, 7);
  EXPECT_EQ(std::vector<unsigned char>(seven, seven + 7), (std::vector<unsigned char>{3, 2, 1, 6, 5, 4, 7}));
}

TEST(ScanCGImage, PictureDrawsEveryPixelOpaque) {
  ScanCGImage bw;
  ASSERT_TRUE(bw.createImageFromWidth(10, 1, 1, 4));
  // The highest bit is the leftmost pixel and a set bit is white: 0xA0 lights pixels 0 and 2, and
  // 0x40 in the second byte lights pixel 8 + 1 = 9.
  unsigned char row[4] = {0xA0, 0x40, 0, 0};  // 1010 0000 01..
  bw.appendLines(1, row, 0, 0);
  auto pic = ImageObjectData::generateNSImage(bw.imageRef());
  ASSERT_NE(pic, nullptr);
  ASSERT_EQ(pic->width, 10u);
  const int expected[10] = {255, 0, 255, 0, 0, 0, 0, 0, 0, 255};
  for (std::uint32_t x = 0; x < 10; ++x) {
    EXPECT_EQ(pic->pixel(x, 0)[0], expected[x]) << x;
    EXPECT_EQ(pic->pixel(x, 0)[1], pic->pixel(x, 0)[0]);
    EXPECT_EQ(pic->pixel(x, 0)[3], 255);
  }
  EXPECT_EQ(ImageObjectData::generateNSImage(nullptr), nullptr);
}

// PIL's reading of a PNG: "mode w h" and then every pixel.
std::string pilDump(const std::string& path) {
  std::string out;
  // The script sits in double quotes and the path in single quotes for the shell, so a path with a
  // single quote in it would break the command. Python's error output is folded into the result.
  const std::string cmd = "/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
                          "print(im.format, im.mode, im.size[0], im.size[1]); print(list(im.getdata()))\" '" +
                          path + "' 2>&1";
  // The prefix matches no expected dump, so a failed run shows up in the comparison together with
  // Python's message.
  if (vxtest::runCommand(cmd, &out) != 0) return "failed: " + out;
  return out;
}

// Asks the same interpreter that pilDump runs, as another python3 could have different packages.
bool havePil() { return vxtest::runCommand("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") == 0; }

TEST(ScanCGImage, PngIsReadBackByPil) {
  // Skips the whole test, including the failure and FIFO checks further down that do not use PIL.
  if (!havePil()) GTEST_SKIP() << "python3 with PIL is not available";
  const std::string dir = vxtest::makeTempDir("png");
  struct Case {
    std::uint32_t bits;
    std::vector<unsigned char> rows;  // two rows of 2 pixels, 4-byte aligned, top first
    std::string expected;
  } cases[] = {
      {24, {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0},
       "PNG RGB 2 2\n[(1, 2, 3), (4, 5, 6), (7, 8, 9), (10, 11, 12)]\n"},
      {8, {0, 200, 0, 0, 50, 255, 0, 0}, "PNG L 2 2\n[0, 200, 50, 255]\n"},
      {1, {0x80, 0, 0, 0, 0x40, 0, 0, 0}, "PNG 1 2 2\n[255, 0, 0, 255]\n"},
  };
  for (const Case& c : cases) {
    ScanCGImage img;
    ASSERT_TRUE(img.createImageFromWidth(2, 2, c.bits, static_cast<std::uint32_t>(c.rows.size())));
    // appendLines takes a writable pointer, since a swap would change the bytes, and the case is
    // const.
    std::vector<unsigned char> rows = c.rows;
    img.appendLines(2, rows.data(), 0, 0);
    const std::string path = dir + "/img" + std::to_string(c.bits) + ".png";
    std::string error;
    ASSERT_TRUE(img.writePNG(path, &error)) << error;
    // PIL lists only real pixels, so the row padding must not reach the file. For 1 bit, 0x80
    // reads as 255, 0 and 0x40 as 0, 255.
    EXPECT_EQ(pilDump(path), c.expected) << c.bits;
  }
  // Failures leave nothing behind and say why.
  ScanCGImage empty;
  std::string error;
  EXPECT_FALSE(empty.writePNG(dir + "/none.png", &error));
  EXPECT_FALSE(error.empty());
  // A complete image, white from its creation, so the refusals below come from the path and not
  // from the content.
  ScanCGImage img;
  ASSERT_TRUE(img.createImageFromWidth(2, 2, 8, 8));
  EXPECT_FALSE(img.writePNG(dir + "/missing/x.png", &error));
  EXPECT_NE(error.find("missing"), std::string::npos);
  std::string listing;
  vxtest::runCommand("ls '" + dir + "'", &listing);
  // Just the three good files, in name order; neither none.png nor a part of it was left.
  EXPECT_EQ(listing, "img1.png\nimg24.png\nimg8.png\n");
  // Only ever over a regular file: a FIFO in its place is refused and kept.
  const std::string other = vxtest::makeTempDir("png");
  ASSERT_EQ(::mkfifo((other + "fifo.png").c_str(), 0644), 0);
  // Opening a FIFO for writing normally waits for a reader, and there is none here, so the writer
  // has to refuse it before such an open.
  EXPECT_FALSE(img.writePNG(other + "fifo.png", &error));
  EXPECT_NE(error.find("FIFO"), std::string::npos) << error;
  struct stat st{};
  // lstat looks at the entry itself, so a link put in its place would not pass for the FIFO.
  ASSERT_EQ(::lstat((other + "fifo.png").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  // With -A names starting with a dot are listed too, so a hidden temporary file left by the
  // refused write would show.
  vxtest::runCommand("ls -A '" + other + "'", &listing);
  EXPECT_EQ(listing, "fifo.png\n");
}

}  // namespace
