/*
 * Keeps image lines at fixed offsets in a file through positioned reads and writes, so the line
 * counters alone decide where the next transfer goes. A file and a map must both be set before the
 * first write, because the map's bytes per row and the layout fix the size of a line on disk. The
 * m_writing flag separates two phases: the first write truncates the file and raises it; reaching
 * the map's height, a read or Close lowers it. Reads are then bounded by m_linesWritten, not by
 * the map's height.
 */
#include "VarnixExpress/geometry/TrotateSpool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "VarnixExpress/foundation/EngineLog.h"
#include "platform/TempRoot.h"

namespace {

constexpr char kModule[] = "TrotateSpool";
constexpr int kTransformNoMemory = 2;
constexpr int kTransformBadArgument = 22;

// Writes all `bytes` at `offset`; the bytes actually written.
std::size_t writeAll(int fd, const unsigned char* data, std::size_t bytes, off_t offset) {
  std::size_t done = 0;
  while (done < bytes) {
    const ssize_t n = ::pwrite(fd, data + done, bytes - done, offset + static_cast<off_t>(done));
    // A signal can interrupt the call before a byte has moved; it is then repeated at the same
    // offset instead of counting as a failure.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

// Loops because one pread may give fewer bytes than asked. A result below `bytes` means that the
// file ended or a read failed.
std::size_t readAll(int fd, unsigned char* data, std::size_t bytes, off_t offset) {
  std::size_t done = 0;
  while (done < bytes) {
    const ssize_t n = ::pread(fd, data + done, bytes - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

}  // namespace

TrotateSpool::TrotateSpool() = default;

TrotateSpool::~TrotateSpool() {
  Clear();
  // Clear leaves this buffer alone so that it can serve a following file.
  std::free(m_conversion);
}

// Clear runs before the path is even checked, so a failed call also gives up the earlier file and
// leaves m_fd at -1, on which WriteLines and ReadLines return 14.
int TrotateSpool::SetupFile(const char* path) {
  Clear();
  if (!path || !*path) return LogErrorLoc(14, "", kModule, __LINE__);
  const int fd = vxplat::OpenNoFollow(path, O_RDWR | O_TRUNC | O_CLOEXEC);
  if (fd < 0) {
    WriteLogFmt("Pipelines", 1, "Failure %d trying to open file %s", errno, path);
    return LogErrorLoc(14, "", kModule, __LINE__);
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) {
    ::close(fd);
    WriteLogFmt("Pipelines", 1, "Spool file %s is not a private file of this user", path);
    return LogErrorLoc(14, "", kModule, __LINE__);
  }
  // From here the spool owns both descriptor and file, and Clear closes the one and unlinks the
  // other. A file refused above stays on disk.
  m_fd = fd;
  m_path = path;
  m_linesWritten = 0;
  m_linesRead = 0;
  m_writing = false;
  m_bytesRead = 0;
  return 0;
}

void TrotateSpool::setMap(const TransformMap& map, int layout) {
  // Must come before the assignment: Close may still correct the height of the old map, and would
  // otherwise change the new one.
  Close();
  m_map = map;
  m_layout = layout == 1 ? 1 : 0;
  m_linesWritten = 0;
  m_linesRead = 0;
}

std::size_t TrotateSpool::diskLineBytes() const {
  const std::size_t row = m_map.m_bytesPerRow > 0 ? static_cast<std::size_t>(m_map.m_bytesPerRow) : 0;
  // Each 16-bit sample takes one byte in layout 1, so a row of 5100 bytes needs 2550 on disk.
  return m_layout == 1 ? row / 2 : row;
}

bool TrotateSpool::ensureConversion(std::size_t bytes) {
  if (m_conversionSize >= bytes) return true;
  // When realloc fails the old block is still valid and owned, so the member is replaced only
  // after success.
  auto* block = static_cast<unsigned char*>(std::realloc(m_conversion, bytes));
  if (!block) return false;
  m_conversion = block;
  m_conversionSize = bytes;
  return true;
}

int TrotateSpool::WriteLines(const unsigned char* lines, unsigned long count) {
  if (m_fd < 0) return LogErrorLoc(14, "", kModule, __LINE__);
  if (count == 0) return 0;
  if (!lines) return LogErrorLoc(kTransformBadArgument, "", kModule, __LINE__);
  if (!m_writing) {
    // A new pass of writing starts the file again.
    if (::ftruncate(m_fd, 0) != 0) return LogErrorLoc(14, "", kModule, __LINE__);
    m_writing = true;
    m_linesWritten = 0;
    m_linesRead = 0;
  }
  const std::size_t row = static_cast<std::size_t>(m_map.m_bytesPerRow > 0 ? m_map.m_bytesPerRow : 0);
  const std::size_t disk = diskLineBytes();
  // A line size of zero would put every line at offset 0 and, in layout 0, lead to a division by
  // zero below.
  if (disk == 0) return LogErrorLoc(kTransformBadArgument, "", kModule, __LINE__);
  unsigned long written = 0;
  int err = 0;
  const off_t base = static_cast<off_t>(m_linesWritten) * static_cast<off_t>(disk);
  if (m_layout == 0) {
    const std::size_t bytes = row * count;
    const std::size_t done = writeAll(m_fd, lines, bytes, base);
    // Only whole lines count: with rows of 1000 bytes and 2500 bytes written, two lines are kept
    // and the next write starts at byte 2000, over the fragment.
    written = static_cast<unsigned long>(done / row);
    if (done < bytes) err = errno;
  } else {
    // Only the high byte of every sample goes to the file, a line at a time.
    if (!ensureConversion(disk)) return LogErrorLoc(kTransformNoMemory, "", kModule, __LINE__);
    for (unsigned long i = 0; i < count; ++i) {
      const unsigned char* src = lines + row * i;
      for (std::size_t k = 0; k < disk; ++k) {
        std::uint16_t v;
        // memcpy because `lines` is a byte pointer with no promise of 16-bit alignment. A sample
        // of 1000 is stored as 3 and comes back as 768.
        std::memcpy(&v, src + 2 * k, 2);
        m_conversion[k] = static_cast<unsigned char>(v >> 8);
      }
      if (writeAll(m_fd, m_conversion, disk, base + static_cast<off_t>(disk * i)) < disk) {
        err = errno;
        break;
      }
      ++written;
    }
  }
  // Counted before the failure check, so the lines that did arrive stay readable after a failed
  // batch.
  m_linesWritten += static_cast<std::int32_t>(written);
  if (written < count) {
    const int code = err == ENOSPC ? 11 : (err == ENOMEM ? 2 : 17);
    WriteLogFmt("Pipelines", 1, "Number of lines written %lu doesn't match number requested %lu in file %s, errno %d",
                written, count, m_path.c_str(), err);
    return LogErrorLoc(code, "", kModule, __LINE__);
  }
  if (m_linesWritten >= m_map.m_height) m_writing = false;
  return 0;
}

void TrotateSpool::Close() {
  if (m_writing) {
    // A pass cut short holds fewer lines than the map promises, so the map's height is lowered to
    // what can be read back.
    if (m_linesWritten != m_map.m_height) {
      m_map.height(m_linesWritten);
      WriteLogFmt("Pipelines", 3, "Total lines actually written = %d to file %s", m_linesWritten, m_path.c_str());
    }
    m_writing = false;
  }
  m_linesRead = 0;
}

// Serves the smaller of `count` and the lines left, and returns 0 in both cases. With 100 lines
// stored and batches of 40, the third call reads 20 and the position goes back to 0.
int TrotateSpool::ReadLines(unsigned char* lines, unsigned long count) {
  // Reading ends an unfinished pass of writing; a later write then truncates the file instead of
  // appending.
  if (m_writing) Close();
  if (m_fd < 0) return LogErrorLoc(14, "", kModule, __LINE__);
  if (m_linesWritten <= 0) {
    WriteLogFmt("Pipelines", 1, "Tried to read an empty buffer");
    return LogErrorLoc(kTransformBadArgument, "", kModule, __LINE__);
  }
  if (count == 0) return 0;
  if (!lines) return LogErrorLoc(kTransformBadArgument, "", kModule, __LINE__);
  const unsigned long left = static_cast<unsigned long>(m_linesWritten - m_linesRead);
  if (count > left) count = left;
  const std::size_t row = static_cast<std::size_t>(m_map.m_bytesPerRow);
  const std::size_t disk = diskLineBytes();
  const off_t base = static_cast<off_t>(m_linesRead) * static_cast<off_t>(disk);
  std::size_t got = 0;
  if (m_layout == 0) {
    got = readAll(m_fd, lines, row * count, base);
  } else {
    if (!ensureConversion(disk)) return LogErrorLoc(kTransformNoMemory, "", kModule, __LINE__);
    for (unsigned long i = 0; i < count; ++i) {
      const std::size_t n = readAll(m_fd, m_conversion, disk, base + static_cast<off_t>(disk * i));
      got += n;
      if (n < disk) break;
      unsigned char* dst = lines + row * i;
      for (std::size_t k = 0; k < disk; ++k) {
        const std::uint16_t v = static_cast<std::uint16_t>(m_conversion[k] << 8);
        std::memcpy(dst + 2 * k, &v, 2);
      }
    }
  }
  // Counts bytes on disk, which in layout 1 is half of what the caller receives, and includes
  // those of a read that fell short.
  m_bytesRead += got;
  const std::size_t want = (m_layout == 0 ? row : disk) * count;
  if (got < want) {
    WriteLogFmt("Pipelines", 1, "warning: number of lines read %lu don't match number of lines requested %lu",
                static_cast<unsigned long>(got / (m_layout == 0 ? row : disk)), count);
    m_linesRead = 0;
    return LogErrorLoc(16, "", kModule, __LINE__);
  }
  m_linesRead += static_cast<std::int32_t>(count);
  // After the last line the store is closed: the next read starts again.
  if (m_linesRead >= m_linesWritten) m_linesRead = 0;
  return 0;
}

// Borrows the position of the in-order reads and leaves it at 0, so a single read in the middle of
// a pass makes ReadLines start over. `line` needs room for a full row as it is in memory, whatever
// the layout.
int TrotateSpool::ReadSingleLine(unsigned short* line, int n) {
  if (n < 0 || n >= m_linesWritten) {
    WriteLogFmt("Pipelines", 1, "Requested line %d out of range 0..%d.", n, m_linesWritten - 1);
    return LogErrorLoc(16, "", kModule, __LINE__);
  }
  if (m_writing) Close();
  m_linesRead = n;
  const int r = ReadLines(reinterpret_cast<unsigned char*>(line), 1);
  m_linesRead = 0;
  return r;
}

// Can be called repeatedly, since descriptor and path are tested and then reset. The map, the
// layout and the conversion buffer outlive the file.
void TrotateSpool::Clear() {
  Close();
  if (m_fd >= 0) {
    ::close(m_fd);
    m_fd = -1;
  }
  if (!m_path.empty()) {
    WriteLogFmt("Pipelines", 3, "Deleting spool file %s", m_path.c_str());
    ::unlink(m_path.c_str());
    m_path.clear();
  }
  m_linesWritten = 0;
  m_linesRead = 0;
}
