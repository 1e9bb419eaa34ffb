// Region-primitive generation: the scan bed cut into background, solid and
// non-solid primitives. Regions are found on the foxel grid, traced again at
// pixel resolution, and each kind claims its pixels in the exhaustion map
// (`backgroundScratchpad`) so that later kinds only see what is left.
//
// The gray threshold map is in its one-bit form (256 >> band) from the start
// of the background passes until the non-solid primitives are made; a guard
// brings it back to the cumulative form on every exit.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Dravik/mapkit/AnalysisLists.h"
#include "Dravik/mapkit/AnalysisObjects.h"
#include "Dravik/mapkit/ScanLines.h"
#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/scanbed/ScanBedSegmentWalk.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

using scanbed_detail::OwnedSegments;
using scanbed_detail::PixelAt;

namespace {

// Frees a primitive's segments and scan-converts its outline again over
// `rows` rows; the size follows the segments. -1 when the outline gives
// fewer than two crossings or memory runs out.
int RebuildSegments(RegionPrimitive* p, int columns, int rows) {
  ReleaseAnalysisArray(p->scanLineRowEnds);
  ReleaseAnalysisArray(p->scanLineXValues);
  // Zeroed ahead of the conversion, so a failed one does not leave the old count beside missing
  // arrays.
  p->scanLineXCount = 0;
  int count = 0;
  if (mapkit::ScanConvertOutline(p->xVertices, p->yVertices, p->vertexCount, rows, p->scanLineRowEnds,
                                 p->scanLineXValues, count) != 0)
    return -1;
  p->scanLineXCount = count;
  // A failure of the size calculation is passed on as this function's own result.
  return p->CalculateSizeInPixels(p->scanLineRowEnds, columns, rows, p->scanLineXValues, p->sizeInPixels);
}

// Segments when either array is missing (both rebuilt).
int EnsureSegments(RegionPrimitive* p, int columns, int rows) {
  // Existing segments are taken as current, and the size is left alone. Code that changes an
  // outline has to free the segments or call RebuildSegments, or this returns stale rows.
  if (p->scanLineRowEnds != nullptr && p->scanLineXValues != nullptr) return 0;
  return RebuildSegments(p, columns, rows);
}

// The outline, box and size stay, so EnsureSegments can bring the segments back later.
void FreeSegments(RegionPrimitive* p) {
  ReleaseAnalysisArray(p->scanLineRowEnds);
  ReleaseAnalysisArray(p->scanLineXValues);
  p->scanLineXCount = 0;
}

// The cumulative code of a one-bit threshold byte.
unsigned char CumulativeCode(unsigned char v) {
  // A single bit b turns into 2b - 1, which sets that bit and those below it: 64 becomes 127.
  switch (v) {
    case 128: return 255;
    case 64: return 127;
    case 32: return 63;
    case 16: return 31;
    case 8: return 15;
    case 4: return 7;
    case 2: return 3;
    case 1: return 1;
    // Zero stays zero. So does any byte with several bits set, which is why restoring a map that
    // is already cumulative would ruin it.
    default: return 0;
  }
}

// Keeps the threshold map in its one-bit form for as long as it lives and
// restores the cumulative form when it goes, whatever the exit.
class OneBitThresholdForm {
 public:
  OneBitThresholdForm(unsigned char* map, std::size_t n) : m_map(map), m_n(n) {
    // The sum is taken as an int, so 255 gives 256 >> 1 = 128 without wrapping. 127 gives 64, 1
    // stays 1 and 0 stays 0.
    for (std::size_t i = 0; i < m_n; ++i) m_map[i] = static_cast<unsigned char>((m_map[i] + 1) >> 1);
  }
  ~OneBitThresholdForm() { Restore(); }
  OneBitThresholdForm(const OneBitThresholdForm&) = delete;
  OneBitThresholdForm& operator=(const OneBitThresholdForm&) = delete;
  void Restore() {
    // The null pointer marks the work as done. Generation restores early by hand, and the
    // destructor must not convert the bytes a second time, as that would turn 255 into 0.
    if (m_map == nullptr) return;
    for (std::size_t i = 0; i < m_n; ++i) m_map[i] = CumulativeCode(m_map[i]);
    m_map = nullptr;
  }

 private:
  unsigned char* m_map;
  std::size_t m_n;
};

// Frees the exhaustion map member on every exit of generation.
struct ExhaustionMapRelease {
  // A reference to the member itself, so what is freed is the map the member points to at exit.
  // The map does not outlive generation.
  unsigned char*& map;
  ~ExhaustionMapRelease() { ReleaseAnalysisArray(map); }
};

}  // namespace

// ---- Region growth on the foxel grid ------------------------------------------

int ScanBedAnalysis::ExtendFoxelBasedRegionFromFirstNonZeroFoxel(unsigned char* pad, int width, int height,
                                                                 unsigned char* map, int offset, int x, int y,
                                                                 int& xMin, int& xEnd, int& yMin, int& yEnd) {
  // Region growth by waves: the foxels reached in one pass set the window that the next pass
  // scans. The box is zeroed first, so refused input yields an empty one.
  xMin = xEnd = yMin = yEnd = 0;
  if (pad == nullptr || map == nullptr || width < 1 || height < 1 || x < 0 || y < 0 || x >= width || y >= height ||
      offset < 0)
    return status = 0;
  // The offset picks one level out of a stack of maps. The pad has no such offset.
  const unsigned char* m = map + offset;
  // In the pad secondLabel means reached but not yet expanded, dataLabel means finished and
  // clearLabel means free. Growth enters only clear foxels, so leftovers in the pad would act as
  // walls.
  pad[PixelAt(x, y, width)] = secondLabel;
  xMin = x, xEnd = x + 1, yMin = y, yEnd = y + 1;
  int wx0 = x, wx1 = x + 1, wy0 = y, wy1 = y + 1;
  for (;;) {
    // An inverted, empty window. nx1 still at -1 after the scan means that nothing new was
    // reached.
    int nx0 = width, nx1 = -1, ny0 = height, ny1 = -1;
    auto mark = [&](int c, int r) {
      pad[PixelAt(c, r, width)] = secondLabel;
      // Window ends are exclusive. A seed at (5, 5) that reaches (6, 5) and (5, 6) gives a next
      // window of 5 to 7 both ways.
      nx0 = std::min(nx0, c), nx1 = std::max(nx1, c + 1), ny0 = std::min(ny0, r), ny1 = std::max(ny1, r + 1);
    };
    for (int r = wy0; r < wy1; ++r)
      for (int c = wx0; c < wx1; ++c) {
        const std::size_t p = PixelAt(c, r, width);
        // The window is a bounding box, so it also covers free and finished foxels, which are
        // passed over here. A foxel marked further on inside the current window is expanded in
        // this same pass.
        if (pad[p] != secondLabel) continue;
        const unsigned char b = m[p];
        // Only the arm of the foxel being expanded is read, not the matching arm of its neighbour,
        // so a link given on one side is enough.
        if ((b & leftArm) != 0 && c > 0 && pad[p - 1] == clearLabel) mark(c - 1, r);
        if ((b & rightArm) != 0 && c + 1 < width && pad[p + 1] == clearLabel) mark(c + 1, r);
        if ((b & upArm) != 0 && r > 0 && pad[p - static_cast<std::size_t>(width)] == clearLabel) mark(c, r - 1);
        if ((b & downArm) != 0 && r + 1 < height && pad[p + static_cast<std::size_t>(width)] == clearLabel)
          mark(c, r + 1);
        pad[p] = dataLabel;
      }
    if (nx1 < 0) break;
    wx0 = nx0, wx1 = nx1, wy0 = ny0, wy1 = ny1;
    // The total box takes in each window, and its ends are exclusive too.
    xMin = std::min(xMin, wx0), xEnd = std::max(xEnd, wx1), yMin = std::min(yMin, wy0), yEnd = std::max(yEnd, wy1);
  }
  return status = 0;
}

int ScanBedAnalysis::ExtendFoxelBasedRegionFromFirstNonZeroFoxel(unsigned char* pad, int width, int height,
                                                                 unsigned char* map, int offset, int x, int y) {
  // For callers that do not need the box, which is computed and dropped.
  int x0, x1, y0, y1;
  return ExtendFoxelBasedRegionFromFirstNonZeroFoxel(pad, width, height, map, offset, x, y, x0, x1, y0, y1);
}

// Turns the region marked in the pad into the outline of foxelRegions[index]. A return of 0 does
// not mean there is one: callers have to look at valid as well.
int ScanBedAnalysis::FormFoxelRegionFromScratchpad(unsigned char* pad, int width, int height, int index) {
  if (pad == nullptr || foxelRegions == nullptr || index < 0 || index >= foxelRegionCount ||
      foxelRegions[index] == nullptr || width < 1 || height < 1)
    return status = 0;
  FoxelRegion* f = foxelRegions[index];
  int row = 0, count = 0;
  CountVerticesInScratchpad(row, pad, width, height, count);
  // A closed rectangle already takes five vertices, so four or fewer enclose nothing. The slot is
  // marked invalid, and this is no error.
  if (count <= 4) {
    f->valid = 0;
    return status = 0;
  }
  ReleaseAnalysisArray(f->xVertices);
  ReleaseAnalysisArray(f->yVertices);
  // The count stays 0 until both arrays are filled, so a failure in between does not leave it
  // describing missing or unfinished arrays.
  f->vertexCount = 0;
  f->xVertices = ::AnalysisNew<int32_t>(static_cast<std::size_t>(count));
  f->yVertices = ::AnalysisNew<int32_t>(static_cast<std::size_t>(count));
  if (f->xVertices == nullptr || f->yVertices == nullptr) return status = -1;
  if (MakeVerticesFromScratchpad(row, pad, width, height, count, f->xVertices, f->yVertices) != 0) return status = -1;
  f->vertexCount = count;
  f->valid = 1;
  // The box has to be current before the steps below, since the pixel count is taken within it.
  f->CalculateBBoxFromVertices();
  f->TestIfRegionIsAgainstScanbedEdges(width, height);
  if (f->CalculatePctFilledness(width, height) != 0) return status = -1;
  return status = CountPixelsInScratchpad(pad, width, height, f->xMin, f->xMax, f->yMin, f->yMax, f->sizeInPixels);
}

// Searches growing square rings around (x, y), ring 0 being the cell itself. When nothing turns
// up, foundX and foundY stay -1 and the distance 0.
int ScanBedAnalysis::FindFirstNonZeroFoxel(int x, int y, unsigned char* pad, int width, int height,
                                           unsigned char* map, int offset, int& foundX, int& foundY, int& distance,
                                           int maxRing) {
  foundX = foundY = -1;
  distance = 0;
  if (map == nullptr || width < 1 || height < 1 || offset < 0) return status = 0;
  const unsigned char* m = map + offset;
  // The first ring with a hit ends the search, so distance is compared within one ring only. A
  // corner hit in ring 3 at distance 6 wins over a cell straight ahead in ring 4 at distance 4.
  for (int r = 0; r <= maxRing; ++r) {
    const int x0 = std::max(x - r, 0), x1 = std::min(x + r, width - 1);
    const int y0 = std::max(y - r, 0), y1 = std::min(y + r, height - 1);
    // The ring lies wholly off the grid, which can happen for a start outside it. A wider ring may
    // still reach in.
    if (x0 > x1 || y0 > y1) continue;
    int best = -1;
    // The border of the clipped square: the top row's cell before the bottom row's along
    // the columns, then the left column's before the right column's down
    // the rows; the first cell of smallest city-block distance wins.
    auto consider = [&](int c, int q) {
      // A foxel without arms connects to nothing and cannot start a region.
      if (m[PixelAt(c, q, width)] == noArms) return;
      const int d = std::abs(c - x) + std::abs(q - y);
      if (best < 0 || d < best) best = d, foundX = c, foundY = q;
    };
    for (int c = x0; c <= x1; ++c) {
      // When clipping leaves a single row, the top and bottom are the same cells and are looked at
      // once. The columns below are treated alike.
      consider(c, y0);
      if (y1 != y0) consider(c, y1);
    }
    for (int q = y0; q <= y1; ++q) {
      consider(x0, q);
      if (x1 != x0) consider(x1, q);
    }
    if (best >= 0) {
      distance = best;
      if (pad != nullptr) pad[PixelAt(foundX, foundY, width)] = dataLabel;
      return status = 0;
    }
  }
  return status = 0;
}

int ScanBedAnalysis::FindScratchpadRegionAroundFoxel(int x, int y, unsigned char* pad, int width, int height,
                                                     unsigned char* map, int offset, bool& found) {
  found = false;
  int fx, fy, d;
  FindFirstNonZeroFoxel(x, y, pad, width, height, map, offset, fx, fy, d, 4);
  // Ring 4 reaches distance 8 at its corners, so the distance is tested again. A hit three across
  // and three down has distance 6 and is refused.
  if (fx < 0 || d >= 5 || pad == nullptr) return status = 0;
  found = true;
  return ExtendFoxelBasedRegionFromFirstNonZeroFoxel(pad, width, height, map, offset, fx, fy);
}

// ---- Between primitives and regions --------------------------------------------

int ScanBedAnalysis::CopyRegionPrimitiveToScanBedRegion(ScanBedRegion* region, RegionPrimitive* primitive) {
  if (region == nullptr || primitive == nullptr) return status = 0;
  // The region copy of the segmentation carries the outline, box and size
  // (and the primitive's other shared values, which the region reads the
  // same way); only the type is decided here.
  if (region->CopyFromPrimitive(*primitive, rows) != 0) return status = -1;
  // Backgrounds also carry solid = 1, so the background test has to come first or they would turn
  // into photos.
  region->regionType = primitive->isBackground == 1 ? BACKGROUND : (primitive->solid == 1 ? PHOTO : TEXT);
  return status = 0;
}

// Copies the outline into arrays of the primitive's own, but not the segments: those the primitive
// holds still belong to its former outline, so callers rebuild them. The region can be destroyed
// afterwards.
int ScanBedAnalysis::CopyScanBedRegionToRegionPrimitive(ScanBedRegion* region, RegionPrimitive* primitive) {
  if (region == nullptr || primitive == nullptr) return status = 0;
  ReleaseAnalysisArray(primitive->xVertices);
  ReleaseAnalysisArray(primitive->yVertices);
  // Keeps the count in step with the released arrays, also when the region has no outline to copy.
  primitive->vertexCount = 0;
  if (region->vertexCount > 0 && region->xVertices != nullptr && region->yVertices != nullptr) {
    const std::size_t n = static_cast<std::size_t>(region->vertexCount);
    primitive->xVertices = ::AnalysisNew<int32_t>(n);
    primitive->yVertices = ::AnalysisNew<int32_t>(n);
    if (primitive->xVertices == nullptr || primitive->yVertices == nullptr) {
      // Neither array is kept when one is missing, so the primitive ends with no outline rather
      // than half of one.
      ReleaseAnalysisArray(primitive->xVertices);
      ReleaseAnalysisArray(primitive->yVertices);
      return status = -1;
    }
    std::memcpy(primitive->xVertices, region->xVertices, n * sizeof(int32_t));
    std::memcpy(primitive->yVertices, region->yVertices, n * sizeof(int32_t));
    primitive->vertexCount = region->vertexCount;
  }
  primitive->sizeInPixels = region->sizeInPixels;
  primitive->xMin = region->xMin, primitive->xMax = region->xMax;
  primitive->yMin = region->yMin, primitive->yMax = region->yMax;
  // The reverse of the type choice in the copy the other way: a background becomes background and
  // solid, a photo solid only, and any other type neither.
  primitive->isBackground = region->regionType == BACKGROUND ? 1 : 0;
  primitive->solid = region->regionType == BACKGROUND || region->regionType == PHOTO ? 1 : 0;
  primitive->skew = region->skew;
  primitive->skewAssigned = 1;
  primitive->parentIndex = region->parentRegionIndex;
  return status = 0;
}

// Compares the two row by row, from the first to the last crossing, so gaps inside a row count as
// covered. Missing segments are built on the way, which changes the region or the primitive.
int ScanBedAnalysis::DoesRegionPrimitiveOverlapScanBedRegion(ScanBedRegion* region, RegionPrimitive* primitive,
                                                            bool& overlap) {
  overlap = false;
  if (region == nullptr || primitive == nullptr) return status = 0;
  // Strict comparisons: boxes that merely share an edge do not overlap.
  if (!(region->xMin < primitive->xMax && region->xMax > primitive->xMin && region->yMin < primitive->yMax &&
        region->yMax > primitive->yMin))
    return status = 0;
  if (region->scanLineRowEnds == nullptr || region->scanLineXValues == nullptr) {
    ReleaseAnalysisArray(region->scanLineRowEnds);
    ReleaseAnalysisArray(region->scanLineXValues);
    region->scanLineXCount = 0;
    if (mapkit::ScanConvertOutline(region->xVertices, region->yVertices, region->vertexCount, rows,
                                   region->scanLineRowEnds, region->scanLineXValues, region->scanLineXCount) != 0)
      return status = -1;
  }
  if (EnsureSegments(primitive, columns, rows) != 0) return status = -1;
  const int y0 = std::max({region->yMin, primitive->yMin, 0});
  const int y1 = std::min({region->yMax, primitive->yMax, rows});
  // An empty row gives the zero-width extent 0 to 0, which overlaps nothing that starts at column
  // 0 or later.
  auto extent = [](const int* rowEnds, const int* xs, int y, int& first, int& last) {
    int b, e;
    scanbed_detail::RowSpan(rowEnds, y, b, e);
    first = e > b ? xs[b] : 0;
    last = e > b ? xs[e - 1] : 0;
  };
  for (int y = y0; y < y1; ++y) {
    int rf, rl, pf, pl;
    extent(region->scanLineRowEnds, region->scanLineXValues, y, rf, rl);
    extent(primitive->scanLineRowEnds, primitive->scanLineXValues, y, pf, pl);
    // Extents of 10 to 20 and 20 to 30 stay apart, since 20 > 20 fails. One of 14 to 16 inside a
    // gap between 10 to 12 and 18 to 20 does overlap.
    if (rl > pf && rf < pl) {
      overlap = true;
      break;
    }
  }
  return status = 0;
}

// Removes no primitive; it only puts the font size back to -1 and the line count to 0.
int ScanBedAnalysis::DeleteAllFontSizeAndLineInfoRegionPrimitives() {
  if (regionPrimitives == nullptr) return status = 0;
  for (int i = 0; i < regionPrimitiveCount; ++i)
    if (regionPrimitives[i] != nullptr) {
      regionPrimitives[i]->fontSize = -1;
      regionPrimitives[i]->textLineCount = 0;
    }
  return status = 0;
}

// ---- Generation ----------------------------------------------------------------

namespace {

// The work maps of one generation, owned by the call.
struct GenerationMaps {
  // native and unsmeared hold one byte per pixel, the other four one per foxel. The buffers start
  // empty and are made when their stage begins.
  AnalysisBuffer<unsigned char> native, foxelExhaustion, foxelPad, pass, solid, unsmeared;
};

}  // namespace

// A new primitive in slot regionPrimitiveCount (the array grown first when
// full), traced from `pad` at or below `startRow`. traced is false when the
// outline has fewer than 5 vertices: the primitive is gone again. With
// `scrub` the traced region is cleared from the pad. The primitive keeps its
// segments; it is not counted yet.
int ScanBedAnalysis::TraceNewRegionPrimitive(unsigned char* pad, int startRow, bool scrub, RegionPrimitive*& p,
                                             bool& traced) {
  // Both outputs are set before anything can fail, so a caller that gets -1 holds no stale
  // pointer.
  p = nullptr;
  traced = false;
  // Growth comes before the creation of the primitive, so a failure here leaves nothing to undo.
  if (regionPrimitiveCount >= regionPrimitiveCapacity) {
    status = ReallocateLargerArrayOfRegionPrimitives();
    if (status == -1) return -1;
  }
  p = AnalysisCreate<RegionPrimitive>();
  if (p == nullptr) return status = -1;
  // The slot lies one past the counted primitives. A caller that keeps the primitive must raise
  // the count, and one that rejects it must destroy it and clear the slot, or the next trace
  // overwrites the pointer.
  regionPrimitives[regionPrimitiveCount] = p;
  auto drop = [&] {
    AnalysisDestroy(p);
    regionPrimitives[regionPrimitiveCount] = nullptr;
    p = nullptr;
  };
  auto failed = [&] {
    drop();
    return status = -1;
  };
  int row = startRow, count = 0;
  CountVerticesInScratchpad(row, pad, columns, rows, count);
  // Too small an outline is a normal outcome: status 0, traced false and p null.
  if (count < 5) {
    drop();
    return status = 0;
  }
  p->xVertices = ::AnalysisNew<int32_t>(static_cast<std::size_t>(count));
  p->yVertices = ::AnalysisNew<int32_t>(static_cast<std::size_t>(count));
  if (p->xVertices == nullptr || p->yVertices == nullptr) return failed();
  if (MakeVerticesFromScratchpad(row, pad, columns, rows, count, p->xVertices, p->yVertices) != 0) return failed();
  p->vertexCount = count;
  p->CalculateBBoxFromVertices();
  if (RebuildSegments(p, columns, rows) != 0) return failed();
  // Replaces the size that RebuildSegments took from the outline by a count on the pad, so holes
  // in the pad can make a difference. It has to run before the scrub empties those pixels.
  status = CountPixelsInScratchpad(pad, columns, rows, p->scanLineRowEnds, p->scanLineXValues, p->yMin, p->yMax,
                                   p->sizeInPixels);
  if (status == -1) return failed();
  if (scrub) ScrubRegionFromScratchpad(pad, columns, rows, p->scanLineRowEnds, p->scanLineXValues);
  traced = true;
  return status = 0;
}

// Backgrounds come first, then solid primitives, then the rest, and this order fixes the index
// ranges: 0 to B - 1 are backgrounds, B to T - 1 come from the solid stage, and later ones are
// non-solid. Steps that remove primitives have to keep B and T in line. A failure in the middle
// returns -1 with the primitives made so far still in the array.
int ScanBedAnalysis::GenerateRegionPrimitives() {
  // Widened before multiplying, so large dimensions cannot overflow an int ahead of the checks.
  const std::int64_t n64 = std::int64_t{columns} * rows;
  const std::int64_t f64 = std::int64_t{foxelColumns} * foxelRows;
  // An empty bed is no error and leaves the previous primitives as they are. Missing maps or an
  // uneven setup, tested next, are an error.
  if (n64 < 1 || foxelColumns < 1 || foxelRows < 1 || f64 < 1 ||
      std::int64_t{xResolution} * yResolution < 1)
    return status = 0;
  const int L = thresholdCount;
  if (grayThresholdMap == nullptr || grayConnectivityMaps == nullptr || regionPrimitives == nullptr || L < 1 ||
      connectivityLevelCount < L || foxelCount < f64 || foxelWidth < 1 || foxelHeight < 1)
    return status = -1;
  const std::size_t n = static_cast<std::size_t>(n64), F = static_cast<std::size_t>(f64);
  const int fc = foxelColumns, fr = foxelRows;

  regionPrimitiveCount = 0;
  ReleaseAnalysisArray(backgroundScratchpad);
  ExhaustionMapRelease releaseExhaustion{backgroundScratchpad};
  GenerationMaps m;
  backgroundScratchpad = ::AnalysisNew<unsigned char>(n);
  if (backgroundScratchpad == nullptr) return status = -1;
  // Every pixel starts as unclaimed data, and the stages below clear what they take.
  std::memset(backgroundScratchpad, dataLabel, n);
  unsigned char* const exh = backgroundScratchpad;
  m.foxelExhaustion = MakeAnalysisBuffer<unsigned char>(F);
  if (!m.foxelExhaustion) return status = -1;
  std::memset(m.foxelExhaustion.get(), dataLabel, F);
  m.foxelPad = MakeAnalysisBuffer<unsigned char>(F);
  if (!m.foxelPad) return status = -1;
  std::memset(m.foxelPad.get(), clearLabel, F);
  ReleaseAnalysisList(foxelRegions, foxelRegionCount);
  foxelRegions = ::AnalysisNew<FoxelRegion*>(1);
  if (foxelRegions == nullptr) return status = -1;
  foxelRegions[0] = AnalysisCreate<FoxelRegion>();
  if (foxelRegions[0] == nullptr) {
    ReleaseAnalysisArray(foxelRegions);
    return status = -1;
  }
  foxelRegionCount = 1;
  m.native = MakeAnalysisBuffer<unsigned char>(n);
  if (!m.native) return status = -1;
  std::memset(m.native.get(), clearLabel, n);
  m.pass = MakeAnalysisBuffer<unsigned char>(F);
  if (!m.pass) return status = -1;

  // From here the map holds single bits, which the band labels below are compared against. The
  // guard covers each early return that follows.
  OneBitThresholdForm oneBit(grayThresholdMap, n);
  unsigned char* const native = m.native.get();
  unsigned char* const foxelExh = m.foxelExhaustion.get();
  unsigned char* const foxelPad = m.foxelPad.get();
  FoxelRegion* const region = foxelRegions[0];
  const double squareInch = static_cast<double>(xResolution) * yResolution;
  // Stores the result in status and reports only -1 as a failure, so other codes let generation go
  // on.
  auto fail = [&](int result) { return (status = result) == -1; };
  auto count = [&] { ++regionPrimitiveCount; };

  // ---- 2. Background passes, band by band.
  {
    unsigned char* const P = m.pass.get();
    const unsigned char solidBits[4] = {downSolid, rightSolid, upSolid, leftSolid};
    const unsigned char touchBits[4] = {downTouch, rightTouch, upTouch, leftTouch};
    // There are L + 1 passes over L maps. With L = 8, pass 0 uses map 7 alone, pass 3 needs a
    // solid side in map 5 that does not touch in map 4, and pass 8 uses map 0 alone.
    for (int k = 0; k <= L; ++k) {
      const unsigned char* hi = grayConnectivityMaps + static_cast<std::size_t>(L - 1) * F;
      for (std::size_t i = 0; i < F; ++i) {
        unsigned char v = noArms;
        if (k == 0) {
          // The two bit tables run in the same order of sides, so index d means one side in both.
          for (int d = 0; d < 4; ++d)
            if ((hi[i] & touchBits[d]) == 0) v |= solidBits[d];
        } else if (k < L) {
          // k lies between 1 and L - 1 here, so the lower map index L - k - 1 is never negative.
          const unsigned char* own = grayConnectivityMaps + static_cast<std::size_t>(L - k) * F;
          const unsigned char* next = grayConnectivityMaps + static_cast<std::size_t>(L - k - 1) * F;
          for (int d = 0; d < 4; ++d)
            if ((own[i] & solidBits[d]) != 0 && (next[i] & touchBits[d]) == 0) v |= solidBits[d];
        } else {
          v = grayConnectivityMaps[i] & allArmsSolid;
        }
        P[i] = v;
      }
      // Band and label go together as 256 >> band, except for band 0, which has 255. With L = 8,
      // pass 1 gives band 8 and label 128 >> 7 = 1, and pass 8 gives band 1 and label 128.
      const int band = k == 0 ? 0 : L - k + 1;
      const unsigned char label = k == 0 ? 255 : static_cast<unsigned char>(128 >> (L - k));
      const bool flag = k != 0;
      for (int fy = 0; fy < fr; ++fy)
        for (int fx = 0; fx < fc; ++fx) {
          const std::size_t seed = PixelAt(fx, fy, fc);
          // Foxels claimed in an earlier pass no longer hold dataLabel, so each foxel serves at
          // most one band.
          if (foxelExh[seed] != dataLabel || (P[seed] & allArmsSolid) == 0) continue;
          region->ResetAllValues();
          int x0, x1, y0, y1;
          if (fail(ExtendFoxelBasedRegionFromFirstNonZeroFoxel(foxelPad, fc, fr, P, 0, fx, fy, x0, x1, y0, y1)))
            return -1;
          // The foxel box, not the filled area, decides. A box of 16 by 14 is 224 and is dropped,
          // one of 15 by 15 is 225 and stays. The dropped foxels are cleared from both maps so
          // that they are not grown again.
          if (std::int64_t{x1 - x0} * (y1 - y0) <= 224) {
            ClearTwoScratchpadsFromFirst(foxelPad, foxelExh, fc, fr, x0, x1, y0, y1);
            continue;
          }
          if (fail(FormFoxelRegionFromScratchpad(foxelPad, fc, fr, 0))) return -1;
          OwnedSegments fs;
          // Build runs only for a valid region. An invalid one is skipped, while a valid outline
          // without segments ends generation.
          if (region->valid == 0 || fs.Build(region->xVertices, region->yVertices, region->vertexCount, fr) != 0) {
            if (region->valid == 0) {
              ClearTwoScratchpadsFromFirst(foxelPad, foxelExh, fc, fr, x0, x1, y0, y1);
              continue;
            }
            return status = -1;
          }
          int bx0, bx1, by0, by1;
          // The foxel shape goes onto the pixel pad, its border is adjusted there against the
          // threshold map, and only then are its pixels claimed and the outline traced, so both
          // follow the adjusted shape.
          if (fail(WriteFoxelRegionToNativeResolutionScratchpad(native, region, fc, fr, bx0, bx1, by0, by1, 0,
                                                                 fs.rowEnds, fs.values, foxelPad)))
            return -1;
          if (fail(AdjustBoundariesOfNativeResolutionScratchpad(native, columns, rows, bx0, bx1, by0, by1, label,
                                                                 grayThresholdMap, flag)))
            return -1;
          if (fail(ScrubBackgroundIntensityPixelsFromExhaustionMap(native, exh, columns, rows, bx0, bx1, by0, by1,
                                                                    label, grayThresholdMap, flag)))
            return -1;
          RegionPrimitive* p;
          bool traced;
          if (TraceNewRegionPrimitive(native, by0, true, p, traced) == -1) return -1;
          if (traced) {
            // A new primitive has no kind yet. It is set before the count takes the primitive in.
            p->isBackground = 1, p->solid = 1, p->backgroundLevel = band, p->isOutlining = 0;
            count();
          }
          ScrubRegionFromScratchpad(foxelPad, fc, fr, fs.rowEnds, fs.values);
          // Takes the region's foxels out of the seeds, whether or not an outline was traced.
          // Otherwise the walk would start the same region again from its next foxel.
          if (fail(ScrubSolidlyConnectedFoxelsFromScratchpad(P, foxelExh, fc, fr, fs.rowEnds, fs.values))) return -1;
        }
    }
  }

  // ---- 3. Narrow backgrounds.
  if (fail(ShaveNarrowRegionsFromBackgroundRegions(exh))) return -1;

  // ---- 4. Backgrounds of one band that overlap merge into the first.
  if (fail(MergeOverlappingBackgroundsOfOneBand(native))) return -1;

  // ---- 5. Colour and bordering pixels.
  if (fail(AdjustBackgroundsByColorAndBorderingPixels())) return -1;
  // The steps above work on the backgrounds' outlines. Dropping the segments makes EnsureSegments
  // build them, and the size with them, from the outlines as they are now.
  for (int i = 0; i < regionPrimitiveCount; ++i) FreeSegments(regionPrimitives[i]);

  // ---- 6. Legitimacy.
  int B = regionPrimitiveCount;
  if (B >= 1) {
    std::vector<char> legit(static_cast<std::size_t>(B), 0);
    AnalysisBuffer<bool> flags = MakeAnalysisBuffer<bool>(static_cast<std::size_t>(B));
    if (!flags) return status = -1;
    for (int i = 0; i < B; ++i) flags[i] = false;
    if (fail(DetermineLegitimacyOfBackgrounds(regionPrimitives, grayThresholdMap, columns, rows, flags.get(), B)))
      return -1;
    auto covers = [&](RegionPrimitive* outer, RegionPrimitive* inner) {
      return PolygonMayFullyOverlapPolygon(inner->xVertices, inner->yVertices, inner->vertexCount, outer->xVertices,
                                           outer->yVertices, outer->vertexCount) == 1;
    };
    const int cw = foxelWidth, ch = foxelHeight;
    for (int i = 0; i < B; ++i) {
      // The flags change during this walk: a background demoted at a lower index counts as
      // illegitimate for those after it.
      if (!flags[i]) continue;
      RegionPrimitive* a = regionPrimitives[i];
      // N sums the illegitimate backgrounds this one may cover, E the legitimate ones together
      // with the unclaimed pixels inside it, and S the illegitimate ones lying more than a foxel
      // inside its box.
      double N = 0.0, E = 0.0, S = 0.0;
      for (int j = 0; j < B; ++j) {
        if (j == i) continue;
        RegionPrimitive* b = regionPrimitives[j];
        if (!flags[j] && covers(a, b)) N += b->sizeInPixels;
        if (flags[j] && covers(a, b)) E += b->sizeInPixels;
        if (!flags[j] && a->xMin < b->xMin - cw && b->xMax + cw < a->xMax && a->yMin < b->yMin - ch &&
            b->yMax + ch < a->yMax &&
            PolygonIsInsidePolygon(b->xVertices, b->yVertices, b->vertexCount, a->xVertices, a->yVertices,
                                   a->vertexCount) == 1)
          S += b->sizeInPixels;
      }
      // The segments were freed above. This also refreshes the size read a few lines down.
      if (EnsureSegments(a, columns, rows) != 0) return status = -1;
      int enclosed = 0;
      CountEnclosedDataPixelsInScratchpad(exh, columns, rows, a->scanLineRowEnds, a->scanLineXValues, a->yMin,
                                          a->yMax, enclosed);
      E += enclosed;
      const double s = a->sizeInPixels;
      const double ra = s < 1 ? 0.0 : N / s, re = s < 1 ? 0.0 : E / s;
      const std::int64_t area = std::int64_t{a->xMax - a->xMin} * (a->yMax - a->yMin);
      // The tests on the box sides come first and keep the division from meeting an empty box.
      if (a->xMax > a->xMin && a->yMax > a->yMin && s / static_cast<double>(area) >= 0.95 && re < ra &&
          E / squareInch < 1.0) {
        flags[i] = false;
        // The demotion is taken back for a band 0 background that fills 95 % of the bed, or when N
        // is no more than E + S. With s = 100000, N = 30000 and E = 5000 the shares are 0.3 and
        // 0.05: S = 10000 leaves it demoted, S = 26000 reprieves it.
        if ((s >= static_cast<double>(n64) && a->backgroundLevel == 0) ||
            (s >= RoundedValue(columns * 0.95 * rows) && a->backgroundLevel == 0) || N <= E + S)
          flags[i] = true;
      }
    }
    // B comes back reduced to the backgrounds that remain, and the later stages rely on it as the
    // end of the background range.
    if (fail(ReturnIllegitimateBackgrounds(flags.get(), B))) return -1;
  } else {
    B = 0;
  }

  // ---- 7. Solid primitives in what the backgrounds leave.
  if (fail(RemoveNarrowRegionsAlongEdgeOfScratchpad(exh, columns, rows))) return -1;
  // A foxel-sized map of what the backgrounds left unclaimed. It takes the place of the gray
  // connectivity maps for the solid stage.
  m.solid = MakeAnalysisBuffer<unsigned char>(F);
  if (!m.solid) return status = -1;
  unsigned char* const C = m.solid.get();
  std::memset(C, allArmsSolid, F);
  if (fail(GenerateLevelOfIndividualConnectivityMapSet(C, exh, 255, fc, fr, lastFoxelColumnExtent, lastFoxelRowExtent,
                                                       foxelWidth, foxelHeight, columns, rows)))
    return -1;
  for (std::size_t i = 0; i < F; ++i) {
    C[i] &= allArmsSolid;
    // The foxel exhaustion map changes meaning here. Until now dataLabel marked a free foxel; from
    // now on any solid arm does, and noArms marks a used one.
    foxelExh[i] = C[i];
  }
  for (int fy = 0; fy < fr; ++fy)
    for (int fx = 0; fx < fc; ++fx) {
      const std::size_t seed = PixelAt(fx, fy, fc);
      const unsigned char c = C[seed];
      // A seed needs at least three of its four sides solid, which keeps thin strokes from
      // starting a solid region. Growth itself follows single arms.
      if (foxelExh[seed] == noArms ||
          !(c == allArmsSolid || c == allButLeftSolid || c == allButUpSolid || c == allButRightSolid ||
            c == allButDownSolid))
        continue;
      region->ResetAllValues();
      if (fail(ExtendFoxelBasedRegionFromFirstNonZeroFoxel(foxelPad, fc, fr, C, 0, fx, fy))) return -1;
      if (fail(FormFoxelRegionFromScratchpad(foxelPad, fc, fr, 0))) return -1;
      OwnedSegments fs;
      if (region->valid == 0 || fs.Build(region->xVertices, region->yVertices, region->vertexCount, fr) != 0) {
        if (region->valid != 0) return status = -1;
        // A region without an outline of its own cannot be traced; its
        // foxels are retired so that they seed nothing more.
        ClearTwoScratchpadsFromFirst(foxelPad, foxelExh, fc, fr, 0, fc, 0, fr);
        continue;
      }
      bool fully = c == allArmsSolid;
      // A seed solid on all four sides settles the question; only the others have the region
      // tested.
      if (!fully && fail(TestRegionForFullySolidConnections(fs.rowEnds, fr, fc, fs.values, C, fully))) return -1;
      FillInSolidFoxelScratchpad(foxelPad, fc, fr, fs.rowEnds, fs.values);
      int bx0, bx1, by0, by1;
      if (fail(WriteFoxelRegionToNativeResolutionScratchpad(native, region, fc, fr, bx0, bx1, by0, by1, 0, fs.rowEnds,
                                                             fs.values, foxelPad)))
        return -1;
      if (fail(AdjustSolidBoundariesOfNativeResolutionScratchpad(native, columns, rows, bx0, bx1, by0, by1, exh,
                                                                  fully)))
        return -1;
      // A region that is not fully solid becomes a primitive here only if its box is under one
      // square inch. A larger one keeps its pixels in the exhaustion map and is left to the
      // non-solid stage.
      const double boxArea = static_cast<double>(bx1 - bx0) * (by1 - by0);
      if (fully || boxArea < squareInch) {
        // The exhaustion map serves both as the map to clear and as the one compared with 255,
        // because claimed pixels no longer count.
        if (fail(ScrubBackgroundIntensityPixelsFromExhaustionMap(native, exh, columns, rows, bx0, bx1, by0, by1, 255,
                                                                  exh, true)))
          return -1;
        RegionPrimitive* p;
        bool traced;
        if (TraceNewRegionPrimitive(native, by0, true, p, traced) == -1) return -1;
        if (traced) {
          p->isBackground = 0, p->solid = fully ? 1 : 0, p->backgroundLevel = -1, p->isOutlining = 0;
          count();
          // The primitive is counted first because the background search takes it by index.
          const int index = regionPrimitiveCount - 1;
          int bg = -1;
          if (fail(DeterminePredominantBackgroundForTheRegion(B, index, bg))) return -1;
          p->parentIndex = bg;
          // The label under which the background's pixels were found: band 0 gives 255 and band 3
          // gives 256 >> 3 = 32. Without a background it stays 0.
          unsigned char label = 0;
          if (bg >= 0 && bg < B) {
            const int level = regionPrimitives[bg]->backgroundLevel;
            if (level == 0)
              label = 255;
            else if (level >= 1 && level <= thresholdCount && thresholdCount <= 8)
              label = static_cast<unsigned char>(256 >> level);
          }
          bool outlining = false;
          if (fail(DetermineIfRegionIsAnOutliningRegion(exh, columns, rows, p->scanLineRowEnds, p->scanLineXValues,
                                                        p->yMin, p->yMax, outlining, grayThresholdMap, label)))
            return -1;
          p->isOutlining = outlining ? 1 : 0;
          // Foxels under the new primitive must not seed another one.
          if (fail(ScrubEnclosedFoxelsFromExhaustionMap(columns, rows, p->scanLineRowEnds, p->scanLineXValues,
                                                        foxelExh, fc, fr, foxelWidth, foxelHeight)))
            return -1;
        }
      }
      ScrubRegionFromScratchpad(foxelPad, fc, fr, fs.rowEnds, fs.values);
      // Runs for the rejected regions too, so that the walk goes on to new foxels.
      if (fail(ScrubSolidlyConnectedFoxelsFromScratchpad(C, foxelExh, fc, fr, fs.rowEnds, fs.values))) return -1;
    }
  // The end of the solid stage. Removals in step 9 move it down together with B.
  int T = regionPrimitiveCount;

  // ---- 8. Rectangular backgrounds.
  {
    for (int i = 0; i < B; ++i) {
      RegionPrimitive* p = regionPrimitives[i];
      ScanBedRegion r;
      // The tests run on a copy, and the primitive is written only after each of them has passed.
      // An early continue leaves its outline as it was.
      if (fail(CopyRegionPrimitiveToScanBedRegion(&r, p))) return -1;
      bool yes = false;
      if (fail(ClickedRegionRectangularizable(&r, yes))) return -1;
      if (!yes) continue;
      double fill = 0.0;
      if (fail(FindPercentRectangleFilled(&r, fill))) return -1;
      // Backgrounds must fill nine tenths of the rectangle, while solid primitives below need only
      // one tenth.
      if (fill < 0.9) continue;
      if (fail(RectangularizeClickedRegion(&r))) return -1;
      p->ResetScanBedRegionCommonValues();
      if (fail(CopyScanBedRegionToRegionPrimitive(&r, p))) return -1;
    }
    // These segments were freed before step 6 or belong to an outline that was just replaced, so
    // all B are rebuilt rather than only the missing ones.
    for (int i = 0; i < B; ++i)
      if (RebuildSegments(regionPrimitives[i], columns, rows) != 0) return status = -1;
    if (fail(CleanUpMessyBackgrounds(B))) return -1;
  }

  // ---- 9. Rectangular solid primitives.
  if (T > B) {
    // The bound is read afresh on each turn, because a rectangle may remove primitives, and u
    // itself moves down with those below it.
    for (int u = B; u < regionPrimitiveCount; ++u) {
      RegionPrimitive* p = regionPrimitives[u];
      if (p->solid == 0) continue;
      ScanBedRegion r;
      if (fail(CopyRegionPrimitiveToScanBedRegion(&r, p))) return -1;
      bool yes = false;
      if (fail(ClickedRegionRectangularizable(&r, yes))) return -1;
      if (yes) {
        double fill = 0.0;
        if (fail(FindPercentRectangleFilled(&r, fill))) return -1;
        if (fill < 0.1) yes = false;
      }
      const int g = p->parentIndex;
      if (yes && g >= 0 && g < B) {
        RegionPrimitive* bg = regionPrimitives[g];
        // A primitive that may stick out of its background keeps its shape. A background spanning
        // the whole bed is exempt, as nothing on the bed lies outside it.
        if ((bg->yMax - bg->yMin < rows || bg->xMax - bg->xMin < columns) &&
            PolygonMayFullyOverlapPolygon(p->xVertices, p->yVertices, p->vertexCount, bg->xVertices, bg->yVertices,
                                          bg->vertexCount) == 0)
          yes = false;
      }
      if (!yes) continue;
      if (fail(RectangularizeClickedRegion(&r))) return -1;
      // The segments here were made for the outline before it was replaced. The overlap test and
      // the scrub need those of the rectangle.
      ReleaseAnalysisArray(r.scanLineRowEnds);
      ReleaseAnalysisArray(r.scanLineXValues);
      r.scanLineXCount = 0;
      if (mapkit::ScanConvertOutline(r.xVertices, r.yVertices, r.vertexCount, rows, r.scanLineRowEnds,
                                     r.scanLineXValues, r.scanLineXCount) != 0)
        return status = -1;
      // A rectangle that cuts into another solid primitive is given up. One that may cover it
      // wholly is allowed, and the covered primitive is removed further down.
      for (int j = B; j < regionPrimitiveCount && yes; ++j) {
        RegionPrimitive* q = regionPrimitives[j];
        if (j == u || q->solid == 0) continue;
        bool overlap = false;
        if (fail(DoesRegionPrimitiveOverlapScanBedRegion(&r, q, overlap))) return -1;
        if (overlap && PolygonMayFullyOverlapPolygon(q->xVertices, q->yVertices, q->vertexCount, r.xVertices,
                                                     r.yVertices, r.vertexCount) == 0)
          yes = false;
      }
      if (!yes) continue;
      p->ResetScanBedRegionCommonValues();
      if (fail(CopyScanBedRegionToRegionPrimitive(&r, p))) return -1;
      // An outlining primitive takes the rectangle as its outline but claims nothing under it, so
      // its contents can still become primitives.
      if (p->isOutlining != 0) continue;
      // Marks under the rectangle are taken away, or the non-solid stage would find them again.
      ScrubRegionFromScratchpad(exh, columns, rows, r.scanLineRowEnds, r.scanLineXValues);
      // Works from the copy r, whose outline and segments are independent of the array being
      // shortened.
      if (fail(RemovePrimitivesUnderRectangle(&r, u, B, T))) return -1;
    }
  }

  // ---- 10. Non-solid primitives.
  m.unsmeared = MakeAnalysisBuffer<unsigned char>(n);
  if (!m.unsmeared) return status = -1;
  unsigned char* const unsmeared = m.unsmeared.get();
  // Kept from before the fattening and smearing, since the imposing step needs the marks at their
  // true size.
  std::memcpy(unsmeared, exh, n);
  const double R = (xResolution + yResolution) * 0.5;
  // f is 0 or 1: at a mean resolution of 300 the product is 6 and is capped to 1, while at 20 it
  // rounds to 0 and the fattening is skipped. s has a floor of 1 instead and is 12 at 300.
  const int f = std::min(RoundedValue(R * 0.02), 1);
  const int s = std::max(RoundedValue(R * 0.04), 1);
  spacingMargin = f;
  minimumXSpacing = minimumYSpacing = s;
  {
    int xs = 0, ys = 0;
    bool xFound = false, yFound = false;
    if (fail(DeterminePredominantXYSpacingsInSparseScratchpad(exh, columns, rows, xs, xFound, ys, yFound))) return -1;
    // Measured spacing replaces the default for each direction on its own, so one may be measured
    // and the other not.
    if (xFound) minimumXSpacing = xs;
    if (yFound) minimumYSpacing = ys;
  }
  if (f > 0) {
    if (fail(FattenScratchpadXDirection(exh, columns, rows, f))) return -1;
    if (fail(FattenScratchpadYDirection(exh, columns, rows, f))) return -1;
  }
  // Smearing closes gaps up to the spacing so that neighbouring marks join into one block. The
  // second direction works on the result of the first.
  if (fail(SmearScratchpadXDirection(exh, columns, rows, minimumXSpacing))) return -1;
  if (fail(SmearScratchpadYDirection(exh, columns, rows, minimumYSpacing))) return -1;
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < columns; ++x) {
      if (exh[PixelAt(x, y, columns)] != dataLabel) continue;
      RegionPrimitive* p;
      bool traced;
      // The pixels are not scrubbed yet, because the hole test has to see them first.
      if (TraceNewRegionPrimitive(exh, y, false, p, traced) == -1) return -1;
      if (!traced) {
        // The pixel belongs to nothing that can be outlined. Clearing it keeps it from being tried
        // again.
        exh[PixelAt(x, y, columns)] = clearLabel;
        continue;
      }
      // A single pixel fattened by f on each side is a square of 2f + 1, so 3 by 3 for f = 1. Such
      // specks are erased, and the uncounted primitive is destroyed and its slot cleared.
      if (p->vertexCount == 5 && p->xMax - p->xMin == 2 * f + 1 && p->yMax - p->yMin == 2 * f + 1) {
        ClearScratchpad(exh, columns, rows, p->xMin, p->xMax, p->yMin, p->yMax);
        AnalysisDestroy(p);
        regionPrimitives[regionPrimitiveCount] = nullptr;
        continue;
      }
      // isOutlining needs a value before the hole test, which returns early for small or dense
      // blocks without setting it.
      p->solid = 0, p->isOutlining = 0, p->backgroundLevel = -1;
      count();
      if (fail(ClassifyNonsolidPrimitiveHoles(p, exh))) return -1;
      // A plain block clears everything within its outline. An outlining one has already given up
      // its own pixels in the hole test, and the marks inside stay for this scan to find.
      if (p->isOutlining == 0) ScrubRegionFromScratchpad(exh, columns, rows, p->scanLineRowEnds, p->scanLineXValues);
    }
  // The steps below run with the cumulative form. The guard's destructor then finds nothing left
  // to do.
  oneBit.Restore();

  // ---- 11. Imposing primitives.
  const int C0 = regionPrimitiveCount;
  // The end is fixed before the loop, so primitives appended during it would not be examined in
  // turn.
  for (int u = B; u < C0; ++u) {
    RegionPrimitive* p = regionPrimitives[u];
    if (p == nullptr || p->isOutlining == 1 || p->solid != 0) continue;
    bool imposing = false;
    if (fail(IsRegionPrimitiveImposing(imposing, u, f))) return -1;
    if (!imposing) continue;
    // Primitives of the solid stage had their pixels claimed before the unsmeared copy was taken,
    // so they are written back for the analysis to see.
    if (u < T) {
      ScanBedRegion r;
      if (fail(CopyRegionPrimitiveToScanBedRegion(&r, p))) return -1;
      if (fail(WriteRegionToScratchpad(&r, unsmeared, columns, rows))) return -1;
    }
    if (fail(AnalyzeAndOptimizeImposingRegionPrimitive(u, exh, unsmeared, f, minimumXSpacing))) return -1;
  }

  // ---- 12. Final segments and nesting.
  for (int i = 0; i < regionPrimitiveCount; ++i) {
    RegionPrimitive* p = regionPrimitives[i];
    p->CalculateBBoxFromVertices();
    // Earlier steps may have changed outlines without touching the segments, and nesting compares
    // shared pixels through them.
    if (RebuildSegments(p, columns, rows) != 0) return status = -1;
  }
  if (fail(NestRegionPrimitives(B))) return -1;
  if (fail(FindAndMergeBackgroundBorderingRegions(B))) return -1;
  // The backgrounds come first in the array, so B is also the index of the first primitive that is
  // not one.
  backgroundPrimitiveIndex = B;
  return status = 0;
}

// The illegitimate backgrounds among the first B give their pixels back to
// the exhaustion map and go, in index order; B counts those left.
int ScanBedAnalysis::ReturnIllegitimateBackgrounds(bool* legitimate, int& B) {
  if (regionPrimitives == nullptr || legitimate == nullptr) return status = 0;
  B = std::clamp(B, 0, regionPrimitiveCount);
  // Pixels go back in a walk of their own, while the flags and the array still share their
  // indexes.
  for (int i = 0; i < B; ++i) {
    if (legitimate[i]) continue;
    RegionPrimitive* a = regionPrimitives[i];
    if (EnsureSegments(a, columns, rows) != 0) return status = -1;
    if (backgroundScratchpad != nullptr)
      WriteRegionToScratchpad(a->scanLineRowEnds, a->scanLineXValues, backgroundScratchpad, columns, rows, a->yMin,
                              a->yMax);
  }
  const int original = B;
  // k follows the flags, which keep their places, and i the shrinking array. For the flags yes,
  // no, yes, the removal at k = 1 takes slot 1, the third primitive moves there, and k = 2 finds
  // it with i = 1.
  for (int i = 0, k = 0; k < original; ++k) {
    if (legitimate[k]) {
      ++i;
      continue;
    }
    RegionPrimitive::Remove(regionPrimitives, i, regionPrimitiveCount);
    --B;
  }
  return status = 0;
}

// Every primitive but u that the rectangle overlaps and may wholly cover
// goes; u, the background count B and the solid-stage end T drop with each
// removal below them.
int ScanBedAnalysis::RemovePrimitivesUnderRectangle(ScanBedRegion* rectangle, int& u, int& B, int& T) {
  if (regionPrimitives == nullptr || rectangle == nullptr) return status = 0;
  for (int j = 0; j < regionPrimitiveCount;) {
    RegionPrimitive* q = regionPrimitives[j];
    if (j == u) {
      ++j;
      continue;
    }
    bool overlap = false;
    if (DoesRegionPrimitiveOverlapScanBedRegion(rectangle, q, overlap) == -1) return status = -1;
    // A primitive that is only partly under the rectangle stays.
    if (!overlap || PolygonMayFullyOverlapPolygon(q->xVertices, q->yVertices, q->vertexCount, rectangle->xVertices,
                                                  rectangle->yVertices, rectangle->vertexCount) == 0) {
      ++j;
      continue;
    }
    RegionPrimitive::Remove(regionPrimitives, j, regionPrimitiveCount);
    // The indexes keep pointing at the same places. With u = 7, B = 3 and T = 9, removing slot 2
    // gives 6, 2 and 8, while removing slot 8 lowers only T. j stays put, as the next primitive
    // has moved into its slot.
    if (j < u) --u;
    if (j < B) --B;
    if (j < T) --T;
  }
  return status = 0;
}

// Same-band backgrounds that share pixels become one: the outline traced
// over both replaces the first's when it has more than 4 vertices, and the
// second goes; the walk goes on with the primitive that moved into its slot.
int ScanBedAnalysis::MergeOverlappingBackgroundsOfOneBand(unsigned char* native) {
  if (native == nullptr || regionPrimitives == nullptr) return status = 0;
  auto fail = [&](int result) { return (status = result) == -1; };
  for (int i = 0; i < regionPrimitiveCount; ++i) {
    // This pointer stays good through the inner loop, since removals there happen only above i.
    RegionPrimitive* a = regionPrimitives[i];
    for (int j = i + 1; j < regionPrimitiveCount;) {
      RegionPrimitive* b = regionPrimitives[j];
      // Only equal bands merge. Overlapping backgrounds of different bands stay separate.
      if (a->backgroundLevel != b->backgroundLevel) {
        ++j;
        continue;
      }
      if (EnsureSegments(a, columns, rows) != 0 || EnsureSegments(b, columns, rows) != 0) return status = -1;
      bool overlap = false;
      int shared = 0;
      if (fail(DoScanLineSegmentedRegionsOverlap(*a, *b, overlap, shared)))
        return -1;
      if (!overlap) {
        ++j;
        continue;
      }
      // Clears the joint box, so that the trace sees these two shapes and no earlier remains.
      ClearScratchpad(native, columns, rows, std::min(a->xMin, b->xMin), std::max(a->xMax, b->xMax),
                      std::min(a->yMin, b->yMin), std::max(a->yMax, b->yMax));
      WriteRegionToScratchpad(a->scanLineRowEnds, a->scanLineXValues, native, columns, rows, a->yMin, a->yMax);
      WriteRegionToScratchpad(b->scanLineRowEnds, b->scanLineXValues, native, columns, rows, b->yMin, b->yMax);
      // No pixel of either shape lies above this row, so the trace starts here.
      int row = std::min(a->yMin, b->yMin), vc = 0;
      CountVerticesInScratchpad(row, native, columns, rows, vc);
      bool merged = false;
      if (vc > 4) {
        // The new outline is complete before the old one is freed, and a failure leaves the first
        // background as it was.
        int32_t* xs = ::AnalysisNew<int32_t>(static_cast<std::size_t>(vc));
        int32_t* ys = ::AnalysisNew<int32_t>(static_cast<std::size_t>(vc));
        if (xs == nullptr || ys == nullptr || MakeVerticesFromScratchpad(row, native, columns, rows, vc, xs, ys) != 0) {
          AnalysisFree(xs);
          AnalysisFree(ys);
          return status = -1;
        }
        ReleaseAnalysisArray(a->xVertices);
        ReleaseAnalysisArray(a->yVertices);
        a->xVertices = xs, a->yVertices = ys, a->vertexCount = vc;
        a->CalculateBBoxFromVertices();
        // A full rebuild is needed: the segments are present but belong to the old outline, so
        // EnsureSegments would keep them.
        if (RebuildSegments(a, columns, rows) != 0) return status = -1;
        RegionPrimitive::Remove(regionPrimitives, j, regionPrimitiveCount);
        merged = true;
      }
      // The solid stage uses this pad next and expects it clear, so nothing may stay behind after
      // either outcome.
      ClearScratchpad(native, columns, rows);
      if (!merged) ++j;
    }
  }

  return status = 0;
}

// Primitives inside an outlining one (box and outline) get it as their
// parent; a primitive whose pixels all lie on another non-background,
// non-outlining primitive that may cover it goes.
int ScanBedAnalysis::NestRegionPrimitives(int B) {
  if (regionPrimitives == nullptr) return status = 0;
  B = std::max(B, 0);
  auto fail = [&](int result) { return (status = result) == -1; };
  for (int u = B; u < regionPrimitiveCount; ++u) {
    RegionPrimitive* a = regionPrimitives[u];
    if (a->isOutlining == 1) {
      for (int v = B; v < regionPrimitiveCount; ++v) {
        RegionPrimitive* b = regionPrimitives[v];
        // The cheap box test goes first. If several outlining primitives enclose the same one, the
        // parent is the last of them in index order.
        if (v != u && BBoxIsInsideBBox(b->xMin, b->xMax, b->yMin, b->yMax, a->xMin, a->xMax, a->yMin, a->yMax) &&
            PolygonIsInsidePolygon(b->xVertices, b->yVertices, b->vertexCount, a->xVertices, a->yVertices,
                                   a->vertexCount) == 1)
          b->parentIndex = u;
      }
      continue;
    }
    // Only a primitive that is neither outlining nor a background can absorb others.
    if (a->isBackground != 0) continue;
    for (int v = B; v < regionPrimitiveCount;) {
      RegionPrimitive* b = regionPrimitives[v];
      bool remove = false;
      if (v != u && BBoxIsInsideBBox(b->xMin, b->xMax, b->yMin, b->yMax, a->xMin, a->xMax, a->yMin, a->yMax) &&
          PolygonMayFullyOverlapPolygon(b->xVertices, b->yVertices, b->vertexCount, a->xVertices, a->yVertices,
                                        a->vertexCount) == 1) {
        bool overlap = false;
        int shared = 0;
        if (fail(DoScanLineSegmentedRegionsOverlap(*a, *b, overlap, shared)))
          return -1;
        // Being covered is judged by pixels: the shared count has to reach the full size of b. A
        // primitive of 500 pixels sharing 499 stays.
        remove = overlap && shared == b->sizeInPixels;
      }
      if (!remove) {
        ++v;
        continue;
      }
      RegionPrimitive::Remove(regionPrimitives, v, regionPrimitiveCount);
      // A removal below u shifts the current primitive down one slot, and u goes with it, so the
      // outer loop skips none.
      if (v < u) --u;
    }
  }
  return status = 0;
}

// The hole test of a non-solid primitive traced from the smeared exhaustion
// map: a block of at least a quarter of a square inch whose holes hold a
// fifth of it is examined; a frame (holes of 35 % or more, or enough marks
// inside them) becomes outlining and only its own pixels are claimed.
int ScanBedAnalysis::ClassifyNonsolidPrimitiveHoles(RegionPrimitive* p, unsigned char* exh) {
  const double squareInch = static_cast<double>(xResolution) * yResolution;
  // At 300 by 300 pixels per inch this is 22500 pixels. Smaller blocks leave with isOutlining
  // untouched.
  if (p->sizeInPixels / squareInch < 0.25) return status = 0;
  int H = 0;
  CountEnclosedNondataPixelsInScratchpad(exh, columns, rows, p->scanLineRowEnds, p->scanLineXValues, p->yMin, p->yMax,
                                         H);
  if (p->sizeInPixels <= 0 || static_cast<double>(H) / p->sizeInPixels < 0.2) return status = 0;
  // The box is clipped to the bed, and the small pad covers just this part. Coordinates in it are
  // shifted by x0 and y0.
  const int x0 = std::max(p->xMin, 0), x1 = std::min(p->xMax, columns);
  const int y0 = std::max(p->yMin, 0), y1 = std::min(p->yMax, rows);
  const int bw = x1 - x0, bh = y1 - y0;
  if (bw < 1 || bh < 1) return status = 0;
  const std::size_t size = static_cast<std::size_t>(bw) * static_cast<std::size_t>(bh);
  AnalysisBuffer<unsigned char> small = MakeAnalysisBuffer<unsigned char>(size);
  if (!small) return status = -1;
  unsigned char* pad = small.get();
  // Needed twice: once to find the holes and again to count the marks in them, because the
  // relabelling and scrubbing between destroy the pad.
  auto copyIn = [&] {
    std::memset(pad, clearLabel, size);
    WriteRegionInLargerScratchpadToSmallerScratchpad(exh, columns, rows, p->scanLineRowEnds, p->scanLineXValues, pad,
                                                     x0, x1, y0, y1);
  };
  copyIn();
  // The primitive's segments moved to the box.
  OwnedSegments shifted;
  {
    std::vector<int32_t> xs(p->xVertices, p->xVertices + p->vertexCount), ys(p->yVertices, p->yVertices + p->vertexCount);
    for (int i = 0; i < p->vertexCount; ++i) xs[i] -= x0, ys[i] -= y0;
    if (shifted.Build(xs.data(), ys.data(), p->vertexCount, bh) != 0) return status = -1;
  }
  FillInEnclosedNondataPixelsInScratchpad(pad, bw, bh, shifted.rowEnds, shifted.values, 0, bh, secondLabel);
  // The block's own pixels move out of the way to thirdLabel before the holes take over dataLabel,
  // the label that is traced. In the other order block and holes would merge into one.
  ConvertScratchpad(dataLabel, thirdLabel, pad, bw, bh);
  ConvertScratchpad(secondLabel, dataLabel, pad, bw, bh);
  int holes = 0;
  const int counted = CountNumberOfScratchpadRegions(pad, bw, bh, 0, bw, 0, bh, holes);
  if (counted == -1) return status = -1;
  // A count of -2 is treated as no holes, so the decision then rests on the hole share H alone.
  if (counted == -2) holes = 0;
  // Each hole's outline and segments over the box's rows.
  struct Hole {
    AnalysisBuffer<int32_t> xs, ys;
    int count = 0;
    OwnedSegments segments;
  };
  std::vector<Hole> traced(static_cast<std::size_t>(std::max(holes, 0)));
  int kept = 0;
  for (int h = 0; h < holes; ++h) {
    int row = 0, vc = 0;
    CountVerticesInScratchpad(row, pad, bw, bh, vc);
    // Stops the search rather than skipping, since what cannot be traced is not scrubbed and would
    // come up again from row 0. Only the first `kept` entries are used below.
    if (vc < 5) break;
    Hole& hole = traced[static_cast<std::size_t>(kept)];
    hole.xs = MakeAnalysisBuffer<int32_t>(static_cast<std::size_t>(vc));
    hole.ys = MakeAnalysisBuffer<int32_t>(static_cast<std::size_t>(vc));
    if (!hole.xs || !hole.ys) return status = -1;
    if (MakeVerticesFromScratchpad(row, pad, bw, bh, vc, hole.xs.get(), hole.ys.get()) != 0) return status = -1;
    hole.count = vc;
    if (hole.segments.Build(hole.xs.get(), hole.ys.get(), vc, bh) != 0) return status = -1;
    // Removes this hole from the pad so that the next search from row 0 finds another one.
    ScrubRegionFromScratchpad(pad, bw, bh, hole.segments.rowEnds, hole.segments.values);
    ++kept;
  }
  copyIn();
  int D = 0;
  for (int h = 0; h < kept; ++h) {
    int d = 0;
    const Hole& hole = traced[static_cast<std::size_t>(h)];
    CountEnclosedDataPixelsInScratchpad(pad, bw, bh, hole.segments.rowEnds, hole.segments.values, 0, bh, d);
    D += d;
  }
  const double sz = p->sizeInPixels;
  // For a block of 90000 pixels at 300 by 300 per inch, holes of 31500 suffice, and so do 4500
  // marked pixels inside them. For one of 22500, five hundredths are 1125, but the second limit
  // still asks for 2250.
  const bool outlining = H / sz >= 0.35 || (D / sz >= 0.05 && D / squareInch >= 0.025);
  p->isOutlining = outlining ? 1 : 0;
  // Nothing has been taken from the exhaustion map yet. The caller clears the whole outline of a
  // plain block.
  if (!outlining) return status = 0;
  for (int h = 0; h < kept; ++h) {
    const Hole& hole = traced[static_cast<std::size_t>(h)];
    // Takes the marks inside the holes out of the small pad, leaving the pixels of the frame
    // itself.
    ScrubRegionFromScratchpad(pad, bw, bh, hole.segments.rowEnds, hole.segments.values);
  }
  ConvertScratchpad(thirdLabel, dataLabel, pad, bw, bh);
  // Only pixels labelled as data in the small pad are claimed. Marks inside the frame stay in the
  // exhaustion map and become primitives of their own.
  ScrubRegionInSmallerScratchpadFromLargerScratchpad(exh, columns, rows, pad, x0, x1, y0, y1, dataLabel);
  return status = 0;
}
