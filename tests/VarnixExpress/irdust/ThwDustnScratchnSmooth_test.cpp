// The infrared dust stage: its parameters, the whole-image steps, the line
// flow through the chain, and the removal of dust from a synthetic slide.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "tests/VarnixExpress/irdust/IrDustFixtures.h"

using namespace irtest;

namespace {

// Colour image of constant samples.
Image flatColour(int w, int h, int r, int g, int b) {
  return Image::make(w, h, 3, [&](int, int, int c) { return c == 0 ? r : (c == 1 ? g : b); });
}
Image flatGrey(int w, int h, int v) { return Image(w, h, 1, static_cast<std::uint16_t>(v)); }

// Puts an image into a buffer of its own map, for the whole-image steps.
struct Planes {
  TransformMap colourMap, irMap;
  std::unique_ptr<Tbuffer> colour;
  Planes(ThwDustnScratchnSmooth& st, const Image& c, const Image& i) {
    colourMap.m_format = static_cast<IMAGE_FORMAT>(2);
    colourMap.type(static_cast<IMAGE_TYPE>(9));
    colourMap.width(c.width);
    colourMap.height(c.height);
    st.m_inMap = colourMap;
    st.m_outMap = colourMap;
    st.m_height = c.height;
    st.m_irMap = colourMap;
    st.m_irMap.type(static_cast<IMAGE_TYPE>(18));
    colour = std::make_unique<Tbuffer>(&st.m_inMap);
    EXPECT_TRUE(colour->resize(c.height));
    std::memcpy(colour->data(), c.s.data(), c.s.size() * 2);
    delete st.m_irPlane;
    st.m_irPlane = new Tbuffer(&st.m_irMap);
    EXPECT_TRUE(st.m_irPlane->resize(i.height));
    std::memcpy(st.m_irPlane->data(), i.s.data(), i.s.size() * 2);
  }
  static std::uint16_t at(ThwDustnScratchnSmooth& st, int x, int y) { return st.m_irPlane->buf16(x, y)[0]; }
};

}  // namespace

class IrDustStage : public IrDustTest {};

// ---------------------------------------------------------------------------
// Parameters

TEST_F(IrDustStage, ParametersFollowTheTableTheLevelAndTheResolution) {
  struct Case {
    std::vector<_HW_DUSTNSCRATCH_COEFFS> table;
    int level, xRes, percent;
    int wsize;
    double t1, t2, sigma;
  } cases[] = {
      {{{0, 6, -3.0, -1.0}}, 2, 300, 100, 3, -3.0, -1.0, 1.0},     // even kernel
      {{{0, 17, -3.0, -1.0}}, 2, 300, 100, 15, -3.0, -1.0, 1.2},   // too large
      {{{0, 1, -3.0, -1.0}}, 2, 300, 100, 3, -3.0, -1.0, 1.0},     // too small
      {{{0, 5, -7.0, 0.0}}, 2, 300, 100, 5, -5.0, -0.5, 1.0},      // thresholds clamped
      {{{0, 5, -1.0, -3.0}}, 2, 300, 100, 5, -3.0, -1.0, 1.0},     // swapped
      {{{0, 5, -3.0, -1.0}}, 3, 400, 100, 7, -1.0, -0.5, 1.2},     // stronger, 201 ... 600 dpi
      {{{0, 5, -3.0, -1.0}}, 3, 1200, 100, 9, -1.0, -0.5, 1.2},    // stronger, elsewhere
      {{{0, 5, -3.0, -1.0}}, 3, 200, 100, 9, -1.0, -0.5, 1.2},
      {{{0, 7, -3.0, -1.0}}, 1, 300, 100, 7, -3.0, -1.0, 1.2},
      {{{0, 3, -4, -2}, {600, 5, -3, -1}, {1200, 9, -2, -1}}, 2, 599, 100, 3, -4, -2, 1.0},
      {{{0, 3, -4, -2}, {600, 5, -3, -1}, {1200, 9, -2, -1}}, 2, 600, 100, 5, -3, -1, 1.0},
      {{{0, 3, -4, -2}, {600, 5, -3, -1}, {1200, 9, -2, -1}}, 2, 4800, 100, 9, -2, -1, 1.2},
      // The effective resolution is the map's times its scale in percent.
      {{{0, 3, -4, -2}, {600, 5, -3, -1}, {1200, 9, -2, -1}}, 2, 2400, 50, 9, -2, -1, 1.2},
      {{{0, 3, -4, -2}, {600, 5, -3, -1}, {1200, 9, -2, -1}}, 2, 2400, 25, 5, -3, -1, 1.0},
  };
  for (const Case& c : cases) {
    ThwDustnScratchnSmooth st(&dict, 3);
    st.m_coeffs = c.table.data();
    st.m_coeffCount = static_cast<int>(c.table.size());
    st.m_level = c.level;
    st.m_inMap.m_xRes = c.xRes;
    st.m_inMap.m_value1 = c.percent;
    ASSERT_EQ(st.deriveParameters(), 0);
    EXPECT_EQ(st.m_wsize, c.wsize) << c.xRes << " level " << c.level;
    EXPECT_DOUBLE_EQ(st.m_irT1, c.t1) << c.xRes;
    EXPECT_DOUBLE_EQ(st.m_irT2, c.t2) << c.xRes;
    EXPECT_DOUBLE_EQ(st.m_sigma, c.sigma) << c.xRes;
  }
  ThwDustnScratchnSmooth st(&dict, 3);
  EXPECT_EQ(st.deriveParameters(), 2);  // no table
  EXPECT_EQ(st.m_wsize, 5);
  EXPECT_DOUBLE_EQ(st.m_irT1, -3.0);
}

// ---------------------------------------------------------------------------
// Whole-image steps

TEST_F(IrDustStage, FlatPixelIsBackgroundWithFullConfidence) {
  ThwDustnScratchnSmooth st(&dict, 3);
  st.m_irT1 = -3.0;
  st.m_irT2 = -1.0;
  Planes p(st, flatColour(120, 110, 30000, 20000, 10000), flatGrey(120, 110, 50000));
  ASSERT_EQ(st.dnsDecorrelateImage(110, p.colour.get()), 0);
  const double bg = 50000 / std::pow(10.0, 0.05);
  EXPECT_DOUBLE_EQ(st.m_irBackground, bg);
  EXPECT_LT(st.m_irNoise, 1e-6);
  EXPECT_EQ(Planes::at(st, 60, 50), static_cast<std::uint16_t>(bg + 0.5));
  EXPECT_EQ(Planes::at(st, 0, 0), static_cast<std::uint16_t>(bg + 0.5));
  // No noise at all: every pixel at the clear level is clean.
  ASSERT_EQ(st.dnsComputeIRConfidence(110), 0);
  for (int y = 0; y < 110; ++y)
    for (int x = 0; x < 120; ++x) ASSERT_EQ(Planes::at(st, x, y), 255) << x << "," << y;
}

TEST_F(IrDustStage, ZeroChannelsDoNotDivideByZero) {
  // No light in red or in the infrared: both maxima count as 1.
  ThwDustnScratchnSmooth st(&dict, 3);
  st.m_irT1 = -3.0;
  st.m_irT2 = -1.0;
  Planes p(st, flatColour(50, 40, 0, 0, 0), flatGrey(50, 40, 0));
  ASSERT_EQ(st.dnsDecorrelateImage(40, p.colour.get()), 0);
  EXPECT_DOUBLE_EQ(st.m_irBackground, 1 / std::pow(10.0, 0.05));
  ASSERT_EQ(st.dnsComputeIRConfidence(40), 0);
  EXPECT_EQ(Planes::at(st, 10, 10), 255);
}

TEST_F(IrDustStage, SmallImagesAreNotCorrected) {
  for (int w : {9, 12}) {
    ThwDustnScratchnSmooth st(&dict, 3);
    Planes p(st, flatColour(w, 9, 30000, 20000, 10000), flatGrey(w, 9, 40000));
    ASSERT_EQ(st.dnsDecorrelateImage(9, p.colour.get()), 0);
    EXPECT_EQ(Planes::at(st, 3, 3), 40000) << w;  // 9 lines or fewer: left as it is
    EXPECT_DOUBLE_EQ(st.m_irNoise, 0.0);
  }
  // 11 x 11 has a margin of 0 and an interior of 11: corrected.
  ThwDustnScratchnSmooth st(&dict, 3);
  Planes p(st, flatColour(11, 11, 30000, 20000, 10000), flatGrey(11, 11, 40000));
  ASSERT_EQ(st.dnsDecorrelateImage(11, p.colour.get()), 0);
  EXPECT_EQ(Planes::at(st, 3, 3), static_cast<std::uint16_t>(40000 / std::pow(10.0, 0.05) + 0.5));
}

TEST_F(IrDustStage, DecorrelationRemovesTheRedAbsorptionAndKeepsTheDust) {
  // Infrared absorbed a little with the red density (0.3 Dv + 0.04), plus
  // some noise; a few dust spots take 70% of it away.
  const int W = 220, H = 210;
  Image colour = Image::make(W, H, 3, [](int x, int y, int c) {
    return clamp16(3000 + x * 200 + y * 60 + c * 500 + noise(x, y, c, 200));
  });
  Image ir(W, H, 1);
  std::vector<std::pair<int, int>> dust = {{60, 70}, {150, 120}, {100, 160}, {180, 60}};
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const double dv = -std::log10(colour.at(x, y, 0) / 65535.0);
      double v = 60000 * std::pow(10.0, -(0.3 * dv + 0.04)) + noise(x, y, 7, 60);
      for (auto [dx, dy] : dust)
        if (std::abs(x - dx) <= 1 && std::abs(y - dy) <= 1) v *= 0.3;
      ir.at(x, y) = static_cast<std::uint16_t>(clamp16(static_cast<int>(v)));
    }
  ThwDustnScratchnSmooth st(&dict, 3);
  st.m_irT1 = -3.0;
  st.m_irT2 = -1.0;
  Planes p(st, colour, ir);
  ASSERT_EQ(st.dnsDecorrelateImage(H, p.colour.get()), 0);
  ASSERT_EQ(st.dnsComputeIRConfidence(H), 0);
  int clean = 0, cleanFull = 0;
  for (int y = 2; y < H - 2; ++y)
    for (int x = 2; x < W - 2; ++x) {
      bool near = false;
      for (auto [dx, dy] : dust) near = near || (std::abs(x - dx) <= 2 && std::abs(y - dy) <= 2);
      if (near) continue;
      ++clean;
      if (Planes::at(st, x, y) == 255) ++cleanFull;
    }
  EXPECT_GT(cleanFull, clean * 995 / 1000) << cleanFull << " of " << clean;
  for (auto [dx, dy] : dust) EXPECT_EQ(Planes::at(st, dx, dy), 0) << dx << "," << dy;
}

TEST_F(IrDustStage, ImageEdgesSitJustInsideTheContent) {
  // Content from column 7 to 50 and row 4 to 30 of a 60 x 40 image.
  Image colour = Image::make(60, 40, 3, [](int x, int y, int) { return x >= 7 && x <= 50 && y >= 4 && y <= 30 ? 9000 : 0; });
  ThwDustnScratchnSmooth st(&dict, 3);
  Planes p(st, colour, flatGrey(60, 40, 100));
  ASSERT_EQ(st.findImageEdge(40, p.colour.get()), 0);
  EXPECT_EQ(st.m_left, 8);
  EXPECT_EQ(st.m_right, 49);
  EXPECT_EQ(st.m_top, 5);
  EXPECT_EQ(st.m_bottom, 29);
  // Content everywhere: one pixel inside the image on every side.
  Planes all(st, flatColour(30, 20, 1, 1, 1), flatGrey(30, 20, 100));
  ASSERT_EQ(st.findImageEdge(20, all.colour.get()), 0);
  EXPECT_EQ(st.m_left, 1);
  EXPECT_EQ(st.m_right, 28);
  EXPECT_EQ(st.m_top, 1);
  EXPECT_EQ(st.m_bottom, 18);
}

TEST_F(IrDustStage, ErosionTakesTheSmallestOfTheDiamond) {
  ThwDustnScratchnSmooth st(&dict, 3);
  Image conf = Image::make(6, 4, 1, [](int x, int y, int) { return (x == 3 && y == 1) || (x == 0 && y == 2) ? 0 : 255; });
  Planes p(st, flatColour(6, 4, 1, 1, 1), conf);
  std::vector<double> ring(6 * 3, -1.0);
  for (int line = 0; line < 4; ++line) EXPECT_EQ(st.dnsErodeSmDiamond(line, p.colour.get(), line % 3, ring.data()), 0);
  // Slot 1 holds line 1, slot 2 line 2, slot 0 line 3 (the last: own values).
  const double expect1[6] = {1, 1, 0, 0, 0, 1};
  const double expect2[6] = {0, 0, 1, 0, 1, 1};
  for (int x = 0; x < 6; ++x) {
    EXPECT_DOUBLE_EQ(ring[6 + x], expect1[x]) << x;
    EXPECT_DOUBLE_EQ(ring[12 + x], expect2[x]) << x;
    EXPECT_DOUBLE_EQ(ring[x], 1.0) << x;
  }
  // Lines outside the image write nothing.
  std::vector<double> before = ring;
  EXPECT_EQ(st.dnsErodeSmDiamond(4, p.colour.get(), 0, ring.data()), 0);
  EXPECT_EQ(st.dnsErodeSmDiamond(-1, p.colour.get(), 0, ring.data()), 0);
  EXPECT_EQ(ring, before);
}
