/*
 * Checks the Windows-style calls of Portability.h on a POSIX host: registry reads, temporary
 * names, folders, files, mappings, memory, strings, time and system queries. Most tests call a
 * function and compare its return value, its output arguments and what is really on disk, often
 * filling outputs with a marker first so that an untouched byte shows. The Registry tests share
 * one preferences file, written before the first of them and removed after the last. Other tests
 * make their own folders, but the environment, the last error and the system version are
 * process-wide or carried between calls, so tests that change them set or restore them on the
 * spot.
 */
#include "VarnixExpress/foundation/Portability.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <regex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Preferences.h"
#include "platform/SystemServices.h"
#include "tests/support/TestEnv.h"

namespace {

// ---------------------------------------------------------------------------
// Registry

class Registry : public ::testing::Test {
 protected:
  // Runs once for the suite. VARNIX_PREFS must already be set, since a std::string cannot be built
  // from the null that getenv returns for an unset name. The plist is made by python3, which
  // therefore has to be on the path.
  static void SetUpTestSuite() {
    const std::string path = std::getenv("VARNIX_PREFS");
    const std::string script = vxtest::makeTempDir("py") + "reg.py";
    vxtest::writeFile(script,
                      "import plistlib, sys\n"
                      "d = {'Str': '5', 'Empty': '', 'Num': 0x100000007, 'Big': 0x1234567890, 'Small': 258,\n"
                      "     'Neg': -2, 'Flag': True, 'Off': False, 'Real': 2.75, 'Blob': b'xyz', 'List': [1]}\n"
                      "with open(sys.argv[1], 'wb') as f:\n    plistlib.dump(d, f)\n");
    // The single quotes keep a path with spaces as one shell argument. The reset follows the
    // write, so that the tests start from the new file.
    ASSERT_EQ(0, vxtest::runCommand("python3 '" + script + "' '" + path + "'"));
    vxplat::ResetPreferences();
  }
  static void TearDownTestSuite() {
    // The file goes before the reset, so preferences read afterwards cannot come from this suite's
    // values.
    std::remove(std::getenv("VARNIX_PREFS"));
    vxplat::ResetPreferences();
  }
};

// Each row gives the room passed in and the result, type, size and leading bytes expected back. A
// final 0xAA in the data shows where writing stopped. Big is 0x1234567890, whose low 32 bits are
// 0x34567890: with room 4 the bytes are 90 78 56 34, with room 8 only 90 is written although the
// reported size is still 4. Small is 258, or 0x102, hence 2, 1, 0, 0. Real drops its fraction,
// 2.75 becoming 2.
TEST_F(Registry, ValuesTypesAndSizes) {
  struct Case {
    const char* name;
    DWORD room;
    LONG result;
    DWORD type;
    DWORD size;
    std::vector<unsigned char> data;  // the first bytes of the buffer afterwards
  } cases[] = {
      {"Str", 16, 0, 0, 1, {'5', 0}},
      {"Str", 2, 0, 0, 1, {'5', 0}},
      {"Str", 1, 0, 0, 0, {0, 0xAA}},  // does not fit: empty text, size 0
      {"Empty", 8, 0, 0, 0, {0, 0xAA}},
      {"Num", 4, 0, 4, 4, {7, 0, 0, 0, 0xAA}},  // low 32 bits of an 8-byte number
      {"Num", 8, 0, 4, 4, {7, 0xAA}},           // any other size: the low byte
      {"Big", 4, 0, 4, 4, {0x90, 0x78, 0x56, 0x34, 0xAA}},
      {"Big", 8, 0, 4, 4, {0x90, 0xAA}},
      {"Small", 4, 0, 4, 4, {2, 1, 0, 0}},
      {"Neg", 4, 0, 4, 4, {0xFE, 0xFF, 0xFF, 0xFF}},
      {"Real", 4, 0, 4, 4, {2, 0, 0, 0}},
      {"Flag", 4, 0, 0, 1, {1, 0xAA}},
      {"Off", 4, 0, 0, 1, {0, 0xAA}},
      {"Blob", 4, 0, 0, 4, {0xAA}},  // other kinds change nothing
      {"List", 4, 0, 0, 4, {0xAA}},
      {"Missing", 4, 1, 0, 0, {0xAA}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " room " + std::to_string(c.room));
    unsigned char buf[32];
    std::memset(buf, 0xAA, sizeof buf);
    // 99 is no expected type, so a row that wants type 0 proves the call stored it, even for Blob
    // and List, whose buffer stays untouched.
    DWORD type = 99, size = c.room;
    HKEY key = nullptr;
    ASSERT_EQ(0, RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quexlund\\Lumora", 0, KEY_QUERY_VALUE, &key));
    EXPECT_NE(nullptr, key);
    EXPECT_EQ(c.result, RegQueryValueEx(key, c.name, nullptr, &type, buf, &size));
    EXPECT_EQ(c.type, type);
    EXPECT_EQ(c.size, size);
    // Only as many bytes as the row lists are compared; the rest of the 32 is not looked at.
    EXPECT_EQ(c.data, std::vector<unsigned char>(buf, buf + c.data.size()));
    EXPECT_EQ(0, RegCloseKey(key));
  }
}

TEST_F(Registry, StringFiveIsNotANumber) {
  // Code that insists on a 4-byte number ignores a value stored as text.
  DWORD type = 0, value = 0, size = sizeof value;
  // The read itself succeeds, as "5" and its terminator fit in four bytes. Only the type tells the
  // caller that the bytes are not a number, so it must be checked before the value is used.
  ASSERT_EQ(0, GetRegValue("Str", &type, reinterpret_cast<unsigned char*>(&value), &size));
  EXPECT_NE(REG_DWORD, type);
}

// Opening, creating and deleting report success with 0, while setting a value reports failure with
// 1. The 0 from RegDeleteValue does not mean that the entry is gone: the later read of Str still
// finds it.
TEST_F(Registry, WritesFailAndOtherEntriesAnswerFixedValues) {
  DWORD v = 5;
  EXPECT_EQ(1, RegSetValueEx(HKEY_CURRENT_USER, "Str", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4));
  HKEY key = nullptr;
  EXPECT_EQ(0, RegOpenKey(HKEY_CURRENT_USER, "x", &key));
  EXPECT_NE(nullptr, key);
  HKEY created = nullptr;
  EXPECT_EQ(0, RegCreateKeyEx(HKEY_CURRENT_USER, "x", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &created, nullptr));
  EXPECT_EQ(0, RegDeleteValue(key, "Str"));
  DWORD size = 8;
  char buf[8];
  EXPECT_EQ(0, GetRegValue("Str", nullptr, reinterpret_cast<unsigned char*>(buf), &size));  // still there
  EXPECT_EQ(17u, GetPrivateProfileInt("s", "k", 17, "f.ini"));
  // A null name is answered with 1 and a size of 0, the same pair as for a missing value, and the
  // null type and data pointers are accepted.
  EXPECT_EQ(1, GetRegValue(nullptr, nullptr, nullptr, &size));
  EXPECT_EQ(0u, size);
}

// ---------------------------------------------------------------------------
// Temporary folder and files

TEST(TempFiles, TempPathIsTheTemporaryRoot) {
  // GetTempPath returns the length without the terminator whether or not it wrote the text. A
  // caller knows that the buffer was filled only if the room it gave is greater than the result.
  const std::string root = vxtest::tempRoot();
  char buf[512];
  std::memset(buf, 'Q', sizeof buf);
  EXPECT_EQ(root.size(), GetTempPath(static_cast<DWORD>(root.size()), buf));  // too small: untouched
  EXPECT_EQ('Q', buf[0]);
  EXPECT_EQ(root.size(), GetTempPath(sizeof buf, buf));
  EXPECT_EQ(root, buf);
  wchar_t wbuf[512];
  EXPECT_EQ(root.size(), GetTempPathW(512, wbuf));
  EXPECT_EQ(root, W2A(wbuf));

  // Without an override the root is "/tmp/".
  std::string saved = std::getenv("VARNIX_TMPDIR");
  // The checks up to setenv are EXPECTs, which do not leave the test, so the saved root is put
  // back for later tests even when one fails. "/tmp/" has five characters: room 5 leaves the Q in
  // place, room 6 also holds the terminator.
  unsetenv("VARNIX_TMPDIR");
  std::memset(buf, 'Q', sizeof buf);
  EXPECT_EQ(5u, GetTempPath(5, buf));
  EXPECT_EQ('Q', buf[0]);
  EXPECT_EQ(5u, GetTempPath(6, buf));
  EXPECT_STREQ("/tmp/", buf);
  EXPECT_EQ(5u, GetTempPathW(6, wbuf));
  EXPECT_STREQ(L"/tmp/", wbuf);
  setenv("VARNIX_TMPDIR", saved.c_str(), 1);
}

// A nonzero number is returned as it is and written as eight lowercase hex digits after the
// prefix, so 0x1A gives 0000001a.
TEST(TempFiles, GivenNumberOnlyNamesTheFile) {
  char out[MAX_PATH];
  EXPECT_EQ(0x1Au, GetTempFileName("/tmp", "zqg", 0x1A, out));
  EXPECT_STREQ("/tmp/zqg0000001a.TMP", out);
  wchar_t wout[MAX_PATH];
  EXPECT_EQ(0x1Bu, GetTempFileNameW(L"/tmp", L"zqf", 0x1B, wout));
  EXPECT_STREQ(L"/tmp/zqf0000001b.TMP", wout);
}

TEST(TempFiles, ClockNumberCreatesUniquePrivateFiles) {
  const std::string dir = vxtest::makeTempDir();
  // Drops the trailing slash of the folder, because GetTempFileName puts its own slash before the
  // prefix.
  const std::string folder = dir.substr(0, dir.size() - 1);
  const std::regex pattern(folder + "/zqp[0-9a-f]{8}\\.TMP");
  std::set<std::string> names;
  // Many calls within the same microseconds must clash and move on.
  for (int i = 0; i < 200; ++i) {
    char out[MAX_PATH];
    // With number 0 the result is 1 and the name has to be read from the output; the number used
    // is not returned.
    ASSERT_EQ(1u, GetTempFileName(folder.c_str(), "zqp", 0, out));
    EXPECT_TRUE(std::regex_match(std::string(out), pattern)) << out;
    struct stat st;
    // lstat looks at the entry itself, so a symbolic link under that name would fail the regular
    // file check. The mask 07777 also covers the set-id and sticky bits.
    ASSERT_EQ(0, lstat(out, &st)) << out;
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(0600u, st.st_mode & 07777);
    names.insert(out);
  }
  // The set drops duplicates, so 200 entries mean that no name was given out twice.
  EXPECT_EQ(200u, names.size());
  wchar_t wout[MAX_PATH];
  ASSERT_EQ(1u, GetTempFileNameW(A2W(folder.c_str()), L"zqf", 0, wout));
  EXPECT_TRUE(PathFileExists(W2A(wout)));

  char out[MAX_PATH];
  // On failure the result is 0 and the output is an empty string. The buffer starts uninitialized,
  // so the call must have written that terminator.
  EXPECT_EQ(0u, GetTempFileName((folder + "/no/such/folder").c_str(), "zqp", 0, out));
  EXPECT_STREQ("", out);
}

// ---------------------------------------------------------------------------
// Folders

TEST(Folders, MkdirUnderTheRootIsPrivate) {
  const std::string dir = vxtest::makeTempDir() + "ImageDebug";
  EXPECT_EQ(0, _mkdir(dir.c_str()));
  struct stat st;
  ASSERT_EQ(0, stat(dir.c_str(), &st));
  EXPECT_EQ(0700u, st.st_mode & 07777);  // never readable or writable by others
  EXPECT_EQ(-1, _mkdir(dir.c_str()));
  // An existing folder fails in both calls, but each has its own sign: -1 from _mkdir, false from
  // CreateDirectory. Code that only needs the folder to be there must allow for this.
  EXPECT_FALSE(CreateDirectory(dir.c_str(), nullptr));  // an existing folder is not "created"
  EXPECT_TRUE(CreateDirectory((dir + "/sub").c_str(), nullptr));
  // The name holds a two-byte UTF-8 character. Finding it again by the same bytes shows that the
  // wide path is turned back into UTF-8.
  EXPECT_EQ(0, _wmkdir(A2W((dir + "/w\xc3\xa9").c_str())));
  EXPECT_TRUE(PathFileExists((dir + "/w\xc3\xa9").c_str()));
}

TEST(Folders, MkdirRefusesAPlantedSymlink) {
  const std::string base = vxtest::makeTempDir();
  const std::string victim = vxtest::makeTempDir("victim");
  ASSERT_EQ(0, symlink(victim.c_str(), (base + "VarnixExpressTemp").c_str()));
  // The link leads to a real folder, so a check that followed it would see a usable directory.
  // Both calls must fail, and the link itself must still be there afterwards.
  EXPECT_EQ(-1, _mkdir((base + "VarnixExpressTemp").c_str()));
  EXPECT_EQ(-1, RemoveDirContentW(A2W((base + "VarnixExpressTemp").c_str())));
  struct stat st;
  ASSERT_EQ(0, lstat((base + "VarnixExpressTemp").c_str(), &st));
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST(Folders, EmptyingNeverFollowsALink) {
  const std::string outside = vxtest::makeTempDir("outside");
  vxtest::writeFile(outside + "keep.txt", "keep");
  const std::string dir = vxtest::makeTempDir("spool");
  vxtest::writeFile(dir + "a.tmp", "a");
  ASSERT_EQ(0, mkdir((dir + "sub").c_str(), 0700));
  ASSERT_EQ(0, mkdir((dir + "sub/deeper").c_str(), 0700));
  vxtest::writeFile(dir + "sub/deeper/b.tmp", "b");
  // The three links cover a folder, a file inside a nested folder, and a target that does not
  // exist. Each has to be removed as a link; a test for existence that follows links would
  // overlook the dangling one and leave it behind.
  ASSERT_EQ(0, symlink(outside.c_str(), (dir + "linkdir").c_str()));
  ASSERT_EQ(0, symlink((outside + "keep.txt").c_str(), (dir + "sub/linkfile").c_str()));
  ASSERT_EQ(0, symlink("/nonexistent", (dir + "dangling").c_str()));

  EXPECT_EQ(0, RemoveDirContentW(A2W(dir.c_str())));

  std::string listing;
  // The -A option also lists names that begin with a dot, so hidden leftovers would show up.
  vxtest::runCommand("ls -A '" + dir + "'", &listing);
  EXPECT_EQ("", listing);
  struct stat st;
  ASSERT_EQ(0, stat(dir.c_str(), &st));
  // Only the contents go: the folder stays with mode 0700, and the file reached through two of the
  // links keeps its text.
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(0700u, st.st_mode & 07777);
  EXPECT_EQ("keep", vxtest::readFile(outside + "keep.txt"));

  // A missing folder is simply made.
  const std::string fresh = vxtest::makeTempDir() + "fresh";
  EXPECT_EQ(0, RemoveDirContentW(A2W(fresh.c_str())));
  EXPECT_TRUE(PathFileExists(fresh.c_str()));
}

// ---------------------------------------------------------------------------
// Files

TEST(Files, LopenModesAndCleanNames) {
  const std::string dir = vxtest::makeTempDir();
  char clean[64];
  // Backslashes are dropped and forward slashes stay. The colon in second place, as after a drive
  // letter, becomes an underscore, while the one in third place of the next input is kept.
  CleanName(clean, "C:\\dir\\file.txt");
  EXPECT_STREQ("C_dirfile.txt", clean);
  CleanName(clean, "/a:b\\c");
  EXPECT_STREQ("/a:bc", clean);

  const std::string path = dir + "log.txt";
  EXPECT_EQ(nullptr, _lopen(path.c_str(), 0));  // read: must exist
  EXPECT_EQ(nullptr, _lopen(path.c_str(), 3));
  FILE* f = _lopen(path.c_str(), 2);            // "w+"
  ASSERT_NE(nullptr, f);
  EXPECT_EQ(5u, _lwrite(f, "hello", 5));
  // C requires a reposition between writing and reading on the same update stream; here it also
  // brings the position back to the start of "hello".
  EXPECT_EQ(0, _llseek(f, 0, SEEK_SET));
  char buf[8] = {};
  EXPECT_EQ(5u, _lread(f, buf, 5));
  EXPECT_EQ(0u, _lread(f, buf, 1));  // short read gives 0
  EXPECT_EQ(f, _lclose(f));
  f = _lopen(path.c_str(), 1);  // "a+"
  ASSERT_NE(nullptr, f);
  _lwrite(f, "!", 1);
  _lclose(f);
  EXPECT_EQ("hello!", vxtest::readFile(path));
  // Opening and closing is enough to empty the file, so mode 2 must not be used to add to a file;
  // mode 1 does that.
  f = _lopen(path.c_str(), 2);  // "w+" empties the file
  _lclose(f);
  EXPECT_EQ("", vxtest::readFile(path));
  f = _lcreat((dir + "c.txt").c_str(), 0);
  ASSERT_NE(nullptr, f);
  _lclose(f);
  // The second argument picks the mode: 0 created c.txt just above, while 1 creates nothing and
  // gives null.
  EXPECT_EQ(nullptr, _lcreat((dir + "none.txt").c_str(), 1));  // read-only open of a missing file
  EXPECT_EQ(0u, _lread(nullptr, buf, 1));
  EXPECT_EQ(0u, _lwrite(nullptr, buf, 1));
}

// Each way to open for writing reports the refusal in its own form: null, INVALID_HANDLE_VALUE, or
// error 13 with a null stream. CopyFile gets FALSE, which allows overwriting, so its failure comes
// from the link and not from the name being taken.
TEST(Files, OpensRefuseAPlantedSymlink) {
  const std::string dir = vxtest::makeTempDir();
  const std::string target = dir + "precious";
  vxtest::writeFile(target, "precious");
  ASSERT_EQ(0, symlink(target.c_str(), (dir + "out.tif").c_str()));
  EXPECT_EQ(nullptr, _lopen((dir + "out.tif").c_str(), 2));
  EXPECT_EQ(INVALID_HANDLE_VALUE, CreateDefaultFile((dir + "out.tif").c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                                    nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  FILE* f = nullptr;
  EXPECT_EQ(13, fopen_s(&f, (dir + "out.tif").c_str(), "wb"));
  EXPECT_EQ(nullptr, f);
  EXPECT_FALSE(CopyFile((dir + "precious").c_str(), (dir + "out.tif").c_str(), FALSE));
  // Opening through the link with "w+" or "wb" would have emptied the target, so intact text shows
  // that no call got that far.
  EXPECT_EQ("precious", vxtest::readFile(target));
}

TEST(Files, HandleOperations) {
  const std::string path = vxtest::makeTempDir() + "data.bin";
  // There are two failure values: null for an access it does not handle, such as DELETE, and
  // INVALID_HANDLE_VALUE for a file that cannot be opened. That is why the good handle below is
  // checked against both.
  EXPECT_EQ(nullptr, CreateDefaultFile(path.c_str(), DELETE, 0, nullptr, 0, 0, nullptr));
  EXPECT_EQ(INVALID_HANDLE_VALUE, CreateDefaultFile(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  HANDLE h = CreateDefaultFile(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  ASSERT_NE(nullptr, h);
  DWORD done = 0;
  EXPECT_EQ(1, WriteFileIO(h, "0123456789", 10, &done, nullptr));
  EXPECT_EQ(10u, done);
  DWORD high = 77;
  EXPECT_EQ(10u, GetFileSize(h, &high));
  EXPECT_EQ(0u, high);
  EXPECT_EQ(4u, SetFilePointer(h, 4, nullptr, FILE_BEGIN));
  char buf[4];
  EXPECT_EQ(1, ReadFileIO(h, buf, 3, &done, nullptr));
  EXPECT_EQ(3u, done);
  EXPECT_EQ(0, std::memcmp(buf, "456", 3));
  // The file is cut at the current position: seeking to 4 and reading 3 bytes leaves it at 7, so
  // "0123456" remains. The seek to -100 is refused with INVALID_SET_FILE_POINTER.
  EXPECT_EQ(1, SetEndOfFile(h));
  EXPECT_EQ(INVALID_SET_FILE_POINTER, SetFilePointer(h, -100, nullptr, FILE_BEGIN));
  EXPECT_EQ(1, CloseFile(h));
  EXPECT_EQ("0123456", vxtest::readFile(path));

  HANDLE r = CreateDefaultFile(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);  // "r+"
  ASSERT_NE(INVALID_HANDLE_VALUE, r);
  EXPECT_EQ(7u, GetFileSize(r, nullptr));
  EXPECT_EQ(1, CloseFile(r));

  // Closing: null and all-ones are no file; a 0xDEAD-marked handle counts as closed.
  EXPECT_EQ(0, CloseFile(nullptr));
  EXPECT_EQ(0, CloseFile(INVALID_HANDLE_VALUE));
  // This value is no real stream, so closing must recognize the mark and return before using it as
  // a pointer.
  EXPECT_EQ(1, CloseFile(reinterpret_cast<HANDLE>(std::uintptr_t{0xDEADBEEF})));
  EXPECT_EQ(0, ReadFileIO(nullptr, buf, 1, &done, nullptr));
  EXPECT_EQ(0u, done);

  FILE* f = nullptr;
  // 13 is also the answer for a refused link, so the code alone does not tell why opening failed.
  EXPECT_EQ(13, fopen_s(&f, (path + ".missing").c_str(), "r"));
  EXPECT_EQ(nullptr, f);
  int e = 0;
  errno = ENOENT;
  // _get_errno returns the error number as well as storing it, so a nonzero result here is not a
  // failure of the call.
  EXPECT_EQ(ENOENT, _get_errno(&e));
  EXPECT_EQ(ENOENT, e);
  EXPECT_EQ(0, fopen_s(&f, path.c_str(), "rb"));
  ASSERT_NE(nullptr, f);
  fclose(f);
  EXPECT_TRUE(DeleteFile(path.c_str()));
  EXPECT_FALSE(DeleteFile(path.c_str()));
  EXPECT_FALSE(PathFileExists(path.c_str()));
}

TEST(Files, CopyFileKeepsBytesExactly) {
  const std::string dir = vxtest::makeTempDir();
  // Data that a copy by lines or strings would damage: a 2500-character line, a zero byte, a
  // carriage return, 0xFF and no newline at the end. That makes 2500 + 1 + 6 + 16 = 2523 bytes.
  std::string bytes = std::string(2500, 'L') + "\n" + std::string("a\0b\r\n\xff", 6) + "no final newline";
  vxtest::writeFile(dir + "src", bytes);
  EXPECT_TRUE(CopyFile((dir + "src").c_str(), (dir + "dst").c_str(), TRUE));
  EXPECT_EQ(bytes, vxtest::readFile(dir + "dst"));
  vxtest::writeFile(dir + "dst", "old");
  // TRUE means fail if the destination exists. The old content must survive that failure, and
  // FALSE then replaces it.
  EXPECT_FALSE(CopyFile((dir + "src").c_str(), (dir + "dst").c_str(), TRUE));
  EXPECT_EQ("old", vxtest::readFile(dir + "dst"));
  EXPECT_TRUE(CopyFile((dir + "src").c_str(), (dir + "dst").c_str(), FALSE));
  EXPECT_EQ(bytes, vxtest::readFile(dir + "dst"));
  EXPECT_FALSE(CopyFile((dir + "missing").c_str(), (dir + "dst2").c_str(), FALSE));
}

TEST(Files, NamesAndStubs) {
  char out[8];
  // Room 8 counts the terminator, so "scan.tiff" is cut to seven characters. A path that ends in a
  // slash has an empty file name.
  EXPECT_STREQ("scan.ti", GetFileNameFromPath(out, 8, "/a/b/scan.tiff"));
  EXPECT_STREQ("x", GetFileNameFromPath(out, 8, "x"));
  EXPECT_STREQ("", GetFileNameFromPath(out, 8, "/a/"));
  WIN32_FIND_DATA fd;
  EXPECT_EQ(INVALID_HANDLE_VALUE, FindFirstFile("*", &fd));
  // Throws away the error left by FindFirstFile, so that the 18 read below can only come from
  // FindNextFile.
  GetLastError();
  EXPECT_EQ(0, FindNextFile(INVALID_HANDLE_VALUE, &fd));
  EXPECT_EQ(18u, GetLastError());
  EXPECT_EQ(0u, GetLastError());  // reading clears it
  EXPECT_EQ(1, FindClose(INVALID_HANDLE_VALUE));
  EXPECT_EQ(1, SetCurrentDirectory("/"));
  EXPECT_EQ(1, SetFileAttributes("/x", 0));
  char dir[4] = "abc";
  EXPECT_EQ(0u, GetSystemDirectory(dir, 4));
  EXPECT_STREQ("", dir);
  EXPECT_EQ(0u, GetWindowsDirectory(dir, 4));
}

// ---------------------------------------------------------------------------
// File mapping and memory

TEST(FileMapping, WholeFileCopies) {
  const std::string path = vxtest::makeTempDir() + "map.bin";
  vxtest::writeFile(path, std::string("abc\0def", 7));
  FILE* f = fopen(path.c_str(), "rb");
  ASSERT_NE(nullptr, f);
  // Moves the stream off the start on purpose: the view must still begin with byte 0, and ftell
  // must still say 2 after the mapping is made.
  fseek(f, 2, SEEK_SET);
  HANDLE m = CreateFileMapping(f, nullptr, PAGE_READONLY, 0, 0, nullptr);
  ASSERT_NE(nullptr, m);
  EXPECT_EQ(2, ftell(f));  // the stream's position is left alone
  auto* view = static_cast<char*>(MapViewOfFile(m, FILE_MAP_READ, 0, 0, 0));
  ASSERT_NE(nullptr, view);
  EXPECT_EQ(0, std::memcmp(view, "abc\0def", 7));
  // The view is a private copy and can be written even though it was asked for read-only. Changes
  // to it do not reach the file, so code that wants to save them has to write them itself.
  view[0] = 'Z';
  EXPECT_EQ(1, UnmapViewOfFile(view));
  EXPECT_EQ(1, CloseHandle(m));
  fclose(f);
  EXPECT_EQ('a', vxtest::readFile(path)[0]);  // nothing written back

  // An empty file: a zeroed block of the low size word, or none.
  const std::string empty = vxtest::makeTempDir() + "empty.bin";
  vxtest::writeFile(empty, "");
  f = fopen(empty.c_str(), "rb");
  m = CreateFileMapping(f, nullptr, PAGE_READWRITE, 0, 16, nullptr);
  ASSERT_NE(nullptr, m);
  auto* z = static_cast<unsigned char*>(MapViewOfFile(m, FILE_MAP_WRITE, 0, 0, 0));
  ASSERT_NE(nullptr, z);
  EXPECT_EQ(std::vector<unsigned char>(16, 0), std::vector<unsigned char>(z, z + 16));
  // View and mapping are released separately and in either order; closing the handle does not free
  // the view, which still needs its own unmap.
  EXPECT_EQ(1, CloseHandle(m));  // the view outlives the handle
  z[15] = 1;
  EXPECT_EQ(1, UnmapViewOfFile(z));
  m = CreateFileMapping(f, nullptr, PAGE_READWRITE, 0, 0, nullptr);
  ASSERT_NE(nullptr, m);
  // With an empty file and size 0 the mapping handle is valid and only the view is null, so both
  // results need a check.
  EXPECT_EQ(nullptr, MapViewOfFile(m, FILE_MAP_READ, 0, 0, 0));
  CloseHandle(m);
  fclose(f);

  // INVALID_HANDLE_VALUE asks for zeroed memory with no file behind it, here 32 bytes, whereas a
  // null file gives no mapping at all.
  m = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 32, nullptr);
  ASSERT_NE(nullptr, m);
  auto* anon = static_cast<unsigned char*>(MapViewOfFile(m, FILE_MAP_ALL_ACCESS, 0, 0, 32));
  ASSERT_NE(nullptr, anon);
  EXPECT_EQ(0, anon[31]);
  UnmapViewOfFile(anon);
  CloseHandle(m);
  EXPECT_EQ(nullptr, CreateFileMapping(nullptr, nullptr, PAGE_READONLY, 0, 0, nullptr));
  int local = 0;
  // A pointer that did not come from MapViewOfFile must be answered with 0 and not released; this
  // one is on the stack.
  EXPECT_EQ(0, UnmapViewOfFile(&local));
}

TEST(Memory, GlobalAndVirtualBlocks) {
  HGLOBAL g = GlobalAlloc(GHND, 64);
  ASSERT_NE(nullptr, g);
  EXPECT_EQ(64u, GlobalSize(g));
  auto* p = static_cast<unsigned char*>(GlobalLock(g));
  ASSERT_NE(nullptr, p);
  // GHND asks for zeroed memory; the last byte is tested to show that the whole block was cleared.
  // GlobalFree returns null on success.
  EXPECT_EQ(0, p[63]);
  p[63] = 5;
  EXPECT_EQ(1, GlobalUnlock(g));
  EXPECT_EQ(nullptr, GlobalFree(g));

  void* q = GlobalAllocPtr(GHND, 10);
  ASSERT_NE(nullptr, q);
  std::memset(q, 1, 10);
  EXPECT_EQ(nullptr, GlobalFreePtr(q));

  void* v = VirtualAlloc(nullptr, 4096, MEM_COMMIT, PAGE_READWRITE);
  ASSERT_NE(nullptr, v);
  std::memset(v, 0, 4096);
  EXPECT_EQ(1, VirtualFree(v, 0, MEM_RELEASE));
  EXPECT_TRUE(_CrtIsValidPointer(&v, 1, 0));
  EXPECT_FALSE(_CrtIsValidPointer(&v, 0, 0));
  EXPECT_FALSE(_CrtIsValidPointer(nullptr, 1, 0));
  // Both calls answer 0 even for null, so that answer does not show that a pointer can be used.
  EXPECT_EQ(0, IsBadReadPtr(nullptr, 1));
  EXPECT_EQ(0, IsBadWritePtr(nullptr, 1));
}

// ---------------------------------------------------------------------------
// Strings and conversions

TEST(Strings, SafeCopies) {
  wchar_t out[8];
  std::wmemset(out, L'#', 8);
  // A result of 1 means that the text filled the room and no terminator was written, so the buffer
  // must not be read as a string. Copying "abcd" takes room 5.
  EXPECT_EQ(1, wcscpy_s(out, 4, L"abcd"));  // four characters, no terminator
  EXPECT_EQ(0, std::wmemcmp(out, L"abcd", 4));
  EXPECT_EQ(L'#', out[4]);
  EXPECT_EQ(0, wcscpy_s(out, 5, L"abcd"));
  EXPECT_STREQ(L"abcd", out);
  EXPECT_EQ(0, wcscat_s(out, 8, L"xy"));
  EXPECT_STREQ(L"abcdxy", out);
  wchar_t guard[10];
  std::wmemset(guard, L'#', 10);
  wcscpy_s(guard, 10, L"ab");
  // "ab" leaves space for two of the four characters. The mark at index 4 also shows that the copy
  // before did not pad the rest of the buffer.
  EXPECT_EQ(1, wcscat_s(guard, 4, L"cdef"));  // appends only what the buffer holds
  EXPECT_EQ(0, std::wmemcmp(guard, L"abcd", 4));
  EXPECT_EQ(L'#', guard[4]);

  char n[8];
  std::memset(n, '#', 8);
  EXPECT_EQ(1, _tcscpy_s(n, 3, "abc"));
  EXPECT_EQ('#', n[3]);
  EXPECT_EQ(0, _tcscpy_s(n, 8, "abc"));
  EXPECT_STREQ("abc", n);
  // The limited copy adds a terminator after its two characters, unlike the full copy that ran out
  // of room.
  EXPECT_EQ(0, _tcsncpy_s(n, 8, "wxyz", 2));
  EXPECT_STREQ("wx", n);
  EXPECT_EQ(0, lstrcmp("a", "a"));
  EXPECT_LT(lstrcmp("a", "b"), 0);
  EXPECT_EQ(0, lstrcmpi("ABC", "abc"));
  EXPECT_EQ(3u, _mbstrlen("abc"));
  EXPECT_STREQ("q", _mbscpy(n, "q"));
}

// Both room and count include the terminator, and done reports the bytes written with it. Cutting
// short is no error, the result stays 0. For the fourth row, room 5 leaves 4 bytes for text; "caf"
// takes 3 and the last character needs 2, so it is left out and done is 4.
TEST(Strings, MultibyteConversions) {
  struct Case {
    const wchar_t* in;
    std::size_t room, count;
    errno_t result;
    const char* out;
    std::size_t done;
  } narrow[] = {
      {L"abcdef", 4, 100, 0, "abc", 4},
      {L"abc", 10, 2, 0, "a", 2},
      {L"caf\u00e9", 10, 10, 0, "caf\xc3\xa9", 6},
      {L"caf\u00e9", 5, 10, 0, "caf", 4},  // a character is never split
      {L"ab", 0, 10, 0, "#", 0},           // nothing to write into
  };
  for (const Case& c : narrow) {
    char out[16];
    std::memset(out, '#', sizeof out);
    // Ends the array whatever the call writes, so the string comparison cannot run past it.
    out[15] = 0;
    std::size_t done = 99;
    EXPECT_EQ(c.result, wcstombs_s(&done, out, c.room, c.in, c.count));
    if (c.room) EXPECT_STREQ(c.out, out);
    else EXPECT_EQ('#', out[0]);
    EXPECT_EQ(c.done, done);
  }
  std::size_t done = 9;
  EXPECT_EQ(22, wcstombs_s(&done, nullptr, 4, L"a", 4));
  EXPECT_EQ(0u, done);
  // 0xD800 is half of a surrogate pair and no character by itself, so it has no UTF-8 form and the
  // conversion reports EILSEQ.
  const wchar_t bad[] = {L'a', static_cast<wchar_t>(0xD800), 0};
  char out[8];
  EXPECT_EQ(EILSEQ, wcstombs_s(&done, out, 8, bad, 8));

  wchar_t wout[8];
  EXPECT_EQ(0, mbstowcs_s(&done, wout, 8, "gr\xc3\xbc" "n", 8));
  EXPECT_STREQ(L"gr\u00fcn", wout);
  // In this direction done counts wide characters: four letters and the terminator, although the
  // input has five bytes before its end.
  EXPECT_EQ(5u, done);
  EXPECT_EQ(0, mbstowcs_s(&done, wout, 3, "abc", 3));
  EXPECT_STREQ(L"ab", wout);
  EXPECT_EQ(22, mbstowcs_s(&done, nullptr, 3, "abc", 3));
  EXPECT_EQ(EILSEQ, mbstowcs_s(&done, wout, 8, "a\xff", 8));
}

TEST(Strings, ConversionBuffers) {
  const char* a = W2A(L"one");
  const char* b = W2A(L"two");
  // The pointers are compared, not the text. A second conversion overwrites the first, so a result
  // must be used or copied before the next call of the same kind. W2A, CW2A and W2T share one
  // buffer.
  EXPECT_EQ(a, b);  // one buffer per thread
  EXPECT_STREQ("two", a);
  EXPECT_STREQ("", W2A(nullptr));
  EXPECT_EQ(CW2A(L"x"), W2T(L"y"));
  EXPECT_STREQ(L"\u00c5ngstr\u00f6m", A2W("\xc3\x85ngstr\xc3\xb6m"));
  // Nesting works because the wide and the narrow result are kept in separate buffers.
  EXPECT_STREQ("\xc3\x85ngstr\xc3\xb6m", W2A(A2W("\xc3\x85ngstr\xc3\xb6m")));
  // The literal is split because b is a hex digit and would otherwise become part of the escape.
  EXPECT_STREQ(L"a\ufffdb", A2W("a\xff" "b"));  // a stray byte is replaced, not dropped silently
  std::string big(300, 'x');
  // The text is cut at 255 characters without any error. In the narrow direction the limit is in
  // bytes: 127 two-byte characters make 254, and one more would not fit whole.
  EXPECT_EQ(255u, std::wcslen(A2W(big.c_str())));
  std::wstring wbig(300, L'\u00e9');  // two bytes each: 127 fit
  EXPECT_EQ(254u, std::strlen(W2A(wbig.c_str())));

  wchar_t w[8];
  // T2OLEcpy widens each byte to the character of the same number, so 0xFF becomes U+00FF here,
  // where A2W decodes UTF-8 and would put in a replacement character.
  EXPECT_STREQ(L"ab\u00ff", T2OLEcpy(w, "ab\xff"));
  EXPECT_STREQ(L"ab", T2OLEncpy(w, "abcdef", 2));
  char n[8];
  EXPECT_STREQ("abc", OLE2Acpy(n, L"abcdef", 3));
  EXPECT_STREQ(L"dev", T2OLE("dev"));
}

TEST(Strings, PascalStringsDigitsAndBytes) {
  char s[300] = "hello";
  // Converts in place: the length goes into byte 0 and the text moves up by one, so s is changed
  // by the call until P2Cstr turns it back.
  unsigned char* p = C2Pstr(s);
  EXPECT_EQ(5, p[0]);
  EXPECT_EQ('h', p[1]);
  EXPECT_STREQ("hello", P2Cstr(p));
  unsigned char a[256], b[256];
  a[0] = 250;
  std::memset(a + 1, 'a', 250);
  b[0] = 10;
  std::memset(b + 1, 'b', 10);
  // A length byte holds at most 255. Of the ten b's only 255 - 250 = 5 are added, at indexes 251
  // to 255, which just fills the array.
  PStrCat(a, b);
  EXPECT_EQ(255, a[0]);
  EXPECT_EQ('b', a[251]);
  EXPECT_EQ('b', a[255]);

  char digits[3] = "??";
  Get2Char(7, digits);
  EXPECT_STREQ("07", digits);
  Get2Char(42, digits);
  EXPECT_STREQ("42", digits);
  // Only the last two digits are kept, 2024 giving 24, and smaller numbers get a leading zero.
  Get2Char(2024, digits);
  EXPECT_STREQ("24", digits);

  EXPECT_EQ(0x1234, MAKEWORD(0x34, 0x12));
  EXPECT_EQ(0x12345678u, MAKELONG(0x5678, 0x1234));
  const unsigned short words[] = {0x0102, 0xA0B0};
  // Each word is stored low byte first, so 0x0102 becomes 02 01. The block belongs to the caller
  // until DisposeByteStream.
  unsigned char* bytes = CreateByteStreamFromWord(words, 2);
  ASSERT_NE(nullptr, bytes);
  EXPECT_EQ((std::vector<unsigned char>{0x02, 0x01, 0xB0, 0xA0}), std::vector<unsigned char>(bytes, bytes + 4));
  DisposeByteStream(bytes);
  EXPECT_FALSE(PPC());  // this host is little-endian
  // On this host the swap calls leave values as they are; they do not reverse bytes
  // unconditionally.
  EXPECT_EQ(0x1234, SWAPWORD(0x1234));
  EXPECT_EQ(0x12345678u, SWAPDWORD(0x12345678u));
  unsigned char buf[4] = {1, 2, 3, 4};
  Swab(buf, 4);
  EXPECT_EQ(1, buf[0]);
}

TEST(Strings, ComBstr) {
  CComBSTR s(L"wide");
  EXPECT_STREQ(L"wide", s.m_str);
  s.Append(" and narrow");
  EXPECT_STREQ(L"wide and narrow", s);
  s.Assign('c');
  s.Append(L'!');
  EXPECT_STREQ(L"c!", s);
  std::string big(400, 'n');
  s.Assign(big.c_str());
  // The text is held to 255 characters: 145 of the 400 are dropped, and a further Append is
  // ignored without an error.
  EXPECT_EQ(255, s.Length());
  s.Append('x');
  EXPECT_EQ(255, s.Length());
  CComBSTR copy(s);
  copy.Assign(L"abcdef", 3);
  copy.Append(L"xyz", 2);
  EXPECT_STREQ(L"abcxy", copy);
  // The copy was reassigned and appended to, yet s still has its full length, so the two do not
  // share text.
  EXPECT_EQ(255, s.Length());
  CComBSTR other;
  other.Assign(copy);
  EXPECT_STREQ(L"abcxy", other);
  other = s;
  EXPECT_EQ(255, other.Length());
}

// ---------------------------------------------------------------------------
// Time, threads and system

TEST(Time, DatesAndClocks) {
  char date[16], time[16];
  EXPECT_TRUE(std::regex_match(std::string(_strdate(date)), std::regex(R"(\d\d/\d\d/\d\d)"))) << date;
  EXPECT_TRUE(std::regex_match(std::string(_strtime(time)), std::regex(R"(\d\d:\d\d:\d\d)"))) << time;
  SYSTEMTIME st;
  GetLocalTime(&st);
  EXPECT_GE(st.wYear, 2024);
  // Expected to be 0 on whatever day the test runs, so this field cannot serve as a weekday.
  EXPECT_EQ(0, st.wDayOfWeek);
  EXPECT_GE(st.wMonth, 1);
  EXPECT_LE(st.wMonth, 12);
  EXPECT_LT(st.wMilliseconds, 1000);
  SYSTEMTIME sys;
  GetSystemTime(&sys);
  EXPECT_EQ(st.wYear, sys.wYear);

  DWORD before = GetTickCount();
  Sleep(0);  // still one tick
  // Even Sleep(0) must take at least 16 milliseconds. The unsigned difference stays right if the
  // tick count wraps between the two readings.
  EXPECT_GE(GetCurrentTime() - before, 16u);
  // The cast comes before the division into seconds, so both sides wrap at 2^32 milliseconds in
  // the same way.
  EXPECT_EQ(static_cast<DWORD>(vxplat::Microseconds() / 1000) / 1000, GetTickCount() / 1000);
}

TEST(Threads, CriticalSectionsNest) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  EnterCriticalSection(&cs);
  // The holder enters a second time without blocking, and every enter needs its own leave before
  // the section is deleted.
  EnterCriticalSection(&cs);
  LeaveCriticalSection(&cs);
  LeaveCriticalSection(&cs);
  DeleteCriticalSection(&cs);
  EXPECT_EQ(nullptr, cs.region);

  LONG target = 3;
  EXPECT_EQ(3, InterlockedExchange(&target, -9));
  EXPECT_EQ(-9, target);
  auto first = reinterpret_cast<std::uintptr_t>(CreateEvent(nullptr, 0, 0, nullptr));
  // Event handles are running numbers, not pointers, so they must not be dereferenced. Setting and
  // resetting report success even for null.
  EXPECT_EQ(first + 1, reinterpret_cast<std::uintptr_t>(CreateEvent(nullptr, 0, 0, nullptr)));
  EXPECT_EQ(1, SetEvent(nullptr));
  EXPECT_EQ(1, ResetEvent(nullptr));
  HANDLE timer = CreateWaitableTimer(nullptr, 0, nullptr);
  EXPECT_EQ(1u, reinterpret_cast<std::uintptr_t>(timer));
  EXPECT_EQ(1, SetWaitableTimer(timer, nullptr, 0, nullptr, nullptr, 0));
  EXPECT_EQ(1, CancelWaitableTimer(timer));
  EXPECT_EQ(static_cast<DWORD>(getpid()), GetCurrentProcessId());
  EXPECT_EQ(GetCurrentThreadId(), GetCurrentThreadId());
}

TEST(System, FixedAnswers) {
  SetLastError(42);
  EXPECT_EQ(42u, GetLastError());
  EXPECT_EQ(0u, GetLastError());
  // The message goes to standard output without the caption, and the call returns 1 at once
  // without waiting for an answer.
  testing::internal::CaptureStdout();
  EXPECT_EQ(1, MessageBox(nullptr, "Lamp warming", "Caption", 0));
  EXPECT_EQ("\nMB Lamp warming\n", testing::internal::GetCapturedStdout());
  OSVERSIONINFO v{};
  EXPECT_EQ(1, GetVersionEx(&v));
  EXPECT_EQ(1u, v.dwPlatformId);
  SYSTEM_INFO si;
  // Filled with ones first, so that the zero and null fields below prove the call wrote them.
  std::memset(&si, 0xFF, sizeof si);
  GetSystemInfo(&si);
  EXPECT_EQ(2048u, si.dwPageSize);
  EXPECT_EQ(0u, si.dwNumberOfProcessors);
  EXPECT_EQ(nullptr, si.lpMaximumApplicationAddress);

  struct Case {
    std::int32_t version;
    bool osx, jaguar;
  } cases[] = {{0x0999, false, false}, {0x1000, true, false}, {0x101F, true, false}, {0x1020, true, true}};
  for (const Case& c : cases) {
    vxplat::SetGestaltSystemVersion(c.version);
    EXPECT_EQ(c.osx, IsOS_X()) << std::hex << c.version;
    EXPECT_EQ(c.jaguar, IsJaguarOrGreater()) << std::hex << c.version;
  }
  // Zero is not compared as a version, or the answer would be false. It also keeps the loop's last
  // value from reaching later tests.
  vxplat::SetGestaltSystemVersion(0);
  EXPECT_TRUE(IsJaguarOrGreater());
}

}  // namespace
