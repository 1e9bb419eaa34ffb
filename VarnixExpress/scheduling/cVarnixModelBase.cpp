/*
 * Turns requests for an image (render, analyse, convert, save) into sequencer jobs for the
 * foreground or background queue, so a call returns before the pixel work is done. Per-image flags
 * on the message bus link the calls: a schedule method clears its pending flag as it queues the
 * job, and the idle pass picks up flags still set. Screen and thumbnail renders first go through
 * ValidateLiftedImage, which queues the geometry, scaling and analysis they depend on. Failures
 * that lie in the image itself are kept with its lift rectangle, which stops those renders and the
 * idle pass from queuing the work again until the lift changes.
 */
#include "VarnixExpress/scheduling/cVarnixModelBase.h"

#include <algorithm>
#include <cmath>

#include "VarnixExpress/attributes/CCommonAttributes.h"
#include "VarnixExpress/attributes/CDefaultImageAttributes.h"
#include "VarnixExpress/attributes/CScanAttributes.h"
#include "VarnixExpress/engine/EngineImageModel.h"
#include "VarnixExpress/engine/VNXError.h"
#include "VarnixExpress/foundation/CollabMessages.h"
#include "VarnixExpress/foundation/EngineLog.h"
#include "VarnixExpress/foundation/Portability.h"
#include "VarnixExpress/imagedb/CImageBase.h"
#include "VarnixExpress/pipes/Tpipe.h"
#include "VarnixExpress/sequencer/TdocSequencers.h"
#include "VarnixExpress/sequencer/TsaveToFileSequencer.h"
#include "VarnixExpress/sequencer/TscanSequencers.h"

namespace {

constexpr const char* kModule = "cVarnixModelBase.cpp";

// Each of these has a case in both basePublisherGetValue and basePublisherPutValue; a message
// added here needs both, or reads return 0 and writes are dropped.
const COLLAB_MSG kPublished[] = {CM_LIFTED_IMAGES_FLAG, CM_RENDER_MODE,     CM_REFERENCE_MARGIN,
                                 CM_RENDER_USAGE,       CM_CURRENT_IMAGE_ID, CM_FINAL_FILE_TYPE,
                                 CM_SAVE_FILE_NAME,     CM_IMAGE_FILE_NAME};
// CM_DELETE_IMAGE is acted on only when it comes with an id; the other two are handled the same
// with or without one.
const COLLAB_MSG kSubscribed[] = {CM_DELETE_IMAGE, CM_IDLE_TICK, CM_PIPELINE_MODE};

// Bus values are wide enough to carry a pointer; ids, modes and fixed-point numbers use only the
// low 32 bits.
std::int32_t low32(CoValue v) { return static_cast<std::int32_t>(v); }

// Callers pass their own __LINE__, so the log points to the place that failed and not to this
// helper.
int fail(int code, const char* text, int line) { return LogErrorLoc(code, text, kModule, line); }

}  // namespace

cVarnixModelBase::cVarnixModelBase(cCollaborationDictionary* dict) : CImageModelBase(dict), m_dictionary(dict) {
  m_neuron = new Neuron2<cVarnixModelBase>(
      dict, this, &cVarnixModelBase::baseReceiveMessage, &cVarnixModelBase::baseReceiveMessageID,
      &cVarnixModelBase::basePublisherGetValue, &cVarnixModelBase::basePublisherGetValueID,
      &cVarnixModelBase::basePublisherPutValue, &cVarnixModelBase::basePublisherPutValueID);
  m_imageBase = new CImageBase(dict);
  m_commonAttributes = new CCommonAttributes(dict);
  m_scanAttributes = new CScanAttributes(dict);
  m_defaultAttributes = new CDefaultImageAttributes(dict);
  // Clearing an image's buffers first drops that image's work and waits for
  // its running sequencer.
  m_imageBase->setWorkFlusher([this](int id) { flushSequencers(id); });
  // Registration comes last because the handlers use the image base and the neuron, which must
  // exist before a message can arrive.
  for (COLLAB_MSG m : kPublished) m_neuron->publish(m);
  for (COLLAB_MSG m : kSubscribed) m_neuron->subscribe(m);
}

cVarnixModelBase::~cVarnixModelBase() {
  // The pipe thread may still call in here (idle ticks, the flusher): it
  // ends before anything it uses goes.
  shutDown();
  // The flusher holds a pointer to this model, so it is taken out before the image base is
  // deleted; otherwise clearing buffers during that delete could call back into a model that is
  // going away.
  m_imageBase->setWorkFlusher(nullptr);
  delete m_scanAttributes;
  delete m_defaultAttributes;
  delete m_commonAttributes;
  delete m_imageBase;
  delete m_neuron;
}

void cVarnixModelBase::startUp() {}

// ---- Bus face ---------------------------------------------------------------

void cVarnixModelBase::baseReceiveMessage(COLLAB_MSG m) {
  switch (m) {
    case CM_IDLE_TICK: SchedulePendingTasks(); break;
    // The mode is read from the bus, not from the message. The geometry, convert, analysis and
    // retinex flags are cleared only by work at this level: in photo mode (FullRes), an analysis
    // at ScrnRes leaves CM_ANALYSIS_PENDING set.
    case CM_PIPELINE_MODE: m_analysisLevel = documentMode() ? ScrnRes : FullRes; break;
    default: break;
  }
}

void cVarnixModelBase::baseReceiveMessageID(COLLAB_MSG m, int id) {
  if (m != CM_DELETE_IMAGE || id == 0) {
    baseReceiveMessage(m);
    return;
  }
  WriteLogFmt("Pipelines", 1, "cVarnixModelBase delete image %d", id);
  // The image's work must be gone before its record is deleted below, since a running sequencer
  // still uses the image.
  flushSequencers(id);
  {
    std::lock_guard<std::mutex> hold(m_failedLock);
    // Ids can be taken by new images, so a failure left here could be held against a later image
    // with the same lift rectangle.
    m_failedWork.erase(id);
  }
  // Set directly and not through selectImage, so no CM_IMAGE_DESELECTED is posted for the deleted
  // image.
  if (id == m_currentImageId) m_currentImageId = 0;
  if (documentMode()) {
    // A document takes its scan-bed image with it; in photo mode the scan-bed record stays. The id
    // is read here because it is looked up under the image that is deleted below, and the test
    // against id keeps an image that is its own scan bed from being deleted twice.
    const int scanBed = low32(m_neuron->getValue(CM_SCANBED_ID, id));
    if (scanBed != 0 && scanBed != id) {
      flushSequencers(scanBed);
      m_imageBase->DeleteRecord(scanBed);
    }
  }
  // The pipe stays in the image base (unreachable: requests check the
  // record first) until the model goes or a new image takes the id. The
  // flushed sequencers still refer to it until the pipe thread deletes
  // them, which can be long after this, while the thread is held.
  m_imageBase->DeleteRecord(id);
}

CoValue cVarnixModelBase::basePublisherGetValue(COLLAB_MSG m) {
  switch (m) {
    case CM_LIFTED_IMAGES_FLAG: return m_liftedImagesFlag ? 1 : 0;
    case CM_RENDER_MODE: return m_renderMode;
    // The margin crosses the bus in fixed point and is a double in here; the put case converts it
    // back.
    case CM_REFERENCE_MARGIN: return DoubleToFix(m_margin);
    case CM_RENDER_USAGE: return m_renderUsage;
    case CM_CURRENT_IMAGE_ID: return m_currentImageId;
    case CM_FINAL_FILE_TYPE: return m_finalFileType;
    // Hands out the address of the member itself, so a reader sees later changes to the name and
    // must not keep the pointer beyond the model's life.
    case CM_SAVE_FILE_NAME: return reinterpret_cast<CoValue>(&m_saveFileName);
    case CM_IMAGE_FILE_NAME: return reinterpret_cast<CoValue>(&m_imageFileName);
    default: return 0;
  }
}

// The id is ignored: these values belong to the model, not to an image.
CoValue cVarnixModelBase::basePublisherGetValueID(COLLAB_MSG m, int) { return basePublisherGetValue(m); }

void cVarnixModelBase::basePublisherPutValue(COLLAB_MSG m, CoValue value) {
  switch (m) {
    case CM_LIFTED_IMAGES_FLAG:
      m_liftedImagesFlag = value != 0;
      // With an image selected the flag is also written under that image's id; with none, only the
      // model's own value changes.
      if (m_currentImageId != 0) m_neuron->putValue(CM_LIFTED_IMAGES_FLAG, value, m_currentImageId);
      break;
    case CM_RENDER_MODE: m_renderMode = low32(value); break;
    case CM_REFERENCE_MARGIN: m_margin = FixToDouble(low32(value)); break;
    case CM_RENDER_USAGE: m_renderUsage = low32(value); break;
    // An invalid id leaves the selection as it was. The put has no result, so a caller that needs
    // to know must read CM_CURRENT_IMAGE_ID back.
    case CM_CURRENT_IMAGE_ID: selectImage(low32(value)); break;
    case CM_FINAL_FILE_TYPE: m_finalFileType = low32(value); break;
    case CM_SAVE_FILE_NAME:
      // The value is a pointer to a TfileName; null leaves the present name in place.
      if (const auto* name = reinterpret_cast<const TfileName*>(value)) m_saveFileName = *name;
      break;
    case CM_IMAGE_FILE_NAME:
      if (const auto* name = reinterpret_cast<const TfileName*>(value)) m_imageFileName = *name;
      break;
    default: break;
  }
}

void cVarnixModelBase::basePublisherPutValueID(COLLAB_MSG m, CoValue value, int) {
  basePublisherPutValue(m, value);
}

bool cVarnixModelBase::ValidImage(int id) { return id != 0 && m_imageBase->ValidImage(id); }

// Zero clears the selection and skips the validity check. With image 3 selected, choosing 5 posts
// CM_IMAGE_DESELECTED for 3 and then stores 5; choosing 5 again does nothing. A refused id returns
// before anything is posted.
int cVarnixModelBase::selectImage(int id) {
  if (id == m_currentImageId) return 0;
  if (id != 0 && !m_imageBase->ValidImage(id)) return fail(kErrInvalidImage, "Invalid ImageID", __LINE__);
  if (m_currentImageId != 0) m_neuron->postMessage(CM_IMAGE_DESELECTED, m_currentImageId);
  m_currentImageId = id;
  WriteLogFmt("Interface", 1, "selectImage(cMMB)   %2d", id);
  return 0;
}

// ---- Helpers ----------------------------------------------------------------

bool cVarnixModelBase::documentMode() { return m_neuron->getValue(CM_PIPELINE_MODE) == 1; }

bool cVarnixModelBase::userInterfaceEnabled() { return m_neuron->getValue(CM_USER_INTERFACE_ENABLE) != 0; }

bool cVarnixModelBase::bufferComplete(int id, IM_BUFFER_TYPE type, IM_RESLEVEL level) {
  return m_neuron->CoGetBufferValue(CM_BUFFER_COMPLETE, type, level, id) != 0;
}

// The record is checked before the pipe, because a deleted image's pipe can still sit in the image
// base and must get no new work. Returns null, after logging the caller's code and line, if either
// is missing.
Tpipe* cVarnixModelBase::pipeOf(int id, int code, int line) {
  Tpipe* pipe = m_imageBase->ValidImage(id) ? dynamic_cast<Tpipe*>(m_imageBase->GetPipe(id)) : nullptr;
  if (!pipe) fail(code, "No pipe for the image", line);
  return pipe;
}

// Copies the names while the queue lock is held, so the caller gets plain strings and no pointers
// to sequencers that may be deleted once the lock is released.
std::vector<std::string> cVarnixModelBase::queuedNames(bool background) {
  std::vector<std::string> names;
  EnterCriticalSection(&m_lock);
  for (Tsequencer* s = background ? m_backgroundHead : m_foregroundHead; s; s = s->m_next) names.emplace_back(s->name());
  LeaveCriticalSection(&m_lock);
  return names;
}

// ---- Renders ----------------------------------------------------------------

int cVarnixModelBase::RenderImage(int id, std::int32_t level, Trect rect) {
  switch (level) {
    case ML_RENDER_SCREEN:
      if (m_neuron->getValue(CM_FULLRES_ANALYSIS_DONE, id) == 0) {
        WriteLogFmt("Pipelines", 1,
                    "Warning: Immediate render requested when analysis not complete - force background render on %d",
                    id);
        // For a photo, the background form queues only the full-resolution render and leaves out
        // the quick screen-resolution one. A document render takes no notice of the priority.
        return scheduleRender(id, rect, true);
      }
      return scheduleRender(id, rect, false);
    case ML_RENDER_BACKGROUND: {
      const int r = scheduleRender(id, rect, true);
      if (r != 0) return r;
      return scheduleThumbRender(id, true);
    }
    case ML_RENDER_RAPID: return scheduleRapidRender(id, rect);
    case ML_RENDER_REFERENCE_SCANBED:
    case ML_RENDER_REFERENCE_IMAGE:
      SetupReferenceRect(id, level, rect);
      return scheduleReferenceRender(id, rect);
    // An unknown level counts as success and queues nothing.
    default: return 0;
  }
}

int cVarnixModelBase::scheduleRender(int id, Trect const& rect, bool bg) {
  // Without a user interface the result is 0 although nothing is queued, so 0 does not prove that
  // a render will follow.
  if (!userInterfaceEnabled()) return 0;
  return documentMode() ? scheduleDocRender(id, rect) : schedulePhotoRender(id, rect, bg);
}

// A foreground request queues two jobs: a quick one at ScrnRes in the foreground and the FullRes
// one in the background. A background request queues only the second. If the first cannot be
// queued, the second is not tried.
int cVarnixModelBase::schedulePhotoRender(int id, Trect const& rect, bool bg) {
  Tpipe* pipe = pipeOf(id, kErrInvalidImage, __LINE__);
  if (!pipe) return kErrInvalidImage;
  // Old background renders are cancelled before the new jobs are queued; done later, this would
  // also hit the FullRes job queued below.
  if (!bg) CancelBkgndRenders(id);
  // Cleared before validation, so a render refused below does not come back through this flag on
  // the next idle tick.
  m_neuron->putValue(CM_RENDER_PENDING, 0, id);
  if (!ValidateLiftedImage(id, bg)) return fail(kErrInvalidImage, "ValidateLiftedImage failed", __LINE__);
  if (!bg) {
    const int r = schedule(id, new TRenderSequencer(m_dictionary, id, pipe, ScrnRes, rect, IM_RENDER_SCREEN), false);
    if (r != 0) return r;
  }
  return schedule(id, new TRenderSequencer(m_dictionary, id, pipe, FullRes, rect, IM_RENDER_SCREEN), true);
}

int cVarnixModelBase::scheduleDocRender(int id, Trect const& rect) {
  m_neuron->putValue(CM_RENDER_PENDING, 0, id);
  // For documents a failed validation is reported through CM_ERROR_CODE while the result stays 0;
  // the photo path returns the error instead.
  if (!ValidateLiftedImage(id, false)) {
    m_neuron->putValue(CM_ERROR_CODE, kErrInvalidImage);
    return 0;
  }
  Tpipe* pipe = pipeOf(id, kErrInvalidImage, __LINE__);
  if (!pipe) return kErrInvalidImage;
  return schedule(id, new TDocRenderSequencer(m_dictionary, id, pipe, ScrnRes, rect, IM_RENDER_SCREEN), false);
}

int cVarnixModelBase::scheduleThumbRender(int id, bool bg) {
  if (!userInterfaceEnabled()) return 0;
  return documentMode() ? scheduleDocThumbRender(id) : schedulePhotoThumbRender(id, bg);
}

int cVarnixModelBase::schedulePhotoThumbRender(int id, bool bg) {
  Tpipe* pipe = pipeOf(id, kErrInvalidImage, __LINE__);
  if (!pipe) return kErrInvalidImage;
  if (!bg) CancelBkgndRenders(id);
  if (!ValidateLiftedImage(id, false)) return fail(kErrInvalidImage, "ValidateLiftedImage failed", __LINE__);
  return schedule(id, new TRenderSequencer(m_dictionary, id, pipe, ThmbRes, Trect(), IM_RENDER_THUMBNAIL), bg);
}

int cVarnixModelBase::scheduleDocThumbRender(int id) {
  if (!ValidateLiftedImage(id, false)) {
    m_neuron->putValue(CM_ERROR_CODE, kErrInvalidImage);
    return fail(kErrInvalidImage, "ValidateLiftedImage failed", __LINE__);
  }
  Tpipe* pipe = pipeOf(id, kErrInvalidImage, __LINE__);
  if (!pipe) return kErrInvalidImage;
  return schedule(id, new TDocRenderSequencer(m_dictionary, id, pipe, ThmbRes, Trect(), IM_RENDER_THUMBNAIL), false);
}

int cVarnixModelBase::scheduleReferenceRender(int id, Trect const& rect) {
  if (!userInterfaceEnabled()) return 0;
  Tpipe* pipe = pipeOf(id, kErrInvalidImage, __LINE__);
  if (!pipe) return kErrInvalidImage;
  const auto* ref = reinterpret_cast<const TimRect*>(m_neuron->getValue(CM_REFERENCE_GEOMETRY, id));
  if (!ref) return fail(kErrInvalidImage, "No reference rectangle", __LINE__);
  const int scanBed = low32(m_neuron->getValue(CM_SCANBED_ID, m_currentImageId));
  // The geometry job goes into the foreground queue ahead of the render at level Temp; if it
  // cannot be queued, the render is left out.
  int r = schedule(id, new TGeometrySequencer(m_dictionary, scanBed, id, pipe, *ref, FullRes, true), false);
  if (r != 0) return r;
  if (documentMode())
    return schedule(id, new TDocRenderSequencer(m_dictionary, id, pipe, Temp, rect, IM_RENDER_REFERENCE), false);
  return schedule(id, new TRenderSequencer(m_dictionary, id, pipe, Temp, rect, IM_RENDER_REFERENCE), false);
}

// Does not go through ValidateLiftedImage, so it brings no geometry, scaling or analysis with it.
int cVarnixModelBase::scheduleRapidRender(int id, Trect const& rect) {
  if (!userInterfaceEnabled()) return 0;
  Tpipe* pipe = pipeOf(id, kErrNoSequencer, __LINE__);
  if (!pipe) return kErrNoSequencer;
  return schedule(id, new TRapidRenderSequencer(m_dictionary, id, pipe, rect), false);
}

// ---- Analysis, retinex, geometry, scaling -------------------------------------

int cVarnixModelBase::scheduleImageAnalysis(int id, IM_RESLEVEL level, bool bg) {
  return documentMode() ? scheduleDocImgAnalysis(id, level) : schedulePhotoImageAnalysis(id, level, bg);
}

int cVarnixModelBase::schedulePhotoImageAnalysis(int id, IM_RESLEVEL level, bool bg) {
  Tpipe* pipe = pipeOf(id, kErrInvalidImage, __LINE__);
  if (!pipe) return kErrInvalidImage;
  if (level == m_analysisLevel) m_neuron->putValue(CM_ANALYSIS_PENDING, 0, id);
  // Until this is set again, RenderImage turns a screen render of the image into a background one.
  if (level == FullRes) m_neuron->putValue(CM_FULLRES_ANALYSIS_DONE, 0, id);
  return schedule(id, new TimageAnalysisSequencer(m_dictionary, id, pipe, level), bg);
}

int cVarnixModelBase::scheduleDocImgAnalysis(int id, IM_RESLEVEL level) {
  Tpipe* pipe = pipeOf(id, kErrInvalidImage, __LINE__);
  if (!pipe) return kErrInvalidImage;
  if (level == m_analysisLevel) m_neuron->putValue(CM_ANALYSIS_PENDING, 0, id);
  if (level == FullRes) m_neuron->putValue(CM_FULLRES_ANALYSIS_DONE, 0, id);
  return schedule(id, new TDocImgAnalysisSequencer(m_dictionary, id, pipe, level), false);
}

int cVarnixModelBase::scheduleRetinex(int id, IM_RESLEVEL level, bool bg) {
  // Retinex does not apply to documents; the request counts as done and its pending flag is left
  // alone.
  if (documentMode()) return 0;
  Tpipe* pipe = pipeOf(id, kErrInvalidImage, __LINE__);
  if (!pipe) return kErrInvalidImage;
  if (level == m_analysisLevel) m_neuron->putValue(CM_RETINEX_PENDING, 0, id);
  return schedule(id, new TretinexSequencer(m_dictionary, id, pipe, level), bg);
}

// Lifts the region from the scan-bed image. It does not wait for the preview: until the bed's
// FullRes buffer is complete it returns an error, and the caller has to ask again.
int cVarnixModelBase::scheduleGeometry(int scanBedId, int id, TimRect const& rect, IM_RESLEVEL level, bool bg) {
  Tpipe* pipe = pipeOf(id, kErrNoSequencer, __LINE__);
  if (!pipe) return kErrNoSequencer;
  if (level == m_analysisLevel) m_neuron->putValue(CM_GEOMETRY_CHANGED, 0, id);
  if (!bufferComplete(scanBedId, IM_BUFFER_IMAGE, FullRes))
    return fail(kErrNoSequencer, "Scan-bed capture not complete", __LINE__);
  const int r = schedule(id, new TGeometrySequencer(m_dictionary, scanBedId, id, pipe, rect, level, false), bg);
  // Set only once the lift is really queued. ValidateLiftedImage reads this flag to decide whether
  // scaling and analysis must follow, and clears it.
  if (r == 0) m_neuron->putValue(CM_LIFTED_IMAGE_CHANGED, 1, id);
  return r;
}

int cVarnixModelBase::scheduleSourceScale(int id, IM_RESLEVEL from, IM_RESLEVEL to, bool bg) {
  Tpipe* pipe = pipeOf(id, kErrNoSequencer, __LINE__);
  if (!pipe) return kErrNoSequencer;
  return schedule(id, new TsourceScaleSequencer(m_dictionary, id, pipe, from, to), bg);
}

// ---- Conversions and output ---------------------------------------------------

int cVarnixModelBase::scheduleConvertInPlace(int id, IM_RESLEVEL level, bool bg) {
  Tpipe* pipe = pipeOf(id, kErrInvalidImage, __LINE__);
  if (!pipe) return kErrInvalidImage;
  const bool document = documentMode();
  if (level == m_analysisLevel) m_neuron->putValue(CM_CONVERT_PENDING, 0, id);
  else if (level == FullRes && document) m_neuron->putValue(CM_DOC_CONVERT_PENDING, 0, id);
  auto convert = [&](IM_BUFFER_TYPE type, IM_RESLEVEL at, bool required) {
    return schedule(id, new TConvertInPlaceSequencer(m_dictionary, id, pipe, type, at, required), bg);
  };
  // The jobs below build on one another, so the order of the calls matters. FullRes converts the
  // image and then scales FullRes to ScrnRes and ScrnRes to ThmbRes; ScrnRes converts and makes
  // only the thumbnail; ThmbRes only converts. An error stops the chain, but jobs already queued
  // stay queued.
  int r = convert(IM_BUFFER_IMAGE, level, true);
  if (r != 0) return r;
  if (level == FullRes && (r = scheduleSourceScale(id, FullRes, ScrnRes, bg)) != 0) return r;
  if ((level == FullRes || level == ScrnRes) && (r = scheduleSourceScale(id, ScrnRes, ThmbRes, bg)) != 0) return r;
  if (!document) {
    if (m_neuron->getValue(CM_HW_DUST_AND_SCRATCH_ENABLE, id) != 0 && m_neuron->getValue(CM_MEDIA_TYPE) != 3 &&
        (r = convert(IM_BUFFER_IR, level, false)) != 0)
      return r;
    if (m_neuron->getValue(CM_RETINEX_ENABLE, id) != 0) {
      if ((r = convert(IM_BUFFER_RETINEX, level, false)) != 0) return r;
      // The image's smaller levels are rebuilt by scaling, but no such step is queued for the
      // retinex buffers, so after a FullRes conversion each smaller level gets a conversion of its
      // own.
      if (level == FullRes) {
        if ((r = convert(IM_BUFFER_RETINEX, ScrnRes, false)) != 0) return r;
        if ((r = convert(IM_BUFFER_RETINEX, ThmbRes, false)) != 0) return r;
      }
    }
  }
  return 0;
}

int cVarnixModelBase::scheduleConvertToStdFmt(int id, IM_RESLEVEL level) {
  Tpipe* pipe = pipeOf(id, kErrInvalidImage, __LINE__);
  if (!pipe) return kErrInvalidImage;
  const IM_BUFFER_TYPE types[] = {IM_BUFFER_IMAGE, IM_BUFFER_IR, IM_BUFFER_RETINEX};
  // One job for each buffer type. A failure ends the loop and leaves the earlier jobs in the
  // queue.
  for (IM_BUFFER_TYPE type : types) {
    const int r = schedule(
        id, new TConvertToStdFmtSequencer(m_dictionary, id, pipe, type, level, type == IM_BUFFER_IMAGE), false);
    if (r != 0) return r;
  }
  return 0;
}

int cVarnixModelBase::scheduleFileSave(int id, IM_RESLEVEL level) {
  Tpipe* pipe = pipeOf(id, kErrInvalidImage, __LINE__);
  if (!pipe) return kErrInvalidImage;
  auto* save = new TsaveToFileSequencer(m_dictionary, id, pipe, level, m_saveFileName, m_finalFileType.load());
  // The messages are set before schedule is called, because the pipe thread may start the job, and
  // later delete it, as soon as it is queued.
  save->m_beginMsg = CM_THERMOMETER_BEGIN;
  save->m_progressMsg = CM_SEQUENCE_PROGRESS;
  save->m_endMsg = CM_THERMOMETER_END;
  return schedule(id, save, false);
}

int cVarnixModelBase::schedulePrintImage(int, IM_RESLEVEL) { return 0; }

int cVarnixModelBase::schedulePrintToDibImage(int, IM_RESLEVEL) { return 0; }

// ---- Validation and the idle pass ---------------------------------------------

namespace {

// Failures that come from the image itself (its area, size, type or the
// memory it needs) and would repeat on every try until it is lifted anew.
// Others (a job that could not be scheduled while images came and went, a
// busy device) may succeed next time and are tried again.
bool failureRepeats(int code) {
  switch (code) {
    case kVnxErrNoMemory:
    case 6:  // the device cannot scan this area at this resolution
    case kVnxErrInvalidArgument:
    case kVnxErrImageType:
    case kVnxErrImageTooLarge:
    case kVnxErrScaleCrop: return true;
    default: return false;
  }
}

// Compares exactly, with no tolerance: an untouched copy matches, and the smallest change in one
// of the five fields counts as a new lift.
bool sameLift(const TimRect& a, const TimRect& b) {
  return a.resolution == b.resolution && a.cx == b.cx && a.cy == b.cy && a.w == b.w && a.h == b.h;
}

}  // namespace

void cVarnixModelBase::workFailed(int imageId, int code) {
  if (imageId == 0 || !failureRepeats(code)) return;
  const auto* lift = reinterpret_cast<const TimRect*>(m_neuron->getValue(CM_LIFT_RECT, imageId));
  if (!lift) return;  // not a lifted image
  std::lock_guard<std::mutex> hold(m_failedLock);
  // Keeps the lift rectangle as it was at the failure, since the published one may change and
  // failedWork compares the two. There is one entry per image, so a later failure replaces an
  // earlier one.
  m_failedWork[imageId] = FailedWork{code, *lift};
}

// Returns the stored code while the lift is unchanged, and otherwise forgets it, so asking can
// change the state. If a lift with w 400 failed and w is now 300, this returns 0 and erases the
// entry; going back to 400 is then tried afresh.
int cVarnixModelBase::failedWork(int id) {
  std::lock_guard<std::mutex> hold(m_failedLock);
  auto it = m_failedWork.find(id);
  if (it == m_failedWork.end()) return 0;
  const auto* lift = reinterpret_cast<const TimRect*>(m_neuron->getValue(CM_LIFT_RECT, id));
  if (lift && sameLift(*lift, it->second.lift)) return it->second.code;
  m_failedWork.erase(it);  // lifted anew: the work may succeed now
  return 0;
}

// True means the lifted pixels and what follows from them are there or queued, not that they are
// finished. On a new photo the first call queues the FullRes geometry and both scalings; a second
// call right after finds CM_GEOMETRY_SCHEDULED at 1 and CM_LIFTED_IMAGE_CHANGED at 0 and returns
// true without queuing anything.
bool cVarnixModelBase::ValidateLiftedImage(int id, bool bg) {
  // Held across both the flag tests and the scheduling, so two threads cannot both find the
  // geometry unscheduled and lift the image twice.
  std::lock_guard<std::recursive_mutex> hold(m_validateLock);
  WriteLogFmt("Pipelines", 1, "ValidateLiftedImage %d background priority = %d", id, bg ? 1 : 0);
  if (const int failed = failedWork(id)) {
    WriteLogFmt("Pipelines", 1, "ValidateLiftedImage %d: its work failed with error %d; not queued again", id, failed);
    return false;
  }
  const bool document = documentMode();
  const IM_RESLEVEL level = document ? ScrnRes : FullRes;
  if (!bufferComplete(id, IM_BUFFER_IMAGE, level) && m_neuron->getValue(CM_GEOMETRY_SCHEDULED, id) == 0) {
    const int scanBed = low32(m_neuron->getValue(CM_SCANBED_ID, id));
    const auto* lift = reinterpret_cast<const TimRect*>(m_neuron->getValue(CM_LIFT_RECT, id));
    if (!lift) return false;
    if (scheduleGeometry(scanBed, id, *lift, level, bg) != 0) return false;
    // Set only after the geometry was accepted, so a lift refused because the capture is still
    // running is tried again on the next call.
    m_neuron->putValue(CM_GEOMETRY_SCHEDULED, 1, id);
  }
  if (m_neuron->getValue(CM_LIFTED_IMAGE_CHANGED, id) == 0) return true;
  bool result;
  if (document) {
    result = scheduleSourceScale(id, ScrnRes, ThmbRes, bg) == 0;
    if (result) scheduleImageAnalysis(id, ScrnRes, bg);
  } else {
    result = scheduleSourceScale(id, FullRes, ScrnRes, bg) == 0;
    // The second scaling is queued even if the first was refused; the result is true only if both
    // were accepted.
    result = scheduleSourceScale(id, ScrnRes, ThmbRes, bg) == 0 && result;
    // Runs by number from FullRes down to ThmbRes, so it relies on the order of the IM_RESLEVEL
    // values. Only levels complete right now are analysed; a lift queued a moment ago is not, and
    // its analysis is left to the idle pass if CM_ANALYSIS_PENDING is set.
    for (int l = FullRes; l >= ThmbRes; --l) {
      const auto lv = static_cast<IM_RESLEVEL>(l);
      if (!bufferComplete(id, IM_BUFFER_IMAGE, lv)) continue;
      if (scheduleImageAnalysis(id, lv, bg) != 0) {
        result = false;
        break;
      }
    }
  }
  m_neuron->putValue(CM_LIFTED_IMAGE_CHANGED, 0, id);
  return result;
}

bool cVarnixModelBase::ValidateLiftedImageForFinal(int id) {
  std::lock_guard<std::recursive_mutex> hold(m_validateLock);
  const bool document = documentMode();
  // For a document CM_GEOMETRY_SCHEDULED is no proof here: ValidateLiftedImage sets it for a lift
  // at ScrnRes, while the final output needs FullRes. So a document is lifted whenever its FullRes
  // buffer is not complete.
  if (!bufferComplete(id, IM_BUFFER_IMAGE, FullRes) &&
      (document || m_neuron->getValue(CM_GEOMETRY_SCHEDULED, id) == 0)) {
    const int scanBed = low32(m_neuron->getValue(CM_SCANBED_ID, id));
    const auto* lift = reinterpret_cast<const TimRect*>(m_neuron->getValue(CM_LIFT_RECT, id));
    if (!lift || scheduleGeometry(scanBed, id, *lift, FullRes, false) != 0) return false;
  }
  if (document && bufferComplete(id, IM_BUFFER_IMAGE, FullRes) &&
      m_neuron->getValue(CM_DOC_CONVERT_PENDING, m_currentImageId) != 0 &&
      scheduleConvertInPlace(id, FullRes, false) != 0)
    return false;
  // Without a user interface the render calls return early and never reach ValidateLiftedImage, so
  // the scaling, analysis and retinex it or the idle pass would bring are queued here.
  if (!userInterfaceEnabled()) {
    if (scheduleSourceScale(id, FullRes, ScrnRes, false) != 0) return false;
    if (m_neuron->getValue(CM_ANALYSIS_PENDING, id) != 0 && bufferComplete(id, IM_BUFFER_IMAGE, m_analysisLevel) &&
        scheduleImageAnalysis(id, m_analysisLevel, false) != 0)
      return false;
    if (m_neuron->getValue(CM_RETINEX_PENDING, id) != 0 && m_neuron->getValue(CM_RETINEX_ENABLE, id) != 0 &&
        scheduleRetinex(m_currentImageId, m_analysisLevel, false) != 0)
      return false;
  }
  return true;
}

// Runs on idle ticks and takes one kind of pending work per pass, in the order geometry, convert,
// analysis, retinex, render. An image with both geometry and analysis pending gets its geometry
// dealt with first, and the analysis waits for a later tick. Most branches then go on to the
// render step, so the view follows the new data.
int cVarnixModelBase::SchedulePendingTasks() {
  if (m_renderMode != 0 || !m_idleTasksEnabled) return 0;
  // Read once, so a selection change during the pass cannot mix two images.
  const int p = m_currentImageId;
  if (p == 0 || !m_imageBase->ValidImage(p)) return 0;
  if (failedWork(p) != 0) return 0;  // it would fail the same way again
  const bool document = documentMode();
  if (m_neuron->getValue(CM_GEOMETRY_CHANGED, p) == 1) {
    // No geometry is queued here. The render step below gets to ValidateLiftedImage, which lifts
    // the image again if its buffer is no longer complete and no lift is marked as scheduled.
    m_neuron->postMessage(CM_CLEAR_ALL_BUFFERS, p);
  } else if (m_neuron->getValue(CM_CONVERT_PENDING, p) == 1) {
    scheduleConvertInPlace(p, m_analysisLevel, false);
  } else if (m_neuron->getValue(CM_ANALYSIS_PENDING, p) == 1) {
    int error = 0;
    int scheduled = 0;
    std::vector<IM_RESLEVEL> levels{m_analysisLevel};
    if (!document)
      for (IM_RESLEVEL l : {ScrnRes, ThmbRes})
        if (l != m_analysisLevel) levels.push_back(l);
    for (IM_RESLEVEL l : levels) {
      // A level that is not complete is passed over without an error; if it is the analysis level,
      // its pending flag stays set for a later tick.
      if (!bufferComplete(p, IM_BUFFER_IMAGE, l)) continue;
      const int r = scheduleImageAnalysis(p, l, false);
      if (r == 0) ++scheduled;
      else if (error == 0) error = r;
    }
    // An error ends the pass only if no level could be queued. If FullRes is refused but ScrnRes
    // is accepted, the pass goes on to the render.
    if (error != 0 && scheduled == 0) return error;
  } else if (m_neuron->getValue(CM_RETINEX_PENDING, p) == 1 && m_neuron->getValue(CM_RETINEX_ENABLE, p) != 0) {
    if (document) {
      // Cleared because scheduleRetinex does nothing for documents; left set, it would catch every
      // later tick here and the render flag below would never be looked at.
      m_neuron->putValue(CM_RETINEX_PENDING, 0, p);
      return 0;
    }
    const bool ui = userInterfaceEnabled();
    scheduleRetinex(p, FullRes, false);
    if (ui) {
      scheduleRetinex(p, ScrnRes, false);
      scheduleRetinex(p, ThmbRes, false);
    } else {
      return 0;
    }
  } else if (m_neuron->getValue(CM_RENDER_PENDING, p) != 1) {
    return 0;
  }
  // The render step.
  const auto* window = reinterpret_cast<const std::int32_t*>(m_neuron->getValue(CM_RENDER_RECT));
  // With no render rectangle published there is nothing to draw; work queued above stays queued.
  if (!window) return 0;
  const Trect rect(window[0], window[1], window[2], window[3]);
  // The thumbnail comes first because its foreground form cancels background renders. After
  // scheduleRender it would cancel the FullRes render just queued.
  const int r = scheduleThumbRender(p, false);
  if (r != 0) return r;
  return scheduleRender(p, rect, false);
}

void cVarnixModelBase::SetupReferenceRect(int id, int level, Trect const& rect) {
  Trect view = rect;
  const int orientation = low32(m_neuron->getValue(CM_ORIENTATION, id));
  // Orientations 1 and 3 exchange the sides, so the view's aspect can be compared with a rectangle
  // in the image's own, unturned frame.
  if (orientation == 1 || orientation == 3) std::swap(view.width, view.height);
  const int scanBed = low32(m_neuron->getValue(CM_SCANBED_ID, id));
  const auto* bedRect = reinterpret_cast<const TimRect*>(m_neuron->getValue(CM_IMAGE_RECT, scanBed));
  const auto* imageRect = reinterpret_cast<const TimRect*>(m_neuron->getValue(CM_IMAGE_RECT, id));
  if (!bedRect || !imageRect) {
    fail(kErrInvalidImage, "No image rectangle for the reference", __LINE__);
    return;
  }
  // A copy, so the clipping below works on a local rectangle and not on the published one.
  TimRect bed = *bedRect;
  const double angle = m_neuron->getDouble(CM_SMALL_ANGLE_ROTATION, id);
  TimRect ref;
  if (level == ML_RENDER_REFERENCE_SCANBED) {
    if (angle != 0.0) fail(kErrInvalidImage, "Small angle rotation ignored for the scan-bed reference", __LINE__);
    ref = bed;
  } else if (level == ML_RENDER_REFERENCE_IMAGE) {
    ref = *imageRect;
    ref.Expand(m_margin, m_margin);
    ref.Clip(&bed, false);
    // The aspect follows the view; the resolution fits the limiting side.
    if (view.width > 0 && view.height > 0 && ref.w > 0 && ref.h > 0) {
      const double viewAspect = static_cast<double>(view.width) / view.height;
      // Only the side that is too short grows, so nothing of the image is cut off. With ref 400 by
      // 200 and a view of 300 by 300, 2 is greater than 1, so the height becomes 400 and the
      // resolution below 300 * 100 / 400 = 75.
      if (ref.w / ref.h > viewAspect) ref.h = ref.w / viewAspect;
      else ref.w = ref.h * viewAspect;
      ref.Resolution(view.width * 100.0 / ref.w);
    }
    ref.BoundingBox(angle);
    // Clipped a second time, because growing a side to the view's aspect can push the rectangle
    // past the bed again.
    ref.Clip(&bed, false);
    ref.InclusionRect(angle);
  } else {
    ref = *imageRect;
  }
  // The value is the address of a local variable, good only during this call; the receiver has to
  // take what it needs before returning.
  m_neuron->putValue(CM_REFERENCE_RECT, reinterpret_cast<CoValue>(&ref), id);
}

// ---- The engine's factory -----------------------------------------------------

CImageModelBase* CreateVarnixModel(cCollaborationDictionary* dict) { return new cVarnixModelBase(dict); }

void InstallVarnixModelFactory() { SetEngineImageModelFactory(&CreateVarnixModel); }
