// The scanner side of the engine's image model. It picks the media pipe of
// every new image, runs the preview (a progressive capture of the scan bed)
// and what follows it (page analysis of the capture, one lifted image per
// region found), sets up the final scan and the file save, keeps the scanner
// source open and idle, and answers the automatic exposure and hue requests.
//
// It shares one image-scheduling base with the rest of the model (a virtual
// base), so the images, the queues and the pipe thread are the base's; this
// side only decides what to queue.
//
// Messages arrive on the thread that posts them: the engine's on the host's
// main thread (new capture, save set-up, opening the source), the
// sequencers' on the pipe thread (capture complete, images found, progress,
// idle ticks). Everything they schedule goes through the base's locked
// queues.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "VarnixExpress/foundation/NeuronBase.h"
#include "VarnixExpress/foundation/TimRect.h"
#include "VarnixExpress/scheduling/cVarnixModelBase.h"

class cScannerPipeSource;
class Tpipe;
class TfileName;
struct CImageFindInfoArray;

// The kind of a region, as the page analysis reports it.
using UI_IMAGE_TYPE = std::int32_t;

class cScannerMixinModel : public virtual cVarnixModelBase {
 public:
  // No media pipe for the media type, no image, no buffer.
  static constexpr int kErrNoPipe = 22;
  // An automatic request of an image in this mode is ignored.
  static constexpr std::int32_t kAutoRequestsOff = 4;
  // The scanner source's idle call runs at most once a second (in ticks).
  static constexpr std::uint32_t kIdleIntervalTicks = 60;

  explicit cScannerMixinModel(cCollaborationDictionary* dict);
  ~cScannerMixinModel() override;

  // The bus face (forwarded by the neuron).
  void scannerReceiveMessage(COLLAB_MSG m);
  void scannerReceiveMessageID(COLLAB_MSG m, int id);
  CoValue scannerPublisherGetValue(COLLAB_MSG m);
  CoValue scannerPublisherGetValueID(COLLAB_MSG m, int id);
  void scannerPublisherPutValue(COLLAB_MSG m, CoValue value);
  void scannerPublisherPutValueID(COLLAB_MSG m, CoValue value, int id);

  void startUp() override;

  // The media pipe of a new image, from the pipeline mode and media type;
  // 22 (and *out null) for a media type that has none.
  int CreateMediaBasedPipe(Tpipe** out, int id);
  // A new image lifted from the scan-bed image; its id, or 0.
  int CreateImage(int scanBedId, TimRect rect, double skew, int orientation, int blankPage, UI_IMAGE_TYPE type,
                  bool analyse);
  int CreateImagesFromScanbedCapture();
  // A rectangle the user draws on the scan-bed image (0: the current
  // scan-bed image); the new image's id, or 0.
  int AddImage(TimRect const* rect, int scanBedId) override;

  int scheduleProgressiveScanbedCapture(int id);
  int scheduleFinalScan(int id);
  int scheduleDravik(int id);
  int scheduleRawFileOpen(TfileName const& name);
  int setupImageSave();
  void postCaptureCleanup();
  void clearImageBase();
  int doAutoExpose(int id);
  int doAutoHue(int id);
  void scannerIdleTask();
  void pollMediaLoaded() {}
  void postFinalCleanup() {}

  int scanBedImageId() const { return m_scanBedImageId; }
  bool hasScannerSource();

 protected:
  // Starts a preview capture into a new scan-bed image.
  int newScanBedImage();
  void captureComplete();
  void openScannerSource();
  void closeScannerSource();

  // Fields, in their fixed order (the base's are reached through it).
  Neuron2<cScannerMixinModel>* m_scannerNeuron = nullptr;
  cScannerPipeSource* m_scannerSource = nullptr;  // owned; under m_sourceMutex
  CImageFindInfoArray* m_foundImages = nullptr;   // owned; pipe thread
  std::atomic<std::int32_t> m_scanBedImageId{0};
  std::atomic<std::int32_t> m_lastProgress{0};
  std::atomic<std::uint32_t> m_lastIdleTick{0};

 private:
  // The source is opened and closed on the host's thread and kept idle on
  // the pipe thread.
  std::mutex m_sourceMutex;
};
