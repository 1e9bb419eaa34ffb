/*
 * Checks or creates the file first, then prefixes a relative path with the working directory;
 * links and ".." stay unresolved.
 */
#include "framework/support/FSRefStringAdditions.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "platform/TempRoot.h"

bool getFSRef(const std::string& path, UtilsCIP::FSRef& ref, bool createFileIfNecessary) {
  // A zero byte inside would make stat() see a shorter path than the one stored.
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    if (!createFileIfNecessary) return false;
    const int fd = vxplat::CreateExclusiveFile(path);
    if (fd < 0) return false;
    close(fd);
  }
  std::string absolute = path;
  if (absolute.front() != '/') {
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return false;
    absolute = std::string(cwd) + "/" + path;
  }
  ref.path = std::move(absolute);
  return true;
}
