// A synthetic slide with dust drawn into both its colour image and its
// infrared plane comes out close to the clean slide.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "tests/VarnixExpress/irdust/IrDustFixtures.h"

using namespace irtest;

namespace {

struct Slide {
  Image clean, dusty, ir;
  std::vector<unsigned char> dust;  // 1 where dust was drawn
  int W, H;
  bool isDust(int x, int y) const { return dust[static_cast<std::size_t>(y) * W + x] != 0; }
  static double ridge(int x, int H) { return H * 0.55 + 12 * std::sin(x / 17.0); }
  // Within `d` lines of the ridge between sky and hill.
  bool nearRidge(int x, int y, int d) const { return std::abs(y - ridge(x, H)) <= d; }
  // Dust within `d` pixels (chessboard distance).
  bool nearDust(int x, int y, int d) const {
    for (int yy = std::max(0, y - d); yy <= std::min(H - 1, y + d); ++yy)
      for (int xx = std::max(0, x - d); xx <= std::min(W - 1, x + d); ++xx)
        if (isDust(xx, yy)) return true;
    return false;
  }
};

// A mounted slide: a black mount 8 pixels wide around a picture of a sky
// gradient over a hill with a curved ridge, its red spreading widely as in
// any real picture. The infrared passes the
// dyes but for a slight absorption that follows the red density.
Slide makeSlide(int W, int H, int grain) {
  Slide s;
  s.W = W;
  s.H = H;
  s.clean = Image(W, H, 3);
  s.ir = Image(W, H, 1);
  s.dust.assign(static_cast<std::size_t>(W) * H, 0);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const bool mount = x < 8 || y < 8 || x >= W - 8 || y >= H - 8;
      int rgb[3];
      if (mount) {
        rgb[0] = rgb[1] = rgb[2] = 0;
      } else if (y < Slide::ridge(x, H)) {
        rgb[0] = 6000 + 220 * x + 30 * y;
        rgb[1] = 30000 + 30 * y;
        rgb[2] = 52000 - 20 * y - 60 * x;
      } else {
        rgb[0] = 42000 - 150 * x + 20 * y;
        rgb[1] = 16000 + 20 * x;
        rgb[2] = 6000 + 10 * y;
      }
      for (int c = 0; c < 3; ++c) s.clean.at(x, y, c) = static_cast<std::uint16_t>(clamp16(rgb[c] + (mount ? 0 : noise(x, y, c, grain))));
      const double dv = -std::log10(std::max<int>(s.clean.at(x, y, 0), 1) / 65535.0);
      s.ir.at(x, y) = mount ? 400 : static_cast<std::uint16_t>(58000 * std::pow(10.0, -(0.12 * dv + 0.03)));
    }
  s.dusty = s.clean;
  auto speck = [&](int x, int y) {
    if (x < 10 || y < 10 || x >= W - 10 || y >= H - 10 || s.isDust(x, y)) return;
    s.dust[static_cast<std::size_t>(y) * W + x] = 1;
    for (int c = 0; c < 3; ++c) s.dusty.at(x, y, c) = static_cast<std::uint16_t>(s.dusty.at(x, y, c) / 5);
    s.ir.at(x, y) = static_cast<std::uint16_t>(s.ir.at(x, y) * 0.15);
  };
  // Round specks of radius 0 to 2.
  const int specks[][3] = {{30, 30, 1}, {70, 45, 2}, {120, 25, 0}, {160, 60, 1}, {45, 100, 2},
                           {90, 110, 1}, {140, 120, 2}, {175, 135, 0}, {60, 140, 1}, {110, 80, 2}};
  for (const auto& sp : specks)
    for (int dy = -sp[2]; dy <= sp[2]; ++dy)
      for (int dx = -sp[2]; dx <= sp[2]; ++dx)
        if (dx * dx + dy * dy <= sp[2] * sp[2] + 1) speck(sp[0] + dx, sp[1] + dy);
  // A thin scratch across sky and hill.
  for (int t = 0; t < 40; ++t) speck(130 + t / 3, 70 + t);
  return s;
}

}  // namespace

class IrDustSlide : public IrDustTest {};

TEST_F(IrDustSlide, DustIsRemovedAndTheRestIsLeftAlone) {
  for (int grain : {0, 150}) {
    const Slide s = makeSlide(200, 170, grain);
    record.infrared(s.ir);
    record.coeffs = {{0, 5, -3.0, -1.0}, {1200, 7, -3.0, -1.0}};
    ThwDustnScratchnSmooth st(&dict, 3);
    const StageRun r = runStage(st, s.dusty, {}, 32);
    ASSERT_EQ(r.code, 0);
    ASSERT_EQ(r.lines, s.H);
    EXPECT_EQ(st.m_wsize, 7);  // 2400 dpi
    double errIn = 0, errOut = 0, errAway = 0;
    int dustCount = 0, away = 0, far = 0, farChanged = 0, worst = 0;
    double farErr = 0;
    for (int y = 0; y < s.H; ++y)
      for (int x = 0; x < s.W; ++x)
        for (int c = 0; c < 3; ++c) {
          const int clean = s.clean.at(x, y, c);
          if (s.isDust(x, y)) {
            errIn += std::abs(s.dusty.at(x, y, c) - clean);
            errOut += std::abs(r.out.at(x, y, c) - clean);
            ++dustCount;
            if (!s.nearRidge(x, y, 8)) {
              // Dust on the smooth parts of the picture.
              errAway += std::abs(r.out.at(x, y, c) - clean);
              worst = std::max(worst, std::abs(r.out.at(x, y, c) - clean));
              ++away;
            }
          } else if (!s.nearDust(x, y, 8)) {
            ++far;
            farErr += std::abs(r.out.at(x, y, c) - clean);
            if (r.out.at(x, y, c) != clean) ++farChanged;
          }
        }
    errIn /= dustCount;
    errOut /= dustCount;
    errAway /= away;
    farErr /= far;
    std::printf("grain %d: dust samples %d, mean error in %.1f, out %.1f; off the ridge (%d) %.1f, worst %d; "
                "undusted samples %d, changed %d, mean change %.2f\n",
                grain, dustCount, errIn, errOut, away, errAway, worst, far, farChanged, farErr);
    // Over all the dust, specks on the ridge included (where the repair
    // has to guess across an edge), the error falls to a fraction.
    EXPECT_LT(errOut, errIn / 8) << grain;
    // On the smooth parts the dust is all but gone.
    EXPECT_LT(errAway, errIn / 50) << grain;
    EXPECT_LT(worst, 6000) << grain;
    if (grain == 0) {
      // A noise-free picture: away from the dust next to nothing moves (a
      // few pixels along the ridge, where the channels disagree).
      EXPECT_LT(farChanged, far / 100);
      EXPECT_LT(farErr, 1.0);
    } else {
      // Grain is smoothed a little, by far less than its own size.
      EXPECT_LT(farErr, grain / 4);
    }
  }
}
