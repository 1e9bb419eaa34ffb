// Tracers and theLog used from the job thread and the scan thread at once:
// every message still reaches the file whole.
#include <thread>
#include <vector>

#include "VarnixExpress/foundation/EngineLog.h"
#include "device/log/CallTracer.h"
#include "tests/device/log/LogFixture.h"

using namespace devlogtest;

namespace {

class TracerThreadsTest : public DeviceLogFixture {};

TEST_F(TracerThreadsTest, TwoThreadsTraceThroughTheSharedLog) {
  vxlog::ResetLogClockHooks();  // real thread ids
  LogTo(0x90000042);
  constexpr int kCalls = 200;
  auto work = [] {
    for (int i = 0; i < kCalls; ++i) {
      CHRESULT outer("TScanModel::readBlock", 0, nullptr, 0);
      CKestaHRESULT inner("CKesta::readScanData", nullptr, 0);
      theLog.LogPrintf("block %d", i);
      inner = 0x00040001;
      LogErrorLoc(0, "", "Tform", 1);  // the engine log is off: a cheap no-op
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t) threads.emplace_back(work);
  for (auto& t : threads) t.join();
  std::string text = vxtest::readFile(path_);
  auto count = [&](const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("+++TScanModel::readBlock : "), 2u * kCalls);
  EXPECT_EQ(count("---CKesta::readScanData :  ERROR: Returned 0x40001: Elapsed Time = "), 2u * kCalls);
  EXPECT_EQ(count("---TScanModel::readBlock :  Returned 0x0: LogTick(ms): "), 2u * kCalls);
}

}  // namespace
