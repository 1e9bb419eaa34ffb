// Text titles: a line of large type that segmentation broke into a region
// per word or letter group is gathered into one text region. Each region's
// line structure is measured along the page skew; single-line regions of
// similar height lying on one line, close together and on one background
// form a block, which becomes the first member's outline when its pieces
// score as a legitimate title; the other members are removed.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/scanbed/ScanBedShapedOutlines.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

using scanbed_detail::IsShapeableRegion;
using scanbed_detail::ShapedOutline;

namespace {

// At least one element is allocated even for n = 0, so a null buffer can only mean that memory
// failed. Every element is set to `value`.
template <typename T>
bool Fresh(AnalysisBuffer<T>& buffer, int n, T value) {
  const std::size_t count = static_cast<std::size_t>(std::max(n, 1));
  buffer = MakeAnalysisBuffer<T>(count);
  if (buffer == nullptr) return false;
  std::fill(buffer.get(), buffer.get() + count, value);
  return true;
}

// The per-region line structure of one call, owned for its length.
struct LineStructure {
  int n = 0;
  AnalysisBuffer<bool> eligible;
  AnalysisBuffer<int> blockId, maxRowWidth, minRowWidth, rowPeaks, rowLines;
  AnalysisBuffer<int> maxColumnWidth, minColumnWidth, columnPeaks, columnLines;
  AnalysisBuffer<double> meanRowWidth, vMin, meanColumnWidth, uMin;
  // One peak array per region, made by ProfilePeaks. The entry stays null for a region that was
  // not measured or has no peaks, so readers must check the peak count or the pointer first.
  AnalysisBuffer<int*> rowStarts, rowEnds, columnStarts, columnEnds;

  LineStructure() = default;
  // The destructor frees the raw arrays behind the pointers, so each may have only one owner and
  // the structure must not be copied.
  LineStructure(const LineStructure&) = delete;
  LineStructure& operator=(const LineStructure&) = delete;
  // Each outer array is checked before its entries are walked, because Allocate may have stopped
  // before making it.
  ~LineStructure() {
    for (AnalysisBuffer<int*>* peaks : {&rowStarts, &rowEnds, &columnStarts, &columnEnds})
      if (*peaks != nullptr)
        for (int i = 0; i < n; ++i) AnalysisFree((*peaks)[static_cast<std::size_t>(i)]);
  }
  bool Allocate(int count) {
    // n is set before anything is allocated because the destructor walks n entries. Each pointer
    // array is filled with nulls as soon as it exists, so a failure half-way leaves no entry
    // unset.
    n = count;
    bool ok = Fresh(eligible, n, false) && Fresh(blockId, n, -1);
    for (AnalysisBuffer<int>* a : {&maxRowWidth, &minRowWidth, &rowPeaks, &rowLines, &maxColumnWidth,
                                   &minColumnWidth, &columnPeaks, &columnLines})
      ok = ok && Fresh(*a, n, 0);
    for (AnalysisBuffer<double>* a : {&meanRowWidth, &vMin, &meanColumnWidth, &uMin}) ok = ok && Fresh(*a, n, 0.0);
    for (AnalysisBuffer<int*>* a : {&rowStarts, &rowEnds, &columnStarts, &columnEnds})
      ok = ok && Fresh(*a, n, static_cast<int*>(nullptr));
    return ok;
  }
};

// The region's pixels off its background's band are `dataLabel` in a pad
// over its box, the rest of it `secondLabel`.
int DarkPixelScratchpad(ScanBedAnalysis& a, const ScanBedRegion& r, AnalysisBuffer<unsigned char>& pad) {
  const int width = r.xMax - r.xMin, height = r.yMax - r.yMin;
  pad = MakeAnalysisBuffer<unsigned char>(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  if (pad == nullptr) return a.status = -1;
  a.ClearScratchpad(pad.get(), width, height);
  // The order matters: the whole region is first laid down as secondLabel, then the dark pixels
  // are written over it as dataLabel. What counts as dark depends on the background level of the
  // parent region, taken as 0 when the parent's entry is null.
  a.CreateOffsetScratchpadFromScanLineSegments(pad.get(), r.scanLineRowEnds, r.scanLineXValues, width, height, r.xMin,
                                               r.yMin, a.secondLabel);
  const ScanBedRegion* background = a.regions[r.parentRegionIndex];
  const int level = background != nullptr ? background->backgroundLevel : 0;
  a.WriteBlackPixelsToOffsetScratchpad(pad.get(), width, height, r.xMin, r.yMin, a.dataLabel,
                                       a.BandValueOfBackgroundLevel(level), a.grayThresholdMap);
  return 0;
}

// Peaks of a profile into fresh start and end arrays; count 0 and no
// arrays when it has none.
int ProfilePeaks(ScanBedAnalysis& a, std::vector<PROJECTION_LINE>& lines, int& count, int*& starts, int*& ends) {
  count = 0;
  const int n = static_cast<int>(lines.size());
  if (n <= 0) return 0;
  if ((a.status = a.CountPeaksInProjectionArray(lines.data(), n, count, true)) == -1) return -1;
  if (count <= 0) return 0;
  // The references lead into the LineStructure, whose destructor frees these arrays, so a failure
  // here or in the next call needs no clean-up of its own.
  starts = AnalysisNew<int>(static_cast<std::size_t>(count));
  ends = AnalysisNew<int>(static_cast<std::size_t>(count));
  if (starts == nullptr || ends == nullptr) return a.status = -1;
  return a.status = a.DefinePeaksInProjectionArray(lines.data(), n, count, starts, ends, true);
}

// Peaks broken by light lines become one when every line between them is
// at least a tenth dark.
void JoinBrokenPeaks(const std::vector<PROJECTION_LINE>& lines, int& count, int* starts, int* ends) {
  if (count <= 1) return;
  const int from = std::max(starts[0], 0), to = std::min(ends[count - 1], static_cast<int>(lines.size()));
  for (int k = from; k < to; ++k)
    if (lines[static_cast<std::size_t>(k)].pctblackpixels < 0.1) return;
  ends[0] = ends[count - 1];
  count = 1;
}

// The mean comes from the sums of ends and starts, which are 64-bit to stay in range. Peaks [3,
// 10) and [12, 20) give largest 8, smallest 7 and mean 7.5; without peaks all three are 0.
void PeakStatistics(int count, const int* starts, const int* ends, int& largest, int& smallest, double& mean) {
  largest = smallest = 0;
  mean = 0.0;
  if (count <= 0) return;
  long long sumStarts = 0, sumEnds = 0;
  for (int k = 0; k < count; ++k) {
    const int w = ends[k] - starts[k];
    largest = k == 0 ? w : std::max(largest, w);
    smallest = k == 0 ? w : std::min(smallest, w);
    sumStarts += starts[k];
    sumEnds += ends[k];
  }
  mean = static_cast<double>(sumEnds - sumStarts) / count;
}

// The row and column peaks of region i along the page skew.
int MeasureLineStructure(ScanBedAnalysis& a, int i, double invResolution, LineStructure& s) {
  // Row and column profiles are taken from the same pad along the skew. The peaks, their widths
  // and the region's extent in the turned axes go into entry i, which the block search reads
  // later.
  const ScanBedRegion& r = *a.regions[i];
  AnalysisBuffer<unsigned char> pad;
  if (DarkPixelScratchpad(a, r, pad) == -1) return -1;
  const int width = r.xMax - r.xMin, height = r.yMax - r.yMin;
  const double t = std::tan(a.documentSkew);
  double vMin = 0, vMax = 0, uMin = 0, uMax = 0;
  r.TurnedVertexExtents(t, uMin, uMax, vMin, vMax);
  const std::size_t at = static_cast<std::size_t>(i);
  // The extent is the difference of the rounded ends, not the rounded difference.
  const int nV = ScanBedAnalysis::RoundedValue(vMax) - ScanBedAnalysis::RoundedValue(vMin);
  const int nU = ScanBedAnalysis::RoundedValue(uMax) - ScanBedAnalysis::RoundedValue(uMin);
  std::vector<PROJECTION_LINE> rowProfile, columnProfile;
  a.ProjectScratchpad(r.xVertices, r.yVertices, r.vertexCount, r.xMin, r.yMin, pad.get(), width, height,
                      a.documentSkew, true, rowProfile, nullptr);
  a.ProjectScratchpad(r.xVertices, r.yVertices, r.vertexCount, r.xMin, r.yMin, pad.get(), width, height,
                      a.documentSkew, false, columnProfile, nullptr);
  int rowCount = 0, columnCount = 0;
  if (ProfilePeaks(a, rowProfile, rowCount, s.rowStarts[at], s.rowEnds[at]) == -1 ||
      ProfilePeaks(a, columnProfile, columnCount, s.columnStarts[at], s.columnEnds[at]) == -1)
    return -1;
  // A region of at most an inch each way whose line is broken by light
  // lines between heavy ones is one line.
  if (rowCount >= 1 && columnCount >= 1 && (rowCount > 1 || columnCount > 1) && nV * invResolution <= 1.0 &&
      nU * invResolution <= 1.0) {
    JoinBrokenPeaks(rowProfile, rowCount, s.rowStarts[at], s.rowEnds[at]);
    JoinBrokenPeaks(columnProfile, columnCount, s.columnStarts[at], s.columnEnds[at]);
  }
  s.rowPeaks[at] = rowCount;
  // The widths are measured after the joining, so a joined line counts with its full width.
  PeakStatistics(rowCount, s.rowStarts[at], s.rowEnds[at], s.maxRowWidth[at], s.minRowWidth[at], s.meanRowWidth[at]);
  s.vMin[at] = vMin;
  s.rowLines[at] = nV;
  s.columnPeaks[at] = columnCount;
  PeakStatistics(columnCount, s.columnStarts[at], s.columnEnds[at], s.maxColumnWidth[at], s.minColumnWidth[at],
                 s.meanColumnWidth[at]);
  s.uMin[at] = uMin;
  s.columnLines[at] = nU;
  return 0;
}

// The remainder is brought to 0 to 179 first, since C++ gives a negative remainder for a negative
// angle: -90 becomes 90, and -180 becomes 0.
bool OrientedAlongRows(const ScanBedRegion& r) { return ((r.orientation % 180) + 180) % 180 == 0; }

}  // namespace

// Measures every eligible region, lets AssignScanBedRegionsToValidTitleBlocks form the blocks and
// number their members, then removes all members of a block but the first. That one already
// carries the block's outline, so nothing of the title is lost with the others.
int ScanBedAnalysis::ClusterProbableTextTitles() {
  if (columns <= 0 || rows <= 0 || regions == nullptr || regionCount <= 0) return status = 0;
  const int n = regionCount;
  LineStructure s;
  if (!s.Allocate(n)) return status = -1;
  const int meanResolution = (xResolution + yResolution + 1) / 2;
  // A resolution below 1 makes the factor 1, so lengths in pixels are then compared with the inch
  // limits as they stand.
  const double invResolution = meanResolution < 1 ? 1.0 : 1.0 / meanResolution;
  for (int i = 0; i < n; ++i) {
    const ScanBedRegion* r = regions[i];
    s.eligible[static_cast<std::size_t>(i)] = r != nullptr && r->hidden != 1 && r->isOutlining != 1 &&
                                              r->isEnclosed != 1 && r->regionType != BACKGROUND;
    // A region that cannot be measured stays eligible without lines.
    if (s.eligible[static_cast<std::size_t>(i)] && IsShapeableRegion(*this, i) &&
        MeasureLineStructure(*this, i, invResolution, s) == -1)
      return -1;
  }
  if (AssignScanBedRegionsToValidTitleBlocks(s.eligible.get(), s.blockId.get(), s.maxRowWidth.get(),
                                             s.minRowWidth.get(), s.meanRowWidth.get(), s.rowPeaks.get(), s.vMin.get(),
                                             s.maxColumnWidth.get(), s.minColumnWidth.get(), s.meanColumnWidth.get(),
                                             s.columnPeaks.get(), s.uMin.get(), s.rowStarts.get(), s.rowEnds.get(),
                                             s.columnStarts.get(), s.columnEnds.get(), s.columnLines.get(),
                                             s.rowLines.get()) == -1)
    return status = -1;
  // Every block keeps its first member.
  int* blockId = s.blockId.get();
  for (int i = 0; i < regionCount; ++i) {
    if (blockId[i] < 0) continue;
    // k stays where it is after a removal, because the next region has moved into its place.
    for (int k = i + 1; k < regionCount;) {
      if (blockId[k] != blockId[i]) {
        ++k;
        continue;
      }
      if ((status = ScanBedRegion::Remove(regions, k, regionCount)) == -1) return -1;
      // The ids are closed up in step with the regions. The end of the copy relies on Remove
      // having lowered regionCount by one. With ids 0, -1, 0, 1, 1, removing region 2 leaves 0,
      // -1, 1, 1.
      std::copy(blockId + k + 1, blockId + regionCount + 1, blockId + k);
    }
    blockId[i] = -1;
  }
  return status = 0;
}

namespace {

// kEither lasts only until the links are counted; after that step a region is along rows, along
// columns or no line.
enum TitleKind { kNoLine = 0, kAlongRows = 1, kAlongColumns = 2, kEither = 3 };

// n × n bytes or ints, one row per region.
template <typename T>
struct SquareMatrix {
  AnalysisBuffer<T> cells;
  // These point into `cells` and give the matrix the int** form that the distance method takes.
  // They hold only as long as `cells` is not allocated again.
  AnalysisBuffer<T*> rowPointers;
  int n = 0;
  bool Allocate(int size, T value) {
    n = size;
    const std::size_t side = static_cast<std::size_t>(std::max(size, 1));
    if (!Fresh(cells, static_cast<int>(side * side), value)) return false;
    rowPointers = MakeAnalysisBuffer<T*>(side);
    if (rowPointers == nullptr) return false;
    for (std::size_t k = 0; k < side; ++k) rowPointers[k] = cells.get() + k * side;
    return true;
  }
  T* operator[](int i) { return rowPointers[static_cast<std::size_t>(i)]; }
};

// Whether the ranges [s1, s1 + h1] and [s2, s2 + h2] overlap by at least
// two thirds of the larger height.
bool Linked(double s1, int h1, double s2, int h2) {
  // Ranges of height 30 at 100 and height 36 at 104 share 26, more than two thirds of 36, so they
  // are linked. The small lower bound keeps two ranges without height from counting as linked.
  const double overlap = std::min(s1 + h1, s2 + h2) - std::max(s1, s2);
  const int larger = h2 > h1 ? h2 : h1;
  return overlap > 1e-06 && overlap >= 0.666667 * larger;
}

// Region k's segments share pixels with the outline's.
int SharesPixels(ScanBedAnalysis& a, const ScanBedRegion& r, const ShapedOutline& o, bool& overlap) {
  overlap = false;
  // The boxes are compared first, since walking the segments is needed only when the boxes can
  // meet.
  if (a.CanRegionsOverlap(r.xMin, r.xMax, r.yMin, r.yMax, o.xMin, o.xMax, o.yMin, o.yMax) != 1) return 0;
  int shared = 0;
  return a.status = a.DoScanLineSegmentedRegionsOverlap(r.scanLineRowEnds, r.scanLineXValues, r.xMin, r.xMax, r.yMin,
                                                        r.yMax, o.rowEnds, o.xValues, o.xMin, o.xMax, o.yMin, o.yMax,
                                                        overlap, shared);
}

// The block's outline: the members' segments in a window over their boxes,
// smeared convex and traced. `formed` false when the outline has 4 or fewer
// vertices or covers an eligible region outside the block.
int FormTitleBlockOutline(ScanBedAnalysis& a, const bool* members, const bool* eligible, ShapedOutline& block,
                          int& windowWidth, int& windowHeight, bool& formed) {
  // Starts as false, so each early return of 0 below means that no usable outline was found, while
  // -1 is kept for failures.
  formed = false;
  windowWidth = windowHeight = 0;
  const int n = a.regionCount;
  int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  bool any = false;
  for (int m = 0; m < n; ++m) {
    if (!members[m] || !IsShapeableRegion(a, m)) continue;
    const ScanBedRegion& r = *a.regions[m];
    x0 = any ? std::min(x0, r.xMin) : r.xMin, x1 = any ? std::max(x1, r.xMax) : r.xMax;
    y0 = any ? std::min(y0, r.yMin) : r.yMin, y1 = any ? std::max(y1, r.yMax) : r.yMax;
    any = true;
  }
  // The joint box is cut to the bed before the pad is sized, so the window never reaches past the
  // image.
  x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, a.columns), y1 = std::min(y1, a.rows);
  if (!any || x1 <= x0 || y1 <= y0) return 0;
  windowWidth = x1 - x0, windowHeight = y1 - y0;
  AnalysisBuffer<unsigned char> pad =
      MakeAnalysisBuffer<unsigned char>(static_cast<std::size_t>(windowWidth) * static_cast<std::size_t>(windowHeight));
  if (pad == nullptr) return a.status = -1;
  a.ClearScratchpad(pad.get(), windowWidth, windowHeight);
  for (int m = 0; m < n; ++m)
    if (members[m] && IsShapeableRegion(a, m))
      a.CreateOffsetScratchpadFromScanLineSegments(pad.get(), a.regions[m]->scanLineRowEnds,
                                                   a.regions[m]->scanLineXValues, windowWidth, windowHeight, x0, y0,
                                                   a.dataLabel);
  // Smearing fills the space between the members, so that separate words can be traced as one
  // outline.
  a.ConvexSmearScratchpad(a.dataLabel, pad.get(), windowWidth, windowHeight, 0, windowWidth, 0, windowHeight);
  const int traced = scanbed_detail::TraceWindowOutline(a, pad.get(), windowWidth, windowHeight, x0, y0, block);
  if (traced == -1) return a.status = -1;
  if (traced == 1) return 0;
  if (block.Complete(a) != 0) return a.status = -1;
  // The smeared outline also covers ground between its members. An eligible region that shares
  // pixels with it but is not a member would be swallowed, so the block is given up.
  for (int k = 0; k < n; ++k) {
    if (members[k] || !eligible[k] || !IsShapeableRegion(a, k)) continue;
    bool overlap = false;
    if (SharesPixels(a, *a.regions[k], block, overlap) == -1) return -1;
    if (overlap) return 0;
  }
  formed = true;
  return 0;
}

}  // namespace

// Works in steps that build on each other: the kind of line each region can be, the choice between
// rows and columns, the darkness test, the distances, and then the growth of blocks. No region is
// removed here, so every array indexed by region stays in step with `regions` until the method
// returns.
int ScanBedAnalysis::AssignScanBedRegionsToValidTitleBlocks(
    bool* eligible, int* blockId, int* /*maxRowWidth*/, int* /*minRowWidth*/, double* /*meanRowWidth*/,
    int* nRowPeaks, double* vMin, int* /*maxColumnWidth*/, int* /*minColumnWidth*/, double* /*meanColumnWidth*/,
    int* nColumnPeaks, double* uMin, int** rowStarts, int** rowEnds, int** columnStarts, int** columnEnds,
    int* nColumns, int* nRows) {
  if (regions == nullptr || regionCount <= 1) return status = 0;
  const int n = regionCount;
  const int meanResolution = (xResolution + yResolution + 1) / 2;
  const double invResolution = meanResolution < 1 ? 1.0 : 1.0 / meanResolution;
  // A fifth of an inch, 60 pixels at a resolution of 300.
  const double minimumHeight = 0.2 * meanResolution;

  // 1. The kind of line each eligible region can be.
  AnalysisBuffer<int> kind;
  if (!Fresh(kind, n, static_cast<int>(kNoLine))) return status = -1;
  for (int i = 0; i < n; ++i) {
    if (!eligible[i] || regions[i] == nullptr) continue;
    const ScanBedRegion& r = *regions[i];
    const double hV = nRows[i], hU = nColumns[i];
    const bool alongRows = OrientedAlongRows(r);
    int k = kNoLine;
    if (nRowPeaks[i] == 1 && hV >= minimumHeight) {
      k = kAlongRows;
      // A region oriented along columns is not taken as a row line when it already has text lines
      // or is at least six times as tall as wide.
      if (!alongRows && (r.textLineCount > 0 || (hU >= 1e-06 && hV / hU >= 6))) k = kNoLine;
    }
    if (nColumnPeaks[i] == 1 && hU >= minimumHeight) {
      if (k == kAlongRows) {
        k = kEither;
        // With one peak both ways the region stays open to either kind, unless its orientation
        // along rows is backed by a text line or by a width of at least six heights.
        if (alongRows && (r.textLineCount > 0 || (hV >= 1e-06 && hU / hV >= 6))) k = kAlongRows;
      } else {
        k = kAlongColumns;
        // The limit here is more than one text line, so a region oriented along rows with a single
        // text line can still be a letter or word of a column title.
        if (alongRows && (r.textLineCount > 1 || (hV >= 1e-06 && hU / hV >= 6))) k = kNoLine;
      }
    }
    // A region more than an inch each way that projects as one peak both
    // ways is solid (a photo or a filled shape), not a line of type: type
    // that large breaks between its letters or words along the line.
    if (nRowPeaks[i] == 1 && nColumnPeaks[i] == 1 && hV * invResolution > 1.0 && hU * invResolution > 1.0) k = kNoLine;
    kind[static_cast<std::size_t>(i)] = k;
  }

  // 2. and 3. Links along rows and columns settle the regions that could be
  // either.
  {
    // The two link matrices hold n × n bytes each, and this block frees them before the distance
    // matrix is allocated.
    SquareMatrix<unsigned char> rowLinks, columnLinks;
    if (!rowLinks.Allocate(n, 0) || !columnLinks.Allocate(n, 0)) return status = -1;
    // A region that could be either takes part in both sets of links.
    auto rowKind = [&](int i) {
      const int k = kind[static_cast<std::size_t>(i)];
      return k == kAlongRows || k == kEither;
    };
    auto columnKind = [&](int i) {
      const int k = kind[static_cast<std::size_t>(i)];
      return k == kAlongColumns || k == kEither;
    };
    for (int i = 0; i < n; ++i)
      for (int j = i + 1; j < n; ++j) {
        if (rowKind(i) && rowKind(j) && Linked(vMin[i], nRows[i], vMin[j], nRows[j]))
          rowLinks[i][j] = rowLinks[j][i] = 1;
        if (columnKind(i) && columnKind(j) && Linked(uMin[i], nColumns[i], uMin[j], nColumns[j]))
          columnLinks[i][j] = columnLinks[j][i] = 1;
      }
    for (int i = 0; i < n; ++i) {
      if (kind[static_cast<std::size_t>(i)] != kEither) continue;
      int byRows = 0, byColumns = 0;
      for (int j = 0; j < n; ++j) byRows += rowLinks[i][j], byColumns += columnLinks[i][j];
      // A tie goes to rows. The links were all found before this loop, so settling one region does
      // not change the counts of the next.
      kind[static_cast<std::size_t>(i)] = byColumns > byRows ? kAlongColumns : kAlongRows;
    }
  }

  // 4. Lines too light for large type are no titles: the dark share over
  // the box, eased for tall (or wide) lines and for small boxes.
  for (int i = 0; i < n; ++i) {
    const int k = kind[static_cast<std::size_t>(i)];
    if ((k != kAlongRows && k != kAlongColumns) || !IsShapeableRegion(*this, i)) continue;
    const ScanBedRegion& r = *regions[i];
    AnalysisBuffer<unsigned char> pad;
    if (DarkPixelScratchpad(*this, r, pad) == -1) return -1;
    const int width = r.xMax - r.xMin, height = r.yMax - r.yMin;
    const std::size_t area = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    const std::size_t dark = static_cast<std::size_t>(std::count(pad.get(), pad.get() + area, dataLabel));
    double d = static_cast<double>(dark) / static_cast<double>(area);
    if (d <= 0.2) {
      double sc = std::sqrt(100.0 * ((k == kAlongRows ? height : width) * invResolution) / 18.0);
      if (width < meanResolution) sc = std::sqrt(sc);
      if (height < meanResolution) sc = std::sqrt(sc);
      if (sc > 1e-06) d /= sc;
    }
    if (d < 0.1) kind[static_cast<std::size_t>(i)] = kNoLine;
  }

  // 5. Distances between the eligible regions.
  SquareMatrix<int> distance;
  // Pairs that are not measured keep the sum of the bed's two sides, which marks them as far
  // apart.
  if (!distance.Allocate(n, columns + rows)) return status = -1;
  if (DetermineDistancesBetweenBelongingScanBedRegions(distance.rowPointers.get(), eligible) == -1) return -1;

  // 6. Blocks, pass after pass while a pass forms one.
  AnalysisBuffer<bool> members;
  AnalysisBuffer<int> flags, candidates, memberList;
  if (!Fresh(members, n, false) || !Fresh(flags, n, 0) || !Fresh(candidates, n, 0) || !Fresh(memberList, n, 0))
    return status = -1;
  int blocks = 0;
  // Each block gives an id to its seed, which had none, and no id is taken back here, so the
  // passes come to an end.
  for (bool formed = true; formed;) {
    formed = false;
    for (int i = 0; i < n; ++i) {
      const int k = kind[static_cast<std::size_t>(i)];
      if (!eligible[i] || blockId[i] >= 0 || (k != kAlongRows && k != kAlongColumns)) continue;
      const bool horizontal = k == kAlongRows;
      // Positions along the block's direction and across it.
      const double* along = horizontal ? vMin : uMin;
      // For a title along rows, `along` is vMin and `alongLength` is nRows, so h is the height of
      // the line. `across` is then uMin, the place of each region on the line. For a title along
      // columns the two axes change places.
      const int* alongLength = horizontal ? nRows : nColumns;
      double* across = horizontal ? uMin : vMin;
      int* acrossLength = horizontal ? nColumns : nRows;
      std::fill(members.get(), members.get() + n, false);
      std::fill(flags.get(), flags.get() + n, 0);
      members[static_cast<std::size_t>(i)] = true;
      flags[static_cast<std::size_t>(i)] = 1;
      const double start = along[i], end = along[i] + alongLength[i];
      const int h = alongLength[i];
      // Regions whose height range overlaps the seed's are in view. Flag 1 marks a candidate, on
      // the same background and of similar height, and flag 2 any other region in view; 0 is out
      // of view.
      for (int j = 0; j < n; ++j) {
        if (j == i || !eligible[j] || regions[j] == nullptr) continue;
        const double jStart = along[j], jEnd = along[j] + alongLength[j];
        if (!(jStart + 1e-06 < end && start < jEnd - 1e-06)) continue;
        // Only taller regions are kept out, since a shorter one makes the value negative. With h =
        // 50, a height of 63 passes (0.26) and 64 does not (0.28).
        const bool similar = h <= 1e-06 || static_cast<double>(alongLength[j]) / h - 1.0 < 0.27;
        flags[static_cast<std::size_t>(j)] =
            regions[j]->parentRegionIndex == regions[i]->parentRegionIndex && similar ? 1 : 2;
      }
      // The order matters: the far regions must be dropped before the gap is worked out, because
      // the gap is read from all entries still flagged.
      CleanUpInViewNonlegitRegionsBeyondLegitRange(flags.get(), across, acrossLength, n);
      int gap = 0;
      if (DetermineOptimalGapForPutativeTitles(flags.get(), across, acrossLength, h, gap) == -1) return -1;
      // Growth: a candidate joins when it lies closer than the gap to a
      // member, until nothing joins. Only the candidates and the members
      // are walked.
      int candidateCount = 0;
      for (int j = 0; j < n; ++j)
        if (flags[static_cast<std::size_t>(j)] == 1 && j != i)
          candidates[static_cast<std::size_t>(candidateCount++)] = j;
      int memberCount = 1;
      memberList[0] = i;
      // A region joins through any member, not just the seed, so a chain of words can grow past
      // the gap measured from the seed. Regions that join are added to memberList at once and can
      // draw in others in the same round.
      for (bool grew = true; grew;) {
        grew = false;
        for (int c = 0; c < candidateCount; ++c) {
          const int j = candidates[static_cast<std::size_t>(c)];
          if (members[static_cast<std::size_t>(j)]) continue;
          for (int m = 0; m < memberCount; ++m)
            if (distance[memberList[static_cast<std::size_t>(m)]][j] < gap) {
              members[static_cast<std::size_t>(j)] = true;
              memberList[static_cast<std::size_t>(memberCount++)] = j;
              grew = true;
              break;
            }
        }
      }
      // A title needs at least two regions; a seed left alone may still join a block started from
      // another one.
      if (memberCount <= 1) continue;
      bool legitimate = false;
      ShapedOutline block;
      int windowWidth = 0, windowHeight = 0;
      if (FormTitleBlockOutline(*this, members.get(), eligible, block, windowWidth, windowHeight, legitimate) == -1)
        return -1;
      if (!legitimate) continue;
      if (horizontal) {
        // For a title along rows the pieces are the column peaks, the letters or words side by
        // side, and the window's width is the title's length. For one along columns, rows and
        // columns change places.
        if (DetermineIfLegitimateTextTitle(members.get(), nRowPeaks, nRows, vMin, columnStarts, columnEnds,
                                           nColumnPeaks, legitimate, gap, windowWidth) == -1)
          return -1;
      } else if (DetermineIfLegitimateTextTitle(members.get(), nColumnPeaks, nColumns, uMin, rowStarts, rowEnds,
                                                nRowPeaks, legitimate, gap, windowHeight) == -1) {
        return -1;
      }
      if (!legitimate) continue;
      // The first member takes the block's outline as a one-line text region.
      int first = -1;
      // All members get the block's id, but only the lowest index is rebuilt. That is also the one
      // the caller keeps, since it removes the later regions with the same id.
      for (int m = 0; m < n; ++m)
        if (members[static_cast<std::size_t>(m)]) {
          blockId[m] = blocks;
          if (first < 0) first = m;
        }
      ++blocks;
      ScanBedRegion& r = *regions[first];
      // The outline must be in place before the histograms are made again, because the region now
      // covers other pixels than it did.
      block.MoveInto(r);
      if ((status = scanbed_detail::RegenerateHistograms(*this, r)) == -1) return -1;
      if (FormCompositeRegionFromASingleRegion(first, 0.05, TEXT) == -1) return -1;
      // Orientation, type and line count are written last, so they stand whatever the composite
      // step has set.
      r.orientation = horizontal ? 0 : 90;
      r.regionType = TEXT;
      r.textLineCount = 1;
      formed = true;
    }
  }
  return status = 0;
}

int ScanBedAnalysis::DetermineDistancesBetweenBelongingScanBedRegions(int** distance, bool* eligible) {
  if (distance == nullptr || eligible == nullptr || regions == nullptr) return status = 0;
  auto gapBetween = [](int min1, int max1, int min2, int max2) {
    // The distance along one axis, at least 1 even when the ranges overlap, so that 0 is left to
    // regions that share pixels. Boxes 10 apart in x and level in y are 10 + 1 = 11 apart.
    const int gap = min2 - max1 > 0 ? min2 - max1 : min1 - max2 > 0 ? min1 - max2 : 0;
    return std::max(gap, 1);
  };
  for (int i = 0; i < regionCount; ++i) {
    if (!eligible[i] || !IsShapeableRegion(*this, i)) continue;
    const ScanBedRegion& a = *regions[i];
    for (int j = i + 1; j < regionCount; ++j) {
      if (!eligible[j] || !IsShapeableRegion(*this, j)) continue;
      const ScanBedRegion& b = *regions[j];
      bool overlap = false;
      // Boxes can overlap while the shapes do not, so the segments decide; the pair then gets 1 +
      // 1 = 2 if no pixel is shared.
      if (CanRegionsOverlap(a.xMin, a.xMax, a.yMin, a.yMax, b.xMin, b.xMax, b.yMin, b.yMax) == 1) {
        int shared = 0;
        if ((status = DoScanLineSegmentedRegionsOverlap(a, b, overlap, shared)) == -1)
          return -1;
      }
      distance[i][j] = distance[j][i] =
          overlap ? 0 : gapBetween(a.xMin, a.xMax, b.xMin, b.xMax) + gapBetween(a.yMin, a.yMax, b.yMin, b.yMax);
    }
  }
  return status = 0;
}

// Takes the span from the first start to the last end of the entries flagged 1 and clears each
// entry flagged 2 that lies wholly outside it. With a span of 100 to 400, one starting at 450 is
// cleared, while one that ends exactly at 100 stays.
int ScanBedAnalysis::CleanUpInViewNonlegitRegionsBeyondLegitRange(int* flags, double* position, int* length, int n) {
  double low = 0.0, high = 0.0;
  bool any = false;
  for (int k = 0; k < n; ++k) {
    if (flags[k] != 1) continue;
    low = any ? std::min(low, position[k]) : position[k];
    high = any ? std::max(high, position[k] + length[k]) : position[k] + length[k];
    any = true;
  }
  if (!any) return status = 0;
  for (int k = 0; k < n; ++k)
    if (flags[k] == 2 && (position[k] + length[k] < low || position[k] > high)) flags[k] = 0;
  return status = 0;
}

// Finds the distance below which regions belong to one title. The gaps between neighbours on the
// line are counted, and the limit is put in the valley between the most frequent gap and the next
// peak of larger ones. The starting value of 1.23 heights stays when there is too little to count.
int ScanBedAnalysis::DetermineOptimalGapForPutativeTitles(int* flags, double* position, int* length, double height,
                                                          int& gap) {
  gap = std::max(1, RoundedValue(1.23 * height));
  const int n = regionCount;
  if (flags == nullptr || position == nullptr || length == nullptr || n <= 0) return status = 0;
  // The flagged entries as whole-pixel intervals.
  AnalysisBuffer<long long> starts = MakeAnalysisBuffer<long long>(static_cast<std::size_t>(n));
  AnalysisBuffer<long long> ends = MakeAnalysisBuffer<long long>(static_cast<std::size_t>(n));
  AnalysisBuffer<int> flagOf = MakeAnalysisBuffer<int>(static_cast<std::size_t>(n));
  if (starts == nullptr || ends == nullptr || flagOf == nullptr) return status = -1;
  int count = 0;
  long long lowest = 0, highest = 0;
  for (int k = 0; k < n; ++k) {
    if (flags[k] == 0) continue;
    const long long s = RoundedValue(position[k]), e = s + length[k];
    starts[static_cast<std::size_t>(count)] = s, ends[static_cast<std::size_t>(count)] = e;
    flagOf[static_cast<std::size_t>(count)] = flags[k];
    lowest = count == 0 ? s : std::min(lowest, s);
    highest = count == 0 ? e : std::max(highest, e);
    ++count;
  }
  // Too few entries, or too short a span, to say more than the height does.
  const long long spanLong = highest - lowest;
  // The upper bound keeps the span within an int and away from overflow in the sums below.
  if (count < 2 || spanLong < 2 || spanLong > INT32_MAX / 2) return status = 0;
  const int span = static_cast<int>(spanLong);

  // Histogram of the gaps from every entry to its nearest neighbours after
  // it and before it.
  AnalysisBuffer<int> histogram;
  if (!Fresh(histogram, span, 0)) return status = -1;
  int* bins = histogram.get();
  // Overlapping neighbours give a negative distance and count as gap 0; a gap as long as the span
  // or longer is left out.
  auto note = [&](long long g) {
    g = std::max(g, 0LL);
    if (g < span) ++bins[g];
  };
  for (int e = 0; e < count; ++e) {
    const long long es = starts[static_cast<std::size_t>(e)], ee = ends[static_cast<std::size_t>(e)];
    bool after = false, before = false;
    long long toAfter = 0, toBefore = 0;
    for (int f = 0; f < count; ++f) {
      if (f == e) continue;
      const long long fs = starts[static_cast<std::size_t>(f)], fe = ends[static_cast<std::size_t>(f)];
      // An entry that starts later lies after e, and one that ends earlier lies before it. An
      // entry that covers e on both sides is neither. A gap between two neighbours is normally
      // noted twice, once from each side.
      if (fs > es) {
        toAfter = after ? std::min(toAfter, fs - ee) : fs - ee;
        after = true;
      } else if (fe < ee) {
        toBefore = before ? std::min(toBefore, es - fe) : es - fe;
        before = true;
      }
    }
    if (after) note(toAfter);
    if (before) note(toBefore);
  }

  // The valley after the most frequent gap, up to the next local maximum.
  int mode = 0;
  for (int b = 1; b < span; ++b)
    if (bins[b] > bins[mode]) mode = b;
  // Without a later local maximum the search for the valley runs to the last bin.
  int peak = span - 1;
  for (int b = mode + 1; b < span; ++b) {
    const bool last = b == span - 1;
    if (bins[b] > bins[b - 1] && (last || bins[b] > bins[b + 1])) {
      peak = b;
      break;
    }
  }
  if (mode + 1 >= span || mode + 1 > peak) {
    gap = span - 1;
  } else {
    int valley = mode + 1;
    for (int b = mode + 1; b <= peak; ++b)
      if (bins[b] < bins[valley]) valley = b;
    // The valley is often a run of equal bins, and its middle is wanted rather than its first bin.
    int runEnd = valley;
    while (runEnd + 1 <= peak && bins[runEnd + 1] == bins[valley]) ++runEnd;
    // Take intervals 0-40, 50-90, 100-140 and 200-240. Gap 10 is noted four times and gap 60
    // twice, so the valley runs from 11 to 59 and the limit becomes (11 + 59 + 2) / 2 = 36. The
    // first three entries can join, and the last is too far.
    gap = (valley + runEnd + 2) / 2;
  }

  // With nothing in view but candidates: when the small gaps far outnumber
  // the large ones and the height dwarfs every gap, all of the span is one
  // line.
  bool anyOther = false;
  for (int e = 0; e < count; ++e) anyOther = anyOther || flagOf[static_cast<std::size_t>(e)] == 2;
  if (!anyOther) {
    int below = 0, atOrAbove = 0, largest = -1;
    for (int b = 0; b < span; ++b) {
      (b < gap ? below : atOrAbove) += bins[b];
      if (bins[b] > 0) largest = b;
    }
    // Without gaps at or above the limit there is nothing to divide by, so twice the count plus
    // one is used: two small gaps give 5. heightRatio is treated alike when no gap is larger than
    // 0.
    const double gapRatio = atOrAbove > 0 ? static_cast<double>(below) / atOrAbove : 2.0 * below + 1;
    const double heightRatio = largest > 0 ? height / largest : 2.0 * height + 1;
    // With letters 100 high and no gap above 10, heightRatio is at least 10. If the small gaps
    // also prevail, the limit is opened to nearly the whole span.
    if (gapRatio >= 2.46 && heightRatio >= 2.46) gap = span - 2;
  }
  // The limit never exceeds the span less 2, whichever branch set it. A span of 2 gives 0, and
  // then nothing joins, because a distance must be below the limit.
  gap = std::min(span - 2, gap);
  return status = 0;
}

// Judges a block in two rounds. Points for even heights, small gaps and fill must first pass a
// threshold. A block that is mostly text is then accepted at once, and any other must also pass a
// test of how its pieces sit on the line. `legitimate` stays false on every other way out.
int ScanBedAnalysis::DetermineIfLegitimateTextTitle(bool* members, int* nCrossPeaks, int* height, double* position,
                                                    int** starts, int** ends, int* nPieces, bool& legitimate, int gap,
                                                    int length) {
  legitimate = false;
  if (members == nullptr || regions == nullptr) return status = 0;
  const int n = regionCount;
  int memberCount = 0;
  long long pieceCount = 0, heightCount = 0;
  double sizeSum = 0.0, heightSum = 0.0, textSize = 0.0, textCount = 0.0;
  for (int m = 0; m < n; ++m) {
    if (!members[m] || regions[m] == nullptr) continue;
    ++memberCount;
    // A member without peaks still counts as one piece, so the mean size per piece can be formed.
    pieceCount += std::max(1, nPieces[m]);
    sizeSum += regions[m]->sizeInPixels;
    if (nCrossPeaks[m] > 0) heightSum += height[m], ++heightCount;
    if (regions[m]->regionType == TEXT) textSize += regions[m]->sizeInPixels, textCount += 1.0;
  }
  if (memberCount < 2) return status = 0;
  const int meanSize = pieceCount < 1 ? 0 : RoundedValue(sizeSum / static_cast<double>(pieceCount));
  const int meanHeight = heightCount < 1 ? 0 : RoundedValue(heightSum / static_cast<double>(heightCount));
  // Pieces under a tenth of the mean size or 0.6 of the mean height are left out as specks.
  // Members of 900 pixels in three pieces and 300 in one give a mean of 300 and a least size of
  // 30.
  const int minSize = std::max(1, RoundedValue(0.1 * meanSize));
  const int minHeight = std::max(1, RoundedValue(0.6 * meanHeight));

  // The pieces of the members: each member's size split over its pieces by
  // their widths.
  struct Piece {
    int size, height, width;
    double position, end;
  };
  std::vector<Piece> pieces;
  for (int m = 0; m < n; ++m) {
    if (!members[m] || regions[m] == nullptr) continue;
    const int size = regions[m]->sizeInPixels;
    if (size < minSize || nCrossPeaks[m] <= 0 || nPieces[m] <= 0 || starts[m] == nullptr || ends[m] == nullptr)
      continue;
    long long total = 0;
    for (int k = 0; k < nPieces[m]; ++k) total += ends[m][k] - starts[m][k];
    if (total <= 0) continue;
    for (int k = 0; k < nPieces[m]; ++k) {
      const int w = ends[m][k] - starts[m][k];
      // A member of 900 pixels with pieces 20, 30 and 40 wide is split into 200, 300 and 400. All
      // its pieces share the member's height and position, because only their widths were
      // measured.
      const int pieceSize = RoundedValue(static_cast<double>(w) / static_cast<double>(total) * size);
      if (pieceSize >= minSize && height[m] >= minHeight)
        pieces.push_back({pieceSize, height[m], w, position[m], position[m] + height[m]});
    }
  }
  const int q = static_cast<int>(pieces.size());
  if (q < 1) return status = 0;

  // Measures of the pieces.
  const double shareCounted = std::min(1.0, static_cast<double>(q) / memberCount);
  int hMax = 0, hMin = 0;
  double sumHeight = 0.0, sumWidth = 0.0, sumSize = 0.0;
  for (int k = 0; k < q; ++k) {
    const Piece& p = pieces[static_cast<std::size_t>(k)];
    hMax = k == 0 ? p.height : std::max(hMax, p.height);
    hMin = k == 0 ? p.height : std::min(hMin, p.height);
    sumHeight += p.height, sumWidth += p.width, sumSize += p.size;
  }
  const double mu = sumHeight / q, meanWidth = sumWidth / q;
  // A single piece has no spread to measure; these values then stand and earn it no points for
  // uniformity from `spread`.
  double spread = 1.0, sigma = 1.0, a = gap, b = gap;
  if (q > 1) {
    spread = hMin < 1 ? hMax : static_cast<double>(hMax - hMin) / hMax;
    double squares = 0.0;
    for (const Piece& p : pieces) squares += (p.height - mu) * (p.height - mu);
    // The 1 added to the squares keeps the deviation above zero for equal heights: four equal
    // pieces give 0.5.
    sigma = std::sqrt((1.0 + squares) / q);
    // The gap is set against the mean height and the mean width, so that the bands below hold for
    // type of any size.
    a = mu < 1e-06 ? gap : gap / mu;
    b = meanWidth < 1e-06 ? gap : gap / meanWidth;
  }
  const double frame = static_cast<double>(length) * hMax;
  const double fill = frame < 1 ? 0.0 : std::min(1.0, sumSize / frame);

  // Points.
  const int k = RoundedValue((shareCounted - 0.8) * 10);
  // A full share gives k = 2 and q + 2 points, a share of 0.9 gives q / 2 + 1, and lower shares
  // give nothing or take points away, 3 of them at 0.5.
  int score = k == 1 ? q / 2 + 1 : k == 2 ? q + 2 : k;
  int uniformity = 0;
  // Each band is half the one before, so a tighter fit earns up to three points per measure. Four
  // pieces with mu 100, spread 0.1, sigma 5, a 0.2 and b 0.4 get 5 for uniformity and 1 for a.
  // With 6 for the full share the score is 12.
  for (double band : {0.27, 0.135, 0.0675}) {
    uniformity += spread <= band ? 1 : 0;
    uniformity += sigma < band * mu ? 1 : 0;
    score += (a <= band ? 1 : 0) + (b <= band ? 1 : 0);
  }
  score += uniformity;
  if (fill >= 0.73) score += 1;
  // This comes on top of the point above, so a very full frame earns 3 in all.
  if (fill >= 0.865) score += 2;
  if (!(score > 9 && (uniformity >= 2 || score >= q))) return status = 0;
  const double textShare = sizeSum > 0 ? textSize / sizeSum : 0.0;
  // Half of the members and half of the pixels must be text; the limit lies just below a half so
  // that an exact half passes in spite of rounding.
  if (textCount / memberCount >= 0.499999 && textShare >= 0.499999) {
    legitimate = true;
    return status = 0;
  }

  // The second test: how evenly the pieces sit on the line.
  auto deviation = [&](auto value, double mean) {
    if (q == 1) return 1.0;
    double squares = 0.0;
    for (const Piece& p : pieces) squares += (value(p) - mean) * (value(p) - mean);
    return std::sqrt(squares / q);
  };
  double meanPieceSize = sumSize / q, meanPosition = 0.0, meanEnd = 0.0;
  for (const Piece& p : pieces) meanPosition += p.position / q, meanEnd += p.end / q;
  const double sizeDeviation = deviation([](const Piece& p) { return static_cast<double>(p.size); }, meanPieceSize);
  const double vs = meanPieceSize < 0.000001 ? sizeDeviation : sizeDeviation / meanPieceSize;
  double vp = deviation([](const Piece& p) { return p.position; }, meanPosition);
  double ve = deviation([](const Piece& p) { return p.end; }, meanEnd);
  // Deviations of the start and end edges are taken relative to the mean height, so large and
  // small type are judged alike.
  if (mu >= 0.000001) vp /= mu, ve /= mu;
  const double small = std::min(vp, ve), large = std::max(vp, ve);
  // A steady edge opposite an uneven one gives a large ratio, as a common base line under letters
  // of mixed height does. When only the smaller is near zero, 11 puts it in the first column; when
  // both are, 1 puts it in the last.
  const double ratio = small < 0.000001 ? (large < 0.000001 ? 1.0 : 11.0) : large / small;
  static constexpr int kPoints[5][5] = {
      {10, 9, 8, 6, 2}, {7, 6, 5, 4, 1}, {5, 4, 3, 2, 0}, {4, 3, 2, 1, 0}, {0, 0, 0, 0, 0}};
  // The row follows the steadier edge and the column the ratio. A small deviation of 0.015 and a
  // ratio of 8 give row 1, column 1, which is 6 points. Above 0.075 no column earns anything.
  const int row = small <= 0.01 ? 0 : small <= 0.02 ? 1 : small <= 0.04 ? 2 : small <= 0.075 ? 3 : 4;
  const int column = ratio >= 10 ? 0 : ratio >= 7.5 ? 1 : ratio >= 5 ? 2 : ratio >= 2.5 ? 3 : 4;
  int points = kPoints[row][column];
  if (vs >= 0.2) points += 1;
  // Longer titles earn more, but slowly: 7 pieces add 2 points and 12 add 3.
  if (q > 3) points += RoundedValue(std::sqrt(static_cast<float>(q - 3)));
  if (textShare < 0.499999) {
    // The penalty grows as the share of text shrinks, 4 at a quarter, but is 0 when there is no
    // text at all, since there is then no text orientation to doubt.
    int penalty = textShare < 0.000001 ? 0 : RoundedValue(1.0 / textShare);
    double along = 0.0, down = 0.0;
    for (int m = 0; m < n; ++m) {
      if (!members[m] || regions[m] == nullptr || regions[m]->regionType != TEXT) continue;
      (OrientedAlongRows(*regions[m]) ? along : down) += regions[m]->sizeInPixels;
    }
    const double d = along + down < 1 ? 0.5 : 0.5 - along / (along + down);
    // Measures how mixed the text's orientations are, from 0 when all agree to 10 at an even
    // split. With 80 % along rows it is 4, which turns a penalty of 4 into 16.
    const int mixed = RoundedValue((0.5 - std::fabs(d)) / 0.05);
    if (mixed > 0) penalty = penalty < 1 ? penalty + mixed : penalty * mixed;
    points -= penalty;
  }
  // At least 10 points are needed. The 6 points from the table with 1 for varied sizes and 2 for
  // seven pieces make 9 and fail; twelve pieces make it 10 and pass.
  legitimate = points > 9;
  return status = 0;
}
