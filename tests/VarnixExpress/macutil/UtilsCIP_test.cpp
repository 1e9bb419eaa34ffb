// The pixel-order swap of saved rows and the Pascal-string and file-name
// helpers, the output-file helpers and the photo-export bundle.
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

#include "VarnixExpress/macutil/UtilsCIP.h"
#include "tests/support/TestEnv.h"

namespace {

std::string pascal(const unsigned char* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

void setPascal(unsigned char* p, const std::string& s) {
  p[0] = static_cast<unsigned char>(s.size());
  std::memcpy(p + 1, s.data(), s.size());
}

TEST(UtilsCIP, SwapRGBByDepth) {
  unsigned char b24[7] = {1, 2, 3, 4, 5, 6, 7};
  UtilsCIP::SwapRGB(b24, 7, 24);
  const unsigned char want24[7] = {3, 2, 1, 6, 5, 4, 7};
  EXPECT_EQ(std::memcmp(b24, want24, 7), 0);
  unsigned char b48[6] = {1, 2, 3, 4, 5, 6};
  UtilsCIP::SwapRGB(b48, 6, 48);
  const unsigned char want48[6] = {5, 6, 3, 4, 1, 2};
  EXPECT_EQ(std::memcmp(b48, want48, 6), 0);
  unsigned char b16[6] = {1, 2, 3, 4, 5, 6};
  UtilsCIP::SwapRGB(b16, 6, 16);
  const unsigned char same[6] = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(std::memcmp(b16, same, 6), 0);
}

TEST(UtilsCIP, PascalStrings) {
  unsigned char a[256], b[256];
  setPascal(a, std::string(250, 'x'));
  setPascal(b, "0123456789");
  UtilsCIP::PStrCat(a, b, 256);
  EXPECT_EQ(a[0], 255);
  EXPECT_EQ(pascal(a).substr(250), "01234");
  UtilsCIP::PStrCat(a, b, 256);  // already full
  EXPECT_EQ(a[0], 255);
  UtilsCIP::PStrCpy(a, b);
  EXPECT_EQ(pascal(a), "0123456789");

  struct Strip {
    const char* in;
    const char* out;
  };
  for (const Strip& c : {Strip{".bmp", ""}, Strip{"scan.old.bmp", "scan.old"}, Strip{"scan", "scan"}}) {
    setPascal(a, c.in);
    UtilsCIP::StripNameAfterDot(a);
    EXPECT_EQ(pascal(a), c.out) << c.in;
  }
  for (const Strip& c : {Strip{"Viewer.app", "Viewer"}, Strip{"Viewer.apple", "Viewer"}, Strip{"Viewer.ap", "Viewer.ap"},
                         Strip{"Viewer", "Viewer"}}) {
    setPascal(a, c.in);
    UtilsCIP::RemoveDotApp(a);
    EXPECT_EQ(pascal(a), c.out) << c.in;
  }
}

TEST(UtilsCIP, RemoveExtensionCString) {
  struct Case {
    const char* in;
    const char* out;
  };
  for (const Case& c : {Case{"a.bc", "a"}, Case{"ab.c", "ab.c"}, Case{"abc.", "abc."}, Case{".bc", ".bc"},
                        Case{"a.bc.d", "a.bc.d"}, Case{"scan.bmp", "scan"}}) {
    char buf[32];
    std::strcpy(buf, c.in);
    EXPECT_STREQ(UtilsCIP::RemoveExtensionCString(buf), c.out) << c.in;
  }
}

}  // namespace

namespace {

TEST(UtilsCIPFiles, CreateDeleteAndUnsupported) {
  const std::string dir = vxtest::makeTempDir("macutil");
  const std::string file = dir + "/scan.bmp";
  EXPECT_EQ(UtilsCIP::CreateFileAtPath((dir + "/").c_str()), UtilsCIP::kBadPath);
  EXPECT_EQ(UtilsCIP::CreateFileAtPath((dir + "/missing/x").c_str()), UtilsCIP::kBadPath);
  ASSERT_EQ(UtilsCIP::CreateFileAtPath(file.c_str()), 0);
  EXPECT_EQ(UtilsCIP::CreateFileAtPath(file.c_str()), UtilsCIP::kDuplicateName);
  struct stat st{};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask);  // the umask applies, no chmod
  EXPECT_EQ(UtilsCIP::CreateFolderAtPath((dir + "/sub").c_str()), 0);
  EXPECT_EQ(UtilsCIP::CreateFolderAtPath((dir + "/sub").c_str()), UtilsCIP::kDuplicateName);
  EXPECT_EQ(UtilsCIP::DeleteFileAtPath(file.c_str()), 0);
  EXPECT_EQ(UtilsCIP::DeleteFileAtPath(file.c_str()), UtilsCIP::kFileNotFound);
  EXPECT_EQ(UtilsCIP::DeleteFileAtPath(nullptr), UtilsCIP::kFileNotFound);
  EXPECT_EQ(UtilsCIP::LaunchWithFSSpec(0, nullptr, nullptr), UtilsCIP::kUnsupported);
  EXPECT_EQ(UtilsCIP::GetSignatureForUsersDefaultEmail(), 0x656D616Cul);
}

TEST(UtilsCIPFiles, PhotoExportBundleMustBeInTheRoots) {
  // No bundle of that name in the test's bundle roots.
  const std::string dir = vxtest::makeTempDir("roots");
  ::setenv("VARNIX_BUNDLE_PATH", dir.c_str(), 1);
  EXPECT_EQ(UtilsCIP::SendToIPhoto("/nonexistent.bmp", 0), -1);
  ::unsetenv("VARNIX_BUNDLE_PATH");
}

}  // namespace
