/*
 * Supplies the steps that lead from a gray scan to candidate boxes for 35 mm film frames.
 * PrepareFilmInput has to run first, because the frame constants and the clean-up use the
 * resolution it sets. A peak of the smoothed histogram gives a dark threshold, the threshold a
 * dark map, the map the bright holes inside dark regions, and a traced map the boxes in
 * m_polygon_regions. Merging, scoring and removal then work on that array in place, so an index
 * held across a removal may name another region.
 */
#include "Dravik/layout/FilmFinding.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "Dravik/layout/TracedRegions.h"
#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "Dravik/mapkit/AnalysisLists.h"

namespace layout {

namespace {
constexpr int kBins = 256;
constexpr double kThinStructureInches = 40.0;
constexpr int kAcross = 8;  // bins above 208 that tell whether a peak goes on across it
constexpr int kLampSpread = 8;  // an empty hole's mean lies this close to the lamp's level

std::size_t Pixels(const ZudevoduvAnalysis& a) {
  return static_cast<std::size_t>(a.m_width) * static_cast<std::size_t>(a.m_height);
}

// Hands the traced list over as the analysis' polygon regions.
int AdoptList(ZudevoduvAnalysis& a, PolygonList& list) {
  ReleasePolygons(a);
  return AppendPolygonRegions(a, list);
}
}  // namespace

FilmConstants FilmConstantsFor(ZudevoduvAnalysis& a) {
  FilmConstants c;
  const double r = a.m_resolution;
  // At 300 dots per inch L is about 413, S about 276 and M about 344, the midpoint between the two
  // sides. A is built from the rounded sides, here 413 × 276 = 113988, so it agrees with the pixel
  // sizes it is compared with.
  c.L = a.ZudevoduvRoundedValue(r * (35.0 / 25.4));
  c.S = a.ZudevoduvRoundedValue(r * 0.918635157480315);
  c.M = a.ZudevoduvRoundedValue(r * 1.1482939566929133);
  c.A = static_cast<double>(c.L) * c.S;
  c.minimumArea = a.ZudevoduvRoundedValue(c.L * 0.16666666666666666 * c.S);
  return c;
}

bool PrepareFilmInput(ZudevoduvAnalysis& a) {
  // The mean of the two resolutions is rounded up, so 300 and 301 give 301. The field is set even
  // when the function then returns false.
  a.m_resolution = (a.m_x_resolution + a.m_y_resolution + 1) / 2;
  if (a.m_resolution < 1 || a.m_width < 1 || a.m_height < 1) return false;
  if (a.m_bits_per_pixel != 8 && a.m_bits_per_pixel != 24) return false;
  return a.m_gray != nullptr;
}

int DarkPeak(ZudevoduvAnalysis& a, int* smoothed, int& hi) {
  if (a.ZudevoduvGenerateHistograms() == -1 || a.m_gray_histogram == nullptr) return -1;
  std::fill(smoothed, smoothed + kBins, 0);
  a.ZudevoduvPerformHistogramSmoothing(smoothed, a.m_gray_histogram, kBins, 12);
  int lo = 0;
  // lo and hi carry the search range 0 ... 64 in and the bounds of the peak out; the caller gets
  // hi alone.
  hi = 64;
  double mass = 0.0;
  const int found = a.ZudevoduvFindLargestPeakInHistogram(smoothed, kBins, lo, hi, mass);
  return found < 0 ? found : 0;
}

namespace {
// The first bin of least value among hi ... 63.
int Valley(const int* smoothed, int hi) {
  int v = hi;
  for (int i = hi; i < 64; ++i)
    if (smoothed[i] < smoothed[v]) v = i;
  return v;
}
}  // namespace

int SlideDarkThreshold(const int* smoothed, int hi) {
  int t = hi;
  if (hi >= 0 && hi <= 31) {
    const int v = Valley(smoothed, hi);
    // With hi = 20 the middle is 42. A valley at 40 is taken as it is; one at 60 lies 40 bins past
    // the peak, not more than 42, so the middle is used; one at 63 lies 43 past it and is taken
    // after all. A peak end outside 0 ... 31 skips this and is only capped at 64.
    const int mid = (hi + 65) / 2;
    if (v <= mid)
      t = v;
    else
      t = mid >= v - hi ? mid : v;
  }
  return std::min(t, 64);
}

int NegativeDarkThreshold(const int* smoothed, int hi) {
  int t = hi;
  // Here a far valley never wins: for hi = 10 and a valley at 50 the result is the middle, 37,
  // where the slide threshold would be 50.
  if (hi >= 0 && hi <= 31) t = std::min(Valley(smoothed, hi), (hi + 65) / 2);
  return std::min(t, 64);
}

int BrightThreshold(ZudevoduvAnalysis& a, const int* smoothed, int T, double A) {
  double h[kBins];
  for (int i = 0; i < kBins; ++i) h[i] = smoothed[i];
  int lo = 0, hi = 0;
  double mass = 0.0;
  a.ZudevoduvFindSingleLargestPeakInHistogram(h, kBins, 184, lo, hi, mass);
  if (lo < 208) {
    lo = std::max(lo, 184);
    // The cut at 208 parts a peak lying below it from what lies above; a
    // peak that goes on across 208 at half its height or more is one class
    // (the film's base), bright from its start.
    long long below = 0, above = 0;
    for (int i = lo; i < 208; ++i) below += smoothed[i];
    for (int i = 208; i < 208 + kAcross; ++i) above += smoothed[i];
    // Compares mean heights per bin. With lo = 200, 8000 counts below 208 average 1000, so 4000
    // counts in the 8 bins above, averaging 500, are just enough to return 200. Inside this branch
    // lo is below 208, so the divisor is at least 1.
    if (2.0 * above / kAcross >= static_cast<double>(below) / (208 - lo)) return lo;
    const int q = a.ZudevoduvRoundedValue(A * 0.25);
    long long sA = 0, sB = 0;
    for (int i = lo; i < 208; ++i) sA += smoothed[i];
    for (int i = 208; i < kBins; ++i) sB += smoothed[i];
    const int mA = a.ZudevoduvRoundedValue(static_cast<double>(sA) / (208 - lo));
    const int mB = a.ZudevoduvRoundedValue(static_cast<double>(sB) / 48.0);
    // The cut moves up to 208 only if the bins below it are on average at least twice as high as
    // the 48 from 208 on, and each side holds a quarter of a frame's area. Means of 10000 and 1000
    // pass the first condition; a bright side with too few counts still keeps lo.
    return mA >= 2 * mB && sA >= q && sB >= q ? 208 : lo;
  }
  int lo2 = 0, hi2 = 0;
  a.ZudevoduvFindSingleLargestPeakInHistogram(h, 208, 128, lo2, hi2, mass);
  if (lo2 <= 207) {
    long long below = 0, between = 0;
    // The brighter peak starts at 208 or later, so a second one below 208 may be the better start.
    // It wins when the counts from T up to it exceed seven times those between the two starts:
    // 80000 against 10000 does, 70000 against 10000 does not. T is held at 0 or more to keep the
    // index valid.
    for (int i = std::max(T, 0); i < lo2; ++i) below += smoothed[i];
    for (int i = lo2; i < lo; ++i) between += smoothed[i];
    if (below > 7 * between) return lo2;
  }
  return lo;
}

int CleanUpThinStructures(ZudevoduvAnalysis& a, unsigned char* map) {
  const double inches = (static_cast<double>(a.m_width) / a.m_resolution) *
                        (static_cast<double>(a.m_height) / a.m_resolution);
  if (inches < kThinStructureInches) return 0;
  if (a.ZudevoduvRemoveNarrowRegionsAlongEdgeOfScratchpad(map, a.m_width, a.m_height) == -1) return -1;
  // The thinnings must come before the fattenings: what is thin disappears first and cannot grow
  // back, while larger structures regain roughly their size. The other order would close narrow
  // gaps instead.
  for (int k = 0; k < 2; ++k)
    if (a.ZudevoduvThinEdgeMap(map, a.m_width, a.m_height, a.m_black_label) == -1) return -1;
  for (int k = 0; k < 2; ++k)
    if (a.ZudevoduvFattenEdgeMap(map, a.m_width, a.m_height, a.m_black_label) == -1) return -1;
  return 0;
}

int FilmMaps::Make(ZudevoduvAnalysis& a, int threshold) {
  const std::size_t n = Pixels(a);
  dark = MakeAnalysisBuffer<unsigned char>(n);
  work = MakeAnalysisBuffer<unsigned char>(n);
  if (dark == nullptr || work == nullptr) return -1;
  // A pixel equal to the threshold counts as bright. `dark` keeps this raw result while the
  // clean-up changes only `work`, and DarkRegionsToHoles needs both.
  for (std::size_t i = 0; i < n; ++i) dark[i] = a.m_gray[i] < threshold ? a.m_black_label : a.m_white_label;
  std::memcpy(work.get(), dark.get(), n);
  return CleanUpThinStructures(a, work.get());
}

int DarkRegionsToHoles(ZudevoduvAnalysis& a, unsigned char* dark, unsigned char* work) {
  const std::size_t n = Pixels(a);
  PolygonList list;
  if (list.TraceBlocks(a, work, a.m_width, a.m_height, -1) != 0) return -1;
  for (int i = 0; i < list.count; ++i)
    if (a.ZudevoduvConvexSmearPolygonRegion(list.items, i) != 0) return -1;
  // The map may be wiped only now that its regions are held in the list; the smeared outlines are
  // then drawn onto an empty map.
  std::fill(work, work + n, a.m_white_label);
  for (int i = 0; i < list.count; ++i)
    a.ZudevoduvWriteToScratchpadFromScanLineSegments(work, list.items[i]->m_Pyrange, list.items[i]->m_Xcoordinates,
                                                     a.m_width, a.m_height, 0, 0, a.m_black_label);
  // For a dark frame around a bright window, the smeared region covers both. The frame's pixels
  // are black in both maps and turn white; the window's are bright in `dark`, so they stay black
  // in `work` and can be traced as a candidate.
  for (std::size_t i = 0; i < n; ++i)
    if (work[i] == a.m_black_label && dark[i] == a.m_black_label) work[i] = a.m_white_label;
  ReleasePolygons(a);
  return 0;
}

int MergeOverlappingBoxes(ZudevoduvAnalysis& a) {
  RegionPolygon** r = a.m_polygon_regions;
  for (int i = 0; i < a.m_number_of_polygon_regions; ++i) {
    int j = 0;
    while (j < a.m_number_of_polygon_regions) {
      if (j == i) {
        ++j;
        continue;
      }
      RegionPolygon& p = *r[i];
      const RegionPolygon& q = *r[j];
      if (a.ZudevoduvCanRegionsOverlap(p.m_Xmin, p.m_Xmax, p.m_Ymin, p.m_Ymax, q.m_Xmin, q.m_Xmax, q.m_Ymin,
                                       q.m_Ymax) != 1) {
        ++j;
        continue;
      }
      // The union is read before anything changes, since q refers to the region removed below.
      // Writing it back into p makes the next comparisons use the grown box.
      const int xmin = std::min(p.m_Xmin, q.m_Xmin), xmax = std::max(p.m_Xmax, q.m_Xmax);
      const int ymin = std::min(p.m_Ymin, q.m_Ymin), ymax = std::max(p.m_Ymax, q.m_Ymax);
      if (a.ZudevoduvRectangularizePolygonRegionFromBBox(r, i, xmin, xmax, ymin, ymax) != 0) return -1;
      p.m_Xmin = xmin;
      p.m_Xmax = xmax;
      p.m_Ymin = ymin;
      p.m_Ymax = ymax;
      RegionPolygon::Remove(r, j, a.m_number_of_polygon_regions);
      // Removal closes the gap, so j already names the next region and is not advanced. When the
      // removed region stood before i, region i has moved down by one as well.
      if (j < i) --i;
    }
  }
  return 0;
}

int TraceCandidateBoxes(ZudevoduvAnalysis& a, unsigned char* map) {
  PolygonList list;
  if (list.TraceBlocks(a, map, a.m_width, a.m_height, -1) != 0) return -1;
  // The old regions are released only after the trace has succeeded, so a failed trace leaves them
  // in place.
  if (AdoptList(a, list) != 0) return -1;
  for (int i = 0; i < a.m_number_of_polygon_regions; ++i)
    if (a.ZudevoduvRectangularizeRegion(a.m_polygon_regions, i) != 0) return -1;
  return MergeOverlappingBoxes(a);
}

void RemoveSmallCandidates(ZudevoduvAnalysis& a, int minimum) {
  for (int i = 0; i < a.m_number_of_polygon_regions;) {
    if (a.m_polygon_regions[i]->m_Sizeinpixels < minimum)
      RegionPolygon::Remove(a.m_polygon_regions, i, a.m_number_of_polygon_regions);
    else
      ++i;
  }
}

int BorderSizeScore(ZudevoduvAnalysis& a, int index, double A) {
  const RegionPolygon& r = *a.m_polygon_regions[index];
  int score = 0;
  if (r.m_Xmin == 0) --score;
  if (r.m_Xmax == a.m_width) --score;
  if (r.m_Ymin == 0) --score;
  if (r.m_Ymax == a.m_height) --score;
  // A score is never above 0. For A = 100000, a box of 80000 pixels is off by 0.2 and loses 2;
  // touching one border as well brings it to -3. Without a positive A only the borders count,
  // which also avoids dividing by 0.
  if (A > 0.0) score -= a.ZudevoduvRoundedValue(std::fabs(r.m_Sizeinpixels - A) / A / 0.1);
  return score;
}

namespace {
// The pixels candidates i and j share: the one-segment row count for two
// rectangles, the segment overlap otherwise. -1 when the counters cannot
// grow.
int SharedPixels(ZudevoduvAnalysis& a, int i, int j, int& count) {
  count = 0;
  RegionPolygon& p = *a.m_polygon_regions[i];
  RegionPolygon& q = *a.m_polygon_regions[j];
  bool overlap = false;
  // A closed rectangle has five vertices, its first corner being repeated at the end. Any other
  // outline may have several segments in a row and needs the general count.
  if (p.m_Nvertices == 5 && q.m_Nvertices == 5)
    return a.ZudevoduvCalculateOverlappingPixelsOfTwoRectangularRegions(
        p.m_Pyrange, p.m_Xcoordinates, p.m_Xmin, p.m_Xmax, p.m_Ymin, p.m_Ymax, q.m_Pyrange, q.m_Xcoordinates,
        q.m_Xmin, q.m_Xmax, q.m_Ymin, q.m_Ymax, overlap, count);
  const int status = a.ZudevoduvDoScanLineSegmentedRegionsOverlap(p.m_Pyrange, p.m_Xcoordinates, p.m_Xmin, p.m_Xmax,
                                                                  p.m_Ymin, p.m_Ymax, q.m_Pyrange, q.m_Xcoordinates,
                                                                  q.m_Xmin, q.m_Xmax, q.m_Ymin, q.m_Ymax, overlap,
                                                                  count);
  return status < 0 ? -1 : 0;
}
}  // namespace

int ResolveOverlaps(ZudevoduvAnalysis& a, double A) {
  for (int i = 0; i < a.m_number_of_polygon_regions; ++i) {
    int j = 0;
    while (j < a.m_number_of_polygon_regions) {
      if (j == i) {
        ++j;
        continue;
      }
      const RegionPolygon& p = *a.m_polygon_regions[i];
      const RegionPolygon& q = *a.m_polygon_regions[j];
      // The box test spares the pixel count for pairs that cannot meet. Boxes that overlap while
      // their regions share no pixel leave both candidates in place.
      if (a.ZudevoduvCanRegionsOverlap(p.m_Xmin, p.m_Xmax, p.m_Ymin, p.m_Ymax, q.m_Xmin, q.m_Xmax, q.m_Ymin,
                                       q.m_Ymax) != 1) {
        ++j;
        continue;
      }
      int shared = 0;
      if (SharedPixels(a, i, j, shared) != 0) return -1;
      if (shared < 1) {
        ++j;
        continue;
      }
      if (BorderSizeScore(a, i, A) >= BorderSizeScore(a, j, A)) {
        RegionPolygon::Remove(a.m_polygon_regions, j, a.m_number_of_polygon_regions);
        if (j < i) --i;
      } else {
        RegionPolygon::Remove(a.m_polygon_regions, i, a.m_number_of_polygon_regions);
        // Another region now stands at i and has to be compared from the beginning. If the removed
        // one was the last, there is none and the loop ends.
        j = 0;
        if (i >= a.m_number_of_polygon_regions) break;
      }
    }
  }
  return 0;
}

void RemoveLowScores(ZudevoduvAnalysis& a, double A) {
  for (int i = 0; i < a.m_number_of_polygon_regions;) {
    // Touching all four borders costs only 4 and is not enough by itself. Two borders with a size
    // 30 percent off score -5 and stay; at 40 percent the score is -6 and the candidate goes.
    if (BorderSizeScore(a, i, A) < -5)
      RegionPolygon::Remove(a.m_polygon_regions, i, a.m_number_of_polygon_regions);
    else
      ++i;
  }
}

namespace {
// The rounded mean gray of polygon region i (0 without pixels).
int MeanGray(ZudevoduvAnalysis& a, int i) {
  const RegionPolygon& r = *a.m_polygon_regions[i];
  if (r.m_Pyrange == nullptr || r.m_Xcoordinates == nullptr) return 0;
  long long sum = 0, count = 0;
  for (int y = 0; y < a.m_height; ++y) {
    const unsigned char* row = a.m_gray + static_cast<std::size_t>(y) * a.m_width;
    // m_Pyrange[y] is the end of row y's entries in m_Xcoordinates, and the row before gives their
    // start. With {2, 6} row 0 owns entries 0 and 1, row 1 entries 2 ... 5, that is two segments,
    // each a start and an end that is left out.
    for (int k = y == 0 ? 0 : r.m_Pyrange[y - 1]; k + 1 < r.m_Pyrange[y]; k += 2)
      for (int x = std::max(r.m_Xcoordinates[k], 0); x < std::min(r.m_Xcoordinates[k + 1], a.m_width); ++x)
        sum += row[x], ++count;
  }
  return count > 0 ? a.ZudevoduvRoundedValue(static_cast<double>(sum) / count) : 0;
}
}  // namespace

int RemoveEmptyHoles(ZudevoduvAnalysis& a) {
  // An empty hole shows the open lamp, the brightest the image gets (the
  // level a thousandth of its pixels reach); a picture, however light,
  // stays below it.
  long long counts[kBins] = {0};
  const std::size_t n = Pixels(a);
  for (std::size_t i = 0; i < n; ++i) ++counts[a.m_gray[i]];
  // Counting down from 255 ignores a few stray bright pixels. In an image of 1000000 pixels with
  // 400 at 255, 300 at 254 and 500 at 253, the sum first reaches 1000 at 253, which becomes the
  // lamp's level.
  int lamp = kBins - 1;
  for (long long above = 0; lamp > 0; --lamp) {
    above += counts[lamp];
    if (above * 1000 >= static_cast<long long>(n)) break;
  }
  for (int i = 0; i < a.m_number_of_polygon_regions;) {
    double fraction = 0.0;
    if (a.ZudevoduvComputePolygonRegionPctWhite(i, fraction) != 0) return -1;
    // Both conditions are needed. With the lamp at 253, a nearly white picture of mean 240 stays,
    // because an empty hole must reach 245.
    if (fraction > 0.975 && MeanGray(a, i) >= lamp - kLampSpread)
      RegionPolygon::Remove(a.m_polygon_regions, i, a.m_number_of_polygon_regions);
    else
      ++i;
  }
  return 0;
}

void ReleasePolygons(ZudevoduvAnalysis& a) { ReleaseAnalysisList(a.m_polygon_regions, a.m_number_of_polygon_regions); }

}  // namespace layout
