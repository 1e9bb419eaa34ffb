// Single-operation overrides: the Morvay lamp state from the hardware
// property, the Brenvikar XPA rotation, and the Veriko bit depth and scan
// parameters of six-colour and transparency scans.
#include "device/models/FlatbedModels.h"
#include "tests/device/models/ModelFixture.h"

using namespace modeltest;

namespace {

using OverridesTest = ModelFixture;

// Appended to a scanner description to give it a transparency adapter with 8 and 16 bit colour.
const std::string kXPA = ", 'XPA': {'Present': 1, 'ScanModes': 15, 'ColorDepths': [8, 16]}";

TEST_F(OverridesTest, MorvayAsksTheCurrentLampProperty) {
  // xpa is the lamp asked about and on the expected answer. In these rows CurrentLampOn 1 stands
  // for the flatbed lamp and 2 for the XPA lamp. If the lit lamp is the one asked about, the
  // answer is 1 and its lamp-on call is sent as well; if not, the answer is 0 and nothing is sent.
  struct Row {
    const char* note;
    std::string extra;
    BYTE xpa;
    BYTE on;
    const char* forced;  // the lamp call sent, or null
    HRESULT result;
  } rows[] = {
      {"XPA lit, flatbed asked", ", 'Properties': {'CurrentLampOn': 2}", 0, 0, nullptr, S_OK},
      {"XPA lit, XPA asked", ", 'Properties': {'CurrentLampOn': 2}", 1, 1, "XPALampOn", S_OK},
      {"flatbed lit, flatbed asked", ", 'Properties': {'CurrentLampOn': 1}", 0, 1, "LampOn", S_OK},
      {"forcing fails", ", 'Properties': {'CurrentLampOn': 2}, 'Failures': {'XPALampOn': {'Skip': 1, 'Status': 17}}", 1,
       1, "XPALampOn", KESTA_E_LAMP_FAILED},
      {"no property interface", "", 1, 0, nullptr, S_OK},
      {"unreadable property", ", 'Properties': {'Other': 1}", 0, 0, nullptr, S_OK},
  };
  for (const Row& r : rows) {
    auto m = MakeAndInit<CKestaMorvay>(Scanner("M1", kXPA + r.extra));
    // Initialisation can leave a known current lamp, as the last part of this test shows, and a
    // known lamp takes the base path. Clearing it is what brings the property into play.
    m->SetCurrentLamp(LAMP_NONE);
    // Drops the calls made during initialisation, so that the first and last entries below belong
    // to getLampStatus().
    ClearCalls();
    BYTE on = 9;
    // When forcing the lamp fails, the error is returned although the answer has already been set
    // to 1, so both are checked.
    EXPECT_EQ(m->getLampStatus(&on, r.xpa), r.result) << r.note;
    EXPECT_EQ(on, r.on) << r.note;
    const auto calls = Calls();
    // Guards front() and back(), which need a non-empty list.
    ASSERT_FALSE(calls.empty()) << r.note;
    EXPECT_EQ(calls.front(), "Lock") << r.note;
    EXPECT_EQ(calls.back(), "Unlock") << r.note;
    EXPECT_EQ(Called("LampOn"), r.forced && std::string(r.forced) == "LampOn") << r.note;
    EXPECT_EQ(Called("XPALampOn"), r.forced && std::string(r.forced) == "XPALampOn") << r.note;
    EXPECT_FALSE(Called("GetXPALampStatus")) << "never the lamp queries";
  }
  // A known current lamp takes the base path.
  auto m = MakeAndInit<CKestaMorvay>(Scanner("M1", ", 'Properties': {'CurrentLampOn': 1}"));
  // This time the lamp is left as initialisation set it, so the device is asked with GetLampStatus
  // and the property is not needed.
  ASSERT_EQ(m->CurrentLamp(), LAMP_FLATBED);
  ClearCalls();
  BYTE on = 0;
  EXPECT_EQ(m->getLampStatus(&on, 0), S_OK);
  EXPECT_TRUE(Called("GetLampStatus"));
  EXPECT_EQ(m->getLampStatus(nullptr, 0), KESTA_E_POINTER);
}

// The rotation is a fixed answer of the class: the probe is never initialised and no device is
// described.
TEST_F(OverridesTest, BrenvikarTurnsTransparenciesUpsideDown) {
  Probe<CKestaBrenvikar> m;
  LONG degrees = 0;
  EXPECT_EQ(m.getXPARotation(&degrees), S_OK);
  EXPECT_EQ(degrees, 180);
  EXPECT_EQ(m.getXPARotation(nullptr), KESTA_E_POINTER);
}

TEST_F(OverridesTest, VerikoSixColourDepth) {
  // Raises the scan modes in the scanner's own part of the description as well as in the XPA part.
  // The search text is exactly 14 characters long. If the default description stopped containing
  // it, find() would return npos and replace() would throw.
  auto m = MakeAndInit<CKestaVeriko>(
      Scanner("V1", kXPA).replace(Scanner("V1", kXPA).find("'ScanModes': 7"), 14, "'ScanModes': 15"));
  _SCAN_PROPS_4 props{};
  props.use6Color = 1;
  ASSERT_EQ(m->firstScanInit4(&props), S_OK);
  _GEOM_CONTROL g{};
  g.extentX = g.extentY = 300;
  g.resX = g.resY = 300;
  m->SetGeom(g);
  _IMAGE_TYPE type{0, 8, 0};
  ASSERT_EQ(m->initImtyp(&type), S_OK);
  EXPECT_EQ(type.bitsPerChannel, 16) << "the device's deepest colour, although 8 were asked";
  EXPECT_EQ(m->Params().BitsPerChannel, 16);
  // Uses the same model again with the flag off, so the forced depth must not outlive the scan
  // that asked for it.
  props.use6Color = 0;
  ASSERT_EQ(m->firstScanInit4(&props), S_OK);
  _IMAGE_TYPE plain{0, 8, 0};
  ASSERT_EQ(m->initImtyp(&plain), S_OK);
  EXPECT_EQ(plain.bitsPerChannel, 8) << "without six colours the request stands";
}

TEST_F(OverridesTest, VerikoTransparencyScanParameters) {
  auto m = MakeAndInit<CKestaVeriko>(Scanner("V1", kXPA));
  // With six colours a Y resolution of 9600 comes out as 4800, while 2400 stays; without six
  // colours 9600 stands. The six-colour negative uses plain colour mode at 4800 but S3L mode at
  // 2400, and the positive uses S3L mode even at 4800.
  struct Row {
    BYTE negative, sixColor;
    LONG resX, resY;
    DWORD wantMode;
    WORD wantResY;
  } rows[] = {
      {1, 1, 4800, 9600, TAVRO_MODE_COLOR, 4800},
      {1, 1, 2400, 2400, TAVRO_MODE_COLOR_S3L, 2400},
      {0, 1, 4800, 9600, TAVRO_MODE_COLOR_S3L, 4800},
      {1, 0, 4800, 9600, TAVRO_MODE_COLOR, 9600},
  };
  for (const Row& r : rows) {
    _SCAN_PROPS_4 props{};
    props.useXPA = 1;
    props.photoNegative = r.negative;
    props.use6Color = r.sixColor;
    // The scan properties and the geometry must both be in place before setupScanParam(), which
    // derives the mode and the resolution from them.
    ASSERT_EQ(m->firstScanInit4(&props), S_OK);
    _GEOM_CONTROL g{};
    g.extentX = g.extentY = 300;
    g.resX = r.resX;
    g.resY = r.resY;
    m->SetGeom(g);
    ASSERT_EQ(m->setupScanParam(), S_OK);
    EXPECT_EQ(m->Params().ScanMode, r.wantMode) << r.resX << " negative " << int(r.negative);
    EXPECT_EQ(m->Params().YResolution, r.wantResY) << r.resX;
  }
}

}  // namespace
