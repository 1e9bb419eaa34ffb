// The scanner list as varnix-scan prints it: names from the devices' files
// reach the terminal escaped and bounded, and the connected column says
// whether the tool can scan with the scanner.
#include "tools/scan/DeviceList.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/TestEnv.h"

namespace {

const std::string kScan = VX_SCAN_PROGRAM;
const std::string kBundles = VX_SCAN_BUNDLE_ROOT;

TEST(ShownName, ControlsAndBrokenTextAreEscapedAndLongNamesCut) {
  struct Case {
    std::string name, shown;
  } cases[] = {
      {"ZQ Lumora Simulated Scanner", "ZQ Lumora Simulated Scanner"},
      {"", ""},
      {"A\x1b[31mRED\a", "A\\x1b[31mRED\\a"},
      {"two\nlines\tand\rreturn", "two\\nlines\\tand\\rreturn"},
      {std::string("nul\0!", 5), "nul\\x00!"},
      {"del\x7f", "del\\x7f"},
      {"back\\slash", "back\\\\slash"},
      {"Scanner \xc3\xa9t\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x93\xb7", "Scanner \xc3\xa9t\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x93\xb7"},
      {"csi \xc2\x9b" "2J", "csi \\u009b2J"},                 // a C1 control as UTF-8
      // Characters that turn or break the text after them.
      {"gpj.\xe2\x80\xaetxt", "gpj.\\u202etxt"},                 // right-to-left override
      {"a\xe2\x81\xa6" "b\xe2\x81\xa9" "c\xe2\x80\x8f" "d", "a\\u2066b\\u2069c\\u200fd"},
      {"line\xe2\x80\xa8" "para\xe2\x80\xa9" "bom\xef\xbb\xbf", "line\\u2028para\\u2029bom\\ufeff"},
      {"arabic mark \xd8\x9c", "arabic mark \\u061c"},
      {"bad \xff\xc3 end", "bad \\xff\\xc3 end"},            // no UTF-8
      {"overlong \xc0\xaf", "overlong \\xc0\\xaf"},          // "/" written long
      {"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80"},
      {std::string(64, 'x'), std::string(64, 'x')},
      {std::string(65, 'x'), std::string(64, 'x') + "..."},
      {std::string(1 << 20, '\n'), [] {
         std::string s;
         for (int i = 0; i < 64; ++i) s += "\\n";
         return s + "...";
       }()},
  };
  for (const Case& c : cases)
    EXPECT_EQ(vxscan::ShownName(c.name), c.shown) << vxscan::ShownName(c.name.substr(0, 80));
  // Cut between characters, never inside one.
  std::string accents;
  for (int i = 0; i < 70; ++i) accents += "\xc3\xa9";
  EXPECT_EQ(vxscan::ShownName(accents), accents.substr(0, 128) + "...");
}

class DeviceListing : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = vxtest::makeTempDir("listing");
    root = dir + "root";
    vxtest::runCommand("mkdir '" + root + "' && cp -r '" + kBundles + "/ZQBmpDevice.bundle' '" + kBundles +
                       "/ZQSimScanner.bundle' '" + kBundles + "/zqAccess.bundle' '" + root + "/' && chmod -R go-w '" +
                       root + "'");
  }
  // Runs varnix-scan with the bundles of `root`; its status, standard
  // output and standard error.
  int run(const std::string& args, std::string* out, std::string* err, const std::string& env = "") {
    const int status = vxtest::runCommand("VARNIX_BUNDLE_PATH='" + root + "' " + env + " " + kScan + " " + args +
                                              " 2>'" + dir + "err.txt'",
                                          out);
    *err = vxtest::readFile(dir + "err.txt");
    return status;
  }
  std::string dir, root;
};

TEST_F(DeviceListing, NamesWithControlsStayOnTheirLine) {
  // The pseudo device's list, with a model name a terminal would act on
  // (a binary list: XML cannot hold these characters).
  const std::string tavro = root + "/ZQBmpDevice.bundle/Contents/Resources/Tavro.plist";
  ASSERT_EQ(vxtest::runCommand("/usr/bin/python3 -c \"import plistlib; p = '" + tavro +
                               "'; d = plistlib.load(open(p, 'rb')); d['devices'][0]['ModelName'] = "
                               "'Z\\x1b]0;owned\\x07\\nffff\\tfake\\tconnected'; "
                               "plistlib.dump(d, open(p, 'wb'), fmt=plistlib.FMT_BINARY)\""),
            0);
  std::string out, err;
  ASSERT_EQ(run("-L", &out, &err), 0) << err;
  // Three fields a line, whatever the name holds.
  EXPECT_EQ(out, "ffff\tZ\\x1b]0;owned\\a\\nffff\\tfake\\tconnected\tnot connected\n"
                 "2505\tZQ Lumora Simulated Scanner\tnot connected\n");
}

TEST_F(DeviceListing, TheConnectedColumnSaysWhatCanBeScannedWith) {
  // A scanner that is not connected is refused with the reason: what the
  // variable lists, or the bus access that was not there to report it.
  const std::string refused = "varnix-scan: --device 2505: ZQ Lumora Simulated Scanner is not connected";
  struct Case {
    const char* attached;  // VARNIX_ATTACHED_PIDS; null: unset
    bool access;           // the bus access bundle is installed
    const char* listed;    // the simulated scanner's column
    int status;            // of a scan with it
    std::string said;      // its message when refused
  } cases[] = {
      {nullptr, true, "not connected", 1,
       " (the bus access reports attached only the product ids VARNIX_ATTACHED_PIDS lists; it is not set)"},
      {"0x1234", true, "not connected", 1,
       " (the bus access reports attached only the product ids VARNIX_ATTACHED_PIDS lists; it lists no 0x2505)"},
      {"02505", true, "not connected", 1,
       " (the bus access reports attached only the product ids VARNIX_ATTACHED_PIDS lists; it lists no 0x2505)"},
      {"0x2505", true, "connected", 0, ""},
      {"65535, 9477", true, "connected", 0, ""},
      {"0x2505", false, "not connected", 1,
       ": VARNIX_ATTACHED_PIDS lists it, but the bus access bundle zqAccess.bundle is in none of the bundle "
       "folders (VARNIX_BUNDLE_PATH)"},
  };
  for (const Case& c : cases) {
    const std::string env = c.attached ? "VARNIX_ATTACHED_PIDS='" + std::string(c.attached) + "'" : "";
    SCOPED_TRACE(env + (c.access ? "" : " without the bus access"));
    if (!c.access) vxtest::runCommand("rm -rf '" + root + "/zqAccess.bundle'");
    std::string out, err;
    ASSERT_EQ(run("-L", &out, &err, env), 0) << err;
    EXPECT_NE(out.find("2505\tZQ Lumora Simulated Scanner\t" + std::string(c.listed) + "\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("ffff\tZQ Lumora BMP Driver\tconnected\n"), std::string::npos) << "always there: " << out;
    const std::string file = dir + "sim.tif";
    EXPECT_EQ(run("-q --whole-bed -r 50 --device 2505 -o '" + file + "'", &out, &err, env), c.status) << err;
    if (c.status != 0) {
      EXPECT_EQ(err, refused + c.said + "\n");
      EXPECT_NE(vxtest::runCommand("test -e '" + file + "'"), 0) << "no file";
    }
    vxtest::runCommand("rm -f '" + file + "'");
  }
}

// A device whose bundle's device list cannot be read vanishes with the
// reason, wherever the tool looks for it.
TEST_F(DeviceListing, ADeviceThatVanishedSaysWhy) {
  const std::string tavro = root + "/ZQBmpDevice.bundle/Contents/Resources/Tavro.plist";
  ASSERT_EQ(vxtest::runCommand("rm '" + tavro + "' && mkfifo '" + tavro + "'"), 0);
  const std::string why = "skipped: " + tavro + " is not a regular file";
  std::string out, err;
  ASSERT_EQ(run("-L", &out, &err), 0) << err;
  EXPECT_EQ(out, "2505\tZQ Lumora Simulated Scanner\tnot connected\n");
  EXPECT_EQ(err, "varnix-scan: " + why + "\n");
  EXPECT_EQ(run("--device ffff -o '" + dir + "x.tif'", &out, &err), 2);
  EXPECT_EQ(err, "varnix-scan: --device ffff names no installed scanner (varnix-scan -L lists them); " + why + "\n");
  EXPECT_EQ(run("-q -r 50 -o '" + dir + "x.tif'", &out, &err), 1);
  EXPECT_NE(err.find("no installed device with product id 0xFFFF; " + why), std::string::npos) << err;
}

}  // namespace
