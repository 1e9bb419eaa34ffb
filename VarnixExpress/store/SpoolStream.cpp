/*
 * Moves a file's bytes through two blocks that swap roles, so the caller can work on one while the
 * other is being transferred. On the writing side stdio calls write, full blocks leave through
 * handOff, and a seek that moves, cut and close first drain what is pending. On the reading side
 * read copies from the current block, gets the next one through fill, or bypasses the blocks for
 * large requests. Each side keeps an error in m_error, and once it is set no further data is
 * accepted or handed out.
 */
#include "VarnixExpress/store/SpoolStream.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace vxstore {

namespace {

// The nothrow form gives a null pointer when memory runs out, so callers test the result instead
// of catching an exception.
std::unique_ptr<unsigned char[]> NewBlock(std::size_t bytes = kSpoolBlockBytes) {
  return std::unique_ptr<unsigned char[]>(new (std::nothrow) unsigned char[bytes]);
}

}  // namespace

// ---------------------------------------------------------------------------
// SpoolWriter

SpoolWriter::SpoolWriter(int fd) : m_fd(fd), m_io(fd) {}

std::FILE* SpoolWriter::Open(int fd, SpoolWriter** writer) {
  auto* w = new (std::nothrow) SpoolWriter(fd);
  if (w) {
    w->m_blocks[0] = NewBlock();
    w->m_blocks[1] = NewBlock();
  }
  // One branch serves both a missing writer and a missing block, since deleting null does nothing.
  // errno is set last because close may change it.
  if (!w || !w->m_blocks[0] || !w->m_blocks[1]) {
    delete w;
    ::close(fd);
    errno = ENOMEM;
    return nullptr;
  }
  cookie_io_functions_t io{};
  io.write = [](void* c, const char* data, std::size_t n) { return static_cast<SpoolWriter*>(c)->write(data, n); };
  io.seek = [](void* c, off64_t* offset, int whence) {
    off_t at = static_cast<off_t>(*offset);
    const int r = static_cast<SpoolWriter*>(c)->seek(&at, whence);
    *offset = at;
    return r;
  };
  io.close = [](void* c) { return static_cast<SpoolWriter*>(c)->close(); };
  std::FILE* f = fopencookie(w, "wb", io);
  if (!f) {
    // Deleting the writer and closing the descriptor may change errno, so the reason fopencookie
    // failed is carried across them.
    const int err = errno;
    delete w;
    ::close(fd);
    errno = err;
    return nullptr;
  }
  // The writer's blocks are the stream's buffer; stdio keeps none.
  std::setvbuf(f, nullptr, _IONBF, 0);
  *writer = w;
  return f;
}

// As stdio asks of a stream's writer: the bytes taken, 0 for a failure.
ssize_t SpoolWriter::write(const char* data, std::size_t n) {
  // After a failure the stream goes on refusing data and repeats the code of the first error.
  if (m_error != 0) {
    errno = m_error;
    return 0;
  }
  std::size_t left = n;
  while (left > 0) {
    // A full block is handed off at once, so m_fill is below the block size here and k is at least
    // 1. With 1,000,000 bytes in the block, a write of 100,000 splits: 48,576 complete the block
    // and 51,424 start the other one.
    const std::size_t k = std::min(left, kSpoolBlockBytes - m_fill);
    std::memcpy(m_blocks[m_current].get() + m_fill, data, k);
    m_fill += k;
    data += k;
    left -= k;
    if (m_fill == kSpoolBlockBytes && !handOff()) return 0;
  }
  return static_cast<ssize_t>(n);
}

bool SpoolWriter::handOff() {
  if (!m_io.startWrite(m_blocks[m_current].get(), m_fill, m_blockAt)) {
    m_error = errno ? errno : EIO;
    return false;
  }
  // The sum of m_blockAt and m_fill is the stream's position and stays the same across the swap.
  // The block just handed over may still be in use by the writing thread, so filling goes on in
  // the other one.
  m_blockAt += static_cast<off_t>(m_fill);
  m_fill = 0;
  m_current ^= 1;
  return true;
}

bool SpoolWriter::drain() {
  // The result of handOff is not needed, because a failure is already in m_error. The wait then
  // collects the outcome of the write still under way, without replacing an earlier error.
  if (m_error == 0 && m_fill > 0) handOff();
  if (m_io.busy() && m_io.wait() < 0 && m_error == 0) m_error = errno ? errno : EIO;
  if (m_error != 0) errno = m_error;
  return m_error == 0;
}

bool SpoolWriter::cut() {
  if (!drain()) return false;
  // A successful drain leaves m_fill at 0, so m_blockAt is exactly where the stream stands.
  return ::ftruncate(m_fd, m_blockAt) == 0;
}

int SpoolWriter::seek(off_t* offset, int whence) {
  const off_t here = m_blockAt + static_cast<off_t>(m_fill);
  // A mere question for the position, as ftell asks it, is answered from the counters; the partly
  // filled block stays in memory.
  if (whence == SEEK_CUR && *offset == 0) {
    *offset = here;
    return 0;
  }
  // Pending bytes belong at the old offset, so they must go out before m_blockAt changes, and
  // before fstat so that SEEK_END counts them.
  if (!drain()) return -1;
  off_t base = 0;
  if (whence == SEEK_CUR) {
    base = here;
  } else if (whence == SEEK_END) {
    struct stat st {};
    if (::fstat(m_fd, &st) != 0) return -1;
    base = st.st_size;
  } else if (whence != SEEK_SET) {
    errno = EINVAL;
    return -1;
  }
  // Refuses a target before the start of the file: with a base of 100, an offset of -100 gives
  // position 0 and -101 fails.
  if (*offset < -base) {
    errno = EINVAL;
    return -1;
  }
  m_blockAt = base + *offset;
  *offset = m_blockAt;
  return 0;
}

int SpoolWriter::close() {
  // The descriptor and the writer are released even when the drain fails. A write error takes
  // precedence over one from closing, so its errno is saved first, and no member may be touched
  // after the delete.
  const bool wrote = drain();
  const int err = errno;
  const bool closed = ::close(m_fd) == 0;
  delete this;
  if (!wrote) {
    errno = err;
    return -1;
  }
  return closed ? 0 : -1;
}

// ---------------------------------------------------------------------------
// SpoolReader

SpoolReader::SpoolReader(int fd) : m_fd(fd), m_io(fd) {
  // A block that could not be allocated is not an error yet: fill reports ENOMEM for the current
  // one, readAhead does without the other, and direct reads need neither.
  m_blocks[0] = NewBlock();
  m_blocks[1] = NewBlock();
}

SpoolReader::~SpoolReader() { close(); }

int SpoolReader::close() {
  // A read still running uses the descriptor and one of the blocks, so it has to end before either
  // goes away. With m_fd at -1 a second call, such as the destructor's, returns 0.
  if (m_io.busy()) m_io.wait();
  m_aheadAt = -1;
  if (m_fd < 0) return 0;
  const int r = ::close(m_fd);
  m_fd = -1;
  return r == 0 ? 0 : -1;
}

// The blocks are kept, so a new position inside the current one is served without touching the
// file.
void SpoolReader::seek(off_t at) {
  m_at = at < 0 ? 0 : at;
  m_sequential = false;
}

void SpoolReader::readAhead() {
  // A block that came back short marks the end of the file, so nothing is fetched beyond it. One
  // read ahead is pending at most.
  if (m_aheadAt >= 0 || !m_blocks[m_current ^ 1] || m_have < kSpoolBlockBytes) return;
  const off_t at = m_blockAt + static_cast<off_t>(m_have);
  if (m_io.startRead(m_blocks[m_current ^ 1].get(), kSpoolBlockBytes, at)) m_aheadAt = at;
}

bool SpoolReader::fill() {
  if (m_fd < 0) {
    m_error = EBADF;
    errno = m_error;
    return false;
  }
  if (m_aheadAt >= 0) {
    const off_t at = m_aheadAt;
    m_aheadAt = -1;
    const ssize_t r = m_io.wait();
    // A result of 0 is accepted as well: the empty block becomes current and the false return ends
    // the loop in read.
    if (r >= 0 && at == m_at) {
      m_current ^= 1;
      m_blockAt = at;
      m_have = static_cast<std::size_t>(r);
      return m_have > 0;
    }
    // A block read ahead for a place the reader has moved away from (or
    // one that failed) is read again below.
  }
  unsigned char* block = m_blocks[m_current].get();
  if (!block) {
    m_error = ENOMEM;
    errno = m_error;
    return false;
  }
  const ssize_t r = vxio::ReadFullyAtInSlices(m_fd, block, kSpoolBlockBytes, m_at);
  if (r < 0) {
    m_error = errno ? errno : EIO;
    // The failed read may have overwritten part of the block, so its old contents no longer count.
    m_have = 0;
    return false;
  }
  m_blockAt = m_at;
  m_have = static_cast<std::size_t>(r);
  return m_have > 0;
}

std::size_t SpoolReader::readDirect(unsigned char* out, std::size_t n) {
  if (m_fd < 0) {
    m_error = EBADF;
    return 0;
  }
  const ssize_t r = vxio::ReadFullyAtInSlices(m_fd, out, n, m_at);
  if (r < 0) {
    m_error = errno ? errno : EIO;
    return 0;
  }
  m_at += static_cast<off_t>(r);
  return static_cast<std::size_t>(r);
}

std::size_t SpoolReader::read(void* data, std::size_t n) {
  auto* out = static_cast<unsigned char*>(data);
  std::size_t done = 0;
  bool direct = false;
  while (done < n && m_error == 0) {
    const off_t end = m_blockAt + static_cast<off_t>(m_have);
    if (m_at >= m_blockAt && m_at < end) {
      const std::size_t k = std::min(n - done, static_cast<std::size_t>(end - m_at));
      std::memcpy(out + done, m_blocks[m_current].get() + (m_at - m_blockAt), k);
      done += k;
      m_at += static_cast<off_t>(k);
      continue;
    }
    // A block or more still wanted, and no block read ahead for it: copying
    // it through a block would only add a pass over the bytes.
    if (n - done >= kSpoolBlockBytes && m_aheadAt != m_at) {
      if (m_io.busy()) m_io.wait();
      m_aheadAt = -1;
      const std::size_t want = n - done;
      const std::size_t got = readDirect(out + done, want);
      done += got;
      direct = true;
      // A short direct read means the end of the file or an error, so asking again would bring
      // nothing.
      if (got < want) break;
      continue;
    }
    if (!fill()) break;
  }
  // A reader that goes on where it stopped gets the next block read ahead;
  // one that jumps about (a line here and there) does not pay for it, nor
  // one that reads blocks and more at a time (its next read goes straight
  // into its memory too).
  if (m_sequential && !direct && !m_direct && m_error == 0) readAhead();
  // Set after the test above, so the first read after opening or seeking starts no read ahead.
  m_sequential = true;
  m_direct = direct;
  if (m_error != 0) errno = m_error;
  return done;
}

}  // namespace vxstore
