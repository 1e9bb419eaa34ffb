// The TIFF file source: a chain head serving a stored image.
#include "VarnixExpress/tiff/TTIFFileSource.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "VarnixExpress/foundation/EngineLog.h"
#include "tests/VarnixExpress/tiff/TiffTestUtil.h"
#include "tests/support/SyntheticStages.h"

using namespace tifftest;

namespace {

// Pulls every line from `src`, `block` lines per call; the lines served.
std::vector<unsigned char> PullAll(TTIFFileSource& src, int block, int* status) {
  std::vector<unsigned char> all;
  TransformMap* map = src.getOutputMap();
  // The buffer takes its row layout from the source's own map, so the row size used for copying
  // below matches what getImage fills in.
  Tbuffer buf(map);
  *status = src.init();
  if (*status) return all;
  buf.resize(block);
  for (;;) {
    // `lines` goes in as the number wanted and comes back as the number served, so it must be set
    // again for each call. 13 lines in blocks of 4 come as 4, 4, 4, 1 and then 0, which ends the
    // loop.
    int lines = block;
    *status = src.getImage(&lines, &buf);
    if (*status || lines == 0) break;
    // Only the lines served are copied. After a short last block the rest of the buffer does not
    // belong to the image.
    all.insert(all.end(), buf.data(), buf.data() + static_cast<std::size_t>(lines) * map->m_bytesPerRow);
  }
  return all;
}

}  // namespace

// A 16-bit RGB file written by ImageMagick (little-endian) and its
// big-endian copy by tiffcp serve type 9 with the values ImageMagick reads.
TEST(TTIFFileSource, ServesSixteenBitRgbWrittenByOutsideTools) {
  std::string dir = vxtest::makeTempDir();
  std::string le = dir + "le.tif", be = dir + "be.tif";
  ASSERT_EQ(vxtest::runCommand("convert -size 29x13 gradient:red-blue -depth 16 -define tiff:endian=lsb "
                               "-units PixelsPerInch -density 600 -compress lzw " + Q(le)), 0);
  // The copy changes the byte order and also drops the LZW compression, so the two files cover
  // both orders and both ways of storing the strips.
  ASSERT_EQ(vxtest::runCommand("tiffcp -B -c none " + Q(le) + " " + Q(be)), 0);
  std::string expect = MagickRaw(le, 3, 16);
  // Three samples of two bytes make 6 bytes a pixel, 2262 in all. Checking the size first keeps an
  // empty answer from the tool from passing as the expected image.
  ASSERT_EQ(expect.size(), 29u * 13 * 6);
  for (const std::string& path : {le, be}) {
    // Each file gets its own bus, so no value left by the first source can answer for the second.
    cCollaborationDictionary bus;
    TTIFFileSource src(&bus, path.c_str(), 0);
    ASSERT_TRUE(src.loaded()) << path;
    EXPECT_EQ(src.getOutputMap()->type(), 9);
    EXPECT_EQ(src.getOutputMap()->width(), 29);
    EXPECT_EQ(src.getOutputMap()->height(), 13);
    EXPECT_EQ(src.getOutputMap()->xRes(), 600);
    EXPECT_EQ(src.CoPublisherGetValue(CM_DEEP_PIXEL_ENABLE), 1);
    EXPECT_EQ(src.CoPublisherGetValue(CM_MAX_PIXEL_DEPTH), 16);
    EXPECT_EQ(src.CoPublisherGetValue(CM_SCANNER_HAS_COLOR), 1);
    int status = 0;
    std::vector<unsigned char> got = PullAll(src, 4, &status);
    ASSERT_EQ(status, 0);
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both binary images; the path is
    // enough to tell which file failed.
    EXPECT_TRUE(std::string(got.begin(), got.end()) == expect) << path;
    // Once every line is out, a request succeeds with no lines.
    Tbuffer buf(src.getOutputMap());
    buf.resize(2);
    int lines = 2;
    EXPECT_EQ(src.getImage(&lines, &buf), 0);
    EXPECT_EQ(lines, 0);
  }
}

TEST(TTIFFileSource, TypesResolutionAndFixedAnswers) {
  std::string dir = vxtest::makeTempDir();
  struct Case {
    int bits, samples, type;
    DWORD xres[2];
    int expectRes;
  };
  // The resolution is a fraction: 1199/2 is 599.5 and must round to 600, where cutting off would
  // give 599. 0/0 has no value and falls back to 300. The type follows from bits and samples
  // together: 8 x 1 gives 12, 8 x 3 gives 0, 16 x 1 gives 18 and 16 x 4 gives 11.
  for (const Case& c : {Case{8, 1, 12, {1199, 2}, 600}, Case{8, 3, 0, {600, 1}, 600}, Case{16, 1, 18, {0, 0}, 300},
                        Case{16, 4, 11, {72, 1}, 72}}) {
    std::string path = dir + "t" + std::to_string(c.bits) + "_" + std::to_string(c.samples) + ".tif";
    {
      TIFFFile f(path.c_str(), kTiffBigEndian);
      cTiffLibrary* t = f.library();
      ASSERT_TRUE(t);
      t->ImageWidth = 6;
      t->ImageLength = 3;
      t->SamplesPerPixel = static_cast<SHORT>(c.samples);
      for (int i = 0; i < c.samples; ++i) t->BitsPerSample[i] = static_cast<SHORT>(c.bits);
      t->PhotometricInterpretation = c.samples >= 3 ? 2 : 1;
      t->XResolution[0] = c.xres[0];
      t->XResolution[1] = c.xres[1];
      ASSERT_EQ(t->PutSubfile(), 0);
      // The pixel values do not matter here, since only the map and the published values are
      // checked. For 16 bits and four samples a line is 6 * 4 * 2 = 48 bytes.
      std::vector<unsigned char> px(static_cast<std::size_t>(t->bytesPerLine()) * 3, 7);
      ASSERT_TRUE(f.writeLines(px.data(), 0, 3));
      // The file has to be closed before the source is built, because the finished image appears
      // under its name only on closing.
      ASSERT_EQ(f.closeFile(), 0);
    }
    cCollaborationDictionary bus;
    vxtest::BusValues final(&bus);
    // Starting from 0 shows that the value read back after construction was put on the bus by the
    // source.
    final.set(CM_FINAL_RESOLUTION, 0);
    TTIFFileSource src(&bus, path.c_str(), 0);
    SCOPED_TRACE(path);
    EXPECT_EQ(src.getOutputMap()->type(), c.type);
    EXPECT_EQ(src.getOutputMap()->xRes(), c.expectRes);
    EXPECT_EQ(src.getOutputMap()->m_value1, 100);
    EXPECT_EQ(src.getOutputMap()->m_scale, 2.0);
    EXPECT_EQ(final.get(CM_FINAL_RESOLUTION), c.expectRes);
    EXPECT_EQ(src.CoPublisherGetValue(CM_DEEP_PIXEL_ENABLE), c.bits == 16 ? 1 : 0);
    EXPECT_EQ(src.CoPublisherGetValue(CM_SOURCE_IMAGE_LOADED), 1);
    // The extent is the width divided by the resolution, as a fixed-point number: 6 pixels at 600
    // are 0.01. Writing 6.0 keeps the division from being done in integers, which would give 0.
    EXPECT_EQ(src.CoPublisherGetValue(CM_MAX_X_EXTENT), DoubleToFix(6.0 / c.expectRes));
  }
  // Fixed answers of the stand-in scanner.
  cCollaborationDictionary bus;
  // This file was left by the first case of the loop above, so the loop has to run before this
  // part.
  TTIFFileSource src(&bus, (dir + "t8_1.tif").c_str(), 0);
  EXPECT_EQ(src.CoPublisherGetValue(CM_SHARP_SMOOTH_COEFF_1), 27);
  EXPECT_EQ(src.CoPublisherGetValue(CM_SHARP_SMOOTH_COEFF_5), 55);
  EXPECT_EQ(src.CoPublisherGetValue(CM_PRINT_LINEARIZE_3), 65536);
  EXPECT_EQ(src.CoPublisherGetValue(CM_PRINT_LINEARIZE_8), 0);
  EXPECT_EQ(src.CoPublisherGetValue(CM_SCANNER_HAS_RGB_MATRIX), 1);
  EXPECT_EQ(src.CoPublisherGetValue(CM_PHOT_NEG), 0);
  EXPECT_EQ(src.CoPublisherGetValue(CM_MESSAGE_CALLBACK), 0);  // outside the answered range
  // The bus answers with an integer, which here carries the address of an array of doubles. The
  // pointer is used only while `src` is alive.
  auto* matrix = reinterpret_cast<const double*>(src.CoPublisherGetValue(CM_INTER_IMAGE_MATRIX));
  ASSERT_TRUE(matrix);
  EXPECT_DOUBLE_EQ(matrix[0], 1.649);
  EXPECT_DOUBLE_EQ(matrix[8], 1.268);
  auto* coeffs = reinterpret_cast<const double*>(src.CoPublisherGetValue(CM_INTER_IMAGE_COEFFS));
  EXPECT_DOUBLE_EQ(coeffs[13], 0.134);
  auto* model = reinterpret_cast<const wchar_t*>(src.CoPublisherGetValue(CM_HW_MODEL_STRING));
  ASSERT_TRUE(model);
  EXPECT_GT(std::wcslen(model), 0u);
  // Only the low byte of the value is kept: 0x1234 becomes 0x34.
  src.CoPublisherPutValue(CM_HW_GEOMETRY_FLAG, 0x1234);
  EXPECT_EQ(src.m_geometryFlag, 0x34);
}

// Without a name the source reads "tifDump.tif" in the private debug folder,
// never in the working directory; a missing or unservable file reads as
// error 16 and leaves the map as it was.
TEST(TTIFFileSource, DefaultNameAndFilesItCannotServe) {
  cCollaborationDictionary bus;
  {
    TTIFFileSource src(&bus, 0);
    EXPECT_EQ(src.fileName(), std::string(src.debugFolder()) + "/tifDump.tif");
    // rfind with position 0 can match only at the very start, so this tests that the name begins
    // with the temporary root.
    EXPECT_EQ(src.fileName().rfind(vxtest::tempRoot(), 0), 0u) << src.fileName();
  }
  std::string dir = vxtest::makeTempDir();
  // Served from the default place once a file is there.
  {
    // This source is built only to learn the default name. Loading happens in the constructor, so
    // the file written here is picked up by the next source and not by this one.
    TTIFFileSource probe(&bus, 0);
    Spec s;
    s.width = 5;
    s.height = 4;
    ASSERT_EQ(WriteImage(probe.fileName(), s, MakePixels(s)), 0);
  }
  {
    TTIFFileSource src(&bus, 0);
    EXPECT_TRUE(src.loaded());
    EXPECT_EQ(src.getOutputMap()->height(), 4);
    // The default place is shared by each source built without a name, so the image is taken away
    // again before later tests can pick it up.
    std::remove(src.fileName().c_str());
  }
  Spec bilevel;
  bilevel.bits = 1;
  bilevel.photometric = 0;
  ASSERT_EQ(WriteImage(dir + "bilevel.tif", bilevel, MakePixels(bilevel)), 0);
  vxtest::writeFile(dir + "text.tif", "not a picture");
  // These fail for three different reasons: no file, a proper TIFF with 1-bit samples, and a file
  // that is no TIFF. The caller sees the same answer for each.
  for (std::string path : {dir + "missing.tif", dir + "bilevel.tif", dir + "text.tif"}) {
    TTIFFileSource src(&bus, path.c_str(), 0);
    EXPECT_FALSE(src.loaded()) << path;
    EXPECT_EQ(src.CoPublisherGetValue(CM_SOURCE_IMAGE_LOADED), 0);
    // The map keeps its values; give it lines so that a read is attempted.
    src.getOutputMap()->type(static_cast<IMAGE_TYPE>(12));
    src.getOutputMap()->width(4);
    src.getOutputMap()->height(4);
    Tbuffer buf(src.getOutputMap());
    buf.resize(2);
    // init succeeds even with nothing loaded; the error shows only when lines are asked for. A
    // caller that checks init alone would miss it, unless it also asks loaded().
    ASSERT_EQ(src.init(), 0);
    int lines = 2;
    EXPECT_EQ(src.getImage(&lines, &buf), 16) << path;
    EXPECT_EQ(src.linesServed(), 0);
  }
  EXPECT_EQ(vxtest::readFile(dir + "text.tif"), "not a picture");
}

// A chain headed by the source delivers the file's lines to its tail, and
// the tail sees the source's geometry.
TEST(TTIFFileSource, HeadsAChain) {
  std::string path = vxtest::makeTempDir() + "chain.tif";
  Spec s;
  s.width = 33;
  s.height = 21;
  s.samples = 3;
  s.photometric = 2;
  s.compression = 5;
  // Strips of 4 lines and pulls of 5 do not line up, so single pulls have to join lines from two
  // strips. The 21 lines make six strips, the last with one line, and five pulls, the last also
  // with one.
  s.rowsPerStrip = 4;
  auto px = MakePixels(s, 3);
  ASSERT_EQ(WriteImage(path, s, px), 0);
  cCollaborationDictionary bus;
  vxtest::BusValues callback(&bus);
  // Listening has to start before the chain runs, or the message counted at the end would be
  // missed.
  callback.listen(CM_MESSAGE_CALLBACK);
  TTIFFileSource src(&bus, path.c_str(), 0);
  vxtest::CollectingSink sink(&bus);
  sink.connectInput(&src);
  auto r = vxtest::pullChain(&sink, 5);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.lines, 21);
  EXPECT_EQ(sink.getOutputMap()->type(), 0);
  EXPECT_EQ(sink.getOutputMap()->width(), 33);
  std::vector<unsigned char> rows;
  // The sink keeps one vector per row. Joined in order they must equal the pixels written, 21 rows
  // of 33 * 3 = 99 bytes, so a lost, repeated or swapped row shows up.
  for (auto& row : sink.rows) rows.insert(rows.end(), row.begin(), row.end());
  EXPECT_TRUE(rows == px);
  EXPECT_EQ(callback.received(CM_MESSAGE_CALLBACK), 1);
}
