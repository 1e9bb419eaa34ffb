// The scheduler of the engine: one worker thread (the pipe thread) and two
// queues of sequencers, a foreground queue for work the user waits for and a
// background queue for work that may wait. The pipe thread always runs the
// head of the foreground queue first, then the head of the background queue,
// calling the running sequencer's sequence() until it has finished, and
// reports progress, activity, cancels, errors and synchronisation on the bus.
//
// Two threads meet here: the scheduling thread (the host's main thread
// through the engine, or the pipe thread itself on an idle tick) and the pipe
// thread. One lock guards the queue heads, the links and the running
// pointer; the pipe thread calls sequence() without it, so work never blocks
// scheduling.
//
// Threads are never killed: the engine raises the cancel state to 4 (every
// strip checks it) before it stops the model; shutDown() clears the running
// flag, waits for the thread's end notice, logs when that takes longer than
// the wait, and keeps joining. The model is never destroyed while its thread
// lives.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "VarnixExpress/foundation/Collaboration.h"
#include "VarnixExpress/foundation/Portability.h"
#include "VarnixExpress/foundation/TimRect.h"
#include "VarnixExpress/sequencer/Tsequencer.h"
#include "platform/RunLoop.h"

class CImageModelBase : public cCollaborator {
 public:
  // Values of CM_ACTIVITY_STATE.
  enum : std::int32_t {
    kActivityIdle = 0,
    kActivityPreview = 2,
    kActivityFinalScan = 3,
    kActivityDocAnalysis = 4,
    kActivityRender = 6,
    kActivityConversion = 7,
  };
  static constexpr int kIdlePollMs = 100;
  static constexpr int kShutdownWaitMs = 2000;
  static constexpr double kFlushSliceSeconds = 1.0;

  // Registers on the bus and creates the pipe thread. The thread begins its
  // passes once the model is started (CM_START_MODEL or startUpPrivate()),
  // after the derived model has finished its own bus registration.
  explicit CImageModelBase(cCollaborationDictionary* dict);
  // Shuts the thread down first when that has not been done.
  virtual ~CImageModelBase();

  using cCollaborator::CoPublisherGetValue;
  using cCollaborator::CoPublisherPutValue;
  using cCollaborator::CoReceiveMessage;
  CoValue CoPublisherGetValue(COLLAB_MSG m) override;
  void CoPublisherPutValue(COLLAB_MSG m, CoValue value) override;
  void CoReceiveMessage(COLLAB_MSG m) override;

  virtual void startUp();
  virtual void shutDown();
  // The lock under which lifted images are validated, if the model has one;
  // a host that changes an image's geometry holds it so that the pipe
  // thread never reads a rectangle being written.
  virtual std::recursive_mutex* ValidationLock() { return nullptr; }
  void startUpPrivate();

  // Appends s to a queue (the model owns it from now on) and drops the first
  // waiting element when a later one makes it redundant. 0, or 46 for null.
  int schedule(int imageId, Tsequencer* s, bool background);
  // Flushes both queues of the image (0: every image), then, on the calling
  // thread's run loop, waits until the pipe thread has let go of the running
  // sequencer, so that event delivery goes on meanwhile. Main thread only.
  void flushSequencers(int imageId);
  // Removes the queued background photo renders of the image (0: every image).
  void CancelBkgndRenders(int imageId);
  int percentComplete();

  // What the engine asks of its model directly, besides the bus. The model
  // base knows no images: it holds none, renders nothing and lifts nothing;
  // the engine's full model answers these.
  virtual bool ValidImage(int id);
  // Renders the image at a render level (0 screen, 1 screen and thumbnail in
  // the background, 2 rapid, 3 and 4 reference) into the rectangle; 0 or an
  // engine error code.
  virtual int RenderImage(int id, std::int32_t level, Trect rect);
  // Lifts an image of the rectangle from a scan-bed image (0: the current
  // one) and returns its id, or 0.
  virtual int AddImage(TimRect const* rect, int scanBedId);
  // Told on the pipe thread when a sequencer of the image ended with an
  // error (after the queues were flushed and the error was put on the bus),
  // so that the model does not queue the same work again by itself.
  virtual void workFailed(int imageId, int code);

  static int PipeThreadEntry(void* model);
  int PipeThreadRoot();

  // Diagnostics and tests.
  int queuedCount(bool background);  // including a running head
  bool pipeThreadAlive() const { return !m_exited.load(); }
  // The wait for the thread's end notice before shutDown() logs and goes on
  // joining (default kShutdownWaitMs).
  void setShutdownWait(int milliseconds) { m_shutdownWaitMs = milliseconds; }

 protected:
  // Fields, in their fixed order. The activity state, sync pending and
  // running flag are read and written from both threads.
  std::atomic<std::int32_t> m_activityState;
  std::atomic<bool> m_syncPending;
  CRITICAL_SECTION m_lock;
  std::thread m_task;  // the pipe thread; not joinable after shutdown
  std::atomic<bool> m_running;
  Tsequencer* m_foregroundHead;
  Tsequencer* m_backgroundHead;
  Tsequencer* m_current;
  std::int32_t m_percentStart;
  std::int32_t m_percentEnd;

 private:
  void flushQueue(Tsequencer** head, int imageId);
  void removeRedundant(Tsequencer** head);
  // Sequencers removed from a queue on another thread are deleted by the
  // pipe thread: the bus is not safe for a change (a collaborator's
  // withdrawal) on two threads at once.
  void retire(Tsequencer* s);
  void deleteRetired();
  void wakePipeThread();
  void idleWait();
  bool onPipeThread() const;
  void openStartGate();
  // After the thread has ended: whatever is still held is terminated and freed.
  void releaseLeftovers();
  // The pipe thread's mark for "no progress put for this sequencer yet".
  static constexpr std::int64_t kNoPercentPut = INT64_MIN;

  // The thread's end notice (the termination queue).
  std::mutex m_exitMutex;
  std::condition_variable m_exitSignal;
  std::atomic<bool> m_exited{false};
  // Wakes the idle pass early (new work, a sync request, shutdown) and holds
  // the first pass until the model is started.
  std::mutex m_wakeMutex;
  std::condition_variable m_wake;
  bool m_wakeFlag = false;
  bool m_started = false;
  std::atomic<std::thread::id> m_pipeThreadId{};
  std::vector<Tsequencer*> m_retired;  // under m_lock
  vxplat::CFRunLoopRef m_flushWaiter = nullptr;  // under m_lock
  int m_shutdownWaitMs = kShutdownWaitMs;
};
