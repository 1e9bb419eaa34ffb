/*
 * Replaces a file by writing a temporary sibling, flushing it and renaming it over the target. The
 * path form opens the folder once and hands its descriptor to the descriptor form, so creation,
 * cleanup and rename all happen in that one folder. The order write, fsync, close, rename matters:
 * the target's name must not point at bytes that have not reached the disk.
 */
#include "platform/AtomicWrite.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>


namespace vxplat {

bool WriteAll(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    // Without this a write that accepts nothing would loop forever; EIO gives the caller an errno
    // to report.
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

// The folder part of `path` ("." for a bare name) and the name in it.
std::string FolderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}
std::string NameOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool WriteFileAtomicallyAt(int dirfd, const std::string& name, const std::string& shown, std::string_view bytes,
                           std::string* error, const FileWriter& writer) {
  auto fail = [&](const std::string& why) {
    if (error) *error = shown + ": " + why;
    return false;
  };
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
    return fail("not a file name");
  struct stat st;
  if (fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
    return fail("not a regular file");
  std::string tmp;
  int fd = -1;
  // EEXIST moves on to the next number: for "a.txt" in process 42, "a.txt.tmp42-0", then
  // "a.txt.tmp42-1", up to "-99".
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    tmp = name + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(attempt);
    fd = openat(dirfd, tmp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) return fail(std::strerror(errno));
  }
  if (fd < 0) return fail("cannot make a temporary file");
  auto discard = [&](int e) {
    unlinkat(dirfd, tmp.c_str(), 0);
    return fail(std::strerror(e ? e : EIO));
  };
  // Cleared so that a writer failing without setting errno is reported as EIO by discard, not as
  // some stale error.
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
  if (renameat(dirfd, tmp.c_str(), dirfd, name.c_str()) != 0) return discard(errno);
  // The rename itself reaches the disk with the folder.
  int dir = openat(dirfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Best effort: the rename has already happened, so a failure here does not turn the result
  // false.
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return true;
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string* error,
                         const FileWriter& writer) {
  const int dirfd = open(FolderOf(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dirfd < 0) {
    if (error) *error = path + ": " + std::strerror(errno);
    return false;
  }
  const bool ok = WriteFileAtomicallyAt(dirfd, NameOf(path), path, bytes, error, writer);
  const int e = errno;
  close(dirfd);
  errno = e;
  return ok;
}

}  // namespace vxplat
