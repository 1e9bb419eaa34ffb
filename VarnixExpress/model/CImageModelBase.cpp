/*
 * Runs sequencers one at a time, in steps, on a pipe thread the model owns, taking them from a
 * foreground and a background queue. schedule appends one and wakes the thread; PipeThreadRoot
 * picks a head, calls sequence until it finishes, fails or is cancelled, then unlinks and deletes
 * it. The running sequencer stays at the head of its queue, so code that empties queues skips a
 * head equal to m_current. m_lock guards the queues and the retired list; m_wakeMutex guards the
 * wake and start flags. No step runs before openStartGate.
 */
#include "VarnixExpress/model/CImageModelBase.h"

#include <chrono>
#include <cstring>

#include "VarnixExpress/foundation/EngineLog.h"

namespace {
constexpr char kModule[] = "CImageModelBase.cpp";
constexpr int kBadArgument = 22;
constexpr int kNoSequencer = 46;

// Holds the model's critical section for one scope.
class Hold {
 public:
  explicit Hold(CRITICAL_SECTION* cs) : m_cs(cs) { EnterCriticalSection(m_cs); }
  ~Hold() { LeaveCriticalSection(m_cs); }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;

 private:
  CRITICAL_SECTION* m_cs;
};
}  // namespace

CImageModelBase::CImageModelBase(cCollaborationDictionary* dict)
    : cCollaborator(dict),
      m_activityState(kActivityIdle),
      m_syncPending(false),
      m_lock{},
      m_running(false),
      m_foregroundHead(nullptr),
      m_backgroundHead(nullptr),
      m_current(nullptr),
      m_percentStart(0),
      m_percentEnd(100) {
  CoSubscribe(CM_START_MODEL);
  CoSubscribe(CM_STOP_MODEL);
  CoSubscribe(CM_SYNC_REQUEST);
  CoPublish(CM_THERMOMETER_UPDATE);
  CoPublish(CM_SEQUENCE_RUNNING);
  CoPublish(CM_ACTIVITY_STATE);
  InitializeCriticalSection(&m_lock);
  // The lock and m_running must be ready before the thread exists, because it reads m_running at
  // once. It then waits at the start gate until openStartGate or a shutdown lets it go.
  m_running.store(true);
  m_task = std::thread(&CImageModelBase::PipeThreadEntry, this);
}

CImageModelBase::~CImageModelBase() {
  // The qualified call picks this class's shutDown; by now any derived part is already destroyed.
  // A thread that is still joinable has not been joined by an earlier shutDown.
  if (m_task.joinable()) CImageModelBase::shutDown();
  releaseLeftovers();
  DeleteCriticalSection(&m_lock);
}

// ---- Bus ---------------------------------------------------------------------

CoValue CImageModelBase::CoPublisherGetValue(COLLAB_MSG m) {
  switch (m) {
    case CM_ACTIVITY_STATE: return m_activityState.load();
    case CM_SEQUENCE_RUNNING: {
      Hold hold(&m_lock);
      if (!m_current) return 0;
      // A running sequencer remains the head of its queue, so this one comparison tells foreground
      // (1) from background (2).
      return m_current == m_foregroundHead ? 1 : 2;
    }
    case CM_THERMOMETER_UPDATE: return percentComplete();
    default: return 0;
  }
}

void CImageModelBase::CoPublisherPutValue(COLLAB_MSG m, CoValue value) {
  if (m == CM_ACTIVITY_STATE) m_activityState.store(static_cast<std::int32_t>(value));
}

void CImageModelBase::CoReceiveMessage(COLLAB_MSG m) {
  switch (m) {
    case CM_START_MODEL:
      startUp();
      // The gate opens after startUp has returned, so what startUp prepares is in place before the
      // first step.
      openStartGate();
      break;
    case CM_STOP_MODEL: shutDown(); break;
    case CM_SYNC_REQUEST:
      // Set before the wake, so the woken thread finds the request. It answers with
      // CM_SYNCHRONIZED once the foreground queue is empty.
      m_syncPending.store(true);
      wakePipeThread();
      break;
    default: break;
  }
}

void CImageModelBase::startUp() {}

void CImageModelBase::startUpPrivate() {
  startUp();
  openStartGate();
}

// ---- Queues ------------------------------------------------------------------

int CImageModelBase::schedule(int /*imageId*/, Tsequencer* s, bool background) {
  if (!s) return LogErrorLoc(kNoSequencer, "No sequencer to schedule", kModule, __LINE__);
  {
    Hold hold(&m_lock);
    // The queues are chained through the sequencers' own m_next, so a sequencer may be in one
    // queue only; scheduling one that is still queued would cut the chain behind it.
    s->m_next = nullptr;
    Tsequencer** head = background ? &m_backgroundHead : &m_foregroundHead;
    Tsequencer** link = head;
    while (*link) link = &(*link)->m_next;
    *link = s;
    removeRedundant(head);
    // Logged while the lock is held: once it is released, the pipe thread may run and delete s,
    // and its name with it.
    WriteLogFmt("Sequence", 2, background ? "Schedule Bkgnd  %s" : "Schedule        %s", s->name());
  }
  wakePipeThread();
  return 0;
}

// Call with m_lock held. Only the first waiting sequencer is tested, and it is dropped when a
// later one is equivalent. With R running and A and B waiting, A like B, A goes and R is linked to
// B. After a match the next in line becomes the candidate against the rest of the queue. The
// newest entry always survives, since nothing comes after it.
void CImageModelBase::removeRedundant(Tsequencer** head) {
  Tsequencer* s = *head;
  bool headRunning = false;
  if (s && s == m_current) {
    headRunning = true;
    s = s->m_next;
  }
  if (!s || s->mustComplete()) return;
  for (Tsequencer* later = s->m_next; later; later = later->m_next) {
    if (!s->isJustLikeMe(later)) continue;
    s->abort(1);
    WriteLogFmt("Sequence", 1, "Remove Redundant %s", s->name());
    // Read before retire, which may delete s on the spot.
    Tsequencer* next = s->m_next;
    retire(s);
    s = next;
  }
  if (headRunning) (*head)->m_next = s;
  else *head = s;
}

void CImageModelBase::flushQueue(Tsequencer** head, int imageId) {
  {
    Hold hold(&m_lock);
    if (!*head) return;
  }
  WriteLogFmt("Pipelines", 1, "CImageModelBase::FlushQueue, activity = %d", static_cast<int>(m_activityState.load()));
  // The lock was released for the log call, so the queue may have changed; the walk starts afresh
  // from the head.
  Hold hold(&m_lock);
  Tsequencer** link = head;
  if (*link && *link == m_current) link = &(*link)->m_next;
  while (*link) {
    Tsequencer* e = *link;
    if (imageId == 0 || e->imageId() == imageId) {
      *link = e->m_next;
      WriteLogFmt("Sequence", 1, "Flush %s", e->name());
      WriteLogFmt("Pipelines", 1, "Flush %s", e->name());
      retire(e);  // never started: deleted without an abort
    } else {
      link = &e->m_next;
    }
  }
}

void CImageModelBase::CancelBkgndRenders(int imageId) {
  WriteLogFmt("Pipelines", 1, "CImageModelBase::CancelBkgndRenders, id = %d", imageId);
  Hold hold(&m_lock);
  Tsequencer** link = &m_backgroundHead;
  if (*link && *link == m_current) link = &(*link)->m_next;
  while (*link) {
    Tsequencer* e = *link;
    // Seven characters are compared, so any name that begins with "TRender" matches. Foreground
    // renders are not touched.
    if ((imageId == 0 || e->imageId() == imageId) && std::strncmp(e->name(), "TRender", 7) == 0) {
      *link = e->m_next;
      WriteLogFmt("Pipelines", 1, "FlushRender %s", e->name());
      retire(e);
    } else {
      link = &e->m_next;
    }
  }
}

void CImageModelBase::flushSequencers(int imageId) {
  flushQueue(&m_foregroundHead, imageId);
  flushQueue(&m_backgroundHead, imageId);
  if (onPipeThread()) {
    // The pipe thread would wait for its own running sequencer.
    WriteLog("Pipelines", 1, "flushSequencers on the pipe thread: not waiting");
    return;
  }
  // The wait keeps this thread's run loop turning instead of blocking it, because the pipe
  // thread's puts need a round trip to the main thread, which may be the one waiting here.
  vxplat::CFRunLoopRef loop = vxplat::CFRunLoopGetCurrent();
  for (;;) {
    {
      Hold hold(&m_lock);
      const bool busy = m_current != nullptr && !m_exited.load();
      // Registered under the same lock the pipe thread holds when it clears m_current, so it
      // either sees the waiter or this test sees no running sequencer. The time slice bounds the
      // delay if a stop arrives before the loop runs.
      m_flushWaiter = busy ? loop : nullptr;
      if (!busy) break;
    }
    vxplat::CFRunLoopRunInMode(vxplat::kCFRunLoopDefaultMode, kFlushSliceSeconds, true);
  }
}

int CImageModelBase::percentComplete() {
  Hold hold(&m_lock);
  if (!m_current) return m_percentStart;
  if (m_percentEnd == m_percentStart) return m_percentStart;
  // Maps the sequencer's value onto the start-to-end range: with start 20 and end 60, a value of
  // 40 gives 20 * 100 / 40 = 50. Equal ends were handled above, so the divisor is not zero.
  return (m_current->percentComplete() - m_percentStart) * 100 / (m_percentEnd - m_percentStart);
}

bool CImageModelBase::ValidImage(int) { return false; }

int CImageModelBase::RenderImage(int, std::int32_t, Trect) { return 22; }

int CImageModelBase::AddImage(TimRect const*, int) { return 0; }

// The pipe thread calls this after a failed step, when both queues have been flushed but the
// failed sequencer still exists.
void CImageModelBase::workFailed(int, int) {}

int CImageModelBase::queuedCount(bool background) {
  Hold hold(&m_lock);
  int n = 0;
  for (Tsequencer* s = background ? m_backgroundHead : m_foregroundHead; s; s = s->m_next) ++n;
  return n;
}

// Call with m_lock held, since m_retired is shared. While the pipe thread lives, other threads
// only park the sequencer here, and deleteRetired deletes it on the pipe thread at the next turn
// of its loop.
void CImageModelBase::retire(Tsequencer* s) {
  if (m_exited.load() || onPipeThread()) {
    delete s;
    return;
  }
  m_retired.push_back(s);
}

void CImageModelBase::deleteRetired() {
  std::vector<Tsequencer*> gone;
  {
    Hold hold(&m_lock);
    // The list is taken over under the lock and deleted after release, so sequencer destructors do
    // not run with the lock held.
    gone.swap(m_retired);
  }
  for (Tsequencer* s : gone) delete s;
}

// ---- Pipe thread -------------------------------------------------------------

bool CImageModelBase::onPipeThread() const { return m_pipeThreadId.load() == std::this_thread::get_id(); }

void CImageModelBase::wakePipeThread() {
  {
    std::lock_guard<std::mutex> lock(m_wakeMutex);
    m_wakeFlag = true;
  }
  m_wake.notify_all();
}

void CImageModelBase::openStartGate() {
  {
    std::lock_guard<std::mutex> lock(m_wakeMutex);
    m_started = true;
    m_wakeFlag = true;
  }
  m_wake.notify_all();
}

void CImageModelBase::idleWait() {
  std::unique_lock<std::mutex> lock(m_wakeMutex);
  // A wake sent before this wait is not lost, because the flag stays set until the wait has seen
  // it. Without a wake the thread still returns after kIdlePollMs and makes another pass.
  m_wake.wait_for(lock, std::chrono::milliseconds(kIdlePollMs), [&] { return m_wakeFlag || !m_running.load(); });
  m_wakeFlag = false;
}

int CImageModelBase::PipeThreadEntry(void* model) {
  auto* self = static_cast<CImageModelBase*>(model);
  const int r = self->PipeThreadRoot();
  {
    std::lock_guard<std::mutex> lock(self->m_exitMutex);
    self->m_exited.store(true);
  }
  self->m_exitSignal.notify_all();
  return r;
}

int CImageModelBase::PipeThreadRoot() {
  // Stored by the thread itself; until then onPipeThread is false for every caller.
  m_pipeThreadId.store(std::this_thread::get_id());
  {
    std::unique_lock<std::mutex> lock(m_wakeMutex);
    m_wake.wait(lock, [&] { return m_started || !m_running.load(); });
  }
  // Progress is sampled around every step, but a value the host has been
  // given already is not put again: each put costs a round trip to the main
  // thread, and at 600 dpi a page takes thousands of steps. A sequencer's
  // first value always goes out.
  std::int64_t lastPercent = kNoPercentPut;
  auto putPercent = [&] {
    const int percent = percentComplete();
    if (percent == lastPercent) return;
    lastPercent = percent;
    CoPutValue(CM_THERMOMETER_UPDATE, percent);
  };
  while (m_running.load()) {
    deleteRetired();
    Tsequencer* current = m_current;  // written only by this thread
    if (current) {
      putPercent();
      // Runs without m_lock, so other threads can schedule, flush or ask for progress during a
      // long step.
      const int r = current->sequence();
      putPercent();
      // Only the low 16 bits are tested: 0 means carry on, 1 is a cancel, and -1 becomes 65535 and
      // so counts as an error. An error drops everything still waiting in both queues.
      if (static_cast<std::uint16_t>(r) > 1) {
        flushQueue(&m_foregroundHead, 0);
        flushQueue(&m_backgroundHead, 0);
        CoPutValue(CM_ERROR_CODE, r);
        workFailed(current->imageId(), r);
      }
      if (r == 1) {
        // States 2 and 3 drop the waiting foreground work, 4 drops both queues, and other values
        // end just the running sequencer.
        const int c = static_cast<std::int32_t>(CoGetValue(CM_CANCEL_STATE));
        if (c == 2 || c == 3) flushQueue(&m_foregroundHead, 0);
        else if (c == 4) {
          flushQueue(&m_foregroundHead, 0);
          flushQueue(&m_backgroundHead, 0);
        }
        WriteLogFmt("Pipelines", 1, "Cancelled  %d", c);
        WriteLogFmt("Interface", 1, "Cancelled  %d", c);
        WriteLogFmt("Sequence", 1, "Cancelled  %d", c);
      }
      if (current->state() == Tsequencer::FinishedWorking || r != 0) {
        current->abort(1);  // terminates the chain only if it is still open
        m_activityState.store(kActivityIdle);
        CoPostMessage(CM_ACTIVITY_STATE);
        {
          // Unlinking, deleting and clearing m_current happen under one lock, so percentComplete
          // on another thread cannot reach a deleted sequencer.
          Hold hold(&m_lock);
          if (m_foregroundHead == current) m_foregroundHead = current->m_next;
          else if (m_backgroundHead == current) m_backgroundHead = current->m_next;
          else LogErrorLoc(kBadArgument, "Running sequencer heads no queue", kModule, __LINE__);
          delete current;
          m_current = nullptr;
          lastPercent = kNoPercentPut;
          if (m_flushWaiter) vxplat::CFRunLoopStop(m_flushWaiter);
        }
      }
    }
    if (!m_current) {
      // A cancel still pending is acknowledged and reset here, between sequencers, so it does not
      // carry over to the next one.
      if (CoGetValue(CM_CANCEL_STATE) != 0) {
        CoPostMessage(CM_CANCEL_DONE);
        CoPutValue(CM_CANCEL_STATE, 0);
      }
      CoPostMessage(CM_IDLE_TICK);
      bool foregroundEmpty;
      {
        Hold hold(&m_lock);
        // Background work starts only when no foreground work is queued. A background sequencer
        // already running is not interrupted; the foreground waits until it ends.
        if (m_foregroundHead) {
          m_current = m_foregroundHead;
          WriteLogFmt("Pipelines", 1, "StartSequence - %s", m_current->name());
          WriteLog("FileAccess", 1, "");
          WriteLogFmt("FileAccess", 1, "Sch  %s", m_current->name());
        } else if (m_backgroundHead) {
          m_current = m_backgroundHead;
          WriteLogFmt("Pipelines", 1, "StartBkgndSequence - %s", m_current->name());
        }
        if (m_current) WriteLogFmt("HalvikBridge", 1, "VARNIX  Begin %s", m_current->name());
        foregroundEmpty = m_foregroundHead == nullptr;
      }
      // The order of the test matters: exchange clears the request only when the foreground is
      // empty, otherwise it stays pending for a later pass. A foreground sequencer just picked is
      // still the head, so it also holds the answer back.
      if (foregroundEmpty && m_syncPending.exchange(false)) {
        WriteLog("HalvikBridge", 1, "VARNIX  Synchronized");
        CoPostMessage(CM_SYNCHRONIZED);
      }
      if (!m_current) idleWait();
    }
  }
  return 0;
}

// ---- Shutdown ------------------------------------------------------------------

void CImageModelBase::shutDown() {
  flushQueue(&m_foregroundHead, 0);
  flushQueue(&m_backgroundHead, 0);
  if (!m_task.joinable()) return;  // shut down already
  if (onPipeThread()) {
    // A stop asked for from inside the work: the loop ends after this step;
    // the thread is joined when the model is destroyed.
    m_running.store(false);
    wakePipeThread();
    WriteLog("Pipelines", 1, "Shutdown requested on the pipe thread");
    return;
  }
  // Cleared before the flags are set under m_wakeMutex, so the thread cannot test the old value
  // and then miss the notify. A step in progress is not cut short; the loop ends after it.
  m_running.store(false);
  {
    std::lock_guard<std::mutex> lock(m_wakeMutex);
    m_started = true;  // a thread that never started leaves at once
    m_wakeFlag = true;
  }
  m_wake.notify_all();
  {
    std::unique_lock<std::mutex> lock(m_exitMutex);
    // The time limit only decides when to log. The second wait has no limit, because the
    // sequencers cannot be freed while the thread may still use them.
    if (!m_exitSignal.wait_for(lock, std::chrono::milliseconds(m_shutdownWaitMs), [&] { return m_exited.load(); })) {
      WriteLogFmt("Pipelines", 0, "Pipe thread still running %d ms after shutdown; waiting for it to end",
                  m_shutdownWaitMs);
      m_exitSignal.wait(lock, [&] { return m_exited.load(); });
    }
  }
  m_task.join();
  releaseLeftovers();
}

void CImageModelBase::releaseLeftovers() {
  if (m_task.joinable()) {
    // Only the destructor after a stop asked for on the pipe thread gets here.
    m_task.join();
  }
  // Picks up sequencers that shutDown's flush parked after the thread's last pass through its
  // loop.
  deleteRetired();
  Tsequencer* running = nullptr;
  {
    Hold hold(&m_lock);
    running = m_current;
    m_current = nullptr;
    // The loop can stop between two steps, leaving a sequencer unfinished at the head of its
    // queue. It is unlinked here so that the loop below does not delete it a second time.
    if (running) {
      if (m_foregroundHead == running) m_foregroundHead = running->m_next;
      else if (m_backgroundHead == running) m_backgroundHead = running->m_next;
    }
  }
  if (running) {
    // This one had been picked to run, so it is aborted before deletion, as PipeThreadRoot does;
    // those still waiting are just deleted.
    running->abort(1);
    delete running;
  }
  // Anything scheduled after the flush.
  for (Tsequencer** head : {&m_foregroundHead, &m_backgroundHead}) {
    Tsequencer* s;
    {
      Hold hold(&m_lock);
      // The whole chain is detached under the lock and then deleted outside it, reading m_next
      // before each delete.
      s = *head;
      *head = nullptr;
    }
    while (s) {
      Tsequencer* next = s->m_next;
      delete s;
      s = next;
    }
  }
}
