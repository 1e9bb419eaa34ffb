// What the bitmap pseudo device takes as its image, checked by the front end
// before any scan, so that a file the device would refuse (or misread) is
// refused up front with the reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vxscan {

// Checks the first `n` bytes of the file at `path` (its headers, up to 54
// bytes) and its size: a Windows bitmap header of a known size (not an OS/2
// one), one plane, uncompressed 24 or 8 bits, a sane size, the pixel data
// behind the headers and the colour table, the whole pixel block there, and
// a resolution the device serves (vxbundle::BitmapResolution).
// False with `error` naming the file and the reason.
bool CheckBitmapHeaders(const std::string& path, const std::uint8_t* head, std::size_t n, long long fileSize,
                        std::string* error);

// The input file as the job found it before the scan. The device sees only
// rows it cannot read; a later look at the file tells a file cut short,
// replaced or rewritten during the scan from any other failure.
struct InputStamp {
  bool taken = false;
  unsigned long long device = 0, inode = 0;
  long long size = 0;
  long long changedNs = 0;  // the time of the last change of its contents
};
InputStamp StampInput(const std::string& path);
// Empty while the file is as stamped (or no stamp was taken); otherwise a
// sentence naming the file and what became of it.
std::string InputChangeSince(const std::string& path, const InputStamp& stamp);

}  // namespace vxscan
