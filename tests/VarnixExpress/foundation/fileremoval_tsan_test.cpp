// Files removed from several threads at once, their descriptors closed on
// the removal thread, under the thread checker.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "VarnixExpress/foundation/FileRemoval.h"
#include "tests/support/TestEnv.h"

TEST(RemoveFileThreads, FilesRemovedFromManyThreadsAreAllGone) {
  const std::string dir = vxtest::makeTempDir("removethreads");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&dir, t] {
      for (int i = 0; i < 25; ++i) {
        const std::string p = dir + "/f" + std::to_string(t) + "-" + std::to_string(i);
        const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "abc", 3), 3);
        ::close(fd);
        ASSERT_EQ(vxio::RemoveFile(p), 0);
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(::rmdir(dir.c_str()), 0);  // empty: every name is gone
}
