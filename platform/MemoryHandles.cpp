#include "platform/MemoryHandles.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace vxplat {
namespace {

// The handle itself: the first member is the block's address, so a Handle
// (char**) points at it.
struct HandleRecord {
  char* address;
  Size size;
  int locks;
  std::uint32_t magic;
};
constexpr std::uint32_t kMagic = 0x484E444Cu;  // 'HNDL'

// Each block is preceded by a header holding its handle, so an address can
// be traced back to its handle.
constexpr std::size_t kHeader = 16;
static_assert(sizeof(HandleRecord*) <= kHeader);

HandleRecord* Record(Handle h) { return reinterpret_cast<HandleRecord*>(h); }

}  // namespace

Handle NewHandle(Size size) {
  if (size > (SIZE_MAX - kHeader)) return nullptr;
  auto* rec = new (std::nothrow) HandleRecord{nullptr, size, 0, kMagic};
  if (!rec) return nullptr;
  char* raw = static_cast<char*>(std::calloc(1, kHeader + size));
  if (!raw) {
    delete rec;
    return nullptr;
  }
  std::memcpy(raw, &rec, sizeof rec);
  rec->address = raw + kHeader;
  return &rec->address;
}

void DisposeHandle(Handle h) {
  if (!h) return;
  HandleRecord* rec = Record(h);
  if (rec->address) std::free(rec->address - kHeader);
  rec->magic = 0;
  delete rec;
}

void HLock(Handle h) {
  if (h) ++Record(h)->locks;
}

void HUnlock(Handle h) {
  if (h && Record(h)->locks > 0) --Record(h)->locks;
}

Size GetHandleSize(Handle h) { return h ? Record(h)->size : 0; }

Handle RecoverHandle(const void* p) {
  if (!p) return nullptr;
  HandleRecord* rec = nullptr;
  std::memcpy(&rec, static_cast<const char*>(p) - kHeader, sizeof rec);
  if (!rec || rec->magic != kMagic || rec->address != p) return nullptr;
  return &rec->address;
}

int HandleLockCount(Handle h) { return h ? Record(h)->locks : 0; }

}  // namespace vxplat
