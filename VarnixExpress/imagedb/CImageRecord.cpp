/*
 * Keeps the cached buffers of one image, three types at four levels, plus one spare, and answers
 * requests for them over the collaboration dictionary. Requests arrive in
 * CoPublisherGetBufferValue, which finds the buffer through buffer() and hands out its bus value,
 * a new source or a completeness flag, or exchanges it with the spare. Notifications arrive in
 * CoReceiveMessage and lead to logging, flushing or clearing. Both ignore an index other than the
 * record's own image id. A swap only exchanges pointers, so the table and the spare keep holding
 * distinct objects and the destructor deletes each of them once.
 */
#include "VarnixExpress/imagedb/CImageRecord.h"

#include <chrono>
#include <thread>

#include "VarnixExpress/attributes/CGeometryAttributes.h"
#include "VarnixExpress/attributes/CImageAttributes.h"
#include "VarnixExpress/foundation/EngineLog.h"
#include "VarnixExpress/imagedb/CImageBase.h"
#include "VarnixExpress/store/TImageRecDest.h"

namespace {

const COLLAB_MSG kBufferMessages[] = {CM_IMAGE_BUFFER, CM_BUFFER_AS_SOURCE, CM_SWAP_SPARE_BUFFER, CM_BUFFER_COMPLETE};
const COLLAB_MSG kSubscriptions[] = {CM_LOG_IMAGE_ATTRIBUTES, CM_IMAGE_DESELECTED, CM_CLEAR_LEVEL_CACHES,
                                     CM_CLEAR_DOC_CACHES, CM_CLEAR_ALL_BUFFERS};

}  // namespace

CImageRecord::CImageRecord(cCollaborationDictionary* dict, int imageId, CImageBase* base)
    : cCollaborator(dict), m_imageId(imageId), m_base(base) {
  m_spare = new TImageRecDest(dict, imageId, Temp);
  for (int type = 0; type < kBufferTypes; ++type)
    for (int level = 0; level < kCachedLevels; ++level)
      m_buffers[type][level] = new TImageRecDest(dict, imageId, static_cast<IM_RESLEVEL>(level));
  m_geometry = new CGeometryAttributes(dict, imageId);
  m_attributes = new CImageAttributes(dict, this, imageId);
  // Published last, when the buffers and attributes exist, so that a request arriving through the
  // dictionary finds them in place.
  for (COLLAB_MSG m : kBufferMessages) CoPublish(m, m_imageId);
  for (COLLAB_MSG m : kSubscriptions) CoSubscribe(m, m_imageId);
}

CImageRecord::~CImageRecord() {
  // Messages are withdrawn before anything is deleted; otherwise a request could still reach a
  // buffer that is already gone.
  for (COLLAB_MSG m : kBufferMessages) CoUnPublish(m, m_imageId);
  for (COLLAB_MSG m : kSubscriptions) CoCancelSubscription(m);
  for (auto& row : m_buffers)
    for (TImageRecDest*& b : row) {
      delete b;
      b = nullptr;
    }
  delete m_geometry;
  delete m_attributes;
  delete m_fileName;
  delete m_spare;
}

// Both arguments are checked because they come straight from bus requests and index the table.
// Type 1 with level 2 gives m_buffers[1][2]; level 4 gives the one spare, whatever the valid type;
// anything else gives null, which the callers turn into 0.
TImageRecDest* CImageRecord::buffer(IM_BUFFER_TYPE type, IM_RESLEVEL level) const {
  if (type < 0 || type >= kBufferTypes) return nullptr;
  if (level >= ThmbRes && level <= HighRes) return m_buffers[type][level];
  if (level == Temp) return m_spare;
  return nullptr;
}

CoValue CImageRecord::CoPublisherGetValue(COLLAB_MSG, int) { return 0; }

void CImageRecord::CoPublisherPutValue(COLLAB_MSG, CoValue, int) {}

CoValue CImageRecord::CoPublisherGetBufferValue(COLLAB_MSG m, IM_BUFFER_TYPE type, IM_RESLEVEL level, int index) {
  if (index != m_imageId) return 0;
  switch (m) {
    case CM_IMAGE_BUFFER: {
      TImageRecDest* b = buffer(type, level);
      return b ? b->busValue() : 0;
    }
    case CM_BUFFER_AS_SOURCE: {
      TImageRecDest* b = buffer(type, level);
      // An incomplete cache yields 0 rather than a source that would run short of lines.
      if (!b || !b->cacheValid()) return 0;
      return reinterpret_cast<CoValue>(b->MakeSource());  // owned by the caller
    }
    case CM_BUFFER_COMPLETE: {
      TImageRecDest* b = buffer(type, level);
      return (b && b->cacheValid()) ? 1 : 0;
    }
    case CM_SWAP_SPARE_BUFFER: {
      if (type < 0 || type >= kBufferTypes) return 0;
      // Swapping the spare with itself changes nothing, so its present bus value is the answer.
      if (level == Temp) return m_spare->busValue();
      if (level < ThmbRes || level > HighRes) return 0;
      // The converted image in the spare takes the level's place; the old
      // one becomes the spare.
      TImageRecDest* old = m_buffers[type][level];
      // A spare that holds no image never takes the place of the level's:
      // the level keeps its buffer.
      if (!m_spare->cacheValid()) {
        WriteLogFmt("Pipelines", 3, "CImageRecord - the spare holds no image: %s %s keeps its buffer",
                    strResLevel(level), strBufferType(type));
        return old->busValue();
      }
      // With A at the level and a valid B in the spare, B moves to the level and A to the spare,
      // and the caller gets B's bus value. Pointers obtained before the swap now stand for the
      // other place, so they have to be fetched again.
      m_buffers[type][level] = m_spare;
      m_spare = old;
      // The buffers carry their own level, so both labels have to follow the exchange.
      m_spare->resLevel(Temp);
      m_buffers[type][level]->resLevel(level);
      return m_buffers[type][level]->busValue();
    }
    default: return 0;
  }
}

// The level indexes the table unchecked, so callers must pass 0 to 3. The spare is not part of the
// table and keeps its content, also under clearAllBuffers.
void CImageRecord::clearBuffers(int level) {
  for (int type = 0; type < kBufferTypes; ++type) m_buffers[type][level]->ClearCache();
}

void CImageRecord::clearAllBuffers() {
  for (int level = 0; level < kCachedLevels; ++level) clearBuffers(level);
}

void CImageRecord::CoReceiveMessage(COLLAB_MSG m, int index) {
  if (index != m_imageId) return;
  switch (m) {
    case CM_LOG_IMAGE_ATTRIBUTES: logBuffers(); break;
    case CM_IMAGE_DESELECTED:
      // Out to their files while nothing reads them.
      if (CoGetValue(CM_SEQUENCE_RUNNING) == 0)
        for (auto& row : m_buffers)
          for (TImageRecDest* b : row) b->FlushCache();
      break;
    case CM_CLEAR_LEVEL_CACHES: clearBuffers(HighRes); break;
    case CM_CLEAR_DOC_CACHES:
      clearBuffers(FullRes);
      // The cleared full-resolution buffers take the scheduled mark of the geometry with them, so
      // it is reset to 0 for this image.
      CoPutValue(CM_GEOMETRY_SCHEDULED, 0, m_imageId);
      break;
    case CM_CLEAR_ALL_BUFFERS: {
      const CoValue activity = CoGetValue(CM_ACTIVITY_STATE);
      WriteLogFmt("Pipelines", 3, "CImageRecord::CoReceiveMessage kIMclearAllBuffers, activity = %d",
                  static_cast<int>(activity));
      WriteLogFmt("Sequence", 3, "CImageRecord::CoReceiveMessage kIMclearAllBuffers, activity = %d",
                  static_cast<int>(activity));
      // A render still reading the buffers must be gone before they are
      // cleared: the image's work is dropped and its running work awaited.
      // Without an image model only the bounded wait is left.
      if (!(m_base && m_base->flushImageWork(m_imageId))) {
        // At most 30 tries of 10 ms, about 300 ms of sleep, so this handler cannot wait forever on
        // a render that does not end. The loop stops as soon as the activity state is no longer 6.
        for (int i = 0; i < kRenderWaitTries && CoGetValue(CM_ACTIVITY_STATE) == kActivityRender; ++i) {
          WriteLog("Pipelines", 3, "kIMclearAllBuffers - wait loop for render to finish before deleting buffers");
          std::this_thread::sleep_for(std::chrono::milliseconds(kRenderWaitMs));
        }
      }
      clearAllBuffers();
      CoPutValue(CM_GEOMETRY_SCHEDULED, 0, m_imageId);
      break;
    }
    default: break;
  }
}

void CImageRecord::logBuffers() {
  WriteLog("Attributes", 1, "");
  WriteLogFmt("Attributes", 1, "ImageFiles - ImageID %d", m_imageId);
  for (int level = 0; level < kCachedLevels; ++level) m_buffers[IM_BUFFER_IMAGE][level]->LogAttributes();
  m_spare->LogAttributes();
  WriteLogFmt("Attributes", 1, "IR Files - ImageID %d", m_imageId);
  for (int level = 0; level < kCachedLevels; ++level) m_buffers[IM_BUFFER_IR][level]->LogAttributes();
  WriteLogFmt("Attributes", 1, "Retinex Files - ImageID %d", m_imageId);
  for (int level = 0; level < kCachedLevels; ++level) m_buffers[IM_BUFFER_RETINEX][level]->LogAttributes();
}
