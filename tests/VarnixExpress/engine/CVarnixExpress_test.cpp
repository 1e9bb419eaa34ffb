// The engine object on the host's main thread: sinks and cookies, the
// values it serves on the bus, start-up and shutdown, and the handling of
// every message that reaches the host.
#include <cstring>

#include "tests/VarnixExpress/engine/EngineTestSupport.h"
#include "tests/support/SyntheticStages.h"

namespace {

using namespace enginetest;

// Every test starts with a freshly built engine, the model that engine made through the factory,
// and a window side joined to the engine's own dictionary. Startup is left to the tests, because
// several of them check what happens before it.
struct EngineTest : ::testing::Test {
  EngineTest() {
    switchLogOn();
    engine = std::make_unique<CVarnixExpress>();
    // The model is not owned here. The pointer is picked up straight after the engine is built,
    // while s_last still refers to the model made for it.
    model = TestModel::s_last;
    window = std::make_unique<WindowSide>(engine->Dictionary());
  }
  // The window side works on the engine's dictionary, so it has to go before the engine. The sinks
  // and the journal are members and outlive both, since members are destroyed after this body has
  // run.
  ~EngineTest() override {
    window.reset();
    engine.reset();
  }
  // The order matters: tests read journal[0] as the first sink's call and journal[1] as the
  // second's.
  void connectTwo() {
    engine->ConnectEvents(&first, &cookie1);
    engine->ConnectEvents(&second, &cookie2);
  }
  // Made on first use, so tests that never ask for it have no extra collaborator on the
  // dictionary.
  cCollaborator& probe() {
    if (!m_probe) m_probe = std::make_unique<cCollaborator>(engine->Dictionary());
    return *m_probe;
  }

  // Declared ahead of the engine so that the model factory is in place when the constructor body
  // builds the engine, and is removed only after the engine is gone.
  FactoryScope factory{TestModel::make};
  std::unique_ptr<CVarnixExpress> engine;
  TestModel* model = nullptr;
  std::unique_ptr<WindowSide> window;
  Journal journal;
  RecordingSink first{"first", &journal};
  RecordingSink second{"second", &journal};
  LONG cookie1 = 0;
  LONG cookie2 = 0;

 private:
  std::unique_ptr<cCollaborator> m_probe;

 protected:
  // GoogleTest runs TearDown before the fixture's destructor, so the probe leaves the dictionary
  // while the engine still exists. Left to member destruction, it would go only after
  // engine.reset().
  void TearDown() override { m_probe.reset(); }
};

TEST_F(EngineTest, ConstructionPublishesAndMakesTheModel) {
  EXPECT_TRUE(engine->Constructed());
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(engine->ImageModel(), model);
  EXPECT_EQ(engine->FinalConstruct(), 0);  // again: nothing new is made
  EXPECT_EQ(engine->ImageModel(), model);
  cCollaborationDictionary* dict = engine->Dictionary();
  for (COLLAB_MSG m : {CM_ERROR_CODE, CM_ERROR_TRIPLET, CM_ENGINE_DEVICE_NAME, CM_CANCEL_STATE, CM_JPEG_QUALITY,
                       CM_JPEG_PROGRESSIVE, CM_MULTI_PAGE_FILE, CM_APPLY_ADF_ROTATION, CM_SHUTTING_DOWN})
    EXPECT_EQ(dict->publisher(m), engine.get()) << m;
  EXPECT_EQ(engine->ErrorState(), CVarnixExpress::kErrorNone);
  // Registered once, however often it is asked: one change, one call.
  engine->ConnectEvents(&first, &cookie1);
  // Needed before the post: messages that arrive before Startup are dropped, and the count below
  // would be 0.
  engine->Startup();
  probe().CoPostMessage(CM_GAMMA);
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal[0].a, 6);
}

// Startup is not called here, so these are the values the engine holds from construction on.
TEST_F(EngineTest, ValuesServedOnTheBus) {
  cCollaborator& p = probe();
  EXPECT_EQ(p.CoGetValue(CM_JPEG_QUALITY), 2);
  EXPECT_EQ(p.CoGetValue(CM_JPEG_PROGRESSIVE), 0);
  EXPECT_EQ(p.CoGetValue(CM_MULTI_PAGE_FILE), 0);
  EXPECT_EQ(p.CoGetValue(CM_APPLY_ADF_ROTATION), 0);
  EXPECT_EQ(p.CoGetValue(CM_SHUTTING_DOWN), 0);
  EXPECT_EQ(p.CoGetValue(CM_ERROR_CODE), 0);
  // The device name travels as the address of the engine's string.
  auto* name = reinterpret_cast<CStringW*>(p.CoGetValue(CM_ENGINE_DEVICE_NAME));
  // The pointer is borrowed from the engine and is good only while the engine lives.
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->GetLength(), 0);
  // Writes the engine does not take are ignored.
  p.CoPutValue(CM_JPEG_QUALITY, 9);
  EXPECT_EQ(p.CoGetValue(CM_JPEG_QUALITY), 2);
}

TEST_F(EngineTest, CookiesCountUpAndAreNeverReused) {
  LONG c = 0;
  engine->ConnectEvents(&first, &c);
  EXPECT_EQ(c, 1);
  engine->ConnectEvents(&second, &c);
  EXPECT_EQ(c, 2);
  engine->DisconnectEvents(1);
  engine->ConnectEvents(&first, &c);
  // Cookie 1 is free again by now, yet the next one handed out is 3.
  EXPECT_EQ(c, 3);
  engine->ConnectEvents(&first, &c);  // the same sink twice
  EXPECT_EQ(c, 4);
  // Cookies 2, 3 and 4 remain; the sink connected twice counts twice.
  EXPECT_EQ(engine->SinkCount(), 3u);
  // Neither 0 nor 77 was ever handed out. Such a call is still logged but removes nothing.
  engine->DisconnectEvents(0);
  engine->DisconnectEvents(77);
  EXPECT_EQ(engine->SinkCount(), 3u);
  const std::string log = logOf("Interface");
  EXPECT_NE(log.find("ConnectEvents    (Cookie)1"), std::string::npos) << log;
  EXPECT_NE(log.find("DisconnectEvents (Cookie)0"), std::string::npos) << log;
}

TEST_F(EngineTest, CancelStateOnlyEscalatesUntilReset) {
  struct Case {
    int start, put, expect;
  };
  // A put takes effect when it is higher than the current state or is 0. So 2 then 3 gives 3, 3
  // then 2 stays 3, and 4 then 0 gives 0.
  const Case cases[] = {{4, 2, 4}, {4, 0, 0}, {2, 3, 3}, {0, 1, 1}, {3, 3, 3}, {3, 2, 3}, {1, 4, 4}};
  cCollaborator& p = probe();
  for (const Case& c : cases) {
    // Without this reset the state left by the previous case could block the start value: the last
    // case starts at 1, but the one before it ends at 3.
    p.CoPutValue(CM_CANCEL_STATE, 0);
    p.CoPutValue(CM_CANCEL_STATE, c.start);
    ASSERT_EQ(p.CoGetValue(CM_CANCEL_STATE), c.start);
    p.CoPutValue(CM_CANCEL_STATE, c.put);
    EXPECT_EQ(p.CoGetValue(CM_CANCEL_STATE), c.expect) << c.start << " <- " << c.put;
  }
}

TEST_F(EngineTest, StartupOpensTheScannerAndStartsTheModelOnce) {
  vxtest::BusValues bus(engine->Dictionary());
  bus.listen(CM_OPEN_SCANNER_SOURCE);
  bus.set(CM_DEVICE_CONNECTION_TYPE, 1);
  EXPECT_EQ(engine->Startup(), 0);
  EXPECT_TRUE(engine->HasCallbackPort());
  // The process id is part of the name, so two host processes do not share a port name.
  EXPECT_EQ(engine->PortName(), "VARNIXEXPRESSCALLBACK." + std::to_string(getpid()));
  EXPECT_EQ(engine->MainThread(), GetCurrentThreadId());
  EXPECT_EQ(model->starts, 1);
  EXPECT_EQ(engine->Startup(), 0);
  EXPECT_EQ(model->starts, 1);
  // Each Startup call asks for the scanner source again, although the model was started only the
  // first time.
  EXPECT_EQ(bus.received(CM_OPEN_SCANNER_SOURCE), 2);
  // A network scanner reconnecting while a sequence runs.
  bus.set(CM_DEVICE_CONNECTION_TYPE, 5);
  // With a sequence running and connection type 5, a further Startup still asks for the source but
  // leaves the model alone.
  model->sequenceRunning = 1;
  EXPECT_EQ(engine->Startup(), 0);
  EXPECT_EQ(model->starts, 1);
  EXPECT_EQ(bus.received(CM_OPEN_SCANNER_SOURCE), 3);

  engine->Shutdown();
  EXPECT_FALSE(engine->HasCallbackPort());
  EXPECT_EQ(model->stops, 1);
  EXPECT_EQ(engine->CancelState(), CVarnixExpress::kCancelEngine);
  // Read through the bus, as another collaborator would see it; before Shutdown the same value is
  // 0.
  EXPECT_EQ(bus.CoGetValue(CM_SHUTTING_DOWN), 1);
  const std::string log = logOf("Interface");
  EXPECT_NE(log.find("Startup"), std::string::npos);
  EXPECT_NE(log.find("Shutdown"), std::string::npos);
}

TEST_F(EngineTest, ShutdownBeforeStartupStopsTheModelAndEndsImageEvents) {
  connectTwo();
  engine->Shutdown();
  // The model is told to stop even though it was never started.
  EXPECT_EQ(model->stops, 1);
  EXPECT_FALSE(engine->HasCallbackPort());
  EXPECT_EQ(engine->CancelState(), CVarnixExpress::kCancelEngine);
  // Even once the main thread is known, no image reaches the host.
  engine->Startup();
  window->post(CM_WINDOW_IMAGE_BEGIN);
  // Zero here means the image data queued with the message was released too, not just that the
  // sinks were spared.
  EXPECT_EQ(engine->TransferCount(), 0u);
  EXPECT_TRUE(callsOf(journal, "first", "image").empty());
}

TEST_F(EngineTest, MessagesBeforeStartupAreDroppedWithTheirImageData) {
  connectTwo();
  window->imageId = 5;
  window->post(CM_WINDOW_IMAGE_BEGIN);
  window->makeBand(0, 2, 1);
  window->post(CM_WINDOW_BAND_READY);
  EXPECT_EQ(engine->TransferCount(), 0u);
  EXPECT_TRUE(journal.empty());
  engine->Startup();
  window->imageId = 6;
  window->post(CM_WINDOW_IMAGE_BEGIN);
  auto images = callsOf(journal, "first", "image");
  ASSERT_EQ(images.size(), 1u);
  // The id is 6, not 5: nothing queued for the dropped messages is left to be delivered with a
  // later one.
  EXPECT_EQ(images[0].b, 6);
}

// Each message's image use and data, as both sinks see them in cookie order.
TEST_F(EngineTest, ImageMessagesBecomeImageCallbacks) {
  connectTwo();
  engine->Startup();
  // One row holds the window's usage, the message posted, whether a band goes with it, the use the
  // sinks must be given, and whether the bitmap header comes along.
  struct Case {
    int usage;
    COLLAB_MSG msg;
    bool band;
    LONG use;
    bool info;
  };
  // The use depends on both message and usage: a begin gives 2 for usage 0 but 3 for usages 1 and
  // 6, and a whole image gives 1, 6 or 7 for usages 1, 2 and 3. Begin and whole image carry the
  // header; band and end do not.
  const Case cases[] = {
      {0, CM_WINDOW_IMAGE_BEGIN, false, 2, true}, {0, CM_WINDOW_BAND_READY, true, 4, false},
      {0, CM_WINDOW_IMAGE_END, false, 5, false},  {1, CM_WINDOW_IMAGE_BEGIN, false, 3, true},
      {1, CM_WINDOW_WHOLE_IMAGE, true, 1, true},  {2, CM_WINDOW_WHOLE_IMAGE, true, 6, true},
      {3, CM_WINDOW_WHOLE_IMAGE, true, 7, true},  {6, CM_WINDOW_IMAGE_BEGIN, false, 3, true},
  };
  const int row = window->map.bytesPerRow();
  int n = 0;
  for (const Case& c : cases) {
    journal.clear();
    window->usage = c.usage;
    window->imageId = 10 + n;
    // Three rows, filled with bytes that count up from n, so byte 0 is n and byte 5 is n + 5. A
    // different start for each case would expose data left from an earlier one.
    if (c.band) window->makeBand(2, 3, static_cast<unsigned char>(n));
    window->post(c.msg);
    // The callbacks have already been made when post returns, so the journal can be read at once.
    ASSERT_EQ(journal.size(), 2u) << n;
    EXPECT_EQ(journal[0].sink, "first");
    EXPECT_EQ(journal[1].sink, "second");
    for (const Call& call : journal) {
      EXPECT_EQ(call.what, "image");
      EXPECT_EQ(call.a, c.use) << n;
      EXPECT_EQ(call.b, 10 + n);
      EXPECT_EQ(call.infoLength, c.info ? 40 : 0) << n;  // 24-bit: the header alone
      if (c.info) {
        ASSERT_EQ(call.info.size(), 40u);
        EXPECT_EQ(std::memcmp(call.info.data(), window->header.GetBitmapInfoHeader(), 40), 0);
      }
      EXPECT_EQ(call.dataLength, c.band ? 3 * row : 0) << n;
      if (c.band) {
        ASSERT_EQ(call.data.size(), static_cast<std::size_t>(3 * row));
        EXPECT_EQ(call.data[0], static_cast<unsigned char>(n));
        EXPECT_EQ(call.data[5], static_cast<unsigned char>(n + 5));
      }
    }
    // The queued transfer is used up by the delivery, whether or not it carried data.
    EXPECT_EQ(engine->TransferCount(), 0u);
    ++n;
  }
  const std::string log = logOf("Interface");
  // Id 15 belongs to the sixth case, n = 5: a whole image with usage 2, hence use 6, and a height
  // of 3 rows.
  EXPECT_NE(log.find("Callback Image ID 15  Use 6     H     3"), std::string::npos) << log;
}

TEST_F(EngineTest, ImageMessagesWithoutDataDeliverNothing) {
  connectTwo();
  engine->Startup();
  // A band or whole image without a buffer; an image message with nothing
  // queued for it.
  window->post(CM_WINDOW_BAND_READY);
  window->post(CM_WINDOW_WHOLE_IMAGE);
  EXPECT_TRUE(journal.empty());
  EXPECT_EQ(engine->TransferCount(), 0u);
  // Calls the receiver directly, past the window side, so no transfer is queued for this message.
  engine->UIThreadReceiveMessage(CM_WINDOW_IMAGE_END);
  EXPECT_TRUE(journal.empty());
}

TEST_F(EngineTest, ImageEventsAreDiscardedDuringCapture) {
  connectTwo();
  engine->Startup();
  engine->SetDiscardImageEvents(true);
  window->imageId = 3;
  window->post(CM_WINDOW_IMAGE_BEGIN);
  window->makeBand(0, 4, 0);
  window->post(CM_WINDOW_BAND_READY);
  // The discard flag holds back this message as well as the image messages.
  probe().CoPostMessage(CM_MESSAGE_CALLBACK);
  EXPECT_EQ(engine->TransferCount(), 0u);
  EXPECT_TRUE(journal.empty());
  engine->SetDiscardImageEvents(false);
  window->imageId = 4;
  window->post(CM_WINDOW_IMAGE_BEGIN);
  auto images = callsOf(journal, "second", "image");
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].b, 4);
}

TEST_F(EngineTest, AttributeAndStatusMessagesReachTheSinks) {
  vxtest::BusValues bus(engine->Dictionary());
  bus.set(CM_SCANNER_ENHANCED_COLOR, 1);
  // Starts at 0 so that the 1 written by the engine further down is a visible change.
  bus.set(CM_ENHANCED_COLOR_ENABLE, 0);
  connectTwo();
  engine->Startup();
  cCollaborator& p = probe();
  struct Case {
    COLLAB_MSG msg;
    LONG tag;
    std::size_t calls;
  };
  // The sharpen level is subscribed twice, so its change is told twice.
  const Case cases[] = {{CM_BRIGHTNESS, 9, 2},         {CM_HUE_XY_X, 89, 2},   {CM_HUE_XY_Y, 89, 2},
                        {CM_TRANSPARENCY_HUE_X, 12, 2}, {CM_BLANK_PAGE_STATUS, 104, 2}, {CM_IMAGE_RECT, 16, 2},
                        {CM_SHARPEN_LEVEL, 38, 4},      {CM_RESCAN_PASSES_NEEDED, 42, 2}};
  for (const Case& c : cases) {
    journal.clear();
    p.CoPostMessage(c.msg);
    // Two calls mean one for each sink; four mean two for each.
    ASSERT_EQ(journal.size(), c.calls) << c.msg;
    EXPECT_EQ(journal[0].what, "property");
    EXPECT_EQ(journal[0].a, c.tag) << c.msg;
    EXPECT_EQ(journal[1].sink, "second");
  }
  // A message that has no property tag maps to 0.
  EXPECT_EQ(CVarnixExpress::MapMessageToTag(CM_ERROR_TRIPLET), 0);

  journal.clear();
  p.CoPostMessage(CM_MESSAGE_CALLBACK);
  ASSERT_EQ(journal.size(), 2u);
  EXPECT_EQ(journal[0].what, "message");
  EXPECT_EQ(journal[0].a, 2);

  EXPECT_FALSE(engine->SourceReady());
  p.CoPostMessage(CM_SOURCE_CREATED);
  EXPECT_TRUE(engine->SourceReady());

  p.CoPostMessage(CM_SCANNER_ENHANCED_COLOR);
  ASSERT_EQ(bus.writes(CM_ENHANCED_COLOR_ENABLE).size(), 1u);
  EXPECT_EQ(bus.writes(CM_ENHANCED_COLOR_ENABLE)[0], 1);

  p.CoPostMessage(CM_SYNCHRONIZED);
  EXPECT_NE(logOf("Sequence").find("**** Synchronized ****  0"), std::string::npos);
  EXPECT_NE(logOf("Pipelines").find("**** Synchronized ****  0"), std::string::npos);

  // A cancel the scanner detected is told to the sinks when the model has
  // dealt with it; any other cancel is not.
  journal.clear();
  p.CoPutValue(CM_CANCEL_STATE, 2);
  p.CoPostMessage(CM_CANCEL_DONE);
  ASSERT_EQ(journal.size(), 2u);
  EXPECT_EQ(journal[0].what, "property");
  EXPECT_EQ(journal[0].a, 0);
  journal.clear();
  // Accepted without a reset because 3 is higher than the 2 set above.
  p.CoPutValue(CM_CANCEL_STATE, 3);
  p.CoPostMessage(CM_CANCEL_DONE);
  // For state 3 both sinks first get message 3, and only then the property change that state 2
  // produced alone.
  ASSERT_EQ(journal.size(), 4u);
  EXPECT_EQ(journal[0].what, "message");
  EXPECT_EQ(journal[0].a, 3);
  EXPECT_EQ(journal[1].what, "message");
  EXPECT_EQ(journal[2].what, "property");
}

TEST_F(EngineTest, ProgressCallsAndTheirCancel) {
  connectTwo();
  engine->Startup();
  cCollaborator& p = probe();
  model->thermometer = 40;
  p.CoPostMessage(CM_THERMOMETER_UPDATE);
  auto thermo = callsOf(journal, "first", "thermo");
  ASSERT_EQ(thermo.size(), 1u);
  // Kind 3 is a progress update, with the model's percentage beside it; begin and end arrive as
  // kinds 1 and 2.
  EXPECT_EQ(thermo[0].a, 3);
  EXPECT_EQ(thermo[0].b, 40);
  EXPECT_EQ(engine->CancelState(), 0);

  // The second sink cancels: the state becomes 2, unless it is above.
  second.cancelOnPercent = true;
  p.CoPostMessage(CM_THERMOMETER_UPDATE);
  EXPECT_EQ(engine->CancelState(), 2);
  EXPECT_NE(logOf("Interface").find("Cancel by User"), std::string::npos);
  p.CoPutValue(CM_CANCEL_STATE, 4);
  p.CoPostMessage(CM_THERMOMETER_UPDATE);
  EXPECT_EQ(engine->CancelState(), 4);

  // Begin and end reset a cancel below 3 and ignore the byte.
  struct Case {
    int state;
    COLLAB_MSG msg;
    int expect;
    LONG kind;
  };
  // The second sink still has cancelOnPercent set, yet states 2 and 1 end at 0, while 3 and 4 are
  // kept.
  const Case cases[] = {{2, CM_THERMOMETER_BEGIN, 0, 1}, {1, CM_THERMOMETER_END, 0, 2},
                        {3, CM_THERMOMETER_BEGIN, 3, 1}, {4, CM_THERMOMETER_END, 4, 2}};
  for (const Case& c : cases) {
    p.CoPutValue(CM_CANCEL_STATE, 0);
    p.CoPutValue(CM_CANCEL_STATE, c.state);
    journal.clear();
    p.CoPostMessage(c.msg);
    EXPECT_EQ(engine->CancelState(), c.expect) << c.state;
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_EQ(journal[0].a, c.kind);
    // Begin and end pass 0 as the percentage, although the model still reports 40.
    EXPECT_EQ(journal[0].b, 0);
  }
}

TEST_F(EngineTest, SinkDisconnectingDuringACallIsSkipped) {
  struct Leaving : RecordingSink {
    using RecordingSink::RecordingSink;
    CVarnixExpress* engine = nullptr;
    LONG other = 0;
    void PropertyChanged(LONG tag) override {
      RecordingSink::PropertyChanged(tag);
      // Removes the other sink while the engine is in the middle of calling its sinks, so the
      // engine has to notice the change during that round.
      engine->DisconnectEvents(other);
    }
  } leaving{"leaving", &journal};
  LONG c = 0;
  // Connected first so that it is called first; the other way round, the second sink would have
  // been called before it could be removed.
  engine->ConnectEvents(&leaving, &c);
  engine->ConnectEvents(&second, &cookie2);
  // Must be set before the first message, because PropertyChanged uses the pointer without a
  // check.
  leaving.engine = engine.get();
  leaving.other = cookie2;
  engine->Startup();
  probe().CoPostMessage(CM_GAMMA);
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal[0].sink, "leaving");
}

TEST(EngineWithoutModel, ConstructionReportsTheMissingModelAndStillWorks) {
  switchLogOn();
  FactoryScope factory(TestModel::none);
  CVarnixExpress engine;
  EXPECT_EQ(engine.ImageModel(), nullptr);
  // The missing model is reported as 1 on a repeated call too, although the engine counts as
  // constructed.
  EXPECT_EQ(engine.FinalConstruct(), 1);
  EXPECT_TRUE(engine.Constructed());
  Journal journal;
  RecordingSink sink("only", &journal);
  LONG c = 0;
  engine.ConnectEvents(&sink, &c);
  // Startup and Shutdown both have to cope with a null model.
  EXPECT_EQ(engine.Startup(), 0);
  engine.Shutdown();
}

TEST(EngineFacade, ForwardsToItsEngine) {
  switchLogOn();
  FactoryScope factory(TestModel::make);
  CIVarnixExpress facade;
  ASSERT_NE(facade.Engine(), nullptr);
  Journal journal;
  RecordingSink sink("only", &journal);
  LONG c = 0;
  EXPECT_EQ(facade.ConnectEvents(&sink, &c), 0);
  EXPECT_EQ(c, 1);
  EXPECT_EQ(facade.Startup(), 0);
  EXPECT_EQ(facade.Engine()->MainThread(), GetCurrentThreadId());
  {
    // The inner scope takes this collaborator off the dictionary before the facade is used
    // further.
    cCollaborator p(facade.Engine()->Dictionary());
    p.CoPutValue(CM_ERROR_CODE, 42);
  }
  EXPECT_EQ(callsOf(journal, "only", "error").size(), 1u);
  // The error stays readable after the sink has been told, until ClearError sets it back to 0.
  EXPECT_EQ(facade.LastError().code, 42);
  facade.ClearError();
  EXPECT_EQ(facade.LastError().code, 0);
  facade.ResetControls();
  facade.DisconnectEvents(c);
  EXPECT_EQ(facade.Shutdown(), 0);
}

TEST(EngineLifetime, DestroyedWithoutShutdownLetsItsPortGo) {
  switchLogOn();
  FactoryScope factory(TestModel::make);
  std::string name;
  {
    CVarnixExpress engine;
    engine.Startup();
    // Copied out because the engine is gone by the time the name is tried again.
    name = engine.PortName();
    vxplat::CFMessagePortRef remote = vxplat::CFMessagePortCreateRemote(name.c_str());
    // Shows that the port does answer while the engine lives; otherwise the null result at the end
    // would prove nothing.
    ASSERT_NE(remote, nullptr);
    vxplat::CFRelease(remote);
  }
  // Nobody answers under the name any more.
  EXPECT_EQ(vxplat::CFMessagePortCreateRemote(name.c_str()), nullptr);
}

}  // namespace
