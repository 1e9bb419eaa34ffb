// Scripted stand-ins for the analyses the image finder calls: they fill the
// layout analysis' full regions or the scan-bed analysis' regions as a run
// of the analysis would, and the finder's table inputs for an analysis
// image of a given size.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Dravik/config/AnalysisSlot.h"
#include "Dravik/config/DataCollab.h"
#include "Dravik/finder/FinderAnalyses.h"
#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "Dravik/mapkit/AnalysisLists.h"
#include "Dravik/scanbed/ScanBedAnalysis.h"

namespace dravik_test {

// A layout region: bounds in analysis pixels, skew in radians.
struct LayoutBox {
  int x0, y0, x1, y1;
  double skew = 0.0;
  FULL_REGION_TYPE type = FULL_PHOTO;
  bool hidden = false;
};

// Returns -1, with the regions made so far in the list, when memory runs
// out.
inline int GiveLayoutRegions(ZudevoduvAnalysis& a, const std::vector<LayoutBox>& boxes) {
  ReleaseAnalysisList(a.m_full_regions, a.m_number_of_full_regions);
  const int n = static_cast<int>(boxes.size());
  a.m_full_regions = AnalysisNew<RegionFull*>(static_cast<std::size_t>(std::max(n, 1)));
  a.m_full_region_capacity = a.m_full_regions ? std::max(n, 1) : 0;
  if (!a.m_full_regions) return -1;
  for (int i = 0; i < n; ++i) {
    RegionFull* r = AnalysisCreate<RegionFull>();
    if (!r) return -1;
    a.m_full_regions[i] = r;
    a.m_number_of_full_regions = i + 1;
    const LayoutBox& b = boxes[static_cast<std::size_t>(i)];
    r->m_Xmin = b.x0;
    r->m_Ymin = b.y0;
    r->m_Xmax = b.x1;
    r->m_Ymax = b.y1;
    r->m_Skew = b.skew;
    r->m_Regiontype = b.type;
    r->m_Hiddenflag = b.hidden;
    r->m_Xvertices = AnalysisNew<int>(5);
    r->m_Yvertices = AnalysisNew<int>(5);
    if (!r->m_Xvertices || !r->m_Yvertices) return -1;
    const int xs[5] = {b.x0, b.x1, b.x1, b.x0, b.x0}, ys[5] = {b.y0, b.y0, b.y1, b.y1, b.y0};
    std::copy(xs, xs + 5, r->m_Xvertices);
    std::copy(ys, ys + 5, r->m_Yvertices);
    r->m_Nvertices = 5;
  }
  return 0;
}

// A scan-bed region: bounds in analysis pixels.
struct ScanBedBox {
  int x0, y0, x1, y1;
  SCANBED_REGION_TYPE type = TEXT;
  int size = 0;
  int orientation = 0;
  int hidden = 0;
};

inline int GiveScanBedRegions(ScanBedAnalysis& a, const std::vector<ScanBedBox>& boxes, double skew) {
  ReleaseAnalysisList(a.regions, a.regionCount);
  const int n = static_cast<int>(boxes.size());
  a.documentSkew = skew;
  a.regions = AnalysisNew<ScanBedRegion*>(static_cast<std::size_t>(std::max(n, 1)));
  if (!a.regions) return -1;
  for (int i = 0; i < n; ++i) {
    ScanBedRegion* r = AnalysisCreate<ScanBedRegion>();
    if (!r) return -1;
    const ScanBedBox& b = boxes[static_cast<std::size_t>(i)];
    r->xMin = b.x0;
    r->yMin = b.y0;
    r->xMax = b.x1;
    r->yMax = b.y1;
    r->regionType = b.type;
    r->sizeInPixels = b.size;
    r->orientation = b.orientation;
    r->hidden = b.hidden;
    r->parentRegionIndex = -1;
    a.regions[i] = r;
    a.regionCount = i + 1;
  }
  return 0;
}

// The finder's table inputs for an analysis image of w × h at 75 dpi whose
// scan pixels are `scale` / 1000 of an analysis pixel.
inline void FinderInputs(int w, int h, int scale = 1000) {
  namespace S = AnalysisSlot;
  cDataCollab::CoPutValue(S::analysisWidth, w);
  cDataCollab::CoPutValue(S::analysisHeight, h);
  cDataCollab::CoPutValue(S::analysisResolution, 75);
  cDataCollab::CoPutValue(S::analysisScale, scale);
  cDataCollab::CoPutValue(S::depth, 24);
  cDataCollab::CoPutValue(S::scannerLidColor, 235);
}

}  // namespace dravik_test
