// The idle pass on the running pipe thread: a render asked for by an image's
// pending flag is scheduled from the pipe thread while the host thread
// reads and writes the model's values, and the model shuts down cleanly
// with work still queued.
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

class Host : public cCollaborator {
 public:
  using cCollaborator::cCollaborator;
};

TEST(ModelIdlePass, PendingRenderScheduledOnThePipeThread) {
  cCollaborationDictionary dict;
  {
    Host host(&dict);
    auto model = std::make_unique<cVarnixModelBase>(&dict);
    const int id = model->imageBase()->CreateImage();
    model->imageBase()->AddPipe(new cScannerPrintPipe(&dict, id, 0), id);
    model->imageBase()->GetImageRecord(id)->buffer(IM_BUFFER_IMAGE, FullRes)->m_cacheInvalid = 0;
    host.CoPutValue(CM_CURRENT_IMAGE_ID, id);
    host.CoPutValue(CM_ANALYSIS_PENDING, 0, id);
    host.CoPutValue(CM_RENDER_PENDING, 1, id);
    // Held off until the scanner side allows idle work.
    host.CoPutValue(CM_RENDER_MODE, 1);
    model->setIdleTasksEnabled(true);
    model->startUpPrivate();
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_EQ(host.CoGetValue(CM_RENDER_PENDING, id), 1);
    host.CoPutValue(CM_RENDER_MODE, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (host.CoGetValue(CM_RENDER_PENDING, id) != 0 && std::chrono::steady_clock::now() < deadline) {
      host.CoGetValue(CM_CURRENT_IMAGE_ID);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(host.CoGetValue(CM_RENDER_PENDING, id), 0);
    model->setShutdownWait(5000);
    model->shutDown();
    EXPECT_FALSE(model->pipeThreadAlive());
  }
  dict.deleteTree(dict.root());
}

}  // namespace
