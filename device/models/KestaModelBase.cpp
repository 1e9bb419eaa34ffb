/*
 * Supplies the parts device models combine: text read from capability records, calibration-set
 * naming and building, a table-driven geometry rule and the dither upload. The naming helpers all
 * end in BuildScanAttrib, which replaces the current set and remembers its name and data size.
 * RunGeomRule takes a model's GeomRule, computes on a local copy and stores the outcome through
 * StoreGeometry. The capability records and interface pointers must be filled before the helpers
 * that read them are called.
 */
#include "device/models/KestaModelBase.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "device/access/TavroConnect.h"
#include "device/calibration/ScanAttrib.h"
#include "device/calibration/ScannerProfile.h"
#include "device/models/DitherTables.h"
#include "device/kesta/KestaInternal.h"
#include "device/kesta/KestaLog.h"
#include "device/log/DeviceLog.h"

using namespace vxkesta;

namespace vxmodels {

std::vector<GeomStep> Steps(std::initializer_list<LONG> limits) {
  std::vector<GeomStep> out;
  for (LONG l : limits) out.push_back({l, l});
  return out;
}

// Only the 32-bit step saturates; the 16-bit step keeps the low bits. So 300.9 gives 300, 40000
// gives -25536, and 1e10 gives -1. Callers that need a valid resolution must limit the value
// first.
int16_t Trunc16(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) v = 2147483647.0;
  if (v <= -2147483648.0) v = -2147483648.0;
  return static_cast<int16_t>(static_cast<int32_t>(v));
}

}  // namespace vxmodels

using namespace vxmodels;

namespace {

// Calibration data a device reports larger than this are not read: no
// scanner profile comes near it, and a damaged size must not steer a huge
// allocation.
constexpr DWORD kMaxDeviceCalibrationData = 16u * 1024 * 1024;

// The ceiling as a 32-bit size, saturated (a window of the largest extent
// at a high resolution does not fit).
LONG CeilToLong(double v) {
  // Rounds up before the range checks: 2400.2 gives 2401.
  v = std::ceil(v);
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return static_cast<LONG>(v);
}

// Ends at the first zero byte, at the field width or after 15 characters, so the field needs no
// terminator.
std::string ModelText(const uint8_t* field, size_t width) {
  std::string out;
  for (size_t i = 0; i < width && i < 15 && field[i]; ++i) out += static_cast<char>(field[i]);
  return out;
}

}  // namespace

CKestaModelBase::CKestaModelBase(const char* className, const CLSID& clsid) : m_className(className) {
  // Paired with the Term call in the destructor.
  m_pLogSettings = CLogSettings::Instance(clsid);
  // The base made the model's device log already.
  std::string name = TraceName("Constructor");
  LONG result = 0;
  CKestaHRESULT trace(name.c_str(), &result, 0);
}

CKestaModelBase::~CKestaModelBase() {
  {
    // Declared before the trace, which gets its character pointer, so the text outlives the trace.
    std::string name = TraceName("Destructor");
    LONG result = 0;
    CKestaHRESULT trace(name.c_str(), &result, 0);
    delete m_pLog;
    m_pLog = nullptr;
  }
  // The block above closes the destructor trace before the log settings end.
  if (m_pLogSettings) CLogSettings::Term();
  m_pLogSettings = nullptr;
}

std::string CKestaModelBase::ScannerModelNumber() const {
  return ModelText(m_scannerCaps + TAVRO_SC_MODEL_NUMBER, 16);
}

std::string CKestaModelBase::XPAModelNumber() const { return ModelText(m_xpaCaps + TAVRO_XC_MODEL_NUMBER, 17); }

bool CKestaModelBase::ReadCCDType(std::string* text) {
  text->clear();
  if (!m_pIHWProperty) return false;
  wchar_t* value = nullptr;
  int32_t hr = TAVRO_CALL(m_pIHWProperty, TavroHWPropertyVtbl, GetString, L"CCD Type", &value);
  if (hr < 0) {
    // The string belongs to the caller and is released on failure as well, in case the device set
    // it.
    if (value) std::free(value);
    return false;
  }
  if (value) {
    // Copies at most 256 characters and turns those outside ASCII into '?'. An empty property
    // still returns true, so callers test for empty text themselves.
    for (const wchar_t* c = value; *c && text->size() < 256; ++c)
      *text += (*c > 0 && *c < 128) ? static_cast<char>(*c) : '?';
    std::free(value);
  }
  LogValue("CCD Type: %s", text->c_str());
  return true;
}

std::vector<unsigned char> CKestaModelBase::ReadDeviceCalibrationData() {
  std::vector<unsigned char> data;
  const DWORD size = tavro_get_u32(m_spfInfo, TAVRO_SPF_SIZE);
  // Without the interface or with a size of zero there is nothing to read, which is not logged as
  // an error.
  if (!m_pISPF || size == 0) return data;
  if (size > kMaxDeviceCalibrationData) {
    LogError("Device calibration data of %u bytes refused", size);
    return data;
  }
  try {
    // One byte more than the device is asked for, so the data keep a terminating zero. The
    // vector's size counts it: 1000 bytes of data give 1001.
    data.assign(static_cast<size_t>(size) + 1, 0);
  } catch (const std::bad_alloc&) {
    data.clear();
    return data;
  }
  int32_t hr = TAVRO_CALL(m_pISPF, TavroSPFVtbl, ReadData, size, data.data());
  if (hr < 0) {
    LogError("Device calibration data could not be read");
    data.clear();
  }
  return data;
}

HRESULT CKestaModelBase::BuildScanAttrib(const std::string& baseName, const std::vector<unsigned char>* deviceData) {
  m_calibrationBaseName = baseName;
  // The model's profile file lies in the support folder of the bundle the
  // device is connected through.
  char folder[256] = {};
  ICATavroConnect::Instance()->GetSupportFolder(folder, sizeof folder);
  CScannerProfile::SetSupportFolder(folder);
  // A profile the device itself offers is read whatever the model's rule
  // for naming its file; the newer of the two is used.
  std::vector<unsigned char> offered;
  // Null means "ask the device"; an empty vector means the caller has already asked, and is not
  // read again.
  if (!deviceData) {
    offered = ReadDeviceCalibrationData();
    deviceData = &offered;
  }
  const bool withData = deviceData && !deviceData->empty();
  m_calibrationDataSize = withData ? static_cast<DWORD>(deviceData->size()) : 0;
  // The scanner profile is one per process and keeps its first name until
  // the calibration set that made it is gone, so the old set goes first.
  delete m_pScanAttrib;
  // Cleared before the allocation so that an exception from the constructor cannot leave a pointer
  // to the deleted set. A failed allocation leaves null here, yet the method still returns S_OK,
  // so callers must look at the pointer.
  m_pScanAttrib = nullptr;
  m_pScanAttrib = new (std::nothrow)
      CScanAttrib(reinterpret_cast<const unsigned char*>(baseName.c_str()), "", m_bInitDriver2 ? &m_devInfo : nullptr,
                  nullptr, withData ? deviceData->data() : nullptr, m_calibrationDataSize);
  return S_OK;
}

void CKestaModelBase::StoreGeometry(const _GEOM_CONTROL& g) {
  m_geom = g;
  m_bGeomValid = 1;
  if (m_pLog) m_pLog->LogKestaStruct(const_cast<_GEOM_CONTROL*>(&g), 0);
}

// Example with steps 100, 200, 300: an extent of 2400 is 8 inches, so a width of 2000 implies 250
// dpi. That snaps to 300, and the width becomes 2400. The caller's geometry is replaced only at
// the end, so an error leaves it untouched.
HRESULT CKestaModelBase::RunGeomRule(const GeomRule& rule, _GEOM_CONTROL* g, BYTE qualityScale, BYTE* scaled,
                                     BYTE* highRes, HIGH_RES_FILTER* filter) {
  if (!g || !scaled || (!highRes && !filter)) return KESTA_E_POINTER;
  if (!m_bDriverInitialized) return KESTA_E_FAIL;
  _GEOM_CONTROL w = *g;
  // 1. The window on the bed (and on the measured page).
  if (int64_t{w.originX} + w.extentX > w.maxExtentX) w.extentX = w.maxExtentX - w.originX;
  if (int64_t{w.originY} + w.extentY > w.maxExtentY) w.extentY = w.maxExtentY - w.originY;
  if (rule.pageClip && m_adfPageLength != 0 && int64_t{w.originY} + w.extentY > static_cast<int64_t>(m_adfPageLength))
    w.extentY = static_cast<LONG>(m_adfPageLength) - w.originY;
  if (w.extentX <= 0 || w.extentY <= 0) {
    LogError("Empty scan window %d x %d", w.extentX, w.extentY);
    return KESTA_E_INVALIDARG;
  }
  *scaled = 0;
  if (highRes) *highRes = 0;
  if (filter) *filter = HIGH_RES_FILTER_NONE;
  // Cleared on each run, so a later low-resolution scan does not keep the flag of an earlier one.
  if (rule.high == HighRule::OwnFlag) m_bOwnHighRes = 0;

  // 2. The resolution the requested output size implies.
  double effX = w.width / (w.extentX / 300.0);
  const double effY = w.height / (w.extentY / 300.0);
  // std::clamp is undefined when its lower bound exceeds the upper, hence the max around the upper
  // limit.
  if (rule.earlyClamp) effX = std::clamp(effX, static_cast<double>(w.minResX), static_cast<double>(std::max(w.minResX, w.maxResX)));
  // A difference below one dpi keeps the caller's value: 299.875 against 300 stays 300, where
  // plain truncation would give 299.
  if (Trunc16(effX - w.resX) != 0) w.resX = Trunc16(effX);
  if (rule.factor14) {
    // effX itself stays unscaled, because the scale-down test in part 5 compares it with the final
    // resolution.
    if (qualityScale) w.resX = Trunc16(effX * 1.4);
    w.resX = std::clamp(w.resX, w.minResX, std::max(w.minResX, w.maxResX));
  }

  // 3. Snap to the model's steps.
  const bool quality = qualityScale && !rule.qualitySteps.empty();
  const auto& steps = quality ? rule.qualitySteps : rule.steps;
  const LONG top = quality ? rule.qualityTop : rule.top;
  bool snapped = false;
  for (const GeomStep& s : steps) {
    // The first limit that is large enough wins, so a rule's steps must be in ascending order.
    if (w.resX <= s.limit) {
      w.resX = s.value;
      snapped = true;
      break;
    }
  }
  if (!snapped && top != 0) w.resX = top;

  // 4. The Y resolution.
  LONG flatbedMaxY = 0;
  // Asked only for the two rules that use the answer.
  if (rule.y == YRule::Tazmet || rule.y == YRule::Ivra) maxResolutionY(0, 0, &flatbedMaxY);
  switch (rule.y) {
    case YRule::Default: w.resY = w.resX; break;
    // The Y rules compare the unclamped and unsnapped effY, so Y can end up above X. Under Olvaro
    // an effY of 3000 gives 4800 whatever X became.
    case YRule::Quarlo: w.resY = effY <= w.maxResX ? w.resX : 2400; break;
    case YRule::Tazmet: w.resY = flatbedMaxY == 4800 && effY > 2400 ? 4800 : w.resX; break;
    case YRule::Ivra: w.resY = flatbedMaxY == 9600 && effY > 4800 ? 9600 : w.resX; break;
    case YRule::Olvaro: w.resY = effY > 2400 ? 4800 : w.resX; break;
    case YRule::Pavesta: w.resY = !m_scanProps.lowResPreview && w.resX < 150 ? 150 : w.resX; break;
  }

  // 5. Scale-down and high-resolution reports.
  if (qualityScale) {
    // A snap from 200 to 300 is reported, as 200 is at most 225; one from 250 to 300 is not.
    if (rule.scaled == ScaledRule::Ratio075 && effX <= 0.75 * w.resX) *scaled = 1;
    if (rule.scaled == ScaledRule::Below450 && w.resX < 450) *scaled = 1;
  }
  BYTE high = 0;
  HIGH_RES_FILTER f = HIGH_RES_FILTER_NONE;
  switch (rule.high) {
    case HighRule::Above: high = w.resX > rule.highAt; break;
    case HighRule::AtLeast: high = w.resX >= rule.highAt; break;
    case HighRule::Equal: high = w.resX == rule.highAt; break;
    case HighRule::Filter:
      // 2400 sets both the filter and the plain flag, while 4800 sets only the filter.
      f = w.resX == 4800 ? HIGH_RES_FILTER_4CCD : w.resX == 2400 ? HIGH_RES_FILTER_2CCD : HIGH_RES_FILTER_NONE;
      high = f == HIGH_RES_FILTER_2CCD;
      break;
    // The result stays in the member; the caller's highRes is written as 0 under this rule.
    case HighRule::OwnFlag: m_bOwnHighRes = w.resX > rule.highAt; break;
    case HighRule::Never: break;
  }
  if (highRes) *highRes = high;
  if (filter) *filter = f;

  // 6. The output size at the chosen resolutions.
  const double dx = static_cast<double>(int64_t{w.extentX} * w.resX) / 300.0;
  const double dy = static_cast<double>(int64_t{w.extentY} * w.resY) / 300.0;
  // The difference is cut to a whole number, so a size less than two pixels off is kept: 1.9 off
  // stays, 2 off is replaced.
  const int64_t ddx = static_cast<int64_t>(dx - w.width), ddy = static_cast<int64_t>(dy - w.height);
  if (ddx > 1 || ddx < -1) w.width = CeilToLong(dx);
  if (ddy > 1 || ddy < -1) w.height = CeilToLong(dy);

  *g = w;
  StoreGeometry(w);
  return S_OK;
}

HRESULT CKestaModelBase::GeomControlWithLists(const char* traceName, _GEOM_CONTROL* g, const std::vector<LONG>& xList,
                                              const std::vector<LONG>& yList) {
  MODEL_TRACE(traceName);
  if (!g) MODEL_RETURN(KESTA_E_POINTER);
  // Runs first because the lists are written over what it fills in. Its result is returned at the
  // end, but the lists are written even if it failed.
  HRESULT r = CKesta::getGeomControl(g);
  // Entries beyond the slots of the fixed array are dropped, and the size reports only those
  // copied.
  g->xResListSize = static_cast<LONG>(std::min<size_t>(xList.size(), kResListSlots));
  for (LONG i = 0; i < g->xResListSize; ++i) g->xResList[i] = xList[static_cast<size_t>(i)];
  g->yResListSize = static_cast<LONG>(std::min<size_t>(yList.size(), kResListSlots));
  for (LONG i = 0; i < g->yResListSize; ++i) g->yResList[i] = yList[static_cast<size_t>(i)];
  if (m_pLog) m_pLog->LogKestaStruct(g, 0);
  MODEL_RETURN(r);
}

// ---- calibration-set names ------------------------------------------------------

HRESULT CKestaModelBase::LoadPlain(bool readCCD) {
  const std::string tn = TraceName("loadScanAttrib");
  MODEL_TRACE(tn.c_str());
  if (readCCD) {
    std::string ignored;
    // The text does not enter the name; the read only queries the device and logs the value.
    ReadCCDType(&ignored);
  }
  MODEL_RETURN(BuildScanAttrib("lm" + ScannerModelNumber(), nullptr));
}

HRESULT CKestaModelBase::LoadWithCCDSuffix(const std::string& model, const char* match, const char* hit,
                                           const char* miss, const char* unreadable) {
  const std::string tn = TraceName("loadScanAttrib");
  MODEL_TRACE(tn.c_str());
  std::string ccd;
  const char* suffix = unreadable;
  // Empty text counts as unreadable and not as a mismatch, so it takes its own suffix.
  if (ReadCCDType(&ccd) && !ccd.empty()) suffix = ccd == match ? hit : miss;
  MODEL_RETURN(BuildScanAttrib("lm" + model + suffix, nullptr));
}

HRESULT CKestaModelBase::LoadWithXPA(const std::vector<unsigned char>* deviceData) {
  const std::string tn = TraceName("loadScanAttrib");
  MODEL_TRACE(tn.c_str());
  std::string model = ScannerModelNumber();
  // A six-character number keeps its first four. The size test stops the unsigned subtraction from
  // wrapping for shorter ones; two characters or fewer give an empty part.
  model = model.size() > 2 ? model.substr(0, model.size() - 2) : std::string();
  MODEL_RETURN(BuildScanAttrib("lm" + model + XPAModelNumber(), deviceData));
}

// ---- device dither ------------------------------------------------------------------

HRESULT CKestaModelBase::SendDitherMatrix(TavroInterface* dither) {
  uint8_t caps[64] = {};
  int32_t hr = TAVRO_CALL(dither, TavroDitherVtbl, GetCapabilities, caps, sizeof caps);
  if (hr < 0) return mapTavroError(hr, m_dwErrorCode);
  // Refuses a device whose answers differ from what the fixed table upload below is written for.
  if (tavro_get_u32(caps, 0) != 2 || (tavro_get_u32(caps, 4) & 1) == 0 || tavro_get_u32(caps, 8) != 255) {
    LogError("Dither capabilities %u %u %u not usable", tavro_get_u32(caps, 0), tavro_get_u32(caps, 4),
             tavro_get_u32(caps, 8));
    return KESTA_E_PROGRAMMER;
  }
  const int which = DitherTableFor(m_ditherThreshold);
  LogValue("Dither threshold %d: table %d", m_ditherThreshold, which);
  // 64 thresholds of 32 bits in the host's byte order.
  uint8_t bytes[256];
  const DitherMatrix& table = DitherTable(which);
  // The 64 thresholds of 4 bytes fill the 256-byte buffer exactly; a table of another size would
  // need both changed.
  std::memcpy(bytes, table.data(), sizeof bytes);
  hr = TAVRO_CALL(dither, TavroDitherVtbl, SetMatrix, bytes);
  return hr < 0 ? mapTavroError(hr, m_dwErrorCode) : S_OK;
}
