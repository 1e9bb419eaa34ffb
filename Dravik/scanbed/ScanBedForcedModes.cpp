// Forced presentations of an analysed bed: the region list replaced by
// axis-aligned rectangles, by one page and one content rectangle, by their
// gray variants, or rendered black-and-white.
#include <algorithm>
#include <cstddef>
#include <utility>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/scanbed/ScanBedHostEntries.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

using scanbed_detail::CopyProbabilities;
using scanbed_detail::CopyReadingDirection;
using scanbed_detail::FreshRegion;
using scanbed_detail::HoldsAnalysedBed;
using scanbed_detail::SquareOffToBox;
using scanbed_detail::UnionBox;

namespace {

// The kinds the rectangles mode weighs a merged region by, in the order a
// merged region takes the first one present.
enum Kind { kPhotoLike = 0, kDrawingLike = 1, kTableKind = 2, kTextLike = 3, kKindCount = 4, kNoKind = 4 };
// Indexed by `Kind`, so the order must match the enum. `kNoKind` equals `kKindCount` and has no
// entry; test for it before indexing.
constexpr SCANBED_REGION_TYPE kKindType[kKindCount] = {PHOTO, DRAWING, TABLE, TEXT};

int KindOf(SCANBED_REGION_TYPE t) {
  switch (t) {
    case TEXT:
    case EQUATION: return kTextLike;
    case PHOTO:
    case GRAPH:
    case BUSINESSGRAPHIC: return kPhotoLike;
    case DRAWING:
    case HANDWRITING:
    case CARTOON: return kDrawingLike;
    case TABLE: return kTableKind;
    default: return kNoKind;
  }
}

bool Mergeable(const ScanBedRegion* r) { return r != nullptr && r->hidden != 1 && r->regionType != BACKGROUND; }

// The comparisons are strict, so boxes that merely touch do not overlap: with x ranges 0 to 10 and
// 10 to 20, `b.xMin < a.xMax` is 10 < 10, which is false.
bool BoxesOverlap(const ScanBedRegion& a, const ScanBedRegion& b) {
  return b.xMin < a.xMax && b.xMax > a.xMin && b.yMin < a.yMax && b.yMax > a.yMin;
}

// The largest region a merged region absorbs lends it what it is: its
// links, level, skew and orientation, text measures, probabilities, marks
// and stacking.
void TakeOverFrom(ScanBedRegion& k, const ScanBedRegion& r) {
  k.parentRegionIndex = r.parentRegionIndex;
  k.backgroundLevel = r.backgroundLevel;
  CopyReadingDirection(k, r);
  k.fontSize = r.fontSize;
  k.textLineCount = r.textLineCount;
  CopyProbabilities(k, r);
  k.colorMeasure = r.colorMeasure;
  k.blackAndWhite = r.blackAndWhite;
  k.histogramBins = r.histogramBins;
  k.zOrder = r.zOrder;
  k.zoned = r.zoned;
}

// Clears every type first, so whatever probabilities the region had before, exactly one type ends
// at 1.0.
void SetOnlyProbability(ScanBedRegion& r, SCANBED_REGION_TYPE type) {
  for (int t = 0; t < kRegionTypeCount; ++t) *TypedProbability(r, t) = 0.0;
  r.extraPValue = 0.0;
  *TypedProbability(r, type) = 1.0;
}

}  // namespace

// Each mergeable region in turn swallows the mergeable regions its box overlaps, growing as it
// goes; then every region left in the list is squared off to its box. Hidden and background
// regions take no part in the merging but are still squared off.
int ScanBedAnalysis::AnalysisForceZudevoduvRegions() {
  if (!HoldsAnalysedBed(*this)) return status = 0;
  // The size that decides which absorbed region lends its fields is the
  // largest absorbed so far in the whole call, not per merged region.
  int largestAbsorbed = 0;
  for (int k = 0; k < regionCount; ++k) {
    ScanBedRegion* K = regions[k];
    if (!Mergeable(K)) continue;
    // The extra slot takes `kNoKind`, so a region of an unlisted type can be recorded without
    // writing past the array.
    bool present[kKindCount + 1] = {};
    present[KindOf(K->regionType)] = true;
    int absorbed = 0;
    // Scans again after any merge, since the larger box may reach regions already passed over.
    // With equal y ranges, K at 0 to 10 misses one at 15 to 25, absorbs one at 8 to 20, and
    // overlaps the first on the next pass.
    for (bool again = true; again;) {
      again = false;
      for (int j = 0; j < regionCount;) {
        ScanBedRegion* R = regions[j];
        if (j == k || !Mergeable(R) || !BoxesOverlap(*K, *R)) {
          ++j;
          continue;
        }
        K->xMin = std::min(K->xMin, R->xMin), K->xMax = std::max(K->xMax, R->xMax);
        K->yMin = std::min(K->yMin, R->yMin), K->yMax = std::max(K->yMax, R->yMax);
        present[KindOf(R->regionType)] = true;
        ++absorbed;
        // K's own size is not compared, so the first region absorbed in the call lends its fields
        // even if it is smaller than K. After one of 500 pixels has been absorbed, a later one of
        // 300 lends nothing, even to another K.
        if (R->sizeInPixels > largestAbsorbed) {
          largestAbsorbed = R->sizeInPixels;
          TakeOverFrom(*K, *R);
        }
        K->againstLeftEdge |= R->againstLeftEdge;
        K->againstRightEdge |= R->againstRightEdge;
        K->againstTopEdge |= R->againstTopEdge;
        K->againstBottomEdge |= R->againstBottomEdge;
        // Recounted from the flags rather than added up, so a shared edge counts once: K on the
        // left edge and R on the left and top give 2.
        K->scanBedEdgeCount = (K->againstLeftEdge != 0) + (K->againstRightEdge != 0) + (K->againstTopEdge != 0) +
                              (K->againstBottomEdge != 0);
        if (R->color == 1) K->color = 1;
        if (R->nonsolid == 0) K->nonsolid = 0;
        // R must not be used after this call, so everything needed from it is read above. `j`
        // stays put because the next entry moves into its place.
        ScanBedRegion::Remove(regions, j, regionCount);
        // Removing an entry before K moves K down one place; `k` must follow, as it is used below
        // to skip K itself and to form the composite.
        if (j < k) --k;
        again = true;
      }
    }
    if (absorbed > 0) {
      int kind = 0;
      while (kind < kKindCount && !present[kind]) ++kind;
      // The lowest kind present wins: text merged with a table has kinds 3 and 2 and becomes
      // TABLE. If only unlisted types met, the result is JUNK.
      const SCANBED_REGION_TYPE type = kind < kKindCount ? kKindType[kind] : JUNK;
      if (FormCompositeRegionFromASingleRegion(k, 0.05, type) == -1) return status = -1;
      K->regionType = type;
    }
  }

  for (int i = 0; i < regionCount; ++i) {
    ScanBedRegion& r = *regions[i];
    // A region without a box has nothing to square off.
    if (r.xMax > r.xMin && r.yMax > r.yMin && SquareOffToBox(*this, r, r.xMin, r.xMax, r.yMin, r.yMax) == -1)
      return status = -1;
    r.isBackground = r.isOutlining = r.isEnclosed = r.composite = 0;
    r.enclosingRegionIndex = r.outerRegionIndex = 0;
  }
  return status = 0;
}

// Leaves two regions with the same box, the page at index 0 and the content at index 1, or returns
// 0 with the list untouched when there is no usable rectangle.
int ScanBedAnalysis::AnalysisForceRectangularPageRegion() {
  if (!HoldsAnalysedBed(*this)) return status = 0;
  UnionBox grown;
  int colour = 0;
  if (regionCount == 1) {
    // The content copies the only region: the rectangle is its box.
    grown.Add(*regions[0]);
    colour = regions[0]->color;
  } else {
    // `bound` takes in background regions too and limits how far `grown` may spread; `grown`
    // starts from the other visible regions alone.
    UnionBox bound;
    for (int i = 0; i < regionCount; ++i) {
      const ScanBedRegion* r = regions[i];
      if (r == nullptr || r->hidden == 1) continue;
      bound.Add(*r);
      if (r->regionType != BACKGROUND) {
        grown.Add(*r);
        colour |= r->color == 1 ? 1 : 0;
      }
    }
    bound.ClampTo(columns, rows);
    grown.ClampTo(columns, rows);
    if (bound.Empty() || grown.Empty()) return status = 0;

    // The gaps between the regions keep `dataLabel`; an edge of the
    // rectangle moves out over lines the regions cover wholly.
    const int W = bound.x1 - bound.x0, H = bound.y1 - bound.y0;
    // The cast comes before the multiplication, so the product is not computed in `int`.
    AnalysisBuffer<unsigned char> pad = MakeAnalysisBuffer<unsigned char>(static_cast<std::size_t>(W) * H);
    if (pad == nullptr) return status = -1;
    std::fill(pad.get(), pad.get() + static_cast<std::size_t>(W) * H, dataLabel);
    for (int i = 0; i < regionCount; ++i) {
      ScanBedRegion* r = regions[i];
      if (r == nullptr || r->hidden == 1) continue;
      // Background regions are drawn as well, so the rectangle can grow across them. A pixel still
      // holding `dataLabel` afterwards belongs to no visible region.
      CreateOffsetScratchpadFromScanLineSegments(pad.get(), r->scanLineRowEnds, r->scanLineXValues, W, H, bound.x0,
                                                 bound.y0, clearLabel);
    }
    // Takes bed coordinates and shifts them to the pad's origin: with `bound` starting at (10, 5)
    // and W = 100, the point (12, 7) is entry 2 * 100 + 2 = 202.
    auto at = [&](int x, int y) { return pad[static_cast<std::size_t>(y - bound.y0) * W + (x - bound.x0)]; };
    auto columnCovered = [&](int x) {
      for (int y = grown.y0; y < grown.y1; ++y)
        if (at(x, y) == dataLabel) return false;
      return true;
    };
    auto rowCovered = [&](int y) {
      for (int x = grown.x0; x < grown.x1; ++x)
        if (at(x, y) == dataLabel) return false;
      return true;
    };
    // Each move lengthens the lines tested for the other two sides, so the four sides are tried
    // until none moves. `x1` and `y1` lie just outside the rectangle, hence the test at `x1`
    // itself but at `x0 - 1`. The loop ends because edges only move outward and stop at `bound`.
    for (bool moved = true; moved;) {
      moved = false;
      if (grown.x0 > bound.x0 && columnCovered(grown.x0 - 1)) --grown.x0, moved = true;
      if (grown.x1 < bound.x1 && columnCovered(grown.x1)) ++grown.x1, moved = true;
      if (grown.y0 > bound.y0 && rowCovered(grown.y0 - 1)) --grown.y0, moved = true;
      if (grown.y1 < bound.y1 && rowCovered(grown.y1)) ++grown.y1, moved = true;
    }
  }
  // Matters for the single region, whose box has not been tested yet.
  if (grown.Empty()) return status = 0;

  // Both results are made whole before they replace anything, so a failure
  // leaves the list as it was. Every link, mark and histogram starts fresh.
  FreshRegion page, content;
  if (page.region == nullptr || content.region == nullptr) return status = -1;
  for (ScanBedRegion* r : {page.region, content.region}) {
    if (SquareOffToBox(*this, *r, grown.x0, grown.x1, grown.y0, grown.y1) == -1) return status = -1;
    r->parentRegionIndex = 0;
    r->TestIfRegionIsAgainstScanbedEdges(columns, rows);
  }
  page.region->regionType = BACKGROUND;
  SetOnlyProbability(*page.region, BACKGROUND);
  content.region->regionType = DRAWING;
  SetOnlyProbability(*content.region, DRAWING);
  content.region->zOrder = page.region->zOrder + 1;
  content.region->color = colour;

  if (regionCount == 1) {
    // A list of one has no room for two entries. The new array is obtained before the old region
    // and list are freed, so a failed allocation leaves both intact.
    ScanBedRegion** list = ::AnalysisNew<ScanBedRegion*>(2);
    if (list == nullptr) return status = -1;
    AnalysisDestroy(regions[0]);
    AnalysisFree(regions);
    regions = list;
    regionCount = 2;
  } else {
    while (regionCount > 2) ScanBedRegion::Remove(regions, regionCount - 1, regionCount);
    AnalysisDestroy(regions[0]);
    AnalysisDestroy(regions[1]);
  }
  // `Release` hands each region over to the list, which owns it from here on.
  regions[0] = page.Release();
  regions[1] = content.Release();
  return status = 0;
}

int ScanBedAnalysis::AnalysisForceZudevoduvTextAndGrayRegions() {
  if (!HoldsAnalysedBed(*this)) return status = 0;
  if (AnalysisForceZudevoduvRegions() < 0) return status;
  for (int i = 0; i < regionCount; ++i) {
    ScanBedRegion& r = *regions[i];
    if (r.hidden == 1 || r.regionType == BACKGROUND || r.regionType == TEXT || r.regionType == PHOTO) continue;
    // Only a region with both marks nonzero keeps its type. A TABLE with `nonsolid` 1 and
    // `blackAndWhite` 0 becomes PHOTO.
    if (r.nonsolid != 0 && r.blackAndWhite != 0) continue;
    if (FormCompositeRegionFromASingleRegion(i, 0.05, PHOTO) == -1) return status = -1;
    r.regionType = PHOTO;
  }
  return status = 0;
}

int ScanBedAnalysis::AnalysisForceGrayRectangularPageRegion() {
  if (!HoldsAnalysedBed(*this)) return status = 0;
  if (AnalysisForceRectangularPageRegion() < 0) return status;
  // A single region with an empty box comes back unchanged with 0, and then there is no
  // `regions[1]` to alter.
  if (regionCount < 2) return status = 0;
  ScanBedRegion& content = *regions[1];
  content.nonsolid = 0;
  content.regionType = PHOTO;
  SetOnlyProbability(content, PHOTO);
  content.blackAndWhite = 0;
  return status = 0;
}

int ScanBedAnalysis::AnalysisForceBlackAndWhiteRegions() {
  if (!HoldsAnalysedBed(*this)) return status = 0;
  for (int i = 0; i < regionCount; ++i) {
    ScanBedRegion& r = *regions[i];
    if (r.regionType == PHOTO || r.regionType == GRAPH || r.regionType == BUSINESSGRAPHIC) {
      // The composite is formed as PHOTO, and only afterwards is the region labelled DRAWING, so
      // the order of these two steps matters.
      if (FormCompositeRegionFromASingleRegion(i, 0.05, PHOTO) == -1) return status = -1;
      r.regionType = DRAWING;
    }
    // Applied to every region whatever its type, hidden and background ones included.
    r.color = 0;
    r.colorMeasure = 2;
    r.blackAndWhite = 1;
  }
  return status = 0;
}
