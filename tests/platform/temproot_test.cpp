#include "platform/TempRoot.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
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

// A folder's owner record as a process writes it.
void writeOwner(const std::string& folder, long pid, unsigned long long start) {
  vxtest::writeFile(folder + "/.owner", std::to_string(pid) + " " + std::to_string(start) + "\n");
}

bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// A process id that names no process: a child that has been reaped.
long deadPid() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  int status = 0;
  waitpid(child, &status, 0);
  return child;
}

TEST(TempRoot, SweepRemovesOnlyTheSpoolsOfProcessesThatAreGone) {
  const std::string base = vxtest::makeTempDir("spools");
  const long me = getpid();
  const unsigned long long myStart = vxplat::ProcessStartTime(me);
  ASSERT_NE(0u, myStart);
  const long gone = deadPid();
  ASSERT_EQ(0u, vxplat::ProcessStartTime(gone));

  struct Folder {
    std::string name;
    long recordPid;                 // 0: no owner record
    unsigned long long recordStart;
    bool stays;
  } folders[] = {
      {std::to_string(gone) + "-1", gone, 12345, false},     // its process has ended
      {std::to_string(gone) + "-2", 0, 0, false},            // no record, process ended
      {std::to_string(me) + "-1", me, myStart, true},        // this process
      {std::to_string(me) + "-2", 0, 0, true},               // no record yet, id in use
      {std::to_string(me) + "-3", me, myStart + 1, false},   // an earlier process with the same id
      {"1-7", 1, vxplat::ProcessStartTime(1), true},         // a live process of the system
      {"notaspool", 0, 0, true},
      {std::to_string(gone) + "-x", 0, 0, true},             // not a spool name
  };
  for (const Folder& f : folders) {
    ASSERT_EQ(0, mkdir((base + f.name).c_str(), 0700)) << f.name;
    vxtest::writeFile(base + f.name + "/zqf1.TMP", "spool");
    ASSERT_EQ(0, mkdir((base + f.name + "/sub").c_str(), 0700));
    if (f.recordPid != 0) writeOwner(base + f.name, f.recordPid, f.recordStart);
  }
  // A link named like a dead spool, pointing at a folder of files: the link
  // may go, never what it points at.
  const std::string victim = vxtest::makeTempDir("victim");
  vxtest::writeFile(victim + "keep", "x");
  ASSERT_EQ(0, symlink(victim.c_str(), (base + std::to_string(gone) + "-3").c_str()));

  EXPECT_EQ(3, vxplat::SweepDeadSpools(base));
  for (const Folder& f : folders) EXPECT_EQ(f.stays, exists(base + f.name)) << f.name;
  EXPECT_EQ("x", vxtest::readFile(victim + "keep"));
  EXPECT_EQ(0, vxplat::SweepDeadSpools(base));  // nothing more to do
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

TEST(TempRoot, RecordedOwnerIsThisProcess) {
  const std::string folder = vxtest::makeTempDir("own");
  ASSERT_TRUE(vxplat::RecordSpoolOwner(folder));
  EXPECT_EQ(std::to_string(getpid()) + " " + std::to_string(vxplat::ProcessStartTime(getpid())) + "\n",
            vxtest::readFile(folder + ".owner"));
}

TEST(TempRoot, AFolderThatCannotBeMadeIsSaidOnce) {
  const std::string missing = vxtest::makeTempDir() + "no/such/root/VarnixExpressTemp";
  testing::internal::CaptureStderr();
  for (int i = 0; i < 5; ++i) EXPECT_EQ("", vxplat::MakePrivateDir(missing));
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ("varnix: cannot create folder " + missing + ": No such file or directory\n", said);

  // Under a temporary root that is missing or a file, every folder fails
  // alike: one line says so of the root.
  const std::string saved = std::getenv("VARNIX_TMPDIR");
  const std::string file = vxtest::makeTempDir() + "plain";
  vxtest::writeFile(file, "x");
  for (const auto& [root, why] : {std::pair<std::string, std::string>{saved + "gone/root", " does not exist"},
                                  {file, " is not a folder"}}) {
    setenv("VARNIX_TMPDIR", root.c_str(), 1);
    testing::internal::CaptureStderr();
    for (const char* name : {"VarnixExpressTemp", "ImageDebug", "VarnixExpressLog", "VarnixExpressTemp"})
      EXPECT_EQ("", vxplat::MakePrivateDir(vxplat::TempRoot() + name));
    EXPECT_EQ("varnix: the temporary root " + root + " (VARNIX_TMPDIR)" + why + "\n",
              testing::internal::GetCapturedStderr());
  }
  setenv("VARNIX_TMPDIR", saved.c_str(), 1);
}

}  // namespace
