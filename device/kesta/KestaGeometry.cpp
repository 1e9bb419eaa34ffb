// CKesta: scan-area extents, resolution limits, resolution lists and the
// snapping of a requested geometry to one the device scans.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "device/kesta/Kesta.h"
#include "device/kesta/KestaInternal.h"
#include "device/kesta/KestaLog.h"

using namespace vxkesta;

namespace {

// Serves the log line in GetResInfo; a value outside the listed modes yields "Unknown" rather than
// a null pointer, so the result can go straight into a %s.
const char* ModeName(DWORD mode) {
  switch (mode) {
    case TAVRO_MODE_COLOR: return "T_COLOR";
    case TAVRO_MODE_GREYSCALE: return "T_GREYSCALE";
    case TAVRO_MODE_BW: return "T_BW";
    case TAVRO_MODE_COLOR_S3L: return "T_COLOR_S3L";
    case TAVRO_MODE_COLOR_S3L_RAW: return "T_COLOR_S3L_RAW";
    default: return "Unknown";
  }
}

// One step of a multiplier entry: both values multiplied and clamped to
// their maxima. False when the pair does not grow any more (a multiplier of
// 1 or less, zero values, or both at their maxima), which ends the walk.
bool MultiplyStep(LONG* x, LONG* y, LONG m, LONG maxX, LONG maxY) {
  // The product is formed in 64 bits and clamped before it is narrowed, so a large multiplier
  // cannot overflow LONG. With 400 x 400, a multiplier of 2 and maxima of 1200 x 600, the steps
  // give 800 x 600, then 1200 x 600, and the next call returns false.
  LONG nx = std::min<LONG>(static_cast<LONG>(std::min<int64_t>(int64_t{*x} * m, maxX)), maxX);
  LONG ny = std::min<LONG>(static_cast<LONG>(std::min<int64_t>(int64_t{*y} * m, maxY)), maxY);
  // An axis at its maximum stays put while the other still grows. Ending the walk when neither
  // grows keeps the callers' loops finite.
  if (nx <= *x && ny <= *y) return false;
  *x = std::max(nx, *x);
  *y = std::max(ny, *y);
  return true;
}

// Tells whether a resolution entry also covers the wanted scan mode and bit depth. Continuous and
// discrete entries keep these fields at different offsets, hence the two offset parameters.
bool ModeAndDepthPass(const uint8_t* entry, size_t modesAt, size_t depthsAt, bool validate, DWORD mode,
                      DWORD bits) {
  // Without filled scan parameters there is no mode or depth to test, so the entry passes on its
  // resolution alone.
  if (!validate) return true;
  if ((tavro_get_u32(entry, modesAt) & mode) == 0) return false;
  for (int i = 0; i < 8; ++i) {
    uint8_t d = entry[depthsAt + i];
    if (d == 0) break;
    if (d == bits) return true;
  }
  // Also reached by an entry whose depth list starts with 0; under validation it matches no depth.
  return false;
}

}  // namespace

// ---- extents and limits -------------------------------------------------------------

HRESULT CKesta::maxExtentX2(BYTE bXPA, WORD xpaTemplate, BYTE bADF, LONG* extent) {
  // The width comes from exactly one capability record. When the template interface exists, an XPA
  // query for an unknown template fails instead of falling back to the general XPA width.
  KESTA_TRACE("maxExtentX2");
  // Refusing both sources at once, here and in the queries below, means the selection chains never
  // have to rank XPA against ADF.
  if (bXPA && bADF) KESTA_RETURN(KESTA_E_INVALIDARG);
  if (!extent) KESTA_RETURN(KESTA_E_POINTER);
  if (bXPA && m_pXPATemplate) {
    const uint8_t* t = TemplateRecord(xpaTemplate);
    if (!t) KESTA_RETURN(KESTA_E_INVALIDARG);
    *extent = static_cast<LONG>(tavro_get_u32(t, TAVRO_TC_MAX_WIDTH));
  } else if (bXPA) {
    *extent = static_cast<LONG>(tavro_get_u32(m_xpaCaps, TAVRO_XC_MAX_WIDTH));
  } else if (bADF) {
    // Preset to 0 because the result of getDuplexEnabled is not checked: unless a nonzero flag is
    // stored, the single-sided maximum applies.
    BYTE duplex = 0;
    getDuplexEnabled(&duplex);
    *extent = static_cast<LONG>(tavro_get_u32(m_adfCaps, duplex ? TAVRO_AC_MAX_WIDTH_DUPLEX : TAVRO_AC_MAX_WIDTH));
  } else {
    *extent = static_cast<LONG>(tavro_get_u32(m_scannerCaps, TAVRO_SC_MAX_WIDTH));
  }
  LogValue("Max X Extent: %d", *extent);
  KESTA_RETURN(S_OK);
}

HRESULT CKesta::maxExtentY2(BYTE bXPA, WORD xpaTemplate, BYTE bADF, LONG* extent) {
  KESTA_TRACE("maxExtentY2");
  if (bXPA && bADF) KESTA_RETURN(KESTA_E_INVALIDARG);
  if (!extent) KESTA_RETURN(KESTA_E_POINTER);
  if (bXPA && m_pXPATemplate) {
    const uint8_t* t = TemplateRecord(xpaTemplate);
    if (!t) KESTA_RETURN(KESTA_E_INVALIDARG);
    *extent = static_cast<LONG>(tavro_get_u32(t, TAVRO_TC_MAX_HEIGHT));
  } else if (bXPA) {
    *extent = static_cast<LONG>(tavro_get_u32(m_xpaCaps, TAVRO_XC_MAX_HEIGHT));
  } else if (bADF) {
    BYTE duplex = 0;
    getDuplexEnabled(&duplex);
    *extent = static_cast<LONG>(tavro_get_u32(m_adfCaps, duplex ? TAVRO_AC_MAX_HEIGHT_DUPLEX : TAVRO_AC_MAX_HEIGHT));
    // A page that has been fed has a measured length, stored by finalScanInit, and it replaces the
    // maximum from the capability record. 0 means no length is known.
    if (m_adfPageLength != 0) *extent = static_cast<LONG>(m_adfPageLength);
  } else {
    *extent = static_cast<LONG>(tavro_get_u32(m_scannerCaps, TAVRO_SC_MAX_HEIGHT));
  }
  LogValue("Max Y Extent: %d", *extent);
  KESTA_RETURN(S_OK);
}

HRESULT CKesta::maxExtentX(BYTE bXPA, BYTE bADF, LONG* extent) {
  KESTA_TRACE("maxExtentX");
  // Template 0 is asked for, so when the template interface exists an XPA query depends on
  // TemplateRecord(0) being available. maxExtentY does the same.
  KESTA_RETURN(maxExtentX2(bXPA, 0, bADF, extent));
}

HRESULT CKesta::maxExtentY(BYTE bXPA, BYTE bADF, LONG* extent) {
  KESTA_TRACE("maxExtentY");
  KESTA_RETURN(maxExtentY2(bXPA, 0, bADF, extent));
}

// One minimum serves both axes; getGeomControl copies it from X to Y.
HRESULT CKesta::minResolution(BYTE bXPA, BYTE bADF, LONG* res) {
  KESTA_TRACE("minResolution");
  if (bXPA && bADF) KESTA_RETURN(KESTA_E_INVALIDARG);
  if (!res) KESTA_RETURN(KESTA_E_POINTER);
  *res = bXPA ? tavro_get_u16(m_xpaCaps, TAVRO_XC_MIN_RES)
              : bADF ? tavro_get_u16(m_adfCaps, TAVRO_AC_MIN_RES) : tavro_get_u16(m_scannerCaps, TAVRO_SC_MIN_RES);
  LogValue("Min Resolution: %d", *res);
  KESTA_RETURN(S_OK);
}

HRESULT CKesta::maxResolutionX(BYTE bXPA, BYTE bADF, LONG* res) {
  KESTA_TRACE("maxResolutionX");
  if (bXPA && bADF) KESTA_RETURN(KESTA_E_INVALIDARG);
  if (!res) KESTA_RETURN(KESTA_E_POINTER);
  *res = bXPA ? tavro_get_u16(m_xpaCaps, TAVRO_XC_MAX_RES_X)
              : bADF ? tavro_get_u16(m_adfCaps, TAVRO_AC_MAX_RES_X) : tavro_get_u16(m_scannerCaps, TAVRO_SC_MAX_RES_X);
  LogValue("Max Resolution X: %d", *res);
  KESTA_RETURN(S_OK);
}

HRESULT CKesta::maxResolutionY(BYTE bXPA, BYTE bADF, LONG* res) {
  KESTA_TRACE("maxResolutionY");
  if (bXPA && bADF) KESTA_RETURN(KESTA_E_INVALIDARG);
  if (!res) KESTA_RETURN(KESTA_E_POINTER);
  *res = bXPA ? tavro_get_u16(m_xpaCaps, TAVRO_XC_MAX_RES_Y)
              : bADF ? tavro_get_u16(m_adfCaps, TAVRO_AC_MAX_RES_Y) : tavro_get_u16(m_scannerCaps, TAVRO_SC_MAX_RES_Y);
  LogValue("Max Resolution Y: %d", *res);
  KESTA_RETURN(S_OK);
}

HRESULT CKesta::maxOpticalResolution(DWORD* res) {
  KESTA_TRACE("maxOpticalResolution");
  if (!res) KESTA_RETURN(KESTA_E_POINTER);
  *res = tavro_get_u16(m_scannerCaps, TAVRO_SC_OPTICAL_RES);
  KESTA_RETURN(S_OK);
}

HRESULT CKesta::maxPixelDepth(BYTE bXPA, BYTE bADF, DWORD* depth) {
  KESTA_TRACE("maxPixelDepth");
  if (bXPA && bADF) KESTA_RETURN(KESTA_E_INVALIDARG);
  if (!depth) KESTA_RETURN(KESTA_E_POINTER);
  const uint8_t* list = bXPA ? m_xpaCaps + TAVRO_XC_COLOR_DEPTHS
                             : bADF ? m_adfCaps + TAVRO_AC_COLOR_DEPTHS : m_scannerCaps + TAVRO_SC_COLOR_DEPTHS;
  DWORD best = 0;
  // The list is not assumed to be sorted, so every depth up to the first 0 or the eighth slot is
  // compared. {8, 16, 0} gives 16; an empty list gives 0 and still succeeds.
  for (int i = 0; i < 8 && list[i] != 0; ++i) best = std::max<DWORD>(best, list[i]);
  *depth = best;
  LogValue("Max Pixel Depth: %u", best);
  KESTA_RETURN(S_OK);
}

// ---- geometry ----------------------------------------------------------------------

HRESULT CKesta::getGeomControl(_GEOM_CONTROL* g) {
  // Builds a full-area default request for the source chosen in m_scanProps, in the form initGeom
  // takes. The pixel width and height are not written here; initGeom works them out.
  KESTA_TRACE("getGeomControl");
  if (!g) KESTA_RETURN(KESTA_E_POINTER);
  if (!m_bDriverInitialized || !m_bScanPropsValid) KESTA_RETURN(KESTA_E_PROGRAMMER);
  const BYTE xpa = m_scanProps.useXPA, adf = m_scanProps.useADF;
  LogValue("useXPA %d useADF %d", xpa, adf);
  g->originX = 0;
  g->originY = 0;
  HRESULT r = maxExtentX2(xpa, 0, adf, &g->maxExtentX);
  if (r >= 0) r = maxExtentY2(xpa, 0, adf, &g->maxExtentY);
  if (r < 0) KESTA_RETURN(r);
  g->extentX = g->maxExtentX;
  g->extentY = g->maxExtentY;
  // Only a starting value: initGeom clamps it to the limits filled in below before it looks for a
  // match.
  g->resX = g->resY = 72;
  r = minResolution(xpa, adf, &g->minResX);
  if (r < 0) KESTA_RETURN(r);
  g->minResY = g->minResX;
  r = maxResolutionX(xpa, adf, &g->maxResX);
  if (r >= 0) r = maxResolutionY(xpa, adf, &g->maxResY);
  if (r >= 0) r = PopulateResLists(g);
  if (m_pLog) m_pLog->LogKestaStruct(g, 0);
  KESTA_RETURN(r);
}

HRESULT CKesta::PopulateResLists(_GEOM_CONTROL* g) {
  // Index i of both lists belongs to the same resolution pair, so the two sizes are reset together
  // and grow together. With neither resolution interface the lists stay empty and the result is
  // still S_OK.
  g->xResListSize = 0;
  g->yResListSize = 0;
  const int source = SourceOf(m_scanProps.useXPA, m_scanProps.useADF);
  if (m_pIResolution) {
    const uint8_t* list = m_resolution[source];
    // The count comes from the device record; the cut to the table's capacity keeps the walk
    // inside it.
    const int n = std::min<int>(tavro_get_u16(list, TAVRO_RL_DISCRETE_COUNT), TAVRO_RL_ENTRIES);
    std::vector<std::pair<LONG, LONG>> pairs;
    for (int i = 0; i < n; ++i) {
      const uint8_t* e = list + TAVRO_RL_DISCRETE + i * TAVRO_RL_ENTRY_SIZE;
      LONG x = tavro_get_u16(e, TAVRO_RD_X), y = tavro_get_u16(e, TAVRO_RD_Y);
      const LONG m = tavro_get_u16(e, TAVRO_RD_MULTIPLIER);
      // The entry's own pair is listed first, then each multiplied one: 75 x 75 with multiplier 2
      // and maxima of 600 x 600 yields 75, 150, 300 and 600 on both axes.
      pairs.emplace_back(x, y);
      if (m == 0) continue;
      const LONG maxX = tavro_get_u16(e, TAVRO_RD_MAX_X), maxY = tavro_get_u16(e, TAVRO_RD_MAX_Y);
      while (!(x == maxX && y == maxY) && MultiplyStep(&x, &y, m, maxX, maxY)) pairs.emplace_back(x, y);
    }
    // Different entries can yield the same pair, for example a multiplied 300 x 300 and a plain
    // one. std::unique drops only neighbouring duplicates, so the sort has to come first.
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    for (const auto& [x, y] : pairs) {
      // The pairs are in ascending order by now, so a full list loses the largest ones.
      if (g->xResListSize >= kResListSlots) break;
      g->xResList[g->xResListSize++] = x;
      g->yResList[g->yResListSize++] = y;
    }
  } else if (m_pIResCCD) {
    const uint8_t* list = m_resCCD[source];
    // These entries have no multiplier. They are copied in table order, neither sorted nor
    // stripped of duplicates.
    const int n = std::min<int>(tavro_get_u16(list, TAVRO_CL_DISCRETE_COUNT), kResListSlots);
    for (int i = 0; i < n; ++i) {
      const uint8_t* e = list + TAVRO_CL_DISCRETE + i * TAVRO_CL_DISCRETE_SIZE;
      g->xResList[g->xResListSize++] = tavro_get_u16(e, 0);
      g->yResList[g->yResListSize++] = tavro_get_u16(e, 2);
    }
  }
  return S_OK;
}

// Finds the resolution to scan for g->resX and g->resY and writes it to out without changing g.
// Continuous ranges go first because they can give the request exactly, then discrete entries that
// round it up, then the last discrete entry. Within a pass the first hit wins, so table order
// matters. Returns 1 on a match, otherwise 0 with out zeroed.
int CKesta::GetResInfo(_GEOM_CONTROL* g, DISCRETE_RESOLUTION* out) {
  *out = DISCRETE_RESOLUTION{};
  const LONG rx = g->resX, ry = g->resY;
  LogValue("Looking for best match for resX=%d and resY=%d", rx, ry);
  const int source = SourceOf(m_scanProps.useXPA, m_scanProps.useADF);
  bool found = false;
  auto set = [&](LONG x, LONG y, BYTE ccd) {
    out->x = static_cast<WORD>(x);
    out->y = static_cast<WORD>(y);
    out->ccdCount = ccd;
    found = true;
  };
  if (m_pIResolution) {
    LogValue("*** Walking IResolution lists ***");
    const uint8_t* list = m_resolution[source];
    // setupScanParam fills m_scanParams; an X resolution of 0 marks the record as not filled yet,
    // and mode and depth then play no part.
    const bool validate = m_scanParams.XResolution != 0;
    const DWORD mode = m_scanParams.ScanMode, bits = m_scanParams.BitsPerChannel;
    if (validate)
      LogValue("IResolution: validating res %d,%d for mode %s at %u bitdepth", rx, ry, ModeName(mode), bits);
    const int nc = std::min<int>(tavro_get_u16(list, TAVRO_RL_CONTINUOUS_COUNT), TAVRO_RL_ENTRIES);
    for (int i = 0; i < nc && !found; ++i) {
      const uint8_t* e = list + TAVRO_RL_CONTINUOUS + i * TAVRO_RL_ENTRY_SIZE;
      if (e[TAVRO_RC_SQUARE] && rx != ry) continue;
      if (rx < tavro_get_u16(e, TAVRO_RC_MIN_X) || rx > tavro_get_u16(e, TAVRO_RC_MAX_X) ||
          ry < tavro_get_u16(e, TAVRO_RC_MIN_Y) || ry > tavro_get_u16(e, TAVRO_RC_MAX_Y))
        continue;
      LogValue("Cont Res Match list element %d", i);
      // A range that fits may belong to another mode or depth, so the search moves on to the next
      // entry instead of failing.
      if (!ModeAndDepthPass(e, TAVRO_RC_MODES, TAVRO_RC_DEPTHS, validate, mode, bits)) continue;
      LogValue("Exact Cont Res Match element %d", i);
      set(rx, ry, e[TAVRO_RC_CCD]);
    }
    const int nd = std::min<int>(tavro_get_u16(list, TAVRO_RL_DISCRETE_COUNT), TAVRO_RL_ENTRIES);
    for (int i = 0; i < nd && !found; ++i) {
      const uint8_t* e = list + TAVRO_RL_DISCRETE + i * TAVRO_RL_ENTRY_SIZE;
      const LONG x = tavro_get_u16(e, TAVRO_RD_X), y = tavro_get_u16(e, TAVRO_RD_Y);
      const LONG m = tavro_get_u16(e, TAVRO_RD_MULTIPLIER);
      if (m == 0) {
        // The entry must be no lower than the request on both axes. A request of 200 x 200 passes
        // over 150 x 150 and takes 300 x 300.
        if (rx <= x && ry <= y) {
          LogValue("Discrete Res Match list element %d", i);
          if (ModeAndDepthPass(e, TAVRO_RD_MODES, TAVRO_RD_DEPTHS, validate, mode, bits)) {
            LogValue("Exact discrete Res Match list element %d", i);
            set(x, y, e[TAVRO_RD_CCD]);
          }
        }
        continue;
      }
      const LONG maxX = tavro_get_u16(e, TAVRO_RD_MAX_X), maxY = tavro_get_u16(e, TAVRO_RD_MAX_Y);
      // Steps are clamped to the maxima, so no multiple of this entry could reach the request.
      if (rx > maxX || ry > maxY) continue;
      LONG px = x, py = y;
      bool reached = px >= rx && py >= ry;
      // For a request of 250 x 250, an entry of 75 x 75 with multiplier 2 is tried at 150 and
      // stops at 300, the first multiple that covers both axes.
      while (!reached) {
        if (!MultiplyStep(&px, &py, m, maxX, maxY)) break;
        LogValue("Discrete Res multiplier, trying (%d,%d)", px, py);
        reached = px >= rx && py >= ry;
      }
      if (!reached) continue;
      LogValue("Discrete Res (multiplier) Match list element %d, (%d,%d)", i, px, py);
      if (ModeAndDepthPass(e, TAVRO_RD_MODES, TAVRO_RD_DEPTHS, validate, mode, bits)) {
        LogValue("Exact Discrete Res (multiplier) Match list element %d, (%d, %d)", i, px, py);
        set(px, py, e[TAVRO_RD_CCD]);
      }
    }
    // Last resort, taken without a mode or depth test. With at least one discrete entry this
    // branch therefore always ends in a match.
    if (!found && nd > 0) {
      const int i = nd - 1;
      const uint8_t* e = list + TAVRO_RL_DISCRETE + i * TAVRO_RL_ENTRY_SIZE;
      if (tavro_get_u16(e, TAVRO_RD_MULTIPLIER) != 0) {
        LONG x = tavro_get_u16(e, TAVRO_RD_MAX_X), y = tavro_get_u16(e, TAVRO_RD_MAX_Y);
        LogValue("Discrete Res multiplier, end of list, using element %d (%d,%d)", i, x, y);
        set(x, y, e[TAVRO_RD_CCD]);
      } else {
        // The entry's maximum pair; an entry that gives no maxima (0) is
        // never taken below its own pair.
        const LONG x = std::max<LONG>(tavro_get_u16(e, TAVRO_RD_MAX_X), tavro_get_u16(e, TAVRO_RD_X));
        const LONG y = std::max<LONG>(tavro_get_u16(e, TAVRO_RD_MAX_Y), tavro_get_u16(e, TAVRO_RD_Y));
        LogValue("Discrete Res, end of list, using element %d", i);
        set(x, y, e[TAVRO_RD_CCD]);
      }
    }
  } else if (m_pIResCCD) {
    LogValue("*** Walking IResCCD lists ***");
    const uint8_t* list = m_resCCD[source];
    const int nc = std::min<int>(tavro_get_u16(list, TAVRO_CL_CONTINUOUS_COUNT), TAVRO_CL_ENTRIES);
    for (int i = 0; i < nc && !found; ++i) {
      const uint8_t* e = list + TAVRO_CL_CONTINUOUS + i * TAVRO_CL_CONTINUOUS_SIZE;
      // As read here, bytes 0 and 2 hold the X range, 4 and 6 the Y range, 8 the CCD count, and 9
      // a flag that limits the entry to equal resolutions on both axes. No mode or depth is tested
      // for these records.
      if (e[9] && rx != ry) continue;
      if (rx < tavro_get_u16(e, 0) || rx > tavro_get_u16(e, 2) || ry < tavro_get_u16(e, 4) || ry > tavro_get_u16(e, 6))
        continue;
      set(rx, ry, e[8]);
    }
    const int nd = std::min<int>(tavro_get_u16(list, TAVRO_CL_DISCRETE_COUNT), TAVRO_CL_ENTRIES);
    for (int i = 0; i < nd && !found; ++i) {
      const uint8_t* e = list + TAVRO_CL_DISCRETE + i * TAVRO_CL_DISCRETE_SIZE;
      if (rx <= tavro_get_u16(e, 0) && ry <= tavro_get_u16(e, 2)) set(tavro_get_u16(e, 0), tavro_get_u16(e, 2), e[4]);
    }
    if (!found && nd > 0) {
      const uint8_t* e = list + TAVRO_CL_DISCRETE + (nd - 1) * TAVRO_CL_DISCRETE_SIZE;
      set(tavro_get_u16(e, 0), tavro_get_u16(e, 2), e[4]);
    }
  }
  if (found) LogValue("Match found: resX=%d and resY=%d", out->x, out->y);
  return found ? 1 : 0;
}

// Cuts the request to the scan area, snaps its resolution and derives the pixel size, all in
// place. The order matters: the size depends on the final extent and the snapped resolution, not
// on the requested values.
HRESULT CKesta::initGeom(_GEOM_CONTROL* g, BYTE boost, BYTE* boostedFlag, BYTE* scaledFlag) {
  KESTA_TRACE("initGeom");
  if (!g || !boostedFlag || !scaledFlag) KESTA_RETURN(KESTA_E_POINTER);
  *boostedFlag = 0;
  *scaledFlag = 0;
  if (!m_bDriverInitialized) KESTA_RETURN(KESTA_E_PROGRAMMER);
  LogValue("GEOM_CONTROL at initGeom entry:");
  if (m_pLog) m_pLog->LogKestaStruct(g, 0);
  HRESULT result = S_OK;
  // The sum is taken in 64 bits so that a huge extent cannot wrap around and slip past the limit.
  if (int64_t{g->originX} + g->extentX > g->maxExtentX) g->extentX = g->maxExtentX - g->originX;
  if (int64_t{g->originY} + g->extentY > g->maxExtentY) g->extentY = g->maxExtentY - g->originY;
  // g->maxExtentY is whatever the caller passed and may predate the paper feed, so the measured
  // page length limits the extent as well.
  if (m_adfPageLength != 0 && int64_t{g->originY} + g->extentY > static_cast<int64_t>(m_adfPageLength))
    g->extentY = static_cast<LONG>(m_adfPageLength) - g->originY;
  const LONG requestedX = g->resX;
  if (boost) {
    g->resX = static_cast<LONG>(g->resX * 1.4);
    g->resY = static_cast<LONG>(g->resY * 1.4);
  }
  // Clamping after the boost keeps the boosted value within the device limits. The minimum is
  // applied last and wins if the two limits conflict.
  g->resX = std::max(g->minResX, std::min(g->resX, g->maxResX));
  g->resY = std::max(g->minResY, std::min(g->resY, g->maxResY));
  DISCRETE_RESOLUTION found;
  if (GetResInfo(g, &found)) {
    g->resX = found.x;
    g->resY = found.y;
    if (found.ccdCount == 2) *scaledFlag = 1;
  } else {
    LogError("No resolution match for %d, %d", g->resX, g->resY);
    result = KESTA_E_PROGRAMMER;
  }
  // Reports whether the boost really took effect. 200 becomes 280 and may snap to 300; 0.75 * 300
  // = 225 is not below 200, so the flag is set. A request of 300 held at 300 by the maximum leaves
  // it clear.
  if (boost && requestedX <= 0.75 * g->resX) *boostedFlag = 1;
  // Extents count 300 units per inch for resolutions in dots per inch: an extent of 2550 at 200
  // gives 1700 pixels.
  const double wantX = static_cast<double>(g->extentX) * g->resX / 300.0;
  const double wantY = static_cast<double>(g->extentY) * g->resY / 300.0;
  // The cast drops the fraction, so a caller's width less than 2 pixels off is kept. With 1700
  // wanted, 1699 stays and 1698 is replaced.
  if (std::fabs(static_cast<double>(static_cast<int64_t>(wantX - g->width))) > 1)
    g->width = static_cast<LONG>(std::ceil(wantX));
  if (std::fabs(static_cast<double>(static_cast<int64_t>(wantY - g->height))) > 1)
    g->height = static_cast<LONG>(std::ceil(wantY));
  // setupScanParam builds the scan parameters from this copy, and initImtyp reads its resolution,
  // so later changes to the caller's record have no effect on them.
  m_geom = *g;
  m_bGeomValid = 1;
  LogValue("GEOM_CONTROL at initGeom exit:");
  if (m_pLog) m_pLog->LogKestaStruct(g, 0);
  KESTA_RETURN(result);
}

HRESULT CKesta::initGeom2(_GEOM_CONTROL* g, BYTE boost, BYTE* boostedFlag, HIGH_RES_FILTER* filter) {
  KESTA_TRACE("initGeom2");
  if (!g || !boostedFlag || !filter) KESTA_RETURN(KESTA_E_POINTER);
  BYTE scaled = 0;
  HRESULT r = initGeom(g, boost, boostedFlag, &scaled);
  DISCRETE_RESOLUTION found;
  // g now holds the snapped resolution. The lookup is repeated because the scaled flag of initGeom
  // reports only a CCD count of 2, while the filter also distinguishes 4.
  if (GetResInfo(g, &found)) {
    *filter = found.ccdCount == 2 ? HIGH_RES_FILTER_2CCD : found.ccdCount == 4 ? HIGH_RES_FILTER_4CCD
                                                                                : HIGH_RES_FILTER_NONE;
  } else {
    *filter = scaled ? HIGH_RES_FILTER_2CCD : HIGH_RES_FILTER_NONE;
  }
  KESTA_RETURN(r);
}
