// The temporary root and the private folders and files made under it.
//
// The root is "/tmp/" unless the environment variable VARNIX_TMPDIR names
// another folder. Folders made under it are private (mode 0700); a folder
// that exists as a symlink or belongs to another user is never used, the
// name followed by "-" and the user id is used in its place.
#pragma once

#include <string>

namespace vxplat {

// The temporary root, always ending in '/'.
std::string TempRoot();

// Makes (or reuses) the private folder `path` as described above and returns
// the folder actually used, with a trailing '/'; empty on failure.
std::string MakePrivateDir(const std::string& path);

// Creates a new file `path` exclusively (O_CREAT|O_EXCL|O_NOFOLLOW, 0600) and
// returns its descriptor, or -1.
int CreateExclusiveFile(const std::string& path);

// Opens an existing file without following a symlink in its last component.
// `flags` are open(2) flags; returns the descriptor or -1.
int OpenNoFollow(const std::string& path, int flags, int mode = 0600);

// Whether the file open at `fd` is a regular file only this user can have
// written: owned by the effective user and writable by neither its group nor
// others. A file taken from a shared folder is read only when this holds.
bool SafeOwnerAndMode(int fd);

// Empties the folder open at `dirfd` (the descriptor stays open), never
// following a link: links and files are unlinked, sub-folders emptied
// through their own descriptor and removed, at any depth (no recursion, one
// descriptor open at a time; a folder moved during the walk ends it, and
// another file system mounted inside is left alone). False when something
// stays.
bool EmptyFolderAt(int dirfd);

// Empties the real folder (not a link) at `path`; false when it is not one
// or something stays.
bool EmptyFolder(const std::string& path);

// The start time of process `pid` (field 22 of /proc/<pid>/stat, in clock
// ticks since boot); 0 when there is no such process or it has ended (a
// zombie not reaped yet).
unsigned long long ProcessStartTime(long pid);

// Writes the owner record of a spool folder made by this process: the
// process id and its start time, so that a later sweep can tell a folder of
// a live process from one a dead process left.
bool RecordSpoolOwner(const std::string& folder);

// Removes the spool folders "<pid>-<n>" inside `base` that processes which
// no longer exist left behind: only real folders (never links) of this
// user, whose process is gone or was started at another time than their
// owner record says. Returns the number of folders removed.
int SweepDeadSpools(const std::string& base);

// Removes the folders `prefix` + "<pid>-..." inside `base` (which may be a
// shared folder) that processes which no longer exist left behind, with what
// they hold: only real folders (never links) of this user. Returns the
// number of folders removed.
int SweepDeadFolders(const std::string& base, const std::string& prefix);

// Removes the files in `folder` that processes which no longer exist left
// behind: hidden names (a leading '.') holding `marker` followed by the
// process id and '.', regular files (never links) of this user, whose
// process is gone. Returns the number of files removed.
int SweepDeadFiles(const std::string& folder, const std::string& marker);

// Removes the folder at `path` when it is a real folder of this user and
// empty; false otherwise (it stays).
bool RemoveFolderIfEmpty(const std::string& path);

// Whether `text` may become one path component: [A-Za-z0-9._-]+, not "." or "..".
bool IsSafePathComponent(const std::string& text);

}  // namespace vxplat
