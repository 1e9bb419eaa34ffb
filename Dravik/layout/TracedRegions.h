// Tracing the black blocks of a map into polygon regions, the step every
// zoning phase repeats: outline, segments, size, bounding box, then the block
// is scrubbed so that the next trace finds the next block.
#pragma once

#include "Dravik/layout/RegionRecords.h"

class ZudevoduvAnalysis;

namespace layout {

// Traces the next block of `map` at or below `cursor` into `region`, which
// must hold no arrays; segments over `height` rows. Returns 0, or -1 when
// memory runs out, the outline has fewer than 5 vertices or does not match
// its count, or it has fewer than 2 crossings (region keeps what it got).
int TraceNextBlock(ZudevoduvAnalysis& a, unsigned char* map, int width, int height, int& cursor,
                   RegionPolygon& region);

// A list of polygon regions owned until released: the temporary regions of
// a phase are destroyed on every path.
class PolygonList {
 public:
  PolygonList() = default;
  ~PolygonList();
  PolygonList(const PolygonList&) = delete;
  PolygonList& operator=(const PolygonList&) = delete;

  // n fresh regions (n ≥ 1). -1 when memory runs out.
  int Create(int n);
  // Traces up to `limit` blocks of the map (all of them when limit < 0).
  // Returns 0 (no block: an empty list) or -1.
  int TraceBlocks(ZudevoduvAnalysis& a, unsigned char* map, int width, int height, int limit);
  // Removes, keeping order, every region smaller than `minimum` pixels.
  void RemoveSmallerThan(int minimum);

  RegionPolygon** items = nullptr;
  int count = 0;
};

// Appends the k regions of `extra` to the analysis' polygon regions (the
// existing ones keep their indexes); `extra` is emptied. -1 when memory runs
// out (both lists stay as they were).
int AppendPolygonRegions(ZudevoduvAnalysis& a, PolygonList& extra);

// Square inches of a pixel count (0 when the resolution is below 1).
double SquareInches(int pixels, int resolution);

// Whether a region of `size` pixels, `black` of them black, is solid: dark
// enough for its area (ZudevoduvSolids.cpp).
bool SolidByBlackness(int black, int size, int resolution);

}  // namespace layout

namespace layout {

// Gives polygon region `index` the closed outline xs, ys (nVertices, copied)
// with its segments over the image rows, its size and its bounds. Returns
// 0, or -1 when memory runs out or the outline has fewer than 2 crossings
// (the region keeps its old outline then).
int ReplaceRegionOutline(ZudevoduvAnalysis& a, int index, int* xs, int* ys, int nVertices);

}  // namespace layout
