// Region shaping and combination for the crop analyses: the tilted box as a
// polygon region, the single photo result, the appose tests, the offset
// scratchpad and the union of two regions' segments.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "Dravik/mapkit/AnalysisLists.h"
#include "Dravik/mapkit/AnalysisObjects.h"
#include "Dravik/mapkit/PolygonGeometry.h"
#include "Dravik/mapkit/ScanLines.h"
#include "Dravik/mapkit/TouchingRegions.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

namespace {

// Below this skew (0.6 degree) the box stays upright.
constexpr double kTiltedBoxMinimumSkew = 0.010471975511966667;

}  // namespace

// The tilt comes from m_Skew; the last argument is ignored. Unusable dimensions, a null array or a
// negative index return 0 with no region touched, so 0 alone does not prove that an outline was
// stored.
int ZudevoduvAnalysis::ZudevoduvCreateSingleSkewedPolygonRegion(RegionPolygon* regions, int index, int x0, int x1,
                                                                int y0, int y1, double /*skew*/) {
  if (m_width < 1 || m_height < 1 || regions == nullptr || index < 0) return 0;
  RegionPolygon& r = regions[index];
  int xs[5] = {x0, x0, x1, x1, x0};
  int ys[5] = {y0, y1, y1, y0, y0};
  const double t = std::fabs(std::tan(m_Skew));
  // This also guards the division by 1 - t * t below, which would reach zero at a tangent of 1.
  const bool tilted = 1.0 - t * t >= 1e-6;
  if (tilted && std::fabs(m_Skew) >= kTiltedBoxMinimumSkew) {
    const double w = static_cast<double>(x1) - x0, h = static_cast<double>(y1) - y0;
    // The given box is taken as the bounding box of the tilted one. With a as the horizontal reach
    // of its long-axis side and b as the vertical reach of the other, w = a + t * b and h = t * a
    // + b, solved here for a. For w = 1000, h = 500 and t = 0.1, a is about 959.6, so d1 = 96 and
    // d2 = 40.
    const double a = (w - t * h) / (1.0 - t * t);
    const int d1 = ZudevoduvRoundedValue(t * a);
    const int d2 = ZudevoduvRoundedValue(w - a);
    // The sign of the skew picks which way the corners slide along the box edges. The fifth point
    // repeats the first and must move with it, or the outline would no longer close.
    if (m_Skew < 0) {
      ys[0] += d1;
      xs[1] += d2;
      ys[2] -= d1;
      xs[3] -= d2;
      ys[4] += d1;
    } else {
      // With the numbers above and a box from (0, 0) to (1000, 500), the corners become (40, 0),
      // (0, 404), (960, 500) and (1000, 96).
      xs[0] += d2;
      ys[1] -= d1;
      xs[2] -= d2;
      ys[3] += d1;
      xs[4] += d2;
    }
    // A box narrow for its skew makes a negative and pushes corners outside: w = 10, h = 500 and t
    // = 0.1 give d2 = 50. Clamping brings them back, and min and max keep the limits ordered even
    // if x0 exceeds x1.
    for (int k = 0; k < 5; ++k) {
      xs[k] = std::clamp(xs[k], std::min(x0, x1), std::max(x0, x1));
      ys[k] = std::clamp(ys[k], std::min(y0, y1), std::max(y0, y1));
    }
  }
  AnalysisBuffer<int> vx = MakeAnalysisBuffer<int>(5), vy = MakeAnalysisBuffer<int>(5);
  if (vx == nullptr || vy == nullptr) return -1;
  std::memcpy(vx.get(), xs, sizeof xs);
  std::memcpy(vy.get(), ys, sizeof ys);
  // At 45 degrees or more the tilt is undefined: the record keeps the
  // upright corners without segments.
  if (!tilted) {
    r.AdoptOutlineAndSegments(nullptr, nullptr, 0, vx.release(), vy.release(), 5);
    return 0;
  }
  int* rows = nullptr;
  int* values = nullptr;
  int nx = 0;
  m_status = mapkit::ScanConvertOutline(xs, ys, 5, m_height, rows, values, nx);
  if (m_status != 0) return -1;
  // The region takes over all four arrays here, hence the release() calls. The size and bounds are
  // recomputed only afterwards, because that call reads the region's own data.
  r.AdoptOutlineAndSegments(rows, values, nx, vx.release(), vy.release(), 5);
  r.RecomputeSizeAndBounds(m_width, m_height);
  return 0;
}

int ZudevoduvAnalysis::ZudevoduvFormCroppedRegionFromBackgroundRegion(RegionPolygon* regions, int index) {
  if (regions == nullptr || index < 0) return 0;
  const RegionPolygon& from = regions[index];
  // The region it replaces, when a crop made one already, goes first.
  RegionFull* r = ZudevoduvStartSingleFullRegion();
  if (r == nullptr) return -1;

  // The bounds are copied from the source region, not derived again from the segments.
  r->m_Xmin = from.m_Xmin;
  r->m_Xmax = from.m_Xmax;
  r->m_Ymin = from.m_Ymin;
  r->m_Ymax = from.m_Ymax;
  r->SetPhotoFields(0.0, 0.0);
  r->setRegiontype();
  r->EnsureUnityPValueAssigned();

  if (CopyOutlineAndSegments(from, *r) != 0) return -1;
  // The size is computed from the row and value arrays of the new region, so this must follow the
  // copy above.
  ZudevoduvCalculateSizeInPixels(r->m_Pyrange, m_width, m_height, r->m_Xcoordinates, r->m_Sizeinpixels);
  m_status = r->GenerateHistograms(m_gray, m_red, m_green, m_blue, m_width, m_height, m_bits_per_pixel);
  if (m_status < 0) return -1;
  // Without a grey plane the colour step is skipped and the call still succeeds. Index 0 is the
  // single region started above.
  if (m_gray != nullptr) {
    m_status = ZudevoduvDetermineColorContentOfFullRegion(0);
    if (m_status < 0) return -1;
  }
  return 0;
}

int ZudevoduvAnalysis::ZudevoduvCanRegionsAppose(int xmin1, int xmax1, int ymin1, int ymax1, int xmin2, int xmax2,
                                                 int ymin2, int ymax2, bool& appose) {
  // Only a helper result of exactly 1 counts as apposed; any other value gives false, and the
  // return value stays 0.
  appose = mapkit::CanRegionsAppose(xmin1, xmax1, ymin1, ymax1, xmin2, xmax2, ymin2, ymax2) == 1;
  return 0;
}

int ZudevoduvAnalysis::ZudevoduvDoRegionsAppose(int* rowRange1, int* xValues1, int /*xmin1*/, int /*xmax1*/,
                                                int ymin1, int ymax1, int* rowRange2, int* xValues2, int /*xmin2*/,
                                                int /*xmax2*/, int ymin2, int ymax2, bool& appose) {
  // The column bounds are not used; the test gets the segments and row ranges. Its status goes
  // straight to the caller and m_status is left alone.
  return mapkit::DoRegionsAppose(rowRange1, xValues1, ymin1, ymax1, rowRange2, xValues2, ymin2, ymax2, m_height,
                                 appose);
}

int ZudevoduvAnalysis::ZudevoduvCreateOffsetScratchpadFromScanLineSegments(unsigned char* pad, int* rowRange,
                                                                           int* xValues, int padWidth, int padHeight,
                                                                           int xOffset, int yOffset,
                                                                           unsigned char label) {
  // The pad has its own dimensions, passed separately from those of the image, so it may differ in
  // size from the image.
  return mapkit::WriteToScratchpadFromScanLineSegments(pad, rowRange, xValues, padWidth, padHeight, xOffset, yOffset,
                                                       label, m_width, m_height);
}

int ZudevoduvAnalysis::ZudevoduvCountVerticesInRow(int row, int* rowRange1, int* xValues1, int* rowRange2,
                                                   int* xValues2, int& count, int width) {
  m_status = mapkit::CountVerticesInRow(m_row_cover, row, rowRange1, xValues1, rowRange2, xValues2, width, m_height,
                                        count);
  return m_status;
}

int ZudevoduvAnalysis::ZudevoduvWriteVerticesInRowToXCoordinateArray(int row, int* rowRange1, int* xValues1,
                                                                     int* rowRange2, int* xValues2, int* output,
                                                                     int start, int capacity, int& count, int width) {
  // Like the counting method above, this hands over m_row_cover and overwrites m_status, so the
  // two must not run at the same time on one object.
  m_status = mapkit::WriteVerticesInRowToXCoordinateArray(m_row_cover, row, rowRange1, xValues1, rowRange2, xValues2,
                                                          output, start, capacity, width, m_height, count);
  return m_status;
}

int ZudevoduvAnalysis::ZudevoduvCombineScanLineSegmentsOfTwoOverlappingRegionsIntoFirst(
    RegionPolygon* first, int /*xmin1*/, int /*xmax1*/, int ymin1, int ymax1, RegionPolygon* second, int /*xmin2*/,
    int /*xmax2*/, int ymin2, int ymax2, int width, int height) {
  // A null first region is a successful no-op, while a null second one is passed on as null
  // arrays.
  if (first == nullptr) return 0;
  // The regions' row arrays hold one entry per image row.
  if (m_height > 0) height = std::min(height, m_height);
  const int* rowRange2 = second != nullptr ? second->m_Pyrange : nullptr;
  const int* xValues2 = second != nullptr ? second->m_Xcoordinates : nullptr;
  int* rows = nullptr;
  int* values = nullptr;
  int nx = 0;
  m_status = mapkit::CombineScanLineSegments(m_row_cover, first->m_Pyrange, first->m_Xcoordinates, ymin1, ymax1,
                                             rowRange2, xValues2, ymin2, ymax2, width, height, rows, values, nx);
  if (m_status != 0) return -1;
  // The old arrays are released only once the union has succeeded, since they are its input and a
  // failure must leave the first region with its segments.
  ReleaseAnalysisArray(first->m_Pyrange);
  ReleaseAnalysisArray(first->m_Xcoordinates);
  // The first region now owns the new arrays. Its bounds, outline and pixel size are not updated
  // here, so a caller that relies on them must refresh them; the second region keeps its own
  // arrays.
  first->m_Pyrange = rows;
  first->m_Xcoordinates = values;
  first->m_Nxcoordinates = nx;
  return 0;
}
