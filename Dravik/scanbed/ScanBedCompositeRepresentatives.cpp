// The members of a composite and the representative that replaces a kept
// composite's own segments: the composite's pixels less those of the
// regions lying on it, so that no pixel is claimed twice. The scratchpad
// steps that build it grow one label into another within a gray range, keep
// the outline of a shape closed and turn the runs of a label back into
// scan-line segments.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Dravik/mapkit/MapLines.h"
#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/scanbed/ScanBedSegmentWalk.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

using mapkit::ForEachRun;
using mapkit::MapLine;
using scanbed_detail::PixelAt;

int ScanBedAnalysis::MarkMembersOfComposite(int composite, int32_t* marks, int& memberCount, double& directPixels) {
  memberCount = 0;
  directPixels = 0.0;
  if (regions == nullptr || marks == nullptr || composite < 0 || composite >= regionCount) return 0;
  const ScanBedRegion& c = *regions[composite];
  // Whether an intermediate background serves, found once per background:
  // -1 not yet asked, 0 no, 1 yes.
  std::vector<signed char> serves(static_cast<std::size_t>(regionCount), -1);
  auto intermediate = [&](int p) {
    if (serves[p] < 0) {
      const ScanBedRegion& b = *regions[p];
      serves[p] = b.parentRegionIndex == composite ||
                          (BBoxIsInsideBBox(b.xMin, b.xMax, b.yMin, b.yMax, c.xMin, c.xMax, c.yMin, c.yMax) == 1 &&
                           PolygonMayFullyOverlapPolygon(b.xVertices, b.yVertices, b.vertexCount, c.xVertices,
                                                         c.yVertices, c.vertexCount) == 1)
                      ? 1
                      : 0;
    }
    return serves[p] == 1;
  };
  for (int j = 0; j < regionCount; ++j) {
    if (j == composite) continue;
    const ScanBedRegion& r = *regions[j];
    const int p = r.parentRegionIndex;
    bool member = false;
    if (p == composite) {
      member = true;
      directPixels += r.sizeInPixels;
    } else if (p >= 1 && p < regionCount) {
      member = intermediate(p);
    }
    if (member) {
      marks[j] = 1;
      ++memberCount;
    }
  }
  return 0;
}

namespace {

// Pad and marks of one representative, released on every way out.
struct RepresentativeBuffers {
  AnalysisBuffer<int32_t> marks;
  AnalysisBuffer<unsigned char> pad;
};

// Steps shared by both forms: the marks of the members and the pad of the
// composite's box holding its segments, every member's pixels in it
// marked. 1 when there is a box to work on, 0 when there is nothing to do,
// -1 when memory runs out.
int StartRepresentative(ScanBedAnalysis& a, int i, RepresentativeBuffers& b, int& w, int& h) {
  if (a.regions == nullptr || i < 0 || i >= a.regionCount || a.regionCount < 2) return a.status = 0;
  const std::size_t n = static_cast<std::size_t>(a.regionCount);
  b.marks = MakeAnalysisBuffer<int32_t>(n);
  if (b.marks == nullptr) return a.status = -1;
  std::fill(b.marks.get(), b.marks.get() + n, 0);
  int members = 0;
  double direct = 0.0;
  a.status = a.MarkMembersOfComposite(i, b.marks.get(), members, direct);
  const ScanBedRegion& c = *a.regions[i];
  w = c.xMax - c.xMin;
  h = c.yMax - c.yMin;
  if (w <= 0 || h <= 0) return a.status = 0;
  const std::size_t area = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  b.pad = MakeAnalysisBuffer<unsigned char>(area);
  if (b.pad == nullptr) return a.status = -1;
  std::fill(b.pad.get(), b.pad.get() + area, a.clearLabel);
  a.status = a.CreateOffsetScratchpadFromScanLineSegments(b.pad.get(), c.scanLineRowEnds, c.scanLineXValues, w, h,
                                                          c.xMin, c.yMin, a.dataLabel);
  // Every pixel of a member inside the box is marked, whether or not it
  // was the composite's.
  for (int j = 0; j < a.regionCount; ++j) {
    if (b.marks[j] != 1) continue;
    const ScanBedRegion& m = *a.regions[j];
    a.status = a.WriteAffectingRegionToOffsetScratchpadFromScanLineSegments(
        b.pad.get(), m.scanLineRowEnds, m.scanLineXValues, w, h, c.xMin, c.yMin, a.secondLabel, a.secondLabel);
  }
  return 1;
}

// The composite's segments become the `dataLabel` runs of the w × h pad of
// its box. Every new array is had before the old ones go, so a failure
// leaves the segments as they were; a pad without runs leaves them too.
int ReplaceSegmentsFromPad(ScanBedAnalysis& a, ScanBedRegion& c, unsigned char* pad, int w, int h) {
  int count = 0;
  a.status = a.CountScanLineSegmentsScratchpad(pad, w, h, a.dataLabel, count);
  if (count == 0) return 0;
  const std::size_t xCount = 2 * static_cast<std::size_t>(count);
  AnalysisBuffer<int> local = MakeAnalysisBuffer<int>(xCount);
  AnalysisBuffer<int> rowCounts = MakeAnalysisBuffer<int>(static_cast<std::size_t>(h));
  AnalysisBuffer<int32_t> rowEnds = MakeAnalysisBuffer<int32_t>(static_cast<std::size_t>(std::max(a.rows, 1)));
  AnalysisBuffer<int32_t> xValues = MakeAnalysisBuffer<int32_t>(xCount);
  if (local == nullptr || rowCounts == nullptr || rowEnds == nullptr || xValues == nullptr) return a.status = -1;
  std::fill(local.get(), local.get() + xCount, 0);
  std::fill(rowCounts.get(), rowCounts.get() + h, 0);
  int size = 0;
  a.status = a.CreateScanLineSegmentsScratchpad(pad, w, h, a.dataLabel, count, local.get(), rowCounts.get(), size);
  for (std::size_t k = 0; k < xCount; ++k) xValues[k] = c.xMin + local[k];
  for (int r = 0; r < a.rows; ++r) {
    const int y = r - c.yMin;
    rowEnds[r] = y < 0 ? 0 : rowCounts[std::min(y, h - 1)];
  }
  AnalysisFree(c.scanLineRowEnds);
  AnalysisFree(c.scanLineXValues);
  c.scanLineRowEnds = rowEnds.release();
  c.scanLineXValues = xValues.release();
  c.scanLineXCount = static_cast<int32_t>(xCount);
  c.sizeInPixels = size;
  return 0;
}

}  // namespace

int ScanBedAnalysis::FormTextScanLineSegmentRepresentativeOfComposite(int composite) {
  RepresentativeBuffers b;
  int w = 0, h = 0;
  const int started = StartRepresentative(*this, composite, b, w, h);
  if (started <= 0) return started;
  status = ConvertScratchpad(secondLabel, clearLabel, b.pad.get(), w, h);
  if (ReplaceSegmentsFromPad(*this, *regions[composite], b.pad.get(), w, h) == -1) return -1;
  return status = 0;
}

int ScanBedAnalysis::FormScanLineSegmentRepresentativeOfComposite(int composite, int bandLow, int bandHigh, int peakLow,
                                                                  int peakHigh) {
  RepresentativeBuffers b;
  int w = 0, h = 0;
  const int started = StartRepresentative(*this, composite, b, w, h);
  if (started <= 0) return started;
  // The members' gray range, in 8 bits: a band ending at 256 ends at 255.
  const unsigned char grayLow = static_cast<unsigned char>(std::min(peakLow, bandLow) & 255);
  const unsigned char grayHigh = static_cast<unsigned char>(std::max(peakHigh - 1, bandHigh - 1) & 255);
  const ScanBedRegion& c = *regions[composite];
  status = ExpandOverlappingRegionsWithinTheComposite(b.pad.get(), w, h, dataLabel, secondLabel, grayLow, grayHigh,
                                                      c.xMin, c.yMin, grayPlane);
  status = EnsureCompositeOutlinesAreCohesive(b.pad.get(), w, h, dataLabel);
  status = ConvertScratchpad(secondLabel, clearLabel, b.pad.get(), w, h);
  if (ReplaceSegmentsFromPad(*this, *regions[composite], b.pad.get(), w, h) == -1) return -1;
  return status = 0;
}

namespace {

// Grows every run of `growing` along the line into neighbouring `into`
// pixels whose gray passes `inRange`: leftwards (upwards) from its start,
// then rightwards (downwards) from its end. The walk goes on at the run's
// old end, so a run grown forwards is met again and grows no further.
template <typename InRange>
void GrowRunsAlong(const MapLine& line, unsigned char into, unsigned char growing, InRange inRange) {
  ForEachRun(line, growing, [&](int start, int end) {
    for (int x = start - 1; x >= 0 && line.at(x) == into && inRange(x); --x) line.at(x) = growing;
    for (int x = end; x < line.count && line.at(x) == into && inRange(x); ++x) line.at(x) = growing;
  });
}

// The first and last pixel of every run of non-clear pixels get `label`.
void MarkRunEndsOfNonClear(const MapLine& line, unsigned char clear, unsigned char label) {
  int i = 0;
  while (i < line.count) {
    if (line.at(i) == clear) {
      ++i;
      continue;
    }
    const int start = i;
    while (i < line.count && line.at(i) != clear) ++i;
    line.at(start) = label;
    line.at(i - 1) = label;
  }
}

MapLine PadRow(unsigned char* pad, int width, int y) {
  return MapLine{pad, static_cast<std::ptrdiff_t>(PixelAt(0, y, width)), 1, width};
}

MapLine PadColumn(unsigned char* pad, int width, int height, int x) {
  return MapLine{pad, static_cast<std::ptrdiff_t>(x), width, height};
}

}  // namespace

int ScanBedAnalysis::ExpandOverlappingRegionsWithinTheComposite(unsigned char* pad, int width, int height,
                                                                unsigned char into, unsigned char growing,
                                                                unsigned char grayLow, unsigned char grayHigh,
                                                                int xOffset, int yOffset, unsigned char* gray) {
  if (pad == nullptr || gray == nullptr || width < 1 || height < 1 || xOffset < 0 || yOffset < 0) return 0;
  if (static_cast<std::int64_t>(xOffset) + width > columns || static_cast<std::int64_t>(yOffset) + height > rows)
    return 0;
  if (grayLow >= grayHigh) return 0;
  auto grayAt = [&](int x, int y) { return gray[PixelAt(xOffset + x, yOffset + y, columns)]; };
  auto within = [&](unsigned char g) { return g >= grayLow && g <= grayHigh; };
  for (int y = 0; y < height; ++y)
    GrowRunsAlong(PadRow(pad, width, y), into, growing, [&](int x) { return within(grayAt(x, y)); });
  for (int x = 0; x < width; ++x)
    GrowRunsAlong(PadColumn(pad, width, height, x), into, growing, [&](int y) { return within(grayAt(x, y)); });
  return 0;
}

int ScanBedAnalysis::EnsureCompositeOutlinesAreCohesive(unsigned char* pad, int width, int height,
                                                        unsigned char label) {
  if (pad == nullptr || width < 1 || height < 1) return 0;
  for (int y = 0; y < height; ++y) MarkRunEndsOfNonClear(PadRow(pad, width, y), clearLabel, label);
  for (int x = 0; x < width; ++x) MarkRunEndsOfNonClear(PadColumn(pad, width, height, x), clearLabel, label);
  return 0;
}

int ScanBedAnalysis::CountScanLineSegmentsScratchpad(unsigned char* pad, int width, int height, unsigned char label,
                                                     int& count) {
  count = 0;
  if (width < 1 || height < 1 || pad == nullptr) return 0;
  for (int y = 0; y < height; ++y) ForEachRun(PadRow(pad, width, y), label, [&](int, int) { ++count; });
  return 0;
}

int ScanBedAnalysis::CreateScanLineSegmentsScratchpad(unsigned char* pad, int width, int height, unsigned char label,
                                                      int limit, int* xValues, int* rowCounts, int& size) {
  size = 0;
  if (limit < 1 || width < 1 || height < 1 || pad == nullptr || xValues == nullptr || rowCounts == nullptr) return 0;
  std::fill(rowCounts, rowCounts + height, 0);
  int stored = 0;
  for (int y = 0; y < height; ++y)
    ForEachRun(PadRow(pad, width, y), label, [&](int start, int end) {
      if (stored >= limit) return;
      xValues[2 * stored] = start;
      xValues[2 * stored + 1] = end;
      ++stored;
      rowCounts[y] += 2;
      size += end - start;
    });
  for (int y = 1; y < height; ++y) rowCounts[y] += rowCounts[y - 1];
  return 0;
}
