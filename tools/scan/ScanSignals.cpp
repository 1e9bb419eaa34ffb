#include "tools/scan/ScanSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include "platform/RunLoop.h"

namespace vxscan {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGXFSZ, SIGPIPE};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];
// The message port on the main thread's run loop that hears of a signal.
constexpr char kPortName[] = "varnix-scan.signal-cancel";
constexpr std::int32_t kCancelRequest = 1;

static_assert(std::atomic<int>::is_always_lock_free, "the handler needs a lock-free flag");
std::atomic<int> g_caught{0};
int g_pipe[2] = {-1, -1};
struct sigaction g_previous[kSignalCount];
bool g_installed[kSignalCount] = {};
std::thread g_watcher;

// Notes the first signal and wakes the watcher; nothing else (async-signal-
// safe calls only).
void onSignal(int signal) {
  const int saved = errno;
  int none = 0;
  g_caught.compare_exchange_strong(none, signal);
  const unsigned char byte = static_cast<unsigned char>(signal);
  [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
  errno = saved;
}

// Passes every signal on to the main thread's port, when there is one; a
// zero byte ends the thread.
void watch() {
  for (;;) {
    unsigned char byte = 0;
    const ssize_t n = ::read(g_pipe[0], &byte, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || byte == 0) return;
    if (vxplat::CFMessagePortRef remote = vxplat::CFMessagePortCreateRemote(kPortName)) {
      vxplat::CFMessagePortSendRequest(remote, kCancelRequest, nullptr, 0, 0, nullptr, nullptr);
      vxplat::CFRelease(remote);
    }
  }
}

}  // namespace

ScanSignals::ScanSignals() {
  if (::pipe2(g_pipe, O_CLOEXEC) != 0) return;
  // The handler never waits on a full pipe: one byte per signal is plenty.
  ::fcntl(g_pipe[1], F_SETFL, O_NONBLOCK);
  g_watcher = std::thread(watch);
  for (int i = 0; i < kSignalCount; ++i) {
    struct sigaction now;
    if (::sigaction(kSignals[i], nullptr, &now) != 0 || now.sa_handler == SIG_IGN) continue;
    struct sigaction act {};
    act.sa_handler = onSignal;
    sigemptyset(&act.sa_mask);
    // Interrupted calls go on; an impatient second signal of the keyboard
    // or the session ends the process (a file too large, or a pipe whose
    // reader went away, comes again with every write while the job
    // unwinds, so it keeps its handler: the writes fail instead).
    const bool repeats = kSignals[i] == SIGXFSZ || kSignals[i] == SIGPIPE;
    act.sa_flags = SA_RESTART | (repeats ? 0 : SA_RESETHAND);
    g_installed[i] = ::sigaction(kSignals[i], &act, &g_previous[i]) == 0;
  }
}

ScanSignals::~ScanSignals() {
  for (int i = 0; i < kSignalCount; ++i)
    if (g_installed[i]) ::sigaction(kSignals[i], &g_previous[i], nullptr), g_installed[i] = false;
  if (g_watcher.joinable()) {
    const unsigned char end = 0;
    while (::write(g_pipe[1], &end, 1) < 0 && errno == EINTR) {
    }
    g_watcher.join();
  }
  for (int& fd : g_pipe)
    if (fd >= 0) ::close(fd), fd = -1;
}

int CaughtSignal() { return g_caught.load(); }

const char* SignalName(int signal) {
  switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    case SIGXFSZ: return "SIGXFSZ (a file passed the file size limit, ulimit -f)";
    case SIGPIPE: return "SIGPIPE (the reader of a pipe it wrote to went away)";
    default: return "a signal";
  }
}

struct CancelOnSignal::Port {
  std::function<void()> cancel;
  bool done = false;
  vxplat::CFMessagePortRef local = nullptr;
  vxplat::CFRunLoopSourceRef source = nullptr;
  vxplat::CFRunLoopRef loop = nullptr;

  static std::vector<std::uint8_t> received(vxplat::CFMessagePortRef, std::int32_t, const std::vector<std::uint8_t>&,
                                            void* info) {
    auto* self = static_cast<Port*>(info);
    // Once: the cancel itself runs the loop, and signals may come again.
    if (!self->done) {
      self->done = true;
      self->cancel();
    }
    return {};
  }
};

CancelOnSignal::CancelOnSignal(std::function<void()> cancel) : m_port(new Port) {
  m_port->cancel = std::move(cancel);
  vxplat::CFMessagePortContext context;
  context.info = m_port;
  bool shared = false;
  m_port->local = vxplat::CFMessagePortCreateLocal(kPortName, &Port::received, &context, &shared);
  if (m_port->local && shared) {
    // Another one is alive: this one stays out of the way.
    vxplat::CFRelease(m_port->local);
    m_port->local = nullptr;
  }
  if (!m_port->local) return;
  m_port->source = vxplat::CFMessagePortCreateRunLoopSource(m_port->local, 0);
  m_port->loop = vxplat::CFRunLoopGetCurrent();
  if (m_port->source) vxplat::CFRunLoopAddSource(m_port->loop, m_port->source, vxplat::kCFRunLoopDefaultMode);
}

CancelOnSignal::~CancelOnSignal() {
  if (m_port->source) {
    vxplat::CFRunLoopRemoveSource(m_port->loop, m_port->source, vxplat::kCFRunLoopDefaultMode);
    vxplat::CFRelease(m_port->source);
  }
  if (m_port->local) {
    vxplat::CFMessagePortInvalidate(m_port->local);
    vxplat::CFRelease(m_port->local);
  }
  delete m_port;
}

}  // namespace vxscan
