#include "platform/FileRead.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/support/TestEnv.h"

namespace {

// What each reader says about a name that is not a regular file. A FIFO
// without a writer would block a plain open and a read forever; /dev/zero
// would never end. The test program's TIMEOUT fails a hang.
TEST(FileRead, OnlyRegularFilesAreReadAndWithinTheBound) {
  const std::string dir = vxtest::makeTempDir("fr");
  vxtest::writeFile(dir + "plain", "0123456789");
  vxtest::writeFile(dir + "empty", "");
  ASSERT_EQ(0, mkfifo((dir + "fifo").c_str(), 0600));
  ASSERT_EQ(0, mkdir((dir + "folder").c_str(), 0700));
  ASSERT_EQ(0, symlink((dir + "plain").c_str(), (dir + "link").c_str()));

  struct Case {
    std::string path;
    std::size_t bound;
    vxplat::FinalLink link;
    const char* reason;  // nullptr: read
  } cases[] = {
      {dir + "plain", 10, vxplat::FinalLink::Follow, nullptr},
      {dir + "empty", 10, vxplat::FinalLink::Follow, nullptr},
      {dir + "link", 10, vxplat::FinalLink::Follow, nullptr},
      {dir + "plain", 9, vxplat::FinalLink::Follow, "larger than 9 bytes"},
      {dir + "fifo", 10, vxplat::FinalLink::Follow, "not a regular file (a FIFO)"},
      {dir + "folder", 10, vxplat::FinalLink::Follow, "not a regular file (a folder)"},
      {"/dev/zero", 10, vxplat::FinalLink::Follow, "not a regular file (a character device)"},
      {dir + "link", 10, vxplat::FinalLink::Refuse, "is a symbolic link"},
      {dir + "missing", 10, vxplat::FinalLink::Follow, "No such file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string bytes = "untouched", error;
    const bool ok = vxplat::ReadRegularFile(c.path, c.bound, bytes, &error, c.link);
    if (!c.reason) {
      EXPECT_TRUE(ok) << error;
      EXPECT_EQ(vxtest::readFile(c.path), bytes);
      continue;
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ("untouched", bytes);
    EXPECT_EQ(0u, error.find(c.path + ": ")) << error;
    EXPECT_NE(std::string::npos, error.find(c.reason)) << error;
  }

  // A descriptor handed out is in blocking mode again and reads the file.
  std::string error;
  const int fd = vxplat::OpenRegularFile(dir + "plain", &error);
  ASSERT_GE(fd, 0) << error;
  EXPECT_EQ(0, fcntl(fd, F_GETFL) & O_NONBLOCK);
  EXPECT_NE(0, fcntl(fd, F_GETFD) & FD_CLOEXEC);
  close(fd);

  // Inside a folder: the same refusals, and never through a link.
  const int folder = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  std::string bytes;
  EXPECT_TRUE(vxplat::ReadRegularFileAt(folder, "plain", 10, bytes, &error)) << error;
  EXPECT_EQ("0123456789", bytes);
  for (const char* name : {"link", "fifo", "folder", "missing"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(vxplat::ReadRegularFileAt(folder, name, 10, bytes, &error));
    EXPECT_EQ(0u, error.find(std::string(name) + ": ")) << error;
  }
  EXPECT_NE(std::string::npos, (vxplat::ReadRegularFileAt(folder, "link", 10, bytes, &error), error).find("symbolic link"));
  close(folder);
}

}  // namespace
