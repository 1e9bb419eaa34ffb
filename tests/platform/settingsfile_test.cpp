#include "platform/SettingsFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "tests/support/TestEnv.h"

namespace {

// The tree of each case: a settings file two folders down ("b/Contents/s"),
// read and written with those three components checked; what lies above
// them is the configured place and may be reached through a link.
class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = vxtest::makeTempDir("settings");
    vxtest::runCommand("mkdir -p '" + dir + "real/b/Contents' '" + dir + "other/Contents' && ln -s real '" + dir +
                       "place'");
    vxtest::writeFile(dir + "real/b/Contents/s", "mine");
    vxtest::writeFile(dir + "other/Contents/s", "other");
  }
  std::string dir;
};

TEST_F(SettingsFileTest, OnlyARegularFileOfOursReachedWithoutLinksIsReadOrWritten) {
  struct Case {
    const char* what;
    const char* make;  // shell, in the test's folder
    const char* refusal;  // null: read and written
  } cases[] = {
      {"the file", "", nullptr},
      {"a link above the checked levels", "", nullptr},
      {"a linked file", "rm real/b/Contents/s && ln -s ../../../other/Contents/s real/b/Contents/s",
       "real/b/Contents/s: is a symbolic link"},
      {"a linked Contents", "rm -r real/b/Contents && ln -s ../../other/Contents real/b/Contents",
       "real/b/Contents is a symbolic link"},
      {"a linked bundle", "rm -r real/b && ln -s ../other real/b", "real/b is a symbolic link"},
      {"a FIFO", "rm real/b/Contents/s && mkfifo real/b/Contents/s", "not a regular file (a FIFO)"},
      {"a folder", "rm real/b/Contents/s && mkdir real/b/Contents/s", "not a regular file (a folder)"},
      {"another user's", "chown 65534 real/b/Contents/s", "belongs to another user (uid 65534)"},
      {"a file for a folder", "rm -r real/b/Contents && touch real/b/Contents", "real/b/Contents is not a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    ASSERT_EQ(vxtest::runCommand(std::string("cd '") + dir + "' && true " + (*c.make ? "&& " : "") + c.make), 0);
    const std::string path = dir + (c.what == std::string("a link above the checked levels") ? "place" : "real") +
                             "/b/Contents/s";
    std::string bytes = "untouched", error;
    const bool read = vxplat::ReadSettingsFile(path, 3, 100, bytes, &error);
    const bool written = vxplat::WriteSettingsFile(path, 3, "new", &error);
    EXPECT_EQ(vxtest::readFile(dir + "other/Contents/s"), "other") << "nothing is written through a link";
    if (!c.refusal) {
      EXPECT_TRUE(read && written) << error;
      EXPECT_EQ(bytes, "mine");
      EXPECT_EQ(vxtest::readFile(dir + "real/b/Contents/s"), "new");
      continue;
    }
    EXPECT_FALSE(read);
    EXPECT_FALSE(written);
    EXPECT_EQ(bytes, "untouched");
    EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
    EXPECT_EQ(error.rfind(dir, 0), 0u) << "the error names the path: " << error;
  }
}

TEST_F(SettingsFileTest, BoundsLevelsAndMissingFiles) {
  const std::string path = dir + "real/b/Contents/s";
  std::string bytes, error;
  EXPECT_FALSE(vxplat::ReadSettingsFile(path, 3, 3, bytes, &error));
  EXPECT_NE(error.find("larger than 3 bytes"), std::string::npos) << error;
  // With one level only the file is checked: a linked Contents is the place.
  vxtest::runCommand("cd '" + dir + "' && rm -r real/b/Contents && ln -s ../../other/Contents real/b/Contents");
  EXPECT_TRUE(vxplat::ReadSettingsFile(path, 1, 100, bytes, &error)) << error;
  EXPECT_EQ(bytes, "other");
  EXPECT_FALSE(vxplat::ReadSettingsFile(path, 2, 100, bytes, &error));
  // More levels than the path has check all of it (a relative path too).
  char* before = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  EXPECT_FALSE(vxplat::ReadSettingsFile("real/b/Contents/s", 9, 100, bytes, &error));
  EXPECT_EQ(error, "real/b/Contents is a symbolic link");
  EXPECT_TRUE(vxplat::ReadSettingsFile("other/Contents/s", 9, 100, bytes, &error)) << error;
  EXPECT_EQ(chdir(before), 0);
  free(before);
  // A file not made yet says so by errno; a write makes it, mode 0600.
  const std::string fresh = dir + "other/Contents/fresh";
  EXPECT_FALSE(vxplat::ReadSettingsFile(fresh, 3, 100, bytes, &error));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_FALSE(vxplat::ReadSettingsFile(dir + "none/Contents/fresh", 3, 100, bytes, &error));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_TRUE(vxplat::WriteSettingsFile(fresh, 3, "made", &error)) << error;
  struct stat st;
  ASSERT_EQ(stat(fresh.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(vxtest::readFile(fresh), "made");
  for (const char* bad : {"", "/", "x/"}) EXPECT_FALSE(vxplat::WriteSettingsFile(bad, 1, "x", &error)) << bad;
}

}  // namespace
