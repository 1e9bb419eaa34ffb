/*
 * Helpers for saving images that keep no state of their own between calls. The name helpers build
 * on one another: GetCFURLRefFromBase splits the path, cuts the stem with RemoveExtension, fetches
 * the suffix with GetSuffixFromCFString and joins the pieces around the number. Pascal strings are
 * edited in place through their length byte, which caps them at 255 characters. The creating calls
 * pass errno through fromErrno, which picks one of the class's codes where one fits and otherwise
 * returns the negated errno; 0 means success.
 */
#include "VarnixExpress/macutil/UtilsCIP.h"

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "device/access/BundleLoader.h"
#include "platform/SystemServices.h"
#include "platform/TempRoot.h"

// Only whole pixels are touched: 8 bytes at 24 bits are two pixels plus two bytes left as they
// are. A second call on the same row undoes the first, so a row must be swapped once only.
void UtilsCIP::SwapRGB(unsigned char* buf, long bytes, long bitsPerPixel) {
  if (!buf || bytes <= 0) return;
  if (bitsPerPixel == 24) {
    for (long p = 0; p < bytes / 3; ++p) std::swap(buf[p * 3], buf[p * 3 + 2]);
  } else if (bitsPerPixel == 48) {
    for (long p = 0; p < bytes / 6; ++p) {
      // Both bytes of a sample move together and keep their order, so the byte order within each
      // 16-bit sample does not change.
      std::swap(buf[p * 6], buf[p * 6 + 4]);
      std::swap(buf[p * 6 + 1], buf[p * 6 + 5]);
    }
  }
}

void UtilsCIP::PStrCpy(unsigned char* dst, unsigned char const* src) {
  if (!dst || !src) return;
  // The + 1 takes the length byte along, so dst must have room for src[0] + 1 bytes.
  std::memmove(dst, src, static_cast<std::size_t>(src[0]) + 1);
}

unsigned char* UtilsCIP::PStrCat(unsigned char* dst, unsigned char const* src, short size) {
  if (!dst || !src || size < 1) return dst;
  const int have = dst[0];
  // One byte of size is the length byte. With size 10 and 6 characters present, room is 3, so a
  // 5-character src adds 3 and the new length is 9.
  const int room = size - 1 - have;
  if (room <= 0) return dst;
  const int n = src[0] < room ? src[0] : room;
  std::memmove(dst + 1 + have, src + 1, static_cast<std::size_t>(n));
  dst[0] = static_cast<unsigned char>(have + n);
  return dst;
}

namespace {
// Index (1-based, in the Pascal string) of the last '.', or 0.
int lastDot(const unsigned char* name) {
  for (int i = name[0]; i >= 1; --i)
    if (name[i] == '.') return i;
  return 0;
}
}  // namespace

void UtilsCIP::StripNameAfterDot(unsigned char* name) {
  if (!name) return;
  const int dot = lastDot(name);
  // For "scan.bmp" the dot is at 5 and the length becomes 4. Only the length byte changes; the old
  // characters stay behind it. A name whose only dot comes first becomes empty.
  if (dot > 0) name[0] = static_cast<unsigned char>(dot - 1);
}

char* UtilsCIP::RemoveExtensionCString(char* s) {
  if (!s) return s;
  const char* dot = std::strrchr(s, '.');
  if (!dot) return s;
  const long pos = dot - s;
  const long len = static_cast<long>(std::strlen(s));
  // In "photo.gz" the dot is at 5 of 8, and 5 <= 8 - 3, so it is cut to "photo". In "photo.c" the
  // limit is 4, so the name stays whole.
  if (pos >= 1 && pos <= len - 3) s[pos] = '\0';
  return s;
}

namespace {
// Names are converted into a 255-byte C buffer: at most 254 bytes, no NUL.
bool fitsNameBuffer(const std::string& name) { return name.size() <= 254 && name.find('\0') == std::string::npos; }
}  // namespace

bool UtilsCIP::GetSuffixFromCFString(const std::string& name, std::string& out) {
  // Cleared before name is read, so out must not be the same string as name.
  out.clear();
  if (!fitsNameBuffer(name)) return false;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  out = name.substr(dot);
  return true;
}

bool UtilsCIP::GetSuffix(const unsigned char* name, char* out) {
  if (!name || !out) return false;
  const int dot = lastDot(name);
  if (dot == 0) return false;
  // The dot belongs to the suffix: "a.bmp" has its dot at 2 and length 5, so 4 bytes are copied. A
  // 255-character name that starts with its only dot gives 255 bytes plus the NUL, which is why
  // out needs 256.
  const int n = name[0] - dot + 1;
  std::memcpy(out, name + dot, static_cast<std::size_t>(n));
  out[n] = '\0';
  return true;
}

std::optional<std::string> UtilsCIP::RemoveExtension(const std::string& name) {
  if (!fitsNameBuffer(name)) return std::nullopt;
  char buf[255];
  std::memcpy(buf, name.c_str(), name.size() + 1);
  return std::string(RemoveExtensionCString(buf));
}

void UtilsCIP::RemoveDotApp(unsigned char* name) {
  if (!name) return;
  const int dot = lastDot(name);
  if (dot == 0 || name[0] - dot < 3) return;
  if (name[dot + 1] == 'a' && name[dot + 2] == 'p' && name[dot + 3] == 'p')
    name[0] = static_cast<unsigned char>(dot - 1);
}

void UtilsCIP::PStrShiftLeft(unsigned char* s, std::int32_t n) {
  if (!s || n <= 0 || n > s[0]) return;
  // Shifting "abcde" by 2 moves 3 characters down and leaves "cde". A shift by the full length
  // moves nothing and leaves an empty string.
  std::memmove(s + 1, s + 1 + n, static_cast<std::size_t>(s[0] - n));
  s[0] = static_cast<unsigned char>(s[0] - n);
}

unsigned char* UtilsCIP::C2Pstr(char* s) {
  auto* p = reinterpret_cast<unsigned char*>(s);
  if (!s) return p;
  std::size_t n = std::strlen(s);
  if (n > 255) n = 255;
  // The characters slide up over the old NUL, so the result needs no more room than the C string
  // had. The length is taken first because this move destroys the terminator.
  std::memmove(p + 1, p, n);
  p[0] = static_cast<unsigned char>(n);
  return p;
}

char* UtilsCIP::P2Cstr(unsigned char* s) {
  auto* c = reinterpret_cast<char*>(s);
  if (!s) return c;
  const std::size_t n = s[0];
  // Moving the characters down frees the last byte for the NUL. A NUL already among the characters
  // would end the C string early.
  std::memmove(s, s + 1, n);
  s[n] = '\0';
  return c;
}

// ---- Four-character codes, system version and numbers -----------------------

std::uint32_t UtilsCIP::FourCharCodeToOSType(const std::string& s) {
  if (s.size() != 4) return 0;
  std::uint32_t code = 0;
  // The loop variable is unsigned so that a byte of 0x80 or more is not sign-extended over the
  // bytes already gathered.
  for (unsigned char c : s) code = (code << 8) | c;
  return code;
}

std::string UtilsCIP::OsTypeToFourCharCode(std::uint32_t code) {
  if (code == 0) return {};
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((code >> (24 - 8 * i)) & 0xFFu);
  return s;
}

namespace {
// The version tests compare this number directly: 0x1039 passes IsOSX, JaguarOrGreater and
// PantherOrGreater but not TigerOrGreater, and makes NotPanther false. If Gestalt leaves v at 0,
// the first four are false and NotPanther is true.
std::int32_t systemVersion() {
  std::int32_t v = 0;
  vxplat::Gestalt(vxplat::gestaltSystemVersion, &v);
  return v;
}
}  // namespace

bool UtilsCIP::IsOSX() { return systemVersion() > 0x999; }
bool UtilsCIP::JaguarOrGreater() { return systemVersion() > 0x101F; }
bool UtilsCIP::PantherOrGreater() { return systemVersion() > 0x102F; }
bool UtilsCIP::TigerOrGreater() { return systemVersion() > 0x103F; }
bool UtilsCIP::NotPanther() {
  const std::int32_t v = systemVersion();
  return v < 0x1030 || v > 0x103F;
}

double UtilsCIP::FormatDouble(double x, std::int32_t places) {
  double scale = 1.0;
  for (std::int32_t i = 0; i < places; ++i) scale *= 10.0;
  const double scaled = x * scale;
  // A huge x can overflow once scaled, as 1e308 does with 2 places; returning x avoids handing
  // back infinity.
  if (!std::isfinite(scaled)) return x;
  // With 2 places, 2.679 becomes 267.9, then 267, then 2.67; -2.679 gives -2.67.
  return std::trunc(scaled) / scale;
}

bool UtilsCIP::FixDecimalToCString(char* out, double x, std::int32_t places, std::size_t outSize) {
  if (!out || outSize == 0) return false;
  out[0] = '\0';
  const char* format = places <= 0 ? "%10.0f" : places == 1 ? "%10.1f" : "%10.2f";
  char buf[512];
  const int n = std::snprintf(buf, sizeof buf, format, x);
  if (n < 0 || static_cast<std::size_t>(n) >= sizeof buf) return false;
  // The format pads to ten columns: 3.14159 with 2 places is written as six spaces and "3.14". The
  // padding is skipped before the length is measured, so an out of 5 bytes is enough.
  const char* text = buf;
  while (*text == ' ') ++text;
  const std::size_t len = std::strlen(text);
  if (len >= outSize) return false;
  std::memcpy(out, text, len + 1);
  ReplaceDecimal(out);
  return true;
}

void UtilsCIP::ReplaceDecimal(char* s) {
  if (!s) return;
  // Text printed under a locale with a comma already holds ',' and no '.', so it passes through
  // unchanged.
  char* dot = std::strchr(s, '.');
  if (!dot) return;
  const std::lconv* lc = std::localeconv();
  const char sep = lc && lc->decimal_point && lc->decimal_point[0] ? lc->decimal_point[0] : '.';
  *dot = sep;
}

// ---- Files and the photo-export bundle --------------------------------------

namespace {
bool hasFileName(const char* path) {
  if (!path || !*path) return false;
  const std::string p(path);
  return p.back() != '/';
}
// ENOTDIR counts as a bad path too, since it means that a parent in the path is not a folder.
int fromErrno(int e) {
  if (e == EEXIST) return UtilsCIP::kDuplicateName;
  if (e == ENOENT || e == ENOTDIR) return UtilsCIP::kBadPath;
  return -e;
}
}  // namespace

int UtilsCIP::CreateFileAtPath(const char* path) {
  if (!hasFileName(path)) return kBadPath;
  // O_EXCL makes the existence test and the creation one step, so an existing file is not opened
  // or truncated. Only an empty file is wanted, so the descriptor is closed at once.
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return fromErrno(errno);
  ::close(fd);
  return 0;
}

namespace {
// Splits a path into its folder (with its trailing '/', empty for a name
// alone) and its last component, trailing slashes ignored. False when there
// is no component (an empty path or the root).
bool splitPath(const std::string& path, std::string* folder, std::string* name) {
  std::size_t end = path.size();
  while (end > 0 && path[end - 1] == '/') --end;
  if (end == 0) return false;
  // The search starts inside the last component, so trailing slashes are not found: "/a/b//" has
  // end 4 and slash 2, giving the folder "/a/" and the name "b".
  const std::size_t slash = path.rfind('/', end - 1);
  const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  if (folder) *folder = path.substr(0, start);
  if (name) *name = path.substr(start, end - start);
  return true;
}

bool isFolder(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Whether the owner-write bit is clear; `missing` is the answer when the
// mode cannot be read.
bool ownerWriteClear(const std::string& path, bool missing) {
  struct stat st{};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return missing;
  // Only the mode bit counts; a read-only mount or a folder owned by another user is not noticed
  // here.
  return (st.st_mode & S_IWUSR) == 0;
}
}  // namespace

int UtilsCIP::CreateFileUsingCFURL(FSRef* out, const std::string& url, std::uint32_t, std::uint32_t) {
  const int r = CreateFileAtPath(url.c_str());
  if (r == 0 && out) out->path = url;
  return r;
}

int UtilsCIP::CreateFolderUsingCFURL(FSRef* out, const std::string& folder, const std::string& name) {
  if (folder.empty() || !isFolder(folder)) return kBadPath;
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.find('\0') != std::string::npos)
    return kBadName;
  const std::string path = folder.back() == '/' ? folder + name : folder + "/" + name;
  if (::mkdir(path.c_str(), 0777) != 0) {
    const int e = errno;
    if (e == EEXIST) {
      // The name may belong to something other than a folder. Then out gets an empty path, though
      // the answer is still kDuplicateName.
      if (out) out->path = isFolder(path) ? path : std::string();
      return kDuplicateName;
    }
    return fromErrno(e);
  }
  if (out) out->path = path;
  return 0;
}

void UtilsCIP::GetRawFileURL(std::string* out) {
  // The name is appended without a separator, so the root has to end in '/' for the file to lie
  // inside it.
  if (out) *out = vxplat::TempRoot() + "RawFile.raw";
}

bool UtilsCIP::ValidFile(const std::string& spec) {
  struct stat st{};
  return !spec.empty() && ::stat(spec.c_str(), &st) == 0;
}

bool UtilsCIP::GetFSSpecFromFSRef(const FSRef& ref, std::string& out) {
  // Set before the test, so out holds the path even when the answer is false.
  out = ref.path;
  return ValidFile(out);
}

bool UtilsCIP::IsFolderReadOnly(const FSRef& folder) { return ownerWriteClear(folder.path, true); }

bool UtilsCIP::IsFolderReadOnly(const std::string& url) { return ownerWriteClear(url, false); }

int UtilsCIP::LaunchFolderFromFileURLRef(const std::string& fileUrl) {
  std::string folder;
  if (!splitPath(fileUrl, &folder, nullptr)) return kBadPath;
  // A bare file name has an empty folder part, which stands for the current directory; stat needs
  // that spelled out.
  if (folder.empty()) folder = ".";
  return isFolder(folder) ? 0 : kFileNotFound;
}

void UtilsCIP::UpdateFolderFromFileURLRef(const std::string&) {}

int UtilsCIP::GetActiveDir(std::string* out) {
  if (!out) return kFileNotFound;
  out->clear();
  char buf[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf);
  // readlink adds no NUL and cuts a long target silently, so a completely filled buffer is treated
  // as a failure.
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buf) return kFileNotFound;
  out->assign(buf, static_cast<std::size_t>(n));
  return 0;
}

bool UtilsCIP::GetDisplayNameCF(const std::string& file, std::string* out) {
  if (!ValidFile(file)) return false;
  std::string name;
  if (!splitPath(file, nullptr, &name)) name = "/";  // the root
  if (out) *out = name;
  return true;
}

bool UtilsCIP::GetDisplayName(const std::string& file, unsigned char* out) {
  std::string name;
  if (!GetDisplayNameCF(file, &name)) return false;
  if (!out) return true;
  const std::size_t n = name.size() < 255 ? name.size() : 255;
  out[0] = static_cast<unsigned char>(n);
  std::memcpy(out + 1, name.data(), n);
  // The .app ending is looked for after the cut to 255 bytes. "Viewer.app" goes from length 10 to
  // 6.
  RemoveDotApp(out);
  return true;
}

std::optional<std::string> UtilsCIP::GetCFURLRefFromBase(const std::string& url, std::int32_t n) {
  if (n == 0) return url;
  if (n < 0) return std::nullopt;
  std::string folder, name;
  if (!splitPath(url, &folder, &name)) return std::nullopt;
  const std::optional<std::string> stem = RemoveExtension(name);
  if (!stem) return std::nullopt;
  std::string suffix;
  // The result can be ignored: without a '.' the suffix stays empty, and "scan" with n = 3 becomes
  // "scan03".
  GetSuffixFromCFString(name, suffix);
  char number[16];
  // Two digits are a minimum: 7 gives "07" and 120 gives "120". The largest n has ten digits, so
  // 16 bytes are enough.
  std::snprintf(number, sizeof number, "%02d", static_cast<int>(n));
  return folder + *stem + number + suffix;
}

void UtilsCIP::GetFSSpecFromBase(std::string& out, const std::string& base, std::int32_t n) {
  if (n < 1) {
    out = base;
    return;
  }
  out = GetCFURLRefFromBase(base, n).value_or(std::string());
}

int UtilsCIP::CreateFolderAtPath(const char* path) {
  if (!path || !*path) return kBadPath;
  if (::mkdir(path, 0777) != 0) return fromErrno(errno);
  return 0;
}

int UtilsCIP::DeleteFileAtPath(const char* path) {
  if (!path || !*path) return kFileNotFound;
  if (::unlink(path) != 0) return errno == ENOENT ? kFileNotFound : -errno;
  return 0;
}

int UtilsCIP::SendToIPhoto(const char* path, long flags) {
  const std::string bundle = vxdev::FindBundle("zq2ipho.bundle");
  if (bundle.empty()) return -1;
  vxdev::LoadedBundle loaded;
  if (!loaded.Load(bundle)) return 0;
  using Submit = short (*)(long, const char*, long);
  // The compiler cannot check this cast, so Submit must match the bundle entry's real signature.
  auto submit = reinterpret_cast<Submit>(loaded.Symbol("submit2"));
  if (!submit) return 0;
  // The call must come before Unload, since submit points into the bundle's code and cannot be
  // used afterwards.
  const short r = submit(0, path, flags);
  loaded.Unload();
  return r;
}
