// Run loops and local message ports in the manner of the desktop platform's
// core services, for one process.
//
// Every thread has one run loop, made on first use. A run loop serves the
// sources added to it, each in one or more named modes, only while its own
// thread runs it. The one kind of source here is a message port's: requests
// sent to the port from any thread wait in the port's queue until the thread
// of a run loop that holds the port's source handles them, in the order they
// were sent.
//
// A message port is local (made with a callback and a name) or remote (a
// handle onto a local port, opened by that name). Names live in a table of
// this process only: nothing here opens a socket or any other endpoint
// visible outside the process.
//
// Objects are reference counted: every Create function returns one reference
// that the caller gives back with CFRelease. The last release of a local port
// invalidates it, which frees its name and ends the wait of every sender.
#pragma once

#include <cstdint>
#include <vector>

namespace vxplat {

using CFTimeInterval = double;  // seconds

struct RunLoop;
struct RunLoopSource;
struct MessagePort;
using CFRunLoopRef = RunLoop*;
using CFRunLoopSourceRef = RunLoopSource*;
using CFMessagePortRef = MessagePort*;

// The mode in which the engine's sources and waits run.
extern const char* const kCFRunLoopDefaultMode;

// Results of CFRunLoopRunInMode.
enum : std::int32_t {
  kCFRunLoopRunFinished = 1,       // the mode holds no source (after waiting out the time)
  kCFRunLoopRunStopped = 2,        // CFRunLoopStop
  kCFRunLoopRunTimedOut = 3,       // the time passed
  kCFRunLoopRunHandledSource = 4,  // one source handled, and the caller asked to return then
};

// Results of CFMessagePortSendRequest.
enum : std::int32_t {
  kCFMessagePortSuccess = 0,
  kCFMessagePortSendTimeout = -1,
  kCFMessagePortReceiveTimeout = -2,   // no reply in time; the request stays queued
  kCFMessagePortIsInvalid = -3,
  kCFMessagePortTransportError = -4,
  kCFMessagePortBecameInvalidError = -5,  // the port was invalidated while the sender waited
};

// ---- Run loops ---------------------------------------------------------------

// The calling thread's run loop (made on first use; it lives until the thread
// ends).
CFRunLoopRef CFRunLoopGetCurrent();

// Runs the calling thread's run loop in `mode` for at most `seconds`: handles
// the requests waiting at the mode's sources (lower order first) and waits for
// more. With `returnAfterSourceHandled` it returns after the first request it
// handled. A mode without sources still waits out its time (or a stop) before
// answering kCFRunLoopRunFinished, so a caller that loops on it never spins.
// Runs may nest (a callback may run the loop again).
std::int32_t CFRunLoopRunInMode(const char* mode, CFTimeInterval seconds, bool returnAfterSourceHandled);

// Makes the innermost run of the loop return kCFRunLoopRunStopped; when the
// loop is not running, its next run returns so at once. A run that ends for
// another reason after the stop (a handled source, its time) takes the stop
// with it. Any thread.
void CFRunLoopStop(CFRunLoopRef loop);
// Makes a waiting run look at its sources again. Any thread.
void CFRunLoopWakeUp(CFRunLoopRef loop);
// True while the loop's thread is inside CFRunLoopRunInMode.
bool CFRunLoopIsWaiting(CFRunLoopRef loop);

// Adds a source to a mode of the loop (the loop keeps a reference); adding it
// twice to one mode changes nothing. Any thread.
void CFRunLoopAddSource(CFRunLoopRef loop, CFRunLoopSourceRef source, const char* mode);
void CFRunLoopRemoveSource(CFRunLoopRef loop, CFRunLoopSourceRef source, const char* mode);
bool CFRunLoopContainsSource(CFRunLoopRef loop, CFRunLoopSourceRef source, const char* mode);

// ---- Message ports -------------------------------------------------------------

struct CFMessagePortContext {
  std::int32_t version = 0;
  void* info = nullptr;
};

// Handles one request on the run loop's thread; the bytes returned go back to
// the sender when it asked for a reply.
using CFMessagePortCallBack = std::vector<std::uint8_t> (*)(CFMessagePortRef local, std::int32_t msgid,
                                                             const std::vector<std::uint8_t>& data, void* info);

// A local port under `name` (null name: an unnamed port, which no remote can
// open). When a valid local port of that name exists already it is returned
// (with a new reference) and *shouldFreeInfo is set, as the context was not
// taken. Null for a null callback.
CFMessagePortRef CFMessagePortCreateLocal(const char* name, CFMessagePortCallBack callback,
                                          const CFMessagePortContext* context, bool* shouldFreeInfo);
// A remote handle onto the valid local port of that name; null when none.
CFMessagePortRef CFMessagePortCreateRemote(const char* name);
// The run-loop source of a local port (it keeps a reference to the port);
// null for a remote or invalid port.
CFRunLoopSourceRef CFMessagePortCreateRunLoopSource(CFMessagePortRef local, std::int32_t order);

// Sends a request from any thread. With a reply mode and a receive time-out
// above 0 the sender waits until the request has been handled (returning the
// reply in *returnData when given) or the time-out passes; the request then
// stays queued and is handled whenever the port's run loop next runs. Without
// either it returns once the request is queued. When the calling thread's own
// run loop holds the port's source, the callback runs at once on this thread.
// The queue is unbounded, so the send time-out never expires.
std::int32_t CFMessagePortSendRequest(CFMessagePortRef remote, std::int32_t msgid,
                                      const std::vector<std::uint8_t>* data, CFTimeInterval sendTimeout,
                                      CFTimeInterval rcvTimeout, const char* replyMode,
                                      std::vector<std::uint8_t>* returnData);

// A local port: stops taking requests, frees its name, and ends every waiting
// send with kCFMessagePortBecameInvalidError. A remote handle: only the handle
// becomes unusable.
void CFMessagePortInvalidate(CFMessagePortRef port);
bool CFMessagePortIsValid(CFMessagePortRef port);
bool CFMessagePortIsRemote(CFMessagePortRef port);
// Requests waiting at the port (its local side), for diagnostics and tests.
std::size_t CFMessagePortPendingCount(CFMessagePortRef port);

// ---- References ----------------------------------------------------------------

void CFRetain(CFMessagePortRef port);
void CFRelease(CFMessagePortRef port);
void CFRetain(CFRunLoopSourceRef source);
void CFRelease(CFRunLoopSourceRef source);

}  // namespace vxplat
