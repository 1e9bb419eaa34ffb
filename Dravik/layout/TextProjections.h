// The projection profiles the text statistics read: a region's pixels on a
// scratchpad of its bounding box (black where the page is black, marked
// between the first and last region pixel of every row and column), and the
// lines of that pad along the skewed page rows (portrait) or columns
// (landscape).
#pragma once

#include "Dravik/layout/RegionRecords.h"
#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

namespace layout {

// The (m_Xmax − m_Xmin) × (m_Ymax − m_Ymin) pad of region `r`. Returns 0,
// or -1 when memory runs out; a box narrower or lower than 1 pixel leaves
// `pad` empty and returns 0.
int BuildTextScratchpad(ZudevoduvAnalysis& a, const RegionPolygon& r, AnalysisBuffer<unsigned char>& pad);

// The projection lines of one direction over the pad of `r`: `n` lines,
// each with its region pixels, black pixels and black share. `n` is 0 (and
// `lines` empty) when the outline spans no line. Returns 0, or -1 when
// memory runs out.
int BuildProjectionLines(ZudevoduvAnalysis& a, const RegionPolygon& r, const unsigned char* pad, bool portrait,
                         AnalysisBuffer<ZUDEVODUV_PROJ>& lines, int& n);

}  // namespace layout
