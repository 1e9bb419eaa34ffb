// The environment every test program gets from its test folder: both
// variables, each naming its tree.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

TEST(TestEnvironment, EveryVariableReachesTheTests) {
  // Run by hand, outside ctest, a program has none of them.
  if (std::getenv("VX_SOURCE_DIR") == nullptr && std::getenv("VX_BINARY_DIR") == nullptr)
    GTEST_SKIP() << "not run by ctest";
  struct Case {
    const char* variable;
    const char* fileInTree;
  } cases[] = {
      {"VX_SOURCE_DIR", "cmake/Varnix.cmake"},
      {"VX_BINARY_DIR", "CMakeCache.txt"},
  };
  for (const Case& c : cases) {
    const char* value = std::getenv(c.variable);
    ASSERT_NE(value, nullptr) << c.variable;
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(value) / c.fileInTree))
        << c.variable << "=" << value;
  }
}

}  // namespace
