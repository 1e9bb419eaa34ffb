// Outer-boundary tracing of the black regions of a label map, and counting
// the separate regions. Outlines run along pixel corners, clockwise on the
// screen, closed (first vertex repeated); pixels that touch only at a corner
// belong to different regions.
#pragma once

#include "Dravik/mapkit/MapLabels.h"

namespace mapkit {

// Finds the next black region at or below `startRow`, moves `startRow` to
// its first row and sets `nVertices` to the length of its closed outline (0
// when no black pixel lies at or below `startRow`). Returns 0.
int CountVerticesInMap(int& startRow, const unsigned char* map, int width, int height, const MapLabels& labels,
                       int& nVertices);

// Traces the same outline into xs, ys (room for nVertices each). Returns 0
// when exactly nVertices vertices were traced, -1 when another number was or
// no black pixel was found.
int MakeVerticesFromMap(int startRow, const unsigned char* map, int width, int height, const MapLabels& labels,
                        int nVertices, int* xs, int* ys);

// Counts the separate black regions: each region's outline is traced,
// scan-converted and scrubbed from a private copy of the map, so holes and
// everything inside them belong to the region around them. Returns 0, -1
// (memory or a degenerate outline) or -2 (empty map or no region).
int CountMapRegions(const unsigned char* map, int width, int height, const MapLabels& labels, int& count);

// The same count on a map the caller gives up: every region counted is
// scrubbed from it. Stops as soon as the `limit`-th region is found, before
// tracing it (a limit below 1 counts them all). Returns 0, -1 or -2 (no
// region) as above.
int CountAndScrubMapRegions(unsigned char* map, int width, int height, const MapLabels& labels, int& count,
                            int limit = 0);

}  // namespace mapkit
