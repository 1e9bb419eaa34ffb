/*
 * Checks that the bundle catalog skips roots and bundles it must not use, keeps serving the good
 * ones, and reads the disk once per process. The first two tests spoil a root or an Info.plist
 * with a shell command, then look at what is still found and at the reason in the access log. The
 * last one watches the folders through inotify while it goes through a host's start-up. Catalog,
 * connector and log are process-wide, so the fixture resets them before a test.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "device/access/AccessLog.h"
#include "device/access/BundleCatalog.h"
#include "device/access/ScannerDetection.h"
#include "device/access/TavroConnect.h"
#include "tests/device/access/AccessFixture.h"

using namespace vxtest;

namespace {

class CatalogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("VARNIX_ATTACHED_PIDS");
    ICATavroConnect::ResetForTests();
    // The catalog keeps what it has read for the life of the process, so without this a test could
    // be answered from the one before.
    vxdev::BundleCatalog::ResetForTests();
    vxdev::ClearAccessLog();
  }
  void TearDown() override { ICATavroConnect::ResetForTests(); }
  // Both texts must stand in the same log line; with b left out, a alone decides.
  bool Logged(const std::string& a, const std::string& b = {}) {
    for (const auto& line : vxdev::RecentAccessLog())
      if (line.find(a) != std::string::npos && line.find(b) != std::string::npos) return true;
    return false;
  }
  bool Lists(unsigned short pid) {
    ScannerDetection d;
    return d.TavroLibFromPID(pid) != nullptr;
  }
};

TEST_F(CatalogTest, RootsOthersCanChangeOrThatAreNoFolderAreSkipped) {
  struct Case {
    const char* what;
    const char* make;  // shell, in the case's folder; the root is "r"
    const char* reason;
  };
  const Case cases[] = {
      {"mode 0777", "chmod 0777 r", "is group- or world-writable (mode 0777)"},
      {"mode 1777", "chmod 1777 r", "is group- or world-writable (mode 1777)"},
      {"mode 0775", "chmod 0775 r", "is group- or world-writable (mode 0775)"},
      {"another user's", "chown nobody r", "belongs to another user (uid 65534)"},
      {"missing", "rm -r r", "does not exist"},
      {"a file", "rm -r r && touch r", "is not a folder"},
      {"a link", "mv r elsewhere && ln -s elsewhere r", "is a link"},
  };
  for (const Case& c : cases) {
    const std::string dir = makeTempDir("roots"), root = dir + "r";
    ASSERT_EQ(mkdir(root.c_str(), 0755), 0);
    // The bad root holds a good copy of the simulated scanner, so a root that was not skipped
    // would show as a second path for 0x2505 below.
    CopyBuiltBundle("ZQSimScanner.bundle", root + "/ZQSimScanner.bundle");
    ASSERT_EQ(runCommand("cd '" + dir + "' && " + c.make), 0) << c.what;
    SetRoots(root + ":" + kBuildRoot);
    vxdev::ClearAccessLog();
    EXPECT_EQ(vxdev::BundleCatalog::Get()->Find(root, "ZQSimScanner.bundle"), nullptr) << c.what;
    EXPECT_TRUE(Logged("Bundle root skipped: " + root + " " + c.reason)) << c.what;
    // The root of the build still serves.
    ScannerDetection d;
    EXPECT_EQ(d.BundlePathsFromPID(0x2505), std::vector<std::string>{kBuildRoot + "/ZQSimScanner.bundle"}) << c.what;
    vxdev::LoadedBundle loaded;
    EXPECT_FALSE(loaded.Load(root + "/ZQSimScanner.bundle", vxdev::DeviceBundleKind(0x2505))) << c.what;
  }
}

TEST_F(CatalogTest, BadInfoPlistSkipsOnlyThatBundle) {
  const std::string root = makeTempDir("info");
  SetRoots(root);
  struct Case {
    const char* name;
    const char* make;  // shell, in the bundle's Contents folder
    const char* reason;
  };
  // The pad alone has 1 << 20 = 1048576 characters, so with the XML round it the file passes the
  // limit. A plain open of the fifo for reading would block for want of a writer, so its kind has
  // to be known before it is read.
  const Case cases[] = {
      {"Malformed", "printf '<plist><dict><key>CFBundleExecutable' > Info.plist", "is not a readable property list"},
      {"Oversized",
       "python3 -c \"import plistlib; plistlib.dump({'CFBundleExecutable': 'X', 'Pad': 'x' * (1 << 20)},"
       " open('Info.plist', 'wb'))\"",
       "is larger than 1048576 bytes"},
      {"Array", "python3 -c \"import plistlib; plistlib.dump(['CFBundleExecutable'], open('Info.plist', 'wb'))\"",
       "is not a dictionary"},
      {"Fifo", "rm Info.plist && mkfifo Info.plist", "is not a regular file"},
      {"Link", "mv Info.plist Real.plist && ln -s Real.plist Info.plist", "is a link"},
      {"Writable", "chmod 0666 Info.plist", "is group- or world-writable"},
      {"Missing", "rm Info.plist", "does not exist"},
  };
  // The broken bundles take the ids 0x3000 to 0x3006, one apiece, so they do not compete for the
  // same device.
  unsigned pid = 0x3000;
  for (const Case& c : cases) {
    const std::string bundle = root + c.name;
    WriteBundle(root, c.name, "zqTL",
                "[{'pid': " + std::to_string(pid++) + ", 'ModelName': 'ZQ Lumora B', 'ModelNumber': 'B'}]");
    ASSERT_EQ(runCommand("cd '" + bundle + ".bundle/Contents' && " + c.make), 0) << c.name;
  }
  WriteBundle(root, "Good", "zqTL", "[{'pid': 0x2905, 'ModelName': 'ZQ Lumora G', 'ModelNumber': 'G'}]");
  CopyBuiltBundle("ZQBmpDevice.bundle", root + "ZQBmpDevice.bundle");
  ScannerDetection d;
  EXPECT_NE(d.TavroLibFromPID(0x2905), nullptr);
  // Good and ZQBmpDevice are the two; the seven broken bundles add nothing.
  ASSERT_EQ(d.GetInstalledDevices().size(), 2u);
  EXPECT_EQ(ICATavroConnect::Instance()->InitializeScannerFromPID(0xFFFF), 1) << "the others still load";
  for (const Case& c : cases)
    EXPECT_TRUE(Logged("Bundle skipped: " + root + c.name + ".bundle/Contents/Info.plist " + c.reason)) << c.name;
}

// Counts how often files of the watched folders are opened, and how often
// the folders themselves are listed.
class OpenCounter {
 public:
  // Non-blocking, so the read in Take fails once the queue is empty and ends the loop instead of
  // waiting.
  OpenCounter() : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
  ~OpenCounter() { close(fd_); }
  void Watch(const std::string& folder) {
    // inotify folds an event into the last unread one when the two are equal, so the several
    // directory reads of one listing count once. The open and close events keep two listings, or
    // two opens of one file, apart; closes themselves are not counted.
    int wd = inotify_add_watch(fd_, folder.c_str(), IN_OPEN | IN_ACCESS | IN_CLOSE_NOWRITE);
    ASSERT_GE(wd, 0) << folder;
    // Events carry the watch descriptor and not the folder's name, so Take looks the name up here.
    folders_[wd] = folder;
  }
  // Drains the events: "folder/name" opened → count; "folder/" listed → count.
  std::map<std::string, int> Take() {
    std::map<std::string, int> counts;
    alignas(inotify_event) char buffer[1 << 16];
    ssize_t n;
    while ((n = read(fd_, buffer, sizeof buffer)) > 0) {
      for (char* p = buffer; p < buffer + n;) {
        auto* e = reinterpret_cast<inotify_event*>(p);
        std::string name = e->len ? e->name : "";
        // An event with a name concerns an entry of the watched folder, one without a name the
        // folder itself.
        if ((e->mask & IN_OPEN) && !name.empty()) ++counts[folders_[e->wd] + "/" + name];
        if ((e->mask & IN_ACCESS) && (e->mask & IN_ISDIR) && name.empty()) ++counts[folders_[e->wd] + "/"];
        // Records vary in length: the header is followed by len bytes of padded name, 0 when there
        // is no name.
        p += sizeof(inotify_event) + e->len;
      }
    }
    return counts;
  }

 private:
  int fd_;
  std::map<int, std::string> folders_;
};

TEST_F(CatalogTest, StartUpListsTheRootAndReadsEachPropertyListOnce) {
  const std::string root = makeTempDir("once") + "root";
  ASSERT_EQ(mkdir(root.c_str(), 0755), 0);
  for (const char* name : {"ZQBmpDevice.bundle", "ZQSimScanner.bundle", "zqAccess.bundle"})
    CopyBuiltBundle(name, root + "/" + name);
  SetRoots(root);
  setenv("VARNIX_ATTACHED_PIDS", "0x2505", 1);
  // Watching starts after the copies are made, so the copying adds nothing to the counts.
  OpenCounter counter;
  counter.Watch(root);
  for (const char* name : {"ZQBmpDevice.bundle", "ZQSimScanner.bundle", "zqAccess.bundle"}) {
    counter.Watch(root + "/" + name + "/Contents");
    counter.Watch(root + "/" + name + "/Contents/Resources");
  }

  // What a host does at start-up: list the scanners, connect one (which
  // detects again for its names), ask the device layer again.
  ICATavroConnect* c = ICATavroConnect::Instance();
  {
    ScannerDetection first;
    ASSERT_EQ(first.GetInstalledDevices().size(), 2u);
  }
  ASSERT_EQ(c->InitializeScannerFromPID(0xFFFF), 1) << c->LastFailure();
  ASSERT_EQ(c->InitializeScannerFromPID(0x2505), 1) << c->LastFailure();
  ScannerDetection again;
  EXPECT_EQ(again.GetInstalledDevices().size(), 2u);

  std::map<std::string, int> counts = counter.Take();
  for (const char* name : {"ZQBmpDevice.bundle", "ZQSimScanner.bundle", "zqAccess.bundle"}) {
    // A file that was not opened reads as 0 from the map, so a list that was passed over fails
    // here just as one read twice does.
    EXPECT_EQ(counts[root + "/" + name + "/Contents/Info.plist"], 1) << name;
    EXPECT_EQ(counts[root + "/" + name + "/Contents/Resources/Tavro.plist"], 1) << name;
  }
  EXPECT_EQ(counts[root + "/"], 1) << "the root is listed once";
  // A bundle put in later is not looked for again in this process.
  CopyBuiltBundle("ZQBmpDevice.bundle", root + "/Later.bundle");
  ScannerDetection later;
  EXPECT_EQ(later.GetInstalledDevices().size(), 2u);
  unsetenv("VARNIX_ATTACHED_PIDS");
}

}  // namespace
