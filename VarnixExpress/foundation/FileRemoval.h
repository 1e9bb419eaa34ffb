// Removing a large temporary file: the name goes at once, the pages the
// kernel holds for it are given back on a thread of its own.
//
// Freeing the page cache of a file of some hundred megabytes takes the
// kernel tens of milliseconds, all of it in the call that drops the file's
// last reference. RemoveFile unlinks the name while a descriptor still holds
// the file and leaves closing that descriptor to a helper thread, so the
// caller (the pipe thread at the end of a save, the host when it clears the
// images) goes on at once. A file is never left behind: its name is gone when
// RemoveFile returns, and a descriptor still open when the process ends is
// closed by the kernel.
#pragma once

#include <string>

namespace vxio {

// Removes the file `path` names (not following a symbolic link at its end).
// 0, or -1 with errno set as unlink(2) sets it.
int RemoveFile(const std::string& path);

}  // namespace vxio
