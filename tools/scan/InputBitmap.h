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
// behind the headers and the colour table, and the whole pixel block there.
// False with `error` naming the file and the reason.
bool CheckBitmapHeaders(const std::string& path, const std::uint8_t* head, std::size_t n, long long fileSize,
                        std::string* error);

}  // namespace vxscan
