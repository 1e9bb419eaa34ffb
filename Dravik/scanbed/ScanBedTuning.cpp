// Tuning of the region clustering around one region of an analysis. In the
// re-analysis mode the region's box is cut out of the bed and analysed from
// scratch by a nested analysis; the regions it finds come back as children
// of the region, which is hidden. The clicked-region mode merges a region a
// user picked with its neighbours.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "Dravik/mapkit/AnalysisLists.h"
#include "Dravik/mapkit/AnalysisObjects.h"
#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

int ScanBedAnalysis::AnalysisTuneRegionClustering(unsigned int mask, bool& done, bool& proceed, int index,
                                                  bool clickedRegion, bool /*unused*/) {
  done = false;
  regionTypeMask = mask;
  if (grayPlane == nullptr) return status = 0;
  // Re-analysis needs the segmentation, the clicked-region mode the
  // classification too.
  if (analysisLevel <= (clickedRegion ? 2 : 1)) proceed = false;
  if (!proceed || regions == nullptr || regionCount < 1 || index < 0 || index >= regionCount) {
    done = true;
    return status = 0;
  }
  const ScanBedRegion& r = *regions[index];
  if (r.xMax <= r.xMin || r.yMax <= r.yMin) return status = 0;
  return clickedRegion ? MergeClickedRegionWithNeighbours(index, done) : ReanalyseRegionInNestedAnalysis(index, done);
}

// ---- Re-analysis mode -------------------------------------------------------

namespace {

struct NestedDeleter {
  void operator()(ScanBedAnalysis* nested) const { AnalysisDestroy(nested); }
};
using NestedAnalysis = std::unique_ptr<ScanBedAnalysis, NestedDeleter>;

// The full-height row arrays of the regions being appended, all had before
// any region moves; those not taken over are released.
struct AppendedRowEnds {
  int32_t** rows = nullptr;
  int count = 0;
  AppendedRowEnds() = default;
  AppendedRowEnds(const AppendedRowEnds&) = delete;
  AppendedRowEnds& operator=(const AppendedRowEnds&) = delete;
  ~AppendedRowEnds() {
    if (rows == nullptr) return;
    for (int k = 0; k < count; ++k) AnalysisFree(rows[k]);
    AnalysisFree(rows);
  }
  // One array of `height` entries for every region of `nested` that has
  // segments. -1 when memory runs out.
  int Allocate(const ScanBedAnalysis& nested, int height) {
    count = nested.regionCount;
    rows = ::AnalysisNew<int32_t*>(static_cast<std::size_t>(std::max(count, 1)));
    if (rows == nullptr) return -1;
    std::fill(rows, rows + count, nullptr);
    for (int k = 0; k < count; ++k) {
      if (nested.regions[k]->scanLineRowEnds == nullptr) continue;
      rows[k] = ::AnalysisNew<int32_t>(static_cast<std::size_t>(std::max(height, 1)));
      if (rows[k] == nullptr) return -1;
    }
    return 0;
  }
};

// Moves a region found in the window at (x0, y0), y1 - y0 rows high, into
// bed coordinates: its outline, box and x values shifted, its row array
// (given, `height` rows) rebuilt for the bed: nothing above the window, the
// nested rows inside it, the last of them below.
void MoveIntoBed(ScanBedRegion& r, int x0, int y0, int y1, int32_t* rowEnds, int height) {
  if (r.xVertices != nullptr && r.yVertices != nullptr)
    for (int k = 0; k < r.vertexCount; ++k) r.xVertices[k] += x0, r.yVertices[k] += y0;
  if (r.scanLineXValues != nullptr)
    for (int k = 0; k < r.scanLineXCount; ++k) r.scanLineXValues[k] += x0;
  r.xMin += x0, r.xMax += x0, r.yMin += y0, r.yMax += y0;
  if (rowEnds == nullptr) return;
  const int32_t* nested = r.scanLineRowEnds;
  for (int row = 0; row < height; ++row) rowEnds[row] = row < y0 ? 0 : nested[std::min(row, y1 - 1) - y0];
  AnalysisFree(r.scanLineRowEnds);
  r.scanLineRowEnds = rowEnds;
}

}  // namespace

int ScanBedAnalysis::ReanalyseRegionInNestedAnalysis(int index, bool& done) {
  ScanBedRegion& region = *regions[index];
  // A region analysed before shows its children again instead.
  if (analysisLevel > 2) {
    bool shown = false;
    for (int j = 0; j < regionCount; ++j) {
      ScanBedRegion& child = *regions[j];
      if (j == index || child.hidden != 1) continue;
      if (child.parentRegionIndex != index && child.outerRegionIndex != index) continue;
      child.hidden = 0;
      region.hidden = 1;
      shown = true;
    }
    if (shown) {
      done = true;
      return status = 0;
    }
  }
  const int x0 = std::max(region.xMin, 0), x1 = std::min(region.xMax, columns);
  const int y0 = std::max(region.yMin, 0), y1 = std::min(region.yMax, rows);
  if (x0 >= x1 || y0 >= y1) {
    done = true;
    return status = 0;
  }

  NestedAnalysis nested(AnalysisCreate<ScanBedAnalysis>());
  if (nested == nullptr) return status = -1;
  ScanBedAnalysis& N = *nested;
  N.regionTypeMask = regionTypeMask;
  N.retuningRegionClustering = retuningRegionClustering;
  // Progress goes out only from an analysis of its own (not while
  // Composites re-analyses) and only to an installed callback; true when
  // the caller asked for a cancel.
  auto cancelledAt = [&](float percent) {
    if (retuningRegionClustering != 0) return false;
    progressPercent = percent;
    if (progressCallback == nullptr) return false;
    progressCallback(percent, &cancelRequested);
    return cancelRequested == 1;
  };
  // One phase of the nested analysis: its result, the phase it reaches and
  // the progress after it. 1 when the call ends here (done for a cancel).
  auto phase = [&](int result, int level, float percent) {
    if ((status = result) == -1) return 1;
    N.analysisLevel = level;
    if (!cancelledAt(percent)) return 0;
    done = true;
    status = 0;
    return 1;
  };
  if (cancelledAt(5.0f)) return done = true, status = 0;
  if ((status = N.InternalizeScannerData(&region, this)) == -1) return -1;
  // A box the bed does not hold whole is refused: nothing to analyse.
  if (N.grayPlane == nullptr) return done = true, status = 0;
  if (cancelledAt(20.0f)) return done = true, status = 0;
  if (phase(N.Generate_Analysis_Mappings(), 1, 30.0f) == 1) return status;
  if (phase(N.PerformSegmentation(), 2, 65.0f) == 1) return status;
  if (phase(N.PerformClassification(), 3, 90.0f) == 1) return status;
  if (phase(N.Regionalization(), 4, 97.5f) == 1) return status;
  if (N.regions == nullptr || N.regionCount < 1) return done = true, status = 0;

  // The nested regions join the list behind the present ones; every array
  // is had first, so that a failure leaves the list as it was.
  const int n = regionCount, m = N.regionCount;
  AppendedRowEnds rowEnds;
  if (rowEnds.Allocate(N, rows) == -1) return status = -1;
  ScanBedRegion** list = ::AnalysisNew<ScanBedRegion*>(static_cast<std::size_t>(n) + static_cast<std::size_t>(m));
  if (list == nullptr) return status = -1;
  std::copy(regions, regions + n, list);
  for (int k = 0; k < m; ++k) {
    ScanBedRegion& child = *N.regions[k];
    MoveIntoBed(child, x0, y0, y1, rowEnds.rows[k], rows);
    rowEnds.rows[k] = nullptr;
    // Children lie on the region and are enclosed by it.
    child.parentRegionIndex = child.enclosingRegionIndex = child.outerRegionIndex = index;
    child.isEnclosed = 1;
    list[n + k] = N.regions[k];
    N.regions[k] = nullptr;
  }
  N.regionCount = 0;
  AnalysisFree(regions);
  regions = list;
  regionCount = n + m;

  region.hidden = 1;
  for (int j = n; j < regionCount;) {
    const ScanBedRegion& child = *regions[j];
    if (PolygonMayFullyOverlapPolygon(child.xVertices, child.yVertices, child.vertexCount, region.xVertices,
                                      region.yVertices, region.vertexCount) == 0)
      status = ScanBedRegion::Remove(regions, j, regionCount);
    else
      ++j;
  }
  if (regionCount == n && analysisLevel >= 2) region.hidden = 0;
  done = true;
  return status = 0;
}

// The clicked-region mode, MergeClickedRegionWithNeighbours, is in
// ScanBedClickedRegion.cpp.
