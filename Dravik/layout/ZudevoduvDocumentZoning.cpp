// The document zoning: thresholding, solids, skew, non-solids, clustering,
// text, photos, drawings, junk, tables and the regionalization, in that
// order. Each phase's result is kept in m_status; only a memory failure
// ends the run early, and what was built by then stays with the object.
#include "Dravik/layout/ZudevoduvAnalysis.h"

int ZudevoduvAnalysis::ZudevoduvPerformAnalysis() {
  const int resolution = (m_x_resolution + m_y_resolution + 1) / 2;
  // Nothing internalised (16-bit input stores nothing) leaves no pixels.
  if (resolution < 1 || m_gray == nullptr || m_width < 1 || m_height < 1) return -3;
  m_resolution = resolution;
  m_solids_mode = 0;
  using Phase = int (ZudevoduvAnalysis::*)();
  static constexpr Phase kPhases[] = {
      &ZudevoduvAnalysis::ZudevoduvThreshold,          &ZudevoduvAnalysis::ZudevoduvFindSolids,
      &ZudevoduvAnalysis::ZudevoduvSkewDetect,         &ZudevoduvAnalysis::ZudevoduvFindNonsolids,
      &ZudevoduvAnalysis::ZudevoduvPerformClustering,  &ZudevoduvAnalysis::ZudevoduvFindText,
      &ZudevoduvAnalysis::ZudevoduvFindPhoto,          &ZudevoduvAnalysis::ZudevoduvFindDrawing,
      &ZudevoduvAnalysis::ZudevoduvFindJunk,           &ZudevoduvAnalysis::ZudevoduvFindTable,
      &ZudevoduvAnalysis::ZudevoduvPerformRegionalization,
  };
  for (Phase phase : kPhases) {
    m_status = (this->*phase)();
    if (m_status == -1) return -1;
  }
  return 0;
}
