// CKesta: construction, error mapping, driver initialisation and close, and
// the parts of a scan the device services need (scan properties,
// compression type, lock state).
#include "device/kesta/Kesta.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "device/calibration/BornOnDate.h"
#include "device/calibration/ScanAttrib.h"
#include "device/kesta/KestaInternal.h"
#include "device/kesta/KestaLog.h"
#include "device/kesta/ScanThread.h"
#include "platform/SystemServices.h"

using namespace vxkesta;

// ---- the scan parameter record on the wire ----------------------------------

void SCANNER_PARAMETERS::ToBytes(uint8_t out[TAVRO_SCANNER_PARAMETERS_SIZE]) const {
  // Must come before the puts: a byte that no field below covers goes out as zero instead of
  // whatever the caller's buffer held.
  std::memset(out, 0, TAVRO_SCANNER_PARAMETERS_SIZE);
  // Fields are placed one by one at their offsets, so the padding and member order of the C++
  // struct do not matter. The width of each put is part of the format: BitsPerChannel takes one
  // byte, the resolutions two, the pixel values four.
  tavro_put_u32(out, TAVRO_SP_PIXEL_LEFT, PixelLeft);
  tavro_put_u32(out, TAVRO_SP_PIXEL_TOP, PixelTop);
  tavro_put_u32(out, TAVRO_SP_PIXEL_WIDTH, PixelWidth);
  tavro_put_u32(out, TAVRO_SP_PIXEL_LENGTH, PixelLength);
  tavro_put_u32(out, TAVRO_SP_SCAN_MODE, ScanMode);
  tavro_put_u32(out, TAVRO_SP_SCAN_OPTIONS, ScanOptions);
  tavro_put_u8(out, TAVRO_SP_BITS_PER_CHANNEL, BitsPerChannel);
  tavro_put_u16(out, TAVRO_SP_RES_X, XResolution);
  tavro_put_u16(out, TAVRO_SP_RES_Y, YResolution);
  tavro_put_u16(out, TAVRO_SP_GREY_CHANNEL, GreyChannel);
  tavro_put_u16(out, TAVRO_SP_SCAN_METHOD, ScanMethod);
  tavro_put_u32(out, TAVRO_SP_BW_THRESHOLD, BWThreshold);
  tavro_put_u32(out, TAVRO_SP_FEED_EDGE, FeedEdge);
}

// The mirror of ToBytes, with the same offsets and widths. A field added to one must be added to
// the other, or it is lost in a round trip; bytes outside the listed fields are ignored.
SCANNER_PARAMETERS SCANNER_PARAMETERS::FromBytes(const uint8_t in[TAVRO_SCANNER_PARAMETERS_SIZE]) {
  SCANNER_PARAMETERS p;
  p.PixelLeft = tavro_get_u32(in, TAVRO_SP_PIXEL_LEFT);
  p.PixelTop = tavro_get_u32(in, TAVRO_SP_PIXEL_TOP);
  p.PixelWidth = tavro_get_u32(in, TAVRO_SP_PIXEL_WIDTH);
  p.PixelLength = tavro_get_u32(in, TAVRO_SP_PIXEL_LENGTH);
  p.ScanMode = tavro_get_u32(in, TAVRO_SP_SCAN_MODE);
  p.ScanOptions = tavro_get_u32(in, TAVRO_SP_SCAN_OPTIONS);
  p.BitsPerChannel = tavro_get_u8(in, TAVRO_SP_BITS_PER_CHANNEL);
  p.XResolution = tavro_get_u16(in, TAVRO_SP_RES_X);
  p.YResolution = tavro_get_u16(in, TAVRO_SP_RES_Y);
  p.GreyChannel = tavro_get_u16(in, TAVRO_SP_GREY_CHANNEL);
  p.ScanMethod = tavro_get_u16(in, TAVRO_SP_SCAN_METHOD);
  p.BWThreshold = tavro_get_u32(in, TAVRO_SP_BW_THRESHOLD);
  p.FeedEdge = tavro_get_u32(in, TAVRO_SP_FEED_EDGE);
  return p;
}

// ---- construction --------------------------------------------------------------

CKesta::CKesta() {
  // Comes first so that a query made before initDriver finds zeroed records, not random bytes.
  ResetState();
  // A failed allocation leaves the log null and the object usable, which is why the logging code
  // tests m_pLog before using it.
  m_pLog = new (std::nothrow) CKestaLog();
  m_scanThread = std::make_unique<ScanThreadMac>();
  m_scanThread->SetLog(m_pLog);
}

// Releases memory but makes no Tavro call of its own; closing the device handle is the work of
// closeDriver. Objects that were never created are null, and deleting null does nothing.
CKesta::~CKesta() {
  m_scanThread.reset();  // the reader task ends (or is left to end) before the log goes
  // Goes before m_pNVRAMAccess, because it was built with a pointer to that object.
  delete m_pBornOnDate;
  delete m_pNVRAMAccess;
  delete m_pScanAttrib;
  delete[] m_templates;
  delete m_pLog;
}

// Clears the records and sets the starting values, but leaves interface pointers, the template
// array and the lock and job flags alone. Calling it on an open driver would therefore not be a
// full reset.
void CKesta::ResetState() {
  std::memset(m_scannerCaps, 0, sizeof m_scannerCaps);
  std::memset(m_adfCaps, 0, sizeof m_adfCaps);
  std::memset(m_adf2Caps, 0, sizeof m_adf2Caps);
  std::memset(m_adfStatusCaps, 0, sizeof m_adfStatusCaps);
  std::memset(m_xpaCaps, 0, sizeof m_xpaCaps);
  std::memset(m_templateHeader, 0, sizeof m_templateHeader);
  std::memset(m_nvramCaps, 0, sizeof m_nvramCaps);
  std::memset(m_compressionCaps, 0, sizeof m_compressionCaps);
  std::memset(m_frontPanelCaps, 0, sizeof m_frontPanelCaps);
  std::memset(m_hwMatrixCaps, 0, sizeof m_hwMatrixCaps);
  std::memset(m_spfInfo, 0, sizeof m_spfInfo);
  std::memset(m_eventCaps, 0, sizeof m_eventCaps);
  std::memset(m_bufferInfo, 0, sizeof m_bufferInfo);
  std::memset(m_resCCD, 0, sizeof m_resCCD);
  std::memset(m_resolution, 0, sizeof m_resolution);
  std::memset(&m_scanProps, 0, sizeof m_scanProps);
  std::memset(&m_geom, 0, sizeof m_geom);
  std::memset(m_hwMatrix, 0, sizeof m_hwMatrix);
  std::memset(&m_errorInfo, 0, sizeof m_errorInfo);
  std::memset(&m_devInfo, 0, sizeof m_devInfo);
  // Assigned from a fresh object rather than cleared with memset, so that any default member
  // values of the struct apply.
  m_scanParams = SCANNER_PARAMETERS{};
  m_bitsPerChannel = 8;
  // Holds until RunInitSteps reads the device's default type, and stays if there is no compression
  // interface.
  m_compressionType = COMPRESS_NONE;
}

// Tests the level before formatting, so a disabled log costs no formatting work. Text beyond 1023
// characters is cut by vsnprintf, which still writes the terminator.
void CKesta::LogValue(const char* format, ...) {
  if (!m_pLog || !m_pLog->IsEnabled(kValueLevel)) return;
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  m_pLog->LogString(kValueLevel, text);
}

// Works as LogValue does, but at the error level.
void CKesta::LogError(const char* format, ...) {
  if (!m_pLog || !m_pLog->IsEnabled(kErrorLevel)) return;
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  m_pLog->LogString(kErrorLevel, text);
}

// XPA wins when both flags are set: (1, 1) gives an XPA method, not the ADF. Positive or negative
// comes from the last accepted scan properties; before any were accepted the zeroed record gives
// positive.
int CKesta::SourceOf(BYTE bXPA, BYTE bADF) const {
  if (bXPA) return m_scanProps.photoNegative ? TAVRO_METHOD_XPA_NEGATIVE : TAVRO_METHOD_XPA_POSITIVE;
  if (bADF) return TAVRO_METHOD_ADF;
  return TAVRO_METHOD_FLATBED;
}

// The records lie end to end, so index 2 starts at twice the record size. With three templates, 0
// to 2 are valid and 3 gives null. The pointer is into m_templates and dies when a new
// initialisation reads the templates again.
const uint8_t* CKesta::TemplateRecord(WORD index) const {
  if (!m_templates || index >= m_templateCount) return nullptr;
  return m_templates + static_cast<size_t>(index) * TAVRO_TEMPLATE_CAPS_SIZE;
}

// Fills status on the paths that make no call too, so the caller can pass result and status
// straight to mapTavroError.
HRESULT CKesta::LockScanner(DWORD* status) {
  if (!m_pIScanner) {
    *status = TAVRO_STATUS_NOT_READY;
    return TAVRO_E_FAIL;
  }
  auto* v = Vt<TavroScannerVtbl>(m_pIScanner);
  // An entry in the bundle's function table may be null; NoSlot then supplies the result and
  // status in place of the call.
  if (!v->Lock) return NoSlot(status);
  return v->Lock(m_pIScanner, m_handle, 0, kLockTimeoutMs, status);
}

// Takes the status pointer from the caller, so a caller chooses whether m_dwErrorCode is
// overwritten. closeDriver and unlockScanner pass m_dwErrorCode, the lock's destructor a local.
HRESULT CKesta::UnlockScannerCall(DWORD* status) {
  if (!m_pIScanner) {
    *status = TAVRO_STATUS_NOT_READY;
    return TAVRO_E_FAIL;
  }
  auto* v = Vt<TavroScannerVtbl>(m_pIScanner);
  if (!v->Unlock) return NoSlot(status);
  return v->Unlock(m_pIScanner, m_handle, status);
}

// A constructor cannot return the result, so callers must test Locked() and map Result() and
// Status() themselves before touching the device.
CTavroLock::CTavroLock(CKesta* kesta, DWORD timeoutMs) : m_kesta(kesta) {
  (void)timeoutMs;  // the bundle call takes CKesta::kLockTimeoutMs
  m_result = kesta->LockScanner(&m_status);
  kesta->m_dwErrorCode = m_status;
  m_locked = m_result >= 0;
}

// Unlocks only what was locked. The status goes to a local, so that unlocking at the end of a
// scope does not replace the m_dwErrorCode left by the work done under the lock.
CTavroLock::~CTavroLock() {
  if (!m_locked) return;
  DWORD status = 0;
  m_kesta->UnlockScannerCall(&status);
}

// ---- errors -------------------------------------------------------------------------

HRESULT CKesta::mapTavroError(LONG hr, DWORD status) {
  // Keeps the raw pair for getTavroErrorInfo. Each mapping replaces the one before, so with
  // several failures the one mapped last is the one reported.
  m_errorInfo.bInitialized = 1;
  m_errorInfo.hr = hr;
  m_errorInfo.dwErrorCode = status;
  // The codes are compared as unsigned: 0x8004000A held in a signed LONG is -2147221494, and the
  // range tests below would not work on it.
  const DWORD uhr = static_cast<DWORD>(hr);
  HRESULT result = KESTA_E_UNKNOWN;
  switch (status) {
    // A negative result with status 0 has no cause to map, so it becomes the unknown error rather
    // than success.
    case 0: result = hr >= 0 ? S_OK : KESTA_E_UNKNOWN; break;
    case 1: case 2: case 4: case 6: case 14: result = KESTA_E_PROGRAMMER; break;
    // The status alone is not enough here. Both ends of the range count: 0x8004000C asks for
    // rediscovery, while 0x80040010 gives the plain not-found error.
    case 3:
      result = (uhr >= 0x8004000Au && uhr <= 0x8004000Fu) ? KESTA_E_SCANNER_NOT_FOUND_REDISCOVERY
                                                          : KESTA_E_SCANNER_NOT_FOUND;
      break;
    case 5: result = KESTA_E_SCANNER_IN_USE; break;
    case 7: result = KESTA_E_CALIBRATION_FAILED; break;
    case 8: result = KESTA_E_OUTOFMEMORY; break;
    case 10: result = KESTA_E_NOT_IMPLEMENTED; break;
    case 11: result = KESTA_E_SCANNER_HOME_FAILED; break;
    // One status covers several causes, told apart by the result code. For example 0x80040033
    // falls in the range for invalid scan data, while 0x80040036 matches nothing and ends as a
    // communication failure.
    case 12:
      if (uhr == 0x80040021u) result = KESTA_E_SCANNER_IN_USE;
      else if (uhr == 0x8004001Eu) result = KESTA_E_SCONF_REJECTED;
      else if (uhr == 0x8004001Fu) result = KESTA_E_SCONF_REDISCOVERY_BADNAME;
      else if (uhr == 0x80040020u) result = KESTA_E_SCONF_SCL_ERROR;
      else if (uhr >= 0x80040032u && uhr <= 0x80040035u) result = KESTA_E_INVALID_SCAN_DATA;
      else if (uhr == 0x80040222u) result = KESTA_E_SCONF_FIREWALL;
      else result = KESTA_E_SCANNER_COMMUNICATION_FAILED;
      break;
    case 13: result = KESTA_E_INVALID_SCANNER_TOOLKIT; break;
    case 16: result = uhr == 0x80040000u ? KESTA_E_DEVICE_ABORT : KESTA_E_CANCEL_PRESSED; break;
    case 17: case 300: result = KESTA_E_LAMP_FAILED; break;
    case 18: case 400: result = KESTA_E_NETWORK_SCANNER_IN_USE; break;
    case 100: {
      // The general jam error stands when there is no ADF status interface, the query fails, or
      // the detail code is not one of those below.
      result = KESTA_E_ADF_JAMMED;
      if (m_pADFStatus) {
        // The query has its own status variable, so asking for details does not disturb
        // m_dwErrorCode or the pair saved above.
        DWORD detail = 0, jamStatus = 0;
        auto* v = Vt<TavroADFStatusVtbl>(m_pADFStatus);
        int32_t r = v->JamDetail ? v->JamDetail(m_pADFStatus, m_handle, &detail, &jamStatus) : NoSlot(&jamStatus);
        if (r >= 0) {
          if (detail == 130) result = KESTA_E_ADF_JAMMED_INPUT_TRAY;
          else if (detail == 131) result = KESTA_E_ADF_JAMMED_OUTPUT_TRAY;
          else if (detail == 132) result = KESTA_E_ADF_JAMMED_CLEANOUT;
        }
      }
      break;
    }
    case 101:
      // Path 1 is the scroll path, as the log text in firstScanInit4 calls it; such a scanner asks
      // for paper instead of reporting an empty ADF.
      result = tavro_get_u16(m_scannerCaps, TAVRO_SC_PAPER_PATH) == 1 ? KESTA_E_NEEDS_PAPER : KESTA_E_ADF_EMPTY;
      break;
    case 103: result = KESTA_E_ADF_HATCH_OPEN; break;
    case 104: result = KESTA_E_APF_JAMMED; break;
    case 105: result = KESTA_E_APF_GENERAL_ERROR; break;
    case 107: result = KESTA_E_ADF_DUPLEX_PAGE_TOO_LONG; break;
    case 108: result = KESTA_E_ADF_PICK_FAILED; break;
    case 301: result = KESTA_E_XPA_ALIGN_FAILED; break;
    case 320: result = KESTA_E_BACKING_NOT_REMOVED; break;
    case 401: result = KESTA_E_RESERVE_FAILED; break;
    default: result = KESTA_E_UNKNOWN; break;
  }
  LogValue("CKesta::mapTavroError tavroError %u  kestaError 0x%08x ", status, static_cast<DWORD>(result));
  return result;
}

HRESULT CKesta::getTavroErrorInfo(_TAVRO_ERROR_INFO* info) {
  KESTA_TRACE("getTavroErrorInfo");
  if (!info) KESTA_RETURN(KESTA_E_POINTER);
  *info = m_errorInfo;
  // Cleared after the copy, so the caller's record keeps the flag as it was. A second call returns
  // the same codes with bInitialized 0.
  m_errorInfo.bInitialized = 0;
  if (m_pLog) m_pLog->LogKestaStruct(info, 0);
  KESTA_RETURN(S_OK);
}

// ---- driver initialisation ------------------------------------------------------

HRESULT CKesta::CreateScannerInterface(_GUID, wchar_t*, TavroInterface**) { return S_OK; }

// Works on a copy in m_devInfo, because initDriver takes writable strings and the caller's record
// should stay as it is.
HRESULT CKesta::initDriver2(_SCAN_DEV_INFO* info) {
  KESTA_TRACE("initDriver2");
  if (!info) KESTA_RETURN(KESTA_E_PROGRAMMER);
  m_devInfo = *info;
  m_bInitDriver2 = 1;
  _GUID clsid{};
  // The product id travels in Data1, from where initDriver takes its low 16 bits.
  clsid.Data1 = m_devInfo.productId;
  // Both strings are cut to 255 characters, so text that arrives without a terminator cannot run
  // past its array.
  m_devInfo.name[255] = 0;
  m_devInfo.deviceText[255] = 0;
  KESTA_RETURN(initDriver(clsid, m_devInfo.name, static_cast<WORD>(m_devInfo.ioType), m_devInfo.deviceText));
}

// Finds the interfaces, opens the device, then reads its capabilities under the scanner lock.
// m_bDriverInitialized is set only when all of that has succeeded.
HRESULT CKesta::initDriver(_GUID clsid, wchar_t* deviceName, WORD ioType, wchar_t* interfacePath) {
  KESTA_TRACE("initDriver");
  m_ioType = ioType;
  // A model may supply its own scanner interface here. The base class supplies none and reports
  // success, and the one from the table is used below.
  HRESULT created = CreateScannerInterface(clsid, interfacePath, &m_pIScanner);
  if (created < 0) {
    // The pair is stored by hand because this failure has one fixed result and does not go through
    // mapTavroError.
    m_errorInfo.bInitialized = 1;
    m_errorInfo.hr = created;
    m_errorInfo.dwErrorCode = m_dwErrorCode;
    KESTA_RETURN(KESTA_E_CCI_TAVRO);
  }
  ICATavroConnect* connect = ICATavroConnect::Instance();
  TavroInterfaceTable* table = connect->GetInterfaceTable();
  // No table means the support for this product is not loaded yet. It is loaded by product id, so
  // Data1 0x00011234 asks for 0x1234, and the table is then fetched again.
  if (!table) {
    if (!connect->InitializeScannerFromPID(static_cast<unsigned short>(clsid.Data1 & 0xFFFF)))
      KESTA_RETURN(KESTA_E_SCANNER_NOT_FOUND);
    table = connect->GetInterfaceTable();
    if (!table) KESTA_RETURN(KESTA_E_SCANNER_NOT_FOUND);
  }
  m_connection = connect->AcquireConnection();
  auto entry = [table](int i) { return static_cast<TavroInterface*>(table->entry[i]); };
  // Keeps an interface that CreateScannerInterface supplied. The entries below may be null when
  // the device lacks that part, so later code tests each pointer before use.
  if (!m_pIScanner) m_pIScanner = entry(TAVRO_IF_SCANNER);
  m_pADF = entry(TAVRO_IF_ADF);
  m_pADF2 = entry(TAVRO_IF_ADF2);
  m_pADFStatus = entry(TAVRO_IF_ADF_STATUS);
  m_pIXPA = entry(TAVRO_IF_XPA);
  m_pINVRAMWrapper = entry(TAVRO_IF_NVRAM_WRAPPER);
  m_pCompression = entry(TAVRO_IF_COMPRESSION);
  m_pLampTimeout = entry(TAVRO_IF_LAMP_TIMEOUT);
  m_pFrontPanel = entry(TAVRO_IF_FRONT_PANEL);
  m_pIHWProperty = entry(TAVRO_IF_HW_PROPERTY);
  m_pHWMatrix = entry(TAVRO_IF_HW_MATRIX);
  m_pReserveIntf = entry(TAVRO_IF_JOB_RESERVE);
  m_pIXPA2 = entry(TAVRO_IF_XPA2);
  m_pXPATemplate = entry(TAVRO_IF_XPA_TEMPLATE);
  m_pISPF = entry(TAVRO_IF_SPF);
  m_pIResCCD = entry(TAVRO_IF_RES_CCD);
  m_pXPATemplateSelect = entry(TAVRO_IF_XPA_TEMPLATE_SELECT);
  m_pIEventNotify = entry(TAVRO_IF_EVENT_NOTIFY);
  m_pIResolution = entry(TAVRO_IF_RESOLUTION);
  // The scanner interface is the only one that initialisation cannot do without.
  if (!m_pIScanner) KESTA_RETURN(KESTA_E_SCANNER_NOT_FOUND);

  LogValue("initDriver: entry wIOType %d (1 USB, 5 IP) ", ioType);
  auto* sc = Vt<TavroScannerVtbl>(m_pIScanner);
  // Delivers m_handle, which the lock, unlock and jam calls pass on, so nothing that needs the
  // handle may come earlier.
  int32_t hr = sc->Open ? sc->Open(m_pIScanner, deviceName, ioType, &m_handle, &m_dwErrorCode) : NoSlot(&m_dwErrorCode);
  if (hr < 0) KESTA_RETURN(mapTavroError(hr, m_dwErrorCode));

  HRESULT result;
  {
    // The block limits the lock to the initialisation steps; it is released before the function
    // returns its result.
    CTavroLock lock(this, kLockTimeoutMs);
    if (!lock.Locked()) KESTA_RETURN(mapTavroError(lock.Result(), lock.Status()));
    result = RunInitSteps();
    if (result >= 0) m_bDriverInitialized = 1;
  }
  KESTA_RETURN(result);
}

// Steps after the scanner lock is held; a bundle failure ends them with the
// mapped result.
HRESULT CKesta::RunInitSteps() {
  int32_t hr = 0;
  auto failed = [&](int32_t r) { return r < 0; };
// Runs one bundle call and leaves RunInitSteps with the mapped error if it fails. It reads
// m_dwErrorCode after the call, so the call must store its status there. The do-while form lets it
// stand as a single statement under an if or for.
#define INIT_STEP(call)                                      \
  do {                                                       \
    hr = (call);                                             \
    if (failed(hr)) return mapTavroError(hr, m_dwErrorCode); \
  } while (0)

  // Read first, since later steps use this record, such as the model number for the born-on date.
  INIT_STEP(TAVRO_CALL(m_pIScanner, TavroScannerVtbl, GetCapabilities, m_scannerCaps, sizeof m_scannerCaps));
  // Bit 3 of the scan modes marks six-colour support: a mode mask of 0x8 gives 1, a mask of 0x7
  // gives 0. The ADF and XPA steps test the same bits in their own records.
  m_b6ColorFlatbed = (tavro_get_u32(m_scannerCaps, TAVRO_SC_SCAN_MODES) >> 3) & 1;
  m_bHWDSFlatbed = (tavro_get_u32(m_scannerCaps, TAVRO_SC_SCAN_OPTIONS) >> 4) & 1;

  // Finds out which lamp is lit so that m_currentLamp matches the device. The flatbed is asked
  // first, then the XPA; if neither is lit, the flatbed lamp is switched on.
  BYTE on = 0;
  HRESULT r = getLampStatus(&on, 0);
  if (r < 0) return r;
  if (on) {
    m_currentLamp = LAMP_FLATBED;
  } else {
    // Cleared again so that the second query does not start from the first one's value.
    on = 0;
    r = getLampStatus(&on, 1);
    if (r < 0) return r;
    if (on) {
      m_currentLamp = LAMP_XPA;
    } else {
      m_currentLamp = LAMP_FLATBED;
      r = lampOn(0);
      if (r < 0) return r;
    }
  }
  if (m_pLog) m_pLog->LogType(m_currentLamp, LOG_DETAIL_DEVICE);

  // An interface in the table does not mean the unit is attached. When the capability record says
  // it is not, the pointer is set to null, so later code needs to test only the pointer.
  if (m_pADF) {
    INIT_STEP(TAVRO_CALL(m_pADF, TavroADFVtbl, GetCapabilities, m_adfCaps, sizeof m_adfCaps));
    if (m_adfCaps[TAVRO_AC_HAS_ADF] == 0) {
      m_pADF = nullptr;
    } else {
      m_b6ColorADF |= (tavro_get_u32(m_adfCaps, TAVRO_AC_SCAN_MODES) >> 3) & 1;
      m_bHWDSADF |= (tavro_get_u32(m_adfCaps, TAVRO_AC_SCAN_OPTIONS) >> 4) & 1;
    }
  }
  if (m_pADF2) {
    INIT_STEP(TAVRO_CALL(m_pADF2, TavroADF2Vtbl, GetCapabilities, m_adf2Caps, sizeof m_adf2Caps));
    if (m_adf2Caps[TAVRO_A2_HAS_ADF] == 0) {
      m_pADF2 = nullptr;
    } else {
      // Combined with OR, because ADF and ADF2 both feed the same flag and one that lacks the
      // feature must not clear what the other found.
      m_b6ColorADF |= (tavro_get_u32(m_adf2Caps, TAVRO_A2_SCAN_MODES) >> 3) & 1;
      m_bHWDSADF |= (tavro_get_u32(m_adf2Caps, TAVRO_A2_SCAN_OPTIONS) >> 4) & 1;
    }
  }
  if (m_pADFStatus) {
    INIT_STEP(TAVRO_CALL(m_pADFStatus, TavroADFStatusVtbl, GetCapabilities, m_adfStatusCaps, sizeof m_adfStatusCaps));
    if (m_adfStatusCaps[0] == 0) m_pADFStatus = nullptr;
  }
  if (m_pIXPA) {
    INIT_STEP(TAVRO_CALL(m_pIXPA, TavroXPAVtbl, GetCapabilities, m_xpaCaps, sizeof m_xpaCaps));
    if (m_xpaCaps[TAVRO_XC_HAS_XPA] == 0) {
      m_pIXPA = nullptr;
      // Templates make no sense without the XPA, and clearing this pointer here skips the template
      // step that follows.
      m_pXPATemplate = nullptr;
    } else {
      m_b6ColorXPA |= (tavro_get_u32(m_xpaCaps, TAVRO_XC_SCAN_MODES) >> 3) & 1;
      m_bHWDSXPA |= (tavro_get_u32(m_xpaCaps, TAVRO_XC_SCAN_OPTIONS) >> 4) & 1;
    }
  }
  if (m_pXPATemplate) {
    INIT_STEP(TAVRO_CALL(m_pXPATemplate, TavroXPATemplateVtbl, GetHeader, m_templateHeader, sizeof m_templateHeader));
    WORD n = tavro_get_u16(m_templateHeader, TAVRO_TH_TEMPLATE_COUNT);
    delete[] m_templates;  // a second initialisation reads them anew
    m_templates = nullptr;
    // Set to 0 before the allocation, so TemplateRecord finds nothing if the allocation fails.
    m_templateCount = 0;
    if (n > 0) {
      // The trailing parentheses zero the array, so a record not yet read is all zero if a read
      // below fails and ends the loop.
      m_templates = new (std::nothrow) uint8_t[static_cast<size_t>(n) * TAVRO_TEMPLATE_CAPS_SIZE]();
      if (!m_templates) return KESTA_E_OUTOFMEMORY;
      m_templateCount = n;
      // Reads from the last template down to the first: with three templates the order is 2, 1, 0.
      // Each record still lands at its own index.
      for (int i = n - 1; i >= 0; --i)
        INIT_STEP(TAVRO_CALL(m_pXPATemplate, TavroXPATemplateVtbl, GetTemplate, static_cast<DWORD>(i),
                             m_templates + static_cast<size_t>(i) * TAVRO_TEMPLATE_CAPS_SIZE,
                             TAVRO_TEMPLATE_CAPS_SIZE));
    }
  }
  if (m_pFrontPanel)
    INIT_STEP(TAVRO_CALL(m_pFrontPanel, TavroFrontPanelVtbl, GetCapabilities, m_frontPanelCaps, sizeof m_frontPanelCaps));
  if (m_pHWMatrix)
    INIT_STEP(TAVRO_CALL(m_pHWMatrix, TavroHWMatrixVtbl, GetCapabilities, m_hwMatrixCaps, sizeof m_hwMatrixCaps));
  if (m_pINVRAMWrapper) {
    INIT_STEP(TAVRO_CALL(m_pINVRAMWrapper, TavroNVRAMWrapperVtbl, GetCapabilities, m_nvramCaps, sizeof m_nvramCaps));
    DWORD flags = tavro_get_u32(m_nvramCaps, TAVRO_NV_FLAGS);
    // The flags tell which items the NVRAM offers: bit 0x8 gates the born-on date, bit 0x1 the
    // scan count.
    if (flags & 0x8) {
      // One byte longer than the 16-byte field, which need not carry its own terminator.
      char model[17] = {};
      std::memcpy(model, m_scannerCaps + TAVRO_SC_MODEL_NUMBER, 16);
      // A repeated initialisation replaces the old pair; the date object goes first because it
      // points to the access object.
      delete m_pBornOnDate;
      delete m_pNVRAMAccess;
      m_pNVRAMAccess = new NVRAMWrapperAccess(m_pINVRAMWrapper);
      m_pBornOnDate = new CZQSWBornOnDate(model, m_pNVRAMAccess, m_handle);
      if (!m_pBornOnDate->SetBornOnDate()) return KESTA_E_BOD_FAILURE;
    }
    if (flags & 0x1) {
      DWORD count = 0;
      INIT_STEP(TAVRO_CALL(m_pINVRAMWrapper, TavroNVRAMWrapperVtbl, ReadItem, 1u, &count));
      // A counter of all ones is taken as 0, not as 4294967295 scans.
      m_scanCount = count == 0xFFFFFFFFu ? 0 : count;
    }
  }
  if (m_pCompression) {
    INIT_STEP(TAVRO_CALL(m_pCompression, TavroCompressionVtbl, GetCapabilities, m_compressionCaps, sizeof m_compressionCaps));
    m_compressionType = static_cast<COMPRESSION_TYPE>(tavro_get_u32(m_compressionCaps, TAVRO_CP_DEFAULT_TYPE));
  }
  // Worked out only now, after the steps above have set the pointers of absent units to null.
  const bool xpaPresent = m_pIXPA || m_pXPATemplate;
  const bool adfPresent = m_pADF || m_pADF2;
  // Exactly one resolution source is kept if both are offered. List 0 is read first because its
  // legacy flag decides: non-zero drops IResolution, zero drops IResCCD. The array index equals
  // the scan method passed to GetList.
  if (m_pIResolution) {
    INIT_STEP(TAVRO_CALL(m_pIResolution, TavroResolutionVtbl, GetList, 0u, m_resolution[0], TAVRO_RESOLUTION_LIST_SIZE));
    if (tavro_get_u32(m_resolution[0], TAVRO_RL_USE_LEGACY) != 0) {
      LogValue("IResolution supported, but bUseLegacyValues is TRUE, so revert to IResCCD");
      m_pIResolution = nullptr;
    } else {
      LogValue("IResolution found, not using legacy values, so ignore IResCCD if available");
      m_pIResCCD = nullptr;
      if (xpaPresent) {
        INIT_STEP(TAVRO_CALL(m_pIResolution, TavroResolutionVtbl, GetList, 2u, m_resolution[2], TAVRO_RESOLUTION_LIST_SIZE));
        INIT_STEP(TAVRO_CALL(m_pIResolution, TavroResolutionVtbl, GetList, 3u, m_resolution[3], TAVRO_RESOLUTION_LIST_SIZE));
      }
      if (adfPresent)
        INIT_STEP(TAVRO_CALL(m_pIResolution, TavroResolutionVtbl, GetList, 1u, m_resolution[1], TAVRO_RESOLUTION_LIST_SIZE));
    }
  }
  // Reached with a pointer only if IResolution was absent or dropped in favour of the legacy
  // values.
  if (m_pIResCCD) {
    INIT_STEP(TAVRO_CALL(m_pIResCCD, TavroResolutionVtbl, GetList, 0u, m_resCCD[0], TAVRO_RESCCD_LIST_SIZE));
    if (xpaPresent) {
      INIT_STEP(TAVRO_CALL(m_pIResCCD, TavroResolutionVtbl, GetList, 2u, m_resCCD[2], TAVRO_RESCCD_LIST_SIZE));
      INIT_STEP(TAVRO_CALL(m_pIResCCD, TavroResolutionVtbl, GetList, 3u, m_resCCD[3], TAVRO_RESCCD_LIST_SIZE));
    }
    if (adfPresent)
      INIT_STEP(TAVRO_CALL(m_pIResCCD, TavroResolutionVtbl, GetList, 1u, m_resCCD[1], TAVRO_RESCCD_LIST_SIZE));
  }
  if (m_pISPF) INIT_STEP(TAVRO_CALL(m_pISPF, TavroSPFVtbl, GetInfo, m_spfInfo, sizeof m_spfInfo));

  HRESULT result = S_OK;
  // Loading the scan attributes may change m_dwErrorCode, so the status of the bundle steps is put
  // back afterwards.
  const DWORD savedStatus = m_dwErrorCode;
  loadScanAttrib();
  // Not returned at once: the remaining steps still run, and this result is handed back at the end
  // unless one of them fails first.
  if (!m_pScanAttrib) result = KESTA_E_OUTOFMEMORY;
  m_dwErrorCode = savedStatus;

  if (m_pIEventNotify)
    INIT_STEP(TAVRO_CALL(m_pIEventNotify, TavroEventNotifyVtbl, GetCapabilities, m_eventCaps, sizeof m_eventCaps));
  // Tells the bundle that the setup is complete, so it stays behind every other step.
  INIT_STEP(TAVRO_CALL0(m_pIScanner, TavroScannerVtbl, FinishInitialization));
#undef INIT_STEP
  return result;
}

// Gives back what is held in order, first the ADF job, then the network reservation, then the
// handle. It tests m_pIScanner and not m_bDriverInitialized, so it also closes a device whose
// initialisation stopped half way.
HRESULT CKesta::closeDriver() {
  KESTA_TRACE("closeDriver");
  LogValue("CZQScan::closeDriver entry: m_bReserved %d ioType %u (1=usb, 5=IP)", m_bReserved, m_ioType);
  LONG failHr = 0;
  DWORD failStatus = 0;
  bool failed = false;
  // Remembers only the first failure and returns whether the call succeeded. The status is copied
  // at once, because the next call overwrites m_dwErrorCode.
  auto note = [&](int32_t r) {
    if (r < 0 && !failed) {
      failed = true;
      failHr = r;
      failStatus = m_dwErrorCode;
    }
    return r >= 0;
  };
  HRESULT closeResult = S_OK;
  if (m_pIScanner) {
    if (m_bADFJobStarted) {
      bool ok = true;
      // When EndJob fails, EndUse and the unlock are skipped and m_bADFJobStarted stays set.
      if (m_pADF2) ok = note(TAVRO_CALL0(m_pADF2, TavroADF2Vtbl, EndJob));
      if (ok) {
        if (m_pADF) ok = note(TAVRO_CALL0(m_pADF, TavroADFVtbl, EndUse));
        if (ok) ok = note(UnlockScannerCall(&m_dwErrorCode));
        m_bADFJobStarted = 0;
      }
    }
    // A reservation exists only for network devices. It comes with a scanner lock of its own, so
    // the release is followed by an unlock.
    if (m_bReserved && m_pReserveIntf && IsNetwork()) {
      int32_t r = TAVRO_CALL0(m_pReserveIntf, TavroJobReserveVtbl, JobReleaseHW);
      LogValue("CZQScan::closeDriver JobReleaseHW: return code (0 is fine) %u", r >= 0 ? 0u : m_dwErrorCode);
      note(r);
      note(UnlockScannerCall(&m_dwErrorCode));
      m_bReserved = 0;
    }
    // Runs whatever happened above, so an earlier failure does not keep the handle open.
    int32_t r = TAVRO_CALL0(m_pIScanner, TavroScannerVtbl, Close);
    closeResult = r < 0 ? mapTavroError(r, m_dwErrorCode) : S_OK;
  }
  m_bDriverInitialized = 0;
  // The first failure outranks the result of Close. Mapping it last also makes it the pair that
  // getTavroErrorInfo reports.
  if (failed) KESTA_RETURN(mapTavroError(failHr, failStatus));
  KESTA_RETURN(closeResult);
}

// ---- scan properties, compression type and lock state ---------------------------

HRESULT CKesta::firstScanInit4(_SCAN_PROPS_4* props) {
  KESTA_TRACE("firstScanInit4");
  if (!props) KESTA_RETURN(KESTA_E_POINTER);
  // Happens before the checks, so a refused call clears the scan parameters as well.
  m_scanParams = SCANNER_PARAMETERS{};
  // The XPA needs its interface and cannot be combined with the ADF.
  if (props->useXPA && (!m_pIXPA || props->useADF)) KESTA_RETURN(KESTA_E_INVALIDARG);
  if (props->duplex) {
    // Starts at 0 so that a query that fails without an answer counts as no duplex control.
    BYTE sw = 0;
    if (!props->useADF) KESTA_RETURN(KESTA_E_INVALIDARG);
    getDuplexSWControlAvailable(&sw);
    if (!sw) KESTA_RETURN(KESTA_E_INVALIDARG);
  }
  if (props->XPATemplate && !props->useXPA) KESTA_RETURN(KESTA_E_INVALIDARG);
  if (m_pXPATemplate && props->useXPA) {
    // The index must be below the count: with four templates, 3 passes and 4 is refused.
    if (props->XPATemplate >= m_templateCount) KESTA_RETURN(KESTA_E_INVALIDARG);
    // Changes the caller's record, which firstScanInit3 relies on to pass the chosen template
    // back.
    if (props->XPATemplate == 0) props->XPATemplate = 1;
  }
  // A scroll-path scanner takes its pages through the ADF only, so a flatbed request is refused.
  if (tavro_get_u16(m_scannerCaps, TAVRO_SC_PAPER_PATH) == 1 && !props->useADF) {
    LogValue("CZQScan::firstScanInit wPaperPath == T_PATH_SCROLL && !pScanProps->useADF -- this shouldn't matter...");
    KESTA_RETURN(KESTA_E_INVALIDARG);
  }
  // Stored only after every check has passed; a refused call leaves the previous properties in
  // force.
  m_scanProps = *props;
  m_bScanPropsValid = 1;
  if (m_pLog) m_pLog->LogKestaStruct(&m_scanProps, 0);
  KESTA_RETURN(S_OK);
}

HRESULT CKesta::firstScanInit(_SCAN_PROPS* p) {
  KESTA_TRACE("firstScanInit");
  if (!p) KESTA_RETURN(KESTA_E_POINTER);
  // Value-initialised, so duplex and XPATemplate, which the short record lacks, are 0.
  _SCAN_PROPS_4 q{};
  q.lowResPreview = p->lowResPreview;
  q.useXPA = p->useXPA;
  q.useADF = p->useADF;
  q.photoNegative = p->photoNegative;
  q.deepPixel = p->deepPixel;
  KESTA_RETURN(firstScanInit4(&q));
}

HRESULT CKesta::firstScanInit2(_SCAN_PROPS_2* p) {
  KESTA_TRACE("firstScanInit2");
  if (!p) KESTA_RETURN(KESTA_E_POINTER);
  _SCAN_PROPS_4 q{};
  q.lowResPreview = p->lowResPreview;
  q.useXPA = p->useXPA;
  q.useADF = p->useADF;
  q.photoNegative = p->photoNegative;
  q.deepPixel = p->deepPixel;
  q.duplex = p->duplex;
  KESTA_RETURN(firstScanInit4(&q));
}

HRESULT CKesta::firstScanInit3(_SCAN_PROPS_3* p) {
  KESTA_TRACE("firstScanInit3");
  if (!p) KESTA_RETURN(KESTA_E_POINTER);
  _SCAN_PROPS_4 q{};
  q.lowResPreview = p->lowResPreview;
  q.useXPA = p->useXPA;
  q.useADF = p->useADF;
  q.photoNegative = p->photoNegative;
  q.deepPixel = p->deepPixel;
  q.duplex = p->duplex;
  q.XPATemplate = p->XPATemplate;
  HRESULT r = firstScanInit4(&q);
  // firstScanInit4 may have replaced template 0 in the local record, so the value is copied back
  // for the caller.
  p->XPATemplate = q.XPATemplate;
  KESTA_RETURN(r);
}

// Checks and remembers the type without sending anything to the device. With a mask of 0x5, type
// 0x4 is accepted and 0x2 refused; a value of 0 shares no bit with any mask and is refused when
// the interface exists.
HRESULT CKesta::setCompressionType(COMPRESSION_TYPE type) {
  KESTA_TRACE("setCompressionType");
  if (!m_pCompression) {
    if (type != COMPRESS_NONE) KESTA_RETURN(KESTA_E_INVALIDARG);
  } else if ((tavro_get_u32(m_compressionCaps, TAVRO_CP_TYPES) & static_cast<DWORD>(type)) == 0) {
    KESTA_RETURN(KESTA_E_INVALIDARG);
  }
  m_compressionType = type;
  if (m_pLog) m_pLog->LogType(m_compressionType, LOG_DETAIL_DEVICE);
  KESTA_RETURN(S_OK);
}

HRESULT CKesta::getCompressionType(COMPRESSION_TYPE* type) {
  KESTA_TRACE("getCompressionType");
  if (!type) KESTA_RETURN(KESTA_E_POINTER);
  *type = m_compressionType;
  if (m_pLog) m_pLog->LogType(m_compressionType, LOG_DETAIL_DEVICE);
  KESTA_RETURN(S_OK);
}

HRESULT CKesta::getCompressionTypesAvailable(COMPRESSION_TYPE* types) {
  KESTA_TRACE("getCompressionTypesAvailable");
  if (!types) KESTA_RETURN(KESTA_E_POINTER);
  *types = m_pCompression ? static_cast<COMPRESSION_TYPE>(tavro_get_u32(m_compressionCaps, TAVRO_CP_TYPES))
                          : COMPRESS_NONE;
  KESTA_RETURN(S_OK);
}

HRESULT CKesta::getScannerLocked(BYTE* locked) {
  KESTA_TRACE("getScannerLocked");
  if (!locked) KESTA_RETURN(KESTA_E_POINTER);
  *locked = m_bLocked;
  KESTA_RETURN(S_OK);
}

// Releases two separate holds, the plain lock and the ADF job. A flag is cleared only after its
// calls succeed, so after a failure a later call tries again.
HRESULT CKesta::unlockScanner() {
  KESTA_TRACE("unlockScanner");
  if (m_bLocked) {
    int32_t r = UnlockScannerCall(&m_dwErrorCode);
    if (r < 0) KESTA_RETURN(mapTavroError(r, m_dwErrorCode));
    m_bLocked = 0;
  }
  if (m_bADFJobStarted) {
    // Use of the ADF is ended before the scanner is unlocked. Without an ADF interface there is
    // nothing to end, and the step counts as done.
    int32_t r = m_pADF ? TAVRO_CALL0(m_pADF, TavroADFVtbl, EndUse) : 0;
    if (r < 0) KESTA_RETURN(mapTavroError(r, m_dwErrorCode));
    r = UnlockScannerCall(&m_dwErrorCode);
    if (r < 0) KESTA_RETURN(mapTavroError(r, m_dwErrorCode));
    m_bADFJobStarted = 0;
  }
  KESTA_RETURN(S_OK);
}

HRESULT CKesta::getRescanCapable2(BYTE* capable, BYTE bADF) {
  KESTA_TRACE("getRescanCapable2");
  if (!capable) KESTA_RETURN(KESTA_E_POINTER);
  // The network test comes first, so a network device is never rescan capable. For the ADF, bit 0
  // of its type decides: type 3 gives 0, type 2 gives 1. Everything else can rescan.
  if (IsNetwork()) *capable = 0;
  else if (m_pADF && bADF) *capable = (tavro_get_u16(m_adfCaps, TAVRO_AC_ADF_TYPE) & 1) ? 0 : 1;
  else *capable = 1;
  LogValue("Rescan Capable: %s", TrueFalse(*capable));
  KESTA_RETURN(S_OK);
}

HRESULT CKesta::getRescanCapable(BYTE* capable) {
  KESTA_TRACE("getRescanCapable");
  KESTA_RETURN(getRescanCapable2(capable, 1));
}

HRESULT CKesta::getScannerPageFedFromADF(BYTE* fed) {
  KESTA_TRACE("getScannerPageFedFromADF");
  // Needs accepted scan properties as well as the ADF flag, so the answer is 0 before the first
  // successful scan setup.
  if (!fed) KESTA_RETURN(KESTA_E_POINTER);
  *fed = m_bScanPropsValid && m_scanProps.useADF ? 1 : 0;
  LogValue("scanner page fed from ADF: %s", TrueFalse(*fed));
  KESTA_RETURN(S_OK);
}

HRESULT CKesta::cancelScan() {
  KESTA_TRACE("cancelScan");
  if (!m_pIEventNotify) KESTA_RETURN(KESTA_E_NOT_IMPLEMENTED);
  // Held until the function returns, so the cancel call and the mapping of its error both happen
  // before the unlock.
  CTavroLock lock(this, kLockTimeoutMs);
  if (!lock.Locked()) KESTA_RETURN(mapTavroError(lock.Result(), lock.Status()));
  int32_t r = TAVRO_CALL(m_pIEventNotify, TavroEventNotifyVtbl, Cancel, 1u);
  KESTA_RETURN(r < 0 ? mapTavroError(r, m_dwErrorCode) : S_OK);
}

// ---- hooks of the final scan initialisation ------------------------------------
// The base has no dither or convolution matrix to send; models that do override these.

HRESULT CKesta::setDitherMatrix() { return S_OK; }
HRESULT CKesta::setConvolutionMatrix() { return S_OK; }
