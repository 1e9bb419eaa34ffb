// The page background made explicit at index 0 of the region list: one
// BACKGROUND region, marked 1, that the visible content lies on.
//
// Everything that can fail (the new order of the list, the page's outline,
// segments and histograms) is built aside first; only then are the regions
// changed and the new order swapped in, so that a failure leaves the list,
// the regions and their links as they were. The regions are never copied:
// the new order holds the same region records.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "Dravik/mapkit/AnalysisObjects.h"
#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/scanbed/ScanBedShapedOutlines.h"

namespace {

using scanbed_detail::ShapedOutline;

bool IsVisibleBackground(const ScanBedRegion* r) {
  return r != nullptr && r->hidden != 1 && r->regionType == BACKGROUND;
}

// The page rectangle (0, 0) ... (columns, rows), closed.
bool PageRectangle(const ScanBedAnalysis& a, ShapedOutline& outline) {
  if (!outline.Allocate(5)) return false;
  const int xs[5] = {0, a.columns, a.columns, 0, 0}, ys[5] = {0, 0, a.rows, a.rows, 0};
  std::copy(xs, xs + 5, outline.xs.get());
  std::copy(ys, ys + 5, outline.ys.get());
  return true;
}

// `geometry` takes the outline, its segments, size and box, and histograms
// of its pixels. -1 when the outline gives fewer than two crossings or
// memory runs out; `geometry` is then to be thrown away.
int BuildGeometry(ScanBedAnalysis& a, ShapedOutline& outline, ScanBedRegion& geometry) {
  if (outline.Complete(a) != 0) return -1;
  outline.MoveInto(geometry);
  return geometry.GenerateHistograms(a.grayPlane, a.redPlane, a.greenPlane, a.bluePlane, a.columns, a.rows,
                                     a.bitsPerPixel);
}

// The region takes the outline, segments, size, box and histograms of
// `geometry`, whose arrays become null; the arrays it had are freed.
void TakeGeometry(ScanBedRegion& r, ScanBedRegion& geometry) {
  for (int32_t** p : {&r.xVertices, &r.yVertices, &r.scanLineRowEnds, &r.scanLineXValues, &r.grayHistogram,
                      &r.redHistogram, &r.greenHistogram, &r.blueHistogram})
    AnalysisFree(*p);
  r.vertexCount = std::exchange(geometry.vertexCount, 0);
  r.xVertices = std::exchange(geometry.xVertices, nullptr);
  r.yVertices = std::exchange(geometry.yVertices, nullptr);
  r.scanLineRowEnds = std::exchange(geometry.scanLineRowEnds, nullptr);
  r.scanLineXValues = std::exchange(geometry.scanLineXValues, nullptr);
  r.scanLineXCount = std::exchange(geometry.scanLineXCount, 0);
  r.sizeInPixels = geometry.sizeInPixels;
  r.xMin = geometry.xMin, r.xMax = geometry.xMax, r.yMin = geometry.yMin, r.yMax = geometry.yMax;
  r.histogramBins = std::exchange(geometry.histogramBins, 0);
  r.grayHistogram = std::exchange(geometry.grayHistogram, nullptr);
  r.redHistogram = std::exchange(geometry.redHistogram, nullptr);
  r.greenHistogram = std::exchange(geometry.greenHistogram, nullptr);
  r.blueHistogram = std::exchange(geometry.blueHistogram, nullptr);
}

// The fields of the page region: a self-rooted, final BACKGROUND at index 0,
// coloured when any other visible region is.
void GivePageFields(ScanBedRegion& page, ScanBedRegion* const* list, int count) {
  page.regionType = BACKGROUND;
  page.blackAndWhite = 1;
  page.isBackground = 1;
  page.nonsolid = 0;
  page.skew = 0.0;
  for (int t = 0; t < kRegionTypeCount; ++t) *TypedProbability(page, t) = 0.0;
  page.isOutlining = page.isEnclosed = page.enclosingRegionIndex = page.parentRegionIndex = 0;
  page.composite = page.phaseWord6 = page.outerRegionIndex = 0;
  page.backgroundLevel = 0;
  page.zOrder = 0;
  page.color = 0;
  for (int i = 0; i < count; ++i)
    if (list[i] != nullptr && list[i] != &page && list[i]->hidden != 1 && list[i]->color == 1) page.color = 1;
  page.colorMeasure = 2;
  page.fontSize = -1;
  page.zoned = 1;
  page.orientation = page.phaseWord4 = page.phaseWord5 = page.textLineCount = 0;
}

}  // namespace

int ScanBedAnalysis::CreateEPAGERepresentation() {
  if (regions == nullptr || regionCount < 2) return status = 0;
  const int n = regionCount;
  int page = -1;
  for (int i = 0; i < n; ++i)
    if (IsVisibleBackground(regions[i]) && (page < 0 || regions[i]->sizeInPixels >= regions[page]->sizeInPixels))
      page = i;

  // ---- No visible background: a page region goes in before the others. ----
  if (page < 0) {
    ScanBedRegion* created = AnalysisCreate<ScanBedRegion>();
    if (created == nullptr) return status = -1;
    ShapedOutline outline;
    AnalysisBuffer<ScanBedRegion*> order = MakeAnalysisBuffer<ScanBedRegion*>(static_cast<std::size_t>(n) + 1);
    if (order == nullptr || !PageRectangle(*this, outline) || BuildGeometry(*this, outline, *created) != 0) {
      AnalysisDestroy(created);
      return status = -1;
    }
    GivePageFields(*created, regions, n);
    order[0] = created;
    std::copy(regions, regions + n, order.get() + 1);
    for (int i = 1; i <= n; ++i) {
      ScanBedRegion* r = order[static_cast<std::size_t>(i)];
      if (r == nullptr) continue;
      r->sourceIndex = i;
      for (int32_t* link : {&r->parentRegionIndex, &r->enclosingRegionIndex, &r->outerRegionIndex})
        if (*link >= 0 && *link < n) ++*link;
    }
    created->sourceIndex = 0;
    AnalysisFree(regions);
    regions = order.release();
    regionCount = n + 1;
    return status = 0;
  }

  // ---- The largest background becomes the page. ----
  AnalysisBuffer<ScanBedRegion*> order = MakeAnalysisBuffer<ScanBedRegion*>(static_cast<std::size_t>(n));
  if (order == nullptr) return status = -1;
  ScanBedRegion& p = *regions[page];
  bool enclosesAll = true;
  for (int i = 0; i < n && enclosesAll; ++i) {
    const ScanBedRegion* r = regions[i];
    if (i == page || r == nullptr) continue;
    enclosesAll = BBoxIsInsideBBox(r->xMin, r->xMax, r->yMin, r->yMax, p.xMin, p.xMax, p.yMin, p.yMax) == 1 &&
                  PolygonMayFullyOverlapPolygon(r->xVertices, r->yVertices, r->vertexCount, p.xVertices,
                                                p.yVertices, p.vertexCount) == 1;
  }

  ScanBedRegion geometry;
  if (!enclosesAll) {
    // The content smeared into one convex mass over the union of the boxes
    // (held to the bed); the page rectangle when it falls apart.
    int x0 = p.xMin, x1 = p.xMax, y0 = p.yMin, y1 = p.yMax;
    for (int i = 0; i < n; ++i) {
      const ScanBedRegion* r = regions[i];
      if (r == nullptr || r->hidden == 1) continue;
      x0 = std::min(x0, r->xMin), x1 = std::max(x1, r->xMax);
      y0 = std::min(y0, r->yMin), y1 = std::max(y1, r->yMax);
    }
    x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, columns), y1 = std::min(y1, rows);
    const int w = x1 - x0, h = y1 - y0;
    if (w <= 0 || h <= 0) return status = 0;
    AnalysisBuffer<unsigned char> pad =
        MakeAnalysisBuffer<unsigned char>(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    if (pad == nullptr) return status = -1;
    ClearScratchpad(pad.get(), w, h);
    for (int i = 0; i < n; ++i) {
      const ScanBedRegion* r = regions[i];
      if (r == nullptr || r->hidden == 1) continue;
      CreateOffsetScratchpadFromScanLineSegments(pad.get(), r->scanLineRowEnds, r->scanLineXValues, w, h, x0, y0,
                                                 dataLabel);
    }
    ConvexSmearScratchpad(dataLabel, pad.get(), w, h, 0, w, 0, h);
    int pieces = 0;
    const int found = FindIfMultiplicityOfScratchpadRegions(pad.get(), w, h, 0, w, 0, h, pieces);
    if (found == -1) return status = -1;
    ShapedOutline outline;
    if (found == 0 && pieces == 1) {
      // A traced outline of four vertices or fewer cannot hold the content.
      if (scanbed_detail::TraceWindowOutline(*this, pad.get(), w, h, x0, y0, outline) != 0) return status = -1;
    } else if (!PageRectangle(*this, outline)) {
      return status = -1;
    }
    if (BuildGeometry(*this, outline, geometry) != 0) return status = -1;
    TakeGeometry(p, geometry);
    GivePageFields(p, regions, n);
  }

  // The page first, the others in their order after it; each link follows
  // the region it named.
  order[0] = &p;
  std::copy(regions, regions + page, order.get() + 1);
  std::copy(regions + page + 1, regions + n, order.get() + page + 1);
  for (int i = 0; i < n; ++i) {
    ScanBedRegion* r = order[static_cast<std::size_t>(i)];
    if (r == nullptr) continue;
    r->sourceIndex = i;
    for (int32_t* link : {&r->parentRegionIndex, &r->enclosingRegionIndex, &r->outerRegionIndex}) {
      if (*link < 0 || *link >= n) continue;
      if (*link == page) *link = 0;
      else if (*link < page) ++*link;
    }
  }
  AnalysisFree(regions);
  regions = order.release();

  // Backgrounds re-rooted on the page unless they lie on another background
  // or on a frame.
  for (int i = 1; i < n; ++i) {
    ScanBedRegion* r = regions[i];
    if (!IsVisibleBackground(r)) continue;
    const int b = r->parentRegionIndex;
    const bool keeps = b >= 0 && b < n && b != i &&
                       (b == 0 || (regions[b] != nullptr &&
                                   (regions[b]->regionType == BACKGROUND || regions[b]->isOutlining == 1)));
    if (!keeps) r->parentRegionIndex = 0;
  }
  return status = 0;
}
