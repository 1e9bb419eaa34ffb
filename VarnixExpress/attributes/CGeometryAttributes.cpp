/*
 * Keeps the geometry of one image: its rectangle, quarter turns, mirror, small angle, scale and
 * final resolution. The image rectangle and the source rectangle describe the same area before and
 * after the source's own turn and mirror, and a put to either one recomputes the other through
 * RectToSrc or RectFromSrc. The scan-bed image, named by m_scanbedId, supplies the frame for those
 * turns and the bounds for clipping. Rectangles cross the message bus as addresses, so readers
 * look into this object's members. Other puts leave flags or posted messages that tell the rest of
 * the engine what has to be redone.
 */
#include "VarnixExpress/attributes/CGeometryAttributes.h"

#include <cmath>
#include <utility>

#include "VarnixExpress/attributes/AttributeValues.h"
#include "VarnixExpress/foundation/EngineLog.h"

using vxattr::clampTo;
using vxattr::fixed;
using vxattr::flag;
using vxattr::low32;
using vxattr::toBus;

// Published per image id. The two DELTA messages are for puts and read 0. The required scan
// resolution, the final size, the source bounding box and the reference geometry are computed at
// each read, and puts to them are ignored.
const COLLAB_MSG CGeometryAttributes::kMessages[] = {
    CM_SCANBED_ID,
    CM_MIRROR,
    CM_ORIENTATION,
    CM_ORIENTATION_DELTA,
    CM_BLANK_PAGE_STATUS,
    CM_ZONE_TYPE,
    CM_PAGE_ORIENTATION,
    CM_FILM_BASE,
    CM_SMALL_ANGLE_ROTATION,
    CM_SMALL_ANGLE_DELTA,
    CM_SKEW_ANGLE,
    CM_SCALE,
    CM_FINAL_RESOLUTION,
    CM_REQUIRED_SCAN_RESOLUTION,
    CM_IMAGE_RECT,
    CM_FINAL_SIZE_RECT,
    CM_LIFT_RECT,
    CM_SOURCE_RECT,
    CM_SOURCE_RECT_BOUNDING_BOX,
    CM_GEOMETRY_CHANGED,
    CM_CONVERT_PENDING,
    CM_DOC_CONVERT_PENDING,
    CM_REFERENCE_RECT,
    CM_REFERENCE_GEOMETRY,
    CM_GEOMETRY_SCHEDULED,
};
const int CGeometryAttributes::kMessageCount = sizeof(kMessages) / sizeof(kMessages[0]);

namespace {

constexpr double kRectResolution = 300.0;  // the resolution the source turns are made at

// Hands out a pointer without passing ownership. It stays valid only as long as the object that
// holds the rectangle, and the contents can change with a later put or read.
CoValue address(const TimRect& r) { return reinterpret_cast<CoValue>(&r); }

// Turns the frame itself by quarter turns: width and height change places
// on an odd number of turns.
void turnFrame(TimRect& frame, int turns) {
  // The test against 0 also holds for negative odd counts, as -1 % 2 is -1. Only the base values
  // w, h, cx and cy are swapped, so RemapFromBase must follow to bring the derived edges into
  // line.
  if (turns % 2 != 0) {
    std::swap(frame.w, frame.h);
    std::swap(frame.cx, frame.cy);
    frame.RemapFromBase();
  }
}

}  // namespace

// Scale and resolution are copied once, before the messages are published, so the first reader
// already sees them. The defaults must be available by then; later changes to them do not reach
// this image.
CGeometryAttributes::CGeometryAttributes(cCollaborationDictionary* dict, int imageId)
    : cCollaborator(dict), m_imageId(imageId) {
  m_scale = fixed(CoGetValue(CM_DEFAULT_SCALE));
  m_finalResolution = low32(CoGetValue(CM_DEFAULT_FINAL_RESOLUTION));
  for (COLLAB_MSG m : kMessages) CoPublish(m, m_imageId);
  CoSubscribe(CM_LOG_IMAGE_ATTRIBUTES, m_imageId);
}

CGeometryAttributes::~CGeometryAttributes() {
  for (COLLAB_MSG m : kMessages) CoUnPublish(m, m_imageId);
  CoCancelSubscription(CM_LOG_IMAGE_ATTRIBUTES);
}

// Corrects by one full turn only, so it expects -4 to 7: 3 + 2 = 5 becomes 1, and -1 becomes 3.
void CGeometryAttributes::NominalizeOrientation() {
  if (m_orientation > 3) m_orientation -= 4;
  if (m_orientation < 0) m_orientation += 4;
}

// Limits the angle and does not wrap it: anything beyond kMaxSmallAngle stays at the limit.
void CGeometryAttributes::NominalizeSmallAngle() {
  m_smallAngleRotation = clampTo(m_smallAngleRotation, -kMaxSmallAngle, kMaxSmallAngle);
}

// Finds a rectangle of this or another image; null means there is none, and id 0 stands for no
// image. For its own id any message but CM_SOURCE_RECT gives the image rectangle, so call it with
// one of these two. The result points at live data of its owner, which is why callers copy it
// before changing anything.
const TimRect* CGeometryAttributes::rectOf(COLLAB_MSG m, int id) {
  if (id == 0) return nullptr;
  if (id == m_imageId) return m == CM_SOURCE_RECT ? &m_sourceRect : &m_imageRect;
  // Only the image's own publisher answers with a rectangle address; a plain
  // publisher of the message would answer something else.
  if (!CoIsPublished(m, id)) return nullptr;
  return reinterpret_cast<const TimRect*>(CoGetValue(m, id));
}

TimRect CGeometryAttributes::RectFromSrc(const TimRect& source) {
  const int orientation = low32(CoGetValue(CM_SOURCE_ORIENTATION));
  const int mirror = low32(CoGetValue(CM_SOURCE_MIRROR));
  if (orientation == 0 && mirror == 0) return source;
  // The scan-bed image turns within itself; every other image within the
  // scan-bed image's source rectangle.
  const TimRect* refRect = m_imageId == m_scanbedId ? &source : rectOf(CM_SOURCE_RECT, m_scanbedId);
  // Without a scan-bed rectangle the image turns within itself. Both rectangles are then brought
  // to the same resolution, since turning and mirroring combine their coordinates; the caller's
  // resolution is restored at the end.
  TimRect reference = refRect ? *refRect : source;
  reference.Resolution(kRectResolution);
  TimRect r = source;
  r.Resolution(kRectResolution);
  // Mirror first, then turn. RectToSrc undoes the two in the opposite order, so a change to one
  // method needs the matching change in the other.
  if (mirror != 0) r.MirrorRect(1, reference);
  if (orientation != 0) r.Orient(orientation, reference);
  r.Resolution(source.resolution);
  return r;
}

// The way back from the image to the source. The reference here is the scan-bed's image rectangle,
// which is already turned, whereas RectFromSrc uses its source rectangle.
TimRect CGeometryAttributes::RectToSrc(const TimRect& image) {
  const int orientation = low32(CoGetValue(CM_SOURCE_ORIENTATION));
  const int mirror = low32(CoGetValue(CM_SOURCE_MIRROR));
  if (orientation == 0 && mirror == 0) return image;
  const TimRect* refRect = m_imageId == m_scanbedId ? &image : rectOf(CM_IMAGE_RECT, m_scanbedId);
  TimRect reference = refRect ? *refRect : image;
  reference.Resolution(kRectResolution);
  TimRect r = image;
  r.Resolution(kRectResolution);
  if (orientation != 0) {
    r.Orient(-orientation, reference);
    // The mirror below takes place in the unturned frame, so the reference has to be turned back
    // too. After one quarter turn a reference 3300 wide and 2550 high becomes 2550 by 3300; after
    // a half turn it keeps its shape.
    turnFrame(reference, orientation);
  }
  if (mirror != 0) r.MirrorRect(1, reference);
  r.Resolution(image.resolution);
  return r;
}

// Takes a requested rectangle, corrects it and derives the source rectangle. The order matters:
// clipping can make the rectangle too small or too thin, so the minimum edges and the aspect limit
// are applied after it.
void CGeometryAttributes::setImageRect(const TimRect& rect) {
  m_imageRect = rect;
  const std::int32_t fullRes = low32(CoGetValue(CM_FULL_RES_RESOLUTION));
  // The minimum edges are counted in pixels, so the rectangle is first brought to the full
  // resolution. If that reads 0 or less, the rectangle keeps its own.
  if (fullRes > 0) m_imageRect.Resolution(fullRes);
  bool changed = false;
  // Clip to the scan-bed image (an empty one would clip everything away).
  if (m_scanbedId != m_imageId) {
    if (const TimRect* bed = rectOf(CM_IMAGE_RECT, m_scanbedId)) {
      if (bed->w > 0.0 && bed->h > 0.0) {
        // Clip works with a copy, because bed points into the other image's own data.
        TimRect bounds = *bed;
        changed = m_imageRect.Clip(&bounds, false) || changed;
      }
    }
  }
  // Raising short edges before the aspect tests also keeps a zero width or height out of the
  // divisions below.
  if (m_imageRect.height < kMinEdgePixels) {
    m_imageRect.dHeight(kMinEdgePixels);
    changed = true;
  }
  if (m_imageRect.width < kMinEdgePixels) {
    m_imageRect.dWidth(kMinEdgePixels);
    changed = true;
  }
  // Never thinner than 1 : 20.
  if (static_cast<double>(m_imageRect.height) / m_imageRect.width > kMaxAspect) {
    // The short side grows and the long side stays: 4000 high and 50 wide is 80 : 1, so the width
    // becomes 200.
    m_imageRect.dWidth(m_imageRect.height / kMaxAspect);
    changed = true;
  }
  if (static_cast<double>(m_imageRect.width) / m_imageRect.height > kMaxAspect) {
    m_imageRect.dHeight(m_imageRect.width / kMaxAspect);
    changed = true;
  }
  // The host learns of the corrected rectangle.
  if (changed) CoPostMessage(CM_IMAGE_RECT);
  // Must come last, so that the source rectangle matches the corrected rectangle and not the
  // requested one.
  m_sourceRect = RectToSrc(m_imageRect);
}

// A foreign index reads 0, which is a null address for the rectangle messages. Computed rectangles
// are written to scratch members, so a reader should copy the result before asking for another.
CoValue CGeometryAttributes::CoPublisherGetValue(COLLAB_MSG m, int index) {
  if (index != m_imageId) return 0;
  switch (m) {
    case CM_SCANBED_ID: return m_scanbedId;
    case CM_MIRROR: return m_mirror;
    case CM_ORIENTATION: return m_orientation;
    case CM_ORIENTATION_DELTA: return 0;
    case CM_BLANK_PAGE_STATUS: return m_blankPageStatus;
    case CM_ZONE_TYPE: return m_zoneType;
    case CM_PAGE_ORIENTATION: return m_pageOrientation;
    case CM_FILM_BASE: return m_filmBase;
    case CM_SMALL_ANGLE_ROTATION: return toBus(m_smallAngleRotation);
    case CM_SMALL_ANGLE_DELTA: return 0;
    case CM_SKEW_ANGLE: return toBus(m_skewAngle);
    case CM_SCALE: return toBus(m_scale);
    case CM_FINAL_RESOLUTION: return m_finalResolution;
    case CM_REQUIRED_SCAN_RESOLUTION:
      // Adding 0.49 before the cast rounds to the nearest integer but sends exact halves down: 75
      // at scale 1.5 is 112.5 and gives 112.
      return static_cast<std::int32_t>(static_cast<double>(m_finalResolution) * m_scale + 0.49);
    case CM_IMAGE_RECT: return address(m_imageRect);
    case CM_FINAL_SIZE_RECT: {
      // The size of the final image: the image turned, scaled and taken at
      // the final resolution, placed at the origin.
      double w = m_imageRect.w;
      double h = m_imageRect.h;
      if (m_orientation == 1 || m_orientation == 3) std::swap(w, h);
      TimRect r(0, 0, 0, 0, m_finalResolution);
      // w and h are carried over without conversion although the two rectangles may differ in
      // resolution; RemapFromBase then yields the pixel size at m_finalResolution. Centring at
      // half the size puts the top left corner at the origin.
      r.w = w * m_scale;
      r.h = h * m_scale;
      r.cx = r.w / 2;
      r.cy = r.h / 2;
      r.RemapFromBase();
      m_finalSizeScratch = TimRect(0, 0, r.width, r.height, m_finalResolution);
      return address(m_finalSizeScratch);
    }
    case CM_LIFT_RECT:
      m_liftScratch = m_imageRect;
      m_liftScratch.BoundingBox(m_smallAngleRotation);
      return address(m_liftScratch);
    case CM_SOURCE_RECT: return address(m_sourceRect);
    case CM_SOURCE_RECT_BOUNDING_BOX:
      m_boxScratch = m_sourceRect;
      m_boxScratch.BoundingBox(m_smallAngleRotation);
      return address(m_boxScratch);
    case CM_GEOMETRY_CHANGED: return m_geometryChanged;
    case CM_CONVERT_PENDING: return m_convertPending;
    case CM_DOC_CONVERT_PENDING: return m_docConvertPending;
    case CM_GEOMETRY_SCHEDULED: return m_geometryScheduled;
    case CM_REFERENCE_RECT: return address(m_referenceRect);
    case CM_REFERENCE_GEOMETRY:
      // Shares m_boxScratch with CM_SOURCE_RECT_BOUNDING_BOX, so reading either message overwrites
      // the rectangle the other one returned.
      m_boxScratch = m_referenceRect;
      m_boxScratch.BoundingBox(m_smallAngleRotation);
      return address(m_boxScratch);
    default: return 0;
  }
}

void CGeometryAttributes::CoPublisherPutValue(COLLAB_MSG m, CoValue value, int index) {
  if (index != m_imageId) return;
  const std::int32_t v = low32(value);
  // Formed for every message but followed only in the rectangle cases, after a null test. The
  // rectangle is copied, so the caller keeps its own.
  const auto* rect = reinterpret_cast<const TimRect*>(value);
  switch (m) {
    case CM_SCANBED_ID: m_scanbedId = v; break;
    case CM_MIRROR:
      // Entering or leaving mirror mode 2 also turns the image half a turn.
      if ((v == 2) != (m_mirror == 2)) {
        // Half a turn within 0..3: 1 becomes 3, and 3 goes back to 1. Changes between the other
        // mirror modes leave the orientation alone.
        int turned = m_orientation + 2;
        if (turned > 3) turned = m_orientation - 2;
        if (turned < 0) turned += 4;
        m_orientation = turned;
      }
      m_mirror = v;
      m_docConvertPending = 1;
      m_convertPending = 1;
      break;
    case CM_ORIENTATION:
      if (v != m_orientation) {
        m_orientation = v;
        m_docConvertPending = 1;
        m_convertPending = 1;
      }
      break;
    case CM_ORIENTATION_DELTA:
      // In a mirrored image a turn runs the other way, so the sign flips: from 0, a delta of 1
      // gives -1, which becomes 3.
      m_orientation += m_mirror != 0 ? -v : v;
      NominalizeOrientation();
      CoPostMessage(CM_ORIENTATION, m_imageId);
      break;
    case CM_BLANK_PAGE_STATUS: m_blankPageStatus = v; break;
    case CM_ZONE_TYPE: m_zoneType = v; break;
    case CM_PAGE_ORIENTATION: m_pageOrientation = v; break;
    case CM_FILM_BASE: m_filmBase = v; break;
    case CM_SMALL_ANGLE_ROTATION:
      m_smallAngleRotation = fixed(v);
      NominalizeSmallAngle();
      m_geometryChanged = 1;
      break;
    case CM_SMALL_ANGLE_DELTA:
      // The sign flips under a mirror as it does for quarter turns. The limit applies to the sum,
      // and the post announces the resulting angle, which the sender of a delta does not know.
      m_smallAngleRotation += m_mirror != 0 ? -fixed(v) : fixed(v);
      NominalizeSmallAngle();
      m_geometryChanged = 1;
      CoPostMessage(CM_SMALL_ANGLE_ROTATION, m_imageId);
      break;
    case CM_SKEW_ANGLE:
      m_skewAngle = fixed(v);
      // The skew angle is kept in full while the rotation takes a limited copy. Later rotation
      // puts leave m_skewAngle as it was.
      m_smallAngleRotation = m_skewAngle;
      NominalizeSmallAngle();
      m_geometryChanged = 1;
      break;
    case CM_SCALE: {
      const double s = clampTo(fixed(v), kMinScale, kMaxScale);
      // Differences up to 0.01 are ignored, so a put of 1.008 over 1.0 stores nothing and asks for
      // no rescan. The comparison follows the clamp, so repeating an out-of-range scale has no
      // effect once the limit is stored.
      if (std::fabs(s - m_scale) > 0.01) {
        m_scale = s;
        CoPostMessage(CM_SCALE, m_imageId);
        CoPostMessage(CM_RESCAN_PASSES_NEEDED);
      }
      break;
    }
    case CM_FINAL_RESOLUTION:
      // Values below 1 become 150. Unlike the scale, the resolution posts on every put, even an
      // unchanged one.
      m_finalResolution = v < 1 ? 150 : v;
      CoPostMessage(CM_RESCAN_PASSES_NEEDED);
      break;
    case CM_IMAGE_RECT:
      if (rect) setImageRect(*rect);
      break;
    case CM_LIFT_RECT:
      if (rect) {
        // The counterpart of the getter, which encloses the image rectangle at the small angle.
        // This path does not go through setImageRect, so no corrected rectangle is posted.
        m_imageRect = *rect;
        m_imageRect.InclusionRect(m_smallAngleRotation);
        m_sourceRect = RectToSrc(m_imageRect);
      }
      break;
    case CM_SOURCE_RECT:
      if (rect) {
        // Here the source rectangle is kept exactly as put and the image rectangle is the derived
        // one, the reverse of CM_IMAGE_RECT.
        m_sourceRect = *rect;
        m_imageRect = RectFromSrc(m_sourceRect);
      }
      break;
    case CM_GEOMETRY_CHANGED: m_geometryChanged = flag(v); break;
    case CM_CONVERT_PENDING: m_convertPending = flag(v); break;
    case CM_DOC_CONVERT_PENDING: m_docConvertPending = flag(v); break;
    case CM_GEOMETRY_SCHEDULED: m_geometryScheduled = flag(v); break;
    case CM_REFERENCE_RECT:
      if (rect) m_referenceRect = *rect;
      break;
    default: break;
  }
}

void CGeometryAttributes::CoReceiveMessage(COLLAB_MSG m, int index) {
  if (m == CM_LOG_IMAGE_ATTRIBUTES && index == m_imageId) logAttributes();
}

// Rectangle figures are in pixels at the resolution logged right after them, and SrcImageID shows
// the scan-bed image's id.
void CGeometryAttributes::logAttributes() {
  WriteLog("Attributes", 1, "");
  WriteLogFmt("Attributes", 1, "GeometryAtributes - ImageID %d", m_imageId);
  WriteLogFmt("Attributes", 1, "SrcImageID   %d", m_scanbedId);
  WriteLogFmt("Attributes", 1, "ImageRect    X %3.2f   Y %3.2f   W %3.2f    H %3.2f",
              static_cast<double>(m_imageRect.left), static_cast<double>(m_imageRect.top),
              static_cast<double>(m_imageRect.width), static_cast<double>(m_imageRect.height));
  WriteLogFmt("Attributes", 1, "ImageRectRes %4.2f", m_imageRect.resolution);
  WriteLogFmt("Attributes", 1, "Scale        %3.2f", m_scale);
  WriteLogFmt("Attributes", 1, "Orientation  %d", m_orientation);
  WriteLogFmt("Attributes", 1, "Mirror       %d", m_mirror);
  WriteLogFmt("Attributes", 1, "RotationAng  %3.2f", m_smallAngleRotation);
  WriteLogFmt("Attributes", 1, "SkewAngle    %3.2f", m_skewAngle);
  WriteLogFmt("Attributes", 1, "FinalRes     %d", m_finalResolution);
}
