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
// the folder actually used, with a trailing '/'; empty on failure. When the
// name followed by "-" and the user id is not ours either, a folder of ours
// named after it with "-" and six letters or digits more is used (one found
// there, else made), and that is said.
std::string MakePrivateDir(const std::string& path);

// Removes the folders MakePrivateDir may have used for `path` that are
// this user's and empty.
void RemoveEmptyPrivateDirs(const std::string& path);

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
// another file system mounted inside is left alone). The entry `keep` (may
// be null) of the folder itself stays. False when something else stays.
bool EmptyFolderAt(int dirfd, const char* keep = nullptr);

// Empties the real folder (not a link) at `path`; false when it is not one
// or something stays.
bool EmptyFolder(const std::string& path);

// The start time of process `pid` (field 22 of /proc/<pid>/stat, in clock
// ticks since boot); 0 when there is no such process or it has ended (a
// zombie not reaped yet).
unsigned long long ProcessStartTime(long pid);

// Removes the folder at `path` when it is a real folder of this user and
// empty; false otherwise (it stays).
bool RemoveFolderIfEmpty(const std::string& path);

// Whether `text` may become one path component: [A-Za-z0-9._-]+, not "." or "..".
bool IsSafePathComponent(const std::string& text);

}  // namespace vxplat
