// The engine's error guard across threads: while one put of an error code
// is being told to the host, a put from another thread is dropped, so the
// host hears the error once; once it has been told, the next error is heard.
#include <atomic>
#include <thread>

#include "tests/VarnixExpress/engine/EngineTestSupport.h"

namespace {

using namespace enginetest;

struct ErrorGuardTest : ::testing::Test {
  ErrorGuardTest() {
    switchLogOn();
    TestModel::s_allowStart = true;
    engine = std::make_unique<CVarnixExpress>();
    host = std::make_unique<cCollaborator>(engine->Dictionary());
    pipe = std::make_unique<cCollaborator>(engine->Dictionary());
    engine->ConnectEvents(&first, &c1);
    engine->ConnectEvents(&second, &c2);
    engine->Startup();
  }
  ~ErrorGuardTest() override {
    engine->Shutdown();
    pipe.reset();
    host.reset();
    engine.reset();
    TestModel::s_allowStart = false;
  }
  std::size_t heard(const char* sink) { return callsOf(journal, sink, "error").size(); }
  // Puts `code` on the pipe thread and runs the host's loop until the put
  // has returned; then lets anything still queued for the host through.
  void putFromThePipeThread(CoValue code) {
    std::atomic<bool> returned{false};
    std::thread worker([&] {
      pipe->CoPutValue(CM_ERROR_CODE, code);
      returned = true;
    });
    ASSERT_TRUE(runLoopUntil([&] { return returned.load(); }));
    worker.join();
    vxplat::CFRunLoopRunInMode(vxplat::kCFRunLoopDefaultMode, 0.0, false);
  }

  FactoryScope factory{TestModel::make};
  std::unique_ptr<CVarnixExpress> engine;
  std::unique_ptr<cCollaborator> host;
  std::unique_ptr<cCollaborator> pipe;
  Journal journal;
  RecordingSink first{"first", &journal};
  RecordingSink second{"second", &journal};
  LONG c1 = 0, c2 = 0;
};

TEST_F(ErrorGuardTest, APipeThreadPutWhileTheHostHandlesAnErrorIsDropped) {
  // The host's thread reports 46; while its handler runs, the pipe thread
  // fails with 47 and its put returns before the handler ends.
  first.onError = [&] {
    std::thread worker([&] { pipe->CoPutValue(CM_ERROR_CODE, 47); });
    worker.join();
  };
  host->CoPutValue(CM_ERROR_CODE, 46);
  first.onError = nullptr;
  vxplat::CFRunLoopRunInMode(vxplat::kCFRunLoopDefaultMode, 0.0, false);
  EXPECT_EQ(heard("first"), 1u);
  EXPECT_EQ(heard("second"), 1u);
  const CVNXError e = engine->LastError();
  EXPECT_EQ(e.code, 46);
  EXPECT_EQ(e.triplets.size(), 1u);

  // The guard went with the handling: the next failure is heard.
  engine->ClearError();
  putFromThePipeThread(48);
  EXPECT_EQ(heard("first"), 2u);
  EXPECT_EQ(heard("second"), 2u);
  EXPECT_EQ(engine->LastError().code, 48);
}

TEST_F(ErrorGuardTest, AHostPutWhileAPipeThreadErrorIsHandledIsDropped) {
  // The pipe thread's 46 waits for the host's handlers; the first handler
  // reports 47 from the host's thread meanwhile.
  first.onError = [&] { host->CoPutValue(CM_ERROR_CODE, 47); };
  putFromThePipeThread(46);
  first.onError = nullptr;
  EXPECT_EQ(heard("first"), 1u);
  EXPECT_EQ(heard("second"), 1u);
  EXPECT_EQ(engine->LastError().code, 46);
  for (const Call& c : journal) EXPECT_EQ(c.thread, std::this_thread::get_id());
}

}  // namespace
