// Region shaping for the slide, negative and strip finders: thinning and
// fattening the runs of a label, the upright box and the skew-aligned
// enclosing rectangle as a region's outline, the convex smear of a region,
// and their result list.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <utility>

#include "Dravik/layout/FilmRegionalizationSeam.h"
#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "Dravik/mapkit/MapLines.h"
#include "Dravik/mapkit/PolygonGeometry.h"
#include "Dravik/mapkit/ScanLines.h"
#include "Dravik/toolkit/AnalysisAlloc.h"
#include "Dravik/toolkit/ReplacementHook.h"

namespace {

using mapkit::MapLine;

// Every run of `label` grows by one pixel at each end inside the line. The
// walk resumes after the pixel written below a run, so that pixel is not
// taken for the start of another run.
void FattenLine(const MapLine& line, unsigned char label) {
  int i = 0;
  while (i < line.count) {
    if (line.at(i) != label) {
      ++i;
      continue;
    }
    const int start = i;
    while (i < line.count && line.at(i) == label) ++i;
    if (start > 0) line.at(start - 1) = label;
    if (i < line.count) line.at(i) = label;
    i += 1;
  }
}

template <typename Visit>
void EachRow(unsigned char* map, int width, int height, Visit visit) {
  for (int y = 0; y < height; ++y) visit(MapLine{map, static_cast<std::ptrdiff_t>(y) * width, 1, width});
}

template <typename Visit>
void EachColumn(unsigned char* map, int width, int height, Visit visit) {
  for (int x = 0; x < width; ++x) visit(MapLine{map, x, width, height});
}

// An outline in new arrays of the analysis allocator with its segments
// over `height` rows; nothing is kept when a part cannot be made.
struct NewOutline {
  AnalysisBuffer<int> xs, ys, rows, values;
  int nVertices = 0;
  int nx = 0;

  // Returns 0, or -1 when memory runs out or the outline crosses fewer than
  // two rows.
  int Make(const int* x, const int* y, int n, int height) {
    xs = MakeAnalysisBuffer<int>(static_cast<std::size_t>(n));
    ys = MakeAnalysisBuffer<int>(static_cast<std::size_t>(n));
    if (xs == nullptr || ys == nullptr) return -1;
    std::memcpy(xs.get(), x, static_cast<std::size_t>(n) * sizeof(int));
    std::memcpy(ys.get(), y, static_cast<std::size_t>(n) * sizeof(int));
    nVertices = n;
    int* r = nullptr;
    int* v = nullptr;
    if (mapkit::ScanConvertOutline(x, y, n, height, r, v, nx) != 0) return -1;
    rows.reset(r);
    values.reset(v);
    return 0;
  }

  // The region takes the outline and its segments over.
  void GiveTo(RegionPolygon& region) {
    region.AdoptOutlineAndSegments(rows.release(), values.release(), nx, xs.release(), ys.release(), nVertices);
  }
};

bool HasOutline(const RegionPolygon& r) { return r.m_Xvertices != nullptr && r.m_Yvertices != nullptr; }

}  // namespace

int ZudevoduvAnalysis::ZudevoduvThinEdgeMap(unsigned char* map, int width, int height, unsigned char label) {
  mapkit::ThinRuns(map, width, height, label, m_white_label);
  return 0;
}

int ZudevoduvAnalysis::ZudevoduvFattenEdgeMap(unsigned char* map, int width, int height, unsigned char label) {
  if (map == nullptr || width < 1 || height < 1) return 0;
  EachColumn(map, width, height, [&](const MapLine& line) { FattenLine(line, label); });
  EachRow(map, width, height, [&](const MapLine& line) { FattenLine(line, label); });
  return 0;
}

int ZudevoduvAnalysis::RectangularizeFromBBox(RegionPolygon* region, int xmin, int xmax, int ymin, int ymax) {
  if (m_height < 1 || m_width < 1 || region == nullptr) return 0;
  const int xs[5] = {xmin, xmax, xmax, xmin, xmin};
  const int ys[5] = {ymin, ymin, ymax, ymax, ymin};
  // Everything is made before the region's arrays are replaced, so a failure
  // leaves the region as it was.
  NewOutline box;
  m_status = box.Make(xs, ys, 5, m_height);
  if (m_status != 0) return -1;
  box.GiveTo(*region);
  ZudevoduvCalculateSizeInPixels(region->m_Pyrange, m_width, m_height, region->m_Xcoordinates,
                                 region->m_Sizeinpixels);
  return 0;
}

int ZudevoduvAnalysis::ZudevoduvRectangularizePolygonRegionFromBBox(RegionPolygon** regions, int index, int xmin,
                                                                    int xmax, int ymin, int ymax) {
  if (regions == nullptr || index < 0) return 0;
  return RectangularizeFromBBox(regions[index], xmin, xmax, ymin, ymax);
}

int ZudevoduvAnalysis::ZudevoduvRectangularizePolygonRegionFromBBox(RegionFull** regions, int index, int xmin,
                                                                    int xmax, int ymin, int ymax) {
  if (regions == nullptr || index < 0) return 0;
  return RectangularizeFromBBox(regions[index], xmin, xmax, ymin, ymax);
}

int ZudevoduvAnalysis::RectangularizeToSkew(RegionPolygon* region) {
  if (m_height < 1 || m_width < 1 || region == nullptr) return 0;
  if (region->m_Nvertices == 5 || region->m_Nvertices < 1 || !HasOutline(*region)) return 0;
  int xs[5], ys[5];
  mapkit::SkewAlignedRectangle(region->m_Xvertices, region->m_Yvertices, region->m_Nvertices, std::tan(m_Skew), xs,
                               ys);
  // A rectangle leaving the image keeps the old outline; the far edges
  // themselves are inside.
  for (int k = 0; k < 4; ++k)
    if (xs[k] < 0 || xs[k] > m_width || ys[k] < 0 || ys[k] > m_height) return 0;
  NewOutline rect;
  m_status = rect.Make(xs, ys, 5, m_height);
  if (m_status != 0) return -1;
  rect.GiveTo(*region);
  region->RecomputeSizeAndBounds(m_width, m_height);
  return 0;
}

int ZudevoduvAnalysis::ZudevoduvRectangularizeRegion(RegionPolygon** regions, int index) {
  if (regions == nullptr || index < 0) return 0;
  return RectangularizeToSkew(regions[index]);
}

int ZudevoduvAnalysis::ZudevoduvRectangularizeRegion(RegionPolygon* regions, int index) {
  if (regions == nullptr || index < 0) return 0;
  return RectangularizeToSkew(&regions[index]);
}

int ZudevoduvAnalysis::ConvexSmear(RegionPolygon* region) {
  if (m_height < 1 || m_width < 1 || region == nullptr) return 0;
  // A region without segments has nothing to smear.
  if (region->m_Pyrange == nullptr || region->m_Xcoordinates == nullptr) return 0;
  const std::size_t n = static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height);
  AnalysisBuffer<unsigned char> pad = MakeAnalysisBuffer<unsigned char>(n);
  if (pad == nullptr) return -1;
  std::fill(pad.get(), pad.get() + n, m_white_label);
  ZudevoduvWriteToScratchpadFromScanLineSegments(pad.get(), region->m_Pyrange, region->m_Xcoordinates, m_width,
                                                 m_height, 0, 0, m_black_label);
  ZudevoduvConvexSmearScratchpad(pad.get(), m_width, m_height, m_black_label, 0, m_width, 0, m_height);

  int startRow = std::max(region->m_Ymin, 0);
  int nVertices = 0;
  ZudevoduvCountVerticesInMap(startRow, pad.get(), m_width, m_height, nVertices);
  if (nVertices < 5) return -1;
  AnalysisBuffer<int> xs = MakeAnalysisBuffer<int>(static_cast<std::size_t>(nVertices));
  AnalysisBuffer<int> ys = MakeAnalysisBuffer<int>(static_cast<std::size_t>(nVertices));
  if (xs == nullptr || ys == nullptr) return -1;
  m_status = ZudevoduvMakeVerticesFromMap(startRow, pad.get(), m_width, m_height, nVertices, xs.get(), ys.get());
  if (m_status != 0) return -1;
  int* rows = nullptr;
  int* values = nullptr;
  int nx = 0;
  m_status = mapkit::ScanConvertOutline(xs.get(), ys.get(), nVertices, m_height, rows, values, nx);
  if (m_status != 0) return -1;
  region->AdoptOutlineAndSegments(rows, values, nx, xs.release(), ys.release(), nVertices);
  region->RecomputeSizeAndBounds(m_width, m_height);
  return 0;
}

int ZudevoduvAnalysis::ZudevoduvConvexSmearPolygonRegion(RegionPolygon** regions, int index) {
  if (regions == nullptr || index < 0) return 0;
  return ConvexSmear(regions[index]);
}

int ZudevoduvAnalysis::ZudevoduvConvexSmearPolygonRegion(RegionPolygon* regions, int index) {
  if (regions == nullptr || index < 0) return 0;
  return ConvexSmear(&regions[index]);
}

namespace {

ReplacementHook<std::function<int(ZudevoduvAnalysis&)>> g_filmRegionalization;

}  // namespace

void SetFilmRegionalizationReplacementForTests(std::function<int(ZudevoduvAnalysis&)> replacement) {
  g_filmRegionalization.set(std::move(replacement));
}

void ResetFilmRegionalizationReplacementForTests() { g_filmRegionalization.reset(); }

int ZudevoduvAnalysis::ZudevoduvSlidesNegativesPerformRegionalization() {
  const std::function<int(ZudevoduvAnalysis&)>* replacement = g_filmRegionalization.get();
  if (replacement != nullptr && *replacement) return (*replacement)(*this);
  return ZudevoduvPerformRegionalization();
}
