// The scan-control object's cancel from another thread: a worker cancels a
// final scan while it runs on the main thread, which sees it at its next
// progress step.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <future>
#include <string>
#include <thread>

#include "VarnixExpress/engine/CIVarnixExpress.h"
#include "VarnixExpress/engine/EngineImageModel.h"
#include "framework/ScanControl.h"
#include "framework/ScanNotifications.h"
#include "framework/ScanView.h"
#include "platform/NotificationCenter.h"
#include "tests/support/PseudoDevice.h"
#include "tests/support/TestEnv.h"

namespace {

TEST(ScanControlThreads, AFinalScanIsCancelledFromAnotherThread) {
  const std::string dir = vxtest::makeTempDir("cancelthread");
  ASSERT_NO_FATAL_FAILURE(vxtest::ConnectPseudoDevice(dir));
  {
    ScanControl sc;
    ASSERT_TRUE(sc.setDeviceName(L"Pseudo Scanner"));
    ASSERT_TRUE(sc.startup());
    gspVNX->Engine()->SetSynchronizeLimit(60.0);
    sc.setCaptureResolution(75);
    sc.capture();
    sc.addImage(NSRect{150, 150, 300, 300});
    // The image the preview lifted by itself (the chart, covering the whole
    // bed), and the one marked here.
    ASSERT_EQ(sc.numberOfImages(), 2);
    sc.setFinalResolution(300);

    // When the scan's progress begins, the worker cancels it; the main
    // thread goes on once the worker has.
    std::promise<void> begun, cancelled;
    std::thread worker([&] {
      begun.get_future().wait();
      sc.cancelScan();
      cancelled.set_value();
    });
    auto future = cancelled.get_future();
    bool first = true;
    auto& centre = vxplat::NotificationCenter::defaultCenter();
    int observer = 0;
    centre.AddObserver(&observer, kCreateThermometerNotification, [&](const vxplat::Notification&) {
      if (!first) return;
      first = false;
      begun.set_value();
      future.wait();
    });
    const std::string out = dir + "out.bmp";
    const bool saved = sc.saveToFile(out, 3);
    centre.RemoveObserver(&observer);
    if (first) begun.set_value();  // the scan never began: let the worker end
    worker.join();
    EXPECT_FALSE(first) << "the final scan showed no progress";
    EXPECT_FALSE(saved);
    EXPECT_TRUE(sc.isScanCancelled());
    struct stat st;
    EXPECT_FALSE(stat(out.c_str(), &st) == 0 && st.st_size > 0);
    sc.shutdown();
  }
  SetEngineImageModelFactory(nullptr);
  vxtest::DisconnectPseudoDevice();
}

}  // namespace
