// Whether a flatbed scan cropped to its photos holds more than the photos:
// a shortened document zoning over the background map (the foreground the
// crop left outside its photos), the solid regions told apart as photo or
// drawing by their gray histograms, and the regions scored with a text and
// a non-text p-value.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "Dravik/layout/NonCropVerdict.h"
#include "Dravik/layout/TracedRegions.h"
#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "Dravik/mapkit/AnalysisLists.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

namespace {

// 0.4 less a hair: a region of text probability 0.4 is a text region.
constexpr double kTextRegion = 0.39999900000000005;
// A border region counts for the text only when it is this elongated along
// its lines.
constexpr double kBorderElongation = 1.0 / 0.246;

bool TouchesBorder(const RegionPolygon& r, int width, int height) {
  return r.m_Xmin == 0 || r.m_Xmax == width || r.m_Ymin == 0 || r.m_Ymax == height;
}

// The gray histogram of a region's pixels, columns clipped to the image.
void GrayHistogram(const ZudevoduvAnalysis& a, const RegionPolygon& r, int* histogram) {
  std::fill(histogram, histogram + 256, 0);
  if (a.m_gray == nullptr || (a.m_bits_per_pixel != 8 && a.m_bits_per_pixel != 24)) return;
  if (r.m_Pyrange == nullptr || r.m_Xcoordinates == nullptr) return;
  for (int y = 0; y < a.m_height; ++y) {
    const int from = y == 0 ? 0 : r.m_Pyrange[y - 1];
    for (int k = from; k + 1 < r.m_Pyrange[y]; k += 2) {
      const int x0 = std::max(r.m_Xcoordinates[k], 0);
      const int x1 = std::min(r.m_Xcoordinates[k + 1], a.m_width);
      const unsigned char* row = a.m_gray + static_cast<std::size_t>(y) * a.m_width;
      for (int x = x0; x < x1; ++x) ++histogram[row[x]];
    }
  }
}

// A fresh copy of a map of the image's size, or null.
unsigned char* CopyMap(const unsigned char* map, std::size_t size) {
  unsigned char* copy = AnalysisNew<unsigned char>(size);
  if (copy != nullptr) std::memcpy(copy, map, size);
  return copy;
}

}  // namespace

int ZudevoduvAnalysis::ZudevoduvAnalyzeNonCropMap(bool& textFound, bool& nonTextFound, double& p) {
  const int resolution = (m_x_resolution + m_y_resolution + 1) / 2;
  if (resolution < 1 || m_height < 1 || m_width < 1) return -3;
  m_resolution = resolution;
  const std::size_t size = static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height);

  // The maps: a region map left without a threshold map is the crop's; it
  // becomes the background map and the page is thresholded afresh, keeping
  // white what the background map has white.
  if (m_threshold_map == nullptr) {
    if (m_region_map != nullptr) {
      unsigned char* background = CopyMap(m_region_map, size);
      if (background == nullptr) return m_status = -1;
      ReleaseAnalysisArray(m_background_map);
      m_background_map = background;
      ReleaseAnalysisArray(m_region_map);
    }
    if ((m_status = ZudevoduvThreshold()) == -1) return -1;
    if ((m_status = ZudevoduvGenerateThresholdAndRegionMap()) == -1) return -1;
    if (m_background_map != nullptr && m_region_map != nullptr && m_threshold_map != nullptr)
      for (std::size_t i = 0; i < size; ++i)
        if (m_background_map[i] == m_white_label) m_region_map[i] = m_threshold_map[i] = m_white_label;
  }

  // The working map is the background map; one that belongs to found
  // regions is already cleaned and smeared.
  bool prepare = true;
  if (m_background_map == nullptr) {
    m_status = ZudevoduvDetermineSmearingFactors();
    if (m_region_map != nullptr) {
      m_background_map = CopyMap(m_region_map, size);
      if (m_background_map == nullptr) return m_status = -1;
    }
  } else if (m_number_of_full_regions != 0) {
    prepare = false;
  } else {
    m_status = ZudevoduvDetermineSmearingFactors();
  }

  unsigned char* map = m_background_map;
  if (map != nullptr) {
    if (prepare) {
      if ((m_status = ZudevoduvRemoveNarrowRegionsAlongEdgeOfScratchpad(map, m_width, m_height)) == -1) return -1;
      m_status = ZudevoduvSmearMap(map, m_width, m_height, m_horizontal_smear, m_vertical_smear, m_black_label);
    }
    layout::PolygonList found;
    if ((m_status = found.TraceBlocks(*this, map, m_width, m_height, -1)) == -1) return -1;
    if (found.count > 0) {
      const int minimum =
          ZudevoduvRoundedValue(static_cast<double>(m_resolution) * static_cast<double>(m_resolution) * 0.0009);
      found.RemoveSmallerThan(minimum);
      ReleaseAnalysisList(m_polygon_regions, m_number_of_polygon_regions);
      m_polygon_regions = found.items;
      m_number_of_polygon_regions = found.count;
      found.items = nullptr;
      found.count = 0;

      for (int i = 0; i < m_number_of_polygon_regions; ++i) {
        RegionPolygon& r = *m_polygon_regions[i];
        int black = 0;
        if (m_threshold_map != nullptr)
          ZudevoduvCalculateNBlackPixelsWithinScanLineSegments(m_threshold_map, m_width, m_height, r.m_Pyrange,
                                                               r.m_Xcoordinates, black);
        r.m_Solidflag = layout::SolidByBlackness(black, r.m_Sizeinpixels, m_resolution);
      }
      const int traced = m_number_of_polygon_regions;
      for (int i = 0; i < traced; ++i) {
        if (!m_polygon_regions[i]->m_Solidflag) continue;
        int count = 0;
        if ((m_status = ZudevoduvFindWhitespaceRegionsWithinRegion(i, count)) == -1) return -1;
        if (count > 0 && (m_status = ZudevoduvCreateWhitespaceRegionsWithinRegion(i)) == -1) return -1;
      }
    }
  }

  if ((m_status = ZudevoduvSkewDetect()) == -1) return -1;
  if ((m_status = ZudevoduvFindNonsolids()) == -1) return -1;
  if ((m_status = ZudevoduvPerformClustering()) == -1) return -1;
  if ((m_status = ZudevoduvFindText()) == -1) return -1;

  // A solid region whose two largest gray peaks hold most of its pixels is
  // flat-coloured, a drawing; one spread over many grays is a photo.
  int histogram[256];
  for (int i = 0; i < m_number_of_polygon_regions; ++i) {
    RegionPolygon& r = *m_polygon_regions[i];
    if (!r.m_Solidflag) continue;
    GrayHistogram(*this, r, histogram);
    int lo = 0, hi = 256;
    double first = 0.0;
    if ((m_status = ZudevoduvFindLargestPeakInHistogram(histogram, 256, lo, hi, first)) < 0) return m_status;
    int lo2 = 0, hi2 = 256;
    if (lo < 128)
      lo2 = hi;
    else
      hi2 = lo;
    double second = 0.0;
    if ((m_status = ZudevoduvFindLargestPeakInHistogram(histogram, 256, lo2, hi2, second)) < 0) return m_status;
    const double t = std::clamp((1.0 - (first + second)) / 0.6, 0.0, 1.0);
    r.m_Photoprobability = 0.7 * t;
    r.m_Drawingprobability = 0.7 * (1.0 - t);
    r.m_Junkprobability = 0.1;
    r.m_Textprobability = 0.1;
    r.m_Tableprobability = 0.1;
  }

  if ((m_status = ZudevoduvFindDrawing()) == -1) return -1;
  if ((m_status = ZudevoduvFindJunk()) == -1) return -1;
  for (int i = 0; i < m_number_of_polygon_regions; ++i) m_polygon_regions[i]->EnsureUnityPValueAssigned();

  double text = 0.0;
  double nonText = 0.0;
  ZudevoduvFindPValueTextRegions(m_polygon_regions, m_number_of_polygon_regions, text);
  ZudevoduvFindPValueNonTextRegions(m_polygon_regions, m_number_of_polygon_regions, nonText);
  layout::CombineNonCropPValues(text, nonText, textFound, nonTextFound, p);
  return m_status = 0;
}

int ZudevoduvAnalysis::ZudevoduvFindPValueTextRegions(RegionPolygon** regions, int n, double& p) {
  double q = 1.0;
  for (int i = 0; regions != nullptr && i < n; ++i) {
    const RegionPolygon* r = regions[i];
    if (r == nullptr) continue;
    if (TouchesBorder(*r, m_width, m_height)) {
      // A border region is text only when it is elongated along its lines.
      const double w = r->m_Xmax - r->m_Xmin;
      const double h = r->m_Ymax - r->m_Ymin;
      if (w <= 0.0 || h <= 0.0) continue;
      double e = 0.0;
      if (r->m_Nlandscapelines > r->m_Nportraitlines) {
        e = (w / h) / r->m_Nlandscapelines;
      } else {
        e = h / w;
        if (r->m_Nportraitlines > 0) e /= r->m_Nportraitlines;
      }
      if (e < kBorderElongation) continue;
    }
    const int lines = std::max(r->m_Nportraitlines, r->m_Nlandscapelines);
    if (r->m_Textprobability >= kTextRegion && lines > 2) q *= std::ldexp(1.0, -lines);
  }
  p = std::max(0.0, 1.0 - q);
  return 0;
}

int ZudevoduvAnalysis::ZudevoduvFindPValueNonTextRegions(RegionPolygon** regions, int n, double& p) {
  const int squareInch =
      std::max(ZudevoduvRoundedValue(static_cast<double>(m_x_resolution) * static_cast<double>(m_y_resolution)), 1);
  double q = 1.0;
  for (int i = 0; regions != nullptr && i < n; ++i) {
    const RegionPolygon* r = regions[i];
    if (r == nullptr || r->m_Textprobability >= kTextRegion) continue;
    const int k = std::min(ZudevoduvRoundedValue(static_cast<double>(r->m_Sizeinpixels) / squareInch), 10);
    const bool junk =
        r->m_Junkprobability >= r->m_Photoprobability && r->m_Junkprobability >= r->m_Drawingprobability;
    if (junk) {
      const bool wholeImage = r->m_Xmin <= 0 && r->m_Xmax >= m_width && r->m_Ymin <= 0 && r->m_Ymax >= m_height;
      if (!wholeImage) q *= std::ldexp(1.0, k);
    } else if (TouchesBorder(*r, m_width, m_height)) {
      q *= std::ldexp(1.0, k);
    } else {
      q *= std::ldexp(1.0, -k);
    }
  }
  p = std::max(0.0, 1.0 - q);
  return 0;
}
