// The drawing finder. Pass 1 weighs tall bilevel regions of at most two
// text lines for junk, drawing, handwriting, cartoon and table by five
// votes: the peak structure of the gray histogram, the share off the own
// gray band, containment in the background, shape, emptiness and the runs
// of dark pixels. Pass 2 asks of every solid region that is not a
// background whether its other gray bands form compact connected marks, as
// line art does, and then favours drawing over photo.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/scanbed/ScanBedSegmentWalk.h"
#include "Dravik/scanbed/ScanBedTracedRegions.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

using scanbed_detail::ForEachClippedSegment;
using scanbed_detail::PixelAt;

namespace {

// Sums, run lengths and differences of scores below this count as zero.
constexpr double kTiny = 0.000001;

// Pixels of a 256-bin histogram in [lo, hi), hi clamped to 256.
std::int64_t BandCount(const int* histogram, int lo, int hi) {
  std::int64_t n = 0;
  if (histogram == nullptr) return 0;
  // Both ends are clipped, so a band reaching past the histogram is counted as far as it exists.
  for (int v = std::max(lo, 0); v < std::min(hi, 256); ++v) n += histogram[v];
  return n;
}

// Gray band b of ascending levels t[0 ... n - 1]: 0 the top band [t[n-1],
// 256), 1 [0, t[0]), b ≥ 2 [t[b-2], t[b-1]).
void BandOfLevels(const unsigned char* t, int n, int b, int& lo, int& hi) {
  // Without levels the whole gray range is a single band. With levels 80 and 160, band 0 is [160,
  // 256), band 1 is [0, 80) and band 2 is [80, 160); b must not exceed n.
  if (n < 1) {
    lo = 0, hi = 256;
  } else if (b == 0) {
    lo = t[n - 1], hi = 256;
  } else if (b == 1) {
    lo = 0, hi = t[0];
  } else {
    lo = t[b - 2], hi = t[b - 1];
  }
}

// The five votes of pass 1, in this order.
enum Vote { kJunk, kDrawing, kHandwriting, kCartoon, kTable, kVotes };

}  // namespace

int ScanBedAnalysis::GrayLevelCount() const {
  // The cap of 8 matches the eight-entry level array used for solid regions; raising one without
  // the other would overrun that array.
  return grayThresholds == nullptr ? 0 : std::clamp(thresholdCount, 0, 8);
}

// A level outside 1 ... n falls back to band 0, the brightest. JudgeSolidRegion picks its own band
// index by the same rule, and the two must stay in step.
void ScanBedAnalysis::OwnGrayBand(int level, int& lo, int& hi) const {
  const int n = GrayLevelCount();
  BandOfLevels(grayThresholds, n, level >= 1 && level <= n ? level : 0, lo, hi);
}

// Sorts a region's pixels into three groups: inside the band, outside both bands, and in the
// region's own band, which is counted nowhere. With band [80, 160) and own band [160, 256), gray
// 100 adds to inCount, 30 to outCount and 200 to neither.
int ScanBedAnalysis::CalculateRangeSums(int* rowEnds, int* xValues, int& inCount, int bandLow, int bandHigh,
                                        unsigned char* image, int width, int rows, int& outCount, int ownLow,
                                        int ownHigh) {
  inCount = outCount = 0;
  if (rowEnds == nullptr || xValues == nullptr || image == nullptr) return 0;
  ForEachClippedSegment(rowEnds, xValues, 0, rows, 0, width, [&](int y, int s, int e) {
    for (const unsigned char* p = image + PixelAt(s, y, width); p < image + PixelAt(e, y, width); ++p) {
      const int v = *p;
      // The band is tested before the own band, so a pixel lying in both goes to inCount.
      if (v >= bandLow && v < bandHigh)
        ++inCount;
      else if (v < ownLow || v >= ownHigh)
        ++outCount;
    }
  });
  return 0;
}

// When the region can't be measured the outputs are left alone and 0 is returned, so callers must
// start them at 0.
int ScanBedAnalysis::CalculateRunLengthInformation(int& maxRun, double& meanRun, int& runCount, int regionIndex) {
  if (regions == nullptr || regionIndex < 0 || regionIndex >= regionCount || regions[regionIndex] == nullptr)
    return 0;
  const ScanBedRegion& r = *regions[regionIndex];
  const int W = r.xMax - r.xMin, V = r.yMax - r.yMin;
  if (W <= 0 || V <= 0 || r.vertexCount <= 0 || r.parentRegionIndex < 0 || r.parentRegionIndex >= regionCount)
    return 0;
  AnalysisBuffer<unsigned char> pad = MakeAnalysisBuffer<unsigned char>(static_cast<std::size_t>(W) * V);
  if (pad == nullptr) return status = -1;
  unsigned char* p = pad.get();
  std::fill(p, p + static_cast<std::size_t>(W) * V, clearLabel);
  // The order matters: the region's own pixels are laid down first, then the black ones are
  // written over them as dataLabel, the only label the run count looks at.
  status = CreateOffsetScratchpadFromScanLineSegments(p, r.scanLineRowEnds, r.scanLineXValues, W, V, r.xMin, r.yMin,
                                                      secondLabel);
  if (status == -1) return -1;
  status = WriteBlackPixelsToOffsetScratchpad(p, W, V, r.xMin, r.yMin, dataLabel,
                                              BandValueOfBackgroundLevel(r.backgroundLevel), grayThresholdMap);
  if (status == -1) return -1;

  // Runs of dark pixels along every row, then every column.
  int longest = 0, runs = 0;
  std::int64_t total = 0;
  auto walk = [&](int lines, int length, auto at) {
    for (int a = 0; a < lines; ++a) {
      int run = 0;
      // The loop goes one step past the line so that a run touching the edge is closed too; the
      // length test comes first and keeps that step from reading the pad.
      for (int b = 0; b <= length; ++b) {
        if (b < length && p[at(a, b)] == dataLabel) {
          ++run;
          continue;
        }
        if (run > 0) {
          ++runs;
          total += run;
          longest = std::max(longest, run);
        }
        run = 0;
      }
    }
  };
  // Row runs and column runs go into the same totals. A solid bar 10 by 2 has 2 runs of 10 and 10
  // runs of 2, so the mean is 40 / 12, about 3.3, and the longest is 10.
  walk(V, W, [&](int y, int x) { return PixelAt(x, y, W); });
  walk(W, V, [&](int x, int y) { return PixelAt(x, y, W); });
  maxRun = longest;
  runCount = runs;
  meanRun = runs > 0 ? static_cast<double>(total) / runs : 0.0;
  return 0;
}

int ScanBedAnalysis::EnsureRegionHistograms(ScanBedRegion& region) {
  // Histograms stay with the region, so only the first request has to generate them.
  if (region.histogramBins != 0 && region.grayHistogram != nullptr) return 0;
  status = region.GenerateHistograms(grayPlane, redPlane, greenPlane, bluePlane, columns, rows, bitsPerPixel);
  return status;
}

int ScanBedAnalysis::AddScoreSet(ScanBedRegion& region, double* p) {
  status = EnsureUnityPValueAssigned(p[JUNK], p[TEXT], p[PHOTO], p[DRAWING], p[HANDWRITING], p[CARTOON], p[TABLE],
                                     p[GRAPH], p[BUSINESSGRAPHIC], p[BACKGROUND], p[EQUATION]);
  if (status == -1) return -1;
  // Scores are added to those the region already holds, so judging a region twice would count its
  // votes twice.
  for (int t = 0; t < kRegionTypeCount; ++t) *TypedProbability(region, t) += p[t];
  return 0;
}

// Expects an index of an existing region, which FindDrawing checks. Five votes start level,
// collect points from the tests, and are divided by their sum at the end, so only their
// proportions matter.
int ScanBedAnalysis::JudgeTallBilevelRegion(int index) {
  ScanBedRegion& region = *regions[index];
  const int r = (xResolution + yResolution + 1) / 2;
  const double squareInch = static_cast<double>(r) * r;
  const int lines = region.textLineCount;
  int H = 0;
  if (region.orientation % 180 == 0)
    H = region.xMax > region.xMin ? region.yMax - region.yMin : 0;
  else
    H = region.yMax > region.yMin ? region.xMax - region.xMin : 0;
  // Only regions taller than about an inch, or an inch and a half with two lines, are weighed:
  // some 300 and 450 pixels at 300 to the inch. Lower ones are left before any histogram is built.
  const int limit = lines <= 1 ? std::max(1, RoundedValue(r + 0.5)) : std::max(1, RoundedValue(1.5 * r + 0.5));
  if (H <= limit) return 0;

  double p[kRegionTypeCount] = {};
  if (EnsureRegionHistograms(region) == -1) return -1;
  const int size = region.sizeInPixels;
  int* gray = region.histogramBins != 0 ? region.grayHistogram : nullptr;
  double m[7] = {};
  int count = 0;
  status = PerformHistogramAnalysis(gray, 256, size, m[0], m[1], m[2], m[3], m[4], m[5], m[6], count);
  if (status == -1) return -1;
  const double P = m[0], Q = m[6];
  const double area = squareInch > 0.0 ? size / squareInch : 0.0;

  // The first row that fits wins, and the upper three need both values: 0.82 with 0.78 gives 4,
  // while 0.82 with 0.6 gives 3.
  const double L = P >= 0.85 && Q >= 0.85   ? 6
                   : P >= 0.8 && Q >= 0.8   ? 5
                   : P >= 0.75 && Q >= 0.75 ? 4
                   : P >= 0.7               ? 3
                   : P >= 0.6               ? 2
                                            : 1;
  // All votes get the same start, so a high L does not favour a type but dampens the later points:
  // 2 extra points make 8 against 6 when L is 6, but 3 against 1 when L is 1.
  double vote[kVotes] = {L, L, L, L, L};

  // The share off the own band.
  int lo = 0, hi = 256;
  OwnGrayBand(region.backgroundLevel, lo, hi);
  const double F = size > 0 ? static_cast<double>(BandCount(gray, lo, hi)) / size : 0.0;
  const double G = 1.0 - F;
  // The steps add up: a share of 0.92 passes 0.8 and 0.9 and gives junk and drawing 2 points each.
  for (double at : {0.8, 0.9, 0.95})
    if (G >= at) vote[kJunk] += 1, vote[kDrawing] += 1;

  // The largest other band, a band sharing an end with the own one
  // counting as the own band.
  const int n = GrayLevelCount();
  std::int64_t B = 0;
  for (int b = 0; b <= n; ++b) {
    int blo = 0, bhi = 0;
    BandOfLevels(grayThresholds, n, b, blo, bhi);
    if (blo == lo || bhi == hi) continue;
    B = std::max(B, BandCount(gray, blo, bhi));
  }
  if (F + (size > 0 ? static_cast<double>(B) / size : 0.0) > Q) {
    const double gain = Q > 0.85 ? 2 : Q > 0.8 ? 1 : 0;
    // An equal gain for all five again only evens out the proportions.
    for (double& v : vote) v += gain;
  }

  // Containment in the background, shape and emptiness.
  const int W = region.xMax - region.xMin, V = region.yMax - region.yMin;
  const bool box = W > 0 && V > 0;
  // Emptiness in whole tenths of the box: 3500 pixels in a box of 100 by 100 leave 0.65 empty,
  // which counts as 6.
  const double E = box ? std::trunc((1.0 - static_cast<double>(size) / (static_cast<double>(W) * V)) / 0.1) : 0.0;
  const int bg = region.parentRegionIndex;
  if (bg >= 0 && bg < regionCount && regions[bg] != nullptr) {
    const ScanBedRegion& ground = *regions[bg];
    const int mg = spacingMargin;
    int c = 0;
    bool inside = false;
    auto test = [&](int x0, int x1, int y0, int y1) {
      // Cleared on each call, so a background without a polygon counts as not containing the box
      // and no earlier answer is carried over.
      inside = false;
      if (ground.xVertices == nullptr || ground.yVertices == nullptr || ground.vertexCount <= 0) return 0;
      return status = BBoxIsInsidePolygon(x0, x1, y0, y1, ground.xVertices, ground.yVertices, ground.vertexCount,
                                          inside);
    };
    // Containment is tried from the strictest box to the loosest: widened by the margin for 3, as
    // it is for 2, shrunk for 1. The first that fits decides, and a widened box that would leave
    // the bed is not tried.
    if (region.xMin - mg >= 0 && region.xMax + mg <= columns && region.yMin - mg >= 0 && region.yMax + mg <= rows) {
      if (test(region.xMin - mg, region.xMax + mg, region.yMin - mg, region.yMax + mg) == -1) return -1;
      if (inside) c = 3;
    }
    if (c == 0) {
      if (test(region.xMin, region.xMax, region.yMin, region.yMax) == -1) return -1;
      if (inside) c = 2;
    }
    // The shrunk box must still have some width and height, or a narrow region would be tested
    // with its sides crossed over.
    if (c == 0 && region.xMin + mg < region.xMax - mg && region.yMin + mg < region.yMax - mg) {
      if (test(region.xMin + mg, region.xMax - mg, region.yMin + mg, region.yMax - mg) == -1) return -1;
      if (inside) c = 1;
    }
    if (c > 0) {
      // Larger regions score higher: 2.3 square inches give 3 points. Handwriting gets c and s but
      // not this share, so size speaks for drawing, cartoon and table against it.
      const double a = RoundedValue(area) + 1;
      const double s = box && static_cast<double>(std::min(W, V)) / std::max(W, V) > 0.5 ? 2 : 1;
      vote[kHandwriting] += c + s;
      for (Vote k : {kDrawing, kCartoon, kTable}) vote[k] += a + c + s;
      if (box) vote[kHandwriting] += E, vote[kDrawing] += E;
    }
  }
  if (region.vertexCount > 5) vote[kJunk] += 1, vote[kDrawing] += 1, vote[kHandwriting] += 1;
  // Added whether or not the background contains the region; a contained one has already received
  // E once above.
  if (box) vote[kHandwriting] += E, vote[kDrawing] += E;

  // Long runs for the line height speak against handwriting.
  int longest = 0, runs = 0;
  double mean = 0.0;
  if (CalculateRunLengthInformation(longest, mean, runs, index) == -1) return -1;
  // A mean of 0 says that no dark runs were measured, and handwriting then keeps its vote.
  if (mean >= kTiny) {
    // The line height comes from the font size, 12 giving 36 pixels at 300 to the inch, or else
    // from twice the mean run. A longest run of 400 is then about 11 times the height and halves
    // the vote.
    const double S = region.fontSize > 0 ? RoundedValue(region.fontSize * static_cast<double>(r) / 100.0) : 2 * mean;
    // A height that rounds to 0 gives 21, which falls in the strongest reduction and avoids
    // dividing by zero.
    const double ratio = S > 0.0 ? longest / S : 21.0;
    if (ratio > 20)
      vote[kHandwriting] /= 3;
    else if (ratio > 10)
      vote[kHandwriting] /= 2;
    else if (ratio > 5)
      vote[kHandwriting] /= 1.5;
  }

  double sum = 0.0;
  for (double v : vote) sum += v;
  if (sum > kTiny) {
    p[JUNK] = vote[kJunk] / sum;
    p[DRAWING] = vote[kDrawing] / sum;
    p[HANDWRITING] = vote[kHandwriting] / sum;
    p[CARTOON] = vote[kCartoon] / sum;
    p[TABLE] = vote[kTable] / sum;
  } else {
    for (int t : {JUNK, TEXT, DRAWING, HANDWRITING, CARTOON, TABLE}) p[t] = 1.0 / 6;
  }
  return AddScoreSet(region, p);
}

// Each return of 0 before the end leaves the region's scores untouched; only a region that passes
// every test has any added.
int ScanBedAnalysis::JudgeSolidRegion(int index) {
  ScanBedRegion& region = *regions[index];
  if (EnsureRegionHistograms(region) == -1) return -1;
  if (region.histogramBins == 0 || region.grayHistogram == nullptr) return 0;
  int* gray = region.grayHistogram;
  const int size = region.sizeInPixels;
  double m[7] = {};
  int count = 0;
  status = PerformHistogramAnalysis(gray, 256, size, m[0], m[1], m[2], m[3], m[4], m[5], m[6], count);
  if (status == -1) return -1;
  // All four limits must hold before the costlier search for marks begins.
  if (!(m[1] <= 0.4 && m[5] <= 0.4 && m[4] <= 0.11 && count <= 6)) return 0;

  int smoothed[256];
  // The smoothed copy serves only to find the levels; the pixel counts further down use the
  // unsmoothed histogram.
  GenerateSmoothedHistogram(gray, smoothed, 256, 4);
  const int n = GrayLevelCount();
  int lo = 0, hi = 256;
  OwnGrayBand(region.backgroundLevel, lo, hi);
  const int own = region.backgroundLevel >= 1 && region.backgroundLevel <= n ? region.backgroundLevel : 0;
  unsigned char levels[8] = {};
  status = FindRegionThresholdSet(smoothed, 256, levels, n, own, lo, hi);
  if (status == -1) return -1;
  // Here -2 is not a failure: the region is left unjudged and the status is put back to 0.
  if (status == -2) return status = 0;

  // The box is clipped to the bed, and mask, copy and marks all start at x0, y0 with width w, so
  // one index k means the same pixel in all three.
  const int x0 = std::max(region.xMin, 0), x1 = std::min(region.xMax, columns);
  const int y0 = std::max(region.yMin, 0), y1 = std::min(region.yMax, rows);
  const int w = x1 - x0, h = y1 - y0;
  if (w <= 0 || h <= 0 || region.vertexCount <= 0 || grayPlane == nullptr) return 0;
  const std::size_t area = static_cast<std::size_t>(w) * h;
  AnalysisBuffer<unsigned char> mask = MakeAnalysisBuffer<unsigned char>(area);
  AnalysisBuffer<unsigned char> copy = MakeAnalysisBuffer<unsigned char>(area);
  AnalysisBuffer<unsigned char> marks = MakeAnalysisBuffer<unsigned char>(area);
  if (mask == nullptr || copy == nullptr || marks == nullptr) return status = -1;
  std::fill(mask.get(), mask.get() + area, clearLabel);
  status = CreateOffsetScratchpadFromScanLineSegments(mask.get(), region.scanLineRowEnds, region.scanLineXValues, w, h,
                                                      x0, y0, secondLabel);
  if (status == -1) return -1;
  status = WriteBBoxInLargerScratchpadToSmallerScratchpad(grayPlane, columns, rows, copy.get(), x0, x1, y0, y1);
  if (status == -1) return -1;
  const int minimumSize = std::max(1, RoundedValue(0.05 * size));

  std::int64_t totalSize = 0, inSum = 0, outSum = 0, largeSize = 0;
  for (int b = 0; b <= n; ++b) {
    if (b == own) continue;
    int blo = 0, bhi = 0;
    BandOfLevels(levels, n, b, blo, bhi);
    // A band with less than 5 percent of the region's pixels is passed over without tracing.
    if (size <= 0 || static_cast<double>(BandCount(gray, blo, bhi)) < 0.05 * size) continue;
    unsigned char* pad = marks.get();
    for (std::size_t k = 0; k < area; ++k)
      pad[k] = mask[k] == secondLabel && copy[k] >= blo && copy[k] < bhi ? dataLabel : clearLabel;
    // Fattening and smearing join strokes broken by a pixel or so into one component. They change
    // the marks only; the gray values are still read from the untouched copy.
    FattenScratchpadXDirection(pad, w, h, 1);
    FattenScratchpadYDirection(pad, w, h, 1);
    SmearScratchpadXDirection(pad, w, h, 1);
    SmearScratchpadYDirection(pad, w, h, 1);
    for (int start = 0;;) {
      scanbed_detail::OwnedOutline outline;
      if (scanbed_detail::TraceOutline(*this, pad, w, h, start, outline) == -1) return status = -1;
      // Too few outline points mean that no further component of this band can be traced.
      if (outline.n < 5) break;
      scanbed_detail::OwnedRows segments;
      if (segments.Build(outline.xs.get(), outline.ys.get(), outline.n, h) == -1) return status = -1;
      int componentSize = 0;
      CalculateSizeInPixels(segments.rowEnds, w, h, segments.xValues, componentSize);
      int in = 0, out = 0;
      // The component is larger than its marks after fattening, so its pixels are sorted again by
      // gray: in the band, in the own band, or in neither.
      CalculateRangeSums(segments.rowEnds, segments.xValues, in, blo, bhi, copy.get(), w, h, out, lo, hi);
      totalSize += componentSize;
      outSum += out;
      // Stray pixels are summed for every component, but band pixels only for those of at least 5
      // percent of the region. Scattered specks can therefore lower R1 but not raise it.
      if (componentSize >= minimumSize) inSum += in, largeSize += componentSize;
      // The component must be wiped before the next trace, or the same one would be found again
      // and the loop would not end.
      ScrubRegionFromScratchpad(pad, w, h, segments.rowEnds, segments.xValues);
    }
  }
  if (totalSize <= 0 || largeSize <= 0) return 0;
  const double R1 = inSum + outSum > 0 ? static_cast<double>(inSum) / static_cast<double>(inSum + outSum) : 0.0;
  // Equal scores for drawing and photo lower the bar from 0.5 to 0.4, as the marks are then what
  // tips the balance.
  const bool undecided = std::fabs(region.drawingPValue - region.photoPValue) < kTiny;
  if (!(R1 >= 0.5 || (R1 >= 0.4 && undecided))) return 0;
  const std::int64_t offBand = size - BandCount(gray, lo, hi);
  // R2 is the share of all pixels off the own band that lie in large components, where R1 looked
  // only inside the traced ones.
  const double R2 = offBand > 0 ? static_cast<double>(inSum) / static_cast<double>(offBand) : 0.0;
  int t = 0;
  for (double at : {0.6, 0.7, 0.75, 0.8, 0.85})
    if (R2 > at) ++t;
  double p[kRegionTypeCount] = {};
  for (int k : {JUNK, CARTOON, TABLE, GRAPH, BUSINESSGRAPHIC}) p[k] += 0.1;
  // An R2 of 0.78 passes 0.6, 0.7 and 0.75, so t is 3 and drawing gets 0.4. With the even seventh
  // added next it reaches about 0.54, against 0.14 for photo.
  p[DRAWING] += 0.1 * (t + 1);
  for (int k : {JUNK, PHOTO, DRAWING, CARTOON, TABLE, GRAPH, BUSINESSGRAPHIC}) p[k] += 1.0 / 7;
  // These scores add up to more than 1, so they depend on the unity step that AddScoreSet runs
  // first.
  return AddScoreSet(region, p);
}

int ScanBedAnalysis::FindDrawing() {
  // With fewer than two thresholds, or at other depths, no region is judged and the call still
  // counts as a success.
  if ((bitsPerPixel != 8 && bitsPerPixel != 24) || thresholdCount <= 1 || regions == nullptr) return 0;
  for (int i = 0; i < regionCount; ++i) {
    const ScanBedRegion* r = regions[i];
    if (r == nullptr || r->textLineCount > 2 || r->nonsolid == 0 || r->isBackground == 1) continue;
    if (JudgeTallBilevelRegion(i) == -1) return status = -1;
  }
  // The nonsolid flag splits the regions, so none is judged by both passes. This pass wants
  // isBackground to be exactly 0, while the first turned away only the value 1.
  for (int i = 0; i < regionCount; ++i) {
    const ScanBedRegion* r = regions[i];
    if (r == nullptr || r->nonsolid != 0 || r->isBackground != 0) continue;
    if (JudgeSolidRegion(i) == -1) return status = -1;
  }
  return status = 0;
}
