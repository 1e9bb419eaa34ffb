// One image of the engine: its cached images at each resolution level (the
// image itself, its infrared channel and its retinex result), a spare
// buffer for conversions, and its geometry and enhancement attributes. All
// of them are owned.
//
// Buffer reads go through CoGetBufferValue(message, type, level, id):
// CM_IMAGE_BUFFER, CM_BUFFER_AS_SOURCE, CM_BUFFER_COMPLETE and
// CM_SWAP_SPARE_BUFFER (a spare that holds no image is not swapped in).
#pragma once

#include <cstdint>

#include "VarnixExpress/foundation/Collaboration.h"
#include "VarnixExpress/store/TfileName.h"

class CGeometryAttributes;
class CImageAttributes;
class CImageBase;
class TImageRecDest;

class CImageRecord : public cCollaborator {
 public:
  static constexpr int kBufferTypes = 3;
  static constexpr int kCachedLevels = 4;  // ThmbRes..HighRes
  static constexpr int kRenderWaitTries = 30;
  static constexpr int kRenderWaitMs = 10;
  static constexpr std::int32_t kActivityRender = 6;

  // `base` is the database the record belongs to (not owned; may be null).
  CImageRecord(cCollaborationDictionary* dict, int imageId, CImageBase* base = nullptr);
  virtual ~CImageRecord();

  using cCollaborator::CoPublisherGetValue;
  using cCollaborator::CoPublisherPutValue;
  using cCollaborator::CoReceiveMessage;
  CoValue CoPublisherGetValue(COLLAB_MSG m, int index) override;
  CoValue CoPublisherGetBufferValue(COLLAB_MSG m, IM_BUFFER_TYPE type, IM_RESLEVEL level, int index) override;
  void CoPublisherPutValue(COLLAB_MSG m, CoValue value, int index) override;
  void CoReceiveMessage(COLLAB_MSG m, int index) override;

  int imageId() const { return m_imageId; }
  // The buffer of a type and level (0..3 cached, 4 the spare), or null.
  TImageRecDest* buffer(IM_BUFFER_TYPE type, IM_RESLEVEL level) const;
  TImageRecDest* spare() const { return m_spare; }
  CGeometryAttributes* geometry() const { return m_geometry; }
  CImageAttributes* attributes() const { return m_attributes; }

  // Values of the database's per-image messages.
  TfileName* m_fileName = nullptr;  // owned
  std::int32_t m_recordState = 4;
  std::int32_t m_sourceLevel = 2;

 private:
  void clearBuffers(int level);  // every type at one level
  void clearAllBuffers();
  void logBuffers();

  TImageRecDest* m_buffers[kBufferTypes][kCachedLevels] = {};
  TImageRecDest* m_spare = nullptr;
  CGeometryAttributes* m_geometry = nullptr;
  CImageAttributes* m_attributes = nullptr;
  std::int32_t m_imageId;
  CImageBase* m_base;  // not owned
};
