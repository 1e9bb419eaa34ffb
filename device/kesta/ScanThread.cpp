/*
 * Moves scan data from a blocking device read to a caller that takes it in pieces of its own size.
 * On the first phase Scan() sizes the ring and calls Start(), which copies the settings into a
 * shared State and launches the task; the task then fills buffers in ring order while Scan()
 * empties them in the same order. One mutex guards the counts, events and status, whereas buffer
 * bytes are copied without it because the counts decide who owns a slot. Start() and the
 * destructor both go through Stop() to end an earlier task first.
 */
#include "device/kesta/ScanThread.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <system_error>

#include "device/log/DeviceLog.h"

namespace {

using Clock = std::chrono::steady_clock;

// A buffer is never made larger than this, whatever the line width.
constexpr std::uint64_t kMaxBufferBytes = 256u * 1024u * 1024u;

// The device status the task reports when a read fails, or delivers no
// line, without naming a status of its own: a communication failure, so the
// caller sees an error instead of an endless run of empty reads.
constexpr short kSilentFailureStatus = 12;

std::atomic<int> g_detached{0};

const TavroScannerVtbl* ScannerOps(TavroInterface* scanner) {
  return static_cast<const TavroScannerVtbl*>(scanner->vtbl);
}

}  // namespace

// ---- Buffer ---------------------------------------------------------------------------

void ScanThreadMac::Buffer::ReadBytes(BYTE* destination, DWORD wanted, DWORD* got) {
  // Example: with a fill of 260100, a read position of 196608 and 65536 wanted, 63492 bytes are
  // copied and the buffer is then drained. A null destination still advances the position, so
  // those bytes are skipped.
  const DWORD available = m_fill > m_readPos ? m_fill - m_readPos : 0;
  const DWORD n = std::min(available, wanted);
  if (n && destination) std::memcpy(destination, m_data.data() + m_readPos, n);
  m_readPos += n;
  *got = n;
}

// ---- life cycle ---------------------------------------------------------------------------

ScanThreadMac::ScanThreadMac() = default;

// Stop() leaves m_task joined or detached; destroying a std::thread that is still joinable would
// terminate the process.
ScanThreadMac::~ScanThreadMac() { Stop(0); }

int ScanThreadMac::DetachedTasks() { return g_detached.load(); }

bool ScanThreadMac::TaskRunning() const {
  if (!m_state) return false;
  std::lock_guard<std::mutex> lock(m_state->mutex);
  return m_state->taskRunning;
}

LONG ScanThreadMac::LastResult() const {
  if (!m_state) return 0;
  std::lock_guard<std::mutex> lock(m_state->mutex);
  return m_state->lastResult;
}

// Drops only the owner's reference; a detached task keeps the State alive through its own. The
// current buffer points into the State, so it must be cleared too.
void ScanThreadMac::FreeRing() {
  m_state.reset();
  m_currentBuffer = nullptr;
  m_readIndex = 0;
}

bool ScanThreadMac::Start() {
  if (!Stop(1)) return false;
  if (!m_scanner || m_bufferBytes == 0) return false;
  std::shared_ptr<State> state;
  try {
    state = std::make_shared<State>();
    for (int i = 0; i < kBufferCount; ++i) state->buffers.push_back(std::make_unique<Buffer>(m_bufferBytes));
  } catch (const std::bad_alloc&) {
    return false;
  }
  // The task works from these copies and never reads the ScanThreadMac object, which may be
  // destroyed before a detached task ends.
  state->linesLeft = m_linesLeft;
  state->linesPerBuffer = m_linesPerBuffer;
  state->bytesPerLine = m_bytesPerLine;
  state->scanner = m_scanner;
  state->handle = m_handle;
  state->keepAlive = m_keepAlive;
  state->taskRunning = true;
  m_readIndex = 0;
  m_currentBuffer = nullptr;
  try {
    // The thread entry takes a plain pointer, so the reference travels in a shared_ptr on the
    // heap. If the thread cannot be created, the unique_ptr still owns it and frees it.
    auto held = std::make_unique<std::shared_ptr<State>>(state);
    m_task = std::thread(ScanThreadFunc, held.get());
    held.release();  // the task owns its reference now
  } catch (const std::exception&) {
    return false;
  }
  m_state = std::move(state);
  return true;
}

bool ScanThreadMac::Stop(int notifyDevice) {
  if (!m_state) {
    if (m_task.joinable()) m_task.join();
    return true;
  }
  std::shared_ptr<State> state = m_state;
  bool running;
  {
    std::lock_guard<std::mutex> lock(state->mutex);
    state->quitEvent = kEventFlag;
    running = state->taskRunning;
  }
  state->changed.notify_all();
  // The task tests the quit flag only between reads, so the cancel event goes out before the wait,
  // and only if bit 0 of the application events is set.
  if (running && notifyDevice && m_eventNotify) {
    auto* ev = static_cast<const TavroEventNotifyVtbl*>(m_eventNotify->vtbl);
    uint8_t caps[TAVRO_EVENT_CAPS_SIZE] = {};
    DWORD status = 0;
    if (ev->GetCapabilities && ev->GetCapabilities(m_eventNotify, m_handle, caps, sizeof caps, &status) >= 0 &&
        (tavro_get_u32(caps, TAVRO_EV_APP_EVENTS) & 1) && ev->Cancel)
      ev->Cancel(m_eventNotify, m_handle, 1, &status);
  }
  bool ended;
  {
    std::unique_lock<std::mutex> lock(state->mutex);
    ended = state->changed.wait_for(lock, std::chrono::milliseconds(m_stopTimeoutMs),
                                    [&] { return !state->taskRunning; });
    if (!ended) {
      // Marked under the same lock that saw taskRunning still set, so the task's finish step is
      // sure to see it and the global count goes up before it comes down.
      state->detached = true;
      ++g_detached;  // counted down by the task when it ends
    }
  }
  if (!ended) {
    if (m_log) {
      char text[160];
      std::snprintf(text, sizeof text,
                    "ScanThreadMac::Stop: the scan task did not end within %u ms; it is left to end on its own",
                    m_stopTimeoutMs);
      m_log->LogString(LOG_CLASS_ERROR | LOG_DETAIL_DEVICE, text);
    }
    if (m_task.joinable()) m_task.detach();
    FreeRing();
    return false;
  }
  if (m_task.joinable()) m_task.join();
  FreeRing();
  return true;
}

// Does not wait: it answers at once whether a quit was requested.
bool ScanThreadMac::WaitForQuitOrStop() {
  if (!m_state) return false;
  std::lock_guard<std::mutex> lock(m_state->mutex);
  return m_state->quitEvent == kEventFlag;
}

int ScanThreadMac::WaitForQuitOrError(DWORD ms) {
  if (!m_state) return kWaitNoTask;
  State& s = *m_state;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ms);
  std::unique_lock<std::mutex> lock(s.mutex);
  // The order of the tests matters: an error hides filled buffers, and an ended task is reported
  // even if filled buffers remain, which Scan() then checks for itself. Lowering the full count
  // hands that slot to the caller.
  for (;;) {
    if (s.errorEvent == kEventFlag) return kWaitError;
    if (!s.taskRunning) return kWaitNoTask;
    if (s.fullCount > 0) {
      --s.fullCount;
      return kWaitFull;
    }
    if (Clock::now() >= deadline) return kWaitTimedOut;
    s.changed.wait_until(lock, deadline);
  }
}

// ---- the consumer -----------------------------------------------------------------------------

bool ScanThreadMac::Scan(short phase, BYTE* destination, DWORD wanted, DWORD* got, short* status,
                         DWORD bytesPerLine, DWORD totalLines, TavroInterface* scanner, DWORD handle,
                         DWORD timeoutMs, int* timedOut) {
  if (!got || !status || !timedOut) return false;
  *got = 0;
  *status = 0;
  *timedOut = 0;

  if (!m_threaded) {
    if (phase != kFirstPhase) return true;
    if (!scanner) return false;
    DWORD deviceStatus = 0;
    auto* ops = ScannerOps(scanner);
    return ops->StartTransfer && ops->StartTransfer(scanner, handle, &deviceStatus) >= 0;
  }

  if (phase == kFirstPhase) {
    // A line width of zero or no scanner cannot be read at all.
    if (!scanner || bytesPerLine == 0) return false;
    m_scanner = scanner;
    m_bytesPerLine = bytesPerLine;
    m_handle = handle;
    std::uint64_t size = std::min<DWORD>(wanted, kFirstBufferCap);
    // At least one line, or the doubling below would never end for a wanted size of 0. Example:
    // 100000 wanted at 7650 bytes per line is capped to 65536 (8 lines), then doubled to 131072
    // (17) and 262144 (34), giving 34 lines and 260100 bytes.
    if (size < bytesPerLine) size = bytesPerLine;
    while (size / bytesPerLine < kMinLinesPerBuffer) size *= 2;
    const std::uint64_t lines = size / bytesPerLine;
    if (lines * bytesPerLine > kMaxBufferBytes) return false;
    m_linesPerBuffer = static_cast<DWORD>(lines);
    m_bufferBytes = static_cast<DWORD>(lines * bytesPerLine);
    m_linesLeft = totalLines;
    if (!Start()) {
      *status = 2;
      return true;
    }
  }
  if (!m_state) return false;  // no scan was started, or it was given up

  if (!m_currentBuffer) {
    int answer = WaitForQuitOrError(timeoutMs);
    short taskStatus;
    {
      std::lock_guard<std::mutex> lock(m_state->mutex);
      taskStatus = m_state->taskStatus;
      // The task can end with filled buffers still queued; one is taken here so that the tail of
      // the image is delivered before the end is reported.
      if (answer == kWaitNoTask && m_state->fullCount > 0) {
        --m_state->fullCount;
        answer = kWaitFull;
      }
    }
    if (taskStatus != 0 && taskStatus != TAVRO_STATUS_END_OF_PAGE) {
      if (answer == kWaitFull) {
        // The buffer stays full for a later call.
        std::lock_guard<std::mutex> lock(m_state->mutex);
        ++m_state->fullCount;
      }
      *status = taskStatus;
      return true;
    }
    switch (answer) {
      case kWaitError:
        *status = taskStatus;
        return true;
      case kWaitTimedOut:
        *timedOut = 1;
        return true;
      case kWaitNoTask: {
        bool allRead;
        {
          std::lock_guard<std::mutex> lock(m_state->mutex);
          allRead = m_state->linesLeft == 0;
        }
        // A task that read every line has delivered the whole image: the
        // caller is told the page ended, and keeps what this read copied.
        if (taskStatus == TAVRO_STATUS_END_OF_PAGE || allRead) {
          *status = TAVRO_STATUS_END_OF_PAGE;
          return true;
        }
        // The task ended with lines unread and no status. Freeing the ring makes later calls fail
        // until a new first phase.
        Stop(1);
        return false;
      }
      default:
        m_currentBuffer = m_state->buffers[static_cast<size_t>(m_readIndex)].get();
        break;
    }
  }

  m_currentBuffer->ReadBytes(destination, wanted, got);
  if (m_currentBuffer->Drained()) {
    // Reset before the slot is counted empty: from then on the task may be writing into this
    // buffer.
    m_currentBuffer->Reset();
    m_currentBuffer = nullptr;
    m_readIndex = (m_readIndex + 1) % kBufferCount;
    {
      std::lock_guard<std::mutex> lock(m_state->mutex);
      ++m_state->emptyCount;
    }
    m_state->changed.notify_all();
  }
  std::lock_guard<std::mutex> lock(m_state->mutex);
  *status = m_state->taskStatus;
  return true;
}

// ---- the task --------------------------------------------------------------------------------

void* ScanThreadMac::ScanThreadFunc(void* state) {
  // Destroyed after the task's last device call, so the keep-alive token outlives that call even
  // when Stop() has given up.
  std::unique_ptr<std::shared_ptr<State>> held(static_cast<std::shared_ptr<State>*>(state));
  ScanThreadMemberFunc(*held);
  return nullptr;
}

void ScanThreadMac::ScanThreadMemberFunc(std::shared_ptr<State> state) {
  State& s = *state;
  auto* ops = ScannerOps(s.scanner);
  auto finish = [&] {
    {
      std::lock_guard<std::mutex> lock(s.mutex);
      s.taskRunning = false;
      if (s.detached) --g_detached;  // Stop gave up on this task; it has ended now
    }
    s.changed.notify_all();
  };

  DWORD deviceStatus = 0;
  int32_t hr = ops->StartTransfer ? ops->StartTransfer(s.scanner, s.handle, &deviceStatus) : TAVRO_E_FAIL;
  if (!ops->StartTransfer) deviceStatus = TAVRO_STATUS_NOT_IMPLEMENTED;
  if (hr < 0) {
    std::lock_guard<std::mutex> lock(s.mutex);
    s.lastResult = hr;
    s.taskStatus = deviceStatus ? static_cast<short>(deviceStatus) : kSilentFailureStatus;
    s.errorEvent = kEventFlag;
  } else {
    for (;;) {
      Buffer* buffer;
      DWORD lines;
      {
        std::unique_lock<std::mutex> lock(s.mutex);
        s.changed.wait(lock, [&] { return s.quitEvent == kEventFlag || s.emptyCount > 0; });
        if (s.quitEvent == kEventFlag) break;
        --s.emptyCount;
        buffer = s.buffers[static_cast<size_t>(s.writeIndex)].get();
        // The last block may be short: 100 lines with 34 per buffer are requested as 34, 34 and
        // 32.
        lines = std::min(s.linesPerBuffer, s.linesLeft);
      }
      // The buffer at the write index is the task's until it is marked full.
      DWORD gotBytes = 0;
      deviceStatus = 0;
      // Called without the mutex, because a read can block and the consumer and Stop() need the
      // lock meanwhile.
      hr = ops->ReadScanData ? ops->ReadScanData(s.scanner, s.handle, buffer->Data(), lines * s.bytesPerLine,
                                                 &gotBytes, &deviceStatus)
                             : TAVRO_E_FAIL;
      if (!ops->ReadScanData) deviceStatus = TAVRO_STATUS_NOT_IMPLEMENTED;
      gotBytes = std::min(gotBytes, lines * s.bytesPerLine);  // a device never gives more than asked
      buffer->SetFill(gotBytes);
      const DWORD linesGot = gotBytes / s.bytesPerLine;

      std::lock_guard<std::mutex> lock(s.mutex);
      s.lastResult = hr;
      // The buffer is queued even if it is empty; Scan() then reads 0 bytes, finds it drained and
      // returns the slot.
      if (deviceStatus == TAVRO_STATUS_END_OF_PAGE || deviceStatus == 102) {
        s.taskStatus = TAVRO_STATUS_END_OF_PAGE;
        s.linesLeft = 0;
        s.writeIndex = (s.writeIndex + 1) % kBufferCount;
        ++s.fullCount;
        break;
      }
      // The buffer is not marked full, so a partial line or data that came with a failure is
      // dropped.
      if (linesGot == 0 || hr < 0) {
        s.taskStatus = deviceStatus ? static_cast<short>(deviceStatus) : kSilentFailureStatus;
        s.errorEvent = kEventFlag;
        break;
      }
      s.writeIndex = (s.writeIndex + 1) % kBufferCount;
      ++s.fullCount;
      s.linesLeft -= std::min(linesGot, s.linesLeft);
      // taskStatus stays 0 here; Scan() recognises the end of the image by linesLeft being 0. The
      // notify skipped by this break is made in finish().
      if (s.linesLeft == 0) break;
      s.changed.notify_all();
    }
  }
  finish();
}
