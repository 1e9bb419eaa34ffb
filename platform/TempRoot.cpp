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
#include <vector>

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

// One folder on the way down: its device and inode (to know it again when
// the walk comes back up through ".."), its name in the folder above, and
// the names in it that could not be removed (never looked at again).
struct Level {
  dev_t dev;
  ino_t ino;
  std::string name;
  std::set<std::string> kept;
};

// One pass over the folder open at `fd`: every entry that is no folder is
// unlinked (a link itself, never what it leads to); the first sub-folder not
// kept is given in `down` (empty when there is none). False when the folder
// could not be read.
bool passOver(int fd, Level& level, std::string* down, bool* ok) {
  down->clear();
  const int scanfd = dup(fd);
  DIR* dir = scanfd >= 0 ? fdopendir(scanfd) : nullptr;
  if (!dir) {
    if (scanfd >= 0) close(scanfd);
    return false;
  }
  while (dirent* e = readdir(dir)) {
    const char* name = e->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0 || level.kept.count(name)) continue;
    struct stat st;
    if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) {
        *ok = false;
        level.kept.insert(name);
      }
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      if (down->empty()) *down = name;
    } else if (unlinkat(fd, name, 0) != 0 && errno != ENOENT) {
      *ok = false;
      level.kept.insert(name);
    }
  }
  closedir(dir);
  return true;
}

}  // namespace

bool EmptyFolderAt(int top) {
  // Folder by folder without recursion and without a descriptor held for
  // each level: down into a sub-folder through its own descriptor (opened
  // without following a link, on the same file system), back up through
  // "..", which must be the folder the walk came from, so a folder moved
  // meanwhile ends the walk instead of emptying another one. Any depth, any
  // length of path.
  struct stat st;
  if (fstat(top, &st) != 0) return false;
  std::vector<Level> path;
  path.push_back({st.st_dev, st.st_ino, "", {}});
  int cur = fcntl(top, F_DUPFD_CLOEXEC, 0);
  if (cur < 0) return false;
  bool ok = true;
  for (;;) {
    std::string down;
    if (!passOver(cur, path.back(), &down, &ok)) {
      ok = false;
      down.clear();
      path.back().kept.insert("");  // the folder stays
    }
    if (!down.empty()) {
      const int sub = openat(cur, down.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      struct stat sst;
      if (sub >= 0 && fstat(sub, &sst) == 0 && sst.st_dev == path.front().dev) {
        close(cur);
        cur = sub;
        path.push_back({sst.st_dev, sst.st_ino, down, {}});
        continue;
      }
      if (sub >= 0) {
        close(sub);  // another file system mounted here: left alone
        ok = false;
        path.back().kept.insert(down);
      } else if (unlinkat(cur, down.c_str(), 0) != 0 && errno != ENOENT) {
        ok = false;  // replaced by a link or a file since it was looked at, and that stays
        path.back().kept.insert(down);
      }
      continue;
    }
    if (path.size() == 1) break;
    const int up = openat(cur, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const Level& above = path[path.size() - 2];
    struct stat ust;
    if (up < 0 || fstat(up, &ust) != 0 || ust.st_dev != above.dev || ust.st_ino != above.ino) {
      if (up >= 0) close(up);
      close(cur);
      return false;
    }
    close(cur);
    cur = up;
    const std::string name = path.back().name;
    const bool emptied = path.back().kept.empty();
    path.pop_back();
    if (!emptied || unlinkat(cur, name.c_str(), AT_REMOVEDIR) != 0) {
      ok = false;
      path.back().kept.insert(name);
    }
  }
  close(cur);
  return ok;
}

namespace {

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

namespace {

// The folders in `base` whose names give a process id (`pidOf`, 0 for none)
// that processes which no longer exist left behind, removed with what they
// hold (see SweepDeadSpools).
int sweepFolders(const std::string& base, long (*pidOf)(const char* name, const std::string& prefix),
                 const std::string& prefix, bool baseIsOurs) {
  const int basefd = open(WithoutSlash(base).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (basefd < 0) return 0;
  struct stat bst;
  if (fstat(basefd, &bst) != 0 || (baseIsOurs && bst.st_uid != geteuid())) {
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
    const long pid = pidOf(e->d_name, prefix);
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
    const bool go = deadOwner(sub, pidOf(name.c_str(), prefix)) && EmptyFolderAt(sub);
    close(sub);
    if (go && unlinkat(basefd, name.c_str(), AT_REMOVEDIR) == 0) ++removed;
  }
  close(basefd);
  return removed;
}

// `prefix` + "<pid>-" + anything: the process id, or 0.
long PrefixedPid(const char* name, const std::string& prefix) {
  if (std::strncmp(name, prefix.c_str(), prefix.size()) != 0) return 0;
  const char* digits = name + prefix.size();
  long pid = 0;
  const char* p = digits;
  for (; *p >= '0' && *p <= '9'; ++p) {
    pid = pid * 10 + (*p - '0');
    if (pid > 0x3FFFFFFF) return 0;
  }
  return p != digits && *p == '-' ? pid : 0;
}

long SpoolPid(const char* name, const std::string&) { return SpoolOwnerPid(name); }

}  // namespace

int SweepDeadSpools(const std::string& base) { return sweepFolders(base, SpoolPid, "", true); }

int SweepDeadFolders(const std::string& base, const std::string& prefix) {
  // The base may be shared (the temporary root): each folder is checked to
  // be this user's, and opened without following a link, before it goes.
  return prefix.empty() ? 0 : sweepFolders(base, PrefixedPid, prefix, false);
}

int SweepDeadFiles(const std::string& folder, const std::string& marker) {
  if (marker.empty()) return 0;
  const int dirfd = open(WithoutSlash(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirfd < 0) return 0;
  const int scanfd = dup(dirfd);
  DIR* dir = scanfd >= 0 ? fdopendir(scanfd) : nullptr;
  if (!dir) {
    if (scanfd >= 0) close(scanfd);
    close(dirfd);
    return 0;
  }
  // Names are gathered first: the folder is not changed while it is read.
  std::vector<std::string> dead;
  while (dirent* e = readdir(dir)) {
    const char* name = e->d_name;
    if (name[0] != '.') continue;
    const char* at = std::strstr(name, marker.c_str());
    if (!at) continue;
    long pid = 0;
    const char* p = at + marker.size();
    const char* digits = p;
    for (; *p >= '0' && *p <= '9' && pid <= 0x3FFFFFFF; ++p) pid = pid * 10 + (*p - '0');
    if (p == digits || *p != '.' || pid <= 0 || pid > 0x3FFFFFFF || pid == static_cast<long>(getpid())) continue;
    struct stat st;
    if (fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid())
      continue;
    if (ProcessStartTime(pid) == 0) dead.push_back(name);
  }
  closedir(dir);
  int removed = 0;
  for (const std::string& name : dead)
    if (unlinkat(dirfd, name.c_str(), 0) == 0) ++removed;
  close(dirfd);
  return removed;
}

bool RemoveFolderIfEmpty(const std::string& path) {
  struct stat st;
  const std::string p = WithoutSlash(path);
  if (lstat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return false;
  return rmdir(p.c_str()) == 0;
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
