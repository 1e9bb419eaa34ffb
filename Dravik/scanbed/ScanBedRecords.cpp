#include "Dravik/scanbed/ScanBedRecords.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Dravik/mapkit/AnalysisLists.h"
#include "Dravik/mapkit/AnalysisObjects.h"
#include "Dravik/mapkit/ScanLines.h"
#include "Dravik/mapkit/SegmentHistograms.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

namespace {

// A copy of n ints in analysis memory; null for n < 1, a null source or no
// memory (`failed` tells the last apart).
int32_t* CopyOf(const int32_t* from, int n, bool& failed) {
  if (from == nullptr || n < 1) return nullptr;
  int32_t* to = AnalysisNew<int32_t>(static_cast<std::size_t>(n));
  if (to == nullptr) {
    failed = true;
    return nullptr;
  }
  std::memcpy(to, from, static_cast<std::size_t>(n) * sizeof(int32_t));
  return to;
}

// ---- Operations every record with an outline and a box shares ----

template <typename R>
int BoxFromVertices(R& r) {
  return mapkit::CalculateBBoxFromVertices(r.xVertices, r.yVertices, r.vertexCount, r.xMin, r.xMax, r.yMin, r.yMax);
}

template <typename R>
int EdgesOfBed(R& r, int width, int height) {
  r.againstLeftEdge = r.xMin == 0;
  r.againstRightEdge = r.xMax == width;
  r.againstTopEdge = r.yMin == 0;
  r.againstBottomEdge = r.yMax == height;
  r.scanBedEdgeCount = r.againstLeftEdge + r.againstRightEdge + r.againstTopEdge + r.againstBottomEdge;
  return 0;
}

// Σ (e - s) over the pairs of rows yFrom ... yTo - 1 of a segment set over
// `rows` rows (no bound on the rows when rows < 1); s clipped to 0 and, for
// width ≥ 1, e to width.
std::int64_t SegmentPixels(const int32_t* rowEnds, const int32_t* xValues, int yFrom, int yTo, int rows, int width) {
  if (rowEnds == nullptr || xValues == nullptr) return 0;
  std::int64_t sum = 0;
  const int from = std::max(yFrom, 0);
  const int to = rows >= 1 ? std::min(yTo, rows) : yTo;
  for (int y = from; y < to; ++y) {
    const int begin = y == 0 ? 0 : rowEnds[y - 1];
    const int end = rowEnds[y];
    for (int k = begin; k + 1 < end; k += 2) {
      const int s = std::max(xValues[k], 0);
      const int e = width >= 1 ? std::min(xValues[k + 1], width) : xValues[k + 1];
      if (e > s) sum += e - s;
    }
  }
  return sum;
}

// `filledness` from the outline scan-converted over `rows` rows.
template <typename R>
int FillednessFromOutline(R& r, int rows) {
  r.filledness = 0.0;
  const std::int64_t area = static_cast<std::int64_t>(r.yMax - r.yMin) * (r.xMax - r.xMin);
  if (area < 1 || r.yMax <= r.yMin) return 0;
  if (rows < 1 || r.xVertices == nullptr || r.yVertices == nullptr || r.vertexCount < 2) return 0;
  AnalysisBuffer<int32_t> rowEnds = MakeAnalysisBuffer<int32_t>(static_cast<std::size_t>(rows));
  if (rowEnds == nullptr) return -1;
  std::fill(rowEnds.get(), rowEnds.get() + rows, 0);
  const int count = mapkit::NumberOfScanLineSegments(rowEnds.get(), rows, r.yVertices, r.vertexCount);
  if (count <= 1) return 0;
  mapkit::MakeCumulative(rowEnds.get(), rows);
  AnalysisBuffer<int32_t> xValues = MakeAnalysisBuffer<int32_t>(static_cast<std::size_t>(count));
  if (xValues == nullptr) return -1;
  std::fill(xValues.get(), xValues.get() + count, -1);
  if (mapkit::XValuesOfScanLineSegments(rowEnds.get(), rows, r.xVertices, r.yVertices, r.vertexCount, xValues.get(),
                                        count) == -1)
    return -1;
  mapkit::SortXValuesOfScanLineSegments(rowEnds.get(), rows, xValues.get());
  r.filledness = static_cast<double>(SegmentPixels(rowEnds.get(), xValues.get(), r.yMin, r.yMax, rows, 0)) /
                 static_cast<double>(area);
  return 0;
}

// True when `link` names a list entry other than `index`.
bool NamesOther(int link, int index, int count) { return link >= 0 && link < count && link != index; }

// Moves the entries after `index` down one place, destroys the removed one
// and clears the last slot.
template <typename R>
void ShiftOut(R** list, int index, int& count) {
  R* gone = list[index];
  for (int i = index; i < count - 1; ++i) list[i] = list[i + 1];
  list[count - 1] = nullptr;
  --count;
  AnalysisDestroy(gone);
}

// The removal of a primitive list: when the removed entry is a background
// or outlining primitive, the entries it was the parent of go to its own
// parent when that is another valid entry, else each to itself; then every
// parent above `index` falls by one.
template <typename R>
int RemovePrimitive(R** list, int index, int& count) {
  if (list == nullptr || index < 0 || index >= count) return 0;
  const R* gone = list[index];
  if (gone != nullptr && (gone->isBackground != 0 || gone->isOutlining != 0)) {
    const int p = gone->parentIndex;
    for (int j = 0; j < count; ++j)
      if (j != index && list[j] != nullptr && list[j]->parentIndex == index)
        list[j]->parentIndex = NamesOther(p, index, count) ? p : j;
  }
  for (int j = 0; j < count; ++j)
    if (j != index && list[j] != nullptr && list[j]->parentIndex > index) --list[j]->parentIndex;
  ShiftOut(list, index, count);
  return 0;
}

}  // namespace

// ---- ScanLineTrio -----------------------------------------------------------

int ScanLineTrio::NumberOfScanLineSegments(int32_t* rowCounts, int rows, int32_t* y, int n) {
  return mapkit::NumberOfScanLineSegments(rowCounts, rows, y, n);
}

int ScanLineTrio::XValuesOfScanLineSegments(int32_t* rowEnds, int rows, int32_t* x, int32_t* y, int n, int32_t* xValues,
                                            int count) {
  return mapkit::XValuesOfScanLineSegments(rowEnds, rows, x, y, n, xValues, count);
}

int ScanLineTrio::SortXValuesOfScanLineSegments(int32_t* rowEnds, int rows, int32_t* xValues) {
  return mapkit::SortXValuesOfScanLineSegments(rowEnds, rows, xValues);
}

// ---- FoxelRegion ------------------------------------------------------------

FoxelRegion::~FoxelRegion() {
  ReleaseAnalysisArray(xVertices);
  ReleaseAnalysisArray(yVertices);
}

int FoxelRegion::ResetAllValues() {
  ReleaseAnalysisArray(xVertices);
  ReleaseAnalysisArray(yVertices);
  static_cast<FoxelRegionFields&>(*this) = FoxelRegionFields{};
  return 0;
}

int FoxelRegion::CalculateBBoxFromVertices() { return BoxFromVertices(*this); }

int FoxelRegion::CalculatePctFilledness(int /*width*/, int rows) { return FillednessFromOutline(*this, rows); }

int FoxelRegion::TestIfRegionIsAgainstScanbedEdges(int width, int height) { return EdgesOfBed(*this, width, height); }

// ---- RegionPrimitive --------------------------------------------------------

RegionPrimitive::~RegionPrimitive() { FreeArrays(); }

void RegionPrimitive::FreeArrays() {
  ReleaseAnalysisArray(xVertices);
  ReleaseAnalysisArray(yVertices);
  ReleaseAnalysisArray(scanLineRowEnds);
  ReleaseAnalysisArray(scanLineXValues);
}

int RegionPrimitive::ResetAllValues() {
  FreeArrays();
  static_cast<RegionPrimitiveFields&>(*this) = RegionPrimitiveFields{};
  return 0;
}

int RegionPrimitive::ResetScanBedRegionCommonValues() {
  FreeArrays();
  sizeInPixels = 0;
  vertexCount = 0;
  xMin = xMax = yMin = yMax = 0;
  scanLineXCount = 0;
  isBackground = 0;
  solid = 0;
  return 0;
}

int RegionPrimitive::CalculateBBoxFromVertices() { return BoxFromVertices(*this); }

int RegionPrimitive::CalculateBBoxFromVertices(int dx, int dy) {
  BoxFromVertices(*this);
  xMin += dx;
  xMax += dx;
  yMin += dy;
  yMax += dy;
  return 0;
}

int RegionPrimitive::CalculateSizeInPixels(int32_t* rowEnds, int width, int rows, int32_t* xValues, int& size) {
  return mapkit::CalculateSizeInPixels(rowEnds, width, rows, xValues, size);
}

int RegionPrimitive::CalculatePctFilledness(int /*width*/, int /*rows*/, double& fill) {
  fill = 0.0;
  const std::int64_t area = static_cast<std::int64_t>(yMax - yMin) * (xMax - xMin);
  if (area < 1 || yMax <= yMin || scanLineRowEnds == nullptr || scanLineXValues == nullptr) return 0;
  fill = static_cast<double>(SegmentPixels(scanLineRowEnds, scanLineXValues, yMin, yMax, 0, 0)) /
         static_cast<double>(area);
  return 0;
}

int RegionPrimitive::Remove(RegionPrimitive** list, int index, int& count) {
  return RemovePrimitive(list, index, count);
}

// ---- ForegroundTextRegion ---------------------------------------------------

ForegroundTextRegion::~ForegroundTextRegion() { FreeArrays(); }

int ForegroundTextRegion::Remove(ForegroundTextRegion** list, int index, int& count) {
  if (list == nullptr || index < 0 || index >= count) return 0;
  ShiftOut(list, index, count);
  return 0;
}

// ---- ScanBedRegion ----------------------------------------------------------

ScanBedRegion::~ScanBedRegion() { FreeArrays(); }

void ScanBedRegion::FreeArrays() {
  ReleaseAnalysisArray(xVertices);
  ReleaseAnalysisArray(yVertices);
  ReleaseAnalysisArray(scanLineRowEnds);
  ReleaseAnalysisArray(scanLineXValues);
  ReleaseAnalysisArray(grayHistogram);
  ReleaseAnalysisArray(redHistogram);
  ReleaseAnalysisArray(greenHistogram);
  ReleaseAnalysisArray(blueHistogram);
}

ScanBedRegion& ScanBedRegion::operator=(ScanBedRegion& other) {
  if (this == &other) return *this;
  FreeArrays();
  static_cast<ScanBedRegionFields&>(*this) = other;
  other.xVertices = other.yVertices = nullptr;
  other.scanLineRowEnds = other.scanLineXValues = nullptr;
  other.grayHistogram = other.redHistogram = other.greenHistogram = other.blueHistogram = nullptr;
  return *this;
}

int ScanBedRegion::ResetAllValues() {
  FreeArrays();
  static_cast<ScanBedRegionFields&>(*this) = ScanBedRegionFields{};
  return 0;
}

int ScanBedRegion::CalculateBBoxFromVertices() { return BoxFromVertices(*this); }

void ScanBedRegion::TurnedVertexExtents(double t, double& uMin, double& uMax, double& vMin, double& vMax) const {
  uMin = uMax = vMin = vMax = 0.0;
  if (xVertices == nullptr || yVertices == nullptr) return;
  for (int k = 0; k < vertexCount; ++k) {
    const double u = xVertices[k] + t * yVertices[k], v = yVertices[k] - t * xVertices[k];
    if (k == 0 || u < uMin) uMin = u;
    if (k == 0 || u > uMax) uMax = u;
    if (k == 0 || v < vMin) vMin = v;
    if (k == 0 || v > vMax) vMax = v;
  }
}

int ScanBedRegion::CalculateSizeInPixels(int32_t* rowEnds, int width, int rows, int32_t* xValues, int& size) {
  return mapkit::CalculateSizeInPixels(rowEnds, width, rows, xValues, size);
}

int ScanBedRegion::CalculatePctFilledness(int /*width*/, int rows) { return FillednessFromOutline(*this, rows); }

int ScanBedRegion::TestIfRegionIsAgainstScanbedEdges(int width, int height) { return EdgesOfBed(*this, width, height); }

namespace {

// Short and long run limits for one axis.
void RunLimits(int scale, int& shortLimit, int& longLimit) {
  shortLimit = static_cast<int>(0.6 * scale + 0.5);
  longLimit = 2 * scale;
  if (longLimit <= shortLimit + 1) longLimit = shortLimit + 2;
}

struct RunTotals {
  std::int64_t shortRuns = 0, mediumRuns = 0, longRuns = 0;

  void Add(int length, int shortLimit, int longLimit) {
    if (length <= 0) return;
    if (length <= shortLimit)
      shortRuns += length;
    else if (length >= longLimit)
      longRuns += length;
    else
      mediumRuns += length;
  }
};

}  // namespace

int ScanBedRegion::ClassifyRegionForConnectedness(unsigned char* scratchpad, unsigned char label, int32_t* rowEnds,
                                                  int width, int rows, int32_t* xValues, int xScale, int yScale) {
  if (width < 1 || rows < 1) return 0;
  int xShort, xLong, yShort, yLong;
  RunLimits(xScale, xShort, xLong);
  RunLimits(yScale, yShort, yLong);

  if ((xMin >= xMax || yMin >= yMax) && rowEnds != nullptr && xValues != nullptr) {
    // The box of the segments: the rows that hold x values and the extremes
    // of the x values.
    int first = -1, last = -1;
    for (int y = 0; y < rows; ++y) {
      const int before = y == 0 ? 0 : rowEnds[y - 1];
      if (first < 0 && rowEnds[y] > 0) first = y;
      if (rowEnds[y] > before) last = y;
    }
    if (first >= 0 && last >= 0) {
      yMin = first;
      yMax = last + 1;
      const int n = rowEnds[rows - 1];
      xMin = *std::min_element(xValues, xValues + n);
      xMax = *std::max_element(xValues, xValues + n);
    }
  }

  longRunFraction = shortRunFraction = mediumRunFraction = 0.0;
  if (scratchpad == nullptr) return 0;
  // The box, kept inside the pad.
  const int x0 = std::max(xMin, 0), x1 = std::min(xMax, width);
  const int y0 = std::max(yMin, 0), y1 = std::min(yMax, rows);
  if (x0 >= x1 || y0 >= y1) return 0;
  const std::size_t w = static_cast<std::size_t>(width);
  RunTotals totals;
  for (int y = y0; y < y1; ++y) {
    const unsigned char* row = scratchpad + static_cast<std::size_t>(y) * w;
    int run = 0;
    for (int x = x0; x < x1; ++x) {
      if (row[x] != label) {
        ++run;
      } else {
        totals.Add(run, xShort, xLong);
        run = 0;
      }
    }
    totals.Add(run, xShort, xLong);
  }
  for (int x = x0; x < x1; ++x) {
    int run = 0;
    for (int y = y0; y < y1; ++y) {
      if (scratchpad[static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x)] != label) {
        ++run;
      } else {
        totals.Add(run, yShort, yLong);
        run = 0;
      }
    }
    totals.Add(run, yShort, yLong);
  }
  const std::int64_t sum = totals.shortRuns + totals.mediumRuns + totals.longRuns;
  if (sum >= 1) {
    longRunFraction = static_cast<double>(totals.longRuns) / static_cast<double>(sum);
    shortRunFraction = static_cast<double>(totals.shortRuns) / static_cast<double>(sum);
    mediumRunFraction = static_cast<double>(totals.mediumRuns) / static_cast<double>(sum);
  }
  return 0;
}

namespace {

// The twelve probabilities of a region, in declared order.
template <typename R>
auto Probabilities(R& r) {
  struct Twelve {
    double* p[12];
  };
  return Twelve{{&r.textPValue, &r.junkPValue, &r.photoPValue, &r.drawingPValue, &r.handwritingPValue, &r.cartoonPValue,
                 &r.tablePValue, &r.graphPValue, &r.businessGraphicPValue, &r.backgroundPValue, &r.equationPValue,
                 &r.extraPValue}};
}

}  // namespace

int ScanBedRegion::ResetStatistics() {
  for (double* v : Probabilities(*this).p) *v = 0.0;
  return 0;
}

int NormaliseProbabilities(double* const* values, int n) {
  double sum = 0.0;
  for (int k = 0; k < n; ++k) {
    if (*values[k] < 0.000001)
      *values[k] = 0.0;
    else
      sum += *values[k];
  }
  if (sum >= 0.000001) {
    for (int k = 0; k < n; ++k) *values[k] /= sum;
  } else {
    for (int k = 0; k < n; ++k) *values[k] = 1.0 / n;
  }
  return 0;
}

int ScanBedRegion::EnsureUnityPValueAssigned() {
  auto twelve = Probabilities(*this);
  return NormaliseProbabilities(twelve.p, 12);
}

int ScanBedRegion::GenerateHistograms(unsigned char* gray, unsigned char* red, unsigned char* green,
                                      unsigned char* blue, int width, int height, int bitsPerPixel) {
  histogramBins = 0;
  if (width < 1 || height < 1 || gray == nullptr || (bitsPerPixel != 8 && bitsPerPixel != 24)) return 0;
  const bool colour = bitsPerPixel == 24;
  if (colour && (red == nullptr || green == nullptr || blue == nullptr)) return 0;
  if (xVertices == nullptr || yVertices == nullptr || vertexCount <= 4) return 0;

  if (scanLineRowEnds == nullptr || scanLineXValues == nullptr) {
    ReleaseAnalysisArray(scanLineRowEnds);
    ReleaseAnalysisArray(scanLineXValues);
    scanLineXCount = 0;
    int nx = 0;
    if (mapkit::ScanConvertOutline(xVertices, yVertices, vertexCount, height, scanLineRowEnds, scanLineXValues, nx) !=
        0)
      return -1;
    scanLineXCount = nx;
  }

  ReleaseAnalysisArray(grayHistogram);
  ReleaseAnalysisArray(redHistogram);
  ReleaseAnalysisArray(greenHistogram);
  ReleaseAnalysisArray(blueHistogram);
  grayHistogram = AnalysisNew<int32_t>(256);
  if (grayHistogram == nullptr) return -1;
  if (colour) {
    redHistogram = AnalysisNew<int32_t>(256);
    if (redHistogram != nullptr) greenHistogram = AnalysisNew<int32_t>(256);
    if (greenHistogram != nullptr) blueHistogram = AnalysisNew<int32_t>(256);
    if (blueHistogram == nullptr) return -1;
  }
  histogramBins = 256;
  for (int32_t* h : {grayHistogram, redHistogram, greenHistogram, blueHistogram})
    if (h != nullptr) std::fill(h, h + 256, 0);

  const unsigned char* planes[4] = {gray, red, green, blue};
  int32_t* const histograms[4] = {grayHistogram, redHistogram, greenHistogram, blueHistogram};
  const std::int64_t total = mapkit::CountSegmentHistograms(scanLineRowEnds, scanLineXValues, width, height, planes,
                                                            histograms, colour ? 4 : 1);
  sizeInPixels = static_cast<int32_t>(total);
  return 0;
}

int ScanBedRegion::CopyFromPrimitive(const RegionPrimitive& primitive, int rows) {
  FreeArrays();
  scanLineXCount = 0;
  histogramBins = 0;
  sizeInPixels = primitive.sizeInPixels;
  vertexCount = primitive.vertexCount;
  xMin = primitive.xMin;
  xMax = primitive.xMax;
  yMin = primitive.yMin;
  yMax = primitive.yMax;
  skew = primitive.skew;
  isBackground = primitive.isBackground;
  isOutlining = primitive.isOutlining;
  backgroundLevel = primitive.backgroundLevel;
  parentRegionIndex = primitive.parentIndex;
  fontSize = primitive.fontSize;
  textLineCount = primitive.textLineCount;
  if (primitive.orientationDecided == 1 && primitive.portrait == 0) orientation = 90;

  bool failed = false;
  xVertices = CopyOf(primitive.xVertices, primitive.vertexCount, failed);
  yVertices = CopyOf(primitive.yVertices, primitive.vertexCount, failed);
  if (!failed && rows >= 1 && primitive.scanLineRowEnds != nullptr && primitive.scanLineXValues != nullptr) {
    scanLineRowEnds = CopyOf(primitive.scanLineRowEnds, rows, failed);
    if (!failed) scanLineXValues = CopyOf(primitive.scanLineXValues, primitive.scanLineXCount, failed);
    if (!failed) scanLineXCount = primitive.scanLineXCount;
  }
  return failed ? -1 : 0;
}

int ScanBedRegion::Remove(ScanBedRegion** list, int index, int& count) {
  if (list == nullptr || index < 0 || index >= count) return 0;
  // Links to the removed region go where its own link of the same kind
  // goes, so that after the renumbering no link names whatever moved into
  // its slot; a link with nowhere valid to go becomes -1.
  if (const ScanBedRegion* gone = list[index]; gone != nullptr) {
    const int parent = NamesOther(gone->parentRegionIndex, index, count) ? gone->parentRegionIndex : -1;
    const int enclosing = NamesOther(gone->enclosingRegionIndex, index, count) ? gone->enclosingRegionIndex : -1;
    const int outer = NamesOther(gone->outerRegionIndex, index, count) ? gone->outerRegionIndex : -1;
    for (int j = 0; j < count; ++j) {
      ScanBedRegion* r = list[j];
      if (j == index || r == nullptr) continue;
      if (r->parentRegionIndex == index) r->parentRegionIndex = parent;
      if (r->enclosingRegionIndex == index) r->enclosingRegionIndex = enclosing;
      if (r->outerRegionIndex == index) r->outerRegionIndex = outer;
    }
  }
  for (int j = 0; j < count; ++j) {
    ScanBedRegion* r = list[j];
    if (j == index || r == nullptr) continue;
    if (r->parentRegionIndex > index) --r->parentRegionIndex;
    if (r->enclosingRegionIndex > index) --r->enclosingRegionIndex;
    if (r->outerRegionIndex > index) --r->outerRegionIndex;
  }
  ShiftOut(list, index, count);
  return 0;
}
