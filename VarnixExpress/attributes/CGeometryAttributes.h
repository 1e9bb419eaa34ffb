// Where one image lies on the scan bed and how it is to be turned,
// mirrored, straightened, scaled and resampled for the final image.
//
// Two views of the image's area are kept: the image rectangle, as the user
// sees the image (after the scan source's own orientation and mirroring),
// and the source rectangle, the same area in the scanner's coordinates. A
// put of either recomputes the other. Rectangle messages carry the address
// of a TimRect; a null address is ignored.
#pragma once

#include <cstdint>

#include "VarnixExpress/foundation/Collaboration.h"
#include "VarnixExpress/foundation/TimRect.h"

class CGeometryAttributes : public cCollaborator {
 public:
  static constexpr double kMinScale = 0.1;
  static constexpr double kMaxScale = 24.0;
  static constexpr double kMaxSmallAngle = 45.0;
  static constexpr int kMinEdgePixels = 5;
  static constexpr double kMaxAspect = 20.0;

  CGeometryAttributes(cCollaborationDictionary* dict, int imageId);
  virtual ~CGeometryAttributes();

  using cCollaborator::CoPublisherGetValue;
  using cCollaborator::CoPublisherPutValue;
  using cCollaborator::CoReceiveMessage;
  CoValue CoPublisherGetValue(COLLAB_MSG m, int index) override;
  void CoPublisherPutValue(COLLAB_MSG m, CoValue value, int index) override;
  void CoReceiveMessage(COLLAB_MSG m, int index) override;

  // Folds the orientation once into 0..3; clamps the rotation to -45..45.
  void NominalizeOrientation();
  void NominalizeSmallAngle();

  // The image rectangle from a source rectangle, and back, following the
  // scan source's orientation and mirror.
  TimRect RectFromSrc(const TimRect& source);
  TimRect RectToSrc(const TimRect& image);

  int imageId() const { return m_imageId; }
  int orientation() const { return m_orientation; }
  int mirror() const { return m_mirror; }
  double smallAngleRotation() const { return m_smallAngleRotation; }
  double scale() const { return m_scale; }
  const TimRect& imageRect() const { return m_imageRect; }
  const TimRect& sourceRect() const { return m_sourceRect; }

  static const COLLAB_MSG kMessages[];
  static const int kMessageCount;

 private:
  void setImageRect(const TimRect& rect);
  // The rectangle of another image (the scan-bed image) by message, or null.
  const TimRect* rectOf(COLLAB_MSG m, int id);
  void logAttributes();

  std::int32_t m_imageId;
  std::int32_t m_scanbedId = 0;
  std::int32_t m_mirror = 0;
  std::int32_t m_orientation = 0;
  std::int32_t m_blankPageStatus = 0;
  std::int32_t m_zoneType = -1;  // the analysis' kind of zone; -1 marked by hand
  std::int32_t m_pageOrientation = -1;  // degrees the analysis decided for the page; -1 none
  std::int32_t m_filmBase = 0;  // the film base the analysis measured beside the region; 0 none
  double m_smallAngleRotation = 0.0;
  double m_skewAngle = 0.0;
  double m_scale = 1.0;
  std::int32_t m_finalResolution = 0;
  TimRect m_imageRect;
  TimRect m_sourceRect;
  TimRect m_referenceRect;
  std::uint8_t m_geometryChanged = 0;
  std::uint8_t m_convertPending = 0;
  std::uint8_t m_docConvertPending = 0;
  std::uint8_t m_geometryScheduled = 0;
  // Scratch space of computed answers: a get returns the address of one,
  // valid until the next such get.
  TimRect m_liftScratch;
  TimRect m_boxScratch;
  TimRect m_finalSizeScratch;
};
