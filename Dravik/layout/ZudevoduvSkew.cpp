// Phase 3 of the zoning: the page skew from the directions between the
// centroids of the small blocks, then the solids squared along it.
#include <cmath>
#include <cstddef>
#include <cstring>

#include "Dravik/layout/SkewHistogram.h"
#include "Dravik/layout/TracedRegions.h"
#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

namespace {

// Quarter-degree bins with zero skew in the middle: bins 0 to 360 cover -45 to +45 degrees, as 180
// / 4 = 45.
constexpr int kBins = 361;
constexpr int kZeroBin = 180;
constexpr int kMaximumBlocks = 500;
constexpr int kMinimumBlocks = 20;
constexpr double kQuarterDegreesPerRadian = 229.1831180523142;
constexpr double kRadiansPerQuarterDegree = 0.004363323129986111;
// 0.6 degree and a little: smaller skews are not worth correcting.
constexpr double kSkewFloor = 0.010472975511966666;

}  // namespace

int ZudevoduvAnalysis::ZudevoduvSkewDetect() {
  if (m_region_map == nullptr) {
    if (m_number_of_pixels < 1) return -1;
    m_region_map = AnalysisNew<unsigned char>(static_cast<std::size_t>(m_number_of_pixels));
    if (m_region_map == nullptr) return -1;
  }
  // The scrub below works on this copy, so the threshold map keeps its solids. The skew must be
  // found after the scrub and before the solids are squared, since that last step relies on it.
  if (m_threshold_map != nullptr)
    std::memcpy(m_region_map, m_threshold_map, static_cast<std::size_t>(m_number_of_pixels));
  else
    std::memset(m_region_map, m_white_label, static_cast<std::size_t>(m_number_of_pixels));
  m_status = ZudevoduvScrubSolidsFromRegionMap();
  if (m_status == -1) return -1;
  m_status = ZudevoduvFindSkewUsingNonsolidsOnly();
  if (m_status == -1) return -1;
  m_status = ZudevoduvRectangularizeSolidRegions();
  if (m_status == -1) return -1;
  return 0;
}

// Leaves the skew at 0 and still returns 0 when the page has too few blocks to judge by; -1 is
// kept for failures.
int ZudevoduvAnalysis::ZudevoduvFindSkewUsingNonsolidsOnly() {
  m_Skew = 0.0;
  if (m_width < 1 || m_height < 1 || m_region_map == nullptr) return 0;
  const std::size_t size = static_cast<std::size_t>(m_width) * m_height;
  AnalysisBuffer<unsigned char> work = MakeAnalysisBuffer<unsigned char>(size);
  if (work == nullptr) return -1;
  std::memcpy(work.get(), m_region_map, size);
  // The smear grows with the resolution: 300 gives 300 / 35 = 8.57, so 9 pixels. It is applied to
  // the copy, and m_region_map stays unsmeared.
  int smear = ZudevoduvRoundedValue(m_resolution / 35.0);
  if (smear < 0) smear = 0;
  if (smear > 0) ZudevoduvSmearMap(work.get(), m_width, m_height, smear, smear, m_black_label);

  int blocks = 0;
  const int counted = ZudevoduvCountMapRegions(work.get(), m_width, m_height, blocks);
  if (counted == -1) return -1;
  if (counted != 0 || blocks < kMinimumBlocks) return 0;
  // The pair loop below grows with the square of the count; 500 blocks already make 124750 pairs.
  if (blocks > kMaximumBlocks) blocks = kMaximumBlocks;

  AnalysisBuffer<double> cx = MakeAnalysisBuffer<double>(static_cast<std::size_t>(blocks));
  AnalysisBuffer<double> cy = MakeAnalysisBuffer<double>(static_cast<std::size_t>(blocks));
  if (cx == nullptr || cy == nullptr) return -1;
  int cursor = 0;
  for (int i = 0; i < blocks; ++i) {
    RegionPolygon block;
    if (layout::TraceNextBlock(*this, work.get(), m_width, m_height, cursor, block) != 0) return -1;
    ZudevoduvFindCentroidOfRegion(block.m_Pyrange, m_height, block.m_Xcoordinates, block.m_Ymin, block.m_Ymax, cx[i],
                                  cy[i]);
  }

  int histogram[kBins] = {};
  for (int i = 0; i < blocks; ++i) {
    for (int j = i + 1; j < blocks; ++j) {
      const double dx = cx[j] - cx[i];
      const double dy = cy[j] - cy[i];
      // Level and upright pairs both vote for zero skew. Coinciding centroids land here too, which
      // keeps 0 / 0 out of the division below.
      if (std::fabs(dx) < 1e-6 || std::fabs(dy) < 1e-6) {
        ++histogram[kZeroBin];
        continue;
      }
      // Dividing by the larger difference folds steep pairs onto the same scale as flat ones. For
      // (dx, dy) = (100, 5) the angle is atan(0.05) = 2.86 degrees, bin 180 + 11 = 191; the
      // perpendicular pair (-5, 100) gives the same bin.
      const double angle = std::fabs(dx) < std::fabs(dy) ? -std::atan(dx / dy) : std::atan(dy / dx);
      const int bin = ZudevoduvRoundedValue(angle * kQuarterDegreesPerRadian) + kZeroBin;
      if (bin >= 0 && bin < kBins) ++histogram[bin];
    }
  }
  int smoothed[kBins] = {};
  ZudevoduvPerformHistogramSmoothing(smoothed, histogram, kBins, 2);

  const double skew = layout::SkewFromSmoothedHistogram(smoothed, kBins, kZeroBin);
  m_Skew = skew * kRadiansPerQuarterDegree;
  // In bins the floor is about 2.4: a result of 2 (0.5 degree) becomes 0, while 3 (0.75 degree) is
  // kept.
  if (std::fabs(m_Skew) < kSkewFloor) m_Skew = 0.0;
  return 0;
}
