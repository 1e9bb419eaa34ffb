/*
 * Checks which bundles the device layer loads, which it refuses and why, and that planted code
 * does not run. Tests copy built bundles into temporary roots, spoil something, load through the
 * ICATavroConnect singleton or directly through LoadedBundle, and compare the result with the
 * access log or the failure text. Foreign code betrays itself by a marker file that its
 * constructor writes, so the absence of that file is the evidence. Connector, log and environment
 * are process-wide, and the fixture sets them up anew. Some tests hand files to nobody, which
 * needs root.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <cwchar>
#include <thread>

#include "device/access/AccessLog.h"
#include "device/access/ScannerDetection.h"
#include "device/access/TavroConnect.h"
#include "tests/device/access/AccessFixture.h"
#include "tests/support/PlistBytes.h"

using namespace vxtest;

namespace {

class LoadingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetRoots(kBuildRoot);
    unsetenv("VARNIX_BMP_FILE");
    unsetenv("VARNIX_AIO_DEVICE");
    ICATavroConnect::ResetForTests();
    vxdev::ClearAccessLog();
    // This is a path and not yet a file: the file appears when the constructor of the foreign
    // object runs, which happens at load time, before an entry point is looked up.
    marker = makeTempDir("marker") + "foreign-code-ran";
    setenv("VX_FOREIGN_MARKER", marker.c_str(), 1);
  }
  void TearDown() override {
    ICATavroConnect::ResetForTests();
    unsetenv("VX_FOREIGN_MARKER");
  }
  bool ForeignCodeRan() const { return access(marker.c_str(), F_OK) == 0; }
  std::string marker;
  bool Logged(const std::string& text) {
    for (const auto& line : vxdev::RecentAccessLog())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  // A copy of the pseudo-device bundle at `dest`.
  void CopyBmpBundle(const std::string& dest) {
    ASSERT_EQ(runCommand("cp -r '" + kBuildRoot + "/ZQBmpDevice.bundle' '" + dest + "'"), 0);
  }
};

TEST_F(LoadingTest, LoadsByProductIdAndByPath) {
  ICATavroConnect* c = ICATavroConnect::Instance();
  EXPECT_EQ(c->GetInterfaceTable(), nullptr);
  ASSERT_EQ(c->InitializeScannerFromPID(0xFFFF), 1);
  TavroInterfaceTable* t = c->GetInterfaceTable();
  ASSERT_NE(t, nullptr);
  EXPECT_NE(t->entry[TAVRO_IF_SCANNER], nullptr);
  EXPECT_NE(t->entry[TAVRO_IF_RES_CCD], nullptr);
  // An interface the bundle lacks is a null entry, so callers must test an entry before using it.
  EXPECT_EQ(t->entry[TAVRO_IF_XPA], nullptr);
  _SCAN_DEV_INFO info{};
  EXPECT_EQ(c->GetScanDevInfo(info), 1);
  EXPECT_STREQ(info.name, L"ZQ Lumora BMP Driver");
  EXPECT_STREQ(info.family, L"Lumora 65535");
  EXPECT_STREQ(info.modelNumber, L"BMPDEV01");
  EXPECT_EQ(info.productId, 0xFFFFu);
  EXPECT_EQ(info.ioType, 6u);
  char folder[256];
  c->GetSupportFolder(folder);
  EXPECT_EQ(std::string(folder), kBuildRoot + "/ZQBmpDevice.bundle/Contents/Resources/");

  // The singleton holds one connection: this load takes the place of the pseudo device, and table
  // and texts now come from the simulated scanner.
  ASSERT_EQ(c->InitializeScannerFromPath(0x2505, (kBuildRoot + "/ZQSimScanner.bundle").c_str()), 1);
  c->GetScanDevInfo(info);
  EXPECT_STREQ(info.name, L"ZQ Lumora Simulated Scanner");
  EXPECT_NE(c->GetInterfaceTable()->entry[TAVRO_IF_HW_PROPERTY], nullptr);

  EXPECT_EQ(c->InitializeScannerFromPID(0), 0);
  EXPECT_EQ(c->InitializeScannerFromPath(0, (kBuildRoot + "/ZQSimScanner.bundle").c_str()), 0);
  EXPECT_TRUE(Logged("product id 0 is never connected"));
  EXPECT_EQ(c->InitializeScannerFromPID(0x1505), 0) << "no installed device";
}

TEST_F(LoadingTest, RefusesBundlesAgainstTheLoadingRules) {
  std::string outside = makeTempDir("outside");
  std::string root = makeTempDir("root");
  SetRoots(root + ":" + kBuildRoot);
  CopyBmpBundle(outside + "ZQBmpDevice.bundle");
  ICATavroConnect* c = ICATavroConnect::Instance();

  EXPECT_EQ(c->InitializeScannerFromPath(0xFFFF, (outside + "ZQBmpDevice.bundle").c_str()), 0);
  EXPECT_TRUE(Logged("outside the configured bundle roots"));

  // The link sits inside the root but its target does not; a check of the path as spelled would
  // let it through.
  ASSERT_EQ(symlink((outside + "ZQBmpDevice.bundle").c_str(), (root + "Linked.bundle").c_str()), 0);
  EXPECT_EQ(c->InitializeScannerFromPath(0xFFFF, (root + "Linked.bundle").c_str()), 0) << "symlink out of the root";

  CopyBmpBundle(root + "Inner.bundle");
  ASSERT_EQ(unlink((root + "Inner.bundle/Contents/Linux/ZQBmpDevice.so").c_str()), 0);
  ASSERT_EQ(symlink((outside + "ZQBmpDevice.bundle/Contents/Linux/ZQBmpDevice.so").c_str(),
                    (root + "Inner.bundle/Contents/Linux/ZQBmpDevice.so").c_str()), 0);
  vxdev::ClearAccessLog();
  EXPECT_EQ(c->InitializeScannerFromPath(0xFFFF, (root + "Inner.bundle").c_str()), 0);
  EXPECT_TRUE(Logged(root + "Inner.bundle/Contents/Linux/ZQBmpDevice.so is a link"));

  CopyBmpBundle(root + "Writable.bundle");
  ASSERT_EQ(c->InitializeScannerFromPath(0xFFFF, (root + "Writable.bundle").c_str()), 1) << "a clean copy loads";
  // Three places times two mode bits make six refusals. The load above shows that the copy is
  // good, and the mode is put back after each try, so a refusal comes from the one bit just set.
  for (const char* item : {"/Contents/Linux/ZQBmpDevice.so", "/Contents/Linux", ""}) {
    std::string p = root + "Writable.bundle" + item;
    struct stat st {};
    ASSERT_EQ(stat(p.c_str(), &st), 0);
    for (mode_t bit : {S_IWGRP, S_IWOTH}) {
      chmod(p.c_str(), st.st_mode | bit);
      vxdev::ClearAccessLog();
      EXPECT_EQ(c->InitializeScannerFromPath(0xFFFF, (root + "Writable.bundle").c_str()), 0) << p;
      EXPECT_TRUE(Logged("group- or world-writable")) << p;
      chmod(p.c_str(), st.st_mode);
    }
  }
  // The copy loaded once above, so this also shows that a refused load drops the connection made
  // before it.
  EXPECT_EQ(c->GetInterfaceTable(), nullptr) << "a refused load leaves no table";
}

TEST_F(LoadingTest, ReloadKeepsABundleHeldByAModel) {
  ICATavroConnect* c = ICATavroConnect::Instance();
  ASSERT_EQ(c->InitializeScannerFromPID(0xFFFF), 1);
  // This reference keeps the old bundle mapped: the table's pointers and the code behind them
  // belong to it, and the next load makes the connector let go of its own.
  auto held = c->AcquireConnection();
  ASSERT_EQ(c->InitializeScannerFromPath(0x2505, (kBuildRoot + "/ZQSimScanner.bundle").c_str()), 1);
  // The old table still works: its bundle stays loaded while held.
  auto* scanner = static_cast<TavroInterface*>(held->table.entry[TAVRO_IF_SCANNER]);
  auto* vt = static_cast<const TavroScannerVtbl*>(scanner->vtbl);
  uint32_t handle = 0, status = 99;
  EXPECT_EQ(vt->Open(scanner, L"dev", 6, &handle, &status), 0);
  uint8_t caps[TAVRO_SCANNER_CAPS_SIZE];
  EXPECT_EQ(vt->GetCapabilities(scanner, handle, caps, sizeof caps, &status), 0);
  // The capabilities begin with the model number, which tells that the pseudo device answers and
  // not the scanner loaded after it.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(caps)), "BMPDEV01");
  EXPECT_EQ(vt->Close(scanner, handle, &status), 0);
  // Released after Close; scanner and vt belong to the held bundle and must not be used from here
  // on.
  held.reset();
}

TEST_F(LoadingTest, AllInOneDiscoveryCopiesWithBounds) {
  {
    CAiOTavroDevice none;
    TavroDeviceID id;
    EXPECT_EQ(none.GetAiOTavroDevice(&id), 0);
  }
  std::string longName(2000, 'n');
  setenv("VARNIX_AIO_DEVICE", longName.c_str(), 1);
  setenv("VARNIX_AIO_FAMILY", "Lumora 9000", 1);
  CAiOTavroDevice aio;
  TavroDeviceID id;
  ASSERT_EQ(aio.GetAiOTavroDevice(&id), 1);
  EXPECT_STREQ(id.text, "Lumora 9000");
  // Of the 2000 characters 511 remain, which makes 512 with the terminator.
  EXPECT_EQ(std::strlen(id.text + TAVRO_DEVICEID_NAME_OFFSET), 511u);
  // Connecting the all-in-one bundle by path takes the identifier's texts.
  ICATavroConnect* c = ICATavroConnect::Instance();
  std::string aioPath = kBuildRoot + "/ZQAiOScan.bundle";
  EXPECT_EQ(c->InitializeScannerFromPath(0x4211, aioPath.c_str()), 0) << "no all-in-one bundle is built";
  // The simulated bundle is listed for 0x2505 and not for 0x4211, yet with a text given it loads
  // under that id, and the text becomes the family.
  ASSERT_EQ(c->InitializeScannerFromPathAndData(0x4211, (kBuildRoot + "/ZQSimScanner.bundle").c_str(), "ZQ AiO 1"), 1);
  _SCAN_DEV_INFO info{};
  c->GetScanDevInfo(info);
  EXPECT_STREQ(info.name, L"AiODevice");
  EXPECT_STREQ(info.family, L"ZQ AiO 1");
  EXPECT_EQ(info.productId, 0x4211u);
  unsetenv("VARNIX_AIO_FAMILY");
}

TEST_F(LoadingTest, SwapsBetweenCheckAndLoadNeverRunForeignCode) {
  // Another user swaps the bundle, and inside it the executable, for their
  // own while the loader works; the loader must load the checked file or
  // nothing.
  const std::string root = makeTempDir("race");
  SetRoots(root);
  const std::string good = root + "ZQBmpDevice.bundle", evil = root + "Evil.bundle";
  CopyBmpBundle(good);
  // Code that is really unmapped between rounds, so each load maps a file.
  ASSERT_EQ(runCommand("cp '" VX_TEST_PLAIN_OBJECT "' '" + good + "/Contents/Linux/ZQBmpDevice.so'"), 0);
  CopyBmpBundle(evil);
  PlantForeignObject(evil + "/Contents/Linux/ZQBmpDevice.so");
  // Both folders get a Spare.so because the thread swaps by path: whichever folder stands at good,
  // both names exist and the exchange can succeed.
  PlantForeignObject(evil + "/Contents/Linux/Spare.so");
  PlantForeignObject(good + "/Contents/Linux/Spare.so");
  GiveToNobody(evil);
  // Owned by nobody inside a folder that keeps its owner, so the inner swap changes the file while
  // the folder round it still looks right.
  GiveToNobody(good + "/Contents/Linux/Spare.so");
  const std::string exe = good + "/Contents/Linux/ZQBmpDevice.so", spare = good + "/Contents/Linux/Spare.so";
  // The two exchanges cancel out and show that the file system supports RENAME_EXCHANGE; without
  // it the thread would swap nothing and the test would pass without testing.
  ASSERT_EQ(renameat2(AT_FDCWD, good.c_str(), AT_FDCWD, evil.c_str(), RENAME_EXCHANGE), 0) << strerror(errno);
  ASSERT_EQ(renameat2(AT_FDCWD, good.c_str(), AT_FDCWD, evil.c_str(), RENAME_EXCHANGE), 0);

  std::atomic<bool> stop{false};
  std::atomic<long> swaps{0};
  std::thread attacker([&] {
    while (!stop.load()) {
      // The exchange trades two names in one step, so neither path is missing in between and what
      // stands there can change between the loader's check and its load. The second exchange goes
      // through good, so it acts inside whichever folder is there at that moment.
      renameat2(AT_FDCWD, good.c_str(), AT_FDCWD, evil.c_str(), RENAME_EXCHANGE);
      renameat2(AT_FDCWD, exe.c_str(), AT_FDCWD, spare.c_str(), RENAME_EXCHANGE);
      ++swaps;
    }
  });
  int loaded = 0;
  for (int round = 0; round < 2000; ++round) {
    // A new object per round, so the code of the round before can be unmapped and the file is
    // mapped again.
    vxdev::LoadedBundle bundle;
    // The loads are counted for the message and not asserted: a load that meets a swapped path may
    // rightly fail.
    if (bundle.Load(good, vxdev::DeviceBundleKind(0xFFFF))) ++loaded;
  }
  stop = true;
  // The thread must have ended before the marker is judged and the names are put back, or a late
  // swap could undo that.
  attacker.join();
  EXPECT_FALSE(ForeignCodeRan()) << "foreign code ran after " << swaps.load() << " swaps (" << loaded << " loads)";

  // Put back in order, the real bundle loads.
  struct stat st {};
  // An odd number of exchanges leaves the foreign folder at good, which shows in an owner other
  // than 0. The folder is put back first, because exe and spare are paths that run through it.
  if (stat(good.c_str(), &st) == 0 && st.st_uid != 0)
    renameat2(AT_FDCWD, good.c_str(), AT_FDCWD, evil.c_str(), RENAME_EXCHANGE);
  if (stat(exe.c_str(), &st) == 0 && st.st_uid != 0)
    renameat2(AT_FDCWD, exe.c_str(), AT_FDCWD, spare.c_str(), RENAME_EXCHANGE);
  vxdev::LoadedBundle bundle;
  EXPECT_TRUE(bundle.Load(good, vxdev::DeviceBundleKind(0xFFFF)));
  EXPECT_FALSE(ForeignCodeRan());
}

TEST_F(LoadingTest, HostileCandidatesDoNotBlockTheRealBundle) {
  // An earlier root holds bundles that claim the pseudo device and the bus
  // access: one of another user that sorts first, same-named ones of
  // another user, one of root whose code lacks the entry points and one
  // whose Info.plist is broken.
  const std::string early = makeTempDir("early");
  CopyBmpBundle(early + "AAA.bundle");
  PlantForeignObject(early + "AAA.bundle/Contents/Linux/ZQBmpDevice.so");
  GiveToNobody(early + "AAA.bundle");
  CopyBmpBundle(early + "ZQBmpDevice.bundle");
  PlantForeignObject(early + "ZQBmpDevice.bundle/Contents/Linux/ZQBmpDevice.so");
  GiveToNobody(early + "ZQBmpDevice.bundle");
  CopyBuiltBundle("zqAccess.bundle", early + "zqAccess.bundle");
  PlantForeignObject(early + "zqAccess.bundle/Contents/Linux/zqAccess.so");
  GiveToNobody(early + "zqAccess.bundle");
  CopyBmpBundle(early + "AAB.bundle");
  // Genuine code, but that of the bus access: this candidate passes the owner check and fails for
  // want of OpenMacTavro.
  ASSERT_EQ(runCommand("cp '" + kBuildRoot + "/zqAccess.bundle/Contents/Linux/zqAccess.so' '" + early +
                       "AAB.bundle/Contents/Linux/ZQBmpDevice.so'"), 0);
  CopyBmpBundle(early + "AAC.bundle");
  writeFile(early + "AAC.bundle/Contents/Info.plist", "<plist><dict><key>CFBundleExecutable</key>");
  SetRoots(early + ":" + kBuildRoot);
  setenv("VARNIX_ATTACHED_PIDS", "0x2505", 1);

  ICATavroConnect* c = ICATavroConnect::Instance();
  // The refusals must not end the search: it goes on to the later root, and the support folder
  // tells which copy was loaded.
  ASSERT_EQ(c->InitializeScannerFromPID(0xFFFF), 1) << c->LastFailure();
  char folder[256];
  c->GetSupportFolder(folder);
  EXPECT_EQ(std::string(folder), kBuildRoot + "/ZQBmpDevice.bundle/Contents/Resources/");
  EXPECT_EQ(ScannerDetection::FindScannerOnBus(0x2505), 0x2505) << "the bus access of the later root answers";
  EXPECT_TRUE(Logged(early + "AAA.bundle belongs to another user"));
  EXPECT_TRUE(Logged(early + "zqAccess.bundle belongs to another user"));
  EXPECT_TRUE(Logged(early + "AAB.bundle/Contents/Linux/ZQBmpDevice.so lacks the entry point OpenMacTavro"));

  // Without the real bundle the error names what was refused and why.
  SetRoots(early);
  EXPECT_EQ(c->InitializeScannerFromPID(0xFFFF), 0);
  const std::string failure = c->LastFailure();
  EXPECT_NE(failure.find("refused: " + early + "AAB.bundle/Contents/Linux/ZQBmpDevice.so lacks the entry point"),
            std::string::npos) << failure;
  EXPECT_NE(failure.find(early + "AAA.bundle belongs to another user (uid 65534)"), std::string::npos) << failure;
  EXPECT_NE(failure.find("(and 1 more)"), std::string::npos) << failure;
  EXPECT_FALSE(ForeignCodeRan());
  unsetenv("VARNIX_ATTACHED_PIDS");
}

TEST_F(LoadingTest, InfoPlistMustNameTheKindAskedForBeforeCodeLoads) {
  // Bundles of root whose code is the foreign object: refused on what their
  // Info.plist says, so that code never runs.
  const std::string root = makeTempDir("kind");
  SetRoots(root);
  struct Case {
    const char* key;
    const char* value;  // Python
    unsigned pid;
    const char* reason;
  };
  // The first six rows spoil one key in a copy whose owner and mode are in order, so the refusal
  // must come from Info.plist. The last row leaves that file usable and asks for 0x2505, which the
  // pseudo-device bundle does not list.
  const Case cases[] = {
      {"CFBundleSignature", "'zqAC'", 0xFFFF, "does not name a bundle of signature \"zqTL\""},
      {"CFBundleIdentifier", "None", 0xFFFF, "names no CFBundleIdentifier"},
      {"CFBundleIdentifier", "''", 0xFFFF, "names no CFBundleIdentifier"},
      {"CFBundleExecutable", "None", 0xFFFF, "names no CFBundleExecutable"},
      {"CFBundleExecutable", "'../../Linux/ZQBmpDevice'", 0xFFFF, "names an unsafe executable"},
      {"CFBundleExecutable", "3", 0xFFFF, "names no CFBundleExecutable"},
      {"CFBundleName", "'any'", 0x2505, "does not list product id 0x2505"},
  };
  int n = 0;
  for (const Case& k : cases) {
    const std::string bundle = root + "K" + std::to_string(n++) + ".bundle";
    CopyBmpBundle(bundle);
    PlantForeignObject(bundle + "/Contents/Linux/ZQBmpDevice.so");
    SetInfoKey(bundle, k.key, k.value);
    vxdev::LoadedBundle loaded;
    std::string why;
    EXPECT_FALSE(loaded.Load(bundle, vxdev::DeviceBundleKind(k.pid), &why)) << k.key << " = " << k.value;
    EXPECT_NE(why.find(k.reason), std::string::npos) << why;
  }
  // A planted object would have written the marker while loading, so its absence shows that the
  // checks come before the load and not after it.
  EXPECT_FALSE(ForeignCodeRan());
}

// A device whose bundle's device list cannot be used is missing with the
// reason, as one whose Info.plist cannot be used is; a product id outside
// 0...65535 names no device (-1 is not the pseudo device).
TEST_F(LoadingTest, ADeviceListThatCannotBeUsedIsNamedInTheFailure) {
  struct Case {
    const char* fault;
    std::string devices;  // Python, for plistlib; empty: `bytes` or `special` instead
    std::string bytes;
    const char* special;  // "fifo"
    const char* reason;
    bool listsIt;  // named by its path, the bundle still lists the pseudo device
  };
  const std::string model = "'ModelName': 'ZQ Lumora BMP Driver', 'ModelNumber': 'B1'";
  // A binary list whose root dictionary holds itself under "devices".
  const std::string cycle = Bplist({BplistDict(1, 0), BplistAscii("devices")});
  // Where the product id itself is readable, as with a ModelName of 5 or a resolution of 1e9, the
  // bundle still lists 65535 and loads by path although detection drops the device. Where the id
  // or the whole list is unusable, loading by path is refused too.
  const Case cases[] = {
      {"wrong type", "[{'pid': 65535, 'ModelName': 5}]", "", nullptr, "key \"ModelName\" has an unusable value", true},
      {"pid as text", "[{'pid': '65535', " + model + "}]", "", nullptr, "key \"pid\" is not a product id", false},
      {"pid -1", "[{'pid': -1, " + model + "}]", "", nullptr, "key \"pid\" is not a product id", false},
      {"pid 2^64 - 1", "[{'pid': 2**64 - 1, " + model + "}]", "", nullptr, "is not a product id", false},
      {"absurd resolution", "[{'pid': 65535, 'defaultResolutionPhoto': 1e9, " + model + "}]", "", nullptr,
       "key \"defaultResolutionPhoto\" has an unusable value", true},
      {"binary cycle", "", cycle, nullptr, "Tavro.plist is not a readable property list", false},
      {"twenty megabytes", "", std::string(20 << 20, ' '), nullptr, "Tavro.plist is larger than", false},
      {"fifo", "", "", "fifo", "Tavro.plist is not a regular file", false},
      {"no device list", "None", "", nullptr, "key \"devices\" missing or not an array", false},
  };
  ICATavroConnect* c = ICATavroConnect::Instance();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.fault);
    // A root of its own, so the catalog reads it anew.
    const std::string root = makeTempDir("list");
    const std::string bundle = root + "ZQBmpDevice.bundle";
    CopyBmpBundle(bundle);
    const std::string tavro = bundle + "/Contents/Resources/Tavro.plist";
    // The copied list has to go first, since mkfifo fails on a name that exists.
    ASSERT_EQ(unlink(tavro.c_str()), 0);
    // The first member that is filled decides. A devices text of None writes a dictionary without
    // the key, which is a readable list file with no device list in it.
    if (!k.devices.empty())
      ASSERT_EQ(runCommand("/usr/bin/python3 -c \"import plistlib; d = " + k.devices +
                           "; plistlib.dump({} if d is None else {'devices': d}, open('" + tavro + "', 'wb'))\""),
                0);
    else if (k.special)
      ASSERT_EQ(mkfifo(tavro.c_str(), 0644), 0);
    else
      writeFile(tavro, k.bytes);
    SetRoots(root);
    EXPECT_EQ(c->InitializeScannerFromPID(0xFFFF), 0);
    const std::string failure = c->LastFailure();
    // rfind with position 0 can match at the start alone, so the message must begin with this text
    // and name the bundle of this root.
    EXPECT_EQ(failure.rfind("no installed device with product id 0xFFFF; skipped: " + bundle, 0), 0u) << failure;
    EXPECT_NE(failure.find(k.reason), std::string::npos) << failure;
    // Named by its path, a bundle that lists no such device is refused too.
    EXPECT_EQ(c->InitializeScannerFromPath(0xFFFF, bundle.c_str()), k.listsIt ? 1 : 0);
  }
}

}  // namespace
