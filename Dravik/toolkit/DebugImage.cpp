/*
 * Writes intermediate images as 24-bit BMP files, in one call or in pieces. The free functions
 * check the "bitmaps" preference, turn the name into a path under the temporary root and feed B,
 * G, R lines to one shared writer, so only one of their images can be open at a time. The writer
 * sends its output through Put, which holds it to the size announced in the header, and Close
 * renames the finished file into place. The line counter and the settings for piecewise images are
 * unguarded statics.
 */
#include "Dravik/toolkit/DebugImage.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

#include "Dravik/config/DataCollab.h"
#include "VarnixExpress/dib/DibFileForm.h"
#include "VarnixExpress/foundation/EngineLog.h"
#include "VarnixExpress/foundation/Portability.h"
#include "platform/TempRoot.h"

int WriteDebugBmp::s_lineBytes = 0;

namespace {

// The file size must fit a signed 32-bit number.
constexpr std::int64_t kLargestFile = 0x7FFFFFFF;

// Together with the process id this makes each candidate name different, even between threads.
std::atomic<unsigned> g_privateCounter{0};

// A new private file beside `path`; its descriptor, or -1.
int CreatePrivateBeside(const std::string& path, std::string* privatePath) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::string candidate =
        path + "." + std::to_string(::getpid()) + "." + std::to_string(g_privateCounter.fetch_add(1)) + ".part";
    const int fd = vxplat::CreateExclusiveFile(candidate);
    if (fd >= 0) {
      *privatePath = candidate;
      return fd;
    }
    // Only a name already taken is worth another try; another error, such as a missing directory,
    // would come back each time.
    if (errno != EEXIST) return -1;
  }
  return -1;
}

bool BitmapsOn() { return GetRegistryDWord("bitmaps") != 0; }

// Temporary root + the cleaned name; empty (and logged) when the name would
// leave the temporary root.
std::string DebugPath(const char* name) {
  if (!name || !*name) return {};
  std::vector<char> cleaned(std::strlen(name) + 1);
  CleanName(cleaned.data(), name);
  const std::string clean(cleaned.data());
  // The check is made on the cleaned name because that is the one used in the path. The root is
  // joined without a separator, so it has to end in one itself.
  if (clean.empty() || clean.find('/') != std::string::npos || clean.find("..") != std::string::npos) {
    cDataCollab::WriteLogFmt("Debug image name refused: %s", clean.c_str());
    return {};
  }
  return vxplat::TempRoot() + clean;
}

// The one writer of the free functions.
WriteDebugBmp& SharedWriter() {
  // Created on first use; its destructor closes a file still open at normal exit.
  static WriteDebugBmp writer;
  return writer;
}
bool g_writeMaps = false;
// The image being written in pieces.
int g_pieceWidth = 0;
int g_pieceDepth = 0;

// Lines of `depth`-bit data (24: R, G, B; 8: gray) as B, G, R lines.
void WriteImageLines(WriteDebugBmp& out, const unsigned char* data, int width, int lines, int depth) {
  if (!data || width <= 0 || lines <= 0 || (depth != 8 && depth != 24)) return;
  std::vector<unsigned char> line(static_cast<std::size_t>(width) * 3);
  // Source lines are packed, with no padding between them.
  const std::size_t stride = static_cast<std::size_t>(width) * (depth / 8);
  for (int y = 0; y < lines; ++y) {
    const unsigned char* src = data + stride * y;
    for (int x = 0; x < width; ++x) {
      unsigned char* dst = &line[3 * static_cast<std::size_t>(x)];
      if (depth == 24) {
        dst[0] = src[3 * x + 2];
        dst[1] = src[3 * x + 1];
        dst[2] = src[3 * x];
      } else {
        dst[0] = dst[1] = dst[2] = src[x];
      }
    }
    // The line is exactly the writer's data bytes per line, so WriteBytes adds the BMP padding
    // after it.
    out.WriteBytes(line.data(), static_cast<int>(line.size()));
  }
}

}  // namespace

WriteDebugBmp::~WriteDebugBmp() { Close(); }

int WriteDebugBmp::Open(const char* name, int width, int height, int mode, int resolution) {
  // A file still open is finished first, even if the new arguments are then refused.
  Close();
  if (!name || width <= 0 || height <= 0 || (mode != kModeBytes && mode != kModeSamples)) return 0;
  // BMP lines are padded to a multiple of 4 bytes. A width of 5 gives (120 + 31) / 32 × 4 = 16
  // bytes, 15 of data and 1 of padding.
  const std::int64_t padded = ((static_cast<std::int64_t>(width) * 24 + 31) / 32) * 4;
  const std::int64_t image = padded * height;
  if (kHeaderBytes + image > kLargestFile) return 0;

  std::vector<char> cleaned(std::strlen(name) + 1);
  CleanName(cleaned.data(), name);
  m_name = cleaned.data();
  m_width = width;
  m_height = height;
  m_mode = mode;
  m_dataBytesPerLine = mode * width;
  m_paddedBytesPerLine = static_cast<int>(padded);
  m_resolution = resolution;
  // Converts dots per inch to dots per metre, rounded: 300 becomes 11811.
  const std::int32_t perMetre = static_cast<std::int32_t>(resolution * 39.37 + 0.5);

  m_fileHeader = BITMAPFILEHEADER{};
  m_fileHeader.bfType = 0x4D42;  // "BM"
  m_fileHeader.bfSize = static_cast<DWORD>(kHeaderBytes + image);
  m_fileHeader.bfOffBits = kHeaderBytes;
  m_infoHeader = BITMAPINFOHEADER{};
  m_infoHeader.biSize = 40;
  m_infoHeader.biWidth = width;
  m_infoHeader.biHeight = height;
  m_infoHeader.biPlanes = 1;
  m_infoHeader.biBitCount = 24;
  m_infoHeader.biCompression = 0;
  m_infoHeader.biSizeImage = static_cast<DWORD>(image);
  m_infoHeader.biXPelsPerMeter = perMetre;
  m_infoHeader.biYPelsPerMeter = perMetre;

  // The private file sits in the same directory as the final name, so the rename in Close stays
  // within one file system.
  const int fd = CreatePrivateBeside(m_name, &m_private);
  if (fd < 0) return 0;
  m_file = ::fdopen(fd, "wb");
  if (!m_file) {
    ::close(fd);
    ::unlink(m_private.c_str());
    return 0;
  }
  std::vector<std::uint8_t> header;
  vxdib::appendFileHeader(header, m_fileHeader);
  vxdib::appendInfoHeader(header, m_infoHeader);
  // The header is included because it goes through Put as well and uses up its share.
  m_room = kHeaderBytes + image;
  Put(header.data(), header.size());
  // A line left unfinished by an earlier file does not shift this one's.
  s_lineBytes = 0;
  return 1;
}

// Writes at most what the header leaves room for, so that a caller writing
// too much never makes the file disagree with its header.
void WriteDebugBmp::Put(const unsigned char* data, std::size_t n) {
  if (!m_file || n == 0) return;
  const std::size_t take = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(n), m_room));
  if (take == 0) return;
  // A short write is not handled here; it leaves the stream's error flag set, which Close tests.
  std::fwrite(data, 1, take, m_file);
  m_room -= static_cast<std::int64_t>(take);
}

void WriteDebugBmp::WriteBytes(const unsigned char* data, int n) {
  if (!m_file || !data || n <= 0) return;
  if (m_mode == kModeSamples) {
    Put(data, static_cast<std::size_t>(n));
    return;
  }
  while (n > 0) {
    // The counter is shared between writers of different widths, so a value outside this line is
    // discarded. This also keeps take at 1 or more, so the loop ends.
    if (s_lineBytes < 0 || s_lineBytes >= m_dataBytesPerLine) s_lineBytes = 0;
    const int take = std::min(n, m_dataBytesPerLine - s_lineBytes);
    Put(data, static_cast<std::size_t>(take));
    s_lineBytes += take;
    data += take;
    n -= take;
    // data has already moved on, so data[-1] is the last byte of the finished line. At width 5, a
    // call with 20 bytes writes 15, pads 1, and leaves 5 counted on the next line.
    if (s_lineBytes == m_dataBytesPerLine) {
      const std::vector<unsigned char> pad(static_cast<std::size_t>(m_paddedBytesPerLine - m_dataBytesPerLine),
                                           data[-1]);
      Put(pad.data(), pad.size());
      s_lineBytes = 0;
    }
  }
}

void WriteDebugBmp::WriteLine(const unsigned char* data, int n) {
  if (!m_file || !data || n <= 0) return;
  // Nothing is counted or padded here, so the caller includes any padding in n.
  if (m_mode == kModeBytes) {
    Put(data, static_cast<std::size_t>(n));
    return;
  }
  // A trailing partial pixel is dropped: 20 bytes give 3 pixels, or 9 output bytes.
  const int pixels = n / 6;
  std::vector<unsigned char> out(static_cast<std::size_t>(pixels) * 3);
  for (std::size_t i = 0; i < out.size(); ++i) {
    std::uint16_t sample;
    // The copy avoids reading a 16-bit value from an address that may not be aligned. A sample of
    // 0x1234 becomes 0x12.
    std::memcpy(&sample, data + 2 * i, sizeof sample);
    out[i] = static_cast<unsigned char>(sample >> 8);
  }
  Put(out.data(), out.size());
}

void WriteDebugBmp::WriteValue(unsigned int v) {
  if (!m_file || m_mode != kModeBytes) return;
  const unsigned char byte = static_cast<unsigned char>(v & 0xFF);
  Put(&byte, 1);
  if (++s_lineBytes >= m_dataBytesPerLine) s_lineBytes = 0;
}

void WriteDebugBmp::Close() {
  if (!m_file) return;
  // The flush and error test come before fclose, since the stream cannot be asked afterwards.
  const bool written = std::fflush(m_file) == 0 && !std::ferror(m_file);
  const bool closed = std::fclose(m_file) == 0;
  m_file = nullptr;
  // The rename replaces an existing file in one step. If anything failed, the private file is
  // removed and the earlier file under that name stays as it was.
  if (!written || !closed || std::rename(m_private.c_str(), m_name.c_str()) != 0) ::unlink(m_private.c_str());
  m_private.clear();
}

// ---------------------------------------------------------------------------

void WriteDebugImage(const char* name, const unsigned char* data, int width, int height, int resolution, int depth) {
  if (!BitmapsOn()) return;
  const std::string path = DebugPath(name);
  if (path.empty()) return;
  WriteDebugBmp& out = SharedWriter();
  if (!out.Open(path.c_str(), width, height, WriteDebugBmp::kModeBytes, resolution)) return;
  WriteImageLines(out, data, width, height, depth);
  out.Close();
}

void WriteDebugMap(const char* name, const unsigned char* map, int width, int height, int resolution) {
  if (!g_writeMaps || !BitmapsOn() || !map || width <= 0 || height <= 0) return;
  const std::string path = DebugPath(name);
  if (path.empty()) return;
  WriteDebugBmp& out = SharedWriter();
  if (!out.Open(path.c_str(), width, height, WriteDebugBmp::kModeBytes, resolution)) return;
  // Converting one line at a time avoids a second buffer the size of the whole map.
  std::vector<unsigned char> line(static_cast<std::size_t>(width));
  for (int y = 0; y < height; ++y) {
    const unsigned char* src = map + static_cast<std::size_t>(width) * y;
    for (int x = 0; x < width; ++x) line[x] = src[x] ? 255 : 0;
    WriteImageLines(out, line.data(), width, 1, 8);
  }
  out.Close();
}

// Values other than 1, including other non-zero ones, switch maps off.
void EnableWriteMaps(int on) { g_writeMaps = on == 1; }

int DebugImageOpen(const char* name, int width, int height, int resolution, int depth) {
  if (!BitmapsOn()) return 0;
  const std::string path = DebugPath(name);
  if (path.empty()) return 0;
  // Kept for DebugImageWriteLines, which is told only the number of lines. If Open fails, the
  // writer is closed and those calls do nothing.
  g_pieceWidth = width;
  g_pieceDepth = depth;
  return SharedWriter().Open(path.c_str(), width, height, WriteDebugBmp::kModeBytes, resolution);
}

void DebugImageWriteLines(const unsigned char* data, int lines) {
  WriteDebugBmp& out = SharedWriter();
  // Each call continues where the last one ended, and lines beyond the announced height are cut
  // off by Put.
  if (out.IsOpen()) WriteImageLines(out, data, g_pieceWidth, lines, g_pieceDepth);
}

// Does nothing when no image is open, so it may follow a failed DebugImageOpen.
void DebugImageClose() { SharedWriter().Close(); }
