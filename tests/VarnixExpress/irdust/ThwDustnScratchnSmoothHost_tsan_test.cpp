// The infrared dust stage in a save chain run by the engine's pipe thread:
// a record whose infrared plane is short of the image's lines (not yet
// complete) fails the run with 22, and the host's sinks hear that code; a
// complete plane runs through without an error.
#include <memory>

#include "VarnixExpress/sequencer/TpipeSequencer.h"
#include "tests/VarnixExpress/engine/EngineTestSupport.h"
#include "tests/VarnixExpress/irdust/IrDustFixtures.h"

namespace {

// Runs the chain ending in `tail` as one pipe job.
class SaveChainJob : public TpipeSequencer {
 public:
  SaveChainJob(cCollaborationDictionary* dict, int id, Transform* tail)
      : TpipeSequencer(dict, id, nullptr), m_tail(tail) {
    setName("SaveChainJob <%d>", id);
  }
  int buildPipe() override {
    m_head = m_tail;
    return m_head ? 0 : 22;
  }

 private:
  Transform* m_tail;
};

struct IrDustHostTest : ::testing::Test {
  IrDustHostTest() {
    enginetest::switchLogOn();
    enginetest::TestModel::s_allowStart = true;
    engine = std::make_unique<CVarnixExpress>();
    model = enginetest::TestModel::s_last;
    record = std::make_unique<irtest::Record>(engine->Dictionary(), kImage, false);
    engine->ConnectEvents(&hostSink, &cookie);
  }
  ~IrDustHostTest() override {
    engine->Shutdown();
    // The chain and the record leave the engine's bus before it goes.
    sink.reset();
    stage.reset();
    src.reset();
    record.reset();
    engine.reset();
    enginetest::TestModel::s_allowStart = false;
  }
  // Saves a 30 x 20 colour image through the stage, as the save chain is
  // set up (render task), and waits until the job has left the queue. An
  // error of the job is told to the host before the job leaves.
  void save() {
    const irtest::Image in =
        irtest::Image::make(30, 20, 3, [](int x, int y, int c) { return 9000 + x * 40 + y * 20 + c; });
    src = std::make_unique<irtest::ImageSource>(engine->Dictionary(), in);
    stage = std::make_unique<ThwDustnScratchnSmooth>(engine->Dictionary(), kImage);
    sink = std::make_unique<vxtest::CollectingSink>(engine->Dictionary());
    stage->connectInput(src.get());
    sink->connectInput(stage.get());
    stage->setDefaults(IM_TASK_RENDER);
    ASSERT_EQ(model->schedule(kImage, new SaveChainJob(engine->Dictionary(), kImage, sink.get()), false), 0);
    engine->Startup();
    ASSERT_TRUE(enginetest::runLoopUntil([&] { return model->queuedCount(false) == 0; }));
    engine->Shutdown();
  }
  std::size_t heard() const { return enginetest::callsOf(journal, "host", "error").size(); }

  static constexpr int kImage = 3;
  enginetest::FactoryScope factory{enginetest::TestModel::make};
  std::unique_ptr<CVarnixExpress> engine;
  enginetest::TestModel* model = nullptr;
  std::unique_ptr<irtest::Record> record;
  enginetest::Journal journal;
  enginetest::RecordingSink hostSink{"host", &journal};
  LONG cookie = 0;
  std::unique_ptr<irtest::ImageSource> src;
  std::unique_ptr<ThwDustnScratchnSmooth> stage;
  std::unique_ptr<vxtest::CollectingSink> sink;
};

TEST_F(IrDustHostTest, AShortInfraredPlaneReachesTheHostAsError22) {
  // 12 of the 20 lines written: the record's infrared buffer is not complete.
  record->infrared(irtest::Image(30, 12, 1, 40000), false);
  save();
  EXPECT_EQ(heard(), 1u);
  EXPECT_EQ(engine->LastError().code, 22);
  EXPECT_TRUE(sink->rows.empty());
}

TEST_F(IrDustHostTest, ACompletePlaneSavesWithoutAnError) {
  record->infrared(irtest::Image(30, 20, 1, 40000));
  save();
  EXPECT_EQ(heard(), 0u);
  EXPECT_EQ(engine->LastError().code, 0);
  EXPECT_EQ(sink->rows.size(), 20u);
}

}  // namespace
