// Shared helpers of the engine tests: a sink that records every call, a
// stand-in for the preview window's side of the bus, a model whose bus
// answers the tests choose, and the engine log switched on for reading.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "VarnixExpress/engine/CIVarnixExpress.h"
#include "VarnixExpress/engine/CVarnixExpress.h"
#include "VarnixExpress/engine/EngineImageModel.h"
#include "VarnixExpress/foundation/CollabMessages.h"
#include "VarnixExpress/foundation/EngineLog.h"
#include "VarnixExpress/model/CImageModelBase.h"
#include "VarnixExpress/sequencer/Tsequencer.h"
#include "VarnixExpress/store/TVarnixWindow.h"
#include "platform/Preferences.h"
#include "platform/RunLoop.h"
#include "tests/support/TestEnv.h"

namespace enginetest {

// One call on a sink, as the sink saw it.
struct Call {
  std::string sink;
  std::string what;  // "image", "property", "message", "thermo", "error"
  LONG a = 0;        // use, tag, message or kind
  LONG b = 0;        // image id or value
  LONG infoLength = 0;
  LONG dataLength = 0;
  std::vector<unsigned char> info;
  std::vector<unsigned char> data;
  std::thread::id thread;
};

// The calls of every sink of a test, in the order they were made. Sinks are
// only ever called on the main thread; the journal does not lock.
using Journal = std::vector<Call>;

class RecordingSink : public CVarnixExpressEvents {
 public:
  RecordingSink(std::string name, Journal* journal) : m_name(std::move(name)), m_journal(journal) {}
  virtual ~RecordingSink() = default;

  void PropertyChanged(LONG tag) override { add("property", tag, 0); }
  void ImageCallback(LONG use, LONG id, LONG infoLength, unsigned char* info, LONG dataLength,
                     unsigned char* data) override {
    Call& c = add("image", use, id);
    c.infoLength = infoLength;
    c.dataLength = dataLength;
    if (info && infoLength > 0) c.info.assign(info, info + infoLength);
    if (data && dataLength > 0) c.data.assign(data, data + dataLength);
  }
  void MessageCallback(LONG message, LONG* answer) override {
    add("message", message, answer ? *answer : -1);
  }
  void ThermometerUpdate(LONG kind, LONG value, signed char* cancel) override {
    add("thermo", kind, value);
    if (cancel && cancelOnPercent && kind == kThermometerPercent) *cancel = 1;
  }
  void ErrorHandler() override {
    add("error", 0, 0);
    if (onError) onError();
  }

  bool cancelOnPercent = false;
  std::function<void()> onError;

 private:
  Call& add(const char* what, LONG a, LONG b) {
    Call c;
    c.sink = m_name;
    c.what = what;
    c.a = a;
    c.b = b;
    c.thread = std::this_thread::get_id();
    m_journal->push_back(std::move(c));
    return m_journal->back();
  }
  std::string m_name;
  Journal* m_journal;
};

inline std::vector<Call> callsOf(const Journal& j, const std::string& sink, const std::string& what) {
  std::vector<Call> out;
  for (const Call& c : j)
    if (c.sink == sink && c.what == what) out.push_back(c);
  return out;
}

// The preview window's side of the bus: image id, header, band record and
// band buffer, and the render usage, all set by the test.
class WindowSide : public cCollaborator {
 public:
  explicit WindowSide(cCollaborationDictionary* dict) : cCollaborator(dict) {
    CoPublish(CM_WINDOW_IMAGE_ID);
    CoPublish(CM_WINDOW_DIB_HEADER);
    CoPublish(CM_WINDOW_BAND_INFO);
    CoPublish(CM_WINDOW_BAND_BUFFER);
    CoPublish(CM_RENDER_USAGE);
    map.type(static_cast<IMAGE_TYPE>(1));  // 24-bit bitmap rows
    map.width(5);
    map.height(8);
    header.Create(map);
  }
  ~WindowSide() { delete band; }

  // A band of `lines` lines whose bytes count up from `seed`.
  void makeBand(int first, int lines, unsigned char seed) {
    delete band;
    band = new Tbuffer(&map);
    band->resize(lines);
    const std::size_t n = static_cast<std::size_t>(band->bytesPerRow()) * static_cast<std::size_t>(lines);
    for (std::size_t i = 0; i < n; ++i) band->data()[i] = static_cast<unsigned char>(seed + i);
    info = TVarnixWindow::BandInfo{first, 0, first + lines, map.width()};
  }
  void post(COLLAB_MSG m) { CoPostMessage(m); }

  CoValue CoPublisherGetValue(COLLAB_MSG m) override {
    switch (m) {
      case CM_WINDOW_IMAGE_ID: return imageId;
      case CM_WINDOW_DIB_HEADER: return reinterpret_cast<CoValue>(&header);
      case CM_WINDOW_BAND_INFO: return reinterpret_cast<CoValue>(&info);
      case CM_WINDOW_BAND_BUFFER: {
        Tbuffer* b = band;
        band = nullptr;
        return reinterpret_cast<CoValue>(b);
      }
      case CM_RENDER_USAGE: return usage;
      default: return 0;
    }
  }
  using cCollaborator::CoPublisherGetValue;

  TransformMap map;
  CDibHeader header;
  TVarnixWindow::BandInfo info{0, 0, 0, 0};
  Tbuffer* band = nullptr;
  std::atomic<int> imageId{1};
  std::atomic<int> usage{0};
};

// The model base with bus answers of the test's choosing.
class TestModel : public CImageModelBase {
 public:
  explicit TestModel(cCollaborationDictionary* dict) : CImageModelBase(dict) { s_last = this; }
  ~TestModel() override {
    if (s_last == this) s_last = nullptr;
  }
  using CImageModelBase::CoPublisherGetValue;
  CoValue CoPublisherGetValue(COLLAB_MSG m) override {
    if (m == CM_SEQUENCE_RUNNING) return sequenceRunning.load();
    if (m == CM_THERMOMETER_UPDATE) return thermometer.load();
    return CImageModelBase::CoPublisherGetValue(m);
  }
  // The pipe thread begins its passes only when the test allows it, so that
  // its idle pass (which resets a cancel) stays out of the single-thread
  // tests.
  void CoReceiveMessage(COLLAB_MSG m) override {
    if (m == CM_START_MODEL) ++starts;
    if (m == CM_STOP_MODEL) ++stops;
    if (m == CM_START_MODEL && !s_allowStart) return;
    CImageModelBase::CoReceiveMessage(m);
  }
  using CImageModelBase::CoReceiveMessage;
  static CImageModelBase* make(cCollaborationDictionary* dict) { return new TestModel(dict); }
  static CImageModelBase* none(cCollaborationDictionary*) { return nullptr; }

  std::atomic<int> sequenceRunning{0};
  std::atomic<int> thermometer{0};
  int starts = 0;
  int stops = 0;
  static inline TestModel* s_last = nullptr;
  static inline bool s_allowStart = false;
};

// One unit of work on the pipe thread: runs `step` until it answers true
// (finished) or the cancel state is raised.
class StepSequencer : public Tsequencer {
 public:
  StepSequencer(cCollaborationDictionary* dict, int id, std::function<bool()> step)
      : Tsequencer(dict, id), m_step(std::move(step)) {
    setName("StepSequencer <%d>", id);
  }
  int init() override {
    m_state = Initialized;
    return 0;
  }
  int doWork() override {
    m_state = DoingWork;
    if (CoGetValue(CM_CANCEL_STATE) != 0) return 1;
    if (m_step()) m_state = FinishedWorking;
    return 0;
  }
  int term(short reason) override {
    m_state = FinishedWorking;
    return reason;
  }
  bool isJustLikeMe(Tsequencer*) override { return false; }

 private:
  std::function<bool()> m_step;
};

// Installs a model factory for one test.
class FactoryScope {
 public:
  explicit FactoryScope(EngineImageModelFactory f) : m_before(SetEngineImageModelFactory(f)) {}
  ~FactoryScope() { SetEngineImageModelFactory(m_before); }
  FactoryScope(const FactoryScope&) = delete;
  FactoryScope& operator=(const FactoryScope&) = delete;

 private:
  EngineImageModelFactory m_before;
};

// The engine log on, for the categories the engine writes, without time
// stamps; must run before an engine is made (it empties the logs).
inline void switchLogOn() {
  vxplat::PlistValue prefs = vxplat::PlistValue::Dictionary();
  prefs.set("LogEnable", vxplat::PlistValue::Integer(1));
  prefs.set("LogLevel", vxplat::PlistValue::Integer(3));
  for (const char* c : {"Interface", "Pipelines", "Sequence", "Flip"}) prefs.set(c, vxplat::PlistValue::Integer(1));
  prefs.set("LogNoDateTime", vxplat::PlistValue::Integer(1));
  vxplat::SetMemoryDomain(vxplat::kEngineDomain, prefs);
  vxlog::ResetEngineLogForTests();
}

inline std::string logOf(const char* category) {
  return vxtest::readFile(std::string(LogFolder()) + category + ".txt");
}

// Runs the calling thread's run loop until `done` or `seconds` have passed.
template <typename F>
bool runLoopUntil(F done, double seconds = 10.0) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    vxplat::CFRunLoopRunInMode(vxplat::kCFRunLoopDefaultMode, 0.01, true);
  }
  return true;
}

}  // namespace enginetest
