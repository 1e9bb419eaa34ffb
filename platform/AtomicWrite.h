// Replacing a file's whole content so that readers, and the file after a
// crash, see the old bytes or the new ones and never a part: the bytes go to
// a new file beside the target (created exclusively, never through a link),
// are flushed to the disk, and the new file is then renamed over the target.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace vxplat {

// Writes all of `bytes` to the open descriptor `fd`; false (errno set) when
// it cannot.
using FileWriter = std::function<bool(int fd, std::string_view bytes)>;

// The writer used by default: write(2) until every byte is out.
bool WriteAll(int fd, std::string_view bytes);

// Replaces the content of `path` with `bytes` as described above. Only a
// regular file (or a symbolic link, which is replaced, not followed) gives
// way; a FIFO, device or folder of that name is refused. On any failure the
// old file is left as it was, the temporary file is removed, and `error`
// reads "<path>: <reason>". `writer` replaces the default writer (tests
// inject failing ones).
bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string* error = nullptr,
                         const FileWriter& writer = WriteAll);

// The same for `name` (one path component) in the folder open at `dirfd` (a
// descriptor opened with O_PATH does): the new file is made, and renamed
// over `name`, in that folder whatever its path names meanwhile. `shown`
// names the file in `error`.
bool WriteFileAtomicallyAt(int dirfd, const std::string& name, const std::string& shown, std::string_view bytes,
                           std::string* error = nullptr, const FileWriter& writer = WriteAll);

}  // namespace vxplat
