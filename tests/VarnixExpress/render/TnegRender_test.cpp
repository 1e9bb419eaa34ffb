/*
 * Tests a render stage that turns the highlight and shadow controls on the collaboration bus into
 * a 16-bit tone curve and maps image samples through it. Each test seeds a fresh bus before it
 * constructs the stage. preInit reads the controls and leaves the curve in m_compositeMap, which
 * the tests inspect or overwrite directly; the last test drives the stage through a source and a
 * sink instead.
 */
#include "VarnixExpress/render/TnegRender.h"

#include <gtest/gtest.h>

#include <cmath>

#include "VarnixExpress/analysis/TphotoTonemap2.h"
#include "tests/support/SyntheticStages.h"

namespace {

constexpr int kImage = 5;

// The dictionary must stay declared ahead of the bus values, which take its address: it is then
// constructed first and destroyed last.
struct RenderBus {
  cCollaborationDictionary dict;
  vxtest::BusValues bus{&dict};
  RenderBus() {
    bus.set(CM_HIGHLIGHT, 0);
    bus.set(CM_SHADOW, 0);
  }
};

// The step through uint16_t keeps a negative control from sign-extending into the wider bus value:
// -40 travels as 65496, and the stage reads it back as -40.
CoValue control(short v) { return static_cast<CoValue>(static_cast<std::uint16_t>(v)); }

}  // namespace

TEST(TnegRender, AnswersItsHeadroomInFixedPoint) {
  RenderBus b;
  TnegRender stage(&b.dict, kImage);
  EXPECT_STREQ(stage.m_name, "TnegRender");
  const CoValue v = b.bus.CoGetValue(CM_RENDER_HEADROOM, kImage);
  EXPECT_EQ(v, DoubleToFix(TphotoTonemap2::getRenderHeadroom()));
  EXPECT_NEAR(FixToDouble(static_cast<std::int32_t>(v)), 2.466, 0.0005);
  EXPECT_EQ(stage.CoPublisherGetValue(CM_HIGHLIGHT, kImage), 0);
  // Published for its own image only.
  EXPECT_EQ(b.bus.CoGetValue(CM_RENDER_HEADROOM, kImage + 1), 0);
}

TEST(TnegRender, BuildsTheCurveFromTheControls) {
  // Controls are hundredths of the curve's units, so 250 becomes 2.5 and -40 becomes -0.4.
  const struct {
    short highlight, shadow;
    double curveHighlight, curveShadow;
  } cases[] = {{0, 0, 0.0, 0.0}, {250, 0, 2.5, 0.0}, {-40, 30, -0.4, 0.3}};
  for (const auto& c : cases) {
    RenderBus b;
    b.bus.set(CM_HIGHLIGHT, control(c.highlight));
    b.bus.set(CM_SHADOW, control(c.shadow));
    TnegRender stage(&b.dict, kImage);
    ASSERT_EQ(stage.preInit(), 0);
    EXPECT_EQ(stage.highlight(), c.highlight);
    TphotoTonemap2* curve = stage.renderCurve();
    ASSERT_NE(curve, nullptr);
    EXPECT_DOUBLE_EQ(curve->lastHighlight(), c.curveHighlight);
    EXPECT_DOUBLE_EQ(curve->lastShadow(), c.curveShadow);
    // The exposure comes from the headroom alone, about log10(2.466) = 0.392, whatever the
    // controls are.
    EXPECT_DOUBLE_EQ(curve->lastExposure(), std::log10(TphotoTonemap2::getRenderHeadroom()));
    ASSERT_NE(stage.m_compositeMap, nullptr);
    EXPECT_TRUE(*stage.m_compositeMap == *curve);
    EXPECT_FALSE(stage.changed());
    EXPECT_EQ(stage.postInit(), 0);
  }
}

TEST(TnegRender, RebuildsOnlyWhenAControlChanged) {
  RenderBus b;
  TnegRender stage(&b.dict, kImage);
  ASSERT_EQ(stage.preInit(), 0);
  (*stage.m_compositeMap)[30000] = 3;
  // Entry 30000 now holds a marker that a rebuild would overwrite, so its survival proves the
  // table was kept.
  ASSERT_EQ(stage.preInit(), 0);
  EXPECT_EQ((*stage.m_compositeMap)[30000], 3);  // reused as it was

  b.bus.set(CM_SHADOW, control(-20));  // changed without telling anyone
  ASSERT_EQ(stage.preInit(), 0);
  EXPECT_EQ(stage.shadow(), -20);
  EXPECT_NE((*stage.m_compositeMap)[30000], 3);

  (*stage.m_compositeMap)[30000] = 3;
  stage.CoReceiveMessage(CM_HIGHLIGHT, kImage + 1);  // another image's
  EXPECT_FALSE(stage.changed());
  // The highlight value is still 0 here, so the message alone must force the rebuild.
  stage.CoReceiveMessage(CM_HIGHLIGHT, kImage);
  EXPECT_TRUE(stage.changed());
  ASSERT_EQ(stage.preInit(), 0);
  EXPECT_NE((*stage.m_compositeMap)[30000], 3);
}

TEST(TnegRender, AppliesTheCurveToTheLines) {
  RenderBus b;
  vxtest::SyntheticSource::Config cfg;
  cfg.format = static_cast<IMAGE_FORMAT>(2);
  cfg.type = static_cast<IMAGE_TYPE>(9);
  cfg.width = 12;
  cfg.height = 6;
  cfg.pattern.kind = vxtest::Pattern::Noise;
  cfg.pattern.value = 7;
  vxtest::SyntheticSource src(&b.dict, cfg);
  TnegRender stage(&b.dict, kImage);
  vxtest::CollectingSink sink(&b.dict);
  stage.connectInput(&src);
  sink.connectInput(&stage);
  stage.setDefaults(IM_TASK_RENDER);
  ASSERT_EQ(vxtest::pullChain(&sink, 4).code, 0);
  ASSERT_EQ(sink.rows.size(), 6u);
  for (int y = 0; y < 6; ++y) {
    const auto in = vxtest::syntheticRow(*src.getOutputMap(), cfg.pattern, y);
    const auto& out = sink.rows[y];
    ASSERT_EQ(in.size(), out.size());
    for (std::size_t i = 0; i + 1 < in.size(); i += 2) {
      // Samples are stored low byte first: bytes 0x34, 0x12 give 0x1234.
      const std::uint16_t a = static_cast<std::uint16_t>(in[i] | in[i + 1] << 8);
      const std::uint16_t r = static_cast<std::uint16_t>(out[i] | out[i + 1] << 8);
      ASSERT_EQ(r, (*stage.renderCurve())[a]);
    }
  }
}
