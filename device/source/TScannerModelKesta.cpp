/*
 * Drives one scanner as the source at the head of the image chain. The constructor obtains a
 * device model and creates the hardware stages, initDriver opens the device and publishes its
 * properties, and a scan then runs through init, repeated getImage calls and term. The rest of the
 * engine reads and sets device properties through bus messages, which are answered from members or
 * by device calls. mapError publishes a failed device result and turns it into an engine code.
 * m_scanPhase and m_linesDelivered carry the state of a scan from init through getImage, while the
 * device's event callback feeds the progress members.
 */
#include "device/source/TScannerModelKesta.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

#include "VarnixExpress/foundation/CollabMessages.h"
#include "VarnixExpress/foundation/EngineLog.h"
#include "device/attrib/TscanAttribKesta.h"
#include "device/calibration/CalibrationSeams.h"
#include "device/control/ScanControl.h"
#include "device/hwstages/HardwareStages.h"
#include "device/models/ModelFactory.h"
#include "platform/SystemServices.h"

namespace {

constexpr char kModule[] = "TScanModKesta";
// The class id text answered for CM_DEVICE_CLASS_ID.
const wchar_t kClassIdText[] = L"{5A4B4553-5441-0001-8000-00805F9B34FB}";
// Preview kind of a low-resolution preview.
constexpr CoValue kLowResPreview = 20234;

struct ErrorMapping {
  std::uint32_t hr;
  short code;
};
// engineCode searches this from the top and gives 25 for a result that is not listed. Several
// results may share a code. 0x80040009 gives 1, which getImage takes as a cancel made at the
// device.
constexpr ErrorMapping kErrorTable[] = {
    {0x80000001u, 23}, {0x80000002u, 2},  {0x80000003u, 22}, {0x80000005u, 22}, {0x80040001u, 22},
    {0x80040002u, 23}, {0x80040003u, 3},  {0x80040004u, 4},  {0x80040005u, 6},  {0x80040006u, 9},
    {0x80040007u, 7},  {0x80040008u, 7},  {0x80040009u, 1},  {0x8004000Au, 12}, {0x8004000Bu, 5},
    {0x8004000Eu, 26}, {0x8004000Fu, 27}, {0x80040010u, 28}, {0x80040011u, 29}, {0x80040012u, 30},
    {0x80040013u, 33}, {0x80040014u, 34}, {0x80040015u, 35}, {0x80040016u, 36}, {0x80040017u, 37},
    {0x80040018u, 38}, {0x80040019u, 39}, {0x8004001Au, 40}, {0x8004001Bu, 57}, {0x8004001Cu, 68},
    {0x8004001Du, 64}, {0x8004001Eu, 63}, {0x8004001Fu, 65}, {0x80040028u, 62}, {0x80040032u, 66},
    {0x80040033u, 67}, {0x80040034u, 7},  {0x80040035u, 69},
};

short engineCode(LONG hr) {
  for (const ErrorMapping& e : kErrorTable)
    if (static_cast<std::uint32_t>(hr) == e.hr) return e.code;
  return 25;
}

// The bus carries pointers as integers, so what they point to must outlive the call. That is why
// the texts, rectangles and error triplets handed out are members or constants and not locals.
CoValue ptr(const void* p) { return reinterpret_cast<CoValue>(p); }
// A plain cast to BYTE would turn 256 into 0; this gives 1 for every non-zero value.
BYTE flag(CoValue v) { return v != 0 ? 1 : 0; }

// The device layer's lookup and model factory.
ScanSourceDevices defaultDevices() {
  ScanSourceDevices d;
  d.getScanningDevice = [](wchar_t* name, _SCAN_DEV_INFO* record) {
    return MacKesta::GetScanningDevice(name, record);
  };
  d.openMacKesta = [](unsigned productId) {
    std::shared_ptr<IKesta> device;
    TScanMacKesta::OpenMacKesta(productId, &device);
    return device;
  };
  return d;
}

// A function-local static is set up on first use, so it is ready even for code that runs during
// static initialisation.
ScanSourceDevices& devices() {
  static ScanSourceDevices d = defaultDevices();
  return d;
}

}  // namespace

void SetScanSourceDevices(const ScanSourceDevices& d) {
  devices() = d;
  // An empty function is filled with its default, so a caller can replace one of the two and leave
  // the other out.
  if (!devices().getScanningDevice) devices().getScanningDevice = defaultDevices().getScanningDevice;
  if (!devices().openMacKesta) devices().openMacKesta = defaultDevices().openMacKesta;
}

void ResetScanSourceDevices() { devices() = defaultDevices(); }

const ScanSourceDevices& GetScanSourceDevices() { return devices(); }

// ---- construction ---------------------------------------------------------------------

TScannerModelKesta::TScannerModelKesta(cCollaborationDictionary* dict, _SCAN_DEV_INFO& record, _GUID)
    : Tsource(dict), m_record(record) {
  WhoAmI("TScanModelKesta");
  // Set before the early return below, so that a source without a device model still exists and
  // initDriver reports 3.
  m_openStatus = 3;
  m_lampTimeout = 1;
  m_ticks = [] { return static_cast<DWORD>(vxplat::TickCount()); };
  if (devices().openMacKesta) m_deviceOwner = devices().openMacKesta(m_record.productId);
  IKesta* device = m_deviceOwner.get();
  if (!device) return;
  m_openStatus = 0;
  // Keeps the device even when SetInterfaceGeneration empties a slot of m_device, so the slot can
  // be restored and the destructor can still close the driver.
  m_opened = device;
  // Every interface generation starts with the same object.
  for (IKesta*& d : m_device) d = device;
  // Any of the five stages may be null when memory runs out. A constructor has no return value to
  // say so, so initDriver and init test them.
  m_matr = new (std::nothrow) TmatrKestaHW(dict, device);
  m_geom = new (std::nothrow) TgeomKestaHW(dict, device);
  m_lut = new (std::nothrow) TlutKestaHW(dict, device);
  m_attrib = new (std::nothrow) TscanAttribKesta(dict, device);
  m_imtyp = new (std::nothrow) TimtypKestaHW(dict, device);
  m_adfSelected = m_duplexSelected = m_xpaLampOn = 0;
  m_adfReadyCountdown = kAdfReadyQueries;
  // Copies a fixed 15 characters and ends the text itself, so the copy is terminated whatever the
  // record holds.
  std::wmemcpy(m_modelString, m_record.modelNumber, 15);
  m_modelString[15] = 0;
  CoSubscribe(CM_END_SESSION);
  // The ADF session end reaches the source only through a subscription.
  CoSubscribe(CM_ADF_SESSION_END);
}

TScannerModelKesta::~TScannerModelKesta() {
  CoCancelSubscription(CM_END_SESSION);
  CoCancelSubscription(CM_ADF_SESSION_END);
  // The device model outlives the source: it must not call back into it.
  if (m_eventsSubscribed && gen(7)) gen(7)->unsubscribeDriverEvents(m_eventsSubscribed);
  // m_deviceOwner is a member and is destroyed after this body, so the device still exists here
  // and while the stages that were given it are deleted.
  if (m_opened) m_opened->closeDriver();
  delete m_imtyp;
  delete m_attrib;
  delete m_lut;
  delete m_geom;
  delete m_matr;
}

void TScannerModelKesta::SetInterfaceGeneration(int generation, bool present) {
  // Generation 1 cannot be removed; the other paths fall back on it.
  if (generation < 2 || generation > 7) return;
  m_device[generation - 1] = present ? m_opened : nullptr;
}

HRESULT TScannerModelKesta::QueryInterface(CFUUIDBytes, void** out) {
  // Hands out this object whatever interface id is asked for and counts no reference, so ownership
  // does not change.
  if (out) *out = this;
  return 0;
}

HRESULT TScannerModelKesta::getKestaCLSID(_GUID&, _GUID&) { return 0; }

BYTE TScannerModelKesta::lampNeedsWarmup() { return 0; }

// ---- opening the driver ---------------------------------------------------------------------

void TScannerModelKesta::publishAll() {
  static const COLLAB_MSG kMessages[] = {
      CM_MEDIA_TYPE, CM_MEDIA_PHYSICAL_FORMAT, CM_MAX_DEVICE_RECT, CM_SCANNER_PROGRESS_ACTIVE,
      CM_SCANNER_PROGRESS_PERCENT, CM_DEECHO_FILTER_1, CM_DEECHO_FILTER_0, CM_SCANNER_HAS_COLOR,
      CM_SCANNER_HAS_CONVOLUTIONS, CM_SCANNER_HAS_RGB_TONEMAPS, CM_MAX_X_EXTENT, CM_MAX_Y_EXTENT,
      CM_MAX_X_EXTENT_PIX, CM_MAX_Y_EXTENT_PIX, CM_MAX_X_EXTENT_PIX_FLATBED, CM_MAX_Y_EXTENT_PIX_FLATBED,
      CM_MAX_X_EXTENT_PIX_ADF, CM_MAX_Y_EXTENT_PIX_ADF, CM_MAX_X_EXTENT_PIX_XPA, CM_MAX_Y_EXTENT_PIX_XPA,
      CM_ADF_READY, CM_ADF_AVAILABLE, CM_XPA_AVAILABLE, CM_ADF_SCANNER, CM_SCANNER_USE_ADF_DUPLEX,
      CM_ADF_SIMPLEX_AVAILABLE, CM_HW_DUST_AND_SCRATCH_AVAILABLE, CM_S3L_AVAILABLE, CM_LAMP_STATUS,
      CM_QUALITY_SCALE, CM_MESSAGE_20337, CM_HW_MAX_RESOLUTION, CM_HW_OPTICAL_RESOLUTION,
      CM_MAX_OPTICAL_RESOLUTION, CM_MAX_PIXEL_DEPTH, CM_DEVICE_CLASS_ID, CM_DEVICE_MODEL_TEXT,
      CM_DEVICE_RECORD_FIELD_20358, CM_DEVICE_NAME, CM_DEVICE_CONNECTION_TYPE, CM_GAMMA_ENTRIES_PER_CHANNEL,
      CM_GAMMA_MAX_ENTRY_VALUE, CM_GAMMA_BYTES_PER_ENTRY, CM_BORN_ON_DATE, CM_SCAN_COUNT,
      CM_SOURCE_MAX_RESOLUTION, CM_PAGE_FED_FROM_ADF, CM_COMPRESSION_TYPES_AVAILABLE, CM_COMPRESSION_TYPE,
      CM_ADF_TYPE, CM_LAMP_TIMEOUT, CM_LCD_SCAN_TO_STRING, CM_XPA_ROTATION, CM_ADF_ROTATION,
      CM_ADF_CAN_DETECT_END_OF_PAGE, CM_SHORT_IMAGE_IS_INCOMPLETE, CM_HW_SCANNER_TYPE, CM_NETWORK_STATE,
      CM_HW_MODEL_STRING, CM_HW_MODEL_STRING_2, CM_ADF_DUPLEX_AVAILABLE, CM_ADF_DUPLEX_ENABLED,
      CM_XPA_TEMPLATE_NUMBER, CM_SCANNER_DISPLAY_ENCODED};
  // A message published here needs a case in CoPublisherGetValue; without one it reads as 0.
  for (COLLAB_MSG m : kMessages) CoPublish(m);
  m_published = true;
}

int TScannerModelKesta::initDriver() {
  // The checks come first because the constructor could only record its failures. Attributes and
  // messages follow the opening of the driver, since many answers come from device calls.
  if (m_openStatus != 0) return LogErrorLoc(m_openStatus, "", kModule, 163);
  if (!m_imtyp || !m_geom || !m_lut || !m_attrib || !m_matr) return LogErrorLoc(2, "", kModule, 166);
  HRESULT hr = gen(1)->initDriver2(&m_record);
  if (FAILED(hr)) return mapError(hr);
  hr = gen(1)->setLampTimeout(static_cast<LAMP_STATE>(m_lampTimeout));
  if (FAILED(hr)) return mapError(hr);
  m_attrib->initAttrib();
  publishAll();
  // The handler of this message asks for CM_XPA_AVAILABLE and may switch the lamp on, so the
  // driver must be open and the messages published before it can run.
  CoSubscribeAndUpdate(CM_SCANNER_USE_XPA);
  SCANNER_TYPE type = SCANNER_FLATBED;
  hr = gen(1)->getScannerType(&type);
  if (FAILED(hr)) return mapError(hr);
  // The put handler keeps 1 for a scroll-fed device even when the device reports no ADF as
  // available.
  if (type == SCANNER_SCROLL_FED) CoPutValue(CM_ADF_SCANNER, 1);
  return 0;
}

// ---- error mapping ------------------------------------------------------------------------------

short TScannerModelKesta::mapError(LONG hr) {
  // Positive results are successes too and give 0. A negative one never does, as no code in
  // kErrorTable is 0 and neither is the default.
  if (hr >= 0) return 0;
  if (gen(1)) {
    _TAVRO_ERROR_INFO info{};
    gen(1)->getTavroErrorInfo(&info);
    // When the device has details of its own, they are published first and the engine's triplet
    // second. Each has its own member, so the second does not overwrite what the first pointer
    // leads to.
    if (info.bInitialized) {
      m_deviceTriplet.ID = 0;
      m_deviceTriplet.Error = static_cast<std::int32_t>(info.dwErrorCode);
      m_deviceTriplet.HResult = static_cast<std::uint32_t>(info.hr);
      CoPutValue(CM_ERROR_TRIPLET, ptr(&m_deviceTriplet));
      WriteLogFmt("Interface", 3, "TavroError ID=%d dwErrorCode=%d hr=0x%08x", 0, static_cast<int>(info.dwErrorCode),
                  static_cast<unsigned>(info.hr));
    }
  }
  const short code = engineCode(hr);
  m_triplet.ID = 2;
  m_triplet.Error = code;
  m_triplet.HResult = static_cast<std::uint32_t>(hr);
  CoPutValue(CM_ERROR_TRIPLET, ptr(&m_triplet));
  WriteLogFmt("Interface", 3, "KestaError ID=%d VNXError=%d hr=0x%08x", 2, static_cast<int>(code),
              static_cast<unsigned>(hr));
  LogErrorLoc(code, "", kModule, 942);
  return code;
}

// ---- capabilities ---------------------------------------------------------------------------------

BYTE TScannerModelKesta::scannerHasColor() {
  BYTE color = 0;
  if (!gen(1) || FAILED(gen(1)->scannerHasColor(&color))) return 0;
  return color;
}

BYTE TScannerModelKesta::scannerHasConvolutions() { return 0; }

// The scanner's tone tables are three tables, one a colour.
BYTE TScannerModelKesta::scannerHasRGBTonemaps() { return 1; }

LONG TScannerModelKesta::extent(bool x, unsigned char xpa, unsigned char adf) {
  if (!gen(1)) return 0;
  LONG v = 0;
  HRESULT hr;
  const WORD tmpl = static_cast<WORD>(m_xpaTemplate & 0xFFFF);
  // Generation 5 also takes the template number, cut to 16 bits; the older calls have no place for
  // it. A failure is published and the extent reads as 0.
  if (gen(5))
    hr = x ? gen(5)->maxExtentX2(xpa, tmpl, adf, &v) : gen(5)->maxExtentY2(xpa, tmpl, adf, &v);
  else
    hr = x ? gen(1)->maxExtentX(xpa, adf, &v) : gen(1)->maxExtentY(xpa, adf, &v);
  if (FAILED(hr)) {
    mapError(hr);
    return 0;
  }
  return v;
}

LONG TScannerModelKesta::maxXExtentPix(unsigned char xpa, unsigned char adf) { return extent(true, xpa, adf); }
LONG TScannerModelKesta::maxYExtentPix(unsigned char xpa, unsigned char adf) { return extent(false, xpa, adf); }
LONG TScannerModelKesta::maxXExtentPix() { return maxXExtentPix(flag(CoGetValue(CM_SCANNER_USE_XPA)), m_adfSelected); }
LONG TScannerModelKesta::maxYExtentPix() { return maxYExtentPix(flag(CoGetValue(CM_SCANNER_USE_XPA)), m_adfSelected); }
// Device extents count 300 to the unit: 2550 becomes 8.5 before the conversion to fixed point.
std::int32_t TScannerModelKesta::maxXExtent() { return DoubleToFix(maxXExtentPix() / 300.0); }
std::int32_t TScannerModelKesta::maxYExtent() { return DoubleToFix(maxYExtentPix() / 300.0); }

void TScannerModelKesta::inquireMaxDeviceRect(unsigned char xpa, unsigned char adf) {
  // The bus hands out a pointer to this member, so a later query changes what an earlier receiver
  // sees.
  m_maxDeviceRect[0] = 0;
  m_maxDeviceRect[1] = 0;
  m_maxDeviceRect[2] = maxXExtentPix(xpa, adf);
  m_maxDeviceRect[3] = maxYExtentPix(xpa, adf);
}

DWORD TScannerModelKesta::maxPixelDepth() {
  if (!gen(1)) return 0;
  DWORD depth = 0;
  const HRESULT hr = gen(1)->maxPixelDepth(flag(CoGetValue(CM_SCANNER_USE_XPA)), m_adfSelected, &depth);
  if (FAILED(hr)) {
    mapError(hr);
    depth = 0;
  }
  m_maxPixelDepth = depth;
  return depth;
}

SCANNER_MEDIA_PHYSICAL_FORMAT TScannerModelKesta::mediaPhysicalFormat() {
  // Worked out from the bus on each call: 3 when the XPA is not in use or not available, otherwise
  // 2 for a photo negative and 1 for the rest.
  if (CoGetValue(CM_SCANNER_USE_XPA) == 0 || CoGetValue(CM_XPA_AVAILABLE) == 0)
    m_physicalFormat = 3;
  else
    m_physicalFormat = CoGetValue(CM_PHOT_NEG) != 0 ? 2 : 1;
  return m_physicalFormat;
}

void TScannerModelKesta::mediaPhysicalFormat(SCANNER_MEDIA_PHYSICAL_FORMAT format) { m_physicalFormat = format; }

IM_MEDIA_TYPE TScannerModelKesta::mediaType() {
  int low, high;
  switch (mediaPhysicalFormat()) {
    case 1: low = 11, high = 16; break;
    case 2: low = 1, high = 10; break;
    case 3: low = 17, high = 20; break;
    default: return 0;
  }
  // Each physical format has its own range of media types. If the format moves from 3 to 2 while
  // the type is 18, the type falls outside 1 to 10 and becomes 1.
  if (m_mediaType < low || m_mediaType > high) {
    m_mediaType = low;
    // Posted only when the type was replaced. A listener that asks again finds it in range, so the
    // message does not repeat itself.
    CoPostMessage(CM_MEDIA_TYPE);
  }
  return m_mediaType;
}

void TScannerModelKesta::mediaType(IM_MEDIA_TYPE type) { m_mediaType = type; }

// ---- the bus ------------------------------------------------------------------------------------------

CoValue TScannerModelKesta::adfReady() {
  // Limits how often the device is asked during a scan. Only a successful query uses up the
  // countdown; at 0 the last answer is repeated until term refills it. No available ADF answers 0
  // at once and costs nothing.
  if (m_adfReadyCountdown > 0 && gen(1)) {
    BYTE available = 0;
    if (FAILED(gen(1)->adfAvailable(&available)) || !available) return 0;
    BYTE ready = 0;
    const HRESULT hr = gen(1)->adfReady(&ready);
    if (FAILED(hr)) {
      // Kept so that the next init fails with it, since a bus answer of 0 alone would look like an
      // empty feeder.
      m_pendingError = hr;
      mapError(hr);
      m_adfReady = 0;
      return 0;
    }
    m_adfReady = ready;
    --m_adfReadyCountdown;
  }
  return m_adfReady;
}

CoValue TScannerModelKesta::CoPublisherGetValue(COLLAB_MSG m) {
  IKesta* d = gen(1);
  // Answers of one device call: the value, 0 (and mapped) on failure.
  auto byteOf = [this](HRESULT hr, BYTE v) -> CoValue {
    if (FAILED(hr)) {
      mapError(hr);
      return 0;
    }
    return v;
  };
  auto dwordOf = [this](HRESULT hr, CoValue v) -> CoValue {
    if (FAILED(hr)) {
      mapError(hr);
      return 0;
    }
    return v;
  };
  const BYTE xpa = flag(CoGetValue(CM_SCANNER_USE_XPA));
  // The cases of this first switch use members or methods that cope with a missing device
  // themselves. The second switch calls through d and is reached only when d is not null.
  switch (m) {
    case CM_MEDIA_TYPE: return mediaType();
    case CM_MEDIA_PHYSICAL_FORMAT: return mediaPhysicalFormat();
    case CM_MAX_DEVICE_RECT:
      inquireMaxDeviceRect(xpa, m_adfSelected);
      return ptr(m_maxDeviceRect);
    case CM_SCANNER_PROGRESS_ACTIVE: return m_progressState.load();
    case CM_SCANNER_PROGRESS_PERCENT: return m_progressPercent.load();
    case CM_SCANNER_HAS_COLOR: return scannerHasColor();
    case CM_SCANNER_HAS_CONVOLUTIONS: return scannerHasConvolutions();
    case CM_SCANNER_HAS_RGB_TONEMAPS: return scannerHasRGBTonemaps();
    case CM_MAX_X_EXTENT: return maxXExtent();
    case CM_MAX_Y_EXTENT: return maxYExtent();
    case CM_MAX_X_EXTENT_PIX: return maxXExtentPix();
    case CM_MAX_Y_EXTENT_PIX: return maxYExtentPix();
    case CM_MAX_X_EXTENT_PIX_FLATBED: return maxXExtentPix(0, 0);
    case CM_MAX_Y_EXTENT_PIX_FLATBED: return maxYExtentPix(0, 0);
    case CM_MAX_X_EXTENT_PIX_ADF: return maxXExtentPix(0, 1);
    case CM_MAX_Y_EXTENT_PIX_ADF: return maxYExtentPix(0, 1);
    case CM_MAX_X_EXTENT_PIX_XPA: return maxXExtentPix(1, 0);
    case CM_MAX_Y_EXTENT_PIX_XPA: return maxYExtentPix(1, 0);
    case CM_ADF_READY: return adfReady();
    case CM_ADF_SCANNER: return m_adfSelected;
    case CM_SCANNER_USE_ADF_DUPLEX: return m_duplexSelected;
    case CM_LAMP_TIMEOUT: return m_lampTimeout;
    case CM_LCD_SCAN_TO_STRING: return ptr(m_lcdText.m_str);
    case CM_QUALITY_SCALE: return m_qualityScale;
    case CM_MESSAGE_20337: return m_reserved;
    case CM_MAX_PIXEL_DEPTH: return maxPixelDepth();
    case CM_DEVICE_CLASS_ID: return ptr(kClassIdText);
    case CM_DEVICE_MODEL_TEXT: return ptr(m_record.name);
    case CM_DEVICE_RECORD_FIELD_20358: return ptr(m_record.family);
    case CM_DEVICE_NAME: return ptr(m_record.deviceText);
    case CM_DEVICE_CONNECTION_TYPE: return m_record.ioType;
    case CM_HW_MODEL_STRING: return ptr(m_modelString);
    case CM_XPA_TEMPLATE_NUMBER: return m_xpaTemplate;
    default: break;
  }
  if (!d) return 0;
  switch (m) {
    case CM_DEECHO_FILTER_1:
    case CM_DEECHO_FILTER_0: {
      if (!gen(3)) return 0;
      // The filter asked for travels in the byte the answer comes back in.
      BYTE v = m == CM_DEECHO_FILTER_1 ? 1 : 0;
      // The call stands in its own statement because C++ does not fix the order in which arguments
      // are evaluated: in byteOf(call(&v), v) the value could be copied before the device fills
      // it. The cases below keep the same form for this reason.
      const HRESULT hr_ = gen(3)->getDeEchoFilter(&v);
      return byteOf(hr_, v);
    }
    case CM_ADF_AVAILABLE: {
      BYTE v = 0;
      const HRESULT hr_ = d->adfAvailable(&v);
      return byteOf(hr_, v);
    }
    case CM_XPA_AVAILABLE: {
      BYTE v = 0;
      const HRESULT hr_ = d->xpaReady(&v);
      return byteOf(hr_, v);
    }
    case CM_ADF_SIMPLEX_AVAILABLE: {
      if (!gen(4)) return 0;
      BYTE v = 0;
      const HRESULT hr_ = gen(4)->getDuplexSWControlAvailable(&v);
      return byteOf(hr_, v);
    }
    case CM_HW_DUST_AND_SCRATCH_AVAILABLE: {
      if (!gen(7)) return 0;
      BYTE v = 0;
      const HRESULT hr_ = gen(7)->getHWDSCapable(&v);
      return byteOf(hr_, v);
    }
    case CM_SCANNER_DISPLAY_ENCODED: {
      BYTE v = 0;
      const HRESULT hr_ = d->getDisplayEncoded(&v);
      return byteOf(hr_, v);
    }
    case CM_S3L_AVAILABLE: {
      if (!gen(7)) return 0;
      BYTE v = 0;
      const HRESULT hr_ = gen(7)->get6ColorCapable(&v);
      return byteOf(hr_, v);
    }
    case CM_LAMP_STATUS: {
      BYTE v = 0;
      const HRESULT hr_ = d->getLampStatus(&v, m_xpaLampOn);
      return byteOf(hr_, v);
    }
    case CM_HW_MAX_RESOLUTION:
    case CM_HW_OPTICAL_RESOLUTION:
    case CM_MAX_OPTICAL_RESOLUTION: {
      DWORD v = 0;
      const HRESULT hr_ = d->maxOpticalResolution(&v);
      return dwordOf(hr_, v);
    }
    case CM_GAMMA_ENTRIES_PER_CHANNEL: {
      DWORD v = 0;
      const HRESULT hr_ = d->getGammaEntriesPerChannel(&v);
      return dwordOf(hr_, v);
    }
    case CM_GAMMA_MAX_ENTRY_VALUE: {
      DWORD v = 0;
      const HRESULT hr_ = d->getGammaMaxEntryValue(&v);
      return dwordOf(hr_, v);
    }
    case CM_GAMMA_BYTES_PER_ENTRY: {
      DWORD v = 0;
      const HRESULT hr_ = d->getGammaBytesPerEntry(&v);
      return dwordOf(hr_, v);
    }
    case CM_BORN_ON_DATE: {
      DWORD v = 0;
      const HRESULT hr_ = d->getBornOnDate(&v);
      return dwordOf(hr_, v);
    }
    case CM_SCAN_COUNT: {
      DWORD v = 0;
      const HRESULT hr_ = d->getScanCount(&v);
      return dwordOf(hr_, v);
    }
    case CM_SOURCE_MAX_RESOLUTION: {
      LONG v = 0;
      const HRESULT hr_ = d->maxResolutionY(xpa, m_adfSelected, &v);
      return dwordOf(hr_, v);
    }
    case CM_PAGE_FED_FROM_ADF: {
      BYTE v = 0;
      const HRESULT hr_ = d->getScannerPageFedFromADF(&v);
      return byteOf(hr_, v);
    }
    case CM_COMPRESSION_TYPES_AVAILABLE: {
      COMPRESSION_TYPE v = COMPRESS_NONE;
      const HRESULT hr_ = d->getCompressionTypesAvailable(&v);
      return dwordOf(hr_, v);
    }
    case CM_COMPRESSION_TYPE: {
      COMPRESSION_TYPE v = COMPRESS_NONE;
      const HRESULT hr_ = d->getCompressionType(&v);
      return dwordOf(hr_, v);
    }
    case CM_ADF_TYPE: {
      ADFTYPE v = 0;
      const HRESULT hr = d->getADFType(&v);
      // These two results only mean that the device has no type to tell. They answer 0 here,
      // before dwordOf would publish them as errors.
      if (hr == KESTA_E_PROGRAMMER || hr == KESTA_E_NOT_IMPLEMENTED) return 0;
      const HRESULT hr_ = hr;
      return dwordOf(hr_, v);
    }
    case CM_XPA_ROTATION: {
      LONG v = 0;
      const HRESULT hr =
          gen(5) ? gen(5)->getXPARotation2(static_cast<WORD>(m_xpaTemplate & 0xFFFF), &v) : d->getXPARotation(&v);
      const HRESULT hr_ = hr;
      return dwordOf(hr_, v);
    }
    case CM_ADF_ROTATION: {
      if (!gen(2)) return 0;
      LONG v = 0;
      const HRESULT hr_ = gen(2)->getADFRotation(&v);
      return dwordOf(hr_, v);
    }
    case CM_ADF_CAN_DETECT_END_OF_PAGE: {
      BYTE v = 0;
      const HRESULT hr_ = d->getADFCanDetectEndOfPage(&v);
      return byteOf(hr_, v);
    }
    case CM_SHORT_IMAGE_IS_INCOMPLETE: {
      BYTE v = 0;
      if (gen(2)) {
        const HRESULT hr_ = gen(2)->getRescanCapable2(&v, m_adfSelected);
        return byteOf(hr_, v);
      }
      // The older call cannot be told which input is selected, so the flatbed is answered with 1
      // without asking the device. Generation 2 takes the selection as an argument.
      if (!m_adfSelected) return 1;
      return FAILED(d->getRescanCapable(&v)) ? 0 : v;
    }
    case CM_HW_SCANNER_TYPE: {
      SCANNER_TYPE v = SCANNER_FLATBED;
      return FAILED(d->getScannerType(&v)) ? 0 : v;
    }
    case CM_NETWORK_STATE: {
      if (!gen(2)) return 1;
      NETWORK_STATES v = NETWORK_SCAN_READY;
      // A failure reads as NETWORK_ERROR here, not as 0, and is not published through mapError.
      return FAILED(gen(2)->getNetworkState(&v)) ? NETWORK_ERROR : v;
    }
    case CM_HW_MODEL_STRING_2:
      // The text is fetched once and kept. The fallback below fills the same member, so a device
      // that had no text the first time is not asked again.
      if (m_modelString2[0] == 0 && gen(5)) {
        wchar_t* text = nullptr;
        if (SUCCEEDED(gen(5)->getXPAModelNumber(&text)) && text) {
          // wcsncpy writes no terminator when the text has 15 characters or more, so the next line
          // adds it.
          std::wcsncpy(m_modelString2, text, 15);
          m_modelString2[15] = 0;
        }
        // The text is this caller's to free, also when the call failed after allocating it.
        if (text) CalibDisposePtr(text);
      }
      if (m_modelString2[0] == 0) std::wmemcpy(m_modelString2, m_modelString, 16);
      return ptr(m_modelString2);
    case CM_ADF_DUPLEX_AVAILABLE: {
      if (!gen(2)) return 0;
      BYTE v = 0;
      const HRESULT hr_ = gen(2)->getDuplexAvailable(&v);
      return byteOf(hr_, v);
    }
    case CM_ADF_DUPLEX_ENABLED: {
      if (!gen(2)) return 0;
      BYTE v = 0;
      const HRESULT hr_ = gen(2)->getDuplexEnabled(&v);
      return byteOf(hr_, v);
    }
    default:
      return 0;
  }
}

void TScannerModelKesta::CoPublisherPutValue(COLLAB_MSG m, CoValue value) {
  switch (m) {
    case CM_MEDIA_TYPE:
      mediaType(static_cast<IM_MEDIA_TYPE>(value));
      break;
    case CM_MEDIA_PHYSICAL_FORMAT:
      mediaPhysicalFormat(static_cast<SCANNER_MEDIA_PHYSICAL_FORMAT>(value));
      break;
    case CM_ADF_SCANNER: {
      BYTE v = static_cast<BYTE>(value & 0xFF);
      // A request for the ADF is dropped when none is available. The scroll-fed test has to come
      // after this one, because it overrides both the request and this check.
      if (v && CoGetValue(CM_ADF_AVAILABLE) == 0) v = 0;
      SCANNER_TYPE type = SCANNER_FLATBED;
      if (gen(1) && SUCCEEDED(gen(1)->getScannerType(&type)) && type == SCANNER_SCROLL_FED) v = 1;
      if (v != m_adfSelected) {
        m_adfSelected = v;
        // The answer to this message depends on m_adfSelected, so listeners must read it again.
        CoPostMessage(CM_SHORT_IMAGE_IS_INCOMPLETE);
      }
      break;
    }
    case CM_SCANNER_USE_ADF_DUPLEX:
      // Duplex is kept only while the ADF is selected, so CM_ADF_SCANNER has to be put first; in
      // the other order the request is lost.
      m_duplexSelected =
          (CoGetValue(CM_ADF_SIMPLEX_AVAILABLE) != 0 && m_adfSelected) ? static_cast<std::uint8_t>(value & 0xFF) : 0;
      break;
    case CM_QUALITY_SCALE:
      m_qualityScale = static_cast<std::uint8_t>(value & 0xFF);
      break;
    case CM_COMPRESSION_TYPE:
      if (gen(1)) {
        const HRESULT hr = gen(1)->setCompressionType(static_cast<COMPRESSION_TYPE>(value));
        if (FAILED(hr)) mapError(hr);
      }
      break;
    case CM_LAMP_TIMEOUT:
      // An unchanged value is not sent to the device again.
      if (static_cast<std::int32_t>(value) != m_lampTimeout) {
        m_lampTimeout = static_cast<std::int32_t>(value);
        if (gen(1)) {
          const HRESULT hr = gen(1)->setLampTimeout(static_cast<LAMP_STATE>(m_lampTimeout));
          if (FAILED(hr)) mapError(hr);
        }
      }
      break;
    case CM_NETWORK_STATE:
      if (gen(2)) gen(2)->putNetworkState(static_cast<NETWORK_STATES>(value));
      break;
    case CM_XPA_TEMPLATE_NUMBER:
      m_xpaTemplate = static_cast<std::int32_t>(value);
      break;
    default:
      break;
  }
}

void TScannerModelKesta::CoReceiveMessage(COLLAB_MSG m) {
  IKesta* d = gen(1);
  switch (m) {
    case CM_SCANNER_USE_XPA: {
      const bool wanted = CoGetValue(CM_SCANNER_USE_XPA) != 0;
      if (!wanted && m_xpaLampOn) {
        if (d) d->lampOn(0);
        m_xpaLampOn = 0;
      } else if (wanted && !m_xpaLampOn) {
        // The lamp counts as on only when lampOn succeeded. Otherwise the request is taken back
        // with a 0; if that brings the message here again, nothing is wanted and the lamp is off,
        // so neither branch runs.
        if (d && CoGetValue(CM_XPA_AVAILABLE) != 0 && SUCCEEDED(d->lampOn(1)))
          m_xpaLampOn = 1;
        else
          CoPutValue(CM_SCANNER_USE_XPA, 0);
      }
      break;
    }
    case CM_END_SESSION:
      // Acts only while a sequence is running, and ends the scan before closing the driver.
      if (d && CoGetValue(CM_SEQUENCE_RUNNING) != 0) {
        d->scanTerm();
        d->closeDriver();
      }
      break;
    case CM_ADF_SESSION_END:
      if (d && CoGetValue(CM_ADF_AVAILABLE) != 0) d->adfAbortStack();
      break;
    default:
      break;
  }
}

int TScannerModelKesta::putType(IMAGE_TYPE type) { return Tsource::putType(type); }

// ---- device events and idle --------------------------------------------------------------------------

HRESULT TScannerModelKesta::EventCallback(DWORD, Tavro::TAVRO_EVENT event, LONG value, DWORD*) {
  // Stores progress and nothing else; the messages to the host are posted by the reading loop,
  // which loads these members. Event 2 carries the percentage, so a value of 120 is kept as 100.
  // Events 4 to 64 set the states 1 to 5, and unknown events are ignored with success.
  switch (static_cast<int>(event)) {
    case 2:
      m_progressPercent = std::clamp<LONG>(value, 0, 100);
      break;
    case 4: m_progressState = 1; break;
    case 8: m_progressState = 2; break;
    case 16: m_progressState = 3; break;
    case 32: m_progressState = 4; break;
    case 64: m_progressState = 5; break;
    default: break;
  }
  return 0;
}

int TScannerModelKesta::idle() {
  BYTE locked = 0;
  // The count runs only while the engine is inactive and the device says it is locked. Once more
  // than kIdleUnlockTicks have passed, the scanner is unlocked and the count starts over.
  if (CoGetValue(CM_ACTIVITY_STATE) == 0 && gen(1) && SUCCEEDED(gen(1)->getScannerLocked(&locked)) && locked) {
    // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 it
    // is 32.
    const DWORD now = m_ticks ? m_ticks() : 0;
    if (m_idleStart == 0) {
      m_idleStart = now ? now : 1;  // 0 means not counting
    } else if (now - m_idleStart > kIdleUnlockTicks) {
      gen(1)->unlockScanner();
      m_idleStart = 0;
    }
  } else {
    // Activity, an unlocked scanner or a failed query discards the time counted so far, so the
    // idle time must be unbroken.
    m_idleStart = 0;
  }
  return 0;
}

// ---- the hardware chain ---------------------------------------------------------------------------------

Transform* TScannerModelKesta::buildPipe() {
  // Links the stages in the order geometry, matrix, image type, tone table. The last one is
  // returned as the tail, through which init and term reach the chain.
  m_matr->connectInput(m_geom);
  m_imtyp->connectInput(m_matr);
  m_lut->connectInput(m_imtyp);
  const bool deep = CoGetValue(CM_SCAN_DEEP_PIXEL) != 0;
  // The image type and tone table stages must be given the same depth and type, as one feeds the
  // other.
  m_imtyp->putDeepPixel(deep);
  m_lut->putDeepPixel(deep);
  m_imtyp->putType(m_imageType);
  m_lut->putType(m_imageType);
  for (Transform* t : {static_cast<Transform*>(m_geom), static_cast<Transform*>(m_matr),
                       static_cast<Transform*>(m_imtyp), static_cast<Transform*>(m_lut)})
    t->ProfileCookie(CreateProfileCookie(t->name()));
  return m_lut;
}

void TScannerModelKesta::solveForScannerControl() {
  auto* hw = new (std::nothrow) TransformIterator(m_hwTail);
  auto* sw = new (std::nothrow) TransformIterator(this);
  // Either allocation may have failed, and deleting a null pointer does nothing. The scan then
  // goes on with no work delegated to the hardware.
  if (!hw || !sw) {
    delete hw;
    delete sw;
    return;
  }
  Transform* hwStage = hw->hardwareHead();
  sw->softwareHead();
  auto controlOf = [](Transform* t) { return t ? static_cast<TransformHW*>(t)->getControl() : nullptr; };
  TscanControl* control = controlOf(hwStage);
  int r = 0;
  // Offers the control block of each hardware stage to the software stages, starting at their
  // head. A stage's answer steers the walk: kDelegatePassOn offers the same block to the next
  // software stage, kDelegateStopAll ends the whole search, and any other answer moves on to the
  // next hardware stage.
  while (hwStage && r != kDelegateStopAll) {
    Transform* swStage = sw->current();
    if (control && swStage) {
      r = swStage->delegateToHW(control);
      if (r == kDelegateStopAll) break;
      // Passed on: the same block goes to the next software stage.
      if (r == kDelegatePassOn && sw->next()) continue;
    }
    // Reached when a software stage did not pass the block on, or when none is left to pass it to.
    // The next hardware stage is again offered from the software head.
    sw->softwareHead();
    hwStage = hw->next();
    control = controlOf(hwStage);
  }
  // The stages behind still describe their work for this scan.
  if (hwStage)
    while (Transform* t = hw->next()) controlOf(t);
  delete hw;
  delete sw;
}

HRESULT TScannerModelKesta::setScannerTonemap() {
  BYTE needs = 0;
  const HRESULT hr = gen(1)->needsGammaTable(&needs);
  if (FAILED(hr)) return hr;
  if (!needs) return 0;
  auto* record = reinterpret_cast<const ScannerTonemap*>(CoGetValue(CM_SCANNER_TONEMAP));
  // A device that needs tables must get all three colours; an incomplete record ends init with an
  // error before any line is read.
  if (!record || record->entries <= 0 || !record->red || !record->green || !record->blue) return KESTA_E_OUTOFMEMORY;
  // The device takes the size of one table in bytes.
  const DWORD bytes = CoGetValue(CM_GAMMA_BYTES_PER_ENTRY) == 2 ? 2 : 1;
  // 1024 entries of two bytes are announced as 2048. An entry size other than 2 counts as one
  // byte.
  return gen(1)->setGammaTable(static_cast<DWORD>(record->entries) * bytes, record->red, record->green, record->blue);
}

HRESULT TScannerModelKesta::setScannerMatrix() { return 0; }

// ---- the scan sequence -------------------------------------------------------------------------------------

HRESULT TScannerModelKesta::fillScanProps() {
  // Zeroed first, so a field not set below reaches the device as 0. The fullest structure is
  // filled once and cut down at the end to the form the device understands.
  _SCAN_PROPS_4 p{};
  const bool preview = CoGetValue(CM_PREVIEW_KIND) == kLowResPreview;
  p.lowResPreview = preview ? 1 : 0;
  p.useXPA = static_cast<BYTE>(CoGetValue(CM_SCANNER_USE_XPA) & 0xFF);
  // A negative counts only with the XPA in use; on the flatbed the setting is ignored.
  p.photoNegative = (p.useXPA && CoGetValue(CM_PHOT_NEG) != 0) ? 1 : 0;
  p.useADF = m_adfSelected;
  p.deepPixel = flag(CoGetValue(CM_SCAN_DEEP_PIXEL));
  p.duplex = (m_adfSelected && m_duplexSelected) ? 1 : 0;
  p.XPATemplate = static_cast<WORD>(m_xpaTemplate & 0xFFFF);
  const CoValue analysis = CoGetValue(CM_PAGE_ANALYSIS_RESULT);
  // Only results 1 to 5 name a template type, and a low-resolution preview sends 0 even for those.
  p.XPATemplateType = static_cast<WORD>((analysis >= 1 && analysis <= 5 && !preview) ? analysis : 0);
  const int image = static_cast<int>(CoGetValue(CM_CURRENT_IMAGE_ID));
  const CoValue type = CoGetValue(CM_IMAGE_TYPE, image);
  const bool colour = type == 3 || type == 4;
  // Needs both dust settings on, Kodachrome off and a colour image type, which is 3 or 4. The
  // settings are read for the current image, not for the session.
  p.useHW_DS = (CoGetValue(CM_DUST_AND_SCRATCH_ENABLE, image) != 0 && CoGetValue(CM_HW_DUST_AND_SCRATCH_ENABLE, image) != 0 &&
                CoGetValue(CM_KODACHROME_ENABLE, image) == 0 && colour)
                   ? 1
                   : 0;
  BYTE sixColour = 0;
  if (gen(7)) gen(7)->get6ColorCapable(&sixColour);
  const CoValue s3l = p.useXPA ? CoGetValue(CM_SCAN_S3L_TRANSPARENCY) : CoGetValue(CM_SCAN_S3L_FLATBED);
  // Only the lowest bit asks for six colours: a setting of 3 does, a setting of 2 does not. The
  // device must be capable and the image in colour as well.
  p.use6Color = (sixColour && colour && (s3l & 1)) ? 1 : 0;
  // The grey sensor is used only with the user interface off, pipeline mode 1 and a default type
  // of 0 or 2; one condition missing gives 0.
  const CoValue defaultType = CoGetValue(CM_DEFAULT_IMAGE_TYPE);
  p.useGreySensor = (CoGetValue(CM_USER_INTERFACE_ENABLE) == 0 && CoGetValue(CM_PIPELINE_MODE) == 1 &&
                     (defaultType == 0 || defaultType == 2))
                        ? 1
                        : 0;

  // Events are subscribed before firstScanInit4, so that those sent from the start of the scan can
  // arrive. m_eventsSubscribed records them for the destructor to undo, and m_eventsSupported
  // tells getImage whether the device can be asked to cancel.
  if (gen(7)) {
    LONG supported = 0, toSubscribe = 0;
    if (SUCCEEDED(gen(7)->getNotificationEvents(&supported, &toSubscribe))) {
      m_eventsSupported = supported;
      m_eventsToSubscribe = toSubscribe;
      if (toSubscribe &&
          SUCCEEDED(gen(7)->subscribeDriverEvents(toSubscribe, static_cast<Tavro::IEventCallback*>(this))))
        m_eventsSubscribed |= toSubscribe;
    }
    return gen(7)->firstScanInit4(&p);
  }
  // The newest interface present decides the structure; a device whose newest is generation 5 gets
  // the generation 4 form. The braces fill fields by position, so their order has to follow the
  // structure's declaration.
  if (gen(6)) {
    _SCAN_PROPS_3 p3{p.lowResPreview, p.useXPA, p.useADF, p.photoNegative, p.deepPixel, p.duplex, 0, p.XPATemplate};
    return gen(6)->firstScanInit3(&p3);
  }
  if (gen(4)) {
    _SCAN_PROPS_2 p2{p.lowResPreview, p.useXPA, p.useADF, p.photoNegative, p.deepPixel, p.duplex};
    return gen(4)->firstScanInit2(&p2);
  }
  // The oldest form has no field for duplex or the template, so those settings do not reach such a
  // device.
  _SCAN_PROPS p1{p.lowResPreview, p.useXPA, p.useADF, p.photoNegative, p.deepPixel};
  return gen(1)->firstScanInit(&p1);
}

int TScannerModelKesta::init() {
  StartProfileSegment(m_profileCookie);
  // Early returns after this point go through done, so that the profile segment opened above is
  // closed. The successful path closes it itself near the end.
  auto done = [this](int r) {
    EndProfileSegment(m_profileCookie);
    return r;
  };
  // Phase 2 marks a scan whose first read is still to come; getImage then calls finalScanInit and
  // passes the phase on to the first device read.
  m_scanPhase = 2;
  m_progressState = 0;
  m_progressPercent = 0;
  // No percentage equals -1, so the first strip is always posted.
  m_postedLinePercent = -1;
  if (m_pendingError < 0) {
    const LONG pending = m_pendingError;
    // Cleared before returning, so an ADF error found between scans fails one init and not the
    // following ones.
    m_pendingError = 0;
    return done(mapError(pending));
  }
  if (m_openStatus != 0 || !gen(1)) return done(LogErrorLoc(3, "", kModule, 163));
  if (!m_imtyp || !m_geom || !m_lut || !m_attrib || !m_matr) return done(LogErrorLoc(2, "", kModule, 166));

  HRESULT hr = fillScanProps();
  if (FAILED(hr)) return done(mapError(hr));

  m_hwTail = buildPipe();
  m_chainBuilt = 1;
  int r = m_output ? m_output->calcMap() : 0;
  if (r != 0) return done(r);

  solveForScannerControl();
  _IMAGE_TYPE asked{};
  // The device may change the type it is asked for. Its answer is put into the image type stage
  // before the chain's init below, so the chain starts with the type the device will deliver.
  if (m_imtyp->getKestaImageType(static_cast<IMAGE_TYPE>(m_imtyp->m_control.m_imageType), asked)) {
    hr = gen(1)->initImtyp(&asked);
    if (FAILED(hr)) {
      r = mapError(hr);
      if (r != 0) return done(r);
    }
    IMAGE_TYPE answer;
    if (TimtypKestaHW::getVarnixImageType(asked, answer)) m_imtyp->putType(answer);
  }
  r = m_hwTail->init();
  if (r != 0) return done(r);

  // m_inMap keeps the map as the hardware chain worked it out, while m_outMap takes the width and
  // height that the device reports.
  m_inMap = *m_hwTail->getOutputMap();
  m_outMap = m_inMap;
  DWORD width = 0, height = 0;
  hr = gen(1)->secondScanInit(&width, &height);
  if (FAILED(hr)) {
    r = mapError(hr);
    if (r != 0) return done(r);
  } else {
    m_outMap.width(static_cast<int>(width));
    m_outMap.height(static_cast<int>(height));
  }
  // The first calcMap ran before the device had reported its size, so the output works out its map
  // again with the final m_outMap.
  r = m_output ? m_output->calcMap() : 0;
  if (r != 0) return done(r);

  m_linesDelivered = 0;
  hr = setScannerTonemap();
  if (FAILED(hr) && (r = mapError(hr)) != 0) return done(r);
  hr = setScannerMatrix();
  if (FAILED(hr) && (r = mapError(hr)) != 0) return done(r);

  if (m_lcdText.Length() > 0) {
    hr = gen(1)->setLCDScanToString(m_lcdText.m_str);
    // Cleared whatever the device answered, so a text serves one scan. A device without such a
    // display is not an error, and other failures are published without stopping the scan.
    m_lcdText.Assign("");
    if (FAILED(hr) && hr != KESTA_E_NOT_IMPLEMENTED) mapError(hr);
  }
  EndProfileSegment(m_profileCookie);
  WriteLogFmt("Pipelines", 3, "Init %c%-25s w %d   h %d   rx %d   ry %d", m_bypass ? ' ' : '*', m_name,
              m_outMap.m_width, m_outMap.m_height, m_outMap.m_xRes, m_outMap.m_yRes);
  return 0;
}

void TScannerModelKesta::postProgress() {
  if (gen(7)) {
    CoPostMessage(CM_SCANNER_PROGRESS_PERCENT);
    CoPostMessage(CM_SCANNER_PROGRESS_ACTIVE);
  }
  CoPostMessage(CM_THERMOMETER_UPDATE);
}

void TScannerModelKesta::postStripProgress(int linesAfterStrip) {
  const int height = m_outMap.m_height;
  // The 64-bit product avoids overflow on very long images. 1650 of 3300 lines give 50; a height
  // of 0 gives 100 and is not divided by.
  const int percent =
      height > 0 ? static_cast<int>(static_cast<std::int64_t>(linesAfterStrip) * 100 / height) : 100;
  const std::int32_t state = m_progressState.load();
  const std::int32_t device = m_progressPercent.load();
  // A strip that leaves the line percentage, the state and the device percentage unchanged posts
  // nothing. With 6600 lines, for example, a strip of 16 lines often stays within the same
  // percent.
  if (percent == m_postedLinePercent && state == m_postedState && device == m_postedDevicePercent) return;
  m_postedLinePercent = percent;
  m_postedState = state;
  m_postedDevicePercent = device;
  postProgress();
}

int TScannerModelKesta::getImage(int* lines, Tbuffer* buffer) {
  if (!lines || *lines < 0 || !buffer || !buffer->data()) return LogErrorLoc(kTransformBadArgument, "", kModule, 600);
  // The request is saved and the count set to 0, so each later return reports no lines unless the
  // read gets to its end.
  int wanted = *lines;
  *lines = 0;
  if (!gen(1)) return LogErrorLoc(3, "", kModule, 163);
  if (m_scanPhase == 2) {
    // A failure here leaves the phase at 2, so another call would try this step again before
    // reading.
    const HRESULT hr = gen(1)->finalScanInit();
    WriteLog("Pipelines", 0, "TScannerModelKesta: finalScanInit");
    if (FAILED(hr)) return mapError(hr);
    // Device events can have moved these since init, so they are reset just before the first data.
    m_progressState = 0;
    m_progressPercent = 0;
    m_postedLinePercent = -1;
  }
  // With 3250 of 3300 lines delivered, a request for 128 is cut to 50. Once nothing is left, the
  // call returns 0 with no lines, which is how the end of the image shows.
  wanted = std::min(wanted, m_outMap.m_height - m_linesDelivered);
  // Never more lines than the caller's buffer holds.
  wanted = std::min(wanted, buffer->lines());
  if (wanted <= 0) return 0;
  const int bytesPerLine = m_outMap.m_bytesPerRow;
  if (bytesPerLine <= 0 || (buffer->bytesPerRow() > 0 && buffer->bytesPerRow() < bytesPerLine))
    return LogErrorLoc(kTransformBadArgument, "", kModule, 610);
  const DWORD bytes = static_cast<DWORD>(wanted) * static_cast<DWORD>(bytesPerLine);
  // Must be saved before the loop, because a wait sets m_scanPhase to 0.
  const bool firstRead = m_scanPhase == 2;
  bool waited = false;
  bool cancelled = false;
  DWORD got = 0;
  HRESULT hr;
  for (;;) {
    got = 0;
    if (gen(7))
      hr = gen(7)->scan2(m_scanPhase, buffer->data(), bytes, &got, static_cast<DWORD>(bytesPerLine), 250);
    else
      hr = gen(1)->scan(m_scanPhase, buffer->data(), bytes, &got, static_cast<DWORD>(bytesPerLine));
    if (hr != KESTA_S_WAITING) break;
    // No data yet: ask again for the whole request.
    m_scanPhase = 0;
    got = bytes;
    waited = true;
    postProgress();
    // Tested after each wait, as a device that keeps answering KESTA_S_WAITING would otherwise
    // hold the caller here without end.
    if (CoGetValue(CM_CANCEL_STATE) != 0) {
      cancelled = true;
      break;
    }
  }
  if (cancelled) {
    WriteLog("Pipelines", 0, "TScannerModelKesta: SW cancel detected");
    // The lowest bit of the supported events tells whether the device accepts a cancel. Without it
    // the device is not told, but the caller still gets kTransformCancelled.
    if ((m_eventsSupported & 1) && gen(7)) {
      WriteLog("Pipelines", 0, "TScannerModelKesta: Sending T_EVENT_SW_CANCEL to device");
      gen(7)->cancelScan();
    } else {
      WriteLog("Pipelines", 0, "TScannerModelKesta: T_EVENT_SW_CANCEL not supported by device");
    }
    return kTransformCancelled;
  }
  if (FAILED(hr)) {
    const short r = mapError(hr);
    // Code 1 is the device's own cancel. It is put on the bus as well, so that others who look at
    // CM_CANCEL_STATE learn of it and not just this caller.
    if (r == 1) {
      WriteLog("Pipelines", 0, "TScannerModelKesta: HW cancel detected");
      CoPutValue(CM_CANCEL_STATE, 3);
    }
    return r;
  }
  // A strip is a small share of a page: its progress goes to the host only
  // when it shows something new, as each post is a round trip to the main
  // thread.
  postStripProgress(m_linesDelivered + static_cast<int>(std::min(got, bytes) / static_cast<DWORD>(bytesPerLine)));
  // A cancel can arrive while progress is being posted. The strip just read is then dropped: the
  // line count stays 0 and m_linesDelivered does not move.
  if (CoGetValue(CM_CANCEL_STATE) != 0) return kTransformCancelled;
  if (firstRead || waited) CoPostMessage(CM_MESSAGE_CALLBACK);
  m_scanPhase = 0;
  // Bounds the count by what was asked for, so it cannot go past the buffer. Only whole lines are
  // counted: 1000 bytes at 300 a line give 3.
  got = std::min(got, bytes);
  *lines = static_cast<int>(got / static_cast<DWORD>(bytesPerLine));
  m_linesDelivered += *lines;
  return 0;
}

int TScannerModelKesta::term() {
  // Refilled so that the device is asked about paper again for the next scan.
  m_adfReadyCountdown = kAdfReadyQueries;
  // Holds the device's error while the rest is still shut down; it is returned only if the chain
  // itself ends without one.
  short scanError = 0;
  if (gen(1)) {
    const HRESULT hr = gen(1)->scanTerm();
    if (FAILED(hr)) scanError = mapError(hr);
  }
  const int r = Transform::term();
  if (r != 0) return r;
  m_linesDelivered = 0;
  int tail = 0;
  // Skipped when init never built a chain. Clearing the mark afterwards keeps a second term from
  // ending the same chain twice.
  if (m_chainBuilt && m_hwTail) tail = m_hwTail->term();
  m_chainBuilt = 0;
  // During shutdown the answer is 1, whatever the chain or the device reported.
  if (CoGetValue(CM_SHUTTING_DOWN) != 0) return 1;
  return tail != 0 ? tail : scanError;
}
