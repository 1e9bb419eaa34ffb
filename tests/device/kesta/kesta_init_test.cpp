// Driver initialisation and close over the simulated scanner: the order of
// the bundle calls, which interfaces survive, what is read and when the
// sequence stops.
#include <string>
#include <vector>

#include "tests/device/kesta/KestaFixture.h"

using namespace kestatest;

namespace {

using InitTest = KestaFixture;

// Describes a scanner with every optional part these tests know, so that initialisation takes its
// longest path. Resolution and ResCCD are both given on purpose: only one of the two survives. The
// three lists with no entries still have to be read.
const std::string kFullDevice =
    "{'Scanner': " + kScanner +
    ", 'ADF': {'Present': 1, 'Options': 1}, 'ADF2': {'Present': 1}, 'ADFStatus': {'Present': 1},"
    " 'XPA': {'Present': 1, 'ModelNumber': 'XPA1'}, 'XPATemplateHeader': {'Present': 1, 'TemplateCount': 2},"
    " 'Templates': [{'MaxWidth': 100}, {'MaxWidth': 200}], 'XPA2': True,"
    " 'FrontPanel': {'Present': 1, 'Capabilities': 1}, 'HWMatrix': {'Available': 1},"
    " 'NVRAMCapabilities': {'Flags': 1}, 'NVRAMItems': {'1': 41},"
    " 'Compression': {'Types': 5, 'DefaultType': 4},"
    " 'Resolution': {'Flatbed': {'Discrete': [{'X': 75, 'Y': 75}]}, 'ADF': {}, 'XPAPositive': {}, 'XPANegative': {}},"
    " 'ResCCD': {'Flatbed': {'Discrete': [[75, 75, 1]]}},"
    " 'SPF': {'Data': b'VERSION 1\\n'}, 'Events': {'ApplicationEvents': 1, 'DriverEvents': 6}}";

TEST_F(InitTest, CallsTheBundleInOrder) {
  DescribeAndInit(kFullDevice);
  EXPECT_TRUE(kesta_->DriverInitialised());
  // The comparison is exact, so an added, dropped or moved bundle call fails here. Locks nest: the
  // first Lock is matched by the final Unlock, and the three lamp questions take and release their
  // own inside it.
  const std::vector<std::string> expected = {
      "Open", "Lock", "GetCapabilities",
      // which lamp is lit: flatbed question, XPA lamp off, flatbed lamp forced on
      "Lock", "GetXPALampStatus", "GetLampStatus", "LampOn", "Unlock",
      // XPA question
      "Lock", "GetXPALampStatus", "Unlock",
      // neither lit: the flatbed lamp, which answers lit now
      "Lock", "GetLampStatus", "Unlock",
      "ADFGetCapabilities", "ADF2GetCapabilities", "ADFStatusGetCapabilities", "XPAGetCapabilities",
      "XPATemplateGetHeader", "XPATemplateGetTemplate", "XPATemplateGetTemplate",
      "FrontPanelGetCapabilities", "HWMatrixGetCapabilities", "NVRAMWrapperGetCapabilities", "NVRAMReadItem",
      "CompressionGetCapabilities",
      // IResolution without legacy values: flatbed, XPA positive and negative, ADF; IResCCD is dropped
      "ResolutionGetList", "ResolutionGetList", "ResolutionGetList", "ResolutionGetList",
      "SPFGetInfo", "EventGetCapabilities", "FinishInitialization", "Unlock"};
  EXPECT_EQ(Calls(), expected);
  // The flatbed list did not ask for legacy values, so the Resolution interface is kept and this
  // one is let go without being read.
  EXPECT_EQ(kesta_->Interface(TAVRO_IF_RES_CCD), nullptr);
  EXPECT_NE(kesta_->Interface(TAVRO_IF_RESOLUTION), nullptr);
  EXPECT_EQ(kesta_->TemplateCount(), 2);
  // Templates lie back to back in one block, so the second starts one record size in.
  EXPECT_EQ(tavro_get_u32(kesta_->Templates() + TAVRO_TEMPLATE_CAPS_SIZE, TAVRO_TC_MAX_WIDTH), 200u);
  EXPECT_EQ(kesta_->Compression(), COMPRESS_YCC) << "the record's default type";
  DWORD count = 0;
  EXPECT_EQ(kesta_->getScanCount(&count), S_OK);
  EXPECT_EQ(count, 41u);
  EXPECT_EQ(kesta_->loads, 1);

  // Cleared so that the next comparison sees only what closing does. The lock went at the end of
  // initialisation, which is why Close stands alone.
  ClearCalls();
  EXPECT_EQ(kesta_->closeDriver(), S_OK);
  EXPECT_EQ(Calls(), std::vector<std::string>{"Close"});
  EXPECT_FALSE(kesta_->DriverInitialised());
}

TEST_F(InitTest, MinimalDeviceNotesTheLampWarmUp) {
  DescribeAndInit("{'Scanner': " + kScanner + "}");
  EXPECT_EQ(kesta_->CurrentLamp(), LAMP_FLATBED);
  // Nothing in this description is lit, so initialisation turns the flatbed lamp on and keeps the
  // time for the warm-up wait.
  EXPECT_NE(kesta_->LampOnTime(), 0u) << "the lamp was switched on, so the first scan waits";
  EXPECT_TRUE(Called("LampOn"));
}

TEST_F(InitTest, LitXPALampBecomesTheCurrentLamp) {
  DescribeAndInit("{'Scanner': " + kScanner + ", 'XPA': {'Present': 1}, 'XPA2': True, 'Lamps': {'XPA': True}}");
  EXPECT_EQ(kesta_->CurrentLamp(), LAMP_XPA);
  // The lamp was already burning, so no switch-on time is noted and no warm-up is due.
  EXPECT_EQ(kesta_->LampOnTime(), 0u);
}

TEST_F(InitTest, AbsentRecordsDropTheirInterfaces) {
  // The template header claims three templates although the XPA is absent. The count must still
  // end at 0, because the header is never read.
  DescribeAndInit("{'Scanner': " + kScanner +
                  ", 'ADF': {'Present': 0}, 'ADF2': {'Present': 0}, 'ADFStatus': {'Present': 0},"
                  " 'XPA': {'Present': 0}, 'XPATemplateHeader': {'TemplateCount': 3},"
                  " 'Templates': [{}, {}, {}], 'ResCCD': {'Flatbed': {'Discrete': [[75, 75, 1]]}}}");
  for (int which : {TAVRO_IF_ADF, TAVRO_IF_ADF2, TAVRO_IF_ADF_STATUS, TAVRO_IF_XPA, TAVRO_IF_XPA_TEMPLATE})
    EXPECT_EQ(kesta_->Interface(which), nullptr) << which;
  EXPECT_FALSE(Called("XPATemplateGetHeader")) << "an absent XPA takes its templates with it";
  int lists = 0;
  // The comparison binds tighter than the addition, so each matching call adds one.
  for (const auto& c : Calls()) lists += c == "ResCCDGetList";
  EXPECT_EQ(lists, 1) << "neither XPA nor ADF lists are read";
  EXPECT_EQ(kesta_->TemplateCount(), 0);
}

TEST_F(InitTest, ResolutionListChoice) {
  // The flatbed list's legacy flag decides: true keeps ResCCD, false keeps Resolution. Exactly one
  // is left in either case.
  struct Case {
    const char* resolution;
    bool resolutionKept;
    bool resCCDKept;
  } cases[] = {
      {"{'Flatbed': {'UseLegacyValues': True}}", false, true},
      {"{'Flatbed': {'UseLegacyValues': False}}", true, false},
  };
  for (const auto& c : cases) {
    DescribeAndInit("{'Scanner': " + kScanner + ", 'Resolution': " + c.resolution +
                    ", 'ResCCD': {'Flatbed': {'Discrete': [[75, 75, 1]]}}}");
    EXPECT_EQ(kesta_->Interface(TAVRO_IF_RESOLUTION) != nullptr, c.resolutionKept) << c.resolution;
    EXPECT_EQ(kesta_->Interface(TAVRO_IF_RES_CCD) != nullptr, c.resCCDKept) << c.resolution;
    EXPECT_EQ(Called("ResCCDGetList"), c.resCCDKept) << c.resolution;
  }
}

TEST_F(InitTest, ScanCountOfAllOnesReadsZeroAndNoTemplatesAllocateNothing) {
  DescribeAndInit("{'Scanner': " + kScanner +
                  ", 'NVRAMCapabilities': {'Flags': 1}, 'NVRAMItems': {'1': 4294967295},"
                  " 'XPA': {'Present': 1}, 'XPATemplateHeader': {'TemplateCount': 0}}");
  // Starts at 9 so that a call which leaves the output untouched is noticed. The stored 4294967295
  // has all 32 bits set and is taken as no count.
  DWORD count = 9;
  EXPECT_EQ(kesta_->getScanCount(&count), S_OK);
  EXPECT_EQ(count, 0u);
  // The XPA is present here, but with a template count of 0 no block is allocated, so code that
  // uses Templates must check for null.
  EXPECT_EQ(kesta_->Templates(), nullptr);
  EXPECT_FALSE(Called("XPATemplateGetTemplate"));
}

TEST_F(InitTest, FailuresEndTheSequenceAndReleaseTheLock) {
  // Each row makes one bundle call fail, with the result its status maps to and a later call that
  // must not happen. An empty name means that there is no later step to check.
  struct Case {
    const char* failure;
    HRESULT expected;
    const char* notCalled;
  } cases[] = {
      {"'Open': {'Status': 5}", KESTA_E_SCANNER_IN_USE, "Lock"},
      {"'Lock': {'Status': 18}", KESTA_E_NETWORK_SCANNER_IN_USE, "GetCapabilities"},
      {"'XPAGetCapabilities': {'Status': 12}", KESTA_E_SCANNER_COMMUNICATION_FAILED, "FinishInitialization"},
      {"'FinishInitialization': {'Status': 11}", KESTA_E_SCANNER_HOME_FAILED, ""},
  };
  for (const auto& c : cases) {
    Describe("{'Scanner': " + kScanner + ", 'XPA': {'Present': 1}, 'Failures': {" + c.failure + "}}");
    // Describe and Init are called separately so that the failing result can be compared.
    EXPECT_EQ(Init(), c.expected) << c.failure;
    EXPECT_FALSE(kesta_->DriverInitialised()) << c.failure;
    if (*c.notCalled) {
      EXPECT_FALSE(Called(c.notCalled)) << c.failure;
    }
    auto calls = Calls();
    // When Open or Lock itself fails, no lock is held and there is nothing to release. After any
    // later failure Unlock has to be the last call.
    if (c.expected != KESTA_E_SCANNER_IN_USE && c.expected != KESTA_E_NETWORK_SCANNER_IN_USE) {
      EXPECT_EQ(calls.back(), "Unlock") << c.failure;
    }
  }
}

TEST_F(InitTest, MissingCalibrationSetGivesOutOfMemoryAfterAllSteps) {
  Describe("{'Scanner': " + kScanner + "}");
  // Has to be set between Describe and Init, since initialisation is what asks for the set.
  kesta_->makeAttrib = false;
  EXPECT_EQ(Init(), KESTA_E_OUTOFMEMORY);
  // The device side has run to its end by now, yet the driver still does not count as initialised.
  EXPECT_TRUE(Called("FinishInitialization"));
  EXPECT_FALSE(kesta_->DriverInitialised());
}

TEST_F(InitTest, BornOnDateThatCannotBeStoredFails) {
  // The scanner holds no date and the NVRAM wrapper cannot write one.
  Describe("{'Scanner': " + kScanner + ", 'NVRAMCapabilities': {'Flags': 8}, 'NVRAMItems': {'8': 0}}");
  EXPECT_EQ(Init(), KESTA_E_BOD_FAILURE);
}

TEST_F(InitTest, BornOnDateHeldByTheScannerIsRead) {
  // Item 8: month in bits 0-7, day 8-15, year 16-31 (3 June 2015).
  DescribeAndInit("{'Scanner': " + kScanner + ", 'NVRAMCapabilities': {'Flags': 8}, 'NVRAMItems': {'8': " +
                  std::to_string((2015u << 16) | (3u << 8) | 6u) + "}}");
  DWORD date = 0;
  EXPECT_EQ(kesta_->getBornOnDate(&date), S_OK);
  // The result has day and month the other way round from the stored item: day 3 in bits 0-7,
  // month 6 in bits 8-15. The year keeps its place.
  EXPECT_EQ(date, 3u | (6u << 8) | (2015u << 16));
}

TEST_F(InitTest, NoBundleForTheProductId) {
  // The path must be set before the object looks for its bundle. It changes the environment of the
  // whole process.
  setenv("VARNIX_BUNDLE_PATH", dir_.c_str(), 1);  // an empty root
  kesta_ = std::make_unique<TestKesta>();
  EXPECT_EQ(Init(), KESTA_E_SCANNER_NOT_FOUND);
}

TEST_F(InitTest, InitDriver2CopiesTheRecord) {
  Describe("{'Scanner': " + kScanner + "}");
  // The refused null leaves the object usable: the same one initialises normally below.
  EXPECT_EQ(kesta_->initDriver2(nullptr), KESTA_E_PROGRAMMER);
  _SCAN_DEV_INFO info{};
  info.productId = kSimPid;
  info.ioType = 1;
  EXPECT_EQ(kesta_->initDriver2(&info), S_OK);
  EXPECT_TRUE(kesta_->DriverInitialised());
}

TEST_F(InitTest, CloseReleasesANetworkReservation) {
  // The last argument is the io type, and 5 is the network one.
  DescribeAndInit("{'Scanner': " + kScanner + ", 'JobReserve': True, 'UserReadyState': 3}", 0, 5);
  NETWORK_STATES state{};
  // Asked before closing so that a reservation stands and closeDriver has something to give back.
  ASSERT_EQ(kesta_->getNetworkState(&state), S_OK);
  EXPECT_EQ(state, NETWORK_SCAN_READY);
  EXPECT_TRUE(kesta_->Reserved());
  ClearCalls();
  EXPECT_EQ(kesta_->closeDriver(), S_OK);
  // The reservation holds a lock of its own. Both are released while the scanner is still open, so
  // Close must come last.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"JobReleaseHW", "Unlock", "Close"}));
  EXPECT_FALSE(kesta_->Reserved());
}

}  // namespace
