// Paper lists read while the printer backend is replaced.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "framework/support/ZQPrinterExtensions.h"

namespace {

// Each call builds a new fake with the same single A4 paper, so a reader that finds the printer
// gets one record whichever of these backends is installed.
std::shared_ptr<vxplat::FakePrinterBackend> OneOffice() {
  auto fake = std::make_shared<vxplat::FakePrinterBackend>();
  fake->addPrinter("Office", {vxplat::MakePMPaper("iso_a4_210x297mm", 21000, 29700, 0, 0, 0, 0, "A4")});
  fake->setDefaultPrinter("Office");
  return fake;
}

TEST(PrinterExtensionsThreads, ListsReadWhileTheBackendChanges) {
  vxplat::SetPrinterBackend(OneOffice());
  std::atomic<bool> stop{false};
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t) {
    readers.emplace_back([&] {
      while (!stop) {
        const auto records = paperSizesAndNamesForPrinter("office");
        if (records) {
          EXPECT_EQ(1u, records->size());
        }
        (void)defaultPrinterName();
      }
    });
  }
  for (int i = 0; i < 200; ++i) {
    auto fake = OneOffice();
    vxplat::SetPrinterBackend(fake);
    // The fake is already installed here, so this write can overlap a reader using the same
    // object. Office itself keeps its one paper.
    fake->addPrinter("Later", {});
  }
  stop = true;
  // Joined before the backend is cleared and before stop, which the readers hold by reference,
  // goes out of scope.
  for (auto& r : readers) r.join();
  vxplat::SetPrinterBackend(nullptr);
}

}  // namespace
