// The image finder's transparency path: which template lies in the
// adapter, the frames its finder gives, the layout analysis' slide and
// negative finders for layouts not recognised, and the film-base colour
// between stacked negative frames.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "Dravik/config/AnalysisSlot.h"
#include "Dravik/config/ConfigFile.h"
#include "Dravik/finder/AutoFind.h"
#include "Dravik/finder/StripTemplate.h"
#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "Dravik/toolkit/DebugImage.h"
#include "Dravik/toolkit/EdgeSnap.h"
#include "Dravik/toolkit/ExclusionAreas.h"
#include "Dravik/toolkit/RectsInTmaTemplate.h"
#include "Dravik/toolkit/SlidesInTemplate.h"
#include "Dravik/toolkit/TMAFormat.h"
#include "Dravik/toolkit/TMAFormatSprockets.h"
#include "Dravik/toolkit/Tonemap.h"

namespace S = AnalysisSlot;

void CAutoFind::FindXPAImages() {
  const std::size_t bytes = static_cast<std::size_t>(m_width) * m_height * 3;
  AnalysisBuffer<unsigned char> copy = MakeAnalysisBuffer<unsigned char>(bytes);
  if (!copy) throw std::bad_alloc();
  std::memcpy(copy.get(), m_image.get(), bytes);
  unsigned char* image = m_image.get();

  CTonemap tonemap;
  tonemap.MakeCurrentTonemap();
  tonemap.ApplyTonemap(image, m_height);

  {
    CTMAFormat format(image, m_width, m_height, m_width * 3);
    m_templateType = format.templateType();
  }
  CoPutValue(S::pageAnalysisResult, m_templateType);
  WriteLogFmt("    XPA Template type %ld", static_cast<long>(m_templateType));

  CFillArea fill(image, m_width, m_height, m_width * 3);
  fill.FromConfig();

  const bool negatives = CoGetValue(S::photoNegative) != 0;
  if (!negatives) {
    const auto* general = reinterpret_cast<const sGeneralDescr*>(CoGetPtr(S::configObject));
    const bool given = general != nullptr && general->given != 0;
    double gamma = 1.0;
    if (m_templateType == 1 || m_templateType == 4)
      gamma = given ? general->gamma : 1.4;
    else if (m_templateType == 2 || m_templateType == 5)
      gamma = given ? general->gamma : 1.0;
    if (gamma > 1.0) {
      CTonemap boost;
      boost.MakeManualTonemap(gamma, m_width);
      boost.ApplyTonemap(image, m_height);
      WriteLogFmt("\tGammaBoost  %f", gamma);
    }
  }
  if (CoGetValue(S::logStyle) == 2) WriteDebugImage("_QuobelAutofind.bmp", image, m_width, m_height, m_resolution, 24);

  auto addTemplateRects = [&](const std::vector<tagRECT>& rects) {
    for (const tagRECT& r : rects) {
      AddRegion(r, 0.0, kRegionWholeBed);
      CreateBlankWPolygon();
    }
  };
  int layoutResult = 0;
  enum class Layout { kSlides, kNegatives, kPositiveStrips };
  auto layoutFinder = [&](Layout finder, const char* line) {
    if (!LayoutInternalize(nullptr)) return;
    WriteLog(line);
    switch (finder) {
      case Layout::kSlides:
        layoutResult = m_calls.findSlides(*m_analysis);
        break;
      case Layout::kNegatives:
        layoutResult = m_calls.findNegatives(*m_analysis);
        break;
      case Layout::kPositiveStrips:
        layoutResult = m_calls.findPositiveStrips(*m_analysis);
        break;
    }
  };
  auto mountedPath = [&] {
    layoutFinder(Layout::kSlides, negatives ? "\tMounted Negatives  >> ZudevoduvFindSlides "
                                            : "\tMounted Positives >> ZudevoduvFindSlides ");
  };
  auto unknownPath = [&] {
    if (negatives)
      layoutFinder(Layout::kNegatives, "\tNegative UnknownFormat  >>  ZudevoduvFindNegatives");
    else
      layoutFinder(Layout::kSlides, "\tPositive UnknownFormat  >>  ZudevoduvFindSlides");
    m_resultLogFlag = 1;
  };
  // Film strips that no slot gave (lying on the glass, or askew in the
  // holder) are still strips: positive film whose sprocket holes show goes
  // to the strip finder over the whole image, not to the slide finder.
  auto stripsPath = [&] {
    if (negatives || !ShowsSprocketRows(image, m_width, m_height, m_width * 3, m_resolution)) return unknownPath();
    layoutFinder(Layout::kPositiveStrips, "\tPositive Strips UnknownFormat  >>  ZudevoduvAnalyzePositiveStrips");
    m_resultLogFlag = 1;
  };

  switch (m_templateType) {
    case 1: {
      CFindSlidesInTemplate slides;
      int count = 0;
      std::vector<tagRECT> rects;
      if (slides.FindSlides(image, m_width, m_height, count, rects) != 0) {
        WriteLog("\tMounted Template  >>  CFindSlidesInTemplate");
        m_resultLogFlag = 0;
        addTemplateRects(rects);
      } else {
        mountedPath();
      }
      break;
    }
    case 4:
      mountedPath();
      break;
    case 2:
    case 3:
    case 5: {
      WriteLog("\tStrip Template");
      CFindRectsInStripTemplate strips;
      int count = 0;
      std::vector<tagRECT> rects;
      if (strips.FindStrips(copy.get(), m_width, m_height, count, rects)) {
        m_resultLogFlag = 0;
        addTemplateRects(rects);
      } else if (m_templateType == 3) {
        WriteLog("\tLarge Format Template  >>  cFindRectsInTmaTemplate");
        m_resultLogFlag = 0;
        cFindRectsInTmaTemplate large;
        rects.clear();
        large.FindRects(image, m_width, m_height, count, rects);
        addTemplateRects(rects);
      } else {
        stripsPath();
      }
      break;
    }
    default:
      unknownPath();
      break;
  }

  if (layoutResult == -1)
    WriteLog("\tZudevoduv Memory alloc error");
  else if (layoutResult != 0)
    WriteLogFmt("  ZudevoduvError = %d", layoutResult);

  if (m_resultLogFlag == 1 && m_analysis != nullptr) {
    CEdgeSnap snap(image, m_width, m_height, m_width * 3, true);
    for (int i = 0; i < m_analysis->m_number_of_full_regions; ++i) {
      if (m_analysis->m_full_regions[i]->m_Hiddenflag) continue;
      SnapAndCreateTMAWRegion(&snap, i);
      CreateWPolygon(i);
    }
  }
  if (negatives && (m_templateType == 2 || m_templateType == 5)) AddInterframeGaps(copy.get());
  if (m_regions.empty()) {
    WriteLog("\tNo Regions Found - Select Entire Bed");
    AddFullBed();
  }
}

void CAutoFind::AddInterframeGaps(const unsigned char* image) {
  if (image == nullptr || m_regions.size() < 2) {
    CoPutPtr(S::interframeGaps, reinterpret_cast<long long>(m_gaps));
    return;
  }
  const std::int64_t row = static_cast<std::int64_t>(m_width) * (m_depth / 8);
  int k = 0;
  RegionTypedef current = m_regions[0];
  for (std::size_t n = 1; n < m_regions.size(); ++n) {
    const RegionTypedef& next = m_regions[n];
    if (next.left > current.right) {
      if (m_gaps[k].left != m_gaps[k].right && k < 4) ++k;
      current = next;
      continue;
    }
    if (m_gaps[k].left == m_gaps[k].right) {
      const int y1 = static_cast<int>(current.bottom * m_scale + 1.0);
      const int y2 = static_cast<int>(m_scale * next.top - 1.0);
      if (y2 - y1 <= 4) {
        const int xc = static_cast<int>(m_scale * (current.left + current.right) / 2);
        const int hw = static_cast<int>(m_scale * (current.right - current.left) * 0.25);
        // The measured window is kept inside the image, whatever the
        // regions say.
        const int x0 = std::max(xc - hw, 0), x1 = std::min(xc + hw, static_cast<int>(m_width));
        const int r0 = std::max(y1, 0), r1 = std::min(y2, static_cast<int>(m_height));
        CStats red, green, blue;
        for (int y = r0; y < r1; ++y)
          for (int x = x0; x < x1; ++x) {
            const unsigned char* p = image + y * row + static_cast<std::int64_t>(x) * 3;
            red.AddValue(p[0]);
            green.AddValue(p[1]);
            blue.AddValue(p[2]);
          }
        m_gaps[k] = {current.left, current.right, static_cast<std::int32_t>(red.Mean()),
                     static_cast<std::int32_t>(green.Mean()), static_cast<std::int32_t>(blue.Mean())};
        WriteLogFmt("Interframe Gap - Left: %d, Top: %d, Right: %d,Bottom: %d, R->%d, G->%d, B->%d", current.left,
                    m_scale > 0 ? static_cast<int>(y1 / m_scale) : y1, current.right,
                    m_scale > 0 ? static_cast<int>(y2 / m_scale) : y2, m_gaps[k].red, m_gaps[k].green, m_gaps[k].blue);
      }
    }
    current = next;
  }
  CoPutPtr(S::interframeGaps, reinterpret_cast<long long>(m_gaps));
}
