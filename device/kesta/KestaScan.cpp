// CKesta: the operations that run one scan, in the order the scanner source
// calls them: initImtyp, secondScanInit (lock, network state, scan
// parameters, image size), finalScanInit (feeder, lamp and warm-up,
// calibration, compression, matrices, start), scan2 / scan (blocks through
// the reader task) and scanTerm; with setupScanParam, setADFOptions and the
// compression level on the way.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "device/calibration/CalibrationSeams.h"
#include "device/calibration/ScanAttrib.h"
#include "device/kesta/CapabilityDumps.h"
#include "device/kesta/Kesta.h"
#include "device/kesta/KestaInternal.h"
#include "device/kesta/KestaLog.h"
#include "device/kesta/ScanThread.h"
#include "platform/SystemServices.h"

using namespace vxkesta;

namespace {

constexpr int kDepthSlots = 8;

// A depth list of the capability records: up to eight depths, a zero ends it.
struct Depths {
  // Only the first n slots hold depths; the constructor copies up to the terminating 0, or all
  // eight when there is none.
  uint8_t d[kDepthSlots] = {};
  int n = 0;
  explicit Depths(const uint8_t* list) {
    for (int i = 0; i < kDepthSlots && list[i]; ++i) d[n++] = list[i];
  }
  // The first listed depth serves initImtyp as the default and lower bound; an empty list gives 0.
  int First() const { return n ? d[0] : 0; }
  int Largest() const {
    int m = 0;
    for (int i = 0; i < n; ++i) m = std::max<int>(m, d[i]);
    return m;
  }
  // The smallest depth not below `bits`; 0 when there is none.
  int SmallestFrom(int bits) const {
    // The list order does not matter. With {16, 8}, a request for 1 gives 8, 10 gives 16 and 24
    // gives 0.
    int best = 0;
    for (int i = 0; i < n; ++i)
      if (d[i] >= bits && (best == 0 || d[i] < best)) best = d[i];
    return best;
  }
};

// Channels 2, 3 and 4 take grey from a single colour, and 7 is 5 with infrared. Everything else,
// including 0 and 6, is treated as colour.
bool IsGreyChannel(int32_t c) { return c == 2 || c == 3 || c == 4 || c == 5 || c == 7; }

}  // namespace

// Replaces the clock and the sleep of the warm-up wait in finalScanInit; an empty function selects
// the system's own. The clock must count 60 ticks a second on the same time base as m_lampOnTime,
// and the sleep takes milliseconds.
void CKesta::SetWarmupClock(std::function<DWORD()> ticks, std::function<void(DWORD)> sleep) {
  m_warmupTicks = std::move(ticks);
  m_warmupSleep = std::move(sleep);
}

// ---- image type -----------------------------------------------------------------------

HRESULT CKesta::initImtyp(_IMAGE_TYPE* t) {
  // Rewrites the requested image type in place to one the device can deliver, then keeps the
  // result in members for setupScanParam. The caller must go by the returned record, since grey
  // may have become colour and the depth may have changed.
  KESTA_TRACE("initImtyp");
  if (!t) KESTA_RETURN(KESTA_E_POINTER);
  LogValue("IMAGE_TYPE initial request from Varnix");
  if (m_pLog) m_pLog->LogKestaStruct(t, 0);
  const BYTE xpa = m_scanProps.useXPA, adf = m_scanProps.useADF;
  DWORD maxDepth = 0;
  HRESULT r = maxPixelDepth(xpa, adf, &maxDepth);
  if (r < 0) KESTA_RETURN(r);
  LogValue("initImtype: ScanMethod = %s, maxPixDepth=%d", xpa ? "XPA" : adf ? "ADF" : "Flatbed",
           static_cast<int>(maxDepth));
  const bool preview = m_scanProps.lowResPreview != 0;

  if (xpa) {
    // XPA scans always run at 16 bits and in colour, so the requested depth and channel are not
    // consulted in this branch.
    if (maxDepth != 16) {
      LogError("Unsupported bitdepth for TMA scans, must be 16 bit");
      KESTA_RETURN(KESTA_E_PROGRAMMER);
    }
    t->bitsPerChannel = 16;
    bool infrared = false;
    if (!preview && m_scanProps.useHW_DS) {
      if (m_bHWDSXPA) {
        infrared = true;
      } else if (m_pXPATemplate) {
        uint8_t kind[TAVRO_TEMPLATE_CAPS_SIZE] = {};
        // Without infrared support flagged for XPA itself, the template record for negatives or
        // for positives decides, through bit 0x10 of its flags.
        const DWORD which = m_scanProps.photoNegative ? 3 : 2;
        if (TAVRO_CALL(m_pXPATemplate, TavroXPATemplateVtbl, GetTemplateKind, which, kind, sizeof kind) >= 0 &&
            (tavro_get_u16(kind, TAVRO_TC_FLAGS) & 0x10))
          infrared = true;
      }
    }
    // Over the network the infrared channel is never requested, whatever was found above.
    if (IsNetwork()) {
      t->colorChannel = 0;
      if (infrared && m_ioType == 5) LogValue("InitImtyp: IR requested, using network device, ignoring IR request");
    } else {
      t->colorChannel = infrared ? 6 : 0;
    }
  } else {
    const Depths colour(adf ? m_adfCaps + TAVRO_AC_COLOR_DEPTHS : m_scannerCaps + TAVRO_SC_COLOR_DEPTHS);
    const Depths grey(adf ? m_adfCaps + TAVRO_AC_GREY_DEPTHS : m_scannerCaps + TAVRO_SC_GREY_DEPTHS);
    const bool infrared =
        !preview && m_scanProps.useHW_DS && (adf ? m_bHWDSADF : m_bHWDSFlatbed);
    const DWORD flagsA = tavro_get_u32(m_scannerCaps, TAVRO_SC_SCAN_MODES);
    const DWORD flagsB = tavro_get_u32(m_scannerCaps, TAVRO_SC_SCAN_OPTIONS);
    const WORD greyWord = tavro_get_u16(m_scannerCaps, TAVRO_SC_GREY_CHANNELS);
    const LONG greyCCDRes = tavro_get_u16(m_scannerCaps, TAVRO_SC_GREY_CCD_RES);
    int32_t channel = t->colorChannel;
    int32_t bits = t->bitsPerChannel;

    // One-bit scans need mode bit 0x4, and dithered ones option bit 0x8 too. If the first test has
    // already raised the depth, the second no longer applies.
    if (bits == 1 && !(flagsA & 0x4)) bits = grey.First();
    if (bits == 1 && t->ditherThreshold != 0 && !(flagsB & 0x8)) bits = grey.First();

    // Without mode bit 0x2 a grey request turns into colour before any grey source is considered.
    if (IsGreyChannel(channel) && !(flagsA & 0x2)) {
      channel = 0;
      bits = colour.First();
    }
    if (IsGreyChannel(channel)) {
      // Only the ADF branch can set this, so a grey request on the flatbed continues as RGB.
      bool allowed = false;
      if (adf) {
        LogValue("initImtyp: Document mode, greyscale requested, allowing greyscale HW processing");
        // Before a geometry has been set the resolution counts as 0, which passes the grey CCD
        // limit below.
        const LONG resX = m_bGeomValid ? m_geom.resX : 0, resY = m_bGeomValid ? m_geom.resY : 0;
        switch (channel) {
          case 2: allowed = greyWord & 0x1; break;
          case 3: allowed = greyWord & 0x2; break;
          case 4: allowed = greyWord & 0x4; break;
          default:
            // Bit 0x8 allows grey at any resolution. Bit 0x10 alone allows it only up to the
            // resolution of the grey CCD: with a limit of 300, a 600 x 300 request goes back to
            // RGB.
            if (greyWord & 0x8) {
              allowed = true;
            } else if (greyWord & 0x10) {
              allowed = greyCCDRes >= resX && greyCCDRes >= resY;
              if (!allowed)
                LogValue("InitImtyp: requested res %d exceeds GreyCCD res of %d, reverting to RGB",
                         static_cast<int>(std::max(resX, resY)), static_cast<int>(greyCCDRes));
            } else {
              LogValue("InitImtyp: NTSC grey and GreyCCD not supported, revert to RGB");
            }
            break;
        }
      }
      if (!allowed) channel = 0;
    }
    // A channel that has just become colour may still carry a grey depth such as 1, so it is
    // raised to the first colour depth.
    if (channel == 0 && bits < colour.First()) bits = colour.First();
    if (IsGreyChannel(channel) && bits > 1 && bits < grey.First()) bits = grey.First();

    // One-bit grey skips both branches and keeps its depth.
    if (IsGreyChannel(channel) && bits > 1) {
      // Without deepPixel the depth is rounded up to the next supported one. With it, or above the
      // largest grey depth, grey of at most 8 bits gives way to a deeper colour mode: grey {8} and
      // colour {8, 16} end as 16-bit RGB.
      if (!m_scanProps.deepPixel && bits <= grey.Largest()) {
        bits = grey.SmallestFrom(bits);
      } else if (colour.Largest() > grey.Largest() && grey.Largest() <= 8) {
        channel = 0;
        bits = colour.Largest();
      } else {
        bits = grey.Largest();
      }
    } else if (!IsGreyChannel(channel)) {
      if (!m_scanProps.deepPixel && bits <= colour.Largest()) bits = colour.SmallestFrom(bits);
      else bits = colour.Largest();
    }
    // Infrared is added last because the tests above work on the plain channel. Channels 2 to 4
    // have no infrared form and stay as they are.
    if (!IsGreyChannel(channel)) channel = infrared ? 6 : 0;
    if (channel == 5 && infrared) channel = 7;
    t->colorChannel = channel;
    t->bitsPerChannel = bits;
  }

  if (t->bitsPerChannel != 1) t->ditherThreshold = 0;
  m_colorChannel = t->colorChannel;
  m_bitsPerChannel = t->bitsPerChannel;
  m_ditherThreshold = t->ditherThreshold;
  // The result is not checked here. Without a valid geometry the call leaves m_scanParams
  // unchanged; secondScanInit runs it again and does check.
  setupScanParam();
  LogValue("IMAGE_TYPE supported by HW:");
  if (m_pLog) m_pLog->LogKestaStruct(t, 0);
  KESTA_RETURN(S_OK);
}

// ---- scan parameters --------------------------------------------------------------------

HRESULT CKesta::setupScanParam() {
  // Turns the stored geometry, scan properties and image type into the record sent to the device.
  // It is built in a local and assigned at the end, so a refused call leaves the earlier
  // m_scanParams intact.
  KESTA_TRACE("setupScanParam");
  if (!m_bGeomValid || !m_bScanPropsValid) KESTA_RETURN(KESTA_E_PROGRAMMER);
  SCANNER_PARAMETERS p;
  // The area is passed in extent units, not in the pixel counts of m_geom.width and height. The
  // image size in pixels comes back from GetBufferInfo in secondScanInit.
  p.PixelLeft = static_cast<DWORD>(m_geom.originX);
  p.PixelTop = static_cast<DWORD>(m_geom.originY);
  p.PixelWidth = static_cast<DWORD>(m_geom.extentX);
  p.PixelLength = static_cast<DWORD>(m_geom.extentY);
  p.XResolution = static_cast<WORD>(m_geom.resX);
  p.YResolution = static_cast<WORD>(m_geom.resY);
  p.BitsPerChannel = static_cast<BYTE>(m_bitsPerChannel);
  const BYTE xpa = m_scanProps.useXPA, adf = m_scanProps.useADF;
  const bool preview = m_scanProps.lowResPreview != 0;
  const WORD greyWord = tavro_get_u16(m_scannerCaps, TAVRO_SC_GREY_CHANNELS);
  const LONG greyCCDRes = tavro_get_u16(m_scannerCaps, TAVRO_SC_GREY_CCD_RES);

  switch (m_colorChannel) {
    case 2: p.GreyChannel = TAVRO_GREY_RED; break;
    case 3: p.GreyChannel = TAVRO_GREY_GREEN; break;
    case 4: p.GreyChannel = TAVRO_GREY_BLUE; break;
    case 5:
    case 7:
      // The grey CCD is used only if it covers both axes. With a limit of 300, a 600 x 300 scan
      // falls to NTSC grey if bit 0x8 is set, otherwise to the green channel.
      if ((greyWord & 0x10) && greyCCDRes >= m_geom.resX && greyCCDRes >= m_geom.resY) p.GreyChannel = TAVRO_GREY_CCD;
      else if (greyWord & 0x8) p.GreyChannel = TAVRO_GREY_NTSC;
      else p.GreyChannel = TAVRO_GREY_GREEN;
      break;
    default: break;
  }
  if (IsGreyChannel(m_colorChannel)) {
    p.ScanMode = m_bitsPerChannel == 1 ? TAVRO_MODE_BW : TAVRO_MODE_GREYSCALE;
  } else {
    p.ScanMode = TAVRO_MODE_COLOR;
    if (m_scanProps.use6Color && (!preview || IsNetwork())) {
      const BYTE capable = xpa ? m_b6ColorXPA : adf ? m_b6ColorADF : m_b6ColorFlatbed;
      p.ScanMode = capable ? TAVRO_MODE_COLOR_S3L : TAVRO_MODE_COLOR;
      if (!preview && IsNetwork()) LogValue("setupScanParam:  Network connect, final scan, blocking 6 color scan");
    }
  }
  if (m_colorChannel == 6 || m_colorChannel == 7) p.ScanOptions |= TAVRO_OPT_INFRARED;
  if (preview) {
    // Whether a preview may be flagged depends on the options of the source in use, each read from
    // its own capability record.
    const DWORD second = xpa   ? tavro_get_u32(m_xpaCaps, TAVRO_XC_SCAN_OPTIONS)
                         : adf ? tavro_get_u32(m_adfCaps, TAVRO_AC_SCAN_OPTIONS)
                               : tavro_get_u32(m_scannerCaps, TAVRO_SC_SCAN_OPTIONS);
    if (second & 0x1) p.ScanOptions |= TAVRO_OPT_PREVIEW;
  }
  // A dither threshold has no effect outside one-bit scans.
  if (m_ditherThreshold != 0 && p.ScanMode == TAVRO_MODE_BW) p.ScanOptions |= TAVRO_OPT_BW_DITHER;
  p.ScanMethod = xpa ? (m_scanProps.photoNegative ? TAVRO_METHOD_XPA_NEGATIVE : TAVRO_METHOD_XPA_POSITIVE)
                 : adf ? TAVRO_METHOD_ADF
                       : TAVRO_METHOD_FLATBED;
  m_scanParams = p;
  LogStruct(m_pLog, &m_scanParams, 0);
  KESTA_RETURN(S_OK);
}

// ---- second initialisation ------------------------------------------------------------------

HRESULT CKesta::secondScanInit(DWORD* width, DWORD* height) {
  KESTA_TRACE("secondScanInit");
  if (!width || !height) KESTA_RETURN(KESTA_E_POINTER);
  int32_t hr = LockScanner(&m_dwErrorCode);
  if (hr < 0) KESTA_RETURN(mapTavroError(hr, m_dwErrorCode));
  // Records the lock so that scanTerm releases it. The error returns below leave the scanner
  // locked, so scanTerm has to follow them as well.
  m_bLocked = 1;
  LogValue("CZQScan::secondScanInit : m_bReserved %d", m_bReserved);
  // A scanner that is already reserved needs no network handshake.
  if (!m_bReserved) {
    NETWORK_STATES state = NETWORK_ERROR;
    HRESULT r = getNetworkState(&state);
    LogValue("CZQScan::secondScanInit : After getNetworkState m_bReserved %d", m_bReserved);
    if (r < 0) KESTA_RETURN(r);
    // Any state other than ready or waiting means the scanner cannot be had now; the request is
    // cancelled before the error is returned.
    if (state != NETWORK_SCAN_READY && state != NETWORK_SCAN_WAITING) {
      putNetworkState(NETWORK_CANCEL);
      KESTA_RETURN(KESTA_E_NETWORK_SCANNER_IN_USE);
    }
    if (state == NETWORK_SCAN_WAITING) {
      LogValue("CZQScan::firstScanInit : NETWORK_SCAN_WAITING; switch to NETWORK_SCAN_READY m_bReserved %d",
               m_bReserved);
      putNetworkState(NETWORK_SCAN_READY);
    }
  }
  HRESULT r = setupScanParam();
  if (r < 0) {
    LogValue("secondScanInit: setupScanParam failed hr %d", static_cast<int>(r));
    KESTA_RETURN(r);
  }
  uint8_t params[TAVRO_SCANNER_PARAMETERS_SIZE];
  m_scanParams.ToBytes(params);
  // The answer stays in m_bufferInfo because scan2 later takes the page height from it.
  hr = TAVRO_CALL(m_pIScanner, TavroScannerVtbl, GetBufferInfo, params, m_bufferInfo, sizeof m_bufferInfo);
  if (hr < 0) {
    LogValue("secondScanInit: GetBufferInfo failed m_dwErrorCode %d", static_cast<int>(m_dwErrorCode));
    KESTA_RETURN(mapTavroError(hr, m_dwErrorCode));
  }
  *width = tavro_get_u32(m_bufferInfo, TAVRO_BI_WIDTH);
  *height = tavro_get_u32(m_bufferInfo, TAVRO_BI_HEIGHT);
  KESTA_RETURN(S_OK);
}

// ---- compression level and ADF options -------------------------------------------------------

HRESULT CKesta::getCompressionLevel() {
  KESTA_TRACE("getCompressionLevel");
  if (!m_pCompression) KESTA_RETURN(KESTA_E_INVALIDARG);
  const DWORD available = tavro_get_u32(m_compressionCaps, TAVRO_CP_TYPES);
  // A level exists only for YCC compression, and only when the device lists that type.
  if (!(available & static_cast<DWORD>(m_compressionType)) || m_compressionType != COMPRESS_YCC)
    KESTA_RETURN(KESTA_E_INVALIDARG);
  DWORD count = 0;
  _JPEG_QFACTOR* table = nullptr;
  // The table follows the image type: one bit, colour or grey. Bit 0x4 in the matching exclusion
  // word leaves it null, which leads to level 0 below.
  if (m_pScanAttrib) {
    if (m_bitsPerChannel == 1) {
      if (!(tavro_get_u32(m_compressionCaps, TAVRO_CP_NOT_BW) & 0x4))
        m_pScanAttrib->GetJpegQFactorTable1Bit(&count, &table);
    } else if (m_colorChannel == 0 || m_colorChannel == 6) {
      if (!(tavro_get_u32(m_compressionCaps, TAVRO_CP_NOT_COLOR) & 0x4))
        m_pScanAttrib->GetJpegQFactorTable24Bit(&count, &table);
    } else if (!(tavro_get_u32(m_compressionCaps, TAVRO_CP_NOT_GREY) & 0x4)) {
      m_pScanAttrib->GetJpegQFactorTable8Bit(&count, &table);
    }
  }
  // Keeps the current level when no table row reaches the scan resolution.
  DWORD level = m_compressionLevel;
  if (!table || count == 0) {
    level = 0;
  } else if (m_scanProps.lowResPreview) {
    level = 1;
  } else {
    // Takes the first row whose resolution is not below the scan's. With rows for 150, 300 and
    // 600, a scan at 200 uses the row for 300.
    for (DWORD i = 0; i < count; ++i) {
      if (table[i].iResolution >= m_scanParams.YResolution) {
        level = table[i].bUseJpeg ? table[i].iJpegQFactor : 0;
        break;
      }
    }
  }
  // The table is handed over by m_pScanAttrib and has to be disposed of here; the level has
  // already been copied out.
  if (table) CalibDisposePtr(table);
  const DWORD minLevel = tavro_get_u32(m_compressionCaps, TAVRO_CP_MIN_LEVEL);
  const DWORD maxLevel = tavro_get_u32(m_compressionCaps, TAVRO_CP_MAX_LEVEL);
  // A nonzero level is held within the device range, so a preview's 1 becomes 5 if the minimum is
  // 5. Level 0 stands for no compression and survives only if the device offers that; otherwise
  // the minimum is used.
  if (level != 0) level = std::min(std::max(level, minLevel), std::max(minLevel, maxLevel));
  else if (!(available & COMPRESS_NONE)) level = minLevel;
  m_compressionLevel = level;
  LogValue("Compression Level: %d", static_cast<int>(level));
  KESTA_RETURN(S_OK);
}

HRESULT CKesta::setADFOptions() {
  KESTA_TRACE("setADFOptions");
  if (!m_scanProps.useADF) KESTA_RETURN(S_OK);
  const bool scrollFed = tavro_get_u16(m_scannerCaps, TAVRO_SC_PAPER_PATH) == 1;
  if (tavro_get_u16(m_adfCaps, TAVRO_AC_ADF_TYPE) & 0x1) {
    BYTE ready = 0;
    HRESULT r = adfReady(&ready);
    if (r < 0) KESTA_RETURN(r);
    // The same condition has two results: paper path 1 asks for paper, the others report an empty
    // feeder.
    if (!ready) KESTA_RETURN(scrollFed ? KESTA_E_NEEDS_PAPER : KESTA_E_ADF_EMPTY);
  }
  BYTE duplex = 0;
  HRESULT r = getDuplexEnabled(&duplex);
  if (r < 0) KESTA_RETURN(r);
  LogValue("CZQScan::setADFOptions  duplexOn %d ", duplex);
  // Duplex takes precedence over the feeder's option bit 0x4.
  const DWORD option = duplex ? 17u : (tavro_get_u32(m_adfCaps, TAVRO_AC_OPTIONS) & 0x4) ? 4u : 2u;
  if (m_pADF) {
    int32_t hr = TAVRO_CALL(m_pADF, TavroADFVtbl, SetFeedOption, option);
    if (hr < 0) KESTA_RETURN(mapTavroError(hr, m_dwErrorCode));
  }
  KESTA_RETURN(S_OK);
}

// ---- final initialisation ---------------------------------------------------------------------

HRESULT CKesta::finalScanInit() {
  KESTA_TRACE("finalScanInit");
  // Set before the first step, so scanTerm ends the scan and clears the flag even when a step
  // below fails.
  m_bScanInProgress = 1;
  const BYTE xpa = m_scanProps.useXPA, adf = m_scanProps.useADF;
  const bool preview = m_scanProps.lowResPreview != 0;
  int32_t hr = 0;

  // 1. The feeder: a page must be there (or already fed), the ADF job open.
  if (adf) {
    BYTE ready = 0;
    HRESULT r = adfReady(&ready);
    if (r < 0) {
      LogValue("finalScanInit adfReady failed %x", static_cast<unsigned>(r));
      KESTA_RETURN(r);
    }
    // A page already fed, for example by the preview, is enough even if the feeder is empty now.
    if (!ready && !m_bPageFed) {
      LogValue("finalScanInit ADF not ready and Paper not fed");
      KESTA_RETURN(tavro_get_u16(m_scannerCaps, TAVRO_SC_PAPER_PATH) == 1 ? KESTA_E_NEEDS_PAPER : KESTA_E_ADF_EMPTY);
    }
    // One job spans several pages: the flag stays set until scanTerm finds the feeder empty, so
    // later pages skip this block.
    if (!m_bADFJobStarted) {
      BYTE duplex = 0;
      r = getDuplexEnabled(&duplex);
      if (r < 0) {
        LogValue("CZQScan::finalScanInit:getDuplexEnabled failed m_dwErrorCode %d", static_cast<int>(m_dwErrorCode));
        KESTA_RETURN(r);
      }
      m_bDuplexEnabled = duplex;
      hr = LockScanner(&m_dwErrorCode);
      if (hr < 0) {
        LogValue("CZQScan::finalScanInit:LockScanner failed m_dwErrorCode %d", static_cast<int>(m_dwErrorCode));
        KESTA_RETURN(mapTavroError(hr, m_dwErrorCode));
      }
      // The job holds a scanner lock of its own. The flag is set right after locking, before
      // StartJob, so scanTerm can release that lock even if StartJob fails.
      m_bADFJobStarted = 1;
      if (m_pADF2) {
        hr = TAVRO_CALL0(m_pADF2, TavroADF2Vtbl, StartJob);
        if (hr < 0) {
          LogValue("CZQScan::finalScanInit:ADFStartJob failed m_dwErrorCode %d", static_cast<int>(m_dwErrorCode));
          KESTA_RETURN(mapTavroError(hr, m_dwErrorCode));
        }
      }
    }
    if (!m_bPageFed && m_pADF) {
      DWORD length = 0;
      hr = TAVRO_CALL(m_pADF, TavroADFVtbl, PaperFeed, &length);
      if (hr < 0) {
        LogValue("CZQScan::finalScanInit:ADF2PaperFeed failed m_dwErrorCode %d", static_cast<int>(m_dwErrorCode));
        KESTA_RETURN(mapTavroError(hr, m_dwErrorCode));
      }
      // Converts the reported length to extent units, which initGeom compares it with directly:
      // 110 becomes 3300, or 11 inches at 300 units per inch.
      m_adfPageLength = length * 30;
      m_bPageFed = 1;
    }
  }

  // 2, 3. Lamp and warm-up.
  HRESULT r = lampOn(xpa);
  if (r < 0) KESTA_RETURN(r);
  // A lamp-on time of 0 means no warm-up is pending.
  if (m_lampOnTime) {
    DWORD seconds;
    if (xpa) {
      seconds = tavro_get_u16(m_xpaCaps, TAVRO_XC_WARMUP_SECONDS);
      LogValue("XPA warmup time: %d seconds", static_cast<int>(seconds));
    } else {
      seconds = tavro_get_u16(m_scannerCaps, TAVRO_SC_WARMUP_SECONDS);
      LogValue("Flatbed warmup time: %d seconds", static_cast<int>(seconds));
    }
    auto ticks = m_warmupTicks ? m_warmupTicks : [] { return vxplat::TickCount(); };
    // The clock counts 60 ticks a second, so 30 seconds add 1800.
    const DWORD until = m_lampOnTime + seconds * 60;
    // Looks at the clock about once a second until the lamp has warmed up;
    // the last sleep is cut to what is left.
    for (DWORD now = ticks(); static_cast<int32_t>(now - until) < 0; now = ticks()) {
      // The added 1 makes up for the division, so the sleep is never 0: 30 ticks give 501 ms.
      // Seconds come from a 16-bit field, which keeps the product for a full warm-up within 32
      // bits.
      const DWORD leftMs = (until - now) * 1000 / 60 + 1;
      const DWORD ms = std::min<DWORD>(1000, leftMs);
      if (m_warmupSleep) m_warmupSleep(ms);
      else std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
    // Clearing the time keeps the next scan from waiting again. The newly warmed lamp makes a
    // fresh calibration necessary.
    m_lampOnTime = 0;
    m_bCalibrated = 0;
  }

  // 4. Calibration.
  if (!m_bCalibrated) {
    hr = TAVRO_CALL0(m_pIScanner, TavroScannerVtbl, Calibrate);
    if (hr < 0) KESTA_RETURN(mapTavroError(hr, m_dwErrorCode));
    // Set only on success, so a failed calibration is repeated by the next finalScanInit.
    m_bCalibrated = 1;
  }

  // 5. Compression.
  if (m_pCompression) {
    // Set once level 0 has switched compression off; the type block below would otherwise turn YCC
    // on again.
    bool off = false;
    auto setNone = [&]() -> int32_t {
      LogValue("Setting compression type to T_COMPRESS_NONE");
      return TAVRO_CALL(m_pCompression, TavroCompressionVtbl, SetType, static_cast<DWORD>(COMPRESS_NONE));
    };
    if (m_compressionType == COMPRESS_YCC) {
      r = getCompressionLevel();
      if (r < 0) KESTA_RETURN(r);
      if (m_compressionLevel != 0) {
        LogValue("Setting JPEG compression level %d", static_cast<int>(m_compressionLevel));
        hr = TAVRO_CALL(m_pCompression, TavroCompressionVtbl, SetLevel, 1u, m_compressionLevel);
        if (hr < 0) KESTA_RETURN(mapTavroError(hr, m_dwErrorCode));
      } else {
        off = true;
        hr = setNone();
        if (hr < 0) KESTA_RETURN(mapTavroError(hr, m_dwErrorCode));
      }
    }
    if (!off) {
      // 0 means no limit. Above the limit the scan runs uncompressed instead of failing.
      const WORD maxRes = tavro_get_u16(m_compressionCaps, TAVRO_CP_MAX_HW_RES);
      if (maxRes != 0 && m_scanParams.YResolution > maxRes) {
        hr = setNone();
      } else {
        if (m_pLog) m_pLog->LogType(m_compressionType, LOG_DETAIL_DEVICE);
        hr = TAVRO_CALL(m_pCompression, TavroCompressionVtbl, SetType, static_cast<DWORD>(m_compressionType));
        // Longevity is set only for a compressed transfer, after its type has been accepted.
        if (hr >= 0 && m_compressionType != COMPRESS_NONE) {
          LogValue("FinalScanInit: T_COMPRESS_WIRE_ONLY");
          hr = TAVRO_CALL(m_pCompression, TavroCompressionVtbl, SetLongevity, static_cast<DWORD>(COMPRESS_WIRE_ONLY));
        }
      }
      if (hr < 0) KESTA_RETURN(mapTavroError(hr, m_dwErrorCode));
    }
  }

  // 6. Matrices (the model's hooks).
  if ((r = setDitherMatrix()) < 0) KESTA_RETURN(r);
  if ((r = setConvolutionMatrix()) < 0) KESTA_RETURN(r);
  if ((r = setRGBMatrix()) < 0) KESTA_RETURN(r);

  // 7. The XPA template of the scan.
  if (xpa && m_pXPATemplateSelect) {
    // The first template of the wanted type is selected by its index. Without a match, or if the
    // selection fails, the scan still starts.
    for (WORD i = 0; i < m_templateCount; ++i) {
      const uint8_t* rec = TemplateRecord(i);
      if (rec && tavro_get_u16(rec, TAVRO_TC_TEMPLATE_TYPE) == m_scanProps.XPATemplateType) {
        (void)TAVRO_CALL(m_pXPATemplateSelect, TavroXPATemplateSelectVtbl, Select, static_cast<DWORD>(i));
        break;
      }
    }
  }

  // 8. Start.
  uint8_t params[TAVRO_SCANNER_PARAMETERS_SIZE];
  m_scanParams.ToBytes(params);
  hr = TAVRO_CALL(m_pIScanner, TavroScannerVtbl, StartScan, params);
  if (hr < 0) KESTA_RETURN(mapTavroError(hr, m_dwErrorCode));

  // 9. Feed options; a preview leaves its page in place for the final scan.
  r = setADFOptions();
  if (r < 0) KESTA_RETURN(r);
  // After a preview both values stay: the next finalScanInit then skips the paper feed, and
  // scanTerm does not close the ADF job.
  if (!preview) {
    m_bPageFed = 0;
    m_adfPageLength = 0;
  }
  KESTA_RETURN(S_OK);
}

// ---- reading --------------------------------------------------------------------------------

HRESULT CKesta::scan(SHORT phase, BYTE* buffer, DWORD wanted, DWORD* got, DWORD bytesPerLine) {
  KESTA_TRACE("scan");
  KESTA_RETURN(scan2(phase, buffer, wanted, got, bytesPerLine, 2000));
}

HRESULT CKesta::scan2(SHORT phase, BYTE* buffer, DWORD wanted, DWORD* got, DWORD bytesPerLine, DWORD timeout) {
  // Collects blocks until the wanted size is reached, a block comes back empty or the page ends.
  // *got receives the total only on the successful way out, so a failure reports 0 even if some
  // blocks had arrived.
  KESTA_TRACE("scan2");
  if (!got || !buffer) KESTA_RETURN(KESTA_E_POINTER);
  *got = 0;
  LogValue("Requested Size: %d, Bytes Per Line: %d", static_cast<int>(wanted), static_cast<int>(bytesPerLine));
  const DWORD height = tavro_get_u32(m_bufferInfo, TAVRO_BI_HEIGHT);
  m_scanThread->SetKeepAlive(m_connection);
  // lastGot starts at 1 merely to let the loop begin.
  DWORD done = 0, chunk = wanted, lastGot = 1;
  SHORT currentPhase = phase;
  bool first = true;
  while (done < wanted && lastGot > 0) {
    m_scanThread->SetEventNotify(m_pIEventNotify);
    DWORD n = 0;
    short status = 0;
    int noData = 0;
    if (!m_scanThread->Scan(currentPhase, buffer + done, chunk, &n, &status, bytesPerLine, height, m_pIScanner,
                            m_handle, timeout, &noData))
      KESTA_RETURN(KESTA_E_UNKNOWN);
    const LONG taskResult = m_scanThread->LastResult();
    // End of page arrives as a status but is no failure: the bytes delivered with it are still
    // counted before the loop ends.
    if (status != 0 && status != static_cast<short>(TAVRO_STATUS_END_OF_PAGE)) {
      LogValue("CKesta::scan2: m_ScanThreadTavro2.Scan PROBLEM hr=%lx, status %d",
               static_cast<unsigned long>(static_cast<DWORD>(taskResult)), status);
      // The cast through WORD prevents sign extension: a status of -1 is mapped as 0xFFFF, not as
      // 0xFFFFFFFF.
      KESTA_RETURN(mapTavroError(taskResult, static_cast<DWORD>(static_cast<WORD>(status))));
    }
    const bool endOfPage = status == static_cast<short>(TAVRO_STATUS_END_OF_PAGE);
    if (endOfPage) LogValue("CZQScan::scan m_ScanThreadTavro2.Scan TERR_SCANNER_END_OF_PAGE status %d", status);
    // Only an empty first read counts as waiting, so data already collected is never hidden behind
    // this result.
    if (noData && first && done == 0) KESTA_RETURN(KESTA_S_WAITING);
    done += n;
    lastGot = n;
    // Shrinks the request to the space left in the buffer: with 65536 wanted and 40000 read, the
    // next block asks for 25536.
    chunk = std::min(chunk, wanted - done);
    // The caller's phase applies to the first block only.
    currentPhase = 0;
    first = false;
    if (endOfPage) break;
  }
  *got = done;
  KESTA_RETURN(S_OK);
}

// ---- scan end ---------------------------------------------------------------------------------

HRESULT CKesta::scanTerm() {
  KESTA_TRACE("scanTerm");
  // The reader task works on m_pIScanner, so it has to stop before the scan is ended. If it does
  // not, nothing below runs and the locks and flags stay as they are.
  if (!m_scanThread->Stop(1)) {
    LogValue("CKesta::scan2: m_ScanThreadTavro2.Stop failed");
    KESTA_RETURN(KESTA_E_SCANNER_COMMUNICATION_FAILED);
  }
  // The first failing step decides the result; the steps after it still run.
  HRESULT result = S_OK;
  // Maps the error through m_dwErrorCode, which the next device call overwrites, so it must be
  // applied directly to each call's result.
  auto note = [&](int32_t r) {
    if (r < 0 && result >= 0) result = mapTavroError(r, m_dwErrorCode);
  };
  if (m_bScanInProgress) {
    note(TAVRO_CALL0(m_pIScanner, TavroScannerVtbl, EndScan));
    ++m_scanCount;
    m_bScanInProgress = 0;
  }
  // A page still marked as fed, as after a preview, keeps the ADF job open for the final scan.
  if (m_scanProps.useADF && !m_bPageFed) {
    BYTE ready = 0;
    HRESULT r = adfReady(&ready);
    if (r < 0) {
      if (result >= 0) result = r;
    } else if (!ready) {
      // The feeder is empty: the ADF job ends.
      if (m_pADF2) note(TAVRO_CALL0(m_pADF2, TavroADF2Vtbl, EndJob));
      if (m_pADF) note(TAVRO_CALL0(m_pADF, TavroADFVtbl, EndUse));
      // Releases the lock that finalScanInit took for the job, not the one from secondScanInit.
      if (m_bADFJobStarted) {
        note(UnlockScannerCall(&m_dwErrorCode));
        m_bADFJobStarted = 0;
      }
    }
  }
  // An open ADF job keeps the reservation for its next pages; the job block above must therefore
  // run first.
  if (m_bReserved && !m_bADFJobStarted && !IsNetwork()) {
    // Without a reserve interface there is no hardware to release, and the step counts as
    // successful.
    int32_t hr = m_pReserveIntf ? TAVRO_CALL0(m_pReserveIntf, TavroJobReserveVtbl, JobReleaseHW) : 0;
    LogValue("CKesta::scanTerm called JobReleaseHW: return code (0 is fine) %d",
             hr >= 0 ? 0 : static_cast<int>(m_dwErrorCode));
    note(hr);
    note(UnlockScannerCall(&m_dwErrorCode));
    m_bReserved = 0;
  }
  // This is the lock taken by secondScanInit. Clearing the flag keeps a second scanTerm from
  // unlocking again.
  if (m_bLocked) {
    note(UnlockScannerCall(&m_dwErrorCode));
    m_bLocked = 0;
  }
  KESTA_RETURN(result);
}
