// Synchronize() against a pipe thread that answers late, or never: the main
// run loop keeps being served while the engine waits, sinks may do the
// host's event processing themselves, and a wait with a limit cannot hang.
// Also errors recorded by a component while a property is served, which
// reach the sinks at the end of that access.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "VarnixExpress/engine/EngineProperties.h"
#include "tests/VarnixExpress/engine/EngineTestSupport.h"

namespace {

using namespace enginetest;
using Clock = std::chrono::steady_clock;

// A model whose own answering thread stands in for the pipe thread: every
// synchronise request is answered from that one thread after `s_delay`
// seconds (never when negative).
class LateModel : public CImageModelBase {
 public:
  explicit LateModel(cCollaborationDictionary* dict) : CImageModelBase(dict) {
    s_last = this;
    m_thread = std::thread([this] { answerLoop(); });
  }
  ~LateModel() override {
    {
      std::lock_guard<std::mutex> hold(m_mutex);
      m_quit = true;
    }
    m_wake.notify_all();
    m_thread.join();
    if (s_last == this) s_last = nullptr;
  }
  using CImageModelBase::CoReceiveMessage;
  void CoReceiveMessage(COLLAB_MSG m) override {
    if (m == CM_START_MODEL || m == CM_STOP_MODEL) return;
    if (m == CM_SYNC_REQUEST) {
      ++requests;
      if (s_delay < 0) return;
      {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_pending.push_back(s_delay);
      }
      m_wake.notify_all();
      return;
    }
    CImageModelBase::CoReceiveMessage(m);
  }
  static CImageModelBase* make(cCollaborationDictionary* dict) { return new LateModel(dict); }

  std::atomic<int> requests{0};
  static inline LateModel* s_last = nullptr;
  static inline double s_delay = 0.0;

 private:
  void answerLoop() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
      m_wake.wait(lock, [this] { return m_quit || !m_pending.empty(); });
      if (m_quit) return;
      const double delay = m_pending.front();
      m_pending.erase(m_pending.begin());
      // A stop ends the wait at once.
      if (m_wake.wait_for(lock, std::chrono::duration<double>(delay), [this] { return m_quit; })) return;
      lock.unlock();
      CoPostMessage(CM_SYNCHRONIZED);
      lock.lock();
    }
  }

  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::vector<double> m_pending;
  bool m_quit = false;
  std::thread m_thread;
};

// A sink that looks at the engine while it waits.
class WatchingSink : public RecordingSink {
 public:
  WatchingSink(Journal* j, CIVarnixExpress* facade) : RecordingSink("watch", j), m_facade(facade) {}
  bool SystemProcessing() override {
    ++calls;
    activity = m_facade->GetPropLong(tActivity);
    if (!processEvents) return false;
    // The host's event processing: here, one short turn of the run loop.
    vxplat::CFRunLoopRunInMode(vxplat::kCFRunLoopDefaultMode, 0.05, true);
    return true;
  }
  int calls = 0;
  LONG activity = -1;
  bool processEvents = false;

 private:
  CIVarnixExpress* m_facade;
};

struct SynchronizeTest : ::testing::Test {
  explicit SynchronizeTest() : factory(LateModel::make) {
    switchLogOn();
    facade = std::make_unique<CIVarnixExpress>();
    engine = facade->Engine();
    // A broken answer must fail the test, not hang it.
    engine->SetSynchronizeLimit(20.0);
    engine->Startup();
  }
  ~SynchronizeTest() override {
    facade->Shutdown();
    facade.reset();
  }
  double timedSync() {
    const auto start = Clock::now();
    facade->Synchronize();
    return std::chrono::duration<double>(Clock::now() - start).count();
  }

  FactoryScope factory;
  std::unique_ptr<CIVarnixExpress> facade;
  CVarnixExpress* engine = nullptr;
  Journal journal;
};

TEST_F(SynchronizeTest, WaitsForALateAnswerAndResetsTheCancel) {
  LateModel::s_delay = 1.3;  // longer than one run-loop slice
  cCollaborator probe(engine->Dictionary());
  probe.CoPutValue(CM_CANCEL_STATE, CVarnixExpress::kCancelUser);
  ASSERT_EQ(engine->CancelState(), CVarnixExpress::kCancelUser);
  const double waited = timedSync();
  EXPECT_GE(waited, 1.25);
  EXPECT_LT(waited, 15.0);
  EXPECT_FALSE(engine->SyncPending());
  EXPECT_EQ(engine->CancelState(), CVarnixExpress::kCancelNone);
  EXPECT_EQ(LateModel::s_last->requests.load(), 1);
  EXPECT_EQ(facade->GetPropLong(tActivity), 0);
}

TEST_F(SynchronizeTest, SinksSeeTheWaitAndMayServeTheLoopThemselves) {
  LateModel::s_delay = 0.3;
  WatchingSink sink(&journal, facade.get());
  LONG cookie = 0;
  facade->ConnectEvents(&sink, &cookie);

  // A sink that does nothing: the engine runs the loop itself.
  timedSync();
  EXPECT_GE(sink.calls, 1);
  EXPECT_EQ(sink.activity, 1);
  EXPECT_FALSE(engine->SyncPending());

  // A sink that processes events: the engine leaves the loop to it.
  sink.processEvents = true;
  sink.calls = 0;
  const double waited = timedSync();
  EXPECT_GE(waited, 0.25);
  EXPECT_GE(sink.calls, 3);
  EXPECT_FALSE(engine->SyncPending());
  facade->DisconnectEvents(cookie);
}

// A sink whose pass of the run loop is long, as a host's may be: the answer
// ends the pass at once instead of leaving it to run out its time.
class LongPassSink : public RecordingSink {
 public:
  explicit LongPassSink(Journal* j) : RecordingSink("long", j) {}
  bool SystemProcessing() override {
    result = vxplat::CFRunLoopRunInMode(vxplat::kCFRunLoopDefaultMode, 15.0, false);
    return true;
  }
  std::int32_t result = 0;
};

TEST_F(SynchronizeTest, TheAnswerEndsASinksPassOfTheRunLoop) {
  LateModel::s_delay = 0.1;
  LongPassSink sink(&journal);
  LONG cookie = 0;
  facade->ConnectEvents(&sink, &cookie);
  facade->Synchronize();
  EXPECT_EQ(sink.result, vxplat::kCFRunLoopRunStopped);
  EXPECT_FALSE(engine->SyncPending());
  // Nothing is left over to stop the next pass early.
  EXPECT_EQ(vxplat::CFRunLoopRunInMode(vxplat::kCFRunLoopDefaultMode, 0.01, false), vxplat::kCFRunLoopRunTimedOut);
  facade->DisconnectEvents(cookie);
}

TEST_F(SynchronizeTest, CountsEveryWaitInTheLog) {
  LateModel::s_delay = 0.0;
  facade->Synchronize();
  facade->Synchronize();
  const std::string log = logOf("Interface");
  EXPECT_NE(log.find("Synchronize  0\n"), std::string::npos) << log;
  EXPECT_NE(log.find("** Synchronized **  0"), std::string::npos) << log;
  EXPECT_NE(log.find("Synchronize  1\n"), std::string::npos) << log;
  EXPECT_NE(log.find("** Synchronized **  1"), std::string::npos) << log;
  EXPECT_EQ(engine->SynchronizeCount(), 2);
}

TEST_F(SynchronizeTest, ALimitedWaitEndsWhenNoAnswerComes) {
  LateModel::s_delay = -1.0;
  engine->SetSynchronizeLimit(0.3);
  cCollaborator probe(engine->Dictionary());
  probe.CoPutValue(CM_CANCEL_STATE, CVarnixExpress::kCancelUser);
  const double waited = timedSync();
  EXPECT_GE(waited, 0.25);
  EXPECT_LT(waited, 10.0);
  EXPECT_TRUE(engine->SyncPending());
  EXPECT_EQ(facade->GetPropLong(tActivity), 1);
  // The work was not seen done: the cancel stays.
  EXPECT_EQ(engine->CancelState(), CVarnixExpress::kCancelUser);
  EXPECT_NE(logOf("Interface").find("Synchronize  0  not answered"), std::string::npos);
}

// A component that records an error while it takes a put.
class FailingPublisher : public cCollaborator {
 public:
  explicit FailingPublisher(cCollaborationDictionary* dict) : cCollaborator(dict) {
    CoPublish(CM_LAMP_TIMEOUT);
    CoPublish(CM_AUTO_TYPE_ENABLE);
  }
  using cCollaborator::CoPublisherPutValue;
  void CoPublisherPutValue(COLLAB_MSG, CoValue) override {
    const CErrorTriplet t{kTripletComponent, 46, 0};
    CoPutValue(CM_ERROR_TRIPLET, reinterpret_cast<CoValue>(&t));
  }
};

TEST_F(SynchronizeTest, ErrorsOfAnAccessReachTheSinksAtItsEnd) {
  RecordingSink sink("s", &journal);
  LONG cookie = 0;
  facade->ConnectEvents(&sink, &cookie);
  FailingPublisher failing(engine->Dictionary());
  facade->PutPropLong(tLampTimeout, 15);
  ASSERT_EQ(callsOf(journal, "s", "error").size(), 1u);
  EXPECT_EQ(facade->LastError().code, 46);
  // Told once: a second error before the host clears is not told again.
  facade->PutPropEnable(tAutoType, 1);
  EXPECT_EQ(callsOf(journal, "s", "error").size(), 1u);
  facade->ClearError();
  facade->PutPropEnable(tAutoType, 1);
  EXPECT_EQ(callsOf(journal, "s", "error").size(), 2u);
  facade->DisconnectEvents(cookie);
}

}  // namespace
