// The input named by -i: only a regular file is scanned. A FIFO (whose open
// would block), a folder and /dev/zero are refused at once on both scan
// paths, naming the file, with exit status 1 and no output file. `timeout`
// ends a child that hangs so the failure shows; the test program's TIMEOUT
// fails the test itself.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "tests/support/TestEnv.h"

namespace {

TEST(ScanInput, FileThatIsNotAPlainFileIsRefusedAtOnce) {
  const std::string dir = vxtest::makeTempDir("scanin");
  ASSERT_EQ(0, mkfifo((dir + "fifo").c_str(), 0600));
  ASSERT_EQ(0, mkdir((dir + "folder").c_str(), 0700));
  for (const std::string& input : {dir + "fifo", dir + "folder", std::string("/dev/zero")}) {
    for (const char* path : {"", "--direct "}) {
      SCOPED_TRACE(input + " " + path);
      std::string said;
      const int rc = vxtest::runCommand("timeout 60 " VX_SCAN_PROGRAM " -q " + std::string(path) + "-i '" + input +
                                            "' -o '" + dir + "out.tif' 2>&1",
                                        &said);
      EXPECT_EQ(1, rc) << said;
      EXPECT_NE(said.find(input + ": not a regular file"), std::string::npos) << said;
      struct stat st;
      EXPECT_NE(0, lstat((dir + "out.tif").c_str(), &st));
    }
  }
}

}  // namespace
