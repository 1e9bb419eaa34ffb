// The part of the engine's image model that knows images. It owns the image
// database and the shared attribute objects, keeps the current image, the
// save file name and file type, and turns requests (render this rectangle,
// analyse, convert, save) into sequencers on the queues of the model base.
// On every idle pass of the pipe thread it looks at the current image's
// pending work flags and schedules what is missing.
//
// Operations come from the host's main thread (through the engine) and from
// the pipe thread (idle ticks and messages that sequencers post); both only
// append to the queues through schedule(), under the base's lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "VarnixExpress/foundation/Collaboration.h"
#include "VarnixExpress/foundation/ImageLevels.h"
#include "VarnixExpress/foundation/NeuronBase.h"
#include "VarnixExpress/foundation/TimRect.h"
#include "VarnixExpress/model/CImageModelBase.h"
#include "VarnixExpress/store/TfileName.h"

class CImageBase;
class CCommonAttributes;
class CScanAttributes;
class CDefaultImageAttributes;
class Tpipe;

// What a render request asks for: 0 screen, 1 screen and thumbnail in the
// background, 2 rapid, 3 and 4 reference renders.
enum ML_RENDER_LEVEL : std::int32_t {
  ML_RENDER_SCREEN = 0,
  ML_RENDER_BACKGROUND = 1,
  ML_RENDER_RAPID = 2,
  ML_RENDER_REFERENCE_SCANBED = 3,
  ML_RENDER_REFERENCE_IMAGE = 4,
};

class cVarnixModelBase : public CImageModelBase {
 public:
  static constexpr int kErrInvalidImage = 22;
  static constexpr int kErrNoSequencer = 46;

  explicit cVarnixModelBase(cCollaborationDictionary* dict);
  ~cVarnixModelBase() override;

  // The bus face (forwarded by the neuron).
  void baseReceiveMessage(COLLAB_MSG m);
  void baseReceiveMessageID(COLLAB_MSG m, int id);
  CoValue basePublisherGetValue(COLLAB_MSG m);
  CoValue basePublisherGetValueID(COLLAB_MSG m, int id);
  void basePublisherPutValue(COLLAB_MSG m, CoValue value);
  void basePublisherPutValueID(COLLAB_MSG m, CoValue value, int id);

  void startUp() override;

  bool ValidImage(int id) override;
  // Makes a known id (or 0) current; 22 for an id the image base does not hold.
  int selectImage(int id);

  int RenderImage(int id, std::int32_t level, Trect rect) override;
  int scheduleRender(int id, Trect const& rect, bool bg);
  int schedulePhotoRender(int id, Trect const& rect, bool bg);
  int scheduleDocRender(int id, Trect const& rect);
  int scheduleThumbRender(int id, bool bg);
  int schedulePhotoThumbRender(int id, bool bg);
  int scheduleDocThumbRender(int id);
  int scheduleReferenceRender(int id, Trect const& rect);
  int scheduleRapidRender(int id, Trect const& rect);
  int scheduleImageAnalysis(int id, IM_RESLEVEL level, bool bg);
  int schedulePhotoImageAnalysis(int id, IM_RESLEVEL level, bool bg);
  int scheduleDocImgAnalysis(int id, IM_RESLEVEL level);
  int scheduleRetinex(int id, IM_RESLEVEL level, bool bg);
  int scheduleGeometry(int scanBedId, int id, TimRect const& rect, IM_RESLEVEL level, bool bg);
  int scheduleSourceScale(int id, IM_RESLEVEL from, IM_RESLEVEL to, bool bg);
  int scheduleConvertInPlace(int id, IM_RESLEVEL level, bool bg);
  int scheduleConvertToStdFmt(int id, IM_RESLEVEL level);
  int scheduleFileSave(int id, IM_RESLEVEL level);
  int schedulePrintImage(int id, IM_RESLEVEL level);
  int schedulePrintToDibImage(int id, IM_RESLEVEL level);

  bool ValidateLiftedImage(int id, bool bg);
  std::recursive_mutex* ValidationLock() override { return &m_validateLock; }
  bool ValidateLiftedImageForFinal(int id);
  // An image whose work failed for a reason of its own (its area, size,
  // type or memory) is not given the same work again by the idle pass or a
  // render: the failure would only repeat. A new lift rectangle
  // (the host changed the area or its resolution) or deleting the image
  // ends that.
  void workFailed(int imageId, int code) override;
  // The error that ended the image's work while the image is lifted as it
  // was then; 0 otherwise.
  int failedWork(int id);
  // Looks at the current image's pending work and schedules what is missing.
  int SchedulePendingTasks();
  void SetupReferenceRect(int id, int level, Trect const& rect);

  // Set and cleared by the scanner side of the model.
  void setIdleTasksEnabled(bool on) { m_idleTasksEnabled = on; }
  bool idleTasksEnabled() const { return m_idleTasksEnabled; }

  CImageBase* imageBase() const { return m_imageBase; }
  int currentImageId() const { return m_currentImageId; }
  IM_RESLEVEL analysisLevel() const { return m_analysisLevel; }
  // The names of the queued sequencers, head first (diagnostics and tests).
  std::vector<std::string> queuedNames(bool background);

 protected:
  bool documentMode();
  bool userInterfaceEnabled();
  bool bufferComplete(int id, IM_BUFFER_TYPE type, IM_RESLEVEL level);
  // The image's pipe, or null (the error is logged with `code`).
  Tpipe* pipeOf(int id, int code, int line);

  // Fields, in their fixed order. Those read by the idle pass on the pipe
  // thread and written from the host's thread (or the other way) are atomic.
  std::atomic<bool> m_idleTasksEnabled{false};
  std::atomic<std::int32_t> m_renderMode{0};
  Neuron2<cVarnixModelBase>* m_neuron = nullptr;
  cCollaborationDictionary* m_dictionary;
  std::atomic<std::int32_t> m_currentImageId{0};
  std::atomic<double> m_margin{0.0};
  std::atomic<std::int32_t> m_renderUsage{1};
  std::atomic<IM_RESLEVEL> m_analysisLevel{FullRes};
  std::atomic<bool> m_liftedImagesFlag{false};
  TfileName m_saveFileName;
  std::atomic<std::int32_t> m_finalFileType{3};
  TfileName m_imageFileName;
  CImageBase* m_imageBase = nullptr;
  CCommonAttributes* m_commonAttributes = nullptr;
  CScanAttributes* m_scanAttributes = nullptr;
  CDefaultImageAttributes* m_defaultAttributes = nullptr;
  // After the fixed fields: the validation of a lifted image runs on the
  // host's thread (a drawn image, a render) and on the pipe thread (the idle
  // pass); its look at the image's buffers and flags and the work it
  // schedules are one step, so that the two never both schedule the same
  // geometry.
  std::recursive_mutex m_validateLock;

 private:
  struct FailedWork {
    int code = 0;
    TimRect lift;
  };
  std::mutex m_failedLock;
  std::map<int, FailedWork> m_failedWork;  // under m_failedLock
};

// The engine's factory for this model (see EngineImageModel.h).
CImageModelBase* CreateVarnixModel(cCollaborationDictionary* dict);
// Makes every new engine run this model.
void InstallVarnixModelFactory();
