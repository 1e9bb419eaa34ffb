// Runs a block of test code with a chosen number of threads sharing out the
// per-pixel stages' blocks, and puts the old number back afterwards.
#pragma once

#include "VarnixExpress/foundation/RowWorkers.h"

namespace vxtest {

class SliceThreadsFor {
 public:
  explicit SliceThreadsFor(int threads) : m_old(vxrows::SliceThreads()) { vxrows::SetSliceThreads(threads); }
  ~SliceThreadsFor() { vxrows::SetSliceThreads(m_old); }
  SliceThreadsFor(const SliceThreadsFor&) = delete;
  SliceThreadsFor& operator=(const SliceThreadsFor&) = delete;

 private:
  int m_old;
};

}  // namespace vxtest
