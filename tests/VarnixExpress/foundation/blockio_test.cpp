// Reads dealt out in slices over the row workers: the bytes land where one
// read would put them, the count stops at the end of the file, and a failed
// slice fails the read.
#include "VarnixExpress/foundation/BlockIo.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "VarnixExpress/foundation/RowWorkers.h"
#include "tests/support/NoiseBytes.h"
#include "tests/support/TestEnv.h"

namespace {

TEST(ReadFullyAtInSlices, GivesWhatOneReadGivesUpToTheEndOfTheFile) {
  constexpr std::size_t kUnit = std::size_t{64} << 10;
  constexpr std::size_t kSlice = 8 * kUnit;  // the smallest slice
  const std::vector<unsigned char> data = vxtest::NoiseBytes(5 * kSlice + 777, 5);
  const std::string path = vxtest::makeTempDir("blockio") + "/f";
  {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(vxio::WriteAllAt(fd, data.data(), data.size(), 0));
    ::close(fd);
  }
  const int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  struct Case {
    std::size_t at, n;
  };
  // Below two slices (one plain read), many slices, a last slice cut short,
  // the end of the file inside a slice and past every slice, reads that
  // start at the end or beyond it.
  const Case cases[] = {
      {0, 2 * kSlice - 1},  {0, 2 * kSlice},          {3, 2 * kSlice + 1},           {0, data.size()},
      {0, 8 * kSlice},      {kUnit + 5, 3 * kSlice + 7}, {data.size() - kSlice - 9, 3 * kSlice},
      {data.size(), 3 * kSlice}, {data.size() + 4, 3 * kSlice},
  };
  for (const int threads : {1, 4}) {
    const int before = vxrows::SliceThreads();
    vxrows::SetSliceThreads(threads);
    for (const Case& c : cases) {
      std::vector<unsigned char> buf(c.n, 0xA5);
      const ssize_t got = vxio::ReadFullyAtInSlices(fd, buf.data(), c.n, static_cast<off_t>(c.at));
      const std::size_t expect = c.at >= data.size() ? 0 : std::min(c.n, data.size() - c.at);
      ASSERT_EQ(got, static_cast<ssize_t>(expect)) << threads << " threads, at " << c.at << " n " << c.n;
      if (expect > 0) {
        EXPECT_EQ(std::memcmp(buf.data(), data.data() + c.at, expect), 0) << c.at << " " << c.n;
      }
    }
    vxrows::SetSliceThreads(before);
  }
  ::close(fd);
}

TEST(ReadFullyAtInSlices, AFailedSliceFailsTheRead) {
  std::vector<unsigned char> buf(std::size_t{4} << 20);
  for (const std::size_t n : {std::size_t{100}, buf.size()}) {
    errno = 0;
    EXPECT_EQ(vxio::ReadFullyAtInSlices(-1, buf.data(), n, 0), -1) << n;
    EXPECT_EQ(errno, EBADF) << n;
  }
  // A folder cannot be read: every slice fails with EISDIR.
  const int dir = ::open(vxtest::makeTempDir("blockio-dir").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(dir, 0);
  errno = 0;
  EXPECT_EQ(vxio::ReadFullyAtInSlices(dir, buf.data(), buf.size(), 0), -1);
  EXPECT_EQ(errno, EISDIR);
  ::close(dir);
}

}  // namespace
