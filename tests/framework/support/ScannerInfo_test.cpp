/*
 * Checks the scanner listing, the connection query and the name lookups of ScannerInfo against
 * device bundles written to a temporary directory. Search path, attached pids, preferences and
 * ScannerInfo's own state are shared by the whole process, so the fixture resets them before each
 * test, and a test writes its bundles before its first query. Connection state comes from
 * VARNIX_ATTACHED_PIDS, or a factory given to ResetForTests supplies the detection. That factory
 * lets a test count detections, call back into a running listing, or plant a hand-made device
 * record.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "device/access/ScannerDetection.h"
#include "framework/support/ScannerInfo.h"
#include "platform/Preferences.h"
#include "tests/support/BundleWriter.h"

using namespace vxtest;
using vxplat::PlistValue;

namespace {

const std::string kBuildRoot = VX_TEST_BUNDLE_ROOT;

class ScannerInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = makeTempDir("info");
    // Our own bundles first, then the build's bus-access bundle (which
    // answers from VARNIX_ATTACHED_PIDS).
    std::string access = root + "access/";
    // mkdir has to come first so that cp finds an existing directory and puts the bundle inside
    // it. The single quotes keep a path with spaces in one piece.
    runCommand("mkdir -p '" + access + "' && cp -r '" + kBuildRoot + "/zqAccess.bundle' '" + access + "'");
    setenv("VARNIX_BUNDLE_PATH", (root + ":" + access).c_str(), 1);
    unsetenv("VARNIX_ATTACHED_PIDS");
    vxplat::ResetPreferences();
    ScannerInfo::ResetForTests();
  }
  void TearDown() override {
    unsetenv("VARNIX_ATTACHED_PIDS");
    ScannerInfo::ResetForTests();
  }
  // The scanner dictionary with `pid` from a listing.
  static const PlistValue* WithPid(const PlistValue& list, int pid) {
    // The answer points into `list`, so it holds only while that listing lives unchanged; nullptr
    // means no entry has the pid. Each entry must carry a pid, since the lookup's result is
    // dereferenced directly.
    for (const auto& s : list.items())
      if (s.find("pid")->integer() == pid) return &s;
    return nullptr;
  }
  std::string root;
};

TEST_F(ScannerInfoTest, DictionariesCarryTheEightKeysAndThePseudoDeviceIsAlwaysConnected) {
  WriteBundle(root, "Fam", "zqTL",
              "[{'pid': 0x1a2b, 'ModelName': 'ZQ Lumora 12', 'ModelNumber': 'L12', 'button_number': 12,"
              "  'buttons': ['b%d' % i for i in range(12)], 'kodachromeSlideSupport': True},"
              " {'pid': 0xFFFF, 'ModelName': 'ZQ Lumora BMP Driver', 'ModelNumber': 'BMP'},"
              " {'pid': 0x0042, 'ModelName': 'ZQ Lumora Low', 'ModelNumber': 'L1'}]");
  // One round with nothing attached, one with two of the three pids. 0x0042 is attached in
  // neither, which the check after the loop needs.
  for (const char* attached : {"", "0x1a2b,0xffff"}) {
    SCOPED_TRACE(attached);
    setenv("VARNIX_ATTACHED_PIDS", attached, 1);
    std::optional<PlistValue> all = ScannerInfo::connectedScanners(false);
    ASSERT_TRUE(all);
    ASSERT_EQ(all->size(), 3u);
    const PlistValue* big = WithPid(*all, 0x1a2b);
    ASSERT_NE(big, nullptr);
    std::vector<std::string> keys;
    for (const auto& e : big->entries()) keys.push_back(e.first);
    // Comparing whole vectors fixes the order of the keys as well as their names.
    EXPECT_EQ(keys, (std::vector<std::string>{"pid", "connected", "kodachromeSlideSupport", "modelNumber", "hexpid",
                                              "modelName", "buttonCount", "buttonList"}));
    EXPECT_EQ(big->find("hexpid")->string(), "0x1a2b");
    // Shorter pids are padded to four digits: 0x42 reads "0x0042".
    EXPECT_EQ(WithPid(*all, 0x42)->find("hexpid")->string(), "0x0042");
    EXPECT_EQ(big->find("buttonCount")->integer(), 12);
    // The bundle names twelve buttons. The count reports all 12, but the list stops at ten, so
    // "b9" is its last entry.
    ASSERT_EQ(big->find("buttonList")->size(), 10u);
    EXPECT_EQ(big->find("buttonList")->at(9)->string(), "b9");
    EXPECT_TRUE(big->find("kodachromeSlideSupport")->boolean());
    EXPECT_EQ(big->find("modelNumber")->string(), "L12");
    EXPECT_EQ(big->find("connected")->boolean(), *attached != '\0');

    std::optional<PlistValue> connected = ScannerInfo::connectedScanners(true);
    ASSERT_TRUE(connected);
    const PlistValue* bmp = WithPid(*connected, 0xFFFF);
    ASSERT_NE(bmp, nullptr) << "the pseudo device is listed, attached or not";
    EXPECT_TRUE(bmp->find("connected")->boolean());
    // With pids attached the list holds 0x1a2b and the pseudo device, hence 2; with none, the
    // pseudo device alone. 0x0042 is filtered out both times.
    EXPECT_EQ(connected->size(), *attached ? 2u : 1u);
    // The connection query asks the detection alone: the pseudo device is
    // connected only when the detection says so.
    EXPECT_EQ(ScannerInfo::isScannerConnected(0xFFFF), *attached != '\0');
    EXPECT_EQ(ScannerInfo::isScannerConnected(0x1a2b), *attached != '\0');
  }
  // 0x0042 is in the bundle but not attached; 0x7777 is in no bundle at all.
  EXPECT_FALSE(ScannerInfo::isScannerConnected(0x0042));
  EXPECT_FALSE(ScannerInfo::isScannerConnected(0x7777));
}

TEST_F(ScannerInfoTest, NameLookups) {
  WriteBundle(root, "Fam", "zqTL",
              "[{'pid': 0x1a2b, 'ModelName': 'ZQ Lumora Hex', 'ModelNumber': 'H'},"
              " {'pid': 4097, 'ModelName': 'ZQ Lumora Dec', 'ModelNumber': 'D'}]");
  // The hex text must be lower case and without "0x". A pid written in decimal is found by its hex
  // form too: 4097 is 0x1001, so "1001" gives the second name. Empty and null text answer none.
  struct Case {
    const char* hex;
    std::optional<std::string> name;
  } cases[] = {{"1a2b", "ZQ Lumora Hex"}, {"1A2B", std::nullopt}, {"0x1a2b", std::nullopt},
               {"1001", "ZQ Lumora Dec"}, {"", std::nullopt},     {nullptr, std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hex ? c.hex : "(null)");
    EXPECT_EQ(ScannerInfo::scannerNameForHexPID(c.hex), c.name);
  }
  EXPECT_EQ(ScannerInfo::scannerNameForDecimalPID(4097), "ZQ Lumora Dec");
  EXPECT_EQ(ScannerInfo::scannerNameForDecimalPID(0x1a2b), "ZQ Lumora Hex");
  EXPECT_EQ(ScannerInfo::scannerNameForDecimalPID(4098), std::nullopt);
}

TEST_F(ScannerInfoTest, PidZeroAsksNoDetectionAndAListingInsideADetectionAnswersNone) {
  WriteBundle(root, "Fam", "zqTL", "[{'pid': 0x1a2b, 'ModelName': 'ZQ Lumora Hex', 'ModelNumber': 'H'}]");
  int detections = 0;
  // These start with values the nested calls must not return, so the checks below pass only if the
  // calls really ran and overwrote them.
  std::optional<PlistValue> inner = PlistValue::Array();
  bool innerConnected = true;
  std::optional<std::string> innerName = "?";
  ScannerInfo::ResetForTests([&] {
    ++detections;
    // Detection 1 belongs to the name lookup below and detection 2 to the outer listing, so the
    // calls inside run while that listing is still in progress.
    if (detections == 2) {
      // Re-entered from inside the detection of an outer listing.
      inner = ScannerInfo::connectedScanners(false);
      innerConnected = ScannerInfo::isScannerConnected(0x1a2b);
      innerName = ScannerInfo::scannerNameForHexPID("1a2b");
    }
    return std::make_unique<ScannerDetection>();
  });
  // Pid 0 is answered before the factory is called, so the counter is still 0 afterwards.
  EXPECT_EQ(ScannerInfo::scannerNameForDecimalPID(0), std::nullopt);
  EXPECT_FALSE(ScannerInfo::isScannerConnected(0));
  EXPECT_EQ(detections, 0);
  EXPECT_EQ(ScannerInfo::scannerNameForDecimalPID(0x1a2b), "ZQ Lumora Hex");
  EXPECT_EQ(detections, 1);
  std::optional<PlistValue> outer = ScannerInfo::connectedScanners(false);
  ASSERT_TRUE(outer);
  EXPECT_EQ(outer->size(), 1u);
  EXPECT_FALSE(inner) << "a listing while one runs answers none";
  EXPECT_FALSE(innerConnected);
  EXPECT_EQ(innerName, std::nullopt);
  EXPECT_EQ(detections, 2) << "the nested calls asked no detection of their own";
  EXPECT_TRUE(ScannerInfo::connectedScanners(false)) << "the flag is cleared after the listing";
}

TEST_F(ScannerInfoTest, TextsAreReadWithinTheirFieldsWhenUnterminated) {
  // A detection whose record fills its text fields to the last byte.
  class Full : public ScannerDetection {
   public:
    Full() {
      auto& list = const_cast<std::vector<std::unique_ptr<InstalledDevice>>&>(GetInstalledDevices());
      auto d = std::make_unique<InstalledDevice>();
      // Filling the whole record leaves no terminating zero in its text fields, so a reader
      // looking for one would run on into the next field. The numbers are set afterwards because
      // the fill overwrites them too.
      std::memset(d.get(), 'x', sizeof *d);
      d->pid = 0x2001;
      d->buttonCount = 40;
      d->connected = 1;
      d->kodachromeSlideSupport = 0;
      list.push_back(std::move(d));
    }
  };
  ScannerInfo::ResetForTests([] { return std::make_unique<Full>(); });
  std::optional<PlistValue> all = ScannerInfo::connectedScanners(true);
  ASSERT_TRUE(all);
  const PlistValue* s = WithPid(*all, 0x2001);
  ASSERT_NE(s, nullptr);
  // The expected lengths are the field widths: 32 characters for each model text and 64 for a
  // button text. A longer string would mean that the read went past its field.
  EXPECT_EQ(s->find("modelName")->string(), std::string(32, 'x'));
  EXPECT_EQ(s->find("modelNumber")->string(), std::string(32, 'x'));
  // The count is passed on as the record gives it, 40, while the list is still cut to ten.
  EXPECT_EQ(s->find("buttonCount")->integer(), 40);
  ASSERT_EQ(s->find("buttonList")->size(), 10u);
  EXPECT_EQ(s->find("buttonList")->at(3)->string(), std::string(64, 'x'));
}

}  // namespace
