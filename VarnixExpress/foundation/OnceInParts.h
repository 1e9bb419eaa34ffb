// Work done once, in parts that any number of threads share.
//
// A process-wide table is filled by whoever asks for it first; when several
// threads ask at once (a warm-up's threads and a pipe being made), each takes
// parts nobody has taken yet, so the table is ready sooner than one thread
// alone would make it. A thread that finds every part taken waits until the
// last one is done, and wakes when it is. No part is done twice.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>

namespace vxfound {

class OnceInParts {
 public:
  explicit OnceInParts(int parts) : m_parts(parts > 0 ? parts : 1) {}
  OnceInParts(const OnceInParts&) = delete;
  OnceInParts& operator=(const OnceInParts&) = delete;

  // Does work(part) for every part not yet taken, then waits until all
  // parts are done (by this or other threads). Returns at once afterwards.
  // work must not throw.
  void run(const std::function<void(int part)>& work);

  int parts() const { return m_parts; }

 private:
  const int m_parts;
  std::mutex m_lock;
  std::condition_variable m_allDone;
  int m_next = 0;  // the next part nobody has taken
  int m_done = 0;  // parts finished
};

}  // namespace vxfound
