// The Kelto model's own driver initialisation: what it reads and in which
// order, the interfaces it keeps, the lamp it settles on, and its failures.
#include <algorithm>
#include <set>

#include "device/models/KestaKelto.h"
#include "tests/device/models/ModelFixture.h"

using namespace modeltest;

namespace {

using KeltoInitTest = ModelFixture;

// A scanner that offers more than the model asks for. When a block described here is missing from
// the call log, the model left it out by itself and not because the device lacks it.
const std::string kFull =
    ", 'ADF': {'Present': 1}, 'ADF2': {'Present': 1}, 'ADFStatus': {'Present': 1},"
    " 'XPA': {'Present': 1, 'ModelNumber': 'X1'}, 'XPA2': True, 'FrontPanel': {'Present': 1},"
    " 'HWMatrix': {'Available': 1}, 'NVRAMCapabilities': {'Flags': 1}, 'NVRAMItems': {'1': 77},"
    " 'Compression': {'Types': 5, 'DefaultType': 4}, 'SPF': {'Data': b'VERSION 1\\n'},"
    " 'ResCCD': {'Flatbed': {'Discrete': [[300, 300, 1]]}}, 'Events': {'ApplicationEvents': 1},"
    " 'Dither': {'Present': 1}, 'Convolution': {'Present': 1}, 'Lamps': {'Flatbed': True}";

// The calls without the lamp queries' own locking.
std::vector<std::string> MainCalls(const std::vector<std::string>& calls) {
  // Lock and Unlock are dropped by name, so the model's own pair disappears along with those of
  // the lamp queries. A test that cares about locking has to look at the unfiltered calls.
  static const std::set<std::string> lamp = {"Lock", "Unlock", "GetLampStatus", "GetXPALampStatus", "LampOn",
                                             "XPALampOn"};
  std::vector<std::string> out;
  for (const auto& c : calls)
    if (!lamp.count(c)) out.push_back(c);
  return out;
}

TEST_F(KeltoInitTest, ReadsItsBlocksInOrderAndKeepsItsInterfaces) {
  auto m = Make<CKestaKelto>(Scanner("K1", kFull));
  ASSERT_EQ(InitModel(*m), S_OK);
  EXPECT_TRUE(m->DriverInitialised());
  const auto calls = Calls();
  // The size is checked first because the next lines index the list directly.
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls[0], "Open");
  EXPECT_EQ(calls[1], "Lock");
  EXPECT_EQ(calls.back(), "Unlock");
  // The comparison is exact, so an added, missing or reordered read fails.
  const std::vector<std::string> expected = {
      "Open", "GetCapabilities", "ADFGetCapabilities", "ADF2GetCapabilities", "XPAGetCapabilities",
      "FrontPanelGetCapabilities", "NVRAMWrapperGetCapabilities", "NVRAMReadItem", "CompressionGetCapabilities",
      "FinishInitialization"};
  EXPECT_EQ(MainCalls(calls), expected) << "no resolution tables, SPF, matrix, feeder status or events";
  // The matrix, feeder status, SPF, resolution tables and events are all in kFull, and the model
  // still holds no interface for them.
  for (int absent : {TAVRO_IF_HW_MATRIX, TAVRO_IF_ADF_STATUS, TAVRO_IF_SPF, TAVRO_IF_RES_CCD, TAVRO_IF_EVENT_NOTIFY})
    EXPECT_EQ(m->Interface(absent), nullptr) << absent;
  // 77 is item 1 of the described NVRAM, read by the single NVRAMReadItem call.
  EXPECT_EQ(m->ScanCount(), 77u);
  EXPECT_EQ(m->Compression(), COMPRESS_YCC);
  EXPECT_EQ(m->CurrentLamp(), LAMP_FLATBED);
  EXPECT_NE(m->ScanAttrib(), nullptr);
  // The model number is used whole with a "t" behind it, unlike the bitmap model, which drops the
  // last two characters.
  EXPECT_EQ(m->CalibrationBaseName(), "lmK1t");
}

TEST_F(KeltoInitTest, LampAndScanCount) {
  {
    // Only the XPA lamp is lit in this description, so the model has to take the lamp it finds.
    // The stored count 4294967295 has all 32 bits set and is read as never written.
    auto m = Make<CKestaKelto>(Scanner("K1", ", 'XPA': {'Present': 1}, 'XPA2': True, 'Lamps': {'XPA': True},"
                                             " 'NVRAMCapabilities': {'Flags': 1}, 'NVRAMItems': {'1': 4294967295}"));
    ASSERT_EQ(InitModel(*m), S_OK);
    EXPECT_EQ(m->CurrentLamp(), LAMP_XPA);
    EXPECT_FALSE(Called("LampOn")) << "no lamp switched on";
    EXPECT_EQ(m->ScanCount(), 0u) << "an unset count reads 0";
  }
  // With no lamp lit the model switches one on itself and settles on the flatbed.
  auto m = Make<CKestaKelto>(Scanner("K1"));
  ASSERT_EQ(InitModel(*m), S_OK);
  EXPECT_EQ(m->CurrentLamp(), LAMP_FLATBED);
  EXPECT_TRUE(Called("LampOn"));
}

TEST_F(KeltoInitTest, ProductIdFromTheLowBitsOfTheClassId) {
  auto m = Make<CKestaKelto>(Scanner("K1"));
  ASSERT_EQ(InitModel(*m, 0xABCD0000u | kSimPid), S_OK) << "the high 16 bits do not matter";
  m.reset();
  auto none = Make<CKestaKelto>(Scanner("K1"));
  // 0x1505 is a product id for which the factory has no model either.
  EXPECT_EQ(InitModel(*none, 0x1505), KESTA_E_SCANNER_NOT_FOUND);
}

TEST_F(KeltoInitTest, Failures) {
  // "finished" tells whether FinishInitialization was called and "calibrated" whether the scan
  // attributes exist afterwards. The attributes are there after a failed Lock but not after a
  // failed Open, so they need the open device and not the lock. The last row skips one Unlock, as
  // the lamp queries lock and unlock for themselves, so the failure falls on a later one, after
  // FinishInitialization.
  struct Row {
    const char* note;
    std::string extra;
    HRESULT result;
    bool finished, calibrated;
  } rows[] = {
      {"a failing ADF read stops the reads", ", 'ADF': {'Present': 1}, 'XPA': {'Present': 1},"
       " 'Failures': {'ADFGetCapabilities': {'Status': 100}}", KESTA_E_ADF_JAMMED, false, true},
      {"open fails", ", 'Failures': {'Open': {'Status': 5}}", KESTA_E_SCANNER_IN_USE, false, false},
      {"lock fails", ", 'Failures': {'Lock': {'Status': 5}}", KESTA_E_SCANNER_IN_USE, false, true},
      {"born-on date cannot be set", ", 'NVRAMCapabilities': {'Flags': 8}", KESTA_E_UNKNOWN, false, true},
      {"closing call fails", ", 'Failures': {'FinishInitialization': {'Status': 7}}", KESTA_E_CALIBRATION_FAILED, true,
       true},
      {"unlock fails after success", ", 'Lamps': {'Flatbed': True}, 'Failures': {'Unlock': {'Skip': 1, 'Status': 12}}",
       KESTA_E_SCANNER_COMMUNICATION_FAILED, true, true},
  };
  for (const Row& r : rows) {
    auto m = Make<CKestaKelto>(Scanner("K1", r.extra));
    EXPECT_EQ(InitModel(*m), r.result) << r.note;
    // The model counts as initialised only when every step succeeded, so even a failure in the
    // final Unlock leaves it uninitialised.
    EXPECT_FALSE(m->DriverInitialised()) << r.note;
    EXPECT_EQ(Called("FinishInitialization"), r.finished) << r.note;
    EXPECT_EQ(m->ScanAttrib() != nullptr, r.calibrated) << r.note;
    // The row is recognised by its note, so the text here and in the table must stay the same. The
    // XPA is present in that description, so its missing read comes from the stop after the feeder
    // failure.
    if (std::string(r.note) == "a failing ADF read stops the reads") {
      EXPECT_FALSE(Called("XPAGetCapabilities"));
      EXPECT_EQ(Calls().back(), "Unlock") << "still unlocked";
    }
  }
}

}  // namespace
