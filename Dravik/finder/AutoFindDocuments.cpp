// The image finder's document path: one rectangle around the printed
// content of a page, with its skew, the page orientation and a blank-page
// verdict, found by the scan-bed analysis or by the layout analysis.
#include <algorithm>
#include <chrono>
#include <memory>

#include "Dravik/config/AnalysisSlot.h"
#include "Dravik/config/ConfigFile.h"
#include "Dravik/finder/AutoFind.h"
#include "Dravik/layout/RegionRecords.h"
#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "Dravik/mapkit/AnalysisObjects.h"
#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/toolkit/DebugImage.h"
#include "Dravik/toolkit/ExclusionAreas.h"
#include "Dravik/toolkit/ImageUtils.h"
#include "VarnixExpress/foundation/EngineLog.h"

namespace S = AnalysisSlot;

namespace {

// Finds the one rectangle that holds a page's printed content, by one of two paths chosen from a
// configuration value. The scan-bed path prepares the image in place, runs the analysis, drops
// weak regions, takes the orientation from the text that is left and unites the survivors into one
// box. The layout path brightens the image and folds the visible regions into one record inside
// m_analysis. Both then test the bounds and fall back to the full bed when nothing usable remains.
// The order matters, since orientation and box are both taken from the region list after it has
// been thinned.
constexpr double kRadiansToDegrees = -180.0 / 3.14159265359;
constexpr unsigned int kAllClasses = 2047;

bool DetailedLog() { return GetRegistryDWord("DetailedLogEnabled") != 0; }

const char* ScanBedClassName(int type) {
  switch (type) {
    case JUNK:
      return "JUNK  ";
    case TEXT:
      return "TEXT  ";
    case PHOTO:
      return "PHOTO  ";
    case DRAWING:
      return "DRAWING  ";
    case 6:
      return "TABLE  ";
    case 9:
      return "BACKGROUND  ";
    default:
      return "UNKNOWN";
  }
}

// The same 9 that ScanBedClassName prints as BACKGROUND; the two must stay equal.
constexpr int kBackground = 9;

}  // namespace

// Ignores the progress value and clears the cancel flag on each call, so this callback never asks
// the analysis to stop. A null flag pointer is accepted.
void AnalysisCallback(float, std::int32_t* cancel) {
  if (cancel != nullptr) *cancel = 0;
}

void CAutoFind::FindDocumentImages() {
  if (GetRegistryDWord("ZudevoduvAnalysis") == 0)
    FindDocumentsWithScanBed();
  else
    FindDocumentsWithLayout();
}

void CAutoFind::FindDocumentsWithScanBed() {
  CFillArea fill(m_image.get(), m_width, m_height, m_width * 3);
  fill.FromConfig();
  const auto* lidSetting = reinterpret_cast<const sLidRemovalDescr*>(CoGetPtr(S::lidRemovalSetting));
  // The levels are left alone only if the lid was removed and a setting with selector 1 exists; a
  // null setting therefore still gets the adjustment.
  if (!(m_lidRemoved != 0 && lidSetting != nullptr && lidSetting->selector == 1)) {
    // The rectangle's right and bottom are the last column and row, hence the minus one.
    const CHistogram hist =
        RectangleHistogram(m_image.get(), m_width, m_height,
                           tagRECT{0, 0, static_cast<LONG>(m_width) - 1, static_cast<LONG>(m_height) - 1});
    const double mean = hist.Mean(0, 255);
    WriteLogFmt("Page Stats: %3.2f %3.2f", mean, hist.StandardDeviation(0, 255));
    // The white point follows the page mean, cut to a whole number, but a dark page cannot pull it
    // below kPaperWhite.
    const int maxInput = mean >= kPaperWhite ? static_cast<int>(mean) : kPaperWhite;
    AdjustLevels(m_image.get(), m_width, m_height, 24, 0, maxInput, 0, 255);
    WriteLogFmt("Contrast adjusted: maxInputLevel %ld", static_cast<long>(maxInput));
  }
  if (CoGetValue(S::logStyle) == 2)
    WriteDebugImage("_QuobelAutofind.bmp", m_image.get(), m_width, m_height, m_resolution, 24);
  m_resultLogFlag = 0;

  // The deleter hands the object to AnalysisDestroy on every way out of the method, including an
  // exception.
  std::unique_ptr<ScanBedAnalysis, void (*)(ScanBedAnalysis*)> analysis(AnalysisCreate<ScanBedAnalysis>(),
                                                                        [](ScanBedAnalysis* a) { AnalysisDestroy(a); });
  RegionTypedef box{};
  PolygonTypedef polygon = kEmptyPolygon;
  bool found = false;
  if (analysis) {
    ScanBedAnalysis& a = *analysis;
    // Zero means success. On any other result, found stays false and the code below selects the
    // full bed and sets the blank-page value.
    if (m_calls.scanBedInternalize(a, m_resolution, m_width, m_height, m_image.get()) == 0) {
      a.SetupProgressCallback(AnalysisCallback);
      bool done = false, flag = false;
      m_calls.scanBedAnalysis(a, kAllClasses, done);
      m_calls.scanBedPresentation(a, kAllClasses, done, flag);
      // Scrubbing has to come first: a region dropped here counts neither in the orientation nor
      // in the bounding box.
      ScrubRegions(&a);
      CoPutValue(S::orientation, DetermineOrientation(&a));
      found = BoundingBoxFromScanBedAnalysis(&a, box, polygon);
    }
  }

  tagRECT rect{box.left, box.top, box.right, box.bottom};
  // Mode 3 takes the full bed even when a box was found. The box then serves only to supply the
  // skew and to decide the blank-page verdict.
  if (m_analysisMode == 3 || !found) {
    CreateFullWRegion();
    if (found && !InvalidBounds(rect, m_resolution, 0.14)) {
      // The factor is negative, so the angle changes sign as well as unit: 0.01 radians becomes
      // about -0.57 degrees.
      m_regions.back().skew = box.skew * kRadiansToDegrees;
    } else {
      CoPutValue(S::blankPage, 1);
      WriteLog("Blank page detected");
    }
    CreateBlankWPolygon();
    WriteLog("Full scanbed requested or no regions found");
  } else if (!InvalidBounds(rect, m_resolution, 0.14)) {
    if (m_photoMode == 1 || m_photoMode == 2) {
      // The margin is 0.08 of the resolution, cut to whole pixels, for example 12 pixels at 150.
      // It is added after the bounds test, so it cannot make a rejected box pass.
      const int m = static_cast<int>(m_resolution * 0.08);
      rect.left -= m;
      rect.top -= m;
      rect.right += m;
      rect.bottom += m;
    }
    AddRegion(rect, box.skew * kRadiansToDegrees, kRegionDocumentBox);
    CreateBlankWPolygon();
  } else {
    AddFullBed();
    WriteLog("Invalid Document Region discarded - Blank page detected");
    CoPutValue(S::blankPage, 1);
  }
}

// The outcome is read from the region count in m_analysis and not from the return value of the
// bounding-box step. This path sets neither the blank-page nor the orientation slot itself.
void CAutoFind::FindDocumentsWithLayout() {
  CFillArea fill(m_image.get(), m_width, m_height, m_width * 3);
  fill.FromConfig();
  ZQBrightness(15, m_image.get(), m_width, m_height, m_depth);
  WriteLog("\tdata brightened 15 counts for document analysis");
  if (CoGetValue(S::logStyle) == 2)
    WriteDebugImage("_QuobelAutofind.bmp", m_image.get(), m_width, m_height, m_resolution, 24);
  if (LayoutInternalize("\tmemory allocation error at line:")) BoundingBoxFromZudevoduvAnalysis();

  // With no analysis object the count is 0, which leads to the full bed below.
  const int count = m_analysis != nullptr ? m_analysis->m_number_of_full_regions : 0;
  if ((m_photoMode == 1 || m_photoMode == 2) && count == 1) {
    RegionFull* r = m_analysis->m_full_regions[0];
    const int m = static_cast<int>(m_resolution * 0.08);
    // The widened sides are clamped to the image: with a margin of 6, a left side at 4 becomes 0,
    // and in an image 640 wide a right side at 637 becomes 639.
    r->m_Xmin = std::max(r->m_Xmin - m, 0);
    r->m_Ymin = std::max(r->m_Ymin - m, 0);
    r->m_Xmax = std::min(r->m_Xmax + m, m_width - 1);
    r->m_Ymax = std::min(r->m_Ymax + m, m_height - 1);
  }
  if (m_analysisMode == 3 || count == 0) {
    AddFullBed();
    return;
  }
  tagRECT r = LayoutRect(0);
  if (!InvalidBounds(r, 75, 0.07115)) {
    CreateWRegion(0);
    CreateWPolygon(0);
  } else {
    AddFullBed();
  }
}

// Returns false and leaves box untouched when no region qualifies. The skew written is the
// analysis' own value for the whole document, still unconverted; the caller changes its unit and
// sign.
bool BoundingBoxFromScanBedAnalysis(ScanBedAnalysis* analysis, RegionTypedef& box, PolygonTypedef&) {
  cDataCollab::WriteLog("+++BoundingBoxFromScanBedAnalysis()");
  bool any = false;
  const bool detailed = DetailedLog();
  if (analysis != nullptr && analysis->regions != nullptr) {
    for (int i = 0; i < analysis->regionCount; ++i) {
      const ScanBedRegion* r = analysis->regions[i];
      if (r == nullptr || r->regionType == kBackground || r->hidden == 1) continue;
      // The first region seeds the box. Starting from the caller's zeros would hold left and top
      // at 0, since min(0, 120) is 0.
      if (!any) {
        box.left = r->xMin;
        box.right = r->xMax;
        box.top = r->yMin;
        box.bottom = r->yMax;
      } else {
        box.left = std::min(box.left, r->xMin);
        box.right = std::max(box.right, r->xMax);
        box.top = std::min(box.top, r->yMin);
        box.bottom = std::max(box.bottom, r->yMax);
      }
      any = true;
      if (detailed) {
        cDataCollab::WriteLogFmt("\tRegion %d  l %d t %d r %d b %d\n\t", i, r->xMin, r->yMin, r->xMax, r->yMax);
        cDataCollab::WriteLogFmt("%s  skew=%f  ", ScanBedClassName(r->regionType), r->skew);
      }
    }
  }
  if (any) {
    box.skew = analysis->documentSkew;
    cDataCollab::WriteLogFmt("Skew %f", box.skew);
  }
  cDataCollab::WriteLog("---BoundingBoxFromScanbedAnalysis()");
  return any;
}

// Only a result of -1 returns false; other results go on to the merge. If all regions are hidden,
// no region is merged or removed and the list stays as it was.
bool CAutoFind::BoundingBoxFromZudevoduvAnalysis() {
  WriteLog("+++BoundingBoxFromZudevoduvAnalysis()");
  WriteLog("\tcalling ZudevoduvPerformAnalysis()");
  const auto started = std::chrono::steady_clock::now();
  const int result = m_calls.performAnalysis(*m_analysis);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
  WriteLogFmt(" Time for Analysis = %d millisec", static_cast<int>(ms));
  if (result == -1) {
    WriteLog("memory alloc error - returning false");
    WriteLog("---BoundingBoxFromZudevoduvAnalysis()");
    return false;
  }
  ZudevoduvAnalysis& a = *m_analysis;
  if (DetailedLog())
    for (int i = 0; i < a.m_number_of_full_regions; ++i) {
      const RegionFull* r = a.m_full_regions[i];
      WriteLogFmt("\tRegion %d  l %d t %d r %d b %d%s  hidden=%d    skew=%f  ", i, r->m_Xmin, r->m_Ymin, r->m_Xmax,
                  r->m_Ymax, FullRegionTypeName(r->m_Regiontype), r->m_Hiddenflag ? 1 : 0, r->m_Skew);
    }
  // Every region that is not hidden takes in all the others; the first
  // such region is the one left, at index 0.
  int keep = -1;
  for (int i = 0; i < a.m_number_of_full_regions; ++i)
    if (!a.m_full_regions[i]->m_Hiddenflag) {
      keep = i;
      break;
    }
  if (keep >= 0) {
    RegionFull* r = a.m_full_regions[keep];
    // j moves on only past the kept region, because a removal brings the next one to j. With
    // region 0 hidden and 1 and 2 visible, keep starts at 1; removing 0 makes it 0, then the old
    // region 2, now at 1, is merged and removed.
    for (int j = 0; j < a.m_number_of_full_regions;) {
      if (j == keep) {
        ++j;
        continue;
      }
      const RegionFull* o = a.m_full_regions[j];
      // A hidden region is removed without widening the kept one.
      if (!o->m_Hiddenflag) {
        r->m_Xmin = std::min(r->m_Xmin, o->m_Xmin);
        r->m_Xmax = std::max(r->m_Xmax, o->m_Xmax);
        r->m_Ymin = std::min(r->m_Ymin, o->m_Ymin);
        r->m_Ymax = std::max(r->m_Ymax, o->m_Ymax);
        // Called after each widening with the new bounds for the kept region. A failure is only
        // logged, and the merge continues.
        if (m_calls.rectangularize(a, keep, r->m_Xmin, r->m_Xmax, r->m_Ymin, r->m_Ymax) < 0)
          WriteLog("ZudevoduvRectangularizePolygonRegionFromBBox ERROR!");
      }
      RegionFull::Remove(a.m_full_regions, j, a.m_number_of_full_regions);
      // Removing an entry ahead of the kept region shifts it down by one, so the index must follow
      // before r is looked up again.
      if (j < keep) --keep;
      r = a.m_full_regions[keep];
    }
    // The united box takes the page's skew in place of the one measured for its first region
    // alone.
    r->m_Skew = a.m_Skew;
  }
  WriteLogFmt("Orientation %d", a.m_orientation);
  WriteLog("---BoundingBoxFromZudevoduvAnalysis()");
  return true;
}

void CAutoFind::ScrubRegions(ScanBedAnalysis* analysis) {
  if (analysis == nullptr || analysis->regions == nullptr) return;
  const bool detailed = DetailedLog();
  for (int i = 0; i < analysis->regionCount;) {
    const ScanBedRegion* r = analysis->regions[i];
    if (detailed) WriteLogFmt("Region %d", i);
    // The tests run left to right, so a null entry is never dereferenced and background or hidden
    // regions go without the cost of a histogram. The pixels measured are those of m_image after
    // any level adjustment.
    const bool scrub =
        r == nullptr || r->regionType == kBackground || r->hidden == 1 ||
        ScrubRegion(tagRECT{r->xMin, r->yMin, r->xMax, r->yMax}, r->regionType, m_image.get(), m_width, m_height) == 1;
    // The index stays put after a removal because the next region now has it; advancing would skip
    // that region.
    if (scrub)
      ScanBedRegion::Remove(analysis->regions, i, analysis->regionCount);
    else
      ++i;
  }
}

// Returns 1 for a region too flat to be content, with limits that depend on its type. At a
// standard deviation of 20 a photo is dropped but text is kept. At 30 with an entropy of 1.2 a
// drawing is dropped but a photo is kept, as photos and text are not tested for entropy.
int ScrubRegion(tagRECT rect, SCANBED_REGION_TYPE type, unsigned char* image, int width, int height) {
  const CHistogram hist = RectangleHistogram(image, width, height, rect);
  const double entropy = hist.Entropy(), mean = hist.Mean(0, 255), sd = hist.StandardDeviation(0, 255);
  const bool detailed = DetailedLog();
  if (detailed) {
    cDataCollab::WriteLogFmt("\t\tentropy %f Mean %f, Std Dev %f, Kittler %ld", entropy, mean, sd,
                             static_cast<long>(hist.KittlerIllingworthThreshold()));
    cDataCollab::WriteLogFmt("\t\t\t\tLeft %d Top %d Right %d Bottom %d", rect.left, rect.top, rect.right, rect.bottom);
  }
  const char* word;
  bool scrub;
  switch (type) {
    case PHOTO:
      word = "\t\t\tPhoto";
      scrub = sd < 25.0;
      break;
    case DRAWING:
      word = "\t\t\tDrawing";
      scrub = entropy < 1.5 || sd < 25.0;
      break;
    case TEXT:
      word = "\t\t\tText";
      scrub = sd < 16.0;
      break;
    default:
      word = "\t\t\tOther";
      scrub = entropy < 1.5 || sd < 5.0;
      break;
  }
  if (detailed) cDataCollab::WriteLog(word);
  return scrub ? 1 : 0;
}

// Weighs text regions by their pixel size and answers 90 only when sideways text clearly wins;
// otherwise, and with no regions, it answers 0.
int DetermineOrientation(ScanBedAnalysis* analysis) {
  if (analysis == nullptr || analysis->regions == nullptr || analysis->regionCount <= 0) return 0;
  std::int64_t upright = 0, across = 0;
  for (int i = 0; i < analysis->regionCount; ++i) {
    const ScanBedRegion* r = analysis->regions[i];
    if (r == nullptr || r->regionType != TEXT) continue;
    (r->orientation != 0 ? across : upright) += r->sizeInPixels;
  }
  // The margin is the product of the two resolutions, widened to 64 bits before multiplying and at
  // least 1. At 75 by 75 it is 5625: with 2000 pixels upright and 9000 across, the total exceeds
  // it and 2000 is below 3375, so the answer is 90. With 7000 across the limit is 1375 and the
  // answer is 0.
  const std::int64_t t =
      std::max<std::int64_t>(static_cast<std::int64_t>(analysis->xResolution) * analysis->yResolution, 1);
  const int answer = upright + across > t && upright < across - t ? 90 : 0;
  cDataCollab::WriteLogFmt("Orientation %ld", static_cast<long>(answer));
  return answer;
}
