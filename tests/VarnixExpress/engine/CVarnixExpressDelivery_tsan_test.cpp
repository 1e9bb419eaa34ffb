// Events raised on the pipe thread and on other workers reach the sinks on
// the main thread, through the callback port, in cookie order; errors put on
// a worker reach the sinks and the record; shutdown never waits on a worker
// that waits for the main thread.
#include <atomic>
#include <chrono>
#include <thread>

#include "VarnixExpress/sequencer/TpipeSequencer.h"
#include "tests/VarnixExpress/engine/EngineTestSupport.h"
#include "tests/support/SyntheticStages.h"

namespace {

using namespace enginetest;
using Clock = std::chrono::steady_clock;

// A pipe sequencer over a chain the test has built.
class ChainSequencer : public TpipeSequencer {
 public:
  ChainSequencer(cCollaborationDictionary* dict, Transform* tail, int id) : TpipeSequencer(dict, id, nullptr), m_tail(tail) {
    setName("ChainSequencer <%d>", id);
  }
  int buildPipe() override {
    m_head = m_tail;
    return 0;
  }

 private:
  Transform* m_tail;
};

struct DeliveryTest : ::testing::Test {
  DeliveryTest() {
    switchLogOn();
    TestModel::s_allowStart = true;
    engine = std::make_unique<CVarnixExpress>();
    model = TestModel::s_last;
    bus = std::make_unique<vxtest::BusValues>(engine->Dictionary());
    bus->set(CM_RENDER_USAGE, 0);
    reporter = std::make_unique<cCollaborator>(engine->Dictionary());
    window = std::make_unique<WindowSide>(engine->Dictionary());
    engine->ConnectEvents(&first, &c1);
    engine->ConnectEvents(&second, &c2);
    mainThread = std::this_thread::get_id();
  }
  ~DeliveryTest() override {
    engine->Shutdown();
    window.reset();
    reporter.reset();
    bus.reset();
    engine.reset();
    TestModel::s_allowStart = false;
  }
  // Every call on the main thread, and each one made on the first sink and
  // then on the second.
  void expectPairedOnTheMainThread() {
    ASSERT_EQ(journal.size() % 2, 0u);
    for (std::size_t i = 0; i < journal.size(); i += 2) {
      EXPECT_EQ(journal[i].sink, "first") << i;
      EXPECT_EQ(journal[i + 1].sink, "second") << i;
      EXPECT_EQ(journal[i].what, journal[i + 1].what) << i;
      EXPECT_EQ(journal[i].a, journal[i + 1].a) << i;
      EXPECT_EQ(journal[i].dataLength, journal[i + 1].dataLength) << i;
    }
    for (const Call& c : journal) EXPECT_EQ(c.thread, mainThread);
  }

  FactoryScope factory{TestModel::make};
  std::unique_ptr<CVarnixExpress> engine;
  TestModel* model = nullptr;
  std::unique_ptr<vxtest::BusValues> bus;
  std::unique_ptr<cCollaborator> reporter;
  std::unique_ptr<WindowSide> window;
  Journal journal;
  RecordingSink first{"first", &journal};
  RecordingSink second{"second", &journal};
  LONG c1 = 0, c2 = 0;
  std::thread::id mainThread;
};

TEST_F(DeliveryTest, PipeThreadImageReachesBothSinksInCookieOrder) {
  window.reset();  // the real preview window publishes the window values
  vxtest::SyntheticSource::Config cfg;
  cfg.type = static_cast<IMAGE_TYPE>(1);
  cfg.width = 7;
  cfg.height = 10;
  vxtest::SyntheticSource src(engine->Dictionary(), cfg);
  TVarnixWindow win(engine->Dictionary(), 42);
  win.connectInput(&src);
  auto* seq = new ChainSequencer(engine->Dictionary(), &win, 42);
  seq->m_stripBytes = 1;  // two lines a strip: five bands
  ASSERT_EQ(model->schedule(42, seq, false), 0);
  engine->Startup();

  auto ended = [&] { return callsOf(journal, "second", "image").size() >= 7; };
  ASSERT_TRUE(runLoopUntil(ended));
  ASSERT_TRUE(runLoopUntil([&] { return model->queuedCount(false) == 0; }));
  engine->Shutdown();

  expectPairedOnTheMainThread();
  const auto images = callsOf(journal, "first", "image");
  ASSERT_EQ(images.size(), 7u);
  EXPECT_EQ(images.front().a, kImageUsePreviewBegin);
  EXPECT_EQ(images.front().infoLength, 40);
  LONG bytes = 0;
  for (std::size_t i = 1; i + 1 < images.size(); ++i) {
    EXPECT_EQ(images[i].a, kImageUseBand);
    EXPECT_EQ(images[i].b, 42);
    bytes += images[i].dataLength;
  }
  EXPECT_EQ(images.back().a, kImageUseEnd);
  EXPECT_EQ(bytes, 10 * win.getOutputMap()->bytesPerRow());
  EXPECT_EQ(engine->TransferCount(), 0u);
  // The pipe thread's progress came as percentage calls.
  EXPECT_FALSE(callsOf(journal, "second", "thermo").empty());
}

TEST_F(DeliveryTest, ErrorOnAWorkerReachesTheSinksAndTheRecord) {
  engine->Startup();
  std::atomic<bool> reported{false};
  std::thread worker([&] {
    reporter->CoPutValue(CM_ERROR_CODE, 46);
    reported = true;
  });
  // The record is read meanwhile on the main thread.
  bool sawCode = false;
  ASSERT_TRUE(runLoopUntil([&] {
    sawCode = sawCode || engine->LastError().code == 46;
    return reported.load();
  }));
  worker.join();
  expectPairedOnTheMainThread();
  ASSERT_EQ(callsOf(journal, "first", "error").size(), 1u);
  CVNXError e = engine->LastError();
  EXPECT_EQ(e.code, 46);
  ASSERT_EQ(e.triplets.size(), 1u);
  EXPECT_EQ(e.triplets[0].ID, 3);
  EXPECT_EQ(e.triplets[0].Error, 46);
  EXPECT_EQ(e.triplets[0].HResult, 0u);
}

TEST_F(DeliveryTest, PipeThreadFailureIsToldAsAnError) {
  vxtest::SyntheticSource::Config cfg;
  cfg.type = static_cast<IMAGE_TYPE>(1);
  cfg.width = 4;
  cfg.height = 6;
  cfg.failAtCall = 1;
  cfg.failCode = 46;
  window.reset();
  vxtest::SyntheticSource src(engine->Dictionary(), cfg);
  TVarnixWindow win(engine->Dictionary(), 8);
  win.connectInput(&src);
  auto* seq = new ChainSequencer(engine->Dictionary(), &win, 8);
  seq->m_stripBytes = 1;
  ASSERT_EQ(model->schedule(8, seq, false), 0);
  engine->Startup();
  ASSERT_TRUE(runLoopUntil([&] { return !callsOf(journal, "second", "error").empty(); }));
  ASSERT_TRUE(runLoopUntil([&] { return model->queuedCount(false) == 0; }));
  engine->Shutdown();
  expectPairedOnTheMainThread();
  EXPECT_EQ(engine->LastError().code, 46);
}

TEST_F(DeliveryTest, TripletsFromTwoWorkersAreAllKept) {
  engine->Startup();
  constexpr int kEach = 200;
  std::atomic<int> done{0};
  auto report = [&](int id) {
    for (int i = 0; i < kEach; ++i) {
      CErrorTriplet t{id, i, 0};
      reporter->CoPutValue(CM_ERROR_TRIPLET, reinterpret_cast<CoValue>(&t));
    }
    ++done;
  };
  // One worker reports through the bus, the other straight to the engine
  // (the bus walks one message on one thread at a time).
  std::thread a(report, 0);
  std::thread b([&] {
    for (int i = 0; i < kEach; ++i) {
      CErrorTriplet t{2, i, 0};
      engine->CoPublisherPutValue(CM_ERROR_TRIPLET, reinterpret_cast<CoValue>(&t));
    }
    ++done;
  });
  while (done.load() < 2) (void)engine->LastError();
  a.join();
  b.join();
  EXPECT_EQ(engine->LastError().triplets.size(), static_cast<std::size_t>(2 * kEach));
  EXPECT_EQ(engine->ErrorState(), CVarnixExpress::kErrorPending);
  EXPECT_TRUE(journal.empty());
}

TEST_F(DeliveryTest, WorkerWaitsUntilTheMainThreadHasHandledItsMessage) {
  engine->Startup();
  std::atomic<bool> returned{false};
  std::thread worker([&] {
    reporter->CoPostMessage(CM_MESSAGE_CALLBACK);
    returned = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(returned.load());
  EXPECT_TRUE(journal.empty());
  ASSERT_TRUE(runLoopUntil([&] { return returned.load(); }));
  worker.join();
  expectPairedOnTheMainThread();
  ASSERT_EQ(journal.size(), 2u);
  EXPECT_EQ(journal[0].what, "message");
  EXPECT_EQ(journal[0].a, kMessageEngine);
}

TEST_F(DeliveryTest, ShutdownLetsAWaitingPipeThreadGoAndDropsItsImage) {
  std::atomic<bool> stepping{false};
  std::atomic<bool> go{false};
  std::atomic<int> left{-1};
  auto* seq = new StepSequencer(engine->Dictionary(), 1, [&] {
    stepping = true;
    while (!go.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    window->post(CM_WINDOW_IMAGE_BEGIN);
    left = static_cast<int>(engine->TransferCount());
    return true;
  });
  window->imageId = 9;
  ASSERT_EQ(model->schedule(9, seq, false), 0);
  engine->Startup();
  vxplat::CFMessagePortRef port = vxplat::CFMessagePortCreateRemote(engine->PortName().c_str());
  ASSERT_NE(port, nullptr);
  // Progress before the step is delivered; then nobody runs the main loop
  // while the step's image message waits at the port.
  ASSERT_TRUE(runLoopUntil([&] { return stepping.load(); }));
  go = true;
  const auto until = Clock::now() + std::chrono::seconds(10);
  while (vxplat::CFMessagePortPendingCount(port) == 0 && Clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(vxplat::CFMessagePortPendingCount(port), 1u);
  EXPECT_EQ(left.load(), -1);
  vxplat::CFRelease(port);
  journal.clear();

  const auto before = Clock::now();
  engine->Shutdown();
  // Well inside the 20 s a send may wait.
  EXPECT_LT(Clock::now() - before, std::chrono::seconds(10));
  EXPECT_FALSE(model->pipeThreadAlive());
  EXPECT_EQ(left.load(), 0);
  EXPECT_EQ(engine->TransferCount(), 0u);
  runLoopUntil([] { return false; }, 0.05);
  EXPECT_TRUE(journal.empty());
}

}  // namespace
