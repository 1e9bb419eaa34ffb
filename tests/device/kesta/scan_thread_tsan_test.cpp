// The scan reader task against a scripted producer: an IScanner whose reads
// hand out a known byte stream in blocks of whole lines, with end of page,
// errors, a gate that holds a read back, and a read that never returns
// until the test lets it go.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "device/kesta/ScanThread.h"

namespace {

// The scripted device: `lines` lines of `bpl` bytes, byte i of the stream
// being (i * 7 + i / 251) & 0xFF. End of page after `eopAfterLines` lines
// (0: never), a failure on read number `failOnRead` (0: never).
struct Script {
  DWORD bpl = 100;
  DWORD lines = 1000;
  DWORD eopAfterLines = 0;
  DWORD eopStatus = TAVRO_STATUS_END_OF_PAGE;
  int failOnRead = 0;
  DWORD failStatus = TAVRO_STATUS_ADF_JAM;
  int32_t startResult = TAVRO_S_OK;

  // A gate reads wait at while `hold` is set.
  std::mutex mutex;
  std::condition_variable cv;
  bool hold = false;
  std::atomic<int> reads{0};
  std::atomic<int> cancels{0};
  std::atomic<bool> inRead{false};
  DWORD lineAt = 0;  // touched by the reading task only
  DWORD appEvents = 1;

  static BYTE ByteAt(uint64_t i) { return static_cast<BYTE>((i * 7 + i / 251) & 0xFF); }
  void Release() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      hold = false;
    }
    cv.notify_all();
  }
};

struct FakeScanner {
  TavroInterface iface;
  Script* script;
};
struct FakeEvents {
  TavroInterface iface;
  Script* script;
};

Script* Of(void* self) { return static_cast<FakeScanner*>(self)->script; }

int32_t StartTransfer(void* self, uint32_t, uint32_t* status) {
  *status = Of(self)->startResult < 0 ? 12 : 0;
  return Of(self)->startResult;
}

int32_t Read(void* self, uint32_t, uint8_t* data, uint32_t bytes, uint32_t* got, uint32_t* status) {
  Script& s = *Of(self);
  s.inRead = true;
  {
    std::unique_lock<std::mutex> lock(s.mutex);
    s.cv.wait(lock, [&] { return !s.hold; });
  }
  const int n = ++s.reads;
  *got = 0;
  *status = 0;
  if (s.failOnRead == n) {
    *status = s.failStatus;
    s.inRead = false;
    return TAVRO_E_FAIL;
  }
  const DWORD end = s.eopAfterLines ? std::min(s.eopAfterLines, s.lines) : s.lines;
  const DWORD lines = std::min(bytes / s.bpl, end - s.lineAt);
  for (DWORD i = 0; i < lines * s.bpl; ++i) data[i] = Script::ByteAt(uint64_t(s.lineAt) * s.bpl + i);
  s.lineAt += lines;
  *got = lines * s.bpl;
  if (s.eopAfterLines && s.lineAt >= end) *status = s.eopStatus;
  s.inRead = false;
  return TAVRO_S_OK;
}

int32_t EventCaps(void* self, uint32_t, uint8_t* record, uint32_t size, uint32_t* status) {
  Script& s = *static_cast<FakeEvents*>(self)->script;
  for (uint32_t i = 0; i < size; ++i) record[i] = 0;
  tavro_put_u32(record, TAVRO_EV_APP_EVENTS, s.appEvents);
  *status = 0;
  return 0;
}
int32_t EventCancel(void* self, uint32_t, uint32_t event, uint32_t* status) {
  if (event == 1) ++static_cast<FakeEvents*>(self)->script->cancels;
  *status = 0;
  return 0;
}

TavroScannerVtbl MakeScannerOps() {
  TavroScannerVtbl v{};
  v.StartTransfer = StartTransfer;
  v.ReadScanData = Read;
  return v;
}
const TavroScannerVtbl kOps = MakeScannerOps();
TavroEventNotifyVtbl MakeEventOps() {
  TavroEventNotifyVtbl v{};
  v.GetCapabilities = EventCaps;
  v.Cancel = EventCancel;
  return v;
}
const TavroEventNotifyVtbl kEventOps = MakeEventOps();

class ScanThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scanner_.iface.vtbl = &kOps;
    scanner_.script = &script_;
    events_.iface.vtbl = &kEventOps;
    events_.script = &script_;
  }
  void TearDown() override { script_.Release(); }

  // Reads the whole scan the way the device-model base does: `chunk` bytes a
  // call, phase 2 first. Stops at status 15 with nothing copied, an error
  // status, or a failed call.
  struct Result {
    std::vector<BYTE> bytes;
    short lastStatus = 0;
    bool failed = false;
    int timeouts = 0;
  };
  Result ReadAll(ScanThreadMac& t, DWORD chunk, DWORD timeoutMs = 5000) {
    Result r;
    std::vector<BYTE> buf(chunk);
    short phase = 2;
    for (int calls = 0; calls < 100000; ++calls) {
      DWORD got = 0;
      short status = 0;
      int timedOut = 0;
      if (!t.Scan(phase, buf.data(), chunk, &got, &status, script_.bpl, script_.lines, &scanner_.iface, 7,
                  timeoutMs, &timedOut)) {
        r.failed = true;
        break;
      }
      phase = 0;
      r.bytes.insert(r.bytes.end(), buf.begin(), buf.begin() + got);
      r.lastStatus = status;
      r.timeouts += timedOut;
      if (status != 0 && status != 15) break;
      if (status == 15 && got == 0) break;
      if (r.bytes.size() >= uint64_t(script_.lines) * script_.bpl && got == 0) break;
      if (r.bytes.size() == uint64_t(script_.lines) * script_.bpl) break;
    }
    return r;
  }
  bool StreamMatches(const std::vector<BYTE>& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i)
      if (bytes[i] != Script::ByteAt(i)) return false;
    return true;
  }

  Script script_;
  FakeScanner scanner_;
  FakeEvents events_;
};

TEST_F(ScanThreadTest, DeliversTheExactStreamForEveryChunkSize) {
  // Chunks smaller than a line, odd sizes, and larger than a ring buffer.
  for (DWORD chunk : {1u, 37u, 100u, 4096u, 70000u}) {
    SCOPED_TRACE(chunk);
    script_.lineAt = 0;
    script_.lines = 500;
    ScanThreadMac t;
    Result r = ReadAll(t, chunk);
    EXPECT_FALSE(r.failed);
    ASSERT_EQ(r.bytes.size(), 500u * 100u);
    EXPECT_TRUE(StreamMatches(r.bytes));
    EXPECT_TRUE(t.Stop(1));
  }
}

TEST_F(ScanThreadTest, BuffersHoldAtLeastEighteenLinesAndStartFromTheRequestCapped) {
  struct Case {
    DWORD wanted, bpl, lines, bytes;
  } cases[] = {
      {100, 100, 32, 3200},          // one line asked: doubled until more than 17 lines
      {65536, 100, 655, 65500},      // whole lines of the 64 KiB start
      {1 << 20, 1000, 65, 65000},    // the request is capped at 64 KiB
      {10, 5000, 32, 160000},        // less than a line asked: doubled from one line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wanted);
    script_.bpl = c.bpl;
    script_.lines = 40;
    script_.lineAt = 0;
    ScanThreadMac t;
    std::vector<BYTE> buf(c.wanted);
    DWORD got = 0;
    short status = 0;
    int timedOut = 0;
    ASSERT_TRUE(t.Scan(2, buf.data(), c.wanted, &got, &status, c.bpl, 40, &scanner_.iface, 7, 5000, &timedOut));
    EXPECT_GE(t.LinesPerBuffer(), 18u);
    EXPECT_EQ(t.BufferBytes(), t.LinesPerBuffer() * c.bpl);
    EXPECT_EQ(t.LinesPerBuffer(), c.lines);
    EXPECT_TRUE(t.Stop(1));
  }
}

TEST_F(ScanThreadTest, EarlyEndOfPageDeliversTheLastBlockThenStatusFifteen) {
  for (DWORD eop : {15u, 102u}) {
    SCOPED_TRACE(eop);
    script_.lineAt = 0;
    script_.lines = 400;
    script_.eopAfterLines = 130;
    script_.eopStatus = eop;
    ScanThreadMac t;
    Result r = ReadAll(t, 1000);
    EXPECT_FALSE(r.failed);
    EXPECT_EQ(r.lastStatus, 15);
    ASSERT_EQ(r.bytes.size(), 130u * 100u);
    EXPECT_TRUE(StreamMatches(r.bytes));
    // Every later call answers 15 with nothing copied.
    for (int i = 0; i < 3; ++i) {
      BYTE b[64];
      DWORD got = 9;
      short status = 0;
      int timedOut = 0;
      EXPECT_TRUE(t.Scan(0, b, sizeof b, &got, &status, 100, 400, &scanner_.iface, 7, 10, &timedOut));
      EXPECT_EQ(got, 0u);
      EXPECT_EQ(status, 15);
    }
  }
}

TEST_F(ScanThreadTest, DeviceErrorsReachTheConsumer) {
  // A failing read, and a failing transfer start.
  script_.failOnRead = 3;
  {
    ScanThreadMac t;
    Result r = ReadAll(t, 100);
    EXPECT_EQ(r.lastStatus, short(TAVRO_STATUS_ADF_JAM));
    EXPECT_EQ(t.LastResult(), TAVRO_E_FAIL);
  }
  script_.failOnRead = 0;
  script_.startResult = TAVRO_E_FAIL;
  script_.lineAt = 0;
  {
    ScanThreadMac t;
    Result r = ReadAll(t, 100);
    EXPECT_EQ(r.lastStatus, 12);
    EXPECT_TRUE(r.bytes.empty());
  }
}

TEST_F(ScanThreadTest, NoDataWithinTheTimeOutAnswersTimedOutAndNothingCopied) {
  script_.hold = true;
  ScanThreadMac t;
  BYTE b[256];
  DWORD got = 1;
  short status = 3;
  int timedOut = 0;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(t.Scan(2, b, sizeof b, &got, &status, 100, 1000, &scanner_.iface, 7, 30, &timedOut));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
  EXPECT_EQ(timedOut, 1);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(status, 0);
  script_.Release();
  // Once the data comes, the stream continues from its first byte.
  Result r;
  std::vector<BYTE> all;
  for (int i = 0; i < 100000 && all.size() < 1000u * 100u; ++i) {
    timedOut = 0;
    ASSERT_TRUE(t.Scan(0, b, sizeof b, &got, &status, 100, 1000, &scanner_.iface, 7, 5000, &timedOut));
    all.insert(all.end(), b, b + got);
  }
  EXPECT_TRUE(StreamMatches(all));
  EXPECT_TRUE(t.Stop(1));
}

TEST_F(ScanThreadTest, StopCancelsTheDeviceAndEndsAWaitingTask) {
  // The consumer never reads: the task fills the ring and waits for an
  // empty buffer; Stop sends the software cancel and the task ends.
  ScanThreadMac t;
  t.SetEventNotify(&events_.iface);
  BYTE b[100];
  DWORD got = 0;
  short status = 0;
  int timedOut = 0;
  ASSERT_TRUE(t.Scan(2, b, 100, &got, &status, 100, 100000, &scanner_.iface, 7, 5000, &timedOut));
  EXPECT_TRUE(t.Stop(1));
  EXPECT_FALSE(t.TaskRunning());
  EXPECT_EQ(script_.cancels.load(), 1);
  // Without the cancel bit nothing is sent.
  script_.appEvents = 0;
  script_.lineAt = 0;
  ASSERT_TRUE(t.Scan(2, b, 100, &got, &status, 100, 100000, &scanner_.iface, 7, 5000, &timedOut));
  EXPECT_TRUE(t.Stop(1));
  EXPECT_EQ(script_.cancels.load(), 1);
}

TEST_F(ScanThreadTest, AStuckReadIsLeftToEndOnItsOwnAndStopAnswersFalse) {
  const int before = ScanThreadMac::DetachedTasks();
  {
    ScanThreadMac t;
    t.SetStopTimeout(50);
    BYTE b[100];
    DWORD got = 0;
    short status = 0;
    int timedOut = 0;
    script_.hold = true;
    ASSERT_TRUE(t.Scan(2, b, 100, &got, &status, 100, 1000, &scanner_.iface, 7, 0, &timedOut));
    while (!script_.inRead) std::this_thread::yield();
    EXPECT_FALSE(t.Stop(0));
    EXPECT_EQ(ScanThreadMac::DetachedTasks(), before + 1);
    // The object given up on answers that no scan runs.
    EXPECT_FALSE(t.Scan(0, b, 100, &got, &status, 100, 1000, &scanner_.iface, 7, 0, &timedOut));
    EXPECT_TRUE(t.Stop(0));
  }
  // The task still holds its ring; released, it ends by itself.
  script_.Release();
  for (int i = 0; i < 500 && ScanThreadMac::DetachedTasks() != before; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(ScanThreadMac::DetachedTasks(), before);
}

TEST_F(ScanThreadTest, BadArgumentsFailTheCall) {
  ScanThreadMac t;
  BYTE b[10];
  DWORD got = 0;
  short status = 0;
  int timedOut = 0;
  EXPECT_FALSE(t.Scan(2, b, 10, &got, &status, 0, 10, &scanner_.iface, 7, 10, &timedOut));  // no line width
  EXPECT_FALSE(t.Scan(2, b, 10, &got, &status, 10, 10, nullptr, 7, 10, &timedOut));         // no scanner
  EXPECT_FALSE(t.Scan(0, b, 10, &got, &status, 10, 10, &scanner_.iface, 7, 10, &timedOut));  // never started
  // Direct mode starts the transfer and reads nothing.
  t.SetThreaded(false);
  EXPECT_TRUE(t.Scan(2, b, 10, &got, &status, 10, 10, &scanner_.iface, 7, 10, &timedOut));
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(script_.reads.load(), 0);
}

}  // namespace
