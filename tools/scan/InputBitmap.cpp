/*
 * Checks made on a bitmap file around its scan. CheckBitmapHeaders works only from the header
 * bytes and the file size it is given, and tests them in an order where later sums use fields
 * already found in range. StampInput records a file's identity, size and modification time;
 * InputChangeSince takes a fresh look and puts the first difference it finds into words.
 */
#include "tools/scan/InputBitmap.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "VarnixExpress/dib/DibFileForm.h"
#include "bundles/common/PixelSource.h"

namespace vxscan {

namespace {

// Built byte by byte, so the host's byte order and alignment do not matter. The top byte is
// widened first, because 128 or more shifted by 24 does not fit an int.
std::uint32_t le32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// The sizes of the Windows information headers (40 up to the fifth version).
bool windowsHeader(std::uint32_t size) {
  return size == 40 || size == 52 || size == 56 || size == 108 || size == 124;
}

}  // namespace

bool CheckBitmapHeaders(const std::string& path, const std::uint8_t* head, std::size_t n, long long fileSize,
                        std::string* error) {
  BITMAPFILEHEADER fh{};
  // 18 bytes hold the 14-byte file header and the size field behind it, which tells the kind of
  // header before more is parsed. Each refusal sets the message and yields false through the comma
  // operator, so error must not be null.
  if (n < 18 || !vxdib::parseFileHeader(head, 14, &fh))
    return *error = path + " is not a Windows bitmap (BMP) file", false;
  const std::uint32_t infoSize = le32(head + 14);
  if (infoSize == 12 || infoSize == 16 || infoSize == 64)
    return *error = path + ": OS/2 bitmap headers are not served; save it as a Windows bitmap", false;
  if (!windowsHeader(infoSize))
    return *error = path + ": unsupported bitmap header (" + std::to_string(infoSize) + " bytes)", false;
  BITMAPINFOHEADER ih{};
  // 14 + 40 bytes: of a longer header only the first 40 bytes are parsed, as the later versions
  // begin with the same fields.
  if (n < 54 || !vxdib::parseInfoHeader(head + 14, 40, &ih))
    return *error = path + " is cut short inside its headers", false;
  if (ih.biPlanes != 1)
    return *error = path + ": a bitmap has one plane, this one says " + std::to_string(ih.biPlanes), false;
  if (ih.biCompression != 0 || (ih.biBitCount != 24 && ih.biBitCount != 8))
    return *error = path + ": only uncompressed 24-bit or 8-bit bitmaps can be scanned", false;
  // A negative height, which marks rows stored top-down, is accepted and judged by its magnitude.
  if (ih.biWidth <= 0 || ih.biHeight == 0 || ih.biWidth > 65535 || std::abs(static_cast<long>(ih.biHeight)) > 65535)
    return *error = path + ": the bitmap's size is out of range", false;
  // The pixels start behind the headers and, for 8 bits, the colour table.
  const long long headers = 14LL + infoSize;
  // A colour count of 0 or above 256 is taken as a full table. With 16 colours and a 40-byte
  // header, the pixels may start at 14 + 40 + 64 = 118 or later.
  const long long colours = ih.biBitCount == 8 ? (ih.biClrUsed == 0 || ih.biClrUsed > 256 ? 256 : ih.biClrUsed) : 0;
  if (fh.bfOffBits < headers)
    return *error = path + ": its pixel data would start at byte " + std::to_string(fh.bfOffBits) +
                    ", inside its headers (" + std::to_string(headers) + " bytes)",
           false;
  if (fh.bfOffBits < headers + 4 * colours) return *error = path + ": palette overlaps pixel data", false;
  std::uint32_t dpi = 0;
  std::string why;
  if (!vxbundle::BitmapResolution(ih.biXPelsPerMeter, ih.biYPelsPerMeter, &dpi, &why))
    return *error = path + ": " + why, false;
  const long long rows = std::abs(static_cast<long long>(ih.biHeight));
  // Rows are padded to four bytes: 101 pixels of 24 bits are 303 bytes and take 304. Extra bytes
  // behind the last row are accepted.
  const long long stride = (static_cast<long long>(ih.biWidth) * ih.biBitCount / 8 + 3) & ~3LL;
  if (fileSize < static_cast<long long>(fh.bfOffBits) + rows * stride)
    return *error = path + " is cut short: its pixels end before the image does", false;
  return true;
}

InputStamp StampInput(const std::string& path) {
  InputStamp stamp;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return stamp;
  stamp.taken = true;
  stamp.device = st.st_dev;
  stamp.inode = st.st_ino;
  stamp.size = st.st_size;
  stamp.changedNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  return stamp;
}

std::string InputChangeSince(const std::string& path, const InputStamp& stamp) {
  if (!stamp.taken) return "";
  const std::string what = "the input file " + path;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0)
    return what + " went away while it was scanned (" + std::strerror(errno) + ")";
  // Identity comes before size, since comparing the sizes of two different files would tell
  // nothing.
  if (st.st_dev != stamp.device || st.st_ino != stamp.inode) return what + " was replaced while it was scanned";
  if (st.st_size < stamp.size)
    return what + " was cut short while it was scanned (" + std::to_string(st.st_size) + " bytes left of " +
           std::to_string(stamp.size) + ")";
  const long long changed = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  // Catches a file that grew, and one of the same length whose modification time moved.
  if (st.st_size != stamp.size || changed != stamp.changedNs) return what + " was changed while it was scanned";
  return "";
}

}  // namespace vxscan
