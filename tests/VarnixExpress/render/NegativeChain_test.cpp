// The second negative path end to end: scan linearisation, the
// second-generation photo stage and the render stage between a source of a
// synthetic colour negative and a collecting sink.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "VarnixExpress/analysis/TautoAnalysis.h"
#include "VarnixExpress/photo/TnegScanLinearize.h"
#include "VarnixExpress/photo/TphotNeg2.h"
#include "VarnixExpress/render/TnegRender.h"
#include "tests/support/SyntheticStages.h"

namespace {

constexpr int kImage = 9;
constexpr int kWidth = 256;
constexpr int kHeight = 24;

// A step wedge on colour negative film: the scene's log exposure falls
// along each line, so the film thins and the raw scan gets lighter. The
// orange mask holds back green and most of all blue.
class OrangeNegativeSource : public Tsource {
 public:
  explicit OrangeNegativeSource(cCollaborationDictionary* dict) : Tsource(dict) {
    WhoAmI("Negative");
    m_imageType = static_cast<IMAGE_TYPE>(9);
  }
  // Raw 16-bit value of channel c at column x: 10^d on the 12-bit scale,
  // with d running from just above the film's low density to its high one.
  static std::uint16_t raw(int x, int c) {
    static const double low[3] = {2.25, 1.85, 1.70};
    static const double high[3] = {3.70, 3.55, 3.45};
    static const double mask[3] = {1.0, 0.8, 0.6};
    const double t = static_cast<double>(x) / (kWidth - 1);
    const double v = 16.0 * std::pow(10.0, low[c] + t * (high[c] - low[c])) * mask[c];
    return static_cast<std::uint16_t>(std::min(v, 65535.0));
  }
  int postInit() override {
    m_outMap.m_format = static_cast<IMAGE_FORMAT>(2);
    m_outMap.type(static_cast<IMAGE_TYPE>(9));
    m_outMap.width(kWidth);
    m_outMap.height(kHeight);
    m_outMap.m_xRes = m_outMap.m_yRes = 300;
    m_next = 0;
    return 0;
  }
  int getImage(int* lines, Tbuffer* buffer) override {
    if (!lines || !buffer || !buffer->data()) return kTransformBadArgument;
    int n = std::min({*lines, kHeight - m_next, buffer->lines()});
    const int row = buffer->bytesPerRow() > 0 ? buffer->bytesPerRow() : m_outMap.m_bytesPerRow;
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < kWidth; ++x)
        for (int c = 0; c < 3; ++c) {
          const std::uint16_t v = raw(x, c);
          std::memcpy(buffer->data() + static_cast<std::size_t>(y) * row + (x * 3 + c) * 2, &v, 2);
        }
    m_next += n;
    *lines = n;
    return 0;
  }

 private:
  int m_next = 0;
};

std::uint16_t sample(const std::vector<unsigned char>& row, int x, int c) {
  std::uint16_t v;
  std::memcpy(&v, row.data() + (x * 3 + c) * 2, 2);
  return v;
}

}  // namespace

TEST(NegativeChain, TurnsAnOrangeMaskedNegativeIntoAPositive) {
  cCollaborationDictionary dict;
  vxtest::BusValues bus(&dict);
  bus.set(CM_CURRENT_IMAGE_ID, kImage);
  for (COLLAB_MSG m : {CM_HIGHLIGHT, CM_SHADOW, CM_MIDTONE_GAMMA, CM_HUE_X, CM_HUE_Y, CM_AUTO_HIGHLIGHT,
                       CM_AUTO_MIDTONE_GAMMA, CM_AUTO_SHADOW, CM_AUTO_HUE_XY, CM_AUTO_TRANSPARENCY_HUE_XY,
                       CM_AUTO_NEGATIVE_HUE_XY, CM_NEGATIVE_HUE_X, CM_NEGATIVE_HUE_Y, CM_TRANSPARENCY_HUE_X,
                       CM_TRANSPARENCY_HUE_Y, CM_AUTO_EXPOSE_ENABLE, CM_AUTO_COLOR_ENABLE, CM_PHOT_NEG})
    bus.set(m, 0);
  bus.set(CM_AUTO_EXPOSE_ENABLE, 1);
  bus.set(CM_AUTO_COLOR_ENABLE, 1);
  bus.set(CM_PHOT_NEG, 1);

  OrangeNegativeSource src(&dict);
  TnegScanLinearize linearize(&dict, kImage);
  TphotNeg2 photo(&dict, kImage);
  TnegRender render(&dict, kImage);
  vxtest::CollectingSink sink(&dict);
  linearize.connectInput(&src);
  photo.connectInput(&linearize);
  render.connectInput(&photo);
  sink.connectInput(&render);
  auto pass = [&](IM_PIPELINE_TASK task) {
    linearize.setDefaults(task);
    photo.setDefaults(task);
    render.setDefaults(task);
    return vxtest::pullChain(&sink, 8);
  };

  // The analysis pass finds the exposure and the grey-world balance; the
  // attributes hand them back as the user's controls.
  ASSERT_EQ(pass(IM_TASK_ANALYSIS).code, 0);
  TautoAnalysis* a = photo.analysis();
  ASSERT_EQ(bus.writes(CM_AUTO_MIDTONE_GAMMA).size(), 1u);
  bus.set(CM_MIDTONE_GAMMA, static_cast<CoValue>(static_cast<std::uint16_t>(a->midtone())));
  const auto* hue = reinterpret_cast<const ThueAuto*>(bus.writes(CM_AUTO_HUE_XY).front());
  ASSERT_NE(hue, nullptr);
  bus.set(CM_HUE_X, DoubleToFix(hue->x));
  bus.set(CM_HUE_Y, DoubleToFix(hue->y));

  ASSERT_EQ(pass(IM_TASK_RENDER).code, 0);
  ASSERT_EQ(sink.rows.size(), static_cast<std::size_t>(kHeight));
  const auto& row = sink.rows[kHeight / 2];
  for (int c = 0; c < 3; ++c) {
    // Where the negative gets lighter the print never does (flat ends from
    // clipping allowed).
    for (int x = 1; x < kWidth; ++x) {
      ASSERT_LE(OrangeNegativeSource::raw(x - 1, c), OrangeNegativeSource::raw(x, c));
      ASSERT_LE(sample(row, x, c), sample(row, x - 1, c)) << "channel " << c << " at " << x;
    }
    // A positive: the dense end of the film is the bright end of the print.
    EXPECT_GT(sample(row, 0, c), 50000) << c;
    EXPECT_LT(sample(row, kWidth - 1, c), 2000) << c;
  }
  // The mask is balanced away: mid-scene greys come out nearly neutral.
  const int mid = kWidth / 2;
  const int g = sample(row, mid, 1);
  EXPECT_NEAR(sample(row, mid, 0), g, g * 0.25);
  EXPECT_NEAR(sample(row, mid, 2), g, g * 0.25);
}
