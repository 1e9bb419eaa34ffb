// A file size limit for the life of an object, with SIGXFSZ ignored, so
// that a write past it fails with EFBIG as a full disk would make it fail;
// the old limit and signal action come back when the object goes.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstddef>

namespace vxtest {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(std::size_t bytes) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    EXPECT_EQ(sigaction(SIGXFSZ, &ignore, &m_oldAction), 0);
    EXPECT_EQ(getrlimit(RLIMIT_FSIZE, &m_oldLimit), 0);
    rlimit small = m_oldLimit;
    small.rlim_cur = bytes;
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  }
  ~FileSizeLimit() {
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &m_oldLimit), 0);
    EXPECT_EQ(sigaction(SIGXFSZ, &m_oldAction, nullptr), 0);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  struct sigaction m_oldAction {};
  rlimit m_oldLimit {};
};

}  // namespace vxtest
