#include "platform/TempRoot.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    std::fprintf(stderr, "varnix: cannot create folder %s: %s\n", path.c_str(), std::strerror(errno));
    return -1;
  }
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) {
    std::fprintf(stderr, "varnix: cannot inspect folder %s: %s\n", path.c_str(), std::strerror(errno));
    return -1;
  }
  if (S_ISLNK(st.st_mode)) {
    std::fprintf(stderr, "varnix: folder %s is a symbolic link, not used\n", path.c_str());
    return 0;
  }
  if (!S_ISDIR(st.st_mode)) {
    std::fprintf(stderr, "varnix: %s exists and is not a folder, not used\n", path.c_str());
    return 0;
  }
  if (st.st_uid != geteuid()) {
    std::fprintf(stderr, "varnix: folder %s belongs to another user, not used\n", path.c_str());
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
    std::fprintf(stderr, "varnix: using %s instead\n", alt.c_str());
    return WithSlash(alt);
  }
  return std::string();
}

int CreateExclusiveFile(const std::string& path) {
  return open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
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
