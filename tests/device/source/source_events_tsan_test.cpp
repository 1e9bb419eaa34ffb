// Device events arrive on the device layer's thread while the pipeline
// thread reads the progress values from the bus.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

#include "VarnixExpress/foundation/CollabMessages.h"
#include "device/source/TScannerModelKesta.h"
#include "tests/device/source/SourceFakeDevice.h"
#include "tests/support/SyntheticStages.h"

namespace {

// Runs two threads against one source: one sends 2000 pairs of progress and state events through
// the callback interface, while the test thread polls both values until the atomic flag says the
// sender is done.
TEST(TScannerModelKestaThreads, EventsFromAnotherThreadWhileTheBusIsRead) {
  cCollaborationDictionary dict;
  vxtest::SourceFakeDevice device;
  {
    ScanSourceDevices d;
    d.getScanningDevice = [](wchar_t*, _SCAN_DEV_INFO* r) {
      std::memset(r, 0, sizeof *r);
      return 1;
    };
    // The shared_ptr shares an empty owner and merely points at the local device, so releasing it
    // deletes nothing.
    d.openMacKesta = [&device](unsigned) { return std::shared_ptr<IKesta>(std::shared_ptr<IKesta>(), &device); };
    SetScanSourceDevices(d);
    _SCAN_DEV_INFO record{};
    TScannerModelKesta source(&dict, record, _GUID{});
    vxtest::BusValues reader(&dict);
    Tavro::IEventCallback* sink = &source;
    std::atomic<bool> done{false};
    std::thread events([&] {
      for (int i = 0; i < 2000; ++i) {
        // The percentage runs up to 149, yet the polling loop accepts no more than 100.
        sink->EventCallback(0, Tavro::T_EVENT_PROGRESS_PERCENT, i % 150, nullptr);
        sink->EventCallback(0, i % 2 ? Tavro::T_EVENT_STATE_1 : Tavro::T_EVENT_STATE_5, 0, nullptr);
      }
      done = true;
    });
    CoValue last = 0;
    while (!done) {
      last = source.CoPublisherGetValue(CM_SCANNER_PROGRESS_PERCENT);
      EXPECT_GE(last, 0);
      EXPECT_LE(last, 100);
      const CoValue state = source.CoPublisherGetValue(CM_SCANNER_PROGRESS_ACTIVE);
      EXPECT_TRUE(state == 0 || state == 1 || state == 5);
    }
    events.join();
    // After the join the last event must show: 1999 % 150 = 49, within the accepted range.
    EXPECT_EQ(source.CoPublisherGetValue(CM_SCANNER_PROGRESS_PERCENT), 1999 % 150);
  }
  ResetScanSourceDevices();
  dict.deleteTree(dict.root());
}

}  // namespace
