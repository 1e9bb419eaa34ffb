/*
 * Pulls small synthetic images through the crop stage and compares the rows that reach the sink,
 * byte for byte, with rows rebuilt here from the same generator. The chain joins source, crop and
 * sink over one dictionary. A test sets the rectangle first and then pulls rows, or calls init()
 * alone when only the refusal code matters. The range conversion is static and is tested without a
 * chain.
 */
#include "VarnixExpress/spatial/Tcrop.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/SyntheticStages.h"

using vxtest::CollectingSink;
using vxtest::SyntheticSource;

namespace {

SyntheticSource::Config rgb16(int width, int height) {
  SyntheticSource::Config c;
  c.type = static_cast<IMAGE_TYPE>(9);
  c.format = static_cast<IMAGE_FORMAT>(2);
  c.width = width;
  c.height = height;
  return c;
}

// The dictionary is declared first because the stages take its address: it is built before them
// and destroyed after them.
struct Chain {
  cCollaborationDictionary dict;
  SyntheticSource src;
  Tcrop crop;
  CollectingSink sink;
  explicit Chain(const SyntheticSource::Config& cfg) : src(&dict, cfg), crop(&dict), sink(&dict) {
    crop.connectInput(&src);
    sink.connectInput(&crop);
  }
  void rect(int l, int t, int r, int b) {
    crop.crop(TimRect(l, t, r, b, 300.0));
    crop.cropOn(true);
  }
};

// The expected output row: image pixels x0.. from column `from`, white
// where the rectangle leaves the image.
std::vector<unsigned char> expectedRow(const Chain& c, const vxtest::Pattern& p, int y, int left, int width) {
  const TransformMap& in = *const_cast<SyntheticSource&>(c.src).getOutputMap();
  // Six bytes a pixel, three 16-bit samples, must agree with the type and format set in rgb16().
  std::vector<unsigned char> row(static_cast<std::size_t>(width) * 6, 255);
  if (y < 0 || y >= in.m_height) return row;
  const auto src = vxtest::syntheticRow(in, p, y);
  const int x0 = std::max(left, 0);
  const int x1 = std::min(left + width, in.m_width);
  // Image pixels are packed from the row's first byte even when left is negative. A left of -4
  // with width 14 gives x0 = 0 and x1 = 10, so ten pixels come first and four white ones follow.
  // With left 60 in a 40 wide image the loop does not run.
  for (int x = x0; x < x1; ++x)
    for (int b = 0; b < 6; ++b) row[static_cast<std::size_t>(x - x0) * 6 + b] = src[static_cast<std::size_t>(x) * 6 + b];
  return row;
}

}  // namespace

TEST(Tcrop, CutsTheRectangleAndPadsWithWhiteOutsideTheImage) {
  struct Case {
    const char* what;
    int l, t, r, b;
  } cases[] = {
      {"inside", 3, 4, 13, 12},
      {"10 wider on the right", 20, 2, 50, 9},
      {"below the image", 0, 25, 40, 36},
      {"left of and above", -4, -3, 10, 8},
      {"beside the image", 60, 0, 70, 10},
  };
  for (const Case& k : cases) {
    Chain c(rgb16(40, 30));
    c.rect(k.l, k.t, k.r, k.b);
    const auto res = vxtest::pullChain(&c.sink, 3);
    ASSERT_EQ(res.code, 0) << k.what;
    // Pixel bounds as the rectangle itself gives them at the input's
    // resolution (its physical measure rounds negative edges up).
    const TimRect& px = c.crop.cropRect();
    if (k.l >= 0) {
      EXPECT_EQ(px.left, k.l);
    }
    const int w = px.right - px.left, h = px.bottom - px.top;
    EXPECT_EQ(c.crop.getOutputMap()->m_width, w) << k.what;
    ASSERT_EQ(res.lines, h) << k.what;
    for (int y = 0; y < h; ++y) {
      // A rectangle above the image starts at the image's first row.
      const int srcY = std::max(px.top, 0) + y;
      EXPECT_EQ(c.sink.rows[static_cast<std::size_t>(y)], expectedRow(c, vxtest::Pattern{}, srcY, px.left, w))
          << k.what << " line " << y;
    }
  }
}

TEST(Tcrop, PassesThroughWithoutCropAndRefusesTinyImages) {
  {
    Chain c(rgb16(20, 10));
    // The rectangle is set but cropOn() is not called, so the whole 20 x 10 image must come
    // through.
    c.crop.crop(TimRect(2, 2, 8, 8, 300.0));
    const auto res = vxtest::pullChain(&c.sink, 4);
    EXPECT_EQ(res.lines, 10);
    EXPECT_EQ(c.crop.getOutputMap()->m_width, 20);
  }
  for (auto [w, h] : {std::pair{4, 20}, std::pair{20, 4}}) {
    Chain c(rgb16(w, h));
    c.rect(0, 0, 3, 3);
    EXPECT_EQ(c.crop.init(), 42);
  }
  {
    Chain c(rgb16(20, 20));
    // Left equals right, an empty rectangle, which has its own code.
    c.rect(5, 5, 5, 9);
    EXPECT_EQ(c.crop.init(), 22);
  }
}

TEST(Tcrop, ConvRange) {
  struct Case {
    int x, a0, a1, b0, b1, out;
  } cases[] = {
      {5, 0, 10, 0, 100, 50}, {1, 0, 4, 0, 10, 3},    // 2.5 rounds up
      {3, 0, 4, 0, -10, -8},                          // -7.5 rounds away from zero
      {-5, 0, 10, 7, 9, 7},   {15, 0, 10, 7, 9, 9},   // outside: the nearer end
      {3, 3, 3, 1, 2, 2},                             // empty range: b1
  };
  for (const Case& k : cases) EXPECT_EQ(Tcrop::convRange(k.x, k.a0, k.a1, k.b0, k.b1), k.out) << k.x;
}
