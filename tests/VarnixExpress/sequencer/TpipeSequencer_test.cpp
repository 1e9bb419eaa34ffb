#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VarnixExpress/sequencer/TpipeSequencer.h"
#include "tests/support/SyntheticStages.h"

namespace {

using vxtest::BusValues;
using vxtest::CollectingSink;
using vxtest::SyntheticSource;

constexpr COLLAB_MSG kBegin = CM_THERMOMETER_BEGIN;
constexpr COLLAB_MSG kProgress = CM_SEQUENCE_PROGRESS;
constexpr COLLAB_MSG kEnd = CM_THERMOMETER_END;
constexpr COLLAB_MSG kFailure = CM_ERROR_CODE;

// A pipe sequencer over a chain the test builds; records its hooks.
class ChainSequencer : public TpipeSequencer {
 public:
  ChainSequencer(cCollaborationDictionary* dict, Transform* tail, int id = 7) : TpipeSequencer(dict, id, nullptr), m_tail(tail) {
    setName("ChainSequencer <%d>", id);
  }
  int buildResult = 0;
  int preDoWorkResult = 0;
  std::vector<std::string> calls;
  std::vector<int> termReasons;

  int buildPipe() override {
    calls.push_back("build");
    if (buildResult != 0) return buildResult;
    m_head = m_tail;
    return 0;
  }
  int preInit() override { return calls.push_back("preInit"), 0; }
  int postInit() override { return calls.push_back("postInit"), 0; }
  int preDoWork() override { return calls.push_back("preDoWork"), preDoWorkResult; }
  int preTerm(short reason) override {
    termReasons.push_back(reason);
    return calls.push_back("preTerm"), 0;
  }

 private:
  Transform* m_tail;
};

// Receives the sequencer's notices (a subscriber counts them) and publishes
// the values the sequencer reads.
struct PipeSequencerTest : ::testing::Test {
  cCollaborationDictionary dict;
  BusValues bus{&dict};
  BusValues listener{&dict};
  void SetUp() override {
    bus.set(CM_CANCEL_STATE, 0);
    bus.set(CM_SCANNER_PROGRESS_ACTIVE, 0);
    bus.set(CM_SCANNER_PROGRESS_PERCENT, 0);
    for (COLLAB_MSG m : {kBegin, kProgress, kEnd, kFailure}) listener.listen(m);
  }
};

SyntheticSource::Config source(int height, int deliver = -1) {
  SyntheticSource::Config c;
  c.width = 100;  // 16-bit RGB: 600 bytes a line
  c.type = static_cast<IMAGE_TYPE>(9);
  c.format = static_cast<IMAGE_FORMAT>(2);
  c.height = height;
  c.deliver = deliver;
  return c;
}

TEST_F(PipeSequencerTest, StripSizes) {
  ChainSequencer s(&dict, nullptr);
  EXPECT_EQ(TpipeSequencer::kStripBytesDefault, s.m_stripBytes);
  EXPECT_FALSE(s.m_runToCompletion);
  EXPECT_TRUE(s.mustComplete());
  struct Case {
    int stripBytes, bytesPerLine, height;
    bool whole;
    int lines;
  } cases[] = {
      {32768, 40000, 500, false, 2},   // a row above the strip still gets two lines
      {32768, 20000, 500, false, 2},   // quotient 1
      {32768, 100, 500, false, 327},   // not clipped to the height
      {4096, 3000, 500, false, 2},     // the progressive preview
      {524288, 3000, 500, false, 174}, // the final scan
      {48000, 3000, 500, false, 16},   // the final scan's bus line count
      {32768, 100, 500, true, 500},    // renders pull the whole image
      {0, 100, 500, false, 500},       // no strip size
      {32768, 0, 500, false, 2},       // no row size
  };
  for (const Case& c : cases) {
    s.m_stripBytes = c.stripBytes;
    s.m_outputMap.m_bytesPerRow = c.bytesPerLine;
    s.m_outputMap.m_height = c.height;
    s.m_wholeImage = c.whole;
    EXPECT_EQ(c.lines, s.stripLines()) << c.stripBytes << " / " << c.bytesPerLine;
  }
  EXPECT_EQ(48000, TpipeSequencer::finalScanStripBytes(16, 3000));
  EXPECT_EQ(524288, TpipeSequencer::finalScanStripBytes(0, 3000));
}

TEST_F(PipeSequencerTest, StepsStripByStripThroughTheChain) {
  SyntheticSource src(&dict, source(120));
  CollectingSink sink(&dict);
  sink.connectInput(&src);
  ChainSequencer s(&dict, &sink);
  s.m_stripBytes = 600 * 50;  // 50 lines a strip
  s.m_beginMsg = kBegin;
  s.m_progressMsg = kProgress;
  s.m_endMsg = kEnd;
  s.m_failureMsg = kFailure;

  EXPECT_EQ(0, s.sequence());  // the first call initialises only
  EXPECT_EQ(Tsequencer::Initialized, s.state());
  EXPECT_EQ(1, listener.received(kBegin));
  EXPECT_EQ(0, src.calls());
  EXPECT_EQ(0, listener.CoGetValue(kProgress));  // published by the sequencer

  std::vector<int> percents;
  int calls = 0;
  while (s.state() != Tsequencer::FinishedWorking && calls < 10) {
    EXPECT_EQ(0, s.sequence());
    ++calls;
    if (s.state() != Tsequencer::FinishedWorking) percents.push_back(static_cast<int>(listener.CoGetValue(kProgress)));
  }
  EXPECT_EQ(3, calls);
  EXPECT_EQ((std::vector<int>{41, 83}), percents);  // 50 and 100 of 120 lines
  EXPECT_EQ((std::vector<int>{50, 50, 20}), sink.blocks);
  EXPECT_EQ(120u, sink.rows.size());
  EXPECT_EQ(1 + 3, listener.received(kProgress));  // its publication, then every strip
  EXPECT_EQ(1, listener.received(kEnd));
  EXPECT_EQ(0, listener.received(kFailure));
  EXPECT_EQ(0, s.buffer()->lines());  // freed at term
  EXPECT_EQ(0, s.linesDone());
  EXPECT_EQ((std::vector<int>{0}), s.termReasons);
  // A finished sequencer does nothing more; abort is a no-op.
  EXPECT_EQ(0, s.sequence());
  s.abort(1);
  EXPECT_EQ(1u, s.termReasons.size());
}

TEST_F(PipeSequencerTest, ZeroLinesEndTheWorkEarly) {
  SyntheticSource src(&dict, source(100, 30));
  ChainSequencer s(&dict, &src);
  s.m_runToCompletion = true;
  s.m_stripBytes = 600 * 20;
  EXPECT_EQ(0, s.sequence());  // init, every strip and term in one call
  EXPECT_EQ(Tsequencer::FinishedWorking, s.state());
  EXPECT_EQ(30, src.produced());
  EXPECT_EQ(3, src.calls());  // 20, 10, then 0 lines
}

TEST_F(PipeSequencerTest, InitOutcomes) {
  // Nothing to do: finished with 0, no chain initialised.
  {
    SyntheticSource::Config cfg = source(10);
    vxtest::EventLog events;
    cfg.events = &events;
    SyntheticSource src(&dict, cfg);
    ChainSequencer s(&dict, &src);
    s.buildResult = Tsequencer::kNothingToDo;
    s.m_failureMsg = kFailure;
    EXPECT_EQ(0, s.sequence());
    EXPECT_EQ(Tsequencer::FinishedWorking, s.state());
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(0, listener.received(kFailure));
  }
  // A failed build: back to Ready, the failure posted with the image id.
  {
    ChainSequencer s(&dict, nullptr, 12);
    s.buildResult = 31;
    s.m_failureMsg = kFailure;
    EXPECT_EQ(31, s.sequence());
    EXPECT_EQ(Tsequencer::Ready, s.state());
    EXPECT_EQ(1, listener.received(kFailure));
    EXPECT_EQ((std::vector<int>{31}), s.termReasons);  // abort in Abort state terminates
    s.abort(1);  // Ready: nothing
    EXPECT_EQ(1u, s.termReasons.size());
  }
  // No head stage: 22.
  {
    ChainSequencer s(&dict, nullptr);
    EXPECT_EQ(22, s.sequence());
    EXPECT_EQ(Tsequencer::Ready, s.state());
  }
  // A failing chain init.
  {
    SyntheticSource::Config cfg = source(10);
    cfg.failInit = 21;
    SyntheticSource src(&dict, cfg);
    ChainSequencer s(&dict, &src);
    EXPECT_EQ(21, s.sequence());
    EXPECT_EQ(Tsequencer::Ready, s.state());
  }
}

TEST_F(PipeSequencerTest, WorkErrorsAndCancel) {
  // A strip error ends the work, terminating the chain with that reason.
  {
    SyntheticSource::Config cfg = source(100);
    cfg.failAtCall = 1;
    cfg.failCode = 21;
    SyntheticSource src(&dict, cfg);
    ChainSequencer s(&dict, &src);
    s.m_stripBytes = 600 * 10;
    s.m_failureMsg = kFailure;
    EXPECT_EQ(0, s.sequence());
    EXPECT_EQ(0, s.sequence());
    EXPECT_EQ(21, s.sequence());
    EXPECT_EQ(Tsequencer::FinishedWorking, s.state());
    EXPECT_EQ((std::vector<int>{21}), s.termReasons);
    EXPECT_EQ(1, listener.received(kFailure));
  }
  // A strip buffer that cannot be had is the memory error.
  {
    SyntheticSource src(&dict, source(100));
    ChainSequencer s(&dict, &src);
    EXPECT_EQ(0, s.sequence());
    Tbuffer::setByteLimit(1000);
    EXPECT_EQ(2, s.sequence());
    Tbuffer::setByteLimit(0);
  }
  // Run to completion: a cancel raised after the first strip stops the work
  // before the next strip, with reason 1.
  {
    struct CancelAfterFirst : CollectingSink {
      using CollectingSink::CollectingSink;
      BusValues* bus = nullptr;
      int postGetImage(int* lines, Tbuffer* buffer) override {
        bus->set(CM_CANCEL_STATE, 2);
        return CollectingSink::postGetImage(lines, buffer);
      }
    };
    SyntheticSource src(&dict, source(100));
    CancelAfterFirst sink(&dict);
    sink.bus = &bus;
    sink.connectInput(&src);
    ChainSequencer s(&dict, &sink);
    s.m_runToCompletion = true;
    s.m_stripBytes = 600 * 10;
    EXPECT_EQ(1, s.sequence());
    EXPECT_EQ(1, src.calls());
    EXPECT_EQ((std::vector<int>{1}), s.termReasons);
    EXPECT_EQ(Tsequencer::FinishedWorking, s.state());
    bus.set(CM_CANCEL_STATE, 0);
  }
}

TEST_F(PipeSequencerTest, ScannerProgressWeighsEqually) {
  ChainSequencer s(&dict, nullptr);
  s.m_percentStart = 10;
  s.m_percentEnd = 60;
  EXPECT_EQ(10, s.percentComplete());
  bus.set(CM_SCANNER_PROGRESS_ACTIVE, 5);
  bus.set(CM_SCANNER_PROGRESS_PERCENT, 40);
  EXPECT_EQ(25, s.percentComplete());
  EXPECT_EQ(5, bus.get(CM_SCANNER_PROGRESS_ACTIVE));
  bus.set(CM_SCANNER_PROGRESS_PERCENT, 100);
  EXPECT_EQ(55, s.percentComplete());
  EXPECT_EQ(1, bus.get(CM_SCANNER_PROGRESS_ACTIVE));
}

}  // namespace
