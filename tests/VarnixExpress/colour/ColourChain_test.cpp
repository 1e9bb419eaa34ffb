// The colour stages inside a pulled chain: a patterned 16-bit source, the
// stage, and a sink that keeps every row.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "VarnixExpress/colour/TlinearizePrint.h"
#include "VarnixExpress/colour/TmatrixMult.h"
#include "VarnixExpress/colour/Tnegative.h"
#include "tests/support/SyntheticStages.h"

using vxtest::BusValues;
using vxtest::CollectingSink;
using vxtest::SyntheticSource;

namespace {

constexpr int kImage = 9;

// Three 16-bit samples per pixel. The noise can be produced again for any row by syntheticRow,
// which the second test uses to know its input.
SyntheticSource::Config rgb16(int width, int height, int maxBlock) {
  SyntheticSource::Config cfg;
  cfg.type = static_cast<IMAGE_TYPE>(9);
  cfg.format = static_cast<IMAGE_FORMAT>(2);
  cfg.width = width;
  cfg.height = height;
  cfg.maxBlock = maxBlock;
  cfg.pattern.kind = vxtest::Pattern::Noise;
  cfg.pattern.value = 77;
  return cfg;
}

// Copies the bytes because a byte buffer may not be read through a 16-bit pointer without regard
// to alignment and aliasing. A single odd byte at the end would be dropped.
std::vector<std::uint16_t> samplesOf(const std::vector<unsigned char>& row) {
  std::vector<std::uint16_t> s(row.size() / 2);
  std::memcpy(s.data(), row.data(), s.size() * 2);
  return s;
}

}  // namespace

TEST(ColourChain, GreyModeMakesEveryPixelGreyAcrossStrips) {
  cCollaborationDictionary dict;
  BusValues bus(&dict);
  bus.set(CM_CHANNEL_MATRIX_MODE, 1);
  bus.set(CM_SATURATION, DoubleToFix(1.0));
  // Ten lines fit neither the source's blocks of 3 nor the pulls of 4, so strips of unequal height
  // pass through the stage and the last one is short.
  SyntheticSource src(&dict, rgb16(7, 10, 3));
  TmatrixSW matrix(&dict, kImage);
  CollectingSink sink(&dict);
  matrix.connectInput(&src);
  sink.connectInput(&matrix);
  ASSERT_EQ(matrix.setDefaults(IM_TASK_RENDER), 0);
  const vxtest::PullResult res = vxtest::pullChain(&sink, 4);
  ASSERT_EQ(res.code, 0);
  EXPECT_EQ(res.lines, 10);
  EXPECT_EQ(matrix.m_lineCount, 10);
  ASSERT_EQ(sink.rows.size(), 10u);
  for (const auto& row : sink.rows) {
    const auto s = samplesOf(row);
    for (std::size_t i = 0; i + 2 < s.size(); i += 3) {
      ASSERT_EQ(s[i], s[i + 1]);
      ASSERT_EQ(s[i + 1], s[i + 2]);
    }
  }
}

TEST(ColourChain, LinearisationAndInversionFollowTheirMaps) {
  cCollaborationDictionary dict;
  BusValues bus(&dict);
  // Each channel gets its own treatment: red a gamma of 1.8, green a black level of 4, blue
  // nothing. A mix-up of channels would therefore fail.
  bus.set(CM_PRINT_LINEARIZE_1, DoubleToFix(1.8));
  bus.set(CM_PRINT_LINEARIZE_2, DoubleToFix(1.0));
  bus.set(CM_PRINT_LINEARIZE_3, DoubleToFix(1.0));
  bus.set(CM_PRINT_LINEARIZE_8, DoubleToFix(4.0));
  // With both values at 0 the negative stage inverts: a blue sample of 1000 leaves the chain as
  // 64535.
  bus.set(CM_INVERT_COLORS, 0);
  bus.set(CM_BLACK_IS_ZERO, 0);
  SyntheticSource src(&dict, rgb16(5, 6, 0));
  TlinearizePrint lin(&dict);
  Tnegative neg(&dict, kImage);
  CollectingSink sink(&dict);
  lin.connectInput(&src);
  neg.connectInput(&lin);
  sink.connectInput(&neg);
  ASSERT_EQ(neg.setDefaults(IM_TASK_RENDER), 0);
  const vxtest::PullResult res = vxtest::pullChain(&sink, 6);
  ASSERT_EQ(res.code, 0);
  ASSERT_EQ(sink.rows.size(), 6u);
  // If the stage were bypassed, its maps would not have been applied and the comparison below
  // would be meaningless.
  EXPECT_EQ(lin.m_bypass, 0);
  for (int y = 0; y < 6; ++y) {
    const auto out = samplesOf(sink.rows[y]);
    // The sink holds the final rows alone, so the input is generated again from the source's
    // pattern and layout.
    const auto in = samplesOf(vxtest::syntheticRow(*src.getOutputMap(), src.config().pattern, y));
    for (std::size_t i = 0; i + 2 < in.size(); i += 3) {
      ASSERT_EQ(out[i], 65535 - (*lin.m_redMap)[in[i]]);
      ASSERT_EQ(out[i + 1], 65535 - (*lin.m_greenMap)[in[i + 1]]);
      ASSERT_EQ(out[i + 2], 65535 - in[i + 2]);
    }
  }
}
