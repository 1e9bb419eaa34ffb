// Relocatable memory blocks in the manner of the Memory Manager: a handle
// is a pointer to the block's address. Blocks here never move, so locking
// only counts.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vxplat {

using Ptr = char*;
using Handle = char**;
using Size = std::size_t;

// A new block of `size` bytes, cleared; null when memory is short.
Handle NewHandle(Size size);
void DisposeHandle(Handle h);
void HLock(Handle h);
void HUnlock(Handle h);
// Size of the block, 0 for a null handle.
Size GetHandleSize(Handle h);
// The handle whose block starts at `p` (an address a handle gave out), or null.
Handle RecoverHandle(const void* p);
// The lock count (for tests and diagnostics).
int HandleLockCount(Handle h);

}  // namespace vxplat
