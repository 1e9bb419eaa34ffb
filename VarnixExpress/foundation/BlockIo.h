// One read or write of a block of a file at a time, done on a thread of its
// own while the caller carries on: a writer fills the next block while the
// last one goes to the file, a reader works on one block while the next one
// comes in. The caller owns the blocks; a block handed over must stay as it
// is (for a write) or untouched (for a read) until wait() has returned.
//
// The thread starts with the first operation and ends with the object.
// Without a thread to be had, each operation is done at once on the caller's
// thread, so the results are the same, only not overlapped.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>

namespace vxio {

// Writes all `n` bytes at `at`, again after a signal or a partial write;
// false (errno set) when the file takes no more.
bool WriteAllAt(int fd, const void* data, std::size_t n, off_t at);
// Reads up to `n` bytes at `at`, again after a signal or a partial read,
// until the end of the file; the bytes read, or -1 (errno set).
ssize_t ReadFullyAt(int fd, void* data, std::size_t n, off_t at);
// The same, with a large read dealt out in slices of half a megabyte or more
// over the row workers, each slice one ReadFullyAt of its own part: copying
// out of the page cache is the kernel's work on the calling thread, and
// several threads do it several times as fast. The bytes land where one
// read would put them; the count is the same as one read's (up to the end of
// the file). -1 (errno set) when a slice failed.
ssize_t ReadFullyAtInSlices(int fd, void* data, std::size_t n, off_t at);

class BlockIo {
 public:
  explicit BlockIo(int fd) : m_fd(fd) {}
  // Waits for the operation under way; the file stays open.
  ~BlockIo();
  BlockIo(const BlockIo&) = delete;
  BlockIo& operator=(const BlockIo&) = delete;

  // Starts writing `n` bytes at `at`. `written`, when given, is called on the
  // thread that wrote them once they are in the file. Waits for the operation
  // before it first; false (errno that operation's) when that one failed,
  // and then nothing is started.
  bool startWrite(const void* data, std::size_t n, off_t at, std::function<void()> written = {});
  // Starts reading up to `n` bytes at `at` into `data`; as startWrite.
  bool startRead(void* data, std::size_t n, off_t at);
  // Waits for the operation under way (none: returns 0 at once). The bytes
  // it moved (a read stops early at the end of the file), or -1 with errno
  // set when it failed.
  ssize_t wait();
  // An operation was started and wait() has not yet been called for it.
  bool busy() const { return m_started; }

 private:
  struct Operation {
    bool write = false;
    const void* source = nullptr;
    void* target = nullptr;
    std::size_t bytes = 0;
    off_t at = 0;
    std::function<void()> written;
  };
  bool start(Operation op);
  static void perform(int fd, const Operation& op, ssize_t& result, int& error);
  void run();

  const int m_fd;
  std::mutex m_lock;
  std::condition_variable m_changed;
  Operation m_op;             // under the lock
  bool m_pending = false;     // the thread has an operation to do or is on it
  bool m_stop = false;
  ssize_t m_result = 0;       // of the last operation done
  int m_error = 0;
  bool m_started = false;     // the caller's view: started, not yet waited for
  bool m_threadTried = false;
  std::thread m_thread;
};

}  // namespace vxio
