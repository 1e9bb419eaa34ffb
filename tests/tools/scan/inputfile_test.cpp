// The input named by -i: only a regular file is scanned. A FIFO (whose open
// would block), a folder and /dev/zero are refused at once on both scan
// paths, naming the file, with exit status 1 and no output file. `timeout`
// ends a child that hangs so the failure shows; the test program's TIMEOUT
// fails the test itself.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "tests/support/TestEnv.h"
#include "tools/scan/InputBitmap.h"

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

// What became of the input while it was scanned is told apart, naming it:
// a file cut short, replaced, gone or rewritten; an untouched one is no news.
TEST(ScanInput, AChangeOfTheInputDuringTheScanIsNamed) {
  const std::string dir = vxtest::makeTempDir("scanstamp");
  const std::string in = dir + "in.bmp";
  struct Row {
    const char* what;
    std::function<void()> change;
    const char* said;  // empty: no change to tell
  } rows[] = {
      {"untouched", [] {}, ""},
      {"cut", [&] { ASSERT_EQ(0, truncate(in.c_str(), 10)); }, "was cut short while it was scanned (10 bytes left of 4096)"},
      {"replaced",
       [&] {
         vxtest::writeFile(dir + "other", std::string(4096, 'y'));
         ASSERT_EQ(0, std::rename((dir + "other").c_str(), in.c_str()));
       },
       "was replaced while it was scanned"},
      {"removed", [&] { ASSERT_EQ(0, unlink(in.c_str())); }, "went away while it was scanned (No such file or directory)"},
      {"rewritten",
       [&] {
         const timespec later[2] = {{0, UTIME_OMIT}, {2000000000, 0}};
         ASSERT_EQ(0, utimensat(AT_FDCWD, in.c_str(), later, 0));
       },
       "was changed while it was scanned"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    vxtest::writeFile(in, std::string(4096, 'x'));
    const vxscan::InputStamp stamp = vxscan::StampInput(in);
    ASSERT_TRUE(stamp.taken);
    row.change();
    const std::string said = vxscan::InputChangeSince(in, stamp);
    if (*row.said == 0) {
      EXPECT_EQ("", said);
    } else {
      EXPECT_EQ("the input file " + in + " " + row.said, said);
    }
  }
}

}  // namespace
