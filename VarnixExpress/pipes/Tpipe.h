// Pipes: the owners of an image's stages, and the builders that wire them
// into a chain for each kind of work.
//
//   Tpipe               the abstract pipe
//   cScannerPipe        the stages every media shares, the chains that are
//                       the same for every media and the wiring conventions
//   cScannerPipeSource  a pipe without stages that owns the process's one
//                       scanner source
//
// A builder disconnects the head's input, connects its stages in data order,
// closes the tail's output, gives every stage of the head's kind its
// defaults for the task at hand, sets the chain's own parameters and returns
// the tail (the stage a sequencer pulls from), or null when the pipe has no
// such chain. Chains are rebuilt for every piece of work: a builder relinks
// only the stages it uses.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "VarnixExpress/foundation/Collaboration.h"
#include "VarnixExpress/foundation/ImageLevels.h"
#include "VarnixExpress/foundation/NeuronBase.h"
#include "VarnixExpress/foundation/TimRect.h"
#include "VarnixExpress/imagedb/IImagePipe.h"
#include "VarnixExpress/transform/Transform.h"

class TremoveStandardGamma;
class TscaleBCX;
class TscaleBCY;
class Tscale;
class TselDarkProcessing;
class TbiselSmooth5;
class Tcrop;
class TinpBuf;
class Tconv8;
class TunCompress;
class Tautosharp;
class Tclip;
class Tdustnscratch;
class Tdescreen;
class TapplyStandardGamma;
class ThistoTran;
class ThwDustnScratchnSmooth;
class TimageSpool;
class Tmirror;
class Tretinex;
class Trotate90;
class TsmallAngleRotate;
class TsharpMeasure;
class TsharpMap;
class TconvFor2400;
class Timtyp;
class TpalDiffusion;
class Tthreshold;
class Tnegative;
class TTIFFileSource;
class Ttonemap;
class TfileName;
class TImageRecDest;
class TfullImageSource;

// A point given as (width, height) to the save-to-file builder.
struct Tpoint {
  std::int32_t h = 0;  // width
  std::int32_t v = 0;  // height
};

// The image database owns an image's pipe through IImagePipe.
class Tpipe : public cCollaborator, public IImagePipe {
 public:
  Tpipe(cCollaborationDictionary* dict, int id);
  ~Tpipe() override;

  Tpipe(const Tpipe&) = delete;
  Tpipe& operator=(const Tpipe&) = delete;

  virtual Transform* buildImageAnalysisPipe() = 0;
  virtual Transform* buildSaveToFilePipe(Tpoint const& size, int resolution) = 0;
  virtual Transform* buildPrintPipe(Tpoint const& size, int resolution) = 0;
  virtual Transform* buildFinalScanPipe() { return nullptr; }
  virtual Transform* buildFileSaveRawPreviewPipe() { return nullptr; }
  virtual void startUp() = 0;
  virtual void shutDown() = 0;

  int imageId() const { return m_id; }
  cCollaborationDictionary* dictionary() const { return m_dict; }

  // Members, in their fixed order.
  std::int32_t m_id;
  cCollaborationDictionary* m_dict;  // not owned
};

class cScannerPipe : public Tpipe {
 public:
  cScannerPipe(cCollaborationDictionary* dict, int id, unsigned char noTransforms);
  ~cScannerPipe() override;

  Transform* buildImageAnalysisPipe() override = 0;
  Transform* buildSaveToFilePipe(Tpoint const&, int) override { return nullptr; }
  Transform* buildPrintPipe(Tpoint const&, int) override { return nullptr; }
  Transform* buildFinalScanPipe() override = 0;
  Transform* buildFileSaveRawPreviewPipe() override { return nullptr; }
  void startUp() override {}
  void shutDown() override {}
  virtual Transform* buildRawFileOpenPipe(TfileName const& name, Transform* thumb);
  virtual Transform* buildProgressiveScanPipe() = 0;
  virtual Transform* buildConvertToStdFmtPipe();
  virtual Transform* buildSourceScalePipe(IM_RESLEVEL level);
  virtual Transform* buildGeometryPipe(TimRect rect, IM_RESLEVEL level);
  virtual Transform* buildConvertInPlacePipe();
  virtual Transform* buildThumbRenderPipe() { return nullptr; }
  virtual Transform* buildReferenceRenderPipe(Trect const&) { return nullptr; }
  virtual Transform* buildRenderPipe(Trect const&) { return nullptr; }
  virtual Transform* buildDocRenderPipe(Trect const&) { return nullptr; }
  virtual Transform* buildRapidRenderPipe(Trect const&) { return nullptr; }
  virtual Transform* buildDravikPipe();
  virtual Transform* buildRetinexPipe() = 0;
  // Gives every stage of the head's kind (software or hardware), walking
  // forward from the head, its profile cookie and its defaults for `task`.
  // A failing stage's code is put as CM_ERROR_CODE and ends the walk.
  virtual void setTransformDefaults(Transform* head, IM_PIPELINE_TASK task);
  virtual void cropRect(Trect const&, Trect const&) {}
  virtual void idle() {}
  // 1 when the image is to be produced grey, else 0.
  virtual int outputType();

  // The media types whose final scan removes the scanner's tone map.
  bool needToRemoveDownloadedTonemap() const;
  bool RequiresFullBuffer() const { return false; }
  int mediaType() const { return m_mediaType; }
  bool noTransforms() const { return m_noTransforms != 0; }

  // Set by the sequencer before it calls a builder.
  void head(Transform* h) { m_head = h; }
  void destination(Transform* d) { m_destination = d; }
  Transform* head() const { return m_head; }
  Transform* destination() const { return m_destination; }

  // The process-wide scanner source, shared by every pipe.
  static Tsource* m_pSource;

  // Members after the base, in their fixed order.
  Transform* m_head;         // not owned
  Transform* m_destination;  // not owned
  std::uint8_t m_noTransforms;
  TTIFFileSource* m_rawFileSource;  // owned
  // The shared set, in the order it is created.
  TremoveStandardGamma* m_gammaRemover = nullptr;
  TscaleBCX* m_scaleX = nullptr;
  TscaleBCY* m_scaleY = nullptr;
  Tscale* m_scaler = nullptr;
  TselDarkProcessing* m_darkProcessing = nullptr;
  TbiselSmooth5* m_noiseSmoother = nullptr;
  Tcrop* m_cropper = nullptr;
  TinpBuf* m_inputBuffer = nullptr;
  Tconv8* m_outputConverter = nullptr;
  TunCompress* m_decompressor = nullptr;
  Tautosharp* m_autoSharp = nullptr;
  Tclip* m_clip = nullptr;
  Tdustnscratch* m_dustRemoval = nullptr;
  Tdescreen* m_descreen = nullptr;
  TapplyStandardGamma* m_gammaApplier = nullptr;
  ThistoTran* m_histogram = nullptr;
  ThwDustnScratchnSmooth* m_irDustRemoval = nullptr;
  TimageSpool* m_spool = nullptr;
  Tmirror* m_mirror = nullptr;
  Tretinex* m_retinex = nullptr;
  Trotate90* m_rotate90 = nullptr;
  TsmallAngleRotate* m_smallAngle = nullptr;
  TsharpMeasure* m_sharpMeasure = nullptr;
  TsharpMap* m_sharpMap = nullptr;
  TconvFor2400* m_staggerFilter = nullptr;
  Timtyp* m_imageType = nullptr;
  TpalDiffusion* m_palDiffusion = nullptr;
  Tthreshold* m_threshold = nullptr;
  Tnegative* m_inverter = nullptr;
  Transform* m_mediaLinearizer = nullptr;  // one of the media stages; not owned
  Ttonemap* m_toneMaps[3] = {nullptr, nullptr, nullptr};
  Neuron2<cScannerPipe>* m_neuron;  // owned
  std::int32_t m_mediaType;

 protected:
  void scanReceiveMessage(COLLAB_MSG m);
  void createTransforms();
  void deleteTransforms();
  // The scanner source of the process (see cScannerPipeSource::startUp).
  void createSource();

  // Disconnects the first stage's input, links the stages in data order
  // (null entries are skipped) and closes the last one's output; the last
  // stage linked, or null when none was given.
  static Transform* chain(std::initializer_list<Transform*> stages);
  // The image's per-image value of `m`.
  CoValue imageValue(COLLAB_MSG m) { return m_neuron->CoGetValue(m, m_id); }
  // The resolution level of the head when it replays a stored image, else
  // None.
  IM_RESLEVEL headLevel() const;
  // The three records of a stored-image destination.
  static void recordGeometry(Transform* dest, int orientation, bool mirrored, double rotation);
};

class cScannerPipeSource : public cScannerPipe {
 public:
  cScannerPipeSource(cCollaborationDictionary* dict, int id);
  ~cScannerPipeSource() override;

  void startUp() override;
  void shutDown() override;
  void idle() override;
  Transform* buildRawFileOpenPipe(TfileName const&, Transform*) override { return nullptr; }
  Transform* buildProgressiveScanPipe() override { return nullptr; }
  Transform* buildConvertToStdFmtPipe() override { return nullptr; }
  Transform* buildSourceScalePipe(IM_RESLEVEL) override { return nullptr; }
  Transform* buildImageAnalysisPipe() override { return nullptr; }
  Transform* buildRetinexPipe() override { return nullptr; }
  Transform* buildFinalScanPipe() override { return nullptr; }
};

// The stage names of a chain, from `tail` back to the first stage and
// returned in data order (for logs and tests).
std::vector<std::string> ChainNames(Transform* tail);
