// Convex smearing of a window of a label map: the gaps inside every row and
// then inside every column are filled, so that a region becomes row- and
// column-convex.
#pragma once

namespace mapkit {

// In each row of the window (columns xFrom ... xTo - 1, rows yFrom ...
// yTo - 1, clamped to the pad), every `white` pixel between the first and the
// last pixel that is not `white` becomes `label`; then the same in each
// column of the window, on the result. Returns 0.
int ConvexSmearScratchpad(unsigned char* pad, int padWidth, int padHeight, unsigned char white, unsigned char label,
                          int xFrom, int xTo, int yFrom, int yTo);

}  // namespace mapkit
