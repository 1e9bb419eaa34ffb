// The flatbed-photo crop: every photo lying on the bed found as a rectangle,
// possibly skewed, and left as a photo full region. A trusted lid background
// gives the photos at once; otherwise the skew of the bed is estimated and
// rectangle candidates are searched on the edge map and organised. What is
// left of the foreground outside the photos goes to the background map.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "Dravik/layout/LidBackground.h"
#include "Dravik/layout/TracedRegions.h"
#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "Dravik/mapkit/AnalysisLists.h"
#include "Dravik/toolkit/AnalysisAlloc.h"
#include "Dravik/toolkit/DebugImage.h"

namespace {

using Map = AnalysisBuffer<unsigned char>;

// 0.0009 and 0.0032 square inch: the smallest region, and the smallest
// uniform object, worth keeping.
constexpr double kMinimumRegion = 0.0009;
// Scaled by the square of the resolution: at 300 dpi this makes 90000 * 0.0032 = 288 pixels,
// against 81 for the limit above.
constexpr double kMinimumUniform = 0.0032;
// Length of the skew and weight arrays and also the count handed to the candidate search, which
// writes up to that many entries into each; the two uses must stay equal.
constexpr int kSkewCandidates = 12;
// Non-solid regions needed for a skew estimate of their own.
constexpr int kNonSolidEstimate = 259;
// Up to this many candidates a trusted background decides among them.
constexpr int kBackgroundDecides = 50;

}  // namespace

// Turns each polygon region, in list order, into a full region and completes it at once. The
// polygon's m_Junkprobability goes along as the last argument; after SquareRegionAtOwnSkew that
// field holds the region's skew.
int ZudevoduvAnalysis::AddPolygonRegionsAsPhotos() {
  for (int i = 0; i < m_number_of_polygon_regions; ++i) {
    RegionPolygon& r = *m_polygon_regions[i];
    if ((m_status = ZudevoduvAddRectangularFullRegionToList(r.m_Nvertices, r.m_Xvertices, r.m_Yvertices, 1000.0,
                                                            r.m_Junkprobability)) < 0)
      return m_status;
    // Takes the new region to be the last of the list, so finishing has to follow each addition
    // directly.
    if ((m_status = FinishPhotoRegion(m_number_of_full_regions - 1)) < 0) return m_status;
  }
  return 0;
}

// An index outside the list counts as nothing to do and gives 0, so a call with the count less one
// is harmless even on an empty list.
int ZudevoduvAnalysis::FinishPhotoRegion(int index) {
  if (index < 0 || index >= m_number_of_full_regions) return 0;
  if ((m_status = m_full_regions[index]->GenerateHistograms(m_gray, m_red, m_green, m_blue, m_width, m_height,
                                                            m_bits_per_pixel)) == -1)
    return -1;
  if (m_gray != nullptr && (m_status = ZudevoduvDetermineColorContentOfFullRegion(index)) == -1) return -1;
  return 0;
}

// Measures one region's skew from its outline alone: the region is drawn into the pad, hollowed
// out, and the pixels left vote in pairs for a direction. The pad belongs to the caller, must hold
// width * height bytes and is wiped on entry, so one buffer serves a whole loop of regions.
int ZudevoduvAnalysis::SquareRegionAtOwnSkew(int index, unsigned char* pad) {
  const std::size_t size = static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height);
  std::memset(pad, 0, size);
  RegionPolygon& r = *m_polygon_regions[index];
  if ((m_status = ZudevoduvWriteToScratchpadFromScanLineSegments(pad, r.m_Pyrange, r.m_Xcoordinates, m_width,
                                                                 m_height, 0, 0, m_black_label)) == -1)
    return -1;
  if ((m_status = ZudevoduvHollowOutScratchpad(pad, m_width, m_height, r.m_Xmin, r.m_Xmax, r.m_Ymin, r.m_Ymax)) < 0)
    return m_status;
  double skew = 0.0, pValue = 0.0;
  if ((m_status = ZudevoduvFindSolidSkewEstimate(skew, pad, m_width, m_height, pValue)) < 0) return m_status;
  // The rectangularizing call takes no skew argument, so the estimate goes into the member before
  // it. An outline of fewer than 20 pixels gives an estimate of 0.
  m_Skew = skew;
  if ((m_status = ZudevoduvRectangularizeRegion(m_polygon_regions, index)) < 0) return m_status;
  // Looked up in the list again instead of through r, since the call above was given the list
  // itself. The field now carries the skew to AddPolygonRegionsAsPhotos.
  m_polygon_regions[index]->m_Junkprobability = m_Skew;
  return 0;
}

// Works in two passes because the normaliser depends on the shares of the whole list; no cost can
// be scaled until the last share is known.
int ZudevoduvAnalysis::AdjustCostsForBorderEdges(unsigned char* edgeMap) {
  const int n = m_number_of_full_regions;
  AnalysisBuffer<double> shares = MakeAnalysisBuffer<double>(static_cast<std::size_t>(n));
  if (!shares) return m_status = -1;
  for (int k = 0; k < n; ++k) {
    shares[k] = 0.0;
    if ((m_status = m_full_regions[k]->getPercentBorderEdges(shares[k], edgeMap, m_black_label, m_width, m_height,
                                                             m_width, m_height)) < 0)
      return m_status;
  }
  const double normaliser = layout::NormaliseBorderEdgeShares(shares.get(), n);
  for (int k = 0; k < n; ++k)
    m_full_regions[k]->setCost(m_full_regions[k]->getCost() * layout::BorderEdgeCostFactor(shares[k], normaliser));
  return 0;
}

// Projects the remaining edge pixels onto rows and columns, takes the extent of each profile, and
// lets both profiles decide whether a single upright rectangle explains them. The extents are
// written even when the answer is no, so they mean something only together with accepted.
int ZudevoduvAnalysis::TestSingleRectangle(unsigned char* edgeMap, unsigned char* edgeStrips, bool& accepted,
                                           int& c0, int& c1, int& r0, int& r1) {
  accepted = false;
  const int w = m_width, h = m_height;
  AnalysisBuffer<int> rows = MakeAnalysisBuffer<int>(static_cast<std::size_t>(h));
  AnalysisBuffer<int> columns = MakeAnalysisBuffer<int>(static_cast<std::size_t>(w));
  if (!rows || !columns) return m_status = -1;
  std::fill(rows.get(), rows.get() + h, 0);
  std::fill(columns.get(), columns.get() + w, 0);
  // The edges less the strips the border clean-up took away.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * w + x;
      if (edgeMap[i] == m_black_label && edgeStrips[i] != m_black_label) {
        ++rows[y];
        ++columns[x];
      }
    }
  // The profile's length comes first, then the other dimension, which is the most a single entry
  // can count: a row holds at most w pixels, a column at most h. The value in low is not used
  // afterwards.
  int low = 0;
  if ((m_status = ZudevoduvFindLowThresholdAndExtentOfRawProjProfile(rows.get(), h, w, r0, r1, low)) < 0)
    return m_status;
  if ((m_status = ZudevoduvFindLowThresholdAndExtentOfRawProjProfile(columns.get(), w, h, c0, c1, low)) < 0)
    return m_status;
  accepted = layout::SingleRectangleAccepts(rows.get(), h, columns.get(), w, r0, r1, c0, c1);
  return 0;
}

// An image of unsupported depth, without a gray plane or with inconsistent dimensions gives 0 with
// no region added; a resolution below 1 gives -3. skewPValue is first written where the general
// path starts, so a return before that leaves the caller's value as it was.
int ZudevoduvAnalysis::ZudevoduvCropToRectangle(double& skewPValue, int presetLow, int presetHigh) {
  // The preset range counts only when both bounds are nonzero: 0 with 40 clears both members.
  if (presetLow != 0 && presetHigh != 0) {
    m_preset_background_low = presetLow;
    m_preset_background_high = presetHigh;
  } else {
    m_preset_background_low = m_preset_background_high = 0;
  }
  const int w = m_width, h = m_height;
  // Multiplied in 64 bits, since 50000 by 50000 is 2.5 billion and exceeds a 32-bit int. Later
  // loops rely on this match between the planes and w * h.
  if (w < 1 || h < 1 || static_cast<long long>(m_number_of_pixels) != static_cast<long long>(w) * h) return 0;
  if (m_bits_per_pixel != 8 && m_bits_per_pixel != 24) return 0;
  if (m_gray == nullptr) return 0;
  // Mean of both resolutions, halves rounded up: 300 and 301 give 602 / 2 = 301.
  m_resolution = (m_x_resolution + m_y_resolution + 1) / 2;
  if (m_resolution < 1) return -3;
  const int R = m_resolution;
  const std::size_t size = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);

  // Thresholding, and the thin strips along the border kept aside.
  if ((m_status = ZudevoduvThreshold()) == -1) return -1;
  if ((m_status = ZudevoduvTweakThresholdIfNecessary(m_gray_histogram, 256, m_gray_threshold)) < 0) return m_status;
  if ((m_status = ZudevoduvGenerateThresholdAndRegionMap()) == -1) return -1;
  if (m_region_map == nullptr) return m_status = -1;
  Map edgeStrips = MakeAnalysisBuffer<unsigned char>(size);
  if (!edgeStrips) return m_status = -1;
  // Copied before the clean-up and compared after it: what is still black in the region map is
  // whitened here, so only the removed strips stay black. This has to happen before the smear,
  // which changes the region map again.
  std::memcpy(edgeStrips.get(), m_region_map, size);
  if ((m_status = ZudevoduvRemoveNarrowRegionsAlongEdgeOfScratchpad(m_region_map, w, h)) == -1) return -1;
  for (std::size_t i = 0; i < size; ++i)
    if (m_region_map[i] == m_black_label) edgeStrips[i] = m_white_label;

  // Kept to the end of the method, where the background map is smeared with both values raised by
  // one.
  int sx = 0, sy = 0;
  if ((m_status = ZudevoduvDetermineCropToRectangleSmearValuesBasedOnGapsAndRuns(m_region_map, w, h, sx, sy)) < 0)
    return m_status;
  if ((sx > 0 || sy > 0) && (m_status = ZudevoduvSmearMap(m_region_map, w, h, sx, sy, m_black_label)) == -1)
    return -1;

  // The lid background.
  Map objectMask = MakeAnalysisBuffer<unsigned char>(size);
  if (!objectMask) return m_status = -1;
  // White means no object. The later test for any object seen relies on this starting state.
  std::memset(objectMask.get(), m_white_label, size);
  int result = 0;
  if ((m_status = ZudevoduvFindBackgroundMap(objectMask.get(), m_gray_histogram, 256, w, h, R, result)) < 0)
    return m_status;
  WriteDebugMap("_BkgndMap.bmp", objectMask.get(), w, h, 75);

  // With result 2 the polygon regions as they stand are taken as the photos, and neither tracing
  // nor skew estimation runs.
  if (result == 2) return AddPolygonRegionsAsPhotos() < 0 ? m_status : GrowPhotosOverWhiteBorders();
  // With result 1 the mask can only take foreground away: white in the mask whitens the region
  // map, while its other pixels add nothing.
  if (result == 1)
    for (std::size_t i = 0; i < size; ++i)
      if (objectMask[i] == m_white_label) m_region_map[i] = m_white_label;

  // The black regions of the region map become the polygon regions.
  Map solid = MakeAnalysisBuffer<unsigned char>(size);
  if (!solid) return m_status = -1;
  // Serves twice: it restores the region map after the tracing, and later it is the solid map of
  // the skew search.
  std::memcpy(solid.get(), m_region_map, size);
  int n = 0;
  {
    layout::PolygonList traced;
    m_status = traced.TraceBlocks(*this, m_region_map, w, h, -1);
    if (m_status == -1) return -1;
    if (traced.count > 0) {
      // Ownership moves here: the old regions are released, the members take over the traced
      // array, and traced is emptied so that the array has one owner when the scope ends.
      ReleaseAnalysisList(m_polygon_regions, m_number_of_polygon_regions);
      m_polygon_regions = traced.items;
      m_number_of_polygon_regions = n = traced.count;
      traced.items = nullptr;
      traced.count = 0;
    }
    std::memcpy(m_region_map, solid.get(), size);
  }
  // Drops regions strictly smaller than the minimum and keeps n in step with the member count. The
  // index stays put after a removal, so the entry now in that slot is tested as well.
  auto removeSmall = [&](int minimum) -> int {
    for (int i = 0; i < n;) {
      if (m_polygon_regions[i]->m_Sizeinpixels < minimum) {
        if ((m_status = RegionPolygon::Remove(m_polygon_regions, i, m_number_of_polygon_regions)) == -1) return -1;
        --n;
      } else {
        ++i;
      }
    }
    return 0;
  };
  if (removeSmall(ZudevoduvRoundedValue(static_cast<double>(R) * R * kMinimumRegion)) == -1) return -1;

  Map pad = MakeAnalysisBuffer<unsigned char>(size);
  if (!pad) return m_status = -1;

  // Objects on a trusted lid that are all of like size are the photos.
  if (result == 1) {
    // This stricter limit stays in force for the general path too, if the sizes turn out not to be
    // alike.
    if (removeSmall(ZudevoduvRoundedValue(static_cast<double>(R) * R * kMinimumUniform)) == -1) return -1;
    if (n > 0) {
      int smallest = m_polygon_regions[0]->m_Sizeinpixels, largest = smallest;
      for (int i = 1; i < n; ++i) {
        smallest = std::min(smallest, m_polygon_regions[i]->m_Sizeinpixels);
        largest = std::max(largest, m_polygon_regions[i]->m_Sizeinpixels);
      }
      if (layout::UniformObjectSizes(smallest, largest)) {
        for (int i = 0; i < n; ++i)
          if (SquareRegionAtOwnSkew(i, pad.get()) < 0) return m_status;
        return AddPolygonRegionsAsPhotos() < 0 ? m_status : GrowPhotosOverWhiteBorders();
      }
    }
  }

  // General path: the bed skew, first from the non-solid regions.
  skewPValue = 0.0;
  // Stays 0 unless enough non-solid regions give an estimate, so the box built round such regions
  // is then upright.
  m_Skew = 0.0;
  // The pointer-list overload marks a region solid when it spans more than half an inch either
  // way: at 300 dpi, a difference of 151 pixels between its extremes.
  if ((m_status = ZudevoduvTagRegionsForNonSolidSkewDetection(m_polygon_regions, m_number_of_polygon_regions)) < 0)
    return m_status;
  int nonSolid = 0;
  for (int i = 0; i < m_number_of_polygon_regions; ++i)
    if (!m_polygon_regions[i]->m_Solidflag) ++nonSolid;
  bool haveNonSolid = false;
  double nonSolidSkew = 0.0, nonSolidP = 0.0;
  // The comparison is strict, so 260 regions are the fewest that qualify; they form 260 * 259 / 2
  // = 33670 pairs to vote.
  if (nonSolid > kNonSolidEstimate) {
    if ((m_status = ZudevoduvNonsolidSkewEstimate(m_polygon_regions, m_number_of_polygon_regions, nonSolidSkew,
                                                  nonSolidP)) < 0)
      return m_status;
    m_Skew = nonSolidSkew;
    skewPValue = nonSolidP;
    haveNonSolid = true;
  }

  // Also true for an empty list, where both counts are 0; the box is then skipped and control goes
  // on to the background map.
  if (nonSolid == m_number_of_polygon_regions) {
    // Nothing solid: the box round all the regions at the bed skew. A lid
    // in which the background search saw no object at all holds no photo:
    // its specks of noise are no reason to crop the whole bed.
    bool objectSeen = false;
    for (std::size_t i = 0; i < size && !objectSeen; ++i) objectSeen = objectMask[i] != m_white_label;
    if (m_number_of_polygon_regions > 0 && objectSeen) {
      int x0 = m_polygon_regions[0]->m_Xmin, x1 = m_polygon_regions[0]->m_Xmax;
      int y0 = m_polygon_regions[0]->m_Ymin, y1 = m_polygon_regions[0]->m_Ymax;
      for (int i = 1; i < m_number_of_polygon_regions; ++i) {
        const RegionPolygon& r = *m_polygon_regions[i];
        x0 = std::min(x0, r.m_Xmin);
        y0 = std::min(y0, r.m_Ymin);
        x1 = std::max(x1, r.m_Xmax);
        y1 = std::max(y1, r.m_Ymax);
      }
      // The helpers take an array and an index, so a local array of one serves and the polygon
      // list is left alone.
      RegionPolygon box[1];
      if ((m_status = ZudevoduvCreateSingleSkewedPolygonRegion(box, 0, x0, x1, y0, y1, m_Skew)) < 0) return m_status;
      if ((m_status = ZudevoduvFormCroppedRegionFromBackgroundRegion(box, 0)) < 0) return m_status;
    }
  } else {
    // The zeros matter: with fewer than 20 boundary pixels the candidate search returns without
    // writing, and the choice of how many skews to use then settles on one, at angle 0.
    double skews[kSkewCandidates] = {};
    double weights[kSkewCandidates] = {};
    Map edge = MakeAnalysisBuffer<unsigned char>(size);
    Map rawEdge = MakeAnalysisBuffer<unsigned char>(size);
    if (!edge || !rawEdge) return m_status = -1;
    if ((m_status = ZudevoduvFillEntropyMap(edge.get())) < 0) return m_status;
    // Thresholding works on edge in place, so the unthresholded values are saved first; the
    // backfill needs them together with the threshold just found.
    std::memcpy(rawEdge.get(), edge.get(), size);
    unsigned char entropyThreshold = 0;
    if ((m_status = ZudevoduvThresholdEntropyMap(edge.get(), entropyThreshold)) < 0) return m_status;
    if (m_gray_threshold <= 207) {
      if ((m_status = ZudevoduvBackfillEdgeMapWithLowThreshold(rawEdge.get(), entropyThreshold)) < 0) return m_status;
      // Set in both maps because the skew search keeps only pixels that are black in both. The
      // region map then takes the additions over, which brings them into the background map as
      // well.
      for (std::size_t i = 0; i < size; ++i)
        if (rawEdge[i] == m_black_label) edge[i] = solid[i] = m_black_label;
      std::memcpy(m_region_map, solid.get(), size);
    }
    // Only solid loses the small regions. The region map was refreshed before this, so it keeps
    // them and they can still reach the background map.
    for (int i = 0; i < n; ++i) {
      const RegionPolygon& r = *m_polygon_regions[i];
      if (!r.m_Solidflag &&
          (m_status = ZudevoduvScrubRegionFromMap(solid.get(), w, h, r.m_Pyrange, r.m_Xcoordinates)) == -1)
        return -1;
    }

    // Tried only when the background search gave 0.
    if (n > 0 && result == 0) {
      bool accepted = false;
      int c0 = 0, c1 = w, r0 = 0, r1 = h;
      if (TestSingleRectangle(edge.get(), edgeStrips.get(), accepted, c0, c1, r0, r1) < 0) return m_status;
      if (accepted) {
        // One upright photo reaching the border: nothing is left outside.
        if (c0 + 2 < c1) {
          // Pulls in each side that lies inside the image by one pixel and leaves a side on the
          // border alone: 10 to 200 in a width of 200 becomes 11 to 200. The guard keeps the range
          // from closing: 10 to 13 becomes 11 to 12.
          if (c0 > 0) ++c0;
          if (c1 < w) --c1;
        }
        if (r0 + 2 < r1) {
          if (r0 > 0) ++r0;
          if (r1 < h) --r1;
        }
        if ((m_status = ZudevoduvAddNonskewedRectangularFullRegionToList(c0, c1, r0, r1, 1000.0)) < 0)
          return m_status;
        for (int k = 0; k < m_number_of_full_regions; ++k)
          if (FinishPhotoRegion(k) == -1) return -1;
        // Allocated before the old map is released, so a failure leaves the member pointing at a
        // valid map.
        unsigned char* background = AnalysisNew<unsigned char>(size);
        if (background == nullptr) return m_status = -1;
        std::memset(background, m_white_label, size);
        ReleaseAnalysisArray(m_background_map);
        m_background_map = background;
        ReleaseAnalysisList(m_polygon_regions, m_number_of_polygon_regions);
        return 0;
      }
    }

    WriteDebugMap("_EdgeMap.bmp", edge.get(), w, h, 75);
    double solidP = 0.0;
    if ((m_status = ZudevoduvDetermineSolidSkewCandidatesAndWeighting(solid.get(), edge.get(), w, h, skews, weights,
                                                                      kSkewCandidates, solidP)) < 0)
      return m_status;
    // skews[0] and solidP belong together: the p-value is computed for the first, highest peak
    // only.
    layout::ChooseCropSkew(haveNonSolid, nonSolidSkew, nonSolidP, skews[0], solidP, m_Skew, skewPValue);
    // With no full region at this point the whole foreground passes to the background map.
    if (m_number_of_full_regions > 0) {
      // The costs are adjusted before the regions are thinned out or organised below.
      if (AdjustCostsForBorderEdges(edge.get()) < 0) return m_status;
      // The comparison is strict: 49 regions are judged against the mask, 50 are organised by the
      // general rules.
      if (result == 1 && m_number_of_full_regions < kBackgroundDecides)
        m_status = ZudevoduvDeleteRegionsThatSignificantlyOverlapBackground(objectMask.get());
      else
        m_status = ZudevoduvOrganizeCropToRectangleRegions(0, m_number_of_full_regions);
      if (m_status < 0) return m_status;
      if (GrowPhotosOverWhiteBorders() < 0) return m_status;
    }
  }

  // The foreground left outside the photos.
  unsigned char* background = AnalysisNew<unsigned char>(size);
  if (background == nullptr) return m_status = -1;
  // Starts from the whole foreground; the photos are cut out of it at the end.
  std::memcpy(background, m_region_map, size);
  ReleaseAnalysisArray(m_background_map);
  m_background_map = background;
  if (m_gray_threshold <= 207) {
    if (m_threshold_map != nullptr) std::memcpy(m_threshold_map, m_region_map, size);
    // Smearing comes before the scrubbing, since afterwards it could spread black back into the
    // photos. Adding one means some smear even when both values were 0.
    if ((m_status = ZudevoduvSmearMap(m_background_map, w, h, sx + 1, sy + 1, m_black_label)) == -1) return -1;
  }
  for (int k = 0; k < m_number_of_full_regions; ++k) {
    RegionFull& r = *m_full_regions[k];
    // A region without scan line data has no shape to scrub and is passed over.
    if (r.m_Pyrange == nullptr || r.m_Xcoordinates == nullptr) continue;
    if ((m_status = ZudevoduvScrubRegionFromMap(m_background_map, w, h, r.m_Pyrange, r.m_Xcoordinates)) == -1)
      return -1;
  }
  // Clears any positive status an earlier step left, so success is 0 in the member as well.
  return m_status = 0;
}
