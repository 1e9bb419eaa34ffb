#include "VarnixExpress/foundation/RowWorkers.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace vxrows {

namespace {

constexpr int kMostThreads = 6;

// One block handed out: its slices are taken in order by whoever comes
// first, the caller included.
struct Batch {
  const std::function<void(std::size_t, std::size_t)>* work = nullptr;
  std::size_t count = 0;
  std::size_t length = 0;  // of every slice but the last
  std::size_t slices = 0;
  std::size_t taken = 0;   // under the pool's lock
  std::size_t done = 0;    // under the pool's lock
  std::exception_ptr failure;  // the first slice that threw, under the lock
  std::condition_variable finished;
};

class Pool {
 public:
  int threads() const { return m_threads.load(std::memory_order_relaxed); }
  void setThreads(int n) { m_threads.store(std::clamp(n, 1, 64), std::memory_order_relaxed); }

  void run(Batch& b) {
    std::unique_lock<std::mutex> lock(m_mutex);
    startWorkers(static_cast<int>(b.slices) - 1);
    m_queue.push_back(&b);
    const bool everyWorker = b.slices - 1 >= m_workers.size();
    lock.unlock();
    // One worker for each slice but the caller's; the rest sleep on. When
    // that is every worker, one wake-up call reaches them all.
    if (everyWorker) {
      m_wake.notify_all();
    } else {
      for (std::size_t i = 1; i < b.slices; ++i) m_wake.notify_one();
    }
    lock.lock();
    // The caller takes slices as well until none is left, then waits for
    // those that workers are still on.
    while (b.taken < b.slices) workSlice(b, lock);
    b.finished.wait(lock, [&b] { return b.done == b.slices; });
    if (b.failure) std::rethrow_exception(b.failure);
  }

 private:
  // Takes the batch's next slice and works it with the lock released; the
  // batch leaves the queue when its last slice is taken.
  void workSlice(Batch& b, std::unique_lock<std::mutex>& lock) {
    const std::size_t index = b.taken++;
    if (b.taken == b.slices) m_queue.erase(std::find(m_queue.begin(), m_queue.end(), &b));
    const std::size_t begin = index * b.length;
    const std::size_t end = std::min(b.count, begin + b.length);
    lock.unlock();
    std::exception_ptr failure;
    try {
      (*b.work)(begin, end);
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    if (failure && !b.failure) b.failure = failure;
    if (++b.done == b.slices) b.finished.notify_all();
  }

  void startWorkers(int wanted) {
    while (static_cast<int>(m_workers.size()) < wanted)
      m_workers.emplace_back([this] { serve(); });
  }

  void serve() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
      m_wake.wait(lock, [this] { return !m_queue.empty(); });
      workSlice(*m_queue.front(), lock);
    }
  }

  std::atomic<int> m_threads{std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, kMostThreads)};
  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<Batch*> m_queue;
  std::vector<std::thread> m_workers;  // under the lock; they live as long as the process
};

// Never destroyed: workers wait in it until the process ends, and a stage
// running while static objects are torn down still finds it.
Pool& pool() {
  static Pool* const p = new Pool;
  return *p;
}

}  // namespace

void ForSlices(std::size_t count, std::size_t grain, const std::function<void(std::size_t, std::size_t)>& work) {
  if (count == 0) return;
  grain = std::max<std::size_t>(grain, 1);
  const std::size_t most = static_cast<std::size_t>(pool().threads());
  const std::size_t slices = std::min(most, count / grain);
  if (slices < 2) {
    work(0, count);
    return;
  }
  Batch b;
  b.work = &work;
  b.count = count;
  b.length = (count + slices - 1) / slices;
  b.slices = (count + b.length - 1) / b.length;
  if (b.slices < 2) {
    work(0, count);
    return;
  }
  pool().run(b);
}

int SliceThreads() { return pool().threads(); }

void SetSliceThreads(int threads) { pool().setThreads(threads); }

}  // namespace vxrows
