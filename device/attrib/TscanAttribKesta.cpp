/*
 * Answers bus queries for a scanner's colour, sharpening, dust and default settings, reading them
 * from the device object when first needed. CoPublisherGetValue maps a message number to a field,
 * a matrix or a list, and the getters behind it choose the record by film kind, ADF, S3L and deep
 * pixel state. Most records are kept once read, guarded by an initialized field or a count of -1,
 * while matrices are read again on every query. When a setting changes, CoReceiveMessage clears
 * the records that depend on it and then posts the affected messages. initAttrib must run to
 * subscribe and publish.
 */
#include "device/attrib/TscanAttribKesta.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

#include "VarnixExpress/foundation/CollabMessages.h"
#include "device/calibration/CalibrationSeams.h"

namespace {

// Three equal pairs, the starting content of m_negOECF and the answer whenever negative film is
// not selected.
const double kDefaultOECFMatrix[6] = {1.5, 3.6, 1.5, 3.6, 1.5, 3.6};

// Ranges of message numbers, in publication order.
struct Range {
  // Both ends are included, so {20385, 20393} stands for nine messages and {20506, 20506} for one.
  int first, last;
};
constexpr Range kPublished[] = {
    {20506, 20506}, {20385, 20393}, {20295, 20297}, {20394, 20411}, {20554, 20555}, {20298, 20298},
    {20412, 20414}, {20308, 20308}, {20428, 20428}, {20418, 20418}, {20430, 20430}, {20429, 20429},
    {20458, 20462}, {20332, 20332}, {20342, 20342}, {20344, 20346}, {20350, 20352}, {20347, 20349},
    {20420, 20427}, {20341, 20341}, {20431, 20431}, {20433, 20433}, {20523, 20525}, {20436, 20437},
    {20526, 20526}, {20113, 20116}, {20372, 20372}, {20449, 20450}, {20509, 20514}, {20442, 20442},
    {20252, 20253}, {20255, 20264}, {20254, 20254}, {20266, 20268}, {20529, 20535}, {20540, 20541},
    {20550, 20552}, {20278, 20283}, {20416, 20416}, {20419, 20419}, {20415, 20415}, {20417, 20417},
    {20553, 20553}, {20556, 20557}, {20542, 20543}, {20559, 20559}, {20478, 20481}, {20446, 20447},
};

// Expands kPublished into single messages. The ranges now add up to 139 entries and the
// constructor does not check the array size, so added ranges must keep the total within 160.
struct PublishedList {
  COLLAB_MSG messages[160];
  int count = 0;
  PublishedList() {
    for (const Range& r : kPublished)
      for (int m = r.first; m <= r.last; ++m) messages[count++] = static_cast<COLLAB_MSG>(m);
  }
};
// Built on the first call and kept for the life of the program, so the array pointer handed out by
// PublishedMessages stays valid.
const PublishedList& published() {
  static const PublishedList list;
  return list;
}

// The sharpen, smooth and dust messages that follow the film kind.
constexpr Range kFilmKind[] = {{20430, 20430}, {20429, 20429}, {20458, 20462}, {20252, 20253}, {20255, 20264},
                               {20254, 20254}, {20266, 20268}, {20534, 20535}, {20540, 20543}};

// A zeroed area counts as empty, which lets defaultSelection use emptiness as the sign that
// nothing has been read yet.
bool emptyArea(const _SELECTION_AREA& a) { return a.bottom <= a.top || a.right <= a.left; }

CoValue fix(double d) { return DoubleToFix(d); }
// Pointers travel over the bus as plain values. They point into this object's own storage, so a
// receiver must not free them or use them after this object is gone.
CoValue ptr(const void* p) { return reinterpret_cast<CoValue>(p); }

// Copies a device list into an owned array, frees the device's block; a
// list of no entries takes the defaults given.
template <class Entry, class Read>
void takeList(TattribList<Entry>& list, Read read, const Entry* defaults, int defaultCount) {
  // Both outputs start out empty, so a reader that fails without touching them leads to the
  // defaults.
  DWORD count = 0;
  Entry* block = nullptr;
  const HRESULT hr = read(&count, &block);
  // Success alone is not enough: a null block or a zero count also falls through to the defaults.
  if (SUCCEEDED(hr) && block && count >= 1) {
    // If the allocation fails, the count becomes 0, so a positive count always comes with a valid
    // array.
    list.entries = new (std::nothrow) Entry[count];
    list.count = list.entries ? static_cast<int32_t>(count) : 0;
    if (list.entries) std::copy(block, block + count, list.entries);
  } else if (defaults && defaultCount > 0) {
    // The defaults are copied rather than pointed to, because the list owns its entries and
    // several lists share one default table.
    list.entries = new (std::nothrow) Entry[defaultCount];
    list.count = list.entries ? defaultCount : 0;
    if (list.entries) std::copy(defaults, defaults + defaultCount, list.entries);
  } else {
    // Zero rather than -1 marks the list as asked for and empty.
    list.count = 0;
  }
  // The device's block is released on every path, including a failed read that still returned one.
  if (block) CalibDisposePtr(block);
}

// Makes an independent copy, so each list can be released on its own. The target's old array is
// overwritten without being freed, which is why loadLists resets the target first.
template <class Entry>
void copyList(TattribList<Entry>& to, const TattribList<Entry>& from) {
  // A source that was never loaded has count -1 and is copied as an empty list.
  const int n = std::max(0, from.count);
  to.entries = n ? new (std::nothrow) Entry[n] : nullptr;
  to.count = to.entries ? n : 0;
  if (to.entries) std::copy(from.entries, from.entries + n, to.entries);
}

}  // namespace

TscanAttribKesta::TscanAttribKesta(cCollaborationDictionary* dict, IKesta* device)
    : cCollaborator(dict), m_device(device) {
  std::copy(kDefaultOECFMatrix, kDefaultOECFMatrix + 6, m_negOECF);
  // This reference is given back in the destructor. A null device is allowed: the getters check
  // for it and answer with whatever their records already hold.
  if (m_device) m_device->AddRef();
}

TscanAttribKesta::~TscanAttribKesta() {
  m_exclusion.reset();
  m_destreakFlatbed.reset();
  m_destreakSlide.reset();
  m_destreakNeg.reset();
  m_dustFlatbed.reset();
  m_dustSlide.reset();
  m_dustNeg.reset();
  m_dustLarge.reset();
  m_hwDustSlide.reset();
  m_hwDustNeg.reset();
  m_hwDustLarge.reset();
  // The two buffers need different releases: m_dcf was allocated here with new[], while the
  // firmware text came from the device and goes back through CalibDisposePtr.
  delete[] m_dcf;
  if (m_firmware) CalibDisposePtr(m_firmware);
  if (m_device) m_device->Release();
}

const COLLAB_MSG* TscanAttribKesta::PublishedMessages(int* count) {
  // A caller that needs only the array may pass null for the count.
  if (count) *count = published().count;
  return published().messages;
}

void TscanAttribKesta::initAttrib() {
  // Read before subscribing and publishing, so that CM_DEEP_PIXEL_COEFFS and the deep pixel
  // handling already have the device's answer.
  if (m_device) m_device->getSpecialMaxPixProcessing(&m_deepPixelSets);
  CoSubscribeAndUpdate(CM_ADF_AVAILABLE);
  CoSubscribeAndUpdate(CM_ADF_SCANNER);
  CoSubscribeAndUpdate(CM_SCANNER_USE_XPA);
  CoSubscribeAndUpdate(CM_PHOT_NEG);
  CoSubscribeAndUpdate(CM_PAGE_ANALYSIS_RESULT);
  CoSubscribeAndUpdate(CM_SCAN_S3L_FLATBED);
  CoSubscribeAndUpdate(CM_SCAN_S3L_TRANSPARENCY);
  // Publishing comes last, when the subscriptions that steer the choice of record are in place.
  publish();
}

void TscanAttribKesta::publish() {
  int count = 0;
  const COLLAB_MSG* list = PublishedMessages(&count);
  for (int i = 0; i < count; ++i) CoPublish(list[i]);
}

// ---- the settings that select among records --------------------------------------

bool TscanAttribKesta::xpa() { return CoGetValue(CM_SCANNER_USE_XPA) != 0; }
// These settings are asked from the bus on each call and not kept, so the choice of record follows
// the current value even before a change message has been handled.
bool TscanAttribKesta::negative() { return CoGetValue(CM_PHOT_NEG) != 0; }
bool TscanAttribKesta::adf() { return CoGetValue(CM_ADF_SCANNER) != 0; }
bool TscanAttribKesta::s3lFlatbed() { return CoGetValue(CM_SCAN_S3L_FLATBED) != 0; }
bool TscanAttribKesta::s3lTransparency() { return CoGetValue(CM_SCAN_S3L_TRANSPARENCY) != 0; }

// ---- records -----------------------------------------------------------------------

_COLOR_COEFFS_FIX* TscanAttribKesta::getNegColorCoeffs() {
  // The S3L setting matters only at the moment of reading. A later change takes effect once
  // CoReceiveMessage clears the initialized field.
  if (!m_negCoeffs.initialized && m_device) {
    if (s3lTransparency())
      m_device->getS3LNegCoeffs(&m_negCoeffs);
    else
      m_device->getNegCoeffs2(&m_negCoeffs);
  }
  // The record is returned even when it could not be read, so callers can use the pointer without
  // a null check.
  return &m_negCoeffs;
}

_COLOR_COEFFS_FIX* TscanAttribKesta::getSlideColorCoeffs() {
  // One flag guards two records: the slide and Kodachrome coefficients are read together, and
  // clearing the slide flag refreshes both.
  if (!m_slideCoeffs.initialized && m_device) {
    if (s3lTransparency()) {
      m_device->getS3LSlideCoeffs(&m_slideCoeffs);
      m_device->getS3LKchromeSlideCoeffs(&m_kchromeCoeffs);
    } else {
      m_device->getSlideCoeffs2(&m_slideCoeffs);
      m_device->getKchromeSlideCoeffs2(&m_kchromeCoeffs);
    }
  }
  return &m_slideCoeffs;
}

_COLOR_COEFFS_FIX* TscanAttribKesta::getFlatbedColorCoeffs() {
  if (!m_flatbedCoeffs.initialized && m_device) {
    // Deep pixel state takes precedence over S3L, so the S3L setting is not even asked while it is
    // on.
    if (m_deepPixelState)
      m_device->getFlatbedCoeffsMaxPix2(&m_flatbedCoeffs);
    else if (s3lFlatbed())
      m_device->getS3LFlatbedCoeffs(&m_flatbedCoeffs);
    else
      m_device->getFlatbedCoeffs2(&m_flatbedCoeffs);
  }
  return &m_flatbedCoeffs;
}

_COLOR_COEFFS_FIX* TscanAttribKesta::getADFColorCoeffs() {
  if (!m_adfCoeffs.initialized && m_device) {
    // In deep pixel state the ADF record is filled from the same device call as the flatbed
    // record. There is no S3L choice for the ADF.
    if (m_deepPixelState)
      m_device->getFlatbedCoeffsMaxPix2(&m_adfCoeffs);
    else
      m_device->getADFCoeffs2(&m_adfCoeffs);
  }
  return &m_adfCoeffs;
}

double* TscanAttribKesta::getPrintMatrix() {
  // Matrices have no initialized field and are fetched on each call, so a change of state needs no
  // clearing. ADF and flatbed use separate arrays, so fetching one does not overwrite the array
  // handed out for the other.
  if (adf()) {
    if (m_device) {
      if (m_deepPixelState)
        m_device->getADFMatrixMaxPix(m_adfMatrix);
      else
        m_device->getADFMatrix(m_adfMatrix);
    }
    return m_adfMatrix;
  }
  if (m_device) {
    if (m_deepPixelState)
      m_device->getPrintMatrixMaxPix(m_printMatrix);
    else if (s3lFlatbed())
      m_device->getS3LPrintMatrix(m_printMatrix);
    else
      m_device->getPrintMatrix(m_printMatrix);
  }
  return m_printMatrix;
}

_SHARP_SMOOTH_COEFFS* TscanAttribKesta::getSharpSmoothCoeffs() {
  // The flatbed flag stands for all three records. Clearing it re-reads the slide and negative
  // ones too, though only the flatbed read depends on deep pixel state.
  if (!m_sharpFlatbed.initialized && m_device) {
    if (m_deepPixelState)
      m_device->getSharpSmoothCoeffsMaxPix(&m_sharpFlatbed);
    else
      m_device->getSharpSmoothCoeffs(&m_sharpFlatbed);
    m_device->getSlideSharpSmoothCoeffs(&m_sharpSlide);
    m_device->getNegSharpSmoothCoeffs(&m_sharpNeg);
  }
  // Film kind counts only while the transparency unit is in use; otherwise the flatbed record is
  // the answer.
  if (xpa()) return negative() ? &m_sharpNeg : &m_sharpSlide;
  return &m_sharpFlatbed;
}

_SHARP_SMOOTH_COEFFS_2* TscanAttribKesta::getSharpSmoothCoeffs2() {
  // Same scheme as getSharpSmoothCoeffs, but with no deep pixel variant, so CoReceiveMessage does
  // not clear this set.
  if (!m_sharp2Flatbed.initialized && m_device) {
    m_device->getSharpSmoothCoeffs2(&m_sharp2Flatbed);
    m_device->getSlideSharpSmoothCoeffs2(&m_sharp2Slide);
    m_device->getNegSharpSmoothCoeffs2(&m_sharp2Neg);
  }
  if (xpa()) return negative() ? &m_sharp2Neg : &m_sharp2Slide;
  return &m_sharp2Flatbed;
}

_DARK_VALUES_FIX* TscanAttribKesta::getDarkValuesFix(_DARK_VALUES_FIX** out) {
  _DARK_VALUES_FIX* rec;
  // Each film kind has its own record and flag, so switching between them needs no new read once
  // all three are filled.
  if (!xpa()) {
    rec = &m_darkPrint;
    if (!rec->initialized && m_device) m_device->getPrintDarkValuesFix(rec);
  } else if (negative()) {
    rec = &m_darkNeg;
    if (!rec->initialized && m_device) m_device->getNegDarkValuesFix(rec);
  } else {
    rec = &m_darkSlide;
    if (!rec->initialized && m_device) m_device->getSlideDarkValuesFix(rec);
  }
  // The record is both returned and stored through out when that is not null; callers that want
  // only the return value pass null.
  if (out) *out = rec;
  return rec;
}

_DARK_TUNING_COEFFS_2* TscanAttribKesta::getDarkTuningCoeffs() {
  if (!m_darkTuning.initialized && m_device) m_device->getDarkTuningCoeffs2(&m_darkTuning);
  return &m_darkTuning;
}

_DEFAULTS* TscanAttribKesta::getDefaults() {
  if (!m_defaults.initialized && m_device) m_device->getDefaults(&m_defaults);
  return &m_defaults;
}

_ENHANCED_DEFAULTS* TscanAttribKesta::getEnhancedDefaults() {
  if (!m_enhanced.initialized && m_device) m_device->getEnhancedDefaults(&m_enhanced);
  return &m_enhanced;
}

_GRAY_MATRIX_COEFFS* TscanAttribKesta::getGrayMatrixCoeffs() {
  if (!m_grayMatrix.initialized && m_device) m_device->getGrayMatrixCoeffs(&m_grayMatrix);
  return &m_grayMatrix;
}

_SOFTEN_CENTER_COEFFS* TscanAttribKesta::getSoftenCenterCoeffs() {
  if (!m_soften.initialized && m_device) m_device->getSoftenCenterCoeffs(&m_soften);
  return &m_soften;
}

_BW_THRESHOLD_DEFAULTS* TscanAttribKesta::getBWThresholdDefaults() {
  if (!m_bwThreshold.initialized && m_device) {
    // The device fills a local copy that is taken over only on success, so a failed read cannot
    // leave m_bwThreshold partly overwritten, and the next call tries again.
    _BW_THRESHOLD_DEFAULTS rec{};
    if (SUCCEEDED(m_device->getBWThresholdDefaults(&rec))) m_bwThreshold = rec;
  }
  return &m_bwThreshold;
}

_PREVIEW_RESOLUTIONS* TscanAttribKesta::getPreviewResolutions() {
  if (!m_previewRes.initialized && m_device) {
    // Read through a local copy for the same reason as the threshold defaults.
    _PREVIEW_RESOLUTIONS rec{};
    if (SUCCEEDED(m_device->getPreviewResolutions(&rec))) m_previewRes = rec;
  }
  return &m_previewRes;
}

int32_t TscanAttribKesta::getLidColor() {
  const _DEFAULTS* d = getDefaults();
  // The choice follows CM_ADF_AVAILABLE, not CM_ADF_SCANNER: a fitted ADF decides the lid colour
  // even when the scan itself uses the flatbed.
  return CoGetValue(CM_ADF_AVAILABLE) != 0 ? d->adfLidColor : d->lidColor;
}

double TscanAttribKesta::darkCalOffset() { return m_darkCalOffset; }

int32_t TscanAttribKesta::slideShadowDesaturation() { return m_slideShadowDesaturation; }

BYTE TscanAttribKesta::scannerHasRGBMatrix() {
  BYTE avail = 0;
  // A missing device or a failed call counts as no matrix in the hardware. The answer decides
  // which of two messages carries the print matrix.
  if (!m_device || FAILED(m_device->HWMatrixAvail(&avail))) return 0;
  return avail;
}

bool TscanAttribKesta::getDCFData() {
  // Only success is remembered; after a failure the next query goes through the whole read again.
  if (m_dcf) return true;
  if (!m_device) return false;
  DWORD length = 0;
  // The first call passes no buffer and only asks for the length.
  if (FAILED(m_device->getDCF(nullptr, &length)) || length == 0) return false;
  const DWORD room = length;
  // One zeroed byte more than the device asked for, so the data is always followed by a zero: a
  // length of 1000 allocates 1001 bytes and offers the device 1000.
  BYTE* buffer = new (std::nothrow) BYTE[static_cast<std::size_t>(room) + 1];
  if (!buffer) return false;
  std::memset(buffer, 0, static_cast<std::size_t>(room) + 1);
  DWORD got = room;
  // The device must not report more than the room it was offered.
  if (FAILED(m_device->getDCF(buffer, &got)) || got == 0 || got > room) {
    delete[] buffer;
    return false;
  }
  // The length kept is what the second call delivered, which may be less than the first call
  // announced. The buffer is stored only now, since a non-null m_dcf means complete data.
  m_dcf = buffer;
  m_dcfLength = got;
  return true;
}

// ---- counted lists -------------------------------------------------------------------

void TscanAttribKesta::loadLists() {
  // The first list's count speaks for all of them. takeList replaces its -1 even when the device
  // fails, so the lists are loaded once and never refreshed afterwards.
  if (m_destreakFlatbed.count != -1) return;
  // These tables are used for a list when the device is missing, refuses the call or reports no
  // entries.
  static const _DESTREAK_COEFFS destreak[] = {{0, 2, 0, 0, 0}};
  static const _DUSTNSCRATCH_COEFFS dustFlatbed[] = {{0, 3, 4, 10}, {300, 5, 4, 10}, {600, 7, 4, 10}, {1200, 9, 5, 10}};
  static const _DUSTNSCRATCH_COEFFS dustSlide[] = {{0, 5, 2, 5}, {1200, 9, 3, 5}};
  static const _DUSTNSCRATCH_COEFFS dustNeg[] = {{0, 7, 2, 5}, {1200, 11, 3, 5}};
  static const _HW_DUSTNSCRATCH_COEFFS hwDust[] = {{0, 5, -1.0, -3.0}};
  IKesta* d = m_device;
  // Stands in for a missing device by reporting failure with empty outputs, which makes takeList
  // install the defaults.
  auto none = [](DWORD* c, auto** b) {
    *c = 0;
    *b = nullptr;
    return KESTA_E_FAIL;
  };
  // Turns a device method into the callable that takeList expects. The generic block parameter
  // lets one wrapper serve the destreak, dust and hardware dust entry types.
  auto read = [d, none](auto fn) {
    return [d, fn, none](DWORD* c, auto** b) -> HRESULT {
      if (!d) return none(c, b);
      *c = 0;
      *b = nullptr;
      // The outputs are zeroed just before this call, so a device method that fails without
      // writing them leaves nothing stale behind.
      return (d->*fn)(c, b);
    };
  };
  takeList(m_destreakFlatbed, read(&IKesta::getFlatbedDestreakCoeffs), destreak, 1);
  takeList(m_destreakSlide, read(&IKesta::getSlideDestreakCoeffs), destreak, 1);
  takeList(m_destreakNeg, read(&IKesta::getNegDestreakCoeffs), destreak, 1);
  takeList(m_dustFlatbed, read(&IKesta::getFlatbedDustnscratchCoeffs), dustFlatbed, 4);
  takeList(m_dustSlide, read(&IKesta::getSlideDustnscratchCoeffs), dustSlide, 2);
  takeList(m_dustNeg, read(&IKesta::getNegDustnscratchCoeffs), dustNeg, 2);
  // No default table here: an empty result is replaced by a copy of the slide list, so this step
  // must come after m_dustSlide has been loaded.
  takeList(m_dustLarge, read(&IKesta::getLargeFormatDustnscratchCoeffs), static_cast<_DUSTNSCRATCH_COEFFS*>(nullptr), 0);
  if (m_dustLarge.count < 1) {
    // Reset before the copy, because copyList overwrites the entries pointer without releasing it.
    m_dustLarge.reset();
    copyList(m_dustLarge, m_dustSlide);
  }
  takeList(m_hwDustSlide, read(&IKesta::getHWSlideDustnscratchCoeffs), hwDust, 1);
  takeList(m_hwDustNeg, read(&IKesta::getHWNegDustnscratchCoeffs), hwDust, 1);
  takeList(m_hwDustLarge, read(&IKesta::getHWLargeFormatDustnscratchCoeffs),
           static_cast<_HW_DUSTNSCRATCH_COEFFS*>(nullptr), 0);
  // Same fallback as for the software lists: with no large format entries of its own, the device's
  // hardware slide list, or its default, is copied.
  if (m_hwDustLarge.count < 1) {
    m_hwDustLarge.reset();
    copyList(m_hwDustLarge, m_hwDustSlide);
  }
}

_DESTREAK_COEFFS* TscanAttribKesta::getDestreakCoeffs() {
  // The lists must be loaded before the choice is made, as the entries are not valid until then.
  loadLists();
  if (xpa()) return negative() ? m_destreakNeg.entries : m_destreakSlide.entries;
  return m_destreakFlatbed.entries;
}

int32_t TscanAttribKesta::destreakCount() {
  loadLists();
  // Must choose exactly as getDestreakCoeffs does, because receivers fetch the count and the
  // entries through two separate messages.
  if (xpa()) return negative() ? m_destreakNeg.count : m_destreakSlide.count;
  return m_destreakFlatbed.count;
}

_DUSTNSCRATCH_COEFFS* TscanAttribKesta::getDustnscratchCoeffs() {
  loadLists();
  if (!xpa()) return m_dustFlatbed.entries;
  if (negative()) return m_dustNeg.entries;
  // A page analysis result of 3 selects the large format list, and only for positive film; flatbed
  // and negative scans have returned before this line.
  return CoGetValue(CM_PAGE_ANALYSIS_RESULT) == 3 ? m_dustLarge.entries : m_dustSlide.entries;
}

int32_t TscanAttribKesta::dustCount() {
  loadLists();
  // Keeps the same order of tests as getDustnscratchCoeffs, so that the count belongs to the array
  // returned there.
  if (!xpa()) return m_dustFlatbed.count;
  if (negative()) return m_dustNeg.count;
  return CoGetValue(CM_PAGE_ANALYSIS_RESULT) == 3 ? m_dustLarge.count : m_dustSlide.count;
}

_HW_DUSTNSCRATCH_COEFFS* TscanAttribKesta::getHWDustnscratchCoeffs() {
  loadLists();
  // There is no flatbed list of this kind, so only the positive film case is singled out and the
  // rest share the negative list. hwDustCount repeats the same test.
  if (xpa() && !negative())
    return CoGetValue(CM_PAGE_ANALYSIS_RESULT) == 3 ? m_hwDustLarge.entries : m_hwDustSlide.entries;
  return m_hwDustNeg.entries;
}

int32_t TscanAttribKesta::hwDustCount() {
  loadLists();
  if (xpa() && !negative())
    return CoGetValue(CM_PAGE_ANALYSIS_RESULT) == 3 ? m_hwDustLarge.count : m_hwDustSlide.count;
  return m_hwDustNeg.count;
}

EXCLUSION_AREA* TscanAttribKesta::getExclusionAreas() {
  if (m_exclusion.count == -1) {
    DWORD count = 0;
    _EXCLUSION_AREAS* block = nullptr;
    // Set to 0 before the device is asked, so a failure or an empty answer is final and not asked
    // again.
    m_exclusion.count = 0;
    if (m_device && SUCCEEDED(m_device->getExclusionAreas(&count, &block)) && block && count > 0) {
      m_exclusion.entries = new (std::nothrow) EXCLUSION_AREA[count];
      if (m_exclusion.entries) {
        // The device's layout differs from the one handed out, so each area is converted by
        // constructor instead of being copied as a block.
        for (DWORD i = 0; i < count; ++i) m_exclusion.entries[i] = EXCLUSION_AREA(block[i]);
        // The count is set only after the array is filled; a failed allocation leaves it at 0 with
        // no entries.
        m_exclusion.count = static_cast<int32_t>(count);
      }
    }
    if (block) CalibDisposePtr(block);
  }
  return m_exclusion.entries;
}

int32_t TscanAttribKesta::exclusionAreaCount() {
  // Called for its effect of loading the areas; the count is not meaningful before that.
  getExclusionAreas();
  return m_exclusion.count;
}

_SELECTION_AREA* TscanAttribKesta::defaultSelection(bool neg) {
  _SELECTION_AREA& held = neg ? m_negSelection : m_slideSelection;
  // An empty area means not read yet. A device that fails or returns an empty area is therefore
  // asked again at the next query, while a real area is kept.
  if (emptyArea(held) && m_device) {
    _SELECTION_AREA got{};
    const HRESULT hr = neg ? m_device->getNegDefaultSelection(&got) : m_device->getSlideDefaultSelection(&got);
    // On failure the held area is left alone, so callers always get a valid pointer, possibly to
    // an empty area.
    if (SUCCEEDED(hr)) held = got;
  }
  return &held;
}

const wchar_t* TscanAttribKesta::firmwareVersion() {
  if (!m_firmwareAsked && m_device) {
    // Set before the call, so the device is asked once even if it fails.
    m_firmwareAsked = true;
    wchar_t* text = nullptr;
    // On success m_firmware takes ownership of the text and the destructor releases it. Text
    // returned along with a failure is released at once, and the answer stays null.
    if (SUCCEEDED(m_device->getFirmwareVersion(&text)))
      m_firmware = text;
    else if (text)
      CalibDisposePtr(text);
  }
  return m_firmware;
}

// ---- the bus ----------------------------------------------------------------------------

CoValue TscanAttribKesta::CoPublisherGetValue(COLLAB_MSG m) {
  // Three kinds of answer leave this switch: fractional values converted by fix, integers and
  // flags passed as they are, and pointers into members. A receiver must know which kind a message
  // carries, as nothing in the value tells them apart.
  switch (static_cast<int>(m)) {
    case CM_DEEP_PIXEL_COEFFS:
      return m_deepPixelSets;
    case CM_SCANNER_HAS_RGB_MATRIX:
      return scannerHasRGBMatrix();
    case CM_KODACHROME_AVAILABLE: {
      BYTE avail = 0;
      // Not cached, unlike the coefficient records; a missing device or failed call reads as not
      // available.
      if (!m_device || FAILED(m_device->getKodachromeAvail(&avail))) return 0;
      return avail;
    }

    // Negative film.
    case CM_NEGATIVE_LINEARIZE_1: return fix(getNegColorCoeffs()->redOffset);
    // Messages 1 to 3 carry the offsets, 4 to 6 the slopes and 7 to 9 the gammas, each in the
    // order red, green, blue.
    case CM_NEGATIVE_LINEARIZE_2: return fix(getNegColorCoeffs()->greenOffset);
    case CM_NEGATIVE_LINEARIZE_3: return fix(getNegColorCoeffs()->blueOffset);
    case CM_NEGATIVE_LINEARIZE_4: return fix(getNegColorCoeffs()->redSlope);
    case CM_NEGATIVE_LINEARIZE_5: return fix(getNegColorCoeffs()->greenSlope);
    case CM_NEGATIVE_LINEARIZE_6: return fix(getNegColorCoeffs()->blueSlope);
    case CM_NEGATIVE_LINEARIZE_7: return fix(getNegColorCoeffs()->redGamma);
    case CM_NEGATIVE_LINEARIZE_8: return fix(getNegColorCoeffs()->greenGamma);
    case CM_NEGATIVE_LINEARIZE_9: return fix(getNegColorCoeffs()->blueGamma);
    case CM_NEGATIVE_TONEMAP_COEFF: return fix(getNegColorCoeffs()->negDensityStepSize);
    // A flag, so it is passed as a plain integer and not through fix.
    case CM_NEGATIVE_LINEARIZE_10: return getNegColorCoeffs()->useFixedAlgorithm;
    case CM_INTER_IMAGE_COEFFS:
      // The matrix is fetched again on each query into the same member, so a pointer obtained
      // earlier sees the new numbers as well.
      if (m_device) {
        if (s3lTransparency())
          m_device->getS3LNeg3x6Matrix(m_neg6x3Matrix);
        else
          m_device->getNeg6x3Matrix(m_neg6x3Matrix);
      }
      return ptr(m_neg6x3Matrix);
    case CM_INTER_IMAGE_MATRIX:
      if (m_device) {
        if (s3lTransparency())
          m_device->getS3LNeg3x3Matrix(m_negMatrix);
        else
          m_device->getNeg3x3Matrix(m_negMatrix);
      }
      return ptr(m_negMatrix);
    case CM_NEG_FILM_OECF_REGRESSION:
      // Outside negative film the defaults are written back, so values read from the device during
      // an earlier negative scan do not linger in the array.
      if (negative() && m_device) {
        if (s3lTransparency())
          m_device->getS3LNegOECFCoeffs(m_negOECF);
        else
          m_device->getNegOECFCoeffs(m_negOECF);
      } else {
        std::copy(kDefaultOECFMatrix, kDefaultOECFMatrix + 6, m_negOECF);
      }
      return ptr(m_negOECF);

    // Slides.
    case CM_TRANSPARENCY_LINEARIZE_1: return fix(getSlideColorCoeffs()->redOffset);
    case CM_TRANSPARENCY_LINEARIZE_2: return fix(getSlideColorCoeffs()->greenOffset);
    case CM_TRANSPARENCY_LINEARIZE_3: return fix(getSlideColorCoeffs()->blueOffset);
    case CM_TRANSPARENCY_LINEARIZE_4: return fix(getSlideColorCoeffs()->redSlope);
    case CM_TRANSPARENCY_LINEARIZE_5: return fix(getSlideColorCoeffs()->greenSlope);
    case CM_TRANSPARENCY_LINEARIZE_6: return fix(getSlideColorCoeffs()->blueSlope);
    case CM_TRANSPARENCY_LINEARIZE_7: return fix(getSlideColorCoeffs()->redGamma);
    case CM_TRANSPARENCY_LINEARIZE_8: return fix(getSlideColorCoeffs()->greenGamma);
    case CM_TRANSPARENCY_LINEARIZE_9: return fix(getSlideColorCoeffs()->blueGamma);
    // getSlideColorCoeffs is called only to make sure that the Kodachrome record, which it loads
    // alongside its own, is filled before the field is read. Messages 10 to 18 all rely on this.
    case CM_TRANSPARENCY_LINEARIZE_10: return getSlideColorCoeffs(), fix(m_kchromeCoeffs.redOffset);
    case CM_TRANSPARENCY_LINEARIZE_11: return getSlideColorCoeffs(), fix(m_kchromeCoeffs.greenOffset);
    case CM_TRANSPARENCY_LINEARIZE_12: return getSlideColorCoeffs(), fix(m_kchromeCoeffs.blueOffset);
    case CM_TRANSPARENCY_LINEARIZE_13: return getSlideColorCoeffs(), fix(m_kchromeCoeffs.redSlope);
    case CM_TRANSPARENCY_LINEARIZE_14: return getSlideColorCoeffs(), fix(m_kchromeCoeffs.greenSlope);
    case CM_TRANSPARENCY_LINEARIZE_15: return getSlideColorCoeffs(), fix(m_kchromeCoeffs.blueSlope);
    case CM_TRANSPARENCY_LINEARIZE_16: return getSlideColorCoeffs(), fix(m_kchromeCoeffs.redGamma);
    case CM_TRANSPARENCY_LINEARIZE_17: return getSlideColorCoeffs(), fix(m_kchromeCoeffs.greenGamma);
    case CM_TRANSPARENCY_LINEARIZE_18: return getSlideColorCoeffs(), fix(m_kchromeCoeffs.blueGamma);
    case CM_TRANSPARENCY_LINEARIZE_19: return fix(darkCalOffset());
    case CM_TRANSPARENCY_LINEARIZE_20: return slideShadowDesaturation();
    // The break point and smoothing range come from the dark tuning record, not from the slide
    // coefficients, and are not changed by the S3L setting.
    case CM_TRANSPARENCY_LINEARIZE_21: return getDarkTuningCoeffs()->slideLinearizeBreakPoint;
    case CM_TRANSPARENCY_LINEARIZE_22: return getDarkTuningCoeffs()->slideLinearizeSmoothingRange;
    case CM_TRANSPARENCY_LINEARIZE_23: return getSlideColorCoeffs()->useFixedAlgorithm;
    case CM_SLIDE_MATRIX_1:
      // Read on every query, so a change of the S3L setting needs only a new post of the message
      // and no flag to clear.
      if (m_device) (s3lTransparency() ? m_device->getS3LSlideMatrix(m_slideMatrix) : m_device->getSlideMatrix(m_slideMatrix));
      return ptr(m_slideMatrix);
    case CM_SLIDE_MATRIX_2:
      if (m_device)
        (s3lTransparency() ? m_device->getS3LSlideLogMatrix(m_slideLogMatrix)
                           : m_device->getSlideLogMatrix(m_slideLogMatrix));
      return ptr(m_slideLogMatrix);
    case CM_SLIDE_MATRIX_3:
      // The Kodachrome matrices have their own arrays, so a receiver can hold them and the normal
      // slide matrices at the same time.
      if (m_device)
        (s3lTransparency() ? m_device->getS3LKchromeSlideMatrix(m_kchromeMatrix)
                           : m_device->getKchromeSlideMatrix(m_kchromeMatrix));
      return ptr(m_kchromeMatrix);
    case CM_SLIDE_MATRIX_4:
      if (m_device)
        (s3lTransparency() ? m_device->getS3LKchromeSlideLogMatrix(m_kchromeLogMatrix)
                           : m_device->getKchromeSlideLogMatrix(m_kchromeLogMatrix));
      return ptr(m_kchromeLogMatrix);
    case CM_SLIDE_MATRIX_5: return getDarkTuningCoeffs()->slideMatrixBreakPoint;
    case CM_SLIDE_MATRIX_6: return getDarkTuningCoeffs()->slideMatrixSmoothingRange;

    // Prints (flatbed or ADF).
    case CM_PRINT_LINEARIZE_7: return fix((adf() ? getADFColorCoeffs() : getFlatbedColorCoeffs())->redOffset);
    // The numbering differs from the film messages: here 7 to 9 are offsets, 4 to 6 slopes and 1
    // to 3 gammas. The ADF setting picks the record anew for each field.
    case CM_PRINT_LINEARIZE_8: return fix((adf() ? getADFColorCoeffs() : getFlatbedColorCoeffs())->greenOffset);
    case CM_PRINT_LINEARIZE_9: return fix((adf() ? getADFColorCoeffs() : getFlatbedColorCoeffs())->blueOffset);
    case CM_PRINT_LINEARIZE_4: return fix((adf() ? getADFColorCoeffs() : getFlatbedColorCoeffs())->redSlope);
    case CM_PRINT_LINEARIZE_5: return fix((adf() ? getADFColorCoeffs() : getFlatbedColorCoeffs())->greenSlope);
    case CM_PRINT_LINEARIZE_6: return fix((adf() ? getADFColorCoeffs() : getFlatbedColorCoeffs())->blueSlope);
    case CM_PRINT_LINEARIZE_1: return fix((adf() ? getADFColorCoeffs() : getFlatbedColorCoeffs())->redGamma);
    case CM_PRINT_LINEARIZE_2: return fix((adf() ? getADFColorCoeffs() : getFlatbedColorCoeffs())->greenGamma);
    case CM_PRINT_LINEARIZE_3: return fix((adf() ? getADFColorCoeffs() : getFlatbedColorCoeffs())->blueGamma);
    case CM_PRINT_LINEARIZE_13: return (adf() ? getADFColorCoeffs() : getFlatbedColorCoeffs())->useFixedAlgorithm;
    // Only one of this message and CM_SCANNER_RGB_MATRIX carries the matrix. When the scanner
    // applies it in hardware this one answers 0, so the correction is not offered twice.
    case CM_PRINT_MATRIX_1: return scannerHasRGBMatrix() ? 0 : ptr(getPrintMatrix());
    case CM_SCANNER_RGB_MATRIX: return scannerHasRGBMatrix() ? ptr(getPrintMatrix()) : 0;
    case CM_PRINT_MATRIX_2:
      if (m_device)
        (s3lFlatbed() ? m_device->getS3LPrintLogMatrix(m_printLogMatrix) : m_device->getPrintLogMatrix(m_printLogMatrix));
      return ptr(m_printLogMatrix);
    // The matrix sits inside the cached record, so the pointer is stable and the numbers are read
    // from the device only until the record is initialized.
    case CM_PRINT_MATRIX_3: return ptr(getGrayMatrixCoeffs()->matrix);
    case CM_PRINT_LINEARIZE_10: return fix(getGrayMatrixCoeffs()->offset);
    case CM_PRINT_LINEARIZE_11: return fix(getGrayMatrixCoeffs()->slope);
    case CM_PRINT_LINEARIZE_12: return fix(getGrayMatrixCoeffs()->gamma);
    case CM_DARK_TUNING_COEFF_1:
      // One record holds both the ADF and the print values, so switching the source needs no new
      // read from the device.
      return adf() ? getDarkTuningCoeffs()->adfLinearizeBreakPoint : getDarkTuningCoeffs()->printLinearizeBreakPoint;
    case CM_DARK_TUNING_COEFF_2:
      return adf() ? getDarkTuningCoeffs()->adfLinearizeSmoothingRange
                   : getDarkTuningCoeffs()->printLinearizeSmoothingRange;
    case CM_DARK_TUNING_COEFF_3:
      return adf() ? getDarkTuningCoeffs()->adfMatrixBreakPoint : getDarkTuningCoeffs()->printMatrixBreakPoint;
    case CM_DARK_TUNING_COEFF_4:
      return adf() ? getDarkTuningCoeffs()->adfMatrixSmoothingRange : getDarkTuningCoeffs()->printMatrixSmoothingRange;
    case CM_MAX_FLATBED_EXPOSURE_SLOPE: return fix(getDarkTuningCoeffs()->maxFlatbedExposureSlope);

    // Sharpening and smoothing.
    case CM_SHARP_SMOOTH_COEFF_1: return getSharpSmoothCoeffs()->sharpenStrength0;
    case CM_SHARP_SMOOTH_COEFF_2: return getSharpSmoothCoeffs()->sharpenStrength1;
    case CM_SHARP_SMOOTH_COEFF_3: return getSharpSmoothCoeffs()->sharpenStrength2;
    case CM_SHARP_SMOOTH_COEFF_4: return getSharpSmoothCoeffs()->sharpenStrength3;
    case CM_SHARP_SMOOTH_COEFF_5: return getSharpSmoothCoeffs()->sharpenStrength4;
    case CM_SHARP_SMOOTH_COEFF_6: return getSharpSmoothCoeffs()->smoothingLimit;
    case CM_SHARP_SMOOTH_COEFF_7: return getSharpSmoothCoeffs()->smoothingMin;
    case CM_SHARP_SMOOTH_FLAG:
      // Both calls are made only to load the records. The flag is then taken from the flatbed
      // members directly, whatever film kind is selected.
      getSharpSmoothCoeffs2();
      getSharpSmoothCoeffs();
      // If either bisel option is on, the newer record decides; otherwise the older one does.
      if (m_sharp2Flatbed.useBiselSmooth || m_sharp2Flatbed.useBiselSharp) return m_sharp2Flatbed.scannerLacksBWSharpening2;
      return m_sharpFlatbed.scannerLacksBWSharpening;
    // This flag does go through fix, as 1.0 or 0.0, unlike the other flags, which are passed as
    // integers.
    case CM_USE_BISEL_SMOOTH: return fix(getSharpSmoothCoeffs2()->useBiselSmooth ? 1.0 : 0.0);
    case CM_USE_BISEL_SHARP: return fix(getSharpSmoothCoeffs2()->useBiselSharp ? 1.0 : 0.0);
    case CM_BISEL_SHARPEN_STRENGTH_0: return fix(getSharpSmoothCoeffs2()->biselSharpenStrength0);
    case CM_BISEL_SHARPEN_STRENGTH_1: return fix(getSharpSmoothCoeffs2()->biselSharpenStrength1);
    case CM_BISEL_SHARPEN_STRENGTH_2: return fix(getSharpSmoothCoeffs2()->biselSharpenStrength2);
    case CM_BISEL_SHARPEN_STRENGTH_3: return fix(getSharpSmoothCoeffs2()->biselSharpenStrength3);
    case CM_BISEL_SHARPEN_STRENGTH_4: return fix(getSharpSmoothCoeffs2()->biselSharpenStrength4);
    case CM_BISEL_SHARPEN_NOISE_0: return fix(getSharpSmoothCoeffs2()->biselSharpenNoise0);
    case CM_BISEL_SHARPEN_NOISE_1: return fix(getSharpSmoothCoeffs2()->biselSharpenNoise1);
    case CM_BISEL_SHARPEN_NOISE_2: return fix(getSharpSmoothCoeffs2()->biselSharpenNoise2);
    case CM_BISEL_SHARPEN_NOISE_3: return fix(getSharpSmoothCoeffs2()->biselSharpenNoise3);
    case CM_BISEL_SHARPEN_NOISE_4: return fix(getSharpSmoothCoeffs2()->biselSharpenNoise4);
    case CM_BISEL_SMOOTH_NOISE: return fix(getSharpSmoothCoeffs2()->biselSmoothNoise);
    case CM_BISEL_SMOOTH_STRENGTH: return fix(getSharpSmoothCoeffs2()->biselSmoothSmooth);
    case CM_BISEL_SHARP_SMOOTH: return fix(getSharpSmoothCoeffs2()->biselSharpSmooth);
    case CM_BISEL_SHARP_CLIP: return fix(getSharpSmoothCoeffs2()->biselSharpClip);

    // Model defaults.
    case CM_FLATBED_DEFAULT_SCALE:
      // The scales are stored in hundredths: a stored 150 is published as 1.5. The cast makes the
      // division treat the field as unsigned.
      return fix(static_cast<uint32_t>(getEnhancedDefaults()->defaultReflectiveScale) / 100.0);
    case CM_XPA_DEFAULT_SCALE: return fix(static_cast<uint32_t>(getEnhancedDefaults()->defaultXPAScale) / 100.0);
    case CM_ADF_DEFAULT_SCALE: return fix(static_cast<uint32_t>(getEnhancedDefaults()->defaultADFScale) / 100.0);
    case CM_ADF_DEFAULT_FINAL_RESOLUTION: return getEnhancedDefaults()->defaultADFResolution;
    case CM_GAIN_HEADROOM_PRINTS: return fix(getEnhancedDefaults()->gainHeadroomPrints);
    case CM_GAIN_HEADROOM_SLIDES: return fix(getEnhancedDefaults()->gainHeadroomSlides);
    case CM_NEGATIVE_RENDER: return getEnhancedDefaults()->useNextGenPipeline;
    case CM_DEFAULT_PHOTO_RESOLUTION: return getDefaults()->defaultPhotoResolution;
    case CM_DEFAULT_XPA_RESOLUTION: return getDefaults()->defaultXPAResolution;
    case CM_GRAY_CHANNEL: return getDefaults()->grayChannel;
    case CM_PRINT_AUTO_HIGHLIGHT_TARGET: return getDefaults()->defaultHighlight;
    case CM_PRINT_AUTO_SHADOW_TARGET: return getDefaults()->defaultShadowADF;
    case CM_SRGB_GAMMA: return getDefaults()->scannerGammaFixed;
    case CM_SCANNER_ENHANCED_COLOR: return getDefaults()->enhancedColorByDefault;
    case CM_XPA_NEGATIVES_CAPABLE: return getDefaults()->negativeCapable;
    case CM_XPA_MIRROR: {
      BYTE mirror = 0;
      // The device takes a 16-bit template number, so only the low 16 bits of the bus value are
      // used. With no device the answer stays 0.
      if (m_device) m_device->getXPAMirror(static_cast<WORD>(CoGetValue(CM_XPA_TEMPLATE_NUMBER) & 0xFFFF), &mirror);
      return mirror;
    }
    case CM_LID_COLOR: return getLidColor();
    case CM_EXCLUSION_AREA_COUNT: return exclusionAreaCount();
    // Either this message or the count may be asked first, since both load the areas on demand.
    case CM_EXCLUSION_AREAS: return ptr(getExclusionAreas());
    case CM_SLIDE_DEFAULT_SELECTION: return ptr(defaultSelection(false));
    case CM_NEG_DEFAULT_SELECTION: return ptr(defaultSelection(true));
    case CM_HW_FIRMWARE_VERSION: return ptr(firmwareVersion());
    case CM_SOFTEN_CENTER_RED_STRENGTH: return getSoftenCenterCoeffs()->redStrength;
    case CM_SOFTEN_CENTER_GREEN_STRENGTH: return getSoftenCenterCoeffs()->greenStrength;
    case CM_SOFTEN_CENTER_BLUE_STRENGTH: return getSoftenCenterCoeffs()->blueStrength;
    case CM_SOFTEN_CENTER_SKIP_PIX_LEFT: return getSoftenCenterCoeffs()->skipPixLeft;
    case CM_SOFTEN_CENTER_SKIP_PIX_RIGHT: return getSoftenCenterCoeffs()->skipPixRight;
    case CM_DESTREAK_COEFF_COUNT: return destreakCount();
    case CM_DESTREAK_COEFFS: return ptr(getDestreakCoeffs());
    case CM_DUST_AND_SCRATCH_COEFF_1: return dustCount();
    case CM_DUST_AND_SCRATCH_COEFF_2: return ptr(getDustnscratchCoeffs());
    case CM_HW_DUST_AND_SCRATCH_COEFF_1: return hwDustCount();
    case CM_HW_DUST_AND_SCRATCH_COEFF_2: return ptr(getHWDustnscratchCoeffs());

    // Dark values of the selected film kind.
    case CM_PASTEL_DENSITY: return fix(getDarkValuesFix(nullptr)->darkAchromMidpointDensity);
    // The dark value messages pass null because only the returned record is needed; film kind is
    // evaluated for each message.
    case CM_PASTEL_SLOPE: return fix(getDarkValuesFix(nullptr)->darkAchromSlope);
    case CM_FLARE_DENSITY: return fix(getDarkValuesFix(nullptr)->selDPMaxDensity);
    case CM_DARK_KNEE_RADIUS: return fix(getDarkValuesFix(nullptr)->selDPRadius);
    case CM_FLARE_LEVEL: return getDarkValuesFix(nullptr)->selDPFlare;
    case CM_DARK_VALUES_FIX_ENABLE: return getDarkValuesFix(nullptr)->useFixAlgorithm;

    // Data and size both go through getDCFData, so they are either both set or both 0, provided
    // that the read behind each gives the same outcome.
    case CM_DCF_DATA: return getDCFData() ? ptr(m_dcf) : 0;
    case CM_DCF_DATA_SIZE: return getDCFData() ? static_cast<CoValue>(m_dcfLength) : 0;

    case CM_BW_THRESHOLD_DEFAULT_1: return getBWThresholdDefaults()->defaultThreshold;
    case CM_BW_THRESHOLD_DEFAULT_4: return getBWThresholdDefaults()->autoThreshByDefault;
    case CM_BW_THRESHOLD_DEFAULT_2: return fix(getBWThresholdDefaults()->autoThreshShadowContrib);
    case CM_BW_THRESHOLD_DEFAULT_3: return fix(getBWThresholdDefaults()->autoThreshHighlightContrib);
    case CM_PREVIEW_RESOLUTION_MIN: {
      const _PREVIEW_RESOLUTIONS* p = getPreviewResolutions();
      // The transparency unit is tested first, so it wins over the ADF when both settings are on;
      // the flatbed value is the last resort. The maximum below uses the same order.
      return xpa() ? p->minXPAPreviewResolution : adf() ? p->minADFPreviewResolution : p->minFBPreviewResolution;
    }
    case CM_PREVIEW_RESOLUTION_MAX: {
      const _PREVIEW_RESOLUTIONS* p = getPreviewResolutions();
      return xpa() ? p->maxXPAPreviewResolution : adf() ? p->maxADFPreviewResolution : p->maxFBPreviewResolution;
    }
    // An unknown message answers 0, which a receiver cannot tell from a real zero or a null
    // pointer.
    default:
      return 0;
  }
}

void TscanAttribKesta::postRange(int first, int last) {
  // Both ends are posted, and each number in between must be a message that should be announced,
  // since nothing is filtered here.
  for (int m = first; m <= last; ++m) CoPostMessage(static_cast<COLLAB_MSG>(m));
}

void TscanAttribKesta::CoReceiveMessage(COLLAB_MSG m) {
  // Each case must clear the outdated records before posting, because a receiver may ask for the
  // new value as soon as it gets the message.
  switch (m) {
    case CM_ADF_AVAILABLE:
      CoPostMessage(CM_LID_COLOR);
      break;
    case CM_ADF_SCANNER:
      // Nothing is cleared here: flatbed and ADF coefficients are held in separate records, and
      // the getters choose between them when asked.
      CoPostMessage(CM_PRINT_MATRIX_1);
      postRange(20420, 20423);
      postRange(20344, 20352);
      break;
    case CM_PHOT_NEG:
    case CM_SCANNER_USE_XPA:
      // The film kinds have records of their own, so a switch needs only fresh posts for the
      // values that are selected by film kind.
      for (const Range& r : kFilmKind) postRange(r.first, r.last);
      if (m == CM_PHOT_NEG) {
        // The OECF answer depends on the negative setting, falling back to the defaults without
        // it, so it is announced only when that setting changes.
        CoPostMessage(CM_NEG_FILM_OECF_REGRESSION);
        postRange(20279, 20283);
      } else {
        postRange(20279, 20283);
        CoPostMessage(CM_MESSAGE_20224);
        CoPostMessage(CM_MESSAGE_20223);
      }
      break;
    case CM_PAGE_ANALYSIS_RESULT:
      // The result chooses between the slide and large format lists, so the dust messages must be
      // fetched again; the lists themselves stay as loaded.
      postRange(20540, 20543);
      break;
    case CM_SCAN_S3L_FLATBED:
      // Acts only while the flatbed is in use, as this setting does not affect film values.
      if (!xpa()) {
        // Only the coefficients need clearing. The print matrices posted below are read from the
        // device on each query anyway.
        m_flatbedCoeffs.initialized = 0;
        postRange(20344, 20346);
        // The three ranges together cover 20344 to 20352, posted with 20350 to 20352 ahead of
        // 20347 to 20349.
        postRange(20350, 20352);
        postRange(20347, 20349);
        CoPostMessage(CM_PRINT_MATRIX_1);
        CoPostMessage(CM_PRINT_MATRIX_2);
      }
      break;
    case CM_SCAN_S3L_TRANSPARENCY:
      if (xpa()) {
        // Only the record of the film kind in use is cleared and announced.
        if (negative()) {
          m_negCoeffs.initialized = 0;
          postRange(20385, 20393);
          postRange(20295, 20297);
        } else {
          // This also makes the Kodachrome coefficients reload, since they are read under the same
          // flag.
          m_slideCoeffs.initialized = 0;
          postRange(20394, 20411);
          CoPostMessage(CM_SLIDE_MATRIX_1);
          CoPostMessage(CM_SLIDE_MATRIX_3);
          CoPostMessage(CM_SLIDE_MATRIX_2);
          CoPostMessage(CM_SLIDE_MATRIX_4);
        }
      }
      break;
    // Not subscribed by initAttrib; delivered only to an object that a caller
    // subscribed to them.
    case CM_SCAN_DEEP_PIXEL: {
      // Only the low byte of the bus value is kept, so 0x100 counts as off.
      const BYTE state = static_cast<BYTE>(CoGetValue(CM_SCAN_DEEP_PIXEL) & 0xFF);
      // Repeated messages with an unchanged state do nothing, and a device that reported no deep
      // pixel sets never leaves the normal state.
      if (state != m_deepPixelState && m_deepPixelSets) {
        // The state must be stored before the getters below run, because they choose the device
        // call by it.
        m_deepPixelState = state;
        m_flatbedCoeffs.initialized = 0;
        m_adfCoeffs.initialized = 0;
        // The flatbed record is reloaded at once, while the ADF record cleared above waits until
        // it is next asked for.
        getFlatbedColorCoeffs();
        m_sharpFlatbed.initialized = 0;
        getSharpSmoothCoeffs();
        // The matrix is fetched according to the new state when a receiver asks, so posting is all
        // it needs.
        CoPostMessage(CM_PRINT_MATRIX_1);
        CoPostMessage(CM_SHARP_SMOOTH_COEFF_7);
        CoPostMessage(CM_SHARP_SMOOTH_COEFF_6);
        postRange(20458, 20462);
        CoPostMessage(CM_SHARP_SMOOTH_FLAG);
        postRange(20344, 20352);
      }
      break;
    }
    case CM_KODACHROME_ENABLE:
      // Clearing the flag makes the next query read both the normal and the Kodachrome slide
      // coefficients again, and all four slide matrices are announced with them.
      m_slideCoeffs.initialized = 0;
      postRange(20394, 20411);
      CoPostMessage(CM_SLIDE_MATRIX_1);
      CoPostMessage(CM_SLIDE_MATRIX_3);
      CoPostMessage(CM_SLIDE_MATRIX_2);
      CoPostMessage(CM_SLIDE_MATRIX_4);
      break;
    default:
      break;
  }
}
