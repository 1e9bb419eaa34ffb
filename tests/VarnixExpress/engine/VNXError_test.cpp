// The engine's error record, the error state and the engine exception, with
// every report made on the main thread.
#include "tests/VarnixExpress/engine/EngineTestSupport.h"
#include "tests/support/SyntheticStages.h"

namespace {

using namespace enginetest;

// Declares the factory before the engine, so the test model is installed by the time the
// constructor body makes one. The engine holds plain pointers to both sinks, which stay connected,
// so it has to be gone before they are; the destructor body sees to that.
struct ErrorTest : ::testing::Test {
  ErrorTest() {
    switchLogOn();
    engine = std::make_unique<CVarnixExpress>();
    bus = std::make_unique<vxtest::BusValues>(engine->Dictionary());
    bus->set(CM_ADF_SCANNER, 0);
    reporter = std::make_unique<cCollaborator>(engine->Dictionary());
    engine->ConnectEvents(&first, &c1);
    engine->ConnectEvents(&second, &c2);
    engine->Startup();
  }
  ~ErrorTest() override {
    // The reporter and the bus values were made on the engine's dictionary, so they go before the
    // engine.
    reporter.reset();
    bus.reset();
    engine.reset();
  }
  void putCode(int code) { reporter->CoPutValue(CM_ERROR_CODE, code); }
  // The bus carries only the address of the parameter, which dies when this returns. Whoever
  // receives the put must copy the triplet during the call.
  void putTriplet(CErrorTriplet t) { reporter->CoPutValue(CM_ERROR_TRIPLET, reinterpret_cast<CoValue>(&t)); }
  // Counts one sink's calls, so a report told to both sinks counts once.
  std::size_t errorsTold() { return callsOf(journal, "first", "error").size(); }

  FactoryScope factory{TestModel::make};
  std::unique_ptr<CVarnixExpress> engine;
  std::unique_ptr<vxtest::BusValues> bus;
  std::unique_ptr<cCollaborator> reporter;
  Journal journal;
  RecordingSink first{"first", &journal};
  RecordingSink second{"second", &journal};
  LONG c1 = 0, c2 = 0;
};

void expectTriplet(const CErrorTriplet& t, int id, int error, unsigned hresult) {
  EXPECT_EQ(t.ID, id);
  EXPECT_EQ(t.Error, error);
  EXPECT_EQ(t.HResult, hresult);
}

TEST_F(ErrorTest, CodeIsRecordedAndToldToEverySink) {
  putCode(46);
  ASSERT_EQ(journal.size(), 2u);
  EXPECT_EQ(journal[0].sink, "first");
  EXPECT_EQ(journal[1].sink, "second");
  EXPECT_EQ(journal[1].what, "error");
  CVNXError e = engine->LastError();
  EXPECT_EQ(e.code, 46);
  ASSERT_EQ(e.triplets.size(), 1u);
  // A bare code is stored as a triplet too, with ID 3, the code as Error and an HResult of 0.
  expectTriplet(e.triplets[0], 3, 46, 0);
  EXPECT_EQ(engine->ErrorState(), CVarnixExpress::kErrorPosted);
  EXPECT_EQ(reporter->CoGetValue(CM_ERROR_CODE), 46);
  EXPECT_NE(logOf("Interface").find("Logging Error    46"), std::string::npos) << logOf("Interface");

  // A put of 0 changes nothing.
  putCode(0);
  EXPECT_EQ(errorsTold(), 1u);
  EXPECT_EQ(engine->LastError().triplets.size(), 1u);
}

TEST_F(ErrorTest, SecondCodeBeforeClearIsToldAgainAndLogged) {
  putCode(46);
  putCode(22);
  EXPECT_EQ(errorsTold(), 2u);
  CVNXError e = engine->LastError();
  // The code is that of the latest error, while the triplets keep both in order of arrival: 46,
  // then 22.
  EXPECT_EQ(e.code, 22);
  ASSERT_EQ(e.triplets.size(), 2u);
  expectTriplet(e.triplets[0], 3, 46, 0);
  expectTriplet(e.triplets[1], 3, 22, 0);
  EXPECT_NE(logOf("Interface").find("Possibly Lost Error"), std::string::npos);

  engine->ClearError();
  e = engine->LastError();
  EXPECT_EQ(e.code, 0);
  EXPECT_TRUE(e.triplets.empty());
  EXPECT_EQ(engine->ErrorState(), CVarnixExpress::kErrorNone);
  EXPECT_NE(logOf("Interface").find("ClearError"), std::string::npos);
}

TEST_F(ErrorTest, TripletIsPendingUntilChecked) {
  // Unlike a code, a triplet tells no sink when it is put. It waits in the pending state, with the
  // code still 0, until CheckError posts it.
  putTriplet({0, 12, 0x80040001u});
  EXPECT_EQ(engine->LastError().code, 0);
  EXPECT_EQ(engine->ErrorState(), CVarnixExpress::kErrorPending);
  EXPECT_EQ(errorsTold(), 0u);
  engine->CheckError();
  EXPECT_EQ(errorsTold(), 1u);
  EXPECT_EQ(engine->ErrorState(), CVarnixExpress::kErrorPosted);
  engine->CheckError();  // told once
  EXPECT_EQ(errorsTold(), 1u);

  // A component's triplet sets the code; one arriving while posted is kept
  // and logged, but not told.
  putTriplet({2, 21, 0});
  EXPECT_EQ(errorsTold(), 1u);
  CVNXError e = engine->LastError();
  EXPECT_EQ(e.code, 21);
  ASSERT_EQ(e.triplets.size(), 2u);
  expectTriplet(e.triplets[0], 0, 12, 0x80040001u);
  expectTriplet(e.triplets[1], 2, 21, 0);
  EXPECT_NE(logOf("Interface").find("Possibly Lost Error"), std::string::npos);

  reporter->CoPutValue(CM_ERROR_TRIPLET, 0);  // no triplet: ignored
  EXPECT_EQ(engine->LastError().triplets.size(), 2u);
}

TEST_F(ErrorTest, CodePutFromAnErrorHandlerIsDropped) {
  // The handler runs inside putCode(46), on the same stack. If the nested put were accepted it
  // would call the handler again, and so on without end. Neither the code nor a triplet of 99 may
  // remain.
  first.onError = [this] { putCode(99); };
  putCode(46);
  EXPECT_EQ(errorsTold(), 1u);
  CVNXError e = engine->LastError();
  EXPECT_EQ(e.code, 46);
  EXPECT_EQ(e.triplets.size(), 1u);
  first.onError = nullptr;
  // Accepted although 46 was not cleared: the drop lasts only while the handlers run.
  putCode(23);
  EXPECT_EQ(engine->LastError().code, 23);
}

TEST_F(ErrorTest, ErrorDuringAPreviewCaptureMarksTheCaptureForDeletion) {
  // The mark depends on all three inputs. In activity 2, code 27 marks the capture with adf 0 but
  // not with adf 1, while code 46 marks it even with adf 1. The rows with activity 0 and 3 leave
  // it unmarked.
  struct Case {
    int activity, code, adf;
    bool expect;
  };
  // A document-feeder scanner keeps its capture on a device error.
  const Case cases[] = {{2, 27, 0, true}, {2, 27, 1, false}, {2, 46, 1, true}, {0, 46, 0, false}, {3, 27, 0, false}};
  for (const Case& c : cases) {
    // Rows that expect false would otherwise see the mark left by an earlier row.
    engine->SetDeleteCaptureAfterError(false);
    reporter->CoPutValue(CM_ACTIVITY_STATE, c.activity);
    bus->set(CM_ADF_SCANNER, c.adf);
    putCode(c.code);
    EXPECT_EQ(engine->DeleteCaptureAfterError(), c.expect) << c.activity << " " << c.code << " " << c.adf;
    engine->ClearError();
  }
  reporter->CoPutValue(CM_ACTIVITY_STATE, 0);
}

TEST_F(ErrorTest, ClearErrorStateResetsTheCancel) {
  reporter->CoPutValue(CM_CANCEL_STATE, 3);
  putCode(27);
  // Does more than empty the error record: the cancel state put above goes back to 0 as well.
  engine->ClearErrorState();
  EXPECT_EQ(engine->CancelState(), 0);
  EXPECT_EQ(engine->LastError().code, 0);
}

TEST_F(ErrorTest, InvalidOperationThrowsTheCodeAndLeavesTheRecordAlone) {
  for (LONG code : {49, 50, 52, 22}) {
    try {
      // Reports by throwing alone, so the line after it is reached only if no exception came.
      engine->InvalidOperation(code);
      ADD_FAILURE() << "no exception for " << code;
    } catch (const CVNEException& e) {
      // Code() is compared as a double, hence the cast of the LONG.
      EXPECT_EQ(e.Code(), static_cast<double>(code));
    }
  }
  // Checked after all four throws: none of them set the code or called a sink, so a caller that
  // catches the exception has nothing to clear.
  EXPECT_EQ(engine->LastError().code, 0);
  EXPECT_EQ(errorsTold(), 0u);
  // Logged with the caller's source file.
  const std::string log = logOf("Interface");
  EXPECT_NE(log.find("ERROR  50"), std::string::npos) << log;
  EXPECT_NE(log.find("VNXError_test.cpp"), std::string::npos) << log;
}

}  // namespace
