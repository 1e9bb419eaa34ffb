/*
 * Moves blocks between memory and a file at given offsets, in place or on one helper thread.
 * start() collects the previous operation through wait(), then hands the next to run() by setting
 * m_pending under m_lock; run() works with the lock released, stores the result and clears
 * m_pending, which wait() sleeps on. m_started and m_threadTried are read and set outside the
 * lock, so starting and waiting belong to one calling thread.
 */
#include "VarnixExpress/foundation/BlockIo.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <system_error>
#include <utility>

#include "VarnixExpress/foundation/RowWorkers.h"

namespace vxio {

bool WriteAllAt(int fd, const void* data, std::size_t n, off_t at) {
  const auto* p = static_cast<const unsigned char*>(data);
  while (n > 0) {
    const ssize_t w = ::pwrite(fd, p, n, at);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (w == 0) {
      errno = ENOSPC;  // a file that takes nothing more would loop for ever
      return false;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
    at += w;
  }
  return true;
}

ssize_t ReadFullyAt(int fd, void* data, std::size_t n, off_t at) {
  auto* p = static_cast<unsigned char*>(data);
  std::size_t done = 0;
  while (done < n) {
    const ssize_t r = ::pread(fd, p + done, n - done, at + static_cast<off_t>(done));
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (r == 0) break;
    done += static_cast<std::size_t>(r);
  }
  return static_cast<ssize_t>(done);
}

ssize_t ReadFullyAtInSlices(int fd, void* data, std::size_t n, off_t at) {
  // Slices are whole multiples of the unit; below two slices' worth the read
  // is not dealt out.
  constexpr std::size_t kUnit = std::size_t{64} << 10;
  constexpr std::size_t kUnitsPerSlice = 8;
  // Rounded up, so a partial last unit counts: 1 MiB makes 16 units and is dealt out, 960 KiB
  // makes 15 and is one plain read.
  const std::size_t units = (n + kUnit - 1) / kUnit;
  if (units < 2 * kUnitsPerSlice) return ReadFullyAt(fd, data, n, at);
  auto* p = static_cast<unsigned char*>(data);
  // The file ends in the first slice that comes back short: the bytes read
  // are everything before that point.
  std::atomic<std::size_t> end{n};
  std::atomic<int> failure{0};
  vxrows::ForSlices(units, kUnitsPerSlice, [&](std::size_t first, std::size_t last) {
    const std::size_t from = first * kUnit;
    const std::size_t to = std::min(n, last * kUnit);
    const ssize_t r = ReadFullyAt(fd, p + from, to - from, at + static_cast<off_t>(from));
    if (r < 0) {
      int none = 0;
      // The first failure wins, and EIO replaces a zero errno, which would otherwise read as no
      // failure.
      failure.compare_exchange_strong(none, errno ? errno : EIO);
      return;
    }
    const std::size_t got = from + static_cast<std::size_t>(r);
    // Lowers end to the smallest short stop, whatever order the slices finish in. With 512 KiB
    // slices read from offset 0 and a file ending at byte 700000, the second slice stops at 700000
    // and the third, having read nothing, at 1048576; 700000 stays.
    if (got < to) {
      std::size_t seen = end.load();
      while (got < seen && !end.compare_exchange_weak(seen, got)) {
      }
    }
  });
  if (const int e = failure.load()) {
    // errno belongs to each thread, so a worker's value is carried over to the caller here.
    errno = e;
    return -1;
  }
  return static_cast<ssize_t>(end.load());
}

BlockIo::~BlockIo() {
  wait();
  if (m_thread.joinable()) {
    {
      std::lock_guard<std::mutex> g(m_lock);
      m_stop = true;
    }
    m_changed.notify_all();
    m_thread.join();
  }
}

void BlockIo::perform(int fd, const Operation& op, ssize_t& result, int& error) {
  errno = 0;
  if (op.write) {
    const bool ok = WriteAllAt(fd, op.source, op.bytes, op.at);
    result = ok ? static_cast<ssize_t>(op.bytes) : -1;
    // Runs before the result is published, so the callback has returned by the time wait() does.
    if (ok && op.written) op.written();
  } else {
    result = ReadFullyAtInSlices(fd, op.target, op.bytes, op.at);
  }
  error = result < 0 ? errno : 0;
}

bool BlockIo::startWrite(const void* data, std::size_t n, off_t at, std::function<void()> written) {
  Operation op;
  op.write = true;
  op.source = data;
  op.bytes = n;
  op.at = at;
  op.written = std::move(written);
  return start(std::move(op));
}

bool BlockIo::startRead(void* data, std::size_t n, off_t at) {
  Operation op;
  op.target = data;
  op.bytes = n;
  op.at = at;
  return start(std::move(op));
}

bool BlockIo::start(Operation op) {
  // wait() clears m_started even on failure, so the start after a refused one goes ahead.
  if (m_started && wait() < 0) return false;
  if (!m_threadTried) {
    m_threadTried = true;
    try {
      m_thread = std::thread([this] { run(); });
    } catch (const std::system_error&) {
      // No thread: every operation is done in place below.
    }
  }
  m_started = true;
  if (!m_thread.joinable()) {
    perform(m_fd, op, m_result, m_error);
    return true;
  }
  {
    std::lock_guard<std::mutex> g(m_lock);
    m_op = std::move(op);
    m_pending = true;
  }
  m_changed.notify_all();
  return true;
}

ssize_t BlockIo::wait() {
  if (!m_started) return 0;
  m_started = false;
  std::unique_lock<std::mutex> l(m_lock);
  // Without a thread m_pending stays false and this returns at once.
  m_changed.wait(l, [this] { return !m_pending; });
  // Drops the callback together with whatever it captured.
  m_op = Operation();
  if (m_result < 0) errno = m_error;
  return m_result;
}

void BlockIo::run() {
  std::unique_lock<std::mutex> l(m_lock);
  for (;;) {
    m_changed.wait(l, [this] { return m_pending || m_stop; });
    if (!m_pending) return;
    const Operation op = m_op;
    l.unlock();
    ssize_t result = 0;
    int error = 0;
    perform(m_fd, op, result, error);
    l.lock();
    m_result = result;
    m_error = error;
    m_pending = false;
    m_changed.notify_all();
  }
}

}  // namespace vxio
