// CKesta: device services outside the scan sequence: capability getters,
// lamps, feeder and duplex, model strings, NVRAM values, network
// reservation, front panel, events, gamma table and hardware matrix.
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

#include "device/calibration/BornOnDate.h"
#include "device/calibration/CalibrationSeams.h"
#include "device/calibration/ScanAttrib.h"
#include "device/kesta/Kesta.h"
#include "device/kesta/KestaInternal.h"
#include "device/kesta/KestaLog.h"
#include "platform/SystemServices.h"

using namespace vxkesta;

// Converts one wide character at a time, so each must hold a whole code point. Surrogate values
// and anything above 0x10FFFF become U+FFFD, which keeps the output well-formed UTF-16. A null
// pointer gives an empty string.
std::u16string KestaToUTF16(const wchar_t* text) {
  std::u16string out;
  if (!text) return out;
  for (const wchar_t* p = text; *p; ++p) {
    uint32_t c = static_cast<uint32_t>(*p);
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    // Code points beyond the 16-bit range need a surrogate pair. U+1F600 less 0x10000 is 0xF600;
    // its upper bits give 0x3D and its low ten bits 0x200, so the pair is D83D DE00.
    if (c >= 0x10000) {
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

namespace {

// A new zero-terminated wide string of at most `max` characters from an
// 8-bit text field of `width` bytes; null when memory is short.
wchar_t* WidenField(const uint8_t* field, size_t width, size_t max) {
  // One extra element leaves room for the terminator even when the text fills all `max`
  // characters.
  auto* s = static_cast<wchar_t*>(CalibNewPtr((max + 1) * sizeof(wchar_t)));
  if (!s) return nullptr;
  size_t i = 0;
  // The width test comes before the read of field[i], so a field filled to its last byte with no
  // terminating zero is not read past its end.
  for (; i < width && i < max && field[i]; ++i) s[i] = static_cast<wchar_t>(field[i]);
  s[i] = 0;
  return s;
}

// For log output: characters outside ASCII turn into '?', and a null pointer gives an empty
// string, so callers need no check of their own.
std::string Narrow(const wchar_t* w) {
  std::string s;
  for (; w && *w; ++w) s.push_back(*w < 0x80 ? static_cast<char>(*w) : '?');
  return s;
}

}  // namespace

// ---- capability getters -------------------------------------------------------------

HRESULT CKesta::scannerHasColor(BYTE* has) {
  KESTA_TRACE("scannerHasColor");
  if (!has) KESTA_RETURN(KESTA_E_POINTER);
  *has = tavro_get_u32(m_scannerCaps, TAVRO_SC_SCAN_MODES) & 1;
  LogValue("Scanner Has Color = %s", TrueFalse(*has));
  KESTA_RETURN(S_OK);
}

// A paper path value of 1 means scroll-fed; every other value is reported as flatbed.
HRESULT CKesta::getScannerType(SCANNER_TYPE* type) {
  KESTA_TRACE("getScannerType");
  if (!type) KESTA_RETURN(KESTA_E_POINTER);
  const bool scroll = tavro_get_u16(m_scannerCaps, TAVRO_SC_PAPER_PATH) == 1;
  *type = scroll ? SCANNER_SCROLL_FED : SCANNER_FLATBED;
  LogValue(scroll ? "Type = SCROLL FED" : "Type = FLATBED");
  KESTA_RETURN(S_OK);
}

// One answer for the whole device: 1 if the flatbed, the feeder or the XPA has the feature, so a
// caller can't tell from it which source does.
HRESULT CKesta::get6ColorCapable(BYTE* capable) {
  KESTA_TRACE("get6ColorCapable");
  if (!capable) KESTA_RETURN(KESTA_E_POINTER);
  *capable = (m_b6ColorFlatbed || m_b6ColorADF || m_b6ColorXPA) ? 1 : 0;
  LogValue("6 color capable: %s", TrueFalse(*capable));
  KESTA_RETURN(S_OK);
}

HRESULT CKesta::getHWDSCapable(BYTE* capable) {
  KESTA_TRACE("getHWDSCapable");
  if (!capable) KESTA_RETURN(KESTA_E_POINTER);
  *capable = (m_bHWDSFlatbed || m_bHWDSADF || m_bHWDSXPA) ? 1 : 0;
  LogValue("HW D&S capable: %s", TrueFalse(*capable));
  KESTA_RETURN(S_OK);
}

HRESULT CKesta::getDisplayEncoded(BYTE* encoded) {
  KESTA_TRACE("getDisplayEncoded");
  if (!encoded) KESTA_RETURN(KESTA_E_POINTER);
  *encoded = (tavro_get_u32(m_scannerCaps, TAVRO_SC_SCAN_OPTIONS) & TAVRO_OPT_DISPLAY_ENCODED) ? 1 : 0;
  LogValue("Display-encoded samples: %s", TrueFalse(*encoded));
  KESTA_RETURN(S_OK);
}

// Together with getGammaBytesPerEntry this gives the size setGammaTable demands for each channel,
// as both read the same capability fields.
HRESULT CKesta::getGammaEntriesPerChannel(DWORD* v) {
  KESTA_TRACE("getGammaEntriesPerChannel");
  if (!v) KESTA_RETURN(KESTA_E_POINTER);
  *v = tavro_get_u32(m_scannerCaps, TAVRO_SC_GAMMA_ENTRIES);
  LogValue("Gamma Entries Per Channel: %u", *v);
  KESTA_RETURN(S_OK);
}

HRESULT CKesta::getGammaMaxEntryValue(DWORD* v) {
  KESTA_TRACE("getGammaMaxEntryValue");
  if (!v) KESTA_RETURN(KESTA_E_POINTER);
  *v = tavro_get_u32(m_scannerCaps, TAVRO_SC_GAMMA_MAX_VALUE);
  LogValue("Gamma Max Entry Value: %u", *v);
  KESTA_RETURN(S_OK);
}

HRESULT CKesta::getGammaBytesPerEntry(DWORD* v) {
  KESTA_TRACE("getGammaBytesPerEntry");
  if (!v) KESTA_RETURN(KESTA_E_POINTER);
  *v = tavro_get_u16(m_scannerCaps, TAVRO_SC_GAMMA_BYTES);
  LogValue("Gamma Bytes Per Entry: %u", *v);
  KESTA_RETURN(S_OK);
}

// The answer follows the current bit depth, not the device's capabilities: 1 and 8 bits per
// channel need a table, while 16, for instance, does not. setGammaTable uses this same test to
// refuse a table.
HRESULT CKesta::needsGammaTable(BYTE* needs) {
  KESTA_TRACE("needsGammaTable");
  if (!needs) KESTA_RETURN(KESTA_E_POINTER);
  *needs = (m_bitsPerChannel == 1 || m_bitsPerChannel == 8) ? 1 : 0;
  LogValue("Needs Gamma Table = %s", *needs ? "YES" : "NO");
  KESTA_RETURN(S_OK);
}

// Tells whether a feeder is present according to the stored capabilities; no device call is made.
// adfReady is the method that asks the feeder itself.
HRESULT CKesta::adfAvailable(BYTE* available) {
  KESTA_TRACE("adfAvailable");
  if (!available) KESTA_RETURN(KESTA_E_POINTER);
  *available = m_pADF && m_adfCaps[TAVRO_AC_HAS_ADF] ? 1 : 0;
  LogValue("ADF available: %d", *available);
  KESTA_RETURN(S_OK);
}

// Despite the word "ready", this rests on the interface pointer and the stored capability byte,
// with no query to the device.
HRESULT CKesta::xpaReady(BYTE* ready) {
  KESTA_TRACE("xpaReady");
  if (!ready) KESTA_RETURN(KESTA_E_POINTER);
  *ready = m_pIXPA && m_xpaCaps[TAVRO_XC_HAS_XPA] ? 1 : 0;
  LogValue("XPA ready: %d", *ready);
  KESTA_RETURN(S_OK);
}

// With no ADF interface the output is left untouched and the result is still S_OK, so a caller
// should set a default value before the call.
HRESULT CKesta::getADFType(ADFTYPE* type) {
  KESTA_TRACE("getADFType");
  if (!type) KESTA_RETURN(KESTA_E_POINTER);
  if (m_pADF) *type = tavro_get_u16(m_adfCaps, TAVRO_AC_ADF_TYPE);
  KESTA_RETURN(S_OK);
}

HRESULT CKesta::getADFCanDetectEndOfPage(BYTE* can) {
  KESTA_TRACE("getADFCanDetectEndOfPage");
  if (!can) KESTA_RETURN(KESTA_E_POINTER);
  *can = m_pADF ? m_adfCaps[TAVRO_AC_DETECT_END_OF_PAGE] : 0;
  LogValue("Can Detect EOP: %s", TrueFalse(*can));
  KESTA_RETURN(S_OK);
}

// Rotation comes from the second ADF interface's capabilities; a feeder without that interface
// reports 0.
HRESULT CKesta::getADFRotation(LONG* rotation) {
  KESTA_TRACE("getADFRotation");
  if (!rotation) KESTA_RETURN(KESTA_E_POINTER);
  *rotation = m_pADF2 ? tavro_get_u16(m_adf2Caps, TAVRO_A2_ROTATION) : 0;
  LogValue("ADF rotation: %d", *rotation);
  KESTA_RETURN(S_OK);
}

// Bit 0 of the ADF options is the duplex flag. getDuplexSWControlAvailable and getDuplexEnabled
// test the same bit, so the three must stay in step.
HRESULT CKesta::getDuplexAvailable(BYTE* available) {
  KESTA_TRACE("getDuplexAvailable");
  if (!available) KESTA_RETURN(KESTA_E_POINTER);
  *available = tavro_get_u32(m_adfCaps, TAVRO_AC_OPTIONS) & 1;
  LogValue("duplex available: %s", TrueFalse(*available));
  KESTA_RETURN(S_OK);
}

HRESULT CKesta::getDuplexSWControlAvailable(BYTE* available) {
  KESTA_TRACE("getDuplexSWControlAvailable");
  if (!available) KESTA_RETURN(KESTA_E_POINTER);
  const bool duplex = tavro_get_u32(m_adfCaps, TAVRO_AC_OPTIONS) & 1;
  // Hardware duplex rules out software control unless bit 0 of the toggle type is set. With
  // hardware duplex present, toggle type 2 gives no software control, while 1 or 3 allows it.
  const bool hardwareDuplex = m_pADF2 && m_adf2Caps[TAVRO_A2_HW_DUPLEX] &&
                              !(tavro_get_u16(m_adf2Caps, TAVRO_A2_DUPLEX_TOGGLE_TYPE) & 1);
  *available = duplex && !hardwareDuplex ? 1 : 0;
  LogValue("duplex SW control available: %s", TrueFalse(*available));
  KESTA_RETURN(S_OK);
}

// When templates exist, the rotation belongs to the chosen template and an unknown template number
// is an error. Without them the number is ignored and the XPA's single rotation is used, or 0 if
// there is no XPA.
HRESULT CKesta::getXPARotation2(WORD xpaTemplate, LONG* rotation) {
  KESTA_TRACE("getXPARotation2");
  if (!rotation) KESTA_RETURN(KESTA_E_POINTER);
  if (m_pXPATemplate) {
    const uint8_t* t = TemplateRecord(xpaTemplate);
    if (!t) KESTA_RETURN(KESTA_E_INVALIDARG);
    *rotation = tavro_get_u16(t, TAVRO_TC_ROTATION);
  } else {
    *rotation = m_pIXPA ? tavro_get_u16(m_xpaCaps, TAVRO_XC_ROTATION) : 0;
  }
  LogValue("XPA Template = %d, XPA rotation: %d", xpaTemplate, *rotation);
  KESTA_RETURN(S_OK);
}

// Shorthand for template 0; the null check on the output is left to getXPARotation2.
HRESULT CKesta::getXPARotation(LONG* rotation) {
  KESTA_TRACE("getXPARotation");
  KESTA_RETURN(getXPARotation2(0, rotation));
}

// Looks for the mirror flag in the template record first, as getXPARotation2 does for rotation,
// but falls back to the calibration defaults rather than the XPA capabilities.
HRESULT CKesta::getXPAMirror(WORD xpaTemplate, BYTE* mirror) {
  KESTA_TRACE("getXPAMirror");
  if (!mirror) KESTA_RETURN(KESTA_E_POINTER);
  if (m_pXPATemplate) {
    const uint8_t* t = TemplateRecord(xpaTemplate);
    if (!t) KESTA_RETURN(KESTA_E_INVALIDARG);
    *mirror = t[TAVRO_TC_MIRROR];
  } else {
    // The fallback goes through m_pScanAttrib, so calibration has to be set up before this call
    // when there are no templates; otherwise the caller gets KESTA_E_PROGRAMMER.
    if (!CalibrationReady()) KESTA_RETURN(KESTA_E_PROGRAMMER);
    _DEFAULTS d{};
    m_pScanAttrib->GetDefaults(&d);
    *mirror = d.XPAneedsAutoMirror;
  }
  LogValue("XPA Mirror needed: %s", TrueFalse(*mirror));
  KESTA_RETURN(S_OK);
}

HRESULT CKesta::getScanCount(DWORD* count) {
  KESTA_TRACE("getScanCount");
  if (!count) KESTA_RETURN(KESTA_E_POINTER);
  *count = m_scanCount;
  KESTA_RETURN(S_OK);
}

// Both outputs are required, and both are 0 when the device has no event interface, so a caller
// can treat that case as "no events" without a separate check.
HRESULT CKesta::getNotificationEvents(LONG* applicationEvents, LONG* driverEvents) {
  KESTA_TRACE("getNotificationEvents");
  if (!applicationEvents || !driverEvents) KESTA_RETURN(KESTA_E_POINTER);
  *applicationEvents = m_pIEventNotify ? static_cast<LONG>(tavro_get_u32(m_eventCaps, TAVRO_EV_APP_EVENTS)) : 0;
  *driverEvents = m_pIEventNotify ? static_cast<LONG>(tavro_get_u32(m_eventCaps, TAVRO_EV_DRIVER_EVENTS)) : 0;
  KESTA_RETURN(S_OK);
}

// Needs three things: the interface, the capability flag, and a matrix already stored by
// initHWMatrix. Before that call the answer is 0 even on hardware that supports it.
HRESULT CKesta::HWMatrixAvail(BYTE* available) {
  KESTA_TRACE("HWMatrixAvail");
  if (!available) KESTA_RETURN(KESTA_E_POINTER);
  *available = m_pHWMatrix && m_hwMatrixCaps[TAVRO_HM_AVAILABLE] && m_bHWMatrixSet ? 1 : 0;
  LogValue("Matrix Avail: %s", TrueFalse(*available));
  KESTA_RETURN(S_OK);
}

// Reports 0 in every case without consulting the device.
HRESULT CKesta::initHWSharpening(BYTE* out) {
  KESTA_TRACE("initHWSharpening");
  if (!out) KESTA_RETURN(KESTA_E_POINTER);
  *out = 0;
  KESTA_RETURN(S_OK);
}

HRESULT CKesta::getDeEchoFilter(BYTE* out) {
  KESTA_TRACE("getDeEchoFilter");
  if (!out) KESTA_RETURN(KESTA_E_POINTER);
  *out = 0;
  KESTA_RETURN(S_OK);
}

// ---- lamps -------------------------------------------------------------------------------

HRESULT CKesta::lampOn(BYTE bXPA) {
  KESTA_TRACE("lampOn");
  if (bXPA && !m_pIXPA) KESTA_RETURN(KESTA_E_INVALIDARG);
  BYTE lit = 0;
  // The status query takes and releases its own lock before the one below is taken. It can itself
  // send a lamp-on command while m_currentLamp is still LAMP_NONE.
  HRESULT r = getLampStatus(&lit, bXPA);
  if (r < 0) KESTA_RETURN(r);
  if (!lit) {
    CTavroLock lock(this, kLockTimeoutMs);
    if (!lock.Locked()) KESTA_RETURN(mapTavroError(lock.Result(), lock.Status()));
    int32_t hr = bXPA ? TAVRO_CALL0(m_pIXPA, TavroXPAVtbl, XPALampOn) : TAVRO_CALL0(m_pIScanner, TavroScannerVtbl, LampOn);
    if (hr < 0) KESTA_RETURN(mapTavroError(hr, m_dwErrorCode));
    // Recorded only after the device accepted the command; from here on getLampStatus can go by
    // this value instead of working out which lamp is active.
    m_currentLamp = bXPA ? LAMP_XPA : LAMP_FLATBED;
    // If the tick counter happens to read exactly 0, 1 is stored instead, so a real start time
    // can't be mistaken for "nothing pending".
    DWORD now = vxplat::TickCount();
    m_lampOnTime = now ? now : 1;  // 0 means no warm-up pending
  }
  KESTA_RETURN(S_OK);
}

// Answers for one lamp at a time. With m_currentLamp known, a question about the other lamp gives
// 0 without a device query. With LAMP_NONE it must find out which lamp is lit, trying IXPA2, then
// the CurrentLampOn property, then an assumption. A query in that state may also switch a lamp on,
// so this is not a plain read.
HRESULT CKesta::getLampStatus(BYTE* lit, BYTE bXPA) {
  KESTA_TRACE("getLampStatus");
  if (!lit) KESTA_RETURN(KESTA_E_POINTER);
  if (!m_pIScanner) KESTA_RETURN(KESTA_E_PROGRAMMER);
  CTavroLock lock(this, kLockTimeoutMs);
  if (!lock.Locked()) KESTA_RETURN(mapTavroError(lock.Result(), lock.Status()));
  LogValue("getLampStatus: bXPA = %d", bXPA);
  if (m_pLog) m_pLog->LogType(m_currentLamp, LOG_DETAIL_DEVICE);
  int32_t hr = 0;
  // Writes straight into the caller's byte, which is why the output is cleared before any branch
  // runs.
  auto scannerLamp = [&] { return TAVRO_CALL(m_pIScanner, TavroScannerVtbl, GetLampStatus, lit); };
  auto failed = [&](int32_t r) { return r < 0; };
  *lit = 0;
  // No lamp has been recorded yet. `decided` stays false if neither interface could answer, and
  // the last block below then picks a fallback.
  if (m_currentLamp == LAMP_NONE) {
    bool decided = false;
    if (m_pIXPA2) {
      LogValue("getLampStatus: uxing IXPA2::GetXPALampStatus()");
      BYTE xpaLit = 0;
      hr = TAVRO_CALL(m_pIXPA2, TavroXPA2Vtbl, GetXPALampStatus, &xpaLit);
      if (failed(hr)) KESTA_RETURN(mapTavroError(hr, m_dwErrorCode));
      decided = true;
      // A lit XPA lamp answers both questions: a caller asking about the XPA gets 1, and one
      // asking about the flatbed keeps the 0 set above.
      if (xpaLit) {
        if (bXPA) {
          *lit = 1;
          LogValue("getLampStatus: calling redundant XPALampOn() to force lamp on");
          if (m_pIXPA) hr = TAVRO_CALL0(m_pIXPA, TavroXPAVtbl, XPALampOn);
        }
      } else if (!bXPA) {
        LogValue("getLampStatus: XPA lamp off, uxing IScanner::GetLampStatus() and forxing LampOn()");
        // The status is read before LampOn is sent, so the reported value is the state before the
        // forced switch. lampOn may therefore still see 0 and send its own LampOn.
        hr = scannerLamp();
        if (!failed(hr)) hr = TAVRO_CALL0(m_pIScanner, TavroScannerVtbl, LampOn);
      }
    } else if (m_pIHWProperty) {
      LogValue("getLampStatus: no XPA2 interface, reverting to IHWProperty");
      int32_t which = 0;
      // The property result is kept apart from hr, so a device that lacks this property falls
      // through to the assumption below instead of failing the call.
      int32_t pr = TAVRO_CALL(m_pIHWProperty, TavroHWPropertyVtbl, GetNumber, L"CurrentLampOn", &which);
      if (pr >= 0) {
        decided = true;
        // The property reads 2 for the XPA lamp and 1 for the flatbed lamp. A value that doesn't
        // match the lamp asked about leaves the output at 0 and still counts as decided.
        if (bXPA && which == 2) {
          *lit = 1;
          LogValue("getLampStatus: IHWProperty lamps match, forcing XPALampOn()");
          if (m_pIXPA) hr = TAVRO_CALL0(m_pIXPA, TavroXPAVtbl, XPALampOn);
        } else if (!bXPA && which == 1) {
          *lit = 1;
          LogValue("getLampStatus: IHWProperty lamps match, forcing LampOn()");
          hr = TAVRO_CALL0(m_pIScanner, TavroScannerVtbl, LampOn);
        }
      }
    }
    if (!decided) {
      if (bXPA) {
        LogValue("getLampStatus: using XPA, but cannot tell default lamp, therefore assume XPA lamp is off");
        *lit = 0;
      } else {
        LogValue("getLampStatus: cannot detect current lamp state, assume check is for FB lamp");
        hr = scannerLamp();
      }
    }
  } else if (bXPA) {
    // Without IXPA2 the general scanner status is used, which is acceptable here because the XPA
    // lamp is already known to be the current one.
    if (m_currentLamp == LAMP_XPA)
      hr = m_pIXPA2 ? TAVRO_CALL(m_pIXPA2, TavroXPA2Vtbl, GetXPALampStatus, lit) : scannerLamp();
  } else if (m_currentLamp != LAMP_XPA) {
    LogValue("getLampStatus: uxing IScanner::GetLampStatus()");
    hr = scannerLamp();
  }
  if (failed(hr)) KESTA_RETURN(mapTavroError(hr, m_dwErrorCode));
  LogValue("Lamp On: %d", *lit);
  KESTA_RETURN(S_OK);
}

// A device without the timeout interface succeeds with nothing done, even for an unknown state,
// because that check comes before the state is examined.
HRESULT CKesta::setLampTimeout(LAMP_STATE state) {
  KESTA_TRACE("setLampTimeout");
  if (!m_pLampTimeout) KESTA_RETURN(S_OK);
  DWORD value;
  switch (state) {
    case LAMP_STATE_0: value = 1; break;
    case LAMP_STATE_1: value = 13; break;
    case LAMP_STATE_2: value = 60; break;
    default: KESTA_RETURN(KESTA_E_INVALIDARG);
  }
  CTavroLock lock(this, kLockTimeoutMs);
  if (!lock.Locked()) KESTA_RETURN(mapTavroError(lock.Result(), lock.Status()));
  int32_t hr = TAVRO_CALL(m_pLampTimeout, TavroLampTimeoutVtbl, Set, value);
  if (hr < 0) KESTA_RETURN(mapTavroError(hr, m_dwErrorCode));
  LogValue("Lamp Timeout: %u", value);
  KESTA_RETURN(S_OK);
}

// ---- feeder ----------------------------------------------------------------------------

HRESULT CKesta::adfReady(BYTE* ready) {
  KESTA_TRACE("adfReady");
  if (!ready) KESTA_RETURN(KESTA_E_POINTER);
  *ready = 0;
  if (m_pADF && m_adfCaps[TAVRO_AC_HAS_ADF]) {
    CTavroLock lock(this, kLockTimeoutMs);
    if (!lock.Locked()) KESTA_RETURN(mapTavroError(lock.Result(), lock.Status()));
    int32_t hr = TAVRO_CALL(m_pADF, TavroADFVtbl, Ready, ready);
    if (hr < 0) KESTA_RETURN(mapTavroError(hr, m_dwErrorCode));
  }
  LogValue("ADF ready: %d", *ready);
  KESTA_RETURN(S_OK);
}

// Ends a running feeder job, then gives back a scanner lock that this method did not take itself.
// With no job started it does nothing, so repeated calls don't unlock twice.
HRESULT CKesta::adfAbortStack() {
  KESTA_TRACE("adfAbortStack");
  if (m_bADFJobStarted) {
    int32_t hr = m_pADF ? TAVRO_CALL0(m_pADF, TavroADFVtbl, EndUse) : 0;
    if (hr < 0) KESTA_RETURN(mapTavroError(hr, m_dwErrorCode));
    hr = UnlockScannerCall(&m_dwErrorCode);
    if (hr < 0) KESTA_RETURN(mapTavroError(hr, m_dwErrorCode));
    // Cleared only after both steps succeeded; if either fails, the job still counts as started
    // and a later call runs the sequence again.
    m_bADFJobStarted = 0;
  }
  KESTA_RETURN(S_OK);
}

HRESULT CKesta::getDuplexEnabled(BYTE* enabled) {
  KESTA_TRACE("getDuplexEnabled");
  if (!enabled) KESTA_RETURN(KESTA_E_POINTER);
  // During a job the stored value wins over the device and the scan properties, so the answer
  // doesn't shift with a toggle or property change partway through the stack.
  if (m_bADFJobStarted) {
    *enabled = m_bDuplexEnabled;
  } else if (!(tavro_get_u32(m_adfCaps, TAVRO_AC_OPTIONS) & 1)) {
    *enabled = 0;
  } else if (m_pADF2 && m_adf2Caps[TAVRO_A2_HW_DUPLEX] && (tavro_get_u16(m_adf2Caps, TAVRO_A2_DUPLEX_TOGGLE_TYPE) & 2)) {
    CTavroLock lock(this, kLockTimeoutMs);
    if (!lock.Locked()) KESTA_RETURN(mapTavroError(lock.Result(), lock.Status()));
    int32_t hr = TAVRO_CALL(m_pADF2, TavroADF2Vtbl, DuplexEnabled, enabled);
    if (hr < 0) KESTA_RETURN(mapTavroError(hr, m_dwErrorCode));
  } else {
    *enabled = m_scanProps.duplex;
  }
  LogValue("duplex enabled: %s", TrueFalse(*enabled));
  KESTA_RETURN(S_OK);
}

// ---- strings and NVRAM ---------------------------------------------------------------------

HRESULT CKesta::getScannerModelNumber(wchar_t** model) {
  KESTA_TRACE("getScannerModelNumber");
  if (!model) KESTA_RETURN(KESTA_E_POINTER);
  *model = WidenField(m_scannerCaps + TAVRO_SC_MODEL_NUMBER, 16, 15);
  KESTA_RETURN(*model ? S_OK : KESTA_E_FAIL);
}

HRESULT CKesta::getXPAModelNumber(wchar_t** model) {
  KESTA_TRACE("getXPAModelNumber");
  if (!model) KESTA_RETURN(KESTA_E_POINTER);
  *model = WidenField(m_xpaCaps + TAVRO_XC_MODEL_NUMBER, 17, 15);
  if (!*model) KESTA_RETURN(KESTA_E_FAIL);
  LogValue("XPA Model: %s", Narrow(*model).c_str());
  KESTA_RETURN(S_OK);
}

// Returns a new string in both outcomes: the device's own text, or a fixed placeholder when the
// property is absent or can't be read. A lock failure is different and is returned as an error
// with a null output.
HRESULT CKesta::getFirmwareVersion(wchar_t** version) {
  KESTA_TRACE("getFirmwareVersion");
  if (!version) KESTA_RETURN(KESTA_E_POINTER);
  *version = nullptr;
  // Starting from a failure code sends a device without the property interface down the
  // placeholder path.
  int32_t hr = TAVRO_E_FAIL;
  wchar_t* got = nullptr;
  if (m_pIHWProperty) {
    CTavroLock lock(this, kLockTimeoutMs);
    if (!lock.Locked()) {
      LogValue("getFirmwareVersion: TavroLock failed m_dwErrorCode %u", lock.Status());
      KESTA_RETURN(mapTavroError(lock.Result(), lock.Status()));
    }
    hr = TAVRO_CALL(m_pIHWProperty, TavroHWPropertyVtbl, GetString, L"Firmware Version", &got);
  }
  if (hr >= 0 && got) {
    // The driver's string is released with free, so it is copied into CalibNewPtr memory first.
    // The caller then gets the same kind of allocation from the real and the placeholder path.
    size_t n = std::wcslen(got);
    *version = static_cast<wchar_t*>(CalibNewPtr((n + 1) * sizeof(wchar_t)));
    if (*version) std::wmemcpy(*version, got, n + 1);
    std::free(got);
    if (!*version) KESTA_RETURN(KESTA_E_OUTOFMEMORY);
  } else {
    // A failing call may still have handed back a string; free accepts null, so no test is needed.
    std::free(got);
    LogValue("initDriver: GetHWPropString make up firmware version %x", static_cast<DWORD>(hr));
    static const wchar_t kMadeUp[] = L"1.0.na";
    *version = static_cast<wchar_t*>(CalibNewPtr(sizeof kMadeUp));
    if (!*version) KESTA_RETURN(KESTA_E_OUTOFMEMORY);
    std::wmemcpy(*version, kMadeUp, sizeof kMadeUp / sizeof kMadeUp[0]);
  }
  LogValue("Firmware Version: %s", Narrow(*version).c_str());
  KESTA_RETURN(S_OK);
}

HRESULT CKesta::getBornOnDate(DWORD* date) {
  KESTA_TRACE("getBornOnDate");
  if (!date) KESTA_RETURN(KESTA_E_POINTER);
  if (!m_pBornOnDate) KESTA_RETURN(KESTA_E_FAIL);
  CTavroLock lock(this, kLockTimeoutMs);
  if (!lock.Locked()) KESTA_RETURN(mapTavroError(lock.Result(), lock.Status()));
  // Read into a local so that the caller's value stays unchanged when the read fails.
  DWORD value = 0;
  if (!m_pBornOnDate->GetBornOnDate(value)) KESTA_RETURN(KESTA_E_FAIL);
  *date = value;
  KESTA_RETURN(S_OK);
}

// ---- network reservation ------------------------------------------------------------------------

HRESULT CKesta::getNetworkState(NETWORK_STATES* state) {
  KESTA_TRACE("getNetworkState");
  if (!state) KESTA_RETURN(KESTA_E_POINTER);
  *state = NETWORK_SCAN_READY;
  if (!m_pReserveIntf) {
    if (m_pLog) m_pLog->LogString(LOG_DETAIL_8, "CZQScan::getNetworkState !m_pReserveIntf");
    KESTA_RETURN(S_OK);
  }
  *state = NETWORK_SCAN_WAITING;
  int32_t hr = 0;
  // The flag keeps lock and reservation to one each, however often the state is polled; a second
  // lock would have no matching unlock.
  if (!m_bReserved) {
    hr = LockScanner(&m_dwErrorCode);
    if (hr < 0) {
      *state = NETWORK_ERROR;
      KESTA_RETURN(mapTavroError(hr, m_dwErrorCode));
    }
    hr = TAVRO_CALL(m_pReserveIntf, TavroJobReserveVtbl, JobReserveHW, 0u);
    if (hr < 0) {
      // The lock just taken must be undone because m_bReserved is still 0 and no later call would
      // release it. The unlock writes its status to a throwaway variable, so the reservation's own
      // error is what gets mapped.
      DWORD status = m_dwErrorCode, ignored = 0;
      UnlockScannerCall(&ignored);
      *state = NETWORK_ERROR;
      KESTA_RETURN(mapTavroError(hr, status));
    }
    m_bReserved = 1;
    LogValue("getNetworkState: Called JobReserveHW m_bReserved %d", m_bReserved);
  } else {
    LogValue("getNetworkState: did not Call JobReserveHW m_bReserved %d", m_bReserved);
  }
  DWORD urs = 0;
  hr = TAVRO_CALL(m_pReserveIntf, TavroJobReserveVtbl, GetUserReadyState, &urs);
  if (hr < 0) {
    *state = NETWORK_ERROR;
    KESTA_RETURN(mapTavroError(hr, m_dwErrorCode));
  }
  switch (urs) {
    case 2:
      *state = NETWORK_SCAN_WAITING;
      LogValue("gtNetworkState: (from driver) NETWORK_SCAN_WAITING");
      break;
    case 3:
      *state = NETWORK_SCAN_READY;
      LogValue("gtNetworkState: (from driver) NETWORK_SCAN_READY");
      break;
    case 1: {
      *state = NETWORK_CANCEL;
      LogValue("gtNetworkState: (from driver) NETWORK_CANCEL");
      // Cancel ends the reservation: release the hardware first, then the lock taken on the first
      // poll. The flag is cleared even if a step fails, so the next poll starts with a fresh
      // reservation.
      hr = TAVRO_CALL0(m_pReserveIntf, TavroJobReserveVtbl, JobReleaseHW);
      // Saved before the unlock, which overwrites m_dwErrorCode; the release error takes
      // precedence over an unlock error.
      DWORD status = m_dwErrorCode;
      m_bReserved = 0;
      int32_t u = UnlockScannerCall(&m_dwErrorCode);
      if (hr >= 0 && u < 0) {
        hr = u;
        status = m_dwErrorCode;
      }
      if (hr < 0) {
        *state = NETWORK_ERROR;
        KESTA_RETURN(mapTavroError(hr, status));
      }
      break;
    }
    default:
      *state = NETWORK_ERROR;
      LogValue("gtNetworkState: unknown URS %u, returning NETWORK_ERROR", urs);
      break;
  }
  KESTA_RETURN(S_OK);
}

// Passes the application's decision to the device and does nothing unless getNetworkState has made
// a reservation. READY keeps the reservation, CANCEL gives it up, and other states are accepted
// without action.
HRESULT CKesta::putNetworkState(NETWORK_STATES state) {
  KESTA_TRACE("putNetworkState");
  if (!m_bReserved || !m_pReserveIntf) KESTA_RETURN(S_OK);
  if (state == NETWORK_SCAN_READY) {
    LogValue("putNetworkState: SetUserReadyToScanState T_URS_START");
    int32_t hr = TAVRO_CALL(m_pReserveIntf, TavroJobReserveVtbl, SetUserReadyToScanState, 3u);
    // A failure with a zero status is let through as success; only one that comes with a nonzero
    // device status is reported.
    if (hr < 0 && m_dwErrorCode != 0) KESTA_RETURN(mapTavroError(hr, m_dwErrorCode));
  } else if (state == NETWORK_CANCEL) {
    LONG failHr = 0;
    DWORD failStatus = 0;
    // Keeps the first failure together with its status, since the following calls may overwrite
    // m_dwErrorCode. All three cancel steps run regardless, so an early failure doesn't leave the
    // scanner locked.
    auto note = [&](int32_t r) {
      if (r < 0 && failHr == 0) {
        failHr = r;
        failStatus = m_dwErrorCode;
      }
    };
    note(TAVRO_CALL(m_pReserveIntf, TavroJobReserveVtbl, SetUserReadyToScanState, 1u));
    note(TAVRO_CALL0(m_pReserveIntf, TavroJobReserveVtbl, JobReleaseHW));
    note(UnlockScannerCall(&m_dwErrorCode));
    m_bReserved = 0;
    if (failHr < 0) KESTA_RETURN(mapTavroError(failHr, failStatus));
  }
  KESTA_RETURN(S_OK);
}

// ---- front panel, events, gamma, matrix -----------------------------------------------------

HRESULT CKesta::setLCDScanToString(wchar_t* text) {
  KESTA_TRACE("setLCDScanToString");
  if (!m_pFrontPanel) KESTA_RETURN(KESTA_E_NOT_IMPLEMENTED);
  if (!(tavro_get_u32(m_frontPanelCaps, TAVRO_FP_CAPABILITIES) & 1)) KESTA_RETURN(KESTA_E_INVALIDARG);
  if (!text) KESTA_RETURN(KESTA_E_POINTER);
  // The panel takes UTF-16 code units: 2 bytes a unit and the terminating zero.
  std::u16string units = KestaToUTF16(text);
  // Counted in code units, not characters: "Hi" takes 6 bytes, while one character outside the
  // 16-bit range takes two units and also comes to 6 with the terminator.
  const size_t bytes = 2 * units.size() + 2;
  // Held in wide-character storage so the pointer handed over keeps the
  // interface's alignment; the units are packed from its first byte.
  std::wstring storage((bytes + sizeof(wchar_t) - 1) / sizeof(wchar_t), L'\0');
  // The copy includes the terminating zero that c_str() guarantees. Rounding up gives enough room:
  // 6 bytes with a 4-byte wchar_t need (6 + 3) / 4 = 2 elements, or 8 bytes.
  std::memcpy(storage.data(), units.c_str(), bytes);
  int32_t hr = TAVRO_CALL(m_pFrontPanel, TavroFrontPanelVtbl, SetText, 1u, storage.c_str(), static_cast<DWORD>(bytes));
  KESTA_RETURN(hr < 0 ? mapTavroError(hr, m_dwErrorCode) : S_OK);
}

// The driver's result is handed back as it is, without mapTavroError, so callers see driver codes
// here and in unsubscribeDriverEvents. Only lock failures are mapped.
HRESULT CKesta::subscribeDriverEvents(LONG mask, void* sink) {
  KESTA_TRACE("subscribeDriverEvents");
  if (!sink) KESTA_RETURN(KESTA_E_POINTER);
  if (!m_pIEventNotify) KESTA_RETURN(KESTA_E_NOT_IMPLEMENTED);
  CTavroLock lock(this, kLockTimeoutMs);
  if (!lock.Locked()) KESTA_RETURN(mapTavroError(lock.Result(), lock.Status()));
  KESTA_RETURN(TAVRO_CALL(m_pIEventNotify, TavroEventNotifyVtbl, Subscribe, sink, static_cast<DWORD>(mask)));
}

HRESULT CKesta::unsubscribeDriverEvents(LONG mask) {
  KESTA_TRACE("unsubscribeDriverEvents");
  if (!m_pIEventNotify) KESTA_RETURN(KESTA_E_NOT_IMPLEMENTED);
  CTavroLock lock(this, kLockTimeoutMs);
  if (!lock.Locked()) KESTA_RETURN(mapTavroError(lock.Result(), lock.Status()));
  KESTA_RETURN(TAVRO_CALL(m_pIEventNotify, TavroEventNotifyVtbl, Unsubscribe, static_cast<DWORD>(mask)));
}

// `size` is the byte count of one channel's table, not of all three. It has to equal bytes per
// entry times entries exactly: 2 bytes and 1024 entries require 2048.
HRESULT CKesta::setGammaTable(DWORD size, BYTE* red, BYTE* green, BYTE* blue) {
  KESTA_TRACE("setGammaTable");
  // The product is formed in 64 bits. In 32 bits, 2 bytes times 0x80000000 entries would wrap to 0
  // and wrongly match a size of 0.
  const uint64_t expected = uint64_t{tavro_get_u16(m_scannerCaps, TAVRO_SC_GAMMA_BYTES)} *
                            tavro_get_u32(m_scannerCaps, TAVRO_SC_GAMMA_ENTRIES);
  if (size != expected) KESTA_RETURN(KESTA_E_INVALIDARG);
  if (!red || !green || !blue) KESTA_RETURN(KESTA_E_POINTER);
  // A table at a bit depth that doesn't use one counts as a calling error, so the bit depth must
  // be set before this call.
  BYTE needs = 0;
  needsGammaTable(&needs);
  if (!needs) KESTA_RETURN(KESTA_E_PROGRAMMER);
  if (!m_pIScanner) KESTA_RETURN(KESTA_E_PROGRAMMER);
  CTavroLock lock(this, kLockTimeoutMs);
  if (!lock.Locked()) KESTA_RETURN(mapTavroError(lock.Result(), lock.Status()));
  int32_t hr = TAVRO_CALL(m_pIScanner, TavroScannerVtbl, SetGamma, size, red, green, blue);
  KESTA_RETURN(hr < 0 ? mapTavroError(hr, m_dwErrorCode) : S_OK);
}

// Only stores the matrix; setRGBMatrix sends it later. The values are copied, so the caller may
// reuse its array, which must hold at least as many doubles as m_hwMatrix.
HRESULT CKesta::initHWMatrix(double* nine) {
  KESTA_TRACE("initHWMatrix");
  if (!nine) KESTA_RETURN(KESTA_E_POINTER);
  std::memcpy(m_hwMatrix, nine, sizeof m_hwMatrix);
  m_bHWMatrixSet = 1;
  KESTA_RETURN(S_OK);
}

// Without hardware support or a stored matrix this succeeds and sends nothing, so it can be called
// without checking HWMatrixAvail first.
HRESULT CKesta::setRGBMatrix() {
  KESTA_TRACE("setRGBMatrix");
  BYTE available = 0;
  HWMatrixAvail(&available);
  if (!available) KESTA_RETURN(S_OK);
  int32_t hr = TAVRO_CALL(m_pHWMatrix, TavroHWMatrixVtbl, SetMatrix, m_hwMatrix);
  KESTA_RETURN(hr < 0 ? mapTavroError(hr, m_dwErrorCode) : S_OK);
}
