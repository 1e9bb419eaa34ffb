#include "VarnixExpress/geometry/Tmirror.h"

#include <gtest/gtest.h>

#include "tests/VarnixExpress/geometry/GeometryTestSupport.h"

using geomtest::Image;
using geomtest::ImageSource;

namespace {

Image mirrored(const Image& in) {
  Image out = in;
  for (int y = 0; y < in.height; ++y)
    for (int x = 0; x < in.width; ++x)
      for (int c = 0; c < in.samples; ++c) out.at(x, y, c) = in.at(in.width - 1 - x, y, c);
  return out;
}

// Pixel x of a 1-bit row (the first pixel is the high bit of byte 0).
int bit(const std::vector<unsigned char>& row, int x) {
  return (row[static_cast<std::size_t>(x / 8)] >> (7 - x % 8)) & 1;
}

std::vector<std::vector<unsigned char>> runBits(int type, int width,
                                                const std::vector<std::vector<unsigned char>>& rows) {
  cCollaborationDictionary bus;
  ImageSource src(&bus, static_cast<IMAGE_TYPE>(type), width, rows);
  Tmirror stage(&bus, 0);
  stage.mirror(true);
  auto run = geomtest::runStage(src, stage, 2);
  EXPECT_EQ(run.pull.code, 0);
  return run.rows;
}

}  // namespace

TEST(Tmirror, OffPassesThroughOnMirrors16BitLines) {
  cCollaborationDictionary bus;
  // Odd and even widths, grey and colour: the middle pixel of an odd line
  // stays, colour pixels keep their sample order.
  for (int samples : {1, 3}) {
    for (int width : {7, 8, 1}) {
      const Image in = geomtest::noiseImage(width, 5, samples);
      for (bool on : {false, true}) {
        ImageSource src(&bus, in);
        Tmirror stage(&bus, 0);
        EXPECT_STREQ(stage.name(), "Tmirror");
        stage.mirror(on);
        auto run = geomtest::runStage(src, stage, 3);
        ASSERT_EQ(run.pull.code, 0);
        EXPECT_EQ(stage.m_bypass, on ? 0 : 1);
        EXPECT_EQ(run.image(samples), on ? mirrored(in) : in) << samples << " " << width << " " << on;
      }
    }
  }
}

TEST(Tmirror, OneBitLinesMirrorExactly) {
  // Widths that fill their bytes and widths that leave padding bits: the
  // pixels are mirrored and the padding stays at the end of the line.
  for (int type : {22, 24}) {
    for (int width : {16, 8, 13, 1, 20}) {
      const int bytes = (width + 7) / 8;
      std::vector<std::vector<unsigned char>> rows;
      for (int y = 0; y < 3; ++y) {
        std::vector<unsigned char> row(static_cast<std::size_t>(bytes));
        for (int i = 0; i < bytes; ++i)
          row[static_cast<std::size_t>(i)] = static_cast<unsigned char>(0x9D * (i + 1) + 17 * y);
        rows.push_back(row);
      }
      const auto out = runBits(type, width, rows);
      ASSERT_EQ(out.size(), rows.size());
      const int pad = bytes * 8 - width;
      for (std::size_t y = 0; y < rows.size(); ++y) {
        for (int x = 0; x < width; ++x)
          EXPECT_EQ(bit(out[y], x), bit(rows[y], width - 1 - x)) << type << " w " << width << " x " << x;
        const unsigned mask = (1u << pad) - 1u;
        EXPECT_EQ(out[y].back() & mask, rows[y].back() & mask) << "padding, width " << width;
      }
    }
  }
}

TEST(Tmirror, OtherLayoutsPassUnchanged) {
  // Four samples a pixel and 8-bit indexed rows are left as they come.
  cCollaborationDictionary bus;
  const Image four = geomtest::noiseImage(6, 3, 4);
  ImageSource src(&bus, four);
  Tmirror stage(&bus, 0);
  stage.mirror(true);
  auto run = geomtest::runStage(src, stage, 2);
  EXPECT_EQ(run.image(4), four);
  std::vector<std::vector<unsigned char>> rows(2, std::vector<unsigned char>{1, 2, 3, 4, 5});
  ImageSource idx(&bus, static_cast<IMAGE_TYPE>(20), 5, rows);
  Tmirror stage2(&bus, 0);
  stage2.mirror(true);
  EXPECT_EQ(geomtest::runStage(idx, stage2, 2).rows, rows);
}

TEST(Tmirror, ServesBuffersOverOutsideMemory) {
  cCollaborationDictionary bus;
  const Image in = geomtest::noiseImage(9, 6, 3);
  ImageSource src(&bus, in);
  Tmirror stage(&bus, 0);
  stage.mirror(true);
  int code = -1;
  geomtest::Run run;
  run.rows = geomtest::pullIntoOutsideMemory(src, stage, 4, &code);
  run.width = 9;
  EXPECT_EQ(code, 0);
  EXPECT_EQ(run.image(3), mirrored(in));
}

TEST(Tmirror, PixelQueriesAskTheMirroredColumn) {
  cCollaborationDictionary bus;
  vxtest::BusValues values(&bus);
  const Image in = geomtest::noiseImage(7, 4, 3);
  ImageSource src(&bus, in);
  Tmirror stage(&bus, 0);
  stage.mirror(true);
  auto run = geomtest::runStage(src, stage, 2);
  const Image out = run.image(3);
  for (int x = 0; x < 7; ++x) {
    Tpixel p{};
    p.x = x;
    p.y = 2;
    ASSERT_EQ(stage.getPixel(p), 1);
    EXPECT_EQ(p.x, x);
    EXPECT_EQ(p.result[1], out.at(x, 2, 1)) << x;
  }
  // With the image standing on its side the mirror runs across the height.
  values.set(CM_ORIENTATION, 1);
  Tpixel p{};
  p.x = 1;
  stage.getPixel(p);
  EXPECT_EQ(src.askedX, 4 - 1 - 1);
  // A stage that is off asks the same pixel.
  stage.mirror(false);
  geomtest::runStage(src, stage, 2);
  p.x = 1;
  stage.getPixel(p);
  EXPECT_EQ(src.askedX, 1);
}
