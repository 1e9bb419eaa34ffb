// A small pool of worker threads shared by the per-pixel stages: a stage
// whose rows (or samples) are independent of each other hands a block of
// them out in slices, each slice worked on a thread of its own, and carries
// on once every slice is done. Every slice writes its own part of the
// output, so the result is the same bytes as one pass over the block.
//
// The calling thread works slices too; a call that another thread's slices
// keep busy never waits for those, only for its own. Small blocks are not
// split at all.
#pragma once

#include <cstddef>
#include <functional>

namespace vxrows {

// Calls `work(begin, end)` for consecutive slices covering [0, count), each
// at least `grain` long (the last may be shorter), some of them on the pool's
// threads, and returns when all of them have returned. `work` must only
// touch what its slice owns. With `count` below two grains it is one call on
// the caller's thread.
void ForSlices(std::size_t count, std::size_t grain, const std::function<void(std::size_t, std::size_t)>& work);

// How many threads (the caller's included) work one block at most.
int SliceThreads();

// Sets that number for the rest of the process (1 = every block on the
// caller's thread); the default is the processor count, at most 6.
void SetSliceThreads(int threads);

}  // namespace vxrows
