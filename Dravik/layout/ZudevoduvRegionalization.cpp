// Regionalization: the polygon regions of the zoning phases become the full
// regions the caller reads, with their types, histograms and colour flags,
// and the suitable ones are squared along the document skew.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "Dravik/layout/ColourContent.h"
#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "Dravik/mapkit/AnalysisLists.h"
#include "Dravik/mapkit/AnalysisObjects.h"
#include "Dravik/mapkit/PolygonGeometry.h"
#include "Dravik/mapkit/ScanLines.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

namespace {

// A fresh copy of n ints, or null for nothing to copy; `failed` notes a
// copy the memory was not there for.
int* CopyIfAny(const int* values, int n, bool& failed) {
  // A null result with `failed` untouched means there was nothing to copy, so a caller can make
  // several copies and test the flag once at the end.
  if (values == nullptr || n < 1) return nullptr;
  int* copy = AnalysisNew<int>(static_cast<std::size_t>(n));
  if (copy == nullptr) {
    failed = true;
    return nullptr;
  }
  std::memcpy(copy, values, static_cast<std::size_t>(n) * sizeof(int));
  return copy;
}

// All four histograms count as one set: a region lacking any of them is passed over by the colour
// decision.
bool HasHistograms(const RegionFull& r) {
  return r.m_Histogram != nullptr && r.m_RedHistogram != nullptr && r.m_GreenHistogram != nullptr &&
         r.m_BlueHistogram != nullptr;
}

bool HasOutline(const RegionPolygon& r) {
  return r.m_Xvertices != nullptr && r.m_Yvertices != nullptr && r.m_Nvertices > 0;
}

}  // namespace

// Gives `to` its own copies, so the two regions share no arrays. All four copies are made before
// `to` is touched; if one fails, the buffers free the others and `to` keeps what it had.
// `m_Pyrange` has no length of its own here and must hold `m_height` entries.
int ZudevoduvAnalysis::CopyOutlineAndSegments(const RegionPolygon& from, RegionPolygon& to) {
  bool failed = false;
  AnalysisBuffer<int> xs(CopyIfAny(from.m_Xvertices, from.m_Nvertices, failed));
  AnalysisBuffer<int> ys(CopyIfAny(from.m_Yvertices, from.m_Nvertices, failed));
  AnalysisBuffer<int> rows(CopyIfAny(from.m_Pyrange, m_height, failed));
  AnalysisBuffer<int> values(CopyIfAny(from.m_Xcoordinates, from.m_Nxcoordinates, failed));
  if (failed) return -1;
  // The counts follow the copies that exist. With only one of the two coordinate arrays present
  // the vertex count becomes 0, which HasOutline then reports as no outline.
  const int nVertices = xs != nullptr && ys != nullptr ? from.m_Nvertices : 0;
  const int nx = values != nullptr ? from.m_Nxcoordinates : 0;
  to.AdoptOutlineAndSegments(rows.release(), values.release(), nx, xs.release(), ys.release(), nVertices);
  return 0;
}

// Returns 0 with the previous full regions untouched when there are no polygon regions, and -1 on
// failure, which may leave a shorter list behind.
int ZudevoduvAnalysis::ZudevoduvPerformRegionalization() {
  if (m_polygon_regions == nullptr || m_number_of_polygon_regions < 1) return 0;
  const int n = m_number_of_polygon_regions;
  // The list is made afresh; one held from before would be lost.
  ReleaseAnalysisList(m_full_regions, m_number_of_full_regions);
  // Cleared before the allocation below, so a failure there does not leave a capacity without a
  // list.
  m_full_region_capacity = 0;
  RegionFull** list = AnalysisNew<RegionFull*>(static_cast<std::size_t>(n));
  if (list == nullptr) return -1;
  std::fill(list, list + n, nullptr);
  m_full_regions = list;
  m_full_region_capacity = n;

  // The count follows the regions actually made, so that a failure leaves
  // a list the destructor and the readers can walk.
  for (int i = 0; i < n; ++i) {
    RegionFull* r = AnalysisCreate<RegionFull>();
    if (r == nullptr) return -1;
    list[i] = r;
    m_number_of_full_regions = i + 1;
    // A missing polygon region still gets an empty full region, so index i means the same region
    // in both lists and the later loops can use `list[i]` without a null test.
    if (m_polygon_regions[i] == nullptr) continue;
    const RegionPolygon& p = *m_polygon_regions[i];
    r->m_Xmin = p.m_Xmin;
    r->m_Xmax = p.m_Xmax;
    r->m_Ymin = p.m_Ymin;
    r->m_Ymax = p.m_Ymax;
    r->m_Solidflag = p.m_Solidflag;
    r->m_Sizeinpixels = p.m_Sizeinpixels;
    r->m_Meanlandscapeline = p.m_Meanlandscapeline;
    r->m_Meanportraitline = p.m_Meanportraitline;
    r->m_Nlandscapelines = p.m_Nlandscapelines;
    r->m_Nportraitlines = p.m_Nportraitlines;
    r->m_Regionmodality = p.m_Regionmodality;
    r->m_Junkprobability = p.m_Junkprobability;
    r->m_Textprobability = p.m_Textprobability;
    r->m_Photoprobability = p.m_Photoprobability;
    r->m_Drawingprobability = p.m_Drawingprobability;
    r->m_Tableprobability = p.m_Tableprobability;
    r->setRegiontype();
    r->EnsureUnityPValueAssigned();
    r->m_Cost = 0.0;
    r->m_Skew = m_Skew;
    if (CopyOutlineAndSegments(p, *r) != 0) return -1;
  }

  // Junk has to be hidden before the squaring, which ignores hidden regions as neighbours;
  // otherwise a speck of junk could stop a text region from being squared.
  for (int i = 0; i < n; ++i)
    if (list[i]->m_Regiontype == FULL_JUNK) list[i]->m_Hiddenflag = true;
  // The colour decision reads these histograms and does nothing for a region without them, so this
  // loop comes first.
  for (int i = 0; i < n; ++i) {
    m_status = list[i]->GenerateHistograms(m_gray, m_red, m_green, m_blue, m_width, m_height, m_bits_per_pixel);
    if (m_status < 0) return -1;
  }
  if (m_gray != nullptr)
    for (int i = 0; i < n; ++i) {
      m_status = ZudevoduvDetermineColorContentOfFullRegion(i);
      if (m_status < 0) return -1;
    }
  // Squaring comes last, so the colour flags describe the regions in their original outlines. It
  // makes new histograms for the regions it changes but does not decide their colour again.
  m_status = ZudevoduvRectangularizeAppropriateRegions();
  return m_status < 0 ? -1 : 0;
}

int ZudevoduvAnalysis::ZudevoduvCalculateHistogramStatistics(int* histogram, int& mean, int& spread, int& median,
                                                             int& mode, int bins, int total) {
  const layout::HistogramStatistics s = layout::CalculateHistogramStatistics(histogram, bins, total);
  mean = s.mean;
  spread = s.spread;
  median = s.median;
  mode = s.mode;
  return 0;
}

// Adds the region's pixels to three histograms of channel differences. It only increments, so the
// caller must clear the arrays first, and each needs at least 511 entries. A return of 0 can also
// mean that nothing was counted, as for an image that is not 24 bits per pixel.
int ZudevoduvAnalysis::ZudevoduvGenerateSubtractionHistograms(unsigned char* red, unsigned char* green,
                                                              unsigned char* blue, int* redMinusGreen,
                                                              int* greenMinusBlue, int* blueMinusRed, int n) {
  if (m_width < 1 || m_height < 1 || m_bits_per_pixel != 24) return 0;
  if (m_full_regions == nullptr || n < 0 || n >= m_number_of_full_regions || m_full_regions[n] == nullptr) return 0;
  if (red == nullptr || green == nullptr || blue == nullptr) return 0;
  if (redMinusGreen == nullptr || greenMinusBlue == nullptr || blueMinusRed == nullptr) return 0;
  const RegionFull& r = *m_full_regions[n];
  const int* range = r.m_Pyrange;
  const int* xs = r.m_Xcoordinates;
  if (range == nullptr || xs == nullptr) return 0;
  for (int y = 0; y < m_height; ++y) {
    // `range[y]` is the end of row y's values in `xs`, and the row before supplies the start. With
    // a range of {0, 4, 6}, row 0 is empty, row 1 owns `xs[0]` to `xs[3]`, which is two segments,
    // and row 2 owns `xs[4]` and `xs[5]`.
    const int begin = y == 0 ? 0 : range[y - 1];
    const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width);
    // Values are taken in pairs, and an unpaired last value is ignored.
    for (int k = begin; k + 1 < range[y]; k += 2) {
      // A segment includes its start and excludes its end, and is clipped to the image: the pair
      // -3 and 5 counts columns 0 to 4.
      const int to = std::min(xs[k + 1], m_width);
      for (int x = std::max(xs[k], 0); x < to; ++x) {
        // Differences run from -255 to 255, so adding 255 makes them valid indices from 0 to 510.
        // Red 200 with green 50 lands in bin 405, red 0 with green 255 in bin 0.
        const int rv = red[row + x], gv = green[row + x], bv = blue[row + x];
        ++redMinusGreen[rv - gv + 255];
        ++greenMinusBlue[gv - bv + 255];
        ++blueMinusRed[bv - rv + 255];
      }
    }
  }
  return 0;
}

// Tries up to three tests, from channel means to pixel differences to enclosed regions, each only
// while the flag is still unset. The flag is raised here but never cleared, so a region already
// marked as colour stays so.
int ZudevoduvAnalysis::ZudevoduvDetermineColorContentOfFullRegion(int n) {
  if (m_full_regions == nullptr || n < 0 || n >= m_number_of_full_regions || m_full_regions[n] == nullptr) return 0;
  if (m_bits_per_pixel != 24) return 0;
  RegionFull& r = *m_full_regions[n];
  if (!HasHistograms(r)) return 0;

  const int size = r.m_Sizeinpixels;
  if (!r.m_Colorflag) {
    const int red = layout::CalculateHistogramStatistics(r.m_RedHistogram, 256, size).mean;
    const int green = layout::CalculateHistogramStatistics(r.m_GreenHistogram, 256, size).mean;
    const int blue = layout::CalculateHistogramStatistics(r.m_BlueHistogram, 256, size).mean;
    // The limit is exclusive: a gap of exactly 30 between the channel means leaves the decision to
    // the difference histograms.
    if (layout::LargestPairwiseDifference(red, green, blue) > 30) r.m_Colorflag = true;
  }
  // Means can hide colour. If half the pixels are (200, 0, 0) and half are (0, 200, 200), every
  // mean is 100, yet red minus green is 200 or -200 at each pixel.
  if (!r.m_Colorflag) {
    constexpr std::size_t kBins = layout::kDifferenceBins;
    // One allocation holds the three histograms end to end, so there is a single failure to
    // handle.
    AnalysisBuffer<int> all = MakeAnalysisBuffer<int>(3 * kBins);
    if (all == nullptr) return -1;
    std::fill(all.get(), all.get() + 3 * kBins, 0);
    int* const h[3] = {all.get(), all.get() + kBins, all.get() + 2 * kBins};
    ZudevoduvGenerateSubtractionHistograms(m_red, m_green, m_blue, h[0], h[1], h[2], n);
    layout::ColourVerdict verdict;
    const int* const differences[3] = {h[0], h[1], h[2]};
    m_status = layout::DecideFromDifferenceHistograms(differences, size, r.m_Solidflag, m_resolution, verdict);
    if (m_status < 0) return m_status;
    if (verdict.colour) r.m_Colorflag = true;
  }

  // A region holding a colour region is colour; the others' flags are read
  // as they stand now.
  if (!r.m_Colorflag && HasOutline(r))
    for (int k = 0; k < m_number_of_full_regions; ++k) {
      const RegionFull* o = m_full_regions[k];
      if (k == n || o == nullptr || !o->m_Colorflag || !HasOutline(*o)) continue;
      // A region reaching outside these bounds cannot lie inside the polygon, so the costlier
      // polygon test is skipped. Equal bounds still go on to it.
      if (o->m_Xmin < r.m_Xmin || o->m_Xmax > r.m_Xmax || o->m_Ymin < r.m_Ymin || o->m_Ymax > r.m_Ymax) continue;
      if (ZudevoduvPolygonIsInsidePolygon(o->m_Xvertices, o->m_Yvertices, o->m_Nvertices, r.m_Xvertices,
                                          r.m_Yvertices, r.m_Nvertices) != 1)
        continue;
      r.m_Colorflag = true;
      break;
    }
  return 0;
}

// Unusable arguments return 0, so 0 alone does not tell the caller that the outline was replaced.
int ZudevoduvAnalysis::ZudevoduvReplacePolygonRegionVerticesAndScanLines(int* pyrange, int npyrange,
                                                                         int* xcoordinates, int nxcoordinates,
                                                                         int* xvertices, int* yvertices,
                                                                         int nvertices, int n) {
  if (m_full_regions == nullptr || n < 0 || n >= m_number_of_full_regions || m_full_regions[n] == nullptr) return 0;
  if (npyrange < 1 || nxcoordinates < 1 || nvertices < 1) return 0;
  if (pyrange == nullptr || xcoordinates == nullptr || xvertices == nullptr || yvertices == nullptr) return 0;
  return m_full_regions[n]->ReplaceOutlineAndSegments(pyrange, npyrange, xcoordinates, nxcoordinates, xvertices,
                                                      yvertices, nvertices);
}

// Squares regions in index order, each in three stages: build the rectangle, test it against the
// region and its neighbours, then commit. Later regions are tested against the outlines and hidden
// flags left by earlier ones. After a return of -1, the regions already squared stay squared.
int ZudevoduvAnalysis::ZudevoduvRectangularizeAppropriateRegions() {
  if (m_full_regions == nullptr || m_width < 1 || m_height < 1) return 0;
  const double t = std::tan(m_Skew);
  const int count = m_number_of_full_regions;
  // The regions a rectangle would swallow, marked until it is given up or
  // made.
  AnalysisBuffer<unsigned char> marked = MakeAnalysisBuffer<unsigned char>(static_cast<std::size_t>(count));
  if (count > 0 && marked == nullptr) return -1;
  for (int i = 0; i < count; ++i) {
    RegionFull* r = m_full_regions[i];
    // Five vertices are a closed rectangle, the first corner repeated at the end, so such a region
    // is taken as squared already.
    if (r == nullptr || r->m_Nvertices == 5 || r->m_Regiontype == FULL_JUNK || r->m_Regiontype == FULL_TABLE) continue;
    // A region without an outline or with fewer vertices than a closed
    // rectangle has nothing to square.
    if (!HasOutline(*r) || r->m_Nvertices < 5) continue;

    int xs[5], ys[5];
    mapkit::SkewAlignedRectangle(r->m_Xvertices, r->m_Yvertices, r->m_Nvertices, t, xs, ys);
    // The upper limits are the width and height themselves because segment ends are exclusive. In
    // an image 1000 wide, a corner at 1012 moves to 1000.
    for (int k = 0; k < 5; ++k) {
      xs[k] = std::clamp(xs[k], 0, m_width);
      ys[k] = std::clamp(ys[k], 0, m_height);
    }
    int xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    ZudevoduvCalculateBBoxFromVertices(xs, ys, 5, xmin, xmax, ymin, ymax);
    int* rowsRaw = nullptr;
    int* valuesRaw = nullptr;
    int nx = 0;
    m_status = mapkit::ScanConvertOutline(xs, ys, 5, m_height, rowsRaw, valuesRaw, nx);
    if (m_status != 0) return -1;
    // From here the buffers own the segments, so every `continue` below frees them.
    AnalysisBuffer<int> rows(rowsRaw), values(valuesRaw);
    int rectSize = 0;
    ZudevoduvCalculateSizeInPixels(rows.get(), m_width, m_height, values.get(), rectSize);

    const bool text = r->m_Regiontype == FULL_TEXT;
    // Other than text, a region must fill at least 90 percent of its rectangle: 8500 pixels out of
    // 10000 give 0.85 and the outline stays. The test for an empty rectangle comes first to keep
    // the division valid.
    if (!text && (rectSize <= 0 || static_cast<double>(r->m_Sizeinpixels) / rectSize < 0.9)) continue;

    std::fill(marked.get(), marked.get() + count, 0);
    long long covered = 0;
    bool giveUp = false;
    for (int j = 0; j < count && !giveUp; ++j) {
      const RegionFull* o = m_full_regions[j];
      if (j == i || o == nullptr || o->m_Hiddenflag) continue;
      // The comparisons are strict, so boxes that merely share an edge do not count as
      // overlapping.
      if (!(o->m_Xmax > xmin && o->m_Xmin < xmax && o->m_Ymax > ymin && o->m_Ymin < ymax)) continue;
      if (ZudevoduvCanRegionsOverlap(xmin, xmax, ymin, ymax, o->m_Xmin, o->m_Xmax, o->m_Ymin, o->m_Ymax) != 1)
        continue;
      bool overlap = false;
      int shared = 0;
      m_status = ZudevoduvDoScanLineSegmentedRegionsOverlap(rows.get(), values.get(), xmin, xmax, ymin, ymax,
                                                            o->m_Pyrange, o->m_Xcoordinates, o->m_Xmin, o->m_Xmax,
                                                            o->m_Ymin, o->m_Ymax, overlap, shared);
      if (m_status < 0) return -1;
      // Boxes can overlap while the shapes inside them share no pixel; such a neighbour is no
      // obstacle.
      if (shared <= 0) continue;
      // Nothing may touch a text rectangle, and no region may be cut.
      if (text || o->m_Sizeinpixels > shared) {
        giveUp = true;
        break;
      }
      marked[j] = 1;
      covered += o->m_Sizeinpixels;
    }
    if (giveUp) continue;
    // Swallowed regions may take up at most 5 percent of the rectangle: 600 pixels in 10000 give
    // 0.06 and the old outline stays. For text `covered` is 0 here, since any shared pixel has
    // already ended the attempt.
    if (rectSize > 0 && static_cast<double>(covered) / rectSize > 0.05) continue;

    // Everything the region gets is made before anything changes.
    AnalysisBuffer<int> vx = MakeAnalysisBuffer<int>(5), vy = MakeAnalysisBuffer<int>(5);
    if (vx == nullptr || vy == nullptr) return -1;
    std::memcpy(vx.get(), xs, sizeof xs);
    std::memcpy(vy.get(), ys, sizeof ys);
    // Swallowed regions are hidden, not removed, so the indices of the list stay valid.
    for (int j = 0; j < count; ++j)
      if (marked[j] != 0) m_full_regions[j]->m_Hiddenflag = true;
    r->AdoptOutlineAndSegments(rows.release(), values.release(), nx, vx.release(), vy.release(), 5);
    // Size and bounds must follow the new outline at once, because later passes of this loop read
    // them when this region is the neighbour.
    r->RecomputeSizeAndBounds(m_width, m_height);
    m_status = r->GenerateHistograms(m_gray, m_red, m_green, m_blue, m_width, m_height, m_bits_per_pixel);
    if (m_status < 0) return -1;
  }
  return 0;
}
