#include "platform/AtomicWrite.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "tests/support/TestEnv.h"

namespace {

std::vector<std::string> FolderEntries(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
  }
  return names;
}

// Forks a child that rewrites `path` with `bytes` and kills it when it
// sends its notice: with `stopHalfway` once half the bytes are in the
// temporary file (the child then waits to be killed), else just before it
// starts writing (the kill then lands wherever the child has got to).
// Returns after the child is gone. A killed writer leaves its temporary
// file behind; only the target's content is judged.
void KillWriterMidway(const std::string& path, const std::string& bytes, bool stopHalfway) {
  int fds[2];
  ASSERT_EQ(0, pipe(fds));
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(fds[0]);
    const int notify = fds[1];
    vxplat::WriteFileAtomically(path, bytes, nullptr, [&](int fd, std::string_view b) {
      if (!stopHalfway) return write(notify, "w", 1) == 1 && vxplat::WriteAll(fd, b);
      if (!vxplat::WriteAll(fd, b.substr(0, b.size() / 2)) || write(notify, "w", 1) != 1) return false;
      for (;;) pause();
    });
    _exit(0);
  }
  close(fds[1]);
  char c;
  // The child's notice (or its end, when it failed first) is the event.
  ssize_t n;
  do n = read(fds[0], &c, 1);
  while (n < 0 && errno == EINTR);
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  close(fds[0]);
}

TEST(AtomicWrite, KilledWriterLeavesTheOldFileOrTheNewOne) {
  const std::string dir = vxtest::makeTempDir();
  const std::string path = dir + "settings.plist";
  const std::string oldBytes = "old content\n";
  const std::string newBytes(std::size_t{24} << 20, 'n');
  vxtest::writeFile(path, oldBytes);
  KillWriterMidway(path, newBytes, true);
  EXPECT_EQ(oldBytes, vxtest::readFile(path));
  for (int round = 0; round < 3; ++round) {
    KillWriterMidway(path, newBytes, false);
    const std::string now = vxtest::readFile(path);
    EXPECT_TRUE(now == oldBytes || now == newBytes) << "a file of " << now.size() << " bytes";
  }
}

TEST(AtomicWrite, FailedWriteLeavesTheOldFileAndNoTemporaryFile) {
  struct Case {
    const char* what;
    vxplat::FileWriter writer;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"disk full halfway",
       [](int fd, std::string_view b) {
         vxplat::WriteAll(fd, b.substr(0, b.size() / 2));
         errno = ENOSPC;
         return false;
       },
       "No space left on device"},
      {"nothing written", [](int, std::string_view) { errno = EIO; return false; }, "Input/output error"},
      {"failure without a cause", [](int, std::string_view) { errno = 0; return false; }, "Input/output error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = vxtest::makeTempDir();
    const std::string path = dir + "f";
    vxtest::writeFile(path, "old");
    std::string error;
    EXPECT_FALSE(vxplat::WriteFileAtomically(path, std::string(4096, 'x'), &error, c.writer));
    EXPECT_EQ(path + ": " + c.reason, error);
    EXPECT_EQ("old", vxtest::readFile(path));
    EXPECT_EQ(std::vector<std::string>{"f"}, FolderEntries(dir));
  }
}

TEST(AtomicWrite, OnlyAFileOrALinkGivesWay) {
  const std::string dir = vxtest::makeTempDir();
  // A link is replaced by the new file; what it pointed at stays.
  vxtest::writeFile(dir + "elsewhere", "keep");
  ASSERT_EQ(0, symlink((dir + "elsewhere").c_str(), (dir + "link").c_str()));
  ASSERT_TRUE(vxplat::WriteFileAtomically(dir + "link", "new"));
  struct stat st;
  ASSERT_EQ(0, lstat((dir + "link").c_str(), &st));
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ("new", vxtest::readFile(dir + "link"));
  EXPECT_EQ("keep", vxtest::readFile(dir + "elsewhere"));
  // A folder, a FIFO or a missing folder above: refused, nothing left.
  ASSERT_EQ(0, mkdir((dir + "folder").c_str(), 0700));
  ASSERT_EQ(0, mkfifo((dir + "fifo").c_str(), 0600));
  for (const std::string& path : {dir + "folder", dir + "fifo", dir + "missing/f"}) {
    SCOPED_TRACE(path);
    std::string error;
    EXPECT_FALSE(vxplat::WriteFileAtomically(path, "x", &error));
    EXPECT_EQ(0u, error.find(path + ": ")) << error;
  }
  EXPECT_EQ(4u, FolderEntries(dir).size());
  // A folder this user may not write to, when the user is not root.
  if (geteuid() != 0) {
    ASSERT_EQ(0, mkdir((dir + "ro").c_str(), 0700));
    vxtest::writeFile(dir + "ro/f", "old");
    ASSERT_EQ(0, chmod((dir + "ro").c_str(), 0500));
    EXPECT_FALSE(vxplat::WriteFileAtomically(dir + "ro/f", "new"));
    EXPECT_EQ("old", vxtest::readFile(dir + "ro/f"));
    EXPECT_EQ(std::vector<std::string>{"f"}, FolderEntries(dir + "ro"));
    chmod((dir + "ro").c_str(), 0700);
  }
}

}  // namespace
