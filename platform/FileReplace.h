// Putting a finished file in place: a file written under a temporary name
// beside its target (or in a folder beside it, on the same file system) is
// renamed over the target only when the target is absent or a regular file
// (never a symbolic link), and takes the target's permission bits without
// its set-user-id, set-group-id and sticky bits (or, for a new file, those
// open(..., 0666) gives under the process's umask).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace vxplat {

// The permission bits open(..., 0666) gives a new file under the umask.
mode_t NewFileMode();

// Whether `name` in the folder `dirfd` may become a regular file of ours:
// absent, or a regular file. A symbolic link (neither replaced nor written
// through), a folder, device node, FIFO or socket is refused with `why`.
// `existing` (may be null) receives the status of the file or link there;
// its st_mode is 0 when the name is absent.
bool TargetTakesFile(int dirfd, const char* name, struct stat* existing, std::string* why);

// Renames `written` (a file on the file system of `target`) over `target`
// with renameat on the folders' descriptors, after checking there once more
// that the target is absent or a regular file. The file first gets the
// target's permission bits (less set-id and sticky bits), or NewFileMode()
// when there is no target. An empty
// target is exchanged with `written` and removed instead of renamed over
// (the same outcome, without the filesystem's flush of a replacing file).
// False with `why`; `written` is then left where it is, for the caller to
// remove.
bool ReplaceWithFile(const std::string& written, const std::string& target, std::string* why);

// The folder part of `path` ("." for a bare name) and its last component.
std::string FolderOf(const std::string& path);
std::string NameOf(const std::string& path);

}  // namespace vxplat
