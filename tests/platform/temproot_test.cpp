#include "platform/TempRoot.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/TestEnv.h"

namespace {

TEST(TempRoot, HonoursTheEnvironment) {
  EXPECT_EQ(vxtest::tempRoot(), vxplat::TempRoot());
  std::string saved = std::getenv("VARNIX_TMPDIR");
  setenv("VARNIX_TMPDIR", "/var/tmp/x", 1);
  EXPECT_EQ("/var/tmp/x/", vxplat::TempRoot());
  unsetenv("VARNIX_TMPDIR");
  EXPECT_EQ("/tmp/", vxplat::TempRoot());
  setenv("VARNIX_TMPDIR", saved.c_str(), 1);
}

TEST(TempRoot, PrivateDirIsMadeOwnerOnly) {
  std::string dir = vxtest::makeTempDir() + "Logs";
  std::string used = vxplat::MakePrivateDir(dir);
  EXPECT_EQ(dir + "/", used);
  struct stat st;
  ASSERT_EQ(0, lstat(dir.c_str(), &st));
  EXPECT_EQ(0700u, st.st_mode & 07777);
  EXPECT_EQ(dir + "/", vxplat::MakePrivateDir(dir + "/"));  // reused as it is
}

TEST(TempRoot, PlantedSymlinkIsNotUsed) {
  std::string base = vxtest::makeTempDir();
  std::string elsewhere = vxtest::makeTempDir("victim");
  ASSERT_EQ(0, symlink(elsewhere.c_str(), (base + "Logs").c_str()));
  std::string used = vxplat::MakePrivateDir(base + "Logs");
  EXPECT_EQ(base + "Logs-" + std::to_string(geteuid()) + "/", used);
  struct stat st;
  ASSERT_EQ(0, lstat(used.c_str(), &st));
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  ASSERT_EQ(0, lstat((base + "Logs").c_str(), &st));
  EXPECT_TRUE(S_ISLNK(st.st_mode));  // the link itself is left alone

  // A plain file in the way is not used either.
  vxtest::writeFile(base + "Cache", "x");
  EXPECT_EQ(base + "Cache-" + std::to_string(geteuid()) + "/", vxplat::MakePrivateDir(base + "Cache"));
}

TEST(TempRoot, ExclusiveCreateAndNoFollowOpen) {
  std::string dir = vxtest::makeTempDir();
  std::string target = dir + "target";
  vxtest::writeFile(target, "secret");
  ASSERT_EQ(0, symlink(target.c_str(), (dir + "link").c_str()));

  int fd = vxplat::CreateExclusiveFile(dir + "new");
  ASSERT_GE(fd, 0);
  struct stat st;
  ASSERT_EQ(0, fstat(fd, &st));
  EXPECT_EQ(0600u, st.st_mode & 07777);
  close(fd);
  EXPECT_EQ(-1, vxplat::CreateExclusiveFile(dir + "new"));
  EXPECT_EQ(EEXIST, errno);
  EXPECT_EQ(-1, vxplat::CreateExclusiveFile(dir + "link"));
  EXPECT_EQ(-1, vxplat::OpenNoFollow(dir + "link", O_WRONLY | O_TRUNC));
  EXPECT_EQ("secret", vxtest::readFile(target));
  fd = vxplat::OpenNoFollow(target, O_RDONLY);
  EXPECT_GE(fd, 0);
  close(fd);
}

TEST(TempRoot, SafePathComponents) {
  struct Case {
    const char* text;
    bool safe;
  } cases[] = {{"Model-4800_v1.2", true}, {"a", true},   {"", false},     {".", false},     {"..", false},
               {"...", true},             {"a/b", false}, {"a b", false},  {"a\\b", false},  {"\xc3\xa9", false},
               {"-x", true},              {"a\nb", false}};
  for (const Case& c : cases) EXPECT_EQ(c.safe, vxplat::IsSafePathComponent(c.text)) << c.text;
}

}  // namespace
