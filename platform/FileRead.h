// Reading files named from outside (environment variables, options, bundle
// resources): the file is opened without blocking, so a FIFO or a device in
// its place never stalls the open; it must be a regular file (checked with
// fstat on the open descriptor, before any read); and a whole-file read stops
// at a size bound instead of growing without end.
//
// Errors read "<path>: <reason>", e.g. "/tmp/x: not a regular file (a FIFO)";
// errno then holds the cause: open's own (ENOENT for a missing file), EINVAL
// for something other than a regular file, EFBIG past the size bound.
#pragma once

#include <cstddef>
#include <string>

namespace vxplat {

enum class FinalLink { Follow, Refuse };

// Opens `path` for reading and returns the descriptor (close-on-exec, in
// blocking mode again once it is known to be a regular file), or -1 with
// `error` set. With FinalLink::Refuse a symbolic link in the last component
// is refused.
int OpenRegularFile(const std::string& path, std::string* error, FinalLink link = FinalLink::Follow);

// The same for `name` inside the folder open at `dirfd`, never following a
// link in `name`. Errors name `shown`, or `name` when it is empty.
int OpenRegularFileAt(int dirfd, const std::string& name, std::string* error, const std::string& shown = {});

// Reads the whole regular file `path` into `out`; refuses a file larger than
// `maxBytes` ("larger than N bytes"), whatever its size said when opened.
bool ReadRegularFile(const std::string& path, std::size_t maxBytes, std::string& out, std::string* error,
                     FinalLink link = FinalLink::Follow);
bool ReadRegularFileAt(int dirfd, const std::string& name, std::size_t maxBytes, std::string& out,
                       std::string* error);

// Reads all of the open descriptor `fd` into `out`, up to `maxBytes`; `what`
// names the file in the error.
bool ReadAllBounded(int fd, const std::string& what, std::size_t maxBytes, std::string& out, std::string* error);

// What a file of mode `mode` (st_mode) is, as the errors say it: "a FIFO",
// "a folder", "a symbolic link", ...
const char* FileKindName(unsigned mode);

}  // namespace vxplat
