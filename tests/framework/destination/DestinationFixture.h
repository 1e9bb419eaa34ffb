// The fixture of the destination tests: a framework bundle (the real
// "Localizable" table and "DestinationPrototypes", a "DestinationInfo"
// whose search paths are a user's place and an installed place, small
// pictures drawn by PIL), a destination bundle whose files Python's
// plistlib writes and reads back, a home folder, and a workspace table in
// place of the desktop.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "framework/destination/ZQDestinationBindings.h"
#include "framework/destination/ZQDestinationBundle.h"
#include "framework/destination/ZQDestinationDictionary.h"
#include "framework/destination/ZQDestinationStrings.h"
#include "framework/support/KJProductLoader.h"
#include "framework/profile/ZQProfileStrings.h"
#include "framework/support/ZQDictionaryExtensions.h"
#include "platform/Bundle.h"
#include "platform/Workspace.h"
#include "tests/support/TestEnv.h"

namespace desttest {

using vxplat::PlistValue;

class DestinationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = vxtest::makeTempDir("dest");
    home = dir + "home";
    res = dir + "VarnixScan.framework/Contents/Resources";
    user = dir + "user/Destinations.bundle";
    installed = dir + "installed/Destinations.bundle";
    const std::string src = vxtest::sourceDir() + "/framework/Resources";
    // Destination_Unknown is 32 × 32, so its own size differs from a cell's.
    Python("from PIL import Image\nimport shutil\n"
           "os.makedirs('" + res + "/en.lproj', exist_ok=True)\n"
           "for d in ['Documents', 'Pictures', 'Desktop']: os.makedirs('" + home + "/' + d, exist_ok=True)\n"
           "shutil.copy('" + src + "/en.lproj/Localizable.strings', '" + res + "/en.lproj/')\n"
           "shutil.copy('" + src + "/DestinationPrototypes.plist', '" + res + "/')\n"
           "Image.new('RGBA', (32, 32), (200, 0, 0, 255)).save('" + res + "/Destination_Unknown.png')\n"
           "Image.new('RGBA', (48, 48), (0, 0, 200, 255)).save('" + res + "/PrintFaxPref.png')\n"
           "Image.new('RGBA', (64, 64), (0, 200, 0, 255)).save('" + res + "/Folder_Documents.png')\n"
           "Image.new('RGBA', (64, 64), (200, 200, 0, 255)).save('" + res + "/App_Preview.png')\n"
           "Image.new('RGBA', (16, 16), (0, 0, 0, 255)).save('" + res + "/Locked.png')\n"
           "Image.new('RGBA', (40, 40), (90, 90, 90, 255)).save('" + res + "/ShortcutArrow128.png')\n"
           "Image.new('RGB', (64, 64), (10, 120, 10)).save('" + res + "/Profile_Pictures.tif')\n");
    Info("['" + user + "', '" + installed + "']");
    setenv(vxplat::kFrameworkBundleVariable, (dir + "VarnixScan.framework").c_str(), 1);
    oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", home.c_str(), 1);
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    setenv("LANG", "en_US.UTF-8", 1);
    table.applications = {{"Preview", dir + "apps/Preview"}};
    table.pictures = {{home + "/Documents", "Folder_Documents"}, {dir + "apps/Preview", "App_Preview"}};
    Python("os.makedirs('" + dir + "apps', exist_ok=True)\nopen('" + dir + "apps/Preview', 'w').write('')\n");
    vxplat::SetWorkspaceForTests(table);
    ZQDestinationStrings::ResetForTests();
    ZQProfileStrings::ResetForTests();
  }
  void TearDown() override {
    vxplat::SetWorkspaceForTests(std::nullopt);
    unsetenv(vxplat::kFrameworkBundleVariable);
    setenv("HOME", oldHome.c_str(), 1);
    unsetenv("LANG");
    ZQDestinationStrings::ResetForTests();
    ZQProfileStrings::ResetForTests();
  }
  void Python(const std::string& body, std::string* out = nullptr) {
    vxtest::writeFile(dir + "w.py", "import plistlib, os, sys\n" + body);
    ASSERT_EQ(vxtest::runCommand("/usr/bin/python3 '" + dir + "w.py'", out), 0) << body;
  }
  // "DestinationInfo" with the Python list `paths` and the two file names.
  void Info(const std::string& paths, bool withFileName = true) {
    Python("d = {'ZQScanDestinationSearchPaths': " + paths + ", 'ZQScanDefaultDestinationName': 'Factory.plist'}\n" +
           (withFileName ? "d['ZQScanDestinationName'] = 'Live.plist'\n" : "") +
           "plistlib.dump(d, open('" + res + "/DestinationInfo.plist', 'wb'))\n");
  }
  // The destination bundle at `bundle` with the destinations file holding
  // the Python dict `live` (and the factory copy `factory`).
  void Destinations(const std::string& live, const std::string& factory = "{}", const std::string& bundle = "") {
    const std::string b = bundle.empty() ? user : bundle;
    Python("os.makedirs('" + b + "/Contents/Resources/en.lproj', exist_ok=True)\n"
           "plistlib.dump(" + live + ", open('" + b + "/Contents/Live.plist', 'wb'))\n"
           "plistlib.dump(" + factory + ", open('" + b + "/Contents/Factory.plist', 'wb'))\n"
           "plistlib.dump({'Printer Destination': 'Imprimante', 'Scanned Document': 'Scanned Document'},"
           " open('" + b + "/Contents/Resources/en.lproj/InfoPlist.strings', 'wb'))\n");
  }
  // A Python expression over the destinations file `d`, read back by
  // plistlib.
  std::string Saved(const std::string& expression, const std::string& bundle = "") {
    std::string out;
    Python("d = plistlib.load(open('" + (bundle.empty() ? user : bundle) + "/Contents/Live.plist', 'rb'))\n"
           "print(" + expression + ")\n", &out);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  std::string LiveFile() const { return user + "/Contents/Live.plist"; }
  static std::string Mtime(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return "none";
    return std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + "/" +
           std::to_string(st.st_ino);
  }
  // A destination dictionary as parsed from the Python dict `text`.
  PlistValue Parse(const std::string& text) {
    Python("plistlib.dump(" + text + ", open('" + dir + "p.plist', 'wb'))\n");
    PlistValue v;
    EXPECT_TRUE(vxplat::ReadPropertyListFile(dir + "p.plist", v));
    return v;
  }

  std::string dir, home, res, user, installed, oldHome;
  vxplat::WorkspaceTable table;
};

// Four destinations of the four types; F_0002 is locked.
inline const char* kFourDestinations =
    "{'ZQSDDestinations': {"
    "'A_0001': {'ZQSDType': 'Application', 'ZQSDDisplayName': 'Viewer', 'ZQSDApplicationPath': 'Preview'},"
    "'F_0002': {'ZQSDType': 'Finder', 'ZQSDDisplayName': 'Pictures Folder', 'dstLocked': True,"
    " 'ZQSDSaveToFileConfigData': {'ZQSDFilePath': '~/Pictures', 'ZQSDFileNamePrefix': 'Scan'}, 'Extra': 1},"
    "'M_0003': {'ZQSDType': 'Mail', 'ZQSDDisplayName': 'Mail it'},"
    "'P_0004': {'ZQSDType': 'Print', 'ZQSDDisplayName': 'Printer Destination'}},"
    " 'Next_Destination_Index': 4, 'currentDestination': 'A_0001'}";

}  // namespace desttest
