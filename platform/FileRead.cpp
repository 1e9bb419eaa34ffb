/*
 * Opens files without blocking, keeps only regular ones and reads them up to a size bound. Both
 * open functions pass their descriptor through keepRegular, which checks the open file itself
 * rather than its name, so a swap of the name in between changes nothing. The whole-file readers
 * chain open, bounded read and close. Each failure leaves its cause in errno, so errno is saved
 * before any close or message building that could overwrite it.
 */
#include "platform/FileRead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vxplat {
namespace {

// Sets the message and leaves `code` in errno.
bool fail(std::string* error, const std::string& what, const std::string& why, int code) {
  if (error) *error = what + ": " + why;
  // Set last, because building the message may itself change errno.
  errno = code;
  return false;
}

// Keeps `fd` when it is a regular file, in blocking mode again; else closes it.
int keepRegular(int fd, const std::string& what, std::string* error) {
  if (fd < 0) {
    // O_NOFOLLOW on a link answers ELOOP; say what it is.
    const int e = errno;
    fail(error, what, e == ELOOP ? std::string("is a symbolic link") : std::strerror(e), e);
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    const int e = errno;
    ::close(fd);
    fail(error, what, std::strerror(e), e);
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    fail(error, what, std::string("not a regular file (") + FileKindName(st.st_mode) + ")", EINVAL);
    return -1;
  }
  // The other status flags are read first and kept; only O_NONBLOCK, needed just for the open, is
  // taken off.
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const int e = errno;
    ::close(fd);
    fail(error, what, std::strerror(e), e);
    return -1;
  }
  return fd;
}

}  // namespace

const char* FileKindName(unsigned mode) {
  if (S_ISREG(mode)) return "a regular file";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISLNK(mode)) return "a symbolic link";
  return "not a file";
}

int OpenRegularFile(const std::string& path, std::string* error, FinalLink link) {
  if (path.empty()) {
    fail(error, "(empty file name)", "no such file", ENOENT);
    return -1;
  }
  // O_NONBLOCK lets the open of a FIFO without a writer return at once; O_NOCTTY keeps a terminal
  // from becoming the controlling one.
  const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (link == FinalLink::Refuse ? O_NOFOLLOW : 0);
  return keepRegular(::open(path.c_str(), flags), path, error);
}

int OpenRegularFileAt(int dirfd, const std::string& name, std::string* error, const std::string& shown) {
  if (name.empty()) {
    fail(error, shown.empty() ? "(empty file name)" : shown, "no such file", ENOENT);
    return -1;
  }
  return keepRegular(::openat(dirfd, name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW),
                     shown.empty() ? name : shown, error);
}

bool ReadAllBounded(int fd, const std::string& what, std::size_t maxBytes, std::string& out, std::string* error) {
  auto tooLarge = [&] { return fail(error, what, "larger than " + std::to_string(maxBytes) + " bytes", EFBIG); };
  std::string bytes;
  struct stat st;
  // The reported size is only a hint for an early refusal and the reservation. A file that reports
  // 0 yet has content is still read, and bounded, by the loop.
  if (fstat(fd, &st) == 0 && st.st_size > 0) {
    if (static_cast<unsigned long long>(st.st_size) > maxBytes) return tooLarge();
    bytes.reserve(static_cast<std::size_t>(st.st_size));
  }
  char buf[65536];
  for (;;) {
    // Ask for one byte past the bound, so a file that grew is caught.
    const std::size_t left = maxBytes - bytes.size();
    const ssize_t n = ::read(fd, buf, left < sizeof buf ? left + 1 : sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int e = errno;
      return fail(error, what, std::strerror(e), e);
    }
    if (n == 0) break;
    bytes.append(buf, static_cast<std::size_t>(n));
    if (bytes.size() > maxBytes) return tooLarge();
  }
  // Assigned only on success; after a failure the caller's string is as it was.
  out = std::move(bytes);
  return true;
}

namespace {

// Reads all of `fd` (when open) and closes it, keeping the read's errno.
bool readAndClose(int fd, const std::string& what, std::size_t maxBytes, std::string& out, std::string* error) {
  // The open has already set the error text and errno, so neither is touched here.
  if (fd < 0) return false;
  const bool ok = ReadAllBounded(fd, what, maxBytes, out, error);
  const int e = errno;
  ::close(fd);
  errno = e;
  return ok;
}

}  // namespace

bool ReadRegularFile(const std::string& path, std::size_t maxBytes, std::string& out, std::string* error,
                     FinalLink link) {
  return readAndClose(OpenRegularFile(path, error, link), path, maxBytes, out, error);
}

bool ReadRegularFileAt(int dirfd, const std::string& name, std::size_t maxBytes, std::string& out,
                       std::string* error) {
  return readAndClose(OpenRegularFileAt(dirfd, name, error), name, maxBytes, out, error);
}

}  // namespace vxplat
