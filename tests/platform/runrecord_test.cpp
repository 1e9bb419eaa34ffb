#include "platform/RunRecord.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/TempRoot.h"
#include "tests/support/TestEnv.h"

namespace {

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

// The record a run of process `pid` started at `start` would write here.
std::string recordOf(long pid, unsigned long long start) {
  vxplat::RunIdentity run = vxplat::ThisRun();
  run.pid = pid;
  run.start = start;
  return vxplat::RunRecordText(run);
}

// What a folder's record says.
struct Owner {
  enum Kind { kNone, kRecord, kOtherBoot, kOtherNamespace, kOldForm, kLink } kind;
  long pid;
  unsigned long long start;
};

void writeOwner(const std::string& folder, const Owner& o, const std::string& linkTarget) {
  const std::string at = folder + "/" + vxplat::kRunRecordName;
  vxplat::RunIdentity run = vxplat::ThisRun();
  run.pid = o.pid;
  run.start = o.start;
  switch (o.kind) {
    case Owner::kNone: return;
    case Owner::kRecord: break;
    case Owner::kOtherBoot: run.boot = "00000000-1111-2222-3333-444444444444"; break;
    case Owner::kOtherNamespace: run.pidNamespace = "pid:[1]"; break;
    case Owner::kOldForm:
      vxtest::writeFile(at, std::to_string(o.pid) + " " + std::to_string(o.start) + "\n");
      return;
    case Owner::kLink:
      vxtest::writeFile(linkTarget, recordOf(o.pid, o.start));
      ASSERT_EQ(symlink(linkTarget.c_str(), at.c_str()), 0);
      return;
  }
  vxtest::writeFile(at, vxplat::RunRecordText(run));
}

TEST(RunRecord, ThisRunIsRecordedAndReadBack) {
  const vxplat::RunIdentity& me = vxplat::ThisRun();
  ASSERT_FALSE(me.boot.empty());
  EXPECT_EQ(me.pid, static_cast<long>(getpid()));
  EXPECT_EQ(me.start, vxplat::ProcessStartTime(getpid()));
  vxplat::RunIdentity back;
  ASSERT_TRUE(vxplat::ParseRunRecord(vxplat::RunRecordText(me), &back));
  EXPECT_EQ(back.boot, me.boot);
  EXPECT_EQ(back.pidNamespace, me.pidNamespace);
  EXPECT_EQ(back.pid, me.pid);
  EXPECT_EQ(back.start, me.start);
  // The older form, and records cut or padded, say nothing.
  const std::string text = vxplat::RunRecordText(me);
  for (const std::string& bad : {std::string("123 456\n"), text.substr(0, text.size() - 1) + "x\n",
                                 text.substr(0, text.size() / 2), text + "more\n", std::string()})
    EXPECT_FALSE(vxplat::ParseRunRecord(bad, &back)) << bad;
}

// The spools of the engine: a folder goes only when its record proves its
// run is over, on this boot and in this pid namespace.
TEST(RunRecord, SpoolsGoOnlyWhenTheirRecordProvesTheRunOver) {
  const std::string base = vxtest::makeTempDir("spools");
  const long me = getpid(), gone = deadPid();
  const unsigned long long myStart = vxplat::ProcessStartTime(me);
  ASSERT_EQ(0u, vxplat::ProcessStartTime(gone));
  const std::string g = std::to_string(gone), m = std::to_string(me);
  struct Folder {
    std::string name;
    Owner owner;
    bool stays;
  } folders[] = {
      {g + "-1", {Owner::kRecord, gone, 12345}, false},           // its process has ended
      {m + "-3", {Owner::kRecord, me, myStart + 1}, false},        // an earlier process with this id
      {g + "-2", {Owner::kNone, 0, 0}, true},                      // no record: nothing is proven
      {g + "-4", {Owner::kOldForm, gone, 12345}, true},            // a record of the older form
      {g + "-5", {Owner::kOtherBoot, gone, 12345}, true},          // another host or boot
      {g + "-6", {Owner::kOtherNamespace, gone, 12345}, true},     // another pid namespace
      {g + "-7", {Owner::kLink, gone, 12345}, true},               // the record is a link
      {g + "-8", {Owner::kRecord, gone + 1, 12345}, true},         // the record names another process
      {m + "-1", {Owner::kRecord, me, myStart}, true},             // this process
      {"1-7", {Owner::kRecord, 1, vxplat::ProcessStartTime(1)}, true},  // a live process of the system
      {"notaspool", {Owner::kRecord, gone, 12345}, true},
      {g + "-x", {Owner::kRecord, gone, 12345}, true},             // not a spool name
  };
  const std::string records = vxtest::makeTempDir("records");
  for (const Folder& f : folders) {
    ASSERT_EQ(0, mkdir((base + f.name).c_str(), 0700)) << f.name;
    vxtest::writeFile(base + f.name + "/zqf1.TMP", "spool");
    ASSERT_EQ(0, mkdir((base + f.name + "/sub").c_str(), 0700));
    writeOwner(base + f.name, f.owner, records + f.name);
  }
  // A link named like a dead spool, pointing at a folder of files: never
  // followed.
  const std::string victim = vxtest::makeTempDir("victim");
  vxtest::writeFile(victim + "keep", "x");
  writeOwner(victim, {Owner::kRecord, gone, 12345}, "");
  ASSERT_EQ(0, symlink(victim.c_str(), (base + g + "-9").c_str()));

  EXPECT_EQ(2, vxplat::SweepDeadSpools(base));
  for (const Folder& f : folders) EXPECT_EQ(f.stays, exists(base + f.name)) << f.name;
  EXPECT_EQ("x", vxtest::readFile(victim + "keep"));
  EXPECT_EQ(0, vxplat::SweepDeadSpools(base));  // nothing more to do
}

// Makes `depth` nested folders "s" under `top` relative to descriptors.
void nest(const std::string& top, int depth) {
  int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  for (int i = 0; i < depth; ++i) {
    ASSERT_EQ(mkdirat(fd, "s", 0700), 0) << i;
    const int sub = openat(fd, "s", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(fd);
    ASSERT_GE(sub, 0) << i;
    fd = sub;
  }
  close(openat(fd, "zqf1.TMP", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  close(fd);
}

TEST(RunRecord, ADeepSpoolOfAnEndedRunGoesWhole) {
  const std::string base = vxtest::makeTempDir("deepspools");
  const long gone = deadPid();
  const std::string name = std::to_string(gone) + "-1";
  ASSERT_EQ(mkdir((base + name).c_str(), 0700), 0);
  writeOwner(base + name, {Owner::kRecord, gone, 1}, "");
  nest(base + name, 300);
  EXPECT_EQ(1, vxplat::SweepDeadSpools(base));
  EXPECT_FALSE(exists(base + name));
}

// Folders made by MakeRunFolder, in a shared folder (the temporary root) or
// beside a user's files: only those of exactly that shape whose record
// proves their run over go, never a folder or file of the user's.
TEST(RunRecord, RunFoldersGoOnlyWithTheirShapeAndTheirRecord) {
  const std::string base = vxtest::makeTempDir("runs");
  const long gone = deadPid();
  const std::string g = std::to_string(gone);
  struct Entry {
    std::string name;
    Owner owner;
    bool folder, stays;
  } entries[] = {
      {"run-" + g + "-Ab12Cd", {Owner::kRecord, gone, 7}, true, false},
      {"run-" + g + "-results", {Owner::kNone, 0, 0}, true, true},       // a user's folder
      {"run-" + g + "-results2", {Owner::kRecord, gone, 7}, true, true}, // not the shape
      {"run-" + g + "-Ab12Ce", {Owner::kNone, 0, 0}, true, true},        // the shape, no record
      {"run-" + g + "-Ab12Cf", {Owner::kOtherNamespace, gone, 7}, true, true},
      {"run-" + g + "-Ab12Cg", {Owner::kOtherBoot, gone, 7}, true, true},
      {"run-" + g + "-Ab1.Cd", {Owner::kRecord, gone, 7}, true, true},
      {"run-0" + g + "-Ab12Cd", {Owner::kRecord, gone, 7}, true, true},  // another spelling of the id
      {"run-" + g + "-Ab12Ch", {Owner::kRecord, gone, 7}, false, true},  // a file
      {".notes.run-" + g + "-Ab12Cd", {Owner::kNone, 0, 0}, false, true},
      {"other-" + g + "-Ab12Cd", {Owner::kRecord, gone, 7}, true, true},
  };
  for (const Entry& e : entries) {
    if (!e.folder) {
      vxtest::writeFile(base + e.name, "the user's");
      continue;
    }
    ASSERT_EQ(mkdir((base + e.name).c_str(), 0700), 0) << e.name;
    ASSERT_EQ(mkdir((base + e.name + "/sub").c_str(), 0700), 0);
    vxtest::writeFile(base + e.name + "/report.txt", "the user's");
    writeOwner(base + e.name, e.owner, "");
  }
  EXPECT_EQ(1, vxplat::SweepEndedRunFolders(base, "run-"));
  for (const Entry& e : entries) EXPECT_EQ(e.stays, exists(base + e.name)) << e.name;
  EXPECT_EQ(0, vxplat::SweepEndedRunFolders(base, ""));
}

TEST(RunRecord, AMadeRunFolderHasItsShapeAndThisRunsRecord) {
  const std::string base = vxtest::makeTempDir("made");
  std::string error;
  const std::string made = vxplat::MakeRunFolder(base, "run-", &error);
  ASSERT_FALSE(made.empty()) << error;
  long pid = 0;
  EXPECT_TRUE(vxplat::RunFolderName(made.substr(base.size()).c_str(), "run-", &pid)) << made;
  EXPECT_EQ(pid, static_cast<long>(getpid()));
  struct stat st;
  ASSERT_EQ(lstat(made.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_EQ(vxtest::readFile(made + "/" + vxplat::kRunRecordName), vxplat::RunRecordText(vxplat::ThisRun()));
  // This run's own folder is never swept.
  EXPECT_EQ(0, vxplat::SweepEndedRunFolders(base, "run-"));
  EXPECT_TRUE(exists(made));
  // Its record survives the emptying that keeps it.
  vxtest::writeFile(made + "/x", "x");
  const int fd = open(made.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(vxplat::EmptyFolderAt(fd, vxplat::kRunRecordName));
  close(fd);
  EXPECT_FALSE(exists(made + "/x"));
  EXPECT_TRUE(exists(made + "/" + vxplat::kRunRecordName));
  EXPECT_TRUE(vxplat::MakeRunFolder(base + "missing", "run-", &error).empty());
  EXPECT_EQ(error, "No such file or directory");
}

}  // namespace
