// Removing temporary files: the name is gone when the call returns, links
// are removed and not followed, and what cannot be removed says why.
#include "VarnixExpress/foundation/FileRemoval.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "tests/support/TestEnv.h"

namespace {

// lstat looks at the name itself, so a link counts as present even when its target is gone.
bool Exists(const std::string& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0;
}

// Writes blocks of 1 MiB and shortens the last one: 64 MiB takes 64 writes, 10 bytes a single
// short one. ASSERT_GE needs this function to return void.
void Write(const std::string& p, std::size_t bytes) {
  const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  std::vector<char> block(1 << 20, 'x');
  for (std::size_t done = 0; done < bytes; done += block.size())
    ASSERT_EQ(::write(fd, block.data(), std::min(block.size(), bytes - done)),
              static_cast<ssize_t>(std::min(block.size(), bytes - done)));
  ::close(fd);
}

TEST(RemoveFile, TheNameIsGoneAtOnceAndLinksAreNotFollowed) {
  const std::string dir = vxtest::makeTempDir("remove");
  const std::string big = dir + "/big", small = dir + "/small", target = dir + "/target", link = dir + "/link";
  Write(big, 64u << 20);
  Write(small, 10);
  Write(target, 10);
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  for (const std::string& p : {big, small, link}) {
    EXPECT_EQ(vxio::RemoveFile(p), 0) << p;
    EXPECT_FALSE(Exists(p)) << p;
  }
  EXPECT_TRUE(Exists(target));  // the link went, not what it names

  // Cleared first, so that the value checked below comes from the call and not from an earlier
  // failure.
  errno = 0;
  EXPECT_EQ(vxio::RemoveFile(dir + "/none"), -1);
  EXPECT_EQ(errno, ENOENT);
  const std::string sub = dir + "/sub";
  ASSERT_EQ(::mkdir(sub.c_str(), 0700), 0);
  errno = 0;
  // A directory is refused and left in place, even an empty one.
  EXPECT_EQ(vxio::RemoveFile(sub), -1);
  EXPECT_EQ(errno, EISDIR);
  EXPECT_TRUE(Exists(sub));
  ::rmdir(sub.c_str());
  ::unlink(target.c_str());
  ::rmdir(dir.c_str());
}

}  // namespace
