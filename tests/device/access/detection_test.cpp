/*
 * Checks how the device lists of bundles become InstalledDevice records: text cuts, number ranges,
 * skipped devices and the connected flag. A test writes bundles with Python device lists into its
 * own root, sets the environment and preferences, and then builds a ScannerDetection. Records are
 * mostly found by model number, and the reasons for skips are read from the access log.
 * Environment and preferences are process-wide, so SetUp clears what an earlier test left.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "device/access/AccessLog.h"
#include "device/access/ScannerDetection.h"
#include "platform/Preferences.h"
#include "tests/device/access/AccessFixture.h"

using namespace vxtest;

namespace {

class DetectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = makeTempDir("det");
    // The second root is the build root spelled with a ".." step, so the two devices of the build
    // join those a test writes.
    SetRoots(root + ":" + kBuildRoot + "/zqAccess.bundle/..");
    unsetenv("VARNIX_ATTACHED_PIDS");
    vxplat::ResetPreferences();
    vxdev::ClearAccessLog();
  }
  void TearDown() override { vxplat::ResetPreferences(); }
  // Looks up by model number because product ids repeat: 0x2505 belongs to the build's simulated
  // scanner as well as to devices written here. The pointer is borrowed from the record, so use it
  // while d lives.
  const InstalledDevice* Find(const ScannerDetection& d, const char* number) {
    for (const auto& r : d.GetInstalledDevices())
      if (std::strcmp(r->modelNumber, number) == 0) return r.get();
    return nullptr;
  }
  bool Logged(const std::string& a, const std::string& b) {
    for (const auto& line : vxdev::RecentAccessLog())
      if (line.find(a) != std::string::npos && line.find(b) != std::string::npos) return true;
    return false;
  }
  std::string root;
};

TEST_F(DetectionTest, ReadsRecordsWithCutsAndButtonLimit) {
  // A name of 31 characters fits whole; the 40 letters M and the 42 characters of the A2 number
  // are both cut to 31.
  WriteBundle(root, "Fam", "zqTL",
              "[{'pid': 0x2505, 'ModelName': 'N' * 31, 'ModelNumber': 'A1', 'button_number': 11,"
              "  'buttons': ['b%d' % i for i in range(11)], 'kodachromeSlideSupport': True,"
              "  'defaultResolutionPhoto': 300, 'defaultScalingFilm': 125},"
              " {'pid': 0x2605, 'ModelName': 'M' * 40, 'ModelNumber': 'A2' + 'x' * 40}]");
  WriteBundle(root, "Other", "zqXX", "[{'pid': 0x2705, 'ModelName': 'ZQ Lumora O', 'ModelNumber': 'A3'}]");
  ScannerDetection d;
  const InstalledDevice* a = Find(d, "A1");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(std::string(a->modelName), std::string(31, 'N'));
  EXPECT_EQ(a->pid, 0x2505);
  EXPECT_EQ(a->buttonCount, 11);
  EXPECT_STREQ(a->buttons[9], "b9");
  EXPECT_EQ(a->kodachromeSlideSupport, 1);
  EXPECT_EQ(a->defaultResolutionPhoto, 300);
  EXPECT_EQ(a->defaultScalingFilm, 125);
  EXPECT_STREQ(a->bundle, "Fam.bundle");
  EXPECT_EQ(a->connected, 0);
  ASSERT_EQ(d.GetInstalledDevices().size(), 4u);  // two here, the two device bundles of the build
  const char* cut = d.ModelNameFromPID(0x2605);
  ASSERT_NE(cut, nullptr);
  EXPECT_EQ(std::string(cut), std::string(31, 'M'));
  EXPECT_EQ(std::strlen(d.ModelNumberFromPID(0x2605)), 31u);
  EXPECT_EQ(d.TavroLibFromPID(0x2705), nullptr) << "a wrong signature contributes nothing";
  InstalledDevice out{};
  // The wide name is matched against the narrow text of the record: 31 letters N find Fam's device
  // and not the build's, which shares 0x2505.
  EXPECT_EQ(d.GetScannerFromModelNameW(std::wstring(31, L'N').c_str(), &out), 1);
  EXPECT_EQ(out.pid, 0x2505);
}

TEST_F(DetectionTest, PseudoDeviceConnectedByUseBmpFileOrBus) {
  WriteBundle(root, "Bmp", "zqTL", "[{'pid': 0xFFFF, 'ModelName': 'ZQ Lumora Bmp', 'ModelNumber': 'B1'}]");
  {
    ScannerDetection d;
    EXPECT_EQ(Find(d, "B1")->connected, 0);
    EXPECT_EQ(d.GetFirstScanner(nullptr), 0);
  }
  vxplat::PlistValue prefs = vxplat::PlistValue::Dictionary();
  prefs.set("UseBmpFile", vxplat::PlistValue::Integer(1));
  vxplat::SetMemoryDomain(vxplat::kEngineDomain, prefs);
  {
    // A new detection is built after the preference changes, so no record from the earlier state
    // can answer.
    ScannerDetection d;
    EXPECT_EQ(Find(d, "B1")->connected, 1);
    InstalledDevice first{};
    EXPECT_EQ(d.GetFirstScanner(&first), 1);
    EXPECT_EQ(first.pid, 0xFFFF);
  }
  prefs.set("UseBmpFile", vxplat::PlistValue::Integer(2));
  vxplat::SetMemoryDomain(vxplat::kEngineDomain, prefs);
  // The list takes hexadecimal and decimal ids alike: 65535 is 0xFFFF, the pseudo device.
  setenv("VARNIX_ATTACHED_PIDS", "0x2505,65535", 1);
  ScannerDetection d;
  EXPECT_EQ(Find(d, "B1")->connected, 1) << "the bus-access bundle says it is attached";
  EXPECT_EQ(ScannerDetection::FindScannerOnBus(0x2505), 0x2505);
  EXPECT_EQ(ScannerDetection::FindScannerOnBus(0x2605), 0);
  EXPECT_EQ(ScannerDetection::FindScannerOnBus(0), 0);
}

TEST_F(DetectionTest, BadDevicesAreSkippedWithPathAndKey) {
  WriteBundle(root, "Bad", "zqTL",
              "[{'pid': 70000, 'ModelName': 'ZQ Lumora P', 'ModelNumber': 'C1'},"
              " {'ModelName': 'ZQ Lumora Q', 'ModelNumber': 'C2'},"
              " {'pid': 0x2505, 'ModelName': 5, 'ModelNumber': 'C3'},"
              " {'pid': 0, 'ModelName': 'ZQ Lumora Zero', 'ModelNumber': 'C4'},"
              " {'pid': 0x2905, 'ModelName': 'ZQ Lumora Good', 'ModelNumber': 'C5'}]");
  WriteBundle(root, "Broken", "zqTL", "[]");
  // The bundle is written whole first and then gets a broken device list, so the fault lies in
  // Tavro.plist and not in Info.plist.
  writeFile(root + "Broken.bundle/Contents/Resources/Tavro.plist", "<plist><dict><key>devices</key>");
  // Product id 0 is listed as attached on purpose: C4 must stay unconnected all the same.
  setenv("VARNIX_ATTACHED_PIDS", "0", 1);
  ScannerDetection d;
  EXPECT_EQ(Find(d, "C1"), nullptr);
  ASSERT_NE(Find(d, "C2"), nullptr) << "a missing number reads as 0";
  EXPECT_EQ(Find(d, "C2")->pid, 0);
  EXPECT_EQ(Find(d, "C3"), nullptr);
  ASSERT_NE(Find(d, "C5"), nullptr);
  ASSERT_NE(Find(d, "C4"), nullptr);
  EXPECT_EQ(Find(d, "C4")->connected, 0) << "pid 0 is never connected";
  const std::string bad = root + "Bad.bundle/Contents/Resources/Tavro.plist";
  EXPECT_TRUE(Logged(bad, "\"pid\""));
  EXPECT_TRUE(Logged(bad, "\"ModelName\""));
  EXPECT_TRUE(Logged(root + "Broken.bundle/Contents/Resources/Tavro.plist", "not a readable property list"));
}

// Product ids are 0...65535: a negative one is refused, not read by its low
// 16 bits (-1 and 2^64 - 1 would name the pseudo device). Other numbers are
// read as signed 16-bit values.
TEST_F(DetectionTest, NumbersAreSigned16BitValuesProductIdsAreInRangeAndMissingKeysZero) {
  struct Row {
    const char* keys;  // the device's other keys, as Python
    WORD InstalledDevice::*field;
    int expected;  // -1: the device is skipped
  };
  // Fractions are cut toward zero, so 65535.9 gives 65535, and -0.5 gives 0, which is in range. A
  // resolution of -300 is stored in the unsigned field as 65536 - 300 = 65236. 32768 passes as a
  // product id although it exceeds a signed 16-bit value, while a resolution of 1e9 does not fit
  // 16 bits and drops the device.
  const Row rows[] = {
      {"'pid': -1", &InstalledDevice::pid, -1},
      {"'pid': 2**64 - 1", &InstalledDevice::pid, -1},
      {"'pid': -32768", &InstalledDevice::pid, -1},
      {"'pid': -0.5", &InstalledDevice::pid, 0},
      {"'pid': 32768", &InstalledDevice::pid, 0x8000},
      {"'pid': 65535", &InstalledDevice::pid, 0xFFFF},
      {"'pid': 65535.9", &InstalledDevice::pid, 0xFFFF},
      {"'pid': -32769", &InstalledDevice::pid, -1},
      {"'pid': 65536", &InstalledDevice::pid, -1},
      {"'pid': '12'", &InstalledDevice::pid, -1},
      {"'pid': True", &InstalledDevice::pid, -1},
      {"'pid': 0x2505, 'defaultResolutionDocument': -300", &InstalledDevice::defaultResolutionDocument, 65236},
      {"'pid': 0x2505, 'defaultScalingFilm': 150.9", &InstalledDevice::defaultScalingFilm, 150},
      {"'pid': 0x2505, 'defaultScalingPhoto': -0.5", &InstalledDevice::defaultScalingPhoto, 0},
      {"'pid': 0x2505, 'button_number': -1, 'buttons': ['scan']", &InstalledDevice::buttonCount, 0xFFFF},
      {"'pid': 0x2505", &InstalledDevice::defaultResolutionFilm, 0},
      {"'pid': 0x2505, 'defaultResolutionPhoto': 1e9", &InstalledDevice::defaultResolutionPhoto, -1},
  };
  std::string devices = "[";
  // Row i becomes devices[i] with the model number R followed by i, which ties log line and record
  // to the row.
  for (size_t i = 0; i < std::size(rows); ++i)
    devices += "{'ModelNumber': 'R" + std::to_string(i) + "', 'ModelName': 'ZQ Lumora R', " + rows[i].keys + "},";
  devices += "{'pid': 0x2505}]";  // no texts at all: empty texts
  WriteBundle(root, "Numbers", "zqTL", devices);
  setenv("VARNIX_ATTACHED_PIDS", "0", 1);
  ScannerDetection d;
  for (size_t i = 0; i < std::size(rows); ++i) {
    const std::string number = "R" + std::to_string(i);
    const InstalledDevice* r = Find(d, number.c_str());
    if (rows[i].expected < 0) {
      EXPECT_EQ(r, nullptr) << rows[i].keys;
      EXPECT_TRUE(Logged("devices[" + std::to_string(i) + "]", "device skipped")) << rows[i].keys;
      // The product id message must appear exactly when the id is at fault: the last row is
      // refused for its resolution and must not log it. The closing bracket keeps devices[1] from
      // matching devices[10].
      EXPECT_EQ(rows[i].field == &InstalledDevice::pid,
                Logged("devices[" + std::to_string(i) + "]", "\"pid\" is not a product id from 0 to 65535"))
          << rows[i].keys;
    } else {
      ASSERT_NE(r, nullptr) << rows[i].keys;
      EXPECT_EQ(r->*rows[i].field, rows[i].expected) << rows[i].keys;
    }
  }
  // R14 is the row with a button_number of -1; a row put in above it shifts this number.
  EXPECT_EQ(Find(d, "R14")->buttons[0], std::string("scan")) << "a count of -1 is not 0: the names are read";
  const InstalledDevice* bare = Find(d, "");
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(bare->pid, 0x2505);
  EXPECT_STREQ(bare->modelName, "");
  EXPECT_STREQ(bare->bundle, "Numbers.bundle");
}

}  // namespace
