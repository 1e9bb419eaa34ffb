/*
 * Runs noise images through the horizontal scaler and compares the result with linear
 * interpolation worked out here in 16-bit fractions. The chain joins source, scaler and sink over
 * one dictionary; the target is set before init() or before rows are pulled. Fraction and step
 * tables are read between init() and term(). The last test needs no chain: it fills the maps,
 * tables and buffers itself and calls the grey routine directly.
 */
#include "VarnixExpress/spatial/TscaleX.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/support/SyntheticStages.h"

using vxtest::CollectingSink;
using vxtest::SyntheticSource;

namespace {

// Must describe the same noise as image16(), kind and value 5 alike, since expected samples are
// taken from it directly.
const vxtest::Pattern kNoise{vxtest::Pattern::Noise, 5, 8};

SyntheticSource::Config image16(int width, int height, int type = 18) {
  SyntheticSource::Config c;
  c.type = static_cast<IMAGE_TYPE>(type);
  c.format = static_cast<IMAGE_FORMAT>(2);
  c.width = width;
  c.height = height;
  c.pattern.kind = vxtest::Pattern::Noise;
  c.pattern.value = 5;
  return c;
}

std::vector<std::uint16_t> samples(const std::vector<unsigned char>& row) {
  std::vector<std::uint16_t> s(row.size() / 2);
  std::memcpy(s.data(), row.data(), s.size() * 2);
  return s;
}

struct Chain {
  cCollaborationDictionary dict;
  SyntheticSource src;
  TscaleX scale;
  CollectingSink sink;
  explicit Chain(const SyntheticSource::Config& cfg) : src(&dict, cfg), scale(&dict), sink(&dict) {
    scale.connectInput(&src);
    sink.connectInput(&scale);
  }
};

}  // namespace

TEST(TscaleX, FiveToNinePixelsFollowsTheFixedPointTable) {
  Chain c(image16(5, 6));
  c.scale.targetWidth(9);
  ASSERT_EQ(c.scale.init(), 0);
  ASSERT_FALSE(c.scale.m_bypass);
  const std::vector<std::uint32_t> frac(c.scale.fractions(), c.scale.fractions() + 9);
  // Each output pixel moves on by (5 - 1) / 9 of a source pixel: 4/9 of 65536 is 29127, and pixel
  // 3 sits at 1.33, leaving a fraction of 21845. A step is 1 where the position passes a whole
  // pixel, as from 0.89 to 1.33 after pixel 2.
  EXPECT_EQ(std::vector<std::uint32_t>(frac.begin(), frac.begin() + 5),
            (std::vector<std::uint32_t>{0, 29127, 58254, 21845, 50972}));
  const std::vector<std::int32_t> steps(c.scale.steps(), c.scale.steps() + 8);
  EXPECT_EQ(steps, (std::vector<std::int32_t>{0, 0, 1, 0, 1, 0, 1, 0}));
  c.scale.term();

  const auto res = vxtest::pullChain(&c.sink, 4);
  ASSERT_EQ(res.code, 0);
  ASSERT_EQ(res.lines, 6);
  for (int y = 0; y < 6; ++y) {
    const auto out = samples(c.sink.rows[static_cast<std::size_t>(y)]);
    ASSERT_EQ(out.size(), 9u);
    std::vector<std::int64_t> s;
    for (int x = 0; x < 5; ++x) s.push_back(kNoise.sample(x, y, 0) & 0xFFFF);
    int p = 0;
    for (int x = 0; x < 8; ++x) {
      const std::int64_t f = frac[static_cast<std::size_t>(x)];
      // The division truncates toward zero, so the result leans toward the left sample. The 64-bit
      // type leaves room for a negative difference times the fraction.
      EXPECT_EQ(out[static_cast<std::size_t>(x)], s[p] - (s[p] - s[p + 1]) * f / 65536) << x;
      p += steps[static_cast<std::size_t>(x)];
    }
    // The last pixel lies at 3.56 but is expected to be source pixel 3 as it stands, without
    // blending.
    EXPECT_EQ(out[8], s[3]);
  }
}

TEST(TscaleX, TwoToOneTakesEverySecondPixel) {
  Chain c(image16(201, 5, 9));
  // (201 - 1) / 100 is exactly 2, so the fractions are zero and no blending disturbs the samples.
  c.scale.targetWidth(100);
  const auto res = vxtest::pullChain(&c.sink, 5);
  ASSERT_EQ(res.code, 0);
  const TransformMap* m = c.scale.getOutputMap();
  EXPECT_EQ(m->m_width, 100);
  EXPECT_EQ(m->m_xRes, 149);  // 300 x 100 / 201 in single precision, truncated
  for (int y = 0; y < 5; ++y) {
    const auto out = samples(c.sink.rows[static_cast<std::size_t>(y)]);
    for (int x = 0; x < 100; ++x)
      for (int ch = 0; ch < 3; ++ch)
        ASSERT_EQ(out[static_cast<std::size_t>(x * 3 + ch)],
                  kNoise.sample(2 * x, y, ch) & 0xFFFF);
  }
}

TEST(TscaleX, PassesThroughUnchangedWhenNothingIsToBeDone) {
  struct Case {
    // The last two rows ask for half the width, and the input's type or format alone makes the
    // stage pass it through.
    int width, target, type, format;
  } cases[] = {
      {40, 40, 18, 2},  // same width
      {40, 20, 9, 1},   // not the 16-bit working format
      {40, 20, 22, 2},  // 1-bit
  };
  for (const Case& k : cases) {
    auto cfg = image16(k.width, 6, k.type);
    cfg.format = static_cast<IMAGE_FORMAT>(k.format);
    Chain c(cfg);
    c.scale.targetWidth(k.target);
    const auto res = vxtest::pullChain(&c.sink, 3);
    ASSERT_EQ(res.code, 0);
    EXPECT_EQ(c.scale.getOutputMap()->m_width, k.width);
    ASSERT_EQ(c.sink.rows.size(), 6u);
    for (int y = 0; y < 6; ++y)
      EXPECT_EQ(c.sink.rows[static_cast<std::size_t>(y)], vxtest::syntheticRow(*c.src.getOutputMap(), cfg.pattern, y));
  }
}

TEST(TscaleX, PercentageAndResolutionSettings) {
  Chain c(image16(200, 5));
  c.scale.scalePercent(25.1);  // 50.2 + 0.5 -> 50
  // Without this the width change would give 300 * 50 / 200 = 75; the explicit value wins.
  c.scale.targetXResolution(77);
  ASSERT_EQ(c.scale.init(), 0);
  EXPECT_EQ(c.scale.getOutputMap()->m_width, 50);
  EXPECT_EQ(c.scale.getOutputMap()->m_xRes, 77);
  c.scale.term();
  // term() leaves the stage bypassed, and Reset() then drops the percentage setting.
  EXPECT_EQ(c.scale.m_bypass, 1);
  c.scale.Reset();
  EXPECT_EQ(c.scale.m_usePercent, 0);
  EXPECT_EQ(c.scale.m_percent, 100.0);
}

TEST(TscaleX, RefusesTinyImagesAndAnEmptyTarget) {
  {
    Chain c(image16(4, 10));
    c.scale.targetWidth(2);
    EXPECT_EQ(c.scale.init(), 42);
  }
  {
    Chain c(image16(10, 10));
    c.scale.targetWidth(0);
    EXPECT_EQ(c.scale.init(), 22);
  }
}

TEST(TscaleX, AFullFractionBetweenBlackAndWhiteDoesNotWrap) {
  TscaleX s(nullptr);
  s.m_inMap.m_format = static_cast<IMAGE_FORMAT>(2);
  s.m_inMap.type(static_cast<IMAGE_TYPE>(18));
  s.m_inMap.width(2);
  s.m_outMap = s.m_inMap;
  s.m_fraction = new std::uint32_t[2]{65535, 0};
  s.m_steps = new std::int32_t[2]{0, 0};
  // The output starts at 1, a value neither pixel should end with, so a pixel left unwritten would
  // show.
  std::uint16_t in[2] = {0, 65535}, out[2] = {1, 1};
  Tbuffer bin(&s.m_inMap, 1, reinterpret_cast<unsigned char*>(in));
  Tbuffer bout(&s.m_outMap, 1, reinterpret_cast<unsigned char*>(out));
  s.scaleGray(&bin, &bout, 1);
  // 65535 * 65535 / 65536 truncates to 65534. The product, 4294836225, is beyond a signed 32-bit
  // integer, so wrapped arithmetic would give another value.
  EXPECT_EQ(out[0], 65534);
  EXPECT_EQ(out[1], 0);
}
