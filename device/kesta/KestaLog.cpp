/*
 * Writes device records and enumerations to the log as labelled text. Each dump asks
 * GetOutputStream for a stream, returns at once when it gets null, appends its lines and hands the
 * stream to End to complete the entry. Record dumps add kRecordBit to the level first, while
 * enumeration dumps use the level unchanged. The records are only read, and the caller must pass a
 * valid pointer because none of the dumps tests it for null.
 */
#include "device/kesta/KestaLog.h"

#include <algorithm>
#include <sstream>

namespace {

// The lists hold kResListSlots entries; a larger size is cut to the slots.
void ResList(std::stringstream& s, const char* label, LONG size, const LONG* list) {
  // The size is printed as stored, before the cut below, so a count outside the slots remains
  // visible in the log.
  s << label << " = " << size << " : ";
  // A negative size becomes 0 and prints no entries.
  const LONG n = std::clamp<LONG>(size, 0, kResListSlots);
  for (LONG i = 0; i < n; ++i) s << list[i] << ", ";
  s << "\n";
}

}  // namespace

// ---- enumerations ---------------------------------------------------------------------

void CKestaLog::LogType(CURRENT_LAMP lamp, DWORD level) {
  std::stringstream* s = GetOutputStream(level);
  if (!s) return;
  *s << "Current Lamp = ";
  // A value outside the enumeration leaves the label alone in the entry, without text or line end;
  // the two dumps below behave the same way.
  switch (lamp) {
    case LAMP_NONE: *s << "none\n"; break;
    case LAMP_FLATBED: *s << "Flatbed Lamp\n"; break;
    case LAMP_XPA: *s << "XPA Lamp\n"; break;
    default: break;
  }
  End(s);
}

void CKestaLog::LogType(COMPRESSION_TYPE type, DWORD level) {
  std::stringstream* s = GetOutputStream(level);
  if (!s) return;
  *s << "Compression Type = ";
  switch (type) {
    case COMPRESS_NONE: *s << "COMPRESS_NONE\n"; break;
    case COMPRESS_JPG: *s << "COMPRESS_JPG\n"; break;
    case COMPRESS_YCC: *s << "COMPRESS_YCC\n"; break;
    default: break;
  }
  End(s);
}

void CKestaLog::LogType(COMPRESSION_LONGEVITY longevity, DWORD level) {
  std::stringstream* s = GetOutputStream(level);
  if (!s) return;
  *s << "Compression Longevity = ";
  switch (longevity) {
    case COMPRESS_WIRE_ONLY: *s << "COMPRESS WIRE ONLY\n"; break;
    case COMPRESS_PASSTHRU: *s << "COMPRESS PASSTHRU\n"; break;
    default: break;
  }
  End(s);
}

// ---- device-interface records ---------------------------------------------------------

void CKestaLog::LogKestaStruct(const _GEOM_CONTROL* g, DWORD level) {
  std::stringstream* s = GetOutputStream(level | kRecordBit);
  if (!s) return;
  *s << " <<< GEOM_CONTROL >>> \n";
  LineS(*s, "originX", g->originX);
  LineS(*s, "originY", g->originY);
  LineS(*s, "extentX", g->extentX);
  LineS(*s, "extentY", g->extentY);
  LineS(*s, "width", g->width);
  LineS(*s, "height", g->height);
  LineS(*s, "resX", g->resX);
  LineS(*s, "resY", g->resY);
  LineS(*s, "minResX", g->minResX);
  LineS(*s, "minResY", g->minResY);
  LineS(*s, "mirrorX", g->mirrorX);
  LineF(*s, "can scale above optical", g->canScaleAboveOptical);
  ResList(*s, "X resolution list size", g->xResListSize, g->xResList);
  ResList(*s, "Y resolution list size", g->yResListSize, g->yResList);
  End(s);
}

void CKestaLog::LogKestaStruct(const _SCAN_PROPS_4* p, DWORD level) {
  std::stringstream* s = GetOutputStream(level | kRecordBit);
  if (!s) return;
  *s << " <<< SCAN_PROPS_4 >>> \n";
  LineF(*s, "lowResPreview", p->lowResPreview);
  LineF(*s, "useXPA", p->useXPA);
  LineF(*s, "useADF", p->useADF);
  LineF(*s, "photoNegative", p->photoNegative);
  LineF(*s, "deepPixel", p->deepPixel);
  LineF(*s, "duplex", p->duplex);
  LineF(*s, "XPATemplate", p->XPATemplate);
  LineF(*s, "XPATemplateType", p->XPATemplateType);
  LineF(*s, "useHW_DS", p->useHW_DS);
  LineF(*s, "use6Color", p->use6Color);
  LineF(*s, "useGreySensor", p->useGreySensor);
  End(s);
}

void CKestaLog::LogKestaStruct(const _IMAGE_TYPE* t, DWORD level) {
  std::stringstream* s = GetOutputStream(level | kRecordBit);
  if (!s) return;
  *s << " IMAGE_INFO ";
  Line(*s, "bitsPerChannel", U(t->bitsPerChannel));
  LineS(*s, "ditherThreshold", t->ditherThreshold);
  *s << "colorChannel = ";
  // These are the channel numbers that initImtyp settles on; 6 and 7 are the infrared forms of 0
  // and 5. The number 1 has no text here and prints as unknown.
  switch (t->colorChannel) {
    case 0: *s << "RGB"; break;
    case 2: *s << "Grey (using RED channel)"; break;
    case 3: *s << "Grey (using GREEN channel)"; break;
    case 4: *s << "Grey (using BLUE channel)"; break;
    case 5: *s << "GREY"; break;
    case 6: *s << "RGBi"; break;
    case 7: *s << "GREYi"; break;
    default: *s << "unknown type"; break;
  }
  *s << "\n";
  End(s);
}

void CKestaLog::LogKestaStruct(const _TAVRO_ERROR_INFO* e, DWORD level) {
  std::stringstream* s = GetOutputStream(level | kRecordBit);
  if (!s) return;
  *s << " TAVRO_ERROR_INFO ";
  // The result code that follows is cast to DWORD so that a negative value prints as its 32-bit
  // pattern, -1 as ffffffff. The stream is then set back to decimal, otherwise the error code
  // after it would come out in hex too.
  LineS(*s, "bInitialized", e->bInitialized);
  *s << "hr = " << std::hex << static_cast<DWORD>(e->hr) << std::dec << "\n";
  Line(*s, "dwErrorCode", e->dwErrorCode);
  End(s);
}
