// The region-specific variables the regionalization phase closes with: each
// region's index, the background tree (which region lies on which), the
// stacking depth, the page background mark, colour, histograms and the
// black-and-white reassessment of drawings.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/scanbed/ScanBedStrokeInk.h"

using scanbed_detail::StrokesOfTheTextsInk;
using scanbed_detail::TextInk;

namespace {

bool IsVisibleBackground(const ScanBedRegion* r) {
  return r != nullptr && r->hidden != 1 && r->regionType == BACKGROUND;
}

bool IsSurface(const ScanBedRegion* r) { return r->isBackground == 1 || r->isOutlining == 1; }

bool NamesRegion(int link, int count) { return link >= 0 && link < count; }

}  // namespace

int ScanBedAnalysis::AssignRegionSpecificVariables() {
  status = 0;
  if (regions == nullptr || regionCount <= 0) return 0;
  for (int i = 0; i < regionCount; ++i)
    if (regions[i] != nullptr) regions[i]->sourceIndex = i;
  if ((status = AssignBackgroundRegionsToBackgrounds()) == -1) return -1;
  if ((status = AssignZOrdersToRegions()) == -1) return -1;
  if ((status = AssignEPAGE()) == -1) return -1;
  if ((status = ColorDetectionAndAssignment()) == -1) return -1;
  for (int i = 0; i < regionCount; ++i)
    if (regions[i] != nullptr && EnsureRegionHistograms(*regions[i]) == -1) return status = -1;
  if ((status = ReassessDrawingRegionModalities()) == -1) return -1;
  if ((status = RecreateHistogramsForPhotos()) == -1) return -1;
  return status = 0;
}

int ScanBedAnalysis::AssignBackgroundRegionsToBackgrounds() {
  if (regions == nullptr || regionCount <= 0) return 0;
  const int n = regionCount;
  int selfRooted = 0, lastSelfRooted = -1;
  for (int i = 0; i < n; ++i)
    if (IsVisibleBackground(regions[i]) && regions[i]->parentRegionIndex == i) ++selfRooted, lastSelfRooted = i;

  // The largest background; `lastOnTie` picks the last of equal sizes.
  auto largest = [&](bool fullPageOnly, bool lastOnTie, int& found) {
    int best = -1;
    found = 0;
    for (int i = 0; i < n; ++i) {
      const ScanBedRegion* r = regions[i];
      if (!IsVisibleBackground(r)) continue;
      if (fullPageOnly && (r->xMin != 0 || r->yMin != 0 || r->xMax != columns || r->yMax != rows)) continue;
      ++found;
      if (best < 0 || r->sizeInPixels > regions[best]->sizeInPixels ||
          (lastOnTie && r->sizeInPixels == regions[best]->sizeInPixels))
        best = i;
    }
    return best;
  };
  int root = -1, found = 0;
  if (selfRooted == 1) {
    root = lastSelfRooted;
  } else if (selfRooted > 1) {
    root = largest(true, true, found);
    if (found == 0) root = largest(false, false, found);
  } else {
    root = largest(false, false, found);
  }
  if (root < 0) return 0;

  for (int i = 0; i < n; ++i) {
    ScanBedRegion* r = regions[i];
    if (i == root || !IsVisibleBackground(r)) continue;
    if (!NamesRegion(r->parentRegionIndex, n) || r->parentRegionIndex == i) r->parentRegionIndex = root;
  }
  return 0;
}

int ScanBedAnalysis::AssignZOrdersToRegions() {
  if (regions == nullptr || regionCount <= 0) return 0;
  const int n = regionCount;
  AnalysisBuffer<int> depthBuffer = MakeAnalysisBuffer<int>(static_cast<std::size_t>(n));
  if (depthBuffer == nullptr) return status = -1;
  int* depth = depthBuffer.get();
  for (int i = 0; i < n; ++i) depth[i] = -1;

  bool anySurface = false, anyRoot = false;
  for (int i = 0; i < n; ++i) {
    const ScanBedRegion* r = regions[i];
    if (r == nullptr || !IsSurface(r)) continue;
    anySurface = true;
    if (r->parentRegionIndex == i) depth[i] = 0, anyRoot = true;
  }
  if (!anyRoot)
    for (int i = 0; i < n; ++i)
      if (regions[i] != nullptr && (!anySurface || IsSurface(regions[i]))) depth[i] = 0;

  // The depth of region i from its background, when that has one already.
  auto fromBackground = [&](int i) {
    const int b = regions[i]->parentRegionIndex;
    if (!NamesRegion(b, n) || b == i || depth[b] < 0) return false;
    depth[i] = depth[b] + 1;
    return true;
  };
  // Content first, then surfaces; a surface pass that places nothing ends
  // the walk (each pass that goes on places at least one surface, so there
  // are at most n rounds).
  for (int round = 0; round <= n; ++round) {
    for (int i = 0; i < n; ++i)
      if (regions[i] != nullptr && !IsSurface(regions[i]) && depth[i] < 0) fromBackground(i);
    bool placed = false;
    for (int i = 0; i < n; ++i)
      if (regions[i] != nullptr && IsSurface(regions[i]) && depth[i] < 0 && fromBackground(i)) placed = true;
    if (!placed) break;
  }
  for (int i = 0; i < n; ++i)
    if (regions[i] != nullptr) regions[i]->zOrder = depth[i] < 0 ? 0 : depth[i];
  return 0;
}

int ScanBedAnalysis::AssignEPAGE() {
  if (regions == nullptr || regionCount <= 0) return 0;
  const int n = regionCount;
  for (int i = 0; i < n; ++i)
    if (regions[i] != nullptr && regions[i]->regionType == BACKGROUND) regions[i]->blackAndWhite = 0;

  // Whether region r lies on p within its own depth of generations.
  auto liesOn = [&](const ScanBedRegion& r, int p) {
    int b = r.parentRegionIndex;
    for (int step = 0; step < r.zOrder && NamesRegion(b, n) && regions[b] != nullptr; ++step) {
      if (b == p) return true;
      b = regions[b]->parentRegionIndex;
    }
    return false;
  };
  for (int p = 0; p < n; ++p) {
    ScanBedRegion* page = regions[p];
    if (page == nullptr || page->regionType != BACKGROUND || page->zOrder > 0) continue;
    bool passes = true;
    for (int i = 0; i < n && passes; ++i) {
      const ScanBedRegion* r = regions[i];
      if (i == p || r == nullptr || r->regionType == JUNK || r->parentRegionIndex == p) continue;
      if (liesOn(*r, p)) continue;
      bool overlap = false;
      int shared = 0;
      if (CanRegionsOverlap(r->xMin, r->xMax, r->yMin, r->yMax, page->xMin, page->xMax, page->yMin, page->yMax) == 1) {
        if ((status = DoScanLineSegmentedRegionsOverlap(*r, *page, overlap, shared)) == -1)
          return -1;
      }
      passes = overlap;
    }
    if (passes) {
      page->blackAndWhite = 1;
      break;
    }
  }
  return status = 0;
}

int ScanBedAnalysis::ReassessDrawingRegionModalities() {
  const int m = (xResolution + yResolution + 1) / 2;
  if (m <= 0 || regions == nullptr || regionCount <= 0) return 0;
  const int n = regionCount;

  // The two-peak fraction (m7) and the larger tail (m4) of the region's gray
  // histogram; both 0 when there is none or too few pixels.
  auto analyse = [&](ScanBedRegion& r, double& d4, double& d7) {
    d4 = d7 = 0.0;
    if (EnsureRegionHistograms(r) == -1) return -1;
    if (r.grayHistogram == nullptr) return 0;
    double m1 = 0, m2 = 0, m3 = 0, m5 = 0, m6 = 0;
    int count = 0;
    return status = PerformHistogramAnalysis(r.grayHistogram, 256, r.sizeInPixels, m1, m2, m3, d4, m5, m6, d7, count);
  };

  // A BACKGROUND region's mark means the page and a rule's 2 marks the
  // rule: neither is taken by either pass.
  // Bilevel regions: black-and-white when two peaks hold the population and
  // its tail is small, unless a colour drawing lies on them.
  for (int i = 0; i < n; ++i) {
    ScanBedRegion* r = regions[i];
    if (r == nullptr || r->blackAndWhite != 0 || r->nonsolid != 1 || r->regionType == BACKGROUND) continue;
    double d4 = 0.0, d7 = 0.0;
    if (analyse(*r, d4, d7) == -1) return -1;
    if (d7 < 0.7) continue;
    r->blackAndWhite = 1;
    bool keep = d7 - d4 >= 0.7;
    for (int j = 0; j < n && keep; ++j) {
      const ScanBedRegion* d = regions[j];
      if (j != i && d != nullptr && d->regionType == DRAWING && d->parentRegionIndex == i && d->blackAndWhite == 0)
        keep = false;
    }
    if (!keep) r->blackAndWhite = 0;
  }

  // The others, by how little of them is foreground and how thin their
  // strokes are. Thin strokes are weighed over their box only where they
  // are of the text's ink (a pencil sketch in grays is judged as a solid
  // region is).
  TextInk ink;
  for (int i = 0; i < n; ++i) {
    ScanBedRegion* r = regions[i];
    if (r == nullptr || r->nonsolid == 1 || r->regionType == BACKGROUND || r->blackAndWhite == 2) continue;
    int foreground = 0, backgrounds = 0;
    if ((status = CalculateNumberOfForegroundPixels(i, foreground, backgrounds)) == -1) return -1;
    const double size = r->sizeInPixels;
    const double area = static_cast<double>(r->xMax - r->xMin) * static_cast<double>(r->yMax - r->yMin);
    double foregroundFraction = size > 0 ? foreground / size : 0.0;
    const double fill = area > 0 ? size / area : 0.0;
    double inches = 0.0;
    bool thin = false;
    if (fill < 0.64) {
      const double meanRun = r->scanLineXCount > 0 ? size / (0.5 * r->scanLineXCount) : size;
      inches = meanRun / m;
      if (inches <= 0.5 && area > 0) {
        if (EnsureRegionHistograms(*r) == -1) return status = -1;
        if (StrokesOfTheTextsInk(*this, *r, ink, thin) == -1) return status = -1;
      }
      if (thin) foregroundFraction = foreground / area;
    }
    if (foregroundFraction > 0.5) continue;
    double d4 = 0.0, measure = 0.0;
    if (analyse(*r, d4, measure) == -1) return -1;
    if (thin) {
      const double divisor = inches <= 0.25 ? fill : std::sqrt(fill);
      measure = divisor < 0.000001 ? 1.0 : std::min(measure / divisor, 1.0);
    }
    if (measure < 0.7) continue;
    r->blackAndWhite = 1;
    r->nonsolid = 1;
    if (r->regionType == PHOTO) {
      if ((status = FormCompositeRegionFromASingleRegion(i, 0.05, DRAWING)) == -1) return -1;
      r->regionType = DRAWING;
    }
  }
  return status = 0;
}
