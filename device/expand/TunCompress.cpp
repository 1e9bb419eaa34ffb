/*
 * Negotiates the curve by which the scanner compresses its samples and expands the delivered lines
 * through the inverse of that curve. One curve, held in the compression block, links the steps:
 * preInit gives it a default, delegateToHW lets the downstream stages compose onto it and then
 * copies it to the scanner's tables, and postInit inverts it for getImage. The image type block
 * has to come before the tone table block, because it settles both the curve and the flag that the
 * table step reads.
 */
#include "device/expand/TunCompress.h"

#include <new>

#include "VarnixExpress/foundation/EngineLog.h"

namespace {

constexpr char kModule[] = "TunCompress";
// The steepest start a curve may have; the default curve gamma(2.2, 4.0)
// has the same limit.
constexpr double kMaxStartSlope = 4.0;

bool isCompressedType(int t) { return t == 6 || t == 7 || t == 19; }

// The curve goes into the scanner's three tone tables (a table that could
// not be had is skipped).
void copyToTables(const Ttonemap& curve, TlutControl* lut) {
  for (Ttonemap* m : {lut->m_red, lut->m_green, lut->m_blue})
    if (m) *m = curve;
}

}  // namespace

// ---------------------------------------------------------------------------
// TunCompress

TunCompress::TunCompress(cCollaborationDictionary* dict, int imageId)
    : Tconv16(dict, imageId), m_compression(nullptr) {
  WhoAmI("TunCompress");
  m_compression = new (std::nothrow) TcompressionControl();
}

TunCompress::~TunCompress() { delete m_compression; }

TransformMap TunCompress::outputLayout(const TransformMap& in) {
  TransformMap out = Tconv16::outputLayout(in);
  // Four 8-bit samples are delivered as three 16-bit samples.
  if (static_cast<int>(in.m_type) == 3) out.type(static_cast<IMAGE_TYPE>(9));
  return out;
}

int TunCompress::preInit() {
  if (!m_compression || !m_compression->m_toneMap)
    return LogErrorLoc(kConv16NoMemory, "no compression control", kModule, 106);
  // Stages only set this request and the negotiation doesn't clear it, so one left from an earlier
  // run would switch the device to plain data again.
  m_compression->m_uncompressed = 0;
  if (CoGetValue(CM_SRGB_GAMMA) != 0) {
    m_compression->m_toneMap->sRGBgamma();
  } else {
    m_compression->m_toneMap->gamma(2.2, 4.0);
  }
  return Tconv16::preInit();
}

// The end point is the first entry whose average slope from the start is within the limit, or the
// last entry if none is. With entries 0, 0, 10, 11, 12 the start is 1; the slopes are 10, 5.5 and
// 4, so the line runs from 0 at entry 1 to 12 at entry 4, and entries 2 and 3 become 4 and 8.
void TunCompress::straightenStart(Ttonemap& map) {
  const int n = map.size();
  unsigned short* e = map.map();
  if (!e || n < 2) return;
  const int last = n - 1;
  if (e[0] < e[last]) {
    int start = 0;
    while (start + 1 <= last && e[start + 1] == 0) ++start;
    int end = last;
    for (int i = start + 1; i <= last; ++i) {
      if (static_cast<double>(e[i]) / static_cast<double>(i - start) <= kMaxStartSlope) {
        end = i;
        break;
      }
    }
    map.interpolate(start, 0, end, e[end], 1);
  } else {
    int start = 0;
    while (start + 1 <= last && e[start + 1] == 65535) ++start;
    int end = last;
    for (int i = start + 1; i <= last; ++i) {
      if ((65535.0 - static_cast<double>(e[i])) / static_cast<double>(i - start) <= kMaxStartSlope) {
        end = i;
        break;
      }
    }
    map.interpolate(start, 65535, end, e[end], 1);
  }
  map.entriesChanged();
}

int TunCompress::delegateToHW(TscanControl* control) {
  if (!control) return kDelegatePassOn;
  if (!m_compression || !m_compression->m_toneMap) return kDelegatePassOn;
  Ttonemap& curve = *m_compression->m_toneMap;

  if (auto* imtyp = dynamic_cast<TimtypControl*>(control)) {
    if (!isCompressedType(imtyp->m_imageType)) {
      m_delegateToneMap = 0;
      return kDelegatePassOn;
    }
    // The stages compose onto this curve, so the default from preInit has to go first or it would
    // be part of the result.
    curve.identity();
    m_compression->m_imageType = imtyp->m_imageType;
    // Every software stage downstream is asked, whatever the earlier
    // answers; the last answer is kept.
    int kept = kDelegatePassOn;
    TransformIterator it(this);
    for (Transform* t = it.next(); t; t = it.next()) kept = t->compressionSpecs(m_compression);
    // A stage may have changed the type in the compression block, such as 6 to 19 for gray, so it
    // is copied back before the uncompressed request is looked at.
    imtyp->m_imageType = m_compression->m_imageType;
    if (m_compression->m_uncompressed) {
      // The device delivers plain 8-bit data of the same layout.
      m_delegateToneMap = 0;
      switch (imtyp->m_imageType) {
        case 6: imtyp->m_imageType = 0; break;
        case 7: imtyp->m_imageType = 2; break;
        case 19: imtyp->m_imageType = 12; break;
        default: break;
      }
    }
    return m_delegateToneMap ? kDelegateStopHere : kept;
  }

  if (auto* lut = dynamic_cast<TlutControl*>(control)) {
    // The sRGB curve replaces whatever was negotiated; it is written to the block as well as the
    // tables so that postInit inverts the curve the scanner really applies.
    if (CoGetValue(CM_SRGB_GAMMA) != 0) {
      curve.sRGBgamma();
      copyToTables(curve, lut);
      return kDelegateStopAll;
    }
    if (!m_delegateToneMap) {
      curve.identity();
      for (Ttonemap* m : {lut->m_red, lut->m_green, lut->m_blue})
        if (m) m->identity();
      return kDelegatePassOn;
    }
    // Straightening works on the block's own curve before the copy, which keeps the tables and the
    // later inverse in step.
    straightenStart(curve);
    copyToTables(curve, lut);
    return kDelegateStopAll;
  }
  return kDelegatePassOn;
}

int TunCompress::postInit() {
  int result = Tconv16::postInit();
  const int type = static_cast<int>(m_inMap.m_type);
  // The test is on the type that arrives at this stage, not on the one proposed during delegation,
  // so data of another type gets no expansion map here.
  if (isCompressedType(type) && m_compression && m_compression->m_toneMap) {
    if (!m_inverseGamma) {
      auto* map = new (std::nothrow) Ttonemap(65536, GAMMA_POWER);
      if (!map || !map->map()) {
        delete map;
        return LogErrorLoc(kConv16NoMemory, "no expansion map", kModule, 168);
      }
      m_inverseGamma = map;
    }
    // The expansion map is the inverse of the negotiated curve; each level's
    // inverse is taken from a copy of the curve.
    *m_inverseGamma = *m_compression->m_toneMap;
    m_inverseGamma->inverse(*m_inverseGamma);
  }
  if (type == 3) m_outMap.type(static_cast<IMAGE_TYPE>(9));
  m_outMap.format(static_cast<IMAGE_FORMAT>(2));
  return result;
}

int TunCompress::getImage(int* lines, Tbuffer* out) {
  if (!lines || *lines < 0) return LogErrorLoc(kTransformBadArgument, "", kModule, 220);
  // Cuts the request to the lines left: with a height of 100 and 96 delivered, a request for 8
  // becomes 4. The sum is formed in 64 bits so that a huge request can't overflow.
  if (m_linesDelivered + static_cast<long long>(*lines) > m_inMap.m_height)
    *lines = m_inMap.m_height > m_linesDelivered ? m_inMap.m_height - m_linesDelivered : 0;
  if (*lines == 0) return 0;
  if (m_bypass) return Transform::getImage(lines, out);
  if (!m_inputBuffer->resize(*lines)) {
    *lines = 0;
    return LogErrorLoc(kConv16NoMemory, "", kModule, 238);
  }
  int r = Transform::getImage(lines, m_inputBuffer);
  // Each step runs only if the one before returned 0, and the first failure is the code returned.
  if (r == 0) r = doConv16(m_inputBuffer, out, *lines);
  if (r == 0) r = captureLines(out, *lines, true);
  if (r != 0) return LogErrorLoc(r, "", kModule, 272);
  return 0;
}

int TunCompress::postTerm() { return Tconv16::postTerm(); }
