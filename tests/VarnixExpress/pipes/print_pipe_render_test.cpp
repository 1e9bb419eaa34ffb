// A print-pipe render of a synthetic 16-bit image through every stage of the
// render chain, with the enhancements neutral and then switched on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "VarnixExpress/dib/CDib.h"
#include "VarnixExpress/foundation/CollabMessages.h"
#include "VarnixExpress/store/FileDest.h"
#include "VarnixExpress/pipes/cScannerPrintPipe.h"
#include "VarnixExpress/tone/Ttonemap.h"
#include "tests/support/SyntheticStages.h"
#include "tests/support/TestEnv.h"

namespace {

constexpr int kW = 64, kH = 48;

// A software head serving a 16-bit RGB image: a horizontal ramp with a
// vertical edge in its middle, the same in every channel unless tinted.
class ImageHead : public TransformSW {
 public:
  explicit ImageHead(cCollaborationDictionary* dict) : TransformSW(dict) { WhoAmI("ImageHead"); }
  int init() override {
    m_outMap = TransformMap();
    m_outMap.format(static_cast<IMAGE_FORMAT>(2));
    m_outMap.type(static_cast<IMAGE_TYPE>(9));
    m_outMap.width(kW);
    m_outMap.height(kH);
    m_outMap.m_xRes = m_outMap.m_yRes = 300;
    m_next = 0;
    return 0;
  }
  int getImage(int* lines, Tbuffer* buffer) override {
    if (!lines || *lines < 0 || !buffer) return kTransformBadArgument;
    const int n = std::min({*lines, kH - m_next, buffer->lines()});
    for (int i = 0; i < n; ++i) {
      auto* row = reinterpret_cast<std::uint16_t*>(buffer->data() + static_cast<std::size_t>(i) * buffer->bytesPerRow());
      for (int x = 0; x < kW; ++x)
        for (int c = 0; c < 3; ++c) row[x * 3 + c] = sample(x);
    }
    m_next += n;
    *lines = n;
    return 0;
  }
  int term() override { return 0; }
  TransformMap* getOutputMap() override { return &m_outMap; }
  static std::uint16_t sample(int x) { return static_cast<std::uint16_t>((x < kW / 2 ? 12000 : 40000) + x * 200); }

 private:
  int m_next = 0;
};

// A bitmap of the render's size, as the preview destination supplies.
class TestDib : public CDibBase {
 public:
  TestDib() {
    TransformMap map;
    map.type(static_cast<IMAGE_TYPE>(1));
    map.width(kW);
    map.height(kH);
    InitInfo(map, &m_header, nullptr, nullptr);
    m_bits.assign(static_cast<std::size_t>(BytesPerLine()) * static_cast<std::size_t>(m_header.biHeight), 0);
  }
  unsigned char* GetBits() override { return m_bits.data(); }
  BITMAPINFOHEADER* GetBitmapInfoHeader() override { return &m_header; }
  RGBQUAD* GetColorTable() override { return nullptr; }
  std::vector<unsigned char> m_bits;

 private:
  BITMAPINFOHEADER m_header{};
};

class DibSink : public TDibDest {
 public:
  DibSink(cCollaborationDictionary* dict, TestDib* dib) : TDibDest(dict), m_dib(dib) { WhoAmI("DibSink"); }
  CDibBase* GetDib() override { return m_dib; }

 private:
  TestDib* m_dib;
};

class PrintPipeRender : public ::testing::Test {
 protected:
  void SetUp() override {
    values.set(CM_MEDIA_TYPE, 18);
    values.set(CM_ERROR_CODE, 0);
    values.set(CM_CANCEL_STATE, 0);
    values.set(CM_IMAGE_TYPE, 3);
    values.set(CM_BLACK_IS_ZERO, 1);
    values.set(CM_SCANNER_HAS_COLOR, 1);
    values.set(CM_SATURATION, DoubleToFix(1.0));  // the engine always publishes the saturation
    values.set(CM_DEFAULT_GAMMA, DoubleToFix(2.2));  // the engine's own default
  }
  void TearDown() override { dict.deleteTree(dict.root()); }

  // Renders once; rows of the 8-bit output, and (when asked) the tone curve
  // the pipe's gamma stage publishes for the image.
  vxtest::PullResult render(std::vector<std::vector<unsigned char>>* rows, std::vector<std::string>* names,
                            std::vector<unsigned short>* curve = nullptr) {
    cScannerPrintPipe pipe(&dict, 1, 0);
    values.CoPutValue(CM_IMAGE_TYPE, 3, 1);  // 24-bit colour
    ImageHead head(&dict);
    pipe.head(&head);
    Transform* tail = pipe.buildRenderPipe(Trect(0, 0, kH, kW));
    if (curve) {
      const auto* map = reinterpret_cast<const Ttonemap*>(values.CoGetValue(CM_GAMMA_TONEMAP, 1));
      curve->clear();
      if (map && map->map()) curve->assign(map->map(), map->map() + map->size());
    }
    TestDib dib;
    DibSink sink(&dict, &dib);
    sink.connectInput(tail);
    const vxtest::PullResult res = vxtest::pullChain(&sink, 16);
    rows->clear();
    for (int y = 0; y < kH; ++y) {
      const unsigned char* line = dib.GetLine(y);
      rows->emplace_back(line, line + kW * 3);
    }
    *names = ChainNames(&sink);
    return res;
  }
  cCollaborationDictionary dict;
  vxtest::BusValues values{&dict};
};

// Mean of channel c (in DIB order) over the whole render.
double channelMean(const std::vector<std::vector<unsigned char>>& rows, int c) {
  double sum = 0;
  for (const auto& r : rows)
    for (int x = 0; x < kW; ++x) sum += r[x * 3 + c];
  return sum / (static_cast<double>(rows.size()) * kW);
}

// The largest step between neighbouring pixels of the middle row around the
// edge in the middle of the image.
int edgeStep(const std::vector<std::vector<unsigned char>>& rows) {
  int best = 0;
  const auto& r = rows[kH / 2];
  for (int x = kW / 2 - 4; x < kW / 2 + 4; ++x) best = std::max(best, std::abs(r[(x + 1) * 3 + 1] - r[x * 3 + 1]));
  return best;
}

// The largest difference between the render and `expected(sample)`, away
// from the edge in the middle.
template <class F>
int worstAgainst(const std::vector<std::vector<unsigned char>>& rows, F expected) {
  int worst = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 1; x < kW - 1; ++x) {
      if (x >= kW / 2 - 2 && x <= kW / 2 + 1) continue;  // the edge itself
      for (int c = 0; c < 3; ++c)
        worst = std::max(worst, std::abs(static_cast<int>(rows[y][x * 3 + c]) - expected(ImageHead::sample(x))));
    }
  return worst;
}

// At the engine's real default gamma (2.2) the render is the pipe's own tone
// curve applied to the image: within 2 levels of curve[in] >> 8 (rounding in
// the tone tables, the bicubic pass and the 8-bit conversion), and far from
// the identity.
TEST_F(PrintPipeRender, DefaultRenderFollowsThePipesToneCurve) {
  std::vector<std::vector<unsigned char>> rows;
  std::vector<std::string> names;
  std::vector<unsigned short> curve;
  ASSERT_EQ(render(&rows, &names, &curve).code, 0);
  ASSERT_EQ(curve.size(), 65536u);
  Ttonemap srgb(65536, GAMMA_POWER);
  srgb.sRGBgamma();
  EXPECT_TRUE(std::equal(curve.begin(), curve.end(), srgb.map())) << "2.2 is drawn as the sRGB curve";
  EXPECT_LE(worstAgainst(rows, [&](std::uint16_t v) { return curve[v] >> 8; }), 2);
  EXPECT_GT(worstAgainst(rows, [](std::uint16_t v) { return v >> 8; }), 40);
}

TEST_F(PrintPipeRender, NeutralRenderFollowsTheToneCurve) {
  // Gamma 1.0 on purpose: the neutral render.
  values.set(CM_DEFAULT_GAMMA, DoubleToFix(1.0));
  std::vector<std::vector<unsigned char>> rows;
  std::vector<std::string> names;
  const vxtest::PullResult res = render(&rows, &names);
  EXPECT_EQ(res.initCode, 0);
  EXPECT_EQ(res.code, 0);
  EXPECT_EQ(res.termCode, 0);
  EXPECT_EQ(res.lines, kH);
  // Every stage of the render chain took part.
  EXPECT_EQ(names.size(), 23u);
  EXPECT_EQ(names.front(), "ImageHead");
  EXPECT_EQ(names.back(), "DibSink");
  // With every control neutral and gamma 1.0 the print pipe's tone curve is
  // the identity on the top byte: within 2 levels of in >> 8.
  EXPECT_LE(worstAgainst(rows, [](std::uint16_t v) { return v >> 8; }), 2);
}

TEST_F(PrintPipeRender, MidtoneControlMovesTheMean) {
  std::vector<std::vector<unsigned char>> neutral, rows;
  std::vector<std::string> names;
  ASSERT_EQ(render(&neutral, &names).code, 0);
  const double mean = channelMean(neutral, 1);
  values.set(CM_MIDTONE_GAMMA, 40);
  ASSERT_EQ(render(&rows, &names).code, 0);
  EXPECT_GT(channelMean(rows, 1), mean + 5);
  values.set(CM_MIDTONE_GAMMA, -40);
  ASSERT_EQ(render(&rows, &names).code, 0);
  EXPECT_LT(channelMean(rows, 1), mean - 5);
}

// The midtone hue pair given to the print photo stage moves the channel
// means apart, opposite pairs in opposite directions.
TEST_F(PrintPipeRender, ColourBalanceShiftsTheChannelMeans) {
  std::vector<std::vector<unsigned char>> neutral, rows;
  std::vector<std::string> names;
  ASSERT_EQ(render(&neutral, &names).code, 0);
  EXPECT_NEAR(channelMean(neutral, 2) - channelMean(neutral, 0), 0.0, 1.0);
  values.set(CM_HUE_X, DoubleToFix(0.5));
  values.set(CM_HUE_Y, DoubleToFix(0.0));
  ASSERT_EQ(render(&rows, &names).code, 0);
  const double shiftA = channelMean(rows, 2) - channelMean(rows, 0);
  values.set(CM_HUE_X, DoubleToFix(-0.5));
  ASSERT_EQ(render(&rows, &names).code, 0);
  const double shiftB = channelMean(rows, 2) - channelMean(rows, 0);
  EXPECT_GT(std::abs(shiftA - shiftB), 4.0);
  EXPECT_LT(shiftA * shiftB, 0.0) << "opposite pairs shift the channels opposite ways";
}

// Automatic sharpening behind the spool (the order of every render chain):
// the sharpening pulls its lines into buffers over its own memory, which the
// spool must fill at the map's row length.
TEST_F(PrintPipeRender, SharpeningSteepensTheEdge) {
  std::vector<std::vector<unsigned char>> neutral, rows;
  std::vector<std::string> names;
  ASSERT_EQ(render(&neutral, &names).code, 0);
  values.set(CM_AUTOSHARP_ENABLE, 1);
  values.set(CM_SHARPEN_LEVEL, 3);
  ASSERT_EQ(render(&rows, &names).code, 0);
  EXPECT_GT(edgeStep(rows), edgeStep(neutral));
  EXPECT_NEAR(channelMean(rows, 1), channelMean(neutral, 1), 8.0);
}

}  // namespace
