// The fixture of the profile store's tests: a framework bundle (strings,
// paper names, "ProfileInfo"), a user and an installed devices folder with
// product bundles written by Python's plistlib, and the installed scanners
// given as detection records.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "device/access/ScannerDetection.h"
#include "framework/profile/ZQProfileBindings.h"
#include "framework/profile/ZQProfileDictionary.h"
#include "framework/profile/ZQProfileStrings.h"
#include "framework/support/KJProductLoader.h"
#include "framework/support/ScannerInfo.h"
#include "tests/support/TestEnv.h"

namespace profiletest {

using vxplat::PlistValue;

// `modelName` is a borrowed pointer that SetScanners keeps for later detections, so give it a
// string literal.
struct Scanner {
  WORD pid;
  const char* modelName;
  bool connected;
};

// A detection answering the given records.
class FixedDetection : public ScannerDetection {
 public:
  explicit FixedDetection(const std::vector<Scanner>& scanners) {
    // The base class hands its list out as const; the cast lets the given records replace whatever
    // it holds.
    auto& list = const_cast<std::vector<std::unique_ptr<InstalledDevice>>&>(GetInstalledDevices());
    list.clear();
    for (const Scanner& s : scanners) {
      auto d = std::make_unique<InstalledDevice>();
      // Zeroing the record first leaves the unset fields at zero and ends both names with a null,
      // since the copies below stop one byte short of each array.
      std::memset(d.get(), 0, sizeof *d);
      d->pid = s.pid;
      std::strncpy(d->modelName, s.modelName, sizeof d->modelName - 1);
      std::strncpy(d->modelNumber, "M", sizeof d->modelNumber - 1);
      d->connected = s.connected ? 1 : 0;
      list.push_back(std::move(d));
    }
  }
};

// SetUp writes the folders first, then points the environment at them, then drops cached state. A
// derived fixture must call it before Python or Product, which build their paths from `dir` and
// `installed`.
class ProfileStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = vxtest::makeTempDir("pstore");
    user = dir + "user";
    installed = dir + "installed";
    const std::string res = dir + "VarnixScan.framework/Contents/Resources";
    // The unit values are points per unit: an inch is 72, so a centimeter is 72 / 2.54 =
    // 28.3464...
    Python("os.makedirs('" + res + "/en.lproj', exist_ok=True)\n"
           "os.makedirs('" + user + "', exist_ok=True)\n"
           "os.makedirs('" + installed + "', exist_ok=True)\n"
           "os.makedirs('" + dir + "bundles', exist_ok=True)\n"
           "plistlib.dump({'Default Language': 'English', 'pixels/inch': 'pixels/inch', 'pixels/cm': 'pixels/cm'},"
           " open('" + res + "/en.lproj/Localizable.strings', 'wb'))\n"
           "plistlib.dump({'iso-a4': 'A4', 'na-letter': 'US Letter'}, open('" + res +
           "/en.lproj/PaperSizes.strings', 'wb'))\n"
           "plistlib.dump({'ZQProfileIconNames': ['Profile_Pictures'], 'ZQProfileSizeUnitsList': {'Inches': 72.0,"
           " 'points': 1.0, 'Centimeters': 28.346456692913385}}, open('" + res + "/ProfileInfo.plist', 'wb'))\n");
    setenv(vxplat::kFrameworkBundleVariable, (dir + "VarnixScan.framework").c_str(), 1);
    // Two folders joined by a colon, the user's first. Product writes only to the installed one,
    // while LiveFile looks in the user's, so the two stay apart.
    setenv(kDevicesPathVariable, (user + ":" + installed).c_str(), 1);
    setenv("VARNIX_BUNDLE_PATH", (dir + "bundles").c_str(), 1);
    // LC_ALL and LC_MESSAGES take precedence over LANG, so they are cleared to let the English
    // setting below decide.
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    setenv("LANG", "en_US.UTF-8", 1);
    SetScanners({{0x0a42, "ZQ Lumora 42", true}, {0x0b42, "ZQ Lumora 43", false}});
    SetProductNotificationPoster([](const std::string&, const OptValue&) {});
    // The resets come after the files and variables are in place, so nothing kept from an earlier
    // test's folder can answer for this one.
    ZQProfileStrings::ResetForTests();
    KJProductLoader::ResetForTests();
  }
  // The environment and the replaced detection belong to the whole process, so they are undone
  // here rather than left for the next test.
  void TearDown() override {
    unsetenv(vxplat::kFrameworkBundleVariable);
    unsetenv(kDevicesPathVariable);
    unsetenv("VARNIX_BUNDLE_PATH");
    unsetenv("LANG");
    SetProductNotificationPoster(nullptr);
    ScannerInfo::ResetForTests();
    ZQProfileStrings::ResetForTests();
    KJProductLoader::ResetForTests();
  }
  static void SetScanners(std::vector<Scanner> scanners) {
    // The list is captured by value, so the factory can build a new detection after the caller's
    // temporary has gone.
    ScannerInfo::ResetForTests([scanners] { return std::make_unique<FixedDetection>(scanners); });
  }
  // Each call overwrites the same script, and a nonzero exit fails the test with the script's
  // body. A fatal assertion leaves only this function, so the caller still carries on after a
  // failed script.
  void Python(const std::string& body, std::string* out = nullptr) {
    vxtest::writeFile(dir + "w.py", "import plistlib, os, sys\n" + body);
    ASSERT_EQ(vxtest::runCommand("/usr/bin/python3 '" + dir + "w.py'", out), 0) << body;
  }
  // The installed bundle "<name>.kJProduct" of product 0a42 whose profiles
  // container holds the Python expression `container` (a dict's items),
  // with a factory copy holding `factory` as its profiles.
  void Product(const std::string& container, const std::string& factory = "{}",
               const std::string& name = "ZQ Lumora 42", const std::string& pid = "0a42") {
    const std::string b = installed + "/" + name + ".kJProduct/Contents";
    // `container` is placed between braces here and so comes without its own, as in
    // "'LastProfileID': 7", whereas `factory` is a complete dict such as "{}".
    Python("os.makedirs('" + b + "', exist_ok=True)\n"
           "plistlib.dump({'kJDevicePID': '" + pid + "', 'CFBundleName': '" + name +
           "', 'kJDeviceCapabilities': {'duplexADFSupported': True},"
           " 'kJDeviceExtras': {'Profiles': {" + container + "}}}, open('" + b + "/Info.plist', 'wb'))\n"
           "plistlib.dump({'kJDevicePID': '" + pid + "', 'kJDeviceExtras': {'Profiles': {'Profiles': " + factory +
           "}}}, open('" + b + "/DefaultInfo.plist', 'wb'))\n");
  }
  // The live file a save writes: the user's copy of the bundle.
  std::string LiveFile(const std::string& name = "ZQ Lumora 42") const {
    return user + "/" + name + ".kJProduct/Contents/Info.plist";
  }
  // A Python expression over the saved profiles container `c`, read back
  // by plistlib.
  std::string Saved(const std::string& expression, const std::string& name = "ZQ Lumora 42") {
    // Without a saved file the script cannot open it, exits with an error and fails the test
    // through Python. The newline that print adds is stripped, so results compare as plain text
    // such as "4".
    std::string out;
    Python("d = plistlib.load(open('" + LiveFile(name) + "', 'rb'))\n"
           "c = d['kJDeviceExtras']['Profiles']\nprint(" + expression + ")\n", &out);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  // A store with product 0a42 selected.
  std::unique_ptr<ZQProfileDictionary> Store() {
    // Passing false admits scanners that are not connected. A null store is returned as it is, so
    // callers must check.
    std::unique_ptr<ZQProfileDictionary> s = ZQProfileDictionary::initWithOnlyConnectedScanners(false);
    if (s) s->setSelectedScannerName(std::string("0x0a42"));
    return s;
  }
  // `dir` ends with a slash, as paths are made by plain joining; `user` and `installed` do not.
  std::string dir, user, installed;
};

}  // namespace profiletest
