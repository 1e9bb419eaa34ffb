// The closing phases of the composite text step: outlining text frames
// that frame little but text become filled text regions and swallow what
// they frame; text regions wholly covered by another text region are
// folded into it; visible text regions take their skew-aligned rectangle
// where it covers nothing that matters.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "Dravik/mapkit/PolygonGeometry.h"
#include "Dravik/mapkit/ScanLines.h"
#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/scanbed/ScanBedShapedOutlines.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

using scanbed_detail::ShapedOutline;

namespace {

// How far the framing is followed through regions lying on framed ones.
constexpr int kFramingPasses = 10;

bool HasOutline(const ScanBedRegion& r) {
  return r.vertexCount > 0 && r.xVertices != nullptr && r.yVertices != nullptr;
}
bool HasSegments(const ScanBedRegion& r) { return r.scanLineRowEnds != nullptr && r.scanLineXValues != nullptr; }

bool IsVisibleText(const ScanBedRegion* r) {
  return r != nullptr && r->regionType == TEXT && r->hidden != 1 && HasOutline(*r) && HasSegments(*r);
}

// Removes the marked regions in index order, the marks moving down with
// the list; `a` follows the region it named.
int RemoveMarkedRegions(ScanBedAnalysis& an, int* marks, int& a) {
  for (int k = 0; k < an.regionCount;) {
    if (marks[k] == 0) {
      ++k;
      continue;
    }
    const int before = an.regionCount;
    if ((an.status = ScanBedRegion::Remove(an.regions, k, an.regionCount)) == -1) return -1;
    std::copy(marks + k + 1, marks + before, marks + k);
    if (k < a) --a;
  }
  return 0;
}

}  // namespace

int ScanBedAnalysis::HandleOutliningTextRegions() {
  if (regions == nullptr) return status = 0;
  for (int a = 0; a < regionCount; ++a) {
    ScanBedRegion* frame = regions[a];
    if (frame == nullptr || frame->regionType != TEXT || frame->isOutlining != 1 || !HasOutline(*frame)) continue;
    const int n = regionCount;
    AnalysisBuffer<int> marks = MakeAnalysisBuffer<int>(static_cast<std::size_t>(n));
    if (marks == nullptr) return status = -1;
    // The framed regions: those lying on the frame, then those lying on a
    // framed region, as far as the passes reach. The frame itself is never
    // among them, even when the links run in a circle.
    int framed = 0;
    for (int k = 0; k < n; ++k) {
      marks[k] = k != a && regions[k] != nullptr && regions[k]->parentRegionIndex == a ? 1 : 0;
      framed += marks[k];
    }
    for (int pass = 0; pass < kFramingPasses; ++pass) {
      bool more = false;
      for (int k = 0; k < n; ++k) {
        if (marks[k] != 0 || k == a || regions[k] == nullptr) continue;
        const int p = regions[k]->parentRegionIndex;
        if (p < 0 || p >= n || marks[p] == 0) continue;
        marks[k] = 1;
        ++framed;
        more = true;
      }
      if (!more) break;
    }
    if (framed == 0) continue;

    // Text, small non-text (within 1.4 line measures of the frame, or
    // bilevel without a measure) and large non-text pixels framed.
    const int limit = frame->fontSize > 0 ? RoundedValue(1.4 * frame->fontSize) : 0;
    std::int64_t text = 0, small = 0, large = 0;
    for (int k = 0; k < n; ++k) {
      if (marks[k] == 0) continue;
      const ScanBedRegion& m = *regions[k];
      if (m.regionType == TEXT)
        text += m.sizeInPixels;
      else if ((m.fontSize == -1 && m.nonsolid == 1) || (m.fontSize != -1 && m.fontSize <= limit))
        small += m.sizeInPixels;
      else
        large += m.sizeInPixels;
    }
    if (large != 0 || RoundedValue(0.5 * static_cast<double>(text)) <= small ||
        text + small >= RoundedValue(0.5 * frame->sizeInPixels))
      continue;

    // The frame becomes a filled region over its whole outline.
    int* rowEnds = nullptr;
    int* xValues = nullptr;
    int nx = 0;
    if (mapkit::ScanConvertOutline(frame->xVertices, frame->yVertices, frame->vertexCount, rows, rowEnds, xValues,
                                   nx) != 0)
      return status = -1;
    AnalysisFree(frame->scanLineRowEnds);
    AnalysisFree(frame->scanLineXValues);
    frame->scanLineRowEnds = rowEnds;
    frame->scanLineXValues = xValues;
    frame->scanLineXCount = nx;
    if ((status = frame->CalculateSizeInPixels(rowEnds, columns, rows, xValues, frame->sizeInPixels)) == -1) return -1;
    frame->isOutlining = 0;
    if (RemoveMarkedRegions(*this, marks.get(), a) == -1) return -1;
  }
  return status = 0;
}

int ScanBedAnalysis::RemoveCoveredTextRegions() {
  if (regions == nullptr) return status = 0;
  for (int a = 0; a < regionCount;) {
    ScanBedRegion* covered = regions[a];
    if (!IsVisibleText(covered)) {
      ++a;
      continue;
    }
    ScanBedRegion* cover = nullptr;
    for (int b = 0; b < regionCount && cover == nullptr; ++b) {
      ScanBedRegion* o = regions[b];
      if (b == a || !IsVisibleText(o)) continue;
      if (BBoxIsInsideBBox(covered->xMin, covered->xMax, covered->yMin, covered->yMax, o->xMin, o->xMax, o->yMin,
                           o->yMax) != 1 ||
          PolygonMayFullyOverlapPolygon(covered->xVertices, covered->yVertices, covered->vertexCount, o->xVertices,
                                        o->yVertices, o->vertexCount) != 1)
        continue;
      bool overlap = false;
      int shared = 0;
      if ((status = DoScanLineSegmentedRegionsOverlap(*covered, *o, overlap, shared)) == -1)
        return -1;
      if (overlap && shared == covered->sizeInPixels) cover = o;
    }
    if (cover == nullptr) {
      ++a;
      continue;
    }
    if (cover->isOutlining == 0) {
      // The cover is traced again over its own pixels and the covered ones.
      const int w = cover->xMax - cover->xMin, h = cover->yMax - cover->yMin;
      if (w <= 0 || h <= 0) return status = -1;
      AnalysisBuffer<unsigned char> pad =
          MakeAnalysisBuffer<unsigned char>(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
      if (pad == nullptr) return status = -1;
      std::memset(pad.get(), clearLabel, static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
      for (const ScanBedRegion* r : {cover, covered})
        CreateOffsetScratchpadFromScanLineSegments(pad.get(), r->scanLineRowEnds, r->scanLineXValues, w, h,
                                                   cover->xMin, cover->yMin, dataLabel);
      ShapedOutline outline;
      if (scanbed_detail::TraceWindowOutline(*this, pad.get(), w, h, cover->xMin, cover->yMin, outline) != 0 ||
          outline.Complete(*this) != 0)
        return status = -1;
      outline.MoveInto(*cover);
    }
    if ((status = ScanBedRegion::Remove(regions, a, regionCount)) == -1) return -1;
  }
  return status = 0;
}

int ScanBedAnalysis::ApplyRectangularTextOutlines() {
  if (regions == nullptr) return status = 0;
  for (int a = 0; a < regionCount; ++a) {
    ScanBedRegion* text = regions[a];
    if (!IsVisibleText(text) || text->vertexCount == 5) continue;
    ShapedOutline rectangle;
    if (!rectangle.Allocate(5)) return status = -1;
    mapkit::SkewAlignedRectangle(text->xVertices, text->yVertices, text->vertexCount, std::tan(text->skew),
                                 rectangle.xs.get(), rectangle.ys.get());
    ClampBoxToBed(rectangle.xs.get(), rectangle.ys.get());
    if (rectangle.Complete(*this) != 0) return status = -1;
    bool blocked = false;
    for (int b = 0; b < regionCount && !blocked; ++b) {
      const ScanBedRegion* o = regions[b];
      if (b == a || o == nullptr || !HasSegments(*o)) continue;
      if (!(o->xMax > text->xMin && o->xMin < text->xMax && o->yMax > text->yMin && o->yMin < text->yMax)) continue;
      if (o->parentRegionIndex == a || o->regionType == BACKGROUND || o->regionType == JUNK || o->hidden == 1)
        continue;
      if (CanRegionsOverlap(rectangle.xMin, rectangle.xMax, rectangle.yMin, rectangle.yMax, o->xMin, o->xMax, o->yMin,
                            o->yMax) != 1)
        continue;
      bool overlap = false;
      int shared = 0;
      if ((status = DoScanLineSegmentedRegionsOverlap(rectangle.rowEnds, rectangle.xValues, rectangle.xMin,
                                                      rectangle.xMax, rectangle.yMin, rectangle.yMax,
                                                      o->scanLineRowEnds, o->scanLineXValues, o->xMin, o->xMax,
                                                      o->yMin, o->yMax, overlap, shared)) == -1)
        return -1;
      blocked = overlap;
    }
    if (blocked) continue;
    rectangle.MoveInto(*text);
    if ((status = scanbed_detail::RegenerateHistograms(*this, *text)) == -1) return -1;
  }
  return status = 0;
}
