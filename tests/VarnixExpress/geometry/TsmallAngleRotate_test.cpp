#include "VarnixExpress/geometry/TsmallAngleRotate.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/VarnixExpress/geometry/GeometryTestSupport.h"

using geomtest::Image;
using geomtest::ImageSource;

namespace {

// The inscribed output and its source positions, computed from the whole
// image without any window: what every output pixel must be.
Image reference(const Image& in, double degrees) {
  const double th = degrees * 3.14159265358979323846 / 180.0;
  const double a = std::fabs(std::sin(th)), b = std::fabs(std::cos(th)), t = std::fabs(std::tan(th));
  const int W = in.width, H = in.height;
  const int wi = static_cast<int>(std::trunc((t * H - W) / (a * t - b)));
  const int hi = static_cast<int>(std::trunc((H - a * wi) / b));
  Image out(wi - 2, hi - 2, in.samples);
  const double ocx = out.width / 2.0, ocy = out.height / 2.0, icx = W / 2.0, icy = H / 2.0;
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) {
      const double dx = x - ocx, dy = y - ocy;
      const double sx = dx * std::cos(th) + dy * std::sin(th) + icx;
      const double sy = dy * std::cos(th) - dx * std::sin(th) + icy;
      const int ix = static_cast<int>(std::trunc(sx)), iy = static_cast<int>(std::trunc(sy));
      for (int c = 0; c < in.samples; ++c) {
        if (ix < 0 || ix > W - 2 || iy < 0 || iy > H - 2) {
          out.at(x, y, c) = 65535;
          continue;
        }
        const double fx = sx - ix, fy = sy - iy;
        const double top = in.at(ix, iy, c) + fx * (in.at(ix + 1, iy, c) - in.at(ix, iy, c));
        const double bot = in.at(ix, iy + 1, c) + fx * (in.at(ix + 1, iy + 1, c) - in.at(ix, iy + 1, c));
        const double v = std::trunc(top + fy * (bot - top));
        out.at(x, y, c) = static_cast<std::uint16_t>(v < 0 ? 0 : (v > 65535 ? 65535 : v));
      }
    }
  return out;
}

struct Turn {
  geomtest::Run run;
  int windowHeight = 0, rollStep = 0, slope = 0;
};

Turn turn(const Image& in, double degrees, int block = 7, int maxBlock = 0, int resolution = 0) {
  cCollaborationDictionary bus;
  vxtest::BusValues values(&bus);
  if (resolution) values.set(CM_FINAL_RESOLUTION, resolution);
  ImageSource src(&bus, in);
  src.maxBlock = maxBlock;
  TsmallAngleRotate stage(&bus, 0);
  stage.setRotationAngle(degrees);
  Turn t;
  t.run = geomtest::runStage(src, stage, block);
  t.windowHeight = stage.windowHeight();
  t.rollStep = stage.rollStep();
  t.slope = stage.slopeLines();
  return t;
}

}  // namespace

TEST(TsmallAngleRotate, AngleIsLimitedToTwentyFiveDegrees) {
  TsmallAngleRotate stage(nullptr, 0);
  EXPECT_STREQ(stage.name(), "TsmallAngleRotate");
  struct {
    double in, out;
  } cases[] = {{30, 25}, {-40, -25}, {25, 25}, {-25, -25}, {3.5, 3.5}, {0, 0}};
  for (auto c : cases) {
    stage.setRotationAngle(c.in);
    EXPECT_EQ(stage.rotationAngle(), c.out) << c.in;
  }
}

TEST(TsmallAngleRotate, PassesThroughAtZeroAndAtHighResolution) {
  const Image in = geomtest::noiseImage(30, 20, 3);
  auto zero = turn(in, 0.0);
  EXPECT_EQ(zero.run.image(3), in);
  auto high = turn(in, 2.0, 7, 0, 1201);
  EXPECT_EQ(high.run.image(3), in);
  auto below = turn(in, 2.0, 7, 0, 1200);
  EXPECT_EQ(below.run.width, reference(in, 2.0).width);
}

TEST(TsmallAngleRotate, InscribedRectangleAndWindowOfAThousandSquare) {
  // 1000 x 1000 at 1 degree: W' 982, H' 983, output 980 x 981; the slope
  // spans 17 lines, the window rolls by 2 and holds 21 lines.
  Image in(1000, 1000, 1);
  auto t = turn(in, 1.0, 64);
  ASSERT_EQ(t.run.pull.code, 0);
  EXPECT_EQ(t.run.width, 980);
  EXPECT_EQ(t.run.height, 981);
  EXPECT_EQ(t.run.heightAfterTerm, 981);
  EXPECT_EQ(t.slope, 17);
  EXPECT_EQ(t.rollStep, 2);
  EXPECT_EQ(t.windowHeight, 21);
}

TEST(TsmallAngleRotate, RollingWindowMatchesTheWholeImage) {
  // Every output pixel equals the bilinear value read from the whole image,
  // for both directions, steep and gentle angles, and sources that give
  // their lines a few at a time.
  struct {
    int w, h, samples;
    double angle;
    int maxBlock;
  } cases[] = {
      {120, 90, 1, 1.0, 0}, {120, 90, 3, -1.0, 3}, {90, 120, 1, 5.0, 1}, {90, 120, 3, -5.0, 0},
      {80, 80, 1, 25.0, 2}, {80, 80, 3, -25.0, 0}, {200, 60, 1, 3.0, 0}, {60, 200, 3, -7.5, 5},
  };
  for (auto c : cases) {
    const Image in = geomtest::noiseImage(c.w, c.h, c.samples, static_cast<std::uint32_t>(c.w + c.h));
    auto t = turn(in, c.angle, 5, c.maxBlock);
    ASSERT_EQ(t.run.pull.code, 0);
    EXPECT_EQ(t.run.image(c.samples), reference(in, c.angle))
        << c.w << "x" << c.h << " samples " << c.samples << " angle " << c.angle;
  }
}

TEST(TsmallAngleRotate, RollingWindowSweepOfSizesAndAngles) {
  // A sweep over many shapes and angles: the window never loses a row the
  // output needs, and refused sizes are refused alone.
  int turned = 0;
  for (int i = 0; i < 60; ++i) {
    const int w = 20 + (i * 37) % 131;
    const int h = 20 + (i * 53) % 127;
    const double angle = -25.0 + (i * 7.3 - 50.0 * static_cast<int>(i * 7.3 / 50.0));
    const Image in = geomtest::noiseImage(w, h, i % 2 ? 3 : 1, static_cast<std::uint32_t>(i));
    auto t = turn(in, angle, 1 + i % 6, i % 4);
    if (t.run.pull.initCode == 22) continue;
    ASSERT_EQ(t.run.pull.code, 0) << w << "x" << h << " " << angle;
    EXPECT_EQ(t.run.image(in.samples), reference(in, angle)) << w << "x" << h << " angle " << angle;
    ++turned;
  }
  EXPECT_GT(turned, 40);
}

TEST(TsmallAngleRotate, SizesWithoutAnInscribedRectangleAreRefused) {
  // A wide, short image (or a tall, narrow one) has no upright rectangle
  // inside it once turned; tiny images have none of three pixels.
  struct {
    int w, h;
    double angle;
  } cases[] = {{5000, 100, 5.0}, {100, 5000, -5.0}, {2, 50, 1.0}, {50, 2, 1.0}, {6, 6, 25.0}, {400, 20, 25.0}};
  for (auto c : cases) {
    Image in(c.w, c.h, 1);
    auto t = turn(in, c.angle);
    EXPECT_EQ(t.run.pull.initCode, 22) << c.w << "x" << c.h << " " << c.angle;
    EXPECT_EQ(t.run.height, 0);
  }
}

TEST(TsmallAngleRotate, ServesBuffersOverOutsideMemory) {
  const Image in = geomtest::noiseImage(60, 50, 3);
  cCollaborationDictionary bus;
  ImageSource src(&bus, in);
  TsmallAngleRotate stage(&bus, 0);
  stage.setRotationAngle(-3.0);
  int code = -1;
  geomtest::Run run;
  run.rows = geomtest::pullIntoOutsideMemory(src, stage, 6, &code);
  EXPECT_EQ(code, 0);
  const Image want = reference(in, -3.0);
  run.width = want.width;
  EXPECT_EQ(run.image(3), want);
}

TEST(TsmallAngleRotate, SourcesOutsideTheImageAreWhite) {
  // Near the corners of the output the interpolation may reach past the
  // last column or row: those pixels are white.
  Image in(50, 50, 1);
  for (auto& v : in.data) v = 1000;
  auto t = turn(in, 10.0);
  ASSERT_EQ(t.run.pull.code, 0);
  const Image out = t.run.image(1);
  for (auto v : out.data) EXPECT_TRUE(v == 1000 || v == 65535) << v;
  EXPECT_EQ(out, reference(in, 10.0));
}
