#include "VarnixExpress/foundation/FileRemoval.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace vxio {

namespace {

// A few threads that close the descriptors handed to them (a large file's
// close frees its pages, which takes the kernel a while: two files removed
// one after the other are freed side by side). They live as long as the
// process (never destroyed, so a file removed while static objects are torn
// down still finds them).
class Closer {
 public:
  void close(int fd) {
    std::unique_lock<std::mutex> l(m_lock);
    // Another thread when every one there is busy or has a descriptor
    // waiting for it, up to a few; without a thread to be had, the
    // descriptor is closed in place.
    if (m_idle <= static_cast<int>(m_fds.size()) && m_threads < kMostThreads) {
      try {
        std::thread([this] { run(); }).detach();
        ++m_threads;
        ++m_idle;
      } catch (const std::system_error&) {
      }
    }
    if (m_threads == 0) {
      l.unlock();
      ::close(fd);
      return;
    }
    m_fds.push_back(fd);
    l.unlock();
    m_changed.notify_one();
  }

 private:
  static constexpr int kMostThreads = 3;

  void run() {
    std::unique_lock<std::mutex> l(m_lock);
    for (;;) {
      m_changed.wait(l, [this] { return !m_fds.empty(); });
      const int fd = m_fds.front();
      m_fds.pop_front();
      --m_idle;
      l.unlock();
      ::close(fd);
      l.lock();
      ++m_idle;
    }
  }

  std::mutex m_lock;
  std::condition_variable m_changed;
  std::deque<int> m_fds;
  int m_threads = 0;  // started
  int m_idle = 0;     // started and not closing
};

Closer& closer() {
  static Closer* const c = new Closer;
  return *c;
}

}  // namespace

int RemoveFile(const std::string& path) {
  // Held open only when it is a regular file of ours to read; anything else
  // is simply unlinked.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (::unlink(path.c_str()) != 0) {
    const int err = errno;
    if (fd >= 0) ::close(fd);
    errno = err;
    return -1;
  }
  if (fd >= 0) closer().close(fd);
  return 0;
}

}  // namespace vxio
