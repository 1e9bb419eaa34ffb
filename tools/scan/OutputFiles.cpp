#include "tools/scan/OutputFiles.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "VarnixExpress/foundation/FileRemoval.h"
#include "platform/FileReplace.h"
#include "platform/TempRoot.h"

namespace vxscan {

bool CheckOutputTarget(const std::string& path, const char* option, std::string* error) {
  const std::string head = std::string(option) + " " + path + ": ";
  if (path.empty()) return *error = std::string(option) + ": the file name is empty", false;
  if (path.back() == '/') return *error = head + "names a folder; give a file name", false;
  const std::string folder = vxplat::FolderOf(path);
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) {
    const std::string why = errno == ENOTDIR ? folder + " is not a folder" : folder + ": " + std::strerror(errno);
    return *error = head + "cannot create it: " + why, false;
  }
  std::string why;
  const bool takes = vxplat::TargetTakesFile(dir, vxplat::NameOf(path).c_str(), nullptr, &why);
  ::close(dir);
  if (!takes) return *error = head + why, false;
  if (::access(folder.c_str(), W_OK | X_OK) != 0)
    return *error = head + "cannot create it: the folder " + folder + " takes no new files (" +
                    std::strerror(errno) + ")",
           false;
  return true;
}

bool SameFile(const std::string& a, const std::string& b) {
  if (a == b) return true;
  struct stat sa, sb;
  const bool ea = ::stat(a.c_str(), &sa) == 0, eb = ::stat(b.c_str(), &sb) == 0;
  if (ea && eb) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  if (ea || eb) return false;
  // Neither exists yet: the same name in the same folder becomes one file.
  if (vxplat::NameOf(a) != vxplat::NameOf(b)) return false;
  return ::stat(vxplat::FolderOf(a).c_str(), &sa) == 0 && ::stat(vxplat::FolderOf(b).c_str(), &sb) == 0 &&
         sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

namespace {
constexpr char kStagingMarker[] = ".~vxscan";
}  // namespace

std::string StagingName(const std::string& target, const std::string& tail) {
  return vxplat::FolderOf(target) + "/." + vxplat::NameOf(target) + kStagingMarker +
         std::to_string(static_cast<long>(::getpid())) + tail;
}

void SweepDeadStaging(const std::vector<std::string>& targets) {
  std::vector<std::string> swept;
  for (const std::string& target : targets) {
    if (target.empty()) continue;
    const std::string folder = vxplat::FolderOf(target);
    bool seen = false;
    for (const std::string& other : swept) seen = seen || SameFile(other + "/.", folder + "/.");
    if (seen) continue;
    swept.push_back(folder);
    vxplat::SweepDeadFiles(folder, kStagingMarker);
  }
}

StagedFile::~StagedFile() {
  if (!m_path.empty()) vxio::RemoveFile(m_path);
}

bool StagedFile::create(const std::string& target, const char* suffix, std::string* error) {
  std::string pattern = StagingName(target, std::string(".XXXXXX") + suffix);
  const int fd = ::mkostemps(pattern.data(), static_cast<int>(std::strlen(suffix)), O_CLOEXEC);
  if (fd < 0) return *error = "cannot create a temporary file beside " + target + ": " + std::strerror(errno), false;
  ::close(fd);
  m_target = target;
  m_path = pattern;
  return true;
}

bool StagedFile::publish(std::string* error) {
  std::string why;
  if (!vxplat::ReplaceWithFile(m_path, m_target, &why)) return *error = "cannot write " + m_target + ": " + why, false;
  m_path.clear();
  return true;
}

}  // namespace vxscan
