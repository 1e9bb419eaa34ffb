// Choosing the profile text: the device's data, the model's file, the
// newest version winning and the device's at equal versions.
#include <gtest/gtest.h>

#include <string>

#include "device/calibration/ScannerProfile.h"
#include "tests/device/calibration/SpfTestEncoder.h"
#include "tests/support/TestEnv.h"

namespace {

// Gives each test its own temporary support folder and a fresh profile instance. Both are
// process-wide settings, so they are reset on the way in and on the way out.
class ProfileSource : public ::testing::Test {
 protected:
  void SetUp() override {
    CScannerProfile::SelfDestruct();
    folder_ = vxtest::makeTempDir("support");
    CScannerProfile::SetSupportFolder(folder_);
  }
  void TearDown() override {
    CScannerProfile::SelfDestruct();
    CScannerProfile::SetSupportFolder("");
  }
  // A null device passes a null pointer and length 0, while an empty string passes a real pointer
  // with length 0, so both forms of "no data" can be tested.
  CScannerProfile* make(const char* base, const std::string* device) {
    return CScannerProfile::Instance(
        base, nullptr, nullptr,
        device ? reinterpret_cast<const unsigned char*>(device->data()) : nullptr,
        device ? DWORD(device->size()) : 0);
  }
  // The parts are joined without a separator, so folder_ has to end in one.
  void writeSpf(const std::string& base, const std::string& text) {
    vxtest::writeFile(folder_ + base + ".spf", spftest::encodeSpf(text));
  }
  std::string folder_;
};

TEST_F(ProfileSource, NewestVersionWinsAndDeviceAtEqualVersions) {
  struct Case {
    const char* device;  // null: no device data
    const char* file;    // null: no file
    const char* expect;  // null: no text
  } cases[] = {
      {"VERSION\n2.0\nDEV\n", "VERSION\n2.5\nFILE\n", "VERSION\n2.5\nFILE\n"},
      {"VERSION\n2.5\nDEV\n", "VERSION\n2.5\nFILE\n", "VERSION\n2.5\nDEV\n"},
      {"VERSION\n3\nDEV\n", "VERSION\n2.5\nFILE\n", "VERSION\n3\nDEV\n"},
      {nullptr, "FILE WITHOUT VERSION\n", "FILE WITHOUT VERSION\n"},
      {"DEV\n", nullptr, "DEV\n"},
      {"", "VERSION\n1\nFILE\n", "VERSION\n1\nFILE\n"},  // an empty buffer is no data
      {nullptr, nullptr, nullptr},
  };
  int i = 0;
  for (const Case& c : cases) {
    CScannerProfile::SelfDestruct();
    // Each case gets its own name, zqlm100 to zqlm106, so a file written for an earlier case
    // cannot be picked up by a later one. The counter has already moved on when a failure prints
    // it: the first case shows as 1.
    const std::string base = "zqlm" + std::to_string(100 + i++);
    if (c.file) writeSpf(base, c.file);
    std::string dev = c.device ? c.device : "";
    CScannerProfile* p = make(base.c_str(), c.device ? &dev : nullptr);
    ASSERT_NE(p, nullptr);
    if (c.expect) {
      ASSERT_NE(p->Text(), nullptr) << i;
      EXPECT_EQ(std::string(p->Text()), c.expect) << i;
    } else {
      EXPECT_EQ(p->Text(), nullptr) << i;
      double v;
      // With no text loaded a lookup reports 0 instead of failing on the null text.
      EXPECT_EQ(p->ParseScannerProfile("VERSION", "", &v, 1), 0);
    }
  }
}

TEST_F(ProfileSource, OneInstanceUntilSelfDestruct) {
  std::string a = "VERSION\n1\nA\n", b = "VERSION\n1\nB\n";
  CScannerProfile* p = make("zqlmone", &a);
  // While an instance exists, the name and data of a further call are ignored and the first object
  // comes back.
  EXPECT_EQ(make("zqlmother", &b), p);
  EXPECT_EQ(std::string(p->Text()), a);
  CScannerProfile::SelfDestruct();
  EXPECT_EQ(std::string(make("zqlmother", &b)->Text()), b);
}

TEST_F(ProfileSource, UnsafeNamesNeverReachTheFileSystem) {
  // A file one folder up that a crafted name would reach.
  const std::string outside = folder_ + "../zqlmescape.spf";
  // The file is well formed, so if one of the names led to it, its text would show up in Text().
  vxtest::writeFile(outside, spftest::encodeSpf("VERSION\n9\nESCAPED\n"));
  for (const char* name : {"../zqlmescape", "zq/lm", "", "zq lm", "..", "zqlm\n1"}) {
    CScannerProfile::SelfDestruct();
    CScannerProfile* p = make(name, nullptr);
    EXPECT_EQ(p->Text(), nullptr) << name;
  }
  // A damaged file is no data.
  CScannerProfile::SelfDestruct();
  // The first five bytes match what the encoder writes, but no valid header follows them.
  vxtest::writeFile(folder_ + "zqlmbad.spf", "!@#$%garbage");
  // An instance is still returned; only its text is null.
  EXPECT_EQ(make("zqlmbad", nullptr)->Text(), nullptr);
}

}  // namespace
