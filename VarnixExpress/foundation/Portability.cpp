/*
 * Provides Windows-style calls for registry, files, mappings, memory, text, time and locks on top
 * of POSIX, C stdio and the vxplat services. A file handle here is a stdio stream opened through
 * OpenStream, a mapping handle is an entry in a locked table, and events and timers are bare
 * numbers, so a handle must go back to the family of calls that made it. Narrow text is UTF-8 and
 * wide text holds one code point per character. Mappings, the last error and the event counter are
 * shared by the whole process, while conversion buffers belong to one thread. Several calls do no
 * work and just report a fixed result.
 */
#include "VarnixExpress/foundation/Portability.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <optional>
#include <unordered_map>

#include "platform/MemoryHandles.h"
#include "platform/Multiprocessing.h"
#include "platform/Preferences.h"
#include "platform/SystemServices.h"
#include "platform/TempRoot.h"

const char* const kRegistryDomain = vxplat::kEngineDomain;

namespace {

// ---------------------------------------------------------------------------
// UTF-8 <-> 32-bit wide characters.

bool ValidCodePoint(std::uint32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

// Appends the UTF-8 form of `c` to `out`; false for a character that has none.
bool EncodeUtf8(std::uint32_t c, std::string& out) {
  // Surrogates (0xD800 to 0xDFFF) and values above 0x10FFFF have no UTF-8 form; `out` is left as
  // it was, so callers can add their own substitute.
  if (!ValidCodePoint(c)) return false;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // Three bytes carry 4 + 6 + 6 bits. U+20AC gives 0xE0|2, 0x80|2 and 0x80|0x2C, which is E2 82
    // AC.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return true;
}

// Decodes one character from `s` (at most `avail` bytes). Returns the bytes
// used (0 at a terminator), or -1 for an invalid sequence.
int DecodeUtf8(const char* s, std::size_t avail, std::uint32_t& c) {
  // Running out of bytes counts as the end of the text, just like a terminator, so the caller's
  // loop needs one test for both.
  if (avail == 0) return 0;
  auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 == 0) return 0;
  if (b0 < 0x80) {
    c = b0;
    return 1;
  }
  int n;
  std::uint32_t v;
  // The lead byte tells the length and holds the top bits. For C3 A9, n is 2 and v starts as 3;
  // the second byte makes it (3 << 6) | 0x29 = 0xE9.
  if ((b0 & 0xE0) == 0xC0) {
    n = 2;
    v = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    n = 3;
    v = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    n = 4;
    v = b0 & 0x07;
  } else {
    return -1;
  }
  // A sequence cut off by the end of the text is invalid; this test also keeps the loop below from
  // reading past `avail`.
  if (avail < static_cast<std::size_t>(n)) return -1;
  for (int i = 1; i < n; ++i) {
    auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return -1;
    v = (v << 6) | (b & 0x3F);
  }
  // Smallest value that needs n bytes, indexed by n. It rejects overlong forms: C0 80 decodes to
  // 0, which is below 0x80, so it is refused and can't pass for a terminator.
  static const std::uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (v < kMin[n] || !ValidCodePoint(v)) return -1;
  c = v;
  return n;
}

// The whole narrow (UTF-8) form of a wide text; characters without one
// become '?'.
std::string Narrow(const wchar_t* w) {
  std::string out;
  // Null gives an empty string, which lets GetTempFileNameW pass its arguments on without testing
  // them.
  if (!w) return out;
  for (; *w; ++w)
    if (!EncodeUtf8(static_cast<std::uint32_t>(*w), out)) out += '?';
  return out;
}

// Widens into `out` (room for `room` characters with the terminator); an
// invalid byte becomes U+FFFD.
void WidenInto(const char* s, wchar_t* out, std::size_t room) {
  if (room == 0) return;
  std::size_t n = 0;
  if (s) {
    std::size_t avail = std::strlen(s);
    // The `n + 1` keeps one place free for the terminator, so a long text is cut and still ends
    // properly.
    while (n + 1 < room && avail > 0) {
      std::uint32_t c = 0;
      int used = DecodeUtf8(s, avail, c);
      if (used == 0) break;
      if (used < 0) {
        // Just one byte is skipped after an error, so decoding picks up again at the next good
        // character and a bad byte costs no valid text behind it.
        c = 0xFFFD;
        used = 1;
      }
      out[n++] = static_cast<wchar_t>(c);
      s += used;
      avail -= static_cast<std::size_t>(used);
    }
  }
  out[n] = 0;
}

// Narrows into `out` (room bytes with the terminator) without splitting a
// character.
void NarrowInto(const wchar_t* w, char* out, std::size_t room) {
  if (room == 0) return;
  std::size_t n = 0;
  if (w) {
    std::string one;
    for (; *w; ++w) {
      one.clear();
      if (!EncodeUtf8(static_cast<std::uint32_t>(*w), one)) one = "?";
      // Stops before a character that doesn't fit whole along with the terminator. With room 4, a
      // one-byte and a two-byte character fill 3 bytes; a three-byte one after them is left out.
      if (n + one.size() + 1 > room) break;
      std::memcpy(out + n, one.data(), one.size());
      n += one.size();
    }
  }
  out[n] = 0;
}

std::wstring Widen(const std::string& s) {
  // A byte yields at most one wide character, so size + 1 is enough room for the worst case; the
  // resize then drops what multi-byte characters left over.
  std::wstring out(s.size() + 1, L'\0');
  WidenInto(s.c_str(), out.data(), out.size());
  out.resize(std::wcslen(out.c_str()));
  return out;
}

// The conversion buffers: one pair per thread, so conversions on different
// threads never share a buffer.
constexpr int kConvChars = 256;
// Results of W2A and A2W point in here, so a later call of the same kind on this thread overwrites
// them. Text beyond 255 units is cut.
thread_local char tNarrowBuffer[kConvChars];
thread_local wchar_t tWideBuffer[kConvChars];

// One value for all threads, unlike the conversion buffers.
std::atomic<DWORD> gLastError{0};
std::atomic<std::uintptr_t> gEventCounter{0};

// ---------------------------------------------------------------------------
// Paths and streams.

bool UnderTempRoot(const std::string& path) {
  // Trailing slashes are removed so that the character right after the prefix can be tested below;
  // a root of "/" is kept as it is.
  std::string root = vxplat::TempRoot();
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  // A matching prefix alone isn't enough: with the root /a/tmp, the path /a/tmpfile starts the
  // same but lies outside, because the next character is not a slash.
  if (path.compare(0, root.size(), root) != 0) return false;
  return path.size() == root.size() || path[root.size()] == '/' || root == "/";
}

// Mode bits for a file this layer creates: private under the temporary
// root, the usual mode (less the process mask) elsewhere.
mode_t NewFileMode(const std::string& path) { return UnderTempRoot(path) ? 0600 : 0666; }

// fopen without following a symbolic link in the last component.
FILE* OpenStream(const std::string& path, const char* mode) {
  // Bad modes set errno as fopen would, so callers can treat this like any other failed open.
  if (!mode || !*mode) {
    errno = EINVAL;
    return nullptr;
  }
  bool plus = std::strchr(mode, '+') != nullptr;
  int flags;
  switch (mode[0]) {
    case 'r': flags = plus ? O_RDWR : O_RDONLY; break;
    case 'w': flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC; break;
    case 'a': flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; break;
    default: errno = EINVAL; return nullptr;
  }
  // O_EXCL makes the open fail if the file exists; it has to be set here because the stream is
  // attached only after the file is open.
  if (std::strchr(mode, 'x')) flags |= O_EXCL;
  // The permission bits matter only when O_CREAT makes a new file; an existing one keeps its own.
  int fd = vxplat::OpenNoFollow(path, flags, static_cast<int>(NewFileMode(path)));
  if (fd < 0) return nullptr;
  // fdopen does not accept 'x'.
  char fmode[4] = {mode[0], plus ? '+' : '\0', '\0', '\0'};
  // On success the stream owns the descriptor, and fclose closes both.
  FILE* f = fdopen(fd, fmode);
  if (!f) {
    // close may change errno, so the reason fdopen failed is saved around it.
    int e = errno;
    close(fd);
    errno = e;
  }
  return f;
}

// Both null and INVALID_HANDLE_VALUE mean "no file", since CreateDefaultFile returns either,
// depending on why it gave nothing.
bool NoFile(HANDLE h) { return h == nullptr || h == INVALID_HANDLE_VALUE; }

// The cast is unchecked: the handle must be a stream from CreateDefaultFile or one of the other
// opening calls, not a mapping, event or timer.
FILE* AsFile(HANDLE h) { return NoFile(h) ? nullptr : static_cast<FILE*>(h); }

// Backslashes are dropped, not turned into slashes, and a colon in second place becomes an
// underscore: C:\a\b gives C_ab. The result is never longer than the input, which CleanName
// depends on.
std::string CleanPath(const char* in) {
  std::string out;
  if (!in) return out;
  for (std::size_t i = 0; in[i]; ++i) {
    if (in[i] == '\\') continue;
    out += (i == 1 && in[i] == ':') ? '_' : in[i];
  }
  return out;
}

// ---------------------------------------------------------------------------
// File mappings: a block holding a copy of the file.

constexpr std::uint32_t kMappingMagic = 0x4D415050u;  // 'MAPP'

// Lives until its block is freed and its handle is closed, in either order; whichever call comes
// second deletes it.
struct Mapping {
  std::uint32_t magic = kMappingMagic;
  // Null once unmapped, and from the start for an empty file mapped with size 0.
  unsigned char* block = nullptr;
  std::size_t size = 0;
  // Set by CloseHandle while the block is still in use; it tells UnmapViewOfFile to delete the
  // record as well.
  bool closed = false;
};

// Finds a mapping by its handle (the address of the Mapping itself) or by its block. Both maps and
// the records they point to are used under `lock`. A record is in byBlock only while it has a
// block.
struct MappingTable {
  std::mutex lock;
  std::unordered_map<const void*, Mapping*> byHandle;
  std::unordered_map<const void*, Mapping*> byBlock;
};

// Built on first use, which C++ makes safe when several threads arrive together, and independent
// of the order in which globals are set up.
MappingTable& mappings() {
  static MappingTable t;
  return t;
}

bool ReadWholeFile(FILE* f, std::string& out) {
  // pread goes past the stream's buffer, so pending writes must reach the file first or the copy
  // would lack them.
  if (std::fflush(f) != 0) return false;
  int fd = fileno(f);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) return false;
  out.clear();
  char buf[65536];
  off_t pos = 0;
  for (;;) {
    // Reading at an explicit offset leaves the file position alone, so the caller's stream
    // continues where it was.
    ssize_t n = pread(fd, buf, sizeof buf, pos);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
    pos += n;
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Registry.

LONG RegOpenKeyEx(HKEY, LPCSTR, DWORD, REGSAM, PHKEY result) {
  if (result) {
    // The key is just a token that isn't null; neither the root nor the subkey is looked up, and
    // queries ignore the key altogether.
    std::uintptr_t t = vxplat::TickCount();
    *result = reinterpret_cast<HKEY>(t ? t : 1);
  }
  return ERROR_SUCCESS;
}

LONG RegOpenKey(HKEY root, LPCSTR subKey, PHKEY result) { return RegOpenKeyEx(root, subKey, 0, KEY_READ, result); }

LONG RegCloseKey(HKEY) { return ERROR_SUCCESS; }

LONG RegCreateKeyEx(HKEY root, LPCSTR subKey, DWORD, LPSTR, DWORD, REGSAM, LPSECURITY_ATTRIBUTES, PHKEY result,
                    LPDWORD) {
  // Nothing is created; the caller still gets a usable key, as from opening.
  return RegOpenKeyEx(root, subKey, 0, KEY_READ, result);
}

LONG RegDeleteValue(HKEY, LPCSTR) { return ERROR_SUCCESS; }

// Nonzero means failure: values can be read through this layer but not stored, while deleting one
// reports success without touching anything.
LONG RegSetValueEx(HKEY, LPCSTR, DWORD, DWORD, const BYTE*, DWORD) { return 1; }

LONG RegQueryValueEx(HKEY, LPCSTR name, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size) {
  // The key is ignored, so equal names under different keys read the same preference.
  return GetRegValue(name, type, data, size);
}

LONG GetRegValue(const char* name, DWORD* type, unsigned char* data, DWORD* size) {
  // Stays REG_NONE for strings and booleans; the number branch alone changes it.
  if (type) *type = REG_NONE;
  std::optional<vxplat::PlistValue> v;
  if (name) v = vxplat::CopyAppValue(name, kRegistryDomain);
  if (!v) {
    if (size) *size = 0;
    return 1;
  }
  // A null `size` counts as no room, so nothing is written to `data` then.
  DWORD room = size ? *size : 0;
  if (v->isString()) {
    const std::string& s = v->string();
    // The terminator must fit but isn't counted in the reported size. "abc" needs 4 bytes and
    // reports 3; with 3 bytes of room the caller gets an empty string and size 0.
    if (data && s.size() + 1 <= room) {
      std::memcpy(data, s.c_str(), s.size() + 1);
      if (size) *size = static_cast<DWORD>(s.size());
    } else {
      if (data && room > 0) data[0] = 0;
      if (size) *size = 0;
    }
  } else if (v->isBoolean()) {
    if (data && room >= 1) data[0] = v->boolean() ? 1 : 0;
    if (size) *size = 1;
  } else if (v->isNumber()) {
    // Property-list numbers are 8-byte numbers: a 4-byte request takes the
    // low 32 bits, any other size the low byte.
    auto bits = static_cast<std::uint64_t>(v->integer());
    // The room decides the width: 0x1FF read into 4 bytes stays 0x1FF, while any other room takes
    // the single byte 0xFF.
    if (data && room == 4) {
      auto low = static_cast<std::uint32_t>(bits);
      // Copied as bytes because `data` need not be aligned for a 32-bit store.
      std::memcpy(data, &low, 4);
    } else if (data && room >= 1) {
      data[0] = static_cast<unsigned char>(bits & 0xFF);
    }
    if (type) *type = REG_DWORD;
    if (size) *size = 4;
  }
  return ERROR_SUCCESS;
}

// No profile file is read; callers get their own default back, a negative one converted to
// unsigned.
UINT GetPrivateProfileInt(LPCSTR, LPCSTR, INT defaultValue, LPCSTR) { return static_cast<UINT>(defaultValue); }

// ---------------------------------------------------------------------------
// Files and folders.

void CleanName(char* out, const char* in) {
  if (!out) return;
  // The cleaned text is built apart before it is copied, so `in` and `out` may be the same buffer.
  // `out` needs as much room as `in` with its terminator; a null `in` gives an empty name.
  std::string s = CleanPath(in);
  std::memcpy(out, s.c_str(), s.size() + 1);
}

FILE* _lopen(const char* path, int mode) {
  // Indexed by `mode`: 0 reads an existing file, 1 reads and appends, creating it if needed, and 2
  // creates or empties it.
  static const char* const kModes[] = {"r", "a+", "w+"};
  if (!path || mode < 0 || mode > 2) return nullptr;
  return OpenStream(CleanPath(path), kModes[mode]);
}

FILE* _lcreat(const char* path, int attribute) {
  if (!path) return nullptr;
  // With the lowest attribute bit set, an existing file is opened for reading and nothing is
  // created.
  return OpenStream(CleanPath(path), (attribute & 1) ? "r" : "w+");
}

FILE* _lclose(FILE* file) {
  if (file) std::fclose(file);
  return file;
}

UINT _lread(FILE* file, void* buffer, UINT count) {
  if (!file || !buffer) return 0;
  // All or nothing: asking for 10 bytes with 6 left returns 0, although those 6 were read into the
  // buffer and the position has moved.
  return std::fread(buffer, 1, count, file) == count ? count : 0;
}

UINT _lwrite(FILE* file, const void* buffer, UINT count) {
  if (!file || !buffer) return 0;
  return std::fwrite(buffer, 1, count, file) == count ? count : 0;
}

LONG _llseek(FILE* file, LONG offset, int origin) {
  if (!file) return -1;
  // Returns 0 on success, as fseek does, not the new position.
  return std::fseek(file, offset, origin);
}

HANDLE CreateDefaultFile(const char* path, DWORD access, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE) {
  if (access == DELETE) return nullptr;
  if (!path) return INVALID_HANDLE_VALUE;
  // Reading uses "r+", so the file must exist and be writable as well; other access creates the
  // file or empties it. Unlike in _lopen, the path is used without CleanPath.
  const char* mode = (access == GENERIC_READ || access == 1) ? "r+" : "w+";
  FILE* f = OpenStream(path, mode);
  return f ? static_cast<HANDLE>(f) : INVALID_HANDLE_VALUE;
}

DWORD GetFileSize(HANDLE file, LPDWORD high) {
  FILE* f = AsFile(file);
  if (!f || fseeko(f, 0, SEEK_END) != 0) return 0xFFFFFFFFu;
  off_t pos = ftello(f);
  // The size is found by seeking to the end, and the position then returns to the start, wherever
  // it was before. Callers must seek again if they were in mid-file.
  std::rewind(f);
  if (pos < 0) return 0xFFFFFFFFu;
  // For a file of 0x140000000 bytes, `high` receives 1 and the result is 0x40000000.
  if (high) *high = static_cast<DWORD>(static_cast<std::uint64_t>(pos) >> 32);
  return static_cast<DWORD>(pos);
}

DWORD SetFilePointer(HANDLE file, LONG distance, PLONG high, DWORD method) {
  FILE* f = AsFile(file);
  if (!f) return INVALID_SET_FILE_POINTER;
  // With `high`, the two halves form one signed 64-bit offset; going through DWORD keeps a
  // negative low half from spilling into the upper one. High -1 with distance -10 gives -10.
  // Without `high`, the distance keeps its own sign.
  std::int64_t offset = high ? static_cast<std::int64_t>((static_cast<std::uint64_t>(static_cast<DWORD>(*high)) << 32) |
                                                         static_cast<DWORD>(distance))
                             : static_cast<std::int64_t>(distance);
  // A method other than FILE_CURRENT or FILE_END counts from the start.
  int whence = method == FILE_CURRENT ? SEEK_CUR : method == FILE_END ? SEEK_END : SEEK_SET;
  if (fseeko(f, static_cast<off_t>(offset), whence) != 0) return INVALID_SET_FILE_POINTER;
  off_t pos = ftello(f);
  if (pos < 0) return INVALID_SET_FILE_POINTER;
  if (high) *high = static_cast<LONG>(static_cast<std::uint64_t>(pos) >> 32);
  return static_cast<DWORD>(pos);
}

BOOL ReadFileIO(HANDLE file, void* buffer, DWORD count, LPDWORD done, OVERLAPPED*) {
  FILE* f = AsFile(file);
  if (done) *done = 0;
  if (!f || (!buffer && count)) return 0;
  // A short read still returns 1, so at the end of the file the caller sees success with `done` at
  // 0 and must look at `done`, not at the result.
  std::size_t n = std::fread(buffer, 1, count, f);
  if (done) *done = static_cast<DWORD>(n);
  return 1;
}

BOOL WriteFileIO(HANDLE file, const void* buffer, DWORD count, LPDWORD done, OVERLAPPED*) {
  FILE* f = AsFile(file);
  if (done) *done = 0;
  if (!f || (!buffer && count)) return 0;
  // The bytes may still sit in the stream's buffer after this; SetEndOfFile and ReadWholeFile
  // flush for that reason.
  std::size_t n = std::fwrite(buffer, 1, count, f);
  if (done) *done = static_cast<DWORD>(n);
  return 1;
}

BOOL SetEndOfFile(HANDLE file) {
  FILE* f = AsFile(file);
  // Flush before cutting: bytes written out after ftruncate could make the file grow again.
  if (!f || std::fflush(f) != 0) return 0;
  off_t pos = ftello(f);
  if (pos < 0) return 0;
  return ftruncate(fileno(f), pos) == 0 ? 1 : 0;
}

BOOL CloseFile(HANDLE file) {
  // The mark is tested on the number alone, before the handle is used as a stream, as fclose on a
  // stream already closed is undefined. 0xDEAD1234 shifted right by 16 gives 0xDEAD.
  auto bits = reinterpret_cast<std::uintptr_t>(file);
  // A handle marked 0xDEAD in its upper 16 bits was closed already.
  if ((bits >> 16) == 0xDEADu || (bits >> 48) == 0xDEADu) return 1;
  if (NoFile(file)) return 0;
  return std::fclose(static_cast<FILE*>(file)) == 0 ? 1 : 0;
}

errno_t fopen_s(FILE** file, const char* path, const char* mode) {
  FILE* f = path ? OpenStream(path, mode) : nullptr;
  if (file) *file = f;
  // The same code stands for each kind of failure; when the open itself failed, errno has the
  // detail.
  return f ? 0 : 13;
}

int _get_errno(int* value) {
  int e = errno;
  if (value) *value = e;
  return e;
}

int _unlink(const char* path) { return path ? unlink(path) : -1; }

// The temporary from Narrow lives until the whole expression ends, so the pointer stays good
// during unlink.
int _wunlink(const wchar_t* path) { return path ? unlink(Narrow(path).c_str()) : -1; }

BOOL DeleteFile(const char* path) { return _unlink(path) == 0 ? 1 : 0; }

// Copies the bytes of `from`: a byte copy leaves text exactly as a copy by
// lines would, and keeps binary contents (zero bytes) intact.
BOOL CopyFile(const char* from, const char* to, BOOL failIfExists) {
  if (!from || !to) return 0;
  struct stat st;
  // lstat looks at the name itself, so a link whose target is missing also counts as existing.
  if (failIfExists && lstat(to, &st) == 0) return 0;
  int in = vxplat::OpenNoFollow(from, O_RDONLY);
  if (in < 0) return 0;
  // O_EXCL repeats the check at the moment of creation, in case the target appeared after lstat.
  int flags = O_WRONLY | O_CREAT | O_TRUNC | (failIfExists ? O_EXCL : 0);
  int out = vxplat::OpenNoFollow(to, flags, static_cast<int>(NewFileMode(to)));
  if (out < 0) {
    close(in);
    return 0;
  }
  bool ok = true;
  char buf[65536];
  for (;;) {
    ssize_t n = read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ok = false;
      break;
    }
    if (n == 0) break;
    const char* p = buf;
    // write may take fewer bytes than offered, so the rest is sent again from where it stopped.
    while (n > 0) {
      ssize_t w = write(out, p, static_cast<std::size_t>(n));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        ok = false;
        break;
      }
      p += w;
      n -= w;
    }
    if (!ok) break;
  }
  close(in);
  // Some write errors show up only on closing, so the result counts too. A failed copy leaves the
  // partial target in place.
  if (close(out) != 0) ok = false;
  return ok ? 1 : 0;
}

BOOL PathFileExists(const char* path) {
  struct stat st;
  // stat follows links, so a link to a missing file counts as absent, and a folder counts as
  // present.
  return path && stat(path, &st) == 0 ? 1 : 0;
}

char* GetFileNameFromPath(char* out, int size, const char* path) {
  if (!out || size <= 0) return out;
  out[0] = 0;
  if (!path) return out;
  // A path that ends in a slash gives an empty name. With size 4, /x/song.wav gives "son".
  const char* slash = std::strrchr(path, '/');
  const char* name = slash ? slash + 1 : path;
  std::size_t n = std::min(std::strlen(name), static_cast<std::size_t>(size - 1));
  std::memcpy(out, name, n);
  out[n] = 0;
  return out;
}

HANDLE FindFirstFile(const char*, WIN32_FIND_DATA*) { return INVALID_HANDLE_VALUE; }

BOOL FindNextFile(HANDLE, WIN32_FIND_DATA*) {
  // Listing isn't offered: FindFirstFile gives no handle, and this ends a loop in the usual way,
  // with "no more files".
  SetLastError(ERROR_NO_MORE_FILES);
  return 0;
}

BOOL FindClose(HANDLE) { return 1; }

int _mkdir(const char* path) {
  if (!path) return -1;
  // Folders under the temporary root are private to the user; nothing is
  // ever made readable or writable by everybody.
  mode_t mode = UnderTempRoot(path) ? 0700 : 0777;
  return mkdir(path, mode) == 0 ? 0 : -1;
}

int _wmkdir(const wchar_t* path) { return path ? _mkdir(Narrow(path).c_str()) : -1; }

BOOL CreateDirectory(const char* path, LPSECURITY_ATTRIBUTES) { return _mkdir(path) == 0 ? 1 : 0; }

int RemoveDirContent(const char* path) {
  if (!path || !*path) return -1;
  struct stat st;
  // lstat, not stat, so that a link to a folder is refused here and the folder it points to keeps
  // its contents. If nothing is there, the folder is simply made below.
  if (lstat(path, &st) == 0) {
    if (!S_ISDIR(st.st_mode)) {
      std::fprintf(stderr, "varnix: %s is not a folder (%s), left alone\n", path,
                   S_ISLNK(st.st_mode) ? "a symbolic link" : "a file");
      return -1;
    }
    // Emptying works through this descriptor, so it stays with the folder opened here; O_NOFOLLOW
    // makes the open fail if the name has become a link since lstat.
    int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    bool emptied = vxplat::EmptyFolderAt(fd);
    close(fd);
    if (!emptied) std::fprintf(stderr, "varnix: could not empty folder %s completely\n", path);
    // The result isn't needed: if anything is left inside, the folder stays and _mkdir below fails
    // because it exists. So 0 is returned only for a newly made, empty folder.
    rmdir(path);
  }
  return _mkdir(path);
}

int RemoveDirContentW(const wchar_t* path) { return path ? RemoveDirContent(Narrow(path).c_str()) : -1; }

// The process stays in its current folder, so relative paths go on resolving as before.
BOOL SetCurrentDirectory(const char*) { return 1; }

BOOL SetFileAttributes(const char*, DWORD) { return 1; }

UINT GetSystemDirectory(char* buffer, UINT size) {
  if (buffer && size > 0) buffer[0] = 0;
  return 0;
}

UINT GetWindowsDirectory(char* buffer, UINT size) { return GetSystemDirectory(buffer, size); }

DWORD GetTempPath(DWORD size, char* buffer) {
  std::string root = vxplat::TempRoot();
  // The returned length leaves out the terminator, so `size` must be greater than it. When it
  // isn't, the buffer is untouched and the caller can tell by comparing the result with `size`.
  if (buffer && size > root.size()) std::memcpy(buffer, root.c_str(), root.size() + 1);
  return static_cast<DWORD>(root.size());
}

DWORD GetTempPathW(DWORD size, wchar_t* buffer) {
  std::wstring root = Widen(vxplat::TempRoot());
  if (buffer && size > root.size()) std::wmemcpy(buffer, root.c_str(), root.size() + 1);
  return static_cast<DWORD>(root.size());
}

UINT GetTempFileName(const char* folder, const char* prefix, UINT unique, char* out) {
  if (!out) return 0;
  if (!folder) folder = "";
  if (!prefix) prefix = "";
  auto format = [&](UINT number) {
    // Folder /t, prefix vx and number 0x1f give /t/vx0000001f.TMP. `out` must hold MAX_PATH bytes;
    // a name that would be cut short is refused, since it could stand for another file.
    int n = std::snprintf(out, MAX_PATH, "%s/%s%08x.TMP", folder, prefix, number);
    return n > 0 && n < MAX_PATH;
  };
  // A number chosen by the caller is only formatted: no file is created and no clash is looked
  // for.
  if (unique != 0) {
    if (!format(unique)) {
      out[0] = 0;
      return 0;
    }
    return unique;
  }
  // Create the file, so the name is ours alone; on a clash try the next
  // number.
  auto start = static_cast<UINT>(vxplat::Microseconds());
  for (UINT attempt = 0; attempt < 0x10000u; ++attempt) {
    UINT number = start + attempt;
    // The sum can wrap around to 0, which is passed over because 0 means "choose a number" to
    // callers.
    if (number == 0) continue;
    if (!format(number)) break;
    int fd = vxplat::CreateExclusiveFile(out);
    if (fd >= 0) {
      // The empty file stays on disk to hold the name; the caller opens it again and removes it
      // when done.
      close(fd);
      return 1;
    }
    // Only a clash is worth another number; a missing folder, for instance, would fail the same
    // way each time.
    if (errno != EEXIST) break;
  }
  SetLastError(static_cast<DWORD>(errno));
  out[0] = 0;
  return 0;
}

UINT GetTempFileNameW(const wchar_t* folder, const wchar_t* prefix, UINT unique, wchar_t* out) {
  if (!out) return 0;
  char name[MAX_PATH];
  UINT r = GetTempFileName(Narrow(folder).c_str(), Narrow(prefix).c_str(), unique, name);
  // On failure the caller gets an empty name, as from the narrow form.
  WidenInto(r ? name : "", out, MAX_PATH);
  return r;
}

// ---------------------------------------------------------------------------
// File mapping.

HANDLE CreateFileMapping(HANDLE file, LPSECURITY_ATTRIBUTES, DWORD, DWORD, DWORD sizeLow, const wchar_t*) {
  auto* m = new Mapping;
  // INVALID_HANDLE_VALUE asks for plain zeroed memory of `sizeLow` bytes, so a size of 0 can't be
  // met.
  if (file == INVALID_HANDLE_VALUE) {
    if (sizeLow == 0) {
      delete m;
      return nullptr;
    }
    m->block = static_cast<unsigned char*>(std::calloc(1, sizeLow));
    m->size = sizeLow;
  } else {
    std::string bytes;
    if (!file || !ReadWholeFile(static_cast<FILE*>(file), bytes)) {
      delete m;
      return nullptr;
    }
    // An empty file becomes a zeroed block of `sizeLow` bytes, or a valid handle without a block
    // if that is 0 too.
    if (bytes.empty()) {
      if (sizeLow) m->block = static_cast<unsigned char*>(std::calloc(1, sizeLow));
      m->size = sizeLow;
    } else {
      // The size is the file's own and `sizeLow` plays no part. As this is a copy, changes made
      // through the view don't reach the file.
      m->block = static_cast<unsigned char*>(std::malloc(bytes.size()));
      if (m->block) std::memcpy(m->block, bytes.data(), bytes.size());
      m->size = bytes.size();
    }
  }
  // A size without a block means the allocation failed. The record isn't in the table yet, so
  // deleting it is enough.
  if (m->size && !m->block) {
    delete m;
    return nullptr;
  }
  MappingTable& t = mappings();
  std::lock_guard<std::mutex> g(t.lock);
  t.byHandle[m] = m;
  if (m->block) t.byBlock[m->block] = m;
  return m;
}

void* MapViewOfFile(HANDLE mapping, DWORD, DWORD, DWORD, SIZE_T) {
  MappingTable& t = mappings();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.byHandle.find(mapping);
  // Offset and length are ignored, and repeated calls return the same block without counting them,
  // so a single unmap ends all views of it.
  return it == t.byHandle.end() ? nullptr : it->second->block;
}

BOOL UnmapViewOfFile(const void* view) {
  MappingTable& t = mappings();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.byBlock.find(view);
  if (it == t.byBlock.end()) return 0;
  Mapping* m = it->second;
  t.byBlock.erase(it);
  std::free(m->block);
  m->block = nullptr;
  // If the handle was closed first, this was the last use and the record goes too. Otherwise it
  // stays without a block, further views are null, and CloseHandle removes it.
  if (m->closed) {
    t.byHandle.erase(m);
    delete m;
  }
  return 1;
}

BOOL CloseHandle(HANDLE handle) {
  if (NoFile(handle)) return 0;
  MappingTable& t = mappings();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.byHandle.find(handle);
  if (it == t.byHandle.end()) return 1;  // events and timers hold nothing
  Mapping* m = it->second;
  m->closed = true;
  // While a block exists, views may still use it, so the record is just marked. Create, map,
  // close, unmap therefore frees everything in the last step. Streams are not in this table;
  // CloseFile is the call for them.
  if (!m->block) {
    t.byHandle.erase(it);
    delete m;
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Memory.

void* VirtualAlloc(void*, SIZE_T size, DWORD, DWORD) { return size ? std::calloc(1, size) : nullptr; }

BOOL VirtualFree(void* address, SIZE_T, DWORD) {
  // Frees the whole block whatever size is given, so `address` must be exactly what VirtualAlloc
  // returned.
  std::free(address);
  return 1;
}

HGLOBAL GlobalAlloc(UINT, SIZE_T size) { return static_cast<HGLOBAL>(vxplat::NewHandle(size)); }

void* GlobalLock(HGLOBAL handle) {
  if (!handle) return nullptr;
  auto h = static_cast<vxplat::Handle>(handle);
  // The address is read after locking, and is meant for use until GlobalUnlock.
  vxplat::HLock(h);
  return *h;
}

BOOL GlobalUnlock(HGLOBAL handle) {
  vxplat::HUnlock(static_cast<vxplat::Handle>(handle));
  return 1;
}

HGLOBAL GlobalFree(HGLOBAL handle) {
  vxplat::DisposeHandle(static_cast<vxplat::Handle>(handle));
  return nullptr;
}

SIZE_T GlobalSize(HGLOBAL handle) { return vxplat::GetHandleSize(static_cast<vxplat::Handle>(handle)); }

// The handle isn't returned, so the pointer is all the caller has; GlobalFreePtr finds the handle
// again from it. A failed allocation comes out as null.
void* GlobalAllocPtr(UINT flags, SIZE_T size) { return GlobalLock(GlobalAlloc(flags, size)); }

HGLOBAL GlobalFreePtr(void* pointer) {
  vxplat::Handle h = vxplat::RecoverHandle(pointer);
  if (!h) return nullptr;
  GlobalUnlock(h);
  return GlobalFree(h);
}

// Memory isn't probed: this tests just for null and zero size, and the two calls below report
// every pointer as readable and writable.
int _CrtIsValidPointer(const void* pointer, unsigned int size, int) { return pointer != nullptr && size != 0; }

BOOL IsBadReadPtr(const void*, SIZE_T) { return 0; }

BOOL IsBadWritePtr(void*, SIZE_T) { return 0; }

void MemoryDebug() {}

// ---------------------------------------------------------------------------
// Strings, characters and byte order.

int lstrcmp(const char* a, const char* b) { return std::strcmp(a ? a : "", b ? b : ""); }

// Null counts as an empty string, here and in lstrcmp, so null and "" compare equal.
int lstrcmpi(const char* a, const char* b) { return strcasecmp(a ? a : "", b ? b : ""); }

// Counts bytes, not characters: a letter that takes two bytes in UTF-8 adds 2.
std::size_t _mbstrlen(const char* s) { return s ? std::strlen(s) : 0; }

char* _mbscpy(char* out, const char* in) { return std::strcpy(out, in); }

errno_t wcstombs_s(std::size_t* done, char* out, std::size_t room, const wchar_t* in, std::size_t count) {
  if (done) *done = 0;
  if (!out && room > 0) return EINVAL;
  // The limit includes the terminator, so a count of 5 stores at most 4 bytes of text. A limit of
  // 0 succeeds and writes nothing.
  std::size_t limit = std::min(count, room);
  if (limit == 0) return 0;
  if (!in) {
    out[0] = 0;
    return EINVAL;
  }
  std::size_t n = 0;
  std::string one;
  errno_t result = 0;
  for (; *in; ++in) {
    one.clear();
    if (!EncodeUtf8(static_cast<std::uint32_t>(*in), one)) {
      result = EILSEQ;
      errno = EILSEQ;
      break;
    }
    // Characters are stored whole or not at all. With limit 3, a one-byte letter followed by a
    // two-byte one leaves the first alone, and `done` is 2.
    if (n + one.size() > limit - 1) break;
    std::memcpy(out + n, one.data(), one.size());
    n += one.size();
  }
  out[n] = 0;
  // Counts the terminator. After a character without a UTF-8 form it stays 0, though `out` holds
  // the text converted so far.
  if (result == 0 && done) *done = n + 1;
  return result;
}

errno_t mbstowcs_s(std::size_t* done, wchar_t* out, std::size_t room, const char* in, std::size_t count) {
  if (done) *done = 0;
  if (!out && room > 0) return EINVAL;
  std::size_t limit = std::min(count, room);
  if (limit == 0) return 0;
  if (!in) {
    out[0] = 0;
    return EINVAL;
  }
  std::size_t n = 0;
  std::size_t avail = std::strlen(in);
  errno_t result = 0;
  while (n < limit - 1) {
    std::uint32_t c = 0;
    int used = DecodeUtf8(in, avail, c);
    if (used == 0) break;
    // Unlike WidenInto, which puts U+FFFD and goes on, this stops at the first bad sequence and
    // reports it.
    if (used < 0) {
      result = EILSEQ;
      errno = EILSEQ;
      break;
    }
    out[n++] = static_cast<wchar_t>(c);
    in += used;
    avail -= static_cast<std::size_t>(used);
  }
  out[n] = 0;
  if (result == 0 && done) *done = n + 1;
  return result;
}

errno_t wcscpy_s(wchar_t* out, std::size_t room, const wchar_t* in) {
  if (!out || !in) return EINVAL;
  std::size_t len = std::wcslen(in);
  if (len + 1 > room) {
    std::wmemcpy(out, in, room);
    return 1;
  }
  std::wmemcpy(out, in, len + 1);
  return 0;
}

errno_t wcscat_s(wchar_t* out, std::size_t room, const wchar_t* in) {
  if (!out || !in) return EINVAL;
  std::size_t cur = std::wcslen(out);
  if (cur >= room) return 1;
  std::size_t len = std::wcslen(in);
  if (cur + len + 1 > room) {
    // Only what fits in the buffer is appended.
    std::wmemcpy(out + cur, in, room - cur);
    return 1;
  }
  std::wmemcpy(out + cur, in, len + 1);
  return 0;
}

errno_t _tcscpy_s(char* out, std::size_t room, const char* in) {
  if (!out || !in) return EINVAL;
  std::size_t len = std::strlen(in);
  if (len + 1 > room) {
    std::memcpy(out, in, room);
    return 1;
  }
  std::memcpy(out, in, len + 1);
  return 0;
}

errno_t _tcsncpy_s(char* out, std::size_t room, const char* in, std::size_t count) {
  if (!out || !in) return EINVAL;
  std::size_t limit = std::min(room, count);
  std::size_t n = 0;
  while (n < limit && in[n]) {
    out[n] = in[n];
    ++n;
  }
  if (n < room) out[n] = 0;
  return 0;
}

wchar_t* A2W(const char* text) {
  WidenInto(text, tWideBuffer, kConvChars);
  return tWideBuffer;
}

char* W2A(const wchar_t* text) {
  // The whole buffer is cleared, so nothing of an earlier, longer result remains behind the
  // terminator.
  std::memset(tNarrowBuffer, 0, sizeof tNarrowBuffer);
  NarrowInto(text, tNarrowBuffer, kConvChars);
  return tNarrowBuffer;
}

char* W2T(const wchar_t* text) { return W2A(text); }

char* CW2A(const wchar_t* text) { return W2A(text); }

wchar_t* T2OLE(const char* text) { return A2W(text); }

// Widens byte by byte without decoding UTF-8, unlike T2OLE: the bytes C3 A9 become two characters,
// 0xC3 and 0xA9. The cast through unsigned char keeps bytes above 0x7F from turning negative.
wchar_t* T2OLEcpy(wchar_t* out, const char* in) {
  if (!out) return out;
  std::size_t i = 0;
  if (in)
    for (; in[i]; ++i) out[i] = static_cast<wchar_t>(static_cast<unsigned char>(in[i]));
  out[i] = 0;
  return out;
}

// The terminator comes on top of `count`, so `out` needs room for count + 1 characters.
wchar_t* T2OLEncpy(wchar_t* out, const char* in, int count) {
  if (!out) return out;
  int i = 0;
  if (in)
    for (; i < count && in[i]; ++i) out[i] = static_cast<wchar_t>(static_cast<unsigned char>(in[i]));
  out[i] = 0;
  return out;
}

// Keeps the low byte of each character, so only those up to 0xFF survive. Here too `out` needs
// count + 1 places.
char* OLE2Acpy(char* out, const wchar_t* in, int count) {
  if (!out) return out;
  int i = 0;
  if (in)
    for (; i < count && in[i]; ++i) out[i] = static_cast<char>(in[i]);
  out[i] = 0;
  return out;
}

unsigned char* C2Pstr(char* s) {
  if (!s) return nullptr;
  // The length has to fit in one byte, so longer text is cut to 255.
  std::size_t len = std::min<std::size_t>(std::strlen(s), 255);
  // Works in place: the text moves up over its terminator, and the length then takes the first
  // byte. "abc" becomes 03 'a' 'b' 'c'. The ranges overlap, hence memmove.
  std::memmove(s + 1, s, len);
  s[0] = static_cast<char>(len);
  return reinterpret_cast<unsigned char*>(s);
}

char* P2Cstr(unsigned char* s) {
  if (!s) return nullptr;
  // The length must be read first, because the move overwrites that byte. The terminator lands
  // where the last character was, so no extra room is needed.
  std::size_t len = s[0];
  std::memmove(s, s + 1, len);
  s[len] = 0;
  return reinterpret_cast<char*>(s);
}

unsigned char* PStrCat(unsigned char* dst, const unsigned char* src) {
  if (!dst || !src) return dst;
  std::size_t have = dst[0];
  // Adds what still fits in 255: with 250 characters present and 10 to add, 5 are copied. `dst`
  // must have room for the joined text and its length byte.
  std::size_t add = std::min<std::size_t>(src[0], 255 - std::min<std::size_t>(have, 255));
  std::memcpy(dst + 1 + have, src + 1, add);
  dst[0] = static_cast<unsigned char>(have + add);
  return dst;
}

void Get2Char(short value, char* out) {
  if (!out) return;
  // Widened to int first, so that even -32768 can be negated. The sign and higher digits are
  // dropped: 7 gives "07", -5 gives "05" and 123 gives "23". No terminator is written.
  int v = value < 0 ? -value : value;
  out[0] = static_cast<char>('0' + (v / 10) % 10);
  out[1] = static_cast<char>('0' + v % 10);
}

unsigned char* CreateByteStreamFromWord(const unsigned short* words, int count) {
  if (!words || count <= 0) return nullptr;
  auto* out = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(count) * 2));
  if (!out) return nullptr;
  for (int i = 0; i < count; ++i) {
    // Low byte first whatever the machine's own order: 0x1234 becomes 34 12. The caller owns the
    // block and returns it through DisposeByteStream.
    out[2 * i] = static_cast<unsigned char>(words[i] & 0xFF);
    out[2 * i + 1] = static_cast<unsigned char>(words[i] >> 8);
  }
  return out;
}

void DisposeByteStream(unsigned char* stream) { std::free(stream); }

bool PPC() {
  const std::uint32_t one = 1;
  unsigned char first;
  // Tests byte order, not the processor: the first byte of 1 in memory is 0 only where the high
  // byte comes first.
  std::memcpy(&first, &one, 1);
  return first == 0;
}

// Converts between little-endian data and the machine's order, in both directions. On a big-endian
// machine 0x1234 becomes 0x3412; elsewhere the value passes through.
WORD SWAPWORD(WORD value) { return PPC() ? static_cast<WORD>((value >> 8) | (value << 8)) : value; }

DWORD SWAPDWORD(DWORD value) { return PPC() ? __builtin_bswap32(value) : value; }

void Swab(void* buffer, int count) {
  if (!buffer || !PPC()) return;
  auto* b = static_cast<unsigned char*>(buffer);
  // An odd last byte has no partner and stays as it is.
  for (int i = 0; i + 1 < count; i += 2) std::swap(b[i], b[i + 1]);
}

// ---------------------------------------------------------------------------
// Time.

void GetLocalTime(SYSTEMTIME* out) {
  if (!out) return;
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  struct tm tm;
  localtime_r(&ts.tv_sec, &tm);
  // struct tm counts years from 1900 and months from 0, hence the two additions.
  out->wYear = static_cast<WORD>(tm.tm_year + 1900);
  out->wMonth = static_cast<WORD>(tm.tm_mon + 1);
  out->wDayOfWeek = 0;
  out->wDay = static_cast<WORD>(tm.tm_mday);
  out->wHour = static_cast<WORD>(tm.tm_hour);
  out->wMinute = static_cast<WORD>(tm.tm_min);
  out->wSecond = static_cast<WORD>(tm.tm_sec);
  out->wMilliseconds = static_cast<WORD>(ts.tv_nsec / 1000000);
}

void GetSystemTime(SYSTEMTIME* out) { GetLocalTime(out); }

// Wraps to 0 after 2^32 milliseconds, about 49.7 days; subtracting two readings as DWORD still
// gives the right span across one wrap.
DWORD GetCurrentTime() { return static_cast<DWORD>(vxplat::Microseconds() / 1000); }

DWORD GetTickCount() { return GetCurrentTime(); }

void Sleep(DWORD milliseconds) {
  // Delays are given in ticks of 16 ms, rounded down but at least one: 40 ms gives 2 ticks, and 0
  // ms still waits for 1.
  DWORD ticks = milliseconds / 16;
  vxplat::Delay(ticks ? ticks : 1);
}

char* _strdate(char* out) {
  if (!out) return out;
  SYSTEMTIME t;
  GetLocalTime(&t);
  // The remainders keep each field at two digits, so the text is exactly 8 characters and `out`
  // needs 9 bytes. The year 2024 prints as 24.
  std::snprintf(out, 9, "%02u/%02u/%02u", t.wMonth % 100u, t.wDay % 100u, t.wYear % 100u);
  return out;
}

char* _strtime(char* out) {
  if (!out) return out;
  SYSTEMTIME t;
  GetLocalTime(&t);
  std::snprintf(out, 9, "%02u:%02u:%02u", t.wHour % 100u, t.wMinute % 100u, t.wSecond % 100u);
  return out;
}

// ---------------------------------------------------------------------------
// Threads and synchronisation.

void InitializeCriticalSection(CRITICAL_SECTION* section) {
  if (!section) return;
  // Starts as null so that a region that couldn't be made is recognised; the other calls then
  // return without doing anything. This must run before them, as they read the field.
  vxplat::MPCriticalRegionID region = nullptr;
  vxplat::MPCreateCriticalRegion(&region);
  section->region = region;
}

void DeleteCriticalSection(CRITICAL_SECTION* section) {
  if (!section || !section->region) return;
  vxplat::MPDeleteCriticalRegion(static_cast<vxplat::MPCriticalRegionID>(section->region));
  // Cleared so that deleting twice, or entering afterwards, does nothing.
  section->region = nullptr;
}

void EnterCriticalSection(CRITICAL_SECTION* section) {
  if (!section || !section->region) return;
  vxplat::MPEnterCriticalRegion(static_cast<vxplat::MPCriticalRegionID>(section->region), vxplat::kDurationForever);
}

void LeaveCriticalSection(CRITICAL_SECTION* section) {
  if (!section || !section->region) return;
  vxplat::MPExitCriticalRegion(static_cast<vxplat::MPCriticalRegionID>(section->region));
}

LONG InterlockedExchange(LONG volatile* target, LONG value) {
  // Returns the value held before, in one indivisible step, so of several threads swapping in a
  // flag just one sees the old state.
  return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}

HANDLE CreateEvent(LPSECURITY_ATTRIBUTES, BOOL, BOOL, const char*) {
  // The handle is merely a running number: no event object stands behind it, and setting or
  // resetting it changes nothing.
  return reinterpret_cast<HANDLE>(gEventCounter.fetch_add(1, std::memory_order_relaxed));
}

BOOL SetEvent(HANDLE) { return 1; }

BOOL ResetEvent(HANDLE) { return 1; }

HANDLE CreateWaitableTimer(LPSECURITY_ATTRIBUTES, BOOL, const char*) {
  // All timers share this one value and none ever runs; setting and cancelling simply report
  // success.
  return reinterpret_cast<HANDLE>(std::uintptr_t{1});
}

BOOL SetWaitableTimer(HANDLE, const LONGLONG*, LONG, void*, void*, BOOL) { return 1; }

BOOL CancelWaitableTimer(HANDLE) { return 1; }

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

DWORD GetCurrentThreadId() { return static_cast<DWORD>(vxplat::MPCurrentTaskID()); }

void SetThreadExecutionState(DWORD) {}

void CancelIo(HANDLE) {}

// ---------------------------------------------------------------------------
// System and diagnostics.

DWORD GetLastError() { return gLastError.exchange(0, std::memory_order_relaxed); }

// GetLastError puts 0 back as it reads, so an error can be fetched once. GetTempFileName stores
// errno numbers here, not Windows codes.
void SetLastError(DWORD error) { gLastError.store(error, std::memory_order_relaxed); }

int MessageBox(HWND, const char* text, const char*, UINT) {
  // Goes to standard output and returns at once with 1, the value of the OK button, whatever
  // buttons were asked for.
  std::printf("\nMB %s\n", text ? text : "");
  std::fflush(stdout);
  return 1;
}

BOOL MessageBeep(UINT) {
  vxplat::SysBeep(20);
  return 1;
}

void OutputDebugString(const char*) {}

void OutputDebugStr(const unsigned char*) {}

void L_FreeBitmap(void*) {}

BOOL GetVersionEx(OSVERSIONINFO* info) {
  if (!info) return 0;
  // The other fields keep what the caller had in them.
  info->dwPlatformId = 1;
  return 1;
}

void GetSystemInfo(SYSTEM_INFO* info) {
  if (!info) return;
  std::memset(info, 0, sizeof *info);
  info->dwPageSize = 2048;
}

static std::int32_t SystemVersion() {
  // If the query leaves this untouched, it stays 0 and both tests below answer no.
  std::int32_t v = 0;
  vxplat::Gestalt(vxplat::gestaltSystemVersion, &v);
  return v;
}

// The version is in hexadecimal digits that read as decimal: 0x0922 is 9.2.2 and 0x1000 is 10.0,
// so anything above 0x999 is 10 or later.
bool IsOS_X() { return SystemVersion() > 0x999; }

// 10.1.5 is 0x1015 and fails; 10.2 is 0x1020 and passes.
bool IsJaguarOrGreater() { return SystemVersion() > 0x101F; }

// ---------------------------------------------------------------------------
// CComBSTR.

CComBSTR::CComBSTR() : m_str(new wchar_t[kCapacity]()) {}

// The default constructor runs first and supplies the zeroed buffer that Assign writes to. The
// buffer has kCapacity characters for the object's whole life, so longer text is cut.
CComBSTR::CComBSTR(const wchar_t* text) : CComBSTR() {
  if (text) Assign(text, kCapacity);
}

// Copies the text into a buffer of its own; sharing the pointer would make both destructors delete
// it.
CComBSTR::CComBSTR(const CComBSTR& other) : CComBSTR() { Assign(other); }

CComBSTR& CComBSTR::operator=(const CComBSTR& other) {
  if (this != &other) Assign(other);
  return *this;
}

CComBSTR::~CComBSTR() { delete[] m_str; }

int CComBSTR::Length() const { return static_cast<int>(std::wcslen(m_str)); }

void CComBSTR::Assign(const char* text) {
  m_str[0] = 0;
  Append(text);
}

void CComBSTR::Append(const char* text) {
  std::size_t cur = std::wcslen(m_str);
  // The text in the buffer is terminated, so at least one place is left here and WidenInto can
  // write its terminator even when the string is full.
  WidenInto(text, m_str + cur, kCapacity - cur);
}

void CComBSTR::Assign(wchar_t c) {
  m_str[0] = c;
  m_str[1] = 0;
}

// Through unsigned char, so 0xE9 becomes U+00E9 and not a negative value.
void CComBSTR::Assign(char c) { Assign(static_cast<wchar_t>(static_cast<unsigned char>(c))); }

void CComBSTR::Append(wchar_t c) {
  std::size_t cur = std::wcslen(m_str);
  // Needs a place for the character and one for the terminator; on a full string the character is
  // dropped without notice.
  if (cur + 1 < static_cast<std::size_t>(kCapacity)) {
    m_str[cur] = c;
    m_str[cur + 1] = 0;
  }
}

void CComBSTR::Append(char c) { Append(static_cast<wchar_t>(static_cast<unsigned char>(c))); }

void CComBSTR::Assign(const CComBSTR& other) {
  if (this == &other) return;
  // Both buffers have the same fixed size, so the whole of it is copied without measuring the
  // text.
  std::wmemcpy(m_str, other.m_str, kCapacity);
  m_str[kCapacity - 1] = 0;
}

void CComBSTR::Assign(const void* text, int n) {
  // The old text goes first, so `text` must not point into this string's own buffer.
  m_str[0] = 0;
  Append(text, n);
}

void CComBSTR::Append(const void* text, int n) {
  if (!text || n <= 0) return;
  // Despite the void pointer, the data must be wide characters, and `n` counts characters, not
  // bytes. Copying ends at `n`, at a zero character or when the buffer is full, whichever comes
  // first.
  const auto* w = static_cast<const wchar_t*>(text);
  std::size_t cur = std::wcslen(m_str);
  int i = 0;
  while (i < n && w[i] && cur + 1 < static_cast<std::size_t>(kCapacity)) m_str[cur++] = w[i++];
  m_str[cur] = 0;
}
