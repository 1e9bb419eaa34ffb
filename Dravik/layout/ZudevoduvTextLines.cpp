// After the clusters are single regions: their text lines measured again,
// the page orientation decided from the regions' lines, and the regions of
// exactly one text line chained with their neighbours along that line, each
// chain made one region.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "Dravik/layout/ClusterTable.h"
#include "Dravik/layout/TextProjections.h"
#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

// Measures the lines of single regions again, votes on the page orientation and joins one-line
// regions that lie along the same text line. The steps depend on each other through the regions:
// the counts stored by the first method feed the vote, and the vote's m_orientation decides which
// count and which axis the chaining uses. Run them in that order, or the chaining works with old
// figures. Failures come back as -1 with m_status set.
int ZudevoduvAnalysis::ZudevoduvRedetermineTextStatistics(int region, bool portrait, bool landscape) {
  if (region < 0 || region >= m_number_of_polygon_regions || m_polygon_regions == nullptr) return 0;
  RegionPolygon& r = *m_polygon_regions[region];
  if (r.m_Nvertices < 1 || r.m_Xvertices == nullptr || r.m_Yvertices == nullptr) return 0;
  // Both directions are cleared, including one that is not asked for, so that one reads as zero
  // lines afterwards.
  r.m_Nportraitlines = r.m_Meanportraitline = r.m_Nlandscapelines = r.m_Meanlandscapeline = 0;
  if (r.m_Xmax - r.m_Xmin < 1 || r.m_Ymax - r.m_Ymin < 1) return 0;
  AnalysisBuffer<unsigned char> pad;
  if (layout::BuildTextScratchpad(*this, r, pad) != 0) return m_status = -1;
  // The peak count and rounded mean peak width of each direction asked for;
  // no peaks are joined and the modality stays as it is.
  for (int direction = 0; direction < 2; ++direction) {
    const bool isPortrait = direction == 0;
    if (!(isPortrait ? portrait : landscape)) continue;
    AnalysisBuffer<ZUDEVODUV_PROJ> lines;
    int n = 0;
    if (layout::BuildProjectionLines(*this, r, pad.get(), isPortrait, lines, n) != 0) return m_status = -1;
    if (n < 1) continue;
    int peaks = 0, widest = 0, narrowest = 0;
    double mean = 0.0, endMean = 0.0;
    m_status = ZudevoduvGeneratePeaksAndPeakStatisticsForProjectionArray(lines.get(), n, peaks, widest, narrowest,
                                                                         mean, endMean, true);
    if (m_status == -1) return -1;
    (isPortrait ? r.m_Nportraitlines : r.m_Nlandscapelines) = peaks;
    (isPortrait ? r.m_Meanportraitline : r.m_Meanlandscapeline) = ZudevoduvRoundedValue(mean);
  }
  return 0;
}

// Each region votes for the direction with more lines, with its size and with its line count; a
// tie votes for neither. Landscape must win both sums. With 9000 against 5000 pixels but 4 lines
// against 6, the page stays at 0.
int ZudevoduvAnalysis::ZudevoduvDetermineOverallOrientation() {
  double portraitSize = 0.0, landscapeSize = 0.0;
  std::int64_t portraitLines = 0, landscapeLines = 0;
  for (int i = 0; i < m_number_of_polygon_regions && m_polygon_regions != nullptr; ++i) {
    const RegionPolygon& r = *m_polygon_regions[i];
    if (r.m_Solidflag || r.m_Regionmodality != 0) continue;
    if (r.m_Nportraitlines > r.m_Nlandscapelines) {
      portraitSize += r.m_Sizeinpixels;
      portraitLines += r.m_Nportraitlines;
    } else if (r.m_Nportraitlines < r.m_Nlandscapelines) {
      landscapeSize += r.m_Sizeinpixels;
      landscapeLines += r.m_Nlandscapelines;
    }
  }
  m_orientation = portraitSize < landscapeSize && portraitLines < landscapeLines ? 90 : 0;
  return 0;
}

// Each one-line region starts as a chain of its own, and chains that meet are merged until a pass
// joins nothing more. Regions outside the chains go through unchanged in the index, marked -1.
// Returns 0 when there is nothing to chain.
int ZudevoduvAnalysis::ZudevoduvAssignSingleLineTextToClusters() {
  const int n = m_number_of_polygon_regions;
  if (n < 1 || m_polygon_regions == nullptr) return 0;
  layout::BoxArrays boxes;
  if (boxes.Allocate(n) != 0) return m_status = -1;
  m_status = layout::BuildRegionBoxes(*this, n, boxes.left.get(), boxes.right.get(), boxes.top.get(),
                                      boxes.bottom.get());
  if (m_status == -1) return -1;

  const bool landscape = m_orientation != 0;
  // Only the count in the page's reading direction matters, so m_orientation has to be decided
  // before this.
  auto singleLine = [landscape](const RegionPolygon& r) {
    return !r.m_Solidflag && r.m_Regionmodality == 0 && (landscape ? r.m_Nlandscapelines : r.m_Nportraitlines) == 1;
  };
  int chains = 0;
  for (int i = 0; i < n; ++i) chains += singleLine(*m_polygon_regions[i]) ? 1 : 0;
  // Leaves before the chain arrays are allocated, so their size is at least 1.
  if (chains == 0) return 0;

  const std::size_t size = static_cast<std::size_t>(chains);
  AnalysisBuffer<int> chainIndex = MakeAnalysisBuffer<int>(static_cast<std::size_t>(n));
  AnalysisBuffer<int> portraitLine = MakeAnalysisBuffer<int>(size);
  AnalysisBuffer<int> landscapeLine = MakeAnalysisBuffer<int>(size);
  layout::BoxArrays chainBoxes;
  if (!chainIndex || !portraitLine || !landscapeLine || chainBoxes.Allocate(chains) != 0) return m_status = -1;
  int* cl = chainBoxes.left.get();
  int* cr = chainBoxes.right.get();
  int* ct = chainBoxes.top.get();
  int* cb = chainBoxes.bottom.get();
  int k = 0;
  for (int i = 0; i < n; ++i) {
    // Stays -1 for a region that is not a single line, which tells it apart from chain 0.
    chainIndex[i] = -1;
    const RegionPolygon& r = *m_polygon_regions[i];
    if (!singleLine(r)) continue;
    chainIndex[i] = k;
    portraitLine[k] = r.m_Meanportraitline;
    landscapeLine[k] = r.m_Meanlandscapeline;
    cl[k] = r.m_Xmin, cr[k] = r.m_Xmax, ct[k] = r.m_Ymin, cb[k] = r.m_Ymax;
    ++k;
  }

  // Points into one of the arrays that table also holds, so line widths changed by a merge are
  // seen by the next comparison.
  int* line = landscape ? landscapeLine.get() : portraitLine.get();
  layout::ClusterArrays table{cl, cr, ct, cb, portraitLine.get(), landscapeLine.get()};
  for (int a = 0; a < k; ++a) {
    // Set once from the width of the starting chain and kept while the chain grows. A width of 40
    // gives a reach of 28.
    const int reach = ZudevoduvRoundedValue(0.7 * line[a]);
    bool merged = true;
    // The probe is worked out once per pass, so a merge lengthens it only in the next pass. That
    // is why passes repeat until one joins nothing.
    while (merged) {
      merged = false;
      // The probe: the middle row (column) of a's box, reaching `reach`
      // beyond both of its ends.
      const int middle = landscape ? (cl[a] + cr[a] + 1) / 2 : (ct[a] + cb[a] + 1) / 2;
      // For a portrait box with columns 100 to 200 and rows 50 to 90 and a reach of 28, the probe
      // is row 70 from column 72 to 228.
      const int from = (landscape ? ct[a] : cl[a]) - reach;
      const int to = (landscape ? cb[a] : cr[a]) + reach;
      for (int b = 0; b < k;) {
        // Touching counts as meeting: with that probe, a chain starting at column 228 and covering
        // row 70 is still reached.
        const bool meets = b != a && (landscape ? ct[b] <= to && cb[b] >= from && cl[b] <= middle && middle <= cr[b]
                                                : cl[b] <= to && cr[b] >= from && ct[b] <= middle && middle <= cb[b]);
        // Past a chain of another line width only once this pass has
        // joined one.
        if (!meets || (!layout::MeanLinesMatch(line[a], line[b]) && !merged)) {
          ++b;
          continue;
        }
        // The merged chain may sit at another index, so a takes the one returned. b is not
        // advanced, so that whatever chain now stands at b is tested too.
        a = layout::MergeClusters(table, k, a, b, chainIndex.get(), n);
        merged = true;
      }
    }
  }

  // Uses the boxes of all regions built at the start, together with k, the number of chains after
  // merging.
  m_status = ZudevoduvFormSingleRegionsFromClusters(n, chainIndex.get(), k, boxes.left.get(), boxes.right.get(),
                                                    boxes.top.get(), boxes.bottom.get());
  return m_status == -1 ? -1 : 0;
}
