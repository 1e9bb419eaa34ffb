#include "VarnixExpress/geometry/TconvFor2400.h"

#include <gtest/gtest.h>

#include "tests/VarnixExpress/geometry/GeometryTestSupport.h"

using geomtest::Image;
using geomtest::ImageSource;

namespace {

// One line of `width` pixels, all samples 0 except `value` at pixel `at`,
// channel `channel`.
Image impulse(int width, int samples, int at, int channel, std::uint16_t value) {
  Image img(width, 1, samples);
  img.at(at, 0, channel) = value;
  return img;
}

Image filtered(const Image& in, int mode) {
  cCollaborationDictionary bus;
  ImageSource src(&bus, in);
  TconvFor2400 stage(&bus, 0);
  stage.mode(mode);
  auto run = geomtest::runStage(src, stage, 1);
  EXPECT_EQ(run.pull.code, 0);
  return run.image(in.samples);
}

}  // namespace

TEST(TconvFor2400, ReadsItsModeFromTheBusForItsImage) {
  cCollaborationDictionary bus;
  vxtest::BusValues values(&bus);
  values.set(CM_HIRES_FILTER_MODE, 2);
  TconvFor2400 stage(&bus, 3);
  EXPECT_STREQ(stage.name(), "TconvFor2400");
  EXPECT_EQ(stage.mode(), 0);
  EXPECT_EQ(stage.setDefaults(IM_TASK_CAPTURE), 0);
  EXPECT_EQ(stage.mode(), 2);
}

TEST(TconvFor2400, TwoSensorImpulseResponse) {
  // 8 on a line of zeros: 6 in place, 2 beside it, and the -1 two pixels
  // away is limited to 0.
  for (int samples : {1, 3}) {
    for (int channel = 0; channel < samples; ++channel) {
      const Image out = filtered(impulse(12, samples, 5, channel, 8), 1);
      for (int x = 0; x < 12; ++x) {
        const int want = x == 5 ? 6 : (x == 4 || x == 6) ? 2 : 0;
        for (int c = 0; c < samples; ++c)
          EXPECT_EQ(out.at(x, 0, c), c == channel ? want : 0) << "samples " << samples << " x " << x << " c " << c;
      }
    }
  }
}

TEST(TconvFor2400, FourSensorImpulseResponse) {
  const Image out = filtered(impulse(20, 1, 10, 0, 800), 2);
  for (int x = 0; x < 20; ++x) {
    const int d = x > 10 ? x - 10 : 10 - x;
    const int want = d == 0 ? 400 : (d <= 3 ? 100 : 0);  // -100 at 4 pixels is limited to 0
    EXPECT_EQ(out.at(x, 0), want) << x;
  }
}

TEST(TconvFor2400, BordersFlatAreasAndClamping) {
  // Borders (2 pixels in mode 1, 4 in mode 2) are copied, flat areas pass
  // unchanged, and sums above 65535 are limited.
  Image ramp = geomtest::noiseImage(16, 1, 3);
  for (int mode : {1, 2}) {
    const int border = mode == 1 ? 2 : 4;
    const Image out = filtered(ramp, mode);
    for (int x = 0; x < 16; ++x) {
      if (x >= border && x < 16 - border) continue;
      for (int c = 0; c < 3; ++c) EXPECT_EQ(out.at(x, 0, c), ramp.at(x, 0, c)) << mode << " " << x;
    }
  }
  Image flat(16, 1, 1);
  for (auto& v : flat.data) v = 40000;
  EXPECT_EQ(filtered(flat, 1), flat);
  EXPECT_EQ(filtered(flat, 2), flat);
  // A bright bar of three pixels on black overshoots: (5 * 65535 * 2) / 8.
  Image bar(12, 1, 1);
  bar.at(4, 0) = bar.at(5, 0) = bar.at(6, 0) = 65535;
  EXPECT_EQ(filtered(bar, 1).at(5, 0), 65535);
}

TEST(TconvFor2400, NarrowLinesAreCopied) {
  struct {
    int mode, width;
  } cases[] = {{1, 4}, {1, 3}, {1, 1}, {2, 8}, {2, 5}};
  for (auto c : cases) {
    const Image in = geomtest::noiseImage(c.width, 2, 3);
    EXPECT_EQ(filtered(in, c.mode), in) << c.mode << " " << c.width;
  }
}

TEST(TconvFor2400, FourthSampleAndUnknownModesPassUnchanged) {
  // Four samples a pixel: the fourth is copied while the first three are
  // filtered.
  Image four = impulse(10, 4, 5, 3, 8);
  four.at(5, 0, 0) = 8;
  const Image out = filtered(four, 1);
  EXPECT_EQ(out.at(5, 0, 3), 8);
  EXPECT_EQ(out.at(4, 0, 3), 0);
  EXPECT_EQ(out.at(5, 0, 0), 6);
  // A mode the stage does not know leaves the lines as they came.
  const Image in = geomtest::noiseImage(10, 3, 1);
  EXPECT_EQ(filtered(in, 7), in);
}

TEST(TconvFor2400, PassesThroughWhenOffOrNotSixteenBit) {
  cCollaborationDictionary bus;
  {
    ImageSource src(&bus, geomtest::noiseImage(10, 4, 3));
    TconvFor2400 stage(&bus, 0);
    auto run = geomtest::runStage(src, stage, 4);
    EXPECT_EQ(stage.m_bypass, 1);
    EXPECT_EQ(run.image(3), geomtest::noiseImage(10, 4, 3));
  }
  // 1-bit and 8-bit indexed rows (format 2 carries them too) pass through.
  for (int type : {22, 24, 20}) {
    const int width = 24;
    const int bytes = type == 20 ? width : width / 8;
    std::vector<std::vector<unsigned char>> rows(3, std::vector<unsigned char>(static_cast<std::size_t>(bytes)));
    for (std::size_t y = 0; y < rows.size(); ++y)
      for (int i = 0; i < bytes; ++i) rows[y][static_cast<std::size_t>(i)] = static_cast<unsigned char>(i * 37 + y);
    ImageSource src(&bus, static_cast<IMAGE_TYPE>(type), width, rows);
    TconvFor2400 stage(&bus, 0);
    stage.mode(1);
    auto run = geomtest::runStage(src, stage, 2);
    EXPECT_EQ(stage.m_bypass, 1) << type;
    EXPECT_EQ(run.rows, rows) << type;
  }
}

TEST(TconvFor2400, ShortInputAndInputErrors) {
  cCollaborationDictionary bus;
  const Image in = geomtest::noiseImage(12, 10, 1);
  {
    ImageSource src(&bus, in, 6);  // only 6 of 10 lines come
    TconvFor2400 stage(&bus, 0);
    stage.mode(1);
    auto run = geomtest::runStage(src, stage, 4);
    EXPECT_EQ(run.pull.code, 0);
    EXPECT_EQ(run.height, 6);
  }
  {
    ImageSource src(&bus, in);
    src.failAtCall = 3;
    TconvFor2400 stage(&bus, 0);
    stage.mode(2);
    auto run = geomtest::runStage(src, stage, 8);
    EXPECT_EQ(run.pull.code, 21);
  }
}

TEST(TconvFor2400, ServesBuffersOverOutsideMemory) {
  cCollaborationDictionary bus;
  Image in(12, 5, 1);
  for (int y = 0; y < 5; ++y) in.at(5, y) = static_cast<std::uint16_t>(8 * (y + 1));
  ImageSource src(&bus, in);
  TconvFor2400 stage(&bus, 0);
  stage.mode(1);
  int code = -1;
  geomtest::Run run;
  run.rows = geomtest::pullIntoOutsideMemory(src, stage, 3, &code);
  run.width = 12;
  EXPECT_EQ(code, 0);
  const Image out = run.image(1);
  ASSERT_EQ(out.height, 5);
  for (int y = 0; y < 5; ++y) {
    EXPECT_EQ(out.at(5, y), 6 * (y + 1)) << y;
    EXPECT_EQ(out.at(4, y), 2 * (y + 1)) << y;
  }
}
