#include "platform/TempRoot.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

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

TEST(TempRoot, SafeOwnerAndModeAcceptsOnlyPrivateRegularFilesOfThisUser) {
  const std::string dir = vxtest::makeTempDir();
  const struct {
    mode_t mode;
    bool owned, safe;
  } cases[] = {{0600, true, true}, {0644, true, true}, {0620, true, false}, {0602, true, false},
               {0600, false, false}};
  for (const auto& c : cases) {
    const std::string path = dir + "f" + std::to_string(c.mode) + (c.owned ? "o" : "x");
    vxtest::writeFile(path, "x");
    ASSERT_EQ(0, chmod(path.c_str(), c.mode));
    if (!c.owned) {
      if (geteuid() != 0) continue;  // only root can give a file away
      ASSERT_EQ(0, chown(path.c_str(), 65534, 65534));
    }
    const int fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(c.safe, vxplat::SafeOwnerAndMode(fd)) << path;
    close(fd);
  }
  const int folder = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  EXPECT_FALSE(vxplat::SafeOwnerAndMode(folder));
  close(folder);
  EXPECT_FALSE(vxplat::SafeOwnerAndMode(-1));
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

namespace {

bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// Makes `depth` nested folders under `top`, each named `name`, relative to
// descriptors (the whole path is far longer than a path may be); the deepest
// holds a file and a link to `victim`.
void makeDeepTree(const std::string& top, int depth, const std::string& name, const std::string& victim) {
  int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  for (int i = 0; i < depth; ++i) {
    ASSERT_EQ(mkdirat(fd, name.c_str(), 0700), 0) << i;
    const int sub = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(fd);
    ASSERT_GE(sub, 0) << i;
    fd = sub;
  }
  const int file = openat(fd, "zqf1.TMP", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  ASSERT_GE(file, 0);
  close(file);
  ASSERT_EQ(symlinkat(victim.c_str(), fd, "link"), 0);
  close(fd);
}

TEST(TempRoot, EmptyingReachesAnyDepthAndNeverFollowsALink) {
  const std::string victim = vxtest::makeTempDir("deepvictim");
  vxtest::writeFile(victim + "keep", "x");
  struct Case {
    int depth;
    std::size_t nameLength;
  } cases[] = {{1, 1}, {300, 1}, {300, 60}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.depth) + " deep");
    const std::string top = vxtest::makeTempDir("deep");
    makeDeepTree(top, c.depth, std::string(c.nameLength, 'd'), victim);
    vxtest::writeFile(top + "beside", "y");
    EXPECT_TRUE(vxplat::EmptyFolder(top));
    std::string left;
    vxtest::runCommand("ls -A '" + top + "'", &left);
    EXPECT_EQ(left, "");
  }
  EXPECT_EQ(vxtest::readFile(victim + "keep"), "x");
  // A link given as the folder is not emptied.
  const std::string link = vxtest::makeTempDir("deeplink") + "to-victim";
  ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
  EXPECT_FALSE(vxplat::EmptyFolder(link));
  EXPECT_EQ(vxtest::readFile(victim + "keep"), "x");
}

TEST(TempRoot, AnEmptyFolderOfThisUserIsRemoved) {
  const std::string dir = vxtest::makeTempDir("tidy");
  ASSERT_EQ(mkdir((dir + "empty").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((dir + "full").c_str(), 0700), 0);
  vxtest::writeFile(dir + "full/x", "x");
  ASSERT_EQ(symlink((dir + "empty2").c_str(), (dir + "link").c_str()), 0);
  ASSERT_EQ(mkdir((dir + "empty2").c_str(), 0700), 0);
  EXPECT_TRUE(vxplat::RemoveFolderIfEmpty(dir + "empty"));
  EXPECT_FALSE(vxplat::RemoveFolderIfEmpty(dir + "full"));
  EXPECT_FALSE(vxplat::RemoveFolderIfEmpty(dir + "link"));
  EXPECT_FALSE(vxplat::RemoveFolderIfEmpty(dir + "absent"));
  EXPECT_FALSE(exists(dir + "empty"));
  EXPECT_TRUE(exists(dir + "full/x"));
  EXPECT_TRUE(exists(dir + "empty2"));
}

TEST(TempRoot, AnEndedProcessNotYetReapedIsGone) {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  // The child has ended once its state says so; it stays a zombie until
  // it is waited for.
  for (int i = 0; i < 1000; ++i) {
    const std::string stat = vxtest::readFile("/proc/" + std::to_string(child) + "/stat");
    const auto close = stat.rfind(')');
    if (close != std::string::npos && stat.compare(close + 2, 1, "Z") == 0) break;
    usleep(1000);
  }
  EXPECT_EQ(0u, vxplat::ProcessStartTime(child));
  int status = 0;
  waitpid(child, &status, 0);
}

TEST(TempRoot, AFolderThatCannotBeMadeIsSaidOnce) {
  const std::string missing = vxtest::makeTempDir() + "no/such/root/VarnixExpressTemp";
  testing::internal::CaptureStderr();
  for (int i = 0; i < 5; ++i) EXPECT_EQ("", vxplat::MakePrivateDir(missing));
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ("varnix: cannot create folder " + missing + ": No such file or directory\n", said);

  // Under a temporary root that is missing, a file, or a folder that takes
  // no folders, every folder fails alike: one line says so of the root.
  const std::string saved = std::getenv("VARNIX_TMPDIR");
  const std::string file = vxtest::makeTempDir() + "plain";
  vxtest::writeFile(file, "x");
  for (const auto& [root, why] : {std::pair<std::string, std::string>{saved + "gone/root", " does not exist"},
                                  {file, " is not a folder"},
                                  {"/proc", " takes no new folders (No such file or directory)"}}) {
    setenv("VARNIX_TMPDIR", root.c_str(), 1);
    testing::internal::CaptureStderr();
    for (const char* name : {"VarnixExpressTemp", "ImageDebug", "VarnixExpressLog", "VarnixExpressTemp"})
      EXPECT_EQ("", vxplat::MakePrivateDir(vxplat::TempRoot() + name));
    EXPECT_EQ("varnix: the temporary root " + root + " (VARNIX_TMPDIR)" + why + "\n",
              testing::internal::GetCapturedStderr());
  }
  setenv("VARNIX_TMPDIR", saved.c_str(), 1);
}

// A shared root where another user holds the name and a link holds the
// name with this user's id: a private folder of this user's is used
// instead, and that is said; the next call finds the same folder.
TEST(TempRoot, NamesTakenByOthersFallBackToAPrivateFolder) {
  const std::string uid = std::to_string(geteuid());
  struct Case {
    const char* note;
    bool otherUser;  // the name is another user's folder (else a link)
    bool altIsFile;  // the name with the user id is a file (else a link)
  } cases[] = {{"a link and a link", false, false}, {"another user's folder and a link", true, false},
               {"a link and a file", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    if (c.otherUser && geteuid() != 0) continue;  // only root can make a folder another user's
    const std::string base = vxtest::makeTempDir("shared");
    const std::string elsewhere = vxtest::makeTempDir("elsewhere");
    const std::string name = base + "VarnixExpressTemp", alt = name + "-" + uid;
    if (c.otherUser) {
      ASSERT_EQ(mkdir(name.c_str(), 0700), 0);
      ASSERT_EQ(chown(name.c_str(), 65534, 65534), 0);
    } else {
      ASSERT_EQ(symlink(elsewhere.c_str(), name.c_str()), 0);
    }
    if (c.altIsFile) vxtest::writeFile(alt, "x");
    else ASSERT_EQ(symlink(elsewhere.c_str(), alt.c_str()), 0);
    testing::internal::CaptureStderr();
    const std::string used = vxplat::MakePrivateDir(name);
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_EQ(used.size(), alt.size() + 8) << used;
    EXPECT_EQ(used.compare(0, alt.size() + 1, alt + "-"), 0) << used;
    struct stat st;
    ASSERT_EQ(lstat(used.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, geteuid());
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_NE(said.find("using " + used.substr(0, used.size() - 1) + " instead of " + alt), std::string::npos) << said;
    EXPECT_EQ(vxplat::MakePrivateDir(name), used);  // found again, not made anew
    std::string left;
    vxtest::runCommand("ls -A '" + elsewhere + "'", &left);
    EXPECT_EQ(left, "");  // nothing made through the links
    vxplat::RemoveEmptyPrivateDirs(name);
    EXPECT_NE(lstat(used.c_str(), &st), 0);
    EXPECT_EQ(lstat(name.c_str(), &st), 0);  // what is not ours stays
    EXPECT_EQ(lstat(alt.c_str(), &st), 0);
  }
}

}  // namespace
