#include "VarnixExpress/macutil/UtilsCIP.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "device/access/BundleLoader.h"

void UtilsCIP::SwapRGB(unsigned char* buf, long bytes, long bitsPerPixel) {
  if (!buf || bytes <= 0) return;
  if (bitsPerPixel == 24) {
    for (long p = 0; p < bytes / 3; ++p) std::swap(buf[p * 3], buf[p * 3 + 2]);
  } else if (bitsPerPixel == 48) {
    for (long p = 0; p < bytes / 6; ++p) {
      std::swap(buf[p * 6], buf[p * 6 + 4]);
      std::swap(buf[p * 6 + 1], buf[p * 6 + 5]);
    }
  }
}

void UtilsCIP::PStrCpy(unsigned char* dst, unsigned char const* src) {
  if (!dst || !src) return;
  std::memmove(dst, src, static_cast<std::size_t>(src[0]) + 1);
}

unsigned char* UtilsCIP::PStrCat(unsigned char* dst, unsigned char const* src, short size) {
  if (!dst || !src || size < 1) return dst;
  const int have = dst[0];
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
  if (dot > 0) name[0] = static_cast<unsigned char>(dot - 1);
}

char* UtilsCIP::RemoveExtensionCString(char* s) {
  if (!s) return s;
  const char* dot = std::strrchr(s, '.');
  if (!dot) return s;
  const long pos = dot - s;
  const long len = static_cast<long>(std::strlen(s));
  if (pos >= 1 && pos <= len - 3) s[pos] = '\0';
  return s;
}

void UtilsCIP::RemoveDotApp(unsigned char* name) {
  if (!name) return;
  const int dot = lastDot(name);
  if (dot == 0 || name[0] - dot < 3) return;
  if (name[dot + 1] == 'a' && name[dot + 2] == 'p' && name[dot + 3] == 'p') name[0] = static_cast<unsigned char>(dot - 1);
}

// ---- Files and the photo-export bundle --------------------------------------

namespace {
bool hasFileName(const char* path) {
  if (!path || !*path) return false;
  const std::string p(path);
  return p.back() != '/';
}
int fromErrno(int e) {
  if (e == EEXIST) return UtilsCIP::kDuplicateName;
  if (e == ENOENT || e == ENOTDIR) return UtilsCIP::kBadPath;
  return -e;
}
}  // namespace

int UtilsCIP::CreateFileAtPath(const char* path) {
  if (!hasFileName(path)) return kBadPath;
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return fromErrno(errno);
  ::close(fd);
  return 0;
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
  auto submit = reinterpret_cast<Submit>(loaded.Symbol("submit2"));
  if (!submit) return 0;
  const short r = submit(0, path, flags);
  loaded.Unload();
  return r;
}
