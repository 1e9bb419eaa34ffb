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

TEST(TempRoot, SweepRemovesDeepSpoolsOfProcessesThatAreGone) {
  const std::string base = vxtest::makeTempDir("deepspools");
  const std::string victim = vxtest::makeTempDir("deepspoolvictim");
  vxtest::writeFile(victim + "keep", "x");
  const std::string name = std::to_string(deadPid()) + "-1";
  ASSERT_EQ(mkdir((base + name).c_str(), 0700), 0);
  makeDeepTree(base + name, 300, std::string(40, 's'), victim);
  EXPECT_EQ(1, vxplat::SweepDeadSpools(base));
  EXPECT_FALSE(exists(base + name));
  EXPECT_EQ(vxtest::readFile(victim + "keep"), "x");
}

// The files a killed run staged beside its output carry its process id: the
// sweep removes those of processes that are gone, and nothing else.
TEST(TempRoot, SweepRemovesTheStagedFilesOfProcessesThatAreGone) {
  const std::string dir = vxtest::makeTempDir("staged");
  const std::string gone = std::to_string(deadPid()), me = std::to_string(getpid());
  const std::string victim = vxtest::makeTempDir("stagedvictim") + "keep";
  vxtest::writeFile(victim, "x");
  struct Case {
    std::string name;
    enum { kFile, kFolder, kLink } kind;
    bool stays;
  } cases[] = {
      {".scan.tif.~vx" + gone + ".Ab12Cd.bmp", Case::kFile, false},
      {".scan.tif.~vx" + gone + ".Ab12Cd.bmp.~save" + gone + "-0", Case::kFile, false},
      {"..scan.tif.~vx" + gone + ".Ab12Cd.tif.~vx" + gone + ".partial." + gone + ".0.tmp", Case::kFile, false},
      {".scan.tif.~vx" + me + ".Ab12Cd.bmp", Case::kFile, true},   // a live process
      {".scan.tif.~vx1.Ab12Cd.bmp", Case::kFile, true},            // the system's first process
      {"scan.tif.~vx" + gone + ".Ab12Cd.bmp", Case::kFile, true},  // not hidden
      {".scan.tif.~vx" + gone + "x.bmp", Case::kFile, true},       // no id
      {".scan.tif.~vx.bmp", Case::kFile, true},
      {".scan.tif." + gone + ".partial", Case::kFile, true},       // no marker
      {".scan.tif.~vx" + gone + ".link.bmp", Case::kLink, true},   // never a link
      {".scan.tif.~vx" + gone + ".folder", Case::kFolder, true},   // never a folder
  };
  for (const Case& c : cases) {
    const std::string path = dir + c.name;
    if (c.kind == Case::kFile) {
      vxtest::writeFile(path, "staged");
    } else if (c.kind == Case::kFolder) {
      ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
    } else {
      ASSERT_EQ(symlink(victim.c_str(), path.c_str()), 0);
    }
  }
  EXPECT_EQ(3, vxplat::SweepDeadFiles(dir, ".~vx"));
  for (const Case& c : cases) EXPECT_EQ(c.stays, exists(dir + c.name)) << c.name;
  EXPECT_EQ(vxtest::readFile(victim), "x");
  EXPECT_EQ(0, vxplat::SweepDeadFiles(dir, ".~vx"));

  // Folders named with a prefix and a process id: those of processes that
  // are gone go with what they hold.
  const std::string base = vxtest::makeTempDir("prefixed");
  const std::vector<std::string> kept{"run-" + me + "-Xy2", "run-x-Xy3", "other-" + gone + "-Xy4"};
  for (const std::string& n : {"run-" + gone + "-Xy1", kept[0], kept[1], kept[2]}) {
    ASSERT_EQ(mkdir((base + n).c_str(), 0700), 0);
    vxtest::writeFile(base + n + "/scan.tif", "image");
  }
  EXPECT_EQ(1, vxplat::SweepDeadFolders(base, "run-"));
  EXPECT_FALSE(exists(base + "run-" + gone + "-Xy1"));
  for (const std::string& n : kept) EXPECT_TRUE(exists(base + n)) << n;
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
