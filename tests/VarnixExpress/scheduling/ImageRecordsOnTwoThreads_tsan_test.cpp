// Image records come and go on the host thread while the running pipe
// thread renders another image and answers its idle ticks: both threads
// read the same per-image messages all the while, and every record's
// withdrawals leave the bus whole. (The address checker runs this too.)
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "VarnixExpress/foundation/CollabMessages.h"
#include "VarnixExpress/imagedb/CImageBase.h"
#include "VarnixExpress/imagedb/CImageRecord.h"
#include "VarnixExpress/pipes/cScannerPrintPipe.h"
#include "VarnixExpress/scheduling/cVarnixModelBase.h"
#include "VarnixExpress/store/TImageRecDest.h"

namespace {

using Clock = std::chrono::steady_clock;

class Host : public cCollaborator {
 public:
  using cCollaborator::cCollaborator;
};

TEST(ImageRecordsOnTwoThreads, RecordsComeAndGoWhileThePipeThreadRendersAnother) {
  constexpr int kRounds = 3000;
  cCollaborationDictionary dict;
  {
    Host host(&dict);
    auto model = std::make_unique<cVarnixModelBase>(&dict);
    CImageBase* images = model->imageBase();
    // The image the pipe thread keeps rendering, from its idle pass.
    const int shown = images->CreateImage();
    images->AddPipe(new cScannerPrintPipe(&dict, shown, 0), shown);
    images->GetImageRecord(shown)->buffer(IM_BUFFER_IMAGE, FullRes)->m_cacheInvalid = 0;
    host.CoPutValue(CM_CURRENT_IMAGE_ID, shown);
    host.CoPutValue(CM_ANALYSIS_PENDING, 0, shown);
    host.CoPutValue(CM_RENDER_PENDING, 1, shown);
    model->setIdleTasksEnabled(true);
    model->startUpPrivate();

    int renders = 0;
    int badReads = 0;
    for (int round = 0; round < kRounds; ++round) {
      const int id = images->CreateImage();
      ASSERT_NE(id, 0) << round;
      // The host's reads of the new image and of the shown one.
      badReads += host.CoGetValue(CM_RECORD_STATE, id) != 4;
      badReads += host.CoGetBufferValue(CM_IMAGE_BUFFER, IM_BUFFER_IMAGE, FullRes, id) == 0;
      host.CoPutValue(CM_RENDER_PENDING, 0, id);
      badReads += host.CoGetValue(CM_RECORD_STATE, shown) != 4;
      // Gone again: straight from the database, or as the host asks for it.
      if (round % 5 == 0) {
        host.CoPostMessage(CM_DELETE_IMAGE, id);
      } else {
        images->DeleteRecord(id);
      }
      badReads += images->ValidImage(id);
      // A finished render of the shown image is asked for again.
      if (host.CoGetValue(CM_RENDER_PENDING, shown) == 0) {
        ++renders;
        host.CoPutValue(CM_RENDER_PENDING, 1, shown);
      }
    }
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (host.CoGetValue(CM_RENDER_PENDING, shown) != 0 && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(host.CoGetValue(CM_RENDER_PENDING, shown), 0);
    model->setShutdownWait(5000);
    model->shutDown();
    EXPECT_FALSE(model->pipeThreadAlive());

    EXPECT_EQ(badReads, 0);
    EXPECT_GT(renders, 0);
    EXPECT_EQ(images->imageCount(), 1);
    EXPECT_EQ(host.CoGetValue(CM_CURRENT_IMAGE_ID), shown);
  }
  // Every withdrawn entry was freed once its readers had left.
  EXPECT_EQ(dict.retiredCount(), 0u);
  dict.deleteTree(dict.root());
}

}  // namespace
