// The scan-control object's cancel from another thread: a worker cancels a
// final scan while it runs on the main thread, which sees it at its next
// progress step; and a follower of the save, told of its blocks of rows by
// the thread that writes them, reads each as it is told.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <vector>
#include <string>
#include <thread>

#include "VarnixExpress/engine/CIVarnixExpress.h"
#include "VarnixExpress/engine/EngineImageModel.h"
#include "framework/ScanControl.h"
#include "framework/ScanEngineAccess.h"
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

// Follows the save of one file: the rows it is told of are in the file
// (read at once, on the reporting thread), in order, and the end comes last.
class RowsSeen : public ScanEngineAccess::SaveFollower {
 public:
  explicit RowsSeen(std::string target) : m_target(std::move(target)) {}
  void rowsSaved(const std::string& target, const std::string& written, int rows, int height) override {
    std::lock_guard<std::mutex> g(m_lock);
    if (target != m_target) return;
    std::ifstream in(written, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    sizes.push_back(bytes.size());
    this->rows.push_back(rows);
    this->height = height;
    if (ended) late = true;
  }
  void saveEnded(const std::string& target, bool complete) override {
    std::lock_guard<std::mutex> g(m_lock);
    if (target != m_target) return;
    ended = true;
    this->complete = complete;
  }
  std::vector<int> rows;
  std::vector<std::size_t> sizes;
  int height = 0;
  bool ended = false, complete = false, late = false;

 private:
  std::mutex m_lock;
  std::string m_target;
};

TEST(ScanControlThreads, ASaveTellsItsFollowerOfEachBlockOnceWritten) {
  const std::string dir = vxtest::makeTempDir("followsave");
  ASSERT_NO_FATAL_FAILURE(vxtest::ConnectPseudoDevice(dir));
  const std::string out = dir + "out.bmp";
  RowsSeen seen(out);
  {
    ScanControl sc;
    ASSERT_TRUE(sc.setDeviceName(L"Pseudo Scanner"));
    ASSERT_TRUE(sc.startup());
    gspVNX->Engine()->SetSynchronizeLimit(120.0);
    sc.setCaptureResolution(75);
    sc.capture();
    sc.addImage(NSRect{0, 0, 600, 800});
    // The image the preview lifted by itself, and the one marked here.
    ASSERT_EQ(sc.numberOfImages(), 2);
    sc.setFinalResolution(600);
    ScanEngineAccess::followSaves(&seen);
    const bool saved = sc.saveToFile(out, 3);
    ScanEngineAccess::followSaves(nullptr);
    EXPECT_TRUE(saved);
    sc.shutdown();
  }
  SetEngineImageModelFactory(nullptr);
  vxtest::DisconnectPseudoDevice();
  // 1200 x 1600 pixels of 3 bytes: several blocks of rows, each reported
  // with the file at its full size (the top rows go to its end), the last
  // with every row; then the end, complete.
  ASSERT_GE(seen.rows.size(), 3u);
  EXPECT_EQ(seen.height, 1600);
  EXPECT_EQ(seen.rows.back(), 1600);
  for (std::size_t i = 1; i < seen.rows.size(); ++i) EXPECT_GT(seen.rows[i], seen.rows[i - 1]);
  for (std::size_t size : seen.sizes) EXPECT_EQ(size, 54u + 1200u * 3u * 1600u);
  EXPECT_TRUE(seen.ended && seen.complete);
  EXPECT_FALSE(seen.late);
}

}  // namespace
