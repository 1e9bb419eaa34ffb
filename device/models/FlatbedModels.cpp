/*
 * Supplies what sets the flatbed scanner models apart: geometry rules, the resolutions offered,
 * the way scan attributes are loaded, and a few device operations. The step and filter frames
 * fetch Rule(), XList() and YList() from the concrete model and pass them to the shared
 * RunGeomRule and GeomControlWithLists, so such a model supplies data rather than logic. Some of
 * these getters read m_scanProps or m_scannerCaps when called, so their answers follow the current
 * scan settings and device. A model's rule and its lists describe the same resolutions and need to
 * be changed together.
 */
#include "device/models/FlatbedModels.h"

#include "device/kesta/KestaInternal.h"
#include "device/kesta/KestaLog.h"

using namespace vxkesta;
using namespace vxmodels;

// ---- shared frames ------------------------------------------------------------------

HRESULT CKestaGammaModel::needsGammaTable(BYTE* needed) {
  // The name is kept in a local string because MODEL_TRACE receives a bare pointer into it, which
  // has to stay valid while the method runs.
  const std::string tn = TraceName("needsGammaTable");
  MODEL_TRACE(tn.c_str());
  if (!needed) MODEL_RETURN(KESTA_E_POINTER);
  *needed = 1;
  MODEL_RETURN(S_OK);
}

HRESULT CKestaStepModel::initGeom(_GEOM_CONTROL* g, BYTE qualityScale, BYTE* scaled, BYTE* highRes) {
  const std::string tn = TraceName("initGeom");
  MODEL_TRACE(tn.c_str());
  if (!highRes) MODEL_RETURN(KESTA_E_POINTER);
  // The rule is built afresh on each call, so a changed scan property takes effect at once. The
  // null last argument is the filter slot: a step model asks for the high-resolution flag alone.
  MODEL_RETURN(RunGeomRule(Rule(), g, qualityScale, scaled, highRes, nullptr));
}

// Has no MODEL_TRACE of its own; the trace name goes to GeomControlWithLists instead. A model that
// does not override YList() offers the same resolutions on both axes.
HRESULT CKestaStepModel::getGeomControl(_GEOM_CONTROL* g) {
  const std::string tn = TraceName("getGeomControl");
  return GeomControlWithLists(tn.c_str(), g, XList(), YList());
}

// Gets its answer from initGeom2, so the rule is run in one place, and reduces the filter to a
// flag: HIGH_RES_FILTER_2CCD gives 1 and every other filter gives 0. On failure *highRes is left
// untouched.
HRESULT CKestaFilterModel::initGeom(_GEOM_CONTROL* g, BYTE qualityScale, BYTE* scaled, BYTE* highRes) {
  const std::string tn = TraceName("initGeom");
  MODEL_TRACE(tn.c_str());
  if (!highRes) MODEL_RETURN(KESTA_E_POINTER);
  HIGH_RES_FILTER filter = HIGH_RES_FILTER_NONE;
  HRESULT r = initGeom2(g, qualityScale, scaled, &filter);
  if (r >= 0) *highRes = filter == HIGH_RES_FILTER_2CCD ? 1 : 0;
  MODEL_RETURN(r);
}

HRESULT CKestaFilterModel::initGeom2(_GEOM_CONTROL* g, BYTE qualityScale, BYTE* scaled, HIGH_RES_FILTER* filter) {
  const std::string tn = TraceName("initGeom2");
  MODEL_TRACE(tn.c_str());
  if (!filter) MODEL_RETURN(KESTA_E_POINTER);
  // The reverse of the step model's call: the high-resolution slot is null and the filter slot is
  // filled.
  MODEL_RETURN(RunGeomRule(Rule(), g, qualityScale, scaled, nullptr, filter));
}

// ---- CKestaQuarlo ---------------------------------------------------------------------

HRESULT CKestaQuarlo::loadScanAttrib() { return LoadPlain(true); }

GeomRule CKestaQuarlo::Rule() const {
  GeomRule r;
  r.pageClip = r.earlyClamp = r.factor14 = true;
  // Without lowResPreview the first step gives 200 instead of 100, matching XList(), which offers
  // 100 only when that property is set.
  r.steps = {{100, m_scanProps.lowResPreview ? 100 : 200}, {200, 200}, {300, 300}, {600, 600}};
  r.top = 1200;
  r.y = YRule::Quarlo;
  r.high = HighRule::Above;
  // Of the x resolutions in XList(), 1200 is the only one above this mark.
  r.highAt = 600;
  return r;
}

std::vector<LONG> CKestaQuarlo::XList() const {
  if (m_scanProps.lowResPreview) return {100, 200, 300, 600, 1200};
  return {200, 300, 600, 1200};
}

std::vector<LONG> CKestaQuarlo::YList() const {
  // The y axis offers one resolution more than the x axis. Extending XList() keeps the
  // lowResPreview case the same on both axes.
  std::vector<LONG> y = XList();
  y.push_back(2400);
  return y;
}

// ---- CKestaBrenvikar ------------------------------------------------------------------

HRESULT CKestaBrenvikar::loadScanAttrib() { return LoadPlain(false); }

HRESULT CKestaBrenvikar::getXPARotation(LONG* degrees) {
  MODEL_TRACE("CKestaBrenvikar::getXPARotation");
  if (!degrees) MODEL_RETURN(KESTA_E_POINTER);
  *degrees = 180;
  MODEL_RETURN(S_OK);
}

GeomRule CKestaBrenvikar::Rule() const {
  GeomRule r;
  r.earlyClamp = true;
  r.steps = Steps({50, 100, 150, 300, 600});
  r.top = 1200;
  // A second step table for quality scaling. It lands on the same resolutions as the plain steps
  // but moves up sooner: 100 is paired with 150 here, while the plain table has a step at 100
  // itself.
  r.qualitySteps = {{30, 50}, {75, 100}, {100, 150}, {200, 300}, {600, 600}};
  r.qualityTop = 1200;
  r.scaled = ScaledRule::Below450;
  r.high = HighRule::Above;
  r.highAt = 600;
  return r;
}

std::vector<LONG> CKestaBrenvikar::XList() const { return {50, 100, 150, 300, 600, 1200}; }

// ---- CKestaTazmet -----------------------------------------------------------------------

HRESULT CKestaTazmet::loadScanAttrib() { return LoadPlain(false); }

GeomRule CKestaTazmet::Rule() const {
  GeomRule r;
  r.pageClip = r.earlyClamp = r.factor14 = true;
  r.steps = Steps({150, 300, 600, 1200, 2400});
  r.top = 0;  // above 2400 the clamped value stays
  r.y = YRule::Tazmet;
  r.high = HighRule::Above;
  r.highAt = 1200;
  return r;
}

std::vector<LONG> CKestaTazmet::XList() const { return {150, 300, 600, 1200, 2400}; }
std::vector<LONG> CKestaTazmet::YList() const { return {150, 300, 600, 1200, 2400, 4800}; }

// ---- CKestaIvra -------------------------------------------------------------------------

HRESULT CKestaIvra::loadScanAttrib() { return LoadPlain(false); }

GeomRule CKestaIvra::Rule() const {
  GeomRule r;
  r.factor14 = true;
  // The first step turns into 300 unless lowResPreview is set, the same condition under which
  // XList() leaves out 150.
  r.steps = {{150, m_scanProps.lowResPreview ? 150 : 300}, {300, 300}, {600, 600}, {1200, 1200}, {2400, 2400}};
  r.top = 4800;
  r.y = YRule::Ivra;
  r.high = HighRule::Filter;
  return r;
}

std::vector<LONG> CKestaIvra::XList() const {
  if (m_scanProps.lowResPreview) return {150, 300, 600, 1200, 2400, 4800};
  return {300, 600, 1200, 2400, 4800};
}

std::vector<LONG> CKestaIvra::YList() const {
  std::vector<LONG> y = XList();
  y.push_back(9600);
  return y;
}

// ---- CKestaZorvin -----------------------------------------------------------------------

HRESULT CKestaZorvin::loadScanAttrib() {
  return LoadWithCCDSuffix(ScannerModelNumber(), "SONY", "s", "t", "s");
}

GeomRule CKestaZorvin::Rule() const {
  GeomRule r;
  r.pageClip = r.factor14 = true;
  // With useXPA the 1200 step gives 2400, so 1200 is never chosen for a transparency scan; XList()
  // drops 1200 under the same condition.
  r.steps = {{100, m_scanProps.lowResPreview ? 100 : 200}, {200, 200}, {300, 300}, {600, 600},
             {1200, m_scanProps.useXPA ? 2400 : 1200}};
  r.top = 2400;
  r.high = HighRule::Above;
  r.highAt = 600;
  return r;
}

std::vector<LONG> CKestaZorvin::XList() const {
  if (m_scanProps.useXPA) return {200, 300, 600, 2400};
  return {200, 300, 600, 1200, 2400};
}

// ---- CKestaDrumelo ----------------------------------------------------------------------

HRESULT CKestaDrumelo::loadScanAttrib() { return LoadWithXPA(nullptr); }

GeomRule CKestaDrumelo::Rule() const {
  GeomRule r;
  r.factor14 = true;
  r.steps = Steps({100, 200, 300, 400, 600, 800, 1200, 2400});
  r.top = 4800;
  // Shares the y rule of CKestaIvra, although the extra 9600 y resolution is offered here only if
  // the device reports it.
  r.y = YRule::Ivra;
  r.high = HighRule::Filter;
  return r;
}

std::vector<LONG> CKestaDrumelo::XList() const { return {100, 200, 300, 400, 600, 800, 1200, 2400, 4800}; }

std::vector<LONG> CKestaDrumelo::YList() const {
  std::vector<LONG> y = XList();
  // The flatbed's maximum Y resolution, as maxResolutionY reports it.
  if (tavro_get_u16(m_scannerCaps, TAVRO_SC_MAX_RES_Y) == 9600) y.push_back(9600);
  return y;
}

// ---- CKestaOlvaro -----------------------------------------------------------------------

HRESULT CKestaOlvaro::loadScanAttrib() {
  return LoadWithCCDSuffix(ScannerModelNumber(), "Sony", "s", "t", "t");
}

GeomRule CKestaOlvaro::Rule() const {
  GeomRule r;
  r.factor14 = true;
  r.steps = Steps({100, 200, 300, 400, 600, 800, 1200});
  r.top = 2400;
  r.y = YRule::Olvaro;
  r.high = HighRule::AtLeast;
  r.highAt = 1200;
  return r;
}

std::vector<LONG> CKestaOlvaro::XList() const { return {100, 200, 300, 400, 600, 800, 1200, 2400}; }

std::vector<LONG> CKestaOlvaro::YList() const {
  std::vector<LONG> y = XList();
  y.push_back(4800);
  return y;
}

// ---- CKestaCaskel -----------------------------------------------------------------------

HRESULT CKestaCaskel::loadScanAttrib() { return LoadPlain(true); }

GeomRule CKestaCaskel::Rule() const {
  GeomRule r;
  r.pageClip = r.factor14 = true;
  r.steps = Steps({150, 200, 300, 600});
  r.top = 1200;
  r.high = HighRule::Never;
  return r;
}

std::vector<LONG> CKestaCaskel::XList() const { return {150, 200, 300, 600, 1200}; }

// ---- CKestaSundro, CKestaTolvek -----------------------------------------------------------

HRESULT CKestaSundro::loadScanAttrib() { return LoadPlain(false); }
HRESULT CKestaTolvek::loadScanAttrib() { return LoadPlain(false); }

// ---- CKestaMorvay -----------------------------------------------------------------------

HRESULT CKestaMorvay::loadScanAttrib() { return LoadWithCCDSuffix(kCalibrationModel, "NEC", "n", "t", "t"); }

// This model does not derive from the step frame, so it builds its rule in place and calls
// RunGeomRule itself. In the quality table the first step gives 150 for a low-resolution preview
// and otherwise 300, the same as the second step.
HRESULT CKestaMorvay::initGeom(_GEOM_CONTROL* g, BYTE qualityScale, BYTE* scaled, BYTE* highRes) {
  MODEL_TRACE("CKestaMorvay::initGeom");
  if (!highRes) MODEL_RETURN(KESTA_E_POINTER);
  GeomRule r;
  r.earlyClamp = true;
  r.steps = Steps({75, 150, 300, 600});
  r.top = 1200;
  r.qualitySteps = {{100, m_scanProps.lowResPreview ? 150 : 300}, {225, 300}, {600, 600}};
  r.qualityTop = 1200;
  r.high = HighRule::Equal;
  r.highAt = 1200;
  MODEL_RETURN(RunGeomRule(r, g, qualityScale, scaled, highRes, nullptr));
}

HRESULT CKestaMorvay::getGeomControl(_GEOM_CONTROL* g) {
  const std::vector<LONG> list = {75, 150, 300, 600, 1200};
  return GeomControlWithLists("CKestaMorvay::getGeomControl", g, list, list);
}

// If m_currentLamp already names a lamp, the base class answers. Otherwise the device is asked,
// and the lamp counts as on only when the number read fits the request: 2 with xpa set, 1 without.
// A missing property interface or a failed read is not an error; it reports off with S_OK.
HRESULT CKestaMorvay::getLampStatus(BYTE* on, BYTE xpa) {
  MODEL_TRACE("CKestaMorvay::getLampStatus");
  if (!on) MODEL_RETURN(KESTA_E_POINTER);
  if (m_currentLamp != LAMP_NONE) MODEL_RETURN(CKesta::getLampStatus(on, xpa));
  *on = 0;
  int32_t hr = S_OK;
  DWORD status = 0;
  {
    CTavroLock lock(this, kLockTimeoutMs);
    if (!lock.Locked()) MODEL_RETURN(mapTavroError(lock.Result(), lock.Status()));
    if (m_pIHWProperty) {
      int32_t which = 0;
      int32_t pr = TAVRO_CALL(m_pIHWProperty, TavroHWPropertyVtbl, GetNumber, L"CurrentLampOn", &which);
      LogValue("CurrentLampOn: %d", pr >= 0 ? which : -1);
      if (pr >= 0 && ((xpa && which == 2) || (!xpa && which == 1))) {
        *on = 1;
        // The lamp that was found lit is also sent its lamp-on command, and that command's result
        // decides what the method returns. Without an XPA interface hr stays S_OK.
        if (xpa) {
          if (m_pIXPA) hr = TAVRO_CALL0(m_pIXPA, TavroXPAVtbl, XPALampOn);
        } else {
          hr = TAVRO_CALL0(m_pIScanner, TavroScannerVtbl, LampOn);
        }
      }
    }
    // The error code is copied while the lock is still held, because another call could change it
    // once the lock is released; the mapping below then uses the copy.
    status = m_dwErrorCode;
  }
  MODEL_RETURN(hr >= 0 ? S_OK : mapTavroError(hr, status));
}

// ---- CKestaVeriko -----------------------------------------------------------------------

HRESULT CKestaVeriko::loadScanAttrib() { return LoadPlain(false); }

// Starts from the base class's image type and raises the bit depth to the device maximum for
// six-colour RGB (channel 0) or RGBi (channel 6) scans that do not use the XPA. If maxPixelDepth
// fails, the type stays as the base left it and its error is returned.
HRESULT CKestaVeriko::initImtyp(_IMAGE_TYPE* type) {
  MODEL_TRACE("CKestaVeriko::initImtyp");
  if (!type) MODEL_RETURN(KESTA_E_POINTER);
  CKesta::initImtyp(type);
  DWORD depth = 0;
  HRESULT r = maxPixelDepth(m_scanProps.useXPA, m_scanProps.useADF, &depth);
  if (r >= 0) {
    const bool rgb = type->colorChannel == 0, rgbi = type->colorChannel == 6;
    if (!m_scanProps.useXPA && (rgb || rgbi) && m_scanProps.use6Color) {
      LogValue("6-color %s scan at %u bits per channel", rgb ? "RGB" : "RGBi", depth);
      type->bitsPerChannel = static_cast<int32_t>(depth);
      // The member is kept equal to the caller's type, and both are set before setupScanParam
      // runs.
      m_bitsPerChannel = static_cast<int32_t>(depth);
    }
    setupScanParam();
  }
  MODEL_RETURN(r);
}

// Adjusts what the base class computed, so the base has to run first; if it fails, or the scan
// does not use the XPA, nothing is changed here.
HRESULT CKestaVeriko::setupScanParam() {
  MODEL_TRACE("CKestaVeriko::setupScanParam");
  HRESULT r = CKesta::setupScanParam();
  if (r >= 0 && m_scanProps.useXPA) {
    // Six-colour and useHW_DS transparency scans need equal resolutions on both axes, so x 2400
    // with y 4800 becomes 2400 by 2400. X is never altered, so the 4800 test below is unaffected.
    if (m_scanParams.YResolution != m_scanParams.XResolution && (m_scanProps.use6Color || m_scanProps.useHW_DS))
      m_scanParams.YResolution = m_scanParams.XResolution;
    if (m_scanProps.photoNegative && m_scanParams.XResolution == 4800 && m_scanParams.ScanMode == TAVRO_MODE_COLOR_S3L) {
      LogValue("XPA negative at 4800 dpi: COLOR_S3L becomes COLOR");
      m_scanParams.ScanMode = TAVRO_MODE_COLOR;
    }
  }
  MODEL_RETURN(r);
}

// ---- CKestaNimbrel ----------------------------------------------------------------------

HRESULT CKestaNimbrel::loadScanAttrib() { return LoadPlain(true); }

GeomRule CKestaNimbrel::Rule() const {
  GeomRule r;
  r.pageClip = r.factor14 = true;
  // These steps and the top value are exactly the entries of XList(), which also serves as the y
  // list.
  r.steps = Steps({75, 150, 200, 300, 600, 1200, 2400});
  r.top = 4800;
  r.high = HighRule::Filter;
  return r;
}

std::vector<LONG> CKestaNimbrel::XList() const { return {75, 150, 200, 300, 600, 1200, 2400, 4800}; }

// Zero in *avail is a valid answer, not a failure, so the call still returns S_OK.
HRESULT CKestaNimbrel::HWMatrixAvail(BYTE* avail) {
  MODEL_TRACE("CKestaNimbrel::HWMatrixAvail");
  if (!avail) MODEL_RETURN(KESTA_E_POINTER);
  *avail = 0;
  MODEL_RETURN(S_OK);
}

HRESULT CKestaNimbrel::setDitherMatrix() {
  MODEL_TRACE("CKestaNimbrel::setDitherMatrix");
  // Scans other than dithered black-and-white need no matrix and succeed without touching the
  // device.
  if (!(m_scanParams.ScanMode == TAVRO_MODE_BW && m_scanParams.ScanOptions == TAVRO_OPT_BW_DITHER)) MODEL_RETURN(S_OK);
  if (!m_pDither) MODEL_RETURN(KESTA_E_INVALIDARG);
  MODEL_RETURN(SendDitherMatrix(m_pDither));
}

HRESULT CKestaNimbrel::setRGBMatrix() {
  MODEL_TRACE("CKestaNimbrel::setRGBMatrix");
  static const double kIdentity[9] = {1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
  // m_hwMatrix is reset before the interface check, so it holds the identity even when there is no
  // device matrix to write to.
  for (int i = 0; i < 9; ++i) m_hwMatrix[i] = kIdentity[i];
  if (!m_pHWMatrix) MODEL_RETURN(S_OK);
  int32_t hr = TAVRO_CALL(m_pHWMatrix, TavroHWMatrixVtbl, SetMatrix, m_hwMatrix);
  MODEL_RETURN(hr < 0 ? mapTavroError(hr, m_dwErrorCode) : S_OK);
}
