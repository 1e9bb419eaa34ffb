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

// Whether `text` may become one path component: [A-Za-z0-9._-]+, not "." or "..".
bool IsSafePathComponent(const std::string& text);

}  // namespace vxplat
