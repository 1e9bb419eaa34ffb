/*
 * Checks output names and brings finished files into place. Files being written live in a staging
 * folder beside their target; a process-wide table behind a mutex lists these folders, and
 * StagingUse objects count who needs them. StagingName hands out names there, StagedFile creates a
 * file under such a name and publishes it over its target, and PublishAll does so for several
 * files. A StagingUse has to stay alive for as long as staged files are needed, because the end of
 * the last one empties and removes the folders.
 */
#include "tools/scan/OutputFiles.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "VarnixExpress/foundation/FileRemoval.h"
#include "platform/FileReplace.h"
#include "platform/RunRecord.h"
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
  // The comma closes the folder on this way out too.
  if (!NameFits(path, std::string(option) + " " + path, error)) return ::close(dir), false;
  std::string why;
  const bool takes = vxplat::TargetTakesFile(dir, vxplat::NameOf(path).c_str(), nullptr, &why);
  ::close(dir);
  if (!takes) return *error = head + why, false;
  // Write and search permission on the folder are needed even when the target already exists,
  // because new files are staged in a folder made there.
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
  // Device and inode decide, so links and different spellings of one path count as the same file.
  if (ea && eb) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  if (ea || eb) return false;
  // Neither exists yet: the same name in the same folder becomes one file.
  if (vxplat::NameOf(a) != vxplat::NameOf(b)) return false;
  return ::stat(vxplat::FolderOf(a).c_str(), &sa) == 0 && ::stat(vxplat::FolderOf(b).c_str(), &sb) == 0 &&
         sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

namespace {

constexpr char kStagingPrefix[] = ".~vxscan-";

// The staging folders this process made: the folder each stands in and the
// staging folder itself (each known by device and inode), and its path.
struct Staging {
  dev_t dev;
  ino_t ino;
  dev_t ownDev;
  ino_t ownIno;
  std::string path;
};

struct StagingFolders {
  std::mutex lock;
  std::vector<Staging> made;
  // Not reset when the folders are removed, so a name is not handed out twice while the process
  // runs, short of the counter wrapping.
  unsigned serial = 0;
  int uses = 0;
  ~StagingFolders() {
    std::lock_guard<std::mutex> hold(lock);
    removeAll();
  }
  // Called with the lock held.
  void removeAll() {
    for (const Staging& s : made) {
      // Only the folder this process made (opened without following a
      // link), with what is left in it.
      const int fd = ::open(s.path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0) continue;
      long pid = 0;
      // The process id in the folder's name must be this process's own. A forked child inherits
      // the table, and this test keeps it from removing its parent's folders.
      const bool ours = vxplat::RunFolderName(vxplat::NameOf(s.path).c_str(), kStagingPrefix, &pid) &&
                        pid == static_cast<long>(::getpid());
      const bool emptied = ours && vxplat::EmptyFolderAt(fd);
      ::close(fd);
      if (emptied) ::rmdir(s.path.c_str());
    }
    made.clear();
  }
};

StagingFolders& stagingFolders() {
  static StagingFolders folders;
  return folders;
}

}  // namespace

// Gives a name only and creates no file, though it makes the staging folder on first need. An
// empty result means failure; error may be null.
std::string StagingName(const std::string& target, const std::string& tail, std::string* error) {
  const std::string folder = vxplat::FolderOf(target);
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0) {
    if (error) *error = "cannot stage a file beside " + target + ": " + std::strerror(errno);
    return "";
  }
  StagingFolders& all = stagingFolders();
  std::lock_guard<std::mutex> hold(all.lock);
  const Staging* in = nullptr;
  // A file staged for a staged file (a conversion's partial file) goes in
  // the same staging folder.
  for (const Staging& s : all.made)
    if ((s.dev == st.st_dev && s.ino == st.st_ino) || (s.ownDev == st.st_dev && s.ownIno == st.st_ino)) in = &s;
  if (!in) {
    std::string why;
    const std::string made = vxplat::MakeRunFolder(folder, kStagingPrefix, &why);
    struct stat own;
    if (made.empty() || ::stat(made.c_str(), &own) != 0) {
      if (error) *error = "cannot create a temporary folder beside " + target + ": " + why;
      return "";
    }
    // The pointer into the vector holds only under the lock, since a later push_back may move the
    // entries.
    all.made.push_back({st.st_dev, st.st_ino, own.st_dev, own.st_ino, made});
    in = &all.made.back();
  }
  // The target's own name is not used, so a long one does not matter here: the first name with the
  // tail .partial is 1.partial.
  return in->path + "/" + std::to_string(++all.serial) + tail;
}

StagingUse::StagingUse() {
  StagingFolders& all = stagingFolders();
  std::lock_guard<std::mutex> hold(all.lock);
  ++all.uses;
}

// A copy counts as a use of its own. Copied without counting, its destructor would still take one
// off, and the folders could go while another holder needs them.
StagingUse::StagingUse(const StagingUse&) : StagingUse() {}

StagingUse::~StagingUse() {
  StagingFolders& all = stagingFolders();
  std::lock_guard<std::mutex> hold(all.lock);
  if (--all.uses == 0) all.removeAll();
}

void SweepDeadStaging(const std::vector<std::string>& targets) {
  std::vector<std::string> swept;
  for (const std::string& target : targets) {
    if (target.empty()) continue;
    const std::string folder = vxplat::FolderOf(target);
    bool seen = false;
    // Folders are compared by identity, so two spellings of the same folder are swept once.
    for (const std::string& other : swept) seen = seen || SameFile(other + "/.", folder + "/.");
    if (seen) continue;
    swept.push_back(folder);
    vxplat::SweepEndedRunFolders(folder, kStagingPrefix);
  }
}

bool NameFits(const std::string& path, const std::string& what, std::string* error) {
  const std::string name = vxplat::NameOf(path);
  // The limit belongs to the file system that holds the folder; NAME_MAX stands in when pathconf
  // fails or reports no limit.
  long most = ::pathconf(vxplat::FolderOf(path).c_str(), _PC_NAME_MAX);
  if (most <= 0) most = NAME_MAX;
  if (static_cast<long>(name.size()) <= most) return true;
  return *error = what + ": its name is " + std::to_string(name.size()) + " bytes long, and a file name there holds at most " +
                  std::to_string(most) + " bytes; give a shorter name",
         false;
}

// A path still set means the file was not published, so it is removed.
StagedFile::~StagedFile() {
  if (!m_path.empty()) vxio::RemoveFile(m_path);
}

bool StagedFile::create(const std::string& target, const char* suffix, std::string* error) {
  const std::string path = StagingName(target, suffix, error);
  if (path.empty()) return false;
  // Creates the file empty, readable and writable by its owner only, to claim the name; writers
  // open it later by path. The members are set only after this succeeds, so a failed create adds
  // nothing for the destructor to delete.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return *error = "cannot create a temporary file beside " + target + ": " + std::strerror(errno), false;
  ::close(fd);
  m_target = target;
  m_path = path;
  return true;
}

bool StagedFile::publish(std::string* error) {
  std::string why;
  // On failure m_path is kept, which leaves the staged file to the destructor.
  if (!vxplat::ReplaceWithFile(m_path, m_target, &why)) return *error = "cannot write " + m_target + ": " + why, false;
  m_path.clear();
  return true;
}

void NameTheTarget(std::string* text, const StagedFile& staged) {
  const std::string& from = staged.path();
  // An empty search text would match at every position.
  if (from.empty()) return;
  // The search goes on behind the inserted name, so a target that itself contains the staged path
  // cannot make the loop endless.
  for (std::size_t at = text->find(from); at != std::string::npos; at = text->find(from, at + staged.target().size()))
    text->replace(at, from.size(), staged.target());
}

bool PublishAll(const std::vector<StagedFile*>& files, std::string* error) {
  // Every target is tested before the first one is replaced, so a problem that can be seen
  // beforehand leaves all of them untouched.
  for (const StagedFile* f : files)
    if (!CheckOutputTarget(f->target(), "cannot write", error)) return *error += "; no file was written", false;
  auto names = [&files](std::size_t from, std::size_t to) {
    std::string list;
    for (std::size_t k = from; k < to; ++k) list += (k > from ? ", " : "") + files[k]->target();
    return list;
  };
  // Files already published stay when a later one fails, and the message says so: if the second of
  // three fails, it lists the first as written and the third as not written.
  for (std::size_t k = 0; k < files.size(); ++k) {
    if (files[k]->publish(error)) continue;
    if (k > 0) *error += "; written before it: " + names(0, k);
    if (k + 1 < files.size()) *error += "; not written: " + names(k + 1, files.size());
    return false;
  }
  return true;
}

}  // namespace vxscan
