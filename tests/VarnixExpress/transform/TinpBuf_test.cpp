/*
 * Checks TinpBuf, a stage that reads its input in blocks of lines and hands them on in the
 * portions the next stage asks for. The tests connect it to a SyntheticSource, call init, which
 * sizes the block, and then pull lines with getImage. The source's event log and call count show
 * what was asked of the input and when, while syntheticRow gives the expected pixels. The Tbuffer
 * byte limit is shared by the whole program, so the one test that lowers it also puts it back.
 */
#include "VarnixExpress/transform/TinpBuf.h"

#include <gtest/gtest.h>

#include "tests/support/SyntheticStages.h"

using vxtest::BusValues;
using vxtest::CollectingSink;
using vxtest::EventLog;
using vxtest::SyntheticSource;

namespace {

SyntheticSource::Config gray(int width, int height, EventLog* events = nullptr) {
  SyntheticSource::Config c;
  c.type = static_cast<IMAGE_TYPE>(12);  // one byte a pixel: the row is the width
  c.width = width;
  c.height = height;
  c.events = events;
  c.pattern.kind = vxtest::Pattern::Noise;
  return c;
}

// The limit is static, so it would outlast the test that sets it. The destructor puts it back to 0
// even when an ASSERT leaves the test early.
struct ByteLimitGuard {
  ~ByteLimitGuard() { Tbuffer::setByteLimit(0); }
};

}  // namespace

TEST(TinpBuf, LimitsAreHeldInTheirRanges) {
  TinpBuf b(nullptr);
  EXPECT_STREQ(b.name(), "TinpBuf");
  EXPECT_EQ(b.byteLimit(), 131072);
  EXPECT_FALSE(b.lineMode());
  // Byte sizes are clamped to 4096..1048576 and, further down, line counts to 1..1024. Setting a
  // line count switches to line mode; setting a byte size switches back.
  struct {
    int in, out;
  } sizes[] = {{100, 4096}, {4096, 4096}, {500000, 500000}, {2000000, 1048576}};
  for (auto c : sizes) {
    b.maxBufSize(c.in);
    EXPECT_EQ(b.byteLimit(), c.out) << c.in;
  }
  struct {
    int in, out;
  } lines[] = {{0, 1}, {1, 1}, {2, 2}, {-5, 1}, {1024, 1024}, {5000, 1024}};
  for (auto c : lines) {
    b.maxBufLines(c.in);
    EXPECT_EQ(b.lineLimit(), c.out) << c.in;
    EXPECT_TRUE(b.lineMode());
  }
  b.maxBufSize(8192);
  EXPECT_FALSE(b.lineMode());
}

TEST(TinpBuf, BlockSizeInByteModeFollowsTheRowLength) {
  // The expected counts match 262144 / row, rounded down but not below 2: 262144 / 1000 gives 262,
  // three rows of 87381 make 262143 and fit, three of 87382 make 262146 and do not.
  struct {
    int row, lines;
  } cases[] = {{1000, 262}, {87381, 3}, {87382, 2}, {300000, 2}, {262144, 2}};
  for (auto c : cases) {
    SyntheticSource src(nullptr, gray(c.row, 4));
    TinpBuf b(nullptr);
    b.maxBufSize(4096);  // stored, but not used for sizing
    b.connectInput(&src);
    ASSERT_EQ(b.init(), 0) << c.row;
    EXPECT_EQ(b.buffer()->lines(), c.lines) << c.row;
    EXPECT_EQ(b.term(), 0);
    EXPECT_EQ(b.buffer()->lines(), 0) << "term frees the block";
  }
}

TEST(TinpBuf, ReadsTheInputInBlocksAndServesSmallRequests) {
  EventLog events;
  SyntheticSource src(nullptr, gray(10, 20, &events));
  TinpBuf b(nullptr);
  b.maxBufLines(8);
  CollectingSink sink(nullptr);
  b.connectInput(&src);
  sink.connectInput(&b);
  ASSERT_EQ(sink.init(), 0);
  Tbuffer buffer(sink.getOutputMap());
  ASSERT_TRUE(buffer.resize(6));
  std::vector<int> got;
  for (int i = 0; i < 5; ++i) {
    int lines = 6;
    ASSERT_EQ(sink.getImage(&lines, &buffer), 0);
    got.push_back(lines);
  }
  // 20 lines read as 8 + 8 + 4: the end returns what is still buffered,
  // then no lines.
  EXPECT_EQ(got, (std::vector<int>{6, 6, 6, 2, 0}));
  // The five reads bring 8, 8, 4, 0 and 0 lines. The fourth request finds 2 lines left, asks the
  // input for more and gets none; the fifth asks once more.
  std::vector<std::string> asks;
  for (const auto& e : events)
    if (e.rfind("get:", 0) == 0) asks.push_back(e);
  EXPECT_EQ(asks, (std::vector<std::string>{"get:8:Src", "get:8:Src", "get:8:Src", "get:8:Src", "get:8:Src"}));
  ASSERT_EQ(sink.rows.size(), 20u);
  for (int y = 0; y < 20; ++y) EXPECT_EQ(sink.rows[y], vxtest::syntheticRow(*src.getOutputMap(), src.config().pattern, y));
  EXPECT_EQ(b.totalLines(), 20);
  EXPECT_EQ(sink.term(), 0);
}

TEST(TinpBuf, ARequestLargerThanTheBlock) {
  EventLog events;
  SyntheticSource src(nullptr, gray(4, 30, &events));
  TinpBuf b(nullptr);
  b.maxBufLines(4);
  b.connectInput(&src);
  ASSERT_EQ(b.init(), 0);
  Tbuffer buffer(b.getOutputMap());
  ASSERT_TRUE(buffer.resize(10));
  int lines = 1;
  ASSERT_EQ(b.getImage(&lines, &buffer), 0);  // reads a block of 4, serves 1
  lines = 10;
  ASSERT_EQ(b.getImage(&lines, &buffer), 0);  // cut to the 3 still buffered
  EXPECT_EQ(lines, 3);
  EXPECT_EQ(buffer.data()[0], vxtest::syntheticRow(*src.getOutputMap(), src.config().pattern, 1)[0]);
  lines = 10;
  ASSERT_EQ(b.getImage(&lines, &buffer), 0);  // nothing buffered: straight to the input
  EXPECT_EQ(lines, 10);
  EXPECT_EQ(events.back(), "get:10:Src");
  EXPECT_EQ(std::vector<unsigned char>(buffer.data(), buffer.data() + 4),
            vxtest::syntheticRow(*src.getOutputMap(), src.config().pattern, 4));
  lines = 2;  // and the block is still there for small requests
  ASSERT_EQ(b.getImage(&lines, &buffer), 0);
  EXPECT_EQ(lines, 2);
  EXPECT_EQ(events.back(), "get:4:Src");
}

TEST(TinpBuf, InputErrorsAndCancelPassUp) {
  cCollaborationDictionary bus;
  {
    auto cfg = gray(4, 30);
    // Calls count from 0, so the first block arrives and the second one fails.
    cfg.failAtCall = 1;
    SyntheticSource src(&bus, cfg);
    TinpBuf b(&bus);
    b.maxBufLines(4);
    b.connectInput(&src);
    ASSERT_EQ(b.init(), 0);
    Tbuffer buffer(b.getOutputMap());
    ASSERT_TRUE(buffer.resize(6));
    int lines = 3;
    ASSERT_EQ(b.getImage(&lines, &buffer), 0);  // a block of 4 read, 3 served
    lines = 3;
    EXPECT_EQ(b.getImage(&lines, &buffer), 21);  // the second block fails
    EXPECT_EQ(lines, 1);  // the line copied before the failure

    BusValues cancel(&bus);
    cancel.set(CM_CANCEL_STATE, 1);
    const int calls = src.calls();
    lines = 2;
    // All 4 lines of the first block are used up, so this request would have to call the input.
    // The unchanged call count shows that the cancel state is looked at first.
    EXPECT_EQ(b.getImage(&lines, &buffer), 1);
    EXPECT_EQ(src.calls(), calls);
    b.term();
  }
}

TEST(TinpBuf, ReportsProgressOnTheBus) {
  cCollaborationDictionary bus;
  for (bool scaled : {false, true}) {
    BusValues values(&bus);
    values.set(CM_INPUT_PROGRESS_LINES, 0);
    values.set(CM_INPUT_PROGRESS_LIMIT, scaled ? 60 : 30);
    values.set(CM_ORIENTATION, 1);
    values.listen(CM_THERMOMETER_UPDATE);
    SyntheticSource src(&bus, gray(100, 50));
    TinpBuf b(&bus);
    b.maxBufLines(10);
    b.connectInput(&src);
    ASSERT_EQ(b.init(), 0);
    // Scaled reports count double: 10 lines are written as 20, so the limit of 60 is reached after
    // the same three blocks as 30 unscaled.
    b.reportProgress(scaled);
    Tbuffer buffer(b.getOutputMap());
    ASSERT_TRUE(buffer.resize(10));
    for (int i = 0; i < 5; ++i) {
      int lines = 10;
      ASSERT_EQ(b.getImage(&lines, &buffer), 0);
      ASSERT_EQ(lines, 10);
    }
    // Reported per block until the limit is reached; then the limit becomes
    // the width (the image is turned) and reporting stops.
    const std::vector<CoValue> expected =
        scaled ? std::vector<CoValue>{20, 40, 60} : std::vector<CoValue>{10, 20, 30};
    // The starting values put in with set do not appear in these lists.
    EXPECT_EQ(values.writes(CM_INPUT_PROGRESS_LINES), expected) << scaled;
    EXPECT_EQ(values.received(CM_THERMOMETER_UPDATE), 3);
    EXPECT_EQ(values.writes(CM_INPUT_PROGRESS_LIMIT), std::vector<CoValue>{100});
    b.term();
  }
}

TEST(TinpBuf, HalvesTheBlockUntilItFitsAndFailsWithTheMemoryError) {
  ByteLimitGuard guard;
  SyntheticSource src(nullptr, gray(60, 10));
  TinpBuf b(nullptr);
  b.maxBufLines(8);
  b.connectInput(&src);
  // Eight rows need 480 bytes, four need 240 and two need 120, the first size that fits.
  Tbuffer::setByteLimit(130);  // room for two rows of 60
  ASSERT_EQ(b.init(), 0);
  EXPECT_EQ(b.buffer()->lines(), 2);
  b.term();
  Tbuffer::setByteLimit(50);  // not even one row
  EXPECT_EQ(b.init(), 2);
  b.term();
}
