// Round trip of one request through the callback port: a worker sends a
// message id and waits until the main thread's run loop, idle until then,
// has handled it. Every preview band and progress notice of the engine takes
// this road, so its latency bounds how fast bands reach the host.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "platform/RunLoop.h"

namespace {

using namespace vxplat;

std::vector<std::uint8_t> handle(CFMessagePortRef, std::int32_t, const std::vector<std::uint8_t>&, void* info) {
  static_cast<std::atomic<long>*>(info)->fetch_add(1, std::memory_order_relaxed);
  return {};
}

// The host's main thread: a port in its run loop, run in one-second slices.
class IdleMainLoop {
 public:
  IdleMainLoop() : m_name("VARNIXEXPRESSCALLBACK.bench." + std::to_string(::getpid())) {
    m_thread = std::thread([this] {
      CFMessagePortContext ctx;
      ctx.info = &m_handled;
      CFMessagePortRef local = CFMessagePortCreateLocal(m_name.c_str(), handle, &ctx, nullptr);
      CFRunLoopSourceRef src = CFMessagePortCreateRunLoopSource(local, 0);
      CFRunLoopAddSource(CFRunLoopGetCurrent(), src, kCFRunLoopDefaultMode);
      CFRelease(local);
      m_loop.store(CFRunLoopGetCurrent());
      while (!m_quit.load()) CFRunLoopRunInMode(kCFRunLoopDefaultMode, 1.0, true);
      CFRunLoopRemoveSource(CFRunLoopGetCurrent(), src, kCFRunLoopDefaultMode);
      CFRelease(src);
    });
    while (!m_loop.load()) std::this_thread::yield();
  }
  ~IdleMainLoop() {
    m_quit.store(true);
    CFRunLoopStop(m_loop.load());
    m_thread.join();
  }
  const char* name() const { return m_name.c_str(); }

 private:
  std::string m_name;
  std::atomic<long> m_handled{0};
  std::atomic<bool> m_quit{false};
  std::atomic<CFRunLoopRef> m_loop{nullptr};
  std::thread m_thread;
};

void setPercentiles(benchmark::State& state, std::vector<double>& samples) {
  if (samples.empty()) return;
  std::sort(samples.begin(), samples.end());
  auto at = [&](double q) { return samples[static_cast<std::size_t>(q * static_cast<double>(samples.size() - 1))]; };
  state.counters["p50_us"] = at(0.50);
  state.counters["p99_us"] = at(0.99);
  state.counters["max_us"] = samples.back();
}

void BM_CallbackPortRoundTrip(benchmark::State& state) {
  IdleMainLoop host;
  CFMessagePortRef remote = CFMessagePortCreateRemote(host.name());
  const std::vector<std::uint8_t> band(static_cast<std::size_t>(state.range(0)), 0x80);
  std::vector<double> samples;
  samples.reserve(1 << 20);
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const std::int32_t r = CFMessagePortSendRequest(remote, 20000, band.empty() ? nullptr : &band, 0.0, 20.0,
                                                    kCFRunLoopDefaultMode, nullptr);
    const auto t1 = std::chrono::steady_clock::now();
    if (r != kCFMessagePortSuccess) {
      state.SkipWithError("send failed");
      break;
    }
    samples.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
  }
  setPercentiles(state, samples);
  CFRelease(remote);
}
// No data (as the engine sends), and a 4096-byte block for comparison.
BENCHMARK(BM_CallbackPortRoundTrip)->Arg(0)->Arg(4096)->UseRealTime();

}  // namespace
