/*
 * Feeds a scan to the analysis facade while its lines flow through the pipeline, then reads the
 * results back. postInit decides whether the scan is analysed and loads the parameters; from then
 * on getImage hands over strips, DoAnalysis runs the analysis, and the getters read regions and
 * page results. Parameters and page results travel through the same numbered slots, and some slots
 * hold raw pointers into this object's buffers. Without a facade the lines still pass and the
 * region getters fall back to neutral values.
 */
#include "Dravik/finder/PageAnalysis.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Dravik/config/AnalysisSlot.h"
#include "Dravik/finder/AutoFind.h"
#include "Dravik/finder/DravikFacade.h"
#include "VarnixExpress/foundation/CollabMessages.h"
#include "VarnixExpress/foundation/EngineLog.h"
#include "VarnixExpress/foundation/Portability.h"

namespace S = AnalysisSlot;

namespace {

constexpr std::int32_t kRgb16 = 9;
constexpr std::int32_t kGray16 = 18;
constexpr std::int32_t kGray8 = 12;
constexpr std::int32_t kBilevelA = 22;
constexpr std::int32_t kBilevelB = 24;

// Copies a wide text from the bus into `out` (room for 127 characters and
// the zero); "Unknown" when there is none.
void ModelText(CoValue value, char* out) {
  const auto* wide = reinterpret_cast<const wchar_t*>(value);
  const char* narrow = wide != nullptr ? W2A(wide) : "Unknown";
  // strncpy writes no zero when the text fills the room, so the last byte is set by hand; a longer
  // text is cut at 127 characters.
  std::strncpy(out, narrow, TpageAnalysis::kModelChars - 1);
  out[TpageAnalysis::kModelChars - 1] = '\0';
}

// A film base of 8-bit levels as CM_FILM_BASE carries it, each level held
// to a byte.
std::int32_t PackedFilmBase(std::int32_t red, std::int32_t green, std::int32_t blue) {
  // Without the clamp a level above 255 would spill into the neighbouring colour's byte. Levels
  // 300, 32 and 48 give 0xFF2030 beside the kFilmBaseMeasured bits.
  auto level = [](std::int32_t v) { return static_cast<std::int32_t>(std::clamp(v, 0, 255)); };
  return kFilmBaseMeasured | level(red) << 16 | level(green) << 8 | level(blue);
}

}  // namespace

// The lock member is declared before the facade, so it is taken first and let go last: the facade
// is made and destroyed with the table held.
TpageAnalysis::TpageAnalysis(cCollaborationDictionary* dict)
    : TransformSW(dict), m_tableLock(AnalysisTableLock()), m_dravik(new (std::nothrow) Dravik) {
  WhoAmI("TpageAnalysis");
  if (m_dravik) m_dravik->SetParameter(S::logStyle, 1);
}

TpageAnalysis::~TpageAnalysis() {
  // The table must not keep pointing at the stage's texts.
  if (m_dravik) {
    m_dravik->SetParameter(S::dcfText, 0);
    m_dravik->SetParameter(S::modelString, 0);
    m_dravik->SetParameter(S::modelString2, 0);
  }
  // The facade goes only after the slots are cleared, because SetParameter is called through it.
  m_dravik.reset();
}

int TpageAnalysis::preInit() {
  m_enabled = 1;
  return 0;
}

// Every path returns 0, so a scan that cannot be analysed does not stop the pipeline. m_analysed
// is cleared at the start and set only after Init, and each early return therefore leaves getImage
// passing lines without handing them over.
int TpageAnalysis::postInit() {
  m_bypass = 0;
  m_analysed = false;
  std::int32_t lid = static_cast<std::int32_t>(CoGetValue(CM_LID_COLOR));
  const std::int32_t type = static_cast<std::int32_t>(m_inMap.type());
  if (type == kBilevelA || type == kBilevelB) {
    m_bypass = 1;
    return 0;
  }
  if (m_enabled == 0) return 0;
  m_outMap = m_inMap;
  if (!m_dravik) {
    // Without a facade the stage only passes the lines on.
    WriteLogFmt("Pipelines", 1, "TpageAnalysis: no analysis facade - no regions");
    return 0;
  }
  // getImage hands the buffer over as 16-bit samples, so 8-bit lines must not get that far.
  if (type == kGray8) {
    WriteLogFmt("Pipelines", 1, "TpageAnalysis: 8-bit gray input is not analysed");
    return 0;
  }
  m_adfAttached = CoGetValue(CM_ADF_AVAILABLE) != 0 ? 1 : 0;
  m_pageFromAdf = 0;
  // The page's own property counts only when a feeder is attached. The pageFedFromADF slot further
  // down gets the property as the bus gives it, so it can differ from ADFScan.
  if (m_adfAttached != 0) m_pageFromAdf = CoGetValue(CM_PAGE_FED_FROM_ADF) != 0 ? 1 : 0;
  // For a page from the feeder the lid colour read from the bus is replaced by a fixed level.
  if (m_pageFromAdf != 0) lid = 240;
  // Bits per pixel of the input. The facade is told half of it, so 48 becomes 24 and 16 becomes 8;
  // a type not named here gives 0.
  const int bits = type == kRgb16 ? 48 : (type == kGray16 ? 16 : 0);

  Dravik& d = *m_dravik;
  d.SetParameter(S::width, m_inMap.width());
  d.SetParameter(S::height, m_inMap.height());
  d.SetParameter(S::depth, bits / 2);
  d.SetParameter(S::resolution, m_inMap.xRes());
  d.SetParameter(S::ADFScan, m_pageFromAdf);
  d.SetParameter(S::analysisMode, static_cast<std::int32_t>(CoGetValue(CM_AUTO_FIND_GROUPING)));
  d.SetParameter(S::photoMode, static_cast<std::int32_t>(CoGetValue(CM_AUTO_FIND_ALGORITHM)));
  d.SetParameter(S::scannerUseADF, static_cast<std::int32_t>(CoGetValue(CM_ADF_SCANNER)));
  d.SetParameter(S::scannerUseADFDuplex, static_cast<std::int32_t>(CoGetValue(CM_SCANNER_USE_ADF_DUPLEX)));
  d.SetParameter(S::scannerUseXPA, static_cast<std::int32_t>(CoGetValue(CM_SCANNER_USE_XPA)));
  d.SetParameter(S::photoNegative, static_cast<std::int32_t>(CoGetValue(CM_PHOT_NEG)));
  d.SetParameter(S::scannerLidColor, lid);
  d.SetParameter(S::transformConstant, 1);
  d.SetParameter(S::adfType, static_cast<std::int32_t>(CoGetValue(CM_ADF_TYPE)));
  d.SetParameter(S::adfMaxHeight, static_cast<std::int32_t>(CoGetValue(CM_MAX_Y_EXTENT_PIX_ADF)));
  d.SetParameter(S::pageFedFromADF, static_cast<std::int32_t>(CoGetValue(CM_PAGE_FED_FROM_ADF)));
  d.SetParameter(S::adfAvailable, static_cast<std::int32_t>(CoGetValue(CM_ADF_AVAILABLE)));
  d.SetParameter(S::xpaAvailable, static_cast<std::int32_t>(CoGetValue(CM_XPA_AVAILABLE)));
  const auto count = static_cast<std::int32_t>(CoGetValue(CM_EXCLUSION_AREA_COUNT));
  const CoValue areas = CoGetValue(CM_EXCLUSION_AREAS);
  // A negative count counts as none, and so does a count without areas.
  d.SetParameter(S::exclusionAreaCount, areas != 0 && count > 0 ? count : 0);
  d.SetParameter(S::exclusionAreas, areas);

  // The configuration text is copied into the stage's own buffer and ended
  // there, whatever the bus says of its size.
  m_dcf.clear();
  const CoValue dcfSize = CoGetValue(CM_DCF_DATA_SIZE);
  const auto* dcf = reinterpret_cast<const char*>(CoGetValue(CM_DCF_DATA));
  // A size of zero, a size above the limit or a null pointer all count as no text, and the slot is
  // then set to 0.
  if (dcfSize > 0 && dcfSize <= kMaxDcfBytes && dcf != nullptr) {
    m_dcf.assign(dcf, dcf + dcfSize);
    // The zero replaces the last byte instead of being added: 10 bytes from the bus keep at most 9
    // characters, and a text that already ends in a zero loses nothing.
    m_dcf.back() = '\0';
    // The slot holds the vector's own storage, so m_dcf must not grow or be reassigned while the
    // analysis may read it.
    d.SetParameter(S::dcfText, reinterpret_cast<std::intptr_t>(m_dcf.data()));
  } else {
    d.SetParameter(S::dcfText, 0);
  }
  ModelText(CoGetValue(CM_HW_MODEL_STRING), m_model);
  d.SetParameter(S::modelString, reinterpret_cast<std::intptr_t>(m_model));
  ModelText(CoGetValue(CM_HW_MODEL_STRING_2), m_model2);
  d.SetParameter(S::modelString2, reinterpret_cast<std::intptr_t>(m_model2));

  d.Init();
  // With a count of 0, getZoneType and getFilmBase turn down each index until DoAnalysis has set
  // the new count.
  m_regionCount = 0;
  m_analysed = true;
  return 0;
}

int TpageAnalysis::calcMap() {
  if (m_input) m_inMap = *m_input->getOutputMap();
  m_outMap = m_inMap;
  return m_output ? m_output->calcMap() : 0;
}

int TpageAnalysis::getImage(int* lines, Tbuffer* buffer) {
  // The lines are pulled first; the facade sees a strip only when the pull returned 0, with the
  // line count it left in *lines.
  const int r = Transform::getImage(lines, buffer);
  if (r == 0 && m_bypass == 0 && m_analysed && m_dravik && buffer != nullptr && buffer->data() != nullptr &&
      lines != nullptr && *lines > 0)
    m_dravik->ImageStrip16(reinterpret_cast<unsigned short*>(buffer->data()), *lines);
  return r;
}

int TpageAnalysis::getPixel(Tpixel& pixel) { return m_input ? m_input->getPixel(pixel) : 0; }

int TpageAnalysis::term() { return Transform::term(); }

int TpageAnalysis::postTerm() {
  if (m_dravik) m_dravik->Term();
  return 0;
}

// Returns 1 when the result was put on the bus and 0 when it was not, so here 0 is the failure.
int TpageAnalysis::DoAnalysis() {
  if (m_analysed && m_dravik) {
    const int task = MarkBeginTask("Pipelines", "Dravik");
    // Only the document finder decides an orientation: a page it does not
    // reach must not keep the one of the page before.
    m_dravik->SetParameter(S::orientation, -1);
    m_dravik->DoAnalysis();
    m_regionCount = static_cast<std::int16_t>(m_dravik->GetParameter(S::regionCount));
    LogEndTask(task, "Pipelines", "Dravik");
  }
  // A page that was not analysed still writes a 0, which replaces the result of the page before on
  // the bus.
  const CoValue result = m_analysed && m_dravik ? m_dravik->GetParameter(S::pageAnalysisResult) : 0;
  return CoPutValue(CM_PAGE_ANALYSIS_RESULT, result) ? 1 : 0;
}

double TpageAnalysis::RegionSkew(short i) {
  if (!m_dravik) return 0.0;
  RegionTypedef r{};
  m_dravik->GetRegion(i, r);
  double skew = r.skew;
  // A skew beyond 20 degrees is dropped, not limited: 20.0 is kept, 20.5 becomes 0.
  if (skew > 20.0 || skew < -20.0) skew = 0.0;
  if (CoGetValue(CM_AUTO_STRAIGHTEN_ENABLE) == 0) skew = 0.0;
  return skew;
}

TimRect TpageAnalysis::getImageRect(short i) {
  RegionTypedef r{};
  if (m_dravik) m_dravik->GetRegion(i, r);
  const double res = m_inMap.xRes() > 0 ? m_inMap.xRes() : 300.0;
  TimRect rect(r.left, r.top, r.right, r.bottom, res);
  // The same filtered skew as getSkewAngle gives, so the rectangle is widened only when the caller
  // is also told to turn it.
  const double skew = RegionSkew(i);
  if (skew != 0.0) rect.InclusionRect(skew);
  return rect;
}

double TpageAnalysis::getSkewAngle(short i) { return RegionSkew(i); }

int TpageAnalysis::getOrientation() {
  if (CoGetValue(CM_AUTO_ORIENTATION_ENABLE) == 0 || !m_dravik) return 0;
  switch (static_cast<std::int16_t>(m_dravik->GetParameter(S::orientation))) {
    case 90:
      return 1;
    case 180:
      return 2;
    case 270:
      return 3;
    // The -1 that DoAnalysis sets beforehand ends up here, so a page without a decision is not
    // turned.
    default:
      return 0;
  }
}

int TpageAnalysis::getPageOrientation() {
  if (!m_analysed || !m_dravik) return -1;
  const int degrees = m_dravik->GetParameter(S::orientation);
  // Unlike getOrientation this ignores the automatic orientation switch, and 180 or 270 also gives
  // -1.
  return degrees == 0 || degrees == 90 ? degrees : -1;
}

int TpageAnalysis::getBlankPageStatus() {
  if (CoGetValue(CM_AUTO_REMOVE_BLANK_PAGES_ENABLE) == 0 || !m_dravik) return 0;
  return static_cast<std::int16_t>(m_dravik->GetParameter(S::blankPage));
}

int TpageAnalysis::getImageType(short i) {
  if (CoGetValue(CM_AUTO_TYPE_ENABLE) == 0) return static_cast<int>(CoGetValue(CM_DEFAULT_IMAGE_TYPE));
  RegionTypedef r{};
  if (m_dravik) m_dravik->GetRegion(i, r);
  // Without a facade the record is still zeroed and the type is 0.
  return r.colorType;
}

int TpageAnalysis::getZoneType(short i) {
  RegionTypedef r{};
  if (!m_dravik || i < 0 || i >= m_regionCount) return -1;
  m_dravik->GetRegion(i, r);
  return r.regionType;
}

std::int32_t TpageAnalysis::getFilmBase(short i) {
  if (!m_analysed || !m_dravik || i < 0 || i >= m_regionCount) return 0;
  // The frame's own record wins over a gap. Record i is taken to belong to region i, which is why
  // the region count bounds the records too.
  if (const std::int32_t own =
          FilmBaseOfFrame(i, reinterpret_cast<const SFrameFilmBase*>(cDataCollab::CoGetPtr(S::frameFilmBases)),
                          m_regionCount))
    return own;
  RegionTypedef r{};
  m_dravik->GetRegion(i, r);
  return FilmBaseBeside(r, reinterpret_cast<const SInterframeGap*>(cDataCollab::CoGetPtr(S::interframeGaps)));
}

std::int32_t TpageAnalysis::FilmBaseOfFrame(int i, const SFrameFilmBase* frames, int count) {
  if (frames == nullptr || i < 0 || i >= count || frames[i].found == 0) return 0;
  return PackedFilmBase(frames[i].red, frames[i].green, frames[i].blue);
}

std::int32_t TpageAnalysis::FilmBaseBeside(const RegionTypedef& r, const SInterframeGap* gaps) {
  if (gaps == nullptr) return 0;
  // 64 bits keep the differences and the doubling below from overflowing.
  const std::int64_t width = static_cast<std::int64_t>(r.right) - r.left;
  for (int k = 0; k < CAutoFind::kGapRecords; ++k) {
    const SInterframeGap& g = gaps[k];
    // A record without width is unused. The loop does not stop there, so the table must hold all
    // kGapRecords entries.
    if (g.left == g.right) continue;
    const std::int64_t shared = static_cast<std::int64_t>(std::min(g.right, r.right)) - std::max(g.left, r.left);
    // For a region from 100 to 300, a gap record from 150 to 400 shares 150, and 300 reaches the
    // width of 200. One from 250 to 500 shares 50 and is passed over; the first record that fits
    // wins.
    if (width <= 0 || 2 * shared < width) continue;
    return PackedFilmBase(g.red, g.green, g.blue);
  }
  return 0;
}
