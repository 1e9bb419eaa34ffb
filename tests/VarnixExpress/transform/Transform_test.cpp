/*
 * Checks how stages linked by connectInput work as one chain. init runs down to the head and back
 * up, passing the image geometry along; getImage pulls blocks from the tail, so a request travels
 * toward the source and the lines come back; term walks the chain again and settles the final
 * height. An error code goes up through the stages, and the fixture reads the text log to see
 * which stage reported it. The last tests step through a chain with TransformIterator, which
 * treats hardware and software stages as separate runs.
 */
#include "VarnixExpress/transform/Transform.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "VarnixExpress/foundation/EngineLog.h"
#include "platform/Preferences.h"
#include "tests/support/SyntheticStages.h"
#include "tests/support/TestEnv.h"

using vxtest::CollectingSink;
using vxtest::EventLog;
using vxtest::PassStage;
using vxtest::SyntheticSource;

namespace {

// Every test runs with the "Pipelines" log on at level 3, without time
// stamps, on its own dictionary.
class TransformChain : public ::testing::Test {
 protected:
  // The preferences go in before the log is reset and started, and the log is emptied last,
  // because the tests count lines over the whole file.
  void SetUp() override {
    vxplat::PlistValue prefs = vxplat::PlistValue::Dictionary();
    prefs.set("LogEnable", vxplat::PlistValue::Integer(1));
    prefs.set("LogLevel", vxplat::PlistValue::Integer(3));
    prefs.set("Pipelines", vxplat::PlistValue::Integer(1));
    prefs.set("LogNoDateTime", vxplat::PlistValue::Integer(1));
    prefs.set("Profile", vxplat::PlistValue::Integer(PROFILE_ALL));
    vxplat::SetMemoryDomain(vxplat::kEngineDomain, prefs);
    vxlog::ResetEngineLogForTests();
    WriteLogInit();
    ClearLog("Pipelines");
  }
  void TearDown() override {
    vxlog::ResetEngineLogForTests();
    vxplat::ClearMemoryDomain(vxplat::kEngineDomain);
  }

  // Reads the whole file afresh on each call, so a test can look again after a later step and find
  // the new lines behind the old ones.
  static std::vector<std::string> logLines() {
    std::vector<std::string> out;
    std::istringstream in(vxtest::readFile(std::string(LogFolder()) + "Pipelines.txt"));
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  static std::vector<std::string> linesStartingWith(const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& l : logLines())
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
  }

  cCollaborationDictionary* dict() { return &m_dict; }
  // As a member of the fixture it outlives the stages in the test body, which are given its
  // address.
  cCollaborationDictionary m_dict;
};

// The type stays at the default of the config, which the tests below see as type 9 with 6 bytes a
// pixel.
SyntheticSource::Config config(int width, int height) {
  SyntheticSource::Config c;
  c.width = width;
  c.height = height;
  return c;
}

// Builds the expected line in the layout of the log: the name is padded to 25 characters, and the
// mark is a blank for a bypassed stage and a star otherwise.
std::string initLine(char mark, const char* name, int w, int h, int rx, int ry) {
  char text[160];
  std::snprintf(text, sizeof text, "Init %c%-25s w %d   h %d   rx %d   ry %d", mark, name, w, h, rx, ry);
  return text;
}

}  // namespace

TEST_F(TransformChain, InitialisesHeadFirstAndLogsOneLinePerStage) {
  EventLog events;
  auto cfg = config(16, 100);
  cfg.events = &events;
  SyntheticSource src(dict(), cfg);
  PassStage a(dict(), "A", &events);
  a.m_bypass = 1;  // shown with a blank
  CollectingSink sink(dict(), "Sink", &events);
  a.connectInput(&src);
  sink.connectInput(&a);
  // One connectInput call sets both directions: the input of the stage it is called on and the
  // output of the stage passed in.
  EXPECT_EQ(src.output(), &a);
  EXPECT_EQ(a.output(), &sink);

  ASSERT_EQ(sink.init(), 0);
  // preInit runs on the way down, postInit on the way back up.
  EXPECT_EQ(events, (EventLog{"preInit:A", "preInit:Src", "postInit:Src", "postInit:A", "postInit:Sink"}));
  EXPECT_EQ(sink.getInputMap()->width(), 16);
  EXPECT_EQ(sink.getOutputMap()->height(), 100);
  EXPECT_EQ(sink.getOutputMap()->type(), 9);
  EXPECT_EQ(linesStartingWith("Init"), (std::vector<std::string>{initLine('*', "Src", 16, 100, 300, 300),
                                                                 initLine(' ', "A", 16, 100, 300, 300),
                                                                 initLine('*', "Sink", 16, 100, 300, 300)}));
}

TEST_F(TransformChain, FailedInitStopsThePostInitsAboveAndStillLogsEveryStage) {
  EventLog events;
  auto cfg = config(8, 10);
  cfg.failInit = 9;
  cfg.events = &events;
  SyntheticSource src(dict(), cfg);
  PassStage a(dict(), "A", &events);
  a.connectInput(&src);
  // The code 9 comes back once Src has run its postInit. A then leaves out its own postInit, but
  // both Init lines are still written.
  EXPECT_EQ(a.init(), 9);
  EXPECT_EQ(events, (EventLog{"preInit:A", "preInit:Src", "postInit:Src"}));
  EXPECT_EQ(linesStartingWith("Init").size(), 2u);
  // The error stands under the name of A, the stage whose init passes on the code of its input.
  const auto errors = linesStartingWith("ERROR  9  InitError  A");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("Tform  Line#164"), std::string::npos) << errors[0];
}

TEST_F(TransformChain, PullsBlocksThroughTheChainUntilThePlannedHeight) {
  for (int maxBlock : {0, 5}) {
    auto cfg = config(10, 100);
    cfg.maxBlock = maxBlock;
    cfg.pattern.kind = vxtest::Pattern::Noise;
    SyntheticSource src(dict(), cfg);
    PassStage a(dict(), "A");
    CollectingSink sink(dict());
    a.connectInput(&src);
    sink.connectInput(&a);
    // 100 lines in blocks of 16 take six full calls and one of 4. With maxBlock 5 the source
    // answers a request for 16 with 5 lines, which makes 20 calls. Neither run needs a further
    // call to learn that the image has ended.
    const auto res = vxtest::pullChain(&sink, 16);
    EXPECT_EQ(res.code, 0);
    EXPECT_EQ(res.lines, 100);
    EXPECT_EQ(res.calls, maxBlock ? 20 : 7);
    ASSERT_EQ(sink.rows.size(), 100u);
    EXPECT_EQ(sink.blocks.front(), maxBlock ? 5 : 16);
    EXPECT_EQ(sink.blocks.back(), maxBlock ? 5 : 4);
    for (int y = 0; y < 100; ++y)
      ASSERT_EQ(sink.rows[y], vxtest::syntheticRow(*src.getOutputMap(), cfg.pattern, y)) << "line " << y;
  }
  EXPECT_TRUE(linesStartingWith("ERROR").empty());
}

TEST_F(TransformChain, AStageAnsweringMinusOneLinesFailsWith22) {
  auto cfg = config(8, 40);
  // Calls count from 0: the first block of 16 goes through and the second one is answered with -1.
  cfg.negativeAtCall = 1;
  SyntheticSource src(dict(), cfg);
  PassStage a(dict(), "A");
  CollectingSink sink(dict());
  a.connectInput(&src);
  sink.connectInput(&a);
  const auto res = vxtest::pullChain(&sink, 16);
  EXPECT_EQ(res.code, 22);
  EXPECT_EQ(res.lines, 16);
  EXPECT_EQ(sink.rows.size(), 16u);  // the failed block never reached the sink
  // The software stage above the source refuses the count; each stage the
  // code passes logs it once.
  const auto errors = linesStartingWith("ERROR  22");
  // The first line is the refusal itself; A and Sink then add theirs in the order in which the
  // code travels up.
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_NE(errors[0].find("TformSW  Line#55"), std::string::npos) << errors[0];
  EXPECT_EQ(errors[1].rfind("ERROR  22  GetImageError  A ", 0), 0u) << errors[1];
  EXPECT_NE(errors[1].find("Tform  Line#217"), std::string::npos) << errors[1];
  EXPECT_EQ(errors[2].rfind("ERROR  22  GetImageError  Sink ", 0), 0u) << errors[2];
}

TEST_F(TransformChain, ANegativeRequestOrAMissingBufferIsRefused) {
  SyntheticSource src(dict(), config(8, 40));
  PassStage a(dict(), "A");
  a.connectInput(&src);
  ASSERT_EQ(a.init(), 0);
  int lines = -1;
  Tbuffer buffer(a.getOutputMap());
  // The request is turned down before a hook or the input runs, which is why both counters must
  // still be 0.
  EXPECT_EQ(a.getImage(&lines, &buffer), 22);
  EXPECT_EQ(src.calls(), 0);
  EXPECT_EQ(a.preGetCalls, 0);
  auto errors = linesStartingWith("ERROR  22");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("Tform  Line#191"), std::string::npos) << errors[0];
  lines = 4;
  EXPECT_EQ(a.getImage(&lines, nullptr), 22);  // the source sends nothing into no buffer
  // The log is read again, and index 1 is the new error, since the one for the negative request
  // still stands at index 0.
  errors = linesStartingWith("ERROR  22");
  ASSERT_GE(errors.size(), 2u);
  EXPECT_NE(errors[1].find("TformSW  Line#57"), std::string::npos) << errors[1];
}

TEST_F(TransformChain, CancelThroughTheBusAnswersOneWithoutPulling) {
  cCollaborationDictionary* bus = dict();
  {
    vxtest::BusValues values(bus);
    values.set(CM_CANCEL_STATE, 0);
    SyntheticSource src(bus, config(8, 100));
    PassStage a(bus, "A");
    CollectingSink sink(bus);
    a.connectInput(&src);
    sink.connectInput(&a);
    ASSERT_EQ(sink.init(), 0);
    Tbuffer buffer(sink.getOutputMap());
    ASSERT_TRUE(buffer.resize(10));
    int lines = 10;
    ASSERT_EQ(sink.getImage(&lines, &buffer), 0);
    ASSERT_EQ(src.calls(), 1);

    // Whoever cancels writes the state through the bus.
    vxtest::BusValues canceller(bus);
    EXPECT_TRUE(canceller.CoPutValue(CM_CANCEL_STATE, 1));
    // getImage writes the delivered count into lines, so the request has to be set again before
    // each pull.
    lines = 10;
    // The sink answers by itself: A's hook count and the source's call count stay at 1, and no row
    // is added to the 10 already collected.
    EXPECT_EQ(sink.getImage(&lines, &buffer), 1);
    EXPECT_EQ(src.calls(), 1);
    EXPECT_EQ(a.preGetCalls, 1);
    EXPECT_EQ(sink.rows.size(), 10u);
    EXPECT_TRUE(linesStartingWith("ERROR").empty());  // a cancel is never logged
    EXPECT_EQ(sink.term(), 0);
  }
}

TEST_F(TransformChain, TermCorrectsTheHeightOfEveryStageToTheLinesDelivered) {
  auto cfg = config(12, 1000);
  // 990 lines come as 15 blocks of 64 and one of 30. Ending short of the planned 1000 is no error;
  // term lowers the height in the maps, while bytesPerRow stays 12 * 6 = 72.
  cfg.deliver = 990;
  SyntheticSource src(dict(), cfg);
  PassStage a(dict(), "A");
  PassStage b(dict(), "B");
  CollectingSink sink(dict());
  a.connectInput(&src);
  b.connectInput(&a);
  sink.connectInput(&b);
  const auto res = vxtest::pullChain(&sink, 64);
  EXPECT_EQ(res.code, 0);
  EXPECT_EQ(res.lines, 990);
  EXPECT_EQ(res.termCode, 0);
  for (Transform* t : std::vector<Transform*>{&src, &a, &b, &sink}) {
    EXPECT_EQ(t->getOutputMap()->height(), 990) << t->name();
    EXPECT_EQ(t->getOutputMap()->bytesPerRow(), 72) << t->name();
  }
  EXPECT_EQ(sink.getInputMap()->height(), 990);
}

TEST_F(TransformChain, TermRunsEveryHookAndReportsTheFirstFailure) {
  EventLog events;
  auto cfg = config(4, 4);
  cfg.failTerm = 7;
  cfg.events = &events;
  SyntheticSource src(dict(), cfg);
  PassStage a(dict(), "A", &events);
  // Two failures are set up at once, 5 in A's own preTerm and 7 in the term of its input, to show
  // which one is returned.
  a.failPreTerm = 5;
  a.connectInput(&src);
  ASSERT_EQ(a.init(), 0);
  // Drops the events of init, so that the list below holds those of term alone.
  events.clear();
  // A failing preTerm does not cut the walk short: the input is still terminated and A's postTerm
  // still runs. The log line keeps all three codes, although one is returned.
  EXPECT_EQ(a.term(), 5);  // preterm wins over the input's failure
  EXPECT_EQ(events, (EventLog{"preTerm:A", "preTerm:Src", "postTerm:Src", "postTerm:A"}));
  const auto errors = linesStartingWith("ERROR  5  TermError  A");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("preterm 5 term 7 postterm 0"), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find("Line#262"), std::string::npos) << errors[0];

  a.failPreTerm = 0;
  EXPECT_EQ(a.term(), 7);  // then the input's code
}

TEST_F(TransformChain, TermGivesBackReservedBytesAndResetsTheCookieOfAUsedStage) {
  PassStage a(dict(), "A");
  // The reserved total is shared by all stages, so it is cleared here and again at the end to keep
  // this test apart from others.
  a.resetReservedDiskSpace();
  a.m_reservedBytes = 1000;
  // Setting m_reservedBytes by hand does not touch the shared total, so that is raised separately.
  // term takes the stage's 1000 off the 1500 and leaves 500.
  Transform::addReservedTotal(1500);
  a.ProfileCookie(5);
  ASSERT_EQ(a.init(), 0);
  // Set by hand, because no block is pulled through the stage in this test.
  a.m_useCount = 1;
  EXPECT_EQ(a.term(), 0);
  EXPECT_EQ(a.reservedDiskSpace(), 500u);
  EXPECT_EQ(a.m_reservedBytes, 0u);
  EXPECT_EQ(a.ProfileCookie(), -1);
  a.resetReservedDiskSpace();
  EXPECT_EQ(Transform::reservedTotal(), 0u);
}

TEST_F(TransformChain, ProfilingSegmentsStayBalancedThroughAPull) {
  StartProfile(PROFILE_SCAN, "chain");
  ASSERT_TRUE(ProfileRunning());
  SyntheticSource src(dict(), config(8, 30));
  PassStage a(dict(), "A");
  CollectingSink sink(dict());
  a.connectInput(&src);
  sink.connectInput(&a);
  // A new stage has the cookie -1, so each one is given a real cookie before the pull.
  for (Transform* t : std::vector<Transform*>{&src, &a, &sink}) t->ProfileCookie(CreateProfileCookie(t->name()));
  const auto res = vxtest::pullChain(&sink, 8);
  EXPECT_EQ(res.code, 0);
  // An unbalanced segment would have stopped the profile.
  EXPECT_TRUE(ProfileRunning());
  WriteLogProfile();
}

TEST_F(TransformChain, DefaultsOfTheBase) {
  PassStage a(dict(), "A");
  PassStage b(dict(), "B");
  b.connectInput(&a);
  EXPECT_EQ(a.delegateToHW(nullptr), 2);
  EXPECT_EQ(a.compressionSpecs(nullptr), 2);
  EXPECT_EQ(b.memoryUsePerLine(), 0);
  EXPECT_EQ(b.memoryUseFixed(), 0);
  EXPECT_EQ(a.getAnimTable(nullptr), 0);
  EXPECT_EQ(a.ProfileCookie(), -1);
  EXPECT_TRUE(a.IsDiskSpace("/", *a.getOutputMap(), 1));
  EXPECT_EQ(a.setDefaults(IM_TASK_CAPTURE), 0);
  EXPECT_FALSE(a.isHardware());
  // This differs from a bare TransformMap, whose default type is 12.
  EXPECT_EQ(a.getOutputMap()->type(), 0);  // a new stage starts with type 0 on both maps
  EXPECT_EQ(a.getInputMap()->type(), 0);
  TransformHW hw(dict());
  EXPECT_STREQ(hw.name(), "TransformHW");
  EXPECT_TRUE(hw.isHardware());
  EXPECT_EQ(hw.getControl(), nullptr);
  SyntheticSource src(dict(), config(1, 1));
  EXPECT_EQ(src.putType(static_cast<IMAGE_TYPE>(18)), 0);
  EXPECT_EQ(src.m_imageType, 18);
  EXPECT_EQ(src.lockToolkit(), 1);
  EXPECT_EQ(src.unlockToolkit(), 1);
  EXPECT_EQ(src.idle(), 0);
  EXPECT_NE(std::string(a.debugFolder()).find("ImageDebug"), std::string::npos);
  const std::string date = Transform::formatMDYString().GetString();
  EXPECT_EQ(date.size(), 25u) << date;  // "Wed Jun 30 21:49:08 1993\n"
}

TEST_F(TransformChain, CalcMapPushesAChangedGeometryToTheTail) {
  SyntheticSource src(dict(), config(8, 10));
  PassStage a(dict(), "A");
  CollectingSink sink(dict());
  a.connectInput(&src);
  sink.connectInput(&a);
  ASSERT_EQ(sink.init(), 0);
  // Changes the head's map after init, when the stages below have already taken over the old width
  // of 8.
  src.getOutputMap()->width(20);
  // Called on the middle stage: it takes the new width from its input and carries it on to the
  // sink, where a row becomes 20 * 6 = 120 bytes.
  EXPECT_EQ(a.calcMap(), 0);
  EXPECT_EQ(sink.getOutputMap()->width(), 20);
  EXPECT_EQ(sink.getInputMap()->bytesPerRow(), 120);
}

TEST(TransformName, IsCutTo39Characters) {
  PassStage a(nullptr, "");
  const std::string fifty(50, 'n');
  a.WhoAmI(fifty.c_str());
  EXPECT_EQ(std::string(a.name()), std::string(39, 'n'));
  // A shorter name set afterwards must leave nothing of the longer one behind.
  a.WhoAmI("Tconv8");
  EXPECT_STREQ(a.name(), "Tconv8");
}

// Chain: Src (hardware) -> H2 (hardware) -> S1 -> S2 -> S3 (software).
TEST(TransformIterator, WalksWithinOneKindOfStage) {
  SyntheticSource src(nullptr, config(1, 1));
  TransformHW h2(nullptr);
  PassStage s1(nullptr, "S1"), s2(nullptr, "S2"), s3(nullptr, "S3");
  h2.connectInput(&src);
  s1.connectInput(&h2);
  s2.connectInput(&s1);
  s3.connectInput(&s2);

  // The iterator remembers the stage it started from apart from its current position. That is why
  // head and tail still answer after next or prev has run off the end and left no current stage.
  TransformIterator it(&s3);
  EXPECT_EQ(it.current(), &s3);
  EXPECT_EQ(it.head(), &s1);  // stops at the first software stage behind the hardware
  // The input of s1 is h2, a hardware stage, so the walk ends here although the chain goes on.
  EXPECT_EQ(it.prev(), nullptr);
  EXPECT_EQ(it.next(), nullptr);  // no current any more
  EXPECT_EQ(it.head(), &s1);
  EXPECT_EQ(it.next(), &s2);
  EXPECT_EQ(it.next(), &s3);
  EXPECT_EQ(it.next(), nullptr);
  EXPECT_EQ(it.tail(), &s3);

  // Started in the hardware part, the walk stays there: the tail is h2 and not s1.
  TransformIterator hw(&h2);
  EXPECT_EQ(hw.head(), &src);
  EXPECT_EQ(hw.tail(), &h2);
  EXPECT_EQ(hw.prev(), &src);
  EXPECT_EQ(hw.prev(), nullptr);

  TransformIterator heads(&s2);
  // Unlike head, this crosses from the software part into the hardware part and moves the current
  // position there.
  EXPECT_EQ(heads.hardwareHead(), &src);
  EXPECT_EQ(heads.current(), &src);
  EXPECT_EQ(heads.softwareHead(), &s1);
  EXPECT_EQ(heads.current(), &s1);
  EXPECT_EQ(heads.next(), &s2);  // the software head is the new start
}

TEST(TransformIterator, HeadsOfChainsOfOneKind) {
  PassStage s1(nullptr, "S1"), s2(nullptr, "S2");
  s2.connectInput(&s1);
  TransformIterator soft(&s2);
  // With no hardware in the chain the answer is null, yet the current position has still moved
  // back to the first stage.
  EXPECT_EQ(soft.hardwareHead(), nullptr);
  EXPECT_EQ(soft.current(), &s1);
  EXPECT_EQ(soft.softwareHead(), &s1);

  SyntheticSource src(nullptr, config(1, 1));
  TransformHW h2(nullptr);
  h2.connectInput(&src);
  TransformIterator hard(&h2);
  EXPECT_EQ(hard.hardwareHead(), &src);
  EXPECT_EQ(hard.softwareHead(), nullptr);  // the chain ends in hardware

  // An iterator over no stage answers null to these calls instead of following a pointer.
  TransformIterator none(nullptr);
  EXPECT_EQ(none.head(), nullptr);
  EXPECT_EQ(none.next(), nullptr);
  EXPECT_EQ(none.softwareHead(), nullptr);
}
