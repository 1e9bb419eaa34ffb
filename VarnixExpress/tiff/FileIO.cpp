#include "VarnixExpress/tiff/FileIO.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/TempRoot.h"

namespace {
constexpr std::size_t kBufferSize = 1u << 16;
// Writes go out in larger blocks: a file is mostly written from its start
// to its end (a spool, an image), while reads may jump between strips and
// tags, where a large block would read much that is never used.
constexpr std::size_t kWriteBufferSize = 1u << 20;
// Writes up to this long away from the buffer's end are patched into it or
// kept for later, without sending the buffer out first; at most this many
// are kept before they are written out.
constexpr unsigned int kPatchBytes = 4096;
constexpr std::size_t kMostPatches = 4096;
}

FileIO::FileIO(const char* name) : m_name(name ? name : "") {}

FileIO::~FileIO() {
  // The library closes the file; an object dropped with a file still open
  // does not publish a half-written file.
  if (m_handle > 0) {
    m_failed = m_failed || !m_tempName.empty();
    FileClose();
  }
}

int FileIO::FileCreate() {
  if (m_handle > 0 || m_name.empty()) return -1;
  // A sibling temporary name, created exclusively; renamed on close.
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[40];
    std::snprintf(suffix, sizeof suffix, ".%d.%d.tmp", static_cast<int>(getpid()), attempt);
    std::string temp = m_name + suffix;
    int fd = vxplat::CreateExclusiveFile(temp);
    if (fd >= 0) {
      m_handle = fd;
      m_tempName = temp;
      m_failed = false;
      m_pos = m_size = 0;
      m_bufLen = 0;
      m_dirty = false;
      return m_handle;
    }
    if (errno != EEXIST) break;
  }
  m_handle = -1;
  return -1;
}

int FileIO::FileOpen() {
  if (m_handle > 0) FileClose();
  int fd = vxplat::OpenNoFollow(m_name, O_RDWR);
  if (fd < 0) fd = vxplat::OpenNoFollow(m_name, O_RDONLY);
  struct stat st;
  if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    close(fd);
    fd = -1;
  }
  if (fd < 0) {
    m_handle = -1;
    return -1;
  }
  m_handle = fd;
  m_tempName.clear();
  m_failed = false;
  m_pos = 0;
  m_size = st.st_size;
  m_bufLen = 0;
  m_dirty = false;
  return m_handle;
}

bool FileIO::settle() {
  if (!m_io || !m_io->busy()) return true;
  if (m_io->wait() >= 0) return true;
  m_failed = true;
  return false;
}

bool FileIO::putPatches() {
  bool ok = true;
  for (const Patch& p : m_patches)
    if (ok && !vxio::WriteAllAt(m_handle, m_patchBytes.data() + p.from, p.bytes, p.at)) ok = false;
  m_patches.clear();
  m_patchBytes.clear();
  if (!ok) m_failed = true;
  return ok;
}

bool FileIO::flush() {
  // A block still going out in the background lands first, then the few
  // bytes written before it since.
  const bool landed = settle() && putPatches();
  if (!m_dirty || m_bufLen == 0) {
    m_dirty = false;
    return landed;
  }
  if (!landed) {
    m_dirty = false;
    m_bufLen = 0;
    return false;
  }
  const bool wrote = vxio::WriteAllAt(m_handle, m_buf.data(), m_bufLen, m_bufStart);
  if (!wrote) m_failed = true;
  m_dirty = false;
  m_bufLen = 0;
  return wrote;
}

int FileIO::FileClose() {
  if (m_handle <= 0) {
    m_handle = 0;
    return -1;
  }
  bool ok = flush();
  m_io.reset();
  m_patches.clear();  // left only when a write failed: the file is dropped
  m_patchBytes.clear();
  if (close(m_handle) != 0) ok = false;
  m_handle = 0;
  m_bufLen = 0;
  if (!m_tempName.empty()) {
    std::string temp = m_tempName;
    m_tempName.clear();
    if (ok && !m_failed && std::rename(temp.c_str(), m_name.c_str()) == 0) return 0;
    unlink(temp.c_str());
    return -1;
  }
  return ok ? 0 : -1;
}

int FileIO::FileDelete() {
  if (!m_tempName.empty()) {
    unlink(m_tempName.c_str());
    m_failed = true;
  }
  return unlink(m_name.c_str()) == 0 ? 0 : -1;
}

int FileIO::FileRead(unsigned char* buf, unsigned int n) {
  if (m_handle <= 0) return -1;
  if (n == 0) return 0;
  if (m_dirty && !flush()) return -1;
  unsigned int got = 0;
  while (got < n) {
    LONGLONG at = m_pos;
    if (at >= m_bufStart && at < m_bufStart + static_cast<LONGLONG>(m_bufLen)) {
      std::size_t off = static_cast<std::size_t>(at - m_bufStart);
      std::size_t take = std::min<std::size_t>(m_bufLen - off, n - got);
      std::memcpy(buf + got, m_buf.data() + off, take);
      got += static_cast<unsigned int>(take);
      m_pos += static_cast<LONGLONG>(take);
      continue;
    }
    if (at >= m_size) return -1;
    if (n - got >= kBufferSize) {
      ssize_t r = pread(m_handle, buf + got, n - got, at);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return -1;
      got += static_cast<unsigned int>(r);
      m_pos += r;
      continue;
    }
    if (m_buf.size() < kBufferSize) m_buf.resize(kBufferSize);
    ssize_t r = pread(m_handle, m_buf.data(), kBufferSize, at);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return -1;
    m_bufStart = at;
    m_bufLen = static_cast<std::size_t>(r);
  }
  return static_cast<int>(n);
}

int FileIO::FileWrite(unsigned char* buf, unsigned int n) {
  if (m_handle <= 0) return -1;
  if (n == 0) return 0;
  // Offsets in a TIFF file are 32-bit.
  if (m_pos + static_cast<LONGLONG>(n) > 0xFFFFFFFFll) {
    m_failed = true;
    return -1;
  }
  if (m_dirty && m_pos != m_bufStart + static_cast<LONGLONG>(m_bufLen) && n <= kPatchBytes) {
    // A few bytes elsewhere (a tag's value brought up to date between two
    // strips): patched into the buffer when they fall in it, kept for later
    // when they fall before it, while the buffer goes on filling.
    const int patched = patch(buf, n);
    if (patched != 0) return patched;
  }
  if (!m_dirty || m_pos != m_bufStart + static_cast<LONGLONG>(m_bufLen)) {
    if (!flush()) return -1;
    m_bufStart = m_pos;
    m_bufLen = 0;
    m_dirty = true;
  }
  if (m_buf.size() < kWriteBufferSize) m_buf.resize(kWriteBufferSize);
  unsigned int done = 0;
  while (done < n) {
    std::size_t take = std::min<std::size_t>(kWriteBufferSize - m_bufLen, n - done);
    std::memcpy(m_buf.data() + m_bufLen, buf + done, take);
    m_bufLen += take;
    done += static_cast<unsigned int>(take);
    if (m_bufLen == kWriteBufferSize) {
      LONGLONG next = m_bufStart + static_cast<LONGLONG>(m_bufLen);
      if (!handOff()) return -1;
      m_bufStart = next;
      m_dirty = true;
    }
  }
  m_pos += n;
  if (m_pos > m_size) m_size = m_pos;
  return static_cast<int>(n);
}

int FileIO::patch(const unsigned char* buf, unsigned int n) {
  const LONGLONG end = m_pos + static_cast<LONGLONG>(n);
  const LONGLONG bufEnd = m_bufStart + static_cast<LONGLONG>(m_bufLen);
  if (m_pos >= m_bufStart && end <= bufEnd) {
    std::memcpy(m_buf.data() + (m_pos - m_bufStart), buf, n);
  } else if (end <= m_bufStart) {
    // Before the buffer: kept until no block is going out (written then,
    // in order, after what went out before them). The data that follows
    // only ever goes after the buffer, so nothing later covers them
    // unnoticed: any other write or read puts them out first.
    Patch p;
    p.at = m_pos;
    p.from = m_patchBytes.size();
    p.bytes = n;
    m_patchBytes.insert(m_patchBytes.end(), buf, buf + n);
    m_patches.push_back(p);
    // Many of them with no block going out between: written now.
    if (m_patches.size() >= kMostPatches && (!settle() || !putPatches())) return -1;
  } else {
    return 0;  // in or past the buffer's end: the plain way
  }
  m_pos = end;
  if (m_pos > m_size) m_size = m_pos;
  return static_cast<int>(n);
}

bool FileIO::handOff() {
  // The full buffer goes out on the writing thread while the next one
  // fills; that thread is there from the first full buffer on.
  if (!m_io) m_io = std::make_unique<vxio::BlockIo>(m_handle);
  if (!settle() || !putPatches()) {
    m_dirty = false;
    m_bufLen = 0;
    return false;
  }
  if (!m_io->startWrite(m_buf.data(), m_bufLen, m_bufStart)) {
    m_failed = true;
    return false;
  }
  m_buf.swap(m_spare);
  if (m_buf.size() < kWriteBufferSize) m_buf.resize(kWriteBufferSize);
  m_bufLen = 0;
  return true;
}

LONGLONG FileIO::FileSeek(unsigned char origin, LONGLONG offset) {
  if (m_handle <= 0) return -1;
  LONGLONG base = origin == 0 ? 0 : origin == 1 ? m_pos : origin == 2 ? m_size : -1;
  if (base < 0 || base + offset < 0) return -1;
  m_pos = base + offset;
  return m_pos;
}
