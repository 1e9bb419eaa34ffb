// The line-file face of the library.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/VarnixExpress/tiff/TiffTestUtil.h"

using namespace tifftest;

namespace {

// Fills in the tags that the tests share; Compression and RowsPerStrip are left to the caller, who
// sets them before PutSubfile. Three samples give photometric 2 (RGB), any other count gives 1
// (black is zero).
void Describe(cTiffLibrary* t, int width, int height, int bits, int samples) {
  t->ImageWidth = static_cast<DWORD>(width);
  t->ImageLength = static_cast<DWORD>(height);
  t->SamplesPerPixel = static_cast<SHORT>(samples);
  for (int i = 0; i < samples; ++i) t->BitsPerSample[i] = static_cast<SHORT>(bits);
  t->PhotometricInterpretation = samples == 3 ? 2 : 1;
  t->XResolution[0] = t->YResolution[0] = 600;
}

}  // namespace

TEST(TIFFFile, WritesAreCutAtTheImageEndAndHeightCorrected) {
  std::string path = vxtest::makeTempDir() + "lines.tif";
  {
    TIFFFile f(path.c_str(), kTiffBigEndian);
    ASSERT_NE(f.library(), nullptr);
    Describe(f.library(), 4, 100, 8, 1);
    // One strip spans the whole declared image, so the 95 rows that reach it leave it short of its
    // 100.
    f.library()->RowsPerStrip = 100;
    ASSERT_EQ(f.library()->PutSubfile(), 0);
    std::vector<unsigned char> lines(4 * 10, 7);
    // A count of zero lines succeeds and adds nothing to the file, as the size check after the
    // close confirms.
    EXPECT_TRUE(f.writeLines(lines.data(), 0, 0));
    for (int y = 0; y < 90; y += 10) ASSERT_TRUE(f.writeLines(lines.data(), y, 10));
    ASSERT_TRUE(f.writeLines(lines.data(), 95, 10));  // writes 5
    EXPECT_EQ(f.closeFile(), 0);
  }
  EXPECT_EQ(vxtest::readFile(path).size(), 186u + 4 * 95);  // lines 90..94 never written: 95 rows appended
  // A short image: the height is corrected before the close.
  std::string shortPath = vxtest::makeTempDir() + "short.tif";
  {
    TIFFFile f(shortPath.c_str(), kTiffBigEndian);
    // A row is 5 pixels * 3 samples * 2 bytes = 30 bytes, hence the 30 * 20 buffers. Each sample
    // is 0x0303, which reads the same in either byte order.
    Describe(f.library(), 5, 50, 16, 3);
    f.library()->RowsPerStrip = 50;
    ASSERT_EQ(f.library()->PutSubfile(), 0);
    std::vector<unsigned char> lines(30 * 20, 3);
    ASSERT_TRUE(f.writeLines(lines.data(), 0, 20));
    // The directory was written with 50 rows. Setting the field changes only the object in memory
    // until updateHeight carries it to the file, so both steps come before closeFile.
    f.library()->ImageLength = 20;
    ASSERT_TRUE(f.updateHeight());
    EXPECT_EQ(f.closeFile(), 0);
  }
  EXPECT_EQ(ToolComplaints(shortPath), "");
  TIFFFile r(shortPath.c_str(), kTiffBigEndian);
  ASSERT_NE(r.library(), nullptr);
  EXPECT_EQ(r.library()->ImageLength, 20u);
  EXPECT_EQ(r.library()->XResolution[0], 600u);
  std::vector<unsigned char> back(30 * 20);
  EXPECT_TRUE(r.readLines(back.data(), 0, 20));
  EXPECT_EQ(back, std::vector<unsigned char>(30 * 20, 3));
}

TEST(TIFFFile, SwapsRedAndBlueOfEightBitLinesOnly) {
  std::string dir = vxtest::makeTempDir();
  {
    TIFFFile f((dir + "rgb8.tif").c_str(), kTiffBigEndian);
    Describe(f.library(), 1, 1, 8, 3);
    ASSERT_EQ(f.library()->PutSubfile(), 0);
    f.setSwapRedBlue(true);
    unsigned char px[3] = {10, 20, 30};
    ASSERT_TRUE(f.writeLines(px, 0, 1));
    // The swap must not show in the caller's buffer: red and blue still hold 10 and 30 after the
    // write.
    EXPECT_EQ(px[0], 10);
    EXPECT_EQ(px[2], 30);
    ASSERT_EQ(f.closeFile(), 0);
  }
  std::string f8 = vxtest::readFile(dir + "rgb8.tif");
  // The strip data ends the file, so its last three bytes are the pixel: 10, 20, 30 stored as 30,
  // 20, 10.
  EXPECT_EQ(f8.substr(f8.size() - 3), std::string("\x1e\x14\x0a"));
  {
    TIFFFile f((dir + "rgb16.tif").c_str(), kTiffBigEndian);
    Describe(f.library(), 1, 1, 16, 3);
    ASSERT_EQ(f.library()->PutSubfile(), 0);
    f.setSwapRedBlue(true);
    // Each value has two different bytes, so the check tells byte order and channel order apart.
    // Swapped channels would end the file in 05 06 03 04 01 02.
    WORD px[3] = {0x0102, 0x0304, 0x0506};
    ASSERT_TRUE(f.writeLines(reinterpret_cast<unsigned char*>(px), 0, 1));
    ASSERT_EQ(f.closeFile(), 0);
  }
  std::string f16 = vxtest::readFile(dir + "rgb16.tif");
  EXPECT_EQ(f16.substr(f16.size() - 6), std::string("\x01\x02\x03\x04\x05\x06"));  // big-endian, not swapped
}

TEST(TIFFFile, ExistingNonTiffIsNeitherOverwrittenNorOpened) {
  std::string path = vxtest::makeTempDir() + "notes.tif";
  vxtest::writeFile(path, "just some text");
  TIFFFile f(path.c_str(), kTiffBigEndian);
  // A file that exists but is not a TIFF still gets a library object, only not an open one.
  // Callers therefore have to check isOpen as well as the pointer.
  ASSERT_NE(f.library(), nullptr);
  EXPECT_FALSE(f.library()->isOpen());
  unsigned char line[4];
  EXPECT_FALSE(f.readLines(line, 0, 1));
  EXPECT_FALSE(f.isValid());
  EXPECT_EQ(vxtest::readFile(path), "just some text");
  // A file that cannot be created leaves no library.
  TIFFFile g("/nonexistent-folder/x.tif", kTiffBigEndian);
  EXPECT_EQ(g.library(), nullptr);
  // With no library at all, a write reports failure instead of using the null pointer.
  EXPECT_FALSE(g.writeLines(line, 0, 1));
}

// A compressed image cut short inside a strip: the open strip is finished
// at the end of the file when the height is corrected or the file closed.
TEST(TIFFFile, ShortCompressedImageIsCompleteAndReadable) {
  // In TIFF, 5 is LZW and 32773 is PackBits. Both pack a strip as a unit, so a strip with missing
  // rows still has to be ended properly.
  for (WORD compression : {5, 32773}) {
    for (bool correct : {true, false}) {
      std::string path = vxtest::makeTempDir() + "short.tif";
      std::vector<unsigned char> lines(7 * 3 * 6);
      // 37 is odd, so these 126 bytes are all different modulo 256, and a lost, repeated or
      // shifted byte cannot go unnoticed.
      for (std::size_t i = 0; i < lines.size(); ++i) lines[i] = static_cast<unsigned char>(i * 37);
      {
        TIFFFile f(path.c_str(), kTiffBigEndian);
        Describe(f.library(), 7, 10, 8, 3);
        f.library()->Compression = compression;
        // Ten rows make strips of 4, 4 and 2. The first write stops inside strip 0; the second
        // completes it with row 3 and puts rows 4 and 5 into strip 1.
        f.library()->RowsPerStrip = 4;
        ASSERT_EQ(f.library()->PutSubfile(), 0);
        ASSERT_TRUE(f.writeLines(lines.data(), 0, 3));
        ASSERT_TRUE(f.writeLines(lines.data() + 3 * 21, 3, 3));  // strip 1 stays open
        if (correct) {
          f.library()->ImageLength = 6;
          ASSERT_TRUE(f.updateHeight());
        }
        // The close has to succeed in both cases, also when strip 1 is still open because
        // updateHeight was not called.
        EXPECT_EQ(f.closeFile(), 0);
      }
      SCOPED_TRACE(std::to_string(compression) + (correct ? " corrected" : " uncorrected"));
      if (!correct) continue;  // the IFD still promises rows that were never written
      EXPECT_EQ(ToolComplaints(path), "");
      std::vector<unsigned char> back;
      ASSERT_EQ(ReadImage(path, &back), 0);
      EXPECT_TRUE(back == lines);
    }
  }
}
