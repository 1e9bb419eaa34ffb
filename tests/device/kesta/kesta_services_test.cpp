// Device services: lamps, XPA, feeder and duplex, strings and NVRAM,
// reservation of a shared device, front panel, events, gamma and matrix.
#include <cstring>
#include <string>
#include <vector>

#include "device/calibration/CalibrationSeams.h"
#include "tests/device/kesta/KestaFixture.h"

using namespace kestatest;

namespace {

using ServicesTest = KestaFixture;
using Seq = std::vector<std::string>;

TEST_F(ServicesTest, CapabilityGetters) {
  // ScanModes 15 is binary 1111, so bit 3 (value 8) is set, and ScanOptions 16 is bit 4 alone; the
  // six-colour and HWDS getters read those two bits. The rotations differ on purpose, 90 for the
  // second ADF and 270 for the XPA, so a getter that reads the wrong interface fails.
  DescribeAndInit("{'Scanner': {'ModelNumber': 'SIM2505', 'ScanModes': 15, 'ScanOptions': 16, 'PaperPath': 1,"
                  " 'GammaEntries': 1024, 'GammaMaxValue': 4095, 'GammaBytes': 2},"
                  " 'ADF': {'Present': 1, 'Type': 1, 'DetectsEndOfPage': 1, 'Options': 1},"
                  " 'ADF2': {'Present': 1, 'Rotation': 90},"
                  " 'XPA': {'Present': 1, 'ModelNumber': 'TMA-12345678901234', 'Rotation': 270},"
                  " 'Events': {'ApplicationEvents': 129, 'DriverEvents': 6}}");
  // No flag getter answers 9, so the first check also proves that the output was written.
  BYTE b = 9;
  EXPECT_EQ(kesta_->scannerHasColor(&b), S_OK);
  EXPECT_EQ(b, 1);
  SCANNER_TYPE type{};
  EXPECT_EQ(kesta_->getScannerType(&type), S_OK);
  EXPECT_EQ(type, SCANNER_SCROLL_FED);
  EXPECT_EQ(kesta_->get6ColorCapable(&b), S_OK);
  EXPECT_EQ(b, 1) << "bit 3 of the flatbed scan modes";
  EXPECT_EQ(kesta_->getHWDSCapable(&b), S_OK);
  EXPECT_EQ(b, 1) << "bit 4 of the flatbed scan options";
  DWORD d = 0;
  kesta_->getGammaEntriesPerChannel(&d);
  EXPECT_EQ(d, 1024u);
  kesta_->getGammaMaxEntryValue(&d);
  EXPECT_EQ(d, 4095u);
  kesta_->getGammaBytesPerEntry(&d);
  EXPECT_EQ(d, 2u);
  EXPECT_EQ(kesta_->adfAvailable(&b), S_OK);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(kesta_->xpaReady(&b), S_OK);
  EXPECT_EQ(b, 1);
  ADFTYPE adfType = 0;
  EXPECT_EQ(kesta_->getADFType(&adfType), S_OK);
  EXPECT_EQ(adfType, 1);
  EXPECT_EQ(kesta_->getADFCanDetectEndOfPage(&b), S_OK);
  EXPECT_EQ(b, 1);
  LONG rot = 0;
  EXPECT_EQ(kesta_->getADFRotation(&rot), S_OK);
  EXPECT_EQ(rot, 90);
  EXPECT_EQ(kesta_->getXPARotation(&rot), S_OK);
  EXPECT_EQ(rot, 270);
  EXPECT_EQ(kesta_->getDuplexAvailable(&b), S_OK);
  EXPECT_EQ(b, 1);
  // ADF2 is described without 'HardwareDuplex', which leaves duplex to software. FeederAndDuplex
  // sets that key to 1 and expects 0 from the same getter.
  EXPECT_EQ(kesta_->getDuplexSWControlAvailable(&b), S_OK);
  EXPECT_EQ(b, 1) << "the second ADF does not duplex by itself";
  LONG app = 0, drv = 0;
  // Both outputs are required: one null pointer refuses the whole call, even though the other is
  // valid.
  EXPECT_EQ(kesta_->getNotificationEvents(&app, nullptr), KESTA_E_POINTER);
  EXPECT_EQ(kesta_->getNotificationEvents(&app, &drv), S_OK);
  EXPECT_EQ(app, 129);
  EXPECT_EQ(drv, 6);
  wchar_t* model = nullptr;
  ASSERT_EQ(kesta_->getXPAModelNumber(&model), S_OK);
  // The described name has 18 characters and 15 come back, which with the closing zero fills 16
  // elements. The caller owns the returned string and frees it with CalibDisposePtr.
  EXPECT_STREQ(model, L"TMA-12345678901") << "cut to the buffer";
  CalibDisposePtr(model);
  ASSERT_EQ(kesta_->getScannerModelNumber(&model), S_OK);
  EXPECT_STREQ(model, L"SIM2505");
  CalibDisposePtr(model);
  EXPECT_EQ(kesta_->initHWSharpening(&b), S_OK);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(kesta_->getDeEchoFilter(&b), S_OK);
  EXPECT_EQ(b, 0);
  // At 16 bits no gamma table is wanted, in step with setGammaTable, which refuses one at that
  // depth in EventsGammaAndMatrix.
  kesta_->SetBits(16);
  EXPECT_EQ(kesta_->needsGammaTable(&b), S_OK);
  EXPECT_EQ(b, 0);
}

// With nothing but the scanner described, the queries mostly succeed with a neutral answer, while
// requests that need the absent interface, such as subscribing or writing to the panel, return
// KESTA_E_NOT_IMPLEMENTED. Callers therefore cannot take S_OK as proof that an interface exists.
TEST_F(ServicesTest, GettersWithoutTheInterfaces) {
  DescribeAndInit("{'Scanner': " + kScanner + "}");
  BYTE b = 9;
  // 77 is a marker: this getter succeeds without writing, so a caller must set the variable
  // beforehand. The end-of-page getter below does overwrite its output, turning 9 into 0.
  ADFTYPE adfType = 77;
  EXPECT_EQ(kesta_->getADFType(&adfType), S_OK);
  EXPECT_EQ(adfType, 77) << "left unchanged";
  EXPECT_EQ(kesta_->getADFCanDetectEndOfPage(&b), S_OK);
  EXPECT_EQ(b, 0);
  LONG v = 5;
  EXPECT_EQ(kesta_->getXPARotation(&v), S_OK);
  EXPECT_EQ(v, 0);
  LONG app = 1, drv = 1;
  EXPECT_EQ(kesta_->getNotificationEvents(&app, &drv), S_OK);
  EXPECT_EQ(app, 0);
  EXPECT_EQ(drv, 0);
  EXPECT_EQ(kesta_->subscribeDriverEvents(1, &b), KESTA_E_NOT_IMPLEMENTED);
  EXPECT_EQ(kesta_->unsubscribeDriverEvents(1), KESTA_E_NOT_IMPLEMENTED);
  EXPECT_EQ(kesta_->setLCDScanToString(const_cast<wchar_t*>(L"x")), KESTA_E_NOT_IMPLEMENTED);
  EXPECT_EQ(kesta_->adfReady(&b), S_OK);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(kesta_->lampOn(1), KESTA_E_INVALIDARG) << "XPA lamp without an XPA";
  EXPECT_EQ(kesta_->setLampTimeout(LAMP_STATE_1), S_OK) << "no lamp-timeout interface: nothing to do";
  DWORD date = 0;
  EXPECT_EQ(kesta_->getBornOnDate(&date), KESTA_E_FAIL);
  // The pointer is checked ahead of the lookup, so null gives KESTA_E_POINTER even on a device
  // that has no date to report.
  EXPECT_EQ(kesta_->getBornOnDate(nullptr), KESTA_E_POINTER);
  wchar_t* fw = nullptr;
  ASSERT_EQ(kesta_->getFirmwareVersion(&fw), S_OK);
  EXPECT_STREQ(fw, L"1.0.na");
  CalibDisposePtr(fw);
  NETWORK_STATES state{};
  EXPECT_EQ(kesta_->getNetworkState(&state), S_OK);
  EXPECT_EQ(state, NETWORK_SCAN_READY);
}

TEST_F(ServicesTest, LampStatusByWhatTheDeviceCanTell) {
  struct Case {
    const char* device;
    // Passed as the second argument of getLampStatus: nonzero asks about the XPA lamp, zero about
    // the flatbed lamp.
    BYTE xpaQuestion;
    BYTE lit;
    // The complete call log in order, so an additional device call fails the case just as a
    // missing one does.
    Seq calls;
  } cases[] = {
      // only IScanner: the flatbed lamp is read, an XPA question answers off
      {"'Lamps': {'Flatbed': True}", 0, 1, {"Lock", "GetLampStatus", "Unlock"}},
      {"'XPA': {'Present': 1}, 'Lamps': {'XPA': True}", 1, 0, {"Lock", "Unlock"}},
      // IXPA2 tells the XPA lamp, which is re-sent when asked about
      {"'XPA': {'Present': 1}, 'XPA2': True, 'Lamps': {'XPA': True}", 1, 1,
       {"Lock", "GetXPALampStatus", "XPALampOn", "Unlock"}},
      {"'XPA': {'Present': 1}, 'XPA2': True, 'Lamps': {'XPA': True}", 0, 0, {"Lock", "GetXPALampStatus", "Unlock"}},
      // IHWProperty's "CurrentLampOn" names the lamp, which is forced on
      {"'XPA': {'Present': 1}, 'Properties': {'CurrentLampOn': 2}", 1, 1,
       {"Lock", "GetNumberProperty", "XPALampOn", "Unlock"}},
      {"'Properties': {'CurrentLampOn': 1}", 0, 1, {"Lock", "GetNumberProperty", "LampOn", "Unlock"}},
      // no such property: the flatbed lamp is read (initialisation switched it on)
      {"'Properties': {'Other': 1}", 0, 1, {"Lock", "GetNumberProperty", "GetLampStatus", "Unlock"}},
  };
  for (const auto& c : cases) {
    // Each row gets a newly described and initialised device, so a lamp lit in one row cannot
    // answer for the next.
    Describe("{'Scanner': " + kScanner + ", " + c.device + "}");
    ASSERT_EQ(Init(), S_OK) << c.device;
    kesta_->ForgetLamp();  // re-open the question the initialisation settled
    // Drops the calls made by the initialisation, leaving only those of getLampStatus to compare.
    ClearCalls();
    BYTE lit = 9;
    EXPECT_EQ(kesta_->getLampStatus(&lit, c.xpaQuestion), S_OK) << c.device;
    EXPECT_EQ(lit, c.lit) << c.device << " xpa " << int(c.xpaQuestion);
    // Two rows traced: with 'CurrentLampOn' 2 and an XPA question, the property is read, XPALampOn
    // follows and the answer is 1. With an XPA but neither IXPA2 nor the property, the log is a
    // bare Lock and Unlock and the answer is 0, although the simulated lamp is lit.
    EXPECT_EQ(Calls(), c.calls) << c.device << " xpa " << int(c.xpaQuestion);
  }
}

TEST_F(ServicesTest, LampOnAndTimeout) {
  DescribeAndInit("{'Scanner': " + kScanner + ", 'XPA': {'Present': 1}, 'XPA2': True, 'LampTimeout': True}");
  ClearCalls();
  EXPECT_EQ(kesta_->lampOn(1), S_OK);
  EXPECT_EQ(kesta_->CurrentLamp(), LAMP_XPA);
  EXPECT_TRUE(Called("XPALampOn"));
  ClearCalls();
  // 3 is refused before the lock is taken, which is why the log stays empty rather than showing a
  // Lock and Unlock pair.
  EXPECT_EQ(kesta_->setLampTimeout(static_cast<LAMP_STATE>(3)), KESTA_E_INVALIDARG);
  EXPECT_TRUE(Calls().empty()) << "the device is not touched";
  EXPECT_EQ(kesta_->setLampTimeout(LAMP_STATE_2), S_OK);
  EXPECT_EQ(Calls(), (Seq{"Lock", "SetLampTimeout", "Unlock"}));
}

TEST_F(ServicesTest, FeederAndDuplex) {
  DescribeAndInit("{'Scanner': " + kScanner +
                  ", 'ADF': {'Present': 1, 'Options': 1}, 'ADF2': {'Present': 1, 'HardwareDuplex': 1,"
                  " 'DuplexToggleType': 2}, 'ADFReady': True, 'ADFPages': 2, 'DuplexEnabled': True}");
  BYTE b = 0;
  EXPECT_EQ(kesta_->adfReady(&b), S_OK);
  EXPECT_EQ(b, 1);
  ClearCalls();
  EXPECT_EQ(kesta_->getDuplexEnabled(&b), S_OK);
  EXPECT_EQ(b, 1);
  // With a hardware toggle the device's own setting is reported, and no scan properties have been
  // given here. The next test covers the other source, the duplex flag of firstScanInit4.
  EXPECT_EQ(Calls(), (Seq{"Lock", "ADF2DuplexEnabled", "Unlock"})) << "the feeder is asked";
  EXPECT_EQ(kesta_->getDuplexSWControlAvailable(&b), S_OK);
  EXPECT_EQ(b, 0) << "the second ADF duplexes by itself";
  EXPECT_EQ(kesta_->adfAbortStack(), S_OK) << "no job open: nothing to do";
}

TEST_F(ServicesTest, DuplexFromTheScanPropertiesWithoutHardwareToggle) {
  // 'Options': 1 is what lets this feeder duplex. ScanPropertiesAreChecked describes an ADF
  // without it and has the same request refused.
  DescribeAndInit("{'Scanner': " + kScanner + ", 'ADF': {'Present': 1, 'Options': 1}}");
  _SCAN_PROPS_4 p{};
  p.useADF = 1;
  p.duplex = 1;
  ASSERT_EQ(kesta_->firstScanInit4(&p), S_OK);
  BYTE b = 0;
  EXPECT_EQ(kesta_->getDuplexEnabled(&b), S_OK);
  EXPECT_EQ(b, 1);
}

TEST_F(ServicesTest, FirmwareVersionFromTheDevice) {
  DescribeAndInit("{'Scanner': " + kScanner + ", 'Properties': {'Firmware Version': '2.7.1'}}");
  wchar_t* fw = nullptr;
  ASSERT_EQ(kesta_->getFirmwareVersion(&fw), S_OK);
  EXPECT_STREQ(fw, L"2.7.1");
  CalibDisposePtr(fw);
}

TEST_F(ServicesTest, NetworkReservation) {
  struct Case {
    // What the simulated device returns from GetUserReadyState. 7 stands for a value without a
    // mapping: it reports NETWORK_ERROR but keeps the reservation, and only the cancel answer, 1,
    // gives it up.
    int urs;
    NETWORK_STATES state;
    bool reserved;
  } cases[] = {{2, NETWORK_SCAN_WAITING, true},
               {3, NETWORK_SCAN_READY, true},
               {1, NETWORK_CANCEL, false},
               {7, NETWORK_ERROR, true}};
  for (const auto& c : cases) {
    DescribeAndInit("{'Scanner': " + kScanner + ", 'JobReserve': True, 'UserReadyState': " + std::to_string(c.urs) +
                        "}",
                    0, 5);
    ClearCalls();
    NETWORK_STATES s{};
    EXPECT_EQ(kesta_->getNetworkState(&s), S_OK) << c.urs;
    EXPECT_EQ(s, c.state) << c.urs;
    EXPECT_EQ(kesta_->Reserved(), c.reserved) << c.urs;
    if (c.state == NETWORK_CANCEL) {
      // The state can be read only after reserving, so a cancel found there has to undo both steps
      // in reverse order: release the job, then unlock.
      EXPECT_EQ(Calls(), (Seq{"Lock", "JobReserveHW", "GetUserReadyState", "JobReleaseHW", "Unlock"}));
    }
  }
  // Reserved and ready: the user-ready state is set to start, then a cancel releases.
  DescribeAndInit("{'Scanner': " + kScanner + ", 'JobReserve': True, 'UserReadyState': 3}", 0, 5);
  NETWORK_STATES s{};
  ASSERT_EQ(kesta_->getNetworkState(&s), S_OK);
  ClearCalls();
  EXPECT_EQ(kesta_->getNetworkState(&s), S_OK);
  // No Lock appears because the first getNetworkState still holds it. A reservation keeps the
  // device locked across calls until a cancel ends it.
  EXPECT_EQ(Calls(), Seq{"GetUserReadyState"}) << "already reserved";
  ClearCalls();
  EXPECT_EQ(kesta_->putNetworkState(NETWORK_SCAN_READY), S_OK);
  EXPECT_EQ(Calls(), Seq{"SetUserReadyToScanState"});
  ClearCalls();
  EXPECT_EQ(kesta_->putNetworkState(NETWORK_CANCEL), S_OK);
  // The cancel is reported to the device while it is still reserved; then come the release and the
  // Unlock that pairs with the Lock of the first getNetworkState.
  EXPECT_EQ(Calls(), (Seq{"SetUserReadyToScanState", "JobReleaseHW", "Unlock"}));
  EXPECT_FALSE(kesta_->Reserved());
  ClearCalls();
  EXPECT_EQ(kesta_->putNetworkState(NETWORK_CANCEL), S_OK);
  EXPECT_TRUE(Calls().empty()) << "not reserved any more";
}

TEST_F(ServicesTest, ReservationFailureReportsError) {
  DescribeAndInit("{'Scanner': " + kScanner + ", 'JobReserve': True, 'Failures': {'JobReserveHW': {'Status': 401}}}",
                  0, 5);
  ClearCalls();
  NETWORK_STATES s{};
  EXPECT_EQ(kesta_->getNetworkState(&s), KESTA_E_RESERVE_FAILED);
  // The state is written even though the call fails, so a caller that looks only at the state
  // still sees the error.
  EXPECT_EQ(s, NETWORK_ERROR);
  // Nothing was reserved, so there is no JobReleaseHW, but the lock must still be given back.
  EXPECT_EQ(Calls(), (Seq{"Lock", "JobReserveHW", "Unlock"}));
}

TEST_F(ServicesTest, FrontPanelText) {
  DescribeAndInit("{'Scanner': " + kScanner + ", 'FrontPanel': {'Present': 1, 'Capabilities': 0}}");
  // A panel that is present but lacks the text capability gives KESTA_E_INVALIDARG; having no
  // panel at all gives KESTA_E_NOT_IMPLEMENTED, as GettersWithoutTheInterfaces shows.
  EXPECT_EQ(kesta_->setLCDScanToString(const_cast<wchar_t*>(L"Scan")), KESTA_E_INVALIDARG);
  DescribeAndInit("{'Scanner': " + kScanner + ", 'FrontPanel': {'Present': 1, 'Capabilities': 1}}");
  EXPECT_EQ(kesta_->setLCDScanToString(const_cast<wchar_t*>(L"Scan")), S_OK);
  EXPECT_TRUE(Called("FrontPanelSetText"));
}

// A stand-in front panel keeping the bytes it was sent.
struct FakePanel {
  // Must stay the first member: the test passes this object off as a TavroInterface, whose calls
  // go through the table pointer at its start.
  const void* vtbl;
  std::vector<uint8_t> sent;
  uint32_t which = 0;
};
// The length is in bytes, and the text holds UTF-16 units despite its wchar_t type. It is
// therefore copied through a byte pointer; reading it as wchar_t would go wrong wherever that type
// is four bytes wide.
int32_t PanelText(void* self, uint32_t, uint32_t which, const wchar_t* text, uint32_t bytes, uint32_t* status) {
  auto* p = static_cast<FakePanel*>(self);
  p->which = which;
  const auto* b = reinterpret_cast<const uint8_t*>(text);
  p->sent.assign(b, b + bytes);
  *status = 0;
  return 0;
}

TEST_F(ServicesTest, PanelReceivesUTF16CodeUnitsAndTheirZero) {
  TavroFrontPanelVtbl vt{};
  // The other entries stay null, so this panel can serve SetText and nothing else.
  vt.SetText = PanelText;
  FakePanel panel{&vt, {}};
  TestKesta k;
  k.FrontPanel() = reinterpret_cast<TavroInterface*>(&panel);
  // The object is never initialised, so the capability that setLCDScanToString checks has to be
  // set by hand.
  tavro_put_u32(k.FrontPanelCaps(), TAVRO_FP_CAPABILITIES, 1);
  ASSERT_EQ(k.setLCDScanToString(const_cast<wchar_t*>(L"Hi\u00e9")), S_OK);
  EXPECT_EQ(panel.which, 1u);
  char16_t expected[] = u"Hi\u00e9";
  // Three characters of one unit each make 6 bytes, plus 2 for the zero: 8. Unconverted four-byte
  // wchar_t text would have come to 16.
  ASSERT_EQ(panel.sent.size(), 2 * 3 + 2u) << "2 x length + 2 bytes";
  EXPECT_EQ(std::memcmp(panel.sent.data(), expected, panel.sent.size()), 0);
  EXPECT_EQ(k.setLCDScanToString(nullptr), KESTA_E_POINTER);
  // Takes the fake away before k is destroyed, so its teardown cannot call into a table that has
  // only SetText.
  k.FrontPanel() = nullptr;
}

TEST_F(ServicesTest, TextForThePanelIsUTF16) {
  EXPECT_EQ(KestaToUTF16(L"Scan"), u"Scan");
  // U+1F600 less 0x10000 is 0xF600. Its upper ten bits, 0x3D, give 0xD83D and its lower ten,
  // 0x200, give 0xDE00.
  EXPECT_EQ(KestaToUTF16(L"\u00e9\U0001F600"), std::u16string(u"\u00e9\xD83D\xDE00"));
  // A lone surrogate and a value just past the last code point, 0x10FFFF. Each becomes one U+FFFD,
  // so bad input neither shortens the text nor stops the conversion.
  const wchar_t bad[] = {0xD800, 0x110000, 0};
  EXPECT_EQ(KestaToUTF16(bad), std::u16string(u"\xFFFD\xFFFD"));
  EXPECT_EQ(KestaToUTF16(nullptr), u"");
}

TEST_F(ServicesTest, EventsGammaAndMatrix) {
  DescribeAndInit("{'Scanner': " + kScanner + ", 'Events': {'DriverEvents': 4}, 'HWMatrix': {'Available': 1}}");
  int sink = 0;
  EXPECT_EQ(kesta_->subscribeDriverEvents(4, nullptr), KESTA_E_POINTER);
  ClearCalls();
  EXPECT_EQ(kesta_->subscribeDriverEvents(4, &sink), S_OK);
  EXPECT_EQ(kesta_->unsubscribeDriverEvents(4), S_OK);
  // Each call locks and unlocks for itself; the subscription does not hold the device in between.
  EXPECT_EQ(Calls(), (Seq{"Lock", "EventSubscribe", "Unlock", "Lock", "EventUnsubscribe", "Unlock"}));

  std::vector<BYTE> r(256), g(256), b(256);
  ClearCalls();
  // One entry short is refused before any device call; the full 256 go through.
  EXPECT_EQ(kesta_->setGammaTable(255, r.data(), g.data(), b.data()), KESTA_E_INVALIDARG);
  EXPECT_TRUE(Calls().empty()) << "nothing is sent";
  EXPECT_EQ(kesta_->setGammaTable(256, r.data(), g.data(), b.data()), S_OK);
  EXPECT_TRUE(Called("SetGamma"));
  kesta_->SetBits(16);
  EXPECT_EQ(kesta_->setGammaTable(256, r.data(), g.data(), b.data()), KESTA_E_PROGRAMMER);

  BYTE avail = 9;
  EXPECT_EQ(kesta_->HWMatrixAvail(&avail), S_OK);
  EXPECT_EQ(avail, 0) << "no matrix stored yet";
  ClearCalls();
  // Without a stored matrix this succeeds and sends nothing, so S_OK does not mean that the device
  // has a matrix. initHWMatrix has to come first; from then on HWMatrixAvail answers 1 and the
  // same call sends it.
  EXPECT_EQ(kesta_->setRGBMatrix(), S_OK);
  EXPECT_FALSE(Called("HWMatrixSetMatrix"));
  double m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  EXPECT_EQ(kesta_->initHWMatrix(m), S_OK);
  EXPECT_EQ(kesta_->HWMatrixAvail(&avail), S_OK);
  EXPECT_EQ(avail, 1);
  EXPECT_EQ(kesta_->setRGBMatrix(), S_OK);
  EXPECT_TRUE(Called("HWMatrixSetMatrix"));
  EXPECT_EQ(kesta_->cancelScan(), S_OK);
  EXPECT_TRUE(Called("EventCancel"));
}

TEST_F(ServicesTest, XPAMirrorFromTemplatesOrDefaults) {
  DescribeAndInit("{'Scanner': " + kScanner +
                  ", 'XPA': {'Present': 1}, 'XPATemplateHeader': {'TemplateCount': 1}, 'Templates': [{'Mirror': 1}]}");
  BYTE m = 0;
  EXPECT_EQ(kesta_->getXPAMirror(0, &m), S_OK);
  EXPECT_EQ(m, 1);
  // 'TemplateCount' is 1, so 0 is the only valid index; getXPARotation2 keeps to the same limit.
  EXPECT_EQ(kesta_->getXPAMirror(1, &m), KESTA_E_INVALIDARG);
  LONG rot = 0;
  EXPECT_EQ(kesta_->getXPARotation2(1, &rot), KESTA_E_INVALIDARG);
  DescribeAndInit("{'Scanner': " + kScanner + ", 'XPA': {'Present': 1}}");
  // Reset because the template above left 1 here; 9 shows that the default is really written.
  m = 9;
  EXPECT_EQ(kesta_->getXPAMirror(0, &m), S_OK);
  EXPECT_EQ(m, 0) << "the calibration set's default";
  TestKesta uninitialised;
  EXPECT_EQ(uninitialised.getXPAMirror(0, &m), KESTA_E_PROGRAMMER);
}

TEST_F(ServicesTest, ScanPropertiesAreChecked) {
  DescribeAndInit("{'Scanner': " + kScanner + ", 'XPA': {'Present': 1}, 'ADF': {'Present': 1}}");
  struct Case {
    // The rows fill this by position: the second value is the XPA, the third the ADF, the sixth
    // duplex and the seventh the template. A field added in the middle would silently shift every
    // row.
    _SCAN_PROPS_4 props;
    HRESULT expected;
  } cases[] = {
      {{0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0}, KESTA_E_INVALIDARG},  // XPA and ADF
      {{0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0}, KESTA_E_INVALIDARG},  // duplex without ADF
      {{0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0}, KESTA_E_INVALIDARG},  // the ADF cannot duplex
      {{0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0}, KESTA_E_INVALIDARG},  // a template without XPA
      {{0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0}, S_OK},
  };
  for (auto& c : cases) EXPECT_EQ(kesta_->firstScanInit4(&c.props), c.expected);
  BYTE fed = 9;
  EXPECT_EQ(kesta_->getScannerPageFedFromADF(&fed), S_OK);
  // The last row, the one accepted, uses the XPA and not the ADF, so the page does not come from
  // the feeder.
  EXPECT_EQ(fed, 0);
  BYTE rescan = 0;
  EXPECT_EQ(kesta_->getRescanCapable(&rescan), S_OK);
  EXPECT_EQ(rescan, 1);
  kesta_->SetIoType(5);
  EXPECT_EQ(kesta_->getRescanCapable(&rescan), S_OK);
  EXPECT_EQ(rescan, 0) << "network devices cannot rescan";
}

TEST_F(ServicesTest, CompressionType) {
  DescribeAndInit("{'Scanner': " + kScanner + "}");
  // Without a 'Compression' description, COMPRESS_NONE is the only type accepted and the only one
  // listed.
  EXPECT_EQ(kesta_->setCompressionType(COMPRESS_YCC), KESTA_E_INVALIDARG);
  EXPECT_EQ(kesta_->setCompressionType(COMPRESS_NONE), S_OK);
  COMPRESSION_TYPE t{};
  EXPECT_EQ(kesta_->getCompressionTypesAvailable(&t), S_OK);
  EXPECT_EQ(t, COMPRESS_NONE);
  DescribeAndInit("{'Scanner': " + kScanner + ", 'Compression': {'Types': 5, 'DefaultType': 1}}");
  // 'Types' is a set of bits, and 5 has bits 0 and 2. JPG is not among them and is refused, while
  // YCC is accepted and read back.
  EXPECT_EQ(kesta_->setCompressionType(COMPRESS_JPG), KESTA_E_INVALIDARG);
  EXPECT_EQ(kesta_->setCompressionType(COMPRESS_YCC), S_OK);
  EXPECT_EQ(kesta_->getCompressionType(&t), S_OK);
  EXPECT_EQ(t, COMPRESS_YCC);
}

}  // namespace
