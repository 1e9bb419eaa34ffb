// Folders and files opened for the bundle loader: one path component at a
// time relative to an already checked folder, never following a link, and
// checked on the descriptor itself (type, owner root or the current user, not
// writable by group or others), so a later rename or swap of a path cannot
// change what was checked.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

namespace vxdev {

// An open descriptor, closed on destruction (or handed over with Release).
class CheckedFd {
 public:
  CheckedFd() = default;
  explicit CheckedFd(int fd) : fd_(fd) {}
  ~CheckedFd();
  CheckedFd(CheckedFd&& other) noexcept : fd_(other.fd_), st_(other.st_) { other.fd_ = -1; }
  CheckedFd& operator=(CheckedFd&& other) noexcept;
  CheckedFd(const CheckedFd&) = delete;
  CheckedFd& operator=(const CheckedFd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int Release();
  // What fstat said when it was checked.
  const struct stat& Stat() const { return st_; }
  struct stat& MutableStat() { return st_; }

 private:
  int fd_ = -1;
  struct stat st_ {};
};

enum class CheckedKind { Folder, File };

// Opens `name` (one component; or a whole path when `dirfd` is AT_FDCWD,
// whose last component is then not followed) and checks it. `shown` is the
// path named in the reason. Invalid with `why` set when refused.
CheckedFd OpenChecked(int dirfd, const std::string& name, CheckedKind kind, const std::string& shown,
                      std::string* why);

// The largest property list a bundle may carry.
constexpr long kMaxBundlePropertyListBytes = 1 << 20;

// Reads the whole of a checked regular file opened by OpenChecked, at most
// `limit` bytes (more is refused).
bool ReadChecked(const CheckedFd& file, long limit, const std::string& shown, std::string* bytes, std::string* why);

// The names in the open folder `fd` (taken over and closed) that end with
// `suffix` and are longer than it, sorted.
std::vector<std::string> NamesWithSuffix(int fd, const std::string& suffix);

}  // namespace vxdev
