/*
 * Hands out part numbers under the lock but drops it around the work, so threads overlap; whoever
 * finishes last wakes the waiters.
 */
#include "VarnixExpress/foundation/OnceInParts.h"

namespace vxfound {

void OnceInParts::run(const std::function<void(int part)>& work) {
  std::unique_lock<std::mutex> lock(m_lock);
  while (m_next < m_parts) {
    const int part = m_next++;
    lock.unlock();
    work(part);
    lock.lock();
    if (++m_done == m_parts) m_allDone.notify_all();
  }
  m_allDone.wait(lock, [this] { return m_done == m_parts; });
}

}  // namespace vxfound
