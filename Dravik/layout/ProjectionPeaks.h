// The peak search over a projection profile that the text statistics and
// the table test share: the black shares smoothed with a half-width the
// profile itself chooses, the peaks walked over its legitimate range and
// their widths counted.
#pragma once

#include "Dravik/layout/ZudevoduvAnalysis.h"

namespace layout {

// Counts of the peaks at least 2 × `startFactor` lines wide.
struct PeakStatistics {
  int count = 0;
  int widest = 0;
  int narrowest = 0;
  double meanWidth = 0.0;
  double endWidth = 0.0;
};

// `startFactor` is the starting smoothing half-width (the callers cap it at
// 1) and `smoothingCap` the most the chosen half-width may be; in text mode the seed floor is 0.1 and the adaptive floor, half the
// highest smoothed share or the level the level search finds, is capped at
// `adaptiveCap`. `peaks` (n flags, may be null) is cleared and gets true
// on the lines of every counted peak. Returns 0, or -1 (m_status -1) when
// memory runs out.
int SearchProjectionPeaks(ZudevoduvAnalysis& a, ZUDEVODUV_PROJ* lines, int n, int startFactor, int smoothingCap,
                          bool textMode, double adaptiveCap, bool* peaks, PeakStatistics& stats);

}  // namespace layout
