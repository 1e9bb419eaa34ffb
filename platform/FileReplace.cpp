#include "platform/FileReplace.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace vxplat {

namespace {

// The umask read without changing it (umask(2) would race with files other
// threads create); a kernel without the status line gets the usual 022.
mode_t currentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) != 0) continue;
    return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8) & 0777);
  }
  return 022;
}

const char* kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

mode_t NewFileMode() { return 0666 & ~currentUmask(); }

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool TargetTakesFile(int dirfd, const char* name, struct stat* existing, std::string* why) {
  struct stat st;
  if (existing) existing->st_mode = 0;
  if (::fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return true;
    if (why) *why = std::strerror(errno);
    return false;
  }
  if (S_ISLNK(st.st_mode)) {
    // Never replaced and never written through: a link planted where a
    // file is to go could send the data anywhere.
    if (why) {
      char to[256];
      const ssize_t n = ::readlinkat(dirfd, name, to, sizeof to - 1);
      std::string target = n > 0 ? std::string(to, static_cast<std::size_t>(n)) : std::string();
      for (char& c : target)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
      *why = "it is a symbolic link" + (target.empty() ? std::string() : " (to " + target + ")") +
             ", not a regular file; name the file itself";
    }
    if (existing) *existing = st;
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    if (why) *why = std::string("it is ") + kindOf(st.st_mode) + ", not a regular file";
    return false;
  }
  if (existing) *existing = st;
  return true;
}

bool ReplaceWithFile(const std::string& written, const std::string& target, std::string* why) {
  const std::string folder = FolderOf(target), name = NameOf(target);
  const std::string from = NameOf(written);
  Fd dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (dir.fd < 0) {
    if (why) *why = std::strerror(errno);
    return false;
  }
  Fd fromDir{::open(FolderOf(written).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (fromDir.fd < 0) {
    if (why) *why = std::strerror(errno);
    return false;
  }
  struct stat existing;
  if (!TargetTakesFile(dir.fd, name.c_str(), &existing, why)) return false;
  // A replaced file's permissions stay, but never its set-user-id or
  // set-group-id bit (nor the sticky bit): the new content is not what was
  // marked to run with them.
  const mode_t mode = S_ISREG(existing.st_mode) ? (existing.st_mode & 0777) : NewFileMode();
  {
    Fd file{::openat(fromDir.fd, from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)};
    struct stat st;
    if (file.fd < 0 || ::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      if (why) *why = file.fd < 0 ? std::strerror(errno) : "the written file is not a regular file";
      return false;
    }
    if ((st.st_mode & 07777) != mode && ::fchmod(file.fd, mode) != 0) {
      if (why) *why = std::strerror(errno);
      return false;
    }
  }
  // Where there was no file, none may have appeared meanwhile; where there
  // was one, it is looked at once more right before the rename.
  if (existing.st_mode == 0) {
    if (::renameat2(fromDir.fd, from.c_str(), dir.fd, name.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) {
      if (why) *why = errno == EEXIST ? "a file of that name appeared meanwhile" : std::strerror(errno);
      return false;
    }
  }
  struct stat now;
  if (!TargetTakesFile(dir.fd, name.c_str(), &now, why)) return false;
  // An empty file (one made to hold the name) is swapped out and removed:
  // renamed over, it would make the filesystem write the new file out
  // first (what protects the data of a file replaced by rename), and that
  // empty file has no data to protect.
  if (S_ISREG(now.st_mode) && now.st_size == 0 &&
      ::renameat2(fromDir.fd, from.c_str(), dir.fd, name.c_str(), RENAME_EXCHANGE) == 0) {
    ::unlinkat(fromDir.fd, from.c_str(), 0);
    return true;
  }
  if (::renameat(fromDir.fd, from.c_str(), dir.fd, name.c_str()) != 0) {
    if (why) *why = std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace vxplat
