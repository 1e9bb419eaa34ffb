// The files the scanner front end writes: the checks of a target before the
// scan, and files made beside their target under a temporary name that are
// put in place only when the whole job succeeded.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vxscan {

// Refuses, with a message naming `option` and the file, a target that cannot
// become a regular file: a name ending in '/', an existing folder, device
// node, FIFO or socket, a folder that is missing or takes no files.
bool CheckOutputTarget(const std::string& path, const char* option, std::string* error);

// Whether two names lead to the same file: the same device and inode when
// both exist, else the same name in the same folder.
bool SameFile(const std::string& a, const std::string& b);

// The name of a file the job stages beside `target`: "." + its name +
// ".~vxscan" + the process id + `tail`. Every file made beside an output
// (and every file made from such a name: the engine's save, the TIFF
// writer's) carries the id, so that a later run can tell and remove what a
// killed run left (SweepDeadStaging).
std::string StagingName(const std::string& target, const std::string& tail);

// Removes, in the folders of `targets`, the staged files of runs whose
// process is gone (files of this user only, never links).
void SweepDeadStaging(const std::vector<std::string>& targets);

// An empty file made exclusively beside `target` as StagingName(target,
// ".XXXXXX" + `suffix`), for the job to fill; removed unless published.
class StagedFile {
 public:
  StagedFile() = default;
  ~StagedFile();
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;
  // The made file goes with the object.
  StagedFile(StagedFile&& other) noexcept : m_target(std::move(other.m_target)), m_path(std::move(other.m_path)) {
    other.m_path.clear();
  }

  bool create(const std::string& target, const char* suffix, std::string* error);
  const std::string& path() const { return m_path; }
  // Renames the file over the target (see vxplat::ReplaceWithFile).
  bool publish(std::string* error);

 private:
  std::string m_target;
  std::string m_path;
};

}  // namespace vxscan
