// Calibration-set names of every model (with the "CCD Type" property absent,
// empty, and of each maker's spelling), the device's calibration data, and
// the gamma-table answers.
#include <cwchar>
#include <functional>

#include "device/models/FlatbedModels.h"
#include "device/models/KestaAio.h"
#include "device/models/KestaBmp.h"
#include "device/models/KestaKelto.h"
#include "device/models/KestaPavesta.h"
#include "tests/device/calibration/SpfTestEncoder.h"
#include "tests/device/models/ModelFixture.h"

using namespace modeltest;

namespace {

using NamingTest = ModelFixture;

// Makes a model of one class, initialises it and reads its calibration name.
struct Maker {
  // Only labels the failure message; it plays no part in the naming itself.
  const char* cls;
  std::function<std::string()> run;
};

// Packs a model class into a callable that creates nothing yet. The model is built, initialised
// and destroyed inside each run() call, so it meets whatever description Describe() wrote last,
// and no model stays open between two runs. A failed initialisation comes back as a text that
// matches no expected name, so the row fails with its label and the loop goes on.
template <class M>
Maker For(const char* cls) {
  return {cls, []() -> std::string {
            M m;
            _GUID clsid{};
            // Only the first field of the GUID carries the simulator's product id; the other
            // fields stay zero.
            clsid.Data1 = kSimPid;
            if (m.initDriver(clsid, const_cast<wchar_t*>(L"sim"), 1, const_cast<wchar_t*>(L"")) < 0)
              return "<init failed>";
            return m.CalibrationBaseName();
          }};
}

// The property column: absent (no hardware-property interface), empty,
// "Sony", "SONY", "NEC".
const char* kCCD[] = {nullptr, "", "Sony", "SONY", "NEC"};

// One model with its five expected names. names[c] belongs to kCCD[c], so a new property spelling
// needs an entry in both arrays and a larger loop bound.
struct NameRow {
  Maker maker;
  const char* names[5];
};

// Runs every model against all five property states with the same model number, ABCDEF, and the
// same XPA model number, GH. GH is present in every description, so the rows whose names lack it
// also show that those models leave it out.
TEST_F(NamingTest, BaseNamesOfEveryModel) {
  // How the names come about: most models give "lm" plus the model number. Drumelo and Bmp drop
  // its last two characters and add the XPA number, so ABCDEF and GH give lmABCDGH. Kelto and
  // Olvaro end in s for exactly "Sony" and in t otherwise, so "SONY" gives t. Zorvin ends in t for
  // "Sony" and "NEC" and in s otherwise. Morvay ignores the model number and tells only "NEC"
  // apart. Aio has no "lm" and adds the property text itself, or t when there is none.
  const NameRow rows[] = {
      {For<CKestaQuarlo>("Quarlo"), {"lmABCDEF", "lmABCDEF", "lmABCDEF", "lmABCDEF", "lmABCDEF"}},
      {For<CKestaBrenvikar>("Brenvikar"), {"lmABCDEF", "lmABCDEF", "lmABCDEF", "lmABCDEF", "lmABCDEF"}},
      {For<CKestaTazmet>("Tazmet"), {"lmABCDEF", "lmABCDEF", "lmABCDEF", "lmABCDEF", "lmABCDEF"}},
      {For<CKestaIvra>("Ivra"), {"lmABCDEF", "lmABCDEF", "lmABCDEF", "lmABCDEF", "lmABCDEF"}},
      {For<CKestaPavesta>("Pavesta"), {"lmABCDEF", "lmABCDEF", "lmABCDEF", "lmABCDEF", "lmABCDEF"}},
      {For<CKestaVeriko>("Veriko"), {"lmABCDEF", "lmABCDEF", "lmABCDEF", "lmABCDEF", "lmABCDEF"}},
      {For<CKestaSundro>("Sundro"), {"lmABCDEF", "lmABCDEF", "lmABCDEF", "lmABCDEF", "lmABCDEF"}},
      {For<CKestaTolvek>("Tolvek"), {"lmABCDEF", "lmABCDEF", "lmABCDEF", "lmABCDEF", "lmABCDEF"}},
      {For<CKestaNimbrel>("Nimbrel"), {"lmABCDEF", "lmABCDEF", "lmABCDEF", "lmABCDEF", "lmABCDEF"}},
      {For<CKestaCaskel>("Caskel"), {"lmABCDEF", "lmABCDEF", "lmABCDEF", "lmABCDEF", "lmABCDEF"}},
      {For<CKestaKelto>("Kelto"), {"lmABCDEFt", "lmABCDEFt", "lmABCDEFs", "lmABCDEFt", "lmABCDEFt"}},
      {For<CKestaOlvaro>("Olvaro"), {"lmABCDEFt", "lmABCDEFt", "lmABCDEFs", "lmABCDEFt", "lmABCDEFt"}},
      {For<CKestaZorvin>("Zorvin"), {"lmABCDEFs", "lmABCDEFs", "lmABCDEFt", "lmABCDEFs", "lmABCDEFt"}},
      {For<CKestaMorvay>("Morvay"), {"lm2005t", "lm2005t", "lm2005t", "lm2005t", "lm2005n"}},
      {For<CKestaDrumelo>("Drumelo"), {"lmABCDGH", "lmABCDGH", "lmABCDGH", "lmABCDGH", "lmABCDGH"}},
      {For<CKestaBmp>("Bmp"), {"lmABCDGH", "lmABCDGH", "lmABCDGH", "lmABCDGH", "lmABCDGH"}},
      {For<CKestaAio>("Aio"), {"ABCDEFt", "ABCDEFt", "ABCDEFSony", "ABCDEFSONY", "ABCDEFNEC"}},
  };
  for (const NameRow& row : rows) {
    for (int c = 0; c < 5; ++c) {
      // A null entry leaves the whole Properties part out, while the empty string still writes a
      // "CCD Type" with an empty value. The two cases reach the model by different ways and must
      // give the same name.
      std::string props = kCCD[c] ? std::string(", 'Properties': {'CCD Type': '") + kCCD[c] + "'}" : "";
      Describe(Scanner("ABCDEF", ", 'XPA': {'Present': 1, 'ModelNumber': 'GH'}" + props));
      // run() has to come after Describe(), because the model reads the description while it is
      // being initialised.
      EXPECT_EQ(row.maker.run(), row.names[c]) << row.maker.cls << " with CCD Type "
                                                       << (kCCD[c] ? kCCD[c] : "(none)");
    }
  }
}

TEST_F(NamingTest, ShortModelNumbersAndAllInOneText) {
  // Two characters or fewer contribute nothing before the XPA model number.
  auto bmp = Make<CKestaBmp>(Scanner("AB", ", 'XPA': {'Present': 1, 'ModelNumber': 'GH'}"));
  // "AB" minus its last two characters leaves nothing, so only "lm" and the XPA number GH remain.
  ASSERT_EQ(InitModel(*bmp), S_OK);
  EXPECT_EQ(bmp->CalibrationBaseName(), "lmGH");
  // Each model is released before the next is made, because only one device is open at a time.
  bmp.reset();
  auto drumelo = Make<CKestaDrumelo>(Scanner("ABC"));
  ASSERT_EQ(InitModel(*drumelo), S_OK);
  // "ABC" shortens to "A", and with no XPA part in the description nothing is added after it.
  EXPECT_EQ(drumelo->CalibrationBaseName(), "lmA");
  drumelo.reset();
  auto aio = Make<CKestaAio>(Scanner("MN", ", 'Properties': {'CCD Type': 's'}"));
  ASSERT_EQ(InitModel(*aio), S_OK);
  // The all-in-one keeps a two-character model number whole and appends the property text
  // unchanged, here a lower-case s.
  EXPECT_EQ(aio->CalibrationBaseName(), "MNs");
  aio.reset();
  // A property read that fails counts as unreadable.
  auto kelto = Make<CKestaKelto>(Scanner("K1", ", 'Properties': {'CCD Type': 'Sony'},"
                                               " 'Failures': {'GetStringProperty': {'Status': 10}}"));
  // The description does say "Sony", which would give lmK1s. As the read fails, the name ends in
  // t, as with an absent property, and initialisation still succeeds.
  ASSERT_EQ(InitModel(*kelto), S_OK);
  EXPECT_EQ(kelto->CalibrationBaseName(), "lmK1t");
}

// Initialises through initDriver2() with a device record in place of the separate arguments of
// initDriver(). The calibration name and the loaded scan attributes must come out just as they do
// the other way.
TEST_F(NamingTest, FromADeviceRecord) {
  auto m = Make<CKestaTolvek>(Scanner("TV9"));
  // Zeroed first, so that the fields not set below hold no stray values.
  _SCAN_DEV_INFO record{};
  record.productId = kSimPid;
  record.ioType = 6;
  std::wcscpy(record.name, L"sim");
  ASSERT_EQ(m->initDriver2(&record), S_OK);
  EXPECT_EQ(m->CalibrationBaseName(), "lmTV9");
  EXPECT_NE(m->ScanAttrib(), nullptr);
}

TEST_F(NamingTest, CCDReadingModelsAskTheProperty) {
  auto quarlo = Make<CKestaQuarlo>(Scanner("Q1", ", 'Properties': {'CCD Type': 'Sony'}"));
  ASSERT_EQ(InitModel(*quarlo), S_OK);
  EXPECT_TRUE(Called("GetStringProperty")) << "read and discarded";
  quarlo.reset();
  auto tazmet = Make<CKestaTazmet>(Scanner("T1", ", 'Properties': {'CCD Type': 'Sony'}"));
  ASSERT_EQ(InitModel(*tazmet), S_OK);
  // Quarlo did make this call a moment ago, so the expectation also relies on the call log
  // starting afresh for the second model.
  EXPECT_FALSE(Called("GetStringProperty"));
}

// Device calibration data: used by every model whose device offers them
// (the plain-named ones too), with a terminating zero; a failed read builds
// the set without them.
TEST_F(NamingTest, DeviceCalibrationData) {
  // The doubled backslash leaves \n for the description's own bytes literal to decode. The data is
  // then "VERSION 7" and a line feed, 10 bytes, and the terminating zero makes the 11 expected
  // below.
  const std::string spf = ", 'SPF': {'Data': b'VERSION 7\\n'}";
  auto aio = Make<CKestaAio>(Scanner("MN", spf));
  ASSERT_EQ(InitModel(*aio), S_OK);
  EXPECT_EQ(aio->CalibrationDataSize(), 11u);
  EXPECT_TRUE(Called("SPFReadData"));
  aio.reset();
  auto bmp = Make<CKestaBmp>(Scanner("BMPDEV01", spf));
  ASSERT_EQ(InitModel(*bmp), S_OK);
  EXPECT_EQ(bmp->CalibrationDataSize(), 11u);
  bmp.reset();
  auto quarlo = Make<CKestaQuarlo>(Scanner("Q1", spf));
  ASSERT_EQ(InitModel(*quarlo), S_OK);
  EXPECT_EQ(quarlo->CalibrationDataSize(), 11u);
  EXPECT_TRUE(Called("SPFReadData"));
  quarlo.reset();
  // Without an SPF part the size is 0 and the read is not even attempted, whereas the failing case
  // below does offer the data.
  auto without = Make<CKestaQuarlo>(Scanner("Q1"));
  ASSERT_EQ(InitModel(*without), S_OK);
  EXPECT_EQ(without->CalibrationDataSize(), 0u);
  EXPECT_FALSE(Called("SPFReadData"));
  without.reset();
  auto failing = Make<CKestaAio>(Scanner("MN", spf + ", 'Failures': {'SPFReadData': {}}"));
  // A failed read of the device's data does not fail the initialisation; the size stays 0 and the
  // scan attributes are still loaded.
  ASSERT_EQ(InitModel(*failing), S_OK);
  EXPECT_EQ(failing->CalibrationDataSize(), 0u);
  EXPECT_NE(failing->ScanAttrib(), nullptr);
}

// The model's profile file is read from the support folder of the bundle
// the device is connected through, and the newer of it and the device's own
// profile is used: here the file says the adapter takes negatives.
TEST_F(NamingTest, TheProfileFileComesFromTheConnectedBundle) {
  const std::string root = vxtest::makeTempDir("bundles");
  // Works on a private copy of the simulator bundle, so the profile written below never reaches
  // the bundle the other tests share.
  ASSERT_EQ(vxtest::runCommand("cp -r '" + kestatest::kBundleRoot + "/ZQSimScanner.bundle' '" + root + "'"), 0);
  // root is joined without a slash, so it has to end in one. The file name contains lmQ1, the base
  // name Quarlo gives for model number Q1; another model number here would need another file name.
  const std::string file = root + "ZQSimScanner.bundle/Contents/Resources/zqlmQ1.spf";
  // The third number of the DEFAULTS line is 1 here and 0 in both device profiles. It is what
  // negativeCapable reports, so that field shows which profile was used.
  vxtest::writeFile(file, spftest::encodeSpf("VERSION\n2\nDEFAULTS\n300 300 1 0 1 1200 1000 0 0 235 235\n"));
  struct Case {
    const char* what;
    const char* device;  // the device's own profile, or none
    int negatives;
  } cases[] = {
      {"the file alone", nullptr, 1},
      {"the file newer than the device's", "VERSION\\n1\\nDEFAULTS\\n300 300 0 0 1 1200 1000 0 0 235 235\\n", 1},
      {"the device's newer than the file", "VERSION\\n3\\nDEFAULTS\\n300 300 0 0 1 1200 1000 0 0 235 235\\n", 0},
  };
  // The file stays at version 2 throughout. It wins alone and against the device's version 1,
  // giving 1, and loses to the device's version 3, giving 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string spf = c.device ? std::string(", 'SPF': {'Data': b'") + c.device + "'}" : "";
    auto m = Make<CKestaQuarlo>(Scanner("Q1", spf));
    // The variable has to be set before InitModel(), since the profile is looked up and loaded
    // during initialisation.
    setenv("VARNIX_BUNDLE_PATH", root.c_str(), 1);
    ASSERT_EQ(InitModel(*m), S_OK);
    ASSERT_NE(m->ScanAttrib(), nullptr);
    _DEFAULTS d{};
    m->ScanAttrib()->GetDefaults(&d);
    EXPECT_EQ(d.negativeCapable, c.negatives);
    // Both profiles hold 300 here, so this shows that the line was parsed, not which profile won.
    EXPECT_EQ(d.defaultXPAResolution, 300);
    m.reset();
    // Later tests connect through the shared bundle again.
    setenv("VARNIX_BUNDLE_PATH", kestatest::kBundleRoot.c_str(), 1);
  }
}

TEST_F(NamingTest, GammaTableAnswers) {
  Describe(Scanner("G1"));
  // Sets each bit depth through the given setter, then asks the model through its IKesta
  // interface. The setter is passed in because SetBits() belongs to the Probe wrapper and is not
  // part of that interface.
  auto check = [](IKesta& k, auto& setBits, const char* cls, const BYTE expected[3]) {
    const int32_t bits[3] = {1, 8, 16};
    for (int i = 0; i < 3; ++i) {
      setBits(bits[i]);
      // 7 is neither of the valid answers, so a call that leaves the output untouched is noticed.
      BYTE needs = 7;
      EXPECT_EQ(k.needsGammaTable(&needs), S_OK);
      EXPECT_EQ(needs, expected[i]) << cls << " at " << bits[i] << " bits";
      EXPECT_EQ(k.needsGammaTable(nullptr), KESTA_E_POINTER) << cls;
    }
  };
  // The answers for 1, 8 and 16 bits in that order. The all-in-one wants a table for 1 bit only,
  // Morvay for 1 and 8 bits, and the models passed to each() at every depth.
  const BYTE always[3] = {1, 1, 1}, aioRule[3] = {1, 0, 0}, baseRule[3] = {1, 1, 0};
  {
    Probe<CKestaAio> m;
    auto set = [&](int32_t b) { m.SetBits(b); };
    check(m, set, "Aio", aioRule);
  }
  {
    Probe<CKestaMorvay> m;
    auto set = [&](int32_t b) { m.SetBits(b); };
    check(m, set, "Morvay", baseRule);
  }
  // The model is taken by value and lives only for this call, so one probe is gone before the next
  // line makes another. None of them is initialised: the answer depends on the bit depth alone.
  auto each = [&](auto model, const char* cls) {
    auto set = [&](int32_t b) { model.SetBits(b); };
    check(model, set, cls, always);
  };
  each(Probe<CKestaQuarlo>(), "Quarlo");
  each(Probe<CKestaKelto>(), "Kelto");
  each(Probe<CKestaPavesta>(), "Pavesta");
  each(Probe<CKestaVeriko>(), "Veriko");
  each(Probe<CKestaBmp>(), "Bmp");
  each(Probe<CKestaSundro>(), "Sundro");
  each(Probe<CKestaNimbrel>(), "Nimbrel");
}

}  // namespace
