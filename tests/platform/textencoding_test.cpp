/*
 * Decodes all 256 byte values in one string and has Python compare the result with its mac_roman
 * codec.
 */
#include "platform/TextEncoding.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/TestEnv.h"

namespace {

// Python's own table of the classic encoding judges ours, byte by byte.
TEST(TextEncoding, ClassicBytesDecodeAsPythonDecodesThem) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  const std::string dir = vxtest::makeTempDir();
  vxtest::writeFile(dir + "ours", vxplat::ClassicEncodingToUtf8(all));
  std::string out;
  // A mismatch still exits with 0, so the verdict is read from the printed text.
  ASSERT_EQ(0, vxtest::runCommand("python3 -c \"import sys; ours = open(sys.argv[1], 'rb').read(); "
                                  "print(ours == bytes(range(256)).decode('mac_roman').encode('utf-8'))\" '" +
                                      dir + "ours' 2>&1",
                                  &out))
      << out;
  EXPECT_EQ("True\n", out);
  // The explicit length keeps the zero byte, where a plain literal would end after "a".
  EXPECT_EQ(std::string("a\0b", 3), vxplat::ClassicEncodingToUtf8(std::string("a\0b", 3)));
  EXPECT_EQ("", vxplat::ClassicEncodingToUtf8(""));
}

}  // namespace
