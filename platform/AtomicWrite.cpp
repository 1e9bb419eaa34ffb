#include "platform/AtomicWrite.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/TempRoot.h"

namespace vxplat {

bool WriteAll(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = EIO;
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

namespace {

// The folder part of `path` ("." for a bare name), for flushing the rename.
std::string FolderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string* error,
                         const FileWriter& writer) {
  auto fail = [&](const std::string& why) {
    if (error) *error = path + ": " + why;
    return false;
  };
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
    return fail("not a regular file");
  std::string tmp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    tmp = path + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(attempt);
    fd = CreateExclusiveFile(tmp);
    if (fd < 0 && errno != EEXIST) return fail(std::strerror(errno));
  }
  if (fd < 0) return fail("cannot make a temporary file");
  auto discard = [&](int e) {
    unlink(tmp.c_str());
    return fail(std::strerror(e ? e : EIO));
  };
  errno = 0;
  if (!writer(fd, bytes)) {
    int e = errno;
    close(fd);
    return discard(e);
  }
  if (fsync(fd) != 0) {
    int e = errno;
    close(fd);
    return discard(e);
  }
  if (close(fd) != 0) return discard(errno);
  if (rename(tmp.c_str(), path.c_str()) != 0) return discard(errno);
  // The rename itself reaches the disk with the folder.
  int dir = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return true;
}

}  // namespace vxplat
