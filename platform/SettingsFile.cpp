#include "platform/SettingsFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/AtomicWrite.h"
#include "platform/FileRead.h"

namespace vxplat {
namespace {

// Sets the message and leaves `code` in errno.
bool fail(std::string* error, const std::string& text, int code) {
  if (error) *error = text;
  errno = code;
  return false;
}

// Closes `fd` keeping errno.
void closeKeepingErrno(int fd) {
  const int e = errno;
  ::close(fd);
  errno = e;
}

bool ownedByUs(const struct stat& st) { return st.st_uid == ::geteuid() || st.st_uid == 0; }

std::string otherUser(const struct stat& st) { return "belongs to another user (uid " + std::to_string(st.st_uid) + ")"; }

// The folder holding the settings file, as an O_PATH descriptor, and the
// file's name in it: the part of `path` above its last `levels` components
// as it resolves, then each folder among those components opened in the one
// above without following a link. -1 with `error` set.
int openSettingsFolder(const std::string& path, int levels, std::string* name, std::string* error) {
  std::vector<std::string> parts;
  for (std::size_t at = 0; at < path.size();) {
    std::size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    if (end > at) parts.push_back(path.substr(at, end - at));
    at = end + 1;
  }
  if (parts.empty()) {
    fail(error, (path.empty() ? "(empty file name)" : path) + ": not a file name", ENOENT);
    return -1;
  }
  const std::size_t checked = std::clamp<std::size_t>(levels < 1 ? 1 : static_cast<std::size_t>(levels), 1, parts.size());
  const std::size_t first = parts.size() - checked;
  const bool absolute = path[0] == '/';
  // The path down to and with component `i`.
  auto upTo = [&](std::size_t i) {
    std::string text = absolute ? "/" : "";
    for (std::size_t k = 0; k <= i; ++k) text += (k ? "/" : "") + parts[k];
    return text;
  };
  const std::string top = first > 0 ? upTo(first - 1) : absolute ? "/" : ".";
  int fd = ::open(top.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    const int e = errno;
    fail(error, top + ": " + std::strerror(e), e);
    return -1;
  }
  for (std::size_t i = first; i + 1 < parts.size(); ++i) {
    const int next = ::openat(fd, parts[i].c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    const int e = errno;
    ::close(fd);
    if (next < 0) {
      fail(error, upTo(i) + ": " + std::strerror(e), e);
      return -1;
    }
    struct stat st {};
    if (::fstat(next, &st) != 0 || !S_ISDIR(st.st_mode)) {
      const bool link = S_ISLNK(st.st_mode);
      ::close(next);
      fail(error, upTo(i) + (link ? " is a symbolic link" : " is not a folder"), link ? ELOOP : ENOTDIR);
      return -1;
    }
    fd = next;
  }
  *name = parts.back();
  return fd;
}

}  // namespace

bool ReadSettingsFile(const std::string& path, int levels, std::size_t maxBytes, std::string& out,
                      std::string* error) {
  std::string name;
  const int folder = openSettingsFolder(path, levels, &name, error);
  if (folder < 0) return false;
  const int fd = OpenRegularFileAt(folder, name, error, path);
  closeKeepingErrno(folder);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !ownedByUs(st)) {
    const int e = errno;
    ::close(fd);
    return fail(error, path + ": " + (ownedByUs(st) ? std::strerror(e) : otherUser(st)), EACCES);
  }
  const bool ok = ReadAllBounded(fd, path, maxBytes, out, error);
  closeKeepingErrno(fd);
  return ok;
}

bool WriteSettingsFile(const std::string& path, int levels, std::string_view bytes, std::string* error) {
  // A name ending in "/" names a folder.
  if (!path.empty() && path.back() == '/') return fail(error, path + ": not a file name", EISDIR);
  std::string name;
  const int folder = openSettingsFolder(path, levels, &name, error);
  if (folder < 0) return false;
  struct stat st {};
  bool ok = true;
  if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(st.st_mode)) ok = fail(error, path + ": is a symbolic link", ELOOP);
    else if (!S_ISREG(st.st_mode))
      ok = fail(error, path + ": not a regular file (" + FileKindName(st.st_mode) + ")", EINVAL);
    else if (!ownedByUs(st)) ok = fail(error, path + ": " + otherUser(st), EACCES);
  }
  if (ok) ok = WriteFileAtomicallyAt(folder, name, path, bytes, error);
  closeKeepingErrno(folder);
  return ok;
}

}  // namespace vxplat
