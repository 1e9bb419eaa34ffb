/*
 * Drives ScanConnect against the simulated scanner bundle and checks which button it reports and
 * which connection stays current. A test writes a description through a small Python script, names
 * it in the environment and then initialises, so the bundle answers from that description and logs
 * its calls to a file the test can count. The connection belongs to the process and not to one
 * ScanConnect object, so the fixture drops it before and after a test.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "common/ScanConnect.h"
#include "device/access/TavroConnect.h"
#include "tests/support/TestEnv.h"

using namespace vxtest;

namespace {

const std::string kBuildRoot = VX_TEST_BUNDLE_ROOT;
const std::string kSim = kBuildRoot + "/ZQSimScanner.bundle";
// Decimal for 0x2505, the product id under which the device-access tests find ZQSimScanner.bundle.
constexpr unsigned short kSimPid = 9477;

class ScanConnectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = makeTempDir("connect");
    setenv("VARNIX_BUNDLE_PATH", kBuildRoot.c_str(), 1);
    Drop();
  }
  void TearDown() override {
    Drop();
    unsetenv("VARNIX_SIM_DESCRIPTION");
  }
  // Both classes keep process-wide state, so both are reset; otherwise a connection from an
  // earlier test or table row could answer.
  static void Drop() {
    ScanConnect::ResetForTests();
    ICATavroConnect::ResetForTests();
  }
  // A description whose "Buttons" is the Python expression `buttons` (none
  // when empty), with the call log in the test's folder.
  void Describe(const std::string& buttons, const std::string& failures = "{}") {
    writeFile(dir + "d.py", "import plistlib\nd = {'CallLog': '" + dir + "calls.txt', 'Failures': " + failures +
                                "}\nb = " + (buttons.empty() ? "None" : buttons) +
                                "\nif b is not None: d['Buttons'] = b\n"
                                "plistlib.dump(d, open('" + dir + "d.plist', 'wb'))\n");
    ASSERT_EQ(runCommand("/usr/bin/python3 '" + dir + "d.py'"), 0);
    // The log of an earlier description is removed, so Calls counts from zero for this one.
    runCommand("rm -f '" + dir + "calls.txt'");
    setenv("VARNIX_SIM_DESCRIPTION", (dir + "d.plist").c_str(), 1);
  }
  int Calls(const std::string& op) {
    std::string log = readFile(dir + "calls.txt");
    int n = 0;
    // A match counts when it fills a whole line: the newline is part of the search, and a newline
    // or the start of the log must come before it. In a log of the lines XOpen and Open, a count
    // of Open gives 1.
    for (size_t at = log.find(op + "\n"); at != std::string::npos; at = log.find(op + "\n", at + 1))
      if (at == 0 || log[at - 1] == '\n') ++n;
    return n;
  }
  std::string dir;
};

TEST_F(ScanConnectTest, BeforeAnyInitialisationNoButtonIsPressed) {
  EXPECT_EQ(ScanConnect().getButtonStatus(), 0);
  EXPECT_EQ(ScanConnect::CurrentConnection(), nullptr);
}

TEST_F(ScanConnectTest, ButtonStatusTable) {
  struct Case {
    const char* name;
    std::string buttons, failures;
    // In these rows the button reported is the highest one seen pressed, while each press seen is
    // acknowledged: buttons 2 and 4 give 4 and 2.
    int expected, acknowledged;
  };
  const Case cases[] = {
      {"two and four pressed", "{'Count': 5, 'Pressed': [2, 4]}", "{}", 4, 2},
      {"none pressed", "{'Count': 5}", "{}", 0, 0},
      {"no button interface", "", "{}", 0, 0},
      {"a count of zero", "{'Count': 0, 'Pressed': [1]}", "{}", 0, 0},
      // 300 buttons are read as the first 100; a press beyond them is unseen.
      {"300 buttons", "{'Count': 300, 'Pressed': [7, 100, 101, 300]}", "{}", 100, 2},
      {"count fails", "{'Count': 5, 'Pressed': [2]}", "{'ButtonsGetCount': {}}", 0, 0},
      {"status fails", "{'Count': 5, 'Pressed': [2]}", "{'ButtonsGetStatus': {'Result': -1}}", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Drop();
    Describe(c.buttons, c.failures);
    ScanConnect connect;
    ASSERT_TRUE(connect.InitializeScannerWithPathAndPID(kSim.c_str(), kSimPid));
    EXPECT_EQ(connect.getButtonStatus(), c.expected);
    EXPECT_EQ(Calls("ButtonsAcknowledge"), c.acknowledged);
  }
}

TEST_F(ScanConnectTest, InitialisationsAdoptTheConnectionAndAFailureKeepsThePreviousOne) {
  Describe("{'Count': 3, 'Pressed': [3]}");
  ScanConnect connect;
  // A null path and a path with no bundle both fail before there is a connection to keep, so the
  // current one stays null.
  EXPECT_FALSE(connect.InitializeScannerWithPathAndPID(nullptr, kSimPid));
  EXPECT_FALSE(connect.InitializeScannerWithPathPIDAndData((dir + "missing.bundle").c_str(), kSimPid, nullptr));
  EXPECT_EQ(ScanConnect::CurrentConnection(), nullptr);

  ASSERT_TRUE(connect.InitializeScannerWithPathPIDAndData(kSim.c_str(), kSimPid, nullptr));
  auto first = ScanConnect::CurrentConnection();
  ASSERT_NE(first, nullptr);
  // A failed load drops the connector's own connection, not ours: the bundle
  // stays loaded and keeps answering.
  EXPECT_FALSE(connect.InitializeScannerWithPathAndPID(kSim.c_str(), 0x1234));
  EXPECT_EQ(ScanConnect::CurrentConnection(), first);
  EXPECT_EQ(ScanConnect().getButtonStatus(), 3);

  // Another object shares the process-wide connection; a new load replaces it.
  ASSERT_TRUE(ScanConnect().InitializeScannerWithPathAndPID(kSim.c_str(), kSimPid));
  EXPECT_NE(ScanConnect::CurrentConnection(), first);
  EXPECT_EQ(connect.getButtonStatus(), 3);
}

}  // namespace
