// The drawing verdict of the non-solid regions handed to drawing handling,
// and the regions that are noise rather than content: specks too small or
// too faint to matter, thin strips and shadows along the image border, and
// narrow bars at the outside of the page.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

namespace {

// Calls visit(y, xstart, xend) for every segment pair of rows 0 ... height
// - 1; null arrays are an empty region.
template <typename Visit>
void ForEachRowSegment(const int* pyrange, const int* xcoordinates, int height, Visit visit) {
  // Both arrays are tested before the first read, so callers can pass a region's pointers on
  // without a test of their own. A height of zero or less makes no visit either.
  if (pyrange == nullptr || xcoordinates == nullptr) return;
  for (int y = 0; y < height; ++y) {
    // Each pyrange entry is the running end of its row in xcoordinates, and a row begins where the
    // one before it ended. With pyrange {2, 6}, row 0 owns entries 0 and 1, a single segment, and
    // row 1 owns entries 2 to 5, two segments.
    const int begin = y == 0 ? 0 : pyrange[y - 1];
    // The k + 1 bound drops an unpaired last entry instead of reading a partner that belongs to
    // the next row.
    for (int k = begin; k + 1 < pyrange[y]; k += 2) visit(y, xcoordinates[k], xcoordinates[k + 1]);
  }
}

// All five scores are replaced at once, so no stale one survives from an earlier step. The
// parameters share one type, so a swapped pair still compiles: the order is photo, drawing, junk,
// text, table.
void SetProbabilities(RegionPolygon& r, double photo, double drawing, double junk, double text, double table) {
  r.m_Photoprobability = photo;
  r.m_Drawingprobability = drawing;
  r.m_Junkprobability = junk;
  r.m_Textprobability = text;
  r.m_Tableprobability = table;
}

// 0.4 + 0.1 × numerator / divisor, or `fallback` when the divisor is at or
// below `floor`.
double JunkValue(double numerator, double divisor, double floor = 0.0, double fallback = 0.4) {
  // The result has no upper bound and grows as the divisor shrinks: 144 over 72 gives 0.6, 144
  // over 1 gives 14.8. With a positive numerator it never falls below 0.4.
  return divisor > floor ? 0.4 + 0.1 * numerator / divisor : fallback;
}

}  // namespace

int ZudevoduvAnalysis::ZudevoduvFindDrawing() {
  for (int i = 0; m_polygon_regions != nullptr && i < m_number_of_polygon_regions; ++i) {
    RegionPolygon* r = m_polygon_regions[i];
    // Solid regions and those of modality 0 keep the scores they came with.
    if (r == nullptr || r->m_Solidflag || r->m_Regionmodality == 0) continue;
    // These are scores to be compared, not shares of one: three portrait lines give a drawing
    // score of 1.3 against 0.1 for the rest. ZudevoduvFindJunk later compares them to choose its
    // border rules.
    SetProbabilities(*r, 0.1, 1.0 + 0.1 * r->m_Nportraitlines, 0.1, 0.1, 0.1);
  }
  return 0;
}

// Adds up how far each covered pixel lies below m_gray_threshold, so both the area and the
// darkness of a region count. With a threshold of 128, the pixels 100, 120 and 200 add 28, 8 and
// 0, a power of 36.
int ZudevoduvAnalysis::ZudevoduvDeterminePowerWithinScanLineSegments(unsigned char* gray, int width, int height,
                                                                     int* pyrange, int* xcoordinates, double& power) {
  power = 0.0;
  if (gray == nullptr || width < 1) return 0;
  const int threshold = m_gray_threshold;
  std::int64_t sum = 0;
  ForEachRowSegment(pyrange, xcoordinates, height, [&](int y, int x0, int x1) {
    const unsigned char* row = gray + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    // Segments are half-open, and clipping them to the row keeps a segment that runs past the
    // image from reading outside it.
    for (int x = std::max(x0, 0); x < std::min(x1, width); ++x)
      if (row[x] < threshold) sum += threshold - row[x];
  });
  power = static_cast<double>(sum);
  return 0;
}

// Averages, over the pixels of the region, the distance to the nearest image border, and counts
// the pixels on that border. Segments wholly in one half of the width are summed in closed form,
// the others pixel by pixel.
int ZudevoduvAnalysis::ZudevoduvComputeScanLineSegmentsDistanceFromEdgeStatistics(int* pyrange, int* xcoordinates,
                                                                                  double& meanDistance,
                                                                                  int& edgeCount) {
  const int W = m_width, H = m_height, half = m_width / 2;
  double sum = 0.0;
  std::int64_t pixels = 0, edges = 0;
  ForEachRowSegment(pyrange, xcoordinates, H, [&](int y, int x0, int x1) {
    x0 = std::max(x0, 0);
    x1 = std::min(x1, W);
    const int n = x1 - x0;
    // This leaves the lambda for one segment only; the walk goes on with the next.
    if (n <= 0) return;
    const double dy = std::min(y, H - 1 - y);
    // The closed forms count (x0 + x1) / 2 and (r0 + r1) / 2 a pixel, half
    // a pixel off the exact means, as the thresholds were set with.
    if (x1 <= half) {
      // In the left half a pixel's distance is the smaller of x and dy, so a segment may change
      // rule at x = dy. For x0 = 2, x1 = 6, dy = 4 the middle case adds 2 + 3 for the first two
      // pixels and 4 + 4 for the rest, 13 in all.
      if (x1 <= dy)
        sum += (x0 + x1) / 2.0 * n;
      else if (x0 < dy && dy < x1)
        sum += (x0 + dy - 1) / 2.0 * (dy - x0) + dy * (x1 - dy);
      else
        sum += dy * n;
    } else if (x0 > half) {
      // Mirrored distances to the right border: r0 belongs to the first pixel, r1 to the position
      // just past the last one, so r1 is the smaller.
      const double r0 = W - x0 - 1, r1 = W - x1 - 1;
      if (dy >= r0)
        sum += (r0 + r1) / 2.0 * n;
      else if (r1 < dy && dy < r0)
        sum += (dy + r1 - 1) / 2.0 * (dy - r1) + dy * (n - (dy - r1));
      else
        sum += dy * n;
    } else {
      // Across the middle the nearer side border can change within the segment, so no single
      // closed form fits.
      for (int x = x0; x < x1; ++x) sum += std::min({static_cast<double>(x), static_cast<double>(W - 1 - x), dy});
    }
    pixels += n;
    // On the top and bottom rows every pixel touches the border; on other rows only the first and
    // last column can.
    if (dy == 0)
      edges += n;
    else
      edges += (x0 == 0 ? 1 : 0) + (x1 == W ? 1 : 0);
  });
  // A region without pixels gets a mean of 0, which callers see as lying on the border.
  meanDistance = pixels > 0 ? sum / static_cast<double>(pixels) : 0.0;
  edgeCount = static_cast<int>(std::min<std::int64_t>(edges, INT32_MAX));
  return 0;
}

int ZudevoduvAnalysis::ZudevoduvDetermineNonblackNonpeakFromScanLineSegments(int* /*pyrange*/,
                                                                             int* /*xcoordinates*/,
                                                                             unsigned char* /*gray*/, int& count,
                                                                             double& fraction) {
  count = 0;
  fraction = 0.0;
  return 0;
}

// Tests each region for size, then faintness, then its position at the border, and last judges the
// bars against what is left. The order matters: a region marked in J skips the later tests and no
// longer counts as content for the bars.
int ZudevoduvAnalysis::ZudevoduvFindJunk() {
  const int count = m_number_of_polygon_regions;
  if (m_polygon_regions == nullptr || count <= 0) return 0;
  AnalysisBuffer<int> junkMarks = MakeAnalysisBuffer<int>(static_cast<std::size_t>(count));
  AnalysisBuffer<int> barMarks = MakeAnalysisBuffer<int>(static_cast<std::size_t>(count));
  if (!junkMarks || !barMarks) return m_status = -1;
  int* J = junkMarks.get();
  int* M = barMarks.get();
  std::memset(J, 0, static_cast<std::size_t>(count) * sizeof(int));
  std::memset(M, 0, static_cast<std::size_t>(count) * sizeof(int));

  const double R = m_resolution;
  // The limits scale with the square of the resolution. At 300 they come to 144, 18000 and 90000
  // pixels, and the lower bound of 1 keeps them usable at very low resolutions.
  const int speck = std::max(ZudevoduvRoundedValue(R * R * 0.0016), 1);
  const int small = std::max(ZudevoduvRoundedValue(R * R * 0.2), 1);
  const int inch = std::max(ZudevoduvRoundedValue(R * R), 1);
  const int borderDistance = ZudevoduvRoundedValue(R * 0.1);
  const double stripWidth = R * 0.05;

  // Score and mark are set together because the later steps trust J alone. Junk values start at
  // 0.4, above the 0.3 given to drawing and text.
  auto junk = [&](int i, double value) {
    SetProbabilities(*m_polygon_regions[i], 0.0, 0.3, value, 0.3, 0.1);
    J[i] = 1;
  };

  for (int i = 0; i < count; ++i) {
    RegionPolygon* r = m_polygon_regions[i];
    if (r == nullptr) continue;
    const int size = r->m_Sizeinpixels;

    if (size < speck) junk(i, JunkValue(speck, size));

    // Only small regions with at most one line in either direction are tested for faintness, so a
    // small block of several lines is not lost here.
    if (J[i] == 0 && size < small && r->m_Nportraitlines <= 1 && r->m_Nlandscapelines <= 1) {
      int black = 0;
      m_status = ZudevoduvCalculateNBlackPixelsWithinScanLineSegments(m_threshold_map, m_width, m_height, r->m_Pyrange,
                                                                      r->m_Xcoordinates, black);
      if (m_status == -1) return -1;
      // The size is at least speck at this point, so this value lies between 0.4 and 0.5.
      if (black < speck) {
        junk(i, JunkValue(speck, size));
      } else {
        double power = 0.0;
        m_status = ZudevoduvDeterminePowerWithinScanLineSegments(m_gray, m_width, m_height, r->m_Pyrange,
                                                                 r->m_Xcoordinates, power);
        if (m_status == -1) return -1;
        // The power is divided by 128 to make it comparable with a pixel count: 12800 becomes 100.
        // A result of 0 takes the fallback, the same value that 1 would give.
        const int p = ZudevoduvRoundedValue(power * 0.0078125);
        if (p <= speck) junk(i, JunkValue(speck, p, 0.0, 0.4 + 0.1 * speck));
      }
    }

    // The upper bounds are exclusive, so a region touches the far border when its maximum equals
    // the image dimension.
    const bool border = r->m_Xmin == 0 || r->m_Xmax == m_width || r->m_Ymin == 0 || r->m_Ymax == m_height;
    if (J[i] != 0 || !border) continue;
    const int P = (r->m_Xmax - r->m_Xmin) + (r->m_Ymax - r->m_Ymin);
    // Area over half the box perimeter approximates thickness. A solid strip of 1000 by 10 gives
    // 10000 / 1010, about 9.9, which is below the 15 allowed at a resolution of 300.
    const double T = P > 0 ? static_cast<double>(size) / P : 0.0;
    if (T <= stripWidth) {
      junk(i, JunkValue(stripWidth, T, 1e-6));
      continue;
    }
    double meanDistance = 0.0;
    int edgeCount = 0;
    m_status =
        ZudevoduvComputeScanLineSegmentsDistanceFromEdgeStatistics(r->m_Pyrange, r->m_Xcoordinates, meanDistance,
                                                                   edgeCount);
    if (m_status == -1) return -1;
    const double drawing = r->m_Drawingprobability;
    const bool drawingLike =
        drawing > r->m_Photoprobability && drawing > r->m_Textprobability && drawing > r->m_Tableprobability;
    if (drawingLike) {
      // This is area over the squared half perimeter: 0.25 for a solid square, about 0.08 for a
      // solid 10 by 1 strip. P is not zero here, since that would have given T = 0 and left
      // through the strip test.
      const double compactness = T / P;
      if (size < inch) {
        if (P / 8 <= edgeCount || meanDistance <= borderDistance) {
          junk(i, JunkValue(inch, size));
          // The second call keeps the junk score just written and changes the others, so it has to
          // follow junk().
          SetProbabilities(*r, 0.2, 0.3, r->m_Junkprobability, 0.1, 0.1);
        }
      } else if (P / 2 <= edgeCount || compactness <= 0.1 || meanDistance <= borderDistance) {
        int nonblack = 0;
        double fraction = 0.0;
        m_status = ZudevoduvDetermineNonblackNonpeakFromScanLineSegments(r->m_Pyrange, r->m_Xcoordinates, m_gray,
                                                                         nonblack, fraction);
        if (m_status == -1) return -1;
        if (nonblack < inch && fraction < 0.05) {
          junk(i, JunkValue(0.05, fraction, 1e-6));
          SetProbabilities(*r, 0.2, 0.3, r->m_Junkprobability, 0.1, 0.1);
        }
      }
    } else if (meanDistance <= borderDistance) {
      // The closer to the border, the higher the score: a limit of 30 and a mean of 10 give 0.7. A
      // mean of 0 takes the fallback of 0.4.
      junk(i, JunkValue(borderDistance, meanDistance, 1e-6));
      SetProbabilities(*r, 0.3, 0.2, r->m_Junkprobability, 0.1, 0.1);
    }
  }

  // Bars: the modality-1 regions that no remaining content lies beyond.
  for (int i = 0; i < count; ++i)
    if (m_polygon_regions[i] != nullptr && J[i] == 0 && m_polygon_regions[i]->m_Regionmodality == 1) M[i] = 1;
  for (int i = 0; i < count; ++i) {
    // All bars are marked before any is judged, so one bar never shelters another and the outcome
    // does not depend on region order.
    if (M[i] == 0) continue;
    const RegionPolygon& bar = *m_polygon_regions[i];
    // A bar as wide as it is high is judged vertically.
    const bool tall = bar.m_Xmax - bar.m_Xmin < bar.m_Ymax - bar.m_Ymin;
    bool before = false, after = false;
    for (int j = 0; j < count; ++j) {
      const RegionPolygon* other = m_polygon_regions[j];
      if (other == nullptr || J[j] != 0 || M[j] != 0) continue;
      if (tall) {
        // Only the extent along the one axis is compared, so content at another height still
        // counts. For a bar at 900 to 905 and content at 100 to 800, before holds and after does
        // not, and the bar becomes junk.
        before = before || other->m_Xmin <= bar.m_Xmin;
        after = after || other->m_Xmax >= bar.m_Xmax;
      } else {
        before = before || other->m_Ymin <= bar.m_Ymin;
        after = after || other->m_Ymax >= bar.m_Ymax;
      }
    }
    // Content must reach at least as far as the bar on both sides to save it. When no content is
    // left, every bar goes.
    if (!before || !after) junk(i, 0.4);
  }
  return 0;
}
