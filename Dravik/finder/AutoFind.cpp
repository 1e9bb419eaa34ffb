// The image finder's driver, its result regions and the flatbed-photo
// finder.
#include "Dravik/finder/AutoFind.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <limits>

#include "Dravik/config/AnalysisSlot.h"
#include "Dravik/config/ConfigFile.h"
#include "Dravik/layout/PhotoSizes.h"
#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "Dravik/mapkit/AnalysisObjects.h"
#include "Dravik/toolkit/ColorLevel.h"
#include "Dravik/toolkit/DebugImage.h"
#include "Dravik/toolkit/EdgeSnap.h"
#include "Dravik/toolkit/ExclusionAreas.h"
#include "Dravik/toolkit/LidRemoval.h"
#include "Dravik/toolkit/ModelTable.h"
#include "Dravik/toolkit/Tonemap.h"
#include "VarnixExpress/foundation/EngineLog.h"

namespace S = AnalysisSlot;

namespace {

constexpr double kRadiansToDegrees = -180.0 / 3.14159265359;
constexpr double kPhotoMinArea = 0.07115;
// A found photo is dropped only when it is really featureless (the rule for
// regions of no particular class: entropy below 1.5 or a deviation below 5).
// The text rule (a deviation below 16) would throw away light prints, whose
// spread the analysis tone map squeezes.
constexpr SCANBED_REGION_TYPE kFeaturelessRule = JUNK;
// A print flat in gray still has features when its colour changes: one of
// its red, green and blue planes deviates by at least the featureless
// rule's 5.
constexpr double kColourDeviation = 5.0;

// Each gray read as itself.
constexpr auto kIdentityLevelsTable = [] {
  std::array<unsigned char, 256> t{};
  for (int v = 0; v < 256; ++v) t[static_cast<std::size_t>(v)] = static_cast<unsigned char>(v);
  return t;
}();
const unsigned char* const kIdentityLevels = kIdentityLevelsTable.data();

// As far below the lid's gray as the lid match reaches.
constexpr int kNearTheLid = 8;

// The lid's gray as the bed's edge bands show it (the most frequent gray of
// the bands the crop measured), or -1 when they were not measured.
int LidGray(const ZudevoduvAnalysis& a) {
  if (a.m_edge_histogram == nullptr) return -1;
  int mode = 0;
  for (int v = 1; v < 256; ++v)
    if (a.m_edge_histogram[v] > a.m_edge_histogram[mode]) mode = v;
  return a.m_edge_histogram[mode] > 0 ? mode : -1;
}

// Whether the red, green or blue plane of the 24-bit image deviates by
// `least` or more over left ≤ x < right, top ≤ y < bottom (the pixels the
// gray statistics of a region cover), each value read through `levels`.
bool ColourVaries(const unsigned char* image, int width, int height, const tagRECT& r, double least,
                  const unsigned char* levels) {
  if (image == nullptr || width <= 0 || height <= 0) return false;
  const int x0 = std::max<int>(r.left, 0), x1 = std::min<int>(r.right, width) - 1;
  const int y0 = std::max<int>(r.top, 0), y1 = std::min<int>(r.bottom, height) - 1;
  if (x1 < x0 || y1 < y0) return false;
  double sum[3] = {}, squares[3] = {};
  for (int y = y0; y <= y1; ++y) {
    const unsigned char* p = image + (static_cast<std::size_t>(y) * width + x0) * 3;
    for (int x = x0; x <= x1; ++x, p += 3)
      for (int c = 0; c < 3; ++c) {
        const double v = levels[p[c]];
        sum[c] += v;
        squares[c] += v * v;
      }
  }
  const double n = static_cast<double>(x1 - x0 + 1) * (y1 - y0 + 1);
  for (int c = 0; c < 3; ++c) {
    const double mean = sum[c] / n;
    if (squares[c] / n - mean * mean >= least * least) return true;
  }
  return false;
}

void CopyText(char* out, const char* in) {
  out[0] = '\0';
  if (in != nullptr) {
    std::strncpy(out, in, 127);
    out[127] = '\0';
  }
}

}  // namespace

CAutoFind::CAutoFind() : m_resultsLog(std::make_unique<DebugLog>("DravikResults", "_DravikResults.txt")) {
  CoPutValue(S::pageAnalysisResult, 0);
  CoPutValue(S::usePolygons, 0);
  CoPutValue(S::finderConstant, 220);
}

CAutoFind::~CAutoFind() {
  // The table must not keep pointing at the gap records.
  if (CoGetPtr(S::interframeGaps) == reinterpret_cast<long long>(m_gaps)) CoPutPtr(S::interframeGaps, 0);
  if (!m_frameBases.empty() && CoGetPtr(S::frameFilmBases) == reinterpret_cast<long long>(m_frameBases.data()))
    CoPutPtr(S::frameFilmBases, 0);
  ClearPolygons();
  AnalysisDestroy(m_analysis);
}

unsigned char* CAutoFind::Init() {
  m_resultsLog->ClearLog();
  m_resultsLog->WriteLogFmt(">R %d", CoGetValue(S::analysisResolution));
  ResyncParameters();
  m_image.reset();
  m_imageBytes = 0;
  m_cursor = 0;
  const std::size_t bytes = static_cast<std::size_t>(m_width) * m_height * (m_depth / 8);
  m_image = MakeAnalysisBuffer<unsigned char>(bytes);
  if (m_image) m_imageBytes = bytes;
  return m_image.get();
}

void CAutoFind::ResyncParameters() {
  auto u16 = [](std::int32_t v) { return static_cast<std::uint16_t>(std::clamp<std::int32_t>(v, 0, 65535)); };
  m_width = u16(CoGetValue(S::analysisWidth));
  m_height = u16(CoGetValue(S::analysisHeight));
  m_depth = u16(CoGetValue(S::depth));
  m_resolution = u16(CoGetValue(S::analysisResolution));
  m_analysisMode = CoGetValue(S::analysisMode);
  m_regionCount = 0;
  m_templateType = 0;
  m_photoMode = CoGetValue(S::photoMode);
  if (m_photoMode != 0 && m_photoMode != 1) m_photoMode = 2;
  CopyText(m_model, CoGetText(S::modelString));
  CopyText(m_model2, CoGetText(S::modelString2));
  m_usePolygons = CoGetValue(S::usePolygons);
  ClearPolygons();
  CoPutValue(S::pageAnalysisResult, 0);
  CoPutValue(S::fullRegionUsed, 0);
  CoPutValue(S::interframeGaps, 0);
  CoPutValue(S::frameFilmBases, 0);
  CoPutValue(S::blankPage, 0);
  m_defaultRegion.colorType = ColourDefault();
  m_lidRemoved = 0;
  for (SInterframeGap& g : m_gaps) g.left = g.right = 0;
  m_frameBases.clear();
}

int CAutoFind::ImageStrip(const unsigned char* data, int lines) {
  if (data == nullptr || lines <= 0 || !m_image) return 1;
  const std::size_t row = static_cast<std::size_t>(m_width) * (m_depth / 8);
  if (row == 0) return 1;
  const std::size_t room = (m_imageBytes - m_cursor) / row;
  const std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(lines), room);
  if (take > 0) std::memcpy(m_image.get() + m_cursor, data, take * row);
  m_cursor += take * row;
  if (take < static_cast<std::size_t>(lines))
    WriteLogFmt("ImageStrip: %d lines beyond the image dropped", lines - static_cast<int>(take));
  return 1;
}

RegionTypedef CAutoFind::GetRegion(int n) const {
  if (!m_regions.empty() && n >= 0 && n < m_regionCount && n < static_cast<int>(m_regions.size()))
    return m_regions[static_cast<std::size_t>(n)];
  return m_defaultRegion;
}

PolygonTypedef CAutoFind::GetPolygon(int n) const {
  if (!m_polygons.empty() && n >= 0 && n < m_regionCount && n < static_cast<int>(m_polygons.size()))
    return m_polygons[static_cast<std::size_t>(n)];
  return m_defaultPolygon;
}

void CAutoFind::ClearPolygons() {
  for (PolygonTypedef& p : m_polygons)
    if (p.vertexCount > 0) {
      delete[] p.x;
      delete[] p.y;
    }
  m_polygons.clear();
}

int CAutoFind::postTerm() {
  AnalysisDestroy(m_analysis);
  m_analysis = nullptr;
  return 0;
}

int CAutoFind::ColourDefault() const { return CoGetValue(S::grayConverted) != 0 ? kColourGray : kColourColour; }

int CAutoFind::ToScan(double v) const { return m_scale > 0.0 ? static_cast<int>(v / m_scale) : static_cast<int>(v); }

tagRECT CAutoFind::ClipToImage(tagRECT r) const {
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  const LONG maxX = std::max<LONG>(m_width - 1, 0), maxY = std::max<LONG>(m_height - 1, 0);
  r.left = std::clamp<LONG>(r.left, 0, maxX);
  r.right = std::clamp<LONG>(r.right, 0, maxX);
  r.top = std::clamp<LONG>(r.top, 0, maxY);
  r.bottom = std::clamp<LONG>(r.bottom, 0, maxY);
  return r;
}

tagRECT CAutoFind::LayoutRect(int i) const {
  const RegionFull* r = m_analysis->m_full_regions[i];
  return tagRECT{r->m_Xmin, r->m_Ymin, r->m_Xmax, r->m_Ymax};
}

void CAutoFind::AddRegion(tagRECT r, double skewDegrees, int regionType) {
  r = ClipToImage(r);
  m_regions.push_back(
      {ToScan(r.left), ToScan(r.top), ToScan(r.right), ToScan(r.bottom), skewDegrees, regionType, ColourDefault()});
}

void CAutoFind::CreateFullWRegion() {
  CoPutValue(S::fullRegionUsed, 1);
  m_regions.push_back({0, 0, ToScan(std::max(m_width - 1, 0)), ToScan(std::max(m_height - 1, 0)), 0.0, kRegionWholeBed,
                       ColourDefault()});
}

void CAutoFind::AddFullBed() {
  CreateFullWRegion();
  CreateBlankWPolygon();
}

void CAutoFind::CreateWRegion(int i) {
  const RegionFull* r = m_analysis->m_full_regions[i];
  AddRegion(LayoutRect(i), r->m_Skew * kRadiansToDegrees, r->m_Regiontype);
}

void CAutoFind::SnapAndCreateWRegion(CEdgeSnap* snap, int i) {
  tagRECT rect = LayoutRect(i);
  snap->SnapRectFromProfile(&rect, 0.1f);
  const RegionFull* r = m_analysis->m_full_regions[i];
  AddRegion(rect, r->m_Skew * kRadiansToDegrees, r->m_Regiontype);
}

tagRECT CAutoFind::SnapBounds(int i) const {
  const tagRECT own = LayoutRect(i);
  tagRECT bounds{0, 0, static_cast<LONG>(m_width), static_cast<LONG>(m_height)};
  for (int j = 0; j < m_analysis->m_number_of_full_regions; ++j) {
    if (j == i || m_analysis->m_full_regions[j]->m_Hiddenflag) continue;
    const tagRECT o = LayoutRect(j);
    const bool acrossRows = o.top <= own.bottom && own.top <= o.bottom;
    const bool acrossColumns = o.left <= own.right && own.left <= o.right;
    // Only a region wholly beyond one side, side by side with this one,
    // bounds that side; the bound is the first line past it.
    if (acrossRows && o.right < own.left) bounds.left = std::max<LONG>(bounds.left, o.right + 1);
    if (acrossRows && o.left > own.right) bounds.right = std::min<LONG>(bounds.right, o.left);
    if (acrossColumns && o.bottom < own.top) bounds.top = std::max<LONG>(bounds.top, o.bottom + 1);
    if (acrossColumns && o.top > own.bottom) bounds.bottom = std::min<LONG>(bounds.bottom, o.top);
  }
  return bounds;
}

void CAutoFind::SnapAndCreateTMAWRegion(CEdgeSnap* snap, int i) {
  tagRECT rect = LayoutRect(i);
  // A frame's edge lies between it and its neighbours: searched from inside
  // a neighbour, the first rise is the neighbour's own edge into the gap
  // (film base between negative frames is brighter than the frames), so the
  // search never starts inside another region found.
  snap->SnapRectWithin(&rect, 0.1f, SnapBounds(i));
  const RegionFull* r = m_analysis->m_full_regions[i];
  AddRegion(rect, r->m_Skew * kRadiansToDegrees, r->m_Regiontype);
}

void CAutoFind::CreateWPolygon(int i) {
  if (m_usePolygons == 0) {
    CreateBlankWPolygon();
    return;
  }
  const RegionFull* r = m_analysis->m_full_regions[i];
  PolygonTypedef p = kEmptyPolygon;
  const int n = r->m_Xvertices && r->m_Yvertices ? std::max(r->m_Nvertices, 0) : 0;
  if (n > 0) {
    p.x = new std::int32_t[static_cast<std::size_t>(n)];
    p.y = new std::int32_t[static_cast<std::size_t>(n)];
    std::copy(r->m_Xvertices, r->m_Xvertices + n, p.x);
    std::copy(r->m_Yvertices, r->m_Yvertices + n, p.y);
  }
  p.vertexCount = n;
  p.regionType = r->m_Regiontype;
  p.indexTimesFour = 4 * i;
  m_polygons.push_back(p);
}

void CAutoFind::CreateBlankWPolygon() { m_polygons.push_back(m_defaultPolygon); }

bool CAutoFind::NewLayout() {
  AnalysisDestroy(m_analysis);
  m_analysis = AnalysisCreate<ZudevoduvAnalysis>();
  return m_analysis != nullptr;
}

bool CAutoFind::LayoutInternalize(const char* failureTail) {
  if (m_analysis == nullptr) return false;
  const int r = m_calls.internalize(*m_analysis, m_depth, m_width, m_height, m_resolution, m_resolution, m_image.get());
  if (r == -1) {
    WriteLog("\tinternalize data: returned memory alloc error");
    if (failureTail != nullptr) WriteLog(failureTail);
    return false;
  }
  WriteLog("\tinternalize data: ok");
  return true;
}

int CAutoFind::FindImages() {
  m_calls = CurrentFinderAnalysisCalls();
  ResyncParameters();
  m_width = static_cast<std::uint16_t>(std::clamp<std::int32_t>(CoGetValue(S::analysisWidth), 0, 65535));
  m_height = static_cast<std::uint16_t>(std::clamp<std::int32_t>(CoGetValue(S::analysisHeight), 0, 65535));
  if (m_width == 0 || m_height == 0) {
    // No image size: nothing on the bed to point at, not even the bed.
    m_regions.clear();
    ClearPolygons();
    m_regionCount = 0;
    CoPutValue(S::regionCount, 0);
    WriteLog("\tNo image - no regions");
    m_image.reset();
    m_imageBytes = 0;
    m_cursor = 0;
    return 1;
  }
  std::unique_ptr<CLidRemoval> lid;
  AnalysisBuffer<unsigned char> lidCopy;
  try {
    CTonemap tonemap;
    tonemap.MakeCurrentTonemap();
    for (int v = 0; v < 256; ++v) m_scannerLevel[v] = static_cast<unsigned char>(v);
    lid = std::make_unique<CLidRemoval>();
    const std::size_t bytes = static_cast<std::size_t>(m_width) * m_height * 3;
    if (lid->CheckForRemoval() != 0) {
      if (m_image) lid->doLidRemoval(m_image.get(), m_height);
      m_lidRemoved = 1;
      if (m_image && bytes <= m_imageBytes) {
        lidCopy = MakeAnalysisBuffer<unsigned char>(bytes);
        if (lidCopy) std::memcpy(lidCopy.get(), m_image.get(), bytes);
      }
    }
    m_resultLogFlag = 1;
    if (m_analysis == nullptr) m_analysis = AnalysisCreate<ZudevoduvAnalysis>();
    m_regions.clear();
    ClearPolygons();
    m_regionCount = 0;
    m_scale = static_cast<float>(static_cast<float>(CoGetValue(S::analysisScale)) / 1000.0f);
    m_resolution = static_cast<std::uint16_t>(std::clamp<std::int32_t>(CoGetValue(S::analysisResolution), 0, 65535));

    // Without a whole image of the size in the table, or without a layout
    // analysis, there is nothing to look at: the whole bed.
    const bool usable = m_image && bytes <= m_cursor && m_analysis != nullptr && m_resolution > 0 && m_depth == 24;
    if (!usable) {
      WriteLog("\tNo Regions Found - Select Entire Bed");
      AddFullBed();
      m_resultLogFlag = 0;
    } else if (CoGetValue(S::scannerUseXPA) != 0) {
      FindXPAImages();
    } else if (m_photoMode == 0) {
      if (m_lidRemoved == 0) {
        tonemap.ApplyTonemap(m_image.get(), m_height);
        // The lowest scanner level that tones to each gray.
        const unsigned char* table = tonemap.Table();
        for (int v = 255, i = 255; v >= 0; --v) {
          while (i > 0 && table[i - 1] >= v) --i;
          m_scannerLevel[v] = static_cast<unsigned char>(i);
        }
      }
      FindFlatbedImages();
      if (m_analysisMode != 3) DetermineRegionColor(lidCopy ? lidCopy.get() : m_image.get());
      lidCopy.reset();
    } else {
      if (m_lidRemoved == 0) tonemap.ApplyTonemap(m_image.get(), m_height);
      FindDocumentImages();
    }
    m_regionCount = static_cast<std::int32_t>(m_regions.size());
    CoPutValue(S::regionCount, m_regionCount);
    LogResults();
  } catch (...) {
    WriteLog("Exception caught in FindImages - setting result to full scan bed");
    if (m_regions.empty()) {
      WriteLog("\tNo Regions Found - Select Entire Bed");
      m_regions.clear();
      ClearPolygons();
      AddFullBed();
    }
    // Keep the outlines parallel to the regions.
    while (m_polygons.size() < m_regions.size()) CreateBlankWPolygon();
    m_regionCount = static_cast<std::int32_t>(m_regions.size());
    CoPutValue(S::regionCount, m_regionCount);
  }
  lid.reset();
  m_image.reset();
  m_imageBytes = 0;
  m_cursor = 0;
  lidCopy.reset();
  return 1;
}

void CAutoFind::LogResults() {
  const int res = CoGetValue(S::analysisResolution);
  if (m_resultLogFlag == 0) {
    WriteLogInt("\tm_numRects = ", m_regionCount);
    for (int i = 0; i < m_regionCount; ++i) {
      const RegionTypedef& r = m_regions[static_cast<std::size_t>(i)];
      WriteLogFmt("\tRegion = %d", i + 1);
      WriteLogFmt("\t\tl=%d  t=%d  r=%d  b=%d", static_cast<int>(r.left * m_scale), static_cast<int>(r.top * m_scale),
                  static_cast<int>(r.right * m_scale), static_cast<int>(r.bottom * m_scale));
    }
    return;
  }
  if (m_analysis == nullptr) return;
  WriteLogInt("\tm_analysis->m_number_of_full_regions = ", m_analysis->m_number_of_full_regions);
  WriteLogFmt("\tm_analysis->m_Skew = %f", m_analysis->m_Skew);
  for (int i = 0; i < m_analysis->m_number_of_full_regions; ++i) {
    const RegionFull* r = m_analysis->m_full_regions[i];
    if (r == nullptr) continue;
    WriteLogFmt("\tRegion = %d", i + 1);
    WriteLogFmt("\t\tm_Skew = %f", r->m_Skew);
    WriteLogFmt("\t\tl=%d  t=%d  r=%d  b=%d", r->m_Xmin, r->m_Ymin, r->m_Xmax, r->m_Ymax);
    if (res != 75) WriteLogFmt("\tNote: Analysis Results at %d dpi", res);
  }
}

bool InvalidBounds(tagRECT& r, int res, double minArea) {
  const std::int64_t w = static_cast<std::int64_t>(r.right) - r.left;
  const std::int64_t h = static_cast<std::int64_t>(r.bottom) - r.top;
  const int side = static_cast<int>(res * 0.13333 + 0.5);
  if (w < side || h < side) return true;
  if (static_cast<double>(w) * static_cast<double>(h) < static_cast<double>(res) * res * minArea) return true;
  if (w <= 0 || h <= 0) return true;
  const float wf = static_cast<float>(w), hf = static_cast<float>(h);
  return wf / hf > 20.0f || hf / wf > 20.0f;
}

CHistogram RectangleHistogram(unsigned char* image, int width, int height, tagRECT r) {
  CHistogram hist;
  if (image == nullptr || width <= 0 || height <= 0) return hist;
  BitmapRowIterator outer(image, r.top, r, 1, width, height);
  BitmapColumnIterator inner(image, &outer, r, 1, width, height);
  ComputeRegionStats(outer, inner, hist);
  return hist;
}

void CAutoFind::FindFlatbedImages() {
  if (m_analysisMode == 3) {
    if (CoGetValue(S::logStyle) == 2)
      WriteDebugImage("_QuobelAutofind.bmp", m_image.get(), m_width, m_height, m_resolution, 24);
    WriteLog("\tFull Scanbed - No Analysis Necessary");
    AddFullBed();
    m_resultLogFlag = 0;
    return;
  }
  CFillArea fill(m_image.get(), m_width, m_height, m_width * 3);
  fill.FromConfig();
  if (CoGetValue(S::logStyle) == 2)
    WriteDebugImage("_QuobelAutofind.bmp", m_image.get(), m_width, m_height, m_resolution, 24);
  LayoutInternalize(nullptr);

  int start = 0, end = 0;
  if (m_lidRemoved == 0) {
    if (CoGetValue(S::scannerUseXPA) == 0 && !IsListedModel(AnalysisModelList::kComputedBedPeak, m_model, m_model2)) {
      start = std::max(0, CoGetValue(S::scannerLidColor) - 10);
      end = 255;
      WriteLogFmt("\tbg histo peak based on user provided lid color: %d - %d", start, 255);
    } else {
      WriteLog("\tbg histo peak will be calculated");
    }
  } else {
    const auto* setting = reinterpret_cast<const sLidRemovalDescr*>(CoGetPtr(S::lidRemovalSetting));
    if (setting != nullptr && setting->selector > 0) {
      start = CoGetValue(S::scannerLidColor);
      end = 255;
    }
  }
  WriteLogFmt("\tZudevoduvCropToRectangle()\tStart %ld\t End %ld", static_cast<long>(start), static_cast<long>(end));
  double skew = 0.0;
  const int cropResult = m_calls.cropToRectangle(*m_analysis, skew, start, end);
  WriteLogInt("\treturned ", cropResult);

  bool document = false;
  const int count = m_analysis->m_number_of_full_regions;
  if (count == 1) {
    tagRECT r = LayoutRect(0);
    if (InvalidBounds(r, 75, kPhotoMinArea)) {
      document = true;
    } else {
      const CHistogram hist = RectangleHistogram(m_image.get(), m_width, m_height, r);
      const int p15 = hist.Percentile(15);
      const double sd = hist.StandardDeviation(0, 255), entropy = hist.Entropy(), pearson = hist.PearsonSkew();
      WriteLogFmt("15th Percentile %f\tStd Dev %f\tEntropy %f\tPearsonSkew %f Kittler %ld", static_cast<double>(p15),
                  sd, entropy, pearson, static_cast<long>(hist.KittlerIllingworthThreshold()));
      bool textFound = false, nonTextFound = false;
      double p = 0.95;
      const int nonCrop = m_calls.analyzeNonCropMap(*m_analysis, textFound, nonTextFound, p);
      // By its statistics a region is a page (a blank one, or one of little
      // text, or the empty lid) only when its paper is at paper level:
      // white, or near the lid's gray: at it or a little below it, never
      // lighter. A light photograph has the same narrow, dark-tailed
      // spread, but most of it lies below white and off the lid's gray (a
      // light print on a grey lid lies above it, and with the lid open any
      // print does).
      const int lid = LidGray(*m_analysis);
      const bool paperLevel = p15 >= kPaperWhite || (lid >= 0 && p15 >= lid - kNearTheLid && p15 <= lid);
      // A region of a print's size is a print, however light: only text
      // makes it a page.
      const RegionFull* only = m_analysis->m_full_regions[0];
      const bool printSized = OutlineIsOfAPrintsSize(only->m_Xvertices, only->m_Yvertices, only->m_Nvertices,
                                                     only->m_Skew, m_resolution, m_resolution);
      document = (!printSized && paperLevel && p15 > 128 && sd < 20 && entropy < 4.0 && pearson < 0) ||
                 (nonCrop != -1 && textFound && p >= 0.875);
    }
    WriteLog("Single region");
  }

  if (!document && count >= 1) {
    WriteLog("Pictures found");
    auto considered = [&](int i) {
      const RegionFull* r = m_analysis->m_full_regions[i];
      return r != nullptr && !r->m_Hiddenflag && r->m_Regiontype == FULL_PHOTO;
    };
    if (m_analysisMode == 1) {
      CEdgeSnap snap(m_image.get(), m_width, m_height, m_width * 3, false);
      for (int i = 0; i < m_analysis->m_number_of_full_regions; ++i) {
        if (!considered(i)) continue;
        tagRECT r = LayoutRect(i);
        // The tone map squeezes light tones: a plane deviating by the bar
        // in the scanner's own levels has features too.
        const bool featured =
            ScrubRegion(r, kFeaturelessRule, m_image.get(), m_width, m_height) == 0 ||
            ColourVaries(m_image.get(), m_width, m_height, r, kColourDeviation, kIdentityLevels) ||
            ColourVaries(m_image.get(), m_width, m_height, r, kColourDeviation, m_scannerLevel);
        if (!InvalidBounds(r, 75, kPhotoMinArea) && featured) {
          // A print grown over its white border keeps its outline: the
          // snap would find the picture's edge inside the border.
          if (m_analysis->m_full_regions[i]->m_Bordered)
            CreateWRegion(i);
          else
            SnapAndCreateWRegion(&snap, i);
          CreateWPolygon(i);
        } else {
          WriteLog("Invalid region discarded");
        }
      }
    } else if (m_analysisMode == 0) {
      for (int i = 0; i < m_analysis->m_number_of_full_regions; ++i) {
        if (!considered(i)) continue;
        tagRECT r = LayoutRect(i);
        if (InvalidBounds(r, 75, kPhotoMinArea)) continue;
        CreateWRegion(i);
        CreateWPolygon(i);
        break;
      }
    } else if (m_analysisMode == 2) {
      std::uint32_t x0 = std::numeric_limits<std::uint32_t>::max(), y0 = x0, x1 = 0, y1 = 0;
      bool any = false;
      for (int i = 0; i < m_analysis->m_number_of_full_regions; ++i) {
        if (!considered(i)) continue;
        tagRECT r = LayoutRect(i);
        if (InvalidBounds(r, 75, kPhotoMinArea)) continue;
        any = true;
        x0 = std::min(x0, static_cast<std::uint32_t>(r.left));
        y0 = std::min(y0, static_cast<std::uint32_t>(r.top));
        x1 = std::max(x1, static_cast<std::uint32_t>(r.right));
        y1 = std::max(y1, static_cast<std::uint32_t>(r.bottom));
      }
      if (any) {
        const tagRECT box =
            ClipToImage({static_cast<LONG>(x0), static_cast<LONG>(y0), static_cast<LONG>(x1), static_cast<LONG>(y1)});
        m_regions.push_back({ToScan(box.left), ToScan(box.top), ToScan(box.right), ToScan(box.bottom), 0.0,
                             kRegionWholeBed, ColourDefault()});
        WriteLogFmt("\tBoundingBox > l=%d  t=%d  r=%d  b=%d", m_regions.back().left, m_regions.back().top,
                    m_regions.back().right, m_regions.back().bottom);
        // The box has no outline; GetPolygon answers the default for it.
      }
    } else {
      AddFullBed();
    }
    if (m_regions.empty()) {
      WriteLog("\tNo Regions Found - Select Entire Bed");
      AddFullBed();
    }
    return;
  }

  WriteLog("Switching to document analysis");
  m_photoMode = 1;
  if (!NewLayout()) {
    WriteLog("\tNo Regions Found - Select Entire Bed");
    AddFullBed();
    return;
  }
  FindDocumentImages();
}

void CAutoFind::DetermineRegionColor(unsigned char* image) {
  if (image == nullptr) return;
  CColorLevel level(image, m_width, m_height, m_width * 3);
  for (std::size_t i = 0; i < m_regions.size(); ++i) {
    RegionTypedef& r = m_regions[i];
    const tagRECT rect = ClipToImage({static_cast<LONG>(r.left * m_scale), static_cast<LONG>(r.top * m_scale),
                                      static_cast<LONG>(r.right * m_scale), static_cast<LONG>(r.bottom * m_scale)});
    r.colorType = level.FindColorLevel(rect);
    WriteLogFmt("\t\tRegion %ld type = %s", static_cast<long>(i), r.colorType == kColourColour ? "color" : "grayscale");
  }
}
