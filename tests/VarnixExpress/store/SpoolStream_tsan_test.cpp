// The block streams under the thread checker: blocks written behind and read
// ahead on the stream's own thread while the caller fills and empties the
// others.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "VarnixExpress/store/SpoolStream.h"
#include "tests/support/TestEnv.h"

using vxstore::kSpoolBlockBytes;

TEST(SpoolStreamThreads, BlocksWrittenBehindAndReadAheadAreTheBytesGiven) {
  const std::string path = vxtest::makeTempDir("spool") + "/s";
  std::vector<unsigned char> data(5 * kSpoolBlockBytes + 321);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 7 + (i >> 11));

  vxstore::SpoolWriter* writer = nullptr;
  std::FILE* f = vxstore::SpoolWriter::Open(::open(path.c_str(), O_WRONLY | O_CREAT, 0600), &writer);
  ASSERT_NE(f, nullptr);
  for (std::size_t at = 0; at < data.size(); at += 30600)
    ASSERT_EQ(std::fwrite(data.data() + at, 1, std::min<std::size_t>(30600, data.size() - at), f),
              std::min<std::size_t>(30600, data.size() - at));
  ASSERT_TRUE(writer->cut());
  ASSERT_EQ(std::fclose(f), 0);

  vxstore::SpoolReader r(::open(path.c_str(), O_RDONLY));
  std::vector<unsigned char> back(data.size());
  std::size_t got = 0;
  while (got < back.size()) {
    const std::size_t n = r.read(back.data() + got, std::min<std::size_t>(61200, back.size() - got));
    ASSERT_GT(n, 0u);
    got += n;
  }
  EXPECT_EQ(back, data);
  // Back to the start while a block is being read ahead.
  r.seek(0);
  std::vector<unsigned char> first(1000);
  ASSERT_EQ(r.read(first.data(), first.size()), first.size());
  EXPECT_TRUE(std::equal(first.begin(), first.end(), data.begin()));
  EXPECT_EQ(r.close(), 0);
  ::unlink(path.c_str());
  ::rmdir(path.substr(0, path.size() - 2).c_str());
}
