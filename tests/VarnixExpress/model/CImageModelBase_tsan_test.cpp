#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "VarnixExpress/model/CImageModelBase.h"
#include "VarnixExpress/sequencer/TpipeSequencer.h"
#include "platform/RunLoop.h"
#include "tests/support/SyntheticStages.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// What happened, in order, on any thread.
class Journal {
 public:
  void add(const std::string& what) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lines.push_back(what);
  }
  std::vector<std::string> lines() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lines;
  }
  int count(const std::string& what) {
    std::lock_guard<std::mutex> lock(m_mutex);
    int n = 0;
    for (auto& l : m_lines) n += l == what;
    return n;
  }
  // The lines that start with `prefix`, in order.
  std::vector<std::string> with(const std::string& prefix) {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> out;
    for (auto& l : m_lines)
      if (l.compare(0, prefix.size(), prefix) == 0) out.push_back(l);
    return out;
  }

 private:
  std::mutex m_mutex;
  std::vector<std::string> m_lines;
};

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
  const auto until = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// The engine's side of the bus as far as the model needs it: the cancel
// state and the error code (both threads read and write them), and the
// notices the model posts. Everything is registered before the model exists.
class EngineSide : public cCollaborator {
 public:
  EngineSide(cCollaborationDictionary* dict, Journal* journal) : cCollaborator(dict), m_journal(journal) {
    CoPublish(CM_CANCEL_STATE);
    CoPublish(CM_ERROR_CODE);
    for (COLLAB_MSG m : {CM_SYNCHRONIZED, CM_CANCEL_DONE, CM_ERROR_CODE, CM_IDLE_TICK, CM_THERMOMETER_UPDATE})
      CoSubscribe(m);
  }
  CoValue CoPublisherGetValue(COLLAB_MSG m) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_values[m];
  }
  void CoPublisherPutValue(COLLAB_MSG m, CoValue v) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_values[m] = v;
  }
  void CoReceiveMessage(COLLAB_MSG m) override {
    if (m == CM_IDLE_TICK) {
      ticks.fetch_add(1);
      return;
    }
    if (m == CM_THERMOMETER_UPDATE) m_journal->add("thermo:" + std::to_string(CoGetValue(m)));
    if (m == CM_ERROR_CODE) m_journal->add("error:" + std::to_string(CoPublisherGetValue(m)));
    if (m == CM_SYNCHRONIZED) m_journal->add("synchronized");
    if (m == CM_CANCEL_DONE) m_journal->add("cancel-done");
  }
  void set(COLLAB_MSG m, CoValue v) { CoPublisherPutValue(m, v); }
  CoValue value(COLLAB_MSG m) { return CoPublisherGetValue(m); }
  std::atomic<int> ticks{0};

 private:
  Journal* m_journal;
  std::mutex m_mutex;
  std::map<COLLAB_MSG, CoValue> m_values;
};

// A scripted unit of work: `steps` work steps, one per sequence() call; it
// can be held in a step until released, fail at a step, or fail when the
// cancel state is set (as a strip of a chain does).
class ScriptSequencer : public Tsequencer {
 public:
  struct Script {
    std::string kind = "Work";
    int steps = 1;
    int failAtStep = -1;
    int failCode = 21;
    bool cancellable = true;
    bool mustComplete = true;
    std::atomic<bool>* hold = nullptr;  // while true, a step waits
    std::function<void()> duringStep;   // runs in every step
  };
  ScriptSequencer(cCollaborationDictionary* dict, int id, const std::string& name, Journal* journal, Script script)
      : Tsequencer(dict, id), m_journal(journal), m_script(std::move(script)) {
    setName("%s", name.c_str());
    m_runToCompletion = false;
    m_mustComplete = m_script.mustComplete;
  }
  ~ScriptSequencer() override { m_journal->add(std::string("deleted:") + m_name); }

  bool isJustLikeMe(Tsequencer* later) override {
    auto* other = dynamic_cast<ScriptSequencer*>(later);
    return other && other->m_script.kind == m_script.kind && other->imageId() == imageId();
  }
  void abort(short reason) override {
    m_journal->add(std::string("abort:") + m_name + ":" + std::to_string(reason));
    Tsequencer::abort(reason);
  }
  int init() override {
    m_journal->add(std::string("run:") + m_name);
    m_state = Initialized;
    return 0;
  }
  int doWork() override {
    m_state = DoingWork;
    if (m_script.duringStep) m_script.duringStep();
    while (m_script.hold && m_script.hold->load()) {
      if (m_script.cancellable && CoGetValue(CM_CANCEL_STATE) >= 4) break;
      std::this_thread::sleep_for(1ms);
    }
    if (m_script.cancellable && CoGetValue(CM_CANCEL_STATE) != 0) return 1;
    if (m_done == m_script.failAtStep) return m_script.failCode;
    if (++m_done >= m_script.steps) m_state = FinishedWorking;
    return 0;
  }
  int term(short reason) override {
    m_journal->add(std::string("term:") + m_name + ":" + std::to_string(reason));
    m_state = FinishedWorking;
    return reason;
  }
  int percentComplete() override { return 0; }

 private:
  Journal* m_journal;
  Script m_script;
  int m_done = 0;
};

// A poster for the requests the engine makes of the model.
class Poster : public cCollaborator {
 public:
  using cCollaborator::cCollaborator;
};

struct ModelTest : ::testing::Test {
  Journal journal;
  cCollaborationDictionary dict;
  EngineSide engine{&dict, &journal};
  Poster poster{&dict};
  std::unique_ptr<CImageModelBase> model;

  void SetUp() override { model = std::make_unique<CImageModelBase>(&dict); }
  void TearDown() override { model.reset(); }

  ScriptSequencer* seq(int id, const std::string& name, ScriptSequencer::Script s = {}) {
    return new ScriptSequencer(&dict, id, name, &journal, std::move(s));
  }
  bool idle() {
    return model->queuedCount(false) == 0 && model->queuedCount(true) == 0 &&
           poster.CoGetValue(CM_SEQUENCE_RUNNING) == 0;
  }
  // Waits for one CM_SYNCHRONIZED more than before.
  bool synchronize() {
    const int before = journal.count("synchronized");
    poster.CoPostMessage(CM_SYNC_REQUEST);
    return waitFor([&] { return journal.count("synchronized") > before; });
  }
};

TEST_F(ModelTest, ForegroundRunsBeforeBackground) {
  // Queued before the model starts, so the order is the scheduler's alone.
  EXPECT_EQ(0, model->schedule(1, seq(1, "B1"), true));
  EXPECT_EQ(0, model->schedule(1, seq(1, "B2"), true));
  EXPECT_EQ(0, model->schedule(1, seq(1, "F1"), false));
  EXPECT_EQ(0, model->schedule(1, seq(1, "F2"), false));
  EXPECT_EQ(46, model->schedule(1, nullptr, false));
  EXPECT_EQ(2, model->queuedCount(false));
  poster.CoPostMessage(CM_START_MODEL);
  ASSERT_TRUE(waitFor([&] { return journal.count("deleted:B2") == 1; }));
  EXPECT_EQ((std::vector<std::string>{"run:F1", "run:F2", "run:B1", "run:B2"}), journal.with("run:"));
  EXPECT_TRUE(idle());
  EXPECT_GT(engine.ticks.load(), 0);
}

TEST_F(ModelTest, NewerRenderReplacesOlderButNeverTheRunning) {
  std::atomic<bool> hold{true};
  ScriptSequencer::Script render;
  render.kind = "Render";
  render.mustComplete = false;
  ScriptSequencer::Script held = render;
  held.hold = &hold;
  model->startUpPrivate();
  model->schedule(3, seq(3, "R0", held), false);  // same kind and image as the later ones
  ASSERT_TRUE(waitFor([&] { return poster.CoGetValue(CM_SEQUENCE_RUNNING) == 1; }));
  model->schedule(3, seq(3, "R1", render), false);
  model->schedule(3, seq(4, "Other", render), false);  // another image: kept
  model->schedule(3, seq(3, "R2", render), false);
  // R1 is dropped (aborted with 1 in Ready: no term), R0 keeps running.
  EXPECT_EQ(1, journal.count("abort:R1:1"));
  EXPECT_EQ(0, journal.count("term:R1:1"));
  EXPECT_EQ(3, model->queuedCount(false));  // R0, Other, R2
  hold.store(false);
  ASSERT_TRUE(synchronize());
  EXPECT_EQ(1, journal.count("deleted:R1"));  // freed by the pipe thread
  EXPECT_EQ((std::vector<std::string>{"run:R0", "run:Other", "run:R2"}), journal.with("run:"));

  // A must-complete sequencer first in the waiting part protects the queue.
  hold.store(true);
  model->schedule(3, seq(3, "H", held), false);
  ASSERT_TRUE(waitFor([&] { return poster.CoGetValue(CM_SEQUENCE_RUNNING) == 1; }));
  ScriptSequencer::Script keep = render;
  keep.mustComplete = true;
  model->schedule(3, seq(3, "M", keep), false);
  model->schedule(3, seq(3, "X1", render), false);
  model->schedule(3, seq(3, "X2", render), false);
  EXPECT_EQ(4, model->queuedCount(false));
  hold.store(false);
  ASSERT_TRUE(synchronize());
  EXPECT_EQ((std::vector<std::string>{"run:R0", "run:Other", "run:R2", "run:H", "run:M", "run:X1", "run:X2"}),
            journal.with("run:"));
}

TEST_F(ModelTest, CancelLevels) {
  for (int level : {2, 4}) {
    SCOPED_TRACE(level);
    std::atomic<bool> hold{true};
    ScriptSequencer::Script held;
    held.hold = &hold;
    const std::string n = std::to_string(level);
    model->startUpPrivate();
    model->schedule(1, seq(1, "Run" + n, held), false);
    ASSERT_TRUE(waitFor([&] { return poster.CoGetValue(CM_SEQUENCE_RUNNING) == 1; }));
    model->schedule(1, seq(1, "Fg" + n), false);
    model->schedule(1, seq(1, "Bg" + n), true);
    engine.set(CM_CANCEL_STATE, level);
    hold.store(false);
    ASSERT_TRUE(waitFor([&] { return journal.count("cancel-done") == (level == 2 ? 1 : 2); }));
    ASSERT_TRUE(waitFor([&] { return idle(); }));
    EXPECT_EQ(0, engine.value(CM_CANCEL_STATE));  // acknowledged and reset
    EXPECT_EQ(1, journal.count("term:Run" + n + ":1"));
    EXPECT_EQ(0, journal.count("run:Fg" + n));
    EXPECT_EQ(1, journal.count("deleted:Fg" + n));
    // Level 2 keeps the background queue, level 4 empties it.
    EXPECT_EQ(level == 2 ? 1 : 0, journal.count("run:Bg" + n));
    EXPECT_EQ(1, journal.count("deleted:Bg" + n));
  }
}

TEST_F(ModelTest, ErrorFlushesBothQueuesAndIsReported) {
  std::atomic<bool> hold{true};
  ScriptSequencer::Script failing;
  failing.hold = &hold;
  failing.steps = 3;
  failing.failAtStep = 0;
  failing.failCode = 31;
  model->startUpPrivate();
  model->schedule(1, seq(1, "Fail", failing), true);
  ASSERT_TRUE(waitFor([&] { return poster.CoGetValue(CM_SEQUENCE_RUNNING) == 2; }));  // from the background
  model->schedule(1, seq(1, "Fg"), true);
  model->schedule(2, seq(2, "Bg"), true);
  hold.store(false);
  ASSERT_TRUE(waitFor([&] { return journal.count("error:31") == 1; }));
  ASSERT_TRUE(waitFor([&] { return idle(); }));
  EXPECT_EQ(1, journal.count("term:Fail:31"));
  EXPECT_EQ((std::vector<std::string>{"run:Fail"}), journal.with("run:"));
}

TEST_F(ModelTest, OneSynchronizedPerRequestAfterTheForegroundEmpties) {
  std::atomic<bool> holdFg{true};
  std::atomic<bool> holdBg{true};
  ScriptSequencer::Script fg;
  fg.hold = &holdFg;
  ScriptSequencer::Script bg;
  bg.hold = &holdBg;
  model->startUpPrivate();
  model->schedule(1, seq(1, "Fg", fg), false);
  ASSERT_TRUE(waitFor([&] { return poster.CoGetValue(CM_SEQUENCE_RUNNING) == 1; }));
  poster.CoPostMessage(CM_SYNC_REQUEST);
  poster.CoPostMessage(CM_SYNC_REQUEST);  // still one request pending
  std::this_thread::sleep_for(150ms);
  EXPECT_EQ(0, journal.count("synchronized"));  // foreground work holds it
  model->schedule(1, seq(1, "Bg", bg), true);
  holdFg.store(false);
  // Queued background work does not delay it: it is answered on the pass
  // that starts the background sequencer.
  ASSERT_TRUE(waitFor([&] { return journal.count("synchronized") == 1; }));
  EXPECT_EQ(2, poster.CoGetValue(CM_SEQUENCE_RUNNING));
  // A request made while a sequencer runs waits for the next idle pass.
  poster.CoPostMessage(CM_SYNC_REQUEST);
  std::this_thread::sleep_for(150ms);
  EXPECT_EQ(1, journal.count("synchronized"));
  holdBg.store(false);
  ASSERT_TRUE(waitFor([&] { return journal.count("synchronized") == 2; }));
  std::this_thread::sleep_for(250ms);  // several idle passes: no more
  EXPECT_EQ(2, journal.count("synchronized"));
}

TEST_F(ModelTest, FlushWaitsOnTheRunLoopSoEventsStillArrive) {
  // The "main thread" (this one) serves a port; the running sequencer sends
  // it a request and waits for the answer, as event delivery does.
  static std::atomic<int> handled{0};
  handled.store(0);
  const std::string name = "MODELTESTPORT." + std::to_string(::getpid());
  vxplat::CFMessagePortRef local = vxplat::CFMessagePortCreateLocal(
      name.c_str(),
      [](vxplat::CFMessagePortRef, std::int32_t, const std::vector<std::uint8_t>&, void*) {
        handled.fetch_add(1);
        return std::vector<std::uint8_t>{};
      },
      nullptr, nullptr);
  vxplat::CFRunLoopSourceRef src = vxplat::CFMessagePortCreateRunLoopSource(local, 0);
  vxplat::CFRunLoopAddSource(vxplat::CFRunLoopGetCurrent(), src, vxplat::kCFRunLoopDefaultMode);
  vxplat::CFMessagePortRef remote = vxplat::CFMessagePortCreateRemote(name.c_str());

  std::atomic<bool> started{false};
  ScriptSequencer::Script talker;
  talker.steps = 3;
  talker.duringStep = [&] {
    started.store(true);
    vxplat::CFMessagePortSendRequest(remote, 1, nullptr, 0.0, 20.0, vxplat::kCFRunLoopDefaultMode, nullptr);
  };
  model->startUpPrivate();
  model->schedule(5, seq(5, "Talker", talker), false);
  model->schedule(5, seq(5, "Queued"), false);
  model->schedule(6, seq(6, "OtherImage"), false);
  ASSERT_TRUE(waitFor([&] { return started.load(); }));
  const auto t0 = Clock::now();
  model->flushSequencers(5);
  EXPECT_LT(Clock::now() - t0, 5s);
  EXPECT_EQ(3, handled.load());  // every step's request was served while waiting
  EXPECT_EQ(1, journal.count("deleted:Talker"));
  EXPECT_EQ(0, journal.count("run:Queued"));
  ASSERT_TRUE(waitFor([&] { return journal.count("deleted:Queued") == 1; }));
  ASSERT_TRUE(synchronize());
  EXPECT_EQ(1, journal.count("run:OtherImage"));

  vxplat::CFRunLoopRemoveSource(vxplat::CFRunLoopGetCurrent(), src, vxplat::kCFRunLoopDefaultMode);
  vxplat::CFRelease(src);
  vxplat::CFRelease(local);
  vxplat::CFRelease(remote);
}

TEST_F(ModelTest, CancelBkgndRendersRemovesOnlyQueuedPhotoRenders) {
  std::atomic<bool> hold{true};
  ScriptSequencer::Script held;
  held.hold = &hold;
  model->startUpPrivate();
  model->schedule(1, seq(1, "TRenderSequencer <1> run", held), true);
  ASSERT_TRUE(waitFor([&] { return poster.CoGetValue(CM_SEQUENCE_RUNNING) == 2; }));
  model->schedule(1, seq(1, "TRenderSequencer <1>"), true);
  model->schedule(2, seq(2, "TRenderSequencer <2>"), true);
  model->schedule(1, seq(1, "TRapidRenderSequencer"), true);
  model->CancelBkgndRenders(1);
  EXPECT_EQ(3, model->queuedCount(true));  // the running one, image 2's render, the rapid render
  model->CancelBkgndRenders(0);
  EXPECT_EQ(2, model->queuedCount(true));
  hold.store(false);
  ASSERT_TRUE(waitFor([&] { return idle(); }));
  EXPECT_EQ((std::vector<std::string>{"run:TRenderSequencer <1> run", "run:TRapidRenderSequencer"}),
            journal.with("run:"));
}

TEST_F(ModelTest, ShutdownIsBoundedAndCooperative) {
  // A step that only ends on the cancel state, which the engine raises to 4
  // before it stops the model.
  std::atomic<bool> hold{true};
  ScriptSequencer::Script endless;
  endless.hold = &hold;
  endless.steps = 1000000;
  model->startUpPrivate();
  model->schedule(1, seq(1, "Endless", endless), false);
  model->schedule(1, seq(1, "Waiting"), true);
  ASSERT_TRUE(waitFor([&] { return poster.CoGetValue(CM_SEQUENCE_RUNNING) == 1; }));
  const auto t0 = Clock::now();
  engine.set(CM_CANCEL_STATE, 4);
  poster.CoPostMessage(CM_STOP_MODEL);
  EXPECT_LT(Clock::now() - t0, 2s);
  EXPECT_FALSE(model->pipeThreadAlive());
  EXPECT_EQ(1, journal.count("deleted:Waiting"));
  EXPECT_EQ(1, journal.count("deleted:Endless"));
  EXPECT_EQ(0, journal.count("run:Waiting"));
  model->shutDown();  // twice is harmless
  // Scheduling after shutdown is accepted and freed with the model.
  EXPECT_EQ(0, model->schedule(1, seq(1, "Late"), false));
  model.reset();
  EXPECT_EQ(1, journal.count("deleted:Late"));
}

TEST_F(ModelTest, ShutdownKeepsJoiningAThreadThatOverrunsTheWait) {
  // A step that ignores the cancel state and ends only when released.
  std::atomic<bool> hold{true};
  ScriptSequencer::Script stubborn;
  stubborn.hold = &hold;
  stubborn.cancellable = false;
  model->setShutdownWait(50);
  model->startUpPrivate();
  model->schedule(1, seq(1, "Stubborn", stubborn), false);
  ASSERT_TRUE(waitFor([&] { return poster.CoGetValue(CM_SEQUENCE_RUNNING) == 1; }));
  std::thread releaser([&] {
    std::this_thread::sleep_for(300ms);
    hold.store(false);
  });
  const auto t0 = Clock::now();
  model->shutDown();
  const auto waited = Clock::now() - t0;
  releaser.join();
  EXPECT_GE(waited, 250ms);  // it did not give up on the thread
  EXPECT_FALSE(model->pipeThreadAlive());
  EXPECT_EQ(1, journal.count("deleted:Stubborn"));
}

// A pipe sequencer over a synthetic chain, as the engine's sequencers are.
class SourceSequencer : public TpipeSequencer {
 public:
  SourceSequencer(cCollaborationDictionary* dict, Transform* head, int stripBytes = 10 * 600)
      : TpipeSequencer(dict, 1, nullptr), m_chain(head) {
    setName("SourceSequencer");
    m_stripBytes = stripBytes;  // by default ten lines of 600 bytes
  }
  int buildPipe() override {
    m_head = m_chain;
    return 0;
  }
  int preInit() override {
    CoPutValue(CM_ACTIVITY_STATE, 6);
    return 0;
  }

 private:
  Transform* m_chain;
};

TEST_F(ModelTest, PipeSequencerReportsProgressStripByStrip) {
  vxtest::SyntheticSource::Config cfg;
  cfg.width = 100;
  cfg.type = static_cast<IMAGE_TYPE>(9);
  cfg.format = static_cast<IMAGE_FORMAT>(2);
  cfg.height = 100;
  vxtest::SyntheticSource src(&dict, cfg);
  model->startUpPrivate();
  model->schedule(1, new SourceSequencer(&dict, &src), false);
  ASSERT_TRUE(synchronize());
  EXPECT_EQ(100, src.produced());
  EXPECT_EQ(10, src.calls());  // the tenth strip reaches the height
  std::vector<std::string> thermo = journal.with("thermo:");
  EXPECT_NE(thermo.end(), std::find(thermo.begin(), thermo.end(), "thermo:50"));
  EXPECT_NE(thermo.end(), std::find(thermo.begin(), thermo.end(), "thermo:90"));
  EXPECT_EQ(thermo.end(), std::find(thermo.begin(), thermo.end(), "thermo:100"));  // reset by term
  EXPECT_EQ(0, poster.CoGetValue(CM_ACTIVITY_STATE));
}

// Five hundred strips of a thousand lines: progress goes out once per
// percent, not twice per strip.
TEST_F(ModelTest, ProgressThatHasNotMovedIsNotPutAgain) {
  vxtest::SyntheticSource::Config cfg;
  cfg.width = 100;
  cfg.type = static_cast<IMAGE_TYPE>(9);
  cfg.format = static_cast<IMAGE_FORMAT>(2);
  cfg.height = 1000;
  vxtest::SyntheticSource src(&dict, cfg);
  model->startUpPrivate();
  const std::size_t before = journal.with("thermo:").size();  // the model's own start
  model->schedule(1, new SourceSequencer(&dict, &src, 2 * 600), false);
  ASSERT_TRUE(synchronize());
  EXPECT_EQ(500, src.calls());
  std::vector<std::string> thermo = journal.with("thermo:");
  thermo.erase(thermo.begin(), thermo.begin() + static_cast<std::ptrdiff_t>(before));
  EXPECT_NE(thermo.end(), std::find(thermo.begin(), thermo.end(), "thermo:50"));
  EXPECT_NE(thermo.end(), std::find(thermo.begin(), thermo.end(), "thermo:99"));
  EXPECT_LE(thermo.size(), 101u);  // 0 to 99, and the 0 after the term
  for (std::size_t i = 1; i < thermo.size(); ++i) EXPECT_NE(thermo[i - 1], thermo[i]) << i;
}

TEST_F(ModelTest, FlushAndShutdownFromThePipeThreadDoNotWaitForThemselves) {
  ScriptSequencer::Script inside;
  inside.duringStep = [&] {
    model->flushSequencers(0);  // drops the queued one, does not wait
    model->shutDown();          // the loop ends after this step
  };
  // Both are queued before the thread starts, so "Queued" is waiting when
  // the first one's step flushes.
  model->schedule(1, seq(1, "Inside", inside), false);
  model->schedule(1, seq(1, "Queued"), false);
  model->startUpPrivate();
  ASSERT_TRUE(waitFor([&] { return !model->pipeThreadAlive(); }));
  EXPECT_EQ(1, journal.count("deleted:Queued"));
  EXPECT_EQ(0, journal.count("run:Queued"));
  model.reset();  // joins the ended thread
  EXPECT_EQ(1, journal.count("deleted:Inside"));
}

TEST_F(ModelTest, ActivityStateAndProgress) {
  poster.CoPutValue(CM_ACTIVITY_STATE, 6);
  EXPECT_EQ(6, poster.CoGetValue(CM_ACTIVITY_STATE));
  EXPECT_EQ(0, poster.CoGetValue(CM_THERMOMETER_UPDATE));
  model->startUpPrivate();
  model->schedule(1, seq(1, "One"), false);
  ASSERT_TRUE(synchronize());
  EXPECT_EQ(0, poster.CoGetValue(CM_ACTIVITY_STATE));  // reset after every sequencer
}

}  // namespace
