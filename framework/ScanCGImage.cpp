/*
 * Collects scanned lines in one fixed buffer that the image points into, so filling the buffer
 * fills the image. createImageFromWidth has to allocate the buffer before appendLines copies
 * anything; m_TotalBytes then tells how far the fill has come, counted from the top or from the
 * bottom. writePNG passes the rows of the same buffer to libpng and replaces the target only after
 * the temporary file was written without an error.
 */
#include "framework/ScanCGImage.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "platform/FileReplace.h"

namespace {

// Line length and byte counts are kept as LONG, so a larger buffer could not be counted.
constexpr std::uint32_t kMaxImageSize = static_cast<std::uint32_t>(std::numeric_limits<LONG>::max());

// libpng's own handlers print to standard error; the failure is reported
// by the caller instead, so these only end the write (or let a warning go).
[[noreturn]] void quietPngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void quietPngWarning(png_structp, png_const_charp) {}

// libpng reports errors by longjmp; this function keeps no object with a
// destructor alive across its setjmp.
bool writePngRows(std::FILE* file, const vxplat::CGImage* image, png_bytep* rows, const char** message) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, quietPngError, quietPngWarning);
  if (!png) {
    *message = "cannot create the PNG writer";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    *message = "cannot create the PNG header";
    return false;
  }
  // An error in the libpng calls below jumps back here, so this has to be set up before the first
  // of them; both structs are freed on this path too.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    *message = "libpng failed to write the image";
    return false;
  }
  png_init_io(png, file);
  const bool rgb = image->colorSpace == vxplat::CGColorSpace::DeviceRGB;
  png_set_IHDR(png, info, image->width, image->height, static_cast<int>(image->bitsPerComponent),
               rgb ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // The fourth byte of a 32-bit RGB pixel is skipped.
  if (rgb && image->bitsPerPixel == 32) png_set_filler(png, 0, PNG_FILLER_AFTER);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

void setError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

}  // namespace

bool ScanCGImage::createImageFromWidth(std::uint32_t w, std::uint32_t h, std::uint32_t bitCount,
                                       std::uint32_t size) {
  // The image goes before the buffer it points into.
  m_imageRef.reset();
  m_pBuf.reset();
  m_imageSize = 0;
  m_nLineLength = 0;
  m_BitCount = bitCount;
  m_LineCount = 0;
  m_TotalBytes = 0;
  if (size > kMaxImageSize) return false;
  m_pBuf.reset(new (std::nothrow) unsigned char[size == 0 ? 1 : size]);
  if (!m_pBuf) return false;
  std::memset(m_pBuf.get(), 0xFF, size);
  m_imageSize = size;
  // Whole bytes only: 1000 bytes over 3 lines give 333 a line, with one byte left over. Height 0
  // gives line length 0, which makes appendLines refuse all lines.
  m_nLineLength = h == 0 ? 0 : static_cast<LONG>(size / h);

  auto image = std::make_unique<vxplat::CGImage>();
  image->width = w;
  image->height = h;
  image->colorSpace = bitCount == 24 ? vxplat::CGColorSpace::DeviceRGB : vxplat::CGColorSpace::DeviceGray;
  image->bitsPerComponent = bitCount == 24 ? 8 : bitCount;
  image->bitsPerPixel = bitCount;
  image->bytesPerRow = static_cast<std::uint32_t>(m_nLineLength);
  image->bitmapInfo = vxplat::kCGImageAlphaNoneSkipLast;
  image->data = m_pBuf.get();
  if (!vxplat::CGImageIsValid(*image)) return false;
  m_imageRef = std::move(image);
  return true;
}

void ScanCGImage::appendLines(int n, void* p, char bgr, char flip) {
  if (n <= 0 || !p || !m_pBuf || m_nLineLength <= 0) return;
  auto* src = static_cast<unsigned char*>(p);
  const std::int64_t line = m_nLineLength;
  if (m_BitCount == 24 && bgr) {
    // This changes the caller's memory, for lines that will not fit as well; handing over the same
    // lines twice would swap them back.
    for (int i = 0; i < n; ++i) swapRGB(src + i * line, m_nLineLength);
  }
  const std::int64_t size = m_imageSize;
  for (int i = 0; i < n; ++i) {
    // With a size of 1000, lines of 100 bytes and 200 bytes already in, the next two lines go to
    // 200 and 300, or with flip to 700 and 600.
    const std::int64_t at = flip ? size - m_TotalBytes - (i + 1) * line : m_TotalBytes + i * line;
    if (at < 0 || at + line > size) continue;
    std::memcpy(m_pBuf.get() + at, src + i * line, static_cast<std::size_t>(line));
  }
  const std::int64_t lines = static_cast<std::int64_t>(m_LineCount) + n;
  const std::int64_t bytes = static_cast<std::int64_t>(m_TotalBytes) + n * line;
  constexpr std::int64_t kMax = std::numeric_limits<LONG>::max();
  // Lines outside the buffer are counted too, so the counts stop at the largest LONG instead of
  // wrapping.
  m_LineCount = static_cast<LONG>(lines > kMax ? kMax : lines);
  m_TotalBytes = static_cast<LONG>(bytes > kMax ? kMax : bytes);
}

void ScanCGImage::swapRGB(unsigned char* p, LONG len) {
  if (!p || len < 3) return;
  // Only whole groups are touched: a length of 8 swaps within bytes 0 to 5 and leaves 6 and 7.
  for (LONG i = 0; i + 3 <= len; i += 3) {
    const unsigned char t = p[i];
    p[i] = p[i + 2];
    p[i + 2] = t;
  }
}

void ScanCGImage::reset() {
  // The next appendLines starts at the first position again and overwrites the old lines one by
  // one.
  m_LineCount = 0;
  m_TotalBytes = 0;
}

bool ScanCGImage::writePNG(const std::string& path, std::string* error) const {
  if (!m_imageRef) {
    setError(error, "no image to write");
    return false;
  }
  const vxplat::CGImage& image = *m_imageRef;
  std::vector<png_bytep> rows(image.height);
  for (std::uint32_t y = 0; y < image.height; ++y)
    rows[y] = const_cast<png_bytep>(image.data + static_cast<std::size_t>(y) * image.bytesPerRow);

  // Made in the target's own folder, so the rename stays within one file system.
  std::string temp = path + ".XXXXXX";
  // mkstemp writes the chosen name into its argument, which therefore has to be a writable,
  // terminated array.
  std::vector<char> name(temp.begin(), temp.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd < 0) {
    setError(error, "cannot create a file beside " + path + ": " + std::strerror(errno));
    return false;
  }
  temp = name.data();
  std::FILE* file = fdopen(fd, "wb");
  if (!file) {
    ::close(fd);
    ::unlink(temp.c_str());
    setError(error, "cannot open " + temp);
    return false;
  }
  const char* message = nullptr;
  bool ok = writePngRows(file, &image, rows.data(), &message);
  // Buffered data may reach the disk only here, so a full disk has to be noticed before the target
  // is replaced.
  if (std::fflush(file) != 0) {
    ok = false;
    message = "cannot write the file";
  }
  std::fclose(file);
  // Only ever over a regular file, which keeps its mode (a new one gets
  // what the umask gives).
  std::string why;
  if (ok && !vxplat::ReplaceWithFile(temp, path, &why)) {
    ok = false;
    // The text lives until the function returns, so message may point into it for the error below.
    message = why.c_str();
  }
  if (!ok) {
    ::unlink(temp.c_str());
    setError(error, std::string(message ? message : "write failed") + ": " + path);
  }
  return ok;
}
