/*
 * Names the calibration set after the device's model number and CCD text, and turns a requested
 * window and output size into scan resolutions. initGeom works on a copy of the geometry and
 * writes it back only on success. Two process-wide model lists decide how deep scans are snapped
 * and when the high-resolution report is given; the setters and the lookup inside initGeom take
 * the same mutex.
 */
#include "device/models/KestaAio.h"

#include <algorithm>
#include <mutex>

#include "device/kesta/KestaInternal.h"

using namespace vxkesta;
using namespace vxmodels;

namespace {

std::mutex g_listsMutex;
std::vector<std::string> g_limited, g_high;

// Takes the mutex itself, so a caller must not already hold it: std::mutex is not recursive.
bool Listed(const std::vector<std::string>& list, const std::string& model) {
  std::lock_guard<std::mutex> lock(g_listsMutex);
  return std::find(list.begin(), list.end(), model) != list.end();
}

LONG SnapLimited(LONG r) { return r <= 300 ? 300 : r <= 600 ? 600 : 1200; }

// Doubles from 300, so 700 becomes 1200; above 19200 the answer is 38400.
LONG SnapLadder(LONG r) {
  for (LONG step = 300; step <= 19200; step *= 2)
    if (r <= step) return step;
  return 38400;
}

}  // namespace

void CKestaAio::SetLimitedResolutionModels(std::vector<std::string> models) {
  std::lock_guard<std::mutex> lock(g_listsMutex);
  g_limited = std::move(models);
}
void CKestaAio::SetHighResolutionModels(std::vector<std::string> models) {
  std::lock_guard<std::mutex> lock(g_listsMutex);
  g_high = std::move(models);
}
const std::vector<std::string>& CKestaAio::LimitedResolutionModels() { return g_limited; }
const std::vector<std::string>& CKestaAio::HighResolutionModels() { return g_high; }

HRESULT CKestaAio::needsGammaTable(BYTE* needed) {
  MODEL_TRACE("CKestaAio::needsGammaTable");
  if (!needed) MODEL_RETURN(KESTA_E_POINTER);
  *needed = m_bitsPerChannel == 1 ? 1 : 0;
  LogValue("Needs Gamma Table: %s", TrueFalse(*needed));
  MODEL_RETURN(S_OK);
}

HRESULT CKestaAio::loadScanAttrib() {
  MODEL_TRACE("CKestaAio::loadScanAttrib");
  std::string ccd;
  // An unreadable or empty CCD text counts as "t", so the name still gets a suffix.
  if (!ReadCCDType(&ccd) || ccd.empty()) ccd = "t";
  const std::vector<unsigned char> data = ReadDeviceCalibrationData();
  // The address is passed even when the data are empty; a null pointer would make BuildScanAttrib
  // read the device again.
  MODEL_RETURN(BuildScanAttrib(ScannerModelNumber() + ccd, &data));
}

HRESULT CKestaAio::initGeom(_GEOM_CONTROL* g, BYTE qualityScale, BYTE* scaled, BYTE* highRes) {
  MODEL_TRACE("CKestaAio::initGeom");
  // With either resolution interface present the base class does the whole job, including its own
  // argument checks.
  if (m_pIResolution || m_pIResCCD) MODEL_RETURN(CKesta::initGeom(g, qualityScale, scaled, highRes));
  if (!g || !scaled || !highRes) MODEL_RETURN(KESTA_E_POINTER);
  if (!m_bDriverInitialized) MODEL_RETURN(KESTA_E_PROGRAMMER);
  _GEOM_CONTROL w = *g;
  // Summed in 64 bits, because origin plus extent can overflow a LONG before the clip.
  if (int64_t{w.originX} + w.extentX > w.maxExtentX) w.extentX = w.maxExtentX - w.originX;
  if (int64_t{w.originY} + w.extentY > w.maxExtentY) w.extentY = w.maxExtentY - w.originY;
  if (m_adfPageLength != 0 && int64_t{w.originY} + w.extentY > static_cast<int64_t>(m_adfPageLength))
    w.extentY = static_cast<LONG>(m_adfPageLength) - w.originY;
  if (w.extentX <= 0 || w.extentY <= 0) {
    LogError("Empty scan window %d x %d", w.extentX, w.extentY);
    MODEL_RETURN(KESTA_E_INVALIDARG);
  }
  *scaled = 0;
  *highRes = 0;
  double effX = w.width / (w.extentX / 300.0) + 0.5;
  double effY = w.height / (w.extentY / 300.0) + 0.5;
  if (qualityScale) {
    *scaled = 1;
    // The rounding half is already included and is scaled too: 300 gives 300.5, then 450.75, cut
    // to 450.
    effX *= 1.5;
    effY *= 1.5;
  }
  effX = std::clamp(effX, static_cast<double>(w.minResX), static_cast<double>(std::max(w.minResX, w.maxResX)));
  effY = std::clamp(effY, static_cast<double>(w.minResY), static_cast<double>(std::max(w.minResY, w.maxResY)));
  w.resX = Trunc16(effX);
  w.resY = Trunc16(effY);
  const std::string model = ScannerModelNumber();
  if (m_scanProps.deepPixel || m_scanProps.useXPA) {
    DWORD depth = 0;
    // A failed depth query or a depth of 8 leaves the resolutions unsnapped.
    if (maxPixelDepth(m_scanProps.useXPA, m_scanProps.useADF, &depth) >= 0 && depth > 8) {
      if (Listed(g_limited, model)) {
        w.resX = SnapLimited(w.resX);
        w.resY = SnapLimited(w.resY);
      } else {
        w.resX = SnapLadder(w.resX);
        w.resY = SnapLadder(w.resY);
      }
    }
  }
  // Judged after snapping: a listed device whose deep scan moved from 700 to 1200 gets the report.
  if (w.resX > 900 && Listed(g_high, model)) *highRes = 1;
  *g = w;
  StoreGeometry(w);
  MODEL_RETURN(S_OK);
}
