/*
 * Publishes eight global scan messages from constructor to destructor and answers gets and puts
 * for them out of five plain fields. The deep-pixel message has no field of its own; each get
 * works it out from the pixel depth, the current image and that image's setting. The log message
 * makes the object write three of its settings to the log.
 */
#include "VarnixExpress/attributes/CScanAttributes.h"

#include "VarnixExpress/attributes/AttributeValues.h"
#include "VarnixExpress/foundation/EngineLog.h"

using vxattr::flag;
using vxattr::low32;

const COLLAB_MSG CScanAttributes::kMessages[] = {
    CM_SCAN_HW_DUST_AND_SCRATCH, CM_SCAN_S3L,        CM_SCAN_S3L_FLATBED, CM_SCAN_S3L_TRANSPARENCY,
    CM_SRC_RES_LEVEL,            CM_SCAN_DEEP_PIXEL, CM_PHOT_NEG,         CM_SCANNER_USE_XPA,
};
const int CScanAttributes::kMessageCount = sizeof(kMessages) / sizeof(kMessages[0]);

CScanAttributes::CScanAttributes(cCollaborationDictionary* dict) : cCollaborator(dict) {
  for (COLLAB_MSG m : kMessages) CoPublish(m);
  CoSubscribe(CM_LOG_CAPTURE_ATTRIBUTES);
}

CScanAttributes::~CScanAttributes() {
  for (COLLAB_MSG m : kMessages) CoUnPublish(m);
  CoCancelSubscription(CM_LOG_CAPTURE_ATTRIBUTES);
}

CoValue CScanAttributes::CoPublisherGetValue(COLLAB_MSG m) {
  switch (m) {
    case CM_SCAN_HW_DUST_AND_SCRATCH: return m_hwDustAndScratch;
    // The three S3L messages read one flag. A put reaches it through CM_SCAN_S3L alone, since the
    // other two fall to the default case there.
    case CM_SCAN_S3L:
    case CM_SCAN_S3L_FLATBED:
    case CM_SCAN_S3L_TRANSPARENCY: return m_s3l;
    case CM_SRC_RES_LEVEL: return m_srcResLevel;
    case CM_SCAN_DEEP_PIXEL: {
      // A depth of 8 or less settles the answer at 0, whatever the image asks for.
      if (low32(CoGetValue(CM_MAX_PIXEL_DEPTH)) <= 8) return 0;
      // The enable setting belongs to an image, so the current image's id is needed as its index.
      const int current = low32(CoGetValue(CM_CURRENT_IMAGE_ID));
      return CoGetValue(CM_DEEP_PIXEL_ENABLE, current) != 0 ? 1 : 0;
    }
    case CM_PHOT_NEG: return m_photNeg;
    case CM_SCANNER_USE_XPA: return m_useXpa;
    default: return 0;
  }
}

void CScanAttributes::CoPublisherPutValue(COLLAB_MSG m, CoValue value) {
  switch (m) {
    case CM_SCAN_HW_DUST_AND_SCRATCH: m_hwDustAndScratch = flag(value); break;
    case CM_SCAN_S3L: m_s3l = flag(value); break;
    case CM_SRC_RES_LEVEL: m_srcResLevel = low32(value); break;
    case CM_PHOT_NEG: m_photNeg = static_cast<std::uint8_t>(value); break;
    case CM_SCANNER_USE_XPA: m_useXpa = static_cast<std::uint8_t>(value); break;
    default: break;
  }
}

void CScanAttributes::CoReceiveMessage(COLLAB_MSG m) {
  if (m != CM_LOG_CAPTURE_ATTRIBUTES) return;
  WriteLog("Attributes", 1, "");
  WriteLog("Attributes", 1, "Scan Attributes");
  WriteLogFmt("Attributes", 1, "HWDnS           %d", int(m_hwDustAndScratch));
  WriteLogFmt("Attributes", 1, "ResLevel        %d", m_srcResLevel);
  WriteLogFmt("Attributes", 1, "S3L             %d", int(m_s3l));
}
