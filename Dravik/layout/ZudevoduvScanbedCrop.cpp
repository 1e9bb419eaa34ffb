// The scan-bed crop: the one page or photo lying on a flatbed, and the map
// operations that prepare its maps (border bands, smear length, painting of
// smooth areas whose colour differs from the bed background).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Dravik/layout/RegionRecords.h"
#include "Dravik/layout/TracedRegions.h"
#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "Dravik/mapkit/AnalysisLists.h"
#include "Dravik/mapkit/AnalysisObjects.h"
#include "Dravik/mapkit/EdgeStrips.h"
#include "Dravik/mapkit/ScanLines.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

namespace {

using Map = AnalysisBuffer<unsigned char>;

// An array of polygon records owned until the scope ends.
struct RecordArray {
  RecordArray() = default;
  // Copying is disabled because two arrays holding the same block would both destroy the records
  // and free it.
  RecordArray(const RecordArray&) = delete;
  RecordArray& operator=(const RecordArray&) = delete;
  ~RecordArray() {
    if (items == nullptr) return;
    // The records were built by placement new inside a raw block, so each destructor is run by
    // hand before the block goes back through AnalysisFree.
    for (int i = 0; i < count; ++i) items[i].~RegionPolygon();
    AnalysisFree(items);
  }
  // Call this once per array, on an empty one: it overwrites items without releasing an earlier
  // block. If the allocation fails it returns -1 and the array stays empty. The count is set last,
  // after every record has been constructed, since the destructor relies on it.
  int Create(int n) {
    void* block = AnalysisAlloc(static_cast<std::size_t>(n), sizeof(RegionPolygon));
    if (block == nullptr) return -1;
    items = static_cast<RegionPolygon*>(block);
    for (int i = 0; i < n; ++i) new (&items[i]) RegionPolygon();
    count = n;
    return 0;
  }
  RegionPolygon* items = nullptr;
  int count = 0;
};

// Every black block of `map` into `out` (the map ends white). 0 (no block:
// an empty array) or -1.
int TraceRecords(ZudevoduvAnalysis& a, unsigned char* map, RecordArray& out) {
  // The blocks are counted first so that the array gets its exact size, then one cursor is handed
  // through all the TraceNextBlock calls. If a call fails midway the array still holds n
  // constructed records, which its owner's destructor cleans up.
  int n = 0;
  if (a.ZudevoduvCountMapRegions(map, a.m_width, a.m_height, n) == -1) return -1;
  if (n < 1) return 0;
  if (out.Create(n) != 0) return -1;
  int cursor = 0;
  for (int i = 0; i < n; ++i)
    if (layout::TraceNextBlock(a, map, a.m_width, a.m_height, cursor, out.items[i]) != 0) return -1;
  return 0;
}

// A pixel count in square inches.
double Area(const ZudevoduvAnalysis& a, double pixels) {
  // Each axis divides by its own resolution, and an axis with none set is left in pixels. For
  // example, 2550 x 3300 pixels at 300 dpi give 8415000 / 300 / 300 = 93.5.
  if (a.m_x_resolution > 0) pixels /= a.m_x_resolution;
  if (a.m_y_resolution > 0) pixels /= a.m_y_resolution;
  return pixels;
}

double Rel(double value, double expected) { return std::fabs(value - expected) / expected; }

// Every black run of at most `longest` pixels along the lines of `map`
// (`n` lines of `length` pixels, `step` apart within, `stride` between)
// becomes white.
void ClearShortRuns(unsigned char* map, int n, int length, std::ptrdiff_t stride, std::ptrdiff_t step, int longest,
                    unsigned char black, unsigned char white) {
  // The stride and step pair lets one loop serve both directions: stride w with step 1 walks the
  // rows, stride 1 with step w walks the columns.
  for (int line = 0; line < n; ++line) {
    unsigned char* p = map + line * stride;
    int i = 0;
    while (i < length) {
      if (p[i * step] != black) {
        ++i;
        continue;
      }
      int j = i;
      while (j < length && p[j * step] == black) ++j;
      // A run of exactly `longest` pixels is cleared too. Runs that end at the edge of the line
      // are measured by their visible part only.
      if (j - i <= longest)
        for (int k = i; k < j; ++k) p[k * step] = white;
      i = j;
    }
  }
}

}  // namespace

// ---- Map operations ----

int ZudevoduvAnalysis::ZudevoduvToggleNarrowRegionsAlongEdgeOfScratchpad(unsigned char* map, int width, int height) {
  if (m_resolution < 1 || width < 1 || height < 1) return 0;
  // The depth is 0.2 inch but at most a twentieth of either side, so a small map does not lose
  // much of its area to the border band. At 300 dpi that is 60 pixels, cut to 50 on a map 1000
  // pixels wide. The minimum passed with it is a fifteenth of an inch, 20 pixels at 300 dpi.
  int deepest = ZudevoduvRoundedValue(0.2 * m_resolution);
  if (deepest < 1) return 0;
  deepest = std::min({deepest, ZudevoduvRoundedValue(0.05 * width), ZudevoduvRoundedValue(0.05 * height)});
  const int minimum = ZudevoduvRoundedValue(0.066667 * m_resolution);
  m_status = mapkit::RemoveNarrowRegionsAlongEdge(map, width, height, deepest, minimum, Labels(),
                                                  mapkit::EdgeStripAction::Toggle);
  return m_status == -1 ? -1 : 0;
}

int ZudevoduvAnalysis::ZudevoduvDetermineSmearValuesBasedOnGapsAndRuns(unsigned char* map, int width, int height,
                                                                      int& horizontalSmear, int& verticalSmear) {
  m_status = SmearLengthFromGapsAndRuns(map, width, height, 16, horizontalSmear, verticalSmear);
  return m_status;
}

// Averages the plane over the region's scan-line segments. Unusable input returns 0 without
// touching `mean`, so the caller must preset it; once past the checks it becomes 255 and stays so
// if no pixel of the region lies inside the plane. An outline repeats its first vertex at the end,
// so fewer than five vertices cannot enclose a four-cornered area.
int ZudevoduvAnalysis::ZudevoduvDetermineMeanIntensityValueInPolygonRegion(RegionPolygon* regions, int index,
                                                                          unsigned char* plane, int width, int height,
                                                                          int& mean) {
  if (regions == nullptr || index < 0 || width < 1 || height < 1 || plane == nullptr) return 0;
  const RegionPolygon& r = regions[index];
  if (r.m_Xvertices == nullptr || r.m_Pyrange == nullptr || r.m_Xcoordinates == nullptr || r.m_Nvertices < 5)
    return 0;
  mean = 255;
  std::int64_t sum = 0, pixels = 0;
  // m_Pyrange[y] is the end index of row y's entries in m_Xcoordinates, and a row starts where the
  // previous one ended. The entries come in pairs with an exclusive right end: the pair 10, 14
  // covers pixels 10 to 13. The array must hold an entry for each of the `height` rows.
  for (int y = 0; y < height; ++y)
    for (int k = y == 0 ? 0 : r.m_Pyrange[y - 1]; k + 1 < r.m_Pyrange[y]; k += 2) {
      const int x0 = std::max(r.m_Xcoordinates[k], 0);
      const int x1 = std::min(r.m_Xcoordinates[k + 1] - 1, width - 1);
      for (int x = x0; x <= x1; ++x) sum += plane[static_cast<std::size_t>(y) * width + x];
      // Without this test, a pair lying wholly outside the plane would subtract from the pixel
      // count.
      if (x1 >= x0) pixels += x1 - x0 + 1;
    }
  if (pixels > 0) mean = ZudevoduvRoundedValue(static_cast<double>(sum) / static_cast<double>(pixels));
  return 0;
}

// The gray means go in as the red ones, and the null green and blue means switch the shared
// routine to its one-plane comparison.
int ZudevoduvAnalysis::ZudevoduvFindMainBackground8Bit(RegionPolygon* regions, int n, int* means, int* edgeCounts,
                                                      int& main) {
  return ZudevoduvFindMainBackground24Bit(regions, n, means, nullptr, nullptr, edgeCounts, main);
}

// Scores each region by the joint size of all regions of like colour, weighted by how many image
// sides the region touches, and returns the index of the highest score in `main`. With no regions
// `main` is left as it was.
int ZudevoduvAnalysis::ZudevoduvFindMainBackground24Bit(RegionPolygon* regions, int n, int* redMeans, int* greenMeans,
                                                       int* blueMeans, int* edgeCounts, int& main) {
  if (regions == nullptr || n < 1) return 0;
  // Gray means alone when the other planes are absent (8-bit scans).
  const bool colour = greenMeans != nullptr && blueMeans != nullptr;
  // Gray means are alike up to a difference of 12, colour means up to a summed difference of 30.
  // These limits are the exact complement of those in ZudevoduvFindBackgroundsToAdd24Bit, so a
  // region is either alike to the main background or offered for adding; change both together.
  auto alike = [&](int j, int k) {
    if (!colour) return std::abs(redMeans[j] - redMeans[k]) < 13;
    return std::abs(redMeans[j] - redMeans[k]) + std::abs(greenMeans[j] - greenMeans[k]) +
               std::abs(blueMeans[j] - blueMeans[k]) < 31;
  };
  double best = -1.0;
  for (int k = 0; k < n; ++k) {
    // Likeness does not chain. With gray means 100, 110 and 120, the middle region collects the
    // sizes of both others, while 100 and 120 do not count each other.
    std::int64_t size = regions[k].m_Sizeinpixels;
    for (int j = 0; j < n; ++j)
      if (j != k && alike(j, k)) size += regions[j].m_Sizeinpixels;
    // The added 1 keeps regions that touch no side in the contest. A region on four sides with a
    // joint size of 1000 scores 5000 and beats an inner one of 4000. Equal scores go to the lower
    // index.
    const double score = static_cast<double>(edgeCounts[k] + 1) * static_cast<double>(size);
    if (score > best) {
      best = score;
      main = k;
    }
  }
  return 0;
}

int ZudevoduvAnalysis::ZudevoduvFindBackgroundsToAdd8Bit(RegionPolygon* regions, int n, int* means, bool* add,
                                                        int main) {
  return ZudevoduvFindBackgroundsToAdd24Bit(regions, n, means, nullptr, nullptr, add, main);
}

// Flags every region whose mean is too far from that of the main background. It only ever sets
// flags and never clears one, so the caller must have initialised `add`; an index outside the
// range leaves them all alone.
int ZudevoduvAnalysis::ZudevoduvFindBackgroundsToAdd24Bit(RegionPolygon* /*regions*/, int n, int* redMeans,
                                                         int* greenMeans, int* blueMeans, bool* add, int main) {
  if (main < 0 || main >= n) return 0;
  const bool colour = greenMeans != nullptr && blueMeans != nullptr;
  for (int j = 0; j < n; ++j) {
    if (j == main) continue;
    const bool differs = colour ? std::abs(redMeans[j] - redMeans[main]) + std::abs(greenMeans[j] - greenMeans[main]) +
                                          std::abs(blueMeans[j] - blueMeans[main]) > 30
                                : std::abs(redMeans[j] - redMeans[main]) > 12;
    if (differs) add[j] = true;
  }
  return 0;
}

// Finds large smooth areas where `entropy` is 0, picks the main background among them and paints
// back only those of a different colour. `entropy` must hold the 0 or 1 content flags, not raw
// values. Unusable input returns 0 with `background` untouched, so the caller has to whiten it
// beforehand.
int ZudevoduvAnalysis::ZudevoduvPaintBackgroundMap(unsigned char* entropy, unsigned char* background) {
  if (m_width < 1 || m_height < 1 || (m_bits_per_pixel != 8 && m_bits_per_pixel != 24)) return 0;
  // The mean of the two resolutions, with halves rounded up: 300 and 301 give 301.
  m_resolution = (m_x_resolution + m_y_resolution + 1) / 2;
  const bool colour = m_bits_per_pixel == 24;
  if (colour ? (m_red == nullptr || m_green == nullptr || m_blue == nullptr) : m_gray == nullptr) return 0;
  const int w = m_width, h = m_height;
  const std::size_t n = static_cast<std::size_t>(w) * h;
  // Each entry sums the pixel's differences from its neighbours, every difference being credited
  // to both pixels. The loop stops one short of the last row and column, so border pixels collect
  // fewer differences and the bottom right corner collects none.
  AnalysisBuffer<int> gradient = MakeAnalysisBuffer<int>(n);
  if (!gradient) return m_status = -1;
  std::memset(gradient.get(), 0, n * sizeof(int));
  auto diff = [&](std::size_t i, std::size_t j) {
    if (!colour) return std::abs(m_gray[i] - m_gray[j]);
    return std::abs(m_red[i] - m_red[j]) + std::abs(m_green[i] - m_green[j]) + std::abs(m_blue[i] - m_blue[j]);
  };
  for (int y = 0; y + 1 < h; ++y)
    for (int x = 0; x + 1 < w; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * w + x;
      const int dh = diff(i, i + 1), dv = diff(i, i + w);
      gradient[i] += dh + dv;
      gradient[i + 1] += dh;
      gradient[i + w] += dv;
    }
  // The colour limit is three times the gray one because the differences of three planes are
  // summed.
  const int smooth = colour ? 48 : 16;
  for (std::size_t i = 0; i < n; ++i)
    background[i] = (gradient[i] < smooth && entropy[i] == 0) ? m_black_label : m_white_label;
  gradient.reset();

  // Runs up to a quarter inch, 75 pixels at 300 dpi, are dropped, so that only areas wide and tall
  // enough survive.
  const int longest = std::max(ZudevoduvRoundedValue(m_resolution * 0.25), 1);
  // Clearing columns can cut a long row run into short pieces, which only a second sweep over the
  // rows removes; the column sweep then follows up in the same way.
  for (int pass = 0; pass < 2; ++pass) {
    ClearShortRuns(background, h, w, w, 1, longest, m_black_label, m_white_label);
    ClearShortRuns(background, w, h, 1, w, longest, m_black_label, m_white_label);
  }

  RecordArray regions;
  // Tracing leaves `background` white, which is why the chosen regions are written back at the end
  // and the rest need no erasing.
  if ((m_status = TraceRecords(*this, background, regions)) == -1) return -1;
  const int count = regions.count;
  if (count == 0) return 0;
  AnalysisBuffer<int> edges = MakeAnalysisBuffer<int>(count);
  // One block holds the three planes one after another. For gray scans only the first part is
  // measured, and the other two stay at 255.
  AnalysisBuffer<int> means = MakeAnalysisBuffer<int>(3 * static_cast<std::size_t>(count));
  AnalysisBuffer<bool> add = MakeAnalysisBuffer<bool>(count);
  if (!edges || !means || !add) return m_status = -1;
  int* red = means.get();
  int* green = red + count;
  int* blue = green + count;
  for (int k = 0; k < count; ++k) {
    const RegionPolygon& r = regions.items[k];
    // The number of image sides the region's box touches, 0 to 4. The maxima are exclusive, so the
    // right and bottom sides are met at w and h.
    edges[k] = (r.m_Xmin == 0) + (r.m_Xmax == w) + (r.m_Ymin == 0) + (r.m_Ymax == h);
    // The preset values cover the early returns of the mean routine, which leave its output
    // unwritten.
    red[k] = green[k] = blue[k] = 255;
    add[k] = false;
    if (colour) {
      ZudevoduvDetermineMeanIntensityValueInPolygonRegion(regions.items, k, m_red, w, h, red[k]);
      ZudevoduvDetermineMeanIntensityValueInPolygonRegion(regions.items, k, m_green, w, h, green[k]);
      ZudevoduvDetermineMeanIntensityValueInPolygonRegion(regions.items, k, m_blue, w, h, blue[k]);
    } else {
      ZudevoduvDetermineMeanIntensityValueInPolygonRegion(regions.items, k, m_gray, w, h, red[k]);
    }
    red[k] = std::clamp(red[k], 0, 255);
    green[k] = std::clamp(green[k], 0, 255);
    blue[k] = std::clamp(blue[k], 0, 255);
  }
  int main = 0;
  if (colour) {
    ZudevoduvFindMainBackground24Bit(regions.items, count, red, green, blue, edges.get(), main);
    ZudevoduvFindBackgroundsToAdd24Bit(regions.items, count, red, green, blue, add.get(), main);
  } else {
    ZudevoduvFindMainBackground8Bit(regions.items, count, red, edges.get(), main);
    ZudevoduvFindBackgroundsToAdd8Bit(regions.items, count, red, add.get(), main);
  }
  for (int k = 0; k < count; ++k) {
    if (!add[k]) continue;
    const RegionPolygon& r = regions.items[k];
    // The extent is the box's width plus height, so size divided by extent comes close to the
    // width of a long strip. A strip of 30 x 3000 pixels at 300 dpi gives 90000 / 3030 / 300,
    // about 0.1 inch, and is skipped if it touches a side; a 600 x 600 block gives 1.0 and is
    // painted.
    const int extent = r.m_Xmax + r.m_Ymax - r.m_Xmin - r.m_Ymin;
    // A thin strip along the border is shadow rather than content.
    if (edges[k] > 0 && extent > 0 && m_resolution > 0 &&
        static_cast<double>(r.m_Sizeinpixels) / extent / m_resolution < 0.25)
      continue;
    ZudevoduvWriteToScratchpadFromScanLineSegments(background, r.m_Pyrange, r.m_Xcoordinates, w, h, 0, 0,
                                                   m_black_label);
  }
  return 0;
}

// ---- Decisions ----

RegionFull* ZudevoduvAnalysis::ZudevoduvStartSingleFullRegion() {
  // The former result is dropped first, so each call starts a new result with a single region. The
  // returned pointer is also the list's entry 0: callers fill it in place and must not free it.
  // Null means that an allocation failed.
  ReleaseAnalysisList(m_full_regions, m_number_of_full_regions);
  m_full_region_capacity = 0;
  // The list and the region exist before the count claims them.
  RegionFull** list = AnalysisNew<RegionFull*>(1);
  if (list == nullptr) return nullptr;
  list[0] = nullptr;
  m_full_regions = list;
  m_full_region_capacity = 1;
  RegionFull* r = AnalysisCreate<RegionFull>();
  if (r == nullptr) return nullptr;
  list[0] = r;
  m_number_of_full_regions = 1;
  return r;
}

// Makes the whole image the result: one solid region, rated as a photo with probability 1, with
// outline, scan-line segments and histograms. After -1 a partly filled region can remain in the
// list, so callers must go by the return value and not by the count.
int ZudevoduvAnalysis::ZudevoduvFormSingleFullScanbedRegion() {
  RegionFull* r = ZudevoduvStartSingleFullRegion();
  if (r == nullptr) return -1;
  r->m_Xmin = 0;
  r->m_Xmax = m_width;
  r->m_Ymin = 0;
  r->m_Ymax = m_height;
  // The outline is closed, so the fifth vertex repeats the first.
  const int xs[5] = {0, m_width, m_width, 0, 0};
  const int ys[5] = {0, 0, m_height, m_height, 0};
  r->m_Xvertices = AnalysisNew<int>(5);
  r->m_Yvertices = AnalysisNew<int>(5);
  if (r->m_Xvertices == nullptr || r->m_Yvertices == nullptr) return -1;
  std::memcpy(r->m_Xvertices, xs, sizeof xs);
  std::memcpy(r->m_Yvertices, ys, sizeof ys);
  r->m_Nvertices = 5;
  r->m_Solidflag = true;
  r->m_Sizeinpixels = m_width * m_height;
  r->m_Junkprobability = r->m_Textprobability = r->m_Drawingprobability = r->m_Tableprobability = 0.0;
  r->m_Photoprobability = 1.0;
  r->setRegiontype();
  r->EnsureUnityPValueAssigned();
  int nx = 0;
  if (mapkit::ScanConvertOutline(r->m_Xvertices, r->m_Yvertices, 5, m_height, r->m_Pyrange, r->m_Xcoordinates, nx) !=
      0)
    return -1;
  r->m_Nxcoordinates = nx;
  m_status = r->GenerateHistograms(m_gray, m_red, m_green, m_blue, m_width, m_height, m_bits_per_pixel);
  if (m_status < 0) return -1;
  // Index 0 is the region just formed. The colour content is determined only when a gray plane
  // exists.
  if (m_gray != nullptr && (m_status = ZudevoduvDetermineColorContentOfFullRegion(0)) < 0) return -1;
  return 0;
}

// The candidate with the least content outside it wins, provided no other shares that least sum.
// On a tie the smallest overlap sum among all candidates decides, the first one if that ties as
// well. Outside sums 500, 0, 300 give index 1; with 0, 0, 500 the overlap sums 40, 10, 90 decide,
// again for index 1.
int ZudevoduvAnalysis::ZudevoduvDetermineBestCandidateBackground(int* overlapSums, int* outsideSums, int n,
                                                                int& best) {
  best = 0;
  if (n < 1) return 0;
  const int least = *std::min_element(outsideSums, outsideSums + n);
  if (std::count(outsideSums, outsideSums + n, least) == 1) {
    best = static_cast<int>(std::find(outsideSums, outsideSums + n, least) - outsideSums);
    return 0;
  }
  best = static_cast<int>(std::min_element(overlapSums, overlapSums + n) - overlapSums);
  return 0;
}

// Judges by physical size whether background and foreground together make a page and whether the
// foreground is a photo. `isPage` is cleared at once, but `isPhoto` is written only along with a
// verdict, so it must be initialised by the caller and can carry over from an earlier test.
int ZudevoduvAnalysis::ZudevoduvIsBackgroundAPageIsForegroundAPhoto(RegionPolygon* backgrounds, int backgroundIndex,
                                                                   RegionPolygon* foregrounds, int foregroundIndex,
                                                                   bool& isPage, bool& isPhoto) {
  RegionPolygon& b = backgrounds[backgroundIndex];
  RegionPolygon& f = foregrounds[foregroundIndex];
  constexpr double tau = 0.0125;
  const double image = Area(*this, static_cast<double>(m_width) * m_height);
  isPage = false;
  bool overlap = false;
  int shared = 0;
  if (ZudevoduvDoScanLineSegmentedRegionsOverlap(f.m_Pyrange, f.m_Xcoordinates, f.m_Xmin, f.m_Xmax, f.m_Ymin,
                                                 f.m_Ymax, b.m_Pyrange, b.m_Xcoordinates, b.m_Xmin, b.m_Xmax,
                                                 b.m_Ymin, b.m_Ymax, overlap, shared) == -1)
    return -1;
  // The joint area counts the shared pixels once: 1000 and 5000 pixels with 800 shared make 5200.
  const double area = Area(*this, static_cast<double>(f.m_Sizeinpixels) + b.m_Sizeinpixels - shared);
  const double xr = m_x_resolution > 0 ? m_x_resolution : 1.0, yr = m_y_resolution > 0 ? m_y_resolution : 1.0;
  double W = (std::max(f.m_Xmax, b.m_Xmax) - std::min(f.m_Xmin, b.m_Xmin)) / xr;
  double H = (std::max(f.m_Ymax, b.m_Ymax) - std::min(f.m_Ymin, b.m_Ymin)) / yr;
  // A joint box below 0.0016 square inch, which is 0.04 inch squared, gets no verdict.
  if (W * H < 0.0016) return 0;
  // The box round a skewed or ragged page is larger than the page, so both sides shrink by one
  // factor until their product equals the true area. A box of 9 x 12 inches with an area of 93.5
  // gets the factor 0.930 and becomes about 8.37 x 11.17.
  if (area < W * H) {
    const double k = std::sqrt(area / (W * H));
    W *= k;
    H *= k;
  }
  // Either orientation passes, with both sides and the area within 1.25 percent. The area compared
  // is the joint one, also when a and c are the sides of the foreground alone.
  auto sized = [&](double a, double c, double w0, double h0, double e) {
    return (Rel(a, w0) <= tau && Rel(c, h0) <= tau && Rel(area, e) <= tau) ||
           (Rel(c, w0) <= tau && Rel(a, h0) <= tau && Rel(area, e) <= tau);
  };
  // The two paper sizes exclude each other: letter allows areas up to 94.67 square inches, while
  // A4 starts at 95.47. `big` takes what is larger than a letter page or fills 95 percent of the
  // image without matching either.
  const bool letter = sized(W, H, 8.5, 11.0, 93.5);
  const bool a4 = sized(W, H, 8.27, 11.69, 96.68);
  const bool big = (letter || a4) ? false : (area > 93.5 || area >= 0.95 * image);
  const double fw = (f.m_Xmax - f.m_Xmin) / xr, fh = (f.m_Ymax - f.m_Ymin) / yr;
  const bool photoSize = sized(fw, fh, 3.5, 5.0, 17.5) || sized(fw, fh, 4.0, 6.0, 24.0) ||
                         sized(fw, fh, 5.9055, 3.937, 23.25);
  if (letter || a4) {
    isPage = true;
    isPhoto = false;
    // When the scan itself has the size of the paper, a match may be just the bed. A foreground
    // box below five eighths of the image, about 58.4 square inches for letter, then turns the
    // verdict from page to photo.
    if (letter && Rel(image, 93.5) <= tau && fw * fh < 0.625 * image) {
      isPhoto = true;
      isPage = false;
    } else if (a4 && Rel(image, 96.68) <= tau && isPage && fw * fh < 0.625 * image) {
      isPhoto = true;
      isPage = false;
    }
  } else if (big) {
    isPage = true;
    isPhoto = false;
    if (photoSize) {
      isPage = false;
      isPhoto = true;
    }
    // The order matters from here: a foreground under half the joint area makes it a photo, and
    // only a verdict that is still a page reaches the next test. There a background spanning the
    // whole image sets `isPhoto` as well, so both flags can be true together.
    if (isPage && fw * fh < 0.5 * area) {
      isPage = false;
      isPhoto = true;
    }
    if (isPage && b.m_Xmin == 0 && b.m_Xmax == m_width && b.m_Ymin == 0 && b.m_Ymax == m_height) isPhoto = true;
  } else if (photoSize) {
    isPhoto = true;
    isPage = false;
  }
  return 0;
}

// Merges the boxes of the regions that are not small and reports whether at least one merged box
// passes as a photo, by quality or by shape. A null `small` skips no region. Without both
// resolutions or without regions the answer is false.
int ZudevoduvAnalysis::ZudevoduvTestForPhotoRegionCluster(bool* small, RegionPolygon* regions, int n, bool& found) {
  found = false;
  if (m_x_resolution < 1 || m_y_resolution < 1 || n < 1 || regions == nullptr) return 0;
  AnalysisBuffer<int> boxes = MakeAnalysisBuffer<int>(4 * static_cast<std::size_t>(n));
  if (!boxes) return -1;
  int k = 0;
  for (int i = 0; i < n; ++i) {
    if (small != nullptr && small[i]) continue;
    int* b = &boxes[4 * k++];
    b[0] = regions[i].m_Xmin, b[1] = regions[i].m_Xmax, b[2] = regions[i].m_Ymin, b[3] = regions[i].m_Ymax;
  }
  for (int a = 0; a < k; ++a) {
    int* ba = &boxes[4 * a];
    // A box that has grown may now reach one it passed by earlier, so the scan repeats until a
    // pass merges nothing. Spans 0-10, 15-20 and 8-16, in that order, need two passes: the third
    // is taken first, making 0-16, and then the second.
    for (bool merged = true; merged;) {
      merged = false;
      for (int c = a + 1; c < k;) {
        int* bc = &boxes[4 * c];
        if (bc[0] <= ba[1] && bc[1] >= ba[0] && bc[2] <= ba[3] && bc[3] >= ba[2]) {
          ba[0] = std::min(ba[0], bc[0]), ba[1] = std::max(ba[1], bc[1]);
          ba[2] = std::min(ba[2], bc[2]), ba[3] = std::max(ba[3], bc[3]);
          // The last boxes close the gap, so `c` stays where it is and meets the box that moved
          // in.
          std::memmove(bc, bc + 4, 4 * sizeof(int) * static_cast<std::size_t>(k - c - 1));
          --k;
          merged = true;
        } else {
          ++c;
        }
      }
    }
  }
  std::int64_t total = 0;
  for (int c = 0; c < k; ++c) {
    const int* b = &boxes[4 * c];
    const std::int64_t pixels = static_cast<std::int64_t>(b[1] - b[0]) * (b[3] - b[2]);
    const int quality = ZudevoduvIsHighQuality(b[0], b[1], b[2], b[3]);
    // Quality 1 counts without regard to shape, quality 0 has to pass the size and ratio test
    // below, and any other result is ignored.
    if (quality == 1) {
      total += pixels;
      continue;
    }
    if (quality != 0) continue;
    const double w = static_cast<double>(b[1] - b[0]) / m_x_resolution;
    const double h = static_cast<double>(b[3] - b[2]) / m_y_resolution;
    // The first pair of bounds that applies decides; the ratio tests are
    // one-sided, so any smaller ratio passes too.
    auto shaped = [&](double longSide, double shortSide, double ratio) {
      if (w > longSide && h > shortSide) return w / h - ratio < 0.0125;
      if (w > shortSide && h > longSide) return h / w - ratio < 0.0125;
      return false;
    };
    // The three formats are 5 x 3.5, 6 x 4 and 5.906 x 3.937 inches, the last being 15 x 10 cm. A
    // box must exceed both sides of a format. One of 7 x 5 inches passes the first, as its ratio
    // of 1.4 lies below 1.4286.
    if (shaped(5.0, 3.5, 1.4285714285714286) || shaped(6.0, 4.0, 1.5) ||
        shaped(5.905511811023622, 3.937007874015748, 1.5))
      total += pixels;
  }
  found = total >= 1;
  return 0;
}

// Tells whether the region fills at least nine tenths of the tightest rectangle laid round it at
// the angle m_Skew, so m_Skew must be settled before the call. An outline that already has four
// corners gives false, as does a rectangle reaching outside the image.
int ZudevoduvAnalysis::ZudevoduvIsRegionRectangularizable(RegionPolygon* regions, int index, bool& result) {
  result = false;
  if (regions == nullptr || index < 0 || m_height < 1 || m_width < 1) return 0;
  const RegionPolygon& r = regions[index];
  if (r.m_Nvertices == 5 || r.m_Nvertices < 1 || r.m_Xvertices == nullptr) return 0;
  const double t = std::tan(m_Skew);
  double umin = 0, umax = 0, vmin = 0, vmax = 0;
  for (int i = 0; i < r.m_Nvertices; ++i) {
    // The vertices are projected on axes tilted by the skew. The extremes of u and v are the sides
    // of the rectangle; both are scaled by the square root of 1 + t * t, which the division below
    // undoes.
    const double u = r.m_Xvertices[i] + t * r.m_Yvertices[i], v = r.m_Yvertices[i] - t * r.m_Xvertices[i];
    if (i == 0 || u < umin) umin = u;
    if (i == 0 || u > umax) umax = u;
    if (i == 0 || v < vmin) vmin = v;
    if (i == 0 || v > vmax) vmax = v;
  }
  const double us[4] = {umin, umax, umax, umin}, vs[4] = {vmax, vmax, vmin, vmin};
  int xs[5], ys[5];
  for (int i = 0; i < 4; ++i) {
    // This inverts the projection. With t = 0.1 the point (100, 50) has u = 105 and v = 40, and
    // the way back gives (105 - 4) / 1.01 = 100 and (10.5 + 40) / 1.01 = 50. Corners exactly at
    // m_width or m_height are accepted, since maxima are exclusive.
    xs[i] = ZudevoduvRoundedValue((us[i] - t * vs[i]) / (1 + t * t));
    ys[i] = ZudevoduvRoundedValue((t * us[i] + vs[i]) / (1 + t * t));
    if (xs[i] < 0 || xs[i] > m_width || ys[i] < 0 || ys[i] > m_height) return 0;
  }
  xs[4] = xs[0], ys[4] = ys[0];
  int* rowRange = nullptr;
  int* xValues = nullptr;
  int nx = 0;
  if (mapkit::ScanConvertOutline(xs, ys, 5, m_height, rowRange, xValues, nx) != 0) {
    // The arrays are released on failure too, which is why both pointers start as null.
    AnalysisFree(rowRange);
    AnalysisFree(xValues);
    return -1;
  }
  int pixels = 0;
  ZudevoduvCalculateSizeInPixels(rowRange, m_width, m_height, xValues, pixels);
  AnalysisFree(rowRange);
  AnalysisFree(xValues);
  if (pixels > 0) result = static_cast<double>(r.m_Sizeinpixels) / pixels >= 0.9;
  return 0;
}

// Joins the estimate from non-solid regions (sN, cN) with that from solid ones (sS, cS) and sets
// m_Skew. If the first was not computed it comes in as zeros, and the fused confidence is then
// simply cS.
void ZudevoduvAnalysis::FuseScanbedSkew(double sN, double cN, double sS, double cS, double& confidence) {
  constexpr double delta = 0.010471975511966667;
  // The chance that not both estimates are wrong, treating them as independent: 0.8 and 0.9 give 1
  // - 0.2 * 0.1 = 0.98. It is used only when the two agree within delta, which is 0.6 degrees in
  // radians.
  const double fused = 1.0 - (1.0 - cN) * (1.0 - cS);
  if (cS > 0.999) {
    m_Skew = sS;
    confidence = cS;
  } else if (std::fabs(sN - sS) >= delta) {
    m_Skew = cN < cS ? sS : sN;
    confidence = cN < cS ? cS : cN;
  } else {
    m_Skew = cN < cS ? sS : sN;
    confidence = fused;
  }
  // A weak result is kept only if both estimates agree and both are clearly off zero; otherwise
  // the skew falls back to 0 while the confidence stays as computed. For example, 0.03 and 0.032
  // with confidences 0.5 and 0.6 keep 0.032 at 0.8.
  if (confidence < 0.95) {
    if (std::fabs(sN) < delta || std::fabs(sS) < delta || std::fabs(sN - sS) >= delta) {
      m_Skew = 0.0;
    } else {
      confidence = fused;
      if (confidence >= 0.95) m_Skew = cN < cS ? sS : sN;
    }
  }
}

// ---- The crop ----

namespace {

// Regions i and j whose boxes intersect or touch.
bool BoxesMeet(const RegionPolygon& j, const RegionPolygon& i) {
  // The maxima are exclusive and yet compared inclusively, so boxes 0-10 and 10-20 meet although
  // they share no pixel. Adjoining regions depend on this to reach the apposition test.
  return j.m_Xmin <= i.m_Xmax && j.m_Xmax >= i.m_Xmin && j.m_Ymin <= i.m_Ymax && j.m_Ymax >= i.m_Ymin;
}

// Every pixel at most `reach` pixels from a `label` pixel of the `width` x
// `height` pad (along the rows, the columns or both) takes the label; `was`
// holds max(width, height) bytes of scratch.
void GrowLabel(unsigned char* pad, int width, int height, int reach, unsigned char label, unsigned char* was) {
  if (reach < 1 || width < 1 || height < 1) return;
  auto grow = [&](unsigned char* first, int n, std::ptrdiff_t step) {
    // The labels are noted before any are written, as otherwise each new one would spread further
    // and fill the line.
    for (int i = 0; i < n; ++i) was[i] = first[i * step] == label;
    // `last` starts just out of reach, so nothing is labelled before the first true label: at i =
    // 0 the distance is reach + 1. `next` does the same for the way back.
    for (int i = 0, last = -reach - 1; i < n; ++i) {
      if (was[i]) last = i;
      if (i - last <= reach) first[i * step] = label;
    }
    for (int i = n - 1, next = n + reach; i >= 0; --i) {
      if (was[i]) next = i;
      if (next - i <= reach) first[i * step] = label;
    }
  };
  // The columns work on the rows' result, so the growth covers diagonals as well. With a reach of
  // 2, a single pixel becomes a 5 x 5 square.
  for (int y = 0; y < height; ++y) grow(pad + static_cast<std::ptrdiff_t>(y) * width, width, 1);
  for (int x = 0; x < width; ++x) grow(pad + x, height, width);
}

unsigned char* CopyOf(const unsigned char* map, std::size_t n) {
  unsigned char* copy = AnalysisNew<unsigned char>(n);
  if (copy != nullptr) std::memcpy(copy, map, n);
  return copy;
}

}  // namespace

// For each candidate background this adds up the foreground it fails to cover. overlapSums takes
// the uncovered part of overlapping regions and the whole of touching ones; outsideSums takes the
// whole of every region that shares no pixel with it. Small regions count for nothing, and
// ZudevoduvDetermineBestCandidateBackground reads the sums as costs.
int ZudevoduvAnalysis::ScanbedCandidateSums(RegionPolygon* candidates, int nc, RegionPolygon* foregrounds,
                                            const bool* small, int nf, int* overlapSums, int* outsideSums) {
  int cut = 0;
  // With more than 100 candidates only the largest are measured. `k` counts the candidates at
  // least as large as i, and the lowest k from 100 up sets the cut: of 150 different sizes the 50
  // smallest are skipped. Candidates that tie with the cut are still measured.
  if (nc > 100) {
    int bestK = 0;
    for (int i = 0; i < nc; ++i) {
      int k = 0;
      for (int j = 0; j < nc; ++j) k += candidates[j].m_Sizeinpixels >= candidates[i].m_Sizeinpixels ? 1 : 0;
      if (k >= 100 && (bestK == 0 || k < bestK)) bestK = k, cut = candidates[i].m_Sizeinpixels;
    }
  }
  for (int i = 0; i < nc; ++i) {
    overlapSums[i] = outsideSums[i] = 0;
    RegionPolygon& c = candidates[i];
    if (c.m_Sizeinpixels < cut) continue;
    for (int j = 0; j < nf; ++j) {
      if (small[j]) continue;
      RegionPolygon& f = foregrounds[j];
      bool overlap = false;
      int shared = 0;
      if (ZudevoduvCanRegionsOverlap(f.m_Xmin, f.m_Xmax, f.m_Ymin, f.m_Ymax, c.m_Xmin, c.m_Xmax, c.m_Ymin,
                                     c.m_Ymax) == 1) {
        if ((m_status = ZudevoduvDoScanLineSegmentedRegionsOverlap(f.m_Pyrange, f.m_Xcoordinates, f.m_Xmin, f.m_Xmax,
                                                                   f.m_Ymin, f.m_Ymax, c.m_Pyrange, c.m_Xcoordinates,
                                                                   c.m_Xmin, c.m_Xmax, c.m_Ymin, c.m_Ymax, overlap,
                                                                   shared)) == -1)
          return -1;
      }
      // A region of 1000 pixels with 700 shared adds 300 here and nothing to the outside sum.
      if (overlap) {
        overlapSums[i] += f.m_Sizeinpixels - shared;
        continue;
      }
      bool appose = false;
      if (BoxesMeet(f, c))
        ZudevoduvDoRegionsAppose(f.m_Pyrange, f.m_Xcoordinates, f.m_Xmin, f.m_Xmax, f.m_Ymin, f.m_Ymax, c.m_Pyrange,
                                 c.m_Xcoordinates, c.m_Xmin, c.m_Xmax, c.m_Ymin, c.m_Ymax, appose);
      if (appose) overlapSums[i] += f.m_Sizeinpixels;
      outsideSums[i] += f.m_Sizeinpixels;
    }
  }
  // Skipped candidates still have sums of 0, which would win every minimum. They are raised to one
  // above the highest measured sum so that they cannot be chosen.
  if (nc > 100) {
    const int topA = std::max(0, *std::max_element(overlapSums, overlapSums + nc));
    const int topB = std::max(0, *std::max_element(outsideSums, outsideSums + nc));
    for (int i = 0; i < nc; ++i)
      if (candidates[i].m_Sizeinpixels < cut) overlapSums[i] = topA + 1, outsideSums[i] = topB + 1;
  }
  return 0;
}

int ZudevoduvAnalysis::ZudevoduvCropScanbed(int& left, int& right, int& top, int& bottom, double& skewConfidence,
                                           double& nonCropP, bool& photoCluster) {
  if (m_height < 1 || m_width < 1) {
    left = 0, right = m_width, top = 0, bottom = m_height;
    return 0;
  }
  // An unsupported or inconsistent image returns 0 with every output as the caller passed it.
  if (static_cast<long long>(m_number_of_pixels) != static_cast<long long>(m_width) * m_height ||
      (m_bits_per_pixel != 8 && m_bits_per_pixel != 24))
    return 0;
  m_resolution = (m_x_resolution + m_y_resolution + 1) / 2;
  if (m_resolution < 1) return -3;
  // nonCropP works both ways: it comes in as the threshold for the check for content outside the
  // crop and goes out as the probability found, so it has to be saved before it is overwritten.
  const double threshold = nonCropP;
  double p = 0.95;
  photoCluster = false;
  skewConfidence = 0.0;
  const int result = CropScanbedSteps(threshold, p, skewConfidence, photoCluster, left, right, top, bottom);
  // Without a result region no check stands behind the crop.
  nonCropP = m_number_of_full_regions > 0 ? p : 0.0;
  // After a failure the box is neither taken from the result nor clamped, so callers must not use
  // it.
  if (result < 0) return result;

  // The box of the result, kept inside the image with one column and row.
  if (m_number_of_full_regions > 0 && m_full_regions != nullptr) {
    for (int k = 0; k < m_number_of_full_regions; ++k) {
      const RegionFull* r = m_full_regions[k];
      if (r == nullptr) continue;
      if (k == 0 || r->m_Xmin < left) left = r->m_Xmin;
      if (k == 0 || r->m_Xmax > right) right = r->m_Xmax;
      if (k == 0 || r->m_Ymin < top) top = r->m_Ymin;
      if (k == 0 || r->m_Ymax > bottom) bottom = r->m_Ymax;
    }
  }
  // Brings both ends into 0 to limit and keeps at least one pixel between them. For a limit of
  // 100, an empty span at 0 becomes 0-1 and one at 100 becomes 99-100.
  auto clampSpan = [](int& low, int& high, int limit) {
    low = std::clamp(low, 0, limit);
    high = std::clamp(high, 0, limit);
    if (high <= low) {
      if (high >= 1)
        low = high - 1;
      else
        high = low + 1;
    }
  };
  clampSpan(left, right, m_width);
  clampSpan(top, bottom, m_height);
  return 0;
}

// Runs the crop in a fixed order: content and quiet maps, foreground regions, skew, rectangles
// round the content, candidate backgrounds, then the page or photo decision. The result goes into
// the full-region list and `p`; the four sides get only a provisional box that the caller replaces
// once a region exists. Negative means failure, and 0 may also mean that no region was formed.
int ZudevoduvAnalysis::CropScanbedSteps(double threshold, double& p, double& skewConfidence, bool& photoCluster,
                                        int& left, int& right, int& top, int& bottom) {
  const int w = m_width, h = m_height;
  const std::size_t n = static_cast<std::size_t>(w) * h;
  const unsigned char black = m_black_label, white = m_white_label;

  // Maps: entropy E, quiet areas M, content D.
  Map entropy = MakeAnalysisBuffer<unsigned char>(n);
  Map quiet = MakeAnalysisBuffer<unsigned char>(n);
  if (!entropy || !quiet) return m_status = -1;
  std::memset(entropy.get(), 0, n);
  if ((m_status = ZudevoduvFillEntropyMap(entropy.get())) < 0) return m_status;
  // The quiet map needs the raw entropy values, so it is taken before the thresholding step turns
  // the entropy map into labels.
  for (std::size_t i = 0; i < n; ++i) quiet[i] = entropy[i] < 9 ? black : white;
  ZudevoduvRemoveShortRunsInMap(quiet.get(), w, h, std::max(1, ZudevoduvRoundedValue(m_resolution * 0.01)));
  unsigned char t = 0;
  if ((m_status = ZudevoduvThresholdEntropyMap(entropy.get(), t)) < 0) return m_status;
  // From here on `entropy` holds content flags, 1 or 0, the form that ZudevoduvPaintBackgroundMap
  // expects.
  for (std::size_t i = 0; i < n; ++i) entropy[i] = entropy[i] == black ? 1 : 0;
  if ((m_status = ZudevoduvThreshold()) == -1) return -1;
  if ((m_status = ZudevoduvGenerateThresholdAndRegionMap()) == -1) return -1;
  if (m_region_map != nullptr) {
    Map saved = MakeAnalysisBuffer<unsigned char>(n);
    if (!saved) return m_status = -1;
    std::memcpy(saved.get(), m_region_map, n);
    if ((m_status = ZudevoduvToggleNarrowRegionsAlongEdgeOfScratchpad(m_region_map, w, h)) == -1) return -1;
    // Whatever the toggle changed belongs to a narrow band along the border, and the comparison
    // with the saved copy finds exactly those pixels and drops them from the content.
    for (std::size_t i = 0; i < n; ++i)
      if (saved[i] != m_region_map[i]) entropy[i] = 0;
  }
  {
    Map painted = MakeAnalysisBuffer<unsigned char>(n);
    if (!painted) return m_status = -1;
    // The pad is whitened first because the painting routine can return 0 without writing to it.
    // Painted pixels then count as content, which brings in smooth areas that have no texture of
    // their own.
    std::memset(painted.get(), white, n);
    if ((m_status = ZudevoduvPaintBackgroundMap(entropy.get(), painted.get())) == -1) return -1;
    for (std::size_t i = 0; i < n; ++i)
      if (painted[i] == black) entropy[i] = 1;
  }
  Map content = MakeAnalysisBuffer<unsigned char>(n);
  if (!content) return m_status = -1;
  for (std::size_t i = 0; i < n; ++i) content[i] = entropy[i] == 0 ? white : black;
  {
    // Both copies are made before the old maps are released, so a failed allocation leaves the
    // members unchanged.
    unsigned char* regionMap = CopyOf(content.get(), n);
    unsigned char* thresholdMap = CopyOf(content.get(), n);
    if (regionMap == nullptr || thresholdMap == nullptr) {
      ReleaseAnalysisArray(regionMap);
      ReleaseAnalysisArray(thresholdMap);
      return m_status = -1;
    }
    ReleaseAnalysisArray(m_region_map);
    ReleaseAnalysisArray(m_threshold_map);
    m_region_map = regionMap;
    m_threshold_map = thresholdMap;
  }
  int hs = 1, vs = 1;
  if ((m_status = ZudevoduvDetermineSmearValuesBasedOnGapsAndRuns(content.get(), w, h, hs, vs)) < 0) return m_status;
  if ((hs > 0 || vs > 0) && (m_status = ZudevoduvSmearMap(content.get(), w, h, hs, vs, black)) == -1) return -1;
  if (m_gray_threshold < 208) {
    if ((m_status = ZudevoduvBackfillEdgeMapWithLowThreshold(m_region_map, t)) == -1) return -1;
    // The copy must sit between the backfill and the smears: taken earlier it would lack the
    // backfill, taken later it would be smeared twice.
    std::memcpy(m_threshold_map, m_region_map, n);
    if ((m_status = ZudevoduvSmearMap(m_region_map, w, h, hs + 1, vs + 1, black)) == -1) return -1;
    if ((m_status = ZudevoduvSmearMap(m_threshold_map, w, h, hs + 1, vs + 1, black)) == -1) return -1;
  }

  // Foreground regions and the bed skew.
  RecordArray fore;
  {
    Map trace = MakeAnalysisBuffer<unsigned char>(n);
    if (!trace) return m_status = -1;
    std::memcpy(trace.get(), content.get(), n);
    if ((m_status = TraceRecords(*this, trace.get(), fore)) == -1) return -1;
  }
  // With no content no region is formed here, and the sides stay as the caller passed them.
  if (fore.count == 0) return 0;
  const int nf = fore.count;
  AnalysisBuffer<bool> small = MakeAnalysisBuffer<bool>(nf);
  if (!small) return m_status = -1;
  // The limit is 0.0064 square inch, a square of 0.08 inch; at 300 dpi that makes 576 pixels.
  const int smallest = ZudevoduvRoundedValue(static_cast<double>(m_resolution) * m_resolution * 0.0064);
  for (int i = 0; i < nf; ++i) small[i] = fore.items[i].m_Sizeinpixels < smallest;

  double sN = 0, cN = 0, sS = 0, cS = 0;
  if ((m_status = ZudevoduvTagRegionsForNonSolidSkewDetection(fore.items, nf)) == -1) return -1;
  int nonSolid = 0;
  for (int i = 0; i < nf; ++i) nonSolid += fore.items[i].m_Solidflag ? 0 : 1;
  bool skewDone = false;
  // The non-solid estimate runs only with 200 or more such regions, and above 0.999 it settles the
  // skew alone. Otherwise its values, or the initial zeros, go into the fusion with the solid
  // estimate.
  if (nonSolid >= 200) {
    if ((m_status = ZudevoduvNonsolidSkewEstimate(fore.items, nf, sN, cN)) < 0) return m_status;
    if (cN > 0.999) {
      m_Skew = sN;
      skewConfidence = cN;
      skewDone = true;
    }
  }
  if (!skewDone) {
    Map solid = MakeAnalysisBuffer<unsigned char>(n);
    if (!solid) return m_status = -1;
    std::memset(solid.get(), white, n);
    for (int i = 0; i < nf; ++i)
      if (fore.items[i].m_Solidflag)
        ZudevoduvWriteToScratchpadFromScanLineSegments(solid.get(), fore.items[i].m_Pyrange,
                                                       fore.items[i].m_Xcoordinates, w, h, 0, 0, black);
    // The regions were traced on the smeared map, so their segments include pixels that only the
    // smear filled in. Removing them leaves the true content edges for the skew estimate.
    for (std::size_t i = 0; i < n; ++i)
      if (entropy[i] == 0) solid[i] = white;
    if ((m_status = ZudevoduvFindSolidSkewEstimate(sS, solid.get(), w, h, cS)) < 0) return m_status;
    FuseScanbedSkew(sN, cN, sS, cS, skewConfidence);
  }

  // Rectangles round the foreground: R1 over every region that is not small,
  // R2 over those that touch no image border.
  RecordArray r1, r2;
  // Joins the boxes of all regions that are not small; with `inner` set it also leaves out those
  // touching an image side. If none qualify it returns false and the four values are not written.
  auto unionBox = [&](bool inner, int& x0, int& x1, int& y0, int& y1) {
    bool any = false;
    for (int i = 0; i < nf; ++i) {
      const RegionPolygon& f = fore.items[i];
      if (small[i]) continue;
      if (inner && (f.m_Xmin == 0 || f.m_Xmax == w || f.m_Ymin == 0 || f.m_Ymax == h)) continue;
      if (!any) {
        x0 = f.m_Xmin, x1 = f.m_Xmax, y0 = f.m_Ymin, y1 = f.m_Ymax;
      } else {
        x0 = std::min(x0, f.m_Xmin), x1 = std::max(x1, f.m_Xmax);
        y0 = std::min(y0, f.m_Ymin), y1 = std::max(y1, f.m_Ymax);
      }
      any = true;
    }
    return any;
  };
  int bx0 = 0, bx1 = 0, by0 = 0, by1 = 0;
  if (unionBox(false, bx0, bx1, by0, by1)) {
    if (r1.Create(1) != 0) return m_status = -1;
    if ((m_status = ZudevoduvCreateSingleSkewedPolygonRegion(r1.items, 0, bx0, bx1, by0, by1, m_Skew)) < 0)
      return m_status;
  }
  if ((m_status = ZudevoduvTestForPhotoRegionCluster(small.get(), fore.items, nf, photoCluster)) == -1) return -1;
  // The reset makes the provisional box below come out as zeros when every region touches a side.
  // The rectangles are built at m_Skew, so the skew has to be final by now.
  bx0 = bx1 = by0 = by1 = 0;
  if (unionBox(true, bx0, bx1, by0, by1)) {
    if (r2.Create(1) != 0) return m_status = -1;
    if ((m_status = ZudevoduvCreateSingleSkewedPolygonRegion(r2.items, 0, bx0, bx1, by0, by1, m_Skew)) < 0)
      return m_status;
  }
  left = bx0, right = bx1, top = by0, bottom = by1;

  // Candidate backgrounds.
  RecordArray cand;
  if ((m_status = TraceRecords(*this, quiet.get(), cand)) == -1) return -1;
  // Tracing has turned this map white, so it holds nothing more and can go before the sums are
  // computed.
  quiet.reset();
  if (cand.count == 0) {
    // The whole bed with no check behind it.
    p = 0.0;
    return ZudevoduvFormSingleFullScanbedRegion() == -1 ? (m_status = -1) : 0;
  }
  const int nc = cand.count;
  AnalysisBuffer<int> overlapSums = MakeAnalysisBuffer<int>(nc);
  AnalysisBuffer<int> outsideSums = MakeAnalysisBuffer<int>(nc);
  if (!overlapSums || !outsideSums) return m_status = -1;
  if (ScanbedCandidateSums(cand.items, nc, fore.items, small.get(), nf, overlapSums.get(), outsideSums.get()) == -1)
    return -1;
  int best = 0;
  ZudevoduvDetermineBestCandidateBackground(overlapSums.get(), outsideSums.get(), nc, best);
  int largest = 0;
  for (int i = 1; i < nc; ++i)
    if (cand.items[i].m_Sizeinpixels > cand.items[largest].m_Sizeinpixels) largest = i;

  // The check for content outside candidate k.
  auto nonCropCheck = [&](int k, bool& positive) {
    positive = false;
    unsigned char* background = CopyOf(m_region_map, n);
    if (background == nullptr) return m_status = -1;
    ZudevoduvScrubRegionFromMap(background, w, h, cand.items[k].m_Pyrange, cand.items[k].m_Xcoordinates);
    ReleaseAnalysisArray(m_background_map);
    m_background_map = background;
    bool text = false, nonText = false;
    m_status = ZudevoduvAnalyzeNonCropMap(text, nonText, p);
    if (m_status == -1) return -1;
    positive = (text || nonText) && threshold <= p;
    return 0;
  };
  // Changes the candidate record itself: to a skewed rectangle if it nearly is one, otherwise to a
  // convex outline. It must therefore come before `crop`, which builds the result from the record.
  auto shape = [&](int k) {
    bool rect = false;
    if ((m_status = ZudevoduvIsRegionRectangularizable(cand.items, k, rect)) == -1) return -1;
    m_status = rect ? ZudevoduvRectangularizeRegion(cand.items, k) : ZudevoduvConvexSmearPolygonRegion(cand.items, k);
    return m_status < 0 ? m_status : 0;
  };
  auto crop = [&](RegionPolygon* list, int k) {
    m_status = ZudevoduvFormCroppedRegionFromBackgroundRegion(list, k);
    return m_status < 0 ? m_status : 0;
  };
  // Whether every pixel of `inner` lies in `outer` or at most `reach` pixels
  // from it (across or along the rows, or both).
  auto liesWithin = [&](RegionPolygon& inner, RegionPolygon& outer, int reach, bool& whole) {
    whole = false;
    if (ZudevoduvCanRegionsOverlap(inner.m_Xmin, inner.m_Xmax, inner.m_Ymin, inner.m_Ymax, outer.m_Xmin,
                                   outer.m_Xmax, outer.m_Ymin, outer.m_Ymax) != 1)
      return 0;
    bool overlap = false;
    int shared = 0;
    if (ZudevoduvDoScanLineSegmentedRegionsOverlap(inner.m_Pyrange, inner.m_Xcoordinates, inner.m_Xmin,
                                                   inner.m_Xmax, inner.m_Ymin, inner.m_Ymax, outer.m_Pyrange,
                                                   outer.m_Xcoordinates, outer.m_Xmin, outer.m_Xmax, outer.m_Ymin,
                                                   outer.m_Ymax, overlap, shared) == -1)
      return -1;
    // The inner region is wholly covered when the shared pixels equal its own size. Regions
    // without a single shared pixel are refused at any reach, however close they lie.
    whole = overlap && shared == inner.m_Sizeinpixels;
    if (whole || !overlap || reach < 1) return 0;
    // Both written into a pad over inner's box and the reach round it,
    // outer's pixels grown by the reach.
    const int x0 = std::max(inner.m_Xmin - reach - 1, 0), x1 = std::min(inner.m_Xmax + reach + 1, w);
    const int y0 = std::max(inner.m_Ymin - reach - 1, 0), y1 = std::min(inner.m_Ymax + reach + 1, h);
    if (x1 <= x0 || y1 <= y0) return 0;
    const int pw = x1 - x0, ph = y1 - y0;
    const std::size_t pn = static_cast<std::size_t>(pw) * ph;
    Map grown = MakeAnalysisBuffer<unsigned char>(pn);
    Map own = MakeAnalysisBuffer<unsigned char>(pn);
    Map line = MakeAnalysisBuffer<unsigned char>(static_cast<std::size_t>(std::max(pw, ph)));
    if (!grown || !own || !line) return m_status = -1;
    std::memset(grown.get(), white, pn);
    std::memset(own.get(), white, pn);
    ZudevoduvCreateOffsetScratchpadFromScanLineSegments(grown.get(), outer.m_Pyrange, outer.m_Xcoordinates, pw, ph, x0,
                                                        y0, black);
    ZudevoduvCreateOffsetScratchpadFromScanLineSegments(own.get(), inner.m_Pyrange, inner.m_Xcoordinates, pw, ph, x0,
                                                        y0, black);
    GrowLabel(grown.get(), pw, ph, reach, black, line.get());
    std::int64_t ownPixels = 0;
    bool outside = false;
    for (std::size_t i = 0; i < pn; ++i) {
      if (own[i] != black) continue;
      ++ownPixels;
      outside = outside || grown[i] != black;
    }
    // The count is compared as well, so that inner pixels that did not make it into the pad cannot
    // pass as covered.
    whole = !outside && ownPixels == inner.m_Sizeinpixels;
    return 0;
  };
  auto contains = [&](RegionPolygon& inner, RegionPolygon& outer, bool& whole) {
    return liesWithin(inner, outer, 0, whole);
  };
  // The content's outline on a page stands out of the page's smooth area:
  // an edge makes one pixel busy on each side of it (the entropy of a pixel
  // is taken over its neighbours), so the outline reaches a pixel beyond the
  // page where the smooth area stops a pixel short of it, and the smear of
  // the content map, whose length follows the bed's resolution and noise,
  // joins busy specks up to that length beyond the edge to the content. On a
  // grainy lid, where the smooth area is the page's own, the content is on
  // the page when it stands out of it by no more than that.
  const int onPageReach = 2 + std::max(hs, vs);
  auto canOverlap = [&](const RegionPolygon& a, const RegionPolygon& b) {
    return ZudevoduvCanRegionsOverlap(a.m_Xmin, a.m_Xmax, a.m_Ymin, a.m_Ymax, b.m_Xmin, b.m_Xmax, b.m_Ymin,
                                      b.m_Ymax) == 1;
  };

  // Page and photo decision.
  bool page = false, photo1 = false, photo2 = false, found = false, settled = false;
  // The test writes its verdict straight into the decision's flags: the page
  // flag and the photo flag of the rectangle tested, so a photo verdict on R1
  // is photo-by-R1 and a test without a verdict clears the page flag.
  auto test = [&](int k, RecordArray& rect, bool& photoFlag) {
    return ZudevoduvIsBackgroundAPageIsForegroundAPhoto(cand.items, k, rect.items, 0, page, photoFlag);
  };
  if (r1.count > 0 && r2.count > 0) {
    RegionPolygon& R1 = r1.items[0];
    RegionPolygon& R2 = r2.items[0];
    // Equal sizes mean that leaving out the regions at the image sides changed nothing, so R1
    // stands for both and is tested against the largest candidate. If they differ, the best
    // candidate by the sums is tested instead.
    if (R1.m_Sizeinpixels == R2.m_Sizeinpixels) {
      RegionPolygon& r = cand.items[largest];
      bool whole = false;
      if (liesWithin(R1, r, onPageReach, whole) == -1) return m_status = -1;
      bool tested = false;
      if (whole) {
        if (test(largest, r1, photo1) == -1) return m_status = -1;
        tested = page || photo1;
      }
      // The quiet area can have a hole where the content lies. Then the two share few or no pixels
      // although the content's box is inside the candidate's, and touching along the hole's edge
      // is accepted in place of coverage.
      if (!tested && canOverlap(R1, r) && R1.m_Xmin >= r.m_Xmin && R1.m_Xmax <= r.m_Xmax && R1.m_Ymin >= r.m_Ymin &&
          R1.m_Ymax <= r.m_Ymax) {
        bool appose = false;
        ZudevoduvDoRegionsAppose(R1.m_Pyrange, R1.m_Xcoordinates, R1.m_Xmin, R1.m_Xmax, R1.m_Ymin, R1.m_Ymax,
                                 r.m_Pyrange, r.m_Xcoordinates, r.m_Xmin, r.m_Xmax, r.m_Ymin, r.m_Ymax, appose);
        if (appose) {
          if (test(largest, r1, photo1) == -1) return m_status = -1;
          tested = page || photo1;
        }
      }
      // A page verdict sets photo-by-R1 too: the content is merged into the
      // page before it is shaped.
      if (page) photo1 = true;
      if (tested) found = true;
    } else {
      bool positive = false;
      if (nonCropCheck(best, positive) == -1) return -1;
      RegionPolygon& r = cand.items[best];
      bool r2Gave = false;
      if (canOverlap(R2, r)) {
        if (test(best, r2, photo2) == -1) return m_status = -1;
        if (page || photo2) {
          r2Gave = true;
          // The later steps shape and crop the candidate at `largest`, so it is pointed at the one
          // that was tested.
          largest = best;
          found = true;
          if (canOverlap(R1, r)) {
            // This second test rewrites the page flag. A verdict for R1 takes precedence over the
            // one for R2; without one, photo2 keeps its value but the page flag is lost.
            if (test(best, r1, photo1) == -1) return m_status = -1;
            if (page || photo1) photo2 = false;
          }
        }
      }
      if (!r2Gave && canOverlap(R1, r)) {
        if (test(best, r1, photo1) == -1) return m_status = -1;
        if (page || photo1) largest = best, found = true;
      }
    }
  } else if (r1.count > 0) {
    // All content touches the image sides, so there is no inner rectangle to weigh against R1,
    // which is taken as it is.
    photo1 = true;
  }

  bool nested = false;
  if (!photo1 && !photo2 && r1.count > 0 && r2.count > 0) {
    if (contains(r2.items[0], r1.items[0], nested) == -1) return m_status = -1;
  }
  // The last resort is the rectangle round all content if photo1 is set, otherwise the whole bed.
  // `p` becomes 0 because no check supports either of them.
  auto fallback = [&]() {
    p = 0.0;
    if (photo1) return crop(r1.items, 0);
    return ZudevoduvFormSingleFullScanbedRegion() == -1 ? (m_status = -1) : 0;
  };
  if (nested) {
    photo2 = false;
    photo1 = true;
    // `settled` remembers a page verdict for the steps below, which then keep the crop they made
    // instead of going to the fallback.
    settled = page;
  } else if (found) {
    if (!photo1 && !photo2) {
      p = 0.0;
      if (shape(largest) < 0) return m_status;
      return crop(cand.items, largest);
    }
    // A photo without a page is cropped to the content rectangle alone, and the background
    // candidate plays no part.
    if (!page) {
      p = 0.0;
      return photo2 ? crop(r2.items, 0) : crop(r1.items, 0);
    }
    RegionPolygon& c = cand.items[largest];
    RegionPolygon& R = photo2 ? r2.items[0] : r1.items[0];
    if ((m_status = ZudevoduvCombineScanLineSegmentsOfTwoOverlappingRegionsIntoFirst(
             &c, c.m_Xmin, c.m_Xmax, c.m_Ymin, c.m_Ymax, &R, R.m_Xmin, R.m_Xmax, R.m_Ymin, R.m_Ymax, w, h)) == -1)
      return -1;
    // Combining joins the segments; the box is widened here afterwards, as the call above still
    // needs the old boxes of both regions.
    c.m_Xmin = std::min(c.m_Xmin, R.m_Xmin), c.m_Xmax = std::max(c.m_Xmax, R.m_Xmax);
    c.m_Ymin = std::min(c.m_Ymin, R.m_Ymin), c.m_Ymax = std::max(c.m_Ymax, R.m_Ymax);
    const int cw = c.m_Xmax - c.m_Xmin, ch = c.m_Ymax - c.m_Ymin;
    if (cw < 1 || ch < 1) return fallback();
    Map pad = MakeAnalysisBuffer<unsigned char>(static_cast<std::size_t>(cw) * ch);
    if (!pad) return m_status = -1;
    std::memset(pad.get(), white, static_cast<std::size_t>(cw) * ch);
    ZudevoduvCreateOffsetScratchpadFromScanLineSegments(pad.get(), c.m_Pyrange, c.m_Xcoordinates, cw, ch, c.m_Xmin,
                                                        c.m_Ymin, black);
    int startRow = 0, nv = 0;
    ZudevoduvCountVerticesInMap(startRow, pad.get(), cw, ch, nv);
    // The merged segments no longer match the old vertices, so the outline is traced anew from a
    // pad of the merged box. The outline comes back relative to the pad and is shifted to image
    // coordinates before the scan conversion, which works on the image's h rows.
    if (nv > 4) {
      int* xs = AnalysisNew<int>(static_cast<std::size_t>(nv));
      int* ys = AnalysisNew<int>(static_cast<std::size_t>(nv));
      if (xs == nullptr || ys == nullptr ||
          ZudevoduvMakeVerticesFromMap(startRow, pad.get(), cw, ch, nv, xs, ys) != 0) {
        AnalysisFree(xs);
        AnalysisFree(ys);
        return m_status = -1;
      }
      for (int i = 0; i < nv; ++i) xs[i] += c.m_Xmin, ys[i] += c.m_Ymin;
      int* rows = nullptr;
      int* xv = nullptr;
      int nx = 0;
      if (mapkit::ScanConvertOutline(xs, ys, nv, h, rows, xv, nx) != 0) {
        AnalysisFree(xs), AnalysisFree(ys), AnalysisFree(rows), AnalysisFree(xv);
        return m_status = -1;
      }
      // The record takes over all four arrays here, so they are not freed afterwards. The failure
      // paths above must free them themselves.
      c.AdoptOutlineAndSegments(rows, xv, nx, xs, ys, nv);
      ZudevoduvCalculateSizeInPixels(c.m_Pyrange, w, h, c.m_Xcoordinates, c.m_Sizeinpixels);
    }
    if (shape(largest) < 0) return m_status;
    p = 0.0;
    return crop(cand.items, largest);
  }

  // Best-candidate outcome.
  if (best < 0 || best >= nc) return settled ? 0 : fallback();
  // No content lies outside this candidate, so there is nothing to check for and `p` is set to 0.
  if (overlapSums[best] == 0 && outsideSums[best] == 0) {
    p = 0.0;
    if (photo1) return crop(r1.items, 0);
    if (shape(best) < 0) return m_status;
    return crop(cand.items, best);
  }
  bool positive = false;
  if (nonCropCheck(best, positive) == -1) return -1;
  if (!positive) {
    if (crop(cand.items, best) < 0) return m_status;
    return settled ? 0 : fallback();
  }
  bool rect = false;
  if ((m_status = ZudevoduvIsRegionRectangularizable(cand.items, best, rect)) == -1) return -1;
  // Something lies outside the candidate, so its shape is widened and checked again: as a
  // rectangle where it nearly is one, otherwise by a convex smear. Either can take in content that
  // lay in the notches of a ragged quiet area.
  if (rect) {
    if ((m_status = ZudevoduvRectangularizeRegion(cand.items, best)) < 0) return m_status;
    if (nonCropCheck(best, positive) == -1) return -1;
  } else {
    if (nonCropCheck(best, positive) == -1) return -1;
    if (positive) {
      if ((m_status = ZudevoduvConvexSmearPolygonRegion(cand.items, best)) < 0) return m_status;
      if (nonCropCheck(best, positive) == -1) return -1;
    }
  }
  // Content still outside after reshaping rules this candidate out. Otherwise it is cropped, and
  // `p` keeps the value of the last check.
  if (positive) return fallback();
  return crop(cand.items, best);
}
