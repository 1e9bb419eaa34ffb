/*
 * Connects the scanner to the image model by turning bus messages into image records, media pipes
 * and queued sequencers. A capture starts in newScanBedImage, goes on in captureComplete, and ends
 * when CreateImagesFromScanbedCapture lifts the found regions into images of their own.
 * m_scanBedImageId links these steps; zero means that there is no scan-bed image. A save queues
 * either the file save alone or a final scan and its follow-up work before it. The scanner source
 * is reached under m_sourceMutex, because opening, closing and idle work must not overlap.
 */
#include "VarnixExpress/scanner/cScannerMixin.h"

#include <cmath>
#include <vector>

#include "VarnixExpress/foundation/CString.h"
#include "VarnixExpress/foundation/CollabMessages.h"
#include "VarnixExpress/foundation/EngineLog.h"
#include "VarnixExpress/foundation/Portability.h"
#include "VarnixExpress/imagedb/CImageBase.h"
#include "VarnixExpress/pipes/PipeTableWarmUp.h"
#include "VarnixExpress/pipes/Tpipe.h"
#include "VarnixExpress/pipes/cScannerDocPipe.h"
#include "VarnixExpress/pipes/cScannerNegativePipe.h"
#include "VarnixExpress/pipes/cScannerPrintPipe.h"
#include "VarnixExpress/pipes/cScannerTranspPipe.h"
#include "VarnixExpress/sequencer/TDravikSequencer.h"
#include "VarnixExpress/sequencer/TscanSequencers.h"
#include "VarnixExpress/store/TImageRecDest.h"
#include "VarnixExpress/store/TfileName.h"
#include "platform/SystemServices.h"

namespace {

constexpr const char* kModule = "cScannerMixin.cpp";

const COLLAB_MSG kPublished[] = {CM_FOUND_IMAGES, CM_FINAL_PROGRESS, CM_OPEN_IMAGE_FILE};
const COLLAB_MSG kSubscribed[] = {CM_CLEAR_IMAGE_BASE,    CM_CAPTURE_COMPLETE,     CM_IMAGES_FOUND,
                                  CM_SETUP_IMAGE_SAVE,    CM_SEQUENCE_PROGRESS,    CM_OPEN_SCANNER_SOURCE,
                                  CM_CLOSE_SCANNER_SOURCE, CM_CAPTURE_ERROR,       CM_AUTO_EXPOSE_REQUEST,
                                  CM_AUTO_HUE_REQUEST};
// The work flags a new image starts without.
const COLLAB_MSG kWorkFlags[] = {CM_GEOMETRY_CHANGED, CM_CONVERT_PENDING, CM_ANALYSIS_PENDING, CM_RENDER_PENDING};

// Bus values are wide enough for pointers; numbers are cut back to 32 signed bits, so that -1
// compares as -1.
std::int32_t low32(CoValue v) { return static_cast<std::int32_t>(v); }

int fail(int code, const char* text, int line) { return LogErrorLoc(code, text, kModule, line); }

// Media types by the pipe that serves them.
bool negativeMedia(std::int32_t t) {
  // The three media tests must stay disjoint, because CreateMediaBasedPipe takes the first that
  // matches. Types 21 to 25 and those above 28 match none and get no pipe.
  return t == 0 || t == 1 || t == 2 || t == 3 || t == 7 || t == 9 || t == 15 || t == 16 || t == 27;
}
bool transparencyMedia(std::int32_t t) {
  return t == 4 || t == 5 || t == 6 || t == 8 || (t >= 10 && t <= 14) || t == 26;
}
bool printMedia(std::int32_t t) { return (t >= 17 && t <= 20) || t == 28; }

}  // namespace

cScannerMixinModel::cScannerMixinModel(cCollaborationDictionary* dict)
    : cVarnixModelBase(dict), m_lastIdleTick(vxplat::TickCount()) {
  // The engine will make media pipes: the tables their stages share are
  // computed meanwhile, on threads of their own.
  vxpipes::StartPipeTableWarmUp();
  // Handlers come in pairs, without and with an image id. The neuron calls back into this object,
  // so it must be deleted before the object is gone.
  m_scannerNeuron = new Neuron2<cScannerMixinModel>(
      dict, this, &cScannerMixinModel::scannerReceiveMessage, &cScannerMixinModel::scannerReceiveMessageID,
      &cScannerMixinModel::scannerPublisherGetValue, &cScannerMixinModel::scannerPublisherGetValueID,
      &cScannerMixinModel::scannerPublisherPutValue, &cScannerMixinModel::scannerPublisherPutValueID);
  for (COLLAB_MSG m : kPublished) m_scannerNeuron->publish(m);
  for (COLLAB_MSG m : kSubscribed) m_scannerNeuron->subscribe(m);
}

cScannerMixinModel::~cScannerMixinModel() {
  // The pipe thread posts idle ticks and sequencer messages that reach this
  // side; it ends before anything here goes.
  shutDown();
  vxpipes::JoinPipeTableWarmUp();
  clearImageBase();
  // The session end is posted while the neuron still exists; clearImageBase above needs it too,
  // which is why the neuron is deleted last.
  if (m_scannerNeuron->getValue(CM_ADF_SCANNER) != 0) m_scannerNeuron->postMessage(CM_ADF_SESSION_END);
  closeScannerSource();
  delete m_foundImages;
  m_foundImages = nullptr;
  delete m_scannerNeuron;
  m_scannerNeuron = nullptr;
}

void cScannerMixinModel::startUp() {
  // These two are left out of the constructor's list, so no new capture and no idle work reaches
  // this side before startUp.
  m_scannerNeuron->subscribe(CM_NEW_SCANBED_IMAGE);
  m_scannerNeuron->subscribe(CM_IDLE_TICK);
}

// ---- Bus face ---------------------------------------------------------------

void cScannerMixinModel::scannerReceiveMessage(COLLAB_MSG m) {
  switch (m) {
    case CM_NEW_SCANBED_IMAGE: newScanBedImage(); break;
    case CM_CLEAR_IMAGE_BASE: clearImageBase(); break;
    case CM_SETUP_IMAGE_SAVE: setupImageSave(); break;
    case CM_SEQUENCE_PROGRESS: {
      const std::int32_t progress = low32(m_scannerNeuron->getValue(CM_SEQUENCE_PROGRESS));
      // The exchange stores the new figure and returns the old one in a single step, so a repeated
      // figure is not announced again: 40, 40, 41 after 39 gives two messages. The value must be
      // stored before the post, since listeners read it back through scannerPublisherGetValue.
      if (progress != m_lastProgress.exchange(progress)) m_scannerNeuron->postMessage(CM_FINAL_PROGRESS);
      break;
    }
    case CM_OPEN_SCANNER_SOURCE: openScannerSource(); break;
    case CM_CLOSE_SCANNER_SOURCE: closeScannerSource(); break;
    case CM_IDLE_TICK: scannerIdleTask(); break;
    // The messages that name an image, posted without one.
    case CM_IMAGES_FOUND:
    case CM_CAPTURE_COMPLETE:
    case CM_CAPTURE_ERROR: scannerReceiveMessageID(m, 0); break;
    default: break;
  }
}

void cScannerMixinModel::scannerReceiveMessageID(COLLAB_MSG m, int id) {
  switch (m) {
    case CM_CAPTURE_COMPLETE: captureComplete(); break;
    case CM_IMAGES_FOUND:
      // Found regions are lifted from the scan-bed image, so without one the message is ignored.
      if (m_scanBedImageId != 0) CreateImagesFromScanbedCapture();
      break;
    // This arrives through m_failureMsg of the capture sequencer and undoes what newScanBedImage
    // set up.
    case CM_CAPTURE_ERROR: postCaptureCleanup(); break;
    case CM_AUTO_EXPOSE_REQUEST:
      if (m_scannerNeuron->getValue(CM_AUTO_REQUEST_MODE, id) != kAutoRequestsOff) doAutoExpose(id);
      break;
    case CM_AUTO_HUE_REQUEST:
      if (m_scannerNeuron->getValue(CM_AUTO_REQUEST_MODE, id) != kAutoRequestsOff) doAutoHue(id);
      break;
    // Messages without a case here go to the plain handler. That one sends back only three
    // messages, all with a case above, so the two cannot call each other endlessly.
    default: scannerReceiveMessage(m); break;
  }
}

CoValue cScannerMixinModel::scannerPublisherGetValue(COLLAB_MSG m) {
  return m == CM_FINAL_PROGRESS ? m_lastProgress.load() : 0;
}

CoValue cScannerMixinModel::scannerPublisherGetValueID(COLLAB_MSG m, int) { return scannerPublisherGetValue(m); }

void cScannerMixinModel::scannerPublisherPutValue(COLLAB_MSG m, CoValue value) {
  switch (m) {
    case CM_FOUND_IMAGES: {
      auto* found = reinterpret_cast<CImageFindInfoArray*>(value);
      // The array put here changes hands: this object deletes it when another replaces it, after
      // lifting, or at destruction. Putting the same pointer again must not free it, and putting
      // null just drops the old list.
      if (found != m_foundImages) delete m_foundImages;
      m_foundImages = found;
      break;
    }
    case CM_OPEN_IMAGE_FILE:
      // The value is a pointer to the file name and is used within this call; null is ignored.
      if (const auto* name = reinterpret_cast<const TfileName*>(value)) scheduleRawFileOpen(*name);
      break;
    default: break;
  }
}

void cScannerMixinModel::scannerPublisherPutValueID(COLLAB_MSG m, CoValue value, int) {
  scannerPublisherPutValue(m, value);
}

// ---- Media pipes and new images ------------------------------------------------

int cScannerMixinModel::CreateMediaBasedPipe(Tpipe** out, int id) {
  *out = nullptr;
  // Document mode outranks the media type, which is not even read then. On failure the caller gets
  // null in out besides the error code, and the callers here test that pointer.
  if (documentMode()) {
    *out = new cScannerDocPipe(m_dictionary, id, 0);
    // Documents are rendered for a gamma of 1.8.
    if (std::fabs(m_scannerNeuron->getDouble(CM_DEFAULT_GAMMA) - 1.8) > 0.01)
      m_scannerNeuron->putDouble(CM_DEFAULT_GAMMA, 1.8);
    // The image's own gamma is set each time, while the shared default is touched only when it is
    // off by more than 0.01.
    m_scannerNeuron->putDouble(CM_GAMMA, 1.8, id);
    return 0;
  }
  const std::int32_t media = low32(m_scannerNeuron->getValue(CM_MEDIA_TYPE));
  if (negativeMedia(media)) *out = new cScannerNegativePipe(m_dictionary, id, 0);
  else if (transparencyMedia(media)) *out = new cScannerTranspPipe(m_dictionary, id, 0);
  else if (printMedia(media)) *out = new cScannerPrintPipe(m_dictionary, id, 0);
  else return fail(kErrNoPipe, "No pipe for the media type", __LINE__);
  return 0;
}

int cScannerMixinModel::newScanBedImage() {
  // Idle tasks stay off during the capture. CreateImagesFromScanbedCapture turns them on again, as
  // does postCaptureCleanup if an image is left to select.
  setIdleTasksEnabled(false);
  const int id = m_imageBase->CreateImage();
  if (id == 0) return fail(kErrNoPipe, "No image for the capture", __LINE__);
  // The id is stored before the capture is scheduled, because captureComplete and the found-images
  // message do nothing while it is zero.
  m_scanBedImageId = id;
  selectImage(id);
  m_scannerNeuron->putValue(CM_IS_SCANBED_IMAGE, 1, id);
  return scheduleProgressiveScanbedCapture(id);
}

int cScannerMixinModel::scheduleProgressiveScanbedCapture(int id) {
  Tpipe* pipe = nullptr;
  const int r = CreateMediaBasedPipe(&pipe, id);
  if (!pipe) return r != 0 ? r : kErrNoPipe;
  m_imageBase->AddPipe(pipe, id);
  // The whole bed, left, top, right, bottom at 300 dpi.
  const auto* bed = reinterpret_cast<const std::int32_t*>(m_scannerNeuron->getValue(CM_MAX_DEVICE_RECT));
  if (!bed) return fail(kErrNoPipe, "No scan-bed rectangle from the device", __LINE__);
  TimRect source(bed[0], bed[1], bed[2], bed[3], 300.0);
  // The scan-bed image names itself as its scan bed; images lifted later carry this id instead.
  m_scannerNeuron->putValue(CM_SCANBED_ID, id, id);
  m_scannerNeuron->putValue(CM_SOURCE_RECT, reinterpret_cast<CoValue>(&source), id);
  m_scannerNeuron->putDouble(CM_SCALE, 1.0, id);
  m_scannerNeuron->putValue(CM_FINAL_RESOLUTION, m_scannerNeuron->getValue(CM_CAPTURE_RESOLUTION), id);
  // The preview is taken in the default image type, as drawn images are;
  // a new pipe alone would make it black and white.
  m_scannerNeuron->putValue(CM_IMAGE_TYPE, m_scannerNeuron->getValue(CM_DEFAULT_IMAGE_TYPE), id);
  // The flags are cleared after the values above are put, so a flag raised by one of those puts is
  // dropped as well.
  for (COLLAB_MSG m : kWorkFlags) m_scannerNeuron->putValue(m, 0, id);
  auto* capture = new TprogressiveScanSequencer(m_dictionary, id, pipe, FullRes);
  // A failed capture thus comes back as a message that leads to postCaptureCleanup.
  capture->m_failureMsg = CM_CAPTURE_ERROR;
  return schedule(id, capture, false);
}

// Makes a record with its pipe and start values, and returns its id, or 0 on failure. It schedules
// no work and does not select the image; that is left to the callers.
int cScannerMixinModel::CreateImage(int scanBedId, TimRect rect, double skew, int orientation, int blankPage,
                                    UI_IMAGE_TYPE type, bool analyse) {
  const int id = m_imageBase->CreateImage();
  if (id == 0) {
    fail(kErrNoPipe, "No image id free", __LINE__);
    return 0;
  }
  Tpipe* pipe = nullptr;
  CreateMediaBasedPipe(&pipe, id);
  if (!pipe) {
    // A record without a pipe could not be worked on, so it goes again before 0 is returned.
    m_imageBase->DeleteRecord(id);
    return 0;
  }
  m_imageBase->AddPipe(pipe, id);
  m_scannerNeuron->putValue(CM_SCANBED_ID, scanBedId, id);
  m_scannerNeuron->putValue(CM_SOURCE_RECT, reinterpret_cast<CoValue>(&rect), id);
  m_scannerNeuron->putValue(CM_SOURCE_RES_LEVEL, FullRes, id);
  m_scannerNeuron->putDouble(CM_SKEW_ANGLE, skew, id);
  m_scannerNeuron->putValue(CM_IMAGE_TYPE, type, id);
  m_scannerNeuron->putValue(CM_ORIENTATION, orientation, id);
  m_scannerNeuron->putValue(CM_BLANK_PAGE_STATUS, blankPage, id);
  // Zone type and page orientation start at -1 and the film base at 0;
  // CreateImagesFromScanbedCapture overwrites them with the values of the found region.
  m_scannerNeuron->putValue(CM_ZONE_TYPE, -1, id);
  m_scannerNeuron->putValue(CM_PAGE_ORIENTATION, -1, id);
  m_scannerNeuron->putValue(CM_FILM_BASE, 0, id);
  m_scannerNeuron->putValue(CM_GEOMETRY_CHANGED, 0, id);
  m_scannerNeuron->putValue(CM_CONVERT_PENDING, 0, id);
  // Unlike the other work flags, this one is cleared only if the caller asked for it and a user
  // interface is enabled; otherwise it stays as it is.
  if (analyse && userInterfaceEnabled()) m_scannerNeuron->putValue(CM_ANALYSIS_PENDING, 0, id);
  m_scannerNeuron->putValue(CM_RENDER_PENDING, 0, id);
  return id;
}

// Lifts a region drawn by hand. A scan-bed id of 0 stands for the present scan-bed image, and a
// result of 0 means that no image was made.
int cScannerMixinModel::AddImage(TimRect const* rect, int scanBedId) {
  const int bed = scanBedId != 0 ? scanBedId : m_scanBedImageId.load();
  if (!rect || !ValidImage(bed)) {
    fail(kErrNoPipe, "No scan-bed image to lift from", __LINE__);
    return 0;
  }
  TimRect clipped = *rect;
  if (auto* bedRect = reinterpret_cast<TimRect*>(m_scannerNeuron->getValue(CM_IMAGE_RECT, bed))) {
    TimRect bounds = *bedRect;
    // The source is limited to the bed's own rectangle, so nothing outside the scan is asked for.
    // Without a bed rectangle, the drawn one is taken as it is.
    clipped.Clip(&bounds, false);
  }
  const int id =
      CreateImage(bed, clipped, 0.0, 0, 0, low32(m_scannerNeuron->getValue(CM_DEFAULT_IMAGE_TYPE)), true);
  if (id == 0) return 0;
  TimRect drawn = *rect;
  // The image rectangle gets the region as drawn, while the source rectangle set by CreateImage
  // holds the clipped one.
  m_scannerNeuron->putValue(CM_IMAGE_RECT, reinterpret_cast<CoValue>(&drawn), id);
  m_scannerNeuron->putValue(CM_CURRENT_IMAGE_ID, id);
  // A failure here is logged and put in CM_ERROR_CODE, yet the id is still returned, because the
  // image exists and is already current.
  if (!ValidateLiftedImage(id, false)) {
    fail(kErrNoPipe, "ValidateLiftedImage failed", __LINE__);
    m_scannerNeuron->putValue(CM_ERROR_CODE, kErrNoPipe);
  }
  return id;
}

// ---- After a capture -----------------------------------------------------------

void cScannerMixinModel::captureComplete() {
  const int bed = m_scanBedImageId;
  // A completion without a scan-bed image, or without its full-resolution buffer, has nothing to
  // follow up.
  if (bed == 0) return;
  auto* buffer = TImageRecDest::fromBus(m_scannerNeuron->CoGetBufferValue(CM_IMAGE_BUFFER, IM_BUFFER_IMAGE, FullRes, bed));
  if (!buffer) return;
  const int resolution = buffer->inputXRes();
  m_scannerNeuron->putValue(CM_FULL_RES_RESOLUTION, resolution);
  if (m_scannerNeuron->getValue(CM_ADF_SCANNER) != 0 && resolution > 0) {
    // A page from the feeder is as long as the lines that came.
    const int current = currentImageId();
    if (const auto* old = reinterpret_cast<const TimRect*>(m_scannerNeuron->getValue(CM_SOURCE_RECT, current))) {
      TimRect at = *old;
      // The old rectangle is first brought to the capture's resolution, so that its width and the
      // received lines count in the same unit. At 300 dpi, 3300 lines make a page of 11 inches.
      at.Resolution(resolution);
      TimRect page(0, 0, at.width, buffer->linesReceived(), resolution);
      m_scannerNeuron->putValue(CM_SOURCE_RECT, reinterpret_cast<CoValue>(&page), current);
    }
  }
  // The scan bed's follow-up work is queued in this order: the Dravik sequencer, the format
  // conversion, then the quick render. The render is for a visible view only, so it is left out
  // for documents and without a user interface.
  scheduleDravik(bed);
  scheduleConvertToStdFmt(bed, FullRes);
  if (!documentMode() && userInterfaceEnabled()) {
    if (const auto* view = reinterpret_cast<const std::int32_t*>(m_scannerNeuron->getValue(CM_RENDER_RECT)))
      scheduleRapidRender(bed, Trect(view[0], view[1], view[2], view[3]));
  }
}

int cScannerMixinModel::scheduleDravik(int id) {
  Tpipe* pipe = pipeOf(id, kErrNoPipe, __LINE__);
  if (!pipe) return kErrNoPipe;
  return schedule(id, new TDravikSequencer(m_dictionary, id, pipe, FullRes), false);
}

int cScannerMixinModel::CreateImagesFromScanbedCapture() {
  const int bed = m_scanBedImageId;
  // Documents are lifted at screen resolution, other media at full resolution.
  const IM_RESLEVEL level = documentMode() ? ScrnRes : FullRes;
  int first = 0;
  if (m_foundImages) {
    // The first two and last two numbers of a region change places: 100, 200, 400, 600 becomes
    // left 200, top 100, right 600, bottom 400.
    for (const CImageFindInfo& found : m_foundImages->records) {
      // Regions come as top, left, bottom, right at 300 dpi.
      const TimRect rect(found.rect[1], found.rect[0], found.rect[3], found.rect[2], 300.0);
      const int id = CreateImage(bed, rect, found.skewAngle, found.orientation, found.blankPageStatus,
                                 found.imageType, true);
      // A region that cannot become an image is skipped and the others still go on; the first that
      // succeeds is selected at the end.
      if (id == 0) continue;
      m_scannerNeuron->putValue(CM_ZONE_TYPE, found.zoneType, id);
      m_scannerNeuron->putValue(CM_PAGE_ORIENTATION, found.pageOrientation, id);
      m_scannerNeuron->putValue(CM_FILM_BASE, found.filmBase, id);
      if (first == 0) first = id;
      // The geometry work needs the lift rectangle, which is asked for only now that the record
      // has its source, skew and orientation.
      if (const auto* lift = reinterpret_cast<const TimRect*>(m_scannerNeuron->getValue(CM_LIFT_RECT, id)))
        scheduleGeometry(bed, id, *lift, level, false);
    }
  }
  WriteLogFmt("Pipelines", 1, "CreateImagesFromScanbedCapture first image %d", first);
  // Without a region the scan-bed image stays current.
  if (first == 0) fail(kErrInvalidImage, "Invalid ImageID", __LINE__);
  else selectImage(first);
  // The list is used up here, so a repeated message cannot lift the same regions twice.
  delete m_foundImages;
  m_foundImages = nullptr;
  // The bed's own flags are cleared before idle tasks come back on, so they find no work marked on
  // it.
  for (COLLAB_MSG m : kWorkFlags) m_scannerNeuron->putValue(m, 0, bed);
  setIdleTasksEnabled(true);
  return first;
}

void cScannerMixinModel::postCaptureCleanup() {
  const int current = currentImageId();
  if (ValidImage(current)) {
    // The base's deletion: the image's work goes, then its record.
    baseReceiveMessageID(CM_DELETE_IMAGE, current);
    // Forgetting the id makes later capture messages for the deleted bed do nothing.
    if (current == m_scanBedImageId) m_scanBedImageId = 0;
  }
  // The search goes down to the nearest image left: with 5 deleted, 4 missing and 3 present, 3 is
  // selected. If none is left it ends at 0, which selects nothing, and idle tasks are not turned
  // on.
  int id = current;
  while (id > 0 && !ValidImage(id)) --id;
  selectImage(id);
  if (id > 0) setIdleTasksEnabled(true);
}

// ---- Final scan and save ---------------------------------------------------------

int cScannerMixinModel::scheduleFinalScan(int id) {
  Tpipe* pipe = pipeOf(id, kErrNoPipe, __LINE__);
  TImageRecDest* dest =
      TImageRecDest::fromBus(m_scannerNeuron->CoGetBufferValue(CM_IMAGE_BUFFER, IM_BUFFER_IMAGE, HighRes, id));
  if (!pipe || !dest) return fail(kErrNoPipe, "No pipe or buffer for the final scan", __LINE__);
  auto* scan = new TfinalScanSequencer(m_dictionary, id, pipe, HighRes, dest);
  scan->m_beginMsg = CM_THERMOMETER_BEGIN;
  // The progress comes back to this class as CM_SEQUENCE_PROGRESS and is passed on as
  // CM_FINAL_PROGRESS when the figure changes.
  scan->m_progressMsg = CM_SEQUENCE_PROGRESS;
  return schedule(id, scan, false);
}

int cScannerMixinModel::setupImageSave() {
  const int c = currentImageId();
  IM_RESLEVEL level = FullRes;
  // The number of passes still needed decides the route: none means that the lifted
  // full-resolution image is saved, otherwise a high-resolution scan comes first.
  if (low32(m_scannerNeuron->getValue(CM_RESCAN_PASSES_NEEDED, c)) <= 0) {
    // The lifted image is enough.
    if (!ValidateLiftedImageForFinal(c)) {
      fail(kErrNoPipe, "ValidateLiftedImageForFinal failed", __LINE__);
      m_scannerNeuron->putValue(CM_ERROR_CODE, kErrNoPipe);
      return kErrNoPipe;
    }
  } else {
    level = HighRes;
    int r = scheduleFinalScan(c);
    if (r != 0) {
      // Without the scan the later steps would have no image, so nothing more is queued and the
      // code goes to CM_ERROR_CODE.
      m_scannerNeuron->putValue(CM_ERROR_CODE, r);
      return r;
    }
    // The order matters, as each step works on what the earlier ones leave at high resolution:
    // conversion, conversion in place, analysis, and retinex only if it is enabled with an amount
    // above zero. The file save is queued last, at the level chosen above.
    scheduleConvertToStdFmt(c, HighRes);
    scheduleConvertInPlace(c, HighRes, false);
    scheduleImageAnalysis(c, HighRes, false);
    if (m_scannerNeuron->getValue(CM_RETINEX_ENABLE, c) != 0 && low32(m_scannerNeuron->getValue(CM_RETINEX, c)) > 0)
      scheduleRetinex(c, HighRes, false);
  }
  return scheduleFileSave(c, level);
}

int cScannerMixinModel::scheduleRawFileOpen(TfileName const& name) {
  const int id = m_imageBase->CreateImage();
  if (id == 0) return 0;
  const std::wstring text = name.name();
  const wchar_t* p = text.c_str();
  // The bus gets the address of the character pointer, not the characters, so both locals must
  // live until the put returns.
  m_scannerNeuron->putValue(CM_RECORD_FILE_NAME, reinterpret_cast<CoValue>(&p), id);
  return 0;
}

// ---- The image base ---------------------------------------------------------------

void cScannerMixinModel::clearImageBase() {
  if (currentImageId() != 0 && currentImageId() == m_scanBedImageId) selectImage(0);
  // Queued work is flushed before the records go, so that no waiting sequencer is left to run on a
  // deleted image.
  flushSequencers(0);
  // Each deletion may run the main run loop, where the host may read the
  // list: walk a copy.
  const std::vector<std::int32_t> ids = m_imageBase->imageIds();
  for (std::int32_t id : ids) {
    // The current image is deselected before its deletion is posted, so the selection does not
    // point at a record that is going away.
    if (id == currentImageId()) selectImage(0);
    m_scannerNeuron->postMessage(CM_DELETE_IMAGE, id);
  }
  m_scanBedImageId = 0;
}

// ---- Automatic requests -----------------------------------------------------------

int cScannerMixinModel::doAutoExpose(int id) {
  // The analysis is queued; the user's hue pairs and saturation stay.
  const COLLAB_MSG pairs[] = {CM_HUE_XY_X, CM_HUE_XY_Y, CM_NEGATIVE_HUE_XY};
  double kept[3][2] = {};
  for (int i = 0; i < 3; ++i)
    if (const auto* p = reinterpret_cast<const double*>(m_scannerNeuron->getValue(pairs[i], id))) {
      // The numbers are copied, not the pointer, since what it points to may change before the
      // pairs are put back.
      kept[i][0] = p[0];
      kept[i][1] = p[1];
    }
  const CoValue saturation = m_scannerNeuron->getValue(CM_SATURATION, id);
  const int r = scheduleImageAnalysis(id, FullRes, false);
  for (int i = 0; i < 3; ++i) m_scannerNeuron->putValue(pairs[i], reinterpret_cast<CoValue>(kept[i]), id);
  m_scannerNeuron->putValue(CM_SATURATION, saturation, id);
  return r;
}

int cScannerMixinModel::doAutoHue(int id) {
  // The analysis is queued; the user's tone levels stay.
  const COLLAB_MSG levels[] = {CM_HIGHLIGHT, CM_MIDTONE_GAMMA, CM_SHADOW};
  // Tone levels are plain values, so keeping the bus value is enough. This mirrors doAutoExpose:
  // each request keeps the settings that the other is about.
  CoValue kept[3];
  for (int i = 0; i < 3; ++i) kept[i] = m_scannerNeuron->getValue(levels[i], id);
  const int r = scheduleImageAnalysis(id, FullRes, false);
  for (int i = 0; i < 3; ++i) m_scannerNeuron->putValue(levels[i], kept[i], id);
  return r;
}

// ---- The scanner source -------------------------------------------------------------

bool cScannerMixinModel::hasScannerSource() {
  std::lock_guard<std::mutex> hold(m_sourceMutex);
  return m_scannerSource != nullptr;
}

void cScannerMixinModel::openScannerSource() {
  std::lock_guard<std::mutex> hold(m_sourceMutex);
  // Opening twice is harmless: the source already there stays.
  if (m_scannerSource) return;
  auto* source = new cScannerPipeSource(m_dictionary, -1);
  try {
    source->startUp();
  } catch (...) {
    // A later request tries again.
    delete source;
    throw;
  }
  // The member is set only after startUp has succeeded, so hasScannerSource and the idle task do
  // not see a half-started source.
  m_scannerSource = source;
}

void cScannerMixinModel::closeScannerSource() {
  std::lock_guard<std::mutex> hold(m_sourceMutex);
  if (!m_scannerSource) return;
  // Shutdown and deletion happen under the lock, so the idle task cannot be inside the source
  // meanwhile. Closing without a source does nothing.
  m_scannerSource->shutDown();
  delete m_scannerSource;
  m_scannerSource = nullptr;
}

void cScannerMixinModel::scannerIdleTask() {
  const std::uint32_t now = vxplat::TickCount();
  // Ticks that come within the interval are dropped, so the source is not polled at the full rate
  // of the idle messages.
  if (now - m_lastIdleTick.load() <= kIdleIntervalTicks) return;
  {
    std::lock_guard<std::mutex> hold(m_sourceMutex);
    if (m_scannerSource) m_scannerSource->idle();
  }
  // The time taken on entry is stored, so the interval runs from start to start, and it is also
  // stored when no source is open.
  m_lastIdleTick = now;
}
