/*
 * Tail stages that turn scan lines into a TIFF or a BMP file. postInit checks the incoming layout,
 * opens a partial file and lays down the headers; postGetImage adds each band of lines and moves
 * m_written on; finish accepts the image only when no error was kept and the rows reached the
 * declared height, then moves the partial file over the target. The calls have to come in that
 * order, because the later ones work on the file that postInit opened. While m_partial is not
 * empty, the destructor still has a file to delete.
 */
#include "tools/scan/ImageFileSinks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "VarnixExpress/dib/DibFileForm.h"
#include "VarnixExpress/tiff/TIFFFile.h"
#include "VarnixExpress/transform/Tbuffer.h"
#include "platform/FileReplace.h"
#include "tools/scan/OutputFiles.h"

namespace vxscan {

namespace {
constexpr int kFailed = 17;  // engine error: the destination could not be written

// A buffer may pad its rows, so its own row length wins when it is set; the row size from the
// transform map stands in when the buffer reports zero or less.
std::size_t strideOf(const Tbuffer* buffer, std::size_t rowBytes) {
  return buffer->bytesPerRow() > 0 ? static_cast<std::size_t>(buffer->bytesPerRow()) : rowBytes;
}
}  // namespace

ImageFileSink::ImageFileSink(cCollaborationDictionary* dict, std::string path)
    : TransformSW(dict), m_path(std::move(path)) {}

ImageFileSink::~ImageFileSink() = default;

std::string ImageFileSink::partialPath() {
  std::string why;
  const std::string path = StagingName(m_path, ".partial", &why);
  if (path.empty()) fail(why);
  return path;
}

// A failed replacement deletes the written file here. Both finish methods then clear m_partial
// whatever the result, so the destructor does not go after the same name again.
bool ImageFileSink::publish(const std::string& written, std::string* error) {
  // Only ever over a regular file, which keeps its mode.
  std::string why;
  if (!vxplat::ReplaceWithFile(written, m_path, &why)) {
    unlink(written.c_str());
    if (error) *error = "cannot write " + m_path + ": " + why;
    return false;
  }
  return true;
}

// ---- TIFF ---------------------------------------------------------------------

TiffFileSink::TiffFileSink(cCollaborationDictionary* dict, std::string path, bool lzw, int depth)
    : ImageFileSink(dict, std::move(path)), m_lzw(lzw), m_depth(depth) {
  WhoAmI("TiffFileSink");
}

TiffFileSink::~TiffFileSink() {
  // Never finished: the partial file is discarded.
  m_tiff.reset();
  // After finish has published, m_partial is empty and the completed image is left alone.
  if (!m_partial.empty()) unlink(m_partial.c_str());
}

int TiffFileSink::postInit() {
  const TransformMap& m = m_inMap;
  const int spp = m.m_samplesPerPixel;
  // Anything above 8 bits, such as 10 or 12, counts as 16-bit samples; 1 or 4 stays as it is and
  // is refused by the next test.
  const int inBits = m.m_bitsPerSample > 8 ? 16 : m.m_bitsPerSample;
  if ((spp != 1 && spp != 3) || (inBits != 8 && inBits != 16) || m.m_width <= 0 || m.m_height <= 0) {
    fail("the scanner delivered a layout the TIFF writer does not take");
    return kFailed;
  }
  // Only 8-bit input is converted: 16-bit input goes out with 16 bits even when m_depth is 8.
  m_widen = inBits == 8 && m_depth == 16;
  const int bits = m_widen ? 16 : inBits;
  // One output row, needed for widening only: 100 RGB pixels take 100 * 3 * 2 = 600 bytes.
  // postGetImage derives the samples per row from this size.
  m_row.assign(m_widen ? static_cast<std::size_t>(m.m_width) * spp * 2 : 0, 0);
  m_partial = partialPath();
  if (m_partial.empty()) return kFailed;
  // Written in the host's byte order, so 16-bit samples go out unswapped.
  m_tiff = std::make_unique<TIFFFile>(m_partial.c_str(), kTiffLittleEndian);
  cTiffLibrary* t = m_tiff->library();
  if (!t || !t->isOpen()) {
    fail("cannot create " + m_path + " (is the folder writable?)");
    m_tiff.reset();
    return kFailed;
  }
  t->ImageWidth = static_cast<DWORD>(m.m_width);
  t->ImageLength = static_cast<DWORD>(m.m_height);
  t->SamplesPerPixel = static_cast<SHORT>(spp);
  for (int i = 0; i < spp; ++i) t->BitsPerSample[i] = static_cast<SHORT>(bits);
  // The whole image forms a single strip.
  t->RowsPerStrip = m.m_height;
  // In TIFF, compression 5 is LZW and 1 is none; photometric 2 is RGB and 1 is grey with zero as
  // black.
  t->Compression = m_lzw ? 5 : 1;
  t->PhotometricInterpretation = spp == 3 ? 2 : 1;
  // Resolutions are fractions whose denominator is set to 1 below; a value of zero or less is
  // replaced by 300.
  t->XResolution[0] = static_cast<DWORD>(m.m_xRes > 0 ? m.m_xRes : 300);
  t->YResolution[0] = static_cast<DWORD>(m.m_yRes > 0 ? m.m_yRes : 300);
  t->XResolution[1] = t->YResolution[1] = 1;
  if (t->PutSubfile() != kTiffOK) {
    fail("cannot write the TIFF header of " + m_path);
    return kFailed;
  }
  m_written = 0;
  return 0;
}

int TiffFileSink::postGetImage(int* lines, Tbuffer* buffer) {
  // The base class goes first, and a non-zero result from it ends the call before a row is
  // written. *lines is looked at only afterwards.
  const int r = TransformSW::postGetImage(lines, buffer);
  if (r != 0) return r;
  if (!m_tiff || *lines <= 0) return 0;
  const std::size_t row = static_cast<std::size_t>(m_inMap.m_bytesPerRow);
  const std::size_t stride = strideOf(buffer, row);
  bool ok = true;
  if (m_widen) {
    const std::size_t samples = m_row.size() / 2;
    for (int i = 0; i < *lines && ok; ++i) {
      const unsigned char* in = buffer->data() + i * stride;
      for (std::size_t k = 0; k < samples; ++k) {
        // Multiplying by 257 repeats the byte in both halves, so the full range is kept: 0 stays
        // 0, 128 becomes 32896 and 255 becomes 65535.
        const std::uint16_t v = static_cast<std::uint16_t>(in[k] * 257);
        std::memcpy(&m_row[2 * k], &v, 2);
      }
      ok = m_tiff->writeLines(m_row.data(), m_written + i, 1);
    }
  } else if (stride == row) {
    // Packed rows can go out in one call; padded rows are written one at a time so that the
    // padding stays out of the file.
    ok = m_tiff->writeLines(buffer->data(), m_written, *lines);
  } else {
    for (int i = 0; i < *lines && ok; ++i) ok = m_tiff->writeLines(buffer->data() + i * stride, m_written + i, 1);
  }
  if (!ok) {
    fail("cannot write " + m_path + " (disk full?)");
    return kFailed;
  }
  m_written += *lines;
  return 0;
}

bool TiffFileSink::finish(std::string* error) {
  if (!m_error.empty() || !m_tiff || m_written < static_cast<int>(m_tiff->library()->ImageLength)) {
    if (error) *error = m_error.empty() ? "the scan ended before the whole image arrived" : m_error;
    return false;
  }
  // When closing fails, m_partial stays set and the destructor removes the file.
  if (m_tiff->closeFile() != kTiffOK) {
    if (error) *error = "cannot finish " + m_path + " (disk full?)";
    return false;
  }
  m_tiff.reset();
  const bool ok = publish(m_partial, error);
  m_partial.clear();
  return ok;
}

// ---- BMP ------------------------------------------------------------------------

BmpFileSink::BmpFileSink(cCollaborationDictionary* dict, std::string path) : ImageFileSink(dict, std::move(path)) {
  WhoAmI("BmpFileSink");
}

BmpFileSink::~BmpFileSink() {
  if (m_fd >= 0) close(m_fd);
  if (!m_partial.empty()) unlink(m_partial.c_str());
}

int BmpFileSink::postInit() {
  const TransformMap& m = m_inMap;
  const int spp = m.m_samplesPerPixel;
  if ((spp != 1 && spp != 3) || m.m_bitsPerSample != 8 || m.m_width <= 0 || m.m_height <= 0) {
    fail("a bitmap takes 8-bit grey or colour lines");
    return kFailed;
  }
  // Rounds the row up to a multiple of four: 5 RGB pixels are 15 bytes and take 16.
  m_stride = (m.m_width * spp + 3) & ~3;
  const int colours = spp == 1 ? 256 : 0;
  // Grey pixels start behind a table of 256 four-byte entries, at 14 + 40 + 1024 = 1078; colour
  // pixels start at 54.
  m_dataOffset = kBitmapFileHeaderBytes + kBitmapInfoHeaderBytes + 4LL * colours;
  const long long size = m_dataOffset + static_cast<long long>(m_stride) * m.m_height;
  // The header stores the file size in 32 bits, so the total is worked out in 64 bits and tested
  // before it is narrowed.
  if (size > 0xFFFFFFFFLL) {
    fail("the image is too large for a bitmap file");
    return kFailed;
  }
  BITMAPFILEHEADER fh{0x4D42, static_cast<DWORD>(size), 0, 0, static_cast<DWORD>(m_dataOffset)};
  BITMAPINFOHEADER ih{};
  ih.biSize = kBitmapInfoHeaderBytes;
  ih.biWidth = m.m_width;
  // A positive height declares the rows bottom-up, which is the order postGetImage places them in.
  ih.biHeight = m.m_height;
  ih.biPlanes = 1;
  ih.biBitCount = static_cast<WORD>(8 * spp);
  ih.biSizeImage = static_cast<DWORD>(static_cast<long long>(m_stride) * m.m_height);
  // Dots per inch become dots per metre, rounded: 300 * 10000 / 254 + 0.5 is about 11811.5 and is
  // cut to 11811.
  ih.biXPelsPerMeter = static_cast<LONG>(m.m_xRes * 10000.0 / 254 + 0.5);
  ih.biYPelsPerMeter = static_cast<LONG>(m.m_yRes * 10000.0 / 254 + 0.5);
  ih.biClrUsed = static_cast<DWORD>(colours);
  std::vector<std::uint8_t> head;
  vxdib::appendFileHeader(head, fh);
  vxdib::appendInfoHeader(head, ih);
  if (colours) {
    std::vector<RGBQUAD> grey(256);
    for (int i = 0; i < 256; ++i) grey[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
    vxdib::appendColorTable(head, grey.data(), 256);
  }
  m_partial = partialPath();
  if (m_partial.empty()) return kFailed;
  // O_EXCL and O_NOFOLLOW make the open fail when the name already exists, even as a link, instead
  // of writing into something else.
  m_fd = open(m_partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  // The file gets its full length at once, since the first scan line lands at its very end.
  if (m_fd < 0 || ftruncate(m_fd, size) != 0 ||
      pwrite(m_fd, head.data(), head.size(), 0) != static_cast<ssize_t>(head.size())) {
    fail("cannot create " + m_path + ": " + std::strerror(errno));
    return kFailed;
  }
  m_written = 0;
  return 0;
}

int BmpFileSink::postGetImage(int* lines, Tbuffer* buffer) {
  const int r = TransformSW::postGetImage(lines, buffer);
  if (r != 0) return r;
  if (m_fd < 0 || *lines <= 0) return 0;
  const int spp = m_inMap.m_samplesPerPixel;
  const int w = m_inMap.m_width;
  const std::size_t row = static_cast<std::size_t>(m_inMap.m_bytesPerRow);
  const std::size_t stride = strideOf(buffer, row);
  // The pixel loops do not reach the bytes behind the last pixel, so the padding goes out as
  // zeros.
  std::vector<unsigned char> out(static_cast<std::size_t>(m_stride), 0);
  // Lines beyond the declared height are dropped; writing them would give offsets in front of the
  // pixel data.
  for (int i = 0; i < *lines && m_written < m_inMap.m_height; ++i, ++m_written) {
    const unsigned char* in = buffer->data() + i * stride;
    if (spp == 3) {
      // Bitmap pixels are blue, green, red.
      for (int x = 0; x < w; ++x) {
        out[3 * x] = in[3 * x + 2];
        out[3 * x + 1] = in[3 * x + 1];
        out[3 * x + 2] = in[3 * x];
      }
    } else {
      std::memcpy(out.data(), in, static_cast<std::size_t>(w));
    }
    const long long at = m_dataOffset + static_cast<long long>(m_inMap.m_height - 1 - m_written) * m_stride;
    if (pwrite(m_fd, out.data(), out.size(), at) != static_cast<ssize_t>(out.size())) {
      fail("cannot write " + m_path + ": " + std::strerror(errno));
      return kFailed;
    }
  }
  return 0;
}

bool BmpFileSink::finish(std::string* error) {
  if (!m_error.empty() || m_fd < 0 || m_written < m_inMap.m_height) {
    if (error) *error = m_error.empty() ? "the scan ended before the whole image arrived" : m_error;
    return false;
  }
  // The data is flushed before the file takes its final name. The close runs even when the flush
  // failed, and m_fd is reset so that the destructor does not close the descriptor a second time.
  const bool synced = fsync(m_fd) == 0;
  const bool closed = close(m_fd) == 0;
  m_fd = -1;
  if (!synced || !closed) {
    if (error) *error = "cannot finish " + m_path + ": " + std::strerror(errno);
    return false;
  }
  const bool ok = publish(m_partial, error);
  m_partial.clear();
  return ok;
}

}  // namespace vxscan
