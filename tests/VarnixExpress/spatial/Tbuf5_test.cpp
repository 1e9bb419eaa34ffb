#include "VarnixExpress/spatial/Tbuf5.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/support/SyntheticStages.h"

using vxtest::CollectingSink;
using vxtest::SyntheticSource;

namespace {

// Gray 16-bit ramp: sample 0 of line y is 13 y, so a window line tells which
// image line it holds.
SyntheticSource::Config grayImage(int height, int deliver = -1) {
  SyntheticSource::Config c;
  c.type = static_cast<IMAGE_TYPE>(18);
  c.format = static_cast<IMAGE_FORMAT>(2);
  c.width = 8;
  c.height = height;
  c.deliver = deliver;
  return c;
}

// Records the image line of each window line and copies the centre line
// out; answers the advances it is given (1 when the script runs out).
class Probe : public Tbuf5 {
 public:
  explicit Probe(cCollaborationDictionary* dict) : Tbuf5(dict) { WhoAmI("Probe"); }
  std::vector<int> advances;
  int failAt = -1;  // processLine call that sets the error code
  bool filter = true;
  std::vector<std::vector<int>> windows;

  int postInit() override {
    windows.clear();
    m_bypass = filter ? 0 : 1;
    return Tbuf5::postInit();
  }
  int processLine(unsigned short* out, unsigned short* l0, unsigned short* l1, unsigned short* l2, unsigned short* l3,
                  unsigned short* l4) override {
    const int call = static_cast<int>(windows.size());
    windows.push_back({l0[0] / 13, l1[0] / 13, l2[0] / 13, l3[0] / 13, l4[0] / 13});
    std::memcpy(out, l2, static_cast<std::size_t>(m_inMap.m_bytesPerRow));
    if (call == failAt) m_error = 7;
    return call < static_cast<int>(advances.size()) ? advances[static_cast<std::size_t>(call)] : 1;
  }
};

int lineOf(const std::vector<unsigned char>& row) {
  std::uint16_t v;
  std::memcpy(&v, row.data(), 2);
  return v / 13;
}

}  // namespace

TEST(Tbuf5, ReplicatesTheFirstAndLastLinesAndDeliversEveryCentreLine) {
  cCollaborationDictionary dict;
  SyntheticSource src(&dict, grayImage(6));
  Probe probe(&dict);
  CollectingSink sink(&dict);
  probe.connectInput(&src);
  sink.connectInput(&probe);
  for (int block : {1, 4, 10}) {
    const auto res = vxtest::pullChain(&sink, block);
    ASSERT_EQ(res.code, 0) << block;
    ASSERT_EQ(res.lines, 6) << block;
    const std::vector<std::vector<int>> expected = {{0, 0, 0, 1, 2}, {0, 0, 1, 2, 3}, {0, 1, 2, 3, 4},
                                                    {1, 2, 3, 4, 5}, {2, 3, 4, 5, 5}, {3, 4, 5, 5, 5}};
    EXPECT_EQ(probe.windows, expected) << block;
    for (int y = 0; y < 6; ++y) EXPECT_EQ(lineOf(sink.rows[static_cast<std::size_t>(y)]), y);
  }
}

TEST(Tbuf5, TheAnswerOfProcessLineMovesTheWindow) {
  cCollaborationDictionary dict;
  SyntheticSource src(&dict, grayImage(10));
  Probe probe(&dict);
  probe.advances = {0, 2, 1, 3, 2};
  CollectingSink sink(&dict);
  probe.connectInput(&src);
  sink.connectInput(&probe);
  const auto res = vxtest::pullChain(&sink, 3, 6);
  ASSERT_EQ(res.code, 0);
  ASSERT_GE(probe.windows.size(), 6u);
  // 0 keeps the window, 2 skips a line, 3 skips two; near the bottom the
  // window still lands on the line asked for.
  std::vector<int> centres;
  for (std::size_t i = 0; i < 6; ++i) centres.push_back(probe.windows[i][2]);
  EXPECT_EQ(centres, (std::vector<int>{0, 0, 2, 3, 6, 8}));
  EXPECT_EQ(probe.windows[5], (std::vector<int>{6, 7, 8, 9, 9}));
}

TEST(Tbuf5, SkippingPastTheBottomLandsOnTheLastLine) {
  cCollaborationDictionary dict;
  SyntheticSource src(&dict, grayImage(6));
  Probe probe(&dict);
  probe.advances = {3, 2};  // 0 -> 3 -> 5
  CollectingSink sink(&dict);
  probe.connectInput(&src);
  sink.connectInput(&probe);
  vxtest::pullChain(&sink, 3, 3);
  ASSERT_GE(probe.windows.size(), 3u);
  EXPECT_EQ(probe.windows[1], (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(probe.windows[2], (std::vector<int>{3, 4, 5, 5, 5}));
}

TEST(Tbuf5, AnInputThatEndsEarlyCutsTheCountAndThenStops) {
  cCollaborationDictionary dict;
  SyntheticSource src(&dict, grayImage(8, 4));  // announces 8 lines, delivers 4
  Probe probe(&dict);
  probe.connectInput(&src);
  ASSERT_EQ(probe.init(), 0);
  Tbuffer out(probe.getOutputMap());
  ASSERT_TRUE(out.resize(8));
  std::vector<int> counts;
  for (int call = 0; call < 5; ++call) {
    int lines = 8;
    ASSERT_EQ(probe.getImage(&lines, &out), 0);
    counts.push_back(lines);
  }
  // The call that meets the end is cut short; two more calls each give the
  // line the window still holds; from the third on nothing comes.
  EXPECT_EQ(counts, (std::vector<int>{2, 1, 1, 0, 0}));
  ASSERT_EQ(probe.windows.size(), 4u);
  EXPECT_EQ(probe.windows[2], (std::vector<int>{0, 1, 2, 3, 3}));
  EXPECT_EQ(probe.windows[3], (std::vector<int>{1, 2, 3, 3, 3}));
  probe.term();
}

TEST(Tbuf5, ShortImagesRepeatTheirLastLineBelow) {
  for (int h : {1, 2}) {
    cCollaborationDictionary dict;
    SyntheticSource src(&dict, grayImage(h));
    Probe probe(&dict);
    CollectingSink sink(&dict);
    probe.connectInput(&src);
    sink.connectInput(&probe);
    const auto res = vxtest::pullChain(&sink, 4);
    ASSERT_EQ(res.code, 0);
    EXPECT_EQ(res.lines, h);
    const std::vector<int> first = h == 1 ? std::vector<int>{0, 0, 0, 0, 0} : std::vector<int>{0, 0, 0, 1, 1};
    ASSERT_FALSE(probe.windows.empty());
    EXPECT_EQ(probe.windows[0], first) << h;
  }
}

TEST(Tbuf5, ErrorsStopTheStage) {
  {
    // processLine sets the error code: the call answers it.
    cCollaborationDictionary dict;
    SyntheticSource src(&dict, grayImage(10));
    Probe probe(&dict);
    probe.failAt = 2;
    CollectingSink sink(&dict);
    probe.connectInput(&src);
    sink.connectInput(&probe);
    const auto res = vxtest::pullChain(&sink, 10);
    EXPECT_EQ(res.code, 7);
    EXPECT_EQ(probe.windows.size(), 3u);
  }
  {
    // A pull error passes up unchanged.
    cCollaborationDictionary dict;
    auto cfg = grayImage(10);
    cfg.failAtCall = 4;
    cfg.failCode = 21;
    SyntheticSource src(&dict, cfg);
    Probe probe(&dict);
    CollectingSink sink(&dict);
    probe.connectInput(&src);
    sink.connectInput(&probe);
    EXPECT_EQ(vxtest::pullChain(&sink, 10).code, 21);
  }
  {
    // Window buffers that cannot be had: error 2, nothing produced.
    cCollaborationDictionary dict;
    SyntheticSource src(&dict, grayImage(10));
    Probe probe(&dict);
    probe.connectInput(&src);
    ASSERT_EQ(probe.init(), 0);
    Tbuffer out(probe.getOutputMap());
    ASSERT_TRUE(out.resize(4));
    Tbuffer::setByteLimit(8);
    int lines = 4;
    EXPECT_EQ(probe.getImage(&lines, &out), 2);
    Tbuffer::setByteLimit(0);
    EXPECT_TRUE(probe.windows.empty());
    probe.term();
  }
}

TEST(Tbuf5, PassesLinesThroughUntilTheSubclassFilters) {
  cCollaborationDictionary dict;
  SyntheticSource src(&dict, grayImage(5));
  Probe probe(&dict);
  EXPECT_EQ(probe.m_bypass, 1);
  probe.filter = false;
  CollectingSink sink(&dict);
  probe.connectInput(&src);
  sink.connectInput(&probe);
  const auto res = vxtest::pullChain(&sink, 2);
  EXPECT_EQ(res.lines, 5);
  EXPECT_TRUE(probe.windows.empty());
  for (int y = 0; y < 5; ++y) EXPECT_EQ(lineOf(sink.rows[static_cast<std::size_t>(y)]), y);
}
