/*
 * Checks the stage that turns 16-bit grey samples into packed one-bit rows, along with the ways
 * its threshold is chosen. The threshold can come from the bus, a preset, an inversion or an
 * automatic analysis pass. setDefaults reads the settings, init prepares the pass and may change
 * the threshold or weights for it, and term finishes it. Results such as the histogram and the
 * restored thumbnail threshold are therefore checked after term.
 */
#include "VarnixExpress/output/Tthreshold.h"

#include <gtest/gtest.h>

#include <vector>

#include "device/control/ScanControl.h"
#include "tests/VarnixExpress/output/OutputStages.h"
#include "tests/support/SyntheticStages.h"

using vxout::Bytes;
using vxout::hex;
using vxout::le16;
using vxout::RowSource;
using vxtest::BusValues;

namespace {

constexpr int kImage = 9;

struct Bus {
  cCollaborationDictionary dict;
  BusValues values{&dict};
  Bus() {
    // The constructor takes the default threshold and setDefaults the current one. Keeping 28160
    // and 30000 apart lets a test tell which of them was read.
    values.set(CM_IMAGE_TYPE, 0);
    values.set(CM_BLACK_WHITE_THRESHOLD, 30000);
    values.set(CM_DEFAULT_BLACK_WHITE_THRESHOLD, 28160);
  }
};

// Rows of `w` equal samples each, one row per value.
std::vector<Bytes> rowsOf(int w, std::initializer_list<unsigned> values) {
  std::vector<Bytes> rows;
  for (unsigned v : values) {
    Bytes row;
    for (int x = 0; x < w; ++x) {
      Bytes s = le16({v});
      row.insert(row.end(), s.begin(), s.end());
    }
    rows.push_back(row);
  }
  return rows;
}

TEST(Tthreshold, ThresholdEqualityAndPacking) {
  Bus bus;
  // 21 pixels: sample x is 29990 + x, so pixels above 30000 are x > 10.
  Bytes row;
  // Pixel 10 is exactly 30000 and stays 0 in the row output, since a sample must exceed the
  // threshold there. The first set bit is pixel 11, at 30001.
  for (int x = 0; x < 21; ++x) {
    Bytes s = le16({static_cast<unsigned>(29990 + x)});
    row.insert(row.end(), s.begin(), s.end());
  }
  RowSource src(&bus.dict, 18, 21, {row, row});
  Tthreshold stage(&bus.dict, kImage);
  EXPECT_EQ(std::string(stage.name()), "Tthreshold");
  stage.connectInput(&src);
  stage.setDefaults(IM_TASK_RENDER);
  ASSERT_EQ(stage.init(), 0);
  EXPECT_EQ(stage.m_bypass, 0);
  EXPECT_EQ(stage.getOutputMap()->m_type, 22);
  Bytes out;
  ASSERT_EQ(vxout::pullBlock(&stage, 2, &out), 0);
  // Bits 11..20 set: 00000000 00011111 11111000.
  EXPECT_EQ(hex(out), "00 1F F8 00 1F F8");
  stage.term();

  // The pixel query: at least the threshold is white.
  src.pixel[0] = 30000;
  src.pixel[1] = 29999;
  src.pixel[2] = 65535;
  Tpixel p{};
  EXPECT_EQ(stage.getPixel(p), 1);
  EXPECT_EQ(p.result[0], 65535);
  EXPECT_EQ(p.result[1], 0);
  EXPECT_EQ(p.result[2], 65535);
  EXPECT_EQ(p.source[1], 29999);

  // Bilevel output asks for uncompressed device data.
  TcompressionControl control;
  // Cleared beforehand so that the 1 found afterwards is known to come from the stage. A null
  // control gets the same answer.
  control.m_uncompressed = 0;
  EXPECT_EQ(stage.compressionSpecs(&control), 3);
  EXPECT_EQ(control.m_uncompressed, 1);
  EXPECT_EQ(stage.compressionSpecs(nullptr), 3);

  // The scanner can threshold itself: the threshold's high byte fills its
  // halftone matrix and the stage passes lines through from then on.
  TlutControl other;
  // The answer depends on the kind of control: a lookup table control gets 1 and changes nothing
  // in the stage, a halftone control gets 2 and takes over the thresholding.
  EXPECT_EQ(stage.delegateToHW(&other), 1);
  ThalfControl half;
  EXPECT_EQ(stage.delegateToHW(&half), 2);
  // 29999 and 30000 share the high byte 117, as 117 * 256 = 29952.
  for (std::uint8_t t : half.m_thresholds) ASSERT_EQ(t, 29999 >> 8);
  EXPECT_EQ(stage.m_active, 0);
  ThalfControl again;
  EXPECT_EQ(stage.delegateToHW(&again), 2);  // already folded
  EXPECT_EQ(again.m_thresholds[0], 0);

  // Values are limited to the 16-bit range, and the value kept is returned.
  EXPECT_EQ(stage.putThreshold(70000), 65535);
  EXPECT_EQ(stage.putThreshold(-5), 0);
  EXPECT_EQ(stage.putThreshold(1234), 1234);
}

TEST(Tthreshold, DefaultsInvertOutputTypesAndPresets) {
  Bus bus;
  bus.values.listen(CM_BLACK_WHITE_THRESHOLD);
  Tthreshold stage(&bus.dict, kImage);
  EXPECT_EQ(stage.m_threshold, 28160);
  bus.values.set(CM_BLACK_WHITE_THRESHOLD, 10000);
  bus.values.set(CM_INVERT_COLORS, 1);
  stage.setDefaults(IM_TASK_RENDER);
  // Inversion mirrors the threshold: 65535 - 10000 = 55535.
  EXPECT_EQ(stage.m_threshold, 55535);
  EXPECT_EQ(stage.m_analysisLevel, 2);
  bus.values.set(CM_INVERT_COLORS, 0);
  bus.values.set(CM_PIPELINE_MODE, 1);
  const std::pair<int, int> types[] = {{0, 22}, {1, 24}, {2, 12}, {4, 12}};
  for (auto [kind, type] : types) {
    bus.values.set(CM_IMAGE_TYPE, kind);
    stage.setDefaults(IM_TASK_RENDER);
    EXPECT_EQ(stage.m_outputType, type) << kind;
  }
  EXPECT_EQ(stage.m_analysisLevel, 1);

  // Preset 3 equals the default, and the others fit multiples of it: 28160 * 1.4 = 39424 and 28160
  // * 1.2 = 33792 above, 28160 / 1.2 = 23467 and 28160 / 1.4 = 20114 below, rounded.
  const std::pair<int, int> presets[] = {{1, 39424}, {2, 33792}, {3, 28160}, {4, 23467}, {5, 20114}};
  int posts = 0;
  for (auto [preset, threshold] : presets) {
    EXPECT_TRUE(bus.values.CoPutValue(CM_BW_THRESHOLD_PRESET, preset, kImage));
    EXPECT_EQ(stage.m_threshold, threshold) << preset;
    EXPECT_GT(bus.values.received(CM_BLACK_WHITE_THRESHOLD), posts);  // posted for the image
    posts = bus.values.received(CM_BLACK_WHITE_THRESHOLD);
  }
  // An unknown preset keeps the last threshold and posts nothing.
  bus.values.CoPutValue(CM_BW_THRESHOLD_PRESET, 6, kImage);
  EXPECT_EQ(stage.m_threshold, 20114);
  EXPECT_EQ(bus.values.received(CM_BLACK_WHITE_THRESHOLD), posts);

  bus.values.CoPutValue(CM_BW_THRESHOLD_AUX, 77, kImage);
  EXPECT_EQ(stage.m_auxValue, 77);
  bus.values.CoPutValue(CM_BW_HISTOGRAM_ENABLE, 1, kImage);
  EXPECT_EQ(bus.values.CoGetValue(CM_BW_HISTOGRAM_ENABLE, kImage), 1);

  // Weights from the bus; outside 0..1 they fall back to 0.5.
  bus.values.set(CM_BW_THRESHOLD_DEFAULT_3, DoubleToFix(0.25));
  stage.CoReceiveMessage(CM_BW_THRESHOLD_DEFAULT_3);
  EXPECT_DOUBLE_EQ(stage.m_highlightWeight, 0.25);
  bus.values.set(CM_BW_THRESHOLD_DEFAULT_2, DoubleToFix(1.5));
  stage.CoReceiveMessage(CM_BW_THRESHOLD_DEFAULT_2);
  EXPECT_DOUBLE_EQ(stage.m_shadowWeight, 0.5);
  // No value is on the bus for this id, and the message brings back the stage's own default
  // threshold. A number used nowhere else shows where it came from.
  stage.m_defaultThreshold = 12345;
  stage.CoReceiveMessage(CM_BW_THRESHOLD_DEFAULT_1);
  EXPECT_EQ(stage.m_threshold, 12345);
}

TEST(Tthreshold, ThumbnailThresholdsAreRemappedAndRestored) {
  // The points lie on straight pieces: up to 15000 gives 40000, 15000..35000 maps to 40000..45000,
  // 35000..52000 to 45000..60000, and 52000..65000 to 60000..65535. So 43500, halfway along the
  // third piece, becomes 52500.
  const std::pair<int, int> cases[] = {{0, 40000},     {14999, 40000}, {15000, 40000}, {25000, 42500},
                                       {35000, 45000}, {43500, 52500}, {52000, 60000}, {64999, 65534},
                                       {65000, 65535}, {65535, 65535}};
  for (auto [t, remapped] : cases) {
    Bus bus;
    bus.values.set(CM_BLACK_WHITE_THRESHOLD, t);
    RowSource src(&bus.dict, 18, 4, rowsOf(4, {1000}), 2, ThmbRes);
    Tthreshold stage(&bus.dict, kImage);
    stage.connectInput(&src);
    stage.setDefaults(IM_TASK_RENDER);
    ASSERT_EQ(stage.init(), 0);
    EXPECT_EQ(stage.m_threshold, remapped) << t;
    stage.term();
    // The remapped value holds from init to term, and term must run to bring the user's threshold
    // back.
    EXPECT_EQ(stage.m_threshold, t) << t;
  }
}

// An automatic analysis pass of 1000 pixels (w 100, 10 rows).
struct AutoCase {
  std::vector<std::pair<unsigned, int>> samples;  // value, pixel count
  int expected;
};

// Spreads the sample runs over rows of 100 pixels, runs one analysis pass and returns the
// threshold then found on the bus. The bus is local, so the number is read before it goes away.
int autoThreshold(const AutoCase& c, Bytes* out) {
  std::vector<unsigned> all;
  for (auto [v, n] : c.samples)
    for (int i = 0; i < n; ++i) all.push_back(v);
  const int w = 100;
  std::vector<Bytes> rows;
  // Rounds up to whole rows, and a short last row would be filled with zeros. The cases use 1000
  // or 100 pixels, which divide evenly.
  for (std::size_t y = 0; y * w < all.size(); ++y) {
    Bytes row;
    for (int x = 0; x < w; ++x) {
      const std::size_t i = y * w + x;
      Bytes s = le16({i < all.size() ? all[i] : 0u});
      row.insert(row.end(), s.begin(), s.end());
    }
    rows.push_back(row);
  }
  Bus b;
  b.values.set(CM_DO_AUTO_THRESHOLD, 1);
  RowSource src(&b.dict, 18, w, rows);
  Tthreshold stage(&b.dict, kImage);
  stage.connectInput(&src);
  stage.setDefaults(IM_TASK_ANALYSIS);
  EXPECT_EQ(stage.m_automatic, 1);
  // setDefaults clears the request on the bus and remembers it in m_automatic until term, so a
  // later pass is not automatic by accident.
  EXPECT_EQ(b.values.get(CM_DO_AUTO_THRESHOLD), 0);  // a one-shot request
  EXPECT_EQ(stage.init(), 0);
  Bytes block;
  EXPECT_EQ(vxout::pullBlock(&stage, static_cast<int>(rows.size()), &block), 0);
  if (out) *out = block;
  stage.term();
  EXPECT_EQ(stage.m_automatic, 0);
  return static_cast<int>(b.values.get(CM_BLACK_WHITE_THRESHOLD));
}

TEST(Tthreshold, AutomaticThresholdFromTheAnalysisPass) {
  // With both weights at 0.5 the result is the midpoint: (5000 + 60000) / 2 = 32500, and (2000 +
  // 50000) / 2 = 26000. k counts pixels from either end of the range, 2 % of 1000 being 20.
  const AutoCase cases[] = {
      // k = 20: shadow 5000, highlight 60000.
      {{{5000, 20}, {30000, 960}, {60000, 20}}, 32500},
      // The 2 % shadow (29000) passes the default: k = 5 gives 2000, and the
      // highlight is found with the same k.
      {{{2000, 5}, {29000, 20}, {40000, 955}, {50000, 20}}, 26000},
      // 100 pixels or fewer: the default threshold.
      {{{5000, 100}}, 28160},
  };
  for (const AutoCase& c : cases) {
    Bytes out;
    EXPECT_EQ(autoThreshold(c, &out), c.expected);
    // The analysis pass writes no rows.
    for (std::uint8_t b : out) ASSERT_EQ(b, 0xEE);
  }
}

TEST(Tthreshold, WeightsThatDoNotAddUpAreReset) {
  Bus bus;
  bus.values.set(CM_BW_THRESHOLD_DEFAULT_3, DoubleToFix(0.7));
  bus.values.set(CM_BW_THRESHOLD_DEFAULT_2, DoubleToFix(0.7));
  Tthreshold stage(&bus.dict, kImage);
  stage.CoReceiveMessage(CM_BW_THRESHOLD_DEFAULT_3);
  stage.CoReceiveMessage(CM_BW_THRESHOLD_DEFAULT_2);
  // Each weight lies within 0..1 and is accepted by its message. The tolerance covers the rounding
  // of 0.7 in fixed point.
  EXPECT_NEAR(stage.m_highlightWeight, 0.7, 1e-4);
  bus.values.set(CM_DO_AUTO_THRESHOLD, 1);
  RowSource src(&bus.dict, 18, 4, rowsOf(4, {1000}));
  stage.connectInput(&src);
  stage.setDefaults(IM_TASK_ANALYSIS);
  // 0.7 + 0.7 makes 1.4 instead of 1, and both weights are back at 0.5 once init is done.
  ASSERT_EQ(stage.init(), 0);
  EXPECT_DOUBLE_EQ(stage.m_highlightWeight, 0.5);
  EXPECT_DOUBLE_EQ(stage.m_shadowWeight, 0.5);
  stage.term();
}

TEST(Tthreshold, HistogramOfACompletePass) {
  for (int invert : {0, 1}) {
    Bus bus;
    bus.values.set(CM_HISTOGRAM_ENABLE, 1);
    bus.values.set(CM_INVERT_COLORS, invert);
    // Listening starts before the stage exists, so the count of 1 below covers all its posts.
    bus.values.listen(CM_HISTOGRAM_DATA_BW);
    RowSource src(&bus.dict, 18, 5, rowsOf(5, {0, 17, 65535}));
    Tthreshold stage(&bus.dict, kImage);
    stage.connectInput(&src);
    stage.setDefaults(IM_TASK_RENDER);
    ASSERT_EQ(stage.init(), 0);
    ASSERT_EQ(vxout::pullBlock(&stage, 3, nullptr), 0);
    EXPECT_EQ(bus.values.CoGetValue(CM_HISTOGRAM_BW_PIX_COUNT, kImage), 0);  // published at the end
    stage.term();
    EXPECT_EQ(bus.values.CoGetValue(CM_HISTOGRAM_BW_PIX_COUNT, kImage), 15);
    EXPECT_EQ(bus.values.received(CM_HISTOGRAM_DATA_BW), 1);
    auto* histo = reinterpret_cast<const std::uint32_t*>(bus.values.CoGetValue(CM_HISTOGRAM_DATA_BW, kImage));
    ASSERT_NE(histo, nullptr);
    // Bins of 16 values: 0 -> bin 0, 17 -> bin 1, 65535 -> bin 4095; inverted,
    // the histogram shows 65535 - v.
    EXPECT_EQ(histo[invert ? 4095 : 0], 5u);
    // For the inverted case 65535 - 17 = 65518, and 65518 / 16 falls in bin 4094.
    EXPECT_EQ(histo[invert ? 4094 : 1], 5u);
    EXPECT_EQ(histo[invert ? 0 : 4095], 5u);
  }
}

}  // namespace
