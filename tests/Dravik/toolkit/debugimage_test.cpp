/*
 * Checks the debug images written as 24-bit BMP files into the temporary root. WriteDebugImage and
 * WriteDebugMap write a file in one call, while DebugImageOpen, DebugImageWriteLines and
 * DebugImageClose build the same file in pieces through one shared open image. WriteDebugBmp is
 * the writer class, used here directly with a full path. Output depends on the "bitmaps"
 * preference, and maps also need EnableWriteMaps(1). Data goes to a ".part" file first, and the
 * final name changes when the image is closed.
 */
#include "Dravik/toolkit/DebugImage.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "VarnixExpress/dib/DibFileForm.h"
#include "tests/Dravik/config/AnalysisFixture.h"
#include "tests/Dravik/fixtures/BedPainter.h"

namespace {

using dravik_test::AnalysisTest;

class DebugImageTest : public AnalysisTest {
 protected:
  // The map switch outlives a single test, so it is turned off both here and in TearDown;
  // otherwise a test that turns it on would change what the next one writes.
  void SetUp() override {
    AnalysisTest::SetUp();
    Prefs({{"bitmaps", 1}});
    EnableWriteMaps(0);
  }
  void TearDown() override {
    EnableWriteMaps(0);
    AnalysisTest::TearDown();
  }
  static std::vector<std::uint8_t> Bytes(const std::string& name) {
    const std::string text = vxtest::readFile(Tmp(name));
    return std::vector<std::uint8_t>(text.begin(), text.end());
  }
  // Names in the temporary root other than the log.
  static std::vector<std::string> Leftovers() {
    // Only names that contain ".part" are kept, the mark of a file still being written. An empty
    // result therefore means that no unfinished file was left behind.
    std::vector<std::string> names;
    std::string out;
    // The -A option lists names that begin with a dot too, so a hidden unfinished file would also
    // be found.
    vxtest::runCommand("ls -A '" + vxplat::TempRoot() + "'", &out);
    std::size_t at = 0;
    while (at < out.size()) {
      const std::size_t nl = out.find('\n', at);
      const std::string name = out.substr(at, nl - at);
      if (name.find(".part") != std::string::npos) names.push_back(name);
      // The last name may lack a newline; substr has then taken the rest of the text and the loop
      // must stop here, because nl + 1 would wrap to 0 and start over.
      if (nl == std::string::npos) break;
      at = nl + 1;
    }
    return names;
  }
};

TEST_F(DebugImageTest, HeaderAndPaddedLinesOfAColourImage) {
  // Width 1: 3 data bytes and one pad byte equal to the last data byte.
  const unsigned char pixels[] = {10, 20, 30, 40, 50, 60, 70, 80, 90};
  ::unlink(Tmp("_One.bmp").c_str());
  WriteDebugImage("_One.bmp", pixels, 1, 3, 75, 24);
  const std::vector<std::uint8_t> file = Bytes("_One.bmp");
  // The headers take 14 + 40 = 54 bytes. BMP lines are filled up to a multiple of 4, so the 3
  // bytes of one pixel take 4.
  ASSERT_EQ(file.size(), 54u + 4 * 3);
  BITMAPFILEHEADER fh;
  BITMAPINFOHEADER ih;
  ASSERT_TRUE(vxdib::parseFileHeader(file.data(), file.size(), &fh));
  ASSERT_TRUE(vxdib::parseInfoHeader(file.data() + 14, file.size() - 14, &ih));
  EXPECT_EQ(fh.bfSize, 66u);
  EXPECT_EQ(fh.bfOffBits, 54u);
  EXPECT_EQ(ih.biWidth, 1);
  EXPECT_EQ(ih.biHeight, 3);
  EXPECT_EQ(ih.biBitCount, 24);
  EXPECT_EQ(ih.biSizeImage, 12u);
  // 75 dots per inch are 75 * 39.37 = 2952.75 per metre, rounded to 2953.
  EXPECT_EQ(ih.biXPelsPerMeter, 2953);
  EXPECT_EQ(ih.biYPelsPerMeter, 2953);
  // First line first, each as B, G, R and the copy of its last byte.
  const std::vector<std::uint8_t> data(file.begin() + 54, file.end());
  EXPECT_EQ(data, (std::vector<std::uint8_t>{30, 20, 10, 10, 60, 50, 40, 40, 90, 80, 70, 70}));
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(DebugImageTest, GrayImagesMapsAndOtherDepths) {
  // An 8-bit image of width 5: lines of 15 equal-triple bytes padded to 16.
  const unsigned char gray[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  WriteDebugImage("_Gray.bmp", gray, 5, 2, 75, 8);
  std::vector<std::uint8_t> file = Bytes("_Gray.bmp");
  ASSERT_EQ(file.size(), 54u + 16 * 2);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 5; ++x)
      for (int k = 0; k < 3; ++k) EXPECT_EQ(file[54 + 16 * y + 3 * x + k], gray[5 * y + x]);
    // The pad byte, at offset 15 of the line, repeats the last pixel's value as in a colour image.
    EXPECT_EQ(file[54 + 16 * y + 15], gray[5 * y + 4]);
  }

  // Maps need their own switch; then 0 stays 0 and anything else is 255.
  const unsigned char map[] = {0, 1, 1, 0, 7, 0};
  ::unlink(Tmp("_Map.bmp").c_str());
  WriteDebugMap("_Map.bmp", map, 3, 2, 75);
  EXPECT_FALSE(Exists("_Map.bmp"));
  EnableWriteMaps(2);  // only 1 switches them on
  WriteDebugMap("_Map.bmp", map, 3, 2, 75);
  EXPECT_FALSE(Exists("_Map.bmp"));
  EnableWriteMaps(1);
  WriteDebugMap("_Map.bmp", map, 3, 2, 75);
  file = Bytes("_Map.bmp");
  // Three pixels take 9 bytes, filled up to 12 for each of the two lines.
  ASSERT_EQ(file.size(), 54u + 12 * 2);
  // Entry i lies in line i / 3 at column i % 3. Entry 4 holds 7 and must show as 255 in the three
  // bytes from 54 + 12 + 3 = 69.
  for (int i = 0; i < 6; ++i)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(file[54 + 12 * (i / 3) + 3 * (i % 3) + k], map[i] ? 255 : 0) << i;

  // Other depths: the headers alone.
  WriteDebugImage("_Depth16.bmp", gray, 2, 2, 75, 16);
  EXPECT_EQ(Bytes("_Depth16.bmp").size(), 54u);
}

TEST_F(DebugImageTest, NothingWithoutTheSwitchOrWithBadSizesOrNames) {
  const unsigned char pixels[3 * 4] = {};
  // Without the preference nothing is written, not even a map whose own switch is on.
  Prefs({});
  ::unlink(Tmp("_Off.bmp").c_str());
  WriteDebugImage("_Off.bmp", pixels, 2, 2, 75, 24);
  EnableWriteMaps(1);
  WriteDebugMap("_Off.bmp", pixels, 2, 2, 75);
  EXPECT_EQ(DebugImageOpen("_Off.bmp", 2, 2, 75, 24), 0);
  EXPECT_FALSE(Exists("_Off.bmp"));

  Prefs({{"bitmaps", 1}});
  struct Size {
    int w, h;
  };
  // 30000 × 30000 pixels need 2.7 billion bytes, more than a signed 32-bit size can hold. The last
  // size has a line of only 4 bytes but so many lines that the total overflows as well.
  for (const Size s : {Size{0, 2}, Size{2, 0}, Size{-3, 2}, Size{2, -1}, Size{30000, 30000}, Size{1, 0x7FFFFFFF}}) {
    ::unlink(Tmp("_Size.bmp").c_str());
    WriteDebugImage("_Size.bmp", pixels, s.w, s.h, 75, 24);
    EXPECT_FALSE(Exists("_Size.bmp")) << s.w << " x " << s.h;
    EXPECT_EQ(DebugImageOpen("_Size.bmp", s.w, s.h, 75, 24), 0);
    // Writing and closing after a refused open must do nothing, so callers need not check the
    // result of DebugImageOpen first.
    DebugImageWriteLines(pixels, 1);
    DebugImageClose();
    EXPECT_FALSE(Exists("_Size.bmp"));
  }
  // Width 1 takes 4 bytes a line: the tallest image whose file stays within
  // 2^31 − 1 bytes opens, one line more does not.
  WriteDebugBmp writer;
  // The limit is (2147483647 - 54) / 4 = 536870898 lines, which makes a file of 2147483646 bytes.
  // One more line would bring it to 2147483650.
  EXPECT_EQ(writer.Open(Tmp("_Limit.bmp").c_str(), 1, (0x7FFFFFFF - 54) / 4 + 1, 3, 75), 0);
  EXPECT_EQ(writer.Open(Tmp("_Limit.bmp").c_str(), 1, (0x7FFFFFFF - 54) / 4, 3, 75), 1);
  writer.Close();
  ::unlink(Tmp("_Limit.bmp").c_str());

  // A name that would leave the temporary root is refused and logged;
  // backslashes are dropped first.
  for (const char* bad : {"../_Escape.bmp", "sub/_Escape.bmp", "_Two..bmp"}) {
    // The third name has no separator and would stay in the root, but its two dots in a row are
    // enough for a refusal.
    WriteDebugImage(bad, pixels, 2, 2, 75, 24);
    EXPECT_NE(Log().find(std::string("Debug image name refused: ") + bad), std::string::npos) << bad;
  }
  EXPECT_FALSE(Exists("../_Escape.bmp"));
  ::unlink(Tmp("_Back.bmp").c_str());
  WriteDebugImage("_Ba\\ck.bmp", pixels, 2, 2, 75, 24);
  EXPECT_TRUE(Exists("_Back.bmp"));
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(DebugImageTest, WrittenPrivatelyAndRenamedOverTheName) {
  // A link at the name is replaced, never followed.
  const std::string target = Tmp("_Target.txt");
  // The link's target gets known text, so a write that went through the link would show as a
  // change to it.
  vxtest::runCommand("printf keep > '" + target + "'");
  ::unlink(Tmp("_Linked.bmp").c_str());
  ASSERT_EQ(::symlink(target.c_str(), Tmp("_Linked.bmp").c_str()), 0);
  const unsigned char pixels[3 * 4] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  WriteDebugImage("_Linked.bmp", pixels, 2, 2, 75, 24);
  EXPECT_EQ(vxtest::readFile(target), "keep");
  struct stat st;
  // lstat looks at the name itself. stat would follow a link and report the regular file behind
  // it, so the next check could pass with the link still in place.
  ASSERT_EQ(::lstat(Tmp("_Linked.bmp").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  // The file may be read and written by its owner and by nobody else.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 54 + 8 * 2);
  // While open, the name still shows the earlier file.
  ASSERT_EQ(DebugImageOpen("_Linked.bmp", 2, 2, 75, 24), 1);
  // The earlier image is still complete under its name while the new one grows in a single ".part"
  // file, so a reader does not see a half-written image.
  EXPECT_EQ(Bytes("_Linked.bmp").size(), 54u + 16);
  EXPECT_EQ(Leftovers().size(), 1u);
  DebugImageClose();
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(DebugImageTest, PiecewiseImageEqualsTheWholeOne) {
  dravik_test::BedPainter bed(7, 5, 90, 3);
  bed.Noise(40);
  WriteDebugImage("_Whole.bmp", bed.Data(), 7, 5, 75, 24);
  ASSERT_EQ(DebugImageOpen("_Pieces.bmp", 7, 5, 75, 24), 1);
  DebugImageWriteLines(bed.Data(), 2);
  DebugImageWriteLines(bed.Data() + 2 * bed.Stride(), 3);
  DebugImageWriteLines(bed.Data(), 4);  // beyond the height: not written
  DebugImageClose();
  DebugImageWriteLines(bed.Data(), 1);  // closed: nothing
  EXPECT_EQ(Bytes("_Pieces.bmp"), Bytes("_Whole.bmp"));

  const std::vector<unsigned char> gray = bed.Gray();
  WriteDebugImage("_WholeGray.bmp", gray.data(), 7, 5, 75, 8);
  ASSERT_EQ(DebugImageOpen("_PiecesGray.bmp", 7, 5, 75, 8), 1);
  // The gray copy has one byte per pixel and no padding, so line y starts at 7 * y.
  for (int y = 0; y < 5; ++y) DebugImageWriteLines(gray.data() + 7 * y, 1);
  DebugImageClose();
  EXPECT_EQ(Bytes("_PiecesGray.bmp"), Bytes("_WholeGray.bmp"));
}

TEST_F(DebugImageTest, WriterModes) {
  WriteDebugBmp w;
  const std::string path = Tmp("_Modes.bmp");
  // Bytes given in odd pieces still pad at each line's end.
  ASSERT_EQ(w.Open(path.c_str(), 2, 2, WriteDebugBmp::kModeBytes, 300), 1);
  const unsigned char a[] = {1, 2, 3, 4}, b[] = {5, 6, 7, 8, 9, 10, 11, 12};
  // A line holds 6 data bytes and 2 pad bytes. These four and the first two of `b` fill line one,
  // which is padded with 6, 6; the bytes 7 to 12 follow, padded with 12, 12. The writer counts
  // bytes across calls and keeps their order, without exchanging red and blue.
  w.WriteBytes(a, 4);
  w.WriteBytes(b, 8);
  w.Close();
  std::vector<std::uint8_t> file = Bytes("_Modes.bmp");
  EXPECT_EQ(std::vector<std::uint8_t>(file.begin() + 54, file.end()),
            (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 6, 6, 7, 8, 9, 10, 11, 12, 12, 12}));
  BITMAPINFOHEADER ih;
  ASSERT_TRUE(vxdib::parseInfoHeader(file.data() + 14, file.size() - 14, &ih));
  EXPECT_EQ(ih.biXPelsPerMeter, 11811);  // (int)(300 × 39.37 + 0.5)

  // Values and whole lines are not padded.
  ASSERT_EQ(w.Open(path.c_str(), 1, 2, WriteDebugBmp::kModeBytes, 75), 1);
  // Only the low byte of a value is stored, so 0x101 becomes 1.
  for (unsigned v : {0x101u, 0x102u, 0x103u}) w.WriteValue(v);
  w.WriteLine(a, 4);
  w.WriteLine(b, 1);
  w.Close();
  file = Bytes("_Modes.bmp");
  EXPECT_EQ(std::vector<std::uint8_t>(file.begin() + 54, file.end()),
            (std::vector<std::uint8_t>{1, 2, 3, 1, 2, 3, 4, 5}));

  // 16-bit samples: lines keep the high bytes, bytes go as they are.
  ASSERT_EQ(w.Open(path.c_str(), 1, 2, WriteDebugBmp::kModeSamples, 75), 1);
  const std::uint16_t samples[] = {0x1234, 0xABCD, 0x00FF};
  // The length is in bytes: 6 bytes are three samples and give three bytes of output. The last
  // sample, 0x00FF, becomes 0x00, which shows that the low byte is dropped and not rounded in.
  w.WriteLine(reinterpret_cast<const unsigned char*>(samples), 6);
  w.WriteBytes(a, 4);
  w.Close();
  file = Bytes("_Modes.bmp");
  EXPECT_EQ(std::vector<std::uint8_t>(file.begin() + 54, file.end()),
            (std::vector<std::uint8_t>{0x12, 0xAB, 0x00, 1, 2, 3, 4}));
  EXPECT_EQ(w.Open(path.c_str(), 1, 1, 4, 75), 0);  // neither mode
}

TEST_F(DebugImageTest, IdentifyReadsEveryKindOfFile) {
  // A width of 13 gives lines of 39 bytes, so each line needs a pad byte that an outside reader
  // has to skip.
  dravik_test::BedPainter bed(13, 6, 120, 5);
  bed.Rect(2, 1, 9, 4, {250, 20, 20}).Noise(10);
  const std::vector<unsigned char> gray = bed.Gray();
  EnableWriteMaps(1);
  WriteDebugImage("_IdColour.bmp", bed.Data(), 13, 6, 75, 24);
  WriteDebugImage("_IdGray.bmp", gray.data(), 13, 6, 75, 8);
  WriteDebugMap("_IdMap.bmp", gray.data(), 13, 6, 75);
  ASSERT_EQ(DebugImageOpen("_IdPieces.bmp", 13, 6, 75, 24), 1);
  DebugImageWriteLines(bed.Data(), 6);
  DebugImageClose();
  for (const char* name : {"_IdColour.bmp", "_IdGray.bmp", "_IdMap.bmp", "_IdPieces.bmp"}) {
    std::string out;
    // Error output is joined to the normal output so that a failing command explains itself in the
    // test message.
    ASSERT_EQ(vxtest::runCommand("identify -format '%m %w %h %z %x %U' '" + Tmp(name) + "' 2>&1", &out), 0) << out;
    // Only the first three letters are compared, since ImageMagick adds a digit for some kinds of
    // BMP, as in BMP3.
    EXPECT_EQ(out.substr(0, out.find(' ')).substr(0, 3), "BMP") << out;
    // The 8 is the depth of one channel, and 29.53 per centimetre is the stored 2953 per metre.
    EXPECT_NE(out.find(" 13 6 8 29.53"), std::string::npos) << name << ": " << out;
    EXPECT_NE(out.find("PixelsPerCentimeter"), std::string::npos) << out;
    // Stored first line first, the file shows the image upside down.
    std::string row;
    // The image is flipped back and dumped as decimal bytes. tr then turns runs of blanks and
    // newlines into one space, which matches the " value" form in which `want` is built.
    ASSERT_EQ(vxtest::runCommand("convert '" + Tmp(name) + "' -flip -depth 8 rgb:- | od -An -tu1 -v | tr -s ' \\n' ' '",
                                 &row),
              0);
    // Only these two files hold the painter's own RGB pixels. The gray file and the map were
    // changed on the way, so for them it is enough that the conversion succeeds.
    if (std::string(name) == "_IdColour.bmp" || std::string(name) == "_IdPieces.bmp") {
      std::string want;
      for (unsigned char v : bed.Pixels()) want += " " + std::to_string(v);
      // Only the leading part is compared, because the dump ends with a space left from its last
      // newline.
      EXPECT_EQ(row.substr(0, want.size()), want) << name;
    }
  }
}

}  // namespace
