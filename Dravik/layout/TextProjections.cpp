/*
 * Turns a region into a labelled pad of its bounding box and sums that pad along lines that follow
 * the page skew. BuildTextScratchpad makes the pad, and BuildProjectionLines reads it with the
 * same region, because both derive the pad's width, height and origin from the region's bounds.
 * The labels and the skew come from the analysis object, so they must not change between the two
 * calls.
 */
#include "Dravik/layout/TextProjections.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace layout {

int BuildTextScratchpad(ZudevoduvAnalysis& a, const RegionPolygon& r, AnalysisBuffer<unsigned char>& pad) {
  pad.reset();
  const int w = r.m_Xmax - r.m_Xmin;
  const int h = r.m_Ymax - r.m_Ymin;
  if (w < 1 || h < 1) return 0;
  const std::size_t padSize = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  pad = MakeAnalysisBuffer<unsigned char>(padSize);
  if (!pad) return -1;
  // The order matters: the pad starts white, the region's segments are marked, marked pixels that
  // are black in the threshold map turn black, and the smear comes last so that the pixels it adds
  // are not tested for black.
  std::memset(pad.get(), a.m_white_label, padSize);
  a.ZudevoduvWriteToScratchpadFromScanLineSegments(pad.get(), r.m_Pyrange, r.m_Xcoordinates, w, h, r.m_Xmin,
                                                   r.m_Ymin, a.m_mark_label);
  if (a.m_threshold_map != nullptr)
    a.ZudevoduvWriteBlackPixelsToOffsetScratchpad(pad.get(), w, h, r.m_Xmin, r.m_Ymin, a.m_mark_label,
                                                  a.m_black_label, a.m_threshold_map);
  a.ZudevoduvConvexSmearScratchpad(pad.get(), w, h, a.m_mark_label, 0, w, 0, h);
  return 0;
}

int BuildProjectionLines(ZudevoduvAnalysis& a, const RegionPolygon& r, const unsigned char* pad, bool portrait,
                         AnalysisBuffer<ZUDEVODUV_PROJ>& lines, int& n) {
  lines.reset();
  n = 0;
  const int w = r.m_Xmax - r.m_Xmin;
  const int h = r.m_Ymax - r.m_Ymin;
  if (pad == nullptr || w < 1 || h < 1 || r.m_Xvertices == nullptr || r.m_Yvertices == nullptr) return 0;
  const double t = std::tan(a.m_Skew);
  double cmin = 0.0;
  double cmax = 0.0;
  for (int v = 0; v < r.m_Nvertices; ++v) {
    const double x = r.m_Xvertices[v];
    const double y = r.m_Yvertices[v];
    // This value is constant along a skewed row (portrait) or column (landscape), so its extremes
    // over the outline bound the lines needed.
    const double c = portrait ? y - t * x : x + t * y;
    if (v == 0 || c < cmin) cmin = c;
    if (v == 0 || c > cmax) cmax = c;
  }
  const int count = a.ZudevoduvRoundedValue(cmax) - a.ZudevoduvRoundedValue(cmin);
  if (count <= 0) return 0;
  lines = MakeAnalysisBuffer<ZUDEVODUV_PROJ>(static_cast<std::size_t>(count));
  if (!lines) return -1;
  std::memset(lines.get(), 0, static_cast<std::size_t>(count) * sizeof(ZUDEVODUV_PROJ));
  // Counts the entry of one pad pixel into its line.
  auto add = [&](ZUDEVODUV_PROJ& line, unsigned char entry) {
    if (entry == a.m_white_label) return;
    ++line.npixels;
    if (entry == a.m_black_label) ++line.nblackpixels;
  };
  if (portrait) {
    double running = t * (r.m_Xmin + 0.5) + (cmin - r.m_Ymin) + 0.5;
    for (int x = 0; x < w; ++x, running += t) {
      const int first = static_cast<int>(running);
      // The skewed band of lines can start above the pad or end below it, so the rows are clipped
      // while the line index still counts from the unclipped start.
      const int from = std::max(first, 0);
      const int to = std::min(first + count, h);
      for (int row = from; row < to; ++row) add(lines[row - first], pad[static_cast<std::size_t>(row) * w + x]);
    }
  } else {
    // As in portrait with the axes exchanged; the sign of t flips because the column of a line is
    // cmin - t * y.
    double running = (cmin - r.m_Xmin) + 0.5 - t * (r.m_Ymin + 0.5);
    for (int y = 0; y < h; ++y, running -= t) {
      const int first = static_cast<int>(running);
      const int from = std::max(first, 0);
      const int to = std::min(first + count, w);
      for (int column = from; column < to; ++column)
        add(lines[column - first], pad[static_cast<std::size_t>(y) * w + column]);
    }
  }
  // Lines without region pixels keep the share 0 from the memset, which avoids a division by zero.
  for (int k = 0; k < count; ++k)
    if (lines[k].npixels > 0) lines[k].pctblackpixels = static_cast<double>(lines[k].nblackpixels) / lines[k].npixels;
  n = count;
  return 0;
}

}  // namespace layout
