// Putting a finished file in place: only over a regular file or where none
// is, keeping the replaced file's permissions but never its set-id bits.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <string>

#include "platform/FileReplace.h"
#include "tests/support/TestEnv.h"

namespace {

mode_t modeOf(const std::string& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

TEST(FileReplace, OnlyRegularFilesAreReplacedAndKeepTheirMode) {
  const std::string dir = vxtest::makeTempDir("replace");
  const mode_t mask = ::umask(027);
  EXPECT_EQ(vxplat::NewFileMode(), 0640u);
  ::umask(mask);
  EXPECT_EQ(vxplat::NewFileMode(), 0666u & ~mask);

  std::string why;
  // A new name: the file gets the umask's mode.
  vxtest::writeFile(dir + ".new.tmp", "new");
  ::chmod((dir + ".new.tmp").c_str(), 0600);
  ASSERT_TRUE(vxplat::ReplaceWithFile(dir + ".new.tmp", dir + "new", &why)) << why;
  EXPECT_EQ(modeOf(dir + "new") & 07777, vxplat::NewFileMode());
  // A regular file: replaced, its mode kept.
  vxtest::writeFile(dir + "kept", "old");
  ::chmod((dir + "kept").c_str(), 0604);
  vxtest::writeFile(dir + ".kept.tmp", "new");
  ASSERT_TRUE(vxplat::ReplaceWithFile(dir + ".kept.tmp", dir + "kept", &why)) << why;
  EXPECT_EQ(vxtest::readFile(dir + "kept"), "new");
  EXPECT_EQ(modeOf(dir + "kept") & 07777, 0604u);
  // An empty file holding the name: the written file takes its place (the
  // same inode, the empty file's mode) and no name of either is left over.
  vxtest::writeFile(dir + "held", "");
  ::chmod((dir + "held").c_str(), 0640);
  vxtest::writeFile(dir + ".held.tmp", "filled");
  struct stat written{}, held{};
  ASSERT_EQ(::stat((dir + ".held.tmp").c_str(), &written), 0);
  ASSERT_TRUE(vxplat::ReplaceWithFile(dir + ".held.tmp", dir + "held", &why)) << why;
  ASSERT_EQ(::stat((dir + "held").c_str(), &held), 0);
  EXPECT_EQ(held.st_ino, written.st_ino);
  EXPECT_EQ(vxtest::readFile(dir + "held"), "filled");
  EXPECT_EQ(modeOf(dir + "held") & 07777, 0640u);
  EXPECT_EQ(modeOf(dir + ".held.tmp"), 0u);

  // A FIFO, a device node and a folder: refused with the reason, left as
  // they are, the written file left for the caller.
  ASSERT_EQ(::mkfifo((dir + "fifo").c_str(), 0644), 0);
  ASSERT_EQ(::mknod((dir + "null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
  ASSERT_EQ(::mkdir((dir + "folder").c_str(), 0755), 0);
  struct Case {
    const char* name;
    const char* reason;
  } cases[] = {{"fifo", "a FIFO"}, {"null", "a character device"}, {"folder", "a folder"}};
  for (const Case& c : cases) {
    const mode_t before = modeOf(dir + c.name);
    vxtest::writeFile(dir + ".w.tmp", "new");
    EXPECT_FALSE(vxplat::ReplaceWithFile(dir + ".w.tmp", dir + c.name, &why)) << c.name;
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    EXPECT_EQ(modeOf(dir + c.name), before) << c.name;
    EXPECT_EQ(vxtest::readFile(dir + ".w.tmp"), "new");
  }
  // A link is neither replaced nor written through, whatever it leads to.
  vxtest::writeFile(dir + "plain", "kept");
  for (const char* to : {"null", "plain", "absent"}) {
    SCOPED_TRACE(to);
    ::unlink((dir + "link").c_str());
    ASSERT_EQ(::symlink(to, (dir + "link").c_str()), 0);
    EXPECT_FALSE(vxplat::ReplaceWithFile(dir + ".w.tmp", dir + "link", &why));
    EXPECT_NE(why.find(std::string("it is a symbolic link (to ") + to + ")"), std::string::npos) << why;
    EXPECT_TRUE(S_ISLNK(modeOf(dir + "link")));
    EXPECT_EQ(vxtest::readFile(dir + ".w.tmp"), "new");
  }
  EXPECT_TRUE(S_ISCHR(modeOf(dir + "null")));
  EXPECT_EQ(vxtest::readFile(dir + "plain"), "kept");
  // From a folder beside the target (where the files are staged) as well.
  vxtest::writeFile(dir + "folder/.x.tmp", "new");
  ASSERT_TRUE(vxplat::ReplaceWithFile(dir + "folder/.x.tmp", dir + "x", &why)) << why;
  EXPECT_EQ(vxtest::readFile(dir + "x"), "new");
  EXPECT_EQ(modeOf(dir + "folder/.x.tmp"), 0u);
}

// A replaced file's set-user-id, set-group-id and sticky bits are not given
// to the new content, which nobody marked to run with them.
TEST(FileReplace, AReplacedFileLosesItsSetIdBits) {
  const std::string dir = vxtest::makeTempDir("setid");
  const struct {
    mode_t before, after;
  } cases[] = {{06755, 0755}, {04750, 0750}, {02711, 0711}, {01644, 0644}, {0640, 0640}};
  for (const auto& c : cases) {
    const std::string target = dir + "o" + std::to_string(c.before) + ".tif";
    vxtest::writeFile(target, "old");
    ASSERT_EQ(::chmod(target.c_str(), c.before), 0);
    ASSERT_EQ(modeOf(target) & 07777, c.before);
    vxtest::writeFile(target + ".tmp", "new");
    std::string why;
    ASSERT_TRUE(vxplat::ReplaceWithFile(target + ".tmp", target, &why)) << why;
    EXPECT_EQ(modeOf(target) & 07777, c.after) << std::oct << c.before;
    EXPECT_EQ(vxtest::readFile(target), "new");
  }
}

}  // namespace
