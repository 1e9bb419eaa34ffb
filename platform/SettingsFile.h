// The one rule the files that keep the user's settings are read and written
// by (the scan destinations, the scanner preferences, the device-support
// dictionaries that hold the profiles): a settings file is a regular file
// belonging to the current user (or to root: the installed defaults), never
// larger than its bound, and the last `levels` components of its path --
// the file and the folders its store names above it, such as a bundle and
// its "Contents" -- are each opened inside the one above without following a
// symbolic link. The folders above those are the configured places, taken
// as they resolve.
//
// A read takes the whole file (see FileRead.h: opened without blocking,
// checked on the descriptor, bounded). A write replaces the file, or makes
// it, through a new file in the same folder renamed over it (see
// AtomicWrite.h); a name held by anything but a settings file (a link, a
// FIFO, a folder, another user's file) is refused, not replaced.
//
// Errors read "<path>: <reason>" (a link on the way names the link:
// "<path of the link> is a symbolic link"); errno is ENOENT when the file
// or a folder on the way does not exist, so a caller can pass over a file
// not made yet and report the rest.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vxplat {

bool ReadSettingsFile(const std::string& path, int levels, std::size_t maxBytes, std::string& out,
                      std::string* error);

bool WriteSettingsFile(const std::string& path, int levels, std::string_view bytes, std::string* error);

}  // namespace vxplat
