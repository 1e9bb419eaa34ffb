/*
 * Opens one file or folder, decides from the open descriptor whether it is acceptable, and hands
 * it back in an owner that closes it. OpenChecked stores the fstat result in the CheckedFd, and
 * ReadChecked later sizes its buffer from that record, so a file must pass through OpenChecked
 * before it is read. Failures come back as an invalid object or false with the reason in `why`,
 * which must not be null.
 */
#include "device/access/CheckedPath.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace vxdev {

CheckedFd::~CheckedFd() {
  if (fd_ >= 0) ::close(fd_);
}

CheckedFd& CheckedFd::operator=(CheckedFd&& other) noexcept {
  // Assigning an object to itself would otherwise close the descriptor it is meant to keep.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    st_ = other.st_;
    other.fd_ = -1;
  }
  return *this;
}

// The caller must close the result from here on. The stat record stays readable.
int CheckedFd::Release() {
  int fd = fd_;
  fd_ = -1;
  return fd;
}

namespace {

std::string Octal(mode_t mode) {
  char text[16];
  // The mask drops the file type bits, so mode 0100664 prints as "0664".
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

}  // namespace

CheckedFd OpenChecked(int dirfd, const std::string& name, CheckedKind kind, const std::string& shown,
                      std::string* why) {
  const bool folder = kind == CheckedKind::Folder;
  // A file is opened without blocking, so a FIFO put in its place cannot
  // hold the reader; it is then refused as not a regular file.
  int flags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | (folder ? O_DIRECTORY : O_NONBLOCK | O_NOCTTY);
  int fd = ::openat(dirfd, name.c_str(), flags);
  if (fd < 0) {
    // Saved first, since the fstatat below may overwrite errno.
    int e = errno;
    struct stat st {};
    // A link asked to be a folder fails as "not a folder"; name it for what it is.
    const bool link = (e == ELOOP || e == ENOTDIR) && ::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                      S_ISLNK(st.st_mode);
    if (link) *why = shown + " is a link";
    else if (e == ENOENT) *why = shown + " does not exist";
    else if (e == ENOTDIR) *why = shown + (folder ? " is not a folder" : ": a folder on its way is not a folder");
    else *why = shown + " cannot be opened: " + std::strerror(e);
    return {};
  }
  // Owned from here, so the refusals below close it by returning.
  CheckedFd out(fd);
  struct stat& st = out.MutableStat();
  if (::fstat(fd, &st) != 0) {
    *why = shown + " cannot be inspected: " + std::strerror(errno);
    return {};
  }
  if (folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)) {
    *why = shown + (folder ? " is not a folder" : " is not a regular file");
    return {};
  }
  // Compared with the effective user, the one whose rights the process acts with.
  if (st.st_uid != 0 && st.st_uid != ::geteuid()) {
    *why = shown + " belongs to another user (uid " + std::to_string(st.st_uid) + ")";
    return {};
  }
  if (st.st_mode & (S_IWGRP | S_IWOTH)) {
    *why = shown + " is group- or world-writable (mode " + Octal(st.st_mode) + ")";
    return {};
  }
  return out;
}

bool ReadChecked(const CheckedFd& file, long limit, const std::string& shown, std::string* bytes, std::string* why) {
  if (file.Stat().st_size > limit) {
    *why = shown + " is larger than " + std::to_string(limit) + " bytes";
    return false;
  }
  bytes->clear();
  // Read one byte past the limit so a file that grew since fstat is caught.
  std::string buffer(static_cast<size_t>(file.Stat().st_size) + 1, '\0');
  size_t got = 0;
  while (true) {
    if (got == buffer.size()) {
      if (static_cast<long>(buffer.size()) > limit) {
        *why = shown + " is larger than " + std::to_string(limit) + " bytes";
        return false;
      }
      // Doubles up to one byte past the limit. With limit 1000 and a file that was 100 bytes, the
      // sizes run 101, 202, 404, 808, 1001; filling the last one means refusal.
      buffer.resize(std::min<size_t>(buffer.size() * 2, static_cast<size_t>(limit) + 1));
    }
    ssize_t n = ::read(file.get(), buffer.data() + got, buffer.size() - got);
    if (n < 0) {
      // A signal arrived before any data was read; the same read is tried again.
      if (errno == EINTR) continue;
      *why = shown + " cannot be read: " + std::strerror(errno);
      return false;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  buffer.resize(got);
  *bytes = std::move(buffer);
  return true;
}

std::vector<std::string> NamesWithSuffix(int fd, const std::string& suffix) {
  std::vector<std::string> names;
  // On success the stream owns `fd` and closedir closes it; on failure it is still ours to close.
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return names;
  }
  while (dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
      names.push_back(name);
  }
  ::closedir(dir);
  // readdir promises no order; sorting makes the result repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace vxdev
