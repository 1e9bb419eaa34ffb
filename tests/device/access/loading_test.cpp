#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <cwchar>

#include "device/access/AccessLog.h"
#include "device/access/TavroConnect.h"
#include "tests/device/access/AccessFixture.h"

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
  }
  void TearDown() override { ICATavroConnect::ResetForTests(); }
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
  EXPECT_EQ(t->entry[TAVRO_IF_XPA], nullptr);
  _SCAN_DEV_INFO info{};
  EXPECT_EQ(c->GetScanDevInfo(info), 1);
  EXPECT_STREQ(info.name, L"ZQ Lumora Bitmap Device");
  EXPECT_STREQ(info.family, L"Lumora 65535");
  EXPECT_STREQ(info.modelNumber, L"BMPDEV01");
  EXPECT_EQ(info.productId, 0xFFFFu);
  EXPECT_EQ(info.ioType, 6u);
  char folder[256];
  c->GetSupportFolder(folder);
  EXPECT_EQ(std::string(folder), kBuildRoot + "/ZQBmpDevice.bundle/Contents/Resources/");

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
  EXPECT_EQ(c->GetInterfaceTable(), nullptr) << "a refused load leaves no table";
}

TEST_F(LoadingTest, ReloadKeepsABundleHeldByAModel) {
  ICATavroConnect* c = ICATavroConnect::Instance();
  ASSERT_EQ(c->InitializeScannerFromPID(0xFFFF), 1);
  auto held = c->AcquireConnection();
  ASSERT_EQ(c->InitializeScannerFromPath(0x2505, (kBuildRoot + "/ZQSimScanner.bundle").c_str()), 1);
  // The old table still works: its bundle stays loaded while held.
  auto* scanner = static_cast<TavroInterface*>(held->table.entry[TAVRO_IF_SCANNER]);
  auto* vt = static_cast<const TavroScannerVtbl*>(scanner->vtbl);
  uint32_t handle = 0, status = 99;
  EXPECT_EQ(vt->Open(scanner, L"dev", 6, &handle, &status), 0);
  uint8_t caps[TAVRO_SCANNER_CAPS_SIZE];
  EXPECT_EQ(vt->GetCapabilities(scanner, handle, caps, sizeof caps, &status), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(caps)), "BMPDEV01");
  EXPECT_EQ(vt->Close(scanner, handle, &status), 0);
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
  EXPECT_EQ(std::strlen(id.text + TAVRO_DEVICEID_NAME_OFFSET), 511u);
  // Connecting the all-in-one bundle by path takes the identifier's texts.
  ICATavroConnect* c = ICATavroConnect::Instance();
  std::string aioPath = kBuildRoot + "/ZQAiOScan.bundle";
  EXPECT_EQ(c->InitializeScannerFromPath(0x4211, aioPath.c_str()), 0) << "no all-in-one bundle is built";
  ASSERT_EQ(c->InitializeScannerFromPathAndData(0x4211, (kBuildRoot + "/ZQSimScanner.bundle").c_str(), "ZQ AiO 1"), 1);
  _SCAN_DEV_INFO info{};
  c->GetScanDevInfo(info);
  EXPECT_STREQ(info.name, L"AiODevice");
  EXPECT_STREQ(info.family, L"ZQ AiO 1");
  EXPECT_EQ(info.productId, 0x4211u);
  unsetenv("VARNIX_AIO_FAMILY");
}

}  // namespace
