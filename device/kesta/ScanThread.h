// The scan reader task: reads blocks of whole lines from the scanner's
// IScanner interface on a thread of its own into a ring of five buffers,
// while the pipeline thread takes the bytes out through Scan().
//
// The first Scan() of a scan (phase 2) sizes the buffers and starts the
// task; every call then hands out bytes from the oldest filled buffer, or
// reports that nothing arrived within the caller's time-out. The task stops
// at the end of the page (status 15), when all lines are read, on a device
// error (reported through the error event and the task status) or when
// Stop() asks it to.
//
// One producer (the task) and one consumer (the caller of Scan). The ring is
// handed over with two counts, empty and full: the task owns the buffer at
// the write index between taking an empty slot and marking it full, the
// consumer owns the buffer at the read index between taking a full slot and
// marking it empty. Both sides block with time-outs on one condition
// variable; nothing polls.
//
// No thread is ever killed: when the task does not end within the stop
// time-out, Stop() logs, detaches it and answers false. Everything the task
// touches (the ring, its counts and events, and the keep-alive token that
// holds the device bundle) is shared with the task, so it stays alive until
// the task ends.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "VarnixExpress/foundation/WinTypes.h"
#include "device/abi/TavroBundle.h"

class CLog;

class ScanThreadMac {
 public:
  static constexpr int kBufferCount = 5;
  static constexpr DWORD kMinLinesPerBuffer = 18;
  static constexpr DWORD kFirstBufferCap = 65536;
  static constexpr DWORD kEventFlag = 0xEEEE;
  static constexpr DWORD kStopTimeoutMs = 40000;
  static constexpr short kFirstPhase = 2;

  // WaitForQuitOrError answers.
  enum WaitAnswer { kWaitError = 2, kWaitNoTask = 3, kWaitFull = 4, kWaitTimedOut = 5 };

  class Buffer {
   public:
    explicit Buffer(DWORD capacity) : m_data(capacity), m_fill(capacity) {}
    // Copies min(fill - read position, wanted) bytes from the read position
    // and advances it.
    void ReadBytes(BYTE* destination, DWORD wanted, DWORD* got);
    void Reset() {
      m_readPos = 0;
      m_fill = Capacity();
    }
    bool Drained() const { return m_readPos >= m_fill; }
    DWORD Capacity() const { return static_cast<DWORD>(m_data.size()); }
    BYTE* Data() { return m_data.data(); }
    void SetFill(DWORD fill) {
      m_readPos = 0;
      m_fill = fill < Capacity() ? fill : Capacity();
    }

   private:
    std::vector<BYTE> m_data;
    DWORD m_readPos = 0;
    DWORD m_fill = 0;
  };

  ScanThreadMac();
  virtual ~ScanThreadMac();
  ScanThreadMac(const ScanThreadMac&) = delete;
  ScanThreadMac& operator=(const ScanThreadMac&) = delete;

  // Returns true when the call itself worked; `got` receives the bytes
  // copied, `status` the task status (0 while it runs, 15 at the end of the
  // page), `timedOut` 1 when no full buffer came within `timeoutMs`.
  bool Scan(short phase, BYTE* destination, DWORD wanted, DWORD* got, short* status, DWORD bytesPerLine,
            DWORD totalLines, TavroInterface* scanner, DWORD handle, DWORD timeoutMs, int* timedOut);

  bool Start();
  // Asks the task to quit (with `notifyDevice`, also sends the device the
  // software-cancel event when it supports it) and waits for it to end.
  bool Stop(int notifyDevice);
  bool WaitForQuitOrStop();
  int WaitForQuitOrError(DWORD ms);
  void SetEventNotify(TavroInterface* eventNotify) { m_eventNotify = eventNotify; }

  // The task entry; forwards to ScanThreadMemberFunc.
  static void* ScanThreadFunc(void* state);

  // Set-up for the owner: the log Stop writes to, a token the task holds
  // while it runs (the device bundle's connection), direct mode (no task:
  // phase 2 starts the transfer and nothing is read) and the stop time-out
  // (tests shorten it).
  void SetLog(CLog* log) { m_log = log; }
  void SetKeepAlive(std::shared_ptr<void> token) { m_keepAlive = std::move(token); }
  void SetThreaded(bool threaded) { m_threaded = threaded ? 1 : 0; }
  void SetStopTimeout(DWORD ms) { m_stopTimeoutMs = ms; }

  // For tests and the owner's log lines.
  DWORD BufferBytes() const { return m_bufferBytes; }
  DWORD LinesPerBuffer() const { return m_linesPerBuffer; }
  bool TaskRunning() const;
  LONG LastResult() const;
  // Tasks given up on by Stop that had not ended yet (process-wide).
  static int DetachedTasks();

 private:
  // What the task and the consumer share; the task holds its own reference.
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::unique_ptr<Buffer>> buffers;
    int emptyCount = kBufferCount;
    int fullCount = 0;
    DWORD errorEvent = 0;
    DWORD quitEvent = 0;
    bool taskRunning = false;  // the task member: cleared by the task on exit
    bool detached = false;     // Stop gave up waiting for the task
    short taskStatus = 0;
    LONG lastResult = 0;
    int writeIndex = 0;
    DWORD linesLeft = 0;
    DWORD linesPerBuffer = 0;
    DWORD bytesPerLine = 0;
    TavroInterface* scanner = nullptr;
    DWORD handle = 0;
    std::shared_ptr<void> keepAlive;
  };

  static void ScanThreadMemberFunc(std::shared_ptr<State> state);
  void FreeRing();

  DWORD m_bufferBytes = 0;
  DWORD m_linesPerBuffer = 0;
  DWORD m_linesLeft = 0;
  DWORD m_bytesPerLine = 0;
  BYTE m_threaded = 1;
  int m_readIndex = 0;
  Buffer* m_currentBuffer = nullptr;
  TavroInterface* m_scanner = nullptr;
  TavroInterface* m_eventNotify = nullptr;
  DWORD m_handle = 0;
  DWORD m_stopTimeoutMs = kStopTimeoutMs;
  CLog* m_log = nullptr;
  std::shared_ptr<void> m_keepAlive;
  std::shared_ptr<State> m_state;
  std::thread m_task;
};
