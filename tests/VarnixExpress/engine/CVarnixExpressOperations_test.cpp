// The engine's operations against a stand-in image model: what each posts
// to the model, what it waits for, what it tells the sinks, and how it
// refuses what the engine's state does not allow. The model's pipe thread
// runs, so every synchronise and cancel is answered as in a scan.
#include <atomic>
#include <cmath>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "VarnixExpress/engine/EngineProperties.h"
#include "VarnixExpress/sequencer/Tsequencer.h"
#include "VarnixExpress/store/TfileName.h"
#include "tests/VarnixExpress/engine/EngineTestSupport.h"

namespace {

using namespace enginetest;

// What the engine sees of its image model: the model base with its pipe
// thread, the values the operations read, and a journal of every message
// the operations post (index -1: posted for all images).
class OpsModel : public CImageModelBase {
 public:
  // The defaulted equality lets a test compare a whole expected list with posts(), which checks
  // message, index and order at once.
  struct Post {
    COLLAB_MSG msg;
    int index;
    bool operator==(const Post&) const = default;
  };
  // The arguments of one RenderImage call as the engine passed them, kept so a test can check what
  // was forwarded.
  struct Render {
    int id;
    std::int32_t level;
    Trect rect;
  };

  // Runs while the engine is being constructed, through the factory that the fixture installs.
  // Setting s_last is how a test gets hold of the model, since the engine creates it itself.
  explicit OpsModel(cCollaborationDictionary* dict) : CImageModelBase(dict) {
    for (COLLAB_MSG m : kServed) CoPublish(m);
    for (COLLAB_MSG m : kHeard) CoSubscribe(m);
    s_last = this;
  }
  // Clears the pointer only if it still names this object, so a newer model that has taken the
  // place is not forgotten.
  ~OpsModel() override {
    if (s_last == this) s_last = nullptr;
  }
  static CImageModelBase* make(cCollaborationDictionary* dict) { return new OpsModel(dict); }

  // An image database of these ids, ascending; `scanBed` ids are scan-bed images.
  void images(std::vector<std::int32_t> all, std::set<int> scanBed) {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_ids = std::move(all);
    m_scanBed = std::move(scanBed);
  }
  // Index 0 is also what the plain get and put without an index use, so a value set here without
  // an index answers both forms.
  void set(COLLAB_MSG m, CoValue v, int index = 0) {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_values[{m, index}] = v;
  }
  CoValue value(COLLAB_MSG m, int index = 0) {
    std::lock_guard<std::mutex> hold(m_mutex);
    auto it = m_values.find({m, index});
    // A value that was not set reads as 0, and looking it up with find adds no entry to the map.
    return it == m_values.end() ? 0 : it->second;
  }
  std::vector<Post> posts() {
    // Returns a copy made under the lock, so the caller can compare it while another thread may
    // still be adding posts.
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_posts;
  }
  void clearPosts() {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_posts.clear();
  }

  using CImageModelBase::CoPublisherGetValue;
  using CImageModelBase::CoPublisherPutValue;
  CoValue CoPublisherGetValue(COLLAB_MSG m) override { return CoPublisherGetValue(m, 0); }
  CoValue CoPublisherGetValue(COLLAB_MSG m, int index) override {
    // Answered before the served() check because this message is not in kServed, and without the
    // mutex because the value is atomic.
    if (m == CM_SEQUENCE_RUNNING) return sequenceRunning.load();
    if (!served(m)) return CImageModelBase::CoPublisherGetValue(m);
    std::lock_guard<std::mutex> hold(m_mutex);
    switch (m) {
      case CM_IMAGE_ID_LIST:
        // The caller gets a pointer, so it must not point into m_ids, which a delete or an add
        // changes. The copy outlives the lock and stays as it is until the next request for the
        // list overwrites it.
        m_idCopy = m_ids;
        return reinterpret_cast<CoValue>(&m_idCopy);
      case CM_IMAGE_COUNT: return static_cast<CoValue>(m_ids.size());
      case CM_IS_SCANBED_IMAGE: return m_scanBed.count(index) ? 1 : 0;
      case CM_SAVE_FILE_NAME: return reinterpret_cast<CoValue>(&saveName);
      default: {
        auto it = m_values.find({m, index});
        return it == m_values.end() ? 0 : it->second;
      }
    }
  }
  void CoPublisherPutValue(COLLAB_MSG m, CoValue v) override { CoPublisherPutValue(m, v, 0); }
  // A served value is only stored and nothing is done about it, so a test can read back with
  // value() exactly what an operation put, under the index it used.
  void CoPublisherPutValue(COLLAB_MSG m, CoValue v, int index) override {
    if (!served(m)) {
      CImageModelBase::CoPublisherPutValue(m, v);
      return;
    }
    std::lock_guard<std::mutex> hold(m_mutex);
    m_values[{m, index}] = v;
  }

  using CImageModelBase::CoReceiveMessage;
  // Start and stop go to the base class alone and are not journalled, so expected lists hold only
  // what an operation posts. A sync request is journalled and also handed on, because the base
  // class has to answer it or the engine would wait in vain.
  void CoReceiveMessage(COLLAB_MSG m) override {
    if (m == CM_START_MODEL || m == CM_STOP_MODEL) {
      CImageModelBase::CoReceiveMessage(m);
      return;
    }
    // Taken when the request arrives, so a test can tell which cancel state was already raised
    // when the engine began to wait. A later sync overwrites it.
    if (m == CM_SYNC_REQUEST) cancelAtSync = static_cast<int>(CoGetValue(CM_CANCEL_STATE));
    // Recorded before the base class handles the sync, so the request stands in the journal ahead
    // of anything that its handling posts.
    heard(m, -1);
    if (m == CM_SYNC_REQUEST) CImageModelBase::CoReceiveMessage(m);
  }
  // An image delete takes the id out of the list first, so an engine that reads the list after its
  // post sees only the ids left. The lock is confined to that block because heard() takes the same
  // mutex and would deadlock if it were still held.
  void CoReceiveMessage(COLLAB_MSG m, int index) override {
    if (m == CM_DELETE_IMAGE) {
      std::lock_guard<std::mutex> hold(m_mutex);
      std::erase(m_ids, index);
    }
    heard(m, index);
  }

  bool ValidImage(int id) override { return valid.count(id) != 0; }
  // Records the call and queues one step for the pipe thread. Clearing the flag before scheduling
  // means that a true value afterwards can only come from this render's step. Level 1 goes to the
  // background queue, other levels to the foreground one.
  int RenderImage(int id, std::int32_t level, Trect rect) override {
    renders.push_back({id, level, rect});
    rendered = false;
    // The render is work on the pipe thread, which a synchronise waits for.
    schedule(id, new StepSequencer(CoMyDictionary(), id, [this] { return rendered = true; }), level == 1);
    return 0;
  }
  // Hands out ids from 20 upwards, well away from the small ids the tests put in the list
  // themselves, and appends each new id to the list the engine reads.
  int AddImage(TimRect const* rect, int scanBedId) override {
    lifted.push_back(rect->SRECT());
    liftedFrom = scanBedId;
    std::lock_guard<std::mutex> hold(m_mutex);
    m_ids.push_back(nextId);
    return nextId++;
  }

  std::atomic<int> sequenceRunning{0};
  // Cancel state seen at the latest sync request; -1 means that no sync has arrived yet.
  std::atomic<int> cancelAtSync{-1};
  std::atomic<bool> rendered{false};
  std::set<int> valid;
  std::vector<Render> renders;
  std::vector<sRect> lifted;
  int liftedFrom = -1;
  int nextId = 20;
  TfileName saveName;
  // Called on the posting thread after a plain post is recorded.
  std::map<COLLAB_MSG, std::function<void()>> onPost;
  static inline OpsModel* s_last = nullptr;

 private:
  // Values this model answers for from its own map. A message outside this table goes to the base
  // class, apart from the running-sequence value, which is handled on its own.
  static constexpr COLLAB_MSG kServed[] = {
      CM_CURRENT_IMAGE_ID,   CM_IMAGE_ID_LIST,     CM_IMAGE_COUNT,        CM_IS_SCANBED_IMAGE,
      CM_USER_INTERFACE_ENABLE, CM_SAVE_FILE_NAME, CM_DEVICE_CONNECTION_TYPE, CM_NETWORK_STATE,
      CM_DEEP_PIXEL_ENABLE,  CM_DEEP_PIXEL_COEFFS, CM_DO_AUTO_EXPOSE,     CM_DO_AUTO_COLOR,
      CM_DO_AUTO_THRESHOLD,
  };
  static constexpr COLLAB_MSG kHeard[] = {
      CM_NEW_SCANBED_IMAGE,    CM_SETUP_IMAGE_SAVE,      CM_DELETE_IMAGE,           CM_CLEAR_IMAGE_BASE,
      CM_END_SESSION,          CM_IMAGE_DESELECTED,      CM_LOG_IMAGE_ATTRIBUTES,   CM_LOG_COMMON_ATTRIBUTES,
      CM_LOG_CAPTURE_ATTRIBUTES,
  };
  static bool served(COLLAB_MSG m) {
    for (COLLAB_MSG s : kServed)
      if (s == m) return true;
    return false;
  }
  // Journals a post and then runs the test's hook for it. The inner block gives the mutex back
  // before the hook starts, because a hook may schedule work or read values, which can lead back
  // into members that lock it.
  void heard(COLLAB_MSG m, int index) {
    {
      std::lock_guard<std::mutex> hold(m_mutex);
      m_posts.push_back({m, index});
    }
    auto it = onPost.find(m);
    // Hooks run for plain posts only; a post for one image, such as a delete with its id, is
    // recorded and nothing more.
    if (index == -1 && it != onPost.end() && it->second) it->second();
  }

  // Guards the private containers below. It is not recursive, so a member holding it must not call
  // another member that locks.
  std::mutex m_mutex;
  std::map<std::pair<COLLAB_MSG, int>, CoValue> m_values;
  std::vector<std::int32_t> m_ids;
  std::vector<std::int32_t> m_idCopy;
  std::set<int> m_scanBed;
  std::vector<Post> m_posts;
};

// A sink that answers the load-paper question.
class PaperSink : public RecordingSink {
 public:
  PaperSink(std::string name, Journal* journal, LONG answer)
      : RecordingSink(std::move(name), journal), m_answer(answer) {}
  // The base class is called first, so it still sees the answer word as the engine sent it; the
  // load-paper test relies on that when it expects 0 in the journal. Other messages leave the
  // answer alone, and a null answer pointer is tolerated.
  void MessageCallback(LONG message, LONG* answer) override {
    RecordingSink::MessageCallback(message, answer);
    if (message == kMessageLoadPaper && answer) *answer = m_answer;
  }
  // Open to the tests so that one connected sink can give a different answer for each row of a
  // table.
  LONG m_answer;
};

using Post = OpsModel::Post;
// Stands for a wait in the expected lists: its place shows whether the engine waited before or
// after it queued the work.
constexpr Post kSync{CM_SYNC_REQUEST, -1};

// Joins a real engine to an OpsModel and two recording sinks. The factory is declared ahead of the
// engine so that it is in place before the engine is built and remains until the engine is gone.
struct OperationsTest : ::testing::Test {
  OperationsTest() {
    switchLogOn();
    engine = std::make_unique<CVarnixExpress>();
    // Valid here because the engine's constructor has just built the model, which registered
    // itself in s_last.
    model = OpsModel::s_last;
    // A broken pipe thread fails the test instead of hanging it.
    engine->SetSynchronizeLimit(60.0);
    engine->ConnectEvents(&first, &cookie1);
    engine->ConnectEvents(&second, &cookie2);
    engine->Startup();
    probe = std::make_unique<cCollaborator>(engine->Dictionary());
    window = std::make_unique<WindowSide>(engine->Dictionary());
  }
  // The order matters. The engine is shut down first, then the two collaborators go, since they
  // were built on the engine's dictionary, and the engine goes last. The sinks and the journal are
  // members, so they are still alive throughout this body.
  ~OperationsTest() override {
    engine->Shutdown();
    window.reset();
    probe.reset();
    engine.reset();
  }
  // Until this message has been posted a capture is refused with 52, so tests that capture call it
  // first.
  void sourceReady() { probe->CoPostMessage(CM_SOURCE_CREATED); }
  // Counts at the first sink alone, so an error told to both sinks counts once.
  int errors() { return static_cast<int>(callsOf(journal, "first", "error").size()); }
  std::vector<LONG> messages(const std::string& sink) {
    std::vector<LONG> out;
    for (const Call& c : callsOf(journal, sink, "message")) out.push_back(c.a);
    return out;
  }
  // Turns a refusal into a number for the tables: the code of the engine's exception, or 0 when
  // the call returned normally. An exception of another type is let through and fails the test.
  static LONG raised(const std::function<void()>& call) {
    try {
      call();
    } catch (const CVNEException& e) {
      return static_cast<LONG>(e.Code());
    }
    return 0;
  }

  FactoryScope factory{OpsModel::make};
  std::unique_ptr<CVarnixExpress> engine;
  OpsModel* model = nullptr;
  std::unique_ptr<cCollaborator> probe;
  std::unique_ptr<WindowSide> window;
  Journal journal;
  RecordingSink first{"first", &journal};
  RecordingSink second{"second", &journal};
  LONG cookie1 = 0;
  LONG cookie2 = 0;
};

TEST_F(OperationsTest, CaptureBeforeTheSourceIsReadyRaises52) {
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(raised([&] { engine->Capture(); }), 52);
  EXPECT_TRUE(model->posts().empty());
  EXPECT_FALSE(engine->Captured());
  EXPECT_TRUE(messages("first").empty());  // no lamp warm-up either
  EXPECT_NE(logOf("Interface").find("Capture"), std::string::npos);
}

// A capture warms the lamp, clears the error record, drops image data still
// on its way for the old scan-bed image, asks for a new one and waits.
TEST_F(OperationsTest, CaptureMakesANewScanBedImageAndWaits) {
  sourceReady();
  // Leaves an error on record, so the check for code 0 after the capture shows that the capture
  // cleared it.
  probe->CoPutValue(CM_ERROR_CODE, kVnxErrCacheWrite);
  ASSERT_EQ(errors(), 1);
  // The hook runs inside Capture, on the posting thread, before the engine begins to wait. The
  // image begin and the band therefore arrive while the capture is under way and count as data of
  // the old scan-bed image.
  model->onPost[CM_NEW_SCANBED_IMAGE] = [&] {
    window->post(CM_WINDOW_IMAGE_BEGIN);
    window->makeBand(0, 2, 9);
    window->post(CM_WINDOW_BAND_READY);
  };
  // Only the difference is compared, so waits made earlier, for instance during start-up, do not
  // matter.
  const int syncs = engine->SynchronizeCount();
  EXPECT_EQ(engine->Capture(), 0);
  EXPECT_EQ(model->posts(), (std::vector<Post>{{CM_NEW_SCANBED_IMAGE, -1}, kSync}));
  EXPECT_EQ(engine->SynchronizeCount(), syncs + 1);
  EXPECT_FALSE(engine->SyncPending());
  EXPECT_TRUE(engine->Captured());
  EXPECT_EQ(engine->LastError().code, 0);
  EXPECT_EQ(engine->ErrorState(), CVarnixExpress::kErrorNone);
  EXPECT_EQ(messages("first"), std::vector<LONG>{kMessageLampWarmup});
  EXPECT_EQ(messages("second"), std::vector<LONG>{kMessageLampWarmup});
  EXPECT_TRUE(callsOf(journal, "first", "image").empty());
  // The refused image data must not merely be kept from the sinks; none of it may stay held for a
  // later transfer.
  EXPECT_EQ(engine->TransferCount(), 0u);
  // Image data after the capture has begun reach the host again.
  model->onPost.clear();
  window->post(CM_WINDOW_IMAGE_BEGIN);
  EXPECT_EQ(callsOf(journal, "first", "image").size(), 1u);
  EXPECT_NE(logOf("Pipelines").find("Capture Tasks Complete"), std::string::npos);
}

TEST_F(OperationsTest, ErrorDuringThePreviewDeletesTheCapturedImage) {
  sourceReady();
  model->set(CM_CURRENT_IMAGE_ID, 7);
  // The preview fails on the pipe thread.
  model->onPost[CM_NEW_SCANBED_IMAGE] = [&] {
    // The step is queued while the capture is posting, so the wait at the end of the capture
    // covers it. The error is thus on record when Capture resumes, and image 7, the current one,
    // is deleted after the sync.
    model->schedule(7, new StepSequencer(engine->Dictionary(), 7, [&] {
      probe->CoPutValue(CM_ACTIVITY_STATE, CImageModelBase::kActivityPreview);
      probe->CoPutValue(CM_ERROR_CODE, kVnxErrCacheIO);
      return true;
    }), false);
  };
  engine->Capture();
  EXPECT_EQ(model->posts(), (std::vector<Post>{{CM_NEW_SCANBED_IMAGE, -1}, kSync, {CM_DELETE_IMAGE, 7}}));
  // The request to delete is used up by the capture; left standing, it would carry over to the
  // next one.
  EXPECT_FALSE(engine->DeleteCaptureAfterError());
  EXPECT_EQ(engine->LastError().code, kVnxErrCacheIO);
  EXPECT_EQ(errors(), 1);
}

TEST_F(OperationsTest, CaptureAfterTheScannerFailedToOpenOnlyReportsAgain) {
  sourceReady();
  probe->CoPutValue(CM_ERROR_CODE, kVnxErrScannerOpen);
  ASSERT_EQ(errors(), 1);
  const int syncs = engine->SynchronizeCount();
  // With the scanner-open error on record the capture only tells the sinks again, which takes the
  // count from 1 to 2. It leaves out the lamp warm-up, the post and the wait.
  engine->Capture();
  EXPECT_EQ(errors(), 2);
  EXPECT_TRUE(model->posts().empty());
  EXPECT_TRUE(messages("first").empty());
  EXPECT_EQ(engine->SynchronizeCount(), syncs);
  EXPECT_FALSE(engine->Captured());
}

// Final scan and save: refused before anything is queued unless the
// destination is a file with a name; a running sequence is waited for first.
TEST_F(OperationsTest, FinalAndSaveToFile) {
  // One row per combination of destination, file name and running sequence. With destination 1 and
  // a running sequence the wait comes before the name check, so an empty name still shows one sync
  // and then 52, while a good name gives sync, save, sync.
  struct Case {
    LONG destination;
    const wchar_t* name;
    int running;
    LONG code;
    std::vector<Post> posts;
  };
  const Post save{CM_SETUP_IMAGE_SAVE, -1};
  const Case cases[] = {
      {0, L"/tmp/a.bmp", 0, 52, {}},
      {2, L"/tmp/a.bmp", 0, 52, {}},
      {1, L"", 0, 52, {}},
      {1, L"/tmp/a.bmp", 0, 0, {save, kSync}},
      {1, L"/tmp/a.bmp", 1, 0, {kSync, save, kSync}},
      {1, L"", 1, 52, {kSync}},
  };
  for (const Case& c : cases) {
    model->clearPosts();
    engine->PutPropLong(tFinalDestination, c.destination);
    model->saveName = c.name;
    model->sequenceRunning = c.running;
    EXPECT_EQ(raised([&] { engine->Final(); }), c.code) << c.destination << " " << c.running;
    EXPECT_EQ(model->posts(), c.posts) << c.destination << " " << c.running;
  }
  EXPECT_NE(logOf("Interface").find("ERROR  52  NoFname"), std::string::npos);
  // The save alone does not wait once it is queued.
  model->clearPosts();
  model->sequenceRunning = 0;
  model->saveName = L"/tmp/b.bmp";
  // Only the save is expected, where Final with the same settings would add a sync after it.
  engine->SaveToFile();
  EXPECT_EQ(model->posts(), std::vector<Post>{save});
}

TEST_F(OperationsTest, RenderImageWaitsUnlessInTheBackground) {
  model->valid = {5};
  // Rendering needs the user interface switched on and a valid id: interface 0 with id 5, or id 6
  // with the interface on, reaches neither the model nor a wait. Level 1 renders without waiting;
  // levels 0, 2 and 3 render and wait.
  struct Case {
    int ui;
    LONG id, level;
    bool renders, waits;
  };
  const Case cases[] = {
      {0, 5, 0, false, false}, {1, 6, 0, false, false}, {1, 5, 1, true, false},
      {1, 5, 0, true, true},   {1, 5, 2, true, true},   {1, 5, 3, true, true},
  };
  for (const Case& c : cases) {
    model->set(CM_USER_INTERFACE_ENABLE, c.ui);
    model->renders.clear();
    const int syncs = engine->SynchronizeCount();
    engine->RenderImage(c.id, c.level, 640, 480);
    EXPECT_EQ(model->renders.size(), c.renders ? 1u : 0u) << c.id << " " << c.level;
    EXPECT_EQ(engine->SynchronizeCount(), syncs + (c.waits ? 1 : 0)) << c.id << " " << c.level;
    // Returns after the render, whose work ran on the pipe thread.
    if (c.waits) {
      // Checked only for renders that wait. After a level 1 render the step may or may not have
      // run by the time the call returns, so neither value could be expected.
      EXPECT_TRUE(model->rendered.load());
    }
    if (!c.renders) continue;
    const OpsModel::Render& r = model->renders[0];
    EXPECT_EQ(r.id, 5);
    EXPECT_EQ(r.level, c.level);
    EXPECT_EQ(r.rect.width, 640);
    EXPECT_EQ(r.rect.height, 480);
  }
  const std::string log = logOf("Interface");
  EXPECT_NE(log.find("RenderImage  5    Level 1   (W)  640   (H)  480"), std::string::npos) << log;
  EXPECT_EQ(log.find("RenderImage  6"), std::string::npos);
  EXPECT_NE(log.find("ERROR  52"), std::string::npos);
}

// Cancel raises the engine's cancel, which aborts the running work and
// empties both queues, and returns once the pipe thread is idle again.
TEST_F(OperationsTest, CancelAbortsAllWorkAndWaitsForTheIdlePipeThread) {
  std::atomic<bool> running{false};
  std::atomic<int> others{0};
  // Returning false means the step is not finished, so this sequencer is run again and again until
  // something aborts it.
  auto* endless = new StepSequencer(engine->Dictionary(), 1, [&] {
    running = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return false;
  });
  ASSERT_EQ(model->schedule(1, endless, false), 0);
  // One job for each queue, placed behind the endless one. Their counter must stay at 0, which
  // shows that cancel threw them away and did not let them run first.
  for (bool background : {false, true})
    model->schedule(2, new StepSequencer(engine->Dictionary(), 2, [&] { return ++others, true; }), background);
  // Without this wait the cancel might find the endless job still queued, and aborting work in
  // progress would not be tested.
  ASSERT_TRUE(runLoopUntil([&] { return running.load(); }));
  engine->Cancel();
  // Proves the order inside Cancel: the cancel state was raised before the sync was posted. After
  // the wait it is back to none.
  EXPECT_EQ(model->cancelAtSync.load(), CVarnixExpress::kCancelEngine);
  EXPECT_FALSE(engine->CancelPending());
  EXPECT_EQ(engine->CancelState(), CVarnixExpress::kCancelNone);
  EXPECT_EQ(model->queuedCount(false), 0);
  EXPECT_EQ(model->queuedCount(true), 0);
  EXPECT_EQ(others.load(), 0);
  const std::string log = logOf("Interface");
  const auto command = log.find("Cancel Command");
  ASSERT_NE(command, std::string::npos);
  // The search starts at the command's position, so a completion line written before the command
  // would not satisfy it.
  EXPECT_NE(log.find("** Cancel Complete **", command), std::string::npos);
}

TEST_F(OperationsTest, PlainPostsOfTheImageListAndSession) {
  model->set(CM_CURRENT_IMAGE_ID, 3);
  model->images({3, 4}, {});
  engine->EndSession();
  engine->DeleteAllImages();
  // Leaves no post behind, only a log line, which is why the expected list holds just the two
  // messages of the calls before it.
  engine->ResetImage(4);
  EXPECT_EQ(model->posts(), (std::vector<Post>{{CM_END_SESSION, -1}, {CM_CLEAR_IMAGE_BASE, -1}}));
  EXPECT_EQ(engine->GetCurrentImageID(), 3);
  engine->PutCurrentImageID(4);
  EXPECT_EQ(model->value(CM_CURRENT_IMAGE_ID), 4);
  auto changed = callsOf(journal, "second", "property");
  // Changing the current image is told to a sink as one property event, while the three calls
  // before it raise none.
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].a, 0);
  const std::string log = logOf("Interface");
  for (const char* line : {"EndSession", "DeleteAllImages", "ResetImage   4   ----  Not Implemented",
                           "PutCurrentImageID    4"})
    EXPECT_NE(log.find(line), std::string::npos) << line;
}

TEST_F(OperationsTest, AddImageLiftsFromTheScanBedAndTellsTheSinks) {
  // The model numbers added images from 20, so this id shows that the engine returns what AddImage
  // gave it.
  const LONG id = engine->AddImage(sRect{150.0, 300.0, 90.0, 60.0, 300.0});
  EXPECT_EQ(id, 20);
  ASSERT_EQ(model->lifted.size(), 1u);
  EXPECT_EQ(model->liftedFrom, 0);
  EXPECT_DOUBLE_EQ(model->lifted[0].cx, 150.0);
  EXPECT_DOUBLE_EQ(model->lifted[0].width, 90.0);
  EXPECT_EQ(callsOf(journal, "first", "property").size(), 1u);
  EXPECT_NE(logOf("Interface").find("AddImage       (x) 150.00  (y) 300.00  (w)  90.00  (h)  60.00    (res) 300.00"),
            std::string::npos);
  // A rectangle without a usable resolution is refused.
  for (double res : {0.0, -1.0, std::nan("")})
    EXPECT_EQ(raised([&] { engine->AddImage(sRect{1.0, 1.0, 1.0, 1.0, res}); }), 22) << res;
  // Still only the rectangle from the first call: 0, -1 and NaN are turned down with 22 before the
  // model is asked. NaN needs its own case because a plain test for zero or less is false for it.
  EXPECT_EQ(model->lifted.size(), 1u);
}

// Deleting the current image selects the second id left; with fewer than
// two left, none. A database of exactly two images is left alone.
TEST_F(OperationsTest, DeleteImage) {
  // The choice is made from the ids left after the delete. Deleting 2 from 1, 2, 3, 4 leaves 1, 3,
  // 4 and selects 3; deleting 1 from 1, 2, 3 leaves 2, 3 and selects 3, not 2. Deleting an image
  // that is not current keeps the selection.
  struct Case {
    std::vector<std::int32_t> ids;
    int current, deleted;
    std::vector<Post> posts;
    int currentAfter;
  };
  const Case cases[] = {
      {{1, 2, 3, 4}, 2, 2, {{CM_DELETE_IMAGE, 2}}, 3},
      {{1, 2, 3, 4}, 2, 3, {{CM_DELETE_IMAGE, 3}}, 2},
      {{1, 2, 3}, 1, 1, {{CM_DELETE_IMAGE, 1}}, 3},
      {{1, 2, 3}, 3, 3, {{CM_DELETE_IMAGE, 3}}, 2},
      {{1}, 1, 1, {{CM_DELETE_IMAGE, 1}}, 0},
      {{}, 0, 0, {{CM_DELETE_IMAGE, 0}}, 0},
      {{1, 2}, 2, 2, {}, 2},
  };
  for (const Case& c : cases) {
    // Id 1 is the scan-bed image, so with it in place the second id left is the first lifted
    // image.
    model->images(c.ids, {1});
    model->set(CM_CURRENT_IMAGE_ID, c.current);
    model->clearPosts();
    engine->DeleteImage(c.deleted);
    EXPECT_EQ(model->posts(), c.posts) << c.ids.size() << " " << c.deleted;
    EXPECT_EQ(model->value(CM_CURRENT_IMAGE_ID), c.currentAfter) << c.ids.size() << " " << c.deleted;
  }
  EXPECT_NE(logOf("Interface").find("DeleteImage   2"), std::string::npos);
}

// The host's list holds the lifted images only.
TEST_F(OperationsTest, ImageListCountsLiftedImagesOnly) {
  model->images({1}, {1});
  EXPECT_EQ(engine->NumberOfImages(), 0);
  // An index outside the list gives 0 and an error line in the log, not an exception.
  EXPECT_EQ(engine->GetImageID(0), 0);
  std::string log = logOf("Interface");
  EXPECT_NE(log.find("NumberOfImages  (return) 0"), std::string::npos);
  EXPECT_NE(log.find("GetImageID      (return) 0 ERROR"), std::string::npos);

  model->images({1, 2, 5, 6, 9}, {1, 6});
  EXPECT_EQ(engine->NumberOfImages(), 3);
  // With 1 and 6 on the scan bed the host's list is 2, 5, 9, so index 2 gives 9. Index 3 is just
  // past the end and -1 just before the start; both give 0.
  const std::pair<LONG, LONG> cases[] = {{0, 2}, {1, 5}, {2, 9}, {3, 0}, {-1, 0}};
  for (auto [index, id] : cases) EXPECT_EQ(engine->GetImageID(index), id) << index;
  log = logOf("Interface");
  EXPECT_NE(log.find("GetImageID      (return) 9"), std::string::npos);
}

TEST_F(OperationsTest, DoOperationByTag) {
  model->set(CM_CURRENT_IMAGE_ID, 4);
  struct Case {
    LONG tag;
    COLLAB_MSG flag;
    LONG code;
  };
  // Matches none of the three flags compared below, so a row carrying it expects all of them to
  // stay 0.
  const COLLAB_MSG none = static_cast<COLLAB_MSG>(0);
  const Case cases[] = {
      {tAutoExpose, CM_DO_AUTO_EXPOSE, 0}, {tAutoColor, CM_DO_AUTO_COLOR, 0},
      {tAutoThreshold, CM_DO_AUTO_THRESHOLD, 0}, {tEnhancedColor, none, 0},
      {tRetinex, none, 50}, {90, none, 49}, {tNetworkMode, none, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(raised([&] { engine->DoOperation(c.tag); }), c.code) << c.tag;
    for (COLLAB_MSG m : {CM_DO_AUTO_EXPOSE, CM_DO_AUTO_COLOR, CM_DO_AUTO_THRESHOLD}) {
      // The flags are read under index 4, the current image, so a flag put without an index or for
      // another image would fail here. Comparing all three also catches an operation that sets
      // more than its own.
      EXPECT_EQ(model->value(m, 4), m == c.flag ? 1 : 0) << c.tag << " " << m;
      // Puts the flag back, so the next tag does not find it already set.
      model->set(m, 0, 4);
    }
  }
  EXPECT_TRUE(model->posts().empty());
  const std::string log = logOf("Interface");
  const std::string line = std::string("Do Operation     26 ") + TagDescr(tAutoExpose);
  EXPECT_NE(log.find(line), std::string::npos) << log;
}

// Network set-up by connection and network state, with the sinks' answers
// to the load-paper question where the scanner waits for paper.
TEST_F(OperationsTest, NetworkConnectionByState) {
  PaperSink paper{"paper", &journal, 0};
  // Makes room for the answering sink; the first sink stays connected because errors() counts
  // there.
  engine->DisconnectEvents(cookie2);
  LONG cookie = 0;
  engine->ConnectEvents(&paper, &cookie);
  // Connections 1 and 2 ignore states 4 and 33, which are errors on connections 5 and 8. In state
  // 2 the sinks are asked. On connection 5, answer 4 leaves error 1 and moves the state to 3,
  // while answers 3 and 0 change nothing. On connection 8, answer 5 records 7 and then 63, so two
  // events are heard and 63 remains as the last error.
  struct Case {
    int connection, state;
    LONG answer;
    int errorCode, stateAfter;
    bool asked;
    int errorEvents;
  };
  const Case cases[] = {
      {1, 4, 0, 0, 4, false, 0},  {2, 33, 0, 0, 33, false, 0}, {5, 1, 0, 0, 1, false, 0},
      {5, 3, 0, 0, 3, false, 0},  {5, 7, 0, 0, 7, false, 0},   {5, 4, 0, 63, 4, false, 1},
      {8, 33, 0, 33, 33, false, 1}, {5, 2, 4, 1, 3, true, 1},  {5, 2, 3, 0, 2, true, 0},
      {5, 2, 0, 0, 2, true, 0},
      // The answer's error (7) is told, then the network's.
      {8, 2, 5, 63, 2, true, 2},
  };
  for (const Case& c : cases) {
    // Without this a row that expects code 0 would still read the code left by the row before it.
    engine->ClearError();
    journal.clear();
    model->set(CM_DEVICE_CONNECTION_TYPE, c.connection);
    model->set(CM_NETWORK_STATE, c.state);
    paper.m_answer = c.answer;
    engine->SetupNetworkConnection();
    EXPECT_EQ(engine->LastError().code, c.errorCode) << c.connection << " " << c.state << " " << c.answer;
    EXPECT_EQ(model->value(CM_NETWORK_STATE), c.stateAfter) << c.connection << " " << c.state;
    EXPECT_EQ(callsOf(journal, "paper", "message").size(), c.asked ? 1u : 0u) << c.connection << " " << c.state;
    EXPECT_EQ(errors(), c.errorEvents) << c.connection << " " << c.state;
  }
  // Tag 87 of DoOperation takes the same road.
  engine->ClearError();
  model->set(CM_NETWORK_STATE, 4);
  engine->DoOperation(tNetworkMode);
  EXPECT_EQ(engine->LastError().code, 63);
}

// Each sink is asked in cookie order until one answers 3, 4 or 5.
TEST_F(OperationsTest, LoadPaperDialogAsksTheSinksInTurn) {
  engine->DisconnectEvents(cookie1);
  engine->DisconnectEvents(cookie2);
  PaperSink a{"a", &journal, 0};
  PaperSink b{"b", &journal, 0};
  LONG ca = 0, cb = 0;
  engine->ConnectEvents(&a, &ca);
  engine->ConnectEvents(&b, &cb);
  // Answers outside 3 to 5 are passed over: with 9 and then 4, the second sink decides and the
  // result is 4. An accepted answer ends the round, so 5 followed by 3 gives 5 and the second sink
  // is not asked. Answer 4 records error 1, answer 5 records error 7, and answer 3 records none.
  struct Case {
    LONG first, second, result;
    int code;
    std::size_t askedSecond;
  };
  const Case cases[] = {
      {0, 3, 3, 0, 1}, {0, 0, 0, 0, 1}, {9, 4, 4, 1, 1}, {5, 3, 5, 7, 0}, {4, 5, 4, 1, 0}, {3, 4, 3, 0, 0},
  };
  for (const Case& c : cases) {
    engine->ClearError();
    journal.clear();
    a.m_answer = c.first;
    b.m_answer = c.second;
    EXPECT_EQ(engine->FireLoadPaperDialog(), c.result) << c.first << " " << c.second;
    EXPECT_EQ(engine->LastError().code, c.code) << c.first << " " << c.second;
    ASSERT_FALSE(journal.empty());
    EXPECT_EQ(journal[0].sink, "a");
    EXPECT_EQ(journal[0].a, kMessageLoadPaper);
    EXPECT_EQ(journal[0].b, 0);  // the answer word starts at 0
    EXPECT_EQ(callsOf(journal, "b", "message").size(), c.askedSecond) << c.first << " " << c.second;
  }
}

TEST_F(OperationsTest, DeepPixelSwitchRecapturesWhenItChanges) {
  sourceReady();
  model->set(CM_CURRENT_IMAGE_ID, 2);
  const Post capture{CM_NEW_SCANBED_IMAGE, -1};
  // A recapture needs a changed switch, separate coefficients and an earlier capture, and it
  // happens in both directions. Auto exposure is requested only when the switch goes from 0 to 1
  // with coefficients present; it does not depend on a capture, as the first row shows.
  struct Case {
    int old, on, coeffs, captured;
    int autoExpose;
    std::vector<Post> posts;
  };
  const Case cases[] = {
      {0, 1, 1, 0, 1, {}},  // nothing captured yet
      {0, 0, 1, 1, 0, {}},
      {1, 1, 1, 1, 0, {}},
      {0, 1, 0, 1, 0, {}},  // no separate coefficients
      {0, 1, 1, 1, 1, {capture, kSync}},
      {1, 0, 1, 1, 0, {capture, kSync}},
  };
  for (const Case& c : cases) {
    // Captures once, at the first row that needs it. The row without a capture therefore has to
    // come first, since the captured state lasts for the rows after it.
    if (c.captured && !engine->Captured()) engine->Capture();
    ASSERT_EQ(engine->Captured(), c.captured != 0);
    model->set(CM_DEEP_PIXEL_ENABLE, c.old, 2);
    model->set(CM_DEEP_PIXEL_COEFFS, c.coeffs);
    model->set(CM_DO_AUTO_EXPOSE, 0, 2);
    // Follows the preparatory capture, whose own post and sync would otherwise be counted against
    // the row.
    model->clearPosts();
    engine->SetupDeepPixel(c.on);
    EXPECT_EQ(model->value(CM_DEEP_PIXEL_ENABLE, 2), c.on) << c.old << " " << c.on;
    EXPECT_EQ(model->value(CM_DO_AUTO_EXPOSE, 2), c.autoExpose) << c.old << " " << c.on;
    EXPECT_EQ(model->posts(), c.posts) << c.old << " " << c.on << " " << c.coeffs << " " << c.captured;
  }
}

TEST_F(OperationsTest, DiagnosticEntries) {
  model->set(CM_CURRENT_IMAGE_ID, 3);
  model->images({1, 2, 3, 4}, {1, 4});
  struct Case {
    LONG code;
    std::vector<Post> posts;
  };
  // Code 1 concerns the current image, 3, and code 4 goes through the scan-bed images, 1 and 4.
  // For each image the deselect comes before the logging. Codes 2 and 3 are posted once for all
  // images, and an unknown code such as 99 posts nothing.
  const Case cases[] = {
      {0, {}},
      {1, {{CM_IMAGE_DESELECTED, 3}, {CM_LOG_IMAGE_ATTRIBUTES, 3}}},
      {2, {{CM_LOG_COMMON_ATTRIBUTES, -1}}},
      {3, {{CM_LOG_CAPTURE_ATTRIBUTES, -1}}},
      {4,
       {{CM_IMAGE_DESELECTED, 1}, {CM_LOG_IMAGE_ATTRIBUTES, 1}, {CM_IMAGE_DESELECTED, 4}, {CM_LOG_IMAGE_ATTRIBUTES, 4}}},
      {5, {}}, {6, {}}, {7, {}}, {8, {}}, {99, {}},
  };
  for (const Case& c : cases) {
    model->clearPosts();
    engine->RunEasterEgg(c.code, 0);
    EXPECT_EQ(model->posts(), c.posts) << c.code;
  }
  EXPECT_NE(logOf("Interface").find("GetProp  Rect    88"), std::string::npos);
  // Without "ErrorSim" the error simulation does nothing.
  EXPECT_EQ(errors(), 0);
  EXPECT_EQ(engine->LastError().code, 0);
  // With it, the value becomes the last error and the sinks hear of it.
  vxplat::PlistValue prefs = vxplat::CopyDomain();
  // The key is added to a copy of the present settings, so those already there are kept when the
  // domain is set again.
  prefs.set("ErrorSim", vxplat::PlistValue::Integer(27));
  vxplat::SetMemoryDomain(vxplat::kEngineDomain, prefs);
  engine->RunEasterEgg(8, 0);
  const CVNXError e = engine->LastError();
  EXPECT_EQ(e.code, 27);
  ASSERT_EQ(e.triplets.size(), 1u);
  EXPECT_EQ(e.triplets[0].ID, kTripletEngine);
  EXPECT_EQ(e.triplets[0].Error, 27);
  EXPECT_EQ(errors(), 1);
  EXPECT_EQ(callsOf(journal, "second", "error").size(), 1u);
}

// The facade forwards every operation to its engine.
TEST(OperationsFacade, ForwardsToItsEngine) {
  switchLogOn();
  FactoryScope factory{OpsModel::make};
  CIVarnixExpress facade;
  OpsModel* model = OpsModel::s_last;
  ASSERT_NE(model, nullptr);
  facade.Engine()->SetSynchronizeLimit(60.0);
  Journal journal;
  // Answers 3, which settles the load-paper question and records no error.
  PaperSink sink{"s", &journal, 3};
  LONG cookie = 0;
  facade.ConnectEvents(&sink, &cookie);
  facade.Startup();
  model->images({1, 2}, {1});
  model->set(CM_CURRENT_IMAGE_ID, 2);
  EXPECT_EQ(facade.NumberOfImages(), 1);
  EXPECT_EQ(facade.GetImageID(0), 2);
  EXPECT_EQ(facade.GetCurrentImageID(), 2);
  EXPECT_EQ(facade.FireLoadPaperDialog(), 3);
  facade.FireLampWarmup();
  facade.EndSession();
  facade.RunEasterEgg(2, 0);
  facade.DoOperation(tAutoColor);
  EXPECT_EQ(model->value(CM_DO_AUTO_COLOR, 2), 1);
  // Checked before Cancel, which posts a sync of its own and would lengthen the list. The
  // auto-colour operation adds no entry because it puts a value and posts no message.
  EXPECT_EQ(model->posts(), (std::vector<Post>{{CM_END_SESSION, -1}, {CM_LOG_COMMON_ATTRIBUTES, -1}}));
  facade.Cancel();
  EXPECT_EQ(facade.Engine()->CancelState(), 0);
  // For this call and the next the test asks only that they return without an exception.
  facade.TurnOffAutoStuff();
  facade.SetupXPAEnable(1);
  // Needed before the scope ends: the sink and the journal are declared after the facade, so they
  // are destroyed before it while still connected.
  facade.Shutdown();
}

}  // namespace
