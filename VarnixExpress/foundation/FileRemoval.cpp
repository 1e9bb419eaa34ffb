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

// One thread that closes the descriptors handed to it, in order. It lives as
// long as the process (never destroyed, so a file removed while static
// objects are torn down still finds it).
class Closer {
 public:
  void close(int fd) {
    std::unique_lock<std::mutex> l(m_lock);
    if (!m_started) {
      m_started = true;
      try {
        std::thread([this] { run(); }).detach();
        m_running = true;
      } catch (const std::system_error&) {
        // No thread: descriptors are closed in place.
      }
    }
    if (!m_running) {
      l.unlock();
      ::close(fd);
      return;
    }
    m_fds.push_back(fd);
    l.unlock();
    m_changed.notify_one();
  }

 private:
  void run() {
    std::unique_lock<std::mutex> l(m_lock);
    for (;;) {
      m_changed.wait(l, [this] { return !m_fds.empty(); });
      const int fd = m_fds.front();
      m_fds.pop_front();
      l.unlock();
      ::close(fd);
      l.lock();
    }
  }

  std::mutex m_lock;
  std::condition_variable m_changed;
  std::deque<int> m_fds;
  bool m_started = false;
  bool m_running = false;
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
