/*
 * Brings the device up in one locked session, then supplies the geometry rule and the dither and
 * convolution tables for its scans. initDriver collects the interfaces, opens and locks the
 * scanner, lets RunReducedInit read the capabilities, builds the calibration set, finishes and
 * unlocks. Only a fully successful run sets m_bDriverInitialized, which RunGeomRule demands. The
 * geometry run in turn sets m_bOwnHighRes, from which setConvolutionMatrix picks its kernel, so
 * geometry has to come before convolution.
 */
#include "device/models/KestaKelto.h"

#include <cstring>
#include <new>

#include "device/calibration/BornOnDate.h"
#include "device/kesta/KestaInternal.h"
#include "device/kesta/KestaLog.h"

using namespace vxkesta;
using namespace vxmodels;


CKestaKelto::CKestaKelto() : CKestaStepModel("CKestaKelto", CLSID_KestaKelto) { m_bOwnHighRes = 0; }

// The suffix is "s" only for the matching CCD text; other, empty and unreadable texts give "t".
// The model number comes from m_scannerCaps, so the capabilities must have been read first.
HRESULT CKestaKelto::loadScanAttrib() { return LoadWithCCDSuffix(ScannerModelNumber(), "Sony", "s", "t", "t"); }

// With quality scaling a request for 240 snaps to 300 and, being below 450, is reported as scaled;
// 260 snaps to 600 and is not. Without it both become 300. Among these steps only 2400 lies above
// highAt, so it alone sets m_bOwnHighRes.
GeomRule CKestaKelto::Rule() const {
  GeomRule r;
  r.pageClip = r.earlyClamp = true;
  r.steps = Steps({100, 200, 300, 600, 1200});
  r.top = 2400;
  r.qualitySteps = {{250, 300}, {600, 600}, {1200, 1200}};
  r.qualityTop = 2400;
  r.scaled = ScaledRule::Below450;
  r.high = HighRule::OwnFlag;
  r.highAt = 1200;
  return r;
}

// Matches the plain steps plus the top value in Rule; a change to one needs the same change in the
// other, or the offered list and the snapping disagree.
std::vector<LONG> CKestaKelto::XList() const { return {100, 200, 300, 600, 1200, 2400}; }

HRESULT CKestaKelto::initDriver(_GUID clsid, wchar_t* deviceName, WORD ioType, wchar_t* interfacePath) {
  MODEL_TRACE("CKestaKelto::initDriver");
  m_ioType = ioType;
  HRESULT created = CreateScannerInterface(clsid, interfacePath, &m_pIScanner);
  if (created < 0) MODEL_RETURN(created);
  ICATavroConnect* connect = ICATavroConnect::Instance();
  TavroInterfaceTable* table = connect->GetInterfaceTable();
  if (!table) {
    // The low 16 bits of the class id's first field serve as the product id, so the class ids must
    // keep that layout.
    if (!connect->InitializeScannerFromPID(static_cast<unsigned short>(clsid.Data1 & 0xFFFF)))
      MODEL_RETURN(KESTA_E_SCANNER_NOT_FOUND);
    table = connect->GetInterfaceTable();
    if (!table) MODEL_RETURN(KESTA_E_SCANNER_NOT_FOUND);
  }
  m_connection = connect->AcquireConnection();
  auto entry = [table](int i) { return static_cast<TavroInterface*>(table->entry[i]); };
  // The connected scanner entry replaces the interface created above; that one stays in use only
  // when the table has none.
  if (entry(TAVRO_IF_SCANNER)) m_pIScanner = entry(TAVRO_IF_SCANNER);
  m_pADF = entry(TAVRO_IF_ADF);
  m_pIXPA = entry(TAVRO_IF_XPA);
  m_pIXPA2 = entry(TAVRO_IF_XPA2);
  m_pINVRAMWrapper = entry(TAVRO_IF_NVRAM_WRAPPER);
  m_pFrontPanel = entry(TAVRO_IF_FRONT_PANEL);
  m_pLampTimeout = entry(TAVRO_IF_LAMP_TIMEOUT);
  m_pIHWProperty = entry(TAVRO_IF_HW_PROPERTY);
  m_pCompression = entry(TAVRO_IF_COMPRESSION);
  m_pADF2 = entry(TAVRO_IF_ADF2);
  m_pReserveIntf = entry(TAVRO_IF_JOB_RESERVE);
  m_pConvolution = entry(TAVRO_IF_CONVOLUTION);
  m_pDither = entry(TAVRO_IF_DITHER);
  m_pHWMatrix = nullptr;
  // These stay null for this model. With m_pISPF null, ReadDeviceCalibrationData returns nothing
  // and no device data go into the calibration set.
  m_pADFStatus = m_pXPATemplate = m_pISPF = m_pIResCCD = m_pXPATemplateSelect = m_pIEventNotify = m_pIResolution =
      nullptr;
  if (!m_pIScanner) MODEL_RETURN(KESTA_E_SCANNER_NOT_FOUND);

  auto* sc = Vt<TavroScannerVtbl>(m_pIScanner);
  int32_t hr = sc->Open ? sc->Open(m_pIScanner, deviceName, ioType, &m_handle, &m_dwErrorCode) : NoSlot(&m_dwErrorCode);
  // Nothing is locked yet, so a failed open can return at once; past the lock, control has to
  // reach the unlock below.
  if (hr < 0) MODEL_RETURN(mapTavroError(hr, m_dwErrorCode));

  // Steps after the lock run while everything before them succeeded; the
  // first failure is kept (a device result, or the engine result a lamp
  // query answered).
  bool locked = false;
  int32_t failure = S_OK;
  HRESULT engineFailure = S_OK;
  hr = sc->Lock ? sc->Lock(m_pIScanner, m_handle, 0, kLockTimeoutMs, &m_dwErrorCode) : NoSlot(&m_dwErrorCode);
  if (hr < 0) {
    failure = hr;
  } else {
    locked = true;
    engineFailure = RunReducedInit(&failure);
  }
  // The calibration set is built whatever happened above.
  const DWORD savedStatus = m_dwErrorCode;
  loadScanAttrib();
  // Success is judged by the pointer, since BuildScanAttrib returns S_OK even when the allocation
  // gave null.
  HRESULT result = m_pScanAttrib ? S_OK : KESTA_E_OUTOFMEMORY;
  m_dwErrorCode = savedStatus;
  if (failure >= 0 && engineFailure >= 0 && result >= 0) {
    hr = TAVRO_CALL0(m_pIScanner, TavroScannerVtbl, FinishInitialization);
    if (hr < 0) failure = hr;
  }
  // A device failure needs mapping to an engine result, while a lamp failure is one already.
  // Either replaces the out-of-memory result.
  if (failure < 0) result = mapTavroError(failure, m_dwErrorCode);
  else if (engineFailure < 0) result = engineFailure;
  if (locked) {
    // Unlock gets its own status variable, leaving m_dwErrorCode as it was, and its failure counts
    // only when nothing failed earlier.
    DWORD status = 0;
    int32_t u = sc->Unlock ? sc->Unlock(m_pIScanner, m_handle, &status) : NoSlot(&status);
    if (u < 0 && result >= 0) result = mapTavroError(u, status);
  }
  if (result >= 0) m_bDriverInitialized = 1;
  MODEL_RETURN(result);
}

// The reads while the device is locked. A failed device call is left in
// *failure (and ends the reads); a lamp query's failure is returned.
HRESULT CKestaKelto::RunReducedInit(int32_t* failure) {
// Returns S_OK on a device failure so that the caller can tell it, through *failure, from a lamp
// result that needs no mapping.
#define KELTO_STEP(call)      \
  do {                        \
    int32_t r_ = (call);      \
    if (r_ < 0) {             \
      *failure = r_;          \
      return S_OK;            \
    }                         \
  } while (0)
  // Comes first because ScannerModelNumber reads this record, both for the born-on date below and
  // for the calibration name later.
  KELTO_STEP(TAVRO_CALL(m_pIScanner, TavroScannerVtbl, GetCapabilities, m_scannerCaps, sizeof m_scannerCaps));

  BYTE on = 0;
  // The flatbed lamp is asked first, then the XPA lamp. If neither is on, the flatbed lamp is
  // switched on, so a successful pass leaves m_currentLamp set.
  HRESULT r = getLampStatus(&on, 0);
  if (r < 0) return r;
  if (on) {
    m_currentLamp = LAMP_FLATBED;
  } else {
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

  if (m_pADF) KELTO_STEP(TAVRO_CALL(m_pADF, TavroADFVtbl, GetCapabilities, m_adfCaps, sizeof m_adfCaps));
  if (m_pADF2) KELTO_STEP(TAVRO_CALL(m_pADF2, TavroADF2Vtbl, GetCapabilities, m_adf2Caps, sizeof m_adf2Caps));
  if (m_pIXPA) KELTO_STEP(TAVRO_CALL(m_pIXPA, TavroXPAVtbl, GetCapabilities, m_xpaCaps, sizeof m_xpaCaps));
  if (m_pFrontPanel)
    KELTO_STEP(TAVRO_CALL(m_pFrontPanel, TavroFrontPanelVtbl, GetCapabilities, m_frontPanelCaps, sizeof m_frontPanelCaps));
  if (m_pINVRAMWrapper) {
    KELTO_STEP(TAVRO_CALL(m_pINVRAMWrapper, TavroNVRAMWrapperVtbl, GetCapabilities, m_nvramCaps, sizeof m_nvramCaps));
    const DWORD flags = tavro_get_u32(m_nvramCaps, TAVRO_NV_FLAGS);
    if (flags & 0x8) {
      const std::string model = ScannerModelNumber();
      // The born-on date object was given the NVRAM access pointer, so it is deleted before the
      // access object.
      delete m_pBornOnDate;
      m_pBornOnDate = nullptr;
      delete m_pNVRAMAccess;
      m_pNVRAMAccess = new NVRAMWrapperAccess(m_pINVRAMWrapper);
      m_pBornOnDate = new CZQSWBornOnDate(model.c_str(), m_pNVRAMAccess, m_handle);
      if (!m_pBornOnDate->SetBornOnDate()) {
        m_dwErrorCode = 9;
        *failure = KESTA_E_FAIL;
        return S_OK;
      }
    }
    if (flags & 0x1) {
      DWORD count = 0;
      KELTO_STEP(TAVRO_CALL(m_pINVRAMWrapper, TavroNVRAMWrapperVtbl, ReadItem, 1u, &count));
      // A counter reading with all bits set is taken as zero scans.
      m_scanCount = count == 0xFFFFFFFFu ? 0 : count;
    }
  }
  if (m_pCompression) {
    KELTO_STEP(TAVRO_CALL(m_pCompression, TavroCompressionVtbl, GetCapabilities, m_compressionCaps,
                          sizeof m_compressionCaps));
    m_compressionType = static_cast<COMPRESSION_TYPE>(tavro_get_u32(m_compressionCaps, TAVRO_CP_DEFAULT_TYPE));
  }
#undef KELTO_STEP
  return S_OK;
}

// ---- device dither and convolution ------------------------------------------------

HRESULT CKestaKelto::setDitherMatrix() {
  MODEL_TRACE("CKestaKelto::setDitherMatrix");
  // Other modes succeed before the interface is checked, so a device without dithering fails only
  // for a dithered scan.
  if (!(m_scanParams.ScanMode == TAVRO_MODE_BW && m_scanParams.ScanOptions == TAVRO_OPT_BW_DITHER)) MODEL_RETURN(S_OK);
  if (!m_pDither) MODEL_RETURN(KESTA_E_INVALIDARG);
  MODEL_RETURN(SendDitherMatrix(m_pDither));
}

HRESULT CKestaKelto::setConvolutionMatrix() {
  MODEL_TRACE("CKestaKelto::setConvolutionMatrix");
  if (!m_pConvolution) MODEL_RETURN(KESTA_E_INVALIDARG);
  uint8_t caps[64] = {};
  int32_t hr = TAVRO_CALL(m_pConvolution, TavroConvolutionVtbl, GetCapabilities, caps, sizeof caps);
  if (hr < 0) MODEL_RETURN(mapTavroError(hr, m_dwErrorCode));
  // The record below has a fixed layout, so a device announcing anything but one kernel of nine
  // taps is refused.
  if (tavro_get_u16(caps, 0) != 1 || tavro_get_u16(caps, 2) != 9) {
    LogError("Convolution capabilities: %u kernels of %u taps", tavro_get_u16(caps, 0), tavro_get_u16(caps, 2));
    MODEL_RETURN(KESTA_E_PROGRAMMER);
  }
  // The taps add up to 4 and the divisor is 4, so an even area keeps its level: 100 gives 400 / 4
  // = 100.
  static const int8_t kSharpen[9] = {0, 0, -1, 1, 4, 1, -1, 0, 0};
  static const int8_t kIdentity[9] = {0, 0, 0, 0, 1, 0, 0, 0, 0};
  const int8_t* taps = m_bOwnHighRes ? kSharpen : kIdentity;
  const uint16_t divisor = m_bOwnHighRes ? 4 : 1;
  LogValue("Convolution kernel: %s", m_bOwnHighRes ? "sharpen" : "identity");
  uint8_t record[kKernelRecordSize] = {};
  tavro_put_u16(record, 0, 1);
  tavro_put_u16(record, 2, 9);
  for (int channel = 0; channel < 3; ++channel) {
    // Each channel takes 11 bytes, nine taps and a divisor, so the blocks start at 4, 15 and 26
    // and the record ends at 37. A tap of -1 is stored as 255.
    uint8_t* at = record + 4 + channel * 11;
    for (int i = 0; i < 9; ++i) at[i] = static_cast<uint8_t>(taps[i]);
    tavro_put_u16(at, 9, divisor);
  }
  hr = TAVRO_CALL(m_pConvolution, TavroConvolutionVtbl, SetKernels, record, kKernelRecordSize);
  MODEL_RETURN(hr < 0 ? mapTavroError(hr, m_dwErrorCode) : S_OK);
}
