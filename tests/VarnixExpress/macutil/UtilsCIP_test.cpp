// The pixel-order swap of saved rows, the Pascal-string, suffix and
// numbering helpers, four-character codes, version tests, numbers with the
// local decimal separator, the file and folder helpers and the photo-export
// bundle.
#include <clocale>
#include <cstring>
#include <dirent.h>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "VarnixExpress/macutil/UtilsCIP.h"
#include "platform/SystemServices.h"
#include "tests/support/TestEnv.h"

namespace {

// Takes the length from byte 0 and reads no further, so no terminator is needed and bytes left
// over from a longer string are ignored.
std::string pascal(const unsigned char* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

// The buffer needs s.size() + 1 bytes and no terminator is written. The text may have 255
// characters at most: with 256 the length byte would wrap to 0 while all the bytes were still
// copied.
void setPascal(unsigned char* p, const std::string& s) {
  p[0] = static_cast<unsigned char>(s.size());
  std::memcpy(p + 1, s.data(), s.size());
}

// Counts the names in a folder without "." and "..", so an empty folder gives 0. A folder that
// cannot be opened gives 0 as well.
int entries(const std::string& dir) {
  int n = 0;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (const dirent* e = ::readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) ++n;
    ::closedir(d);
  }
  return n;
}

// A fresh folder, named without a trailing slash.
std::string freshFolder(const std::string& stem) {
  // The tests append "/name" and compare whole path strings, so a slash left at the end would
  // double up and break the equality. The size check below keeps a bare "/" from becoming empty.
  std::string dir = vxtest::makeTempDir(stem);
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

// umask() reports the old mask only while setting a new one, so the mask is set to 0 and put back
// at once. It belongs to the whole process: nothing else should be creating files in between.
mode_t currentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

TEST(UtilsCIP, SwapRGBByDepth) {
  // Seven bytes are two whole pixels and one byte over. Bytes one and three of each pixel change
  // places, and the odd 7 at the end has to stay where it is.
  unsigned char b24[7] = {1, 2, 3, 4, 5, 6, 7};
  UtilsCIP::SwapRGB(b24, 7, 24);
  const unsigned char want24[7] = {3, 2, 1, 6, 5, 4, 7};
  EXPECT_EQ(std::memcmp(b24, want24, 7), 0);
  // At 48 bits a sample is two bytes and moves as a pair: (1 2)(3 4)(5 6) becomes (5 6)(3 4)(1 2),
  // with the byte order inside each sample kept.
  unsigned char b48[6] = {1, 2, 3, 4, 5, 6};
  UtilsCIP::SwapRGB(b48, 6, 48);
  const unsigned char want48[6] = {5, 6, 3, 4, 1, 2};
  EXPECT_EQ(std::memcmp(b48, want48, 6), 0);
  // A depth of 16 is no RGB triple, so the row must come back unchanged.
  unsigned char b16[6] = {1, 2, 3, 4, 5, 6};
  UtilsCIP::SwapRGB(b16, 6, 16);
  const unsigned char same[6] = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(std::memcmp(b16, same, 6), 0);
}

TEST(UtilsCIP, PascalStrings) {
  unsigned char a[256], b[256];
  // 256 bytes are one length byte and 255 characters. After 250 there is room for five more, so
  // only "01234" of the ten digits is appended.
  setPascal(a, std::string(250, 'x'));
  setPascal(b, "0123456789");
  UtilsCIP::PStrCat(a, b, 256);
  EXPECT_EQ(a[0], 255);
  EXPECT_EQ(pascal(a).substr(250), "01234");
  UtilsCIP::PStrCat(a, b, 256);  // already full
  EXPECT_EQ(a[0], 255);
  UtilsCIP::PStrCpy(a, b);
  EXPECT_EQ(pascal(a), "0123456789");

  struct Shift {
    int n;
    const char* out;
  };
  // Shifts from 0 up to the length are carried out: 3 drops "012", and 10 drops everything. Counts
  // outside that range, here 11 and -1, leave the string alone.
  for (const Shift& c : {Shift{0, "0123456789"}, Shift{3, "3456789"}, Shift{10, ""}, Shift{11, "0123456789"},
                         Shift{-1, "0123456789"}}) {
    setPascal(a, "0123456789");
    UtilsCIP::PStrShiftLeft(a, c.n);
    EXPECT_EQ(pascal(a), c.out) << c.n;
  }

  // Both conversions work in place: the array turned into a Pascal string by the first call is
  // handed to the second, which must give back the same text.
  char c[300];
  std::strcpy(c, "scan.bmp");
  EXPECT_EQ(pascal(UtilsCIP::C2Pstr(c)), "scan.bmp");
  EXPECT_STREQ(UtilsCIP::P2Cstr(reinterpret_cast<unsigned char*>(c)), "scan.bmp");
  std::memset(c, 'y', 299);
  c[299] = '\0';
  EXPECT_EQ(pascal(UtilsCIP::C2Pstr(c)), std::string(255, 'y'));  // longer strings keep 255 characters

  EXPECT_EQ(UtilsCIP::Swap16bits(0x1234), 0x3412);
  EXPECT_EQ(UtilsCIP::Swap32bits(0x12345678u), 0x78563412u);

  struct Strip {
    const char* in;
    const char* out;
  };
  // The cut is made at the last dot, so "scan.old.bmp" keeps "scan.old", and a name that starts
  // with its only dot ends up empty.
  for (const Strip& s : {Strip{".bmp", ""}, Strip{"scan.old.bmp", "scan.old"}, Strip{"scan", "scan"}}) {
    setPascal(a, s.in);
    UtilsCIP::StripNameAfterDot(a);
    EXPECT_EQ(pascal(a), s.out) << s.in;
  }
  // Whatever follows ".app" goes with it, which is why "Viewer.apple" also becomes "Viewer". The
  // shorter ".ap" is no match.
  for (const Strip& s : {Strip{"Viewer.app", "Viewer"}, Strip{"Viewer.apple", "Viewer"},
                         Strip{"Viewer.ap", "Viewer.ap"}, Strip{"Viewer", "Viewer"}}) {
    setPascal(a, s.in);
    UtilsCIP::RemoveDotApp(a);
    EXPECT_EQ(pascal(a), s.out) << s.in;
  }
}

TEST(UtilsCIP, RemoveExtensionBothForms) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Extensions of two or three characters are cut here, those of one or none are kept. ".bc" stays
  // because nothing would be left before the dot, and in "a.bc.d" the single character after the
  // last dot decides, so the earlier ".bc" is not considered.
  for (const Case& c : {Case{"a.bc", "a"}, Case{"ab.c", "ab.c"}, Case{"abc.", "abc."}, Case{".bc", ".bc"},
                        Case{"a.bc.d", "a.bc.d"}, Case{"scan.bmp", "scan"}, Case{"", ""}}) {
    char buf[32];
    // The table holds string literals, which must not be written to, so the C form gets a copy of
    // its own.
    std::strcpy(buf, c.in);
    EXPECT_STREQ(UtilsCIP::RemoveExtensionCString(buf), c.out) << c.in;
    EXPECT_EQ(UtilsCIP::RemoveExtension(c.in), std::optional<std::string>(c.out)) << c.in;
  }
  EXPECT_EQ(UtilsCIP::RemoveExtension(std::string(254, 'n') + ".x").has_value(), false);  // does not fit 255 bytes
  // 250 + 4 = 254 bytes fit, while the 254 + 2 = 256 above do not. An empty optional therefore
  // means "too long", not "no extension", which returns the name as it was.
  EXPECT_EQ(UtilsCIP::RemoveExtension(std::string(250, 'n') + ".bmp"), std::string(250, 'n'));
}

TEST(UtilsCIP, Suffixes) {
  struct Case {
    const char* name;
    bool found;
    const char* suffix;
  };
  // The suffix runs from the last dot and includes it. Unlike the extension removal, a lone dot at
  // the end or a dot in first place counts as found.
  for (const Case& c : {Case{"scan.bmp", true, ".bmp"}, Case{"scan.", true, "."}, Case{".bmp", true, ".bmp"},
                        Case{"scan.old.bmp", true, ".bmp"}, Case{"scan", false, ""}, Case{"", false, ""}}) {
    std::string cf = "stale";
    EXPECT_EQ(UtilsCIP::GetSuffixFromCFString(c.name, cf), c.found) << c.name;
    EXPECT_EQ(cf, c.suffix) << c.name;  // emptied when nothing is found

    unsigned char p[256];
    setPascal(p, c.name);
    char out[256] = "stale";
    EXPECT_EQ(UtilsCIP::GetSuffix(p, out), c.found) << c.name;
    EXPECT_STREQ(out, c.found ? c.suffix : "stale") << c.name;  // left as it was when nothing is found
  }
  std::string cf = "stale";
  // The name has a suffix, but at 259 characters it is too long: the answer is false and the
  // output is emptied, as for a name without a dot.
  EXPECT_FALSE(UtilsCIP::GetSuffixFromCFString(std::string(255, 'n') + ".bmp", cf));
  EXPECT_EQ(cf, "");
}

TEST(UtilsCIP, NumberedSiblings) {
  // One base path and number with the answers of both forms. The first reports failure as nullopt,
  // the second has no return value to check and shows it by an empty path.
  struct Case {
    std::string base;
    int n;
    std::optional<std::string> url;  // GetCFURLRefFromBase
    std::string spec;                // GetFSSpecFromBase
  };
  // A name of 255 characters leaves no room for the two digits, so numbering it has to fail.
  const std::string longName = std::string(255, 'n');
  // The number goes before the last dot, padded to two digits: 3 gives "03", 123 stays as it is.
  // Zero means the base itself. At -1 the forms part: one refuses, the other hands back the base.
  // A slash at the end is dropped before numbering, and "/" or an empty path has no name to
  // number.
  const Case cases[] = {
      {"/scans/scan.bmp", 3, "/scans/scan03.bmp", "/scans/scan03.bmp"},
      {"/scans/scan", 12, "/scans/scan12", "/scans/scan12"},
      {"scan.bmp", 123, "scan123.bmp", "scan123.bmp"},
      {"/scans/a.tar.gz", 1, "/scans/a.tar01.gz", "/scans/a.tar01.gz"},
      {"/scans/out/", 2, "/scans/out02", "/scans/out02"},
      {"/scans/scan.bmp", 0, "/scans/scan.bmp", "/scans/scan.bmp"},
      {"/scans/scan.bmp", -1, std::nullopt, "/scans/scan.bmp"},
      {"/", 1, std::nullopt, ""},
      {"", 1, std::nullopt, ""},
      {"/scans/" + longName, 1, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UtilsCIP::GetCFURLRefFromBase(c.base, c.n), c.url) << c.base << " " << c.n;
    // Starting from "stale" proves that the output is overwritten on failure too.
    std::string out = "stale";
    UtilsCIP::GetFSSpecFromBase(out, c.base, c.n);
    EXPECT_EQ(out, c.spec) << c.base << " " << c.n;
  }
}

TEST(UtilsCIP, FourCharacterCodes) {
  // The first character lands in the highest byte: 'T' is 0x54, 'E' 0x45, 'X' 0x58.
  EXPECT_EQ(UtilsCIP::FourCharCodeToOSType("TEXT"), 0x54455854u);
  EXPECT_EQ(UtilsCIP::OsTypeToFourCharCode(0x54455854u), "TEXT");
  // The text between the two calls holds bytes above 127 and a zero in third place, so it must
  // keep its length and not end at the zero.
  EXPECT_EQ(UtilsCIP::FourCharCodeToOSType(UtilsCIP::OsTypeToFourCharCode(0xA5FF0001u)), 0xA5FF0001u);
  // Only exactly four characters make a code; shorter and longer texts give 0.
  for (const char* s : {"", "TEX", "TEXTS"}) EXPECT_EQ(UtilsCIP::FourCharCodeToOSType(s), 0u) << s;
  EXPECT_EQ(UtilsCIP::OsTypeToFourCharCode(0), "");
  EXPECT_EQ(UtilsCIP::GetSignature("/anything"), UtilsCIP::FourCharCodeToOSType("????"));
}

TEST(UtilsCIP, SystemVersionTests) {
  struct Case {
    std::int32_t version;
    bool osx, jaguar, panther, tiger, notPanther;
  };
  // The "or greater" tests are thresholds, but NotPanther is not the opposite of PantherOrGreater:
  // it is false for 0x1030 and 0x1039 and true again at 0x1040, where both hold.
  for (const Case& c : {Case{0x0999, false, false, false, false, true}, Case{0x1028, true, true, false, false, true},
                        Case{0x1030, true, true, true, false, false}, Case{0x1039, true, true, true, false, false},
                        Case{0x1040, true, true, true, true, true}}) {
    vxplat::SetGestaltSystemVersion(c.version);
    EXPECT_EQ(UtilsCIP::IsOSX(), c.osx) << std::hex << c.version;
    EXPECT_EQ(UtilsCIP::JaguarOrGreater(), c.jaguar) << std::hex << c.version;
    EXPECT_EQ(UtilsCIP::PantherOrGreater(), c.panther) << std::hex << c.version;
    EXPECT_EQ(UtilsCIP::TigerOrGreater(), c.tiger) << std::hex << c.version;
    EXPECT_EQ(UtilsCIP::NotPanther(), c.notPanther) << std::hex << c.version;
  }
  // Setting 0 also keeps the last version of the table from staying in force for later tests.
  vxplat::SetGestaltSystemVersion(0);  // the fixed current version
  EXPECT_TRUE(UtilsCIP::TigerOrGreater());
  EXPECT_TRUE(UtilsCIP::NotPanther());
  EXPECT_TRUE(UtilsCIP::IsRunningNatively());
}

TEST(UtilsCIP, NumbersWithTheLocalSeparator) {
  struct Trunc {
    double x;
    int places;
    double want;
  };
  // Digits are cut off towards zero, not rounded: 3.9 becomes 3 and -3.14159 becomes -3.14.
  // Negative places count as 0. Ten to the power of 400 is beyond a double, so with 400 places the
  // value must come back as it was.
  for (const Trunc& c : {Trunc{3.14159, 2, 3.14}, Trunc{-3.14159, 2, -3.14}, Trunc{3.9, 0, 3.0}, Trunc{3.9, -2, 3.0},
                         Trunc{1e300, 400, 1e300}})
    EXPECT_DOUBLE_EQ(UtilsCIP::FormatDouble(c.x, c.places), c.want) << c.x << " " << c.places;

  struct Text {
    double x;
    int places;
    const char* want;
  };
  // The number of places is an upper limit: 12345.678 asked for five comes out with two, seven
  // digits in all. The wanted texts have a point, so this table relies on a numeric locale that
  // uses one.
  for (const Text& c : {Text{3.14159, 2, "3.14"}, Text{3.14159, 0, "3"}, Text{-1.5, 1, "-1.5"},
                        Text{12345.678, 5, "12345.68"}, Text{3.14159, -1, "3"}}) {
    char out[64];
    ASSERT_TRUE(UtilsCIP::FixDecimalToCString(out, c.x, c.places, sizeof out)) << c.x;
    EXPECT_STREQ(out, c.want) << c.x << " " << c.places;
  }
  // The text put in beforehand shows that a failed call empties the buffer instead of leaving old
  // or cut digits.
  char small[4] = "xyz";
  EXPECT_FALSE(UtilsCIP::FixDecimalToCString(small, 3.14159, 2, sizeof small));  // "3.14" needs 5 bytes
  EXPECT_STREQ(small, "");
  char huge[16];
  // Written out, 1e300 has 301 digits before the separator, far more than 16 bytes hold.
  EXPECT_FALSE(UtilsCIP::FixDecimalToCString(huge, 1e300, 2, sizeof huge));

  // A locale with a decimal comma, where the machine has one.
  const std::string before = std::setlocale(LC_NUMERIC, nullptr);
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"}) {
    // setlocale() returns null and changes nothing when the locale is not installed. If none of
    // the three is there, the comma checks are skipped and the test still passes.
    if (!std::setlocale(LC_NUMERIC, name)) continue;
    char out[64];
    ASSERT_TRUE(UtilsCIP::FixDecimalToCString(out, 3.14159, 2, sizeof out));
    EXPECT_STREQ(out, "3,14");
    // Only the first point is replaced; the second one shows that the rest is not touched.
    std::strcpy(out, "1.5.2");
    UtilsCIP::ReplaceDecimal(out);
    EXPECT_STREQ(out, "1,5.2");
    break;
  }
  // The locale is shared by the whole process, so it is put back for the other tests. The old name
  // was copied into a std::string because later setlocale() calls may overwrite the text the first
  // one returned.
  std::setlocale(LC_NUMERIC, before.c_str());
}

}  // namespace

namespace {

TEST(UtilsCIPFiles, CreateDeleteAndUnsupported) {
  const std::string dir = freshFolder("macutil");
  const std::string file = dir + "/scan.bmp";
  // A path ending in a slash, an empty path and a missing parent folder all give the same code,
  // and the reference passed in must keep its value.
  for (const std::string& bad : {dir + "/", std::string(), dir + "/missing/x"}) {
    UtilsCIP::FSRef ref{"untouched"};
    EXPECT_EQ(UtilsCIP::CreateFileUsingCFURL(&ref, bad, 0x3F3F3F3Fu, 0x62696E61u), UtilsCIP::kBadPath) << bad;
    EXPECT_EQ(ref.path, "untouched");
  }
  EXPECT_EQ(entries(dir), 0);  // nothing was created
  UtilsCIP::FSRef made;
  ASSERT_EQ(UtilsCIP::CreateFileUsingCFURL(&made, file, 0x3F3F3F3Fu, 0x62696E61u), 0);
  EXPECT_EQ(made.path, file);
  EXPECT_EQ(UtilsCIP::CreateFileAtPath(file.c_str()), UtilsCIP::kDuplicateName);
  struct stat st{};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The mask 0777 strips the file type that st_mode also carries. With a umask of 022 the expected
  // mode is 0644.
  EXPECT_EQ(st.st_mode & 0777, 0666u & ~currentUmask());  // the umask applies, no chmod
  EXPECT_EQ(UtilsCIP::CreateFolderAtPath((dir + "/sub").c_str()), 0);
  EXPECT_EQ(UtilsCIP::CreateFolderAtPath((dir + "/sub").c_str()), UtilsCIP::kDuplicateName);
  EXPECT_EQ(UtilsCIP::DeleteFileFromCFURLRef(file), 0);
  // The same path again: the first delete removed the file, so the second has to report it
  // missing. A null path gets the same answer.
  EXPECT_EQ(UtilsCIP::DeleteFileFromCFURLRef(file), UtilsCIP::kFileNotFound);
  EXPECT_EQ(UtilsCIP::DeleteFileAtPath(nullptr), UtilsCIP::kFileNotFound);

  UtilsCIP::FSRef ref{"x"};
  // Filled beforehand so that the check below can tell that the failed search empties it.
  std::string spec = "x";
  EXPECT_EQ(UtilsCIP::LaunchWithFSSpec(0, nullptr, nullptr), UtilsCIP::kUnsupported);
  EXPECT_EQ(UtilsCIP::LaunchAppByRef(ref), UtilsCIP::kUnsupported);
  EXPECT_EQ(UtilsCIP::FindRunningProcess(nullptr, 0x54455854u, nullptr), UtilsCIP::kUnsupported);
  EXPECT_FALSE(UtilsCIP::FindOSXFSRef(0x54455854u, ref));
  EXPECT_FALSE(UtilsCIP::FindAppFspec(0x54455854u, &spec));
  EXPECT_EQ(spec, "");
  EXPECT_EQ(UtilsCIP::GetSignatureForUsersDefaultEmail(), UtilsCIP::FourCharCodeToOSType("emal"));
}

TEST(UtilsCIPFiles, Folders) {
  const std::string dir = freshFolder("folders");
  UtilsCIP::FSRef ref;
  ASSERT_EQ(UtilsCIP::CreateFolderUsingCFURL(&ref, dir, "out"), 0);
  EXPECT_EQ(ref.path, dir + "/out");
  struct stat st{};
  ASSERT_EQ(::stat(ref.path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0777u & ~currentUmask());

  struct Case {
    std::string folder, name;
    int result;
    std::string ref;
  };
  // Serves two cases: as a name already taken by something that is not a folder, and as a parent
  // that is not a folder.
  vxtest::writeFile(dir + "/plain", "x");
  // A duplicate name still sets the reference: to the existing folder if it is one, to empty if a
  // plain file has the name. Bad paths and bad names leave it as it was. The name must be a single
  // path component, so "..", "a/b" and an empty one are refused.
  const Case cases[] = {
      {dir + "/", "out", UtilsCIP::kDuplicateName, dir + "/out"},
      {dir, "plain", UtilsCIP::kDuplicateName, ""},
      {dir + "/missing", "out", UtilsCIP::kBadPath, "stale"},
      {dir + "/plain", "out", UtilsCIP::kBadPath, "stale"},
      {dir, "", UtilsCIP::kBadName, "stale"},
      {dir, "..", UtilsCIP::kBadName, "stale"},
      {dir, "a/b", UtilsCIP::kBadName, "stale"},
  };
  for (const Case& c : cases) {
    UtilsCIP::FSRef r{"stale"};
    EXPECT_EQ(UtilsCIP::CreateFolderUsingCFURL(&r, c.folder, c.name), c.result) << c.folder << " " << c.name;
    EXPECT_EQ(r.path, c.ref) << c.folder << " " << c.name;
  }

  // Read-only by the owner-write bit; a missing folder differs by form.
  EXPECT_FALSE(UtilsCIP::IsFolderReadOnly(ref));
  EXPECT_FALSE(UtilsCIP::IsFolderReadOnly(ref.path));
  // 0555 takes the write bits away. As the mode decides and not an access check, the result is the
  // same for a superuser, who could write there anyway.
  ASSERT_EQ(::chmod(ref.path.c_str(), 0555), 0);
  EXPECT_TRUE(UtilsCIP::IsFolderReadOnly(ref));
  EXPECT_TRUE(UtilsCIP::IsFolderReadOnly(ref.path));
  ::chmod(ref.path.c_str(), 0755);
  // For a missing folder the reference form says read-only and the path form says not, so neither
  // answer shows that the folder exists.
  EXPECT_TRUE(UtilsCIP::IsFolderReadOnly(UtilsCIP::FSRef{dir + "/missing"}));
  EXPECT_FALSE(UtilsCIP::IsFolderReadOnly(dir + "/missing"));

  // Showing a file's folder: no Finder, only the folder is checked.
  EXPECT_EQ(UtilsCIP::LaunchFolderFromFileURLRef(dir + "/scan.bmp"), 0);
  // The call above succeeds although scan.bmp was never created; only its folder has to exist, and
  // here that is what is missing.
  EXPECT_EQ(UtilsCIP::LaunchFolderFromFileURLRef(dir + "/missing/scan.bmp"), UtilsCIP::kFileNotFound);
  EXPECT_EQ(UtilsCIP::LaunchFolderFromFileURLRef(""), UtilsCIP::kBadPath);
  UtilsCIP::UpdateFolderFromFileURLRef(dir + "/scan.bmp");
}

TEST(UtilsCIPFiles, NamesAndPlaces) {
  const std::string dir = freshFolder("names");
  ASSERT_EQ(UtilsCIP::CreateFolderAtPath((dir + "/Viewer.app").c_str()), 0);
  vxtest::writeFile(dir + "/scan.bmp", "x");
  struct Case {
    std::string file;
    bool found;
    std::string cf, pascal;
  };
  // The Pascal form drops ".app" while the other form keeps it, and a slash at the end does not
  // count as part of the name. For a missing file both outputs keep their old text.
  for (const Case& c : {Case{dir + "/Viewer.app", true, "Viewer.app", "Viewer"},
                        Case{dir + "/Viewer.app/", true, "Viewer.app", "Viewer"},
                        Case{dir + "/scan.bmp", true, "scan.bmp", "scan.bmp"},
                        Case{dir + "/missing.app", false, "stale", "stale"}}) {
    std::string cf = "stale";
    EXPECT_EQ(UtilsCIP::GetDisplayNameCF(c.file, &cf), c.found) << c.file;
    EXPECT_EQ(cf, c.cf) << c.file;
    unsigned char p[256];
    setPascal(p, "stale");
    EXPECT_EQ(UtilsCIP::GetDisplayName(c.file, p), c.found) << c.file;
    EXPECT_EQ(pascal(p), c.pascal) << c.file;
    EXPECT_EQ(UtilsCIP::ValidFile(c.file), c.found) << c.file;
    std::string spec;
    EXPECT_EQ(UtilsCIP::GetFSSpecFromFSRef(UtilsCIP::FSRef{c.file}, spec), c.found) << c.file;
    // The path is handed over even when the file is missing, so only the return value tells
    // whether it exists.
    EXPECT_EQ(spec, c.file);
  }

  std::string raw;
  UtilsCIP::GetRawFileURL(&raw);
  // The comparison relies on tempRoot() ending in a slash.
  EXPECT_EQ(raw, vxtest::tempRoot() + "RawFile.raw");  // under the private root, not a fixed /tmp/

  std::string exe;
  ASSERT_EQ(UtilsCIP::GetActiveDir(&exe), 0);
  EXPECT_EQ(exe.front(), '/');
  EXPECT_EQ(::access(exe.c_str(), X_OK), 0) << exe;
}

TEST(UtilsCIPFiles, PhotoExportBundleMustBeInTheRoots) {
  // No bundle of that name in the test's bundle roots.
  const std::string dir = vxtest::makeTempDir("roots");
  ::setenv("VARNIX_BUNDLE_PATH", dir.c_str(), 1);
  // The bundle path was pointed at a new, empty folder, so the lookup finds nothing and -1 comes
  // back. The variable is removed afterwards because the environment is shared by all tests in the
  // process.
  EXPECT_EQ(UtilsCIP::SendToIPhoto("/nonexistent.bmp", 0), -1);
  ::unsetenv("VARNIX_BUNDLE_PATH");
}

}  // namespace
