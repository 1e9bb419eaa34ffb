// The lid background of a flatbed scan: the gray level (and, in colour, the
// hue) that dominates the bands along the image edges, every pixel that does
// not look like it marked as object, the marked areas traced, combined,
// squared into rectangles and weighed, so that the crop knows how far it can
// trust them.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Dravik/layout/LidBackground.h"
#include "Dravik/layout/PhotoSizes.h"
#include "Dravik/layout/TracedRegions.h"
#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "Dravik/mapkit/AnalysisLists.h"
#include "Dravik/mapkit/PolygonGeometry.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

namespace {

constexpr int kHueBins = 408;  // 360 hues and 48 repeated to wrap a peak round 0
constexpr int kHueWrap = 48;

// The four edge strips: 1.5 inch wide, the outermost 1/16 inch left out.
struct EdgeBands {
  int bandX, bandY, left, top;
};

EdgeBands BandsOf(const ZudevoduvAnalysis& a) {
  EdgeBands b{};
  const int y = static_cast<int>(1.5f * static_cast<float>(a.m_y_resolution));
  const int x = static_cast<int>(1.5f * static_cast<float>(a.m_x_resolution));
  b.bandY = y < a.m_height ? y : a.m_height / 4;
  b.bandX = x < a.m_width ? x : a.m_width / 4;
  const int t = static_cast<int>(0.0625f * static_cast<float>(a.m_y_resolution));
  const int l = static_cast<int>(0.0625f * static_cast<float>(a.m_x_resolution));
  b.top = b.bandY > t ? t : 0;
  b.left = b.bandX > l ? l : 0;
  return b;
}

// Calls visit(index) for every pixel of the top, bottom, left and right
// strips in that order; corners and overlaps are visited once per strip.
template <typename Visit>
void ForEachBandPixel(const ZudevoduvAnalysis& a, Visit visit) {
  const EdgeBands b = BandsOf(a);
  const int w = a.m_width, h = a.m_height;
  auto row = [&](int y) {
    const std::size_t base = static_cast<std::size_t>(y) * w;
    for (int x = 0; x < w; ++x) visit(base + x);
  };
  for (int y = b.top; y < b.bandY; ++y) row(y);
  for (int y = h - b.bandY; y <= h - 1 - b.top; ++y) row(y);
  auto column = [&](int x) {
    for (int y = 0; y < h; ++y) visit(static_cast<std::size_t>(y) * w + x);
  };
  for (int x = b.left; x < b.bandX; ++x) column(x);
  for (int x = w - b.bandX; x <= w - 1 - b.left; ++x) column(x);
}

// The gray counts of the outer half inch of each edge strip apart (top,
// bottom, left, right): where one side of the lid is shaded, its gray
// changes least there, along the bed's edge.
void OuterBandHistograms(const ZudevoduvAnalysis& a, int (*counts)[256]) {
  const EdgeBands b = BandsOf(a);
  const int w = a.m_width, h = a.m_height;
  const int outerY = std::min(b.bandY, static_cast<int>(0.5f * static_cast<float>(a.m_y_resolution)));
  const int outerX = std::min(b.bandX, static_cast<int>(0.5f * static_cast<float>(a.m_x_resolution)));
  for (int k = 0; k < 4; ++k) std::fill(counts[k], counts[k] + 256, 0);
  for (int y = b.top; y < outerY; ++y)
    for (int x = 0; x < w; ++x) ++counts[0][a.m_gray[static_cast<std::size_t>(y) * w + x]];
  for (int y = h - outerY; y <= h - 1 - b.top; ++y)
    for (int x = 0; x < w; ++x) ++counts[1][a.m_gray[static_cast<std::size_t>(y) * w + x]];
  for (int y = 0; y < h; ++y) {
    const unsigned char* row = a.m_gray + static_cast<std::size_t>(y) * w;
    for (int x = b.left; x < outerX; ++x) ++counts[2][row[x]];
    for (int x = w - outerX; x <= w - 1 - b.left; ++x) ++counts[3][row[x]];
  }
}

// A histogram averaged over five bins: the analysis tone map lifts the
// darkest grays in steps of up to four levels, and the average bridges the
// empty bins between them.
void FiveBinAverage(const int* counts, double* out) {
  for (int v = 0; v < 256; ++v) {
    double sum = 0.0;
    for (int k = std::max(v - 2, 0); k <= std::min(v + 2, 255); ++k) sum += counts[k];
    out[v] = sum / 5.0;
  }
}

int ModeOf(const double* h) {
  int mode = 0;
  for (int v = 1; v < 256; ++v)
    if (h[v] > h[mode]) mode = v;
  return mode;
}

// A lid's light falls off by at most this many levels from one side of the
// bed to the other (lamp fall-off, the lid's shadow).
constexpr int kLidShading = 25;

// The scanner's own level of an analysis gray: the analysis tone map is a
// 2.2 gamma whose dark end is a straight line of slope four, so the dark
// grays are four times the scanner's levels and the light ones its gamma.
double ScannerLevel(int gray) {
  const double g = static_cast<double>(gray);
  return std::max(255.0 * std::pow(g / 255.0, 2.2), g / 4.0);
}

// The scanner light one side of the bed may lack against another: what
// kLidShading takes from a white lid. The tone map stretches the dark end,
// so the same light that shades a light lid by 25 grays (a lamp falling
// off, light falling in through an open lid) spreads a dark lid's sides
// much farther apart in the analysis grays.
double LidShadingLight() { return ScannerLevel(255) - ScannerLevel(255 - kLidShading); }

// The scanner levels one analysis gray spans at a light lid (the gamma's
// slope there, 2.2 × (240 / 255)^1.2 at a lid of 240).
constexpr double kLightLidGrayStep = 2.0;
// The gray match reaches this far beyond the lid's grays.
constexpr int kMatchReach = 8;

// A region's extent in the frame turned by its skew (t its tangent): u
// along its rows, v along its columns, in units of 1 / sqrt(1 + t²) pixel.
struct SkewExtent {
  double u0, u1, v0, v1;
};

SkewExtent ExtentAtSkew(const RegionPolygon& r, double t) {
  SkewExtent e{0, 0, 0, 0};
  for (int k = 0; k < r.m_Nvertices; ++k) {
    const double u = r.m_Xvertices[k] + t * r.m_Yvertices[k], v = r.m_Yvertices[k] - t * r.m_Xvertices[k];
    if (k == 0 || u < e.u0) e.u0 = u;
    if (k == 0 || u > e.u1) e.u1 = u;
    if (k == 0 || v < e.v0) e.v0 = v;
    if (k == 0 || v > e.v1) e.v1 = v;
  }
  return e;
}

// A lid is clean while the pieces traced on it and removed as noise cover no
// more than this many square inches (the verdict's own bound).
constexpr double kCleanLid = 1.0;

// Whether the region's scan-line segments cover pixel (x, y).
bool Covers(const RegionPolygon& r, int x, int y) {
  if (r.m_Pyrange == nullptr || r.m_Xcoordinates == nullptr || y < r.m_Ymin || y >= r.m_Ymax) return false;
  for (int k = y == 0 ? 0 : r.m_Pyrange[y - 1]; k + 1 < r.m_Pyrange[y]; k += 2)
    if (x >= r.m_Xcoordinates[k] && x < r.m_Xcoordinates[k + 1]) return true;
  return false;
}

// Pieces whose outer edges lie this close across a gap are one line, in
// inches.
constexpr double kEdgesLineUp = 0.1;

// A print split by a band along one of its sides that matches as lid (the
// saturated glare on a glossy print, or a band of the print's own tones
// near the lid's gray) is traced as two pieces side by side. Two pieces
// whose outer edges line up across the gap, whose union is the size of a
// print while not both pieces are (a band a third of the way along a 4 x 6
// print leaves a 4 x 4 piece, a square print's size), and between which the
// strip is no lid (no line across it lies at the lid's gray: its lightest
// line lies above `lighter` or below `darker`), are one print: the first
// becomes the rectangle round both at the larger piece's skew and the
// second goes. Two whole prints laid apart fail all three. `skews` holds
// each region's skew and follows the list.
int JoinPiecesSplitByABand(ZudevoduvAnalysis& a, double lighter, double darker, double* skews) {
  const double xr = a.m_x_resolution > 0 ? a.m_x_resolution : a.m_resolution;
  const double yr = a.m_y_resolution > 0 ? a.m_y_resolution : a.m_resolution;
  if (xr <= 0 || yr <= 0 || a.m_gray == nullptr) return 0;
  for (int i = 0; i < a.m_number_of_polygon_regions; ++i) {
    for (int j = 0; j < a.m_number_of_polygon_regions; ++j) {
      if (j == i) continue;
      RegionPolygon& p = *a.m_polygon_regions[i];
      RegionPolygon& q = *a.m_polygon_regions[j];
      if (p.m_Nvertices < 1 || q.m_Nvertices < 1 || p.m_Xvertices == nullptr || q.m_Xvertices == nullptr) continue;
      // The frame of the larger piece; p is the one before the gap.
      const double skew = p.m_Sizeinpixels >= q.m_Sizeinpixels ? skews[i] : skews[j];
      const double t = std::tan(skew);
      const double unit = 1.0 / std::sqrt(1.0 + t * t);
      const SkewExtent e = ExtentAtSkew(p, t), f = ExtentAtSkew(q, t);
      // Side by side along u (a band across the rows) or along v: the
      // outer edges along the gap line up, and p ends before q begins, or
      // their ragged inner edges reach past each other by no more than the
      // same 0.1 in.
      auto lineUpAcross = [&](double a0, double a1, double b0, double b1, double res) {
        return std::fabs(a0 - b0) * unit <= kEdgesLineUp * res && std::fabs(a1 - b1) * unit <= kEdgesLineUp * res;
      };
      const bool alongU = lineUpAcross(e.v0, e.v1, f.v0, f.v1, yr) && e.u0 < f.u0 && e.u1 < f.u1 &&
                          (e.u1 - f.u0) * unit <= kEdgesLineUp * xr;
      const bool alongV = lineUpAcross(e.u0, e.u1, f.u0, f.u1, xr) && e.v0 < f.v0 && e.v1 < f.v1 &&
                          (e.v1 - f.v0) * unit <= kEdgesLineUp * yr;
      if (alongU == alongV) continue;
      // Less the pixel the outline runs outside the print on each side.
      auto inches = [&](const SkewExtent& g, double& w, double& h) {
        w = ((g.u1 - g.u0) * unit - 2.0) / xr;
        h = ((g.v1 - g.v0) * unit - 2.0) / yr;
      };
      double pw, ph, qw, qh, uw, uh;
      inches(e, pw, ph);
      inches(f, qw, qh);
      const SkewExtent u{std::min(e.u0, f.u0), std::max(e.u1, f.u1), std::min(e.v0, f.v0), std::max(e.v1, f.v1)};
      inches(u, uw, uh);
      if ((MatchesPrintSize(pw, ph) && MatchesPrintSize(qw, qh)) || !MatchesPrintSize(uw, uh)) continue;
      // The strip between the pieces (where their inner edges reach past
      // each other, what lies between them there), over the span they
      // share, line by line along the gap, leaving the pieces out.
      const double s0 = alongU ? std::min(e.u1, f.u0) : std::min(e.v1, f.v0);
      const double s1 = alongU ? std::max(e.u1, f.u0) : std::max(e.v1, f.v0);
      const double c0 = alongU ? std::max(e.v0, f.v0) : std::max(e.u0, f.u0);
      const double c1 = alongU ? std::min(e.v1, f.v1) : std::min(e.u1, f.u1);
      const int lines = static_cast<int>(s1 - s0) + 1;
      AnalysisBuffer<double> sums = MakeAnalysisBuffer<double>(static_cast<std::size_t>(2 * lines));
      if (!sums) return -1;
      std::fill(sums.get(), sums.get() + 2 * lines, 0.0);
      const int bx0 = std::max(std::min(p.m_Xmin, q.m_Xmin), 0);
      const int bx1 = std::min(std::max(p.m_Xmax, q.m_Xmax), a.m_width);
      const int by0 = std::max(std::min(p.m_Ymin, q.m_Ymin), 0);
      const int by1 = std::min(std::max(p.m_Ymax, q.m_Ymax), a.m_height);
      for (int y = by0; y < by1; ++y)
        for (int x = bx0; x < bx1; ++x) {
          const double pu = (x + 0.5) + t * (y + 0.5), pv = (y + 0.5) - t * (x + 0.5);
          const double across = alongU ? pu : pv, along = alongU ? pv : pu;
          if (across <= s0 || across >= s1 || along <= c0 || along >= c1) continue;
          if (Covers(p, x, y) || Covers(q, x, y)) continue;
          const int line = std::min(static_cast<int>(across - s0), lines - 1);
          sums[2 * line] += a.m_gray[static_cast<std::size_t>(y) * a.m_width + x];
          sums[2 * line + 1] += 1.0;
        }
      double lightest = -1.0;
      for (int k = 0; k < lines; ++k)
        if (sums[2 * k + 1] >= 1.0) lightest = std::max(lightest, sums[2 * k] / sums[2 * k + 1]);
      if (!(lightest > lighter) && !(lightest >= 0.0 && lightest < darker)) continue;
      const int n = p.m_Nvertices + q.m_Nvertices;
      AnalysisBuffer<int> xs = MakeAnalysisBuffer<int>(static_cast<std::size_t>(n));
      AnalysisBuffer<int> ys = MakeAnalysisBuffer<int>(static_cast<std::size_t>(n));
      if (!xs || !ys) return -1;
      std::copy(p.m_Xvertices, p.m_Xvertices + p.m_Nvertices, xs.get());
      std::copy(q.m_Xvertices, q.m_Xvertices + q.m_Nvertices, xs.get() + p.m_Nvertices);
      std::copy(p.m_Yvertices, p.m_Yvertices + p.m_Nvertices, ys.get());
      std::copy(q.m_Yvertices, q.m_Yvertices + q.m_Nvertices, ys.get() + p.m_Nvertices);
      int rx[5], ry[5];
      if (mapkit::SkewAlignedRectangle(xs.get(), ys.get(), n, t, rx, ry) != 0) continue;
      bool inside = true;
      for (int k = 0; k < 4; ++k)
        inside = inside && rx[k] >= 0 && rx[k] <= a.m_width && ry[k] >= 0 && ry[k] <= a.m_height;
      if (!inside) continue;
      if (layout::ReplaceRegionOutline(a, i, rx, ry, 5) != 0) return -1;
      skews[i] = skew;
      for (int k = j; k + 1 < a.m_number_of_polygon_regions; ++k) skews[k] = skews[k + 1];
      if (RegionPolygon::Remove(a.m_polygon_regions, j, a.m_number_of_polygon_regions) < 0) return -1;
      if (j < i) --i;
      j = -1;  // the grown print is compared with every other piece again
    }
  }
  return 0;
}

// Whether every object region, squared at its skew, is of a print's size.
bool AllOfAPrintsSize(const ZudevoduvAnalysis& a) {
  const double xr = a.m_x_resolution > 0 ? a.m_x_resolution : a.m_resolution;
  const double yr = a.m_y_resolution > 0 ? a.m_y_resolution : a.m_resolution;
  for (int i = 0; i < a.m_number_of_polygon_regions; ++i) {
    const RegionPolygon& r = *a.m_polygon_regions[i];
    if (!OutlineIsOfAPrintsSize(r.m_Xvertices, r.m_Yvertices, r.m_Nvertices, r.m_Junkprobability, xr, yr))
      return false;
  }
  return true;
}

// Where the match covers the lid's own grays (a grey lid, the lid left
// open, which the preset does not describe), prints' tones at those grays
// are told from the lid by their texture: a pixel of the match is lid only
// where it is no busier than 99 in 100 of the lid's pixels in the edge
// bands, its activity (the entropy map's mean difference from its diagonal
// neighbours) at most theirs.
constexpr double kLidGrain = 0.99;

int LeaveBusyPixelsOffTheLid(ZudevoduvAnalysis& a, unsigned char* map) {
  const std::size_t size = static_cast<std::size_t>(a.m_width) * static_cast<std::size_t>(a.m_height);
  AnalysisBuffer<unsigned char> activity = MakeAnalysisBuffer<unsigned char>(size);
  if (!activity) return -1;
  std::memset(activity.get(), 0, size);  // a map the entropy map leaves alone is flat
  if (a.ZudevoduvFillEntropyMap(activity.get()) < 0) return -1;
  std::int64_t counts[256] = {}, total = 0;
  ForEachBandPixel(a, [&](std::size_t i) {
    if (map[i] != a.m_black_label) return;
    ++counts[activity[i]];
    ++total;
  });
  if (total == 0) return 0;
  int limit = 0;
  for (std::int64_t seen = counts[0]; limit < 255 && static_cast<double>(seen) < kLidGrain * total;)
    seen += counts[++limit];
  for (std::size_t i = 0; i < size; ++i)
    if (map[i] == a.m_black_label && activity[i] > limit) map[i] = a.m_white_label;
  return 0;
}

}  // namespace

namespace layout {

// The lid's own grays are the bins around the bands' mode that hold at least
// a tenth of its count. Where one side of the lid is darker or lighter (it
// is shaded), the outer part of the band along it shows its own gray,
// beyond the match's reach of the bands' mode: the lid then reaches the
// modes of those bands that look like lid, as far as a lid's shading goes.
// A band whose mode lies farther off is covered by a print.
LidGrays MeasureLidGrays(const ZudevoduvAnalysis& a, const int* all) {
  LidGrays lid;
  if (a.m_gray == nullptr || a.m_width < 1 || a.m_height < 1 || all == nullptr) return lid;
  double smoothed[256];
  FiveBinAverage(all, smoothed);
  const int mode = ModeOf(smoothed);
  if (!(smoothed[mode] > 0.0)) return lid;
  int low = mode, high = mode;
  while (low > 0 && smoothed[low - 1] * 10.0 >= smoothed[mode]) --low;
  while (high < 255 && smoothed[high + 1] * 10.0 >= smoothed[mode]) ++high;
  int darkest = mode, lightest = mode;
  int counts[4][256];
  OuterBandHistograms(a, counts);
  for (int k = 0; k < 4; ++k) {
    double band[256];
    FiveBinAverage(counts[k], band);
    const int m = ModeOf(band);
    double pixels = 0.0;
    for (int v = 0; v < 256; ++v) pixels += counts[k][v];
    // A band looks like lid where its mode and the grays beside it hold a
    // quarter of its pixels; a print's grays spread wider. Beside it means
    // one gray or, where the tone map stretches the dark end, the grays
    // within the two scanner levels that one gray spans at a light lid.
    double aroundMode = band[m];
    for (int v = m - 1; v >= 0 && (v == m - 1 || ScannerLevel(m) - ScannerLevel(v) <= kLightLidGrayStep); --v)
      aroundMode += band[v];
    for (int v = m + 1; v <= 255 && (v == m + 1 || ScannerLevel(v) - ScannerLevel(m) <= kLightLidGrayStep); ++v)
      aroundMode += band[v];
    if (!(aroundMode * 4.0 >= pixels) || std::fabs(ScannerLevel(m) - ScannerLevel(mode)) > LidShadingLight())
      continue;
    if (m < mode - kMatchReach) darkest = std::min(darkest, m);
    if (m > mode + kMatchReach) lightest = std::max(lightest, m);
  }
  lid.measured = true;
  lid.mode = mode;
  lid.darkest = darkest;
  lid.lightest = lightest;
  lid.low = std::min(low, darkest);
  lid.high = std::max(high, lightest);
  // The bins that hold a tenth of the mode's count lie some 2.15 standard
  // deviations either side of a peak spread like noise, and the five-bin
  // average widens it: a quarter of the lid's span in whole levels beyond
  // it holds all but about one in a thousand of the lid's pixels. A shaded
  // lid spans its sides as well; its grain reaches no farther than the
  // preset's match.
  lid.grain = std::min((lid.high - lid.low) / 4, kMatchReach);
  return lid;
}

}  // namespace layout

int ZudevoduvAnalysis::ZudevoduvGenerateHistogramNearEdges() {
  if (m_edge_histogram != nullptr) return 0;
  if (m_bits_per_pixel != 8 && m_bits_per_pixel != 24) return 0;
  if (m_gray == nullptr || m_width < 1 || m_height < 1) return 0;
  m_edge_histogram = AnalysisNew<int>(256);
  if (m_edge_histogram == nullptr) return -1;
  std::fill(m_edge_histogram, m_edge_histogram + 256, 0);
  ForEachBandPixel(*this, [&](std::size_t i) { ++m_edge_histogram[m_gray[i]]; });
  return 0;
}

int ZudevoduvAnalysis::ZudevoduvGenerateHueHistogramNearEdges(int* hueMap, int* hueHistogram) {
  if (m_bits_per_pixel != 8 && m_bits_per_pixel != 24) return 0;
  if (hueMap == nullptr || hueHistogram == nullptr) return 0;
  ForEachBandPixel(*this, [&](std::size_t i) {
    const int v = hueMap[i];
    if (v >= 0 && v < kHueBins) ++hueHistogram[v];
  });
  return 0;
}

int ZudevoduvAnalysis::ZudevoduvRemoveShortRunsInMap(unsigned char* map, int width, int height, int maxRun) {
  if (map == nullptr || width < 1 || height < 1 || maxRun < 1) return 0;
  const std::size_t w = static_cast<std::size_t>(width);
  for (int y = 0; y < height; ++y) {
    unsigned char* row = map + y * w;
    for (int x = 0; x < width;) {
      if (row[x] != m_black_label) {
        ++x;
        continue;
      }
      int end = x;
      while (end < width && row[end] == m_black_label) ++end;
      if (end - x <= maxRun) std::fill(row + x, row + end, m_white_label);
      x = end;
    }
  }
  for (int x = 0; x < width; ++x) {
    for (int y = 0; y < height;) {
      if (map[y * w + x] != m_black_label) {
        ++y;
        continue;
      }
      int end = y;
      while (end < height && map[end * w + x] == m_black_label) ++end;
      if (end - y <= maxRun)
        for (int k = y; k < end; ++k) map[k * w + x] = m_white_label;
      y = end;
    }
  }
  return 0;
}

int ZudevoduvAnalysis::ZudevoduvRemoveNarrowRegionsPeakMap(unsigned char* map, int width, int height) {
  if (map == nullptr || m_resolution < 1 || width < 1 || height < 1) return 0;
  const int fifth = ZudevoduvRoundedValue(0.2 * m_resolution);
  if (fifth < 1) return 0;
  const int cap = std::min({fifth, ZudevoduvRoundedValue(0.05 * width), ZudevoduvRoundedValue(0.05 * height)});
  const std::size_t w = static_cast<std::size_t>(width);
  // The black run from one end of a line of n pixels, stepping `step`,
  // counted up to the cap.
  auto run = [&](std::size_t start, std::ptrdiff_t step, int n) {
    int k = 0;
    while (k < cap && k < n && map[start + static_cast<std::ptrdiff_t>(k) * step] == m_black_label) ++k;
    return k;
  };
  AnalysisBuffer<unsigned char> marks = MakeAnalysisBuffer<unsigned char>(2 * static_cast<std::size_t>(height) +
                                                                          2 * static_cast<std::size_t>(width));
  if (!marks) return -1;
  unsigned char* left = marks.get();
  unsigned char* right = left + height;
  unsigned char* top = right + height;
  unsigned char* bottom = top + width;
  const std::ptrdiff_t sw = static_cast<std::ptrdiff_t>(w);
  for (int y = 0; y < height; ++y) {
    left[y] = run(y * w, 1, width) < cap;
    right[y] = run(y * w + width - 1, -1, width) < cap;
  }
  for (int x = 0; x < width; ++x) {
    top[x] = run(x, sw, height) < cap;
    bottom[x] = run((height - 1) * w + x, -sw, height) < cap;
  }
  auto clear = [&](std::size_t start, std::ptrdiff_t step, int n) {
    const int k = run(start, step, n);
    if (k >= 1 && k < cap)
      for (int i = 0; i < k; ++i) map[start + static_cast<std::ptrdiff_t>(i) * step] = m_white_label;
  };
  for (int y = 0; y < height; ++y)
    if (left[y]) clear(y * w, 1, width);
  for (int y = 0; y < height; ++y)
    if (right[y]) clear(y * w + width - 1, -1, width);
  for (int x = 0; x < width; ++x)
    if (top[x]) clear(x, sw, height);
  for (int x = 0; x < width; ++x)
    if (bottom[x]) clear((height - 1) * w + x, -sw, height);
  return 0;
}

int ZudevoduvAnalysis::ZudevoduvDetermineExtraRegionHistogram(unsigned char* map, unsigned char* plane, int width,
                                                              int height, int* histogram) {
  if (map == nullptr || plane == nullptr || histogram == nullptr || width < 1 || height < 1) return 0;
  const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  for (std::size_t i = 0; i < size; ++i)
    if (map[i] == m_white_label) ++histogram[plane[i]];
  return 0;
}

int ZudevoduvAnalysis::ZudevoduvFindBackgroundMap(unsigned char* map, int* /*histogram*/, int /*bins*/, int width,
                                                  int height, int /*resolution*/, int& result) {
  if (width < 1 || height < 1 || m_resolution < 1 || map == nullptr) return 0;
  if (m_gray == nullptr || width != m_width || height != m_height) return 0;
  const int w = width, h = height, R = m_resolution;
  const std::size_t size = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  const double imageArea = (static_cast<double>(w) / R) * (static_cast<double>(h) / R);

  // 1-4: the lid's gray peak in the edge bands.
  if ((m_status = ZudevoduvGenerateHistogramNearEdges()) < 0) return m_status;
  if (m_edge_histogram == nullptr) return 0;
  int smoothed[256];
  if ((m_status = ZudevoduvPerformHistogramSmoothing(smoothed, m_edge_histogram, 256, 8)) < 0) return m_status;
  int lo = 0, hi = 256;
  double mass = 0.0;
  if ((m_status = ZudevoduvFindLargestPeakInHistogram(smoothed, 256, lo, hi, mass)) < 0) return m_status;
  if (lo <= 207 && hi <= 231) {
    // A dark peak (a shadow or dark lid border) with a brighter, higher
    // one above it: the brighter is the lid.
    int inside = 0, above = 0;
    for (int k = std::max(lo, 0); k < hi && k < 256; ++k) inside = std::max(inside, smoothed[k]);
    for (int k = std::max(hi, 0); k < 256; ++k) above = std::max(above, smoothed[k]);
    if (above > inside) {
      int lo2 = hi - 8, hi2 = 256;
      if ((m_status = ZudevoduvFindLargestPeakInHistogram(smoothed, 256, lo2, hi2, mass)) < 0) return m_status;
      lo = lo2;
      hi = hi2;
    }
  }
  const layout::LidGrays lid = layout::MeasureLidGrays(*this, m_edge_histogram);
  bool ownGrays = false;
  if (m_preset_background_low != 0 && m_preset_background_high != 0) {
    if (lid.measured && (lid.mode < m_preset_background_low || lid.mode > m_preset_background_high)) {
      // A preset that does not hold the lid's measured gray does not
      // describe this lid (a grey lid, the lid left open): the match
      // covers the lid's own grays.
      lo = lid.low;
      hi = lid.high + 1;
      ownGrays = true;
    } else {
      // The preset says how dark the lid may be, the edge bands how dark
      // it is: when the grays the lid's peak holds (its bins with a count,
      // for the peak's range runs on over empty bins) start above the
      // preset's low bound, the match starts there, so that a light print
      // below the lid's own gray is not taken for lid; and it ends where
      // they end when that is below the preset's high bound, so that on a
      // grey lid the light parts of a print (a pale sky, a white border)
      // above the lid's own gray are not taken for lid either. A largest
      // peak that holds none of the lid's own grays is not the lid's (the
      // paper of a page that fills the bands, lighter than a grey lid): the
      // lid's own grays are its peak.
      if (lid.measured && (lo > lid.high || hi <= lid.low)) {
        lo = lid.low;
        hi = lid.high + 1;
      }
      int held = std::max(lo, 0);
      while (held < hi && held < 256 && smoothed[held] <= 0) ++held;
      const bool within = held < hi && held < m_preset_background_high;
      int top = std::min(hi, 256) - 1;
      while (top > held && smoothed[top] <= 0) --top;
      lo = within ? std::max(held, m_preset_background_low) : m_preset_background_low;
      hi = within ? std::min(top + 1, m_preset_background_high) : m_preset_background_high;
      // Nor does it reach past the lid's own grays: the smoothed peak
      // trails off well above them.
      if (lid.measured) hi = std::min(hi, lid.high + 1);
    }
  }
  if (lid.measured && lid.Shaded()) {
    // A shaded lid: the match reaches the grays of its darkest and its
    // lightest side.
    lo = std::min(lo, lid.darkest);
    hi = std::max(hi, lid.lightest + 1);
  }

  // 5: the gray match.
  // Where the match covers the lid's own grays, it reaches only as far as
  // the lid's grain beyond them: a light print a few levels above a grey
  // lid is no lid.
  const int reach = ownGrays ? lid.grain : kMatchReach;
  const int grayLow = lo - reach, grayHigh = hi + reach;
  for (std::size_t i = 0; i < size; ++i)
    if (m_gray[i] >= grayLow && m_gray[i] <= grayHigh) map[i] = m_black_label;
  if (ownGrays && (m_status = LeaveBusyPixelsOffTheLid(*this, map)) < 0) return m_status;

  // 6: in colour, a background pixel must match the lid's hue too.
  int smear = 15;
  if (m_bits_per_pixel == 24 && m_red != nullptr && m_green != nullptr && m_blue != nullptr) {
    AnalysisBuffer<int> hues = MakeAnalysisBuffer<int>(size);
    AnalysisBuffer<unsigned char> hueMask = MakeAnalysisBuffer<unsigned char>(size);
    AnalysisBuffer<std::uint64_t> memo(
        static_cast<std::uint64_t*>(AnalysisAllocZeroed(layout::kHueMemoSlots, sizeof(std::uint64_t))));
    if (!hues || !hueMask || !memo) return m_status = -1;
    layout::HuesOfPixels(m_red, m_green, m_blue, size, hues.get(), memo.get());
    int hueHistogram[kHueBins] = {};
    int hueSmoothed[kHueBins];
    ZudevoduvGenerateHueHistogramNearEdges(hues.get(), hueHistogram);
    std::copy(hueHistogram, hueHistogram + kHueWrap, hueHistogram + 360);
    if ((m_status = ZudevoduvPerformHistogramSmoothing(hueSmoothed, hueHistogram, kHueBins, 8)) < 0) return m_status;
    int hlo = 0, hhi = kHueBins;
    if ((m_status = ZudevoduvFindLargestPeakInHistogram(hueSmoothed, kHueBins, hlo, hhi, mass)) < 0) return m_status;
    bool selected[360];
    layout::SelectHues(hlo - 8, hhi + 8, selected);
    for (std::size_t i = 0; i < size; ++i) hueMask[i] = selected[hues[i]] ? m_black_label : m_white_label;
    smear = ZudevoduvRoundedValue(0.2 * R);
    if ((m_status = ZudevoduvSmearMap(hueMask.get(), w, h, smear, smear, m_black_label)) < 0) return m_status;
    for (std::size_t i = 0; i < size; ++i)
      if (map[i] == m_black_label && hueMask[i] == m_white_label) map[i] = m_white_label;
  }

  // 7: from here on black marks what does not look like the lid.
  for (std::size_t i = 0; i < size; ++i) map[i] = map[i] == m_black_label ? m_white_label : m_black_label;

  // 8: cleaning.
  int maxRun = grayLow <= 0    ? ZudevoduvRoundedValue(0.06 * R)
               : grayHigh <= 63 ? ZudevoduvRoundedValue(0.03 * R)
                                : ZudevoduvRoundedValue(0.01 * R);
  maxRun = std::max(maxRun, 1);
  if ((m_status = ZudevoduvRemoveShortRunsInMap(map, w, h, maxRun)) < 0) return m_status;
  if ((m_status = ZudevoduvSmearMap(map, w, h, smear / 5, smear / 5, m_black_label)) < 0) return m_status;
  if ((m_status = ZudevoduvRemoveNarrowRegionsPeakMap(map, w, h)) < 0) return m_status;

  // 9: the object regions.
  {
    layout::PolygonList found;
    if ((m_status = found.TraceBlocks(*this, map, w, h, -1)) < 0) return m_status;
    if (found.count > 0) {
      ReleaseAnalysisList(m_polygon_regions, m_number_of_polygon_regions);
      m_polygon_regions = found.items;
      m_number_of_polygon_regions = found.count;
      found.items = nullptr;
      found.count = 0;
    }
  }
  // 10-11: where the boxes cover less than half the bed, overlapping
  // regions become one convex region. On a fuller bed the prints lie close
  // together and a print whose light parts match the lid is traced in
  // pieces: overlapping regions are joined there only where their union
  // could lie within one print. Two regions that each are a whole print are
  // never joined.
  AnalysisBuffer<unsigned char> scratch = MakeAnalysisBuffer<unsigned char>(size);
  if (!scratch) return m_status = -1;
  std::memset(scratch.get(), 0, size);
  std::size_t covered = 0;
  for (int i = 0; i < m_number_of_polygon_regions; ++i) {
    const RegionPolygon& r = *m_polygon_regions[i];
    for (int y = std::max(r.m_Ymin, 0); y < std::min(r.m_Ymax, h); ++y)
      for (int x = std::max(r.m_Xmin, 0); x < std::min(r.m_Xmax, w); ++x) {
        unsigned char& s = scratch[static_cast<std::size_t>(y) * w + x];
        if (s == 0) {
          s = 1;
          ++covered;
        }
      }
  }
  const bool sparse = covered < size / 2 + (size % 2);
  const double inchesX = m_x_resolution > 0 ? m_x_resolution : R, inchesY = m_y_resolution > 0 ? m_y_resolution : R;
  // Whether a and b may be joined: never when each covers a whole print (two
  // prints whose boxes overlap, turned, close together); on a full bed only
  // where their union could lie within one of the standard prints or is
  // itself the size of a print (a 5 x 7 or an 8 x 10 in pieces). A larger
  // bound would let a piece gather specks and pieces of its neighbours.
  auto partsOfOnePrint = [&](const RegionPolygon& a, const RegionPolygon& b) {
    const double square = inchesX * inchesY;
    if (CoversAWholePrint(a.m_Sizeinpixels / square) && CoversAWholePrint(b.m_Sizeinpixels / square))
      return false;
    if (sparse) return true;
    const double ux = (std::max(a.m_Xmax, b.m_Xmax) - std::min(a.m_Xmin, b.m_Xmin)) / inchesX;
    const double uy = (std::max(a.m_Ymax, b.m_Ymax) - std::min(a.m_Ymin, b.m_Ymin)) / inchesY;
    return CouldLieWithinOnePrint(ux, uy) || MatchesPrintSize(ux, uy);
  };
  for (int i = 0; i < m_number_of_polygon_regions; ++i) {
    for (int j = i + 1; j < m_number_of_polygon_regions;) {
      RegionPolygon& a = *m_polygon_regions[i];
      RegionPolygon& b = *m_polygon_regions[j];
      if (!ZudevoduvCanRegionsOverlap(a.m_Xmin, a.m_Xmax, a.m_Ymin, a.m_Ymax, b.m_Xmin, b.m_Xmax, b.m_Ymin,
                                      b.m_Ymax) ||
          !partsOfOnePrint(a, b)) {
        ++j;
        continue;
      }
      if ((m_status = ZudevoduvCombineScanLineSegmentsOfTwoOverlappingRegionsIntoFirst(
               &a, a.m_Xmin, a.m_Xmax, a.m_Ymin, a.m_Ymax, &b, b.m_Xmin, b.m_Xmax, b.m_Ymin, b.m_Ymax, w, h)) < 0)
        return m_status;
      const int x0 = std::min(a.m_Xmin, b.m_Xmin), x1 = std::max(a.m_Xmax, b.m_Xmax);
      const int y0 = std::min(a.m_Ymin, b.m_Ymin), y1 = std::max(a.m_Ymax, b.m_Ymax);
      a.m_Xmin = x0;
      a.m_Xmax = x1;
      a.m_Ymin = y0;
      a.m_Ymax = y1;
      const int pw = x1 - x0, ph = y1 - y0;
      if (pw > 0 && ph > 0) {
        AnalysisBuffer<unsigned char> pad =
            MakeAnalysisBuffer<unsigned char>(static_cast<std::size_t>(pw) * static_cast<std::size_t>(ph));
        if (!pad) return m_status = -1;
        std::memset(pad.get(), m_white_label, static_cast<std::size_t>(pw) * ph);
        ZudevoduvCreateOffsetScratchpadFromScanLineSegments(pad.get(), a.m_Pyrange, a.m_Xcoordinates, pw, ph, x0,
                                                            y0, m_black_label);
        if ((m_status = ZudevoduvConvexSmearScratchpad(pad.get(), pw, ph, m_black_label, 0, pw, 0, ph)) < 0)
          return m_status;
        int cursor = 0, nVertices = 0;
        ZudevoduvCountVerticesInMap(cursor, pad.get(), pw, ph, nVertices);
        if (nVertices < 5) return m_status = -1;
        AnalysisBuffer<int> xs = MakeAnalysisBuffer<int>(static_cast<std::size_t>(nVertices));
        AnalysisBuffer<int> ys = MakeAnalysisBuffer<int>(static_cast<std::size_t>(nVertices));
        if (!xs || !ys) return m_status = -1;
        if (ZudevoduvMakeVerticesFromMap(cursor, pad.get(), pw, ph, nVertices, xs.get(), ys.get()) != 0)
          return m_status = -1;
        for (int k = 0; k < nVertices; ++k) {
          xs[k] += x0;
          ys[k] += y0;
        }
        if (layout::ReplaceRegionOutline(*this, i, xs.get(), ys.get(), nVertices) != 0) return m_status = -1;
      }
      if ((m_status = RegionPolygon::Remove(m_polygon_regions, j, m_number_of_polygon_regions)) < 0)
        return m_status;
    }
  }

  // 12: objects under one square inch are no photos.
  double removed = 0.0;
  const int minimum = ZudevoduvRoundedValue(static_cast<double>(R) * R);
  for (int i = 0; i < m_number_of_polygon_regions;) {
    if (m_polygon_regions[i]->m_Sizeinpixels < minimum) {
      removed += m_polygon_regions[i]->m_Sizeinpixels;
      if ((m_status = RegionPolygon::Remove(m_polygon_regions, i, m_number_of_polygon_regions)) < 0) return m_status;
    } else {
      ++i;
    }
  }

  // 13: each object squared at its own skew, kept in m_Junkprobability.
  // The skews first, for a print split by a band is one print again
  // before it is squared.
  AnalysisBuffer<double> skews =
      MakeAnalysisBuffer<double>(static_cast<std::size_t>(std::max(m_number_of_polygon_regions, 1)));
  if (!skews) return m_status = -1;
  std::memset(scratch.get(), m_white_label, size);
  for (int i = 0; i < m_number_of_polygon_regions; ++i) {
    RegionPolygon& r = *m_polygon_regions[i];
    if ((m_status = ZudevoduvWriteToScratchpadFromScanLineSegments(scratch.get(), r.m_Pyrange, r.m_Xcoordinates, w, h,
                                                                   0, 0, m_black_label)) < 0)
      return m_status;
    if ((m_status = ZudevoduvHollowOutScratchpad(scratch.get(), w, h, r.m_Xmin, r.m_Xmax, r.m_Ymin, r.m_Ymax)) < 0)
      return m_status;
    double pValue = 0.0;
    skews[i] = 0.0;
    if ((m_status = ZudevoduvFindSolidSkewEstimate(skews[i], scratch.get(), w, h, pValue)) < 0) return m_status;
    std::memset(scratch.get(), m_white_label, size);
  }
  // A line across the lid averages its grain away and lies at the gray of
  // the lid's side it crosses: a line more than the grain above the lid's
  // lightest side, or below its darkest, is no lid.
  const int grain = std::max(lid.grain, 1);
  if (lid.measured &&
      (m_status = JoinPiecesSplitByABand(*this, lid.lightest + grain, lid.darkest - grain, skews.get())) < 0)
    return m_status;
  for (int i = 0; i < m_number_of_polygon_regions; ++i) {
    m_Skew = skews[i];
    if ((m_status = ZudevoduvRectangularizeRegion(m_polygon_regions, i)) < 0) return m_status;
    m_polygon_regions[i]->m_Junkprobability = m_Skew;
  }

  // 14: of two overlapping objects the smaller goes (the later on a tie).
  for (int i = 0; i < m_number_of_polygon_regions;) {
    bool outerGone = false;
    for (int j = 0; j < m_number_of_polygon_regions;) {
      if (j == i) {
        ++j;
        continue;
      }
      RegionPolygon& a = *m_polygon_regions[i];
      RegionPolygon& b = *m_polygon_regions[j];
      if (!ZudevoduvCanRegionsOverlap(a.m_Xmin, a.m_Xmax, a.m_Ymin, a.m_Ymax, b.m_Xmin, b.m_Xmax, b.m_Ymin,
                                      b.m_Ymax)) {
        ++j;
        continue;
      }
      bool overlap = false;
      int shared = 0;
      if (a.m_Nvertices == 5 && b.m_Nvertices == 5)
        m_status = ZudevoduvCalculateOverlappingPixelsOfTwoRectangularRegions(
            a.m_Pyrange, a.m_Xcoordinates, a.m_Xmin, a.m_Xmax, a.m_Ymin, a.m_Ymax, b.m_Pyrange, b.m_Xcoordinates,
            b.m_Xmin, b.m_Xmax, b.m_Ymin, b.m_Ymax, overlap, shared);
      else
        m_status = ZudevoduvDoScanLineSegmentedRegionsOverlap(a.m_Pyrange, a.m_Xcoordinates, a.m_Xmin, a.m_Xmax,
                                                              a.m_Ymin, a.m_Ymax, b.m_Pyrange, b.m_Xcoordinates,
                                                              b.m_Xmin, b.m_Xmax, b.m_Ymin, b.m_Ymax, overlap, shared);
      if (m_status < 0) return m_status;
      if (shared < 1) {
        ++j;
        continue;
      }
      if (a.m_Sizeinpixels < b.m_Sizeinpixels) {
        removed += a.m_Sizeinpixels - shared;
        if ((m_status = RegionPolygon::Remove(m_polygon_regions, i, m_number_of_polygon_regions)) < 0)
          return m_status;
        outerGone = true;
        break;
      }
      removed += b.m_Sizeinpixels - shared;
      if ((m_status = RegionPolygon::Remove(m_polygon_regions, j, m_number_of_polygon_regions)) < 0) return m_status;
      if (j < i) --i;  // the outer region moved down one place
    }
    if (!outerGone) ++i;
  }

  // 15: the kept objects drawn into the mask and tallied.
  std::memset(map, m_white_label, size);
  double kept = 0.0, largest = 0.0;
  for (int i = 0; i < m_number_of_polygon_regions; ++i) {
    RegionPolygon& r = *m_polygon_regions[i];
    ZudevoduvWriteToScratchpadFromScanLineSegments(map, r.m_Pyrange, r.m_Xcoordinates, w, h, 0, 0, m_black_label);
    kept += r.m_Sizeinpixels;
    largest = std::max(largest, static_cast<double>(r.m_Sizeinpixels));
  }
  const double r2 = static_cast<double>(R) * R;
  const double removedArea = removed == 0.0 ? 0.0 : removed / r2;
  const double keptArea = kept == 0.0 ? 0.0 : kept / r2;
  const double largestArea = largest == 0.0 ? 0.0 : largest / r2;

  // 16-17: the verdict; a trusted background gets its map.
  result = layout::DecideBackgroundResult(removedArea, keptArea, largestArea, m_number_of_polygon_regions, imageArea);
  if (result == 0 && removedArea <= kCleanLid && m_number_of_polygon_regions > 0 && AllOfAPrintsSize(*this)) {
    // On a clean lid, objects traced into rectangles of a print's size are
    // prints, however small the print (a wallet, a small square, below the
    // 3.5 x 5 in that the verdict's areas presume): every one is a photo.
    result = 2;
  }
  if (result >= 1) {
    unsigned char* background = AnalysisNew<unsigned char>(size);
    if (background == nullptr) return m_status = -1;
    std::memset(background, m_black_label, size);
    for (int i = 0; i < m_number_of_polygon_regions; ++i) {
      RegionPolygon& r = *m_polygon_regions[i];
      ZudevoduvWriteToScratchpadFromScanLineSegments(background, r.m_Pyrange, r.m_Xcoordinates, w, h, 0, 0,
                                                     m_white_label);
    }
    ReleaseAnalysisArray(m_background_map);
    m_background_map = background;
  }
  if (m_background_map_copy != nullptr) std::memcpy(m_background_map_copy, map, size);
  return m_status = 0;
}
