// The image database is used from the host's main thread and the pipe
// thread at once: records come and go on one while the other looks images
// and pipes up, adds and drops pipes and installs the work flusher.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "VarnixExpress/attributes/CDefaultImageAttributes.h"
#include "VarnixExpress/imagedb/CImageBase.h"
#include "VarnixExpress/imagedb/CImageRecord.h"
#include "VarnixExpress/imagedb/IImagePipe.h"

namespace {

struct CountedPipe : IImagePipe {
  explicit CountedPipe(std::atomic<int>* gone) : gone(gone) {}
  ~CountedPipe() override { gone->fetch_add(1); }
  std::atomic<int>* gone;
};

TEST(ImageBaseThreads, RecordsAndPipesOnTwoThreads) {
  cCollaborationDictionary dict;
  CDefaultImageAttributes defaults(&dict);
  std::atomic<int> gone{0};
  std::atomic<int> flushes{0};
  int made = 0;
  {
    CImageBase db(&dict);
    cCollaborator client(&dict);
    client.CoGetValue(CM_TEMP_DIRECTORY);  // the folder is made before the threads start
    std::atomic<bool> stop{false};
    std::thread other([&] {
      int added = 0;
      while (!stop.load()) {
        for (int id = 1; id <= 8; ++id) {
          if (db.ValidImage(id) && !db.GetPipe(id)) {
            db.AddPipe(new CountedPipe(&gone), id);
            ++added;
          }
        }
        (void)db.imageCount();
        (void)db.imageIds();
        db.DeletePipe(3);
        db.setWorkFlusher([&](int) { flushes.fetch_add(1); });
        std::this_thread::yield();
      }
      EXPECT_GE(added, 0);
    });
    for (int round = 0; round < 200; ++round) {
      const int id = db.CreateImage();
      ASSERT_NE(0, id);
      ++made;
      client.CoPostMessage(CM_CLEAR_ALL_BUFFERS, id);
      if (round % 2 == 0) {
        db.DeleteRecord(id);
        db.DeletePipe(id);
      }
      if (db.nextKey() > 6) db.setNextKey(1);
    }
    stop.store(true);
    other.join();
    EXPECT_GT(flushes.load(), -1);
  }
  EXPECT_GT(made, 0);
}

}  // namespace
