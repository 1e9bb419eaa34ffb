/*
 * Checks a stage that counts 16-bit samples into 4096 bins per channel while it hands the lines
 * on. Some tests pull blocks from a synthetic source through the stage into a collecting sink;
 * others call its init, line and term methods by hand. Switches go in, and counts and histogram
 * addresses come out, through one dictionary shared with BusValues. Histograms are published when
 * a pass ends with the whole image seen, and a shorter pass leaves the earlier ones in place.
 */
#include "VarnixExpress/tonestages/ThistoTran.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "VarnixExpress/tonestages/Tgamma.h"
#include "tests/VarnixExpress/tonestages/ToneStageFixtures.h"
#include "tests/support/SyntheticStages.h"

using tonetest::Lines;
using vxtest::BusValues;
using vxtest::CollectingSink;
using vxtest::Pattern;
using vxtest::SyntheticSource;

namespace {

constexpr int kImage = 5;

SyntheticSource::Config source16(int samples, int width, int height, Pattern p = Pattern{}) {
  SyntheticSource::Config c;
  c.format = static_cast<IMAGE_FORMAT>(2);
  c.type = static_cast<IMAGE_TYPE>(samples == 1 ? 18 : 9);
  c.width = width;
  c.height = height;
  c.pattern = p;
  return c;
}

// source -> histogram -> sink on one dictionary, with histograms enabled.
struct HistoChain {
  // Declared first, so it is built before the members that receive its address and destroyed after
  // them.
  cCollaborationDictionary dict;
  BusValues bus{&dict};
  SyntheticSource src;
  ThistoTran histo{&dict, kImage};
  CollectingSink sink{&dict};
  // The switches are on the bus before setDefaults and the first pull, so the stage meets the
  // chosen settings from the start.
  HistoChain(const SyntheticSource::Config& cfg, bool enabled = true, bool inverted = false) : src(&dict, cfg) {
    bus.set(CM_HISTOGRAM_ENABLE, enabled);
    bus.set(CM_INVERT_COLORS, inverted);
    bus.listen(CM_HISTOGRAM_DATA);
    histo.connectInput(&src);
    sink.connectInput(&histo);
    histo.setDefaults(IM_TASK_RENDER);
  }
  vxtest::PullResult pull(int block, int planned = -1) { return vxtest::pullChain(&sink, block, planned); }
  // The bus value of a histogram message is the array's address, turned back into a pointer here.
  // The array belongs to the stage, so the pointer is good only while histo lives.
  const std::uint32_t* published(COLLAB_MSG m) {
    return reinterpret_cast<const std::uint32_t*>(bus.CoGetValue(m, kImage));
  }
};

}  // namespace

TEST(ThistoTran, TrimsTheLinesItPassesToTheImageHeight) {
  auto cfg = source16(3, 8, 100);
  cfg.deliver = 130;  // the source runs on past the image
  HistoChain c(cfg);
  const auto r = c.pull(30, 1000);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(c.sink.blocks, (std::vector<int>{30, 30, 30, 10, 0}));
  EXPECT_EQ(c.sink.rows.size(), 100u);
}

TEST(ThistoTran, TrimsAlsoWithMeasuringOff) {
  auto cfg = source16(3, 8, 100);
  cfg.deliver = 130;
  HistoChain c(cfg, false);
  c.pull(30, 1000);
  EXPECT_EQ(c.sink.rows.size(), 100u);
  EXPECT_EQ(c.bus.received(CM_HISTOGRAM_DATA), 0);
}

TEST(ThistoTran, CountsAWholeImageAndPublishesIt) {
  struct Case {
    const char* name;
    int samples;
    bool inverted;
  };
  const std::vector<Case> cases = {
      {"rgb", 3, false}, {"rgb_inverted", 3, true}, {"gray", 1, false}, {"gray_inverted", 1, true}};
  Pattern p;
  p.kind = Pattern::Noise;
  p.value = 1234;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    HistoChain c(source16(k.samples, 37, 23, p), true, k.inverted);
    // 23 lines in blocks of 8 arrive as 8, 8 and 7, so the counts must add up across calls, while
    // the data message goes out once for the pass.
    const auto r = c.pull(8);
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(c.bus.received(CM_HISTOGRAM_DATA), 1);
    EXPECT_EQ(c.bus.CoGetValue(CM_HISTOGRAM_PIX_COUNT, kImage), 37 * 23);

    std::vector<std::uint32_t> want[3];
    for (auto& w : want) w.assign(ThistoTran::kBins, 0);
    for (int y = 0; y < 23; ++y)
      for (int x = 0; x < 37; ++x)
        for (int ch = 0; ch < 3; ++ch) {
          // A gray source has one sample per pixel, which is expected in the red, green and blue
          // histograms alike.
          const unsigned v = p.sample(x, y, k.samples == 1 ? 0 : ch) & 0xFFFF;
          // Sixteen neighbouring values share a bin: 1234 falls in bin 77, or in 4095 - 77 = 4018
          // when inverted.
          const unsigned bin = v >> 4;
          ++want[ch][k.inverted ? ThistoTran::kBins - 1 - bin : bin];
        }
    const COLLAB_MSG msgs[3] = {CM_HISTOGRAM_DATA_RED, CM_HISTOGRAM_DATA_GREEN, CM_HISTOGRAM_DATA_BLUE};
    for (int ch = 0; ch < 3; ++ch) {
      const std::uint32_t* h = c.published(msgs[ch]);
      ASSERT_NE(h, nullptr);
      EXPECT_EQ(std::vector<std::uint32_t>(h, h + ThistoTran::kBins), want[ch]) << ch;
    }
    // The lines pass unchanged.
    ASSERT_EQ(c.sink.rows.size(), 23u);
    // Compared with the raw pattern in the inverted cases too: inversion changes where a sample is
    // counted, not the sample.
    EXPECT_EQ(c.sink.rows[5], vxtest::syntheticRow(*c.src.getOutputMap(), p, 5));
  }
}

TEST(ThistoTran, InvertedZeroLandsInTheTopBin) {
  Pattern zero;
  zero.kind = Pattern::Constant;
  zero.value = 0;
  HistoChain c(source16(3, 4, 2, zero), true, true);
  c.pull(2);
  EXPECT_EQ(c.published(CM_HISTOGRAM_DATA_RED)[4095], 8u);
  EXPECT_EQ(c.published(CM_HISTOGRAM_DATA_BLUE)[0], 0u);
}

TEST(ThistoTran, ChannelSelectorChoosesWhatHistogramDataReturns) {
  HistoChain c(source16(3, 4, 2));
  c.pull(2);
  struct Case {
    int selector;
    CoValue expected;
  };
  // Selector 0 yields the pixel count, 4 x 2 = 8; 1 to 3 yield the same addresses as the
  // per-colour messages; values outside that range yield 0.
  const std::vector<Case> cases = {
      {0, 8},
      {1, c.bus.CoGetValue(CM_HISTOGRAM_DATA_RED, kImage)},
      {2, c.bus.CoGetValue(CM_HISTOGRAM_DATA_GREEN, kImage)},
      {3, c.bus.CoGetValue(CM_HISTOGRAM_DATA_BLUE, kImage)},
      {4, 0},
      {-1, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.selector);
    EXPECT_TRUE(c.bus.CoPutValue(CM_HISTOGRAM_CHANNEL, k.selector, kImage));
    EXPECT_EQ(c.bus.CoGetValue(CM_HISTOGRAM_DATA, kImage), k.expected);
    // The selector does not read back: the answer is 0 even after 3 was put.
    EXPECT_EQ(c.bus.CoGetValue(CM_HISTOGRAM_CHANNEL, kImage), 0);
  }
}

TEST(ThistoTran, AnIncompletePassKeepsThePreviousHistograms) {
  cCollaborationDictionary dict;
  BusValues bus(&dict);
  bus.set(CM_HISTOGRAM_ENABLE, 1);
  bus.listen(CM_HISTOGRAM_DATA);
  ThistoTran h(&dict, kImage);
  ASSERT_EQ(h.setDefaults(IM_TASK_RENDER), 0);
  EXPECT_EQ(bus.CoGetValue(CM_HISTOGRAM_PIX_COUNT, kImage), 1);  // before any pass

  // A full pass of two lines of one pixel each, then a pass cut short.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    Lines l(3, 1, 2, pass == 0 ? std::vector<unsigned short>{16, 32, 48, 16, 32, 48}
                               : std::vector<unsigned short>{65535, 65535, 65535});
    tonetest::setLayout(h, l.map);
    ASSERT_EQ(h.preInit(), 0);
    ASSERT_EQ(h.postInit(), 0);
    // The map promises two lines in both passes, so handing over one leaves the second pass
    // incomplete when postTerm runs.
    int lines = pass == 0 ? 2 : 1;
    ASSERT_EQ(h.postGetImage(&lines, &l.buffer), 0);
    ASSERT_EQ(h.postTerm(), 0);
    EXPECT_EQ(bus.received(CM_HISTOGRAM_DATA), 1);
    EXPECT_EQ(bus.CoGetValue(CM_HISTOGRAM_PIX_COUNT, kImage), 2);
    EXPECT_EQ(h.publishedRed()[1], 2u);
    EXPECT_EQ(h.publishedBlue()[3], 2u);
    // 65535 >> 4 is 4095, so a count here would mean that the short pass had reached the published
    // arrays.
    EXPECT_EQ(h.publishedRed()[4095], 0u);
  }
}

TEST(ThistoTran, MissingHistogramsAreAMemoryErrorAndPublishNothing) {
  cCollaborationDictionary dict;
  BusValues bus(&dict);
  bus.set(CM_HISTOGRAM_ENABLE, 1);
  bus.listen(CM_HISTOGRAM_DATA);
  ThistoTran h(&dict, kImage);
  EXPECT_TRUE(h.histosExist());
  delete[] h.m_pubGreen;
  // histosExist has to see the array as missing, and the stage must not keep an address that is
  // already freed.
  h.m_pubGreen = nullptr;
  EXPECT_FALSE(h.histosExist());
  h.setDefaults(IM_TASK_RENDER);
  EXPECT_EQ(h.preInit(), 2);
  Lines l(3, 1, 1, {1, 2, 3});
  tonetest::setLayout(h, l.map);
  int lines = 1;
  // The stage tolerates being run after its failed preInit: the line and term calls return 0 and
  // simply publish nothing.
  EXPECT_EQ(h.postGetImage(&lines, &l.buffer), 0);
  EXPECT_EQ(h.postTerm(), 0);
  EXPECT_EQ(bus.received(CM_HISTOGRAM_DATA), 0);
}

TEST(ThistoTran, LeavesTheBusWhenDestroyed) {
  cCollaborationDictionary dict;
  BusValues bus(&dict);
  {
    // The inner scope ends the stage while the dictionary and bus still live, so its withdrawal
    // can be observed.
    ThistoTran h(&dict, kImage);
    EXPECT_STREQ(h.name(), "ThistoTran");
    EXPECT_TRUE(bus.CoIsPublished(CM_HISTOGRAM_DATA, kImage));
  }
  EXPECT_FALSE(bus.CoIsPublished(CM_HISTOGRAM_DATA, kImage));
  EXPECT_FALSE(bus.CoIsPublished(CM_HISTOGRAM_DATA_RED, kImage));
  EXPECT_EQ(bus.CoGetValue(CM_HISTOGRAM_PIX_COUNT, kImage), 0);
}

TEST(ToneChain, GammaAndHistogramWorkInsideAPulledChain) {
  cCollaborationDictionary dict;
  BusValues bus(&dict);
  bus.set(CM_DEFAULT_GAMMA, DoubleToFix(1.0));
  bus.set(CM_FLARE_LEVEL, 256);
  bus.set(CM_HISTOGRAM_ENABLE, 1);
  Pattern p;
  p.kind = Pattern::Constant;
  p.value = 1000;
  SyntheticSource src(&dict, source16(3, 10, 40, p));
  TapplyStandardGamma gamma(&dict, kImage);
  ThistoTran histo(&dict, kImage);
  CollectingSink sink(&dict);
  // The histogram sits behind the gamma stage, so it counts 744 in bin 46; placed before it, the
  // 1000 would land in bin 62.
  gamma.connectInput(&src);
  histo.connectInput(&gamma);
  sink.connectInput(&histo);
  for (Transform* t : {static_cast<Transform*>(&gamma), static_cast<Transform*>(&histo)})
    ASSERT_EQ(t->setDefaults(IM_TASK_RENDER), 0);
  const auto r = vxtest::pullChain(&sink, 16);
  ASSERT_EQ(r.code, 0);
  ASSERT_EQ(sink.rows.size(), 40u);
  std::uint16_t first;
  std::memcpy(&first, sink.rows[39].data(), 2);
  EXPECT_EQ(first, 744);  // 1000 less the flare, through a gamma of 1
  EXPECT_EQ(gamma.m_lineCount, 40);
  EXPECT_EQ(histo.publishedGreen()[744 >> 4], 400u);
}
