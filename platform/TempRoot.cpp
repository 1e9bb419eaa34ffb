#include "platform/TempRoot.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

namespace vxplat {
namespace {

std::string WithSlash(std::string p) {
  if (p.empty() || p.back() != '/') p += '/';
  return p;
}

std::string WithoutSlash(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

// Says a folder problem on stderr once per process: the same folder failing
// the same way again (every image asks for the temporary folder) adds no line.
void SayOnce(const std::string& line) {
  static std::mutex lock;
  static std::set<std::string> said;
  {
    std::lock_guard<std::mutex> hold(lock);
    if (!said.insert(line).second) return;
  }
  std::fprintf(stderr, "varnix: %s\n", line.c_str());
}

constexpr const char* kOwnerRecord = ".owner";
constexpr int kMaxFolderDepth = 256;

bool EmptyFolderAtDepth(int dirfd, int depth) {
  if (depth > kMaxFolderDepth) return false;
  const int scanfd = dup(dirfd);
  if (scanfd < 0) return false;
  DIR* dir = fdopendir(scanfd);
  if (!dir) {
    close(scanfd);
    return false;
  }
  bool ok = true;
  while (dirent* e = readdir(dir)) {
    const char* name = e->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    struct stat st;
    if (fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      ok = false;
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      const int sub = openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub >= 0) {
        if (!EmptyFolderAtDepth(sub, depth + 1)) ok = false;
        close(sub);
        if (unlinkat(dirfd, name, AT_REMOVEDIR) != 0) ok = false;
      } else if (unlinkat(dirfd, name, 0) != 0) {
        ok = false;  // replaced by a link or a file since it was looked at
      }
    } else if (unlinkat(dirfd, name, 0) != 0) {
      ok = false;
    }
  }
  closedir(dir);
  return ok;
}

// "<pid>-<n>" with both numbers decimal: the process id, or 0.
long SpoolOwnerPid(const char* name) {
  long pid = 0;
  const char* p = name;
  for (; *p >= '0' && *p <= '9'; ++p) {
    pid = pid * 10 + (*p - '0');
    if (pid > 0x3FFFFFFF) return 0;
  }
  if (p == name || *p != '-' || p[1] == 0) return 0;
  for (++p; *p; ++p)
    if (*p < '0' || *p > '9') return 0;
  return pid;
}

// The owner record of the folder open at `dirfd`: the start time it holds
// for `pid`, 0 when there is no readable record for that pid.
unsigned long long RecordedStartTime(int dirfd, long pid) {
  const int fd = openat(dirfd, kOwnerRecord, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return 0;
  struct stat st;
  char text[64] = {0};
  ssize_t n = -1;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0) return 0;
  text[n] = 0;
  long recordedPid = 0;
  unsigned long long start = 0;
  if (std::sscanf(text, "%ld %llu", &recordedPid, &start) != 2 || recordedPid != pid) return 0;
  return start;
}

// Whether `path` is a usable private folder: a real folder (not a link)
// that belongs to us. Creates it 0700 when missing. Returns 1 when usable,
// 0 when it exists but must not be used, -1 on another error.
int UsePrivate(const std::string& path) {
  if (mkdir(path.c_str(), 0700) == 0) {
    // The process umask may have narrowed the mode further; widen only to 0700.
    chmod(path.c_str(), 0700);
    return 1;
  }
  if (errno != EEXIST) {
    const int why = errno;
    // Every folder under an unusable temporary root fails alike: that is
    // said once, of the root.
    const std::string root = WithoutSlash(TempRoot());
    if ((why == ENOENT || why == ENOTDIR) && path.size() > root.size() + 1 && path.compare(0, root.size(), root) == 0 &&
        path[root.size()] == '/' && path.find('/', root.size() + 1) == std::string::npos) {
      const char* env = std::getenv("VARNIX_TMPDIR");
      SayOnce("the temporary root " + root + (env && *env ? " (VARNIX_TMPDIR)" : "") +
              (why == ENOENT ? " does not exist" : " is not a folder"));
      return -1;
    }
    SayOnce("cannot create folder " + path + ": " + std::strerror(why));
    return -1;
  }
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) {
    SayOnce("cannot inspect folder " + path + ": " + std::strerror(errno));
    return -1;
  }
  if (S_ISLNK(st.st_mode)) {
    SayOnce("folder " + path + " is a symbolic link, not used");
    return 0;
  }
  if (!S_ISDIR(st.st_mode)) {
    SayOnce(path + " exists and is not a folder, not used");
    return 0;
  }
  if (st.st_uid != geteuid()) {
    SayOnce("folder " + path + " belongs to another user, not used");
    return 0;
  }
  return 1;
}

}  // namespace

std::string TempRoot() {
  const char* env = std::getenv("VARNIX_TMPDIR");
  if (env && *env) return WithSlash(env);
  return "/tmp/";
}

std::string MakePrivateDir(const std::string& path) {
  if (path.empty()) return std::string();
  std::string p = WithoutSlash(path);
  int r = UsePrivate(p);
  if (r == 1) return WithSlash(p);
  if (r < 0) return std::string();
  std::string alt = p + "-" + std::to_string(static_cast<unsigned>(geteuid()));
  r = UsePrivate(alt);
  if (r == 1) {
    SayOnce("using " + alt + " instead");
    return WithSlash(alt);
  }
  return std::string();
}

bool EmptyFolderAt(int dirfd) { return EmptyFolderAtDepth(dirfd, 0); }

bool EmptyFolder(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = EmptyFolderAt(fd);
  close(fd);
  return ok;
}

unsigned long long ProcessStartTime(long pid) {
  if (pid <= 0) return 0;
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[1024];
  const ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0) return 0;
  text[n] = 0;
  // The command name in parentheses may hold spaces and ')': the fields
  // are counted from the last ')', which is followed by field 3.
  const char* p = std::strrchr(text, ')');
  if (!p) return 0;
  ++p;
  while (*p == ' ') ++p;
  // A process that has ended but was not reaped yet is gone all the same.
  if (*p == 'Z' || *p == 'X') return 0;
  for (int field = 3; field < 22; ++field) {
    while (*p == ' ') ++p;
    while (*p && *p != ' ') ++p;
    if (!*p) return 0;
  }
  return std::strtoull(p, nullptr, 10);
}

bool RecordSpoolOwner(const std::string& folder) {
  const std::string path = WithSlash(folder) + kOwnerRecord;
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const std::string text =
      std::to_string(static_cast<long>(getpid())) + " " + std::to_string(ProcessStartTime(getpid())) + "\n";
  const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  return close(fd) == 0 && ok;
}

int SweepDeadSpools(const std::string& base) {
  const int basefd = open(WithoutSlash(base).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (basefd < 0) return 0;
  struct stat bst;
  if (fstat(basefd, &bst) != 0 || bst.st_uid != geteuid()) {
    close(basefd);
    return 0;
  }
  const int scanfd = dup(basefd);
  DIR* dir = scanfd >= 0 ? fdopendir(scanfd) : nullptr;
  if (!dir) {
    if (scanfd >= 0) close(scanfd);
    close(basefd);
    return 0;
  }
  // A live process keeps its folder unless the record shows the id now
  // names a later process; a folder without a record is kept while its
  // process id is in use (it may be being made right now).
  auto deadOwner = [](int sub, long pid) {
    struct stat st;
    if (fstat(sub, &st) != 0 || st.st_uid != geteuid()) return false;
    const unsigned long long running = ProcessStartTime(pid);
    const unsigned long long recorded = RecordedStartTime(sub, pid);
    return running == 0 || (recorded != 0 && recorded != running);
  };
  std::set<std::string> dead;
  while (dirent* e = readdir(dir)) {
    const long pid = SpoolOwnerPid(e->d_name);
    if (pid == 0) continue;
    const int sub = openat(basefd, e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub < 0) continue;  // a link, a file, or gone
    if (deadOwner(sub, pid)) dead.insert(e->d_name);
    close(sub);
  }
  closedir(dir);
  int removed = 0;
  for (const std::string& name : dead) {
    const int sub = openat(basefd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub < 0) continue;
    // Looked at again through the folder now open: it is this folder that goes.
    const bool go = deadOwner(sub, SpoolOwnerPid(name.c_str())) && EmptyFolderAt(sub);
    close(sub);
    if (go && unlinkat(basefd, name.c_str(), AT_REMOVEDIR) == 0) ++removed;
  }
  close(basefd);
  return removed;
}

int CreateExclusiveFile(const std::string& path) {
  return open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

bool SafeOwnerAndMode(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  return S_ISREG(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

int OpenNoFollow(const std::string& path, int flags, int mode) {
  return open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
}

bool IsSafePathComponent(const std::string& text) {
  if (text.empty() || text == "." || text == "..") return false;
  for (char c : text) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
              c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

}  // namespace vxplat
