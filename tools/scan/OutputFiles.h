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

// The files a job writes before it puts them in place are staged in a
// folder of its own beside each target, ".~vxscan-<pid>-XXXXXX", made once
// per folder and process with the record of who made it (vxplat::
// MakeRunFolder): the staged names are short whatever the target's name,
// and a later run removes the folder a killed run left (SweepDeadStaging)
// and nothing else.
//
// A new name in the staging folder beside `target`, ending in `tail` (the
// file is not made); empty with `error` when the folder cannot be made.
std::string StagingName(const std::string& target, const std::string& tail, std::string* error);

// Removes, in the folders of `targets`, the staging folders of runs that
// have ended (see vxplat::SweepEndedRunFolders).
void SweepDeadStaging(const std::vector<std::string>& targets);

// A use of the staging folders: while any lives they stay; when the last
// goes, the staging folders this process made go with what is left in them
// (a job's files are published or discarded by then), and the next
// StagingName makes new ones.
class StagingUse {
 public:
  StagingUse();
  StagingUse(const StagingUse&);
  StagingUse& operator=(const StagingUse&) = delete;
  ~StagingUse();
};

// A file name that fits in its folder: `path`'s last component no longer
// than the folder takes (255 bytes on the usual file systems). False with
// a sentence naming `what` (e.g. "-o photo.tif") and the lengths.
bool NameFits(const std::string& path, const std::string& what, std::string* error);

// An empty file made exclusively in the staging folder beside `target`,
// named StagingName(target, `suffix`), for the job to fill; removed unless
// published.
class StagedFile {
 public:
  StagedFile() = default;
  ~StagedFile();
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;
  // The made file goes with the object.
  StagedFile(StagedFile&& other) noexcept
      : m_use(other.m_use), m_target(std::move(other.m_target)), m_path(std::move(other.m_path)) {
    other.m_path.clear();
  }

  bool create(const std::string& target, const char* suffix, std::string* error);
  const std::string& path() const { return m_path; }
  const std::string& target() const { return m_target; }
  // Renames the file over the target (see vxplat::ReplaceWithFile).
  bool publish(std::string* error);

 private:
  StagingUse m_use;
  std::string m_target;
  std::string m_path;
};

// `text` (a message) with the staged file's path replaced by its target's
// name: a message names the file the user asked for.
void NameTheTarget(std::string* text, const StagedFile& staged);

// Puts the staged files in place in their order, once every target has
// been looked at again and still takes a file: a target that became a
// folder, a link or another thing that is no regular file during the scan
// fails the job before any file is replaced. A failure part-way (a rename
// the file system refuses) names the files written before it and those not
// written. False with `error`.
bool PublishAll(const std::vector<StagedFile*>& files, std::string* error);

}  // namespace vxscan
