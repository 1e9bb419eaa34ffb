#include "platform/RunLoop.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace vxplat {

const char* const kCFRunLoopDefaultMode = "kCFRunLoopDefaultMode";

namespace {

using Clock = std::chrono::steady_clock;

// Seconds as a deadline from now; very long and negative times are clamped.
Clock::time_point deadlineAfter(CFTimeInterval seconds) {
  if (!(seconds > 0)) seconds = 0;  // also NaN
  if (seconds > 1.0e7) seconds = 1.0e7;
  return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// One request on its way to a port's callback. The sender may stop waiting
// (time-out) while the request stays queued, so both sides share it.
struct Request {
  std::int32_t msgid = 0;
  std::vector<std::uint8_t> data;
  std::mutex mutex;
  std::condition_variable done;
  int state = 0;  // 0 waiting, 1 handled, 2 the port became invalid
  std::vector<std::uint8_t> reply;
};

void finish(const std::shared_ptr<Request>& req, int state, std::vector<std::uint8_t> reply) {
  {
    std::lock_guard<std::mutex> lock(req->mutex);
    req->state = state;
    req->reply = std::move(reply);
  }
  req->done.notify_all();
}

}  // namespace

struct PortCore;

struct MessagePort {
  std::atomic<int> refs{1};
  bool remote = false;
  std::atomic<bool> handleValid{true};  // a remote handle's own validity
  PortCore* owner = nullptr;            // the local face: the port it belongs to
  std::shared_ptr<PortCore> target;     // a remote handle: the port it opens
};

// The shared state of one local port. The local face lives inside it, so the
// face stays addressable while a run loop is still handling a request.
struct PortCore {
  MessagePort face;
  std::shared_ptr<PortCore> self;  // held while the face has references
  std::mutex mutex;
  bool valid = true;
  bool named = false;
  std::string name;
  CFMessagePortCallBack callback = nullptr;
  void* info = nullptr;
  std::deque<std::shared_ptr<Request>> pending;
  std::vector<std::weak_ptr<RunLoop>> loops;  // run loops holding the port's source
};

struct RunLoopSource {
  std::atomic<int> refs{1};
  std::int32_t order = 0;
  std::shared_ptr<PortCore> core;
};

struct RunLoop : std::enable_shared_from_this<RunLoop> {
  std::thread::id owner;
  std::mutex mutex;
  std::condition_variable wake;
  bool signalled = false;
  bool stopRequested = false;
  int depth = 0;
  struct Entry {
    std::string mode;
    RunLoopSource* source;
  };
  std::vector<Entry> entries;

  ~RunLoop() {
    std::vector<Entry> left;
    left.swap(entries);
    for (Entry& e : left) CFRelease(e.source);
  }
};

namespace {

// The process's table of port names. Never destroyed, so threads that end
// during exit still find it.
struct NameTable {
  std::mutex mutex;
  std::map<std::string, std::weak_ptr<PortCore>> ports;
};
NameTable& names() {
  static NameTable* table = new NameTable;
  return *table;
}

thread_local std::shared_ptr<RunLoop> tlLoop;

std::shared_ptr<RunLoop> currentLoop() {
  if (!tlLoop) {
    tlLoop = std::make_shared<RunLoop>();
    tlLoop->owner = std::this_thread::get_id();
  }
  return tlLoop;
}

void invalidateCore(PortCore* core) {
  std::deque<std::shared_ptr<Request>> waiting;
  {
    std::lock_guard<std::mutex> lock(core->mutex);
    if (!core->valid) return;
    core->valid = false;
    waiting.swap(core->pending);
  }
  if (core->named) {
    NameTable& t = names();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.ports.find(core->name);
    if (it != t.ports.end()) {
      auto held = it->second.lock();
      if (!held || held.get() == core) t.ports.erase(it);
    }
  }
  for (auto& req : waiting) finish(req, 2, {});
}

// Handles the oldest request waiting at the source; false when none waits.
bool handleOne(RunLoopSource* source) {
  std::shared_ptr<PortCore> core = source->core;
  std::shared_ptr<Request> req;
  {
    std::lock_guard<std::mutex> lock(core->mutex);
    if (!core->valid || core->pending.empty()) return false;
    req = core->pending.front();
    core->pending.pop_front();
  }
  std::vector<std::uint8_t> reply = core->callback(&core->face, req->msgid, req->data, core->info);
  finish(req, 1, std::move(reply));
  return true;
}

void signal(const std::shared_ptr<RunLoop>& loop) {
  {
    std::lock_guard<std::mutex> lock(loop->mutex);
    loop->signalled = true;
  }
  loop->wake.notify_all();
}

}  // namespace

// ---- Run loops ---------------------------------------------------------------

CFRunLoopRef CFRunLoopGetCurrent() { return currentLoop().get(); }

std::int32_t CFRunLoopRunInMode(const char* mode, CFTimeInterval seconds, bool returnAfterSourceHandled) {
  std::shared_ptr<RunLoop> loop = currentLoop();
  const std::string modeName = mode ? mode : "";
  const Clock::time_point deadline = deadlineAfter(seconds);
  {
    std::lock_guard<std::mutex> lock(loop->mutex);
    if (loop->stopRequested) {
      loop->stopRequested = false;
      return kCFRunLoopRunStopped;
    }
    ++loop->depth;
  }
  struct DepthGuard {
    RunLoop* loop;
    ~DepthGuard() {
      std::lock_guard<std::mutex> lock(loop->mutex);
      --loop->depth;
      // A stop made while this run went on was for this run, even when it
      // ended for another reason: it does not cut the next run short.
      loop->stopRequested = false;
    }
  } guard{loop.get()};

  for (;;) {
    std::vector<RunLoopSource*> sources;
    {
      std::lock_guard<std::mutex> lock(loop->mutex);
      if (loop->stopRequested) {
        loop->stopRequested = false;
        return kCFRunLoopRunStopped;
      }
      loop->signalled = false;
      for (const RunLoop::Entry& e : loop->entries) {
        if (e.mode != modeName) continue;
        CFRetain(e.source);
        sources.push_back(e.source);
      }
    }
    std::stable_sort(sources.begin(), sources.end(),
                     [](const RunLoopSource* a, const RunLoopSource* b) { return a->order < b->order; });
    bool handled = false;
    bool leave = false;
    for (RunLoopSource* s : sources) {
      if (leave) break;
      if (handleOne(s)) {
        handled = true;
        if (returnAfterSourceHandled) leave = true;
      }
    }
    const bool empty = sources.empty();
    for (RunLoopSource* s : sources) CFRelease(s);
    if (leave) return kCFRunLoopRunHandledSource;
    if (handled) {
      if (Clock::now() >= deadline) return kCFRunLoopRunTimedOut;
      continue;
    }
    std::unique_lock<std::mutex> lock(loop->mutex);
    loop->wake.wait_until(lock, deadline, [&] { return loop->signalled || loop->stopRequested; });
    if (loop->stopRequested) {
      loop->stopRequested = false;
      return kCFRunLoopRunStopped;
    }
    if (!loop->signalled) return empty ? kCFRunLoopRunFinished : kCFRunLoopRunTimedOut;
  }
}

void CFRunLoopStop(CFRunLoopRef loop) {
  if (!loop) return;
  {
    std::lock_guard<std::mutex> lock(loop->mutex);
    loop->stopRequested = true;
  }
  loop->wake.notify_all();
}

void CFRunLoopWakeUp(CFRunLoopRef loop) {
  if (!loop) return;
  {
    std::lock_guard<std::mutex> lock(loop->mutex);
    loop->signalled = true;
  }
  loop->wake.notify_all();
}

bool CFRunLoopIsWaiting(CFRunLoopRef loop) {
  if (!loop) return false;
  std::lock_guard<std::mutex> lock(loop->mutex);
  return loop->depth > 0;
}

void CFRunLoopAddSource(CFRunLoopRef loop, CFRunLoopSourceRef source, const char* mode) {
  if (!loop || !source || !mode) return;
  {
    std::lock_guard<std::mutex> lock(loop->mutex);
    for (const RunLoop::Entry& e : loop->entries)
      if (e.source == source && e.mode == mode) return;
    CFRetain(source);
    loop->entries.push_back({mode, source});
  }
  std::shared_ptr<RunLoop> shared = loop->shared_from_this();
  {
    std::lock_guard<std::mutex> lock(source->core->mutex);
    bool known = false;
    for (auto& w : source->core->loops)
      if (w.lock() == shared) known = true;
    if (!known) source->core->loops.push_back(shared);
  }
  signal(shared);  // requests may be waiting already
}

void CFRunLoopRemoveSource(CFRunLoopRef loop, CFRunLoopSourceRef source, const char* mode) {
  if (!loop || !source || !mode) return;
  bool removed = false;
  bool stillHeld = false;
  {
    std::lock_guard<std::mutex> lock(loop->mutex);
    for (auto it = loop->entries.begin(); it != loop->entries.end(); ++it) {
      if (it->source == source && it->mode == mode) {
        loop->entries.erase(it);
        removed = true;
        break;
      }
    }
    for (const RunLoop::Entry& e : loop->entries)
      if (e.source == source) stillHeld = true;
  }
  if (!removed) return;
  if (!stillHeld) {
    std::lock_guard<std::mutex> lock(source->core->mutex);
    auto& loops = source->core->loops;
    loops.erase(std::remove_if(loops.begin(), loops.end(),
                               [&](const std::weak_ptr<RunLoop>& w) {
                                 auto l = w.lock();
                                 return !l || l.get() == loop;
                               }),
                loops.end());
  }
  CFRelease(source);
}

bool CFRunLoopContainsSource(CFRunLoopRef loop, CFRunLoopSourceRef source, const char* mode) {
  if (!loop || !source || !mode) return false;
  std::lock_guard<std::mutex> lock(loop->mutex);
  for (const RunLoop::Entry& e : loop->entries)
    if (e.source == source && e.mode == mode) return true;
  return false;
}

// ---- Message ports -------------------------------------------------------------

CFMessagePortRef CFMessagePortCreateLocal(const char* name, CFMessagePortCallBack callback,
                                          const CFMessagePortContext* context, bool* shouldFreeInfo) {
  if (shouldFreeInfo) *shouldFreeInfo = true;
  if (!callback) return nullptr;
  auto core = std::make_shared<PortCore>();
  core->callback = callback;
  core->info = context ? context->info : nullptr;
  core->face.owner = core.get();
  if (name) {
    NameTable& t = names();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.ports.find(name);
    if (it != t.ports.end()) {
      if (auto existing = it->second.lock()) {
        std::lock_guard<std::mutex> plock(existing->mutex);
        if (existing->valid && existing->self) {
          existing->face.refs.fetch_add(1);
          return &existing->face;
        }
      }
    }
    core->named = true;
    core->name = name;
    t.ports[name] = core;
  }
  core->self = core;
  if (shouldFreeInfo) *shouldFreeInfo = false;
  return &core->face;
}

CFMessagePortRef CFMessagePortCreateRemote(const char* name) {
  if (!name) return nullptr;
  std::shared_ptr<PortCore> core;
  {
    NameTable& t = names();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.ports.find(name);
    if (it == t.ports.end()) return nullptr;
    core = it->second.lock();
  }
  if (!core) return nullptr;
  {
    std::lock_guard<std::mutex> lock(core->mutex);
    if (!core->valid) return nullptr;
  }
  auto* port = new MessagePort;
  port->remote = true;
  port->target = std::move(core);
  return port;
}

CFRunLoopSourceRef CFMessagePortCreateRunLoopSource(CFMessagePortRef local, std::int32_t order) {
  if (!local || local->remote || !local->owner) return nullptr;
  PortCore* core = local->owner;
  {
    std::lock_guard<std::mutex> lock(core->mutex);
    if (!core->valid) return nullptr;
  }
  auto* source = new RunLoopSource;
  source->order = order;
  source->core = core->self;
  CFRetain(local);  // the source keeps the port
  return source;
}

std::int32_t CFMessagePortSendRequest(CFMessagePortRef remote, std::int32_t msgid,
                                      const std::vector<std::uint8_t>* data, CFTimeInterval /*sendTimeout*/,
                                      CFTimeInterval rcvTimeout, const char* replyMode,
                                      std::vector<std::uint8_t>* returnData) {
  if (!remote || !remote->remote || !remote->handleValid.load()) return kCFMessagePortIsInvalid;
  std::shared_ptr<PortCore> core = remote->target;
  std::vector<std::shared_ptr<RunLoop>> loops;
  bool direct = false;
  auto req = std::make_shared<Request>();
  req->msgid = msgid;
  if (data) req->data = *data;
  {
    std::lock_guard<std::mutex> lock(core->mutex);
    if (!core->valid) return kCFMessagePortIsInvalid;
    for (auto& w : core->loops) {
      auto l = w.lock();
      if (!l) continue;
      if (tlLoop && l == tlLoop) direct = true;
      loops.push_back(std::move(l));
    }
    if (!direct) core->pending.push_back(req);
  }
  if (direct) {
    // The sender's own run loop serves the port: handle the request here.
    std::vector<std::uint8_t> reply = core->callback(&core->face, msgid, req->data, core->info);
    if (returnData) *returnData = std::move(reply);
    return kCFMessagePortSuccess;
  }
  for (auto& l : loops) signal(l);
  if (!replyMode || !(rcvTimeout > 0)) return kCFMessagePortSuccess;

  std::unique_lock<std::mutex> lock(req->mutex);
  req->done.wait_until(lock, deadlineAfter(rcvTimeout), [&] { return req->state != 0; });
  if (req->state == 1) {
    if (returnData) *returnData = std::move(req->reply);
    return kCFMessagePortSuccess;
  }
  if (req->state == 2) return kCFMessagePortBecameInvalidError;
  return kCFMessagePortReceiveTimeout;
}

void CFMessagePortInvalidate(CFMessagePortRef port) {
  if (!port) return;
  if (port->remote) {
    port->handleValid.store(false);
    return;
  }
  invalidateCore(port->owner);
}

bool CFMessagePortIsValid(CFMessagePortRef port) {
  if (!port) return false;
  PortCore* core = port->remote ? port->target.get() : port->owner;
  if (port->remote && !port->handleValid.load()) return false;
  std::lock_guard<std::mutex> lock(core->mutex);
  return core->valid;
}

bool CFMessagePortIsRemote(CFMessagePortRef port) { return port && port->remote; }

std::size_t CFMessagePortPendingCount(CFMessagePortRef port) {
  if (!port) return 0;
  PortCore* core = port->remote ? port->target.get() : port->owner;
  std::lock_guard<std::mutex> lock(core->mutex);
  return core->pending.size();
}

// ---- References ----------------------------------------------------------------

void CFRetain(CFMessagePortRef port) {
  if (port) port->refs.fetch_add(1);
}

void CFRelease(CFMessagePortRef port) {
  if (!port) return;
  if (port->refs.fetch_sub(1) != 1) return;
  if (port->remote) {
    delete port;
    return;
  }
  PortCore* core = port->owner;
  invalidateCore(core);
  // The last reference of the face: the core goes once no run loop is using it.
  std::shared_ptr<PortCore> keep;
  {
    std::lock_guard<std::mutex> lock(core->mutex);
    keep = std::move(core->self);
  }
}

void CFRetain(CFRunLoopSourceRef source) {
  if (source) source->refs.fetch_add(1);
}

void CFRelease(CFRunLoopSourceRef source) {
  if (!source) return;
  if (source->refs.fetch_sub(1) != 1) return;
  CFMessagePortRef face = &source->core->face;
  std::shared_ptr<PortCore> keep = source->core;
  delete source;
  CFRelease(face);
}

}  // namespace vxplat
