// Table regions taking in the headers that touch them: a single text line
// or a thin drawn line on the table's background and in its orientation is
// traced together with the table into one outline, which becomes the
// table's skew-aligned rectangle where that covers no other region.
#include <algorithm>
#include <cmath>
#include <cstddef>

#include "Dravik/mapkit/PolygonGeometry.h"
#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/scanbed/ScanBedShapedOutlines.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

using scanbed_detail::IsShapeableRegion;
using scanbed_detail::ShapedOutline;

namespace {

// A region's thickness across its orientation: its pixels over its length.
int Thickness(const ScanBedRegion& r) {
  const int length = r.orientation % 180 == 0 ? r.xMax - r.xMin : r.yMax - r.yMin;
  return length <= 0 ? r.sizeInPixels : ScanBedAnalysis::RoundedValue(static_cast<double>(r.sizeInPixels) / length);
}

// Whether region `candidateIndex` is a header of table `tableIndex`: a text
// line or a thin drawn line on its background, in its orientation, touching
// it.
int IsTableHeader(ScanBedAnalysis& a, int tableIndex, int candidateIndex, bool& header) {
  header = false;
  ScanBedRegion** regions = a.regions;
  const int columns = a.columns, rows = a.rows;
  if (!IsShapeableRegion(a, tableIndex) || !IsShapeableRegion(a, candidateIndex) ||
      tableIndex == candidateIndex)
    return 0;
  const ScanBedRegion& t = *regions[tableIndex];
  const ScanBedRegion& j = *regions[candidateIndex];
  // A table framed by its rules has its heading row within them.
  if (t.ruledTable == 1) return 0;
  if (j.hidden == 1 || (j.regionType != TEXT && j.regionType != DRAWING) || j.orientation != t.orientation ||
      j.parentRegionIndex != t.parentRegionIndex)
    return 0;
  const int boxXMin = std::max(t.xMin - 1, 0), boxXMax = std::min(t.xMax + 1, columns);
  const int boxYMin = std::max(t.yMin - 1, 0), boxYMax = std::min(t.yMax + 1, rows);
  if (a.CanRegionsOverlap(j.xMin, j.xMax, j.yMin, j.yMax, boxXMin, boxXMax, boxYMin, boxYMax) != 1) return 0;
  bool touching = false;
  if ((a.status = a.DoRegionsAppose(j.scanLineRowEnds, j.scanLineXValues, j.xMin, j.xMax, j.yMin, j.yMax,
                                    t.scanLineRowEnds, t.scanLineXValues, t.xMin, t.xMax, t.yMin, t.yMax, touching,
                                    0)) == -1)
    return -1;
  if (!touching) return 0;
  const int meanResolution = (a.xResolution + a.yResolution + 1) / 2;
  const int thin = std::max(1, ScanBedAnalysis::RoundedValue(0.05 * meanResolution));
  // A line of text is one line of type however its lines were counted: no
  // thicker across them than a third of an inch (24-point type).
  const int oneLine = std::max(1, ScanBedAnalysis::RoundedValue(0.333333 * meanResolution));
  header = (j.regionType == TEXT && j.textLineCount == 1 && Thickness(j) <= oneLine) ||
           (j.regionType == DRAWING && j.textLineCount == 0 && Thickness(j) - 2 * a.spacingMargin <= thin);
  return 0;
}

// Table `tableIndex` takes in header `headerIndex` (which the caller then
// removes); `merged` false when their window is empty.
int MergeTableHeaderIntoTable(ScanBedAnalysis& a, int tableIndex, int headerIndex, bool& merged) {
  merged = false;
  ScanBedRegion** regions = a.regions;
  const int columns = a.columns, rows = a.rows, regionCount = a.regionCount;
  ScanBedRegion& t = *regions[tableIndex];
  ScanBedRegion& j = *regions[headerIndex];
  // The window: the table's box grown by a pixel, with the header's box.
  const int x0 = std::max(std::min(t.xMin - 1, j.xMin), 0), x1 = std::min(std::max(t.xMax + 1, j.xMax), columns);
  const int y0 = std::max(std::min(t.yMin - 1, j.yMin), 0), y1 = std::min(std::max(t.yMax + 1, j.yMax), rows);
  const int width = x1 - x0, height = y1 - y0;
  if (width <= 0 || height <= 0) return 0;
  AnalysisBuffer<unsigned char> pad =
      MakeAnalysisBuffer<unsigned char>(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  if (pad == nullptr) return a.status = -1;
  a.ClearScratchpad(pad.get(), width, height);
  a.CreateOffsetScratchpadFromScanLineSegments(pad.get(), t.scanLineRowEnds, t.scanLineXValues, width, height, x0,
                                               y0, a.dataLabel);
  a.CreateOffsetScratchpadFromScanLineSegments(pad.get(), j.scanLineRowEnds, j.scanLineXValues, width, height, x0,
                                               y0, a.dataLabel);

  // A header touching the table only at a corner would trace apart from
  // it, and the table would take the outline of one of the two: it is not
  // merged.
  int pieces = 0;
  const int found = a.FindIfMultiplicityOfScratchpadRegions(pad.get(), width, height, 0, width, 0, height, pieces);
  if (found == -1) return a.status = -1;
  if (found != 0 || pieces != 1) return 0;

  // Table and header traced as one; an outline of four vertices or fewer
  // cannot come from two touching regions and ends the step.
  ShapedOutline traced;
  const int got = scanbed_detail::TraceWindowOutline(a, pad.get(), width, height, x0, y0, traced);
  if (got != 0 || traced.Complete(a) != 0) return a.status = -1;

  // Its rectangle along the table's skew, unless that covers a region
  // other than the two that does not lie on the table.
  ShapedOutline rectangle;
  if (!rectangle.Allocate(5)) return a.status = -1;
  mapkit::SkewAlignedRectangle(traced.xs.get(), traced.ys.get(), traced.n, std::tan(t.skew), rectangle.xs.get(),
                               rectangle.ys.get());
  a.ClampBoxToBed(rectangle.xs.get(), rectangle.ys.get());
  if (rectangle.Complete(a) != 0) return a.status = -1;
  bool rejected = false;
  for (int k = 0; k < regionCount && !rejected; ++k) {
    if (k == tableIndex || k == headerIndex || !IsShapeableRegion(a, k)) continue;
    const ScanBedRegion& o = *regions[k];
    if (o.hidden == 1 || o.regionType == JUNK || o.regionType == BACKGROUND || o.parentRegionIndex == tableIndex)
      continue;
    if (a.CanRegionsOverlap(o.xMin, o.xMax, o.yMin, o.yMax, traced.xMin, traced.xMax, traced.yMin, traced.yMax) != 1 ||
        a.CanRegionsOverlap(o.xMin, o.xMax, o.yMin, o.yMax, rectangle.xMin, rectangle.xMax, rectangle.yMin,
                            rectangle.yMax) != 1)
      continue;
    bool overlap = false;
    int shared = 0;
    if ((a.status = a.DoScanLineSegmentedRegionsOverlap(o.scanLineRowEnds, o.scanLineXValues, o.xMin, o.xMax,
                                                        o.yMin, o.yMax, rectangle.rowEnds, rectangle.xValues,
                                                        rectangle.xMin, rectangle.xMax, rectangle.yMin,
                                                        rectangle.yMax, overlap, shared)) == -1)
      return -1;
    rejected = overlap;
  }

  // The lines: the header's count joins the table's, the measure weighed
  // by the counts.
  const int lines = t.textLineCount + j.textLineCount;
  if (j.fontSize > 0 && lines > 0)
    t.fontSize = ScanBedAnalysis::RoundedValue(
        (static_cast<double>(t.textLineCount) * t.fontSize + static_cast<double>(j.fontSize) * j.textLineCount) /
        lines);
  t.textLineCount = lines;
  (rejected ? traced : rectangle).MoveInto(t);
  if ((a.status = scanbed_detail::RegenerateHistograms(a, t)) == -1) return -1;
  merged = true;
  return a.status = 0;
}

}  // namespace

int ScanBedAnalysis::MergeAssociatedTableHeadersWithTables() {
  for (int t = 0; regions != nullptr && t < regionCount; ++t) {
    if (!IsShapeableRegion(*this, t) || regions[t]->regionType != TABLE) continue;
    for (int j = 0; j < regionCount; ++j) {
      bool header = false;
      if (IsTableHeader(*this, t, j, header) == -1) return -1;
      if (!header) continue;
      bool merged = false;
      if (MergeTableHeaderIntoTable(*this, t, j, merged) == -1) return -1;
      if (merged) {
        if ((status = ScanBedRegion::Remove(regions, j, regionCount)) == -1) return -1;
        // The search goes on after the table at its place after the removal.
        if (j < t) --t;
      }
      // One header per table and run.
      break;
    }
  }
  return status = 0;
}
