#include "platform/RunRecord.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <string>

#include "platform/TempRoot.h"

namespace vxplat {
namespace {

// The first line of a small text file of the system, without its newline;
// empty when it cannot be read.
std::string firstLine(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  char text[128];
  const ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (n <= 0) return "";
  std::string line(text, static_cast<std::size_t>(n));
  const auto end = line.find('\n');
  return end == std::string::npos ? line : line.substr(0, end);
}

// A word of a record: printable, no blank.
bool plainWord(const std::string& w) {
  if (w.empty() || w.size() > 64) return false;
  for (unsigned char c : w)
    if (c <= ' ' || c >= 0x7F) return false;
  return true;
}

RunIdentity readThisRun() {
  RunIdentity run;
  run.pid = static_cast<long>(::getpid());
  run.start = ProcessStartTime(run.pid);
  char ns[64];
  const ssize_t n = ::readlink("/proc/self/ns/pid", ns, sizeof ns - 1);
  if (n > 0) run.pidNamespace.assign(ns, static_cast<std::size_t>(n));
  run.boot = firstLine("/proc/sys/kernel/random/boot_id");
  // Without every part the process cannot tell its own runs from others'.
  if (run.start == 0 || !plainWord(run.pidNamespace) || !plainWord(run.boot)) run.boot.clear();
  return run;
}

constexpr char kRecordHead[] = "varnix-run 1";

}  // namespace

const RunIdentity& ThisRun() {
  // A forked child is another process: the identity is read again when the
  // process id changed.
  thread_local RunIdentity run;
  thread_local long readFor = 0;
  const long pid = static_cast<long>(::getpid());
  if (readFor != pid) {
    run = readThisRun();
    readFor = pid;
  }
  return run;
}

std::string RunRecordText(const RunIdentity& run) {
  return std::string(kRecordHead) + "\nboot " + run.boot + "\npidns " + run.pidNamespace + "\npid " +
         std::to_string(run.pid) + "\nstart " + std::to_string(run.start) + "\n";
}

bool ParseRunRecord(const std::string& text, RunIdentity* run) {
  std::istringstream in(text);
  std::string head, key[4], value[4];
  if (!std::getline(in, head) || head != kRecordHead) return false;
  const char* keys[4] = {"boot", "pidns", "pid", "start"};
  for (int i = 0; i < 4; ++i) {
    std::string line;
    if (!std::getline(in, line)) return false;
    const auto blank = line.find(' ');
    if (blank == std::string::npos || line.compare(0, blank, keys[i]) != 0) return false;
    value[i] = line.substr(blank + 1);
    if (!plainWord(value[i])) return false;
  }
  std::string rest;
  if (std::getline(in, rest) || !in.eof()) return false;
  auto number = [](const std::string& s, unsigned long long limit, unsigned long long* out) {
    if (s.empty() || s.size() > 20) return false;
    unsigned long long v = 0;
    for (char c : s) {
      if (c < '0' || c > '9') return false;
      const unsigned long long digit = static_cast<unsigned long long>(c - '0');
      if (v > (limit - digit) / 10) return false;
      v = v * 10 + digit;
    }
    *out = v;
    return v != 0;
  };
  unsigned long long pid = 0, start = 0;
  if (!number(value[2], 0x3FFFFFFF, &pid) || !number(value[3], ~0ULL, &start)) return false;
  run->boot = value[0];
  run->pidNamespace = value[1];
  run->pid = static_cast<long>(pid);
  run->start = start;
  return true;
}

bool WriteRunRecord(int dirfd) {
  const RunIdentity& me = ThisRun();
  const int fd = ::openat(dirfd, kRunRecordName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const std::string text = RunRecordText(me);
  const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  return ::close(fd) == 0 && ok;
}

bool RecordedRunEnded(int dirfd, long pid) {
  const RunIdentity& me = ThisRun();
  if (me.boot.empty() || pid <= 0) return false;
  struct stat st;
  if (::fstat(dirfd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
  const int fd = ::openat(dirfd, kRunRecordName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  char text[512];
  ssize_t n = -1;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_size < 512)
    n = ::read(fd, text, sizeof text);
  ::close(fd);
  RunIdentity recorded;
  if (n <= 0 || !ParseRunRecord(std::string(text, static_cast<std::size_t>(n)), &recorded)) return false;
  // Another host, another boot or another pid namespace: its process ids
  // say nothing here, and the folder stays.
  if (recorded.boot != me.boot || recorded.pidNamespace != me.pidNamespace || recorded.pid != pid) return false;
  if (recorded.pid == me.pid && recorded.start == me.start) return false;
  const unsigned long long running = ProcessStartTime(recorded.pid);
  return running == 0 || running != recorded.start;
}

bool RunFolderName(const char* name, const std::string& prefix, long* pid) {
  if (std::strncmp(name, prefix.c_str(), prefix.size()) != 0) return false;
  const char* p = name + prefix.size();
  long id = 0;
  const char* digits = p;
  for (; *p >= '0' && *p <= '9'; ++p) {
    id = id * 10 + (*p - '0');
    if (id > 0x3FFFFFFF) return false;
  }
  if (p == digits || *digits == '0' || *p != '-') return false;
  ++p;
  for (int i = 0; i < 6; ++i, ++p) {
    const char c = *p;
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  }
  if (*p != 0) return false;
  if (pid) *pid = id;
  return true;
}

std::string MakeRunFolder(const std::string& base, const std::string& prefix, std::string* error) {
  std::string folder = base;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  std::string pattern = folder + "/" + prefix + std::to_string(static_cast<long>(::getpid())) + "-XXXXXX";
  if (!::mkdtemp(pattern.data())) {
    if (error) *error = std::strerror(errno);
    return "";
  }
  const int fd = ::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  const bool recorded = fd >= 0 && WriteRunRecord(fd);
  const int why = errno;
  if (fd >= 0) ::close(fd);
  if (!recorded) {
    ::unlink((pattern + "/" + kRunRecordName).c_str());
    ::rmdir(pattern.c_str());
    if (error) *error = std::strerror(why);
    return "";
  }
  return pattern;
}

namespace {

// The folders in `base` that `named` accepts (giving their process id)
// and whose record proves their run ended, removed with what they hold.
template <class Named>
int sweepFolders(const std::string& base, Named named) {
  std::string path = base;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const int basefd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (basefd < 0) return 0;
  const int scanfd = ::dup(basefd);
  DIR* dir = scanfd >= 0 ? ::fdopendir(scanfd) : nullptr;
  if (!dir) {
    if (scanfd >= 0) ::close(scanfd);
    ::close(basefd);
    return 0;
  }
  auto ended = [basefd](const char* name, long pid) {
    const int sub = ::openat(basefd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub < 0) return -1;  // a link, a file, or gone
    if (RecordedRunEnded(sub, pid)) return sub;
    ::close(sub);
    return -1;
  };
  // Names are gathered first: the folder is not changed while it is read.
  std::set<std::string> dead;
  while (dirent* e = ::readdir(dir)) {
    long pid = 0;
    if (!named(e->d_name, &pid)) continue;
    const int sub = ended(e->d_name, pid);
    if (sub < 0) continue;
    ::close(sub);
    dead.insert(e->d_name);
  }
  ::closedir(dir);
  int removed = 0;
  for (const std::string& name : dead) {
    long pid = 0;
    named(name.c_str(), &pid);
    // Looked at again through the folder now open: it is this folder that goes.
    const int sub = ended(name.c_str(), pid);
    if (sub < 0) continue;
    const bool emptied = EmptyFolderAt(sub);
    ::close(sub);
    if (emptied && ::unlinkat(basefd, name.c_str(), AT_REMOVEDIR) == 0) ++removed;
  }
  ::close(basefd);
  return removed;
}

// "<pid>-<n>" with both numbers decimal.
bool spoolName(const char* name, long* pid) {
  long id = 0;
  const char* p = name;
  for (; *p >= '0' && *p <= '9'; ++p) {
    id = id * 10 + (*p - '0');
    if (id > 0x3FFFFFFF) return false;
  }
  if (p == name || *name == '0' || *p != '-' || p[1] == 0) return false;
  for (++p; *p; ++p)
    if (*p < '0' || *p > '9') return false;
  *pid = id;
  return true;
}

}  // namespace

int SweepEndedRunFolders(const std::string& base, const std::string& prefix) {
  if (prefix.empty()) return 0;
  return sweepFolders(base, [&prefix](const char* name, long* pid) { return RunFolderName(name, prefix, pid); });
}

int SweepDeadSpools(const std::string& base) { return sweepFolders(base, spoolName); }

}  // namespace vxplat
