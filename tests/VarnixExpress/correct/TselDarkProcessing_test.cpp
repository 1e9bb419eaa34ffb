#include "VarnixExpress/correct/TselDarkProcessing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <tuple>
#include <vector>

#include "VarnixExpress/transform/PixelRecords.h"
#include "tests/support/SyntheticStages.h"

using vxtest::BusValues;
using vxtest::CollectingSink;
using vxtest::SyntheticSource;

namespace {

struct Chain {
  cCollaborationDictionary dict;
  BusValues bus{&dict};
  SyntheticSource src;
  TselDarkProcessing dark;
  CollectingSink sink;
  Chain(const SyntheticSource::Config& cfg, int enable) : src(&dict, cfg), dark(&dict), sink(&dict) {
    bus.set(CM_DARK_VALUES_FIX_ENABLE, enable);
    bus.set(CM_FLARE_DENSITY, DoubleToFix(2.0));
    bus.set(CM_DARK_KNEE_RADIUS, DoubleToFix(0.5));
    dark.connectInput(&src);
    sink.connectInput(&dark);
    dark.setDefaults(IM_TASK_RENDER);
  }
};

SyntheticSource::Config image(int type, int format) {
  SyntheticSource::Config c;
  c.type = static_cast<IMAGE_TYPE>(type);
  c.format = static_cast<IMAGE_FORMAT>(format);
  c.width = 30;
  c.height = 12;
  return c;
}

}  // namespace

TEST(TselDarkProcessing, TheCurveFollowsTheIdentityThenBendsIntoTheCeiling) {
  cCollaborationDictionary dict;
  TselDarkProcessing dark(&dict);
  EXPECT_STREQ(dark.name(), "TselDarkProcessing");
  dark.m_flareDensity = 2.0;
  dark.m_kneeRadius = 0.5;
  dark.makeMap();
  const Ttonemap& m = *dark.map();
  EXPECT_EQ(m[0], 0);
  EXPECT_EQ(m[65535], 65535);
  EXPECT_FALSE(m.isIdentity());
  // Density 2.207 and more: the sample of density 2.0.
  const int knee = static_cast<int>(65535 * std::pow(10.0, -2.207));
  for (int v : {1, 100, knee - 1}) EXPECT_EQ(m[v], 655) << v;
  // Below the knee (density under 1.8535) the identity.
  for (int v : {1000, 5000, 40000}) EXPECT_EQ(m[v], v) << v;
  // The arc rises steadily between the ceiling and the identity.
  for (int v = knee; v < 1000; ++v) {
    ASSERT_GE(m[v], m[v - 1]) << v;
    ASSERT_GE(m[v], 655) << v;
    ASSERT_GE(m[v], v) << v;
  }
}

// Each setting draws its own curve, in any order: going back to an
// earlier setting gives that setting's curve again, the same as a stage
// that only ever had it.
TEST(TselDarkProcessing, EachSettingGivesItsOwnCurveInAnyOrder) {
  auto curve = [](double density, double radius) {
    cCollaborationDictionary dict;
    TselDarkProcessing dark(&dict);
    dark.m_flareDensity = density;
    dark.m_kneeRadius = radius;
    dark.makeMap();
    return std::vector<unsigned short>(dark.map()->map(), dark.map()->map() + 65536);
  };
  const auto a = curve(2.0, 0.5);
  const auto b = curve(2.0, 0.25);
  const auto c = curve(1.5, 0.25);
  EXPECT_NE(a, b);
  EXPECT_NE(b, c);
  EXPECT_EQ(curve(2.0, 0.5), a);
  EXPECT_EQ(curve(1.5, 0.25), c);
  // One stage changing its setting follows too.
  cCollaborationDictionary dict;
  TselDarkProcessing dark(&dict);
  for (const auto& [density, radius, want] :
       {std::tuple{2.0, 0.5, &a}, std::tuple{2.0, 0.25, &b}, std::tuple{1.5, 0.25, &c}, std::tuple{2.0, 0.5, &a}}) {
    dark.m_flareDensity = density;
    dark.m_kneeRadius = radius;
    dark.makeMap();
    EXPECT_TRUE(std::equal(want->begin(), want->end(), dark.map()->map()));
    EXPECT_FALSE(dark.map()->isIdentity());
  }
}

TEST(TselDarkProcessing, MapsTheLinesWhenSwitchedOn) {
  Chain c(image(9, 2), 1);
  const auto res = vxtest::pullChain(&c.sink, 5);
  ASSERT_EQ(res.code, 0);
  ASSERT_EQ(res.lines, 12);
  EXPECT_FALSE(c.dark.m_bypass);
  const TransformMap& in = *c.src.getOutputMap();
  for (int y = 0; y < 12; ++y) {
    const auto src = vxtest::syntheticRow(in, c.src.config().pattern, y);
    const auto& out = c.sink.rows[static_cast<std::size_t>(y)];
    for (std::size_t i = 0; i + 1 < src.size(); i += 2) {
      std::uint16_t s, o;
      std::memcpy(&s, &src[i], 2);
      std::memcpy(&o, &out[i], 2);
      ASSERT_EQ(o, (*c.dark.map())[s]) << y << " " << i;
    }
  }
}

TEST(TselDarkProcessing, PassesThroughWhenOffOrNotSixteenBit) {
  struct Case {
    const char* what;
    int type, format, enable;
  } cases[] = {{"switched off", 9, 2, 0}, {"1-bit", 22, 2, 1}, {"8-bit", 0, 9, 1}};
  for (const Case& k : cases) {
    Chain c(image(k.type, k.format), k.enable);
    const auto res = vxtest::pullChain(&c.sink, 5);
    ASSERT_EQ(res.code, 0) << k.what;
    EXPECT_TRUE(c.dark.m_bypass) << k.what;
    for (int y = 0; y < 12; ++y)
      EXPECT_EQ(c.sink.rows[static_cast<std::size_t>(y)],
                vxtest::syntheticRow(*c.src.getOutputMap(), c.src.config().pattern, y))
          << k.what;
  }
}

TEST(TselDarkProcessing, ABlockPastTheImageHeightIsProcessedToTheLastLine) {
  Chain c(image(18, 2), 1);
  ASSERT_EQ(c.dark.init(), 0);
  Tbuffer block(c.dark.getOutputMap());
  ASSERT_TRUE(block.resize(20));
  std::memset(block.data(), 0, static_cast<std::size_t>(block.bytesPerRow()) * 20);
  for (int i = 0; i < 20; ++i) *block.buf16(3, i) = 100;
  int lines = 20;
  EXPECT_EQ(c.dark.postGetImage(&lines, &block), 0);
  EXPECT_EQ(lines, 12);
  EXPECT_EQ(*block.buf16(3, 11), 655);
  EXPECT_EQ(*block.buf16(3, 12), 100);
  lines = 5;
  EXPECT_EQ(c.dark.postGetImage(&lines, &block), 0);
  EXPECT_EQ(lines, 0);
  c.dark.term();
}

namespace {

// A head that answers pixel queries with fixed samples.
class PixelSource : public SyntheticSource {
 public:
  using SyntheticSource::SyntheticSource;
  int getPixel(Tpixel& p) override {
    p.result[0] = 100;
    p.result[1] = 5000;
    p.result[2] = 0;
    return 1;
  }
};

}  // namespace

TEST(TselDarkProcessing, PixelQueriesAreMappedWhenActive) {
  for (int enable : {1, 0}) {
    cCollaborationDictionary dict;
    BusValues bus(&dict);
    bus.set(CM_DARK_VALUES_FIX_ENABLE, enable);
    bus.set(CM_FLARE_DENSITY, DoubleToFix(2.0));
    bus.set(CM_DARK_KNEE_RADIUS, DoubleToFix(0.5));
    PixelSource src(&dict, image(9, 2));
    TselDarkProcessing dark(&dict);
    dark.connectInput(&src);
    dark.setDefaults(IM_TASK_RENDER);
    ASSERT_EQ(dark.init(), 0);
    Tpixel p{};
    EXPECT_EQ(dark.getPixel(p), 1);
    EXPECT_EQ(p.result[0], enable ? 655 : 100);
    EXPECT_EQ(p.result[1], 5000);
    EXPECT_EQ(p.result[2], 0);
    dark.term();
  }
}
