#include "framework/support/FSRefStringAdditions.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/support/TestEnv.h"

namespace {

TEST(FSRefs, MissingPathIsCreatedOnlyWhenAsked) {
  const std::string dir = vxtest::makeTempDir();
  UtilsCIP::FSRef ref{"untouched"};
  struct stat st;
  EXPECT_FALSE(getFSRef(dir + "missing", ref, false));
  EXPECT_NE(0, lstat((dir + "missing").c_str(), &st));
  EXPECT_EQ("untouched", ref.path);
  ASSERT_TRUE(getFSRef(dir + "missing", ref, true));
  ASSERT_EQ(0, lstat((dir + "missing").c_str(), &st));
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(0, st.st_size);
  EXPECT_EQ(dir + "missing", ref.path);
  // A file or folder that exists is referred to and never touched.
  vxtest::writeFile(dir + "kept", "content");
  EXPECT_TRUE(getFSRef(dir + "kept", ref, true));
  EXPECT_EQ("content", vxtest::readFile(dir + "kept"));
  EXPECT_TRUE(getFSRef(dir, ref, false));
  // A relative path becomes absolute.
  char cwd[4096];
  ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
  ASSERT_EQ(0, chdir(dir.c_str()));
  EXPECT_TRUE(getFSRef("kept", ref, false));
  EXPECT_EQ(dir + "kept", ref.path);
  ASSERT_EQ(0, chdir(cwd));
}

TEST(FSRefs, CreationNeverGoesThroughALink) {
  const std::string dir = vxtest::makeTempDir();
  UtilsCIP::FSRef ref;
  // A dangling link planted at the path: nothing is created at its target.
  ASSERT_EQ(0, symlink((dir + "target").c_str(), (dir + "planted").c_str()));
  EXPECT_FALSE(getFSRef(dir + "planted", ref, true));
  struct stat st;
  EXPECT_NE(0, lstat((dir + "target").c_str(), &st));
  // No folder to create in, or an empty path: false.
  EXPECT_FALSE(getFSRef(dir + "none/file", ref, true));
  EXPECT_FALSE(getFSRef("", ref, true));
}

}  // namespace
