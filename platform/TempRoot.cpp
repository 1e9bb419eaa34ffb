#include "platform/TempRoot.h"

#include "platform/FileReplace.h"
#include "platform/TextEncoding.h"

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

// Says a folder problem on stderr once per process: the same problem again
// (every image asks for the temporary folder) adds no line. `key` names the
// problem when the line would differ each time (the engine's folders are
// numbered); by default the line itself.
void SayOnce(const std::string& line, const std::string& key = "") {
  static std::mutex lock;
  static std::set<std::string> said;
  {
    std::lock_guard<std::mutex> hold(lock);
    if (!said.insert(key.empty() ? line : key).second) return;
  }
  std::fprintf(stderr, "varnix: %s\n", TerminalText(line, false).c_str());
}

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

bool EmptyFolderAt(int top, const char* keep) {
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
  if (keep && *keep) path.back().kept.insert(keep);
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
      // A root that is there but takes no folders (/proc, say) gives ENOENT
      // as well: it is told from one that is missing.
      struct stat rst;
      const bool there = stat(root.c_str(), &rst) == 0;
      const std::string how = !there ? " does not exist"
                              : !S_ISDIR(rst.st_mode) ? " is not a folder"
                                                      : std::string(" takes no new folders (") + std::strerror(why) + ")";
      SayOnce("the temporary root " + root + (env && *env ? " (VARNIX_TMPDIR)" : "") + how);
      return -1;
    }
    // Said once for the folder it was to be made in and the reason.
    SayOnce("cannot create folder " + path + ": " + std::strerror(why),
            "cannot create a folder in " + FolderOf(path) + ": " + std::strerror(why));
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

namespace {

// Whether `name` is `stem` + "-" and six letters or digits (what mkdtemp
// makes of stem + "-XXXXXX").
bool fallbackName(const std::string& name, const std::string& stem) {
  if (name.size() != stem.size() + 7 || name.compare(0, stem.size(), stem) != 0 || name[stem.size()] != '-')
    return false;
  for (std::size_t i = stem.size() + 1; i < name.size(); ++i) {
    const char c = name[i];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

// The folders in `folder` of fallbackName's shape for `stem`.
std::vector<std::string> fallbacksIn(const std::string& folder, const std::string& stem) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return names;
  while (dirent* e = readdir(dir))
    if (fallbackName(e->d_name, stem)) names.push_back(e->d_name);
  closedir(dir);
  return names;
}

std::string userSuffix() { return "-" + std::to_string(static_cast<unsigned>(geteuid())); }

}  // namespace

std::string MakePrivateDir(const std::string& path) {
  if (path.empty()) return std::string();
  std::string p = WithoutSlash(path);
  int r = UsePrivate(p);
  if (r == 1) return WithSlash(p);
  if (r < 0) return std::string();
  std::string alt = p + userSuffix();
  r = UsePrivate(alt);
  if (r == 1) {
    SayOnce("using " + alt + " instead");
    return WithSlash(alt);
  }
  if (r < 0) return std::string();
  // Both names are taken by what is not ours (another user's folder, a
  // link): a folder of ours named after them with six letters or digits
  // more, one found there or made new. Another user cannot make a folder
  // that is ours, so no name blocks the scan.
  const std::string folder = FolderOf(alt), stem = NameOf(alt);
  for (const std::string& name : fallbacksIn(folder, stem)) {
    const std::string found = (folder == "/" ? "" : folder) + "/" + name;
    struct stat st;
    if (lstat(found.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) continue;
    SayOnce("using " + found + " instead of " + alt);
    return WithSlash(found);
  }
  std::string made = alt + "-XXXXXX";
  if (!mkdtemp(made.data())) {
    SayOnce("cannot create a folder " + alt + "-XXXXXX: " + std::strerror(errno));
    return std::string();
  }
  SayOnce("using " + made + " instead of " + alt);
  return WithSlash(made);
}

void RemoveEmptyPrivateDirs(const std::string& path) {
  const std::string p = WithoutSlash(path), alt = p + userSuffix();
  RemoveFolderIfEmpty(p);
  RemoveFolderIfEmpty(alt);
  for (const std::string& name : fallbacksIn(FolderOf(alt), NameOf(alt)))
    RemoveFolderIfEmpty((FolderOf(alt) == "/" ? "" : FolderOf(alt)) + "/" + name);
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
